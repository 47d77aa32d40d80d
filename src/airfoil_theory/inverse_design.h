// Full inverse design on the conformal map of Theodorsen and Garrick (NACA
// Report No. 452), namespace halvane::inverse_design:
//   - MapSection: an airfoil held as the Fourier coefficients
//     [psi0, A_1..A_K, B_1..B_K] of the map function psi(phi) on the circle;
//   - from_coordinates: the fit of a section to airfoil coordinates;
//   - solve: the Levenberg-Marquardt search for the coefficients whose
//     design variable u = ln s comes nearest to a target;
//   - the editing tools of target speeds and contours, and the writer of
//     Selig coordinate files.
//
// Angles of attack are degrees in the user frame; everything else is in
// radians. Per-point arrays run over the phi grid phi_j = 2*pi*j/n_phi:
// phi = 0 lies near the leading edge, increasing phi runs along the upper
// surface to the trailing edge at phi_te and back along the lower surface.
// Nothing here keeps state between calls except the cache of conjugate
// matrices by grid size, which is shared by all threads and safe for them.
#pragma once

#include <Eigen/Core>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "airfoil_theory/theodorsen_geometry.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "airfoil_theory/theodorsen_section.h"
#include "common/convergence.h"
#include "common/errors.h"

namespace halvane::inverse_design {

using theodorsen::Contour;
using theodorsen::Samples;
using theodorsen::ShapeTable;

inline constexpr int DEFAULT_PHI_POINTS = 512;
inline constexpr int DEFAULT_HARMONICS = 60;
// Accepted largest contour deviation of a fit, in chords.
inline constexpr double SHAPE_TOLERANCE = 0.003;
// Tilts of the segment axis in degrees, in the order tried.
inline constexpr std::array<double, 9> FRAME_ANGLES{0.0, -1.0, 1.0, -2.0, 2.0, -3.0, 3.0, -5.0, 5.0};
// Set-backs of the segment's front end in leading-edge radii, in the order tried.
inline constexpr std::array<double, 4> FRAME_INSETS{0.5, 2.0, 6.0, 16.0};
// Placements tried only when none of the above holds the airfoil, in the same
// loop order over the combined lists: strongly cambered thin sections (NACA
// 6409) need a steeper tilt and a deeper set-back to keep the segment inside
// the contour near the trailing edge.
inline constexpr std::array<double, 4> EXTRA_FRAME_ANGLES{-6.0, 6.0, -7.0, 7.0};
inline constexpr std::array<double, 3> EXTRA_FRAME_INSETS{32.0, 48.0, 64.0};
// Weight of the regularisation rows of solve.
inline constexpr double DEFAULT_LAMBDA = 0.001;
// Width of the trailing-edge taper of the u misfit, radians of circle angle.
inline constexpr double TE_WEIGHT_SIGMA = 0.18;

// The Theodorsen map cannot hold the airfoil (the fit found no placement
// within its tolerance).
class InverseDesignError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "InverseDesignError"; }
};

// The four map fields on the grid.
struct MapFields {
    Samples psi;
    Samples eps;
    Samples dpsi;  // dpsi/dphi
    Samples deps;  // deps/dphi
};

class MapSection {
public:
    // Runs the construction step: a coefficient vector of even length is an
    // InvalidValue ("係数の数は 1 + 2K でなければなりません"); the grid and the
    // harmonic tables are built once.
    MapSection(Samples coeffs, double a, double x0, int n_phi = DEFAULT_PHI_POINTS,
               std::string label = {}, std::vector<std::string> notes = {}, double rot = 0.0,
               std::array<double, 2> origin = {0.0, 0.0}, double te_gap = 0.0);

    // Map constant of zeta = 2a cosh(psi + i theta), map-frame length unit.
    double a;
    // Map-frame x of the middle of the segment; contour x = x0 - Re zeta.
    double x0;
    std::string label;
    // How the section was made (the fit writes them).
    std::vector<std::string> notes;
    // Rotation of the map frame against the user frame, radians.
    double rot;
    // The user-frame point that is the zero point of the map frame.
    std::array<double, 2> origin;
    // Trailing-edge gap of the source airfoil, chords; restored by coordinates().
    double te_gap;

    const Samples& coeffs() const { return coeffs_; }
    // Replaces the coefficients by a vector of the same length (the grid and
    // tables stay); another length is an InvalidValue: use with_coeffs.
    void set_coeffs(const Samples& coeffs);
    int n_phi() const { return n_phi_; }
    const Samples& phi() const { return phi_; }
    int n_harmonics() const { return static_cast<int>((coeffs_.size() - 1) / 2); }
    double psi0() const { return coeffs_[0]; }

    // The same grid, frame, gap; the label and notes of this section unless given.
    MapSection with_coeffs(const Samples& coeffs, std::optional<std::string> label = std::nullopt,
                           std::optional<std::vector<std::string>> notes = std::nullopt) const;

    MapFields fields() const;
    Samples u() const;      // ln s, floored at D1*D2 = 1e-300
    Samples s() const;      // exp(u)

    double beta_map() const;  // zero-lift angle of the map frame, radians
    double beta() const;      // beta_map - rot (user frame; -alpha_0L)
    double psi_te() const;    // psi at the trailing edge (0 when sharp)
    double phi_te() const;    // pi + beta_map

    Samples circle_factor(double alpha_deg) const;
    Samples speed(double alpha_deg) const;  // signed Q/V
    Samples cp(double alpha_deg) const;
    double cl(double alpha_deg) const;

    // User frame, not normalised.
    Contour raw_coordinates() const;
    // Leading edge at x = 0, chord 1, trailing edge closed.
    Contour closed_coordinates() const;
    // closed_coordinates with the trailing-edge gap restored.
    Contour coordinates() const;
    // n_phi + 1 points: trailing edge, upper surface, leading edge, lower
    // surface, the trailing-edge grid point again (with a trailing-edge gap
    // the first on the upper and the last on the lower surface).
    Contour dat_coordinates() const;
    // chord, t_c, x_t_c, camber_c, x_camber_c, te_gap, beta_deg, psi_te, in
    // this order; thickness and camber between the surfaces of `coordinates`
    // split at the leading edge (a lower surface above y = 0 stays lower).
    ShapeTable geometry() const;

private:
    Samples coeffs_;
    int n_phi_;
    Samples phi_;
    Eigen::MatrixXd cos_;  // cos(k phi_j), row j, column k-1
    Eigen::MatrixXd sin_;
    Eigen::VectorXd k_;    // 1..K
};

// value interpolated to where theta passes pi: the secant through the grid
// point nearest to it and its neighbour, not clamped.
double interp_at_theta_pi(const Samples& phi, const Samples& theta, const Samples& value);

// The two surfaces of a closed loop of points (given in loop order, the last
// point not repeating the first), split at the point of smallest x and the
// point of largest x (the first of each on ties). Each surface runs from the
// leading to the trailing edge and holds both; the upper one has the larger
// mean ordinate.
struct Surfaces {
    Contour upper;
    Contour lower;
};
Surfaces split_at_leading_edge(const Samples& x, const Samples& y);

// ---- The fit --------------------------------------------------------------

// The tidied contour of a fit and the signed trailing-edge gap it closed.
struct PreparedContour {
    Samples x;
    Samples y;
    double te_gap = 0.0;
};

// Chord 1, leading edge at x = 0, gap closed in proportion to x, both surfaces
// on the cosine stations of `points`: 2*points - 2 points from the upper
// trailing edge over the leading edge along the lower surface.
PreparedContour prepare_coordinates(const Samples& x, const Samples& y, int points = 200);

// The section nearest to the contour (x, y) on the map. Refuses the airfoil
// with InverseDesignError when no placement is within `tolerance`;
// InvalidValue for malformed input. Every placement is tried until one is
// within the tolerance, whatever the machine's speed (a budget of seconds
// once refused a section on a loaded machine that it fitted on an idle one).
// `cancel`, when given, is asked before each placement; true stops the fit
// with CalculationCancelled.
MapSection from_coordinates(const Samples& x, const Samples& y, int n_harmonics = DEFAULT_HARMONICS,
                            int n_phi = DEFAULT_PHI_POINTS, const std::string& label = {},
                            double tolerance = SHAPE_TOLERANCE, int points = 200,
                            const std::function<bool()>& cancel = {});

namespace detail {

// mod(a - b + pi, 2 pi) - pi with the floored remainder: in [-pi, pi).
double periodic_distance(double a, double b);

// u = psi0 - ln(D1*D2)/2 from the map fields, D1*D2 floored at 1e-300.
Samples design_variable(const Samples& phi, double psi0, const MapFields& f);

// The n x n matrix C with C*v = conjugate(v), shared by all callers.
std::shared_ptr<const Eigen::MatrixXd> conjugate_matrix(int n);

// Newton solve of eps = conjugate(psi_bar(phi - eps)) on the grid of n.
struct EpsilonSolution {
    Samples phi;
    Samples eps;
    double residual = 0.0;  // largest |F| measured at the start of the last pass
};
EpsilonSolution solve_epsilon(const theodorsen::PeriodicSpline& spline, int n, int max_iter = 40,
                              double tol = 1e-13);

// The points turned by -angle about (cx, cy), relative to that point.
Contour rotate_about(const Samples& x, const Samples& y, double angle, double cx, double cy);

// Largest deviation in y between two contours (each a closed loop in loop
// order) over m stations from 0.02 to 0.98; +inf when a surface of either has
// fewer than 3 points.
double surface_error(const Samples& xa, const Samples& ya, const Samples& xb, const Samples& yb,
                     int m = 200);

// One placement of the segment; nothing when it fails.
std::optional<MapSection> try_frame(const Samples& x, const Samples& y, double angle, double inset,
                                    std::array<double, 2> origin, int n_phi, int n_harmonics,
                                    double te_gap, const std::string& label);

}  // namespace detail

// ---- The full inverse -----------------------------------------------------

// The target is met when the weighted u of every point is within this of
// it (u = ln s, so about a relative error of the speed).
inline constexpr double U_TOLERANCE = 0.005;

struct InverseReport {
    int iterations = 0;      // last outer iteration started
    double cost = 0.0;       // sum of squares of the residual at the result
    // max_miss after each iteration, against U_TOLERANCE: converged only
    // when the target is met.
    ConvergenceRecord convergence;
    double max_miss = 0.0;   // largest weighted |u1 - u_target|
    double rms_miss = 0.0;
    double requested = 0.0;  // largest weighted |u_target - u0|
    double achieved = 0.0;   // largest weighted |u1 - u0|
    double seconds = 0.0;
    std::string message;

    bool converged() const { return convergence.converged(); }
    // achieved / requested, 1.0 when requested <= 1e-12.
    double ratio() const;
};

// u_now + ln(|q_spec| / |Q_now|) at the points whose present speed exceeds
// floor times the peak speed, the ratio clipped to [1e-4, 1e4]; u_now
// elsewhere. A q_spec of another length than the grid is an InvalidValue.
Samples target_from_speed(const MapSection& section, const Samples& q_spec, double alpha_deg,
                          double floor = 0.001);

// N(phi) * exp(u_target) with N of the section at alpha_deg.
Samples speed_from_target(const MapSection& section, const Samples& u_target, double alpha_deg);

// tanh(d / sigma), d the distance along the circle from phi_te.
Samples te_weight(const Samples& phi, double phi_te, double sigma = TE_WEIGHT_SIGMA);

struct InverseResult {
    MapSection section;
    InverseReport report;
};

// The section whose u comes nearest to u_target (least squares, with one row
// holding psi at the trailing edge and light regularisation towards the
// input's coefficients). `weight` multiplies the misfit per point (one value,
// or one per point); the trailing-edge taper always applies. A u_target of
// another length than the grid is an InvalidValue ("u_target の長さが φ
// 格子と違います"). The input section is only read. `cancel`, when given, is
// asked before each iteration; true stops with CalculationCancelled.
InverseResult solve(const MapSection& section, const Samples& u_target,
                    const std::optional<Samples>& weight = std::nullopt, double lam = DEFAULT_LAMBDA,
                    double te_row_weight = 200.0, int max_iter = 40,
                    const std::optional<std::string>& label = std::nullopt,
                    const std::function<bool()>& cancel = {});

// ---- Editing tools on the phi grid, file names and coordinate files ------

// amplitude * exp(-(d / w)^2), d the periodic distance from phi_center.
Samples bump(const Samples& phi, double phi_center, double amplitude, double width);
// q plus the bell of bump.
Samples drag_speed(const Samples& q, const Samples& phi, double phi_center, double delta,
                   double width);
// `passes` passes (at least one) of the circular filter 1/4, 1/2, 1/4; only
// the masked entries take the smoothed values. A mask of another length than
// q is an InvalidValue. The grid does not enter (its spacing is uniform).
Samples smooth_speed(const Samples& q, const std::optional<std::vector<bool>>& mask = std::nullopt,
                     double passes = 1);
Samples smooth_speed(const Samples& q, const Samples& phi,
                     const std::optional<std::vector<bool>>& mask = std::nullopt, double passes = 1);
// The mean and harmonics 1..n_keep-1; an empty q is an InvalidValue.
Samples filter_speed(const Samples& q, double n_keep);
// The angles from phi_a to phi_b in the direction of increasing phi, ends included.
std::vector<bool> segment_mask(const Samples& phi, double phi_a, double phi_b);
// 0 outside the mask, rising linearly over `edge` radians inside it; all ones
// when no or every entry is masked. A phi shorter than the mask is an InvalidValue.
Samples taper(const std::vector<bool>& mask, const Samples& phi, double edge = 0.12);
// Moves point `index` by (dx, dy) and its neighbours (counted round the
// closed point sequence) by the Gaussian of half width width_pts points.
Contour nudge_coordinates(const Samples& x, const Samples& y, double index, double dx, double dy,
                          double width_pts);
// A file-name stem: runs of \ / : * ? " < > | and white space become "_",
// "_" and "." stripped at both ends; `fallback` when nothing is left.
std::string safe_stem(const std::string& text, const std::string& fallback = "airfoil");
// Selig coordinate file: the name line, then "%11.7f %11.7f" per point. A name
// that would read back as numbers is headed with "foil "
// (airfoil_coordinates::name_line); any other name is written as given.
// Arrays of different length or a coordinate that is not finite are an
// InvalidValue, before anything is written; the file is saved atomically.
void write_dat(const std::filesystem::path& path, const std::string& name, const Samples& x,
               const Samples& y);

}  // namespace halvane::inverse_design
