#include "aircraft/ui/fuselage_editor.h"

#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainterPath>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "aircraft/ui/aircraft_view.h"
#include "aircraft/ui/tspline_launcher.h"
#include "common/error_message.h"
#include "common/number_text.h"
#include "common/text.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "propeller/ui/view_overlay.h"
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

// The box shows `value` as a refresh wrote it (rounded to its decimals,
// clamped to its range): its signal carries no edit of that value. The
// rounding does not depend on the C library's locale.
bool shows_value(const QDoubleSpinBox* box, double value) {
    return box->value() == std::clamp(round_decimals(value, box->decimals()), box->minimum(), box->maximum());
}

// What the editor says on opening of a stored table it cannot show whole:
// the stores' words for it, and what becomes of it here. Empty for a table
// read whole.
QString table_notice(const aircraft::AircraftSpec& airframe) {
    const std::string problems = aircraft::fuselage_table_problems_line(airframe);
    if (problems.empty()) return {};
    return QString::fromStdString(problems) +
           (aircraft::table_text_readable(airframe.fuselage_json)
                ? QStringLiteral("。その行は欄に出さず、保存されているまま残します")
                : QStringLiteral("。既定の断面を表示しています。保存されている表は、断面を編集するまでそのまま残します"));
}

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

// ------------------------------------------------------------ CoordinateEdit

CoordinateEdit::CoordinateEdit(QWidget* parent) : QPlainTextEdit(parent) {}

void CoordinateEdit::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    // The box's own context menu (to paste) or another window taking the
    // focus does not end the editing of the box.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) return;
    emit committed();
}

void CoordinateEdit::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        emit committed();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// -------------------------------------------------------- FuselageEditor

struct FuselageEditor::Drawing {
    std::vector<SideLine> lines;
    std::vector<QPolygonF> shapes;
    std::vector<QPolygonF> rings;
    std::vector<SideText> texts;
    std::vector<QPointF> spine_points;
    std::optional<QPointF> wing_reference;
    bool operator==(const Drawing&) const = default;
};

FuselageEditor::FuselageEditor(AircraftGLWidget* glwidget)
    : PlanformEditorBase(glwidget), gl(glwidget) {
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
    QDoubleSpinBox* spin = new_number_box(this);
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
    const bool viewer = bool(recumbent_iga_launcher());
    recumbent_button->setEnabled(show_planned && viewer);
    recumbent_button->setToolTip(viewer ? RECUMBENT_TOOL_TIP : NOT_AVAILABLE);
}

void FuselageEditor::set_active(bool on, std::optional<DrawingView>) {
    aircraft::AircraftSpec* airframe = spec();
    if (on && !airframe) return;
    // A box whose editing has not ended (the focus went to another window or
    // to a menu, which does not commit it) keeps what was typed when the
    // editor goes away: the next refresh would otherwise replace it.
    if (!on) commit_pending();
    setVisible(on);
    if (on) {
        aircraft::seed_fuselage_stations(*airframe);
        _shift_view(true);
        raise();
        _update_launchers();
        refresh();
        _timer->start();
        if (const QString notice = table_notice(*airframe); !notice.isEmpty()) _notify(notice);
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
    gl->resume_frames();
}

void FuselageEditor::_on_hide_toggled(bool hidden) {
    hide_button->setText(hidden ? QStringLiteral("断面を表示") : QStringLiteral("断面を隠す"));
    _relayout();
    _notify(hidden ? QStringLiteral("胴体の断面表示を隠しました") : QStringLiteral("胴体の断面表示に戻しました"));
}

void FuselageEditor::refresh() {
    aircraft::AircraftSpec* airframe = spec();
    if (!airframe) return;
    const std::vector<aircraft::FuselageSection> stations = aircraft::seed_fuselage_stations(*airframe);
    if (stations.size() != rows.size()) {
        _rebuild_rows(stations);
    } else {
        for (size_t i = 0; i < rows.size(); ++i) {
            Row& row = rows[i];
            row.label->setText(QStringLiteral("t = ") + QString::fromStdString(format_fixed(stations[i].t, 2)));
            row.label->adjustSize();
            // A box the user is typing in keeps the text; one that merely
            // holds the focus shows the station as it is now. The box stays
            // its window's focus while a dialog opened from a tool button or
            // a shortcut runs (that focus loss commits nothing), and gets the
            // focus back after it: its text is still being typed.
            const bool typing = row.edit->hasFocus() || row.edit->window()->focusWidget() == row.edit;
            if (typing && row.edit->toPlainText() != row.shown) continue;
            row.shown = QString::fromStdString(aircraft::format_outline(stations[i].outline));
            row.edit->setPlainText(row.shown);
        }
    }
    _sync_spine_rows();
    _laid_out_for.reset();
    {
        QScopedValueRollback<bool> updating(_updating_controls, true);
        // A position set beyond a box's range (the model tree and the stores
        // take wider ones) shows as it is, and a step goes from there.
        set_reaching_value(wing_z_spin, airframe->wing_z_m);
        set_reaching_value(wing_y_spin, airframe->wing_y_offset_m);
    }
    _relayout();
}

void FuselageEditor::_rebuild_rows(const std::vector<aircraft::FuselageSection>& stations) {
    for (Row& row : rows) {
        for (QWidget* widget : std::initializer_list<QWidget*>{row.edit, row.label}) {
            widget->setParent(nullptr);
            widget->deleteLater();
        }
    }
    rows.clear();
    ++_rows_generation;
    for (int k = 0; k < static_cast<int>(stations.size()); ++k) {
        const aircraft::FuselageSection& station = stations[static_cast<size_t>(k)];
        const QString t = QString::fromStdString(format_fixed(station.t, 2));
        Row row;
        row.edit = new CoordinateEdit(this);
        row.edit->setStyleSheet(BOX_STYLE);
        row.edit->setFixedSize(124, 104);
        row.shown = QString::fromStdString(aircraft::format_outline(station.outline));
        row.edit->setPlainText(row.shown);
        row.edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        row.edit->setToolTip(QStringLiteral("胴体位置 t = ") + t + QStringLiteral(" の輪切り座標 [m]\n") +
                             QStringLiteral("「x, y」を 1 行ずつ。先頭と末尾は同じ点にして閉じてください。\n"
                                            "欄から離れるか Ctrl+Enter で反映します。\n"
                                            "読めない形のときはエラーを出して前の断面のままにします。"));
        connect(row.edit, &CoordinateEdit::committed, this, [this, k] { _commit(k); });
        row.label = new QLabel(QStringLiteral("t = ") + t, this);
        row.label->setStyleSheet(overlay::LABEL_STYLE);
        row.label->adjustSize();
        row.edit->hide();
        row.label->hide();
        rows.push_back(row);
    }
}

void FuselageEditor::commit_pending() {
    // A hidden editor holds nothing typed: a text refused when it closed
    // stays in its box until the next opening shows the station again, and
    // taking it in later (at every change of drawing, or into the next
    // airframe loaded) only repeated the refusal about a box out of sight.
    if (isHidden()) return;
    PlanformEditorBase::commit_pending();
    for (int k = 0; k < static_cast<int>(rows.size()); ++k) {
        if (rows[static_cast<size_t>(k)].edit->toPlainText() != rows[static_cast<size_t>(k)].shown) _commit(k);
    }
}

void FuselageEditor::_commit(int index) {
    aircraft::AircraftSpec* airframe = spec();
    if (!airframe || index < 0 || index >= static_cast<int>(rows.size())) return;
    // The boxes' sections: for a stored text that is no table, the default
    // ones shown in its place, which the edit stores instead of that text.
    std::vector<aircraft::FuselageSection> stations = aircraft::seeded_fuselage_stations(*airframe);
    if (index >= static_cast<int>(stations.size())) return;
    Row& row = rows[static_cast<size_t>(index)];
    const QString text = row.edit->toPlainText();
    if (text == row.shown) return;  // nothing changed: no rebuild
    const double t = stations[static_cast<size_t>(index)].t;
    const std::string kept = airframe->fuselage_json;
    const bool replaces_damage = !aircraft::table_text_readable(kept);
    try {
        stations[static_cast<size_t>(index)].outline = aircraft::parse_outline(text.toStdString());
        airframe->set_fuselage_stations(stations);
        // Rounded to the stored decimals, a sliver's halves fall onto one
        // another and its outline meets itself: the body would leave the
        // section out. The table holds only the boxes' sections here, so any
        // crossing one is the ring just typed.
        if (!airframe->fuselage_crossing_stations().empty())
            throw aircraft::OutlineError("保存する桁 (0.01 mm) に対して薄すぎ、輪郭が自身と重なります");
        // The rows the body leaves out have no box here (the loading of the
        // airframe and the opening of the editor, table_notice, have said
        // them): they stay after the boxes' sections as they are stored.
        aircraft::keep_left_out_fuselage_rows(*airframe, kept);
        // The table keeps five decimals: a ring a few micrometres across is
        // stored as one point, which the model would replace by the default
        // ring without a word.
        const std::vector<aircraft::FuselageSection> stored = airframe->fuselage_stations();
        if (index < static_cast<int>(stored.size())) aircraft::resample_closed(stored[static_cast<size_t>(index)].outline);
    } catch (const aircraft::OutlineError& e) {
        // The station keeps its ring; the box keeps the text to be mended.
        airframe->fuselage_json = kept;
        CoordinateEdit* edit = row.edit;
        edit->setStyleSheet(BOX_STYLE_BAD());
        QTimer::singleShot(2500, edit, [edit] { edit->setStyleSheet(BOX_STYLE); });
        _notify(QStringLiteral("t = ") + QString::fromStdString(format_fixed(t, 2)) + QStringLiteral(" の断面: ") +
                QString::fromUtf8(e.what()) + QStringLiteral(" → 前の断面のままにしました"));
        return;
    }
    row.edit->setStyleSheet(BOX_STYLE);
    row.shown = text;
    _apply();
    if (replaces_damage) _notify(QStringLiteral("読めなかった胴体断面の表を、既定の断面と今回の編集で置き換えました"));
}

void FuselageEditor::_sync_spine_rows() {
    const aircraft::AircraftSpec* airframe = spec();
    const std::vector<aircraft::SpinePoint> points =
        airframe ? airframe->fuselage_spine_stations() : std::vector<aircraft::SpinePoint>{};
    if (points.size() != spine_rows.size()) {
        for (SpineRow& row : spine_rows) {
            for (QWidget* widget : std::initializer_list<QWidget*>{row.spin, row.label}) {
                widget->setParent(nullptr);
                widget->deleteLater();
            }
        }
        spine_rows.clear();
        ++_rows_generation;
        for (int i = 0; i < static_cast<int>(points.size()); ++i) {
            SpineRow row;
            row.spin = _make_spin(-2.5, 2.5, 0.02, QStringLiteral(" m"));
            connect(row.spin, &QDoubleSpinBox::valueChanged, this, [this, i] { _spine_changed(i); });
            row.label = new QLabel(this);
            row.label->setStyleSheet(overlay::LABEL_STYLE);
            row.spin->hide();
            row.label->hide();
            spine_rows.push_back(row);
        }
    }
    // Each row names and edits the curve point of its own t.
    QScopedValueRollback<bool> updating(_updating_controls, true);
    for (size_t i = 0; i < spine_rows.size(); ++i) {
        const QString t = QString::fromStdString(format_fixed(points[i].t, 2));
        SpineRow& row = spine_rows[i];
        row.label->setText(QStringLiteral("t=") + t);
        row.label->adjustSize();
        row.spin->setToolTip(QStringLiteral("胴体位置 t=") + t + QStringLiteral(" の基準曲線高さです。\n") +
                             QStringLiteral("値を変えると、この輪切り断面の中心が上下へ移動します。"));
        set_reaching_value(row.spin, points[i].vertical);
    }
}

void FuselageEditor::_spine_changed(int index) {
    aircraft::AircraftSpec* airframe = spec();
    if (_updating_controls || !airframe) return;
    std::vector<aircraft::SpinePoint> points = airframe->fuselage_spine_stations();
    if (index >= static_cast<int>(points.size()) || index >= static_cast<int>(spine_rows.size())) return;
    // A box that still shows the stored height (rounded to its decimals,
    // clamped to its range) carries no edit: Return or a refused text in it
    // does not move the point.
    const QDoubleSpinBox* spin = spine_rows[static_cast<size_t>(index)].spin;
    if (shows_value(spin, points[static_cast<size_t>(index)].vertical)) return;
    points[static_cast<size_t>(index)].vertical = spin->value();
    airframe->set_fuselage_spine_stations(points);
    _queue_apply();
}

void FuselageEditor::_relayout() {
    // "Open" as the view counts it: shown by the view, whether or not the
    // view itself is on screen.
    if (!spec() || isHidden()) return;
    std::vector<double> key = _layout_key();
    const std::string json = spec()->fuselage_json + '\n' + spec()->fuselage_spine_json;
    if (_laid_out_for && *_laid_out_for == key && _laid_out_json == json) return;
    _laid_out_for = std::move(key);
    _laid_out_json = json;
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
        _lay_out_sections();
    }
    // The view's tree keeps clear of the boxes where they now stand.
    gl->layout_model_tree();
    // Widgets repaint themselves; the overlay's own drawing only on change,
    // so an idle editor costs no frame every 120 ms.
    Drawing now = _drawing();
    if (!_painted || !(*_painted == now)) {
        _painted = std::make_unique<Drawing>(std::move(now));
        update();
    }
}

void FuselageEditor::_lay_out_sections() {
    const overlay::OverlayProjector projector(overlay_camera(*gl));
    const Projection project = [&projector](const Eigen::Vector3d& p) { return projector(p); };
    SideLayout layout;
    try {
        layout = layout_side(project, *spec(), size(), static_cast<int>(rows.size()), static_cast<int>(spine_rows.size()));
    } catch (const std::exception& e) {
        // No fault of one pass may leave the timer's slot.
        _notify(QString::fromStdString(error_message(e)));
        return;
    }
    if (!layout.laid_out) return;
    _rings = std::move(layout.rings);
    _shapes = std::move(layout.shapes);
    _lines = std::move(layout.lines);
    _texts = std::move(layout.texts);
    _spine_points = std::move(layout.spine_points);
    _wing_reference = layout.wing_reference;
    for (const auto& [i, box] : layout.boxes) {
        const Row& row = rows[static_cast<size_t>(i)];
        overlay::place(row.edit, box.x(), box.y());
        overlay::place(row.label, box.x(), box.y() - 64);
    }
    const int w = width();
    for (const auto& [j, y] : layout.spine_boxes) {
        const SpineRow& row = spine_rows[static_cast<size_t>(j)];
        overlay::place(row.spin, w - 72, y);
        overlay::place(row.label, w - 158, y);
    }
    overlay::place(spine_title, w - 100, layout.spine_title_y);
}

std::vector<double> FuselageEditor::_layout_key() const {
    const aircraft::AircraftSpec& a = *spec();
    const overlay::OverlayCamera camera = overlay_camera(*gl);
    std::vector<double> key = {static_cast<double>(gl->width()), static_cast<double>(gl->height()), camera.zoom,
                               camera.model_radius, camera.pan_x, camera.pan_y, camera.center.x(), camera.center.y(),
                               camera.center.z(), a.fuselage_len_m, a.nose_ratio, a.fuselage_radius_m, a.wing_z_m,
                               a.wing_y_offset_m, dimensions_hidden() ? 1.0 : 0.0, static_cast<double>(rows.size()),
                               static_cast<double>(spine_rows.size()), static_cast<double>(_rows_generation)};
    key.insert(key.end(), camera.rotation.data(), camera.rotation.data() + 9);
    return key;
}

FuselageEditor::Drawing FuselageEditor::_drawing() const {
    return Drawing{_lines, _shapes, _rings, _texts, _spine_points, _wing_reference};
}

void FuselageEditor::_apply() {
    if (!gl) return;
    // The window brings its actions and summary up to date.
    rebuild_after_edit(*gl);
    _relayout();
}

void FuselageEditor::_notify(const QString& text) const {
    if (gl && gl->status_callback) gl->status_callback(text);
}

void FuselageEditor::_wing_position_changed(double) {
    aircraft::AircraftSpec* airframe = spec();
    if (_updating_controls || !airframe) return;
    // Only the box the user changed is written: the other one shows its field
    // rounded to three decimals and clamped to its range, and writing that
    // back would move a wing nobody touched.
    bool changed = false;
    for (const auto& [spin, field] : {std::pair{wing_z_spin, &airframe->wing_z_m},
                                      std::pair{wing_y_spin, &airframe->wing_y_offset_m}}) {
        if (shows_value(spin, *field)) continue;
        *field = spin->value();
        changed = true;
    }
    if (changed) _queue_apply();
}

void FuselageEditor::_queue_apply() {
    _rebuild_timer->start();
    _relayout();
}

QString surface_fairing_closed_text(bool fuselage_changed) {
    return fuselage_changed ? QStringLiteral("機体表面整形のウィンドウを閉じました(胴体を更新しました)")
                            : QStringLiteral("機体表面整形のウィンドウを閉じました(胴体は変わっていません)");
}

void FuselageEditor::_open_surface_fairing() {
    const auto& fairing = fuselage_editor_hooks().surface_fairing;
    if (!spec() || !fairing) return;
    try {
        // Closed after only a look, the window leaves the airframe as it was.
        const aircraft::AircraftSpec before = *spec();
        fairing(gl, gl->window());
        const bool changed = !spec() || *spec() != before;
        _apply();
        refresh();
        _relayout();
        _notify(surface_fairing_closed_text(changed));
    } catch (const std::exception& e) {
        _notify(QString::fromStdString(error_message(e)));
    }
}

void FuselageEditor::_open_recumbent_iga() {
    // The launcher asks for the file, reports unreadable ones and shows the
    // wireframe; it changes nothing of the airframe.
    if (const auto& launcher = recumbent_iga_launcher()) launcher(this);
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
    if (_lines.empty() && _shapes.empty() && _rings.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(RING_LINE, 1.4));
    painter.setBrush(Qt::NoBrush);
    for (const QPolygonF& ring : _rings) painter.drawPolyline(ring);
    painter.setPen(QPen(overlay::LINE_COLOR, overlay::LINE_W));
    for (const SideLine& line : _lines) painter.drawLine(line.start, line.end);
    if (_spine_points.size() >= 2) {
        QPainterPath path(_spine_points.front());
        for (size_t k = 1; k < _spine_points.size(); ++k) {
            const QPointF& a = _spine_points[k - 1];
            const QPointF& b = _spine_points[k];
            const double m = (a.y() + b.y()) * 0.5;
            path.cubicTo(QPointF(a.x(), m), QPointF(b.x(), m), b);
        }
        const QPen spine_pen(QColor(205, 25, 20), 3.0);
        painter.setPen(spine_pen);
        painter.drawPath(path);
        painter.setBrush(QColor(255, 255, 255, 235));
        for (const QPointF& point : _spine_points) painter.drawEllipse(point, 5.0, 5.0);
        painter.setBrush(Qt::NoBrush);
    }
    if (_wing_reference) {
        const QPointF p = *_wing_reference;
        painter.setPen(QPen(QColor(255, 130, 0), 3.0));
        painter.drawLine(QPointF(p.x() - 12, p.y()), QPointF(p.x() + 12, p.y()));
        painter.drawLine(QPointF(p.x(), p.y() - 8), QPointF(p.x(), p.y() + 8));
    }
    painter.setPen(QPen(SECTION_LINE, 1.6));
    painter.setBrush(SECTION_FILL);
    for (const QPolygonF& shape : _shapes) painter.drawPolygon(shape);
    painter.setBrush(Qt::NoBrush);
    QFont font;
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    for (const SideText& label : _texts) {
        const QString text = halvane::tr(label.text);
        painter.setPen(QColor(20, 20, 40, 200));
        painter.drawText(label.position + QPoint(1, 1), text);
        painter.setPen(QColor(255, 255, 255));
        painter.drawText(label.position, text);
    }
}

}  // namespace halvane
