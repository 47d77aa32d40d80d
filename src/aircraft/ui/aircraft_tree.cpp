#include "aircraft/ui/aircraft_tree.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/ui/aircraft_dialog.h"
#include "aircraft/ui/aircraft_view.h"
#include "aircraft/ui/pilot_position_dialog.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "view3d/ui/view_constants.h"
#include "wing/analysis_overlay.h"
#include "common/ui/qt_number_text.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"

namespace halvane {

namespace {

// Asks for a dimension from the value it holds, in a dialog whose range
// reaches out to that value. An OK on the value as the dialog showed it
// gives nothing: the stored value stays, neither rounded to the dialog's
// decimals nor cut to its range. The dialog is the standard input dialog's
// title, label, number box and buttons, its box a NumberBox: the standard
// one drops the locale's group separator, so "0.5" typed under a decimal
// comma became 5 m and "2,5" under a decimal point 25. The number is read
// once typed in full: key by key, "1.6" would leave the 1 read before the
// separator.
std::optional<double> ask_dimension(QWidget* parent, const QString& title, double current, double lo, double hi,
                                    int decimals) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("寸法の変更"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(title, &dialog);
    layout->addWidget(label);
    QDoubleSpinBox* box = new_number_box(&dialog);
    box->setRange(std::min(lo, current), std::max(hi, current));
    box->setDecimals(decimals);
    box->setValue(current);
    box->setKeyboardTracking(false);
    label->setBuddy(box);
    layout->addWidget(box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // A number the box cannot read (empty, beyond its range) is told and the
    // dialog stays open with it: OK closed on the stored value as if nothing
    // had been typed.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog] {
        if (tell_typed_numbers_refusal(&dialog, Prompts::standard(), typed_numbers_refusal(&dialog))) return;
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    box->setFocus();
    box->selectAll();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    box->interpretText();  // a number typed and OK clicked without Enter
    const double entered = box->value();
    if (entered == round_decimals(current, decimals)) return std::nullopt;
    return entered;
}

AirfoilPicker& picker_storage() {
    static AirfoilPicker picker;
    return picker;
}

std::optional<PickedAirfoil> ask_airfoil(QWidget* parent, const QString& title, int current_id, bool fit_to_spec) {
    const AirfoilPicker& picker = picker_storage();
    if (!picker) return std::nullopt;
    return picker(parent, title, current_id, fit_to_spec, QString());
}

QString signed_text(double value, int decimals) {
    return QString::fromStdString(format_real(value, decimals, 'f', true));
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A row's text: one that holds a part the user typed (the airframe's label, a
// stored airfoil's name, marked with LanguageManager::user_part) is composed
// by the tree in the language on show; the others are the manager's to
// translate.
// A row whose items stand apart by marked gaps (item_gap) is composed too.
void write_row(QTreeWidgetItem* item, const QString& text) {
    if (text.contains(QChar(static_cast<char16_t>(USER_PART_OPEN))) ||
        text.contains(QChar(static_cast<char16_t>(ITEM_GAP_MARK)))) {
        set_row_text(item, text);
    } else {
        item->setText(0, text);
    }
}

// The top row of a conventional airframe, its label marked as the user's.
QString root_text(const aircraft::AircraftSpec& a) {
    return LanguageManager::user_part(qs(a.label)) + item_gap_text(2) + QStringLiteral("翼幅 ") + fixed_text(a.span_m, 2) +
           QStringLiteral(" m / S ") + fixed_text(a.wing_area(), 2) + QStringLiteral(" m² / AR ") +
           fixed_text(a.aspect_ratio(), 1);
}

// A numeric field of the airframe as a real.
double field_value(const aircraft::AircraftSpec& spec, const std::string& name) {
    const aircraft::FieldValue value = aircraft::get_field(spec, name);
    if (const auto* real = std::get_if<double>(&value)) return *real;
    if (const auto* integer = std::get_if<int>(&value)) return *integer;
    if (const auto* flag = std::get_if<bool>(&value)) return *flag ? 1.0 : 0.0;
    throw InvalidValue("機体諸元の数値項目ではありません: " + name);
}

QVariantList record_of(const QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::UserRole).toList() : QVariantList();
}

QString kind_of(const QVariantList& record) { return record.isEmpty() ? QString() : record.front().toString(); }

// The tree text of a propeller part: "第<n>ブレード", "スピナ", "バックプレート" or the name.
QString propeller_row_text(const std::string& name) {
    QString text = qs(name);
    text.replace(QStringLiteral("prop_blade_"), QStringLiteral("第"));
    text.replace(QStringLiteral("prop_"), QString());
    if (text.startsWith(QStringLiteral("第"))) return text + QStringLiteral("ブレード");
    if (text == QLatin1String("spinner")) return QStringLiteral("スピナ");
    if (text == QLatin1String("backplate")) return QStringLiteral("バックプレート");
    return text;
}

}  // namespace

void set_airfoil_picker(AirfoilPicker picker) { picker_storage() = std::move(picker); }

// ----------------------------------------------------------- construction

AircraftTreeWidget::AircraftTreeWidget(AircraftGLWidget* view, QWidget* parent) : ModelTreeBase(parent), glwidget(view) {
    apply_overlay_tree_look(this);
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int column) { _on_double_clicked(item, column); });
    connect(this, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int column) { _on_item_changed(item, column); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { _on_context_menu(pos); });
    // The rows are re-texted in place (the labels and airfoil names in them
    // as typed) before the language manager treats the open windows.
    LanguageManager::follow_language(this, [this] { show_row_texts(this); });
    rebuild();
}

void AircraftTreeWidget::_on_item_changed(QTreeWidgetItem* item, int) {
    const QVariantList record = record_of(item);
    if (kind_of(record) != QLatin1String("overlay_layer") || record.size() < 2 || !glwidget) return;
    // A new text (the language manager's pass over the rebuilt rows) is an
    // item change too: only a box that differs from its layer switches it. A
    // switch of the span or lattice display rebuilds the tree, whose new rows
    // would be translated and switched again, without end.
    const std::string key = record.at(1).toString().toStdString();
    const bool on = item->checkState(0) == Qt::Checked;
    if (glwidget->overlay_on(key) == on) return;
    try {
        glwidget->set_overlay_visible(key, on);
    } catch (const std::exception& e) {
        if (glwidget->status_callback) glwidget->status_callback(QString::fromStdString(error_message(e)));
    }
}

QIcon AircraftTreeWidget::_icon(const Color& color) {
    return _make_icon(QStringLiteral("box"), color);
}

QTreeWidgetItem* AircraftTreeWidget::_group(QTreeWidgetItem* parent, const QString& text, const Color& color,
                                            const QVariantList& data) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    write_row(item, text);
    item->setIcon(0, _icon(color));
    item->setData(0, Qt::UserRole, data);
    return item;
}

QTreeWidgetItem* AircraftTreeWidget::_value(QTreeWidgetItem* parent, const QString& label, const QString& value,
                                            const std::optional<QVariantList>& data, const QString& tip) {
    auto* item = new QTreeWidgetItem(parent);
    write_row(item, label + QStringLiteral(": ") + value);
    item->setIcon(0, _icon({0.62, 0.72, 0.86}));
    item->setData(0, Qt::UserRole, data.value_or(QVariantList{QStringLiteral("aircraft")}));
    if (data) item->setToolTip(0, tip.isEmpty() ? QStringLiteral("ダブルクリックで変更できます") : tip);
    return item;
}

QIcon AircraftTreeWidget::_part_icon(const std::string& name, const Color& fallback) const {
    auto it = glwidget->parts.find(name);
    return _icon(it != glwidget->parts.end() ? it->second.color : fallback);
}

QTreeWidgetItem* AircraftTreeWidget::_spec_row(QTreeWidgetItem* parent, const QString& label, const char* attr,
                                               const QString& title, double lo, double hi, int decimals,
                                               double scale, const QString& suffix) {
    const double shown = field_value(glwidget->airframe, attr) * scale;
    return _value(parent, label, fixed_text(shown, decimals) + suffix,
                  QVariantList{QStringLiteral("spec"), QString::fromLatin1(attr), title, lo, hi, decimals, scale});
}

// ----------------------------------------------------------------- filling

void AircraftTreeWidget::rebuild() {
    const QSignalBlocker blocker(this);
    _rebuild();
}

void AircraftTreeWidget::_rebuild() {
    clear();
    if (!glwidget) return;
    if (glwidget->airframe.is_hang_glider()) {
        _fill_hang_glider();
        expandToDepth(1);
        return;
    }
    const aircraft::AircraftSpec& a = glwidget->airframe;
    // The airframe's label is the user's: the row is composed in the current
    // language, and again when the language changes.
    QTreeWidgetItem* root = _group(nullptr, root_text(a), {0.3, 0.55, 0.88});
    _fill_conventional(root);
    _build_overlay_group(root);
    expandToDepth(1);
}

void AircraftTreeWidget::_fill_conventional(QTreeWidgetItem* root) {
    const aircraft::AircraftSpec& a = glwidget->airframe;
    const std::vector<aircraft::PlanformStation> stations = a.planform_stations();
    const int n = static_cast<int>(stations.size()) - 1;
    const double half_span = a.span_m * 0.5;
    const QString m = QStringLiteral(" m");
    const QString deg = QStringLiteral(" °");

    // 1. Flight data.
    QTreeWidgetItem* flight = _group(root,
                                     QStringLiteral("飛行性能") + item_gap_text(2) + fixed_text(a.flight_mass_kg, 1) +
                                         QStringLiteral(" kg / CD0 ") + fixed_text(a.flight_cd0, 4) +
                                         QStringLiteral(" / CLmax ") + fixed_text(a.flight_cl_max, 2),
                                     {0.45, 0.78, 0.7});
    _spec_row(flight, QStringLiteral("飛行質量"), "flight_mass_kg", QStringLiteral("飛行質量 [kg]"), 20.0, 500.0, 1,
              1.0, QStringLiteral(" kg"));
    _spec_row(flight, QStringLiteral("有害抗力係数 CD0"), "flight_cd0", QStringLiteral("有害抗力係数 CD0"), 0.002, 0.2, 4);
    _spec_row(flight, QStringLiteral("Oswald 翼効率"), "flight_oswald", QStringLiteral("Oswald 翼効率"), 0.3, 1.0, 3);
    _spec_row(flight, QStringLiteral("トリム CL"), "flight_cl_trim", QStringLiteral("トリム揚力係数"), -0.5, 2.5, 3);
    _spec_row(flight, QStringLiteral("CLmax"), "flight_cl_max", QStringLiteral("最大揚力係数"), 0.2, 3.0, 3);
    _spec_row(flight, QStringLiteral("CLmin"), "flight_cl_min", QStringLiteral("最小揚力係数"), -1.5, 1.5, 3);
    _spec_row(flight, QStringLiteral("発進速度"), "flight_launch_speed_mps", QStringLiteral("発進速度 [m/s]"), 1.0, 30.0,
              2, 1.0, QStringLiteral(" m/s"));
    _spec_row(flight, QStringLiteral("零揚力迎角"), "flight_alpha0_deg", QStringLiteral("零揚力迎角 [deg]"), -15.0, 8.0,
              2, 1.0, deg);

    // 2. Main wing.
    // A stored airfoil's name is the user's (a DAT file's title).
    const QString wing_airfoil = marked_catalogue_airfoil_label(a.wing_airfoil_id);
    QTreeWidgetItem* wing =
        _group(root, QStringLiteral("主翼") + item_gap_text(2) + QString::number(n) + QStringLiteral(" 段") +
                         item_gap_text(2) + QStringLiteral("翼型: ") + wing_airfoil);
    _spec_row(wing, QStringLiteral("翼幅"), "span_m", QStringLiteral("翼幅 [m]"), 1.0, 60.0, 2, 1.0, m);
    _spec_row(wing, QStringLiteral("翼根コード"), "root_chord_m", QStringLiteral("翼根コード [m]"), 0.05, 4.0, 3, 1.0, m);
    _spec_row(wing, QStringLiteral("翼端コード"), "tip_chord_m", QStringLiteral("翼端コード [m]"), 0.05, 4.0, 3, 1.0, m);
    _value(wing, QStringLiteral("主翼面積"), fixed_text(a.wing_area(), 3) + QStringLiteral(" m²"));
    _value(wing, QStringLiteral("アスペクト比"), fixed_text(a.aspect_ratio(), 2));
    _value(wing, QStringLiteral("テーパ比"), fixed_text(a.taper_ratio(), 3));
    // The wing is lofted about its quarter-chord line: this is the sweep of that line.
    _spec_row(wing, QStringLiteral("後退角(1/4コード)"), "sweep_deg", QStringLiteral("後退角(1/4コード) [deg]"), -10.0,
              25.0, 1, 1.0, deg);
    _spec_row(wing, QStringLiteral("ねじり下げ(翼端)"), "twist_deg", QStringLiteral("ねじり下げ [deg]"), -8.0, 4.0, 1, 1.0,
              deg);
    _spec_row(wing, QStringLiteral("翼厚比 t/c"), "thickness", QStringLiteral("翼厚比 t/c"), 0.04, 0.25, 3);
    _spec_row(wing, QStringLiteral("キャンバー比"), "camber", QStringLiteral("キャンバー比"), 0.0, 0.1, 3);
    _value(wing, QStringLiteral("翼根の翼型"), wing_airfoil, QVariantList{QStringLiteral("airfoil"), QStringLiteral("wing")},
           QStringLiteral("ダブルクリックで翼型を選べます"));

    // 2a. Dihedral.
    QTreeWidgetItem* dihedral = _group(wing,
                                       QStringLiteral("上反角") + item_gap_text(2) + QStringLiteral("内翼 ") +
                                           fixed_text(a.dihedral_deg, 1) +
                                           QStringLiteral("° → 外翼 ") + fixed_text(a.dihedral_outer_deg, 1) +
                                           QStringLiteral("°"),
                                       {0.7, 0.82, 0.55});
    _spec_row(dihedral, QStringLiteral("上反角(内翼)"), "dihedral_deg", QStringLiteral("上反角(内翼) [deg]"), -5.0, 15.0, 1,
              1.0, deg);
    _spec_row(dihedral, QStringLiteral("上反角(外翼)"), "dihedral_outer_deg", QStringLiteral("上反角(外翼) [deg]"), -5.0,
              30.0, 1, 1.0, deg);
    _value(dihedral, QStringLiteral("折れ点"),
           fixed_text(a.dihedral_break * 100.0, 0) + QStringLiteral(" % (中心から ") +
               fixed_text(a.dihedral_break * half_span, 2) + QStringLiteral(" m)"),
           QVariantList{QStringLiteral("spec"), QStringLiteral("dihedral_break"), QStringLiteral("上反角の折れ点 [%]"), 5.0,
                        100.0, 0, 100.0});

    // 2b. Planform and its stations.
    QTreeWidgetItem* planform = _group(wing,
                                       QStringLiteral("平面形") + item_gap_text(2) + QString::number(n) +
                                           QStringLiteral(" 段") + item_gap_text(2) + QStringLiteral("混合幅 ") +
                                           fixed_text(a.airfoil_blend_m, 2) + m,
                                       {0.86, 0.66, 0.5});
    _spec_row(planform, QStringLiteral("翼型の混合幅"), "airfoil_blend_m", QStringLiteral("翼型の混合幅 [m]"), 0.0, 3.0, 2,
              1.0, m);
    for (int i = 0; i <= n; ++i) {
        const aircraft::PlanformStation& st = stations[static_cast<size_t>(i)];
        const QString name = i == 0   ? QStringLiteral("翼根")
                             : i == n ? QStringLiteral("翼端")
                                      : QStringLiteral("折れ点 ") + QString::number(i);
        QTreeWidgetItem* group = _group(planform,
                                        name + item_gap_text(2) + fixed_text(st.s * half_span, 2) +
                                            QStringLiteral(" m (") + fixed_text(st.s * 100.0, 0) + QStringLiteral(" %)") +
                                            item_gap_text(2) + QStringLiteral("コード ") + fixed_text(st.chord_m, 3) + m,
                                        {0.78, 0.8, 0.88});
        if (0 < i && i < n) {
            _value(group, QStringLiteral("位置(中心から)"), fixed_text(st.s * half_span, 2) + m,
                   QVariantList{QStringLiteral("section"), i, QStringLiteral("pos"), QStringLiteral("折れ点の位置 [m]")});
        }
        _value(group, QStringLiteral("コード"), fixed_text(st.chord_m, 3) + m,
               QVariantList{QStringLiteral("section"), i, QStringLiteral("chord"), QStringLiteral("コード長 [m]")});
        if (i < n) {
            const QString foil =
                st.airfoil_id == 0 ? QStringLiteral("翼根と同じ") : marked_catalogue_airfoil_label(st.airfoil_id);
            _value(group, QString::number(i + 1) + QStringLiteral("段目の翼型"), foil,
                   QVariantList{QStringLiteral("section"), i, QStringLiteral("foil"), QString()},
                   QStringLiteral("ダブルクリックで、この段から外側の翼型を選べます"));
        }
    }

    // 2c. The two wing halves.
    for (const auto& [part, label] : {std::pair{"wing_right", "右主翼"}, std::pair{"wing_left", "左主翼"}}) {
        QTreeWidgetItem* row = _group(wing, QString::fromUtf8(label) + item_gap_text(2) + QStringLiteral("コード ") +
                                                fixed_text(a.root_chord_m, 2) + QStringLiteral("→") +
                                                fixed_text(a.tip_chord_m, 2) + m);
        row->setIcon(0, _part_icon(part));
    }

    // 3. Fuselage.
    QTreeWidgetItem* body =
        _group(root, QStringLiteral("胴体") + item_gap_text(2) + QStringLiteral("L ") + fixed_text(a.fuselage_len_m, 2) + m);
    _spec_row(body, QStringLiteral("胴体長"), "fuselage_len_m", QStringLiteral("胴体長 [m]"), 0.5, 25.0, 2, 1.0, m);
    _spec_row(body, QStringLiteral("胴体半径"), "fuselage_radius_m", QStringLiteral("胴体半径 [m]"), 0.05, 2.0, 3, 1.0, m);
    _spec_row(body, QStringLiteral("機首の割合"), "nose_ratio", QStringLiteral("機首の割合 [%]"), 10.0, 80.0, 0, 100.0,
              QStringLiteral(" %"));
    _value(body, QStringLiteral("主翼の前後位置"), signed_text(a.wing_z_m, 3) + m,
           QVariantList{QStringLiteral("spec"), QStringLiteral("wing_z_m"), QStringLiteral("主翼 1/4 コードの位置 [m]"), -5.0,
                        5.0, 3, 1.0});
    _value(body, QStringLiteral("主翼の上下位置"), signed_text(a.wing_y_offset_m, 3) + m,
           QVariantList{QStringLiteral("spec"), QStringLiteral("wing_y_offset_m"),
                        QStringLiteral("胴体基準曲線からの主翼上下位置 [m]"), -3.0, 3.0, 3, 1.0});
    _value(body, QStringLiteral("胴体基準曲線"),
           QString::number(a.fuselage_spine_stations().size()) + QStringLiteral(" 制御点"));
    _group(body, QStringLiteral("胴体"))->setIcon(0, _part_icon("fuselage"));
    _group(body, QStringLiteral("キャノピー"))->setIcon(0, _part_icon("canopy"));
    if (glwidget->parts.contains("pilot_body")) {
        QTreeWidgetItem* pilot = _group(body, QStringLiteral("パイロット"), GROUP_COLOR,
                                        {QStringLiteral("pilot_position")});
        pilot->setIcon(0, _part_icon("pilot_body"));
        pilot->setToolTip(0, QStringLiteral("ダブルクリックで前後・上下位置を2次元編集します"));
    }

    // 4. Tails.
    const QString tail_airfoil = marked_catalogue_airfoil_label(a.tail_airfoil_id);
    QTreeWidgetItem* tail = _group(root, QStringLiteral("尾翼") + item_gap_text(2) + QStringLiteral("翼型: ") + tail_airfoil);
    _spec_row(tail, QStringLiteral("水平尾翼スパン"), "tail_span_m", QStringLiteral("水平尾翼スパン [m]"), 0.3, 12.0, 2, 1.0,
              m);
    _spec_row(tail, QStringLiteral("水平尾翼コード"), "tail_chord_m", QStringLiteral("水平尾翼コード [m]"), 0.05, 3.0, 3,
              1.0, m);
    _spec_row(tail, QStringLiteral("垂直尾翼高さ"), "fin_height_m", QStringLiteral("垂直尾翼高さ [m]"), 0.1, 5.0, 2, 1.0, m);
    _spec_row(tail, QStringLiteral("垂直尾翼コード"), "fin_chord_m", QStringLiteral("垂直尾翼コード [m]"), 0.05, 3.0, 3, 1.0,
              m);
    _value(tail, QStringLiteral("尾翼の翼型"), tail_airfoil, QVariantList{QStringLiteral("airfoil"), QStringLiteral("tail")},
           QStringLiteral("ダブルクリックで翼型を選べます"));
    for (const auto& [part, label] : {std::pair{"tail_right", "右水平尾翼"}, std::pair{"tail_left", "左水平尾翼"},
                                      std::pair{"fin", "垂直尾翼"}}) {
        _group(tail, QString::fromUtf8(label))->setIcon(0, _part_icon(part));
    }

    // 5. Nose propeller.
    std::vector<std::string> propeller = aircraft::propeller_part_names(glwidget->parts);
    if (!propeller.empty()) {
        const geometry::PropellerSpec& prop = glwidget->spec;
        QTreeWidgetItem* group = _group(root,
                                        QStringLiteral("プロペラ") + item_gap_text(2) + QStringLiteral("φ") +
                                            fixed_text(a.prop_diameter_m, 2) + QStringLiteral(" m") + item_gap_text(2) +
                                            QString::number(prop.n_blades) + QStringLiteral("枚") + item_gap_text(2) +
                                            qs(prop.label()),
                                        GROUP_COLOR, {QStringLiteral("propeller")});
        _spec_row(group, QStringLiteral("プロペラ直径"), "prop_diameter_m", QStringLiteral("プロペラ直径 [m]"), 0.2, 8.0, 2,
                  1.0, m);
        _value(group, QStringLiteral("ブレード枚数"), QString::number(prop.n_blades) + QStringLiteral(" 枚"));
        _value(group, QStringLiteral("ピッチ"), fixed_text(prop.pitch_mm, 1) + QStringLiteral(" mm"));
        std::sort(propeller.begin(), propeller.end());
        for (const std::string& part : propeller) {
            QTreeWidgetItem* row = _group(group, propeller_row_text(part), GROUP_COLOR, {QStringLiteral("propeller")});
            row->setIcon(0, _part_icon(part));
        }
    }
}

void AircraftTreeWidget::_fill_hang_glider() {
    const aircraft::AircraftSpec& a = glwidget->airframe;
    QTreeWidgetItem* root =
        _group(nullptr,
               QStringLiteral("ハンググライダー") + item_gap_text(2) + QStringLiteral("翼幅 ") + fixed_text(a.span_m, 2) +
                   QStringLiteral(" m / S ") + fixed_text(a.wing_area(), 2) + QStringLiteral(" m² / AR ") +
                   fixed_text(a.aspect_ratio(), 1),
               {1.0, 0.58, 0.08});
    QTreeWidgetItem* flight = _group(root,
                                     QStringLiteral("飛行性能") + item_gap_text(2) + fixed_text(a.flight_mass_kg, 1) +
                                         QStringLiteral(" kg / CD0 ") + fixed_text(a.flight_cd0, 4) +
                                         QStringLiteral(" / CLmax ") + fixed_text(a.flight_cl_max, 2),
                                     {0.45, 0.78, 0.7});
    _spec_row(flight, QStringLiteral("飛行質量"), "flight_mass_kg", QStringLiteral("飛行質量 [kg]"), 20.0, 500.0, 1, 1.0,
              QStringLiteral(" kg"));
    _spec_row(flight, QStringLiteral("有害抗力係数 CD0"), "flight_cd0", QStringLiteral("有害抗力係数 CD0"), 0.002, 0.2, 4);
    _spec_row(flight, QStringLiteral("発進速度"), "flight_launch_speed_mps", QStringLiteral("発進速度 [m/s]"), 1.0, 30.0, 2,
              1.0, QStringLiteral(" m/s"));

    struct PartGroup {
        const char* title;
        std::vector<std::string> prefixes;
        Color color;
    };
    const std::vector<PartGroup> groups = {
        {"フレキシブル・デルタ翼", {"sail_"}, {1.0, 0.62, 0.1}},
        {"骨組・Aフレーム・張線", {"leading_", "keel", "crossbar_", "a_frame_", "control_bar", "wire_"}, {0.62, 0.68, 0.72}},
        {"吊下げパイロット", {"pilot_"}, {0.28, 0.35, 0.55}},
    };
    for (const PartGroup& spec : groups) {
        QTreeWidgetItem* group = _group(root, QString::fromUtf8(spec.title), spec.color);
        std::vector<std::string> names;
        for (const auto& [name, part] : glwidget->parts) {
            for (const std::string& prefix : spec.prefixes) {
                if (name.starts_with(prefix)) {
                    names.push_back(name);
                    break;
                }
            }
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            QString text = qs(name);
            text.replace(QLatin1Char('_'), QLatin1Char(' '));
            _group(group, text)->setIcon(0, _part_icon(name, spec.color));
        }
    }
    _group(root, QStringLiteral("平面図: 翼型・翼弦長を編集 / 正面図・側面図: 今後実装予定"), {0.78, 0.78, 0.82});
}

// ------------------------------------------------------------------ analysis group

void AircraftTreeWidget::_build_overlay_group(QTreeWidgetItem* root) {
    const wing::OverlayPtr overlay = glwidget->analysis_overlay;
    if (!overlay) return;
    QTreeWidgetItem* group = _group(root, QStringLiteral("解析図") + item_gap_text(2) + qs(overlay->label), {0.95, 0.55, 0.25},
                                    {QStringLiteral("overlay")});
    group->setToolTip(0, QStringLiteral("計算結果を 3D モデルへ重ねて表示しています"));
    if (!overlay->summary.empty()) _group(group, qs(overlay->summary), {0.62, 0.72, 0.86}, {QStringLiteral("overlay")});
    for (const auto& [name, value] : overlay->details) _value(group, qs(name), qs(value));

    const bool panels = overlay->has_panel_data();
    const QString indent = panels ? QString(QChar(0x3000)) : QString();
    const QString ideographic(QChar(0x3000));
    const std::optional<std::string_view> curve = wing::curve_label(overlay->primary_key());
    // The lift vectors and the curve stand on the spanwise distribution: a
    // result without one (a surface-pressure or wake-only record) draws
    // neither, so it offers no switch for them.
    const bool spanwise = overlay->has_distribution();
    struct Layer {
        const char* key;
        QString text;
        Color color;
        bool present;
    };
    const std::vector<Layer> layers = {
        {"mode_span", QStringLiteral("翼幅方向分布を表示"), {0.95, 0.95, 0.95}, panels},
        {"surface_cp", QStringLiteral("機体表面 Cp グラデーション"), {1.0, 0.55, 0.1}, overlay->has_surface_cp()},
        {"vectors",
         indent + QStringLiteral("揚力ベクトル (") + fixed_text(wing::chord_fraction(overlay->method) * 100.0, 0) +
             QStringLiteral("% コード位置)"),
         {0.95, 0.45, 0.25},
         spanwise},
        {"curve", indent + (curve ? qs(std::string(*curve)) : QStringLiteral("分布曲線")), {0.95, 0.95, 0.95}, spanwise},
        {"mode_panel", QStringLiteral("格子ごとの値を表示"), {0.75, 0.55, 1.0}, panels},
        {"panel_lift", ideographic + QStringLiteral("格子ごとの揚力矢印"), {1.0, 0.45, 0.15}, panels},
        {"panel_force", ideographic + QStringLiteral("誘導抗力を含む合力ベクトル"), {1.0, 0.9, 0.2}, panels},
        {"panel_gamma", ideographic + QStringLiteral("循環 Γ の矢印"), {0.75, 0.35, 1.0}, panels},
        {"panel_dcp", ideographic + QStringLiteral("ΔCp による格子色分け"), {0.1, 0.8, 1.0}, panels},
        // A panel method's relaxed wake comes as lines without one length;
        // the view draws them under this same switch.
        {"wake",
         overlay->wake_length_m > 0.0
             ? QStringLiteral("後流パネル (") + fixed_text(overlay->wake_length_m, 1) + QStringLiteral(" m)")
             : QStringLiteral("後流パネル"),
         {0.35, 0.75, 1.0}, overlay->has_wake()},
    };
    for (const Layer& layer : layers) {
        if (!layer.present) continue;
        QTreeWidgetItem* row =
            _group(group, layer.text, layer.color, {QStringLiteral("overlay_layer"), QString::fromLatin1(layer.key)});
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        auto it = glwidget->overlay_visible.find(layer.key);
        const bool on = it == glwidget->overlay_visible.end() || it->second;
        row->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
}

// ------------------------------------------------------------------ editing

void AircraftTreeWidget::_edit_spec_value(const QString& attr, const QString& title, double lo, double hi,
                                          int decimals, double scale) {
    const std::string name = attr.toStdString();
    const double current = field_value(glwidget->airframe, name) * scale;
    const std::optional<double> asked = ask_dimension(this, title, current, lo, hi, decimals);
    if (!asked) return;
    const double entered = *asked;
    aircraft::AircraftSpec edited = glwidget->airframe;
    apply_airframe_values(edited, AirframeValues{{name, entered / scale}});
    // An edit that leaves the flight data disagreeing is refused and the
    // airframe stays as it was; a stored disagreement does not block the
    // other rows (its message, naming the values, is unchanged by them).
    const std::optional<std::string> problem = aircraft::flight_data_problem(edited);
    if (problem && problem != aircraft::flight_data_problem(glwidget->airframe)) {
        QMessageBox::warning(this, QStringLiteral("飛行データを確認してください"), QString::fromStdString(*problem));
        return;
    }
    glwidget->airframe = std::move(edited);
    // The sentence as one text, so that its English keeps the "set to".
    _apply(halvane::tr(QStringLiteral("%1 を %2 にしました")).arg(title, fixed_text(entered, decimals)));
}

void AircraftTreeWidget::_edit_section(int index, const QString& kind, const QString& title) {
    aircraft::AircraftSpec& a = glwidget->airframe;
    std::vector<aircraft::PlanformStation> stations = a.planform_stations();
    if (index < 0 || index >= static_cast<int>(stations.size())) return;
    const double semispan = std::max(a.span_m * 0.5, 1e-6);
    aircraft::PlanformStation st = stations[static_cast<size_t>(index)];
    QString shown;
    QString what;
    if (kind == QLatin1String("foil")) {
        const std::optional<PickedAirfoil> choice = ask_airfoil(
            this, QString::number(index + 1) + QStringLiteral(" 段目の翼型"), st.airfoil_id, a.airfoil_scale);
        if (!choice) return;
        st.airfoil_id = static_cast<int>(choice->id);
        a.airfoil_scale = choice->scale;
        shown = choice->name.isEmpty() ? QStringLiteral("翼根と同じ") : choice->name;
        what = QStringLiteral("翼型");
    } else if (kind == QLatin1String("pos")) {
        const std::optional<double> asked = ask_dimension(this, title, st.s * semispan, 0.0, semispan, 3);
        if (!asked) return;
        const double entered = *asked;
        st.s = std::min(std::max(entered / semispan, 0.0), 1.0);
        if (aircraft::station_on_another(stations, static_cast<size_t>(index), st.s, semispan)) {
            QMessageBox::warning(this, QStringLiteral("折れ点の位置"), QString::fromUtf8(aircraft::STATION_ON_ANOTHER));
            return;
        }
        shown = fixed_text(entered, 3) + QStringLiteral(" m");
        what = QStringLiteral("位置");
    } else {
        const std::optional<double> asked = ask_dimension(this, title, st.chord_m, 0.05, 5.0, 3);
        if (!asked) return;
        const double entered = *asked;
        st.chord_m = entered;
        shown = fixed_text(entered, 3) + QStringLiteral(" m");
        what = QStringLiteral("コード");
    }
    stations[static_cast<size_t>(index)] = st;
    a.set_planform_sections(stations);
    _apply(QString::number(index + 1) + QStringLiteral(" 段目の") + what + QStringLiteral("を ") + shown +
           QStringLiteral(" にしました"));
}

void AircraftTreeWidget::_edit_airfoil(const QString& which) {
    aircraft::AircraftSpec& a = glwidget->airframe;
    const bool wing = which == QLatin1String("wing");
    const QString title = wing ? QStringLiteral("翼根の翼型") : QStringLiteral("尾翼の翼型");
    const std::optional<PickedAirfoil> choice =
        ask_airfoil(this, title, wing ? a.wing_airfoil_id : a.tail_airfoil_id, a.airfoil_scale);
    if (!choice) return;
    if (wing) {
        a.wing_airfoil_id = static_cast<int>(choice->id);
        a.wing_airfoil_name = choice->name.toStdString();
    } else {
        a.tail_airfoil_id = static_cast<int>(choice->id);
        a.tail_airfoil_name = choice->name.toStdString();
    }
    a.airfoil_scale = choice->scale;
    _apply(title + QStringLiteral("を「") + (choice->name.isEmpty() ? QStringLiteral("内蔵翼型") : choice->name) +
           QStringLiteral("」にしました"));
}

void AircraftTreeWidget::_apply(const QString& message) {
    AircraftGLWidget* view = glwidget;  // this tree's rows are rebuilt by the view
    view->rebuild_model();
    view->refresh_planform();
    if (view->model_changed_callback) view->model_changed_callback();
    if (view->status_callback) view->status_callback(message);
}

void AircraftTreeWidget::_edit_pilot_position() {
    if (!glwidget->parts.contains("pilot_body") || !glwidget->parts.contains("fuselage")) return;
    PilotPositionDialog dialog(glwidget, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const auto [z, y] = dialog.values();
    glwidget->pilot_offset_z_m = z;
    glwidget->pilot_offset_y_m = y;
    _apply(QStringLiteral("パイロット位置を後方 ") + signed_text(z, 3) + QStringLiteral(" m / 上下 ") +
           signed_text(y, 3) + QStringLiteral(" m にしました"));
}

void AircraftTreeWidget::_on_double_clicked(QTreeWidgetItem* item, int) {
    const QVariantList record = record_of(item);
    const QString kind = kind_of(record);
    if (kind.isEmpty() || !glwidget) return;
    try {
        if (kind == QLatin1String("spec") && record.size() >= 7) {
            _edit_spec_value(record[1].toString(), record[2].toString(), record[3].toDouble(), record[4].toDouble(),
                             record[5].toInt(), record[6].toDouble());
        } else if (kind == QLatin1String("section") && record.size() >= 4) {
            _edit_section(record[1].toInt(), record[2].toString(), record[3].toString());
        } else if (kind == QLatin1String("airfoil") && record.size() >= 2) {
            _edit_airfoil(record[1].toString());
        } else if (kind == QLatin1String("propeller")) {
            glwidget->edit_propeller_spec();
        } else if (kind == QLatin1String("pilot_position")) {
            _edit_pilot_position();
        } else {
            glwidget->edit_airframe();
        }
    } catch (const std::exception& e) {
        if (glwidget->status_callback) glwidget->status_callback(QString::fromStdString(error_message(e)));
    }
}

void AircraftTreeWidget::_on_context_menu(const QPoint& pos) {
    if (glwidget) glwidget->show_propeller_menu(viewport()->mapToGlobal(pos));
}

}  // namespace halvane
