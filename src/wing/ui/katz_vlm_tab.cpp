// The Katz and Plotkin vortex-lattice analysis as a method tab ("VLM(Katz)"):
// progress and stop through the worker, a strip table, the right-half-wing
// distributions and the sudden-start lift history, the lattice overlay.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

#include <cmath>
#include <limits>
#include <numbers>

#include "aircraft/aircraft_geometry.h"
#include "airfoil/airfoil_source.h"
#include "common/number_text.h"
#include "common/ui/text_room.h"
#include "common/numeric.h"
#include "wing/katz_vlm.h"
#include "wing/main_wing_analysis.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/span_loading_methods.h"

namespace halvane::wing {

namespace {

using katz::KatzOptions;
using katz::KatzVLMResult;

SpanLoadingTexts katz_texts() {
    SpanLoadingTexts t;
    t.caption = "VLM(Katz)";
    t.description =
        "Katz & Plotkin PROGRAM No.13 / No.16 の渦格子法で解きます。渦輪の前縁を各パネルの 1/4 コード、"
        "コロケーション点を 3/4 コードに置く格子(SUBROUTINE GEO と同じ)で、多段平面形・2 段上反角・ねじり・"
        "翼型キャンバー・水平尾翼/垂直尾翼の連成・地面効果に対応します。";
    t.run_caption = "現在の機体をVLM(Katz)解析";
    t.running_text = "渦格子を作成しています…";
    t.failure_title = "VLM(Katz)解析エラー";
    t.save_title = "VLM(Katz) 解析結果をCSV保存";
    t.csv_name = "vlm_katz.csv";
    t.result_height = 150;
    t.failure_box = false;
    t.table_headers = {"2y/b", "y [m]", "コード [m]", "断面cl", "c·cl [m]", "Γ [m²/s]", "誘導角 [°]"};
    return t;
}

std::vector<PlotPage> katz_pages() {
    return {{"span", "右半翼分布", "右半翼分布  ― 断面cl  ― c·cl/MAC  ― 誘導角", lattice_look()},
            {"history", "非定常 CL 履歴", "非定常 CL 履歴(突然発進)", lattice_look()}};
}

// The steady lift the sudden start tends to: that of the main wing alone
// without sideslip, as the unsteady run has it, not that of the airframe.
double steady_wing_cl(const KatzVLMResult& r) {
    if (std::isfinite(r.unsteady_steady_cl)) return r.unsteady_steady_cl;
    return r.surfaces.contains("main_wing") ? r.surfaces.at("main_wing").CL : r.cl;
}

// The lattice's near-field induced drag (the Kutta-Joukowski force of the
// induced velocity at the bound segments) of a planar wing alone in free
// flight below CL²/(πA), which no planar wing's induced drag is under (Munk;
// e above SPAN_EFFICIENCY_LIMIT): no induced drag to show. The sum falls
// apart beside a chord step a few millimetres wide (e 1.15 to 1.37 at 12 to
// 48 strips on a planar wing whose far field gives 0.96 to 0.97) and on a
// swept wing of few chordwise panels (1.014 at 25° on 4 × 24). With the
// tails the figure holds their drag too, and their span and height bound it
// otherwise; on a wing with dihedral, or over the ground, e may pass 1.
bool near_field_below_munk(const KatzVLMResult& r, bool planar, bool ground) {
    if (!planar || ground || r.surfaces.size() != 1) return false;
    const double least = r.cl * r.cl / (std::numbers::pi * r.aspect_ratio * SPAN_EFFICIENCY_LIMIT);
    return std::isfinite(least) && r.cdi < least;
}

inline constexpr const char* NEAR_FIELD_BELOW_MUNK_NOTE =
    "※ 近傍場の CDi は平面翼の下限 CL²/(πA) を下回ったため表示しません。誘導抗力は後流(Trefftz 面)の値です。";

std::string summary_of(const KatzVLMResult& r, bool planar) {
    const int nc = r.mesh ? r.mesh->nx : 0;
    const int ns = r.mesh ? r.mesh->ny / 2 : 0;
    const bool ground = !std::isnan(r.ground_height);
    const bool near_field_shown = !near_field_below_munk(r, planar, ground);
    std::string text = "Katz VLM  パネル " + std::to_string(r.panels) + "  Nc=" + std::to_string(nc) +
                       "  Ns=" + std::to_string(ns) + "  ";
    text += ground ? "地面高さ " + format_real(r.ground_height, 2) +
                         " m (h/b=" + format_real(r.ground_height / std::max(r.span, 1e-9), 3) + ")"
                   : "自由飛行";
    text += "\nCL       " + format_real_field(r.cl, 10, 5) + "   CLα      " + format_real_field(r.cl_alpha, 9, 4) +
            " 1/rad   α0L " + format_real_field(r.alpha_zero_deg, 7, 3) + " °";
    // In ground effect e counts the image wake too and may exceed 1 on any wing.
    std::string efficiency = ground ? span_efficiency_text(r.span_efficiency, true) + "(地面効果込み)"
                                    : span_efficiency_text(r.span_efficiency, planar);
    text += "\nCDi遠方  " + format_real_field(r.cdi_trefftz, 10, 6) + "   CDi近傍  " +
            format_real_field(near_field_shown ? r.cdi : std::numeric_limits<double>::quiet_NaN(), 9, 6) +
            "   翼幅効率 e " + efficiency;
    text += "\nCm(翼根c/4)" + format_real_field(r.cm, 9, 5) + "   中立点   " + format_real_field(r.neutral_point, 9, 4) +
            " MAC   CY " + format_real_field(r.cy, 8, 5);
    text += "\n揚力     " + format_real_field(r.lift, 10, 2) + " N   誘導抗力 " + format_real_field(r.induced_drag, 9, 3) +
            " N   S=" + format_real(r.area, 3) + " m²  AR=" + format_real(r.aspect_ratio, 2);
    for (const auto& [name, s] : r.surfaces) {
        text += cformat("\n  %-16s CL=", name.c_str()) + format_real_field(s.CL, 9, 5) + "  CY=" +
                format_real_field(s.CY, 9, 5) + cformat("  パネル %4d", s.panels);
    }
    if (r.unsteady.size() > 1) {
        const katz::UnsteadyStep& last = r.unsteady.back();
        const double travel = last.time * r.speed / std::max(r.mac, 1e-9);
        // The ratio to the steady lift, of either sign; none where the steady lift vanishes.
        const double steady = steady_wing_cl(r);
        const std::string ratio = std::abs(steady) > 1e-9 ? format_real(last.cl / steady, 3) : std::string("—");
        text += "\n非定常 " + std::to_string(r.unsteady.size()) + " ステップ  移動 " + format_real(travel, 2) +
                " MAC で CL=" + format_real(last.cl, 4) + " (定常比 " + ratio + ")";
    }
    if (!ground) text += planar_efficiency_note(r.span_efficiency, planar);
    if (!near_field_shown) text += std::string("\n") + NEAR_FIELD_BELOW_MUNK_NOTE;
    if (r.camber_fallback) text += "\n" + std::string(airfoil_source::OUTLINE_FALLBACK_NOTE);
    return text;
}

std::vector<std::vector<std::string>> strip_table(const KatzVLMResult& r) {
    std::vector<std::vector<std::string>> rows;
    for (Eigen::Index k = 0; k < r.y.size(); ++k) {
        rows.push_back({format_real(2.0 * r.y[k] / std::max(r.span, 1e-9), 5), format_real(r.y[k], 4),
                        format_real(r.chord[k], 4), format_real(r.cl_strip[k], 6), format_real(r.ccl[k], 6),
                        format_real(r.gamma_strip[k], 6), format_real(degrees(r.alpha_ind[k]), 5)});
    }
    return rows;
}

OutcomePtr present(KatzVLMResult r, bool planar) {
    using namespace plot_colors;
    auto result = std::make_shared<const KatzVLMResult>(std::move(r));
    const KatzVLMResult& k = *result;
    auto out = std::make_shared<SpanLoadingOutcome>();
    out->record = result;
    out->summary = summary_of(k, planar);
    out->table_rows = strip_table(k);

    // The right half wing: the second half of the strips.
    const Eigen::Index half = k.y.size() / 2, right = k.y.size() - half;
    const Eigen::VectorXd eta = 2.0 * k.y.tail(right) / std::max(k.span, 1e-9);
    const Eigen::VectorXd ccl_mac = k.ccl.tail(right) / std::max(k.mac, 1e-9);
    const Eigen::VectorXd angle = k.alpha_ind.tail(right) * (180.0 / std::numbers::pi);
    out->pages.insert_or_assign(
        "span", curve_page(eta,
                           {curve(k.cl_strip.tail(right), "断面cl", BLUE), curve(ccl_mac, "c·cl/MAC", GREEN),
                            curve(angle, "誘導角[°]", ORANGE_RED)},
                           "無次元スパン位置 2y/b [-]", "cl・c·cl/MAC [-]・誘導角 [°]"));
    if (k.unsteady.size() > 1) {
        Eigen::VectorXd travel(static_cast<Eigen::Index>(k.unsteady.size())), cl(travel.size());
        for (size_t i = 0; i < k.unsteady.size(); ++i) {
            travel[i] = k.unsteady[i].time * k.speed / std::max(k.mac, 1e-9);
            cl[i] = k.unsteady[i].cl;
        }
        out->pages.insert_or_assign(
            "history",
            curve_page(travel,
                       {curve(cl, "CL(t)", PURPLE),
                        curve(Eigen::VectorXd::Constant(cl.size(), steady_wing_cl(k)), "定常 CL", BLUE)},
                       "移動距離 [MAC]", "揚力係数 CL [-]"));
    }

    out->csv_rows = titled_csv("VLM(Katz) 解析結果", out->summary, katz_texts().table_headers, out->table_rows);

    set_lattice_overlay(*out, k.overlay_fields(), "VLM(Katz)", k.cl, k.cdi_trefftz);
    return out;
}

class KatzMethod final : public BasicMethod {
public:
    KatzMethod() : BasicMethod(katz_texts(), katz_pages()) {}

    QDoubleSpinBox* build_conditions(SpanLoadingTab&, QFormLayout& form) override {
        alpha_ = add_row(form, "迎角 α:", double_box(3.0, -15.0, 20.0, QStringLiteral(" °"), 2, 0.5));
        beta_ = add_row(form, "横滑り角 β:", double_box(0.0, -20.0, 20.0, QStringLiteral(" °"), 2, 0.5));
        speed_ = add_row(form, "速度:", double_box(12.0, 1.0, 80.0, QStringLiteral(" m/s"), 1, 0.5));
        rho_ = add_row(form, "空気密度:", double_box(1.225, 0.5, 1.5, QStringLiteral(" kg/m³"), 3, 0.005));
        chordwise = add_row(form, "コード方向パネル数 Nc:", integer_box(4, 1, 16));
        spanwise = add_row(form, "半翼スパン方向パネル数 Ns:", integer_box(12, 4, 60, 2));
        ground_ = add_row(form, "地面高さ(翼根1/4c):", double_box(0.0, 0.0, 50.0, QStringLiteral(" m"), 2, 0.25));
        ground_->setSpecialValueText(QStringLiteral("自由飛行"));
        keep_number_text_whole(ground_);
        steps_ = add_row(form, "非定常ステップ数:", integer_box(30, 5, 120, 5));
        auto check = [&form](const char* text, bool on) {
            auto* box = new QCheckBox(QString::fromUtf8(text));
            box->setChecked(on);
            form.addRow(box);  // across both columns: the captions are longer than a field
            return box;
        };
        camber_ = check("翼型キャンバーを境界条件に入れる", true);
        tails_ = check("尾翼を連成する(全機)", true);
        fin_ = check("垂直尾翼も入れる(横滑り解析)", false);
        cosine_ = check("翼幅方向を余弦分割", false);
        unsteady_ = check("非定常(No.16 突然発進)も計算", false);
        return alpha_;
    }

    std::string take_target(const aircraft::AircraftSpec& airframe) override { return stages_line(airframe); }
    QSpinBox* chordwise_count() const override { return chordwise; }
    QSpinBox* spanwise_count() const override { return spanwise; }

    // The tail surfaces that the lattice builds with the wing (with the
    // tails on), as large and where the airframe has them, and the wing's
    // place before them: a tail changed during a run changes its lift,
    // pitching moment and neutral point. They count whatever the boxes say,
    // so that a box changed during the run is told as a change of the
    // conditions.
    std::vector<double> other_inputs(const aircraft::AircraftSpec& airframe) const override {
        const Eigen::Vector3d wing = aircraft::wing_origin(airframe);
        std::vector<double> out{wing.x(), wing.y(), wing.z()};
        for (const aircraft::TailPlanform& p : {aircraft::h_tail_planform(airframe), aircraft::fin_planform(airframe)}) {
            out.insert(out.end(), {p.span_m, p.root_chord_m, p.tip_chord_m, p.sweep_deg, p.dihedral_deg,
                                   p.root_quarter_chord.x(), p.root_quarter_chord.y(), p.root_quarter_chord.z()});
        }
        return out;
    }

    SpanLoadingJob prepare(aircraft::AircraftSpec airframe) const override {
        KatzOptions o = options();
        o.progress = &SpanLoadingWorker::report;
        o.cancel = &SpanLoadingWorker::stop_requested;
        return [airframe = std::move(airframe), o] {
            return naming_failures([&] { return present(katz::analyze(airframe, o), planar_wing(airframe)); });
        };
    }

    // The settings of a run as the form holds them now.
    KatzOptions options() const {
        KatzOptions o;
        o.alpha_deg = alpha_->value();
        o.beta_deg = beta_->value();
        o.speed = speed_->value();
        o.rho = rho_->value();
        o.n_chord = chordwise->value();
        o.n_span = spanwise->value();
        o.camber = camber_->isChecked();
        o.tails = tails_->isChecked();
        o.fin = fin_->isChecked() || std::abs(o.beta_deg) > 1e-06;
        if (ground_->value() > 0.0) o.ground_height = ground_->value();
        o.cosine = cosine_->isChecked();
        o.unsteady = unsteady_->isChecked();
        o.steps = steps_->value();
        return o;
    }

    // Followed by hosts that preview the lattice size.
    QSpinBox* chordwise = nullptr;
    QSpinBox* spanwise = nullptr;

private:
    QDoubleSpinBox* alpha_ = nullptr;
    QDoubleSpinBox* beta_ = nullptr;
    QDoubleSpinBox* speed_ = nullptr;
    QDoubleSpinBox* rho_ = nullptr;
    QDoubleSpinBox* ground_ = nullptr;
    QSpinBox* steps_ = nullptr;
    QCheckBox* camber_ = nullptr;
    QCheckBox* tails_ = nullptr;
    QCheckBox* fin_ = nullptr;
    QCheckBox* cosine_ = nullptr;
    QCheckBox* unsteady_ = nullptr;
};

}  // namespace

std::unique_ptr<SpanLoadingMethod> katz_method() { return std::make_unique<KatzMethod>(); }

}  // namespace halvane::wing
