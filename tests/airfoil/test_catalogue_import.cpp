// Folder import, registration, repair of stored airfoils, and the lookups.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "airfoil/airfoil_source.h"
#include "airfoil/database.h"
#include "common/number_text.h"
#include "naca_coordinates.h"
#include "support/file_size_limit.h"
#include "support/sqlite_by_hand.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::database;
using halvane::testing::TempDir;
using halvane::testing::write_file;

namespace {

std::string dat_text(const std::string& name, const Eigen::MatrixX2d& p) {
    std::string out = name + "\n";
    for (Eigen::Index i = 0; i < p.rows(); ++i) out += cformat("%.6f %.6f\n", p(i, 0), p(i, 1));
    return out;
}

void write(const Path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    write_file(path, text);
}

std::optional<int64_t> id_of(const Path& db, const std::string& filename) {
    for (const auto& a : all_airfoils(db)) {
        if (a.filename == filename) return a.id;
    }
    return std::nullopt;
}

int64_t store_run(const Path& db, int64_t airfoil_id) {
    TheoryResult result;
    result.points.emplace_back(2.0);
    // A converged point as a theory stores one: angle, lift and its drag.
    result.points.back().values["alpha"] = 2.0;
    result.points.back().values["CL"] = 0.3;
    result.points.back().values["CD"] = 0.0;
    return save_analysis(db, airfoil_id, RunSettings{1e5, 0, 9, 1, 1, 100, 0, 2, 1, 120}, &result, "", "", "T", "1");
}

class CatalogueImport : public ::testing::Test {
protected:
    TempDir dir;
    Path db = dir / "airfoils.sqlite3";
    Path folder = dir / "foils";
};

}  // namespace

TEST_F(CatalogueImport, ImportsSortedFolderTreeWithErrorLines) {
    write(folder / "b" / "Same.dat", dat_text("later one", halvane::testing::naca4(0, 0, 9, 8)));
    write(folder / "a" / "same.dat", dat_text("earlier one", halvane::testing::naca4(0, 0, 15, 8)));
    write(folder / "A" / "same.dat", dat_text("earlier still", halvane::testing::naca4(0, 0, 18, 8)));
    write(folder / "UPPER.DAT", dat_text("upper case", halvane::testing::naca4(2, 4, 12, 8)));
    write(folder / "three.dat", "three\n1 0\n0 0\n1 0\n");
    write(folder / "notes.txt", "not a coordinate file");
    std::filesystem::create_directories(folder / "folder.dat");

    std::vector<std::string> seen;
    const auto result = import_directory(db, folder, [&](int i, int n, const std::string& name) {
        seen.push_back(std::to_string(i) + "/" + std::to_string(n) + " " + name);
    });
    // Sorted part by part in lower case: "a/same.dat" and "A/same.dat" compare
    // equal and keep the directory order between them; "b/Same.dat" comes later.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen.back().substr(0, 4), "6/6 ");
    EXPECT_EQ(result.imported, 4);
    ASSERT_EQ(result.errors.size(), 2u);
    EXPECT_NE(std::find(result.errors.begin(), result.errors.end(),
                        "three.dat: 有効な座標が4点未満です: three.dat"),
              result.errors.end());
    EXPECT_EQ(std::count_if(result.errors.begin(), result.errors.end(),
                            [](const std::string& e) { return e.rfind("folder.dat: ", 0) == 0; }),
              1);
    // "same.dat" and "Same.dat" are different file names; of the two
    // "same.dat" files the later one in the order is the one stored.
    const auto all = all_airfoils(db);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_TRUE(id_of(db, "Same.dat"));
    EXPECT_TRUE(id_of(db, "UPPER.DAT"));
    const auto same = get_airfoil(db, *id_of(db, "same.dat")).first;
    EXPECT_EQ(same->source, DEFAULT_SOURCE);
    EXPECT_EQ(same->source_format, "Selig");
}

TEST_F(CatalogueImport, StoresTheFileTextAndPointsAsRead) {
    const std::string text = "\xEF\xBB\xBFNACA 2412\r\n" + dat_text("", halvane::testing::naca4(2, 4, 12, 10)).substr(1);
    write(folder / "n2412.dat", text);
    import_directory(db, folder, {}, false);
    const auto [record, points] = get_airfoil(db, *id_of(db, "n2412.dat"));
    EXPECT_EQ(record->name, "NACA 2412");
    EXPECT_EQ(record->raw_text, text.substr(3));  // decoded, mark dropped, line breaks kept
    EXPECT_EQ(record->point_count, 21);
    EXPECT_EQ(points.rows(), 21);
    EXPECT_EQ(record->repair_note, "");
    EXPECT_NEAR(*record->max_thickness, 0.12, 0.005);
    EXPECT_EQ(record->imported_at.size(), 19u);  // YYYY-MM-DD HH:MM:SS
}

TEST_F(CatalogueImport, ReimportKeepsIdsAndKeepsRunsOnlyForUnchangedCoordinates) {
    write(folder / "keep.dat", dat_text("keep", halvane::testing::naca4(0, 0, 12, 8)));
    write(folder / "change.dat", dat_text("change", halvane::testing::naca4(0, 0, 12, 8)));
    import_directory(db, folder, {}, false);
    const int64_t keep = *id_of(db, "keep.dat");
    const int64_t change = *id_of(db, "change.dat");
    store_run(db, keep);
    store_run(db, change);

    write(folder / "keep.dat", dat_text("keep renamed", halvane::testing::naca4(0, 0, 12, 8)));
    write(folder / "change.dat", dat_text("change", halvane::testing::naca4(0, 0, 15, 8)));
    const auto again = import_directory(db, folder, {}, false);
    EXPECT_EQ(again.imported, 2);
    EXPECT_EQ(*id_of(db, "keep.dat"), keep);
    EXPECT_EQ(*id_of(db, "change.dat"), change);
    EXPECT_EQ(get_airfoil(db, keep).first->name, "keep renamed");
    EXPECT_EQ(list_analysis_runs(db, keep).size(), 1u);
    EXPECT_EQ(list_analysis_runs(db, change).size(), 0u);
    EXPECT_NEAR(*get_airfoil(db, change).first->max_thickness, 0.15, 0.005);
}

TEST_F(CatalogueImport, AFailingFileLeavesItsEarlierRowUntouched) {
    write(folder / "foil.dat", dat_text("good", halvane::testing::naca4(0, 0, 12, 8)));
    import_directory(db, folder, {}, false);
    const int64_t id = *id_of(db, "foil.dat");
    store_run(db, id);
    write(folder / "foil.dat", "broken\n1 0\n0 0\n");
    write(folder / "other.dat", dat_text("other", halvane::testing::naca4(0, 0, 10, 8)));
    const auto result = import_directory(db, folder, {}, false);
    EXPECT_EQ(result.imported, 1);
    ASSERT_EQ(result.errors.size(), 1u);
    const auto [record, points] = get_airfoil(db, id);
    EXPECT_EQ(record->name, "good");
    EXPECT_EQ(points.rows(), 17);
    EXPECT_EQ(list_analysis_runs(db, id).size(), 1u);
    EXPECT_TRUE(id_of(db, "other.dat"));
}

TEST_F(CatalogueImport, AProgressFailureStoresNothingOfTheImport) {
    write(folder / "before.dat", dat_text("before", halvane::testing::naca4(0, 0, 12, 8)));
    import_directory(db, folder, {}, false);
    for (int i = 0; i < 4; ++i) write(folder / ("f" + std::to_string(i) + ".dat"), dat_text("f", halvane::testing::naca4(0, 0, 9, 8)));
    write(folder / "before.dat", dat_text("renamed", halvane::testing::naca4(0, 0, 12, 8)));
    EXPECT_THROW(import_directory(db, folder,
                                  [](int i, int, const std::string&) {
                                      if (i == 3) throw Cancelled::for_method("取り込み");
                                  },
                                  false),
                 Cancelled);
    const auto all = all_airfoils(db);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, "before");
}

// A store that runs out of room ends the whole import: SQLite reports a
// full disk or a failed write (here from a limit on the size of the files
// the import process may write, as a full disk of that size would), the
// transaction is rolled back as a whole and the failure says so, so that
// the reported count is the stored count. The import runs in a child
// process, which alone carries the limit.
TEST_F(CatalogueImport, AFullDiskUndoesTheWholeImportAndSaysSo) {
    write(folder / "before.dat", dat_text("before", halvane::testing::naca4(0, 0, 12, 8)));
    import_directory(db, folder, {}, false);
    for (int i = 0; i < 160; ++i) {
        write(folder / cformat("f%03d.dat", i), dat_text(cformat("f%03d", i), halvane::testing::naca4(2, 4, 6 + i % 12, 200)));
    }
    for (const rlim_t room : {rlim_t{0}, rlim_t{48} << 10, rlim_t{1} << 20, rlim_t{256} << 20}) {
        SCOPED_TRACE("room " + std::to_string(room));
        const Path copy = dir / ("full-" + std::to_string(room) + ".sqlite3");
        std::string report;
        ASSERT_NO_FATAL_FAILURE(halvane::testing::report_of_store_with_room(
            db, copy, room,
            [&](const Path& full) {
                return "imported " + std::to_string(import_directory(full, folder, {}, false).imported);
            },
            report));

        const auto stored = all_airfoils(copy);
        ASSERT_TRUE(report.starts_with("imported ") || report.starts_with("refused ")) << report;
        if (report.starts_with("imported ")) {
            EXPECT_EQ(report, "imported 161");
            EXPECT_EQ(stored.size(), 161u);
        } else {
            EXPECT_NE(report.find("取り込み全体を取り消しました"), std::string::npos) << report;
            EXPECT_TRUE(halvane::testing::refused_for_room(report)) << report;
            ASSERT_EQ(stored.size(), 1u) << "the catalogue as it was before";
            EXPECT_EQ(stored[0].name, "before");
        }
        if (room <= (rlim_t{1} << 20)) {
            EXPECT_TRUE(report.starts_with("refused ")) << report;
        }
    }
}

TEST_F(CatalogueImport, EmptyFolderAndRepairSwitch) {
    std::filesystem::create_directories(folder);
    const auto none = import_directory(db, folder);
    EXPECT_EQ(none.imported, 0);
    EXPECT_TRUE(none.errors.empty());

    // Switched off, the points are stored as read; switched on, repaired.
    write(folder / "f.dat", dat_text("f", halvane::testing::naca4(0, 0, 12, 8)));
    set_auto_repair(db, false);
    import_directory(db, folder);
    EXPECT_EQ(get_airfoil(db, *id_of(db, "f.dat")).second.rows(), 17);
    EXPECT_EQ(get_airfoil(db, *id_of(db, "f.dat")).first->repair_note, "");
    set_auto_repair(db, true);
    import_directory(db, folder);
    EXPECT_EQ(get_airfoil(db, *id_of(db, "f.dat")).second.rows(), 160);
    EXPECT_NE(get_airfoil(db, *id_of(db, "f.dat")).first->repair_note, "");
}

TEST_F(CatalogueImport, ALoopListedFromElsewhereThanItsTrailingEdgeIsStoredFromIt) {
    // NACA 2412: thickness 0.12 near x = 0.30, mean line 0.02 at x = 0.4 (its
    // closed form). One loop listed from its trailing edge, its nose and a row
    // of either surface, each file imported with the repair off.
    const Eigen::MatrixX2d selig = halvane::testing::naca4(2, 4, 12, 40);  // 81 rows, leading edge row 40
    const Eigen::Index m = selig.rows() - 1;                                   // without the repeated tail row
    const struct {
        const char* what;
        Eigen::Index start;
        bool reversed;
        bool open;  // the starting row not repeated at the end
    } cases[] = {{"from the trailing edge", 0, false, false},  {"from the nose", 40, false, false},
                 {"from the nose, open", 40, false, true},     {"from the upper surface", 20, false, false},
                 {"from the lower surface", 60, false, false}, {"from the nose, reversed", 40, true, false}};
    std::filesystem::create_directories(folder);
    for (const auto& c : cases) {
        Eigen::MatrixX2d listed(m + 1, 2);
        for (Eigen::Index i = 0; i <= m; ++i) listed.row(i) = selig.row((c.start + i) % m);
        if (c.start == 0) listed.row(m) = selig.row(m);
        if (c.open) listed.conservativeResize(m, 2);
        if (c.reversed) listed = listed.colwise().reverse().eval();
        write(folder / "f.dat", dat_text("f", listed));
        ASSERT_TRUE(import_directory(db, folder, {}, false).errors.empty()) << c.what;
        const auto [record, points] = get_airfoil(db, *id_of(db, "f.dat"));
        if (!record->max_thickness || !record->max_camber) {
            ADD_FAILURE() << c.what << ": stored without thickness or camber";
            continue;
        }
        EXPECT_NEAR(*record->max_thickness, 0.12, 1e-3) << c.what;
        EXPECT_NEAR(*record->max_thickness_x, 0.30, 0.01) << c.what;
        EXPECT_NEAR(*record->max_camber, 0.02, 2e-4) << c.what;
        EXPECT_NEAR(*record->max_camber_x, 0.40, 0.04) << c.what;  // the mean line is flat there
        EXPECT_NEAR(points(0, 0), 1.0, 1e-3) << c.what << ": stored from the trailing edge";
        // The section built from the stored points: the upper surface above
        // the lower one at every station, the greatest thickness 0.12.
        const Eigen::MatrixX2d section = airfoil_source::section_from_points(points, 1.0, 20);
        double thickest = 0.0;
        for (Eigen::Index k = 1; k < 19; ++k) {
            const double t = section(k, 1) - section(39 - k, 1);
            EXPECT_GT(t, 0.0) << c.what << " station " << k;
            thickest = std::max(thickest, t);
        }
        EXPECT_NEAR(thickest, 0.12, 2e-3) << c.what;
    }
}

TEST_F(CatalogueImport, RealAirfoilFiles) {
    HALVANE_NEED_AIRFOIL_DATA();
    const auto data = halvane::testing::airfoil_data_dir();
    std::vector<Path> files;
    for (const auto& e : std::filesystem::directory_iterator(data)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::filesystem::create_directories(folder);
    for (size_t i = 0; i < files.size(); i += 40) std::filesystem::copy_file(files[i], folder / files[i].filename());
    const auto result = import_directory(db, folder, {}, false);
    EXPECT_EQ(result.imported + static_cast<int>(result.errors.size()),
              static_cast<int>((files.size() + 39) / 40));
    EXPECT_TRUE(result.errors.empty()) << result.errors.front();
    const auto thin = search(db, "", std::nullopt, 0.10);
    for (const auto& r : thin) EXPECT_LE(*r.max_thickness, 0.10);
    EXPECT_FALSE(search(db, "").empty());

    // With the automatic repair: chord 1 and 160 nodes, the file text kept.
    const Path repaired_db = dir / "repaired.sqlite3";
    set_auto_repair(repaired_db, true);
    EXPECT_TRUE(import_directory(repaired_db, folder).errors.empty());
    int repaired = 0;
    for (const auto& a : all_airfoils(repaired_db)) {
        const auto [record, points] = get_airfoil(repaired_db, a.id);
        if (record->repair_note.find("座標はそのままにしました") != std::string::npos) continue;
        ++repaired;
        EXPECT_EQ(points.rows(), 160) << a.filename;
        EXPECT_EQ(record->raw_text, read_text(folder / a.filename)) << a.filename;
        // Chord 1 from the leading edge at the origin to the trailing edge,
        // or within the tolerances where placing was not needed.
        const bool placed = record->repair_note.find("（NORM）") != std::string::npos ||
                            record->repair_note.find("（DERO）") != std::string::npos;
        const Eigen::Vector2d te = airfoil_repair::trailing_edge(points);
        EXPECT_LT((te - Eigen::Vector2d(1, 0)).norm(), placed ? 1e-8 : 0.02) << a.filename;
        EXPECT_LT(points.rowwise().norm().minCoeff(), placed ? 1e-6 : 0.0051) << a.filename;
        EXPECT_GT(*record->max_thickness, 0.0) << a.filename;
        EXPECT_LT(*record->max_thickness, 0.5) << a.filename;
    }
    EXPECT_GE(repaired, static_cast<int>(all_airfoils(repaired_db).size()) - 2);
}

// ------------------------------------------------------------ registration

TEST_F(CatalogueImport, SaveAirfoilValidatesTrimsAndWritesRawText) {
    Eigen::MatrixX2d three(3, 2);
    three << 1, 0, 0, 0, 1, 0;
    try {
        save_airfoil(db, "a", "a.dat", three, "design");
        FAIL();
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "有効な座標が4点未満です");
    }
    EXPECT_FALSE(std::filesystem::exists(db));  // invalid input never opens the catalogue
    const auto foil = halvane::testing::naca4(0, 0, 12, 2);
    try {
        save_airfoil(db, "   ", "a.dat", foil, "design");
        FAIL();
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "翼型名とファイル名を指定してください");
    }
    Eigen::MatrixX2d pts(4, 2);
    pts << 1, 0, 0.5, -0.0123, 0, 0, 0.5, 0.01;
    const int64_t id = save_airfoil(db, "  My foil ", "  mine.dat  ", pts, "逆設計");
    const auto [record, points] = get_airfoil(db, id);
    EXPECT_EQ(record->name, "My foil");
    EXPECT_EQ(record->filename, "mine.dat");
    EXPECT_EQ(record->source, "逆設計");
    EXPECT_EQ(record->raw_text,
              "My foil\n1.000000000 0.000000000\n0.500000000 -0.012300000\n0.000000000 0.000000000\n"
              "0.500000000 0.010000000\n");
    try {
        save_airfoil(db, "again", "mine.dat", pts, "x");
        FAIL();
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "同じファイル名がすでに登録されています: mine.dat");
    }
    EXPECT_NO_THROW(save_airfoil(db, "again", "MINE.dat", pts, "x"));
}

// Another program deleted an airfoil without the cascade (SQLite's foreign
// keys off) and reset the table's counter: its points and runs stay under its
// id. An airfoil imported or registered afterwards takes an id past them and
// shows only its own; they are kept.
TEST_F(CatalogueImport, ANewAirfoilNeverTakesUpTheRowsOfADeletedOne) {
    const Eigen::MatrixX2d outline = halvane::testing::naca4(0, 0, 12, 8);
    const Eigen::MatrixX2d other = halvane::testing::naca4(2, 4, 15, 10);
    const struct {
        const char* label;
        std::function<int64_t(const Path&, const Path&)> add;
    } cases[] = {
        {"a folder import",
         [&](const Path& store, const Path& files) {
             write(files / "new" / "new.dat", dat_text("new", other));
             import_directory(store, files / "new", {}, false);
             return id_of(store, "new.dat").value_or(0);
         }},
        {"a registration",
         [&](const Path& store, const Path&) { return save_airfoil(store, "new", "new.dat", other, "own"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Path store = dir / (std::string(c.label) + ".sqlite3"), files = dir / c.label;
        write(files / "old" / "old.dat", dat_text("old", outline));
        import_directory(store, files / "old", {}, false);
        const int64_t old = *id_of(store, "old.dat");
        store_run(store, old);
        halvane::testing::write_by_hand(store, "DELETE FROM airfoils WHERE id = " + std::to_string(old) +
                                                   "; DELETE FROM sqlite_sequence WHERE name = 'airfoils'");

        const int64_t added = c.add(store, files);
        EXPECT_GT(added, old);
        EXPECT_EQ(get_airfoil(store, added).second.rows(), other.rows());
        EXPECT_TRUE(list_analysis_runs(store, added).empty());
        sqlite::Connection conn(store);
        const auto left = [&](const std::string& table) {
            return sqlite::all_rows(conn, "SELECT COUNT(*) AS n FROM " + table + " WHERE airfoil_id = " +
                                              std::to_string(old))
                .at(0)
                .integer("n");
        };
        EXPECT_EQ(left("coordinates"), outline.rows());
        EXPECT_EQ(left("analysis_runs"), 1);
    }
}

TEST_F(CatalogueImport, SaveAirfoilRefusesCoordinatesThatAreNotFinite) {
    // A design that diverged hands over NaN or infinite points: neither may
    // become a stored airfoil (nor its raw text, "nan" and "inf" lines).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {nan, inf, -inf}) {
        Eigen::MatrixX2d pts(5, 2);
        pts << 1, 0, 0.5, 0.06, 0, 0, 0.5, bad, 1, 0;
        try {
            save_airfoil(db, "diverged", "diverged.dat", pts, "design");
            ADD_FAILURE() << bad << ": stored";
        } catch (const InvalidValue& e) {
            EXPECT_STREQ(e.what(), "座標に有限でない値があります") << bad;
        } catch (const std::exception& e) {
            ADD_FAILURE() << bad << ": " << e.what();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(db));  // refused before the catalogue is opened
}

TEST_F(CatalogueImport, RepairAirfoilStoresItsResult) {
    try {
        initialize(db);
        repair_airfoil(db, 42);
        FAIL();
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "翼型が見つかりません: id=42");
    }
    const auto foil = halvane::testing::naca4(0, 0, 12, 4);
    const int64_t id = save_airfoil(db, "foil", "foil.dat", foil, "design");
    store_run(db, id);
    {
        Connection conn = connect(db);
        conn.prepare("UPDATE airfoils SET repair_note='old note' WHERE id=?").bind(1, id).run();
    }
    const std::string raw_before = get_airfoil(db, id).first->raw_text;
    auto [points, report] = repair_airfoil(db, id, std::nullopt, false);
    EXPECT_EQ(points.rows(), 160);
    EXPECT_EQ(get_airfoil(db, id).first->raw_text, raw_before);
    EXPECT_EQ(get_airfoil(db, id).first->repair_note, report.one_line());
    repair_airfoil(db, id, airfoil_repair::NO_REPAIR);
    EXPECT_EQ(get_airfoil(db, id).first->repair_note, "");  // a report without notes clears the note
    repair_airfoil(db, id);
    const auto record = get_airfoil(db, id).first;
    EXPECT_EQ(record->raw_text, format_dat("foil", get_airfoil(db, id).second));
    EXPECT_EQ(record->raw_text.substr(0, 17), "foil\n  1.0000000 ");
    EXPECT_EQ(record->original_text, raw_before);
    EXPECT_EQ(list_analysis_runs(db, id).size(), 1u);  // runs stay, marked
}

// ------------------------------------------------------------------ lookups

TEST_F(CatalogueImport, SearchByTextThicknessAndCamberMagnitude) {
    Eigen::MatrixX2d base = halvane::testing::naca4(0, 0, 10, 8);
    save_airfoil(db, "Alpha wing", "alpha.dat", base, "t");
    save_airfoil(db, "beta", "B_wing.dat", halvane::testing::naca4(3, 4, 12, 8), "t");
    Eigen::MatrixX2d below = halvane::testing::naca4(3, 4, 12, 8);
    below.col(1) *= -1;  // camber -0.03
    save_airfoil(db, "gamma", "gamma.dat", below, "t");

    auto names = [](const std::vector<SearchRecord>& rs) {
        std::vector<std::string> out;
        for (const auto& r : rs) out.push_back(r.name);
        return out;
    };
    EXPECT_EQ(names(search(db)), (std::vector<std::string>{"Alpha wing", "beta", "gamma"}));
    EXPECT_EQ(names(search(db, "  WING ")), (std::vector<std::string>{"Alpha wing", "beta"}));
    EXPECT_EQ(names(search(db, "", std::nullopt, std::nullopt, 0.02)), (std::vector<std::string>{"beta", "gamma"}));
    EXPECT_TRUE(search(db, "", std::nullopt, std::nullopt, std::nullopt, -0.01).empty());
    EXPECT_TRUE(search(db, "", 0.2, 0.1).empty());
    EXPECT_EQ(names(search(db, "", 0.11)), (std::vector<std::string>{"beta", "gamma"}));
    EXPECT_EQ(search(db, "", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1).size(), 1u);
    EXPECT_EQ(names(search(db, "'; DROP TABLE airfoils; --")), std::vector<std::string>{});
    // The text is matched as typed: LIKE's wildcards in it are plain letters.
    EXPECT_EQ(names(search(db, "_")), std::vector<std::string>{"beta"});  // B_wing.dat
    EXPECT_EQ(names(search(db, "a%a")), std::vector<std::string>{});
    EXPECT_EQ(names(search(db, "b_w")), std::vector<std::string>{"beta"});
    EXPECT_EQ(names(search(db, "p_a")), std::vector<std::string>{});  // alpha
    EXPECT_EQ(all_airfoils(db).size(), 3u);
    EXPECT_EQ(all_airfoils(db).front().name, "Alpha wing");

    const auto [missing, none] = get_airfoil(db, 999);
    EXPECT_FALSE(missing);
    EXPECT_EQ(none.rows(), 0);
}

// A text pasted into the search box may run to the line edit's 32,767
// characters: three bytes each in Japanese, twice as many when escaped for a
// pattern. It finds what contains it or nothing, never a store error.
TEST_F(CatalogueImport, SearchTakesATextOfAnyLength) {
    std::string long_name;
    for (int i = 0; i < 20000; ++i) long_name += "翼";  // 60,000 bytes
    save_airfoil(db, "長い" + long_name + "型", "long.dat", halvane::testing::naca4(2, 4, 12, 8), "t");
    const std::string percent(32767, '%');
    const struct {
        std::string query;
        size_t found;
    } cases[] = {{long_name, 1u}, {long_name + "型", 1u}, {long_name + long_name, 0u}, {percent, 0u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.substr(0, 12) + "… (" + std::to_string(c.query.size()) + " bytes)");
        std::vector<SearchRecord> rows;
        EXPECT_NO_THROW(rows = search(db, c.query));
        EXPECT_EQ(rows.size(), c.found);
    }
}

TEST_F(CatalogueImport, LookupsOfAnEmptyCatalogue) {
    initialize(db);
    EXPECT_TRUE(all_airfoils(db).empty());
    EXPECT_TRUE(search(db, "x").empty());
}

// ------------------------------------------------------- repair in the catalogue

namespace {

std::vector<std::string> statuses(const Path& db, int64_t airfoil_id) {
    std::vector<std::string> out;
    for (const auto& run : list_analysis_runs(db, airfoil_id)) out.push_back(run.status);
    return out;
}

// Records what the coordinate listeners are told while it lives.
class Heard {
public:
    Heard() : handle_(add_coordinates_listener([this](const Path&, int64_t id) { ids.push_back(id); })) {}
    ~Heard() { remove_coordinates_listener(handle_); }
    Heard(const Heard&) = delete;
    Heard& operator=(const Heard&) = delete;
    std::vector<int64_t> ids;

private:
    int handle_;
};

// One file imported as read into the catalogue; returns its id.
int64_t import_one(const Path& db, const Path& folder, const std::string& text) {
    std::filesystem::create_directories(folder);
    write_file(folder / "f.dat", text);
    import_directory(db, folder, {}, false);
    return all_airfoils(db).front().id;
}

int64_t store_failed_run(const Path& db, int64_t airfoil_id) {
    TheoryResult result;
    result.points.emplace_back(2.0);
    return save_analysis(db, airfoil_id, RunSettings{1e5, 0, 9, 1, 1, 100, 0, 2, 1, 120}, &result, "",
                         "did not converge", "T", "1");
}

}  // namespace

TEST_F(CatalogueImport, RepairKeepsTheFileTextMarksOldRunsAndTellsTheListeners) {
    // Chord 2, turned 2 degrees: the repair moves every point.
    const Eigen::MatrixX2d plain = halvane::testing::naca4(2, 4, 12, 40) * 2.0;
    const double a = 2.0 * 3.14159265358979 / 180.0;
    Eigen::Matrix2d turn;
    turn << std::cos(a), std::sin(a), -std::sin(a), std::cos(a);
    const Eigen::MatrixX2d foil = plain * turn;
    const std::string file_text = dat_text("tilted", foil);
    const int64_t id = import_one(db, folder, file_text);
    const int64_t done = store_run(db, id);
    store_failed_run(db, id);
    ASSERT_EQ(statuses(db, id), (std::vector<std::string>{STATUS_FAILED, STATUS_COMPLETED}));
    ASSERT_TRUE(analysis_exists(db, id, 1e5, 0, 9, 0, 2, 1, 1, 1, 120, 100, "T"));

    Heard heard;
    const auto [points, report] = repair_airfoil(db, id);
    EXPECT_EQ(heard.ids, std::vector<int64_t>{id});
    const auto [record, stored] = get_airfoil(db, id);
    EXPECT_EXACT(stored, points);
    EXPECT_EQ(record->point_count, 160);
    EXPECT_EQ(record->raw_text, format_dat("tilted", points));
    EXPECT_EQ(record->original_text, file_text);
    EXPECT_EQ(record->repair_note, report.one_line());
    EXPECT_NEAR(*record->max_thickness, 0.12, 0.002);
    // The completed run stays for the record but is no result of the new
    // shape; the failed one stays as it was.
    EXPECT_EQ(statuses(db, id), (std::vector<std::string>{STATUS_FAILED, STATUS_OUTDATED}));
    EXPECT_FALSE(analysis_exists(db, id, 1e5, 0, 9, 0, 2, 1, 1, 1, 120, 100, "T"));
    EXPECT_EQ(get_analysis_run(db, done).second.size(), 1u);

    // A repair that moves nothing marks nothing and tells nobody; a second
    // rewrite keeps the first original text.
    const int64_t fresh = store_run(db, id);
    repair_airfoil(db, id, airfoil_repair::NO_REPAIR);
    EXPECT_EQ(heard.ids.size(), 1u);
    EXPECT_EQ(get_analysis_run(db, fresh).first->status, STATUS_COMPLETED);
    EXPECT_EQ(get_airfoil(db, id).first->original_text, file_text);

    // Importing the file again makes raw_text the file's text once more; the
    // points change back, so the runs go and the listeners hear of it.
    import_directory(db, folder, {}, false);
    EXPECT_EQ(get_airfoil(db, id).first->raw_text, file_text);
    EXPECT_EQ(get_airfoil(db, id).first->original_text, std::nullopt);
    EXPECT_TRUE(list_analysis_runs(db, id).empty());
    EXPECT_EQ(heard.ids, (std::vector<int64_t>{id, id}));

    // Without the rewrite the stored text stays and nothing is kept twice.
    repair_airfoil(db, id, std::nullopt, false);
    EXPECT_EQ(get_airfoil(db, id).first->raw_text, file_text);
    EXPECT_EQ(get_airfoil(db, id).first->original_text, std::nullopt);
}

TEST_F(CatalogueImport, RepairOfMalformedCoordinatesChangesNothing) {
    // Four stored rows that are only two distinct points.
    Eigen::MatrixX2d two(4, 2);
    two << 1, 0, 1, 0, 0, 0, 0, 0;
    const int64_t id = save_airfoil(db, "bad", "bad.dat", two, "test");
    store_run(db, id);
    Heard heard;
    const std::string bytes = halvane::testing::read_file(db);
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { repair_airfoil(db, id); }),
              "有効な座標が 4 点未満です");
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { repair_airfoil(db, id + 1); }),
              "翼型が見つかりません: id=" + std::to_string(id + 1));
    EXPECT_EQ(halvane::testing::read_file(db), bytes);
    EXPECT_TRUE(heard.ids.empty());

    // A file the repair refuses to take apart is stored pre-cleaned with its
    // note (the upper surface alone), and a file it cannot repair at all
    // adds an error line and no airfoil.
    std::filesystem::create_directories(folder);
    write_file(folder / "upper.dat",
                                 dat_text("upper", halvane::testing::naca4(0, 0, 12, 20).topRows(21)));
    write_file(folder / "dots.dat", "dots\n1 0\n1 0\n0 0\n0 0\n1 0\n");
    const auto result = import_directory(db, folder, {}, true);
    EXPECT_EQ(result.imported, 1);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].rfind("dots.dat: ", 0), 0u);
    const auto all = all_airfoils(db);
    ASSERT_EQ(all.size(), 2u);  // bad, upper
    const auto upper = get_airfoil(db, all[1].id);
    EXPECT_EQ(upper.second.rows(), 21);
    EXPECT_NE(upper.first->repair_note.find("座標はそのままにしました"), std::string::npos);
}
