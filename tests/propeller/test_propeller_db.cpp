// The propeller store: a new file's table and built-in rows, widening an older
// table, saving and reading rows, the design text, deletion, and copying,
// taking in and compacting the file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <limits>

#include "common/language.h"
#include "common/data_location.h"
#include "common/sqlite_db.h"
#include "common/stored_defaults.h"
#include "propeller/propeller_db.h"
#include "propeller/propeller_fields.h"
#include "support/damaged_copies.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::propeller_db;
using halvane::testing::error_message;
using halvane::testing::TempDir;
using Path = std::filesystem::path;

namespace {

std::vector<std::pair<std::string, std::string>> columns_of(const Path& db, const std::string& table) {
    sqlite::Connection conn(db);
    auto stmt = conn.prepare("SELECT name, type FROM pragma_table_info(?)");
    stmt.bind(1, table);
    std::vector<std::pair<std::string, std::string>> out;
    while (stmt.step()) out.emplace_back(stmt.get_text(0), stmt.get_text(1));
    return out;
}

void exec(const Path& db, const std::string& sql) { sqlite::Connection(db).exec(sql); }

std::vector<std::string> names_of(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.text("name"));
    return out;
}

std::string snapshot_text(const PropellerSpec& spec) { return dump_json(geometry::propeller_snapshot(spec)); }

BladeDesign design_of(std::vector<double> r, std::vector<double> c, std::vector<double> b, std::string name) {
    BladeDesign d;
    d.r_m = Eigen::Map<Eigen::VectorXd>(r.data(), static_cast<Eigen::Index>(r.size()));
    d.chord_m = Eigen::Map<Eigen::VectorXd>(c.data(), static_cast<Eigen::Index>(c.size()));
    d.beta_rad = Eigen::Map<Eigen::VectorXd>(b.data(), static_cast<Eigen::Index>(b.size()));
    d.name = std::move(name);
    return d;
}

class PropellerStore : public ::testing::Test {
protected:
    TempDir dir;
    Path db = dir / "propeller.db";
};

}  // namespace

TEST_F(PropellerStore, NewFileHasTheColumnsInFieldOrderAndTheSixBuiltInRows) {
    PropellerDB store(db);
    std::vector<std::pair<std::string, std::string>> expected{
        {"id", "INTEGER"}, {"name", "TEXT"}, {"note", "TEXT"}, {"created_at", "TEXT"}, {"updated_at", "TEXT"},
        {"n_blades", "INTEGER"}, {"diameter_mm", "REAL"}, {"pitch_mm", "REAL"}, {"hub_radius_mm", "REAL"},
        {"spinner_len_mm", "REAL"}, {"backplate_len_mm", "REAL"}, {"root_chord_mm", "REAL"}, {"max_chord_mm", "REAL"},
        {"tip_chord_mm", "REAL"}, {"thickness_root", "REAL"}, {"thickness_tip", "REAL"}, {"camber_root", "REAL"},
        {"camber_tip", "REAL"}, {"airfoil_id", "INTEGER"}, {"airfoil_name", "TEXT"}, {"airfoil_scale", "INTEGER"},
        {"blade_json", "TEXT"}, {"airfoil_blend_rr", "REAL"}, {"design", "TEXT"}, {"rake_deg", "REAL"},
        {"skew_deg", "REAL"}, {"pitch_offset_deg", "REAL"}};
    EXPECT_EQ(columns_of(db, "propeller"), expected);

    // Ids 1..6 in seeding order; all saved within the same second or two, so
    // the newest-first list puts the higher id first among equal times.
    const std::vector<std::string> seeded{STANDARD_PROP_NAME,      "スポーツ 11x7 (2枚)",
                                          "低ピッチ 13x4 (2枚)",   "3枚ペラ 9x6",
                                          "シミター (2枚・スキュー大)", "人力機用 φ3.0 m 相当 (2枚)"};
    for (int id = 1; id <= 6; ++id) EXPECT_EQ(store.get(id)->text("name"), seeded[static_cast<size_t>(id - 1)]);
    exec(db, "UPDATE propeller SET updated_at = '2024-01-01 00:00:00'");
    std::vector<std::string> newest_first(seeded.rbegin(), seeded.rend());
    EXPECT_EQ(names_of(store.list()), newest_first);

    const Row standard = *store.find(STANDARD_PROP_NAME);
    EXPECT_EQ(snapshot_text(PropellerDB::to_spec(standard)), snapshot_text(geometry::default_propeller_spec()));
    EXPECT_TRUE(standard.is_null("design"));
    EXPECT_EQ(*standard.integer("airfoil_scale"), 1);
    EXPECT_TRUE(std::holds_alternative<double>(*standard.find("diameter_mm")));
    const PropellerSpec hpa = PropellerDB::to_spec(*store.get(6));
    EXPECT_EXACT(hpa.diameter_mm, 3000.0);
    EXPECT_EXACT(hpa.hub_radius_mm, 90.0);
    EXPECT_EXACT(hpa.skew_deg, 6.0);
    EXPECT_EQ(PropellerDB::to_spec(*store.get(4)).n_blades, 3);

    // A second store on the file seeds nothing more.
    PropellerDB again(db);
    EXPECT_EQ(again.count(), 6);

    // The program's own rows follow the language; a user's do not.
    for (const Row& row : store.list()) {
        EXPECT_TRUE(is_stored_default_text(row.text("name"))) << row.text("name");
        EXPECT_TRUE(is_stored_default_text(row.text("note"))) << row.text("note");
    }
}

TEST_F(PropellerStore, AStoreIsSeededOnlyWhenNewAndAFileOfAnotherKindIsRefusedUntouched) {
    // An empty file (as a failed first start may leave) is a new store.
    halvane::testing::write_file(db, "");
    EXPECT_EQ(PropellerDB(db).count(), 6);
    EXPECT_TRUE(PropellerDB(db).find(STANDARD_PROP_NAME).has_value());
    // A store whose rows were deleted stays without them.
    exec(db, "DELETE FROM propeller");
    EXPECT_EQ(PropellerDB(db).count(), 0);

    const Path other = dir / "other.db";
    exec(other, "CREATE TABLE unrelated (x INTEGER)");
    const std::string before = halvane::testing::read_file(other);
    EXPECT_THROW(PropellerDB{other}, sqlite::StoreDamaged);
    EXPECT_TRUE(halvane::testing::read_file(other) == before);
}

TEST_F(PropellerStore, DamagedCopiesAreRefusedUntouchedOrOpenWithEveryRow) {
    PropellerDB(db).save("追加の一枚", geometry::default_propeller_spec());
    const int refused = halvane::testing::expect_damage_reported(
        dir.path(), halvane::testing::read_file(db), [](const Path& p) { return PropellerDB(p).count(); }, 7);
    EXPECT_GT(refused, 0);
}

TEST_F(PropellerStore, AnOlderTableGainsTheMissingColumnsAndKeepsItsRows) {
    exec(db,
         "CREATE TABLE propeller (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, note TEXT NOT "
         "NULL DEFAULT '', created_at TEXT NOT NULL, updated_at TEXT NOT NULL, n_blades INTEGER, diameter_mm REAL, "
         "old_column TEXT);"
         "INSERT INTO propeller (name, created_at, updated_at, n_blades, diameter_mm, old_column) "
         "VALUES ('old', '2020-01-01 00:00:00', '2020-01-01 00:00:00', 4, 300.0, 'kept');");
    PropellerDB store(db);
    const auto columns = columns_of(db, "propeller");
    ASSERT_EQ(columns.size(), 28u);
    EXPECT_EQ(columns[7].first, "old_column");
    EXPECT_EQ(columns[8].first, "pitch_mm");
    EXPECT_EQ(columns.back().first, "pitch_offset_deg");
    EXPECT_EQ(store.count(), 1);
    const Row row = *store.find("old");
    EXPECT_EQ(row.text("old_column"), "kept");
    PropellerSpec expected = geometry::default_propeller_spec();
    expected.n_blades = 4;
    expected.diameter_mm = 300.0;
    EXPECT_EQ(snapshot_text(PropellerDB::to_spec(row)), snapshot_text(expected));
}

TEST_F(PropellerStore, SavingNormalisesTheNameAndOverwritesByName) {
    PropellerDB store(db);
    EXPECT_EQ(store.get(store.save("   ", {}))->text("name"), "無題");
    EXPECT_EQ(store.get(store.save("", {}))->text("name"), "無題");

    PropellerSpec spec;
    spec.airfoil_scale = false;
    spec.pitch_mm = 140.0;
    const int64_t id = store.save("  A  ", spec, "first note");
    const Row first = *store.find("A");
    EXPECT_EQ(*first.integer("id"), id);
    EXPECT_EQ(*first.integer("airfoil_scale"), 0);
    EXPECT_FALSE(PropellerDB::to_spec(first).airfoil_scale);
    exec(db, "UPDATE propeller SET created_at = '2001-01-01 00:00:00', updated_at = '2001-01-01 00:00:00'");

    spec.pitch_mm = 150.0;
    EXPECT_EQ(store.save("A", spec), id);
    const Row second = *store.get(id);
    EXPECT_EQ(second.text("created_at"), "2001-01-01 00:00:00");
    EXPECT_GT(second.text("updated_at"), "2001-01-01 00:00:00");
    EXPECT_EQ(second.text("note"), "");
    EXPECT_EXACT(PropellerDB::to_spec(second).pitch_mm, 150.0);
}

TEST_F(PropellerStore, TheDesignIsStoredRoundedAndReadBack) {
    PropellerDB store(db);
    PropellerSpec spec;
    spec.design = design_of({0.0201234567, 0.06, 0.1}, {0.011, 0.0123456789, 0.004}, {0.9, 0.5, 0.3}, "翼設計");
    const int64_t id = store.save("designed", spec);
    const std::string text = store.get(id)->text("design");
    EXPECT_EQ(text,
              "{\"name\": \"\\u7ffc\\u8a2d\\u8a08\", \"r_m\": [0.020123, 0.06, 0.1], \"chord_m\": [0.011, 0.012346, "
              "0.004], \"beta_rad\": [0.9, 0.5, 0.3]}");
    const PropellerSpec back = PropellerDB::to_spec(*store.get(id));
    ASSERT_TRUE(back.design.has_value());
    EXPECT_EQ(back.design->name, "翼設計");
    EXPECT_EXACT(back.design->r_m[0], 0.020123);
    EXPECT_EXACT(back.design->chord_m[1], 0.012346);
    EXPECT_EQ(snapshot_text(back), snapshot_text(PropellerDB::stored_form(spec)));

    // Unusable design texts only lose the design.
    struct Case {
        const char* text;
        bool design;
        const char* name;
    };
    for (const Case& c : {Case{"not json", false, ""}, Case{"{\"r_m\": [0.1, 0.2], \"chord_m\": [0.1, 0.1]}", false, ""},
                          Case{"{\"r_m\": [0.1, 0.2], \"chord_m\": [0.1, 0.1], \"beta_rad\": [0.3, 0.2]}", true, "Larrabee"},
                          Case{"{\"r_m\": [0.1, 0.2], \"chord_m\": [0.1], \"beta_rad\": [0.3, 0.2]}", false, ""},
                          Case{"{\"r_m\": [0.2, 0.1], \"chord_m\": [0.1, 0.1], \"beta_rad\": [0.3, 0.2]}", false, ""},
                          Case{"{\"r_m\": [0.1, \"x\"], \"chord_m\": [0.1, 0.1], \"beta_rad\": [0.3, 0.2]}", false, ""},
                          // Sizes past the propeller's own fields (20 m): a
                          // chord of 1e300 m made the model's size infinite.
                          Case{"{\"r_m\": [0.1, 0.2], \"chord_m\": [0.1, 1e300], \"beta_rad\": [0.3, 0.2]}", false, ""},
                          Case{"{\"r_m\": [0.1, 0.2], \"chord_m\": [0.1, 25.0], \"beta_rad\": [0.3, 0.2]}", false, ""},
                          Case{"{\"r_m\": [0.1, 1e300], \"chord_m\": [0.1, 0.1], \"beta_rad\": [0.3, 0.2]}", false, ""},
                          Case{"{\"r_m\": [0.1, 9.5], \"chord_m\": [0.1, 15.0], \"beta_rad\": [0.3, 0.2]}", true, "Larrabee"}}) {
        sqlite::Connection(db).prepare("UPDATE propeller SET design = ? WHERE id = ?").bind_all(c.text, id).run();
        const PropellerSpec read = PropellerDB::to_spec(*store.get(id));
        EXPECT_EQ(read.design.has_value(), c.design) << c.text;
        if (c.design) {
            EXPECT_EQ(read.design->name, c.name);
        }
    }
}

TEST_F(PropellerStore, TheBladeCountIsReadAsAWholeNumber) {
    PropellerDB store(db);
    const int64_t id = store.save("n", {});
    auto set_blades = [&](const char* sql_value) {
        exec(db, std::string("UPDATE propeller SET n_blades = ") + sql_value + " WHERE id = " + std::to_string(id));
    };
    set_blades("3.0");
    EXPECT_EQ(PropellerDB::to_spec(*store.get(id)).n_blades, 3);
    set_blades("'4'");
    EXPECT_EQ(PropellerDB::to_spec(*store.get(id)).n_blades, 4);
    set_blades("'four'");
    EXPECT_THROW(PropellerDB::to_spec(*store.get(id)), InvalidValue);
}

// The other whole-number fields (the airfoil and its scaling flag) holding
// text or a number beyond an int: refused by name when checked, otherwise
// read as their defaults and reported, never wrapped into some other value.
TEST_F(PropellerStore, AWholeNumberFieldThatIsNoneIsReadAsItsDefault) {
    const PropellerSpec defaults = geometry::default_propeller_spec();
    const struct {
        const char* field;
        sqlite::Value value;
    } cases[] = {{"airfoil_id", std::string("seven")},
                 {"airfoil_id", int64_t{1} << 33},
                 {"airfoil_scale", std::string("yes")},
                 {"airfoil_scale", -(int64_t{1} << 40)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        Row row;
        row.set(c.field, c.value);
        EXPECT_NE(error_message<InvalidValue>([&] { PropellerDB::checked_spec(row); }).find(c.field), std::string::npos);
        std::vector<std::string> problems;
        EXPECT_EQ(snapshot_text(PropellerDB::to_spec(row, problems)), snapshot_text(defaults));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems.front().find(c.field), std::string::npos);
        EXPECT_EQ(snapshot_text(PropellerDB::to_spec(row)), snapshot_text(defaults));
        // The field kept at its default is named, for the figures resting on it.
        std::vector<std::string> told, defaulted;
        (void)PropellerDB::to_spec(row, told, defaulted);
        EXPECT_EQ(told, problems);
        EXPECT_EQ(defaulted, std::vector<std::string>{c.field});
    }
}

TEST_F(PropellerStore, TheStandardRowCannotBeDeleted) {
    PropellerDB store(db);
    const int64_t standard = *store.find(STANDARD_PROP_NAME)->integer("id");
    EXPECT_TRUE(store.is_protected(standard));
    EXPECT_FALSE(store.delete_row(standard));
    EXPECT_TRUE(store.find(STANDARD_PROP_NAME).has_value());
    EXPECT_FALSE(store.is_protected(999));
    EXPECT_TRUE(store.delete_row(999));
    EXPECT_TRUE(store.delete_row(2));
    EXPECT_FALSE(store.get(2).has_value());

    store.rename(3, "  新しい名前 ");
    EXPECT_EQ(store.get(3)->text("name"), "新しい名前");
    const std::string before = store.get(4)->text("updated_at");
    EXPECT_THROW(store.rename(4, "新しい名前"), sqlite::DatabaseError);
    EXPECT_EQ(store.get(4)->text("name"), "3枚ペラ 9x6");
    EXPECT_EQ(store.get(4)->text("updated_at"), before);
}

TEST_F(PropellerStore, ExportCopiesTheFileAndRefusesTheStoreItself) {
    PropellerDB store(db);
    store.save("extra", {}, "メモ");
    const Path copy = dir / "copy.db";
    halvane::testing::write_file(copy, "old content");
    store.export_to(copy);
    PropellerDB copied(copy);
    ASSERT_EQ(copied.list().size(), store.list().size());
    for (size_t i = 0; i < store.list().size(); ++i) {
        EXPECT_EXACT(copied.list()[i].columns(), store.list()[i].columns());
    }

    const auto size = std::filesystem::file_size(db);
    EXPECT_NE(error_message([&] { store.export_to(db); }).find("このデータベースのファイルそのもの"), std::string::npos);
    const Path link = dir / "link.db";
    std::filesystem::create_symlink(db, link);
    EXPECT_THROW(store.export_to(link), Error);
    EXPECT_EQ(std::filesystem::file_size(db), size);
    EXPECT_EQ(store.count(), 7);
    EXPECT_THROW(store.export_to(dir / "missing-folder" / "x.db"), Error);
}

TEST_F(PropellerStore, ImportOverwritesOrSkipsNamesAndLeavesOutUnusableRows) {
    PropellerDB store(db);
    const Path other_path = dir / "other.db";
    PropellerDB other(other_path);
    PropellerSpec changed;
    changed.pitch_mm = 200.0;
    other.save(STANDARD_PROP_NAME, changed, "上書き");
    other.save("new one", {});
    other.save("  bad blades  ", {});
    other.save("bad design", {});
    exec(other_path, "UPDATE propeller SET n_blades = 0 WHERE name = 'bad blades';"
                     "UPDATE propeller SET design = '{\"r_m\": [1], \"chord_m\": [1], \"beta_rad\": [1]}' "
                     "WHERE name = 'bad design';");

    EXPECT_EQ(store.import_conflicts(other_path).size(), 6u);  // the six built-in names

    ImportReport skip = store.import_from(other_path, false);
    EXPECT_EQ(skip.saved, 1);  // "new one"
    EXPECT_EQ(skip.skipped_existing, 6);
    EXPECT_EQ(skip.problems.size(), 2u);
    EXPECT_EXACT(PropellerDB::to_spec(*store.find(STANDARD_PROP_NAME)).pitch_mm, 127.0);

    const int64_t standard_id = *store.find(STANDARD_PROP_NAME)->integer("id");
    ImportReport all = store.import_from(other_path);
    EXPECT_EQ(all.saved, 7);
    ASSERT_EQ(all.problems.size(), 2u);
    EXPECT_NE(all.problems[0].find("「bad blades」"), std::string::npos);
    EXPECT_NE(all.problems[1].find("「bad design」"), std::string::npos);
    EXPECT_EQ(*store.find(STANDARD_PROP_NAME)->integer("id"), standard_id);
    EXPECT_EXACT(PropellerDB::to_spec(*store.find(STANDARD_PROP_NAME)).pitch_mm, 200.0);
    EXPECT_EQ(store.find(STANDARD_PROP_NAME)->text("note"), "上書き");
    EXPECT_FALSE(store.find("bad blades").has_value());

    // A source without a note column takes empty notes.
    const Path bare = dir / "bare.db";
    exec(bare, "CREATE TABLE propeller (name TEXT, n_blades INTEGER); INSERT INTO propeller VALUES ('bare', 3);");
    EXPECT_EQ(store.import_from(bare).saved, 1);
    EXPECT_EQ(store.find("bare")->text("note"), "");
    EXPECT_EQ(PropellerDB::to_spec(*store.find("bare")).n_blades, 3);
}

TEST_F(PropellerStore, ImportOfAFileThatIsNoStoreChangesNothing) {
    PropellerDB store(db);
    const int64_t before = store.count();
    const Path text_file = dir / "notes.db";
    halvane::testing::write_file(text_file, std::string(4096, 'x'));
    EXPECT_THROW(store.import_from(text_file), sqlite::DatabaseError);
    EXPECT_THROW(store.import_conflicts(text_file), sqlite::DatabaseError);
    EXPECT_EQ(halvane::testing::read_file(text_file), std::string(4096, 'x'));

    const Path missing = dir / "missing.db";
    EXPECT_THROW(store.import_from(missing), sqlite::DatabaseError);
    EXPECT_FALSE(std::filesystem::exists(missing));

    const Path no_table = dir / "no_table.db";
    exec(no_table, "CREATE TABLE aircraft (name TEXT)");
    EXPECT_THROW(store.import_from(no_table), sqlite::DatabaseError);
    EXPECT_EQ(store.count(), before);
}

// A copy cut short (or with a page overwritten) hands out rows whose bytes
// read as zeros or noise; taken in, they would replace the good rows of the
// same names. Each such copy is refused, naming the file, before a row is
// written, and is left as it was.
TEST_F(PropellerStore, ImportOfADamagedCopyIsRefusedAndWritesNothing) {
    PropellerDB store(db);
    PropellerSpec spec;
    // Rows up to the last page, so that a cut reaches their values.
    for (int i = 0; i < 60; ++i) {
        spec.diameter_mm = 300.0 + i;
        store.save("mine " + std::to_string(i), spec, std::string(300, static_cast<char>('A' + i % 26)));
    }
    const auto contents = [&] {
        std::vector<std::string> rows;
        for (const Row& row : store.list())
            rows.push_back(row.text("name") + "|" + row.text("note") + "|" + row.text("diameter_mm"));
        return rows;
    };
    const std::vector<std::string> before = contents();
    int index = 0;
    for (const auto& copy : halvane::testing::damaged_copies(halvane::testing::read_file(db))) {
        // Bytes flipped inside a value are beyond any check of the file.
        if (!copy.must_be_refused) continue;
        SCOPED_TRACE(copy.label);
        const Path file = dir / ("damaged-" + std::to_string(++index) + ".db");
        halvane::testing::write_file(file, copy.bytes);
        EXPECT_THROW(store.import_conflicts(file), sqlite::StoreDamaged);
        const std::string message = error_message<sqlite::StoreDamaged>([&] { store.import_from(file); });
        EXPECT_NE(message.find(file.string()), std::string::npos) << message;
        EXPECT_FALSE(contains_japanese(english_form(message))) << english_form(message);
        EXPECT_TRUE(halvane::testing::read_file(file) == copy.bytes);
    }
    EXPECT_GT(index, 2);
    EXPECT_EQ(contents(), before);
}

// A view or a generated column of the table's name computes its values on
// reading (a recursive view never ends): such a file is no store of this
// kind and is refused before a row is read.
TEST_F(PropellerStore, ImportRefusesRowsComputedOnReading) {
    PropellerDB store(db);
    const int64_t before = store.count();
    const std::vector<std::pair<std::string, std::string>> sources = {
        {"view", "CREATE VIEW propeller AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3) "
                 "SELECT 'v' || x AS name FROM c;"},
        {"generated", "CREATE TABLE propeller (name TEXT, note TEXT AS ('computed')); "
                      "INSERT INTO propeller (name) VALUES ('g');"},
    };
    for (const auto& [label, sql] : sources) {
        SCOPED_TRACE(label);
        const Path source = dir / (label + ".db");
        exec(source, sql);
        EXPECT_THROW(store.import_conflicts(source), sqlite::DatabaseError);
        EXPECT_THROW(store.import_from(source), sqlite::DatabaseError);
    }
    EXPECT_EQ(store.count(), before);
}

// A write refused part-way through an import (here by a trigger, as a full
// disk or a locked file would) keeps nothing of the import: neither the rows
// inserted before it nor the row it overwrote; the store stays writable.
TEST_F(PropellerStore, AnImportRefusedPartWayWritesNothing) {
    PropellerDB store(db);
    const std::string standard_note = store.find(STANDARD_PROP_NAME)->text("note");
    const Path source = dir / "source.db";
    exec(source, "CREATE TABLE propeller (name TEXT, note TEXT, n_blades INTEGER); "
                 "INSERT INTO propeller VALUES ('" + std::string(STANDARD_PROP_NAME) + "', 'imported', 3), "
                 "('first', '', 3), ('second', '', 3), ('third', '', 3);");
    exec(db, "CREATE TRIGGER refuse BEFORE INSERT ON propeller WHEN NEW.name = 'third' "
             "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
    const int64_t before = store.count();
    EXPECT_THROW(store.import_from(source), sqlite::DatabaseError);
    EXPECT_EQ(store.count(), before);
    EXPECT_FALSE(store.find("first"));
    EXPECT_FALSE(store.find("second"));
    EXPECT_EQ(store.find(STANDARD_PROP_NAME)->text("note"), standard_note);

    exec(db, "DROP TRIGGER refuse;");
    EXPECT_EQ(store.import_from(source).saved, 4);
    EXPECT_EQ(store.count(), before + 3);
    EXPECT_EQ(store.find(STANDARD_PROP_NAME)->text("note"), "imported");
}

// Rows of one name in the imported file once white space is stripped are
// saved once, the first; each later one is said by name instead of written
// over it and counted as taken in. A row refused for its values takes no name.
TEST_F(PropellerStore, RowsOfOneNameInTheImportedFileAreTakenOnceAndTheRestSaid) {
    PropellerDB store(db);
    const Path source = dir / "source.db";
    exec(source, "CREATE TABLE propeller (name TEXT, note TEXT, n_blades INTEGER); "
                 "INSERT INTO propeller VALUES ('twin', 'one', 2), ('twin\t', 'two', 3), ('', 'blank', 4), "
                 "('無題', 'untitled', 5), ('spare', 'broken', 0), (' spare', 'kept', 6);");
    const int64_t before = store.count();
    const ImportReport report = store.import_from(source);
    EXPECT_EQ(report.saved, 3);
    EXPECT_EQ(store.count(), before + 3);
    const struct {
        const char* name;
        const char* note;
        int blades;
    } kept[] = {{"twin", "one", 2}, {"無題", "blank", 4}, {"spare", "kept", 6}};
    for (const auto& k : kept) {
        ASSERT_TRUE(store.find(k.name)) << k.name;
        EXPECT_EQ(store.find(k.name)->text("note"), k.note) << k.name;
        EXPECT_EQ(PropellerDB::to_spec(*store.find(k.name)).n_blades, k.blades) << k.name;
    }
    const std::string same = sqlite::NamedRowTable::SAME_NAME_IN_FILE;
    ASSERT_EQ(report.problems.size(), 3u);
    EXPECT_EQ(report.problems[0], "「twin」: " + same);
    EXPECT_EQ(report.problems[1], "「無題」: " + same);
    EXPECT_EQ(report.problems[2].rfind("「spare」: ", 0), 0u) << report.problems[2];
}

// Values that make no propeller are refused with the field's name: by the
// field setter (the field keeps its value), by the check of a row taken in
// and by save; a stored value that cannot be used is read as the default
// and said so.
TEST_F(PropellerStore, ValuesThatMakeNoPropellerAreRefusedWithTheFieldsName) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* field;
        double value;
    } refused[] = {{"diameter_mm", nan}, {"diameter_mm", inf}, {"diameter_mm", 1e308}, {"diameter_mm", -5.0},
                   {"diameter_mm", 0.0}, {"n_blades", 0.0},     {"n_blades", 1e30},     {"hub_radius_mm", -1.0},
                   {"pitch_mm", -inf},   {"thickness_root", 1.5},   {"rake_deg", 90.0},     {"rake_deg", -90.0}};
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.field) + " = " + std::to_string(c.value));
        PropellerSpec spec = geometry::default_propeller_spec();
        const std::string before = snapshot_text(spec);
        EXPECT_FALSE(geometry::set_propeller_field(spec, c.field, Json(c.value)));
        EXPECT_EQ(snapshot_text(spec), before);

        Row row;
        if (std::string(c.field) == "n_blades" && std::isfinite(c.value) && std::fabs(c.value) < 2e9) {
            row.set(c.field, static_cast<int64_t>(c.value));
        } else {
            row.set(c.field, c.value);
        }
        EXPECT_NE(halvane::testing::error_message<InvalidValue>([&] { PropellerDB::checked_spec(row); }).find(c.field),
                  std::string::npos);
        if (std::string(c.field) != "n_blades") {
            std::vector<std::string> problems;
            EXPECT_EQ(snapshot_text(PropellerDB::to_spec(row, problems)), before);
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_NE(problems.front().find(c.field), std::string::npos);
        }
    }
    PropellerSpec broken = geometry::default_propeller_spec();
    broken.diameter_mm = nan;
    PropellerDB store(db);
    EXPECT_NE(halvane::testing::error_message<InvalidValue>([&] { store.save("壊れた", broken); }).find("diameter_mm"),
              std::string::npos);
    EXPECT_EQ(store.count(), 6);

    // A designed blade with a value that is not finite, or a chord past the
    // chord fields' range, has no stored form (its text is written, but
    // reads back as no design): save
    // refuses it, and so does check_bounds, which the aircraft store applies
    // to its nose propeller.
    const struct {
        std::vector<double> r, chord, beta;
    } designs[] = {{{0.02, nan, 0.1}, {0.01, 0.012, 0.004}, {0.9, 0.5, 0.3}},
                   {{0.02, 0.06, 0.1}, {0.01, inf, 0.004}, {0.9, 0.5, 0.3}},
                   {{0.02, 0.06, 0.1}, {0.01, 0.012, 0.004}, {0.9, 0.5, -inf}},
                   {{0.02, 0.06, 0.1}, {0.01, 1e300, 0.004}, {0.9, 0.5, 0.3}}};
    for (const auto& d : designs) {
        PropellerSpec designed = geometry::default_propeller_spec();
        designed.design = design_of(d.r, d.chord, d.beta, "blade");
        EXPECT_NE(halvane::testing::error_message<InvalidValue>([&] { store.save("designed", designed); }).find("design"),
                  std::string::npos);
        EXPECT_THROW(check_bounds(designed), InvalidValue);
    }
    EXPECT_EQ(store.count(), 6);
}

// A hub at or past the tip leaves no blade: the specification dialog and the
// dimension editor refuse one, and so do save and the check of a row taken
// in from another file, which let it through to the analyses before. A hub
// just inside the tip is kept.
TEST_F(PropellerStore, AHubThatLeavesNoBladeIsRefusedByName) {
    PropellerDB store(db);
    const Path source = dir / "source.db";
    exec(source, "CREATE TABLE propeller (name TEXT, note TEXT, diameter_mm REAL, hub_radius_mm REAL); "
                 "INSERT INTO propeller VALUES ('at the tip', '', 254, 127), ('past the tip', '', 254, 300), "
                 "('inside', '', 254, 126);");
    const ImportReport report = store.import_from(source);
    EXPECT_EQ(report.saved, 1);
    ASSERT_EQ(report.problems.size(), 2u);
    for (const std::string& problem : report.problems) EXPECT_NE(problem.find("hub_radius_mm"), std::string::npos) << problem;
    EXPECT_FALSE(store.find("at the tip").has_value());
    EXPECT_FALSE(store.find("past the tip").has_value());
    ASSERT_TRUE(store.find("inside").has_value());
    EXPECT_EXACT(PropellerDB::to_spec(*store.find("inside")).hub_radius_mm, 126.0);

    PropellerSpec swallowed = geometry::default_propeller_spec();
    swallowed.hub_radius_mm = swallowed.radius_mm();
    const int64_t before = store.count();
    EXPECT_NE(error_message<InvalidValue>([&] { store.save("swallowed", swallowed); }).find("hub_radius_mm"),
              std::string::npos);
    EXPECT_EQ(store.count(), before);
}

// A stored station table that does not read back whole (cut short, a cell
// that is no number, a text that is no table) would build another blade
// without a word: reading says so, naming the column, and keeps the text;
// the check of an imported row refuses it. A table the program wrote reads
// without a word.
TEST_F(PropellerStore, AStationTableThatDoesNotReadBackIsSaid) {
    PropellerSpec written = geometry::default_propeller_spec();
    written.set_blade_table(Json::parse("[[0.2, 10, 20], [0.6, 12, 15], [1.0, 5, 10]]"));
    const struct {
        std::string text;
        bool damaged;
    } cases[] = {{"[[0.2,10,20],[0.6,12,15],[1.0,5", true},
                 {"[[0.2,\"abc\",20],[0.6,12,15],[1.0,5,10]]", true},
                 {"12", true},
                 // A chord past the chord fields' 20 m.
                 {"[[0.2,10,20],[0.6,1e300,15],[1.0,5,10]]", true},
                 {"[[0.2,10,20],[0.6,25000,15],[1.0,5,10]]", true},
                 {"[[0.2,10,20],[0.6,15000,15],[1.0,5,10]]", false},
                 {written.blade_json, false},
                 {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Row row;
        row.set("blade_json", c.text);
        std::vector<std::string> problems;
        EXPECT_EQ(PropellerDB::to_spec(row, problems).blade_json, c.text);
        if (c.damaged) {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_NE(problems.front().find("blade_json"), std::string::npos) << problems.front();
            EXPECT_FALSE(contains_japanese(english_form(problems.front()))) << english_form(problems.front());
            EXPECT_THROW(PropellerDB::checked_spec(row), InvalidValue);
        } else {
            EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems.front());
            EXPECT_NO_THROW(PropellerDB::checked_spec(row));
        }
    }
}

TEST_F(PropellerStore, VacuumReportsTheSizesBeforeAndAfter) {
    PropellerDB store(db);
    PropellerSpec spec;
    spec.blade_json = std::string(20000, ' ');
    for (int i = 0; i < 20; ++i) store.save("big " + std::to_string(i), spec);
    for (int i = 0; i < 20; ++i) store.delete_row(*store.find("big " + std::to_string(i))->integer("id"));
    const auto [before, after] = store.vacuum();
    EXPECT_EQ(after, std::filesystem::file_size(db));
    EXPECT_LT(after, before);
}

TEST_F(PropellerStore, TheDefaultFileLiesInTheStoreFolder) {
    set_store_folder(dir.path());
    PropellerDB store;
    EXPECT_EQ(store.path(), dir / "propeller.db");
    EXPECT_EQ(store.filename(), "propeller.db");
    EXPECT_EQ(store.count(), 6);
    set_store_folder({});
}
