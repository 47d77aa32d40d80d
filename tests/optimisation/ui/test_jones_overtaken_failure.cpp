// A Jones run, or a section-polar preparation, that fails after the analysed
// airframe was switched: its error belongs to the airframe it was started on,
// which the window no longer shows, so it is dropped as its result would be;
// a failing run on the shown airframe is still told.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QComboBox>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "aircraft/aircraft_spec.h"
#include "airfoil/catalogue_fixture.h"
#include "optimisation/ui/jones_view.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/scripted_prompts.h"
#include "wing/ui/analysis_target.h"
#include "wing/ui/analysis_window_helpers.h"

namespace halvane::jones {
namespace {

wing::TargetPtr airframe_named(const char* label, double span) {
    aircraft::AircraftSpec airframe;
    airframe.label = label;
    airframe.span_m = span;
    return std::make_shared<wing::AirframeTarget>(airframe);
}

TEST(JonesDetailPanel, AFailureOfARunOvertakenByAnotherAirframeIsNotShownAsItsError) {
    halvane::testing::TempDir dir;
    testing::ScriptedPrompts prompts;
    JonesDetailPanel page(nullptr, &prompts);
    // The third version reading a polar file that is not there fails at once.
    page.panel->version->setCurrentIndex(page.panel->version->findData(QStringLiteral("xfoil_auto")));
    ASSERT_GE(page.panel->version->currentIndex(), 0);
    page.panel->polar_files = {(dir.path() / "missing_polar.txt").string()};
    const auto run_to_end = [&] {
        ASSERT_TRUE(halvane::testing::pump_until([&] { return page.panel->worker == nullptr; }));
    };

    page.set_target(airframe_named("A", 13.4));
    page.panel->run_analysis();
    ASSERT_NE(page.panel->worker, nullptr);
    page.set_target(airframe_named("B", 9.0));  // before the run's failure arrives
    const QString switched = page.panel->progress_label->text();
    EXPECT_EQ(switched.toStdString(), wing::target_changed_message(page.panel->view.get()).toStdString());
    run_to_end();
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join(" / ").toStdString();
    EXPECT_EQ(page.panel->progress_label->text().toStdString(), switched.toStdString());
    EXPECT_FALSE(page.panel->progress_label->text().contains(QStringLiteral("missing_polar")));
    EXPECT_TRUE(page.panel->run_button->isEnabled());

    // The same failure on the airframe shown is told.
    page.panel->run_analysis();
    run_to_end();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("Jones 解析エラー|"))) << prompts.shown[0].toStdString();
    EXPECT_TRUE(page.panel->progress_label->text().contains(QStringLiteral("missing_polar")))
        << page.panel->progress_label->text().toStdString();
}

// The preparation of an airframe whose wing has no airfoil of the catalogue
// fails at once, without XFOIL running.
TEST(JonesDetailPanel, AFailureOfAPreparationOvertakenByAnotherAirframeIsNotShownAsItsError) {
    testing::ScopedCatalogue catalogue;
    testing::ScriptedPrompts prompts;
    JonesDetailPanel page(nullptr, &prompts);
    JonesPanel& panel = *page.panel;
    const auto prepare_to_end = [&] {
        ASSERT_TRUE(halvane::testing::pump_until([&] { return panel.xfoil_worker == nullptr; }));
    };

    page.set_target(airframe_named("A", 13.4));
    panel.xfoil_button->click();
    ASSERT_NE(panel.xfoil_worker, nullptr);
    page.set_target(airframe_named("B", 9.0));  // before the preparation's failure arrives
    prepare_to_end();
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join(" / ").toStdString();
    EXPECT_EQ(panel.xfoil_progress->format().toStdString(), "未実行");
    EXPECT_EQ(panel.xfoil_status->text().toStdString(), "翼型とレイノルズ数は機体データベースの機体から取ります");
    EXPECT_FALSE(panel.polar_family);
    EXPECT_TRUE(panel.xfoil_button->isEnabled());

    // The same failure on the airframe shown is told.
    panel.xfoil_button->click();
    ASSERT_NE(panel.xfoil_worker, nullptr);
    prepare_to_end();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("XFOIL解析エラー|"))) << prompts.shown[0].toStdString();
    EXPECT_EQ(panel.xfoil_progress->format().toStdString(), "停止 / エラー");
}

}  // namespace
}  // namespace halvane::jones
