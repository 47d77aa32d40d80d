// The application's main window: construction from the window registry, the
// menu bar in both languages, menu availability per mode, the view commands,
// the model exports through the registry's hooks, the status-bar job panels
// and the close that asks before stopping jobs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSplashScreen>
#include <QStackedWidget>
#include <QScopeGuard>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QTest>
#include <QToolBar>

#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <set>

#include "aircraft/aircraft_db.h"
#include "aircraft/aircraft_spec.h"
#include "app/halvane_main.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/menu_text.h"
#include "app/ui/main_window_fakes.h"
#include "app/ui/window_test_support.h"
#include "app/window_texts.h"
#include "common/data_location.h"
#include "common/errors.h"
#include "common/ui/db_panel_base.h"
#include "common/language.h"
#include "common/processors.h"
#include "common/ui/job_guard.h"
#include "common/ui/language_manager.h"
#include "common/ui/view_background.h"
#include "propeller/ui/propeller_view.h"
#include "propeller/ui/view_test_support.h"
#include "support/test_support.h"
#include "support/ui/close_button.h"
#include "support/ui/qt_message_capture.h"
#include "support/ui/installed_language.h"
#include "support/ui/main_window_access.h"
#include "support/ui/propeller_view_access.h"
#include "view3d/ui/background_dialog.h"
#include "support/ui/event_wait.h"

namespace halvane {
namespace {

using ViewAccess = PropellerViewTestAccess;
using WindowAccess = HalvaneMainWindowTestAccess;

using Window = testing::Prompted<HalvaneMainWindow>;
const QString NA = QStringLiteral("まだ利用できません");

using testing::FakeBatchPage;
using testing::FakeSky;
using testing::FakeWorker;
using testing::full_registry;
using testing::Record;


// ------------------------------------------------------------------ helpers

using testing::entry_texts;
using testing::find_entry;
using testing::menu_bar_titles;

const QStringList MENU_ORDER = {"ファイル(&F)", "編集(&E)",       "表示(&V)",       "モード(&M)", "機体(&A)",
                                "データベース(&D)", "翼型(&I)",   "設計(&G)",       "連成解析(&C)",
                                "シミュレータ(&L)", "自動計算(&U)", "最適化(&O)", "設定(&S)",   "ヘルプ(&H)"};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { testing::use_temp_tree_icon_dir(); }
    std::unique_ptr<Window> bare() { return std::make_unique<Window>(MainWindowRegistry{}); }
    std::unique_ptr<Window> full() { return std::make_unique<Window>(full_registry(record)); }
    Record record;
};

// ------------------------------------------------------------ construction

TEST_F(MainWindowTest, MenuBarInOrderWithNothingRegistered) {
    auto window = bare();
    EXPECT_EQ(menu_bar_titles(*window), MENU_ORDER);
    // One mnemonic per menu, in both languages.
    for (const bool english : {false, true}) {
        std::set<QChar> keys;
        for (const QString& title : MENU_ORDER) {
            const QString shown = english ? QString::fromStdString(english_form(title.toStdString())) : title;
            const qsizetype amp = shown.indexOf(QLatin1Char('&'));
            if (amp < 0 || amp + 1 >= shown.size()) continue;
            EXPECT_TRUE(keys.insert(shown[amp + 1].toUpper()).second) << shown.toStdString();
        }
    }
    EXPECT_EQ(window->mode, AppMode::Propeller);
    EXPECT_EQ(window->windowTitle(), "Brisane＋Calvet version-0.05 — プロペラ モデリング");
    EXPECT_EQ(window->stack->count(), 1);
    EXPECT_EQ(window->stack->currentWidget(), window->glwidget);
    EXPECT_EQ(window->centralWidget(), window->stack);
    EXPECT_EQ(window->stack->minimumWidth(), 520);
    ASSERT_TRUE(WindowAccess::mode_widgets(*window));
    EXPECT_EQ(WindowAccess::mode_widgets(*window)->size(), 1u);
    EXPECT_EQ(window->active_view(), window->glwidget);
    EXPECT_THROW(window->set_mode(AppMode::Glider), std::out_of_range);
    EXPECT_EQ(window->status_text().toStdString(),
              "プロペラモデリング: ブレードをクリックで諸元編集 / [W] 表示モード / [Space] 回転");

    // Settings stands right before Help and ends with the language submenu.
    const auto settings = window->menu_settings->actions();
    EXPECT_TRUE(settings[settings.size() - 2]->isSeparator());
    EXPECT_EQ(original_text(settings.last()), "Language / 言語");
    EXPECT_EQ(entry_texts(settings.last()->menu()), (QStringList{"日本語", "English"}));
    EXPECT_TRUE(window->act_language_ja->isChecked());

    // The about entry is renamed after the application.
    EXPECT_EQ(WindowAccess::actions_starting_with(*window, {QString::fromUtf8(APP_NAME.data())}).size(), 1);
    EXPECT_TRUE(WindowAccess::actions_starting_with(*window, {"Dovovuviz 3A Zorazo"}).isEmpty());
    EXPECT_EQ(original_text(WindowAccess::menubar_action(*window, "ヘルプ")->menu()->actions().last()),
              "Brisane＋Calvet version-0.05 について...");
    EXPECT_EQ(WindowAccess::menubar_action(*window, "存在しない"), nullptr);
}

TEST_F(MainWindowTest, EntriesOfMissingWindowsAreDisabledWithANote) {
    auto window = bare();
    // Mode menu: no airfoil entry; the first item is the separator.
    const QStringList modes = entry_texts(window->menu_mode);
    EXPECT_EQ(modes.first(), "|");
    EXPECT_EQ(modes[1], "プロペラ モデリング");
    EXPECT_TRUE(WindowAccess::mode_actions(*window).at(AppMode::Propeller)->isEnabled());
    EXPECT_TRUE(WindowAccess::mode_actions(*window).at(AppMode::Propeller)->isChecked());
    for (AppMode key : {AppMode::GliderModel, AppMode::HpaModel, AppMode::Glider, AppMode::Hpa, AppMode::Walk}) {
        QAction* action = WindowAccess::mode_actions(*window).at(key);
        EXPECT_FALSE(action->isEnabled()) << mode_key(key);
        EXPECT_EQ(action->toolTip(), NA) << mode_key(key);
    }
    for (QAction* action : {window->act_export_panel, window->act_export_stl, window->act_db_panel,
                            window->act_prop_panel, window->act_sim_db_panel, window->act_launch}) {
        EXPECT_FALSE(action->isEnabled()) << original_text(action).toStdString();
        EXPECT_EQ(action->toolTip(), NA) << original_text(action).toStdString();
    }
    for (QMenu* menu : {window->menu_auto_calc, window->menu_optimization, window->menu_coupled_analysis}) {
        for (QAction* action : menu->actions()) EXPECT_FALSE(action->isEnabled()) << original_text(action).toStdString();
    }
    // Exports stand before the quit entry of the File menu.
    EXPECT_EQ(entry_texts(window->file_menu),
              (QStringList{"スクリーンショットを保存...", "|", "パネル座標出力（CSV）...", "STL出力...", "終了"}));
    EXPECT_EQ(window->act_export_panel->shortcut(), QKeySequence("Ctrl+Shift+C"));
    EXPECT_EQ(window->act_export_stl->shortcut(), QKeySequence("Ctrl+Shift+T"));
    // What exists keeps working: the propeller entries and clearing a design.
    EXPECT_TRUE(window->menu_model->menuAction()->isEnabled());
    EXPECT_TRUE(WindowAccess::design_actions(*window).back()->isEnabled());
    EXPECT_TRUE(WindowAccess::menubar_action(*window, "編集")->isEnabled());
}

TEST_F(MainWindowTest, EveryComponentFromTheRegistry) {
    auto window = full();
    EXPECT_EQ(menu_bar_titles(*window), MENU_ORDER);
    EXPECT_EQ(window->stack->count(), 5);
    EXPECT_EQ(window->stack->widget(1), window->glwidget);
    EXPECT_EQ(window->stack->currentWidget(), window->glwidget);
    EXPECT_EQ(WindowAccess::mode_widgets(*window)->size(), 7u);
    // Only the propeller view is built at start; each other view is built
    // on its mode's first visit, in its place of the stack.
    EXPECT_EQ(window->airfoil_page.widget, nullptr);
    EXPECT_EQ(window->glider_model, nullptr);
    EXPECT_EQ(window->hpa_model, nullptr);
    EXPECT_EQ(window->sim_widget.widget, nullptr);
    EXPECT_EQ(entry_texts(window->menu_mode).first(), "airfoil解析 (2D翼型データベース / XFOIL)");
    EXPECT_EQ(WindowAccess::mode_actions(*window).at(AppMode::Airfoil)->shortcut(), QKeySequence("Ctrl+1"));
    EXPECT_EQ(WindowAccess::mode_actions(*window).at(AppMode::Walk)->shortcut(), QKeySequence("Ctrl+7"));
    for (const auto& [key, action] : WindowAccess::mode_actions(*window)) EXPECT_TRUE(action->isEnabled()) << mode_key(key);

    // The propeller dock shows in the propeller mode; the other two are
    // built with their modes (DocksAreBuiltOnFirstUse).
    EXPECT_FALSE(window->prop_dock.dock->isHidden());
    EXPECT_EQ(window->dockWidgetArea(window->prop_dock.dock), Qt::RightDockWidgetArea);
    EXPECT_EQ(original_text(window->act_db_panel), "機体データベースのパネル (glider.db / hpa.db)");

    // With the airfoil page: the processor summary and the batch panel.
    EXPECT_EQ(window->status_text().toStdString(), parallel_info());
    ASSERT_NE(window->batch_status, nullptr);
    EXPECT_TRUE(window->batch_status->isHidden());
    EXPECT_EQ(window->statusBar()->findChildren<QWidget*>().contains(window->search_status), true);

    // Each view built on its mode's first visit, in its place of the stack.
    for (AppMode m : {AppMode::Walk, AppMode::HpaModel, AppMode::Airfoil, AppMode::GliderModel, AppMode::Propeller}) {
        window->set_mode(m);
    }
    EXPECT_EQ(window->stack->count(), 5);
    EXPECT_EQ(window->stack->widget(0), window->airfoil_page.widget);
    EXPECT_EQ(window->stack->widget(1), window->glwidget);
    EXPECT_EQ(window->stack->widget(2), window->glider_model);
    EXPECT_EQ(window->stack->widget(3), window->hpa_model);
    EXPECT_EQ(window->stack->widget(4), window->sim_widget.widget);
    for (AppMode m : SCENE_MODES) EXPECT_EQ(WindowAccess::mode_widgets(*window)->at(m), window->sim_widget.widget);
    EXPECT_EQ(WindowAccess::mode_widgets(*window)->at(AppMode::Airfoil), window->airfoil_page.widget);
    EXPECT_EQ(window->glider_model->objectName(), "glider");
    EXPECT_EQ(window->hpa_model->objectName(), "hpa");
}

// Both job panels stand at the left end of the permanent area, the one
// built last (batch) first, after the summary field; Qt warns and appends a
// permanent widget given a place among the fields.
TEST_F(MainWindowTest, JobPanelsOpenThePermanentAreaOfTheStatusBar) {
    halvane::testing::QtMessageCapture messages;
    auto window = full();
    const std::string said = messages.take();
    EXPECT_EQ(said.find("insertPermanentWidget"), std::string::npos) << said;
    window->show();
    window->statusBar()->clearMessage();
    window->batch_status->show();
    window->search_status->show();
    window->statusBar()->layout()->activate();
    EXPECT_LT(window->stats_label->geometry().right(), window->batch_status->geometry().left());
    EXPECT_LT(window->batch_status->geometry().right(), window->search_status->geometry().left());
}

TEST_F(MainWindowTest, FailingAirfoilPageLeavesTheAirfoilModeOut) {
    MainWindowRegistry registry;
    registry.airfoil_available = [] { return true; };
    registry.airfoil_page = [](QWidget*) -> AirfoilPageHandle { throw Error("catalogue broken"); };
    halvane::testing::QtMessageCapture messages;
    Window window(registry);
    // The page is built on the first visit: its failure refuses the switch
    // and leaves the mode out from then on.
    EXPECT_THROW(window.set_mode(AppMode::Airfoil), Error);
    const std::string out = messages.take();
    EXPECT_NE(out.find("halvane.app: 翼型解析モードを使えません。catalogue broken"), std::string::npos);
    EXPECT_EQ(window.mode, AppMode::Propeller);
    EXPECT_EQ(window.stack->currentWidget(), window.glwidget);
    EXPECT_EQ(window.airfoil_page.widget, nullptr);
    EXPECT_FALSE(WindowAccess::mode_widgets(window)->contains(AppMode::Airfoil));
    EXPECT_FALSE(WindowAccess::mode_actions(window).at(AppMode::Airfoil)->isEnabled());
    EXPECT_THROW(window.set_mode(AppMode::Airfoil), std::out_of_range);
}

// A simulator view that cannot be made refuses the switch with a message and
// takes out every mode that would show it; the window stays as it was.
TEST_F(MainWindowTest, AFlightViewThatCannotBeMadeLeavesTheSimulatorModesOut) {
    MainWindowRegistry registry = full_registry(record);
    registry.flight_view = [](QWidget*) { return FlightViewHandle{}; };
    Window window(registry);
    ASSERT_TRUE(WindowAccess::mode_widgets(window)->contains(AppMode::Glider));
    EXPECT_NE(testing::error_message<Error>([&] { window.set_mode(AppMode::Glider); }).find("フライトシミュレータを使えません"),
              std::string::npos);
    EXPECT_EQ(window.mode, AppMode::Propeller);
    EXPECT_EQ(window.stack->currentWidget(), window.glwidget);
    for (AppMode m : {AppMode::Glider, AppMode::Hpa, AppMode::Walk}) {
        SCOPED_TRACE(static_cast<int>(m));
        EXPECT_FALSE(WindowAccess::mode_widgets(window)->contains(m));
        EXPECT_FALSE(WindowAccess::mode_actions(window).at(m)->isEnabled());
        EXPECT_FALSE(WindowAccess::mode_actions(window).at(m)->isChecked());
    }
    EXPECT_TRUE(WindowAccess::mode_actions(window).at(AppMode::Propeller)->isChecked());
}

TEST(MainWindowGeometry, FitsTheAvailableArea) {
    EXPECT_EQ(main_window_geometry(QRect(0, 0, 1920, 1080), 1280, 860), QRect(319, 109, 1280, 860));
    EXPECT_EQ(main_window_geometry(QRect(0, 0, 1000, 700), 1280, 860).size(), QSize(940, 640));
    const QRect tiny = main_window_geometry(QRect(0, 20, 700, 500), 1280, 860);
    EXPECT_EQ(tiny.size(), QSize(800, 560));
    EXPECT_EQ(tiny.top(), 28);
}

// ------------------------------------------------------------ availability

TEST_F(MainWindowTest, MenuAvailabilityPerMode) {
    auto window = full();
    struct Row {
        AppMode mode;
        bool settings;
        const char* spec_text;
        bool view_menu;
        bool spin;
        bool exports;
    };
    const Row rows[] = {
        {AppMode::Airfoil, false, "現在の諸元情報を表示...", false, false, false},
        {AppMode::Propeller, true, "プロペラの諸元情報を表示...", true, true, false},
        {AppMode::GliderModel, true, "グライダーの諸元情報を表示...", true, false, true},
        {AppMode::HpaModel, true, "人力飛行機の諸元情報を表示...", true, true, true},
        {AppMode::Glider, false, "現在の諸元情報を表示...", true, false, false},
        {AppMode::Hpa, false, "現在の諸元情報を表示...", true, false, false},
        {AppMode::Walk, false, "現在の諸元情報を表示...", true, false, false},
    };
    for (const Row& row : rows) {
        window->set_mode(row.mode);
        SCOPED_TRACE(std::string(mode_key(row.mode)));
        for (QAction* action : WindowAccess::actions_starting_with(*window, {"回転設定", "背景設定"})) {
            EXPECT_EQ(action->isEnabled(), row.settings);
        }
        EXPECT_EQ(window->act_spec_info->text(), row.spec_text);
        EXPECT_EQ(window->act_spec_info->isEnabled(), row.settings);
        QAction* view = WindowAccess::menubar_action(*window, "表示");
        EXPECT_EQ(view->isEnabled(), row.view_menu);
        EXPECT_EQ(find_entry(view->menu(), "-Z")->isEnabled(), row.view_menu);
        EXPECT_EQ(window->act_spin->isEnabled(), row.spin);
        EXPECT_EQ(window->act_export_panel->isEnabled(), row.exports);
        EXPECT_EQ(window->act_export_stl->isEnabled(), row.exports);
        EXPECT_TRUE(WindowAccess::mode_actions(*window).at(row.mode)->isChecked());
        EXPECT_EQ(WindowAccess::menubar_action(*window, "編集")->isEnabled(), row.mode == AppMode::Propeller);
        EXPECT_EQ(window->menu_sim->menuAction()->isEnabled(), mode_in(row.mode, SIM_MODES));
        EXPECT_EQ(window->findChild<QToolBar*>("displayModeToolBar")->isHidden(), row.mode == AppMode::Airfoil);
        EXPECT_EQ(window->sim_toolbar->isHidden(), !mode_in(row.mode, SIM_MODES));
    }
}

// The specification summary of an airframe in English: its label and its
// catalogue airfoil's name as typed ("試作 山田号" read "Details Details"),
// every fixed text around them in English.
TEST_F(MainWindowTest, TheAirframeSummaryShowsTheUsersNamesAsTyped) {
    auto window = full();
    window->set_mode(AppMode::GliderModel);
    window->build_view(AppMode::GliderModel);
    aircraft::AircraftSpec* airframe = window->registry().aircraft_view_operations.airframe(*window->glider_model);
    ASSERT_NE(airframe, nullptr);
    airframe->label = "試作 山田号";
    airframe->tail_airfoil_name = "翼型  八号";
    set_current_language(LANG_EN);
    window->act_spec_info->trigger();
    set_current_language(LANG_JA);
    ASSERT_EQ(window->informs.size(), 1u);
    std::string text = window->informs[0].text.toStdString();
    for (const std::string& typed : {airframe->label, airframe->tail_airfoil_name}) {
        const size_t at = text.find(typed);
        ASSERT_NE(at, std::string::npos) << typed << " in " << text;
        text.erase(at, typed.size());
    }
    EXPECT_FALSE(contains_japanese(text)) << text;
}

TEST_F(MainWindowTest, ModelDatabaseAirfoilAndDesignMenusFollowTheMode) {
    testing::FactoryGuard guard;
    testing::FakePlanformEditor* editor = nullptr;
    testing::register_fake_planform_editor(editor);
    propeller_view_factories().larrabee_dialog = [](PropellerGLWidget*, QWidget*) { return nullptr; };
    propeller_view_factories().quorvel_dialog = [](PropellerGLWidget*, QWidget*) { return nullptr; };
    auto window = full();
    auto enabled = [](const std::vector<QAction*>& actions) {
        std::vector<bool> out;
        for (QAction* a : actions) out.push_back(a->isEnabled());
        return out;
    };
    window->set_mode(AppMode::Propeller);
    EXPECT_EQ(enabled(WindowAccess::aircraft_model_actions(*window)), std::vector<bool>(7, false));
    EXPECT_TRUE(window->act_prop_front->isEnabled());
    EXPECT_FALSE(window->act_prop_dims->isEnabled());  // no dimension editor open
    EXPECT_TRUE(WindowAccess::airfoil_actions(*window).at("prop")->isEnabled());
    EXPECT_FALSE(WindowAccess::airfoil_actions(*window).at("wing")->isEnabled());
    EXPECT_EQ(enabled(WindowAccess::design_actions(*window)), std::vector<bool>(5, true));
    EXPECT_EQ(enabled(WindowAccess::wing_method_actions(*window)), std::vector<bool>(8, false));
    EXPECT_TRUE(window->act_prop_panel->isEnabled());
    EXPECT_FALSE(window->act_db_panel->isEnabled());

    window->set_mode(AppMode::GliderModel);
    EXPECT_EQ(enabled(WindowAccess::aircraft_model_actions(*window)), std::vector<bool>(7, true));
    EXPECT_FALSE(window->act_prop_front->isEnabled());
    EXPECT_FALSE(WindowAccess::airfoil_actions(*window).at("prop")->isEnabled());
    EXPECT_TRUE(WindowAccess::airfoil_actions(*window).at("tail")->isEnabled());
    EXPECT_EQ(enabled(WindowAccess::design_actions(*window)), std::vector<bool>(5, false));
    EXPECT_EQ(enabled(WindowAccess::wing_method_actions(*window)), std::vector<bool>(8, true));
    EXPECT_TRUE(window->act_wing_analysis->isEnabled());
    EXPECT_TRUE(window->act_surface_fairing->isEnabled());
    EXPECT_FALSE(window->db_dock.dock->isHidden());
    EXPECT_TRUE(window->prop_dock.dock->isHidden());
    EXPECT_TRUE(window->act_panel_display->isVisible());

    window->set_mode(AppMode::HpaModel);
    for (const auto& [key, action] : WindowAccess::airfoil_actions(*window)) EXPECT_TRUE(action->isEnabled()) << key;
    EXPECT_EQ(enabled(WindowAccess::design_actions(*window)), std::vector<bool>(5, true));
    EXPECT_EQ(enabled(WindowAccess::wing_method_actions(*window)), std::vector<bool>(8, true));

    window->set_mode(AppMode::Walk);
    EXPECT_FALSE(window->menu_model->menuAction()->isEnabled());
    EXPECT_FALSE(window->menu_airfoil->menuAction()->isEnabled());
    EXPECT_FALSE(window->menu_design->menuAction()->isEnabled());
    EXPECT_TRUE(window->menu_coupled_analysis->menuAction()->isEnabled());
    EXPECT_FALSE(window->act_aeroelastic_analysis->isEnabled());
    for (QAction* action : {window->act_db_panel, window->act_prop_panel, window->act_sim_db_panel,
                            WindowAccess::act_db_save(*window), WindowAccess::act_prop_save(*window)}) {
        EXPECT_FALSE(action->isEnabled());
    }
    EXPECT_TRUE(find_entry(window->menu_db, "データを一括保存...（*.b2c）")->isEnabled());
    // Only the shown view's frame timer runs.
    EXPECT_FALSE(ViewAccess::timer(*window->glwidget)->isActive());
    EXPECT_EQ(record.frame_timer.back(), true);
}

TEST_F(MainWindowTest, SlowModesSwitchThroughTheBusyDialogAndSpinStopsOutsideItsModes) {
    auto window = full();
    window->act_spin->trigger();
    ASSERT_TRUE(window->glwidget->spin_enabled);
    WindowAccess::request_mode(*window, AppMode::GliderModel);
    EXPECT_EQ(window->mode, AppMode::GliderModel);
    EXPECT_TRUE(WindowAccess::mode_actions(*window).at(AppMode::GliderModel)->isChecked());
    EXPECT_FALSE(window->act_spin->isChecked());
    EXPECT_TRUE(window->glwidget->spin_enabled);  // only the target view's spin stops
    EXPECT_EQ(window->findChildren<QProgressDialog*>().size(), 0);
    WindowAccess::mode_actions(*window).at(AppMode::Propeller)->trigger();
    EXPECT_EQ(window->mode, AppMode::Propeller);
}

// ---------------------------------------------------------------- language

class LanguageTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        language.emplace();
        manager = language->manager;
    }
    void TearDown() override { language.reset(); }
    std::optional<testing::InstalledLanguage> language;
    LanguageManager* manager = nullptr;
};

TEST_F(LanguageTest, EnglishSavedKeepsEveryMenuAndTheWayBack) {
    QSettings("BrisaneCalvet", "BrisaneCalvet").setValue("language", "en");
    manager->load();
    auto window = full();
    manager->refresh();
    EXPECT_TRUE(window->act_language_en->isChecked());
    EXPECT_FALSE(window->act_language_ja->isChecked());
    ASSERT_NE(window->menu_settings, nullptr);
    EXPECT_EQ(menu_bar_titles(*window), MENU_ORDER);
    EXPECT_EQ(WindowAccess::menubar_action(*window, "ヘルプ")->text(), "Help (&H)");
    EXPECT_EQ(window->menu_settings->menuAction()->text(), "Settings (&S)");
    EXPECT_EQ(original_text(window->menu_settings->actions().last()), "Language / 言語");
    EXPECT_EQ(window->act_spec_info->text().toStdString(), tr("プロペラの諸元情報を表示..."));
    WindowAccess::refresh_ui_state(*window);
    EXPECT_EQ(window->stats_label->text(),
              "Diameter: 254.0 mm    Pitch: 127.0 mm    P/D: 0.50    Blades: 2 blades    Airfoil: built-in    "
              "Rotation: stopped    Display mode: Wire Surface");

    // Settings entries are still recognised in English.
    window->set_mode(AppMode::Walk);
    for (QAction* action : WindowAccess::actions_starting_with(*window, {"回転設定", "背景設定"})) EXPECT_FALSE(action->isEnabled());
    EXPECT_EQ(WindowAccess::actions_starting_with(*window, {"回転設定", "背景設定"}).size(), 2);

    WindowAccess::set_language(*window, "ja");
    EXPECT_TRUE(window->act_language_ja->isChecked());
    EXPECT_EQ(window->status_text(), "表示言語を日本語に変更しました");
    EXPECT_EQ(WindowAccess::menubar_action(*window, "ヘルプ")->text(), "ヘルプ(&H)");
    EXPECT_EQ(QSettings("BrisaneCalvet", "BrisaneCalvet").value("language").toString(), "ja");
}

TEST_F(LanguageTest, SwitchingFromTheMenuAndFromElsewhere) {
    auto window = full();
    window->set_mode(AppMode::GliderModel);
    window->act_language_en->trigger();
    EXPECT_TRUE(is_english());
    EXPECT_TRUE(window->act_language_en->isChecked());
    EXPECT_EQ(window->status_text(), "Language changed to English");
    EXPECT_EQ(QSettings("BrisaneCalvet", "BrisaneCalvet").value("language").toString(), "en");
    window->set_mode(AppMode::Propeller);
    window->act_language_ja->trigger();
    EXPECT_EQ(window->act_spec_info->text(), "プロペラの諸元情報を表示...");

    // A change made elsewhere moves the marks and shows no message.
    window->statusBar()->clearMessage();
    manager->set_language("en", false);
    EXPECT_TRUE(window->act_language_en->isChecked());
    EXPECT_EQ(window->status_text(), "");
}

// A language choice the settings store cannot keep is told, the language
// changed for this session all the same; once the store can be written
// again, a choice is kept without a word.
TEST_F(LanguageTest, AChoiceTheSettingsCannotKeepIsTold) {
    const QString file = QSettings("BrisaneCalvet", "BrisaneCalvet").fileName();
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));  // a folder where the file goes: no write succeeds, whoever runs the test
    auto window = full();
    window->act_language_en->trigger();
    EXPECT_TRUE(is_english());
    EXPECT_EQ(window->status_text(), "Language changed to English");
    ASSERT_EQ(window->warns.size(), 1u);
    EXPECT_EQ(window->warns[0].title, "表示言語を保存できません");
    EXPECT_TRUE(window->warns[0].text.contains(file)) << window->warns[0].text.toStdString();
    EXPECT_FALSE(contains_japanese(QString(window->warns[0].text).remove(file).toStdString()))
        << window->warns[0].text.toStdString();

    ASSERT_TRUE(QDir().rmdir(file));
    window->act_language_ja->trigger();
    EXPECT_EQ(window->warns.size(), 1u);
    QSettings settings("BrisaneCalvet", "BrisaneCalvet");
    settings.sync();
    EXPECT_EQ(settings.value("language").toString(), "ja");
}

// ---------------------------------------------------------------- commands

TEST_F(MainWindowTest, ViewCommandsActOnTheViewOfTheMode) {
    auto window = full();
    window->set_mode(AppMode::GliderModel);
    WindowAccess::set_blade_count(*window, 5);
    EXPECT_EQ(window->glider_model->spec.n_blades, 5);
    EXPECT_EQ(window->glwidget->spec.n_blades, 2);
    window->act_solid->trigger();
    EXPECT_FALSE(window->glider_model->wireframe);
    EXPECT_TRUE(window->glwidget->wireframe);

    // The flight and walking scene follows the solid and wire-surface
    // entries, and its marks show what it draws; the model views keep theirs.
    for (AppMode mode : {AppMode::Glider, AppMode::Walk}) {
        window->set_mode(mode);
        window->act_wireframe->trigger();
        EXPECT_TRUE(record.scene_wireframe);
        EXPECT_TRUE(window->act_wireframe->isChecked());
        EXPECT_EQ(window->status_text(), "表示モード: ワイヤーサーフェス");
        window->act_solid->trigger();
        EXPECT_FALSE(record.scene_wireframe);
        EXPECT_TRUE(window->act_solid->isChecked());
        EXPECT_EQ(window->status_text(), "表示モード: ソリッド");
    }
    EXPECT_FALSE(window->glider_model->wireframe);
    EXPECT_TRUE(window->glwidget->wireframe);

    window->set_mode(AppMode::Glider);  // the flight view has neither operation
    const QString summary = window->stats_label->text();
    WindowAccess::reset_spec(*window);
    WindowAccess::set_blade_count(*window, 4);
    EXPECT_EQ(window->glwidget->spec.n_blades, 2);
    EXPECT_EQ(window->stats_label->text(), summary);

    window->set_mode(AppMode::GliderModel);
    find_entry(window->menu_model, "機体諸元を編集...")->trigger();
    find_entry(window->menu_model, "プロペラモデリングの諸元を取り込む")->trigger();
    EXPECT_EQ(record.commands, (std::vector<QString>{"edit_airframe", "set_propeller_spec"}));
    EXPECT_EQ(window->status_text(), "プロペラモデリングの諸元を取り込みました (10.0x5.0 (2枚))");
}

// Escape and Q, the stand-alone viewer's keys to quit, never end the
// application: pressed in any view (also the second Escape that follows one
// closing a menu) they leave the window open.
TEST_F(MainWindowTest, EscapeAndQInTheViewsLeaveTheWindowOpen) {
    auto window = full();
    window->show();
    for (AppMode mode : {AppMode::Propeller, AppMode::GliderModel, AppMode::HpaModel, AppMode::Glider}) {
        window->set_mode(mode);
        QWidget* view = window->active_view();
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Q}) {
            QTest::keyClick(view, key);
            QTest::keyClick(view, key, Qt::ControlModifier);
        }
        EXPECT_TRUE(window->isVisible()) << static_cast<int>(mode);
    }
}

TEST_F(MainWindowTest, ScreenshotNamesAndWidgetGrabWithoutFramebuffer) {
    auto window = full();
    testing::TempDir dir;
    const std::pair<AppMode, const char*> names[] = {{AppMode::Propeller, "propeller_view.png"},
                                                     {AppMode::GliderModel, "propeller_view.png"},
                                                     {AppMode::Glider, "halvane_sim.png"},
                                                     {AppMode::Walk, "halvane_sim.png"}};
    for (const auto& [mode, name] : names) {
        window->set_mode(mode);
        WindowAccess::save_screenshot(*window);  // cancelled
        EXPECT_EQ(window->save_asks.back().proposed, name) << mode_key(mode);
    }
    // The flight view's framebuffer.
    window->set_mode(AppMode::Hpa);
    const QString sim_path = QString::fromStdString((dir / "sim.png").string());
    window->save_answers = {sim_path};
    WindowAccess::save_screenshot(*window);
    EXPECT_EQ(QImage(sim_path).size(), QSize(8, 6));
    EXPECT_EQ(window->status_text(), "スクリーンショットを保存しました: " + sim_path);
    // The airfoil page has no framebuffer: its widgets are grabbed.
    window->set_mode(AppMode::Airfoil);
    const QString page_path = QString::fromStdString((dir / "page.png").string());
    window->save_answers = {page_path};
    WindowAccess::save_screenshot(*window);
    EXPECT_FALSE(QImage(page_path).isNull());
    EXPECT_TRUE(window->warns.empty());
}

TEST_F(MainWindowTest, BackgroundOfTheFlightView) {
    auto window = full();
    window->set_mode(AppMode::Walk);
    window->dialog_answer = [](QDialog& dialog) {
        dynamic_cast<BackgroundSettingsDialog&>(dialog).btn_default->click();
        return int(QDialog::Accepted);
    };
    WindowAccess::open_background_settings(*window);
    auto* sky = dynamic_cast<FakeSky*>(window->sim_widget.widget);
    EXPECT_EQ(sky->bg_gradient_top, DEFAULT_BG_GRADIENT_TOP);
    EXPECT_EQ(window->status_text(), "背景設定を変更しました");
    window->set_mode(AppMode::Airfoil);
    WindowAccess::open_background_settings(*window);
    EXPECT_EQ(window->dialogs, 1);
}

TEST_F(MainWindowTest, HelpAndAboutTexts) {
    auto window = full();
    WindowAccess::show_controls_help(*window);
    EXPECT_EQ(window->informs.back().title, "操作方法");
    EXPECT_EQ(window->informs.back().text.toStdString(), without_gap_marks(controls_help_text()));
    WindowAccess::show_about(*window);
    EXPECT_EQ(window->abouts.back().title, "Brisane＋Calvet version-0.05 について");
    const QStringList lines = window->abouts.back().text.split('\n');
    ASSERT_EQ(lines.size(), 30);
    EXPECT_EQ(lines[8].toStdString(), "・" + parallel_info());
    EXPECT_EQ(lines[26], "・" + WindowAccess::autocalc_parallel_info());
    EXPECT_EQ(lines[28], "現在の設定 — 発進台の高さ 10.0 m / 離岸 45 m / 桟橋 60 m");
    EXPECT_EQ(lines[29], "機体 — グライダー 翼幅 13.4 m / 最良滑空比 25.3");
    EXPECT_EQ(WindowAccess::autocalc_parallel_info().toStdString(),
              autocalc_parallel_info_text(std::max(1, max_workers()), cpu_count()));
}

TEST_F(MainWindowTest, EnglishBoxesKeepTheAirframeLabelAndThePathAsTyped) {
    auto window = full();
    WindowAccess::show_about(*window);
    const QString label = QStringLiteral("試作機");
    window->sim_widget.about_facts = [label] {
        return FlightAboutFacts{10.0, 45.0, 60.0, label.toStdString(), 13.4, 25.26};
    };
    set_current_language(LANG_EN);
    WindowAccess::show_about(*window);
    set_current_language(LANG_JA);
    // The label in the fixed wording's place, as in a line with a plain name.
    std::string reference = english_form("機体 — NAME 翼幅 13.4 m / 最良滑空比 25.3");
    ASSERT_NE(reference.find("NAME"), std::string::npos) << reference;
    reference.replace(reference.find("NAME"), 4, label.toStdString());
    EXPECT_EQ(window->abouts.back().text.split('\n').back().toStdString(), reference);

    // A writer's error that names the chosen path.
    const std::string path = "/tmp/翼データ/機体.stl";
    record.stl_refusal = "ファイルを保存できませんでした: ";
    window->set_mode(AppMode::GliderModel);
    window->save_answers = {QString::fromStdString(path)};
    set_current_language(LANG_EN);
    WindowAccess::export_stl(*window);
    set_current_language(LANG_JA);
    std::string error = english_form("ファイルを保存できませんでした: PATH (書き込みの権限がありません)");
    ASSERT_NE(error.find("PATH"), std::string::npos) << error;
    error.replace(error.find("PATH"), 4, path);
    ASSERT_EQ(window->warns.size(), 1u);
    EXPECT_EQ(window->warns[0].text.toStdString(), error);
}

TEST_F(MainWindowTest, EnglishStoreAndScreenshotWarningsKeepThePathsAsTyped) {
    // A store folder and a chosen file in Japanese: the warnings name them
    // (the screenshot's the folder that is missing) byte for byte, every
    // other word in English.
    testing::TempDir dir;
    const std::filesystem::path folder = dir / "翼データ";
    set_store_folder(folder);
    const QString store_path = QString::fromStdString(store_file("glider.db").string());
    auto registry = full_registry(record);
    registry.aircraft_dock = [this, &store_path](QWidget* parent) {
        LibraryDockHandle handle = testing::fake_dock(parent, record, QStringLiteral("機体"));
        handle.store_problems = {
            store_problem_text(store_file("glider.db"), Error("cannot read " + store_path.toStdString()))};
        return handle;
    };
    Window window(registry);
    set_current_language(LANG_EN);
    window.set_mode(AppMode::GliderModel);
    EXPECT_TRUE(testing::pump_until([&window] { return !window.warns.empty(); }));
    const QString missing = QString::fromStdString((folder / "なし").string());
    const QString shot_path = missing + QStringLiteral("/機体.png");
    window.set_mode(AppMode::Airfoil);
    window.save_answers = {shot_path};
    WindowAccess::save_screenshot(window);
    set_current_language(LANG_JA);
    set_store_folder({});
    ASSERT_EQ(window.warns.size(), 2u);
    const std::pair<QString, QString> cases[] = {{store_path, window.warns[0].text}, {missing, window.warns[1].text}};
    for (const auto& [path, text] : cases) {
        EXPECT_TRUE(text.contains(path)) << text.toStdString();
        EXPECT_FALSE(contains_japanese(QString(text).remove(path).toStdString())) << text.toStdString();
    }
}

TEST_F(MainWindowTest, StoreProblemsWaitUntilTheSplashHasGone) {
    // The launcher keeps events flowing under its splash before it shows the
    // window: a store that cannot be opened is told once the splash has gone,
    // never in a box before the window, under the splash.
    auto registry = full_registry(record);
    registry.aircraft_dock = [this](QWidget* parent) {
        LibraryDockHandle handle = testing::fake_dock(parent, record, QStringLiteral("機体"));
        handle.store_problems = {QStringLiteral("glider.db を開けませんでした。")};
        return handle;
    };
    QSplashScreen splash(QPixmap(60, 30));
    splash.show();
    Window window(registry);
    window.set_mode(AppMode::GliderModel);
    const auto told = [&window] { return !window.warns.empty(); };
    EXPECT_FALSE(testing::pump_until(told, std::chrono::milliseconds(500)));
    splash.close();
    ASSERT_TRUE(testing::pump_until(told));
    ASSERT_EQ(window.warns.size(), 1u);
    EXPECT_EQ(window.warns[0].title, "データベースを開けません");
    EXPECT_TRUE(window.warns[0].text.startsWith("glider.db を開けませんでした。")) << window.warns[0].text.toStdString();
}

TEST_F(MainWindowTest, WindowsOfTheMenusComeFromTheRegistry) {
    auto window = full();
    window->set_mode(AppMode::GliderModel);
    find_entry(window->menu_design, "渦格子法・VLM...")->trigger();
    find_entry(window->menu_design, "渦格子法・VLM...")->trigger();  // raises the open one
    EXPECT_EQ(record.requests.size(), 1u);
    EXPECT_EQ(record.requests[0].argument, "vlm");
    EXPECT_EQ(record.requests[0].view, window->glider_model);
    window->set_mode(AppMode::HpaModel);
    find_entry(window->menu_design, "渦格子法・VLM...")->trigger();  // another mode: a second window
    EXPECT_EQ(record.requests.size(), 2u);
    EXPECT_EQ(WindowAccess::wing_method_windows(*window).size(), 2u);

    window->act_wing_analysis->trigger();
    EXPECT_EQ(record.requests.back().window, window.get());
    find_entry(window->menu_optimization, "SCGRA3 — 1996論文モデル…")->trigger();
    EXPECT_EQ(record.requests.back().argument, "SCGRA3");
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow() && w != window.get()) w->close();
    }
}

// A failed allocation in what the main window calls is told in the user's
// words, never as the library's "std::bad_alloc": the store list that cannot
// be read back after a window stored its model, a window of the menus that
// cannot be built, and a mode whose page cannot be built.
TEST_F(MainWindowTest, AFailedAllocationIsToldInTheUsersWords) {
    const std::string out_of_memory = "メモリが足りません";
    auto registry = full_registry(record);
    registry.aircraft_dock = [this](QWidget* parent) {
        LibraryDockHandle handle = testing::fake_dock(parent, record, QStringLiteral("機体"));
        handle.refresh = [] { throw std::bad_alloc(); };
        return handle;
    };
    registry.windows.insert_or_assign(window_keys::WING_METHOD,
                                      [](const WindowRequest&) -> QWidget* { throw std::bad_alloc(); });
    registry.airfoil_page = [](QWidget*) -> AirfoilPageHandle { throw std::bad_alloc(); };
    Window window(registry);
    window.set_mode(AppMode::GliderModel);

    window.act_wing_analysis->trigger();
    ASSERT_FALSE(record.requests.empty());
    ASSERT_TRUE(record.requests.back().model_stored);
    record.requests.back().model_stored();
    EXPECT_EQ(window.statusBar()->currentMessage().toStdString(), out_of_memory);

    find_entry(window.menu_design, "渦格子法・VLM...")->trigger();
    ASSERT_EQ(window.warns.size(), 1u);
    EXPECT_EQ(window.warns[0].title.toStdString(), "エラー");
    EXPECT_EQ(window.warns[0].text.toStdString(), out_of_memory);

    WindowAccess::request_mode(window, AppMode::Airfoil);
    ASSERT_EQ(window.warns.size(), 2u);
    EXPECT_EQ(window.warns[1].title.toStdString(), "モードの切り替え");
    EXPECT_EQ(window.warns[1].text.toStdString(), "翼型解析モードを使えません。" + out_of_memory);
    EXPECT_EQ(window.mode, AppMode::GliderModel);
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->isWindow() && w != &window) w->close();
    }
}

// A window stores the model; the store list that cannot read its store then
// says so in the status bar, in English with the store's path as the user's
// folders have it ("保存" is a word of the English table, "%1" a placeholder).
TEST_F(MainWindowTest, AStoresPathInTheListsRefreshFailureIsShownAsTypedInEnglish) {
    testing::InstalledLanguage language;
    language.manager->set_language("en", false);
    testing::TempDir dir;
    const std::filesystem::path folder = dir / "保存:%1";
    std::filesystem::create_directory(folder);
    set_store_folder(folder);
    const auto unset = qScopeGuard([] { set_store_folder({}); });
    const std::filesystem::path store = folder / "glider.db";
    testing::write_file(store, std::string(8192, '\x5a'));
    auto registry = full_registry(record);
    registry.aircraft_dock = [this](QWidget* parent) {
        LibraryDockHandle handle = testing::fake_dock(parent, record, QStringLiteral("機体"));
        handle.refresh = [] { aircraft_db::AircraftDB("glider").list(); };
        return handle;
    };
    Window window(registry);
    window.set_mode(AppMode::GliderModel);
    window.act_wing_analysis->trigger();
    ASSERT_FALSE(record.requests.empty());
    ASSERT_TRUE(record.requests.back().model_stored);
    record.requests.back().model_stored();
    const QString shown = window.statusBar()->currentMessage();
    const QString path = QString::fromStdString(store.string());
    EXPECT_TRUE(shown.contains(path)) << shown.toStdString();
    EXPECT_FALSE(contains_japanese(QString(shown).remove(path).toStdString())) << shown.toStdString();
}

TEST_F(MainWindowTest, ArchiveCommandsGoToTheAirfoilPage) {
    auto window = bare();
    find_entry(window->menu_db, "データを一括読み込み...（*.b2c）")->trigger();
    ASSERT_EQ(window->informs.size(), 1u);
    EXPECT_EQ(window->informs[0].title, "データの一括保存");

    auto with_page = full();
    find_entry(with_page->menu_db, "データを一括保存...（*.b2c）")->trigger();
    EXPECT_EQ(record.exports, 1);
    EXPECT_EQ(record.refreshes, 0);
    find_entry(with_page->menu_db, "データを一括読み込み...（*.b2c）")->trigger();
    EXPECT_EQ(record.imports, 1);
    // The docks built so far re-read their stores; the others read them when built.
    EXPECT_EQ(record.refreshes, 1);
    with_page->set_mode(AppMode::GliderModel);
    with_page->set_mode(AppMode::Glider);
    find_entry(with_page->menu_db, "データを一括読み込み...（*.b2c）")->trigger();
    EXPECT_EQ(record.refreshes, 4);
}

TEST_F(MainWindowTest, SaveEntriesShowTheirDock) {
    auto window = full();
    window->set_mode(AppMode::GliderModel);
    window->db_dock.dock->hide();
    WindowAccess::act_db_save(*window)->trigger();
    EXPECT_FALSE(window->db_dock.dock->isHidden());
    EXPECT_EQ(record.save_as, 1);
    window->set_mode(AppMode::Propeller);
    WindowAccess::act_db_save(*window)->trigger();  // disabled here: nothing
    WindowAccess::save_airframe_to_db(*window);   // and the command guards itself
    EXPECT_EQ(record.save_as, 1);
}

// The window shows with the propeller dock alone; the aircraft and
// flight-record docks are built by their modes' first visits or by the first
// entry that needs them, and then behave as if built at start.
TEST_F(MainWindowTest, DocksAreBuiltOnFirstUse) {
    auto window = full();
    EXPECT_EQ(window->db_dock.dock, nullptr);
    EXPECT_EQ(window->sim_db_dock.dock, nullptr);
    EXPECT_EQ(window->findChildren<QDockWidget*>().size(), 1);
    for (QAction* entry : {window->act_db_panel, window->act_sim_db_panel}) {
        EXPECT_NE(entry->toolTip(), NA) << original_text(entry).toStdString();
        EXPECT_FALSE(entry->isEnabled()) << original_text(entry).toStdString();
    }
    EXPECT_TRUE(window->act_prop_panel->isChecked());

    // The walk builds the simulator but shows no dock.
    window->set_mode(AppMode::Walk);
    EXPECT_EQ(window->sim_db_dock.dock, nullptr);

    // Quitting with the glider flown in the simulator edited (its modelling
    // view exists, its dock not yet): the save builds the dock in its mode.
    window->set_mode(AppMode::Glider);
    ASSERT_NE(window->glider_model, nullptr);
    EXPECT_EQ(window->db_dock.dock, nullptr);
    ASSERT_NE(window->sim_db_dock.dock, nullptr);
    EXPECT_FALSE(window->sim_db_dock.dock->isHidden());
    EXPECT_TRUE(window->act_sim_db_panel->isChecked());
    EXPECT_NE(std::find(record.steps.begin(), record.steps.end(), "飛行記録 kind glider"), record.steps.end());
    record.airframes.at("glider").span_m += 1.5;
    window->save_answers_on_quit = {QMessageBox::Save};
    window->close();  // the fake dock's save does not report the model stored: the window stays
    EXPECT_EQ(record.save_as, 1);
    ASSERT_NE(window->db_dock.dock, nullptr);
    EXPECT_EQ(window->mode, AppMode::GliderModel);
    EXPECT_FALSE(window->db_dock.dock->isHidden());
    EXPECT_TRUE(window->sim_db_dock.dock->isHidden());
    EXPECT_NE(std::find(record.steps.begin(), record.steps.end(), "機体 target glider glider"), record.steps.end());

    // The menu entry shows and hides the dock built later, and follows it.
    EXPECT_TRUE(window->act_db_panel->isChecked());
    window->act_db_panel->trigger();
    EXPECT_TRUE(window->db_dock.dock->isHidden());
    EXPECT_FALSE(window->act_db_panel->isChecked());
    window->act_db_panel->trigger();
    EXPECT_FALSE(window->db_dock.dock->isHidden());
    EXPECT_TRUE(window->act_db_panel->isChecked());
    EXPECT_EQ(window->findChildren<QDockWidget*>().size(), 3);
}

// Saving an edited human-powered model at the quit brings its modelling
// mode on screen, whose entry hands the nose propeller the propeller mode's
// one: the model saved is still the one the user edited, nose propeller and
// all, whether the quit comes from that mode or from another.
TEST_F(MainWindowTest, QuitSaveKeepsTheNosePropellerOfTheEditedModel) {
    for (AppMode quit_from : {AppMode::HpaModel, AppMode::Glider}) {
        SCOPED_TRACE(std::string(mode_key(quit_from)));
        MainWindowRegistry registry = full_registry(record);
        Window* shown = nullptr;
        std::function<void()> stored;
        std::vector<int> saved_blades;
        registry.aircraft_dock = [&](QWidget* parent) {
            LibraryDockHandle handle = fake_dock(parent, record, QStringLiteral("機体"));
            handle.set_stored_callback = [&stored](std::function<void()> callback) { stored = std::move(callback); };
            handle.save_as = [&] {
                saved_blades.push_back(shown->hpa_model->spec.n_blades);
                if (stored) stored();
            };
            return handle;
        };
        auto window = std::make_unique<Window>(registry);
        shown = window.get();
        window->set_mode(AppMode::HpaModel);
        ASSERT_NE(window->hpa_model, nullptr);
        const int shared_blades = window->glwidget->spec.n_blades;
        const int own_blades = shared_blades == 3 ? 4 : 3;
        window->hpa_model->spec.n_blades = own_blades;  // the nose propeller edited in its own mode
        if (quit_from != AppMode::HpaModel) window->set_mode(quit_from);

        window->save_answers_on_quit = {QMessageBox::Save};
        EXPECT_TRUE(window->close());
        ASSERT_EQ(window->save_questions.size(), 1u);
        ASSERT_EQ(saved_blades.size(), 1u);
        EXPECT_EQ(saved_blades[0], own_blades);
        EXPECT_EQ(window->hpa_model->spec.n_blades, own_blades);
        EXPECT_EQ(window->glwidget->spec.n_blades, shared_blades);
    }
}

// ----------------------------------------------------------------- exports

TEST_F(MainWindowTest, ExportsWriteThroughTheHooks) {
    auto window = full();
    testing::TempDir dir;
    window->set_mode(AppMode::GliderModel);

    // The file the save dialog gave, as it gave it (the dialog adds the
    // suffix a name typed without it lacks).
    const std::string stl_path = (dir / "surface.STL").string();
    window->save_answers = {QString::fromStdString(stl_path)};
    window->act_export_stl->trigger();
    ASSERT_EQ(record.stl_paths.size(), 1u);
    EXPECT_EQ(record.stl_paths[0], stl_path);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(stl_path)));
    EXPECT_EQ(record.parts_seen, window->glider_model->parts.size());
    EXPECT_EQ(window->save_asks.back().title, "機体サーフェスをSTL保存");
    EXPECT_EQ(window->save_asks.back().proposed, "glider_surface_mm.stl");
    EXPECT_EQ(window->save_asks.back().filter, "STL (*.stl)");
    EXPECT_EQ(window->status_text().toStdString(),
              "STLを保存しました: 1,234 パネル → 2,468 三角形 / 1,300 頂点 / 単位 mm: " + stl_path);

    window->set_mode(AppMode::HpaModel);
    const std::string csv_path = (dir / "panels").string();
    window->save_answers = {QString::fromStdString(csv_path)};
    window->act_export_panel->trigger();
    ASSERT_EQ(record.csv_paths.size(), 1u);
    EXPECT_EQ(record.csv_paths[0], csv_path);  // no suffix added
    EXPECT_TRUE(QFile::exists(QString::fromStdString(csv_path)));
    EXPECT_EQ(window->save_asks.back().title, "四角形パネル座標をCSV保存");
    EXPECT_EQ(window->save_asks.back().proposed, "human_powered_aircraft_panel_coordinates.csv");
    EXPECT_EQ(window->save_asks.back().filter, "CSV (*.csv)");
    EXPECT_EQ(window->status_text().toStdString(), "四角形パネル 1,234 面のXYZ座標を保存しました: " + csv_path);
}

TEST_F(MainWindowTest, ExportMessagesShowThePathAsTypedInEnglish) {
    auto window = full();
    testing::TempDir dir;
    // A folder name with Japanese, a word of the tables and two spaces.
    const std::filesystem::path folder = dir / "機体  データ";
    std::filesystem::create_directories(folder);
    window->set_mode(AppMode::GliderModel);
    set_current_language(LANG_EN);
    const std::string stl = (folder / "翼.stl").string();
    const std::string csv = (folder / "パネル.csv").string();
    window->save_answers = {QString::fromStdString(stl)};
    window->act_export_stl->trigger();
    const std::string stl_message = window->status_text().toStdString();
    window->save_answers = {QString::fromStdString(csv)};
    window->act_export_panel->trigger();
    const std::string csv_message = window->status_text().toStdString();
    set_current_language(LANG_JA);
    ASSERT_EQ(record.stl_paths.size(), 1u);
    EXPECT_EQ(record.stl_paths[0], stl);
    for (const auto& [message, path] : {std::pair{stl_message, stl}, std::pair{csv_message, csv}}) {
        EXPECT_FALSE(contains_japanese(message.substr(0, message.size() - path.size()))) << message;
        EXPECT_TRUE(message.size() > path.size() && message.ends_with(": " + path)) << message;
    }
}

TEST_F(MainWindowTest, ExportGuardsCancelAndWriterErrors) {
    auto window = full();
    WindowAccess::export_stl(*window);  // propeller mode
    WindowAccess::export_panel_coordinates(*window);
    ASSERT_EQ(window->informs.size(), 2u);
    EXPECT_EQ(window->informs[0].title, "STL出力");
    EXPECT_EQ(window->informs[1].title, "パネル座標出力");
    EXPECT_EQ(window->informs[1].text, "グライダーまたは人力飛行機モデリングへ切り替えてください。");
    EXPECT_TRUE(window->save_asks.empty());

    window->set_mode(AppMode::GliderModel);
    window->statusBar()->clearMessage();
    WindowAccess::export_stl(*window);  // cancelled
    EXPECT_TRUE(record.stl_paths.empty());
    EXPECT_EQ(window->status_text(), "");

    record.throw_in_writers = true;
    window->save_answers = {"/tmp/x.csv", "/tmp/x.stl"};
    WindowAccess::export_panel_coordinates(*window);
    WindowAccess::export_stl(*window);
    ASSERT_EQ(window->warns.size(), 2u);
    EXPECT_EQ(window->warns[0].title, "パネル座標出力");
    EXPECT_EQ(window->warns[0].text, "出力できる表面パネルがありません");
    EXPECT_EQ(window->warns[1].title, "STL出力");
    EXPECT_EQ(window->warns[1].text, "出力できる四角形サーフェスがありません");
    EXPECT_EQ(window->status_text(), "");
}

// -------------------------------------------------------------- job panels

TEST_F(MainWindowTest, BatchPanelFollowsProgressModeAndEnd) {
    auto window = full();
    window->build_view(AppMode::Airfoil);  // a batch runs on the built page
    ASSERT_TRUE(record.batch_progress);
    record.page.running = true;
    window->set_mode(AppMode::Airfoil);
    record.batch_progress(0, 0, "x");
    EXPECT_EQ(window->batch_status_label->text(), "翼型全解析バッチ作動中 — XFOIL  0 / 0 ケース (0.0 %)");
    EXPECT_EQ(window->batch_status_progress->maximum(), 1);
    EXPECT_TRUE(window->batch_status->isHidden());  // the page shows its own bar
    window->set_mode(AppMode::Propeller);
    EXPECT_FALSE(window->batch_status->isHidden());

    window->batch_status_stop->click();
    EXPECT_EQ(record.stop_batch, 1);
    EXPECT_FALSE(window->batch_status_stop->isEnabled());
    EXPECT_EQ(window->batch_status_label->text(), "翼型全解析バッチ作動中 — 停止処理中…");

    record.batch_finished(BatchSummary{1200, 2000, true});
    EXPECT_TRUE(window->batch_status->isHidden());
    EXPECT_EQ(window->status_text(), "翼型全解析バッチを停止しました (1,200/2,000 ケース)");

    record.page.running = false;  // a stop press after the end only hides
    window->batch_status->show();
    WindowAccess::stop_airfoil_batch(*window);
    EXPECT_TRUE(window->batch_status->isHidden());
    EXPECT_EQ(record.stop_batch, 1);
}

bool wait_until(const std::function<bool()>& done) { return halvane::testing::pump_until(done); }

TEST_F(MainWindowTest, AttachedSearchShowsProgressAndStops) {
    auto window = full();
    FakeWorker worker;
    worker.best = 123.456;
    worker.start();
    window->attach_autocalc_search(&worker);
    EXPECT_FALSE(window->search_status->isHidden());
    EXPECT_EQ(window->search_status_label->text(), "翼型自動選定＋GA探索 — 実行中");
    EXPECT_EQ(window->search_status_progress->maximum(), 0);
    EXPECT_TRUE(window->search_running());

    emit worker.advanced(1, 1, "候補を準備中");
    EXPECT_EQ(window->search_status_progress->maximum(), 0);
    emit worker.advanced(1, 2, "評価中");
    EXPECT_EQ(window->search_status_progress->maximum(), 2);
    EXPECT_EQ(window->search_status_progress->value(), 1);
    EXPECT_EQ(window->search_status_label->text(), "GA探索 — 評価中");

    window->search_status_stop->click();
    EXPECT_FALSE(window->search_status_stop->isEnabled());
    EXPECT_EQ(window->search_status_label->text(), "GA探索 — 停止処理中…(実行中の1個体が終わるまで数秒)");
    ASSERT_TRUE(worker.wait(halvane::testing::EVENTUAL_MS));
    ASSERT_TRUE(wait_until([&] { return window->search_status->isHidden(); }));
    EXPECT_EQ(window->status_text(), "翼型自動選定＋GA探索が完了しました(最良 123.46 m)");
    EXPECT_FALSE(window->search_running());
}

// A search handed over by its window just as it ends (its `finished` gone
// before the display connected) is reported once, with its failure.
TEST_F(MainWindowTest, SearchEndedBeforeTheHandOverIsReportedWithItsFailure) {
    auto window = full();
    FakeWorker worker;
    worker.fail = QStringLiteral("XFOILが全ての候補翼型で失敗しました。");
    worker.start();
    worker.requestInterruption();
    ASSERT_TRUE(worker.wait(halvane::testing::EVENTUAL_MS));
    window->attach_autocalc_search(&worker);
    ASSERT_TRUE(wait_until([&] { return window->search_status->isHidden(); }));
    EXPECT_EQ(window->status_text(), "翼型自動選定＋GA探索に失敗しました: XFOILが全ての候補翼型で失敗しました。");
    EXPECT_FALSE(window->search_running());
}

TEST_F(MainWindowTest, DetachedSearchNoLongerReachesTheWindow) {
    auto window = full();
    FakeWorker worker;
    worker.start();
    window->attach_autocalc_search(&worker);
    window->detach_autocalc_search();
    EXPECT_TRUE(window->search_status->isHidden());
    emit worker.advanced(1, 5, "評価中");
    EXPECT_NE(window->search_status_label->text(), "GA探索 — 評価中");
    // Still running in its own window's registry: counts as running.
    active_searches().add(&worker);
    EXPECT_TRUE(window->search_running());
    worker.requestInterruption();
    worker.wait();
    active_searches().clear();
    EXPECT_FALSE(window->search_running());
}

TEST_F(MainWindowTest, CloseAsksJobByJob) {
    auto window = full();
    window->build_view(AppMode::Airfoil);  // a batch runs on the built page
    record.page.running = true;
    {
        QCloseEvent event;
        window->yes_no_answers = {QMessageBox::No};
        QApplication::sendEvent(window.get(), &event);
        EXPECT_FALSE(event.isAccepted());
        EXPECT_EQ(record.stop_batch_for_exit, 0);
        EXPECT_EQ(window->questions.back().title, "終了の確認");
        EXPECT_EQ(window->questions.back().text, "翼型のバッチ解析が実行中です。停止して終了しますか?");
    }
    FakeWorker search;
    search.start();
    active_searches().add(&search);
    {
        QCloseEvent event;
        window->yes_no_answers = {QMessageBox::Yes, QMessageBox::No};
        QApplication::sendEvent(window.get(), &event);
        EXPECT_FALSE(event.isAccepted());
        // Nothing is stopped before the last answer: the batch agreed to
        // stop runs on when the search's No keeps the window.
        EXPECT_EQ(record.stop_batch_for_exit, 0);
        EXPECT_TRUE(record.page.running);
        EXPECT_TRUE(search.isRunning());
        EXPECT_FALSE(search.isInterruptionRequested());
        EXPECT_EQ(window->questions.back().text, "翼型自動選定＋GA探索が実行中です。停止して終了しますか?");
    }
    FakeWorker optimisation;
    optimisation.start();
    active_optimization_runs().add(&optimisation);
    {
        QCloseEvent event;
        window->yes_no_answers = {QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Yes};
        QApplication::sendEvent(window.get(), &event);
        EXPECT_TRUE(event.isAccepted());
        EXPECT_EQ(record.stop_batch_for_exit, 1);
        EXPECT_TRUE(search.isFinished());
        EXPECT_TRUE(optimisation.isFinished());
        EXPECT_EQ(window->questions.size(), 6u);  // 1 + 2 + 3: each job running is asked about, in turn
        if (window->questions.size() == 6u) {
            EXPECT_EQ(window->questions[3].text, "翼型のバッチ解析が実行中です。停止して終了しますか?");
            EXPECT_EQ(window->questions[4].text, "翼型自動選定＋GA探索が実行中です。停止して終了しますか?");
            EXPECT_EQ(window->questions[5].text, "GA最適化(滑空距離最大化)が実行中です。停止して終了しますか?");
        }
    }
    active_searches().clear();
    active_optimization_runs().clear();
}

// Answered No, the question about a running optimisation keeps the window
// open and leaves the run going.
TEST_F(MainWindowTest, CloseRefusedForARunningOptimisationLeavesItRunning) {
    auto window = full();
    FakeWorker optimisation;
    optimisation.start();
    active_optimization_runs().add(&optimisation);
    QCloseEvent event;
    window->yes_no_answers = {QMessageBox::No};
    QApplication::sendEvent(window.get(), &event);
    EXPECT_FALSE(event.isAccepted());
    ASSERT_FALSE(window->questions.empty());
    EXPECT_EQ(window->questions.back().text, "GA最適化(滑空距離最大化)が実行中です。停止して終了しますか?");
    EXPECT_TRUE(optimisation.isRunning());
    EXPECT_FALSE(optimisation.isInterruptionRequested());
    optimisation.requestInterruption();
    optimisation.wait();
    active_optimization_runs().clear();
}

TEST_F(MainWindowTest, CtrlQInAModalWindowQuitsAfterAsking) {
    auto window = full();
    window->build_view(AppMode::Airfoil);
    record.page.running = true;  // the quit asks about the batch
    QDialog dialog(window.get());
    dialog.setWindowModality(Qt::ApplicationModal);
    // How often the batch had been stopped when the modal window closed.
    std::optional<int> stops_at_close;
    QObject::connect(&dialog, &QDialog::finished, &dialog, [&] { stops_at_close = record.stop_batch_for_exit; });
    std::optional<bool> open_after_no;
    QTimer::singleShot(0, &dialog, [&] {
        // Refused: the modal window and the main window stay.
        window->yes_no_answers = {QMessageBox::No};
        QTest::keyClick(&dialog, Qt::Key_Q, Qt::ControlModifier);
        for (int i = 0; i < 2000 && window->questions.empty(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        open_after_no = dialog.isVisible() && record.stop_batch_for_exit == 0;
        // Agreed: the window closes, and so does the modal window.
        window->yes_no_answers = {QMessageBox::Yes};
        QTest::keyClick(&dialog, Qt::Key_Q, Qt::ControlModifier);
    });
    // A guard only: a dialog left open fails the test instead of hanging it.
    QTimer::singleShot(120000, &dialog, [&] { dialog.done(-1); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    ASSERT_TRUE(open_after_no.has_value());
    EXPECT_TRUE(*open_after_no);
    ASSERT_EQ(window->questions.size(), 2u);
    EXPECT_EQ(window->questions.back().text, "翼型のバッチ解析が実行中です。停止して終了しますか?");
    EXPECT_EQ(record.stop_batch_for_exit, 1);  // the close went through
    EXPECT_EQ(stops_at_close, 0);              // once the modal window had let go
}

// A mode switch cannot stop part-way: Escape, or the close button, on its
// busy dialog leaves the dialog up over the window until the switch is done
// (they used to hide it, the window under it taking commands mid-switch).
TEST_F(MainWindowTest, EscapeOrTheCloseButtonLeavesTheBusyDialogOfAModeSwitchUp) {
    using testing::PutAway;
    for (const PutAway way : {PutAway::Escape, PutAway::CloseButton}) {
        SCOPED_TRACE(testing::put_away_name(way));
        auto window = full();
        std::optional<bool> up;
        // Served while the busy dialog is painted before the switch.
        QTimer::singleShot(0, window.get(), [&] {
            auto* busy = window->findChild<QProgressDialog*>();
            ASSERT_NE(busy, nullptr);
            ASSERT_TRUE(busy->isVisible());
            ASSERT_TRUE(testing::ask_to_put_away(*busy, way));
            up = busy->isVisible();
        });
        WindowAccess::request_mode(*window, AppMode::GliderModel);
        ASSERT_TRUE(up.has_value()) << "the switch let no events through";
        EXPECT_TRUE(*up) << "the busy dialog was put away mid-switch";
        EXPECT_EQ(window->mode, AppMode::GliderModel);
        EXPECT_EQ(window->findChildren<QProgressDialog*>().size(), 0);
    }
}

}  // namespace
}  // namespace halvane
