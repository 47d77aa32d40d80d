// Moriya's airfoil methods for an arbitrary closed contour in two-dimensional
// inviscid, incompressible flow.
//
// Paper frame: chord 1, mid-chord at xi = 0, leading edge at xi = -1/2,
// trailing edge at xi = +1/2, eta the ordinate at +90 degrees to the chord.
// The mapping circle has radius R_DEFAULT = 1/2 and angle theta, theta = 0 at
// the trailing edge, 0 < theta < pi on the upper and pi < theta < 2 pi on the
// lower surface. The circle grid is theta_k = 2 pi k / N, k = 0 .. N-1.
//
// The 1941 successive mapping writes the contour as the image of the circle
// z = R e^(i theta) under
//   zeta = (A_-1 + i B_-1) z + (A_0 + i B_0) + sum_n (A_n + i B_n) z^-n.
// Moments are positive counter-clockwise in the paper frame (nose-down).
//
// Every function is pure: the engine keeps no state between calls.
#pragma once

#include <Eigen/Core>
#include <complex>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/convergence.h"
#include "common/ordered_map.h"

namespace halvane::moriya_airfoil {

using Array = Eigen::ArrayXd;

// Radius of the mapping circle of a chord-1 contour.
inline constexpr double R_DEFAULT = 0.5;

// ---------------------------------------------------------------------------
// Normalisation to the paper frame

// A contour normalised to the paper frame. x, y hold (xi, eta) of every
// contour point in input order; the two surfaces are ascending interpolation
// tables (abscissae rounded to 14 decimals, ordinates averaged per abscissa).
struct AirfoilGeometry {
    Array x;
    Array y;
    Array upper_x;
    Array upper_y;
    Array lower_x;
    Array lower_y;
    double chord = 0.0;           // input units
    Eigen::Vector2d origin;       // mid-chord point, input coordinates
    Eigen::Vector2d ex;           // unit chord vector, leading -> trailing edge
    Eigen::Vector2d ey;           // ex turned by +90 degrees

    // Surface ordinate at chord stations xi (clipped to +-1/2): the upper
    // table where sin(theta) >= 0, the lower where it is negative, and their
    // mean where |sin(theta)| < 1e-13. xi and theta have one length.
    Array eta(const Array& xi, const Array& theta) const;
    // Paper-frame points back to input coordinates.
    std::pair<Array, Array> to_physical(const Array& xi, const Array& eta) const;
};

// Brings a contour (open or closed, any units, position and orientation) into
// the paper frame. chord_mode "farthest": the chord ends are the two points
// farthest apart; "x": the foremost point of the nose (the vertex of the
// parabola x(y) through the point of smallest x and its two neighbours) and
// the point of largest x. The end with the larger x is the trailing edge;
// both surface tables start at the leading edge. InvalidValue for unequal
// lengths, fewer than 8 values, an unknown mode or a zero chord.
AirfoilGeometry prepare_airfoil(const Array& x, const Array& y, const std::string& chord_mode = "farthest");

namespace detail {
// The first pair (i, j), in lexicographic order, of largest squared distance;
// points is n x 2. InvalidValue for fewer than 2 rows.
std::pair<int, int> farthest_pair(const Eigen::MatrixX2d& points);
// One surface branch as an ascending table of distinct abscissae (rounded to
// 14 decimals, halves to even) with the mean ordinate of each.
std::pair<Array, Array> unique_interp_branch(const Array& x, const Array& y);
}  // namespace detail

// ---------------------------------------------------------------------------
// Fourier series and the 1941 mapping series

// The circle grid theta_k = 2 pi k / n.
Array circle_grid(int n);

// Discrete Fourier pair of samples f on the grid theta:
// f = a0 + sum_{n=1..M} (a_n cos n theta + b_n sin n theta); b[0] = 0.
// InvalidValue when f and theta differ in length.
std::pair<Array, Array> fourier_coefficients(const Array& f, const Array& theta, int n_modes);

// The conjugate series sum_{n>=1} (b_n cos n theta - a_n sin n theta).
Array conjugate_from_fourier(const Array& a, const Array& b, const Array& theta);

// Mapping coefficients of one pass, with the Fourier pair (a, b) of eta they
// were derived from. A[0] is NaN, B[0] repeats B0.
struct MappingCoefficients {
    double A_minus1 = 0.0;
    double B_minus1 = 0.0;
    double A0 = 0.0;
    double B0 = 0.0;
    Array A;
    Array B;
    Array a;
    Array b;
};

// One step of the 1941 method: from xi(theta), eta(theta) to the mapping
// coefficients, A_-1 and B_-1 from the first harmonic of xi + eta*.
MappingCoefficients coefficients_from_iteration(const Array& xi, const Array& eta, const Array& theta, int n_modes,
                                                double R = R_DEFAULT);

// The contour xi(theta), eta(theta) of a set of mapping coefficients.
std::pair<Array, Array> mapping_coordinates(const Array& theta, double A_minus1, double B_minus1, double A0, double B0,
                                            const Array& A, const Array& B, double R = R_DEFAULT);

// ---------------------------------------------------------------------------
// 1941 mapping result

// One solution of the 1941 successive mapping: the mapping coefficients of
// its last pass and the characteristics that follow from them. The members
// recompute everything from the fields on each call.
struct MoriyaResult : MappingCoefficients {
    AirfoilGeometry geometry;
    Array theta;
    Array xi;
    Array eta;
    int iterations = 0;
    double residual = 0.0;
    // The residual of every pass against the tolerance.
    ConvergenceRecord convergence;
    double R = R_DEFAULT;

    bool converged() const { return convergence.converged(); }

    // |C_-1| and its argument; the zero-lift angle is kappa.
    double k() const;
    double kappa() const;
    double alpha_zero_lift_deg() const;

    double circulation(double alpha_deg, double V0 = 1.0) const;
    double cl(double alpha_deg) const;
    double lift_per_span(double alpha_deg, double rho = 1.225, double V0 = 1.0) const;
    double cl_slope_at_zero() const;
    std::pair<Array, Array> mapped_coordinates() const;
    // |dzeta/dtheta| on the grid, and the numerator
    // k (sin(alpha - kappa - theta) - sin(alpha - kappa)) of the surface
    // speed: V/V0 = |numerator| / metric.
    Array metric() const;
    Array speed_numerator(double alpha_deg) const;
    // V/V0 on the contour; NaN where |dzeta/dtheta| <= 1e-12.
    Array velocity_ratio(double alpha_deg) const;
    Array cp(double alpha_deg) const;
    std::pair<double, double> aerodynamic_center() const;
    // Moment coefficient about (xi0, eta0), counter-clockwise positive.
    double cm_about(double xi0, double eta0, double alpha_deg) const;
    double cm_aerodynamic_center() const;
};

// The pressure coefficient of a solved mapping at one angle.
Array pressure_coefficient_mapping_1941(const MoriyaResult& result, double alpha_deg);

// The local extrema of a periodic sequence (plateaus count once): two for a
// contour abscissa that runs once from the trailing edge to the leading edge
// and back; more where the mapping folds the contour back on itself.
int turning_points(const Array& values);
// The turning points of a mapped abscissa xi(theta) that does not fold.
inline constexpr int UNFOLDED_TURNING_POINTS = 2;

// ---------------------------------------------------------------------------
// 1941 successive-mapping solver

// Mapping coefficients from the conjugate-series relations of the 1942
// supplement: with X = xi + eta*, Y = eta - xi*, A_-1 = Y'(0) and
// B_-1 = -X'(0) (the slopes at the trailing edge), A_0, B_0 the means of X
// and Y; the higher modes as in coefficients_from_iteration. Holds for the
// circle of radius 1/2.
MappingCoefficients mapping_coefficients_from_slopes(const Array& xi, const Array& eta, const Array& theta,
                                                     int n_modes, double R = R_DEFAULT);

// The defaults are part of the engine's interface. With them (40 modes on
// 2048 angles) the passes take 83 to 99 of the 100 on the closed NACA 0012,
// 2412, 4412 and 4415 files; callers that ask for more modes or fewer angles
// (NACA 4415 on 720 angles: 167), or pass an open trailing edge, allow more
// passes, as the catalogue does (300).
struct MoriyaOptions {
    int n_theta = 2048;
    int n_modes = 40;
    int max_iter = 100;
    double tol = 1e-10;
    double relaxation = 0.7;
    std::string chord_mode = "farthest";
    double R = R_DEFAULT;
};

// (pass, max_iter, message), every fifth pass.
using MappingProgress = std::function<void(int, int, const std::string&)>;

// The 1941 mapping by relaxed successive approximation from xi = R cos theta:
// each pass reads eta at the current abscissa (the upper surface from the
// trailing edge to the pass's leading edge, where xi is least, the lower
// surface after it), takes the coefficients from
// the trailing-edge slopes, fits the range of the mapped abscissa to the
// chord and blends it in with the relaxation weight. The first passes take
// 10 modes (or n_modes, when fewer), and 5 more (10 more from 20 on) each
// time a pass changes xi by less than 1e-6, up to n_modes; a pass that turns
// the one before back without halving the change lowers the weight by 0.7 for
// the passes after it. A pass with all n_modes whose largest change of xi is
// below tol ends the loop; running out of passes, with all modes or before
// reaching them, is reported in the result (not converged), not raised; so
// is a final mapping whose abscissa folds back on itself (more turning points
// than UNFOLDED_TURNING_POINTS), however small its last change: it is no map
// of the section (its ordinate leaves the contour), and its lift is not the
// section's. InvalidValue for n_theta < 4 n_modes, a
// relaxation outside (0, 1], n_modes < 0 or a radius other than 1/2 (the
// relations hold for that radius only). `progress` hears every fifth pass as
// (pass, max_iter, text); it may raise CalculationCancelled, which the solve
// lets pass.
MoriyaResult solve_moriya(const Array& x, const Array& y, const MoriyaOptions& options = {},
                          const MappingProgress& progress = {});

// ---------------------------------------------------------------------------
// 1938 Fourier method

// First approximation of 1938: the contour is x = cos(theta)/2,
// y = a0 + sum_n (a_n cos n theta + b_n sin n theta), both surfaces read at
// one chord station on the two half circles.
struct Fourier1938Result {
    AirfoilGeometry geometry;
    Array theta;
    Array eta;
    Array a;
    Array b;

    int n_modes() const { return static_cast<int>(a.size()) - 1; }
    double sum_na() const;  // sum n a_n
    double sum_nb() const;  // sum n b_n
    double alpha_zero_lift_rad() const;
    double alpha_zero_lift_deg() const;

    double circulation(double alpha_deg, double V = 1.0) const;
    double cl(double alpha_deg) const;
    // Moment coefficient about the chord point (x0, 0), x0 from mid-chord,
    // counter-clockwise (nose-down) positive.
    double cm_about(double x0, double alpha_deg) const;
    double cm_origin(double alpha_deg) const { return cm_about(0.0, alpha_deg); }

    // The theta-derivatives of X = xi + eta*, Y = eta - xi* (xi = cos(theta)/2),
    // their trailing-edge values, and those of the contour point (x, y).
    struct SeriesDerivatives {
        Array dX;
        Array dY;
        double dX0 = 0.0;
        double dY0 = 0.0;
        Array dx;
        Array dy;
    };
    SeriesDerivatives series_derivatives(const Array& theta) const;
    SeriesDerivatives series_derivatives() const { return series_derivatives(theta); }
    // The signed speed numerator sin(alpha) (Y' - Y'(0)) + cos(alpha) (X' - X'(0))
    // of the first approximation at the angles theta; the metric is |(x', y')|.
    Array speed_numerator(double alpha_deg, const Array& theta) const;
    // The first-approximation pressure of the 1942 correction, NaN where
    // x'^2 + y'^2 <= 1e-14; the 1938 formula gives the same values.
    Array pressure_coefficient_corrected(double alpha_deg, const Array& theta) const;
    Array pressure_coefficient_corrected(double alpha_deg) const {
        return pressure_coefficient_corrected(alpha_deg, theta);
    }
    Array pressure_coefficient_1938(double alpha_deg) const { return pressure_coefficient_corrected(alpha_deg); }
    // The withdrawn 1941 first approximation, which mixes first-harmonic
    // angles in its numerator with the full series in its denominator; kept
    // for comparison only.
    Array pressure_coefficient_legacy_mixed(double alpha_deg) const;
    Array velocity_ratio_corrected(double alpha_deg) const;

    // F(zeta) = V W(zeta) - Gamma zeta / 2 pi; zeta = 0 is a stagnation point.
    Eigen::ArrayXcd complex_potential(const Eigen::ArrayXcd& zeta, double alpha_deg, double V = 1.0) const;
};

struct Fourier1938Options {
    int n_theta = 2048;
    int n_modes = 40;
    std::string chord_mode = "farthest";
};

// Samples the normalised contour on x = cos(theta)/2 and splits it into its
// Fourier series. InvalidValue when n_theta < 4 n_modes (tested first) or
// n_modes < 0; the normalisation's errors pass through.
Fourier1938Result solve_moriya_1938(const Array& x, const Array& y, const Fourier1938Options& options = {});

// ---------------------------------------------------------------------------
// Closed-contour discretisation (caller's coordinates, any orientation)

using Points = Eigen::MatrixX2d;

struct ContourDiscretization {
    Points points;
    Points tangent;        // unit, towards increasing index
    Points inward_normal;  // unit, into the enclosed region
    Array ds;              // trapezoid weights: the mean of the chords to the neighbours (the 1937 system
                           // gives every point the arc-length step of its resampling)
    Array curvature_radius;  // radius of the circle through the neighbours; +inf where straight
    int source_contour = 0;
    // contour_geometry: the first point of largest x. In a 1937 system: the
    // point that follows the trailing edge (the rear stagnation point), which
    // lies half a step before it, midway to the point before.
    int stagnation_index = 0;
};

namespace detail {
// Drops a repeated closing point (< 1e-12) and coincident neighbours
// (<= 1e-13). InvalidValue for fewer than 3 points before or after.
Points remove_duplicate_close(const Points& p);
// Length of the closed polygon.
double closed_perimeter(const Points& p);
// n_points points equally spaced in arc length round the cleaned, closed
// polygon, the first first_at along it from its first point (any arc
// length, taken round the perimeter). InvalidValue for a zero-length segment.
Points resample_closed_contour(const Points& p, int n_points, double first_at = 0.0);
ContourDiscretization contour_geometry(const Points& p, int contour_id);
}  // namespace detail

// ---------------------------------------------------------------------------
// 1937 vortex-sheet integral equation (Prager-Moriya)
//
//   v(t) - (1/pi) oint v(s) cos theta(s,t) / r(s,t) ds = 2 u(t)
//
// in Nystrom form on the trapezoid weights. The equation fixes v but for a
// multiple of the circulation flow; the Kutta condition of each contour's
// trailing edge, which lies midway between two points, sets it: the flow
// leaves the edge with equal speeds on both sides,
//   v(after - 1) + v(after) = 0
// along the direction of the points. The equations and the Kutta rows are
// solved together by least squares.

using Contour = std::pair<Array, Array>;  // x, y

struct PragerMoriyaResult {
    std::vector<ContourDiscretization> contours;
    Array velocity;  // along each point's tangent
    Array cp;
    Eigen::MatrixXd matrix;  // the N equations, then one Kutta row per contour
    Array rhs;               // N + contours: the free stream, then zeros
    double alpha_deg = 0.0;
    double V = 1.0;
    // |matrix v - rhs|: the discretised equations and the Kutta conditions
    // are not met all at once, so this is the system's own inconsistency.
    double residual_norm = 0.0;
    double condition_number = 0.0;  // of matrix, sigma_max / sigma_min
    std::vector<std::pair<int, int>> contour_slices;  // [begin, end) per contour

    std::vector<Array> velocities_by_contour() const;
    // Gamma_c = sum v ds, in the sense of increasing point index.
    std::vector<double> circulation_by_contour() const;
};

struct PragerMoriyaOptions {
    double alpha_deg = 0.0;
    double V = 1.0;
    int n_points = 120;                     // for every contour ...
    std::vector<int> n_points_per_contour{};  // ... unless one count per contour is given
    // The trailing edge of each contour, where the equally spaced grid from
    // its first given point has this point (local index; may be negative);
    // by default the first given point of largest x. The points are placed
    // half a step either side of it.
    std::optional<std::vector<int>> stagnation_indices{};
    bool diagonal_curvature = true;
    // Beside a trailing edge thinner than a 14° wedge, each column of a
    // contour's kernel is brought to its exact sum (no net flux of a vortex
    // element through its own contour) on the entry of the point facing it
    // across the body, the point as far from the edge on the other surface.
    // Without it the sheet does not converge on a thin or cusped edge.
    bool back_diagonal_correction = true;
};

// The discretised system of a set of contours, solved once for the free
// stream along x and along y: it does not depend on the angle of attack, so
// the speed at every angle of a sweep is a blend of the two.
class PragerMoriyaSystem {
public:
    // The angle and speed of the options are not used here.
    PragerMoriyaSystem(const std::vector<Contour>& contours, const PragerMoriyaOptions& options = {});
    ~PragerMoriyaSystem();
    PragerMoriyaSystem(PragerMoriyaSystem&&) noexcept;
    PragerMoriyaSystem& operator=(PragerMoriyaSystem&&) noexcept;

    PragerMoriyaResult solve(double alpha_deg, double V = 1.0) const;
    const std::vector<ContourDiscretization>& contours() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

PragerMoriyaResult solve_prager_moriya_1937(const std::vector<Contour>& contours, const PragerMoriyaOptions& options = {});
PragerMoriyaResult solve_prager_moriya_1937(const Contour& contour, const PragerMoriyaOptions& options = {});

// ---------------------------------------------------------------------------
// Entry points

// A NACA four-digit test contour (chord fractions m, p, t; n stations a
// surface on cosine spacing): 2n - 1 points from the upper trailing edge over
// the leading edge (0, 0), present once, to the lower trailing edge, with the
// classic open trailing edge of thickness coefficient -0.1015. Symmetric when
// m is 0 or p <= 0. InvalidValue for n < 1 and for m != 0 with p >= 1 (the
// aft mean line divides by (1 - p)^2).
std::pair<Array, Array> naca4(double m, double p, double t, int n = 201);

// The points of a two-column coordinate file, in file order, unchanged: every
// line whose first two fields (commas count as blanks) read whole as finite
// numbers is a point; any other line is skipped. A leading UTF-8 byte-order
// mark is dropped. FileNotFound for a missing file, Error for one that cannot be
// read, InvalidValue for bytes that are not UTF-8 and for fewer than 8
// points ("有効な翼型座標を十分に読み取れませんでした。").
std::pair<Array, Array> load_selig_dat(const std::filesystem::path& path);

// solve_moriya on the points of a coordinate file.
MoriyaResult solve_selig_dat(const std::filesystem::path& path, const MoriyaOptions& options = {},
                             const MappingProgress& progress = {});

struct AllMethodsOptions {
    double alpha_deg = 0.0;
    double V = 1.0;
    int n_theta = 2048;
    int n_modes = 40;
    int max_iter = 100;
    double tol = 1e-10;
    double relaxation = 0.7;
    std::string chord_mode = "farthest";
    int prager_points = 120;
};

// The three methods on one contour, with their pressure distributions at
// alpha_deg side by side (each on its own point set, not resampled).
struct AllMethodsResult {
    PragerMoriyaResult moriya_1937;
    Fourier1938Result moriya_1938;
    MoriyaResult moriya_1941;
    // "1937_prager" (the contour points of the 1937 solve),
    // "1938_eq14_1942_eq16" (the corrected first approximation),
    // "1941_mapping" (the converged mapping) and
    // "1942_legacy_eq18_not_recommended" (the withdrawn mixed form), in this
    // order.
    OrderedMap<std::string, Array> pressure;
};

// Solves 1938, then 1941 (radius R_DEFAULT), then 1937 (the contour as one
// loop, prager_points points, default stagnation point and diagonal); the
// first failure passes through and nothing partial is returned. alpha_deg
// reaches the 1937 solve and the pressures only, V the 1937 solve only.
AllMethodsResult solve_all_moriya_methods(const Array& x, const Array& y, const AllMethodsOptions& options = {});

}  // namespace halvane::moriya_airfoil
