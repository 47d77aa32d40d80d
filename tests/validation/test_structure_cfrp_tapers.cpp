// CFRP spars narrowing outward, meshed as the analysis settings build them,
// against thin-walled theory: the tube spar's N = M/(π·r²) and the closed
// wing box's M·z/I, their plies by lamination theory and Tsai–Wu, under a
// load or a moment at the tip where the section is narrowest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "structure/angles.h"
#include "structure/cfrp_case_setup.h"
#include "structure/composite_laminate.h"
#include "structure/composite_shell.h"
#include "validation/laminate_by_hand.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
namespace by_hand = halvane::validation::laminate_by_hand;
using namespace halvane::structure;
using halvane::aircraft::AircraftSpec;

// A tube narrowing outward carries its largest stress near the tip under a
// load or a moment there: the thin-walled section's N = M/(π·r²) per width
// along the span (r the wall's mid radius), its plies by lamination theory,
// Tsai–Wu. At the panel's fewest elements (structure_span 2, four along) the
// shell read a tip moment on a 4:1 tube 4 % under that, a tip load on a 17:1
// tube 12 % under; the tube the settings build must not read below it.
TEST(StructureCfrpTapers, ATaperedTubeIsNotReadBelowItsThinWalledSection) {
    const double kPi = 3.14159265358979323846;
    struct Case {
        double root_mm, tip_mm;
        bool moment;  // a tip moment, else a tip load
    };
    for (const Case& c : {Case{85.0, 21.25, true}, Case{85.0, 5.0, false}}) {
        CFRPSettings s;
        s.structure_span = 2;
        s.tube_root_mm = c.root_mm;
        s.tube_tip_mm = c.tip_mm;
        AircraftSpec a;
        a.span_m = 6.0;
        a.root_chord_m = a.tip_chord_m = 1.0;
        a.sweep_deg = 0.0;
        const double L = 3.0, root = c.root_mm * 0.001, tip = c.tip_mm * 0.001, load = 300.0;
        const OrthotropicLamina m = cfrp_material(s);
        const auto [mesh, fixed] = cfrp_structure("tube", a, cfrp_vlm_geometry(a, s), m, s);
        const Laminate& wall = mesh.laminates.at("tube");

        // The tip ring's nodes take the load as the quadratic edges do:
        // corners 1/3, mid-sides 2/3 of an element's share.
        std::vector<Eigen::Index> ring;
        double xc = 0.0;
        for (Eigen::Index n = 0; n < mesh.node_count(); ++n)
            if (std::abs(mesh.nodes(n, 1) - L) < 1e-9) ring.push_back(n), xc += mesh.nodes(n, 0);
        ASSERT_EQ(ring.size(), std::size_t(2 * s.tube_circ));
        xc /= double(ring.size());
        std::vector<double> share;
        double second = 0.0;
        for (Eigen::Index n : ring) {
            const double angle = std::atan2(mesh.nodes(n, 2), mesh.nodes(n, 0) - xc);
            const long k = std::lround(angle / (kPi / s.tube_circ));
            share.push_back((k % 2 == 0 ? 1.0 : 2.0) / (3.0 * s.tube_circ));
            second += share.back() * mesh.nodes(n, 2) * mesh.nodes(n, 2);
        }
        VectorXd F = VectorXd::Zero(mesh.ndof);
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const Eigen::Index n = ring[i];
            if (c.moment)  // spanwise forces as z: a moment of `load` about x
                F[DOFS_PER_NODE * n + 1] = load * mesh.nodes(n, 2) * share[i] / second;
            else
                F[DOFS_PER_NODE * n + 2] = load * share[i];
        }
        const StaticSolution solved = solve_static(mesh, F, fixed);
        const double reported = max_failure_indices(mesh, solved.U, fixed, solved.reactions).max_tsai_wu;

        double section = 0.0;
        for (int i = 0; i <= 600; ++i) {
            const double y = L * i / 600.0, r = root + (tip - root) * y / L - 0.5 * wall.h;
            const double N = (c.moment ? load : load * (L - y)) / (kPi * r * r);
            for (double sign : {1.0, -1.0}) section = std::max(section, by_hand::worst_tsai_wu(m, wall, sign * N));
        }
        const hv::Case row{"structure", "CFRP tube spar, as the settings build it (structure_span 2)",
                           halvane::format_g(c.root_mm, 4) + " / " + halvane::format_g(c.tip_mm, 4) +
                               " mm radii, 3 m half span, " + (c.moment ? "tip moment" : "tip load")};
        VALIDATE_AT_LEAST(row, "largest Tsai–Wu index", reported,
                          hv::ref(section, "thin-walled tube N = M/(π·r²), plies by lamination theory, Tsai–Wu "
                                           "(bound: not read below it)"));
    }
    // A tube of mild taper keeps the elements it is given.
    CFRPSettings s;
    s.structure_span = 2;
    const AircraftSpec a;
    EXPECT_EQ(cfrp_structure("tube", a, cfrp_vlm_geometry(a, s), cfrp_material(s), s).first.elements.size(),
              std::size_t(4 * s.tube_circ));
}

// A wing box narrowing outward (its depth and width both follow the chord)
// carries its largest bending stress near the tip under a load or a moment
// there. The thin-walled box: the skins' and webs' mid-surfaces, each wall
// of the laminate's membrane stiffness 1/a11 along the span, the moment of
// the applied forces outboard of a station over the modulus-weighted I, the
// plies by lamination theory, Tsai–Wu. At the panel's fewest elements
// (structure_span 2) the shell read a tip moment 5 % under that at the
// default taper, 58 % under at 10:1 and a tip load 50 % under at 30:1; the
// box the settings build must not read below it.
TEST(StructureCfrpTapers, ATaperedWingBoxIsNotReadBelowItsThinWalledSection) {
    struct Case {
        double root_m, tip_m;
        bool moment;  // a tip moment, else a tip load
    };
    for (const Case& c : {Case{1.35, 0.55, true}, Case{1.5, 0.15, true}, Case{3.0, 0.1, false}}) {
        CFRPSettings s;
        s.structure_span = 2;
        AircraftSpec a;
        a.span_m = 13.4;
        a.root_chord_m = c.root_m;
        a.tip_chord_m = c.tip_m;
        a.thickness = 0.12;
        // A straight leading edge: the section at a station is the box's own.
        a.sweep_deg = std::atan(-(c.root_m - c.tip_m) / (2.0 * a.span_m)) * DEG;
        const double L = 0.5 * a.span_m, load = 200.0;
        const OrthotropicLamina m = cfrp_material(s);
        const auto [mesh, fixed] = cfrp_structure("wingbox", a, cfrp_vlm_geometry(a, s), m, s);

        // The walls of the section at η: (z, length, wall) of short pieces of
        // the mid-surfaces; wall 0 upper skin, 1 lower skin, 2 the webs.
        const Laminate* walls[3] = {&mesh.laminates.at("upper"), &mesh.laminates.at("lower"),
                                    &mesh.laminates.at("front_spar")};
        double stiffness[3];
        for (int k = 0; k < 3; ++k) stiffness[k] = by_hand::axial_stiffness(m, *walls[k]);
        struct Piece {
            double z, length;
            int wall;
        };
        const auto section = [&](double eta) {
            const double chord = c.root_m + (c.tip_m - c.root_m) * eta;
            const auto outer = [&](double xsi) { return 0.06 * chord * std::sin(3.14159265358979323846 * xsi); };
            std::vector<Piece> pieces;
            const int n = 200;
            for (int upper = 0; upper < 2; ++upper) {
                const double sign = upper ? 1.0 : -1.0, h = walls[upper ? 0 : 1]->h;
                const auto z = [&](double xsi) { return sign * (outer(xsi) - 0.5 * h); };
                for (int i = 0; i < n; ++i) {
                    const double x0 = s.front_spar + (s.rear_spar - s.front_spar) * i / n,
                                 x1 = s.front_spar + (s.rear_spar - s.front_spar) * (i + 1) / n;
                    pieces.push_back({z(0.5 * (x0 + x1)), std::hypot((x1 - x0) * chord, z(x1) - z(x0)), upper ? 0 : 1});
                }
            }
            for (double xsi : {s.front_spar, s.rear_spar}) {
                const double top = outer(xsi) - 0.5 * walls[0]->h, bottom = -(outer(xsi) - 0.5 * walls[1]->h);
                for (int i = 0; i <= n; ++i)
                    pieces.push_back({bottom + (top - bottom) * i / n, i == n ? 0.0 : (top - bottom) / n, 2});
            }
            return pieces;
        };
        const auto centroid = [&](const std::vector<Piece>& pieces) {
            double area = 0.0, first = 0.0;
            for (const Piece& p : pieces) area += stiffness[p.wall] * p.length, first += stiffness[p.wall] * p.length * p.z;
            return first / area;
        };

        // The load on the tip edges, as the quadratic edges carry a traction:
        // a vertical one on the webs, or a spanwise one following the
        // thin-walled stress of a moment on every wall.
        const double tip_centroid = centroid(section(1.0));
        VectorXd F = VectorXd::Zero(mesh.ndof);
        const int edges[4][3] = {{0, 1, 2}, {2, 3, 4}, {4, 5, 6}, {6, 7, 0}};
        for (const ShellElement& el : mesh.elements) {
            const bool web = el.region == "front_spar" || el.region == "rear_spar";
            if (el.region == "rib" || (!c.moment && !web)) continue;
            const double wall = stiffness[web ? 2 : el.region == "upper_skin" ? 0 : 1];
            for (const auto& edge : edges) {
                bool tip = true;
                for (int k : edge) tip = tip && std::abs(mesh.nodes(el.nodes[k], 1) - L) < 1e-9;
                if (!tip) continue;
                for (int g = 0; g < 3; ++g) {
                    const double t = GAUSS3[g];
                    const double N[3] = {0.5 * t * (t - 1.0), 1.0 - t * t, 0.5 * t * (t + 1.0)};
                    const double dN[3] = {t - 0.5, -2.0 * t, t + 0.5};
                    Vector3d point = Vector3d::Zero(), tangent = Vector3d::Zero();
                    for (int k = 0; k < 3; ++k) {
                        point += N[k] * mesh.nodes.row(el.nodes[edge[k]]).transpose();
                        tangent += dN[k] * mesh.nodes.row(el.nodes[edge[k]]).transpose();
                    }
                    const double w = GAUSS3_WEIGHTS[g] * tangent.norm();
                    for (int k = 0; k < 3; ++k) {
                        const Eigen::Index n = el.nodes[edge[k]];
                        if (c.moment)
                            F[DOFS_PER_NODE * n + 1] += N[k] * w * wall * (point.z() - tip_centroid);
                        else
                            F[DOFS_PER_NODE * n + 2] += N[k] * w;
                    }
                }
            }
        }
        double applied = 0.0;
        for (Eigen::Index n = 0; n < mesh.node_count(); ++n)
            applied += c.moment ? F[DOFS_PER_NODE * n + 1] * (mesh.nodes(n, 2) - tip_centroid) : F[DOFS_PER_NODE * n + 2];
        F *= load / applied;
        const StaticSolution solved = solve_static(mesh, F, fixed);
        const double reported = max_failure_indices(mesh, solved.U, fixed, solved.reactions).max_tsai_wu;

        double thin_walled = 0.0;
        for (int i = 0; i < 200; ++i) {
            const double eta = i / 200.0, y = eta * L;
            const std::vector<Piece> pieces = section(eta);
            const double zc = centroid(pieces);
            double I = 0.0, M = 0.0;
            for (const Piece& p : pieces) I += stiffness[p.wall] * p.length * (p.z - zc) * (p.z - zc);
            for (Eigen::Index n = 0; n < mesh.node_count(); ++n)
                if (mesh.nodes(n, 1) > y + 1e-12)
                    M += F[DOFS_PER_NODE * n + 2] * (mesh.nodes(n, 1) - y) -
                         F[DOFS_PER_NODE * n + 1] * (mesh.nodes(n, 2) - zc);
            for (const Piece& p : pieces)
                thin_walled = std::max(thin_walled, by_hand::worst_tsai_wu(m, *walls[p.wall],
                                                                           -stiffness[p.wall] * M * (p.z - zc) / I));
        }
        const hv::Case row{"structure", "CFRP wing box, as the settings build it (structure_span 2)",
                           halvane::format_g(c.root_m, 4) + " / " + halvane::format_g(c.tip_m, 4) +
                               " m chords, 13.4 m span, straight leading edge, " +
                               (c.moment ? "tip moment" : "tip load")};
        VALIDATE_AT_LEAST(row, "largest Tsai–Wu index", reported,
                          hv::ref(thin_walled, "thin-walled box M·z/I over the modulus-weighted walls, plies by "
                                               "lamination theory, Tsai–Wu (bound: not read below it)"));
        // Nor far above it: the finer mesh of a narrowing box has short
        // elements side by side across its span, whose strains fitted round
        // a node must stay the section's (the 30:1 box's tip load read a
        // Tsai–Wu index of 5.9 from a fit that had nothing to spare).
        EXPECT_LE(reported, 1.5 * thin_walled) << c.root_m << " / " << c.tip_m << " m";
    }
    // A box of mild taper keeps the elements it is given: one along per bay,
    // each with four skin elements on either side and the two webs, and the
    // ribs between the bays.
    CFRPSettings s;
    const AircraftSpec a;
    const int bays = s.structure_span;
    EXPECT_EQ(cfrp_structure("wingbox", a, cfrp_vlm_geometry(a, s), cfrp_material(s), s).first.elements.size(),
              std::size_t(bays * (2 * 4 + 2) + (bays - 1) * 4));
}
