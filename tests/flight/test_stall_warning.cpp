// The heads-up stall warning and the stall angle shown beside the angle of
// attack, for every engine: each engine reports its angle of attack in its own
// measure (the point-mass model from the chord, the longitudinal and
// quaternion engines from the wing's zero-lift line, the nonlinear engine the
// sections' angle, the element engine the wing panels' angle, the ZIRI6
// engine the body's), and the warning must come where that engine's own wing
// gives up its lift.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "flight/flight_model.h"
#include "flight/scene_water.h"
#include "flight/sim_hud_text.h"

namespace halvane::flight {
namespace {

using lake_scene::SceneConfig;
using lake_scene::WaterSurface;

constexpr double kTick = 0.016;
constexpr std::string_view kWarning = "失速注意  迎角が大きすぎます";
constexpr std::string_view kFlying = "飛行中";
constexpr const char* kEngines[] = {"point_mass", "zephrim3dof", "zephrim6dof", "nonlinear6dof", "ziri6dof", "game6dof"};

const WaterSurface& water() {
    static const WaterSurface w;
    return w;
}

struct Kind {
    const char* name;
    GliderSpec spec;
    aircraft::AircraftSpec airframe;
};

Kind glider() { return {"glider", glider_spec(), aircraft::glider_airframe()}; }
Kind human_powered() { return {"prop", human_powered_spec(), aircraft::human_powered_airframe()}; }

// The model of `kind` with `engine` selected, just off the deck and lifted
// high above the water, in still air, hands off.
FlightModel launched(const Kind& kind, const char* engine) {
    FlightModel m(SceneConfig(), kind.spec);
    m.set_airframe(kind.airframe, kind.name);
    if (std::string_view(engine) == FlightModel::ENGINE_NONLINEAR_6DOF)
        m.set_nonlinear_cases(stated_section_cases(kind.airframe, kind.spec));
    m.set_engine(engine);
    m.wind_speed = 0.0;
    m.launch();
    for (int n = 0; m.state == FlightModel::TAKEOFF && n < 2000; ++n) m.update(kTick, water());
    m.pos.y() += 400.0;
    return m;
}

// The stall angle the information label shows after "/ 失速 "; NaN when it
// shows none or no number.
double shown_stall_deg(const FlightModel& m, const Kind& kind) {
    const std::string text = flight_stat_text(m, kind.airframe, kind.name);
    const std::string key = "/ 失速 ";
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return std::nan("");
    double value = 0.0;
    const char* first = text.data() + at + key.size();
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    return error == std::errc() && end != first ? value : std::nan("");
}

struct Sample {
    double alpha_deg;
    double cl;
    std::string line;
    double shown_stall_deg;
};

// One frame flown with the aircraft pitched to the body angle of attack
// `body_deg` against its path at `speed` (rates stopped), as the heads-up
// display then reads it.
Sample pitched(FlightModel& m, const Kind& kind, double body_deg, double speed) {
    const double a = body_deg * std::numbers::pi / 180.0;
    const double u = speed * std::cos(a), w = speed * std::sin(a);
    if (m.engine_kind == FlightModel::ENGINE_POINT_MASS) {
        // Its angle of attack follows the elevator's command.
        m.alpha_deg = body_deg;
        m.elevator = std::clamp((body_deg - m.spec.alpha_trim_deg()) / m.spec.elevator_alpha_deg, -1.0, 1.0);
    } else if (m.zephrim) {
        m.zephrim->velocity = Eigen::Vector3d(u, w, 0.0);
    } else if (m.ziri6dof) {
        m.ziri6dof->state.segment<3>(3) = Eigen::Vector3d(u, 0.0, w);
        m.ziri6dof->state.segment<3>(9).setZero();
    } else {
        Zephrim6DOFState* engine = m.sixdof ? m.sixdof.get()
                                            : m.nonlinear6dof ? static_cast<Zephrim6DOFState*>(m.nonlinear6dof.get())
                                                              : static_cast<Zephrim6DOFState*>(m.game6dof.get());
        if (engine) {
            engine->velocity_body = Eigen::Vector3d(u, 0.0, w);
            engine->rates.setZero();
        }
    }
    m.update(kTick, water());
    return {m.alpha_deg, m.cl, flight_status_line(m, FlightHudState()), shown_stall_deg(m, kind)};
}

// The human-powered aircraft's hands-off cruise (lift coefficient near 1.0,
// its wing stalling at 1.55) is far from its stall in every engine: once the
// launch has settled no frame shows the warning, and the stall angle shown
// lies well above the angle of attack.
TEST(StallWarning, TheHumanPoweredCruiseIsNotWarnedInAnyEngine) {
    const Kind kind = human_powered();
    for (const char* engine : kEngines) {
        SCOPED_TRACE(engine);
        FlightModel m = launched(kind, engine);
        ASSERT_EQ(m.state, FlightModel::FLYING);
        int warned = 0, flown = 0;
        double least_margin = 1e9, highest_cl = -1e9;
        for (int tick = 0; tick < 1250 && m.state == FlightModel::FLYING; ++tick) {  // 20 s
            m.update(kTick, water());
            if (tick < 500 || m.state != FlightModel::FLYING) continue;  // the first 8 s: the launch settles
            ++flown;
            highest_cl = std::max(highest_cl, m.cl);
            least_margin = std::min(least_margin, shown_stall_deg(m, kind) - m.alpha_deg);
            if (flight_status_line(m, FlightHudState()) == kWarning) ++warned;
        }
        EXPECT_GT(flown, 500);
        EXPECT_FALSE(m.stalled);
        // The cruise is well inside the attached range of the wing.
        EXPECT_LT(highest_cl, kind.spec.cl_max - 0.3);
        EXPECT_EQ(warned, 0) << "alpha " << m.alpha_deg << " deg, CL " << m.cl;
        EXPECT_GT(least_margin, 3.0);
    }
}

// Pitched up against its path a step at a time, each aircraft's wing gives up
// its lift at some angle of attack: the lift-curve slope falls to less than
// half its attached value (the lift drops, or stays at its maximum). From
// there on every frame warns of the stall (or shows it); three degrees short
// of it none does; and the stall angle shown is that angle, in the engine's
// own measure.
TEST(StallWarning, EachEngineWarnsWhereItsOwnWingLosesTheLift) {
    for (const Kind& kind : {glider(), human_powered()}) {
        for (const char* engine : kEngines) {
            SCOPED_TRACE(::testing::Message() << kind.name << " " << engine);
            FlightModel m = launched(kind, engine);
            ASSERT_EQ(m.state, FlightModel::FLYING);
            std::vector<Sample> samples;
            for (double body = -6.0; body <= 30.0 && m.state == FlightModel::FLYING; body += 0.5)
                samples.push_back(pitched(m, kind, body, 12.0));
            ASSERT_EQ(m.state, FlightModel::FLYING);
            const auto slope = [&](std::size_t i) {
                return (samples[i + 1].cl - samples[i].cl) / (samples[i + 1].alpha_deg - samples[i].alpha_deg);
            };
            const double attached = slope(1);  // from about 5 degrees below the trim
            ASSERT_GT(attached, 0.05) << "per degree";
            std::size_t onset = 0;
            for (std::size_t i = 2; i + 1 < samples.size() && onset == 0; ++i)
                if (slope(i) < 0.5 * attached) onset = i;
            ASSERT_GT(onset, 0u) << "no loss of lift up to a body angle of 30 deg";
            const double lost_at = samples[onset].alpha_deg;

            EXPECT_NEAR(samples[onset].shown_stall_deg, lost_at, 1.0);
            int early = 0, missed = 0;
            for (const Sample& s : samples) {
                if (s.alpha_deg <= lost_at - 3.0 && s.line != kFlying) ++early;
                if (s.alpha_deg >= lost_at + 0.5 && s.line == kFlying) ++missed;
            }
            EXPECT_EQ(early, 0) << "frames warned 3 deg or more before the lift is lost at " << lost_at << " deg";
            EXPECT_EQ(missed, 0) << "frames past the loss of lift at " << lost_at << " deg without a warning";
        }
    }
}

}  // namespace
}  // namespace halvane::flight
