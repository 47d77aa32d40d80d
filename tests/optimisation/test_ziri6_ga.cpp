#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <numbers>

#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "flight/glider_spec.h"
#include "optimisation/ziri6_ga.h"

using namespace halvane;
using namespace halvane::ziri6_ga;

namespace {

Genome zeros(size_t n = GENOME_SIZE) { return Genome(n, 0.0); }

std::string message_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const InvalidValue& e) {
        return e.what();
    }
    return "(no error)";
}

FlightCondition glider_condition(FlightConditionOverrides overrides = {}) {
    return FlightCondition::from_airframe(aircraft::glider_airframe(), flight::glider_spec(), overrides);
}

}  // namespace

TEST(GenomeAdapter, RejectsBadInputWithItsMessage) {
    const std::vector<int> seventeen = DEFAULT_ACTIVE_17;
    auto repeated = seventeen;
    repeated[1] = repeated[0];
    auto too_high = seventeen;
    too_high[16] = 21;
    auto negative = seventeen;
    negative[0] = -1;
    const struct {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[] { GenomeAdapter::full21(zeros(20)); }, "baseline は 21 個必要です"},
        {[] { GenomeAdapter(zeros(20), {0, 0, 99}); }, "baseline は 21 個必要です"},
        {[] { GenomeAdapter::blog17(zeros(3), std::vector<int>(16, 1)); }, "17 個の位置を指定してください"},
        {[&] { GenomeAdapter::blog17(zeros(), repeated); }, "active_indices が重複しています"},
        {[] { GenomeAdapter(zeros(), {30, 30}); }, "active_indices が重複しています"},
        {[&] { GenomeAdapter::blog17(zeros(), too_high); }, "active_indices は 0..20 の範囲です"},
        {[&] { GenomeAdapter::blog17(zeros(), negative); }, "active_indices は 0..20 の範囲です"},
        {[] { GenomeAdapter::blog17(zeros()).expand(zeros(21)); }, "17 個の遺伝子が必要です"},
        {[] { GenomeAdapter::blog17(zeros()).compact(zeros(17)); }, "ゲノムは 21 個必要です"},
        {[] { ZIRI6Pilot(zeros(20)); }, "ゲノムは 21 個必要です"},
        {[] { ZIRI6Pilot(zeros(22)); }, "ゲノムは 21 個必要です"},
    };
    for (const auto& c : cases) EXPECT_EQ(message_of(c.call), c.message);
}

TEST(GenomeAdapter, ActiveSetsMapBothWaysInTheirOwnOrder) {
    Genome baseline(GENOME_SIZE);
    for (int i = 0; i < GENOME_SIZE; ++i) baseline[i] = 100.0 + i;
    baseline[1] = 6.0;  // outside the bounds: kept as stored

    const auto blog = GenomeAdapter::blog17(baseline);
    EXPECT_EQ(blog.active_indices(), (std::vector<int>{1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
    const auto full = blog.expand(std::vector<double>(17, -1.0));
    for (int i : {0, 2, 19, 20}) EXPECT_EXACT(full[i], baseline[i]);
    EXPECT_EXACT(GenomeAdapter::full21(baseline).expand(GenomeAdapter::full21(baseline).compact(baseline)), baseline);

    std::vector<int> descending(DEFAULT_ACTIVE_17.rbegin(), DEFAULT_ACTIVE_17.rend());
    const auto reversed = GenomeAdapter::blog17(baseline, descending);
    EXPECT_EQ(reversed.names().front(), "pid_lat_bank_p");
    EXPECT_EQ(reversed.labels().back(), "初期ピッチ θ0 [deg]");
    const auto compacted = reversed.compact(baseline);
    EXPECT_EXACT(compacted.front(), 118.0);
    EXPECT_EXACT(compacted.back(), 6.0);
    EXPECT_EXACT(reversed.expand(compacted), baseline);
    const auto [lower, upper] = source_bounds(60.0, reversed);
    EXPECT_EXACT(upper.back(), 4.0);
    EXPECT_EXACT(lower.back(), -4.0);

    const GenomeAdapter empty(baseline, {});
    EXPECT_TRUE(empty.names().empty());
    EXPECT_TRUE(empty.compact(baseline).empty());
    EXPECT_EXACT(empty.expand({}), baseline);
    EXPECT_TRUE(source_bounds(60.0, empty).first.empty());
}

TEST(GenomeAdapter, BoundsScaleWithTheTimeLimit) {
    const auto [lower, upper] = source_bounds(60.0, GenomeAdapter::full21(zeros()));
    ASSERT_EQ(lower.size(), 21u);
    ASSERT_EQ(upper.size(), 21u);
    const std::vector<double> expected_upper = {0.0, 4.0, 0.0, 15.0, 30.0, 60.0, -2.0, 0.0, 10.0, 1, 1, 1, 1, 1, 1,
                                                1,   1,   1,   1,    1,    1};
    const std::vector<double> expected_lower = {0.0, -4.0, 0.0, 0.0, 0.0, 0.0, -22.0, -2.0, -10.0, 0, 0, 0, 0, 0,
                                                0,   0,    0,   0,   0,   0,   0};
    EXPECT_EXACT(upper, expected_upper);
    EXPECT_EXACT(lower, expected_lower);
    const auto [lo17, up17] = source_bounds(-1.0, GenomeAdapter::blog17(zeros()));
    ASSERT_EQ(up17.size(), 17u);
    EXPECT_EXACT(lo17[0], -4.0);
    EXPECT_LT(up17[3], lo17[3]);  // a negative limit is not checked here
}

namespace {

Genome with(std::initializer_list<std::pair<int, double>> genes) {
    Genome g = zeros();
    for (const auto& [i, v] : genes) g[i] = v;
    return g;
}

}  // namespace

TEST(ZIRI6Pilot, ProportionalIntegralAndDerivativeOnTheErrorScale) {
    // P: 5 deg above the target with 10 deg travel is half the travel.
    const struct {
        double error;
        double elevator;
    } p_cases[] = {{5.0, 0.5}, {15.0, 1.0}, {-15.0, -1.0}};
    for (const auto& c : p_cases) {
        ZIRI6Pilot pilot(with({{12, 1.0}, {7, -1.0}}));
        EXPECT_DOUBLE_EQ(pilot.commands(0.0, -1.0 + c.error, 0.0, 0.02).first, c.elevator) << c.error;
    }

    // I: the mean error over the reference time.
    ZIRI6Pilot integral(with({{13, 1.0}}), 1.0);
    EXPECT_NEAR(integral.commands(0.0, 2.0, 0.0, 0.02).first, 0.002, 1e-15);
    double elevator = 0.0;
    for (int i = 1; i < 1000; ++i) elevator = integral.commands(0.02 * i, 2.0, 0.0, 0.02).first;
    EXPECT_NEAR(elevator, 1.0, 1e-12);  // clipped: the integral itself is 2.0
    ZIRI6Pilot unclipped(with({{13, 1.0}}), 10.0);
    for (int i = 0; i < 1000; ++i) elevator = unclipped.commands(0.02 * i, 2.0, 0.0, 0.02).first;
    EXPECT_NEAR(elevator * 10.0, 2.0, 1e-12);

    // D: the change of the error over one step, not divided by the step.
    ZIRI6Pilot derivative(with({{17, 1.0}}), 10.0, 1.0);
    EXPECT_DOUBLE_EQ(derivative.commands(0.0, 0.0, 0.3, 0.02).second, 0.3);
    EXPECT_DOUBLE_EQ(derivative.commands(0.02, 0.0, 0.3, 0.02).second, 0.0);

    // A NaN output is limited to +1; the zero genome never commands anything.
    ZIRI6Pilot nan_pilot(with({{12, 1.0}}));
    EXPECT_EXACT(nan_pilot.commands(0.0, std::numeric_limits<double>::quiet_NaN(), 0.0, 0.02).first, 1.0);
    ZIRI6Pilot zero(zeros());
    EXPECT_EXACT(zero.commands(3.0, 40.0, -70.0, 0.02), std::make_pair(0.0, 0.0));
}

TEST(ZIRI6Pilot, GainSetsSwitchByTimeAtStrictBoundaries) {
    // Dive P 1 toward -10 deg, cruise P 0.5 toward 0; bank window (2, 4)
    // with P 1 toward 5 deg, lateral cruise P 0.5 toward 0.
    const Genome g = with({{3, 1.0}, {4, 2.0}, {5, 4.0}, {6, -10.0}, {8, 5.0}, {9, 1.0}, {12, 0.5}, {15, 0.5},
                           {18, 1.0}});
    const struct {
        double time;
        double elevator;
        double rudder;
    } cases[] = {
        {0.5, 0.1, 0.0},   // dive gains, level-wing target
        {1.0, 0.0, 0.0},   // exactly at the pull-up: cruise
        {2.0, 0.0, 0.0},   // exactly at the bank start: outside
        {3.0, 0.0, -0.2},  // inside: (0 - 5) / 25
        {4.0, 0.0, 0.0},   // exactly at the bank end: outside
    };
    for (const auto& c : cases) {
        ZIRI6Pilot pilot(g, 10.0, 25.0);
        const auto [elevator, rudder] = pilot.commands(c.time, -9.0 * (c.time < 1.0), 0.0, 0.02);
        EXPECT_DOUBLE_EQ(elevator, c.elevator) << c.time;
        EXPECT_DOUBLE_EQ(rudder, c.rudder) << c.time;
    }
    // An empty window: wings level with the cruise gains throughout.
    ZIRI6Pilot closed(with({{4, 3.0}, {5, 3.0}, {8, 5.0}, {18, 1.0}}));
    EXPECT_EXACT(closed.commands(3.0, 0.0, 0.0, 0.02).second, 0.0);
}

TEST(FlightOfOneGenome, ZeroGenomeIsTheBareEngineAndWindIsAHeadWind) {
    for (double wind : {0.0, 5.0}) {
        const auto condition = glider_condition({.time_max_s = 30.0, .wind_mps = wind});
        const FlightOutcome outcome = fly_genome(condition, zeros());

        flight::ZIRI6DOFParams level = condition.params;
        level.initial_pitch_deg = 0.0;
        flight::ZIRI6DOFState bare(level);
        double elapsed = 0.0;
        long steps = 0;
        while (steps < 1500) {
            bare.step(0.02, Eigen::Vector3d(wind, 0.0, 0.0));
            elapsed += 0.02;
            ++steps;
            if (condition.launch_height_m - bare.position_earth().z() <= 0.0) break;
        }
        EXPECT_EQ(outcome.termination, "water landing");
        EXPECT_EXACT(outcome.distance_m, std::hypot(bare.position_earth().x(), bare.position_earth().y())) << wind;
        EXPECT_EXACT(outcome.duration_s, elapsed);
    }
    // Against the head wind the glide is shorter.
    EXPECT_LT(fly_genome(glider_condition({.wind_mps = 5.0}), zeros()).distance_m,
              fly_genome(glider_condition(), zeros()).distance_m);

    // At launch the air moves past the aircraft faster by the head wind.
    const auto condition = glider_condition();
    flight::ZIRI6DOFState calm(condition.params), windy(condition.params);
    calm.step(1e-7);
    windy.step(1e-7, Eigen::Vector3d(5.0, 0.0, 0.0));
    const Eigen::Vector3d ground = calm.body_axes_earth()[0] * calm.velocity_body().x() +
                                   calm.body_axes_earth()[1] * calm.velocity_body().y() -
                                   calm.body_axes_earth()[2] * calm.velocity_body().z();
    EXPECT_NEAR(calm.last.number("airspeed"), ground.norm(), 1e-5);
    EXPECT_NEAR(windy.last.number("airspeed"), (ground + Eigen::Vector3d(5.0, 0.0, 0.0)).norm(), 1e-5);
}

TEST(FlightOfOneGenome, StepCountStopsAndEndConditions) {
    const struct {
        double time_max;
        double dt;
        double duration;
    } steps[] = {{0.0, 0.02, 0.02}, {0.05, 0.02, 0.04}, {0.07, 0.02, 0.08}, {0.002, 0.0, 0.002}};
    for (const auto& c : steps) {
        const auto outcome = fly_genome(glider_condition({.time_max_s = c.time_max, .dt = c.dt}), zeros());
        EXPECT_EQ(outcome.termination, "time limit");
        EXPECT_NEAR(outcome.duration_s, c.duration, 1e-12) << c.time_max;
    }

    FlyOptions stop_at_once{.record_track = true, .should_stop = [] { return true; }};
    const auto stopped = fly_genome(glider_condition({.launch_height_m = 25.0}), zeros(), stop_at_once);
    EXPECT_EQ(stopped.termination, "cancelled");
    EXPECT_EXACT(stopped.distance_m, 0.0);
    EXPECT_EXACT(stopped.duration_s, 0.0);
    ASSERT_EQ(stopped.track.size(), 1u);
    EXPECT_EXACT(stopped.track[0], (std::array<double, 3>{0.0, 0.0, 25.0}));

    int calls = 0;
    FlyOptions stop_later{.should_stop = [&] { return calls++ > 0; }};
    const auto later = fly_genome(glider_condition(), zeros(), stop_later);
    EXPECT_EQ(later.termination, "cancelled");
    double fifty = 0.0;
    for (int i = 0; i < 50; ++i) fifty += 0.02;
    EXPECT_EXACT(later.duration_s, fifty);

    const auto stalled = fly_genome(glider_condition({.stall_margin_deg = 31.0}), zeros());
    EXPECT_EQ(stalled.termination, "stall");
    EXPECT_NEAR(stalled.duration_s, 0.02, 1e-15);

    const auto tracked = fly_genome(glider_condition({.launch_height_m = 400.0}), zeros(), {.record_track = true});
    EXPECT_EQ(tracked.termination, "time limit");
    EXPECT_EQ(tracked.track.size(), 251u);
}

TEST(FlightOfOneGenome, ConditionFactoryAndScoring) {
    const auto raised = glider_condition({.launch_height_m = 25.0});
    EXPECT_EXACT(raised.launch_height_m, 25.0);
    EXPECT_EXACT(raised.params.launch_height_m, 25.0);
    const auto plain = glider_condition();
    EXPECT_EXACT(plain.launch_height_m, 10.0);
    EXPECT_EXACT(plain.params.launch_height_m, 10.0);

    EXPECT_EXACT(evaluate_genome(plain, zeros(20)), 0.0);
    EXPECT_THROW(fly_genome(plain, zeros(20)), InvalidValue);
    // A condition that is no number: the step count of a NaN step was
    // undefined, and a NaN water level flew the whole time limit.
    const double nan = std::nan(""), inf = INFINITY;
    const struct {
        FlightConditionOverrides overrides;
        const char* name;
    } refused[] = {
        {{.time_max_s = inf}, "time_max_s"},      {{.dt = nan}, "dt"},
        {{.water_level_m = nan}, "water_level_m"}, {{.launch_height_m = -inf}, "launch_height_m"},
        {{.wind_mps = nan}, "wind_mps"},           {{.stall_margin_deg = inf}, "stall_margin_deg"},
        {{.reference_time_s = nan}, "reference_time_s"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(message_of([&] { fly_genome(glider_condition(c.overrides), zeros()); }),
                  std::string("飛行条件の ") + c.name + " は有限の値でなければなりません");
    }
    EXPECT_EXACT(evaluate_genome(plain, zeros()), fly_genome(plain, zeros()).distance_m);
    EXPECT_GT(evaluate_genome(plain, zeros()), 10.0);
}

namespace {

// The path angle (deg) over the last `points` intervals of a recorded track.
double final_path_angle(const FlightOutcome& outcome, size_t points) {
    const auto& a = outcome.track[outcome.track.size() - 2 - points];
    const auto& b = outcome.track[outcome.track.size() - 2];
    return std::atan2(b[2] - a[2], std::hypot(b[0] - a[0], b[1] - a[1])) * 180.0 / std::numbers::pi;
}

}  // namespace

TEST(FlightOfOneGenome, CruiseGainsSettleOnTheTarget) {
    // High enough that neither the water nor the ground effect is reached.
    const auto condition = glider_condition({.time_max_s = 60.0, .launch_height_m = 600.0});
    const flight::ZIRI6DOFParams& p = condition.params;
    // The trimmed steady glide: the trim lift coefficient with its drag.
    const double cl = p.mass * p.gravity / (0.5 * p.rho * p.airspeed0 * p.airspeed0 * p.wing_area);
    const double cd = p.cdp0 + cl * cl / (std::numbers::pi * p.efficiency * p.aspect_ratio());
    const double trimmed = -std::atan(cd / cl) * 180.0 / std::numbers::pi;
    ASSERT_LT(trimmed, -1.0);

    // P and I in the middle of their range hold the trimmed glide from either
    // end of the launch-pitch range.
    for (const double pitch : {-4.0, 4.0}) {
        const Genome pilot = with({{1, pitch}, {7, trimmed}, {12, 0.5}, {13, 0.5}});
        const auto outcome = fly_genome(condition, pilot, {.record_track = true, .track_points = 600});
        EXPECT_EQ(outcome.termination, "time limit") << pitch;
        EXPECT_NEAR(final_path_angle(outcome, 200), trimmed, 0.05) << pitch;

        // The same gains in the opposite sense run away from it.
        Genome reversed = pilot;
        reversed[12] = -0.5;
        reversed[13] = -0.5;
        const auto away = fly_genome(condition, reversed, {.record_track = true, .track_points = 600});
        EXPECT_TRUE(away.termination != "time limit" || std::abs(final_path_angle(away, 200) - trimmed) > 5.0)
            << pitch;
    }

    // A steeper path than the trimmed glide is reached and held as well.
    const auto long_flight = glider_condition({.time_max_s = 300.0, .launch_height_m = 3000.0});
    const Genome steeper = with({{7, trimmed - 1.0}, {12, 1.0}, {13, 1.0}});
    const auto outcome = fly_genome(long_flight, steeper, {.record_track = true, .track_points = 600});
    EXPECT_EQ(outcome.termination, "time limit");
    EXPECT_NEAR(final_path_angle(outcome, 60), trimmed - 1.0, 0.1);
}

namespace {

// Runs each batch at once in this process; a batch holding a genome whose
// initial roll (which the flight ignores) is 1 always loses its worker, and
// one whose roll is 2 loses it on that genome's first flight only. A batch
// with a roll of 3 always comes back as no list of numbers, one with a roll
// of 4 comes back one number short on that genome's first flight.
class DyingWorkerPool : public JobPool {
public:
    explicit DyingWorkerPool(const Json& condition) { set_flight_context(condition); }
    int size() const override { return 3; }
    Ticket submit(const std::string&, const Json& input, std::chrono::milliseconds) override {
        const Ticket t = next_++;
        Outcome o;
        o.ticket = t;
        bool dies = false, garbled = false, short_answer = false;
        for (const Json& g : input) {
            const double roll = g.at(0).get<double>();
            dies |= roll == 1.0 || (roll == 2.0 && flown_once_.insert(dump_json(g)).second);
            garbled |= roll == 3.0;
            short_answer |= roll == 4.0 && flown_once_.insert(dump_json(g)).second;
        }
        for (const Json& g : input) ++flights[dump_json(g)];
        if (dies) {
            o.failure = "lost";
            o.worker_lost = true;
        } else if (garbled) {
            o.result = Json{{"distance", "garbage"}};
        } else {
            o.result = fly_batch(input);
            if (short_answer) o.result->erase(o.result->size() - 1);
        }
        done_.push_back(o);
        return t;
    }
    std::vector<Outcome> wait_any(const std::vector<Ticket>&, std::chrono::milliseconds) override {
        return std::exchange(done_, {});
    }
    int cancel(const std::vector<Ticket>&) override { return 0; }
    void shutdown(bool, bool) override {}

    static inline std::map<std::string, int> flights;

private:
    Ticket next_ = 1;
    std::vector<Outcome> done_;
    std::set<std::string> flown_once_;
};

}  // namespace

TEST(ParallelEvaluator, AGenomeWhoseWorkerDiesIsFlownOnceMoreThenScoresZero) {
    const auto condition = glider_condition({.time_max_s = 3.0});
    std::vector<Genome> genomes;
    const std::map<int, double> rolls{{4, 1.0}, {9, 2.0}, {14, 3.0}, {19, 4.0}};
    for (int k = 0; k < 24; ++k)
        genomes.push_back(with({{0, rolls.count(k) ? rolls.at(k) : 0.0}, {1, 0.25 * k - 3.0}}));
    ParallelEvaluator evaluator(condition, 3, [](int, const std::string&, const Json& context) {
        return std::make_unique<DyingWorkerPool>(context);
    });
    int stored = 0;
    evaluator.on_evaluated = [&] { ++stored; };
    DyingWorkerPool::flights.clear();
    const auto distances = evaluator.enter()(genomes);
    EXPECT_EQ(stored, 24);
    for (size_t k = 0; k < genomes.size(); ++k) {
        if (k == 4 || k == 14) {
            EXPECT_EXACT(distances[k], 0.0);
        } else {
            EXPECT_EXACT(distances[k], evaluate_genome(condition, genomes[k])) << k;
            EXPECT_GT(distances[k], 1.0) << k;
        }
        // Batches of two: both genomes of a lost or unreadable batch are flown again, once.
        const bool again = k == 4 || k == 5 || k == 8 || k == 9 || k == 14 || k == 15 || k == 18 || k == 19;
        EXPECT_EQ(DyingWorkerPool::flights[dump_json(Json(genomes[k]))], again ? 2 : 1) << k;
    }
}

// Worker processes that have never answered (they die at start, or every
// answer is unreadable) cannot fly the search: the call fails instead of
// scoring every genome 0.0, which a search would report as completed. Once
// a worker has answered, a genome that loses its worker twice scores 0.0.
TEST(ParallelEvaluator, WorkersThatNeverAnswerFailTheCall) {
    const auto condition = glider_condition({.time_max_s = 1.0});
    const auto rolled = [](double roll) { return std::vector<Genome>(5, with({{0, roll}})); };
    const struct {
        double roll;
        const char* failure;
    } cases[] = {{1.0, "lost"}, {3.0, "ワーカープロセスの応答を読み取れません"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.roll);
        ParallelEvaluator evaluator(condition, 3, [](int, const std::string&, const Json& context) {
            return std::make_unique<DyingWorkerPool>(context);
        });
        evaluator.enter();
        try {
            evaluator(rolled(c.roll));
            ADD_FAILURE() << "no error";
        } catch (const Cancelled&) {
            ADD_FAILURE() << "stopped";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.failure);
        }
        // A worker that has answered once shows the processes fly.
        EXPECT_GT(evaluator(rolled(0.0)).front(), 1.0);
        EXPECT_EXACT(evaluator(rolled(c.roll)), std::vector<double>(5, 0.0));
    }
}
