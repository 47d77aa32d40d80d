// The Sivells-Neely nonlinear lifting line (NACA TN 1269) as a method tab:
// the eight conditions of the solver, the section data always from the
// catalogue's stored polars (or the flight-data approximation), five pages.
#include <QDoubleSpinBox>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

#include "common/number_text.h"
#include "wing/sivells_lifting_line.h"
#include "wing/span_loading.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/span_loading_methods.h"

namespace halvane::wing {

namespace {

PlotLook sivells_look() {
    PlotLook look;
    look.minimum_height = 255;
    look.legend_step = 140.0;
    return look;
}

SpanLoadingTexts sivells_texts() {
    SpanLoadingTexts t;
    t.caption = "Sivells";
    t.description =
        "Sivells & Neely, NACA TN 1269 のMulthopp乗数・調和解析による非線形揚力線法です。\n"
        "現在の多段平面形、段別翼型、ねじり、内翼・外翼の多段上反角を局所選点へ反映します。";
    t.run_caption = "Sivells TN 1269解析を実行";
    t.running_text = "TN 1269のMulthopp調和解析と非線形断面揚力を逐次計算しています…";
    t.failure_title = "Sivells TN 1269解析エラー";
    t.save_title = "Sivells TN 1269解析結果をCSV出力";
    t.csv_name = "sivells_tn1269.csv";
    t.result_height = 155;
    return t;
}

std::vector<PlotPage> sivells_pages() {
    return {{"loads", "循環・揚力", "Sivells 循環・揚力分布", sivells_look()},
            {"angles", "迎角分布", "幾何迎角・有効迎角・誘導角", sivells_look()},
            {"coefficients", "局所CL・CD", "局所断面 CL・CD", sivells_look()},
            {"geometry", "多段翼形状", "多段翼弦・多段上反角形状", sivells_look()},
            {"convergence", "収束履歴", "非線形逐次解の収束履歴", sivells_look()}};
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (size_t k = 0; k < parts.size(); ++k) out += (k ? separator : "") + parts[k];
    return out;
}

OutcomePtr present(SivellsResult r, double sweep_deg) {
    using namespace plot_colors;
    // A loading that did not converge is not shown: its record says why.
    if (!r.convergence.converged()) throw InvalidValue(r.convergence.message());
    auto result = std::make_shared<const SivellsResult>(std::move(r));
    const SivellsResult& s = *result;
    auto out = std::make_shared<SpanLoadingOutcome>();
    out->record = result;
    out->summary = "Sivells & Neely — NACA TN 1269 非線形揚力線法\n"
                   "CL " + format_real(s.cl, 6) + "   CDi " + format_real(s.cdi, 7) + "   CDp " +
                   format_real(s.cd_profile, 7) + "   L/D " + format_real(s.lift_to_drag, 2) + "\n" + "揚力 " +
                   format_real(s.lift_n, 3) + " N   誘導抗力 " + format_real(s.induced_drag_n, 4) + " N   形状抗力 " +
                   format_real(s.profile_drag_n, 4) + " N\n" + "収束: " +
                   std::to_string(s.convergence.iterations()) + " 回   半翼選点 " + std::to_string(s.station_count) + "   AR " +
                   format_real(s.aspect_ratio, 3) + "\n" + "断面データ: " + joined(s.source_labels, " / ") +
                   left_out_sweep_note(sweep_deg);

    out->pages.insert_or_assign("loads", curve_page(s.y, {curve(s.circulation, "循環 Γ", BLUE),
                                                          curve(s.lift_per_length, "揚力 N/m", ORANGE_RED)},
                                                    SPAN_AXIS, "循環 Γ [m²/s]・揚力 [N/m]"));
    out->pages.insert_or_assign("angles", curve_page(s.y, {curve(s.alpha_geometric_deg, "幾何迎角", BLUE),
                                                           curve(s.alpha_effective_deg, "有効迎角", GREEN),
                                                           curve(s.induced_angle_deg, "誘導角", ORANGE_RED)},
                                                     SPAN_AXIS, "迎角 [°]"));
    out->pages.insert_or_assign("coefficients", curve_page(s.y, {curve(s.local_cl, "局所 CL", PURPLE),
                                                                 curve(s.local_cd, "局所 CD", CYAN)},
                                                           SPAN_AXIS, "局所 CL・CD [-]"));
    out->pages.insert_or_assign("geometry", curve_page(s.y, {curve(s.chord, "翼弦長 m", BLUE),
                                                             curve(s.z, "上反角高さ m", ORANGE)},
                                                       SPAN_AXIS, "長さ [m]"));
    const Eigen::VectorXd steps = Eigen::Map<const Eigen::VectorXd>(
        s.convergence.residuals().data(), static_cast<Eigen::Index>(s.convergence.residuals().size()));
    const Eigen::VectorXd pass = Eigen::VectorXd::LinSpaced(steps.size(), 1.0, static_cast<double>(steps.size()));
    const Eigen::VectorXd log_error = steps.unaryExpr([](double e) { return std::log10(std::max(e, 1e-12)); });
    out->pages.insert_or_assign("convergence",
                                curve_page(pass, {curve(log_error, "log10 最大CL更新量", CYAN)}, "逐次近似回数 [-]", "log10 最大CL更新量 [-]"));

    out->csv_rows = csv_columns({{"y_m", &s.y},
                                 {"eta", &s.eta},
                                 {"z_m", &s.z},
                                 {"chord_m", &s.chord},
                                 {"dihedral_deg", &s.dihedral_deg},
                                 {"alpha_geometric_deg", &s.alpha_geometric_deg},
                                 {"alpha_effective_deg", &s.alpha_effective_deg},
                                 {"induced_angle_deg", &s.induced_angle_deg},
                                 {"circulation_m2_s", &s.circulation},
                                 {"lift_N_m", &s.lift_per_length},
                                 {"induced_drag_N_m", &s.induced_drag_per_length},
                                 {"profile_drag_N_m", &s.profile_drag_per_length},
                                 {"local_cl", &s.local_cl},
                                 {"local_cd", &s.local_cd}});
    const double semispan = s.y.size() ? s.y[s.y.size() - 1] : 1.0;
    set_overlay(*out, span_overlay_fields(s.y, semispan, s.chord, s.circulation, s.lift_per_length, s.local_cl),
                "Sivells (TN 1269) 揚力線", s.cl);
    return out;
}

class SivellsMethod final : public BasicMethod {
public:
    SivellsMethod() : BasicMethod(sivells_texts(), sivells_pages()) {}

    QDoubleSpinBox* build_conditions(SpanLoadingTab&, QFormLayout& form) override {
        flight_ = add_flight_rows(form);
        viscosity_ = add_row(form, "動粘度:", double_box(1.5e-05, 1e-06, 0.0001, QStringLiteral(" m²/s"), 7, 1e-06));
        stations_ = add_row(form, "半翼選点数:", integer_box(10, 4, 40));
        relaxation_ = add_row(form, "緩和率:", double_box(0.25, 0.05, 1.0, QString(), 2, 0.05));
        tolerance_ = add_row(form, "CL収束許容差:", double_box(1e-05, 1e-08, 0.01, QString(), 8, 1e-05));
        max_iterations_ = add_row(form, "最大逐次近似回数:", integer_box(200, 10, 1000));
        return flight_.alpha;
    }

    std::string take_target(const aircraft::AircraftSpec& airframe) override {
        const size_t stations = airframe.planform_stations().size();
        const size_t stages = std::max<size_t>(stations > 0 ? stations - 1 : 0, 1);
        return "  平面形" + std::to_string(stages) + "段";
    }

    // The airframe's section data beside its wing: the profile drag's base
    // and, for sections without polars, the lift limits of the approximation.
    std::vector<double> other_inputs(const aircraft::AircraftSpec& airframe) const override {
        return {airframe.flight_cd0, airframe.flight_cl_max, airframe.flight_cl_min};
    }

    SpanLoadingJob prepare(aircraft::AircraftSpec airframe) const override {
        SivellsSettings s;
        s.alpha_deg = flight_.alpha->value();
        s.speed_mps = flight_.speed->value();
        s.rho = flight_.rho->value();
        s.kinematic_viscosity = viscosity_->value();
        s.station_count = stations_->value();
        s.relaxation = relaxation_->value();
        s.tolerance = tolerance_->value();
        s.max_iterations = max_iterations_->value();
        return [airframe = std::move(airframe), s] {
            return present(analyze_sivells(airframe, s), airframe.sweep_deg);
        };
    }

private:
    FlightInputs flight_;
    QDoubleSpinBox* viscosity_ = nullptr;
    QSpinBox* stations_ = nullptr;
    QDoubleSpinBox* relaxation_ = nullptr;
    QDoubleSpinBox* tolerance_ = nullptr;
    QSpinBox* max_iterations_ = nullptr;
};

}  // namespace

std::unique_ptr<SpanLoadingMethod> sivells_method() { return std::make_unique<SivellsMethod>(); }

}  // namespace halvane::wing
