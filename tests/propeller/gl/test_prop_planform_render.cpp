// The propeller dimension editor over a drawn propeller: the middle of every
// chord that the editor dimensions lies on the drawn blade, in the front and
// the side view, also after the view was panned and zoomed; an open editor
// that nothing changes paints nothing.
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

#include "propeller/ui/prop_planform_editor.h"
#include "propeller/ui/prop_planform_layout.h"
#include "propeller/ui/view_test_support.h"
#include "support/ui/prop_planform_editor_access.h"
#include "support/ui/propeller_view_access.h"
#include "support/ui/event_wait.h"

namespace halvane {
namespace {

using ViewAccess = PropellerViewTestAccess;

bool near_colour(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(PropPlanformRender, ChordMiddlesLieOnTheDrawnBlades) {
    set_default_surface_format();
    testing::use_temp_tree_icon_dir();
    testing::FactoryGuard factories;
    register_prop_planform_editor();
    std::unique_ptr<PropellerGLWidget> view(PropellerGLWidget::create<PropellerGLWidget>());
    view->model_tree->hide();
    view->set_frame_timer(false);
    view->wireframe = false;
    view->set_background_solid(QColor(10, 15, 31));
    view->spec.rake_deg = 10.0;
    view->spec.skew_deg = 20.0;
    view->spec.n_blades = 3;
    view->rebuild_model();
    view->resize(640, 480);
    view->show();
    ASSERT_TRUE(halvane::testing::window_exposed(view.get()));
    auto* editor = dynamic_cast<PropPlanformEditor*>(view->planform_editor());
    ASSERT_NE(editor, nullptr);

    for (DrawingView mode : {DrawingView::Front, DrawingView::Side}) {
        view->set_planform_mode(true, mode, false);
        view->trackball.orientation =
            quaternion_from_matrix(ViewAccess::axis_view_matrix(mode == DrawingView::Front ? "x" : "z", 1.0));
        for (int step = 0; step < 2; ++step) {
            SCOPED_TRACE(std::string(mode == DrawingView::Front ? "front" : "side") + (step ? " moved" : ""));
            if (step == 1) {
                view->pan_x = 0.01;
                view->pan_y = -0.008;
                view->zoom = 1.2;
            } else {
                view->reset_view();
                view->trackball.orientation = quaternion_from_matrix(
                    ViewAccess::axis_view_matrix(mode == DrawingView::Front ? "x" : "z", 1.0));
            }
            PropPlanformEditorTestAccess::relayout(*editor);
            const QImage frame = view->grabFramebuffer();
            const double ratio = frame.devicePixelRatio();
            const QColor background(10, 15, 31);
            const overlay::OverlayProjector project(PropPlanformEditorTestAccess::camera(*editor));
            const std::vector<prop_planform::Station> stations = prop_planform::station_geometry(view->spec);
            ASSERT_EQ(stations.size(), 5u);
            int on_blade = 0;
            for (int i = 0; i < 5; ++i) {
                const auto& s = stations[size_t(i)];
                const int blade = i % 2 == 0 ? 0 : 1;
                const auto [le, te] = prop_planform::chord_points(view->spec, s.r, s.chord, s.beta, blade);
                const auto a = project(le);
                const auto b = project(te);
                ASSERT_TRUE(a && b);
                const QPoint mid = overlay::floor_mid(*a, *b);
                const QColor c(frame.pixel(int(mid.x() * ratio), int(mid.y() * ratio)));
                EXPECT_FALSE(near_colour(c, background, 12)) << i << " at " << mid.x() << "," << mid.y();
                // Outside the spinner the pixel is the blade's grey.
                if (s.r > 1.5 * view->spec.hub_radius_mm * geometry::MM) {
                    on_blade += std::abs(c.red() - c.blue()) < 40;
                }
            }
            EXPECT_GE(on_blade, 3);
            // The chord dimension lines the editor drew are these chords.
            if (mode == DrawingView::Front) {
                const auto& lines = PropPlanformEditorTestAccess::lines(*editor);
                ASSERT_GE(lines.size(), 5u);
                const auto [le, te] = prop_planform::chord_points(view->spec, stations[0].r, stations[0].chord,
                                                                  stations[0].beta, 0);
                EXPECT_EQ(lines[3].p1, *project(le));
                EXPECT_EQ(lines[3].p2, *project(te));
            }
        }
    }
}

// Counts the paint events of a widget and of every widget inside it.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* root) : _root(root) { qApp->installEventFilter(this); }
    ~PaintCount() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && (widget == _root || _root->isAncestorOf(widget))) ++paints;
        }
        return false;
    }

private:
    QWidget* _root;
};

// An open editor that nothing changes paints nothing, neither its drawing nor
// its boxes and captions: its 80 ms layout ticks find the view and the
// propeller as they were. A pan paints it again.
TEST(PropPlanformRender, AnIdleEditorPaintsNothing) {
    set_default_surface_format();
    testing::use_temp_tree_icon_dir();
    testing::FactoryGuard factories;
    register_prop_planform_editor();
    std::unique_ptr<PropellerGLWidget> view(PropellerGLWidget::create<PropellerGLWidget>());
    view->set_frame_timer(false);
    view->resize(1000, 760);
    view->show();
    ASSERT_TRUE(halvane::testing::window_exposed(view.get()));
    auto* editor = dynamic_cast<PropPlanformEditor*>(view->planform_editor());
    ASSERT_NE(editor, nullptr);
    for (DrawingView mode : {DrawingView::Front, DrawingView::Side}) {
        SCOPED_TRACE(mode == DrawingView::Front ? "front" : "side");
        view->set_planform_mode(true, mode, false);
        QTimer* tick = PropPlanformEditorTestAccess::timer(*editor);
        ASSERT_TRUE(tick->isActive());
        QSignalSpy ticks(tick, &QTimer::timeout);
        ASSERT_TRUE(halvane::testing::eventually([&] { return ticks.count() >= 3; }));
        halvane::testing::settle();
        PaintCount count(view.get());
        ticks.clear();
        ASSERT_TRUE(halvane::testing::eventually([&] { return ticks.count() >= 8; }));
        halvane::testing::settle();
        EXPECT_EQ(count.paints, 0);
        view->pan_x += 0.02;
        EXPECT_TRUE(halvane::testing::eventually([&] { return count.paints > 0; }));
        view->pan_x -= 0.02;
        view->set_planform_mode(false);
    }
}

}  // namespace
}  // namespace halvane
