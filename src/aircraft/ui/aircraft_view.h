// The aircraft modelling view of the glider and human-powered-aircraft modes:
// the propeller view's camera, compass, display lists, background and
// solid/wire switching, showing the part mesh map of an airframe instead of a
// propeller. Only the nose propeller spins. It adds the pilot figure, seam
// lines, user part colours and hiding, a hover highlight, part and propeller
// menus, the plan/front/side dimension editors, the panel-method display with
// its background meshing, and the analysis results drawn over the model.
//
// Frame: every mesh, seam line, pick ray and overlay point is in the analysis
// frame (X span, right wing +X; Y up; Z aft, nose at -Z), in metres. The
// compass names the axes as the modelling frame does (X span, Y aft, Z up).
//
// Construction is in two steps like every modelling view: construct, then
// initialise() (PropellerGLWidget::create does both):
//     auto* glider = PropellerGLWidget::create<AircraftGLWidget>(aircraft::AircraftKind::Glider, parent);
//     auto* hpa = PropellerGLWidget::create<AircraftGLWidget>(aircraft::AircraftKind::Hpa, parent);
// then install status_callback and planform_callback.
//
// Shape serial: _panel_serial counts the rebuilds of the part mesh map. The
// solid lists, panel meshes, panel lists and pick faces each remember the
// serial they were made for (-1: none) and are compared with it for equality.
//
// Threads: everything runs on the GUI thread except the body of the
// background panel meshing task (PanelMeshTask), which runs on Qt's global
// thread pool, works on its own copy of the parts, and hands its result back
// through the queued signal of PanelPrefetchHub. A task stops at the next
// part as soon as the hub's serial moves on or the view goes away.
#pragma once

#include <QObject>
#include <QPointF>
#include <QRunnable>
#include <QString>
#include <QStringList>
#include <Eigen/Core>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "aircraft/panel_export.h"
#include "common/ordered_map.h"
#include "propeller/ui/propeller_view.h"
#include "wing/analysis_overlay.h"

class QTimer;

namespace halvane {

class AircraftGLWidget;

// ------------------------------------------------------------- vocabulary

// Part name -> Japanese display name, in table order.
const std::vector<std::pair<std::string, QString>>& PART_LABELS();
// What the user sees for a part: the table's label; "プロペラブレード " and
// the blade number for "prop_blade_<n>"; any other name unchanged.
QString part_label(const std::string& name);

// Default colour of the panel display's mesh lines.
inline constexpr Rgb PANEL_LINE_COLOR{0.92, 0.97, 1.0};
// The "線の色" submenu: preset name and colour, in menu order.
const std::vector<std::pair<QString, Rgb>>& PANEL_LINE_PRESETS();

// --------------------------------------------------- factories of editors

// The dimension editors drawn over the view are registered here by the code
// that builds them; until one is registered the mode that needs it reports
// that the editor is not available. Each factory makes a hidden child widget
// of the view (the view is its only argument and its parent).
struct AircraftViewFactories {
    // Plan-view and front-view editor (view_mode plan or front).
    std::function<PlanformEditorBase*(AircraftGLWidget* view)> planform_editor;
    // Side-view fuselage section editor (view_mode side).
    std::function<PlanformEditorBase*(AircraftGLWidget* view)> fuselage_editor;
};
AircraftViewFactories& aircraft_view_factories();

// ------------------------------------------------------ panel meshes

// The panel meshes of the panelled parts, one SurfacePanels per part (its
// vertex indices local to the part), in part map order. A part that has no
// face the panel mesh accepts is left out and named in `skipped`.
struct PanelSurfaceMap {
    OrderedMap<std::string, aircraft::SurfacePanels> surfaces;
    std::vector<std::string> skipped;
};
using PanelSurfaceMapPtr = std::shared_ptr<const PanelSurfaceMap>;

// Meshes the parts one by one with quadrilateral_surface. `keep_going` is
// asked before each part (a false answer stops and returns nothing);
// `progress` (when given) gets (i, n + 1, part_label) before part i of n.
// A part without a usable face is skipped and listed, not an error.
std::optional<PanelSurfaceMap> mesh_panel_parts(
    const PartMeshMap& parts, const std::function<bool()>& keep_going = {},
    const std::function<void(int done, int total, const QString& name)>& progress = {});

// State that the view shares with its background tasks: the serial of the
// shape for which the view last started a task, and the hub to deliver to
// (null once the view is gone). Only the GUI thread writes either.
struct PanelPrefetchShared {
    std::atomic<int> serial{0};
    std::mutex mutex;  // guards hub against the view's destruction
    class PanelPrefetchHub* hub = nullptr;
};

// Receives finished background meshes on the GUI thread.
class PanelPrefetchHub : public QObject {
    Q_OBJECT

public:
    explicit PanelPrefetchHub(QObject* parent = nullptr);
    ~PanelPrefetchHub() override;

    int serial() const { return shared->serial.load(); }
    void set_serial(int value) { shared->serial.store(value); }

    std::shared_ptr<PanelPrefetchShared> shared;

signals:
    void ready(int serial, halvane::PanelSurfaceMapPtr surfaces);
};

// Meshes the parts of one shape on a pool thread; deleted by the pool.
class PanelMeshTask : public QRunnable {
public:
    PanelMeshTask(std::shared_ptr<PanelPrefetchShared> shared, int serial, PartMeshMap parts);
    void run() override;

    std::shared_ptr<PanelPrefetchShared> hub;
    int serial = 0;
    PartMeshMap parts;
};

// ----------------------------------------------------------- pick faces

struct PickFaces {
    Eigen::Matrix<double, Eigen::Dynamic, 3, Eigen::RowMajor> vertices;
    Eigen::Matrix<std::int64_t, Eigen::Dynamic, 3, Eigen::RowMajor> triangles;
};

// ------------------------------------------------------------------ view

class AircraftGLWidget : public PropellerGLWidget {
    Q_OBJECT

public:
    // (done, total, message) of load_airframe.
    using LoadProgress = std::function<void(int done, int total, const QString& message)>;
    // (done, total, step name) of the panel display build.
    using PanelProgress = std::function<void(int done, int total, const QString& name)>;

    // The view starts with the preset airframe of its kind. Call initialise()
    // (or use create) before use.
    explicit AircraftGLWidget(aircraft::AircraftKind kind = aircraft::AircraftKind::Glider, QWidget* parent = nullptr);
    ~AircraftGLWidget() override;

    // ---- class values
    bool DEFAULT_WIREFRAME() const override { return true; }
    // Modelling-frame letters: internal x -> "x", y -> "z", z -> "y".
    const AxisMap<QString>& GIZMO_AXIS_LABELS() const override;
    // x -> -1, y -> +1, z -> +1.
    const AxisMap<int>& GIZMO_LABEL_SIGNS() const override;
    // The three rebuild steps: entries 2, 3 and 4 of LOAD_STEPS.
    QStringList REBUILD_STEPS() const override;
    static constexpr double DEFAULT_AIRCRAFT_ZOOM = 0.95;
    static constexpr int PANEL_PREFETCH_DELAY_MS = 600;
    // Parts that picking ignores: the pilot figure.
    static const std::vector<std::string>& PICK_SKIP_PARTS();
    // Part -> (dimension mode, menu text) of the part menu.
    static const std::vector<std::pair<std::string, std::pair<DrawingView, QString>>>& PART_EDIT_MODES();
    // Progress texts of load_airframe, one per step.
    static const QStringList& LOAD_STEPS();

    // ---- view and dimension editors
    // Also leaves an open editing drawing first (kept, and nothing reset,
    // while a box there holds a text it cannot read).
    void reset_view() override;
    // The rebuild after a design dialog applied its blade: the nose propeller
    // is drawn at the designed diameter, which becomes the airframe's.
    void reset_geometry() override;
    // The airframe's propeller diameter over the record's (1 without a nose
    // propeller).
    double drawn_length_scale() const override;
    // Plan/front editor, made on first request (null while none is registered).
    PlanformEditorBase* planform_editor() override;
    // Side-view fuselage editor, likewise.
    virtual PlanformEditorBase* fuselage_editor();
    // The plan and side editors made so far take in pending text, or the
    // open one tells a text a box there cannot read.
    std::optional<QString> commit_pending_edits() override;
    // A plan/front or side editor is open (shown in the view).
    bool planform_active() const override;
    // Side, else the plan editor's last drawing, else plan.
    DrawingView planform_mode() const override;
    // The visible editor (plan editor first) or null.
    PlanformEditorBase* active_overlay() const override;
    virtual void close_editors();
    virtual bool supports_dimension_editing() const;
    // A hang glider offers the plan view only.
    virtual bool supports_dimension_mode(DrawingView mode) const;
    void set_planform_mode(bool on, DrawingView mode = DrawingView::Plan, bool snap = true,
                           bool notify = true) override;
    // set_planform_mode with its answer: false when the mode was refused.
    virtual bool apply_planform_mode(bool on, DrawingView mode = DrawingView::Plan, bool snap = true,
                                     bool notify = true);

    // ---- spin
    void toggle_spin() override;

    // ---- analysis overlay
    // Keeps a valid record (null or invalid clears), sets the layers and the
    // display mode to suit it, rebuilds the tree and the panel display. The
    // record belongs to the airframe on screen now: a rebuild after the
    // airframe has changed drops it (see _rebuild_propeller).
    virtual void set_analysis_overlay(wing::OverlayPtr overlay);
    virtual void clear_analysis_overlay();
    virtual void set_overlay_visible(const std::string& key, bool on);
    // Layer switch with its construction value when the key is missing.
    bool overlay_on(const std::string& key) const;

    // ---- panel display and background meshing
    virtual void schedule_panel_prefetch();
    virtual void start_panel_prefetch();
    // The foreground build; false while the GL context is not valid.
    virtual bool build_panel_display_lists(const PanelProgress& progress = {});
    // In panel display, rebuilds stale panel lists, under a progress dialog
    // that shows after 400 ms unless silent.
    virtual void rebuild_panel_display(bool silent = false);

    // ---- part colours and visibility
    virtual void invalidate_solid_lists();
    virtual std::optional<Rgb> default_part_color(const std::string& name) const;
    // A colour overrides the part's colour; none returns to the built one.
    virtual void set_part_color(const std::string& name, const std::optional<Rgb>& color);
    virtual void set_panel_line_color(const std::string& name, const std::optional<Rgb>& color);
    virtual void set_part_hidden(const std::string& name, bool hidden);

    // ---- menus
    virtual void show_part_menu(double mx, double my, const QPoint& global_pos);
    void show_propeller_menu(const QPoint& global_pos) override;

    // ---- editing, loading, status
    // Opens the airframe dialog (as edit_airframe).
    void edit_spec() override;
    virtual void edit_airframe();
    virtual void edit_propeller_spec();
    void refresh_planform() override;
    // Takes a copy of the airframe (and of prop_spec when the airframe has a
    // nose propeller) and rebuilds, reporting the six LOAD_STEPS and then
    // (6, 6, "完了"). The caller's records are neither changed nor kept: read
    // `airframe` afterwards for the record on screen. Before the last report
    // it calls model_changed_callback. An error leaves the previous airframe
    // on screen and passes to the caller.
    virtual void load_airframe(const aircraft::AircraftSpec& airframe,
                               const std::optional<geometry::PropellerSpec>& prop_spec = std::nullopt,
                               const LoadProgress& progress = {});
    // Takes a copy of the propeller for the nose and rebuilds; the owner of
    // the propeller mode calls it again after changing its own record.
    virtual void set_propeller_spec(const geometry::PropellerSpec& prop_spec);
    void set_blade_count(int n) override;
    // The one-line summary of the main window's statistics label.
    virtual QString status_text() const;

    // ---- fields (starting values as the constructor sets them)
    aircraft::AircraftKind kind;
    aircraft::AircraftSpec airframe;
    double pilot_offset_z_m = 0.0;  // + aft
    double pilot_offset_y_m = 0.0;  // + up
    bool panel_display = false;
    OrderedMap<std::string, Rgb> part_colors;
    OrderedMap<std::string, Rgb> panel_line_colors;
    std::set<std::string> hidden_parts;
    std::optional<std::string> hover_part;
    wing::OverlayPtr analysis_overlay;
    // Layer keys: mode_span, mode_panel, vectors, curve, wake, panel_lift,
    // panel_force, panel_gamma, panel_dcp, surface_cp.
    OrderedMap<std::string, bool> overlay_visible;
    double overlay_scale = 1.0;

signals:
    // The model was built anew from `airframe`: every change of the airframe
    // in place (the dimension editors, the dimensions dialog, the model
    // tree, a wing table of an analysis window, a load) ends in that rebuild.
    // Not sent when the build failed and the previous shape stays.
    void airframe_rebuilt();

protected:
    void _on_snapped(const QString& axis, double sign) override;

    // ---- rebuild, animation, view
    // The preset airframe of the kind, rebuilt.
    void _reset_to_defaults() override;
    void _update_anim() override;
    // The base values, then the display mode, hover, colours, hidden parts,
    // overlay and pilot position.
    void _frame_values(FrameValues& values) const override;
    // Rebuilds the parts, seam lines and pilot figure from airframe and spec,
    // advances _panel_serial, drops an analysis overlay worked out for an
    // airframe other than the one now built, rebuilds the tree and the panel
    // display and schedules background meshing. report (when given) is called three
    // times: before the meshes, before normals and bounds, before the tree.
    // An error while building the meshes leaves the previous shape on screen.
    void _rebuild_propeller(const std::function<void()>& report = {}) override;
    ModelTreeBase* _create_model_tree() override;
    void _setup_view() override;

    // ---- drawing
    void _draw_model() override;
    virtual void _draw_hover_highlight();
    virtual void _draw_panel_depth_prepass();
    virtual void _draw_solid_seam_lines();

    // ---- analysis overlay drawing
    // Blue - green - yellow - red for t from 0 to 1 (clamped).
    static Rgb _heat_color(double t);
    // Shaft and a four-feather head into an open GL_LINES block.
    virtual void _overlay_arrow(const Eigen::Vector3d& base, const Eigen::Vector3d& tip, double size);
    virtual void _draw_wake_lines(const std::vector<wing::Points3>& lines);
    // Negative blue, zero and positive warm to red.
    static Rgb _signed_panel_color(double value, double peak);
    virtual void _draw_panel_vector_field(const Eigen::MatrixXd& points, const Eigen::MatrixXd& vectors,
                                          const Rgb& color, bool heat = false);
    virtual void _draw_vlm_panel_overlay(const wing::AnalysisOverlay& overlay);
    // Cp range (low, high) of the surface pressure, from the 2nd and 98th
    // percentiles; always high > low.
    static std::pair<double, double> _surface_cp_range(const wing::AnalysisOverlay& overlay);
    virtual void _draw_surface_cp_overlay(const wing::AnalysisOverlay& overlay);
    virtual void _draw_analysis_overlay();
    // The compass, and the Cp colour bar while surface pressure is shown.
    void _draw_gizmo(QPainter& painter) override;

    // ---- panel meshes and background meshing
    // All parts but "pilot_body", copied, in map order.
    virtual PartMeshMap _panel_parts() const;
    // The cache when it belongs to the current shape, else meshed now (and
    // cached). Parts without a usable face are skipped and reported.
    virtual PanelSurfaceMapPtr _panel_surfaces(const PanelProgress& progress = {});
    virtual PanelPrefetchHub* _panel_hub();
    virtual bool _panel_prefetch_allowed() const;
    virtual void _panel_prefetch_done(int serial, PanelSurfaceMapPtr surfaces);
    virtual void _compile_cached_panel_lists();
    virtual void _free_panel_lists();
    virtual void _build_panel_lists(const PanelSurfaceMap& surfaces);
    // False while the GL context is not valid.
    virtual bool _compile_panel_lists(const PanelSurfaceMap& surfaces);
    void _rebuild_display_lists() override;
    virtual void _rebuild_display_lists(const PanelSurfaceMap* surfaces);

    // ---- part colours
    virtual void _apply_part_colors();

    // ---- picking
    virtual const OrderedMap<std::string, PickFaces>& _pick_faces_of_parts() const;
    // Nearest hit of the ray among the triangles (Moller-Trumbore, both sides).
    static std::optional<double> _ray_faces_distance(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction,
                                                     const PickFaces& faces);
    static std::optional<double> _ray_triangle_distance(const Eigen::Vector3d& origin,
                                                        const Eigen::Vector3d& direction, const Eigen::Vector3d& first,
                                                        const Eigen::Vector3d& second, const Eigen::Vector3d& third);
    // The pick ray with the spin angle held at 0 (the airframe never spins).
    virtual PickRay _unspun_pick_ray(double mx, double my) const;
    virtual std::optional<std::string> _pick_part_at(double mx, double my) const;
    // (part name, 0.0) of any part under the pointer.
    std::optional<PickResult> _pick_blade(double mx, double my) const override;
    virtual void _update_hover_part(double mx, double my);
    // Index of the nearest lattice panel of the overlay under the pointer.
    virtual std::optional<int> _pick_overlay_panel(double mx, double my) const;

    // ---- menus
    virtual void _choose_part_color(const std::string& name);
    void _handle_blade_click(double mx, double my, const QPoint& global_pos) override;

    void initializeGL() override;
    void paintGL() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // Calls a display list, turned about Z by the spin angle for a propeller part.
    void _call_part_list(const std::string& name, unsigned int list);
    // Tells the status bar which parts the panel mesh had to leave out.
    void _report_skipped_parts(const PanelSurfaceMap& surfaces);

private:
    friend struct AircraftViewTestAccess;

    bool _editor_open(const PlanformEditorBase* editor) const;
    // The shape built from airframe and spec, before it replaces the one on screen.
    struct BuiltShape;
    BuiltShape _build_shape() const;

    // What the frames draw of the overlay on screen, worked out once rather
    // than in every frame: the Cp range once per record, the span-loading
    // stations once per record and airframe. A record that is not the one on
    // screen is worked out afresh.
    std::pair<double, double> _shown_surface_cp_range(const wing::AnalysisOverlay& overlay);
    const wing::OverlayStations& _shown_stations(const wing::OverlayPtr& record);

    std::vector<std::string> _prop_names;
    OrderedMap<std::string, unsigned int> _panel_display_lists;
    // Frees the panel lists when the context ends.
    QMetaObject::Connection _panel_context_connection;
    bool _panel_busy = false;
    // Shape serial: counts the rebuilds of the part mesh map.
    int _panel_serial = 0;
    PanelSurfaceMapPtr _panel_cache;
    int _panel_cache_serial = -1;
    int _panel_lists_serial = -1;
    int _solid_lists_serial = -1;
    int _panel_task_serial = -1;
    PanelPrefetchHub* _panel_prefetch = nullptr;
    QTimer* _panel_prefetch_timer = nullptr;
    std::vector<aircraft::SeamLine> _solid_seam_lines;
    std::optional<DrawingView> _pending_planform_mode;
    OrderedMap<std::string, Rgb> _default_part_colors;
    mutable OrderedMap<std::string, PickFaces> _pick_faces;
    mutable int _pick_faces_serial = -1;
    std::optional<QPointF> _right_press_pos;
    bool _right_dragged = false;
    PlanformEditorBase* _fuselage = nullptr;
    // Serial of the panel meshes whose skipped parts were last reported.
    int _panel_skip_reported_serial = -1;
    // The airframe on screen when analysis_overlay was set: the shape its
    // stations, lattice and surface panels were placed on.
    aircraft::AircraftSpec _overlay_airframe;
    std::weak_ptr<const wing::AnalysisOverlay> _cp_range_record;
    std::pair<double, double> _cp_range{-1.0, 1.0};
    std::weak_ptr<const wing::AnalysisOverlay> _stations_record;
    aircraft::AircraftSpec _stations_airframe;
    wing::OverlayStations _stations;
};

// After an edit in one of the view's dimension editors: rebuilds the model (a
// failure only told through status_callback) and then tells the window
// through model_changed_callback.
void rebuild_after_edit(AircraftGLWidget& view);

}  // namespace halvane

Q_DECLARE_METATYPE(halvane::PanelSurfaceMapPtr)
