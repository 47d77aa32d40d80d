#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "optimisation/ode_events.h"

using halvane::ode::Crossing;
using State = std::array<double, 2>;

namespace {

// Vertical throw: height and climb rate under constant gravity.
constexpr double kG = 9.81;
void throw_rhs(const State& y, State& d, double) {
    d[0] = y[1];
    d[1] = -kG;
}

}  // namespace

TEST(OdeEvents, ThrowLandsAtTheClosedFormTime) {
    // h = h0 + v0 t - g t^2 / 2 reaches 0 downward at t = (v0 + sqrt(v0^2 + 2 g h0)) / g.
    struct Row {
        double h0, v0;
    };
    for (const Row r : {Row{10.0, 0.0}, Row{2.0, 15.0}, Row{0.5, -3.0}}) {
        const auto end = halvane::ode::integrate_to_event(
            throw_rhs, State{r.h0, r.v0}, 0.0, 100.0, [](double, const State& y) { return y[0]; });
        const double t_hit = (r.v0 + std::sqrt(r.v0 * r.v0 + 2.0 * kG * r.h0)) / kG;
        ASSERT_TRUE(end.hit);
        EXPECT_NEAR(end.t, t_hit, 1e-10);
        EXPECT_NEAR(end.y[0], 0.0, 1e-10);
        EXPECT_NEAR(end.y[1], r.v0 - kG * t_hit, 1e-9);
    }
}

TEST(OdeEvents, DirectionSelectsTheCrossingAndNoCrossingRunsToTheEnd) {
    // Thrown up from 1 m: the height passes 6 m upward first, then downward.
    const auto level = [](double, const State& y) { return y[0] - 6.0; };
    const State start{1.0, 12.0};
    const double a = 0.5 * kG, disc = std::sqrt(144.0 - 4.0 * a * 5.0);
    const auto up = halvane::ode::integrate_to_event(throw_rhs, start, 0.0, 10.0, level, Crossing::Upward);
    const auto down = halvane::ode::integrate_to_event(throw_rhs, start, 0.0, 10.0, level, Crossing::Downward);
    const auto any = halvane::ode::integrate_to_event(throw_rhs, start, 0.0, 10.0, level, Crossing::Either);
    EXPECT_NEAR(up.t, (12.0 - disc) / (2.0 * a), 1e-10);
    EXPECT_NEAR(down.t, (12.0 + disc) / (2.0 * a), 1e-10);
    EXPECT_DOUBLE_EQ(any.t, up.t);

    const auto never = halvane::ode::integrate_to_event(throw_rhs, start, 0.0, 0.3,
                                                        [](double, const State& y) { return y[0] + 100.0; });
    EXPECT_FALSE(never.hit);
    EXPECT_DOUBLE_EQ(never.t, 0.3);
    EXPECT_NEAR(never.y[0], 1.0 + 12.0 * 0.3 - a * 0.09, 1e-10);
}

TEST(OdeEvents, CrossingAfterTheEndTimeIsNoHit) {
    // Dropped from 10 m the throw lands at sqrt(2 h0 / g) = 1.428 s. Ended shortly before that,
    // the last step reaches past the end time and over the landing: there is no landing within
    // the interval, and the state at the end time is the closed form's.
    const double h0 = 10.0, t_land = std::sqrt(2.0 * h0 / kG);
    for (const double before : {0.45, 0.35, 0.25, 0.15, 0.05, 0.01}) {
        const double t_max = t_land - before;
        const auto end = halvane::ode::integrate_to_event(throw_rhs, State{h0, 0.0}, 0.0, t_max,
                                                          [](double, const State& y) { return y[0]; });
        EXPECT_FALSE(end.hit) << t_max;
        EXPECT_DOUBLE_EQ(end.t, t_max);
        EXPECT_NEAR(end.y[0], h0 - 0.5 * kG * t_max * t_max, 1e-9) << t_max;
        EXPECT_NEAR(end.y[1], -kG * t_max, 1e-9) << t_max;
    }
}

TEST(OdeEvents, DenseSamplesFollowTheExactSolution) {
    // Harmonic oscillator y'' = -y from (1, 0): samples at arbitrary times are cos and -sin.
    const auto rhs = [](const State& y, State& d, double) {
        d[0] = y[1];
        d[1] = -y[0];
    };
    const std::vector<double> times{0.0, 0.37, 1.0, 2.25, 5.0, 9.9};
    const auto ys = halvane::ode::sample_dense(rhs, State{1.0, 0.0}, times);
    ASSERT_EQ(ys.size(), times.size());
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_NEAR(ys[i][0], std::cos(times[i]), 1e-8) << times[i];
        EXPECT_NEAR(ys[i][1], -std::sin(times[i]), 1e-8) << times[i];
    }
}
