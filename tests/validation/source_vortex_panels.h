// An independent panel reference for the inverse designs: the source and
// vortex panel method of Hess and Smith (constant source strength on each
// straight panel, one vortex strength for all, the Kutta condition as equal
// and opposite tangential speeds on the two trailing-edge panels), written
// for the tests from the textbook form and sharing nothing with the
// application's panel solvers (which carry linearly varying vorticity).
//
// The contour is a closed loop of points (the last point may repeat the
// first, either orientation), its first point the trailing edge. With
// `open_edge` the first and last points are the two ends of an open
// trailing edge: the panel that closes the loop is its base, with a source
// of its own and no vorticity, and the Kutta condition holds on the panels
// next to it. The base is no wall: its source issues the fluid that leaves
// the edges, at their mean speed across the gap (the dead-air wake of a
// blunt edge). Speeds are
// in units of the free stream, the angle of attack in degrees from the x axis.
#pragma once

#include <Eigen/Dense>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace halvane::testing {

struct SourceVortexFlow {
    std::vector<double> mid_x, mid_y;  // control points, from the trailing edge in the given order
    std::vector<double> speed;         // tangential speed at the control points, positive along the given order
    std::vector<double> arc;           // arc length from the first point to each control point
    double cl = 0.0;                   // Kutta–Joukowski, on the x extent of the points
    double cm_quarter = 0.0;           // pressure moment about (x_min + c/4, 0), nose up positive
};

inline SourceVortexFlow source_vortex_panels(std::vector<double> x, std::vector<double> y, double alpha_deg,
                                             bool open_edge = false) {
    using cd = std::complex<double>;
    constexpr double PI = std::numbers::pi;
    if (std::hypot(x.back() - x.front(), y.back() - y.front()) > 1e-12) {
        x.push_back(x.front());
        y.push_back(y.front());
    }
    // Clockwise order (the exterior on the left of each panel).
    double area = 0.0;
    for (size_t i = 0; i + 1 < x.size(); ++i) area += x[i] * y[i + 1] - x[i + 1] * y[i];
    const bool reversed = area > 0.0;
    if (reversed) {
        // Reversed behind the first point, which stays first.
        std::reverse(x.begin() + 1, x.end() - 1);
        std::reverse(y.begin() + 1, y.end() - 1);
    }
    const int n = static_cast<int>(x.size()) - 1;
    std::vector<cd> z1(n), mid(n), dir(n);
    std::vector<double> len(n);
    for (int j = 0; j < n; ++j) {
        z1[j] = {x[j], y[j]};
        const cd d = cd(x[j + 1], y[j + 1]) - z1[j];
        len[j] = std::abs(d);
        dir[j] = d / len[j];
        mid[j] = z1[j] + 0.5 * d;
    }
    // Velocity (u + iv) at control i of a unit source density on panel j,
    // and of a unit (counter-clockwise) vorticity density.
    Eigen::MatrixXcd vs(n, n), vv(n, n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const cd zeta = (mid[i] - z1[j]) * std::conj(dir[j]);
            const cd lg = i == j ? cd(0.0, -PI) : std::log(zeta / (zeta - len[j]));
            const cd w_source = lg / (2.0 * PI) * std::conj(dir[j]);
            const cd w_vortex = cd(0.0, -1.0) * lg / (2.0 * PI) * std::conj(dir[j]);
            vs(i, j) = std::conj(w_source);
            vv(i, j) = std::conj(w_vortex);
        }
    }
    // The base, when there is one, is the last panel of the given order, the
    // first of the reversed one. It carries a source and no vorticity: the
    // circulation lies on the airfoil's surfaces only.
    const int base = !open_edge ? -1 : reversed ? 0 : n - 1;
    if (base >= 0)
        for (int i = 0; i < n; ++i) vv(i, base) = 0.0;
    const auto component = [](cd v, cd d) { return (v * std::conj(d)).real(); };
    const cd free = std::polar(1.0, alpha_deg * PI / 180.0);
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(n + 1, n + 1);
    Eigen::VectorXd b = Eigen::VectorXd::Zero(n + 1);
    for (int i = 0; i < n; ++i) {
        const cd normal = dir[i] * cd(0.0, 1.0);
        for (int j = 0; j < n; ++j) {
            a(i, j) = component(vs(i, j), normal);
            a(i, n) += component(vv(i, j), normal);
        }
        b[i] = -component(free, normal);
    }
    // The Kutta condition on the panels next to the base.
    const int first = open_edge && reversed ? 1 : 0, last = open_edge && !reversed ? n - 2 : n - 1;
    for (int k : {first, last}) {
        for (int j = 0; j < n; ++j) {
            a(n, j) += component(vs(k, j), dir[k]);
            a(n, n) += component(vv(k, j), dir[k]);
        }
        b[n] -= component(free, dir[k]);
    }
    // The base is no wall: its source issues the fluid that leaves the two
    // edges at their mean speed across the gap, V_te |sin| of the angle
    // between the base and the mean direction of the edges (the dead-air
    // wake of a blunt edge), in place of its flow tangency.
    if (base >= 0) {
        const cd leaving = dir[last] - dir[first];
        const double across = std::fabs((dir[base] * std::conj(leaving / std::abs(leaving))).imag());
        a.row(base).setZero();
        a(base, base) = 1.0;
        for (int j = 0; j <= n; ++j) {
            const double t_last = j < n ? component(vs(last, j), dir[last]) : 0.0;
            const double t_first = j < n ? component(vs(first, j), dir[first]) : 0.0;
            double v_last = t_last, v_first = t_first;
            if (j == n)
                for (int m = 0; m < n; ++m) {
                    v_last += component(vv(last, m), dir[last]);
                    v_first += component(vv(first, m), dir[first]);
                }
            a(base, j) -= 0.5 * across * (v_last - v_first);
        }
        b[base] = 0.5 * across * (component(free, dir[last]) - component(free, dir[first]));
    }
    const Eigen::VectorXd s = a.partialPivLu().solve(b);
    SourceVortexFlow f;
    std::vector<double> vt(n);
    double perimeter = 0.0, vortex_length = 0.0, x_min = x[0], x_max = x[0];
    for (int i = 0; i < n; ++i) {
        cd v = free;
        for (int j = 0; j < n; ++j) v += vs(i, j) * s[j] + vv(i, j) * s[n];
        vt[i] = component(v, dir[i]);
        perimeter += len[i];
        if (i != base) vortex_length += len[i];
        x_min = std::min(x_min, x[i]);
        x_max = std::max(x_max, x[i]);
    }
    const double chord = x_max - x_min;
    // Kutta–Joukowski: lift = -rho V Gamma for counter-clockwise Gamma.
    f.cl = -2.0 * s[n] * vortex_length / chord;
    const cd ref(x_min + 0.25 * chord, 0.0);
    double moment = 0.0;
    for (int i = 0; i < n; ++i) {
        const double cp = 1.0 - vt[i] * vt[i];
        // Pressure acts against the outward normal.
        const cd force = -cp * len[i] * dir[i] * cd(0.0, 1.0);
        const cd r = mid[i] - ref;
        moment += r.real() * force.imag() - r.imag() * force.real();
    }
    // Counter-clockwise is nose down.
    f.cm_quarter = -moment / (chord * chord);
    std::vector<double> arc(n);
    double run = 0.0;
    for (int i = 0; i < n; ++i) {
        arc[i] = run + 0.5 * len[i];
        run += len[i];
    }
    for (int k = 0; k < n; ++k) {
        const int i = reversed ? n - 1 - k : k;
        f.mid_x.push_back(mid[i].real());
        f.mid_y.push_back(mid[i].imag());
        f.speed.push_back(reversed ? -vt[i] : vt[i]);
        f.arc.push_back(reversed ? perimeter - arc[i] : arc[i]);
    }
    return f;
}

// The reference speed at arc length s from the first point, its magnitude
// (the signed speed linear between control points, so that a stagnation
// point between two of them is resolved; the ends held).
inline double speed_at_arc(const SourceVortexFlow& f, double s) {
    if (s <= f.arc.front()) return std::fabs(f.speed.front());
    if (s >= f.arc.back()) return std::fabs(f.speed.back());
    const auto it = std::upper_bound(f.arc.begin(), f.arc.end(), s);
    const size_t k = static_cast<size_t>(it - f.arc.begin());
    const double t = (s - f.arc[k - 1]) / (f.arc[k] - f.arc[k - 1]);
    return std::fabs(f.speed[k - 1] + t * (f.speed[k] - f.speed[k - 1]));
}

// Arc length from the first point to each point of a loop.
inline std::vector<double> arc_lengths(const std::vector<double>& x, const std::vector<double>& y) {
    std::vector<double> s(x.size(), 0.0);
    for (size_t i = 1; i < x.size(); ++i) s[i] = s[i - 1] + std::hypot(x[i] - x[i - 1], y[i] - y[i - 1]);
    return s;
}

}  // namespace halvane::testing
