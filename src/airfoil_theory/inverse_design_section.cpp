// The map section: evaluation of the map fields from the Fourier coefficients
// of psi, the design variable, the flow and the contour in its four forms.
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "airfoil_theory/inverse_design.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::inverse_design {

namespace {

constexpr double kPi = std::numbers::pi;

}  // namespace

namespace detail {

double periodic_distance(double a, double b) { return floor_mod(a - b + kPi, 2.0 * kPi) - kPi; }

Samples design_variable(const Samples& phi, double psi0, const MapFields& f) {
    const Samples th = phi - f.eps;
    const Samples d1 = f.psi.sinh().square() + th.sin().square();
    const Samples d2 = (1.0 - f.deps).square() + f.dpsi.square();
    return psi0 - 0.5 * (d1 * d2).max(1e-300).log();
}

}  // namespace detail

MapSection::MapSection(Samples coeffs, double a_, double x0_, int n_phi, std::string label_,
                       std::vector<std::string> notes_, double rot_, std::array<double, 2> origin_,
                       double te_gap_)
    : a(a_),
      x0(x0_),
      label(std::move(label_)),
      notes(std::move(notes_)),
      rot(rot_),
      origin(origin_),
      te_gap(te_gap_),
      coeffs_(std::move(coeffs)),
      n_phi_(n_phi) {
    if (coeffs_.size() % 2 == 0) throw InvalidValue("係数の数は 1 + 2K でなければなりません");
    if (n_phi_ < 1) throw InvalidValue("φ 格子の点の数は 1 以上にしてください");
    phi_.resize(n_phi_);
    for (int j = 0; j < n_phi_; ++j) phi_[j] = (2.0 * kPi) * j / n_phi_;
    const int K = n_harmonics();
    k_ = Eigen::VectorXd::LinSpaced(K, 1.0, static_cast<double>(K));
    cos_.resize(n_phi_, K);
    sin_.resize(n_phi_, K);
    for (int c = 0; c < K; ++c)
        for (int j = 0; j < n_phi_; ++j) {
            const double arg = phi_[j] * k_[c];
            cos_(j, c) = std::cos(arg);
            sin_(j, c) = std::sin(arg);
        }
}

void MapSection::set_coeffs(const Samples& coeffs) {
    if (coeffs.size() != coeffs_.size())
        throw InvalidValue("係数の数が違います (with_coeffs を使ってください)");
    coeffs_ = coeffs;
}

MapSection MapSection::with_coeffs(const Samples& coeffs, std::optional<std::string> label_,
                                   std::optional<std::vector<std::string>> notes_) const {
    return MapSection(coeffs, a, x0, n_phi_, label_ ? *label_ : label, notes_ ? *notes_ : notes,
                      rot, origin, te_gap);
}

MapFields MapSection::fields() const {
    const Eigen::Index K = k_.size();
    const Eigen::VectorXd A = coeffs_.segment(1, K).matrix();
    const Eigen::VectorXd B = coeffs_.segment(1 + K, K).matrix();
    const Eigen::VectorXd kA = k_.cwiseProduct(A);
    const Eigen::VectorXd kB = k_.cwiseProduct(B);
    MapFields f;
    f.psi = (coeffs_[0] + (cos_ * A + sin_ * B).array()).eval();
    f.eps = (sin_ * A - cos_ * B).array();
    f.dpsi = (cos_ * kB - sin_ * kA).array();
    f.deps = (cos_ * kA + sin_ * kB).array();
    return f;
}

Samples MapSection::u() const { return detail::design_variable(phi_, psi0(), fields()); }

Samples MapSection::s() const { return u().exp(); }

double MapSection::beta_map() const {
    const MapFields f = fields();
    return interp_at_theta_pi(phi_, phi_ - f.eps, f.eps);
}

double MapSection::beta() const { return beta_map() - rot; }

double MapSection::psi_te() const {
    const MapFields f = fields();
    return interp_at_theta_pi(phi_, phi_ - f.eps, f.psi);
}

double MapSection::phi_te() const { return kPi + beta_map(); }

Samples MapSection::circle_factor(double alpha_deg) const {
    const double alpha_map = radians(alpha_deg) - rot;
    return (alpha_map + phi_).sin() + std::sin(alpha_map + beta_map());
}

Samples MapSection::speed(double alpha_deg) const { return circle_factor(alpha_deg) * s(); }

Samples MapSection::cp(double alpha_deg) const { return 1.0 - speed(alpha_deg).square(); }

double MapSection::cl(double alpha_deg) const {
    const double R = a * std::exp(psi0());
    const Contour c = raw_coordinates();
    const double chord = c.x.maxCoeff() - c.x.minCoeff();
    return 8.0 * kPi * R / std::max(chord, 1e-12) * std::sin(radians(alpha_deg) + beta());
}

Contour MapSection::raw_coordinates() const {
    const MapFields f = fields();
    Contour c{Samples(n_phi_), Samples(n_phi_)};
    for (int j = 0; j < n_phi_; ++j) {
        const std::complex<double> zeta =
            2.0 * a * std::cosh(std::complex<double>(f.psi[j], phi_[j] - f.eps[j]));
        c.x[j] = x0 - zeta.real();
        c.y[j] = zeta.imag();
    }
    if (rot != 0.0) {
        const double cr = std::cos(rot), sr = std::sin(rot);
        const Samples xm = c.x;
        c.x = xm * cr - c.y * sr;
        c.y = xm * sr + c.y * cr;
    }
    c.x += origin[0];
    c.y += origin[1];
    return c;
}

Contour MapSection::closed_coordinates() const {
    Contour c = raw_coordinates();
    const double x_min = c.x.minCoeff();
    const double chord = c.x.maxCoeff() - x_min;
    if (!(chord > 0.0)) return c;
    c.x = (c.x - x_min) / chord;
    c.y = c.y / chord;
    return c;
}

Contour MapSection::coordinates() const {
    Contour c = closed_coordinates();
    if (te_gap == 0.0) return c;
    const double tail = phi_te();
    for (int j = 0; j < n_phi_; ++j) {
        const double side = phi_[j] < tail ? 1.0 : -1.0;
        c.y[j] += 0.5 * te_gap * side * c.x[j];
    }
    return c;
}

Contour MapSection::dat_coordinates() const {
    const Contour c = coordinates();
    const double tail = phi_te();
    Eigen::VectorXd dist(n_phi_);
    for (int j = 0; j < n_phi_; ++j) dist[j] = std::abs(detail::periodic_distance(phi_[j], tail));
    const long long i_te = argmin(dist);
    Contour out{Samples(n_phi_ + 1), Samples(n_phi_ + 1)};
    for (int k = 0; k <= n_phi_; ++k) {
        const auto m = static_cast<Eigen::Index>(floor_mod(i_te - k, static_cast<long long>(n_phi_)));
        out.x[k] = c.x[m];
        out.y[k] = c.y[m];
    }
    // An open trailing edge: the grid point there ends both surfaces, the
    // upper one at the start and the lower one at the end, te_gap apart.
    // Given once, on one surface, it would close the gap with a hook, and a
    // panel solution of the file contour would put its Kutta condition there.
    if (te_gap != 0.0) {
        const double side = phi_[i_te] < tail ? 1.0 : -1.0;
        const double closed = c.y[i_te] - 0.5 * te_gap * side * c.x[i_te];
        out.y[0] = closed + 0.5 * te_gap * c.x[i_te];
        out.y[n_phi_] = closed - 0.5 * te_gap * c.x[i_te];
    }
    return out;
}

ShapeTable MapSection::geometry() const {
    const Contour c = coordinates();
    // The surfaces split at the leading edge, not by the sign of y.
    const Surfaces s = split_at_leading_edge(c.x, c.y);
    ShapeTable info = theodorsen::thickness_and_camber(s.upper, s.lower);
    const Eigen::Index i = argmax(c.x.matrix());
    info.insert_or_assign("te_gap", 2.0 * std::abs(c.y[i]));
    info.insert_or_assign("beta_deg", degrees(beta()));
    info.insert_or_assign("psi_te", psi_te());
    return info;
}

double interp_at_theta_pi(const Samples& phi, const Samples& theta, const Samples& value) {
    const Eigen::Index n = phi.size();
    Eigen::VectorXd d(n);
    for (Eigen::Index j = 0; j < n; ++j)
        d[j] = floor_mod((theta[j] - kPi) + kPi, 2.0 * kPi) - kPi;
    const Eigen::Index i = argmin(d.cwiseAbs());
    Eigen::Index j = (i + 1) % n;
    const double a = d[i];
    double b = d[j];
    if (b < a) {
        j = (i - 1 + n) % n;
        b = d[j];
    }
    if (b == a) return value[i];
    const double t = -a / (b - a);
    return value[i] + t * (value[j] - value[i]);
}

Surfaces split_at_leading_edge(const Samples& x, const Samples& y) {
    const Eigen::Index n = x.size();
    if (n == 0 || y.size() != n) throw InvalidValue("x と y の長さが違います");
    const Eigen::Index le = argmin(x.matrix());
    const Eigen::Index te = argmax(x.matrix());
    // The arc from `from` forward to `to`, both included.
    auto arc = [&](Eigen::Index from, Eigen::Index to) {
        const auto count = static_cast<Eigen::Index>(floor_mod(static_cast<long long>(to - from), static_cast<long long>(n))) + 1;
        Contour c{Samples(count), Samples(count)};
        for (Eigen::Index k = 0; k < count; ++k) {
            c.x[k] = x[(from + k) % n];
            c.y[k] = y[(from + k) % n];
        }
        return c;
    };
    Contour forward = arc(le, te);  // leading edge onwards to the trailing edge
    Contour back = arc(te, le);
    back.x.reverseInPlace();
    back.y.reverseInPlace();
    // A counter-clockwise loop (x downstream, y up) runs over the upper
    // surface from the trailing edge to the leading edge.
    double area = 0.0;
    for (Eigen::Index k = 0; k < n; ++k) {
        const Eigen::Index l = (k + 1) % n;
        area += x[k] * y[l] - x[l] * y[k];
    }
    if (area > 0.0) return Surfaces{back, forward};
    return Surfaces{forward, back};
}

}  // namespace halvane::inverse_design
