// The paper's checks, the verification summary and the results report of
// the Moriguchi engine.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <numbers>
#include <ostream>

#include "airfoil_theory/moriguchi1938.h"
#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/number_text.h"

namespace halvane::moriguchi {

namespace {

constexpr double kPi = std::numbers::pi;
// The coefficient that note (6) of the paper doubts.
constexpr int THEODORSEN_A_SUSPECT = 7;

Json optional_entry(const std::map<int, double>& table, int n) {
    const auto it = table.find(n);
    return it == table.end() ? Json(nullptr) : Json(it->second);
}

double max_abs_difference(const Samples& a, const Samples& b) {
    double best = std::fabs(a[0] - b[0]);
    for (Eigen::Index r = 1; r < a.size(); ++r) best = std::max(best, std::fabs(a[r] - b[r]));
    return best;
}

Samples grid(Eigen::Index n) {
    Samples z(n);
    for (Eigen::Index r = 0; r < n; ++r) z[r] = (2.0 * kPi * static_cast<double>(r)) / static_cast<double>(n);
    return z;
}

}  // namespace

const std::map<int, double> PRINTED_LAMBDA = {{1, 3.157}, {2, 1.539}, {3, 0.981}, {4, 0.688}, {5, 0.5},
                                              {6, 0.363}, {7, 0.255}, {8, 0.162}, {9, 0.0792}};
const std::map<int, double> PRINTED_LAMBDA_PI_OVER_M = {{1, 0.992}, {2, 0.484}, {3, 0.308}, {4, 0.216}, {5, 0.157},
                                                        {6, 0.114}, {7, 0.08},  {8, 0.051}, {9, 0.025}};
const std::map<int, double> THEODORSEN_A = {{1, 1.091}, {2, 0.494}, {3, 0.313}, {4, 0.217}, {5, 0.158},
                                            {6, 0.115}, {7, 0.088}, {8, 0.051}, {9, 0.025}};

// ---------------------------------------------------------------------------
// Quadrature table, Morris and Joukowski checks

Json check_p228_table(int m) {
    Json rows = Json::array();
    for (int n = 1; n <= m - 1; ++n) {
        Json row = Json::object();
        row["n"] = n;
        row["lambda_computed"] = lambda_coeff(n, m);
        row["lambda_printed"] = optional_entry(PRINTED_LAMBDA, n);
        row["lambda_pi_over_m_computed"] = lambda_pi_over_m(n, m);
        row["lambda_pi_over_m_printed"] = optional_entry(PRINTED_LAMBDA_PI_OVER_M, n);
        row["theodorsen_a"] = optional_entry(THEODORSEN_A, n);
        if (!row["lambda_printed"].is_null())
            row["err_lambda_vs_printed"] =
                std::fabs(row["lambda_computed"].get<double>() - row["lambda_printed"].get<double>());
        if (!row["theodorsen_a"].is_null())
            row["diff_vs_theodorsen"] =
                std::fabs(row["lambda_pi_over_m_computed"].get<double>() - row["theodorsen_a"].get<double>());
        rows.push_back(std::move(row));
    }

    const Json* target = nullptr;
    Json neighbours = Json::array();
    double max_printing = -INFINITY;
    bool any_printing = false;
    for (const Json& row : rows) {
        const int n = row.at("n").get<int>();
        if (row.contains("err_lambda_vs_printed")) {
            const double e = row.at("err_lambda_vs_printed").get<double>();
            if (!any_printing || e > max_printing) max_printing = e;
            any_printing = true;
        }
        if (!target && n == THEODORSEN_A_SUSPECT) target = &row;
        if (n >= 2 && row.contains("diff_vs_theodorsen") &&
            (n == THEODORSEN_A_SUSPECT - 1 || n == THEODORSEN_A_SUSPECT + 1))
            neighbours.push_back(row.at("diff_vs_theodorsen"));
    }
    if (!target || !any_printing) throw InvalidValue("p.228 の表に a_7 の行がありません (m は 8 以上)");

    double floor = 1e-12;
    for (const Json& d : neighbours) floor = std::max(floor, d.get<double>());
    const double note6 = target->at("diff_vs_theodorsen").get<double>();

    Json out = Json::object();
    out["m"] = m;
    out["rows"] = rows;
    out["max_printing_error_lambda"] = max_printing;
    out["note6_target"] = "a_" + std::to_string(THEODORSEN_A_SUSPECT);
    out["note6_diff"] = note6;
    out["note6_neighbour_diffs"] = neighbours;
    out["note6_supported"] = note6 > 3 * floor;
    return out;
}

double morris_eta0(double eps) {
    if (!(0.0 < eps && eps < 0.5)) throw InvalidValue("ε は 0 < ε < 0.5 でなければならない");
    const auto f = [eps](double eta) { return std::sinh(eta) - eps * (std::cosh(eta) + std::cosh(2 * eta)); };
    const double first = std::log((1 - eps) / eps);
    const double step = 0.25;

    double lo = first;
    bool found = false;
    for (int i = 0; i < 400; ++i) {
        if (f(lo) > 0) {
            found = true;
            break;
        }
        lo = lo - step;
        if (lo <= 0) throw InvalidValue("この ε では正の大きい根が存在しない");
    }
    if (!found) throw InvalidValue("f > 0 の點が見つからない");

    double hi = first;
    found = false;
    for (int i = 0; i < 400; ++i) {
        if (f(hi) < 0) {
            found = true;
            break;
        }
        hi = hi + step;
        if (hi > 300.0) throw InvalidValue("f < 0 の點が見つからない");
    }
    if (!found) throw InvalidValue("f < 0 の點が見つからない");

    for (int i = 0; i < 300; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (f(mid) > 0)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

Json morris_contradiction(double eps, double a, double V) {
    const double eta0 = morris_eta0(eps);
    const double dz = 2 * a * (std::sinh(eta0) - eps * (std::cosh(eta0) + std::cosh(2 * eta0)));
    const double dOmega = 2 * a * V * ((1 - eps) * std::sinh(eta0) - eps * std::sinh(2 * eta0));
    const double identity = 2 * a * V * eps * (std::exp(-eta0) + std::exp(-2 * eta0));
    const double z0 = 2 * a * (std::cosh(eta0) - eps * std::sinh(eta0) * (1 + std::cosh(eta0)));
    Json out = Json::object();
    out["eps"] = eps;
    out["eta0"] = eta0;
    out["exp_eta0"] = std::exp(eta0);
    out["one_over_eps"] = 1.0 / eps;
    out["dz_deta_at_eta0"] = dz;
    out["dOmega_deta_at_eta0"] = dOmega;
    out["dOmega_deta_identity"] = identity;
    out["identity_error"] = std::fabs(dOmega - identity);
    out["z0"] = z0;
    out["z0_asymptotic"] = 2.0 * a / (4.0 * eps);
    return out;
}

Json joukowski_check(const Joukowski& jk, int m, int iterations) {
    const Circle exact = jk.exact();
    Json out = Json::object();
    out["exact"] = Json{{"A", exact.A}, {"B", exact.B}, {"K", exact.K}, {"beta", exact.beta}};
    out["exact_beta_deg"] = degrees(exact.beta);
    for (const char* fit : {"paper", "fourier"}) {
        const MappingResult r = solve_airfoil(jk, {.m = m, .iterations = iterations, .fit = fit});
        Json f = Json::object();
        f["A"] = r.A;
        f["B"] = r.B;
        f["K"] = r.K;
        f["beta_deg"] = r.beta_deg();
        f["residual_X"] = r.residual_X;
        f["err_A"] = std::fabs(r.A - exact.A);
        f["err_B"] = std::fabs(r.B - exact.B);
        f["err_K"] = std::fabs(r.K - exact.K);
        f["err_beta"] = std::fabs(r.beta - exact.beta);
        out[fit] = std::move(f);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Elliptic exactness check and verification summary

Json elliptic_exact_check(double k0, double l0, int m) {
    if (m < 1) throw InvalidValue("m は正の整数でなければならない");
    const Samples zeta = grid(2 * static_cast<Eigen::Index>(m));
    const Samples x = k0 * zeta.cos();
    const Samples y = l0 * zeta.sin();
    const Samples I = conjugate_exact(y);
    const Samples J = conjugate_exact(x);
    const Samples Iq = conjugate_quadrature(y);
    const Samples X = x + I, Y = y - J;
    const Circle c = fit_circle(X, Y);
    const double sum = k0 + l0;
    Json out = Json::object();
    out["err_I"] = max_abs_difference(I, l0 * zeta.cos());
    out["err_J"] = max_abs_difference(J, -k0 * zeta.sin());
    out["err_I_quadrature"] = max_abs_difference(Iq, l0 * zeta.cos());
    out["err_X"] = max_abs_difference(X, sum * zeta.cos());
    out["err_Y"] = max_abs_difference(Y, sum * zeta.sin());
    out["A"] = c.A;
    out["B"] = c.B;
    out["K"] = c.K;
    out["K_expected"] = sum;
    out["beta"] = c.beta;
    return out;
}

Json verify() {
    Json out = Json::object();
    out["p228_table"] = check_p228_table(10);

    const Samples z = grid(64);
    const Samples y = 0.3 * z.cos() + 0.2 * (2 * z).sin() - 0.1 * (3 * z).cos();
    const Samples E = conjugate_exact(y), Q = conjugate_quadrature(y), T = conjugate_trapezoid(y);
    out["quadrature"] = Json{{"max_err_lambda_formula_vs_exact", max_abs_difference(Q, E)},
                             {"max_err_trapezoid_vs_lambda_formula", max_abs_difference(T, Q)}};

    out["elliptic"] = elliptic_exact_check();
    out["joukowski"] = joukowski_check();

    Json rows = Json::array();
    for (const double h : {0.02, 0.04, 0.06}) {
        const double tb = thin_airfoil_tan_beta(detail::parabolic_camber(h));
        rows.push_back(Json{{"h", h}, {"tan_beta", tb}, {"expected", -2.0 * h}, {"error", std::fabs(tb + 2.0 * h)}});
    }
    out["thin_airfoil_circular_arc"] = rows;
    out["morris"] = morris_contradiction(0.05);
    return out;
}

// ---------------------------------------------------------------------------
// Paper results report

const Json& paper() {
    static const Json record = [] {
        Json p = Json::object();
        p["author"] = "森口繁一 (Shigeichi Moriguchi)";
        p["title"] = "二次元ポテンシャル論に關する事 ―― 翼型の特性計算法 ――";
        p["journal"] = "日本航空學會誌";
        p["volume"] = 5;
        p["number"] = 35;
        p["pages"] = "223-230";
        p["year"] = 1938;
        p["date_submitted"] = "昭和13年1月31日";
        Json refs = Json::object();
        refs["2"] = "J. Morris, Phil. Mag. 23(156), 757 (1937)";
        refs["3"] = "T. Theodorsen & I. E. Garrick, NACA TR 452 (1933)";
        refs["4"] = "守屋富次郎, 本誌 5(33), 7 (1938)";
        refs["5"] = "H. Glauert, ARC R&M 910";
        p["references"] = std::move(refs);
        return p;
    }();
    return record;
}

Json compute_all(int m, int iterations, bool with_arrays) {
    const MappingResult mapping = solve_airfoil(NACA4412, {.m = m, .iterations = iterations});
    const MoriyaResult moriya = tan_beta_moriya(NACA4412, m);
    const double tan_thin = thin_airfoil_tan_beta(NACA4412);

    Json lift = Json::array();
    for (const double deg : {-4.0, 0.0, 4.0, 8.0}) {
        const double a = radians(deg);
        Json entry = Json::object();
        entry["alpha_deg"] = degrees(a);
        entry["Gamma"] = circulation(a, mapping.K, mapping.beta);
        entry["C_a"] = lift_coefficient(a, mapping.K, mapping.beta, 1.0);
        lift.push_back(std::move(entry));
    }

    const Samples d = detail::contour_derivative(mapping);
    const Eigen::Index count =
        std::min({mapping.zeta.size(), mapping.x.size(), mapping.y.size(), d.size()});
    Json surface = Json::array();
    for (Eigen::Index r = 0; r < count; ++r) {
        if (!with_arrays && r % 10 != 0) continue;
        const Fghk q = fghk(mapping.zeta[r], mapping.K, mapping.beta, d[r]);
        Json entry = Json::object();
        entry["zeta"] = mapping.zeta[r];
        entry["x"] = mapping.x[r];
        entry["y"] = mapping.y[r];
        entry["v_over_V"] = velocity_ratio(mapping.zeta[r], 0.0, mapping.K, mapping.beta, d[r]);
        entry["f"] = q.f;
        entry["g"] = q.g;
        entry["h"] = q.h;
        entry["k"] = q.k;
        surface.push_back(std::move(entry));
    }

    const double r_over_c = 1.1019 * NACA4412.thickness() * NACA4412.thickness();

    Json out = Json::object();
    out["paper"] = paper();
    out["naca4412_mapping"] = mapping.to_dict(with_arrays);
    out["zero_lift_angle_deg"] = Json{{"successive_approximation", mapping.beta_deg()},
                                      {"moriya_formula", moriya.beta_deg},
                                      {"moriya_formula_reduced", moriya.beta_reduced_deg},
                                      {"thin_airfoil_theory", degrees(std::atan(tan_thin))}};
    out["moriya_formula"] = moriya.to_json();
    out["thin_airfoil"] = Json{{"tan_beta", tan_thin}, {"beta_deg", degrees(std::atan(tan_thin))}};
    out["lift"] = std::move(lift);
    out["surface_velocity_alpha0"] = std::move(surface);
    const double le = le_slope(r_over_c);
    out["leading_edge"] = Json{{"r_over_c_naca4412", r_over_c}, {"dy_dzeta_LE", le}, {"dy_dzeta_TE", te_slope()}};
    out["verification"] = verify();
    return out;
}

Json main(const std::string& path) { return main(path, std::cout); }

Json main(const std::string& path, std::ostream& out) {
    Json results = compute_all();
    save_file(path, dump_json(results, JsonStyle{.ensure_ascii = false, .indent = 2}));

    const Json& V = results["verification"];
    const Json& N = results["naca4412_mapping"];
    const Json& L = results["leading_edge"];
    const auto num = [](const Json& j) { return j.get<double>(); };
    const auto g3 = [&](const Json& j) { return format_g(num(j), 3); };
    const auto e = [&](const Json& j, int decimals) { return cformat("%.*e", decimals, num(j)); };
    const auto f = [&](const Json& j, int decimals) { return format_fixed(num(j), decimals); };
    std::vector<std::string> lines;

    lines.push_back("=== 檢證 ===");
    const Json& table = V["p228_table"];
    lines.push_back("[p.228] λ_n 計算値 vs 印刷値 最大差       : " + g3(table["max_printing_error_lambda"]));
    std::string neighbours = "[";
    for (size_t i = 0; i < table["note6_neighbour_diffs"].size(); ++i)
        neighbours += (i ? ", '" : "'") + e(table["note6_neighbour_diffs"][i], 1) + "'";
    neighbours += "]";
    lines.push_back("[p.228] 註(6) |λ₇π/10 - a₇| = " + g3(table["note6_diff"]) + " / 近傍 " + neighbours +
                    " → 疑義は支持: " + (table["note6_supported"].get<bool>() ? "True" : "False"));
    lines.push_back("[p.228] λ_n 公式 vs 厳密共軛 最大誤差     : " +
                    g3(V["quadrature"]["max_err_lambda_formula_vs_exact"]));
    lines.push_back("[p.227] 臺形則 vs λ_n 公式 最大誤差       : " +
                    g3(V["quadrature"]["max_err_trapezoid_vs_lambda_formula"]));
    const Json& ell = V["elliptic"];
    const double ell_max =
        std::max({num(ell["err_I"]), num(ell["err_J"]), num(ell["err_X"]), num(ell["err_Y"])});
    lines.push_back("[p.229] 楕圓翼型 I,J,X,Y 最大誤差         : " + format_g(ell_max, 3) + " (K=" + f(ell["K"], 6) +
                    ", 理論 " + f(ell["K_expected"], 6) + ")");
    const Json& jk = V["joukowski"];
    lines.push_back("[p.227] Joukowski 厳密解 β=" + f(jk["exact_beta_deg"], 6) + "°, K=" + f(jk["exact"]["K"], 9));
    for (const char* fit : {"paper", "fourier"}) {
        const Json& E = jk[fit];
        lines.push_back(cformat("        fit=%-7s", fit) + " err_A=" + e(E["err_A"], 1) + " err_K=" + e(E["err_K"], 1) +
                        " err_β=" + e(E["err_beta"], 1) + " 殘差=" + e(E["residual_X"], 1));
    }
    for (const Json& C : V["thin_airfoil_circular_arc"]) {
        lines.push_back("[p.229] 圓弧キャンバー h=" + format_repr(num(C["h"])) + ": tanβ=" + f(C["tan_beta"], 6) +
                        " (古典解 " + f(C["expected"], 6) + ", 誤差 " + e(C["error"], 1) + ")");
    }
    const Json& M = V["morris"];
    lines.push_back("[p.224] Morris η₀=" + f(M["eta0"], 6) + "  e^η₀=" + f(M["exp_eta0"], 4) + " vs 1/ε=" +
                    f(M["one_over_eps"], 4));
    lines.push_back("        dz/dη=" + e(M["dz_deta_at_eta0"], 2) + " (≒0) だが dΩ₁/dη=" +
                    f(M["dOmega_deta_at_eta0"], 6) + " (≠0) → 矛盾");
    lines.push_back("        z₀=" + f(M["z0"], 4) + " vs 漸近値 2a/4ε=" + f(M["z0_asymptotic"], 4));

    lines.push_back("\n=== NACA 4412 (p.227 の作例) ===");
    lines.push_back("逐次近似 " + std::to_string(N["iterations"].get<int>()) + " 回: A=" + f(N["A"], 6) +
                    " B=" + f(N["B"], 6) + " K=" + f(N["K"], 6) + " β=" + f(N["beta_deg"], 4) + "°");
    const Json& hist = N["residual_history"];
    lines.push_back("殘差 max|X-(A+Kcos(ζ+β))|: 第一近似 " + e(hist[0], 2) + " → 一回後 " + e(hist[1], 2) +
                    " → 最終 " + e(hist[hist.size() - 1], 2) + "   （原文「一囘で充分滿足な結果」）");
    lines.push_back("零揚力角 β [deg]");
    for (const auto& [key, value] : results["zero_lift_angle_deg"].items())
        lines.push_back(cformat("    %-28s %9.4f", key.c_str(), num(value)));
    lines.push_back("揚力傾斜 dC_a/dα = 4πK/c = " + format_fixed(4 * kPi * num(N["K"]), 4) + " /rad (薄翼 2π = " +
                    format_fixed(2 * kPi, 4) + ")");
    lines.push_back("前縁 (dy/dζ₀)_LE = √(rK₀) = " + f(L["dy_dzeta_LE"], 6) + "  (r/c=" +
                    f(L["r_over_c_naca4412"], 5) + "),  後縁 (dy/dζ₀)_TE = " + format_repr(num(L["dy_dzeta_TE"])));
    lines.push_back("\n→ " + path + " に書き出しました");

    for (const std::string& line : lines) out << line << '\n';
    out.flush();
    return results;
}

}  // namespace halvane::moriguchi
