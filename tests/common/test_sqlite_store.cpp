// Store files: numbered migrations with user_version, once per file per
// process, newer files refused untouched.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "common/language.h"
#include "common/sqlite_db.h"
#include "support/test_support.h"

using namespace halvane::sqlite;
using halvane::testing::TempDir;
using Path = std::filesystem::path;

namespace {

int64_t query_int(const Path& db, const std::string& sql) {
    Connection conn = open_store(db);
    auto stmt = conn.prepare(sql);
    stmt.step();
    return stmt.get_int(0);
}

int version_of(const Path& db) {
    Connection conn = open_store(db);
    return user_version(conn);
}

void exec(const Path& db, const std::string& sql) { open_store(db).exec(sql); }

// A parent and a child table; the second step widens the parent, the third
// counts its runs. Each step counts how often it ran.
struct CountingSchema {
    std::atomic<int> runs[3] = {0, 0, 0};
    Schema schema{"試験用データベース",
                  {{1,
                    "CREATE TABLE IF NOT EXISTS parts (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
                    "CREATE TABLE IF NOT EXISTS holes (id INTEGER PRIMARY KEY, part_id INTEGER NOT NULL "
                    "REFERENCES parts(id) ON DELETE CASCADE);",
                    [this](Connection&) { ++runs[0]; }},
                   {2, "", [this](Connection& c) {
                        add_missing_columns(c, "parts", {{"mass_kg", "REAL"}, {"note", "TEXT NOT NULL DEFAULT ''"}});
                        ++runs[1];
                    }},
                   {3, "", [this](Connection&) { ++runs[2]; }}}};
};

std::recursive_mutex test_lock;

class StoreSchema : public ::testing::Test {
protected:
    TempDir dir;
    Path db = dir / "store.db";
    CountingSchema counting;
    const Schema& schema = counting.schema;
};

}  // namespace

TEST_F(StoreSchema, NewFileRunsEveryStepOnceAndRecordsTheVersion) {
    ensure_schema(db, schema, test_lock);
    EXPECT_EQ(version_of(db), 3);
    for (const auto& r : counting.runs) EXPECT_EQ(r.load(), 1);
    Connection conn = open_store(db);
    EXPECT_EQ(table_columns(conn, "parts"), (std::vector<std::string>{"id", "name", "mass_kg", "note"}));
    // The conventions of every store connection.
    EXPECT_EQ(query_int(db, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(query_int(db, "PRAGMA busy_timeout"), BUSY_TIMEOUT_MS);
}

TEST_F(StoreSchema, FileFromBeforeVersionsKeepsItsRowsAndGainsTheLaterSteps) {
    exec(db,
         "CREATE TABLE parts (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
         "CREATE TABLE holes (id INTEGER PRIMARY KEY, part_id INTEGER NOT NULL REFERENCES parts(id) "
         "ON DELETE CASCADE);"
         "INSERT INTO parts VALUES (1, 'rib'), (2, 'spar');"
         "INSERT INTO holes VALUES (10, 1), (11, 2);");
    ensure_schema(db, schema, test_lock);
    EXPECT_EQ(version_of(db), 3);
    EXPECT_EQ(query_int(db, "SELECT COUNT(*) FROM parts WHERE note = '' AND mass_kg IS NULL"), 2);
    EXPECT_EQ(query_int(db, "SELECT SUM(part_id) FROM holes"), 3);
}

// A file from before versions were recorded is taken up only when the steps
// give it the whole layout: one whose tables lack columns that no step adds
// (another program's table of the same name) is refused as it is, also on the
// next call, rather than widened, stamped and refused only at the next start.
TEST_F(StoreSchema, AFileFromBeforeVersionsThatTheStepsCannotCompleteIsRefusedUntouched) {
    const std::pair<const char*, const char*> cases[] = {
        {"CREATE TABLE parts (id INTEGER PRIMARY KEY, label TEXT); INSERT INTO parts VALUES (1, 'rib');",
         "列 name がありません"},
        {"CREATE TABLE parts (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
         "CREATE TABLE holes (id INTEGER PRIMARY KEY, part_ref INTEGER); INSERT INTO holes VALUES (1, 2);",
         "列 part_id がありません"},
        // A key the rows cannot be known by: the lists read each row's id as
        // an integer, and a text one was no row id at all.
        {"CREATE TABLE parts (id TEXT PRIMARY KEY, name TEXT NOT NULL); INSERT INTO parts VALUES ('a', 'rib');",
         "列 id が整数の主キーではありません"},
    };
    int n = 0;
    for (const auto& [script, reason] : cases) {
        SCOPED_TRACE(script);
        const Path file = dir / ("old" + std::to_string(++n) + ".db");
        exec(file, script);
        const std::string before = halvane::testing::read_file(file);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::string message =
                halvane::testing::error_message<StoreDamaged>([&] { ensure_schema(file, schema, test_lock); });
            EXPECT_NE(message.find(reason), std::string::npos) << message;
        }
        EXPECT_TRUE(halvane::testing::read_file(file) == before);
        EXPECT_EQ(version_of(file), 0);
    }
}

// A file part-way through its versions that lacks what its done steps laid
// out is refused before any later step runs on it: not widened step by step
// (and, where no later step touches the missing table, taken up as current).
TEST_F(StoreSchema, AFileBehindThatLacksPartOfItsVersionIsRefusedUntouched) {
    const std::pair<const char*, const char*> cases[] = {
        {"CREATE TABLE parts (id INTEGER PRIMARY KEY, name TEXT NOT NULL); PRAGMA user_version = 1;",
         "表 holes がありません"},
        {"CREATE TABLE parts (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
         "CREATE TABLE holes (id INTEGER PRIMARY KEY, part_id INTEGER NOT NULL); PRAGMA user_version = 2;",
         "列 mass_kg がありません"},
    };
    int n = 0;
    for (const auto& [script, reason] : cases) {
        SCOPED_TRACE(script);
        const Path file = dir / ("behind" + std::to_string(++n) + ".db");
        exec(file, script);
        const int version = version_of(file);
        const std::string before = halvane::testing::read_file(file);
        const std::string message =
            halvane::testing::error_message<StoreDamaged>([&] { ensure_schema(file, schema, test_lock); });
        EXPECT_NE(message.find(reason), std::string::npos) << message;
        EXPECT_TRUE(halvane::testing::read_file(file) == before);
        EXPECT_EQ(version_of(file), version);
    }
}

TEST_F(StoreSchema, AFailingStepLeavesTheFileAtTheVersionBeforeIt) {
    Schema failing = schema;
    failing.migrations[1].apply = [](Connection& c) {
        c.exec("ALTER TABLE parts ADD COLUMN mass_kg REAL");
        throw DatabaseError("disk full", 13);
    };
    EXPECT_THROW(ensure_schema(db, failing, test_lock), DatabaseError);
    EXPECT_EQ(version_of(db), 1);
    Connection conn = open_store(db);
    EXPECT_EQ(table_columns(conn, "parts"), (std::vector<std::string>{"id", "name"}));
    conn.close();
    // Not remembered as done: the next call (with the step mended) goes on from version 1.
    ensure_schema(db, schema, test_lock);
    EXPECT_EQ(version_of(db), 3);
    EXPECT_EQ(counting.runs[0].load(), 1);
}

TEST_F(StoreSchema, StepsMayRebuildAParentTableButNotLeaveRowsPointingNowhere) {
    ensure_schema(db, schema, test_lock);
    exec(db, "INSERT INTO parts(id, name) VALUES (1, 'rib'); INSERT INTO holes VALUES (10, 1);");
    Schema rebuilt = schema;
    rebuilt.migrations.push_back({4,
                                  "CREATE TABLE parts_new (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, "
                                  "mass_kg REAL, note TEXT NOT NULL DEFAULT '');"
                                  "INSERT INTO parts_new SELECT id, name, mass_kg, note FROM parts;"
                                  "DROP TABLE parts; ALTER TABLE parts_new RENAME TO parts;",
                                  {}});
    ensure_schema(db, rebuilt, test_lock);
    EXPECT_EQ(version_of(db), 4);
    EXPECT_EQ(query_int(db, "SELECT COUNT(*) FROM holes"), 1);  // no cascade from the drop

    Schema dangling = rebuilt;
    dangling.migrations.push_back({5, "DELETE FROM parts", {}});
    EXPECT_THROW(ensure_schema(db, dangling, test_lock), DatabaseError);
    EXPECT_EQ(version_of(db), 4);
    EXPECT_EQ(query_int(db, "SELECT COUNT(*) FROM parts"), 1);
}

TEST_F(StoreSchema, NewerOrUnknownVersionIsRefusedUntouched) {
    for (const auto& [version, wording] : std::vector<std::pair<int, std::string>>{
             {7, "このプログラムより新しい版で作られています"}, {-1, "このプログラムの知らない版です"}}) {
        const Path file = dir / ("v" + std::to_string(version) + ".db");
        exec(file,
             "CREATE TABLE parts (id INTEGER PRIMARY KEY, name TEXT NOT NULL, shape BLOB);"
             "INSERT INTO parts(name) VALUES ('rib'); PRAGMA user_version = " +
                 std::to_string(version));
        const std::string before = halvane::testing::read_file(file);
        const auto mtime = std::filesystem::last_write_time(file);
        const std::string message =
            halvane::testing::error_message<SchemaTooNew>([&] { ensure_schema(file, schema, test_lock); });
        EXPECT_EQ(message, "「試験用データベース」のファイル " + file.string() + " は" + wording + "（ファイルの版 " +
                               std::to_string(version) + "、このプログラムが扱える版 3 まで）。ファイルには手を加えていません。");
        // Refused again on the next call: a refused file is not remembered.
        EXPECT_THROW(ensure_schema(file, schema, test_lock), SchemaTooNew);
        EXPECT_EQ(halvane::testing::read_file(file), before);
        EXPECT_EQ(std::filesystem::last_write_time(file), mtime);
        EXPECT_EQ(version_of(file), version);
    }
    for (const auto& r : counting.runs) EXPECT_EQ(r.load(), 0);
}

TEST_F(StoreSchema, WorkIsDoneOncePerFileUntilTheFileIsReplaced) {
    ensure_schema(db, schema, test_lock);
    // Set back behind the process's back: the remembered file is not opened again.
    exec(db, "PRAGMA user_version = 1");
    ensure_schema(db, schema, test_lock);
    EXPECT_EQ(version_of(db), 1);
    EXPECT_EQ(counting.runs[1].load(), 1);

    // A deleted file is laid down again, also when an operation without the
    // schema step made the new (empty) file first, which may get the old inode.
    std::filesystem::remove(db);
    open_store(db).close();
    ensure_schema(db, schema, test_lock);
    EXPECT_EQ(version_of(db), 3);
    EXPECT_EQ(counting.runs[0].load(), 2);
    EXPECT_EQ(counting.runs[1].load(), 2);

    // Another file renamed over the path is checked and brought up.
    const Path other = dir / "other.db";
    exec(other,
         "CREATE TABLE parts (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
         "CREATE TABLE holes (id INTEGER PRIMARY KEY, part_id INTEGER NOT NULL REFERENCES parts(id) "
         "ON DELETE CASCADE); PRAGMA user_version = 1;");
    std::filesystem::rename(other, db);
    ensure_schema(db, schema, test_lock);
    EXPECT_EQ(version_of(db), 3);
    EXPECT_EQ(counting.runs[0].load(), 2);
    EXPECT_EQ(counting.runs[1].load(), 3);

    // A second path to the same file shares its entry.
    std::filesystem::create_symlink(db, dir / "link.db");
    exec(db, "PRAGMA user_version = 1");
    ensure_schema(dir / "link.db", schema, test_lock);
    EXPECT_EQ(version_of(db), 1);
}

TEST_F(StoreSchema, ThreadsRacingOnANewFileRunEachStepOnce) {
    // One of them lays the file out and is told it is new (it alone puts the
    // built-in rows in); the others find it laid out.
    std::vector<std::thread> threads;
    std::atomic<int> failures{0}, told_new{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            try {
                if (ensure_schema(db, schema, test_lock)) ++told_new;
            } catch (...) {
                ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(told_new.load(), 1);
    for (const auto& r : counting.runs) EXPECT_EQ(r.load(), 1);
    EXPECT_EQ(version_of(db), 3);
}

// Checking a store never drops the write lock another connection of this
// process holds on it: closing any descriptor of a file drops every POSIX
// lock the process holds there, and another process then wrote beside the
// open transaction (both committed, one write was lost).
TEST_F(StoreSchema, ACheckKeepsTheLockOfAWriteInProgress) {
    ensure_schema(db, schema, test_lock);
    const Path copy = dir / "copy.db";  // a file this process has not checked yet
    std::filesystem::copy_file(db, copy);
    Connection writer = open_store(copy);
    writer.begin();
    writer.exec("INSERT INTO parts (name) VALUES ('kept')");
    check_store_file(copy, schema);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another process asks the system, not SQLite (whose state of the
        // file it inherited), whether any lock of the parent's is there.
        const int fd = ::open(copy.c_str(), O_RDWR);
        struct flock probe = {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        const bool held = fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        _exit(held ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write lock was dropped";
    writer.commit();
    EXPECT_EQ(query_int(copy, "SELECT COUNT(*) FROM parts WHERE name = 'kept'"), 1);
}

TEST_F(StoreSchema, AnUpToDateFileIsReadWithoutTheWriteLock) {
    ensure_schema(db, schema, test_lock);
    // A copy is another file: checked once, but only read.
    std::filesystem::copy_file(db, dir / "copy.db");
    std::unique_lock held(test_lock);
    auto reader = std::async(std::launch::async, [&] {
        ensure_schema(db, schema, test_lock);
        ensure_schema(dir / "copy.db", schema, test_lock);
    });
    const bool finished = reader.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    held.unlock();
    reader.get();
    EXPECT_TRUE(finished);
}

TEST_F(StoreSchema, NotADatabaseFailsWithSqlitesErrorAndIsNotChanged) {
    const std::string text = "this is not a database file at all, just some text that is long enough";
    halvane::testing::write_file(db, text);
    EXPECT_THROW(ensure_schema(db, schema, test_lock), DatabaseError);
    EXPECT_EQ(halvane::testing::read_file(db), text);
}

TEST(StoreRows, ValuesAreReadByNameWithTheirKinds) {
    Connection conn(":memory:");
    Row row = all_rows(conn, "SELECT 3 AS i, 2.75 AS d, '12' AS t, 'x' AS w, NULL AS n, -2.9 AS neg, 4.0 AS whole, "
                             "-7.0 AS negwhole")[0];
    EXPECT_EQ(row.size(), 8u);
    EXPECT_EQ(*row.integer("i"), 3);
    // A whole number kept as a real reads as that number; a fraction in a
    // whole-number column is not silently cut to another count.
    EXPECT_EQ(*row.integer("whole"), 4);
    EXPECT_EQ(*row.integer("negwhole"), -7);
    EXPECT_FALSE(row.integer("d").has_value());
    EXPECT_FALSE(row.integer("neg").has_value());
    EXPECT_EQ(*row.integer("t"), 12);
    EXPECT_FALSE(row.integer("w").has_value());
    EXPECT_EXACT(*row.real("t"), 12.0);
    EXPECT_FALSE(row.real("n").has_value());
    EXPECT_TRUE(row.is_null("n"));
    EXPECT_TRUE(row.is_null("missing"));
    EXPECT_FALSE(row.has("missing"));
    EXPECT_EQ(row.text("d"), "2.75");
    EXPECT_EQ(row.text("n"), "");
    EXPECT_FALSE(row.optional_text("i").has_value());
    EXPECT_EQ(row.columns().begin()->first, "i");
}

TEST(StoreFiles, ExportIsACompleteCopyAndNeverTheStoreItself) {
    TempDir dir;
    const Path db = dir / "store.db";
    {
        Connection conn = open_store(db);
        conn.exec("CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('one'), ('two');");
    }
    const Path copy = dir / "copy.db";
    halvane::testing::write_file(copy, "not a database");
    export_file(db, copy);
    Connection check(copy, Access::ReadOnly);
    EXPECT_EQ(all_rows(check, "SELECT x FROM t ORDER BY x").size(), 2u);

    EXPECT_THROW(export_file(db, db), halvane::Error);
    EXPECT_THROW(export_file(db, dir / "." / "store.db"), halvane::Error);
    EXPECT_THROW(export_file(db, dir / "no-folder" / "x.db"), halvane::Error);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
    EXPECT_THROW(Connection(dir / "missing.db", Access::ReadOnly), DatabaseError);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));

    {
        Connection conn = open_store(db);
        conn.exec("CREATE TABLE big (b TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                  "200) INSERT INTO big SELECT printf('%.5000d', i) FROM n; DROP TABLE big;");
    }
    const auto [before, after] = vacuum_file(db);
    EXPECT_LT(after, before);
    EXPECT_EQ(after, std::filesystem::file_size(db));
    EXPECT_EQ(file_size_or_zero(dir / "nothing"), 0u);
    EXPECT_EQ(now_text().size(), 19u);
}

// A copy is never written over another store file the application is using
// (under any name): that would drop every row of it at once. A store the
// application opens when a mode starts counts as in use before it is opened
// in this run. The refusal says so plainly, in either language, and every
// store stays as it was.
TEST(StoreFiles, ExportNeverReplacesAnotherStoreInUse) {
    TempDir dir;
    const Schema schema{"機体データベース", {{1, "CREATE TABLE IF NOT EXISTS t (x TEXT);", {}}}};
    const Path live = dir / "aircraft.db";  // opened in this run
    ensure_schema(live, schema, test_lock);
    exec(live, "INSERT INTO t VALUES ('my glider')");
    const Path configured = dir / "hpa.db";  // to be opened when its mode starts
    exec(configured, "CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('my aircraft')");
    set_configured_stores([&] { return std::vector<Path>{dir / "not-made-yet.db", configured}; });
    struct Unconfigure {
        ~Unconfigure() { set_configured_stores({}); }
    } unconfigure;
    const Path source = dir / "propeller.db";
    exec(source, "CREATE TABLE p (y TEXT); INSERT INTO p VALUES ('prop')");

    for (const Path& store : {live, configured}) {
        const std::string stem = store.stem().string();
        std::filesystem::create_hard_link(store, dir / (stem + "-hard.db"));
        std::filesystem::create_symlink(store, dir / (stem + "-soft.db"));
        for (const Path& target : {store, dir / "." / store.filename(), dir / (stem + "-hard.db"),
                                   dir / (stem + "-soft.db")}) {
            SCOPED_TRACE(target.string());
            const std::string message =
                halvane::testing::error_message<halvane::Error>([&] { export_file(source, target); });
            EXPECT_NE(message.find(" はこのアプリケーションが使っているデータベースです。"), std::string::npos)
                << message;
            halvane::set_current_language("en");
            const std::string shown = halvane::tr(message);
            halvane::set_current_language("ja");
            EXPECT_EQ(shown, "The export target " + target.string() +
                                 " is a database this application is using. Choose another file.");
            for (const Path& kept : {live, configured}) {
                Connection check(kept, Access::ReadOnly);
                EXPECT_EQ(all_rows(check, "SELECT x FROM t").size(), 1u) << kept.string();
            }
        }
    }
    // A store's journal, write-ahead log and its index are part of the
    // store, there or not, and so are those of a configured store not yet
    // made: a copy written in their place would be played back into the
    // store or replace its last commits.
    for (const Path& store : {live, configured, dir / "not-made-yet.db"}) {
        for (const char* companion : {"-journal", "-wal", "-shm"}) {
            const Path target = store.string() + companion;
            SCOPED_TRACE(target.string());
            EXPECT_EQ(halvane::testing::error_message<halvane::Error>([&] { export_file(source, target); }),
                      store_in_use_text(target));
            EXPECT_FALSE(std::filesystem::exists(target));
        }
    }
    // A file of no store in use is replaced as asked, one named like a
    // store's journal too.
    const Path other = dir / "other.db";
    exec(other, "CREATE TABLE t (x TEXT)");
    export_file(source, other);
    Connection copy(other, Access::ReadOnly);
    EXPECT_EQ(all_rows(copy, "SELECT y FROM p").size(), 1u);
    export_file(source, dir / "other.db-journal");
    EXPECT_TRUE(std::filesystem::exists(dir / "other.db-journal"));
}

// The message about a damaged file or one of a newer program names its store
// in the window's language: in English mode nothing of it stays Japanese.
TEST(StoreMessages, NameTheStoreInEnglishMode) {
    TempDir dir;
    const Path junk = dir / "junk.db";
    halvane::testing::write_file(junk, std::string(4096, 'x'));
    const Path newer = dir / "newer.db";
    exec(newer, "PRAGMA user_version = 9");
    const std::pair<const char*, const char*> stores[] = {
        {"翼型データベース", "The airfoil database file "},
        {"機体データベース", "The aircraft database file "},
        {"プロペラデータベース", "The propeller database file "},
        {"飛行記録データベース", "The flight-record database file "},
        {"自動計算データベース", "The automatic-calculation database file "},
    };
    halvane::set_current_language("en");
    for (const auto& [name, english] : stores) {
        const Schema schema{name, {{1, "CREATE TABLE IF NOT EXISTS t (x TEXT);", {}}}};
        for (const Path& file : {junk, newer}) {
            SCOPED_TRACE(std::string(name) + " " + file.filename().string());
            std::string message;
            try {
                check_store_file(file, schema);
            } catch (const DatabaseError& e) {
                message = e.what();
            }
            const std::string shown = halvane::tr(message);
            EXPECT_EQ(shown.rfind(english + file.string(), 0), 0u) << shown;
            EXPECT_FALSE(halvane::contains_japanese(shown)) << shown;
        }
    }
    halvane::set_current_language("ja");
}
