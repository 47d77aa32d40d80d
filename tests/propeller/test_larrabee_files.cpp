// The files around the Larrabee design: folders of XFLR5 polar files as an
// airfoil model, the result report and its text file, the radial design CSV
// and the blade sections for CAD.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <array>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/text.h"
#include "propeller/geometry.h"
#include "propeller/larrabee.h"
#include "propeller/larrabee_output.h"
#include "propeller/larrabee_xflr.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::larrabee;
using halvane::testing::error_message;
using halvane::testing::read_file;
using halvane::testing::TempDir;
using halvane::testing::write_file;
using Eigen::VectorXd;
namespace fs = std::filesystem;

namespace {

constexpr double PI = std::numbers::pi;

// An XFLR5 type-1 polar export with the given (alpha, CL, CD) rows.
std::string polar_text(const std::vector<std::array<double, 3>>& rows) {
    std::string s =
        "xflr5 v6.47\n\n Calculated polar for: NACA 0012\n\n 1 1 Reynolds number fixed          Mach number fixed\n\n"
        " xtrf =   1.000 (top)        1.000 (bottom)\n Mach =   0.000     Re =     0.050 e 6     Ncrit =   9.000\n\n"
        "  alpha     CL        CD       CDp       Cm    Top Xtr Bot Xtr   Cpmin    Chinge    XCp    \n"
        " ------- -------- --------- --------- -------- ------- ------- -------- --------- ---------\n";
    for (const auto& [a, cl, cd] : rows) s += cformat("  %.3f  %.4f  %.5f   0.00300  -0.0100  0.9000  0.9000  -1.0000   0.0000  0.2500\n", a, cl, cd);
    return s;
}

std::vector<std::array<double, 3>> rising(double cd0) {
    return {{-2, -0.2, cd0 + 0.001}, {0, 0.0, cd0}, {2, 0.2, cd0 + 0.001}, {4, 0.4, cd0 + 0.004}};
}

const auto WHEN = std::chrono::system_clock::from_time_t(1714571107);  // 2024-05-01 13:45:07 UTC

// A result of n stations whose radii are their own indices, for the table
// selection.
DesignResult indexed_result(int n) {
    DesignResult r{DesignCondition{}};
    r.r = VectorXd::LinSpaced(n, 0.0, n - 1.0);
    for (VectorXd* v : {&r.xi, &r.chord, &r.beta, &r.phi, &r.gamma, &r.dTdr, &r.dQdr, &r.reynolds, &r.cl, &r.cd,
                        &r.alpha_deg}) {
        *v = VectorXd::Zero(n);
    }
    return r;
}

// The first column of the radial table.
std::vector<int> table_radii(const std::string& text) {
    const auto lines = split(text, "\n");
    std::vector<int> out;
    bool table = false;
    for (const std::string& line : lines) {
        if (table) out.push_back(static_cast<int>(std::lround(*parse_double(split_whitespace(line)[0]))));
        if (line.rfind("   r[m]", 0) == 0) table = true;
    }
    return out;
}

}  // namespace

// ------------------------------------------------------------------ XFLR5 folders

TEST(XflrPolarSet, ScanRecognisesTypeOnePolarsByName) {
    TempDir dir;
    const std::string p = polar_text(rising(0.01));
    write_file(dir / "NACA 0012_T1_Re0.050_M0.00_N9.0.txt", p);
    write_file(dir / "NACA 0012_t1_re0.200_M0.00_N9.0.TXT", p);
    write_file(dir / "NACA 0012_T1_Re0.100_M0.00_N5.0.txt", p);
    write_file(dir / "NACA 0012_T1_Re0.100_M0.00_N9.0.txt", p);
    write_file(dir / "NACA 0012_T2_Re0.300_M0.00_N9.0.txt", p);   // another polar type
    write_file(dir / "NACA 0012_T1_Re1.0.0_M0.00_N9.0.txt", p);   // no number
    write_file(dir / "NACA 0012_T1_Re._M0.00_N9.0.txt", p);
    write_file(dir / "NACA 0012_T1_Re0.400_M0.00_N9.0.dat", p);
    write_file(dir / "clarky_T1_Re0.100_M0.00_N9.0.txt", p);
    fs::create_directory(dir / "Sub_T1_Re0.100_M0.00_N9.0.txt");
    const auto found = XflrPolarSet::scan_directory(dir.path());
    ASSERT_EQ(found.size(), 2u);
    const auto& naca = found.at("NACA 0012");
    ASSERT_EQ(naca.size(), 4u);
    EXPECT_EXACT(naca[0].first, 50000.0);
    EXPECT_EXACT(naca[1].first, 100000.0);
    EXPECT_EQ(naca[1].second.filename(), "NACA 0012_T1_Re0.100_M0.00_N5.0.txt");  // equal Re: path order
    EXPECT_EQ(naca[2].second.filename(), "NACA 0012_T1_Re0.100_M0.00_N9.0.txt");
    EXPECT_EXACT(naca[3].first, 200000.0);
    EXPECT_TRUE(XflrPolarSet::scan_directory(dir / "missing").empty());

    // No name: the first in code-point order (upper case first).
    const XflrPolarSet set = XflrPolarSet::from_directory(dir.path());
    EXPECT_EQ(set.foil_name(), "NACA 0012");
    EXPECT_EQ(XflrPolarSet::from_directory(dir.path(), "").foil_name(), "NACA 0012");
    EXPECT_EXACT(set.re_list(), (VectorXd(4) << 50000, 100000, 100000, 200000).finished());
    EXPECT_EQ(XflrPolarSet::from_directory(dir.path(), "clarky").re_list().size(), 1);
}

TEST(XflrPolarSet, PolarFilesKeepTheirRisingPart) {
    TempDir dir;
    // Stalls after 0.7; 0.45 and 0.48 stay below the kept 0.5 (although 0.48
    // rises from its predecessor); the second 0.6 does not rise.
    write_file(dir / "A_T1_Re0.100_M0.00_N9.0.txt",
               polar_text({{0, 0.1, 0.010}, {2, 0.3, 0.011}, {3, 0.5, 0.012}, {4, 0.45, 0.013}, {5, 0.48, 0.014},
                           {6, 0.6, 0.015}, {7, 0.6, 0.016}, {8, 0.7, 0.02}, {9, 0.55, 0.05}}));
    write_file(dir / "A_T1_Re0.200_M0.00_N9.0.txt", polar_text({{0, 0.1, 0.01}, {2, 0.3, 0.011}}));  // two lines
    write_file(dir / "A_T1_Re0.300_M0.00_N9.0.txt", polar_text({{0, 0.5, 0.01}, {2, 0.4, 0.011}, {3, 0.3, 0.02}}));
    write_file(dir / "A_T1_Re0.400_M0.00_N9.0.txt", polar_text({{0, 0.1, 0.02}, {1, 0.2, 0.021}, {2, 0.3, 0.022}}));
    const XflrPolarSet set = XflrPolarSet::from_directory(dir.path(), "A");
    ASSERT_EXACT(set.re_list(), (VectorXd(2) << 100000, 400000).finished());
    EXPECT_EXACT(set.polars()[0].cl, (VectorXd(5) << 0.1, 0.3, 0.5, 0.6, 0.7).finished());
    EXPECT_EXACT(set.polars()[0].alpha_deg, (VectorXd(5) << 0, 2, 3, 6, 8).finished());
    EXPECT_EXACT(set.polars()[0].cd, (VectorXd(5) << 0.010, 0.011, 0.012, 0.015, 0.02).finished());
    EXPECT_EQ(set.polars()[1].cl.size(), 3);

    EXPECT_EQ(error_message<LarrabeeError>([&] { XflrPolarSet::from_directory(dir.path(), "B"); }),
              "翼型 'B' のポーラが見つかりません。");
    TempDir unusable;
    write_file(unusable / "C_T1_Re0.100_M0.00_N9.0.txt", polar_text({{0, 0.1, 0.01}, {2, 0.3, 0.011}}));
    EXPECT_EQ(error_message<LarrabeeError>([&] { XflrPolarSet::from_directory(unusable.path()); }),
              "翼型 'C' のポーラを読み込めませんでした。");
    TempDir empty;
    write_file(empty / "notes.txt", "nothing");
    EXPECT_EQ(error_message<LarrabeeError>([&] { XflrPolarSet::from_directory(empty.path()); }),
              "XFLR5のポーラファイルが見つかりません:\n" + empty.path().string() +
                  "\n'<翼型名>_T1_Re0.050_M0.00_N9.0.txt' 形式のファイルが必要です。");
}

TEST(XflrPolarSet, InterpolatesInLiftThenReynoldsHoldingTheEnds) {
    airfoil_polar::PolarCurve low{(VectorXd(3) << 0.0, 0.4, 0.8).finished(),
                                  (VectorXd(3) << 0.010, 0.012, 0.020).finished(),
                                  (VectorXd(3) << 0.0, 4.0, 8.0).finished()};
    airfoil_polar::PolarCurve high{(VectorXd(3) << 0.0, 0.4, 1.0).finished(),
                                   (VectorXd(3) << 0.006, 0.008, 0.012).finished(),
                                   (VectorXd(3) << 0.0, 3.0, 9.0).finished()};
    const XflrPolarSet set("F", (VectorXd(2) << 50000, 200000).finished(), {low, high});
    EXPECT_TRUE(set.needs_iteration());
    EXPECT_NEAR(set.initial_re(2)[1], 100000.0, 1e-9);
    EXPECT_EQ(set.describe(), "XFLR5ポーラ  翼型 = F   Re = 50000 〜 200000 (2点)");
    struct Case {
        double re, cl, cd, alpha;
    };
    const Case cases[] = {
        {50000, 0.2, 0.011, 2.0},     // along the lower polar
        {125000, 0.4, 0.010, 3.5},    // half-way in Reynolds number
        {10000, 2.0, 0.020, 8.0},     // below the lowest polar, above its last point
        {900000, -1.0, 0.006, 0.0},   // above the highest, below its first point
    };
    for (const Case& k : cases) {
        const auto [cd, alpha] = set.coefficients(k.re, k.cl);
        EXPECT_NEAR(cd, k.cd, 1e-15) << k.re << " " << k.cl;
        EXPECT_NEAR(alpha, k.alpha, 1e-12) << k.re << " " << k.cl;
    }
    const XflrPolarSet one("G", VectorXd::Constant(1, 100000.0), {low});
    EXPECT_TRUE(one.initial_re(3).isApprox(VectorXd::Constant(3, 100000.0), 1e-15));
    EXPECT_EXACT(one.coefficients(1e3, 0.4), one.coefficients(1e7, 0.4));
    EXPECT_EQ(one.describe(), "XFLR5ポーラ  翼型 = G   Re = 100000 〜 100000 (1点)");
    EXPECT_THROW(XflrPolarSet("H", VectorXd::Constant(2, 1e5), {low}), InvalidValue);
    // The lift the polars reach, in Reynolds number as the coefficients.
    const auto [least, largest] = set.lift_reach((VectorXd(4) << 50000, 125000, 10000, 900000).finished(), 4);
    EXPECT_LT((largest - (VectorXd(4) << 0.8, 0.9, 0.8, 1.0).finished()).cwiseAbs().maxCoeff(), 1e-15);
    EXPECT_LT(least.cwiseAbs().maxCoeff(), 1e-15);
}

TEST(XflrPolarSet, DesignIteratesOnTheFolder) {
    TempDir dir;
    write_file(dir / "A_T1_Re0.050_M0.00_N9.0.txt", polar_text(rising(0.02)));
    write_file(dir / "A_T1_Re0.200_M0.00_N9.0.txt", polar_text(rising(0.01)));
    DesignCondition c;
    c.cl_root = c.cl_tip = 0.3;
    const XflrPolarSet set = XflrPolarSet::from_directory(dir.path());
    const DesignResult r = design(c, &set);
    EXPECT_GT(r.iterations, 1);
    EXPECT_LT(r.iterations, 25);
    EXPECT_EQ(r.airfoil_label, "XFLR5ポーラ  翼型 = A   Re = 50000 〜 200000 (2点)");
    EXPECT_NEAR(r.alpha_deg[10], 3.0, 1e-12);  // cl 0.3 lies at 3 degrees on both polars

    // With the tip on a station its zero chord has no Reynolds number to
    // settle: the loop ends as early as without it.
    c.n_div = 32;
    const DesignResult tip = design(c, &set);
    EXPECT_NEAR(tip.r[tip.r.size() - 1], 1.6, 1e-12);
    EXPECT_LT(tip.reynolds[tip.r.size() - 1], 1.0);
    EXPECT_LE(tip.iterations, r.iterations + 2);
}

// A design lift past the polars: the chord was sized for the design Cl and
// the blade angle held at the polar's last (or first) point, a lift the
// section does not give. On this polar, stalling at CL 1.0, a design Cl of
// 1.2 gave a blade 16.5 % short of its design thrust at its design point
// (Moriya's lifting line with the polar's own section; within 0.6 % up to
// Cl 1.0), with no word of it. The stall itself is the polar's reach.
TEST(XflrPolarSet, ADesignLiftBeyondThePolarsIsRefused) {
    TempDir dir;
    std::vector<std::array<double, 3>> stalling, from_one_degree;
    for (int a = -4; a <= 12; ++a) {
        const double cl = a <= 8 ? 0.1 * (a + 2) : 1.0 - 0.08 * (a - 8);
        stalling.push_back({double(a), cl, 0.01 + 0.01 * cl * cl});
        if (a >= 1) from_one_degree.push_back(stalling.back());
    }
    write_file(dir / "STALL_T1_Re0.200_M0.00_N9.0.txt", polar_text(stalling));
    write_file(dir / "LATE_T1_Re0.200_M0.00_N9.0.txt", polar_text(from_one_degree));
    const XflrPolarSet stall = XflrPolarSet::from_directory(dir.path(), "STALL");
    const XflrPolarSet late = XflrPolarSet::from_directory(dir.path(), "LATE");
    struct Case {
        const XflrPolarSet* set;
        double cl_root, cl_tip;
        const char* refused_at;  // the station named, or null for a design
    };
    const Case cases[] = {
        {&stall, 0.6, 0.6, nullptr},
        {&stall, 1.0, 1.0, nullptr},  // at the stall itself
        {&stall, 1.2, 1.2, "(r = 0.100 m で Cl = 1.200、ポーラは Cl -0.200 〜 1.000)"},
        {&stall, 0.6, 1.2, "(r = 1.108 m で Cl = 1.006、"},  // the first station past 1.0
        {&late, 0.3, 0.3, nullptr},
        {&late, 0.2, 0.2, "(r = 0.100 m で Cl = 0.200、ポーラは Cl 0.300 〜 1.000)"},  // below its first point
    };
    for (const Case& k : cases) {
        DesignCondition c;
        c.cl_root = k.cl_root;
        c.cl_tip = k.cl_tip;
        const std::string message = error_message<LarrabeeError>([&] { design(c, k.set); });
        if (!k.refused_at) {
            EXPECT_EQ(message, "(accepted)") << k.set->foil_name() << " " << k.cl_root << " " << k.cl_tip;
            continue;
        }
        EXPECT_EQ(message.rfind("局所揚力係数Clが翼型のポーラの揚力係数の範囲を超えています", 0), 0u) << message;
        EXPECT_NE(message.find(k.refused_at), std::string::npos) << message;
        set_current_language(LANG_EN);
        const std::string english = tr(message);
        set_current_language(LANG_JA);
        EXPECT_FALSE(contains_japanese(english)) << english;
    }
}

// ------------------------------------------------------------------ report and CSV

TEST(LarrabeeText, ReportOfAHandMadeResult) {
    halvane::testing::ScopedTimeZone utc("UTC");
    DesignResult r{DesignCondition{}};
    r.airfoil_label = "直接指定  Cd = 0.0100   α = 4.00 [deg]";
    r.r = (VectorXd(3) << 0.1, 0.9, 1.6).finished();
    r.xi = (VectorXd(3) << 0.0625, 0.5625, 1.0).finished();
    r.chord = (VectorXd(3) << 0.05, 0.2, 0.0).finished();
    r.beta = (VectorXd(3) << 1.2, 0.5, 0.4).finished();
    r.reynolds = (VectorXd(3) << 9805.2, 150000.5, 0.0).finished();
    r.dTdr = (VectorXd(3) << 1.234, 25.5, 0.0).finished();
    r.dQdr = (VectorXd(3) << 0.5, 12.25, 0.0).finished();
    r.thrust = 26.0;
    r.torque = 16.0038;
    r.power = 201.11;
    r.efficiency = 0.8234;
    r.zeta = 0.12318;
    r.lambda_ = 0.348151;
    r.tc = 0.111453;
    r.iterations = 3;
    const double pitch = 2 * PI * 1.2 * std::tan(0.5 + (0.4 - 0.5) * (1.2 - 0.9) / 0.7);
    const std::string expected =
        "2024-05-01 13:45:07\n"
        "================ 設計条件 ================\n"
        "ブレード数\t: 2\n"
        "分割数n\t\t: 100\n"
        "ペラ半径\t: 1.600 [m]  (直径 3.200 [m])\n"
        "ペラ開始位置\t: 0.100 [m]\n"
        "回転数\t\t: 120 [rpm]\n"
        "機速\t\t: 7.00 [m/s]\n"
        "空気密度\t: 1.184 [kg/m^3]\n"
        "動粘性係数\t: 1.540e-05 [m^2/s]\n"
        "必要推力\t: 26.00 [N]\n"
        "揚力係数Cl\t: 0.60 → 0.60\n"
        "翼型\t\t: 直接指定  Cd = 0.0100   α = 4.00 [deg]\n"
        "- - - - - - - - - - - - - - - - -\n"
        "================ 計算結果 ================\n"
        "推力T\t\t= 26.00 [N]\n"
        "トルクQ\t\t= 16.00 [Nm]\n"
        "必要パワーW\t= 201.1 [W]\n"
        "効率η\t\t= 82.34 [%]\n"
        "渦面移動速度比ζ\t= 0.1232\n"
        "進行率λ\t\t= 0.3482   推力係数Tc = 0.1115\n"
        "幾何ピッチ(0.75R)= " + cformat("%.1f", pitch * 1000) + " [mm]   P/D = " + cformat("%.3f", pitch / 3.2) + "\n"
        "Re収束反復\t= 3 回\n"
        "注意\t\t: " + std::string(halvane::larrabee::FEW_BLADES_TIP_FACTOR) + "\n"
        "\n"
        "---- 半径方向の分布 ----\n"
        "   r[m]    r/R    chord[mm]  beta[deg]   Re        dT/dr[N/m]  dQ/dr[Nm/m]\n"
        "  0.1000  0.062      50.00      68.75       9805        1.23        0.500\n"
        "  0.9000  0.562     200.00      28.65     150000       25.50       12.250\n"
        "  1.6000  1.000       0.00      22.92          0        0.00        0.000";
    EXPECT_EQ(format_result_text(r, 11, WHEN), expected);
    EXPECT_EQ(utf8_length(split(expected, "\n")[26]), 74u);
    EXPECT_EQ(split(expected, "\n")[27].size(), 73u);

    TempDir dir;
    EXPECT_EQ(write_result_text(r, dir / "result.txt", WHEN), dir / "result.txt");
    EXPECT_EQ(read_file(dir / "result.txt"), expected + "\n");
    EXPECT_THROW(format_result_text(r, -1, WHEN), InvalidValue);
}

// A design whose Reynolds numbers did not settle: the report (shown in the
// dialog and saved) says so where it counts the loop's passes.
TEST(LarrabeeText, ReportOfAnUnsettledReynoldsLoopSaysSo) {
    // Constant coefficients asked for with a Reynolds guess far from the
    // blade's: three passes leave it unsettled.
    class Iterating final : public AirfoilModel {
    public:
        bool needs_iteration() const override { return true; }
        VectorXd initial_re(Eigen::Index n) const override { return VectorXd::Constant(n, 150000.0); }
        std::pair<VectorXd, VectorXd> coefficients(const VectorXd&, const VectorXd& cl) const override {
            return {VectorXd::Constant(cl.size(), 0.01), VectorXd::Constant(cl.size(), 4.0)};
        }
        std::string describe_with(bool) const override { return "iterating"; }
    } model;
    const DesignResult r = design(DesignCondition{}, &model, 3);
    ASSERT_FALSE(r.convergence.converged());
    // The line after the theory's own figures (the design's blade begins on
    // a hub).
    const std::vector<std::string> lines = split(format_result_text(r, 11, WHEN), "\n");
    EXPECT_EQ(lines[23], "Re収束反復\t= " + r.convergence.message());
    TempDir dir;
    write_result_text(r, dir / "result.txt", WHEN);
    EXPECT_EQ(split(read_file(dir / "result.txt"), "\n")[23], lines[23]);

    const DesignResult settled = design(DesignCondition{}, &model);
    ASSERT_TRUE(settled.convergence.converged());
    EXPECT_EQ(split(format_result_text(settled, 11, WHEN), "\n")[23],
              "Re収束反復\t= " + std::to_string(settled.iterations) + " 回");
}

TEST(LarrabeeText, TableRowsSpreadOverTheStations) {
    struct Case {
        int stations, rows;
        std::vector<int> listed;
    };
    const Case cases[] = {
        {5, 11, {0, 1, 2, 3, 4}},
        {12, 11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11}},
        {30, 11, {0, 2, 5, 8, 11, 14, 17, 20, 23, 26, 29}},
        {100, 11, {0, 9, 19, 29, 39, 49, 59, 69, 79, 89, 99}},
        {101, 11, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        {30, 1, {0}},
        {30, 0, {}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(table_radii(format_result_text(indexed_result(k.stations), k.rows, WHEN)), k.listed)
            << k.stations << " stations, " << k.rows << " rows";
    }
}

TEST(LarrabeeCsv, EveryStationInDegreesAndSixDigits) {
    DesignResult r = indexed_result(2);
    r.r << 0.1234567, 1234567.0;
    r.xi << 1.54e-5, 1.0;
    r.beta << PI / 2, PI / 4;
    r.phi << PI / 6, 0.0;
    r.alpha_deg << 4.0, -2.5;
    r.gamma << 0.5, 0.0;
    TempDir dir;
    EXPECT_EQ(write_design_csv(r, dir / "d.csv"), dir / "d.csv");
    EXPECT_EQ(read_file(dir / "d.csv"),
              "r[m],xi[-],chord[m],beta[deg],phi[deg],alpha[deg],Cl[-],Cd[-],Re[-],dTdr[N/m],dQdr[Nm/m],Gamma[m^2/s]\n"
              "0.123457,1.54e-05,0,90,30,4,0,0,0,0,0,0.5\n"
              "1.23457e+06,1,0,45,0,-2.5,0,0,0,0,0,0\n");

    // A real design keeps every station even though the text lists eleven,
    // and the numbers do not follow a decimal-comma locale.
    halvane::testing::DecimalCommaLocale comma;
    const DesignResult d = design(DesignCondition{});
    write_design_csv(d, dir / "full.csv");
    const auto lines = split(read_file(dir / "full.csv"), "\n");
    EXPECT_EQ(lines.size(), 96u);  // header, 94 stations, empty piece after the last line feed
    EXPECT_EQ(lines[1].rfind("0.1,", 0), 0u);
    EXPECT_EQ(format_result_text(d, 11, WHEN).find(','), std::string::npos);
}

// ------------------------------------------------------------------ CAD sections

TEST(LarrabeeCad, SectionsScaledTurnedAndPlacedOnTheAxis) {
    DesignResult r = indexed_result(3);
    r.r << 0.2, 0.8, 1.6;
    r.chord << 0.1, 0.1, 0.0;
    r.beta << 0.0, PI / 2, 0.3;
    Eigen::MatrixX2d foil(3, 2);
    foil << 0.0, 0.0, 1.0, 0.0, 0.5, 0.1;
    const auto s = blade_sections_3d(r, foil);
    ASSERT_EQ(s.size(), 3u);
    // The leading edge runs first in the rotation (+Z), the upper surface
    // faces forward (-X); at 90 degrees the trailing edge stands behind (+X).
    EXPECT_NEAR(s[0](0, 2), 0.025, 1e-15);
    EXPECT_NEAR(s[0](1, 2), -0.075, 1e-15);
    EXPECT_NEAR(s[0](2, 0), -0.01, 1e-15);  // upper surface towards -X
    EXPECT_NEAR(s[1](1, 0), 0.075, 1e-15);
    EXPECT_NEAR(s[1](1, 2), 0.0, 1e-15);
    // The chord lies as that of the 3D model's blade at the same angle.
    for (int i = 0; i < 2; ++i) {
        const Eigen::Vector3d chord = (s[i].row(1) - s[i].row(0)).transpose() / r.chord[i];
        EXPECT_LT((chord - geometry::chord_direction(r.beta[i])).norm(), 1e-12) << i;
    }
    EXPECT_TRUE((s[2].col(0).array() == 0.0).all() && (s[2].col(2).array() == 0.0).all());
    EXPECT_TRUE((s[1].col(1).array() == 0.8).all());
    for (const auto& section : blade_sections_3d(r, foil, 0.0)) {
        EXPECT_EXACT(section(0, 0), 0.0);
        EXPECT_EXACT(section(0, 2), 0.0);
    }
}

TEST(LarrabeeCad, ReadsCoordinateFilesAsOneLoop) {
    TempDir dir;
    // Lednicer layout: the count line is no point, the surfaces become one loop.
    std::string led = "LEDNICER TEST\n8. 8.\n\n";
    const double xs[] = {0.0, 0.02, 0.1, 0.25, 0.4, 0.6, 0.8, 1.0};
    for (double x : xs) led += cformat("%.2f %.4f\n", x, x == 0.0 || x == 1.0 ? 0.0 : 0.06);
    led += "\n";
    for (double x : xs) led += cformat("%.2f %.4f\n", x, x == 0.0 || x == 1.0 ? 0.0 : -0.04);
    write_file(dir / "led.dat", led);
    const Eigen::MatrixX2d loop = read_airfoil_dat(dir / "led.dat");
    ASSERT_EQ(loop.rows(), 15);
    EXPECT_EXACT(loop.row(0), Eigen::RowVector2d(1.0, 0.0));
    EXPECT_EXACT(loop.row(1), Eigen::RowVector2d(0.8, 0.06));
    EXPECT_EXACT(loop.row(7), Eigen::RowVector2d(0.0, 0.0));
    EXPECT_EXACT(loop.row(8), Eigen::RowVector2d(0.02, -0.04));
    EXPECT_EXACT(loop.row(14), Eigen::RowVector2d(1.0, 0.0));
    write_file(dir / "two.dat", "TWO\n1.0 0.0\n0.0 0.0\n");
    // Two points read: the reason is that they are too few, not that none
    // could be read.
    EXPECT_EQ(error_message<LarrabeeError>([&] { read_airfoil_dat(dir / "two.dat"); }),
              "翼型データを読み込めませんでした: " + (dir / "two.dat").string() +
                  "\n座標点が足りません (2 点、最低 3 点必要です): " + (dir / "two.dat").string());
    write_file(dir / "none.dat", "NONE\nno coordinates here\n");
    EXPECT_EQ(error_message<LarrabeeError>([&] { read_airfoil_dat(dir / "none.dat"); }),
              "翼型データを読み込めませんでした: " + (dir / "none.dat").string());
    EXPECT_THROW(read_airfoil_dat(dir / "missing.dat"), FileNotFound);
    // Coordinates that make no airfoil: the file is named with the reason.
    write_file(dir / "tall.dat", "TALL\n1.0 0.0\n0.5 3.0\n0.0 0.0\n0.5 -3.0\n1.0 0.0\n");
    const std::string tall = error_message<LarrabeeError>([&] { read_airfoil_dat(dir / "tall.dat"); });
    EXPECT_EQ(tall.rfind("翼型データを読み込めませんでした: " + (dir / "tall.dat").string() + "\n", 0), 0u) << tall;
    EXPECT_NE(tall.find("輪郭の高さが翼弦長の 2 倍を超えています"), std::string::npos) << tall;

    // A failed read leaves the output untouched.
    write_file(dir / "out.csv", "old");
    EXPECT_THROW(write_cad_csv(design(DesignCondition{}), dir / "two.dat", dir / "out.csv"), LarrabeeError);
    EXPECT_EQ(read_file(dir / "out.csv"), "old");
    EXPECT_THROW(write_cad_csv(design(DesignCondition{}), dir / "tall.dat", dir / "out.csv"), LarrabeeError);
    EXPECT_EQ(read_file(dir / "out.csv"), "old");
}

TEST(LarrabeeCad, CsvOfARealAirfoil) {
    HALVANE_NEED_AIRFOIL_DATA("clarky.dat");
    const fs::path foil = halvane::testing::airfoil_data_dir() / "clarky.dat";
    const Eigen::MatrixX2d xy = read_airfoil_dat(foil);
    DesignResult r = indexed_result(3);
    r.r << 0.2, 0.9, 1.6;
    r.chord << 0.1, 0.25, 0.05;
    r.beta << 1.0, 0.5, 0.4;
    TempDir dir;
    EXPECT_EQ(write_cad_csv(r, foil, dir / "cad.csv"), dir / "cad.csv");
    const auto lines = split(read_file(dir / "cad.csv"), "\n");
    ASSERT_EQ(lines.size(), 2 + 3 * static_cast<size_t>(xy.rows()) + 1);
    EXPECT_EQ(lines[0], "# Larrabee design blade sections (X=axis, Y=span, Z=rotation) [m]");
    EXPECT_EQ(lines[1], "section,r[m],x[m],y[m],z[m]");
    EXPECT_EQ(lines[2].rfind("0,0.200000,", 0), 0u);
    EXPECT_EQ(lines.back(), "");
    // Each section is the airfoil scaled by its chord and moved rigidly.
    const auto sections = blade_sections_3d(r, xy);
    const Eigen::Index k = xy.rows() / 2;
    for (int i = 0; i < 3; ++i) {
        const auto& s = sections[static_cast<size_t>(i)];
        EXPECT_NEAR((s.row(0) - s.row(k)).norm(), r.chord[i] * (xy.row(0) - xy.row(k)).norm(), 1e-12);
    }
}
