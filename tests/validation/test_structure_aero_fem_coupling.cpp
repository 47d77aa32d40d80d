// The composite aeroelastic run (a lattice loads the CFRP wing box or tube
// spar, the bent wing is analysed again until its shape settles) on a
// straight rectangle, whose settled state is known without the run. Its spar
// is a thin-walled cantilever of uniform section: the tip deflection under
// the forces the lattice puts on it is Σ F·[a²(3L − a)/(6EI) + a·c_s], EI of
// the walls' membrane stiffness 1/a11 and c_s = ∮ q₁²/(G·t) ds the shear
// compliance of the walls' shear flow q₁ of a unit shear (G·t = 1/a66). And a
// straight wing only bends, which tilts its panels by the bending slope (a
// cosine change far below a percent): it keeps the lift and induced drag of
// the rigid flat wing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "structure/cfrp_case.h"
#include "structure/vortex_ring_coupling.h"
#include "validation/laminate_by_hand.h"
#include "validation/validation.h"
#include "validation/vortex_ring_lattice.h"

namespace hv = halvane::validation;
namespace by_hand = halvane::validation::laminate_by_hand;
using namespace halvane::structure;
using halvane::aircraft::AircraftSpec;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double HALF_SPAN = 3.0;  // m
constexpr double TUBE_RADIUS_MM = 85.0;

// The rectangle 6 m × 1 m, flat and untwisted, its quarter-chord line
// straight across.
AircraftSpec straight_rectangle() {
    AircraftSpec a;
    a.span_m = 2.0 * HALF_SPAN;
    a.root_chord_m = a.tip_chord_m = 1.0;
    a.sweep_deg = 0.0;
    a.twist_deg = 0.0;
    a.dihedral_deg = a.dihedral_outer_deg = 0.0;
    return a;
}

// A thin-walled section: short straight pieces of the walls' mid-surfaces in
// order round the contour.
struct Piece {
    double z;       // height of the piece's middle, m
    double length;  // m
    double Et;      // 1/a11 of its wall, N/m
    double Gt;      // 1/a66 of its wall, N/m
};

double axial(const OrthotropicLamina& m, const Laminate& wall) { return by_hand::axial_stiffness(m, wall); }
double shear(const OrthotropicLamina& m, const Laminate& wall) {
    return 1.0 / by_hand::membrane_stiffness(m, wall).inverse()(2, 2);
}

// EI about the modulus-weighted centroid and the shear compliance of the
// closed contour: the open section's flow q(s) = −∫ Et·(z − zc) ds/EI of a
// unit shear, closed by the constant flow that leaves the section untwisted
// (∮ q/(G·t) ds = 0).
struct Section {
    double EI = 0.0;  // N·m²
    double c_s = 0.0; // m/N
};

Section thin_walled(const std::vector<Piece>& contour) {
    double weight = 0.0, first = 0.0;
    for (const Piece& p : contour) weight += p.Et * p.length, first += p.Et * p.length * p.z;
    const double zc = first / weight;
    Section s;
    for (const Piece& p : contour) s.EI += p.Et * p.length * (p.z - zc) * (p.z - zc);
    std::vector<double> open;
    double q = 0.0, twist = 0.0, flexibility = 0.0;
    for (const Piece& p : contour) {
        const double dq = -p.Et * p.length * (p.z - zc) / s.EI;
        open.push_back(q + 0.5 * dq);  // at the piece's middle
        q += dq;
        twist += open.back() * p.length / p.Gt;
        flexibility += p.length / p.Gt;
    }
    const double closing = -twist / flexibility;
    for (std::size_t i = 0; i < contour.size(); ++i) {
        const double qi = open[i] + closing;
        s.c_s += qi * qi * contour[i].length / contour[i].Gt;
    }
    return s;
}

// The tube's wall on its mid-surface radius (the outer radius less half the
// laminate), in 720 pieces.
Section tube_section(const ShellMesh& mesh, const OrthotropicLamina& m) {
    const Laminate& wall = mesh.laminates.at("tube");
    const double r = TUBE_RADIUS_MM * 0.001 - 0.5 * wall.h;
    const int n = 720;
    std::vector<Piece> contour;
    for (int i = 0; i < n; ++i)
        contour.push_back({r * std::sin(2.0 * PI * (i + 0.5) / n), 2.0 * PI * r / n, axial(m, wall), shear(m, wall)});
    return thin_walled(contour);
}

// The closed box of chord c between the spars: the skins on the section's
// surfaces ±½·t·c·sin(πξ) (the upper from the front spar aft, the lower
// forward), each wall's mid-surface half its laminate inside them, and the
// webs between the skins' mid-surfaces.
Section box_section(const ShellMesh& mesh, const OrthotropicLamina& m, const CFRPSettings& s, double chord,
                    double thickness) {
    const Laminate& upper = mesh.laminates.at("upper");
    const Laminate& lower = mesh.laminates.at("lower");
    const Laminate& web = mesh.laminates.at("front_spar");
    const auto surface = [&](double xsi) { return 0.5 * thickness * chord * std::sin(PI * xsi); };
    const auto top = [&](double xsi) { return surface(xsi) - 0.5 * upper.h; };
    const auto bottom = [&](double xsi) { return -(surface(xsi) - 0.5 * lower.h); };
    const int n = 400;
    std::vector<Piece> contour;
    const auto skin = [&](const Laminate& wall, const auto& z, double from, double to) {
        for (int i = 0; i < n; ++i) {
            const double x0 = from + (to - from) * i / n, x1 = from + (to - from) * (i + 1) / n;
            contour.push_back({z(0.5 * (x0 + x1)), std::hypot((x1 - x0) * chord, z(x1) - z(x0)), axial(m, wall),
                               shear(m, wall)});
        }
    };
    const auto spar = [&](double from, double to) {
        for (int i = 0; i < n; ++i)
            contour.push_back({from + (to - from) * (i + 0.5) / n, std::abs(to - from) / n, axial(m, web), shear(m, web)});
    };
    skin(upper, top, s.front_spar, s.rear_spar);
    spar(top(s.rear_spar), bottom(s.rear_spar));
    skin(lower, bottom, s.rear_spar, s.front_spar);
    spar(bottom(s.front_spar), top(s.front_spar));
    return thin_walled(contour);
}

// The tip deflection of the cantilever clamped at y = 0 under the normal
// components of the forces on the right half, each at the span station of
// its application point.
double cantilever_tip_deflection(const std::vector<AeroPanel>& panels, const Section& section) {
    const double L = HALF_SPAN;
    double w = 0.0;
    for (const AeroPanel& p : panels) {
        if (p.center().y() < 0.0) continue;
        const double a = std::clamp(p.application_point().y(), 0.0, L);
        w += p.force.z() * (a * a * (3.0 * L - a) / (6.0 * section.EI) + a * section.c_s);
    }
    return w;
}

CFRPSettings settings(const char* solver) {
    CFRPSettings s;
    s.aero_solver = solver;
    s.tube_root_mm = s.tube_tip_mm = TUBE_RADIUS_MM;
    s.tube_xc = 0.25;
    return s;
}

}  // namespace

// Both structures at the panel's divisions and at twice as many, under each
// of the three lattices at the panel's defaults (12 m/s, α = 4°). The tube's
// axis lies on the quarter chord, where the lift twists it little. The
// Katz–Plotkin lattice and Lan's quasi-vortex lattice analyse the airframe
// afresh on each pass with the structure's tip twist fed back; the forces of
// their rigid run stand in for the settled ones, from which that twist (below
// 0.01° here, against α = 4°) moves them by two thousandths at most.
TEST(StructureAeroFemCoupling, TheSettledSparBendsAsAThinWalledCantilever) {
    const AircraftSpec a = straight_rectangle();
    const CFRPSettings defaults;
    struct Structure {
        const char* model;
        int CFRPSettings::*divide;  // bays for the box, elements round for the tube
        int divisions;
        std::string division;
    };
    const int bays = defaults.structure_span, round = defaults.tube_circ;
    const Structure structures[] = {
        {"wingbox", &CFRPSettings::structure_span, bays, std::to_string(bays) + " bays (the panel's)"},
        {"wingbox", &CFRPSettings::structure_span, 2 * bays, std::to_string(2 * bays) + " bays"},
        {"tube", &CFRPSettings::tube_circ, round, std::to_string(round) + " elements round (the panel's)"},
        {"tube", &CFRPSettings::tube_circ, 2 * round, std::to_string(2 * round) + " elements round"},
    };
    for (const Structure& structure : structures) {
        for (const char* solver : {"vortex_ring", "katz", "qvlm"}) {
            CFRPSettings s = settings(solver);
            s.*structure.divide = structure.divisions;
            const CFRPCaseResult r = calculate_cfrp_case(structure.model, a, s);
            ASSERT_TRUE(r.coupled.converged) << structure.model << ", " << solver << ": "
                                             << r.coupled.convergence.message();
            ASSERT_NEAR(r.spanwise(r.spanwise.rows() - 1, 0), HALF_SPAN, 1e-9);
            const double tip = r.spanwise(r.spanwise.rows() - 1, 1);

            const OrthotropicLamina m = cfrp_material(s);
            const bool tube = r.model_type == "tube";
            const Section section = tube ? tube_section(r.mesh, m) : box_section(r.mesh, m, s, 1.0, a.thickness);
            const std::vector<AeroPanel> loads = r.coupled_lattice ? as_aero_panels(r.coupled_lattice->aero)
                                                                   : external_solution(solver, a, s).panels;
            const hv::Case c{"structure", "Aero-FEM coupling (" + r.aero_label + ")",
                             std::string(tube ? "tube spar 85 mm at c/4, " : "wing box 0.2–0.7 c, ") + structure.division +
                                 ", rectangle 6 m × 1 m, 12 m/s, α = 4°"};
            VALIDATE_RELATIVE(c, "tip deflection [mm]", 1000.0 * tip,
                              hv::ref(1000.0 * cantilever_tip_deflection(loads, section),
                                      std::string("thin-walled cantilever Σ F·[a²(3L − a)/(6EI) + a·∮q₁²/(G·t) ds], "
                                                  "walls by lamination theory, under the ") +
                                          (r.coupled_lattice ? "settled forces" : "rigid run's forces")),
                              0.03);
        }
    }
}

// The vortex-ring lattice (the window's default) on either structure, at the
// panel's division and at one finer in both directions.
TEST(StructureAeroFemCoupling, ABentStraightWingKeepsTheLiftOfTheRigidOne) {
    const AircraftSpec a = straight_rectangle();
    const double alpha = 4.0;
    const hv::LatticeLoading rigid = hv::converged_loading(a, alpha * PI / 180.0);
    const std::string source =
        std::string(hv::CONVERGED_LATTICE_SOURCE) + ", the rigid flat wing: bending only tilts the panels";
    const CFRPSettings defaults;
    for (const char* model : {"wingbox", "tube"}) {
        for (const auto& [nx, ny] :
             {std::pair{defaults.nx, defaults.ny_half}, std::pair{2 * defaults.nx, 2 * defaults.ny_half}}) {
            CFRPSettings s = settings("vortex_ring");
            s.alpha_deg = alpha;
            s.nx = nx;
            s.ny_half = ny;
            const CFRPCaseResult r = calculate_cfrp_case(model, a, s);
            ASSERT_TRUE(r.coupled.converged) << model << ": " << r.coupled.convergence.message();
            const bool panel = nx == defaults.nx && ny == defaults.ny_half;
            const hv::Case c{"structure", "Aero-FEM coupling (" + r.aero_label + ")",
                             std::string(r.model_type == "tube" ? "tube spar 85 mm at c/4, " : "wing box 0.2–0.7 c, ") +
                                 std::to_string(nx) + " × " + std::to_string(ny) + " panels per half" +
                                 (panel ? " (the panel's)" : "") + ", rectangle 6 m × 1 m, 12 m/s, α = 4°"};
            VALIDATE_RELATIVE(c, "CL of the settled wing", r.coupled.aero.CL, hv::ref(rigid.cl, source), 0.03);
            VALIDATE_RELATIVE(c, "CDi of the settled wing, near field", r.coupled.aero.CDi, hv::ref(rigid.cdi, source),
                              0.03);
            VALIDATE_RELATIVE(c, "CDi of the settled wing, Trefftz plane", r.flexible_cdi_trefftz,
                              hv::ref(rigid.cdi, source), 0.03);
        }
    }
}
