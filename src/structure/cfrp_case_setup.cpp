#include "structure/cfrp_case_setup.h"

#include <algorithm>
#include <cmath>

#include "common/errors.h"
#include "structure/angles.h"
#include "structure/composite_laminate.h"
#include "structure/wing_box.h"

namespace halvane::structure {

namespace {

const std::vector<double> kSequenceA{0, 45, -45, 90, 90, -45, 45, 0};
const std::vector<double> kSequenceB{0, -45, 45, 90, 90, 45, -45, 0};
const std::vector<double> kSequenceC{45, -45, 0, 0, 0, 0, -45, 45};

}  // namespace

OrthotropicLamina cfrp_material(const CFRPSettings& s) {
    OrthotropicLamina m;
    m.E1 = s.e1_gpa * 1e9;
    m.E2 = s.e2_gpa * 1e9;
    m.G12 = s.g12_gpa * 1e9;
    m.nu12 = s.nu12;
    m.Xt = s.xt_mpa * 1e6;
    m.Xc = s.xc_mpa * 1e6;
    m.Yt = s.yt_mpa * 1e6;
    m.Yc = s.yc_mpa * 1e6;
    m.S12 = s.s12_mpa * 1e6;
    m.G13 = s.g12_gpa * 1e9;
    m.G23 = (0.76 * s.g12_gpa) * 1e9;
    return m;
}

VLMGeometry cfrp_vlm_geometry(const aircraft::AircraftSpec& a, const CFRPSettings& s) {
    VLMGeometry g;
    g.span = a.span_m;
    g.chord_root = a.root_chord_m;
    g.chord_tip = a.tip_chord_m;
    // The airframe's sweep is that of the quarter-chord line.
    const double tan_le = std::tan(a.sweep_deg * RAD) + (a.root_chord_m - a.tip_chord_m) / (2.0 * a.span_m);
    g.sweep_deg = std::atan(tan_le) * DEG;
    g.dihedral_deg = a.dihedral_deg;
    g.dihedral_outer_deg = a.dihedral_outer_deg;
    g.dihedral_break = a.dihedral_break;
    g.twist_root_deg = 0.0;
    g.twist_tip_deg = a.twist_deg;
    g.nx = s.nx;
    g.ny_half = s.ny_half;
    return g;
}

std::pair<ShellMesh, std::vector<int>> cfrp_structure(const std::string& model_type,
                                                      const aircraft::AircraftSpec& airframe,
                                                      const VLMGeometry& geometry, const OrthotropicLamina& material,
                                                      const CFRPSettings& s) {
    const double t = s.ply_mm * 0.001;
    ShellMesh mesh;
    if (model_type == "wingbox") {
        WingBoxDefinition d;
        d.span_half = geometry.span * 0.5;
        d.chord_root = geometry.chord_root;
        d.chord_tip = geometry.chord_tip;
        d.front_spar = s.front_spar;
        d.rear_spar = s.rear_spar;
        d.thickness_ratio = std::max(airframe.thickness, 0.02);
        d.sweep_deg = geometry.sweep_deg;
        d.n_span = s.structure_span;
        const Laminate spar = ply_stack(material, kSequenceC, 1.25 * t);
        mesh = make_closed_wingbox(d, ply_stack(material, kSequenceA, t), ply_stack(material, kSequenceB, t), spar,
                                   spar, ply_stack(material, kSequenceA, 0.85 * t));
    } else {
        // The radii are the tube's outer radii and the wall lies inside them:
        // a radius no larger than the wall's laminate leaves no bore, and the
        // mesh, drawn on the wall's mid-surface, would fold through the axis
        // (or collapse onto it) instead of being the tube that was asked for.
        const Laminate wall = ply_stack(material, kSequenceA, t);
        const double root = s.tube_root_mm * 0.001, tip = s.tube_tip_mm * 0.001;
        if (!(std::isfinite(root) && std::isfinite(tip) && root > wall.h && tip > wall.h))
            throw InvalidValue("円筒桁の外半径が壁の積層厚 (1層の厚さ × 8層) 以下の断面があります");
        const CFRPTubeDefinition tube{geometry.span * 0.5, root, tip, s.tube_xc,
                                      s.structure_span + 2, s.tube_circ};
        mesh = make_cfrp_tube_spar(tube, geometry, wall);
    }
    std::vector<int> fixed = root_nodes(mesh);
    return {std::move(mesh), std::move(fixed)};
}

}  // namespace halvane::structure
