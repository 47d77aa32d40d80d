// The linear-vorticity panel solve and its flow record.
#include <algorithm>
#include <cmath>
#include <complex>

#include "common/dense_solver.h"
#include "airfoil_theory/qspec_panel.h"
#include "common/errors.h"
#include "common/numeric.h"

namespace halvane::qspec_panel {

namespace {

// At a cusped trailing edge the first and the last panel lie on each other,
// so their two normal-velocity conditions say nearly the same and the system
// lacks one condition. The last one is replaced, as at a sharp edge in
// XFOIL, by equal and opposite second derivatives of the vortex strength
// along arc length on the two surfaces: with the Kutta condition the sheet
// leaves the cusp smoothly.
constexpr double CUSP_ANGLE_DEG = 1.5;

double trailing_edge_angle(const PanelGeometry& g) {
    const Eigen::Index n = g.length.size();
    const std::complex<double> first = g.normal[0], last = g.normal[n - 1];
    // The normals of a cusp point in opposite directions.
    return std::abs(std::arg(-first / last));
}

void replace_by_cusp_condition(Eigen::MatrixXd& A, Eigen::VectorXd& b, const PanelGeometry& g) {
    const Eigen::Index n = g.length.size();
    const Eigen::Index row = n - 1;
    A.row(row).setZero();
    b[row] = 0.0;
    const auto second_difference = [&](Eigen::Index k0, Eigen::Index k1, Eigen::Index k2, double h0, double h1) {
        const double m = 0.5 * (h0 + h1);
        A(row, k0) += 1.0 / (h0 * m);
        A(row, k1) -= (1.0 / h0 + 1.0 / h1) / m;
        A(row, k2) += 1.0 / (h1 * m);
    };
    second_difference(0, 1, 2, g.length[0], g.length[1]);
    second_difference(n, n - 1, n - 2, g.length[n - 1], g.length[n - 2]);
}

}  // namespace

PanelFlow solve(const Samples& x_in, const Samples& y_in, double alpha_deg, double speed) {
    const Eigen::Index count = x_in.size();
    const bool closed_input = count > 0 && std::abs(x_in[0] - x_in[count - 1]) < 1e-10 &&
                              std::abs(y_in[0] - y_in[count - 1]) < 1e-10;
    const Contour c = detail::close(x_in, y_in);
    const Eigen::Index n = c.x.size() - 1;
    if (n < 8) throw InvalidValue("パネルが足りません");
    const Eigen::Index kutta_last = closed_input ? n : n - 1;

    const PanelGeometry g = panel_geometry(c.x, c.y);
    const LinearVortexInfluence lv = linear_vortex_influence(c.x, c.y, g.mid_x, g.mid_y);
    // Outward normal velocity at midpoint i per unit strength at node k: the
    // start term of panel k and the end term of panel k - 1.
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(n + 1, n + 1);
    const Samples nx = g.normal.real(), ny = g.normal.imag();
    for (Eigen::Index k = 0; k <= n; ++k)
        for (Eigen::Index i = 0; i < n; ++i) {
            std::complex<double> w = 0.0;
            if (k <= n - 1) w += lv.start(i, k);
            if (k >= 1) w += lv.end(i, k - 1);
            A(i, k) = w.real() * nx[i] - w.imag() * ny[i];
        }
    A(n, 0) = 1.0;
    A(n, kutta_last) = 1.0;
    const double a = radians(alpha_deg);
    const double U = speed * std::cos(a), V = speed * std::sin(a);
    Eigen::VectorXd b = Eigen::VectorXd::Zero(n + 1);
    b.head(n) = -(U * nx + V * ny).matrix();
    if (closed_input && trailing_edge_angle(g) < radians(CUSP_ANGLE_DEG)) replace_by_cusp_condition(A, b, g);
    const Eigen::VectorXd gamma = solve_copy(A, b);

    PanelFlow f;
    f.x = c.x;
    f.y = c.y;
    f.mid_x = g.mid_x;
    f.mid_y = g.mid_y;
    f.q_node = g.counter_clockwise ? Samples(-gamma.array()) : Samples(gamma.array());
    f.q = 0.5 * (f.q_node.head(n) + f.q_node.tail(n));
    const Samples cp = 1.0 - f.q.square();
    const double Fx = -(cp * nx * g.length).sum();
    const double Fy = -(cp * ny * g.length).sum();
    const double lift = Fy * std::cos(a) - Fx * std::sin(a);
    f.sigma = Samples();
    f.gamma = gamma.cwiseAbs().maxCoeff();
    f.alpha_deg = alpha_deg;
    f.chord = c.x.maxCoeff() - c.x.minCoeff();
    f.circulation = 0.5 * lift;
    return f;
}

Samples PanelFlow::cp() const { return 1.0 - q.square(); }

double PanelFlow::cl() const { return 2.0 * circulation / std::max(chord, 1e-12); }

double PanelFlow::cm(double x_ref) const {
    const Normals n = panel_normals(x, y);
    const Eigen::Index panels = q.size();
    const Samples dxn = x.segment(1, panels) - x.head(panels);
    const Samples dyn = y.segment(1, panels) - y.head(panels);
    const Samples length = dxn.binaryExpr(dyn, [](double a, double b) { return std::hypot(a, b); });
    const double xr = x.minCoeff() + x_ref * chord;
    const Samples c = cp();
    const Samples fx = -c * n.nx * length;
    const Samples fy = -c * n.ny * length;
    return (mid_y * fx - (mid_x - xr) * fy).sum() / std::max(chord * chord, 1e-12);
}

PanelFlow::ArcLength PanelFlow::arc_length() const {
    const Eigen::Index panels = q.size();
    ArcLength out{Samples(panels), 0.0};
    double s = 0.0;
    for (Eigen::Index k = 0; k < panels; ++k) {
        const double step = std::hypot(x[k + 1] - x[k], y[k + 1] - y[k]);
        out.mid[k] = 0.5 * (s + (s + step));
        s += step;
    }
    out.total = s;
    return out;
}

double PanelFlow::te_gap() const {
    const Eigen::Index m = x.size();
    if (argmin(x.matrix()) == 0) return 0.0;
    return m > 2 ? std::abs(y[0] - y[m - 2]) : std::abs(y[0] - y[m - 1]);
}

Mask PanelFlow::reliable(double guard) const {
    const Eigen::Index panels = q.size(), m = y.size();
    Mask out(size_t(panels), true);
    double gap = std::abs(y[0] - y[m - 1]);
    if (m > 2) gap = std::max(gap, std::abs(y[0] - y[m - 2]));
    if (gap < THIN_TE_GAP * chord) {
        const double limit = x.maxCoeff() - guard * chord;
        for (Eigen::Index i = 0; i < panels; ++i)
            if (!(mid_x[i] < limit)) out[size_t(i)] = false;
    }
    return out;
}

}  // namespace halvane::qspec_panel
