#include "airfoil_theory/satou_jp.h"

#include <cmath>
#include <numbers>

#include "airfoil_theory/satou_aerofoil_impl.h"

namespace halvane::satou {
template class SatouAerofoilT<satou_jp::JpPolicy>;
}

namespace halvane::satou_jp {

SurfacePair integrate_surfaces(const Array& theta_half, const Array& chi0_up, const Array& chi0_lo,
                                   const Array& g_up, const Array& g_lo, double A, double B, double tau_over_pi,
                                   double h) {
    return satou::integrate_coordinates(theta_half, chi0_up, chi0_lo, g_up, g_lo, A, B, tau_over_pi, h, 1.0);
}

JoukowskiAerofoilJP::JoukowskiAerofoilJP(double c, double beta) : c_(c), beta_(beta) {
    satou::validate_joukowski(c, beta);
    m_ = c - std::polar(1.0, -beta);
}

double JoukowskiAerofoilJP::g_theta(double theta) const {
    const std::complex<double> w = m_ + std::polar(1.0, theta - beta_);
    return std::norm(w) / std::abs(w + c_);
}

Array JoukowskiAerofoilJP::g_theta(const Array& theta) const {
    return theta.unaryExpr([this](double t) { return g_theta(t); });
}

std::complex<double> JoukowskiAerofoilJP::z_theta(double theta) const {
    const std::complex<double> Z = m_ + std::polar(1.0, theta - beta_);
    const std::complex<double> z =
        std::polar(1.0, beta_) * (Z + c_ * c_ / Z) - std::complex<double>(0.0, 2.0 * c_ * std::sin(beta_));
    return z + (1.0 - 2.0 * c_ * std::cos(beta_));
}

double JoukowskiAerofoilJP::ideal_alpha(double theta_star) { return (theta_star - std::numbers::pi) / 2.0; }

double JoukowskiAerofoilJP::design_CL(double alpha_i) { return 2.0 * std::numbers::pi * alpha_i; }

}  // namespace halvane::satou_jp
