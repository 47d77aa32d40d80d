// Tani's mean-value method as a method tab.
#include <QDoubleSpinBox>
#include <QSpinBox>

#include "common/number_text.h"
#include "wing/span_loading.h"
#include "wing/tani_lifting_line.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/span_loading_methods.h"

namespace halvane::wing {

namespace {

PlotLook tani_look() {
    PlotLook look;
    look.legend_step = 105.0;
    return look;
}

SpanLoadingTexts tani_texts() {
    SpanLoadingTexts t;
    t.caption = "Tani";
    t.description =
        "谷『主翼の圧力分布を簡単に計算する方法』の平均値法を使用します。\n"
        "指定点の循環からプラントル積分項を求め、中間値緩和による逐次近似で多段先細翼を解析します。";
    t.run_caption = "谷法の循環・揚力解析を実行";
    t.running_text = "谷法の平均値係数と循環分布を逐次計算しています…";
    t.failure_title = "谷法解析エラー";
    t.save_title = "谷法解析結果をCSV出力";
    t.csv_name = "tani_lifting_line.csv";
    return t;
}

std::vector<PlotPage> tani_pages() {
    return {{"loads", "循環・揚力", "谷法 循環・揚力分布", tani_look()},
            {"angles", "迎角分布", "幾何迎角・有効迎角・誘導角", tani_look()},
            {"local_cl", "局所揚力係数", "局所揚力係数 cz*", tani_look()},
            {"convergence", "収束履歴", "逐次近似の収束履歴（対数表示）", tani_look()}};
}

OutcomePtr present(TaniResult r, double semispan, double sweep_deg, double twist_deg) {
    using namespace plot_colors;
    // A loading that did not converge is not shown: its record says why.
    if (!r.convergence.converged()) throw InvalidValue(r.convergence.message());
    auto result = std::make_shared<const TaniResult>(std::move(r));
    const TaniResult& t = *result;
    auto out = std::make_shared<SpanLoadingOutcome>();
    out->record = result;
    std::string stations = "Γ/(bV)  ";
    for (Eigen::Index j = 0; j < t.collocation_eta.size(); ++j) {
        stations += (j ? ", " : "") + ("η=" + format_real(t.collocation_eta[j], 1) + ": " +
                                      format_real(t.collocation_gamma_over_bv[j], 6));
    }
    out->summary = "谷 平均値法・逐次近似\n"
                   "CL " + format_real(t.cl, 6) + "   CDi " + format_real(t.cdi, 7) + "   L/Di " +
                   format_real_shown(shown_ratio(t.lift_to_induced_drag), 2) + "\n" + "揚力 " + format_real(t.lift_n, 3) +
                   " N   誘導抗力 " + format_real(t.induced_drag_n, 4) + " N\n" +
                   "収束: " + std::to_string(t.convergence.iterations()) + " 回   緩和率 " +
                   format_real(t.relaxation, 3) + "   AR " +
                   format_real(t.aspect_ratio, 3) + "\n" + stations +
                   left_out_sweep_note(sweep_deg);
    if (const std::string note = tani_twist_note(twist_deg); !note.empty()) out->summary += "\n" + note;
    out->pages.insert_or_assign(
        "loads", curve_page(t.y, {curve(t.circulation, "循環 Γ", BLUE), curve(t.lift_per_length, "揚力 N/m", ORANGE_RED)},
                            SPAN_AXIS, "循環 Γ [m²/s]・揚力 [N/m]"));
    out->pages.insert_or_assign(
        "angles", curve_page(t.y, {curve(t.alpha_geometric_deg, "幾何迎角", BLUE),
                                   curve(t.alpha_effective_deg, "有効迎角", GREEN),
                                   curve(t.induced_angle_deg, "誘導角", ORANGE_RED)},
                             SPAN_AXIS, "迎角 [°]"));
    out->pages.insert_or_assign("local_cl",
                                curve_page(t.y, {curve(t.local_cl, "局所揚力係数 cz*", PURPLE)}, SPAN_AXIS, "局所揚力係数 cz* [-]"));
    const Eigen::VectorXd changes = Eigen::Map<const Eigen::VectorXd>(
        t.convergence.residuals().data(), static_cast<Eigen::Index>(t.convergence.residuals().size()));
    auto history = std::make_shared<PlotData>(*curve_page(
        Eigen::VectorXd::LinSpaced(changes.size(), 1.0, static_cast<double>(changes.size())),
        {curve(changes, "最大更新量", CYAN)}, "逐次近似回数 [-]", "最大更新量 [-]"));
    history->log_scale = true;
    out->pages.insert_or_assign("convergence", std::move(history));
    out->csv_rows = csv_columns({{"y_m", &t.y},
                                 {"eta", &t.eta},
                                 {"chord_m", &t.chord},
                                 {"alpha_geometric_deg", &t.alpha_geometric_deg},
                                 {"alpha_effective_deg", &t.alpha_effective_deg},
                                 {"induced_angle_deg", &t.induced_angle_deg},
                                 {"gamma_over_bV", &t.gamma_over_bv},
                                 {"circulation_m2_s", &t.circulation},
                                 {"lift_N_m", &t.lift_per_length},
                                 {"induced_drag_N_m", &t.induced_drag_per_length},
                                 {"local_cl", &t.local_cl}});
    set_overlay(*out, span_overlay_fields(t.y, semispan, t.chord, t.circulation, t.lift_per_length, t.local_cl),
                "Tani 揚力線理論", t.cl);
    return out;
}

class TaniMethod final : public BasicMethod {
public:
    TaniMethod() : BasicMethod(tani_texts(), tani_pages()) {}

    QDoubleSpinBox* build_conditions(SpanLoadingTab&, QFormLayout& form) override {
        flight_ = add_flight_rows(form);
        sigma_ = add_row(form, "断面循環減衰係数 σ:", double_box(0.875, 0.1, 1.2, QString(), 3, 0.025));
        zero_lift_ = add_row(form, "零揚力迎角:", double_box(0.0, -12.0, 12.0, QStringLiteral(" °"), 2, 0.25));
        points_ = add_row(form, "谷法の指定点数:", integer_box(5, 4, 5));
        samples_ = add_row(form, "分布表示点数:", integer_box(361, 81, 1001, 40));
        relaxation_ = add_row(form, "中間値緩和率:", double_box(0.5, 0.05, 1.0, QString(), 2, 0.05));
        tolerance_ = add_row(form, "収束許容差:", double_box(1e-7, 1e-9, 0.001, QString(), 9, 1e-7));
        max_iterations_ = add_row(form, "最大逐次近似回数:", integer_box(100, 5, 500));
        return flight_.alpha;
    }

    std::string take_target(const aircraft::AircraftSpec& airframe) override {
        take_zero_lift(*zero_lift_, airframe);
        return {};
    }

    SpanLoadingJob prepare(aircraft::AircraftSpec airframe) const override {
        TaniSettings s;
        s.alpha_deg = flight_.alpha->value();
        s.speed_mps = flight_.speed->value();
        s.rho = flight_.rho->value();
        s.sigma = sigma_->value();
        s.point_count = points_->value();
        s.samples = samples_->value();
        s.zero_lift_deg = zero_lift_->value();
        s.relaxation = relaxation_->value();
        s.tolerance = tolerance_->value();
        s.max_iterations = max_iterations_->value();
        return [airframe = std::move(airframe), s] {
            return present(analyze_tani(airframe, s), airframe.span_m / 2.0, airframe.sweep_deg, airframe.twist_deg);
        };
    }

private:
    FlightInputs flight_;
    QDoubleSpinBox* sigma_ = nullptr;
    QDoubleSpinBox* zero_lift_ = nullptr;
    QSpinBox* points_ = nullptr;
    QSpinBox* samples_ = nullptr;
    QDoubleSpinBox* relaxation_ = nullptr;
    QDoubleSpinBox* tolerance_ = nullptr;
    QSpinBox* max_iterations_ = nullptr;
};

}  // namespace

std::unique_ptr<SpanLoadingMethod> tani_method() { return std::make_unique<TaniMethod>(); }

}  // namespace halvane::wing
