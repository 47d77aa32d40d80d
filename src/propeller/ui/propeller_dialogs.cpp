#include "propeller/ui/propeller_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>
#include <iterator>
#include <numbers>
#include <optional>

#include "common/errors.h"
#include "common/number_text.h"
#include "propeller/ui/propeller_view.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_tr.h"
#include "common/ui/qt_number_text.h"
#include "common/ui/spin_boxes.h"
#include "propeller/propeller_fields.h"

namespace halvane {

namespace {

double* double_field(geometry::PropellerSpec& spec, const std::string& name) {
    if (name == "diameter_mm") return &spec.diameter_mm;
    if (name == "pitch_mm") return &spec.pitch_mm;
    if (name == "hub_radius_mm") return &spec.hub_radius_mm;
    if (name == "spinner_len_mm") return &spec.spinner_len_mm;
    if (name == "backplate_len_mm") return &spec.backplate_len_mm;
    if (name == "root_chord_mm") return &spec.root_chord_mm;
    if (name == "max_chord_mm") return &spec.max_chord_mm;
    if (name == "tip_chord_mm") return &spec.tip_chord_mm;
    if (name == "thickness_root") return &spec.thickness_root;
    if (name == "thickness_tip") return &spec.thickness_tip;
    if (name == "camber_root") return &spec.camber_root;
    if (name == "camber_tip") return &spec.camber_tip;
    if (name == "rake_deg") return &spec.rake_deg;
    if (name == "skew_deg") return &spec.skew_deg;
    if (name == "pitch_offset_deg") return &spec.pitch_offset_deg;
    return nullptr;
}

QFormLayout* add_group(QBoxLayout* layout, QWidget* parent, const QString& title) {
    auto* group = new QGroupBox(title, parent);
    auto* form = new QFormLayout(group);
    layout->addWidget(group);
    return form;
}

}  // namespace

void apply_spec_values(geometry::PropellerSpec& spec, const SpecValues& values) {
    for (const auto& [name, value] : values) {
        if (name != "n_blades" && !double_field(spec, name)) {
            throw InvalidValue("プロペラ諸元に項目がありません: " + name);
        }
    }
    for (const auto& [name, value] : values) {
        if (name == "n_blades") {
            spec.n_blades = static_cast<int>(trunc_to_int(value));
        } else {
            *double_field(spec, name) = value;
        }
    }
}

// ------------------------------------------------------------ PropellerDialog

bool PropellerDialog::is_length_field(const std::string& name) {
    return name == "diameter_mm" || name == "pitch_mm" || name == "hub_radius_mm" || name == "spinner_len_mm" ||
           name == "backplate_len_mm" || name == "root_chord_mm" || name == "max_chord_mm" || name == "tip_chord_mm";
}

PropellerDialog::PropellerDialog(const geometry::PropellerSpec& spec, QWidget* parent, const QString& title,
                                 double length_scale, Prompts* prompts)
    : QDialog(parent),
      _spec(spec),
      _length_scale(length_scale > 0.0 ? length_scale : 1.0),
      _prompts(prompts ? prompts : &Prompts::standard()) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    // Two columns: the hub and the blade's attitude beside its planform. In
    // one the sixteen rows were taller than a 1366×768 screen less its title
    // bar and taskbar under the interface font.
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    layout->addLayout(columns);

    QFormLayout* basic = add_group(left, this, QStringLiteral("基本諸元"));
    blades = new_whole_number_box();
    // Up to the most blades the store takes: a 12-blade propeller shown as 8
    // would be kept at 12 by an OK that wrote only what changed, and the
    // user, told 8, could not set 8 without first moving the box.
    blades->setRange(1, geometry::MAX_BLADES);
    blades->setSuffix(QStringLiteral(" 枚"));
    blades->setValue(spec.n_blades);
    const QString mm = QStringLiteral(" mm");
    const QString deg = QStringLiteral(" deg");
    const double k = _length_scale;
    // Up to the largest diameter the store takes: a human-powered aircraft's
    // propeller (the built-in one is 3 m) must show as it is.
    diameter = _spin(spec.diameter_mm * k, 20.0 * k, geometry::MAX_DIAMETER_MM * k, mm);
    pitch = _spin(spec.pitch_mm * k, -1000.0 * k, geometry::MAX_DIAMETER_MM * k, mm);
    hub_radius = _spin(spec.hub_radius_mm * k, 2.0 * k, 300.0 * k, mm);
    spinner_len = _spin(spec.spinner_len_mm * k, 1.0 * k, 400.0 * k, mm);
    backplate_len = _spin(spec.backplate_len_mm * k, 1.0 * k, 200.0 * k, mm);
    basic->addRow(QStringLiteral("ブレード枚数:"), blades);
    basic->addRow(QStringLiteral("直径:"), diameter);
    basic->addRow(QStringLiteral("ピッチ:"), pitch);
    basic->addRow(QStringLiteral("ハブ(スピナ)半径:"), hub_radius);
    basic->addRow(QStringLiteral("スピナ長さ:"), spinner_len);
    basic->addRow(QStringLiteral("バックプレート長さ:"), backplate_len);

    QFormLayout* planform = add_group(right, this, QStringLiteral("ブレード平面形・翼型"));
    root_chord = _spin(spec.root_chord_mm * k, 1.0 * k, 400.0 * k, mm);
    max_chord = _spin(spec.max_chord_mm * k, 1.0 * k, 400.0 * k, mm);
    tip_chord = _spin(spec.tip_chord_mm * k, 0.5 * k, 400.0 * k, mm);
    th_root = _spin(spec.thickness_root, 0.02, 0.4, QString(), 3, 0.005);
    th_tip = _spin(spec.thickness_tip, 0.02, 0.4, QString(), 3, 0.005);
    cam_root = _spin(spec.camber_root, 0.0, 0.2, QString(), 3, 0.005);
    cam_tip = _spin(spec.camber_tip, 0.0, 0.2, QString(), 3, 0.005);
    planform->addRow(QStringLiteral("根元コード:"), root_chord);
    planform->addRow(QStringLiteral("最大コード(0.42R付近):"), max_chord);
    planform->addRow(QStringLiteral("翼端コード:"), tip_chord);
    planform->addRow(QStringLiteral("厚み比(根元) t/c:"), th_root);
    planform->addRow(QStringLiteral("厚み比(翼端) t/c:"), th_tip);
    planform->addRow(QStringLiteral("キャンバー比(根元):"), cam_root);
    planform->addRow(QStringLiteral("キャンバー比(翼端):"), cam_tip);

    QFormLayout* attitude = add_group(left, this, QStringLiteral("ブレード姿勢"));
    rake = _spin(spec.rake_deg, -30.0, 30.0, deg);
    skew = _spin(spec.skew_deg, -60.0, 60.0, deg);
    pitch_offset = _spin(spec.pitch_offset_deg, -20.0, 20.0, deg);
    attitude->addRow(QStringLiteral("レーキ(後傾角):"), rake);
    attitude->addRow(QStringLiteral("スキュー(翼端の反り):"), skew);
    attitude->addRow(QStringLiteral("ピッチ角オフセット:"), pitch_offset);
    left->addStretch(1);
    right->addStretch(1);
    // Tab goes down the left column, then down the right one.
    QWidget* const order[] = {blades,   diameter,  pitch,   hub_radius, spinner_len, backplate_len,
                              rake,     skew,      pitch_offset,        root_chord,  max_chord,
                              tip_chord, th_root,  th_tip,  cam_root,   cam_tip};
    for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

    info_label = new QLabel(this);
    info_label->setStyleSheet(QStringLiteral("color: #445; padding: 2px;"));
    layout->addWidget(info_label);

    for (QDoubleSpinBox* box : {diameter, pitch, hub_radius, pitch_offset}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { _update_info(); });
    }
    _update_info();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    _initial = values();
}

QDoubleSpinBox* PropellerDialog::_spin(double value, double lo, double hi, const QString& suffix, int decimals,
                                       double step) {
    auto* box = new_number_box();
    box->setRange(lo, hi);
    box->setDecimals(decimals);
    box->setSingleStep(step);
    if (!suffix.isEmpty()) box->setSuffix(suffix);
    box->setValue(value);
    return box;
}

void PropellerDialog::_update_info() {
    using geometry::INCH_MM;
    using geometry::MM;
    const double d = diameter->value();
    const double p = pitch->value();
    const double pd = d != 0.0 ? p / d : 0.0;
    const double r_tip = d / 2.0 * MM;
    const double r_root = std::max(hub_radius->value() * 0.8, 1.0) * MM;
    const double to_deg = 180.0 / std::numbers::pi;
    const double b_root = geometry::pitch_angle(r_root, p * MM, pitch_offset->value()) * to_deg;
    const double b_tip = geometry::pitch_angle(r_tip, p * MM, pitch_offset->value()) * to_deg;
    // The three items stand apart by marked gaps, which English keeps.
    const QString gap = item_gap_text(3);
    LanguageManager::show_composed(info_label, QStringLiteral("= ") + fixed_text(d / INCH_MM, 1) + QStringLiteral(" x ") +
                                                   fixed_text(p / INCH_MM, 1) + QStringLiteral(" inch") + gap +
                                                   QStringLiteral("P/D = ") + fixed_text(pd, 2) + gap +
                                                   QStringLiteral("ピッチ角: 根元 ") + fixed_text(b_root, 1) +
                                                   QStringLiteral("° → 翼端 ") + fixed_text(b_tip, 1) +
                                                   QStringLiteral("°"));
}

SpecValues PropellerDialog::values() const {
    SpecValues out;
    out.insert_or_assign("n_blades", static_cast<double>(blades->value()));
    out.insert_or_assign("diameter_mm", diameter->value());
    out.insert_or_assign("pitch_mm", pitch->value());
    out.insert_or_assign("hub_radius_mm", hub_radius->value());
    out.insert_or_assign("spinner_len_mm", spinner_len->value());
    out.insert_or_assign("backplate_len_mm", backplate_len->value());
    out.insert_or_assign("root_chord_mm", root_chord->value());
    out.insert_or_assign("max_chord_mm", max_chord->value());
    out.insert_or_assign("tip_chord_mm", tip_chord->value());
    out.insert_or_assign("thickness_root", th_root->value());
    out.insert_or_assign("thickness_tip", th_tip->value());
    out.insert_or_assign("camber_root", cam_root->value());
    out.insert_or_assign("camber_tip", cam_tip->value());
    out.insert_or_assign("rake_deg", rake->value());
    out.insert_or_assign("skew_deg", skew->value());
    out.insert_or_assign("pitch_offset_deg", pitch_offset->value());
    for (auto& [name, value] : out) {
        if (is_length_field(name)) value /= _length_scale;
    }
    return out;
}

SpecValues PropellerDialog::changed_values() const { return changed_entries(values(), _initial); }

void PropellerDialog::reject() {
    if (agrees_to_close()) QDialog::reject();
}

bool PropellerDialog::_ask_before_closing() {
    return may_drop_changes(this, *_prompts, changed_values());
}

std::optional<QString> hub_past_tip_refusal(const geometry::PropellerSpec& spec, double length_scale) {
    if (spec.hub_radius_mm < spec.radius_mm()) return std::nullopt;
    return halvane::tr(QStringLiteral("ハブ半径 %1 mm が翼端半径 %2 mm 以上です。"
                                      "ハブ半径は翼端半径(直径の半分)より小さくしてください。"))
        .arg(fixed_text(spec.hub_radius_mm * length_scale, 1), fixed_text(spec.radius_mm() * length_scale, 1));
}

void PropellerDialog::accept() {
    // A number a box cannot read is told, not closed on as the stored value.
    if (tell_typed_numbers_refusal(this, *_prompts, typed_numbers_refusal(this))) return;
    // The propeller as OK would leave it: the fields left alone keep their
    // stored values, so a diameter cut below a stored hub is caught too.
    geometry::PropellerSpec after = _spec;
    apply_spec_values(after, changed_values());
    if (const std::optional<QString> refusal = hub_past_tip_refusal(after, _length_scale)) {
        _prompts->warn(this, QStringLiteral("入力エラー"), *refusal);
        return;
    }
    QDialog::accept();
}

// ------------------------------------------------------------- RotationDialog

RotationDialog::RotationDialog(PropellerGLWidget* view, QWidget* parent, Prompts* prompts)
    : QDialog(parent), glwidget(view), _prompts(prompts ? prompts : &Prompts::standard()) {
    setWindowTitle(QStringLiteral("回転設定"));
    auto* layout = new QVBoxLayout(this);
    chk_spin = new QCheckBox(QStringLiteral("プロペラを回転させる"), this);
    chk_spin->setChecked(glwidget->spin_enabled);
    layout->addWidget(chk_spin);

    auto* form = new QFormLayout;
    rpm = new_number_box();
    rpm->setRange(0.0, 30000.0);
    rpm->setDecimals(0);
    rpm->setSingleStep(100.0);
    rpm->setSuffix(QStringLiteral(" rpm"));
    rpm->setValue(glwidget->rpm);
    form->addRow(QStringLiteral("回転数:"), rpm);
    chk_reverse = new QCheckBox(QStringLiteral("逆回転(反時計回り)"));
    chk_reverse->setChecked(glwidget->spin_direction < 0.0);
    form->addRow(QStringLiteral("回転方向:"), chk_reverse);
    layout->addLayout(form);

    info = new QLabel(this);
    layout->addWidget(info);
    connect(rpm, &QDoubleSpinBox::valueChanged, this, [this] { _update_info(); });
    _update_info();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void RotationDialog::_update_info() {
    const double v = geometry::tip_speed_mps(glwidget->spec, rpm->value());
    info->setText(QStringLiteral("翼端周速: ") + fixed_text(v, 1) + QStringLiteral(" m/s  (音速比 M ") +
                  fixed_text(v / 340.0, 2) + QStringLiteral(")"));
}

void RotationDialog::accept() {
    // An emptied rpm is told, not closed on as the rpm the view spins at.
    if (tell_typed_numbers_refusal(this, *_prompts, typed_numbers_refusal(this))) return;
    QDialog::accept();
}

void RotationDialog::apply() {
    glwidget->rpm = rpm->value();
    glwidget->spin_direction = chk_reverse->isChecked() ? -1.0 : 1.0;
    glwidget->spin_enabled = chk_spin->isChecked();
    glwidget->resume_frames();
}

}  // namespace halvane
