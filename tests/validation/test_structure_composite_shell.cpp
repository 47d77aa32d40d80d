// The composite laminate shell against answers known without it: the ABD
// matrices of classical laminate theory written here, Tsai–Wu and Hashin by
// hand on ply stresses recovered from a uniform strain, a clamped shell strip
// against beam theory, the closed wing box against thin-walled theory, and
// the tapered tube spar twisted by a tip torque against Bredt–Batho.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "structure/aeroelastic_tables.h"
#include "structure/cfrp_case_setup.h"
#include "structure/composite_shell.h"
#include "structure/tube_spar.h"
#include "structure/wing_box.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using namespace halvane::structure;
using Eigen::Matrix3d;

namespace {

constexpr double PI = std::numbers::pi;

// Classical laminate theory, plies bottom first, each of thickness t.
struct Clt {
    Matrix3d A = Matrix3d::Zero(), B = Matrix3d::Zero(), D = Matrix3d::Zero();
};
Matrix3d reduced_stiffness(const OrthotropicLamina& m) {
    const double nu21 = m.nu12 * m.E2 / m.E1, den = 1.0 - m.nu12 * nu21;
    Matrix3d Q = Matrix3d::Zero();
    Q(0, 0) = m.E1 / den;
    Q(1, 1) = m.E2 / den;
    Q(0, 1) = Q(1, 0) = m.nu12 * m.E2 / den;
    Q(2, 2) = m.G12;
    return Q;
}
Matrix3d rotated(const Matrix3d& Q, double angle_deg) {
    const double c = std::cos(angle_deg * PI / 180.0), s = std::sin(angle_deg * PI / 180.0);
    const double c2 = c * c, s2 = s * s;
    const double Q11 = Q(0, 0), Q22 = Q(1, 1), Q12 = Q(0, 1), Q66 = Q(2, 2);
    Matrix3d R;
    R(0, 0) = Q11 * c2 * c2 + 2.0 * (Q12 + 2.0 * Q66) * c2 * s2 + Q22 * s2 * s2;
    R(1, 1) = Q11 * s2 * s2 + 2.0 * (Q12 + 2.0 * Q66) * c2 * s2 + Q22 * c2 * c2;
    R(0, 1) = R(1, 0) = (Q11 + Q22 - 4.0 * Q66) * c2 * s2 + Q12 * (c2 * c2 + s2 * s2);
    R(2, 2) = (Q11 + Q22 - 2.0 * Q12 - 2.0 * Q66) * c2 * s2 + Q66 * (c2 * c2 + s2 * s2);
    R(0, 2) = R(2, 0) = (Q11 - Q12 - 2.0 * Q66) * c2 * c * s + (Q12 - Q22 + 2.0 * Q66) * c * s2 * s;
    R(1, 2) = R(2, 1) = (Q11 - Q12 - 2.0 * Q66) * c * s2 * s + (Q12 - Q22 + 2.0 * Q66) * c2 * c * s;
    return R;
}
Clt laminate_theory(const OrthotropicLamina& m, const std::vector<double>& angles, double t) {
    Clt out;
    const double h = t * double(angles.size());
    for (std::size_t k = 0; k < angles.size(); ++k) {
        const double z0 = -h / 2 + t * double(k), z1 = z0 + t;
        const Matrix3d Q = rotated(reduced_stiffness(m), angles[k]);
        out.A += Q * (z1 - z0);
        out.B += Q * (z1 * z1 - z0 * z0) / 2.0;
        out.D += Q * (z1 * z1 * z1 - z0 * z0 * z0) / 3.0;
    }
    return out;
}

// An isotropic sheet of ν = 0 (E = 70 GPa), every strength 1 GPa.
OrthotropicLamina isotropic_without_poisson() {
    OrthotropicLamina m;
    m.E1 = m.E2 = 70e9;
    m.nu12 = 0.0;
    m.G12 = 35e9;
    m.Xt = m.Xc = m.Yt = m.Yc = m.S12 = 1e9;
    return m;
}

// Tsai–Wu (F12 = −½√(F11·F22)) on ply-axis stresses (σ1, σ2, τ12).
double tsai_wu_by_hand(const Eigen::Vector3d& sig, const OrthotropicLamina& m) {
    const double F1 = 1 / m.Xt - 1 / m.Xc, F2 = 1 / m.Yt - 1 / m.Yc, F11 = 1 / (m.Xt * m.Xc), F22 = 1 / (m.Yt * m.Yc),
                 F66 = 1 / (m.S12 * m.S12), F12 = -0.5 * std::sqrt(F11 * F22);
    return F1 * sig[0] + F2 * sig[1] + F11 * sig[0] * sig[0] + F22 * sig[1] * sig[1] + 2 * F12 * sig[0] * sig[1] +
           F66 * sig[2] * sig[2];
}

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
            const Eigen::Vector3d sig = reduced_stiffness(m) * Eigen::Vector3d(e1, e2, g12);
            by_hand_tsai_wu = std::max(by_hand_tsai_wu, tsai_wu_by_hand(sig, m));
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
                const Eigen::Vector3d stress = rotated(reduced_stiffness(s.material), s.angles[k]) *
                                               Eigen::Vector3d(0.0, z * kappa, 0.0);
                const double c = std::cos(s.angles[k] * PI / 180.0), n = std::sin(s.angles[k] * PI / 180.0);
                const Eigen::Vector3d ply_axes(c * c * stress[0] + n * n * stress[1] + 2 * c * n * stress[2],
                                               n * n * stress[0] + c * c * stress[1] - 2 * c * n * stress[2],
                                               -c * n * stress[0] + c * n * stress[1] + (c * c - n * n) * stress[2]);
                root = std::max(root, tsai_wu_by_hand(ply_axes, s.material));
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
            root = std::max(root, tsai_wu_by_hand(reduced_stiffness(m) * Eigen::Vector3d(e1, e2, g12), m));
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
