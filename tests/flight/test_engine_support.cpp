#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "common/errors.h"
#include "flight/engine_support.h"

namespace halvane::flight {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

TEST(SubSteps, CountAndLengthFollowTheInterval) {
    struct Case {
        double dt, largest;
        long long count;
    };
    const Case cases[] = {
        {0.016, 0.02, 1}, {0.021, 0.02, 2}, {0.05, 0.02, 3}, {0.1, 0.02, 5},  {0.01, 0.01, 1},
        {0.016, 0.01, 2}, {0.0101, 0.01, 2}, {0.07, 0.01, 8}, {0.1, 0.01, 10}, {0.0051, 0.005, 2},
    };
    for (const auto& c : cases) {
        const SubSteps s = sub_steps(c.dt, c.largest);
        EXPECT_EQ(s.count, c.count) << c.dt;
        EXPECT_DOUBLE_EQ(s.length * static_cast<double>(s.count), c.dt) << c.dt;
    }
}

TEST(SubSteps, DegenerateIntervalsMakeOneEmptyStepAndHugeOnesAreCapped) {
    for (double dt : {0.0, -0.1, NaN, Inf, -Inf}) {
        const SubSteps s = sub_steps(dt, 0.01);
        EXPECT_EQ(s.count, 1) << dt;
        EXPECT_EXACT(s.length, 0.0) << dt;
    }
    const SubSteps huge = sub_steps(1e300, 0.01);
    EXPECT_EQ(huge.count, MAX_SUB_STEPS);
    EXPECT_DOUBLE_EQ(huge.length, 1e300 / static_cast<double>(MAX_SUB_STEPS));
}

TEST(DownwashHistory, LagSelectsAnEntryAndClampsAtTheOldest) {
    DownwashHistory h;
    for (int i = 0; i < 10; ++i) h.push(i);
    EXPECT_EXACT(h.delayed(0.0), 9.0);
    EXPECT_EXACT(h.delayed(0.99), 9.0);
    EXPECT_EXACT(h.delayed(3.7), 6.0);
    EXPECT_EXACT(h.delayed(8.0), 1.0);
    EXPECT_EXACT(h.delayed(9.0), 0.0);
    // Far beyond any index, and values that no integer holds.
    for (double lag : {10.0, 1e300, Inf, NaN}) EXPECT_EXACT(h.delayed(lag), 0.0) << lag;
    DownwashHistory one;
    one.push(0.5);
    EXPECT_EXACT(one.delayed(0.0), 0.5);
    EXPECT_EXACT(one.delayed(Inf), 0.5);
}

TEST(Guards, CommandsWindAndClip) {
    EXPECT_EXACT(clip_command(2.5), 1.0);
    EXPECT_EXACT(clip_command(-3.0), -1.0);
    EXPECT_EXACT(clip_command(0.25), 0.25);
    EXPECT_EXACT(clip_command(NaN), 0.0);
    EXPECT_EXACT(finite_wind(std::nullopt), Eigen::Vector3d::Zero());
    EXPECT_EXACT(finite_wind(Eigen::Vector3d(1.0, NaN, Inf)), Eigen::Vector3d(1.0, 0.0, 0.0));
    // Crossed bounds give the upper one, as an array clip does.
    EXPECT_EXACT(clip(3.0, 5.0, -5.0), -5.0);
    EXPECT_TRUE(std::isnan(clip(NaN, -1.0, 1.0)));
}

TEST(Profile, JsonTextHasSortedKeysNestedMapsAndUtf8) {
    ProfileMap inner;
    inner.insert_or_assign("zeta", 2.0);
    inner.insert_or_assign("alpha", -0.0);
    ProfileMap map;
    map.insert_or_assign("vel0", 6.0);
    map.insert_or_assign("downwash", false);
    map.insert_or_assign("xfoil_sections", 3);
    map.insert_or_assign("aerodynamics", "要素 loads");
    map.insert_or_assign("longitudinal", inner);
    EXPECT_EQ(profile_json_text(map),
              "{\"aerodynamics\": \"要素 loads\", \"downwash\": false, \"longitudinal\": {\"alpha\": -0.0, "
              "\"zeta\": 2.0}, \"vel0\": 6.0, \"xfoil_sections\": 3}");
    EXPECT_EQ(profile_json(map).begin().key(), "vel0");

    // Values are copies: a changed copy leaves the original as it was.
    ProfileMap copy = map;
    copy.at("vel0") = 7.0;
    EXPECT_EXACT(map.at("vel0").number(), 6.0);
    EXPECT_FALSE(copy == map);
    EXPECT_EXACT(map.at("longitudinal").map().at("zeta").number(), 2.0);
    EXPECT_EXACT(map.at("xfoil_sections").number(), 3.0);
    EXPECT_THROW(map.at("downwash").number(), InvalidValue);
}

TEST(Diagnostics, KeepsOrderReplacesAndReadsWithFallbacks) {
    Diagnostics d{{"airspeed", 7.5}, {"stalled", true}, {"iterations", 3}};
    d.set("airspeed", 8.0);
    d.set("cl", 0.6);
    EXPECT_EQ(d.keys(), (std::vector<std::string_view>{"airspeed", "stalled", "iterations", "cl"}));
    EXPECT_EXACT(d.number("airspeed"), 8.0);
    EXPECT_EXACT(d.number("iterations"), 3.0);
    EXPECT_TRUE(d.flag_or("stalled", false));
    EXPECT_TRUE(d.flag_or("converged", true));
    EXPECT_EXACT(d.number_or("beta_deg", -1.0), -1.0);
    EXPECT_THROW(d.number("beta_deg"), std::out_of_range);
}

// The angular acceleration of a rigid body: a diagonal inertia divides each
// axis's moment by its own inertia, a coupled one matches the inverse written
// out by hand; a matrix with a non-finite entry or a singular one is refused
// instead of handing back NaN rates.
TEST(SolveInertia, SolvesFiniteMatricesAndRefusesTheRest) {
    const Eigen::Vector3d moment(2.0, -3.0, 0.5);
    EXPECT_ALL_NEAR(solve_inertia(Eigen::Vector3d(4.0, 6.0, 0.25).asDiagonal(), moment),
                    Eigen::Vector3d(0.5, -0.5, 2.0), 1e-15);
    // Ixx, Izz with the product Ixz: the x-z block's inverse is
    // [Izz Ixz; Ixz Ixx] / (Ixx Izz - Ixz^2).
    const double ixx = 10.0, iyy = 20.0, izz = 25.0, ixz = 2.0;
    Eigen::Matrix3d coupled;
    coupled << ixx, 0.0, -ixz, 0.0, iyy, 0.0, -ixz, 0.0, izz;
    const double det = ixx * izz - ixz * ixz;
    const Eigen::Vector3d expected((izz * moment[0] + ixz * moment[2]) / det, moment[1] / iyy,
                                   (ixz * moment[0] + ixx * moment[2]) / det);
    EXPECT_ALL_NEAR(solve_inertia(coupled, moment), expected, 1e-14);

    for (const double bad : {NaN, Inf, -Inf}) {
        Eigen::Matrix3d m = coupled;
        m(2, 0) = bad;
        EXPECT_THROW(solve_inertia(m, moment), InvalidValue) << bad;
    }
    Eigen::Matrix3d singular = coupled;
    singular.row(2) = singular.row(0);
    EXPECT_THROW(solve_inertia(singular, moment), InvalidValue);
}

// The trim of coefficients known in closed form: CL = a alpha + b tail + c0,
// Cm = m0 + m_a alpha + m_t tail (tail in degrees) balances at the solution
// of the two linear conditions; a curved lift line is solved too, also with
// a drop in both, or the lift turning over, just above the balance; a moment
// that no tail setting changes, or a coefficient that is not finite, has none.
TEST(TrimTailSetting, BalancesBothConditions) {
    struct Case {
        const char* name;
        SteadyCoefficients coefficients;
        double cl;
        std::optional<double> tail;
    };
    constexpr double a = 5.0, b = 0.004, c0 = 0.3, m0 = 0.05, ma = -1.1, mt = -0.02;
    const double linear_tail = [&] {
        // alpha = (cl - c0 - b t) / a into m0 + ma alpha + mt t = 0.
        const double cl = 0.85;
        return -(m0 + ma * (cl - c0) / a) / (mt - ma * b / a);
    }();
    const Case cases[] = {
        {"linear",
         [&](double al, double t) { return LongitudinalCoefficients{a * al + b * t + c0, m0 + ma * al + mt * t}; },
         0.85, linear_tail},
        {"curved lift",
         [](double al, double t) { return LongitudinalCoefficients{std::sin(4.0 * al) + 0.2, -0.5 * al - 0.01 * t + 0.02}; },
         0.6, 2.0 - 50.0 * std::asin(0.4) / 4.0},
        // The curved lift line with a drop in lift and moment (a surface's
        // stall) 0.4° above the balance, inside the half-degree stencil of
        // the slopes there.
        {"drop just above the balance",
         [](double al, double t) {
             const bool dropped = al > std::asin(0.4) / 4.0 + 0.4 * std::numbers::pi / 180.0;
             return LongitudinalCoefficients{std::sin(4.0 * al) + 0.2 - (dropped ? 0.2 : 0.0),
                                             -0.5 * al - 0.01 * t + 0.02 - (dropped ? 0.06 : 0.0)};
         },
         0.6, 2.0 - 50.0 * std::asin(0.4) / 4.0},
        // The curved lift line turning over 0.3° above the balance (a wing
        // whose lift fades past its stall start), falling there at twice the
        // slope it rose with: inside the half-degree stencil, the central
        // slope is too flat and the one-sided slope of the smaller change
        // lies across the turn. The tail moves the moment more than in the
        // cases above, so that the residual the search settles at holds the
        // tail within the tolerance.
        {"lift turning over just above the balance",
         [](double al, double t) {
             const double turn = std::asin(0.4) / 4.0 + 0.3 * std::numbers::pi / 180.0;
             const double lift = al <= turn ? std::sin(4.0 * al)
                                            : std::sin(4.0 * turn) - 8.0 * std::cos(4.0 * turn) * (al - turn);
             return LongitudinalCoefficients{lift + 0.2, -0.5 * al - 0.2 * t + 0.4};
         },
         0.6, 2.0 - 2.5 * std::asin(0.4) / 4.0},
        {"no tail authority", [](double al, double) { return LongitudinalCoefficients{5.0 * al, -al}; }, 0.5,
         std::nullopt},
        {"not finite", [](double, double) { return LongitudinalCoefficients{NaN, 0.0}; }, 0.5, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> tail = trim_tail_setting(c.coefficients, c.cl);
        ASSERT_EQ(tail.has_value(), c.tail.has_value()) << c.name;
        if (c.tail) {
            EXPECT_NEAR(*tail, *c.tail, 1e-6) << c.name;
        }
    }
}

}  // namespace
}  // namespace halvane::flight
