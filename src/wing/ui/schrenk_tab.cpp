// Schrenk's approximation as a method tab.
#include <QDoubleSpinBox>
#include <QSpinBox>

#include <algorithm>

#include "common/number_text.h"
#include "common/ui/text_room.h"
#include "wing/schrenk_lifting_line.h"
#include "wing/span_loading.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/span_loading_methods.h"

namespace halvane::wing {

namespace {

// Values of the kappa box below this mean "from the taper ratio".
constexpr double KAPPA_AUTOMATIC_BELOW = -0.5;

PlotLook schrenk_look() {
    PlotLook look;
    look.legend_step = 118.0;
    return look;
}

SpanLoadingTexts schrenk_texts() {
    SpanLoadingTexts t;
    t.caption = "Schrenk";
    t.description =
        "Schrenk『A Simple Approximation Method for Obtaining the Spanwise Lift Distribution』(NACA TM-948) の近似法です。\n"
        "平面形 t(x) と同じ面積の半楕円との平均に、平均空力ねじり δ̄ を基準にしたねじり分を足して揚力分布を求めます(多段平面形に対応)。";
    t.run_caption = "シュレンク近似の揚力分布を計算";
    t.running_text = "平面形と半楕円の平均、平均空力ねじりを計算しています…";
    t.failure_title = "シュレンク近似エラー";
    t.save_title = "シュレンク近似の結果をCSV出力";
    t.csv_name = "schrenk_lift.csv";
    return t;
}

std::vector<PlotPage> schrenk_pages() {
    return {{"chord", "コード分布", "平面形・半楕円・シュレンク平均", schrenk_look()},
            {"lift", "揚力分布", "揚力分布 dA/dx（迎角ぶん・ねじりぶん）", schrenk_look()},
            {"local_cl", "局所揚力係数", "局所揚力係数 c_a(x)", schrenk_look()},
            {"circulation", "循環", "循環 Γ(x)", schrenk_look()}};
}

OutcomePtr present(SchrenkResult r, const SchrenkSettings& settings, double semispan, double sweep_deg) {
    using namespace plot_colors;
    auto result = std::make_shared<const SchrenkResult>(std::move(r));
    const SchrenkResult& s = *result;
    auto out = std::make_shared<SpanLoadingOutcome>();
    out->record = result;
    const double largest_cl = s.local_cl.size() ? s.local_cl.maxCoeff() : 0.0;
    std::string breaks = "折れ点  ";
    for (size_t i = 0; i < s.stations.size(); ++i) {
        breaks += (i ? "  " : "") + ("η=" + format_real(s.stations[i].s, 2) + ": " + format_real(s.stations[i].chord_m, 3) + " m");
    }
    out->summary =
        "シュレンクの近似法 (NACA TM-948)\n"
        "CL " + format_real(s.cl, 6) + "   揚力 " + format_real(s.lift_n, 3) + " N   最大 c_a " +
        format_real(largest_cl, 4) + "\n" + "S " + format_real(s.area_m2, 3) + " m²   AR " +
        format_real(s.aspect_ratio, 3) + "   平均コード t̄ " + format_real(s.mean_chord_m, 4) + " m   テーパ比 " +
        format_real(s.taper_ratio, 3) + "\n" + "κ " + format_real(s.kappa, 4) + " (" +
        (settings.kappa ? "手入力" : "図1から自動") + ")   dc_a/dα∞ " + format_real(s.slope_2d_per_rad, 4) +
        " → dc_a/dα " + format_real(s.slope_3d_per_rad, 4) + " 1/rad\n" + "平均空力ねじり δ̄ " +
        format_real(s.mean_twist_deg, 3, 'f', true) + "°   零揚力方向からの迎角 " + format_real(s.alpha_deg, 3) +
        "°   多段 " + std::to_string(s.panel_count) + " 段\n" + breaks +
        left_out_sweep_note(sweep_deg);

    // Each interior break of the planform, on both halves.
    std::vector<double> marker_lines;
    const double half = s.y.size() ? std::max(std::abs(s.y[0]), std::abs(s.y[s.y.size() - 1])) : 0.0;
    for (size_t i = 1; i + 1 < s.stations.size(); ++i) {
        marker_lines.push_back(s.stations[i].s * half);
        marker_lines.push_back(-s.stations[i].s * half);
    }
    auto page = [&](std::vector<PlotCurve> curves, std::string ylabel) {
        auto data = std::make_shared<PlotData>(*curve_page(s.y, std::move(curves), SPAN_AXIS, std::move(ylabel)));
        data->marker_lines = marker_lines;
        return std::shared_ptr<const PlotData>(std::move(data));
    };
    out->pages.insert_or_assign("chord", page({curve(s.chord, "平面形 t(x)", BLUE),
                                               curve(s.elliptic_chord, "同面積の半楕円", GREEN),
                                               curve(s.schrenk_chord, "シュレンク平均", ORANGE_RED)},
                                              "翼弦 [m]"));
    out->pages.insert_or_assign("lift", page({curve(s.lift_additional, "迎角ぶん", BLUE),
                                              curve(s.lift_basic, "ねじりぶん", GREEN),
                                              curve(s.lift_per_length, "合計 dA/dx", ORANGE_RED)},
                                             "揚力 dA/dx [N/m]"));
    out->pages.insert_or_assign("local_cl", page({curve(s.local_cl, "局所揚力係数 c_a", PURPLE)}, "局所揚力係数 c_a [-]"));
    out->pages.insert_or_assign("circulation", page({curve(s.circulation, "循環 Γ", CYAN)}, "循環 Γ [m²/s]"));
    out->csv_rows = csv_columns({{"y_m", &s.y},
                                 {"eta", &s.eta},
                                 {"chord_m", &s.chord},
                                 {"elliptic_chord_m", &s.elliptic_chord},
                                 {"schrenk_chord_m", &s.schrenk_chord},
                                 {"twist_deg", &s.twist_deg},
                                 {"lift_additional_N_m", &s.lift_additional},
                                 {"lift_basic_N_m", &s.lift_basic},
                                 {"lift_N_m", &s.lift_per_length},
                                 {"local_cl", &s.local_cl},
                                 {"circulation_m2_s", &s.circulation}});
    set_overlay(*out, span_overlay_fields(s.y, semispan, s.chord, s.circulation, s.lift_per_length, s.local_cl),
                "Schrenk 近似 揚力分布", s.cl);
    out->overlay_summary += " / 揚力 " + format_real(s.lift_n, 1) + " N";
    out->overlay_details = {{"CL", format_real(s.cl, 5)}, {"揚力", format_real(s.lift_n, 2) + " N"}};
    return out;
}

class SchrenkMethod final : public BasicMethod {
public:
    SchrenkMethod() : BasicMethod(schrenk_texts(), schrenk_pages()) {}

    QDoubleSpinBox* build_conditions(SpanLoadingTab&, QFormLayout& form) override {
        flight_ = add_flight_rows(form);
        zero_lift_ = add_row(form, "零揚力迎角:", double_box(0.0, -12.0, 12.0, QStringLiteral(" °"), 2, 0.25));
        slope2d_ = add_row(form, "2次元揚力傾斜 dc_a/dα∞:", double_box(6.283, 3.0, 8.0, QStringLiteral(" /rad"), 3, 0.05));
        kappa_ = add_row(form, "補正係数 κ:", double_box(-1.0, -1.0, 0.5, QString(), 3, 0.005));
        kappa_->setSpecialValueText(QStringLiteral("図1から自動"));
        keep_number_text_whole(kappa_);
        samples_ = add_row(form, "分布表示点数:", odd_integer_box(361, 81, 1001, 40));
        return flight_.alpha;
    }

    std::string take_target(const aircraft::AircraftSpec& airframe) override {
        take_zero_lift(*zero_lift_, airframe);
        return "  多段=" + std::to_string(std::max(static_cast<int>(airframe.planform_sections().size()) - 1, 1));
    }

    SpanLoadingJob prepare(aircraft::AircraftSpec airframe) const override {
        SchrenkSettings s;
        s.alpha_deg = flight_.alpha->value();
        s.speed_mps = flight_.speed->value();
        s.rho = flight_.rho->value();
        s.zero_lift_deg = zero_lift_->value();
        s.slope_2d_per_rad = slope2d_->value();
        if (kappa_->value() >= KAPPA_AUTOMATIC_BELOW) s.kappa = kappa_->value();
        s.samples = samples_->value();
        return [airframe = std::move(airframe), s] {
            return present(analyze_schrenk(airframe, s), s, airframe.span_m / 2.0, airframe.sweep_deg);
        };
    }

private:
    FlightInputs flight_;
    QDoubleSpinBox* zero_lift_ = nullptr;
    QDoubleSpinBox* slope2d_ = nullptr;
    QDoubleSpinBox* kappa_ = nullptr;
    QSpinBox* samples_ = nullptr;
};

}  // namespace

std::unique_ptr<SpanLoadingMethod> schrenk_method() { return std::make_unique<SchrenkMethod>(); }

}  // namespace halvane::wing
