// Settings of one composite aeroelastic run and the builders that turn an
// airframe and those settings into the ply material, the lattice planform
// and the structure with its clamped root nodes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "structure/tube_spar.h"

namespace halvane::structure {

// The run settings as the composite panel gives them (moduli in GPa,
// strengths in MPa, ply thickness and tube radii in mm), with its defaults.
struct CFRPSettings {
    std::string aero_solver = "vortex_ring";  // "vortex_ring", "katz" or "qvlm"
    std::string model_type = "wingbox";       // "wingbox", "tube" or "both"
    double alpha_deg = 4.0;
    double speed = 12.0;  // m/s
    double rho = 1.225;   // kg/m³
    // The divisions are the fewest that keep a straight wing within 3 % of
    // its converged answers. The lattice errs at first order in its even
    // strips' width: 24 a half leave 0.7 % on the lift and 2.6 % on the
    // Trefftz-plane drag (6 left 4 % and 13 %). The Katz–Plotkin and Lan
    // lattices take the same count of strips.
    int nx = 4;
    int ny_half = 24;
    int max_iterations = 30;
    // The passes settle only as fast as the relaxation lets them: a wing
    // this stiff closes about `relaxation` of its distance to the
    // structure's shape a pass, so the preset airframes settle in at most
    // 15 of the 30 passes at 0.5 (at 0.15 in none of them).
    double relaxation = 0.5;
    double tolerance = 0.00005;  // m
    double e1_gpa = 135.0;
    double e2_gpa = 10.0;
    double g12_gpa = 5.0;
    double nu12 = 0.3;
    double xt_mpa = 1500.0;
    double xc_mpa = 1200.0;
    double yt_mpa = 50.0;
    double yc_mpa = 200.0;
    double s12_mpa = 80.0;
    double ply_mm = 0.35;
    // Lan's lattice hands the box one force per strip, which the nearest
    // skin nodes take up: on 4 bays the long elements dent and the box bends
    // 4 % more than the beam, on 8 2 % more.
    int structure_span = 8;
    double front_spar = 0.2;  // chord fractions
    double rear_spar = 0.7;
    double tube_root_mm = 85.0;
    double tube_tip_mm = 50.0;
    double tube_xc = 0.35;
    // The tube's elements are flat, each in the plane through its corners:
    // it bends as the n-gon through its corner nodes, 2.7 % more than the
    // round wall at 16 round (13 % at 8).
    int tube_circ = 16;
    int neighbors = 16;
};

// Refuses (InvalidValue, naming the field by the panel's caption) settings
// that are no number or outside what a run can take: an angle of attack
// beyond ±90°; a speed, density, modulus, strength or ply thickness at or
// below 0; a negative tolerance; counts below 1 (a tube below 4 around) or
// above ten times the panel's largest, and a lattice (nx · 2·ny_half panels)
// larger than ten times the panel's largest; for the wing box ("wingbox" and
// "both") spar positions outside (0, 1] or the rear spar not behind the
// front one, for the tube (any type but "wingbox") a position outside 0…1.
void check_cfrp_settings(const std::string& model_type, const CFRPSettings& settings);

// The ply material; G13 = G12 and G23 = 0.76·G12.
OrthotropicLamina cfrp_material(const CFRPSettings& settings);

// One straight-tapered wing from the airframe's root and tip chords: the
// leading-edge sweep derived from the quarter-chord sweep, the root untwisted
// and the airframe's twist at the tips.
VLMGeometry cfrp_vlm_geometry(const aircraft::AircraftSpec& airframe, const CFRPSettings& settings);

// "wingbox" builds the closed wing box (depth: the airframe's thickness, at
// least 0.02) with structure_span bays between ribs, each divided into equal
// elements along when the box narrows outward so that its outermost element's
// chord falls by at most 0.4 of the tip's, and when it is swept so that
// along one element neither spar moves streamwise by more than half the
// box's width at the tip (at most 100 elements along, or structure_span
// when that is more); any other type the tube spar with structure_span + 2
// elements along, or more for a tube narrowing outward: enough that its
// outermost element's radius falls by at most a fifth of the tip's (at most
// 102). The second entry lists the root nodes, ascending. Throws
// InvalidValue for a tube whose outer radius at the root or the tip is not
// larger than its wall's laminate.
std::pair<ShellMesh, std::vector<int>> cfrp_structure(const std::string& model_type,
                                                      const aircraft::AircraftSpec& airframe,
                                                      const VLMGeometry& geometry, const OrthotropicLamina& material,
                                                      const CFRPSettings& settings);

}  // namespace halvane::structure
