// The aircraft view's frame: solid and panel display, seam lines, hover
// highlight, display lists, part colours; and the panel meshes of the panel
// display with their background preparation.
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QProgressDialog>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "aircraft/ui/aircraft_view.h"
#include "common/errors.h"
#include "common/ui/progress_job.h"

namespace halvane {

// ------------------------------------------------------------ panel meshes

std::optional<PanelSurfaceMap> mesh_panel_parts(const PartMeshMap& parts, const std::function<bool()>& keep_going,
                                                const std::function<void(int, int, const QString&)>& progress) {
    PanelSurfaceMap out;
    const int n = static_cast<int>(parts.size());
    int i = 0;
    for (const auto& [name, part] : parts) {
        if (keep_going && !keep_going()) return std::nullopt;
        if (progress) progress(i, n + 1, part_label(name));
        try {
            // Only this part enters the mesh, read in place rather than copied.
            out.surfaces.insert_or_assign(
                name, aircraft::quadrilateral_surface(parts, [&name](const std::string& p) { return p == name; }));
        } catch (const InvalidValue&) {
            // A part without a usable face (a zero tail span, a zero fuselage
            // length) has no panels; the other parts still do.
            out.skipped.push_back(name);
        }
        ++i;
    }
    if (progress) progress(n, n + 1, QStringLiteral("仕上げ"));
    return out;
}

PanelPrefetchHub::PanelPrefetchHub(QObject* parent)
    : QObject(parent), shared(std::make_shared<PanelPrefetchShared>()) {
    shared->hub = this;
}

PanelPrefetchHub::~PanelPrefetchHub() {
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->hub = nullptr;
    // No shape has this serial: running tasks stop before their next part.
    shared->serial.store(-2);
}

PanelMeshTask::PanelMeshTask(std::shared_ptr<PanelPrefetchShared> shared_state, int serial_, PartMeshMap parts_)
    : hub(std::move(shared_state)), serial(serial_), parts(std::move(parts_)) {
    setAutoDelete(true);
}

void PanelMeshTask::run() {
    try {
        std::optional<PanelSurfaceMap> result =
            mesh_panel_parts(parts, [this] { return hub->serial.load() == serial; });
        if (!result) return;
        auto surfaces = std::make_shared<const PanelSurfaceMap>(std::move(*result));
        std::lock_guard<std::mutex> lock(hub->mutex);
        if (hub->hub && hub->serial.load() == serial) emit hub->hub->ready(serial, surfaces);
    } catch (...) {
        // Nothing to deliver; the view meshes in the foreground when it must.
    }
}

PartMeshMap AircraftGLWidget::_panel_parts() const {
    PartMeshMap out;
    for (const auto& [name, part] : parts) {
        if (name != "pilot_body") out.insert_or_assign(name, part);
    }
    return out;
}

PanelSurfaceMapPtr AircraftGLWidget::_panel_surfaces(const PanelProgress& progress) {
    if (_panel_cache && _panel_cache_serial == _panel_serial) {
        if (progress) progress(1, 1, QStringLiteral("先読み済み"));
        return _panel_cache;
    }
    std::optional<PanelSurfaceMap> result = mesh_panel_parts(_panel_parts(), {}, progress);
    auto surfaces = std::make_shared<const PanelSurfaceMap>(std::move(*result));
    _panel_cache = surfaces;
    _panel_cache_serial = _panel_serial;
    return surfaces;
}

PanelPrefetchHub* AircraftGLWidget::_panel_hub() {
    if (!_panel_prefetch) {
        _panel_prefetch = new PanelPrefetchHub(this);
        connect(_panel_prefetch, &PanelPrefetchHub::ready, this, [this](int serial, PanelSurfaceMapPtr surfaces) {
            guarded([&] { _panel_prefetch_done(serial, std::move(surfaces)); });
        });
    }
    return _panel_prefetch;
}

bool AircraftGLWidget::_panel_prefetch_allowed() const {
    if (parts.empty()) return false;
    if (planform_active() && planform_mode() == DrawingView::Side) return false;
    return true;
}

void AircraftGLWidget::schedule_panel_prefetch() {
    if (!_panel_prefetch_timer) {
        _panel_prefetch_timer = new QTimer(this);
        _panel_prefetch_timer->setSingleShot(true);
        connect(_panel_prefetch_timer, &QTimer::timeout, this, [this] { guarded([this] { start_panel_prefetch(); }); });
    }
    _panel_prefetch_timer->start(PANEL_PREFETCH_DELAY_MS);
}

void AircraftGLWidget::start_panel_prefetch() {
    if (panel_display) return;
    if (!_panel_prefetch_allowed()) return;
    if (_panel_cache_serial == _panel_serial) {
        _compile_cached_panel_lists();
        return;
    }
    if (_panel_task_serial == _panel_serial) return;
    PanelPrefetchHub* hub = _panel_hub();
    hub->set_serial(_panel_serial);
    _panel_task_serial = _panel_serial;
    QThreadPool::globalInstance()->start(new PanelMeshTask(hub->shared, _panel_serial, _panel_parts()));
}

void AircraftGLWidget::_panel_prefetch_done(int serial, PanelSurfaceMapPtr surfaces) {
    if (serial != _panel_serial || !surfaces) return;
    _panel_cache = std::move(surfaces);
    _panel_cache_serial = serial;
    _compile_cached_panel_lists();
}

void AircraftGLWidget::_compile_cached_panel_lists() {
    if (!_panel_cache || _panel_cache_serial != _panel_serial) return;
    if (_compile_panel_lists(*_panel_cache)) {
        if (panel_display) update();
        return;
    }
    if (isVisible()) {
        QTimer::singleShot(500, this, [this] { guarded([this] { _compile_cached_panel_lists(); }); });
    }
}

void AircraftGLWidget::_free_panel_lists() {
    if (QOpenGLFunctions_2_1* f = gl()) {
        for (const auto& [name, list] : _panel_display_lists) f->glDeleteLists(list, 1);
    }
    _panel_display_lists.clear();
    _panel_lists_serial = -1;
}

void AircraftGLWidget::_build_panel_lists(const PanelSurfaceMap& surfaces) {
    QOpenGLFunctions_2_1* f = gl();
    if (!f) return;
    for (const auto& [name, panels] : surfaces.surfaces) {
        const GLuint list = f->glGenLists(1);
        f->glNewList(list, GL_COMPILE);
        f->glBegin(GL_LINES);
        const auto& v = panels.vertices;
        auto vertex = [&](std::int64_t i) {
            f->glVertex3f(static_cast<GLfloat>(v(i, 0)), static_cast<GLfloat>(v(i, 1)), static_cast<GLfloat>(v(i, 2)));
        };
        for (Eigen::Index r = 0; r < panels.quads.rows(); ++r) {
            for (int k = 0; k < 4; ++k) {
                vertex(panels.quads(r, k));
                vertex(panels.quads(r, (k + 1) % 4));
            }
        }
        f->glEnd();
        f->glEndList();
        _panel_display_lists.insert_or_assign(name, list);
    }
    _panel_lists_serial = _panel_serial;
    if (panel_display) _report_skipped_parts(surfaces);
}

bool AircraftGLWidget::_compile_panel_lists(const PanelSurfaceMap& surfaces) {
    if (!isValid()) return false;
    if (!_panel_display_lists.empty() && _panel_lists_serial == _panel_serial) return true;
    makeCurrent();
    try {
        _free_panel_lists();
        _build_panel_lists(surfaces);
    } catch (...) {
        doneCurrent();
        throw;
    }
    doneCurrent();
    return true;
}

void AircraftGLWidget::_report_skipped_parts(const PanelSurfaceMap& surfaces) {
    if (surfaces.skipped.empty() || _panel_skip_reported_serial == _panel_serial) return;
    _panel_skip_reported_serial = _panel_serial;
    QStringList names;
    for (const std::string& name : surfaces.skipped) names << part_label(name);
    report_status(QStringLiteral("パネル表示から外したパート（使える面がありません）: ") +
                  names.join(QStringLiteral("、")));
}

bool AircraftGLWidget::build_panel_display_lists(const PanelProgress& progress) {
    if (!isValid()) return false;
    if (!_panel_display_lists.empty() && _panel_lists_serial == _panel_serial) return true;
    _panel_busy = true;
    try {
        PanelSurfaceMapPtr surfaces = _panel_surfaces(progress);
        makeCurrent();
        try {
            _rebuild_display_lists(surfaces.get());
        } catch (...) {
            doneCurrent();
            throw;
        }
        doneCurrent();
    } catch (...) {
        _panel_busy = false;
        throw;
    }
    _panel_busy = false;
    return true;
}

void AircraftGLWidget::rebuild_panel_display(bool silent) {
    if (!panel_display) return;
    if (!_panel_display_lists.empty() && _panel_lists_serial == _panel_serial) return;
    if (silent) {
        build_panel_display_lists();
        return;
    }
    const QString title = QStringLiteral("パネル法表示を組み立てています…");
    auto dialog = std::make_unique<QProgressDialog>(title, QString(), 0, 100, window());
    dialog->setWindowTitle(QStringLiteral("パネル法表示"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setCancelButton(nullptr);
    // The build cannot stop part-way: Escape and the close button leave the
    // dialog up until it ends.
    escape_cancels(*dialog);
    dialog->setMinimumDuration(400);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setValue(0);
    QProgressDialog* shown = dialog.get();
    try {
        build_panel_display_lists([shown, &title](int done, int total, const QString& name) {
            shown->setMaximum(std::max(total, 1));
            shown->setLabelText(title + QStringLiteral("\n") + name + QStringLiteral("\u3000(") + QString::number(done) +
                                QStringLiteral("/") + QString::number(total) + QStringLiteral(")"));
            shown->setValue(done);
        });
    } catch (...) {
        dialog->close();
        throw;
    }
    dialog->close();
}

// ----------------------------------------------------------------- OpenGL

void AircraftGLWidget::initializeGL() {
    // The context shares its objects with the window's, which outlives it: a
    // list not deleted before the context ends stays in memory until the
    // window closes, and the context is made anew each time the view comes
    // back. The panel lists go first, connected before the base view's
    // handler, which lets go of the functions after deleting its own lists.
    QObject::disconnect(_panel_context_connection);
    _panel_context_connection = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        _free_panel_lists();
        doneCurrent();
    });
    PropellerGLWidget::initializeGL();
    // The names of an earlier context's lists are not ours any more.
    _panel_display_lists.clear();
    _panel_lists_serial = -1;
    _solid_lists_serial = -1;
}

void AircraftGLWidget::paintGL() {
    // A foreground panel build processes events under its progress dialog;
    // frames meanwhile must not touch the half-built lists.
    if (_panel_busy) return;
    PropellerGLWidget::paintGL();
}

void AircraftGLWidget::_rebuild_display_lists() { _rebuild_display_lists(nullptr); }

void AircraftGLWidget::_rebuild_display_lists(const PanelSurfaceMap* surfaces) {
    if (!gl()) return;
    if (_solid_lists_serial != _panel_serial || _display_lists.empty()) {
        PropellerGLWidget::_rebuild_display_lists();
        _solid_lists_serial = _panel_serial;
    } else {
        _lists_dirty = false;
    }
    if (_panel_lists_serial != _panel_serial) _free_panel_lists();
    if (panel_display && _panel_display_lists.empty()) {
        if (surfaces) {
            _build_panel_lists(*surfaces);
        } else {
            PanelSurfaceMapPtr built = _panel_surfaces();
            _build_panel_lists(*built);
        }
    }
}

void AircraftGLWidget::_call_part_list(const std::string& name, unsigned int list) {
    QOpenGLFunctions_2_1* f = gl();
    const bool spins = std::abs(spin_deg) > 1e-09 &&
                       std::find(_prop_names.begin(), _prop_names.end(), name) != _prop_names.end();
    if (spins) {
        // The nose propeller turns about the fuselage axis.
        f->glPushMatrix();
        f->glRotatef(static_cast<GLfloat>(spin_deg), 0.0f, 0.0f, 1.0f);
        f->glCallList(list);
        f->glPopMatrix();
    } else {
        f->glCallList(list);
    }
}

void AircraftGLWidget::_draw_model() {
    QOpenGLFunctions_2_1* f = gl();
    if (!f) return;
    const OrderedMap<std::string, unsigned int>& lists = panel_display ? _panel_display_lists : _display_lists;
    if (panel_display) {
        _draw_panel_depth_prepass();
        f->glDisable(GL_LIGHTING);
        f->glLineWidth(_line_width(1.0));
    }
    for (const auto& [name, part] : parts) {
        if (panel_display && name == "pilot_body") continue;
        if (hidden_parts.count(name)) continue;
        auto it = lists.find(name);
        if (it == lists.end()) continue;
        if (panel_display) {
            auto colour = panel_line_colors.find(name);
            const Rgb c = colour != panel_line_colors.end() ? colour->second : PANEL_LINE_COLOR;
            f->glColor3f(static_cast<GLfloat>(c[0]), static_cast<GLfloat>(c[1]), static_cast<GLfloat>(c[2]));
        }
        _call_part_list(name, it->second);
    }
    if (panel_display) {
        f->glEnable(GL_LIGHTING);
    } else if (!wireframe) {
        _draw_solid_seam_lines();
    }
    _draw_hover_highlight();
    f->glEnable(GL_BLEND);
    f->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    try {
        _draw_analysis_overlay();
    } catch (...) {
        f->glDisable(GL_BLEND);
        throw;
    }
    f->glDisable(GL_BLEND);
}

void AircraftGLWidget::_draw_panel_depth_prepass() {
    QOpenGLFunctions_2_1* f = gl();
    if (!f) return;
    f->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    f->glDepthMask(GL_TRUE);
    f->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    f->glEnable(GL_POLYGON_OFFSET_FILL);
    f->glPolygonOffset(1.0f, 1.0f);
    for (const auto& [name, part] : parts) {
        auto it = _display_lists.find(name);
        if (it == _display_lists.end() || name == "pilot_body" || hidden_parts.count(name)) continue;
        _call_part_list(name, it->second);
    }
    f->glDisable(GL_POLYGON_OFFSET_FILL);
    f->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void AircraftGLWidget::_draw_solid_seam_lines() {
    QOpenGLFunctions_2_1* f = gl();
    if (!f || _solid_seam_lines.empty()) return;
    f->glDisable(GL_LIGHTING);
    f->glColor3f(0.04f, 0.04f, 0.05f);
    for (const aircraft::SeamLine& seam : _solid_seam_lines) {
        f->glLineWidth(_line_width(seam.kind == "dihedral_break" ? 2.8 : 1.8));
        f->glBegin(GL_LINE_STRIP);
        for (Eigen::Index i = 0; i < seam.points.rows(); ++i) {
            f->glVertex3f(static_cast<GLfloat>(seam.points(i, 0)), static_cast<GLfloat>(seam.points(i, 1)),
                          static_cast<GLfloat>(seam.points(i, 2)));
        }
        f->glEnd();
    }
    f->glLineWidth(_line_width(1.0));
    f->glEnable(GL_LIGHTING);
}

void AircraftGLWidget::_draw_hover_highlight() {
    QOpenGLFunctions_2_1* f = gl();
    if (!f || !hover_part || hidden_parts.count(*hover_part)) return;
    if (_panel_lists_serial != _panel_serial) {
        // The outline is the part's panel net; it is prepared in the
        // background and never built inside a frame: compiling the lists
        // makes the context current and releases it, which must not happen
        // halfway through this frame, so it waits for the event loop.
        QTimer::singleShot(0, this, [this] { guarded([this] { start_panel_prefetch(); }); });
        return;
    }
    auto it = _panel_display_lists.find(*hover_part);
    if (it == _panel_display_lists.end()) return;
    f->glDisable(GL_LIGHTING);
    f->glColor3f(1.0f, 0.82f, 0.25f);
    f->glLineWidth(_line_width(1.6));
    _call_part_list(*hover_part, it->second);
    f->glLineWidth(_line_width(1.0));
    f->glEnable(GL_LIGHTING);
}

// ------------------------------------------------------------ part colours

void AircraftGLWidget::_apply_part_colors() {
    _default_part_colors.clear();
    for (const auto& [name, part] : parts) _default_part_colors.insert_or_assign(name, part.color);
    for (const auto& [name, colour] : part_colors) {
        auto it = parts.find(name);
        if (it != parts.end()) it->second.color = colour;
    }
}

void AircraftGLWidget::invalidate_solid_lists() {
    _solid_lists_serial = -1;
    _lists_dirty = true;
}

std::optional<Rgb> AircraftGLWidget::default_part_color(const std::string& name) const {
    auto it = _default_part_colors.find(name);
    if (it == _default_part_colors.end()) return std::nullopt;
    return it->second;
}

void AircraftGLWidget::set_part_color(const std::string& name, const std::optional<Rgb>& color) {
    Rgb applied;
    if (color) {
        applied = *color;
        part_colors.insert_or_assign(name, applied);
    } else {
        part_colors.erase(name);
        const std::optional<Rgb> built = default_part_color(name);
        if (!built) return;
        applied = *built;
    }
    auto it = parts.find(name);
    if (it != parts.end()) it->second.color = applied;
    invalidate_solid_lists();
    update();
}

void AircraftGLWidget::set_panel_line_color(const std::string& name, const std::optional<Rgb>& color) {
    if (color) {
        panel_line_colors.insert_or_assign(name, *color);
    } else {
        panel_line_colors.erase(name);
    }
    update();
}

void AircraftGLWidget::set_part_hidden(const std::string& name, bool hidden) {
    if (hidden) {
        hidden_parts.insert(name);
    } else {
        hidden_parts.erase(name);
    }
    update();
}

}  // namespace halvane
