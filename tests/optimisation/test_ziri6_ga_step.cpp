// A flight of the pilot search against the step it is flown at: where the
// model cannot follow a light airframe at the step, the flight's stall or
// distance is no answer, and no flight, followed or not, claims more than
// the launch's energy can give.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "aircraft/aircraft_spec.h"
#include "flight/glider_spec.h"
#include "optimisation/ziri6_ga.h"

using namespace halvane;
using namespace halvane::ziri6_ga;

namespace {

Genome zeros() { return Genome(GENOME_SIZE, 0.0); }

FlightCondition condition_of(const aircraft::AircraftSpec& airframe, double mass_kg, double dt, double wind = 0.0) {
    flight::GliderSpec spec = flight::glider_spec();
    spec.mass_kg = mass_kg;
    return FlightCondition::from_airframe(airframe, spec, {.time_max_s = 60.0, .dt = dt, .wind_mps = wind});
}

// The farthest a flight can reach over the water in still air: the launch's
// energy height h + V0²/2g at the best glide ratio of the model's polar
// CD >= CD0 + k·ge·CL², k = 1/(πAe), ge the ground effect's least factor:
// (L/D)max = 1/(2√(k·ge·CD0)).
double energy_bound(const FlightCondition& c) {
    const flight::ZIRI6DOFParams& p = c.params;
    const double aspect = p.wing_span * p.wing_span / p.wing_area;
    const double k = p.ground_effect_min / (std::numbers::pi * aspect * p.efficiency);
    const double best_ratio = 1.0 / (2.0 * std::sqrt(k * p.cdp0));
    return best_ratio * (c.launch_height_m + p.airspeed0 * p.airspeed0 / (2.0 * p.gravity));
}

// A model glider of 1.6 m span (0.18 m² of wing): the preset scaled down.
aircraft::AircraftSpec small_model() {
    aircraft::AircraftSpec a = aircraft::glider_airframe();
    const double s = 1.6 / a.span_m;
    for (double* length : {&a.span_m, &a.root_chord_m, &a.tip_chord_m, &a.wing_z_m, &a.fuselage_len_m,
                           &a.fuselage_radius_m, &a.tail_span_m, &a.tail_chord_m, &a.fin_height_m, &a.fin_chord_m}) {
        *length *= s;
    }
    return a;
}

}  // namespace

// The preset glider at 50 g and 100 g "stalled" after one or two steps of
// 0.02 s (0.017 m, 0.033 m) and flew the whole 60 s at 0.005 s: the coarse
// step is not resolved, and the step named is one whose flight lasts and
// stays within the energy bound. Aircraft the model follows are resolved at
// every step the window offers: the preset glider and human-powered aircraft
// at their own mass, in calm air and in wind, and a 1.6 m model glider of
// 0.1 kg.
TEST(FlightStep, OnlyAStepTheModelDoesNotFollowIsUnresolved) {
    for (const double mass : {0.05, 0.1}) {
        SCOPED_TRACE(mass);
        const FlightCondition coarse = condition_of(aircraft::glider_airframe(), mass, 0.02);
        const FlightOutcome flown = fly_genome(coarse, zeros());
        ASSERT_LT(flown.duration_s, 0.1) << flown.termination;
        const StepCheck check = check_step(coarse, zeros(), flown, 0.005);
        EXPECT_FALSE(check.resolved);
        ASSERT_TRUE(check.needed_s);
        EXPECT_LT(*check.needed_s, 0.02);
        EXPECT_GE(*check.needed_s, 0.005);
        FlightCondition needed = coarse;
        needed.dt = *check.needed_s;
        const FlightOutcome resolved = fly_genome(needed, zeros());
        EXPECT_GT(resolved.duration_s, 30.0) << resolved.termination;
        EXPECT_LE(resolved.distance_m, energy_bound(needed));
    }
    // Nothing finer than the least step is offered: at 70 g the flight is
    // not resolved at 0.005 s either (49 m against 40 m at 0.002 s).
    const FlightCondition finest = condition_of(aircraft::glider_airframe(), 0.07, 0.005);
    const StepCheck none = check_step(finest, zeros(), fly_genome(finest, zeros()), 0.005);
    EXPECT_FALSE(none.resolved);
    EXPECT_FALSE(none.needed_s);

    struct Case {
        const char* what;
        aircraft::AircraftSpec airframe;
        double mass_kg;
    };
    const Case cases[] = {{"glider", aircraft::glider_airframe(), 95.0},
                          {"human-powered", aircraft::human_powered_airframe(), 95.0},
                          {"model glider", small_model(), 0.1}};
    for (const Case& c : cases) {
        for (const double dt : {0.1, 0.05, 0.02, 0.005}) {
            for (const double wind : {-5.0, 0.0, 5.0}) {
                SCOPED_TRACE(std::string(c.what) + " dt " + std::to_string(dt) + " wind " + std::to_string(wind));
                const FlightCondition condition = condition_of(c.airframe, c.mass_kg, dt, wind);
                const FlightOutcome flown = fly_genome(condition, zeros());
                EXPECT_TRUE(check_step(condition, zeros(), flown, 0.005).resolved) << flown.termination;
            }
        }
    }
}

// A step that ends with a speed of no number may leave a position that is
// a number: the human-powered airframe at 0.1 kg and 0.05 s scored 2.9e263 m.
// No flight of a light airframe at any step scores past the energy bound.
TEST(FlightStep, NoFlightScoresPastTheEnergyBound) {
    for (const auto& airframe : {aircraft::glider_airframe(), aircraft::human_powered_airframe()}) {
        for (const double mass : {0.01, 0.03, 0.05, 0.07, 0.1, 0.2}) {
            for (const double dt : {0.1, 0.05, 0.02, 0.01, 0.005}) {
                SCOPED_TRACE(std::to_string(airframe.span_m) + " m, " + std::to_string(mass) + " kg, dt " +
                             std::to_string(dt));
                const FlightCondition condition = condition_of(airframe, mass, dt);
                EXPECT_LE(evaluate_genome(condition, zeros()), energy_bound(condition));
            }
        }
    }
}
