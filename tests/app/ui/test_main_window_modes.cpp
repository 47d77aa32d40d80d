// The main window's mode switch: every pair of modes in both languages (the
// shown view, its frame timer alone, at most one dock and the user's closed
// docks, the enabled entries), the all-or-nothing switch, the models each
// mode loads, and the drawing marks that mirror the view on screen.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QSettings>
#include <QStackedWidget>
#include <QLabel>
#include <QToolBar>

#include <memory>

#include "app/halvane_main.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/main_window_fakes.h"
#include "app/ui/menu_text.h"
#include "app/ui/window_test_support.h"
#include "common/ui/language_manager.h"
#include "propeller/ui/propeller_view.h"
#include "propeller/ui/view_test_support.h"
#include "support/ui/main_window_access.h"
#include "support/ui/propeller_view_access.h"

namespace halvane {
namespace {

using ViewAccess = PropellerViewTestAccess;
using WindowAccess = HalvaneMainWindowTestAccess;
using Window = testing::Prompted<HalvaneMainWindow>;
using testing::full_registry;
using testing::Record;

class ModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::use_temp_tree_icon_dir();
        testing::register_fake_planform_editor(editor);
        window = std::make_unique<Window>(full_registry(record));
    }
    void TearDown() override { window.reset(); }

    // The dock a mode shows when the user closed none.
    QDockWidget* dock_of(AppMode mode) const {
        if (is_aircraft_mode(mode)) return window->db_dock.dock;
        if (mode == AppMode::Propeller) return window->prop_dock.dock;
        if (mode_in(mode, SIM_MODES)) return window->sim_db_dock.dock;
        return nullptr;
    }
    std::vector<QDockWidget*> shown_docks() const {
        std::vector<QDockWidget*> shown;
        for (QDockWidget* dock : {window->db_dock.dock, window->prop_dock.dock, window->sim_db_dock.dock}) {
            if (!dock->isHidden()) shown.push_back(dock);
        }
        return shown;
    }

    testing::FactoryGuard guard;
    testing::FakePlanformEditor* editor = nullptr;
    Record record;
    std::unique_ptr<Window> window;
};

// What is enabled in each mode: the edit, aircraft, simulator, airfoil and
// design menus, the spin entry and the three dock entries.
struct Enabled {
    bool edit, model, sim, airfoil, design, spin, db_panel, prop_panel, sim_panel;
};

Enabled expected_enabled(AppMode mode) {
    const bool aircraft = is_aircraft_mode(mode);
    const bool propeller = mode == AppMode::Propeller;
    return {propeller,
            aircraft || propeller,
            mode_in(mode, SIM_MODES),
            mode_in(mode, MODEL_MODES),
            aircraft || propeller,
            has_propeller_model(mode),
            aircraft,
            propeller,
            mode_in(mode, SIM_MODES)};
}

Enabled enabled_now(Window& w) {
    return {WindowAccess::menubar_action(w, QStringLiteral("編集"))->isEnabled(),
            w.menu_model->menuAction()->isEnabled(),
            w.menu_sim->menuAction()->isEnabled(),
            w.menu_airfoil->menuAction()->isEnabled(),
            w.menu_design->menuAction()->isEnabled(),
            w.act_spin->isEnabled(),
            w.act_db_panel->isEnabled(),
            w.act_prop_panel->isEnabled(),
            w.act_sim_db_panel->isEnabled()};
}

TEST_F(ModeTest, EveryPairOfModesInBothLanguages) {
    QSettings("BrisaneCalvet", "BrisaneCalvet").remove("language");
    LanguageManager* manager = LanguageManager::install(qApp);
    // The user closed the aircraft dock in a modelling mode: it stays closed
    // in both aircraft modes, whatever the switches.
    WindowAccess::set_db_dock_hidden_by_user(*window, true);

    // Every view built first (each is built on its first visit otherwise).
    for (AppMode m : ALL_MODES) window->build_view(m);
    for (const char* language : {"ja", "en"}) {
        manager->set_language(QString::fromLatin1(language), false);
        for (AppMode from : ALL_MODES) {
            for (AppMode to : ALL_MODES) {
                SCOPED_TRACE(std::string(language) + " " + std::string(mode_key(from)) + " -> " +
                             std::string(mode_key(to)));
                window->set_mode(from);
                window->set_mode(to);
                QWidget* target = WindowAccess::mode_widgets(*window)->at(to);
                EXPECT_EQ(window->mode, to);
                EXPECT_EQ(window->stack->currentWidget(), target);
                EXPECT_TRUE(WindowAccess::mode_actions(*window).at(to)->isChecked());

                // Only the target view's frame timer runs.
                for (PropellerGLWidget* view : {window->glwidget, window->glider_model, window->hpa_model}) {
                    EXPECT_EQ(ViewAccess::timer(*view)->isActive(), view == target) << view->objectName().toStdString();
                }
                EXPECT_EQ(record.frame_timer.back(), mode_in(to, SCENE_MODES));

                // At most one dock, and not the one the user closed.
                QDockWidget* expected = is_aircraft_mode(to) ? nullptr : dock_of(to);
                const std::vector<QDockWidget*> shown = shown_docks();
                EXPECT_LE(shown.size(), 1u);
                EXPECT_EQ(shown.empty() ? nullptr : shown.front(), expected);

                const Enabled want = expected_enabled(to);
                const Enabled got = enabled_now(*window);
                EXPECT_EQ(got.edit, want.edit);
                EXPECT_EQ(got.model, want.model);
                EXPECT_EQ(got.sim, want.sim);
                EXPECT_EQ(got.airfoil, want.airfoil);
                EXPECT_EQ(got.design, want.design);
                EXPECT_EQ(got.spin, want.spin);
                EXPECT_EQ(got.db_panel, want.db_panel);
                EXPECT_EQ(got.prop_panel, want.prop_panel);
                EXPECT_EQ(got.sim_panel, want.sim_panel);
                EXPECT_EQ(window->sim_toolbar->isHidden(), !mode_in(to, SIM_MODES));
                EXPECT_EQ(window->findChild<QToolBar*>("displayModeToolBar")->isHidden(), to == AppMode::Airfoil);
            }
        }
    }
    window.reset();
    manager->set_language("ja", false);
    delete manager;
    QSettings("BrisaneCalvet", "BrisaneCalvet").remove("language");
}

// Only the shown page sets the window's least size: a large page behind
// (the airfoil page's least size is about 1400×660) held the window taller
// than a 1366×768 screen in every mode once it had been built.
TEST_F(ModeTest, OnlyTheShownPageSetsTheLeastSize) {
    for (AppMode m : ALL_MODES) window->build_view(m);
    window->set_mode(AppMode::Airfoil);  // its page is built on the first visit
    // The stand-in airfoil page is a label: a long text makes it large.
    auto* airfoil = qobject_cast<QLabel*>(WindowAccess::mode_widgets(*window)->at(AppMode::Airfoil));
    ASSERT_NE(airfoil, nullptr);
    ASSERT_EQ(window->stack->currentWidget(), airfoil);
    airfoil->setText((QString(150, QLatin1Char('W')) + QLatin1Char('\n')).repeated(80));
    const QSize large = airfoil->minimumSizeHint();
    ASSERT_GT(large.height(), 1000);
    const QSizePolicy policy = airfoil->sizePolicy();
    for (AppMode mode : {AppMode::Propeller, AppMode::Airfoil, AppMode::Glider, AppMode::Airfoil, AppMode::Walk}) {
        SCOPED_TRACE(mode_key(mode));
        window->set_mode(mode);
        const QSize least = window->stack->minimumSizeHint();
        if (mode == AppMode::Airfoil) {
            EXPECT_GE(least.height(), large.height());
            EXPECT_EQ(airfoil->sizePolicy(), policy);  // its own policy back
        } else {
            EXPECT_LT(least.height(), large.height() / 2);
            EXPECT_LT(least.width(), large.width() / 2);
        }
    }
}

TEST_F(ModeTest, FailingStepLeavesThePreviousModeInPlace) {
    window->set_mode(AppMode::GliderModel);
    const QString title = window->windowTitle();
    record.aircraft_load_error = "機体を読み込めません";
    EXPECT_THROW(window->set_mode(AppMode::Glider), InvalidValue);

    EXPECT_EQ(window->mode, AppMode::GliderModel);
    EXPECT_EQ(window->stack->currentWidget(), window->glider_model);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_TRUE(WindowAccess::mode_actions(*window).at(AppMode::GliderModel)->isChecked());
    EXPECT_FALSE(WindowAccess::mode_actions(*window).at(AppMode::Glider)->isChecked());
    EXPECT_TRUE(ViewAccess::timer(*window->glider_model)->isActive());
    EXPECT_FALSE(record.frame_timer.back());
    EXPECT_FALSE(window->db_dock.dock->isHidden());
    EXPECT_TRUE(window->sim_db_dock.dock->isHidden());
    EXPECT_TRUE(window->menu_model->menuAction()->isEnabled());
    EXPECT_FALSE(window->menu_sim->menuAction()->isEnabled());
    EXPECT_TRUE(window->sim_toolbar->isHidden());

    // From the mode menu the user is told why, and nothing else changes.
    WindowAccess::mode_actions(*window).at(AppMode::Hpa)->trigger();
    ASSERT_EQ(window->warns.size(), 1u);
    EXPECT_EQ(window->warns.front().text, "機体を読み込めません");
    EXPECT_EQ(window->mode, AppMode::GliderModel);
    EXPECT_TRUE(WindowAccess::mode_actions(*window).at(AppMode::GliderModel)->isChecked());

    record.aircraft_load_error.reset();
    window->set_mode(AppMode::Glider);
    EXPECT_EQ(window->stack->currentWidget(), window->sim_widget.widget);
}

TEST_F(ModeTest, EachModeLoadsWhatItShows) {
    // The human-powered modelling mode takes the propeller mode's propeller,
    // and rebuilds nothing when it is the same.
    window->glwidget->spec.n_blades = 3;
    window->set_mode(AppMode::HpaModel);
    window->set_mode(AppMode::Propeller);
    window->set_mode(AppMode::HpaModel);
    EXPECT_EQ(std::count(record.commands.begin(), record.commands.end(), "set_propeller_spec"), 1);
    EXPECT_EQ(window->hpa_model->spec.n_blades, 3);
    window->glwidget->spec.n_blades = 4;
    window->set_mode(AppMode::HpaModel);
    EXPECT_EQ(std::count(record.commands.begin(), record.commands.end(), "set_propeller_spec"), 2);

    // The flight modes load the airframe of their kind every time, the walk
    // loads none; every switch clears the landing and sets the walking.
    for (AppMode mode : {AppMode::Glider, AppMode::Hpa, AppMode::Glider, AppMode::Walk}) {
        record.steps.clear();
        window->set_mode(mode);
        std::vector<QString> loads;
        for (const QString& step : record.steps) {
            if (step.startsWith("set_aircraft")) loads.push_back(step);
        }
        EXPECT_EQ(record.steps.at(0), "clear_result");
        EXPECT_EQ(record.steps.at(1), mode == AppMode::Walk ? "walk on" : "walk off");
        if (mode == AppMode::Walk) {
            EXPECT_TRUE(loads.empty());
            EXPECT_FALSE(window->sim_db_dock.dock->isVisibleTo(window.get()));
            continue;
        }
        const bool hpa = mode == AppMode::Hpa;
        const QString airframe =
            QString::fromStdString(record.airframes.at(hpa ? "hpa" : "glider").label);
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads.front(), QStringLiteral("set_aircraft %1 %2 %3")
                                     .arg(hpa ? "prop" : "glider", airframe,
                                          QString::fromStdString(window->glwidget->spec.label())));
        // The flight-record dock lists the records of the kind.
        EXPECT_NE(std::find(record.steps.begin(), record.steps.end(),
                            QStringLiteral("飛行記録 kind ") + (hpa ? "hpa" : "glider")),
                  record.steps.end());
    }
    // The aircraft dock is aimed at the view and kind of the mode, and left
    // alone when it is aimed there already.
    window->set_mode(AppMode::GliderModel);
    record.steps.clear();
    window->set_mode(AppMode::HpaModel);
    EXPECT_NE(std::find(record.steps.begin(), record.steps.end(), "機体 target hpa hpa"), record.steps.end());
    record.steps.clear();
    window->set_mode(AppMode::Propeller);
    window->set_mode(AppMode::HpaModel);
    EXPECT_EQ(std::count_if(record.steps.begin(), record.steps.end(),
                            [](const QString& step) { return step.contains("target"); }),
              0);
}

// The nose propeller the user changed in the human-powered modelling mode is
// not replaced behind the user's back by a later entry into that mode; one
// left as handed over follows the propeller mode, and the model menu still
// takes the propeller mode's one over on request.
TEST_F(ModeTest, OwnNosePropellerSurvivesTheModeSwitches) {
    window->glwidget->spec.n_blades = 2;
    window->set_mode(AppMode::HpaModel);
    ASSERT_EQ(window->hpa_model->spec.n_blades, 2);
    window->hpa_model->spec.n_blades = 5;  // edited in its own mode
    for (AppMode away : {AppMode::Propeller, AppMode::GliderModel, AppMode::Glider}) {
        SCOPED_TRACE(std::string(mode_key(away)));
        window->set_mode(away);
        window->set_mode(AppMode::HpaModel);
        EXPECT_EQ(window->hpa_model->spec.n_blades, 5);
    }
    // Also a change made in the propeller mode meanwhile leaves it alone.
    window->glwidget->spec.n_blades = 3;
    window->set_mode(AppMode::HpaModel);
    EXPECT_EQ(window->hpa_model->spec.n_blades, 5);

    testing::find_entry(window->menu_model, "プロペラモデリングの諸元を取り込む")->trigger();
    EXPECT_EQ(window->hpa_model->spec.n_blades, 3);
    // Handed over again, the nose follows the propeller mode once more.
    window->glwidget->spec.n_blades = 4;
    window->set_mode(AppMode::Propeller);
    window->set_mode(AppMode::HpaModel);
    EXPECT_EQ(window->hpa_model->spec.n_blades, 4);
}

TEST_F(ModeTest, DrawingMarksMirrorTheViewOnScreen) {
    window->show();
    window->set_mode(AppMode::Propeller);
    window->act_prop_side->setChecked(true);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(window->glwidget->planform_active());
    EXPECT_TRUE(window->act_prop_dims->isEnabled());
    window->act_prop_dims->setChecked(true);

    // Away and back: the open editor is read once the view shows again.
    window->set_mode(AppMode::GliderModel);
    EXPECT_FALSE(window->act_prop_side->isChecked());
    EXPECT_FALSE(window->act_prop_dims->isEnabled());
    window->set_mode(AppMode::Propeller);
    EXPECT_TRUE(window->act_prop_side->isChecked());
    EXPECT_FALSE(window->act_prop_front->isChecked());
    EXPECT_TRUE(window->act_prop_dims->isEnabled());

    // The front entry takes over from the side entry in one step.
    window->act_prop_front->setChecked(true);
    EXPECT_FALSE(window->act_prop_side->isChecked());
    EXPECT_EQ(window->glwidget->planform_mode(), DrawingView::Front);
    window->act_prop_front->setChecked(false);
    EXPECT_FALSE(window->glwidget->planform_active());
    EXPECT_FALSE(window->act_prop_dims->isEnabled());

    // An aircraft editor opened from the menu is marked again on return.
    window->set_mode(AppMode::GliderModel);
    window->act_frontview->setChecked(true);
    window->set_mode(AppMode::Propeller);
    EXPECT_FALSE(window->act_frontview->isChecked());
    window->set_mode(AppMode::GliderModel);
    EXPECT_TRUE(window->act_frontview->isChecked());
    EXPECT_FALSE(window->act_planform->isChecked());
}

TEST_F(ModeTest, SummaryAndDisplayMarksFollowTheViewOnScreen) {
    window->set_mode(AppMode::GliderModel);
    EXPECT_EQ(window->stats_label->text(), "glider の機体");
    EXPECT_TRUE(window->act_solid->isChecked() || window->act_wireframe->isChecked());

    // Panel display: the mark moves from the surface modes to it, and back.
    window->act_panel_display->trigger();
    EXPECT_EQ(record.panel_display.count("glider"), 1u);
    EXPECT_TRUE(window->act_panel_display->isChecked());
    EXPECT_FALSE(window->act_solid->isChecked());
    EXPECT_FALSE(window->act_wireframe->isChecked());
    EXPECT_EQ(window->status_text(), "表示モード: パネル法");
    window->act_solid->trigger();
    EXPECT_EQ(record.panel_display.count("glider"), 0u);
    EXPECT_TRUE(window->act_solid->isChecked());
    EXPECT_FALSE(window->glider_model->wireframe);

    // The side-view section editor keeps the panel display away.
    window->show();
    window->act_sideview->setChecked(true);
    ASSERT_TRUE(window->glider_model->planform_active());
    EXPECT_FALSE(window->act_panel_display->isEnabled());
    EXPECT_EQ(window->act_panel_display->toolTip(),
              "側面図の胴体断面編集では使えません（断面を直すたびにパネルを作り直すため）");
    window->act_panel_display->setEnabled(true);
    window->act_panel_display->trigger();
    EXPECT_EQ(record.panel_display.count("glider"), 0u);
    EXPECT_TRUE(window->act_solid->isChecked());
    EXPECT_EQ(window->status_text(), "側面図の胴体断面編集中は、パネル法表示に切り替えられません");
    window->act_sideview->setChecked(false);
    EXPECT_TRUE(window->act_panel_display->isEnabled());
    EXPECT_EQ(window->act_panel_display->toolTip(), "パネル法・CSV・STL出力で使う全機四角形パネルを表示");

    window->set_mode(AppMode::HpaModel);
    EXPECT_EQ(window->stats_label->text(), "hpa の機体");
    window->set_mode(AppMode::Walk);
    EXPECT_EQ(window->stats_label->text(), "湖畔水泳場");

    // In flight the camera and HUD marks mirror the simulator, quietly.
    window->set_mode(AppMode::Glider);
    record.camera = "chase";
    record.hud_off = {"show_track"};
    record.commands.clear();
    WindowAccess::refresh_ui_state(*window);
    EXPECT_TRUE(testing::find_entry(window->menu_sim, "追尾ビュー")->isChecked());
    EXPECT_FALSE(testing::find_entry(window->menu_sim, "飛行経路1 (線色はツリーで変更)")->isChecked());
    EXPECT_TRUE(testing::find_entry(window->menu_sim, "HUD 全体")->isChecked());
    EXPECT_TRUE(record.commands.empty());  // no command ran
}

TEST_F(ModeTest, SpecificationSummaryOfTheModeOnScreen) {
    record.airframes["hpa"] = aircraft::preset_airframe(aircraft::AircraftKind::Hpa);
    record.airframes["hpa"].label = "人力機A";
    window->set_mode(AppMode::HpaModel);
    WindowAccess::show_spec_info(*window);
    ASSERT_EQ(window->informs.size(), 1u);
    EXPECT_EQ(window->informs.back().title, "現在の機体諸元情報");
    EXPECT_TRUE(window->informs.back().text.startsWith("機体: 人力機A\n"));
    window->set_mode(AppMode::Walk);
    WindowAccess::show_spec_info(*window);
    EXPECT_EQ(window->informs.size(), 1u);
}

TEST(ModeDrawings, HangGliderKeepsItsFrontAndSideEntriesOff) {
    testing::use_temp_tree_icon_dir();
    testing::FactoryGuard guard;
    testing::FakePlanformEditor* editor = nullptr;
    testing::register_fake_planform_editor(editor);
    Record record;
    MainWindowRegistry registry = full_registry(record);
    // The glider view holds a hang glider: only its plan view is edited.
    registry.aircraft_view_operations.supports_drawing = [](const PropellerGLWidget& view, DrawingView drawing) {
        return view.objectName() != "glider" || drawing == DrawingView::Plan;
    };
    Window window(registry);
    window.set_mode(AppMode::GliderModel);
    EXPECT_TRUE(window.act_planform->isEnabled());
    EXPECT_FALSE(window.act_frontview->isEnabled());
    EXPECT_FALSE(window.act_sideview->isEnabled());
    // Used anyway (a shortcut), the view is left alone and the user told.
    window.act_sideview->setEnabled(true);
    window.act_sideview->setChecked(true);
    EXPECT_FALSE(window.act_sideview->isChecked());
    EXPECT_FALSE(window.glider_model->planform_active());
    EXPECT_EQ(window.status_text(), "ハンググライダーの正面図・側面図の寸法表示は今後実装予定です");

    window.set_mode(AppMode::HpaModel);
    EXPECT_TRUE(window.act_frontview->isEnabled());
    EXPECT_TRUE(window.act_sideview->isEnabled());
}

}  // namespace
}  // namespace halvane

namespace halvane {
namespace {

TEST(WindowFitting, FirstSizeOnFakeScreens) {
    EXPECT_EQ(main_window_geometry(QRect(0, 0, 1920, 1040), 1280, 860).size(), QSize(1280, 860));
    EXPECT_EQ(main_window_geometry(QRect(0, 0, 1366, 728), 1280, 860).size(), QSize(1280, 668));
    EXPECT_EQ(main_window_geometry(QRect(0, 0, 800, 600), 1280, 860).size(), QSize(800, 560));
    // Centred, its top at least 8 px below the area's top.
    EXPECT_EQ(main_window_geometry(QRect(0, 0, 1366, 728), 1280, 860).topLeft(), QPoint(42, 29));
    EXPECT_EQ(main_window_geometry(QRect(0, 30, 800, 500), 1280, 860).top(), 38);
}

TEST(WindowFitting, RefitOnlyWhatReallyOverflows) {
    const QRect area(0, 0, 1920, 1040);  // bottom 1039
    const QSize client(1280, 829);       // 31 px of title bar and borders
    for (int overflow : {0, 1, 2}) {
        const QRect frame(100, 180 + overflow, 1280, 860);  // bottom 1039 + overflow
        EXPECT_FALSE(refit_window(area, frame, client, false)) << overflow;
    }
    const auto refit = refit_window(area, QRect(100, 183, 1280, 860), client, false);
    ASSERT_TRUE(refit);
    EXPECT_EQ(refit->client, client);  // only moved up

    // Taller than the screen: the client keeps the area less the decoration.
    const auto tall = refit_window(area, QRect(50, 0, 1300, 1131), QSize(1300, 1100), false);
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->client, QSize(1300, 1009));
    // Never lower than 560 px, never wider than the area.
    const auto small = refit_window(QRect(0, 0, 700, 500), QRect(0, 0, 900, 700), QSize(900, 669), false);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->client, QSize(700, 560));

    // Maximised: measured by the client area, not the larger frame.
    EXPECT_FALSE(refit_window(area, QRect(-4, -4, 1928, 1048), QSize(1920, 1040), true));
    EXPECT_TRUE(refit_window(area, QRect(-4, -4, 1928, 1080), QSize(1920, 1043), true));
}

}  // namespace
}  // namespace halvane
