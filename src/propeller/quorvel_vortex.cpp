// The lifting-line vortex model of the three-method engine (a helical wake
// carried by the free stream plus the induced velocity, straight-segment
// Biot-Savart influence matrices, panel loads), the vortex-method design
// after Harada and the off-design analysis.
//
// Rotor frame: x along the axis, forward (the wake trails towards -x); blade 1
// along +y; rotation from +y towards +z. Blade k lies at the angle 2 pi k / B.
#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <random>

#include "common/dense_solver.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "propeller/actuator_disc.h"
#include "propeller/figure_text.h"
#include "propeller/propeller_analysis.h"
#include "propeller/quorvel.h"

namespace halvane::quorvel {

using Eigen::Index;
using Eigen::Vector3d;

namespace {

constexpr double PI = std::numbers::pi;
// The wake is settled when no line's through-flow or swirl moves by more
// than this fraction of the free stream.
constexpr double WAKE_TOLERANCE = 1e-3;

[[noreturn]] void fail(const std::string& message) { throw QuorvelError(message); }

}  // namespace

QuorvelProp::WakeSpeeds QuorvelProp::_free_stream(double uinf) const {
    const Index lines = R_full_.size();
    return {VectorXd::Constant(lines, uinf), VectorXd::Zero(lines)};
}

QuorvelProp::WakeSpeeds QuorvelProp::_wake_speeds(double uinf, const Influence& inf, const VectorXd& GG) const {
    // uu is positive forward (against the through-flow), ww in the
    // direction of rotation. A trailing line is carried by the mean of the
    // velocities at the control points of its two panels, and the root and
    // tip lines, the edges of the vortex sheet, with the sheet next to
    // them: the end control points carry the end lines' own near field,
    // which makes the root helix tighten itself without end.
    const VectorXd uu = inf.K_x * GG, ww = inf.K_z * GG;
    const Index n = CPy_.size();
    VectorXd axial(n + 1), swirl(n + 1);
    for (Index i = 1; i < n; ++i) {
        axial[i] = uinf - 0.5 * (uu[i - 1] + uu[i]);
        swirl[i] = 0.5 * (ww[i - 1] + ww[i]);
    }
    axial[0] = axial[1];
    axial[n] = axial[n - 1];
    // The swirl's turning rate, not its speed, goes on to the edge.
    swirl[0] = R_full_[1] > 0.0 ? swirl[1] * R_full_[0] / R_full_[1] : 0.0;
    swirl[n] = swirl[n - 1] * R_full_[n] / R_full_[n - 1];
    // Smoothed over neighbouring lines: lines each carried at their own
    // speed let a sawtooth between neighbours near the tip grow from one
    // rebuild of the wake to the next.
    auto smooth = [](const VectorXd& v) {
        VectorXd out = v;
        for (Index i = 1; i + 1 < v.size(); ++i) out[i] = 0.25 * v[i - 1] + 0.5 * v[i] + 0.25 * v[i + 1];
        return out;
    };
    return {smooth(axial), smooth(swirl)};
}

QuorvelProp::WakeSpeeds QuorvelProp::WakeRelaxation::step(const WakeSpeeds& now, const WakeSpeeds& next,
                                                           double change) {
    // A change that grows halves the step.
    if (change > last_change) factor = std::max(0.5 * factor, 0.125);
    last_change = change;
    return {now.axial + factor * (next.axial - now.axial), now.swirl + factor * (next.swirl - now.swirl)};
}

double QuorvelProp::_wake_change(const WakeSpeeds& a, const WakeSpeeds& b, double uinf) {
    const double axial = (a.axial - b.axial).cwiseAbs().maxCoeff();
    const double swirl = (a.swirl - b.swirl).cwiseAbs().maxCoeff();
    return std::max(axial, swirl) / uinf;
}

QuorvelProp::Wake QuorvelProp::_wake_geometry(double omega, const WakeSpeeds& speeds) const {
    // Azimuth the blade has turned since each point was shed: steps growing
    // from the first step towards the limiting one as tanh(k / (2 lambda_t)),
    // then limiting steps until the slowest line is wake_length radii
    // downstream.
    std::vector<double> psi = {0.0};
    for (int k = 0; k < cond_.t_length; ++k) {
        const double step = cond_.wake_first_step +
                            (cond_.wake_step - cond_.wake_first_step) * (1.0 - 2.0 / (1.0 + std::exp(k / cond_.lambda_t)));
        psi.push_back(psi.back() + 2.0 * PI * step);
    }
    // A line that would stand still (a heavily loaded brake) still leaves:
    // its speed is held at a twentieth of the fastest one for the length.
    const double slowest = std::max(speeds.axial.minCoeff(), 0.05 * std::max(speeds.axial.maxCoeff(), 1e-9));
    const double reach = cond_.wake_length * cond_.radius * omega / slowest;
    constexpr size_t MAX_POINTS = 20000;
    while (psi.back() < reach && psi.size() < MAX_POINTS) psi.push_back(psi.back() + 2.0 * PI * cond_.wake_step);

    const Index lines = R_full_.size();
    const Index points = static_cast<Index>(psi.size());
    Wake wake;
    wake.CPy = CPy_;
    wake.DP.resize(static_cast<size_t>(cond_.n_blades));
    for (int b = 0; b < cond_.n_blades; ++b) {
        const double blade_angle = 2.0 * PI * b / cond_.n_blades;
        std::vector<Polyline>& blade = wake.DP[static_cast<size_t>(b)];
        blade.assign(static_cast<size_t>(lines), Polyline(points, 3));
        for (Index i = 0; i < lines; ++i) {
            const double r = R_full_[i];
            // The fluid turns with the swirl while the blade turns on.
            const double swirl_rate = r > 0.0 ? speeds.swirl[i] / r : 0.0;
            const double axial = std::max(speeds.axial[i], slowest);
            Polyline& line = blade[static_cast<size_t>(i)];
            for (Index k = 0; k < points; ++k) {
                const double t = psi[static_cast<size_t>(k)] / omega;  // shed t seconds ago
                const double angle = blade_angle - (omega - swirl_rate) * t;
                line(k, 0) = -axial * t;
                line(k, 1) = r * std::cos(angle);
                line(k, 2) = r * std::sin(angle);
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

QuorvelProp::Influence QuorvelProp::_influence_matrices(double omega, const WakeSpeeds& speeds,
                                                         const Progress& progress) const {
    const int n = cond_.n_div;
    const Wake wake = _wake_geometry(omega, speeds);
    Influence inf;
    inf.CPy = wake.CPy;
    inf.K_x = MatrixXd::Zero(n, n);
    inf.K_z = MatrixXd::Zero(n, n);
    // The velocities at a point on blade 1 per unit circulation of each
    // panel: unit circulation on panel j sheds +1 along its outer line and
    // -1 along its inner line, both downstream.
    auto rows_at = [&](double y, auto&& k_x, auto&& k_z) {
        const Vector3d cp(0.0, y, 0.0);
        Eigen::MatrixX3d v = Eigen::MatrixX3d::Zero(R_full_.size(), 3);
        for (const auto& blade : wake.DP) v += _induced_by_lines(cp, blade);
        for (int j = 0; j < n; ++j) {
            k_x(j) = v(j + 1, 0) - v(j, 0);
            k_z(j) = v(j + 1, 2) - v(j, 2);
        }
    };
    for (int i = 0; i < n; ++i) {
        rows_at(wake.CPy[i], inf.K_x.row(i), inf.K_z.row(i));
        if (progress && i % 10 == 0) progress(static_cast<int>(5.0 * i / n));
    }
    return inf;
}

double QuorvelProp::_drag_share(Index j, double G) const {
    // chord 2 G / (Vi CL), so Re = chord Vi / nu = 2 G / (CL nu): the
    // section's drag at its own Reynolds number, as the analysis of the
    // blade takes it.
    const SectionTable& f = foil_cp_;
    const double CL = f.cl[j];
    const double Re = 2.0 * G / (CL * cond_.nu);
    double CD = detail::cd_from_cl(CL, Re, f.min_cd[j], f.cl_at_min_cd[j], f.dcd_dcl2[j], f.re_ref[j], f.re_exp[j]);
    if (cond_.factor != 0.0) CD += cond_.factor / (1.0 + std::exp(std::clamp(Re / 10000.0, -500.0, 500.0)));
    return CD / CL;
}

VectorXd QuorvelProp::_drag_shares(const VectorXd& GG) const {
    VectorXd out(GG.size());
    for (Index j = 0; j < GG.size(); ++j) out[j] = _drag_share(j, GG[j]);
    return out;
}

namespace {

// One panel's share of the blade's thrust T and power P: lift rho Vi G dr
// and drag rho Vi G (CD / CL) dr (`load` rho G dr) on the inflow Up, Ut, the
// drag's share CD / CL, at the panel's radius r and the speed of rotation
// omega. The loads need neither the angle nor the speed of the inflow.
inline void add_panel_load(double& T, double& P, double load, double Up, double Ut, double share, double r,
                           double omega) {
    T += load * (Ut - share * Up);
    P += load * (Up + share * Ut) * r * omega;
}

// The design's objective: the thrust, less the weighted square of the power's miss.
inline double design_objective(double thrust, double power, double w1, double power0) {
    return -thrust + w1 * (power - power0) * (power - power0);
}

}  // namespace

QuorvelProp::ThrustPower QuorvelProp::_thrust_power(const VectorXd& CPy, const VectorXd& uu, const VectorXd& ww,
                                                    const VectorXd& GG, const VectorXd& shares, double uinf,
                                                    double omega, double power0, bool arrays) const {
    const Index n = GG.size();
    const double rho = cond_.rho;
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
        add_panel_load(T, P, rho * G * panel_width_, Up, Ut, shares[j], CPy[j], omega);
        if (arrays) {
            const double Vi = std::hypot(Up, Ut);
            const double CL = foil_cp_.cl[j];
            out.phi[j] = std::atan2(Up, Ut);
            out.ci[j] = G == 0.0 ? 0.0 : 2.0 * G / (Vi * CL);
            out.Re[j] = 2.0 * G / (CL * cond_.nu);
        }
    }
    out.T = cond_.n_blades * T;
    out.P = cond_.n_blades * P;
    out.I = design_objective(out.T, out.P, cond_.w1, power0);
    return out;
}

double QuorvelProp::_objective_after_step(const VectorXd& CPy, const VectorXd& uu, const VectorXd& ww,
                                          const Eigen::Ref<const VectorXd>& kx, const Eigen::Ref<const VectorXd>& kz,
                                          double d, const VectorXd& GG, const VectorXd& shares, double uinf,
                                          double omega, double power0) const {
    const Index n = GG.size();
    const double rho = cond_.rho;
    double T = 0.0, P = 0.0;
    for (Index j = 0; j < n; ++j) {
        // The stepped speeds rounded as stored ones would be.
        const double u = uu[j] + kx[j] * d;
        const double w = ww[j] + kz[j] * d;
        add_panel_load(T, P, rho * GG[j] * panel_width_, uinf - u, omega * CPy[j] - w, shares[j], CPy[j], omega);
    }
    return design_objective(cond_.n_blades * T, cond_.n_blades * P, cond_.w1, power0);
}

QuorvelResult QuorvelProp::design_harada(const Progress& progress, int max_outer, std::optional<uint64_t> seed) const {
    if (!(cond_.power > 0.0 && std::isfinite(cond_.power))) fail("設計パワーは0より大きい値にしてください。");
    const int n = cond_.n_div;
    const double V = cond_.uinf;
    const double omega = cond_.omega();
    const double P_design = cond_.power;
    const double power_tolerance = std::min(std::sqrt(0.5), 0.002 * P_design);
    std::mt19937_64 random(seed ? *seed : (uint64_t{std::random_device{}()} << 32) ^ std::random_device{}());

    WakeSpeeds speeds = _free_stream(V);
    Influence inf = _influence_matrices(omega, speeds, progress);
    const VectorXd& CPy = inf.CPy;
    VectorXd GG = VectorXd::Constant(n, 0.2);
    VectorXd shares = _drag_shares(GG);
    double power0 = P_design;
    const int n_halvings = std::max(static_cast<int>(std::ceil(std::log2(0.02 / cond_.error))), 1);

    // One residual per outer iteration: the larger of the power mismatch and
    // the change of the wake, each in units of its own tolerance.
    ConvergenceRecord record({max_outer, 1.0});
    double P = 0.0;
    bool power_met = false;  // at the last outer iteration, before the wake moved on
    // The power of that check, which a refusal names: the power recomputed
    // in the wake moved on can stand within the tolerance of the design
    // power (D 1.75 m, 2400 rpm, 100 kW: 2.2 W short at the check, 0.002 W
    // over after the move, read as "100000.0 W / 100000.0 W").
    double P_checked = 0.0;
    WakeRelaxation relaxation;
    VectorXd uu(n), ww(n);
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    for (int outer = 1; outer <= max_outer; ++outer) {
        double d_gamma = 0.02;
        uu.noalias() = inf.K_x * GG;
        ww.noalias() = inf.K_z * GG;
        double I = _thrust_power(CPy, uu, ww, GG, shares, V, omega, power0, false).I;
        int counter = 0, level = 0;
        while (d_gamma > cond_.error) {
            std::shuffle(order.begin(), order.end(), random);
            for (const int i : order) {
                const auto kx = inf.K_x.col(i);
                const auto kz = inf.K_z.col(i);
                const double g0 = GG[i], share0 = shares[i];
                const double g_up = g0 + d_gamma, share_up = _drag_share(i, g_up);
                GG[i] = g_up;
                shares[i] = share_up;
                const double I_up = _objective_after_step(CPy, uu, ww, kx, kz, d_gamma, GG, shares, V, omega, power0);
                const double g_dn = std::max(g0 - d_gamma, 0.0), share_dn = _drag_share(i, g_dn);
                const double d_dn = g_dn - g0;
                GG[i] = g_dn;
                shares[i] = share_dn;
                const double I_dn = _objective_after_step(CPy, uu, ww, kx, kz, d_dn, GG, shares, V, omega, power0);
                const bool up_better = I_up < I, down_better = I_dn < I;
                if (up_better && (!down_better || I_up < I_dn)) {
                    GG[i] = g_up;
                    shares[i] = share_up;
                    uu += kx * d_gamma;
                    ww += kz * d_gamma;
                    I = I_up;
                } else if (down_better) {
                    uu += kx * d_dn;
                    ww += kz * d_dn;
                    I = I_dn;
                } else {
                    GG[i] = g0;
                    shares[i] = share0;
                }
            }
            if (++counter > 100) {
                d_gamma /= 2.0;
                counter = 0;
                ++level;
                if (progress) progress(std::min(5 + 90 * level / n_halvings, 95));
            }
        }
        P = _thrust_power(CPy, uu, ww, GG, shares, V, omega, power0, false).P;
        // The wake follows the circulation just found: rebuilt when it moved.
        const WakeSpeeds next = _wake_speeds(V, inf, GG);
        const double moved = _wake_change(next, speeds, V);
        power_met = std::abs(P_design - P) <= power_tolerance;
        P_checked = P;
        if (record.add(std::max(std::abs(P_design - P) / power_tolerance, moved / WAKE_TOLERANCE))) break;
        if (moved > WAKE_TOLERANCE) {
            speeds = relaxation.step(speeds, next, moved);
            inf = _influence_matrices(omega, speeds);
            uu.noalias() = inf.K_x * GG;
            ww.noalias() = inf.K_z * GG;
            P = _thrust_power(CPy, uu, ww, GG, shares, V, omega, power0, false).P;
        }
        power0 += cond_.relax_alpha * (P_design - P);
    }
    // The power met while the wake still moved: the wake is what did not
    // settle, not the power.
    if (!record.converged() && power_met) {
        fail("渦法の後流の形が" + std::to_string(max_outer) + "回で定まりませんでした (設計パワー " +
             propeller::figure_text(P_design, 1) + " W には到達)。\n" +
             "設計パワー・回転数・半径の組み合わせを見直してください。");
    }
    if (!record.converged()) {
        // The target and the power reached read differently however small
        // the power, and the miss is said in so many words.
        const auto [target, reached] = propeller::figure_pair(P_design, P_checked, 1, power_tolerance);
        const double miss = P_checked - P_design;
        const std::string by = propeller::figure_text(std::abs(miss), 1);
        fail("渦法のパワー合わせ込みが" + std::to_string(max_outer) + "回で収束しませんでした (目標 " + target +
             " W / 到達 " + reached + " W、目標より " + by + (miss > 0.0 ? " W 多い)。\n" : " W 少ない)。\n") +
             "設計パワー・回転数・半径の組み合わせを見直してください。");
    }
    const ThrustPower final_loads = _thrust_power(CPy, uu, ww, GG, shares, V, omega, power0);
    // A power too small for the section drag settles on a blade that takes
    // thrust away.
    if (!(final_loads.T > 0.0)) fail(DRAG_OUTWEIGHS_THRUST);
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
    result.iterations = record.iterations();
    result.convergence = std::move(record);
    return result;
}

namespace {

// The lifting-line equation of the analysis at one state of the circulation:
// the sections' circulation 0.5 c W cl at the inflow the circulation makes,
// and what the loads need.
struct SectionState {
    VectorXd phi, Vi, Re, alpha, Cl, slope, gamma_new;
};

}  // namespace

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
    if (!std::isfinite(d_theta_deg)) fail("解析条件の取付角の変化 dθ は有限の値にしてください。");
    if (design.theta.size() != n || design.chord.size() != n) {
        fail("設計結果の分割数が解析するプロペラの分割数と一致しません。");
    }
    const double omega = N / 60.0 * 2.0 * PI;
    const VectorXd theta = design.theta.array() - radians(d_theta_deg);
    const VectorXd& chord = design.chord;
    const VectorXd theta_cp = _at_control_points(theta);
    const VectorXd c_cp = _at_control_points(chord);
    const SectionTable& f = foil_cp_;
    // A circulation too small to matter: lift coefficient 1e-4 on the
    // largest chord at the tip speed.
    const double gamma_floor = 1e-4 * 0.5 * std::max(c_cp.maxCoeff(), 1e-9) * omega * cond_.radius;

    WakeSpeeds speeds = _free_stream(V);
    Influence inf = _influence_matrices(omega, speeds, progress);
    const VectorXd& CPy = inf.CPy;

    auto state_of = [&](const VectorXd& GG) {
        const VectorXd uu = inf.K_x * GG;
        const VectorXd ww = inf.K_z * GG;
        SectionState st;
        st.phi.resize(n), st.Vi.resize(n), st.Re.resize(n), st.alpha.resize(n), st.Cl.resize(n);
        st.slope.resize(n), st.gamma_new.resize(n);
        for (Index j = 0; j < n; ++j) {
            const double ua = V - uu[j];
            const double ut = omega * CPy[j] - ww[j];
            st.phi[j] = std::atan2(ua, ut);
            st.Vi[j] = std::hypot(ua, ut);
            st.Re[j] = c_cp[j] * st.Vi[j] / nu_a;
            st.alpha[j] = theta_cp[j] - st.phi[j];
            st.Cl[j] = detail::cl_from_alpha_rad(st.alpha[j], f.dcl_dalpha[j], f.zero_lift_deg[j], f.min_cl[j],
                                                 f.max_cl[j]);
            const double unclipped = f.dcl_dalpha[j] * (st.alpha[j] - radians(f.zero_lift_deg[j]));
            st.slope[j] = unclipped > f.min_cl[j] && unclipped < f.max_cl[j] ? f.dcl_dalpha[j] : 0.0;
            st.gamma_new[j] = 0.5 * c_cp[j] * st.Vi[j] * st.Cl[j];
        }
        return std::make_pair(st, std::make_pair(uu, ww));
    };
    auto residual_of = [&](const VectorXd& GG, const SectionState& st) {
        if (!GG.allFinite() || !st.gamma_new.allFinite()) return std::numeric_limits<double>::quiet_NaN();
        const double scale = std::max({GG.cwiseAbs().maxCoeff(), st.gamma_new.cwiseAbs().maxCoeff(), gamma_floor});
        return (st.gamma_new - GG).cwiseAbs().maxCoeff() / scale;
    };

    // Newton's method on F(G) = G - G_sections(G), the Jacobian from the
    // influence matrices: dphi = (ut dua - ua dut) / W^2, dW = (ua dua + ut dut) / W
    // with dua = -K_x dG and dut = -K_z dG.
    ConvergenceRecord record({max_iter, cond_.error});
    VectorXd GG = VectorXd::Zero(n);
    auto [st, induced] = state_of(GG);
    double step = relax;
    bool wake_settled = false;
    WakeRelaxation relaxation;
    constexpr int MAX_WAKE_PASSES = 40;
    for (int wake_pass = 0; wake_pass < MAX_WAKE_PASSES && !record.exhausted(); ++wake_pass) {
        while (!record.exhausted()) {
            const double residual = residual_of(GG, st);
            if (record.add(residual) || !std::isfinite(residual)) break;
            const auto& [uu, ww] = induced;
            MatrixXd jac = MatrixXd::Identity(n, n);
            for (Index i = 0; i < n; ++i) {
                const double ua = V - uu[i], ut = omega * CPy[i] - ww[i];
                const double W = std::max(st.Vi[i], 1e-12);
                for (Index j = 0; j < n; ++j) {
                    const double dphi = (-ut * inf.K_x(i, j) + ua * inf.K_z(i, j)) / (W * W);
                    const double dW = -(ua * inf.K_x(i, j) + ut * inf.K_z(i, j)) / W;
                    jac(i, j) -= 0.5 * c_cp[i] * (st.Cl[i] * dW - W * st.slope[i] * dphi);
                }
            }
            VectorXd delta;
            try {
                delta = solve_copy(jac, st.gamma_new - GG, 1);
            } catch (const LinearAlgebraError&) {
                record.mark_diverged("循環の連立方程式が解けません");
                break;
            }
            // The step is shortened until the residual falls (a step that
            // makes it NaN counts as not falling), and grows back after a
            // success.
            bool accepted = false;
            for (int tries = 0; tries < 20 && !accepted; ++tries) {
                const VectorXd trial = GG + step * delta;
                auto next = state_of(trial);
                const double r = residual_of(trial, next.first);
                if (std::isfinite(r) && (r < residual || r <= cond_.error)) {
                    GG = trial;
                    st = std::move(next.first);
                    induced = std::move(next.second);
                    accepted = true;
                    step = std::min(1.0, 2.0 * step);
                } else {
                    step *= 0.5;
                }
            }
            if (!accepted) {
                record.mark_not_converged("循環の反復で残差が下がりません");
                break;
            }
        }
        if (!record.converged()) break;
        // The wake follows the circulation: rebuilt until it settles.
        const WakeSpeeds next = _wake_speeds(V, inf, GG);
        const double moved = _wake_change(next, speeds, V);
        if (moved <= WAKE_TOLERANCE) {
            wake_settled = true;
            break;
        }
        speeds = relaxation.step(speeds, next, moved);
        inf = _influence_matrices(omega, speeds);
        std::tie(st, induced) = state_of(GG);
    }
    if (record.converged() && !wake_settled) record.mark_not_converged("後流の形が定まりませんでした");
    if (!record.converged()) fail("性能解析の循環分布が収束しませんでした。\n" + record.message());

    VectorXd Cd(n);
    double T = 0.0, P = 0.0, T_lift = 0.0, P_lift = 0.0;
    for (Index j = 0; j < n; ++j) {
        Cd[j] = detail::cd_from_cl(st.Cl[j], st.Re[j], f.min_cd[j], f.cl_at_min_cd[j], f.dcd_dcl2[j], f.re_ref[j],
                                   f.re_exp[j]);
        const double q = 0.5 * rho_a * st.Vi[j] * st.Vi[j] * c_cp[j] * panel_width_;
        const double dL = q * st.Cl[j], dD = q * Cd[j];
        T += dL * std::cos(st.phi[j]) - dD * std::sin(st.phi[j]);
        P += (dD * std::cos(st.phi[j]) + dL * std::sin(st.phi[j])) * CPy[j] * omega;
        T_lift += dL * std::cos(st.phi[j]);
        P_lift += dL * std::sin(st.phi[j]) * CPy[j] * omega;
    }
    // No propeller gives its thrust for less power than the actuator disc: a
    // circulation whose lift does (sections held at their lift limits near
    // the static state, the through-flow turned back at the root) is past
    // the range of the lifting line, however well it settled.
    const double thrust = T * cond_.n_blades, power = P * cond_.n_blades;
    if (!std::isfinite(thrust) || !std::isfinite(power)) {
        record.mark_not_converged("推力・パワーが有限の値になりません");
        fail("性能解析の循環分布が収束しませんでした。\n" + record.message());
    }
    if (propeller::below_actuator_disc(T_lift * cond_.n_blades, P_lift * cond_.n_blades, V, rho_a,
                                       PI * cond_.radius * cond_.radius)) {
        record.mark_not_converged(propeller::BELOW_ACTUATOR_DISC);
        fail("性能解析の循環分布が収束しませんでした。\n" + record.message());
    }

    QuorvelResult result = _base_result("性能解析");
    result.condition.uinf = V;
    result.condition.rpm = N;
    result.condition.rho = rho_a;
    result.condition.nu = nu_a;
    result.chord = chord;
    result.theta = theta;
    result.phi = _at_stations(st.phi);
    result.gamma = _at_stations(st.gamma_new);
    result.reynolds = _at_stations(st.Re);
    result.cls = _at_stations(st.Cl);
    result.cds = _at_stations(Cd);
    result.alphas = _at_stations(st.alpha);
    result.thrust = thrust;
    result.power = power;
    result.efficiency = propeller_analysis::propulsive_efficiency(result.thrust, V, result.power);
    result.iterations = record.iterations();
    result.convergence = std::move(record);
    if (progress) progress(100);
    return result;
}

}  // namespace halvane::quorvel
