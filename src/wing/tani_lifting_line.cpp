#include "wing/tani_lifting_line.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/numeric.h"
#include "wing/span_loading.h"

namespace halvane::wing {

using Eigen::MatrixXd;
using Eigen::VectorXd;
using std::numbers::pi;

namespace {

// A pass that changes the circulation this many times more than the first
// one has left every transient behind: the relaxation diverges.
constexpr double DIVERGENCE_GROWTH = 1e6;
constexpr double MIN_RELAXATION = 0.05;

// Q[i][j] = x_j^(2i) sqrt(1 - x_j^2).
MatrixXd quadrature_matrix(const VectorXd& points) {
    const Eigen::Index n = points.size();
    MatrixXd q(n, n);
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j < n; ++j) {
            q(i, j) = std::pow(points[j], 2.0 * static_cast<double>(i)) * std::sqrt(1.0 - points[j] * points[j]);
        }
    }
    return q;
}

template <size_t N>
VectorXd stations(const std::array<double, N>& table) {
    return Eigen::Map<const VectorXd>(table.data(), static_cast<Eigen::Index>(N));
}

}  // namespace

double tani_share(const MatrixXd& loading, double relaxation) {
    const double top = std::clamp(relaxation, MIN_RELAXATION, 1.0);
    if (!loading.allFinite()) return top;
    const Eigen::VectorXcd lambda = Eigen::EigenSolver<MatrixXd>(loading, false).eigenvalues();
    // The factor by which a pass of share w shrinks the slowest part of the distance.
    auto contraction = [&](double w) { return (1.0 - w * (1.0 + lambda.array())).abs().maxCoeff(); };
    double best = top, least = contraction(top);
    constexpr int STEPS = 400;
    for (int k = 0; k < STEPS; ++k) {
        const double w = MIN_RELAXATION + (top - MIN_RELAXATION) * k / STEPS;
        const double c = contraction(w);
        if (c < least) best = w, least = c;
    }
    return best;
}

double tani_p(int order) {
    if (order < 0) return 0.0;
    double p = 1.0;
    for (int k = 1; k <= order; ++k) p *= (2.0 * k - 1.0) / (2.0 * k);
    return p;
}

double tani_g(int order, double eta) {
    double sum = 0.0;
    for (int k = 0; k <= order; ++k) {
        const double a = (2.0 * order + 1.0) * 0.5 * tani_p(order - k) - order * tani_p(order - k - 1);
        sum += a * std::pow(eta, 2.0 * k);
    }
    return sum;
}

VectorXd lambda_weights(const VectorXd& points, double eta) {
    const Eigen::Index n = points.size();
    VectorXd h(n);
    for (Eigen::Index r = 0; r < n; ++r) h[r] = tani_g(static_cast<int>(r), eta);
    MatrixXd q = quadrature_matrix(points);
    return lu_solve(q, h);
}

VectorXd mu_weights(const VectorXd& points) {
    const Eigen::Index n = points.size();
    VectorXd m(n);
    for (Eigen::Index r = 0; r < n; ++r) m[r] = tani_p(static_cast<int>(r)) / (2.0 * r + 2.0);
    MatrixXd q = quadrature_matrix(points);
    return lu_solve(q, m);
}

TaniResult analyze_tani(const aircraft::AircraftSpec& airframe, const TaniSettings& settings) {
    const FlightCondition f = flight_condition(airframe, settings.speed_mps, settings.rho);
    const double b = f.span, S = f.area, s = f.semispan, V = f.speed, rho = f.rho;
    const double sigma = std::clamp(settings.sigma, 0.05, 1.5);
    const double omega = std::clamp(settings.relaxation, MIN_RELAXATION, 1.0);
    const double tolerance = std::max(settings.tolerance, 1e-12);
    const int max_passes = std::max(1, settings.max_iterations);

    TaniResult r;
    r.collocation_eta = settings.point_count >= 5 ? stations(ETA_N5) : stations(ETA_N4);
    const VectorXd& x = r.collocation_eta;
    const Eigen::Index n = x.size();
    VectorXd chord(n), alpha(n), scale(n);
    MatrixXd weights(n, n);
    for (Eigen::Index j = 0; j < n; ++j) {
        chord[j] = std::max(airframe.chord_at(x[j]), 1e-6);
        alpha[j] = (settings.alpha_deg - settings.zero_lift_deg) + airframe.twist_deg * x[j];
        scale[j] = pi * pi * sigma * (chord[j] / b) / 180.0;
        weights.row(j) = lambda_weights(x, x[j]).transpose();
    }

    // Each pass moves gamma by the share omega towards what the sections
    // carry at the current induced angles; its residual is the largest
    // distance to that (the change divided by the share). The passes diverge once omega times the largest eigenvalue of
    // the loading operator exceeds 2 (small aspect ratios): a pass whose
    // change grows halves the share for the passes after it, down to the
    // floor of the relaxation setting.
    r.convergence = ConvergenceRecord(SolverControl{max_passes, tolerance});
    VectorXd gamma = VectorXd::Zero(n);
    double share = tani_share(scale.asDiagonal() * ((180.0 / pi) * weights), omega);
    r.relaxation = share;
    for (int pass = 0; pass < max_passes; ++pass) {
        const VectorXd induced_deg = (180.0 / pi) * (weights * gamma);
        const VectorXd raw = scale.cwiseProduct(alpha - induced_deg);
        const VectorXd next = gamma + share * (raw - gamma);
        // The residual is the whole distance to what the sections carry, not
        // the relaxed step: a small share would stop the passes far short.
        const double error = (raw - gamma).cwiseAbs().maxCoeff();
        const double previous = r.convergence.last_residual();
        if (r.convergence.add(error)) {
            gamma = next;
            break;
        }
        if (r.convergence.state() == ConvergenceState::diverged) break;
        if (error > DIVERGENCE_GROWTH * r.convergence.residuals().front()) {
            r.convergence.mark_diverged(TANI_DIVERGED_MESSAGE);
            break;
        }
        gamma = next;
        if (error > previous) share = std::max(0.5 * share, MIN_RELAXATION);
    }
    MatrixXd basis(n, n);
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index k = 0; k < n; ++k) {
            basis(i, k) = std::sqrt(1.0 - x[i] * x[i]) * std::pow(x[i], 2.0 * static_cast<double>(k));
        }
    }
    r.series_coefficients = lu_solve(basis, gamma);
    const VectorXd& c = r.series_coefficients;

    const int count = std::max(settings.samples, 81);
    r.y = linspace(-s, s, count);
    r.eta = r.y.cwiseAbs() / s;
    r.chord.resize(count);
    r.gamma_over_bv.resize(count);
    VectorXd induced(count);
    for (int i = 0; i < count; ++i) {
        const double eta = r.eta[i];
        r.chord[i] = std::max(airframe.chord_at(eta), 1e-6);
        double polynomial = 0.0, angle = 0.0;
        for (Eigen::Index k = 0; k < n; ++k) {
            polynomial += c[k] * std::pow(eta, 2.0 * static_cast<double>(k));
            angle += c[k] * tani_g(static_cast<int>(k), eta);
        }
        r.gamma_over_bv[i] = std::sqrt(std::max(1.0 - eta * eta, 0.0)) * polynomial;
        induced[i] = angle;
    }
    r.alpha_geometric_deg = ((settings.alpha_deg - settings.zero_lift_deg) + airframe.twist_deg * r.eta.array()).matrix();
    r.induced_angle_deg = induced * (180.0 / pi);
    r.alpha_effective_deg = r.alpha_geometric_deg - r.induced_angle_deg;
    r.circulation = b * V * r.gamma_over_bv;
    r.lift_per_length = rho * V * r.circulation;
    r.induced_drag_per_length = r.lift_per_length.cwiseProduct(induced);
    r.local_cl = (2.0 * r.circulation.array() / (V * r.chord.array())).matrix();

    r.lift_n = trapezoid(r.lift_per_length, r.y);
    r.induced_drag_n = trapezoid(r.induced_drag_per_length, r.y);
    r.cl = r.lift_n / (f.q * S);
    r.cdi = r.induced_drag_n / (f.q * S);
    r.lift_to_induced_drag = lift_to_drag(r.cl, r.cdi);
    r.collocation_gamma_over_bv = gamma;
    r.area_m2 = S;
    r.aspect_ratio = f.aspect_ratio();
    return r;
}

std::string tani_twist_note(double twist_deg) {
    if (!(std::abs(twist_deg) > 1e-9)) return "";
    return "ねじり下げのある翼では、翼端付近 (η 0.9 より外側) の荷重は 4〜5 点の級数の外挿で、実際の数倍になることがあります"
           "（CL も数 % ずれます）。翼端荷重は Multhopp 法などで確かめてください";
}

}  // namespace halvane::wing
