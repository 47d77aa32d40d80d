// The OpenGL propeller view: the propeller's part meshes drawn lit from
// display lists on a painted background, a camera turned by a virtual
// trackball, panned and zoomed with the mouse and snapped to the six standard
// views from an axis gizmo, blade picking with the propeller menu, the
// editing commands, a translucent model tree over the viewport, and the hooks
// to the design dialogs and the blade dimension editor.
//
// It is the base class of every modelling view: every member operation is
// virtual and calls between them go through the object. Construction is in
// two steps: the constructor sets the state, initialise() (called by create(),
// or at the latest when the view is first shown) builds the first geometry
// and the model tree through the overridable operations.
//
// The world frame is the propeller's own, in metres: X the rotation axis (the
// propeller faces -X), Y up. Input handlers and commands change state only;
// the 16 ms tick repaints when the picture changed (a spin, the snap
// animation, a drag, a model or display change), so an idle view costs next
// to nothing.
#pragma once

#include <QColor>
#include <QOpenGLWidget>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <Eigen/Core>
#include <Eigen/Geometry>
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/error_message.h"
#include "common/ordered_map.h"
#include "common/ui/view_background.h"
#include "geometry3d/part_geometry.h"
#include "geometry3d/part_mesh.h"
#include "geometry3d/trackball.h"
#include "propeller/geometry.h"
#include "view3d/ui/planform_editor_base.h"
#include "view3d/ui/view_constants.h"

class QBrush;
class QDialog;
class QOpenGLFunctions_2_1;
class QPainter;

namespace halvane {

class ModelTreeBase;
class PropellerGLWidget;

// ------------------------------------------------------------ free functions

// Spin speed of a new view, revolutions per minute.
inline constexpr double DEFAULT_RPM = 1200.0;

// Camera attitude of a new or reset view: a three-quarter view from in front
// of and above the propeller.
Eigen::Quaterniond default_orientation();

// ------------------------------------------------- factories of later windows

// The design dialogs and the blade dimension editor are registered here by the
// code that builds them; the view only asks. A missing entry makes the
// command report that the window is not available.
// LarrabeeDialog / QuorvelDialog (view, parent window); the view runs the
// dialog modally and ignores its result.
using DesignDialogFactory = std::function<std::unique_ptr<QDialog>(PropellerGLWidget* view, QWidget* parent)>;

struct PropellerViewFactories {
    DesignDialogFactory larrabee_dialog;
    DesignDialogFactory quorvel_dialog;
    // PropPlanformEditor(view): a hidden child widget of the view.
    std::function<PlanformEditorBase*(PropellerGLWidget* view)> planform_editor;
};
PropellerViewFactories& propeller_view_factories();

// A click target of the gizmo: the end (axis, sign) drawn at (x, y).
struct GizmoHitTarget {
    QString axis;
    int sign = 1;
    double x = 0.0;
    double y = 0.0;
    double radius = 0.0;
};

// A pick ray in the coordinates of the part meshes: the point under the
// pointer on the near plane and the unit direction away from the viewer.
struct PickRay {
    Eigen::Vector3d origin = Eigen::Vector3d::Zero();
    Eigen::Vector3d direction = Eigen::Vector3d::UnitZ();
};

// A picked part and the radius (mm) of the point where the ray enters its box.
struct PickResult {
    std::string part;
    double radius_mm = 0.0;
};

// -------------------------------------------------------------------- view

class PropellerGLWidget : public QOpenGLWidget, public BackgroundView {
    Q_OBJECT

public:
    using StatusCallback = std::function<void(const QString&)>;
    using PlanformCallback = std::function<void(bool on, DrawingView mode)>;

    explicit PropellerGLWidget(QWidget* parent = nullptr);
    ~PropellerGLWidget() override;

    // A view constructed and initialised.
    template <class View = PropellerGLWidget, class... Args>
    static View* create(Args&&... args) {
        auto* view = new View(std::forward<Args>(args)...);
        view->initialise();
        return view;
    }

    // The second construction step: the class's display mode, the first
    // geometry, the model tree and the started timer. Runs once; later calls
    // do nothing.
    void initialise();
    bool initialised() const { return _initialised; }

    // ---- class values (a derived view replaces them)
    virtual bool DEFAULT_WIREFRAME() const { return true; }
    // Letter shown for each internal axis: the rotation axis as Y, up as Z.
    virtual const AxisMap<QString>& GIZMO_AXIS_LABELS() const;
    // Colour by shown letter.
    virtual const AxisMap<QColor>& GIZMO_AXIS_COLORS() const;
    // End of each axis that carries the letter and the filled ball.
    virtual const AxisMap<int>& GIZMO_LABEL_SIGNS() const;
    // Names of the three rebuild steps, in the order of the report calls.
    virtual QStringList REBUILD_STEPS() const;

    // ---- geometry and the frame timer
    virtual void reset_geometry();
    // The propeller's lengths as drawn over its lengths in spec: 1 here; the
    // aircraft view draws its nose propeller at the airframe's diameter.
    virtual double drawn_length_scale() const { return 1.0; }
    // Regenerates the model from the view's records after code outside the
    // view changed them; an error leaves the old model and passes to the
    // caller. `report` is called after each step of the rebuild (for a
    // progress display).
    void rebuild_model(const std::function<void()>& report = {}) { _rebuild_propeller(report); }
    // Starts (true) or stops the 16 ms frame timer; a started timer measures
    // its first step from now. Only the view on screen needs it running.
    void set_frame_timer(bool running);
    // The frame timer's pace: TICK_MS while the picture changes, IDLE_TICK_MS
    // once it has stood still for IDLE_TICKS ticks (nothing spins, turns or
    // was changed), so that an untouched view wakes five times a second
    // instead of sixty. Input to the view, a changed frame and
    // `resume_frames` bring back TICK_MS.
    static constexpr int TICK_MS = 16;
    static constexpr int IDLE_TICK_MS = 200;
    static constexpr int IDLE_TICKS = 30;
    // For code outside the view that has just changed what it shows (the
    // camera, the display mode, the spin): its next frame comes within
    // TICK_MS even after the view stood still.
    void resume_frames();

    // ---- camera and standard views
    virtual void reset_view();
    virtual void snap_view(const QString& axis, double sign);

    // ---- propeller menu and commands
    virtual void show_propeller_menu(const QPoint& global_pos);
    virtual void edit_spec();
    virtual void edit_blade_count();
    virtual void set_blade_count(int n);
    virtual void edit_rotation();
    // Replaces the model by the defaults once replace_callback, when set,
    // agrees.
    void reset_spec();
    virtual void toggle_wireframe();
    virtual void toggle_spin();

    // ---- design dialogs and the blade dimension editor
    virtual void open_larrabee_dialog();
    virtual void open_quorvel_dialog();
    virtual void clear_design();
    // The editor, created on the first call; null while no editor is
    // registered.
    virtual PlanformEditorBase* planform_editor();
    // The editors made so far take in what is typed but not yet entered.
    // When a box of an open editor cannot read its text (empty, beyond its
    // range, grouped), nothing is taken in: that box is focused with the text
    // as typed, and the line that tells it (typed_numbers_refusal) is given
    // for the caller to show before it stays where it is.
    virtual std::optional<QString> commit_pending_edits();
    virtual bool planform_active() const;
    // The drawing of the editor: front or side.
    virtual DrawingView planform_mode() const;
    virtual void set_planform_mode(bool on, DrawingView mode = DrawingView::Front, bool snap = true,
                                   bool notify = true);
    virtual void refresh_planform();
    // The editor shown over the view, or null.
    virtual PlanformEditorBase* active_overlay() const;
    // Lays the model tree out again: the open editor placed its boxes, which
    // the tree keeps clear of.
    void layout_model_tree();

    // ---- fields
    Trackball trackball;
    double pan_x = 0.0;
    double pan_y = 0.0;
    double zoom = DEFAULT_ZOOM;
    bool left_down = false;
    bool right_down = false;
    std::pair<double, double> last_mouse{0.0, 0.0};
    bool wireframe = true;
    StatusCallback status_callback;
    bool spin_enabled = false;
    double rpm = DEFAULT_RPM;
    double spin_direction = 1.0;
    double spin_deg = 0.0;
    geometry::PropellerSpec spec;
    PartMeshMap parts;
    OrderedMap<std::string, MeshVertices> normals;
    OrderedMap<std::string, PartBounds> part_bounds;
    Eigen::Vector3d center = Eigen::Vector3d::Zero();
    double model_radius = 1.0;
    ModelTreeBase* model_tree = nullptr;
    // Escape and Q close the window that holds the view: the habit of the
    // stand-alone viewer, which turns it on. Off in the application, whose
    // main window holds the user's unsaved work.
    bool keys_close_window = false;
    PlanformCallback planform_callback;
    // Called after the model tree or a load changed the view's records, so
    // that the window brings its summary and entries up to date.
    std::function<void()> model_changed_callback;
    // Asked before a command replaces the whole model (reset_spec): false
    // keeps the model as it is. Unset, the model is replaced unasked.
    std::function<bool()> replace_callback;

    // Seconds of the monotonic clock that the tick measures with.
    static double monotonic_seconds();

signals:
    // The model was built anew from `spec`: every edit of the propeller in
    // place (menu, dialogs, the dimension editor, a load from the library,
    // code outside the view through rebuild_model) ends in that rebuild.
    // A derived view that builds its own model (the aircraft view) does not
    // send it.
    void propeller_changed();

protected:
    // ---- state, geometry and drawing
    // What reset_spec does once agreed: the default model, rebuilt.
    virtual void _reset_to_defaults();
    virtual ModelTreeBase* _create_model_tree();
    virtual void _on_tick();
    // Regenerates the meshes from spec; report (when given) is called before
    // each of the three steps. The new meshes, normals and bounds replace the
    // old ones together, after everything is built, so a paint in a report
    // call draws the old model whole; an error leaves the old model.
    virtual void _rebuild_propeller(const std::function<void()>& report = {});
    virtual void _prepare_geometry();
    virtual QBrush _background_brush() const;
    virtual void _layout_model_tree();
    // The stretch of the view's height that the model tree at its left takes:
    // where it starts and how tall it may be.
    struct TreeBand {
        int top = 10;
        int height = 0;
    };
    // For a tree at most `max_width` wide: from 10 px below the view's top
    // down to 10 px above its bottom, at least 120 px; over an open editor,
    // the tallest stretch of that which none of its boxes, buttons and
    // captions in the tree's column takes.
    TreeBand _model_tree_band(int max_width) const;
    virtual void _draw_model();
    virtual void _rebuild_display_lists();
    virtual void _draw_part(const MeshVertices& verts, const std::vector<Quad>& quads,
                            const std::vector<Tri>& tris, const MeshVertices& normals, const Rgb& color);
    // A line width or point size of `logical` pixels for OpenGL, at the
    // screen's current scale.
    float _line_width(double logical) const;

    // ---- camera
    virtual void _setup_projection();
    virtual void _setup_view();
    virtual void _update_anim();

    // ---- axis gizmo and standard views
    virtual QPoint _gizmo_center() const;
    virtual void _draw_gizmo(QPainter& painter);
    virtual std::optional<std::pair<QString, int>> _gizmo_hit_test(double mx, double my) const;
    // Camera rotation (rows: right, up, towards the viewer) of the standard
    // view from the side `sign` of `axis` ("x", "y" or "z"; others throw).
    static Eigen::Matrix3d _axis_view_matrix(const QString& axis, double sign);
    virtual void _on_snapped(const QString& axis, double sign);

    // ---- picking
    virtual PickRay _pick_ray(double mx, double my) const;
    virtual std::optional<PickResult> _pick_blade(double mx, double my) const;
    virtual void _handle_blade_click(double mx, double my, const QPoint& global_pos);

    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // Reports through status_callback when one is set.
    void report_status(const QString& text) const;
    // Runs a command; an error is reported instead of leaving the event loop.
    template <class F>
    void guarded(F&& command);
    // The OpenGL functions of the current context (null before initializeGL
    // or without OpenGL 2.1).
    QOpenGLFunctions_2_1* gl() const { return _gl; }
    // The background changed: the next frame paints it.
    void background_changed() override { update(); }

    // The values the picture depends on, as bit patterns: the tick repaints
    // when they differ from those of its last repaint request, so that a
    // field written directly (by a window, a dialog, a drag) shows on the
    // next tick, and an unchanged view is not drawn again. A derived view
    // appends its own after the base's.
    using FrameValues = std::vector<std::uint64_t>;
    virtual void _frame_values(FrameValues& values) const;
    static void _add_frame_value(FrameValues& values, double value);

    // Whether the open editors may be left or filled anew: what is typed
    // there is taken in, or a text a box cannot read is told on the status
    // line and the editors stay as they are, that box focused.
    bool _may_change_editors();

    // ---- state the derived views share
    // Where the pending left press went down; empty without one.
    std::optional<QPointF> _press_pos;
    bool _dragged = false;
    // A snap animation runs.
    bool _anim_active = false;
    OrderedMap<std::string, unsigned int> _display_lists;
    bool _lists_dirty = true;
    PlanformEditorBase* _planform = nullptr;
    // A snap asked for by a dimension mode, not by the user.
    bool _auto_snap = false;

private:
    friend struct PropellerViewTestAccess;

    void _apply_geometry(PreparedGeometry geometry);
    void _run_design_dialog(const DesignDialogFactory& factory, const QString& unavailable);
    void _delete_display_lists();
    void _release_gl();
    void _note_painted_frame();
    // Sets the running frame timer's interval; a stopped timer stays stopped.
    void _set_tick_pace(int ms);

    // The pending left press was taken by the gizmo: its release is no click.
    bool _gizmo_press = false;
    std::vector<GizmoHitTarget> _gizmo_hit_targets;
    Eigen::Quaterniond _anim_start = Eigen::Quaterniond::Identity();
    Eigen::Quaterniond _anim_target = Eigen::Quaterniond::Identity();
    double _anim_t = 0.0;
    double _last_time = 0.0;
    QTimer* _timer = nullptr;
    // Ticks in a row whose frame was the one already drawn.
    int _still_ticks = 0;
    // _frame_values at the last repaint request of the tick or the last paint,
    // and the tick's working buffer.
    FrameValues _requested_frame;
    FrameValues _tick_frame;
    bool _initialised = false;
    QOpenGLFunctions_2_1* _gl = nullptr;
    QMetaObject::Connection _context_connection;
};

template <class F>
void PropellerGLWidget::guarded(F&& command) {
    try {
        command();
    } catch (const std::exception& e) {
        report_status(QString::fromStdString(error_message(e)));
    }
}

}  // namespace halvane
