// The competition distance of a straight glide against its closed form.
//
// The point-mass engine released in its steady glide at the trim lift
// coefficient flies a straight line: its path falls by sink/(horizontal
// speed over the ground) per metre, with CD/CL of the flight data's polar in
// the air mass and the wind added. The flight ends with the reference point
// 0.35 m above the waving surface, and the credited distance is the
// horizontal distance from the release point to there: (h − 0.35 − η)·(L/D)
// in still air, the point where the straight line meets the surface found
// here by bisection on the wave heights. A frame of the simulator ends where
// it ends; the contact within it is interpolated, so the only discretisation
// left is the waves' curvature over one frame's travel (at most
// Σ a k² Δs²/8 in the clearance, Δs the travel of a frame), which the
// tolerance of each row allows as a distance (divided by the clearance's
// fall per metre at the contact), with a millimetre for round-off. Without
// the interpolation the rows miss by 3.7 to 5.7 cm at 60 frames a second and
// by 22 to 64 cm at 10.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "flight/flight_model.h"
#include "validation/flight_cases.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using namespace halvane::flight;
using halvane::lake_scene::WaterSurface;

namespace {

constexpr double TOUCH_M = 0.35;    // the reference point's height above the floor at the touch-down
constexpr double RELEASE_M = 8.0;   // release height above the still water
constexpr double WATER_T = 0.0;     // the waves held still at this time

// The velocity over the ground of the spec's steady glide at its trim lift
// coefficient: lift W cos γ, drag W sin γ with tan γ = CD/CL, the air
// heading toward −Z, the wind added. The polar CD0 + CL²/(πAe) is written out
// here, not taken from the one the engines fly (the trim lies below the stall).
Vec3 steady_glide(const GliderSpec& spec, const Vec3& wind) {
    const double cl = spec.cl_trim;
    const double cd = spec.cd0 + cl * cl / (std::numbers::pi * spec.aspect_ratio * spec.oswald);
    const double gamma = std::atan2(cd, cl);
    const double v = std::sqrt(2.0 * spec.mass_kg * GRAVITY * std::cos(gamma) / (RHO * spec.wing_area_m2 * cl));
    const Vec3 air(0.0, -v * std::sin(gamma), -v * std::cos(gamma));
    return air + wind;
}

// The clearance y − 0.35 − η(x, z) of the straight line from `p0` along
// `ground`, s metres over the ground from `p0`.
double clearance_along(const Vec3& p0, const Vec3& ground, double s) {
    const Vec3 p = p0 + s * ground / std::hypot(ground.x(), ground.z());  // s metres over the ground
    return p.y() - TOUCH_M - WaterSurface::height_at(p.x(), p.z(), WATER_T);
}

// Where that line comes down to TOUCH_M above the waves: the horizontal
// distance, found by bisection after a scan of the clearance in steps of 1 cm.
double closed_form_distance(const Vec3& p0, const Vec3& ground) {
    const auto clearance = [&](double s) { return clearance_along(p0, ground, s); };
    double clear = 0.0;
    while (clearance(clear + 0.01) > 0.0) clear += 0.01;
    double met = clear + 0.01;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (clear + met);
        (clearance(mid) > 0.0 ? clear : met) = mid;
    }
    return 0.5 * (clear + met);
}

// Puts the flying model at `at` in the steady glide (velocity `ground`, the
// trim angle, controls centred) and flies it in frames of `frame` seconds,
// the waves held still, until it stops flying.
void glide_to_the_water(FlightModel& m, const Vec3& at, const Vec3& ground, double frame) {
    m.pos = at;
    m.vel = ground;
    m.alpha_deg = m.spec.alpha_trim_deg();
    m.elevator = m.bank_cmd = m.bank_deg = 0.0;
    m.stalled = false;
    for (int n = 0; m.state == FlightModel::FLYING && n < 100000; ++n) {
        m.set_water_time(WATER_T);
        m.update(frame, hv::calm_water());
    }
}

// The wave curvature bound Σ a k² of the surface.
double wave_curvature() {
    double sum = 0.0;
    for (const auto& w : WaterSurface::WAVES) {
        const double k = 2.0 * std::numbers::pi / w.wavelength;
        sum += w.amplitude * k * k;
    }
    return sum;
}

}  // namespace

TEST(FlightDistanceCases, SteadyGlideOfThePointMassAgainstItsClosedForm) {
    const hv::FlightAircraft& glider = hv::default_flight_aircraft().front();
    const GliderSpec spec = airframe_flight_spec(glider.frame, glider.kind);
    struct Wind {
        const char* name;
        double speed, dir_deg;
    };
    const Wind winds[] = {{"still air", 0.0, 0.0}, {"head wind 2 m/s", 2.0, 0.0}, {"cross wind 2 m/s from the left", 2.0, 90.0}};
    for (const Wind& w : winds) {
        for (const double frame : {1.0 / 60.0, 0.1}) {
            FlightModel m(halvane::lake_scene::SceneConfig(), spec);
            m.set_airframe(glider.frame, glider.kind);
            m.spec = spec;
            m.wind_speed = w.speed;
            m.wind_dir_deg = w.dir_deg;
            hv::fly_off_the_deck(m);
            ASSERT_EQ(m.state, FlightModel::FLYING);
            // Released 120 m out, clear of the deck and the pier, in the steady glide.
            const Vec3 ground = steady_glide(m.spec, m.wind_vector());
            const Vec3 release(m.pos.x(), RELEASE_M, m.pos.z() - 120.0);
            m.launch_pos = release;
            glide_to_the_water(m, release, ground, frame);
            ASSERT_EQ(m.state, FlightModel::SPLASH) << w.name;
            EXPECT_FALSE(m.crashed) << w.name;
            const double reference = closed_form_distance(release, ground);
            // The clearance's interpolation error over a frame's travel Δs,
            // turned into distance by the clearance's fall per metre where
            // the line meets the waves (the glide slope and the waves' own).
            const double travel = ground.norm() * frame;
            const double fall = -(clearance_along(release, ground, reference + 0.01) -
                                  clearance_along(release, ground, reference - 0.01)) / 0.02;
            ASSERT_GT(fall, 0.0) << w.name;
            const double tolerance = wave_curvature() * travel * travel / 8.0 / fall + 1e-3;
            char name[160];
            std::snprintf(name, sizeof name, "%s, trim glide from %.0f m, frames of %.4g s", w.name, RELEASE_M, frame);
            const hv::Case c{"flight", "point-mass engine", name};
            VALIDATE_ABSOLUTE(c, "distance to the touch-down [m]", m.distance_m,
                              hv::ref(reference, "(h − 0.35 − η)·L/D along the ground track: the straight glide "
                                                 "line of the polar and the wind meeting the waves 0.35 m up"),
                              tolerance);
        }
    }
}

// The distance the competition credits runs from the launch point, where the
// distance buoys are centred, whatever frames the take-off run was cut into:
// the same steady glide released 120 m ahead of the launch point (the model
// keeping the origin its take-off run gave it) reads the horizontal distance
// from the launch point to where its straight line meets the waves 0.35 m
// up. Counted from where the take-off frame ended, it read short by that
// frame's travel beyond the launch point: 5.5 cm at 60 frames a second and
// 35 cm in frames of 0.07 s (in frames of 0.1 s the take-off frame ends
// 12 cm beyond, within what the waves allow over such a frame's travel).
TEST(FlightDistanceCases, TheDistanceRunsFromTheLaunchPoint) {
    const hv::FlightAircraft& glider = hv::default_flight_aircraft().front();
    const GliderSpec spec = airframe_flight_spec(glider.frame, glider.kind);
    for (const double frame : {1.0 / 60.0, 0.07, 0.1}) {
        FlightModel m(halvane::lake_scene::SceneConfig(), spec);
        m.set_airframe(glider.frame, glider.kind);
        m.spec = spec;
        m.wind_speed = 0.0;
        m.power_cmd = 0.0;
        m.launch();
        while (m.state == FlightModel::TAKEOFF) {
            m.set_water_time(WATER_T);
            m.update(frame, hv::calm_water());
        }
        ASSERT_EQ(m.state, FlightModel::FLYING);
        const Vec3 L = m.cfg.launch_point();
        const Vec3 ground = steady_glide(m.spec, m.wind_vector());
        const Vec3 release(L.x(), RELEASE_M, L.z() - 120.0);
        glide_to_the_water(m, release, ground, frame);
        ASSERT_EQ(m.state, FlightModel::SPLASH);
        EXPECT_FALSE(m.crashed);
        const double along = closed_form_distance(release, ground);
        const Vec3 met = release + along * ground / std::hypot(ground.x(), ground.z());
        const double reference = std::hypot(met.x() - L.x(), met.z() - L.z());
        const double travel = ground.norm() * frame;
        const double fall = -(clearance_along(release, ground, along + 0.01) -
                              clearance_along(release, ground, along - 0.01)) / 0.02;
        ASSERT_GT(fall, 0.0);
        const double tolerance = wave_curvature() * travel * travel / 8.0 / fall + 1e-3;
        char name[160];
        std::snprintf(name, sizeof name, "still air, released 120 m ahead of the launch point at %.0f m, take-off and "
                      "flight in frames of %.4g s", RELEASE_M, frame);
        const hv::Case c{"flight", "point-mass engine", name};
        VALIDATE_ABSOLUTE(c, "distance from the launch point [m]", m.distance_m,
                          hv::ref(reference, "120 m plus (h − 0.35 − η)·L/D along the ground track: the launch "
                                             "point to where the straight glide line meets the waves 0.35 m up"),
                          tolerance);
    }
}
