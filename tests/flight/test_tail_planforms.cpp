// The horizontal tail and the fin each flight engine flies against the
// surfaces the airframe lofts and shows: the planform area of the built
// meshes, their lofted stations' chords integrated over the span, and where
// the element engine applies their forces.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "flight/engine_fixtures.h"
#include "flight/flight_model.h"
#include "support/mesh_checks.h"

namespace halvane::flight {
namespace {

// The tails are lofted on rings of 12 points a side.
constexpr Eigen::Index TAIL_RING = 24;
constexpr int LATERAL = 0, VERTICAL = 1;

double built_tail_area(const aircraft::AircraftSpec& a) {
    return halvane::testing::lofted_planform_area(aircraft::build_h_tail(a, 1.0), TAIL_RING, LATERAL) +
           halvane::testing::lofted_planform_area(aircraft::build_h_tail(a, -1.0), TAIL_RING, LATERAL);
}

double built_fin_area(const aircraft::AircraftSpec& a) {
    return halvane::testing::lofted_planform_area(aircraft::build_fin(a), TAIL_RING, VERTICAL);
}

double game_area(const aircraft::AircraftSpec& a, const EngineFlightSpec& flight, const std::string& kind,
                 const std::string& element_kind) {
    const Game6DOFState game(params_from_airframe_game6dof(a, flight, kind), a);
    double area = 0.0;
    for (const GameAeroElement& e : game.elements)
        if (e.kind == element_kind) area += e.area;
    return area;
}

struct Surface {
    std::string engine;
    std::function<double(const aircraft::AircraftSpec&)> built;
    std::function<double(const aircraft::AircraftSpec&, const EngineFlightSpec&, const std::string&)> flown;
};

TEST(TailPlanforms, EachEngineFliesTheBuiltTailAndFin) {
    const std::vector<Surface> surfaces{
        {"3DOF tail", built_tail_area,
         [](const auto& a, const auto& f, const auto& k) { return params_from_airframe(a, f, k).tarea(); }},
        {"6DOF and nonlinear tail", built_tail_area,
         [](const auto& a, const auto& f, const auto&) { return params_from_airframe_6dof(a, f).longitudinal.tarea(); }},
        {"ZIRI6 tail", built_tail_area,
         [](const auto& a, const auto& f, const auto&) { return params_from_airframe_ziri(a, f).tail_area; }},
        {"element engine's elevators", built_tail_area,
         [](const auto& a, const auto& f, const auto& k) { return game_area(a, f, k, "elevator"); }},
        {"element engine's rudder", built_fin_area,
         [](const auto& a, const auto& f, const auto& k) { return game_area(a, f, k, "rudder"); }},
    };
    const std::vector<std::pair<aircraft::AircraftSpec, std::string>> airframes{
        {aircraft::glider_airframe(), "glider"}, {aircraft::human_powered_airframe(), "prop"}};
    for (const auto& [airframe, kind] : airframes) {
        const EngineFlightSpec flight = engine_flight_spec(airframe_flight_spec(airframe, kind));
        for (const Surface& s : surfaces) {
            const double built = s.built(airframe);
            EXPECT_NEAR(s.flown(airframe, flight, kind), built, 1e-9 * built) << kind << ", " << s.engine;
        }
    }
}

// The element engine's elevator halves act at the area centroid of a built
// tail half, out from its root, and its fin at the built fin's, above its
// root.
TEST(TailPlanforms, TheElementEngineActsAtTheBuiltCentroids) {
    using halvane::testing::lofted_planform_centroid;
    for (const auto& [airframe, kind] : std::vector<std::pair<aircraft::AircraftSpec, std::string>>{
             {aircraft::glider_airframe(), "glider"}, {aircraft::human_powered_airframe(), "prop"}}) {
        const EngineFlightSpec flight = engine_flight_spec(airframe_flight_spec(airframe, kind));
        const Game6DOFState game(params_from_airframe_game6dof(airframe, flight, kind), airframe);
        const double elevator = lofted_planform_centroid(aircraft::build_h_tail(airframe, 1.0), TAIL_RING, LATERAL);
        const double fin = lofted_planform_centroid(aircraft::build_fin(airframe), TAIL_RING, VERTICAL);
        for (const GameAeroElement& e : game.elements) {
            if (e.kind == "elevator") {
                EXPECT_NEAR(std::abs(e.position.y()), elevator, 1e-9 * elevator) << kind;
            } else if (e.kind == "rudder") {
                EXPECT_NEAR(-e.position.z(), fin, 1e-9 * fin) << kind;
            }
        }
    }
}

// The linear engines' tail is as slender as the built one: span² over its
// planform area.
TEST(TailPlanforms, TheLinearTailHasTheBuiltAspectRatio) {
    const aircraft::AircraftSpec a = aircraft::glider_airframe();
    const ZephrimParams p = params_from_airframe(a, engine_flight_spec(airframe_flight_spec(a, "glider")));
    EXPECT_NEAR(p.taspect(), a.tail_span_m * a.tail_span_m / built_tail_area(a), 1e-9);
}

}  // namespace
}  // namespace halvane::flight
