#include "propeller/ui/prop_planform_editor.h"

#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStringList>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numeric>

#include "common/error_message.h"
#include "common/number_text.h"
#include "view3d/ui/view_constants.h"
#include "view3d/ui/widest_interval.h"
#include "common/ui/language_manager.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "propeller/geometry.h"
#include "propeller/ui/propeller_dialogs.h"
#include "propeller/ui/propeller_view.h"
#include "propeller/ui/view_overlay.h"
#include "common/ui/qt_number_text.h"

namespace halvane {

namespace {

using prop_planform::Widget;

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void register_prop_planform_editor() {
    propeller_view_factories().planform_editor = [](PropellerGLWidget* view) -> PlanformEditorBase* {
        return new PropPlanformEditor(view);
    };
}

PropPlanformEditor::PropPlanformEditor(PropellerGLWidget* glwidget)
    : PlanformEditorBase(glwidget),
      gl(glwidget),
      _selectors(this, _timer, [this] { _relayout(); }, [this](const QString& text) { _notify(text); }) {
    _build_widgets();
    _timer = new QTimer(this);
    _timer->setInterval(80);
    connect(_timer, &QTimer::timeout, this, [this] {
        // The rows follow a reorder left for a button's click (see
        // _on_value_changed) once the pointer is let go.
        if (_rows_unsorted && QGuiApplication::mouseButtons() == Qt::NoButton) refresh();
        _relayout();
    });
    hide();
}

PropPlanformEditor::~PropPlanformEditor() = default;

geometry::PropellerSpec* PropPlanformEditor::spec() const { return gl ? &gl->spec : nullptr; }

bool PropPlanformEditor::dimensions_hidden() const { return hide_button->isChecked(); }

QLabel* PropPlanformEditor::label(const std::string& key) const { return overlay::caption(labels, key); }

QWidget* PropPlanformEditor::widget_of(Widget widget, int row) const {
    switch (widget) {
        case Widget::DiaBox: return dia_box;
        case Widget::HubBox: return hub_box;
        case Widget::BladesBox: return blades_box;
        case Widget::BlendBox: return blend_box;
        case Widget::AddButton: return add_button;
        case Widget::AirfoilCombo: return airfoil_combo;
        case Widget::AirfoilLabel: return airfoil_label;
        case Widget::DiaLabel: return label("dia");
        case Widget::HubLabel: return label("hub");
        case Widget::BladesLabel: return label("blades");
        case Widget::BlendLabel: return label("blend");
        case Widget::TitleLabel: return label("title");
        case Widget::HideButton: return hide_button;
        default: break;
    }
    if (row < 0 || row >= static_cast<int>(station_rows.size())) return nullptr;
    const StationRow& r = station_rows[static_cast<size_t>(row)];
    switch (widget) {
        case Widget::RowPos: return r.pos;
        case Widget::RowChord: return r.chord;
        case Widget::RowBeta: return r.beta;
        case Widget::RowDel: return r.del;
        case Widget::RowFoil: return r.foil;
        case Widget::RowFoilLabel: return r.foil_label;
        default: return nullptr;
    }
}

// ------------------------------------------------------------------ widgets

QSpinBox* PropPlanformEditor::_int_spin(int lo, int hi, const QString& suffix, int width) {
    QSpinBox* box = new_whole_number_box(this);
    box->setRange(lo, hi);
    box->setSingleStep(1);
    box->setSuffix(suffix);
    box->setStyleSheet(QString(overlay::BOX_STYLE).replace(QStringLiteral("QDoubleSpinBox"), QStringLiteral("QSpinBox")));
    box->setFixedSize(width, 38);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setKeyboardTracking(false);
    connect(box, &QSpinBox::valueChanged, this, [this] { _on_value_changed(); });
    return box;
}

QDoubleSpinBox* PropPlanformEditor::_spin(double lo, double hi, double step, int decimals, const QString& suffix,
                                          int width) {
    QDoubleSpinBox* box = overlay::make_spin(this, lo, hi, step, decimals, suffix, width);
    box->setFixedSize(width, 38);
    connect(box, &QDoubleSpinBox::valueChanged, this, [this] { _on_value_changed(); });
    return box;
}

std::string PropPlanformEditor::_airfoil_name(int airfoil_id) {
    if (_airfoil_names.empty()) {
        for (const airfoil_source::CatalogueRow& row : _selectors.rows()) {
            _airfoil_names.try_emplace(static_cast<int>(row.id), row.name);
        }
    }
    const auto found = _airfoil_names.find(airfoil_id);
    return found == _airfoil_names.end() ? std::string() : found->second;
}

StableAirfoilComboBox* PropPlanformEditor::_airfoil_combo_widget(int width, const QString& first_item) {
    return _selectors.make(width, first_item);
}

void PropPlanformEditor::_build_widgets() {
    dia_box = _spin(20.0, 6000.0, 5.0, 1, QStringLiteral(" mm"), 112);
    hub_box = _spin(2.0, 1000.0, 1.0, 1, QStringLiteral(" mm"), 112);
    blades_box = _int_spin(1, 12, QStringLiteral(" 枚"), 92);
    blend_box = _spin(0.0, 0.5, 0.01, 3, QString(), 96);
    const std::pair<const char*, const char*> captions[] = {
        {"dia", "直径"}, {"hub", "ハブ半径"}, {"blades", "ブレード枚数"}, {"blend", "翼型の混合幅 r/R"},
        {"title", "プロペラ正面図 — 寸法と翼型"},
    };
    for (const auto& [key, text] : captions) labels.emplace_back(key, overlay::make_label(this, QString::fromUtf8(text)));
    blend_box->setToolTip(QStringLiteral("定義点の境目から外側へこの幅(r/R)だけ、内側の翼型と外側の翼型を\n"
                                         "線形に混ぜます (例: r/R 0.55 の境目・混合幅 0.04 → 0.55〜0.59 で移行)"));

    hide_button = new QPushButton(QStringLiteral("寸法を隠す"), this);
    hide_button->setStyleSheet(overlay::BUTTON_STYLE);
    hide_button->setFixedSize(140, 34);
    hide_button->setCheckable(true);
    hide_button->setToolTip(QStringLiteral("寸法線と入力欄をいったん隠して、ブレードの形だけを見ます。\n"
                                           "もう一度押すと戻ります (編集モードは続いたままです)"));
    connect(hide_button, &QPushButton::toggled, this, [this](bool hidden) { _on_hide_toggled(hidden); });

    add_button = new QPushButton(QStringLiteral("＋ 定義点を追加"), this);
    add_button->setStyleSheet(overlay::BUTTON_STYLE);
    add_button->setFixedSize(140, 34);
    add_button->setToolTip(QStringLiteral("いちばん広い区間の中央に、r/R の定義点を足します"));
    connect(add_button, &QPushButton::clicked, this, [this] { _add_station(); });

    airfoil_label = overlay::make_label(this, QStringLiteral("プロペラ全体の翼型"));
    airfoil_combo = _airfoil_combo_widget(230, QStringLiteral("内蔵翼型 (パラメータ生成)"));
    airfoil_combo->setToolTip(QStringLiteral("ブレードの基準になる翼型です。\n"
                                             "r/R ごとの欄で「プロペラ全体の翼型に従う」にしてある所は、これを使います。"));
    connect(airfoil_combo, &QComboBox::currentIndexChanged, this, [this] { _on_airfoil_changed(); });
}

// --------------------------------------------------------------- activation

void PropPlanformEditor::set_active(bool on, std::optional<DrawingView> mode) {
    geometry::PropellerSpec* propeller = spec();
    if (on && !propeller) return;
    // A value typed but not yet entered (the focus stayed in its box, as when
    // a shortcut or a tool button changes the drawing) is taken in before the
    // refresh below writes the propeller over it and rebuilds the rows, or
    // the editor goes away.
    if (!isHidden()) commit_pending();
    if (mode && *mode != DrawingView::Plan) _view_mode = *mode;
    setVisible(on);
    if (on) {
        geometry::seed_blade_table(*propeller);
        raise();
        refresh();
        _timer->start();
    } else {
        _timer->stop();
    }
}

void PropPlanformEditor::refresh() {
    geometry::PropellerSpec* propeller = spec();
    if (!propeller) return;
    {
        const QScopedValueRollback<bool> guard(_updating, true);
        // A propeller sized past the boxes' ranges (a 9 m blade or a 1 mm
        // hub, as the design dialogs and the specification dialog make them)
        // shows its own size, not the range's end.
        set_reaching_value(dia_box, propeller->diameter_mm);
        set_reaching_value(hub_box, propeller->hub_radius_mm);
        blades_box->setValue(propeller->n_blades);
        blend_box->setValue(propeller->airfoil_blend_rr);
        _rebuild_stations();
        select_airfoil(airfoil_combo, propeller->airfoil_id);
    }
    _relayout();
}

// ---------------------------------------------------------------- write-back

namespace {

// What an edit writes for a field that `box` was given as `stored`: the
// stored value itself while the box still shows what it was given, so that
// rounding to the box's decimals or clamping to its range never changes a
// value the user did not touch; the box's value once it differs.
double edited_or_stored(const QDoubleSpinBox* box, double stored) {
    if (!std::isfinite(stored)) return box->value();
    const double shown = std::clamp(QString::number(stored, 'f', box->decimals()).toDouble(), box->minimum(),
                                    box->maximum());
    return box->value() == shown ? stored : box->value();
}

}  // namespace

void PropPlanformEditor::_on_value_changed() {
    if (_updating) return;
    geometry::PropellerSpec* propeller = spec();
    if (!propeller) return;
    // A hub at or past the tip the edit would leave (a hub typed over the
    // tip, or a diameter cut below the hub) is refused as the specification
    // dialog refuses it: nothing is written, the boxes go back to the
    // propeller and the status line says why.
    geometry::PropellerSpec sized = *propeller;
    sized.diameter_mm = edited_or_stored(dia_box, propeller->diameter_mm);
    sized.hub_radius_mm = edited_or_stored(hub_box, propeller->hub_radius_mm);
    if (const std::optional<QString> refusal = hub_past_tip_refusal(sized)) {
        refresh();
        _notify(*refusal);
        return;
    }
    const bool absorbed = propeller->design.has_value();
    if (absorbed) geometry::absorb_design(*propeller);
    propeller->diameter_mm = sized.diameter_mm;
    propeller->hub_radius_mm = sized.hub_radius_mm;
    if (blades_box->value() != std::clamp(propeller->n_blades, blades_box->minimum(), blades_box->maximum()))
        propeller->n_blades = blades_box->value();
    propeller->airfoil_blend_rr = edited_or_stored(blend_box, propeller->airfoil_blend_rr);
    const double x_root = propeller->blade_root_rr();
    geometry::BladeTable table;
    const size_t n = station_rows.size();
    for (size_t k = 0; k < n; ++k) {
        StationRow& row = station_rows[k];
        double rr = std::clamp(edited_or_stored(row.pos, row.rr * 100.0) / 100.0, x_root, 1.0);
        if (k == 0) rr = x_root;
        if (k + 1 == n) rr = 1.0;
        // The selector keeps an airfoil that the catalogue lacks as an item of
        // its own, so such an id is written back as it was.
        table.push_back({rr, edited_or_stored(row.chord, row.chord_mm), edited_or_stored(row.beta, row.angle_deg),
                         selected_airfoil(row.foil)});
        row.rr = rr;
        row.chord_mm = table.back().chord_mm;
        row.angle_deg = table.back().angle_deg;
    }
    // The store keeps its stations in order of r/R: a position typed past a
    // neighbour's reorders them, and the rows must follow, or a row's remove
    // button (which names a station by its place) would take another one.
    bool reordered = false;
    for (size_t k = 1; k < table.size(); ++k) reordered |= table[k].rr < table[k - 1].rr;
    // A press elsewhere took the typed position in as it moved the focus:
    // rebuilt now, the rows would drop the pressed × (and move it), so they
    // keep their places until the pointer is let go, and a × clicked
    // meanwhile removes its row's station (_remove_station).
    const bool pressed = QGuiApplication::mouseButtons() != Qt::NoButton;
    propeller->set_blade_table(table);
    if (reordered && pressed) _rows_unsorted = true;
    _apply();
    if (absorbed) {
        refresh();
        _notify(QStringLiteral("設計データの分布を寸法表へ取り込みました(以後は寸法表が効きます)"));
    } else if (reordered && !pressed) {
        refresh();
    }
}

void PropPlanformEditor::_apply() {
    try {
        gl->rebuild_model();
    } catch (const std::exception& e) {
        _notify(QString::fromStdString(error_message(e)));
        _relayout();
        return;
    }
    if (gl->status_callback) gl->status_callback(_summary());
    if (gl->model_changed_callback) gl->model_changed_callback();
    _relayout();
}

QString PropPlanformEditor::_summary() {
    const geometry::PropellerSpec* propeller = spec();
    if (!propeller) return {};
    const geometry::BladeTable table = propeller->blade_table();
    QStringList names;
    for (size_t k = 0; k + 1 < table.size(); ++k) {
        const std::string name = _airfoil_name(table[k].airfoil_id);
        names << (name.empty() ? QStringLiteral("全体と同じ") : qt(name));
    }
    QString tag;
    if (names.size() > 1 && names.count(names.front()) != names.size()) {
        tag = QStringLiteral("  翼型 ") + names.join(QStringLiteral(" → ")) + QStringLiteral(" (混合幅 r/R ") +
              fixed_text(propeller->airfoil_blend_rr, 2) + QStringLiteral(")");
    }
    return QStringLiteral("プロペラ正面図編集: 直径 ") + fixed_text(propeller->diameter_mm, 1) + QStringLiteral(" mm / ハブ ") +
           fixed_text(propeller->hub_radius_mm, 1) + QStringLiteral(" mm / ") + QString::number(propeller->n_blades) +
           QStringLiteral("枚 / 定義点 ") + QString::number(table.size()) + QStringLiteral(" 点") + tag;
}

void PropPlanformEditor::_notify(const QString& text) const {
    if (gl && gl->status_callback) gl->status_callback(text);
}

// ------------------------------------------------------------- station rows

void PropPlanformEditor::_rebuild_stations() {
    // The new rows are placed by the next layout whatever it finds.
    _drawn.reset();
    for (const StationRow& row : station_rows) {
        for (QWidget* w : std::initializer_list<QWidget*>{row.pos, row.chord, row.beta, row.del, row.foil,
                                                          row.foil_label}) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
    }
    station_rows.clear();
    _rows_unsorted = false;
    geometry::PropellerSpec* propeller = spec();
    if (!propeller) return;
    const geometry::BladeTable table = geometry::seed_blade_table(*propeller);
    const int n = static_cast<int>(table.size());
    for (int i = 0; i < n; ++i) {
        const geometry::BladeRow& station = table[static_cast<size_t>(i)];
        const bool inner = 0 < i && i < n - 1;
        const QString rr = fixed_text(station.rr, 2);
        StationRow row;
        row.rr = station.rr;
        row.chord_mm = station.chord_mm;
        row.angle_deg = station.angle_deg;
        row.pos = _spin(0.0, 100.0, 1.0, 1, QStringLiteral(" %R"), 96);
        row.pos->setValue(station.rr * 100.0);
        row.pos->setEnabled(inner);
        row.pos->setToolTip(QStringLiteral("この定義点の半径位置 r/R"));
        // A stored chord or angle beyond the box's range (a designed blade
        // turned past 89 deg near the hub, where the flow is nearly axial,
        // or a tip chord run out to nothing) is shown as stored, the range
        // reaching out to it; other values keep to the range.
        row.chord = _spin(0.5, 2000.0, 1.0, 1, QStringLiteral(" mm"), 112);
        set_reaching_value(row.chord, station.chord_mm);
        row.chord->setToolTip(QStringLiteral("この半径のコード長"));
        row.beta = _spin(-30.0, 89.0, 0.5, 2, QStringLiteral(" °"), 104);
        set_reaching_value(row.beta, station.angle_deg);
        row.beta->setToolTip(QStringLiteral("この半径のピッチ角(回転面からの角度)"));
        row.del = new QToolButton(this);
        row.del->setText(QStringLiteral("×"));
        row.del->setStyleSheet(overlay::BUTTON_STYLE);
        row.del->setFixedSize(34, 34);
        row.del->setToolTip(QStringLiteral("この定義点を削除"));
        connect(row.del, &QToolButton::clicked, this, [this, i] { _remove_station(i); });
        row.foil = _airfoil_combo_widget();
        select_airfoil(row.foil, station.airfoil_id);
        row.foil->setToolTip(QStringLiteral("r/R = ") + rr + QStringLiteral(" から外側の翼型。\n") +
                             QStringLiteral("次の定義点との境目では、混合幅のぶんだけ線形に混ざります。"));
        connect(row.foil, &QComboBox::currentIndexChanged, this, [this] { _on_value_changed(); });
        row.foil_label = overlay::make_label(this, QStringLiteral("r/R ") + rr + QStringLiteral(" の翼型"));
        row.foil_label->hide();
        station_rows.push_back(row);
    }
}

void PropPlanformEditor::_add_station() {
    geometry::PropellerSpec* propeller = spec();
    if (!propeller) return;
    // The refresh below writes every box and rebuilds the rows: a value typed
    // and not yet entered is taken in first, and one a box cannot read is
    // told, the stations left as they are for it to be mended.
    if (const std::optional<QString> refusal = typed_refusal()) {
        _notify(*refusal);
        return;
    }
    // The new station halves the widest interval with the mean chord and
    // angle of its ends and the airfoil of the inner end.
    geometry::BladeTable table = geometry::seed_blade_table(*propeller);
    const std::optional<size_t> k = add_in_widest_interval(
        table, &geometry::BladeRow::rr, [](const geometry::BladeRow& a, const geometry::BladeRow& b) {
            return geometry::BladeRow{(a.rr + b.rr) * 0.5, (a.chord_mm + b.chord_mm) * 0.5,
                                      (a.angle_deg + b.angle_deg) * 0.5, a.airfoil_id};
        });
    if (!k) return;
    const geometry::BladeRow added = table[*k];
    propeller->set_blade_table(table);
    _apply();
    refresh();
    _notify(QStringLiteral("ブレードの定義点を追加しました (r/R = ") + fixed_text(added.rr, 2) + QStringLiteral(")"));
}

void PropPlanformEditor::_remove_station(int index) {
    geometry::PropellerSpec* propeller = spec();
    if (!propeller) return;
    // As for a station added (the row's × takes no focus from a box being
    // typed in).
    if (const std::optional<QString> refusal = typed_refusal()) {
        _notify(*refusal);
        return;
    }
    geometry::BladeTable table = geometry::seed_blade_table(*propeller);
    const int n = static_cast<int>(table.size());
    if (_rows_unsorted && index >= 0 && index < static_cast<int>(station_rows.size())) {
        // Rows still in their order before a reorder: the row's station is
        // where the store's sort put it (stable, on the stored rounding).
        std::vector<int> order(station_rows.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
            return round_decimals(station_rows[static_cast<size_t>(a)].rr, 4) <
                   round_decimals(station_rows[static_cast<size_t>(b)].rr, 4);
        });
        index = static_cast<int>(std::find(order.begin(), order.end(), index) - order.begin());
    }
    if (n <= 2 || index <= 0 || index >= n - 1) return;
    table.erase(table.begin() + index);
    propeller->set_blade_table(table);
    _apply();
    refresh();
    _notify(QStringLiteral("ブレードの定義点を削除しました"));
}

void PropPlanformEditor::_on_airfoil_changed() {
    if (_updating) return;
    geometry::PropellerSpec* propeller = spec();
    if (!propeller) return;
    const int id = selected_airfoil(airfoil_combo);
    propeller->airfoil_id = id;
    propeller->airfoil_name = _airfoil_name(id);
    _apply();
    const QString name =
        propeller->airfoil_name.empty() ? QStringLiteral("内蔵翼型") : qt(propeller->airfoil_name);
    _notify(QStringLiteral("プロペラ全体の翼型を「") + name +
            QStringLiteral("」にしました (r/R ごとに指定していない所に効きます)"));
}

// ------------------------------------------------------------------ layout

std::vector<QWidget*> PropPlanformEditor::_all_widgets() const {
    std::vector<QWidget*> widgets;
    for (const auto& [widget, row] : prop_planform::all_widgets(static_cast<int>(station_rows.size()))) {
        widgets.push_back(widget_of(widget, row));
    }
    return widgets;
}

void PropPlanformEditor::_on_hide_toggled(bool hidden) {
    hide_button->setText(hidden ? QStringLiteral("寸法を表示") : QStringLiteral("寸法を隠す"));
    _relayout();
    _notify(hidden ? QStringLiteral("寸法を隠しました(「寸法を表示」で戻ります)") : QStringLiteral("寸法を表示しました"));
}

overlay::OverlayCamera PropPlanformEditor::_camera() const {
    overlay::OverlayCamera camera = overlay_camera(*gl);
    camera.spin_deg = gl->spin_deg;
    return camera;
}

void PropPlanformEditor::_relayout() {
    const geometry::PropellerSpec* propeller = spec();
    if (!propeller || !isVisible()) return;
    if (geometry() != gl->rect()) setGeometry(gl->rect());
    Drawn drawn{size(), is_english(), dimensions_hidden(), {}, {}, {}};
    if (!drawn.hidden) {
        const overlay::OverlayProjector projector(_camera());
        const prop_planform::Projection project = [&projector](const Eigen::Vector3d& p) { return projector(p); };
        const int rows = static_cast<int>(station_rows.size());
        drawn.layout = _view_mode == DrawingView::Side
                           ? prop_planform::layout_side(project, *propeller, size(), rows,
                                                        [this](int id) { return _airfoil_name(id); })
                           : prop_planform::layout_front(project, *propeller, size(), rows);
        // Written in the language on show, so that its placing below sizes it
        // to the text it shows.
        if (!drawn.layout.title.isEmpty()) LanguageManager::show_text(label("title"), drawn.layout.title);
        _lines = drawn.layout.lines;
        _texts = drawn.layout.texts;
        _shapes = drawn.layout.shapes;
        // Moves the lines and texts of the groups it moves.
        if (_view_mode != DrawingView::Side) drawn.offsets = _keep_front_groups_apart(drawn.layout);
        for (const prop_planform::Placement& p : drawn.layout.placements) {
            const QWidget* widget = widget_of(p.widget, p.row);
            drawn.sizes.push_back(widget ? widget->sizeHint() : QSize());
        }
    }
    // A tick that finds what the last one drew (the same lines and texts
    // made again) places and paints nothing: raising the boxes again and
    // repainting the drawing would paint the editor and every box and
    // caption on it at each tick of an idle view.
    if (_drawn && *_drawn == drawn) return;
    _drawn = std::move(drawn);
    const prop_planform::Layout& layout = _drawn->layout;
    if (_drawn->hidden) {
        _lines.clear();
        _texts.clear();
        _shapes.clear();
        for (QWidget* widget : _all_widgets()) widget->hide();
        overlay::place(hide_button, 104, height() - 66);
        gl->layout_model_tree();
        update();
        return;
    }
    const std::vector<int>& offsets = _drawn->offsets;
    for (const prop_planform::Placement& p : layout.placements) {
        const int group = _front_group(p.widget, p.row);
        const int dy = group >= 0 && group < static_cast<int>(offsets.size()) ? offsets[static_cast<size_t>(group)] : 0;
        if (QWidget* widget = widget_of(p.widget, p.row)) overlay::place(widget, p.center.x(), p.center.y() + dy, p.visible);
    }
    // The view's tree keeps clear of the boxes where they now stand.
    gl->layout_model_tree();
    update();
}

// The font of the painted texts: bold and larger in the side view.
QFont PropPlanformEditor::_painted_font(bool side) const {
    QFont font = this->font();
    font.setPixelSize(side ? 12 : 11);
    font.setBold(side);
    return font;
}

// The groups of the front view that move together when they would stand on
// each other (the slots of the stations and the diameter's box leave no room
// between them on a narrow or low view): the diameter and the hub, each with
// its caption, every station's inputs, and the propeller's airfoil with its
// caption; the left column, the title and the hide button stay.
int PropPlanformEditor::_front_group(prop_planform::Widget widget, int row) {
    using W = prop_planform::Widget;
    switch (widget) {
        case W::DiaBox: case W::DiaLabel: return 0;
        case W::HubBox: case W::HubLabel: return 1;
        case W::AirfoilCombo: case W::AirfoilLabel: return 2;
        case W::RowPos: case W::RowChord: case W::RowBeta: case W::RowDel: case W::RowFoil: case W::RowFoilLabel:
            return row >= 0 ? 3 + row : -1;
        default: return -1;
    }
}

// Moves the front view's groups off each other, up or down, and with them
// the leaders that end on them and the root and tip texts under them.
// Returns each group's offset.
std::vector<int> PropPlanformEditor::_keep_front_groups_apart(const prop_planform::Layout& layout) {
    std::vector<overlay::Footprint> footprints;
    int groups = 0;
    // The last placement of a shown widget is where it stands.
    for (size_t k = 0; k < layout.placements.size(); ++k) {
        const prop_planform::Placement& p = layout.placements[k];
        if (!p.visible || layout.find(p.widget, p.row) != &p) continue;
        QWidget* widget = widget_of(p.widget, p.row);
        if (!widget) continue;
        const int group = _front_group(p.widget, p.row);
        groups = std::max(groups, group + 1);
        footprints.push_back({overlay::footprint(widget, p.center.x(), p.center.y()), group});
    }
    std::vector<QRect> areas;
    for (int g = 0; g < groups; ++g) areas.push_back(overlay::group_area(footprints, g));
    // A root or tip text stands right under its station's boxes and goes
    // with them; it takes the room it is painted in.
    const QFontMetrics metrics(_painted_font(false));
    std::vector<int> text_group;
    for (const prop_planform::PaintedText& text : _texts) {
        int group = -1;
        for (int g = 0; g < groups && group < 0; ++g) {
            if (areas[static_cast<size_t>(g)].adjusted(0, 0, 0, 24).contains(text.pos)) group = g;
        }
        text_group.push_back(group);
        const QString shown = halvane::tr(text.text);
        footprints.push_back({QRect(text.pos.x(), text.pos.y() - metrics.ascent(), metrics.horizontalAdvance(shown),
                                    metrics.height()),
                              group});
    }
    const std::vector<int> offsets = overlay::clearing_offsets(footprints, groups, 0, height());
    overlay::follow(_lines, footprints, offsets);
    for (size_t k = 0; k < _texts.size(); ++k) {
        if (text_group[k] >= 0) _texts[k].pos.ry() += offsets[static_cast<size_t>(text_group[k])];
    }
    return offsets;
}

// ------------------------------------------------------------------ painting

void PropPlanformEditor::paintEvent(QPaintEvent*) {
    if (_lines.empty() && _shapes.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (!_shapes.empty()) {
        painter.setPen(QPen(prop_planform::SECTION_LINE, 1.6));
        painter.setBrush(prop_planform::SECTION_FILL);
        for (const QPolygonF& shape : _shapes) painter.drawPolygon(shape);
        painter.setBrush(Qt::NoBrush);
    }
    overlay::draw_lines(painter, _lines);
    const bool side = _view_mode == DrawingView::Side;
    painter.setFont(_painted_font(side));
    for (const prop_planform::PaintedText& entry : _texts) {
        const QString text = halvane::tr(entry.text);
        if (side) {
            painter.setPen(prop_planform::TEXT_SHADOW);
            painter.drawText(entry.pos + QPoint(1, 1), text);
            painter.setPen(Qt::white);
        }
        painter.drawText(entry.pos, text);
    }
}

}  // namespace halvane
