// The full inverse: the coefficients of psi whose design variable u = ln s
// comes nearest to a target, by Levenberg-Marquardt with Marquardt's
// diagonal scaling.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "common/dense_solver.h"
#include "airfoil_theory/inverse_design.h"

namespace halvane::inverse_design {

double InverseReport::ratio() const { return requested > 1e-12 ? achieved / requested : 1.0; }

Samples target_from_speed(const MapSection& section, const Samples& q_spec, double alpha_deg,
                          double floor) {
    const Samples q_now = section.speed(alpha_deg);
    if (q_spec.size() != q_now.size()) throw InvalidValue("q_spec の長さが φ 格子と違います");
    const Samples u_now = section.u();
    double scale = q_now.abs().maxCoeff();
    if (scale == 0.0) scale = 1.0;
    Samples ratio = Samples::Ones(q_now.size());
    for (Eigen::Index j = 0; j < q_now.size(); ++j)
        if (std::abs(q_now[j]) > floor * scale) ratio[j] = std::abs(q_spec[j]) / std::abs(q_now[j]);
    return u_now + ratio.max(1e-4).min(1e4).log();
}

Samples speed_from_target(const MapSection& section, const Samples& u_target, double alpha_deg) {
    const Samples n = section.circle_factor(alpha_deg);
    if (u_target.size() != n.size()) throw InvalidValue("u_target の長さが φ 格子と違います");
    return n * u_target.exp();
}

Samples te_weight(const Samples& phi, double phi_te, double sigma) {
    const double w = std::max(sigma, 1e-6);
    return phi.unaryExpr([&](double p) { return std::tanh(std::abs(detail::periodic_distance(p, phi_te)) / w); });
}

InverseResult solve(const MapSection& section, const Samples& u_target_in,
                    const std::optional<Samples>& weight, double lam, double te_row_weight,
                    int max_iter, const std::optional<std::string>& label,
                    const std::function<bool()>& cancel) {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    const Samples& phi = section.phi();
    const Eigen::Index m = phi.size();
    const Samples c0 = section.coeffs();
    const Eigen::Index n = c0.size();
    if (u_target_in.size() != m) throw InvalidValue("u_target の長さが φ 格子と違います");
    const Samples& u_target = u_target_in;

    Samples w = te_weight(phi, section.phi_te());
    if (weight) {
        if (weight->size() == 1) {
            w *= (*weight)[0];
        } else if (weight->size() == m) {
            w *= *weight;
        } else {
            throw InvalidValue("weight の長さが φ 格子と違います");
        }
    }
    const double psi_te0 = section.psi_te();
    const double scale = 1.0 / std::sqrt(static_cast<double>(m));
    MapSection work = section.with_coeffs(c0);

    const Eigen::Index rows = m + 1 + n;
    auto residual = [&](const Samples& c) {
        work.set_coeffs(c);
        const MapFields f = work.fields();
        Eigen::VectorXd r(rows);
        r.head(m) = (w * (detail::design_variable(phi, c[0], f) - u_target) * scale).matrix();
        r[m] = te_row_weight * (interp_at_theta_pi(phi, phi - f.eps, f.psi) - psi_te0);
        r.tail(n) = (lam * (c - c0)).matrix();
        return r;
    };

    // The largest weighted miss of u at the coefficients of the last residual.
    const auto largest_miss = [&](const Eigen::VectorXd& res) {
        return theodorsen::nan_max(res.head(m).array().abs()) / scale;
    };

    Samples c = c0;
    Eigen::VectorXd r = residual(c);
    double cost = r.squaredNorm();
    double mu = 1e-7;
    InverseReport report;
    report.convergence = ConvergenceRecord(SolverControl{max_iter, U_TOLERANCE});
    bool stalled = false;  // no step lowers the cost any more
    for (int it = 1; it <= max_iter; ++it) {
        report.iterations = it;
        if (cancel && cancel()) throw CalculationCancelled();
        Eigen::MatrixXd J(rows, n);
        for (Eigen::Index j = 0; j < n; ++j) {
            const double h = 1e-6 * std::max(1.0, std::abs(c[j]));
            Samples cp = c;
            cp[j] += h;
            J.col(j) = (residual(cp) - r) / h;
        }
        const Eigen::MatrixXd A = J.transpose() * J;
        const Eigen::VectorXd g = J.transpose() * r;
        const Eigen::VectorXd d = A.diagonal().array() + 1e-12;
        bool accepted = false;
        double rel = 0.0;
        for (int tries = 0; tries < 30; ++tries) {
            Eigen::MatrixXd damped = A;
            damped.diagonal() += mu * d;
            Eigen::VectorXd delta;
            try {
                delta = solve_copy(damped, -g);
            } catch (const SingularSystem&) {
                mu *= 10.0;
                continue;
            }
            const Samples trial = c + delta.array();
            const Eigen::VectorXd r_trial = residual(trial);
            const double cost_trial = r_trial.squaredNorm();
            if (cost_trial < cost) {
                rel = (cost - cost_trial) / std::max(cost, 1e-300);
                c = trial;
                r = r_trial;
                cost = cost_trial;
                mu = std::max(0.3 * mu, 1e-14);
                accepted = true;
                break;
            }
            mu *= 10.0;
        }
        report.convergence.add(largest_miss(r));
        if (!accepted || rel < 1e-12) {
            stalled = true;
            break;
        }
    }
    if (stalled && report.convergence.state() == ConvergenceState::not_converged)
        report.convergence.mark_not_converged("目標の速度分布に届きません（最も近い形を返します）");

    InverseResult result{section.with_coeffs(c, label, section.notes), {}};
    report.cost = cost;
    report.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const Samples u0 = section.u();
    const Samples u1 = result.section.u();
    report.requested = theodorsen::nan_max(w * (u_target - u0).abs());
    report.achieved = theodorsen::nan_max(w * (u1 - u0).abs());
    const Samples miss = w * (u1 - u_target).abs();
    report.max_miss = theodorsen::nan_max(miss);
    report.rms_miss = std::sqrt(miss.square().mean());
    result.report = report;
    return result;
}

}  // namespace halvane::inverse_design
