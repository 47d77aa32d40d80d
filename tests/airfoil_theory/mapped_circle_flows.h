// Exact potential flows about sections that are conformal images of a
// circle, for checking the inverse-design engines: the Kármán–Trefftz map
//   z = n b (1 + r) / (1 - r),  r = ((zeta - b) / (zeta + b))^n,
// of the circle |zeta - mu| = R (n = 2 is Joukowski's map zeta + b^2/zeta; a
// circle centred at 0 of radius R > b then gives an ellipse). Both planes are
// user frames (x downstream, y up) and dz/dzeta -> 1 far away, so the circle
// angle omega of a surface point is that of the section's own map. Also
// Lighthill's sections, drawn from their speed at zero lift (LighthillMap).
#pragma once

#include <Eigen/Core>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace halvane::testing {

// The stations x/c of each surface of an old section table (N-22's file):
// 0.0125 of the chord apart round the nose, 0.1 along the aft part.
inline const std::vector<double> SECTION_TABLE_STATIONS = {0,   0.0125, 0.025, 0.05, 0.075, 0.1, 0.15, 0.2, 0.3,
                                                           0.4, 0.5,    0.6,   0.7,  0.8,   0.9, 0.95, 1.0};

struct MappedCircle {
    using cd = std::complex<double>;

    double b = 1.0;
    double n = 2.0;
    cd mu = 0.0;
    double R = 1.0;
    double omega_te = 0.0;  // circle angle of the trailing edge (Kutta point)

    // A Kármán–Trefftz section: the circle passes through zeta = b.
    static MappedCircle karman_trefftz(double n, cd mu, double b = 1.0) {
        const cd d = b - mu;
        return MappedCircle{b, n, mu, std::abs(d), std::arg(d)};
    }
    // The cambered Joukowski section of the exact-flow cases: 12 % thick,
    // 2.85 % camber, a cusp at the trailing edge.
    static MappedCircle cambered_joukowski() { return karman_trefftz(2.0, {-0.1018, 0.0628}); }
    // The ellipse of semi-axes R + b^2/R and R - b^2/R, trailing edge at the
    // rightmost point.
    static MappedCircle ellipse(double R, double b = 1.0) { return MappedCircle{b, 2.0, 0.0, R, 0.0}; }

    cd zeta(double omega) const { return mu + R * std::exp(cd(0.0, omega)); }
    cd z(cd zeta) const {
        const cd r = std::pow((zeta - b) / (zeta + b), n);
        return n * b * (1.0 + r) / (1.0 - r);
    }
    cd dz(cd zeta) const {
        const cd w = (zeta - b) / (zeta + b);
        const cd r = std::pow(w, n);
        if (std::abs(w) == 0.0) return 0.0;
        return 4.0 * n * n * b * b * std::pow(w, n - 1.0) / ((1.0 - r) * (1.0 - r) * (zeta + b) * (zeta + b));
    }
    cd point(double omega) const { return z(zeta(omega)); }

    // Speed on the circle with the Kutta condition at omega_te, free stream 1
    // at alpha (radians), positive counter-clockwise round the circle.
    double circle_speed(double omega, double alpha) const {
        return -2.0 * (std::sin(omega - alpha) - std::sin(omega_te - alpha));
    }
    // |Q| on the section at circle angle omega; 0 at a trailing edge of
    // finite angle.
    double speed(double omega, double alpha) const {
        const cd d = dz(zeta(omega));
        if (std::abs(d) == 0.0) return 0.0;
        return std::abs(circle_speed(omega, alpha)) / std::abs(d);
    }
    // ln(2 / |dz/dzeta|): the design variable u of the map.
    double u(double omega) const { return std::log(2.0 / std::abs(dz(zeta(omega)))); }

    double chord() const {
        double lo = 1e300, hi = -1e300;
        for (int k = 0; k < 20000; ++k) {
            const double x = point(2.0 * std::numbers::pi * k / 20000.0).real();
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        return hi - lo;
    }
    // Lift coefficient of the exact flow (Kutta-Joukowski).
    double cl(double alpha) const { return 8.0 * std::numbers::pi * R * std::sin(alpha - omega_te) / chord(); }
    // Moment coefficient of the exact flow about the quarter-chord point of
    // the chord line (least x to greatest x), nose-up positive: the exact
    // pressures integrated round a fine contour of the map.
    double cm_quarter_chord(double alpha) const {
        const int count = 20000;
        Eigen::ArrayXd x(count), y(count), cp(count);
        for (int k = 0; k < count; ++k) {
            const double omega = omega_te + 2.0 * std::numbers::pi * (k + 0.5) / count;
            const cd p = point(omega);
            const double q = speed(omega, alpha);
            x[k] = p.real();
            y[k] = p.imag();
            cp[k] = 1.0 - q * q;
        }
        Eigen::Index nose = 0, edge = 0;
        const double x_nose = x.minCoeff(&nose), length = x.maxCoeff(&edge) - x_nose;
        const double xr = x_nose + 0.25 * length, yr = y[nose] + 0.25 * (y[edge] - y[nose]);
        // The points run counter-clockwise; the pressure pushes against the
        // outward normal (dy, -dx) of each step.
        double m = 0.0;
        for (int k = 0; k < count; ++k) {
            const int a = (k + count - 1) % count, b2 = (k + 1) % count;
            const double dx = 0.5 * (x[b2] - x[a]), dy = 0.5 * (y[b2] - y[a]);
            m += -cp[k] * ((x[k] - xr) * -dx - (y[k] - yr) * dy);
        }
        return -m / (length * length);
    }

    // `count` surface points from the trailing edge over the upper surface,
    // the trailing edge not repeated.
    void contour(int count, Eigen::ArrayXd& x, Eigen::ArrayXd& y) const {
        x.resize(count);
        y.resize(count);
        for (int k = 0; k < count; ++k) {
            const cd p = point(omega_te + 2.0 * std::numbers::pi * k / count);
            x[k] = p.real();
            y[k] = p.imag();
        }
    }

    // The section tabulated as the old section tables give it: on each
    // surface the point of a fine contour nearest each station x/c (ascending
    // from 0 at the nose to 1 at the trailing edge), listed from the
    // trailing edge over the upper surface and back, the first row repeated
    // last.
    Eigen::MatrixX2d table(const std::vector<double>& stations = SECTION_TABLE_STATIONS) const {
        Eigen::ArrayXd fx, fy;
        contour(8000, fx, fy);
        Eigen::Index nose = 0;
        const double x_le = fx.minCoeff(&nose), chord = fx.maxCoeff() - x_le;
        const auto at = [&](double station, Eigen::Index first, Eigen::Index last) {
            Eigen::Index best = first;
            for (Eigen::Index k = first; k <= last; ++k)
                if (std::fabs(fx[k] - x_le - station * chord) < std::fabs(fx[best] - x_le - station * chord))
                    best = k;
            return Eigen::RowVector2d(fx[best], fy[best]);
        };
        const int m = static_cast<int>(stations.size());
        Eigen::MatrixX2d rows(2 * m - 1, 2);
        for (int i = 0; i < m; ++i) rows.row(i) = at(stations[m - 1 - i], 0, nose);
        for (int i = 1; i < m - 1; ++i) rows.row(m - 1 + i) = at(stations[i], nose, fx.size() - 1);
        rows.row(2 * m - 2) = rows.row(0);
        return rows;
    }
};

// Lighthill's sections in closed form. On the unit circle zeta = e^{i theta}
// (theta = 0 at the trailing edge) the stream of zero lift is w = zeta +
// 1/zeta, whose speed 2|sin theta| the map dz/dzeta = (1 - zeta^-2)
// exp(-sum (a_n + i b_n) zeta^-n) turns into q0 = exp(sum a_n cos n theta +
// b_n sin n theta) on the section; with no term n = 1 the contour closes, and
// dz/dzeta -> 1 far away, so that with the Kutta condition at theta = 0 the
// lift is 8 pi sin(alpha - alpha0) / c: c the chord from the trailing edge to
// the point farthest from it, alpha measured from that chord line and alpha0
// the line's angle below the stream of zero lift. A finite ln q0 makes
// dz/dtheta vanish at both ends of the map's segment: the section is pointed
// at both ends, a needle nose and a cusped trailing edge. The contour by
// Simpson's rule over `steps` equal steps of theta.
struct LighthillMap {
    using cd = std::complex<double>;
    struct Term {
        int n;
        double a, b;
    };
    std::vector<cd> z;                 // at theta = 2 pi k / steps, k = 0 .. steps
    double chord = 0.0, alpha0 = 0.0;  // radians
    cd nose;

    LighthillMap(const std::vector<Term>& terms, int steps) : z(size_t(steps) + 1) {
        const auto dz = [&](double theta) {
            const cd zeta = std::exp(cd(0.0, theta));
            cd exponent = 0.0;
            for (const Term& t : terms) exponent += cd(t.a, t.b) * std::pow(zeta, -t.n);
            return cd(0.0, 1.0) * zeta * (1.0 - 1.0 / (zeta * zeta)) * std::exp(-exponent);
        };
        const double h = 2 * std::numbers::pi / steps;
        for (int k = 0; k < steps; ++k)
            z[size_t(k) + 1] = z[size_t(k)] + h / 6 * (dz(k * h) + 4.0 * dz((k + 0.5) * h) + dz((k + 1) * h));
        nose = z[0];
        for (const cd& p : z)
            if (std::abs(p - z[0]) > std::abs(nose - z[0])) nose = p;
        chord = std::abs(z[0] - nose);
        alpha0 = -std::arg(z[0] - nose);
    }
    double cl(double alpha_deg) const {
        return 8 * std::numbers::pi * std::sin(alpha_deg * std::numbers::pi / 180.0 - alpha0) / chord;
    }
    // A point of the contour on the chord line frame (nose (0, 0), trailing edge (1, 0)).
    cd on_chord(size_t k) const { return (z[k] - nose) / (z[0] - nose); }
};

}  // namespace halvane::testing
