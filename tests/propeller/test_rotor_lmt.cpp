// The local momentum theory of rotors: geometry checks, element layout and
// elliptical bases, one blade passage (the momentum balance holds at every
// midpoint), the velocity outside the tip, the hover march, the closed forms
// and the validation example of NAL TR-657.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "common/errors.h"
#include "common/language.h"
#include "propeller/rotor_lmt.h"
#include "support/test_support.h"
#include "validation/propeller_references.h"

namespace halvane::rotor_lmt {
namespace {

using testing::error_message;
constexpr double PI = std::numbers::pi;

RotorGeometry tr657(int blades = 4, int divisions = 20) {
    return RotorGeometry(5.0, blades, 400.0 * 2 * PI / 60.0, 0.3, 10.0 * PI / 180.0, 5.73, 0.2, divisions, 1.225);
}

TEST(RotorGeometry, RefusesInOrder) {
    EXPECT_EQ(error_message<InvalidValue>([] { RotorGeometry(0.0, 2, 10.0, 0.1, 0.1); }),
              "radius, blades and omega must be positive");
    EXPECT_EQ(error_message<InvalidValue>([] { RotorGeometry(1.0, 0, 10.0, 0.1, 0.1); }),
              "radius, blades and omega must be positive");
    EXPECT_EQ(error_message<InvalidValue>([] { RotorGeometry(1.0, 2, 10.0, 0.1, 0.1, 5.73, 1.0); }),
              "root_cutout must be in [0,1)");
    EXPECT_EQ(error_message<InvalidValue>([] { RotorGeometry(1.0, 2, 10.0, 0.1, 0.1, 5.73, 0.0, 1); }),
              "divisions >= 2 and positive density required");
    EXPECT_EQ(error_message<InvalidValue>([] { RotorGeometry(1.0, 2, 10.0, 0.1, 0.1, 5.73, 0.0, 4, 0.0); }),
              "divisions >= 2 and positive density required");
    // Infinite values came back as thrust and torque of NaN or infinity.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(error_message<InvalidValue>([&] { RotorGeometry(inf, 2, 10.0, 0.1, 0.1); }),
              "radius, blades and omega must be positive");
    EXPECT_EQ(error_message<InvalidValue>([&] { RotorGeometry(1.0, 2, inf, 0.1, 0.1); }),
              "radius, blades and omega must be positive");
    EXPECT_EQ(error_message<InvalidValue>([&] { RotorGeometry(1.0, 2, 10.0, 0.1, 0.1, 5.73, 0.0, 4, inf); }),
              "divisions >= 2 and positive density required");
}

TEST(RotorLMT, LayoutAndBases) {
    const RotorLMT two(RotorGeometry(2.0, 2, 10.0, 0.1, 0.1, 5.73, 0.0, 2));
    EXPECT_TRUE(two.x().isApprox(Eigen::Vector2d(0.25, 0.75)));
    EXPECT_TRUE(two.basis_span().isApprox(Eigen::Vector2d(2.0, 1.0)));
    Eigen::Matrix2d s;
    s << std::sqrt(0.75), 0.0, std::sqrt(0.75), 1.0;
    EXPECT_TRUE(two.basis_shape().isApprox(s, 1e-15));

    const Eigen::MatrixXd a = RotorLMT(RotorGeometry(1.0, 2, 10.0, 0.1, 0.1, 5.73, 0.0, 20)).basis_shape();
    const Eigen::MatrixXd b = RotorLMT(tr657()).basis_shape();
    EXPECT_LT((a - b).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_NEAR(a(0, 0), std::sqrt(39.0) / 20.0, 1e-15);
    EXPECT_NEAR(a(19, 19), 1.0, 1e-15);
    EXPECT_EXACT(a(3, 4), 0.0);
}

TEST(RotorLMT, RadialInputs) {
    const RotorLMT lmt(tr657(4, 5));
    const VectorXd x = lmt.x();
    EXPECT_TRUE(RadialInput(0.3).at(x).isApprox(VectorXd::Constant(5, 0.3)));
    VectorXd seen;
    RadialInput f(RadialInput::Function([&](const VectorXd& at) {
        seen = at;
        return VectorXd(0.1 * at);
    }));
    EXPECT_TRUE(f.at(x).isApprox(0.1 * x));
    EXPECT_EXACT(seen, x);
    EXPECT_THROW(RadialInput(VectorXd(VectorXd::Ones(4))).at(x), InvalidValue);
}

TEST(RotorLMT, BladePassageBalancesMomentumEverywhere) {
    const RotorLMT lmt(tr657());
    const BladeSolution s = lmt.solve_blade(0.0);
    EXPECT_LT(s.residual_norm, 1e-9 * s.lift_per_span.cwiseAbs().maxCoeff());
    EXPECT_TRUE((s.self_downwash.array() > 0.0).all());
    VectorXd running(20);
    double sum = 0.0;
    for (int j = 0; j < 20; ++j) running[j] = sum += s.delta_v[j];
    EXPECT_TRUE(s.self_downwash.isApprox(running));
    // Lift per span is the blade element's at the inflow angle.
    const double omega = 400.0 * 2 * PI / 60.0;
    for (int j = 0; j < 20; ++j) {
        const double u = omega * 5.0 * s.x[j];
        EXPECT_NEAR(s.lift_per_span[j], 0.5 * 1.225 * u * u * 0.3 * 5.73 * (10 * PI / 180 - s.induced_angle[j]),
                    1e-9 * std::abs(s.lift_per_span[j]));
    }
    EXPECT_EQ(s.prior_wake.size(), 20);

    // A section past its lift limit holds it, and the momentum still
    // balances its lift.
    const RotorLMT limited(RotorGeometry(5.0, 4, 400.0 * 2 * PI / 60.0, 0.3, 0.35, 5.73, 0.2, 20, 1.225, 0.01, 0.8));
    const BladeSolution held = limited.solve_blade(0.0);
    EXPECT_LT(held.residual_norm, 1e-9 * held.lift_per_span.cwiseAbs().maxCoeff());
    for (int j = 0; j < 20; ++j) {
        const double u = omega * 5.0 * held.x[j];
        EXPECT_LE(held.lift_per_span[j], 0.5 * 1.225 * u * u * 0.3 * 0.8 * (1.0 + 1e-12)) << j;
    }
    EXPECT_NEAR(held.lift_per_span[10], 0.5 * 1.225 * std::pow(omega * 5.0 * held.x[10], 2) * 0.3 * 0.8, 1e-9);

    // A zero slope carries no lift; a zero chord is refused.
    const RotorLMT zero_slope(RotorGeometry(5.0, 4, 40.0, 0.3, 0.17, 0.0, 0.2, 20));
    EXPECT_TRUE((zero_slope.solve_blade(0.0).lift_per_span.array() == 0.0).all());
    const RotorLMT no_chord(RotorGeometry(5.0, 4, 40.0, 0.0, 0.17, 5.73, 0.2, 20));
    EXPECT_EQ(error_message<InvalidValue>([&] { no_chord.solve_blade(0.0); }),
              "chord positive and lift-curve slope non-negative required");
}

// A section pressed down past its negative stall holds its smallest lift
// coefficient, as one past its largest holds that, and the momentum still
// balances its lift: the TR-657 blade at -10 degrees of pitch with limits
// 0.8 and -0.5. Without the floor its sections went on past -0.6. A limit that is no number, or a
// floor above the limit, is refused instead of holding nothing.
TEST(RotorLMT, SectionsPastTheirNegativeStallHoldIt) {
    const double omega = 400.0 * 2 * PI / 60.0, pitch = -10.0 * PI / 180.0;
    const auto rotor = [&](RadialInput limit, RadialInput floor) {
        return RotorLMT(RotorGeometry(5.0, 4, omega, 0.3, pitch, 5.73, 0.2, 20, 1.225, 0.01, limit, floor));
    };
    const BladeSolution free = rotor(0.8, -std::numeric_limits<double>::infinity()).solve_blade(0.0);
    const BladeSolution held = rotor(0.8, -0.5).solve_blade(0.0);
    EXPECT_LT(held.residual_norm, 1e-9 * held.lift_per_span.cwiseAbs().maxCoeff());
    int at_floor = 0, free_below = 0;
    for (int j = 0; j < 20; ++j) {
        const double q = 0.5 * 1.225 * std::pow(omega * 5.0 * held.x[j], 2) * 0.3;
        EXPECT_GE(held.lift_per_span[j], -0.5 * q * (1.0 + 1e-12)) << j;
        if (std::abs(held.lift_per_span[j] + 0.5 * q) <= 1e-9 * q) ++at_floor;
        if (free.lift_per_span[j] < -0.6 * q) ++free_below;
    }
    EXPECT_GT(at_floor, 0);
    EXPECT_GT(free_below, 0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double limit, floor;
        const char* why;
    } refused[] = {{nan, -0.5, rotor_lmt::LIFT_LIMIT_NOT_A_NUMBER},
                   {0.8, nan, rotor_lmt::LIFT_LIMIT_NOT_A_NUMBER},
                   {0.3, 0.5, rotor_lmt::LIFT_LIMITS_CROSSED}};
    for (const auto& k : refused) {
        EXPECT_EQ(error_message<InvalidValue>([&] { rotor(k.limit, k.floor).solve_blade(0.0); }), k.why)
            << k.limit << " " << k.floor;
        EXPECT_FALSE(contains_japanese(english_form(k.why))) << english_form(k.why);
    }
}

TEST(RotorLMT, RetreatingSideAndNormalVelocity) {
    const RotorLMT lmt(RotorGeometry(5.0, 4, 10.0, 0.3, 0.17, 5.73, 0.0, 10));
    const BladeSolution s = lmt.solve_blade(3 * PI / 2, 20.0, 0.1);
    for (int j = 0; j < 10; ++j) {
        if (s.tangential_speed[j] > 0.0) continue;
        EXPECT_EXACT(s.delta_v[j], 0.0);
        EXPECT_EXACT(s.lift_per_span[j], 0.0);
    }
    const BladeSolution given = lmt.solve_blade(PI / 2, 20.0, 0.3, VectorXd::Zero(1), VectorXd::Constant(1, 1.0));
    const BladeSolution other = lmt.solve_blade(PI / 2, 20.0, -0.7, VectorXd::Zero(1), VectorXd::Constant(1, 1.0));
    EXPECT_EXACT(given.lift_per_span, other.lift_per_span);
}

// The sections' drag follows the air they meet: where the retreating blade
// sees the air from its trailing edge the drag pushes it round and takes
// torque off, dQ = 1/2 rho U |U| c cd r dr, against a fine strip sum of that.
TEST(RotorLMT, ProfileTorqueInReversedFlow) {
    const double radius = 5.0, omega = 40.0, speed = 120.0, x0 = 0.2, chord = 0.3, cd = 0.012;
    const RotorLMT lmt(RotorGeometry(radius, 4, omega, chord, 0.0, 0.0, x0, 400, 1.225, cd));
    for (double azimuth : {PI / 2, 3 * PI / 2}) {
        SCOPED_TRACE(azimuth);
        const BladeSolution s = lmt.solve_blade(azimuth, speed);
        double strips = 0.0;
        const int cells = 100000;
        for (int i = 0; i < cells; ++i) {
            const double x = x0 + (i + 0.5) * (1.0 - x0) / cells;
            const double u = speed * std::sin(azimuth) + omega * radius * x;
            strips += 0.5 * 1.225 * u * std::abs(u) * chord * cd * x * radius * (1.0 - x0) / cells * radius;
        }
        EXPECT_NEAR(s.profile_torque_per_blade / strips, 1.0, 1e-3);
        EXPECT_NEAR(s.torque_per_blade / strips, 1.0, 1e-3);  // no lift at zero slope
    }
}

TEST(RotorLMT, UpwashOutsideTheTip) {
    const RotorLMT lmt(tr657());
    const BladeSolution s = lmt.solve_blade(0.0);
    const VectorXd w = lmt.tip_upwash(Eigen::Vector3d(1.01, 1.2, 3.0), s.delta_v);
    EXPECT_TRUE((w.array() < 0.0).all());
    EXPECT_LT(std::abs(w[2]), std::abs(w[0]));
    EXPECT_EQ(lmt.tip_upwash(VectorXd::Constant(1, 1.5), s.delta_v).size(), 1);
    EXPECT_EQ(error_message<InvalidValue>([&] { lmt.tip_upwash(VectorXd::Constant(1, 1.0), s.delta_v); }),
              "x must be > 1 and delta_v must match divisions");
}

TEST(RotorLMT, HoverMarch) {
    const RotorLMT lmt(tr657());
    const HoverResult never = lmt.solve_hover(0.5, 0.0, 30);
    EXPECT_FALSE(never.converged);
    EXPECT_FALSE(never.convergence.converged());
    EXPECT_EQ(never.iterations, 30);
    EXPECT_THROW(lmt.solve_hover(0.5, 1e-9, 0), std::logic_error);
    EXPECT_EQ(error_message<InvalidValue>([&] { lmt.solve_hover(1.0); }), "decay_rate must be in [0,1)");

    const double omega = 400.0 * 2 * PI / 60.0, tip = omega * 5.0;
    for (double decay : {0.0, 0.5, 0.8}) {
        SCOPED_TRACE(decay);
        const HoverResult r = lmt.solve_hover(decay);
        EXPECT_TRUE(r.converged);
        EXPECT_TRUE(r.convergence.converged());
        EXPECT_NEAR(r.thrust_coefficient, r.thrust / (1.225 * PI * 25.0 * tip * tip), 1e-15);
        EXPECT_NEAR(r.power_coefficient, r.torque * omega / (1.225 * PI * 25.0 * tip * tip * tip), 1e-15);
        // The annulus's momentum: the whole induced velocity is at least
        // sqrt(B l / (4 pi rho r)) at every element.
        for (Eigen::Index j = 0; j < r.x.size(); ++j) {
            const double v = r.self_downwash[j] + r.prior_wake[j];
            const double momentum = std::sqrt(4.0 * std::max(r.lift_per_span[j], 0.0) / (4.0 * PI * 1.225 * 5.0 * r.x[j]));
            EXPECT_GE(v, momentum * (1.0 - 1e-6)) << j;
        }
    }
    // With no decay the wake is what the momentum holds up.
    const HoverResult fresh = lmt.solve_hover(0.0);
    EXPECT_GT(fresh.momentum_held, 0);
    EXPECT_GT(fresh.prior_wake.maxCoeff(), 0.0);

    const Json d = lmt.solve_hover(0.5).as_dict();
    std::vector<std::string> keys;
    for (const auto& [key, value] : d.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"x", "lift_per_span", "self_downwash", "prior_wake", "thrust", "torque",
                                              "profile_torque", "thrust_coefficient", "power_coefficient",
                                              "iterations", "converged"}));
}

// One element's chord, pitch, slope or drag that is no number: the march
// settled on the other elements (the largest move passed over the NaN one)
// and reported thrust or torque of NaN as converged.
TEST(RotorLMT, AHoverOfFiguresThatAreNoNumbersNeverSettles) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    enum Field { chord, pitch, slope, drag };
    for (const Field field : {chord, pitch, slope, drag}) {
        SCOPED_TRACE(field);
        VectorXd c = VectorXd::Constant(20, 0.3), p = VectorXd::Constant(20, 0.1), a = VectorXd::Constant(20, 5.73),
                 d = VectorXd::Constant(20, 0.01);
        (field == chord ? c : field == pitch ? p : field == slope ? a : d)[5] = nan;
        const HoverResult r =
            RotorLMT(RotorGeometry(5.0, 4, 30.0, c, p, a, 0.2, 20, 1.225, d)).solve_hover(0.5);
        EXPECT_FALSE(r.converged);
        EXPECT_EQ(r.convergence.state(), ConvergenceState::diverged);
        EXPECT_NE(r.convergence.message().find("推力・トルクが有限の数値になりませんでした"), std::string::npos)
            << r.convergence.message();
    }
}

// The validation example of NAL TR-657 (C = 0.5): the report's CT 0.008269
// comes from a wake below what momentum theory needs (figure of merit 2);
// the march now meets hover blade-element momentum theory with tip loss.
TEST(RotorLMT, TheTR657RotorAgainstHoverMomentumTheory) {
    const HoverResult r = RotorLMT(tr657()).solve_hover(0.5);
    const reference::HoverCoefficients bemt =
        reference::hover_bemt(4, 4 * 0.3 / (PI * 5.0), 5.73, 0.01, 0.2, [](double) { return 10.0 * PI / 180.0; });
    EXPECT_NEAR(r.thrust_coefficient / bemt.ct, 1.0, 0.1);
    EXPECT_NEAR(r.power_coefficient / bemt.cp, 1.0, 0.1);
    EXPECT_LE(std::pow(r.thrust_coefficient, 1.5) / std::sqrt(2.0) / r.power_coefficient, 1.0);
}

// The same rotor with its blades reaching the axis, at the window's decay
// rates: the march settles (the innermost element's wake swung for ever
// between lifting it up and pressing it down), and the inner fifth of the
// blade adds the thrust and power that hover blade-element momentum theory
// with tip loss gives it.
TEST(RotorLMT, ABladeWithoutARootCutOutSettles) {
    const double omega = 400.0 * 2 * PI / 60.0;
    auto rotor = [&](double cutout) {
        return RotorLMT(RotorGeometry(5.0, 4, omega, 0.3, 10.0 * PI / 180.0, 5.73, cutout, 20, 1.225));
    };
    auto bemt = [](double cutout) {
        return reference::hover_bemt(4, 4 * 0.3 / (PI * 5.0), 5.73, 0.01, cutout,
                                     [](double) { return 10.0 * PI / 180.0; });
    };
    const reference::HoverCoefficients whole = bemt(0.0), cut = bemt(0.2);
    for (double decay : {0.35, 0.5, 0.65, 0.8}) {
        const HoverResult r = rotor(0.0).solve_hover(decay), c = rotor(0.2).solve_hover(decay);
        ASSERT_TRUE(r.converged) << decay << ": " << r.convergence.message();
        ASSERT_TRUE(c.converged) << decay;
        EXPECT_NEAR((r.thrust_coefficient / c.thrust_coefficient) / (whole.ct / cut.ct), 1.0, 0.01) << decay;
        EXPECT_NEAR((r.power_coefficient / c.power_coefficient) / (whole.cp / cut.cp), 1.0, 0.01) << decay;
    }
}

// A symmetric section at the opposite collective: momentum theory is the
// same with the flow reversed, so the rotor gives the opposite thrust for the
// same torque, and the whole induced velocity (now upward) is at least what
// the annulus's momentum needs for the lift it carries.
TEST(RotorLMT, ReversedCollectiveMirrorsTheThrust) {
    const double omega = 400.0 * 2 * PI / 60.0;
    for (double decay : {0.0, 0.5, 0.8}) {
        SCOPED_TRACE(decay);
        auto rotor = [&](double theta) {
            return RotorLMT(RotorGeometry(5.0, 4, omega, 0.3, theta, 5.73, 0.2, 20, 1.225)).solve_hover(decay);
        };
        const HoverResult up = rotor(8.0 * PI / 180.0), down = rotor(-8.0 * PI / 180.0);
        ASSERT_TRUE(up.converged);
        ASSERT_TRUE(down.converged);
        ASSERT_GT(up.thrust, 0.0);
        EXPECT_NEAR(down.thrust / -up.thrust, 1.0, 1e-6);
        EXPECT_NEAR(down.torque / up.torque, 1.0, 1e-6);
        for (Eigen::Index j = 0; j < down.x.size(); ++j) {
            const double v = down.self_downwash[j] + down.prior_wake[j];
            const double momentum =
                std::sqrt(4.0 * std::abs(down.lift_per_span[j]) / (4.0 * PI * 1.225 * 5.0 * down.x[j]));
            EXPECT_LE(v, -momentum * (1.0 - 1e-6)) << j;
        }
    }
}

// More blades of the same chord at a fixed decay rate: more thrust, but
// less than in proportion, as the annuli's momentum asks.
TEST(RotorLMT, ThrustBelowLinearInTheBladeCount) {
    const double t2 = RotorLMT(tr657(2)).solve_hover(0.5).thrust;
    const double t4 = RotorLMT(tr657(4)).solve_hover(0.5).thrust;
    const double t6 = RotorLMT(tr657(6)).solve_hover(0.5).thrust;
    EXPECT_GT(t4, t2);
    EXPECT_GT(t6, t4);
    EXPECT_LT(t4 / t2, 2.0);
    EXPECT_LT(t6 / t2, 3.0);
}

// The profile power of constant chord and drag tends to sigma cd0 (1 -
// x0^4) / 8 as the elements shrink.
TEST(RotorLMT, ProfilePower) {
    const RotorLMT lmt(RotorGeometry(5.0, 4, 40.0, 0.3, 0.0, 5.73, 0.2, 400, 1.225, 0.012));
    const HoverResult r = lmt.solve_hover(0.5);
    const double tip = 40.0 * 5.0;
    const double cp_profile = r.profile_torque * 40.0 / (1.225 * PI * 25.0 * tip * tip * tip);
    EXPECT_NEAR(cp_profile / (4 * 0.3 / (PI * 5.0) * 0.012 * (1.0 - std::pow(0.2, 4)) / 8.0), 1.0, 0.01);
}

// The thrust and the profile power take in the whole blade, root cut-out to
// tip, at the dialog's 20 elements: a blade too narrow to induce anything
// gives the blade-element thrust B rho (Omega R)^2 R c a theta (1 - x0^3) / 6,
// and constant chord and drag the profile power sigma cd0 (1 - x0^4) / 8.
TEST(RotorLMT, IntegralsCoverTheWholeBlade) {
    const double omega = 40.0, radius = 5.0, tip = omega * radius, theta = 0.15, x0 = 0.2;
    for (int divisions : {8, 20, 50}) {
        SCOPED_TRACE(divisions);
        const RotorLMT narrow(RotorGeometry(radius, 4, omega, 1e-7, theta, 5.73, x0, divisions, 1.225, 0.0));
        const BladeSolution pass = narrow.solve_blade(0.0);
        const double blade_element = 1.225 * tip * tip * radius * 1e-7 * 5.73 * theta * (1.0 - std::pow(x0, 3)) / 6.0;
        EXPECT_NEAR(pass.thrust_per_blade / blade_element, 1.0, 0.01);

        const RotorLMT lmt(RotorGeometry(radius, 4, omega, 0.3, 0.0, 5.73, x0, divisions, 1.225, 0.012));
        const HoverResult r = lmt.solve_hover(0.5);
        const double cp_profile = r.profile_torque * omega / (1.225 * PI * radius * radius * tip * tip * tip);
        EXPECT_NEAR(cp_profile / (4 * 0.3 / (PI * radius) * 0.012 * (1.0 - std::pow(x0, 4)) / 8.0), 1.0, 0.01);
    }
}

TEST(RotorLMT, ClosedForms) {
    EXPECT_DOUBLE_EQ(equivalent_decay_rate(0.5, 3), 0.5);
    EXPECT_DOUBLE_EQ(equivalent_decay_rate(0.5, 6), 0.25);
    EXPECT_THROW(equivalent_decay_rate(1.2, 3), InvalidValue);
    EXPECT_THROW(equivalent_decay_rate(0.5, 0), InvalidValue);
    EXPECT_DOUBLE_EQ(blade_passage_time(2, PI), 1.0);
    EXPECT_THROW(blade_passage_time(0, 1.0), InvalidValue);
    EXPECT_DOUBLE_EQ(wake_skew_angle(0.0, 0.05), 0.0);
    EXPECT_DOUBLE_EQ(wake_skew_angle(0.2, 0.0), PI / 2);
    EXPECT_DOUBLE_EQ(mean_hover_induced_velocity(0.0, 40.0, 5.0), 0.0);
    EXPECT_DOUBLE_EQ(mean_hover_induced_velocity(0.008, 40.0, 5.0), 200.0 * std::sqrt(0.004));
    EXPECT_EQ(error_message<InvalidValue>([] { mean_hover_induced_velocity(-0.1, 40.0, 5.0); }),
              "ct must be non-negative; omega and radius positive");
}

}  // namespace
}  // namespace halvane::rotor_lmt
