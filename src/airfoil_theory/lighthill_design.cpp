#include "airfoil_theory/lighthill_design.h"

#include <climits>
#include <cmath>
#include <complex>
#include <numbers>

#include "airfoil_theory/lighthill_inverse.h"
#include "airfoil_theory/theory_adapter.h"
#include "common/data_location.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::lighthill_design {

namespace li = halvane::lighthill_inverse;
namespace ta = halvane::theory_adapter;
using cd = std::complex<double>;

namespace {

// The grid count (and harmonic orders) are read as reals and checked before
// they are truncated.
constexpr double kMaxGrid = 1 << 20;
constexpr size_t kMaxTable = 100000;

double number_of(const Json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_number() || v.is_string())
        if (const std::optional<double> d = json_item_double(v)) return *d;
    throw InvalidValue("Fourier係数が数値ではありません: " + dump_json(v, JsonStyle::compact()));
}

}  // namespace

const OrderedMap<std::string, std::string>& EQUATIONS() {
    static const OrderedMap<std::string, std::string> e = {
        {"closure", "7"}, {"reconstruct", "8"}, {"cl", "9"}, {"conjugate", "10"}, {"cm0", "48"}};
    return e;
}

std::string engine_file() { return (executable_folder() / "lighthill_inverse").string(); }

bool available() { return true; }

Eigen::ArrayXd build_log_q0(const Eigen::ArrayXd& theta, const Json& harmonics) {
    Eigen::ArrayXd sum = Eigen::ArrayXd::Zero(theta.size());
    if (!harmonics.is_array()) throw InvalidValue("Fourier係数(n, a_n, b_n)の並びが正しくありません");
    for (const Json& h : harmonics) {
        if (!h.is_array() || h.size() != 3)
            throw InvalidValue("Fourier係数は (n, a_n, b_n) の3つ組で指定してください: " + dump_json(h, JsonStyle::compact()));
        const double nv = number_of(h[0]);
        if (!std::isfinite(nv) || std::fabs(nv) > static_cast<double>(INT_MAX))
            throw InvalidValue("調和次数 n が整数の範囲にありません: " + dump_json(h[0], JsonStyle::compact()));
        const int n = static_cast<int>(std::trunc(nv));
        const double a = number_of(h[1]), b = number_of(h[2]);
        sum = (sum + a * (n * theta).cos()) + b * (n * theta).sin();
    }
    return sum;
}

Json DesignResult::to_json() const {
    const auto arr = [](const Eigen::ArrayXd& v) {
        Json a = Json::array();
        for (Eigen::Index i = 0; i < v.size(); ++i) a.push_back(v[i]);
        return a;
    };
    Json p = Json::array();
    for (const PolarEntry& e : polar) p.push_back(Json{{"alpha", e.alpha}, {"CL", e.CL}});
    Json eq = Json::object();
    for (const auto& [k, v] : equations) eq[k] = v;
    return Json{{"label", label},
                {"x", arr(x)},
                {"y", arr(y)},
                {"chord", chord},
                {"theta", arr(theta)},
                {"q0", arr(q0)},
                {"log_q0", arr(log_q0)},
                {"design_alpha_deg", design_alpha_deg},
                {"CL", CL},
                {"Cm0", Cm0},
                {"closure_mean", closure_mean},
                {"closure_cos1", closure_cos1},
                {"closure_sin1", closure_sin1},
                {"closure_max_abs", closure_max_abs},
                {"closure_geo_error", closure_geo_error},
                {"polar", p},
                {"equations", eq},
                {"notes", notes},
                {"x_chord", arr(x_chord)},
                {"y_chord", arr(y_chord)},
                {"alpha0_deg", alpha0_deg}};
}

DesignResult run_design(const Json& settings, const ProgressFn& progress) {
    if (!available()) throw FileNotFound("Lighthillコードが見つかりません: " + engine_file());
    if (progress) progress(0, 3, "log(q0) 分布を作成しています…");
    const double n_real = ta::real_setting(settings, "n_grid", 720.0);
    if (!std::isfinite(n_real) || n_real > kMaxGrid)
        throw InvalidValue("n_grid が範囲外です: " + format_repr(n_real));
    const int n_grid = n_real < 0 ? 0 : static_cast<int>(std::trunc(n_real));
    const Eigen::ArrayXd theta = li::theta_grid(n_grid);
    const Json harmonics = settings.is_object() && settings.contains("harmonics") ? settings.at("harmonics") : Json::array();
    if (!harmonics.is_array() || harmonics.empty())
        throw InvalidValue("Fourier係数(n, a_n, b_n)を1つ以上指定してください");
    for (const Json& h : harmonics) {
        if (h.is_array() && h.size() == 3) {
            const double nv = number_of(h[0]);
            if (std::isfinite(nv) && std::fabs(std::trunc(nv)) >= n_grid / 2.0)
                throw InvalidValue("調和次数 n は |n| < n_grid/2 でなければなりません（折り返します）: n=" +
                                   format_repr(std::trunc(nv)) + ", n_grid=" + std::to_string(n_grid));
        }
    }
    const Eigen::ArrayXd lq = build_log_q0(theta, harmonics);
    if (progress) progress(1, 3, "式(7)→式(10)→式(8) で翼型を再構成しています…");
    const bool enforce = ta::bool_setting(settings, "enforce_closure", false);
    li::DesignOptions options;
    options.enforce_closure = enforce;
    const li::AerofoilResult rec = li::design_from_logq0(lq, theta, options);
    if (const std::optional<std::string> problem = li::contour_problem(rec.x_raw, rec.y_raw))
        throw InvalidValue("設計された輪郭は翼型になりません（" + *problem +
                           "）。係数の符号や大きさを見直してください。");

    if (progress) progress(2, 3, "C_L–α 分布を計算しています…");
    DesignResult r;
    r.label = LABEL;
    // The chord line: from the leading edge (the point farthest from the
    // trailing edge, the first sample) to the trailing edge.
    const Eigen::Index n = rec.x_raw.size();
    const cd te(rec.x_raw[0], rec.y_raw[0]);
    cd le = te;
    for (Eigen::Index i = 0; i < n; ++i) {
        const cd p(rec.x_raw[i], rec.y_raw[i]);
        if (std::abs(p - te) > std::abs(le - te)) le = p;
    }
    const cd chord_line = te - le;
    r.x_chord.resize(n);
    r.y_chord.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const cd p = (cd(rec.x_raw[i], rec.y_raw[i]) - le) / chord_line;
        r.x_chord[i] = p.real();
        r.y_chord[i] = p.imag();
    }
    // Zero lift comes with the stream along x; against the chord that is
    // minus the chord line's inclination.
    r.alpha0_deg = -degrees(std::arg(chord_line));

    // The page keeps and draws the contour on its chord line, so its angles
    // are measured from that chord; Eq. (9) takes them from zero lift.
    const auto cl_at = [&](double alpha_chord_deg) { return rec.cl(radians(alpha_chord_deg - r.alpha0_deg)); };
    r.design_alpha_deg = ta::finite_real_setting(settings, "alpha_deg", 5.0);
    r.CL = cl_at(r.design_alpha_deg);
    r.Cm0 = rec.cm0();
    const double start = ta::finite_real_setting(settings, "alpha_start", -4.0);
    const double end = ta::finite_real_setting(settings, "alpha_end", 12.0);
    const double step = ta::finite_real_setting(settings, "alpha_step", 1.0);
    if (!(step > 0.0)) throw InvalidValue("迎角刻みは正の値でなければなりません");
    const double k = std::nearbyint((end - start) / step);
    if (!std::isfinite(k) || k + 1 > static_cast<double>(kMaxTable))
        throw InvalidValue("C_L–α 表の点数が多すぎます（迎角の範囲と刻みを見直してください）");
    const size_t count = static_cast<size_t>(std::max(k + 1.0, 1.0));
    for (size_t i = 0; i < count; ++i) {
        const double alpha = start + static_cast<double>(i) * step;
        r.polar.push_back({alpha, cl_at(alpha)});
    }

    const li::ClosureMoments& m = rec.closure_moments;
    r.closure_mean = m.mean;
    r.closure_cos1 = m.cos1;
    r.closure_sin1 = m.sin1;
    r.closure_max_abs = m.max_abs();
    r.closure_geo_error = std::abs(rec.closure_error_complex);
    const bool series_open = r.closure_max_abs > 0.001 && !enforce;
    if (series_open)
        r.notes.push_back("式(7)の閉曲条件の残差が大きめです（最大 " + cformat("%.3e", r.closure_max_abs) +
                          "）。「閉曲条件を強制」を有効にするか、n=0,1成分を含めない係数にしてください。");
    // A gap the series' own n = 0, 1 terms open does not close with more
    // divisions (a1 = 0.01: |Δz| = 2π·a1 in the theory plane at 720 points and at
    // 2,880); only the discretisation's gap does.
    if (r.closure_geo_error > 0.01 * std::max(rec.chord, 1e-09))
        r.notes.push_back("幾何形状の閉じ残差 |Δz| = " + cformat("%.3e", r.closure_geo_error) +
                          (series_open ? "（係数の n=0,1 成分によるもので、分割数を増やしても小さくなりません）。"
                                       : "（分割数を増やすと小さくなります）。"));
    if (r.notes.empty()) r.notes.push_back("式(7)の閉曲条件・幾何の閉じともに良好です。");

    r.x = rec.x;
    r.y = rec.y;
    r.chord = rec.chord;
    r.theta = rec.theta;
    r.q0 = rec.q0;
    r.log_q0 = rec.log_q0;
    r.equations = EQUATIONS();
    if (progress) progress(3, 3, "完了");
    return r;
}

}  // namespace halvane::lighthill_design
