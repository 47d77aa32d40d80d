// Loading aircraft into the simulator view, the weight-shift switch, and the
// venue layout and platform switches with their pending requests.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "flight/sim_view_test_support.h"
#include "support/ui/flight_sim_widget_access.h"

namespace halvane::flight {
namespace {

using SimAccess = FlightSimWidgetTestAccess;

using SimAircraftTest = testing::SimViewFixture;

TEST_F(SimAircraftTest, PresetAircraftOfEachKind) {
    QSignalSpy shift(view.get(), &FlightSimWidget::weight_shift_changed);
    view->set_aircraft("glider");
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.back().startsWith(QStringLiteral("滑空機 に切り替えました (翼幅 ")));
    EXPECT_TRUE(messages.back().endsWith(
        QStringLiteral(" m / 最良滑空比 %1)").arg(view->model.spec.best_glide_ratio(), 0, 'f', 1)));
    EXPECT_EQ(shift.count(), 1);

    view->set_aircraft("prop");
    EXPECT_EQ(view->aircraft, "prop");
    EXPECT_DOUBLE_EQ(view->model.spec.pilot_power_w, 300.0);
    EXPECT_TRUE(messages.back().startsWith(QStringLiteral("人力プロペラ機 に切り替えました")));
    EXPECT_TRUE(messages.back().endsWith(QStringLiteral(" / ペダル出力 300 W)")));
    EXPECT_TRUE(view->prop_part.has_value());
    EXPECT_FALSE(view->hud().result_text().has_value());
    EXPECT_EQ(view->model.state, FlightModel::READY);
}

TEST_F(SimAircraftTest, FlightDataOfTheAirframe) {
    aircraft::AircraftSpec frame = aircraft::hang_glider_airframe();
    ASSERT_TRUE(frame.is_hang_glider());
    frame.flight_mass_kg = 101.0;
    frame.flight_cd0 = 0.031;
    frame.flight_launch_speed_mps = 9.5;
    frame.has_propeller = false;
    frame.prop_diameter_m = 1.2;
    view->set_aircraft("glider", std::nullopt, frame);
    EXPECT_DOUBLE_EQ(view->model.spec.mass_kg, 101.0);
    EXPECT_DOUBLE_EQ(view->model.spec.cd0, 0.031);
    EXPECT_DOUBLE_EQ(view->model.spec.launch_speed, 8.0);
    EXPECT_DOUBLE_EQ(view->model.spec.elevator_alpha_deg, 10.0);
    EXPECT_DOUBLE_EQ(view->model.spec.wing_area_m2, frame.wing_area());
    // Without a propeller the kind's default diameter stays, on the spec and
    // on the simulator's airframe.
    EXPECT_DOUBLE_EQ(view->model.spec.prop_diameter_m, glider_spec().prop_diameter_m);
    EXPECT_DOUBLE_EQ(view->airframe.prop_diameter_m, glider_spec().prop_diameter_m);
    EXPECT_TRUE(view->is_hang_glider());

    frame.flight_launch_speed_mps = 1.0;
    view->set_aircraft("prop", std::nullopt, frame);
    EXPECT_DOUBLE_EQ(view->model.spec.launch_speed, 2.0);
    EXPECT_DOUBLE_EQ(view->model.spec.elevator_alpha_deg, human_powered_spec().elevator_alpha_deg);
    EXPECT_FALSE(view->is_hang_glider());
}

TEST_F(SimAircraftTest, GliderWithNosePropellerIsDrawnWithoutIt) {
    aircraft::AircraftSpec frame = aircraft::human_powered_airframe();
    ASSERT_TRUE(frame.has_propeller);
    view->set_aircraft("glider", std::nullopt, frame);
    EXPECT_FALSE(view->prop_part.has_value());
    EXPECT_DOUBLE_EQ(view->model.spec.prop_diameter_m, frame.prop_diameter_m);
}

TEST_F(SimAircraftTest, EachKindKeepsItsRankingAndUnknownKindsAreRefused) {
    view->records() = {{"試技 1", 40.0}, {"試技 2", 52.0}, {"試技 3", 47.0}};
    view->selected_record = 1;
    view->set_aircraft("prop");
    EXPECT_TRUE(view->records().empty());
    view->set_aircraft("glider");
    EXPECT_EQ(view->records().size(), 3u);
    EXPECT_EQ(view->selected_record, -1);

    const std::string before = view->aircraft;
    EXPECT_THROW(view->set_aircraft("balloon"), InvalidValue);
    EXPECT_EQ(view->aircraft, before);
}

TEST_F(SimAircraftTest, LoadingEndsAReplay) {
    ASSERT_TRUE(view->start_replay(testing::lasting_track()));
    view->set_aircraft("prop");
    EXPECT_FALSE(view->replay_active());
}

TEST_F(SimAircraftTest, WeightShiftOnlyForGliders) {
    view->set_aircraft("glider", std::nullopt, aircraft::hang_glider_airframe());
    QSignalSpy shift(view.get(), &FlightSimWidget::weight_shift_changed);
    QSignalSpy engine(view.get(), &FlightSimWidget::flight_engine_changed);
    view->set_weight_shift_mode(true);
    ASSERT_EQ(shift.count(), 1);
    EXPECT_TRUE(shift.takeFirst().at(0).toBool());
    EXPECT_EQ(engine.count(), 1);
    EXPECT_TRUE(messages.back().startsWith(QStringLiteral("重心移動: ON")));

    view->set_aircraft("prop");
    shift.clear();
    view->set_weight_shift_mode(true);
    ASSERT_EQ(shift.count(), 1);
    EXPECT_FALSE(shift.takeFirst().at(0).toBool());
    EXPECT_EQ(messages.back(), QStringLiteral("重心移動: OFF — 通常の各計算エンジン操作"));
}

TEST_F(SimAircraftTest, LayoutSwitches) {
    view->set_layout("full");
    EXPECT_TRUE(view->is_full_scale_layout());
    EXPECT_TRUE(messages.back().startsWith(QStringLiteral("レイアウトを実寸(全長180m)に切り替えました")));
    EXPECT_TRUE(messages.back().endsWith(QStringLiteral(" m / 離岸 154 m / 桟橋 190 m)")));
    view->set_layout("compact");
    EXPECT_FALSE(view->is_full_scale_layout());
    EXPECT_TRUE(messages.back().startsWith(QStringLiteral("レイアウトを既定に切り替えました")));
    EXPECT_TRUE(messages.back().endsWith(QStringLiteral(" m / 離岸 45 m / 桟橋 82 m)")));
    const int count = messages.size();
    EXPECT_THROW(view->set_layout("huge"), InvalidValue);
    EXPECT_EQ(messages.size(), count);
    EXPECT_TRUE(view->take_built_scene(true));
}

TEST_F(SimAircraftTest, PlatformCaptions) {
    struct Case {
        const char* style;
        QString text;
    };
    const Case cases[] = {
        {"merivon", QStringLiteral("発進台を第2形態: 大会規約のプラットホーム (12x20 m・前縁 3.5°下がり)に切り替えました")},
        {"merivon2", QStringLiteral("発進台を第3形態: 規約図(更新版) 全長 25 m x 幅 23.3 m・板張り/クレーン付きに切り替えました")},
        {"merivon3", QStringLiteral("発進台を第4形態: 第3形態と同じ意匠で飛び込み台が青 全長 25 m x 幅 23.3 mに切り替えました")},
        {"default", QStringLiteral("発進台を既定の高台 (石積み)に切り替えました")},
        {"tower", QStringLiteral("発進台をtowerに切り替えました")},
    };
    for (const Case& c : cases) {
        view->set_platform_style(c.style);
        EXPECT_EQ(messages.back(), c.text) << c.style;
    }
}

TEST_F(SimAircraftTest, PendingRequestsApplyOnlyTheLastOfEachKind) {
    view->set_platform_style("merivon");
    EXPECT_TRUE(view->is_visible("platform_merivon"));
    EXPECT_FALSE(view->is_visible("platform_merivon3"));
    view->set_visible("platform_merivon2", false);
    view->set_visible("layout_full", true);
    view->set_visible("layout_full", false);
    EXPECT_EQ(view->cfg().platform_style(), "merivon");
    messages.clear();
    // One frame per kind of request: the layout first, then the platform.
    view->tick(SimAccess::last_time(*view) + 0.016);
    view->tick(SimAccess::last_time(*view) + 0.016);
    EXPECT_EQ(view->cfg().platform_style(), "default");
    EXPECT_FALSE(view->is_full_scale_layout());
    EXPECT_TRUE(messages.back().startsWith(QStringLiteral("発進台を既定の高台")));
}

}  // namespace
}  // namespace halvane::flight
