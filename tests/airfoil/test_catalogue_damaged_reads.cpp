// A catalogue file damaged in place after this process checked and opened it
// (cut short, a page or the head overwritten by another program or the
// disk), met by each reader the windows and the batches use: every one
// refuses it with the check's own text (the store, the file, that the file
// was not changed and what to do), in Japanese and in English, and the file
// keeps its bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "airfoil/database.h"
#include "catalogue_fixture.h"
#include "common/language.h"
#include "common/sqlite_db.h"
#include "naca_coordinates.h"
#include "support/test_support.h"

namespace halvane {
namespace {

using Path = std::filesystem::path;
using testing::read_file;
using testing::write_file;

constexpr const char* REMEDY = "ファイルには手を加えていません。";

// A catalogue of several airfoils, each with a run whose points carry a
// pressure distribution, so that every table spans pages of its own.
struct DamagedCatalogue : ::testing::Test {
    void SetUp() override {
        for (int i = 0; i < 12; ++i) {
            const int64_t id = catalogue.add_airfoil("NACA 24" + std::to_string(10 + i), testing::naca4(2, 4, 10 + i, 60));
            ids.push_back(id);
            runs.push_back(catalogue.add_run(id, 2e5, testing::linear_polar(-2.0, 6.0)));
        }
        // A point with a pressure distribution to read.
        sqlite::Connection conn(catalogue.path);
        conn.exec("UPDATE polar_points SET cp_json = '[[0.0, 0.0, 1.0], [1.0, 0.0, 0.2]]'");
        auto max_point = conn.prepare("SELECT MAX(id) FROM polar_points");
        ASSERT_TRUE(max_point.step());
        point = max_point.get_int(0);
    }

    // The first page of a table's or an index's tree.
    int64_t root_page(const std::string& table) {
        sqlite::Connection conn(catalogue.path);
        auto stmt = conn.prepare("SELECT rootpage FROM sqlite_master WHERE name = ?");
        stmt.bind(1, table);
        EXPECT_TRUE(stmt.step()) << table;
        return stmt.get_int(0);
    }

    testing::ScopedCatalogue catalogue;
    std::vector<int64_t> ids;
    std::vector<int64_t> runs;
    int64_t point = 0;
};

// What `read` refuses the file with: the text of its StoreDamaged, or the
// failure it raised instead marked as such.
std::string refusal_of(const std::function<void()>& read) {
    try {
        read();
    } catch (const sqlite::StoreDamaged& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("(not StoreDamaged) ") + e.what();
    }
    return "(accepted)";
}

// Noise of `n` bytes, the same everywhere.
std::string noise(size_t n, unsigned seed) {
    std::mt19937 engine(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(engine() & 0xff);
    return bytes;
}

TEST_F(DamagedCatalogue, EveryReaderRefusesTheDamageWithTheCheckText) {
    const Path& db = catalogue.path;
    const RunSettings settings{2e5, 0.0, 9.0, 1.0, 1.0, 200, -4.0, 8.0, 1.0, 160};
    struct Reader {
        const char* name;
        const char* tree;  // the table or index whose first page the reader cannot do without
        std::function<void()> read;
    };
    const std::vector<Reader> readers = {
        {"search", "airfoils", [&] { database::search(db); }},
        {"find_airfoil", "airfoils", [&] { database::find_airfoil(db, ids[5]); }},
        {"get_airfoil", "coordinates", [&] { database::get_airfoil(db, ids[5]); }},
        {"all_airfoils", "airfoils", [&] { database::all_airfoils(db); }},
        {"list_analysis_runs", "analysis_runs", [&] { database::list_analysis_runs(db, ids[5]); }},
        {"get_analysis_run", "polar_points", [&] { database::get_analysis_run(db, runs[5]); }},
        {"get_analysis_run_summary", "polar_points", [&] { database::get_analysis_run_summary(db, runs[5]); }},
        {"get_point_cp", "polar_points", [&] { database::get_point_cp(db, point); }},
        {"count_analysis_runs", "idx_runs_airfoil", [&] { database::count_analysis_runs(db); }},
        {"analysis_data_size", "polar_points", [&] { database::analysis_data_size(db); }},
        {"analysis_run_keys", "analysis_runs", [&] { database::analysis_run_keys(db); }},
        {"find_analysis_run", "analysis_runs",
         [&] { database::find_analysis_run(db, ids[5], settings, "XFOIL", 1); }},
        {"get_setting", "sqlite_autoindex_app_settings_1", [&] { database::get_setting(db, "some_key", "x"); }},
    };
    const std::string sound = read_file(db);
    const size_t page = 4096;
    ASSERT_EQ(sound.size() % page, 0u);
    ASSERT_GT(sound.size(), 10 * page);
    for (const Reader& reader : readers) {
        // Each damage is written over the file in place: the same file this
        // process checked, so no check meets it before the read does.
        const std::string overwritten_page = [&] {
            std::string bytes = sound;
            const size_t at = static_cast<size_t>(root_page(reader.tree) - 1) * page;
            bytes.replace(at, page, noise(page, 7));
            return bytes;
        }();
        struct Damage {
            const char* what;
            std::string bytes;
            const char* reason;  // how the refusal says what is wrong
        };
        const std::vector<Damage> damages = {
            {"cut in the middle", sound.substr(0, sound.size() / 2 + 1000), " は途中で切れています（"},
            {"cut at a page boundary", sound.substr(0, page * 3), " は壊れています（"},
            {"page overwritten", overwritten_page, " は壊れています（"},
            {"head overwritten", noise(100, 3) + sound.substr(100), " はSQLite のデータベースではありません。"},
        };
        for (const Damage& damage : damages) {
            SCOPED_TRACE(std::string(reader.name) + ", " + damage.what);
            write_file(db, sound);
            database::initialize(db);  // the process knows the file as sound
            ASSERT_EQ(refusal_of(reader.read), "(accepted)");
            write_file(db, damage.bytes);
            const std::string said = refusal_of(reader.read);
            const std::string start = "「翼型データベース」のファイル " + db.string() + damage.reason;
            EXPECT_EQ(said.rfind(start, 0), 0u) << said;
            // The file is named once: SQLite's failure named it again inside
            // the reason of an overwritten page.
            EXPECT_EQ(said.find(db.string(), start.size()), std::string::npos) << said;
            EXPECT_NE(said.find(REMEDY), std::string::npos) << said;
            set_current_language("en");
            const std::string english = tr(said);
            set_current_language("ja");
            EXPECT_EQ(english.rfind("The airfoil database file " + db.string() + " is ", 0), 0u) << english;
            EXPECT_NE(english.find("The file has not been changed."), std::string::npos) << english;
            EXPECT_FALSE(contains_japanese(english)) << english;
            EXPECT_TRUE(read_file(db) == damage.bytes) << "the damaged file was written";
            write_file(db, sound);
        }
    }
}

}  // namespace
}  // namespace halvane
