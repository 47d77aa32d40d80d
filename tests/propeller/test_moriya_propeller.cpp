// The Moriya lifting line: Wrench's induction of helices against their
// Biot-Savart integral, station checks, the equation each collocation row
// stands for, lift limits, the spec's stations and advance ratio, the
// convergence with the number of terms, the blade count, the
// ideal-efficiency bound and the performance curve.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/language.h"
#include "propeller/moriya_propeller.h"
#include "propeller/moriya_report.h"
#include "propeller/propeller_analysis.h"
#include "propeller/section_model.h"
#include "support/test_support.h"

namespace halvane::moriya {
namespace {

using testing::error_message;
constexpr double PI = std::numbers::pi;

VectorXd vec(std::initializer_list<double> v) {
    VectorXd out(Eigen::Index(v.size()));
    Eigen::Index i = 0;
    for (double x : v) out[i++] = x;
    return out;
}

// Z semi-infinite helices of unit circulation from radius rv, advancing h
// per radian, at the point (0, rc, 0) of the lifting line: the Biot-Savart
// integral by straight segments (finer near the start, 2000 radians long).
std::pair<double, double> helices_by_segments(int z, double rc, double rv, double h) {
    Eigen::Vector3d v = Eigen::Vector3d::Zero();
    const Eigen::Vector3d p(0.0, rc, 0.0);
    for (int k = 0; k < z; ++k) {
        const double start = 2.0 * PI * k / z;
        auto at = [&](double s) { return Eigen::Vector3d(-h * s, rv * std::cos(start - s), rv * std::sin(start - s)); };
        double s = 0.0;
        Eigen::Vector3d a = at(0.0) - p;
        while (s < 2000.0) {
            const double step = std::min(std::max(0.02 * std::abs(rc - rv) / rv, 1e-4) + 0.002 * s, 0.05);
            const Eigen::Vector3d b = at(s + step) - p;
            const Eigen::Vector3d l = b - a, c = a.cross(l);
            v += c * ((b.normalized() - a.normalized()).dot(l) / c.squaredNorm() / (4.0 * PI));
            a = b;
            s += step;
        }
    }
    return {-v.x(), v.z()};  // downstream, in the direction of rotation
}

TEST(MoriyaInduction, WrenchMeetsTheBiotSavartIntegralOfHelices) {
    struct Case {
        int z;
        double rc, rv, h, tolerance;
    };
    // Inside and outside the helices, near them and far, one to four blades;
    // Wrench's forms are asymptotic in the blade count, loosest for one.
    for (const Case& c : {Case{1, 0.6, 0.9, 0.05, 2e-3}, Case{1, 0.95, 0.9, 0.2, 5e-3}, Case{2, 0.3, 0.5, 0.2, 2e-3},
                          Case{2, 0.85, 0.9, 0.2, 2e-3}, Case{4, 0.6, 0.5, 0.05, 2e-3}, Case{4, 0.95, 0.9, 0.2, 2e-3}}) {
        SCOPED_TRACE(std::to_string(c.z) + " " + std::to_string(c.rc) + " " + std::to_string(c.rv));
        const auto [axial, swirl] = helices_by_segments(c.z, c.rc, c.rv, c.h);
        const auto w = detail::helix_induction(c.z, c.rc, c.rv, c.h);
        const double scale = std::hypot(axial, swirl);
        EXPECT_NEAR(w.first, axial, c.tolerance * scale);
        EXPECT_NEAR(w.second, swirl, c.tolerance * scale);
    }
}

TEST(MoriyaInduction, LongPitchMeetsStraightVorticesUpToTheHelix) {
    // A pitch of ten thousand tip radii per radian leaves straight lines
    // along the axis from the blade tips: each induces Γ/(4π d) on the blade
    // at a distance d, across the plane of the lifting line and nothing
    // along it. Within a millionth of the helix's radius as well.
    for (int z : {1, 2, 4}) {
        for (double ratio : {0.5, 1.0 - 1e-3, 1.0 - 1e-7, 1.0 + 1e-7, 1.0 + 1e-3, 1.05}) {
            const double xv = 0.9, xc = ratio * xv;
            double swirl = 0.0;
            for (int k = 0; k < z; ++k) {
                const double a = 2.0 * PI * k / z;
                const double dx = xc - xv * std::cos(a), dy = xv * std::sin(a);
                swirl -= dx / (dx * dx + dy * dy) / (4.0 * PI);
            }
            const auto [axial, induced_swirl] = detail::helix_induction(z, xc, xv, 1e4);
            EXPECT_NEAR(induced_swirl, swirl, 1e-6 * std::abs(swirl)) << z << " " << ratio;
            EXPECT_LT(std::abs(axial), 1e-3 * std::abs(swirl)) << z << " " << ratio;
        }
    }
}

TEST(MoriyaSolver, RefusesBadStationsInOrder) {
    const VectorXd c3 = VectorXd::Constant(3, 0.1), b3 = VectorXd::Constant(3, 0.3);
    struct Case {
        VectorXd rr, c, b;
        double root;
        std::string message;
    };
    const std::string order = "r/R は0より大きく1より小さい昇順で指定してください";
    const std::vector<Case> cases = {
        {vec({0.3, 0.6}), VectorXd::Constant(2, 0.1), VectorXd::Constant(2, 0.3), 0.1, "半径方向の計算点は3点以上必要です"},
        {vec({0.3, 0.6, 0.9}), vec({0.1, 0.1}), b3, 0.1, "半径・コード・ピッチの点数が一致していません"},
        {vec({0.2, 0.2, 0.5}), c3, b3, 0.1, order},
        {vec({0.0, 0.5, 0.9}), c3, b3, 0.1, order},
        {vec({0.5, 0.8, 1.0}), c3, b3, 0.1, order},
        {vec({0.3, 0.6, 0.9}), c3, b3, 0.3, order},  // a station on the root
        {vec({0.3, 0.6, 0.9}), c3, b3, 0.0, order},
        {vec({0.3, 0.6, 0.9}), vec({0.1, 0.0, 0.1}), b3, 0.1, "コード長は正の値が必要です"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_message<InvalidValue>([&] { solve_moriya_distribution(c.rr, c.c, c.b, 0.5, c.root); }),
                  c.message);
    EXPECT_NO_THROW(solve_moriya_distribution(vec({0.3, 0.6, 0.9}), c3, b3, 0.5, 0.1));
}

section_model::SectionPolar polar(double slope, double zero_lift, double cd) {
    section_model::SectionPolar p;
    p.lift_slope = slope;
    p.zero_lift = zero_lift;
    p.cd_min = cd;
    return p;
}

TEST(MoriyaSolver, EveryRowIsTheLiftingLineEquationAndTheHelicesSettle) {
    const VectorXd rr = vec({0.2, 0.35, 0.5, 0.65, 0.8, 0.93});
    const VectorXd c = vec({0.12, 0.14, 0.13, 0.11, 0.09, 0.06});
    const VectorXd beta = vec({0.9, 0.7, 0.55, 0.45, 0.38, 0.33});
    const double a0 = -0.03, m0 = 2.0 * PI * 0.9;
    const MoriyaResult r =
        solve_moriya_distribution(rr, c, beta, 0.6, 0.15, 3, section_model::uniform(polar(m0, a0, 0.01)));
    EXPECT_TRUE(r.convergence.converged()) << r.convergence.message();
    EXPECT_GT(r.convergence.iterations(), 1);  // the helices follow the induced velocity
    EXPECT_LT(r.residual, 1e-12);
    EXPECT_LT(r.condition_number, 1e11);
    for (Eigen::Index i = 0; i < rr.size(); ++i) {
        EXPECT_NEAR(r.local_cl[i] / m0 + r.induced_rad[i], beta[i] - r.inflow_rad[i] - a0, 1e-12) << i;
        EXPECT_NEAR(r.inflow_rad[i], std::atan2(0.6 / PI, rr[i]), 1e-15);
        EXPECT_GT(r.induced_rad[i], 0.0) << i;
    }
    EXPECT_NEAR(r.efficiency, 0.6 * r.thrust_coefficient / (2 * PI * r.torque_coefficient), 1e-15);
}

// Vanishing chord: no induced angle, the sections see the geometric angle.
TEST(MoriyaSolver, NarrowBladesMeetTheBladeElementLimit) {
    const VectorXd rr = vec({0.25, 0.4, 0.55, 0.7, 0.85});
    const VectorXd beta = vec({0.6, 0.5, 0.42, 0.36, 0.31});
    const MoriyaResult r = solve_moriya_distribution(rr, VectorXd::Constant(5, 1e-5), beta, 0.5, 0.15);
    for (Eigen::Index i = 0; i < rr.size(); ++i) {
        const double geometric = beta[i] - std::atan2(0.5 / PI, rr[i]);
        EXPECT_NEAR(r.local_cl[i], 2 * PI * geometric, 1e-3 * std::abs(2 * PI * geometric)) << i;
    }
}

TEST(MoriyaSolver, SectionsPastTheirLiftLimitHoldIt) {
    const VectorXd rr = vec({0.25, 0.4, 0.55, 0.7, 0.85, 0.95});
    const VectorXd beta = VectorXd::Constant(6, 0.6);  // far past stall inboard
    section_model::SectionPolar p = polar(2.0 * PI, 0.0, 0.01);
    p.cl_max = 1.0;
    const MoriyaResult r = solve_moriya_distribution(rr, VectorXd::Constant(6, 0.1), beta, 0.3, 0.15, 2,
                                                     section_model::uniform(p));
    EXPECT_TRUE(r.convergence.converged()) << r.convergence.message();
    for (Eigen::Index i = 0; i < rr.size(); ++i) EXPECT_LE(r.local_cl[i], 1.0 + 1e-9) << i;
    EXPECT_NEAR(r.local_cl[0], 1.0, 1e-9);
}

// At J 0 the solution gives thrust and no efficiency (no division). It is
// past the method's range all the same: its lift alone takes less power than
// the actuator disc for the thrust (without drag the figure of merit would be
// 1.22, and 1.86 with 16 stations), which the drag's power of this section
// (0.02) hid when the whole power was held against the bound (0.87).
TEST(MoriyaSolver, StaticThrustHasNoEfficiency) {
    const VectorXd rr = vec({0.3, 0.5, 0.7, 0.9});
    const MoriyaResult r =
        solve_moriya_distribution(rr, VectorXd::Constant(4, 0.1), VectorXd::Constant(4, 0.2), 0.0, 0.15);
    EXPECT_FALSE(r.convergence.converged());
    EXPECT_NE(r.convergence.message().find("揚力線理論の範囲を超えています"), std::string::npos)
        << r.convergence.message();
    // The whole power is above the bound C_T^1.5 / sqrt(pi / 2); the lift's share is not.
    EXPECT_GT(2.0 * PI * r.torque_coefficient, std::pow(r.thrust_coefficient, 1.5) / std::sqrt(PI / 2.0));
    EXPECT_EXACT(r.efficiency, 0.0);
    EXPECT_TRUE((r.inflow_rad.array() == 0.0).all());
    EXPECT_GT(r.thrust_coefficient, 0.0);
}

// A helical blade of one geometric pitch on a drag-free section of no
// zero-lift angle: at the advance ratio of its pitch every section meets the
// air at zero incidence, so the blade carries nothing; slower it thrusts and
// takes torque, faster it windmills (thrust and torque reversed).
TEST(MoriyaSolver, HelicalBladeWindmillsBeyondItsPitch) {
    const VectorXd rr = vec({0.25, 0.4, 0.55, 0.7, 0.85, 0.95});
    const double pitch_j = 0.8;
    VectorXd beta(rr.size());
    for (Eigen::Index i = 0; i < rr.size(); ++i) beta[i] = std::atan2(pitch_j / PI, rr[i]);
    const auto drag_free = section_model::uniform(polar(2.0 * PI, 0.0, 0.0));
    auto at = [&](double j) {
        return solve_moriya_distribution(rr, VectorXd::Constant(6, 0.08), beta, j, 0.15, 2, drag_free);
    };
    const MoriyaResult zero = at(pitch_j), slower = at(pitch_j - 0.1), faster = at(pitch_j + 0.1);
    for (const MoriyaResult* r : {&zero, &slower, &faster}) EXPECT_TRUE(r->convergence.converged()) << r->advance_ratio;
    EXPECT_NEAR(zero.thrust_coefficient, 0.0, 1e-12);
    EXPECT_NEAR(zero.torque_coefficient, 0.0, 1e-12);
    EXPECT_GT(slower.thrust_coefficient, 1e-3);
    EXPECT_GT(slower.torque_coefficient, 0.0);
    EXPECT_LT(faster.thrust_coefficient, -1e-3);
    EXPECT_LT(faster.torque_coefficient, 0.0);
}

// A flat helical blade at J = P/D, no zero-lift angle and no drag carries
// nothing: its loads are round-off, and whichever side of the actuator
// disc's bound their power falls the solution is no load, converged; the
// performance curve keeps the point (pitch ratios 0.3 to 1.2, 4 to 24 terms).
TEST(MoriyaSpec, ABladeAtItsZeroLiftAdvanceRatioIsAnUnloadedSolution) {
    for (const double pitch_ratio : {0.3, 0.5, 1.2}) {
        geometry::PropellerSpec spec;
        spec.pitch_mm = pitch_ratio * spec.diameter_mm;
        const double rpm = 6000.0, speed = pitch_ratio * rpm / 60.0 * spec.diameter_mm / 1000.0;
        for (int terms = 4; terms <= 24; ++terms) {
            SCOPED_TRACE(::testing::Message() << "P/D " << pitch_ratio << ", " << terms << " terms");
            const MoriyaResult r = analyze_spec(spec, speed, rpm, 1.225, 1.0, 0.0, 0.0, terms);
            EXPECT_TRUE(r.convergence.converged()) << r.convergence.message();
            EXPECT_NEAR(r.thrust_coefficient, 0.0, 1e-12);
            EXPECT_NEAR(r.torque_coefficient, 0.0, 1e-12);
            EXPECT_TRUE(performance_curve(spec, speed, {rpm}, 1.225, 1.0, 0.0, 0.0, terms)[0].has_value());
        }
    }
}

TEST(MoriyaSolver, NonFiniteSystemThrows) {
    const VectorXd rr = vec({0.3, 0.5, 0.7});
    const VectorXd beta = vec({0.3, std::numeric_limits<double>::quiet_NaN(), 0.3});
    EXPECT_THROW(solve_moriya_distribution(rr, VectorXd::Constant(3, 0.1), beta, 0.5, 0.15), LinearAlgebraError);
}

TEST(MoriyaSpec, StationsAndAdvanceRatio) {
    // Crowded at the root and the tip, inside the blade.
    const VectorXd x = blade_points(10, 0.1);
    EXPECT_NEAR(x[0], 0.1 + 0.45 * (1.0 - std::cos(PI / 11)), 1e-12);
    EXPECT_NEAR(x[9], 0.1 + 0.45 * (1.0 + std::cos(PI / 11)), 1e-12);
    EXPECT_NEAR(x[0] - 0.1, 1.0 - x[9], 1e-12);
    EXPECT_DOUBLE_EQ(blade_points(4, 0.01)[0], blade_points(4, 0.03)[0]);
    EXPECT_DOUBLE_EQ(blade_points(4, 0.95)[0], blade_points(4, 0.85)[0]);

    const geometry::PropellerSpec spec;  // 254 mm
    const MoriyaResult r = analyze_spec(spec);
    EXPECT_NEAR(r.advance_ratio, 15.0 / (7000.0 / 60.0 * 0.254), 1e-12);
    EXPECT_NEAR(r.advance_ratio, 0.5062, 5e-5);
    EXPECT_EQ(analyze_spec(spec, 15, 7000, 1.225, 1, 0, 0.02, 2).rr.size(), 4);
    EXPECT_EQ(analyze_spec(spec, 15, 7000, 1.225, 1, 0, 0.02, 100).rr.size(), 24);
    const double n = 7000.0 / 60.0;
    EXPECT_NEAR(r.thrust_n, r.thrust_coefficient * 1.225 * n * n * std::pow(0.254, 4), 1e-12);
    EXPECT_NEAR(r.power_w, 2 * PI * n * r.torque_nm, 1e-12);
}

// Every station takes the blade as it is at its own radius, also where the
// blade begins inside the stations' first radius of 0.03 R: the parametric
// blade's angle is atan(P / (2π r)) there. Squeezed out from the clamped root,
// the 10x5 on no hub had each station at the angle of a smaller radius and
// 7 % more thrust than its blade gives.
TEST(MoriyaSpec, TheStationsTakeTheBladeAtTheirOwnRadius) {
    for (const double hub_mm : {0.0, 2.5, 15.0}) {
        geometry::PropellerSpec spec;  // 254 mm, pitch 127 mm
        spec.hub_radius_mm = hub_mm;
        const double radius = 0.127, root = geometry::blade_root_radius_m(spec);
        const MoriyaResult r = analyze_spec(spec);
        for (Eigen::Index i = 0; i < r.rr.size(); ++i) {
            const double at = r.rr[i] * radius;
            EXPECT_NEAR(r.beta_rad[i], std::atan(0.127 / (2.0 * PI * at)), 1e-12) << hub_mm << " mm, r/R " << r.rr[i];
            const double chord = geometry::blade_stations(spec, (at - root) / (radius - root)).chord;
            EXPECT_NEAR(r.chord_ratio[i], chord / radius, 1e-12) << hub_mm << " mm, r/R " << r.rr[i];
        }
    }
    // A designed blade that begins at 0.02 R: its own chord at each station.
    geometry::PropellerSpec spec;
    geometry::BladeDesign d;
    d.r_m = Eigen::VectorXd::LinSpaced(12, 0.02 * 0.127 / 0.9, 0.127);  // the root is 0.9 of the first radius
    d.chord_m = (0.03 - 0.1 * (d.r_m.array() - 0.06).square()).matrix();
    d.beta_rad = (0.127 / (2.0 * PI * d.r_m.array())).atan().matrix();
    spec.design = d;
    const MoriyaResult r = analyze_spec(spec);
    for (Eigen::Index i = 0; i < r.rr.size(); ++i) {
        EXPECT_NEAR(r.chord_ratio[i], d.chord_at(r.rr[i] * 0.127) / 0.127, 1e-12) << "r/R " << r.rr[i];
        EXPECT_NEAR(r.beta_rad[i], d.beta_at(r.rr[i] * 0.127), 1e-12) << "r/R " << r.rr[i];
    }
}

// The collocation settles with the number of terms, whatever the blade root
// (the default propeller at 15 m/s and 10,124 rpm, J = 0.35).
TEST(MoriyaSpec, ThrustSettlesWithTheNumberOfTerms) {
    for (double root_rr : {0.03, 0.0945, 0.2}) {
        geometry::PropellerSpec spec;
        spec.hub_radius_mm = root_rr * spec.radius_mm() / 0.8;
        std::vector<double> ct;
        for (int terms : {10, 12, 16, 20, 24}) ct.push_back(analyze_spec(spec, 15, 10124, 1.225, 1, 0, 0.02, terms).thrust_coefficient);
        const double reference = (*std::max_element(ct.begin(), ct.end()) + *std::min_element(ct.begin(), ct.end())) / 2;
        ASSERT_GT(reference, 0.0);
        for (size_t k = 0; k < ct.size(); ++k) EXPECT_NEAR(ct[k] / reference, 1.0, 0.01) << root_rr << " " << k;
    }
}

// The induced velocity counts the blades: at one advance ratio more blades
// give more thrust, but less than in proportion, and less efficiency; with
// no profile drag the efficiency stays below the actuator disc's.
TEST(MoriyaSpec, BladeCountEntersTheInducedVelocity) {
    geometry::PropellerSpec spec;
    std::vector<MoriyaResult> r;
    for (int blades : {1, 2, 4}) {
        spec.n_blades = blades;
        r.push_back(analyze_spec(spec, 15, 10124, 1.225, 1, 0, 0.0, 10));
        EXPECT_LT(r.back().efficiency, ideal_efficiency(r.back().thrust_coefficient, r.back().advance_ratio)) << blades;
    }
    EXPECT_LT(r[1].thrust_coefficient, 2.0 * r[0].thrust_coefficient);
    EXPECT_LT(r[2].thrust_coefficient, 2.0 * r[1].thrust_coefficient);
    EXPECT_GT(r[2].thrust_coefficient, r[1].thrust_coefficient);
    EXPECT_LT(r[1].efficiency, r[0].efficiency);
    EXPECT_LT(r[2].efficiency, r[1].efficiency);
}

TEST(MoriyaSpec, IdealEfficiencyBound) {
    EXPECT_DOUBLE_EQ(ideal_efficiency(0.0, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(ideal_efficiency(0.05, 0.0), 0.0);
    // Actuator disk: T = 2 ρ A v (V + v), η = V / (V + v).
    const double V = 10.0, v = 2.0, rho = 1.2, D = 0.3, n = 100.0;
    const double T = 2 * rho * PI * D * D / 4 * v * (V + v);
    EXPECT_NEAR(ideal_efficiency(T / (rho * n * n * std::pow(D, 4)), V / (n * D)), V / (V + v), 1e-12);
}

TEST(MoriyaSpec, PerformanceCurveKeepsUnsolvablePointsEmpty) {
    const geometry::PropellerSpec spec;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto curve = performance_curve(spec, 15.0, {4000, 6000, nan, 8000, 10000});
    ASSERT_EQ(curve.size(), 5u);
    EXPECT_FALSE(curve[2]);
    for (size_t k : {0u, 1u, 3u, 4u}) ASSERT_TRUE(curve[k]) << k;
    EXPECT_LT(curve[0]->thrust_n, curve[4]->thrust_n);
}

// Over the dialog's sweep the default propeller at 15 m/s runs from
// windmilling through braking (thrust against its way while the shaft still
// drives it) to propelling. Momentum theory puts every propulsive efficiency
// between 0 and the actuator disc's; a braking blade has none, however small
// its torque.
TEST(MoriyaSpec, PerformanceCurveEfficiencyStaysWithinTheActuatorDisc) {
    const geometry::PropellerSpec spec;
    const std::vector<double> rpms = sweep_rpms(7000.0);
    const auto curve = performance_curve(spec, 15.0, rpms);
    int braking = 0;
    for (size_t k = 0; k < curve.size(); ++k) {
        ASSERT_TRUE(curve[k]) << rpms[k];
        const MoriyaResult& r = *curve[k];
        if (r.thrust_coefficient < 0.0 && r.torque_coefficient > 0.0) {
            ++braking;
            EXPECT_EXACT(r.efficiency, 0.0) << "J " << r.advance_ratio;
        }
        EXPECT_GE(r.efficiency, 0.0) << "J " << r.advance_ratio;
        EXPECT_LE(r.efficiency, ideal_efficiency(r.thrust_coefficient, r.advance_ratio)) << "J " << r.advance_ratio;
    }
    EXPECT_GE(braking, 2);
}

// An operating condition that is no number or out of range is refused, by
// the analysis and by the dock, never answered with a thrust of NaN, zero or
// the wrong sign.
TEST(MoriyaSpec, RefusesAConditionOutOfRange) {
    register_quick_engine();
    const geometry::PropellerSpec spec;
    const auto section = section_model::blade_section(spec);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Condition {
        double velocity, rpm, rho;
    };
    for (const Condition& c : {Condition{15.0, 7000.0, nan}, Condition{15.0, 7000.0, 0.0},
                               Condition{15.0, 7000.0, -1.225}, Condition{15.0, 0.0, 1.225},
                               Condition{15.0, -7000.0, 1.225}, Condition{15.0, inf, 1.225},
                               Condition{-15.0, 7000.0, 1.225}, Condition{nan, 7000.0, 1.225}}) {
        EXPECT_EQ(error_message<InvalidValue>([&] { analyze_spec(spec, c.velocity, c.rpm, c.rho, section); }),
                  INVALID_CONDITION)
            << c.velocity << " m/s, " << c.rpm << " rpm, " << c.rho << " kg/m3";
        EXPECT_EQ(error_message<InvalidValue>([&] {
                      propeller_analysis::calculate_method("moriya", spec, {c.velocity, c.rpm, 100.0, c.rho});
                  }),
                  INVALID_CONDITION);
    }
    EXPECT_EQ(english_form(INVALID_CONDITION).find("Moriya solution: the airspeed"), 0u);
    const auto curve = performance_curve(spec, 15.0, {0.0, -6000.0, 8000.0}, 1.225);
    ASSERT_EQ(curve.size(), 3u);
    EXPECT_FALSE(curve[0]);
    EXPECT_FALSE(curve[1]);
    EXPECT_TRUE(curve[2]);
}

// A section or blade that is no number is refused, never answered with
// thrust and power of NaN or infinity under a converged record.
TEST(MoriyaSpec, RefusesASectionOrBladeThatIsNoNumber) {
    const geometry::PropellerSpec spec;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Section {
        double slope_factor, zero_lift_deg, cd0;
        const char* message;
    };
    for (const Section& c : {Section{nan, 0.0, 0.02, INVALID_LIFT_SLOPE}, Section{0.0, 0.0, 0.02, INVALID_LIFT_SLOPE},
                             Section{-1.0, 0.0, 0.02, INVALID_LIFT_SLOPE}, Section{1.0, inf, 0.02, INVALID_ZERO_LIFT},
                             Section{1.0, 0.0, nan, INVALID_DRAG}, Section{1.0, 0.0, inf, INVALID_DRAG},
                             Section{1.0, 0.0, -0.01, INVALID_DRAG}}) {
        EXPECT_EQ(error_message<InvalidValue>(
                      [&] { analyze_spec(spec, 15.0, 7000.0, 1.225, c.slope_factor, c.zero_lift_deg, c.cd0); }),
                  c.message)
            << c.slope_factor << " " << c.zero_lift_deg << " " << c.cd0;
    }
    for (double geometry::PropellerSpec::* field :
         {&geometry::PropellerSpec::max_chord_mm, &geometry::PropellerSpec::tip_chord_mm}) {
        geometry::PropellerSpec blade = spec;
        blade.*field = inf;
        const std::string message = error_message<InvalidValue>([&] { analyze_spec(blade); });
        EXPECT_EQ(message.rfind("プロペラ諸元の ", 0), 0u) << message;
    }
}

TEST(MoriyaSpec, QuickAnalysisOfTheDock) {
    register_quick_engine();
    ASSERT_TRUE(propeller_analysis::method_available("moriya"));
    const geometry::PropellerSpec spec;
    propeller_analysis::Conditions settings;
    settings.rpm = 10124.0;
    const auto q = propeller_analysis::calculate_method("moriya", spec, settings);
    // The blade's own section: the built-in cambered one of the default
    // propeller, not slope 2π through zero.
    const MoriyaResult m = analyze_spec(spec, 15.0, 10124.0, 1.225, section_model::blade_section(spec), 10);
    EXPECT_GT(m.thrust_n, analyze_spec(spec, 15.0, 10124.0, 1.225).thrust_n);
    EXPECT_EQ(q.method, "守屋解（プロペラ揚力線理論）");
    EXPECT_EQ(english_form(q.method), "Moriya solution (propeller lifting-line theory)");
    EXPECT_DOUBLE_EQ(q.thrust, m.thrust_n);
    EXPECT_DOUBLE_EQ(q.power, m.power_w);
    EXPECT_NEAR(q.efficiency, m.efficiency * 100.0, 1e-9);  // T V / P is η
    EXPECT_EQ(q.r.size(), 10);
    EXPECT_NEAR(q.r[9], m.rr[9] * 0.127, 1e-15);
}

// The dock plots the circulation of every method in m²/s. Kutta and
// Joukowski tie it to the thrust: T ≈ ρ B ∫ Ω r Γ dr over the blade (the
// swirl and the section drag take a few per cent off). The dimensionless
// Γ* = Γ/(2ΩR²) in its place read 23.6 times too small at 7000 rpm.
TEST(MoriyaSpec, TheDockGetsTheCirculationInSquareMetresPerSecond) {
    register_quick_engine();
    struct Case {
        double velocity, rpm;
        int blades;
    };
    for (const Case c : {Case{10.0, 7000.0, 2}, Case{15.0, 7000.0, 2}, Case{15.0, 12000.0, 3}}) {
        geometry::PropellerSpec spec;
        spec.n_blades = c.blades;
        const auto q = propeller_analysis::calculate_method("moriya", spec, {c.velocity, c.rpm, 100.0, 1.225});
        ASSERT_GT(q.thrust, 0.0);
        const double omega = 2.0 * PI * c.rpm / 60.0;
        // Trapezoids between the stations, the lifting line unloaded at its
        // root and tip.
        const double root = geometry::blade_root_radius_m(spec), tip = spec.radius_mm() * geometry::MM;
        double integral = 0.0, r0 = root, f0 = 0.0;
        for (Eigen::Index i = 0; i < q.r.size(); ++i) {
            const double f = omega * q.r[i] * q.gamma[i];
            integral += 0.5 * (f0 + f) * (q.r[i] - r0);
            r0 = q.r[i];
            f0 = f;
        }
        integral += 0.5 * f0 * (tip - r0);
        EXPECT_NEAR(1.225 * c.blades * integral / q.thrust, 1.0, 0.06) << c.velocity << " m/s " << c.rpm << " rpm";
    }
}

// A model propeller of P/D 0.6 with its built-in 4 % cambered section (lift
// limit 1.25) towards the static state: its sections reach their lift limit
// and the linear lifting line leaves its range. Momentum theory bounds every
// propeller: the power for thrust T at speed V is at least the actuator
// disc's T (V + v), v = -V/2 + sqrt(V^2/4 + T / (2 rho A)). A solution under
// it is refused, by the record and by the dock; the working range still
// solves.
TEST(MoriyaSpec, NoSolutionTakesLessPowerThanTheActuatorDisc) {
    register_quick_engine();
    geometry::PropellerSpec spec;
    spec.camber_root = spec.camber_tip = 0.04;
    const double radius = 0.127, rpm = 5000.0, rho = 1.225;
    geometry::BladeDesign d;
    const int n = 30;
    d.r_m.resize(n), d.chord_m.resize(n), d.beta_rad.resize(n);
    for (int i = 0; i < n; ++i) {
        const double x = 0.15 + 0.85 * i / (n - 1);
        d.r_m[i] = x * radius;
        d.chord_m[i] = radius * (0.17 - 0.09 * x * x);
        d.beta_rad[i] = std::atan(0.15 / (2.0 * PI * x * radius));
    }
    spec.design = d;
    const double area = PI * radius * radius, rev = rpm / 60.0;
    for (const double j : {0.003, 0.05, 0.15, 0.3, 0.45}) {
        const double v = j * rev * 2.0 * radius;
        const MoriyaResult r = analyze_spec(spec, v, rpm, rho, section_model::blade_section(spec), 10);
        const double induced = -0.5 * v + std::sqrt(0.25 * v * v + r.thrust_n / (2.0 * rho * area));
        const double least = r.thrust_n * (v + induced);
        if (j >= 0.15) {
            EXPECT_TRUE(r.convergence.converged()) << j << ": " << r.convergence.message();
        }
        if (r.convergence.converged()) {
            EXPECT_GE(r.power_w, least) << j;
            continue;
        }
        EXPECT_LT(r.power_w, least) << j;
        EXPECT_NE(r.convergence.message().find("揚力線理論の範囲を超えています"), std::string::npos) << j;
        const std::string refused = error_message<InvalidValue>(
            [&] { propeller_analysis::calculate_method("moriya", spec, {v, rpm, 100.0, rho}); });
        EXPECT_EQ(refused, "守屋解: " + r.convergence.message()) << j;
        EXPECT_EQ(english_form(r.convergence.reason()).find("past the range of the lifting-line theory"), 0u);
    }
}

// A 10 x 4 inch blade that the stream drives at J = 4.56, far past its zero
// thrust: a mild windmill by momentum theory (disc loading T / (q A) = 8 C_T /
// (pi J^2) of about -0.2, induction below 10 %), whose blade-element momentum
// solution with the same sections has C_T = -1.63 and C_Q = -0.99. With 14
// terms and more the induced velocity used to turn the stream through the
// blade back, every helix fell onto the floor of its advance, the pitch
// stopped changing and the solution passed for settled with a torque of the
// wrong sign (C_Q = +0.25, the shaft driving the windmill). A solution either
// windmills, or it says that it left the method's range.
TEST(MoriyaSpec, ADeepWindmillNeverSettlesOnReversedFlow) {
    geometry::PropellerSpec spec;
    spec.pitch_mm = 0.4 * spec.diameter_mm;
    int refused = 0;
    for (const int terms : {4, 10, 12, 14, 18, 24}) {
        const MoriyaResult r = analyze_spec(spec, 59.4, 3075.0, 1.225, 1.0, -2.1, 0.013, terms);
        if (r.convergence.converged()) {
            EXPECT_LT(r.thrust_coefficient, 0.0) << terms;
            EXPECT_LT(r.torque_coefficient, 0.0) << terms;
            EXPECT_LT(r.power_w, 0.0) << terms;
            continue;
        }
        ++refused;
        EXPECT_EQ(english_form(r.convergence.reason()).find("past the range of the lifting-line theory"), 0u)
            << terms;
        EXPECT_FALSE(performance_curve(spec, 59.4, {3075.0}, 1.225, 1.0, -2.1, 0.013, terms).front()) << terms;
    }
    EXPECT_GT(refused, 0);  // the case still reaches the reversed flow
}

}  // namespace
}  // namespace halvane::moriya

namespace halvane::moriya {
namespace {

// Where the stream through the blade turns back, the refusal names the
// cause. The default propeller with its own section towards the static
// state (J 0.10 to 0.15) holds its inboard sections at their lift limit of
// 1.25 and the induction of the loaded blade outside runs the flow through
// them back: a stall, not a windmill. The deep windmill of a blade without
// lift limits is the reversed flow itself.
TEST(MoriyaSpec, AReversedFlowNamesTheStallThatCausesIt) {
    const geometry::PropellerSpec standard = geometry::default_propeller_spec();
    geometry::PropellerSpec coarse;
    coarse.pitch_mm = 0.4 * coarse.diameter_mm;
    const double rev = 7000.0 / 60.0, diameter = standard.diameter_mm * geometry::MM;
    const std::string stalled = "失速中の翼断面", windmill = "深い風車状態";
    struct Case {
        const char* name;
        std::function<MoriyaResult()> run;
        bool stall;
    };
    const Case cases[] = {
        {"default, J 0.10", [&] { return analyze_spec(standard, 0.10 * rev * diameter, 7000.0, 1.225,
                                                      section_model::blade_section(standard)); }, true},
        {"default, J 0.12", [&] { return analyze_spec(standard, 0.12 * rev * diameter, 7000.0, 1.225,
                                                      section_model::blade_section(standard)); }, true},
        {"default, J 0.15", [&] { return analyze_spec(standard, 0.15 * rev * diameter, 7000.0, 1.225,
                                                      section_model::blade_section(standard)); }, true},
        {"deep windmill", [&] { return analyze_spec(coarse, 59.4, 3075.0, 1.225, 1.0, -2.1, 0.013, 14); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const MoriyaResult r = k.run();
        ASSERT_FALSE(r.convergence.converged());
        const std::string reason = r.convergence.reason();
        EXPECT_EQ(reason.find(stalled) != std::string::npos, k.stall) << reason;
        EXPECT_EQ(reason.find(windmill) != std::string::npos, !k.stall) << reason;
        EXPECT_EQ(english_form(reason).find("past the range of the lifting-line theory"), 0u) << english_form(reason);
        EXPECT_FALSE(contains_japanese(english_form(reason))) << english_form(reason);
    }
    // A little faster the same blade settles.
    EXPECT_TRUE(analyze_spec(standard, 0.2 * rev * diameter, 7000.0, 1.225, section_model::blade_section(standard))
                    .convergence.converged());
}

}  // namespace
}  // namespace halvane::moriya
