// Sato's exact inverse airfoil theory in the form and numbering of the
// Japanese manuscript: the same theory as satou_eng.h with the trailing edge
// at z = 1. The kernels are the shared ones (satou_kernels.h) except the
// coordinate integration, which adds 1 to every x; the Joukowski reference
// keeps its circle centre and evaluates the complex forms, (A-4),
// the aerofoil class `SatouAerofoilJP` also gives theta* and the
// ideal angle (7-1).
#pragma once

#include <Eigen/Core>
#include <complex>

#include "airfoil_theory/satou_aerofoil.h"
#include "airfoil_theory/satou_kernels.h"

namespace halvane::satou_jp {

using namespace satou::common_names;

// (3-9)..(3-11): x = 1 - e^(-A) X, so that the trailing edge lies at z = 1.
SurfacePair integrate_surfaces(const Array& theta_half, const Array& chi0_up, const Array& chi0_lo,
                                   const Array& g_up, const Array& g_lo, double A, double B, double tau_over_pi,
                                   double h);

// The Japanese engine for SatouAerofoilT.
struct JpPolicy : satou::SharedKernels {
    static constexpr double trailing_edge_x = 1.0;
    static constexpr const char* default_name = "SatouJP_aerofoil";
    static constexpr bool has_theta_star = true;
    static constexpr auto& integrate_coordinates = integrate_surfaces;
};

using SatouAerofoilJP = satou::SatouAerofoilT<JpPolicy>;

// The Joukowski reference of the Japanese version: circle centre
// m = c - e^(-i beta) (kept), trailing edge at z = 1. Same validity test and
// messages as the English class.
class JoukowskiAerofoilJP {
public:
    JoukowskiAerofoilJP(double c, double beta);

    double c() const { return c_; }
    double beta() const { return beta_; }
    std::complex<double> m() const { return m_; }

    // |w|^2/|w + c| with w = m + e^(i(theta - beta)).
    double g_theta(double theta) const;
    Array g_theta(const Array& theta) const;
    // moved along the real axis so that z(0) = 1.
    std::complex<double> z_theta(double theta) const;
    // (7-1): (theta* - pi)/2.
    static double ideal_alpha(double theta_star);
    // (7-2): 2 pi alpha_i.
    static double design_CL(double alpha_i);

private:
    double c_;
    double beta_;
    std::complex<double> m_;
};

}  // namespace halvane::satou_jp

namespace halvane::satou {
extern template class SatouAerofoilT<satou_jp::JpPolicy>;
}
