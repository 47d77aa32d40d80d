// A search whose unsteered reference flight the model loses ends at once,
// saying so, instead of completing with the breakdowns' distances.
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "flight/glider_spec.h"
#include "optimisation/ui/pilot_run.h"
#include "support/ui/event_wait.h"

namespace halvane::pilot_ga {
namespace {

// The preset glider at 10 g: at 0.02 s its first step loses the motion.
FlightCondition light_glider() {
    flight::GliderSpec spec = flight::glider_spec();
    spec.mass_kg = 0.01;
    return FlightCondition::from_airframe(aircraft::glider_airframe(), spec, {.time_max_s = 5.0});
}

TEST(PilotRunReference, AReferenceFlightTheModelLosesEndsTheRunWithItsReason) {
    FlightCondition condition = light_glider();
    try {
        fly_reference(condition);
        ADD_FAILURE() << "the lost reference flight was taken as a baseline";
    } catch (const InvalidValue& e) {
        EXPECT_EQ(std::string(e.what()), REFERENCE_DIVERGED_TEXT);
    }

    auto adapter = GenomeAdapter::blog17(Genome(ziri6_ga::GENOME_SIZE, 0.0));
    auto [lower, upper] = ziri6_ga::source_bounds(5.0, adapter);
    auto run = std::make_unique<OptimizeWorker>(
        light_glider(), adapter, lower, upper,
        GAConfig({.population_size = 4, .elite_count = 1, .generations = 1, .seed = 3}), std::vector<Genome>{});
    OptimizeWorker* w = run.get();
    register_run(std::move(run));
    w->start();
    w->wait();
    EXPECT_FALSE(w->result());
    ASSERT_TRUE(w->error());
    EXPECT_EQ(*w->error(), std::string("InvalidValue: ") + REFERENCE_DIVERGED_TEXT);
    EXPECT_EQ(w->evaluations_done(), 0);
    ASSERT_TRUE(testing::pump_until([] { return pending_run() == nullptr; }));
    EXPECT_FALSE(last_result());
}

}  // namespace
}  // namespace halvane::pilot_ga
