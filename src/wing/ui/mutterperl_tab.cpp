// Mutterperl's swept-wing span loading as a method tab: the airframe's own
// planform solved from equation (15), or a published case of Table I.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

#include "common/number_text.h"
#include "wing/mutterperl_lifting_line.h"
#include "wing/span_loading.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/span_loading_methods.h"

namespace halvane::wing {

namespace {

PlotLook mutterperl_look() {
    PlotLook look;
    look.left = 64.0;
    look.top = 32.0;
    look.right = 28.0;
    look.bottom = 50.0;
    look.minimum_height = 260;
    look.title_top = 5.0;
    look.curve_width = 2.2;
    return look;
}

SpanLoadingTexts mutterperl_texts() {
    SpanLoadingTexts t;
    t.caption = "Mutterperl";
    t.description =
        "Mutterperl, NACA TN-834 (1941) の後退翼揚力線法を使用します。\n"
        "3/4コード線の吹下ろしを式(15)で評価し、20°・40°・60°・80°の4点から a1・a3・a5・a7を求めます。";
    t.run_caption = "Mutterperl解析を実行";
    t.running_text = "NACA TN-834の吹下ろし影響行列とFourier係数を計算しています…";
    t.failure_title = "Mutterperl解析エラー";
    t.save_title = "Mutterperl解析結果をCSV出力";
    t.csv_name = "mutterperl_tn834.csv";
    t.result_height = 155;
    return t;
}

std::vector<PlotPage> mutterperl_pages() {
    return {{"load", "翼幅荷重", "Mutterperl 翼幅荷重分布（式23）", mutterperl_look()},
            {"circulation", "循環", "循環分布（式10）", mutterperl_look()},
            {"coefficients", "Fourier係数", "Fourier係数 a1・a3・a5・a7", mutterperl_look()}};
}

// `twist_left_out`: the airframe has a twist the solver leaves out.
OutcomePtr present(MutterperlResult r, double semispan, bool twist_left_out) {
    using namespace plot_colors;
    auto result = std::make_shared<const MutterperlResult>(std::move(r));
    const MutterperlResult& m = *result;
    auto out = std::make_shared<SpanLoadingOutcome>();
    out->record = result;
    std::string coefficients;
    for (size_t k = 0; k < ODD_MODES.size(); ++k) {
        coefficients += (k ? "  " : "") + ("a" + std::to_string(ODD_MODES[k]) + "=" +
                                          format_real(m.coefficients[static_cast<Eigen::Index>(k)], 7, 'f', true));
    }
    out->summary = "Mutterperl NACA TN-834  " + m.source + "\n" + coefficients + "\n" + "CLα " +
                   format_real(m.lift_curve_slope, 6) + " /rad   CL " + format_real(m.cl, 6) + "   CDi " +
                   format_real(m.cdi, 7) + "\n" + "CDi/CL² " + format_real(m.cdi_over_cl2, 6) + "   L/Di " +
                   format_real_shown(shown_ratio(m.lift_to_induced_drag), 2) + "\n" + "揚力 " + format_real(m.lift_n, 3) +
                   " N   誘導抗力 " + format_real(m.induced_drag_n, 4) + " N\n" + "圧力中心 σ̄/s " +
                   format_real(m.center_of_pressure_semispan, 5) + "   AR " + format_real(m.aspect_ratio, 3) +
                   "   後退角 " + format_real(m.sweep_deg, 1) + "°";
    if (m.published_cp) out->summary += "\nTable Iの総合値を採用（掲載a1～a7より高次のFourier項を含む）";
    // Table I's 5:1 slope is contradicted by a lattice of the same wings.
    if (m.taper_root_tip == 5.0)
        out->summary += "\n注意: 5:1先細翼のCLαはTable Iの値で、同じ翼の渦格子計算より7～15%大きく出ます（現在機体モードの数値解は渦格子と1%以内で一致）";
    if (twist_left_out) out->summary += "\n注意: ねじり下げは入りません";

    out->pages.insert_or_assign("load", curve_page(m.y, {curve(m.normalized_load, "無次元荷重", BLUE),
                                                         curve(m.lift_per_length, "揚力 N/m", ORANGE_RED)},
                                                   SPAN_AXIS, "無次元荷重 [-]・揚力 [N/m]"));
    out->pages.insert_or_assign("circulation",
                                curve_page(m.y, {curve(m.circulation, "循環 Γ [m²/s]", GREEN)}, SPAN_AXIS, "循環 Γ [m²/s]"));
    auto bars = std::make_shared<PlotData>();
    for (size_t k = 0; k < ODD_MODES.size(); ++k) {
        bars->bars.push_back({"a" + std::to_string(ODD_MODES[k]), m.coefficients[static_cast<Eigen::Index>(k)]});
    }
    out->pages.insert_or_assign("coefficients", std::move(bars));
    out->csv_rows = csv_columns({{"y_m", &m.y},
                                 {"eta", &m.eta},
                                 {"chord_m", &m.chord},
                                 {"circulation_m2_s", &m.circulation},
                                 {"normalized_load", &m.normalized_load},
                                 {"lift_N_m", &m.lift_per_length}});
    set_overlay(*out, span_overlay_fields(m.y, semispan, m.chord, m.circulation, m.lift_per_length),
                "Mutterperl 揚力線理論", m.cl);
    return out;
}

class MutterperlMethod final : public BasicMethod {
public:
    MutterperlMethod() : BasicMethod(mutterperl_texts(), mutterperl_pages()) {}

    QDoubleSpinBox* build_conditions(SpanLoadingTab& tab, QFormLayout& form) override {
        mode_ = add_row(form, "計算:", new QComboBox());
        mode_->addItems({QStringLiteral("現在機体 — 平面形の式(15)数値解"), QStringLiteral("NACA TN-834 Table I 公表値")});
        alpha_ = add_row(form, "迎角:", double_box(3.0, -15.0, 20.0, QStringLiteral(" °"), 2, 0.5));
        // The theory is that of an untwisted wing, its angle measured from
        // the zero-lift direction, not from the chord as the other tabs'.
        explain_angle(form, *alpha_,
                      "この迎角は翼の零揚力方向から測ります（ねじりのない翼の理論で、翼型の零揚力迎角とねじりは入りません）。"
                      "翼弦から測った迎角から翼の零揚力迎角を引いた値を入力してください。");
        speed_ = add_row(form, "速度:", double_box(12.0, 1.0, 80.0, QStringLiteral(" m/s"), 2, 0.5));
        rho_ = add_row(form, "空気密度:", double_box(1.225, 0.5, 1.5, QStringLiteral(" kg/m³"), 3, 0.005));
        samples_ = add_row(form, "分布表示点数:", odd_integer_box(241, 81, 1001, 2));
        panels_ = add_row(form, "式(15)積分分割数:", integer_box(1200, 200, 8000, 200));
        reference_ar_ = add_row(form, "Table I アスペクト比:", new QComboBox());
        reference_ar_->addItems({"3", "6", "9"});
        reference_ar_->setCurrentIndex(1);
        reference_sweep_ = add_row(form, "Table I 後退角:", new QComboBox());
        reference_sweep_->addItems({"0", "30", "45"});
        reference_sweep_->setCurrentIndex(1);
        reference_taper_ = add_row(form, "Table I テーパ:", new QComboBox());
        reference_taper_->addItems({QStringLiteral("1:1 定弦"), QStringLiteral("5:1 先細")});
        QObject::connect(mode_, &QComboBox::currentIndexChanged, &tab, [this, &tab] { mode_changed(tab); });
        mode_changed(tab);
        return alpha_;
    }

    std::optional<std::string> notice(const aircraft::AircraftSpec*) const override {
        if (reference()) {
            return "Table Iに掲載された係数を使い、式(19)～(23)の諸量と分布を再計算します。"
                   "5:1先細翼は後退角30°だけが掲載されています。";
        }
        return "現在機体の平面形（4選点の局所翼弦）・AR・後退角を用いて、論文式(15)を直接数値積分します。";
    }

    SpanLoadingJob prepare(aircraft::AircraftSpec airframe) const override {
        MutterperlSettings s;
        s.alpha_deg = alpha_->value();
        s.speed_mps = speed_->value();
        s.rho = rho_->value();
        s.samples = samples_->value();
        s.integration_panels = panels_->value();
        s.use_reference = reference();
        s.reference_taper_root_tip = reference_taper_->currentIndex() == 1 ? 5.0 : 1.0;
        s.reference_sweep_deg = s.reference_taper_root_tip == 5.0 ? 30.0 : reference_sweep_->currentText().toDouble();
        s.reference_aspect_ratio = reference_ar_->currentText().toDouble();
        return [airframe = std::move(airframe), s] {
            const bool twist_left_out = !s.use_reference && airframe.twist_deg != 0.0;
            return present(analyze_mutterperl(airframe, s), airframe.span_m / 2.0, twist_left_out);
        };
    }

private:
    bool reference() const { return mode_ && mode_->currentIndex() == 1; }

    void mode_changed(SpanLoadingTab& tab) {
        const bool table = reference();
        panels_->setEnabled(!table);
        for (QComboBox* box : {reference_ar_, reference_sweep_, reference_taper_}) box->setEnabled(table);
        tab.update_notice();
    }

    QComboBox* mode_ = nullptr;
    QDoubleSpinBox* alpha_ = nullptr;
    QDoubleSpinBox* speed_ = nullptr;
    QDoubleSpinBox* rho_ = nullptr;
    QSpinBox* samples_ = nullptr;
    QSpinBox* panels_ = nullptr;
    QComboBox* reference_ar_ = nullptr;
    QComboBox* reference_sweep_ = nullptr;
    QComboBox* reference_taper_ = nullptr;
};

}  // namespace

std::unique_ptr<SpanLoadingMethod> mutterperl_method() { return std::make_unique<MutterperlMethod>(); }

}  // namespace halvane::wing
