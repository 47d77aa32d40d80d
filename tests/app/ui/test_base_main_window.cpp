// The propeller viewer's main window: its frame, the 400 ms summary, the
// commands behind the menu entries and the information dialogs.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <memory>

#include "app/ui/base_main_window.h"
#include "app/ui/manual_dialog.h"
#include "app/ui/menu_text.h"
#include "app/ui/window_test_support.h"
#include "app/window_texts.h"
#include "common/language.h"
#include "common/text.h"
#include "propeller/ui/propeller_view.h"
#include "propeller/ui/view_test_support.h"
#include "support/ui/main_window_access.h"
#include "view3d/ui/background_dialog.h"
#include "view3d/ui/view_constants.h"

namespace halvane {
namespace {

using WindowAccess = MainWindowTestAccess;

using Window = testing::Prompted<propeller_viewer::MainWindow>;
using testing::entry_texts;
using testing::find_entry;

class BaseWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::use_temp_tree_icon_dir();
        window = std::make_unique<Window>();
    }
    QMenu* menu(const QString& title) const {
        for (QAction* action : window->menuBar()->actions()) {
            if (original_text(action) == title) return action->menu();
        }
        return nullptr;
    }
    std::unique_ptr<Window> window;
};

TEST_F(BaseWindowTest, FrameMenusAndToolbar) {
    EXPECT_EQ(window->windowTitle(), "Dovovuviz 3A Zorazo (Quaternion Trackball)");
    EXPECT_EQ(window->size(), QSize(1000, 760));
    EXPECT_EQ(window->centralWidget(), window->glwidget);

    EXPECT_EQ(testing::menu_bar_titles(*window),
              (QStringList{"ファイル(&F)", "編集(&E)", "表示(&V)", "設定(&S)", "ヘルプ(&H)"}));
    EXPECT_EQ(window->file_menu, menu("ファイル(&F)"));
    EXPECT_EQ(entry_texts(menu("ファイル(&F)")), (QStringList{"スクリーンショットを保存...", "|", "終了"}));
    EXPECT_EQ(entry_texts(menu("編集(&E)")), (QStringList{"プロペラ諸元を編集...", "ブレード枚数", "|", "既定のプロペラ諸元に戻す"}));
    EXPECT_EQ(entry_texts(find_entry(menu("編集(&E)"), "ブレード枚数")->menu()),
              (QStringList{"2 枚", "3 枚", "4 枚", "5 枚", "6 枚", "枚数を指定..."}));
    EXPECT_EQ(entry_texts(menu("表示(&V)")), (QStringList{"視点をリセット", "ソリッド表示", "ワイヤーサーフェス表示", "|",
                                                    "回転アニメーション", "|", "標準ビュー"}));
    EXPECT_EQ(entry_texts(find_entry(menu("表示(&V)"), "標準ビュー")->menu()),
              (QStringList{"+X (後方から)", "-X (前方から)", "+Y", "-Y", "+Z (真横)", "-Z"}));
    EXPECT_EQ(entry_texts(menu("設定(&S)")),
              (QStringList{"回転設定(回転数・向き)...", "背景設定(色・グラデーション)...", "ステータスバーを表示", "|",
                           "現在の諸元情報を表示...", "ライブラリのバージョン情報..."}));
    EXPECT_EQ(entry_texts(menu("ヘルプ(&H)")), (QStringList{"操作方法...", "参考文献...", "取扱説明書...", "|",
                                                      "Dovovuviz 3A Zorazoについて..."}));
    EXPECT_EQ(find_entry(menu("ファイル(&F)"), "スクリーンショットを保存...")->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_EQ(find_entry(menu("ファイル(&F)"), "終了")->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(find_entry(menu("編集(&E)"), "プロペラ諸元を編集...")->shortcut(), QKeySequence("Ctrl+E"));
    EXPECT_EQ(window->act_wireframe->shortcut(), QKeySequence("Ctrl+W"));
    EXPECT_EQ(window->act_spin->shortcut(), QKeySequence("Ctrl+Space"));
    EXPECT_EQ(window->act_manual->shortcut(), QKeySequence("F1"));

    auto* toolbar = window->findChild<QToolBar*>("displayModeToolBar");
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(window->toolBarArea(toolbar), Qt::BottomToolBarArea);
    EXPECT_FALSE(toolbar->isMovable());
    const auto actions = toolbar->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[1], window->act_solid);
    EXPECT_EQ(actions[2], window->act_wireframe);
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[4], window->act_spin);
}

TEST_F(BaseWindowTest, SummaryAndCheckMarksFollowTheView) {
    EXPECT_EQ(window->stats_label->text().toStdString(),
              without_gap_marks(stats_summary_text(window->glwidget->spec, true, false, 1200.0, "内蔵")));
    EXPECT_TRUE(window->act_wireframe->isChecked());
    EXPECT_FALSE(window->act_solid->isChecked());
    EXPECT_TRUE(window->act_statusbar->isChecked());
    EXPECT_EQ(WindowAccess::ui_timer(*window)->interval(), 400);
    EXPECT_TRUE(WindowAccess::ui_timer(*window)->isActive());
    EXPECT_EQ(window->status_text(), "準備完了");

    // The view's own change reaches the marks at the next refresh.
    window->glwidget->spin_enabled = true;
    window->glwidget->rpm = 120.6;
    WindowAccess::refresh_ui_state(*window);
    EXPECT_TRUE(window->act_spin->isChecked());
    EXPECT_TRUE(window->stats_label->text().contains("回転: 121 rpm"));

    // A mark set from code runs no command.
    window->statusBar()->clearMessage();
    window->act_solid->setChecked(true);
    EXPECT_TRUE(window->glwidget->wireframe);
    EXPECT_EQ(window->status_text(), "");
}

TEST_F(BaseWindowTest, DisplayBladeAndViewCommands) {
    window->act_solid->trigger();
    EXPECT_FALSE(window->glwidget->wireframe);
    EXPECT_EQ(window->status_text(), "表示モード: ソリッド");
    EXPECT_TRUE(window->act_solid->isChecked());
    window->statusBar()->clearMessage();
    window->act_solid->trigger();  // again: reported again
    EXPECT_EQ(window->status_text(), "表示モード: ソリッド");
    window->act_wireframe->trigger();
    EXPECT_TRUE(window->glwidget->wireframe);
    EXPECT_EQ(window->status_text(), "表示モード: ワイヤーサーフェス");

    find_entry(menu("編集(&E)"), "3 枚")->trigger();
    EXPECT_EQ(window->glwidget->spec.n_blades, 3);
    EXPECT_EQ(window->status_text(), "ブレード枚数を 3 枚に変更しました");
    EXPECT_TRUE(window->stats_label->text().contains("ブレード: 3枚"));

    find_entry(menu("表示(&V)"), "-X (前方から)")->trigger();
    EXPECT_EQ(window->status_text(), "標準ビュー(-X)に切り替えました");
    find_entry(menu("表示(&V)"), "+Z (真横)")->trigger();
    EXPECT_EQ(window->status_text(), "標準ビュー(+Z)に切り替えました");

    window->act_spin->trigger();
    EXPECT_TRUE(window->glwidget->spin_enabled);
    EXPECT_TRUE(window->act_spin->isChecked());

    find_entry(menu("編集(&E)"), "既定のプロペラ諸元に戻す")->trigger();
    EXPECT_EQ(window->glwidget->spec.n_blades, 2);
    EXPECT_EQ(window->status_text(), "プロペラ諸元を既定値にリセットしました");
}

TEST_F(BaseWindowTest, StatusBarEntryHidesAndShowsTheBar) {
    window->act_statusbar->trigger();
    EXPECT_FALSE(window->act_statusbar->isChecked());
    EXPECT_TRUE(window->statusBar()->isHidden());
    window->act_statusbar->trigger();
    EXPECT_FALSE(window->statusBar()->isHidden());
}

// The message shown while the window is being built ("準備完了") has the bar
// to itself once the window comes up, and the summary returns when it ends;
// the same on every later show (the two texts were drawn over one another).
TEST_F(BaseWindowTest, MessageShownBeforeTheWindowHidesTheSummary) {
    ASSERT_FALSE(window->statusBar()->currentMessage().isEmpty());
    // The view stays off screen: no drawing context is wanted here.
    window->glwidget->hide();
    for (int shown = 0; shown < 2; ++shown) {
        window->statusBar()->showMessage(QStringLiteral("準備完了"));
        window->show();
        EXPECT_FALSE(window->stats_label->isVisible()) << shown;
        window->statusBar()->clearMessage();
        EXPECT_TRUE(window->stats_label->isVisible()) << shown;
        window->hide();
    }
}

TEST_F(BaseWindowTest, ScreenshotCancelledAndFailed) {
    window->statusBar()->clearMessage();
    WindowAccess::save_screenshot(*window);  // no answer: cancelled
    ASSERT_EQ(window->save_asks.size(), 1u);
    EXPECT_EQ(window->save_asks[0].title, "スクリーンショットを保存");
    EXPECT_EQ(window->save_asks[0].proposed, "propeller_view.png");
    EXPECT_EQ(window->save_asks[0].filter, "PNG画像 (*.png)");
    EXPECT_EQ(window->status_text(), "");
    EXPECT_TRUE(window->warns.empty());

    window->save_answers = {"/nonexistent-folder/shot.png"};
    WindowAccess::save_screenshot(*window);
    ASSERT_EQ(window->warns.size(), 1u);
    EXPECT_EQ(window->warns[0].title, "保存に失敗");
    // The warning names the path and the reason.
    EXPECT_TRUE(window->warns[0].text.startsWith("スクリーンショットの保存に失敗しました。\n"));
    EXPECT_TRUE(window->warns[0].text.contains("/nonexistent-folder")) << window->warns[0].text.toStdString();
    EXPECT_EQ(window->status_text(), "");
}

TEST_F(BaseWindowTest, InformationBoxes) {
    WindowAccess::show_spec_info(*window);
    ASSERT_EQ(window->informs.size(), 1u);
    EXPECT_EQ(window->informs[0].title, "現在の諸元情報");
    EXPECT_EQ(window->informs[0].text.toStdString(), without_gap_marks(spec_info_text(window->glwidget->spec, 1200.0)));

    WindowAccess::show_library_versions(*window);
    const QStringList lines = window->informs[1].text.split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith("Qt (QtWidgets): 6.")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "OpenGL (QOpenGLWidget): 不明");  // no context before the view is shown
    EXPECT_TRUE(lines[2].startsWith("Eigen (数値配列): 3."));

    WindowAccess::show_controls_help(*window);
    EXPECT_EQ(window->informs[2].title, "操作方法");
    EXPECT_EQ(window->informs[2].text, QString::fromStdString(viewer_description_text()));
    EXPECT_TRUE(window->informs[2].text.startsWith("プロペラ 3Dビューア (OpenGL + Qt 6 + Eigen)\n" + QString(64, '=')));

    WindowAccess::show_about(*window);
    ASSERT_EQ(window->abouts.size(), 1u);
    EXPECT_EQ(window->abouts[0].title, "Dovovuviz 3A Zorazoについて");
    EXPECT_EQ(window->abouts[0].text.split('\n').size(), 6);
}

TEST_F(BaseWindowTest, ManualIsOneWindowForTheLifeOfTheMainWindow) {
    window->act_manual->trigger();
    QPointer<ManualDialog> first = WindowAccess::manual_dialog(*window);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    first->close();
    window->act_manual->trigger();
    EXPECT_EQ(WindowAccess::manual_dialog(*window), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(window->findChildren<ManualDialog*>().size(), 1);
    first->close();
}

TEST_F(BaseWindowTest, BackgroundDialogChangesTheViewOnlyOnOk) {
    WindowAccess::open_background_settings(*window);  // rejected
    EXPECT_EQ(window->dialogs, 1);
    EXPECT_TRUE(window->glwidget->bg_gradient_enabled);
    EXPECT_EQ(window->status_text(), "準備完了");

    window->dialog_answer = [](QDialog& dialog) {
        auto& background = dynamic_cast<BackgroundSettingsDialog&>(dialog);
        background.chk_gradient->setChecked(false);
        return int(QDialog::Accepted);
    };
    WindowAccess::open_background_settings(*window);
    EXPECT_FALSE(window->glwidget->bg_gradient_enabled);
    EXPECT_EQ(window->glwidget->bg_color, DEFAULT_BG_SOLID);
    EXPECT_EQ(window->status_text(), "背景設定を変更しました");
}

TEST_F(BaseWindowTest, RotationSettingsRefreshAlsoAfterCancel) {
    window->glwidget->spin_enabled = true;  // changed behind the window's back
    testing::when_modal_opens([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    WindowAccess::open_rotation_settings(*window);
    EXPECT_TRUE(window->act_spin->isChecked());
}

}  // namespace
}  // namespace halvane
