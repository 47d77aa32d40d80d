#include "aircraft/ui/fuselage_editor.h"

#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

#include <exception>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "aircraft/ui/aircraft_view.h"
#include "common/ui/prompts.h"
#include "view3d/ui/overlay_kit.h"

namespace halvane {

namespace fuselage_style {

const QString& BOX_STYLE_BAD() {
    static const QString style = QString(BOX_STYLE)
                                     .replace(QStringLiteral("#b02018"), QStringLiteral("#e08000"))
                                     .replace(QStringLiteral("rgba(255,255,255,240)"),
                                              QStringLiteral("rgba(255,238,214,245)"));
    return style;
}

}  // namespace fuselage_style

using namespace fuselage_style;

namespace {

const QString NOT_AVAILABLE = QStringLiteral("まだ利用できません");
const QString FAIR_TOOL_TIP =
    QStringLiteral("胴体のワイヤーフレームと曲線群を出して、\n嶋本の機体表面整形法 z/b = [1-(y/a)^m]^n で胴体を整形します");
const QString RECUMBENT_TOOL_TIP = QStringLiteral(
    "Autodesk T-Spline #TSS0001 / tspline-g0 の .iga を選び、\n制御ネットとT-mesh要素境界をHalvane内で表示します");

constexpr double SHIFT_RADII = 0.42;

}  // namespace

FuselageEditorHooks& fuselage_editor_hooks() {
    static FuselageEditorHooks hooks;
    return hooks;
}

void register_fuselage_editor() {
    aircraft_view_factories().fuselage_editor = [](AircraftGLWidget* view) -> PlanformEditorBase* {
        return new FuselageEditor(view);
    };
}

// ------------------------------------------------------------ _CoordEdit

_CoordEdit::_CoordEdit(QWidget* parent) : QPlainTextEdit(parent) {}

void _CoordEdit::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    emit committed();
}

void _CoordEdit::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        emit committed();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// -------------------------------------------------------- FuselageEditor

struct FuselageEditor::Drawing {
    std::vector<std::pair<QPoint, QPoint>> lines;
    std::vector<QPolygonF> shapes;
    std::vector<QPolygonF> rings;
    std::vector<OverlayText> texts;
    std::vector<QPointF> spine_points;
    std::optional<QPoint> wing_reference;
    bool operator==(const Drawing&) const = default;
};

FuselageEditor::FuselageEditor(AircraftGLWidget* glwidget)
    : PlanformEditorBase(glwidget), gl(glwidget), prompts(&Prompts::standard()) {
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAutoFillBackground(false);
    setMouseTracking(true);

    auto label = [this](const QString& text) {
        auto* widget = new QLabel(text, this);
        widget->setStyleSheet(overlay::LABEL_STYLE);
        widget->adjustSize();
        return widget;
    };
    auto button = [this](const QString& text, const QString& style, QSize size, const QString& tip) {
        auto* widget = new QPushButton(text, this);
        widget->setStyleSheet(style);
        widget->setFixedSize(size);
        widget->setToolTip(tip);
        return widget;
    };

    title = label(QStringLiteral("側面図 — 胴体断面・基準曲線・主翼取付位置を編集"));

    hide_button = button(QStringLiteral("断面を隠す"), overlay::BUTTON_STYLE, {140, 34},
                         QStringLiteral("輪切りの表示と座標欄をいったん隠します(編集モードは続きます)"));
    hide_button->setCheckable(true);
    connect(hide_button, &QPushButton::toggled, this, &FuselageEditor::_on_hide_toggled);

    fair_button = button(QStringLiteral("機体表面整形"), FAIR_BUTTON_STYLE, {252, 62}, FAIR_TOOL_TIP);
    connect(fair_button, &QPushButton::clicked, this, &FuselageEditor::_open_surface_fairing);

    show_planned = gl && gl->kind == aircraft::AircraftKind::Hpa;
    recumbent_button = button(QStringLiteral("リカンベント型 IGAワイヤーフレーム"), PLANNED_BUTTON_STYLE, {252, 40},
                              RECUMBENT_TOOL_TIP);
    upright_button = button(QStringLiteral("アップライト型（実装予定）胴体"), PLANNED_BUTTON_STYLE, {252, 40},
                            QStringLiteral("パイロットが起き上がった姿勢で漕ぐアップライト型の胴体を、\n"
                                           "前面投影面積から作る機能は実装予定です"));
    planned_buttons = {recumbent_button, upright_button};
    if (!show_planned) {
        recumbent_button->hide();
        upright_button->hide();
    }
    connect(recumbent_button, &QPushButton::clicked, this, &FuselageEditor::_open_recumbent_iga);
    upright_button->setEnabled(false);

    reset_button = button(QStringLiteral("すべて既定の断面に戻す"), overlay::BUTTON_STYLE, {180, 34},
                          QStringLiteral("胴体の輪切りと基準曲線を既定形状へ戻します"));
    connect(reset_button, &QPushButton::clicked, this, &FuselageEditor::_reset_all);

    spine_title = label(QStringLiteral("基準高さ [m]"));

    wing_z_label = label(QStringLiteral("主翼 前後位置 Z"));
    wing_z_spin = _make_spin(-20.0, 20.0, 0.05, QStringLiteral(" m"));
    connect(wing_z_spin, &QDoubleSpinBox::valueChanged, this, &FuselageEditor::_wing_position_changed);
    wing_y_label = label(QStringLiteral("主翼 上下位置"));
    wing_y_spin = _make_spin(-3.0, 3.0, 0.02, QStringLiteral(" m"));
    connect(wing_y_spin, &QDoubleSpinBox::valueChanged, this, &FuselageEditor::_wing_position_changed);

    _rebuild_timer = new QTimer(this);
    _rebuild_timer->setSingleShot(true);
    _rebuild_timer->setInterval(180);
    connect(_rebuild_timer, &QTimer::timeout, this, &FuselageEditor::_apply);

    _updating_controls = false;

    _timer = new QTimer(this);
    _timer->setInterval(120);
    connect(_timer, &QTimer::timeout, this, &FuselageEditor::_relayout);

    _update_launchers();
    hide();
}

FuselageEditor::~FuselageEditor() = default;

QDoubleSpinBox* FuselageEditor::_make_spin(double minimum, double maximum, double step, const QString& suffix) {
    auto* spin = new QDoubleSpinBox(this);
    spin->setRange(minimum, maximum);
    spin->setDecimals(3);
    spin->setSingleStep(step);
    spin->setSuffix(suffix);
    spin->setFixedSize(112, 36);
    spin->setStyleSheet(SPIN_STYLE);
    spin->setToolTip(overlay::SPIN_TOOL_TIP);
    return spin;
}

aircraft::AircraftSpec* FuselageEditor::spec() const { return gl ? &gl->airframe : nullptr; }

bool FuselageEditor::dimensions_hidden() const { return hide_button->isChecked(); }

void FuselageEditor::_update_launchers() {
    const FuselageEditorHooks& hooks = fuselage_editor_hooks();
    fair_button->setEnabled(bool(hooks.surface_fairing));
    fair_button->setToolTip(hooks.surface_fairing ? FAIR_TOOL_TIP : NOT_AVAILABLE);
    // The T-spline viewer is offered to human-powered aircraft only; a glider
    // view never shows the button.
    recumbent_button->setEnabled(show_planned && hooks.iga_wireframe);
    recumbent_button->setToolTip(hooks.iga_wireframe ? RECUMBENT_TOOL_TIP : NOT_AVAILABLE);
}

void FuselageEditor::set_active(bool on, std::optional<DrawingView>) {
    aircraft::AircraftSpec* airframe = spec();
    if (on && !airframe) return;
    setVisible(on);
    if (on) {
        aircraft::seed_fuselage_stations(*airframe);
        _shift_view(true);
        raise();
        _update_launchers();
        refresh();
        _timer->start();
    } else {
        _timer->stop();
        _shift_view(false);
    }
}

void FuselageEditor::_shift_view(bool on) {
    if (!gl) return;
    const double d = _pan_delta;
    if (on) {
        if (d != 0.0) return;
        const double shift = SHIFT_RADII * gl->model_radius;
        gl->pan_x += shift;
        _pan_delta = shift;
    } else {
        if (d == 0.0) return;
        gl->pan_x -= d;
        _pan_delta = 0.0;
    }
}

void FuselageEditor::_on_hide_toggled(bool hidden) {
    hide_button->setText(hidden ? QStringLiteral("断面を表示") : QStringLiteral("断面を隠す"));
    _relayout();
    _notify(hidden ? QStringLiteral("胴体の断面表示を隠しました") : QStringLiteral("胴体の断面表示に戻しました"));
}

void FuselageEditor::refresh() {
    aircraft::AircraftSpec* airframe = spec();
    if (!airframe) return;
    {
        QScopedValueRollback<bool> updating(_updating_controls, true);
        wing_z_spin->setValue(airframe->wing_z_m);
        wing_y_spin->setValue(airframe->wing_y_offset_m);
    }
    _relayout();
}

void FuselageEditor::_relayout() {
    // "Open" as the view counts it: shown by the view, whether or not the
    // view itself is on screen.
    if (!spec() || isHidden()) return;
    setGeometry(gl->rect());
    _lines.clear();
    _shapes.clear();
    _rings.clear();
    _texts.clear();
    _spine_points.clear();
    _wing_reference.reset();

    const int w = width();
    const int h = height();
    if (dimensions_hidden()) {
        for (const Row& row : rows) {
            row.edit->hide();
            row.label->hide();
        }
        for (const SpineRow& row : spine_rows) {
            row.spin->hide();
            row.label->hide();
        }
        for (QWidget* widget : std::initializer_list<QWidget*>{wing_z_label, wing_z_spin, wing_y_label, wing_y_spin,
                                                              spine_title, title, reset_button, fair_button,
                                                              recumbent_button, upright_button}) {
            widget->hide();
        }
        overlay::place(hide_button, 104, h - 66);
    } else {
        overlay::place(title, w / 2, 22);
        overlay::place(hide_button, 104, h - 66);
        overlay::place(reset_button, 124, h - 108);
        overlay::place(fair_button, 160, h - 190);
        overlay::place(upright_button, 160, h - 244, show_planned);
        overlay::place(recumbent_button, 160, h - 290, show_planned);
        overlay::place(wing_z_label, w - 238, 54);
        overlay::place(wing_z_spin, w - 238, 82);
        overlay::place(wing_y_label, w - 112, 54);
        overlay::place(wing_y_spin, w - 112, 82);
    }
    // Widgets repaint themselves; the overlay's own drawing only on change,
    // so an idle editor costs no frame every 120 ms.
    Drawing now = _drawing();
    if (!_painted || !(*_painted == now)) {
        _painted = std::make_unique<Drawing>(std::move(now));
        update();
    }
}

FuselageEditor::Drawing FuselageEditor::_drawing() const {
    return Drawing{_lines, _shapes, _rings, _texts, _spine_points, _wing_reference};
}

void FuselageEditor::_apply() {
    if (!gl) return;
    try {
        gl->rebuild_model();
    } catch (const std::exception& e) {
        _notify(QString::fromUtf8(e.what()));
    }
    // The window brings its actions and summary up to date.
    if (gl->model_changed_callback) gl->model_changed_callback();
    _relayout();
}

void FuselageEditor::_notify(const QString& text) const {
    if (gl && gl->status_callback) gl->status_callback(text);
}

void FuselageEditor::_wing_position_changed(double) {
    aircraft::AircraftSpec* airframe = spec();
    if (_updating_controls || !airframe) return;
    airframe->wing_z_m = wing_z_spin->value();
    airframe->wing_y_offset_m = wing_y_spin->value();
    _queue_apply();
}

void FuselageEditor::_queue_apply() {
    _rebuild_timer->start();
    _relayout();
}

void FuselageEditor::_open_surface_fairing() {
    const auto& fairing = fuselage_editor_hooks().surface_fairing;
    if (!spec() || !fairing) return;
    try {
        fairing(gl, gl->window());
        _apply();
        refresh();
        _relayout();
        _notify(QStringLiteral("機体表面整形のウィンドウを閉じました(胴体を更新しました)"));
    } catch (const std::exception& e) {
        _notify(QString::fromUtf8(e.what()));
    }
}

void FuselageEditor::_open_recumbent_iga() {
    const auto& viewer = fuselage_editor_hooks().iga_wireframe;
    if (!viewer) return;
    const QString path = prompts->ask_open_path(this, QStringLiteral("リカンベント胴体 IGA を開く"), QString(),
                                                QStringLiteral("IGA / T-Spline (*.iga);;すべてのファイル (*)"));
    if (path.isEmpty()) return;
    try {
        viewer(path, window());
    } catch (const std::exception& e) {
        prompts->warn(this, QStringLiteral("IGAを読み込めません"), QString::fromUtf8(e.what()));
    }
}

void FuselageEditor::_reset_all() {
    aircraft::AircraftSpec* airframe = spec();
    if (!airframe) return;
    airframe->fuselage_json.clear();
    airframe->fuselage_spine_json.clear();
    airframe->wing_y_offset_m = 0.0;
    aircraft::seed_fuselage_stations(*airframe);
    refresh();
    _apply();
    _notify(QStringLiteral("胴体の輪切りを既定の形に戻しました"));
}

// --------------------------------------------------------------- drawing

void FuselageEditor::paintEvent(QPaintEvent*) {
    // The sections, spine and wing mark come with the side-view layout; the
    // fixed controls paint themselves.
}

// ---------------------------------------------------------------- input

void FuselageEditor::mousePressEvent(QMouseEvent* event) { event->ignore(); }
void FuselageEditor::mouseMoveEvent(QMouseEvent* event) { event->ignore(); }
void FuselageEditor::mouseReleaseEvent(QMouseEvent* event) { event->ignore(); }
void FuselageEditor::mouseDoubleClickEvent(QMouseEvent* event) { event->ignore(); }
void FuselageEditor::wheelEvent(QWheelEvent* event) { event->ignore(); }

}  // namespace halvane
