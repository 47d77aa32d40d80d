#include "wing/local_momentum_theory.h"

#include <cmath>
#include <numbers>

#include "common/dense_solver.h"
#include "common/eigen_values.h"
#include "common/errors.h"
#include "common/numeric.h"
#include "wing/elliptic_upwash.h"

namespace halvane::wing {

using Eigen::MatrixXd;
using Eigen::VectorXd;

namespace {

bool positive(double v) { return std::isfinite(v) && v > 0.0; }

bool all_positive(const VectorXd& v) {
    for (double x : v)
        if (!positive(x)) return false;
    return true;
}

// sqrt(1 - xi^2) on the wing, 0 outside it.
double elliptic_shape(double xi) { return std::abs(xi) <= 1.0 ? std::sqrt(std::max(0.0, 1.0 - xi * xi)) : 0.0; }

}  // namespace

Json FixedWingLMTResult::as_dict() const {
    Json j = Json::object();
    j["eta_control"] = to_vector(eta_control);
    j["delta_v"] = to_vector(delta_v);
    j["eta"] = to_vector(eta);
    j["downwash"] = to_vector(downwash);
    j["lift_per_span"] = to_vector(lift_per_span);
    j["circulation"] = to_vector(circulation);
    j["total_lift"] = total_lift;
    j["lift_coefficient"] = lift_coefficient;
    j["induced_drag"] = induced_drag;
    j["induced_drag_coefficient"] = induced_drag_coefficient;
    j["condition_number"] = condition_number;
    j["residual_norm"] = residual_norm;
    return j;
}

double elliptical_induction(double xi, bool include_upwash) {
    const double a = std::abs(xi);
    if (a <= 1.0) return 1.0;
    return include_upwash ? 1.0 - a / std::sqrt(xi * xi - 1.0) : 0.0;
}

MatrixXd elliptical_induction(const MatrixXd& xi, bool include_upwash) {
    return xi.unaryExpr([include_upwash](double x) { return elliptical_induction(x, include_upwash); });
}

SymmetricFixedWingLMT::SymmetricFixedWingLMT(Settings settings) : _s(std::move(settings)) {
    if (!positive(_s.span) || !positive(_s.speed) || !positive(_s.density) || _s.divisions < 2)
        throw InvalidValue("span, speed, density must be positive; divisions >= 2");
    const int n = _s.divisions;
    _eta_tip.resize(n);
    _eta_control.resize(n);
    for (int j = 0; j < n; ++j) {
        _eta_tip[j] = 1.0 - static_cast<double>(j) / n;
        // With the upwash, the smaller wings' tips lie inboard of the station
        // (a middle station left the lift slope of a rectangular wing 1.4,
        // 1.0 and 0.8 % high at 25, 50 and 100 divisions).
        _eta_control[j] = (j + (_s.include_upwash ? 1.0 - UPWASH_BALANCE : 0.5)) / n - 1.0;
    }
    _basis_span = _s.span * _eta_tip;
}

std::pair<MatrixXd, VectorXd> SymmetricFixedWingLMT::system() const {
    const int n = _s.divisions;
    const VectorXd c = _sample(_s.chord, _eta_control);
    const VectorXd theta = _sample(_s.incidence, _eta_control);
    const VectorXd a = _sample(_s.lift_curve_slope, _eta_control);
    if (!all_positive(c) || !all_positive(a)) throw InvalidValue("chord and lift-curve slope must be positive");

    MatrixXd matrix(n, n);
    VectorXd rhs(n);
    for (int i = 0; i < n; ++i) {
        const double half_ca = 0.5 * c[i] * a[i];
        for (int j = 0; j < n; ++j) {
            const double xi = _eta_control[i] / _eta_tip[j];
            matrix(i, j) = 2.0 * _basis_span[j] * elliptic_shape(xi) + half_ca * elliptical_induction(xi, _s.include_upwash);
        }
        rhs[i] = half_ca * _s.speed * theta[i];
    }
    return {matrix, rhs};
}

FixedWingLMTResult SymmetricFixedWingLMT::solve(int distribution_points) const {
    if (distribution_points < 2) throw InvalidValue("distribution_points must be at least 2");
    const auto [matrix, rhs] = system();
    const VectorXd dv = solve_copy(matrix, rhs);

    const int p = distribution_points;
    const int n = _s.divisions;
    const double rho = _s.density, v = _s.speed;
    VectorXd eta(p), w(p), lift(p);
    for (int k = 0; k < p; ++k) {
        eta[k] = -1.0 + (k + 0.5) * 2.0 / p;
        double wk = 0.0, lk = 0.0;
        for (int j = 0; j < n; ++j) {
            const double xi = eta[k] / _eta_tip[j];
            wk += elliptical_induction(xi, _s.include_upwash) * dv[j];
            lk += elliptic_shape(xi) * 2.0 * rho * v * _basis_span[j] * dv[j];
        }
        w[k] = wk;
        lift[k] = lk;
    }
    // The span integrals run from tip to tip: the stations with both tips
    // added, where every elliptical wing's circulation vanishes. Leaving out
    // the half cells at the tips took c b / P off a rectangular wing's area
    // but almost nothing off its lift (CL 0.2 % high at 501 stations). Lift
    // and area share one rule, so a loading proportional to the chord (the
    // elliptic wing) keeps its coefficients exact.
    VectorXd eta_span(p + 2);
    eta_span << -1.0, eta, 1.0;
    const VectorXd y = eta_span * (0.5 * _s.span);
    auto over_span = [&y](const VectorXd& at_stations) {
        VectorXd with_tips(at_stations.size() + 2);
        with_tips << 0.0, at_stations, 0.0;
        return trapz(with_tips, y);
    };
    const VectorXd chord = _sample(_s.chord, eta_span);

    FixedWingLMTResult r;
    r.eta_control = _eta_control;
    r.delta_v = dv;
    r.eta = eta;
    r.downwash = w;
    r.lift_per_span = lift;
    r.circulation = lift / (rho * v);
    r.total_lift = over_span(lift);
    if (_s.include_upwash) {
        // Wing j drives the downwash Δv_j over every wing of smaller span,
        // so by reciprocity the drag is ρ Σ_ij Δv_outer ∫Γ_inner dy, the
        // circulation integrals taken like the lift's. A quadrature of
        // lift × downwash instead meets the inverse square roots of the
        // upwash just outside every tip and scatters (e 0.97 to 0.92 on a
        // rectangular wing as the divisions go from 50 to 100).
        VectorXd integral(n);
        for (int j = 0; j < n; ++j) {
            VectorXd shape(p);
            for (int k = 0; k < p; ++k) shape[k] = elliptic_shape(eta[k] / _eta_tip[j]) * 2.0 * _basis_span[j] * dv[j];
            integral[j] = over_span(shape);
        }
        double drag = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) drag += dv[std::min(i, j)] * integral[std::max(i, j)];  // spans fall with the index
        r.induced_drag = rho * drag;
    } else {
        r.induced_drag = over_span((lift.array() * w.array() / v).matrix());
    }
    const double area = trapz(chord, y);
    const double q = 0.5 * rho * v * v;
    r.lift_coefficient = r.total_lift / (q * area);
    r.induced_drag_coefficient = r.induced_drag / (q * area);
    r.condition_number = condition_number(matrix);
    r.residual_norm = (matrix * dv - rhs).norm();
    return r;
}

RectangularLiftingLine rectangular_lifting_line(double aspect_ratio, double incidence, double lift_curve_slope,
                                                int terms, int points) {
    if (!positive(aspect_ratio) || terms < 2) throw InvalidValue("aspect_ratio must be positive and terms >= 2");
    if (!positive(lift_curve_slope)) throw InvalidValue("lift_curve_slope must be positive");
    if (points < 2) throw InvalidValue("points must be at least 2");
    const double pi = std::numbers::pi;
    const int t = terms;
    MatrixXd s(t, t);
    for (int i = 0; i < t; ++i) {
        const double theta = (i + 1) * pi / (t + 1);
        for (int k = 0; k < t; ++k) {
            const double n = k + 1;
            s(i, k) = std::sin(n * theta) * (4.0 * aspect_ratio / lift_curve_slope + n / std::sin(theta));
        }
    }
    RectangularLiftingLine r;
    r.coefficients = solve_copy(s, VectorXd::Constant(t, incidence));
    const VectorXd theta = linspace(0.0, pi, points);
    r.eta = -theta.array().cos().matrix();
    r.gamma_over_bv = VectorXd::Zero(points);
    double sum_na2 = 0.0;
    for (int k = 0; k < t; ++k) {
        const double n = k + 1;
        r.gamma_over_bv += 2.0 * r.coefficients[k] * (n * theta.array()).sin().matrix();
        sum_na2 += n * r.coefficients[k] * r.coefficients[k];
    }
    r.lift_coefficient = pi * aspect_ratio * r.coefficients[0];
    r.induced_drag_coefficient = pi * aspect_ratio * sum_na2;
    return r;
}

}  // namespace halvane::wing
