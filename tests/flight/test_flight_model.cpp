#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "common/language.h"
#include "common/errors.h"
#include "common/numeric.h"
#include "flight/flight_model.h"
#include "flight/flight_model_fixtures.h"
#include "flight/scene_queries.h"
#include "flight/scene_terrain.h"

namespace halvane::flight {

struct FlightModelTestAccess {
    static void contacts(FlightModel& m, const lake_scene::WaterSurface& w) { m._after_rigid_body_step(w); }
    static double floor_at(const FlightModel& m, const Vec3& p, const lake_scene::WaterSurface& w) {
        return m._floor_at(p, w);
    }
    static void start_zephrim(FlightModel& m) { m._start_zephrim(); }
    static void start_ziri(FlightModel& m) { m._start_ziri6dof(); }
    static void start_game(FlightModel& m) { m._start_game6dof(); }
    static void start_nonlinear(FlightModel& m) { m._start_nonlinear6dof(); }
    // One flying step of the selected engine as update takes it, without the
    // contact tests: where the step ends, whatever it met on the way.
    static void fly_without_contacts(FlightModel& m, double dt) {
        m.time_s += dt;
        (m.*m._engine_step())(dt, m.wind_vector());
    }
};

namespace {

using Access = FlightModelTestAccess;
using testing::synthetic_cases;
using lake_scene::SceneConfig;
using lake_scene::WaterSurface;

constexpr double kTick = 0.016;

const WaterSurface& water() {
    static const WaterSurface w;
    return w;
}

// Runs ticks of `dt` until the state changes away from `from` (at most `limit` ticks).
int run_while(FlightModel& m, std::string_view from, int limit = 100000, double dt = kTick) {
    int n = 0;
    while (m.state == from && n < limit) {
        m.set_water_time(m.time_s);
        m.update(dt, water());
        ++n;
    }
    return n;
}

// A model flying at `p` with velocity `v` (no engine, point-mass attitude).
FlightModel flying_at(const Vec3& p, const Vec3& v = Vec3(0.0, -0.5, -10.0)) {
    FlightModel m(SceneConfig(), glider_spec());
    m.launch();
    run_while(m, FlightModel::TAKEOFF);
    m.pos = p;
    m.vel = v;
    return m;
}

// ------------------------------------------------------------- state and launch

TEST(FlightModel, NewModelStandsReady) {
    const SceneConfig cfg;
    FlightModel m(cfg, glider_spec());
    const Vec3 L = cfg.launch_point();
    EXPECT_EQ(m.state, FlightModel::READY);
    EXPECT_EXACT(m.pos, Vec3(L.x(), L.y(), L.z() + 9.0));
    EXPECT_EXACT(m.launch_pos, L);
    ASSERT_EQ(m.track.size(), 1u);
    EXPECT_EXACT(m.cl, 0.85);
    EXPECT_EXACT(m.alpha_deg, glider_spec().alpha_trim_deg());
    EXPECT_EQ(m.engine_kind, "point_mass");
    EXPECT_EQ(m.engine_label(), "3DOF質点");
    EXPECT_EXACT(m.tail_angle_deg, 0.0);
    EXPECT_EQ(m.airframe, aircraft::glider_airframe());
    m.update(0.1, water());  // nothing happens while ready
    EXPECT_EXACT(m.time_s, 0.0);
    EXPECT_EXACT(m.pos, Vec3(L.x(), L.y(), L.z() + 9.0));
}

TEST(FlightModel, WindAndPower) {
    FlightModel m(SceneConfig(), glider_spec());
    m.wind_dir_deg = 90.0;
    EXPECT_NEAR((m.wind_vector() - Vec3(2.0, 0.0, 0.0)).norm(), 0.0, 1e-12);
    m.wind_dir_deg = 0.0;
    EXPECT_EXACT(m.wind_vector(), Vec3(0.0, 0.0, 2.0));
    EXPECT_EXACT(m.effective_power(), 0.0);
    m.spec = human_powered_spec();
    m.stamina = 0.0;
    m.power_cmd = 0.8;
    EXPECT_NEAR(m.effective_power(), 0.45 * 300.0 * 0.8, 1e-12);
}

TEST(FlightModel, TakeoffRun) {
    const SceneConfig cfg;
    FlightModel m(cfg, glider_spec());
    const double y0 = m.pos.y(), z0 = m.pos.z();
    m.launch();
    EXPECT_EQ(m.state, FlightModel::TAKEOFF);
    m.launch();  // ignored during the run
    EXPECT_EQ(m.state, FlightModel::TAKEOFF);
    m.update(kTick, water());
    EXPECT_NEAR(m.pos.z(), z0 - 7.6 * (kTick / 1.1) * kTick, 1e-12);
    // The run's airspeed is its speed through the air (it read 0 the whole
    // run): along the deck against air moving at 3 m/s towards the shore.
    m.wind_speed = 3.0;
    m.wind_dir_deg = 0.0;
    m.update(kTick, water());
    EXPECT_NEAR(m.airspeed, (m.vel - m.wind_vector()).norm(), 1e-12);
    EXPECT_NEAR(m.airspeed, 7.6 * (2 * kTick / 1.1) + 3.0, 1e-9);
    m.wind_speed = 0.0;
    const int ticks = run_while(m, FlightModel::TAKEOFF);
    EXPECT_NEAR(1 + ticks, 1.7 / kTick, 3);  // the 9 m in about 1.7 s
    EXPECT_EQ(m.state, FlightModel::FLYING);
    EXPECT_EXACT(m.pos.y(), y0);
    EXPECT_EXACT(m.vel, Vec3(0.0, -0.35, -7.6));
    EXPECT_EXACT(m.launch_pos, m.pos);
    EXPECT_LE(m.launch_pos.z(), cfg.launch_point().z());
    EXPECT_GT(m.launch_pos.z(), cfg.launch_point().z() - 7.6 * kTick);
    ASSERT_EQ(m.track.size(), 1u);
    EXPECT_EXACT(m.distance_m, 0.0);
}

// The take-off run hands the aircraft over on the launch line, at the instant
// it crossed it, whatever the frame time: the flight, and the distance the
// buoys mark, start from the launch point itself. (The frame that crossed it
// ended up to its whole travel beyond, 5.7 cm in frames of 1/60 s, 12 to
// 38 cm in frames of 1/30 to 0.1 s, and the distance counted from there.)
TEST(FlightModel, TheTakeoffRunEndsOnTheLaunchLineAtAnyFrameTime) {
    const SceneConfig cfg;
    const Vec3 L = cfg.launch_point();
    for (const double dt : {1.0 / 60.0, 1.0 / 30.0, 0.05, 0.07, 0.1}) {
        SCOPED_TRACE(::testing::Message() << "frame " << dt << " s");
        FlightModel m(cfg, glider_spec());
        m.launch();
        run_while(m, FlightModel::TAKEOFF, 100000, dt);
        ASSERT_EQ(m.state, FlightModel::FLYING);
        EXPECT_EXACT(m.pos, L);
        EXPECT_EXACT(m.launch_pos, L);
        ASSERT_EQ(m.track.size(), 1u);
        EXPECT_EXACT(m.track.front(), L);
        EXPECT_EXACT(m.distance_m, 0.0);
        EXPECT_EXACT(m.vel, Vec3(0.0, -0.35, -7.6));
    }
}

// The same flight, flown at the frame rates of a fast and a slow machine,
// comes down where frames of 4 ms bring it down, with each engine, level and
// banked, and reads the distance of that point from the launch point, as the
// buoys laid from it read it. It started where the take-off frame ended
// (5.7 cm beyond the launch point at 60 frames a second, 12 cm at 30 and at
// 10), came down that much further on and read its distance from there,
// short of the buoys by as much. The waves are held still, so that the
// surface met does not move with the time taken. What is left between frame
// rates is the engines' own: their sub-steps differ in length (8.3 ms at 60
// and 30 frames a second, 10 ms at 10), the wing's downwash reaches the tail
// of the rigid bodies after a whole number of them, and the nonlinear
// engine's strip wing is solved to its iteration tolerance from the last
// sub-step's solution (5.5 cm in 100 m).
TEST(FlightModel, TheSameFlightLandsAndReadsAlikeAtAnyFrameRate) {
    const Vec3 L = SceneConfig().launch_point();
    const auto from_launch = [&](const Vec3& p) { return std::hypot(p.x() - L.x(), p.z() - L.z()); };
    const auto fly = [](const std::string& engine, double bank_cmd, double dt) {
        FlightModel m(SceneConfig(), glider_spec());
        m.set_nonlinear_cases(synthetic_cases());
        m.set_engine(engine);
        m.launch();
        for (int n = 0; m.state == FlightModel::TAKEOFF || m.state == FlightModel::FLYING; ++n) {
            if (n == 200000) break;
            m.bank_cmd = bank_cmd;
            m.set_water_time(0.0);
            m.update(dt, water());
        }
        EXPECT_EQ(m.state, FlightModel::SPLASH) << engine << ": " << m.crash_reason;
        return m;
    };
    struct Engine {
        const char* name;
        double tolerance_m;  // of the landing point between frame rates
    };
    for (const Engine& e : {Engine{"point_mass", 0.02}, Engine{"zephrim3dof", 0.02}, Engine{"zephrim6dof", 0.02},
                            Engine{"game6dof", 0.02}, Engine{"ziri6dof", 0.02}, Engine{"nonlinear6dof", 0.08}}) {
        for (const double bank_cmd : {0.0, 0.15}) {
            const FlightModel fine = fly(e.name, bank_cmd, 0.004);
            EXPECT_NEAR(fine.distance_m, from_launch(fine.pos), 1e-9) << e.name;
            for (const double dt : {1.0 / 60.0, 1.0 / 30.0, 0.1}) {
                SCOPED_TRACE(::testing::Message() << e.name << ", bank command " << bank_cmd << ", frame " << dt << " s");
                const FlightModel f = fly(e.name, bank_cmd, dt);
                EXPECT_EQ(f.crash_reason, fine.crash_reason);
                EXPECT_NEAR(f.distance_m, from_launch(f.pos), 1e-9);
                EXPECT_NEAR((f.pos - fine.pos).norm(), 0.0, e.tolerance_m);
                EXPECT_NEAR(f.distance_m, fine.distance_m, e.tolerance_m);
            }
        }
    }
}

// A launch speed that no spin box gives but a stored setting or a caller can
// (not a number, infinite, zero or below) is set to the aircraft kind's
// preset before the take-off run, and a wind that is not a number to calm
// air: every engine flies a finite flight to the water. A NaN launch speed
// left the aircraft for ever on its take-off run at a NaN position, an
// infinite one ended the flight as diverged without a record.
TEST(FlightModel, ALaunchSpeedOrWindThatIsNotFiniteIsHeldBeforeTheTakeoffRun) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Kind {
        const char* name;
        GliderSpec spec;
        aircraft::AircraftSpec airframe;
    };
    const Kind kinds[] = {{"glider", glider_spec(), aircraft::glider_airframe()},
                          {"prop", human_powered_spec(), aircraft::human_powered_airframe()}};
    for (const Kind& kind : kinds) {
        const double preset = kind.spec.launch_speed;
        for (const char* engine : {"point_mass", "zephrim3dof", "zephrim6dof", "ziri6dof", "game6dof"}) {
            for (const double bad : {nan, inf, -inf, 0.0, -3.0}) {
                SCOPED_TRACE(::testing::Message() << kind.name << " " << engine << ", launch speed " << bad);
                FlightModel m(SceneConfig(), kind.spec);
                m.set_airframe(kind.airframe, kind.name);
                m.set_engine(engine);
                m.spec.launch_speed = bad;
                m.wind_speed = std::isnan(bad) ? nan : 2.0;
                m.launch();
                EXPECT_EXACT(m.spec.launch_speed, preset);
                const int run = run_while(m, FlightModel::TAKEOFF, 1000);
                ASSERT_EQ(m.state, FlightModel::FLYING) << run << " ticks";
                EXPECT_TRUE(m.pos.allFinite());
                EXPECT_NEAR(m.vel.norm(), std::hypot(preset, 0.35), 1e-12);
                if (std::isnan(bad)) {
                    EXPECT_EXACT(m.wind_speed, 0.0);
                }
                // The glider on to the water; the human-powered aircraft's
                // glide of a kilometre and more for its first 10 s.
                const bool glider = std::string_view(kind.name) == "glider";
                for (int tick = 0; tick < (glider ? 20000 : 625) && m.state != FlightModel::LANDED; ++tick) {
                    m.set_water_time(m.time_s);
                    m.update(kTick, water());
                }
                EXPECT_TRUE(m.pos.allFinite() && m.vel.allFinite());
                EXPECT_FALSE(m.disqualified) << m.crash_reason;
                if (!glider) continue;
                EXPECT_EQ(m.state, FlightModel::LANDED);
                EXPECT_TRUE(m.last_record && std::isfinite(*m.last_record) && *m.last_record > 10.0);
            }
        }
    }
    // An airframe's launch speed that is not finite keeps the preset's; a
    // finite one is limited to 2..8 m/s.
    for (const Kind& kind : kinds) {
        aircraft::AircraftSpec frame = kind.airframe;
        for (const auto& [given, flown] : std::vector<std::pair<double, double>>{
                 {nan, kind.spec.launch_speed}, {inf, kind.spec.launch_speed}, {-inf, kind.spec.launch_speed},
                 {9.5, 8.0}, {1.0, 2.0}, {6.5, 6.5}}) {
            frame.flight_launch_speed_mps = given;
            EXPECT_EXACT(airframe_flight_spec(frame, kind.name).launch_speed, flown) << kind.name << " " << given;
        }
    }
}

TEST(FlightModel, ResetKeepsTheChoices) {
    FlightModel m(SceneConfig(), glider_spec());
    m.set_nonlinear_cases(synthetic_cases());
    m.set_engine("zephrim6dof");
    const double trim = m.trim_tail_angle();
    EXPECT_NEAR(m.tail_angle_deg, trim, 1e-12);
    m.adjust_zephrim_tail(1.0);
    m.set_weight_shift_enabled(true);
    m.wind_speed = 4.0;
    m.launch();
    run_while(m, FlightModel::TAKEOFF);
    ASSERT_TRUE(m.sixdof);
    m.reset();
    EXPECT_EQ(m.state, FlightModel::READY);
    EXPECT_FALSE(m.sixdof);
    EXPECT_EQ(m.engine_kind, "zephrim6dof");
    EXPECT_TRUE(m.nonlinear_cases.has_value());
    EXPECT_TRUE(m.weight_shift_enabled);
    EXPECT_EXACT(m.wind_speed, 4.0);
    EXPECT_NEAR(m.tail_angle_deg, trim, 1e-12);
}

TEST(FlightModel, AirframeChange) {
    FlightModel m(SceneConfig(), glider_spec());
    m.set_nonlinear_cases(synthetic_cases());
    m.set_engine("nonlinear6dof");
    m.set_weight_shift_enabled(true);
    m.set_airframe(aircraft::human_powered_airframe(), "prop");
    EXPECT_EQ(m.engine_kind, "point_mass");
    EXPECT_FALSE(m.nonlinear_cases.has_value());
    EXPECT_FALSE(m.weight_shift_enabled);
    EXPECT_FALSE(m.can_weight_shift());
    m.set_airframe(aircraft::hang_glider_airframe(), "glider");
    EXPECT_TRUE(m.is_hang_glider());
    m.set_airframe(aircraft::glider_airframe(), "glider");
    EXPECT_FALSE(m.is_hang_glider());
    EXPECT_TRUE(m.can_weight_shift());
}

// ------------------------------------------------------------ the point-mass glide

// The 1,200-tick glide of the default glider: it leaves the deck, lands on
// the water ahead of the platform, and the result is fixed at contact.
TEST(FlightModel, PointMassGlideLandsOnTheWater) {
    const SceneConfig cfg;
    auto fly = [&] {
        FlightModel m(cfg, glider_spec());
        m.launch();
        double touch = -1.0;
        for (int tick = 0; tick < 1200 && m.state != FlightModel::LANDED; ++tick) {
            m.set_water_time(tick * kTick);
            m.update(kTick, water());
            if (m.state != FlightModel::SPLASH) continue;
            if (touch < 0.0) touch = m.distance_m;
            EXPECT_EXACT(m.distance_m, touch);
        }
        return m;
    };
    const FlightModel a = fly();
    EXPECT_EQ(a.state, FlightModel::LANDED);
    EXPECT_FALSE(a.crashed);
    EXPECT_FALSE(a.disqualified);
    EXPECT_TRUE(a.crash_reason.empty());
    EXPECT_GT(a.distance_m, 50.0);
    EXPECT_EXACT(a.touch_distance_m, a.distance_m);
    ASSERT_TRUE(a.last_record.has_value());
    EXPECT_EXACT(*a.last_record, a.distance_m);
    EXPECT_EXACT(a.vel, Vec3::Zero());
    // Landed in the water, within the splash depth below the floor.
    const double floor = Access::floor_at(a, a.pos, water());
    EXPECT_LE(a.pos.y(), floor + 1e-9);
    EXPECT_GE(a.pos.y(), floor - FlightModel::SPLASH_DEPTH_M - 1e-9);
    EXPECT_LT(a.pos.z(), cfg.deck_front_z());
    // Reproducible to the bit.
    const FlightModel b = fly();
    EXPECT_EXACT(b.distance_m, a.distance_m);
    EXPECT_EXACT(b.track, a.track);
}

// A glide is credited with the distance at which it met the water, not with
// where the frame of flight in which it met it ended: the clearance of the
// contact point (the reference point 0.35 m above the floor, or a banked
// wingtip on it) interpolated between the last two positions of the flight.
TEST(FlightModel, TheResultIsWhereTheGlideMetTheWater) {
    for (const double bank_cmd : {0.0, 1.0}) {
        for (const double dt : {0.1, 0.07, kTick}) {
            for (const bool waves_move : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "frame " << dt << " s, bank command " << bank_cmd
                                                  << (waves_move ? ", moving waves" : ""));
                // `twin` flies the same frames one behind, to end the last
                // one without the contact tests: where that frame ended.
                FlightModel m(SceneConfig(), glider_spec()), twin(SceneConfig(), glider_spec());
                const auto fly = [&](FlightModel& f, bool contacts) {
                    f.bank_cmd = bank_cmd;
                    if (waves_move) f.set_water_time(f.time_s);
                    if (contacts) f.update(dt, water());
                    else Access::fly_without_contacts(f, dt);
                };
                for (FlightModel* f : {&m, &twin}) {
                    f->launch();
                    run_while(*f, FlightModel::TAKEOFF, 100000, dt);
                }
                Vec3 before = m.pos;
                std::array<Vec3, 3> axes_before = m.body_axes();
                for (int n = 0; m.state == FlightModel::FLYING && n < 100000; ++n) {
                    before = m.pos;
                    axes_before = m.body_axes();
                    fly(m, true);
                    if (m.state == FlightModel::FLYING) fly(twin, true);
                }
                ASSERT_EQ(m.state, FlightModel::SPLASH);
                EXPECT_EQ(m.crashed, bank_cmd != 0.0);
                ASSERT_TRUE(twin.pos == before);  // the same frames, bit for bit
                fly(twin, false);
                const Vec3 frame_end = twin.pos;
                const auto distance = [&](const Vec3& p) {
                    return std::hypot(p.x() - m.launch_pos.x(), p.z() - m.launch_pos.z());
                };
                const double start = distance(before), end = distance(frame_end);
                if (waves_move) {  // the surface moved in the frame as well: somewhere along it
                    EXPECT_GE(m.distance_m, start - 1e-9);
                    EXPECT_LE(m.distance_m, end + 1e-9);
                    continue;
                }
                const double side = m.crashed ? m.splash_roll_sign : 0.0, rise = m.crashed ? 0.0 : 0.35;
                const auto point = [&](const Vec3& p, const std::array<Vec3, 3>& axes) -> Vec3 {
                    const double tip_rise = side != 0.0 ? FlightModel::TIP_RISE_M : 0.0;
                    return p + axes[0] * (side * 0.5 * m.spec.span_m()) + axes[1] * tip_rise;
                };
                const Vec3 p0 = point(before, axes_before), p1 = point(frame_end, twin.body_axes());
                const double above0 = p0.y() - Access::floor_at(m, p0, water()) - rise;
                const double above1 = p1.y() - Access::floor_at(m, p1, water()) - rise;
                ASSERT_GT(above0, 0.0);
                ASSERT_LE(above1, 0.0);
                const double met = distance(before + (frame_end - before) * (above0 / (above0 - above1)));
                EXPECT_NEAR(m.distance_m, met, 1e-6);
                EXPECT_EXACT(m.touch_distance_m, m.distance_m);
                EXPECT_EXACT(*m.last_record, m.distance_m);
            }
        }
    }
}

// Of a banked wingtip and the fuselage reaching the water in the same frame,
// the one that reached it first decides between a crash and a landing, as
// frames a hundred times shorter decide it; and the distance is theirs.
TEST(FlightModel, WhatMetTheWaterFirstDecidesAtAnyFrameTime) {
    const auto fly = [](double dt, double bank) {
        FlightModel m = flying_at(Vec3(0.0, 0.6, -120.0), Vec3(0.0, -1.5, -10.0));
        m.bank_deg = bank;
        m.bank_cmd = bank / 42.0;  // held
        for (int n = 0; m.state == FlightModel::FLYING && n < 100000; ++n) m.update(dt, water());
        EXPECT_EQ(m.state, FlightModel::SPLASH);
        return m;
    };
    // Degrees of bank: below about 4.1 the fuselage touches first.
    for (const double bank : {3.0, 3.5, 4.0, 5.0}) {
        const FlightModel fine = fly(0.001, bank);
        EXPECT_EQ(fine.crashed, bank > 4.1) << bank;
        for (const double dt : {0.1, 0.05}) {
            const FlightModel f = fly(dt, bank);
            EXPECT_EQ(f.crashed, fine.crashed) << bank << " degrees, frame " << dt << " s";
            EXPECT_EQ(f.crash_reason, fine.crash_reason) << bank << " degrees, frame " << dt << " s";
            EXPECT_NEAR(f.distance_m, fine.distance_m, 0.02) << bank << " degrees, frame " << dt << " s";
        }
    }
}

// The frame in which the aircraft meets the water leaves it where it met it,
// as frames a hundred times shorter leave it: drawn there, with the track's
// end, and the splash starting there. A wingtip that caught left it where
// the frame ended, up to a metre on and below the surface.
TEST(FlightModel, TheSplashStartsWhereTheWaterWasMet) {
    const auto fly = [](double dt, double bank, double sink) {
        FlightModel m = flying_at(Vec3(0.0, 2.0, -120.0), Vec3(0.0, -sink, -10.0));
        m.bank_deg = bank;
        m.bank_cmd = bank / 42.0;  // held
        for (int n = 0; m.state == FlightModel::FLYING && n < 100000; ++n) m.update(dt, water());
        EXPECT_EQ(m.state, FlightModel::SPLASH);
        return m;
    };
    struct Case {
        double bank, sink;
    };
    // Level (the fuselage touches) and banked enough for a wingtip to catch.
    for (const Case& c : {Case{0.0, 1.5}, Case{0.0, 4.0}, Case{10.0, 1.5}, Case{-10.0, 4.0}, Case{25.0, 3.0}}) {
        const FlightModel fine = fly(0.001, c.bank, c.sink);
        EXPECT_EQ(fine.crashed, c.bank != 0.0);
        for (const double dt : {0.1, 0.07}) {
            SCOPED_TRACE(::testing::Message() << "bank " << c.bank << " degrees, sink " << c.sink << " m/s, frame " << dt
                                              << " s");
            const FlightModel f = fly(dt, c.bank, c.sink);
            EXPECT_EQ(f.crash_reason, fine.crash_reason);
            EXPECT_NEAR((f.pos - fine.pos).norm(), 0.0, 0.05);
            EXPECT_NEAR(std::hypot(f.pos.x() - f.launch_pos.x(), f.pos.z() - f.launch_pos.z()), f.distance_m, 1e-9);
            ASSERT_FALSE(f.track.empty());
            EXPECT_TRUE(f.track.back() == f.pos);
            // Nothing of the path drawn lies under the water.
            for (const Vec3& p : f.track) EXPECT_GT(p.y() - Access::floor_at(f, p, water()), 0.0) << p.transpose();
        }
    }
}

// A banked dive so fast that both wingtips end one long frame in the water:
// the tip that reached the water first is reported, with its side's roll and
// the distance at which it met the water, as frames two hundred times shorter
// report it, by every engine that banks. Banked right, the right tip was
// passed over for the left one, which reached the water after the fuselage:
// an ordinary landing, credited up to 1.2 m further.
TEST(FlightModel, OfBothWingtipsInOneFrameTheFirstToReachTheWaterIsReported) {
    constexpr double FRAME = 0.1, FINE = FRAME / 200.0;
    // Takes over a flight of `engine` 10 frames after its launch, 30 m out at height
    // `y`, diving at `sink` (m/s, 10 m/s forward), banked `roll` degrees and
    // pitched -40 degrees.
    const auto place = [&](const char* engine, double roll, double sink, double y) {
        const Vec3 dive(0.0, -sink, -10.0);
        FlightModel m(SceneConfig(), glider_spec());
        m.set_nonlinear_cases(synthetic_cases());
        m.set_engine(engine);
        m.wind_speed = 0.0;
        m.launch();
        run_while(m, FlightModel::TAKEOFF);
        for (int n = 0; n < 10; ++n) m.update(kTick, water());
        m.pos = Vec3(0.0, y, m.launch_pos.z() - 30.0);
        m.vel = dive;
        m.bank_deg = roll;
        m.bank_cmd = roll / 42.0;
        const auto body = [&](const std::array<Eigen::Vector3d, 3>& axes) {  // (forward, right, up) axes
            const Eigen::Vector3d v(-dive.z(), dive.x(), -dive.y());
            return Eigen::Vector3d(v.dot(axes[0]), v.dot(axes[1]), -v.dot(axes[2]));
        };
        const double r = radians(roll), pitch = radians(-40.0);
        Zephrim6DOFState* q = m.sixdof ? m.sixdof.get()
                              : m.nonlinear6dof ? static_cast<Zephrim6DOFState*>(m.nonlinear6dof.get())
                                                : static_cast<Zephrim6DOFState*>(m.game6dof.get());
        if (q) {
            q->quaternion = quat_from_euler(r, pitch, m.heading_rad);
            q->rates.setZero();
            q->velocity_body = body(q->body_axes_ned());
        } else if (m.ziri6dof) {
            m.ziri6dof->state.segment<3>(6) = Eigen::Vector3d(roll, -40.0, degrees(m.heading_rad));
            m.ziri6dof->state.segment<3>(9).setZero();
            m.ziri6dof->state.segment<3>(3) = body(m.ziri6dof->body_axes_earth());
        }
        return m;
    };
    // Clearance above the floor of the left tip, the right tip and the
    // fuselage's touch-down point, in the attitude the aircraft flew with.
    const auto clearances = [](FlightModel& m) {
        const std::string state = m.state;
        m.state = std::string(FlightModel::FLYING);
        const auto [right, up, forward] = m.body_axes();
        m.state = state;
        const double half = 0.5 * m.spec.span_m();
        const auto above = [&](const Vec3& p) { return p.y() - Access::floor_at(m, p, water()); };
        return std::array<double, 3>{above(m.pos - right * half + up * FlightModel::TIP_RISE_M),
                                     above(m.pos + right * half + up * FlightModel::TIP_RISE_M), above(m.pos) - 0.35};
    };
    // Dives whose frame starts with the lowest of the three points 0.2 m
    // clear and ends with both tips under: the steeper the bank, the faster.
    struct Case {
        const char* engine;
        double roll, sink;
    };
    std::vector<Case> cases = {{"point_mass", 35.0, 45.0}, {"point_mass", 40.0, 60.0}};
    for (const char* engine : {"zephrim6dof", "nonlinear6dof", "ziri6dof", "game6dof"}) {
        cases.push_back({engine, 15.0, 60.0});
        cases.push_back({engine, 30.0, 80.0});
    }
    for (const Case& c : cases) {
        for (const double roll : {c.roll, -c.roll}) {
            SCOPED_TRACE(::testing::Message() << c.engine << ", bank " << roll << " degrees, sink " << c.sink << " m/s");
            FlightModel low = place(c.engine, roll, c.sink, 0.0);
            const auto [left0, right0, body0] = clearances(low);
            const double y = 0.2 - std::min({left0, right0, body0});
            FlightModel coarse = place(c.engine, roll, c.sink, y);
            const auto start = clearances(coarse);
            ASSERT_GT(*std::min_element(start.begin(), start.end()), 0.0);
            const Vec3 from = coarse.pos;
            coarse.update(FRAME, water());
            ASSERT_EQ(coarse.state, FlightModel::SPLASH);
            FlightModel frame_end = place(c.engine, roll, c.sink, y);
            Access::fly_without_contacts(frame_end, FRAME);
            const auto end = clearances(frame_end);
            ASSERT_LE(end[0], 0.0);  // both tips in the water at the end of the frame
            ASSERT_LE(end[1], 0.0);

            FlightModel fine = place(c.engine, roll, c.sink, y);
            for (int n = 0; n < 200 && fine.state == FlightModel::FLYING; ++n) fine.update(FINE, water());
            ASSERT_EQ(fine.state, FlightModel::SPLASH);
            ASSERT_TRUE(fine.crashed);  // a tip first, the one on the side banked down
            EXPECT_EXACT(fine.splash_roll_sign, roll > 0.0 ? 1.0 : -1.0);

            EXPECT_TRUE(coarse.crashed);
            EXPECT_EQ(coarse.crash_reason, fine.crash_reason);
            EXPECT_EXACT(coarse.splash_roll_sign, fine.splash_roll_sign);
            EXPECT_NEAR(coarse.distance_m, fine.distance_m, 0.15);
            const auto distance = [&](const Vec3& p) {
                return std::hypot(p.x() - coarse.launch_pos.x(), p.z() - coarse.launch_pos.z());
            };
            EXPECT_GE(coarse.distance_m, std::min(distance(from), distance(frame_end.pos)) - 1e-9);
            EXPECT_LE(coarse.distance_m, std::max(distance(from), distance(frame_end.pos)) + 1e-9);
            EXPECT_EXACT(coarse.touch_distance_m, coarse.distance_m);
            EXPECT_EXACT(*coarse.last_record, coarse.distance_m);
        }
    }
}

// A pull-up that dips the fuselage's contact point into the water and climbs
// clear again within one frame ends the flight there, as frames a hundred
// times shorter end it: the contact is looked for along the frame's path, not
// only at its ends. Pulling up at about 14 m/s^2 (15 m/s, lift coefficient
// 1.35) from a sink of 0.7 m/s, the path of a frame of 0.1 s sags 1.7 cm
// below its chord (from 0.35 m/s, a frame of 0.05 s 4 mm); such a frame
// flew on.
TEST(FlightModel, ADipIntoTheWaterWithinOneFrameEndsTheFlight) {
    double sink = 0.0;
    const auto place = [&](double lift) {
        FlightModel m = flying_at(Vec3(0.0, 0.0, -150.0), Vec3(0.0, -sink, -15.0));
        m.wind_speed = 0.0;
        m.set_water_time(0.0);
        m.alpha_deg = 11.0;
        m.elevator = (11.0 - m.spec.alpha_trim_deg()) / m.spec.elevator_alpha_deg;  // held there
        m.pos.y() = Access::floor_at(m, m.pos, water()) + 0.35 + lift;
        return m;
    };
    for (const auto& [frame, from] : {std::pair{0.1, 0.7}, std::pair{0.05, 0.35}}) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame << " s");
        sink = from;
        // The clearance of the contact point along the frame flown 5 m up:
        // the flight does not depend on the height.
        FlightModel high = place(5.0);
        std::vector<double> clearance{5.0};
        const int fine = static_cast<int>(std::lround(frame / 0.001));
        for (int n = 0; n < fine; ++n) {
            high.update(0.001, water());
            clearance.push_back(high.pos.y() - Access::floor_at(high, high.pos, water()) - 0.35);
        }
        ASSERT_EQ(high.state, FlightModel::FLYING);
        const double lowest = *std::min_element(clearance.begin(), clearance.end());
        const double room = std::min(clearance.front(), clearance.back()) - lowest;
        ASSERT_GT(room, 0.25 * 0.125 * 14.0 * frame * frame);  // the path dips below both ends
        // Lowered so that the path dips half the room into the water and both
        // ends stay half of it clear.
        const double lift = 5.0 - lowest - 0.5 * room;
        FlightModel reference = place(lift);
        for (int n = 0; n < fine && reference.state == FlightModel::FLYING; ++n) reference.update(0.001, water());
        ASSERT_EQ(reference.state, FlightModel::SPLASH);
        ASSERT_FALSE(reference.crashed);

        FlightModel m = place(lift);
        m.update(frame, water());
        ASSERT_EQ(m.state, FlightModel::SPLASH);
        EXPECT_FALSE(m.crashed);
        EXPECT_NEAR(m.distance_m, reference.distance_m, 0.05);
        EXPECT_EXACT(*m.last_record, m.distance_m);
        // The splash begins at the contact, at the fuselage's contact height.
        EXPECT_NEAR(m.pos.y() - Access::floor_at(m, m.pos, water()), 0.35, 1e-6);
        EXPECT_NEAR(std::hypot(m.pos.x() - m.launch_pos.x(), m.pos.z() - m.launch_pos.z()), m.distance_m, 1e-9);
    }
}

// The same launch flown at any frame rate, or with uneven frames, glides to the
// same distance: the one that frames of a quarter of a millisecond converge to.
TEST(FlightModel, TheGlideDoesNotDependOnTheFrameRate) {
    const auto fly = [](const std::vector<double>& frames) {
        FlightModel m(SceneConfig(), glider_spec());
        m.launch();
        for (size_t n = 0; m.state != FlightModel::SPLASH && m.state != FlightModel::LANDED && n < 200000; ++n)
            m.update(frames[n % frames.size()], water());
        EXPECT_EQ(m.state, FlightModel::SPLASH);
        EXPECT_FALSE(m.crashed);
        return m.distance_m;
    };
    const double converged = fly({0.00025});
    EXPECT_GT(converged, 100.0);
    for (const std::vector<double>& frames : std::vector<std::vector<double>>{
             {1.0 / 60.0}, {1.0 / 25.0}, {0.1}, {0.01, 0.03}, {0.016, 0.05, 0.004}}) {
        EXPECT_NEAR(fly(frames), converged, 0.1) << "frames of " << frames.front() << " s first";
    }
}

// Released high above the lake in calm air, the hands-off glider settles at
// its trim angle and glides at about its trim speed on the glide ratio of
// its polar at the trim lift coefficient.
TEST(FlightModel, HandsOffGlideSettlesAtTrim) {
    GliderSpec spec = glider_spec();
    FlightModel m = flying_at(Vec3(0.0, 400.0, -200.0), Vec3(0.0, -0.5, -12.0));
    m.wind_speed = 0.0;
    for (int tick = 0; tick < 6000; ++tick) m.update(kTick, water());  // 96 s: the phugoid has died down
    EXPECT_NEAR(m.alpha_deg, spec.alpha_trim_deg(), 1e-6);
    EXPECT_NEAR(m.airspeed, spec.trim_speed(), 0.05);
    const double ld = spec.cl_trim / spec.drag_coefficient(spec.cl_trim);
    EXPECT_NEAR(m.glide_ratio, ld, 0.1);
}

TEST(FlightModel, StallLatchAndBank) {
    FlightModel m = flying_at(Vec3(0.0, 300.0, -200.0));
    const GliderSpec& s = m.spec;
    m.elevator = 1.0;  // target 13.8 degrees, past the stall
    bool latched = false;
    double peak = 0.0;
    for (int tick = 0; tick < 400; ++tick) {
        m.update(kTick, water());
        latched = latched || m.stalled;
        peak = std::max(peak, m.alpha_deg);
    }
    EXPECT_TRUE(latched);
    EXPECT_LE(peak, s.alpha_stall_deg() + s.stall_fade_deg + 6.0 + 1e-9);
    EXPECT_GT(peak, s.alpha_trim_deg() + s.elevator_alpha_deg);  // the stalled wing pitches up
    m.elevator = -1.0;
    while (m.alpha_deg > s.alpha_stall_deg() - 3.0 + 0.2) m.update(0.001, water());
    EXPECT_TRUE(m.stalled);  // the latch holds until 3 degrees below the stall
    for (int tick = 0; tick < 30; ++tick) m.update(kTick, water());
    EXPECT_FALSE(m.stalled);
    m.elevator = 0.0;
    m.bank_cmd = 1.0;
    for (int tick = 0; tick < 500; ++tick) m.update(kTick, water());
    EXPECT_NEAR(m.bank_deg, 42.0, 1e-6);
    EXPECT_EXACT(m.power_w, 0.0);
    EXPECT_EXACT(m.thrust_n, 0.0);
    EXPECT_EXACT(m.stamina, 1.0);
}

TEST(FlightModel, PedalPowerDrainsStamina) {
    FlightModel m(SceneConfig(), human_powered_spec());
    m.set_airframe(aircraft::human_powered_airframe(), "prop");
    m.launch();
    run_while(m, FlightModel::TAKEOFF);
    m.update(0.1, water());
    EXPECT_NEAR(m.power_w, 300.0 * (0.45 + 0.55 * m.stamina), 0.05);
    EXPECT_NEAR(1.0 - m.stamina, 0.1 / 180.0, 1e-5);
    EXPECT_GT(m.thrust_n, 0.0);
}

// The propeller's thrust is its power over the airspeed; on the first tick in
// a head wind the aircraft flies at the take-off run's speed plus the wind's,
// not at the run's speed over the ground (7.0 m/s against 9.0 m/s of air).
// The rigid-body engines hold one thrust over the tick (the point mass takes
// it anew at every sub-step).
TEST(FlightModel, FirstTickThrustIsTakenAtTheAirspeed) {
    for (const char* engine : {"zephrim3dof", "zephrim6dof", "nonlinear6dof", "ziri6dof", "game6dof"}) {
        FlightModel m(SceneConfig(), human_powered_spec());
        m.set_airframe(aircraft::human_powered_airframe(), "prop");
        m.set_nonlinear_cases(synthetic_cases());
        m.set_engine(engine);
        m.wind_speed = 2.0;
        m.launch();
        run_while(m, FlightModel::TAKEOFF);
        const double air = (m.vel - m.wind_vector()).norm();
        ASSERT_GT(air, m.vel.norm() + 1.5) << engine;
        m.update(kTick, water());
        EXPECT_NEAR(m.thrust_n, m.power_w * m.spec.prop_efficiency / air, 1e-9 * m.thrust_n) << engine;
    }
}

// ------------------------------------------------------------- contact

TEST(FlightModel, ContactWithThePierAndThePlatform) {
    const SceneConfig cfg;
    const lake_scene::PierProfile pier = lake_scene::pier_profile(cfg);
    const double zp = 0.5 * (pier.z_top + pier.z_kink);
    FlightModel m = flying_at(Vec3(0.0, pier.height_at(zp) + 0.2, zp));
    Access::contacts(m, water());
    EXPECT_EQ(m.state, FlightModel::LANDED);
    EXPECT_TRUE(m.disqualified);
    EXPECT_TRUE(m.crashed);
    EXPECT_EQ(m.crash_reason, "桟橋に機体が接触");
    EXPECT_EXACT(m.vel, Vec3::Zero());
    EXPECT_EXACT(m.track.back(), m.pos);
    ASSERT_TRUE(m.last_record.has_value());

    // Banked over the deck's side edge: the right wingtip strikes the deck
    // (the fuselage is clear above the water beside it).
    const double zd = cfg.deck_front_z() + 10.0;
    FlightModel t = flying_at(Vec3(-9.0, cfg.deck_height_m() + 2.0, zd));
    t.bank_deg = 30.0;
    Access::contacts(t, water());
    EXPECT_EQ(t.crash_reason, "発進台に右翼端が接触");
    // 0.31 m above the deck is clear, 0.3 m above touches.
    FlightModel clear = flying_at(Vec3(0.0, cfg.deck_height_m() + 0.31, zd));
    Access::contacts(clear, water());
    EXPECT_EQ(clear.state, FlightModel::FLYING);

    // 3 m above the water the stone wall leans about 1.1 m out in front of
    // the deck's front edge: 0.8 m out the airframe is in the wall, 1.6 m out
    // it flies clear of it.
    FlightModel wall = flying_at(Vec3(0.0, 3.0, cfg.deck_front_z() - 0.8));
    Access::contacts(wall, water());
    EXPECT_TRUE(wall.disqualified);
    EXPECT_EQ(wall.crash_reason, "発進台に機体が接触");
    FlightModel beyond = flying_at(Vec3(0.0, 3.0, cfg.deck_front_z() - 1.6));
    Access::contacts(beyond, water());
    EXPECT_EQ(beyond.state, FlightModel::FLYING);
}

// The wing between the fuselage and a tip is solid too: flying beside the
// pier, below its top, a wing whose tip reaches past the pier's far side
// has the pier through it, and beside the scaffold of the rule-drawing
// tower a human-powered aircraft's wing (28 m) spans the whole 12 m deck.
// Only the fuselage and the tips were tested: each such flight flew on
// through the structure to a valid landing.
TEST(FlightModel, AWingThatPassesOverAStructureBelowItsTopStrikesIt) {
    struct Case {
        const char* style;
        bool hpa;
        double x;      // m, the reference point across the venue
        bool pier;     // beside the pier's ramp, else beside the deck
        double below;  // m below the structure's top
        const char* reason;  // empty: flies on
    };
    const Case cases[] = {
        {"default", false, -2.7, true, 1.0, "桟橋に右翼が接触"},
        {"default", false, 2.7, true, 1.0, "桟橋に左翼が接触"},
        {"default", true, -8.0, true, 3.0, "桟橋に右翼が接触"},
        {"default", false, -2.7, true, -1.0, ""},  // a metre above the pier the wing clears it
        {"merivon", true, -6.5, false, 2.0, "発進台に右翼が接触"},
        {"merivon", true, -6.5, false, -1.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.style << (c.hpa ? " hpa" : " glider") << " x " << c.x << " below "
                                          << c.below);
        SceneConfig cfg;
        cfg.apply_platform_style(c.style);
        const lake_scene::PierProfile pier = lake_scene::pier_profile(cfg);
        const double z = c.pier ? 0.5 * (pier.z_top + pier.z_kink) : 0.5 * (cfg.deck_front_z() + cfg.deck_back_z());
        const double top = c.pier ? pier.height_at(z) : lake_scene::walk_surface(cfg, 0.0, z).height;
        const auto place = [&] {
            FlightModel m(cfg, c.hpa ? human_powered_spec() : glider_spec());
            m.wind_speed = 0.0;
            m.launch();
            run_while(m, FlightModel::TAKEOFF);
            // Wings level, heading for the lake along the structure's side.
            m.pos = Vec3(c.x, top - c.below, z);
            m.vel = Vec3(0.0, -0.5, -10.0);
            return m;
        };
        FlightModel m = place();
        // Fuselage and both tips are clear of the structure.
        const auto [right, up, forward] = m.body_axes();
        const double half = 0.5 * m.spec.span_m();
        for (const Vec3& p : {m.pos, Vec3(m.pos + right * half + up * FlightModel::TIP_RISE_M),
                              Vec3(m.pos - right * half + up * FlightModel::TIP_RISE_M)}) {
            ASSERT_FALSE(lake_scene::structure_hit(cfg, p.x(), p.y(), p.z()).has_value()) << p.transpose();
        }
        Access::contacts(m, water());
        if (*c.reason == '\0') {
            EXPECT_EQ(m.state, FlightModel::FLYING) << m.crash_reason;
            continue;
        }
        EXPECT_TRUE(m.disqualified);
        EXPECT_EQ(m.crash_reason, c.reason);
        EXPECT_FALSE(contains_japanese(english_form(m.crash_reason))) << english_form(m.crash_reason);
        // A frame of flight from there ends the same way, where it began.
        FlightModel flown = place();
        const Vec3 start = flown.pos;
        flown.update(kTick, water());
        EXPECT_TRUE(flown.disqualified);
        EXPECT_EQ(flown.crash_reason, c.reason);
        EXPECT_LT((flown.pos - start).norm(), 0.2);
    }

    // Sinking beside the pier onto it, the wing meets its top within a
    // frame of 0.1 s: the flight ends where the wing met it, as frames of
    // 1 ms end it, not a quarter of a metre lower where the frame ended.
    const SceneConfig cfg;
    const lake_scene::PierProfile pier = lake_scene::pier_profile(cfg);
    const double zp = 0.5 * (pier.z_top + pier.z_kink);
    const auto sinking = [&] {
        FlightModel m = flying_at(Vec3(-0.5 * cfg.pier_width_m() - 0.5, pier.height_at(zp) + 0.4, zp),
                                  Vec3(0.0, -6.0, -8.0));
        m.wind_speed = 0.0;
        m.set_water_time(0.0);
        // No lift: the path is the frame's straight line bent by gravity.
        m.alpha_deg = m.spec.alpha0_deg;
        m.elevator = (m.spec.alpha0_deg - m.spec.alpha_trim_deg()) / m.spec.elevator_alpha_deg;
        return m;
    };
    FlightModel fine = sinking();
    for (int n = 0; n < 100 && fine.state == FlightModel::FLYING; ++n) fine.update(0.001, water());
    ASSERT_TRUE(fine.disqualified);
    EXPECT_EQ(fine.crash_reason, "桟橋に右翼が接触");
    FlightModel coarse = sinking();
    coarse.update(0.1, water());
    EXPECT_TRUE(coarse.disqualified);
    EXPECT_EQ(coarse.crash_reason, fine.crash_reason);
    EXPECT_NEAR(coarse.pos.y(), fine.pos.y(), 0.05);
    EXPECT_NEAR(coarse.distance_m, fine.distance_m, 0.05);
    EXPECT_EXACT(coarse.track.back(), coarse.pos);
}

// A frame longer than the pier is wide would carry the aircraft through it
// from one side to the other, clear of it at both ends of the frame: at 0.1 s
// and 20 m/s across a pier of 1 m every such flight flew on. It ends in the
// pier where it struck it, as frames of 1 ms end it.
TEST(FlightModel, AFrameThatCarriesTheAircraftThroughThePierEndsInIt) {
    struct Case {
        double pier_width, speed, below_top, bank_deg;  // m, m/s, m below the pier's top, degrees
        const char* reason;
    };
    const Case cases[] = {
        {1.0, 20.0, 1.0, 0.0, "桟橋に機体が接触"},
        {2.0, 30.0, 0.2, 0.0, "桟橋に機体が接触"},
        // 2 m above it, the lowered right wing through it: turning, its
        // inner part meets the pier's side before the tip does.
        {1.0, 20.0, -2.0, 45.0, "桟橋に右翼が接触"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pier_width << " m wide, " << c.speed << " m/s, bank " << c.bank_deg);
        SceneConfig cfg;
        cfg.set_pier_width_m(c.pier_width);
        const lake_scene::PierProfile pier = lake_scene::pier_profile(cfg);
        const double zp = 0.5 * (pier.z_top + pier.z_kink);
        const auto place = [&] {
            FlightModel m(cfg, glider_spec());
            m.wind_speed = 0.0;
            m.set_water_time(0.0);
            m.launch();
            run_while(m, FlightModel::TAKEOFF);
            // Just clear of the pier's side (its half width and 0.2 m), heading across it.
            m.pos = Vec3(-0.5 * c.pier_width - 0.3, pier.height_at(zp) - c.below_top, zp);
            m.vel = Vec3(c.speed, 0.0, 0.0);
            m.bank_deg = c.bank_deg;
            m.bank_cmd = c.bank_deg / 42.0;
            return m;
        };
        FlightModel fine = place();
        for (int n = 0; n < 200 && fine.state == FlightModel::FLYING; ++n) fine.update(0.001, water());
        ASSERT_TRUE(fine.disqualified);
        EXPECT_EQ(fine.crash_reason, c.reason);

        FlightModel coarse = place();
        const Vec3 start = coarse.pos;
        coarse.update(0.1, water());
        ASSERT_GT(c.speed * 0.1, c.pier_width + 0.7);  // the frame ends beyond the pier
        EXPECT_TRUE(coarse.disqualified);
        EXPECT_EQ(coarse.crash_reason, fine.crash_reason);
        // It stops where it struck, short of the far side, its distance measured there.
        EXPECT_NEAR(coarse.pos.x(), fine.pos.x(), 0.05);
        EXPECT_LT(coarse.pos.x(), 0.5 * c.pier_width);
        EXPECT_GT(coarse.pos.x(), start.x());
        EXPECT_EXACT(coarse.track.back(), coarse.pos);
        EXPECT_NEAR(coarse.distance_m,
                    std::hypot(coarse.pos.x() - coarse.launch_pos.x(), coarse.pos.z() - coarse.launch_pos.z()), 1e-9);
        EXPECT_EXACT(*coarse.last_record, coarse.distance_m);
    }
}

// A frame that ends in the platform may have met the pier first: diving at
// 30 m/s along the pier toward the platform's back, a frame of 0.1 s meets
// the pier's slope about half way and ends in the platform. It is
// disqualified for the pier, where it struck it, as frames of 1 ms
// disqualify it; it was disqualified for the platform, stopped inside it.
TEST(FlightModel, AFrameThatEndsInThePlatformAfterMeetingThePierNamesThePier) {
    const SceneConfig cfg;
    const Vec3 start(0.0, cfg.deck_height_m() + 0.4, cfg.deck_back_z() + 3.0), v(0.0, -8.0, -30.0);
    const auto place = [&] {
        FlightModel m = flying_at(start, v);
        m.wind_speed = 0.0;
        m.set_water_time(0.0);
        // No lift: the path is the frame's straight line bent by gravity.
        m.alpha_deg = m.spec.alpha0_deg;
        m.elevator = (m.spec.alpha0_deg - m.spec.alpha_trim_deg()) / m.spec.elevator_alpha_deg;
        return m;
    };
    ASSERT_FALSE(lake_scene::structure_hit(cfg, start.x(), start.y(), start.z()).has_value());
    const Vec3 chord_end = start + 0.1 * v;
    ASSERT_EQ(lake_scene::structure_hit(cfg, chord_end.x(), chord_end.y(), chord_end.z()),
              std::optional<std::string>(lake_scene::STRUCTURE_PLATFORM));

    FlightModel fine = place();
    for (int n = 0; n < 100 && fine.state == FlightModel::FLYING; ++n) fine.update(0.001, water());
    ASSERT_TRUE(fine.disqualified);
    ASSERT_EQ(fine.crash_reason, "桟橋に機体が接触");

    FlightModel coarse = place();
    coarse.update(0.1, water());
    EXPECT_TRUE(coarse.disqualified);
    EXPECT_EQ(coarse.crash_reason, fine.crash_reason);
    EXPECT_NEAR(coarse.pos.z(), fine.pos.z(), 0.05);
    EXPECT_GT(coarse.pos.z(), cfg.deck_back_z());
    EXPECT_EXACT(coarse.track.back(), coarse.pos);
    EXPECT_NEAR(coarse.distance_m,
                std::hypot(coarse.pos.x() - coarse.launch_pos.x(), coarse.pos.z() - coarse.launch_pos.z()), 1e-9);
}

// A frame that ends over the beach or in the pier may have met the water
// first: then the flight ends in the water where it met it, as frames a
// hundred times shorter end it, not disqualified by what the rest of the
// frame would have carried it into; when the beach or the pier came first it
// is still disqualified. Low over the water, 0.3 to 0.9 m short of the shore
// (heading for it at x = 150) or of the pier's side (at z = -20), 0.02 to
// 0.3 m above the fuselage's contact height, sinking at 2 m/s: every such
// frame of 0.1 s was disqualified.
TEST(FlightModel, WaterMetBeforeTheBeachOrThePierInOneFrameEndsTheFlight) {
    const SceneConfig cfg;
    struct Case {
        bool pier;
        double gap, above;  // m short of the obstacle, m above the contact height
        bool water_first;   // as frames of 1 ms end the flight
    };
    const Case cases[] = {
        {false, 0.6, 0.02, true}, {false, 0.9, 0.05, true}, {false, 0.9, 0.1, true},
        {false, 0.3, 0.1, false}, {false, 0.6, 0.3, false},
        {true, 0.6, 0.02, true},  {true, 0.9, 0.05, true},  {true, 0.9, 0.1, true},
        {true, 0.3, 0.05, false}, {true, 0.3, 0.1, false},
    };
    double shore_z = 0.0;  // where the ground at x = 150 first rises out of the lake
    while (!lake_scene::is_over_land(150.0, shore_z)) shore_z += 0.001;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.pier ? "pier" : "beach") << ", " << c.gap << " m short, " << c.above
                                          << " m above");
        const Vec3 at = c.pier ? Vec3(-0.5 * cfg.pier_width_m() - 0.2 - c.gap, 0.0, -20.0)
                               : Vec3(150.0, 0.0, shore_z - c.gap);
        const Vec3 v = c.pier ? Vec3(10.0, -2.0, 0.0) : Vec3(0.0, -2.0, 10.0);
        const auto place = [&] {
            FlightModel m = flying_at(at, v);
            m.wind_speed = 0.0;
            m.set_water_time(0.0);
            m.pos.y() = Access::floor_at(m, m.pos, water()) + 0.35 + c.above;
            return m;
        };
        FlightModel fine = place();
        for (int n = 0; n < 100 && fine.state == FlightModel::FLYING; ++n) fine.update(0.001, water());
        ASSERT_NE(fine.state, FlightModel::FLYING);
        ASSERT_EQ(fine.disqualified, !c.water_first) << fine.crash_reason;

        FlightModel coarse = place();
        coarse.update(0.1, water());
        EXPECT_EQ(coarse.disqualified, fine.disqualified) << coarse.crash_reason;
        if (!c.water_first) {
            EXPECT_EQ(coarse.crash_reason.rfind(c.pier ? "桟橋に" : "浜辺に", 0), 0u) << coarse.crash_reason;
            continue;
        }
        EXPECT_EQ(coarse.state, FlightModel::SPLASH);
        EXPECT_EQ(coarse.crashed, fine.crashed);
        EXPECT_EQ(coarse.crash_reason, fine.crash_reason);
        EXPECT_NEAR(coarse.distance_m, fine.distance_m, 0.05);
        EXPECT_EXACT(coarse.touch_distance_m, coarse.distance_m);
        EXPECT_EXACT(*coarse.last_record, coarse.distance_m);
        // The splash begins where the water was met, short of the obstacle.
        EXPECT_FALSE(lake_scene::is_over_land(coarse.pos.x(), coarse.pos.z()));
        EXPECT_FALSE(lake_scene::structure_hit(cfg, coarse.pos.x(), coarse.pos.y(), coarse.pos.z()).has_value());
        EXPECT_NEAR(std::hypot(coarse.pos.x() - coarse.launch_pos.x(), coarse.pos.z() - coarse.launch_pos.z()),
                    coarse.distance_m, 1e-9);
    }
}

TEST(FlightModel, BeachIsOutOfTheCourse) {
    FlightModel m = flying_at(Vec3(150.0, 30.0, lake_scene::shoreline_z(150.0) + 40.0));
    ASSERT_TRUE(lake_scene::is_over_land(m.pos.x(), m.pos.z()));
    Access::contacts(m, water());
    EXPECT_TRUE(m.disqualified);
    EXPECT_EQ(m.crash_reason, "浜辺に進入(コース外)");
}

TEST(FlightModel, WaterContact) {
    const Vec3 over(0.0, 0.0, -120.0);
    {
        FlightModel m = flying_at(over);
        m.pos.y() = Access::floor_at(m, m.pos, water()) + 0.30;
        Access::contacts(m, water());
        EXPECT_EQ(m.state, FlightModel::SPLASH);
        EXPECT_FALSE(m.crashed);
        EXPECT_EXACT(m.splash_roll_sign, 0.0);
    }
    {
        FlightModel m = flying_at(over);
        m.pos.y() = Access::floor_at(m, m.pos, water()) + 0.36;
        Access::contacts(m, water());
        EXPECT_EQ(m.state, FlightModel::FLYING);
    }
    {
        FlightModel m = flying_at(over);  // right wing down: its tip reaches the water
        m.pos.y() = 3.0;
        m.bank_deg = 60.0;
        Access::contacts(m, water());
        EXPECT_EQ(m.state, FlightModel::SPLASH);
        EXPECT_TRUE(m.crashed);
        EXPECT_EQ(m.crash_reason, "右翼端が湖面に接触");
        EXPECT_EXACT(m.splash_roll_sign, 1.0);
        // The splash rolls toward 88 degrees and ends landed within 2.5 s.
        const int ticks = run_while(m, FlightModel::SPLASH);
        EXPECT_LE(ticks * kTick, FlightModel::SPLASH_MAX_S + kTick);
        EXPECT_GT(m.bank_deg, 60.0);
        EXPECT_EQ(m.state, FlightModel::LANDED);
    }
    {
        FlightModel m = flying_at(over);  // both tips under: the left one is reported
        m.pos.y() = -5.0;
        Access::contacts(m, water());
        EXPECT_EQ(m.crash_reason, "左翼端が湖面に接触");
        EXPECT_EXACT(m.splash_roll_sign, -1.0);
    }
}

// The water's drag can only slow a splash: entered at 149 m/s on the longest
// tick of 0.1 s the aircraft neither turns round nor leaves the water again
// (the explicit drag step, k·|v|·h > 1, threw it back 468 m and 50 m up).
TEST(FlightModel, AFastSplashOnlySlows) {
    FlightModel m = flying_at(Vec3(0.0, -0.1, -100.0), Vec3(0.0, -100.0, -110.0));
    m.state = std::string(FlightModel::SPLASH);
    double forward = -m.vel.z();
    for (int tick = 0; tick < 100 && m.state == FlightModel::SPLASH; ++tick) {
        m.update(0.1, water());
        if (m.state != FlightModel::SPLASH) break;
        EXPECT_GE(-m.vel.z(), 0.0) << tick;
        EXPECT_LE(-m.vel.z(), forward) << tick;
        forward = -m.vel.z();
        EXPECT_LT(m.pos.y(), 1.0) << tick;
    }
    EXPECT_EQ(m.state, FlightModel::LANDED);
    EXPECT_LT(m.pos.y(), 0.0);
    EXPECT_GT(m.pos.z(), -120.0);
}

// ------------------------------------------------------------- attitude

TEST(FlightModel, BodyAxes) {
    FlightModel m(SceneConfig(), glider_spec());
    m.cl = m.spec.cl_min;  // at rest: 2 degrees nose-up
    auto [r, u, f] = m.body_axes();
    const double a = 2.0 * std::numbers::pi / 180.0;
    EXPECT_TRUE(r.isApprox(Vec3(1, 0, 0)));
    EXPECT_TRUE(f.isApprox(Vec3(0, std::sin(a), -std::cos(a))));
    EXPECT_TRUE(u.isApprox(Vec3(0, std::cos(a), std::sin(a))));

    const auto level = euler_body_axes(0.0, 0.0, 0.0);
    EXPECT_TRUE(level[0].isApprox(Vec3(1, 0, 0)) && level[1].isApprox(Vec3(0, 1, 0)) &&
                level[2].isApprox(Vec3(0, 0, -1)));
    const auto banked = euler_body_axes(std::numbers::pi / 2, 0.0, 0.0);
    EXPECT_NEAR((banked[0] - Vec3(0, -1, 0)).norm(), 0.0, 1e-12);
    const auto east = euler_body_axes(0.0, 0.0, std::numbers::pi / 2);
    EXPECT_NEAR((east[2] - Vec3(1, 0, 0)).norm(), 0.0, 1e-12);
    EXPECT_NEAR((east[0] - Vec3(0, 0, 1)).norm(), 0.0, 1e-12);

    // The longitudinal engine flying level at heading 0: the identity placement.
    m.set_engine("zephrim3dof");
    m.state = FlightModel::FLYING;
    m.pitch_deg = m.bank_deg = m.heading_rad = 0.0;
    const std::array<float, 16> M = m.attitude_matrix();
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(M[4 * c + k], c == k ? 1.0f : 0.0f, 1e-7);
    EXPECT_EXACT(M[12], static_cast<float>(m.pos.x()));
    EXPECT_EXACT(M[15], 1.0f);
    // A replay attitude wins, also once landed.
    m.state = FlightModel::LANDED;
    m.replay_attitude_deg = Vec3(90.0, 0.0, 0.0);
    EXPECT_NEAR((m.body_axes()[0] - Vec3(0, -1, 0)).norm(), 0.0, 1e-12);
}

// The point-mass model in a crosswind flies along its velocity through the
// air: the nose it is drawn and recorded with points there, not along the
// track over the ground, from which a 6 m/s crosswind turns the air by tens of
// degrees.
TEST(FlightModel, PointMassNosePointsIntoTheAirInACrosswind) {
    for (const double dir : {90.0, -90.0}) {
        SCOPED_TRACE(dir);
        FlightModel m(SceneConfig(), glider_spec());
        m.wind_speed = 6.0;
        m.wind_dir_deg = dir;
        m.launch();
        run_while(m, FlightModel::TAKEOFF);
        for (int i = 0; i < 60 && m.state == FlightModel::FLYING; ++i) m.update(kTick, water());
        ASSERT_EQ(m.state, FlightModel::FLYING);
        const Vec3 air = (m.vel - m.wind_vector()).normalized();
        const auto [right, up, forward] = m.body_axes();
        EXPECT_NEAR(right.dot(air), 0.0, 1e-9);
        EXPECT_GT(forward.dot(air), 0.9);
        // The air comes from the side the wind blows from, so the nose is
        // turned into the wind.
        EXPECT_LT(forward.x() * std::sin(dir * std::numbers::pi / 180.0), -0.2);
    }
}

// Every attitude: the axes are an orthonormal right-handed frame whose
// forward axis climbs by the pitch and points along the heading, whose right
// wing drops by the bank, and the placement matrix carries them.
TEST(FlightModel, AttitudeFromEulerAngles) {
    FlightModel m(SceneConfig(), glider_spec());
    m.pos = Vec3(3.0, 12.0, -40.0);
    const double deg = std::numbers::pi / 180.0;
    struct Case {
        double bank, pitch, heading;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{30, 0, 0}, Case{0, 15, 0}, Case{0, 0, 90}, Case{-20, -8, 200},
                          Case{45, 10, -135}, Case{85, 60, 33}}) {
        SCOPED_TRACE(::testing::Message() << c.bank << " " << c.pitch << " " << c.heading);
        m.replay_attitude_deg = Vec3(c.bank, c.pitch, c.heading);
        const auto [r, u, f] = m.body_axes();
        EXPECT_NEAR(r.norm(), 1.0, 1e-12);
        EXPECT_NEAR(u.norm(), 1.0, 1e-12);
        EXPECT_NEAR(f.norm(), 1.0, 1e-12);
        EXPECT_NEAR(r.dot(u), 0.0, 1e-12);
        EXPECT_NEAR(r.dot(f), 0.0, 1e-12);
        EXPECT_NEAR(u.dot(f), 0.0, 1e-12);
        EXPECT_NEAR((r.cross(u) + f).norm(), 0.0, 1e-12);
        const double th = c.pitch * deg, ps = c.heading * deg, ph = c.bank * deg;
        EXPECT_NEAR((f - Vec3(std::sin(ps) * std::cos(th), std::sin(th), -std::cos(ps) * std::cos(th))).norm(), 0.0,
                    1e-12);
        EXPECT_NEAR(r.y(), -std::sin(ph) * std::cos(th), 1e-12);
        const std::array<float, 16> M = m.attitude_matrix();
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(M[static_cast<std::size_t>(k)], r[k], 1e-6);
            EXPECT_NEAR(M[static_cast<std::size_t>(4 + k)], u[k], 1e-6);
            EXPECT_NEAR(M[static_cast<std::size_t>(8 + k)], -f[k], 1e-6);
            EXPECT_NEAR(M[static_cast<std::size_t>(12 + k)], m.pos[k], 1e-5);
        }
        EXPECT_EXACT(M[3], 0.0f);
        EXPECT_EXACT(M[15], 1.0f);
    }
}

// ------------------------------------------------------------- engines

TEST(FlightEngines, Selection) {
    FlightModel m(SceneConfig(), glider_spec());
    m.launch();
    m.set_engine("point_mass");  // already selected: no reset
    EXPECT_EQ(m.state, FlightModel::TAKEOFF);
    try {
        m.set_engine("glider");
        FAIL();
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "unknown flight engine: glider");
    }
    EXPECT_EQ(m.engine_kind, "point_mass");
    EXPECT_THROW(m.set_engine("nonlinear6dof"), InvalidValue);
    m.set_nonlinear_cases(SectionCaseList{});
    EXPECT_THROW(m.set_engine("nonlinear6dof"), InvalidValue);
    m.set_engine("zephrim3dof");
    EXPECT_EQ(m.state, FlightModel::READY);
    EXPECT_NEAR(m.tail_angle_deg, m.trim_tail_angle(), 1e-12);
    const std::pair<const char*, const char*> labels[] = {{"zephrim3dof", "3DOF"},      {"zephrim6dof", "6DOF"},
                                                          {"ziri6dof", "6DOFNLFS"},     {"game6dof", "6DOFGame"},
                                                          {"point_mass", "3DOF質点"}};
    for (auto [key, label] : labels) {
        m.set_engine(key);
        EXPECT_EQ(m.engine_label(), label);
    }
    m.set_nonlinear_cases(synthetic_cases());
    m.set_engine("nonlinear6dof");
    EXPECT_EQ(m.engine_label(), "非線形6DOF");
}

TEST(FlightEngines, Profiles) {
    FlightModel m(SceneConfig(), glider_spec());
    const ProfileMap pm = m.engine_profile();
    ASSERT_EQ(pm.size(), 25u);
    const std::vector<std::string> keys = pm.keys();
    EXPECT_EQ(keys[1], "wing_area_m2");
    EXPECT_EQ(keys[2], "aspect_ratio");
    EXPECT_EQ(keys[17], "aircraft_label");
    EXPECT_EQ(keys[24], "planform_json");
    // The wing the point-mass model flies: the spec's, not the airframe's.
    EXPECT_EXACT(pm.at("wing_area_m2").number(), 12.0);
    EXPECT_EXACT(pm.at("aspect_ratio").number(), 15.0);
    EXPECT_EXACT(pm.at("span_m").number(), m.spec.span_m());
    EXPECT_EQ(pm.at("model_style").text(), "conventional");
    EXPECT_EQ(pm.at("wing_airfoil_id").integer(), 0);

    struct Case {
        const char* engine;
        size_t keys;
    };
    m.set_nonlinear_cases(synthetic_cases());
    for (const Case& c : {Case{"zephrim3dof", 30}, Case{"zephrim6dof", 21}, Case{"nonlinear6dof", 23},
                          Case{"ziri6dof", 44}, Case{"game6dof", 23}}) {
        m.set_engine(c.engine);
        EXPECT_EQ(m.engine_profile().size(), c.keys) << c.engine;
    }
    m.set_engine("nonlinear6dof");
    EXPECT_EQ(m.engine_profile().at("xfoil_sections").integer(), 1);
    m.set_engine("game6dof");
    EXPECT_EQ(m.engine_profile().at("attitude").text(), "unit quaternion / semi-implicit Euler");

    // A glider's profile taken before launch equals the one of the running engine.
    m.set_engine("zephrim6dof");
    const ProfileMap before = m.engine_profile();
    EXPECT_EQ(before.at("longitudinal").map().size(), 30u);
    m.launch();
    run_while(m, FlightModel::TAKEOFF);
    ASSERT_TRUE(m.sixdof);
    EXPECT_EQ(m.engine_profile(), before);
    const Json j = m.engine_profile_json();
    EXPECT_EQ(j.begin().key(), "longitudinal");
}

TEST(FlightEngines, StartUps) {
    FlightModel m(SceneConfig(), glider_spec());
    m.set_engine("zephrim6dof");
    const double set = m.trim_tail_angle() + 0.7;
    EXPECT_NEAR(m.adjust_zephrim_tail(0.7), set, 1e-12);  // before launch: the model's setting
    m.launch();
    run_while(m, FlightModel::TAKEOFF);
    ASSERT_TRUE(m.sixdof);
    EXPECT_NEAR(m.sixdof->tail_angle_deg, set, 1e-12);
    EXPECT_EXACT(m.heading_rad, 0.0);
    EXPECT_EXACT(m.pitch_deg, -5.0);
    EXPECT_EXACT(m.sixdof->params.longitudinal.vel0, 7.6);  // a glider keeps the launch speed
    EXPECT_TRUE(m.sixdof->horizontal_tail_enabled);

    m.set_engine("game6dof");
    m.launch();
    run_while(m, FlightModel::TAKEOFF);
    ASSERT_TRUE(m.game6dof);
    EXPECT_NEAR(m.game6dof->params.longitudinal.vel0, std::hypot(0.35, 7.6), 1e-12);  // the current speed

    m.set_engine("ziri6dof");
    m.vel = Vec3(1.0, 0.0, 0.0);
    Access::start_ziri(m);
    // It goes on at the take-off run's speed, with its ground effect counted
    // from the launch point's height.
    EXPECT_NEAR(m.ziri6dof->velocity_body().norm(), 1.0, 1e-12);
    EXPECT_NEAR(m.ziri6dof->params.launch_height_m, m.cfg.launch_point().y(), 1e-12);
    EXPECT_NEAR(m.heading_rad, std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(m.ziri6dof->euler_deg()[2], 90.0, 1e-9);
    EXPECT_EXACT(m.pitch_deg, m.ziri6dof->params.initial_pitch_deg);

    m.set_airframe(aircraft::human_powered_airframe(), "prop");
    m.spec = human_powered_spec();
    // The longitudinal engine flies in the air mass: it starts at the airspeed.
    m.vel = m.wind_vector() + Vec3(0.0, 0.0, -4.0);
    Access::start_zephrim(m);
    EXPECT_NEAR(m.zephrim->params.vel0, 4.0, 1e-12);
    m.vel = m.wind_vector();
    Access::start_zephrim(m);
    EXPECT_EXACT(m.zephrim->params.vel0, 1.0);

    m.set_engine("point_mass");
    EXPECT_THROW(Access::start_nonlinear(m), Error);
}

TEST(FlightEngines, ManualTail) {
    FlightModel m(SceneConfig(), glider_spec());
    EXPECT_EXACT(m.adjust_zephrim_tail(1.0), 0.0);  // the point-mass model has none
    m.set_engine("ziri6dof");
    EXPECT_EXACT(m.adjust_zephrim_tail(1.0), 0.0);  // its neutral elevator is its trim, and it has no manual tail
    m.set_engine("zephrim3dof");
    for (int i = 0; i < 60; ++i) m.adjust_zephrim_tail(0.2);
    EXPECT_NEAR(m.tail_angle_deg, 5.0, 1e-12);  // the parameters' tang_limit
    m.launch();
    run_while(m, FlightModel::TAKEOFF);
    ASSERT_TRUE(m.zephrim);
    EXPECT_NEAR(m.zephrim->tail_angle_deg, 5.0, 1e-12);
    EXPECT_NEAR(m.adjust_zephrim_tail(-1.0), 4.0, 1e-12);
    EXPECT_NEAR(m.zephrim->tail_angle_deg, 4.0, 1e-12);

    // The rigid-body engines hold the tail within the same stop before the
    // launch, when the model keeps the setting, as their engine does in flight.
    for (const char* engine : {"zephrim6dof", "nonlinear6dof", "game6dof"}) {
        FlightModel g(SceneConfig(), glider_spec());
        g.set_nonlinear_cases(synthetic_cases());
        g.set_engine(engine);
        const double stop = g.adjust_zephrim_tail(100.0);
        EXPECT_GT(stop, 0.0) << engine;
        EXPECT_LT(stop, 90.0) << engine;
        EXPECT_NEAR(g.adjust_zephrim_tail(-200.0), -stop, 1e-12) << engine;
        g.adjust_zephrim_tail(2.0 * stop);
        EXPECT_NEAR(g.tail_angle_deg, stop, 1e-12) << engine;
        g.launch();
        run_while(g, FlightModel::TAKEOFF);
        g.update(kTick, water());
        EXPECT_NEAR(g.adjust_zephrim_tail(100.0), stop, 1e-12) << engine;
        EXPECT_NEAR(g.adjust_zephrim_tail(-200.0), -stop, 1e-12) << engine;
    }
}

// Every engine flies a second after the take-off run from every platform
// style: finite motion along the launch heading, no contact with the deck.
// A tail step that is not a finite number moves no tail: before the flight
// and in it, for every engine with a manual tail.
TEST(FlightEngines, NonFiniteTailStepMovesNoTail) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const char* engine : {"zephrim3dof", "zephrim6dof", "nonlinear6dof", "game6dof"}) {
        for (const double bad : {nan, inf, -inf}) {
            FlightModel m(SceneConfig(), glider_spec());
            m.set_nonlinear_cases(synthetic_cases());
            m.set_engine(engine);
            const double ready = m.tail_angle_deg;
            EXPECT_EXACT(m.adjust_zephrim_tail(bad), ready) << engine << " " << bad;
            m.launch();
            run_while(m, FlightModel::TAKEOFF);
            m.update(kTick, water());
            const double flying = m.tail_angle_deg;
            EXPECT_EXACT(m.adjust_zephrim_tail(bad), flying) << engine << " " << bad;
            m.update(kTick, water());
            EXPECT_EXACT(m.tail_angle_deg, flying) << engine << " " << bad;
            EXPECT_TRUE(m.pos.allFinite()) << engine << " " << bad;
        }
    }
}

TEST(FlightEngines, EachEngineFliesFromEachPlatform) {
    for (const char* style : {"default", "merivon", "merivon2", "merivon3"}) {
        SceneConfig cfg;
        cfg.apply_platform_style(style);
        for (const char* engine : {"point_mass", "zephrim3dof", "zephrim6dof", "nonlinear6dof", "ziri6dof", "game6dof"}) {
            FlightModel m(cfg, glider_spec());
            m.set_nonlinear_cases(synthetic_cases());
            m.set_engine(engine);
            m.launch();
            run_while(m, FlightModel::TAKEOFF);
            for (int tick = 0; tick < 62 && m.state == FlightModel::FLYING; ++tick) m.update(kTick, water());
            EXPECT_FALSE(m.disqualified) << style << " " << engine << ": " << m.crash_reason;
            EXPECT_TRUE(m.pos.allFinite());
            EXPECT_GT(m.distance_m, 5.0) << style << " " << engine;
            EXPECT_LT(std::abs(m.pos.x()), 1.0) << style << " " << engine;
            EXPECT_LT(m.pos.z(), cfg.deck_front_z());
            if (std::string(engine) == "zephrim3dof") {
                EXPECT_EXACT(m.bank_deg, 0.0);
                EXPECT_EQ(m.stalled, std::abs(m.cl) < 0.55 && std::abs(m.alpha_deg) > 10.0);
            }
        }
    }
}

// A wind or a command that is not a finite number (a corrupt setting or
// replay) is taken as calm air or as no command by every engine: the flight
// stays finite and ends on the water with a finite result, as it would
// without that input.
TEST(FlightEngines, NonFiniteWindAndCommandsAreContained) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        void (*spoil)(FlightModel&, double);
    };
    const Case cases[] = {
        {"wind_speed", [](FlightModel& m, double x) { m.wind_speed = x; }},
        {"wind_dir_deg", [](FlightModel& m, double x) { m.wind_dir_deg = x; }},
        {"elevator", [](FlightModel& m, double x) { m.elevator = x; }},
        {"bank_cmd", [](FlightModel& m, double x) { m.bank_cmd = x; }},
        {"rudder_cmd", [](FlightModel& m, double x) { m.rudder_cmd = x; }},
        {"power_cmd", [](FlightModel& m, double x) { m.power_cmd = x; }},
    };
    for (const char* engine : {"point_mass", "zephrim3dof", "zephrim6dof", "ziri6dof", "game6dof"}) {
        for (const Case& c : cases) {
            for (const double bad : {nan, inf}) {
                FlightModel m(SceneConfig(), glider_spec());
                m.set_engine(engine);
                m.launch();
                run_while(m, FlightModel::TAKEOFF);
                c.spoil(m, bad);
                for (int tick = 0; tick < 4000 && m.state != FlightModel::LANDED; ++tick) {
                    m.set_water_time(m.time_s);
                    m.update(kTick, water());
                }
                EXPECT_TRUE(m.pos.allFinite()) << engine << " " << c.name << " " << bad;
                EXPECT_TRUE(m.vel.allFinite()) << engine << " " << c.name << " " << bad;
                EXPECT_TRUE(std::isfinite(m.alpha_deg) && std::isfinite(m.bank_deg))
                    << engine << " " << c.name << " " << bad;
                EXPECT_EQ(m.state, FlightModel::LANDED) << engine << " " << c.name << " " << bad;
                EXPECT_TRUE(m.last_record && std::isfinite(*m.last_record)) << engine << " " << c.name << " " << bad;
            }
        }
    }
}

// An engine whose state has run away to a number that is not finite (a
// diverged integration of an unflyable airframe) ends the flight there, with
// its reason and without a record, at the last finite position: it neither
// flies on for ever with a NaN distance nor leaves one as the result.
TEST(FlightEngines, ADivergedEngineEndsTheFlightWithoutARecord) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const char* engine : {"point_mass", "zephrim3dof", "zephrim6dof", "nonlinear6dof", "ziri6dof", "game6dof"}) {
        FlightModel m(SceneConfig(), glider_spec());
        m.set_nonlinear_cases(synthetic_cases());
        m.set_engine(engine);
        m.launch();
        run_while(m, FlightModel::TAKEOFF);
        for (int tick = 0; tick < 20; ++tick) m.update(kTick, water());
        ASSERT_EQ(m.state, FlightModel::FLYING) << engine;
        const Vec3 last = m.pos;
        const double flown = m.distance_m;
        if (m.zephrim) m.zephrim->velocity[0] = nan;
        else if (m.sixdof) m.sixdof->velocity_body[0] = nan;
        else if (m.nonlinear6dof) m.nonlinear6dof->velocity_body[0] = nan;
        else if (m.game6dof) m.game6dof->velocity_body[0] = nan;
        else if (m.ziri6dof) m.ziri6dof->state[3] = nan;
        else m.vel.z() = nan;
        for (int tick = 0; tick < 4000 && m.state == FlightModel::FLYING; ++tick) {
            m.set_water_time(m.time_s);
            m.update(kTick, water());
        }
        EXPECT_EQ(m.state, FlightModel::LANDED) << engine;
        EXPECT_TRUE(m.disqualified) << engine;
        EXPECT_EQ(m.crash_reason, "飛行計算が発散しました(数値が有限でない)") << engine;
        EXPECT_EXACT(m.pos, last) << engine;
        EXPECT_EXACT(m.vel, Vec3::Zero()) << engine;
        EXPECT_EXACT(m.distance_m, flown) << engine;
        ASSERT_TRUE(m.last_record.has_value()) << engine;
        EXPECT_TRUE(std::isfinite(*m.last_record)) << engine;
        for (const Vec3& p : m.track) EXPECT_TRUE(p.allFinite()) << engine;
        for (const Vec3& axis : m.body_axes()) EXPECT_TRUE(axis.allFinite()) << engine;
    }
}

// An engine whose fixed step goes unstable on an airframe the fields accept
// (a root chord of 700 m) runs away at finite numbers: past the speed of
// sound the flight is diverged and disqualified where it was landed at
// 5.7e73 m/s with its distance counted.
TEST(FlightEngines, AnEngineThatRunsAwayAtFiniteSpeedIsDiverged) {
    aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    aircraft::set_field(airframe, "root_chord_m", 700.0);
    ASSERT_FALSE(aircraft::airframe_problem(airframe).has_value());
    FlightModel m(SceneConfig(), airframe_flight_spec(airframe, "glider"));
    m.set_airframe(airframe, "glider");
    m.set_engine("game6dof");
    m.reset();
    m.launch();
    double fastest = 0.0;
    for (int tick = 0; tick < 20000 && m.state != FlightModel::LANDED; ++tick) {
        m.set_water_time(m.time_s);
        m.update(kTick, water());
        fastest = std::max(fastest, m.vel.norm());
    }
    EXPECT_EQ(m.state, FlightModel::LANDED);
    EXPECT_TRUE(m.disqualified);
    EXPECT_EQ(m.crash_reason, "飛行計算が発散しました(速度が音速を超えた)");
    EXPECT_FALSE(contains_japanese(english_form(m.crash_reason))) << english_form(m.crash_reason);
    EXPECT_LE(fastest, FlightModel::LARGEST_PLAUSIBLE_SPEED_MPS);
    EXPECT_TRUE(m.pos.allFinite());
    EXPECT_TRUE(std::isfinite(m.distance_m));
}

// A flight mass the airframe's fields accept (above zero) but so small that
// the pitch inertia it gives is singular beside the roll and yaw floors of
// 1 kg m^2: the quaternion engines refuse to solve for the angular
// acceleration. Every engine ends such a flight as diverged and disqualified,
// with its reason, where those three threw out of every later update and the
// flight never ended.
TEST(FlightEngines, AnEngineThatRefusesTheAirframeEndsTheFlight) {
    for (const double mass : {1e-20, 1e-300}) {
        aircraft::AircraftSpec airframe = aircraft::glider_airframe();
        aircraft::set_field(airframe, "flight_mass_kg", mass);
        ASSERT_FALSE(aircraft::airframe_problem(airframe).has_value()) << mass;
        for (const char* engine : {"point_mass", "zephrim3dof", "zephrim6dof", "nonlinear6dof", "ziri6dof", "game6dof"}) {
            FlightModel m(SceneConfig(), airframe_flight_spec(airframe, "glider"));
            m.set_airframe(airframe, "glider");
            m.set_nonlinear_cases(synthetic_cases());
            m.set_engine(engine);
            m.launch();
            ASSERT_NO_THROW(run_while(m, FlightModel::TAKEOFF)) << engine << " " << mass;
            ASSERT_NO_THROW(run_while(m, FlightModel::FLYING, 2000)) << engine << " " << mass;
            EXPECT_EQ(m.state, FlightModel::LANDED) << engine << " " << mass;
            EXPECT_TRUE(m.disqualified) << engine << " " << mass;
            EXPECT_FALSE(m.crash_reason.empty()) << engine << " " << mass;
            EXPECT_FALSE(contains_japanese(english_form(m.crash_reason))) << english_form(m.crash_reason);
            EXPECT_TRUE(m.pos.allFinite()) << engine << " " << mass;
            ASSERT_TRUE(m.last_record.has_value()) << engine << " " << mass;
            EXPECT_TRUE(std::isfinite(*m.last_record)) << engine << " " << mass;
        }
    }
}

// A tail wind that outruns the launch: the air meets the aircraft from
// behind when the take-off run hands it to an engine. The forward air speed
// the model names, before the launch and as the flight starts, is the one
// the started engine meets: its velocity over the ground less the wind along
// its nose (a launch height of 10 m, where the ZIRI6 engine's wind is the
// one set); along the deck's heading, the launch speed less the tail-wind
// component, for the point-mass model and the longitudinal engine, which
// fly along the air.
TEST(FlightEngines, AirFromBehindAtLaunchIsNamedAsEachEngineMeetsIt) {
    constexpr double LAUNCH = 4.0;
    const struct {
        double speed, dir_deg;
        bool from_behind;
    } winds[] = {{3.0, 180.0, false}, {5.0, 180.0, true}, {6.0, 120.0, false}};
    SceneConfig cfg;
    cfg.set_deck_height_m(10.0 - 1.15);
    for (const char* engine : {"point_mass", "zephrim3dof", "zephrim6dof", "nonlinear6dof", "ziri6dof", "game6dof"}) {
        for (const auto& w : winds) {
            FlightModel m(cfg, glider_spec());
            m.set_nonlinear_cases(synthetic_cases());
            m.set_engine(engine);
            m.spec.launch_speed = LAUNCH;
            m.wind_speed = w.speed;
            m.wind_dir_deg = w.dir_deg;
            const std::optional<double> before = m.launch_forward_airspeed();
            ASSERT_TRUE(before) << engine;
            EXPECT_EQ(FlightModel::launch_air_from_behind(before), w.from_behind) << engine << " " << *before;
            EXPECT_FALSE(m.launched_forward_airspeed);
            m.launch();
            run_while(m, FlightModel::TAKEOFF);
            ASSERT_EQ(m.state, FlightModel::FLYING);
            ASSERT_TRUE(m.launched_forward_airspeed) << engine;
            EXPECT_NEAR(*m.launched_forward_airspeed, *before, 1e-12) << engine;

            const Vec3 wind = m.wind_vector();
            double reference = LAUNCH + w.speed * std::cos(w.dir_deg * std::numbers::pi / 180.0);
            const auto [right, up, forward] = m.body_axes();
            const auto through_air = [&](const Eigen::Vector3d& body) {
                return (body[0] * forward + body[1] * right - body[2] * up - wind).dot(forward);
            };
            if (m.sixdof) reference = through_air(m.sixdof->velocity_body);
            if (m.nonlinear6dof) reference = through_air(m.nonlinear6dof->velocity_body);
            if (m.game6dof) reference = through_air(m.game6dof->velocity_body);
            if (m.ziri6dof) reference = through_air(m.ziri6dof->velocity_body());
            EXPECT_NEAR(*before, reference, 1e-9) << engine << " wind " << w.speed << " from " << w.dir_deg;
            m.reset();
            EXPECT_FALSE(m.launched_forward_airspeed);
        }
    }
}

TEST(FlightEngines, NonlinearCases) {
    FlightModel m(SceneConfig(), glider_spec());
    SectionCaseList cases = synthetic_cases();
    m.set_nonlinear_cases(cases);
    cases.clear();
    ASSERT_EQ(m.nonlinear_cases->size(), 1u);  // a copy of the list
    m.set_engine("nonlinear6dof");
    m.launch();
    run_while(m, FlightModel::TAKEOFF);
    ASSERT_TRUE(m.nonlinear6dof);
    m.set_nonlinear_cases(synthetic_cases());
    EXPECT_FALSE(m.nonlinear6dof);  // restarted with the new cases at the next step
    m.update(kTick, water());
    EXPECT_TRUE(m.nonlinear6dof);
    m.set_nonlinear_cases(std::nullopt);
    EXPECT_EQ(m.engine_kind, "point_mass");
    EXPECT_EQ(m.state, FlightModel::READY);
    m.set_nonlinear_cases(synthetic_cases());
    m.set_engine("zephrim6dof");
    m.set_nonlinear_cases(std::nullopt);
    EXPECT_EQ(m.engine_kind, "zephrim6dof");
    // An empty list, on the deck or in flight, withdraws them as well: the
    // engine it leaves could not start, and a flight with it could never go on.
    for (const int ticks : {0, 150}) {
        FlightModel e(SceneConfig(), glider_spec());
        e.set_nonlinear_cases(synthetic_cases());
        e.set_engine("nonlinear6dof");
        e.launch();
        for (int n = 0; n < ticks; ++n) e.update(kTick, water());
        EXPECT_EQ(e.state, ticks ? FlightModel::FLYING : FlightModel::TAKEOFF) << ticks;
        e.set_nonlinear_cases(SectionCaseList{});
        EXPECT_EQ(e.engine_kind, "point_mass") << ticks;
        EXPECT_EQ(e.state, FlightModel::READY) << ticks;
        e.launch();
        EXPECT_NO_THROW(run_while(e, FlightModel::TAKEOFF)) << ticks;
        EXPECT_NO_THROW(e.update(kTick, water())) << ticks;
        EXPECT_EQ(e.state, FlightModel::FLYING) << ticks;
    }

    const std::vector<StripSection> strips = strip_sections(synthetic_cases());
    ASSERT_EQ(strips.size(), 1u);
    ASSERT_TRUE(strips[0].polar.has_value());
    EXPECT_EQ(strips[0].polar->alpha_deg.size(), 33);
}

// Without a catalogue airfoil the nonlinear engine flies a stated polar: one
// case per panel, the thin-airfoil slope from the sections' zero-lift angle
// (the built-in section's -2f; each strip adds the twist, so not the flight
// spec's whole-wing angle) up to its maximum lift coefficient, which it does
// not exceed.
TEST(FlightEngines, StatedSectionPolar) {
    aircraft::AircraftSpec frame = aircraft::glider_airframe();
    frame.set_planform_sections({{0.0, 1.35, 0}, {0.5, 1.0, 0}, {1.0, 0.55, 0}});
    const GliderSpec spec = airframe_flight_spec(frame, "glider");
    const SectionCaseList cases = stated_section_cases(frame, spec);
    ASSERT_EQ(cases.size(), 2u);
    EXPECT_NEAR(cases[1].eta_start, 0.5, 1e-12);
    EXPECT_EQ(cases[1].airfoil_id, 0);
    EXPECT_EQ(cases[0].airfoil_name, STATED_POLAR_NAME);
    const wing::XfoilPolar& p = *cases[0].polar;
    const double sections = -2.0 * frame.camber * 180.0 / std::numbers::pi;
    EXPECT_NEAR(p.coefficients(sections).first, 0.0, 1e-12);
    EXPECT_GT(std::abs(sections - spec.alpha0_deg), 0.1);
    EXPECT_NEAR(p.coefficients(2.0).first - p.coefficients(1.0).first, 2.0 * std::numbers::pi * std::numbers::pi / 180.0,
                1e-12);
    EXPECT_NEAR(p.cl.maxCoeff(), spec.cl_max, 0.11);
    EXPECT_LE(p.cl.maxCoeff(), spec.cl_max + 1e-12);
    FlightModel m(SceneConfig(), spec);
    m.set_airframe(frame, "glider");
    m.set_nonlinear_cases(cases);
    m.set_engine("nonlinear6dof");
    EXPECT_NE(m.engine_profile().at("aerodynamics").text().find("stated"), std::string::npos);
}

// ------------------------------------------------------------- weight shift

TEST(WeightShift, SwitchAndTails) {
    FlightModel m(SceneConfig(), glider_spec());
    m.set_airframe(aircraft::human_powered_airframe(), "prop");
    EXPECT_FALSE(m.set_weight_shift_enabled(true));

    m.set_airframe(aircraft::glider_airframe(), "glider");
    m.set_engine("zephrim6dof");
    const double trim = m.trim_tail_angle();
    m.adjust_zephrim_tail(2.0);
    // The tail stays, back at its trim: it keeps the pitch stability.
    EXPECT_TRUE(m.set_weight_shift_enabled(true));
    EXPECT_NEAR(m.tail_angle_deg, trim, 1e-12);
    m.launch();
    run_while(m, FlightModel::TAKEOFF);
    ASSERT_TRUE(m.sixdof);
    EXPECT_TRUE(m.sixdof->params.longitudinal.horizontal_tail_enabled);
    EXPECT_NEAR(m.sixdof->tail_angle_deg, trim, 1e-12);

    m.update_weight_shift(0.5, 1.0, 1.0);
    EXPECT_EXACT(m.elevator, 0.0);  // rigid-body engines feel the moment only
    EXPECT_EXACT(m.bank_cmd, 0.0);
    EXPECT_NE(m.weight_shift.longitudinal_deg, 0.0);
    // The engine's lift on the pilot's arm.
    const Vec3 moment = m.weight_shift_moment_body(900.0);
    EXPECT_TRUE(moment.isApprox(m.weight_shift.aerodynamic_moment_body(900.0), 1e-12));
    EXPECT_EXACT(moment[2], 0.0);
    EXPECT_NE(moment[0], 0.0);

    m.adjust_zephrim_tail(0.5);
    EXPECT_FALSE(m.set_weight_shift_enabled(false));
    EXPECT_EXACT(m.weight_shift.longitudinal_deg, 0.0);
    EXPECT_EXACT(m.weight_shift.lateral_deg, 0.0);
    EXPECT_TRUE(m.sixdof->params.longitudinal.horizontal_tail_enabled);
    EXPECT_NEAR(m.tail_angle_deg, trim + 0.5, 1e-12);  // kept
    EXPECT_EXACT(m.weight_shift_moment_body(900.0), Vec3::Zero());
    m.elevator = 0.4;
    m.update_weight_shift(0.5, 1.0, 0.0);  // off: the stick stays the pilot's
    EXPECT_EXACT(m.elevator, 0.4);
}

TEST(WeightShift, PointMassCommands) {
    FlightModel m(SceneConfig(), glider_spec());
    m.set_weight_shift_enabled(true);
    m.update_weight_shift(0.2, -1.0, 0.5);
    EXPECT_EXACT(m.elevator, m.weight_shift.pitch_command());
    EXPECT_EXACT(m.bank_cmd, m.weight_shift.roll_command());
    EXPECT_GT(m.elevator, 0.0);
    EXPECT_GT(m.bank_cmd, 0.0);
}

}  // namespace
}  // namespace halvane::flight
