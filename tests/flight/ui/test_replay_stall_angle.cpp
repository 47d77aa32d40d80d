// A stored flight replayed while another engine is selected: its recorded
// angle of attack is in the measure of the engine that flew it, and the
// stall warning and the stall angle beside it are that engine's; a flight
// whose engine is not known shows a dash and no warning.
#include <gtest/gtest.h>

#include <QString>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/number_text.h"
#include "flight/flight_model.h"
#include "flight/scene_water.h"
#include "flight/sim_hud_text.h"
#include "flight/ui/sim_replay.h"
#include "flight/sim_view_test_support.h"

namespace halvane::flight {
namespace {

constexpr std::string_view kWarning = "失速注意  迎角が大きすぎます";
constexpr const char* kKind = "prop";

const lake_scene::WaterSurface& water() {
    static const lake_scene::WaterSurface w;
    return w;
}

// The human-powered aircraft with `engine` selected (its section polars
// prepared when `polars`), on the deck.
FlightModel selected(std::string_view engine, bool polars = true) {
    FlightModel m(lake_scene::SceneConfig(), human_powered_spec());
    m.set_airframe(aircraft::human_powered_airframe(), kKind);
    if (polars) m.set_nonlinear_cases(stated_section_cases(m.airframe, m.spec));
    m.set_engine(engine);
    return m;
}

// The stall angle the statistics label shows after "/ 失速 "; NaN for none
// or no number.
double shown_stall_deg(const FlightModel& m) {
    const std::string text = flight_stat_text(m, m.airframe, kKind);
    const std::string key = "/ 失速 ";
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return std::nan("");
    double value = 0.0;
    const char* first = text.data() + at + key.size();
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    return error == std::errc() && end != first ? value : std::nan("");
}

bool shows_stall_dash(const FlightModel& m) {
    return flight_stat_text(m, m.airframe, kKind).find("/ 失速 " + std::string(NO_NUMBER_TEXT) + "°") !=
           std::string::npos;
}

simulation_db::FlightSample flying_at(double alpha_deg) {
    simulation_db::FlightSample s;
    s.sequence = 0;
    s.time_s = 3.0;
    s.state = std::string(FlightModel::FLYING);
    s.pos_y = 50.0;
    s.vel_z = -8.0;
    s.cl = 1.0;
    s.alpha_deg = alpha_deg;
    s.airspeed_mps = 8.0;
    return s;
}

// The mean section angle the nonlinear engine reports when, pitched up a
// little at a time in flight, its first strip reaches its section's lift
// maximum (found from the strips' own angles against the polar).
double nonlinear_flown_stall_deg() {
    FlightModel m = selected(FlightModel::ENGINE_NONLINEAR_6DOF);
    m.wind_speed = 0.0;
    m.launch();
    for (int n = 0; m.state == FlightModel::TAKEOFF && n < 2000; ++n) m.update(0.016, water());
    m.pos.y() += 400.0;
    const wing::XfoilPolar& polar = *m.nonlinear_cases->front().polar;
    Eigen::Index peak = 0;
    for (Eigen::Index i = 1; i < polar.cl.size(); ++i)
        if (polar.cl[i] > polar.cl[peak]) peak = i;
    double previous_margin = std::nan(""), previous_alpha = std::nan("");
    for (double body = 0.0; body <= 25.0 && m.state == FlightModel::FLYING; body += 0.1) {
        const double a = body * std::numbers::pi / 180.0;
        m.nonlinear6dof->velocity_body = Eigen::Vector3d(12.0 * std::cos(a), 0.0, 12.0 * std::sin(a));
        m.nonlinear6dof->rates.setZero();
        m.update(0.016, water());
        const double margin = polar.alpha_deg[peak] - m.nonlinear6dof->wing_model.last_effective_alpha_deg.maxCoeff();
        if (margin <= 0.0 && std::isfinite(previous_margin))
            return previous_alpha + previous_margin / (previous_margin - margin) * (m.alpha_deg - previous_alpha);
        previous_margin = margin;
        previous_alpha = m.alpha_deg;
    }
    return std::nan("");
}

TEST(ReplayStallAngle, TheEngineThatFlewSetsTheWarningAndTheAngleShown) {
    struct Case {
        const char* flown;
        const char* selected;
    };
    for (const Case& c : {Case{"zephrim3dof", "point_mass"}, Case{"point_mass", "zephrim3dof"},
                          Case{"game6dof", "zephrim6dof"}, Case{"ziri6dof", "zephrim3dof"},
                          Case{"nonlinear6dof", "point_mass"}}) {
        SCOPED_TRACE(::testing::Message() << c.flown << " replayed with " << c.selected);
        // The angle where the engine that flew warns in a live flight.
        const double flown_stall = std::string_view(c.flown) == FlightModel::ENGINE_NONLINEAR_6DOF
                                       ? nonlinear_flown_stall_deg()
                                       : selected(c.flown).stall_alpha_deg();
        ASSERT_TRUE(std::isfinite(flown_stall));
        FlightModel shown = selected(c.selected);
        // The fixture shows the fault: the two engines' angles lie apart.
        ASSERT_GT(std::abs(shown.stall_alpha_deg() - flown_stall), 0.55);
        for (const double below : {0.5, 3.0}) {
            const simulation_db::FlightSample s = flying_at(flown_stall - below);
            FlightReplay replay;
            ASSERT_TRUE(replay.load({s}, QStringLiteral("試技1"), std::string(c.flown)));
            replay.show(shown, s, s, 0.0);
            ASSERT_EQ(shown.state, FlightModel::FLYING);
            EXPECT_NEAR(shown_stall_deg(shown), flown_stall, 0.1) << below << " deg below";
            EXPECT_EQ(flight_status_line(shown, FlightHudState()) == kWarning, below < 1.5) << below << " deg below";
        }
    }
}

TEST(ReplayStallAngle, AFlightOfAnUnknownEngineShowsADashAndNoWarning) {
    struct Case {
        const char* selected;
        std::optional<std::string> flown;
        bool polars;
    };
    for (const Case& c : {Case{"point_mass", std::nullopt, true}, Case{"zephrim3dof", std::string("hover9dof"), true},
                          Case{"point_mass", std::string("nonlinear6dof"), false}}) {
        SCOPED_TRACE(::testing::Message() << c.selected << " / " << c.flown.value_or("(none)"));
        FlightModel shown = selected(c.selected, c.polars);
        // Half a degree below the selected engine's stall: its warning would show.
        const simulation_db::FlightSample s = flying_at(shown.stall_alpha_deg() - 0.5);
        FlightReplay replay;
        ASSERT_TRUE(replay.load({s}, QString(), c.flown));
        replay.show(shown, s, s, 0.0);
        ASSERT_EQ(shown.state, FlightModel::FLYING);
        EXPECT_TRUE(shows_stall_dash(shown)) << flight_stat_text(shown, shown.airframe, kKind);
        EXPECT_NE(flight_status_line(shown, FlightHudState()), kWarning);
    }
}

// In the simulator view: a stored flight of another engine, and one whose
// engine cannot fly now (the nonlinear engine without polars, replaced by
// the point-mass model), each show their own stall angle while they play;
// stopped, the live engine's comes back.
using ReplayStallAngleView = testing::SimViewFixture;

TEST_F(ReplayStallAngleView, ThePlayedFlightsEngineWhilePlayingTheLiveOneAfter) {
    view->set_flight_engine("zephrim3dof");
    const double live = view->model.stall_alpha_deg();
    const double point_mass = view->model.spec.alpha_stall_deg();  // the point-mass model's
    ASSERT_GT(std::abs(live - point_mass), 1.0);
    std::vector<simulation_db::FlightSample> track = testing::lasting_track();
    for (auto& s : track) s.alpha_deg = point_mass - 3.0;
    const auto stat = [&] { return flight_stat_text(view->model, view->airframe, view->aircraft); };
    const auto shown = [&] {
        const std::string text = stat();
        const std::size_t at = text.find("/ 失速 ");
        double value = std::nan("");
        if (at != std::string::npos) {
            const char* first = text.data() + at + std::string("/ 失速 ").size();
            std::from_chars(first, text.data() + text.size(), value);
        }
        return value;
    };

    ASSERT_TRUE(view->start_replay(track, QString(), std::string("point_mass")));
    ASSERT_EQ(view->model.state, FlightModel::FLYING);
    EXPECT_NEAR(shown(), point_mass, 0.051);
    view->stop_replay();
    ASSERT_EQ(view->model.state, FlightModel::FLYING);  // where the replay left it
    EXPECT_NEAR(shown(), live, 0.051);

    FlightSimWidget::FlightConditions recorded = view->flight_conditions();
    recorded.engine_kind = "nonlinear6dof";
    ASSERT_TRUE(view->start_recorded_replay(track, QStringLiteral("試技2"), recorded));
    ASSERT_EQ(view->model.engine_kind, "point_mass");
    ASSERT_EQ(view->model.state, FlightModel::FLYING);
    EXPECT_NE(stat().find("/ 失速 " + std::string(NO_NUMBER_TEXT) + "°"), std::string::npos) << stat();
    view->stop_replay();
}

}  // namespace
}  // namespace halvane::flight
