// The simulator inside the main window: the engine selector follows the
// simulator and the mode, every landed flight is stored with its rank and
// shown in the dock, the records are cleared and replayed, and what the dock
// loads goes to the simulator only.
#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QDockWidget>
#include <QLocale>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <filesystem>
#include <functional>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <gtest/gtest.h>

#include "aircraft/ui/aircraft_view.h"
#include "airfoil/airfoil_source.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/menu_text.h"
#include "app/ui/window_registry.h"
#include "app/ui/window_test_support.h"
#include "app/window_texts.h"
#include "common/data_location.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/sqlite_db.h"
#include "flight/ui/flight_sim_widget.h"
#include "flight/flight_record.h"
#include "flight/ui/simulation_db_view.h"
#include "propeller/ui/view_test_support.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/main_window_access.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/flight_sim_widget_access.h"
#include "support/ui/installed_language.h"
#include "support/ui/typing.h"

namespace halvane {
namespace {

using WindowAccess = HalvaneMainWindowTestAccess;
using SimAccess = flight::FlightSimWidgetTestAccess;
using Window = testing::Prompted<HalvaneMainWindow>;
using testing::select_and_type;

class MainWindowSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        use_test_stores();
        ASSERT_NO_FATAL_FAILURE(open_window());
    }
    void use_test_stores() {
        testing::use_temp_tree_icon_dir();
        set_store_folder(stores.path());
        // The catalogue of this test's folder (the process keeps the first
        // one it was given, whose folder an earlier test removed).
        previous_catalogue = airfoil_source::catalogue_file();
        airfoil_source::set_catalogue_file(stores / "airfoils.sqlite3");
        register_application_windows();
    }
    void open_window() {
        window = std::make_unique<Window>();
        // The simulator and the modelling views it flies.
        for (AppMode m : {AppMode::Glider, AppMode::GliderModel, AppMode::HpaModel}) window->build_view(m);
        sim = window->sim_widget.simulator;
        ASSERT_NE(sim, nullptr);
        panel = window->sim_db_dock.flight_records;
        ASSERT_NE(panel, nullptr);
        panel->prompts = &prompts;
    }
    void TearDown() override {
        window.reset();
        airfoil_source::set_catalogue_file(previous_catalogue);
        set_store_folder({});
    }
    // Launches and flies with the nose held a little up until the landing.
    void fly_once() {
        // Frame times from the start, not summed: far from the clock's zero a
        // sum of 1/60 s drifts by its roundings (a nanosecond in 4 s).
        const double start = SimAccess::last_time(*sim);
        sim->launch();
        for (int i = 0; i < 7200 && sim->model.state != flight::FlightModel::LANDED; ++i)
            sim->tick(start + (i + 1) / 60.0);
        ASSERT_EQ(sim->model.state, flight::FlightModel::LANDED);
    }

    testing::TempDir stores;
    std::filesystem::path previous_catalogue;
    testing::ScriptedPrompts prompts;
    std::unique_ptr<Window> window;
    flight::FlightSimWidget* sim = nullptr;
    SimulationLibraryPanel* panel = nullptr;
};

// The about box tells the simulator's venue and airframe. Before the
// simulator is first needed these are what its view starts with, told
// without building the view (its scene meshes take a noticeable while); a
// modelled airframe reaches the simulator only when a flight mode is
// entered. Once the view is built, the box tells the view's own.
class AboutBoxBeforeTheSimulator : public MainWindowSimulator {
protected:
    void SetUp() override { use_test_stores(); }
};

TEST_F(AboutBoxBeforeTheSimulator, TellsWhatTheSimulatorStartsWithWithoutBuildingIt) {
    struct Case {
        const char* name;
        bool airframe_modelled;
    };
    for (const Case& c : {Case{"the default glider", false}, Case{"a changed modelled glider", true}}) {
        SCOPED_TRACE(c.name);
        window = std::make_unique<Window>();
        if (c.airframe_modelled) {
            window->build_view(AppMode::GliderModel);
            aircraft::AircraftSpec* airframe = window->registry().aircraft_view_operations.airframe(*window->glider_model);
            ASSERT_NE(airframe, nullptr);
            airframe->label = "試作機";
            airframe->span_m = 15.2;
            window->glider_model->rebuild_model();
        }
        WindowAccess::show_about(*window);
        EXPECT_EQ(window->sim_widget.widget, nullptr) << "the about box built the simulator";
        window->build_view(AppMode::Glider);
        ASSERT_NE(window->sim_widget.simulator, nullptr);
        WindowAccess::show_about(*window);
        ASSERT_EQ(window->abouts.size(), 2u);
        EXPECT_EQ(window->abouts[0].text, window->abouts[1].text);
        const QStringList lines = window->abouts[0].text.split('\n');
        ASSERT_EQ(lines.size(), 30);
        for (const QString& line : {lines[28], lines[29]}) {
            EXPECT_FALSE(line.contains(qstring(NOT_AVAILABLE_YET))) << line.toStdString();
        }
    }
    // Flown, the modelled airframe is the one told.
    window->set_mode(AppMode::Glider);
    WindowAccess::show_about(*window);
    EXPECT_TRUE(window->abouts.back().text.endsWith(QStringLiteral("機体 — 試作機 翼幅 15.2 m / 最良滑空比 ") +
                                                    QString::fromStdString(format_finite_shown(
                                                        window->sim_widget.simulator->model.spec.best_glide_ratio(), 1))))
        << window->abouts.back().text.toStdString();
}

TEST_F(MainWindowSimulator, EngineSelectorFollowsTheSimulatorAndTheMode) {
    ASSERT_NE(window->flight_engine_toolbar_action, nullptr);
    ASSERT_EQ(window->flight_engine_buttons.size(), 6u);
    EXPECT_FALSE(window->flight_engine_toolbar_action->isVisible());
    window->set_mode(AppMode::Glider);
    EXPECT_TRUE(window->flight_engine_toolbar_action->isVisible());
    EXPECT_TRUE(window->flight_engine_buttons.at("point_mass")->isChecked());
    EXPECT_DOUBLE_EQ(window->initial_speed_spin->value(), sim->model.spec.launch_speed);
    EXPECT_TRUE(window->weight_shift_button->isEnabled());
    EXPECT_FALSE(WindowAccess::weight_shift_caption(*window)->isHidden());

    window->flight_engine_buttons.at("zephrim3dof")->click();
    EXPECT_EQ(sim->model.engine_kind, "zephrim3dof");
    EXPECT_TRUE(window->flight_engine_buttons.at("zephrim3dof")->isChecked());
    for (const auto& [key, button] : window->flight_engine_buttons) EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    // The simulator's own changes reach the selector without driving it back.
    sim->set_launch_speed(5.0);
    WindowAccess::refresh_ui_state(*window);
    EXPECT_DOUBLE_EQ(window->initial_speed_spin->value(), 5.0);
    window->initial_speed_spin->setValue(6.5);
    EXPECT_DOUBLE_EQ(sim->model.spec.launch_speed, 6.5);

    window->set_mode(AppMode::Hpa);
    EXPECT_FALSE(window->weight_shift_button->isEnabled());
    EXPECT_FALSE(window->weight_shift_button->isChecked());
    // The glider's caption does not tell of this aircraft: it goes.
    EXPECT_TRUE(WindowAccess::weight_shift_caption(*window)->isHidden());
    window->set_mode(AppMode::Glider);
    EXPECT_FALSE(WindowAccess::weight_shift_caption(*window)->isHidden());
    window->set_mode(AppMode::Walk);
    EXPECT_FALSE(window->flight_engine_toolbar_action->isVisible());
}

// The initial speed box takes a typed speed on Enter or focus loss only; the
// launch button of the toolbar and the Space shortcut move no focus, and the
// launch flew with the speed shown before the typing. Now the launch takes in
// the speed as typed, with either decimal separator, and a text the box
// cannot read is told instead of launching.
TEST_F(MainWindowSimulator, ALaunchFliesWithTheInitialSpeedAsTyped) {
    window->set_mode(AppMode::Glider);
    QDoubleSpinBox* speed = window->initial_speed_spin;
    ASSERT_NE(speed, nullptr);
    ASSERT_NE(window->act_launch, nullptr);
    const QLocale shown = speed->locale();
    speed->setLocale(QLocale::c());
    sim->set_launch_speed(4.0);
    WindowAccess::refresh_ui_state(*window);
    select_and_type(speed, QStringLiteral("6,5"));
    ASSERT_NEAR(sim->model.spec.launch_speed, 4.0, 1e-12);  // typed, not entered
    window->act_launch->trigger();
    EXPECT_TRUE(window->warns.empty());
    EXPECT_NEAR(sim->model.spec.launch_speed, 6.5, 1e-12);
    EXPECT_NE(sim->model.state, flight::FlightModel::READY);

    sim->reset_flight();
    ASSERT_EQ(sim->model.state, flight::FlightModel::READY);
    select_and_type(speed, QStringLiteral("1"));  // below the 2 m/s the box allows
    window->act_launch->trigger();
    ASSERT_EQ(window->warns.size(), 1u);
    EXPECT_TRUE(window->warns[0].text.contains(QStringLiteral("「1」"))) << window->warns[0].text.toStdString();
    EXPECT_EQ(sim->model.state, flight::FlightModel::READY);
    EXPECT_NEAR(sim->model.spec.launch_speed, 6.5, 1e-12);
    EXPECT_EQ(speed->text(), QStringLiteral("1 m/s"));  // left to be mended
    speed->setLocale(shown);
}

TEST_F(MainWindowSimulator, LandedFlightsAreStoredRankedClearedAndReplayed) {
    window->set_mode(AppMode::Glider);
    ASSERT_NO_FATAL_FAILURE(fly_once());
    simulation_db::SimulationDB& store = *panel->dbs.at(QStringLiteral("glider"));
    ASSERT_EQ(store.count(), 1);
    const auto stored = store.list();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].attempt_name.rfind("試技1", 0), 0u);
    EXPECT_NEAR(stored[0].distance_m, sim->model.distance_m, 1e-6);
    const auto samples = store.get_samples(stored[0].id);
    EXPECT_EQ(samples.size(), sim->flight_samples().size());
    // The rate is the recording's own 30 Hz at 60 frames a second, though the
    // landing adds a sample off its steps.
    EXPECT_NEAR(store.get(stored[0].id)->real("sample_rate_hz").value_or(0.0), 30.0, 1e-6)
        << simulation_db::sample_rate_of(samples);
    // The ranking is the store's best twelve; the result shows the stored rank.
    ASSERT_EQ(sim->records().size(), 1u);
    EXPECT_EQ(sim->records()[0].first, stored[0].attempt_name);
    ASSERT_TRUE(sim->hud().result_sub());
    EXPECT_TRUE(sim->hud().result_sub()->contains(QStringLiteral("1 位"))) << sim->hud().result_sub()->toStdString();
    EXPECT_EQ(panel->selected_id(), stored[0].id);

    // Replay: in the glider mode with the dock shown, the live engine back at the end.
    window->set_mode(AppMode::Hpa);
    sim->set_flight_engine("zephrim3dof");
    window->set_mode(AppMode::Glider);
    sim->set_flight_engine("ziri6dof");
    // A wind damaged in the file (an infinity) is not replayed: the present one stays.
    const double present_wind = sim->model.wind_speed;
    sqlite::Connection(store.path())
        .exec("UPDATE flights SET wind_speed_mps = 1e999 WHERE id = " + std::to_string(stored[0].id));
    WindowAccess::replay_sim_record(*window, QStringLiteral("glider"), stored[0].id);
    EXPECT_EQ(window->mode, AppMode::Glider);
    EXPECT_TRUE(sim->replay_active());
    EXPECT_NEAR(sim->model.wind_speed, present_wind, 1e-12);
    EXPECT_EQ(sim->model.engine_kind, "point_mass");
    EXPECT_FALSE(WindowAccess::sim_dock_hidden_by_user(*window));
    EXPECT_TRUE(window->status_text().contains(QStringLiteral("」を再生中 ("))) << window->status_text().toStdString();
    sim->reset_flight();
    EXPECT_EQ(sim->model.engine_kind, "ziri6dof");

    // Records that cannot be replayed.
    WindowAccess::replay_sim_record(*window, QStringLiteral("glider"), 999);
    WindowAccess::replay_sim_record(*window, QStringLiteral("other"), stored[0].id);
    ASSERT_EQ(window->warns.size(), 2u);
    EXPECT_EQ(window->warns[0].text, QStringLiteral("選択した飛行記録を読み込めませんでした。"));
    const int64_t empty = store.save_flight("試技9", flight::flight_outcome(sim->model), sim->airframe, std::nullopt,
                                            sim->cfg());
    window->set_mode(AppMode::Hpa);
    WindowAccess::replay_sim_record(*window, QStringLiteral("glider"), empty);
    EXPECT_EQ(window->mode, AppMode::Hpa);
    ASSERT_EQ(window->informs.size(), 1u);
    EXPECT_TRUE(window->informs[0].text.startsWith(QStringLiteral("この記録には再生用の時系列データがありません。")));

    // Clearing asks the dock's question, empties the ranking and numbers from one again.
    window->set_mode(AppMode::Glider);
    prompts.answers = {QMessageBox::Yes};
    WindowAccess::clear_records(*window);
    EXPECT_EQ(store.count(), 0);
    EXPECT_TRUE(sim->records().empty());
    EXPECT_EQ(sim->flight_no, 0);
    EXPECT_TRUE(window->status_text().endsWith(QStringLiteral(" の飛行記録をクリアしました")));
}

// A flight that met the water is stored though the user leaves the flight
// mode before its splash has ended: once, with the distance of the contact
// and its landed sample, and ranked.
TEST_F(MainWindowSimulator, AFlightInItsSplashIsStoredOverAModeSwitch) {
    window->set_mode(AppMode::Glider);
    const double start = SimAccess::last_time(*sim);
    sim->launch();
    for (int i = 0; i < 7200 && sim->model.state != flight::FlightModel::SPLASH; ++i) sim->tick(start + (i + 1) / 60.0);
    ASSERT_EQ(sim->model.state, flight::FlightModel::SPLASH);
    const double touched = sim->model.touch_distance_m;
    window->set_mode(AppMode::GliderModel);
    window->set_mode(AppMode::Glider);
    EXPECT_EQ(sim->model.state, flight::FlightModel::READY);
    simulation_db::SimulationDB& store = *panel->dbs.at(QStringLiteral("glider"));
    ASSERT_EQ(store.count(), 1);
    const auto stored = store.list();
    EXPECT_EQ(stored[0].attempt_name, "試技1");
    EXPECT_NEAR(stored[0].distance_m, touched, 1e-9);
    const auto samples = store.get_samples(stored[0].id);
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.back().state, "landed");
    ASSERT_EQ(sim->records().size(), 1u);
    EXPECT_EQ(sim->records()[0].first, "試技1");
}

// Closing the window while a flight is in its splash keeps the flight: it is
// stored once with the distance of its contact, or, where its store cannot
// take it, held and asked about before the window goes. Its result came only
// when the splash ended, after the window had gone, and the attempt was lost.
TEST_F(MainWindowSimulator, AFlightInItsSplashIsKeptWhenTheWindowCloses) {
    const QString glider = QStringLiteral("glider");
    std::optional<sqlite::Connection> holder;
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "store held by another connection" : "store open");
        if (!window) {
            ASSERT_NO_FATAL_FAILURE(open_window());
        }
        window->set_mode(AppMode::Glider);
        ASSERT_TRUE(panel->dbs.contains(glider));
        simulation_db::SimulationDB& store = *panel->dbs.at(glider);
        const int64_t before = store.count();
        if (locked) {
            holder.emplace(simulation_db::default_path(simulation_db::KIND_GLIDER));
            holder->exec("BEGIN EXCLUSIVE");
        }
        const double start = SimAccess::last_time(*sim);
        sim->launch();
        for (int i = 0; i < 7200 && sim->model.state != flight::FlightModel::SPLASH; ++i)
            sim->tick(start + (i + 1) / 60.0);
        ASSERT_EQ(sim->model.state, flight::FlightModel::SPLASH);
        const double touched = sim->model.touch_distance_m;
        prompts.shown.clear();
        if (!locked) {
            EXPECT_TRUE(window->close());
            EXPECT_TRUE(prompts.shown.isEmpty());
            ASSERT_EQ(store.count(), before + 1);
            const auto stored = store.list();
            EXPECT_EQ(stored.back().attempt_name, "試技1");
            EXPECT_NEAR(stored.back().distance_m, touched, 1e-9);
        } else {
            prompts.answers = {QMessageBox::Cancel};
            EXPECT_FALSE(window->close());
            ASSERT_EQ(prompts.shown.size(), 1);
            EXPECT_TRUE(prompts.shown[0].contains(QStringLiteral("まだ保存していない飛行が 1 件あります")))
                << prompts.shown[0].toStdString();
            EXPECT_EQ(panel->held_flights.at(glider).size(), 1u);
            EXPECT_EQ(sim->model.state, flight::FlightModel::LANDED);
            prompts.answers = {QMessageBox::No};
            EXPECT_TRUE(window->close());
        }
        window.reset();
        holder.reset();
    }
}

// The status line of a replay names what plays: the samples read from the
// store, and the stored rate only while it is a rate. A rate another program
// left as an infinity, as text or as zero or less shows as no number (it read
// "inf Hz", or a made-up 30 Hz for text), and a stored sample count that
// disagrees with the samples is not repeated.
TEST_F(MainWindowSimulator, AReplayNamesTheSamplesItPlaysAndNoDamagedRate) {
    window->set_mode(AppMode::Glider);
    ASSERT_NO_FATAL_FAILURE(fly_once());
    simulation_db::SimulationDB& store = *panel->dbs.at(QStringLiteral("glider"));
    const auto stored = store.list();
    ASSERT_EQ(stored.size(), 1u);
    const int64_t id = stored[0].id;
    const QString played = QStringLiteral("(%1サンプル / ").arg(store.get_samples(id).size());
    const std::string where = " WHERE id = " + std::to_string(id);
    sqlite::Connection(store.path()).exec("UPDATE flights SET sample_count = 7" + where);
    struct Case {
        const char* stored_rate;
        const char* shown;
    };
    for (const Case& c : {Case{"30", "30.0 Hz)"}, Case{"1e999", "— Hz)"}, Case{"-1e999", "— Hz)"},
                          Case{"'fast'", "— Hz)"}, Case{"0", "— Hz)"}, Case{"-30", "— Hz)"}}) {
        SCOPED_TRACE(c.stored_rate);
        sqlite::Connection(store.path()).exec(std::string("UPDATE flights SET sample_rate_hz = ") + c.stored_rate + where);
        WindowAccess::replay_sim_record(*window, QStringLiteral("glider"), id);
        EXPECT_TRUE(sim->replay_active());
        const QString text = window->status_text();
        EXPECT_TRUE(text.endsWith(played + QString::fromUtf8(c.shown))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("inf"))) << text.toStdString();
        sim->reset_flight();
    }
    EXPECT_TRUE(window->warns.empty());
}

TEST_F(MainWindowSimulator, AStoredFlightWhoseListCannotBeRefreshedIsNotReportedAsAFailedSave) {
    window->set_mode(AppMode::Glider);
    // Every status line of the landing, in order.
    QStringList lines;
    QObject::connect(window->statusBar(), &QStatusBar::messageChanged, window.get(), [&lines](const QString& text) {
        if (!text.isEmpty()) lines << text;
    });
    // The list behind the dock fails once the flight is in the file.
    panel->records_changed = [] { throw std::runtime_error("record list unreadable"); };
    ASSERT_NO_FATAL_FAILURE(fly_once());
    simulation_db::SimulationDB& store = *panel->dbs.at(QStringLiteral("glider"));
    ASSERT_EQ(store.count(), 1);
    EXPECT_FALSE(lines.filter(QStringLiteral("保存に失敗")).size() > 0) << lines.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("飛行は保存しましたが、記録一覧を更新できませんでした: record list unreadable")).size(), 1)
        << lines.join(QStringLiteral(" | ")).toStdString();
}

// The store's path in a landing's line, in English, is shown as the user's
// folders have it (a folder named "保存:%1": a word of the English table and a
// placeholder), whether the flight is held for a cause that names the file or
// stored with a list that could not be read back.
TEST_F(MainWindowSimulator, AStoresPathInTheLandingsLineIsShownAsTypedInEnglish) {
    window.reset();
    const std::filesystem::path folder = stores / "保存:%1";
    std::filesystem::create_directory(folder);
    set_store_folder(folder);
    const std::filesystem::path file = simulation_db::default_path(simulation_db::KIND_GLIDER);
    testing::InstalledLanguage language;
    language.manager->set_language("en", false);
    struct Case {
        const char* name;
        // Keeps the next landing's flight out of the file, or its list from
        // being read back.
        std::function<void()> block;
        const char* line;
    };
    const Case cases[] = {
        {"held: a folder in the file's place",
         [&] {
             std::filesystem::remove(file);
             std::filesystem::create_directories(file);
         },
         "flights kept unsaved: 1"},
        {"stored: the list unreadable",
         [&] {
             panel->records_changed = [&] { throw std::runtime_error("cannot read " + file.string()); };
         },
         "The flight was saved, but the record list could not be updated: cannot read "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open_window());
        window->set_mode(AppMode::Glider);
        QStringList lines;
        QObject::connect(window->statusBar(), &QStatusBar::messageChanged, window.get(), [&lines](const QString& text) {
            if (!text.isEmpty()) lines << text;
        });
        c.block();
        ASSERT_NO_FATAL_FAILURE(fly_once());
        const QString line = QString::fromUtf8(c.line);
        EXPECT_TRUE(testing::pump_until([&] { return !lines.filter(line).isEmpty(); }))
            << lines.join(QStringLiteral(" | ")).toStdString();
        const QStringList told = lines.filter(line);
        ASSERT_FALSE(told.isEmpty());
        EXPECT_TRUE(told.back().contains(QString::fromStdString(file.string()))) << told.back().toStdString();
        window.reset();
        std::filesystem::remove_all(file);
    }
}

// A record chosen for replay whose store was replaced since the list was read
// (a folder in the file's place) is refused in a warning naming the store, and
// nothing is replayed; the read's failure escaped the window before.
TEST_F(MainWindowSimulator, AReplayFromAStoreReplacedSinceItsListIsToldWithThePath) {
    window->set_mode(AppMode::Glider);
    ASSERT_NO_FATAL_FAILURE(fly_once());
    simulation_db::SimulationDB& store = *panel->dbs.at(QStringLiteral("glider"));
    const auto stored = store.list();
    ASSERT_EQ(stored.size(), 1u);
    std::filesystem::remove(store.path());
    std::filesystem::create_directories(store.path());
    EXPECT_NO_THROW(WindowAccess::replay_sim_record(*window, QStringLiteral("glider"), stored[0].id));
    ASSERT_EQ(window->warns.size(), 1u);
    EXPECT_TRUE(window->warns[0].text.contains(QString::fromStdString(store.path().string())))
        << window->warns[0].text.toStdString();
    EXPECT_FALSE(sim->replay_active());
    std::filesystem::remove_all(store.path());
}

// A flight store that could not be opened at start (here a folder stands in
// its file's place; another program holding it locked past the wait does the
// same) is tried again at the next landing: while it still cannot be opened
// the flight is held and the user told so, once it can the held flight and
// the new one are stored and listed. Opened only at start, the store stayed
// closed for the session; tried once, the unstored flight was lost.
TEST_F(MainWindowSimulator, AFlightStoreThatCouldNotBeOpenedAtStartStoresTheFlightsOnceItCan) {
    window.reset();
    const std::filesystem::path file = simulation_db::default_path(simulation_db::KIND_GLIDER);
    std::filesystem::remove(file);  // made by the window of SetUp
    std::filesystem::create_directories(file);
    ASSERT_NO_FATAL_FAILURE(open_window());
    ASSERT_FALSE(panel->dbs.contains(QStringLiteral("glider")));
    window->set_mode(AppMode::Glider);
    QStringList lines;
    QObject::connect(window->statusBar(), &QStatusBar::messageChanged, window.get(), [&lines](const QString& text) {
        if (!text.isEmpty()) lines << text;
    });
    const QString held = QStringLiteral("まだ保存していない飛行 1 件を保持しています");
    ASSERT_NO_FATAL_FAILURE(fly_once());
    // Said after the landing's own line.
    EXPECT_TRUE(testing::pump_until([&] { return !lines.filter(held).isEmpty(); }));
    EXPECT_EQ(lines.filter(held).size(), 1) << lines.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(panel->dbs.contains(QStringLiteral("glider")));
    EXPECT_EQ(panel->held_flights.at(QStringLiteral("glider")).size(), 1u);

    std::filesystem::remove(file);
    lines.clear();
    sim->reset_flight();
    ASSERT_NO_FATAL_FAILURE(fly_once());
    EXPECT_TRUE(lines.filter(QStringLiteral("保持しています")).isEmpty()) << lines.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("保持していた飛行 1 件も保存しました")).size(), 1)
        << lines.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(panel->held_flights.contains(QStringLiteral("glider")));
    ASSERT_TRUE(panel->dbs.contains(QStringLiteral("glider")));
    simulation_db::SimulationDB& store = *panel->dbs.at(QStringLiteral("glider"));
    ASSERT_EQ(store.count(), 2);
    EXPECT_EQ(panel->db, &store);
    EXPECT_EQ(panel->table->rowCount(), 2);
    // The flight just landed is the one selected.
    EXPECT_EQ(panel->selected_id(), std::max(store.list().at(0).id, store.list().at(1).id));
    EXPECT_EQ(sim->records().size(), 2u);
}

// A flight whose store cannot take it (another program holds the file, or
// the file cannot be opened any more) is said to be held, with the cause, on
// the line the landing leaves: said before the landing's own line, the word
// was replaced at once. Quitting then asks what becomes of it, and quits
// without it only when the user says so: before, the quit asked nothing,
// waited out the busy time-out and wrote the lost flight to the log only.
TEST_F(MainWindowSimulator, AHeldFlightIsToldWithItsCauseAndAskedAboutAtQuit) {
    const QString glider = QStringLiteral("glider");
    const std::filesystem::path file = simulation_db::default_path(simulation_db::KIND_GLIDER);
    std::optional<sqlite::Connection> holder;
    const struct {
        const char* name;
        std::function<void()> block;
        QString cause;
    } cases[] = {
        {"locked by another connection",
         [&] {
             holder.emplace(file);
             holder->exec("BEGIN EXCLUSIVE");
         },
         QStringLiteral("ほかの処理が使っていて")},
        {"a folder in the file's place",
         [&] {
             std::filesystem::remove(file);
             std::filesystem::create_directories(file);
         },
         QStringLiteral("開けませんでした")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!window) {
            ASSERT_NO_FATAL_FAILURE(open_window());
        }
        window->set_mode(AppMode::Glider);
        ASSERT_TRUE(panel->dbs.contains(glider));
        c.block();
        ASSERT_NO_FATAL_FAILURE(fly_once());
        EXPECT_TRUE(testing::pump_until([&] {
            return window->status_text().contains(QStringLiteral("まだ保存していない飛行 1 件を保持しています"));
        })) << window->status_text().toStdString();
        EXPECT_TRUE(window->status_text().contains(c.cause)) << window->status_text().toStdString();
        ASSERT_EQ(panel->held_flights.at(glider).size(), 1u);

        // Staying keeps the flight.
        prompts.shown.clear();
        prompts.answers = {QMessageBox::Cancel};
        EXPECT_FALSE(window->close());
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_TRUE(prompts.shown[0].contains(QStringLiteral("まだ保存していない飛行が 1 件あります")))
            << prompts.shown[0].toStdString();
        EXPECT_TRUE(prompts.shown[0].contains(c.cause)) << prompts.shown[0].toStdString();
        EXPECT_EQ(panel->held_flights.at(glider).size(), 1u);

        // Quitting without it, as the user says.
        prompts.answers = {QMessageBox::No};
        EXPECT_TRUE(window->close());
        EXPECT_EQ(prompts.shown.size(), 2);
        EXPECT_FALSE(panel->held_flights.contains(glider));
        window.reset();
        holder.reset();
    }
}

TEST_F(MainWindowSimulator, DockLoadsReachTheSimulatorOnly) {
    aircraft::AircraftSpec stored = aircraft::glider_airframe();
    stored.label = "保存機";
    stored.span_m = 15.0;
    const aircraft::AircraftSpec* modelled = window->registry().aircraft_view_operations.airframe(*window->glider_model);
    const std::string modelled_label = modelled->label;
    std::vector<double> reported;
    auto progress = [&reported](double percent, const QString&) { reported.push_back(percent); };

    // Outside its flight mode a stored aircraft is ignored.
    window->set_mode(AppMode::Hpa);
    panel->aircraft_apply_callback(QStringLiteral("glider"), stored, std::nullopt, QStringLiteral("保存機"), progress);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(sim->aircraft, "prop");

    window->set_mode(AppMode::Glider);
    const auto propeller_before = sim->prop_spec;
    panel->aircraft_apply_callback(QStringLiteral("glider"), stored, std::nullopt, QStringLiteral("保存機"), progress);
    EXPECT_EQ(sim->airframe.label, "保存機");
    EXPECT_EQ(modelled->label, modelled_label);
    ASSERT_FALSE(reported.empty());
    EXPECT_DOUBLE_EQ(reported.back(), 100.0);
    EXPECT_EQ(sim->prop_spec.has_value(), propeller_before.has_value());
    EXPECT_TRUE(window->status_text().contains(QStringLiteral("15.00"))) << window->status_text().toStdString();

    // A propeller goes to the human-powered simulator only.
    geometry::PropellerSpec propeller = geometry::default_propeller_spec();
    propeller.n_blades = 4;
    const int view_blades = window->glwidget->spec.n_blades;
    panel->propeller_apply_callback(propeller, QStringLiteral("四枚"));
    EXPECT_NE(sim->prop_spec->n_blades, 4);
    window->set_mode(AppMode::Hpa);
    panel->propeller_apply_callback(propeller, QStringLiteral("四枚"));
    EXPECT_EQ(sim->prop_spec->n_blades, 4);
    EXPECT_EQ(window->glwidget->spec.n_blades, view_blades);

    // Loading the modelled aircraft again takes the modelling view's.
    WindowAccess::reload_airframe(*window);
    EXPECT_EQ(sim->airframe.label, window->registry().aircraft_view_operations.airframe(*window->hpa_model)->label);
}

// The status after a stored propeller is loaded into the human-powered
// simulator names its blade count once, in either language: the label
// already holds it ("10.0x5.0 (4枚)"), and a second count after it read
// "(4 blades) / 4 blades".
TEST_F(MainWindowSimulator, LoadedPropellerNamesItsBladeCountOnce) {
    window->set_mode(AppMode::Hpa);
    geometry::PropellerSpec propeller = geometry::default_propeller_spec();
    propeller.n_blades = 4;
    for (const auto& [language, count] : {std::pair{LANG_JA, QStringLiteral("4枚")},
                                          std::pair{LANG_EN, QStringLiteral("4 blades")}}) {
        set_current_language(language);
        panel->propeller_apply_callback(propeller, QStringLiteral("保存ペラ"));
        const QString message = window->status_text();
        set_current_language(LANG_JA);
        EXPECT_EQ(message.count(count), 1) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("10.0x5.0"))) << message.toStdString();
    }
}

// A stored propeller whose design stands past the axis at 0.75 R (96.29 deg
// there), loaded alone or as the nose propeller of a human-powered airframe,
// went to the simulator under its reversed label without a word. It is kept
// as stored, and the status line (in either language) and the log under the
// store's name say so; a sound propeller is not said.
TEST_F(MainWindowSimulator, ALoadedPropellerPastTheAxisIsSaid) {
    window->set_mode(AppMode::Hpa);
    geometry::PropellerSpec past = geometry::default_propeller_spec();
    geometry::apply_blade_design(past, Eigen::Vector4d(0.1, 0.8, 1.2, 1.6), Eigen::Vector4d(0.05, 0.12, 0.1, 0.02),
                                 Eigen::Vector4d(100.0, 100.0, 96.29, 30.0) * (std::numbers::pi / 180.0));
    aircraft::AircraftSpec stored = aircraft::human_powered_airframe();
    stored.label = "saved";
    const std::vector<std::pair<std::string, std::function<void(const geometry::PropellerSpec&)>>> loads{
        {"propeller_db", [&](const geometry::PropellerSpec& p) { panel->propeller_apply_callback(p, QStringLiteral("saved")); }},
        {"aircraft_db", [&](const geometry::PropellerSpec& p) {
             panel->aircraft_apply_callback(QStringLiteral("hpa"), stored, p, QStringLiteral("saved"), {});
         }}};
    testing::LogCapture log;
    for (const auto& [store, load] : loads) {
        SCOPED_TRACE(store);
        for (const auto& [language, words] : {std::pair{LANG_JA, QStringLiteral("90° 以上")},
                                              std::pair{LANG_EN, QStringLiteral("90° or more")}}) {
            SCOPED_TRACE(language);
            set_current_language(language);
            load(past);
            const QString message = window->status_text();
            set_current_language(LANG_JA);
            EXPECT_TRUE(message.contains(words)) << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("r = 1.200 m"))) << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("96.29"))) << message.toStdString();
            if (language == LANG_EN) {
                EXPECT_FALSE(contains_japanese(message.toStdString())) << message.toStdString();
            }
            const std::string logged = log.take();
            EXPECT_NE(logged.find("[" + store + "] saved: 読み込んだ設計データは基準半径 r = 1.200 m"), std::string::npos)
                << logged;
        }
        ASSERT_TRUE(sim->prop_spec.has_value());
        EXPECT_EXACT(sim->prop_spec->pitch_mm, past.pitch_mm);  // kept as stored

        load(geometry::default_propeller_spec());
        EXPECT_FALSE(window->status_text().contains(QStringLiteral("90° 以上"))) << window->status_text().toStdString();
        const std::string logged = log.take();
        EXPECT_EQ(logged.find("[" + store + "]"), std::string::npos) << logged;
    }
}

// An airframe without zero-lift drag (the stored field allows it) has no
// finite best glide ratio: the status after loading it shows the dash, where
// it read "inf".
TEST_F(MainWindowSimulator, LoadedAirframeWithoutZeroLiftDragShowsNoGlideRatio) {
    auto* modelled = dynamic_cast<AircraftGLWidget*>(window->glider_model);
    ASSERT_NE(modelled, nullptr);
    modelled->airframe.flight_cd0 = 0.0;
    window->set_mode(AppMode::Glider);
    WindowAccess::reload_airframe(*window);
    const QString message = window->status_text();
    EXPECT_TRUE(message.contains(QStringLiteral("最良滑空比 —)"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("inf"))) << message.toStdString();
}

TEST_F(MainWindowSimulator, LoadedAirframeIsNamedAsTypedInEnglish) {
    auto* modelled = dynamic_cast<AircraftGLWidget*>(window->glider_model);
    ASSERT_NE(modelled, nullptr);
    const std::string name = "試作機  二号";
    modelled->airframe.label = name;
    window->set_mode(AppMode::Glider);
    set_current_language(LANG_EN);
    WindowAccess::reload_airframe(*window);
    const std::string message = window->status_text().toStdString();
    // A stored aircraft loaded from the dock is named as stored.
    aircraft::AircraftSpec stored = aircraft::glider_airframe();
    const QString stored_name = QStringLiteral("保存機  三号");
    panel->aircraft_apply_callback(QStringLiteral("glider"), stored, std::nullopt, stored_name, {});
    const std::string dock_message = window->status_text().toStdString();
    set_current_language(LANG_JA);
    EXPECT_EQ(sim->airframe.label, stored.label);
    ASSERT_TRUE(message.starts_with(name)) << message;
    EXPECT_FALSE(contains_japanese(message.substr(name.size()))) << message;
    const std::string typed = stored_name.toStdString();
    const size_t at = dock_message.find(typed);
    ASSERT_NE(at, std::string::npos) << dock_message;
    EXPECT_FALSE(contains_japanese(dock_message.substr(0, at) + dock_message.substr(at + typed.size())))
        << dock_message;

    // So is a stored propeller loaded into the human-powered simulator (its
    // name read "Details").
    window->set_mode(AppMode::Hpa);
    const std::string propeller_name = "保存ペラ  四号";
    set_current_language(LANG_EN);
    panel->propeller_apply_callback(geometry::default_propeller_spec(), QString::fromStdString(propeller_name));
    const std::string propeller_message = window->status_text().toStdString();
    set_current_language(LANG_JA);
    const size_t named = propeller_message.find(propeller_name);
    ASSERT_NE(named, std::string::npos) << propeller_message;
    EXPECT_FALSE(contains_japanese(propeller_message.substr(0, named) +
                                   propeller_message.substr(named + propeller_name.size())))
        << propeller_message;
}

}  // namespace
}  // namespace halvane
