// Damaged copies of a sound store file, and the check that a store opens
// each of them safely: it is refused as damaged (or as of a newer program)
// with its bytes untouched, or it opens with every row it held. An empty
// file is no damage: a store sets it up as a new one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/sqlite_db.h"
#include "support/test_support.h"

namespace halvane::testing {

struct DamagedCopy {
    std::string label;
    std::string bytes;
    bool must_be_refused = false;  // the damage reaches the rows or the file's frame
};

// Bytes flipped at scattered places (several seeds), each page in turn
// overwritten with noise, the file cut inside its last page and by one
// byte, and noise of the file's size. `page_size` is the store's page size.
inline std::vector<DamagedCopy> damaged_copies(const std::string& sound, size_t page_size = 4096) {
    std::vector<DamagedCopy> out;
    std::mt19937 noise(20261219);  // the engine's output is the same everywhere
    const auto noise_bytes = [&](size_t n) {
        std::string bytes(n, '\0');
        for (char& c : bytes) c = static_cast<char>(noise() & 0xff);
        return bytes;
    };
    for (int seed = 1; seed <= 6; ++seed) {
        std::string bytes = sound;
        for (int i = 0; i < 12; ++i) bytes[noise() % bytes.size()] ^= static_cast<char>(1 + noise() % 255);
        out.push_back({"flipped bytes #" + std::to_string(seed), bytes, false});
    }
    for (size_t page = 0; page * page_size < sound.size(); ++page) {
        std::string bytes = sound;
        const size_t n = std::min(page_size, sound.size() - page * page_size);
        bytes.replace(page * page_size, n, noise_bytes(n));
        out.push_back({"noise over page " + std::to_string(page + 1), bytes, true});
    }
    out.push_back({"cut inside the last page", sound.substr(0, sound.size() - page_size / 2), true});
    out.push_back({"cut by one byte", sound.substr(0, sound.size() - 1), true});
    out.push_back({"noise of the file's size", noise_bytes(sound.size()), true});
    return out;
}

// Writes each damaged copy of `sound` to a file of its own in `folder` and
// opens it through `open`, which opens the store at that path and returns
// the number of rows it lists. Each copy must be refused with
// sqlite::StoreDamaged or sqlite::SchemaTooNew (a flipped version number),
// or list `sound_rows` rows; its bytes must stay as they were either way.
// The copies that must_be_refused must be refused. Returns how many copies
// were refused.
inline int expect_damage_reported(const std::filesystem::path& folder, const std::string& sound,
                                  const std::function<int64_t(const std::filesystem::path&)>& open,
                                  int64_t sound_rows) {
    int refused = 0;
    int index = 0;
    for (const DamagedCopy& copy : damaged_copies(sound)) {
        SCOPED_TRACE(copy.label);
        const std::filesystem::path file = folder / ("damaged-" + std::to_string(++index) + ".db");
        write_file(file, copy.bytes);
        bool was_refused = false;
        try {
            EXPECT_EQ(open(file), sound_rows) << "opened as sound with rows missing";
        } catch (const sqlite::StoreDamaged& e) {
            was_refused = true;
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        } catch (const sqlite::SchemaTooNew&) {
            was_refused = true;
        }
        refused += was_refused ? 1 : 0;
        if (copy.must_be_refused) {
            EXPECT_TRUE(was_refused);
        }
        EXPECT_TRUE(read_file(file) == copy.bytes) << "the damaged file was written";
    }
    return refused;
}

}  // namespace halvane::testing
