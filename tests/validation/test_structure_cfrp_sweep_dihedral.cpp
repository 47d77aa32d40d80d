// CFRP wing box and tube spar of swept and dihedral wings, as the analysis
// settings build them and loaded through the panel-to-shell transfer the
// coupled analysis uses, against thin-walled sections normal to the spar:
// the moment of the panel forces outboard of a station about the axis
// normal to the spar there (for a swept spar the spanwise moment over cos Λ,
// for a dihedral one the moment about the panel's own axis), over the
// box's M·z/I with the skins as wide as the section normal to the spar
// cuts them, or the round tube's N = M/(π·r²); plies by lamination theory,
// Tsai–Wu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "structure/angles.h"
#include "structure/cfrp_case_setup.h"
#include "structure/composite_laminate.h"
#include "structure/composite_shell.h"
#include "structure/shell_load_transfer.h"
#include "validation/laminate_by_hand.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
namespace by_hand = halvane::validation::laminate_by_hand;
using namespace halvane::structure;
using halvane::aircraft::AircraftSpec;

namespace {

constexpr double PI = std::numbers::pi;

// The laminate's largest Tsai–Wu index under a running load N along the
// spar, by lamination theory written out (laminate_by_hand.h).
double tsai_wu(const OrthotropicLamina& m, const Laminate& lam, double N) { return by_hand::worst_tsai_wu(m, lam, N); }

struct Wing {
    bool tube;
    double sweep_deg;     // of the quarter-chord line
    double dihedral_deg;
    bool tip;             // a load at the tip, else a uniform lift along the span
    int structure_span;
};

}  // namespace

// Largest failure index of the box and the tube, as the settings build them
// on a constant-chord 13.4 m wing, under 400 N normal to the wing on the
// half wing: at the tip, or spread evenly along the span (under a uniform
// lift the largest lies at the root; under a tip load the box's lies where
// the load comes in, well above the root's section). Swept boxes of long
// elements read the skins at the root low (on two elements at 20° under a
// uniform lift 3 % under, on four at −30° 3 %, on one at 39° 15 %, and
// under a tip load 26 %), and a box of one bay divided finer read 1 % under
// at −20° with a rib at every element boundary it was not given; the shell
// must not read below the section.
TEST(StructureCfrpSweepDihedral, RootFailureIndexAgainstTheSectionNormalToTheSpar) {
    std::vector<Wing> wings;
    for (int span : {1, 2, 4})
        for (double sweep : {20.0, 39.0})
            for (bool tip : {true, false}) wings.push_back({false, sweep, 0.0, tip, span});
    wings.push_back({false, -30.0, 0.0, false, 4});
    wings.push_back({false, -20.0, 0.0, false, 1});  // one bay, no rib
    for (double dihedral : {5.0, 10.0})
        for (bool tip : {true, false}) wings.push_back({false, 0.0, dihedral, tip, 2});
    for (double sweep : {20.0, 39.0, -20.0})
        for (bool tip : {true, false}) wings.push_back({true, sweep, 0.0, tip, 4});
    for (double dihedral : {5.0, 10.0})
        for (bool tip : {true, false}) wings.push_back({true, 0.0, dihedral, tip, 4});
    for (const Wing& w : wings) {
        CFRPSettings s;
        s.structure_span = w.structure_span;
        AircraftSpec a;
        a.span_m = 13.4;
        a.root_chord_m = a.tip_chord_m = 1.0;
        a.thickness = 0.12;
        a.sweep_deg = w.sweep_deg;
        a.dihedral_deg = a.dihedral_outer_deg = w.dihedral_deg;
        const VLMGeometry g = cfrp_vlm_geometry(a, s);
        const OrthotropicLamina m = cfrp_material(s);
        const auto [mesh, fixed] = cfrp_structure(w.tube ? "tube" : "wingbox", a, g, m, s);
        const double L = 0.5 * a.span_m, gam = w.dihedral_deg * RAD;
        // The spar's line: its chord fraction, at y along the span, raised by
        // the dihedral.
        const double xc = w.tube ? s.tube_xc : 0.5 * (s.front_spar + s.rear_spar);
        const auto axis = [&](double y) { return Vector3d(g.xle(y) + xc * g.chord(y), y, g.rise(y)); };
        const Vector3d normal(0.0, -std::sin(gam), std::cos(gam));  // the panels' normal
        // Panels across the chord, their forces normal to them on the spar's line.
        std::vector<AeroPanel> panels;
        const double total = 400.0;
        const int strips = w.tip ? 1 : 40;
        for (int k = 0; k < strips; ++k) {
            const double y0 = w.tip ? L - 0.02 : L * k / strips, y1 = w.tip ? L : L * (k + 1) / strips;
            AeroPanel p;
            for (int c = 0; c < 4; ++c) {
                const double y = c == 0 || c == 3 ? y0 : y1, x = c < 2 ? 0.0 : 1.0;
                p.corners.row(c) = Vector3d(g.xle(y) + x * g.chord(y), y, g.rise(y)).transpose();
            }
            p.force_point = axis(0.5 * (y0 + y1));
            p.force = total / strips * normal;
            panels.push_back(p);
        }
        const VectorXd F = map_aero_panels_to_structure(mesh, panels, {"upper_skin", "lower_skin"}, s.neighbors);
        const StaticSolution solved = solve_static(mesh, F, fixed);
        const double reported = max_failure_indices(mesh, solved.U, fixed, solved.reactions).max_tsai_wu;

        // The section normal to the spar at y: the moment of the panels
        // outboard about that axis, spar direction e = (sin Λ cos Γ, cos Λ
        // cos Γ, sin Γ) with Λ in plan.
        const Vector3d along = (axis(L) - axis(0.0)).normalized();
        const double spar_sweep = std::atan2(along.x(), along.y());
        const Vector3d bending_axis = along.cross(normal).normalized();
        double closed = 0.0;
        for (int i = 0; i <= 200; ++i) {
            const double y = 0.999 * L * i / 200.0;
            double M = 0.0;
            for (const AeroPanel& p : panels)
                if (p.force_point->y() > y) M += (*p.force_point - axis(y)).cross(p.force).dot(bending_axis);
            M = std::abs(M);
            const double eta = y / L;
            if (w.tube) {
                const Laminate& wall = mesh.laminates.at("tube");
                const double r = s.tube_root_mm * 0.001 + (s.tube_tip_mm - s.tube_root_mm) * 0.001 * eta - 0.5 * wall.h;
                closed = std::max({closed, tsai_wu(m, wall, M / (PI * r * r)), tsai_wu(m, wall, -M / (PI * r * r))});
            } else {
                const Laminate* walls[3] = {&mesh.laminates.at("upper"), &mesh.laminates.at("lower"),
                                            &mesh.laminates.at("front_spar")};
                double E[3];
                for (int k = 0; k < 3; ++k) E[k] = by_hand::axial_stiffness(m, *walls[k]);
                const double chord = g.chord(y);
                const auto outer = [&](double xsi) { return 0.06 * chord * std::sin(PI * xsi); };
                // (z, length, wall): skins as wide as the normal section cuts them.
                struct Piece {
                    double z, length;
                    int wall;
                };
                std::vector<Piece> pieces;
                const int n = 200;
                for (int upper = 0; upper < 2; ++upper) {
                    const double sign = upper ? 1.0 : -1.0, h = walls[upper ? 0 : 1]->h;
                    const auto z = [&](double xsi) { return sign * (outer(xsi) - 0.5 * h); };
                    for (int i2 = 0; i2 < n; ++i2) {
                        const double x0 = s.front_spar + (s.rear_spar - s.front_spar) * i2 / n,
                                     x1 = s.front_spar + (s.rear_spar - s.front_spar) * (i2 + 1) / n;
                        pieces.push_back({z(0.5 * (x0 + x1)),
                                          std::hypot((x1 - x0) * chord * std::cos(spar_sweep), z(x1) - z(x0)),
                                          upper ? 0 : 1});
                    }
                }
                for (double xsi : {s.front_spar, s.rear_spar}) {
                    const double top = outer(xsi) - 0.5 * walls[0]->h, bottom = -(outer(xsi) - 0.5 * walls[1]->h);
                    for (int i2 = 0; i2 < n; ++i2) pieces.push_back({bottom + (top - bottom) * (i2 + 0.5) / n, (top - bottom) / n, 2});
                }
                double area = 0.0, first = 0.0;
                for (const Piece& p : pieces) area += E[p.wall] * p.length, first += E[p.wall] * p.length * p.z;
                const double zc = first / area;
                double I = 0.0;
                for (const Piece& p : pieces) I += E[p.wall] * p.length * (p.z - zc) * (p.z - zc);
                for (const Piece& p : pieces) closed = std::max(closed, tsai_wu(m, *walls[p.wall], E[p.wall] * M * (p.z - zc) / I));
            }
        }
        const hv::Case row{"structure",
                           std::string(w.tube ? "CFRP tube spar" : "CFRP wing box") +
                               ", as the settings build it (structure_span " + std::to_string(w.structure_span) + ")",
                           "1 m chord, 13.4 m span, " +
                               (w.dihedral_deg != 0.0 ? halvane::format_g(w.dihedral_deg, 3) + "° dihedral"
                                                      : halvane::format_g(w.sweep_deg, 3) + "° sweep") +
                               (w.tip ? ", tip load" : ", uniform lift")};
        VALIDATE_AT_LEAST(row, "largest Tsai–Wu index", reported,
                          hv::ref(closed, std::string(w.tube ? "round thin-walled tube N = M/(π·r²)"
                                                             : "thin-walled box M·z/I, skins as wide as cut normal "
                                                               "to the spar") +
                                              ", M about the axis normal to the spar, plies by lamination "
                                              "theory, Tsai–Wu (bound: not read below it)"));
    }
}
