// The pilot search on the ZIRI6 model against the energy it can spend: no way
// of piloting flies farther over the water in still air than the launch's
// energy height h + V0²/2g at the model's best glide ratio, that of its polar
// CD >= CD0 + k·ge·CL² (k = 1/(πAe)) at the ground effect's least factor ge,
// (L/D)max = 1/(2√(k·ge·CD0)). A distance past it is a flight the model lost.
// At a step too coarse for a light airframe the step the search names for it
// flies what a far finer step flies.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/number_text.h"
#include "flight/glider_spec.h"
#include "optimisation/ziri6_ga.h"
#include "validation/validation.h"

using namespace halvane;
using namespace halvane::ziri6_ga;
using halvane::validation::Case;
using halvane::validation::ref;

namespace {

const char* const BOUND = "energy bound (L/D)max·(h + V0²/2g), (L/D)max = 1/(2√(k·ge_min·CD0)), k = 1/(πAe)";

double energy_bound(const FlightCondition& c) {
    const flight::ZIRI6DOFParams& p = c.params;
    const double aspect = p.wing_span * p.wing_span / p.wing_area;
    const double k = p.ground_effect_min / (std::numbers::pi * aspect * p.efficiency);
    return (c.launch_height_m + p.airspeed0 * p.airspeed0 / (2.0 * p.gravity)) / (2.0 * std::sqrt(k * p.cdp0));
}

// A short search (seeded) from the all-zero pilot, which it holds among its seeds.
GAResult search(const FlightCondition& condition,
                const GAConfigFields& config = {.population_size = 20, .elite_count = 6, .generations = 6, .seed = 17}) {
    const GenomeAdapter adapter = GenomeAdapter::blog17(Genome(GENOME_SIZE, 0.0));
    auto [lower, upper] = source_bounds(condition.time_max_s, adapter);
    ParallelEvaluator evaluator(condition, 1);
    SteadyStateGA ga([&](const std::vector<Genome>& g) { return evaluator(g); }, adapter, lower, upper,
                     GAConfig(config));
    return ga.run({}, {}, {Genome(GENOME_SIZE, 0.0)});
}

// The preset flight data at another mass, flown for 60 s at the step `dt`.
FlightCondition light(const aircraft::AircraftSpec& airframe, double mass_kg, double dt) {
    flight::GliderSpec spec = flight::glider_spec();
    spec.mass_kg = mass_kg;
    return FlightCondition::from_airframe(airframe, spec, {.time_max_s = 60.0, .dt = dt});
}

}  // namespace

// The preset glider (95 kg) and the same glider at 10 g, whose first step at
// 0.02 s loses the motion: each search's best, flown again, within the bound.
TEST(PilotSearchValidation, BestDistanceWithinTheEnergyBound) {
    for (const double mass : {95.0, 0.01}) {
        flight::GliderSpec spec = flight::glider_spec();
        spec.mass_kg = mass;
        const FlightCondition condition = FlightCondition::from_airframe(aircraft::glider_airframe(), spec, {});
        const Case c{"glide", "pilot genetic search, ZIRI6", "preset glider of " + format_g(mass) + " kg from 10 m"};
        const GAResult result = search(condition);
        const double bound = energy_bound(condition);
        VALIDATE_AT_MOST(c, "best distance [m]", result.best_distance, ref(bound, BOUND));
        VALIDATE_AT_MOST(c, "best pilot flown again [m]", fly_genome(condition, result.best_genome).distance_m,
                         ref(bound, BOUND));
    }
}

// The human-powered airframe at 0.1 kg and 0.05 s: its first step ends with
// a speed of no number at a position of 2.9e263 m, which the search took for
// its best. A short seeded search's best stays within the bound.
TEST(PilotSearchValidation, ASearchOfALightAirframeAtACoarseStepStaysWithinTheEnergyBound) {
    const FlightCondition condition = light(aircraft::human_powered_airframe(), 0.1, 0.05);
    const GAResult result =
        search(condition, {.population_size = 12, .elite_count = 4, .generations = 3, .seed = 17});
    const Case c{"glide", "pilot genetic search, ZIRI6", "human-powered airframe of 0.1 kg at a step of 0.05 s"};
    VALIDATE_AT_MOST(c, "best distance [m]", result.best_distance, ref(energy_bound(condition), BOUND));
}

// The preset glider at 50 g "stalls" after one step of 0.02 s; the step the
// check names for it (0.005 s) flies the unsteered pilot within 10 % of the
// same flight at the model's least step, 0.001 s (convergence under
// refinement), and that flight stays within the energy bound.
TEST(PilotSearchValidation, TheStepNamedForALightGliderFliesWhatAFinerStepFlies) {
    const FlightCondition coarse = light(aircraft::glider_airframe(), 0.05, 0.02);
    const Genome zeros(GENOME_SIZE, 0.0);
    const StepCheck check = check_step(coarse, zeros, fly_genome(coarse, zeros), 0.005);
    ASSERT_FALSE(check.resolved);
    ASSERT_TRUE(check.needed_s);
    FlightCondition named = coarse;
    named.dt = *check.needed_s;
    FlightCondition finest = coarse;
    finest.dt = MIN_FLIGHT_STEP_S;
    const FlightOutcome reference = fly_genome(finest, zeros);
    const Case c{"glide", "pilot search step check, ZIRI6",
                 "preset glider of 0.05 kg, unsteered, at the step named (" + format_g(*check.needed_s) + " s)"};
    VALIDATE_RELATIVE(c, "distance [m]", fly_genome(named, zeros).distance_m,
                      ref(reference.distance_m,
                          "convergence under refinement: the same flight at the model's least step, 0.001 s"),
                      0.10);
    VALIDATE_AT_MOST(c, "distance at 0.001 s [m]", reference.distance_m, ref(energy_bound(named), BOUND));
}
