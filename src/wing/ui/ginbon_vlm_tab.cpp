// The textbook lifting-surface lattice as a method tab ("VLM銀本"): horseshoe
// or vortex-ring lattice, progress and stop through the worker, a strip
// table, the right-half-wing distributions and the circulation.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

#include <cmath>

#include "airfoil/airfoil_source.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "wing/ginbon_vlm.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/span_loading_methods.h"

namespace halvane::wing {

namespace {

using ginbon::GinbonOptions;
using ginbon::GinbonResult;

SpanLoadingTexts ginbon_texts() {
    SpanLoadingTexts t;
    t.caption = "VLM銀本";
    t.description =
        "教科書「3.12 揚力面理論」の渦格子法です。図 3.87 のとおり束縛渦をパネル前縁から 1/4、コントロールポイントを "
        "3/4 "
        "に置き、式 (3.149)〜(3.169) の連立方程式を解きます。多段平面形・後退角・2 "
        "段上反角・ねじり・翼型キャンバー・横滑りに対応。";
    t.run_caption = "現在の機体をVLM銀本で解析";
    t.running_text = "渦格子を作成しています…";
    t.failure_title = "VLM銀本 解析エラー";
    t.save_title = "VLM銀本（揚力面理論の渦格子法）解析結果をCSV保存";
    t.csv_name = "vlm_ginbon.csv";
    t.result_height = 150;
    t.failure_box = false;
    t.table_headers = {"2y/b", "y [m]", "コード [m]", "Γ [m²/s]", "断面cl", "誘導角 [°]"};
    return t;
}

std::vector<PlotPage> ginbon_pages() {
    return {{"span", "右半翼分布", "右半翼 ― 断面cl  ― c·cl/MAC  ― 誘導角[°]", lattice_look()},
            {"gamma", "循環", "循環 Γ [m²/s]", lattice_look()}};
}

std::string method_name(const GinbonResult& r) { return r.method == ginbon::RING ? "Vortex Ring" : "U字渦 (U-VLM)"; }

std::string summary_of(const GinbonResult& r, bool planar) {
    const bool ring = r.method == ginbon::RING;
    const std::string lattice = ring ? "Nx=" + std::to_string(r.n_chord) + " × Ny=" + std::to_string(r.n_span)
                                     : "Ny=" + std::to_string(r.n_span) + "(コード方向 1 列)";
    std::string moment = "Cm(翼根c/4)" + format_real_field(r.cm, 9, 5);
    if (!ring) moment += " ※U字渦は束縛渦が 1/4 コード線のみ";
    return method_name(r) + "  " + lattice + "  パネル " + std::to_string(r.panels) +
           "  cond(A)=" + format_real(r.condition_number, 3, 'e') + "  残差=" + format_real(r.residual_norm, 2, 'e') +
           "\nCL       " + format_real_field(r.cl, 10, 5) + "   CLα      " + format_real_field(r.cl_alpha, 9, 4) + " 1/rad   α0L " +
           format_real_field(r.alpha_zero_deg, 7, 3) + " °\nCDi遠方  " + format_real_field(r.cdi_trefftz, 10, 6) + "   CDi近傍  " +
           format_real_field(r.cdi, 9, 6) + "   翼幅効率 e " + span_efficiency_text(r.span_efficiency, planar) + "\n" + moment + "   CY " +
           format_real_field(r.cy, 8, 5) + "   Cn " + format_real_field(r.cn_yaw, 8, 5) + "\n揚力     " +
           format_real_field(r.lift, 10, 2) + " N   誘導抗力 " + format_real_field(r.induced_drag, 9, 3) +
           " N   S=" + format_real(r.area, 3) + " m²  b=" + format_real(r.span, 2) +
           " m  AR=" + format_real(r.aspect_ratio, 2) +
           "\n※CDi は後流(Trefftz 面)の値を正式値とします。近傍場は束縛渦位置の吹き下ろしから求めた参考値です。" +
           planar_efficiency_note(r.span_efficiency, planar) +
           (r.sections && r.sections->camber_fallback ? "\n" + std::string(airfoil_source::OUTLINE_FALLBACK_NOTE)
                                                      : std::string());
}

OutcomePtr present(GinbonResult r, bool planar) {
    using namespace plot_colors;
    auto result = std::make_shared<const GinbonResult>(std::move(r));
    const GinbonResult& g = *result;
    auto out = std::make_shared<SpanLoadingOutcome>();
    out->record = result;
    out->summary = summary_of(g, planar);
    for (Eigen::Index k = 0; k < g.y.size(); ++k) {
        out->table_rows.push_back({format_real(2.0 * g.y[k] / std::max(g.span, 1e-9), 5), format_real(g.y[k], 4),
                              format_real(g.chord[k], 4), format_real(g.gamma_strip[k], 6),
                              format_real(g.cl_strip[k], 6), format_real(degrees(g.alpha_ind[k]), 5)});
    }

    // The right half wing: from the middle strip (odd counts) or the innermost right strip.
    const Eigen::Index half = g.y.size() / 2, right = g.y.size() - half;
    const Eigen::VectorXd eta = 2.0 * g.y.tail(right) / std::max(g.span, 1e-9);
    out->pages.insert_or_assign(
        "span", curve_page(eta,
                           {curve(g.cl_strip.tail(right), "断面cl", BLUE),
                            curve(g.ccl.tail(right) / std::max(g.mac, 1e-9), "c·cl/MAC", GREEN),
                            curve(g.alpha_ind.tail(right) * (180.0 / std::numbers::pi), "誘導角[°]", ORANGE_RED)},
                           "無次元スパン位置 2y/b [-]", "cl・c·cl/MAC [-]・誘導角 [°]"));
    out->pages.insert_or_assign(
        "gamma", curve_page(eta, {curve(g.gamma_strip.tail(right), "Γ", PURPLE)}, "無次元スパン位置 2y/b [-]", "循環 Γ [m²/s]"));

    out->csv_rows = titled_csv("VLM銀本（揚力面理論の渦格子法）解析結果", out->summary, ginbon_texts().table_headers,
                               out->table_rows);

    set_lattice_overlay(*out, g.overlay_fields(), "VLM銀本 (" + method_name(g) + ")", g.cl, g.cdi_trefftz,
                        " / e " + span_efficiency_text(g.span_efficiency, planar),
                        {{"パネル数", std::to_string(g.panels)}});
    return out;
}

class GinbonMethod final : public BasicMethod {
public:
    GinbonMethod() : BasicMethod(ginbon_texts(), ginbon_pages()) {}

    QDoubleSpinBox* build_conditions(SpanLoadingTab&, QFormLayout& form) override {
        method_ = add_row(form, "解法:", new QComboBox());
        method_->addItem(QStringLiteral("U字渦 (U-VLM)"), QString::fromUtf8(ginbon::HORSESHOE));
        method_->addItem(QStringLiteral("Vortex Ring"), QString::fromUtf8(ginbon::RING));
        alpha_ = add_row(form, "迎角 α:", double_box(3.0, -15.0, 20.0, QStringLiteral(" °"), 2, 0.5));
        beta_ = add_row(form, "横滑り角 β:", double_box(0.0, -20.0, 20.0, QStringLiteral(" °"), 2, 0.5));
        speed_ = add_row(form, "速度:", double_box(12.0, 1.0, 80.0, QStringLiteral(" m/s"), 1, 0.5));
        rho_ = add_row(form, "空気密度:", double_box(1.225, 0.5, 1.5, QStringLiteral(" kg/m³"), 3, 0.005));
        spanwise_ = add_row(form, "翼幅方向パネル数 Ny:", even_integer_box(40, 4, 120, 2));
        chordwise_ = add_row(form, "コード方向パネル数 Nx:", integer_box(1, 1, 16));
        span_spacing_ = add_row(form, "翼幅方向の分割:", new QComboBox());
        span_spacing_->addItem(QStringLiteral("余弦(翼端寄せ)"), QStringLiteral("cosine"));
        span_spacing_->addItem(QStringLiteral("等間隔"), QStringLiteral("uniform"));
        chord_spacing_ = add_row(form, "コード方向の分割:", new QComboBox());
        chord_spacing_->addItem(QStringLiteral("余弦"), QStringLiteral("cosine"));
        chord_spacing_->addItem(QStringLiteral("等間隔"), QStringLiteral("uniform"));
        wake_ = add_row(form, "後流長さ:", double_box(100.0, 10.0, 500.0, QStringLiteral(" c"), 0, 10.0));
        camber_ = new QCheckBox(QStringLiteral("翼型キャンバーを境界条件に入れる"));
        camber_->setChecked(true);
        form.addRow(camber_);  // across both columns: its caption is longer than a field
        chordwise_->setEnabled(false);
        chord_spacing_->setEnabled(false);
        QObject::connect(method_, &QComboBox::currentIndexChanged, method_, [this] { method_changed(); });
        return alpha_;
    }

    std::string take_target(const aircraft::AircraftSpec& airframe) override { return stages_line(airframe); }
    QSpinBox* chordwise_count() const override { return chordwise_; }
    QSpinBox* spanwise_count() const override { return spanwise_; }

    SpanLoadingJob prepare(aircraft::AircraftSpec airframe) const override {
        GinbonOptions o;
        o.method = method_->currentData().toString().toStdString();
        o.alpha_deg = alpha_->value();
        o.beta_deg = beta_->value();
        o.speed = speed_->value();
        o.rho = rho_->value();
        o.n_span = spanwise_->value();
        o.n_chord = chordwise_->value();
        o.span_spacing = span_spacing_->currentData().toString().toStdString();
        o.chord_spacing = chord_spacing_->currentData().toString().toStdString();
        o.wake_length_chords = wake_->value();
        o.camber = camber_->isChecked();
        o.progress = &SpanLoadingWorker::report;
        o.cancel = &SpanLoadingWorker::stop_requested;
        return [airframe = std::move(airframe), o] {
            return naming_failures([&] { return present(ginbon::analyze(airframe, o), planar_wing(airframe)); });
        };
    }

private:
    // The horseshoe lattice has one chordwise row; the ring lattice's count
    // is remembered while the horseshoes are chosen.
    void method_changed() {
        const bool ring = method_->currentData().toString() == QString::fromUtf8(ginbon::RING);
        if (ring) {
            chordwise_->setValue(ring_chordwise_);
        } else {
            ring_chordwise_ = std::max(chordwise_->value(), 2);
            chordwise_->setValue(1);
        }
        chordwise_->setEnabled(ring);
        chord_spacing_->setEnabled(ring);
    }

    int ring_chordwise_ = 5;
    QComboBox* method_ = nullptr;
    QDoubleSpinBox* alpha_ = nullptr;
    QDoubleSpinBox* beta_ = nullptr;
    QDoubleSpinBox* speed_ = nullptr;
    QDoubleSpinBox* rho_ = nullptr;
    QSpinBox* spanwise_ = nullptr;
    QSpinBox* chordwise_ = nullptr;
    QComboBox* span_spacing_ = nullptr;
    QComboBox* chord_spacing_ = nullptr;
    QDoubleSpinBox* wake_ = nullptr;
    QCheckBox* camber_ = nullptr;
};

}  // namespace

std::unique_ptr<SpanLoadingMethod> ginbon_method() { return std::make_unique<GinbonMethod>(); }

}  // namespace halvane::wing
