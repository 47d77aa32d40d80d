// Prandtl's lifting line on catalogue section data as a method tab
// ("Zudezuz" on the hosting page).
#include <QDoubleSpinBox>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include "common/number_text.h"
#include "wing/prandtl_lifting_line.h"
#include "wing/span_loading.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/span_loading_methods.h"

namespace halvane::wing {

namespace {

PlotLook prandtl_look() {
    PlotLook look;
    look.minimum_height = 255;
    look.legend_step = 185.0;
    return look;
}

SpanLoadingTexts prandtl_texts() {
    SpanLoadingTexts t;
    t.caption = "Zudezuz";
    t.description =
        "Prandtl積分方程式（教科書 式3.106～3.115）をフーリエ級数で解きます。\n"
        "多段平面形・ねじり・各区間翼型を反映し、翼型DBがある断面は局所Reynolds数に対応するXFOILポーラの揚力傾斜と零揚力角を使用します。";
    t.run_caption = "Zudezuz解析を実行";
    t.running_text = "多段平面形と局所Reynolds数の断面特性からPrandtl方程式を計算しています…";
    t.failure_title = "Zudezuz解析エラー";
    t.save_title = "Zudezuz解析結果をCSV出力";
    t.csv_name = "zudezuz_prandtl_lifting_line.csv";
    t.result_height = 165;
    return t;
}

std::vector<PlotPage> prandtl_pages() {
    return {{"loads", "循環・揚力", "Prandtl 循環・揚力分布", prandtl_look()},
            {"angles", "迎角分布", "幾何迎角・有効迎角・誘導迎角", prandtl_look()},
            {"sections", "断面・多段平面形", "局所CL・多段翼弦分布", prandtl_look()},
            {"harmonics", "Fourier係数", "奇数Fourier係数", prandtl_look()}};
}

OutcomePtr present(PrandtlResult r, double semispan, double sweep_deg) {
    using namespace plot_colors;
    auto result = std::make_shared<const PrandtlResult>(std::move(r));
    const PrandtlResult& p = *result;
    auto out = std::make_shared<SpanLoadingOutcome>();
    out->record = result;
    // No lift and no induced drag (an untwisted wing at its zero-lift angle):
    // the loading has no shape to rate, and the record's e = 1, δ = τ = 0
    // stand for nothing over nothing.
    const bool rated = !std::isinf(p.lift_to_induced_drag);
    const auto rating = [rated](double v) { return rated ? v : std::numeric_limits<double>::quiet_NaN(); };
    out->summary = "Zudezuz / Prandtl フーリエ級数・線形揚力線理論\n"
                   "CL " + format_real(p.cl, 6) + "   CDi " + format_real(p.cdi, 7) + "   L/Di " +
                   format_real_shown(shown_ratio(p.lift_to_induced_drag), 2) + "\n" + "揚力 " +
                   format_real(p.lift_n, 3) + " N   誘導抗力 " + format_real(p.induced_drag_n, 4) + " N   e " +
                   format_real_shown(rating(p.efficiency), 5) +
                   "\n" + "δ " + format_real_shown(rating(p.delta), 6) + "   τ " +
                   (rated ? format_real(p.tau, 6, 'f', true) : std::string(NO_NUMBER_TEXT)) +
                   "   平均誘導迎角 " + format_real(p.average_induced_angle_deg, 3) + "°\n" + "奇数項 " +
                   std::to_string(p.term_count) + "   平面形 " + std::to_string(p.segment_count) + "段   AR " +
                   format_real(p.aspect_ratio, 3) + "   行列条件数 " + format_real(p.condition_number, 3, 'e') + "\n" +
                   "断面翼型: " + p.airfoil_summary +
                   left_out_sweep_note(sweep_deg);

    const double largest = p.lift_per_length.size() ? p.lift_per_length.cwiseAbs().maxCoeff() : 0.0;
    const Eigen::VectorXd normalised_lift = p.lift_per_length / std::max(largest, 1.0);
    out->pages.insert_or_assign(
        "loads", curve_page(p.y, {curve(p.circulation, "循環 Γ [m²/s]", BLUE),
                                  curve(normalised_lift, "揚力分布（正規化）", ORANGE_RED)},
                            SPAN_AXIS, "循環 Γ [m²/s]・正規化揚力 [-]"));
    out->pages.insert_or_assign(
        "angles", curve_page(p.y, {curve(p.alpha_geometric_deg, "幾何迎角", BLUE),
                                   curve(p.alpha_effective_deg, "有効迎角", GREEN),
                                   curve(p.induced_angle_deg, "誘導迎角", ORANGE_RED)},
                             SPAN_AXIS, "迎角 [°]"));
    out->pages.insert_or_assign(
        "sections", curve_page(p.y, {curve(p.local_cl, "局所CL", PURPLE), curve(p.chord, "翼弦 [m]", CYAN)}, SPAN_AXIS, "局所CL [-]・翼弦 [m]"));
    Eigen::VectorXd harmonics(static_cast<Eigen::Index>(p.harmonic_n.size()));
    for (size_t j = 0; j < p.harmonic_n.size(); ++j) harmonics[static_cast<Eigen::Index>(j)] = p.harmonic_n[j];
    out->pages.insert_or_assign("harmonics",
                                curve_page(harmonics, {curve(p.fourier_a, "Fourier係数 aₙ", MAGENTA)}, "奇数調波 n", "Fourier係数 aₙ [-]"));

    out->csv_rows = csv_columns({{"y_m", &p.y},
                                 {"eta", &p.eta},
                                 {"chord_m", &p.chord},
                                 {"Re", &p.reynolds},
                                 {"lift_slope_per_rad", &p.lift_slope_per_rad},
                                 {"zero_lift_deg", &p.zero_lift_deg},
                                 {"twist_deg", &p.twist_deg},
                                 {"alpha_geometric_deg", &p.alpha_geometric_deg},
                                 {"alpha_effective_deg", &p.alpha_effective_deg},
                                 {"induced_angle_deg", &p.induced_angle_deg},
                                 {"circulation_m2_s", &p.circulation},
                                 {"lift_N_m", &p.lift_per_length},
                                 {"induced_drag_N_m", &p.induced_drag_per_length},
                                 {"local_cl", &p.local_cl}});
    out->csv_rows.push_back({});
    out->csv_rows.push_back({"harmonic_n", "fourier_a"});
    for (size_t j = 0; j < p.harmonic_n.size(); ++j) {
        out->csv_rows.push_back({std::to_string(p.harmonic_n[j]), format_repr(p.fourier_a[static_cast<Eigen::Index>(j)])});
    }
    set_overlay(*out, span_overlay_fields(p.y, semispan, p.chord, p.circulation, p.lift_per_length, p.local_cl),
                "Prandtl 揚力線理論", p.cl);
    return out;
}

class PrandtlMethod final : public BasicMethod {
public:
    PrandtlMethod() : BasicMethod(prandtl_texts(), prandtl_pages()) {}

    QDoubleSpinBox* build_conditions(SpanLoadingTab&, QFormLayout& form) override {
        flight_ = add_flight_rows(form);
        viscosity_ = add_row(form, "動粘度:", double_box(0.000015, 0.000005, 0.00005, QStringLiteral(" m²/s"), 7, 0.000001));
        lift_slope_ = add_row(form, "翼型DBなし時の揚力傾斜:",
                              double_box(2.0 * std::numbers::pi, 1.0, 10.0, QStringLiteral(" /rad"), 4, 0.05));
        zero_lift_ = add_row(form, "翼型DBなし時の零揚力迎角:", double_box(-3.0, -15.0, 10.0, QStringLiteral(" °"), 2, 0.25));
        terms_ = add_row(form, "奇数Fourier項数:", integer_box(31, 2, 127));
        samples_ = add_row(form, "分布表示点数:", integer_box(361, 81, 1001, 40));
        return flight_.alpha;
    }

    std::string take_target(const aircraft::AircraftSpec& airframe) override {
        take_zero_lift(*zero_lift_, airframe);
        const std::vector<aircraft::PlanformStation> stations = airframe.planform_stations();
        std::set<int64_t> kinds;
        for (const aircraft::PlanformStation& s : stations) {
            kinds.insert(s.airfoil_id != 0 ? s.airfoil_id : airframe.wing_airfoil_id);
        }
        const int segments = std::max(static_cast<int>(stations.size()) - 1, 1);
        return "  平面形" + std::to_string(segments) + "段・翼型" + std::to_string(kinds.size()) + "種";
    }

    SpanLoadingJob prepare(aircraft::AircraftSpec airframe) const override {
        PrandtlSettings s;
        s.alpha_deg = flight_.alpha->value();
        s.speed_mps = flight_.speed->value();
        s.rho = flight_.rho->value();
        s.kinematic_viscosity = viscosity_->value();
        s.term_count = terms_->value();
        s.samples = samples_->value();
        s.fallback_lift_slope = lift_slope_->value();
        s.fallback_zero_lift_deg = zero_lift_->value();
        return [airframe = std::move(airframe), s] {
            return present(analyze_prandtl(airframe, s), airframe.span_m / 2.0, airframe.sweep_deg);
        };
    }

private:
    FlightInputs flight_;
    QDoubleSpinBox* viscosity_ = nullptr;
    QDoubleSpinBox* lift_slope_ = nullptr;
    QDoubleSpinBox* zero_lift_ = nullptr;
    QSpinBox* terms_ = nullptr;
    QSpinBox* samples_ = nullptr;
};

}  // namespace

std::unique_ptr<SpanLoadingMethod> prandtl_method() { return std::make_unique<PrandtlMethod>(); }

}  // namespace halvane::wing
