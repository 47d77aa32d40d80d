// The catalogue's list refuses a file that the other entry points refuse (a
// newer program's, one without the catalogue's tables and columns), with
// their text; an archive that cannot be read is named in its refusal.
#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <vector>

#include "airfoil/archive_import.h"
#include "airfoil/archive_reading.h"
#include "airfoil/database.h"
#include "common/language.h"
#include "common/sqlite_db.h"
#include "support/test_support.h"

namespace halvane {
namespace {

using Path = std::filesystem::path;
using testing::TempDir;
using testing::read_file;
using testing::write_file;

std::string refusal_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const sqlite::StoreDamaged& e) {
        return std::string("StoreDamaged: ") + e.what();
    } catch (const sqlite::SchemaTooNew& e) {
        return std::string("SchemaTooNew: ") + e.what();
    }
    return "(accepted)";
}

// A catalogue with one airfoil, then changed behind the program's back as a
// newer program or a damaging one would change it.
TEST(CatalogueSearch, RefusesTheFilesInitializeRefusesWithTheSameText) {
    TempDir dir;
    struct Case {
        const char* what;
        const char* change;
        const char* kind;
    };
    const std::vector<Case> cases = {
        {"newer program", "PRAGMA user_version = 99", "SchemaTooNew: "},
        {"table dropped", "DROP TABLE coordinates", "StoreDamaged: "},
        {"column dropped", "ALTER TABLE airfoils DROP COLUMN repair_note", "StoreDamaged: "},
    };
    const Path sound = dir / "sound.sqlite3";
    database::initialize(sound);
    sqlite::Connection(sound).exec(
        "INSERT INTO airfoils(name, filename, point_count, raw_text) VALUES ('NACA 0012', 'n0012.dat', 4, '')");
    ASSERT_EQ(database::search(sound).size(), 1u);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy: a file of its own, which this process has not seen yet.
        const Path db = dir / ("catalogue-" + std::to_string(++index) + ".sqlite3");
        std::filesystem::copy_file(sound, db);
        sqlite::Connection(db).exec(c.change);
        const std::string before = read_file(db);
        const std::string listed = refusal_of([&] { database::search(db); });
        EXPECT_EQ(listed.rfind(c.kind, 0), 0u) << listed;
        EXPECT_EQ(listed, refusal_of([&] { database::initialize(db); }));
        EXPECT_NE(listed.find(db.string()), std::string::npos) << listed;
        EXPECT_EQ(read_file(db), before);
    }
}

// The archive a window was given, named at the end of the refusal in both
// languages; the refusal starts as before.
TEST(ArchiveRefusals, NameTheArchiveFile) {
    TempDir dir;
    const Path text = dir / "notes.b2c";
    write_file(text, "hello\n");
    const Path missing = dir / "none.b2c";
    // A ZIP whose manifest is another program's.
    const Path other = dir / "other.b2c";
    {
        static const std::string manifest = R"({"format": "x"})";
        int error = 0;
        zip_t* zip = zip_open(other.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(zip, nullptr);
        zip_source_t* source = zip_source_buffer(zip, manifest.data(), manifest.size(), 0);
        ASSERT_GE(zip_file_add(zip, "manifest.json", source, ZIP_FL_ENC_UTF_8), 0);
        ASSERT_EQ(zip_close(zip), 0);
    }
    const std::string other_bytes = read_file(other);
    const std::vector<std::pair<Path, std::string>> archives = {
        {text, "データ書庫として読めません: "}, {missing, "データ書庫として読めません: "},
        {other, "Brisane のデータ書庫ではありません。"}};
    const std::vector<std::pair<const char*, std::function<void(const Path&)>>> entries = {
        {"describe", [](const Path& p) { analysis_archive::describe_archive(p); }},
        {"import", [&](const Path& p) { analysis_archive::import_archive(dir / "cat.sqlite3", p, {}, {}, {}); }},
    };
    for (const auto& [entry, call] : entries) {
        for (const auto& [archive, start] : archives) {
            SCOPED_TRACE(std::string(entry) + " " + archive.filename().string());
            const std::string said = testing::error_message<data_archive::ArchiveError>([&] { call(archive); });
            EXPECT_EQ(said.rfind(start, 0), 0u) << said;
            EXPECT_TRUE(said.ends_with("（ファイル: " + archive.string() + "）")) << said;
            set_current_language("en");
            const std::string english = tr(said);
            set_current_language("ja");
            EXPECT_TRUE(english.ends_with(" (file: " + archive.string() + ")")) << english;
            EXPECT_FALSE(contains_japanese(english)) << english;
        }
    }
    EXPECT_EQ(read_file(text), "hello\n");
    EXPECT_EQ(read_file(other), other_bytes);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace halvane
