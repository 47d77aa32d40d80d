// The background settings dialog: working copies of the view's colours,
// swatches, the default reset and what apply() sends to the view.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QWidget>

#include <deque>

#include "common/ui/view_background.h"
#include "support/ui/background_dialog_access.h"
#include "view3d/ui/background_dialog.h"
#include "view3d/ui/view_constants.h"

namespace halvane {
namespace {

using BackgroundDialogAccess = BackgroundDialogTestAccess;

// Stands in for the flight simulator view and counts what it receives.
class SkyView : public QWidget, public SkyBackground {
public:
    SkyView() : SkyBackground(QColor(70, 120, 200), QColor(190, 215, 240)) {}
    int solid_calls = 0;
    int gradient_calls = 0;
    void set_background_solid(const QColor& color) override {
        ++solid_calls;
        SkyBackground::set_background_solid(color);
    }
    void set_background_gradient(const QColor& top, const QColor& bottom) override {
        ++gradient_calls;
        SkyBackground::set_background_gradient(top, bottom);
    }

protected:
    void background_changed() override { update(); }
};

// Answers the colour chooser from a queue instead of opening it.
class ScriptedDialog : public BackgroundSettingsDialog {
public:
    using BackgroundSettingsDialog::BackgroundSettingsDialog;
    std::deque<QColor> answers;
    std::vector<QString> titles;

protected:
    QColor choose_color(const QColor& /*initial*/, const QString& title) override {
        titles.push_back(title);
        QColor answer = answers.empty() ? QColor() : answers.front();
        if (!answers.empty()) answers.pop_front();
        return answer;
    }
};

TEST(BackgroundDialog, StartsFromTheViewAndPaintsSwatches) {
    SkyView view;
    view.set_background_solid(QColor(139, 139, 139));
    view.solid_calls = 0;
    ScriptedDialog dialog(&view);
    EXPECT_EQ(dialog.windowTitle(), "背景設定");
    EXPECT_FALSE(dialog.chk_gradient->isChecked());
    EXPECT_EQ(dialog.btn_solid->text(), "#8b8b8b");
    EXPECT_EQ(dialog.btn_solid->styleSheet(), "background-color: #8b8b8b; color: #fff;");
    EXPECT_EQ(dialog.btn_top->text(), QColor(70, 120, 200).name());
    EXPECT_EQ(dialog.btn_bottom->text(), QColor(190, 215, 240).name());
    EXPECT_EQ(view.solid_calls + view.gradient_calls, 0);
}

TEST(BackgroundDialog, SwatchTextColourFollowsLightness) {
    EXPECT_EQ(BackgroundSettingsDialog::swatch_text_color(QColor(139, 139, 139)), "#fff");
    EXPECT_EQ(BackgroundSettingsDialog::swatch_text_color(QColor(140, 140, 140)), "#000");
    for (const QColor& c : {DEFAULT_BG_SOLID, DEFAULT_BG_GRADIENT_TOP, DEFAULT_BG_GRADIENT_BOTTOM}) {
        EXPECT_EQ(BackgroundSettingsDialog::swatch_text_color(c), "#fff") << c.name().toStdString();
    }
}

TEST(BackgroundDialog, OnlyTheColoursOfTheChosenModeReachTheView) {
    SkyView view;
    view.set_background_solid(QColor(10, 20, 30));
    view.solid_calls = 0;
    ScriptedDialog dialog(&view);
    dialog.answers = {QColor(255, 0, 0)};
    dialog.btn_top->click();  // a gradient colour while the box is unticked
    EXPECT_EQ(dialog.titles.back(), "グラデーション(上)の色を選択");
    EXPECT_EQ(dialog.btn_top->text(), "#ff0000");
    EXPECT_FALSE(dialog.chk_gradient->isChecked());
    dialog.apply();
    EXPECT_EQ(view.solid_calls, 1);
    EXPECT_EQ(view.gradient_calls, 0);
    EXPECT_EQ(view.bg_color, QColor(10, 20, 30));
    EXPECT_EQ(view.bg_gradient_top, QColor(70, 120, 200));
}

TEST(BackgroundDialog, CancelledChooserChangesNothing) {
    SkyView view;
    ScriptedDialog dialog(&view);
    const QString before = dialog.btn_solid->text();
    dialog.btn_solid->click();  // no answer: cancelled
    EXPECT_EQ(dialog.titles.back(), "背景色を選択");
    EXPECT_EQ(dialog.btn_solid->text(), before);
    EXPECT_EQ(BackgroundDialogAccess::solid_color(dialog), view.bg_color);
}

TEST(BackgroundDialog, ResetThenApplySendsTheDefaultGradientOnly) {
    SkyView view;
    view.set_background_solid(QColor(1, 2, 3));
    ScriptedDialog dialog(&view);
    dialog.btn_default->click();
    EXPECT_TRUE(dialog.chk_gradient->isChecked());
    EXPECT_EQ(BackgroundDialogAccess::solid_color(dialog), DEFAULT_BG_SOLID);
    EXPECT_EQ(view.bg_color, QColor(1, 2, 3));  // nothing before apply
    dialog.apply();
    EXPECT_TRUE(view.bg_gradient_enabled);
    EXPECT_EQ(view.bg_gradient_top, DEFAULT_BG_GRADIENT_TOP);
    EXPECT_EQ(view.bg_gradient_bottom, DEFAULT_BG_GRADIENT_BOTTOM);
    EXPECT_EQ(view.bg_color, QColor(1, 2, 3));  // the solid colour is not sent
    // The simulator's sky haze follows the bottom colour.
    EXPECT_DOUBLE_EQ(view.sky_haze_color[0], DEFAULT_BG_GRADIENT_BOTTOM.red() / 255.0);
}

}  // namespace
}  // namespace halvane
