#include "wing/local_circulation.h"

#include <cmath>
#include <limits>
#include <string>

#include "common/dense_solver.h"
#include "common/eigen_values.h"
#include "common/errors.h"
#include "common/gauss_legendre.h"
#include "wing/elliptic_upwash.h"

namespace halvane::wing::lcm {

using Eigen::ArrayXd;
using Eigen::MatrixXd;
using Eigen::VectorXd;

namespace {

constexpr double PI = std::numbers::pi;
// 64 machine epsilons: the distance under which a control point counts as
// lying on a singular point or line, and the margin of a singular angle from
// a segment end.
constexpr double EPS = 64.0 * std::numeric_limits<double>::epsilon();

bool positive(double v) { return std::isfinite(v) && v > 0.0; }

}  // namespace

double basis_inner_end(int j, int m) {
    return 0.5 * (1.0 - std::cos(PI * static_cast<double>(j) / (m + 1)));
}

WingGeometry::WingGeometry(double span, double sweep, double sideslip, int m)
    : _span(span), _sweep(sweep), _sideslip(sideslip), _m(m) {
    if (!(span > 0.0) || !std::isfinite(span)) throw InvalidValue("span must be positive");
    if (m < 1) throw InvalidValue("m must be at least 1");
    if (!(std::abs(std::cos(sweep + sideslip)) >= 1e-10))
        throw InvalidValue("sweep + sideslip is too close to 90 degrees");
    if (!(std::abs(std::cos(sweep - sideslip)) >= 1e-10))
        throw InvalidValue("sweep - sideslip is too close to 90 degrees");
}

Json LCMResult::as_dict() const {
    Json j = Json::object();
    j["gamma"] = to_vector(gamma);
    j["downwash"] = to_vector(downwash);
    j["condition_number"] = condition_number;
    j["residual_norm"] = residual_norm;
    return j;
}

VectorXd basis_denominators(const WingGeometry& g) {
    const int m = g.m();
    VectorXd d(g.size());
    for (int j = 1; j <= m; ++j) {
        const double side = (1.0 - basis_inner_end(j, m)) * g.span() / (2.0 * std::cos(g.sweep()));
        d[j - 1] = side;
        d[m + j - 1] = side;
    }
    d[2 * m] = g.span() / std::cos(g.sweep());
    return d;
}

std::pair<VectorXd, VectorXd> default_collocation(const WingGeometry& g, double xi_offset) {
    const int m = g.m();
    const double left = g.sweep() + g.sideslip(), right = g.sweep() - g.sideslip();
    VectorXd xi(g.size()), eta(g.size());
    // The outboard basis wings' inner ends lie beyond each side point (a
    // middle point left the lift slope of a rectangular wing 2.7 % low at 6
    // basis wings per side and still 1.6 % at 40).
    for (int k = 1; k <= m; ++k) {
        const double inner = basis_inner_end(k, m), outer = basis_inner_end(k + 1, m);
        const double t = outer - UPWASH_BALANCE * (outer - inner);
        eta[k - 1] = -t * std::cos(left);
        eta[m + k - 1] = t * std::cos(right);
    }
    eta[2 * m] = 0.0;
    for (int i = 0; i < g.size(); ++i)
        xi[i] = (eta[i] < 0.0 ? -eta[i] * std::tan(left) : eta[i] * std::tan(right)) + xi_offset;
    return {xi, eta};
}

ArrayXd kernel_terms(double xi, double eta, const ArrayXd& s, double lambda_1, double lambda_2, int branch) {
    const double r = std::hypot(xi, eta);
    if (r < EPS) throw InvalidValue("a control point coincides with a basis-wing origin");
    if (branch != 1 && branch != 2) throw InvalidValue("branch must be 1 or 2");
    ArrayXd x, y;
    double d, p;
    if (branch == 1) {
        const double sn = std::sin(lambda_1), cs = std::cos(lambda_1);
        x = xi - s * sn;
        y = eta - s * cs;
        d = xi * cs - eta * sn;
        p = xi * sn + eta * cs;
    } else {
        const double sn = std::sin(lambda_2), cs = std::cos(lambda_2);
        x = xi + s * sn;
        y = eta - s * cs;
        d = xi * cs + eta * sn;
        p = eta * cs - xi * sn;
    }
    if (std::abs(d) < EPS || (y == 0.0).any()) throw InvalidValue("control point lies on a kernel singularity");
    const ArrayXd rho = (x.square() + y.square()).sqrt();
    const ArrayXd l = (1.0 + x / rho) / y;
    const ArrayXd mm = (s - p) / (d * rho);
    const double n = p / (d * r);
    return (l - mm) - n;
}

std::tuple<double, double, double, double> basis_coordinates(double xi, double eta, int column,
                                                              const WingGeometry& g) {
    const int m = g.m();
    const int k = column + 1;
    const double left = g.sweep() + g.sideslip(), right = g.sweep() - g.sideslip();
    if (k <= m) {
        const double q = basis_inner_end(k, m), a = (1.0 - q) / 2.0, c = (1.0 + q) / 2.0;
        return {(xi - c * std::sin(left)) / a, (eta + c * std::cos(left)) / a, -left, left};
    }
    if (k <= 2 * m) {
        const double q = basis_inner_end(k - m, m), a = (1.0 - q) / 2.0, c = (1.0 + q) / 2.0;
        return {(xi - c * std::sin(right)) / a, (eta - c * std::cos(right)) / a, right, -right};
    }
    return {xi, eta, right, left};
}

LocalCirculationModel::LocalCirculationModel(WingGeometry geometry, VectorXd xi, VectorXd eta, Options options)
    : _geometry(geometry), _xi(std::move(xi)), _eta(std::move(eta)), _options(options) {
    if (_xi.size() != _geometry.size() || _eta.size() != _geometry.size())
        throw InvalidValue(_shape_message("xi and eta must each have"));
    if (_options.quadrature_order < 8) throw InvalidValue("quadrature_order must be at least 8");
    const GaussLegendre rule = gauss_legendre(_options.quadrature_order);
    _nodes = rule.nodes;
    _weights = rule.weights;
}

LocalCirculationModel LocalCirculationModel::from_default_collocation(const WingGeometry& geometry, double xi_offset,
                                                                      Options options) {
    auto [xi, eta] = default_collocation(geometry, xi_offset);
    return LocalCirculationModel(geometry, std::move(xi), std::move(eta), options);
}

std::string LocalCirculationModel::_shape_message(const char* name) const {
    return std::string(name) + " shape (" + std::to_string(_geometry.size()) + ",)";
}

VectorXd LocalCirculationModel::physical_y() const {
    const double b = _geometry.span();
    const double right = b / (2.0 * std::cos(_geometry.sweep() - _geometry.sideslip()));
    const double left = b / (2.0 * std::cos(_geometry.sweep() + _geometry.sideslip()));
    VectorXd y(_eta.size());
    for (Eigen::Index i = 0; i < _eta.size(); ++i) y[i] = (_eta[i] >= 0.0 ? right : left) * _eta[i];
    return y;
}

MatrixXd LocalCirculationModel::_matrix_at(const VectorXd& xi, const VectorXd& eta) const {
    const int n = _geometry.size(), m = _geometry.m();
    const VectorXd& x = _nodes;
    const VectorXd& w = _weights;

    // The integral over [lo, hi] of f(t) = -sin t K(x', y', sin t) on one
    // branch, the kernel evaluated on all nodes of a sum at once.
    auto integrate = [&](double xp, double yp, double l1, double l2, int branch, double lo, double hi) {
        auto f = [&](const ArrayXd& t) -> ArrayXd { return -t.sin() * kernel_terms(xp, yp, t.sin(), l1, l2, branch); };
        auto regular = [&](double a, double b) {
            if (b <= a) return 0.0;
            const ArrayXd t = (b - a) / 2.0 * x.array() + (a + b) / 2.0;
            return (b - a) / 2.0 * (w.array() * f(t)).sum();
        };
        // The singular angle, where the bound-vortex point's spanwise
        // coordinate s cos(lambda) equals y'.
        const double lambda = branch == 1 ? l1 : l2;
        const double cs = std::cos(lambda);
        const double ratio = std::abs(cs) > 1e-14 ? yp / cs : std::numeric_limits<double>::infinity();
        const double pole = (ratio > -1.0 && ratio < 1.0) ? std::asin(ratio) : std::numeric_limits<double>::infinity();
        if (!(lo + EPS < pole && pole < hi - EPS)) return regular(lo, hi);
        // Nodes paired symmetrically about the pole give its principal value.
        const double radius = std::min(pole - lo, hi - pole);
        const ArrayXd u = radius * (x.array() + 1.0) / 2.0;
        double value = radius / 2.0 * (w.array() * (f(pole - u) + f(pole + u))).sum();
        if (pole - lo > radius) value += regular(lo, pole - radius);
        if (hi - pole > radius) value += regular(pole + radius, hi);
        return value;
    };

    MatrixXd a(n, n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const auto [xp, yp, l1, l2] = basis_coordinates(xi[i], eta[i], j, _geometry);
            const double i1 = integrate(xp, yp, l1, l2, 1, 0.0, PI / 2.0);
            const double i2 = integrate(xp, yp, l1, l2, 2, -PI / 2.0, 0.0);
            a(i, j) = (i1 + i2) / (2.0 * PI);
        }
    }
    if (_options.neglect_external_upwash) {
        // Pairs whose control point lies outside basis wing j's span, by the
        // index order of the default control points.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < 2 * m; ++j) {
                const bool outside = (i < j) || (i >= m && i < 2 * m && j < m) || (i == 2 * m);
                if (outside && i != j) a(i, j) = 0.0;
            }
    }
    return a;
}

MatrixXd LocalCirculationModel::influence_matrix(bool rebuild) {
    if (!_influence || rebuild) _influence = _matrix_at(_xi, _eta);
    return *_influence;
}

LCMResult LocalCirculationModel::solve_downwash(const VectorXd& downwash) {
    if (downwash.size() != _geometry.size()) throw InvalidValue(_shape_message("downwash must have"));
    const MatrixXd a = influence_matrix();
    const VectorXd g = solve_copy(a, downwash);
    LCMResult r;
    r.gamma = g.cwiseProduct(basis_denominators(_geometry));
    r.downwash = downwash;
    r.residual_norm = (a * g - downwash).norm();
    r.condition_number = condition_number(a);
    r.influence_matrix = a;
    return r;
}

MatrixXd LocalCirculationModel::basis_values(const VectorXd& y) const {
    const int m = _geometry.m(), n = _geometry.size();
    const double b = _geometry.span();
    VectorXd width(n), centre(n);
    for (int j = 1; j <= m; ++j) {
        const double q = basis_inner_end(j, m);
        width[j - 1] = width[m + j - 1] = (1.0 - q) * b / 2.0;
        centre[j - 1] = -(1.0 + q) * b / 4.0;
        centre[m + j - 1] = (1.0 + q) * b / 4.0;
    }
    width[2 * m] = b;
    centre[2 * m] = 0.0;
    MatrixXd e(y.size(), n);
    for (Eigen::Index k = 0; k < y.size(); ++k)
        for (int j = 0; j < n; ++j) {
            const double zeta = 2.0 * (y[k] - centre[j]) / width[j];
            e(k, j) = std::abs(zeta) <= 1.0 ? std::sqrt(std::max(0.0, 1.0 - zeta * zeta)) : 0.0;
        }
    return e;
}

LCMResult LocalCirculationModel::solve_section_boundary(double speed, const ScalarFunction& chord,
                                                        const ScalarFunction& incidence,
                                                        const ScalarFunction& lift_curve_slope) {
    if (!positive(speed)) throw InvalidValue("speed must be positive");
    const VectorXd y = physical_y();
    const VectorXd c = chord.at(y);
    const VectorXd alpha = incidence.at(y);
    const VectorXd a = lift_curve_slope.at(y);
    for (Eigen::Index i = 0; i < y.size(); ++i)
        if (!positive(c[i]) || !positive(a[i])) throw InvalidValue("chord and lift_curve_slope must be positive");

    // Tangency points: on the quarter-chord line of the station's half,
    // moved (a / 4 pi) c downstream, in units of the half line's length.
    const double left = _geometry.sweep() + _geometry.sideslip(), right = _geometry.sweep() - _geometry.sideslip();
    const double unit = _geometry.span() / (2.0 * std::cos(_geometry.sweep()));
    VectorXd xt(_eta.size());
    for (Eigen::Index i = 0; i < _eta.size(); ++i) {
        const double on_line = _eta[i] < 0.0 ? -_eta[i] * std::tan(left) : _eta[i] * std::tan(right);
        xt[i] = on_line + a[i] * c[i] / (4.0 * PI) / unit;
    }
    const MatrixXd matrix = _matrix_at(xt, _eta);
    const VectorXd rhs = speed * alpha;
    const VectorXd g = solve_copy(matrix, rhs);
    LCMResult r;
    r.gamma = g.cwiseProduct(basis_denominators(_geometry));
    r.downwash = matrix * g;
    r.residual_norm = (r.downwash - rhs).norm();
    r.condition_number = condition_number(matrix);
    r.influence_matrix = matrix;
    return r;
}

VectorXd LocalCirculationModel::circulation_distribution(const VectorXd& y, const VectorXd& gamma) const {
    if (gamma.size() != _geometry.size()) throw InvalidValue(_shape_message("gamma must have"));
    return basis_values(y) * gamma;
}

VectorXd LocalCirculationModel::lift_distribution(const VectorXd& y, const VectorXd& gamma, double density,
                                                  double speed) const {
    if (!positive(density) || !positive(speed)) throw InvalidValue("density and speed must be positive");
    return density * speed * circulation_distribution(y, gamma);
}

}  // namespace halvane::wing::lcm
