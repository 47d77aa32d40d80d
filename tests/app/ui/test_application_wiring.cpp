// The application as wire_application wires it for the main window and the
// stand-alone catalogue: every window, view, page, dock, editor, engine and
// archive command that a menu entry, a button or a tab of this build offers
// is registered, so that nothing in the main window or its pages still says
// "まだ利用できません".
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "aircraft/aircraft_db.h"
#include "aircraft/ui/aircraft_dialog.h"
#include "aircraft/ui/aircraft_db_view.h"
#include "aircraft/ui/aircraft_view.h"
#include "aircraft/ui/dock_analysis_tabs.h"
#include "aircraft/ui/fuselage_editor.h"
#include "aircraft/ui/planform_editor.h"
#include "aircraft/ui/tspline_launcher.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/airfoil_source.h"
#include "airfoil/data_archive.h"
#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/airfoil_view.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "airfoil/ui/catalogue_dialogs.h"
#include "airfoil/ui/catalogue_panels.h"
#include "airfoil/ui/inverse_design_view.h"
#include "airfoil/database.h"
#include "app/ui/halvane_main_window.h"
#include "app/wired_application_fixture.h"
#include "app/ui/launcher.h"
#include "app/ui/window_registry.h"
#include "app/ui/window_test_support.h"
#include "register_from_table.h"
#include "common/data_location.h"
#include "common/language.h"
#include "flight/glider_spec.h"
#include "flight/ui/flight_sim_widget.h"
#include "optimisation/optimization_result.h"
#include "optimisation/ui/nonlinear3dof_dialog.h"
#include "optimisation/ui/optimization_view.h"
#include "propeller/propeller_analysis.h"
#include "propeller/propeller_fields.h"
#include "propeller/ui/propeller_db_view.h"
#include "propeller/ui/propeller_view.h"
#include "propeller/ui/view_test_support.h"
#include "support/test_support.h"
#include "support/ui/closing_asks.h"
#include "support/ui/inverse_design_widget_access.h"
#include "support/ui/main_window_access.h"
#include "support/ui/modal_answers.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/style_changes.h"
#include "support/ui/typing.h"
#include "wing/ui/analysis_db_picker.h"
#include "wing/ui/analysis_hosts.h"
#include "wing/ui/wing_analysis_geometry.h"
#include "wing/ui/wing_method_dialogs.h"
#include "wing/ui/vlm_methods_panel.h"
#include "support/ui/event_wait.h"

namespace halvane {
namespace {

using testing::select_and_type;

const QString NOT_AVAILABLE = QStringLiteral("まだ利用できません");

class ApplicationWiring : public testing::WiredApplication {};

TEST_F(ApplicationWiring, EveryOfferedWindowEngineAndCommandIsRegistered) {
    const MainWindowRegistry& registry = main_window_registry();
    namespace keys = window_keys;
    for (const char* key : {keys::ROTOR_LMT, keys::MORIYA_PROPELLER, keys::SURFACE_FAIRING, keys::WING_METHOD,
                            keys::WING_ANALYSIS, keys::STRUCTURAL_ANALYSIS, keys::WING_AEROELASTIC, keys::AERO_FEM_ELASTIC,
                            keys::NONLINEAR_3DOF, keys::AUTOCALC_SEARCH, keys::LIFTING_LINE_SWEEP, keys::OPTIMIZATION,
                            keys::ZIRI6_GA}) {
        EXPECT_TRUE(registry.has_window(key)) << key;
    }
    for (const char* method : {"nonlinear_lifting_line", "vlm", "panel", "tr797_nonplanar", "jones_optimum_planform"}) {
        EXPECT_TRUE(registry.wing_method_available(QString::fromLatin1(method))) << method;
    }
    EXPECT_TRUE(registry.aircraft_view && registry.flight_view && registry.airfoil_page && registry.aircraft_dock &&
                registry.propeller_dock && registry.flight_record_dock && registry.write_stl && registry.write_panel_csv);

    // Design dialogs, drawing editors and the fuselage editor's buttons.
    const PropellerViewFactories& propeller = propeller_view_factories();
    EXPECT_TRUE(propeller.larrabee_dialog && propeller.quorvel_dialog && propeller.planform_editor);
    EXPECT_TRUE(aircraft_view_factories().planform_editor && aircraft_view_factories().fuselage_editor);
    EXPECT_TRUE(fuselage_editor_hooks().surface_fairing && recumbent_iga_launcher());

    // The analysis pages of the docks and the method groups they host.
    const DockAnalysisFactories& pages = dock_analysis_factories();
    EXPECT_TRUE(pages.aerodynamic && pages.structural && pages.aero_fem);
    const wing::AnalysisHostFactories& groups = wing::analysis_host_factories();
    EXPECT_TRUE(groups.local_circulation && groups.panel_methods && groups.nonplanar && groups.structural &&
                groups.tr797_detail && groups.jones_detail);

    // Every quick analysis of the propeller dock and every archive command.
    for (const auto& method : propeller_analysis::METHODS) {
        EXPECT_TRUE(propeller_analysis::method_available(method.key)) << method.key;
    }
    const data_archive::Operations& archive = data_archive::operations();
    EXPECT_TRUE(archive.archive_ready() && archive.export_run);
}

// The texts of a window's entries, pages, tabs and buttons that say "not
// available", with where they stand.
std::vector<std::string> not_available(QWidget& window) {
    std::vector<std::string> marked;
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->property(HalvaneMainWindow::UNAVAILABLE_PROPERTY).toBool() || action->toolTip() == NOT_AVAILABLE) {
            marked.push_back(action->text().toStdString());
        }
    }
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        QString text = widget->toolTip();
        if (auto* label = qobject_cast<QLabel*>(widget)) text += label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) text += button->text();
        if (text.contains(NOT_AVAILABLE)) {
            marked.push_back(widget->metaObject()->className() + std::string(": ") + text.toStdString());
        }
    }
    return marked;
}

TEST_F(ApplicationWiring, NothingInTheMainWindowOrTheCatalogueSaysItIsNotAvailable) {
    // The airfoil page's inverse-design tab and archive entries and the
    // propeller dock's quick analyses included.
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    // Every view built, as after a visit of each mode.
    for (AppMode m : ALL_MODES) window.build_view(m);
    ASSERT_NE(window.airfoil_page.widget, nullptr);
    ASSERT_NE(window.prop_dock.dock, nullptr);
    EXPECT_EQ(not_available(window), std::vector<std::string>{});
    // The catalogue started on its own.
    airfoil_database_main::MainWindow catalogue(stores / "airfoils.sqlite3");
    EXPECT_EQ(not_available(catalogue), std::vector<std::string>{});
}

// The airfoil mode's first visit builds the catalogue page in the place it is
// shown in: no widget of the page takes its style a second time, as each did
// when the page was built elsewhere and moved there.
TEST_F(ApplicationWiring, TheAirfoilPageIsBuiltInItsPlaceAndTakesItsStyleOnce) {
    const std::filesystem::path previous = airfoil_source::catalogue_file();
    airfoil_source::set_catalogue_file(stores / "airfoils.sqlite3");
    {
        testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
        const testing::StyleChanges changes;
        window.set_mode(AppMode::Airfoil);
        QWidget* page = window.airfoil_page.widget;
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(window.active_view(), page);
        EXPECT_EQ(page->parentWidget(), static_cast<QWidget*>(window.stack));
        EXPECT_EQ(changes.told_again_in(page), 0) << "of " << page->findChildren<QWidget*>().size() << " widgets";
    }
    airfoil_source::set_catalogue_file(previous);
}

// Another program holds the catalogue past the busy time-out when the airfoil
// mode's first visit builds its page: the mode is not lost for the window's
// life, as it was. The page is built with an empty list and, once the window
// is back in its event loop, says once that the file is in use and can be
// tried again; the lock gone, the next listing lists the catalogue: the
// mode's next entry, or a new search.
TEST_F(ApplicationWiring, ACatalogueHeldAtTheAirfoilPagesBuildingIsToldAndListedLater) {
    // A catalogue of one airfoil, copied to files this process never opened:
    // the page's opening is the first, and it meets the lock.
    const std::filesystem::path made = stores / "made.sqlite3";
    database::initialize(made);
    database::save_airfoil(made, "NACA 0012", "naca0012.dat", testing::naca4(0, 0, 12, 40), "test");
    const std::filesystem::path previous = airfoil_source::catalogue_file();
    const std::vector<std::pair<const char*, std::function<void(HalvaneMainWindow&, airfoil_view::AirfoilAnalysisView&)>>>
        listings = {
            {"the mode entered again",
             [](HalvaneMainWindow& window, airfoil_view::AirfoilAnalysisView&) {
                 window.set_mode(AppMode::Propeller);
                 window.set_mode(AppMode::Airfoil);
             }},
            {"a new search",
             [](HalvaneMainWindow&, airfoil_view::AirfoilAnalysisView& page) {
                 page.filters->query->setText(QStringLiteral("NACA"));
             }},
        };
    for (const auto& [listing, list_again] : listings) {
        SCOPED_TRACE(listing);
        const std::filesystem::path db = stores / (std::string(listing) + ".sqlite3");
        std::filesystem::copy_file(made, db);
        testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
        // Named once the window is up, which may have read its catalogue.
        airfoil_source::set_catalogue_file(db);
        testing::ScriptedPrompts prompts;
        airfoil_view::AirfoilAnalysisView* page = nullptr;
        {
            auto holder = database::connect(db);
            holder.exec("BEGIN EXCLUSIVE");
            EXPECT_NO_THROW(window.set_mode(AppMode::Airfoil));
            page = qobject_cast<airfoil_view::AirfoilAnalysisView*>(window.airfoil_page.widget);
            ASSERT_NE(page, nullptr);
            page->prompts = &prompts;
            EXPECT_EQ(window.active_view(), page);
            EXPECT_EQ(page->results_model->rowCount(), 0);
            EXPECT_TRUE(page->store_problem.isEmpty()) << "the catalogue is not refused";
            EXPECT_TRUE(prompts.shown.isEmpty()) << "told once the window is back in its event loop";
            ASSERT_TRUE(testing::eventually([&] { return !prompts.shown.isEmpty(); }));
            const QString told = prompts.shown.front();
            EXPECT_TRUE(told.startsWith(QStringLiteral("翼型データベースを読めませんでした|"))) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("ロックしていて使用中です"))) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("もう一度試してください"))) << told.toStdString();
            holder.exec("ROLLBACK");
        }
        list_again(window, *page);
        EXPECT_EQ(page->results_model->rowCount(), 1);
        ASSERT_TRUE(page->current_row.has_value());
        EXPECT_EQ(page->current_row->name, "NACA 0012");
        EXPECT_TRUE(page->run_button->isEnabled());
        testing::settle();
        EXPECT_EQ(prompts.shown.size(), 1);
        EXPECT_TRUE(window.warns.empty());
    }
    airfoil_source::set_catalogue_file(previous);
}

// A start with every store file replaced by noise: the main window and the
// stand-alone catalogue start and say, once they are up, which files are
// damaged and what the user can do; each store is opened, and told about,
// on its dock's first use, once; the rest of the windows are there, and no
// file has changed.
TEST_F(ApplicationWiring, AStartWithEveryStoreDamagedWarnsOnceAndChangesNoFile) {
    const std::vector<std::string> files = {"propeller.db", "glider.db", "hpa.db", "gliderSIM.db",
                                            "hpaSIM.db",    "autocalc.db", "airfoils.sqlite3"};
    std::mt19937 noise(91);
    std::map<std::string, std::string> bytes;
    for (const std::string& file : files) {
        std::string b(16384, '\0');
        for (char& c : b) c = static_cast<char>(noise() & 0xff);
        testing::write_file(stores / file, b);
        bytes[file] = b;
    }
    const std::filesystem::path previous = airfoil_source::catalogue_file();
    airfoil_source::set_catalogue_file(stores / "airfoils.sqlite3");
    {
        testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
        // The catalogue opens with the airfoil page, on the airfoil mode's
        // first visit; its own report is checked below.
        const std::vector<std::pair<AppMode, std::vector<const char*>>> visits = {
            {AppMode::Propeller, {"propeller.db"}},
            {AppMode::GliderModel, {"glider.db", "hpa.db"}},
            {AppMode::Glider, {"gliderSIM.db", "hpaSIM.db"}},
        };
        for (const auto& [visit, named] : visits) {
            SCOPED_TRACE(std::string(mode_key(visit)));
            window.set_mode(visit);
            ASSERT_TRUE(halvane::testing::eventually([&] { return !window.warns.empty(); }));
            QCoreApplication::processEvents();
            ASSERT_EQ(window.warns.size(), 1u);
            const QString text = window.warns.front().text;
            for (const char* file : named)
                EXPECT_TRUE(text.contains(QString::fromUtf8(file))) << file << "\n" << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("ファイルには手を加えていません"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("別の名前に変えて退避"))) << text.toStdString();
            window.warns.clear();
        }
        EXPECT_NE(window.prop_dock.dock, nullptr) << "the docks are there without their stores";
        EXPECT_NE(window.db_dock.dock, nullptr);
        EXPECT_NE(window.sim_db_dock.dock, nullptr);
        // Told once: the next visits warn no more.
        for (AppMode again : {AppMode::HpaModel, AppMode::Hpa, AppMode::Propeller}) window.set_mode(again);
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.warns.empty());
    }
    {
        airfoil_database_main::MainWindow catalogue(stores / "airfoils.sqlite3");
        testing::ScriptedPrompts prompts;
        catalogue.prompts = &prompts;
        ASSERT_TRUE(halvane::testing::eventually([&] { return !prompts.shown.isEmpty(); }));
        EXPECT_TRUE(prompts.shown.front().contains(QStringLiteral("airfoils.sqlite3"))) << prompts.shown.front().toStdString();
        EXPECT_TRUE(catalogue.store_problem.contains(QStringLiteral("退避")));
    }
    for (const std::string& file : files) EXPECT_TRUE(testing::read_file(stores / file) == bytes[file]) << file;
    airfoil_source::set_catalogue_file(previous);
}

// The catalogue's export dialog, with the installed archive commands, tells
// as many airfoils as the archive then holds: three airfoils of the
// collection and no runs, an aircraft whose wing and planform name two of
// them. Both go into the archive; the dialog's two airfoil figures add up
// to what is written, not to the airfoils with runs (none) and the own ones
// (none).
TEST_F(ApplicationWiring, TheExportDialogShowsTheAirfoilsTheArchiveHolds) {
    const std::filesystem::path db = stores / "airfoils.sqlite3";
    database::initialize(db);
    const std::string uiuc = std::string("'") + database::DEFAULT_SOURCE + "'";
    sqlite::Connection(db).exec(
        "INSERT INTO airfoils(id, name, filename, source, point_count, raw_text) VALUES"
        " (7, 'U', 'u.dat', " + uiuc + ", 0, 'U'), (8, 'V', 'v.dat', " + uiuc + ", 0, 'V'),"
        " (9, 'W', 'w.dat', " + uiuc + ", 0, 'W')");
    aircraft::AircraftSpec spec;
    spec.wing_airfoil_id = 7;
    spec.set_planform_sections({{0.0, 1.0, 0}, {1.0, 0.5, 8}});
    aircraft_db::AircraftDB("glider").save("機", spec);

    airfoil_database_main::MainWindow catalogue(db);
    testing::ScriptedPrompts prompts;
    catalogue.prompts = &prompts;
    // The dialog's two airfoil figures, and the airfoils an export writes.
    const auto shown_and_written = [&]() -> std::pair<std::pair<long long, long long>, long long> {
        QString label;
        prompts.dialogs.push_back([&label](QDialog& d) {
            if (auto* e = qobject_cast<airfoil_database_main::ArchiveExportDialog*>(&d))
                label = e->section_boxes[0].second->text();
            return QDialog::Rejected;
        });
        catalogue.archive_export_action->trigger();
        const QRegularExpression figures(QStringLiteral("＋ 翼型 (\\d+) 件（解析に使ったもの） / 自分で作った翼型 (\\d+) 件$"));
        const QRegularExpressionMatch m = figures.match(label);
        EXPECT_TRUE(m.hasMatch()) << label.toStdString();
        const data_archive::ExportResult written = data_archive::operations().export_archive(
            data_archive::ExportRequest{db, stores / "out.b2c", true, false,
                                        {"analyses", "aircraft", "propellers", "flights", "autocalc"}},
            {}, {});
        EXPECT_FALSE(written.cancelled);
        return {{m.captured(1).toLongLong(), m.captured(2).toLongLong()}, written.counts.of("airfoils")};
    };
    const auto [figures, written] = shown_and_written();
    EXPECT_EQ(written, 2) << "u.dat and v.dat";
    EXPECT_EQ(figures.first + figures.second, written);
    EXPECT_EQ(figures.second, 0) << "none of the user's own";

    // An own airfoil that a run uses is written once, and counted once.
    sqlite::Connection(db).exec(
        "INSERT INTO airfoils(id, name, filename, source, point_count, raw_text) VALUES (10, 'A', 'a.dat', 'own', 0, 'A');"
        "INSERT INTO solvers VALUES (1, 'XFOIL', '6.99', NULL);"
        "INSERT INTO analysis_runs(id, airfoil_id, solver_id, status, reynolds, mach, ncrit, xtr_top, xtr_bot, "
        "iter_limit, alpha_start, alpha_end, alpha_step, panel_count, converged_count, requested_count, log, "
        "error_message, created_at) VALUES (1, 10, 1, 'completed', 200000.0, 0.0, 9.0, 1.0, 1.0, 100, -5.0, 15.0, "
        "0.5, 160, 0, 0, '', '', '2024-05-01 10:00:00')");
    const auto [figures_with_run, written_with_run] = shown_and_written();
    EXPECT_EQ(written_with_run, 3) << "u.dat, v.dat and a.dat";
    EXPECT_EQ(figures_with_run.first + figures_with_run.second, written_with_run);
    EXPECT_EQ(figures_with_run.second, 1);
}

// The glide window flies the airframe on screen at its own flight data, as
// the simulator does: it was handed the default glider's record (95 kg,
// C_L 0.85) for every airframe, the 110 kg human-powered aircraft too.
TEST_F(ApplicationWiring, TheGlideWindowTakesTheAirframesOwnFlightData) {
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    for (const AppMode mode : {AppMode::GliderModel, AppMode::HpaModel}) {
        window.set_mode(mode);
        auto* view = dynamic_cast<AircraftGLWidget*>(mode == AppMode::HpaModel ? window.hpa_model : window.glider_model);
        ASSERT_NE(view, nullptr);
        view->airframe.flight_mass_kg = 123.0;
        view->airframe.flight_cl_trim = 0.7;
        std::optional<flight::GliderSpec> handed;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<optimisation::ui::Nonlinear3DOFDialog*>(QApplication::activeModalWidget());
            if (!dialog || handed) return;
            handed = dialog->flight_spec;
            dialog->reject();
        });
        poll.start(5);
        WindowRequest request;
        request.window = &window;
        request.view = view;
        request.mode = mode;
        main_window_registry().windows.at(window_keys::NONLINEAR_3DOF)(request);
        ASSERT_TRUE(handed.has_value());
        EXPECT_DOUBLE_EQ(handed->mass_kg, 123.0);
        EXPECT_DOUBLE_EQ(handed->cl_trim, 0.7);
    }
}

// The optimisation window of the menu sends a finished path to the
// simulator of its kind while it stays open.
TEST_F(ApplicationWiring, TheOptimisationWindowSendsItsPathToTheSimulator) {
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    window.set_mode(AppMode::GliderModel);
    QStringList tips;
    AppMode mode_after = AppMode::GliderModel;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<optimisation::OptimizationDialog*>(QApplication::activeModalWidget());
        if (!dialog || seen) return;
        seen = true;
        tips << dialog->show_glider->toolTip() << dialog->show_hpa->toolTip();
        auto result = std::make_shared<optimisation::OptimizationResult>();
        result->method = "SCGRA3";
        result->x = {0.0, 20.0, 40.0};
        result->h = {20.0, 10.0, 0.0};
        emit dialog->path_ready(QStringLiteral("glider"), result);
        mode_after = window.mode;
        dialog->reject();
    });
    poll.start(5);
    window.act_scgra3_optimization->trigger();
    ASSERT_TRUE(seen);
    EXPECT_FALSE(tips.contains(NOT_AVAILABLE));
    EXPECT_EQ(mode_after, AppMode::Glider);
    EXPECT_EQ(window.mode, AppMode::Glider);
    EXPECT_EQ(window.sim_widget.simulator->optimized_track.size(), 3u);
    EXPECT_EQ(window.sim_widget.simulator->optimized_track_label, "SCGRA3グライダー最適化経路");
    EXPECT_EQ(window.status_text(), "SCGRA3グライダー最適化経路を3Dシミュレーション画面へ表示しました");
}

// Ctrl+Shift+F hands the airfoil selected on the real airfoil page to the
// model on screen, and the airfoil mode's status bar is the page's own line.
TEST_F(ApplicationWiring, CtrlShiftFHandsTheSelectedCatalogueAirfoilToTheModel) {
    testing::ScopedCatalogue catalogue;
    catalogue.add_airfoil("NACA 2412", testing::naca4(2, 4, 12, 20));
    const int64_t chosen = catalogue.add_airfoil("NACA 4415", testing::naca4(4, 4, 15, 20));
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    window.set_mode(AppMode::Airfoil);
    auto* page = qobject_cast<airfoil_view::AirfoilAnalysisView*>(window.airfoil_page.widget);
    ASSERT_NE(page, nullptr);
    const auto row = page->results_model->row_of(chosen);
    ASSERT_TRUE(row.has_value());
    page->results->selectRow(*row);
    ASSERT_EQ(page->current_id, std::optional<int64_t>(chosen));

    window.set_mode(AppMode::Airfoil);
    EXPECT_TRUE(window.stats_label->text().startsWith(QStringLiteral("翼型: NACA 4415"))) << window.stats_label->text().toStdString();

    window.set_mode(AppMode::Propeller);
    QAction* use = nullptr;
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->shortcut() == QKeySequence(QStringLiteral("Ctrl+Shift+F"))) use = action;
    }
    ASSERT_NE(use, nullptr);
    ASSERT_TRUE(use->isEnabled());
    use->trigger();
    EXPECT_TRUE(window.informs.empty());
    EXPECT_EQ(window.glwidget->spec.airfoil_id, chosen);
    EXPECT_EQ(window.glwidget->spec.airfoil_name, "NACA 4415");
    EXPECT_EQ(window.status_text(), "プロペラのブレードの翼型を「NACA 4415」にしました");
}

// A stored airframe analysed in a method window, its wing changed from the
// window's table, is not lost unasked when the application quits: No keeps
// the application and the window, Yes quits; the modelled airframe is not
// touched and nothing else is asked.
TEST_F(ApplicationWiring, QuittingOverAChangedStoredAirframeInAnAnalysisWindowAsksFirst) {
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    window.set_mode(AppMode::GliderModel);
    auto* view = dynamic_cast<AircraftGLWidget*>(window.glider_model);
    ASSERT_NE(view, nullptr);
    const aircraft::AircraftSpec modelled = view->airframe;
    auto* method = new wing::WingMethodDialog(QString::fromLatin1(wing::METHOD_VLM), wing::view_target(view), {}, &window);
    aircraft::AircraftSpec stored = aircraft::glider_airframe();
    stored.label = "保存機";
    emit method->picker->applied(stored);
    wing::WingAnalysisGeometryEditor* table =
        static_cast<wing::VLMMethodsPanel*>(method->analysis_panel)->geometries.at("QVLM");
    ASSERT_EQ(table->target()->airframe()->label, "保存機");
    table->table->item(wing::ROW_TWIST, table->table->columnCount() - 2)->setText(QStringLiteral("-5.00"));
    ASSERT_TRUE(table->apply_to_airframe());

    window.yes_no_answers = {QMessageBox::No};
    EXPECT_FALSE(window.close());
    ASSERT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(window.questions[0].text,
              QStringLiteral("データベースから選んだ機体へ表から反映した変更は、機体データベースに登録されていません。変更を破棄しますか?"));
    EXPECT_NEAR(table->station_rows().back().twist, -5.0, 1e-9);
    EXPECT_EQ(view->airframe, modelled);

    window.yes_no_answers = {QMessageBox::Yes};
    EXPECT_TRUE(window.close());
    EXPECT_EQ(window.questions.size(), 2u);
    EXPECT_TRUE(window.save_questions.empty());
}

// Registering from a method window's wing table: the modelled airframe as it
// is on screen is then stored (the quit asks nothing, the aircraft dock lists
// the row); a stored airframe's copy registered leaves the model's mark as it
// was.
TEST_F(ApplicationWiring, RegisteringTheModelledAirframeFromAWingTableMarksItStored) {
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    window.set_mode(AppMode::GliderModel);
    auto* view = dynamic_cast<AircraftGLWidget*>(window.glider_model);
    ASSERT_NE(view, nullptr);
    auto* panel = window.findChild<AircraftLibraryPanel*>();
    ASSERT_NE(panel, nullptr);
    QAction* vlm = nullptr;
    for (QAction* action : HalvaneMainWindowTestAccess::wing_method_actions(window)) {
        if (action->text().startsWith(QStringLiteral("渦格子法"))) vlm = action;
    }
    ASSERT_NE(vlm, nullptr);
    vlm->trigger();  // opened by the registry, as from the menu
    auto* method = qobject_cast<wing::WingMethodDialog*>(
        HalvaneMainWindowTestAccess::wing_method_windows(window).at({"vlm", AppMode::GliderModel}).data());
    ASSERT_NE(method, nullptr);
    wing::WingAnalysisGeometryEditor* table =
        static_cast<wing::VLMMethodsPanel*>(method->analysis_panel)->geometries.at("QVLM");
    const auto edited = [&] { return HalvaneMainWindowTestAccess::edited_models(window); };
    // The name typed, then the window's own word that the row is stored.
    const auto register_as = [&](const QString& name) {
        const QStringList told = testing::register_from_table(*table, name);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].contains(QStringLiteral("登録しました"))) << told[0].toStdString();
    };
    const auto listed = [&](const QString& name) {
        for (int r = 0; r < panel->table->rowCount(); ++r) {
            for (int c = 0; c < panel->table->columnCount(); ++c) {
                if (const QTableWidgetItem* item = panel->table->item(r, c); item && item->text() == name) return true;
            }
        }
        return false;
    };

    // The model's wing changed from the table: unstored.
    table->table->item(wing::ROW_TWIST, table->table->columnCount() - 2)->setText(QStringLiteral("-4.00"));
    ASSERT_TRUE(table->apply_to_airframe());
    ASSERT_EQ(edited(), std::vector<PropellerGLWidget*>{view});

    // A stored airframe's copy registered: the model stays unstored.
    aircraft::AircraftSpec stored = aircraft::glider_airframe();
    stored.label = "保存機";
    emit method->picker->applied(stored);
    ASSERT_EQ(table->target()->airframe()->label, "保存機");
    register_as(QStringLiteral("写しの登録"));
    ASSERT_TRUE(aircraft_db::AircraftDB(aircraft_db::KIND_GLIDER).find("写しの登録").has_value());
    EXPECT_EQ(edited(), std::vector<PropellerGLWidget*>{view});

    // The modelled airframe registered as it is on screen: stored, listed.
    emit method->picker->restored();
    ASSERT_EQ(table->target()->airframe(), &view->airframe);
    register_as(QStringLiteral("画面の機体"));
    ASSERT_TRUE(aircraft_db::AircraftDB(aircraft_db::KIND_GLIDER).find("画面の機体").has_value());
    EXPECT_TRUE(edited().empty());
    EXPECT_TRUE(listed(QStringLiteral("画面の機体")));
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(window.save_questions.empty());
    EXPECT_TRUE(window.questions.empty());
}

// Loading a row from the aircraft dock over an edited airframe asks first:
// Cancel keeps the edit, Discard loads; an unedited airframe loads unasked.
TEST_F(ApplicationWiring, LoadingARowOverAnEditedModelAsksFirst) {
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    window.set_mode(AppMode::GliderModel);
    auto* panel = window.findChild<AircraftLibraryPanel*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_GE(panel->table->rowCount(), 2);
    const auto airframe = [&] { return window.registry().aircraft_view_operations.airframe(*window.glider_model); };
    const auto load_row = [&](int row) {
        panel->table->selectRow(row);
        const auto id = panel->selected_row();
        EXPECT_TRUE(id.has_value());
        panel->load_selected();
        return aircraft_db::AircraftDB::to_spec(*aircraft_db::AircraftDB(aircraft_db::KIND_GLIDER).get(*id));
    };

    const aircraft::AircraftSpec first = load_row(0);
    EXPECT_TRUE(window.save_questions.empty());
    EXPECT_EXACT(airframe()->span_m, first.span_m);

    airframe()->span_m = 15.0;
    window.save_answers_on_quit = {QMessageBox::Cancel};
    load_row(1);
    ASSERT_EQ(window.save_questions.size(), 1u);
    EXPECT_TRUE(window.save_questions[0].text.contains(QStringLiteral("グライダー")))
        << window.save_questions[0].text.toStdString();
    EXPECT_EXACT(airframe()->span_m, 15.0);

    window.save_answers_on_quit = {QMessageBox::Discard};
    const aircraft::AircraftSpec second = load_row(1);
    EXPECT_EQ(window.save_questions.size(), 2u);
    EXPECT_EXACT(airframe()->span_m, second.span_m);
    EXPECT_TRUE(window.close());  // what was loaded is what the store holds
    EXPECT_EQ(window.save_questions.size(), 2u);
}

// Going back to the default model over an edited one asks first, from the
// propeller's edit menu and the aircraft menu alike: Cancel keeps the edit,
// Discard resets; an unedited model resets unasked.
TEST_F(ApplicationWiring, ResettingAnEditedModelToTheDefaultsAsksFirst) {
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    const auto entry = [&](const QString& text) {
        for (QAction* menu : window.menuBar()->actions()) {
            if (QAction* found = menu->menu() ? testing::find_entry(menu->menu(), text) : nullptr) return found;
        }
        return static_cast<QAction*>(nullptr);
    };
    const auto blades = [&] { return window.glwidget->spec.n_blades; };
    const int default_blades = blades();

    window.set_mode(AppMode::Propeller);
    QAction* reset_propeller = entry(QStringLiteral("既定のプロペラ諸元に戻す"));
    ASSERT_NE(reset_propeller, nullptr);
    window.glwidget->set_blade_count(default_blades + 2);
    window.save_answers_on_quit = {QMessageBox::Cancel};
    reset_propeller->trigger();
    ASSERT_EQ(window.save_questions.size(), 1u);
    EXPECT_EQ(window.save_questions[0].title, QStringLiteral("リセットの確認"));
    EXPECT_TRUE(window.save_questions[0].text.contains(QStringLiteral("プロペラ")))
        << window.save_questions[0].text.toStdString();
    EXPECT_EQ(blades(), default_blades + 2);
    window.save_answers_on_quit = {QMessageBox::Discard};
    reset_propeller->trigger();
    EXPECT_EQ(window.save_questions.size(), 2u);
    EXPECT_EQ(blades(), default_blades);
    reset_propeller->trigger();  // nothing left to lose
    EXPECT_EQ(window.save_questions.size(), 2u);

    window.set_mode(AppMode::GliderModel);
    aircraft::AircraftSpec* airframe = window.registry().aircraft_view_operations.airframe(*window.glider_model);
    ASSERT_NE(airframe, nullptr);
    const double default_span = airframe->span_m;
    QAction* reset_airframe = testing::find_entry(window.menu_model, QStringLiteral("既定の機体諸元に戻す"));
    ASSERT_NE(reset_airframe, nullptr);
    airframe->span_m = default_span + 3.0;
    window.save_answers_on_quit = {QMessageBox::Cancel};
    reset_airframe->trigger();
    ASSERT_EQ(window.save_questions.size(), 3u);
    EXPECT_TRUE(window.save_questions[2].text.contains(QStringLiteral("グライダー")))
        << window.save_questions[2].text.toStdString();
    EXPECT_NEAR(airframe->span_m, default_span + 3.0, 1e-12);
    window.save_answers_on_quit = {QMessageBox::Discard};
    reset_airframe->trigger();
    EXPECT_EQ(window.save_questions.size(), 4u);
    EXPECT_NEAR(window.registry().aircraft_view_operations.airframe(*window.glider_model)->span_m, default_span, 1e-12);
    EXPECT_TRUE(window.close());  // the defaults are what the store started from
    EXPECT_EQ(window.save_questions.size(), 4u);
    EXPECT_EQ(english_form("リセットの確認"), "Confirm Reset");
}

// A wing applied from another window's table reaches the dock's aerodynamic
// page when its tab next comes to the front: while a table there holds an
// edit not yet applied, the page asks first. No keeps the edit (and the
// page is not asked again for that change, and quitting asks before it
// drops the edit); Yes loads the applied wing.
TEST_F(ApplicationWiring, TheDocksWingTablesAskBeforeTakingAWingAppliedElsewhere) {
    const QString& question = testing::TABLE_RELOAD_QUESTION;
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    window.set_mode(AppMode::GliderModel);
    auto* view = dynamic_cast<AircraftGLWidget*>(window.glider_model);
    auto* panel = window.findChild<AircraftLibraryPanel*>();
    ASSERT_TRUE(view && panel);
    testing::ScriptedPrompts prompts;
    panel->prompts = &prompts;
    const auto show_page = [&] {
        panel->tabs->setCurrentIndex(panel->analysis.structural_index);
        panel->tabs->setCurrentIndex(panel->analysis.aerodynamic_index);
    };
    show_page();
    const auto tables = panel->analysis.aerodynamic->widget()->findChildren<wing::WingAnalysisGeometryEditor*>();
    ASSERT_FALSE(tables.isEmpty());
    wing::WingAnalysisGeometryEditor* docked = tables.front();
    const int tip = docked->table->columnCount() - 2;
    const auto twist = [&] { return docked->table->item(wing::ROW_TWIST, tip)->text(); };
    docked->table->item(wing::ROW_TWIST, tip)->setText(QStringLiteral("-5.00"));

    wing::WingAnalysisGeometryEditor elsewhere;  // another window's table on the modelled airframe
    elsewhere.set_target(wing::view_target(view));
    const auto apply_elsewhere = [&](const QString& text) {
        elsewhere.table->item(wing::ROW_TWIST, tip)->setText(text);
        ASSERT_TRUE(elsewhere.apply_to_airframe());
    };
    apply_elsewhere(QStringLiteral("-1.00"));
    prompts.answers = {QMessageBox::No};
    show_page();
    EXPECT_EQ(prompts.shown, QStringList{question});
    EXPECT_EQ(twist(), QStringLiteral("-5.00"));
    EXPECT_TRUE(docked->has_unapplied_edits());
    show_page();  // asked once for that change
    EXPECT_EQ(prompts.shown.size(), 1);
    EXPECT_FALSE(window.close()) << "the kept edit is not dropped by quitting unasked";
    ASSERT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(window.questions[0].title + "|" + window.questions[0].text, testing::DROP_CHANGES_QUESTION);
    EXPECT_EQ(twist(), QStringLiteral("-5.00"));

    apply_elsewhere(QStringLiteral("-2.00"));
    prompts.answers = {QMessageBox::Yes};
    show_page();
    EXPECT_EQ(prompts.shown, (QStringList{question, question}));
    EXPECT_EQ(twist(), QStringLiteral("-2.00"));
    EXPECT_FALSE(docked->has_unapplied_edits());

    apply_elsewhere(QStringLiteral("-3.00"));  // nothing typed in the dock: taken unasked
    show_page();
    EXPECT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(twist(), QStringLiteral("-3.00"));
}

// The wing edited on screen while the dock's aerodynamic page is shown (a
// tip chord drawn in the plan view, the twist in the dimensions dialog)
// reaches its wing tables at once: one holding nothing typed shows the new
// wing (it went on showing the old one, the values of no airframe); one
// holding an edit keeps it, and its write asks before it overwrites the
// changed wing (No changes nothing).
TEST_F(ApplicationWiring, TheDocksWingTablesFollowTheWingEditedOnScreen) {
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    window.set_mode(AppMode::GliderModel);
    auto* view = dynamic_cast<AircraftGLWidget*>(window.glider_model);
    auto* panel = window.findChild<AircraftLibraryPanel*>();
    ASSERT_TRUE(view && panel);
    testing::ScriptedPrompts prompts;
    panel->prompts = &prompts;
    panel->tabs->setCurrentIndex(panel->analysis.aerodynamic_index);
    const auto tables = panel->analysis.aerodynamic->widget()->findChildren<wing::WingAnalysisGeometryEditor*>();
    ASSERT_GE(tables.size(), 2);
    wing::WingAnalysisGeometryEditor* clean = tables[0];
    wing::WingAnalysisGeometryEditor* edited = tables[1];
    edited->prompts = &prompts;
    const int tip = clean->table->columnCount() - 2;
    ASSERT_EQ(edited->table->columnCount() - 2, tip);
    const auto cell = [tip](wing::WingAnalysisGeometryEditor* t, int row) { return t->table->item(row, tip)->text(); };
    const QString chord_before = cell(edited, wing::ROW_CHORD);
    const QString twist_before = cell(clean, wing::ROW_TWIST);
    edited->table->item(wing::ROW_DIHEDRAL, tip)->setText(QStringLiteral("9.00"));
    ASSERT_TRUE(edited->has_unapplied_edits());

    // The plan view: the tip chord.
    ASSERT_TRUE(view->apply_planform_mode(true, DrawingView::Plan, false));
    auto* editor = dynamic_cast<PlanformEditor*>(view->planform_editor());
    ASSERT_NE(editor, nullptr);
    ASSERT_GT(std::abs(view->airframe.planform_stations().back().chord_m - 0.35), 0.01);
    editor->section_rows.back().chord->setValue(0.35);
    ASSERT_NEAR(view->airframe.planform_stations().back().chord_m, 0.35, 1e-9);
    // The view rebuilds a moment after the drawing's edit.
    EXPECT_TRUE(testing::pump_until([&] { return cell(clean, wing::ROW_CHORD) == QStringLiteral("0.3500"); }))
        << cell(clean, wing::ROW_CHORD).toStdString();
    EXPECT_FALSE(clean->has_unapplied_edits());
    EXPECT_EQ(cell(edited, wing::ROW_CHORD), chord_before);
    EXPECT_EQ(cell(edited, wing::ROW_DIHEDRAL), QStringLiteral("9.00"));

    // The dimensions dialog: the twist.
    ASSERT_GT(std::abs(view->airframe.twist_deg + 3.5), 0.1);
    bool accepted = false;
    QTimer::singleShot(0, view, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<AircraftDialog*>(top);
            if (!dialog || !dialog->isVisible()) continue;
            dialog->twist->setValue(-3.5);
            dialog->accept();
            accepted = true;
        }
    });
    view->edit_airframe();
    ASSERT_TRUE(accepted);
    ASSERT_NEAR(view->airframe.twist_deg, -3.5, 1e-9);
    EXPECT_EQ(cell(clean, wing::ROW_TWIST), QStringLiteral("-3.50"));
    EXPECT_EQ(cell(clean, wing::ROW_CHORD), QStringLiteral("0.3500"));
    EXPECT_EQ(cell(edited, wing::ROW_TWIST), twist_before);
    EXPECT_TRUE(edited->has_unapplied_edits());
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();

    // The edited table asks before it puts its wing back.
    const aircraft::AircraftSpec changed = view->airframe;
    prompts.answers = {QMessageBox::No};
    EXPECT_FALSE(edited->apply_to_airframe());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("多段翼入力|"))) << prompts.shown[0].toStdString();
    EXPECT_EQ(view->airframe, changed);
    EXPECT_EQ(cell(edited, wing::ROW_DIHEDRAL), QStringLiteral("9.00"));
}

// A wing table of another window writes the modelled airframe and refreshes
// the view's open dimension editor: a span typed there and not yet entered
// is taken in first, and a text the box cannot read stops the write, told,
// with the airframe as it was and the box as typed.
TEST_F(ApplicationWiring, AWingTableWriteTakesInTheDimensionEditorsTypedNumberFirst) {
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    window.set_mode(AppMode::GliderModel);
    auto* view = dynamic_cast<AircraftGLWidget*>(window.glider_model);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->apply_planform_mode(true, DrawingView::Plan, false));
    auto* editor = dynamic_cast<PlanformEditor*>(view->planform_editor());
    ASSERT_NE(editor, nullptr);
    ASSERT_GT(std::abs(view->airframe.span_m - 15.0), 0.5);
    testing::ScriptedPrompts prompts;
    wing::WingAnalysisGeometryEditor elsewhere;  // another window's table on the modelled airframe
    elsewhere.prompts = &prompts;
    elsewhere.set_target(wing::view_target(view));
    const int tip = elsewhere.table->columnCount() - 2;

    // Unreadable: nothing is written.
    const aircraft::AircraftSpec before = view->airframe;
    select_and_type(editor->span_box, QStringLiteral("1,500"), testing::Focus::first);
    elsewhere.table->item(wing::ROW_CHORD, tip)->setText(QStringLiteral("0.4000"));
    EXPECT_FALSE(elsewhere.apply_to_airframe());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("入力した数値を読めません|"))) << prompts.shown[0].toStdString();
    EXPECT_EQ(view->airframe, before);
    EXPECT_EQ(editor->span_box->cleanText(), QStringLiteral("1,500"));

    // Readable: taken in, then the table's tip chord written.
    select_and_type(editor->span_box, QStringLiteral("15"), testing::Focus::first);
    prompts.answers = {QMessageBox::Yes, QMessageBox::Yes};  // the wing changed since the table was loaded
    ASSERT_TRUE(elsewhere.apply_to_airframe());
    EXPECT_NEAR(view->airframe.span_m, 15.0, 1e-9);
    EXPECT_NEAR(editor->span_box->value(), 15.0, 0.005);
    const std::vector<aircraft::PlanformStation> stations = view->airframe.planform_stations();
    ASSERT_FALSE(stations.empty());
    EXPECT_NEAR(stations.back().chord_m, 0.4, 1e-6);
}

// The aircraft dock serves both kinds of aircraft. A note typed in it and
// not stored waits while the other kind is modelled and comes back on its
// row; quitting asks before it drops the note, and No keeps the window.
TEST_F(ApplicationWiring, ANoteTypedInTheAircraftDockIsLostNeitherByAKindSwitchNorUnasked) {
    const QString question =
        QStringLiteral("終了の確認|入力したメモは保存されていません。メモを破棄して終了しますか?");
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    window.set_mode(AppMode::GliderModel);
    auto* panel = window.findChild<AircraftLibraryPanel*>();
    ASSERT_NE(panel, nullptr);
    testing::ScriptedPrompts prompts;
    panel->prompts = &prompts;
    const std::optional<int64_t> id = panel->selected_row();
    ASSERT_TRUE(id.has_value());
    const std::string stored = aircraft_db::AircraftDB(aircraft_db::KIND_GLIDER).get(*id)->text("note");
    panel->note_edit->setText(QStringLiteral("typed for the glider"));

    HalvaneMainWindowTestAccess::request_mode(window, AppMode::HpaModel);
    EXPECT_EQ(window.mode, AppMode::HpaModel);
    HalvaneMainWindowTestAccess::request_mode(window, AppMode::GliderModel);
    EXPECT_EQ(panel->selected_row(), id);
    EXPECT_EQ(panel->note_edit->text(), QStringLiteral("typed for the glider"));
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join('|').toStdString();
    EXPECT_TRUE(window.questions.empty());

    window.set_mode(AppMode::HpaModel);  // the note waits for the glider store
    EXPECT_FALSE(window.close());
    ASSERT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(window.questions[0].title + "|" + window.questions[0].text, question);
    window.yes_no_answers = {QMessageBox::Yes};
    EXPECT_TRUE(window.close());
    EXPECT_EQ(window.questions.size(), 2u);
    EXPECT_EQ(aircraft_db::AircraftDB(aircraft_db::KIND_GLIDER).get(*id)->text("note"), stored);
    EXPECT_EQ(english_form(question.section('|', 1).toStdString()),
              "The note you typed has not been saved. Discard the note and quit?");
}

// Switching to the other kind of aircraft loads the dock's aerodynamic page
// with that airframe's wing: while a table there holds an edit not yet
// applied, the switch asks first. No keeps the mode and the edit; Yes
// switches.
TEST_F(ApplicationWiring, AKindSwitchAsksBeforeTheDocksWingTablesDropAnEdit) {
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    window.set_mode(AppMode::GliderModel);
    auto* panel = window.findChild<AircraftLibraryPanel*>();
    ASSERT_NE(panel, nullptr);
    panel->tabs->setCurrentIndex(panel->analysis.aerodynamic_index);
    const auto edited = [&] {
        const auto tables = panel->analysis.aerodynamic->widget()->findChildren<wing::WingAnalysisGeometryEditor*>();
        return std::any_of(tables.begin(), tables.end(), [](const auto* t) { return t->has_unapplied_edits(); });
    };
    const auto tables = panel->analysis.aerodynamic->widget()->findChildren<wing::WingAnalysisGeometryEditor*>();
    ASSERT_FALSE(tables.isEmpty());
    wing::WingAnalysisGeometryEditor* docked = tables.front();
    docked->table->item(wing::ROW_TWIST, docked->table->columnCount() - 2)->setText(QStringLiteral("-5.00"));
    ASSERT_TRUE(edited());

    HalvaneMainWindowTestAccess::request_mode(window, AppMode::HpaModel);  // No
    ASSERT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(window.questions[0].title + "|" + window.questions[0].text, testing::TABLE_RELOAD_QUESTION);
    EXPECT_EQ(window.mode, AppMode::GliderModel);
    EXPECT_TRUE(HalvaneMainWindowTestAccess::mode_actions(window).at(AppMode::GliderModel)->isChecked());
    EXPECT_FALSE(HalvaneMainWindowTestAccess::mode_actions(window).at(AppMode::HpaModel)->isChecked());
    EXPECT_TRUE(edited());

    window.yes_no_answers = {QMessageBox::Yes};
    HalvaneMainWindowTestAccess::request_mode(window, AppMode::HpaModel);
    EXPECT_EQ(window.questions.size(), 2u);
    EXPECT_EQ(window.mode, AppMode::HpaModel);
    EXPECT_FALSE(edited());
    HalvaneMainWindowTestAccess::request_mode(window, AppMode::GliderModel);  // nothing typed: unasked
    EXPECT_EQ(window.questions.size(), 2u);
    EXPECT_EQ(window.mode, AppMode::GliderModel);
}

// What is typed in an editor but not yet entered (the focus never left its
// box, as when the window is closed from the keyboard) counts as an edit: the
// quit asks, and Cancel keeps the model with the typed value taken in.
TEST_F(ApplicationWiring, QuitSeesATextTypedButNotYetEntered) {
    for (const DrawingView drawing : {DrawingView::Plan, DrawingView::Side}) {
        SCOPED_TRACE(drawing == DrawingView::Plan ? "plan editor span" : "side editor section");
        testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
        window.set_mode(AppMode::GliderModel);
        auto* view = dynamic_cast<AircraftGLWidget*>(window.glider_model);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->apply_planform_mode(true, drawing, false));
        Eigen::MatrixX2d square(5, 2);
        square << 0.21, 0.21, -0.21, 0.21, -0.21, -0.21, 0.21, -0.21, 0.21, 0.21;
        if (drawing == DrawingView::Plan) {
            auto* editor = dynamic_cast<PlanformEditor*>(view->planform_editor());
            ASSERT_NE(editor, nullptr);
            ASSERT_GT(std::abs(view->airframe.span_m - 15.0), 0.5);
            select_and_type(editor->span_box, QStringLiteral("15"));
        } else {
            auto* editor = dynamic_cast<FuselageEditor*>(view->fuselage_editor());
            ASSERT_NE(editor, nullptr);
            ASSERT_GE(editor->rows.size(), 2u);
            editor->rows[1].edit->setPlainText(QString::fromStdString(aircraft::format_outline(square)));
        }
        window.save_answers_on_quit = {QMessageBox::Cancel};
        EXPECT_FALSE(window.close());
        EXPECT_EQ(window.save_questions.size(), 1u);
        if (drawing == DrawingView::Plan) {
            EXPECT_NEAR(view->airframe.span_m, 15.0, 1e-9);
        } else {
            EXPECT_TRUE(view->airframe.fuselage_stations()[1].outline.isApprox(square));
        }
        window.save_answers_on_quit = {QMessageBox::Discard};
        EXPECT_TRUE(window.close());
    }
}

// Quitting with an edited model asks to save, discard or cancel; a saved
// edit is in the store for the next start, an unedited model quits unasked.
TEST_F(ApplicationWiring, QuitWithAnEditedModelAsksAndASavedEditSurvives) {
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    window.set_mode(AppMode::GliderModel);
    aircraft::AircraftSpec* airframe = window.registry().aircraft_view_operations.airframe(*window.glider_model);
    ASSERT_NE(airframe, nullptr);
    ASSERT_GT(std::abs(airframe->span_m - 15.0), 0.5);
    airframe->span_m = 15.0;

    window.save_answers_on_quit = {QMessageBox::Cancel};
    EXPECT_FALSE(window.close());
    ASSERT_EQ(window.save_questions.size(), 1u);
    EXPECT_TRUE(window.save_questions[0].text.contains(QStringLiteral("グライダー")))
        << window.save_questions[0].text.toStdString();

    // Save: the aircraft dock asks for the name and stores the airframe.
    auto* panel = window.findChild<AircraftLibraryPanel*>();
    ASSERT_NE(panel, nullptr);
    testing::ScriptedPrompts prompts;
    panel->prompts = &prompts;
    // The name question cancelled: nothing stored, the window stays.
    window.save_answers_on_quit = {QMessageBox::Save};
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(aircraft_db::AircraftDB(aircraft_db::KIND_GLIDER).find("翼幅15m機").has_value());

    prompts.texts = {QStringLiteral("翼幅15m機")};
    window.set_mode(AppMode::Propeller);  // the save brings the glider's mode back
    window.save_answers_on_quit = {QMessageBox::Save};
    EXPECT_TRUE(window.close());
    EXPECT_EQ(window.save_questions.size(), 3u);
    const auto row = aircraft_db::AircraftDB(aircraft_db::KIND_GLIDER).find("翼幅15m機");
    ASSERT_TRUE(row.has_value());
    EXPECT_EXACT(aircraft_db::AircraftDB::to_spec(*row).span_m, 15.0);  // stored and read back

    // A fresh window quits unasked, also after every modelling mode was entered.
    testing::Prompted<HalvaneMainWindow> again{main_window_registry()};
    for (AppMode mode : {AppMode::GliderModel, AppMode::HpaModel, AppMode::Propeller}) {
        again.set_mode(mode);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(again.close());
    EXPECT_TRUE(again.save_questions.empty());
}

// A propeller loaded from its store is what the store holds, and handing it
// to the human-powered aircraft's nose on entering that mode is the
// program's step, not an edit of the aircraft: quitting asks nothing. An
// edit after the load is still seen, of the propeller and of the aircraft
// alike, and only the model edited is named.
TEST_F(ApplicationWiring, ALoadedPropellerHandedToTheNoseAsksNothingOnQuit) {
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    window.set_mode(AppMode::Propeller);
    auto* panel = window.findChild<PropellerLibraryPanel*>();
    ASSERT_NE(panel, nullptr);
    const auto load = [&](const QString& name) {
        int row = -1;
        for (int r = 0; r < panel->table->rowCount(); ++r)
            if (panel->table->item(r, 0) != nullptr && panel->table->item(r, 0)->text() == name) row = r;
        ASSERT_GE(row, 0) << name.toStdString();
        panel->table->selectRow(row);
        panel->load_selected();
    };
    load(QStringLiteral("スポーツ 11x7 (2枚)"));
    const Json loaded = geometry::propeller_snapshot(window.glwidget->spec);
    ASSERT_NE(loaded, geometry::propeller_snapshot(geometry::default_propeller_spec()));
    const auto edited = [&] { return HalvaneMainWindowTestAccess::edited_models(window); };
    EXPECT_TRUE(edited().empty());

    window.set_mode(AppMode::HpaModel);
    ASSERT_NE(window.hpa_model, nullptr);
    EXPECT_EQ(geometry::propeller_snapshot(window.hpa_model->spec), loaded) << "the nose follows the propeller mode";
    window.set_mode(AppMode::Propeller);
    EXPECT_TRUE(edited().empty());

    aircraft::AircraftSpec* airframe = window.registry().aircraft_view_operations.airframe(*window.hpa_model);
    ASSERT_NE(airframe, nullptr);
    const double span = airframe->span_m, pitch = window.glwidget->spec.pitch_mm;
    airframe->span_m = span + 0.5;
    EXPECT_EQ(edited(), std::vector<PropellerGLWidget*>{window.hpa_model});
    airframe->span_m = span;
    window.glwidget->spec.pitch_mm = pitch + 10.0;
    window.set_mode(AppMode::HpaModel);  // the edited propeller goes to the nose too
    EXPECT_EQ(edited(), std::vector<PropellerGLWidget*>{window.glwidget});
    window.glwidget->spec.pitch_mm = pitch;
    window.set_mode(AppMode::HpaModel);
    EXPECT_TRUE(edited().empty());

    // A save of the edited aircraft that the user gives up (no name) leaves
    // the nose and the aircraft's mark as they were before the save handed
    // the nose another propeller and took it back.
    window.set_mode(AppMode::Propeller);
    load(QStringLiteral("3枚ペラ 9x6"));  // not yet the nose's
    airframe->span_m = span + 0.5;
    testing::ScriptedPrompts prompts;
    window.findChild<AircraftLibraryPanel*>()->prompts = &prompts;
    window.save_answers_on_quit = {QMessageBox::Save};
    EXPECT_FALSE(window.close());
    airframe->span_m = span;
    EXPECT_TRUE(edited().empty());

    window.save_answers_on_quit = {};
    const size_t asked = window.save_questions.size();
    EXPECT_TRUE(window.close());
    EXPECT_EQ(window.save_questions.size(), asked);
}

// A designed airfoil left unsaved on the airfoil page's inverse-design tab:
// quitting asks on the page's behalf; Cancel keeps the window and the
// design, No quits without storing it.
TEST_F(ApplicationWiring, QuittingAsksBeforeAnUnsavedDesignOfTheAirfoilPageGoes) {
    testing::ScopedCatalogue catalogue;
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    window.set_mode(AppMode::Airfoil);
    auto* page = qobject_cast<airfoil_view::AirfoilAnalysisView*>(window.airfoil_page.widget);
    ASSERT_NE(page, nullptr);
    testing::ScriptedPrompts prompts;
    page->prompts = &prompts;
    auto* design = qobject_cast<inverse_design_view::InverseDesignWidget*>(page->inverse_design);
    ASSERT_NE(design, nullptr);
    Eigen::MatrixX2d loop(5, 2);
    loop << 1.0, 0.0, 0.5, 0.06, 0.0, 0.0, 0.5, -0.04, 1.0, 0.0;
    inverse_design_view::InverseDesignWidgetAccess::show_eppler(*design, loop);

    const QString question = QStringLiteral(
        "終了の確認|逆翼型設計で計算した翼型をまだ保存していません。\n終了する前に翼型データベースへ登録しますか?\n"
        "「はい」で登録して終了します。「いいえ」では登録せずに終了します。「キャンセル」では終了しません。");
    prompts.answers = {QMessageBox::Cancel};
    EXPECT_FALSE(window.close());
    EXPECT_EQ(prompts.shown, QStringList{question});
    EXPECT_TRUE(design->holds_unsaved_design());
    EXPECT_TRUE(design->coordinates.isApprox(loop));

    prompts.answers = {QMessageBox::No};
    EXPECT_TRUE(window.close());
    EXPECT_EQ(prompts.shown, (QStringList{question, question}));
    EXPECT_TRUE(database::all_airfoils(catalogue.path).empty());
}

}  // namespace
}  // namespace halvane
