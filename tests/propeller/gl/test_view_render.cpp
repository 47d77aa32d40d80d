// What the propeller view puts into its framebuffer: the background, the
// lit model where the camera projects it, the gizmo over it, and the model
// again after Qt has replaced the view's OpenGL context.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

#include "propeller/ui/view_test_support.h"
#include "support/ui/propeller_view_access.h"
#include "support/ui/event_wait.h"

namespace halvane {
namespace {

using ViewAccess = PropellerViewTestAccess;

using testing::project_model_point;

bool near_colour(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class CountingView : public PropellerGLWidget {
public:
    using PropellerGLWidget::PropellerGLWidget;
    int gl_inits = 0;
    int paints = 0;

    using PropellerGLWidget::mouseMoveEvent;
    using PropellerGLWidget::mousePressEvent;
    using PropellerGLWidget::mouseReleaseEvent;
    using PropellerGLWidget::wheelEvent;

protected:
    void initializeGL() override {
        ++gl_inits;
        PropellerGLWidget::initializeGL();
    }
    void paintGL() override {
        ++paints;
        PropellerGLWidget::paintGL();
    }
};

// Showing an OpenGL widget costs about a second (window, context, Qt's
// compositing), so the tests share one view and put back what they change.
class RenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        set_default_surface_format();
        testing::use_temp_tree_icon_dir();
        shared = PropellerGLWidget::create<CountingView>();
        shared->model_tree->hide();
        shared->resize(480, 360);
        shared->show();
        shared->set_frame_timer(false);
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override {
        view = shared;
        ASSERT_TRUE(halvane::testing::window_exposed(view));
        view->resize(480, 360);
        view->reset_view();
        view->set_background_gradient(DEFAULT_BG_GRADIENT_TOP, DEFAULT_BG_GRADIENT_BOTTOM);
        view->spin_deg = 0.0;
        // From the front: blade 1 to the left, blade 2 to the right, the
        // spinner in the middle.
        view->trackball.orientation = quaternion_from_matrix(ViewAccess::axis_view_matrix("x", -1));
        view->wireframe = false;
    }
    QColor pixel(const QImage& frame, QPointF logical) const {
        const double ratio = frame.devicePixelRatio();
        return QColor(frame.pixel(static_cast<int>(logical.x() * ratio), static_cast<int>(logical.y() * ratio)));
    }

    // The background on the same row, at the right edge (no model there).
    QColor background_at(const QImage& frame, double y) const { return pixel(frame, {478, y}); }

    static inline CountingView* shared = nullptr;
    CountingView* view = nullptr;
};

TEST_F(RenderTest, BackgroundIsTheVerticalGradientOrTheSolidColour) {
    QImage frame = view->grabFramebuffer();
    ASSERT_EQ(frame.size(), QSize(480, 360));
    EXPECT_TRUE(near_colour(pixel(frame, {478, 0}), QColor(70, 95, 200), 3)) << pixel(frame, {478, 0}).name().toStdString();
    EXPECT_TRUE(near_colour(pixel(frame, {478, 359}), QColor(90, 55, 150), 3));
    EXPECT_TRUE(near_colour(pixel(frame, {478, 180}), QColor(80, 75, 175), 3));

    view->set_background_solid(QColor(10, 15, 31));
    frame = view->grabFramebuffer();
    EXPECT_EQ(pixel(frame, {478, 0}), QColor(10, 15, 31));
    EXPECT_EQ(pixel(frame, {478, 359}), QColor(10, 15, 31));
}

TEST_F(RenderTest, ModelIsDrawnWhereTheCameraAndThePickRayPutIt) {
    const QImage frame = view->grabFramebuffer();

    // The spinner's tip faces the camera: the part's own red, lit.
    const QPointF hub = project_model_point(*view, {-0.048, 0.0, 0.0});
    const QColor spinner = pixel(frame, hub);
    EXPECT_GT(spinner.red(), spinner.green() + 60) << spinner.name().toStdString();
    EXPECT_GT(spinner.red(), spinner.blue() + 60) << spinner.name().toStdString();

    // A point of the second blade: grey, not background, and the pick at that
    // pixel finds the same blade.
    const QPointF blade = project_model_point(*view, testing::section_centre(view->parts.at("blade_2"), 24));
    const QColor grey = pixel(frame, blade);
    EXPECT_FALSE(near_colour(grey, background_at(frame, blade.y()), 30)) << grey.name().toStdString();
    EXPECT_LT(std::abs(grey.red() - grey.blue()), 40) << grey.name().toStdString();
    const auto hit = ViewAccess::pick_blade(*view, blade.x(), blade.y());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->part, "blade_2");

    // Beside the blades there is only background and no pick.
    const QPointF beside = project_model_point(*view, {0.0, 0.0, 0.1});
    EXPECT_TRUE(near_colour(pixel(frame, beside), background_at(frame, beside.y()), 3));
    EXPECT_FALSE(ViewAccess::pick_blade(*view, beside.x(), beside.y()));
}

TEST_F(RenderTest, SpinTurnsTheDrawingAndThePickTogether) {
    const Eigen::Vector3d point = testing::section_centre(view->parts.at("blade_2"), 24);
    // Where the turned point would be drawn without the spin.
    const Eigen::Vector3d turned(point[0], -point[2], point[1]);
    const QPointF rest = project_model_point(*view, turned);
    view->spin_deg = 90.0;
    const QImage frame = view->grabFramebuffer();
    const QPointF blade = project_model_point(*view, point);
    EXPECT_NEAR(blade.x(), rest.x(), 1e-6);
    EXPECT_NEAR(blade.y(), rest.y(), 1e-6);
    EXPECT_FALSE(near_colour(pixel(frame, blade), background_at(frame, blade.y()), 30));
    const auto hit = ViewAccess::pick_blade(*view, blade.x(), blade.y());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->part, "blade_2");
}

TEST_F(RenderTest, GizmoIsPaintedInItsCorner) {
    const QImage frame = view->grabFramebuffer();
    ASSERT_EQ(ViewAccess::gizmo_hit_targets(*view).size(), 6u);
    // From the front the view's +Z axis (shown as X, red) points up and the
    // rotation axis (Y, blue) points at the viewer.
    for (const GizmoHitTarget& t : ViewAccess::gizmo_hit_targets(*view)) {
        if (t.sign != 1 || t.axis == QLatin1String("x")) continue;
        // Beside the letter, inside the ball.
        const QColor ball = pixel(frame, {t.x + 6.0, t.y});
        if (t.axis == QLatin1String("y")) {  // shown as Z: green
            EXPECT_GT(ball.green(), ball.red() + 60) << ball.name().toStdString();
        } else {  // shown as X: red
            EXPECT_GT(ball.red(), ball.green() + 60) << ball.name().toStdString();
        }
    }
    const QPoint c = ViewAccess::gizmo_center(*view);
    EXPECT_EQ(c, QPoint(410, 70));
}

TEST_F(RenderTest, WireframeDrawsOutlinesOnly) {
    auto model_pixels = [&](const QImage& frame) {
        int count = 0;
        for (int y = 100; y < 260; ++y) {
            for (int x = 160; x < 320; ++x) count += !near_colour(pixel(frame, {double(x), double(y)}),
                                                                  background_at(frame, y), 12);
        }
        return count;
    };
    const int solid = model_pixels(view->grabFramebuffer());
    view->wireframe = true;
    const int wire = model_pixels(view->grabFramebuffer());
    EXPECT_GT(solid, 0);
    EXPECT_LT(wire, solid);
    EXPECT_GT(wire, 0);
}

// Moving the view into another window makes Qt build a new context; the
// display lists are compiled again in it.
TEST_F(RenderTest, ModelIsDrawnAgainInANewContext) {
    std::unique_ptr<CountingView> own(PropellerGLWidget::create<CountingView>());
    own->model_tree->hide();
    own->set_frame_timer(false);
    own->wireframe = false;
    own->resize(480, 360);
    own->show();
    (void)own->grabFramebuffer();
    const int first_inits = own->gl_inits;
    ASSERT_GE(first_inits, 1);

    auto holder = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(holder.get());
    layout->setContentsMargins(0, 0, 0, 0);
    CountingView* moved = own.release();
    layout->addWidget(moved);
    holder->resize(480, 360);
    holder->show();
    ASSERT_TRUE(halvane::testing::window_exposed(holder.get()));
    moved->resize(480, 360);
    moved->trackball.orientation = quaternion_from_matrix(ViewAccess::axis_view_matrix("x", -1));

    const QImage frame = moved->grabFramebuffer();
    EXPECT_GT(moved->gl_inits, first_inits);
    const QColor spinner = pixel(frame, project_model_point(*moved, {-0.048, 0.0, 0.0}));
    EXPECT_GT(spinner.red(), spinner.green() + 60) << spinner.name().toStdString();
    EXPECT_EQ(ViewAccess::display_lists(*moved).keys(), moved->parts.keys());
}

TEST_F(RenderTest, ShownEditorFollowsTheViewSize) {
    testing::FactoryGuard guard;
    testing::FakePlanformEditor* editor = nullptr;
    testing::register_fake_planform_editor(editor);
    view->set_planform_mode(true, DrawingView::Front, false);
    ASSERT_TRUE(view->planform_active());
    view->resize(520, 410);
    EXPECT_EQ(editor->geometry(), QRect(0, 0, 520, 410));
    view->refresh_planform();
    EXPECT_EQ(editor->refreshes, 1);
    view->set_planform_mode(false);
}

// The tick repaints only what changed: one second of ticks (62) of an idle
// view draws nothing; a spin, a snap, a drag, a wheel turn, a field written
// by a window and a rebuilt model each draw, and a spin at 0 rpm does not.
TEST_F(RenderTest, TheTickRepaintsOnlyWhatChanged) {
    auto frames_over = [&](int ticks) {
        QCoreApplication::processEvents();
        const int before = view->paints;
        for (int i = 0; i < ticks; ++i) {
            const auto asked = ViewAccess::requested_frame(*view);
            const int painted = view->paints;
            // Each tick a timer's 16 ms after the last, however slow the
            // machine (a step of 0.1 s or more would turn the spin by whole
            // turns at the default speed and change nothing).
            ViewAccess::last_time(*view) = PropellerGLWidget::monotonic_seconds() - 0.016;
            ViewAccess::on_tick(*view);
            // Qt may hold an update back for a few milliseconds and merge it
            // with the next; a tick that asked for a frame is drawn before
            // the next tick, as the 16 ms timer gives it time to be.
            if (ViewAccess::requested_frame(*view) != asked) {
                EXPECT_TRUE(halvane::testing::eventually([&] { return view->paints > painted; })) << "tick " << i;
            } else {
                QCoreApplication::processEvents();
            }
        }
        return view->paints - before;
    };
    auto mouse = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPointF at) {
        QMouseEvent event(type, at, at, button, buttons, Qt::NoModifier);
        if (type == QEvent::MouseButtonPress) view->mousePressEvent(&event);
        if (type == QEvent::MouseMove) view->mouseMoveEvent(&event);
        if (type == QEvent::MouseButtonRelease) view->mouseReleaseEvent(&event);
    };
    frames_over(1);
    EXPECT_EQ(frames_over(62), 0);

    view->spin_enabled = true;
    EXPECT_EQ(frames_over(5), 5);
    view->rpm = 0.0;
    frames_over(1);
    EXPECT_EQ(frames_over(62), 0);
    view->spin_enabled = false;
    view->rpm = DEFAULT_RPM;

    view->snap_view(QStringLiteral("z"), 1.0);
    EXPECT_EQ(frames_over(10), 7);

    mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, {100, 100});
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, {130, 120});
    EXPECT_EQ(frames_over(3), 1);
    mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, {130, 120});
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    view->wheelEvent(&wheel);
    EXPECT_EQ(frames_over(3), 1);
    view->wireframe = !view->wireframe;
    EXPECT_EQ(frames_over(3), 1);
    view->spec.n_blades = 3;
    view->rebuild_model();
    EXPECT_EQ(frames_over(3), 1);
    EXPECT_EQ(frames_over(62), 0);
    view->spec.n_blades = 2;
    view->rebuild_model();
}


// An untouched view slows its frame timer once the picture has stood still
// for IDLE_TICKS ticks (it woke 62 times a second before, to find the same
// frame each time); input brings the 16 ms ticks back at once, and a
// spinning view keeps them.
TEST_F(RenderTest, AnUntouchedViewSlowsItsTick) {
    QTimer* timer = ViewAccess::timer(*view);
    ASSERT_NE(timer, nullptr);
    int ticks = 0;
    const QMetaObject::Connection counted = QObject::connect(timer, &QTimer::timeout, [&] { ++ticks; });
    auto ticks_past = [&](int n) {
        const int start = ticks;
        return halvane::testing::eventually([&] { return ticks >= start + n; });
    };
    view->set_frame_timer(true);
    ASSERT_TRUE(ticks_past(PropellerGLWidget::IDLE_TICKS + 5));
    EXPECT_EQ(timer->interval(), PropellerGLWidget::IDLE_TICK_MS);

    const int painted = view->paints;
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &wheel);
    EXPECT_EQ(timer->interval(), PropellerGLWidget::TICK_MS);
    EXPECT_TRUE(halvane::testing::eventually([&] { return view->paints > painted; }));

    view->spin_enabled = true;
    ASSERT_TRUE(ticks_past(PropellerGLWidget::IDLE_TICKS + 5));
    EXPECT_EQ(timer->interval(), PropellerGLWidget::TICK_MS);
    view->spin_enabled = false;
    view->set_frame_timer(false);
    QObject::disconnect(counted);
}

}  // namespace
}  // namespace halvane
