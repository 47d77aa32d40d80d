// Leaving the editing drawings of the aircraft view and what they show: the
// view reset while an editor is open, a section text refused when the side
// editor closed, and side-view values stored beyond their boxes' ranges.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "aircraft/ui/aircraft_view_test_support.h"
#include "aircraft/ui/fuselage_editor.h"
#include "aircraft/ui/planform_editor.h"
#include "support/floating_compare.h"
#include "support/test_support.h"
#include "support/ui/typing.h"

namespace halvane {
namespace {

using aircraft::AircraftKind;
using testing::Focus;
using testing::select_and_type;
using testing::StatusLog;

class EditorLeavingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::use_temp_tree_icon_dir(); }

    EditorLeavingTest() {
        register_planform_editor();
        register_fuselage_editor();
    }
    ~EditorLeavingTest() override { aircraft_view_factories() = AircraftViewFactories{}; }

    std::unique_ptr<testing::RecordingAircraftView> make() {
        auto view = testing::make_view(AircraftKind::Glider, log);
        view->resize(1000, 700);
        return view;
    }

    StatusLog log;
};

// The reset turns the camera to the default view, which is none of the
// editors' drawings: the editor closes, and the side editor's shift of the
// model goes with it. The shift was once taken from the reset view when the
// editor closed later: the model sat 0.42 model radii left of the centre.
TEST_F(EditorLeavingTest, ResettingTheViewClosesTheEditorAndLeavesTheModelCentred) {
    for (DrawingView mode : {DrawingView::Side, DrawingView::Plan, DrawingView::Front}) {
        SCOPED_TRACE(static_cast<int>(mode));
        auto view = make();
        view->pan_x = 0.25;  // panned by the user
        ASSERT_TRUE(view->apply_planform_mode(true, mode, false));
        ASSERT_TRUE(view->planform_active());
        view->reset_view();
        EXPECT_FALSE(view->planform_active());
        EXPECT_EXACT(view->pan_x, 0.0);
        // Opening and leaving the side view again leaves the model where the reset put it.
        ASSERT_TRUE(view->apply_planform_mode(true, DrawingView::Side, false));
        ASSERT_TRUE(view->apply_planform_mode(false, DrawingView::Side, false));
        EXPECT_NEAR(view->pan_x, 0.0, 1e-12);
    }

    // A number a box cannot read keeps the editor open, and the view as it is.
    auto view = make();
    ASSERT_TRUE(view->apply_planform_mode(true, DrawingView::Plan, false));
    auto* editor = dynamic_cast<PlanformEditor*>(view->planform_editor());
    ASSERT_NE(editor, nullptr);
    const double span = view->airframe.span_m;
    editor->span_box->setLocale(QLocale::c());
    QApplication::setActiveWindow(view.get());
    select_and_type(editor->span_box, QStringLiteral("12,500"), Focus::first);
    view->zoom = 3.0;
    view->reset_view();
    EXPECT_TRUE(view->planform_active());
    EXPECT_EXACT(view->zoom, 3.0);
    EXPECT_EXACT(view->airframe.span_m, span);
}

// A section text refused as the side editor closed is told then, once. It
// was taken in again at every later change of drawing and into the next
// airframe loaded, each time telling the refusal of a box out of sight.
TEST_F(EditorLeavingTest, ASectionRefusedOnLeavingIsNotToldAgainFromOtherDrawingsOrAirframes) {
    const QString refused = QStringLiteral(" → 前の断面のままにしました");
    auto view = make();
    ASSERT_TRUE(view->apply_planform_mode(true, DrawingView::Side, false));
    auto* editor = dynamic_cast<FuselageEditor*>(view->fuselage_editor());
    ASSERT_NE(editor, nullptr);
    ASSERT_GE(editor->rows.size(), 3u);
    editor->rows[2].edit->setPlainText(QStringLiteral("0, 0\n1, 0"));
    ASSERT_TRUE(view->apply_planform_mode(true, DrawingView::Plan, false));
    ASSERT_FALSE(log.texts.empty());
    EXPECT_TRUE(log.last().endsWith(refused)) << log.last().toStdString();

    log.texts.clear();
    ASSERT_TRUE(view->apply_planform_mode(true, DrawingView::Front, false));
    ASSERT_TRUE(view->apply_planform_mode(true, DrawingView::Plan, false));
    view->load_airframe(aircraft::preset_airframe(AircraftKind::Hpa));
    for (const QString& text : log.texts) EXPECT_FALSE(text.endsWith(refused)) << text.toStdString();

    // Opened again, the box shows the loaded airframe's station.
    ASSERT_TRUE(view->apply_planform_mode(true, DrawingView::Side, false));
    const std::vector<aircraft::FuselageSection> stations = view->airframe.fuselage_stations();
    ASSERT_EQ(editor->rows.size(), stations.size());
    EXPECT_EQ(editor->rows[2].edit->toPlainText().toStdString(), aircraft::format_outline(stations[2].outline));
}

// The model tree and the stores take the wing's position and the reference
// curve's heights beyond the side editor's boxes. Such a value is shown as
// it is, and a step goes from it: the boxes once showed the range's end
// (3.000 m for a wing 4 m up), and a step down put the wing at 2.98 m.
TEST_F(EditorLeavingTest, SideValuesBeyondTheirBoxesShowAsTheyAreAndStepFromThere) {
    struct Case {
        const char* name;
        double stored;
        QDoubleSpinBox* (*box)(FuselageEditor&);
        double (*read)(const aircraft::AircraftSpec&);
    };
    const Case cases[] = {
        {"wing fore and aft", -25.0, [](FuselageEditor& e) { return e.wing_z_spin; },
         [](const aircraft::AircraftSpec& a) { return a.wing_z_m; }},
        {"wing up and down", 4.0, [](FuselageEditor& e) { return e.wing_y_spin; },
         [](const aircraft::AircraftSpec& a) { return a.wing_y_offset_m; }},
        {"reference curve", 3.0, [](FuselageEditor& e) { return e.spine_rows[1].spin; },
         [](const aircraft::AircraftSpec& a) { return a.fuselage_spine_stations()[1].vertical; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = make();
        view->airframe.wing_z_m = -25.0;
        view->airframe.wing_y_offset_m = 4.0;
        auto points = view->airframe.fuselage_spine_stations();
        ASSERT_GE(points.size(), 2u);
        points[1].vertical = 3.0;
        view->airframe.set_fuselage_spine_stations(points);
        ASSERT_TRUE(view->apply_planform_mode(true, DrawingView::Side, false));
        auto* editor = dynamic_cast<FuselageEditor*>(view->fuselage_editor());
        ASSERT_NE(editor, nullptr);
        ASSERT_GE(editor->spine_rows.size(), 2u);
        QDoubleSpinBox* box = c.box(*editor);
        EXPECT_NEAR(box->value(), c.stored, 1e-12);
        // One step back toward the box's range.
        const int toward = c.stored < 0.0 ? 1 : -1;
        box->stepBy(toward);
        EXPECT_NEAR(c.read(view->airframe), c.stored + toward * box->singleStep(), 1e-9);
        // The other values stay as stored.
        if (box != editor->wing_z_spin) {
            EXPECT_EXACT(view->airframe.wing_z_m, -25.0);
        }
        if (box != editor->wing_y_spin) {
            EXPECT_EXACT(view->airframe.wing_y_offset_m, 4.0);
        }
    }
}

}  // namespace
}  // namespace halvane
