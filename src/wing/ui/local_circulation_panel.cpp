#include "wing/ui/local_circulation_panel.h"

#include <QDoubleSpinBox>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <numbers>
#include <optional>

#include "common/error_message.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "common/ui/language_manager.h"
#include "common/ui/plot_widget.h"
#include "common/ui/prompts.h"
#include "common/ui/spin_boxes.h"
#include "wing/main_wing_analysis.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/wing_analysis_dialog.h"

namespace halvane::wing {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString fixed(double v, int decimals) { return qs(format_real(v, decimals)); }

QLabel* wrapped(const QString& text, const QString& style) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

}  // namespace

LocalCirculationPanel::LocalCirculationPanel(QWidget* parent, Prompts* prompts)
    : QWidget(parent), _prompts(prompts ? *prompts : Prompts::standard()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(wrapped(QStringLiteral("局所循環法（楕円翼の重ね合わせ）で現在の主翼を解析します。\n"
                                             "この簡易タブでは総揚力と揚力係数だけを表示します。"),
                              QStringLiteral("color:#345;")));
    layout->addWidget(wrapped(QStringLiteral("比較対象: 本計算ウインドウの計算法を「局所循環法」にしてください。\n"
                                             "「局所運動量理論（NAL TR-657）」とは計算式が異なるため、揚力値は一致しません。"),
                              QStringLiteral("background:#fff1cc; border:1px solid #d59400; color:#7a4300; "
                                             "font-weight:bold; padding:6px;")));

    auto* conditions = new QGroupBox(QStringLiteral("簡易解析条件"));
    auto* form = new QFormLayout(conditions);
    speed = double_spin(12.0, 1.0, 120.0, 2, QStringLiteral(" m/s"), 1.0);
    alpha = double_spin(4.0, -15.0, 20.0, 2, QStringLiteral(" °"), 0.5);
    density = double_spin(1.225, 0.5, 1.5, 3, QStringLiteral(" kg/m³"), 0.005);
    slope = double_spin(2.0 * std::numbers::pi, 3.0, 8.0, 3, QStringLiteral(" /rad"), 0.1);
    basis_count = new_whole_number_box();
    basis_count->setRange(3, 60);
    basis_count->setValue(lcm_basis_count(WingConditions{}.divisions));
    form->addRow(QStringLiteral("対気速度:"), speed);
    form->addRow(QStringLiteral("胴体の迎角:"), alpha);
    form->addRow(QStringLiteral("空気密度:"), density);
    form->addRow(QStringLiteral("2次元揚力傾斜:"), slope);
    form->addRow(QStringLiteral("基底翼数（片側）:"), basis_count);
    // The sections have no zero-lift angle: the root's angle enters their
    // lift relation as it is, so it is measured from the zero-lift direction,
    // not from the chord as the rows of the tabs that take the airframe's.
    explain_angle(*form, *alpha, ANGLE_FROM_ROOT_ZERO_LIFT_TIP);
    layout->addWidget(conditions);

    aircraft_info = wrapped(QStringLiteral("グライダーを読み込んでください"), QStringLiteral("color:#345;"));
    layout->addWidget(aircraft_info);
    run_button = new QPushButton(QStringLiteral("局所循環法で揚力を計算"));
    run_button->setEnabled(false);
    connect(run_button, &QPushButton::clicked, this, [this] { calculate(); });
    layout->addWidget(run_button);

    auto* plot_box = new QGroupBox(QStringLiteral("翼幅方向の揚力分布"));
    auto* plot_layout = new QVBoxLayout(plot_box);
    plot_lift = new PlotWidget(QStringLiteral("スパン方向 y [m]"), QStringLiteral("揚力 dL/dy [N/m]"));
    plot_lift->x_from_zero = false;
    // The empty chart names the panel's own run button.
    plot_lift->prompt = QStringLiteral("「局所循環法で揚力を計算」を押すとグラフが表示されます");
    plot_lift->setMinimumHeight(220);
    plot_layout->addWidget(plot_lift);
    layout->addWidget(plot_box, 1);

    auto* result_box = new QGroupBox(QStringLiteral("揚力の簡易表示"));
    auto* result_layout = new QVBoxLayout(result_box);
    lift_label = new QLabel(QStringLiteral("揚力 L\n— N"));
    lift_label->setAlignment(Qt::AlignCenter);
    QFont big;
    big.setPointSize(22);
    big.setBold(true);
    lift_label->setFont(big);
    lift_label->setStyleSheet(QStringLiteral("color:#135da8; padding:10px;"));
    cl_label = new QLabel(QStringLiteral("揚力係数 CL = —"));
    cl_label->setAlignment(Qt::AlignCenter);
    cl_label->setStyleSheet(QStringLiteral("font-size:15px; font-weight:bold; color:#234;"));
    status = wrapped(QStringLiteral("計算ボタンを押してください"), QStringLiteral("color:#567;"));
    status->setAlignment(Qt::AlignCenter);
    result_layout->addWidget(lift_label);
    result_layout->addWidget(cl_label);
    result_layout->addWidget(status);
    layout->addWidget(result_box);
    layout->addStretch(1);
    setMinimumWidth(1);
}

void LocalCirculationPanel::set_target(TargetPtr target) {
    view = std::move(target);
    run_button->setEnabled(view != nullptr);
    _update_aircraft_info();
}

void LocalCirculationPanel::_update_aircraft_info() {
    const aircraft::AircraftSpec* a = view ? view->airframe() : nullptr;
    if (!a) {
        LanguageManager::show_composed(aircraft_info, QStringLiteral("グライダーを読み込んでください"));
        return;
    }
    // The airframe's name as the user typed it, in either language.
    LanguageManager::show_composed(
        aircraft_info, QStringLiteral("使用機体: ") + LanguageManager::user_part(qs(a->label)) + "\n翼幅 " +
                           fixed(a->span_m, 2) + " m / 主翼面積 " + fixed(a->wing_area(), 2) + " m² / AR " +
                           fixed(a->aspect_ratio(), 1) + " / 平面形 " +
                           QString::number(static_cast<int>(a->planform_sections().size()) - 1) + " 段");
}

void LocalCirculationPanel::calculate() {
    if (!view) return;
    // A condition a box cannot read is told, not calculated with the value
    // the box held before the typing; one typed and not entered is taken in.
    if (tell_typed_numbers_refusal(this, _prompts, typed_numbers_refusal(this))) return;
    _update_aircraft_info();
    const aircraft::AircraftSpec* held = view->airframe();
    if (!held) return;
    const aircraft::AircraftSpec a = *held;
    WingRun run;
    try {
        run = run_local_circulation(a, speed->value(), radians(alpha->value()), radians(a.twist_deg),
                                    density->value(), slope->value(), basis_count->value());
    } catch (const std::exception& e) {
        _prompts.warn(this, QStringLiteral("計算できません"), qs(error_text(e)));
        return;
    }
    const auto& y = run.dist.y;
    const auto& l = run.dist.lift;
    plot_lift->set_series({{QStringLiteral("揚力 dL/dy"), {y.data(), y.data() + y.size()},
                            {l.data(), l.data() + l.size()}, {}}});
    lift_label->setText(QStringLiteral("揚力 L\n") + qs(group_thousands(run.lift, 1)) + " N");
    cl_label->setText(QStringLiteral("揚力係数 CL = ") + fixed(run.lift_coefficient, 4));
    status->setText(QStringLiteral("局所循環法 / 速度 ") + fixed(speed->value(), 2) + " m/s / 迎角 " +
                    fixed(alpha->value(), 2) + "°");
    if (overlay_callback)
        overlay_callback(std::make_shared<const AnalysisOverlay>(
            local_circulation_overlay(a, y, l, run.lift, run.lift_coefficient)));
}

AnalysisPanelMembers LocalCirculationPanel::analysis_members() {
    AnalysisPanelMembers members;
    members.plots = {plot_lift};
    // The lift and CL of the airframe analysed last go with its plot.
    members.results.push_back({nullptr, [this] {
                                   lift_label->setText(QStringLiteral("揚力 L\n— N"));
                                   cl_label->setText(QStringLiteral("揚力係数 CL = —"));
                                   status->setText(QStringLiteral("計算ボタンを押してください"));
                               }});
    return members;
}

LocalCirculationGroup::LocalCirculationGroup(QWidget* parent, Prompts* prompts)
    : QWidget(parent), panel(new LocalCirculationPanel(nullptr, prompts)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    setMinimumWidth(1);
}

bool LocalCirculationGroup::set_target(TargetPtr target, const TargetProgress& progress) {
    panel->set_target(std::move(target));
    return !progress || progress(1, 1, QStringLiteral("局所循環法"));
}

}  // namespace halvane::wing
