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

using namespace satou::common_names;

// (2-26)..(2-28) with the trailing edge at z = 0.
SurfacePair integrate_surfaces(const Array& theta_half, const Array& chi0_up, const Array& chi0_lo,
                                   const Array& g_up, const Array& g_lo, double A, double B, double tau_over_pi,
                                   double h);

// The English engine for SatouAerofoilT.
struct EngPolicy : satou::SharedKernels {
    static constexpr double trailing_edge_x = 0.0;
    static constexpr const char* default_name = "SatouEng_aerofoil";
    static constexpr bool has_theta_star = false;
    static constexpr auto& integrate_coordinates = integrate_surfaces;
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
