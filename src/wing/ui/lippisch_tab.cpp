// Lippisch's span loading of 1935 as a method tab: the adapter
// analyze_lippisch with its seven conditions, the loading of every
// approximation stage, the local lift, the angles and the Fourier
// coefficients.
#include <QDoubleSpinBox>
#include <QSpinBox>

#include <algorithm>
#include <limits>

#include "common/number_text.h"
#include "wing/lippisch_lifting_line.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/span_loading_methods.h"

namespace halvane::wing {

namespace {

PlotLook lippisch_look() {
    PlotLook look;
    look.left = 58.0;
    look.right = 24.0;
    look.minimum_height = 260;
    look.legend_step = 105.0;
    look.legend_columns = 4;
    look.curve_width = 2.0;
    return look;
}

// The colours of the approximation stages, in turn.
const QColor STAGE_COLORS[] = {QColor(0x90, 0xa4, 0xae), QColor(0x7e, 0x57, 0xc2), QColor(0x00, 0x89, 0x7b),
                               QColor(0xd8, 0x43, 0x15), QColor(0x5d, 0x40, 0x37), QColor(0x39, 0x49, 0xab),
                               QColor(0x00, 0x83, 0x8f), QColor(0xc6, 0x28, 0x28)};

SpanLoadingTexts lippisch_texts() {
    SpanLoadingTexts t;
    t.caption = "Lippisch";
    t.description =
        "Lippisch, 1935 翼幅方向揚力分布法を使用します。\n"
        "原典式(4)～(18)のFourier逐次近似で、現在の多段平面形とねじり分布を計算します。";
    t.run_caption = "Lippisch揚力線解析を実行";
    t.running_text = "Lippisch Fourier逐次近似を計算しています…";
    t.failure_title = "Lippisch解析エラー";
    t.save_title = "Lippisch解析結果をCSV出力";
    t.csv_name = "lippisch_lifting_line.csv";
    t.result_height = 145;
    return t;
}

std::vector<PlotPage> lippisch_pages() {
    return {{"stages", "逐次近似", "Lippisch逐次近似・翼幅荷重分布", lippisch_look()},
            {"loads", "揚力分布", "局所揚力分布", lippisch_look()},
            {"angles", "迎角分布", "幾何迎角・有効迎角・誘導角", lippisch_look()},
            {"coefficients", "Fourier係数", "Lippisch Fourier係数", lippisch_look()}};
}

OutcomePtr present(LippischResult r, double sweep_deg) {
    using namespace plot_colors;
    auto result = std::make_shared<const LippischResult>(std::move(r));
    const LippischResult& l = *result;
    auto out = std::make_shared<SpanLoadingOutcome>();
    out->record = result;
    const double lift_to_drag = l.cdi > 1e-12 ? l.cl / l.cdi : std::numeric_limits<double>::infinity();
    out->summary = "Lippisch (1935) 翼幅方向揚力分布法\n"
                   "CL " + format_real(l.cl, 6) + "   CDi " + format_real(l.cdi, 7) + "   L/Di " +
                   format_real_shown(shown_ratio(lift_to_drag), 2) + "   e " +
                   format_real_shown(shown_ratio(l.efficiency), 4) + "\n" + "揚力 " + format_real(l.lift_n, 3) +
                   " N   誘導抗力 " + format_real(l.induced_drag_n, 4) + " N\n" +
                   "αm/a1 " + format_real(l.alpha_m_over_a1, 6) + "   ねじり零揚力方向 " +
                   format_real(l.twist_zero_direction_deg, 4, 'f', true) + "°\n" + "式(8)揚力保存残差 " +
                   format_real(l.lift_residual, 3, 'e', true) + "   AR " + format_real(l.aspect_ratio, 3) +
                   left_out_sweep_note(sweep_deg);

    std::vector<PlotCurve> stages;
    for (size_t k = 0; k < l.stage_loadings.size(); ++k) {
        stages.push_back(curve(l.stage_loadings[k], "第" + std::to_string(k + 1) + "近似", STAGE_COLORS[k % 8]));
    }
    out->pages.insert_or_assign("stages", curve_page(l.y, std::move(stages), SPAN_AXIS, "荷重 c_a t/(b/2) [-]"));
    out->pages.insert_or_assign("loads", curve_page(l.y, {curve(l.lift_per_length, "揚力 N/m", ORANGE_RED),
                                                          curve(l.local_cl, "局所CL", BLUE)},
                                                    SPAN_AXIS, "揚力 [N/m]・局所CL [-]"));
    out->pages.insert_or_assign("angles", curve_page(l.y, {curve(l.alpha_geometric_deg, "幾何迎角", BLUE),
                                                           curve(l.alpha_effective_deg, "有効迎角", GREEN),
                                                           curve(l.induced_angle_deg, "誘導角", ORANGE_RED)},
                                                     SPAN_AXIS, "迎角 [°]"));
    Eigen::VectorXd orders(static_cast<Eigen::Index>(l.harmonic_orders.size()));
    for (size_t k = 0; k < l.harmonic_orders.size(); ++k) orders[static_cast<Eigen::Index>(k)] = l.harmonic_orders[k];
    out->pages.insert_or_assign("coefficients",
                                curve_page(orders, {curve(l.harmonic_coefficients, "A_n", PURPLE)}, "Fourier次数 n [-]", "係数 A_n [-]"));

    std::vector<CsvColumn> columns{{"y_m", &l.y},
                                   {"eta", &l.eta},
                                   {"chord_m", &l.chord},
                                   {"alpha_geometric_deg", &l.alpha_geometric_deg},
                                   {"alpha_effective_deg", &l.alpha_effective_deg},
                                   {"induced_angle_deg", &l.induced_angle_deg},
                                   {"ca_t", &l.loading},
                                   {"local_cl", &l.local_cl},
                                   {"lift_N_m", &l.lift_per_length}};
    for (size_t k = 0; k < l.stage_loadings.size(); ++k) {
        columns.emplace_back("stage_" + std::to_string(k + 1), &l.stage_loadings[k]);
    }
    out->csv_rows = csv_columns(columns);

    // Signed stations over the whole span; the method gives no circulation.
    const double semispan = l.y.size() ? std::max(l.y[l.y.size() - 1], 1e-9) : 1.0;
    ResultFields fields;
    fields.set("eta", l.y / semispan);
    fields.set("chord", l.chord);
    fields.set("local_cl", l.local_cl);
    fields.set("lift_per_length", l.lift_per_length);
    set_overlay(*out, std::move(fields), "Lippisch 揚力線理論", l.cl);
    return out;
}

class LippischMethod final : public BasicMethod {
public:
    LippischMethod() : BasicMethod(lippisch_texts(), lippisch_pages()) {}

    QDoubleSpinBox* build_conditions(SpanLoadingTab&, QFormLayout& form) override {
        flight_ = add_flight_rows(form);
        // The method measures its angle from the root's zero-lift direction,
        // not from the chord as the other tabs' row of the same name.
        explain_angle(form, *flight_.alpha, ANGLE_FROM_ROOT_ZERO_LIFT_TIP);
        slope_ = add_row(form, "2次元揚力傾斜:", double_box(5.592, 1.0, 8.0, QStringLiteral(" /rad"), 3, 0.05));
        stages_ = add_row(form, "逐次近似段数:", integer_box(4, 1, 8));
        grid_points_ = add_row(form, "翼幅計算点数:", integer_box(720, 120, 2400, 120));
        harmonics_ = add_row(form, "Fourier最高次数:", odd_integer_box(19, 5, 39, 2));
        return flight_.alpha;
    }

    SpanLoadingJob prepare(aircraft::AircraftSpec airframe) const override {
        LippischSettings s;
        s.alpha_deg = flight_.alpha->value();
        s.speed_mps = flight_.speed->value();
        s.rho = flight_.rho->value();
        s.lift_slope_per_rad = slope_->value();
        s.stages = stages_->value();
        s.grid_points = grid_points_->value();
        s.harmonics = harmonics_->value();
        return [airframe = std::move(airframe), s] {
            return present(analyze_lippisch(airframe, s), airframe.sweep_deg);
        };
    }

private:
    FlightInputs flight_;
    QDoubleSpinBox* slope_ = nullptr;
    QSpinBox* stages_ = nullptr;
    QSpinBox* grid_points_ = nullptr;
    QSpinBox* harmonics_ = nullptr;
};

}  // namespace

std::unique_ptr<SpanLoadingMethod> lippisch_method() { return std::make_unique<LippischMethod>(); }

}  // namespace halvane::wing
