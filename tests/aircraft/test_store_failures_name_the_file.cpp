// A store that cannot be opened, or that another program holds locked, is
// named in the failure, in both languages: a user with several stores learns
// which file it is. The failure keeps its type and SQLite's code, and the
// file stays as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

#include "aircraft/aircraft_db.h"
#include "airfoil/database.h"
#include "common/language.h"
#include "common/sqlite_db.h"
#include "propeller/propeller_db.h"
#include "support/test_support.h"

namespace halvane {
namespace {

using Path = std::filesystem::path;
using aircraft_db::AircraftDB;
using aircraft_db::KIND_HPA;
using propeller_db::PropellerDB;
using testing::TempDir;

struct Store {
    const char* name;
    // Opens the store at the path as the windows do.
    std::function<void(const Path&)> open;
    // One operation on an opened store that reads or writes its file.
    std::function<void(const Path&)> use;
};

const std::vector<Store>& stores() {
    static const std::vector<Store> all = {
        {"airfoil catalogue", [](const Path& p) { database::initialize(p); },
         [](const Path& p) { database::set_setting(p, "probe", "1"); }},
        {"aircraft", [](const Path& p) { AircraftDB store(KIND_HPA, p); },
         [](const Path& p) { AircraftDB(KIND_HPA, p).list(); }},
        {"propeller", [](const Path& p) { PropellerDB store(p); }, [](const Path& p) { PropellerDB(p).list(); }},
    };
    return all;
}

// The failure's text, its code, and the text in English mode.
struct Said {
    std::string text;
    int code = 0;
    std::string english;
};

Said failure_of(const std::function<void()>& f) {
    Said said{"(accepted)", 0, ""};
    try {
        f();
    } catch (const sqlite::DatabaseError& e) {
        said = {e.what(), e.code(), ""};
    }
    set_current_language("en");
    said.english = tr(said.text);
    set_current_language("ja");
    return said;
}

void expect_names(const Said& said, const Path& file, int code) {
    EXPECT_EQ(said.code, code) << said.text;
    EXPECT_NE(said.text.find("（ファイル: " + file.string() + "）"), std::string::npos) << said.text;
    EXPECT_NE(said.english.find("(file: " + file.string() + ")"), std::string::npos) << said.english;
    EXPECT_FALSE(contains_japanese(said.english)) << said.english;
}

// A store asked for under a plain file: no database can be made there.
TEST(StoreFailures, AStoreThatCannotBeOpenedIsNamed) {
    TempDir dir;
    testing::write_file(dir / "plain.txt", "not a folder");
    for (const Store& store : stores()) {
        SCOPED_TRACE(store.name);
        const Path file = dir / "plain.txt" / (std::string(store.name) + ".db");
        expect_names(failure_of([&] { store.open(file); }), file, SQLITE_CANTOPEN);
    }
    EXPECT_EQ(testing::read_file(dir / "plain.txt"), "not a folder");
}

// Every store held by another connection's exclusive lock: each use waits
// out the busy time-out (side by side) and names its own file.
TEST(StoreFailures, AStoreLockedByAnotherConnectionIsNamed) {
    TempDir dir;
    std::vector<Path> files;
    std::vector<std::string> before;
    std::vector<sqlite::Connection> holders;
    for (const Store& store : stores()) {
        files.push_back(dir / (std::string(store.name) + ".db"));
        store.open(files.back());
        before.push_back(testing::read_file(files.back()));
        holders.emplace_back(files.back());
        holders.back().exec("BEGIN EXCLUSIVE");
    }
    std::vector<std::future<Said>> uses;
    for (size_t i = 0; i < stores().size(); ++i) {
        uses.push_back(std::async(std::launch::async, [&, i] {
            Said said{"(accepted)", 0, ""};
            try {
                stores()[i].use(files[i]);
            } catch (const sqlite::DatabaseError& e) {
                said = {e.what(), e.code(), ""};
            }
            return said;
        }));
    }
    for (size_t i = 0; i < stores().size(); ++i) {
        SCOPED_TRACE(stores()[i].name);
        Said said = uses[i].get();
        set_current_language("en");
        said.english = tr(said.text);
        set_current_language("ja");
        expect_names(said, files[i], SQLITE_BUSY);
    }
    holders.clear();
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(testing::read_file(files[i]), before[i]) << stores()[i].name;
}

}  // namespace
}  // namespace halvane
