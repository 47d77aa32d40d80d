// The rules of the Multhopp, Lotz and Tani methods beyond the classical
// results: station counts, symmetry, the differential angle of Lotz, the
// weights of Tani's mean-value method and its divergence.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "common/numeric.h"
#include "support/test_support.h"
#include "wing/lotz_lifting_line.h"
#include "wing/multhopp_lifting_line.h"
#include "wing/span_loading.h"
#include "wing/span_loading_fixtures.h"
#include "wing/tani_lifting_line.h"

using namespace halvane;
using namespace halvane::wing;
using halvane::ConvergenceState;
using halvane::testing::error_message;
using halvane::testing::rectangular_wing;
using halvane::testing::tapered_wing;
using std::numbers::pi;

TEST(Multhopp, StationsSymmetryAndSegments) {
    aircraft::AircraftSpec wing = tapered_wing(10.0, 1.0, 0.5);
    wing.twist_deg = -2.0;
    wing.dihedral_break = 0.55;
    for (auto [asked, used] : {std::pair{30, 31}, {4, 5}, {2, 3}, {-1, 3}}) {
        MulthoppSettings s;
        s.station_count = asked;
        EXPECT_EQ(analyze_multhopp(wing, s).station_count, used) << asked;
    }
    const MulthoppResult r = analyze_multhopp(wing);
    EXPECT_NEAR(r.station_y[15], 0.0, 1e-12);
    EXPECT_GT(r.station_y[0], 0.0);
    EXPECT_TRUE(r.station_gamma_over_bv.isApprox(r.station_gamma_over_bv.reverse(), 1e-12));
    EXPECT_NEAR(r.rolling_moment_coefficient, 0.0, 1e-14);
    EXPECT_EXACT(r.gamma_over_bv[0], 0.0);
    EXPECT_EXACT(r.local_cl[360], 0.0);
    EXPECT_NEAR(r.induced_angle_deg[180], r.station_induced_angle_deg[15], 1e-12);  // both at the root
    EXPECT_EQ(r.segment_count, 2);  // the dihedral break divides the plain taper
    wing.dihedral_break = 1.0;
    EXPECT_EQ(analyze_multhopp(wing).segment_count, 1);
    // A given zero-lift angle replaces the airframe's; at it an untwisted wing carries nothing.
    aircraft::AircraftSpec plain = tapered_wing(10.0, 1.0, 0.5);
    MulthoppSettings zero;
    zero.alpha_deg = 1.5;
    zero.zero_lift_deg = 1.5;
    const MulthoppResult none = analyze_multhopp(plain, zero);
    EXPECT_EXACT(none.cl, 0.0);
    EXPECT_TRUE(std::isinf(none.lift_to_induced_drag));
}

// Between the outermost stations and the tips the loading shown is the
// method's own sine series, not the outermost station's value held to the
// tip: on an elliptic wing it is the ellipse Gamma(eta) = Gamma(0) sqrt(1 - eta^2)
// at every display station, for few stations as for many.
TEST(Multhopp, LoadingShownFallsToTheTipsAsTheEllipse) {
    const aircraft::AircraftSpec wing = halvane::testing::elliptic_wing(8.0);
    for (int m : {3, 7, 31}) {
        MulthoppSettings s;
        s.station_count = m;
        s.zero_lift_deg = 0.0;
        const MulthoppResult r = analyze_multhopp(wing, s);
        const double root = r.station_gamma_over_bv[(m - 1) / 2];
        double worst = 0.0;
        for (Eigen::Index i = 0; i < r.y.size(); ++i) {
            const double ellipse = root * std::sqrt(std::max(1.0 - r.eta[i] * r.eta[i], 0.0));
            worst = std::max(worst, std::abs(r.gamma_over_bv[i] - ellipse));
        }
        EXPECT_LT(worst, 0.01 * root) << m << " stations";
    }
}

// The induced drag per length shown is the series' own, so that it
// integrates to the induced drag of the wing at few stations as at many.
// Read linearly between the stations and held beyond the outermost, the
// induced angle made it integrate to 71 % of the drag shown on the twisted
// taper at 3 stations, 76 % on the glider, 99.4 % even at 31.
TEST(Multhopp, InducedDragShownIntegratesToTheWingsInducedDrag) {
    aircraft::AircraftSpec twisted = tapered_wing(10.0, 1.0, 0.4);
    twisted.twist_deg = -3.0;
    const struct {
        const char* name;
        aircraft::AircraftSpec wing;
    } wings[] = {{"rectangular", rectangular_wing(6.0)},
                 {"twisted taper", twisted},
                 {"pointed", tapered_wing(10.0, 1.2, 0.0)},
                 {"glider", aircraft::AircraftSpec{}}};
    for (const auto& w : wings) {
        for (int m : {3, 5, 7, 31}) {
            MulthoppSettings s;
            s.station_count = m;
            s.zero_lift_deg = 0.0;
            const MulthoppResult r = analyze_multhopp(w.wing, s);
            EXPECT_NEAR(trapezoid(r.induced_drag_per_length, r.y), r.induced_drag_n, 2.5e-3 * r.induced_drag_n)
                << w.name << ", " << m << " stations";
        }
    }
}

TEST(Lotz, CountsSymmetryAndTheDifferentialAngle) {
    aircraft::AircraftSpec wing = tapered_wing(10.0, 1.0, 0.6);
    wing.twist_deg = -1.0;
    LotzSettings s;
    s.terms = 30;
    s.samples = 81;
    LotzResult r = analyze_lotz(wing, s);
    EXPECT_EQ(r.y.size(), 120);
    EXPECT_EQ(r.coefficients.size(), 30);
    r = analyze_lotz(wing);
    ASSERT_EQ(r.y.size(), 361);
    EXPECT_NEAR(r.y[0], -5.0 * std::cos(1e-5), 1e-12);
    EXPECT_TRUE(r.eta.isApprox(r.eta.reverse(), 1e-12));
    // Symmetric: the even terms and the moments vanish.
    for (int n = 2; n <= 14; n += 2) EXPECT_NEAR(r.coefficients[n - 1], 0.0, 1e-12) << n;
    EXPECT_NEAR(r.roll_coefficient, 0.0, 1e-12);
    EXPECT_NEAR(r.yaw_coefficient, 0.0, 1e-12);
    EXPECT_LT(r.residual_rms, 1e-3);

    s = LotzSettings{};
    s.aileron_span_fraction = 0.7;
    s.differential_alpha_deg = 2.0;
    const LotzResult d = analyze_lotz(wing, s);
    const LotzResult plain = analyze_lotz(wing);
    for (Eigen::Index i = 0; i < d.y.size(); ++i) {
        const double step = d.alpha_geometric_deg[i] - plain.alpha_geometric_deg[i];
        EXPECT_DOUBLE_EQ(step, d.eta[i] >= 0.7 ? (d.y[i] > 0 ? 2.0 : -2.0) : 0.0) << i;
    }
    EXPECT_GT(d.roll_coefficient, 1e-4);  // the +y side lifts more
    s.aileron_span_fraction = 1.0;
    EXPECT_TRUE(analyze_lotz(wing, s).alpha_geometric_deg.isApprox(plain.alpha_geometric_deg));
}

TEST(Lotz, RectangularWingOnTheRootChordMatchesThePapersCoefficients) {
    const LotzResult r = analyze_lotz(rectangular_wing(6.0));
    EXPECT_NEAR(r.ca_lotz, r.cl, 1e-3 * r.cl);
    EXPECT_NEAR(r.cw_lotz, r.cdi, 2e-3 * r.cdi);
}

TEST(Tani, TheMethodsWeightsAreExactForTheEllipticFamily) {
    EXPECT_EXACT(tani_p(-1), 0.0);
    EXPECT_EXACT(tani_p(0), 1.0);
    EXPECT_EXACT(tani_p(4), 0.2734375);
    EXPECT_EXACT(tani_g(0, 0.3), 0.5);
    EXPECT_DOUBLE_EQ(tani_g(1, 0.5), 0.125);
    EXPECT_DOUBLE_EQ(tani_g(2, 0.5), 2.5 * 0.0625 - 0.75 * 0.25 - 0.0625);
    for (const auto& table : {std::vector<double>(ETA_N4.begin(), ETA_N4.end()),
                              std::vector<double>(ETA_N5.begin(), ETA_N5.end())}) {
        const Eigen::VectorXd x = Eigen::Map<const Eigen::VectorXd>(table.data(), static_cast<Eigen::Index>(table.size()));
        const Eigen::VectorXd elliptic = (1.0 - x.array().square()).sqrt().matrix();
        for (double eta : {0.0, 0.35, 0.8}) EXPECT_NEAR(lambda_weights(x, eta).dot(elliptic), 0.5, 1e-12);
        EXPECT_NEAR(mu_weights(x).dot(elliptic), 0.5, 1e-12);
        // The loading eta^2 sqrt(1 - eta^2): induced angle g_2, mean (2/pi) pi/16.
        const Eigen::VectorXd second = elliptic.cwiseProduct(x.cwiseAbs2());
        EXPECT_NEAR(lambda_weights(x, 0.6).dot(second), tani_g(1, 0.6), 1e-12);
        EXPECT_NEAR(mu_weights(x).dot(second), 0.125, 1e-12);
    }
}

TEST(Tani, PassesCountsAndTheZeroLoading) {
    const aircraft::AircraftSpec wing = rectangular_wing(8.0);
    TaniSettings s;
    s.point_count = 3;
    EXPECT_EQ(analyze_tani(wing, s).collocation_eta.size(), 4);
    s.point_count = 50;
    s.samples = 10;
    TaniResult r = analyze_tani(wing, s);
    EXPECT_EQ(r.collocation_eta.size(), 5);
    EXPECT_EQ(r.y.size(), 81);
    EXPECT_TRUE(r.convergence.converged());
    EXPECT_TRUE(r.circulation.isApprox(r.circulation.reverse(), 1e-12));
    EXPECT_EXACT(r.gamma_over_bv[0], 0.0);
    EXPECT_NEAR(r.lift_n, r.cl * 0.5 * 1.225 * 144.0 * wing.wing_area(), 1e-9 * r.lift_n);

    s = TaniSettings{};
    s.max_iterations = 0;
    s.tolerance = 0.0;
    r = analyze_tani(wing, s);
    EXPECT_EQ(r.convergence.iterations(), 1);
    EXPECT_EQ(r.convergence.state(), ConvergenceState::not_converged);
    s.max_iterations = 5;
    r = analyze_tani(wing, s);
    EXPECT_EQ(r.convergence.iterations(), 5);
    EXPECT_EQ(r.convergence.state(), ConvergenceState::not_converged);

    s = TaniSettings{};
    s.alpha_deg = 2.0;
    s.zero_lift_deg = 2.0;
    r = analyze_tani(wing, s);
    EXPECT_TRUE(r.convergence.converged());
    EXPECT_EQ(r.convergence.iterations(), 1);
    EXPECT_EXACT(r.cl, 0.0);
    EXPECT_TRUE(std::isinf(r.lift_to_induced_drag));
}

// Converged means within the tolerance of the loading the sections carry,
// whatever share of the way each pass moves: a gentle relaxation stops no
// farther from it than the default one.
TEST(Tani, ConvergedIsWithinTheToleranceWhateverTheRelaxation) {
    const aircraft::AircraftSpec wing = rectangular_wing(8.0);
    TaniSettings exact;
    exact.tolerance = 1e-13;
    exact.max_iterations = 5000;
    const TaniResult reference = analyze_tani(wing, exact);
    ASSERT_TRUE(reference.convergence.converged());
    for (const double relaxation : {0.05, 0.5}) {
        TaniSettings s;
        s.relaxation = relaxation;
        s.max_iterations = 5000;
        const TaniResult r = analyze_tani(wing, s);
        ASSERT_TRUE(r.convergence.converged()) << relaxation;
        const double off = (r.gamma_over_bv - reference.gamma_over_bv).cwiseAbs().maxCoeff();
        EXPECT_LT(off, 3.0 * s.tolerance) << relaxation;
    }
}

// Wings whose passes overshoot by nearly as much as they move at the
// mean-value share (495, 112 and 164 passes once) converge within the
// default pass limit, to the loading a gentle relaxation reaches.
TEST(Tani, OrdinaryWingsConvergeWithinTheDefaultPasses) {
    aircraft::AircraftSpec tapered = tapered_wing(14.6, 2.81, 2.26);
    tapered.twist_deg = -1.8;
    const struct {
        aircraft::AircraftSpec wing;
        double sigma, alpha_deg, zero_lift_deg;
        int points;
    } cases[] = {{rectangular_wing(4.5), 0.875, 3.0, 0.0, 4},
                 {rectangular_wing(6.5), 1.2, 3.0, 0.0, 4},
                 {tapered, 1.176, -0.9, -3.2, 4}};
    for (const auto& c : cases) {
        TaniSettings s;
        s.sigma = c.sigma;
        s.alpha_deg = c.alpha_deg;
        s.zero_lift_deg = c.zero_lift_deg;
        s.point_count = c.points;
        const TaniResult r = analyze_tani(c.wing, s);
        EXPECT_TRUE(r.convergence.converged()) << c.wing.aspect_ratio() << " " << r.convergence.message();
        EXPECT_LE(r.convergence.iterations(), TaniSettings{}.max_iterations) << c.wing.aspect_ratio();
        EXPECT_LE(r.relaxation, s.relaxation);
        TaniSettings gentle = s;
        gentle.relaxation = 0.1;
        gentle.tolerance = 1e-12;
        gentle.max_iterations = 5000;
        const TaniResult slow = analyze_tani(c.wing, gentle);
        ASSERT_TRUE(slow.convergence.converged()) << c.wing.aspect_ratio();
        EXPECT_NEAR(r.cl, slow.cl, 1e-5 * std::abs(slow.cl)) << c.wing.aspect_ratio();
    }
}

TEST(Tani, AGrowingPassHalvesTheRelaxationAndANaNDiverges) {
    // At the default relaxation the plain passes grow without bound on a wing
    // of aspect ratio 4, and at a relaxation of 1 on one of 8; halving the
    // share after a growing pass brings both to the loading that a gentle
    // relaxation reaches.
    TaniSettings tight;
    tight.tolerance = 1e-12;
    tight.max_iterations = 5000;
    TaniSettings gentle = tight;
    gentle.relaxation = 0.1;
    TaniSettings full = tight;
    full.relaxation = 1.0;
    const struct {
        double aspect_ratio;
        TaniSettings settings;
    } cases[] = {{4.0, tight}, {8.0, full}};
    for (const auto& c : cases) {
        const TaniResult r = analyze_tani(rectangular_wing(c.aspect_ratio), c.settings);
        ASSERT_TRUE(r.convergence.converged()) << c.aspect_ratio << " " << r.convergence.message();
        const TaniResult slow = analyze_tani(rectangular_wing(c.aspect_ratio), gentle);
        ASSERT_TRUE(slow.convergence.converged());
        EXPECT_NEAR(r.cl, slow.cl, 1e-8 * slow.cl) << c.aspect_ratio;
    }
    // A loading that is not a number never converges.
    TaniSettings broken;
    broken.alpha_deg = std::numeric_limits<double>::quiet_NaN();
    const TaniResult r = analyze_tani(rectangular_wing(8.0), broken);
    EXPECT_EQ(r.convergence.state(), ConvergenceState::diverged);
    EXPECT_EQ(r.convergence.iterations(), 1);
    EXPECT_EQ(r.convergence.message().rfind("発散しました", 0), 0u) << r.convergence.message();
}
