// The flight of a pilot genome against the energy it can have: the height and
// air speed of the launch, spent at no better than the model's best glide
// ratio. A flight that claims more has lost the motion and is no distance.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "flight/glider_spec.h"
#include "optimisation/ziri6_ga.h"

using namespace halvane;
using namespace halvane::ziri6_ga;

namespace {

Genome zeros() { return Genome(GENOME_SIZE, 0.0); }

FlightCondition light_condition(double mass_kg, double dt) {
    flight::GliderSpec spec = flight::glider_spec();
    spec.mass_kg = mass_kg;
    return FlightCondition::from_airframe(aircraft::glider_airframe(), spec, {.dt = dt});
}

// The farthest a flight of the condition can reach over the water in still
// air: the launch's energy height h + V0²/2g at the best glide ratio of the
// model's polar CD >= CD0 + k·ge·CL², k = 1/(πAe), with the ground effect's
// least factor ge, (L/D)max = 1/(2√(k·ge·CD0)).
double energy_bound(const FlightCondition& c) {
    const flight::ZIRI6DOFParams& p = c.params;
    const double aspect = p.wing_span * p.wing_span / p.wing_area;
    const double k = p.ground_effect_min / (std::numbers::pi * aspect * p.efficiency);
    const double best_ratio = 1.0 / (2.0 * std::sqrt(k * p.cdp0));
    return best_ratio * (c.launch_height_m + p.airspeed0 * p.airspeed0 / (2.0 * p.gravity));
}

}  // namespace

// A 13.4 m glider of 1 g or 10 g: at a step of 0.02 s its first step threw it
// 2.9e46 m (1 g) or 2.4e6 m (10 g), a finite distance the search took for the
// best. Now the flight is diverged where it was last followed, within the
// bound; the search built on it stays within the bound too.
TEST(FlightEnergy, OnlyAFlightThatLosesTheMotionIsDivergedWhereItWasLastFollowed) {
    for (const double mass : {0.001, 0.01}) {
        const FlightCondition condition = light_condition(mass, 0.02);
        const double bound = energy_bound(condition);
        const FlightOutcome outcome = fly_genome(condition, zeros(), {.record_track = true});
        EXPECT_EQ(outcome.termination, "diverged") << mass;
        EXPECT_LE(outcome.distance_m, bound) << mass;
        // The step that lost the motion is not counted, nor is its end a point of the track.
        EXPECT_NEAR(outcome.duration_s, 0.0, 1e-12) << mass;
        ASSERT_FALSE(outcome.track.empty());
        EXPECT_NEAR(std::hypot(outcome.track.back()[0], outcome.track.back()[1]), outcome.distance_m, 1e-9);
        EXPECT_LE(evaluate_genome(condition, zeros()), bound) << mass;

        const GenomeAdapter adapter = GenomeAdapter::blog17(zeros());
        auto [lower, upper] = source_bounds(condition.time_max_s, adapter);
        ParallelEvaluator evaluator(condition, 1);
        SteadyStateGA search([&](const std::vector<Genome>& g) { return evaluator(g); }, adapter, lower, upper,
                             GAConfig({.population_size = 6, .elite_count = 2, .generations = 2, .seed = 3}));
        const GAResult result = search.run({}, {}, {zeros()});
        EXPECT_LE(result.best_distance, bound) << mass;
    }

    // Nor does a sane flight end so: the preset glider and the human-powered
    // aircraft, steered hard by extreme gains, in calm air and in head and
    // tail winds with their gradient, at the coarsest step the window offers.
    Genome hard = zeros();
    hard[1] = -4.0;   // nose down at the launch
    hard[3] = 3.0;    // pull up at 3 s
    hard[4] = 5.0;    // bank from 5 s
    hard[5] = 20.0;   // to 20 s
    hard[6] = -22.0;  // steep dive
    hard[8] = 10.0;   // 10° bank
    for (int i = 9; i < GENOME_SIZE; ++i) hard[static_cast<size_t>(i)] = 1.0;
    for (const auto& airframe : {aircraft::glider_airframe(), aircraft::human_powered_airframe()}) {
        for (const double wind : {-5.0, 0.0, 5.0, 10.0}) {
            for (const Genome& genome : {zeros(), hard}) {
                const FlightCondition condition = FlightCondition::from_airframe(
                    airframe, flight::glider_spec(), {.dt = 0.1, .launch_height_m = 30.0, .wind_mps = wind});
                EXPECT_NE(fly_genome(condition, genome).termination, "diverged") << wind;
            }
        }
    }
}

// A stored aircraft without wing area or span was flown on the model's own
// least wing, 0.1 m² at 134 m/s for the glider's 95 kg: 396 m of a flight
// that was not the aircraft's. It is refused with its reason.
TEST(FlightEnergy, AnAirframeWhoseWingTheModelWouldReplaceIsRefused) {
    const aircraft::AircraftSpec preset = aircraft::glider_airframe();
    EXPECT_NO_THROW(FlightCondition::from_airframe(preset, flight::glider_spec()));
    const struct {
        const char* what;
        double span, root, tip;
    } cases[] = {{"no chord", 13.4, 0.0, 0.0}, {"no span", 0.0, 1.35, 0.55}, {"neither", 0.0, 0.0, 0.0}};
    for (const auto& c : cases) {
        aircraft::AircraftSpec airframe = preset;
        airframe.span_m = c.span;
        airframe.root_chord_m = c.root;
        airframe.tip_chord_m = c.tip;
        try {
            FlightCondition::from_airframe(airframe, flight::glider_spec());
            ADD_FAILURE() << c.what << ": flown";
        } catch (const InvalidValue& e) {
            EXPECT_EQ(std::string(e.what()), WING_TOO_SMALL_MESSAGE) << c.what;
        }
    }
}
