#include "airfoil_theory/satou_eng.h"

#include <cmath>
#include <complex>
#include <numbers>

#include "airfoil_theory/satou_aerofoil_impl.h"

namespace halvane::satou {
template class SatouAerofoilT<satou_eng::EngPolicy>;
}

namespace halvane::satou_eng {

SurfacePair integrate_surfaces(const Array& theta_half, const Array& chi0_up, const Array& chi0_lo,
                                   const Array& g_up, const Array& g_lo, double A, double B, double tau_over_pi,
                                   double h) {
    return satou::integrate_coordinates(theta_half, chi0_up, chi0_lo, g_up, g_lo, A, B, tau_over_pi, h, 0.0);
}

JoukowskiAerofoil::JoukowskiAerofoil(double c, double beta) : c_(c), beta_(beta) {
    satou::validate_joukowski(c, beta);
}

double JoukowskiAerofoil::g_theta(double theta) const {
    const double c = c_;
    const double ct = std::cos(theta - beta_) - std::cos(beta_);
    const double D = 2.0 * (1.0 - std::cos(theta)) + 4.0 * c * c + 4.0 * c * ct;
    const double n = 2.0 * (1.0 - std::cos(theta)) + c * c + 2.0 * c * ct;
    return n / std::sqrt(D);
}

Array JoukowskiAerofoil::g_theta(const Array& theta) const {
    return theta.unaryExpr([this](double t) { return g_theta(t); });
}

std::complex<double> JoukowskiAerofoil::z_theta(double theta) const {
    const std::complex<double> rot = std::polar(1.0, -beta_);
    const std::complex<double> Z = c_ - rot + rot * std::polar(1.0, theta);
    const std::complex<double> lift = std::polar(1.0, beta_);
    return lift * (Z + c_ * c_ / Z) - 2.0 * c_ * lift;
}

double JoukowskiAerofoil::ideal_alpha(double theta_star) { return (theta_star - std::numbers::pi) / 2.0; }

}  // namespace halvane::satou_eng
