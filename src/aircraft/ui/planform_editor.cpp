#include "aircraft/ui/planform_editor.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <set>

#include "aircraft/aircraft_spec.h"
#include "aircraft/ui/aircraft_view.h"
#include "common/number_text.h"
#include "view3d/ui/view_constants.h"
#include "geometry3d/quaternion.h"
#include "propeller/ui/view_overlay.h"
#include "view3d/ui/overlay_kit.h"
#include "view3d/ui/widest_interval.h"
#include "common/ui/qt_number_text.h"
#include "common/ui/spin_boxes.h"

namespace halvane {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Values compared at 6 (view) or 5 (airframe) decimals, as text rounds them;
// read back whatever the C library's locale (a decimal comma stops strtod).
double rounded(double value, int decimals) { return round_decimals(value, decimals); }

// The box shows `value` as a refresh wrote it: a signal that carries it
// changes nothing, so nothing is written back (no quantising, no clamping).
bool shows(const QDoubleSpinBox* box, double value) {
    return box->value() == std::clamp(rounded(value, box->decimals()), box->minimum(), box->maximum());
}

}  // namespace

void register_planform_editor() {
    aircraft_view_factories().planform_editor = [](AircraftGLWidget* view) -> PlanformEditorBase* {
        return new PlanformEditor(view);
    };
}

PlanformEditor::PlanformEditor(AircraftGLWidget* glwidget)
    : PlanformEditorBase(glwidget),
      gl(glwidget),
      _selectors(this, _timer, [this] { _relayout(); }, [this](const QString& text) { _notify(text); }) {
    _build_widgets();
    _timer = new QTimer(this);
    _timer->setInterval(80);
    connect(_timer, &QTimer::timeout, this, &PlanformEditor::_relayout);
    _apply_timer = new QTimer(this);
    _apply_timer->setSingleShot(true);
    _apply_timer->setInterval(180);
    connect(_apply_timer, &QTimer::timeout, this, &PlanformEditor::_apply_now);
    hide();
}

PlanformEditor::~PlanformEditor() = default;

aircraft::AircraftSpec* PlanformEditor::spec() const { return gl ? &gl->airframe : nullptr; }

QLabel* PlanformEditor::label(const std::string& key) const { return overlay::caption(labels, key); }

// ------------------------------------------------------------- widgets

void PlanformEditor::_build_widgets() {
    struct BoxSpec {
        QDoubleSpinBox** box;
        double lo, hi, step;
        int decimals;
        const char* suffix;
        Field field;
    };
    const BoxSpec boxes[] = {
        {&span_box, 1.0, 60.0, 0.5, 2, " m", Field::Span},
        {&fuse_box, 1.0, 20.0, 0.2, 2, " m", Field::Fuse},
        {&tail_span_box, 0.5, 10.0, 0.1, 2, " m", Field::TailSpan},
        {&tail_chord_box, 0.1, 3.0, 0.05, 2, " m", Field::TailChord},
        {&sweep_box, -10.0, 25.0, 0.5, 1, " °", Field::Sweep},
        {&dihedral_box, -5.0, 15.0, 0.5, 1, " °", Field::Dihedral},
        {&dihedral_out_box, -5.0, 30.0, 0.5, 1, " °", Field::DihedralOut},
        {&break_box, 10.0, 100.0, 5.0, 0, " %", Field::Break},
        {&fin_box, 0.3, 4.0, 0.05, 2, " m", Field::Fin},
        {&tail_span_box2, 0.5, 10.0, 0.1, 2, " m", Field::TailSpan2},
    };
    for (const BoxSpec& b : boxes) {
        *b.box = overlay::make_spin(this, b.lo, b.hi, b.step, b.decimals, QString::fromUtf8(b.suffix));
        const Field field = b.field;
        connect(*b.box, &QDoubleSpinBox::valueChanged, this, [this, field] { _on_field_changed(field); });
    }
    const std::pair<const char*, const char*> captions[] = {
        {"span", "翼幅"},           {"fuse", "胴体長"},         {"tail_span", "水平尾翼スパン"},
        {"tail_chord", "尾翼コード"}, {"sweep", "後退角"},         {"dihedral", "上反角(内翼)"},
        {"dihedral_out", "上反角(外翼)"}, {"break", "折れ点"},    {"fin", "垂直尾翼高さ"},
        {"tail_span2", "水平尾翼スパン"}, {"blend", "翼型の混合幅"},
    };
    for (const auto& [key, text] : captions) labels.emplace_back(key, overlay::make_label(this, QString::fromUtf8(text)));

    blend_box = overlay::make_spin(this, 0.0, 3.0, 0.05, 2, QStringLiteral(" m"), 112);
    blend_box->setToolTip(QStringLiteral("段の境目から外側へこの幅だけ、内側の段の翼型と外側の段の翼型を\n"
                                         "線形に混ぜます (例: 折れ点 5.0 m・混合幅 0.1 m → 5.0〜5.1 m で移行)"));
    connect(blend_box, &QDoubleSpinBox::valueChanged, this, [this] { _on_field_changed(Field::Blend); });

    add_button = new QPushButton(QStringLiteral("＋ 段を追加"), this);
    add_button->setStyleSheet(overlay::BUTTON_STYLE);
    add_button->setFixedSize(126, 34);
    add_button->setToolTip(QStringLiteral("いちばん広い区間の中央に、平面形の折れ点を足します"));
    connect(add_button, &QPushButton::clicked, this, &PlanformEditor::_add_section);

    airfoil_label = overlay::make_label(this, QStringLiteral("翼根の翼型"));
    airfoil_combo = _airfoil_combo_widget(230, QStringLiteral("内蔵翼型 (パラメータ生成)"));
    airfoil_combo->setToolTip(QStringLiteral("主翼の基準になる翼型です。\n"
                                             "段ごとの欄で「翼根の翼型に従う」にしてある段は、この翼型を使います。"));
    connect(airfoil_combo, &QComboBox::currentIndexChanged, this, &PlanformEditor::_on_airfoil_changed);

    _plan_only = {fuse_box, tail_chord_box, sweep_box, tail_span_box,
                  label("fuse"), label("tail_chord"), label("sweep"), label("tail_span")};
    _front_only = {dihedral_box,       dihedral_out_box, break_box,    fin_box,      tail_span_box2,
                   label("dihedral"), label("dihedral_out"), label("break"), label("fin"), label("tail_span2")};
}

StableAirfoilComboBox* PlanformEditor::_airfoil_combo_widget(int width, const QString& first_item) {
    return _selectors.make(width, first_item);
}

void PlanformEditor::_rebuild_sections() {
    const aircraft::AircraftSpec* current = spec();
    if (current) {
        // As many stations as rows: the rows stay and take the new values
        // (building a row of styled widgets costs far more than filling it).
        const std::vector<aircraft::PlanformStation> stations = current->planform_stations();
        if (stations.size() == section_rows.size()) {
            const double half = current->span_m * 0.5;
            for (size_t k = 0; k < stations.size(); ++k) {
                StageRow& row = section_rows[k];
                set_reaching_value(row.pct, stations[k].s * 100.0);
                set_reaching_value(row.dist, stations[k].s * half);
                set_reaching_value(row.chord, stations[k].chord_m);
                select_airfoil(row.foil, stations[k].airfoil_id);
            }
            return;
        }
    }
    for (StageRow& row : section_rows) {
        for (QWidget* widget : std::initializer_list<QWidget*>{row.pct, row.dist, row.chord, row.chord_label, row.minus,
                                                              row.plus, row.del, row.foil, row.foil_label}) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
    }
    section_rows.clear();
    const aircraft::AircraftSpec* airframe = spec();
    if (!airframe) return;
    const std::vector<aircraft::PlanformStation> stations = airframe->planform_stations();
    const double half = airframe->span_m * 0.5;
    const int n = static_cast<int>(stations.size());
    for (int k = 0; k < n; ++k) {
        const aircraft::PlanformStation& station = stations[static_cast<size_t>(k)];
        const bool inner = 0 < k && k < n - 1;
        const QString number = QString::number(k + 1);
        StageRow row;
        row.pct = overlay::make_spin(this, 0.0, 100.0, 5.0, 0, QStringLiteral(" %"), 92);
        set_reaching_value(row.pct, station.s * 100.0);
        row.pct->setEnabled(inner);
        row.dist = overlay::make_spin(this, 0.0, 30.0, 0.1, 2, QStringLiteral(" m"), 104);
        set_reaching_value(row.dist, station.s * half);
        row.dist->setEnabled(inner);
        row.chord = overlay::make_spin(this, 0.05, 4.0, 0.05);
        set_reaching_value(row.chord, station.chord_m);
        row.chord_label = overlay::make_label(this, QStringLiteral("翼弦長 ") + number);
        row.chord_label->hide();
        auto tool = [this](const QString& text, const QString& style, int size, const QString& tip) {
            auto* button = new QToolButton(this);
            button->setText(text);
            button->setStyleSheet(style);
            button->setFixedSize(size, size);
            button->setToolTip(tip);
            return button;
        };
        const QString step_style = overlay::BUTTON_STYLE + QStringLiteral("QToolButton { font-size: 18px; font-weight: bold; }");
        row.minus = tool(QStringLiteral("−"), step_style, 38, QStringLiteral("翼弦長を 0.05 m 短くします"));
        row.minus->hide();
        row.plus = tool(QStringLiteral("＋"), step_style, 38, QStringLiteral("翼弦長を 0.05 m 長くします"));
        row.plus->hide();
        row.del = tool(QStringLiteral("×"), overlay::BUTTON_STYLE, 34, QStringLiteral("この段を削除"));
        row.foil = _airfoil_combo_widget();
        select_airfoil(row.foil, station.airfoil_id);
        row.foil->setToolTip(number + QStringLiteral(" 段目(この折れ点から外側)の翼型。\n"
                                                     "次の段との境目では、混合幅のぶんだけ線形に混ざります。"));
        row.foil_label = overlay::make_label(this, number + QStringLiteral("段目の翼型"));

        // A step as the box's own arrows take it: from a chord typed in the
        // box and not yet entered (a tool button takes no focus from it).
        QDoubleSpinBox* chord = row.chord;
        connect(row.minus, &QToolButton::clicked, chord, [chord] { chord->stepBy(-1); });
        connect(row.plus, &QToolButton::clicked, chord, [chord] { chord->stepBy(1); });
        connect(row.del, &QToolButton::clicked, this, [this, k] { _remove_section(k); });
        connect(row.pct, &QDoubleSpinBox::valueChanged, this, [this, k] { _on_row_changed(k, RowInput::Pct); });
        connect(row.dist, &QDoubleSpinBox::valueChanged, this, [this, k] { _on_row_changed(k, RowInput::Dist); });
        connect(row.chord, &QDoubleSpinBox::valueChanged, this, [this, k] { _on_row_changed(k, RowInput::Chord); });
        connect(row.foil, &QComboBox::currentIndexChanged, this, [this, k] { _on_row_changed(k, RowInput::Foil); });
        section_rows.push_back(row);
    }
}

// ------------------------------------------------------- on, off, refresh

void PlanformEditor::set_active(bool on, std::optional<DrawingView> mode) {
    if (on && !spec()) return;
    // A value typed but not yet entered (the focus stayed in its box, as when
    // a shortcut or a tool button changes the drawing) is taken in before the
    // refresh below writes the airframe over it or the editor goes away.
    if (!isHidden()) commit_pending();
    if (mode && *mode != DrawingView::Side) _view_mode = *mode;
    setVisible(on);
    if (on) {
        raise();
        refresh();
        _timer->start();
    } else {
        _timer->stop();
        if (_apply_timer->isActive()) _apply_now();
    }
}

void PlanformEditor::refresh() {
    const aircraft::AircraftSpec* airframe = spec();
    if (!airframe) return;
    {
        QScopedValueRollback<bool> updating(_updating, true);
        set_reaching_value(span_box, airframe->span_m);
        set_reaching_value(fuse_box, airframe->fuselage_len_m);
        set_reaching_value(tail_span_box, airframe->tail_span_m);
        set_reaching_value(tail_span_box2, airframe->tail_span_m);
        set_reaching_value(tail_chord_box, airframe->tail_chord_m);
        set_reaching_value(sweep_box, airframe->sweep_deg);
        set_reaching_value(dihedral_box, airframe->dihedral_deg);
        set_reaching_value(dihedral_out_box, airframe->dihedral_outer_deg);
        set_reaching_value(break_box, airframe->dihedral_break * 100.0);
        set_reaching_value(fin_box, airframe->fin_height_m);
        set_reaching_value(blend_box, airframe->airfoil_blend_m);
        _rebuild_sections();
        select_airfoil(airfoil_combo, airframe->wing_airfoil_id);
    }
    // The rows are new: lay them out even when nothing else changed.
    _layout_signature.reset();
    _relayout();
}

// ----------------------------------------------------------- write-back

void PlanformEditor::_on_field_changed(Field field) {
    aircraft::AircraftSpec* airframe = spec();
    if (_updating || !airframe) return;
    const std::pair<const QDoubleSpinBox*, double> shown[] = {
        {span_box, airframe->span_m},           {fuse_box, airframe->fuselage_len_m},
        {tail_span_box, airframe->tail_span_m}, {tail_chord_box, airframe->tail_chord_m},
        {sweep_box, airframe->sweep_deg},       {dihedral_box, airframe->dihedral_deg},
        {dihedral_out_box, airframe->dihedral_outer_deg}, {break_box, airframe->dihedral_break * 100.0},
        {fin_box, airframe->fin_height_m},      {tail_span_box2, airframe->tail_span_m},
        {blend_box, airframe->airfoil_blend_m},
    };
    const auto& [box, value] = shown[static_cast<int>(field)];
    if (shows(box, value)) return;
    switch (field) {
        case Field::Span: {
            airframe->span_m = span_box->value();
            // The distance boxes follow the stations, which keep their fractions.
            QScopedValueRollback<bool> updating(_updating, true);
            const std::vector<aircraft::PlanformStation> stations = airframe->planform_stations();
            for (size_t k = 0; k < section_rows.size() && k < stations.size(); ++k) {
                set_reaching_value(section_rows[k].dist, stations[k].s * airframe->span_m * 0.5);
            }
            break;
        }
        case Field::Fuse: airframe->fuselage_len_m = fuse_box->value(); break;
        case Field::TailSpan: airframe->tail_span_m = tail_span_box->value(); break;
        case Field::TailSpan2: airframe->tail_span_m = tail_span_box2->value(); break;
        case Field::TailChord: airframe->tail_chord_m = tail_chord_box->value(); break;
        case Field::Sweep: airframe->sweep_deg = sweep_box->value(); break;
        case Field::Dihedral: airframe->dihedral_deg = dihedral_box->value(); break;
        case Field::DihedralOut: airframe->dihedral_outer_deg = dihedral_out_box->value(); break;
        case Field::Break: airframe->dihedral_break = break_box->value() / 100.0; break;
        case Field::Fin: airframe->fin_height_m = fin_box->value(); break;
        case Field::Blend: airframe->airfoil_blend_m = blend_box->value(); break;
    }
    if (field == Field::TailSpan || field == Field::TailSpan2) {
        QScopedValueRollback<bool> updating(_updating, true);
        set_reaching_value((field == Field::TailSpan ? tail_span_box2 : tail_span_box), airframe->tail_span_m);
    }
    _apply();
}

void PlanformEditor::_on_row_changed(int k, RowInput input) {
    aircraft::AircraftSpec* airframe = spec();
    if (_updating || !airframe) return;
    std::vector<aircraft::PlanformStation> stations = airframe->planform_stations();
    const int n = static_cast<int>(stations.size());
    if (k >= n || k >= static_cast<int>(section_rows.size())) return;
    const StageRow& row = section_rows[static_cast<size_t>(k)];
    aircraft::PlanformStation& station = stations[static_cast<size_t>(k)];
    const double half = airframe->span_m * 0.5;
    const bool unchanged = (input == RowInput::Pct && shows(row.pct, station.s * 100.0)) ||
                           (input == RowInput::Dist && shows(row.dist, station.s * half)) ||
                           (input == RowInput::Chord && shows(row.chord, station.chord_m)) ||
                           (input == RowInput::Foil && selected_airfoil(row.foil) == station.airfoil_id);
    if (unchanged) return;
    switch (input) {
        case RowInput::Pct:
            station.s = row.pct->value() / 100.0;
            break;
        case RowInput::Dist:
            station.s = std::clamp(row.dist->value() / std::max(airframe->span_m * 0.5, 1e-6), 0.0, 1.0);
            break;
        case RowInput::Chord: station.chord_m = row.chord->value(); break;
        case RowInput::Foil: station.airfoil_id = selected_airfoil(row.foil); break;
    }
    if (k == 0) station.s = 0.0;
    if (k == n - 1) station.s = 1.0;
    if (aircraft::station_on_another(stations, static_cast<size_t>(k), station.s, half)) {
        _notify(QString::fromUtf8(aircraft::STATION_ON_ANOTHER));
        QTimer::singleShot(0, this, &PlanformEditor::refresh);  // the boxes show the station as it stays
        return;
    }
    const aircraft::PlanformStation edited = station;
    airframe->set_planform_sections(stations);
    _apply();
    // A position moved past a neighbour re-sorts the stations: rebuild the
    // rows (after this signal) so that each row edits its own station again.
    const std::vector<aircraft::PlanformStation> stored = airframe->planform_stations();
    const bool same_place = k < static_cast<int>(stored.size()) &&
                            std::abs(stored[static_cast<size_t>(k)].s - edited.s) < 1e-4 &&
                            std::abs(stored[static_cast<size_t>(k)].chord_m - edited.chord_m) < 1e-4;
    if (!same_place) {
        QTimer::singleShot(0, this, &PlanformEditor::refresh);
    } else if (input == RowInput::Pct || input == RowInput::Dist) {
        // The row's other position box follows the station it moved.
        QScopedValueRollback<bool> updating(_updating, true);
        set_reaching_value(row.pct, edited.s * 100.0);
        set_reaching_value(row.dist, edited.s * half);
    }
}

void PlanformEditor::_add_section() {
    aircraft::AircraftSpec* airframe = spec();
    if (!airframe) return;
    // The refresh below writes every box: a value typed and not yet entered
    // is taken in first, and one a box cannot read is told, the stages left
    // as they are for it to be mended.
    if (const std::optional<QString> refusal = typed_refusal()) {
        _notify(*refusal);
        return;
    }
    // The new stage halves the widest interval with the mean chord of its
    // ends and the airfoil of the inner end, which governed the interval.
    std::vector<aircraft::PlanformStation> pts = airframe->planform_stations();
    const std::optional<size_t> k = add_in_widest_interval(
        pts, &aircraft::PlanformStation::s, [](const aircraft::PlanformStation& a, const aircraft::PlanformStation& b) {
            return aircraft::PlanformStation{(a.s + b.s) * 0.5, (a.chord_m + b.chord_m) * 0.5, a.airfoil_id};
        });
    if (!k) return;
    const aircraft::PlanformStation added = pts[*k];
    airframe->set_planform_sections(pts);
    _apply();
    refresh();
    _notify(QStringLiteral("平面形に段を追加しました (中心から ") + fixed_text(added.s * airframe->span_m * 0.5, 2) +
            QStringLiteral(" m)"));
}

void PlanformEditor::_remove_section(int index) {
    aircraft::AircraftSpec* airframe = spec();
    if (!airframe) return;
    // The stage's × button takes no focus from a box being typed in (told
    // as for a stage added).
    if (const std::optional<QString> refusal = typed_refusal()) {
        _notify(*refusal);
        return;
    }
    std::vector<aircraft::PlanformStation> pts = airframe->planform_stations();
    const int n = static_cast<int>(pts.size());
    if (n <= 2 || index <= 0 || index >= n - 1) return;
    pts.erase(pts.begin() + index);
    airframe->set_planform_sections(pts);
    _apply();
    refresh();
    _notify(QStringLiteral("平面形の段を削除しました"));
}

void PlanformEditor::_on_airfoil_changed() {
    aircraft::AircraftSpec* airframe = spec();
    if (_updating || !airframe) return;
    const int id = selected_airfoil(airfoil_combo);
    airframe->wing_airfoil_id = id;
    airframe->wing_airfoil_name = id != 0 ? airfoil_source::name_of(id, "") : std::string();
    _apply();
    const QString name = airframe->wing_airfoil_name.empty() ? QStringLiteral("内蔵翼型") : qt(airframe->wing_airfoil_name);
    _notify(QStringLiteral("翼根の翼型を「") + name + QStringLiteral("」にしました (段ごとに指定していない所に効きます)"));
}

// ------------------------------------------------------------ apply cycle

void PlanformEditor::_apply() {
    _layout_signature.reset();
    _relayout();
    _apply_timer->start();
    _notify(summary());
}

void PlanformEditor::_apply_now() {
    _apply_timer->stop();
    if (!gl) return;
    rebuild_after_edit(*gl);
    _layout_signature.reset();
    _relayout();
}

void PlanformEditor::_notify(const QString& text) const {
    if (gl && gl->status_callback) gl->status_callback(text);
}

QString PlanformEditor::summary() const {
    const aircraft::AircraftSpec* airframe = spec();
    if (!airframe) return {};
    const size_t n = airframe->planform_sections().size();
    QString planform = n > 2 ? QString::number(n - 1) + QStringLiteral(" 段") : QStringLiteral("1 段テーパ");
    const std::vector<int> ids = airframe->planform_airfoils();
    QStringList names;
    for (size_t i = 0; i + 1 < ids.size(); ++i) {
        const std::string name = airfoil_source::name_of(ids[i], "");
        names << (name.empty() ? QStringLiteral("翼根と同じ") : qt(name));
    }
    const std::set<QString> distinct(names.begin(), names.end());
    if (distinct.size() > 1) {
        planform += QStringLiteral("(段の翼型 ") + names.join(QStringLiteral(" → ")) + QStringLiteral(" / 混合幅 ") +
                    fixed_text(airframe->airfoil_blend_m, 2) + QStringLiteral(" m)");
    }
    const QString mode = _view_mode == DrawingView::Front ? QStringLiteral("正面図") : QStringLiteral("平面図");
    return mode + QStringLiteral("編集: 翼幅 ") + fixed_text(airframe->span_m, 2) + QStringLiteral(" m / 主翼面積 ") +
           fixed_text(airframe->wing_area(), 2) + QStringLiteral(" m² / AR ") + fixed_text(airframe->aspect_ratio(), 1) +
           QStringLiteral(" / 平面形 ") + planform + QStringLiteral(" / 上反角 ") + fixed_text(airframe->dihedral_deg, 1) +
           QStringLiteral("°→") + fixed_text(airframe->dihedral_outer_deg, 1) + QStringLiteral("°");
}

// --------------------------------------------------------------- layout

PlanformEditor::Signature PlanformEditor::_signature() const {
    const aircraft::AircraftSpec& a = *spec();
    Signature s{_view_mode, {}, a.planform_json, a.model_style};
    const overlay::OverlayCamera camera = overlay_camera(*gl);
    s.values = {static_cast<double>(gl->width()), static_cast<double>(gl->height()), rounded(camera.zoom, 6),
                rounded(camera.pan_x, 6), rounded(camera.pan_y, 6), rounded(camera.model_radius, 6)};
    for (int i = 0; i < 3; ++i) {
        s.values.push_back(rounded(camera.center[i], 6));
        for (int j = 0; j < 3; ++j) s.values.push_back(rounded(camera.rotation(i, j), 6));
    }
    for (double v : {a.span_m, a.fuselage_len_m, a.tail_span_m, a.tail_chord_m, a.sweep_deg, a.dihedral_deg,
                     a.dihedral_outer_deg, a.dihedral_break, a.fin_height_m, a.airfoil_blend_m, a.wing_z_m,
                     a.nose_ratio, a.fuselage_radius_m, a.root_chord_m, a.tip_chord_m}) {
        s.values.push_back(rounded(v, 5));
    }
    s.values.push_back(a.wing_airfoil_id);
    s.values.push_back(static_cast<double>(section_rows.size()));
    return s;
}

QWidget* PlanformEditor::widget_of(EditorWidget widget, int row) const {
    if (row >= 0) {
        if (row >= static_cast<int>(section_rows.size())) return nullptr;
        const StageRow& r = section_rows[static_cast<size_t>(row)];
        switch (widget) {
            case EditorWidget::RowChord: return r.chord;
            case EditorWidget::RowPct: return r.pct;
            case EditorWidget::RowDist: return r.dist;
            case EditorWidget::RowDel: return r.del;
            case EditorWidget::RowMinus: return r.minus;
            case EditorWidget::RowPlus: return r.plus;
            case EditorWidget::RowChordLabel: return r.chord_label;
            case EditorWidget::RowFoil: return r.foil;
            case EditorWidget::RowFoilLabel: return r.foil_label;
            default: return nullptr;
        }
    }
    switch (widget) {
        case EditorWidget::SpanBox: return span_box;
        case EditorWidget::FuseBox: return fuse_box;
        case EditorWidget::TailSpanBox: return tail_span_box;
        case EditorWidget::TailChordBox: return tail_chord_box;
        case EditorWidget::SweepBox: return sweep_box;
        case EditorWidget::DihedralBox: return dihedral_box;
        case EditorWidget::DihedralOutBox: return dihedral_out_box;
        case EditorWidget::BreakBox: return break_box;
        case EditorWidget::FinBox: return fin_box;
        case EditorWidget::TailSpanBox2: return tail_span_box2;
        case EditorWidget::BlendBox: return blend_box;
        case EditorWidget::SpanLabel: return label("span");
        case EditorWidget::FuseLabel: return label("fuse");
        case EditorWidget::TailSpanLabel: return label("tail_span");
        case EditorWidget::TailChordLabel: return label("tail_chord");
        case EditorWidget::SweepLabel: return label("sweep");
        case EditorWidget::DihedralLabel: return label("dihedral");
        case EditorWidget::DihedralOutLabel: return label("dihedral_out");
        case EditorWidget::BreakLabel: return label("break");
        case EditorWidget::FinLabel: return label("fin");
        case EditorWidget::TailSpanLabel2: return label("tail_span2");
        case EditorWidget::BlendLabel: return label("blend");
        case EditorWidget::AddButton: return add_button;
        case EditorWidget::AirfoilLabel: return airfoil_label;
        case EditorWidget::AirfoilCombo: return airfoil_combo;
        default: return nullptr;
    }
}

void PlanformEditor::_apply_layout(const OverlayLayout& layout) {
    for (const WidgetPlacement& placement : layout.placements) {
        QWidget* widget = widget_of(placement.widget, placement.row);
        if (!widget) continue;
        if (!placement.text.isEmpty()) {
            if (auto* caption = qobject_cast<QLabel*>(widget)) caption->setText(placement.text);
        }
        overlay::place(widget, placement.center.x(), placement.center.y(), placement.visible);
    }
}

// Seen from the front, the boxes of the span, the tail's span, the root
// stage and the break stand near the centre line and the outer dihedral's
// near the break, so that some would cover others and their captions. Each
// box goes with its caption, a stage row with its inputs; they keep the
// layout's order, and the later of two groups that would meet moves.
int PlanformEditor::_front_group(EditorWidget widget, int row) {
    using W = EditorWidget;
    switch (widget) {
        case W::SpanBox: case W::SpanLabel: return 0;
        case W::BreakBox: case W::BreakLabel: return 1;
        case W::DihedralBox: case W::DihedralLabel: return 2;
        case W::DihedralOutBox: case W::DihedralOutLabel: return 3;
        case W::AddButton: return 4;
        case W::BlendBox: case W::BlendLabel: return 5;
        case W::FinBox: case W::FinLabel: return 6;
        case W::TailSpanBox2: case W::TailSpanLabel2: return 7;
        case W::AirfoilCombo: case W::AirfoilLabel: return 8;
        case W::RowDist: case W::RowDel: case W::RowFoil: case W::RowFoilLabel: return row >= 0 ? 9 + row : -1;
        default: return -1;
    }
}

void PlanformEditor::_keep_front_groups_apart(OverlayLayout& layout) {
    std::vector<overlay::Footprint> footprints;
    std::vector<int> group_of;
    int groups = 0;
    for (size_t k = 0; k < layout.placements.size(); ++k) {
        const WidgetPlacement& p = layout.placements[k];
        bool last = true;
        for (size_t later = k + 1; later < layout.placements.size(); ++later) {
            last = last && !(layout.placements[later].widget == p.widget && layout.placements[later].row == p.row);
        }
        QWidget* widget = widget_of(p.widget, p.row);
        const int group = _front_group(p.widget, p.row);
        group_of.push_back(group);
        if (!last || !p.visible || !widget) continue;
        groups = std::max(groups, group + 1);
        footprints.push_back({overlay::footprint(widget, p.center.x(), p.center.y()), group});
    }
    const std::vector<int> offsets = overlay::clearing_offsets(footprints, groups, 0, height());
    overlay::follow(layout.lines, footprints, offsets);
    for (size_t k = 0; k < layout.placements.size(); ++k) {
        const int group = group_of[k];
        if (group >= 0 && group < groups) layout.placements[k].center.ry() += offsets[static_cast<size_t>(group)];
    }
}

void PlanformEditor::_relayout() {
    if (_selectors.popup_open()) return;
    const aircraft::AircraftSpec* airframe = spec();
    if (!airframe || isHidden()) return;
    Signature signature = _signature();
    if (_layout_signature && *_layout_signature == signature) return;
    _layout_signature = std::move(signature);
    setGeometry(gl->rect());
    _lines.clear();

    const overlay::OverlayProjector projector(overlay_camera(*gl));
    const Projection project = [&projector](const Eigen::Vector3d& p) { return projector(p); };
    const QSize size = gl->size();
    const int rows = static_cast<int>(section_rows.size());
    if (airframe->is_hang_glider()) {
        std::vector<QWidget*> fixed = {span_box, fuse_box,         tail_span_box, tail_chord_box, sweep_box,
                                       dihedral_box, dihedral_out_box, break_box, fin_box,        tail_span_box2,
                                       blend_box,    add_button,       airfoil_combo, airfoil_label};
        for (const auto& entry : labels) fixed.push_back(entry.second);
        for (QWidget* widget : fixed) widget->hide();
        for (const StageRow& row : section_rows) {
            for (QWidget* widget : std::initializer_list<QWidget*>{row.pct, row.dist, row.chord, row.chord_label,
                                                                  row.minus, row.plus, row.del, row.foil,
                                                                  row.foil_label}) {
                widget->hide();
            }
        }
        if (_view_mode == DrawingView::Plan) {
            const OverlayLayout layout = layout_hang_plan(project, *airframe, size, rows);
            _apply_layout(layout);
            _lines = layout.lines;
        }
        gl->layout_model_tree();
        update();
        return;
    }
    const bool front = _view_mode == DrawingView::Front;
    for (QWidget* widget : _plan_only) widget->setVisible(!front);
    for (QWidget* widget : _front_only) widget->setVisible(front);
    OverlayLayout layout;
    if (front) {
        const OverlapTest overlaps = [this](const OverlayLayout& so_far, QPointF combo, QPointF caption) {
            _apply_layout(so_far);
            overlay::place(airfoil_combo, combo.x(), combo.y());
            overlay::place(airfoil_label, caption.x(), caption.y());
            return overlay::overlaps_others(this, {airfoil_combo, airfoil_label});
        };
        layout = layout_front(project, *airframe, size, rows, overlaps);
        _keep_front_groups_apart(layout);
    } else {
        layout = layout_plan(project, *airframe, size, rows);
    }
    _apply_layout(layout);
    _lines = std::move(layout.lines);
    // The view's tree keeps clear of the boxes where they now stand.
    gl->layout_model_tree();
    update();
}

// ------------------------------------------------------------- painting

void PlanformEditor::paintEvent(QPaintEvent*) { overlay::paint_lines(this, _lines); }

}  // namespace halvane
