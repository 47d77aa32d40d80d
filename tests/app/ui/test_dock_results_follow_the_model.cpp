// The results an analysis tab of the aircraft dock shows belong to the model
// on screen: after the model is edited in place they are taken down at once,
// saying why, whether the tab is in front or behind another, and whatever
// part of the airframe changed (the tab coming to the front again retakes
// only a changed wing); a rebuild that changes no value but the name keeps
// them.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "aircraft/ui/aircraft_db_view.h"
#include "aircraft/ui/aircraft_view.h"
#include "aircraft/ui/dock_analysis_tabs.h"
#include "app/ui/halvane_main_window.h"
#include "app/wired_application_fixture.h"
#include "app/ui/window_test_support.h"
#include "common/language.h"
#include "structure/ui/cfrp_aeroelastic_view.h"
#include "structure/ui/structural_analysis_view.h"
#include "support/ui/event_wait.h"
#include "support/ui/scripted_prompts.h"
#include "wing/ui/aircraft_analysis_panel.h"
#include "wing/ui/lifting_line_methods_panel.h"
#include "wing/ui/span_loading_host.h"

namespace halvane {
namespace {

class DockResults : public testing::WiredApplication {};

struct Edit {
    const char* what;
    bool page_in_front;
    std::function<void(aircraft::AircraftSpec&)> change;
    bool drops;  // whether the shown result no longer belongs to the model
};

const Edit EDITS[] = {
    {"span, page in front", true, [](aircraft::AircraftSpec& a) { a.span_m += 1.0; }, true},
    {"span, page behind", false, [](aircraft::AircraftSpec& a) { a.span_m -= 0.5; }, true},
    // Outside the wing's signature: the tab coming to the front again does
    // not hand the page the airframe anew.
    {"tail, page behind", false, [](aircraft::AircraftSpec& a) { a.tail_span_m += 0.1; }, true},
    {"mass, page in front", true, [](aircraft::AircraftSpec& a) { a.flight_mass_kg += 5.0; }, true},
    {"name alone", true, [](aircraft::AircraftSpec& a) { a.label += "x"; }, false},
    {"nothing", true, [](aircraft::AircraftSpec&) {}, false},
};

// One analysis tab of the dock: how to run it and read what it shows.
struct Page {
    const char* name;
    int index;
    std::function<void()> run;  // runs a calculation to its end
    std::function<bool()> shows_results;
    std::function<bool()> exports;
    std::function<std::string()> says;  // where it tells why results went
};

TEST_F(DockResults, AnAnalysisTabsResultsGoWhenTheModelOnScreenChanges) {
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    window.set_mode(AppMode::GliderModel);
    auto* view = dynamic_cast<AircraftGLWidget*>(window.glider_model);
    auto* panel = window.findChild<AircraftLibraryPanel*>();
    ASSERT_TRUE(view && panel);
    testing::ScriptedPrompts prompts;
    panel->prompts = &prompts;
    const auto page_of = [&](int index) {
        panel->tabs->setCurrentIndex(index);  // builds the page
        return panel->tabs->widget(index);
    };

    auto* aerodynamic = page_of(panel->analysis.aerodynamic_index)->findChild<wing::AircraftAnalysisPanel*>();
    ASSERT_TRUE(aerodynamic && aerodynamic->lifting_line && aerodynamic->lifting_line->schrenk);
    wing::SpanLoadingTab& schrenk = *aerodynamic->lifting_line->schrenk;
    auto* structural = page_of(panel->analysis.structural_index)->findChild<structure::StructuralAnalysisTabs*>();
    ASSERT_TRUE(structural && structural->beam);
    structure::StructuralAnalysisPanel& beam = *structural->beam;
    auto* aero_fem = page_of(panel->analysis.aero_fem_index)->findChild<structure::CFRPAeroelasticPanel*>();
    ASSERT_TRUE(aero_fem);
    beam.set_prompts(&prompts);
    aero_fem->set_prompts(&prompts);
    // The coarsest lattice and structure it offers.
    aero_fem->aero_solver->setCurrentIndex(2);
    aero_fem->nx->setValue(2);
    aero_fem->ny->setValue(3);
    aero_fem->iterations->setValue(2);
    aero_fem->structure_span->setValue(2);
    aero_fem->tube_circ->setValue(4);

    const Page pages[] = {
        {"空力解析", panel->analysis.aerodynamic_index,
         [&] {
             schrenk.run_analysis();
             ASSERT_TRUE(wing::span_loading_host::wait_idle(schrenk));
         },
         [&] { return static_cast<bool>(schrenk.last_result()); }, [&] { return schrenk.export_button->isEnabled(); },
         [&] { return schrenk.result_text->toPlainText().toStdString(); }},
        {"構造解析", panel->analysis.structural_index,
         [&] {
             beam.start_calculation();
             ASSERT_TRUE(testing::pump_until([&] { return !beam.worker(); }));
         },
         [&] { return !beam.cases().empty(); }, [&] { return beam.csv_button->isEnabled(); },
         [&] { return beam.status()->text().toStdString(); }},
        {"空力FEM弾性解析", panel->analysis.aero_fem_index,
         [&] {
             aero_fem->start_calculation();
             ASSERT_TRUE(testing::pump_until([&] { return !aero_fem->worker(); }));
         },
         [&] { return static_cast<bool>(aero_fem->results()); }, [&] { return aero_fem->csv_button->isEnabled(); },
         [&] { return aero_fem->status->text().toStdString(); }},
    };
    for (const Page& page : pages) {
        for (const Edit& edit : EDITS) {
            SCOPED_TRACE(std::string(page.name) + ": " + edit.what);
            panel->tabs->setCurrentIndex(page.index);
            page.run();
            ASSERT_TRUE(page.shows_results());
            ASSERT_TRUE(page.exports());
            if (!edit.page_in_front) panel->tabs->setCurrentIndex(0);

            edit.change(view->airframe);
            view->rebuild_model();
            // At the edit, not when the tab next comes to the front.
            EXPECT_EQ(!page.shows_results(), edit.drops);
            EXPECT_EQ(!page.exports(), edit.drops);
            if (edit.drops) {
                EXPECT_EQ(page.says(), AIRFRAME_CHANGED_NOTE);
            }
            panel->tabs->setCurrentIndex(page.index);
            EXPECT_EQ(!page.shows_results(), edit.drops);
            EXPECT_EQ(!page.exports(), edit.drops);
        }
    }
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();
    EXPECT_FALSE(contains_japanese(english_form(AIRFRAME_CHANGED_NOTE))) << english_form(AIRFRAME_CHANGED_NOTE);
}

}  // namespace
}  // namespace halvane
