// The aircraft stores: new files and their built-in rows, widening and
// back-filling older files, the one-time import of the older single file, the
// built-in glider rows kept current, row conversions, the pilot-control
// parameters, and copying, taking in and compacting a file.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "aircraft/dihedral_range.h"
#include "aircraft/aircraft_db.h"
#include "common/text.h"
#include "common/data_location.h"
#include "common/language.h"
#include "common/stored_defaults.h"
#include "common/number_text.h"
#include "propeller/propeller_db.h"
#include "propeller/propeller_fields.h"
#include "support/damaged_copies.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::aircraft_db;
using halvane::testing::TempDir;
using Path = std::filesystem::path;

namespace {

std::vector<std::string> column_names(const Path& db) {
    sqlite::Connection conn(db);
    return sqlite::table_columns(conn, "aircraft");
}

void exec(const Path& db, const std::string& sql) { sqlite::Connection(db).exec(sql); }

std::vector<std::string> names_of(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.text("name"));
    return out;
}

void same_times(const Path& db) { exec(db, "UPDATE aircraft SET updated_at = '2024-05-06 07:08:09'"); }

// The stores open their default files in a folder of their own.
class AircraftStore : public ::testing::Test {
protected:
    void SetUp() override { set_store_folder(dir.path()); }
    void TearDown() override { set_store_folder({}); }
    TempDir dir;
    Path glider = dir / "glider.db";
    Path hpa = dir / "hpa.db";
};

}  // namespace

TEST_F(AircraftStore, NewFilesHaveTheColumnsInOrderAndTheBuiltInRows) {
    AircraftDB gliders(KIND_GLIDER);
    EXPECT_EQ(gliders.path(), glider);
    std::vector<std::string> expected{"id", "kind", "name", "note", "created_at", "updated_at"};
    for (const auto& field : aircraft::aircraft_spec_fields()) expected.emplace_back(field.name);
    expected.emplace_back("prop_json");
    expected.emplace_back("ziri6_genome_json");
    EXPECT_EQ(column_names(glider), expected);

    same_times(glider);
    EXPECT_EQ(names_of(gliders.list()),
              (std::vector<std::string>{TESSARO_NAME, HANG_GLIDER_NAME, "小型軽量機 10 m", "高アスペクト比機 16 m",
                                        STANDARD_GLIDER_NAME}));
    for (const Row& row : gliders.list()) {
        EXPECT_TRUE(row.is_null("prop_json"));
        EXPECT_EQ(row.text("kind"), "glider");
    }
    EXPECT_EQ(gliders.find(HANG_GLIDER_NAME)->text("note"), HANG_GLIDER_NOTE);
    EXPECT_EQ(gliders.find(TESSARO_NAME)->text("note"), TESSARO_NOTE);

    AircraftDB planes(KIND_HPA);
    same_times(hpa);
    EXPECT_EQ(names_of(planes.list()), (std::vector<std::string>{"練習機 22 m", "大翼幅機 34 m", STANDARD_HPA_NAME}));
    const std::string default_prop = dump_json(geometry::propeller_snapshot(geometry::default_propeller_spec()));
    for (const Row& row : planes.list()) {
        auto prop = AircraftDB::to_prop_spec(row);
        ASSERT_TRUE(prop.has_value());
        EXPECT_EQ(dump_json(geometry::propeller_snapshot(*prop)), default_prop);
    }
    const AircraftSpec large = AircraftDB::to_spec(*planes.find("大翼幅機 34 m"));
    EXPECT_EXACT(large.span_m, 34.0);
    EXPECT_EXACT(large.prop_diameter_m, 3.4);
    EXPECT_EQ(large.label, "人力プロペラ機");
    EXPECT_TRUE(large.has_propeller);

    EXPECT_EQ(gliders.count(), 5);
    AircraftDB again(KIND_GLIDER);
    EXPECT_EQ(again.count(), 5);
}

TEST_F(AircraftStore, TheSeededNamesNotesAndLabelsFollowTheLanguage) {
    // The program's own rows: in English their names and notes are shown in
    // English, where a user's name is shown as typed.
    for (const char* kind : {KIND_GLIDER, KIND_HPA}) {
        AircraftDB store(kind);
        for (const Row& row : store.list()) {
            for (const char* field : {"name", "note"}) {
                const std::string text = row.text(field);
                if (!text.empty()) {
                    EXPECT_TRUE(is_stored_default_text(text)) << kind << " " << field << ": " << text;
                }
            }
            EXPECT_TRUE(is_stored_default_text(AircraftDB::to_spec(row).label)) << AircraftDB::to_spec(row).label;
        }
        EXPECT_TRUE(is_stored_default_text(aircraft::kind_label(kind))) << kind;
    }
    for (const aircraft::AircraftSpec& spec : {aircraft::glider_airframe(), aircraft::human_powered_airframe(),
                                               aircraft::hang_glider_airframe(), aircraft::tessaro_glider_airframe()}) {
        EXPECT_TRUE(is_stored_default_text(spec.label)) << spec.label;
    }
}

TEST_F(AircraftStore, SummariesOfTheBuiltInRowsFollowTheTrapezoidFormula) {
    AircraftDB gliders(KIND_GLIDER);
    AircraftDB planes(KIND_HPA);
    auto two_point = [](double span, double root, double tip) {
        const double area = (root + tip) * 0.5 * span;
        return std::make_pair(area, span * span / area);
    };
    struct Case {
        std::string name;
        double span, area, ar;
    };
    std::vector<Case> cases;
    for (auto [store, name, span, root, tip] :
         {std::tuple{&gliders, STANDARD_GLIDER_NAME, 13.4, 1.35, 0.55}, {&gliders, "高アスペクト比機 16 m", 16.0, 1.15, 0.45},
          {&gliders, "小型軽量機 10 m", 10.0, 1.1, 0.52}, {&gliders, TESSARO_NAME, 20.0, 1.1, 0.52},
          {&planes, STANDARD_HPA_NAME, 28.3, 1.3, 0.58}, {&planes, "大翼幅機 34 m", 34.0, 1.25, 0.5},
          {&planes, "練習機 22 m", 22.0, 1.2, 0.6}}) {
        auto [area, ar] = two_point(span, root, tip);
        auto [s, a, r] = row_summary(*store->find(name));
        EXPECT_DOUBLE_EQ(s, span) << name;
        EXPECT_NEAR(a, area, 1e-12) << name;
        EXPECT_NEAR(r, ar, 1e-10) << name;
    }
    // The hang glider's four break points: half-area sum of three trapezoids.
    const double half = (3.45 + 2.4) / 2 * 0.34 + (2.4 + 1.25) / 2 * 0.36 + (1.25 + 0.3) / 2 * 0.30;
    auto [s, a, r] = row_summary(*gliders.find(HANG_GLIDER_NAME));
    EXPECT_NEAR(a, half * 9.6, 1e-12);
    EXPECT_NEAR(r, 9.6 * 9.6 / (half * 9.6), 1e-10);
}

TEST_F(AircraftStore, AnOlderFileIsWidenedAndItsFlightDataFilled) {
    exec(hpa,
         "CREATE TABLE aircraft (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, name TEXT NOT NULL UNIQUE, "
         "note TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL, updated_at TEXT NOT NULL, label TEXT, span_m REAL, "
         "model_style TEXT, flight_cd0 REAL);"
         "INSERT INTO aircraft (kind, name, created_at, updated_at, label, span_m, model_style, flight_cd0) VALUES "
         "('hpa', 'old', '2019-01-01 00:00:00', '2019-01-01 00:00:00', '古い機体', 25.0, 'conventional', NULL),"
         "('hpa', 'kept', '2019-01-01 00:00:00', '2019-01-01 00:00:00', '', 25.0, 'conventional', 0.03),"
         "('hpa', 'delta', '2019-01-01 00:00:00', '2019-01-01 00:00:00', '', 9.0, 'hang_glider', NULL);");
    AircraftDB store(KIND_HPA);
    EXPECT_EQ(store.count(), 3);  // an existing file is neither seeded nor imported into
    const auto columns = column_names(hpa);
    ASSERT_EQ(columns.size(), 54u);
    EXPECT_EQ(columns[9], "flight_cd0");
    EXPECT_EQ(columns[10], "root_chord_m");
    EXPECT_EQ(columns[52], "prop_json");
    EXPECT_EQ(columns[53], "ziri6_genome_json");

    const AircraftSpec preset = aircraft::human_powered_airframe();
    const Row old = *store.find("old");
    EXPECT_EXACT(*old.real("flight_cd0"), preset.flight_cd0);
    EXPECT_EXACT(*old.real("flight_mass_kg"), preset.flight_mass_kg);
    EXPECT_EQ(old.text("updated_at"), "2019-01-01 00:00:00");
    EXPECT_TRUE(old.is_null("root_chord_m"));
    EXPECT_EXACT(AircraftDB::to_spec(old).root_chord_m, AircraftSpec{}.root_chord_m);
    EXPECT_EQ(AircraftDB::to_spec(old).label, "古い機体");
    EXPECT_FALSE(AircraftDB::to_prop_spec(old).has_value());
    EXPECT_EXACT(*store.find("kept")->real("flight_cd0"), 0.03);
    EXPECT_EXACT(*store.find("delta")->real("flight_mass_kg"), aircraft::hang_glider_airframe().flight_mass_kg);
}

TEST_F(AircraftStore, ANewFileTakesOverTheRowsOfTheOlderSingleFile) {
    exec(legacy_db_path(),
         "CREATE TABLE aircraft (id INTEGER PRIMARY KEY, kind TEXT, name TEXT, note TEXT, span_m REAL, "
         "has_propeller INTEGER, prop_json TEXT);"
         "INSERT INTO aircraft (kind, name, note, span_m, has_propeller, prop_json) VALUES "
         "('glider', 'legacy glider', NULL, 15.5, 0, NULL),"
         "('glider', 'legacy two', 'メモ', 11.0, 0, NULL);");
    AircraftDB gliders(KIND_GLIDER);
    same_times(glider);
    EXPECT_EQ(names_of(gliders.list()),
              (std::vector<std::string>{TESSARO_NAME, HANG_GLIDER_NAME, "legacy two", "legacy glider"}));
    EXPECT_EXACT(AircraftDB::to_spec(*gliders.find("legacy glider")).span_m, 15.5);
    EXPECT_EQ(gliders.find("legacy glider")->text("note"), "");
    EXPECT_EQ(gliders.find("legacy two")->text("note"), "メモ");

    AircraftDB planes(KIND_HPA);  // no human-powered rows in the old file: seeded
    EXPECT_EQ(planes.count(), 3);
}

// A row of the older file that this store cannot hold (its outer dihedral is
// out of range) is left behind; it neither stops the opening nor keeps the
// rows after it from being taken over, which would never be tried again.
TEST_F(AircraftStore, AnUnusableRowOfTheOlderFileIsLeftBehindAlone) {
    exec(legacy_db_path(),
         "CREATE TABLE aircraft (id INTEGER PRIMARY KEY, kind TEXT, name TEXT, note TEXT, span_m REAL, "
         "dihedral_outer_deg REAL);"
         "INSERT INTO aircraft (kind, name, note, span_m, dihedral_outer_deg) VALUES "
         "('hpa', 'first', NULL, 25.0, NULL), ('hpa', 'winglet', NULL, 26.0, 90.0), ('hpa', 'third', NULL, 27.0, NULL),"
         "('glider', 'only bad', NULL, 12.0, 90.0);");
    std::unique_ptr<AircraftDB> planes;
    ASSERT_NO_THROW(planes = std::make_unique<AircraftDB>(KIND_HPA));
    EXPECT_TRUE(planes->find("first"));
    EXPECT_FALSE(planes->find("winglet"));
    ASSERT_TRUE(planes->find("third"));
    EXPECT_EXACT(AircraftDB::to_spec(*planes->find("third")).span_m, 27.0);
    EXPECT_EQ(planes->count(), 2);

    // Nothing of the glider kind could be taken over: the new file is seeded.
    std::unique_ptr<AircraftDB> gliders;
    ASSERT_NO_THROW(gliders = std::make_unique<AircraftDB>(KIND_GLIDER));
    EXPECT_TRUE(gliders->find(STANDARD_GLIDER_NAME));
    EXPECT_EQ(gliders->count(), 5);
}

TEST_F(AircraftStore, AnOlderFileThatIsNoDatabaseLeadsToSeeding) {
    halvane::testing::write_file(legacy_db_path(), std::string(2048, 'z'));
    EXPECT_EQ(AircraftDB(KIND_GLIDER).count(), 5);
    EXPECT_EQ(AircraftDB(KIND_HPA).count(), 3);
}

// Which saves the opening would undo, as the opening itself does: each
// airframe saved under its name is read back after the next opening.
TEST_F(AircraftStore, ASaveTheOpeningWouldUndoIsToldBeforehand) {
    const AircraftSpec preset = aircraft::tessaro_glider_airframe();
    auto with = [&](auto change) {
        AircraftSpec spec = preset;
        change(spec);
        return spec;
    };
    const struct {
        const char* what;
        std::string_view kind;
        std::string name;
        AircraftSpec spec;
        bool kept;
    } cases[] = {
        {"the preset", KIND_GLIDER, TESSARO_NAME, preset, true},
        {"span", KIND_GLIDER, TESSARO_NAME, with([](AircraftSpec& s) { s.span_m = 21.0; }), false},
        {"canopy", KIND_GLIDER, TESSARO_NAME, with([](AircraftSpec& s) { s.has_canopy = !s.has_canopy; }), false},
        {"boom, name in blanks", KIND_GLIDER, std::string(" ") + TESSARO_NAME + " ",
         with([](AircraftSpec& s) { s.boom_radius_m *= 1.5; }), false},
        {"a field not compared", KIND_GLIDER, TESSARO_NAME, with([](AircraftSpec& s) { s.root_chord_m = 1.3; }), true},
        {"another name", KIND_GLIDER, "my glider", with([](AircraftSpec& s) { s.span_m = 21.0; }), true},
        {"the other kind", KIND_HPA, TESSARO_NAME, with([](AircraftSpec& s) { s.span_m = 21.0; }), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AircraftDB(c.kind).kept_at_opening(c.name, c.spec), c.kept);
        AircraftDB(c.kind).save(c.name, c.spec);
        const AircraftSpec back = AircraftDB::to_spec(*AircraftDB(c.kind).find(halvane::strip(c.name)));
        EXPECT_EQ(back == c.spec, c.kept);
    }
}

TEST_F(AircraftStore, TheBuiltInGliderRowsAreKeptCurrent) {
    (void)AircraftDB(KIND_GLIDER);
    auto tessaro_id = [&] { return *AircraftDB(KIND_GLIDER).find(TESSARO_NAME)->integer("id"); };
    const int64_t id = tessaro_id();

    // A changed compared field: the whole row comes back from the preset.
    AircraftSpec edited = aircraft::tessaro_glider_airframe();
    edited.span_m = 21.0;
    edited.fin_chord_m = 0.9;
    AircraftDB(KIND_GLIDER).save(TESSARO_NAME, edited, {}, "my note");
    AircraftDB store(KIND_GLIDER);
    AircraftSpec back = AircraftDB::to_spec(*store.get(id));
    EXPECT_EXACT(back.span_m, 20.0);
    EXPECT_EXACT(back.fin_chord_m, 0.4);
    EXPECT_EQ(store.get(id)->text("note"), TESSARO_NOTE);

    // Only the note changed: only the note is restored.
    store.save(TESSARO_NAME, aircraft::tessaro_glider_airframe(), {}, "other note");
    exec(glider, "UPDATE aircraft SET updated_at = '2000-01-01 00:00:00' WHERE name = '" + std::string(TESSARO_NAME) + "'");
    (void)AircraftDB(KIND_GLIDER);
    EXPECT_EQ(store.get(id)->text("note"), TESSARO_NOTE);
    EXPECT_GT(store.get(id)->text("updated_at"), "2000-01-01 00:00:00");

    // Another wing airfoil with the note unchanged: left alone.
    AircraftSpec foil = aircraft::tessaro_glider_airframe();
    foil.wing_airfoil_id = 42;
    store.save(TESSARO_NAME, foil, {}, TESSARO_NOTE);
    EXPECT_EQ(AircraftDB::to_spec(*AircraftDB(KIND_GLIDER).get(id)).wing_airfoil_id, 42);

    // The hang glider's earlier note is replaced; a note of the user's is not.
    const int64_t hang = *store.find(HANG_GLIDER_NAME)->integer("id");
    exec(glider, std::string("UPDATE aircraft SET note = '") + HANG_GLIDER_OLD_NOTE + "' WHERE id = " + std::to_string(hang));
    (void)AircraftDB(KIND_GLIDER);
    EXPECT_EQ(store.get(hang)->text("note"), HANG_GLIDER_NOTE);
    exec(glider, "UPDATE aircraft SET note = 'mine' WHERE id = " + std::to_string(hang));
    (void)AircraftDB(KIND_GLIDER);
    EXPECT_EQ(store.get(hang)->text("note"), "mine");

    // A renamed built-in is replaced by a new row; a renamed standard row is not.
    store.rename(hang, "my delta");
    store.rename(*store.find(STANDARD_GLIDER_NAME)->integer("id"), "my standard");
    AircraftDB reopened(KIND_GLIDER);
    EXPECT_FALSE(reopened.is_protected(hang));
    EXPECT_TRUE(reopened.find(HANG_GLIDER_NAME).has_value());
    EXPECT_FALSE(reopened.find(STANDARD_GLIDER_NAME).has_value());
}

TEST_F(AircraftStore, SavingKeepsIdKindCreationAndParameters) {
    AircraftDB store(KIND_HPA);
    EXPECT_EQ(store.get(store.save("　 ", AircraftSpec{}))->text("name"), "無題");

    geometry::PropellerSpec prop;
    prop.airfoil_name = "日本語の翼型";
    prop.design = geometry::BladeDesign{};
    prop.design->r_m = Eigen::Vector3d(0.1, 0.5, 1.4);
    prop.design->chord_m = Eigen::Vector3d(0.12, 0.1, 0.041234567);
    prop.design->beta_rad = Eigen::Vector3d(0.8, 0.3, 0.1);
    prop.design->name = "設計";
    const int64_t id = store.save(" plane ", aircraft::human_powered_airframe(), prop, "note");
    const Row row = *store.get(id);
    EXPECT_NE(row.text("prop_json").find("日本語の翼型"), std::string::npos);
    auto back = AircraftDB::to_prop_spec(row);
    ASSERT_TRUE(back.has_value() && back->design.has_value());
    EXPECT_EQ(back->design->name, "設計");
    EXPECT_EXACT(back->design->chord_m[2], 0.041235);
    EXPECT_EQ(back->airfoil_name, "日本語の翼型");

    const std::vector<double> genome(21, 0.5);
    store.save_ziri6_genome(id, genome);
    exec(hpa, "UPDATE aircraft SET created_at = '2001-01-01 00:00:00', kind = 'other'");
    EXPECT_EQ(store.save("plane", aircraft::human_powered_airframe()), id);
    const Row saved = *store.get(id);
    EXPECT_EQ(saved.text("created_at"), "2001-01-01 00:00:00");
    EXPECT_EQ(saved.text("kind"), "other");
    EXPECT_TRUE(saved.is_null("prop_json"));
    EXPECT_EXACT(*AircraftDB::to_ziri6_genome(saved), genome);
    EXPECT_EQ(saved.text("note"), "");
    EXPECT_EQ(*saved.integer("has_propeller"), 1);
    EXPECT_TRUE(AircraftDB::to_spec(saved).has_propeller);

    // An airframe whose dihedral line has no shape is refused, and nothing saved.
    for (auto [inner, outer] : {std::pair{4.0, 90.0}, {-90.0, 4.0}}) {
        AircraftSpec steep;
        steep.dihedral_deg = inner;
        steep.dihedral_outer_deg = outer;
        EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { store.save("steep", steep); }),
                  aircraft::DIHEDRAL_RANGE_MESSAGE);
    }
    EXPECT_FALSE(store.find("steep"));

    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([] { AircraftDB("jet"); }), "unknown kind: jet");
    EXPECT_FALSE(std::filesystem::exists(dir / "jet.db"));
}

// A row whose stored name has blanks at an end (an older file's, an archive's,
// one renamed to blanks) is written over by its own name, as the dock's
// overwrite of the selected row does; the row of the trimmed name beside it,
// and a name differing only in case, keep their airframes.
TEST_F(AircraftStore, ASaveUnderARowsStoredNameWritesThatRowAlone) {
    AircraftDB store(KIND_GLIDER);
    for (const std::string stored : {" A", "A ", "\u3000A", ""}) {
        SCOPED_TRACE("stored name [" + stored + "]");
        const std::string trimmed = sqlite::NamedRowTable::normalised_name(stored);
        AircraftSpec spec = aircraft::glider_airframe();
        spec.span_m = 11.0;
        const int64_t plain = store.save(trimmed, spec);
        const int64_t other_case = store.save(trimmed == "無題" ? "無題 b" : "a", spec);
        const int64_t odd = store.save("odd", spec);
        // The store's own rename keeps a name of blanks as the empty name; an
        // outside writer keeps the blanks of any name.
        if (stored.empty()) store.rename(odd, "  ");
        else sqlite::Connection(glider).prepare("UPDATE aircraft SET name = ? WHERE id = ?").bind(1, stored).bind(2, odd).run();
        ASSERT_EQ(store.get(odd)->text("name"), stored);

        spec.span_m = 12.5;
        EXPECT_EQ(store.save(stored, spec, {}, "kept"), odd);
        EXPECT_NEAR(*store.get(odd)->real("span_m"), 12.5, 1e-12);
        EXPECT_EQ(store.get(odd)->text("name"), stored);
        EXPECT_EQ(store.get(odd)->text("note"), "kept");
        for (int64_t untouched : {plain, other_case}) EXPECT_NEAR(*store.get(untouched)->real("span_m"), 11.0, 1e-12);

        spec.span_m = 14.0;
        EXPECT_EQ(store.save(trimmed, spec), plain);
        EXPECT_NEAR(*store.get(odd)->real("span_m"), 12.5, 1e-12);
        EXPECT_NEAR(*store.get(other_case)->real("span_m"), 11.0, 1e-12);
        for (int64_t id : {plain, other_case, odd}) store.delete_row(id);
    }
}

TEST_F(AircraftStore, TheAnalysisListsShowEveryRowNewestFirst) {
    AircraftDB store(KIND_GLIDER);
    AircraftSpec spec = aircraft::glider_airframe();
    spec.span_m = 17.5;
    const int64_t id = store.save("mine", spec, {}, "memo");
    exec(glider, "UPDATE aircraft SET updated_at = '2001-01-01 00:00:00' WHERE id <> " + std::to_string(id));
    const std::vector<aircraft::StoredAircraft> listed = stored_airframes(KIND_GLIDER);
    ASSERT_EQ(static_cast<int64_t>(listed.size()), store.count());
    EXPECT_EQ(listed[0].id, id);
    EXPECT_EQ(listed[0].name, "mine");
    EXPECT_EQ(listed[0].note, "memo");
    EXPECT_EQ(listed[0].updated_at, store.get(id)->text("updated_at"));
    EXPECT_EXACT(listed[0].spec.span_m, 17.5);
    EXPECT_EQ(listed[1].updated_at, "2001-01-01 00:00:00");
    // The other kind lists its own file.
    EXPECT_EQ(static_cast<int64_t>(stored_airframes(KIND_HPA).size()), AircraftDB(KIND_HPA).count());
}

TEST_F(AircraftStore, BuiltInRowsCannotBeDeleted) {
    AircraftDB store(KIND_GLIDER);
    for (const char* name : {STANDARD_GLIDER_NAME, HANG_GLIDER_NAME, TESSARO_NAME}) {
        const int64_t id = *store.find(name)->integer("id");
        EXPECT_TRUE(store.is_protected(id));
        EXPECT_FALSE(store.delete_row(id));
    }
    const int64_t small = *store.find("小型軽量機 10 m")->integer("id");
    EXPECT_TRUE(store.delete_row(small));
    EXPECT_FALSE(store.is_protected(small));
    EXPECT_TRUE(store.delete_row(9999));
    EXPECT_EQ(store.count(), 4);
}

TEST_F(AircraftStore, TheParametersRoundTripBitForBit) {
    AircraftDB store(KIND_GLIDER);
    const int64_t id = *store.find(STANDARD_GLIDER_NAME)->integer("id");
    std::vector<double> genome{0.1, 1.0 / 3.0, -0.0, 5e-324, 1.7976931348623157e308, 123456789.123456789, 1e-300,
                               2.5e-5, -7.25, 1e16, 0.0, 3.0, -1.0 / 7.0, 6.02214076e23, 1e-5, 9.999999999999999e-5,
                               42.0, -0.5, 1e22, 2.0 / 3.0, 0.30000000000000004};
    ASSERT_EQ(genome.size(), 21u);
    EXPECT_EQ(store.save_ziri6_genome(id, genome), 1);
    const auto back = AircraftDB::to_ziri6_genome(*store.get(id));
    ASSERT_TRUE(back.has_value());
    for (size_t i = 0; i < genome.size(); ++i) {
        EXPECT_EQ(std::bit_cast<uint64_t>((*back)[i]), std::bit_cast<uint64_t>(genome[i])) << i;
    }

    exec(glider, "UPDATE aircraft SET updated_at = '2000-01-01 00:00:00'");
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { store.save_ziri6_genome(id, std::vector<double>(20)); }),
              "操縦パラメータは 21 個必要です");
    EXPECT_EQ(store.get(id)->text("updated_at"), "2000-01-01 00:00:00");
    EXPECT_EQ(store.save_ziri6_genome(9999, std::vector<double>(21)), 0);

    auto genome_of = [&](const std::string& text) {
        sqlite::Connection(glider).prepare("UPDATE aircraft SET ziri6_genome_json = ? WHERE id = ?").bind_all(text, id).run();
        return AircraftDB::to_ziri6_genome(*store.get(id));
    };
    std::string twenty = "[1", twenty_two = "[1", texts = "[\"1.5\"";
    for (int i = 1; i < 20; ++i) twenty += ", 1";
    for (int i = 1; i < 22; ++i) twenty_two += ", 1";
    for (int i = 1; i < 21; ++i) texts += ", \"2\"";
    EXPECT_FALSE(genome_of(twenty + "]").has_value());
    EXPECT_FALSE(genome_of(twenty_two + "]").has_value());
    EXPECT_FALSE(genome_of("[]").has_value());
    EXPECT_FALSE(genome_of("not json").has_value());
    const auto from_texts = genome_of(texts + "]");
    ASSERT_TRUE(from_texts.has_value());
    EXPECT_EXACT((*from_texts)[0], 1.5);
    // A damaged list that holds a value beyond any double or a text "nan"
    // hands out no parameters at all, never an infinite or NaN control gain.
    std::string tail;
    for (int i = 1; i < 21; ++i) tail += ", 1";
    for (const std::string& first : {std::string("1e999"), std::string("\"inf\""), std::string("\"nan\""),
                                     std::string("\"-inf\"")}) {
        EXPECT_FALSE(genome_of("[" + first + tail + "]").has_value()) << first;
    }
    // Parameters that are not finite are refused before anything is written:
    // stored, they would come back as nothing while the save reported success.
    const std::string kept = texts + "]";
    genome_of(kept);
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        std::vector<double> with_bad(21, 0.25);
        with_bad[7] = bad;
        EXPECT_THROW(store.save_ziri6_genome(id, with_bad), InvalidValue);
        EXPECT_EQ(store.get(id)->text("ziri6_genome_json"), kept);
    }

    store.clear_ziri6_genome(id);
    EXPECT_FALSE(AircraftDB::to_ziri6_genome(*store.get(id)).has_value());
    EXPECT_GT(store.get(id)->text("updated_at"), "2000-01-01 00:00:00");
}

TEST_F(AircraftStore, RowReadersToleratePartialAndDamagedRows) {
    Row row;
    row.set("span_m", 17.0);
    row.set("has_propeller", int64_t{1});
    row.set("has_canopy", int64_t{0});
    row.set("wing_airfoil_id", 5.0);
    row.set("thickness", std::string("thick"));
    const AircraftSpec spec = AircraftDB::to_spec(row);
    EXPECT_EXACT(spec.span_m, 17.0);
    EXPECT_TRUE(spec.has_propeller);
    EXPECT_FALSE(spec.has_canopy);
    EXPECT_EQ(spec.wing_airfoil_id, 5);
    EXPECT_EXACT(spec.thickness, AircraftSpec{}.thickness);
    EXPECT_EQ(spec.label, "グライダー");

    auto prop_of = [](sqlite::Value value) {
        Row r;
        r.set("prop_json", std::move(value));
        return AircraftDB::to_prop_spec(r);
    };
    EXPECT_EQ(prop_of(std::string("{\"n_blades\": 5, \"unknown\": 1}"))->n_blades, 5);
    EXPECT_EXACT(prop_of(std::string("{\"n_blades\": 5}"))->diameter_mm, 254.0);
    EXPECT_FALSE(prop_of(std::string("not json")).has_value());
    EXPECT_FALSE(prop_of(int64_t{3}).has_value());
    EXPECT_FALSE(prop_of(std::string("")).has_value());
    EXPECT_FALSE(AircraftDB::to_prop_spec(Row{}).has_value());
}

// The check of an imported row refuses a ziri6_genome_json that would be
// stored and then read back as no parameters, naming the column, and passes
// every text the reader takes (numeric texts too) as well as none at all.
TEST(AircraftRowCheck, AGenomeThatDoesNotReadBackIsRefusedWithTheColumnsName) {
    auto list_of = [](int count, const std::string& first = "0.5") {
        std::string text = "[" + first;
        for (int i = 1; i < count; ++i) text += ", " + std::to_string(i);
        return text + "]";
    };
    const struct {
        const char* what;
        sqlite::Value value;
        bool refused;
    } cases[] = {
        {"21 numbers", list_of(21), false},
        {"21 numeric texts", list_of(21, "\"1.5\""), false},
        {"NULL", std::monostate{}, false},
        {"empty text", std::string(), false},
        {"20 numbers", list_of(20), true},
        {"22 numbers", list_of(22), true},
        {"an empty list", std::string("[]"), true},
        {"not JSON", std::string("not json"), true},
        {"an object", std::string("{\"a\": 1}"), true},
        {"a NaN text", list_of(21, "\"nan\""), true},
        {"a null gene", list_of(21, "null"), true},
        {"beyond any double", list_of(21, "1e999"), true},
        {"a number, not text", 3.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Row row;
        row.set("ziri6_genome_json", c.value);
        const bool reads = AircraftDB::to_ziri6_genome(row).has_value();
        if (!c.refused) {
            EXPECT_NO_THROW(AircraftDB::check_row(row));
            continue;
        }
        EXPECT_FALSE(reads);
        const std::string message = halvane::testing::error_message<InvalidValue>([&] { AircraftDB::check_row(row); });
        EXPECT_NE(message.find("ziri6_genome_json"), std::string::npos) << message;
        halvane::set_current_language(halvane::LANG_EN);
        const std::string english = halvane::tr(message);
        halvane::set_current_language(halvane::LANG_JA);
        EXPECT_NE(english.find("ziri6_genome_json"), std::string::npos) << english;
        EXPECT_FALSE(halvane::contains_japanese(english)) << english;
    }
}

TEST_F(AircraftStore, AnEmptyFileGetsTheBuiltInRowsAndDamagedCopiesAreNeverWritten) {
    halvane::testing::write_file(glider, "");
    halvane::testing::write_file(hpa, "");
    EXPECT_EQ(AircraftDB(KIND_GLIDER).count(), 5);
    EXPECT_EQ(AircraftDB(KIND_HPA).count(), 3);

    AircraftDB(KIND_GLIDER).save("追加の機体", aircraft::AircraftSpec{});
    const int refused = halvane::testing::expect_damage_reported(
        dir.path(), halvane::testing::read_file(glider),
        [](const Path& p) { return AircraftDB(KIND_GLIDER, p).count(); }, 6);
    EXPECT_GT(refused, 0);
}

// A store that needs no change opens and reads without taking the write lock:
// while another program holds it for writing, it is listed at once.
TEST_F(AircraftStore, AnUpToDateStoreOpensWhileAnotherProgramWrites) {
    for (const char* kind : {KIND_GLIDER, KIND_HPA}) {
        SCOPED_TRACE(kind);
        const int64_t made = AircraftDB(kind).count();
        sqlite::Connection other(AircraftDB(kind).path());
        other.exec("BEGIN IMMEDIATE");
        std::optional<AircraftDB> store;
        EXPECT_NO_THROW(store.emplace(kind));
        if (store) {
            EXPECT_EQ(static_cast<int64_t>(store->list().size()), made);
        }
        other.exec("ROLLBACK");
    }
}

// Values that make no airframe are refused with the field's name, by
// set_field, by save and by the check of an imported row; a stored value
// that cannot be used is read as the default and said so.
TEST_F(AircraftStore, ValuesThatMakeNoAirframeAreRefusedWithTheFieldsName) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* field;
        double value;
    } refused[] = {{"span_m", inf}, {"span_m", 1e308}, {"span_m", -5.0}, {"span_m", 0.0}, {"span_m", nan},
                   {"root_chord_m", 0.0}, {"tip_chord_m", -0.1}, {"fuselage_len_m", -inf},
                   {"flight_mass_kg", 0.0}, {"dihedral_deg", -90.0}, {"dihedral_deg", 90.0},
                   {"dihedral_outer_deg", 90.0}, {"sweep_deg", 90.0}, {"sweep_deg", -90.0},
                   // The body is built from no smaller radius than a millimetre:
                   // one of 1e-12 m or a denormal built none.
                   {"fuselage_radius_m", 1e-320}, {"fuselage_radius_m", 1e-12}, {"fuselage_radius_m", 0.00099},
                   // Nor a wing below a millimetre of span or root chord: the
                   // lattices and lifting lines fail on one of 1e-300 m.
                   {"span_m", 5e-324}, {"span_m", 1e-300}, {"span_m", 1e-9}, {"span_m", 0.00099},
                   {"root_chord_m", 5e-324}, {"root_chord_m", 1e-300}, {"root_chord_m", 0.00099}};
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.field) + " = " + format_repr(c.value));
        aircraft::AircraftSpec spec;
        const aircraft::AircraftSpec before = spec;
        const std::string message =
            halvane::testing::error_message<InvalidValue>([&] { aircraft::set_field(spec, c.field, c.value); });
        EXPECT_NE(message.find(c.field), std::string::npos) << message;
        EXPECT_TRUE(aircraft::get_field(spec, c.field) == aircraft::get_field(before, c.field));

        Row row;
        row.set(c.field, c.value);
        EXPECT_NE(halvane::testing::error_message<InvalidValue>([&] { AircraftDB::check_row(row); }).find(c.field),
                  std::string::npos);
        std::vector<std::string> problems;
        (void)AircraftDB::to_spec(row, problems);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems.front().find(c.field), std::string::npos);
    }
    aircraft::AircraftSpec fine;
    aircraft::set_field(fine, "span_m", 12.5);
    EXPECT_EXACT(fine.span_m, 12.5);

    // save refuses an airframe whose members were set around set_field.
    aircraft::AircraftSpec broken;
    broken.span_m = nan;
    AircraftDB store(KIND_GLIDER);
    const int64_t rows = store.count();
    EXPECT_NE(halvane::testing::error_message<InvalidValue>([&] { store.save("壊れた機体", broken); }).find("span_m"),
              std::string::npos);
    EXPECT_EQ(store.count(), rows);
}

// A table text cut short or overwritten reads as the default table, and a
// section that crosses itself or is no section (a t that is no number, two
// points) is left out: the reading says so, naming the column, and keeps the
// text; the check of an imported row refuses a table that is no table, and
// takes a left-out section in (a figure eight typed before such sections were
// refused: the rest of the row, and of an archive, is the user's). So is a
// planform or centreline list read as the default for a row it cannot take.
// A blank text or an empty table is the default without a word.
TEST_F(AircraftStore, ATableTextThatIsNoTableIsSaid) {
    const struct {
        const char* field;
        const char* text;
        bool damaged, refused;
    } cases[] = {
        {"planform_json", "[[0,1.3,0],[0.5,1.0", true, true},
        {"fuselage_json", "[[0,[[0,0],[1,0]", true, true},
        {"fuselage_json", "[[0,[[1,0],[0,1],[-1,0],[1,0]]],[0.5,[[2,-1],[2,1],[-1,-0.5],[-1,0.5],[2,-1]]],"
                          "[1,[[1,0],[0,1],[-1,0],[1,0]]]]", true, false},
        {"fuselage_json", "[[0,[[1,0],[0,1],[-1,0],[1,0]]],[\"x\",[[1,0],[0,1],[-1,0],[1,0]]],"
                          "[1,[[1,0],[0,1],[-1,0],[1,0]]]]", true, false},
        {"fuselage_json", "[[0,[[1,0],[0,1],[-1,0],[1,0]]],[0.5,[[1,0],[-1,0]]],[1,[[1,0],[0,1],[-1,0],[1,0]]]]", true,
         false},
        {"fuselage_spine_json", "{\"t\": 0}", true, true},
        // A list whose rows the wing or the centreline cannot take reads as
        // the default one: said, and the text taken in as it is.
        {"planform_json", "[[0,NaN,0],[0.5,1.0,0],[1,0.5,0]]", true, false},
        {"planform_json", "[[0,1.2,0],[0.5,5000,0],[1,0.5,0]]", true, false},
        {"planform_json", "[[0,1.2,0],[0.5,\"x\",0],[1,0.5,0]]", true, false},
        {"planform_json", "[[0,1.2,0],[1,0.5,1.5e10]]", true, false},
        {"planform_json", "[[0,1.2,3]]", true, false},
        {"fuselage_spine_json", "[[0,0,0.01],[0.5,Infinity,0.1],[1,0,-0.05]]", true, false},
        {"fuselage_spine_json", "[[0,0,0.01],[0.5,0]]", true, false},
        {"planform_json", "  ", false, false},
        {"fuselage_json", "[]", false, false},
        {"planform_json", "[]", false, false},
        {"fuselage_spine_json", "[]", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.text);
        Row row;
        row.set(c.field, std::string(c.text));
        std::vector<std::string> problems;
        const AircraftSpec read = AircraftDB::to_spec(row, problems);
        EXPECT_TRUE(aircraft::get_field(read, c.field) == aircraft::FieldValue(std::string(c.text)));
        if (c.damaged) {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_NE(problems.front().find(c.field), std::string::npos) << problems.front();
            EXPECT_FALSE(contains_japanese(english_form(problems.front()))) << english_form(problems.front());
            if (c.refused) {
                EXPECT_THROW(AircraftDB::check_row(row), InvalidValue);
            } else {
                EXPECT_NO_THROW(AircraftDB::check_row(row));
            }
        } else {
            EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems.front());
            EXPECT_NO_THROW(AircraftDB::check_row(row));
        }
    }
}

// Texts written in another encoding (here Shift-JIS, as older Japanese
// Windows programs wrote them) are no text of this program: a row holding
// one in its name, its note or a text field is left out of an import and of
// the take-over of the older file, naming the column, and the rows beside it
// come in; read from a store, such a field keeps its default and is said.
TEST_F(AircraftStore, TextsThatAreNoUtf8AreLeftOutAndSaid) {
    // 機体 and メモ in Shift-JIS.
    const std::string kitai = "\x8b\x40\x91\xcc", memo = "\x83\x81\x83\x82";
    const struct {
        const char* label;
        std::string name, note, text_field, text;
        const char* column;  // named in the refusal; nullptr: taken
    } rows[] = {{"good", "good", "メモ", "label", "機体 «α»", nullptr},
                {"name", kitai, "", "label", "x", "name"},
                {"note", "bad note", memo, "label", "x", "note"},
                {"label", "bad label", "", "label", kitai + "A", "label"},
                {"airfoil name", "bad airfoil", "", "wing_airfoil_name", "NACA " + kitai, "wing_airfoil_name"}};
    const auto write_rows = [&](const Path& file, bool with_kind) {
        exec(file, std::string("CREATE TABLE aircraft (") + (with_kind ? "kind TEXT, " : "") +
                       "name TEXT, note TEXT, label TEXT, wing_airfoil_name TEXT)");
        sqlite::Connection conn(file);
        for (const auto& row : rows) {
            const std::string label = row.text_field == "label" ? row.text : "機体";
            const std::string airfoil = row.text_field == "wing_airfoil_name" ? row.text : "";
            conn.prepare(std::string("INSERT INTO aircraft VALUES (") + (with_kind ? "'glider', " : "") + "?, ?, ?, ?)")
                .bind_all(row.name, row.note, label, airfoil)
                .run();
        }
    };
    const auto expect_taken = [&](const AircraftDB& store) {
        ASSERT_TRUE(store.find("good").has_value());
        EXPECT_EQ(store.find("good")->text("note"), "メモ");
        EXPECT_EQ(AircraftDB::to_spec(*store.find("good")).label, "機体 «α»");
        for (const Row& row : store.list()) {
            for (const char* column : {"name", "note", "label", "wing_airfoil_name"})
                EXPECT_TRUE(is_valid_utf8(row.text(column))) << row.text("name") << " " << column;
        }
    };

    const Path source = dir / "shift_jis.db";
    write_rows(source, false);
    AircraftDB store(KIND_GLIDER);
    const int64_t before = store.count();
    const ImportReport report = store.import_from(source);
    EXPECT_EQ(report.saved, 1);
    ASSERT_EQ(report.problems.size(), std::size(rows) - 1);
    for (size_t i = 1; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].label);
        EXPECT_NE(report.problems[i - 1].find(rows[i].column), std::string::npos) << report.problems[i - 1];
        EXPECT_NE(report.problems[i - 1].find("UTF-8"), std::string::npos) << report.problems[i - 1];
    }
    EXPECT_EQ(store.count(), before + 1);
    expect_taken(store);

    // The older single file: the same rows come over, or stay behind.
    std::filesystem::create_directories(dir / "older");
    set_store_folder(dir / "older");
    write_rows(legacy_db_path(), true);
    AircraftDB taken_over(KIND_GLIDER);
    EXPECT_EQ(taken_over.count(), 3);  // "good" and the two built-in glider rows
    expect_taken(taken_over);

    // Read from a store, a field of such bytes keeps its default and is said.
    Row row;
    row.set("label", kitai);
    row.set("tail_airfoil_name", std::string("NACA 0009"));
    std::vector<std::string> problems;
    const AircraftSpec read = AircraftDB::to_spec(row, problems);
    EXPECT_EQ(read.label, AircraftSpec().label);
    EXPECT_EQ(read.tail_airfoil_name, "NACA 0009");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems.front().find("label"), std::string::npos) << problems.front();
    EXPECT_FALSE(contains_japanese(english_form(problems.front()))) << english_form(problems.front());
    EXPECT_THROW(AircraftDB::check_row(row), InvalidValue);
}

TEST_F(AircraftStore, ExportImportAndVacuum) {
    AircraftDB store(KIND_GLIDER);
    const Path copy = dir / "copy.db";
    store.export_to(copy);
    EXPECT_THROW(store.export_to(glider), Error);

    AircraftDB other(KIND_HPA, copy);  // a glider file opened as human-powered: its rows are taken as they are
    EXPECT_EQ(other.count(), 5);
    other.save("from other", aircraft::glider_airframe(), {}, "n");
    AircraftSpec broken = aircraft::glider_airframe();
    other.save("broken", broken);
    exec(copy, "UPDATE aircraft SET span_m = 'wide' WHERE name = 'broken';");
    other.save("winglet", aircraft::glider_airframe());
    exec(copy, "UPDATE aircraft SET dihedral_outer_deg = 90.0 WHERE name = 'winglet';");

    EXPECT_EQ(store.import_conflicts(copy).size(), 5u);
    ImportReport none = store.import_from(copy, false);
    EXPECT_EQ(none.saved, 1);
    EXPECT_EQ(none.skipped_existing, 5);
    ASSERT_EQ(none.problems.size(), 2u);
    EXPECT_NE(none.problems[0].find("「broken」"), std::string::npos);
    EXPECT_EQ(none.problems[1].rfind("「winglet」: ", 0), 0u) << none.problems[1];
    EXPECT_NE(none.problems[1].find("dihedral_outer_deg"), std::string::npos) << none.problems[1];
    EXPECT_NE(none.problems[1].find(aircraft::DIHEDRAL_RANGE_MESSAGE), std::string::npos) << none.problems[1];
    EXPECT_EQ(store.find("from other")->text("note"), "n");
    EXPECT_EQ(store.find("from other")->text("kind"), "glider");

    // A foreign table with a NULL note and fewer columns.
    const Path bare = dir / "bare.db";
    exec(bare, "CREATE TABLE aircraft (name TEXT, note TEXT, span_m REAL); INSERT INTO aircraft VALUES ('bare', NULL, 12.5);");
    EXPECT_EQ(store.import_from(bare).saved, 1);
    EXPECT_EQ(store.find("bare")->text("note"), "");
    EXPECT_EXACT(AircraftDB::to_spec(*store.find("bare")).span_m, 12.5);

    // A table whose rows carry no name: nothing is written, rather than every
    // row landing on one "無題" row and the import reported as done.
    const Path nameless = dir / "nameless.db";
    exec(nameless, "CREATE TABLE aircraft (label TEXT, span_m REAL); "
                   "INSERT INTO aircraft VALUES ('a', 11.0), ('b', 12.0), ('c', 13.0);");
    const size_t rows_before = store.list().size();
    EXPECT_THROW(store.import_from(nameless), InvalidValue);
    EXPECT_EQ(store.list().size(), rows_before);
    EXPECT_FALSE(store.find("無題"));

    const size_t ids_before = store.list().size();
    ImportReport all = store.import_from(glider);  // its own file: every row rewritten in place
    EXPECT_EQ(all.saved, static_cast<int>(ids_before));
    EXPECT_EQ(store.list().size(), ids_before);

    const Path text_file = dir / "text.db";
    halvane::testing::write_file(text_file, std::string(3000, 'q'));
    EXPECT_THROW(store.import_from(text_file), sqlite::DatabaseError);
    EXPECT_EQ(store.list().size(), ids_before);

    for (int i = 0; i < 30; ++i) {
        AircraftSpec big = aircraft::glider_airframe();
        big.fuselage_json = std::string(8000, ' ');
        store.delete_row(store.save("big " + std::to_string(i), big));
    }
    const auto [before, after] = store.vacuum();
    EXPECT_LT(after, before);
    EXPECT_EQ(after, std::filesystem::file_size(glider));
}

// A write refused part-way through an import (here by a trigger, as a full
// disk or a locked file would) keeps nothing of the import: neither the rows
// inserted before it nor the row it overwrote; the store stays writable. A
// name repeated in the other file is taken once when names are not
// overwritten.
TEST_F(AircraftStore, AnImportRefusedPartWayWritesNothing) {
    AircraftDB store(KIND_GLIDER);
    const Path source = dir / "source.db";
    exec(source, "CREATE TABLE aircraft (name TEXT, note TEXT, span_m REAL); "
                 "INSERT INTO aircraft VALUES ('" + std::string(STANDARD_GLIDER_NAME) + "', 'imported', 12.5), "
                 "('first', '', 11.0), ('second', '', 12.0), ('third', '', 13.0);");
    exec(glider, "CREATE TRIGGER refuse BEFORE INSERT ON aircraft WHEN NEW.name = 'third' "
                 "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
    const std::vector<std::string> names = names_of(store.list());
    const double standard_span = AircraftDB::to_spec(*store.find(STANDARD_GLIDER_NAME)).span_m;
    EXPECT_THROW(store.import_from(source), sqlite::DatabaseError);
    EXPECT_EQ(names_of(store.list()), names);
    EXPECT_NEAR(AircraftDB::to_spec(*store.find(STANDARD_GLIDER_NAME)).span_m, standard_span, 1e-12);

    exec(glider, "DROP TRIGGER refuse;");
    EXPECT_EQ(store.import_from(source).saved, 4);
    EXPECT_EQ(store.count(), static_cast<int64_t>(names.size()) + 3);
    EXPECT_NEAR(AircraftDB::to_spec(*store.find("third")).span_m, 13.0, 1e-12);

    const Path twice = dir / "twice.db";
    exec(twice, "CREATE TABLE aircraft (name TEXT, note TEXT, span_m REAL); "
                "INSERT INTO aircraft VALUES ('fourth', 'one', 11.0), ('fourth', 'two', 12.0);");
    const ImportReport report = store.import_from(twice, false);
    EXPECT_EQ(report.saved, 1);
    EXPECT_EQ(report.skipped_existing, 1);
    EXPECT_EQ(store.find("fourth")->text("note"), "one");
}

// Rows of one name in the imported file once white space is stripped ("twin",
// "twin ", "  twin"; "" and "無題") would all be saved as one row, the earlier
// airframes written over and every row counted as taken in. The first is
// taken; each later one is said by name. A row refused for its values takes
// no name, so the next of its name is taken.
TEST_F(AircraftStore, RowsOfOneNameInTheImportedFileAreTakenOnceAndTheRestSaid) {
    AircraftDB store(KIND_GLIDER);
    const Path source = dir / "source.db";
    exec(source, "CREATE TABLE aircraft (name TEXT, note TEXT, span_m REAL); "
                 "INSERT INTO aircraft VALUES ('twin', 'one', 11.0), ('twin ', 'two', 12.0), ('  twin', 'three', 13.0), "
                 "('', 'blank', 14.0), ('無題', 'untitled', 15.0), ('spare', 'broken', 'wide'), ('spare ', 'kept', 16.0);");
    const int64_t before = store.count();
    const ImportReport report = store.import_from(source);
    EXPECT_EQ(report.saved, 3);
    EXPECT_EQ(store.count(), before + 3);
    const struct {
        const char* name;
        const char* note;
        double span;
    } kept[] = {{"twin", "one", 11.0}, {"無題", "blank", 14.0}, {"spare", "kept", 16.0}};
    for (const auto& k : kept) {
        ASSERT_TRUE(store.find(k.name)) << k.name;
        EXPECT_EQ(store.find(k.name)->text("note"), k.note) << k.name;
        EXPECT_NEAR(AircraftDB::to_spec(*store.find(k.name)).span_m, k.span, 1e-12) << k.name;
    }
    const std::string same = sqlite::NamedRowTable::SAME_NAME_IN_FILE;
    ASSERT_EQ(report.problems.size(), 4u);
    const char* said[] = {"「twin」: ", "「twin」: ", "「無題」: "};
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(report.problems[i], said[i] + same);
    EXPECT_EQ(report.problems[3].rfind("「spare」: ", 0), 0u) << report.problems[3];
    halvane::set_current_language(halvane::LANG_EN);
    const std::string english = tr(report.problems[0]);
    halvane::set_current_language(halvane::LANG_JA);
    EXPECT_FALSE(contains_japanese(english)) << english;

    // With names not overwritten the later rows count as taken names.
    const ImportReport again = store.import_from(source, false);
    EXPECT_EQ(again.saved, 0);
    EXPECT_EQ(again.skipped_existing, 7);
    EXPECT_EQ(again.problems.size(), 0u);
}

namespace {

// A value of its own for every numeric field: the first of a few candidates
// away from the default that the field's range admits.
template <typename Problem>
double distinct_value(double before, int k, Problem problem) {
    const double candidates[] = {before * 1.37 + 0.0123456789 * k, before * 0.61 + 0.0033 * k,
                                 -(before * 0.5 + 0.0041 * k), 0.5 + 0.001 * k};
    for (double v : candidates) {
        if (v != before && !problem(v)) return v;
    }
    ADD_FAILURE() << "no distinct value for field " << k;
    return before;
}

}  // namespace

// Every field of the airframe and of its nose propeller, each set to a value
// of its own (long Unicode texts with quotes and line breaks, reals to the
// last digit), comes back from a saved row, from the row overwritten, and
// from a copy of the file taken into another store.
TEST_F(AircraftStore, EveryFieldComesBackFromTheStoreAndFromAnImportedCopy) {
    using aircraft::FieldType;
    AircraftSpec spec;
    int k = 0;
    for (const auto& field : aircraft::aircraft_spec_fields()) {
        ++k;
        const std::string name(field.name);
        const aircraft::FieldValue before = aircraft::get_field(spec, field.name);
        switch (field.type) {
            case FieldType::Text:
                aircraft::set_field(spec, name, "機体🛩 «" + name + "» 'q' \"dq\"\n\t行2 " + std::string(300, 'x'));
                break;
            case FieldType::Flag: aircraft::set_field(spec, name, !std::get<bool>(before)); break;
            case FieldType::Integer: aircraft::set_field(spec, name, 1000 + k); break;
            case FieldType::Real:
                aircraft::set_field(spec, name, distinct_value(std::get<double>(before), k, [&](double v) {
                                        return aircraft::field_problem(name, v).has_value();
                                    }));
                break;
        }
        EXPECT_FALSE(aircraft::get_field(spec, field.name) == before) << name;
    }
    // The tables in their stored form.
    spec.planform_json = aircraft::planform_json_text({{0.0, 1.2345, 7}, {0.4321, 0.9876, 0}, {1.0, 0.4567, 11}});
    spec.fuselage_spine_json = "[[0.0, 0.0, 0.01234], [0.5, -0.01, 0.12345], [1.0, 0.0, -0.05]]";
    spec.fuselage_json = "[[0.1, [[0.0, 0.1], [0.1, 0.0], [0.0, -0.1], [-0.1, 0.0], [0.0, 0.1]]], "
                         "[0.9, [[0.0, 0.05], [0.05, 0.0], [0.0, -0.05], [-0.05, 0.0], [0.0, 0.05]]]]";
    spec.has_propeller = true;
    ASSERT_FALSE(aircraft::airframe_problem(spec).has_value()) << *aircraft::airframe_problem(spec);

    geometry::PropellerSpec prop = geometry::default_propeller_spec();
    const Json prop_before = geometry::propeller_snapshot(prop);
    k = 0;
    for (const auto& field : geometry::propeller_spec_fields()) {
        ++k;
        const std::string name(field.name);
        const Json before = prop_before[name];
        bool set = false;
        switch (field.kind) {
            case geometry::PropellerFieldKind::Text:
                set = geometry::set_propeller_field(prop, name, "翼型「" + name + "」\n\"q\" ✈");
                break;
            case geometry::PropellerFieldKind::Flag: set = geometry::set_propeller_field(prop, name, !before.get<bool>()); break;
            case geometry::PropellerFieldKind::Integer:
                set = geometry::set_propeller_field(prop, name, name == "n_blades" ? 5 : 300 + k);
                break;
            case geometry::PropellerFieldKind::Real:
                set = geometry::set_propeller_field(
                    prop, name, distinct_value(before.get<double>(), k, [&](double v) {
                        return geometry::propeller_field_problem(name, v).has_value();
                    }));
                break;
            case geometry::PropellerFieldKind::Design: {
                geometry::BladeDesign design;
                design.r_m = Eigen::Vector3d(0.021, 0.075, 0.127);
                design.chord_m = Eigen::Vector3d(0.019, 0.024, 0.008);
                design.beta_rad = Eigen::Vector3d(0.9, 0.45, 0.2);
                design.name = "設計「α」";
                prop.design = design;
                set = true;
                break;
            }
        }
        EXPECT_TRUE(set) << name;
        EXPECT_NE(geometry::propeller_snapshot(prop)[name], before) << name;
    }
    prop.set_blade_table(parse_json("[[0.2, 20.5, 0], [0.6, 30.25, 3], [1.0, 9.5, 0]]"));
    ASSERT_FALSE(geometry::propeller_problem(prop).has_value());
    const Json prop_snapshot = prop_to_dict(prop);

    AircraftDB store(KIND_HPA);
    const std::string name = "全項目 «機体» 🛩";
    const int64_t id = store.save(name, spec, prop, "メモ\n2 行目 'x'");
    auto expect_same = [&](const Row& row, const char* where) {
        SCOPED_TRACE(where);
        EXPECT_EQ(row.text("name"), name);
        EXPECT_EQ(row.text("note"), "メモ\n2 行目 'x'");
        std::vector<std::string> problems;
        const AircraftSpec back = AircraftDB::to_spec(row, problems);
        EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems.front());
        for (const auto& field : aircraft::aircraft_spec_fields()) {
            EXPECT_TRUE(aircraft::get_field(back, field.name) == aircraft::get_field(spec, field.name)) << field.name;
        }
        EXPECT_TRUE(back == spec);
        const auto prop_back = AircraftDB::to_prop_spec(row);
        ASSERT_TRUE(prop_back.has_value());
        Json snapshot = prop_to_dict(*prop_back);
        for (const auto& [key, value] : prop_snapshot.items()) EXPECT_EQ(snapshot[key], value) << key;
        EXPECT_NO_THROW(AircraftDB::check_row(row));
    };
    expect_same(*store.get(id), "saved");
    EXPECT_EQ(store.save(name, spec, prop, "メモ\n2 行目 'x'"), id);
    expect_same(*store.get(id), "overwritten");

    const Path copy = dir / "コピー.db";
    store.export_to(copy);
    std::filesystem::create_directories(dir / "other");
    AircraftDB other(KIND_HPA, dir / "other" / "hpa.db");
    const ImportReport report = other.import_from(copy);
    EXPECT_TRUE(report.problems.empty()) << (report.problems.empty() ? "" : report.problems.front());
    ASSERT_TRUE(other.find(name).has_value());
    expect_same(*other.find(name), "imported");
}

// Extreme values inside the fields' ranges come back unchanged.
TEST_F(AircraftStore, ExtremeValuesWithinRangeComeBack) {
    const struct {
        const char* field;
        double value;
    } cases[] = {{"span_m", 999.999999999}, {"span_m", 0.001}, {"root_chord_m", 0.001}, {"tip_chord_m", 0.0},
                 {"tip_chord_m", 5e-324},
                 {"dihedral_deg", 89.999999}, {"dihedral_outer_deg", -89.999999}, {"sweep_deg", -89.5},
                 {"flight_mass_kg", 999999.0}, {"wing_z_m", -999.999}, {"camber", -1.0}, {"nose_ratio", 1.0},
                 {"flight_alpha0_deg", 1.0 / 3.0}, {"wing_airfoil_id", 2.0e9}, {"fuselage_radius_m", 0.001}};
    AircraftDB store(KIND_GLIDER);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + format_repr(c.value));
        AircraftSpec spec = aircraft::glider_airframe();
        ASSERT_NO_THROW(aircraft::set_field(spec, c.field, c.value));
        const AircraftSpec back = AircraftDB::to_spec(*store.get(store.save("extreme", spec)));
        EXPECT_TRUE(back == spec);
    }
}

// The nose propeller of an imported row is checked member by member: a design
// kept as text in the propeller store's form is taken, while a design text,
// number or name that cannot be used refuses the row with the member's name,
// and the rows beside it are still taken.
TEST_F(AircraftStore, AnImportedPropellerIsTakenOnlyWhenEveryMemberFits) {
    geometry::BladeDesign design;
    design.r_m = Eigen::Vector3d(0.02, 0.07, 0.12);
    design.chord_m = Eigen::Vector3d(0.018, 0.023, 0.009);
    design.beta_rad = Eigen::Vector3d(0.8, 0.4, 0.25);
    design.name = "text form";
    Json good = Json::object();
    good["n_blades"] = 3;
    good["design"] = *propeller_db::design_to_json(design);
    const struct {
        const char* name;
        Json prop;
        const char* member;  // named in the refusal; nullptr: taken
    } rows[] = {{"good", good, nullptr},
                {"bad design", Json{{"design", "{\"r_m\": [1, 2"}}, "design"},
                {"bad diameter", Json{{"diameter_mm", -5.0}}, "diameter_mm"},
                {"bad name", Json{{"airfoil_name", 7}}, "airfoil_name"}};

    const Path source = dir / "propellers.db";
    exec(source, "CREATE TABLE aircraft (name TEXT, note TEXT, prop_json TEXT)");
    {
        sqlite::Connection conn(source);
        for (const auto& row : rows) {
            conn.prepare("INSERT INTO aircraft VALUES (?, '', ?)")
                .bind_all(row.name, dump_json(row.prop, JsonStyle::compact()))
                .run();
        }
    }
    AircraftDB store(KIND_HPA);
    const ImportReport report = store.import_from(source);
    EXPECT_EQ(report.saved, 1);
    ASSERT_EQ(report.problems.size(), 3u);
    for (size_t i = 1; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const std::string& problem = report.problems[i - 1];
        EXPECT_NE(problem.find(rows[i].name), std::string::npos) << problem;
        EXPECT_NE(problem.find(rows[i].member), std::string::npos) << problem;
        EXPECT_FALSE(store.find(rows[i].name).has_value());
    }
    const auto taken = AircraftDB::to_prop_spec(*store.find("good"));
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->n_blades, 3);
    ASSERT_TRUE(taken->design.has_value());
    EXPECT_EQ(taken->design->name, "text form");
    EXPECT_NEAR(taken->design->chord_m[1], 0.023, 1e-15);

    // Read leniently, the same unusable members keep their defaults.
    for (size_t i = 1; i < std::size(rows); ++i) {
        Row row;
        row.set("prop_json", dump_json(rows[i].prop, JsonStyle::compact()));
        const auto lenient = AircraftDB::to_prop_spec(row);
        ASSERT_TRUE(lenient.has_value());
        EXPECT_TRUE(prop_to_dict(*lenient) == prop_to_dict(geometry::default_propeller_spec())) << rows[i].name;
    }
}
