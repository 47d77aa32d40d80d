// Multhopp's collocation method as a method tab.
#include <QDoubleSpinBox>
#include <QSpinBox>

#include <algorithm>
#include <numbers>

#include "common/number_text.h"
#include "wing/multhopp_lifting_line.h"
#include "wing/span_loading.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/span_loading_methods.h"

namespace halvane::wing {

namespace {

PlotLook multhopp_look() {
    PlotLook look;
    look.minimum_height = 255;
    look.legend_step = 165.0;
    return look;
}

SpanLoadingTexts multhopp_texts() {
    SpanLoadingTexts t;
    t.caption = "Multhopp";
    t.description =
        "Multhoppの選点法（論文式7・14・18・20・35・39）で現在の主翼を解析します。\n"
        "多段平面形の翼弦とねじりを各余弦選点へ反映する古典的な平面単純揚力線解法です。";
    t.run_caption = "Multhopp解析を実行";
    t.running_text = "Multhopp係数行列と余弦選点の循環分布を計算しています…";
    t.failure_title = "Multhopp解析エラー";
    t.save_title = "Multhopp解析結果をCSV出力";
    t.csv_name = "multhopp_lifting_line.csv";
    return t;
}

std::vector<PlotPage> multhopp_pages() {
    return {{"loads", "循環・揚力", "Multhopp 循環・揚力分布", multhopp_look()},
            {"angles", "迎角分布", "幾何迎角・有効迎角・誘導角", multhopp_look()},
            {"local_cl", "局所揚力係数", "局所揚力係数", multhopp_look()},
            {"stations", "選点解", "Multhopp余弦選点の解", multhopp_look()}};
}

OutcomePtr present(MulthoppResult r, double semispan, double sweep_deg) {
    using namespace plot_colors;
    auto result = std::make_shared<const MulthoppResult>(std::move(r));
    const MulthoppResult& m = *result;
    auto out = std::make_shared<SpanLoadingOutcome>();
    out->record = result;
    out->summary = "Multhopp 選点法・線形揚力線理論\n"
                   "CL " + format_real(m.cl, 6) + "   CDi " + format_real(m.cdi, 7) + "   L/Di " +
                   format_real_shown(shown_ratio(m.lift_to_induced_drag), 2) + "\n" + "揚力 " + format_real(m.lift_n, 3) +
                   " N   誘導抗力 " + format_real(m.induced_drag_n, 4) + " N   Cl_roll " +
                   format_real(m.rolling_moment_coefficient, 3, 'e', true) + "\n" + "選点 m=" +
                   std::to_string(m.station_count) + "   平面形 " + std::to_string(m.segment_count) + "段   AR " +
                   format_real(m.aspect_ratio, 3) + "   行列条件数 " + format_real(m.condition_number, 3, 'e') +
                   left_out_sweep_note(sweep_deg);

    out->pages.insert_or_assign(
        "loads", curve_page(m.y, {curve(m.circulation, "循環 Γ", BLUE), curve(m.lift_per_length, "揚力 N/m", ORANGE_RED)},
                            SPAN_AXIS, "循環 Γ [m²/s]・揚力 [N/m]"));
    out->pages.insert_or_assign(
        "angles", curve_page(m.y, {curve(m.alpha_geometric_deg, "幾何迎角", BLUE),
                                   curve(m.alpha_effective_deg, "有効迎角", GREEN),
                                   curve(m.induced_angle_deg, "誘導角", ORANGE_RED)},
                             SPAN_AXIS, "迎角 [°]"));
    out->pages.insert_or_assign("local_cl",
                                curve_page(m.y, {curve(m.local_cl, "局所揚力係数", PURPLE)}, SPAN_AXIS, "局所揚力係数 [-]"));
    // The stations run from the +y tip; the page joins them from the left.
    out->pages.insert_or_assign(
        "stations", curve_page(m.station_y.reverse(),
                               {curve(m.station_gamma_over_bv.reverse(), "選点 Γ/(bV)", CYAN),
                                curve(m.station_induced_angle_deg.reverse(), "選点 誘導角[deg]", ORANGE)},
                               SPAN_AXIS, "Γ/(bV) [-]・誘導角 [deg]"));
    out->csv_rows = csv_columns({{"y_m", &m.y},
                                 {"eta", &m.eta},
                                 {"chord_m", &m.chord},
                                 {"alpha_geometric_deg", &m.alpha_geometric_deg},
                                 {"alpha_effective_deg", &m.alpha_effective_deg},
                                 {"induced_angle_deg", &m.induced_angle_deg},
                                 {"gamma_over_bV", &m.gamma_over_bv},
                                 {"circulation_m2_s", &m.circulation},
                                 {"lift_N_m", &m.lift_per_length},
                                 {"induced_drag_N_m", &m.induced_drag_per_length},
                                 {"local_cl", &m.local_cl}});
    set_overlay(*out, span_overlay_fields(m.y, semispan, m.chord, m.circulation, m.lift_per_length, m.local_cl),
                "Multhopp 揚力線理論", m.cl);
    return out;
}

class MulthoppMethod final : public BasicMethod {
public:
    MulthoppMethod() : BasicMethod(multhopp_texts(), multhopp_pages()) {}

    QDoubleSpinBox* build_conditions(SpanLoadingTab&, QFormLayout& form) override {
        flight_ = add_flight_rows(form);
        lift_slope_ = add_row(form, "2次元揚力傾斜:",
                              double_box(2.0 * std::numbers::pi, 1.0, 10.0, QStringLiteral(" /rad"), 4, 0.05));
        zero_lift_ = add_row(form, "零揚力迎角:", double_box(-3.0, -15.0, 10.0, QStringLiteral(" °"), 2, 0.25));
        stations_ = add_row(form, "Multhopp選点数 m:", odd_integer_box(31, 3, 127, 2));
        samples_ = add_row(form, "分布表示点数:", integer_box(361, 81, 1001, 40));
        return flight_.alpha;
    }

    std::string take_target(const aircraft::AircraftSpec& airframe) override {
        take_zero_lift(*zero_lift_, airframe);
        const int segments = std::max(static_cast<int>(airframe.planform_sections().size()) - 1, 1);
        return "  平面形" + std::to_string(segments) + "段";
    }

    SpanLoadingJob prepare(aircraft::AircraftSpec airframe) const override {
        MulthoppSettings s;
        s.alpha_deg = flight_.alpha->value();
        s.speed_mps = flight_.speed->value();
        s.rho = flight_.rho->value();
        s.lift_curve_slope = lift_slope_->value();
        s.station_count = stations_->value();
        s.samples = samples_->value();
        s.zero_lift_deg = zero_lift_->value();
        return [airframe = std::move(airframe), s] {
            return present(analyze_multhopp(airframe, s), airframe.span_m / 2.0, airframe.sweep_deg);
        };
    }

private:
    FlightInputs flight_;
    QDoubleSpinBox* lift_slope_ = nullptr;
    QDoubleSpinBox* zero_lift_ = nullptr;
    QSpinBox* stations_ = nullptr;
    QSpinBox* samples_ = nullptr;
};

}  // namespace

std::unique_ptr<SpanLoadingMethod> multhopp_method() { return std::make_unique<MulthoppMethod>(); }

}  // namespace halvane::wing
