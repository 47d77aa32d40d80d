#include "propeller/ui/rotor_lmt_dialog.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "common/eigen_values.h"
#include "common/error_message.h"
#include "common/ui/command_buttons.h"
#include "common/ui/language_manager.h"
#include "common/ui/plot_widget.h"
#include "common/ui/qt_number_text.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/text_room.h"
#include "common/ui/window_utils.h"

namespace halvane {

using geometry::MM;

namespace {

constexpr double PI = std::numbers::pi;
const QString INFO_STYLE = QStringLiteral("color:#345; font-size: 11px;");

}  // namespace

RotorLMTDialog::RotorLMTDialog(std::unique_ptr<DesignTarget> target, QWidget* parent, DesignPrompts* prompts)
    : QDialog(parent), _target(std::move(target)), _prompts(prompts ? prompts : &DesignPrompts::standard()) {
    setWindowTitle(QStringLiteral("回転翼の局所運動量理論(LMT) — 性能解析"));
    // Inside the screen's usable area (a laptop of 1366×768 too), centred.
    fit_to_screen(this, 1060, 720);
    QHBoxLayout* bottom = dialog_frame(this, _build_input_panel(), _build_output_panel());
    status = new QLabel(QStringLiteral("計算する を押してください"));
    status->setStyleSheet(QStringLiteral("color:#345;"));
    bottom->addWidget(status, 1);
    btn_run = new QPushButton(QStringLiteral("計算する"));
    btn_run->setDefault(true);
    connect(btn_run, &QPushButton::clicked, this, [this] { calculate(); });
    btn_csv = plain_button(QStringLiteral("分布をCSVで保存..."), false);
    connect(btn_csv, &QPushButton::clicked, this, [this] { _save_csv(); });
    bottom->addWidget(btn_run);
    bottom->addWidget(btn_csv);
    bottom->addWidget(close_button(this, true));

    _load_from_model();
}

RotorLMTDialog::~RotorLMTDialog() = default;

QWidget* RotorLMTDialog::_build_input_panel() {
    auto* group = new QGroupBox(QStringLiteral("解析の条件"));
    auto* form = new QFormLayout(group);
    mode = new QComboBox;
    mode->addItem(QStringLiteral("ホバリング (式(38)〜(50))"), QStringLiteral("hover"));
    mode->addItem(QStringLiteral("前進飛行 1方位角 (式(29)〜(48))"), QStringLiteral("forward"));
    radius = design_spin(0.5, 0.02, 20.0, QStringLiteral(" m"), 3, 0.05);
    blades = design_int_spin(1, 12, 1);
    rpm = design_spin(1200.0, 1.0, 30000.0, QStringLiteral(" rpm"), 0, 10.0);
    chord = design_spin(0.05, 0.001, 2.0, QStringLiteral(" m"), 4, 0.005);
    pitch = design_spin(10.0, -20.0, 60.0, QStringLiteral(" °"), 2, 0.5);
    slope = design_spin(5.73, 3.0, 8.0, QString(), 3, 0.1);
    profile_drag = design_spin(0.01, 0.0, 0.2, QString(), 4, 0.001);
    cutout = design_spin(0.2, 0.0, 0.9, QString(), 3, 0.05);
    density = design_spin(1.225, 0.5, 1.5, QStringLiteral(" kg/m³"), 3, 0.005);
    divisions = design_int_spin(4, 200, 1);
    divisions->setValue(20);
    decay = new QComboBox;
    for (double c : {0.35, 0.5, 0.65, 0.8}) decay->addItem(QStringLiteral("C = ") + fixed_text(c, 2), c);
    decay->setCurrentIndex(1);
    use_model = new QComboBox;
    use_model->addItem(QStringLiteral("3Dモデルのコード・取付角の分布を使う"), true);
    use_model->addItem(QStringLiteral("上の代表値(一定コード・一定ピッチ)を使う"), false);
    use_foil = new QComboBox;
    use_foil->addItem(QStringLiteral("翼型DBの解析結果を使う (a・α0L・Cd・Clmax)"), true);
    use_foil->addItem(QStringLiteral("使わない (上の揚力傾斜と取付角のまま)"), false);
    use_foil->setToolTip(QStringLiteral("r/R ごとに割り当てた翼型のポーラ(airfoil 解析モードの解析結果)から、\n"
                                        "各半径のレイノルズ数で揚力傾斜 a・ゼロ揚力角 α0L・抗力 Cd・最大と最小の揚力係数 Clmax・Clmin を取り出し、\n"
                                        "  a・Cd・Clmax・Clmin … 各半径の翼素へ(揚力傾斜・Cd0 の欄は使いません)\n"
                                        "  α0L … 各半径の取付角から差し引いて有効迎え角にする"));
    for (QComboBox* choice : {mode, decay, use_model, use_foil}) keep_choices_whole(choice);
    foil_info = new QLabel;
    foil_info->setWordWrap(true);
    foil_info->setStyleSheet(INFO_STYLE);
    forward_speed = design_spin(20.0, 0.0, 120.0, QStringLiteral(" m/s"), 2, 1.0);
    azimuth = design_spin(90.0, 0.0, 360.0, QStringLiteral(" °"), 1, 15.0);
    shaft = design_spin(3.0, -20.0, 20.0, QStringLiteral(" °"), 2, 0.5);
    prior_wake = design_spin(0.0, -20.0, 20.0, QStringLiteral(" m/s"), 2, 0.5);
    _forward_widgets = {forward_speed, azimuth, shaft, prior_wake};
    info = new QLabel;
    info->setWordWrap(true);
    info->setStyleSheet(INFO_STYLE);

    form->addRow(QStringLiteral("計算:"), mode);
    form->addRow(QStringLiteral("ロータ半径 R:"), radius);
    form->addRow(QStringLiteral("ブレード枚数:"), blades);
    form->addRow(QStringLiteral("回転数:"), rpm);
    form->addRow(QStringLiteral("コレクティブピッチ θ:"), pitch);
    form->addRow(QStringLiteral("代表翼弦 c:"), chord);
    form->addRow(QStringLiteral("2次元揚力傾斜 a:"), slope);
    form->addRow(QStringLiteral("翼型抗力係数 Cd0:"), profile_drag);
    form->addRow(QStringLiteral("ルートカットアウト:"), cutout);
    form->addRow(QStringLiteral("空気密度:"), density);
    form->addRow(QStringLiteral("半径分割数:"), divisions);
    form->addRow(QStringLiteral("誘導速度変化率:"), decay);
    form->addRow(QStringLiteral("翼素の諸元:"), use_model);
    form->addRow(QStringLiteral("翼型データ:"), use_foil);
    form->addRow(foil_info);
    form->addRow(QStringLiteral("前進速度:"), forward_speed);
    form->addRow(QStringLiteral("方位角 ψ:"), azimuth);
    form->addRow(QStringLiteral("シャフト角:"), shaft);
    form->addRow(QStringLiteral("先行ブレード後流:"), prior_wake);
    auto* from_model = new QPushButton(QStringLiteral("3Dモデルの諸元を読み込む"));
    auto* example = new QPushButton(QStringLiteral("TR-657 の例題条件を入れる"));
    example->setToolTip(
        QStringLiteral("NAL TR-657 の検証例(R=5 m / 4枚 / 400 rpm / c=0.30 m / θ=10° / n=20 / a=5.73)"));
    for (QPushButton* b : {from_model, example}) take_own_enter_only(b);
    connect(from_model, &QPushButton::clicked, this, [this] { _load_from_model(); });
    connect(example, &QPushButton::clicked, this, [this] { _load_tr657(); });
    form->addRow(from_model);
    form->addRow(example);
    form->addRow(info);

    connect(mode, &QComboBox::currentIndexChanged, this, [this] { _on_mode_changed(); });
    connect(use_foil, &QComboBox::currentIndexChanged, this, [this] { _update_foil_info(); });
    connect(use_model, &QComboBox::currentIndexChanged, this, [this] { _on_blade_source_changed(); });
    _on_mode_changed();
    _on_blade_source_changed();
    // The conditions scroll where the window is lower than their form (a
    // small screen), the plots keeping the window's height.
    auto* scroll = new QScrollArea;
    scroll->setWidget(group);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_fields_by_tab(scroll);
    // As wide as the fields, captions and choices need, in either language:
    // the plots beside it take the rest.
    keep_scrolled_width(scroll);
    return scroll;
}

QWidget* RotorLMTDialog::_build_output_panel() {
    auto* tabs = new QTabWidget;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    plot_lift = new PlotWidget(QStringLiteral("半径位置 r/R"), QStringLiteral("揚力 dL/dr [N/m]"));
    plot_v = new PlotWidget(QStringLiteral("半径位置 r/R"), QStringLiteral("誘導速度 [m/s]"));
    // Room for the axes' labels and the legend, which starts 130 px in: the
    // conditions beside the plots take their own width.
    for (PlotWidget* plot : {plot_lift, plot_v}) {
        plot->setMinimumWidth(300);
        // The empty charts name this window's own run button.
        plot->prompt = QStringLiteral("「計算する」を押すとグラフが表示されます");
    }
    layout->addWidget(plot_lift, 1);
    layout->addWidget(plot_v, 1);
    tabs->addTab(page, QStringLiteral("揚力・誘導速度の分布"));
    text = new QPlainTextEdit;
    text->setReadOnly(true);
    text->setStyleSheet(QStringLiteral("font-family: Consolas, monospace; font-size: 11px;"));
    tabs->addTab(text, QStringLiteral("結果"));
    return tabs;
}

void RotorLMTDialog::_on_mode_changed() {
    const bool forward = mode->currentData().toString() == QStringLiteral("forward");
    for (QWidget* w : _forward_widgets) w->setEnabled(forward);
    decay->setEnabled(!forward);
}

void RotorLMTDialog::_on_blade_source_changed() {
    const bool from_model = use_model->currentData().toBool();
    chord->setEnabled(!from_model);
    chord->setToolTip(from_model ? QStringLiteral("3Dモデルのコード分布を使うので、この値は使いません") : QString());
}

void RotorLMTDialog::_load_from_model() {
    const geometry::PropellerSpec& spec = _target->spec();
    const double r = spec.radius_mm() * MM;
    const double r_root = geometry::blade_root_radius_m(spec);
    radius->setValue(r);
    blades->setValue(spec.n_blades);
    rpm->setValue(std::max(_target->rpm(), 1.0));
    cutout->setValue(std::min(std::max(r_root / std::max(r, 1e-6), 0.0), 0.9));
    const double s75 = (0.75 * r - r_root) / std::max(r - r_root, 1e-9);
    const geometry::BladeStation at75 = geometry::blade_stations(spec, s75);
    chord->setValue(at75.chord);
    pitch->setValue(at75.beta * 180.0 / PI);
    _update_foil_info();
    QString design = QStringLiteral("設計データなし(パラメトリック形状)");
    if (spec.design) {
        design = QStringLiteral("設計データ: ") + QString::fromStdString(spec.design->name) + QStringLiteral(" (") +
                 QString::number(spec.design->r_m.size()) + QStringLiteral(" 点)");
    }
    info->setText(QStringLiteral("いまの 3D モデル: ") + QString::fromStdString(spec.label()) +
                  QStringLiteral("\n半径 ") + fixed_text(r / MM, 0) + QStringLiteral(" mm / ブレード ") +
                  QString::number(spec.n_blades) + QStringLiteral(" 枚 / 根元 ") + fixed_text(r_root / MM, 0) +
                  QStringLiteral(" mm\n0.75R のコード ") + fixed_text(at75.chord / MM, 1) +
                  QStringLiteral(" mm / 取付角 ") + fixed_text(at75.beta * 180.0 / PI, 2) + QStringLiteral("°\n") +
                  design);
}

void RotorLMTDialog::_load_tr657() {
    mode->setCurrentIndex(0);
    radius->setValue(5.0);
    blades->setValue(4);
    rpm->setValue(400.0);
    chord->setValue(0.3);
    pitch->setValue(10.0);
    slope->setValue(5.73);
    cutout->setValue(0.2);
    density->setValue(1.225);
    divisions->setValue(20);
    decay->setCurrentIndex(1);
    use_model->setCurrentIndex(1);
    // The example is the paper's uniform blade: no airfoil data, so the
    // promised thrust comes out.
    use_foil->setCurrentIndex(1);
    info->setText(QStringLiteral("NAL TR-657 の検証例を入れました。\n報告書の C = 0.50 の CT = 0.008269 は運動量理論に足りない後流によるもので、"
                                 "ここでは後流を運動量理論の下限で保つので CT は約 0.0060 になります。"));
}

void RotorLMTDialog::_update_foil_info() {
    if (!use_foil->currentData().toBool()) {
        LanguageManager::show_composed(foil_info, QString());
        _show_foil_read(false);
        return;
    }
    const std::optional<rotor_analysis::FoilCurve> curve =
        rotor_analysis::foil_curve(_target->spec(), rpm->value() * 2.0 * PI / 60.0);
    LanguageManager::show_composed(foil_info, QString::fromStdString(rotor_analysis::foil_info_text(curve, true)));
    _show_foil_read(curve.has_value());
}

void RotorLMTDialog::_show_foil_read(bool from_foil) {
    // The language manager puts a tooltip into English as it is set.
    const QString why = from_foil ? QStringLiteral("翼型DBの解析結果を使うので、この値は使いません") : QString();
    for (QDoubleSpinBox* box : {slope, profile_drag}) {
        box->setEnabled(!from_foil);
        box->setToolTip(why);
    }
}

void RotorLMTDialog::calculate() {
    using namespace rotor_analysis;
    // A condition a box cannot read is told, not run with the value the box
    // held before the typing; one typed and not entered is taken in.
    if (tell_typed_numbers_refusal(this, *_prompts, typed_numbers_refusal(this))) return;
    std::optional<RotorOutcome> outcome;
    std::optional<double> foil_slope;
    double omega = 0.0;
    try {
        const geometry::PropellerSpec& spec = _target->spec();
        const bool with_foil = use_foil->currentData().toBool();
        // Blade-element and momentum theory take the air as incompressible.
        // In forward flight the disc moves edgewise: the advancing tip meets
        // the air at the turning speed plus the flight speed.
        const bool hovering = mode->currentData().toString() == QStringLiteral("hover");
        if (auto past = hovering ? geometry::tip_past_sound(radius->value(), rpm->value(), 0.0)
                                 : geometry::advancing_tip_past_sound(radius->value(), rpm->value(),
                                                                      forward_speed->value())) {
            throw InvalidValue(*past);
        }
        omega = rpm->value() * 2.0 * PI / 60.0;
        const std::optional<FoilCurve> curve = with_foil ? foil_curve(spec, omega) : std::nullopt;
        auto [chord_in, pitch_in] =
            radial_inputs(spec, use_model->currentData().toBool(), radius->value(), chord->value(), pitch->value(), curve);
        // The airfoil data's slope, drag and lift limit at each radius, or
        // the constant values of the boxes.
        rotor_lmt::RadialInput slope_in = slope->value(), drag_in = profile_drag->value();
        rotor_lmt::RadialInput limit_in = std::numeric_limits<double>::infinity();
        rotor_lmt::RadialInput floor_in = -std::numeric_limits<double>::infinity();
        // The catalogue's polars may have come or gone since the boxes
        // were last set.
        _show_foil_read(curve.has_value());
        if (curve) {
            foil_slope = (*curve)(VectorXd::Constant(1, 0.75)).first[0];
            const FoilCurve c = *curve;
            slope_in = rotor_lmt::RadialInput::Function([c](const VectorXd& x) { return c(x).first; });
            drag_in = rotor_lmt::RadialInput::Function([c](const VectorXd& x) { return c.drag(x); });
            limit_in = rotor_lmt::RadialInput::Function([c](const VectorXd& x) { return c.lift_limit(x); });
            floor_in = rotor_lmt::RadialInput::Function([c](const VectorXd& x) { return c.lift_floor(x); });
        }
        const rotor_lmt::RotorLMT lmt(rotor_lmt::RotorGeometry(radius->value(), blades->value(), omega, chord_in,
                                                               pitch_in, slope_in, cutout->value(), divisions->value(),
                                                               density->value(), drag_in, limit_in, floor_in));
        if (mode->currentData().toString() == QStringLiteral("hover")) {
            outcome = hover(lmt, decay->currentData().toDouble());
        } else {
            outcome = forward(lmt, azimuth->value(), forward_speed->value(), shaft->value(), prior_wake->value());
        }
    } catch (const std::exception& e) {
        _prompts->warn(this, QStringLiteral("計算できません"), QString::fromStdString(error_text(e)));
        return;
    }
    _dist = std::move(outcome);
    const RotorOutcome& o = *_dist;
    plot_lift->set_series({{QStringLiteral("揚力 dL/dr"), to_vector(o.x), to_vector(o.lift), std::nullopt}});
    plot_v->set_series({{QStringLiteral("自己誘導速度"), to_vector(o.x), to_vector(o.v_self), std::nullopt},
                        {QStringLiteral("先行ブレード後流"), to_vector(o.x), to_vector(o.v_prior), std::nullopt}});
    ReportConditions c;
    c.radius = radius->value();
    c.blades = blades->value();
    c.rpm = rpm->value();
    c.blade_source = use_model->currentText().toStdString();
    c.foil_slope = foil_slope;
    if (!foil_slope) c.profile_drag = profile_drag->value();
    c.pitch_deg = pitch->value();
    c.cutout = cutout->value();
    text->setPlainText(QString::fromStdString(report_text(o, c)));
    btn_csv->setEnabled(true);
    QString shown = QString::fromStdString(status_text(o, omega));
    if (foil_slope) shown += QStringLiteral("  揚力傾斜 a・抗力 Cd は翼型DBの解析結果(欄の値ではありません)");
    LanguageManager::show_composed(status, shown);
}

void RotorLMTDialog::_save_csv() {
    if (!_dist) return;
    const QString path = _prompts->ask_save_path(this, QStringLiteral("分布をCSVで保存"),
                                                 QStringLiteral("rotor_lmt_distribution.csv"),
                                                 QStringLiteral("CSV (*.csv);;すべてのファイル (*)"));
    if (path.isEmpty()) return;
    try {
        rotor_analysis::write_distribution_csv(std::filesystem::path(path.toStdString()), *_dist);
    } catch (const std::exception& e) {
        // The chosen path (the user's folders) is shown as it is.
        _prompts->warn(this, QStringLiteral("CSV保存"),
                       QStringLiteral("保存できませんでした。\n") +
                           LanguageManager::with_user_path(QString::fromStdString(error_message(e)), path));
        return;
    }
    // Composed as the calculation's line is, so that a switch of language
    // keeps this line (in the new language) instead of the one before it.
    LanguageManager::show_composed(status, QStringLiteral("CSV を保存しました: ") + LanguageManager::user_part(path));
}

}  // namespace halvane
