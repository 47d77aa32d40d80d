// The composite laminate shell against answers known without it: the ABD
// matrices of classical laminate theory written here, Tsai–Wu and Hashin by
// hand on ply stresses recovered from a uniform strain, a clamped shell strip
// against beam theory, the closed wing box against thin-walled theory, the
// tapered tube spar twisted by a tip torque against Bredt–Batho, and a
// rectangular carbon box bent and twisted against thin-walled theory and the
// statics of its sections.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "structure/aeroelastic_tables.h"
#include "structure/cfrp_case_setup.h"
#include "structure/composite_shell.h"
#include "structure/tube_spar.h"
#include "structure/wing_box.h"
#include "support/laminate_materials.h"
#include "support/strip_plate_wing.h"
#include "validation/laminate_by_hand.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
namespace by_hand = halvane::validation::laminate_by_hand;
using namespace halvane::structure;
using halvane::testing::isotropic_without_poisson;
using Eigen::Matrix3d;

namespace {

constexpr double PI = std::numbers::pi;

// Classical laminate theory, plies bottom first, each of thickness t.
struct Clt {
    Matrix3d A = Matrix3d::Zero(), B = Matrix3d::Zero(), D = Matrix3d::Zero();
};
Clt laminate_theory(const OrthotropicLamina& m, const std::vector<double>& angles, double t) {
    Clt out;
    const double h = t * double(angles.size());
    for (std::size_t k = 0; k < angles.size(); ++k) {
        const double z0 = -h / 2 + t * double(k), z1 = z0 + t;
        const Matrix3d Q = by_hand::turned_stiffness(m, angles[k]);
        out.A += Q * (z1 - z0);
        out.B += Q * (z1 * z1 - z0 * z0) / 2.0;
        out.D += Q * (z1 * z1 * z1 - z0 * z0 * z0) / 3.0;
    }
    return out;
}

// Tsai–Wu (F12 = −½√(F11·F22)) on ply-axis stresses (σ1, σ2, τ12).
double relative_difference(const Matrix3d& value, const Matrix3d& reference) {
    return (value - reference).cwiseAbs().maxCoeff() / reference.cwiseAbs().maxCoeff();
}

}  // namespace

TEST(StructureCompositeShell, LaminateMatricesAgainstClassicalLaminateTheory) {
    const OrthotropicLamina carbon = reference_carbon();
    const double t = 0.25e-3;
    struct Stack {
        const char* name;
        std::vector<double> angles;
    };
    for (const Stack& s : {Stack{"[0/90]s", {0, 90, 90, 0}}, Stack{"[±45]s", {45, -45, -45, 45}},
                           Stack{"[0/45/−45/90]s", {0, 45, -45, 90, 90, -45, 45, 0}}}) {
        const LaminateMatrices m = ply_stack(carbon, s.angles, t).matrices();
        const Clt ref = laminate_theory(carbon, s.angles, t);
        const hv::Case c{"structure", "composite laminate", std::string(s.name) + " carbon/epoxy, 0.25 mm plies"};
        VALIDATE_AT_MOST(c, "max |A − A_CLT| / max |A_CLT|", relative_difference(m.A, ref.A),
                         hv::ref(1e-12, "classical laminate theory"));
        VALIDATE_AT_MOST(c, "max |D − D_CLT| / max |D_CLT|", relative_difference(m.D, ref.D),
                         hv::ref(1e-12, "classical laminate theory"));
        VALIDATE_AT_MOST(c, "max |B| / max |A|·h", m.B.cwiseAbs().maxCoeff() / (ref.A.cwiseAbs().maxCoeff() * 4 * t),
                         hv::ref(1e-12, "symmetric stack: B = 0"));
    }
}

TEST(StructureCompositeShell, PlyStressesAndFailureIndicesByHand) {
    // One flat element strained uniformly along x, free to contract along y
    // (Ny = 0): the strain of each ply in its own axes, the stress Q·ε, and
    // Tsai–Wu (F12 = −½√(F11·F22)) and Hashin (2-D) on it by hand.
    const OrthotropicLamina m = reference_carbon();
    const double t = 0.25e-3, strain = 2e-3;
    for (const std::vector<double>& angles : {std::vector<double>{0, 90, 90, 0}, std::vector<double>{45, -45, -45, 45}}) {
        const Laminate lam = ply_stack(m, angles, t);
        const ShellMesh mesh = make_half_wing_skin(0.1, 0.1, 0.1, 1, 1, lam, "skin");
        const Clt clt = laminate_theory(m, angles, t);
        const Matrix3d a = clt.A.inverse();
        const double ey = a(0, 1) / a(0, 0) * strain;  // Nx only: ε = a·(Nx, 0, 0)
        const double es = a(0, 2) / a(0, 0) * strain;
        Eigen::VectorXd U = Eigen::VectorXd::Zero(mesh.ndof);
        for (Eigen::Index n = 0; n < mesh.node_count(); ++n) {
            const double x = mesh.nodes(n, 0), y = mesh.nodes(n, 1);
            U[6 * n] = strain * x + es * y;
            U[6 * n + 1] = ey * y;
        }
        double worst_tsai_wu = 0.0, worst_hashin = 0.0, by_hand_tsai_wu = 0.0, by_hand_hashin = 0.0;
        for (const PlySideRecord& r : recover_element(mesh, 0, U)) {
            worst_tsai_wu = std::max(worst_tsai_wu, r.tsai_wu);
            worst_hashin = std::max(worst_hashin, r.hashin.max());
        }
        for (double angle : angles) {
            const double c = std::cos(angle * PI / 180.0), s = std::sin(angle * PI / 180.0);
            // Engineering strains (εx, εy, γxy) into the ply axes.
            const double e1 = c * c * strain + s * s * ey + c * s * es;
            const double e2 = s * s * strain + c * c * ey - c * s * es;
            const double g12 = -2.0 * c * s * strain + 2.0 * c * s * ey + (c * c - s * s) * es;
            const Eigen::Vector3d sig = by_hand::reduced_stiffness(m) * Eigen::Vector3d(e1, e2, g12);
            by_hand_tsai_wu = std::max(by_hand_tsai_wu, by_hand::tsai_wu(m, sig));
            const double shear = std::pow(sig[2] / m.S12, 2);
            const double fibre = sig[0] >= 0 ? std::pow(sig[0] / m.Xt, 2) + shear : std::pow(sig[0] / m.Xc, 2);
            const double matrix = std::pow(sig[1] / (sig[1] >= 0 ? m.Yt : m.Yc), 2) + shear;
            by_hand_hashin = std::max({by_hand_hashin, fibre, matrix});
        }
        const std::string name = angles[0] == 0 ? "[0/90]s" : "[±45]s";
        const hv::Case c{"structure", "composite shell, ply stresses", name + " under uniaxial strain 0.2 %"};
        VALIDATE_RELATIVE(c, "largest Tsai–Wu index", worst_tsai_wu, hv::ref(by_hand_tsai_wu, "Tsai–Wu by hand"), 1e-9);
        VALIDATE_RELATIVE(c, "largest Hashin index", worst_hashin, hv::ref(by_hand_hashin, "Hashin by hand"), 1e-9);
    }
}

TEST(StructureCompositeShell, ClampedStripAgainstBeamTheory) {
    // A strip 1 m long and 0.1 m wide, clamped at one end, under a uniform
    // pressure: tip deflection q·L⁴/(8EI) + q·L²/(2κGA), EI = b/d22 (d = D⁻¹,
    // free to curve across) and κGA = b·As. A plate of ν = 0 has no
    // anticlastic curvature for the clamp to hold; a cross-ply one has, and
    // the clamped corners converge at first order.
    const OrthotropicLamina isotropic = isotropic_without_poisson();
    struct Strip {
        const char* name;
        Laminate laminate;
        std::vector<int> elements;
    };
    const std::vector<Strip> strips = {
        {"isotropic, ν = 0, 2 mm", Laminate({{isotropic, 0.0, 2e-3}}), {4}},
        {"[0/90]s carbon/epoxy, 0.5 mm plies", ply_stack(reference_carbon(), {0, 90, 90, 0}, 0.5e-3), {8, 16, 32}},
    };
    const double L = 1.0, b = 0.1, p = 1000.0, q = p * b;
    for (const Strip& s : strips) {
        const LaminateMatrices m = s.laminate.matrices();
        const double EI = b / m.D.inverse()(1, 1), kGA = b * m.As(1, 1);
        const double reference = q * std::pow(L, 4) / (8 * EI) + q * L * L / (2 * kGA);
        for (int n : s.elements) {
            const ShellMesh mesh = make_half_wing_skin(L, b, b, n, 1, s.laminate, "skin");
            const StaticSolution sol = solve_static(mesh, mesh.pressure_load({{"skin", constant_pressure(p)}}), root_nodes(mesh));
            double w = 0.0;
            int count = 0;
            for (Eigen::Index i = 0; i < mesh.node_count(); ++i)
                if (std::fabs(mesh.nodes(i, 1) - L) < 1e-12) {
                    w += sol.U[6 * i + 2];
                    ++count;
                }
            const hv::Case c{"structure", "composite shell, eight-node elements",
                             std::string("clamped strip, ") + s.name + ", " + std::to_string(n) + " elements"};
            VALIDATE_RELATIVE(c, "tip deflection [m]", w / count,
                              hv::ref(reference, "Timoshenko beam, qL⁴/8EI + qL²/2κGA"), 1e-3);
        }
    }
}

TEST(StructureCompositeShell, ClampedRootFailureIndexAgainstBeamTheory) {
    // A strip 1 m long and 0.1 m wide (two elements across), clamped at one
    // end, under a uniform pressure p: beam theory puts the largest moment
    // at the root, p·L²/2 per width, and with ν = 0 the strip bends along
    // the span alone, κ = M/D22, so each ply face carries Q̄·(0, z·κ, 0).
    // The largest Tsai–Wu index over the plies there is the root's; the
    // model's largest index must not fall below it on any mesh (the element
    // strains alone read the root moment 1 % low on four elements, 4 % on
    // two: the index 2 % and 8 %).
    const OrthotropicLamina isotropic = isotropic_without_poisson();
    OrthotropicLamina carbon = reference_carbon();
    carbon.nu12 = 0.0;
    struct Strip {
        const char* name;
        OrthotropicLamina material;
        std::vector<double> angles;
        double ply;
    };
    const double L = 1.0, b = 0.1, p = 1000.0;
    for (const Strip& s : {Strip{"isotropic, ν = 0, 2 mm", isotropic, {0}, 2e-3},
                           Strip{"[0/90]s carbon/epoxy of ν12 = 0, 0.5 mm plies", carbon, {0, 90, 90, 0}, 0.5e-3}}) {
        const Laminate laminate = ply_stack(s.material, s.angles, s.ply);
        const double kappa = p * L * L / 2.0 / laminate_theory(s.material, s.angles, s.ply).D(1, 1);
        double root = 0.0;
        for (std::size_t k = 0; k < s.angles.size(); ++k)
            for (double z : {laminate.z[k], laminate.z[k + 1]}) {
                const Eigen::Vector3d ply_axes =
                    by_hand::ply_stress(s.material, s.angles[k], Eigen::Vector3d(0.0, z * kappa, 0.0));
                root = std::max(root, by_hand::tsai_wu(s.material, ply_axes));
            }
        for (int elements : {2, 4, 8}) {
            ShellMesh mesh = make_half_wing_skin(L, b, b, elements, 2, laminate, "skin");
            const Eigen::VectorXd F = mesh.pressure_load({{"skin", constant_pressure(p)}});
            const ShellExample solved = solve_clamped_root(std::move(mesh), F);
            const hv::Case c{"structure", "composite shell, ply failure",
                             std::string("clamped strip, ") + s.name + ", " + std::to_string(elements) + " × 2 elements"};
            VALIDATE_AT_LEAST(c, "largest Tsai–Wu index", solved.failure.max_tsai_wu,
                              hv::ref(root * (1.0 - 1e-6), "beam theory, root moment pL²/2, κ = M/D22 (less 1e-6, the solution's round-off)"));
        }
    }
}

TEST(StructureCompositeShell, ClampedTubeRootFailureIndexAgainstBeamTheory) {
    // The coupled analysis's tube wall, [0/45/−45/90]s of 0.4 mm plies, on a
    // straight tube of outer radius 85 mm and 3 m, clamped at the root, 16
    // elements around, under a uniform vertical load q along the span (the
    // consistent shares h/6, 2h/3, h/6 of each element, spread evenly round
    // each ring). Thin-walled beam theory on the wall's mid-line radius r:
    // root moment qL²/2, axial force M·r/(π·r³) per width at the top and
    // bottom, hoop free, strains a·(N, 0, 0) with a = A⁻¹; the largest
    // Tsai–Wu index over the plies there. The model's largest index must not
    // fall below it (the element strains alone read it 26 % low on two
    // elements along, 5 % on four).
    const OrthotropicLamina m = reference_carbon();
    const std::vector<double> wall{0, 45, -45, 90, 90, -45, 45, 0};
    const double ply = 0.0004, L = 3.0, outer = 0.085, q = 300.0;
    const Laminate laminate = ply_stack(m, wall, ply);
    const double r = outer - 4.0 * ply, N = q * L * L / 2.0 * r / (PI * r * r * r);
    const Matrix3d a = laminate_theory(m, wall, ply).A.inverse();
    double root = 0.0;
    for (double sign : {1.0, -1.0})
        for (double angle : wall) {
            const Eigen::Vector3d strain = a * Eigen::Vector3d(sign * N, 0.0, 0.0);
            const double c = std::cos(angle * PI / 180.0), s = std::sin(angle * PI / 180.0);
            const double e1 = c * c * strain[0] + s * s * strain[1] + c * s * strain[2];
            const double e2 = s * s * strain[0] + c * c * strain[1] - c * s * strain[2];
            const double g12 = -2.0 * c * s * strain[0] + 2.0 * c * s * strain[1] + (c * c - s * s) * strain[2];
            root = std::max(root, by_hand::tsai_wu(m, by_hand::reduced_stiffness(m) * Eigen::Vector3d(e1, e2, g12)));
        }
    for (int elements : {2, 4, 8}) {
        ShellMesh mesh = make_cfrp_tube_spar({L, outer, outer, 0.35, elements, 16}, VLMGeometry{6.0, 1.0, 1.0}, laminate);
        const double h = L / elements;
        Eigen::VectorXd F = Eigen::VectorXd::Zero(mesh.ndof);
        for (Eigen::Index n = 0; n < mesh.node_count(); ++n) {
            const double ring = mesh.nodes(n, 1) / (0.5 * h);  // 0, 1, 2, … from the root
            const bool end = std::fabs(ring - 2.0 * std::round(ring / 2.0)) < 1e-6;
            const bool last = std::fabs(ring) < 1e-6 || std::fabs(ring - 2.0 * elements) < 1e-6;
            const int on_ring = end ? 32 : 16;  // corner rings have both kinds of node
            F[DOFS_PER_NODE * n + 2] = q * (last ? h / 6.0 : end ? h / 3.0 : 2.0 * h / 3.0) / on_ring;
        }
        const ShellExample solved = solve_clamped_root(std::move(mesh), F);
        const hv::Case c{"structure", "composite shell, ply failure",
                         "clamped tube, outer radius 85 mm, 3.2 mm wall, 3 m, uniform load, " + std::to_string(elements) +
                             " × 16 elements"};
        VALIDATE_AT_LEAST(c, "largest Tsai–Wu index", solved.failure.max_tsai_wu,
                          hv::ref(root * (1.0 - 1e-6), "thin-walled beam, root moment qL²/2, hoop free (less 1e-6)"));
    }
}

TEST(StructureCompositeShell, WingBoxAgainstThinWalledTheory) {
    // The coupled analysis's carbon box (its laminates at the default ply
    // thickness), straight and untapered, chord 1 m, 12 % deep, spars at 20
    // and 70 % of the chord, 3 m long, clamped, under a uniform pressure on
    // the upper skin, pushing it up. Thin-walled theory: EI = Σ (E·t)·∫z² ds over the
    // skins' mid-surfaces and the webs with E·t = 1/a11 (a = A⁻¹ of classical laminate
    // theory), shear through the webs with G·t = 1/a66; tip deflection
    // q·L⁴/(8EI) + q·L²/(2GA), measured on the webs.
    const CFRPSettings settings;
    const OrthotropicLamina m = cfrp_material(settings);
    const double t = settings.ply_mm * 1e-3;
    const std::vector<double> upper{0, 45, -45, 90, 90, -45, 45, 0}, lower{0, -45, 45, 90, 90, 45, -45, 0},
        spar{45, -45, 0, 0, 0, 0, -45, 45};
    const double L = 3.0, chord = 1.0, tc = 0.12, fs = settings.front_spar, rs = settings.rear_spar, p = 1000.0;
    const auto axial = [&](const std::vector<double>& angles, double ply) {
        return 1.0 / laminate_theory(m, angles, ply).A.inverse()(0, 0);
    };
    const auto shear = [&](const std::vector<double>& angles, double ply) {
        return 1.0 / laminate_theory(m, angles, ply).A.inverse()(2, 2);
    };
    // The section's sine surface is the skins' outer face: their mid-surfaces
    // lie half a skin (8 plies) inside it, and the webs run between them.
    const double inset = 0.5 * 8.0 * t;
    double skin = 0.0;  // ∫z² ds over one skin's mid-surface
    const int steps = 20000;
    for (int i = 0; i < steps; ++i) {
        const double xi = fs + (rs - fs) * (i + 0.5) / steps;
        const double z = 0.5 * tc * chord * std::sin(PI * xi) - inset, slope = 0.5 * tc * PI * std::cos(PI * xi);
        skin += z * z * std::sqrt(1.0 + slope * slope) * chord * (rs - fs) / steps;
    }
    const double z_front = 0.5 * tc * chord * std::sin(PI * fs) - inset,
                 z_rear = 0.5 * tc * chord * std::sin(PI * rs) - inset;
    const double EI = (axial(upper, t) + axial(lower, t)) * skin +
                      axial(spar, 1.25 * t) * 2.0 / 3.0 * (std::pow(z_front, 3) + std::pow(z_rear, 3));
    const double GA = shear(spar, 1.25 * t) * 2.0 * (z_front + z_rear);
    const double q = p * (rs - fs) * chord;
    const double reference = q * std::pow(L, 4) / (8 * EI) + q * L * L / (2 * GA);

    struct Mesh {
        const char* name;
        int span, chordwise;
    };
    const WingBoxDefinition defaults;
    for (const Mesh& mesh_size : {Mesh{"the coupled analysis's default mesh", settings.structure_span, defaults.n_chord_skin},
                                  Mesh{"the box's default mesh", defaults.n_span, defaults.n_chord_skin},
                                  Mesh{"refined mesh", 12, 8}}) {
        WingBoxDefinition d;
        d.span_half = L;
        d.chord_root = d.chord_tip = chord;
        d.front_spar = fs;
        d.rear_spar = rs;
        d.thickness_ratio = tc;
        d.n_span = mesh_size.span;
        d.n_chord_skin = mesh_size.chordwise;
        const Laminate spar_laminate = ply_stack(m, spar, 1.25 * t);
        const ShellMesh mesh = make_closed_wingbox(d, ply_stack(m, upper, t), ply_stack(m, lower, t), spar_laminate,
                                                   spar_laminate, ply_stack(m, upper, 0.85 * t));
        const StaticSolution sol =
            solve_static(mesh, mesh.pressure_load({{"upper_skin", constant_pressure(-p)}}), root_nodes(mesh));
        double w = 0.0;
        int count = 0;
        for (const ShellElement& el : mesh.elements)
            if (el.region == "front_spar" || el.region == "rear_spar")
                for (int k : el.nodes)
                    if (std::fabs(mesh.nodes(k, 1) - L) < 1e-9) {
                        w += sol.U[6 * k + 2];
                        ++count;
                    }
        const hv::Case c{"structure", "composite shell, closed wing box",
                         std::string(mesh_size.name) + " (" + std::to_string(mesh_size.span) + " × " +
                             std::to_string(mesh_size.chordwise) + " skin elements)"};
        VALIDATE_RELATIVE(c, "tip deflection [m]", w / count,
                          hv::ref(reference, "thin-walled beam, laminate stiffness 1/a11 and 1/a66"), 0.03);
    }
}

TEST(StructureCompositeShell, TaperedTubeTwistAgainstBredtBatho) {
    // The coupled analysis's tube spar: outer radius 85 mm at the root to
    // 50 mm at the tip over 3 m, the quasi-isotropic [0/45/−45/90]s wall of
    // 0.4 mm plies (3.2 mm), clamped at the root and twisted nose-up by a
    // torque T at the tip, given as tangential forces on the tip ring (the
    // quadratic edge's corner and mid-side shares 1/3 and 2/3, each over the
    // node's own distance from the axis). Thin-walled theory on the wall's
    // mid-line, r = outer radius − 1.6 mm:
    // dφ/dy = T/(G·t·2π·r³), G·t = 1/a66 of classical laminate theory, so on
    // r = r0 + k·y, φ(y) = T/(2π·G·t)·(1/r0² − 1/r²)/(2k). The twist is read
    // as the analysis reads it: the slope of the vertical displacement across
    // the station (nose-up reads as a negative slope).
    const OrthotropicLamina m = reference_carbon();
    const std::vector<double> wall{0, 45, -45, 90, 90, -45, 45, 0};
    const double ply = 0.0004, L = 3.0, outer0 = 0.085, outer1 = 0.05, xc = 0.35, T = 50.0;
    const double r0 = outer0 - 4.0 * ply, r1 = outer1 - 4.0 * ply;
    const double Gt = 1.0 / laminate_theory(m, wall, ply).A.inverse()(2, 2);
    const double k = (r1 - r0) / L, y = L / 2, r = r0 + k * y;
    const double reference = T / (2.0 * PI * Gt) * (1.0 / (r0 * r0) - 1.0 / (r * r)) / (2.0 * k);
    const VLMGeometry planform{6.0, 1.0, 1.0};
    struct Mesh {
        int around;
        double tolerance;
    };
    for (const Mesh& mesh_size : {Mesh{16, 0.03}, Mesh{32, 0.01}, Mesh{48, 0.005}}) {
        const ShellMesh mesh =
            make_cfrp_tube_spar({L, outer0, outer1, xc, 12, mesh_size.around}, planform, ply_stack(m, wall, ply));
        Eigen::VectorXd F = Eigen::VectorXd::Zero(mesh.ndof);
        int corner = 0;
        for (Eigen::Index n = 0; n < mesh.node_count(); ++n) {
            if (std::fabs(mesh.nodes(n, 1) - L) > 1e-9) continue;
            const double share = (corner++ % 2 == 0 ? 1.0 : 2.0) / (3.0 * mesh_size.around);
            const double dx = mesh.nodes(n, 0) - xc, dz = mesh.nodes(n, 2);
            F(DOFS_PER_NODE * n + 0) = T * share * dz / (dx * dx + dz * dz);
            F(DOFS_PER_NODE * n + 2) = -T * share * dx / (dx * dx + dz * dz);
        }
        const auto stations = spanwise_structural_distribution(mesh, solve_static(mesh, F, root_nodes(mesh)).U);
        double twist = std::numeric_limits<double>::quiet_NaN();
        for (Eigen::Index i = 0; i < stations.rows(); ++i)
            if (std::fabs(stations(i, 0) - y) < 1e-9) twist = -stations(i, 3);
        const hv::Case c{"structure", "composite shell, tube spar",
                         "tapered, outer radius 85 to 50 mm, 3.2 mm wall, 3 m, tip torque, 12 × " + std::to_string(mesh_size.around) + " elements"};
        VALIDATE_RELATIVE(c, "twist at mid-span [rad]", twist,
                          hv::ref(reference, "Bredt–Batho on the taper, G·t = 1/a66"), mesh_size.tolerance);
    }
}

namespace {

// A straight rectangular box meshed with the wing box's own patches, its
// walls on their mid-surfaces: skins of width b at z = ±d/2, webs of depth d
// (one element) at x = 0 and x = b, ribs at the interior element boundaries,
// L long; every patch runs its first direction along the span.
struct RectangularBox {
    double L = 3.0, b = 0.5, d = 0.12;
    ShellMesh mesh;
    RectangularBox(const Laminate& skin, const Laminate& web, const Laminate& rib, int span, int across,
                   double width = 0.5, double length = 3.0)
        : L(length), b(width) {
        std::vector<Eigen::Vector3d> nodes;
        std::vector<ShellElement> elements;
        const auto wall = [&](const std::string& name, int nv, const std::function<Eigen::Vector3d(double, double)>& f) {
            q8_surface_patch(nodes, elements, f, span, nv, name, name);
        };
        wall("upper_skin", across, [&](double u, double v) { return Eigen::Vector3d(v * b, u * L, d / 2); });
        wall("lower_skin", across, [&](double u, double v) { return Eigen::Vector3d(v * b, u * L, -d / 2); });
        wall("front_spar", 1, [&](double u, double v) { return Eigen::Vector3d(0.0, u * L, (v - 0.5) * d); });
        wall("rear_spar", 1, [&](double u, double v) { return Eigen::Vector3d(b, u * L, (v - 0.5) * d); });
        for (int k = 1; k < span; ++k)
            q8_surface_patch(nodes, elements,
                             [&](double u, double v) { return Eigen::Vector3d(u * b, L * k / span, (v - 0.5) * d); },
                             across, 1, "rib", "rib");
        NodeCoordinates xyz(Eigen::Index(nodes.size()), 3);
        for (std::size_t n = 0; n < nodes.size(); ++n) xyz.row(Eigen::Index(n)) = nodes[n];
        mesh = ShellMesh(xyz, elements,
                         {{"upper_skin", skin}, {"lower_skin", skin}, {"front_spar", web}, {"rear_spar", web}, {"rib", rib}});
    }
    static bool is_web(const ShellElement& el) { return el.region == "front_spar" || el.region == "rear_spar"; }
    // The consistent shares (1/6, 2/3, 1/6) of the force f(a, c) on the
    // quadratic edge a–c (local nodes `edge`) of each skin or web element
    // for which f is not nil.
    Eigen::VectorXd edge_load(const std::array<int, 3>& edge,
                              const std::function<Eigen::Vector3d(const ShellElement&, const Eigen::Vector3d&,
                                                                  const Eigen::Vector3d&)>& f) const {
        Eigen::VectorXd F = Eigen::VectorXd::Zero(mesh.ndof);
        for (const ShellElement& el : mesh.elements) {
            if (el.region == "rib") continue;
            const auto node = [&](int k) { return Eigen::Index(el.nodes[std::size_t(edge[std::size_t(k)])]); };
            const Eigen::Vector3d force = f(el, mesh.nodes.row(node(0)).transpose(), mesh.nodes.row(node(2)).transpose());
            for (int k = 0; k < 3; ++k) F.segment<3>(DOFS_PER_NODE * node(k)) += force * (k == 1 ? 2.0 / 3.0 : 1.0 / 6.0);
        }
        return F;
    }
    // A vertical tip force P shared by the webs, spread evenly down their
    // depth.
    Eigen::VectorXd tip_force(double P) const {
        return edge_load({2, 3, 4}, [&](const ShellElement& el, const Eigen::Vector3d& a, const Eigen::Vector3d& c) {
            const bool tip = is_web(el) && std::fabs(a.y() - L) < 1e-9;
            return Eigen::Vector3d(0, 0, tip ? P / 2 * (c.z() - a.z()) / d : 0.0);
        });
    }
    // A uniform vertical load w per length along the webs' top edges.
    Eigen::VectorXd uniform_load(double w) const {
        return edge_load({4, 5, 6}, [&](const ShellElement& el, const Eigen::Vector3d& a, const Eigen::Vector3d& c) {
            const bool top = is_web(el) && std::fabs(a.z() - d / 2) < 1e-9;
            return Eigen::Vector3d(0, 0, top ? w / 2 * std::fabs(c.y() - a.y()) : 0.0);
        });
    }
    // A tip torque T as the Bredt shear flow T/(2·b·d) round the tip.
    Eigen::VectorXd tip_torque(double T) const {
        const Eigen::Vector3d centre(b / 2, L, 0.0);
        return edge_load({2, 3, 4}, [&](const ShellElement&, const Eigen::Vector3d& a, const Eigen::Vector3d& c) {
            if (std::fabs(a.y() - L) > 1e-9) return Eigen::Vector3d::Zero().eval();
            const Eigen::Vector3d along = Eigen::Vector3d::UnitY().cross(a - centre).dot(c - a) < 0 ? a - c : c - a;
            return Eigen::Vector3d(T / (2 * b * d) * along);
        });
    }
    // Mean vertical displacement of the web nodes at span station y.
    double web_deflection(const Eigen::VectorXd& U, double y, double x) const {
        double w = 0.0;
        int count = 0;
        for (Eigen::Index n = 0; n < mesh.node_count(); ++n)
            if (std::fabs(mesh.nodes(n, 1) - y) < 1e-9 && std::fabs(mesh.nodes(n, 0) - x) < 1e-9) {
                w += U[DOFS_PER_NODE * n + 2];
                ++count;
            }
        return w / count;
    }
};

// Thin-walled beam theory of the box: walls of axial stiffness E·t = 1/a11
// and shear stiffness G·t = 1/a66 (a = A⁻¹ of classical laminate theory,
// axis 1 along the span).
struct ThinWalled {
    double b, d, Et_skin, Et_web, Gt_skin, Gt_web, EI;
    ThinWalled(double b_, double d_, const Matrix3d& a_skin, const Matrix3d& a_web)
        : b(b_), d(d_), Et_skin(1 / a_skin(0, 0)), Et_web(1 / a_web(0, 0)), Gt_skin(1 / a_skin(2, 2)),
          Gt_web(1 / a_web(2, 2)), EI(Et_skin * b * d * d / 2 + Et_web * d * d * d / 6) {}
    // Span-wise force per width at height z of a wall of stiffness Et under
    // a moment M that bends the box up (the upper skin in compression).
    double axial(double Et, double z, double M) const { return -Et * z * M / EI; }
    // Size of the shear flow of a vertical shear V: nil at the skins'
    // middle, growing to the corners, then down the webs to mid-depth.
    double shear_flow(bool web, double x, double z, double V) const {
        const double corner = V / EI * Et_skin * d / 2 * b / 2;
        return web ? corner + V / EI * Et_web * (d * d / 4 - z * z) / 2 : V / EI * Et_skin * d / 2 * std::fabs(x - b / 2);
    }
    // Shear deflection per unit shear and length, ∮ q₁²/(G·t) ds.
    double shear_compliance() const {
        double c = 0.0;
        const int n = 4000;
        for (int i = 0; i < n; ++i) {
            const double f = (i + 0.5) / n;
            c += 2 * std::pow(shear_flow(false, f * b, d / 2, 1.0), 2) / Gt_skin * b / n +
                 2 * std::pow(shear_flow(true, 0.0, (f - 0.5) * d, 1.0), 2) / Gt_web * d / n;
        }
        return c;
    }
    // Bredt–Batho: q = T/(2A), dθ/dy = T·∮ds/(G·t) / (4A²).
    double enclosed() const { return b * d; }
    double twist_rate(double T) const { return T / (4 * std::pow(enclosed(), 2)) * (2 * b / Gt_skin + 2 * d / Gt_web); }
};

// The largest Tsai–Wu index over plies at `angles` of a laminate of
// compliance a under the membrane forces (N along the span, none across, Nxy).
double largest_ply_index(const OrthotropicLamina& m, const std::vector<double>& angles, const Matrix3d& a, double N,
                         double Nxy) {
    const Eigen::Vector3d strain = a * Eigen::Vector3d(N, 0.0, Nxy);
    double worst = -std::numeric_limits<double>::infinity();
    for (double angle : angles) {
        const double c = std::cos(angle * PI / 180.0), s = std::sin(angle * PI / 180.0);
        const double e1 = c * c * strain[0] + s * s * strain[1] + c * s * strain[2];
        const double e2 = s * s * strain[0] + c * c * strain[1] - c * s * strain[2];
        const double g12 = -2.0 * c * s * strain[0] + 2.0 * c * s * strain[1] + (c * c - s * s) * strain[2];
        worst = std::max(worst, by_hand::tsai_wu(m, by_hand::reduced_stiffness(m) * Eigen::Vector3d(e1, e2, g12)));
    }
    return worst;
}

// What the ply table gives at one row of Gauss points across the span: the
// section's moment −∮N·z ds of the span-wise forces, the webs' shear force
// ∫|Nxy| dz, the torque ∮|Nxy|·(lever) ds of the wall shear flows (the
// three-point rule across each element), and the least and largest skin
// shear flow over `bredt`; the forces from the strains of the laminate's
// outer faces (their mean, the mid-plane's).
struct SectionRow {
    double y = 0.0, moment = 0.0, shear = 0.0, torque = 0.0, bredt_lo = 1e300, bredt_hi = -1e300;
};
std::vector<SectionRow> section_rows(const RectangularBox& box, const Eigen::VectorXd& U, double bredt) {
    std::map<long, SectionRow> rows;
    for (std::size_t e = 0; e < box.mesh.elements.size(); ++e) {
        const ShellElement& el = box.mesh.elements[e];
        if (el.region == "rib") continue;
        const ElementCoordinates xyz = box.mesh.element_coordinates(el);
        const double width = (xyz.row(6) - xyz.row(0)).norm();
        const Matrix3d A = box.mesh.laminate_of(el).matrices().A;
        const std::vector<PlySideRecord> records = recover_element(box.mesh, e, U);
        const std::size_t per_point = records.size() / 9;
        for (std::size_t g = 0; g < 9; ++g) {
            const auto N = q8_shape(records[g * per_point].xi, records[g * per_point].eta);
            Eigen::Vector3d p = Eigen::Vector3d::Zero();
            for (int k = 0; k < 8; ++k) p += N[std::size_t(k)] * xyz.row(k).transpose();
            const Eigen::Vector3d force =
                A * (0.5 * (records[g * per_point].strain_xy + records[(g + 1) * per_point - 1].strain_xy));
            const double ds = GAUSS3_WEIGHTS[g % 3] * width / 2;
            SectionRow& row = rows[std::lround(p.y() * 1e9)];
            row.y = p.y();
            row.moment -= force[0] * p.z() * ds;
            if (RectangularBox::is_web(el)) row.shear += std::fabs(force[2]) * ds;
            row.torque += std::fabs(force[2]) * (RectangularBox::is_web(el) ? box.b : box.d) / 2 * ds;
            if (!RectangularBox::is_web(el)) {
                row.bredt_lo = std::min(row.bredt_lo, std::fabs(force[2]) / bredt);
                row.bredt_hi = std::max(row.bredt_hi, std::fabs(force[2]) / bredt);
            }
        }
    }
    std::vector<SectionRow> out;
    for (const auto& entry : rows) out.push_back(entry.second);
    return out;
}

}  // namespace

TEST(StructureCompositeShell, RectangularCarbonBoxAgainstThinWalledTheory) {
    // The coupled analysis's material, web and rib laminates on a straight
    // box 0.5 m wide, 0.12 m deep and 3 m long, clamped at its root, its
    // skins quasi-isotropic or unidirectional along the span. Three loads:
    // a tip force P shared by the webs, a uniform load w along the webs' top
    // edges, and a tip torque T as the Bredt shear flow round the tip. The
    // ply table is read at the root's row of Gauss points and the rows
    // nearest mid-span: its forces carry the moment, the webs' shear force
    // and the torque of statics, its skin shear flow under torsion is
    // Bredt's (quasi-isotropic skins). The tip deflection is
    // PL³/3EI + PL·c or wL⁴/8EI + wL²/2·c, c = ∮q₁²/(G·t) ds, the twist rate
    // between mid-span and tip Bredt–Batho's; the largest index of the
    // analysis is at least the thin-walled root's.
    const CFRPSettings settings;
    const OrthotropicLamina m = cfrp_material(settings);
    const double t = settings.ply_mm * 1e-3, P = 2000.0, w = 1500.0, T = 1500.0;
    const std::vector<double> spar{45, -45, 0, 0, 0, 0, -45, 45}, qi{0, 45, -45, 90, 90, -45, 45, 0};
    const std::vector<double> ud(8, 0.0);
    struct Skin {
        const char* name;
        const std::vector<double>& angles;
    };
    struct Mesh {
        const char* name;
        int span, across;
    };
    const Matrix3d a_web = laminate_theory(m, spar, 1.25 * t).A.inverse();
    for (const Skin& skin : {Skin{"quasi-isotropic skins", qi}, Skin{"unidirectional skins", ud}})
        for (const Mesh& mesh : {Mesh{"coarse", 2, 2}, Mesh{"the analysis's default", settings.structure_span, 4},
                                 Mesh{"refined", 16, 8}}) {
            const RectangularBox box(ply_stack(m, skin.angles, t), ply_stack(m, spar, 1.25 * t),
                                     ply_stack(m, qi, 0.85 * t), mesh.span, mesh.across);
            const Matrix3d a_skin = laminate_theory(m, skin.angles, t).A.inverse();
            const ThinWalled beam(box.b, box.d, a_skin, a_web);
            const double L = box.L, b = box.b, d = box.d, h = L / mesh.span;
            const std::vector<int> root = root_nodes(box.mesh);
            const ShellStaticSolver solver(box.mesh, root);
            const std::string name = std::string(skin.name) + ", " + mesh.name + " mesh (" + std::to_string(mesh.span) +
                                     " × " + std::to_string(mesh.across) + " skin elements)";
            // The rows read: the root's and those within half an element of mid-span.
            const auto read = [&](double y) { return y < h / 2 || std::fabs(y - L / 2) < h / 2 + 1e-9; };

            struct Bending {
                const char* name;
                Eigen::VectorXd F;
                std::function<double(double)> moment, shear;
                double deflection;
            };
            const std::vector<Bending> bending = {
                {"tip force",
                 box.tip_force(P),
                 [&](double y) { return P * (L - y); }, [&](double) { return P; },
                 P * std::pow(L, 3) / (3 * beam.EI) + P * L * beam.shear_compliance()},
                {"uniform load",
                 box.uniform_load(w),
                 [&](double y) { return w * (L - y) * (L - y) / 2; }, [&](double y) { return w * (L - y); },
                 w * std::pow(L, 4) / (8 * beam.EI) + w * L * L / 2 * beam.shear_compliance()},
            };
            for (const Bending& load : bending) {
                const StaticSolution sol = solver.solve(load.F);
                const hv::Case c{"structure", "composite shell, rectangular box", name + ", " + load.name};
                const bool distributed = load.name == std::string("uniform load");
                // The clamp holds the soft unidirectional skins from the
                // warping of their shear, which the theory leaves free.
                const std::string deflection_miss = distributed && &skin.angles == &ud
                                                        ? "the clamp holds the skins' shear warping: stiffer than free warping"
                                                    : distributed && mesh.span < 4 ? "two elements along the span"
                                                                                   : "";
                VALIDATE_RELATIVE(c, "tip deflection [m]", 0.5 * (box.web_deflection(sol.U, L, 0) + box.web_deflection(sol.U, L, b)),
                                  hv::ref(load.deflection, "thin-walled beam, bending and wall shear"), 0.03, deflection_miss);
                double moment_lo = 1e300, moment_hi = 0.0, shear_off = 0.0;
                for (const SectionRow& row : section_rows(box, sol.U, 1.0)) {
                    if (!read(row.y)) continue;
                    moment_lo = std::min(moment_lo, row.moment / load.moment(row.y));
                    moment_hi = std::max(moment_hi, row.moment / load.moment(row.y));
                    // At the clamp the skins' transverse shear takes part of the force.
                    if (row.y > h / 2) shear_off = std::max(shear_off, std::fabs(row.shear / load.shear(row.y) - 1.0));
                }
                // Inside an element the span-wise strain is linear: under a
                // distributed load, whose moment is quadratic, its end rows
                // read the moment low by about w·h²/30.
                const std::string coarse = "two elements along the span";
                const std::string linear = "strain linear along an element, moment quadratic (w·h²/30 at its end rows)";
                const std::string low = distributed && mesh.span <= 4           ? linear
                                        : mesh.span < 4 && &skin.angles == &qi ? coarse
                                                                               : "";
                VALIDATE_AT_LEAST(c, "section moment of the ply table / statics, smallest at root and mid-span", moment_lo,
                                  hv::ref(0.99, "statics: P·(L − y) or w·(L − y)²/2"), low);
                VALIDATE_AT_MOST(c, "section moment of the ply table / statics, largest at root and mid-span", moment_hi,
                                 hv::ref(1.04, "statics: P·(L − y) or w·(L − y)²/2"),
                                 distributed && mesh.span < 4 ? linear : "");
                VALIDATE_AT_MOST(c, "web shear force of the ply table / statics at mid-span, farthest from 1", shear_off,
                                 hv::ref(0.01, "statics: P or w·(L − y)"));
                double root_theory = -1e300;
                for (int i = 0; i <= 200; ++i) {
                    const double f = i / 200.0, M = load.moment(0.0), V = load.shear(0.0);
                    for (double z : {-d / 2, d / 2})
                        root_theory = std::max(root_theory, largest_ply_index(m, skin.angles, a_skin, beam.axial(beam.Et_skin, z, M),
                                                                              beam.shear_flow(false, f * b, z, V)));
                    const double z = (f - 0.5) * d;
                    root_theory = std::max(root_theory, largest_ply_index(m, spar, a_web, beam.axial(beam.Et_web, z, M),
                                                                          beam.shear_flow(true, 0.0, z, V)));
                }
                VALIDATE_AT_LEAST(c, "largest Tsai–Wu index", max_failure_indices(box.mesh, sol.U, root, sol.reactions).max_tsai_wu,
                                  hv::ref(root_theory, "thin-walled beam at the root, laminate theory, Tsai–Wu"));
            }

            const StaticSolution sol = solver.solve(box.tip_torque(T));
            const hv::Case c{"structure", "composite shell, rectangular box", name + ", tip torque"};
            const auto twist = [&](double y) { return (box.web_deflection(sol.U, y, 0) - box.web_deflection(sol.U, y, b)) / b; };
            const std::string coarse = mesh.span < 4 ? "two elements along the span" : "";
            VALIDATE_RELATIVE(c, "twist rate between mid-span and tip [rad/m]", (twist(L) - twist(L / 2)) / (L / 2),
                              hv::ref(beam.twist_rate(T), "Bredt–Batho, G·t = 1/a66"), 0.03, coarse);
            double torque_off = 0.0, bredt_lo = 1e300, bredt_hi = 0.0;
            for (const SectionRow& row : section_rows(box, sol.U, T / (2 * beam.enclosed()))) {
                if (!read(row.y)) continue;
                torque_off = std::max(torque_off, std::fabs(row.torque / T - 1.0));
                if (row.y > h / 2) {
                    bredt_lo = std::min(bredt_lo, row.bredt_lo);
                    bredt_hi = std::max(bredt_hi, row.bredt_hi);
                }
            }
            VALIDATE_AT_MOST(c, "section torque of the ply table / T, farthest from 1", torque_off, hv::ref(0.01, "statics: T"));
            // Unidirectional skins (E/G = 27) carry the clamp's hold on their
            // warping past mid-span: their shear flow is Bredt's only as a whole.
            if (&skin.angles == &ud) continue;
            VALIDATE_AT_LEAST(c, "skin shear flow at mid-span / T/2A, smallest", bredt_lo, hv::ref(0.98, "Bredt–Batho"));
            VALIDATE_AT_MOST(c, "skin shear flow at mid-span / T/2A, largest", bredt_hi, hv::ref(1.02, "Bredt–Batho"), coarse);
        }
}

TEST(StructureCompositeShell, UniformlyLoadedBoxIsNotUnderReadAlongTheSpan) {
    // The rectangular box made 0.12 m square (its skins' shear lag small),
    // with isotropic walls of ν = 0 (strengths X alike), 2 mm thick, clamped
    // at its root, under a uniform load w along its webs'
    // top edges; alone, or with its tip held back by half of it (−w·L/2),
    // which leaves no moment at the root and the largest, w·L²/8, at
    // mid-span, where the shear vanishes. Beam theory: κ = M/EI with EI of
    // the walls' mid-surfaces and the skins' own bending, the outer faces of
    // the skins at (d + t)/2 carrying E·κ·(d + t)/2, and with ν = 0 the
    // Tsai–Wu index there is (σ/X)². Inside an element the span-wise strain
    // is linear and the moment quadratic, so the element strains read a
    // section away from the clamp low; the largest index must not fall
    // below the section's (on three and five elements along, where mid-span
    // lies inside one, they read the index 5 % and 0.7 % low).
    const OrthotropicLamina iso = isotropic_without_poisson();
    const double t = 2e-3, w = 1500.0;
    const Laminate wall({{iso, 0.0, t}});
    const Matrix3d a = laminate_theory(iso, {0.0}, t).A.inverse();
    struct Mesh {
        int span, across;
    };
    for (const Mesh& mesh : {Mesh{2, 2}, Mesh{3, 2}, Mesh{4, 2}, Mesh{5, 2}, Mesh{8, 2}}) {
        const RectangularBox box(wall, wall, wall, mesh.span, mesh.across, 0.12);
        const double L = box.L, d = box.d;
        const ThinWalled beam(box.b, d, a, a);
        const double EI = beam.EI + 2.0 * iso.E1 * box.b * t * t * t / 12.0;
        const Eigen::VectorXd uniform = box.uniform_load(w), held_back = box.tip_force(-w * L / 2);
        const std::vector<int> root = root_nodes(box.mesh);
        const ShellStaticSolver solver(box.mesh, root);
        struct Load {
            const char* name;
            Eigen::VectorXd F;
            double moment;
            const char* where;
        };
        for (const Load& load : {Load{"uniform load", uniform, w * L * L / 2, "root, M = wL²/2"},
                                 Load{"uniform load, tip held back by wL/2", uniform + held_back, w * L * L / 8,
                                      "mid-span, M = wL²/8"}}) {
            const StaticSolution sol = solver.solve(load.F);
            const double stress = iso.E1 * load.moment / EI * (d + t) / 2;
            const hv::Case c{"structure", "composite shell, rectangular box",
                             "0.12 m square, isotropic 2 mm walls of ν = 0, " + std::to_string(mesh.span) + " × " +
                                 std::to_string(mesh.across) + " skin elements, " + load.name};
            VALIDATE_AT_LEAST(c, "largest Tsai–Wu index",
                              max_failure_indices(box.mesh, sol.U, root, sol.reactions).max_tsai_wu,
                              hv::ref(std::pow(stress / iso.Xt, 2),
                                      std::string("beam theory at the ") + load.where + ", σ = E·M/EI·(d + t)/2"));
        }
    }
}

TEST(StructureCompositeShell, UnidirectionalSkinsShearFlowFadesToBredtAwayFromTheClamp) {
    // The rectangular box of unidirectional skins, made 6 m long, twisted
    // by a tip torque T as the Bredt shear flow round its tip. The clamp
    // holds the skins' warping; soft in shear (E/G = 27), they carry that
    // hold far along the span, so that 1.5 m out their shear flow still
    // spreads from 0.92 to 1.02 of T/2A on 16 or 32 elements along, on a
    // box 3 m long as on one 6 m long. By
    // St Venant the hold fades with the distance from the clamp: 3 m out,
    // six box widths, the flow is Bredt's on a coarse mesh and a refined one.
    const CFRPSettings settings;
    const OrthotropicLamina m = cfrp_material(settings);
    const double t = settings.ply_mm * 1e-3, T = 1500.0, far = 3.0;
    const std::vector<double> spar{45, -45, 0, 0, 0, 0, -45, 45}, qi{0, 45, -45, 90, 90, -45, 45, 0};
    const std::vector<double> ud(8, 0.0);
    const Matrix3d a_skin = laminate_theory(m, ud, t).A.inverse(), a_web = laminate_theory(m, spar, 1.25 * t).A.inverse();
    struct Mesh {
        int span, across;
    };
    for (const Mesh& mesh : {Mesh{16, 4}, Mesh{32, 8}}) {
        const RectangularBox box(ply_stack(m, ud, t), ply_stack(m, spar, 1.25 * t), ply_stack(m, qi, 0.85 * t), mesh.span,
                                 mesh.across, 0.5, 6.0);
        const ThinWalled beam(box.b, box.d, a_skin, a_web);
        const double h = box.L / mesh.span;
        const StaticSolution sol = solve_static(box.mesh, box.tip_torque(T), root_nodes(box.mesh));
        double lo = 1e300, hi = 0.0;
        for (const SectionRow& row : section_rows(box, sol.U, T / (2 * beam.enclosed())))
            if (std::fabs(row.y - far) < h / 2 + 1e-9) {
                lo = std::min(lo, row.bredt_lo);
                hi = std::max(hi, row.bredt_hi);
            }
        const hv::Case c{"structure", "composite shell, rectangular box",
                         "unidirectional skins, 6 m long, " + std::to_string(mesh.span) + " × " +
                             std::to_string(mesh.across) + " skin elements, tip torque"};
        VALIDATE_AT_LEAST(c, "skin shear flow 3 m from the clamp / T/2A, smallest", lo, hv::ref(0.98, "Bredt–Batho"));
        VALIDATE_AT_MOST(c, "skin shear flow 3 m from the clamp / T/2A, largest", hi, hv::ref(1.02, "Bredt–Batho"));
    }
}

// The shell's static aeroelastic loop on the strip-theory plate wing. At half
// the divergence pressure it settles on a tip twist between strip theory's
// and three quarters of it: the clamped root, which holds the plate's
// warping there, only stiffens it. At three times that pressure
// no balance exists and the loop says so; its bounded twist once met the
// growing load at 78° and called that converged.
TEST(StructureCompositeShell, StripTheoryPlateWingAroundTorsionalDivergence) {
    const halvane::testing::StripPlateWing wing;
    const double q_D = wing.q_divergence(), alpha0 = 1.0 * PI / 180.0;
    const hv::Case c{"structure", "Composite shell, static aeroelastic loop",
                     "clamped flat plate 1 m × 0.2 m × 2 mm, strip theory, α0 = 1°, 8 × 2 elements"};
    const AeroelasticResult below = wing.run(0.5 * q_D, alpha0);
    ASSERT_TRUE(below.converged) << below.convergence.message();
    const double strip = alpha0 * (1.0 / std::cos(0.5 * PI * std::sqrt(0.5)) - 1.0) * 180.0 / PI;
    const double tip = -below.twist.back() * 180.0 / PI;
    VALIDATE_AT_MOST(c, "tip twist at q = q_D/2 [°]", tip,
                     hv::ref(strip, "strip theory α0·(sec λL − 1), λL = (π/2)·√(q/q_D), Saint-Venant GJ: the clamp "
                                    "only stiffens it"));
    VALIDATE_AT_LEAST(c, "tip twist at q = q_D/2 [°], lower bound", tip,
                      hv::ref(0.75 * strip, "0.75 × strip theory α0·(sec λL − 1): the clamp's restrained warping "
                                            "takes less than a quarter of the twist off a plate of aspect ratio 5"));
    const AeroelasticResult past = wing.run(3.0 * q_D, alpha0);
    EXPECT_EQ(past.convergence.state(), halvane::ConvergenceState::diverged) << past.convergence.message();
    if (past.convergence.state() == halvane::ConvergenceState::diverged)
        hv::record_withheld(c, "state at q = 3 q_D [Pa]", hv::ref(3.0 * q_D, "past divergence: no balance exists at this q"),
                            past.convergence.reason());
}
