// The Moriya engine's own entry points: the NACA test contour, the
// coordinate-file reader (line rules and real files) and the run of all
// three methods on one contour.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "airfoil_theory/moriya_airfoil_all_methods.h"
#include "common/errors.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::moriya_airfoil;

namespace {

std::filesystem::path write_file(const halvane::testing::TempDir& dir, const std::string& name, const std::string& bytes) {
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string points(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::to_string(1.0 - i * 0.1) + " " + std::to_string(0.01 * i) + "\n";
    return s;
}

}  // namespace

TEST(MoriyaEntryPoints, Naca4TestContour) {
    const auto [x, y] = naca4(0.0, 0.0, 0.12);
    ASSERT_EQ(x.size(), 401);
    EXPECT_EXACT(x[200], 0.0);
    EXPECT_EXACT(y[200], 0.0);
    const double yt1 = 0.6 * (0.2969 - 0.126 - 0.3516 + 0.2843 - 0.1015);
    EXPECT_NEAR(x[0], 1.0, 1e-15);
    EXPECT_NEAR(y[0], yt1, 1e-15);
    for (int i = 0; i < 401; ++i) EXPECT_EXACT(y[i], -y[400 - i]);
    // The mean line needs a positive position of the camber.
    const auto [xp, yp] = naca4(0.02, 0.0, 0.12);
    EXPECT_TRUE((yp == y).all() && (xp == x).all());
    EXPECT_TRUE((naca4(0.02, -0.3, 0.12).second == y).all());
    // NACA 2412: the mean of the two surfaces at a station lies on the camber
    // line, which reaches m at x = p.
    const auto [xc, yc] = naca4(0.02, 0.4, 0.12, 3);  // stations 0, 0.5, 1
    ASSERT_EQ(xc.size(), 5);
    EXPECT_NEAR(0.5 * (yc[1] + yc[3]), 0.02 / 0.36 * (0.2 + 0.8 * 0.5 - 0.25), 1e-15);
    EXPECT_EQ(naca4(0.0, 0.0, 0.12, 1).first.size(), 1);
    EXPECT_EQ(naca4(0.0, 0.0, 0.12, 2).first.size(), 3);
    EXPECT_THROW(naca4(0.02, 1.0, 0.12), InvalidValue);
    EXPECT_THROW(naca4(0.0, 0.0, 0.12, 0), InvalidValue);
}

TEST(MoriyaEntryPoints, CoordinateFileLineRules) {
    halvane::testing::TempDir dir;
    struct Case {
        const char* label;
        std::string bytes;
        int count;         // points read; -1 for the refusal of too few
        double x0, y0;     // first point
    };
    const std::string eight = points(8);
    const Case cases[] = {
        {"name line", "NACA 0012 section\n" + eight, 8, 1.0, 0.0},
        {"comma", "1.0,0.0\n" + points(7), 8, 1.0, 0.0},
        {"commas and a third value", "1.0, 0.0, 0.0\n" + points(7), 8, 1.0, 0.0},
        {"skipped lines", "0.5\n\nAirfoil name\n1.0\uFF0C0.0\n" + eight, 8, 1.0, 0.0},
        {"count line", "61. 61.\n" + points(7), 8, 61.0, 61.0},
        {"ideographic space and CR", "0.9\u30000.1\r" + points(7), 8, 0.9, 0.1},
        {"byte-order mark", "\xEF\xBB\xBF" "0.9 0.1\n" + points(7), 8, 0.9, 0.1},
        {"exponent", "9e-1 -1e-2\n" + points(7), 8, 0.9, -0.01},
        {"pairs that are no finite number", "9e-1 -inf\nnan 0.1\n0.5 1e999\n" + eight, 8, 1.0, 0.0},
        {"no finite pair but seven", "nan nan\n" + points(7), -1, 0, 0},
        {"seven", points(7), -1, 0, 0},
        {"empty", "", -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto path = write_file(dir, "a.dat", c.bytes);
        if (c.count < 0) {
            try {
                load_selig_dat(path);
                ADD_FAILURE();
            } catch (const InvalidValue& e) {
                EXPECT_EQ(std::string(e.what()), "有効な翼型座標を十分に読み取れませんでした。");
            }
            continue;
        }
        const auto [x, y] = load_selig_dat(path);
        ASSERT_EQ(x.size(), c.count);
        EXPECT_EXACT(x[0], c.x0);
        EXPECT_EXACT(y[0], c.y0);
    }
    // An abscissa that is no number read as a point sent the mapping's
    // interpolation past the end of its table (a heap overflow): the pair
    // is no point, and the file solves as the one without it.
    const std::string sound = "1 0\n0.5 0.05\n0.25 0.05\n0 0\n0.25 -0.05\n0.5 -0.05\n0.75 -0.03\n1 0\n";
    const std::string damaged = "1 0\nnan 0.03\n" + sound.substr(4);
    const MoriyaResult from_damaged = solve_selig_dat(write_file(dir, "nan.dat", damaged));
    const MoriyaResult from_sound = solve_selig_dat(write_file(dir, "sound.dat", sound));
    EXPECT_TRUE(std::isfinite(from_damaged.cl(4.0)));
    EXPECT_EXACT(from_damaged.cl(4.0), from_sound.cl(4.0));
    // A byte that is not UTF-8 would join the digits on either side of it.
    EXPECT_THROW(load_selig_dat(write_file(dir, "b.dat", "0.9\xFF" "5 0.1\n" + eight)), InvalidValue);
    EXPECT_THROW(load_selig_dat(dir / "missing.dat"), FileNotFound);
    EXPECT_THROW(load_selig_dat(dir.path()), Error);
}

TEST(MoriyaEntryPoints, RealCoordinateFiles) {
    HALVANE_NEED_AIRFOIL_DATA("naca2412.dat");
    const auto dir = halvane::testing::airfoil_data_dir();
    // Every line after the name line is a point.
    std::ifstream in(dir / "naca2412.dat");
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) lines += !line.empty();
    const auto [x, y] = load_selig_dat(dir / "naca2412.dat");
    EXPECT_EQ(x.size(), lines - 1);
    EXPECT_EXACT(x[0], 1.0);
    EXPECT_EXACT(y[0], 0.0012573);

    // The file's section against thin-airfoil theory (NACA 2412 mean line:
    // alpha_0 = -2.08 degrees).
    const MoriyaOptions o{.n_theta = 720, .n_modes = 15, .max_iter = 300};
    const MoriyaResult r = solve_selig_dat(dir / "naca2412.dat", o);
    EXPECT_EXACT(r.A_minus1, solve_moriya(x, y, o).A_minus1);
    EXPECT_NEAR(r.alpha_zero_lift_deg(), -2.08, 0.3);
}

TEST(MoriyaEntryPoints, AllMethodsOnOneContour) {
    const auto [x, y] = naca4(0.0, 0.0, 0.12, 101);
    const AllMethodsResult a = solve_all_moriya_methods(x, y, {.alpha_deg = 4.0});
    EXPECT_EQ(a.moriya_1937.velocity.size(), 120);
    EXPECT_EQ(a.moriya_1938.theta.size(), 2048);
    EXPECT_EQ(a.moriya_1941.theta.size(), 2048);
    std::vector<std::string> keys;
    for (const auto& [k, v] : a.pressure) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"1937_prager", "1938_eq14_1942_eq16", "1941_mapping",
                                              "1942_legacy_eq18_not_recommended"}));
    EXPECT_EQ(a.pressure.at("1937_prager").size(), 120);
    EXPECT_EQ(a.pressure.at("1941_mapping").size(), 2048);

    // The angle and the speed reach the 1937 solve and the pressures only.
    const AllMethodsResult b = solve_all_moriya_methods(x, y, {.alpha_deg = -2.0, .V = 3.0});
    EXPECT_EXACT(b.moriya_1941.A_minus1, a.moriya_1941.A_minus1);
    EXPECT_TRUE((b.moriya_1938.a == a.moriya_1938.a).all());
    EXPECT_FALSE((b.moriya_1937.velocity == a.moriya_1937.velocity).all());
    EXPECT_FALSE((b.pressure.at("1941_mapping") == a.pressure.at("1941_mapping")).all());
    // The 1938 solve checks first.
    try {
        solve_all_moriya_methods(x, y, {.n_theta = 100, .relaxation = 0.0});
        ADD_FAILURE();
    } catch (const InvalidValue& e) {
        EXPECT_EQ(std::string(e.what()), "n_theta は少なくとも 4*n_modes 程度を推奨します。");
    }
}
