// Helpers of the propeller view tests: a view that records the calls the
// tests look for, a recorder of status messages, a stand-in dimension editor,
// and a way to answer the modal dialogs and menus the commands open.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "geometry3d/quaternion.h"
#include "geometry3d/view_math.h"
#include "propeller/ui/model_tree.h"
#include "propeller/ui/propeller_view.h"
#include "support/test_support.h"
#include "view3d/ui/planform_editor_base.h"

namespace halvane {

// Names a drawing in test failure messages.
inline void PrintTo(DrawingView drawing, std::ostream* out) {
    *out << (drawing == DrawingView::Plan ? "plan" : drawing == DrawingView::Front ? "front" : "side");
}

}  // namespace halvane

namespace halvane::testing {

// Collects what the view reports through status_callback.
struct StatusLog {
    std::vector<QString> texts;
    void attach(PropellerGLWidget& view) {
        view.status_callback = [this](const QString& text) { texts.push_back(text); };
    }
    QString last() const { return texts.empty() ? QString() : texts.back(); }
};

// A view that records clicks, menus and spec edits instead of opening the
// real menu and dialog (both are modal).
class RecordingView : public PropellerGLWidget {
public:
    using PropellerGLWidget::PropellerGLWidget;

    struct Click {
        double x, y;
    };
    std::vector<Click> clicks;
    std::vector<QPoint> menus;
    int spec_edits = 0;
    bool record_clicks = true;
    bool record_menus = true;

    void show_propeller_menu(const QPoint& global_pos) override {
        if (record_menus) {
            menus.push_back(global_pos);
            return;
        }
        PropellerGLWidget::show_propeller_menu(global_pos);
    }
    void edit_spec() override { ++spec_edits; }

    // Mouse events are protected on QWidget; the tests send them directly.
    using PropellerGLWidget::mouseMoveEvent;
    using PropellerGLWidget::mousePressEvent;
    using PropellerGLWidget::mouseReleaseEvent;
    using PropellerGLWidget::wheelEvent;
    using PropellerGLWidget::keyPressEvent;

protected:
    void _handle_blade_click(double mx, double my, const QPoint& global_pos) override {
        if (record_clicks) {
            clicks.push_back({mx, my});
            return;
        }
        PropellerGLWidget::_handle_blade_click(mx, my, global_pos);
    }
};

// A dimension editor that only keeps its state.
class FakePlanformEditor : public PlanformEditorBase {
public:
    explicit FakePlanformEditor(QWidget* view) : PlanformEditorBase(view) { hide(); }
    void set_active(bool on, std::optional<DrawingView> mode = std::nullopt) override {
        if (mode) mode_ = *mode;
        setVisible(on);
        ++activations;
    }
    void refresh() override { ++refreshes; }
    DrawingView view_mode() const override { return mode_; }

    DrawingView mode_ = DrawingView::Front;
    int activations = 0;
    int refreshes = 0;
};

// Registers the stand-in editor; `editor` receives it when the view makes it.
inline void register_fake_planform_editor(FakePlanformEditor*& editor) {
    propeller_view_factories().planform_editor = [&editor](PropellerGLWidget* view) {
        editor = new FakePlanformEditor(view);
        return editor;
    };
}

// Runs `answer` on the next modal dialog (or popup menu) that opens, from the
// event loop the dialog runs.
inline void when_modal_opens(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        QWidget* widget = QApplication::activeModalWidget();
        if (!widget) widget = QApplication::activePopupWidget();
        if (!widget) return;
        timer->stop();
        timer->deleteLater();
        answer(widget);
    });
    timer->start();
}

// The widget pixel (logical, origin top left) at which the view's camera
// draws the model point p, built independently of the view's own code.
inline QPointF project_model_point(const PropellerGLWidget& view, const Eigen::Vector3d& p) {
    const double w = view.width(), h = view.height();
    Eigen::Quaterniond q = view.trackball.orientation;
    Eigen::Matrix4d r = Eigen::Matrix4d::Identity();
    r.topLeftCorner<3, 3>() = rotation_matrix(q);
    const double d = view.zoom * view.model_radius * 2.2;
    const Eigen::Matrix4d m = perspective_matrix(40.0, w / h, 0.01, 100.0) *
                              look_at_matrix({0, 0, d}, {0, 0, 0}, {0, 1, 0}) *
                              translate_matrix(view.pan_x, view.pan_y, 0) * r * rotate_x_matrix(view.spin_deg) *
                              translate_matrix(-view.center[0], -view.center[1], -view.center[2]);
    Eigen::Vector4d clip = m * Eigen::Vector4d(p[0], p[1], p[2], 1.0);
    clip /= clip[3];
    return QPointF((clip[0] + 1.0) / 2.0 * w, (1.0 - clip[1]) / 2.0 * h);
}

// Mean of the loop points of one blade section (station 0 at the root; the
// default mesh has 36 points per loop): a point inside the blade.
inline Eigen::Vector3d section_centre(const PartMesh& blade, int station, int n_prof = 36) {
    return blade.vertices.middleRows(station * n_prof, n_prof).colwise().mean().transpose();
}

// Sends the tree decoration images to a temporary folder instead of the
// folder beside the test program.
inline void use_temp_tree_icon_dir() {
    static TempDir dir;
    set_tree_icon_dir(QString::fromStdString((dir.path() / ".tree_icons").string()));
}

// Resets the registered factories when a test ends.
struct FactoryGuard {
    FactoryGuard() = default;
    ~FactoryGuard() { propeller_view_factories() = PropellerViewFactories{}; }
    FactoryGuard(const FactoryGuard&) = delete;
    FactoryGuard& operator=(const FactoryGuard&) = delete;
};

}  // namespace halvane::testing
