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
//
// Its errors fall as the panel length h, not as h^2: on a circle at 4° the
// speeds converge as h^2 on even panels but as h on uneven ones, and the
// lift of the vortex strength times the perimeter as h even on even panels
// (1.2 %, 0.75 %, 0.40 %, 0.21 %, 0.11 % from 40 to 640 panels), so a
// reference built on it extrapolates as 2 f(h/2) - f(h).
#pragma once

#include <Eigen/Dense>
#include <algorithm>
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

// The panel system of one contour, built and factorised once: its flow at
// any angle of attack is a sum of the flows of the two unit free streams.
class SourceVortexPanels {
public:
    SourceVortexPanels(std::vector<double> x, std::vector<double> y, bool open_edge = false) {
        using cd = std::complex<double>;
        constexpr double PI = std::numbers::pi;
        if (std::hypot(x.back() - x.front(), y.back() - y.front()) > 1e-12) {
            x.push_back(x.front());
            y.push_back(y.front());
        }
        // Clockwise order (the exterior on the left of each panel).
        double area = 0.0;
        for (size_t i = 0; i + 1 < x.size(); ++i) area += x[i] * y[i + 1] - x[i + 1] * y[i];
        _reversed = area > 0.0;
        if (_reversed) {
            // Reversed behind the first point, which stays first.
            std::reverse(x.begin() + 1, x.end() - 1);
            std::reverse(y.begin() + 1, y.end() - 1);
        }
        const int n = _n = static_cast<int>(x.size()) - 1;
        std::vector<cd> z1(n);
        _mid.resize(n);
        _dir.resize(n);
        _len.resize(n);
        for (int j = 0; j < n; ++j) {
            z1[j] = {x[j], y[j]};
            const cd d = cd(x[j + 1], y[j + 1]) - z1[j];
            _len[j] = std::abs(d);
            _dir[j] = d / _len[j];
            _mid[j] = z1[j] + 0.5 * d;
        }
        // The velocity u + iv at control i of a unit source density on panel
        // j, w, in the frame of panel i: its tangential part Re(w) and its
        // normal part Im(w). A unit (counter-clockwise) vorticity density
        // induces i w, of tangential part -Im(w) and normal part Re(w).
        Eigen::MatrixXd t(n, n), nr(n, n);
        for (int i = 0; i < n; ++i) {
            const cd back = std::conj(_dir[i]);
            for (int j = 0; j < n; ++j) {
                const cd zeta = (_mid[i] - z1[j]) * std::conj(_dir[j]), rest = zeta - _len[j];
                // log(zeta / rest), without the complex division.
                const cd ratio = zeta * std::conj(rest);
                const cd lg = i == j ? cd(0.0, -PI)
                                     : cd(0.5 * std::log(std::norm(zeta) / std::norm(rest)), std::atan2(ratio.imag(), ratio.real()));
                const cd w = std::conj(lg * std::conj(_dir[j])) * back / (2.0 * PI);
                t(i, j) = w.real();
                nr(i, j) = w.imag();
            }
        }
        // The base, when there is one, is the last panel of the given order,
        // the first of the reversed one. It carries a source and no
        // vorticity: the circulation lies on the airfoil's surfaces only.
        _base = !open_edge ? -1 : _reversed ? 0 : n - 1;
        Eigen::VectorXd vortex_t = -nr.rowwise().sum(), vortex_n = t.rowwise().sum();
        if (_base >= 0) {
            vortex_t += nr.col(_base);
            vortex_n -= t.col(_base);
        }
        Eigen::MatrixXd a = Eigen::MatrixXd::Zero(n + 1, n + 1);
        a.topLeftCorner(n, n) = nr;
        a.col(n).head(n) = vortex_n;
        // The Kutta condition on the panels next to the base.
        _first = open_edge && _reversed ? 1 : 0;
        _last = open_edge && !_reversed ? n - 2 : n - 1;
        for (int k : {_first, _last}) {
            a.row(n).head(n) += t.row(k);
            a(n, n) += vortex_t[k];
        }
        // The base is no wall: its source issues the fluid that leaves the two
        // edges at their mean speed across the gap, V_te |sin| of the angle
        // between the base and the mean direction of the edges (the dead-air
        // wake of a blunt edge), in place of its flow tangency.
        if (_base >= 0) {
            const cd leaving = _dir[_last] - _dir[_first];
            _across = std::fabs((_dir[_base] * std::conj(leaving / std::abs(leaving))).imag());
            a.row(_base).setZero();
            a(_base, _base) = 1.0;
            a.row(_base).head(n) -= 0.5 * _across * (t.row(_last) - t.row(_first));
            a(_base, n) -= 0.5 * _across * (vortex_t[_last] - vortex_t[_first]);
        }
        const Eigen::PartialPivLU<Eigen::MatrixXd> lu(a);
        // The two unit free streams, along x and along y.
        for (int m = 0; m < 2; ++m) {
            const cd free = m == 0 ? cd(1.0, 0.0) : cd(0.0, 1.0);
            const auto component = [&](int i) { return (free * std::conj(_dir[i])).real(); };
            Eigen::VectorXd b(n + 1);
            for (int i = 0; i < n; ++i) b[i] = -(free * std::conj(_dir[i])).imag();
            b[n] = -component(_first) - component(_last);
            if (_base >= 0) b[_base] = 0.5 * _across * (component(_last) - component(_first));
            const Eigen::VectorXd s = lu.solve(b);
            Eigen::VectorXd vt = t * s.head(n) + s[n] * vortex_t;
            for (int i = 0; i < n; ++i) vt[i] += component(i);
            _vt[m] = vt;
            _gamma[m] = s[n];
        }
        _x_min = *std::min_element(x.begin(), x.end() - 1);
        _x_max = *std::max_element(x.begin(), x.end() - 1);
    }

    // The flow at alpha_deg from the x axis.
    SourceVortexFlow flow(double alpha_deg) const {
        using cd = std::complex<double>;
        constexpr double PI = std::numbers::pi;
        const double c = std::cos(alpha_deg * PI / 180.0), s = std::sin(alpha_deg * PI / 180.0);
        const Eigen::VectorXd vt = c * _vt[0] + s * _vt[1];
        const double gamma = c * _gamma[0] + s * _gamma[1];
        const int n = _n;
        SourceVortexFlow f;
        double perimeter = 0.0, vortex_length = 0.0;
        for (int i = 0; i < n; ++i) {
            perimeter += _len[i];
            if (i != _base) vortex_length += _len[i];
        }
        const double chord = _x_max - _x_min;
        // Kutta–Joukowski: lift = -rho V Gamma for counter-clockwise Gamma.
        f.cl = -2.0 * gamma * vortex_length / chord;
        const cd ref(_x_min + 0.25 * chord, 0.0);
        double moment = 0.0;
        for (int i = 0; i < n; ++i) {
            const double cp = 1.0 - vt[i] * vt[i];
            // Pressure acts against the outward normal.
            const cd force = -cp * _len[i] * _dir[i] * cd(0.0, 1.0);
            const cd r = _mid[i] - ref;
            moment += r.real() * force.imag() - r.imag() * force.real();
        }
        // Counter-clockwise is nose down.
        f.cm_quarter = -moment / (chord * chord);
        std::vector<double> arc(n);
        double run = 0.0;
        for (int i = 0; i < n; ++i) {
            arc[i] = run + 0.5 * _len[i];
            run += _len[i];
        }
        for (int k = 0; k < n; ++k) {
            const int i = _reversed ? n - 1 - k : k;
            f.mid_x.push_back(_mid[i].real());
            f.mid_y.push_back(_mid[i].imag());
            f.speed.push_back(_reversed ? -vt[i] : vt[i]);
            f.arc.push_back(_reversed ? perimeter - arc[i] : arc[i]);
        }
        return f;
    }

private:
    int _n = 0, _base = -1, _first = 0, _last = 0;
    bool _reversed = false;
    double _across = 0.0, _x_min = 0.0, _x_max = 0.0;
    std::vector<std::complex<double>> _mid, _dir;
    std::vector<double> _len;
    Eigen::VectorXd _vt[2];
    double _gamma[2] = {0.0, 0.0};
};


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
