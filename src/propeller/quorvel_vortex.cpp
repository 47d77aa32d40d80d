// The lifting-line vortex model of the three-method engine (rigid helical
// wake, straight-segment Biot-Savart influence matrices, panel loads), the
// vortex-method design after Harada and the off-design analysis.
//
// Rotor frame: x along the axis, forward (the wake trails towards -x); blade 1
// along +y; rotation from +y towards +z. Blade k lies at the angle 2 pi k / B.
#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <random>

#include "common/number_text.h"
#include "common/numeric.h"
#include "propeller/quorvel.h"

namespace halvane::quorvel {

using Eigen::Index;
using Eigen::Vector3d;

namespace {

constexpr double PI = std::numbers::pi;

[[noreturn]] void fail(const std::string& message) { throw QuorvelError(message); }

}  // namespace

QuorvelProp::Wake QuorvelProp::_wake_geometry(double uinf, double omega) const {
    const int tl = cond_.t_length;
    VectorXd time(tl + 1);
    double elapsed = 0.0;
    for (int k = 0; k <= tl; ++k) {
        // Grows from t1 towards t2 as tanh(k / (2 lambda_t)).
        const double step =
            cond_.t1 + (cond_.t2 - cond_.t1) * (1.0 - 2.0 / (1.0 + std::exp(k / cond_.lambda_t)));
        elapsed += step;
        time[k] = elapsed;
    }
    const Index lines = R_full_.size();
    Wake wake;
    wake.CPy = CPy_;
    wake.DP.resize(static_cast<size_t>(cond_.n_blades));
    for (int b = 0; b < cond_.n_blades; ++b) {
        const double blade_angle = 2.0 * PI * b / cond_.n_blades;
        std::vector<Polyline>& blade = wake.DP[static_cast<size_t>(b)];
        blade.assign(static_cast<size_t>(lines), Polyline(tl + 1, 3));
        for (int k = 0; k <= tl; ++k) {
            // Shed time[k] ago, when the blade stood omega * time[k] behind.
            const double angle = blade_angle - omega * time[k];
            const double c = std::cos(angle), s = std::sin(angle);
            for (Index i = 0; i < lines; ++i) {
                Polyline& line = blade[static_cast<size_t>(i)];
                line(k, 0) = -uinf * time[k];
                line(k, 1) = R_full_[i] * c;
                line(k, 2) = R_full_[i] * s;
            }
        }
    }
    return wake;
}

Eigen::MatrixX3d QuorvelProp::_induced_by_lines(const Vector3d& cp, const std::vector<Polyline>& DP) {
    Eigen::MatrixX3d out(static_cast<Index>(DP.size()), 3);
    for (size_t i = 0; i < DP.size(); ++i) {
        const Polyline& line = DP[i];
        Vector3d sum = Vector3d::Zero();
        if (line.rows() > 0) {
            Vector3d a = line.row(0).transpose() - cp;
            double a_len = std::max(a.norm(), 1e-12);
            for (Index k = 0; k + 1 < line.rows(); ++k) {
                const Vector3d b = line.row(k + 1).transpose() - cp;
                const double b_len = std::max(b.norm(), 1e-12);
                const Vector3d l = b - a;
                const Vector3d c = a.cross(l);
                const double s = c.squaredNorm();
                // No vortex core: a point on the segment's line gets nothing from it.
                if (s > 1e-20) {
                    const double d = (b / b_len - a / a_len).dot(l);
                    sum += c * (d / s);
                }
                a = b;
                a_len = b_len;
            }
        }
        out.row(static_cast<Index>(i)) = sum.transpose() / (4.0 * PI);
    }
    return out;
}

QuorvelProp::Influence QuorvelProp::_influence_matrices(double uinf, double omega, const Progress& progress) const {
    const int n = cond_.n_div;
    const Wake wake = _wake_geometry(uinf, omega);
    Influence inf;
    inf.CPy = wake.CPy;
    inf.K_x = MatrixXd::Zero(n, n);
    inf.K_z = MatrixXd::Zero(n, n);
    for (int i = 0; i < n; ++i) {
        const Vector3d cp(0.0, wake.CPy[i], 0.0);
        Eigen::MatrixX3d v = Eigen::MatrixX3d::Zero(R_full_.size(), 3);
        for (const auto& blade : wake.DP) v += _induced_by_lines(cp, blade);
        // Unit circulation on panel j sheds +1 along its outer line and -1
        // along its inner line, both downstream.
        for (int j = 0; j < n; ++j) {
            inf.K_x(i, j) = v(j + 1, 0) - v(j, 0);
            inf.K_z(i, j) = v(j + 1, 2) - v(j, 2);
        }
        if (progress && i % 10 == 0) progress(static_cast<int>(5.0 * i / n));
    }
    return inf;
}

QuorvelProp::ThrustPower QuorvelProp::_thrust_power(const VectorXd& CPy, const VectorXd& uu, const VectorXd& ww,
                                                    const VectorXd& GG, double uinf, double omega, double power0,
                                                    bool arrays) const {
    const Index n = GG.size();
    const double rho = cond_.rho, nu = cond_.nu, factor = cond_.factor;
    ThrustPower out;
    if (arrays) {
        out.phi.resize(n);
        out.ci.resize(n);
        out.Re.resize(n);
    }
    double T = 0.0, P = 0.0;
    for (Index j = 0; j < n; ++j) {
        const double Up = uinf - uu[j];
        const double Ut = omega * CPy[j] - ww[j];
        const double G = GG[j];
        const double CL = foil_cp_.cl[j];
        // chord 2 G / (Vi CL), so Re = chord Vi / nu = 2 G / (CL nu) and lift
        // rho Vi G dr and drag rho Vi G (CD / CL) dr: the loads need neither
        // the angle nor the speed of the inflow.
        const double Re = 2.0 * G / (CL * nu);
        double CD0 = CDs_cp_[j];
        if (factor != 0.0) CD0 += factor / (1.0 + std::exp(std::clamp(Re / 10000.0, -500.0, 500.0)));
        const double drag_share = CD0 / CL;
        const double load = rho * G * panel_width_;
        T += load * (Ut - drag_share * Up);
        P += load * (Up + drag_share * Ut) * CPy[j] * omega;
        if (arrays) {
            const double Vi = std::hypot(Up, Ut);
            out.phi[j] = std::atan2(Up, Ut);
            out.ci[j] = G == 0.0 ? 0.0 : 2.0 * G / (Vi * CL);
            out.Re[j] = Re;
        }
    }
    out.T = cond_.n_blades * T;
    out.P = cond_.n_blades * P;
    out.I = -out.T + cond_.w1 * (out.P - power0) * (out.P - power0);
    return out;
}

QuorvelResult QuorvelProp::design_harada(const Progress& progress, int max_outer, std::optional<uint64_t> seed) const {
    if (!(cond_.power > 0.0 && std::isfinite(cond_.power))) fail("設計パワーは0より大きい値にしてください。");
    const int n = cond_.n_div;
    const double V = cond_.uinf;
    const double omega = cond_.omega();
    const double P_design = cond_.power;
    std::mt19937_64 random(seed ? *seed : (uint64_t{std::random_device{}()} << 32) ^ std::random_device{}());

    const Influence inf = _influence_matrices(V, omega, progress);
    const VectorXd& CPy = inf.CPy;
    VectorXd GG = VectorXd::Constant(n, 0.2);
    double power0 = P_design;
    const int n_halvings = std::max(static_cast<int>(std::ceil(std::log2(0.02 / cond_.error))), 1);

    double P = 0.0;
    int converged_at = 0;
    VectorXd uu(n), ww(n), uu_trial(n), ww_trial(n);
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    for (int outer = 1; outer <= max_outer; ++outer) {
        double d_gamma = 0.02;
        uu.noalias() = inf.K_x * GG;
        ww.noalias() = inf.K_z * GG;
        double I = _thrust_power(CPy, uu, ww, GG, V, omega, power0, false).I;
        int counter = 0, level = 0;
        while (d_gamma > cond_.error) {
            std::shuffle(order.begin(), order.end(), random);
            for (const int i : order) {
                const auto kx = inf.K_x.col(i);
                const auto kz = inf.K_z.col(i);
                const double g0 = GG[i];
                const double g_up = g0 + d_gamma;
                GG[i] = g_up;
                uu_trial.noalias() = uu + kx * d_gamma;
                ww_trial.noalias() = ww + kz * d_gamma;
                const double I_up = _thrust_power(CPy, uu_trial, ww_trial, GG, V, omega, power0, false).I;
                const double g_dn = std::max(g0 - d_gamma, 0.0);
                const double d_dn = g_dn - g0;
                GG[i] = g_dn;
                uu_trial.noalias() = uu + kx * d_dn;
                ww_trial.noalias() = ww + kz * d_dn;
                const double I_dn = _thrust_power(CPy, uu_trial, ww_trial, GG, V, omega, power0, false).I;
                const bool up_better = I_up < I, down_better = I_dn < I;
                if (up_better && (!down_better || I_up < I_dn)) {
                    GG[i] = g_up;
                    uu += kx * d_gamma;
                    ww += kz * d_gamma;
                    I = I_up;
                } else if (down_better) {
                    GG[i] = g_dn;
                    uu += kx * d_dn;
                    ww += kz * d_dn;
                    I = I_dn;
                } else {
                    GG[i] = g0;
                }
            }
            if (++counter > 100) {
                d_gamma /= 2.0;
                counter = 0;
                ++level;
                if (progress) progress(std::min(5 + 90 * level / n_halvings, 95));
            }
        }
        P = _thrust_power(CPy, uu, ww, GG, V, omega, power0, false).P;
        if ((P_design - P) * (P_design - P) <= 0.5) {
            converged_at = outer;
            break;
        }
        power0 += cond_.relax_alpha * (P_design - P);
    }
    if (converged_at == 0) {
        fail("渦法のパワー合わせ込みが" + std::to_string(max_outer) + "回で収束しませんでした (目標 " +
             cformat("%.1f", P_design) + " W / 到達 " + cformat("%.1f", P) + " W)。\n" +
             "設計パワー・回転数・半径の組み合わせを見直してください。");
    }
    const ThrustPower final_loads = _thrust_power(CPy, uu, ww, GG, V, omega, power0);
    if (progress) progress(100);

    QuorvelResult result = _base_result("渦法(Harada)");
    result.chord = _at_stations(final_loads.ci);
    result.phi = _at_stations(final_loads.phi);
    result.theta = result.phi + AOAs_;
    result.gamma = _at_stations(GG);
    result.reynolds = _at_stations(final_loads.Re);
    result.thrust = final_loads.T;
    result.power = final_loads.P;
    result.efficiency = final_loads.P > 0.0 ? final_loads.T * V / final_loads.P * 100.0 : 0.0;
    result.iterations = converged_at;
    return result;
}

QuorvelResult QuorvelProp::analyze(const QuorvelResult& design, double d_theta_deg, double d_rpm, double d_uinf,
                                   std::optional<double> rho, std::optional<double> nu, double relax, int max_iter,
                                   const Progress& progress) const {
    const int n = cond_.n_div;
    const double rho_a = rho.value_or(cond_.rho);
    const double nu_a = nu.value_or(cond_.nu);
    const double V = cond_.uinf + d_uinf;
    const double N = cond_.rpm + d_rpm;
    if (!(V > 0.0 && N > 0.0 && std::isfinite(V) && std::isfinite(N))) {
        fail("解析条件の機速・回転数が0以下になっています。");
    }
    if (!(rho_a > 0.0 && std::isfinite(rho_a))) fail("空気密度は0より大きい値にしてください。");
    if (!(nu_a > 0.0 && std::isfinite(nu_a))) fail("動粘性係数は0より大きい値にしてください。");
    if (!(relax > 0.0 && relax <= 1.0)) fail("循環の緩和係数 relax は0より大きく1以下の値にしてください。");
    if (design.theta.size() != n || design.chord.size() != n) {
        fail("設計結果の分割数が解析するプロペラの分割数と一致しません。");
    }
    const double omega = N / 60.0 * 2.0 * PI;
    const VectorXd theta = design.theta.array() - radians(d_theta_deg);
    const VectorXd& chord = design.chord;

    const Influence inf = _influence_matrices(V, omega, progress);
    const VectorXd& CPy = inf.CPy;
    const VectorXd theta_cp = _at_control_points(theta);
    const VectorXd c_cp = _at_control_points(chord);
    const SectionTable& f = foil_cp_;

    VectorXd GG = VectorXd::Zero(n);
    VectorXd phi(n), Vi(n), Re(n), alpha(n), Cl(n);
    double err = 1.0;
    int it = 0;
    while (err > cond_.error && it < max_iter) {
        const VectorXd uu = inf.K_x * GG;
        const VectorXd ww = inf.K_z * GG;
        err = 0.0;
        for (Index j = 0; j < n; ++j) {
            const double ua = V - uu[j];
            const double ut = omega * CPy[j] - ww[j];
            phi[j] = std::atan2(ua, ut);
            Vi[j] = std::hypot(ua, ut);
            Re[j] = c_cp[j] * Vi[j] / nu_a;
            alpha[j] = theta_cp[j] - phi[j];
            Cl[j] = detail::cl_from_alpha_rad(alpha[j], f.dcl_dalpha[j], f.zero_lift_deg[j], f.min_cl[j], f.max_cl[j]);
            const double gamma_new = 0.5 * c_cp[j] * Vi[j] * Cl[j];
            const double next = GG[j] * (1.0 - relax) + gamma_new * relax;
            err += (next - GG[j]) * (next - GG[j]);
            GG[j] = next;
        }
        ++it;
    }
    if (err > cond_.error) fail("性能解析の循環分布が収束しませんでした。");

    VectorXd Cd(n);
    double T = 0.0, P = 0.0;
    for (Index j = 0; j < n; ++j) {
        Cd[j] = detail::cd_from_cl(Cl[j], Re[j], f.min_cd[j], f.cl_at_min_cd[j], f.dcd_dcl2[j], f.re_ref[j],
                                   f.re_exp[j]);
        const double q = 0.5 * rho_a * Vi[j] * Vi[j] * c_cp[j] * panel_width_;
        const double dL = q * Cl[j], dD = q * Cd[j];
        T += dL * std::cos(phi[j]) - dD * std::sin(phi[j]);
        P += (dD * std::cos(phi[j]) + dL * std::sin(phi[j])) * CPy[j] * omega;
    }

    QuorvelResult result = _base_result("性能解析");
    result.condition.uinf = V;
    result.condition.rpm = N;
    result.condition.rho = rho_a;
    result.condition.nu = nu_a;
    result.chord = chord;
    result.theta = theta;
    result.phi = _at_stations(phi);
    result.gamma = _at_stations(GG);
    result.reynolds = _at_stations(Re);
    result.cls = _at_stations(Cl);
    result.cds = _at_stations(Cd);
    result.alphas = _at_stations(alpha);
    result.thrust = T * cond_.n_blades;
    result.power = P * cond_.n_blades;
    result.efficiency = result.power > 0.0 ? result.thrust * V / result.power * 100.0 : 0.0;
    result.iterations = it;
    if (progress) progress(100);
    return result;
}

}  // namespace halvane::quorvel
