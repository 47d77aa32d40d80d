// Lighthill's inverse design engine: the grid, the conjugate function, the
// closure conditions, the reconstruction against the flat plate and the
// exact Joukowski section, the coefficients, the channel and the table.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <functional>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include "airfoil_theory/lighthill_inverse.h"
#include "airfoil_theory/qspec_panel.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::lighthill_inverse;

namespace {

constexpr double kPi = std::numbers::pi;

// A refusal in its English form: the engine's texts are written in Japanese,
// the English of each is the table's.
std::string message(const std::function<void()>& f) {
    return english_form(halvane::testing::error_message<InvalidValue>(f));
}

// The Joukowski section of the circle |Z - m| = 1, m = c - e^(-iβ), under
// z = Z + c²/Z: its zero-lift speed on the circle, q0 = 2|cos(θ/2)| g(θ) with
// θ measured from the trailing edge, and its contour, in the zero-lift frame.
struct Joukowski {
    double c = 0.9, beta = 6 * kPi / 180;
    std::complex<double> m = c - std::polar(1.0, -beta);
    std::complex<double> Z(double theta) const { return m + std::polar(1.0, theta - beta); }
    std::complex<double> z(double theta) const {
        // Turned so that zero lift comes with the stream along x.
        return (Z(theta) + c * c / Z(theta)) * std::polar(1.0, beta);
    }
    // The circle's speed 2|sin θ| (stream along the zero-lift line, the
    // Kutta point at θ = 0) over |dz/dZ|.
    double q0(double theta) const {
        const std::complex<double> Zt = Z(theta);
        return 2.0 * std::fabs(std::sin(theta)) / std::abs(1.0 - c * c / (Zt * Zt));
    }
};

}  // namespace

TEST(LighthillInverse, GridPrincipalAngleAndConjugate) {
    EXPECT_EQ(message([] { theta_grid(15); }), "n must be at least 16");
    const Samples g = theta_grid(16);
    EXPECT_NEAR(g[0], kPi / 16, 1e-15);
    EXPECT_NEAR(g[15], 31 * kPi / 16, 1e-15);
    EXPECT_EXACT(theta_grid(16, false)[1], 2 * kPi / 16);
    EXPECT_EXACT(theta_grid(17)[8], kPi);  // odd: the middle sample is π
    const Samples p = principal_angle((Samples(4) << kPi, -kPi, 0.0, 1.5 * kPi).finished());
    EXPECT_EXACT(p[0], -kPi);
    EXPECT_EXACT(p[1], -kPi);
    EXPECT_EXACT(p[2], 0.0);
    EXPECT_NEAR(p[3], -kPi / 2, 1e-15);

    for (int n : {16, 17, 720, 719}) {  // odd and prime lengths too
        const Samples t = theta_grid(n);
        EXPECT_LT((periodic_hilbert(t.cos()) - t.sin()).abs().maxCoeff(), 1e-13) << n;
        EXPECT_LT((periodic_hilbert(t.sin()) + t.cos()).abs().maxCoeff(), 1e-13) << n;
        EXPECT_LT((periodic_hilbert((3 * t).cos()) - (3 * t).sin()).abs().maxCoeff(), 1e-13) << n;
        EXPECT_LT(periodic_hilbert(Samples::Constant(n, 2.5)).abs().maxCoeff(), 1e-14) << n;
    }
    Samples alternating(16);
    for (int k = 0; k < 16; ++k) alternating[k] = k % 2 ? -1.0 : 1.0;
    EXPECT_LT(periodic_hilbert(alternating).abs().maxCoeff(), 1e-15);
    EXPECT_EXACT(periodic_hilbert(Samples::Constant(1, 3.0))[0], 0.0);
    EXPECT_THROW(periodic_hilbert(Samples()), InvalidValue);
}

TEST(LighthillInverse, ClosureAndTheFlatPlate) {
    const Samples t = theta_grid(2048);
    const Samples lq = 0.3 + 0.2 * t.cos();
    const ClosureMoments m = closure_conditions(t, lq);
    EXPECT_NEAR(m.mean, 0.6 * kPi, 1e-12);
    EXPECT_NEAR(m.cos1, 0.2 * kPi, 1e-12);
    EXPECT_NEAR(m.sin1, 0.0, 1e-13);
    EXPECT_EXACT(m.max_abs(), m.mean);
    EXPECT_LT(enforce_lighthill_closure(t, lq).abs().maxCoeff(), 1e-14);
    const AerofoilResult open = design_from_logq0(lq);
    EXPECT_NEAR(open.closure_error_complex.real(), 0.0, 1e-5);
    EXPECT_NEAR(open.closure_error_complex.imag(), -0.93094, 1e-5);
    EXPECT_NEAR(open.chord, 2.94350, 1e-5);
    DesignOptions enforce;
    enforce.enforce_closure = true;
    EXPECT_NEAR(design_from_logq0(lq, std::nullopt, enforce).chord, 3.9999922, 1e-7);

    // The flat plate: chord just under 4, closed, lift 2π sin α at chord 4.
    for (const auto& [n, chord] : std::vector<std::pair<int, double>>{{2048, 3.9999922}, {720, 3.9999365}, {16, 3.8725946}}) {
        const AerofoilResult r = design_from_logq0(Samples::Zero(n));
        EXPECT_NEAR(r.chord, chord, 1e-7) << n;
        EXPECT_LT(std::abs(r.closure_error_complex), 1e-14);
        EXPECT_EXACT(r.y.abs().maxCoeff(), 0.0);
        EXPECT_NEAR(r.x[0], 1.0, 1e-15);
        EXPECT_NEAR(r.cl(0.1), 8 * kPi * std::sin(0.1) / r.chord, 1e-15);
    }
    DesignOptions raw;
    raw.normalize = false;
    const AerofoilResult plain = design_from_logq0(Samples::Zero(64), std::nullopt, raw);
    EXPECT_EXACT(plain.x[5], plain.x_raw[5]);

    EXPECT_EQ(message([] { design_from_logq0(Samples::Zero(10)); }), "n must be at least 16");
    EXPECT_EQ(message([] { design_from_logq0(Samples::Zero(20), theta_grid(16)); }),
              "theta and log_q0 must have the same shape");
    Samples big = Samples::Zero(32);
    big[3] = 710.0;
    EXPECT_EQ(message([&] { design_from_logq0(big); }), "q0 must be finite and strictly positive on the sampled grid");
    Samples q = Samples::Ones(32);
    q[4] = 0.0;
    EXPECT_NEAR(design_from_q0(q).log_q0[4], std::log(1e-12), 1e-12);
    DesignOptions no_floor;
    no_floor.floor = 0.0;
    EXPECT_EQ(message([&] { design_from_q0(q, std::nullopt, no_floor); }), "q0 contains zero/negative values");
}

TEST(LighthillInverse, JoukowskiSectionFromItsExactSpeed) {
    // The exact zero-lift speed of a Joukowski section designs that section;
    // the error halves as the grid doubles.
    const Joukowski j;
    double previous = 0.0;
    for (int n : {720, 1440, 2880}) {
        const Samples t = theta_grid(n);
        Samples q(n);
        for (int k = 0; k < n; ++k) q[k] = j.q0(t[k]);
        const AerofoilResult r = design_from_q0(q, t);
        // The exact contour in the same frame, scaled to the same chord.
        double lo = 1e300, hi = -1e300;
        for (int k = 0; k < n; ++k) {
            lo = std::min(lo, j.z(t[k]).real());
            hi = std::max(hi, j.z(t[k]).real());
        }
        double err = 0.0;
        const std::complex<double> z0 = j.z(t[0]);
        for (int k = 0; k < n; ++k) {
            const std::complex<double> exact = (j.z(t[k]) - z0) * (r.chord / (hi - lo));
            err = std::max(err, std::abs(exact - std::complex<double>(r.x_raw[k], r.y_raw[k])) / r.chord);
        }
        if (n == 720) {
            EXPECT_LT(err, 4e-3);
        }
        if (previous > 0.0) {
            EXPECT_NEAR(err / previous, 0.5, 0.15) << n;
        }
        previous = err;
        // Its zero-lift lift is zero by construction and the slope 2π·(4/chord)… as Eq. (9).
        EXPECT_NEAR(r.cl(0.0), 0.0, 1e-15);
    }
}

TEST(LighthillInverse, IncidenceAndCoefficients) {
    const Samples t = theta_grid(64);
    const Samples q = 1.0 + 0.1 * (2 * t).cos();
    EXPECT_LT((velocity_at_incidence(t, q, 0.0) - q).abs().maxCoeff(), 1e-15);
    const Samples odd = theta_grid(17);
    const Samples v = velocity_at_incidence(odd, Samples::Ones(17), 0.2);
    EXPECT_TRUE(std::isnan(v[8]));
    EXPECT_TRUE(std::isfinite(v[7]));
    const Samples one = (Samples(1) << 3.2).finished();
    EXPECT_NEAR(velocity_at_incidence(one, Samples::Ones(1), 0.1)[0], std::cos(1.5) / std::cos(1.6), 1e-15);

    EXPECT_LT((logq0_from_direct_incidence(t, 0.0, 1.5) - std::log(1.5)).abs().maxCoeff(), 1e-15);
    EXPECT_EQ(message([&] { logq0_from_direct_incidence(t, 0.1, Samples(Samples::Constant(64, -1.0))); }), "S must be positive");
    IncidenceOptions signed_ratio;
    signed_ratio.abs_ratio = false;
    EXPECT_EQ(message([&] { logq0_from_direct_incidence(t, 0.3, 1.0, signed_ratio); }),
              "cosine ratio is non-positive; use abs_ratio=True or alter the design interval");
    EXPECT_NO_THROW(logq0_from_direct_incidence(t, 0.3, [](const Samples& th) { return 1.0 + 0.0 * th; }));

    EXPECT_NEAR(lift_coefficient(4.0, 0.1), 2 * kPi * std::sin(0.1), 1e-15);
    EXPECT_EQ(message([] { lift_coefficient(0.0, 0.1); }), "chord must be positive");
    const Samples T = theta_grid(720);
    EXPECT_NEAR(moment_coefficient_zero_lift(T, 0.05 * (2 * T).sin(), 3.9), -4 * kPi * 0.05 / (3.9 * 3.9), 1e-14);
    EXPECT_NEAR(moment_coefficient_zero_lift(T, 0.05 * (2 * T).cos(), 3.9), 0.0, 1e-15);
    const auto [a, b] = fourier_coefficients(T, (3 * T).cos());
    EXPECT_NEAR(a[3], 1.0, 1e-14);
    EXPECT_EXACT(b[0], 0.0);
    EXPECT_LT(a.abs().sum() - a[3] + b.abs().sum(), 1e-12);
    EXPECT_EQ(fourier_coefficients(T, (3 * T).cos(), 0).first.size(), 1);
}

TEST(LighthillInverse, OnlyCounterClockwiseSimpleContoursAreAerofoils) {
    const Samples t = theta_grid(720);
    // The demonstration distribution is a true aerofoil: a panel method on
    // the drawn contour gives back q0.
    const AerofoilResult r = design_from_logq0(demo_distribution(t), t);
    EXPECT_FALSE(contour_problem(r.x_raw, r.y_raw).has_value());
    const qspec_panel::PanelFlow f = qspec_panel::solve(r.x, r.y, 0.0);
    const auto reliable = f.reliable();
    double worst = 0.0;
    for (Eigen::Index j = 0; j + 1 < t.size(); ++j) {
        if (!reliable[static_cast<size_t>(j)]) continue;
        const double x_mid = f.mid_x[j];
        if (x_mid < 0.05 || x_mid > 0.95) continue;  // the ends hold the stagnation points
        const double q_mid = std::exp(0.5 * (r.log_q0[j] + r.log_q0[j + 1]));
        worst = std::max(worst, std::fabs(std::fabs(f.q[j]) - q_mid) / q_mid);
    }
    EXPECT_LT(worst, 0.01);
    // The opposite sign of its thickness term turns the contour inside out.
    const Samples flipped = 0.1 * (2 * t).cos() - 0.025 * (3 * t).sin() + 0.015 * (4 * t).cos();
    const AerofoilResult bad = design_from_logq0(flipped, t);
    const std::optional<std::string> inside_out = contour_problem(bad.x_raw, bad.y_raw);
    ASSERT_TRUE(inside_out.has_value());
    EXPECT_EQ(english_form(*inside_out), "contour runs clockwise: the map is not univalent");
    // The same inside-out term made so strong that the raw contour spans
    // beyond 1e154 (its area would overflow): still no aerofoil; near the
    // overflow limit of the exponential the contour itself is no number.
    for (const double a : {30.0, 400.0, 700.0}) {
        const AerofoilResult huge = design_from_logq0(a * (2 * t).cos(), t);
        EXPECT_TRUE(contour_problem(huge.x_raw, huge.y_raw).has_value()) << a;
    }
    EXPECT_EQ(message([&] { design_from_logq0(709.0 * (2 * t).cos(), t); }), "computed contour is not finite");
    // The true aerofoil at any size.
    EXPECT_FALSE(contour_problem(1e200 * r.x_raw, 1e200 * r.y_raw).has_value());
    EXPECT_FALSE(contour_problem(1e-200 * r.x_raw, 1e-200 * r.y_raw).has_value());
    // A figure of eight.
    Samples x(8), y(8);
    x << 0, 1, 2, 2, 1, 0, 0.5, 0.2;
    y << 0, 1, 0, 1, 0, 1, -0.5, -0.2;
    EXPECT_TRUE(contour_problem(x, y).has_value());
    EXPECT_FALSE(contour_problem(design_from_logq0(Samples::Zero(64)).x_raw, Samples::Zero(64)).has_value());
}

TEST(LighthillInverse, ChannelContractionDemoAndTable) {
    const Samples t = (Samples(3) << 0.0, kPi / 2, kPi - 0.1).finished();
    const auto [q, chi] = short_contraction_distribution((Samples(4) << 0.0, kPi / 2, kPi, kPi / 3).finished());
    EXPECT_NEAR(q[0], 4.0, 1e-14);
    EXPECT_NEAR(q[1], 4.0, 1e-14);
    EXPECT_NEAR(chi[1], std::log(4.0), 1e-14);
    EXPECT_NEAR(q[2], 0.25, 1e-14);
    EXPECT_NEAR(q[3], std::pow(2.0, 2.5), 1e-13);
    EXPECT_EQ(message([] { short_contraction_distribution(Samples::Ones(2), 0.0); }), "velocity_ratio must be positive");

    const Samples th = theta_grid(64).head(32).array() * 0.999 + 0.001;  // inside (0, π)
    const ChannelResult flat = channel_from_q(th, Samples::Ones(32));
    EXPECT_LT(flat.y.abs().maxCoeff(), 1e-15);
    for (Eigen::Index i = 1; i < 32; ++i) EXPECT_LT(flat.x[i], flat.x[i - 1]);
    const ChannelResult twice = channel_from_q(th, Samples::Ones(32), 2.0);
    EXPECT_NEAR(twice.x[31], 2 * flat.x[31], 1e-12);
    EXPECT_EXACT(channel_from_q((Samples(1) << 1.0).finished(), Samples::Ones(1)).x[0], 0.0);
    EXPECT_EQ(message([&] { channel_from_q(t, Samples::Ones(3)); }), "channel theta must satisfy 0 < theta < pi");
    EXPECT_EQ(message([&] { channel_from_q(th, Samples::Zero(32)); }), "q must be positive");
    EXPECT_EQ(message([&] { channel_from_q(th, Samples::Ones(32), 0.0); }), "h must be positive");
    EXPECT_EQ(message([&] { channel_from_q(th, Samples::Ones(32), 1.0, Samples::Ones(31)); }),
              "chi and theta must have the same shape");
    EXPECT_EQ(message([&] { channel_from_q(th.reverse().eval(), Samples::Ones(32)); }),
              "theta must increase when chi is omitted");

    const Samples demo = demo_distribution((Samples(2) << 0.0, kPi / 2).finished());
    EXPECT_NEAR(demo[0], -0.085, 1e-15);
    EXPECT_NEAR(demo[1], 0.1 + 0.025 + 0.015, 1e-15);

    halvane::testing::TempDir dir;
    const AerofoilResult r = design_from_logq0(demo_distribution(theta_grid(17)));
    save_result_csv(r, dir / "a.csv", 0.1);
    std::ifstream in(dir / "a.csv");
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    EXPECT_EQ(s.substr(0, s.find('\n')), "theta_rad,x_over_c,y_over_c,q0,chi_rad,q_alpha");
    EXPECT_NE(s.find(",nan\n"), std::string::npos);  // θ = π, never -nan
    EXPECT_EQ(s.find("-nan"), std::string::npos);
    EXPECT_NE(s.find(cformat("%.18e", r.theta[0])), std::string::npos);
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 18);
}

// A refusal reaches the inverse-design page's error box as it is: each is
// written in Japanese, and its English form is the engine's short English.
TEST(LighthillInverse, RefusalsAreJapaneseWithTheirEnglishForms) {
    const Samples t16 = theta_grid(16);
    const Samples th = theta_grid(64).head(32).array() * 0.999 + 0.001;  // inside (0, π)
    Samples big = Samples::Zero(32);
    big[3] = 710.0;
    Samples with_zero = Samples::Ones(32);
    with_zero[4] = 0.0;
    DesignOptions no_floor;
    no_floor.floor = 0.0;
    IncidenceOptions signed_ratio;
    signed_ratio.abs_ratio = false;
    const Samples t720 = theta_grid(720);
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[] { periodic_hilbert(Samples()); }, "at least one sample is required"},
        {[&] { closure_conditions(t16, Samples::Zero(15)); }, "theta and f must be 1-D arrays with equal length"},
        {[] { theta_grid(15); }, "n must be at least 16"},
        {[&] { enforce_lighthill_closure(t16, Samples::Zero(15)); }, "theta and log_q0 must have the same shape"},
        {[&] { reconstruct_aerofoil(t16, Samples::Ones(16), Samples::Zero(15)); },
         "theta, q0 and chi must have the same shape"},
        {[&] { design_from_logq0(big); }, "q0 must be finite and strictly positive on the sampled grid"},
        {[&] { design_from_logq0(709.0 * (2 * t720).cos(), t720); }, "computed contour is not finite"},
        {[] { reconstruct_aerofoil(Samples::Ones(1), Samples::Ones(1), Samples::Zero(1)); },
         "computed chord is non-positive"},
        {[&] { design_from_q0(with_zero, std::nullopt, no_floor); }, "q0 contains zero/negative values"},
        {[&] { velocity_at_incidence(t16, Samples::Ones(15), 0.1); }, "theta and q0 must have the same shape"},
        {[&] { logq0_from_direct_incidence(t16, 0.1, Samples(Samples::Ones(15))); }, "S must have the shape of theta"},
        {[&] { logq0_from_direct_incidence(t16, 0.1, -1.0); }, "S must be positive"},
        {[&] { logq0_from_direct_incidence(t16, 0.3, 1.0, signed_ratio); },
         "cosine ratio is non-positive; use abs_ratio=True or alter the design interval"},
        {[] { lift_coefficient(0.0, 0.1); }, "chord must be positive"},
        {[&] { fourier_coefficients(t16, Samples::Zero(15)); }, "theta and values must have the same shape"},
        {[&] { fourier_coefficients(t16, Samples::Zero(16), -1); }, "nmax must not be negative"},
        {[&] { channel_from_q(th, Samples::Ones(31)); }, "theta and q must be equal-length 1-D arrays"},
        {[&] { channel_from_q(t16, Samples::Ones(16)); }, "channel theta must satisfy 0 < theta < pi"},
        {[&] { channel_from_q(th, Samples::Zero(32)); }, "q must be positive"},
        {[&] { channel_from_q(th, Samples::Ones(32), 0.0); }, "h must be positive"},
        {[&] { channel_from_q(th, Samples::Ones(32), 1.0, Samples::Ones(31)); }, "chi and theta must have the same shape"},
        {[&] { channel_from_q(th.reverse().eval(), Samples::Ones(32)); }, "theta must increase when chi is omitted"},
        {[] { short_contraction_distribution(Samples::Ones(2), 0.0); }, "velocity_ratio must be positive"},
    };
    for (const auto& [call, english] : cases) {
        const std::string refusal = halvane::testing::error_message<InvalidValue>(call);
        EXPECT_TRUE(contains_japanese(refusal)) << refusal;
        EXPECT_EQ(english_form(refusal), english) << refusal;
    }

    // Why a contour is no aerofoil, which the design adapter quotes.
    const Samples flipped = 0.1 * (2 * t720).cos() - 0.025 * (3 * t720).sin() + 0.015 * (4 * t720).cos();
    const AerofoilResult bad = design_from_logq0(flipped, t720);
    // A bow tie: its two lobes' areas cancel, its diagonals cross.
    Samples bow_x(4), bow_y(4);
    bow_x << 0, 2, 2, 0;
    bow_y << 0, 2, 0, 2;
    Samples holed = bad.x_raw;
    holed[5] = std::nan("");
    const std::tuple<Samples, Samples, const char*> contours[] = {
        {bad.x_raw, bad.y_raw, "contour runs clockwise: the map is not univalent"},
        {bow_x, bow_y, "contour crosses itself: the map is not univalent"},
        {holed, bad.y_raw, "contour is not finite"},
    };
    for (const auto& [x, y, english] : contours) {
        const std::optional<std::string> problem = contour_problem(x, y);
        ASSERT_TRUE(problem.has_value()) << english;
        EXPECT_TRUE(contains_japanese(*problem)) << *problem;
        EXPECT_EQ(english_form(*problem), english) << *problem;
    }
}
