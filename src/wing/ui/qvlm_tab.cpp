#include "wing/ui/qvlm_tab.h"

#include <QDoubleSpinBox>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "airfoil/airfoil_source.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "wing/qvlm_airframe.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/span_loading_methods.h"

namespace halvane::wing {

namespace {

QvlmSolver& registered_solver() {
    static QvlmSolver solver = qvlm_airframe_solution;
    return solver;
}

SpanLoadingTexts qvlm_texts() {
    SpanLoadingTexts t;
    t.caption = "QVLM";
    t.description =
        "Lan, 1974 準渦格子法（QVLM）で薄翼3次元解析を行います。\n"
        "多段平面形、後退角、ねじり、選択翼型のキャンバー線を境界条件へ反映します。";
    t.run_caption = "現在のグライダーをQVLM解析";
    t.running_text = "QVLM影響係数行列を構築しています…";
    t.failure_title = "QVLM解析エラー";
    t.save_title = "QVLM（Lan 1974 準連続渦格子法）解析結果";
    t.csv_name = "vlm_qvlm.csv";
    t.result_height = 122;
    t.failure_box = false;
    t.table_headers = {"2y/b", "y [m]", "コード [m]", "断面CL", "CT", "断面CDi", "LE係数C"};
    return t;
}

std::vector<PlotPage> qvlm_pages() {
    return {{"span", "右半翼分布", "右半翼分布  ― 断面CL   ― 断面CDi", lattice_look()}};
}

// Right-aligned in `width` with `decimals` fixed decimals; NaN as "nan".
std::string field(int width, int decimals, double value) { return format_real_field(value, width, decimals); }

std::vector<std::vector<std::string>> strip_table(const qvlm::Wing3DResult& r) {
    const double b = r.planform.b();
    std::vector<std::vector<std::string>> rows;
    for (Eigen::Index i = 0; i < r.y.size(); ++i)
        rows.push_back({format_real(2.0 * r.y[i] / b, 5), format_real(r.y[i], 4), format_real(r.chord[i], 4),
                        format_real(r.cl[i], 6), format_real(r.ct[i], 6), format_real(r.cdi[i], 7),
                        format_real(r.C[i], 6)});
    return rows;
}

// A series over its largest magnitude (floored at 1e-9): the plot compares shapes.
Eigen::VectorXd by_peak(const Eigen::VectorXd& v) {
    const double peak = v.size() ? std::max(v.cwiseAbs().maxCoeff(), 1e-9) : 1.0;
    return v / peak;
}

OutcomePtr present(qvlm::Wing3DResult r) {
    using namespace plot_colors;
    auto result = std::make_shared<const qvlm::Wing3DResult>(std::move(r));
    const qvlm::Wing3DResult& q = *result;
    auto out = std::make_shared<SpanLoadingOutcome>();
    out->record = result;
    out->summary = qvlm_summary(q);
    out->table_rows = strip_table(q);
    const Eigen::VectorXd eta = 2.0 * q.y / q.planform.b();
    out->pages.insert_or_assign("span", curve_page(eta,
                                                   {curve(by_peak(q.cl), "断面CL", BLUE),
                                                    curve(by_peak(q.cdi), "断面CDi", ORANGE_RED)},
                                                   "無次元スパン位置 2y/b [-]", "最大値に対する比 [-]"));
    out->csv_rows = titled_csv("QVLM（Lan 1974 準連続渦格子法）解析結果", out->summary, qvlm_texts().table_headers,
                               out->table_rows);
    ResultFields fields;
    fields.set("y", q.y).set("chord", q.chord).set("cl", q.cl);
    set_lattice_overlay(*out, std::move(fields), "QVLM (Lan 1974)", q.CL, q.CDi, {},
                        {{"空力中心", format_real(q.ac, 4) + " MAC"}});
    return out;
}

class QvlmMethod final : public BasicMethod {
public:
    QvlmMethod() : BasicMethod(qvlm_texts(), qvlm_pages()) {}

    QDoubleSpinBox* build_conditions(SpanLoadingTab&, QFormLayout& form) override {
        alpha_ = add_row(form, "迎角:", double_box(3.0, -15.0, 20.0, QStringLiteral(" °"), 1, 0.5));
        speed_ = add_row(form, "速度:", double_box(12.0, 1.0, 80.0, QStringLiteral(" m/s"), 1, 1.0));
        rho_ = add_row(form, "空気密度:", double_box(1.225, 0.5, 1.5, QStringLiteral(" kg/m³"), 3, 0.005));
        mach_ = add_row(form, "Mach数:", double_box(0.035, 0.0, 0.85, QString(), 3, 0.01));
        chordwise_ = add_row(form, "コード方向渦数 Nc:", integer_box(6, 2, 20, 1));
        spanwise_ = add_row(form, "半翼スパン方向格子数 Ns:", integer_box(24, 8, 80, 2));
        multhopp_ = add_row(form, "Multhopp分割数:", integer_box(31, 9, 101, 2));
        return alpha_;
    }

    std::string take_target(const aircraft::AircraftSpec& airframe) override { return stages_line(airframe); }
    QSpinBox* chordwise_count() const override { return chordwise_; }
    QSpinBox* spanwise_count() const override { return spanwise_; }

    SpanLoadingJob prepare(aircraft::AircraftSpec airframe) const override {
        QvlmSettings s;
        s.alpha_deg = alpha_->value();
        s.speed = speed_->value();
        s.rho = rho_->value();
        s.mach = mach_->value();
        s.chordwise = chordwise_->value();
        s.spanwise = spanwise_->value();
        s.multhopp = multhopp_->value();
        QvlmSolver solver = registered_solver();
        return [airframe = std::move(airframe), s, solver]() -> OutcomePtr {
            qvlm::Wing3DResult r = solver(airframe, s);
            r.speed = s.speed;
            r.rho = s.rho;
            r.unknown_count = static_cast<long>(r.strips.size()) * (r.N + 1);
            SpanLoadingWorker::report(95, "近方・遠方誘導抗力と分布を集計中…");
            return present(std::move(r));
        };
    }

private:
    QDoubleSpinBox* alpha_ = nullptr;
    QDoubleSpinBox* speed_ = nullptr;
    QDoubleSpinBox* rho_ = nullptr;
    QDoubleSpinBox* mach_ = nullptr;
    QSpinBox* chordwise_ = nullptr;
    QSpinBox* spanwise_ = nullptr;
    QSpinBox* multhopp_ = nullptr;
};

}  // namespace

void set_qvlm_solver(QvlmSolver solver) { registered_solver() = solver ? std::move(solver) : qvlm_airframe_solution; }

qvlm::Wing3DResult qvlm_airframe_solution(const aircraft::AircraftSpec& airframe, const QvlmSettings& s) {
    SpanLoadingWorker::report(8, "多段平面形をQVLM格子へ変換中…");
    const qvlm::Planform planform = qvlm::planform_from_airframe(airframe, s.spanwise);
    const qvlm::AirframeCamberSlope slope = qvlm::camber_slope_from_airframe(airframe, planform);
    if (SpanLoadingWorker::stop_requested()) throw Cancelled("QVLM解析を停止しました");
    SpanLoadingWorker::report(18, "準連続渦格子の影響係数を計算中…");
    qvlm::Wing3DResult result = qvlm::solve_wing(planform, s.chordwise, radians(s.alpha_deg), s.mach, s.multhopp, slope);
    result.camber_fallback = slope.camber_fallback();
    return result;
}

std::string qvlm_summary(const qvlm::Wing3DResult& r) {
    const double nan = std::nan("");
    const double ratio = std::abs(r.CDi) > 1e-12 ? r.CDii / r.CDi : nan;
    const double ar = r.planform.AR();
    const double e = r.CDi > 1e-12 ? r.CL * r.CL / (std::numbers::pi * ar * r.CDi) : nan;
    const double speed = r.speed.value_or(nan), rho = r.rho.value_or(nan);
    const double q = 0.5 * rho * speed * speed;
    const double lift = q * r.planform.Sw() * r.CL;
    const double drag = q * r.planform.Sw() * r.CDi;
    std::string text = "Lan 1974 QVLM  未知数 " + std::to_string(r.unknown_count.value_or(0)) +
                       "  Nc=" + std::to_string(r.N) + "  Ns=" + std::to_string(r.strips.size());
    text += "\nCL       " + field(10, 6, r.CL) + "   CLα      " + field(10, 4, r.CL_alpha) + " 1/rad";
    text += "\nCm       " + field(10, 6, r.Cm) + "   Cmα      " + field(10, 4, r.Cm_alpha) + " 1/rad";
    text += "\nCDi遠方  " + field(10, 7, r.CDi) + "   CDii近方*" + field(10, 7, r.CDii);
    text += "\n近方/遠方*" + field(9, 5, ratio) + "   span効率 e " + field(10, 5, e);
    text += "\n空力中心 " + field(10, 5, r.ac) + " MAC   CT       " + field(10, 7, r.CT);
    text += "\n揚力     " + field(10, 2, lift) + " N   誘導抗力 " + field(10, 3, drag) + " N";
    text += "\n*近方値は平板収束確認用。キャンバー・ねじり機では遠方CDiを採用";
    if (r.camber_fallback) text += "\n" + std::string(airfoil_source::OUTLINE_FALLBACK_NOTE);
    return text;
}

std::unique_ptr<SpanLoadingMethod> qvlm_method() { return std::make_unique<QvlmMethod>(); }

}  // namespace halvane::wing
