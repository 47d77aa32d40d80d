// The aircraft view and the T-spline wireframe on a screen scaled by 1.5:
// lines and points as thick as at scale 1 in logical pixels, the viewport the
// whole framebuffer at a size that does not scale to whole pixels, and a pick
// at a logical pointer position finding what is drawn there.
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "aircraft/tspline_fixture.h"
#include "aircraft/ui/aircraft_view_test_support.h"
#include "aircraft/ui/tspline_wireframe.h"
#include "support/ui/event_wait.h"

namespace {

// Must be set before the application object exists, which the test main
// creates after static initialisation.
const bool kScaled = [] { return setenv("QT_SCALE_FACTOR", "1.5", 1) == 0; }();
}  // namespace

namespace halvane {
namespace {

using Access = AircraftViewTestAccess;

// What the view's context holds after a frame: its line width, point size
// and viewport.
struct FrameState {
    float line_width = 0;
    float point_size = 0;
    std::array<int, 4> viewport{};
};

FrameState frame_state(QOpenGLWidget& view) {
    view.makeCurrent();
    QOpenGLFunctions* f = view.context()->functions();
    FrameState state;
    f->glGetFloatv(GL_LINE_WIDTH, &state.line_width);
    f->glGetFloatv(GL_POINT_SIZE, &state.point_size);
    f->glGetIntegerv(GL_VIEWPORT, state.viewport.data());
    view.doneCurrent();
    return state;
}

class ScaledViews : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        set_default_surface_format();
        testing::use_temp_tree_icon_dir();
    }
};

TEST_F(ScaledViews, WireframeSizesAndViewportFollowTheScale) {
    ASSERT_TRUE(kScaled);
    namespace fx = tspline::fixture;
    IgaWireframeDialog dialog(
        std::make_shared<const tspline::TSSurface>(tspline::parse_iga(fx::bilinear_grid(3, 3).bytes(), "g.iga")));
    dialog.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&dialog));
    IgaWireframeWidget& view = *dialog.view;
    ASSERT_DOUBLE_EQ(view.devicePixelRatioF(), 1.5);
    // An odd logical size: 1.5 times it is half a pixel over a whole one.
    view.setFixedSize(301, 201);
    ASSERT_TRUE(halvane::testing::eventually([&] { return view.size() == QSize(301, 201); }));

    const QImage frame = view.grabFramebuffer();
    const FrameState state = frame_state(view);
    EXPECT_EQ(state.viewport, (std::array<int, 4>{0, 0, frame.width(), frame.height()}));
    EXPECT_EQ(frame.size(), QSize(452, 302));
    // The 6-pixel control points and the 1-pixel resting line width.
    EXPECT_NEAR(state.point_size, 9.0, 1e-4);
    EXPECT_NEAR(state.line_width, 1.5, 1e-4);
}

TEST_F(ScaledViews, AircraftViewLinesFollowTheScaleAndPickingMatchesTheFrame) {
    ASSERT_TRUE(kScaled);
    testing::StatusLog log;
    std::unique_ptr<testing::RecordingAircraftView> view = testing::make_view(aircraft::AircraftKind::Glider, log);
    view->record_part_menus = false;
    if (view->model_tree) view->model_tree->hide();
    view->resize(321, 241);
    view->show();
    ASSERT_TRUE(halvane::testing::window_exposed(view.get()));
    view->set_frame_timer(false);
    view->reset_view();
    view->wireframe = false;
    view->panel_display = false;
    ASSERT_DOUBLE_EQ(view->devicePixelRatioF(), 1.5);
    testing::look_along(*view, QStringLiteral("y"), 1.0);

    const QImage frame = view->grabFramebuffer();
    const FrameState state = frame_state(*view);
    EXPECT_NEAR(state.line_width, 1.5, 1e-4);
    EXPECT_EQ(state.viewport, (std::array<int, 4>{0, 0, frame.width(), frame.height()}));

    // The wing where the pick finds it, in logical pixels, is grey in the
    // frame at 1.5 times that position; the sky above is not.
    const QPointF wing =
        testing::project_model_point(*view, aircraft::wing_station_point(view->airframe, 0.5, 1.0, 0.5).point);
    const auto at = [&](QPointF p) { return QColor(frame.pixel(int(p.x() * 1.5), int(p.y() * 1.5))); };
    const QColor grey = at(wing), sky = at({wing.x(), 3.0});
    EXPECT_LT(std::abs(grey.red() - grey.blue()), 50) << grey.name().toStdString();
    EXPECT_GT(std::abs(grey.blue() - sky.blue()) + std::abs(grey.red() - sky.red()), 30) << grey.name().toStdString();
    EXPECT_EQ(Access::pick_part_at(*view, wing.x(), wing.y()), std::optional<std::string>("wing_right"));
}

}  // namespace
}  // namespace halvane
