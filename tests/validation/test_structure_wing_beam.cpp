// The wing beam (the whole wing clamped at its root) against cantilever
// closed forms: a uniform load and torque, exact, and a load falling
// linearly to the tip, approached at second order; and the structural load
// case of an elliptic span loading at a load factor with the wing's weight
// relieving it, worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "structure/structural_cases.h"
#include "structure/wing_structure.h"
#include "validation/validation.h"
#include "wing/span_loading_fixtures.h"

namespace hv = halvane::validation;
using namespace halvane::structure;
using Eigen::VectorXd;

namespace {

constexpr double L = 5.0, EI = 2e5, GJ = 5e4;  // m, N·m², N·m²

WingStructure flat_beam(int segments_per_half) {
    const int m = segments_per_half + 1;
    VectorXd y(m);
    for (int i = 0; i < m; ++i) y[i] = L * i / segments_per_half;
    return WingStructure::from_half_wing(y, VectorXd::Constant(m, EI), VectorXd::Constant(m, GJ));
}

// Segment loads of a line load q·f(|y|/L) per metre (and torque t·f),
// exact segment integrals of a linear f lumped at the segment centres.
StructureResult loaded(const WingStructure& beam, double q, double t, bool falling) {
    const VectorXd yc = beam.y_cp();
    const Eigen::Index n = yc.size();
    VectorXd normal(n), pitching(n);
    for (Eigen::Index k = 0; k < n; ++k) {
        const double width = beam.y[k + 1] - beam.y[k];
        const double share = falling ? width * (1.0 - std::fabs(yc[k]) / L) : width;
        normal[k] = q * share;
        pitching[k] = t * share;
    }
    return solve_structure(beam, DistributedLoads(normal, std::nullopt, pitching));
}

}  // namespace

TEST(StructureWingBeam, UniformLoadIsExact) {
    const double q = 100.0, t = 10.0;
    const StructureResult r = loaded(flat_beam(20), q, t, false);
    const hv::Case c{"structure", "wing beam", "uniform load and torque, 20 segments per half"};
    VALIDATE_RELATIVE(c, "root shear [N]", r.root_shear_right, hv::ref(q * L, "qL"), 1e-12);
    VALIDATE_RELATIVE(c, "root bending moment [N·m]", r.root_bending_moment_right, hv::ref(q * L * L / 2, "qL²/2"), 1e-12);
    VALIDATE_RELATIVE(c, "tip deflection [m]", r.tip_deflection_right, hv::ref(q * std::pow(L, 4) / (8 * EI), "qL⁴/8EI"),
                      1e-12);
    VALIDATE_RELATIVE(c, "tip twist [°]", r.tip_twist_deg_right, hv::ref(t * L * L / (2 * GJ) * DEG, "tL²/2GJ"), 1e-12);
    VALIDATE_RELATIVE(c, "left tip deflection [m]", r.tip_deflection_left,
                      hv::ref(q * std::pow(L, 4) / (8 * EI), "qL⁴/8EI, mirror half"), 1e-12);
}

TEST(StructureWingBeam, TriangularLoadConvergesAtSecondOrder) {
    const double q = 100.0, t = 10.0;
    std::vector<double> errors;
    for (int segments : {20, 40}) {
        const StructureResult r = loaded(flat_beam(segments), q, t, true);
        const hv::Case c{"structure", "wing beam",
                         "load and torque falling linearly to the tip, " + std::to_string(segments) + " segments per half"};
        // Each segment's load acts at its centre, not at its centroid.
        VALIDATE_RELATIVE(c, "root bending moment [N·m]", r.root_bending_moment_right, hv::ref(q * L * L / 6, "qL²/6"),
                          0.01);
        VALIDATE_RELATIVE(c, "tip deflection [m]", r.tip_deflection_right,
                          hv::ref(q * std::pow(L, 4) / (30 * EI), "qL⁴/30EI"), 0.01);
        VALIDATE_RELATIVE(c, "tip twist [°]", r.tip_twist_deg_right, hv::ref(t * L * L / (6 * GJ) * DEG, "tL²/6GJ"), 0.01);
        errors.push_back(std::fabs(r.tip_deflection_right / (q * std::pow(L, 4) / (30 * EI)) - 1.0));
    }
    const hv::Case c{"structure", "wing beam", "load falling linearly to the tip, 20 → 40 segments per half"};
    VALIDATE_AT_LEAST(c, "observed order of the tip deflection", std::log2(errors[0] / errors[1]),
                      hv::ref(1.8, "trapezoidal rule: 2"));
}

// A rectangular wing of constant stiffness under the elliptic lift
// l0·sqrt(1 - (y/s)²) times the load factor n, its weight m·g·n spread
// evenly over the span, the lift at the quarter chord ahead of the elastic
// axis and a section moment cm0. Per half wing, by hand:
//   root shear   V = n·(π l0 s/4 − m g/2)
//   root moment  M = n·(l0 s²/3 − m g s/4)
//   root torque  T = n·(π l0 s/4)·(e − ¼)·c + q·c²·cm0·s
//   root stress  σ = M·h/I, h = ½·(spar depth ratio)·t·c, I = EI/E
TEST(StructureLoadCases, EllipticLoadingAtALoadFactorWithWeightRelief) {
    const double span = 12.0, s = 6.0, chord = 0.8, l0 = 60.0, g = 9.80665;
    const halvane::aircraft::AircraftSpec wing = halvane::testing::flat(halvane::testing::tapered_wing(span, chord, chord));
    StructuralSettings settings;
    settings.ei_root = settings.ei_tip = 3e5;
    settings.gj_root = settings.gj_tip = 1e5;
    settings.load_factor = 2.5;
    settings.wing_mass = 12.0;
    settings.cm0 = -0.05;
    settings.elastic_axis = 0.35;
    const int points = 4001;
    const VectorXd y = VectorXd::LinSpaced(points, 0.0, s);
    const VectorXd lift = l0 * (1.0 - (y / s).array().square()).max(0.0).sqrt();

    const double n = settings.load_factor, m = settings.wing_mass, pi = std::numbers::pi;
    const double q = 0.5 * settings.rho * settings.speed * settings.speed;
    const double shear = n * (pi * l0 * s / 4 - m * g / 2);
    const double moment = n * (l0 * s * s / 3 - m * g * s / 4);
    const double torque = n * (pi * l0 * s / 4) * (settings.elastic_axis - 0.25) * chord + q * chord * chord * settings.cm0 * s;
    const double stress = moment * (0.5 * settings.spar_depth_ratio * wing.thickness * chord) /
                          (settings.ei_root / (settings.young_gpa * 1e9));
    for (int stations : {51, 201}) {
        settings.stations_half = stations;
        const StructuralCase r = LoadCaseSetup(wing, settings).solve("prandtl", "Prandtl", y, lift);
        const hv::Case c{"structure", "load cases",
                         "elliptic lift, n = 2.5, weight relief, rectangular wing, " + std::to_string(stations) +
                             " stations per half"};
        // Each element carries the exact integral of the lift's polyline over
        // it, at its centroid: what is left is the polyline of the lift's
        // points under the square-root tip, about 5e-6 at either count.
        const double tol = 2e-5;
        VALIDATE_RELATIVE(c, "root shear [N]", r.result.root_shear_right, hv::ref(shear, "n(πl₀s/4 − mg/2)"), tol);
        VALIDATE_RELATIVE(c, "root bending moment [N·m]", r.result.root_bending_moment_right,
                          hv::ref(moment, "n(l₀s²/3 − mgs/4)"), tol);
        VALIDATE_RELATIVE(c, "root torque [N·m]", r.result.root_torque_right,
                          hv::ref(torque, "n(πl₀s/4)(e − ¼)c + qc²cm₀s"), tol);
        VALIDATE_RELATIVE(c, "largest bending stress [MPa]", r.max_stress_pa / 1e6, hv::ref(stress / 1e6, "M·h/I at the root"),
                          tol);
        VALIDATE_RELATIVE(c, "safety factor", r.safety_factor, hv::ref(settings.allowable_mpa * 1e6 / stress, "σ_allow/σ"),
                          tol);
    }
}

// A wing of constant dihedral Γ under a uniform vertical lift l per metre of
// span: the root carries the whole lift l·s, and the moment of the forces
// normal to the spar about the root is l·s²/(2 cos²Γ).
TEST(StructureLoadCases, UniformLiftOnAWingWithDihedral) {
    const double span = 10.0, s = 5.0, l = 40.0, pi = std::numbers::pi;
    for (const double dihedral : {10.0, 25.0}) {
        halvane::aircraft::AircraftSpec wing = halvane::testing::tapered_wing(span, 1.0, 1.0);
        wing.dihedral_deg = wing.dihedral_outer_deg = dihedral;
        StructuralSettings settings;
        settings.stations_half = 21;
        settings.wing_mass = 0.0;
        settings.ei_tip = settings.ei_root;
        const VectorXd y = VectorXd::LinSpaced(2, 0.0, s), lift = VectorXd::Constant(2, l);
        const StructuralCase r = LoadCaseSetup(wing, settings).solve("k", "K", y, lift);
        const double cos_g = std::cos(dihedral * pi / 180.0);
        const double moment = l * s * s / (2.0 * cos_g * cos_g);
        const double stress = moment * 0.5 * settings.spar_depth_ratio * wing.thickness /
                              (settings.ei_root / (settings.young_gpa * 1e9));
        const hv::Case c{"structure", "load cases",
                         "uniform lift, rectangular wing, dihedral " + std::to_string(static_cast<int>(dihedral)) + "°"};
        VALIDATE_RELATIVE(c, "root shear [N]", r.result.root_shear_right, hv::ref(l * s, "l·s"), 1e-9);
        VALIDATE_RELATIVE(c, "root bending moment [N·m]", r.result.root_bending_moment_right,
                          hv::ref(moment, "l·s²/(2 cos²Γ)"), 1e-9);
        VALIDATE_RELATIVE(c, "safety factor", r.safety_factor, hv::ref(settings.allowable_mpa * 1e6 / stress, "σ_allow/σ"),
                          1e-9);
    }
}

// A rectangular cantilever of half span s under a uniform lift l whose
// bending stiffness falls as EI(y) = EI_root·e^(−k·y): the stress
// σ(y) = l·(s − y)²/2 · h·E/EI(y) is largest at s − y = 2/k, here midway
// between two stations, where σ = 2·l·h·E·e^(k·s − 2)/(k²·EI_root).
TEST(StructureLoadCases, StressPeakingBetweenStations) {
    const double span = 10.0, s = 5.0, l = 40.0, peak = 2.25, k = 2.0 / (s - peak);
    const halvane::aircraft::AircraftSpec wing = halvane::testing::flat(halvane::testing::tapered_wing(span, 1.0, 1.0));
    StructuralSettings settings;
    settings.wing_mass = 0.0;
    settings.cm0 = 0.0;
    settings.load_factor = 1.0;
    settings.ei_tip = settings.ei_root * std::exp(-k * s);
    const double h = 0.5 * settings.spar_depth_ratio * wing.thickness, young = settings.young_gpa * 1e9;
    const double stress = 2.0 * l * h * young * std::exp(k * s - 2.0) / (k * k * settings.ei_root);
    for (const int stations : {11, 51}) {
        settings.stations_half = stations;
        const StructuralCase r =
            LoadCaseSetup(wing, settings).solve("k", "K", (VectorXd(2) << 0.0, s).finished(), (VectorXd(2) << l, l).finished());
        const hv::Case c{"structure", "load cases",
                         "uniform lift, EI falling as e^(−ky), peak at 0.45 of the half span, " + std::to_string(stations) +
                             " stations per half"};
        VALIDATE_RELATIVE(c, "largest bending stress [MPa]", r.max_stress_pa / 1e6,
                          hv::ref(stress / 1e6, "2lhE·e^(ks−2)/(k²EI_root)"), 1e-6);
    }
}
