// The aircraft view's construction, vocabulary, dimension-editor modes,
// rebuild, animation hooks and pointer events, and its editing, loading and
// status operations.
#include "aircraft/ui/aircraft_view.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <exception>
#include <tuple>

#include "aircraft/aircraft_stl.h"
#include "aircraft/ui/aircraft_dialog.h"
#include "aircraft/ui/aircraft_tree.h"
#include "aircraft/ui/pilot_position_dialog.h"
#include "common/error_message.h"
#include "common/ui/language_manager.h"
#include "common/ui/qt_tr.h"
#include "common/errors.h"
#include "common/text.h"
#include "propeller/ui/propeller_dialogs.h"
#include "view3d/ui/model_tree_base.h"
#include "view3d/ui/planform_editor_base.h"
#include "common/ui/qt_number_text.h"

namespace halvane {

// ------------------------------------------------------------- vocabulary

const std::vector<std::pair<std::string, QString>>& PART_LABELS() {
    static const std::vector<std::pair<std::string, QString>> labels = {
        {"wing_right", QStringLiteral("右主翼")},        {"wing_left", QStringLiteral("左主翼")},
        {"fuselage", QStringLiteral("胴体")},            {"canopy", QStringLiteral("キャノピー")},
        {"tail_boom", QStringLiteral("テールブーム")},   {"tail_right", QStringLiteral("右水平尾翼")},
        {"tail_left", QStringLiteral("左水平尾翼")},     {"fin", QStringLiteral("垂直尾翼")},
        {"pilot_body", QStringLiteral("パイロット")},    {"prop_spinner", QStringLiteral("スピナー")},
        {"prop_backplate", QStringLiteral("バックプレート")},
    };
    return labels;
}

QString part_label(const std::string& name) {
    for (const auto& [key, label] : PART_LABELS()) {
        if (key == name) return label;
    }
    if (name.rfind("prop_blade_", 0) == 0) {
        return QStringLiteral("プロペラブレード ") + QString::fromStdString(name.substr(name.rfind('_') + 1));
    }
    return QString::fromStdString(name);
}

const std::vector<std::pair<QString, Rgb>>& PANEL_LINE_PRESETS() {
    static const std::vector<std::pair<QString, Rgb>> presets = {
        {QStringLiteral("白（既定）"), PANEL_LINE_COLOR},   {QStringLiteral("青"), {0.35, 0.62, 1.0}},
        {QStringLiteral("水色"), {0.25, 0.85, 0.95}},      {QStringLiteral("緑"), {0.35, 0.9, 0.45}},
        {QStringLiteral("黄"), {1.0, 0.88, 0.25}},         {QStringLiteral("橙"), {1.0, 0.6, 0.2}},
        {QStringLiteral("赤"), {1.0, 0.4, 0.4}},           {QStringLiteral("桃"), {1.0, 0.55, 0.85}},
        {QStringLiteral("黒"), {0.08, 0.08, 0.1}},
    };
    return presets;
}

AircraftViewFactories& aircraft_view_factories() {
    static AircraftViewFactories factories;
    return factories;
}

// ------------------------------------------------------------ construction

namespace {

const OrderedMap<std::string, bool>& initial_overlay_layers() {
    static const OrderedMap<std::string, bool> layers = {
        {"mode_span", true},  {"mode_panel", false},  {"vectors", true},      {"curve", true},
        {"wake", true},       {"panel_lift", true},   {"panel_force", false}, {"panel_gamma", false},
        {"panel_dcp", true},  {"surface_cp", true},
    };
    return layers;
}

bool moved_from(const QPointF& from, double x, double y) {
    return std::abs(x - from.x()) > 4.0 || std::abs(y - from.y()) > 4.0;
}

// Sets a value for the lifetime of the guard and puts the old one back.
template <class T>
class Hold {
public:
    Hold(T& slot, T value) : slot_(slot), saved_(slot) { slot_ = value; }
    ~Hold() { slot_ = saved_; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    T& slot_;
    T saved_;
};

}  // namespace

AircraftGLWidget::AircraftGLWidget(aircraft::AircraftKind kind_, QWidget* parent)
    : PropellerGLWidget(parent), kind(kind_) {
    airframe = aircraft::preset_airframe(kind);
    std::tie(pilot_offset_z_m, pilot_offset_y_m) = standard_pilot_offsets(kind);
    overlay_visible = initial_overlay_layers();
    setMouseTracking(true);
    spin_deg = 0.0;
    zoom = DEFAULT_AIRCRAFT_ZOOM;
}

AircraftGLWidget::~AircraftGLWidget() {
    // The hub goes first, so that no task delivers to a view being destroyed;
    // running tasks see the end and stop before their next part.
    delete _panel_prefetch;
    _panel_prefetch = nullptr;
    QObject::disconnect(_panel_context_connection);
    if (gl() && context()) {
        makeCurrent();
        _free_panel_lists();
        doneCurrent();
    }
}

const AxisMap<QString>& AircraftGLWidget::GIZMO_AXIS_LABELS() const {
    static const AxisMap<QString> labels = {
        {QStringLiteral("x"), QStringLiteral("x")},
        {QStringLiteral("y"), QStringLiteral("z")},
        {QStringLiteral("z"), QStringLiteral("y")},
    };
    return labels;
}

const AxisMap<int>& AircraftGLWidget::GIZMO_LABEL_SIGNS() const {
    static const AxisMap<int> signs = {
        {QStringLiteral("x"), -1},
        {QStringLiteral("y"), 1},
        {QStringLiteral("z"), 1},
    };
    return signs;
}

QStringList AircraftGLWidget::REBUILD_STEPS() const { return LOAD_STEPS().mid(2, 3); }

const std::vector<std::string>& AircraftGLWidget::PICK_SKIP_PARTS() {
    static const std::vector<std::string> names = {"pilot_body"};
    return names;
}

const std::vector<std::pair<std::string, std::pair<DrawingView, QString>>>& AircraftGLWidget::PART_EDIT_MODES() {
    static const QString side = QStringLiteral("側面図で胴体断面を編集");
    static const QString plan = QStringLiteral("平面図で主翼の寸法を編集");
    static const std::vector<std::pair<std::string, std::pair<DrawingView, QString>>> modes = {
        {"fuselage", {DrawingView::Side, side}},   {"canopy", {DrawingView::Side, side}},
        {"tail_boom", {DrawingView::Side, side}},  {"wing_right", {DrawingView::Plan, plan}},
        {"wing_left", {DrawingView::Plan, plan}},
    };
    return modes;
}

const QStringList& AircraftGLWidget::LOAD_STEPS() {
    static const QStringList steps = {
        QStringLiteral("編集欄を閉じています…"),           QStringLiteral("諸元を取り込んでいます…"),
        QStringLiteral("機体サーフェスを作成中…"),         QStringLiteral("描画データを準備中…"),
        QStringLiteral("モデルツリーを作り直しています…"), QStringLiteral("平面形・寸法欄を合わせています…"),
    };
    return steps;
}

bool AircraftGLWidget::overlay_on(const std::string& key) const {
    auto it = overlay_visible.find(key);
    if (it != overlay_visible.end()) return it->second;
    const OrderedMap<std::string, bool>& initial = initial_overlay_layers();
    auto first = initial.find(key);
    return first != initial.end() && first->second;
}

void AircraftGLWidget::reset_geometry() {
    // Only the design dialogs ask for this rebuild, once they have written
    // their blade into spec and reported its diameter. The nose propeller is
    // drawn at the airframe's diameter, so that becomes the designed one:
    // else the blade was drawn at the old size while the status named the new.
    if (airframe.has_propeller) airframe.prop_diameter_m = spec.diameter_mm * geometry::MM;
    PropellerGLWidget::reset_geometry();
}

double AircraftGLWidget::drawn_length_scale() const {
    if (!airframe.has_propeller) return 1.0;
    return airframe.prop_diameter_m / std::max(spec.diameter_mm * geometry::MM, 1e-9);
}

void AircraftGLWidget::reset_view() {
    // The default view is none of the editors' drawings: an open editor
    // closes first, as when the model is turned away from a standard view,
    // and the side editor takes its shift of the model back before the pan
    // is cleared (else that shift was taken from the reset view when the
    // editor closed later). A text a box there cannot read is told, and the
    // view stays as it is for it to be mended.
    if (planform_active()) {
        apply_planform_mode(false);
        if (planform_active()) return;
    }
    _pending_planform_mode.reset();
    PropellerGLWidget::reset_view();
    zoom = DEFAULT_AIRCRAFT_ZOOM;
}

// ------------------------------------------------------ dimension editors

PlanformEditorBase* AircraftGLWidget::planform_editor() {
    if (!_planform) {
        const auto& factory = aircraft_view_factories().planform_editor;
        if (factory) _planform = factory(this);
    }
    return _planform;
}

PlanformEditorBase* AircraftGLWidget::fuselage_editor() {
    if (!_fuselage) {
        const auto& factory = aircraft_view_factories().fuselage_editor;
        if (factory) _fuselage = factory(this);
    }
    return _fuselage;
}

std::optional<QString> AircraftGLWidget::commit_pending_edits() {
    if (std::optional<QString> refusal = PropellerGLWidget::commit_pending_edits()) return refusal;
    if (!_fuselage) return std::nullopt;
    if (std::optional<QString> refusal = _fuselage->typed_refusal()) return refusal;
    _fuselage->commit_pending();
    return std::nullopt;
}

// An editor is open when the view has shown it, whether or not the view
// itself is on screen now (the main window shows one modelling view at a time).
bool AircraftGLWidget::_editor_open(const PlanformEditorBase* editor) const {
    return editor && editor->isVisibleTo(this);
}

bool AircraftGLWidget::planform_active() const { return _editor_open(_planform) || _editor_open(_fuselage); }

DrawingView AircraftGLWidget::planform_mode() const {
    if (_editor_open(_fuselage)) return DrawingView::Side;
    if (_planform) return _planform->view_mode();
    return DrawingView::Plan;
}

PlanformEditorBase* AircraftGLWidget::active_overlay() const {
    if (_editor_open(_planform)) return _planform;
    if (_editor_open(_fuselage)) return _fuselage;
    return nullptr;
}

void AircraftGLWidget::close_editors() {
    if (_planform) _planform->set_active(false);
    if (_fuselage) _fuselage->set_active(false);
    _layout_model_tree();
}

bool AircraftGLWidget::supports_dimension_editing() const { return supports_dimension_mode(DrawingView::Plan); }

bool AircraftGLWidget::supports_dimension_mode(DrawingView mode) const {
    if (airframe.is_hang_glider()) return mode == DrawingView::Plan;
    return true;
}

void AircraftGLWidget::set_planform_mode(bool on, DrawingView mode, bool snap, bool notify) {
    apply_planform_mode(on, mode, snap, notify);
}

bool AircraftGLWidget::apply_planform_mode(bool on, DrawingView mode, bool snap, bool notify) {
    // Every way below leaves or refreshes the open editor: a text a box there
    // cannot read is told, and the editor stays as it is for it to be mended.
    if (!_may_change_editors()) {
        if (notify && planform_callback) planform_callback(planform_active(), planform_mode());
        return false;
    }
    if (on && !supports_dimension_mode(mode)) {
        close_editors();
        report_status(QStringLiteral("ハンググライダーの正面図・側面図の寸法表示は今後実装予定です"));
        if (notify && planform_callback) planform_callback(false, mode);
        return false;
    }
    const bool side = mode == DrawingView::Side;
    if (on && snap) {
        spin_enabled = false;
        close_editors();
        _pending_planform_mode = mode;
        _auto_snap = true;
        try {
            if (side) {
                snap_view(QStringLiteral("x"), 1.0);
            } else if (mode == DrawingView::Front) {
                snap_view(QStringLiteral("z"), -1.0);
            } else {
                snap_view(QStringLiteral("y"), 1.0);
            }
        } catch (...) {
            _auto_snap = false;
            throw;
        }
        _auto_snap = false;
        if (notify && planform_callback) planform_callback(true, mode);
        update();
        return true;
    }

    PlanformEditorBase* editor = side ? fuselage_editor() : planform_editor();
    PlanformEditorBase* other = side ? planform_editor() : _fuselage;
    if (on) {
        spin_enabled = false;
        if (side && panel_display) {
            panel_display = false;
            wireframe = false;
            _lists_dirty = true;
            report_status(
                QStringLiteral("側面図ではソリッド表示にしました（パネル法表示は断面を直すたびに作り直しが入るため）"));
        }
        if (other) other->set_active(false);
        if (editor) {
            editor->setGeometry(rect());
            editor->set_active(true, mode);
            editor->raise();
        } else {
            report_status(QStringLiteral("寸法エディタはまだ利用できません"));
        }
    } else {
        _pending_planform_mode.reset();
        if (editor) editor->set_active(false);
        if (other) other->set_active(false);
    }
    _layout_model_tree();
    update();
    schedule_panel_prefetch();
    if (notify && planform_callback) {
        // Without an editor nothing was shown, whatever was asked for.
        const bool shown = on && editor;
        planform_callback(shown, on ? mode : planform_mode());
    }
    return true;
}

void AircraftGLWidget::_on_snapped(const QString& axis, double sign) {
    if (_auto_snap) return;
    DrawingView mode;
    if (axis == QLatin1String("y") && sign > 0) {
        mode = DrawingView::Plan;
    } else if (axis == QLatin1String("z")) {
        mode = DrawingView::Front;
    } else if (axis == QLatin1String("x")) {
        mode = DrawingView::Side;
    } else {
        if (planform_active()) apply_planform_mode(false);
        return;
    }
    if (!supports_dimension_mode(mode)) {
        apply_planform_mode(true, mode, false);
        return;
    }
    close_editors();
    _pending_planform_mode = mode;
}

// ------------------------------------------------------ animation, input

void AircraftGLWidget::_update_anim() {
    const bool was_running = _anim_active;
    PropellerGLWidget::_update_anim();
    if (was_running && !_anim_active && _pending_planform_mode) {
        const DrawingView mode = *_pending_planform_mode;
        _pending_planform_mode.reset();
        QTimer::singleShot(0, this, [this, mode] { guarded([&] { apply_planform_mode(true, mode, false); }); });
    }
}

void AircraftGLWidget::_frame_values(FrameValues& values) const {
    PropellerGLWidget::_frame_values(values);
    const std::hash<std::string> hash;
    values.push_back(static_cast<std::uint64_t>(panel_display));
    values.push_back(hover_part ? hash(*hover_part) + 1 : 0);
    values.push_back(reinterpret_cast<std::uintptr_t>(analysis_overlay.get()));
    values.push_back(static_cast<std::uint64_t>(_panel_serial));
    // The prefetched panel meshes change the picture only while the panel
    // display is on; their arrival in the background draws nothing otherwise.
    values.push_back(panel_display ? static_cast<std::uint64_t>(_panel_cache_serial) : 0);
    for (double v : {overlay_scale, pilot_offset_z_m, pilot_offset_y_m}) _add_frame_value(values, v);
    for (const auto& [key, on] : overlay_visible) values.push_back(hash(key) ^ static_cast<std::uint64_t>(on));
    for (const std::string& name : hidden_parts) values.push_back(hash(name));
    for (const auto* colors : {&part_colors, &panel_line_colors}) {
        values.push_back(colors->size());
        for (const auto& [name, rgb] : *colors) {
            values.push_back(hash(name));
            for (double c : rgb) _add_frame_value(values, c);
        }
    }
}

void AircraftGLWidget::mousePressEvent(QMouseEvent* event) {
    guarded([&] {
        if (event->button() == Qt::RightButton) {
            _right_press_pos = event->position();
            _right_dragged = false;
        }
    });
    PropellerGLWidget::mousePressEvent(event);
}

void AircraftGLWidget::mouseMoveEvent(QMouseEvent* event) {
    guarded([&] {
        const double x = event->position().x();
        const double y = event->position().y();
        const bool left_drag = left_down && (event->buttons() & Qt::LeftButton) && _press_pos &&
                               moved_from(*_press_pos, x, y);
        if (_pending_planform_mode && left_drag) _pending_planform_mode.reset();
        if (planform_active() && left_drag) {
            const DrawingView mode = planform_mode();
            if (!apply_planform_mode(false, mode)) {
                // A text the open editor cannot read keeps it open: the drag
                // ends, the airframe unturned, and its release is no click.
                left_down = false;
                _dragged = true;
                _press_pos.reset();
                trackball.end_drag();
                return;
            }
            report_status(QStringLiteral("機体を回したので") +
                          (mode == DrawingView::Side ? QStringLiteral("側面図の胴体断面編集")
                                                          : QStringLiteral("平面図の寸法編集")) +
                          QStringLiteral("を終了しました"));
        }
        if (right_down && _right_press_pos && moved_from(*_right_press_pos, x, y)) _right_dragged = true;
        if (event->buttons() == Qt::NoButton) _update_hover_part(x, y);
    });
    PropellerGLWidget::mouseMoveEvent(event);
}

void AircraftGLWidget::mouseReleaseEvent(QMouseEvent* event) {
    bool menu_due = false;
    if (event->button() == Qt::RightButton) {
        menu_due = !_right_dragged;
        _right_press_pos.reset();
        _right_dragged = false;
    }
    const double x = event->position().x();
    const double y = event->position().y();
    const QPoint global = event->globalPosition().toPoint();
    PropellerGLWidget::mouseReleaseEvent(event);
    if (menu_due) guarded([&] { show_part_menu(x, y, global); });
}

void AircraftGLWidget::leaveEvent(QEvent* event) {
    if (hover_part) {
        hover_part.reset();
        update();
    }
    PropellerGLWidget::leaveEvent(event);
}

void AircraftGLWidget::resizeEvent(QResizeEvent* event) {
    PropellerGLWidget::resizeEvent(event);
    if (PlanformEditorBase* editor = active_overlay()) editor->setGeometry(rect());
}

void AircraftGLWidget::showEvent(QShowEvent* event) {
    PropellerGLWidget::showEvent(event);
    guarded([this] { schedule_panel_prefetch(); });
}

// ---------------------------------------------------------------- rebuild

struct AircraftGLWidget::BuiltShape {
    PartMeshMap parts;
    std::vector<aircraft::SeamLine> seams;
    QString pilot_error;
};

AircraftGLWidget::BuiltShape AircraftGLWidget::_build_shape() const {
    BuiltShape shape;
    shape.parts = aircraft::build_aircraft(airframe, &spec);
    // The seams are those of the solids; the pilot figure is added after.
    shape.seams = aircraft::aircraft_solid_seam_lines(airframe, &shape.parts);
    const bool glider = kind == aircraft::AircraftKind::Glider && !airframe.is_hang_glider();
    const bool hpa = kind == aircraft::AircraftKind::Hpa;
    if (glider || hpa) {
        try {
            PartMesh pilot = glider ? aircraft::build_glider_pilot(airframe, pilot_offset_z_m, pilot_offset_y_m)
                                    : aircraft::build_hpa_pilot(airframe, pilot_offset_z_m, pilot_offset_y_m);
            shape.parts.insert_or_assign("pilot_body", std::move(pilot));
        } catch (const Error& e) {
            shape.pilot_error = (glider ? QStringLiteral("body1.stl を読み込めません: ")
                                        : QStringLiteral("hpa-pilot1.stl を読み込めません: ")) +
                                QString::fromUtf8(e.what());
        }
    }
    return shape;
}

void AircraftGLWidget::_rebuild_propeller(const std::function<void()>& report) {
    auto step = [&] {
        if (report) report();
    };
    step();
    // Everything is built before anything on screen changes, so an airframe
    // that cannot be built leaves the previous shape whole.
    BuiltShape shape = _build_shape();
    parts = std::move(shape.parts);
    ++_panel_serial;
    _solid_seam_lines = std::move(shape.seams);
    if (!shape.pilot_error.isEmpty()) report_status(shape.pilot_error);
    _apply_part_colors();
    _prop_names = aircraft::propeller_part_names(parts);
    step();
    _prepare_geometry();
    _lists_dirty = true;
    step();
    // A result worked out for another shape would sit at that shape's
    // coordinates: any change of the airframe's values but its name drops it
    // (the record's equality leaves its instance number aside, so an
    // unchanged copy keeps it). The tree below then loses its analysis group.
    auto same_shape = [](const aircraft::AircraftSpec& a, aircraft::AircraftSpec b) {
        b.label = a.label;  // a name alone changes no result
        return a == b;
    };
    if (analysis_overlay && !same_shape(airframe, _overlay_airframe)) {
        analysis_overlay.reset();
        overlay_visible.insert_or_assign("mode_span", true);
        overlay_visible.insert_or_assign("mode_panel", false);
        update();
    }
    if (model_tree) model_tree->rebuild();
    rebuild_panel_display(static_cast<bool>(report));
    schedule_panel_prefetch();
    emit airframe_rebuilt();
}

ModelTreeBase* AircraftGLWidget::_create_model_tree() { return new AircraftTreeWidget(this, this); }

void AircraftGLWidget::toggle_spin() {
    if (!airframe.has_propeller) {
        spin_enabled = false;
        return;
    }
    PropellerGLWidget::toggle_spin();
}

void AircraftGLWidget::_setup_view() {
    // The airframe never turns: only the propeller parts are turned when drawn.
    Hold<double> hold(spin_deg, 0.0);
    PropellerGLWidget::_setup_view();
}

PickRay AircraftGLWidget::_unspun_pick_ray(double mx, double my) const {
    auto* self = const_cast<AircraftGLWidget*>(this);
    Hold<double> hold(self->spin_deg, 0.0);
    return _pick_ray(mx, my);
}

// ------------------------------------------------ editing, loading, status

void AircraftGLWidget::edit_spec() { edit_airframe(); }

void AircraftGLWidget::edit_airframe() {
    guarded([this] {
        // A value typed in an editor box and not yet entered (a shortcut or
        // a tool button leaves the focus there) is taken in first: the dialog
        // shows the airframe as the user last typed it. A text a box there
        // cannot read is told, and no dialog opens over it.
        if (const std::optional<QString> refusal = commit_pending_edits()) {
            report_status(*refusal);
            return;
        }
        AircraftDialog dialog(airframe, this);
        if (dialog.exec() != QDialog::Accepted) return;
        // Only what the user changed, so that OK rounds no stored value to
        // the decimals of its input; chords of a multi-stage wing go through
        // its planform table.
        apply_airframe_values(airframe, dialog.changed_values());
        _rebuild_propeller();
        refresh_planform();
        // The label as typed, the words around it in the language on show.
        report_status(LanguageManager::user_part(QString::fromStdString(airframe.label)) +
                      QStringLiteral("の諸元を更新しました (翼幅 ") +
                      fixed_text(airframe.span_m, 1) + QStringLiteral(" m / S=") + fixed_text(airframe.wing_area(), 1) +
                      QStringLiteral(" m² / AR=") + fixed_text(airframe.aspect_ratio(), 1) + QStringLiteral(")"));
    });
}

void AircraftGLWidget::edit_propeller_spec() {
    if (!airframe.has_propeller) return;
    guarded([this] {
        // The nose propeller is drawn at the airframe's propeller diameter:
        // the dialog shows it at that size, and a new diameter is the
        // airframe's.
        if (const std::optional<QString> refusal = commit_pending_edits()) {  // as for the airframe's dialog
            report_status(*refusal);
            return;
        }
        const double scale = drawn_length_scale();
        PropellerDialog dialog(spec, this, QStringLiteral("機首プロペラの諸元を編集"), scale);
        if (dialog.exec() != QDialog::Accepted) return;
        // Only what the user changed: values the inputs would round stay as stored.
        const SpecValues changed = dialog.changed_values();
        apply_spec_values(spec, changed);
        if (auto diameter = changed.find("diameter_mm"); diameter != changed.end()) {
            airframe.prop_diameter_m = diameter->second * scale * geometry::MM;
        }
        _rebuild_propeller();
        report_status(QStringLiteral("機首プロペラを更新しました (") + QString::fromStdString(spec.label()) +
                      QStringLiteral(")"));
    });
}

void AircraftGLWidget::refresh_planform() {
    if (PlanformEditorBase* editor = active_overlay()) editor->refresh();
}

void AircraftGLWidget::load_airframe(const aircraft::AircraftSpec& incoming,
                                     const std::optional<geometry::PropellerSpec>& prop_spec,
                                     const LoadProgress& progress) {
    const QStringList& steps = LOAD_STEPS();
    const int total = static_cast<int>(steps.size());
    int counter = 0;
    auto report = [&] {
        if (progress) progress(counter, total, steps[std::min(counter, total - 1)]);
        ++counter;
    };
    report();
    close_editors();
    report();

    // The view works on its own copy: the caller's record is neither changed
    // now nor by later edits.
    aircraft::AircraftSpec loaded = incoming;
    loaded.has_propeller = airframe.has_propeller;
    if (strip(loaded.label).empty()) {
        loaded.label = loaded.has_propeller ? "人力プロペラ機" : "グライダー";
    }

    aircraft::AircraftSpec previous_airframe = airframe;
    geometry::PropellerSpec previous_spec = spec;
    const wing::OverlayPtr previous_overlay = analysis_overlay;
    const OrderedMap<std::string, bool> previous_layers = overlay_visible;
    const int serial_before = _panel_serial;
    airframe = std::move(loaded);
    if (prop_spec && airframe.has_propeller) spec = *prop_spec;
    try {
        _rebuild_propeller(report);
    } catch (...) {
        // The previous airframe goes back on screen, whole.
        airframe = std::move(previous_airframe);
        spec = std::move(previous_spec);
        // So does the result drawn over it, should the new shape have dropped it.
        analysis_overlay = previous_overlay;
        overlay_visible = previous_layers;
        if (_panel_serial != serial_before) {
            try {
                _rebuild_propeller();
            } catch (const std::exception&) {
                // The previous airframe was on screen before; keep what is drawn.
            }
        }
        throw;
    }
    report();
    refresh_planform();
    if (model_changed_callback) model_changed_callback();
    if (progress) progress(total, total, QStringLiteral("完了"));
}

void AircraftGLWidget::set_propeller_spec(const geometry::PropellerSpec& prop_spec) {
    spec = prop_spec;
    _rebuild_propeller();
}

void AircraftGLWidget::_reset_to_defaults() {
    guarded([this] {
        airframe = aircraft::preset_airframe(kind);
        _rebuild_propeller();
        // An editor open over the view shows the preset, and its rows edit
        // the preset's stations: left as they were, they showed the old
        // airframe and wrote into the new one by the old rows' order.
        refresh_planform();
        report_status(QString::fromStdString(airframe.label) + QStringLiteral("の諸元を既定値に戻しました"));
    });
}

void AircraftGLWidget::set_blade_count(int n) {
    if (!airframe.has_propeller) return;
    PropellerGLWidget::set_blade_count(n);
}

QString AircraftGLWidget::status_text() const {
    const aircraft::AircraftSpec& a = airframe;
    // The label and the airfoils' names are the user's: marked for compose.
    // The items stand apart by marked gaps, which English keeps.
    const QString gap = item_gap_text(4);
    QString text = LanguageManager::user_part(QString::fromStdString(a.label)) + gap + QStringLiteral("翼幅: ") +
                   fixed_text(a.span_m, 2) + QStringLiteral(" m") + gap + QStringLiteral("主翼面積: ") +
                   fixed_text(a.wing_area(), 2) + QStringLiteral(" m²") + gap + QStringLiteral("AR: ") +
                   fixed_text(a.aspect_ratio(), 1) + gap + QStringLiteral("翼型: 主翼 ") +
                   marked_catalogue_airfoil_label(a.wing_airfoil_id) + QStringLiteral(" / 尾翼 ") +
                   marked_catalogue_airfoil_label(a.tail_airfoil_id);
    if (a.has_propeller) {
        text += gap + QStringLiteral("プロペラ: φ") + fixed_text(a.prop_diameter_m, 1) + QStringLiteral(" m / ") +
                QString::number(spec.n_blades) + QStringLiteral("枚");
    }
    text += gap + QStringLiteral("表示モード: ");
    if (panel_display) {
        text += QStringLiteral("パネル法");
    } else if (wireframe) {
        text += QStringLiteral("ワイヤーサーフェス");
    } else {
        text += QStringLiteral("ソリッド");
    }
    return text;
}

void rebuild_after_edit(AircraftGLWidget& view) {
    try {
        view.rebuild_model();
    } catch (const std::exception& e) {
        if (view.status_callback) view.status_callback(QString::fromStdString(error_message(e)));
    }
    if (view.model_changed_callback) view.model_changed_callback();
}

}  // namespace halvane
