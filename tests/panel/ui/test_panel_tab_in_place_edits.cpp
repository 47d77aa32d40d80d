// The panel-method tabs against an airframe edited in place while a run is
// under way (the fuselage editor writes the wing's seat height, the body's
// sections and spine into the airframe on show, keeping the record): the
// result of the airframe the run copied is stale, shown with the note, not
// painted on the preview and not published on the 3-D model.
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "aircraft/aircraft_geometry.h"
#include "panel/ui/katz_panel_view.h"
#include "panel/ui/panel_method_view.h"
#include "panel/ui/panel_tab_fixtures.h"

namespace halvane::panel_ui {
namespace {

using tab_fixtures::View;
using tab_fixtures::wait_idle;
using tab_fixtures::wait_preview;

struct InPlaceEdit {
    const char* what;
    bool with_body;
    bool with_tail;
    std::function<void(aircraft::AircraftSpec&)> edit;
};

template <class Tab>
void expect_stale_after_edits_in_place() {
    const InPlaceEdit edits[] = {
        {"wing seat height", false, false, [](aircraft::AircraftSpec& a) { a.wing_z_m -= 0.05; }},
        {"tail span", false, true, [](aircraft::AircraftSpec& a) { a.tail_span_m += 0.4; }},
        {"fuselage radius", true, false, [](aircraft::AircraftSpec& a) { a.fuselage_radius_m += 0.05; }},
    };
    for (const InPlaceEdit& e : edits) {
        SCOPED_TRACE(e.what);
        View view;
        Tab tab;
        int published = 0;
        tab.overlay_callback = [&](const wing::OverlayPtr&) { ++published; };
        tab.include_body->setChecked(e.with_body);
        tab.include_tail->setChecked(e.with_tail);
        tab.include_fin->setChecked(false);
        tab.set_target(view.target());
        ASSERT_TRUE(wait_preview(tab));
        tab.run_analysis();
        ASSERT_TRUE(tab.worker());
        // The worker's result comes through the event loop, after the edit.
        e.edit(view.airframe);
        view.parts = aircraft::build_aircraft(view.airframe);
        ASSERT_TRUE(wait_idle(tab));
        EXPECT_TRUE(tab.export_button->isEnabled());
        EXPECT_TRUE(tab.result_text->toPlainText().startsWith(QString::fromUtf8(PanelTabBase::STALE_NOTE)))
            << tab.result_text->toPlainText().toStdString();
        EXPECT_EQ(published, 0);
        EXPECT_FALSE(tab.preview->cp());
    }
}

TEST(PanelTabInPlaceEdits, AResultOfTheAirframeBeforeAnEditInPlaceIsStale) {
    {
        SCOPED_TRACE("SUSCAP");
        expect_stale_after_edits_in_place<PanelMethodPanel>();
    }
    {
        SCOPED_TRACE("source-doublet");
        expect_stale_after_edits_in_place<KatzPanelPanel>();
    }
}

}  // namespace
}  // namespace halvane::panel_ui
