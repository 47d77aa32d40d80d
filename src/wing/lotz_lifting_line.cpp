#include "wing/lotz_lifting_line.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "aircraft/aircraft_spec.h"
#include "common/dense_solver.h"
#include "common/numeric.h"
#include "wing/span_loading.h"

namespace halvane::wing {

using Eigen::VectorXd;
using std::numbers::pi;

LotzResult analyze_lotz(const aircraft::AircraftSpec& airframe, const LotzSettings& settings) {
    const FlightCondition f = flight_condition(airframe, settings.speed_mps, settings.rho);
    require_finite_angles(airframe, {settings.alpha_deg, settings.c1, settings.zero_lift_deg, settings.differential_alpha_deg});
    const double b = f.span, area = f.area, s = f.semispan, V = f.speed, rho = f.rho, q = f.q;
    const double c1 = std::max(settings.c1, 1e-6);
    const int T = std::max(3, settings.terms);
    const int N = std::max({4 * T, settings.samples, 81});

    LotzResult r;
    const VectorXd delta = linspace(1e-5, pi - 1e-5, N);
    r.y = -s * delta.array().cos().matrix();
    r.eta = r.y.cwiseAbs() / s;
    r.chord.resize(N);
    // A millionth of the span: a floor in metres would widen every chord of
    // a wing of a fraction of a millimetre.
    const double chord_floor = 1e-6 * b;
    for (int i = 0; i < N; ++i) r.chord[i] = std::max(airframe.chord_at(r.eta[i]), chord_floor);
    const double t0 = std::max(airframe.chord_at(0.0), chord_floor);

    r.alpha_geometric_deg = ((settings.alpha_deg - settings.zero_lift_deg) + airframe.twist_deg * r.eta.array()).matrix();
    const double outer_start = std::clamp(settings.aileron_span_fraction, 0.0, 1.0);
    if (outer_start > 0.0 && std::abs(settings.differential_alpha_deg) > 0.0) {
        for (int i = 0; i < N; ++i) {
            if (r.eta[i] < outer_start) continue;
            const double side = r.y[i] > 0.0 ? 1.0 : (r.y[i] < 0.0 ? -1.0 : 0.0);
            r.alpha_geometric_deg[i] += side * settings.differential_alpha_deg;
        }
    }
    const VectorXd alpha_rad = r.alpha_geometric_deg * (pi / 180.0);

    // Lotz's equation (3) at every station.
    const double coupling = (t0 / b) * (c1 / 2.0);
    Eigen::MatrixXd sines(N, T), matrix(N, T);
    VectorXd rhs(N);
    for (int i = 0; i < N; ++i) {
        const double sin_delta = std::sin(delta[i]);
        const double shape = (t0 / r.chord[i]) * sin_delta;
        for (int n = 1; n <= T; ++n) {
            sines(i, n - 1) = std::sin(n * delta[i]);
            matrix(i, n - 1) = sines(i, n - 1) * (shape + coupling * n);
        }
        rhs[i] = alpha_rad[i] * sin_delta;
    }
    const double cutoff = std::numeric_limits<double>::epsilon() * std::max(N, T);
    const LeastSquares solution = least_squares(matrix, rhs, cutoff);
    r.coefficients = solution.x.col(0);
    const VectorXd& a = r.coefficients;

    VectorXd harmonic(T);
    for (int n = 1; n <= T; ++n) harmonic[n - 1] = n;
    const VectorXd series = sines * a;
    r.circulation = V * t0 * c1 * series;
    VectorXd induced = sines * harmonic.cwiseProduct(a);
    for (int i = 0; i < N; ++i) induced[i] = coupling * induced[i] / std::max(std::sin(delta[i]), 1e-8);
    r.induced_angle_deg = induced * (180.0 / pi);
    r.alpha_effective_deg = (alpha_rad - induced) * (180.0 / pi);
    r.lift_per_length = rho * V * r.circulation;
    r.induced_drag_per_length = r.lift_per_length.cwiseProduct(induced);

    r.lift_n = trapezoid(r.lift_per_length, r.y);
    r.induced_drag_n = trapezoid(r.induced_drag_per_length, r.y);
    r.cl = r.lift_n / (q * area);
    r.cdi = r.induced_drag_n / (q * area);
    r.roll_coefficient = trapezoid(r.y.cwiseProduct(r.lift_per_length), r.y) / (q * area * b);
    r.yaw_coefficient = trapezoid(r.y.cwiseProduct(r.induced_drag_per_length), r.y) / (q * area * b);
    r.ca_lotz = c1 * pi * 0.5 * a[0];
    r.cw_lotz = (t0 / b) * pi * c1 * c1 * 0.25 * harmonic.dot(a.cwiseAbs2());
    const VectorXd residual = matrix * a - rhs;
    r.residual_rms = std::sqrt(residual.squaredNorm() / N);
    const VectorXd& singular = solution.singular_values;
    r.condition_number = singular.size() > 0 && singular[singular.size() - 1] > 1e-15
                             ? singular[0] / singular[singular.size() - 1]
                             : std::numeric_limits<double>::infinity();
    r.area_m2 = area;
    r.aspect_ratio = f.aspect_ratio();
    return r;
}

}  // namespace halvane::wing
