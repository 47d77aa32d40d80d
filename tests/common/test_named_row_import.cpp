// Taking in the rows of another store file: a file that another program left
// with a save half done is refused by that cause, in either language, and is
// neither played back nor changed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "common/language.h"
#include "common/named_row_table.h"
#include "common/sqlite_db.h"
#include "support/killed_writer.h"
#include "support/pipe_writer.h"
#include "support/test_support.h"

using namespace halvane::sqlite;
using halvane::testing::TempDir;
using Path = std::filesystem::path;

// The store whose table takes the rows in.
const Schema STORE{"機体データベース", {}};

TEST(NamedRowImport, AFileLeftWithAnUnfinishedSaveIsRefusedByThatCauseAndKept) {
    TempDir dir;
    const Path source = dir / "others.db";
    Connection(source).exec(
        "CREATE TABLE aircraft (id INTEGER PRIMARY KEY, name TEXT, note TEXT);"
        "INSERT INTO aircraft(name, note) VALUES ('kept', 'as saved');");
    ASSERT_NO_FATAL_FAILURE(halvane::testing::kill_a_writer_mid_transaction(
        source, "UPDATE aircraft SET note = 'half';"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                "INSERT INTO aircraft(name, note) SELECT 'half ' || i, hex(randomblob(800)) FROM n"));
    const Path journal = Path(source.string() + "-journal");
    const std::string file_before = halvane::testing::read_file(source);
    const std::string journal_before = halvane::testing::read_file(journal);

    const NamedRowTable table(dir / "mine.db", "aircraft", STORE);
    std::string message;
    int code = 0;
    try {
        (void)table.rows_of_file(source);
        ADD_FAILURE() << "the rows were read";
    } catch (const DatabaseError& e) {
        message = e.what();
        code = e.code();
    }
    EXPECT_EQ(code, SQLITE_READONLY);
    EXPECT_NE(message.find("書きかけの変更"), std::string::npos) << message;
    EXPECT_NE(message.find(source.string()), std::string::npos) << message;
    EXPECT_NE(message.find("others.db-journal"), std::string::npos) << message;
    EXPECT_EQ(message.find("読み取り専用"), std::string::npos) << message;
    halvane::set_current_language("en");
    const std::string shown = halvane::tr(message);
    halvane::set_current_language("ja");
    EXPECT_FALSE(halvane::contains_japanese(shown)) << shown;
    EXPECT_NE(shown.find("half-written"), std::string::npos) << shown;

    // Neither the file nor its journal was touched, and nothing was made
    // where the importing store lives.
    EXPECT_TRUE(halvane::testing::read_file(source) == file_before);
    EXPECT_TRUE(halvane::testing::read_file(journal) == journal_before);
    EXPECT_FALSE(std::filesystem::exists(dir / "mine.db"));

    // A read-only failure with no journal beside the file keeps SQLite's own
    // wording: only the unfinished save is told apart.
    std::filesystem::remove(journal);
    try {
        const std::vector<Row> rows = table.rows_of_file(source);
        EXPECT_FALSE(rows.empty());
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()).find("書きかけの変更"), std::string::npos) << e.what();
    }
}

// A pipe named like a store file is refused before it is opened: opening it
// waits, on the window's thread, for some program to write to it. Here a
// writer stands ready to give it a good store's bytes (within the pipe's
// buffer), so that a read of the pipe ends too.
TEST(NamedRowImport, APipeIsRefusedUnopened) {
    TempDir dir;
    const Path good = dir / "good.db";
    Connection(good).exec(
        "CREATE TABLE aircraft (id INTEGER PRIMARY KEY, name TEXT, note TEXT);"
        "INSERT INTO aircraft(name, note) VALUES ('kept', 'as saved');");
    const std::string bytes = halvane::testing::read_file(good);
    ASSERT_LT(bytes.size(), size_t{1} << 16);
    halvane::testing::PipeWriter pipe(dir / "others.db", bytes);
    const NamedRowTable table(dir / "mine.db", "aircraft", STORE);
    std::string message = "read";
    try {
        (void)table.rows_of_file(pipe.path());
    } catch (const DatabaseError& e) {
        message = e.what();
    }
    pipe.finish();
    EXPECT_EQ(message, "ファイルを読み込めません: " + pipe.path().string());
    EXPECT_FALSE(std::filesystem::exists(dir / "mine.db"));
}
