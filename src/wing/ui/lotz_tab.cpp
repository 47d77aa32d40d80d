// Lotz's Fourier lifting line as a method tab.
#include <QDoubleSpinBox>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "common/number_text.h"
#include "wing/lotz_lifting_line.h"
#include "wing/span_loading.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/span_loading_methods.h"

namespace halvane::wing {

namespace {

PlotLook lotz_look() {
    PlotLook look;
    look.left = 58.0;
    look.right = 24.0;
    look.legend_step = 94.0;
    look.zero_line = true;
    return look;
}

SpanLoadingTexts lotz_texts() {
    SpanLoadingTexts t;
    t.caption = "Lotz";
    t.description =
        "Lotz, 1931 Fourier揚力線法を使用します。\n"
        "論文式(3)の連立方程式を解き、任意の多段平面形・ねじり・左右迎角差を扱います。";
    t.run_caption = "Lotz Fourier揚力線解析を実行";
    t.running_text = "Lotz Fourier連立方程式を計算しています…";
    t.failure_title = "Lotz解析エラー";
    t.save_title = "Lotz解析結果をCSV出力";
    t.csv_name = "lotz_lifting_line.csv";
    return t;
}

std::vector<PlotPage> lotz_pages() {
    return {{"loads", "循環・揚力", "Lotz循環・揚力分布", lotz_look()},
            {"angles", "迎角分布", "幾何迎角・有効迎角・誘導角", lotz_look()},
            {"coefficients", "Fourier係数", "Lotz Fourier係数 αe,n", lotz_look()}};
}

OutcomePtr present(LotzResult r, double semispan, double sweep_deg) {
    using namespace plot_colors;
    auto result = std::make_shared<const LotzResult>(std::move(r));
    const LotzResult& l = *result;
    const double ratio =
        std::abs(l.cdi) > 1e-12 ? l.cl / l.cdi : std::numeric_limits<double>::infinity();  // NaN cdi too
    auto out = std::make_shared<SpanLoadingOutcome>();
    out->record = result;
    out->summary = "Lotz (1931) Fourier揚力線法\n"
                   "CL " + format_real(l.cl, 6) + "   CDi " + format_real(l.cdi, 7) + "   L/Di " +
                   format_real_shown(shown_ratio(ratio), 2) + "\n" + "揚力 " + format_real(l.lift_n, 3) + " N   誘導抗力 " +
                   format_real(l.induced_drag_n, 4) + " N\n" + "論文基準 ca " + format_real(l.ca_lotz, 6) + "   cw " +
                   format_real(l.cw_lotz, 7) + "\n" + "Cl(roll) " + format_real(l.roll_coefficient, 7) +
                   "   Cn(yaw) " + format_real(l.yaw_coefficient, 7) + "\n" + "残差RMS " +
                   format_real(l.residual_rms, 3, 'e') + "   行列条件数 " + format_real(l.condition_number, 3, 'e') +
                   left_out_sweep_note(sweep_deg);
    out->pages.insert_or_assign(
        "loads", curve_page(l.y, {curve(l.circulation, "循環 Γ", BLUE), curve(l.lift_per_length, "揚力 N/m", ORANGE_RED)},
                            SPAN_AXIS, "循環 Γ [m²/s]・揚力 [N/m]"));
    out->pages.insert_or_assign(
        "angles", curve_page(l.y, {curve(l.alpha_geometric_deg, "幾何迎角", BLUE),
                                   curve(l.alpha_effective_deg, "有効迎角", GREEN),
                                   curve(l.induced_angle_deg, "誘導角", ORANGE_RED)},
                             SPAN_AXIS, "迎角 [°]"));
    const Eigen::VectorXd orders = Eigen::VectorXd::LinSpaced(l.coefficients.size(), 1.0,
                                                             static_cast<double>(l.coefficients.size()));
    out->pages.insert_or_assign("coefficients",
                                curve_page(orders, {curve(l.coefficients, "αe,n", PURPLE)}, "Fourier次数 n [-]", "係数 αe,n [rad]"));
    out->csv_rows = csv_columns({{"y_m", &l.y},
                                 {"eta", &l.eta},
                                 {"chord_m", &l.chord},
                                 {"alpha_geometric_deg", &l.alpha_geometric_deg},
                                 {"alpha_effective_deg", &l.alpha_effective_deg},
                                 {"induced_angle_deg", &l.induced_angle_deg},
                                 {"circulation_m2_s", &l.circulation},
                                 {"lift_N_m", &l.lift_per_length},
                                 {"induced_drag_N_m", &l.induced_drag_per_length}});
    set_overlay(*out, span_overlay_fields(l.y, semispan, l.chord, l.circulation, l.lift_per_length), "Lotz 揚力線理論",
                l.cl);
    return out;
}

class LotzMethod final : public BasicMethod {
public:
    LotzMethod() : BasicMethod(lotz_texts(), lotz_pages()) {}

    QDoubleSpinBox* build_conditions(SpanLoadingTab&, QFormLayout& form) override {
        flight_ = add_flight_rows(form);
        c1_ = add_row(form, "断面揚力傾斜の半値 c1:", double_box(std::numbers::pi, 1.0, 5.0, QStringLiteral(" /rad"), 4, 0.05));
        zero_lift_ = add_row(form, "零揚力迎角:", double_box(0.0, -12.0, 12.0, QStringLiteral(" °"), 2, 0.25));
        terms_ = add_row(form, "Fourier項数:", integer_box(15, 5, 41, 2));
        samples_ = add_row(form, "選点数:", integer_box(361, 81, 1001, 40));
        // The solver takes at least four points a term: the box says so
        // rather than holding a count that is not used.
        samples_->setToolTip(QStringLiteral("選点数は Fourier 項数の 4 倍以上になります"));
        const auto follow_terms = [samples = samples_](int terms) { samples->setMinimum(std::max(81, 4 * terms)); };
        QObject::connect(terms_, &QSpinBox::valueChanged, samples_, follow_terms);
        follow_terms(terms_->value());
        aileron_start_ = add_row(form, "補助翼開始セミスパン:", double_box(0.0, 0.0, 95.0, QStringLiteral(" %"), 1, 5.0));
        differential_ = add_row(form, "左右差動有効迎角:", double_box(0.0, -20.0, 20.0, QStringLiteral(" °"), 2, 0.5));
        return flight_.alpha;
    }

    std::string take_target(const aircraft::AircraftSpec& airframe) override {
        take_zero_lift(*zero_lift_, airframe);
        return {};
    }

    SpanLoadingJob prepare(aircraft::AircraftSpec airframe) const override {
        LotzSettings s;
        s.alpha_deg = flight_.alpha->value();
        s.speed_mps = flight_.speed->value();
        s.rho = flight_.rho->value();
        s.c1 = c1_->value();
        s.terms = terms_->value();
        s.samples = samples_->value();
        s.zero_lift_deg = zero_lift_->value();
        s.aileron_span_fraction = aileron_start_->value() / 100.0;
        s.differential_alpha_deg = differential_->value();
        return [airframe = std::move(airframe), s] {
            return present(analyze_lotz(airframe, s), airframe.span_m / 2.0, airframe.sweep_deg);
        };
    }

private:
    FlightInputs flight_;
    QDoubleSpinBox* c1_ = nullptr;
    QDoubleSpinBox* zero_lift_ = nullptr;
    QSpinBox* terms_ = nullptr;
    QSpinBox* samples_ = nullptr;
    QDoubleSpinBox* aileron_start_ = nullptr;
    QDoubleSpinBox* differential_ = nullptr;
};

}  // namespace

std::unique_ptr<SpanLoadingMethod> lotz_method() { return std::make_unique<LotzMethod>(); }

}  // namespace halvane::wing
