#include "flight/ui/sim_settings_dialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "common/ui/prompts.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "flight/sim_hud_text.h"
#include "flight/ui/flight_sim_widget.h"

namespace halvane::flight {

SimSettingsDialog::SimSettingsDialog(FlightSimWidget* simulator, QWidget* parent, Prompts* prompts)
    : QDialog(parent), sim(simulator), _prompts(prompts ? prompts : &Prompts::standard()) {
    setWindowTitle(QStringLiteral("フライトシミュレータ設定"));
    auto* layout = new QVBoxLayout(this);
    // Two columns: the weather and the venue beside the aircraft data, the
    // propeller under both. In one the sixteen rows were taller than a
    // 1366×768 screen less its title bar and taskbar under the interface
    // font. The fields are made in reading order, so Tab goes down the left
    // column, then down the right one, then through the propeller's.
    auto* columns = new QHBoxLayout;
    layout->addLayout(columns);
    const FlightModel& m = sim->model;
    const lake_scene::SceneConfig& cfg = sim->cfg();
    const GliderSpec& spec = m.spec;

    auto* venue = new QGroupBox(QStringLiteral("気象・競技場"));
    auto* venue_form = new QFormLayout(venue);
    wind = double_spin(m.wind_speed, 0.0, 20.0, 1, QStringLiteral(" m/s"), 0.5);
    wind_dir = double_spin(m.wind_dir_deg, -180.0, 180.0, 0, QStringLiteral(" °"), 10.0);
    deck_h = double_spin(cfg.deck_height_m(), 4.0, 40.0, 1, QStringLiteral(" m"), 0.5);
    // The offshore distance bounds the pier, the pier the slope: both take a
    // typed length in full.
    offshore = typed_in_full(double_spin(cfg.offshore_m(), 0.0, 160.0, 0, QStringLiteral(" m"), 5.0));
    pier_len = typed_in_full(double_spin(cfg.pier_length_m(), 20.0, 260.0, 0, QStringLiteral(" m"), 5.0));
    slope_len = double_spin(cfg.pier_slope_length_m(), 8.0, 160.0, 0, QStringLiteral(" m"), 2.0);
    // The slope leaves at least 8 m of level pier: its box says so as the
    // pier's length changes, instead of the slope being cut short unseen.
    const auto hold_slope = [this] {
        slope_len->setMaximum(std::clamp(pier_len->value() - 8.0, slope_len->minimum(), 160.0));
    };
    hold_slope();
    connect(pier_len, &QDoubleSpinBox::valueChanged, this, hold_slope);
    // The pier reaches the shore: shorter than the platform's offshore
    // distance it ended under open water, its level stretch on the lake bed,
    // and the walk began stranded in the lake (160 m offshore, a 20 m pier:
    // 7 m deep), where every step is refused.
    const auto hold_pier = [this] { pier_len->setMinimum(std::clamp(offshore->value(), 20.0, 260.0)); };
    hold_pier();
    connect(offshore, &QDoubleSpinBox::valueChanged, this, hold_pier);
    venue_form->addRow(QStringLiteral("風速:"), wind);
    venue_form->addRow(QStringLiteral("風向 (0=向かい風):"), wind_dir);
    venue_form->addRow(QStringLiteral("高台の高さ:"), deck_h);
    venue_form->addRow(QStringLiteral("汀線からの離岸距離:"), offshore);
    venue_form->addRow(QStringLiteral("桟橋の全長:"), pier_len);
    venue_form->addRow(QStringLiteral("うちスロープ部の長さ:"), slope_len);
    columns->addWidget(venue);

    auto* body = new QGroupBox(QStringLiteral("機体諸元"));
    auto* body_form = new QFormLayout(body);
    // OK writes every box back: the aircraft's own data, which its editor
    // may have set beyond these ranges, stays as it is.
    mass = reaching_double_spin(spec.mass_kg, 30.0, 300.0, 1, QStringLiteral(" kg"), 1.0);
    area = reaching_double_spin(spec.wing_area_m2, 3.0, 40.0, 2, QStringLiteral(" m²"), 0.5);
    ar = reaching_double_spin(spec.aspect_ratio, 4.0, 40.0, 2, QString(), 0.5);
    cd0 = reaching_double_spin(spec.cd0, 0.005, 0.12, 4, QString(), 0.002);
    cl_trim = reaching_double_spin(spec.cl_trim, 0.2, 1.4, 2, QString(), 0.05);
    v0 = reaching_double_spin(spec.launch_speed, 2.0, 8.0, 1, QStringLiteral(" m/s"), 0.5);
    body_form->addRow(QStringLiteral("全備質量:"), mass);
    body_form->addRow(QStringLiteral("主翼面積:"), area);
    body_form->addRow(QStringLiteral("アスペクト比:"), ar);
    body_form->addRow(QStringLiteral("有害抗力係数 CD0:"), cd0);
    body_form->addRow(QStringLiteral("トリム揚力係数 CL:"), cl_trim);
    body_form->addRow(QStringLiteral("発進速度:"), v0);
    columns->addWidget(body);

    prop_group = new QGroupBox(QStringLiteral("人力プロペラ (人力プロペラ機のとき有効)"));
    auto* prop_form = new QFormLayout(prop_group);
    power = reaching_double_spin(spec.pilot_power_w, 0.0, 800.0, 0, QStringLiteral(" W"), 10.0);
    prop_eff = reaching_double_spin(spec.prop_efficiency, 0.3, 0.95, 2, QString(), 0.01);
    prop_dia = reaching_double_spin(spec.prop_diameter_m, 0.5, 6.0, 2, QStringLiteral(" m"), 0.1);
    prop_form->addRow(QStringLiteral("ペダル出力:"), power);
    prop_form->addRow(QStringLiteral("プロペラ効率:"), prop_eff);
    prop_form->addRow(QStringLiteral("プロペラ直径:"), prop_dia);
    prop_form->addRow(new QLabel(QStringLiteral("※ブレード形状はプロペラモデリングの諸元がそのまま載ります")));
    prop_group->setEnabled(sim->aircraft == "prop");
    layout->addWidget(prop_group);

    info = new QLabel;
    info->setStyleSheet(QStringLiteral("color:#345; font-size: 11px;"));
    layout->addWidget(info);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    for (QDoubleSpinBox* box : {mass, area, ar, cd0, cl_trim, deck_h})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { _update_info(); });
    _update_info();
    _initial = values();
}

DialogValues SimSettingsDialog::values() const {
    DialogValues out;
    const std::pair<const char*, const QDoubleSpinBox*> fields[] = {
        {"wind", wind},       {"wind_dir", wind_dir}, {"deck_h", deck_h},     {"offshore", offshore},
        {"pier_len", pier_len}, {"slope_len", slope_len}, {"mass", mass},     {"area", area},
        {"ar", ar},           {"cd0", cd0},           {"cl_trim", cl_trim},   {"v0", v0},
        {"power", power},     {"prop_eff", prop_eff}, {"prop_dia", prop_dia},
    };
    for (const auto& [name, box] : fields) out.insert_or_assign(name, box->value());
    return out;
}

DialogValues SimSettingsDialog::changed_values() const { return changed_entries(values(), _initial); }

void SimSettingsDialog::accept() {
    if (tell_typed_numbers_refusal(this, *_prompts, typed_numbers_refusal(this))) return;
    QDialog::accept();
}

void SimSettingsDialog::reject() {
    if (agrees_to_close()) QDialog::reject();
}

bool SimSettingsDialog::_ask_before_closing() {
    take_typed_numbers(this);
    return may_drop_changes(this, *_prompts, changed_values());
}

void SimSettingsDialog::_update_info() {
    info->setText(halvane::tr(QString::fromStdString(settings_info_text(
        sim->model.spec, mass->value(), area->value(), ar->value(), cd0->value(), cl_trim->value(), deck_h->value()))));
}

void SimSettingsDialog::apply() {
    FlightModel& m = sim->model;
    m.wind_speed = wind->value();
    m.wind_dir_deg = wind_dir->value();
    m.spec.mass_kg = mass->value();
    // The weight shift splits the flying mass between the wing and the pilot.
    m.weight_shift.configure_mass(m.spec.mass_kg);
    m.spec.wing_area_m2 = area->value();
    m.spec.aspect_ratio = ar->value();
    m.spec.cd0 = cd0->value();
    m.spec.cl_trim = cl_trim->value();
    sim->set_launch_speed(v0->value(), false);
    m.spec.pilot_power_w = power->value();
    m.spec.prop_efficiency = prop_eff->value();
    m.spec.prop_diameter_m = prop_dia->value();

    lake_scene::SceneConfig& cfg = sim->cfg();
    const bool venue_changed = std::abs(deck_h->value() - cfg.deck_height_m()) > 1e-6 ||
                               std::abs(pier_len->value() - cfg.pier_length_m()) > 1e-6 ||
                               std::abs(slope_len->value() - cfg.pier_slope_length_m()) > 1e-6 ||
                               std::abs(offshore->value() - cfg.offshore_m()) > 1e-6;
    if (venue_changed) {
        cfg.set_deck_height_m(deck_h->value());
        cfg.set_offshore_m(offshore->value());
        cfg.set_pier_length_m(pier_len->value());
        cfg.set_pier_slope_length_m(std::min(slope_len->value(), pier_len->value() - 8.0));
        sim->rebuild_scene();
    }
    sim->rebuild_glider();
    m.reset();
    sim->update();
}

}  // namespace halvane::flight
