// Sato's 1966 exact inverse airfoil theory in the form and numbering of the
// English paper: trailing edge at z = 0. The kernels (satou_kernels.h), the
// Joukowski reference section with its closed forms (6-1)..(6-4), and the
// aerofoil class `SatouAerofoil` (satou_aerofoil.h) on this engine.
#pragma once

#include <Eigen/Core>
#include <complex>

#include "airfoil_theory/satou_aerofoil.h"
#include "airfoil_theory/satou_kernels.h"

namespace halvane::satou_eng {

using satou::AngleOfAttack;
using satou::Array;
using satou::ClosedContour;
using satou::Closure;
using satou::DesignOptions;
using satou::DesignReport;
using satou::SatouSolution;
using satou::SpeedTarget;
using satou::GFunction;
using satou::SurfacePair;

using satou::chi0;
using satou::closure_coefficients;
using satou::cumulative_simpson;
using satou::periodic_simpson_integral;
using satou::safe_divide_and_fill;
using satou::pressure_coefficient;
using satou::q_alpha;
using satou::watson_conjugate;

// (2-26)..(2-28) with the trailing edge at z = 0.
SurfacePair integrate_surfaces(const Array& theta_half, const Array& chi0_up, const Array& chi0_lo,
                                   const Array& g_up, const Array& g_lo, double A, double B, double tau_over_pi,
                                   double h);

// The English engine for SatouAerofoilT.
struct EngPolicy : satou::SharedKernels {
    static constexpr double trailing_edge_x = 0.0;
    static constexpr const char* default_name = "SatouEng_aerofoil";
    static constexpr bool has_theta_star = false;
    static SurfacePair integrate_coordinates(const Array& theta_half, const Array& chi0_up, const Array& chi0_lo,
                                             const Array& g_up, const Array& g_lo, double A, double B,
                                             double tau_over_pi, double h) {
        return integrate_surfaces(theta_half, chi0_up, chi0_lo, g_up, g_lo, A, B, tau_over_pi, h);
    }
};

using SatouAerofoil = satou::SatouAerofoilT<EngPolicy>;

// The Joukowski section of parameters c (the critical point Z = c, the
// trailing edge) and beta (radians): circle centre m = c - e^(-i beta),
// valid when c > 0 and |m + c| < 1 (for c > 0: c < cos beta); A = B = 0 and
// tau/pi = 0 exactly.
class JoukowskiAerofoil {
public:
    // InvalidValue "c > 0 である必要があります。" or the message naming the
    // invalid pair.
    JoukowskiAerofoil(double c, double beta);

    double c() const { return c_; }
    double beta() const { return beta_; }

    // g(theta) = f(theta) (6-1): |Z|^2/|Z + c|; c/2 at theta = 0.
    double g_theta(double theta) const;
    Array g_theta(const Array& theta) const;
    // Exact contour (6-2), (6-3) with the trailing edge at z = 0.
    std::complex<double> z_theta(double theta) const;
    Eigen::ArrayXcd z_theta(const Array& theta) const;
    // (6-4): alpha_i = (theta* - pi)/2, theta* the peak of g in [0, 2 pi).
    static double ideal_alpha(double theta_star);

private:
    double c_;
    double beta_;
};

}  // namespace halvane::satou_eng

namespace halvane::satou {
extern template class SatouAerofoilT<satou_eng::EngPolicy>;
}
