// Falkner's regular vortex arrangement as a method tab.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

#include "common/number_text.h"
#include "wing/falkner_lifting_surface.h"
#include "wing/main_wing_analysis.h"
#include "wing/span_loading.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/span_loading_methods.h"

namespace halvane::wing {

namespace {

PlotLook falkner_look() { return PlotLook{}; }

SpanLoadingTexts falkner_texts() {
    SpanLoadingTexts t;
    t.caption = "Falkner";
    t.description =
        "Falkner, R&M No.1910 の規則的な孤立馬蹄渦配置を使用します。\n"
        "コード方向4列（各コード要素の1/4点 = 1/16, 5/16, 9/16, 13/16 chord に束縛渦、3/4点に制御点）の"
        "翼幅方向の帯（既定は翼端ほど細かい余弦分割、Layout 1・2 は0.1半翼幅間隔）を、"
        "解析的Biot–Savart誘導速度で直接連立計算します。";
    t.run_caption = "Falkner荷重解析を実行";
    t.running_text = "Falkner規則渦配置の誘導速度行列を計算しています…";
    t.failure_title = "Falkner解析エラー";
    t.save_title = "Falkner解析結果をCSV出力";
    t.csv_name = "falkner_loading.csv";
    return t;
}

std::vector<PlotPage> falkner_pages() {
    return {{"loads", "翼幅荷重", "Falkner 翼幅方向の循環・揚力", falkner_look()},
            {"angles", "局所係数", "誘導迎角・局所揚力係数", falkner_look()},
            {"chord", "コード方向荷重", "4本のコード方向荷重線の揚力分担", falkner_look()}};
}

OutcomePtr present(FalknerResult r, double semispan) {
    using namespace plot_colors;
    auto result = std::make_shared<const FalknerResult>(std::move(r));
    const FalknerResult& f = *result;
    auto out = std::make_shared<SpanLoadingOutcome>();
    out->record = result;
    out->summary = "Falkner R&M 1910  Layout " + std::to_string(f.layout) + " — " + std::to_string(f.vortex_count) +
                   "渦\n" + "CL " + format_real(f.cl, 6) + "   CDi " + format_real(f.cdi, 7) + "   L/Di " +
                   format_real_shown(shown_ratio(f.lift_to_induced_drag), 2) + "\n" + "揚力 " + format_real(f.lift_n, 3) +
                   " N   誘導抗力 " + format_real(f.induced_drag_n, 4) + " N\n" + "荷重点 x/c " +
                   format_real_shown(f.center_of_pressure_x_over_c, 4) + "   AR " + format_real(f.aspect_ratio, 3) +
                   "\n" + "相対残差 " + format_real(f.residual, 3, 'e') + "   条件数 " +
                   format_real(f.condition_number, 3, 'e');
    if (const std::string note = falkner_core_note(f.core_effect); !note.empty()) out->summary += "\n" + note;
    if (f.span_efficiency > SPAN_EFFICIENCY_LIMIT) out->summary += std::string("\n") + FALKNER_EFFICIENCY_NOTE;
    out->pages.insert_or_assign(
        "loads", curve_page(f.y, {curve(f.circulation, "循環 Γ", BLUE), curve(f.lift_per_length, "揚力 N/m", ORANGE_RED)},
                            SPAN_AXIS, "循環 Γ [m²/s]・揚力 [N/m]"));
    out->pages.insert_or_assign(
        "angles", curve_page(f.y, {curve(f.induced_angle_deg, "誘導迎角", PURPLE), curve(f.local_cl, "局所 CL", TEAL)},
                             SPAN_AXIS, "誘導迎角 [°]・局所 CL [-]"));
    const Eigen::VectorXd lines = Eigen::Map<const Eigen::VectorXd>(CHORDWISE_VORTEX_FRACTIONS.data(), 4);
    out->pages.insert_or_assign(
        "chord", curve_page(lines, {curve(f.chordwise_lift_n, "コード列別揚力", ORANGE)}, "荷重線位置 x/c", "コード列別揚力 [N]"));
    out->csv_rows = csv_columns({{"y_m", &f.y},
                                 {"eta", &f.eta},
                                 {"chord_m", &f.chord},
                                 {"circulation_m2_s", &f.circulation},
                                 {"lift_N_m", &f.lift_per_length},
                                 {"induced_angle_deg", &f.induced_angle_deg},
                                 {"induced_drag_N_m", &f.induced_drag_per_length},
                                 {"local_cl", &f.local_cl}});
    set_overlay(*out, span_overlay_fields(f.y, semispan, f.chord, f.circulation, f.lift_per_length, f.local_cl),
                "Falkner 渦格子(揚力面)", f.cl);
    return out;
}

class FalknerMethod final : public BasicMethod {
public:
    FalknerMethod() : BasicMethod(falkner_texts(), falkner_pages()) {}

    QDoubleSpinBox* build_conditions(SpanLoadingTab&, QFormLayout& form) override {
        flight_ = add_flight_rows(form);
        zero_lift_ = add_row(form, "零揚力迎角:", double_box(0.0, -12.0, 12.0, QStringLiteral(" °"), 2, 0.25));
        vortex_layout_ = add_row(form, "Falkner渦配置:", new QComboBox());
        vortex_layout_->addItem(QStringLiteral("Layout 3 — 余弦分割の帯（翼端ほど細かい）"), 3);
        vortex_layout_->addItem(QStringLiteral("Layout 2 — 84渦（翼端補正あり）"), 2);
        vortex_layout_->addItem(QStringLiteral("Layout 1 — 76渦"), 1);
        strips_ = add_row(form, "翼幅方向の帯数 (Layout 3):", even_integer_box(FalknerSettings{}.strips, 4, 96, 2));
        wake_ = add_row(form, "後流長:", double_box(40.0, 5.0, 200.0, QStringLiteral(" 翼幅"), 1, 5.0));
        // Down to the solver's own floor: the default is already 1e-4 spans,
        // and the core note's advice to make it smaller must be one the box
        // can follow (a wing of aspect ratio 140 and more needs it).
        core_ = add_row(form, "渦芯半径:",
                        double_box(FalknerSettings{}.core_radius_ratio, 1e-6, 0.02, QStringLiteral(" 翼幅"), 6, 0.0005));
        return flight_.alpha;
    }

    std::string take_target(const aircraft::AircraftSpec& airframe) override {
        take_zero_lift(*zero_lift_, airframe);
        return {};
    }

    SpanLoadingJob prepare(aircraft::AircraftSpec airframe) const override {
        FalknerSettings s;
        s.alpha_deg = flight_.alpha->value();
        s.speed_mps = flight_.speed->value();
        s.rho = flight_.rho->value();
        s.zero_lift_deg = zero_lift_->value();
        s.layout = vortex_layout_->currentData().toInt();
        s.strips = strips_->value();
        s.wake_spans = wake_->value();
        s.core_radius_ratio = core_->value();
        return [airframe = std::move(airframe), s] { return present(analyze_falkner(airframe, s), airframe.span_m / 2.0); };
    }

private:
    FlightInputs flight_;
    QDoubleSpinBox* zero_lift_ = nullptr;
    QComboBox* vortex_layout_ = nullptr;
    QSpinBox* strips_ = nullptr;
    QDoubleSpinBox* wake_ = nullptr;
    QDoubleSpinBox* core_ = nullptr;
};

}  // namespace

std::unique_ptr<SpanLoadingMethod> falkner_method() { return std::make_unique<FalknerMethod>(); }

}  // namespace halvane::wing
