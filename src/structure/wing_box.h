// Closed wing-box shell mesh: upper and lower skins between two spars, the
// two spar webs and flat ribs, meshed with eight-node shell elements whose
// coincident nodes are merged so that the surfaces share their joints.
//
// Axes: x aft along the chord, y along the span from the root (y = 0), z up;
// the root leading edge at the origin. Lengths in m, angles in degrees.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "structure/composite_shell.h"

namespace halvane::structure {

struct WingBoxDefinition {
    double span_half = 0.0;
    double chord_root = 0.0;
    double chord_tip = 0.0;
    double front_spar = 0.2;       // chord fraction of the front web
    double rear_spar = 0.7;        // chord fraction of the rear web
    double thickness_ratio = 0.12;  // section depth / chord
    double sweep_deg = 0.0;        // leading-edge sweep
    int n_span = 6;
    // Skin elements between the spars: with 2 the box bends about 10 % more
    // than thin-walled theory, with 4 within 1–3 % (6 to 12 along the span).
    int n_chord_skin = 4;
    std::vector<double> rib_stations;  // span fractions; empty: every interior element boundary

    double chord(double eta) const { return chord_root + (chord_tip - chord_root) * eta; }
    double xle(double y) const;
    // ±½·thickness_ratio·c·sin(π·ξ), ξ clamped to [0, 1].
    double zsurf(double xsi, double eta, bool upper = true) const;
};

// Index of the lowest-numbered node within tol of p, or of p appended.
int merge_node(std::vector<Vector3d>& nodes, const Vector3d& p, double tol = 1e-9);

// Meshes the surface xyz_fun(u, v), u, v in [0, 1], with nu × nv eight-node
// elements (ξ along u, η along v), merging nodes into `nodes`.
void q8_surface_patch(std::vector<Vector3d>& nodes, std::vector<ShellElement>& elements,
                      const std::function<Vector3d(double u, double v)>& xyz_fun, int nu, int nv,
                      const std::string& laminate_id, const std::string& region);

// Regions "upper_skin", "lower_skin", "front_spar", "rear_spar", "rib";
// laminate keys "upper", "lower", "front_spar", "rear_spar", "rib". zsurf is
// the skins' outer face: the skin nodes lie on their mid-surfaces, half of
// each skin laminate's thickness inside it, and the webs and ribs run
// between those mid-surfaces.
// Throws InvalidValue for element counts below one.
ShellMesh make_closed_wingbox(const WingBoxDefinition& defn, const Laminate& upper_laminate,
                              const Laminate& lower_laminate, const Laminate& front_spar_laminate,
                              const Laminate& rear_spar_laminate, const Laminate& rib_laminate);

}  // namespace halvane::structure
