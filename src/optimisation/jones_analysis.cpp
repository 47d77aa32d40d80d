#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>

#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "optimisation/jones.h"
#include "optimisation/jones_xfoil_auto.h"

namespace halvane::jones {

const std::vector<Version> VERSIONS = {
    {"basic", "1. Jones 2次最適荷重（循環・揚力・吹き下ろし・誘導抗力）"},
    {"multistage", "2. Jones 荷重 ＋ 多段平面形（局所 Cl・Reynolds 数）"},
    {"xfoil_auto", "3. 非線形揚力線＋ポーラでコードを自動設計"},
};

namespace {

double real_setting(const JonesSettings& settings, const std::string& key, double fallback) {
    const auto it = settings.find(key);
    if (it == settings.end()) return fallback;
    if (const auto* d = std::get_if<double>(&it->second)) return *d;
    if (const auto* text = std::get_if<std::string>(&it->second)) {
        if (const auto v = parse_double(*text)) return *v;
        throw InvalidValue("could not convert string to float: '" + *text + "'");
    }
    throw InvalidValue("設定 " + key + " は数値ではありません");
}

long long whole_setting(const JonesSettings& settings, const std::string& key, long long fallback) {
    const auto it = settings.find(key);
    if (it == settings.end()) return fallback;
    return trunc_to_int(real_setting(settings, key, 0.0));
}

std::string text_setting(const JonesSettings& settings, const std::string& key, const std::string& fallback) {
    const auto it = settings.find(key);
    if (it == settings.end()) return fallback;
    if (const auto* text = std::get_if<std::string>(&it->second)) return *text;
    if (const auto* d = std::get_if<double>(&it->second)) return format_repr(*d);
    return fallback;
}

std::string F(double v, int d) { return format_fixed(v, d); }
std::string E(double v, int d) { return format_real(v, d, 'e'); }
std::string signed_E(double v, int d) { return std::isnan(v) ? "+nan" : format_real(v, d, 'e', true); }
std::string signed_F(double v, int d) { return std::isnan(v) ? "+nan" : format_real(v, d, 'f', true); }
std::string G0(double v) { return group_thousands(static_cast<long long>(round_half_even(v))); }

double finite_min(const ArrayXd& a) {
    double m = INFINITY;
    for (double v : a)
        if (!std::isnan(v)) m = std::min(m, v);
    return m;
}

double finite_max(const ArrayXd& a) {
    double m = -INFINITY;
    for (double v : a)
        if (!std::isnan(v)) m = std::max(m, v);
    return m;
}

// Why the planform version refuses a planform with a break station of no chord.
constexpr const char* ZERO_CHORD_STATION =
    "多段平面形に翼弦長が 0 の折れ点があります（とがった翼端など）。そこでは局所 Cl が求まらないので、翼弦長を正の値にしてください";

// A value that must be a positive number: not-a-number and infinities fail too.
bool positive_finite(double v) { return std::isfinite(v) && v > 0.0; }

std::string join(const std::vector<std::string>& lines, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? separator : "") + lines[i];
    return out;
}

}  // namespace

JonesResult run_jones(const aircraft::AircraftSpec& spec, const JonesSettings& settings,
                      const JonesProgress& progress, const std::function<bool()>& is_cancelled) {
    const auto report = [&](int percent, const char* message) {
        if (progress) progress(percent, message);
    };
    const auto cancelled = [&] { return is_cancelled && is_cancelled(); };
    // 1. Common part.
    if (!available()) throw FileNotFound("Jones 解析の計算エンジンが見つかりません: ");
    const std::string version = text_setting(settings, "version", "basic");
    const auto row = std::find_if(VERSIONS.begin(), VERSIONS.end(), [&](const Version& v) { return version == v.key; });
    if (row == VERSIONS.end()) throw InvalidValue("未知の計算法です: " + version);
    const double lift = real_setting(settings, "lift_kgf", 0.0) * GRAVITY;
    const double weight = real_setting(settings, "wing_weight_kgf", 0.0) * GRAVITY;
    if (!positive_finite(lift) || !positive_finite(weight)) throw InvalidValue("目標揚力と翼構造重量は正の値にしてください");
    FlightCondition flight;
    flight.rho = real_setting(settings, "rho", 1.225);
    flight.velocity = real_setting(settings, "speed_mps", 8.0);
    flight.mu = real_setting(settings, "mu", 1.81e-05);
    if (!positive_finite(flight.rho) || !positive_finite(flight.velocity) || !positive_finite(flight.mu))
        throw InvalidValue("速度・空気密度・粘性係数は正の有限な値にしてください");
    double k;
    if (text_setting(settings, "k_mode", "elliptical") == "direct") {
        k = real_setting(settings, "k_value", 0.0);
        if (!positive_finite(k)) throw InvalidValue("k は正の値にしてください");
    } else {
        const double reference = real_setting(settings, "k_reference_m", 0.0);
        if (!positive_finite(reference)) throw InvalidValue("基準の半翼幅(楕円解)は正の値にしてください");
        k = calibrate_k_from_elliptical_reference(lift, weight, reference);
    }
    double s = real_setting(settings, "semi_span_m", 0.0);
    if (s == 0.0) s = 0.5 * spec.span_m;
    if (!positive_finite(s)) throw InvalidValue("半翼幅は正の値にしてください");
    const JonesCase c{lift, weight, s, k, flight};
    const auto [A1, A3] = coefficients(c);
    const double s_ell = elliptical_semi_span(lift, weight, k);
    const double s_stat = stationary_semi_span(lift, weight, k);
    const double di_ell = induced_drag(JonesCase{lift, weight, s_ell, k, flight});
    const int points = static_cast<int>(std::max<long long>(21, whole_setting(settings, "points", 401)));
    report(10, "Jones の最適荷重 (A-18)(A-22)(A-23) を求めています…");

    JonesResult r;
    r.version = version;
    r.label = row->label;
    r.A1 = A1;
    r.A3 = A3;
    r.k = k;
    r.semi_span = s;
    r.lift = lift;
    r.wing_weight = weight;
    r.induced_drag = induced_drag(c);
    r.s_elliptical = s_ell;
    r.s_stationary = s_stat;
    r.di_elliptical = di_ell;
    const ArrayMap sampled = sample(c, points);
    r.y = sampled.at("y");
    r.gamma = sampled.at("gamma");
    r.lift_per_span = sampled.at("lift_per_span");
    r.downwash = sampled.at("downwash");
    r.local_induced_drag = sampled.at("local_induced_drag_per_span");

    // The report's coefficients, without the round-off of a zero A₃.
    const auto [A1_shown, A3_shown] = shown_coefficients(A1, A3);
    const double ratio = std::fabs(A1_shown) > 1e-15 ? A3_shown / A1_shown : NAN;
    std::vector<std::string> lines = {
        "原田 1G12「構造重量を制約条件とする誘導抵抗最小翼平面形の解析解」",
        "計算法: " + r.label,
        "目標揚力 L = " + F(lift, 2) + " N (" + F(lift / GRAVITY, 2) + " kgf)   翼構造重量 W = " + F(weight, 2) + " N (" +
            F(weight / GRAVITY, 2) + " kgf)",
        "速度 V = " + F(flight.velocity, 2) + " m/s   ρ = " + F(flight.rho, 4) + " kg/m³   動粘性係数 μ = " +
            E(flight.mu, 3) + " Pa·s",
        "比例定数 k = " + E(k, 6) + "   半翼幅 s = " + F(s, 4) + " m (翼幅 " + F(2 * s, 3) + " m)",
        "A₁ = " + signed_E(A1_shown, 6) + "   A₃ = " + signed_E(A3_shown, 6) + "   （A₃/A₁ = " + signed_F(ratio, 5) + "）",
        "誘導抵抗 Dᵢ = " + F(r.induced_drag, 5) + " N",
        "楕円解の半翼幅 (A-25) " + F(s_ell, 4) + " m  → Dᵢ = " + F(di_ell, 5) + " N （今回はその " +
            F(r.induced_drag / std::max(di_ell, 1e-12) * 100.0, 2) + " %）",
        "定常点の半翼幅 (A-24) " + F(s_stat, 4) + " m （楕円解の " + F(s_stat / std::max(s_ell, 1e-12), 6) +
            " 倍 = √(3/2)）",
    };
    if (version == "basic") {
        r.log = join(lines, "\n");
        report(100, "Jones 2次最適荷重の計算が終わりました");
        return r;
    }

    // 2. Planform step.
    const auto [y_half, chord_half] = planform_stations(spec, s);
    if (y_half.size() < 2) throw InvalidValue("多段平面形の折れ点が足りません");
    std::vector<std::string> items;
    for (Eigen::Index i = 0; i < y_half.size(); ++i)
        items.push_back("y=" + F(y_half[i], 3) + " m, c=" + F(chord_half[i], 3) + " m");
    lines.push_back("多段平面形: " + std::to_string(y_half.size()) + " 点  " + join(items, "  "));
    if (cancelled()) return r;

    if (version == "multistage") {
        // A plain taper may end in a point (a tip chord of 0, which the
        // airframe allows): there the loading asks for an unbounded local Cl,
        // and the planform is refused in the window's words, not the
        // planform check's.
        if (!(chord_half > 0.0).all()) throw InvalidValue(ZERO_CHORD_STATION);
        report(50, "多段平面形へ Jones 荷重を載せています…");
        const MultiStagePlanform wing(std::vector<double>(y_half.begin(), y_half.end()),
                                      std::vector<double>(chord_half.begin(), chord_half.end()));
        const PlanformAnalysis data = analyze(c, wing, points);
        r.y = data.y;
        r.gamma = data.gamma;
        r.lift_per_span = data.lift_per_span;
        r.downwash = data.downwash;
        r.chord = data.chord;
        r.cl = data.cl;
        r.reynolds = data.reynolds;
        r.local_induced_drag = flight.rho * r.downwash * r.gamma;
        r.area = data.area;
        r.aspect_ratio = data.AR;
        r.station_y = y_half;
        r.station_chord = chord_half;
        lines.push_back("翼面積 S = " + F(*r.area, 4) + " m²   アスペクト比 AR = " + F(*r.aspect_ratio, 4));
        lines.push_back("局所 Cl = " + F(finite_min(*r.cl), 4) + " 〜 " + F(finite_max(*r.cl), 4));
        lines.push_back("Reynolds 数 = " + G0(finite_min(*r.reynolds)) + " 〜 " + G0(finite_max(*r.reynolds)));
        lines.push_back(
            "※Jones の解は循環分布を決めるもので、コード分布は一意に決まりません。ここは機体の多段平面形へ荷重を載せて局所 Cl と Re を見ています。");
        r.log = join(lines, "\n");
        report(100, "多段平面形への適用が終わりました");
        return r;
    }

    // 4. Version xfoil_auto.
    report(30, "ポーラを読み込んでいます…");
    std::shared_ptr<const XFoilPolarFamily> family;
    if (const auto it = settings.find("polar_family"); it != settings.end())
        if (const auto* given = std::get_if<std::shared_ptr<const XFoilPolarFamily>>(&it->second)) family = *given;
    std::vector<std::string> files;
    if (const auto it = settings.find("polar_files"); it != settings.end())
        if (const auto* list = std::get_if<std::vector<std::string>>(&it->second))
            for (const auto& f : *list)
                if (!f.empty()) files.push_back(f);
    std::string polar_note;
    if (family) {
        const ArrayXd re = family->reynolds_values();
        std::vector<std::string> values;
        for (double v : re) values.push_back(G0(v));
        polar_note = "XFOIL 解析のポーラ " + std::to_string(re.size()) + " 本  Re = " + join(values, ", ");
        if (family->airfoils.size() > 1)
            polar_note += "（区間の翼型 " + join(family->airfoils, ", ") + " はレイノルズ数だけで混ぜて使います）";
    } else if (!files.empty()) {
        family = std::make_shared<const XFoilPolarFamily>(XFoilPolarFamily::from_xfoil_files(files));
        std::vector<std::string> names;
        for (const auto& f : files) names.push_back(std::filesystem::path(f).filename().string());
        polar_note = "XFOIL ポーラ " + std::to_string(files.size()) + " 本: " + join(names, ", ");
    } else {
        family = std::make_shared<const XFoilPolarFamily>(synthetic_polar_family());
        polar_note =
            "検証用の合成ポーラ（XFOIL の実データではありません。「XFOIL解析」を押すと機体の翼型とレイノルズ数でXFOIL を回して実データを使います）";
    }
    lines.push_back(polar_note);
    if (cancelled()) return r;
    report(45, "非線形揚力線とコードの反復を回しています…");
    const StationGeometry initial{std::vector<double>(y_half.begin(), y_half.end()),
                                  std::vector<double>(chord_half.begin(), chord_half.end()), std::nullopt, std::nullopt};
    AutoChordOptions options;
    const double alpha = real_setting(settings, "alpha_deg", 5.0);
    options.min_chord = real_setting(settings, "min_chord_m", 0.15);
    options.m = static_cast<int>(whole_setting(settings, "terms_m", 21));
    options.M = static_cast<int>(whole_setting(settings, "quad_M", 61));
    // 40 steps left the default glider's design short of its tolerance
    // (change 5.9e-3 against 2e-3); it settles within 100.
    options.outer_max_iter = static_cast<int>(whole_setting(settings, "outer_max_iter", AutoChordOptions{}.outer_max_iter));
    // The design may take long: it reports each outer step and can be stopped
    // between them, which returns the record as a stop at a check point does.
    options.progress = [&](int step, int most) {
        if (progress)
            progress(45 + 50 * step / std::max(most, 1),
                     "非線形揚力線とコードの反復を回しています… (" + std::to_string(step) + "/" + std::to_string(most) + ")");
    };
    options.cancel = cancelled;
    AutoChordResult design;
    try {
        design = auto_chord_for_jones(c, *family, alpha, initial, options);
    } catch (const Cancelled&) {
        return r;
    }
    const NonlinearResult& inner = design.final_nonlinear;
    std::vector<Eigen::Index> order(static_cast<size_t>(inner.y.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](Eigen::Index a, Eigen::Index b) { return inner.y[a] < inner.y[b]; });
    const auto ordered = [&](const ArrayXd& v) {
        ArrayXd out(v.size());
        for (size_t i = 0; i < order.size(); ++i) out[static_cast<Eigen::Index>(i)] = v[order[i]];
        return out;
    };
    r.y = ordered(inner.y);
    r.gamma = ordered(inner.gamma);
    r.chord = ordered(inner.chord);
    r.cl = ordered(inner.cl);
    r.reynolds = ordered(inner.reynolds);
    r.lift_per_span = flight.rho * flight.velocity * r.gamma;
    r.downwash = downwash(r.y, c);
    r.local_induced_drag = flight.rho * r.downwash * r.gamma;
    r.station_y = design.y_half;
    r.station_chord = design.chord_half;
    r.station_chord_initial = chord_half;
    r.converged = design.outer.converged() && inner.convergence.converged();
    r.iterations = design.outer.iterations();
    r.rel_error = design.outer.last_residual();
    if (!design.outer.converged()) r.convergence_message = "コード反復: " + design.outer.message();
    else if (!inner.convergence.converged()) r.convergence_message = "非線形揚力線: " + inner.convergence.message();
    double area = 0.0;
    for (Eigen::Index i = 0; i + 1 < design.y_half.size(); ++i)
        area += (design.y_half[i + 1] - design.y_half[i]) * (design.chord_half[i] + design.chord_half[i + 1]) / 2.0;
    r.area = 2.0 * area;
    r.aspect_ratio = std::pow(2.0 * s, 2) / std::max(*r.area, 1e-12);
    const char* outer_state = design.outer.converged() ? "収束" : "未収束";
    lines.push_back("外側(コード)反復 " + std::to_string(design.outer.iterations()) + " 回  " + outer_state + "  相対差 " +
                    E(design.outer.last_residual(), 3) + "  目標循環との最大相対差 " + E(design.loading_error, 3) +
                    (design.sign_mismatches ? "  目標と符号の逆な揚力の点 " + std::to_string(design.sign_mismatches)
                                            : std::string()) +
                    (design.capped_stations ? "  上限のコードで止まった点 " + std::to_string(design.capped_stations)
                                            : std::string()));
    lines.push_back("内側(非線形揚力線) " + std::to_string(inner.convergence.iterations()) + " 回  " +
                    (inner.convergence.converged() ? "収束" : "未収束") + "  相対差 " +
                    E(inner.convergence.last_residual(), 3));
    lines.push_back("翼面積 S = " + F(*r.area, 4) + " m²   アスペクト比 AR = " + F(*r.aspect_ratio, 4));
    std::vector<std::string> designed;
    for (Eigen::Index i = 0; i < design.y_half.size(); ++i)
        designed.push_back("y=" + F(design.y_half[i], 2) + " m → " + F(design.chord_half[i], 3) + " m");
    lines.push_back("設計されたコード分布:  " + join(designed, "  "));
    lines.push_back("反復は Wickenheiser & Garcia の非線形揚力線を内側に、c = 2s·G_Jones/Cl を外側に置いています。");
    r.log = join(lines, "\n");
    report(100, "コード自動設計が終わりました");
    return r;
}

}  // namespace halvane::jones
