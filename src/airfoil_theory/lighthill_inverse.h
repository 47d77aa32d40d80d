// Lighthill's inverse aerofoil design (A New Method of Two-dimensional
// Aerodynamic Design, R. & M. No. 2112, 1945): log q0(θ), the logarithm of
// the surface speed at zero incidence on the circle, gives the contour by the
// closure conditions (Eq. 7), the conjugate function (Eq. 10) and the
// reconstruction (Eq. 8); lift (Eq. 9), zero-lift moment (Eq. 48), speed at
// incidence (Eq. 5) and channel walls (Eqs. 55-60) follow. Angles in
// radians; every refusal is an InvalidValue with a short message, written in
// Japanese as every text the application shows (a failed design reaches the
// inverse-design page's error box), its English form in the language tables.
#pragma once

#include <Eigen/Core>
#include <complex>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace halvane::lighthill_inverse {

using Samples = Eigen::ArrayXd;

// The three integrals of Eq. (7) over one period.
struct ClosureMoments {
    double mean = 0.0;
    double cos1 = 0.0;
    double sin1 = 0.0;
    double max_abs() const;
};

struct AerofoilResult {
    Samples theta;
    Samples q0;
    Samples log_q0;  // as used: after the closure enforcement when asked
    Samples chi;
    Samples x_raw, y_raw;
    Samples x, y;  // scaled to unit chord (copies of the raw ones without normalisation)
    double chord = 0.0;  // raw x extent
    std::complex<double> closure_error_complex;
    ClosureMoments closure_moments;

    Samples velocity(double alpha) const;  // Eq. (5) at the record's samples
    double cl(double alpha) const;         // Eq. (9) with the raw chord
    double cm0() const;                    // Eq. (48), nose-up positive
};

struct ChannelResult {
    Samples theta, q, chi, x, y;
};

// n >= 16 angles over [0, 2π): at the midpoints of the steps, or from 0.
Samples theta_grid(int n = 2048, bool midpoint = true);
// Into [-π, π).
Samples principal_angle(const Samples& theta);
// H[cos nθ] = sin nθ; the mean and the Nyquist term of an even count are
// dropped. Any length.
Samples periodic_hilbert(const Samples& values);
ClosureMoments closure_conditions(const Samples& theta, const Samples& log_q0);
// Removes the modes n = 0 and n = 1.
Samples enforce_lighthill_closure(const Samples& theta, const Samples& log_q0);
Samples conjugate_direction(const Samples& log_q0);

struct Reconstruction {
    Samples x_raw, y_raw, x, y;
    double chord = 0.0;
    std::complex<double> closure;
};
Reconstruction reconstruct_aerofoil(const Samples& theta, const Samples& q0, const Samples& chi, bool normalize = true);

struct DesignOptions {
    bool enforce_closure = false;
    bool normalize = true;
    double floor = 1e-12;  // design_from_q0 only
};
AerofoilResult design_from_logq0(const Samples& log_q0, const std::optional<Samples>& theta = std::nullopt,
                                 const DesignOptions& options = {});
AerofoilResult design_from_q0(const Samples& q0, const std::optional<Samples>& theta = std::nullopt,
                              const DesignOptions& options = {});

// Eq. (5); NaN where |cos(θ/2)| <= eps.
Samples velocity_at_incidence(const Samples& theta, const Samples& q0, double alpha, double eps = 1e-12);
// Eq. (13). S: samples, one value for all, or a function of θ.
using SpeedLaw = std::variant<Samples, double, std::function<Samples(const Samples&)>>;
struct IncidenceOptions {
    bool abs_ratio = true;
    double floor = 1e-14;
};
Samples logq0_from_direct_incidence(const Samples& theta, double alpha, const SpeedLaw& S,
                                    const IncidenceOptions& options = {});
double lift_coefficient(double chord, double alpha);
double moment_coefficient_zero_lift(const Samples& theta, const Samples& log_q0, double chord);
// (a, b), each nmax + 1 values: a[0] the mean, b[0] = 0.
std::pair<Samples, Samples> fourier_coefficients(const Samples& theta, const Samples& values, int nmax = 12);

// Eqs. (55)-(56): one wall of a symmetric channel from q(θ), 0 < θ < π
// increasing; χ from the even reflection of ln q when not given.
ChannelResult channel_from_q(const Samples& theta, const Samples& q, double h = 1.0,
                             const std::optional<Samples>& chi = std::nullopt);
// Eq. (60): (q, χ) of the short contraction cone.
std::pair<Samples, Samples> short_contraction_distribution(const Samples& theta, double velocity_ratio = 4.0);
// -0.1 cos 2θ - 0.025 sin 3θ + 0.015 cos 4θ: closed, and a counter-clockwise
// (true) aerofoil.
Samples demo_distribution(const Samples& theta);
// The table theta_rad, x_over_c, y_over_c, q0, chi_rad (and q_alpha at an
// incidence) in "%.18e", through a temporary file.
void save_result_csv(const AerofoilResult& result, const std::filesystem::path& filename,
                     std::optional<double> alpha = std::nullopt);

// Why a contour is no aerofoil: running clockwise (negative area), crossing
// itself, or holding a coordinate that is no finite number; nothing for a
// simple counter-clockwise or flat contour, whatever its size.
std::optional<std::string> contour_problem(const Samples& x, const Samples& y);

}  // namespace halvane::lighthill_inverse
