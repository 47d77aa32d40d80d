#include "structure/cfrp_case_setup.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "common/errors.h"
#include "common/field_range.h"
#include "common/number_text.h"
#include "structure/angles.h"
#include "structure/composite_laminate.h"
#include "structure/wing_box.h"

namespace halvane::structure {

namespace {

const std::vector<double> kSequenceA{0, 45, -45, 90, 90, -45, 45, 0};
const std::vector<double> kSequenceB{0, -45, 45, 90, 90, 45, -45, 0};
const std::vector<double> kSequenceC{45, -45, 0, 0, 0, 0, -45, 45};

struct SettingRule {
    const char* label;  // the panel's caption
    double CFRPSettings::*field;
    FieldRange range;
};

const SettingRule SETTING_RULES[] = {
    {"迎角", &CFRPSettings::alpha_deg, {"", -90.0, 90.0, false}},
    {"速度", &CFRPSettings::speed, {"", 0.0, NO_HIGH_END, true}},
    {"空気密度", &CFRPSettings::rho, {"", 0.0, NO_HIGH_END, true}},
    {"収束許容値", &CFRPSettings::tolerance, {"", 0.0, NO_HIGH_END, false}},
    {"E1", &CFRPSettings::e1_gpa, {"", 0.0, NO_HIGH_END, true}},
    {"E2", &CFRPSettings::e2_gpa, {"", 0.0, NO_HIGH_END, true}},
    {"G12", &CFRPSettings::g12_gpa, {"", 0.0, NO_HIGH_END, true}},
    {"ν12", &CFRPSettings::nu12, {"", -1e6, 1e6, false}},
    {"Xt", &CFRPSettings::xt_mpa, {"", 0.0, NO_HIGH_END, true}},
    {"Xc", &CFRPSettings::xc_mpa, {"", 0.0, NO_HIGH_END, true}},
    {"Yt", &CFRPSettings::yt_mpa, {"", 0.0, NO_HIGH_END, true}},
    {"Yc", &CFRPSettings::yc_mpa, {"", 0.0, NO_HIGH_END, true}},
    {"S12", &CFRPSettings::s12_mpa, {"", 0.0, NO_HIGH_END, true}},
    {"1層の厚さ", &CFRPSettings::ply_mm, {"", 0.0, NO_HIGH_END, true}},
};
const SettingRule BOX_RULES[] = {
    {"前桁位置", &CFRPSettings::front_spar, {"", 0.0, 1.0, true}},
    {"後桁位置", &CFRPSettings::rear_spar, {"", 0.0, 1.0, true}},
};
const SettingRule TUBE_RULES[] = {
    {"円筒桁位置", &CFRPSettings::tube_xc, {"", 0.0, 1.0, false}},
};

struct CountRule {
    const char* label;
    int CFRPSettings::*field;
    int low, high;
};

// Ten times what the panel offers at most: beyond, one pass would hold a
// lattice or a shell the machine cannot solve in any reasonable time.
const CountRule COUNT_RULES[] = {
    {"VLM コード分割", &CFRPSettings::nx, 1, 80},
    {"VLM 半翼分割", &CFRPSettings::ny_half, 1, 480},
    {"最大反復数", &CFRPSettings::max_iterations, 1, 500},
    {"半翼シェル分割", &CFRPSettings::structure_span, 1, 100},
    {"荷重補間近傍点", &CFRPSettings::neighbors, 1, 400},
};
// A tube of two elements round it has no bending stiffness (its tip does
// not move and its root stress is half M·c/I); from four, the panel's least,
// the shell errs on the safe side.
const CountRule TUBE_COUNT_RULES[] = {
    {"円周分割", &CFRPSettings::tube_circ, 4, 200},
};

// The lattice as a whole: each field may reach its own largest, but both
// together would make a lattice whose dense influence matrices (the vortex-ring
// lattice keeps four of N² doubles) outgrow the machine: 80 × 2·480 panels need
// about 190 GB. Ten times the panel's largest lattice (8 × 2·48 panels) keeps
// a pass under 2 GB.
constexpr int MAX_LATTICE_PANELS = 7680;

// The tube's outermost element narrows by at most this fraction of its
// tip radius, with at most as many elements along as the settings' largest
// count gives.
constexpr double MAX_OUTER_NARROWING = 0.2;
constexpr int MAX_TUBE_ELEMENTS_ALONG = 102;
// The wing box's outermost element narrows by at most this fraction of its
// tip chord, with at most as many elements along as the settings' largest
// count (or the count set, when that is larger).
constexpr double MAX_BOX_OUTER_NARROWING = 0.4;
constexpr int MAX_BOX_ELEMENTS_ALONG = 100;
// A swept box's element runs along the span at most as far as takes a spar
// to move streamwise by this fraction of the box's width at the tip.
constexpr double MAX_BOX_SPAR_SHIFT = 0.5;

// Elements along a part narrowing from `root` to `tip` (radii or chords)
// enough that the outermost one narrows by at most `narrowing` of the tip's.
double elements_to_narrow_by(double root, double tip, double narrowing) {
    return std::ceil((root / tip - 1.0) / narrowing);
}

void check_rules(const CFRPSettings& s, std::span<const SettingRule> rules) {
    for (const SettingRule& rule : rules) {
        check_in_range(std::string("CFRP空力弾性解析の ") + rule.label, s.*rule.field, rule.range);
    }
}

void check_counts(const CFRPSettings& s, std::span<const CountRule> rules) {
    for (const CountRule& rule : rules) {
        const int value = s.*rule.field;
        if (value < rule.low || value > rule.high)
            throw InvalidValue(value_refusal(std::string("CFRP空力弾性解析の ") + rule.label, value,
                                             std::to_string(rule.low) + " 以上 " + std::to_string(rule.high) +
                                                 " 以下にしてください"));
    }
}

}  // namespace

void check_cfrp_settings(const std::string& model_type, const CFRPSettings& s) {
    check_rules(s, SETTING_RULES);
    check_counts(s, COUNT_RULES);
    const int lattice_panels = s.nx * 2 * s.ny_half;
    if (lattice_panels > MAX_LATTICE_PANELS)
        throw InvalidValue(value_refusal("CFRP空力弾性解析の 格子パネル数（VLM コード分割 × VLM 半翼分割 × 2）",
                                         lattice_panels,
                                         "最大 " + std::to_string(MAX_LATTICE_PANELS)));
    // "both" runs the box and then the tube.
    if (model_type == "wingbox" || model_type == "both") {
        check_rules(s, BOX_RULES);
        if (!(s.front_spar < s.rear_spar)) throw InvalidValue("後桁は前桁より後ろに設定してください");
    }
    if (model_type != "wingbox") {
        check_rules(s, TUBE_RULES);
        check_counts(s, TUBE_COUNT_RULES);
    }
}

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
        // As in the tube, the skins' strains inside an element run one
        // degree lower than their displacements, while a box narrowing
        // outward carries a bending stress that grows as 1/c² (its depth and
        // width both follow the chord): under a load or a moment near a tip
        // much narrower than the root the largest stress lies in the
        // outermost element, and one over which the chord falls by more than
        // about half the tip's reads it low (against the thin-walled box's
        // M·z/I, a tip moment 5 % under at the default taper on two elements,
        // 21 % at 4:1, 58 % at 10:1, 81 % at 30:1). The shell is then divided
        // finer along, each bay between ribs into equal elements, so that its
        // outermost element narrows by at most 0.4 of the tip chord; the ribs
        // stay where the set count puts them, so the structure is the one
        // that was asked for.
        //
        // A swept box's elements are parallelograms whose streamwise edges
        // cut the spars obliquely; long ones read the skins at the clamped
        // root low against M·z/I of the section normal to the spar (the
        // spanwise moment over cos Λ): on a constant-chord 13.4 m box under
        // uniform lift 3 % under at 20° on two elements, 15 % at 39° and
        // 26 % under a tip load at 39° on one, 3 % at −30° on four. Each
        // element then also runs along the span no farther than it takes
        // either spar to move aft (or forward) by half the box's width at
        // the tip, from where the root reads at or above the section.
        const double tip_width = (d.rear_spar - d.front_spar) * geometry.chord_tip;
        double spar_slope = 0.0;  // largest |dx/dy| of the two spars
        if (d.span_half > 0.0)
            for (double xsi : {d.front_spar, d.rear_spar})
                spar_slope = std::max(spar_slope, std::abs(std::tan(d.sweep_deg * RAD) +
                                                           xsi * (geometry.chord_tip - geometry.chord_root) /
                                                               d.span_half));
        double needed = 0.0;
        if (geometry.chord_root > geometry.chord_tip && geometry.chord_tip > 0.0)
            needed = elements_to_narrow_by(geometry.chord_root, geometry.chord_tip, MAX_BOX_OUTER_NARROWING);
        if (tip_width > 0.0 && std::isfinite(spar_slope))
            needed = std::max(needed, std::ceil(spar_slope * d.span_half / (MAX_BOX_SPAR_SHIFT * tip_width)));
        if (s.structure_span >= 1 && std::isfinite(needed) && needed > 1.0) {
            const int bays = s.structure_span;
            const int most = std::max(1, MAX_BOX_ELEMENTS_ALONG / bays);
            const int per_bay =
                static_cast<int>(std::min(std::ceil(needed / double(bays)), double(most)));
            if (per_bay > 1) {
                d.n_span = bays * per_bay;
                for (int k = 1; k < bays; ++k) d.rib_stations.push_back(double(k) / double(bays));
                // One bay has no rib; an empty list would put one at every
                // element boundary, a station at the tip puts none.
                if (bays == 1) d.rib_stations.push_back(1.0);
            }
        }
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
        // Inside an element the wall's strains run one degree lower than its
        // displacements, while a tube narrowing outward carries a stress that
        // grows as 1/r²: where its largest stress lies in an outer element
        // (a load or moment near a tip of a fourth of the root's radius or
        // less), an element over which the radius falls by more than a fifth
        // reads it low, by 4 % on four elements at 4:1 and 12 % at 17:1
        // against the thin-walled tube's M·c/I. The tube gets elements enough
        // that its outermost one narrows by at most that much, up to the most
        // that the settings allow.
        int along = s.structure_span + 2;
        if (root > tip) {
            const double needed = elements_to_narrow_by(root, tip, MAX_OUTER_NARROWING);
            along = std::max(along, static_cast<int>(std::min(needed, double(MAX_TUBE_ELEMENTS_ALONG))));
        }
        const CFRPTubeDefinition tube{geometry.span * 0.5, root, tip, s.tube_xc, along, s.tube_circ};
        mesh = make_cfrp_tube_spar(tube, geometry, wall);
    }
    std::vector<int> fixed = root_nodes(mesh);
    return {std::move(mesh), std::move(fixed)};
}

}  // namespace halvane::structure
