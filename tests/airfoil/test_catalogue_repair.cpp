// The repair as the catalogue stores it: the file text kept, runs of the old
// shape marked, the coordinate listeners told; malformed points change
// nothing; the real coordinate files imported with the automatic repair.
#include <gtest/gtest.h>

#include "airfoil/database.h"
#include "airfoil_test_support.h"
#include "common/number_text.h"
#include "naca_coordinates.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::database;
using halvane::testing::TempDir;

namespace {

std::string dat_text(const std::string& name, const Eigen::MatrixX2d& p) {
    std::string out = name + "\n";
    for (Eigen::Index i = 0; i < p.rows(); ++i) out += cformat("%.6f %.6f\n", p(i, 0), p(i, 1));
    return out;
}

int64_t store_run(const Path& db, int64_t airfoil_id, const std::string& error = "") {
    TheoryResult result;
    result.points.emplace_back(2.0);
    result.points.back().values["CL"] = 0.3;
    return save_analysis(db, airfoil_id, RunSettings{1e5, 0, 9, 1, 1, 100, 0, 2, 1, 120}, &result, "", error, "T",
                         "1");
}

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

class CatalogueRepair : public ::testing::Test {
protected:
    TempDir dir;
    Path db = dir / "airfoils.sqlite3";
    Path folder = dir / "foils";

    // One file imported as read; returns its id.
    int64_t import_one(const std::string& text) {
        std::filesystem::create_directories(folder);
        halvane::testing::write_file(folder / "f.dat", text);
        import_directory(db, folder, {}, false);
        return all_airfoils(db).front().id;
    }
};

}  // namespace

TEST_F(CatalogueRepair, KeepsTheFileTextMarksOldRunsAndTellsTheListeners) {
    // Chord 2, turned 2 degrees: the repair moves every point.
    const Eigen::MatrixX2d plain = halvane::testing::naca4(2, 4, 12, 40) * 2.0;
    const double a = 2.0 * 3.14159265358979 / 180.0;
    Eigen::Matrix2d turn;
    turn << std::cos(a), std::sin(a), -std::sin(a), std::cos(a);
    const Eigen::MatrixX2d foil = plain * turn;
    const std::string file_text = dat_text("tilted", foil);
    const int64_t id = import_one(file_text);
    const int64_t done = store_run(db, id);
    store_run(db, id, "did not converge");
    ASSERT_EQ(statuses(db, id), (std::vector<std::string>{STATUS_FAILED, STATUS_COMPLETED}));
    ASSERT_TRUE(analysis_exists(db, id, 1e5, 0, 9, 0, 2, 1, 1, 1, 120, 100, "T"));

    Heard heard;
    const auto [points, report] = repair_airfoil(db, id);
    EXPECT_EQ(heard.ids, std::vector<int64_t>{id});
    const auto [record, stored] = get_airfoil(db, id);
    EXPECT_EQ(stored, points);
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

TEST_F(CatalogueRepair, MalformedCoordinatesChangeNothing) {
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
    halvane::testing::write_file(folder / "upper.dat",
                                 dat_text("upper", halvane::testing::naca4(0, 0, 12, 20).topRows(21)));
    halvane::testing::write_file(folder / "dots.dat", "dots\n1 0\n1 0\n0 0\n0 0\n1 0\n");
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

TEST_F(CatalogueRepair, RealFilesImportRepaired) {
    const auto data = halvane::testing::airfoil_data_dir();
    if (data.empty()) GTEST_SKIP() << "no airfoil data";
    std::vector<Path> files;
    for (const auto& e : std::filesystem::directory_iterator(data)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::filesystem::create_directories(folder);
    for (size_t i = 0; i < files.size(); i += 12) std::filesystem::copy_file(files[i], folder / files[i].filename());
    set_auto_repair(db, true);
    const auto result = import_directory(db, folder);
    EXPECT_TRUE(result.errors.empty()) << result.errors.front();
    int repaired = 0;
    for (const auto& a : all_airfoils(db)) {
        const auto [record, points] = get_airfoil(db, a.id);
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
    EXPECT_GE(repaired, static_cast<int>(all_airfoils(db).size()) - 2);
}
