// Wooden box-spar sizing (a Wagner beam of two solid-wood flanges, a plywood
// spar web and plywood box webs closing a torsion box), from the manoeuvring
// envelope down to flange, box and web dimensions, deflection, twist and mass.
//
// The method keeps the units of the published wooden-box-spar procedure it
// follows: forces in kgf, spar lengths in mm, spanwise moments in kgf·m,
// stresses and moduli in kgf/mm², speeds in m/s, wing areas in m². A mass in
// kg is used directly as a weight in kgf. KGF_TO_N converts for display only.
//
// Everything here is stateless and runs on the caller's thread.
#pragma once

#include <Eigen/Core>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/convergence.h"
#include "common/ordered_map.h"

namespace halvane::structure {

using Eigen::ArrayXd;

inline constexpr double KGF_TO_N = 9.80665;
inline constexpr double KGFMM2_TO_MPA = 9.80665;
// L [kgf] = V² [m²/s²] · S [m²] · CL / 16.
inline constexpr double LIFT_CONSTANT = 16.0;
// Shear modulus G of aircraft plywood [kgf/mm²].
inline constexpr double PLYWOOD_SHEAR_MODULUS = 350.0;

// One flange wood; allowables and Young's modulus in kgf/mm².
struct WoodMaterial {
    std::string name;
    double gravity = 0.0;   // specific gravity
    double tensile = 0.0;   // allowable tension σt
    double compress = 0.0;  // allowable compression σc (sizes the flanges)
    double shear = 0.0;     // allowable shear parallel to the grain τ// (glue line)
    double young = 0.0;     // E (deflection)
    std::string note;

    bool operator==(const WoodMaterial&) const = default;
};

// The flange woods offered, in the order of the panel's list; the first is
// the default. Rows 1–4: ANC-18; rows 5–6: the allowable-stress table of
// Japanese-grown timber, bending strength standing in for tension.
extern const std::vector<WoodMaterial> FLANGE_MATERIALS;

// Aircraft plywood: thickness [mm], a grade value no calculation reads, and
// weight per area [g/m²], in ascending thickness.
struct PlywoodGrade {
    double thickness_mm;
    double grade;
    double weight_g_m2;
};
extern const std::vector<PlywoodGrade> PLYWOOD_GRADES;

// Weight per area [g/m²] of plywood of the given thickness: linear between
// the grades, the thinnest grade's below it, in proportion to the thickness
// above the thickest (laminated from it), NaN for NaN.
double plywood_weight(double thickness_mm);

// One point of the flight envelope; cl set by flight_envelope, the rest by
// resolve_axes.
struct LoadCase {
    std::string key;
    std::string label;
    double speed = 0.0;        // m/s
    double load_factor = 0.0;  // G
    double cl = 0.0;
    double alpha_deg;          // NaN until resolved
    double cn = 0.0;           // along the spar's N axis (normal to the structural axis)
    double ct = 0.0;           // along the spar's T axis
    double cm_axis = 0.0;      // about the structural principal axis
    double center_of_pressure; // fraction of chord; NaN where CL is too small

    LoadCase(std::string key_, std::string label_, double speed_, double load_factor_);
};

using PolarFunction = std::function<double(double)>;
// The depth of a section over its chord at a chord fraction.
using DepthProfile = std::function<double(double)>;

struct SparInputs {
    double mass_kg = 100.0;
    double area_m2 = 18.0;
    double span_m = 17.0;  // carried along; the semi-span is the last station
    double cl_max = 1.59;
    double wing_mass_kg = 10.0;  // one wing half
    // (distance from the root, chord) [mm], root first; at least three.
    std::vector<std::pair<double, double>> stations;
    double n1 = 2.0;
    double n2 = 1.0;
    double speed_dive = 14.0;
    double speed_cruise = 11.0;
    double safety_factor = 1.5;
    double deflection_load_factor = 1.0;
    double cm_ac = -0.12;
    double axis_position = 0.37;
    double axis_angle_deg = 0.0;
    PolarFunction alpha_of_cl;  // empty: the built-in fallback
    PolarFunction cd_of_cl;     // empty: the built-in fallback
    double thickness_ratio = 0.15;
    // The section's depth where the spar stands, over the chord, at each
    // station, root first, where the wing's airfoils are known (see
    // section_depth_ratio); empty: thickness_ratio at every station. A spar
    // away from the section's thickest point is lower than its largest
    // thickness.
    std::vector<double> station_thickness_ratios;
    // The same sections' depth over the chord at any chord fraction, one a
    // station, root first (the station's airfoil, as section_depth_ratio
    // reads it): the box's rear web stands aft of the spar, at
    // axis_position + b/chord, where a section past its thickest point is
    // shallower, and the box is taken as deep there as the section is (never
    // deeper than at the spar), less the same margin. Empty: the box is as
    // deep at its rear web as at the spar.
    std::vector<DepthProfile> station_depth_profiles;
    double spar_height_margin_mm = 30.0;
    double flange_width_root_mm = 36.0;
    double flange_width_tip_mm = 10.0;
    double flange_margin = 1.05;
    double flange_min_mm = 5.0;
    double web_thickness_mm = 1.0;
    double box_web_thickness_mm = 1.0;
    // The box's width b along the chord, from the spar web's front face to
    // the rear web's back face (the rear web stands at axis_position +
    // b/chord); on a swept wing the box is b·cos Λ across the spar.
    double box_width_root_mm = 100.0;
    double box_width_tip_mm = 20.0;
    WoodMaterial flange_material = FLANGE_MATERIALS.front();
    double web_shear_allowable = 0.8;
    double web_shear_modulus = PLYWOOD_SHEAR_MODULUS;
    double box_shear_modulus = PLYWOOD_SHEAR_MODULUS;
    // Sweep of the wing's quarter-chord line [deg], aft positive; the spar
    // runs along it (spar_length_ratio). The stations stay distances along
    // the span and the chords streamwise.
    double sweep_deg = 0.0;
    // Dihedral [deg], tip up positive: the inner angle up to the break (a
    // fraction of the semi-span), the outer one beyond it; a break at or past
    // the tip gives one stage. The stations stay distances along the span:
    // the spar runs 1/cos Γ farther between them and the air load, normal to
    // the panel, is 1/cos Γ of the lift that holds the weight.
    double dihedral_deg = 0.0;
    double dihedral_outer_deg = 0.0;
    double dihedral_break = 1.0;
};

// Spanwise loads of one case, per station, summed from the tip; in a
// SparResult each the larger in magnitude of the case's two span loadings'
// (see solve_spar).
struct CaseLoads {
    LoadCase load_case;
    ArrayXd shear_n, moment_n;  // kgf, kgf·m
    ArrayXd shear_t, moment_t;  // kgf, kgf·m
    ArrayXd torque;             // kgf·m
    ArrayXd net_shear;          // shear_n less n times the wing-weight shear
    // Along the spar: on a swept wing the spanwise moment over cos Λ less
    // sin Λ times the torque (moment_n alike).
    ArrayXd net_moment;
};

// What set a flange's thickness at a station.
enum class FlangeCheck {
    minimum,        // the smallest flange thickness of the inputs
    chart,          // the chart's least thickness times the margin
    extreme_fibre,  // grown until σ = M·y/I at the extreme fibre stays within the allowable
    widened,        // the flanges fill the spar height and the flange width was increased
};

struct SparResult {
    ArrayXd station_mm, chord_mm, height_mm;
    // The depth the flanges are sized in and bend in: the spar height less
    // the box plywood t2 that closes the box over them at the top and the
    // bottom, H − 2·t2.
    ArrayXd flange_depth_mm;
    ArrayXd flange_width_mm;  // planned, widened where thick flanges alone cannot carry the moment
    ArrayXd box_width_mm;  // along the chord: planned, widened to at least box_width_min
    // The box's outline depth at its rear web, b aft of the spar, less the
    // margin [mm]: the height where the section's depth is not known.
    ArrayXd rear_height_mm;
    ArrayXd weight_shear, weight_moment;
    OrderedMap<std::string, CaseLoads> cases;
    std::string design_case;
    ArrayXd ultimate_moment, ultimate_shear;  // of the design case
    ArrayXd max_torque;                       // limit torque envelope over all cases
    ArrayXd strength_ratio;
    // Least thicknesses that carry the ultimate bending moments of every case
    // at the extreme fibres, the chart's thicknesses being the first guess.
    ArrayXd flange_upper_min, flange_lower_min;
    ArrayXd flange_upper, flange_lower;
    // Largest extreme-fibre stress of the adopted flanges at ultimate load
    // over its allowable (σc on the compressed side, σt on the other), over
    // both fibres and every case: at most 1.
    ArrayXd flange_stress_ratio;
    // The strengthening of the stations until the flanges hold between them
    // too; residual: the largest extreme-fibre stress over its allowable
    // inside a panel, less 1, as a round met it. Not converged when the
    // rounds ran out with a panel still over: then the flanges are no sized
    // spar.
    ConvergenceRecord convergence;
    std::vector<FlangeCheck> upper_sized_by, lower_sized_by;
    // Glue line between the lower flange and the spar web, at the worst
    // case's web flow qF + qT: its shear stress over a face as deep as the
    // lower flange [kgf/mm²] and the depth the wood's τ// needs [mm]. The
    // upper flange's glue line carries the same flow; a flange thinner than
    // that depth, at a station or between the stations, is warned of.
    ArrayXd glue_shear, glue_required_mm;
    // The least box width and web thicknesses at the stations. The spar web
    // is sized to them (web_thickness_mm); it is warned of only where the
    // sizing could not settle it (flows that are no number) and it is short
    // at a station or, its flow rising past a station into a panel, anywhere
    // between the stations.
    ArrayXd box_width_min, web_thickness_min, box_web_thickness_min;
    // The spar web t1 adopted [mm]: the input's thickness as the least, raised
    // where the ultimate flows qF + qT need more at a station or between the
    // stations, so that it holds the allowable all along the span. A raised
    // web is the thinnest grade of PLYWOOD_GRADES that holds, past the
    // thickest grade the thickness the flows need; a typed web that holds is
    // kept as typed. The box widths, flows, twist, mass and the checks above
    // are those of this web; the inputs keep the thickness typed.
    double web_thickness_mm = 0.0;
    // Key of the case whose ultimate shear flows need the thickest spar web,
    // and of the case whose ultimate torque needs the widest box.
    std::vector<std::string> web_case, box_case;
    ArrayXd inertia_mm4, deflection_mm;
    OrderedMap<std::string, ArrayXd> twist_deg;
    double flange_mass_kg = 0.0;
    double web_mass_kg = 0.0;
    double box_mass_kg = 0.0;
    std::vector<std::string> warnings;
};

// ---- Envelope -------------------------------------------------------------

double stall_speed(double mass_kg, double area_m2, double cl_max);

// The seven cases A, D, Do, C, Vs1G, Vd1G, Dn1 with their lift
// coefficients. Dn1 is the high-speed corner (VD, n1) of the outline: case
// A's load factor at the lower angle of attack and the higher dynamic
// pressure of the dive, so its normal load and its torque differ from A's.
// Where n2 = n1 it coincides with case D and is kept, as D and Vd1G are where
// n2 = 1; a tie of the design case goes to the earlier. A dive or cruise
// speed of 0 selects 1.87·Vs or 1.47·Vs.
std::vector<LoadCase> flight_envelope(double mass_kg, double area_m2, double cl_max, double n1 = 2.0,
                                      double n2 = 1.0, double speed_dive = 0.0, double speed_cruise = 0.0);

// Why the speeds of an envelope are out of the order its diagram needs, or
// null when they are in order: the cruise speed at or above the stall speed,
// the dive speed at or above the cruise and the manoeuvring speed
// (Vs ≤ VC ≤ VD, VA = Vs·√n1 ≤ VD), a dive or cruise speed of 0 standing
// for its factor of Vs as in flight_envelope. A manoeuvring speed above the
// cruise speed is kept: the airworthiness codes do not ask VA to exceed VC.
const char* envelope_speed_problem(double mass_kg, double area_m2, double cl_max, double n1, double speed_dive,
                                   double speed_cruise);

using Outline = std::vector<std::pair<double, double>>;  // (speed m/s, n G)
// (positive outline, negative outline) of the V-n diagram.
std::pair<Outline, Outline> envelope_outline(double mass_kg, double area_m2, double cl_max, double n1,
                                             double n2, double speed_dive, double points = 40);

// ---- Section polar and axes -------------------------------------------------

struct SectionPolar {
    PolarFunction alpha_of;  // CL -> angle of attack [deg]
    PolarFunction drag_of;   // CL -> Cd
};

// From tabulated rows (any order). Past stall CL is not monotone, so the
// rows between the angles of least and greatest CL are used, in angle order.
// Outside the used CL range the end values hold; NaN gives NaN.
SectionPolar polar_from_table(const std::vector<double>& alpha_deg, const std::vector<double>& cl,
                              const std::vector<double>& cd);

SectionPolar simple_polar(double zero_lift_deg = -3.0, double slope_per_rad = 6.283185307179586,
                          double cd_min = 0.012, double cd_factor = 0.02, double cl_at_cd_min = 0.4);

// Writes alpha_deg, cn, ct, cm_axis and center_of_pressure of the case.
LoadCase& resolve_axes(LoadCase& load_case, double alpha_deg, double cd, double cm_ac, double axis_position,
                       double axis_angle_deg = 0.0);

// ---- Sizing chain -----------------------------------------------------------

// (panel area [m²], mean aerodynamic chord [mm]) per panel; the tip element 0.
std::pair<ArrayXd, ArrayXd> panel_values(const ArrayXd& station_mm, const ArrayXd& chord_mm);
// At each station the sum of the panel values outboard of it.
ArrayXd cumulative_from_tip(const ArrayXd& values, const ArrayXd& station_mm);
// Bending moment [kgf·m] at each station of the panel loads [kgf] outboard of
// it, each load spread over its panel as the chord is (linear between the
// stations), so acting at the centroid of the panel's trapezoid.
ArrayXd moment_from_panel_loads(const ArrayXd& panel_load, const ArrayXd& station_mm, const ArrayXd& chord_mm);
// The depth of an airfoil at the chord fraction x, over its chord: the upper
// surface less the lower one at x, of the outline's points (a loop in either
// direction, of any chord, as a coordinate file holds it) made unit-chord.
// NaN for x outside [0, 1], an outline of fewer than four points, or one that
// gives no number there.
double section_depth_ratio(const Eigen::MatrixX2d& points, double x);

// Least flange thickness ratios (Hu/H, Hl/H) for the bending strength ratio
// M/(σc·B·H²), from the chart drawn for σt/σc = 2; NaN beyond 0.24.
std::pair<ArrayXd, ArrayXd> flange_ratio(const ArrayXd& strength);
std::pair<double, double> flange_ratio(double strength);

// Section properties of the two flanges (webs not counted): second moment
// of area about the neutral axis [mm⁴] and the distances from it to the top
// and bottom extreme fibres [mm].
struct FlangeSection {
    double inertia, top, bottom;
};
FlangeSection flange_section(double width, double height, double upper, double lower);

// Sizes the spar. Every case is taken under two span loadings, each carrying
// the case's whole load: the chord's (the same lift coefficient on every
// panel) and Schrenk's, the mean of the chord and the elliptic chord of the
// stations' own semi-span and area, which lies further outboard on a
// strongly tapered wing. Of a panel's couple the lift's moment about the
// axis, (ζ − ¼)·CL of Cmζ, goes with its air load, while the section's own
// couple Cm,ac is spread as the chord squared under either loading (at zero
// lift the two loadings twist the wing alike); the weight is spread as the
// chord. The spar is sized for their envelope: the
// flanges and the box for the larger moment and torque, the spar web and the
// glue lines for the flows of either loading and of the larger shear with
// the larger torque, at and between the stations, so that a wing whose
// chord loading is the larger everywhere gets the spar that loading alone
// gives. The deflection and the twist are worked out under both loadings and
// are, at each station, the larger in magnitude of the two (the chord's on a
// tie), so that the spar is never shown bending or twisting less than under
// the loading it is sized for. Every load
// it sizes for enters at the ultimate factor: the
// flanges carry the bending moment of every case along the N axis at their
// extreme fibres (σ = M·y/I), at the stations and, tapering linearly,
// between them. The flanges lie between the box plywood that closes the box
// across the top and the bottom of the spar height, in H − 2·t2, and their
// shear flow V/h has the lever of their centroids there. On a swept wing
// the spar runs along the quarter-chord line, 1/cos Λ longer than the span
// between two stations: the moments (of the
// air load and of the weight), the deflection and the spar's masses are
// taken along it, so that a station's moment is the spanwise one over
// cos Λ, less sin Λ times the case's torque (the pitching couples bend a
// swept spar: spar_couple_share), and the tip deflection that of the longer
// spar; the panels' areas, the shears and the torques stay those of the
// span. A wing with dihedral lifts normal to its panels: to hold the weight
// each panel's air load (and its couple) is 1/cos Γ of the lift it gives
// upward, its spar 1/cos Γ longer than the span it covers, and the wing's own
// weight bends and shears it by its share normal to the spar; where the
// dihedral changes, a panel is taken at its steeper angle and the weight at
// the wing's steepest, so that the kinked spar is never sized light. The
// torsion box lies along the spar, its width b along the chord: its flows
// and its twist are those of its section normal to the spar, b·cos Λ wide,
// under the torque about the spar, cos Λ of the spanwise one, and its
// plywood covers are b·cos Λ wide along the spar. The
// spar web carries the torsion and shear flows of each case combined as the
// twist does, the box the torque; the spar web t1 of the inputs is the
// least it may be, thickened to the thinnest plywood grade that carries
// those flows (past the thickest grade, to what they need), and the box is
// sized round the thicker web (SparResult::web_thickness_mm). The shear and bending
// moment along the T axis (the chordwise, in-plane load) are worked out and
// returned with each case but size nothing: no flange, web or box is sized
// for the in-plane bending. The torsion box's shear flows and
// twist are those of the mid-line of its walls inside the outline H × b,
// a trapezoid from H at the spar web to the rear web's own height where the
// stations' section depths are given (station_depth_profiles), the box
// then widened until that trapezoid carries the torque.
// Throws InvalidValue, naming the
// field, for inputs that make no spar: fewer than three stations, stations
// that do not increase, a sweep or dihedral that is no number or not within
// ±90°, a dihedral break that is no number, sizes,
// stiffnesses or allowables that are not positive finite numbers, envelope
// speeds out of order (envelope_speed_problem), a safety factor or flange margin below 1, a spar
// with no room for its two flanges (within H − 2·t2), webs wider than the
// box, a spar lower than its two box webs (at the spar, and at the planned
// box's rear web), and a section polar that gives no number. A spar
// whose flanges the strengthening rounds could not bring within the
// allowables between the stations comes back with its convergence record
// not converged. A case asking for a lift coefficient beyond ±CLmax (a load
// factor n2 too large for the dive speed) is resolved onto the spar's
// axes at the angle of attack and drag of ±CLmax, with a warning, so that the
// spar carries the case's whole load factor. A flange wider than the inside
// of its box (b − t1 − t2), as typed or as widened, is warned of: it does not
// fit between the spar web and the rear web.
SparResult solve_spar(const SparInputs& inputs);

}  // namespace halvane::structure
