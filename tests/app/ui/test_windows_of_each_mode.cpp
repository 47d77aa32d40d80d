// The windows of the menus that analyse one of the two aircraft open, in every
// mode, on the aircraft the user is looking at: the human-powered aircraft in
// its modelling and its flight mode, the glider in every other mode. A wing
// table that registers the modelled airframe marks the model stored wherever
// it is shown: a window of the menus or the aircraft dock's page.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "aircraft/aircraft_db.h"
#include "aircraft/ui/aircraft_db_view.h"
#include "aircraft/ui/aircraft_view.h"
#include "airfoil/catalogue_fixture.h"
#include "app/halvane_main.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/window_test_support.h"
#include "register_from_table.h"
#include "app/wired_application_fixture.h"
#include "common/number_text.h"
#include "flight/ui/flight_sim_widget.h"
#include "optimisation/ui/nonlinear3dof_dialog.h"
#include "optimisation/ui/optimization_view.h"
#include "optimisation/ui/pilot_optimisation_dialog.h"
#include "support/ui/main_window_access.h"
#include "support/ui/modal_answers.h"
#include "wing/ui/wing_analysis_geometry.h"

namespace halvane {
namespace {

class WindowsOfEachMode : public testing::WiredApplication {};

// What `entry` opens, read by `read` from the modal window it shows (which is
// then closed); empty when no window of that class came up.
template <class Dialog>
std::string opened(QAction* entry, const std::function<std::string(Dialog&)>& read) {
    std::string seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog || !seen.empty()) return;
        seen = read(*dialog);
        dialog->reject();
    });
    poll.start(5);
    entry->setEnabled(true);  // the launchers check the mode themselves
    entry->trigger();
    return seen;
}

std::string target_of(optimisation::OptimizationDialog& dialog) {
    const QString status = dialog.result_label->text();
    std::string out = dialog.target->currentIndex() == 1 ? "hpa" : "glider";
    if (dialog.method->currentText() == QLatin1String("DCNLP")) {
        // The status line names the aircraft the run flies, as its parameters do.
        const bool named_hpa = status.startsWith(QStringLiteral("DCNLP: 人力飛行機モデリング「"));
        const bool named_glider = status.startsWith(QStringLiteral("DCNLP: グライダーモデリング「"));
        if (named_hpa == named_glider) return "status: " + status.toStdString();
        if (named_hpa != (out == "hpa")) return "status names the other aircraft";
        if (dialog.target->isEnabled()) return "target choosable under DCNLP";
    }
    return out;
}

TEST_F(WindowsOfEachMode, OneAircraftWindowsTakeTheAircraftOnScreen) {
    testing::ScopedCatalogue catalogue;  // for the airfoil mode
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    // The glide window asks for an airfoil in every section first.
    for (const AppMode model : {AppMode::GliderModel, AppMode::HpaModel}) {
        window.build_view(model);
        PropellerGLWidget* view = model == AppMode::HpaModel ? window.hpa_model : window.glider_model;
        ASSERT_NE(view, nullptr);
        window.registry().aircraft_view_operations.airframe(*view)->wing_airfoil_id = 2;
    }
    struct Row {
        AppMode mode;
        std::string aircraft;  // of all four windows
    };
    const Row rows[] = {
        {AppMode::Airfoil, "glider"},     {AppMode::Propeller, "glider"}, {AppMode::GliderModel, "glider"},
        {AppMode::HpaModel, "hpa"},       {AppMode::Glider, "glider"},    {AppMode::Hpa, "hpa"},
        {AppMode::Walk, "glider"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(mode_key(row.mode)));
        window.set_mode(row.mode);
        ASSERT_EQ(window.mode, row.mode);
        EXPECT_EQ(opened<optimisation::OptimizationDialog>(window.act_optimization, target_of), row.aircraft);
        EXPECT_EQ(opened<optimisation::OptimizationDialog>(window.act_dcnlp_optimization, target_of), row.aircraft);
        EXPECT_EQ(opened<optimisation::ui::Nonlinear3DOFDialog>(
                      window.act_auto_glide_airfoil,
                      [](optimisation::ui::Nonlinear3DOFDialog& d) {
                          return d.kind == QLatin1String("prop") ? std::string("hpa") : d.kind.toStdString();
                      }),
                  row.aircraft);
        EXPECT_EQ(opened<pilot_ga::PilotOptimisationDialog>(window.act_ga_optimization,
                                                            [](pilot_ga::PilotOptimisationDialog& d) { return d.kind(); }),
                  row.aircraft);
        // The paper model is the paper's glider whatever the mode.
        EXPECT_EQ(opened<optimisation::OptimizationDialog>(window.act_scgra3_optimization, target_of), "glider");
    }
}

// The optimisation window flies the modelled glider's own flight data, as
// the simulator does: it flew the preset's whatever the user had set.
TEST_F(WindowsOfEachMode, TheOptimisationWindowFliesTheGlidersOwnFlightData) {
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    window.build_view(AppMode::GliderModel);
    aircraft::AircraftSpec* airframe = window.registry().aircraft_view_operations.airframe(*window.glider_model);
    airframe->wing_airfoil_id = 2;
    airframe->flight_cd0 = 0.031;
    airframe->flight_oswald = 0.7;
    airframe->flight_cl_max = 1.1;
    airframe->flight_mass_kg = 80.0;
    window.set_mode(AppMode::GliderModel);
    for (QAction* entry : {window.act_optimization, window.act_dcnlp_optimization}) {
        const std::string flown = opened<optimisation::OptimizationDialog>(entry, [](optimisation::OptimizationDialog& d) {
            const auto p = d.params();
            return format_g(p.value(QStringLiteral("cd0")).toDouble()) + " " +
                   format_g(p.value(QStringLiteral("oswald")).toDouble()) + " " +
                   format_g(p.value(QStringLiteral("cl_max")).toDouble()) + " " +
                   format_g(p.value(QStringLiteral("mass_kg")).toDouble());
        });
        EXPECT_EQ(flown, "0.031 0.7 1.1 80") << entry->text().toStdString();
    }
}

// The pilot search flies the modelled airframe, with no stored row chosen, on
// the simulator's settings only while the simulator flies the kind searched:
// the human-powered aircraft flew the glider's mass and polar after a glider
// flight, and the glider the human-powered one's.
TEST_F(WindowsOfEachMode, PilotSearchTakesTheSimulatorsSettingsOfItsOwnKind) {
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    for (const AppMode m : {AppMode::Glider, AppMode::GliderModel, AppMode::HpaModel}) window.build_view(m);
    flight::FlightSimWidget* sim = window.sim_widget.simulator;
    ASSERT_NE(sim, nullptr);
    struct Row {
        AppMode mode;
        const char* flown;  // the simulator's kind
        bool settings;      // its settings flown
    };
    for (const Row& row : {Row{AppMode::GliderModel, "glider", true}, Row{AppMode::GliderModel, "prop", false},
                           Row{AppMode::HpaModel, "prop", true}, Row{AppMode::HpaModel, "glider", false}}) {
        SCOPED_TRACE(std::string(mode_key(row.mode)) + " after " + row.flown);
        window.set_mode(row.mode);
        ASSERT_EQ(window.mode, row.mode);
        sim->set_aircraft(row.flown);
        const std::string line = opened<pilot_ga::PilotOptimisationDialog>(
            window.act_ga_optimization,
            [](pilot_ga::PilotOptimisationDialog& d) {
                // No stored row chosen (as with a store it cannot list): the
                // modelled airframe flies.
                d.aircraft_box->setCurrentIndex(-1);
                return d.aircraft_info->text().toStdString();
            });
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.find("フライトシミュレータの飛行設定") != std::string::npos, row.settings) << line;
        // The flying mass is the one of the kind searched.
        const double mass = (row.mode == AppMode::HpaModel ? aircraft::human_powered_airframe()
                                                           : aircraft::glider_airframe())
                                .flight_mass_kg;
        EXPECT_NE(line.find("飛行質量 " + format_fixed(mass, 1) + " kg"), std::string::npos) << line;
    }
}

// Registering the modelled airframe from a wing table of the aircraft dock's
// aerodynamic page, as the method windows do: the model is then stored as it
// is on screen (the quit asks nothing, the dock lists the row). The page's
// tables marked nothing, and the quit offered to save what was just stored.
TEST_F(WindowsOfEachMode, RegisteringFromTheDocksWingTableMarksTheModelStored) {
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    for (const AppMode mode : {AppMode::GliderModel, AppMode::HpaModel}) {
        SCOPED_TRACE(std::string(mode_key(mode)));
        window.set_mode(mode);
        auto* view = dynamic_cast<AircraftGLWidget*>(mode == AppMode::HpaModel ? window.hpa_model : window.glider_model);
        auto* panel = window.findChild<AircraftLibraryPanel*>();
        ASSERT_TRUE(view && panel);
        panel->tabs->setCurrentIndex(panel->analysis.aerodynamic_index);
        const auto tables = panel->analysis.aerodynamic->widget()->findChildren<wing::WingAnalysisGeometryEditor*>();
        ASSERT_FALSE(tables.isEmpty());
        wing::WingAnalysisGeometryEditor* table = tables.front();
        ASSERT_EQ(table->target()->airframe(), &view->airframe);
        const auto edited = [&] { return HalvaneMainWindowTestAccess::edited_models(window); };

        table->table->item(wing::ROW_TWIST, table->table->columnCount() - 2)->setText(QStringLiteral("-4.00"));
        ASSERT_TRUE(table->apply_to_airframe());
        ASSERT_EQ(edited(), std::vector<PropellerGLWidget*>{view});

        const QString name = mode == AppMode::HpaModel ? QStringLiteral("ドックの人力機") : QStringLiteral("ドックの機体");
        const QStringList told = testing::register_from_table(*table, name);
        ASSERT_EQ(told.size(), 1);
        ASSERT_TRUE(told[0].contains(QStringLiteral("登録しました"))) << told[0].toStdString();
        const char* kind = mode == AppMode::HpaModel ? aircraft_db::KIND_HPA : aircraft_db::KIND_GLIDER;
        ASSERT_TRUE(aircraft_db::AircraftDB(kind).find(name.toStdString()).has_value());
        EXPECT_TRUE(edited().empty());
        bool listed = false;
        for (int r = 0; r < panel->table->rowCount(); ++r) {
            if (const QTableWidgetItem* item = panel->table->item(r, 0); item && item->text() == name) listed = true;
        }
        EXPECT_TRUE(listed);
    }
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(window.save_questions.empty());
    EXPECT_TRUE(window.questions.empty());
}

}  // namespace
}  // namespace halvane
