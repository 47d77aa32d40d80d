// The shared coordinate reader: which lines make the outline, the plausibility
// limits, file names, and the real collection through the catalogue and XFOIL.
#include <gtest/gtest.h>

#include <algorithm>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil/airfoil_repair.h"
#include "airfoil/database.h"
#include "airfoil/xfoil_interface.h"
#include "airfoil/xfoil_session.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/text.h"
#include "airfoil_test_support.h"
#include "naca_coordinates.h"
#include "support/test_support.h"

using namespace halvane;
using airfoil_coordinates::read_coordinates;
using halvane::testing::TempDir;
using halvane::testing::write_file;

namespace {

std::string point_lines(const Eigen::MatrixX2d& p, double scale = 1.0) {
    std::string out;
    for (Eigen::Index i = 0; i < p.rows(); ++i) out += cformat("%.6f %.6f\n", scale * p(i, 0), scale * p(i, 1));
    return out;
}

// Lednicer layout of a Selig loop of odd length: the upper surface from the
// leading edge, then the lower surface from the leading edge, `between`
// separating them, under a count line.
std::string lednicer(const Eigen::MatrixX2d& selig, const std::string& between, double scale = 1.0) {
    const Eigen::Index le = selig.rows() / 2;
    std::string out = cformat("%d. %d.\n\n", static_cast<int>(le + 1), static_cast<int>(le + 1));
    for (Eigen::Index i = le; i >= 0; --i) out += cformat("%.6f %.6f\n", scale * selig(i, 0), scale * selig(i, 1));
    out += between;
    for (Eigen::Index i = le; i < selig.rows(); ++i) {
        out += cformat("%.6f %.6f\n", scale * selig(i, 0), scale * selig(i, 1));
    }
    return out;
}

bool has_line(const airfoil_coordinates::CoordinateFile& f, const std::string& line) {
    return std::find(f.text_lines.begin(), f.text_lines.end(), line) != f.text_lines.end();
}

int lines_of_two_numbers(const std::filesystem::path& path) {
    int n = 0;
    for (const auto& line : split_lines(halvane::testing::read_file(path))) {
        const auto fields = split_whitespace(line);
        if (fields.size() == 2 && parse_double(fields[0]) && parse_double(fields[1])) ++n;
    }
    return n;
}

const Eigen::MatrixX2d FOIL = halvane::testing::naca4(2, 4, 12, 20);  // 41 points, unit chord

}  // namespace

TEST(CoordinateReader, OnlyTheOutlineBecomesPoints) {
    const std::string outline = point_lines(FOIL);
    struct Case {
        const char* what;
        std::string text;
        std::string name;
        std::vector<std::string> text_lines;  // each among the text lines
        double scale = 1.0;
    };
    const std::vector<Case> cases = {
        {"domain line of four numbers", "BOEING 737\n   -2.000  3.000 -2.646  3.454\n" + outline, "BOEING 737",
         {"-2.000  3.000 -2.646  3.454"}},
        {"closing prose whose commas make numbers",
         "MID\n" + outline + "\nRe numbers from 60,000 up to\n400,000 and more.\n", "MID",
         {"Re numbers from 60,000 up to", "400,000 and more."}},
        {"a number line straight after the outline", "f\n" + outline + "400,000\n", "f", {"400,000"}},
        {"remarks inside the outline's box after text", "f\n" + outline + "modif\n0.00 0.001 -> 0.0 0.001\n", "f",
         {"modif", "0.00 0.001 -> 0.0 0.001"}},
        {"comments and a numeric line above the name", "# c\n2412 12\nNACA 2412\n" + outline, "NACA 2412",
         {"# c", "2412 12"}},
        {"numbers in the header line are no name", "S1020\n1.0000 ......\n" + outline, "S1020", {"1.0000 ......"}},
    };
    for (const auto& c : cases) {
        const auto f = read_coordinates(c.text, "f.dat");
        EXPECT_EQ(f.name, c.name) << c.what;
        ASSERT_EQ(f.points.rows(), FOIL.rows()) << c.what;
        EXPECT_LT((f.points - FOIL).cwiseAbs().maxCoeff(), 1e-6) << c.what;
        for (const auto& line : c.text_lines) EXPECT_TRUE(has_line(f, line)) << c.what << ": " << line;
    }
}

TEST(CoordinateReader, OutlinesSplitByTextLinesAndLednicerFiles) {
    // Placeholder lines inside a table of ordinates (naca23021.dat): the runs
    // on both sides belong to one outline.
    std::string split = "NACA\n";
    for (Eigen::Index i = 0; i < FOIL.rows(); ++i) {
        split += cformat("%.6f %.6f\n", FOIL(i, 0), FOIL(i, 1));
        if (i == 10 || i == 20) split += "0.0000     ......\n";
    }
    const auto s = read_coordinates(split, "s.dat");
    EXPECT_EQ(s.name, "NACA");
    EXPECT_EQ(s.points.rows(), FOIL.rows());

    // Lednicer forms: unit chord, millimetres (the count line lies inside the
    // outline's box), a labelled lower surface, and a lower surface that ends
    // aft of the upper one. Selig order results.
    Eigen::MatrixX2d longer_lower = FOIL;
    longer_lower(longer_lower.rows() - 1, 0) = 1.002;
    struct Case {
        const char* what;
        std::string text;
        double scale;
        const Eigen::MatrixX2d& foil = FOIL;
    };
    for (const auto& c : std::vector<Case>{{"unit chord", "L\n" + lednicer(FOIL, "\n"), 1.0},
                                           {"millimetres", "L\n" + lednicer(FOIL, "\n", 100.0), 100.0},
                                           {"labelled", "L\n" + lednicer(FOIL, "LOWER SURFACE\n"), 1.0},
                                           {"lower surface the longer",
                                            "L\n" + lednicer(longer_lower, "\n"), 1.0, longer_lower}}) {
        const auto f = read_coordinates(c.text, "l.dat");
        EXPECT_EQ(f.name, "L") << c.what;
        ASSERT_EQ(f.points.rows(), c.foil.rows()) << c.what;
        EXPECT_LT((f.points / c.scale - c.foil).cwiseAbs().maxCoeff(), 1e-6) << c.what;
        EXPECT_TRUE(has_line(f, "21. 21.")) << c.what;
    }
    // A count line that miscounts its surfaces, inside the box of an outline
    // in millimetres (so it is no stray point either), is still no point.
    std::string miscounted = lednicer(FOIL, "\n", 100.0);
    miscounted.replace(0, miscounted.find('\n'), "25. 25.");
    const auto m = read_coordinates("L\n" + miscounted, "m.dat");
    ASSERT_EQ(m.points.rows(), FOIL.rows());
    EXPECT_LT((m.points / 100.0 - FOIL).cwiseAbs().maxCoeff(), 1e-6);
    EXPECT_TRUE(has_line(m, "25. 25."));
}

TEST(CoordinateReader, CoordinateRowsThatDoNotReadAsNumbersAreReadOrRefusedByLine) {
    // FOIL under a name line and a blank line, row `i` of it written as
    // `row` (so row i stands on line i + 3 of the file), `before` and `after`
    // around the rows.
    auto file = [](Eigen::Index i, const std::string& row, const std::string& before = "",
                   const std::string& after = "") {
        std::string text = "NACA\n\n" + before;
        for (Eigen::Index k = 0; k < FOIL.rows(); ++k) {
            text += k == i ? row + "\n" : cformat("%.6f %.6f\n", FOIL(k, 0), FOIL(k, 1));
        }
        return text + after;
    };
    const Eigen::Index last = FOIL.rows() - 1;
    const std::string edge = cformat("%.6f (%.6f)", FOIL(0, 0), FOIL(0, 1));
    struct Case {
        const char* what;
        std::string text;
        std::string refusal;  // empty: the whole of FOIL is read
    };
    // A table of ordinates printing the open edge in parentheses beside the
    // sharp one: "......" on the upper surface, "0.000000" on the lower.
    std::string table = file(last, cformat("%.6f (%.6f)\n%.6f 0.000000", FOIL(last, 0), FOIL(last, 1), FOIL(last, 0)),
                             "1.000000 ......\n");
    table.replace(table.find(cformat("%.6f %.6f\n", FOIL(0, 0), FOIL(0, 1))), edge.size() - 2, edge);
    const std::vector<Case> cases = {
        {"ordinate in parentheses at the trailing edge", file(0, edge), ""},
        {"open edges in parentheses beside the sharp ones", table, ""},
        {"ordinate in parentheses inside", file(10, cformat("%.6f (%.6f)", FOIL(10, 0), FOIL(10, 1))), ""},
        {"placeholder above, parenthesised edge", file(0, edge, "1.0000 ......\n"), ""},
        {"prose that begins with a number after it", file(-1, "", "", "0.038 camber instead of 0.05\n"), ""},
        {"a stray letter inside", file(10, "0.5 0.01x3"), "(13 行目: 0.5 0.01x3): f.dat"},
        {"a stray letter on the first row", file(0, "1.000000 0.0o01"), "(3 行目: 1.000000 0.0o01): f.dat"},
        {"a stray letter on the last row", file(last, "1.000000 -0.0O1"), "(43 行目: 1.000000 -0.0O1): f.dat"},
        {"behind a placeholder above", file(-1, "", "0.9999 0.00l2\n0.9999 ......\n"),
         "(3 行目: 0.9999 0.00l2): f.dat"},
        {"unbalanced parenthesis", file(20, cformat("%.6f (%.6f", FOIL(20, 0), FOIL(20, 1))), "(23 行目: "},
    };
    for (const auto& c : cases) {
        const std::string refusal =
            halvane::testing::error_message<InvalidValue>([&] { (void)read_coordinates(c.text, "f.dat"); });
        if (!c.refusal.empty()) {
            EXPECT_NE(refusal.find("座標として読めない行があります " + c.refusal), std::string::npos)
                << c.what << ": " << refusal;
            continue;
        }
        if (refusal != "(accepted)") {
            ADD_FAILURE() << c.what << ": " << refusal;
            continue;
        }
        const auto f = read_coordinates(c.text, "f.dat");
        EXPECT_EQ(f.name, "NACA") << c.what;
        if (f.points.rows() != FOIL.rows()) {
            ADD_FAILURE() << c.what << ": " << f.points.rows() << " points read of " << FOIL.rows();
            continue;
        }
        EXPECT_LT((f.points - FOIL).cwiseAbs().maxCoeff(), 1e-6) << c.what;
    }
}

TEST(CoordinateReader, NacaTableWithParenthesisedTrailingEdgeReadsFromItsEdge) {
    // naca23021.dat prints its trailing-edge ordinates in parentheses,
    // "1.0000 (0.0022)": the outline runs from x = 1 (not from x = 0.95 of the
    // upper surface) and keeps every other row of numbers. The closed form of a
    // 21 % NACA thickness gives 0.0022 at the edge and 0.21 at x = 0.30.
    HALVANE_NEED_AIRFOIL_DATA("naca23021.dat");
    const auto path = halvane::testing::airfoil_data_dir() / "naca23021.dat";
    const auto t = 0.21;
    const double edge = 5.0 * t * (0.2969 - 0.1260 - 0.3516 + 0.2843 - 0.1015);
    const auto read = database::parse_dat(path, false);
    const Eigen::MatrixX2d& p = read.coordinates;
    ASSERT_EQ(read.point_count, lines_of_two_numbers(path) + 2 - 1);
    EXPECT_NEAR(p(0, 0), 1.0, 1e-12);
    EXPECT_NEAR(p(0, 1), edge, 5e-5);
    EXPECT_NEAR(p.col(0).minCoeff(), 0.0, 1e-12);
    EXPECT_NEAR(p.col(0).maxCoeff(), 1.0, 1e-12);
    ASSERT_TRUE(read.max_thickness && read.max_thickness_x);
    EXPECT_NEAR(*read.max_thickness, t, 0.001);
    EXPECT_NEAR(*read.max_thickness_x, 0.30, 0.005);
    // Both rows in parentheses are points, the ends of the loop; the sharp
    // edge "1.0000 0.0000" printed after the lower one is no spur back to
    // the chord line.
    EXPECT_NEAR(p(p.rows() - 1, 0), 1.0, 1e-12);
    EXPECT_NEAR(p(p.rows() - 1, 1), -edge, 5e-5);
}

namespace {

// Lednicer layout of a Selig loop: the upper surface from the leading edge
// (the first point of smallest x), then the lower surface from the leading
// edge, with it when `lower_has_nose`; under a count line of the two sizes
// when `count_line`. Numbers as "%.17g", so they read back exactly.
std::string lednicer_text(const Eigen::MatrixX2d& selig, bool count_line, bool lower_has_nose = true,
                          const std::string& between = "\n") {
    Eigen::Index le = 0;
    for (Eigen::Index i = 1; i < selig.rows(); ++i) {
        if (selig(i, 0) < selig(le, 0)) le = i;
    }
    const Eigen::Index lower_first = lower_has_nose ? le : le + 1;
    std::string out = "L\n";
    if (count_line) {
        out += cformat("%d. %d.\n", static_cast<int>(le + 1), static_cast<int>(selig.rows() - lower_first));
    }
    out += "\n";
    for (Eigen::Index i = le; i >= 0; --i) out += cformat(" %.17g %.17g\n", selig(i, 0), selig(i, 1));
    out += between;
    for (Eigen::Index i = lower_first; i < selig.rows(); ++i) {
        out += cformat(" %.17g %.17g\n", selig(i, 0), selig(i, 1));
    }
    return out;
}

}  // namespace

TEST(CoordinateReader, LednicerFilesAsTheirCountLinesDeclareThem) {
    // The nose a few millionths aft of x = 0 (tempest1.dat has it at 3e-6),
    // the whole section drawn aft of a datum, a lower surface listed without
    // the nose, or in percent of the chord under a label: the surfaces are
    // still put into one Selig loop, the leading edge once.
    const Eigen::MatrixX2d near_origin = (FOIL.rowwise() + Eigen::RowVector2d(3e-6, 0.0)).eval();
    const Eigen::MatrixX2d aft = (FOIL.rowwise() + Eigen::RowVector2d(0.5, 0.02)).eval();
    const Eigen::MatrixX2d percent = 100.0 * FOIL;
    struct Case {
        const char* what;
        std::string text;
        const Eigen::MatrixX2d& selig;
    };
    const std::vector<Case> cases = {
        {"nose at 3e-6, count line", lednicer_text(near_origin, true), near_origin},
        {"nose at 3e-6, lower surface without it", lednicer_text(near_origin, true, false), near_origin},
        {"nose at 3e-6, no count line", lednicer_text(near_origin, false), near_origin},
        {"section aft of a datum, count line", lednicer_text(aft, true), aft},
        {"section aft of a datum, lower surface without its nose", lednicer_text(aft, true, false), aft},
        {"nose at 0, lower surface without it", lednicer_text(FOIL, true, false), FOIL},
        {"percent of the chord, labelled lower surface", lednicer_text(percent, true, true, "LOWER SURFACE\n"), percent},
        {"percent of the chord, labelled lower surface without the nose",
         lednicer_text(percent, true, false, "LOWER SURFACE\n"), percent},
    };
    for (const auto& c : cases) {
        const auto f = read_coordinates(c.text, "l.dat");
        EXPECT_EQ(f.name, "L") << c.what;
        EXPECT_EQ(f.points.rows(), c.selig.rows()) << c.what;
        if (f.points.rows() == c.selig.rows()) {
            EXPECT_LT((f.points - c.selig).cwiseAbs().maxCoeff(), 1e-12) << c.what;
        }
    }
}

TEST(CoordinateReader, ALoopWrittenFromTheNoseKeepsItsOrder) {
    // One closed loop that starts and ends at the leading edge (nose, lower
    // surface, trailing edge, upper surface, nose): it has no Lednicer jump
    // back to the nose, so it comes back point for point as written.
    const Eigen::Index le = FOIL.rows() / 2;
    Eigen::MatrixX2d from_nose(FOIL.rows(), 2);
    from_nose << FOIL.bottomRows(FOIL.rows() - le), FOIL.block(1, 0, le, 2);
    const auto f = read_coordinates("N\n" + point_lines(from_nose), "n.dat");
    ASSERT_EQ(f.points.rows(), from_nose.rows());
    EXPECT_LT((f.points - from_nose).cwiseAbs().maxCoeff(), 1e-6);
}

TEST(CoordinateReader, WholeCollectionInLednicerFormReadsAsItsSeligOutline) {
    HALVANE_NEED_AIRFOIL_DATA();
    const auto data = halvane::testing::airfoil_data_dir();
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(data)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files.size(), 2174u);
    // Each lower surface with the nose and without it.
    for (const bool lower_has_nose : {true, false}) {
        int wrong = 0;
        for (const auto& file : files) {
            const Eigen::MatrixX2d selig =
                read_coordinates(airfoil_coordinates::read_text(file), file.filename().string()).points;
            const auto f = read_coordinates(lednicer_text(selig, true, lower_has_nose), file.filename().string());
            const bool same = f.points.rows() == selig.rows() && (f.points.array() == selig.array()).all();
            if (!same && ++wrong <= 3) {
                ADD_FAILURE() << file.filename() << (lower_has_nose ? "" : ", lower surface without the nose")
                              << ": " << f.points.rows() << " points read, " << selig.rows() << " in the file";
            }
        }
        EXPECT_EQ(wrong, 0) << (lower_has_nose ? "" : "lower surfaces without the nose");
    }
}

TEST(CoordinateReader, ImplausibleFilesAreRefusedByBothUsers) {
    TempDir dir;
    std::string many = "many\n";
    for (Eigen::Index i = 0; i <= airfoil_coordinates::MAX_POINTS; ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(airfoil_coordinates::MAX_POINTS);
        many += cformat("%.6f %.6f\n", x, 0.01 * x);
    }
    const std::string foil = point_lines(FOIL);
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"too many points", many, "座標点が多すぎます (10000 点を超えています): "},
        {"huge finite values", "h\n1.7e308 0\n-1.7e308 1\n0 -1.7e308\n1.7e308 0\n",
         "座標の x の範囲 (翼弦長) が正の有限値ではありません: "},
        {"all at one x", "v\n0.5 0\n0.5 0.1\n0.5 0.2\n0.5 0.3\n", "座標の x の範囲 (翼弦長) が正の有限値ではありません: "},
        {"taller than two chords", "t\n" + point_lines(FOIL * Eigen::Vector2d(1, 30).asDiagonal()),
         "輪郭の高さが翼弦長の 2 倍を超えています: "},
        {"far from the origin", "o\n" + point_lines((FOIL.rowwise() + Eigen::RowVector2d(5000, 0)).eval()),
         "座標値が翼弦長の 1000 倍を超えています: "},
        // "1000.0" typed for "1.000" inside the outline widens the chord the
        // limits above measure by; it is the file's 11th point.
        {"one point far out", "s\n" + point_lines(FOIL.topRows(10)) + "1000.0 0.02\n" + point_lines(FOIL.bottomRows(31)),
         "他の点から遠く離れた座標点があります (11 点目): "},
    };
    for (const auto& c : cases) {
        const auto path = dir / "bad.dat";
        write_file(path, c.text);
        EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { database::parse_dat(path); }),
                  c.message + "bad.dat")
            << c.what;
        EXPECT_EQ(halvane::testing::error_message<xfoil::XfoilError>([&] { xfoil::parse_airfoil_dat(path.string()); }),
                  c.message + path.string())
            << c.what;
    }
    // The limit itself is accepted.
    many.erase(many.rfind("1.000000"));
    EXPECT_EQ(read_coordinates(many, "m").points.rows(), airfoil_coordinates::MAX_POINTS);
}

TEST(CoordinateReader, FileNamesAreStoredAsUtf8) {
    TempDir dir;
    const auto folder = dir / "foils";
    std::filesystem::create_directories(folder);
    write_file(folder / "caf\xE9.dat", point_lines(FOIL));            // Latin-1 name, no name line
    write_file(folder / "\xE7\xBF\xBC.dat", "w\n" + point_lines(FOIL));  // UTF-8 name
    EXPECT_EQ(airfoil_coordinates::file_name_text(folder / "caf\xE9.dat"), "café.dat");
    const auto db = dir / "a.sqlite3";
    const auto result = database::import_directory(db, folder, {}, false);
    EXPECT_EQ(result.imported, 2);
    std::vector<std::pair<std::string, std::string>> stored;
    for (const auto& a : database::all_airfoils(db)) stored.emplace_back(a.filename, a.name);
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<std::pair<std::string, std::string>>{{"café.dat", "café"}, {"翼.dat", "w"}}));
}

TEST(CoordinateReader, WholeCollectionImportsWithRealOutlines) {
    HALVANE_NEED_AIRFOIL_DATA();
    const auto data = halvane::testing::airfoil_data_dir();
    TempDir dir;
    const auto db = dir / "a.sqlite3";
    const auto result = database::import_directory(db, data, {}, false);
    EXPECT_TRUE(result.errors.empty()) << result.errors.front();
    EXPECT_EQ(result.imported, 2174);
    // Every file of the collection is a unit-chord section: a point that is
    // not part of the outline would widen its box.
    int checked = 0;
    for (const auto& a : database::all_airfoils(db)) {
        const auto [record, p] = database::get_airfoil(db, a.id);
        const double x0 = p.col(0).minCoeff(), x1 = p.col(0).maxCoeff();
        const double height = p.col(1).maxCoeff() - p.col(1).minCoeff();
        EXPECT_NEAR(x0, 0.0, 0.02) << a.filename;
        EXPECT_NEAR(x1, 1.0, 0.02) << a.filename;
        EXPECT_LT(height, 0.85) << a.filename;
        ASSERT_TRUE(record->max_thickness) << a.filename;
        // Files with a domain line or closing prose: their points are exactly
        // their lines of two numbers.
        if (a.filename.rfind("tasopt-", 0) == 0 || a.filename == "mid321a.dat" || a.filename == "mid321b.dat" ||
            a.filename == "mid321c.dat") {
            ++checked;
            EXPECT_EQ(a.point_count, lines_of_two_numbers(data / a.filename)) << a.filename;
        }
    }
    EXPECT_EQ(checked, 23);
    // The thickness the files state in their text or names.
    for (const auto& [file, t] : std::vector<std::pair<std::string, double>>{{"mid321a.dat", 0.09},
                                                                             {"mid321b.dat", 0.0945},
                                                                             {"mid321c.dat", 0.10},
                                                                             {"tasopt-c090.dat", 0.09},
                                                                             {"tasopt-e145.dat", 0.145},
                                                                             {"tasopt-t120.dat", 0.12}}) {
        const auto found = database::search(db, file);
        ASSERT_EQ(found.size(), 1u) << file;
        EXPECT_NEAR(*found[0].max_thickness, t, 0.001) << file;
    }
}

TEST(CoordinateReader, XfoilAnalysesAFileWithADomainLine) {
    HALVANE_NEED_AIRFOIL_DATA();
    const auto data = halvane::testing::airfoil_data_dir();
    const auto exe = xfoil::find_xfoil_exe();
    if (!exe || xfoil::find_on_path("Xvfb").empty()) GTEST_SKIP() << "xfoil or Xvfb is not installed";
    const halvane::testing::PrivateDisplayStop display;
    xfoil::RunConfig cfg;
    cfg.source = "file";
    cfg.dat_path = (data / "tasopt-b.dat").string();
    cfg.start = cfg.end = 0.0;
    cfg.want_cp = cfg.want_bl = false;
    const auto r = xfoil::XfoilRunner(*exe).run(cfg);
    ASSERT_EQ(r.points.size(), 1u);
    ASSERT_TRUE(r.points[0].converged);
    EXPECT_NEAR(*r.points[0].values.at("CL"), 0.127, 0.002);
}

TEST(CoordinateReader, NamesTheProgramWritesComeBackAsNames) {
    // A name that reads as numbers is headed with "foil " by every writer, so
    // it comes back as a name and never as a point or a lost line; any other
    // name is written as it stands.
    struct Case {
        std::string name;
        std::string read_back;
    };
    const std::vector<Case> cases = {
        {"NACA 0012", "NACA 0012"},
        {"佐藤 翼型 ４１２", "佐藤 翼型 ４１２"},
        {"63-212", "63-212"},
        {"0.5 0.25", "foil 0.5 0.25"},  // a point inside the outline's box
        {"1e-3 2", "foil 1e-3 2"},      // a point far outside it
        {"1.0, 0.0", "foil 1.0, 0.0"},  // the trailing edge itself
        {"12", "foil 12"},
        {"2412 modified", "foil 2412 modified"},
    };
    TempDir dir;
    const auto db = dir / "a.sqlite3";
    int serial = 0;
    for (const auto& c : cases) {
        const std::string dat = format_dat(c.name, FOIL);
        const std::string file = "f" + std::to_string(++serial) + ".dat";
        const auto id = database::save_airfoil(db, c.name, file, FOIL, "test", "dat");
        const auto stored = database::get_airfoil(db, id).first;
        EXPECT_EQ(stored->name, c.name);
        for (const auto& [writer, text] :
             std::vector<std::pair<std::string, std::string>>{{"format_dat", dat}, {"catalogue", stored->raw_text}}) {
            EXPECT_TRUE(airfoil_coordinates::reads_as_name(text.substr(0, text.find('\n')))) << writer << c.name;
            const auto f = read_coordinates(text, file);
            EXPECT_EQ(f.name, c.read_back) << writer << ": " << c.name;
            ASSERT_EQ(f.points.rows(), FOIL.rows()) << writer << ": " << c.name;
            EXPECT_LT((f.points - FOIL).cwiseAbs().maxCoeff(), 1e-7) << writer << ": " << c.name;
            const auto parsed = database::detail::parse_dat_text(text, dir / file, false);
            EXPECT_EQ(parsed.name, c.read_back) << writer << ": " << c.name;
            EXPECT_EQ(parsed.point_count, FOIL.rows()) << writer << ": " << c.name;
        }
    }
}
