#include "wing/weissinger_l_method.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "common/field_range.h"
#include "wing/lattice_services.h"

namespace halvane::wing::weissinger_l_method {

using Eigen::MatrixXd;
using Eigen::VectorXd;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double PI = std::numbers::pi;

inline constexpr const char* COUNT_NEGATIVE = "選点数 m と積分点数 M は 0 以上にしてください。";

// cos(νπ/(n+1)) and sin(νπ/(n+1)), ν = 1 … n, exactly mirror-symmetric
// about the middle (which is 0 for an odd n).
void mirrored_angles(int n, VectorXd& cosine, VectorXd& sine) {
    cosine.resize(n);
    sine.resize(n);
    for (int k = 0; k < n; ++k) {
        const int mirror = n - 1 - k;
        if (mirror < k) {
            cosine[k] = -cosine[mirror];
            sine[k] = sine[mirror];
        } else if (mirror == k) {
            cosine[k] = 0.0;
            sine[k] = 1.0;
        } else {
            const double phi = (k + 1.0) * PI / (n + 1.0);
            cosine[k] = std::cos(phi);
            sine[k] = std::sin(phi);
        }
    }
}

}  // namespace

PiecewiseWing stations_from_airframe(const aircraft::AircraftSpec& airframe, std::optional<double> zero_lift_deg,
                                     double lift_curve_slope) {
    std::vector<WingStation> stations;
    for (const weissinger::AirframeBreak& b : weissinger::airframe_breaks(airframe, zero_lift_deg, lift_curve_slope)) {
        stations.push_back({b.y, b.chord, b.x_quarter, b.twist_deg, b.alpha0_deg, b.cl_alpha});
    }
    return PiecewiseWing(std::move(stations));
}

VectorXd l_function(double sweep_rad, double span_chord, double y_bar, const VectorXd& eta_bar) {
    const double t = std::tan(sweep_rad);
    const double lam = span_chord;
    const double ya = std::abs(y_bar);
    const double right_den = 1.0 + lam * (ya - y_bar) * t;  // 1 on the right half-wing
    const double left_den = 1.0 + lam * (ya + y_bar) * t;   // 1 on the left half-wing
    const double root_term =
        2.0 * t * std::sqrt((1.0 + lam * ya * t) * (1.0 + lam * ya * t) + (lam * y_bar) * (lam * y_bar)) /
        (right_den * left_den);
    VectorXd out(eta_bar.size());
    for (Eigen::Index k = 0; k < eta_bar.size(); ++k) {
        const double eta = eta_bar[k];
        const double d = y_bar - eta;
        if (std::abs(d) < 1e-10) {
            // The limits as the vortex reaches the downwash point.
            out[k] = eta < 0.0 ? root_term - t : t;
            continue;
        }
        const double ld = lam * d;
        if (eta < 0.0) {
            const double a = 1.0 + lam * (ya + eta) * t;
            out[k] = std::sqrt(a * a + ld * ld) / (ld * left_den) - 1.0 / ld + root_term;
        } else {
            const double a = 1.0 + lam * (ya - eta) * t;
            out[k] = -1.0 / ld + std::sqrt(a * a + ld * ld) / (ld * right_den);
        }
    }
    return out;
}

double l_function(double sweep_rad, double span_chord, double y_bar, double eta_bar) {
    return l_function(sweep_rad, span_chord, y_bar, VectorXd::Constant(1, eta_bar))[0];
}

LSolution solve_series(const PiecewiseWing& wing, double alpha_deg, int m_in, int integration,
                       const std::string& sweep, const PercentProgress& progress, const CancelTest& cancel) {
    if (m_in < 0 || integration < 0) throw InvalidValue(COUNT_NEGATIVE);
    const weissinger::Ticker tick(progress, cancel, STOP_TEXT);
    if (m_in > MAX_STATIONS) {
        throw InvalidValue(value_refusal("Weissinger-L解析の 選点数 m", m_in,
                                         "0 以上 " + std::to_string(MAX_STATIONS) + " 以下にしてください"));
    }
    if (integration > MAX_INTEGRATION) {
        throw InvalidValue(value_refusal("Weissinger-L解析の 積分点数 M", integration,
                                         "0 以上 " + std::to_string(MAX_INTEGRATION) + " 以下にしてください"));
    }
    const int m = m_in % 2 == 0 ? m_in + 1 : m_in;
    // The trapezoidal rule over the O + 1 intervals of θ meets the m sine
    // terms of G only with O ≥ m: fewer points alias the upper terms (m 7,
    // M 2 lifts the glider 12 % too much; m 41, M 4 to 8 loses the lift of a
    // narrow-rooted wing entirely).
    if (integration != 0 && integration < m) {
        throw InvalidValue(value_refusal("Weissinger-L解析の 積分点数 M", integration,
                                         "0 (自動 m+2) か選点数 m = " + std::to_string(m) + " 以上にしてください"));
    }
    const int order = integration != 0 ? integration : m + 2;
    const double b = wing.span();

    VectorXd y_bar, sin_phi;
    mirrored_angles(m, y_bar, sin_phi);
    LSolution out;
    out.y = 0.5 * b * y_bar;
    const weissinger::Sections at = wing.evaluate(out.y);
    out.chord = at.chord;
    out.twist = at.twist_deg;
    out.alpha0 = at.alpha0_deg;
    const VectorXd lam = b / at.chord.array();
    out.sweep_deg.resize(m);
    const double equivalent = wing.equivalent_quarter_chord_sweep_deg();
    for (int j = 0; j < m; ++j) {
        out.sweep_deg[j] = sweep == "equivalent" ? equivalent : wing.local_quarter_chord_sweep_deg(out.y[j]);
    }
    VectorXd eta, sin_theta;
    mirrored_angles(order, eta, sin_theta);

    tick(25, "Multhopp 係数と L 関数を計算中…（m=" + std::to_string(m) + ", M=" + std::to_string(order) + "）");

    // Column ν of f_theta, f_zero and f_pi: dG/dθ at θ_k, 0 and π of the
    // sine series through the unit value at station ν.
    MatrixXd sin_part(m, m);  // row μ, column ν
    MatrixXd cos_theta(m, order);
    VectorXd cos_pi(m);
    for (int mu = 1; mu <= m; ++mu) {
        const double weight = 2.0 * mu / (m + 1.0);
        for (int nu = 1; nu <= m; ++nu) sin_part(mu - 1, nu - 1) = weight * std::sin(mu * nu * PI / (m + 1.0));
        for (int k = 1; k <= order; ++k) cos_theta(mu - 1, k - 1) = std::cos(mu * k * PI / (order + 1.0));
        cos_pi[mu - 1] = mu % 2 == 0 ? 1.0 : -1.0;
    }
    const MatrixXd f_theta = sin_part.transpose() * cos_theta;  // m × O
    const VectorXd f_zero = sin_part.colwise().sum().transpose();
    const VectorXd f_pi = sin_part.transpose() * cos_pi;

    MatrixXd bmat = MatrixXd::Zero(m, m);
    for (int j = 0; j < m; ++j) {
        for (int i = 0; i < m; ++i) {
            if (i == j) {
                bmat(j, i) = (m + 1.0) / (4.0 * sin_phi[j]);
            } else if ((i - j) % 2 != 0) {
                const double dc = y_bar[i] - y_bar[j];
                bmat(j, i) = sin_phi[i] / ((m + 1.0) * dc * dc);
            }
        }
    }

    MatrixXd gmat(m, m);
    const double factor = -1.0 / (2.0 * (order + 1.0));
    for (int j = 0; j < m; ++j) {
        tick.stop_if_asked();
        const double phi = radians(out.sweep_deg[j]);
        const double l_zero = l_function(phi, lam[j], y_bar[j], 1.0);
        const double l_pi = l_function(phi, lam[j], y_bar[j], -1.0);
        const VectorXd l_r = l_function(phi, lam[j], y_bar[j], eta);
        gmat.row(j) = (factor * (0.5 * (l_zero * f_zero + l_pi * f_pi) + f_theta * l_r)).transpose();
        if (tick.reports()) tick(25.0 + 35.0 * (j + 1) / m);
    }

    tick(64, "連立方程式を解いています…");
    MatrixXd amat(m, m);
    for (int j = 0; j < m; ++j) {
        const double scale = b / (2.0 * at.chord[j]);
        for (int i = 0; i < m; ++i) {
            amat(j, i) = i == j ? (bmat(j, j) + scale * gmat(j, j)) / b : (scale * gmat(j, i) - bmat(j, i)) / b;
        }
    }
    const weissinger::InfluenceSystem system(std::move(amat));
    out.condition = system.condition_number();
    auto rhs = [&](double angle) -> VectorXd {
        return (angle + out.twist.array() - out.alpha0.array()) * (PI / 180.0);
    };
    const VectorXd r = rhs(alpha_deg);
    out.load = system.solve(r);
    out.residual = system.residual(out.load, r);
    out.load_delta = system.solve(rhs(alpha_deg + 1.0));
    out.stations = m;
    return out;
}

LSolution solve_biot(const PiecewiseWing& wing, double alpha_deg, double speed, int n_panels,
                     const std::string& spacing, double wake_length_spans, const PercentProgress& progress,
                     const CancelTest& cancel) {
    const weissinger::Ticker tick(progress, cancel, STOP_TEXT);
    const weissinger::HorseshoeLattice h =
        weissinger::horseshoe_lattice(wing, "Weissinger-L解析の", n_panels, spacing, wake_length_spans,
                                      [&](Eigen::Index n) {
                                          tick(25, "c/4 の馬蹄渦と 3/4 コードの選点を配置中…（" + std::to_string(n) + " 本）");
                                          tick(40, "影響係数を計算中…");
                                      });
    tick(64, "連立方程式を解いています…");
    const weissinger::Sections& s = h.sections;
    auto rhs = [&](double angle) -> VectorXd {
        return -speed * (angle + s.twist_deg.array() - s.alpha0_deg.array()) * (PI / 180.0);
    };
    LSolution out;
    const VectorXd r = rhs(alpha_deg);
    out.load = h.system->solve(r);
    out.residual = h.system->residual(out.load, r);
    out.load_delta = h.system->solve(rhs(alpha_deg + 1.0));
    out.condition = h.system->condition_number();
    out.y = h.middle;
    out.chord = s.chord;
    out.twist = s.twist_deg;
    out.alpha0 = s.alpha0_deg;
    out.sweep_deg.resize(h.middle.size());
    for (Eigen::Index k = 0; k < h.middle.size(); ++k) out.sweep_deg[k] = wing.local_quarter_chord_sweep_deg(h.middle[k]);
    out.stations = static_cast<int>(h.middle.size());
    out.edges = h.edges;
    return out;
}

namespace {

// The Trefftz-plane drag of the horseshoes: their circulations with the
// trailing vortices at the panel edges.
double horseshoe_trefftz_drag(const LSolution& data, const VectorXd& gamma, double rho, double v) {
    // The points in ascending y.
    const Eigen::Index n = data.y.size();
    std::vector<Eigen::Index> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), Eigen::Index{0});
    std::stable_sort(order.begin(), order.end(), [&](Eigen::Index a, Eigen::Index c) { return data.y[a] < data.y[c]; });
    VectorXd gamma_sorted(n);
    for (Eigen::Index k = 0; k < n; ++k) gamma_sorted[k] = gamma[order[static_cast<size_t>(k)]];
    return lattice::trefftz_from_wake(*data.edges, VectorXd::Zero(data.edges->size()), gamma_sorted, rho, v).drag;
}

// The Trefftz-plane drag of the series: the loading c·cl at the m stations
// θ_ν = νπ/(m + 1) is the sine series 4b Σ A_n sin nθ exactly, whose drag
// coefficient is πA Σ n A_n². (Strips between the stations, their Γ held
// constant, made e 1.03 at 11 stations and 1.005 at 21 on a rectangular
// wing, above what a planar wing can reach.)
double series_trefftz_drag(const LSolution& data, const VectorXd& ccl, double b, double q, double area) {
    const Eigen::Index m = data.y.size();
    VectorXd theta(m);
    for (Eigen::Index k = 0; k < m; ++k) theta[k] = std::acos(std::clamp(2.0 * data.y[k] / b, -1.0, 1.0));
    double sum = 0.0;
    for (Eigen::Index n = 1; n <= m; ++n) {
        double a = 0.0;
        for (Eigen::Index k = 0; k < m; ++k) a += ccl[k] / (4.0 * b) * std::sin(static_cast<double>(n) * theta[k]);
        a *= 2.0 / static_cast<double>(m + 1);
        sum += static_cast<double>(n) * a * a;
    }
    return PI * (b * b / area) * sum * q * area;
}

}  // namespace

std::shared_ptr<const WeissingerLResult> analyze(const aircraft::AircraftSpec& airframe,
                                                 const WeissingerLSettings& settings, const PercentProgress& progress,
                                                 const CancelTest& cancel) {
    auto wing = std::make_shared<const PiecewiseWing>(
        stations_from_airframe(airframe, settings.zero_lift_deg, settings.lift_curve_slope));
    weissinger::check_inputs(airframe, settings.alpha_deg, settings.speed, settings.rho, settings.zero_lift_deg,
                             settings.lift_curve_slope);
    const weissinger::Ticker report(progress, {}, STOP_TEXT);
    report.report(10, "c/4 線と局所アスペクト比を作成中…");
    const bool biot = settings.mode == BIOT;
    const double v = settings.speed;
    const LSolution data =
        biot ? solve_biot(*wing, settings.alpha_deg, v, settings.n_panels, settings.spacing, 100.0, progress, cancel)
             : solve_series(*wing, settings.alpha_deg, settings.stations, settings.integration, settings.sweep,
                            progress, cancel);
    report.report(80, "揚力・誘導抗力・分布をまとめています…");

    const double area = wing->area();
    const double b = wing->span();
    const double q = 0.5 * settings.rho * v * v;
    VectorXd gamma, ccl, ccl_delta, width;
    if (biot) {
        gamma = data.load;
        ccl = 2.0 * data.load / v;
        ccl_delta = 2.0 * data.load_delta / v;
        const VectorXd& e = *data.edges;
        width = e.tail(e.size() - 1) - e.head(e.size() - 1);
    } else {
        gamma = 0.5 * v * data.load;
        ccl = data.load;
        ccl_delta = data.load_delta;
        const double step = 0.5 * b * PI / (data.stations + 1.0);
        width = data.y.unaryExpr([&](double y) { return step * std::sin(std::acos(std::clamp(2.0 * y / b, -1.0, 1.0))); });
    }
    const double cl = ccl.dot(width) / area;
    const double cl_1 = ccl_delta.dot(width) / area;
    const VectorXd cl_local = ccl.cwiseQuotient(data.chord);
    const double slope = (cl_1 - cl) / radians(1.0);
    const double cl_zero = cl - slope * radians(settings.alpha_deg);
    const VectorXd geometric = (settings.alpha_deg + data.twist.array() - data.alpha0.array()).matrix();
    const VectorXd alpha_induced = geometric - cl_local / TWO_PI * (180.0 / PI);
    const double cdi_paper =
        (alpha_induced * (PI / 180.0)).array().sin().matrix().cwiseProduct(ccl).dot(width) / area;

    const double drag = biot ? horseshoe_trefftz_drag(data, gamma, settings.rho, v)
                             : series_trefftz_drag(data, ccl, b, q, area);
    const double cdi_trefftz = drag / (q * area);

    auto r = std::make_shared<WeissingerLResult>();
    r->mode = settings.mode;
    r->alpha_deg = settings.alpha_deg;
    r->speed = v;
    r->rho = settings.rho;
    r->cl = cl;
    r->cdi = cdi_paper;
    r->cdi_trefftz = cdi_trefftz;
    r->cl_alpha = slope;
    r->cl_zero = cl_zero;
    r->alpha_zero_deg = std::abs(slope) > 1e-9 ? -degrees(cl_zero / slope) : NaN;
    r->aspect_ratio = wing->aspect_ratio();
    r->span_efficiency = cdi_trefftz > 1e-12 ? cl * cl / (PI * r->aspect_ratio * cdi_trefftz) : NaN;
    r->lift = q * area * cl;
    r->induced_drag = drag;
    r->center_of_pressure = weissinger::right_half_centre(data.y, ccl.cwiseProduct(width), 0.5 * b);
    r->sweep_quarter_deg = wing->equivalent_quarter_chord_sweep_deg();
    r->area = area;
    r->span = b;
    r->cbar = wing->mean_aerodynamic_chord();
    r->stations = data.stations;
    r->condition_number = data.condition;
    r->residual_norm = data.residual;
    r->y = data.y;
    r->chord = data.chord;
    r->gamma = gamma;
    r->cl_strip = cl_local;
    r->ccl = ccl;
    r->alpha_induced_deg = alpha_induced;
    r->alpha_effective_deg = geometric - alpha_induced;
    r->local_sweep_deg = data.sweep_deg;
    r->wing = std::move(wing);
    return r;
}

}  // namespace halvane::wing::weissinger_l_method
