// The textbook lifting-surface lattice (ginbon, section 3.12): the main wing
// on the NACA four-digit mean surface of its sections, solved with one
// horseshoe vortex per spanwise strip or with a chordwise-by-spanwise
// lattice of vortex rings; both solve the requested angle of attack and one
// degree more in one system, and the result gives the coefficients, the
// Trefftz-plane induced drag, the lift slope and the strip distributions.
//
// Frame: x aft, y toward the right wing tip, z up; the root leading edge at
// the origin; metres. Twist is positive nose up about the leading edge.
// Moments are r x F about the root section's quarter-chord point.
#pragma once

#include <Eigen/Core>

#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "aircraft/aircraft_spec.h"
#include "wing/analysis_overlay.h"

namespace halvane::wing::ginbon {

inline constexpr const char* HORSESHOE = "horseshoe";
inline constexpr const char* RING = "ring";
inline constexpr const char* STOPPED = "VLM解析を停止しました";
// The lattice's equations gave circulations or a residual that are not finite.
inline constexpr const char* NOT_FINITE = "VLMの連立方程式の解が有限になりません(平面形と飛行条件を確認してください)";
// A trailing length that is not a positive finite number of chords.
inline constexpr const char* BAD_WAKE = "後流長さは正の有限値にしてください";

using Progress = std::function<void(double percent, const std::string& message)>;
using CancelTest = std::function<bool()>;

// The span stations of the whole wing, y strictly ascending; camber_m >= 0
// and camber_p in [0.05, 0.95] after construction.
struct WingSections {
    Eigen::VectorXd y, x_le, z_le, chord, twist_deg, camber_m, camber_p;
    // Some station's camber pair is the airframe's (camber, 0.4) in place of
    // its airfoil's, whose outline could not be read.
    bool camber_fallback = false;

    // Checks and clips; throws InvalidValue with the stations' messages.
    WingSections(Eigen::VectorXd y, Eigen::VectorXd x_le, Eigen::VectorXd z_le, Eigen::VectorXd chord,
                 Eigen::VectorXd twist_deg, Eigen::VectorXd camber_m, Eigen::VectorXd camber_p);
};

struct SectionProperties {
    double x_le, z_le, chord, twist_deg, camber_m, camber_p;
};
// Linear in y between stations, end values held beyond them.
SectionProperties section_properties(const WingSections& s, double y);
// NACA four-digit mean line: (height in metres, slope) at chord fraction xi.
std::pair<double, double> naca_mean_camber(double xi, double chord, double m, double p);
// A point of the twisted mean surface at span y and chord fraction xi.
Eigen::Vector3d surface_point(const WingSections& s, double y, double xi);
// The unit normal there, z >= 0; InvalidValue when it cannot be defined.
Eigen::Vector3d surface_normal(const WingSections& s, double y, double xi);
// (m, p) of a catalogue airfoil's mean line; without one, the airframe's
// built-in section's: its mean line 4 camber x (1 - x) is the four-digit one
// of p = 0.5.
std::pair<double, double> camber_from_airfoil(int airfoil_id, const aircraft::AircraftSpec& spec);

// The whole wing from the right half, root first; throws InvalidValue.
WingSections mirror_half_wing(const Eigen::VectorXd& y_half, const Eigen::VectorXd& x_le_half,
                              const Eigen::VectorXd& z_le_half, const Eigen::VectorXd& chord_half,
                              const Eigen::VectorXd& twist_deg_half,
                              std::optional<Eigen::VectorXd> camber_m_half = std::nullopt,
                              std::optional<Eigen::VectorXd> camber_p_half = std::nullopt);
// The main wing of an airframe: its planform stations, a station at the
// dihedral break, the quarter-chord line swept by sweep_deg, the two-stage
// dihedral, twist linear to the tip and each station's camber pair.
WingSections sections_from_airframe(const aircraft::AircraftSpec& spec, bool camber = true);

// Free stream speed * (cos a cos b, sin b, sin a cos b).
Eigen::Vector3d freestream_vector(double speed, double alpha_deg, double beta_deg = 0.0);
struct WindAxes {
    Eigen::Vector3d drag, side, lift;
};
WindAxes wind_axes(const Eigen::Vector3d& vinf);
// count + 1 values from a to b, "cosine" or "uniform" (any case); InvalidValue otherwise.
Eigen::VectorXd make_edges(double a, double b, int count, const std::string& spacing);
double reference_area(const WingSections& s);
double mean_aerodynamic_chord(const WingSections& s);

// What both lattice solvers return.
struct LatticeSolution {
    Eigen::VectorXd edges, middle;  // spanwise panel edges and centres
    Eigen::MatrixXd gamma;          // n_chord x n_span, case 0
    Points3 force;                  // per panel, case 0 (row-major panel order)
    Points3 force_delta;            // per panel, case 1
    Points3 arms;                   // force points
    // Per panel, case 0: the moment about its arm point of the forces it
    // carries elsewhere (the chordwise pieces of vortex on the surface, at
    // the strip edges), so that arms x force + couple is the whole moment.
    Points3 couple;
    Points3 wake;                   // n_span + 1 points where the trailing vortices leave
    Eigen::MatrixXd chord_local;    // ring lattice: n_chord x n_span
    double condition = 0.0;         // 2-norm condition number of the influence matrix
    double residual = 0.0;          // Frobenius norm of C gamma - rhs
    // The lattice lies on the surface without camber, the camber in the
    // normals alone: the cambered surface stood steep across the span.
    bool flat_camber = false;
    int n_chord = 1, n_span = 0, panels = 0;
    double delta = 1.0;  // deg, the angle step of case 1
    Eigen::Vector3d cases[2];
};

struct LatticeOptions {
    double alpha_deg = 3.0;
    double beta_deg = 0.0;
    double speed = 12.0;
    double rho = 1.225;
    int n_span = 40;  // over the whole span; an odd count runs as the next even one
    int n_chord = 6;
    std::string span_spacing = "cosine";
    std::string chord_spacing = "cosine";
    double wake_length_chords = 100.0;
    // The trailing legs leave the wing along the free stream less its
    // sideslip (the linearised wake of a lattice laid in body axes) in place
    // of along the free stream itself; nothing changes without sideslip.
    bool wake_without_sideslip = false;
    Progress progress;
    CancelTest cancel;
};

// One horseshoe per strip on the quarter-chord line, control points at
// three quarters; the trailing legs run along the surface to the trailing
// edge and from there along the free stream (the wake trace of the Trefftz
// drag). A bound vortex carries rho Gamma (V + w) x l with the velocity w
// the horseshoes induce at its midpoint (its own bound vortex induces
// nothing there): the near-field induced drag, within a few per cent of the
// Trefftz drag, normal to the vortex. The legs' pieces on the surface carry
// rho (net Gamma) (V + w) x l with the velocity at their midpoints as the
// bound vortices do: in sideslip the spanwise stream crossing them gives the
// lift that rolls the wing (nothing without sideslip but a spanwise pull
// that cancels between the halves), the normal velocity a side force.
// Both lattices refuse a wake_length_chords that is not positive and finite
// (BAD_WAKE) and lay one beyond a million chords a million chords long.
// Their spanwise grid has a line at every station but one closer than a
// hundredth of its chord to a station kept (the panel then spans it). Both
// lie on the cambered mean surface unless its normal departs from the
// thin-wing one by more than lattice::STEEP_MEAN_SURFACE_DEG at some control
// point; then on the surface without camber, with the thin-wing normals.
LatticeSolution solve_horseshoe(const WingSections& sections, const LatticeOptions& o);
// Vortex rings, the trailing-edge row closed far downstream; the force of a
// ring's bound segment and that of the chordwise sides (their net
// circulation) from the full local velocity at their midpoints.
LatticeSolution solve_ring(const WingSections& sections, const LatticeOptions& o);

struct GinbonResult {
    std::string method = HORSESHOE;
    double alpha_deg = 0.0, beta_deg = 0.0, speed = 0.0, rho = 1.225;
    double cl = 0.0, cdi = 0.0, cdi_trefftz = 0.0, cy = 0.0, cm = 0.0, cl_roll = 0.0, cn_yaw = 0.0;
    double lift = 0.0, induced_drag = 0.0, span_efficiency = 0.0;
    double cl_alpha = 0.0, cl_zero = 0.0, alpha_zero_deg = 0.0;
    double area = 0.0, span = 0.0, mac = 0.0, aspect_ratio = 0.0;
    int panels = 0, n_chord = 1, n_span = 0;
    double condition_number = 0.0, residual_norm = 0.0;
    Eigen::VectorXd y, chord, gamma_strip, cl_strip, ccl, alpha_ind;  // per strip, left tip to right tip
    Eigen::MatrixXd gamma;
    std::optional<WingSections> sections;

    ResultFields overlay_fields() const;
};

struct GinbonOptions : LatticeOptions {
    std::string method = HORSESHOE;  // RING selects the ring lattice, anything else the horseshoes
    bool camber = true;
};

// Throws the stations' InvalidValue messages, SingularSystem (NOT_FINITE for
// a solve whose circulations or residual are not finite), Cancelled
// (STOPPED), or InvalidValue for zero dynamic pressure or a speed that is
// not positive.
GinbonResult analyze(const aircraft::AircraftSpec& spec, const GinbonOptions& o = {});

}  // namespace halvane::wing::ginbon
