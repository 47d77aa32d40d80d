// The wing beam (the whole wing clamped at its root) against cantilever
// closed forms: a uniform load and torque, exact, and a load falling
// linearly to the tip, approached at second order; the structural load
// case of an elliptic span loading at a load factor with the wing's weight
// relieving it, worked by hand; and the load cases of lifting-line methods'
// lift and of lift lines bending between the stations against the statics of
// the lift.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "common/number_text.h"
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

// The wing's weight alone at a load factor, in proportion to the chord: per
// half wing the root carries W/2 = n·m·g/2 down and the moment
// (W/2)·∫c(y)·y dy / ∫c(y) dy over 0 ≤ y ≤ s, each straight piece of the
// chord integrated in closed form (∫c = Δy(c₁ + c₂)/2, ∫c·y = Δy(c₁(2y₁ + y₂)
// + c₂(y₁ + 2y₂))/6). On a wing of taper λ this is (W/2)·s(1 + 2λ)/(3(1 + λ)).
// The two-panel wing's break, at 0.37 of the half span, falls inside an
// element at either count of stations.
TEST(StructureLoadCases, WeightAloneRunsWithTheChord) {
    const double span = 12.0, s = 6.0, mass = 10.0, n = 2.0, g = 9.80665;
    halvane::aircraft::AircraftSpec two_panel = halvane::testing::flat(halvane::testing::tapered_wing(span, 1.2, 0.3));
    two_panel.set_planform_sections({{0.0, 1.2, 0}, {0.37, 1.0, 0}, {1.0, 0.3, 0}});
    const struct {
        std::string name;
        halvane::aircraft::AircraftSpec wing;
        std::vector<std::pair<double, double>> chord;  // (y, c) at the ends of the straight pieces
    } cases[] = {{"taper 0.4", halvane::testing::flat(halvane::testing::tapered_wing(span, 1.0, 0.4)),
                  {{0.0, 1.0}, {s, 0.4}}},
                 {"two panels, break at 0.37 of the half span", two_panel, {{0.0, 1.2}, {0.37 * s, 1.0}, {s, 0.3}}}};
    for (const auto& w : cases) {
        double area = 0.0, first = 0.0;
        for (size_t i = 0; i + 1 < w.chord.size(); ++i) {
            const auto [u, cu] = w.chord[i];
            const auto [v, cv] = w.chord[i + 1];
            area += (v - u) * (cu + cv) / 2.0;
            first += (v - u) * (cu * (2.0 * u + v) + cv * (u + 2.0 * v)) / 6.0;
        }
        const double half_weight = 0.5 * n * mass * g;
        for (int stations : {6, 11}) {
            StructuralSettings settings;
            settings.stations_half = stations;
            settings.load_factor = n;
            settings.wing_mass = mass;
            settings.cm0 = 0.0;
            const StructuralCase r = LoadCaseSetup(w.wing, settings)
                                         .solve("k", "K", VectorXd::LinSpaced(2, 0.0, s), VectorXd::Zero(2));
            const hv::Case c{"structure", "load cases",
                             "weight alone, n = 2, " + w.name + ", " + std::to_string(stations) + " stations per half"};
            VALIDATE_RELATIVE(c, "root shear [N]", r.result.root_shear_right, hv::ref(-half_weight, "−n·m·g/2"), 1e-9);
            const hv::Reference moment =
                w.chord.size() == 2
                    ? hv::ref(-half_weight * s * (1.0 + 2.0 * 0.4) / (3.0 * (1.0 + 0.4)), "−(n·m·g/2)·s(1 + 2λ)/(3(1 + λ))")
                    : hv::ref(-half_weight * first / area, "−(n·m·g/2)·∫c·y dy / ∫c dy");
            VALIDATE_RELATIVE(c, "root bending moment [N·m]", r.result.root_bending_moment_right, moment, 1e-9);
        }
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

// A swept wing of constant chord under a uniform lift l per metre of span:
// the lift acts on the quarter-chord line, straight and swept by Λ, and a
// spar along it carries, normal to itself at the root, the moment of forces
// whose levers along it are Δy/cos Λ: l·s²/(2 cos Λ), while the beam's own
// root moment (about the x axis, spanwise levers) stays l·s²/2. The lift on
// the quarter chord ahead of the elastic axis gives the torque T = l·s·(x_ea
// − ¼)·c about it, nose-up, whose share sin Λ bends the swept spar too: the
// moment normal to it is l·s²/(2 cos Λ) − T·sin Λ (statics of the outboard
// wing about a point of the spar). Forward sweep alike.
TEST(StructureLoadCases, UniformLiftOnASweptWing) {
    const double span = 10.0, s = 5.0, l = 40.0, pi = std::numbers::pi;
    for (const double sweep : {0.0, 20.0, 39.0, -20.0}) {
        const halvane::aircraft::AircraftSpec wing = halvane::testing::flat(halvane::testing::tapered_wing(span, 1.0, 1.0, sweep));
        StructuralSettings settings;
        settings.stations_half = 21;
        settings.wing_mass = 0.0;
        settings.ei_tip = settings.ei_root;
        const VectorXd y = VectorXd::LinSpaced(2, 0.0, s), lift = VectorXd::Constant(2, l);
        const StructuralCase r = LoadCaseSetup(wing, settings).solve("k", "K", y, lift);
        const double moment = l * s * s / 2.0, cos_sweep = std::cos(sweep * pi / 180.0);
        const double torque = l * s * (settings.elastic_axis - 0.25) * 1.0, sin_sweep = std::sin(sweep * pi / 180.0);
        const double stress = (moment / cos_sweep - torque * sin_sweep) * 0.5 * settings.spar_depth_ratio *
                              wing.thickness / (settings.ei_root / (settings.young_gpa * 1e9));
        const hv::Case c{"structure", "load cases",
                         "uniform lift, rectangular wing, sweep " + std::to_string(static_cast<int>(sweep)) + "°"};
        VALIDATE_RELATIVE(c, "root bending moment [N·m]", r.result.root_bending_moment_right, hv::ref(moment, "l·s²/2"),
                          1e-9);
        VALIDATE_RELATIVE(c, "largest bending stress [MPa]", r.max_stress_pa / 1e6,
                          hv::ref(stress / 1e6, "(l·s²/(2 cos Λ) − T·sin Λ)·h/I, T = l·s·(x_ea − ¼)·c"), 1e-9);
        VALIDATE_RELATIVE(c, "safety factor", r.safety_factor, hv::ref(settings.allowable_mpa * 1e6 / stress, "σ_allow/σ"),
                          1e-9);
    }
    // A load F at the tip, the lift rising from nothing over the last 2 cm:
    // its centroid s − δ/3 out, on the quarter-chord line, (s − δ/3)/cos Λ
    // from the root along the spar, and its torque F·(x_ea − ¼)·c.
    const double delta = 0.02, force = 100.0;
    for (const double sweep : {0.0, 20.0, 39.0, -20.0}) {
        const halvane::aircraft::AircraftSpec wing = halvane::testing::flat(halvane::testing::tapered_wing(span, 1.0, 1.0, sweep));
        StructuralSettings settings;
        settings.stations_half = 21;
        settings.wing_mass = 0.0;
        settings.ei_tip = settings.ei_root;
        const VectorXd y = (VectorXd(3) << 0.0, s - delta, s).finished();
        const VectorXd lift = (VectorXd(3) << 0.0, 0.0, 2.0 * force / delta).finished();
        const StructuralCase r = LoadCaseSetup(wing, settings).solve("k", "K", y, lift);
        const double moment = force * (s - delta / 3.0), cos_sweep = std::cos(sweep * pi / 180.0);
        const double torque = force * (settings.elastic_axis - 0.25) * 1.0, sin_sweep = std::sin(sweep * pi / 180.0);
        const double stress = (moment / cos_sweep - torque * sin_sweep) * 0.5 * settings.spar_depth_ratio *
                              wing.thickness / (settings.ei_root / (settings.young_gpa * 1e9));
        const hv::Case c{"structure", "load cases",
                         "tip load, rectangular wing, sweep " + std::to_string(static_cast<int>(sweep)) + "°"};
        VALIDATE_RELATIVE(c, "largest bending stress [MPa]", r.max_stress_pa / 1e6,
                          hv::ref(stress / 1e6, "(F·s/cos Λ − T·sin Λ)·h/I, F at s − δ/3, T = F·(x_ea − ¼)·c"), 1e-9);
    }
    // A nose-down section (Cm0 −0.1 at 12 m/s) under the uniform lift: the
    // torque at the root is T = l·s·(x_ea − ¼)·c + q·c²·Cm0·s, and a wing
    // swept aft is bent further up by −T·sin Λ, one swept forward less.
    for (const double sweep : {30.0, -30.0}) {
        const halvane::aircraft::AircraftSpec wing = halvane::testing::flat(halvane::testing::tapered_wing(span, 1.0, 1.0, sweep));
        StructuralSettings settings;
        settings.stations_half = 21;
        settings.wing_mass = 0.0;
        settings.ei_tip = settings.ei_root;
        settings.cm0 = -0.1;
        const VectorXd y = VectorXd::LinSpaced(2, 0.0, s), lift = VectorXd::Constant(2, l);
        const StructuralCase r = LoadCaseSetup(wing, settings).solve("k", "K", y, lift);
        const double q = 0.5 * settings.rho * settings.speed * settings.speed, a = sweep * pi / 180.0;
        const double torque = l * s * (settings.elastic_axis - 0.25) * 1.0 + q * 1.0 * settings.cm0 * s;
        const double stress = (l * s * s / (2.0 * std::cos(a)) - torque * std::sin(a)) * 0.5 * settings.spar_depth_ratio *
                              wing.thickness / (settings.ei_root / (settings.young_gpa * 1e9));
        const hv::Case c{"structure", "load cases",
                         "uniform lift, rectangular wing, Cm0 −0.1 at 12 m/s, sweep " +
                             std::to_string(static_cast<int>(sweep)) + "°"};
        VALIDATE_RELATIVE(c, "root torque [N·m]", r.result.root_torque_right,
                          hv::ref(torque, "l·s·(x_ea − ¼)·c + q·c²·Cm0·s"), 1e-9);
        VALIDATE_RELATIVE(c, "largest bending stress [MPa]", r.max_stress_pa / 1e6,
                          hv::ref(stress / 1e6, "(l·s²/(2 cos Λ) − T·sin Λ)·h/I, statics about the swept spar"), 1e-9);
    }
}

// A gull half (heights 0, 0.1, 0.05, -0.1, 0.2 m out to 3 m) under normal
// forces and weights on its segments, against the moment of those forces
// about each station (Δy·Fz − Δz·Fy, the normal force N·(−sin Γ, cos Γ)):
// a panel running down pulls outboard, a panel above a lower station has a
// height arm of the other sign.
TEST(StructureWingBeam, GullWingAgainstTheStaticsOfItsForces) {
    const VectorXd y_half = (VectorXd(5) << 0, 0.8, 1.5, 2.5, 3.0).finished();
    const VectorXd z_half = (VectorXd(5) << 0, 0.1, 0.05, -0.1, 0.2).finished();
    const WingStructure beam = WingStructure::from_half_wing(y_half, VectorXd::Constant(5, 1e4),
                                                             VectorXd::Constant(5, 1e4), z_half);
    const VectorXd N = (VectorXd(8) << 5, 7, 11, 13, 17, 19, 23, 29).finished();
    const VectorXd W = (VectorXd(8) << 2, 1, 3, 2, 1, 4, 2, 3).finished();
    const VectorXd none = VectorXd::Zero(8);
    const StructureResult r = solve_structure(beam, {N, none, none, W});
    const VectorXd yc = beam.y_cp(), zc = beam.z_cp(), gamma = beam.dihedral_deg() * std::numbers::pi / 180.0;
    for (int station = 4; station < 8; ++station) {
        double moment = 0.0;
        for (int j = station; j < 8; ++j) {
            const double fy = -N[j] * std::sin(gamma[j]), fz = N[j] * std::cos(gamma[j]) - W[j];
            moment += (yc[j] - beam.y[station]) * fz - (zc[j] - beam.z[station]) * fy;
        }
        const double value = station == 4 ? r.root_bending_moment_right : r.bending_moment[station];
        const hv::Case c{"structure", "wing beam",
                         "gull half, heights 0 / 0.1 / 0.05 / -0.1 / 0.2 m, station y " + halvane::format_g(beam.y[station])};
        VALIDATE_RELATIVE(c, "bending moment [N·m]", value, hv::ref(moment, "statics: moments of the segment forces"),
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

namespace {

// The bending stress |M|·h/I at y of the right half wing, by statics of the
// lift line through the points (y, l) of the right half (the first point's
// lift held in to the root, run linearly to zero at the tip from a last point
// short of it) times the load factor, less the wing's weight in proportion to
// the chord: each piece's moment integrated by Simpson's rule, exact for it.
double statics_stress(const halvane::aircraft::AircraftSpec& a, const StructuralSettings& s, std::vector<double> y,
                      std::vector<double> l, double at) {
    const double half = 0.5 * a.span_m;
    if (y.front() > 0.0) y.insert(y.begin(), 0.0), l.insert(l.begin(), l.front());
    if (y.back() < half) y.push_back(half), l.push_back(0.0);
    // The tapered wing's chord is linear from root to tip.
    const double root = a.chord_at(0.0), tip = a.chord_at(1.0);
    const double per_area = s.wing_mass * 9.80665 * s.load_factor / (half * (root + tip));
    const auto weight = [&](double x) { return per_area * (root + (tip - root) * x / half) * (x - at); };
    double moment = -(half - at) / 6.0 * (weight(at) + 4.0 * weight(0.5 * (at + half)) + weight(half));
    for (size_t i = 0; i + 1 < y.size(); ++i) {
        const double u = std::max(y[i], at), v = y[i + 1];
        if (!(v > u)) continue;
        const auto f = [&](double x) { return (l[i] + (l[i + 1] - l[i]) * (x - y[i]) / (y[i + 1] - y[i])) * (x - at); };
        moment += s.load_factor * (v - u) / 6.0 * (f(u) + 4.0 * f(0.5 * (u + v)) + f(v));
    }
    const double e = at / half;
    const double h = 0.5 * s.spar_depth_ratio * a.thickness * a.chord_at(e);
    const double inertia = s.ei_root * std::pow(s.ei_tip / s.ei_root, e) / (s.young_gpa * 1e9);
    return std::fabs(moment) * h / inertia;
}

}  // namespace

// Each element carries the method's own lift: its integral over the element
// at its centroid, and past a last point short of the tip a lift running on
// to zero there. A lift taken at the element's middle and dropped to nothing
// beyond the last point left a Wickenheiser loading on a wing of taper 0.3
// 2 % under its own root stress at 51 stations, and put the lift of coarse
// elements at the wrong lever, under-reporting a loading that bends the wing
// down by its weight. The root stress and the largest one must be those of
// the statics of that lift, exactly where the elements resolve it (points at
// the stations, piecewise linear between).
TEST(StructureLoadCases, EachElementCarriesTheMethodsOwnLift) {
    struct Row {
        const char* what;
        const char* method;  // a lifting-line method run on the wing, or "" for the points below
        double taper, twist_deg, alpha_deg, load_factor, wing_mass;
        int stations;
        std::vector<double> y, lift;  // right half points of a given loading
        double tolerance;
    };
    // Points every 0.45 m from 0.15 m to the tip of a 6 m half wing, not at
    // the stations, a lift falling toward the tip.
    std::vector<double> off_y, off_lift;
    for (int k = 0; k <= 13; ++k) {
        off_y.push_back(0.15 + 0.45 * k);
        off_lift.push_back(30.0 * (1.0 - 0.7 * off_y.back() / 6.0));
    }
    // Points at the 11 stations of the half wing, a lift rising toward the
    // tip, and one falling.
    std::vector<double> on_y, rising, falling;
    for (int k = 0; k <= 10; ++k) {
        on_y.push_back(0.6 * k);
        rising.push_back(10.0 + 30.0 * k * k / 100.0);
        falling.push_back(40.0 - 30.0 * k * k / 100.0);
    }
    const std::vector<Row> rows = {
        {"Wickenheiser's lift, taper 0.3, its last point short of the tip, 51 stations per half", "wickenheiser", 0.3,
         0.0, 4.0, 2.0, 20.0, 51, {}, {}, 1e-6},
        {"Weissinger's lift, washout 4°, its last point short of the tip, 51 stations per half", "weissinger", 1.0,
         -4.0, 4.0, 2.0, 20.0, 51, {}, {}, 1e-6},
        {"lift points off the stations, the weight bending it down, 11 stations per half", "", 0.5, 0.0, 0.0, 2.5,
         60.0, 11, off_y, off_lift, 1e-6},
        {"lift points at the stations, rising toward the tip, 11 stations per half", "", 0.5, 0.0, 0.0, 1.5, 0.0, 11,
         on_y, rising, 1e-9},
        {"lift points at the stations, the weight bending it down, 11 stations per half", "", 1.0, 0.0, 0.0, 2.0, 70.0,
         11, on_y, falling, 1e-9},
    };
    for (const Row& row : rows) {
        halvane::aircraft::AircraftSpec a =
            halvane::testing::flat(halvane::testing::tapered_wing(12.0, 1.2, 1.2 * row.taper));
        a.twist_deg = row.twist_deg;
        StructuralSettings settings;
        settings.stations_half = row.stations;
        settings.alpha_deg = row.alpha_deg;
        settings.load_factor = row.load_factor;
        settings.wing_mass = row.wing_mass;
        settings.cm0 = 0.0;
        std::vector<double> y = row.y, lift = row.lift;
        VectorXd method_y = Eigen::Map<const VectorXd>(y.data(), static_cast<Eigen::Index>(y.size()));
        VectorXd method_lift = Eigen::Map<const VectorXd>(lift.data(), static_cast<Eigen::Index>(lift.size()));
        if (*row.method) {
            halvane::wing::SweepSettings run = sweep_settings(settings);
            run.keys = std::vector<std::string>{row.method};
            const std::vector<halvane::wing::MethodResult> succeeded = halvane::wing::run_sweep(a, run).succeeded();
            ASSERT_EQ(succeeded.size(), 1u) << row.what;
            method_y = succeeded.front().y;
            method_lift = succeeded.front().lift_per_length;
            y.clear(), lift.clear();
            std::vector<std::pair<double, double>> points;
            for (Eigen::Index i = 0; i < method_y.size(); ++i)
                if (method_y[i] >= 0.0) points.emplace_back(method_y[i], method_lift[i]);
            std::sort(points.begin(), points.end());
            for (const auto& [py, pl] : points) y.push_back(py), lift.push_back(pl);
            // The case is one of a last point short of the tip.
            ASSERT_LT(y.back(), 6.0 - 0.01) << row.what;
        }
        const StructuralCase r = LoadCaseSetup(a, settings).solve("k", "K", method_y, method_lift);
        const double root = statics_stress(a, settings, y, lift, 0.0);
        double largest = 0.0;
        for (int k = 0; k <= 3000; ++k) largest = std::max(largest, statics_stress(a, settings, y, lift, 6.0 * k / 3000));
        const double h = 0.5 * settings.spar_depth_ratio * a.thickness * 1.2;
        const double inertia = settings.ei_root / (settings.young_gpa * 1e9);
        const double root_reported = std::fabs(r.result.root_bending_moment_right) * h / inertia;
        const hv::Case c{"structure", "load cases", row.what};
        VALIDATE_RELATIVE(c, "root bending stress [MPa]", root_reported / 1e6,
                          hv::ref(root / 1e6, "statics of the lift line, M·h/I at the root"), row.tolerance);
        // The scan of the statics sees the peak only to its spacing; the
        // beam's own search must not come out below it.
        VALIDATE_RELATIVE(c, "largest bending stress [MPa]", r.max_stress_pa / 1e6,
                          hv::ref(largest / 1e6, "statics of the lift line, M·h/I scanned every 2 mm"),
                          std::max(row.tolerance, 1e-6));
        EXPECT_GE(r.max_stress_pa, largest * (1.0 - 1e-9)) << row.what;
    }
}

// Between two stations the beam spreads an element's lift linearly, with
// its resultant at its centroid: right at the stations, but where the lift
// line bends inside the element the moment there is the lift's own. A notch
// in the loading between two stations (a lift dipping and rising again, its
// points off the stations) bends the section inside it more than a linear
// spread does; with the stiffness falling outward the largest stress lies
// in that element, and read from the spread it came out up to 0.64 % under
// the statics of the lift. It must not fall below them.
TEST(StructureLoadCases, TheLargestStressFollowsTheLiftInsideAnElement) {
    struct Row {
        int stations;
        double notch, half_width, depth, peak_y, load_factor, dihedral;
    };
    const double span = 10.0, L = 5.0, l = 40.0;
    for (const Row& row : {Row{11, 3.75, 0.2, 0.9, 3.75, 1.0, 0.0}, Row{11, 4.2, 0.15, 1.0, 4.0, -2.0, 0.0},
                           Row{21, 3.9, 0.1, 0.8, 3.8, 2.5, 0.0}, Row{11, 3.75, 0.2, 0.9, 3.75, 1.0, 10.0}}) {
        halvane::aircraft::AircraftSpec a = halvane::testing::flat(halvane::testing::tapered_wing(span, 1.0, 1.0));
        a.dihedral_deg = a.dihedral_outer_deg = row.dihedral;
        StructuralSettings settings;
        settings.stations_half = row.stations;
        settings.wing_mass = 0.0;
        settings.cm0 = 0.0;
        settings.load_factor = row.load_factor;
        settings.ei_tip = settings.ei_root * std::exp(-2.0 * L / (L - row.peak_y));
        const std::vector<double> y{0.0, row.notch - row.half_width, row.notch, row.notch + row.half_width, L};
        const std::vector<double> lift{l, l, l * (1.0 - row.depth), l, l};
        const StructuralCase r = LoadCaseSetup(a, settings)
                                     .solve("k", "K", Eigen::Map<const VectorXd>(y.data(), 5),
                                            Eigen::Map<const VectorXd>(lift.data(), 5));
        // The dihedral lengthens every lever and force along the beam by
        // 1/cos Γ, the moment by 1/cos² Γ.
        const double cos_g = std::cos(row.dihedral * std::numbers::pi / 180.0);
        double largest = 0.0, stations = 0.0;
        for (int k = 0; k <= 20000; ++k)
            largest = std::max(largest, statics_stress(a, settings, y, lift, L * k / 20000) / (cos_g * cos_g));
        for (int k = 0; k < row.stations; ++k)
            stations =
                std::max(stations, statics_stress(a, settings, y, lift, L * k / (row.stations - 1)) / (cos_g * cos_g));
        // The peak lies between the stations, in the notched element.
        ASSERT_GT(largest, 1.002 * stations) << row.notch;
        char name[200];
        std::snprintf(name, sizeof name,
                      "uniform lift of 40 N/m notched %.0f %% at %.2f m (±%.2f m), EI falling outward, n %.1f, "
                      "dihedral %.0f°, %d stations per half",
                      100.0 * row.depth, row.notch, row.half_width, row.load_factor, row.dihedral, row.stations);
        const hv::Case c{"structure", "load cases", name};
        VALIDATE_RELATIVE(c, "largest bending stress [MPa]", r.max_stress_pa / 1e6,
                          hv::ref(largest / 1e6, "statics of the lift line, M·h/(I cos²Γ) scanned every 0.25 mm"), 1e-6);
        EXPECT_GE(r.max_stress_pa, largest * (1.0 - 1e-9)) << row.notch;
    }
}
