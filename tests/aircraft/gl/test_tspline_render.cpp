// What the T-spline wireframe window draws: each layer in its colour where
// the orbit camera projects it, each switch taking its layer out of the next
// frame, and the launcher running the window modally.
#include <QApplication>
#include <QCheckBox>
#include <QMatrix4x4>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "aircraft/tspline_fixture.h"
#include "aircraft/ui/tspline_launcher.h"
#include "aircraft/ui/tspline_wireframe.h"
#include "support/test_support.h"
#include "support/ui/scripted_prompts.h"
#include "view3d/ui/view_constants.h"
#include "support/ui/event_wait.h"

namespace halvane {
namespace {

namespace fx = tspline::fixture;

// Where the widget's camera puts a model point, in logical pixels.
QPointF project(const IgaWireframeWidget& v, const tspline::Point3& p) {
    QMatrix4x4 m;
    m.perspective(40.0f, float(v.width()) / float(std::max(v.height(), 1)), 0.01f, float(50.0 * v.radius));
    m.translate(float(v.pan_x), float(v.pan_y), float(-v.radius * v.distance));
    m.rotate(float(v.pitch), 1, 0, 0);
    m.rotate(float(v.yaw), 0, 1, 0);
    m.translate(float(-v.center[0]), float(-v.center[1]), float(-v.center[2]));
    const QVector3D ndc = m.map(QVector3D(float(p[0]), float(p[1]), float(p[2])));
    return {(ndc.x() + 1.0) / 2.0 * v.width(), (1.0 - ndc.y()) / 2.0 * v.height()};
}

// The pixel near `at` (3 x 3 logical pixels) that `score` likes best.
QColor best_near(const QImage& frame, QPointF at, const std::function<int(QColor)>& score) {
    const double ratio = frame.devicePixelRatio();
    QColor best(0, 0, 0);
    int best_score = -1000;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = int((at.x() + dx) * ratio), y = int((at.y() + dy) * ratio);
            if (x < 0 || y < 0 || x >= frame.width() || y >= frame.height()) continue;
            const QColor c(frame.pixel(x, y));
            if (score(c) > best_score) best_score = score(c), best = c;
        }
    }
    return best;
}

int redness(QColor c) { return c.red() - std::max(c.green(), c.blue()); }
int greenness(QColor c) { return c.green() - std::max(c.red(), c.blue()); }
int blueness(QColor c) { return c.blue() - c.red(); }
int orangeness(QColor c) { return c.red() - c.blue(); }

class TSplineRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() { set_default_surface_format(); }

    void SetUp() override {
        dialog = std::make_unique<IgaWireframeDialog>(
            std::make_shared<const tspline::TSSurface>(tspline::parse_iga(fx::bilinear_grid(3, 3).bytes(), "g.iga")));
        dialog->resize(700, 420);
        dialog->show();
        ASSERT_TRUE(halvane::testing::window_exposed(dialog.get()));
    }
    // Only the named layers.
    void only(std::initializer_list<const char*> names) {
        for (auto* b : dialog->findChildren<QCheckBox*>()) {
            bool on = false;
            for (const char* n : names) on = on || b->text() == QString::fromUtf8(n);
            b->setChecked(on);
        }
    }
    QImage frame() { return dialog->view->grabFramebuffer(); }

    std::unique_ptr<IgaWireframeDialog> dialog;
};

TEST_F(TSplineRender, AxisTipsInTheirColoursAndTheAxesSwitch) {
    IgaWireframeWidget& v = *dialog->view;
    only({"座標軸"});
    const double l = v.radius * 0.28 * 0.85;
    QImage with_axes = frame();
    const QPointF x_tip = project(v, {l, 0, 0}), y_tip = project(v, {0, l, 0}), z_tip = project(v, {0, 0, l});
    EXPECT_GT(redness(best_near(with_axes, x_tip, redness)), 100);
    EXPECT_GT(greenness(best_near(with_axes, y_tip, greenness)), 100);
    EXPECT_GT(blueness(best_near(with_axes, z_tip, blueness)), 100);
    only({});
    QImage without = frame();
    for (QPointF tip : {x_tip, y_tip, z_tip}) {
        const QColor c = best_near(without, tip, [](QColor c) { return c.red() + c.green() + c.blue(); });
        EXPECT_LT(c.red() + c.green() + c.blue(), 60) << c.name().toStdString();
    }
}

TEST_F(TSplineRender, NetworkFacesAndIsoCurvesEachFollowTheirSwitch) {
    IgaWireframeWidget& v = *dialog->view;
    // The edge between vertices 0 (0, 0, 0) and 1 (1, 0, 0.3): its midpoint.
    const auto& points = v.surface->control_points;
    const auto a = points.at(0).position(), b = points.at(1).position();
    const QPointF mid = project(v, {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2});
    only({"制御ネット"});
    EXPECT_GT(orangeness(best_near(frame(), mid, orangeness)), 120);
    only({"T-mesh / 要素境界"});
    EXPECT_GT(blueness(best_near(frame(), mid, blueness)), 120);
    // An interior iso-curve point of the first element.
    const QPointF iso = project(v, v.surface->bezier_elements[0].evaluate(0.4, 0.5));
    only({"Bézier / NURBS 曲面線"});
    EXPECT_GT(greenness(best_near(frame(), iso, greenness)), 80);
    only({});
    EXPECT_LT(greenness(best_near(frame(), iso, greenness)), 20);
}

TEST(TSplineLauncherRun, RunsTheWindowModallyOverTheEditorsWindow) {
    set_default_surface_format();
    testing::TempDir dir;
    const auto path = dir.path() / "body.iga";
    testing::write_file(path, fx::quarter_cylinder().bytes());
    testing::ScriptedPrompts prompts;
    prompts.paths = {QString::fromStdString(path.string())};
    QWidget top;
    auto* editor = new QWidget(&top);
    QString title;
    QWidget* parent = nullptr;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = qobject_cast<IgaWireframeDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        poll.stop();
        title = d->windowTitle();
        parent = d->parentWidget();
        d->close();
    });
    poll.start();
    open_recumbent_iga(editor, prompts);
    EXPECT_EQ(title, QStringLiteral("IGA ワイヤーフレーム — body.iga"));
    EXPECT_EQ(parent, &top);
}

}  // namespace
}  // namespace halvane
