// The Weissinger L-method (the lifting-line method of NACA TM 1120, chapter
// II): one bound vortex on the quarter-chord line, flow tangency at the
// three-quarter-chord point. Two ways of solving it:
//   - "series": Multhopp's series and collocation at m stations with
//     Weissinger's influence function L of the swept wing, the local aspect
//     ratio b/t at each station and the quarter-chord sweep of the segment
//     under it (or one equivalent root-to-tip sweep);
//   - "biot": one horseshoe vortex per panel on the broken quarter-chord
//     line with Biot–Savart influence coefficients.
// Both give c·cl over the whole span; the analysis derives the wing's lift,
// lift slope, zero-lift angle, the induced drag both by the report's strip
// integral and in the Trefftz plane, the span efficiency and the centre of
// pressure.
//
// Frame: x aft, y towards the right wing, z up, the wing in z = 0; metres,
// m/s, m²/s; degrees at the interface, radians inside.
#pragma once

#include <Eigen/Core>

#include <memory>
#include <optional>
#include <string>

#include "wing/weissinger_wing.h"

namespace halvane::wing::weissinger_l_method {

using weissinger::CancelTest;
using weissinger::PercentProgress;
using weissinger::TWO_PI;

inline constexpr const char* SERIES = "series";
inline constexpr const char* BIOT = "biot";
inline constexpr const char* STOP_TEXT = "Weissinger-L解析を停止しました";

// A break of the half-wing; the chordwise reference is the quarter chord.
struct WingStation {
    double y = 0.0;          // m from the root
    double chord = 0.0;      // m
    double x_quarter = 0.0;  // m
    double twist_deg = 0.0;
    double alpha0_deg = 0.0;
    double cl_alpha = TWO_PI;  // 1/rad

    double x_le() const { return x_quarter - 0.25 * chord; }
    double reference() const { return x_quarter; }
    static double quarter_x(double reference, double /*chord*/) { return reference; }
    bool operator==(const WingStation&) const = default;
};
using PiecewiseWing = weissinger::BasicPiecewiseWing<WingStation>;

// The half-wing of the airframe's main wing (weissinger::airframe_breaks).
PiecewiseWing stations_from_airframe(const aircraft::AircraftSpec& airframe,
                                     std::optional<double> zero_lift_deg = std::nullopt,
                                     double lift_curve_slope = TWO_PI);

// Weissinger's influence function L_φ(ȳ, η̄) of a quarter-chord line swept by
// sweep_rad, with the local aspect ratio span_chord = b/t(ȳ), at the downwash
// point ȳ for the vortex positions η̄ (both in semispans, −1 left tip). At
// coincidence (|ȳ − η̄| < 1e-10) it gives the limit: tan φ for a vortex on
// the right half (η̄ >= 0), the limit of the left-half expression otherwise.
Eigen::VectorXd l_function(double sweep_rad, double span_chord, double y_bar, const Eigen::VectorXd& eta_bar);
double l_function(double sweep_rad, double span_chord, double y_bar, double eta_bar);

// What either solution gives at its points.
struct LSolution {
    Eigen::VectorXd y;      // m
    Eigen::VectorXd chord;  // m
    // series: c·cl (m) at alpha_deg and alpha_deg + 1°; biot: Γ (m²/s).
    Eigen::VectorXd load;
    Eigen::VectorXd load_delta;
    Eigen::VectorXd twist;      // deg
    Eigen::VectorXd alpha0;     // deg
    Eigen::VectorXd sweep_deg;  // quarter-chord sweep used or reported at each point
    int stations = 0;
    double condition = 0.0;
    double residual = 0.0;  // rad (series) or m/s (biot)
    std::optional<Eigen::VectorXd> edges;  // biot: the n + 1 panel edges
};

// The most stations and integration points of the series, about ten times
// what the tab offers: its matrices grow with their product and the square
// of m, and a count near the top of int overflowed or ran out of memory.
inline constexpr int MAX_STATIONS = 1001;
inline constexpr int MAX_INTEGRATION = 2001;

// The Multhopp series with m stations (an even m is raised by one; 0 <= m <=
// MAX_STATIONS) at y = (b/2)·cos(νπ/(m+1)), laid out exactly mirror-symmetric
// with the middle station at 0; `integration` points of the L integral, m + 2
// when 0 and refused (InvalidValue) below m or above MAX_INTEGRATION; sweep
// "equivalent" or the local sweep per station. Reports 25, the rows 25 … 60
// (with a progress callback) and 64; stops with Cancelled(STOP_TEXT) after a
// report and before every row of the L term.
LSolution solve_series(const PiecewiseWing& wing, double alpha_deg, int m = 41, int integration = 0,
                       const std::string& sweep = "local", const PercentProgress& progress = {},
                       const CancelTest& cancel = {});

// Horseshoe vortices on the broken quarter-chord line, n_panels over the
// whole span (an odd count raised by one, so that the halves mirror each
// other), ascending from the left tip; a lattice past weissinger::MAX_PANELS
// panels or legs not within (0, MAX_WAKE_SPANS] spans are refused
// (InvalidValue). Reports 25, 40 and 64.
LSolution solve_biot(const PiecewiseWing& wing, double alpha_deg, double speed = 1.0, int n_panels = 62,
                     const std::string& spacing = "cosine", double wake_length_spans = 100.0,
                     const PercentProgress& progress = {}, const CancelTest& cancel = {});

struct WeissingerLSettings {
    std::string mode = SERIES;  // exactly "biot" selects the horseshoe solution
    double alpha_deg = 3.0;
    double speed = 12.0;  // m/s
    double rho = 1.225;   // kg/m³
    int stations = 41;    // series
    int integration = 0;  // series; 0: m + 2
    std::string sweep = "local";  // series: "local" or "equivalent"
    int n_panels = 62;            // biot
    std::string spacing = "cosine";  // biot
    std::optional<double> zero_lift_deg;  // aircraft::sections_zero_lift_deg when absent
    double lift_curve_slope = TWO_PI;     // reaches only the wing's stations
};

struct WeissingerLResult {
    std::string mode = SERIES;
    double alpha_deg = 0.0;
    double speed = 0.0;
    double rho = 1.225;
    double cl = 0.0;
    double cdi = 0.0;          // near field: ∫ sin αi · c·cl dy / S
    double cdi_trefftz = 0.0;  // Trefftz plane
    double cl_alpha = 0.0;     // 1/rad
    double cl_zero = 0.0;
    double alpha_zero_deg = 0.0;   // NaN when the slope is (nearly) zero
    double span_efficiency = 0.0;  // from cdi_trefftz; NaN when it is <= 1e-12
    double lift = 0.0;             // N
    double induced_drag = 0.0;     // N, Trefftz plane
    // η of the right half's load; a point at the root counts by half. NaN
    // when the right half carries none.
    double center_of_pressure = 0.0;
    double sweep_quarter_deg = 0.0;  // equivalent root-to-tip quarter-chord sweep
    double area = 0.0;
    double span = 0.0;
    double cbar = 0.0;
    double aspect_ratio = 0.0;
    int stations = 0;
    double condition_number = 0.0;
    double residual_norm = 0.0;
    // At the solution points in the solver's order (series: from the right
    // tip to the left; biot: from the left tip to the right).
    Eigen::VectorXd y;
    Eigen::VectorXd chord;
    Eigen::VectorXd gamma;
    Eigen::VectorXd cl_strip;
    Eigen::VectorXd ccl;
    Eigen::VectorXd alpha_induced_deg;  // positive for downwash
    Eigen::VectorXd alpha_effective_deg;
    Eigen::VectorXd local_sweep_deg;
    std::shared_ptr<const PiecewiseWing> wing;
};

// Reports 10 and 80 (without asking to stop) around the solver's own
// reports; never 100. Throws InvalidValue for a planform that gives no wing,
// a speed, density or wing area that is not finite and positive, a negative
// m or M, a panel count below one or angles that are not finite;
// SingularSystem for a singular system; Cancelled(STOP_TEXT) on a stop.
std::shared_ptr<const WeissingerLResult> analyze(const aircraft::AircraftSpec& airframe,
                                                 const WeissingerLSettings& settings = {},
                                                 const PercentProgress& progress = {},
                                                 const CancelTest& cancel = {});

}  // namespace halvane::wing::weissinger_l_method
