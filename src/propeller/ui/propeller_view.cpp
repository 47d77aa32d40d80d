#include "propeller/ui/propeller_view.h"

#include <GL/glu.h>

#include <QBrush>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLVersionFunctionsFactory>
#include <QPainter>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QWheelEvent>
#include <Eigen/LU>
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

#include "common/error_message.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "geometry3d/quaternion.h"
#include "geometry3d/view_math.h"
#include "propeller/propeller_fields.h"
#include "propeller/ui/model_tree.h"
#include "propeller/ui/propeller_dialogs.h"
#include "view3d/ui/gl_pixels.h"
#include "view3d/ui/outline_text.h"
#include "view3d/ui/planform_editor_base.h"
#include "common/ui/qt_number_text.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"

namespace halvane {

// ------------------------------------------------------------ free functions

Eigen::Quaterniond default_orientation() {
    const Eigen::Vector3d d = Eigen::Vector3d(-0.72, 0.34, 0.6).normalized();
    const Eigen::Vector3d up_ref(0.0, 1.0, 0.0);
    const Eigen::Vector3d right = up_ref.cross(d).normalized();
    const Eigen::Vector3d up = d.cross(right);
    Eigen::Matrix3d r;
    r.row(0) = right.transpose();
    r.row(1) = up.transpose();
    r.row(2) = d.transpose();
    return quaternion_from_matrix(r, 1e-06);
}

PropellerViewFactories& propeller_view_factories() {
    static PropellerViewFactories factories;
    return factories;
}

// --------------------------------------------------------------- construction

PropellerGLWidget::PropellerGLWidget(QWidget* parent)
    : QOpenGLWidget(parent), BackgroundView(DEFAULT_BG_SOLID, DEFAULT_BG_GRADIENT_TOP, DEFAULT_BG_GRADIENT_BOTTOM) {
    setFocusPolicy(Qt::StrongFocus);
    trackball.orientation = default_orientation();
    _anim_start = trackball.orientation;
    _anim_target = trackball.orientation;
    _last_time = monotonic_seconds();
    spec = geometry::default_propeller_spec();
}

PropellerGLWidget::~PropellerGLWidget() {
    // The context goes with the base class; free the lists while this object
    // is still whole and stop listening to the context's end.
    QObject::disconnect(_context_connection);
    if (_gl && context()) {
        makeCurrent();
        _delete_display_lists();
        doneCurrent();
    }
}

void PropellerGLWidget::initialise() {
    if (_initialised) return;
    _initialised = true;
    wireframe = DEFAULT_WIREFRAME();
    guarded([this] { _rebuild_propeller(); });
    model_tree = _create_model_tree();
    if (model_tree) {
        model_tree->rebuild();
        _layout_model_tree();
        // The tree is laid out again once its rows change (rebuilt,
        // translated, opened or closed), after the change is complete.
        auto* relayout = new QTimer(this);
        relayout->setSingleShot(true);
        relayout->setInterval(0);
        connect(relayout, &QTimer::timeout, this, [this] { _layout_model_tree(); });
        const auto again = [relayout] { relayout->start(); };
        const QAbstractItemModel* rows = model_tree->model();
        connect(rows, &QAbstractItemModel::dataChanged, relayout, again);
        connect(rows, &QAbstractItemModel::rowsInserted, relayout, again);
        connect(rows, &QAbstractItemModel::rowsRemoved, relayout, again);
        connect(rows, &QAbstractItemModel::modelReset, relayout, again);
        connect(rows, &QAbstractItemModel::layoutChanged, relayout, again);
        connect(model_tree, &QTreeView::expanded, relayout, again);
        connect(model_tree, &QTreeView::collapsed, relayout, again);
    }
    _timer = new QTimer(this);
    connect(_timer, &QTimer::timeout, this, [this] { guarded([this] { _on_tick(); }); });
    _timer->start(TICK_MS);
}

const AxisMap<QString>& PropellerGLWidget::GIZMO_AXIS_LABELS() const {
    static const AxisMap<QString> labels = {
        {QStringLiteral("x"), QStringLiteral("y")},
        {QStringLiteral("y"), QStringLiteral("z")},
        {QStringLiteral("z"), QStringLiteral("x")},
    };
    return labels;
}

const AxisMap<QColor>& PropellerGLWidget::GIZMO_AXIS_COLORS() const { return AXIS_COLORS(); }

const AxisMap<int>& PropellerGLWidget::GIZMO_LABEL_SIGNS() const {
    static const AxisMap<int> signs = {
        {QStringLiteral("x"), 1},
        {QStringLiteral("y"), 1},
        {QStringLiteral("z"), 1},
    };
    return signs;
}

QStringList PropellerGLWidget::REBUILD_STEPS() const {
    return {QStringLiteral("プロペラ形状を作成中…"), QStringLiteral("描画データを準備中…"),
            QStringLiteral("モデルツリーを作り直しています…")};
}

double PropellerGLWidget::monotonic_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void PropellerGLWidget::report_status(const QString& text) const {
    if (status_callback) status_callback(text);
}

ModelTreeBase* PropellerGLWidget::_create_model_tree() { return new ModelTreeWidget(this, this); }

// ------------------------------------------------------- tick and the rebuild

void PropellerGLWidget::_on_tick() {
    const double now = monotonic_seconds();
    const double dt = std::min(now - _last_time, 0.1);
    _last_time = now;
    if (spin_enabled && rpm > 0.0) {
        spin_deg += spin_direction * rpm / 60.0 * 360.0 * dt;
        spin_deg = floor_mod(spin_deg, 360.0);
    }
    _update_anim();
    // Two buffers swapped in turn: the tick allocates nothing.
    _tick_frame.clear();
    _frame_values(_tick_frame);
    if (_tick_frame != _requested_frame) {
        std::swap(_tick_frame, _requested_frame);
        update();
        resume_frames();
    } else if (!_anim_active && !(spin_enabled && rpm > 0.0) && ++_still_ticks >= IDLE_TICKS) {
        _set_tick_pace(IDLE_TICK_MS);
    }
}

void PropellerGLWidget::resume_frames() {
    _still_ticks = 0;
    _set_tick_pace(TICK_MS);
}

void PropellerGLWidget::_set_tick_pace(int ms) {
    if (!_timer || !_timer->isActive() || _timer->interval() == ms) return;
    // A slow tick's step is measured from now, not from the last tick.
    if (ms == TICK_MS) _last_time = monotonic_seconds();
    _timer->start(ms);
}

void PropellerGLWidget::_note_painted_frame() {
    _requested_frame.clear();
    _frame_values(_requested_frame);
}

void PropellerGLWidget::_add_frame_value(FrameValues& values, double value) {
    values.push_back(std::bit_cast<std::uint64_t>(value));
}

void PropellerGLWidget::_frame_values(FrameValues& values) const {
    const Eigen::Quaterniond& q = trackball.orientation;
    for (double v : {q.w(), q.x(), q.y(), q.z(), pan_x, pan_y, zoom, spin_deg, center[0], center[1], center[2],
                     model_radius}) {
        _add_frame_value(values, v);
    }
    values.push_back(static_cast<std::uint64_t>(wireframe) | static_cast<std::uint64_t>(_lists_dirty) << 1 |
                     static_cast<std::uint64_t>(bg_gradient_enabled) << 2);
    for (const QColor& color : {bg_color, bg_gradient_top, bg_gradient_bottom}) values.push_back(color.rgba());
}

void PropellerGLWidget::set_frame_timer(bool running) {
    if (!_timer) return;
    if (running) {
        _last_time = monotonic_seconds();
        _still_ticks = 0;
        _timer->start(TICK_MS);
    } else {
        _timer->stop();
    }
}

void PropellerGLWidget::reset_geometry() {
    _rebuild_propeller();
    reset_view();
}

void PropellerGLWidget::_rebuild_propeller(const std::function<void()>& report) {
    if (report) report();
    PartMeshMap new_parts = geometry::build_propeller(spec);
    if (report) report();
    PreparedGeometry prepared = prepare_part_geometry(new_parts);
    // Everything that describes the model changes here at once.
    parts = std::move(new_parts);
    _apply_geometry(std::move(prepared));
    if (report) report();
    if (model_tree) model_tree->rebuild();
    emit propeller_changed();
}

void PropellerGLWidget::_prepare_geometry() { _apply_geometry(prepare_part_geometry(parts)); }

void PropellerGLWidget::_apply_geometry(PreparedGeometry geometry) {
    center = geometry.center;
    model_radius = geometry.model_radius;
    normals = std::move(geometry.normals);
    part_bounds = std::move(geometry.part_bounds);
    _lists_dirty = true;
    resume_frames();
}

// --------------------------------------------------------------------- OpenGL

void PropellerGLWidget::initializeGL() {
    QObject::disconnect(_context_connection);
    // A new context: the old list names belonged to the one that is gone.
    _display_lists.clear();
    _lists_dirty = true;
    _gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(context());
    if (!_gl || !_gl->initializeOpenGLFunctions()) {
        _gl = nullptr;
        report_status(QStringLiteral("OpenGL 2.1 を利用できないため3D表示できません"));
        return;
    }
    _context_connection = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { _release_gl(); });

    _gl->glEnable(GL_DEPTH_TEST);
    _gl->glEnable(GL_LIGHTING);
    _gl->glEnable(GL_LIGHT0);
    _gl->glEnable(GL_COLOR_MATERIAL);
    _gl->glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    _gl->glEnable(GL_NORMALIZE);
    const GLfloat position[] = {2.0f, 3.0f, 4.0f, 0.0f};
    const GLfloat ambient[] = {0.35f, 0.35f, 0.38f, 1.0f};
    const GLfloat diffuse[] = {0.9f, 0.9f, 0.85f, 1.0f};
    const GLfloat specular[] = {0.3f, 0.3f, 0.3f, 1.0f};
    _gl->glLightfv(GL_LIGHT0, GL_POSITION, position);
    _gl->glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    _gl->glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    _gl->glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    _gl->glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
}

void PropellerGLWidget::_release_gl() {
    if (!_gl) return;
    makeCurrent();
    _delete_display_lists();
    doneCurrent();
    _gl = nullptr;
    _lists_dirty = true;
}

void PropellerGLWidget::_delete_display_lists() {
    if (_gl) {
        for (const auto& [name, list] : _display_lists) _gl->glDeleteLists(list, 1);
    }
    _display_lists.clear();
}

void PropellerGLWidget::resizeGL(int w, int h) {
    if (_gl) {
        const double ratio = devicePixelRatioF();
        _gl->glViewport(0, 0, gl_device_pixels(w, ratio), gl_device_pixels(h, ratio));
    }
    _layout_model_tree();
}

QBrush PropellerGLWidget::_background_brush() const { return background_brush(height()); }

float PropellerGLWidget::_line_width(double logical) const { return gl_device_size(logical, devicePixelRatioF()); }

// The tree over the view is as large as its rows: a frame larger than them
// showed its sideways scroll bar far below the last row, over the model. It
// is at most half the view wide (at least 260 px) and as high as its band;
// rows wider than that scroll sideways, the bar right under the last of
// them, and more rows than that scroll with the vertical bar beside them.
void PropellerGLWidget::_layout_model_tree() {
    if (!model_tree) return;
    const int max_width = std::max(260, (width() - 20) / 2);
    const TreeBand band = _model_tree_band(max_width);
    place_overlay_tree(*model_tree, 10, band.top, max_width, band.height);
    model_tree->raise();
}

void PropellerGLWidget::layout_model_tree() { _layout_model_tree(); }

// The tree lies over an open editor, so that its rows take their clicks; it
// would take those of the editor's boxes, buttons and captions under it too.
// It keeps clear of every one that stands in its column (as wide as the tree
// may become, its scroll bar included) and takes the tallest stretch between
// them, the upper of two as tall: the aircraft side view's boxes of the nose
// stand at the top left. It moves with them as the editor lays them out
// again.
PropellerGLWidget::TreeBand PropellerGLWidget::_model_tree_band(int max_width) const {
    const TreeBand whole{10, std::max(120, height() - 20)};
    const PlanformEditorBase* editor = active_overlay();
    if (!editor || !model_tree) return whole;
    constexpr int GAP = 8;
    const int widest =
        std::min(overlay_rows_width(*model_tree) + model_tree->verticalScrollBar()->sizeHint().width(), max_width);
    const QRect column(10, 0, widest, height());
    std::vector<std::pair<int, int>> taken;  // from, to (past the end), with the gap
    for (const QWidget* control : editor->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect at = control->geometry().translated(editor->pos());
        if (!control->isHidden() && at.intersects(column)) taken.emplace_back(at.top() - GAP, at.bottom() + 1 + GAP);
    }
    std::sort(taken.begin(), taken.end());
    TreeBand best{whole.top, 0};
    int free_from = whole.top;
    const auto free_until = [&](int end) {
        if (end - free_from > best.height) best = {free_from, end - free_from};
    };
    for (const auto& [from, to] : taken) {
        free_until(from);
        free_from = std::max(free_from, to);
    }
    free_until(whole.top + whole.height);
    return best;
}

void PropellerGLWidget::paintGL() {
    QPainter painter(this);
    bool native = false;
    try {
        painter.fillRect(rect(), _background_brush());
        if (_gl) {
            painter.beginNativePainting();
            native = true;
            QOpenGLFunctions_2_1* f = _gl;
            // The painter leaves its own viewport; draw over the whole surface.
            const double ratio = devicePixelRatioF();
            f->glViewport(0, 0, gl_device_pixels(width(), ratio), gl_device_pixels(height(), ratio));
            f->glLineWidth(_line_width(1.0));
            f->glEnable(GL_DEPTH_TEST);
            f->glDepthFunc(GL_LEQUAL);
            f->glDepthMask(GL_TRUE);
            f->glDisable(GL_BLEND);
            f->glDisable(GL_CULL_FACE);
            f->glEnable(GL_LIGHTING);
            f->glEnable(GL_COLOR_MATERIAL);
            f->glClear(GL_DEPTH_BUFFER_BIT);
            f->glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
            _setup_projection();
            _setup_view();
            if (_lists_dirty) _rebuild_display_lists();
            _draw_model();
            f->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            f->glDisable(GL_DEPTH_TEST);
            f->glDisable(GL_LIGHTING);
            f->glDisable(GL_COLOR_MATERIAL);
            native = false;
            painter.endNativePainting();
        }
        _draw_gizmo(painter);
    } catch (const std::exception& e) {
        if (native) painter.endNativePainting();
        report_status(QString::fromStdString(error_message(e)));
    }
    painter.end();
    // What this frame shows needs no further repaint from the tick.
    _note_painted_frame();
}

void PropellerGLWidget::_draw_model() {
    if (!_gl) return;
    for (const auto& [name, part] : parts) {
        auto it = _display_lists.find(name);
        if (it != _display_lists.end()) _gl->glCallList(it->second);
    }
}

void PropellerGLWidget::_rebuild_display_lists() {
    if (!_gl) return;
    _delete_display_lists();
    for (const auto& [name, part] : parts) {
        auto normal = normals.find(name);
        // A part without matching normals is left out rather than read
        // past the end of its normals.
        if (normal == normals.end() || normal->second.rows() != part.vertices.rows()) continue;
        const GLuint list = _gl->glGenLists(1);
        _gl->glNewList(list, GL_COMPILE);
        _draw_part(part.vertices, part.quads, part.tris, normal->second, part.color);
        _gl->glEndList();
        _display_lists.insert_or_assign(name, list);
    }
    _lists_dirty = false;
}

void PropellerGLWidget::_draw_part(const MeshVertices& verts, const std::vector<Quad>& quads,
                                   const std::vector<Tri>& tris, const MeshVertices& normals_of_part,
                                   const Rgb& color) {
    QOpenGLFunctions_2_1* f = _gl;
    if (!f) return;
    auto emit_vertex = [&](int i) {
        const GLfloat n[3] = {static_cast<GLfloat>(normals_of_part(i, 0)), static_cast<GLfloat>(normals_of_part(i, 1)),
                              static_cast<GLfloat>(normals_of_part(i, 2))};
        const GLfloat v[3] = {static_cast<GLfloat>(verts(i, 0)), static_cast<GLfloat>(verts(i, 1)),
                              static_cast<GLfloat>(verts(i, 2))};
        f->glNormal3fv(n);
        f->glVertex3fv(v);
    };
    f->glColor3f(static_cast<GLfloat>(color[0]), static_cast<GLfloat>(color[1]), static_cast<GLfloat>(color[2]));
    f->glBegin(GL_QUADS);
    for (const Quad& q : quads) {
        for (int i : q) emit_vertex(i);
    }
    f->glEnd();
    if (!tris.empty()) {
        f->glBegin(GL_TRIANGLES);
        for (const Tri& t : tris) {
            for (int i : t) emit_vertex(i);
        }
        f->glEnd();
    }
}

// --------------------------------------------------------------------- camera

namespace {

// The far clipping plane: 100 m, or twice as far as the farthest point of the
// model (the camera distance plus the model radius; a pan moves the model
// across the view, not away from it) when the camera stands further off, as a
// large airframe zoomed out does. The model is then never clipped away.
double far_plane(double eye_distance, double model_radius) {
    return std::max(100.0, 2.0 * (eye_distance + model_radius));
}

}  // namespace

void PropellerGLWidget::_setup_projection() {
    if (!_gl) return;
    _gl->glMatrixMode(GL_PROJECTION);
    _gl->glLoadIdentity();
    const double h = std::max(height(), 1);
    const double aspect = std::max(width(), 1) / h;
    gluPerspective(40.0, aspect, 0.01, far_plane(zoom * model_radius * 2.2, model_radius));
}

void PropellerGLWidget::_setup_view() {
    if (!_gl) return;
    _gl->glMatrixMode(GL_MODELVIEW);
    _gl->glLoadIdentity();
    const double d = zoom * model_radius * 2.2;
    gluLookAt(0.0, 0.0, d, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    _gl->glTranslatef(static_cast<GLfloat>(pan_x), static_cast<GLfloat>(pan_y), 0.0f);
    const std::array<float, 16> rotation = trackball.rotation_matrix4();
    _gl->glMultMatrixf(rotation.data());
    if (std::abs(spin_deg) > 1e-09) _gl->glRotatef(static_cast<GLfloat>(spin_deg), 1.0f, 0.0f, 0.0f);
    _gl->glTranslatef(static_cast<GLfloat>(-center[0]), static_cast<GLfloat>(-center[1]),
                      static_cast<GLfloat>(-center[2]));
}

void PropellerGLWidget::_update_anim() {
    if (!_anim_active) return;
    _anim_t += 0.15;
    if (_anim_t >= 1.0) {
        trackball.orientation = _anim_target;
        _anim_active = false;
    } else {
        trackball.orientation = _anim_start.slerp(_anim_t, _anim_target);
    }
}

void PropellerGLWidget::reset_view() {
    trackball.reset();
    trackball.orientation = default_orientation();
    _anim_active = false;
    pan_x = 0.0;
    pan_y = 0.0;
    zoom = DEFAULT_ZOOM;
    resume_frames();
    report_status(QStringLiteral("視点をリセットしました"));
}

// -------------------------------------------------------------------- gizmo

QPoint PropellerGLWidget::_gizmo_center() const { return QPoint(width() - GIZMO_CX_MARGIN, GIZMO_CY_MARGIN); }

void PropellerGLWidget::_draw_gizmo(QPainter& painter) {
    const QPoint c = _gizmo_center();
    const double cx = c.x();
    const double cy = c.y();
    painter.setRenderHint(QPainter::Antialiasing, true);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(15, 20, 35, 110));
    painter.drawEllipse(QPointF(cx, cy), GIZMO_BG_R, GIZMO_BG_R);

    const Eigen::Matrix3d r = rotation_matrix(trackball.orientation);

    struct End {
        QString axis;
        int sign;
        Eigen::Vector3d v;
    };
    const End ends[6] = {
        {QStringLiteral("x"), 1, Eigen::Vector3d(1, 0, 0)},  {QStringLiteral("x"), -1, Eigen::Vector3d(-1, 0, 0)},
        {QStringLiteral("y"), 1, Eigen::Vector3d(0, 1, 0)},  {QStringLiteral("y"), -1, Eigen::Vector3d(0, -1, 0)},
        {QStringLiteral("z"), 1, Eigen::Vector3d(0, 0, 1)},  {QStringLiteral("z"), -1, Eigen::Vector3d(0, 0, -1)},
    };

    // The facing end of each axis: the negative one only when the positive
    // end clearly points away from the viewer.
    AxisMap<int> front_sign;
    for (const End& end : ends) {
        if (end.sign != 1) continue;
        const double depth = (r * end.v)[2];
        front_sign.emplace_back(end.axis, depth < -GIZMO_DEPTH_EPS ? -1 : 1);
    }

    struct Item {
        double depth;
        QString axis;
        int sign;
        double sx;
        double sy;
    };
    std::vector<Item> items;
    for (const End& end : ends) {
        const Eigen::Vector3d w = r * end.v;
        items.push_back({w[2], end.axis, end.sign, cx + w[0] * GIZMO_RADIUS, cy - w[1] * GIZMO_RADIUS});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.depth < b.depth; });

    _gizmo_hit_targets.clear();
    const AxisMap<QString>& labels = GIZMO_AXIS_LABELS();
    const AxisMap<QColor>& colors = GIZMO_AXIS_COLORS();
    const AxisMap<int>& label_signs = GIZMO_LABEL_SIGNS();
    for (const Item& item : items) {
        const QString* mapped = axis_map_find(labels, item.axis);
        const QString label = mapped ? *mapped : item.axis;
        const QColor* found = axis_map_find(colors, label);
        if (!found) throw InvalidValue("軸ギズモの色がありません: " + label.toStdString());
        const QColor base = *found;
        const bool facing = item.sign == *axis_map_find(front_sign, item.axis);
        const int* label_sign_entry = axis_map_find(label_signs, item.axis);
        const int label_sign = label_sign_entry ? *label_sign_entry : 1;
        const QPointF end(item.sx, item.sy);

        QColor spoke = base;
        spoke.setAlphaF(facing ? 0.9f : 0.35f);
        painter.setPen(QPen(spoke, 1.6));
        painter.drawLine(QPointF(cx, cy), end);

        const bool labelled = item.sign == label_sign;
        if (labelled) {
            QColor fill = base;
            fill.setAlphaF(facing ? 1.0f : 0.45f);
            painter.setBrush(fill);
            painter.setPen(QPen(QColor(20, 20, 20, 200), 1.0));
        } else {
            QColor ring = base;
            ring.setAlphaF(facing ? 0.9f : 0.35f);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(ring, 1.4));
        }
        painter.drawEllipse(end, GIZMO_BALL_R, GIZMO_BALL_R);

        if (labelled) {
            QColor white(255, 255, 255);
            white.setAlphaF(facing ? 1.0f : 0.5f);
            QFont font = painter.font();
            font.setPixelSize(10);
            font.setBold(true);
            draw_outline_text(painter,
                              QRectF(item.sx - GIZMO_BALL_R, item.sy - GIZMO_BALL_R, 2 * GIZMO_BALL_R, 2 * GIZMO_BALL_R),
                              Qt::AlignCenter, label.toUpper(), font, white);
        }
        _gizmo_hit_targets.push_back({item.axis, item.sign, item.sx, item.sy, GIZMO_BALL_R + 2.0});
    }
}

std::optional<std::pair<QString, int>> PropellerGLWidget::_gizmo_hit_test(double mx, double my) const {
    for (auto it = _gizmo_hit_targets.rbegin(); it != _gizmo_hit_targets.rend(); ++it) {
        const double dx = mx - it->x;
        const double dy = my - it->y;
        if (dx * dx + dy * dy <= it->radius * it->radius) return std::make_pair(it->axis, it->sign);
    }
    return std::nullopt;
}

Eigen::Matrix3d PropellerGLWidget::_axis_view_matrix(const QString& axis, double sign) {
    Eigen::Vector3d unit;
    if (axis == QLatin1String("x")) {
        unit = Eigen::Vector3d::UnitX();
    } else if (axis == QLatin1String("y")) {
        unit = Eigen::Vector3d::UnitY();
    } else if (axis == QLatin1String("z")) {
        unit = Eigen::Vector3d::UnitZ();
    } else {
        throw InvalidValue("未知の軸: '" + axis.toStdString() + "'");
    }
    const Eigen::Vector3d toward = unit * sign;
    const Eigen::Vector3d up_hint = axis == QLatin1String("z") ? Eigen::Vector3d::UnitY() : Eigen::Vector3d::UnitZ();
    const Eigen::Vector3d right = up_hint.cross(toward).normalized();
    const Eigen::Vector3d up = toward.cross(right).normalized();
    Eigen::Matrix3d m;
    m.row(0) = right.transpose();
    m.row(1) = up.transpose();
    m.row(2) = toward.transpose();
    return m;
}

void PropellerGLWidget::snap_view(const QString& axis, double sign) {
    // A standard view the user asks for leaves or refreshes the open editor
    // (_on_snapped): a text a box there cannot read keeps the view as it is.
    if (!_auto_snap && !_may_change_editors()) return;
    const Eigen::Matrix3d target = _axis_view_matrix(axis, sign);
    trackball.end_drag();
    _anim_start = trackball.orientation;
    _anim_target = quaternion_from_matrix(target);
    _anim_t = 0.0;
    _anim_active = true;
    resume_frames();
    _on_snapped(axis, sign);
}

void PropellerGLWidget::_on_snapped(const QString& axis, double /*sign*/) {
    if (_auto_snap) return;
    if (axis == QLatin1String("x")) {
        set_planform_mode(true, DrawingView::Front, false);
    } else {
        set_planform_mode(true, DrawingView::Side, false);
    }
}

// ---------------------------------------------------------------- mouse input

void PropellerGLWidget::mousePressEvent(QMouseEvent* event) {
    guarded([&] {
        const double x = event->position().x();
        const double y = event->position().y();
        if (event->button() == Qt::LeftButton) {
            if (auto hit = _gizmo_hit_test(x, y)) {
                _gizmo_press = true;
                snap_view(hit->first, hit->second);
                return;
            }
            _gizmo_press = false;
            left_down = true;
            _press_pos = QPointF(x, y);
            _dragged = false;
            trackball.start_drag(x, y, width(), height());
        } else if (event->button() == Qt::RightButton) {
            right_down = true;
            last_mouse = {x, y};
        }
    });
}

void PropellerGLWidget::mouseMoveEvent(QMouseEvent* event) {
    guarded([&] {
        const double x = event->position().x();
        const double y = event->position().y();
        if (left_down) {
            if (_press_pos && (std::abs(x - _press_pos->x()) > 4 || std::abs(y - _press_pos->y()) > 4)) {
                _dragged = true;
                if (planform_active()) {
                    set_planform_mode(false);
                    if (planform_active()) {
                        // A text the editor cannot read keeps it open: the
                        // drag ends, the propeller unturned (its release is
                        // no click: it dragged).
                        left_down = false;
                        _press_pos.reset();
                        trackball.end_drag();
                        return;
                    }
                    report_status(QStringLiteral("プロペラを回したので正面図の寸法編集を終了しました"));
                }
            }
            trackball.drag(x, y, width(), height());
        } else if (right_down) {
            const double dx = x - last_mouse.first;
            const double dy = y - last_mouse.second;
            const double s = zoom * model_radius * 0.0025;
            pan_x += dx * s;
            pan_y -= dy * s;
            last_mouse = {x, y};
        }
    });
}

void PropellerGLWidget::mouseReleaseEvent(QMouseEvent* event) {
    guarded([&] {
        const double x = event->position().x();
        const double y = event->position().y();
        if (event->button() == Qt::LeftButton) {
            left_down = false;
            trackball.end_drag();
            // The release of a press that the gizmo took is not a click.
            const bool gizmo_press = _gizmo_press;
            _gizmo_press = false;
            if (!gizmo_press && !_dragged) _handle_blade_click(x, y, event->globalPosition().toPoint());
            _press_pos.reset();
        } else if (event->button() == Qt::RightButton) {
            right_down = false;
        }
    });
}

void PropellerGLWidget::wheelEvent(QWheelEvent* event) {
    const double factor = event->angleDelta().y() > 0 ? 0.9 : 1.1;
    zoom = std::max(0.3, std::min(zoom * factor, 15.0));
    event->accept();
}

void PropellerGLWidget::keyPressEvent(QKeyEvent* event) {
    guarded([&] {
        switch (event->key()) {
            case Qt::Key_Escape:
            case Qt::Key_Q:
                if (keys_close_window) window()->close();
                break;
            case Qt::Key_R:
                reset_view();
                break;
            case Qt::Key_W:
                toggle_wireframe();
                break;
            case Qt::Key_Space:
                toggle_spin();
                break;
            default:
                break;
        }
    });
    event->accept();
}

// ---------------------------------------------------------------- picking

PickRay PropellerGLWidget::_pick_ray(double mx, double my) const {
    const double w = std::max(1, width());
    const double h = std::max(1, height());
    const double d = zoom * model_radius * 2.2;
    const Eigen::Matrix4d p = perspective_matrix(40.0, w / h, 0.01, far_plane(d, model_radius));
    const Eigen::Matrix4d v =
        look_at_matrix(Eigen::Vector3d(0, 0, d), Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(0, 1, 0));
    Eigen::Quaterniond orientation = trackball.orientation;
    Eigen::Matrix4d r = Eigen::Matrix4d::Identity();
    r.topLeftCorner<3, 3>() = rotation_matrix(orientation);
    const Eigen::Matrix4d m = v * translate_matrix(pan_x, pan_y, 0.0) * r * rotate_x_matrix(spin_deg) *
                              translate_matrix(-center[0], -center[1], -center[2]);
    const Eigen::Matrix4d a = (p * m).inverse();
    const double x = 2.0 * mx / w - 1.0;
    const double y = 1.0 - 2.0 * my / h;
    Eigen::Vector4d near_point = a * Eigen::Vector4d(x, y, -1.0, 1.0);
    Eigen::Vector4d far_point = a * Eigen::Vector4d(x, y, 1.0, 1.0);
    near_point /= near_point[3];
    far_point /= far_point[3];
    PickRay ray;
    ray.origin = near_point.head<3>();
    ray.direction = (far_point.head<3>() - ray.origin).normalized();
    return ray;
}

std::optional<PickResult> PropellerGLWidget::_pick_blade(double mx, double my) const {
    const PickRay ray = _pick_ray(mx, my);
    std::vector<std::string> candidates = geometry::blade_part_names(spec);
    candidates.emplace_back("spinner");
    candidates.emplace_back("backplate");
    std::optional<PickResult> best;
    double best_t = 0.0;
    for (const std::string& name : candidates) {
        auto bounds = part_bounds.find(name);
        if (bounds == part_bounds.end()) continue;
        const std::optional<double> t =
            ray_intersects_aabb(ray.origin, ray.direction, bounds->second.min, bounds->second.max);
        if (!t) continue;
        if (!best || *t < best_t) {
            const Eigen::Vector3d hit = ray.origin + *t * ray.direction;
            best = PickResult{name, std::hypot(hit[1], hit[2]) / geometry::MM};
            best_t = *t;
        }
    }
    return best;
}

void PropellerGLWidget::_handle_blade_click(double mx, double my, const QPoint& global_pos) {
    const std::optional<PickResult> hit = _pick_blade(mx, my);
    if (!hit) return;
    report_status(halvane::tr(QStringLiteral("%1 を選択 (半径 %2 mm)"))
                      .arg(QString::fromStdString(hit->part), fixed_text(hit->radius_mm, 1)));
    show_propeller_menu(global_pos);
}

void PropellerGLWidget::show_propeller_menu(const QPoint& global_pos) {
    QMenu menu(this);
    QAction* act_spec = menu.addAction(QStringLiteral("プロペラ諸元を編集..."));
    QAction* act_count = menu.addAction(QStringLiteral("ブレード枚数を変更..."));
    menu.addSeparator();
    QAction* act_spin = menu.addAction(spin_enabled ? QStringLiteral("回転を停止") : QStringLiteral("回転を開始"));
    QAction* act_rotation = menu.addAction(QStringLiteral("回転設定..."));
    QAction* chosen = menu.exec(global_pos);
    if (chosen == act_spec) {
        edit_spec();
    } else if (chosen == act_count) {
        edit_blade_count();
    } else if (chosen == act_spin) {
        toggle_spin();
    } else if (chosen == act_rotation) {
        edit_rotation();
    }
}

// ------------------------------------------------------------------ commands

void PropellerGLWidget::edit_spec() {
    guarded([this] {
        // A value typed in the dimension editor and not yet entered is taken
        // in first, so that the dialog shows it; one its box cannot read is
        // told, and no dialog opens over it.
        if (const std::optional<QString> refusal = commit_pending_edits()) {
            report_status(*refusal);
            return;
        }
        PropellerDialog dialog(spec, this);
        if (dialog.exec() != QDialog::Accepted) return;
        apply_spec_values(spec, dialog.changed_values());
        _rebuild_propeller();
        refresh_planform();
        report_status(QStringLiteral("プロペラ諸元を更新しました (") + QString::fromStdString(spec.label()) +
                      QStringLiteral(")"));
    });
}

void PropellerGLWidget::edit_blade_count() {
    // As for the specification's dialog: what is typed in the editor is
    // taken in, or told, before the dialog opens.
    if (const std::optional<QString> refusal = commit_pending_edits()) {
        report_status(*refusal);
        return;
    }
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("ブレード枚数を変更"));
    auto* form = new QFormLayout(&dialog);
    auto* count = new_whole_number_box(&dialog);
    // Up to the most blades the store takes: a 12-blade propeller showed 8
    // here, and an OK that changed nothing cut it to 8.
    count->setRange(1, geometry::MAX_BLADES);
    count->setSuffix(QStringLiteral(" 枚"));
    count->setValue(spec.n_blades);
    form->addRow(QStringLiteral("ブレード枚数:"), count);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() == QDialog::Accepted) set_blade_count(count->value());
}

void PropellerGLWidget::set_blade_count(int n) {
    guarded([&] {
        // The refresh below writes every box of an open editor: a value typed
        // there and not yet entered (a shortcut leaves the focus in its box)
        // is taken in first; one its box cannot read is told, and the count
        // stays as it was.
        if (const std::optional<QString> refusal = commit_pending_edits()) {
            report_status(*refusal);
            return;
        }
        spec.n_blades = n;
        _rebuild_propeller();
        // An open dimension editor shows the new count: left on the old one,
        // its next edit would write that back.
        refresh_planform();
        report_status(halvane::tr(QStringLiteral("ブレード枚数を %1 枚に変更しました")).arg(n));
    });
}

void PropellerGLWidget::edit_rotation() {
    RotationDialog dialog(this, this);
    if (dialog.exec() != QDialog::Accepted) return;
    dialog.apply();
    report_status(QStringLiteral("回転設定を更新しました (") + fixed_text(rpm, 0) + QStringLiteral(" rpm / ") +
                  (spin_enabled ? QStringLiteral("回転中") : QStringLiteral("停止")) + QStringLiteral(")"));
}

void PropellerGLWidget::reset_spec() {
    if (replace_callback && !replace_callback()) return;
    _reset_to_defaults();
}

void PropellerGLWidget::_reset_to_defaults() {
    guarded([this] {
        spec = geometry::default_propeller_spec();
        spin_deg = 0.0;
        _rebuild_propeller();
        refresh_planform();
        report_status(QStringLiteral("プロペラ諸元を既定値にリセットしました"));
    });
}

void PropellerGLWidget::toggle_wireframe() {
    wireframe = !wireframe;
    resume_frames();
    report_status(QStringLiteral("表示モード: ") +
                  (wireframe ? QStringLiteral("ワイヤーサーフェス") : QStringLiteral("ソリッド")));
}

void PropellerGLWidget::toggle_spin() {
    spin_enabled = !spin_enabled;
    resume_frames();
    if (spin_enabled) {
        report_status(QStringLiteral("アニメーション: 回転中 (") + fixed_text(rpm, 0) + QStringLiteral(" rpm)"));
    } else {
        report_status(QStringLiteral("アニメーション: 回転停止"));
    }
}

// ------------------------------------------- design dialogs and blade editor

void PropellerGLWidget::_run_design_dialog(const DesignDialogFactory& factory, const QString& unavailable) {
    if (!factory) {
        report_status(unavailable);
        return;
    }
    guarded([&] {
        // A value typed in the dimension editor and not yet entered (the
        // dialogs' shortcuts leave the focus in its box) is taken in first:
        // the dialog fills its condition from the propeller as typed. One its
        // box cannot read is told instead.
        if (const std::optional<QString> refusal = commit_pending_edits()) {
            report_status(*refusal);
            return;
        }
        std::unique_ptr<QDialog> dialog = factory(this, window());
        if (dialog) dialog->exec();
    });
}

void PropellerGLWidget::open_larrabee_dialog() {
    _run_design_dialog(propeller_view_factories().larrabee_dialog,
                       QStringLiteral("Larrabee設計ダイアログはまだ利用できません"));
}

void PropellerGLWidget::open_quorvel_dialog() {
    _run_design_dialog(propeller_view_factories().quorvel_dialog, QStringLiteral("空力設計ダイアログはまだ利用できません"));
}

void PropellerGLWidget::clear_design() {
    guarded([this] {
        // The sizes typed in an open editor and not yet entered stay with the
        // propeller (taken in before the refresh below writes the boxes); a
        // text a box cannot read is told, and nothing is cleared.
        if (const std::optional<QString> refusal = commit_pending_edits()) {
            report_status(*refusal);
            return;
        }
        const bool had_design = spec.design.has_value();
        const bool had_table = !spec.blade_table().empty();
        if (!had_design && !had_table) return;
        geometry::clear_blade_design(spec);
        spec.blade_json.clear();
        _rebuild_propeller();
        refresh_planform();
        QString removed;
        if (had_design && had_table) {
            removed = QStringLiteral("設計データと正面図の寸法表");
        } else if (had_design) {
            removed = QStringLiteral("設計データ");
        } else {
            removed = QStringLiteral("正面図の寸法表");
        }
        report_status(removed + QStringLiteral("を外しました(パラメトリック形状に戻ります)"));
    });
}

PlanformEditorBase* PropellerGLWidget::planform_editor() {
    if (!_planform) {
        const auto& factory = propeller_view_factories().planform_editor;
        if (factory) _planform = factory(this);
    }
    return _planform;
}

std::optional<QString> PropellerGLWidget::commit_pending_edits() {
    if (!_planform) return std::nullopt;
    if (std::optional<QString> refusal = _planform->typed_refusal()) return refusal;
    _planform->commit_pending();
    return std::nullopt;
}

bool PropellerGLWidget::_may_change_editors() {
    const std::optional<QString> refusal = commit_pending_edits();
    if (refusal) report_status(*refusal);
    return !refusal;
}

bool PropellerGLWidget::planform_active() const { return _planform && _planform->isVisible(); }

// Shown by the view, whether or not the view itself is on screen now.
PlanformEditorBase* PropellerGLWidget::active_overlay() const {
    return _planform && _planform->isVisibleTo(this) ? _planform : nullptr;
}

DrawingView PropellerGLWidget::planform_mode() const {
    return _planform ? _planform->view_mode() : DrawingView::Front;
}

void PropellerGLWidget::set_planform_mode(bool on, DrawingView mode, bool snap, bool notify) {
    // The editor leaves or refreshes every box below: a text one of them
    // cannot read is told, and the editor stays as it is for it to be mended.
    if (!_may_change_editors()) {
        if (notify && planform_callback) planform_callback(planform_active(), planform_mode());
        return;
    }
    PlanformEditorBase* editor = planform_editor();
    if (on) {
        spin_enabled = false;
        spin_deg = 0.0;
        if (snap) {
            _auto_snap = true;
            try {
                snap_view(mode == DrawingView::Side ? QStringLiteral("z") : QStringLiteral("x"), 1.0);
            } catch (...) {
                _auto_snap = false;
                throw;
            }
            _auto_snap = false;
        }
        if (editor) {
            editor->set_active(true, mode);
            editor->raise();
        } else {
            report_status(QStringLiteral("寸法エディタはまだ利用できません"));
        }
    } else if (editor) {
        editor->set_active(false);
    }
    // Over the raised editor again, clear of its boxes or, the editor closed,
    // as high as the view.
    _layout_model_tree();
    update();
    if (notify && planform_callback) {
        // Without an editor nothing was shown, whatever was asked for.
        const bool shown = on && editor;
        planform_callback(shown, shown ? mode : planform_mode());
    }
}

void PropellerGLWidget::refresh_planform() {
    if (_planform && planform_active()) _planform->refresh();
}

void PropellerGLWidget::resizeEvent(QResizeEvent* event) {
    // A hidden page keeps its size pending until it is shown. Qt hands the
    // window's pending resizes to every widget in it whenever a drop-shadowed
    // label is painted (the simulator's HUD), and a QOpenGLWidget takes its
    // first resize to make its context and framebuffer and draw a frame: the
    // glider view built for its airframe on the first flight would do all
    // that unseen and keep it while hidden.
    if (isHidden()) {
        setAttribute(Qt::WA_PendingResizeEvent);
        return;
    }
    QOpenGLWidget::resizeEvent(event);
    // A derived view may count another editor as active while this one is none.
    if (_planform && planform_active()) _planform->setGeometry(rect());
}

void PropellerGLWidget::showEvent(QShowEvent* event) {
    initialise();
    QOpenGLWidget::showEvent(event);
}

bool PropellerGLWidget::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::Resize:
            resume_frames();
            break;
        default:
            break;
    }
    return QOpenGLWidget::event(event);
}

}  // namespace halvane
