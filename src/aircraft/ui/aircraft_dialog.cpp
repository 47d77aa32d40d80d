#include "aircraft/ui/aircraft_dialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

#include "common/errors.h"
#include "view3d/ui/dialog_values.h"
#include "view3d/ui/view_constants.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_number_text.h"
#include "common/ui/spin_boxes.h"

namespace halvane {

namespace {

// A numeric field of the airframe (real, integer or flag).
bool numeric_field(const aircraft::AircraftSpec& spec, const std::string& name) {
    return !std::holds_alternative<std::string>(aircraft::get_field(spec, name));
}

}  // namespace

void apply_airframe_values(aircraft::AircraftSpec& spec, const AirframeValues& values) {
    for (const auto& [name, value] : values) {
        if (!numeric_field(spec, name)) throw InvalidValue("機体諸元の数値項目ではありません: " + name);
    }
    // Written into a copy, which replaces the airframe only once every value
    // was taken: a value the airframe refuses leaves none of the others
    // written.
    aircraft::AircraftSpec edited = spec;
    for (const auto& [name, value] : values) {
        const bool root = name == "root_chord_m";
        if ((root || name == "tip_chord_m") && !spec.planform_json.empty()) {
            // The stored stations decide the wing: edit the end station itself.
            std::vector<aircraft::PlanformStation> stations = edited.planform_stations();
            (root ? stations.front() : stations.back()).chord_m = value;
            edited.set_planform_sections(stations);
            continue;
        }
        aircraft::set_field(edited, name, value);
    }
    spec = std::move(edited);
}

AircraftDialog::AircraftDialog(const aircraft::AircraftSpec& spec, QWidget* parent, Prompts* prompts)
    : QDialog(parent), _spec(spec), _prompts(prompts ? prompts : &Prompts::standard()) {
    // The label is the user's: only the words around it follow the language.
    LanguageManager::keep_user_text(this);
    const QString label = QString::fromStdString(spec.label);
    const auto title = [this, label] {
        setWindowTitle(LanguageManager::user_text_then(label, QStringLiteral("の諸元を編集")));
    };
    title();
    LanguageManager::follow_language(this, title);
    // The airframe's shape on the left and its flight values on the right,
    // so that the dialog fits a small screen whole.
    auto* root = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* form = new QFormLayout;
    auto* flight_form = new QFormLayout;
    columns->addLayout(form);
    columns->addSpacing(12);
    columns->addLayout(flight_form);
    root->addLayout(columns);

    const QString m = QStringLiteral(" m");
    const QString deg = QStringLiteral(" °");
    span = _spin(spec.span_m, 3.0, 45.0, m, 2, 0.5);
    root_c = _spin(spec.root_chord_m, 0.2, 3.0, m, 2, 0.05);
    tip_c = _spin(spec.tip_chord_m, 0.1, 2.5, m, 2, 0.05);
    dihedral = _spin(spec.dihedral_deg, -5.0, 15.0, deg, 1, 0.5);
    dihedral_out = _spin(spec.dihedral_outer_deg, -5.0, 30.0, deg, 1, 0.5);
    dihedral_brk = _spin(spec.dihedral_break * 100.0, 10.0, 100.0, QStringLiteral(" %"), 0, 5.0);
    sweep = _spin(spec.sweep_deg, -10.0, 25.0, deg, 1, 0.5);
    twist = _spin(spec.twist_deg, -8.0, 4.0, deg, 1, 0.5);
    thickness = _spin(spec.thickness, 0.06, 0.2, QString(), 3, 0.005);
    camber = _spin(spec.camber, 0.0, 0.08, QString(), 3, 0.005);
    fuse_len = _spin(spec.fuselage_len_m, 2.0, 16.0, m, 2, 0.2);
    fuse_r = _spin(spec.fuselage_radius_m, 0.15, 1.2, m, 2, 0.02);
    tail_span = _spin(spec.tail_span_m, 0.8, 8.0, m, 2, 0.1);
    tail_chord = _spin(spec.tail_chord_m, 0.2, 2.0, m, 2, 0.05);
    fin_h = _spin(spec.fin_height_m, 0.3, 4.0, m, 2, 0.05);
    prop_dia = _spin(spec.prop_diameter_m, 0.5, 6.0, m, 2, 0.1);
    flight_mass = _spin(spec.flight_mass_kg, 20.0, 500.0, QStringLiteral(" kg"), 1, 1.0);
    flight_cd0 = _spin(spec.flight_cd0, 0.002, 0.2, QString(), 4, 0.001);
    flight_oswald = _spin(spec.flight_oswald, 0.3, 1.0, QString(), 3, 0.01);
    flight_cl_trim = _spin(spec.flight_cl_trim, -0.5, 2.5, QString(), 3, 0.05);
    flight_cl_max = _spin(spec.flight_cl_max, 0.2, 3.0, QString(), 3, 0.05);
    flight_cl_min = _spin(spec.flight_cl_min, -1.5, 1.5, QString(), 3, 0.05);
    flight_launch_speed = _spin(spec.flight_launch_speed_mps, 1.0, 30.0, QStringLiteral(" m/s"), 2, 0.2);
    flight_alpha0 = _spin(spec.flight_alpha0_deg, -15.0, 8.0, deg, 2, 0.2);

    form->addRow(QStringLiteral("翼幅:"), span);
    form->addRow(QStringLiteral("翼根コード:"), root_c);
    form->addRow(QStringLiteral("翼端コード:"), tip_c);
    form->addRow(QStringLiteral("上反角(内翼):"), dihedral);
    form->addRow(QStringLiteral("上反角(外翼):"), dihedral_out);
    form->addRow(QStringLiteral("折れ点(セミスパン比):"), dihedral_brk);
    // The wing is lofted about its quarter-chord line, and this is its sweep.
    form->addRow(QStringLiteral("後退角(1/4コード):"), sweep);
    form->addRow(QStringLiteral("ねじり下げ(翼端):"), twist);
    form->addRow(QStringLiteral("翼厚比 t/c:"), thickness);
    form->addRow(QStringLiteral("キャンバー比:"), camber);
    form->addRow(QStringLiteral("胴体長:"), fuse_len);
    form->addRow(QStringLiteral("胴体半径:"), fuse_r);
    form->addRow(QStringLiteral("水平尾翼スパン:"), tail_span);
    form->addRow(QStringLiteral("水平尾翼コード:"), tail_chord);
    form->addRow(QStringLiteral("垂直尾翼高さ:"), fin_h);
    if (spec.has_propeller) {
        form->addRow(QStringLiteral("プロペラ直径:"), prop_dia);
    } else {
        prop_dia->setParent(this);
        prop_dia->hide();
    }
    flight_form->addRow(QStringLiteral("飛行質量(機体+操縦者):"), flight_mass);
    flight_form->addRow(QStringLiteral("有害抗力係数 CD0:"), flight_cd0);
    flight_form->addRow(QStringLiteral("Oswald 翼効率 e:"), flight_oswald);
    flight_form->addRow(QStringLiteral("トリム揚力係数 CL:"), flight_cl_trim);
    flight_form->addRow(QStringLiteral("最大揚力係数 CLmax:"), flight_cl_max);
    flight_form->addRow(QStringLiteral("最小揚力係数 CLmin:"), flight_cl_min);
    flight_form->addRow(QStringLiteral("発進速度:"), flight_launch_speed);
    flight_form->addRow(QStringLiteral("零揚力迎角:"), flight_alpha0);

    info = new QLabel(this);
    info->setStyleSheet(QStringLiteral("color:#345; font-size: 11px;"));
    root->addWidget(info);
    problem_label = new QLabel(this);
    problem_label->setStyleSheet(QStringLiteral("color:#b00000; font-weight: bold;"));
    problem_label->setWordWrap(true);
    root->addWidget(problem_label);

    _buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(_buttons, &QDialogButtonBox::accepted, this, &AircraftDialog::accept);
    connect(_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    root->addWidget(_buttons);

    for (QDoubleSpinBox* box : {span, root_c, tip_c}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { _update_info(); });
    }
    // Any box may be set to a value the airframe refuses (a stored value
    // beyond a box's range set back to it): each is weighed as it changes.
    for (QDoubleSpinBox* box : findChildren<QDoubleSpinBox*>()) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { _update_problem(); });
    }
    _initial = values();
    _update_info();
    _update_problem();
}

std::optional<std::string> AircraftDialog::problem() const {
    aircraft::AircraftSpec edited = _spec;
    try {
        apply_airframe_values(edited, changed_values());
    } catch (const InvalidValue& e) {
        return std::string(e.what());
    }
    return aircraft::flight_data_problem(edited);
}

void AircraftDialog::_update_problem() {
    const std::optional<std::string> found = problem();
    problem_label->setText(found ? QString::fromStdString(*found) : QString());
    problem_label->setVisible(found.has_value());
    _buttons->button(QDialogButtonBox::Ok)->setEnabled(!found);
}

void AircraftDialog::accept() {
    // A number a box cannot read is told, not closed on as the stored value.
    if (tell_typed_numbers_refusal(this, *_prompts, typed_numbers_refusal(this))) return;
    if (problem()) return;
    QDialog::accept();
}

void AircraftDialog::reject() {
    if (agrees_to_close()) QDialog::reject();
}

bool AircraftDialog::_ask_before_closing() {
    return may_drop_changes(this, *_prompts, changed_values());
}

QDoubleSpinBox* AircraftDialog::_spin(double value, double lo, double hi, const QString& suffix, int decimals,
                                      double step) {
    // A stored value beyond the nominal limits is shown as stored (with the
    // decimals it needs), and the box reaches out to it.
    return reaching_double_spin(value, lo, hi, decimals, suffix, step);
}

void AircraftDialog::_update_info() {
    // The wing as the inputs would leave it: a multi-stage planform keeps its
    // inner stations, so its area is that of all its panels, not the single
    // trapezoid of the root and tip chords.
    aircraft::AircraftSpec edited = _spec;
    AirframeValues planform;
    const AirframeValues changed = changed_values();
    for (const char* name : {"span_m", "root_chord_m", "tip_chord_m"}) {
        if (auto it = changed.find(name); it != changed.end()) planform.insert_or_assign(name, it->second);
    }
    try {
        apply_airframe_values(edited, planform);
    } catch (const InvalidValue&) {
        edited = _spec;
    }
    const double area = edited.wing_area();
    const double aspect = edited.aspect_ratio();
    const double taper = edited.taper_ratio();
    const QString gap(QChar(0x3000));
    info->setText(QStringLiteral("主翼面積 ") + fixed_text(area, 2) + QStringLiteral(" m²") + gap +
                  QStringLiteral("アスペクト比 ") + fixed_text(aspect, 1) + gap + QStringLiteral("テーパ比 ") +
                  fixed_text(taper, 2));
}

AirframeValues AircraftDialog::values() const {
    AirframeValues out;
    out.insert_or_assign("span_m", span->value());
    out.insert_or_assign("root_chord_m", root_c->value());
    out.insert_or_assign("tip_chord_m", tip_c->value());
    out.insert_or_assign("dihedral_deg", dihedral->value());
    out.insert_or_assign("dihedral_outer_deg", dihedral_out->value());
    out.insert_or_assign("dihedral_break", dihedral_brk->value() / 100.0);
    out.insert_or_assign("sweep_deg", sweep->value());
    out.insert_or_assign("twist_deg", twist->value());
    out.insert_or_assign("thickness", thickness->value());
    out.insert_or_assign("camber", camber->value());
    out.insert_or_assign("fuselage_len_m", fuse_len->value());
    out.insert_or_assign("fuselage_radius_m", fuse_r->value());
    out.insert_or_assign("tail_span_m", tail_span->value());
    out.insert_or_assign("tail_chord_m", tail_chord->value());
    out.insert_or_assign("fin_height_m", fin_h->value());
    out.insert_or_assign("prop_diameter_m", prop_dia->value());
    out.insert_or_assign("flight_mass_kg", flight_mass->value());
    out.insert_or_assign("flight_cd0", flight_cd0->value());
    out.insert_or_assign("flight_oswald", flight_oswald->value());
    out.insert_or_assign("flight_cl_trim", flight_cl_trim->value());
    out.insert_or_assign("flight_cl_max", flight_cl_max->value());
    out.insert_or_assign("flight_cl_min", flight_cl_min->value());
    out.insert_or_assign("flight_launch_speed_mps", flight_launch_speed->value());
    out.insert_or_assign("flight_alpha0_deg", flight_alpha0->value());
    return out;
}

AirframeValues AircraftDialog::changed_values() const { return changed_entries(values(), _initial); }

}  // namespace halvane
