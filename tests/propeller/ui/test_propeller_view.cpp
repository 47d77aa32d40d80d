// The propeller view without drawing: state, rebuild, tick, camera, gizmo
// geometry, mouse navigation, picking and the commands' status texts.
#include <QCheckBox>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <numbers>

#include "common/errors.h"
#include "common/language.h"
#include "propeller/ui/view_test_support.h"
#include "support/ui/propeller_view_access.h"
#include "view3d/ui/background_dialog.h"

namespace halvane {
namespace {

using ViewAccess = PropellerViewTestAccess;

using testing::FactoryGuard;
using testing::FakePlanformEditor;
using testing::RecordingView;
using testing::StatusLog;

class ViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::use_temp_tree_icon_dir(); }

    void SetUp() override {
        view.reset(PropellerGLWidget::create<RecordingView>());
        view->resize(400, 300);
        log.attach(*view);
    }

    void press(Qt::MouseButton button, double x, double y) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(x, y), QPointF(x, y), button, button, Qt::NoModifier);
        view->mousePressEvent(&event);
    }
    void move(Qt::MouseButtons buttons, double x, double y) {
        QMouseEvent event(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::NoButton, buttons, Qt::NoModifier);
        view->mouseMoveEvent(&event);
    }
    void release(Qt::MouseButton button, double x, double y) {
        QMouseEvent event(QEvent::MouseButtonRelease, QPointF(x, y), QPointF(x, y), button, Qt::NoButton,
                          Qt::NoModifier);
        view->mouseReleaseEvent(&event);
    }
    void wheel(int dy) {
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        view->wheelEvent(&event);
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, k, modifiers);
        view->keyPressEvent(&event);
    }
    // Paints the gizmo into an image so that its click targets exist.
    void paint_gizmo() {
        QImage image(view->size(), QImage::Format_ARGB32);
        QPainter painter(&image);
        ViewAccess::draw_gizmo(*view, painter);
    }
    QPointF project(const Eigen::Vector3d& p) const { return testing::project_model_point(*view, p); }

    std::unique_ptr<RecordingView> view;
    StatusLog log;
};

// ------------------------------------------------------------------- state

TEST_F(ViewTest, NewViewStartsWithTheDefaults) {
    EXPECT_DOUBLE_EQ(view->zoom, 1.45);
    EXPECT_DOUBLE_EQ(view->rpm, 1200.0);
    EXPECT_FALSE(view->spin_enabled);
    EXPECT_DOUBLE_EQ(view->spin_direction, 1.0);
    EXPECT_TRUE(view->wireframe);
    EXPECT_TRUE(view->bg_gradient_enabled);
    EXPECT_EQ(view->bg_gradient_top, QColor(70, 95, 200));
    EXPECT_EQ(view->bg_gradient_bottom, QColor(90, 55, 150));
    EXPECT_EQ(view->bg_color, QColor(10, 15, 31));
    EXPECT_EQ(view->spec.label(), "10.0x5.0 (2枚)");
    Eigen::Quaterniond q = view->trackball.orientation;
    if (q.w() < 0) q.coeffs() = -q.coeffs();
    EXPECT_NEAR(q.w(), 0.8919, 1e-4);
    EXPECT_NEAR(q.x(), 0.1568, 1e-4);
    EXPECT_NEAR(q.y(), 0.4178, 1e-4);
    EXPECT_NEAR(q.z(), 0.0734, 1e-4);
    EXPECT_EQ(view->parts.keys(), (std::vector<std::string>{"blade_1", "blade_2", "spinner", "backplate"}));
    ASSERT_NE(view->model_tree, nullptr);
    EXPECT_EQ(view->model_tree->parent(), view.get());
    ASSERT_NE(ViewAccess::timer(*view), nullptr);
    EXPECT_EQ(ViewAccess::timer(*view)->interval(), 16);
    EXPECT_TRUE(ViewAccess::timer(*view)->isActive());
    EXPECT_EQ(GIZMO_BG_R, 59);
}

TEST_F(ViewTest, GeometryDescribesTheParts) {
    EXPECT_EQ(view->normals.keys(), view->parts.keys());
    EXPECT_EQ(view->part_bounds.keys(), view->parts.keys());
    Eigen::Vector3d mins = Eigen::Vector3d::Constant(1e9), maxs = -mins;
    for (const auto& [name, part] : view->parts) {
        EXPECT_EQ(view->normals.at(name).rows(), part.vertices.rows()) << name;
        const PartBounds& b = view->part_bounds.at(name);
        EXPECT_TRUE(b.min.isApprox(part.vertices.colwise().minCoeff().transpose()));
        mins = mins.cwiseMin(b.min);
        maxs = maxs.cwiseMax(b.max);
    }
    EXPECT_TRUE(view->center.isApprox((mins + maxs) / 2.0));
    EXPECT_NEAR(view->model_radius, (maxs - mins).norm() / 2.0, 1e-15);
    EXPECT_TRUE(ViewAccess::lists_dirty(*view));
}

// A paint inside a report call must see meshes, normals and bounds of one
// and the same model.
TEST_F(ViewTest, RebuildReportsThreeStepsAndNeverMixesOldAndNewGeometry) {
    view->spec.n_blades = 3;
    int calls = 0;
    ViewAccess::rebuild_propeller(*view, [&] {
        ++calls;
        ASSERT_EQ(view->normals.keys(), view->parts.keys()) << "report call " << calls;
        for (const auto& [name, part] : view->parts) {
            EXPECT_EQ(view->normals.at(name).rows(), part.vertices.rows()) << name;
        }
        EXPECT_EQ(view->part_bounds.keys(), view->parts.keys());
    });
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(view->parts.contains("blade_3"));
    EXPECT_EQ(view->REBUILD_STEPS().size(), 3);
    EXPECT_EQ(view->REBUILD_STEPS()[0], QStringLiteral("プロペラ形状を作成中…"));
}

TEST(ViewFunctions, DefaultOrientationLooksFromFrontAboveWithYUp) {
    Eigen::Quaterniond q = default_orientation();
    const Eigen::Matrix3d r = rotation_matrix(q);
    // Row 2 is the direction towards the camera, world +Y stays upward.
    EXPECT_TRUE(r.row(2).isApprox(Eigen::RowVector3d(-0.72, 0.34, 0.6).normalized(), 1e-12));
    EXPECT_NEAR(r(0, 1), 0.0, 1e-12);
    EXPECT_NEAR(r(1, 1), 0.9401, 1e-4);
}

// ------------------------------------------------------------- tick and anim

TEST_F(ViewTest, TickAdvancesTheSpinAtMostATenthOfASecond) {
    view->spin_enabled = true;
    view->rpm = 100.0;  // 600 degrees per second
    view->spin_direction = -1.0;
    ViewAccess::last_time(*view) = PropellerGLWidget::monotonic_seconds() - 5.0;  // a long stall
    ViewAccess::on_tick(*view);
    EXPECT_NEAR(view->spin_deg, 300.0, 1e-9);  // -60 taken modulo 360
    EXPECT_GE(view->spin_deg, 0.0);

    view->rpm = 0.0;
    ViewAccess::last_time(*view) -= 1.0;
    ViewAccess::on_tick(*view);
    EXPECT_NEAR(view->spin_deg, 300.0, 1e-9);
}

TEST_F(ViewTest, SnapAnimationLandsExactlyOnTheSeventhTick) {
    view->snap_view(QStringLiteral("z"), 1.0);
    ASSERT_TRUE(ViewAccess::anim_active(*view));
    for (int i = 0; i < 6; ++i) {
        ViewAccess::update_anim(*view);
        EXPECT_TRUE(ViewAccess::anim_active(*view)) << i;
    }
    EXPECT_NEAR(ViewAccess::anim_t(*view), 0.9, 1e-12);
    ViewAccess::update_anim(*view);
    EXPECT_FALSE(ViewAccess::anim_active(*view));
    EXPECT_TRUE(view->trackball.orientation.coeffs().isApprox(ViewAccess::anim_target(*view).coeffs()));
    Eigen::Quaterniond q = view->trackball.orientation;
    EXPECT_TRUE(rotation_matrix(q).isApprox(Eigen::Matrix3d::Identity(), 1e-12));
}

TEST_F(ViewTest, ResetViewStopsTheSnapAndRestoresTheCamera) {
    view->snap_view(QStringLiteral("y"), -1.0);
    ViewAccess::update_anim(*view);
    view->pan_x = 0.2;
    view->pan_y = -0.1;
    view->zoom = 3.0;
    view->reset_view();
    EXPECT_FALSE(ViewAccess::anim_active(*view));
    EXPECT_EXACT(view->pan_x, 0.0);
    EXPECT_EXACT(view->pan_y, 0.0);
    EXPECT_EXACT(view->zoom, DEFAULT_ZOOM);
    EXPECT_TRUE(view->trackball.orientation.isApprox(default_orientation()));
    EXPECT_EQ(log.last(), QStringLiteral("視点をリセットしました"));
}

// ------------------------------------------------------------- standard views

TEST(ViewFunctions, StandardViewMatrices) {
    struct Case {
        const char* axis;
        double sign;
        Eigen::Vector3d right, up, toward;
    };
    const Case cases[] = {
        {"x", 1, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},   {"x", -1, {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}},
        {"y", 1, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {"y", -1, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {"z", 1, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},   {"z", -1, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        const Eigen::Matrix3d m = ViewAccess::axis_view_matrix(QString::fromLatin1(c.axis), c.sign);
        EXPECT_TRUE(m.row(0).transpose().isApprox(c.right)) << c.axis << c.sign;
        EXPECT_TRUE(m.row(1).transpose().isApprox(c.up)) << c.axis << c.sign;
        EXPECT_TRUE(m.row(2).transpose().isApprox(c.toward)) << c.axis << c.sign;
    }
    EXPECT_THROW(ViewAccess::axis_view_matrix(QStringLiteral("w"), 1), InvalidValue);
}

// ------------------------------------------------------------------- gizmo

TEST_F(ViewTest, GizmoEndsOfTheDefaultOrientation) {
    EXPECT_FALSE(ViewAccess::gizmo_hit_test(*view, 330, 70)) << "no target before the first paint";
    paint_gizmo();
    ASSERT_EQ(ViewAccess::gizmo_hit_targets(*view).size(), 6u);
    const QPoint c = ViewAccess::gizmo_center(*view);
    EXPECT_EQ(c, QPoint(400 - 70, 70));
    auto target = [&](const char* axis, int sign) {
        for (const GizmoHitTarget& t : ViewAccess::gizmo_hit_targets(*view)) {
            if (t.axis == QLatin1String(axis) && t.sign == sign) return t;
        }
        ADD_FAILURE() << axis << sign;
        return GizmoHitTarget{};
    };
    // The rotation axis's lettered end (blue Y), the up axis (green Z) and
    // the third axis (red X).
    EXPECT_NEAR(target("x", 1).x - c.x(), 26.9, 0.05);
    EXPECT_NEAR(target("x", 1).y - c.y(), -11.0, 0.05);
    EXPECT_NEAR(target("y", 1).x - c.x(), 0.0, 0.05);
    EXPECT_NEAR(target("y", 1).y - c.y(), -39.5, 0.05);
    EXPECT_NEAR(target("z", 1).x - c.x(), 32.3, 0.05);
    EXPECT_NEAR(target("z", 1).y - c.y(), 9.2, 0.05);
    EXPECT_EXACT(target("z", 1).radius, 11.0);
    // The +X end points away from the viewer and is painted first.
    EXPECT_EQ(ViewAccess::gizmo_hit_targets(*view).front().axis, QStringLiteral("x"));
    EXPECT_EQ(ViewAccess::gizmo_hit_targets(*view).front().sign, 1);
}

TEST_F(ViewTest, GizmoHitTestReachesElevenPixels) {
    paint_gizmo();
    const GizmoHitTarget up = [&] {
        for (const GizmoHitTarget& t : ViewAccess::gizmo_hit_targets(*view)) {
            if (t.axis == QLatin1String("y") && t.sign == 1) return t;
        }
        return GizmoHitTarget{};
    }();
    auto hit = ViewAccess::gizmo_hit_test(*view, up.x, up.y - 11.0);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->first, QStringLiteral("y"));
    EXPECT_EQ(hit->second, 1);
    EXPECT_FALSE(ViewAccess::gizmo_hit_test(*view, up.x, up.y - 12.0));
    EXPECT_FALSE(ViewAccess::gizmo_hit_test(*view, 50, 250));
}

TEST_F(ViewTest, GizmoPressSnapsAndItsReleaseIsNoClick) {
    paint_gizmo();
    const GizmoHitTarget front = ViewAccess::gizmo_hit_targets(*view).back();  // the nearest end
    press(Qt::LeftButton, front.x, front.y);
    EXPECT_TRUE(ViewAccess::anim_active(*view));
    EXPECT_FALSE(view->left_down);
    release(Qt::LeftButton, front.x, front.y);
    EXPECT_TRUE(view->clicks.empty());
    EXPECT_TRUE(view->menus.empty());

    // The next ordinary click is a click again.
    press(Qt::LeftButton, 100, 200);
    release(Qt::LeftButton, 102, 203);
    EXPECT_EQ(view->clicks.size(), 1u);
}

// ------------------------------------------------------------ mouse navigation

TEST_F(ViewTest, TrackballDragTurnsTheModelByTheWorkedExample) {
    view->trackball.orientation = Eigen::Quaterniond::Identity();
    press(Qt::LeftButton, 200, 150);
    move(Qt::LeftButton, 350, 150);
    release(Qt::LeftButton, 350, 150);
    const Eigen::Quaterniond expected(Eigen::AngleAxisd(std::acos(0.32 / std::sqrt(1.0 + 0.32 * 0.32)),
                                                        Eigen::Vector3d::UnitY()));
    EXPECT_TRUE(view->trackball.orientation.isApprox(expected, 1e-12));
    EXPECT_NEAR(Eigen::AngleAxisd(view->trackball.orientation).angle(), 1.261, 1e-3);
    EXPECT_TRUE(ViewAccess::dragged(*view));
    EXPECT_TRUE(view->clicks.empty());
    EXPECT_FALSE(ViewAccess::press_pos(*view));
}

TEST_F(ViewTest, ClickToleranceIsFourPixels) {
    press(Qt::LeftButton, 100, 100);
    move(Qt::LeftButton, 104, 96);
    release(Qt::LeftButton, 104, 96);
    ASSERT_EQ(view->clicks.size(), 1u);
    EXPECT_EXACT(view->clicks[0].x, 104);

    press(Qt::LeftButton, 100, 100);
    move(Qt::LeftButton, 105, 100);
    move(Qt::LeftButton, 100, 100);
    release(Qt::LeftButton, 100, 100);
    EXPECT_EQ(view->clicks.size(), 1u);
}

TEST_F(ViewTest, RightDragPansWithTheCameraDistance) {
    const double s = view->zoom * view->model_radius * 0.0025;
    press(Qt::RightButton, 100, 100);
    move(Qt::RightButton, 110, 95);
    release(Qt::RightButton, 110, 95);
    EXPECT_NEAR(view->pan_x, 10 * s, 1e-15);
    EXPECT_NEAR(view->pan_y, 5 * s, 1e-15);
    EXPECT_FALSE(view->right_down);
    EXPECT_TRUE(view->clicks.empty());
}

TEST_F(ViewTest, WheelZoomsByFixedFactorsWithinLimits) {
    wheel(120);
    EXPECT_DOUBLE_EQ(view->zoom, 1.45 * 0.9);
    wheel(-1);
    EXPECT_DOUBLE_EQ(view->zoom, 1.45 * 0.9 * 1.1);
    view->zoom = 1.0;
    wheel(0);
    EXPECT_DOUBLE_EQ(view->zoom, 1.1);
    for (int i = 0; i < 100; ++i) wheel(120);
    EXPECT_EXACT(view->zoom, 0.3);
    for (int i = 0; i < 100; ++i) wheel(-120);
    EXPECT_EXACT(view->zoom, 15.0);
}

// ------------------------------------------------------------------- picking

TEST_F(ViewTest, PickRayPassesThroughTheProjectedPoint) {
    view->pan_x = 0.01;
    view->pan_y = -0.02;
    view->zoom = 2.0;
    view->spin_deg = 33.0;
    const Eigen::Vector3d p(0.004, 0.09, -0.01);
    const QPointF pixel = project(p);
    const PickRay ray = ViewAccess::pick_ray(*view, pixel.x(), pixel.y());
    EXPECT_NEAR(ray.direction.norm(), 1.0, 1e-12);
    const Eigen::Vector3d to_point = p - ray.origin;
    const double along = to_point.dot(ray.direction);
    EXPECT_GT(along, 0.0);
    EXPECT_LT((to_point - along * ray.direction).norm(), 1e-9);
}

TEST_F(ViewTest, PickFindsTheBladeDrawnUnderThePointer) {
    // From the front, blade 2 stands along -Y at rest; turned by 90 degrees it
    // is drawn along -Z, and a pick there still finds blade 2.
    view->trackball.orientation = quaternion_from_matrix(ViewAccess::axis_view_matrix("x", -1));
    const Eigen::Vector3d blade2_point(0.0, -0.1, 0.0);
    for (double spin : {0.0, 90.0}) {
        view->spin_deg = spin;
        const QPointF pixel = project(blade2_point);
        const auto hit = ViewAccess::pick_blade(*view, pixel.x(), pixel.y());
        ASSERT_TRUE(hit) << spin;
        EXPECT_EQ(hit->part, "blade_2") << spin;
        // The radius of the point where the slanting ray enters the box.
        EXPECT_NEAR(hit->radius_mm, 100.0, 5.0) << spin;
    }
    // Far outside the propeller nothing is hit.
    EXPECT_FALSE(ViewAccess::pick_blade(*view, 2, 2));
}

// A blade whose pitch is not a number has no vertex that is a number and is
// drawn nowhere: a pick on the background finds nothing and one on the
// spinner finds the spinner, not that blade.
TEST_F(ViewTest, PickPassesOverABladeThatIsNotANumber) {
    view->trackball.orientation = quaternion_from_matrix(ViewAccess::axis_view_matrix("x", -1));
    view->spec.pitch_mm = std::numeric_limits<double>::quiet_NaN();
    view->rebuild_model();
    ASSERT_TRUE(view->center.allFinite());
    EXPECT_FALSE(ViewAccess::pick_blade(*view, 2, 2));
    const QPointF spinner = project({-0.03, 0.0, 0.0});
    const auto hit = ViewAccess::pick_blade(*view, spinner.x(), spinner.y());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->part, "spinner");
}

TEST_F(ViewTest, ClickOnABladeReportsItAndOpensTheMenu) {
    view->record_clicks = false;
    view->trackball.orientation = quaternion_from_matrix(ViewAccess::axis_view_matrix("x", -1));
    const QPointF pixel = project({0.0, 0.0873, 0.0});
    press(Qt::LeftButton, pixel.x(), pixel.y());
    release(Qt::LeftButton, pixel.x(), pixel.y());
    ASSERT_EQ(view->menus.size(), 1u);
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("blade_1 を選択 (半径 8"))) << log.last().toStdString();
    EXPECT_TRUE(log.last().endsWith(QStringLiteral(" mm)")));
    {
        struct English {
            English() { set_current_language(LANG_EN); }
            ~English() { set_current_language(LANG_JA); }
        } english;
        press(Qt::LeftButton, pixel.x(), pixel.y());
        release(Qt::LeftButton, pixel.x(), pixel.y());
        EXPECT_TRUE(log.last().startsWith(QStringLiteral("Selected blade_1 (radius 8"))) << log.last().toStdString();
        EXPECT_TRUE(log.last().endsWith(QStringLiteral(" mm)")));
        ASSERT_EQ(view->menus.size(), 2u);
    }
    view->menus.pop_back();

    log.texts.clear();
    press(Qt::LeftButton, 3, 297);
    release(Qt::LeftButton, 3, 297);
    EXPECT_EQ(view->menus.size(), 1u);
    EXPECT_TRUE(log.texts.empty());
}

// A view that runs out of memory when a blade is clicked.
class OutOfMemoryClicks : public RecordingView {
public:
    using RecordingView::RecordingView;

protected:
    void _handle_blade_click(double, double, const QPoint&) override { throw std::bad_alloc(); }
};

// A command of the view that fails for want of memory is told in the user's
// words on the status line, never as the library's "std::bad_alloc", and the
// view stays usable.
TEST_F(ViewTest, ACommandOutOfMemoryIsToldInTheUsersWords) {
    std::unique_ptr<OutOfMemoryClicks> hungry(PropellerGLWidget::create<OutOfMemoryClicks>());
    hungry->resize(400, 300);
    StatusLog said;
    said.attach(*hungry);
    const QPointF pixel(200, 150);  // away from the gizmo
    QMouseEvent down(QEvent::MouseButtonPress, pixel, pixel, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, pixel, pixel, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    hungry->mousePressEvent(&down);
    ASSERT_NO_THROW(hungry->mouseReleaseEvent(&up));
    ASSERT_EQ(said.texts.size(), 1u);
    EXPECT_EQ(said.last().toStdString(), "メモリが足りません");
    EXPECT_FALSE(hungry->left_down);
    const bool wireframe = hungry->wireframe;
    hungry->toggle_wireframe();
    EXPECT_NE(hungry->wireframe, wireframe);
    EXPECT_TRUE(said.last().startsWith(QStringLiteral("表示モード: "))) << said.last().toStdString();
}

// ------------------------------------------------------------------ commands

TEST_F(ViewTest, CommandsReportTheirStatusTexts) {
    key(Qt::Key_W);
    EXPECT_FALSE(view->wireframe);
    EXPECT_EQ(log.last(), QStringLiteral("表示モード: ソリッド"));
    view->toggle_wireframe();
    EXPECT_EQ(log.last(), QStringLiteral("表示モード: ワイヤーサーフェス"));

    key(Qt::Key_Space);
    EXPECT_TRUE(view->spin_enabled);
    EXPECT_EQ(log.last(), QStringLiteral("アニメーション: 回転中 (1200 rpm)"));
    view->toggle_spin();
    EXPECT_EQ(log.last(), QStringLiteral("アニメーション: 回転停止"));

    view->set_blade_count(4);
    EXPECT_EQ(view->spec.n_blades, 4);
    EXPECT_TRUE(view->parts.contains("blade_4"));
    EXPECT_EQ(log.last(), QStringLiteral("ブレード枚数を 4 枚に変更しました"));
    {
        // In English the count stands in a sentence of its own, not among
        // translated words.
        struct English {
            English() { set_current_language(LANG_EN); }
            ~English() { set_current_language(LANG_JA); }
        } english;
        view->set_blade_count(3);
        EXPECT_EQ(log.last(), QStringLiteral("Blade count changed to 3"));
        EXPECT_EQ(view->spec.n_blades, 3);
    }
    view->set_blade_count(4);

    view->spin_enabled = true;
    view->spin_deg = 123.0;
    view->reset_spec();
    EXPECT_EQ(view->spec.n_blades, 2);
    EXPECT_EXACT(view->spin_deg, 0.0);
    EXPECT_TRUE(view->spin_enabled);
    EXPECT_FALSE(view->parts.contains("blade_3"));
    EXPECT_EQ(log.last(), QStringLiteral("プロペラ諸元を既定値にリセットしました"));

    key(Qt::Key_R);
    EXPECT_EQ(log.last(), QStringLiteral("視点をリセットしました"));
    const size_t before = log.texts.size();
    key(Qt::Key_A);
    EXPECT_EQ(log.texts.size(), before);
}

TEST_F(ViewTest, BladeCountChangeKeepsTheStationTable) {
    view->spec.set_blade_table(geometry::BladeTable{{0.2, 20.0, 40.0, 0}, {1.0, 10.0, 10.0, 0}});
    const std::string table = view->spec.blade_json;
    view->set_blade_count(4);
    EXPECT_EQ(view->spec.blade_json, table);
}

// Escape and Q close the window only where the window asks for it (the
// stand-alone viewer); then any modifiers do.
TEST_F(ViewTest, EscapeAndQCloseTheWindowOnlyWhenAskedTo) {
    view->show();
    ASSERT_TRUE(view->isVisible());
    key(Qt::Key_Escape);
    key(Qt::Key_Q);
    EXPECT_TRUE(view->isVisible());
    view->keys_close_window = true;
    key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(view->isVisible());
}

TEST_F(ViewTest, BackgroundSettersKeepTheOtherModesColours) {
    view->set_background_gradient(QColor(1, 2, 3), QColor(4, 5, 6));
    view->set_background_solid(QColor(7, 8, 9));
    EXPECT_FALSE(view->bg_gradient_enabled);
    view->set_background_gradient(QColor(1, 2, 3), QColor(4, 5, 6));
    EXPECT_TRUE(view->bg_gradient_enabled);
    EXPECT_EQ(view->bg_color, QColor(7, 8, 9));
    EXPECT_EQ(view->bg_gradient_top, QColor(1, 2, 3));
    EXPECT_EQ(DEFAULT_BG_SOLID, QColor(10, 15, 31));
    EXPECT_EQ(ViewAccess::background_brush(*view).gradient()->stops().front().second, QColor(1, 2, 3));
}

TEST_F(ViewTest, BackgroundDialogWorksOnTheView) {
    // The colour chooser answers green instead of opening.
    struct GreenChooser : BackgroundSettingsDialog {
        using BackgroundSettingsDialog::BackgroundSettingsDialog;

    protected:
        QColor choose_color(const QColor&, const QString&) override { return QColor(0, 128, 0); }
    };
    GreenChooser dialog(view.get());
    EXPECT_TRUE(dialog.chk_gradient->isChecked());
    dialog.btn_solid->click();
    dialog.chk_gradient->setChecked(false);
    dialog.apply();
    EXPECT_FALSE(view->bg_gradient_enabled);
    EXPECT_EQ(view->bg_color, QColor(0, 128, 0));
    EXPECT_EQ(view->bg_gradient_top, DEFAULT_BG_GRADIENT_TOP);
}

TEST_F(ViewTest, ClearDesignNamesWhatWasRemoved) {
    view->clear_design();
    EXPECT_TRUE(log.texts.empty());

    view->spec.set_blade_table(geometry::BladeTable{{0.2, 20.0, 40.0, 0}, {1.0, 10.0, 10.0, 0}});
    view->clear_design();
    EXPECT_TRUE(view->spec.blade_json.empty());
    EXPECT_EQ(log.last(), QStringLiteral("正面図の寸法表を外しました(パラメトリック形状に戻ります)"));

    view->spec.set_blade_table(geometry::BladeTable{{0.2, 20.0, 40.0, 0}, {1.0, 10.0, 10.0, 0}});
    Eigen::VectorXd r(3), c(3), b(3);
    r << 0.02, 0.07, 0.12;
    c << 0.02, 0.025, 0.01;
    b << 0.9, 0.5, 0.2;
    geometry::apply_blade_design(view->spec, r, c, b, "Larrabee");
    view->clear_design();
    EXPECT_FALSE(view->spec.design);
    EXPECT_TRUE(view->spec.blade_json.empty());
    EXPECT_EQ(log.last(), QStringLiteral("設計データと正面図の寸法表を外しました(パラメトリック形状に戻ります)"));
}

// ------------------------------------------- design dialogs and blade editor

TEST_F(ViewTest, MissingWindowsReportThatTheyAreNotAvailable) {
    FactoryGuard guard;
    view->open_larrabee_dialog();
    EXPECT_EQ(log.last(), QStringLiteral("Larrabee設計ダイアログはまだ利用できません"));
    view->open_quorvel_dialog();
    EXPECT_EQ(log.last(), QStringLiteral("空力設計ダイアログはまだ利用できません"));

    std::vector<std::pair<bool, DrawingView>> notes;
    view->planform_callback = [&](bool on, DrawingView mode) { notes.emplace_back(on, mode); };
    view->spin_enabled = true;
    view->set_planform_mode(true, DrawingView::Side);
    EXPECT_EQ(log.last(), QStringLiteral("寸法エディタはまだ利用できません"));
    EXPECT_FALSE(view->spin_enabled);
    EXPECT_FALSE(view->planform_active());
    EXPECT_EQ(view->planform_mode(), DrawingView::Front);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_FALSE(notes[0].first);
}

TEST_F(ViewTest, DesignDialogsComeFromTheirFactories) {
    FactoryGuard guard;
    PropellerGLWidget* seen_view = nullptr;
    QWidget* seen_parent = nullptr;
    propeller_view_factories().larrabee_dialog = [&](PropellerGLWidget* v, QWidget* parent) {
        seen_view = v;
        seen_parent = parent;
        auto dialog = std::make_unique<QDialog>(parent);
        QTimer::singleShot(0, dialog.get(), &QDialog::reject);
        return dialog;
    };
    view->open_larrabee_dialog();
    EXPECT_EQ(seen_view, view.get());
    EXPECT_EQ(seen_parent, view->window());
}

class PlanformTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        testing::register_fake_planform_editor(editor);
        view->planform_callback = [this](bool on, DrawingView mode) { notes.emplace_back(on, mode); };
    }

    FactoryGuard guard;
    FakePlanformEditor* editor = nullptr;
    std::vector<std::pair<bool, DrawingView>> notes;
};

TEST_F(PlanformTest, SideModeStopsTheSpinSnapsAndNotifies) {
    EXPECT_EQ(view->planform_mode(), DrawingView::Front);
    EXPECT_FALSE(view->planform_active());
    EXPECT_EQ(editor, nullptr) << "created only on request";

    view->spin_enabled = true;
    view->spin_deg = 77.0;
    view->set_planform_mode(true, DrawingView::Side);
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(view->spin_enabled);
    EXPECT_EXACT(view->spin_deg, 0.0);
    EXPECT_TRUE(ViewAccess::anim_active(*view));
    EXPECT_TRUE(ViewAccess::anim_target(*view).isApprox(Eigen::Quaterniond::Identity()) ||
                ViewAccess::anim_target(*view).coeffs().isApprox(-Eigen::Quaterniond::Identity().coeffs()));
    EXPECT_EQ(editor->activations, 1) << "the snap hook does not open it a second time";
    EXPECT_FALSE(ViewAccess::auto_snap(*view));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], std::make_pair(true, DrawingView::Side));

    view->set_planform_mode(false);
    EXPECT_EQ(notes.back(), std::make_pair(false, DrawingView::Side));
}

TEST_F(PlanformTest, ClosingBeforeAnyEditorCreatesAHiddenOne) {
    view->set_planform_mode(false);
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(notes.back(), std::make_pair(false, DrawingView::Front));
}

TEST_F(PlanformTest, SnapsOpenTheMatchingEditorAndADragClosesIt) {
    view->show();
    paint_gizmo();
    view->snap_view(QStringLiteral("x"), -1.0);
    ASSERT_TRUE(view->planform_active());
    EXPECT_EQ(view->planform_mode(), DrawingView::Front);
    view->snap_view(QStringLiteral("y"), 1.0);
    EXPECT_EQ(view->planform_mode(), DrawingView::Side);

    const Eigen::Quaterniond target = ViewAccess::anim_target(*view);
    view->set_planform_mode(true, DrawingView::Front, false);
    EXPECT_TRUE(ViewAccess::anim_target(*view).coeffs() == target.coeffs()) << "no snap without snap";
    EXPECT_EQ(view->planform_mode(), DrawingView::Front);

    log.texts.clear();
    press(Qt::LeftButton, 100, 200);
    move(Qt::LeftButton, 110, 200);
    move(Qt::LeftButton, 120, 200);
    release(Qt::LeftButton, 120, 200);
    EXPECT_FALSE(view->planform_active());
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_EQ(log.texts[0], QStringLiteral("プロペラを回したので正面図の寸法編集を終了しました"));
}

}  // namespace
}  // namespace halvane
