// The arithmetic of Sato's exact inverse airfoil theory on the sampled
// mapping circle zeta = e^(i theta), shared by both engines (the English
// paper's, trailing edge at z = 0, and the Japanese version's, trailing edge at
// z = 1). The engines differ only in where the trailing edge lies, so the one
// place that differs (the coordinate integration) takes the offset.
//
// Grid of the callers: N steps per half circle, h = pi/N; the full grid holds
// the 2N angles -pi + j*h (theta = 0, the trailing edge, is entry N); the half
// grid holds 0, h, ..., pi (N + 1 values, the last exactly pi).
//
// Every kernel returns new arrays. Lengths are checked: a table that does not
// match its angles is an InvalidValue (nothing is broadcast).
#pragma once

#include <Eigen/Core>
#include <functional>
#include <string>
#include <vector>

namespace halvane::satou {

using Array = Eigen::ArrayXd;
// g(theta) as a function of the whole array of angles.
using GFunction = std::function<Array(const Array&)>;
// Progress lines of a design run (the caller decides where they go).
using LineSink = std::function<void(const std::string&)>;

// An angle of attack in radians: one value, or one value per angle of the
// array it goes with (an angle that varies along the surface).
class AngleOfAttack {
public:
    AngleOfAttack(double alpha) : scalar_(alpha) {}                              // NOLINT(implicit)
    AngleOfAttack(Array alpha) : values_(std::move(alpha)), is_array_(true) {}   // NOLINT(implicit)
    template <class Derived>
    AngleOfAttack(const Eigen::ArrayBase<Derived>& alpha) : values_(alpha), is_array_(true) {}  // NOLINT(implicit)
    bool is_array() const { return is_array_; }
    const Array& values() const { return values_; }
    double scalar() const { return scalar_; }
    // The angle that belongs to entry j (the scalar for every j).
    double at(Eigen::Index j) const { return is_array_ ? values_[j] : scalar_; }
    // An array must hold exactly n angles: InvalidValue naming `what` otherwise.
    void check_length(Eigen::Index n, const char* what) const;

private:
    double scalar_ = 0.0;
    Array values_;
    bool is_array_ = false;
};

// Closure constants of a g: A (2-21), B (2-22), tau/pi (2-23) and the moment
// integral m (3-6)/(3-8).
struct Closure {
    double A = 0.0;
    double B = 0.0;
    double tau_over_pi = 0.0;
    double m = 0.0;
};

// x, y and arc length of one surface, index 0 at the trailing edge.
struct SurfaceXYS {
    Array x;
    Array y;
    Array s;
};
struct SurfacePair {
    SurfaceXYS upper;  // theta = +k h
    SurfaceXYS lower;  // theta = -k h
};

// Running integral from the first sample: Simpson pairs, each pair's middle
// value from the quadratic through its three samples, a trapezoid for a
// left-over last interval (and throughout for fewer than three samples).
Array cumulative_simpson(const Array& y, double h);

// Integral over [-pi, pi) of the 2N full-grid samples of a periodic function
// by the composite Simpson rule with y(pi) = y(-pi): even-indexed samples
// weigh 2h/3, odd-indexed ones 4h/3.
double periodic_simpson_integral(const Array& y, double h);

// Conjugate of a periodic function from its 2N full-grid samples (Watson's
// cotangent sum, the exact conjugate of the trigonometric interpolant):
// cos k theta -> sin k theta, sin k theta -> -cos k theta for k < N; the
// constant and the alternating term give nothing. An odd count is refused.
Array watson_conjugate(const Array& values);

// Where a denominator is too small to divide by: |d_k| < 1e-9*(max|d| + 1).
// A non-finite entry is unusable too (and does not count in the max).
std::vector<bool> unusable_points(const Array& denominator);

// numerator/denominator; where the denominator is unusable the quotient is
// interpolated linearly in theta from the usable points (end values held, no
// wrap-around). No usable point at all is an InvalidValue.
Array safe_divide_and_fill(const Array& numerator, const Array& denominator, const Array& theta);

// Surface speed (2-19): 2|cos(theta/2 - alpha)| |2 sin(theta/2)|^(tau/pi)
// e^(A + B sin theta) g(theta). 0^0 is 1 and 0 to a negative power infinite.
Array q_alpha(const Array& theta, const AngleOfAttack& alpha, double tau_over_pi, double A, double B,
              const Array& g);
Array q_alpha(const Array& theta, const AngleOfAttack& alpha, double tau_over_pi, double A, double B,
              const GFunction& g);
template <class Derived>
Array q_alpha(const Array& theta, const AngleOfAttack& alpha, double tau_over_pi, double A, double B,
              const Eigen::ArrayBase<Derived>& g) {
    return q_alpha(theta, alpha, tau_over_pi, A, B, Array(g));
}

// What the speed (2-19) and the closure integrals take from the angles
// alone, computed once for a loop that evaluates them on one grid many times.
struct GridFactors {
    GridFactors(const Array& theta, const AngleOfAttack& alpha);
    Array stagnation;     // 2|cos(theta/2 - alpha)|
    Array trailing;       // |2 sin(theta/2)|
    Array log_trailing;   // its logarithm (-inf at the trailing edge)
    Array sin, cos, sin2;  // sin theta, cos theta, sin 2 theta
};
// q_alpha on the factors' grid.
Array q_alpha(const GridFactors& f, double tau_over_pi, double A, double B, const Array& g);

// Cp = 1 - q^2 (Bernoulli, free-stream speed 1).
Array pressure_coefficient(const Array& q);

// (A, B, tau/pi, m) of log g on the full grid.
Closure closure_coefficients(const Array& theta, const Array& log_g, double h);
Closure closure_coefficients(const GridFactors& f, const Array& log_g, double h);

// Surface slope chi0 (2-24) on the full grid: theta/2 - (tau/pi) phi(theta)
// - B cos theta + conjugate(log g), phi = (pi - theta)/2 for theta >= 0 and
// (pi - theta)/2 - pi below.
Array chi0(const Array& theta, const Array& log_g, double tau_over_pi, double B);

// Coordinates and arc lengths (2-26)..(2-28) of both surfaces, each
// integrated from the trailing edge toward theta = +-pi; every x is shifted by
// `trailing_edge_x` (the trailing edge's place on the real axis).
SurfacePair integrate_coordinates(const Array& theta_half, const Array& chi0_up, const Array& chi0_lo,
                                  const Array& g_up, const Array& g_lo, double A, double B,
                                  double tau_over_pi, double h, double trailing_edge_x);

// The kernels both engines share, as an engine policy of SatouAerofoilT
// takes them (satou_aerofoil.h); an engine adds its trailing edge.
struct SharedKernels {
    static Closure closure_coefficients(const Array& theta, const Array& log_g, double h) {
        return satou::closure_coefficients(theta, log_g, h);
    }
    static Array chi0(const Array& theta, const Array& log_g, double tau_over_pi, double B) {
        return satou::chi0(theta, log_g, tau_over_pi, B);
    }
    static Array q_alpha(const Array& theta, const AngleOfAttack& alpha, double tau_over_pi, double A, double B,
                         const Array& g) {
        return satou::q_alpha(theta, alpha, tau_over_pi, A, B, g);
    }
    static Array safe_divide_and_fill(const Array& numerator, const Array& denominator, const Array& theta) {
        return satou::safe_divide_and_fill(numerator, denominator, theta);
    }
};

// The test of a Joukowski reference's parameters (both versions): c > 0
// ("c > 0 である必要があります。") and |m + c| < 1 with m = c - e^(-i beta),
// else InvalidValue naming the pair.
void validate_joukowski(double c, double beta);

}  // namespace halvane::satou
