// The 1941 successive mapping against Karman-Trefftz sections (exact
// circle-plane lift), the NACA 0012 reference lift and the method's own
// invariants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "airfoil_theory/mapped_circle_flows.h"
#include "airfoil_theory/moriya_airfoil_all_methods.h"
#include "airfoil_theory/moriya_analysis.h"
#include "airfoil_theory/moriya_test_contours.h"
#include "airfoil_theory/naca4.h"
#include "airfoil_theory/qspec_panel.h"
#include "common/errors.h"
#include "common/language.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::moriya_airfoil;
using halvane::moriya_airfoil::test_contours::naca_contour;

namespace {

constexpr double kPi = std::numbers::pi;
using cd = std::complex<double>;

// A Karman-Trefftz section from the circle of centre mu through zeta = b,
// with trailing-edge angle tau. Its exact lift is
// C_L = 8 pi a sin(alpha_x + beta) / c, beta = -arg(b - mu), alpha_x measured
// from the x axis; measured from a chord inclined by gamma the zero-lift
// angle is -beta - gamma.
struct KarmanTrefftz {
    Array x, y;
    double a = 0, beta = 0;
};

KarmanTrefftz karman_trefftz(cd mu, double tau_deg, int n) {
    const double b = 1.0, nk = 2.0 - tau_deg / 180.0;
    KarmanTrefftz k;
    k.a = std::abs(b - mu);
    k.beta = -std::arg(b - mu);
    k.x.resize(n), k.y.resize(n);
    const double phi_te = std::arg(b - mu);
    for (int i = 0; i < n; ++i) {
        const cd zeta = mu + k.a * std::exp(cd(0, phi_te + 2 * kPi * i / n));
        const cd p = std::pow(zeta + b, nk), m = std::pow(zeta - b, nk);
        const cd z = i == 0 ? cd(nk * b, 0) : nk * b * (p + m) / (p - m);
        k.x[i] = z.real(), k.y[i] = z.imag();
    }
    return k;
}


}  // namespace

TEST(MoriyaMapping1941, SymmetricKarmanTrefftzLift) {
    const KarmanTrefftz k = karman_trefftz(cd(-0.15, 0.0), 10.0, 4000);
    const MoriyaResult r = solve_moriya(k.x, k.y, {.max_iter = 300});
    ASSERT_TRUE(r.converged());
    const double exact = 8 * kPi * k.a * std::sin(4 * kPi / 180) / r.geometry.chord;
    EXPECT_NEAR(r.cl(4.0) / exact, 1.0, 5e-4);
    EXPECT_NEAR(r.B_minus1, 0.0, 1e-12);
    EXPECT_NEAR(r.alpha_zero_lift_deg(), 0.0, 1e-9);
}

// On a cambered section the leading edge is not opposite the trailing edge
// on the circle; a mapping that reads the upper surface on the upper half
// circle missed the zero-lift angle by 0.3 degrees and the lift by 9 to 10 %
// (15 modes), and with more modes its lift wandered by as much again.
TEST(MoriyaMapping1941, CamberedSectionsAgainstTheirExactMaps) {
    struct Case {
        const char* name;
        halvane::testing::MappedCircle map;
        int points;
    };
    const Case cases[] = {
        {"Joukowski 12 %, camber 2.85 %", halvane::testing::MappedCircle::cambered_joukowski(), 400},
        {"Karman-Trefftz 20 %, 18 deg", halvane::testing::MappedCircle::karman_trefftz(1.9, {-0.12, 0.06}), 400},
        {"Karman-Trefftz 8 deg, camber", halvane::testing::MappedCircle::karman_trefftz(2.0 - 8.0 / 180.0, {-0.1, 0.08}), 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Array x, y;
        c.map.contour(c.points, x, y);
        // The settings of the catalogue's runs: 15 modes on 720 angles.
        const MoriyaResult r = solve_moriya(x, y, {.n_theta = 720, .n_modes = 15, .max_iter = 300, .chord_mode = "x"});
        ASSERT_TRUE(r.converged());
        // The mapping's angles are from its chord, the exact map's from the x axis.
        const double chord_deg = std::atan2(r.geometry.ex[1], r.geometry.ex[0]) * 180 / kPi;
        EXPECT_NEAR(r.alpha_zero_lift_deg() + chord_deg, c.map.omega_te * 180 / kPi, 0.05);
        const double exact = c.map.cl(4.0 * kPi / 180);
        EXPECT_NEAR(r.cl(4.0 - chord_deg), exact, 0.01 * exact);
        EXPECT_NEAR(r.cl(r.alpha_zero_lift_deg()), 0.0, 1e-12);
    }
}

// Started from the flat plate with 30 or more modes, the passes on these
// sections never settled: the leading edge they found jumped to and fro at
// the round nose (residual 1.4e-2 and 4.1e-2 after 300 passes at 40 modes,
// however relaxed). Taking the modes a few at a time, they settle on the
// mapping of every count, and more modes keep the lift at the exact one.
TEST(MoriyaMapping1941, MoreModesSettleOnTheExactLift) {
    const halvane::testing::MappedCircle maps[] = {
        halvane::testing::MappedCircle::cambered_joukowski(),
        halvane::testing::MappedCircle::karman_trefftz(1.9, {-0.12, 0.06}),
    };
    for (const auto& map : maps) {
        Array x, y;
        map.contour(200, x, y);
        const double exact = map.cl(4.0 * kPi / 180);
        double least = 1e300, most = -1e300;
        for (const int modes : {15, 20, 30, 40, 60}) {
            SCOPED_TRACE(modes);
            const MoriyaResult r = solve_moriya(x, y, {.n_modes = modes, .max_iter = 300, .chord_mode = "x"});
            ASSERT_TRUE(r.converged()) << r.convergence.message();
            const double chord_deg = std::atan2(r.geometry.ex[1], r.geometry.ex[0]) * 180 / kPi;
            for (const double alpha : {0.0, 4.0, 8.0}) {
                const double cl = map.cl(alpha * kPi / 180);
                EXPECT_NEAR(r.cl(alpha - chord_deg), cl, 0.02 * cl) << alpha;
            }
            least = std::min(least, r.cl(4.0 - chord_deg));
            most = std::max(most, r.cl(4.0 - chord_deg));
        }
        EXPECT_LT(most - least, 0.005 * exact);
    }
}

// Passes that run out before taking all the modes asked for are no mapping
// of those modes, whatever their last change.
TEST(MoriyaMapping1941, RunningOutBeforeAllModesIsNotConverged) {
    const auto [x, y] = naca_contour(0.0, 0.0, 0.12, 201);
    // The first pass that meets the tolerance comes with the first 10 modes.
    const std::vector<double> passes = solve_moriya(x, y, {.n_modes = 40, .tol = 1e-3}).convergence.residuals();
    const auto first = std::find_if(passes.begin(), passes.end(), [](double v) { return v < 1e-3; });
    ASSERT_NE(first, passes.end());
    const int last_pass = static_cast<int>(first - passes.begin()) + 1;
    const MoriyaResult r = solve_moriya(x, y, {.n_modes = 40, .max_iter = last_pass, .tol = 1e-3});
    EXPECT_EQ(r.iterations, last_pass);
    EXPECT_LT(r.residual, 1e-3);
    EXPECT_FALSE(r.converged());
    EXPECT_NE(r.convergence.message().find("反復上限に達しました"), std::string::npos) << r.convergence.message();
}

namespace {
// A coordinate file with its trailing edge closed as the catalogue closes it.
std::pair<Array, Array> closed_file(const char* name) {
    const auto [x, y] = load_selig_dat(halvane::testing::airfoil_data_dir() / name);
    Eigen::MatrixXd rows(x.size(), 2);
    rows.col(0) = x.matrix();
    rows.col(1) = y.matrix();
    const auto c = halvane::moriya_analysis::clean_contour(rows, true);
    return {c.x, c.y};
}

// The largest gap between the mapped ordinate and the section's ordinate at
// the mapped abscissa, each point read on the surface of its side of the
// mapped leading edge (the least abscissa).
double largest_gap_to_the_section(const MoriyaResult& r) {
    Eigen::Index nose = 0;
    r.xi.minCoeff(&nose);
    Array side(r.xi.size());
    for (Eigen::Index k = 0; k < side.size(); ++k) side[k] = k == 0 ? 0.0 : (k <= nose ? 0.5 * kPi : 1.5 * kPi);
    return (r.geometry.eta(r.xi, side) - r.eta).abs().maxCoeff();
}
}  // namespace

// Passes can settle on an abscissa that runs back and forth at the nose: the
// mapped contour then leaves the section and its lift is another section's.
// The engine called such mappings converged (naca23018.dat, closed, 60
// modes: 224 passes, 8 turning points, ordinate up to 0.079 off the section,
// CL0 0.044 against the panel solution's 0.151); they are not converged now,
// with the reason, in both languages.
TEST(MoriyaMapping1941, FoldedMappingIsNotConverged) {
    HALVANE_NEED_AIRFOIL_DATA("naca23018.dat", "naca4415.dat");
    enum class Entry { all_methods, contour, file };
    struct Case {
        const char* file;
        int modes;
        Entry entry;  // the file as read, or closed as the catalogue closes it
    };
    for (const Case& c : {Case{"naca23018.dat", 60, Entry::all_methods}, Case{"naca23018.dat", 30, Entry::contour},
                          Case{"naca4415.dat", 40, Entry::file}}) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.modes));
        const auto path = halvane::testing::airfoil_data_dir() / c.file;
        const auto [x, y] = c.entry == Entry::file ? load_selig_dat(path) : closed_file(c.file);
        const MoriyaOptions o{.n_modes = c.modes, .max_iter = 300};
        const MoriyaResult r = c.entry == Entry::all_methods
                                   ? solve_all_moriya_methods(x, y, {.n_modes = c.modes, .max_iter = 300}).moriya_1941
                               : c.entry == Entry::contour ? solve_moriya(x, y, o)
                                                           : solve_selig_dat(path, o);
        // The passes settled; the map they settled on is not the section's.
        ASSERT_LT(r.residual, o.tol);
        EXPECT_GT(turning_points(r.xi), UNFOLDED_TURNING_POINTS);
        EXPECT_GT(largest_gap_to_the_section(r), 0.03);
        const double panel = qspec_panel::solve(x, y, 0.0).cl();
        // Off by more than the catalogue's check of the lift allows (1.5 %).
        EXPECT_GT(std::abs(r.cl(0.0) - panel), 0.015 * std::max(std::abs(panel), 0.1)) << r.cl(0.0) << " against " << panel;
        EXPECT_FALSE(r.converged());
        const std::string why = r.convergence.message();
        EXPECT_NE(why.find("写像した輪廓が折り返しています（ξ(θ) の極値 " + std::to_string(turning_points(r.xi)) + " 個"),
                  std::string::npos) << why;
        const std::string english = english_form(why);
        EXPECT_FALSE(contains_japanese(english)) << english;
        EXPECT_NE(english.find("the mapped contour folds back on itself (extrema of ξ(θ): "), std::string::npos) << english;
        EXPECT_EQ(english.find("Details"), std::string::npos) << english;
    }
}

// Real files whose mappings do not fold still converge, on the section.
TEST(MoriyaMapping1941, RealFilesConvergeOnTheirSections) {
    HALVANE_NEED_AIRFOIL_DATA("naca0012.dat", "naca4412.dat", "naca4415.dat");
    for (const char* file : {"naca0012.dat", "naca4412.dat", "naca4415.dat"}) {
        const auto [x, y] = closed_file(file);
        const double panel = qspec_panel::solve(x, y, 4.0).cl();
        for (const int modes : {15, 20, 30, 40}) {
            SCOPED_TRACE(std::string(file) + " " + std::to_string(modes));
            const MoriyaResult r = solve_moriya(x, y, {.n_modes = modes, .max_iter = 300});
            ASSERT_TRUE(r.converged()) << r.convergence.message();
            EXPECT_EQ(turning_points(r.xi), UNFOLDED_TURNING_POINTS);
            EXPECT_LT(largest_gap_to_the_section(r), 4e-3);
            EXPECT_NEAR(r.cl(4.0), panel, 0.015 * panel);
        }
    }
}

TEST(MoriyaMapping1941, Naca0012ReferenceLiftAndInvariants) {
    const auto [x, y] = naca_contour(0.0, 0.0, 0.12, 201);
    const MoriyaResult r = solve_moriya(x, y, {.max_iter = 300});
    EXPECT_NEAR(r.cl(4.0), 0.483, 0.005 * 0.483);
    // Reversed or scaled input gives the same section.
    const MoriyaResult rev = solve_moriya(x.reverse(), y.reverse(), {.max_iter = 300});
    const MoriyaResult big = solve_moriya(40.0 * x + 2.0, 40.0 * y - 1.0, {.max_iter = 300});
    EXPECT_NEAR(big.cl(4.0), r.cl(4.0), 1e-9);
    EXPECT_NEAR(rev.cl(4.0), r.cl(4.0), 1e-9);
    EXPECT_NEAR(r.B_minus1, 0.0, 1e-12);
    const auto [xa, ya] = r.aerodynamic_center();
    for (double a : {-2.0, 6.0}) EXPECT_NEAR(r.cm_about(xa, ya, a), r.cm_aerodynamic_center(), 1e-13);
}

TEST(MoriyaMapping1941, SettingsAndProgress) {
    const auto [x, y] = naca_contour(0.0, 0.0, 0.12, 41);
    struct Case {
        MoriyaOptions o;
        std::string message;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {{.n_theta = 159, .n_modes = 40, .relaxation = 0.0}, "n_theta は少なくとも 4*n_modes 程度を推奨します。"},
        {{.relaxation = 0.0}, "relaxation は 0 < relaxation <= 1。"},
        {{.relaxation = 1.5}, "relaxation は 0 < relaxation <= 1。"},
        {{.relaxation = nan}, "relaxation は 0 < relaxation <= 1。"},
        {{.R = 1.0}, "写像円の半径 R は 0.5 にしてください。"},
    };
    for (const auto& c : cases) {
        try {
            solve_moriya(x, y, c.o);
            ADD_FAILURE() << c.message;
        } catch (const InvalidValue& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    const MoriyaResult none = solve_moriya(x, y, {.n_theta = 160, .max_iter = 0});
    EXPECT_EQ(none.iterations, 0);
    EXPECT_FALSE(none.converged());
    EXPECT_TRUE(std::isinf(none.residual));
    // A contour point that is no number never converges.
    Array broken = y;
    broken[7] = nan;
    EXPECT_FALSE(solve_moriya(x, broken, {.n_theta = 160, .max_iter = 20}).converged());
    std::vector<std::string> seen;
    const MoriyaResult ten = solve_moriya(x, y, {.n_theta = 160, .max_iter = 10, .tol = 0.0},
                                          [&](int i, int n, const std::string& m) {
                                              EXPECT_EQ(n, 10);
                                              seen.push_back(std::to_string(i) + " " + m);
                                          });
    EXPECT_EQ(ten.iterations, 10);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].rfind("5 逐次写像 5 回目: 残差 ", 0), 0u) << seen[0];
    EXPECT_NE(seen[1].find("e-"), std::string::npos) << seen[1];
}
