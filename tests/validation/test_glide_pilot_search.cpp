// The pilot search on the ZIRI6 model against the energy it can spend: no way
// of piloting flies farther over the water in still air than the launch's
// energy height h + V0²/2g at the model's best glide ratio, that of its polar
// CD >= CD0 + k·ge·CL² (k = 1/(πAe)) at the ground effect's least factor ge,
// (L/D)max = 1/(2√(k·ge·CD0)). A distance past it is a flight the model lost.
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
GAResult search(const FlightCondition& condition) {
    const GenomeAdapter adapter = GenomeAdapter::blog17(Genome(GENOME_SIZE, 0.0));
    auto [lower, upper] = source_bounds(condition.time_max_s, adapter);
    ParallelEvaluator evaluator(condition, 1);
    SteadyStateGA ga([&](const std::vector<Genome>& g) { return evaluator(g); }, adapter, lower, upper,
                     GAConfig({.population_size = 20, .elite_count = 6, .generations = 6, .seed = 17}));
    return ga.run({}, {}, {Genome(GENOME_SIZE, 0.0)});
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
