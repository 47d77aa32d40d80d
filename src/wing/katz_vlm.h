// The Katz and Plotkin vortex-lattice analysis of an airframe: the camber
// surface of the main wing from its airfoils, the lattice of the main wing,
// horizontal tail and fin in solver axes, and `analyze`, which solves two
// steady cases (alpha and alpha + 1 deg) in one coupled system and returns
// the coefficients, lift slope, zero-lift angle, neutral point, far-field
// drag and span efficiency, strip distributions, panel loads and, on
// request, the sudden-start history of the main wing.
//
// Axes: x aft, y toward the right wing, z up; the airframe's modelling frame
// (X span, Y up, Z aft) is read as x = Z, y = X, z = Y. Every coefficient,
// tails included, refers to the main wing's area, span and mean aerodynamic
// chord; moments are taken about the main-wing root quarter chord (x, 0, z),
// at the height the lattice stands (above the ground: the ground height).
// Undefined values (zero-lift angle and neutral point at zero lift slope,
// span efficiency at zero far-field drag, ground height in free flight) are NaN.
#pragma once

#include <Eigen/Core>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/ordered_map.h"
#include "wing/analysis_overlay.h"
#include "wing/katz_lattice.h"
#include "wing/katz_solver.h"

namespace halvane::wing::katz {

// A ground height at which a lattice point would lie at or below z = 0.
inline constexpr const char* GROUND_TOO_LOW =
    "地面高さが低すぎます: 機体の格子が地面(z=0)以下に入ります。地面高さを大きくしてください。";

// A ground height at which a panel of the lattice would stand nearer the
// ground than half its own chordwise length.
inline constexpr const char* GROUND_WITHIN_HALF_PANEL =
    "地面高さが低すぎます: 格子のパネルが地面から、そのパネルの翼弦方向の長さの半分より近くにあります。地面高さを大きくするか、翼弦方向の分割数を増やしてください。";

// The mean line of an airfoil on 161 equal chord fractions 0 .. 1.
struct MeanLine {
    Eigen::VectorXd x;
    Eigen::VectorXd z;  // z/c
};
// From catalogue coordinates (a closed unit-chord loop; normalised and split
// here): the mean of the upper and lower surfaces, scaled to the spec's
// camber when airfoil_scale is set and the line is not flat.
MeanLine mean_line_from_points(const Eigen::MatrixX2d& points, const aircraft::AircraftSpec& spec);
// The catalogue airfoil's mean line, or the parabola 4 camber x (1 - x) when
// the id is 0 or the catalogue has no usable coordinates for it.
MeanLine camber_line(int airfoil_id, const aircraft::AircraftSpec& spec);
// Builds the camber surface of a half wing: stage k carries the mean line of
// station k's airfoil (the whole wing's airfoil for id 0), mixed linearly
// from the inner stage's over airfoil_blend_m outboard of each stage
// boundary. `mean_line` fetches a mean line (camber_line by default).
CamberFunction camber_function(const aircraft::AircraftSpec& spec, const std::vector<WingSection>& sections,
                               const std::function<MeanLine(int)>& mean_line = {});
// Whether camber_line falls back to the parabola for the airfoil of some
// stage of the sections (one chosen but without a usable outline).
bool camber_falls_back(const aircraft::AircraftSpec& spec, const std::vector<WingSection>& sections);

// The right half of the main wing, y from 0 to the half span, with a station
// inserted at the dihedral break. The leading edge follows from the
// quarter-chord sweep: x_le = y tan(sweep) + (root chord - chord) / 4.
std::vector<WingSection> wing_sections(const aircraft::AircraftSpec& spec);
// The main-wing root quarter-chord point in solver axes, without ground shift.
Eigen::Vector3d wing_origin(const aircraft::AircraftSpec& spec);
// "main_wing", then "horizontal_tail" and "vertical_tail" when asked for and
// large enough. With a ground height the whole lattice is shifted so that the
// root quarter chord stands that high; GROUND_TOO_LOW when any lattice point
// would then lie at or below z = 0, GROUND_WITHIN_HALF_PANEL when a panel
// would stand nearer the ground than half its chordwise length.
std::vector<SurfaceMesh> build_aircraft(const aircraft::AircraftSpec& spec, int n_chord = 4, int n_span = 12,
                                        bool camber = true, bool tails = true,
                                        std::optional<double> ground_height = std::nullopt, bool cosine = false,
                                        bool fin = true);

// The coefficients of one surface (main-wing references) and its own size.
struct SurfaceSummary : CoefficientSet {
    int panels = 0;
    double area = 0.0;
    double span = 0.0;
};

struct KatzVLMResult {
    double alpha_deg = 0.0;
    double beta_deg = 0.0;
    double speed = 0.0;
    double rho = 1.225;
    double cl = 0.0;           // all surfaces
    double cdi = 0.0;          // near field, all surfaces
    double cdi_trefftz = 0.0;  // far field of the main wing's wake
    double cm = 0.0;
    double cy = 0.0;
    double lift = 0.0;          // N
    double induced_drag = 0.0;  // far field, N
    double moment = 0.0;        // pitching moment, N m
    double span_efficiency = 0.0;  // of the main wing (its own CL and wake)
    double cl_alpha = 0.0;  // per rad
    double cl_zero = 0.0;
    double alpha_zero_deg = 0.0;
    double neutral_point = 0.0;  // mean aerodynamic chords behind the root leading edge
    double area = 0.0;
    double span = 0.0;
    double mac = 0.0;
    double aspect_ratio = 0.0;
    int panels = 0;
    double x_ref = 0.0;
    // Main-wing strips, from the left tip to the right tip.
    Eigen::VectorXd y, chord, gamma_strip, cl_strip, ccl, alpha_ind;
    Eigen::MatrixXd dcp;    // nx x ny
    Eigen::MatrixXd gamma;  // nx x ny
    Points3 panel_force;    // nx*ny x 3
    Eigen::Vector3d lift_axis = Eigen::Vector3d::Zero();
    OrderedMap<std::string, SurfaceSummary> surfaces;
    double ground_height = std::numeric_limits<double>::quiet_NaN();
    // How far the lattice stands above the airframe's own height to put the
    // root quarter chord at the ground height (0 in free flight), m; the
    // overlay takes it off to draw the lattice on the model.
    double lattice_rise = 0.0;
    std::vector<UnsteadyStep> unsteady;
    // The steady lift coefficient the sudden start tends to: the main wing
    // alone, at its angle of attack, without sideslip (the sudden start has
    // none) and at the same ground height; NaN without a sudden start.
    double unsteady_steady_cl = std::numeric_limits<double>::quiet_NaN();
    std::shared_ptr<const SurfaceMesh> mesh;
    // Some stage's mean line is the parabola of the airframe's camber in
    // place of its airfoil's, whose outline could not be read.
    bool camber_fallback = false;

    // The fields the analysis overlay reads (strips and lattice, the lattice
    // at the airframe's own height).
    ResultFields overlay_fields() const;
};

struct KatzOptions {
    double alpha_deg = 3.0;
    double beta_deg = 0.0;
    double speed = 12.0;
    double rho = 1.225;
    int n_chord = 4;
    int n_span = 12;
    bool camber = true;
    bool tails = true;
    std::optional<double> ground_height;
    bool cosine = false;
    bool unsteady = false;
    int steps = 30;
    bool rollup = false;
    std::optional<bool> fin;  // absent: only with sideslip
    Progress progress;
    CancelTest cancel;
};

// Throws the lattice's InvalidValue messages, GROUND_TOO_LOW,
// GROUND_WITHIN_HALF_PANEL,
// NO_DYNAMIC_PRESSURE (speed 0), SingularSystem, or Cancelled (STOPPED).
KatzVLMResult analyze(const aircraft::AircraftSpec& spec, const KatzOptions& options = {});

}  // namespace halvane::wing::katz
