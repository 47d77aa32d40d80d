#include "airfoil_theory/theodorsen_section.h"

#include <cmath>
#include <numbers>

#include "airfoil_theory/theodorsen_geometry.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::theodorsen {

namespace {

using cd = std::complex<double>;
constexpr double kPi = std::numbers::pi;

std::string complex_text(cd z) { return cformat("%+.6f%+.6fj", z.real(), z.imag()); }

// "  <name><blanks>= " with the blanks that line the equals signs up.
std::string label(const char* name, int blanks) {
    return std::string("  ") + name + std::string(static_cast<size_t>(blanks), ' ') + "= ";
}

}  // namespace

double epsilon_at_theta(const Samples& theta, const Samples& eps, double theta_target) {
    const Eigen::Index n = theta.size();
    Samples d(n);
    for (Eigen::Index k = 0; k < n; ++k)
        d[k] = floor_mod(theta[k] - theta_target + kPi, 2.0 * kPi) - kPi;
    Eigen::Index i = 0;
    for (Eigen::Index k = 1; k < n; ++k)
        if (std::fabs(d[k]) < std::fabs(d[i])) i = k;
    Eigen::Index j = (i + 1) % n;
    if (d[j] < d[i]) j = (i - 1 + n) % n;
    // Where theta rises through the target and the nearest sample lies
    // beyond it, the pair that brackets the target is the one before: a
    // step from the far pair would extrapolate across the corner that eps
    // has at a sharp trailing edge.
    const Eigen::Index before = (i - 1 + n) % n;
    if (j != before && d[i] > 0.0 && d[before] < 0.0) j = before;
    if (d[j] == d[i]) return eps[i];
    const double t = -d[i] / (d[j] - d[i]);
    return eps[i] + t * (eps[j] - eps[i]);
}

WingSection::WingSection(double a_, Samples phi_, Samples psi_, Samples epsilon_, double psi0_,
                         double beta_, cd c1_, cd a1_, double chord_, double x0_, int iterations_,
                         double residual_)
    : a(a_),
      phi(std::move(phi_)),
      psi(std::move(psi_)),
      epsilon(std::move(epsilon_)),
      psi0(psi0_),
      beta(beta_),
      c1(c1_),
      a1(a1_),
      chord(chord_),
      x0(x0_),
      iterations(iterations_),
      residual(residual_) {
    if (phi.size() != epsilon.size())
        throw InvalidValue("phi と epsilon の長さが違います");
    if (psi.size() != phi.size()) throw InvalidValue("phi と psi の長さが違います");
    theta = phi - epsilon;
    dpsi_dphi = spectral_derivative(psi);
    deps_dphi = spectral_derivative(epsilon);
}

double WingSection::max_deps_dphi() const { return nan_max(deps_dphi); }

bool WingSection::mapping_valid() const { return max_deps_dphi() <= 1.0; }

double WingSection::R() const { return a * std::exp(psi0); }

double WingSection::b() const { return std::sqrt(std::abs(a1)); }

double WingSection::gamma() const { return 0.5 * std::arg(a1); }

cd WingSection::M() const { return c1; }

cd WingSection::F() const {
    const double b2 = b() * b();
    return c1 + (b2 / R()) * std::exp(cd(0.0, 2.0 * gamma() - beta));
}

double WingSection::h() const {
    const double b2 = b() * b();
    return (b2 / (2.0 * R())) * std::sin(2.0 * (beta - gamma()));
}

double WingSection::alpha_zero_lift() const { return -beta; }

double WingSection::epsilon_tail() const { return beta; }

double WingSection::epsilon_nose() const { return eps_at_theta(0.0); }

double WingSection::ideal_angle_of_attack() const {
    return -(epsilon_nose() + epsilon_tail()) / 2.0;
}

double WingSection::eps_at_theta(double theta_target) const {
    return epsilon_at_theta(theta, epsilon, theta_target);
}

ComplexSamples WingSection::zeta() const {
    ComplexSamples z(psi.size());
    for (Eigen::Index k = 0; k < z.size(); ++k) z[k] = 2.0 * a * std::cosh(cd(psi[k], theta[k]));
    return z;
}

Contour WingSection::surface() const {
    const ComplexSamples z = zeta();
    return Contour{x0 - z.real(), y0 + z.imag()};
}

ComplexSamples WingSection::circle() const {
    const double r = R();
    ComplexSamples z(phi.size());
    for (Eigen::Index k = 0; k < z.size(); ++k) z[k] = r * std::exp(cd(0.0, phi[k]));
    return z;
}

ComplexSamples WingSection::b_curve() const {
    ComplexSamples z(psi.size());
    for (Eigen::Index k = 0; k < z.size(); ++k) z[k] = a * std::exp(cd(psi[k], theta[k]));
    return z;
}

double WingSection::circulation_kutta(double alpha, double V) const {
    return 4.0 * kPi * R() * V * std::sin(alpha + beta);
}

Samples WingSection::surface_velocity(double alpha, std::optional<double> circulation,
                                      double V) const {
    double k = 0.0;
    if (!circulation) {
        k = std::sin(alpha + beta);
    } else {
        const double denom = 4.0 * kPi * R() * V;
        if (denom == 0.0) throw DivisionByZero("流速 V が 0 なので循環から速度を求められません");
        k = *circulation / denom;
    }
    const double e0 = std::exp(psi0);
    Samples v(phi.size());
    for (Eigen::Index j = 0; j < v.size(); ++j) {
        const double N = (std::sin(alpha + phi[j]) + k) * e0;
        const double sh = std::sinh(psi[j]);
        const double st = std::sin(theta[j]);
        const double one_minus = 1.0 - deps_dphi[j];
        const double D = std::sqrt((sh * sh + st * st) *
                                   (one_minus * one_minus + dpsi_dphi[j] * dpsi_dphi[j]));
        v[j] = V * N / D;
    }
    return v;
}

Samples WingSection::surface_velocity_eq39(double alpha, double V) const {
    const double e0 = std::exp(psi0);
    const double kutta = std::sin(alpha + beta);
    Samples v(phi.size());
    for (Eigen::Index j = 0; j < v.size(); ++j) {
        const double q = 1.0 / (1.0 - deps_dphi[j]);
        const double p = dpsi_dphi[j] * q;
        const double sh = std::sinh(psi[j]);
        const double st = std::sin(theta[j]);
        v[j] = V * (std::sin(alpha + phi[j]) + kutta) * q * e0 /
               std::sqrt((sh * sh + st * st) * (1.0 + p * p));
    }
    return v;
}

Samples WingSection::pressure_coefficient(double alpha, std::optional<double> circulation) const {
    const Samples v = surface_velocity(alpha, circulation, 1.0);
    return 1.0 - v * v;
}

double WingSection::lift(double alpha, double rho, double V) const {
    return 4.0 * kPi * R() * rho * V * V * std::sin(alpha + beta);
}

double WingSection::cl(double alpha) const {
    return (8.0 * kPi * R() / chord) * std::sin(alpha + beta);
}

double WingSection::cl_slope() const { return 8.0 * kPi * R() / chord; }

double WingSection::moment_about_M(double alpha, double rho, double V) const {
    const double b2 = b() * b();
    return 2.0 * kPi * b2 * rho * V * V * std::sin(2.0 * (alpha + gamma()));
}

double WingSection::moment_about_F(double rho, double V) const {
    const double b2 = b() * b();
    return 2.0 * kPi * rho * b2 * V * V * std::sin(2.0 * (gamma() - beta));
}

double WingSection::moment(double alpha, cd about, double rho, double V) const {
    const cd d = about - c1;
    const double r = std::abs(d);
    const double sigma = std::arg(d);
    const double L = lift(alpha, rho, V);
    const double MM = moment_about_M(alpha, rho, V);
    return MM - L * r * std::cos(alpha + sigma);
}

double WingSection::cm(double alpha, std::optional<double> x_ref, double y_ref) const {
    const double xr = x_ref ? *x_ref : x_le() + 0.25 * chord;
    const cd q(x0 - xr, y_ref - y0);
    return moment(alpha, q, 1.0, 1.0) / (0.5 * chord * chord);
}

double WingSection::cm0() const { return moment_about_F(1.0, 1.0) / (0.5 * chord * chord); }

double WingSection::center_of_pressure(double alpha) const {
    const double denom = std::cos(alpha) * std::sin(alpha + beta);
    if (denom == 0.0) throw DivisionByZero("揚力が零なので風圧中心が定まりません");
    const double b2 = b() * b();
    return c1.real() - c1.imag() * std::tan(alpha) +
           (b2 / (2.0 * R())) * std::sin(2.0 * (alpha + gamma())) / denom;
}

double WingSection::x_center_of_pressure(double alpha) const {
    return x0 - center_of_pressure(alpha);
}

double WingSection::cp_fraction(double alpha) const {
    return (x_center_of_pressure(alpha) - x_le()) / chord;
}

double WingSection::x_le() const { return surface().x.minCoeff(); }

SectionAxes WingSection::axes() const {
    SectionAxes out{};
    out.M = M();
    out.F = F();
    out.first_axis_angle = beta;
    out.second_axis_angle = gamma();
    out.MF = b() * b() / R();
    out.h = h();
    out.constant_cp = std::fabs(std::sin(2.0 * (beta - gamma()))) < 1e-12;
    return out;
}

cd WingSection::lift_parabola(double alpha) const {
    const double s = std::sin(alpha + beta);
    if (s == 0.0) throw DivisionByZero("揚力が零なので揚力放物線の点が定まりません");
    const double d = -h() / s;
    // The line of action runs along (sin a, cos a); its normal is e^(-i a).
    return F() + d * std::exp(cd(0.0, -alpha));
}

ComplexSamples WingSection::fourier(int nmax) const {
    const FourierCoefficients fc = fourier_coefficients(psi);
    if (nmax <= 0) return ComplexSamples(0);
    if (nmax > fc.a.size())
        throw InvalidValue(cformat("フーリエ係数は %d 次までしかありません", static_cast<int>(fc.a.size())));
    const double r = R();
    ComplexSamples c(nmax);
    for (int m = 1; m <= nmax; ++m) c[m - 1] = cd(fc.a[m - 1], fc.b[m - 1]) * std::pow(r, m);
    return c;
}

std::string WingSection::summary() const {
    const SectionAxes ax = axes();
    const double r = R();
    const double two_pi = 2.0 * kPi;
    std::string s;
    s += "NACA TR-452  Theodorsen-Garrick 変換\n";
    s += label("a", 23) + cformat("%.6f", a) + "\n";
    s += label("chord c", 17) + cformat("%.6f", chord) + "\n";
    s += label("psi0", 20) + cformat("%.6f", psi0) + "\n";
    s += label("R = a e^psi0", 12) + cformat("%.6f", r) + "   (R/c = " + cformat("%.4f", r / chord) +
         ")\n";
    s += label("beta (零揚力角)", 9) + cformat("%+.4f", degrees(beta)) + " deg\n";
    s += label("alpha_0L", 16) + cformat("%+.4f", degrees(alpha_zero_lift())) + " deg\n";
    s += label("c1 (共形重心 M)", 9) + complex_text(c1) + "\n";
    s += label("a1 = b^2 e^(2i gamma)", 3) + complex_text(a1) + "\n";
    s += label("b", 23) + cformat("%.6f", b()) + "\n";
    s += label("gamma (第2軸)", 11) + cformat("%+.4f", degrees(gamma())) + " deg\n";
    s += label("焦点 F", 18) + complex_text(ax.F) + "\n";
    s += label("MF = b^2/R", 14) + cformat("%.6f", ax.MF) + "\n";
    s += label("h (揚力放物線)", 10) + cformat("%+.6f", h()) + "\n";
    s += label("dCL/dalpha = 8 pi R/c", 3) + cformat("%.5f", cl_slope()) + "  (" +
         cformat("%.4f", cl_slope() / two_pi) + " x 2pi)\n";
    s += label("CL(alpha=0)", 13) + cformat("%+.5f", cl(0.0)) + "\n";
    s += label("Cm0 (零揚力モーメント)", 2) + cformat("%+.5f", cm0()) + "\n";
    s += label("理想迎角 alpha_I", 8) + cformat("%+.4f", degrees(ideal_angle_of_attack())) + " deg\n";
    s += label("反復回数 / 残差", 9) + std::to_string(iterations) + " / " + cformat("%.2e", residual);
    return s;
}

}  // namespace halvane::theodorsen
