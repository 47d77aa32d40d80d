#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "airfoil_theory/satou_eng.h"
#include "airfoil_theory/satou_jp.h"
#include "common/errors.h"
#include "support/test_support.h"

using namespace halvane;
using halvane::satou::Array;

namespace {

constexpr double kPi = std::numbers::pi;

}  // namespace

TEST(SatouJpKernels, UnitCircleThroughTheTrailingEdge) {
    // g = 1, A = B = 0, tau/pi = 1 and chi0 = theta -/+ pi/2 describe the
    // unit circle x = cos u, y = +-sin u, s = u (Japanese frame, x(0) = 1).
    const int n = 60;
    const Array u = Array::LinSpaced(n + 1, 0.0, kPi);
    const Array ones = Array::Ones(n + 1);
    for (double shift : {1.0, 0.0}) {
        const satou::SurfacePair p =
            shift == 1.0 ? satou_jp::integrate_surfaces(u, u - kPi / 2.0, kPi / 2.0 - u, ones, ones, 0.0, 0.0, 1.0,
                                                            kPi / n)
                         : satou_eng::integrate_surfaces(u, u - kPi / 2.0, kPi / 2.0 - u, ones, ones, 0.0, 0.0,
                                                             1.0, kPi / n);
        EXPECT_LT((p.upper.x - (u.cos() - 1.0 + shift)).abs().maxCoeff(), 1e-6);
        EXPECT_LT((p.lower.x - (u.cos() - 1.0 + shift)).abs().maxCoeff(), 1e-6);
        EXPECT_LT((p.upper.y - u.sin()).abs().maxCoeff(), 1e-6);
        EXPECT_LT((p.lower.y + u.sin()).abs().maxCoeff(), 1e-6);
        EXPECT_LT((p.upper.s - u).abs().maxCoeff(), 1e-6);
        EXPECT_LT((p.lower.s - u).abs().maxCoeff(), 1e-6);
        EXPECT_EXACT(p.upper.x[0], shift);
    }
}

TEST(SatouJpJoukowski, SameSectionOneChordUnitFurther) {
    for (auto [c, beta] : {std::pair{0.9, 0.1}, std::pair{0.5, 0.0}, std::pair{0.95, 3.0 * kPi / 180.0}}) {
        const satou_jp::JoukowskiAerofoilJP jp(c, beta);
        const satou_eng::JoukowskiAerofoil eng(c, beta);
        EXPECT_EXACT(jp.z_theta(0.0), std::complex<double>(1.0, 0.0));
        for (double t : {-3.0, -1.0, 0.5, 2.5, kPi}) {
            EXPECT_NEAR(jp.g_theta(t), eng.g_theta(t), 1e-13 * eng.g_theta(t));
            EXPECT_NEAR(std::abs(jp.z_theta(t) - (eng.z_theta(t) + 1.0)), 0.0, 1e-13);
        }
    }
    EXPECT_DOUBLE_EQ(satou_jp::JoukowskiAerofoilJP::design_CL(0.05), 0.1 * kPi);
    EXPECT_DOUBLE_EQ(satou_jp::JoukowskiAerofoilJP::ideal_alpha(kPi), 0.0);
    EXPECT_THROW(satou_jp::JoukowskiAerofoilJP(1.0, 0.0), InvalidValue);
    EXPECT_THROW(satou_jp::JoukowskiAerofoilJP(0.0, 0.0), InvalidValue);
}

TEST(SatouJpAerofoil, SolvesAsTheEnglishEngineWithTheTrailingEdgeAtOne) {
    satou_jp::SatouAerofoilJP jp(60);
    satou_eng::SatouAerofoil eng(60);
    jp.solve(satou_jp::JoukowskiAerofoilJP(0.9, 0.1).g_theta(jp.theta_full()));
    eng.solve(satou_eng::JoukowskiAerofoil(0.9, 0.1).g_theta(eng.theta_full()));
    EXPECT_NEAR(jp.solution().A, eng.solution().A, 1e-12);
    EXPECT_NEAR(jp.solution().tau_over_pi, eng.solution().tau_over_pi, 1e-12);
    EXPECT_EXACT(jp.solution().x_up[0], 1.0);
    EXPECT_EXACT(jp.solution().x_lo[0], 1.0);
    EXPECT_LT((jp.solution().x_up - 1.0 - eng.solution().x_up).abs().maxCoeff(), 1e-12);
    EXPECT_LT((jp.solution().y_lo - eng.solution().y_lo).abs().maxCoeff(), 1e-12);
    EXPECT_NEAR(jp.chord_length(), eng.chord_length(), 1e-12);
    EXPECT_NEAR(jp.Cm0(), eng.Cm0(), 1e-12);
    // Unscaled file: the trailing edge at x = 1.
    halvane::testing::TempDir dir;
    jp.save_dat(dir / "jp.dat", "SatouJP_aerofoil", false);
    std::ifstream in(dir / "jp.dat");
    std::string line;
    for (int i = 0; i <= 61; ++i) std::getline(in, line);
    EXPECT_EQ(line.substr(0, 9), " 1.000000");
}

TEST(SatouJpAerofoil, PeakAngleAndIdealAngle) {
    satou_jp::SatouAerofoilJP a(8);
    Array g = Array::Ones(16);
    g[4] = 3.0;  // theta = -pi/2
    g[12] = 3.0;  // theta = pi/2, the same peak later in grid order
    a.solve(g);
    EXPECT_DOUBLE_EQ(a.theta_star(), 1.5 * kPi);
    EXPECT_DOUBLE_EQ(a.ideal_alpha(), kPi / 4.0);
    g = Array::Ones(16);
    g[0] = 2.0;  // theta = -pi
    a.solve(g);
    EXPECT_DOUBLE_EQ(a.theta_star(), kPi);
    EXPECT_DOUBLE_EQ(a.ideal_alpha(), 0.0);
}

TEST(SatouJpAerofoil, DesignPutsTheTrailingEdgeAtOne) {
    satou_jp::SatouAerofoilJP reference(30);
    reference.solve(satou_jp::JoukowskiAerofoilJP(0.9, 0.1).g_theta(reference.theta_full()) *
                    (0.1 * reference.theta_full().cos()).exp());
    satou_jp::SatouAerofoilJP a(30);
    const satou::DesignReport r = a.design(reference.q_alpha(0.05), 0.05);
    EXPECT_TRUE(r.converged);
    EXPECT_EXACT(a.solution().x_up[0], 1.0);
    EXPECT_EXACT(a.solution().y_lo[0], 0.0);
}
