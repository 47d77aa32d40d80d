// The structural load cases of the main wing: the span loading of each
// chosen lifting-line method put on one common beam clamped at the root
// (shear, bending moment, torque, deflection, twist, bending stress and
// safety factor per method), and the 1 g trim angle of attack.
//
// Signs: bending moment and deflection positive upward, twist positive
// nose-up. Lengths in m, forces in N, moments in N·m, stresses in Pa.
#pragma once

#include <Eigen/Core>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "structure/wing_structure.h"
#include "wing/lifting_line_sweep.h"

namespace halvane::aircraft {
struct AircraftSpec;
}

namespace halvane::structure {

// What the structural panel hands the worker and the load cases. The trim
// reads only speed, rho, zero_lift_deg, slope_per_rad and samples.
struct StructuralSettings {
    double alpha_deg = 3.0;        // fuselage angle of attack of the span-loading run, deg
    double speed = 12.0;           // m/s
    double rho = 1.225;            // kg/m³
    double zero_lift_deg = 0.0;    // zero-lift angle of every lifting-line method, deg
    double slope_per_rad = 6.283;  // two-dimensional lift slope, 1/rad
    int samples = 181;             // spanwise points of the lifting-line methods
    double cm0 = 0.0;              // section pitching-moment coefficient, nose-down negative
    std::vector<std::string> keys;  // chosen lifting-line methods
    double load_factor = 1.0;      // limit load factor on lift and wing weight
    double wing_mass = 20.0;       // structural mass of both wing halves, kg
    double ei_root = 2.0e6;        // N·m²
    double ei_tip = 1.5e5;         // N·m²
    double gj_root = 5.0e5;        // N·m²
    double gj_tip = 5.0e4;         // N·m²
    double young_gpa = 70.0;       // Young's modulus of the spar, GPa
    double allowable_mpa = 250.0;  // allowable bending stress, MPa
    double spar_depth_ratio = 0.65;  // spar depth / section thickness
    double elastic_axis = 0.35;    // chordwise position of the elastic axis / chord
    int stations_half = 51;        // beam stations per half wing, root and tip included
};

// One beam load case: one lifting-line method that succeeded.
struct StructuralCase {
    std::string key;
    std::string label;
    StructureResult result;
    // Largest bending stress along the beam, between the stations too, in a
    // spar running along the swept quarter-chord line (see LoadCaseSetup).
    double max_stress_pa = 0.0;
    double safety_factor = 0.0;  // allowable / max stress; +inf without stress
};

// The common beam: stations_half equally spaced half-wing stations, the
// airframe's two-stage dihedral as heights, EI and GJ log-linear from root
// to tip, mirrored to the whole wing.
WingStructure structural_model(const aircraft::AircraftSpec& airframe, const StructuralSettings& settings);

// A method's span loading over the whole span, sorted by y: finite points
// only, a right half mirrored without doubling a root point, y clipped to
// ±half_span. Fails with "<label>: 揚力分布点が不足しています" for fewer than
// 2 finite points.
std::pair<Eigen::VectorXd, Eigen::VectorXd> symmetric_distribution(const std::string& label, const Eigen::VectorXd& y,
                                                                   const Eigen::VectorXd& lift_per_length,
                                                                   double half_span);

// What every case of one run shares: the beam, the element weights and
// chords, the stress geometry at the stations and the dynamic pressure.
class LoadCaseSetup {
public:
    // Fails with "主翼の翼厚比が正の値でないので、桁の曲げ応力を出せません" for a
    // thickness ratio that is not a positive number, and with
    // "桁のヤング率・許容曲げ応力・桁高さは正の値にしてください" for a Young's
    // modulus at or below 0, or an allowable or a spar depth that is no
    // positive finite number.
    LoadCaseSetup(const aircraft::AircraftSpec& airframe, const StructuralSettings& settings);

    const WingStructure& structure() const { return structure_; }
    // The case of one method's span loading (y in m, vertical lift per
    // metre of span in N/m; on a wing with dihedral each element carries it
    // as the vertical part of a force normal to the element). The lift runs
    // linearly between the method's points and, where its outermost points
    // lie short of the tips, on from them linearly to zero at the tips; each
    // element carries the exact integral of that lift over it, at the lift's
    // centroid, spread linearly along the element. The beam's moments are
    // those of the lift about the x axis, with spanwise levers; a spar under
    // a swept wing runs along its quarter-chord line, 1/cos Λ longer between
    // the same spanwise stations, and the moment normal to it is the beam's
    // moment over cos Λ, less the beam's torque (nose-up positive) times
    // sin Λ, the couples' share normal to the swept spar: the bending stress
    // is taken so.
    StructuralCase solve(const std::string& key, const std::string& label, const Eigen::VectorXd& y,
                         const Eigen::VectorXd& lift_per_length) const;

private:
    WingStructure structure_;
    double half_ = 0.0, load_factor_ = 1.0, elastic_axis_ = 0.35, q_ = 0.0, cm0_ = 0.0, allowable_pa_ = 0.0;
    double sweep_scale_ = 1.0;  // 1/cos of the quarter-chord sweep: the spar's moment over the beam's
    double couple_share_ = 0.0;  // sin of that sweep: the share of the beam's torque that bends the spar
    Eigen::VectorXd mid_, width_, weight_, chord_mid_, normal_scale_;  // per element
    Eigen::VectorXd weight_offset_;  // per element: the weight's offset moment (outboard, upward positive)
    Eigen::VectorXd half_height_, inertia_;              // per station
    // The spar's half depth over |y|: at the half wing's stations and at the
    // planform's breaks between them, linear in between as the chord is.
    Eigen::VectorXd depth_y_, depth_half_;
};

// The settings of the span-loading run of these settings (all their
// methods, or `keys` when given).
wing::SweepSettings sweep_settings(const StructuralSettings& settings);

// The beam and one case per method of the sweep's `succeeded` list, in its
// order. Any failure ends the whole calculation (no partial list).
std::pair<WingStructure, std::vector<StructuralCase>> calculate_cases(const aircraft::AircraftSpec& airframe,
                                                                      const wing::SweepResult& sweep,
                                                                      const StructuralSettings& settings);

// The fuselage angle (deg) at which the main wing's lift balances the
// weight times `load_factor` at the settings' speed and density, from one
// method run at 0° and 8° (at most 121 samples), and the lift coefficient
// that takes. Fails with "機体の飛行質量が入っていないので、つり合う迎角を出せません",
// "揚力線理論の計算に失敗しました" or "揚力傾斜が求まりません". `table` replaces
// the method table (tests).
struct TrimResult {
    double alpha_deg = 0.0;
    double required_cl = 0.0;
};
TrimResult trim_alpha_deg(const aircraft::AircraftSpec& airframe, const StructuralSettings& settings,
                          double load_factor = 1.0, const std::string& key = "prandtl",
                          const std::vector<wing::MethodEntry>* table = nullptr);

// Writes every station of every case as CSV (byte-order mark, CR LF, the
// shortest round-trip numbers): label, y, shear, bending moment, torque,
// deflection, bend angle, twist, max stress in MPa and safety factor. The
// file is replaced only once complete; a failure throws Error and leaves an
// earlier file as it was.
void write_structural_csv(const std::filesystem::path& path, const std::vector<StructuralCase>& cases);

// Of two values the one of larger magnitude, with its sign; the left one on
// equal magnitudes.
inline double larger(double left, double right) { return std::abs(right) > std::abs(left) ? right : left; }

}  // namespace halvane::structure
