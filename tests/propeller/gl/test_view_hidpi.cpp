// The view on a screen with two device pixels per logical pixel: the
// framebuffer is twice as large, the model fills the same share of it, and a
// pick at a logical pointer position finds what is drawn there.
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "propeller/ui/view_test_support.h"
#include "support/ui/propeller_view_access.h"
#include "support/ui/event_wait.h"

namespace {

// Must be set before the application object exists, which the test main
// creates after static initialisation.
const bool kScaled = [] { return setenv("QT_SCALE_FACTOR", "2", 1) == 0; }();
}  // namespace

namespace halvane {
namespace {

using ViewAccess = PropellerViewTestAccess;

TEST(HighDpiView, DrawingAndPickingUseTheSameScale) {
    ASSERT_TRUE(kScaled);
    set_default_surface_format();
    testing::use_temp_tree_icon_dir();
    std::unique_ptr<PropellerGLWidget> view(PropellerGLWidget::create());
    view->resize(300, 200);
    view->model_tree->hide();
    view->show();
    ASSERT_TRUE(halvane::testing::window_exposed(view.get()));
    view->set_frame_timer(false);
    view->wireframe = false;
    view->trackball.orientation = quaternion_from_matrix(ViewAccess::axis_view_matrix("x", -1));
    ASSERT_DOUBLE_EQ(view->devicePixelRatioF(), 2.0);

    const QImage frame = view->grabFramebuffer();
    ASSERT_EQ(frame.size(), QSize(600, 400));
    // The model covers the middle of the whole framebuffer, not a quarter of it.
    const QPointF hub = testing::project_model_point(*view, {-0.048, 0.0, 0.0});
    EXPECT_NEAR(hub.x(), 150.0, 1e-9);
    const QColor spinner(frame.pixel(static_cast<int>(hub.x() * 2), static_cast<int>(hub.y() * 2)));
    EXPECT_GT(spinner.red(), spinner.green() + 60) << spinner.name().toStdString();

    const QPointF blade = testing::project_model_point(*view, testing::section_centre(view->parts.at("blade_1"), 20));
    const QColor grey(frame.pixel(static_cast<int>(blade.x() * 2), static_cast<int>(blade.y() * 2)));
    const QColor background(frame.pixel(598, static_cast<int>(blade.y() * 2)));
    EXPECT_GT(std::abs(grey.blue() - background.blue()), 30) << grey.name().toStdString();
    const auto hit = ViewAccess::pick_blade(*view, blade.x(), blade.y());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->part, "blade_1");

    // The gizmo stays 70 logical pixels from the corner.
    EXPECT_EQ(ViewAccess::gizmo_center(*view), QPoint(230, 70));
}

}  // namespace
}  // namespace halvane
