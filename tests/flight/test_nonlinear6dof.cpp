#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "common/numeric.h"
#include "flight/engine_fixtures.h"
#include "flight/nonlinear6dof.h"
#include "validation/glauert_series.h"

namespace halvane::flight {
namespace {

constexpr double PI = std::numbers::pi;
using Eigen::Vector3d;
using Eigen::VectorXd;
using testing::elliptic_airframe;
using testing::glider_polar;
using testing::linear_polar;
using testing::sections_of;

// A plain wing with one panel and one polar.
DovuzeradoduWingModel single_panel(const StripPolar& polar, int strips = 28) {
    aircraft::AircraftSpec a;
    a.span_m = 10.0;
    return DovuzeradoduWingModel(a, {{0.0, 1.0, polar}}, strips);
}

TEST(StripWing, LayoutAndFourierBasis) {
    for (auto [requested, n, m] : {std::tuple{5, 12, 10}, std::tuple{15, 15, 13}, std::tuple{16, 16, 14},
                                   std::tuple{28, 28, 14}}) {
        const DovuzeradoduWingModel w = single_panel(linear_polar(2 * PI), requested);
        EXPECT_EQ(w.strips, n);
        EXPECT_EQ(EngineTestAccess::sine(w).cols(), m);
        // The pseudo-inverse gives the least-squares coefficients: a left inverse.
        EXPECT_TRUE((EngineTestAccess::sine_inverse(w) * EngineTestAccess::sine(w))
                        .isApprox(Eigen::MatrixXd::Identity(m, m), 1e-10));
    }
    const DovuzeradoduWingModel w = single_panel(linear_polar(2 * PI));
    EXPECT_NEAR(w.eta_boundaries[14], 0.0, 1e-15);
    EXPECT_NEAR(w.dy.sum(), 10.0, 1e-12);
    for (int i = 0; i < 14; ++i) {
        EXPECT_NEAR(w.eta[i], -w.eta[27 - i], 1e-15);
        EXPECT_NEAR(w.chord[i], w.chord[27 - i], 1e-15);
    }
    EXPECT_NEAR(w.dy.minCoeff(), w.dy[0], 1e-15);
    EXPECT_NEAR(w.dy.maxCoeff(), w.dy[13], 1e-15);
    EXPECT_NEAR(w.area, 10.0 * 0.95, 1e-12);
    EXPECT_NEAR(w.mac, 0.95, 1e-12);
    // Washout grows linearly to the tips.
    EXPECT_NEAR(w.twist_rad[0], -2.5 * std::abs(w.eta[0]) * D2R, 1e-15);
}

TEST(StripWing, PanelsAndAirfoilTransition) {
    aircraft::AircraftSpec a;
    a.span_m = 10.0;
    a.airfoil_blend_m = 1.0;  // 0.2 semispans
    StripPolar inner = linear_polar(0.0), outer = linear_polar(0.0);
    inner.cl.setConstant(1.0);
    outer.cl.setConstant(0.4);
    const DovuzeradoduWingModel w(a, {{0.0, 0.5, inner}, {0.5, 1.0, outer}}, 40);
    const VectorXd alpha = VectorXd::Constant(40, 3.0);
    const VectorXd cl = EngineTestAccess::coefficients(w, alpha).first;
    int blended = 0;
    for (int i = 0; i < 40; ++i) {
        const double position = std::abs(w.eta[i]);
        double expected = position <= 0.5 ? 1.0 : 0.4;
        if (position > 0.5 && position < 0.7) {
            const double f = (position - 0.5) / 0.2;
            expected = (1 - f) * 1.0 + f * 0.4;
            EXPECT_EQ(EngineTestAccess::blend_previous(w)[i], 0);
            ++blended;
        } else {
            EXPECT_EQ(EngineTestAccess::blend_previous(w)[i], -1);
        }
        EXPECT_EQ(EngineTestAccess::case_index(w)[i], position <= 0.5 ? 0 : 1);
        EXPECT_NEAR(cl[i], expected, 1e-12) << i;
    }
    EXPECT_GT(blended, 2);

    // Without a transition width nothing is blended.
    a.airfoil_blend_m = 0.0;
    const DovuzeradoduWingModel plain(a, {{0.0, 0.5, inner}, {0.5, 1.0, outer}}, 40);
    EXPECT_EQ(EngineTestAccess::blend_previous(plain).maxCoeff(), -1);
}

TEST(StripWing, MissingPolarsAndCases) {
    aircraft::AircraftSpec a;
    EXPECT_THROW(DovuzeradoduWingModel(a, {}), InvalidValue);
    DovuzeradoduWingModel w(a, {{0.0, 0.5, linear_polar(2 * PI)}, {0.5, 1.0, std::nullopt}});
    EXPECT_THROW(w.evaluate(10.0, 0.5, 0.0, 0.0, 1.2), InvalidValue);
}

// An elliptic wing on a linear polar: the classical lifting-line results.
class EllipticWing : public ::testing::Test {
protected:
    static constexpr double SLOPE = 2 * PI;
    aircraft::AircraftSpec airframe = elliptic_airframe(10.0, 1.2);
    DovuzeradoduWingModel wing{airframe, {{0.0, 1.0, linear_polar(SLOPE)}}};
    double aspect() const { return wing.span * wing.span / wing.area; }
};

TEST_F(EllipticWing, LiftAndInducedDrag) {
    const double alpha = 4.0 * D2R;
    const StripWingLoads loads = wing.evaluate(20.0 * std::cos(alpha), 20.0 * std::sin(alpha), 0.0, 0.0, 1.2);
    EXPECT_TRUE(loads.converged);
    const double cl = SLOPE * alpha / (1.0 + SLOPE / (PI * aspect()));
    EXPECT_NEAR(loads.cl, cl, 0.005 * cl);
    EXPECT_NEAR(loads.cd, loads.cl * loads.cl / (PI * aspect()), 0.005 * loads.cd);
    EXPECT_NEAR(loads.lift, loads.cl * 0.5 * 1.2 * 400.0 * wing.area, 1e-9);
    EXPECT_NEAR(loads.roll_moment, 0.0, 1e-9 * loads.lift);
    // The elliptic loading has the same section lift coefficient everywhere.
    EXPECT_NEAR(loads.section_cl_max - loads.section_cl_min, 0.0, 0.05 * cl);
}

// Untapered wings on a linear polar: the strip iteration settles (at the
// fixed relaxation 0.25 it grew on its fastest mode, the tip strips swinging
// between the ±25° limits of their induced angle on every call, and the
// engine read every step of such a wing as a stall) and meets Glauert's
// lifting line of the rectangle (Glauert's series of 40 odd terms).
TEST(StripWing, AnUntaperedWingSettlesOnTheLiftingLine) {
    const double alpha = 4.0 * D2R;
    for (const double aspect : {6.0, 10.0, 14.1, 20.0}) {
        aircraft::AircraftSpec a;
        a.span_m = 10.0;
        a.root_chord_m = a.tip_chord_m = a.span_m / aspect;
        a.twist_deg = 0.0;
        DovuzeradoduWingModel wing(a, {{0.0, 1.0, linear_polar(2 * PI)}});
        StripWingLoads loads;
        int calls = 0;
        do loads = wing.evaluate(20.0 * std::cos(alpha), 20.0 * std::sin(alpha), 0.0, 0.0, 1.2);
        while (!loads.converged && ++calls < 10);
        EXPECT_TRUE(loads.converged) << aspect << ": " << loads.max_error_deg << "° left after 10 calls";

        const double glauert =
            validation::glauert_series(
                0.5 * a.span_m, [&](double) { return a.root_chord_m; }, [&](double) { return alpha; }, 2 * PI, 0.0,
                40)
                .cl(aspect);
        EXPECT_NEAR(loads.cl, glauert, 0.01 * glauert) << aspect;
        // The tips, washed down most, work at the smallest angle.
        EXPECT_LT(wing.last_effective_alpha_deg[0], wing.last_effective_alpha_deg[wing.strips / 2]) << aspect;
    }
}

TEST_F(EllipticWing, RollDamping) {
    const double speed = 20.0, p_hat = 0.02;
    const double p = p_hat * 2.0 * speed / wing.span;
    const StripWingLoads loads = wing.evaluate(speed, 0.0, p, 0.0, 1.2);
    const double q = 0.5 * 1.2 * speed * speed;
    // The strip sum of y L per unit roll rate: more lift where a positive roll
    // rate moves the wing down.
    const double clp = loads.roll_moment / (q * wing.area * wing.span) / p_hat;
    const double expected = SLOPE / (8.0 * (1.0 + 2.0 * SLOPE / (PI * aspect())));
    EXPECT_NEAR(clp, expected, 0.005 * expected);
    EXPECT_NEAR(loads.lift, 0.0, 1e-9);
    // A positive aileron command lifts the y > 0 side.
    EXPECT_GT(wing.evaluate(speed, 1.0, 0.0, 0.5, 1.2).roll_moment, 0.0);
}

// The engine's roll damping is the wing's lifting-line value, not that plus
// the airframe's whole-aircraft derivative.
TEST_F(EllipticWing, EngineRollDampingIsTheWings) {
    Nonlinear6DOFState s(params_from_airframe_6dof(airframe, EngineFlightSpec{}), airframe,
                         {{0.0, 1.0, linear_polar(SLOPE)}});
    ASSERT_LT(s.params.cl_p, 0.0);
    const double speed = 20.0, p_hat = 0.02;
    StateVector13 x = EngineTestAccess::state_vector(s);
    x.segment<3>(3) = Vector3d(speed, 0.0, 0.0);
    x[10] = p_hat * 2.0 * speed / wing.span;
    const BodyLoads loads = EngineTestAccess::forces(s, x, Vector3d::Zero(), 0.0, 0.0);
    const double q = 0.5 * s.params.longitudinal.rho * speed * speed;
    const double clp = loads.moment[0] / (q * wing.area * wing.span) / p_hat;
    const double expected = -SLOPE / (8.0 * (1.0 + 2.0 * SLOPE / (PI * aspect())));
    EXPECT_NEAR(clp, expected, 0.01 * std::abs(expected));
}

TEST(StripWing, WarmStartAndGuards) {
    // From a cold start the tip strips of this wing of aspect ratio 6
    // settle slowly: the iteration ends unconverged, which is reported, not
    // an error.
    aircraft::AircraftSpec broad;
    broad.span_m = 10.0;
    broad.root_chord_m = broad.tip_chord_m = 10.0 / 6.0;
    DovuzeradoduWingModel w(broad, {{0.0, 1.0, glider_polar()}}, 28);
    const StripWingLoads first = w.evaluate(12.0, 0.5, 0.0, 0.0, 1.2);
    EXPECT_FALSE(first.converged);
    EXPECT_EQ(first.iterations, 30);
    EXPECT_GT(first.max_error_deg, 1e-4 * R2D);
    EXPECT_TRUE(std::isfinite(first.lift));
    // Each later call starts where the last one ended.
    StripWingLoads settled = first;
    for (int i = 0; i < 20 && settled.iterations > 1; ++i) settled = w.evaluate(12.0, 0.5, 0.0, 0.0, 1.2);
    EXPECT_EQ(settled.iterations, 1);
    EXPECT_TRUE(settled.converged);
    // The unconverged first answer was already within 1 % of it.
    EXPECT_NEAR(settled.lift, first.lift, 1e-2 * first.lift);
    // A change of the flow alone shifts the start by the change of the geometric angles.
    const VectorXd before = EngineTestAccess::previous_effective(w);
    const StripWingLoads shifted = w.evaluate(12.0, 0.6, 0.0, 0.0, 1.2);
    EXPECT_GT(shifted.lift, settled.lift);
    EXPECT_LT(shifted.iterations, 30);
    EXPECT_GT((EngineTestAccess::previous_effective(w) - before).minCoeff(), 0.0);

    // At rest 0.5 m/s stands in for the speed.
    DovuzeradoduWingModel rest = single_panel(linear_polar(2 * PI));
    const StripWingLoads still = rest.evaluate(0.0, 0.0, 0.0, 0.0, 1.2);
    EXPECT_TRUE(std::isfinite(still.cl));
    EXPECT_NEAR(still.lift, still.cl * 0.5 * 1.2 * 0.25 * rest.area, 1e-12);

    // Far beyond the table the section coefficients stay at its end values.
    const StripWingLoads steep = rest.evaluate(1.0, 3.0, 0.0, 0.0, 1.2);
    EXPECT_NEAR(steep.section_cl_max, 2 * PI * 20.0 * D2R, 1e-12);

    // A negative section drag gives no negative profile drag.
    StripPolar negative = linear_polar(0.0);
    negative.cd.setConstant(-0.05);
    DovuzeradoduWingModel odd = single_panel(negative);
    const StripWingLoads none = odd.evaluate(10.0, 0.0, 0.0, 0.0, 1.2);
    EXPECT_EXACT(none.drag, 0.0);
    EXPECT_EXACT(none.cd, 0.0);
}

// The strip wing with its section lookup and induced angles written out
// plainly: every value by interp(), one table at a time, and the sines of the
// Glauert angles taken afresh on every pass.
class PlainStripWing : public DovuzeradoduWingModel {
public:
    using DovuzeradoduWingModel::DovuzeradoduWingModel;

protected:
    std::pair<VectorXd, VectorXd> _coefficients(const VectorXd& alpha_deg) const override {
        VectorXd cl(alpha_deg.size()), cd(alpha_deg.size());
        for (Eigen::Index i = 0; i < alpha_deg.size(); ++i) {
            const StripPolar& own = *cases[static_cast<size_t>(_case_index[i])].polar;
            cl[i] = interp(alpha_deg[i], own.alpha_deg, own.cl);
            cd[i] = interp(alpha_deg[i], own.alpha_deg, own.cd);
            if (_blend_previous[i] >= 0) {
                const StripPolar& previous = *cases[static_cast<size_t>(_blend_previous[i])].polar;
                const double f = _blend_factor[i];
                cl[i] = (1 - f) * interp(alpha_deg[i], previous.alpha_deg, previous.cl) + f * cl[i];
                cd[i] = (1 - f) * interp(alpha_deg[i], previous.alpha_deg, previous.cd) + f * cd[i];
            }
        }
        return {cl, cd};
    }
    VectorXd _induced_angle(const VectorXd& gamma, double speed) const override {
        const VectorXd a = _sine_inverse * (gamma / (2.0 * span * std::max(speed, 0.5)));
        const VectorXd numerator = _sine * _harmonics.cwiseProduct(a);
        return numerator.array() / _theta.array().sin().max(1e-5);
    }
};

TEST(StripWing, LookupsGiveThePlainInterpolation) {
    // Two panels with a transition, on polars whose angles differ; angles at
    // the knots, between them, beyond both ends, and not a number.
    aircraft::AircraftSpec a = aircraft::glider_airframe();
    a.airfoil_blend_m = 1.5;
    StripPolar outer = linear_polar(5.5, 0.01, 0.02, 15.0);
    outer.alpha_deg.array() += 0.25;
    const std::vector<StripSection> panels{{0.0, 0.55, glider_polar()}, {0.55, 1.0, outer}};
    const DovuzeradoduWingModel fast(a, panels, 28);
    const PlainStripWing plain(a, panels, 28);
    ASSERT_GT(EngineTestAccess::blend_previous(fast).maxCoeff(), -1);
    for (double alpha : {-30.0, -12.0, -11.5, -3.0, 0.0, 0.25, 4.7, 12.0, 15.25, 20.0, 35.0, std::nan("")}) {
        const VectorXd angles = VectorXd::LinSpaced(28, alpha, alpha + 0.9);
        const auto [cl, cd] = EngineTestAccess::coefficients(fast, angles);
        const auto [cl_plain, cd_plain] = EngineTestAccess::coefficients(plain, angles);
        for (int i = 0; i < 28; ++i) {
            if (std::isnan(alpha)) {
                EXPECT_TRUE(std::isnan(cl[i]) && std::isnan(cd[i])) << i;
                continue;
            }
            // The same operations in the same order: no rounding apart.
            EXPECT_EXACT(cl[i], cl_plain[i]) << alpha << " " << i;
            EXPECT_EXACT(cd[i], cd_plain[i]) << alpha << " " << i;
        }
    }
}

TEST(StripWing, FlightOfEvaluationsMatchesThePlainWing) {
    // A varying flow, roll rate and aileron over many warm-started calls, as
    // a flight gives them: the loads of the two wings agree to rounding.
    aircraft::AircraftSpec a = aircraft::glider_airframe();
    a.airfoil_blend_m = 1.0;
    StripPolar outer = glider_polar();
    outer.cl *= 0.9;
    const std::vector<StripSection> panels{{0.0, 0.6, glider_polar()}, {0.6, 1.0, outer}};
    DovuzeradoduWingModel fast(a, panels, 28);
    PlainStripWing plain(a, panels, 28);
    for (int k = 0; k < 400; ++k) {
        const double t = 0.02 * k;
        const double u = 9.0 + 2.0 * std::sin(0.7 * t), w = 0.8 + 0.6 * std::sin(1.3 * t);
        const double p = 0.4 * std::sin(2.1 * t), aileron = 0.5 * std::cos(0.9 * t);
        const StripWingLoads x = fast.evaluate(u, w, p, aileron, 1.2);
        const StripWingLoads y = plain.evaluate(u, w, p, aileron, 1.2);
        ASSERT_EQ(x.iterations, y.iterations) << k;
        EXPECT_NEAR(x.lift, y.lift, 1e-12 * std::abs(y.lift)) << k;
        EXPECT_NEAR(x.drag, y.drag, 1e-12 * std::abs(y.drag)) << k;
        EXPECT_NEAR(x.roll_moment, y.roll_moment, 1e-12 * std::abs(y.lift) * a.span_m) << k;
        EXPECT_NEAR(x.effective_alpha_deg, y.effective_alpha_deg, 1e-12) << k;
    }
}

// ------------------------------------------------------- the 6-DOF engine

class NonlinearEngine : public ::testing::Test {
protected:
    aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    Zephrim6DOFParams params = params_from_airframe_6dof(airframe, EngineFlightSpec{});
    std::vector<StripSection> cases = sections_of(airframe, glider_polar());

    Nonlinear6DOFState make() { return Nonlinear6DOFState(params, airframe, cases); }
    static StateVector13 flying(const Nonlinear6DOFState& s, double u, double v, double w, double p = 0.0) {
        StateVector13 x = EngineTestAccess::state_vector(s);
        x.segment<3>(3) = Vector3d(u, v, w);
        x[10] = p;
        return x;
    }
};

// Sideslip from the right rolls left, a roll rate is damped (also by the strip
// wing alone), a positive aileron rolls right, no side force without sideslip.
TEST_F(NonlinearEngine, LateralSigns) {
    Nonlinear6DOFState s = make();
    const BodyLoads level = EngineTestAccess::forces(s, flying(s, 12.0, 0.0, 0.5), Vector3d::Zero(), 0.0, 0.0);
    EXPECT_EXACT(level.force[1], 0.0);
    EXPECT_NEAR(level.moment[0], 0.0, 1e-9 * std::abs(level.force[2]));
    EXPECT_LT(EngineTestAccess::forces(s, flying(s, 12.0, 1.0, 0.5), Vector3d::Zero(), 0.0, 0.0).moment[0], 0.0);
    EXPECT_LT(EngineTestAccess::forces(s, flying(s, 12.0, 0.0, 0.5, 0.3), Vector3d::Zero(), 0.0, 0.0).moment[0],
              0.0);
    s.params.cl_p = 0.0;
    EXPECT_LT(EngineTestAccess::forces(s, flying(s, 12.0, 0.0, 0.5, 0.3), Vector3d::Zero(), 0.0, 0.0).moment[0],
              0.0);
    s.aileron = 1.0;
    EXPECT_GT(EngineTestAccess::forces(s, flying(s, 12.0, 0.0, 0.5), Vector3d::Zero(), 0.0, 0.0).moment[0], 0.0);
}

TEST_F(NonlinearEngine, DragCarriesTheAirframeAndPitchFollowsTheNormalForce) {
    params.longitudinal.horizontal_tail_enabled = false;
    params.longitudinal.wcmac = 0.0;
    Nonlinear6DOFState with = make();
    params.longitudinal.cdpara = 0.0;
    Nonlinear6DOFState without = make();
    const double u = 12.0, w = 0.5;
    const BodyLoads a = EngineTestAccess::forces(with, flying(with, u, 0.0, w), Vector3d::Zero(), 0.0, 0.0);
    const BodyLoads b = EngineTestAccess::forces(without, flying(without, u, 0.0, w), Vector3d::Zero(), 0.0, 0.0);
    const double alpha = std::atan2(w, u);
    const ZephrimParams& lon = with.params.longitudinal;
    const double parasite = 0.5 * 1.2 * (u * u + w * w) * lon.warea() * lon.cdpara;
    EXPECT_GT(parasite, 0.0);
    EXPECT_NEAR(b.force[0] - a.force[0], parasite * std::cos(alpha), 1e-9);
    EXPECT_NEAR(b.force[2] - a.force[2], parasite * std::sin(alpha), 1e-9);
    EXPECT_EXACT(a.telemetry.number("tail_cl"), 0.0);
    EXPECT_EXACT(a.telemetry.number("tail_alpha_deg"), 0.0);

    // Negative wing lift ahead of the centre of gravity pitches the nose down.
    Nonlinear6DOFState down = make();
    const BodyLoads n = EngineTestAccess::forces(down, flying(down, 12.0, 0.0, -2.5), Vector3d::Zero(), 0.0, 0.0);
    ASSERT_LT(n.telemetry.number("wing_cl"), 0.0);
    ASSERT_GT(down.params.longitudinal.lhg - down.params.longitudinal.lhnw(), 0.0);
    EXPECT_LT(n.moment[1], 0.0);
}

TEST_F(NonlinearEngine, StepsDiagnosticsAndRepeatability) {
    Nonlinear6DOFState a = make(), b = make();
    EXPECT_EQ(a.last.size(), 9u);
    for (int i = 0; i < 20; ++i) {
        a.step(0.016, Vector3d(1.0, 0.5, 0.0), 0.0, 0.2, -0.1);
        b.step(0.016, Vector3d(1.0, 0.5, 0.0), 0.0, 0.2, -0.1);
    }
    EXPECT_EQ(a.last, b.last);
    EXPECT_EQ(a.last.size(), 16u);
    EXPECT_EQ(a.last.keys().back(), "section_cl_max");
    EXPECT_TRUE(a.last.flag_or("nonlinear_converged", false));
    EXPECT_GE(a.last.number("nonlinear_iterations"), 1.0);
    EXPECT_TRUE(a.position_ned.allFinite());
    // The diagnostics are those of the wing's last evaluation.
    EXPECT_NEAR(a.last.number("wing_alpha_deg"),
                a.wing_model.last_effective_alpha_deg.dot(a.wing_model.chord.cwiseProduct(a.wing_model.dy)) /
                    a.wing_model.chord.cwiseProduct(a.wing_model.dy).sum(),
                1e-9);

    // At rest in calm air nothing divides by zero.
    params.longitudinal.vel0 = 0.0;
    Nonlinear6DOFState rest = make();
    const BodyLoads still = EngineTestAccess::forces(rest, EngineTestAccess::state_vector(rest), Vector3d::Zero(),
                                                     0.0, 0.0);
    EXPECT_TRUE(still.force.allFinite());
    EXPECT_EXACT(still.telemetry.number("airspeed"), 0.5);
    EXPECT_EXACT(still.telemetry.number("alpha_deg"), 0.0);
}

// A wing set at an incidence flies as the same wing without it at that much
// more angle of attack.
TEST(StripWing, IncidenceTurnsEveryChord) {
    DovuzeradoduWingModel set = single_panel(glider_polar()), plain = single_panel(glider_polar());
    set.incidence_rad = 4.0 * D2R;
    const StripWingLoads a = set.evaluate(12.0, 0.0, 0.0, 0.0, 1.2);
    const StripWingLoads b = plain.evaluate(12.0 * std::cos(4.0 * D2R), 12.0 * std::sin(4.0 * D2R), 0.0, 0.0, 1.2);
    EXPECT_NEAR(a.cl, b.cl, 1e-9);
    EXPECT_NEAR(a.cd, b.cd, 1e-9);
}

// The engine's trim found on its own loads: at the angle of attack where the
// whole aircraft carries the lift coefficient 0.85 with that tail (the
// downwash of the strip wing's lift), the pitching moment vanishes within the
// strip wing's own tolerance.
TEST_F(NonlinearEngine, TrimTailAngleBalancesThePitch) {
    Nonlinear6DOFState s = make();
    const std::optional<double> tail = s.trim_tail_angle(0.85);
    ASSERT_TRUE(tail.has_value());
    s.tail_angle_deg = *tail;
    const ZephrimParams& lon = s.params.longitudinal;
    const double speed = 12.0, q = 0.5 * lon.rho * speed * speed * lon.warea();
    auto loads = [&](double alpha) {
        const StateVector13 x = flying(s, speed * std::cos(alpha), 0.0, speed * std::sin(alpha));
        double downwash = 0.0;
        BodyLoads l;
        for (int pass = 0; pass < 3; ++pass) {
            l = EngineTestAccess::forces(s, x, Vector3d::Zero(), 0.0, downwash);
            downwash = 2.0 * l.telemetry.number("wing_cl") / (PI * lon.waspect());
        }
        return l;
    };
    auto lift = [&](double alpha) {
        const BodyLoads l = loads(alpha);
        return (l.force[0] * std::sin(alpha) - l.force[2] * std::cos(alpha)) / q;
    };
    double lo = -0.2, hi = 0.3;
    for (int i = 0; i < 40; ++i) (lift(0.5 * (lo + hi)) < 0.85 ? lo : hi) = 0.5 * (lo + hi);
    EXPECT_NEAR(loads(0.5 * (lo + hi)).moment[1] / (q * lon.wchord), 0.0, 1e-3);
}

}  // namespace
}  // namespace halvane::flight
