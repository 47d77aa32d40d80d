// The fairing window's apply button with a table row that does not read as
// numbers: the row's station would be left out of the fuselage written (the
// tail station here, so the fuselage would end at the station before it), so
// the button asks first, as closing does; No writes nothing, Yes writes the
// fuselage without the row.
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <QScopeGuard>

#include "aircraft/fairing_output.h"
#include "aircraft/ui/aircraft_view_test_support.h"
#include "aircraft/ui/surface_fairing_dialog.h"
#include "common/language.h"
#include "support/ui/scripted_prompts.h"

namespace halvane::fairing {
namespace {

TEST(SurfaceFairingApply, ButtonAsksBeforeLeavingOutARowThatDoesNotRead) {
    halvane::testing::use_temp_tree_icon_dir();
    halvane::testing::StatusLog log;
    const auto view = halvane::testing::make_view(aircraft::AircraftKind::Glider, log);
    halvane::testing::ScriptedPrompts prompts;
    const auto d = std::make_unique<SurfaceFairingDialog>(view.get(), nullptr, &prompts);
    const int rows = d->table->rowCount();
    ASSERT_GE(rows, 3);
    const double tail_x = d->stations().back().x;
    // The tail row's half width typed with a decimal comma.
    d->table->item(rows - 1, column_of("a"))->setText("0,05");
    ASSERT_EQ(d->stations().size(), static_cast<size_t>(rows - 1));

    const aircraft::AircraftSpec before = view->airframe;
    prompts.answers = {QMessageBox::No};
    d->btn_apply->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith("機体表面整形|係数表に数値として読めない行があります。"))
        << prompts.shown[0].toStdString();
    EXPECT_EQ(view->airframe, before);

    prompts.answers = {QMessageBox::Yes};
    d->btn_apply->click();
    EXPECT_EQ(prompts.shown.size(), 2);
    EXPECT_NE(view->airframe, before);
    // Written as the table reads: the fuselage ends at the station before the tail.
    const auto written = view->airframe.fuselage_stations();
    ASSERT_FALSE(written.empty());
    EXPECT_LT(written.back().t * view->airframe.fuselage_len_m, tail_x - 1e-3);

    // The row mended, the button applies without a question.
    d->table->item(rows - 1, column_of("a"))->setText("0.0500");
    d->btn_apply->click();
    EXPECT_EQ(prompts.shown.size(), 2);
    EXPECT_NEAR(view->airframe.fuselage_stations().back().t * view->airframe.fuselage_len_m, tail_x, 1e-3);
}

TEST(SurfaceFairingApply, TheButtonsQuestionInEnglish) {
    set_current_language(LANG_EN);
    const auto restore = qScopeGuard([] { set_current_language(LANG_JA); });
    halvane::testing::use_temp_tree_icon_dir();
    halvane::testing::StatusLog log;
    const auto view = halvane::testing::make_view(aircraft::AircraftKind::Glider, log);
    halvane::testing::ScriptedPrompts prompts;
    const auto d = std::make_unique<SurfaceFairingDialog>(view.get(), nullptr, &prompts);
    d->table->item(1, column_of("bu"))->setText("0,2");
    d->btn_apply->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].toStdString(),
              "Surface Fairing|Some rows of the coefficient table do not read as numbers.\nApply the fuselage without "
              "them?");
}

}  // namespace
}  // namespace halvane::fairing
