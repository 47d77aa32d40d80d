#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "common/errors.h"
#include "structure/aeroelastic_tables.h"
#include "structure/angles.h"
#include "structure/cfrp_case.h"

using namespace halvane::structure;
using halvane::InvalidValue;
using halvane::aircraft::AircraftSpec;

namespace {

// A flat, untwisted, straight-tapered wing without dihedral.
AircraftSpec flat_wing() {
    AircraftSpec a;
    a.camber = 0.0;
    a.twist_deg = 0.0;
    a.dihedral_deg = 0.0;
    a.dihedral_outer_deg = 0.0;
    a.sweep_deg = 0.0;
    return a;
}

// Lift-weighted chordwise centre of pressure of the right-half panels, as a
// fraction of the local chord behind the local leading edge.
double centre_of_pressure(const std::vector<AeroPanel>& panels, const VLMGeometry& g) {
    double moment = 0.0, lift = 0.0;
    for (const AeroPanel& p : panels) {
        const Eigen::Vector3d f = p.application_point();
        if (f.y() < 0.0) continue;
        moment += p.force.z() * (f.x() - g.xle(f.y())) / g.chord(f.y());
        lift += p.force.z();
    }
    return moment / lift;
}

}  // namespace

TEST(CfrpCase, UnknownMethodsAreRefusedByName) {
    const AircraftSpec a = flat_wing();
    for (const std::string key : {"vortex_ring", "Katz", "", "panel"}) {
        try {
            external_solution(key, a, CFRPSettings{});
            FAIL() << key;
        } catch (const InvalidValue& e) {
            EXPECT_EQ(std::string(e.what()), "未対応の空力解析法です: " + key);
        }
    }
    CFRPSettings s;
    s.aero_solver = "panel";
    EXPECT_THROW(calculate_cfrp_case("wingbox", a, s), InvalidValue);
}

TEST(CfrpCase, AdapterPanelsCarryTheLiftAtTheQuarterChord) {
    const AircraftSpec a = flat_wing();
    const CFRPSettings s;
    const VLMGeometry g = cfrp_vlm_geometry(a, s);
    const double q = 0.5 * s.rho * s.speed * s.speed;
    const double area = 0.5 * a.span_m * (a.root_chord_m + a.tip_chord_m);

    const ExternalSolution qv = qvlm_solution(a, s);
    ASSERT_EQ(qv.panels.size() % 2, 0u);
    double lift = 0.0;
    for (std::size_t k = 0; k < qv.panels.size(); k += 2) {
        const AeroPanel &r = qv.panels[k], &l = qv.panels[k + 1];
        Eigen::Matrix<double, 4, 3> mirrored = r.corners;
        mirrored.col(1) *= -1.0;
        EXPECT_EXACT(l.corners, mirrored);
        EXPECT_EXACT(l.force, r.force);
        EXPECT_EXACT(r.force.y(), 0.0);
        EXPECT_EXACT(r.corners.col(2).cwiseAbs().maxCoeff(), 0.0);  // no dihedral
        lift += 2.0 * r.force.dot(Eigen::Vector3d(-std::sin(4.0 * RAD), 0.0, std::cos(4.0 * RAD)));
    }
    // The strips' loads add up to the wing's lift (each strip taken at the
    // chord of its control station, against the method's own quadrature).
    EXPECT_NEAR(lift / (q * area), qv.coefficients.CL, 0.02 * qv.coefficients.CL);
    // A flat wing's load acts at the quarter chord.
    EXPECT_NEAR(centre_of_pressure(qv.panels, g), 0.25, 0.01);

    const ExternalSolution kz = katz_solution(a, s);
    const auto& raw = std::get<halvane::wing::katz::KatzVLMResult>(*kz.raw);
    const int nx = raw.mesh->nx, ny = raw.mesh->ny;
    ASSERT_EQ(kz.panels.size(), std::size_t(nx * ny));
    EXPECT_EQ(nx, s.nx);
    // Rings (i, j), (i, j + 1), (i + 1, j + 1), (i + 1, j), row after row;
    // the root leading edge at the origin, so the first ring row of the root
    // section lies a quarter panel behind it.
    const AeroPanel& root = kz.panels[static_cast<std::size_t>(ny / 2)];
    EXPECT_NEAR(root.corners(0, 1), 0.0, 1e-12);
    EXPECT_NEAR(root.corners(0, 0), 0.25 * a.root_chord_m / nx, 1e-9);
    EXPECT_NEAR(root.corners(0, 2), 0.0, 1e-9);
    EXPECT_EXACT(root.corners.row(1), kz.panels[static_cast<std::size_t>(ny / 2 + 1)].corners.row(0));
    EXPECT_EXACT(root.corners.row(3), kz.panels[static_cast<std::size_t>(ny + ny / 2)].corners.row(0));
    EXPECT_EXACT(*root.force_point, (0.5 * (root.corners.row(0) + root.corners.row(1))).transpose());
    EXPECT_NEAR(centre_of_pressure(kz.panels, g), 0.25, 0.01);
}

// A wing whose dihedral breaks: the lattice's and the strips' tips stand as
// high as the loft's, inner angle inboard of the break, outer one outboard.
TEST(CfrpCase, LatticeAndStripsRiseWithBothDihedralStages) {
    AircraftSpec a = flat_wing();
    a.span_m = 10.0;
    a.dihedral_deg = 2.0;
    a.dihedral_outer_deg = 10.0;
    a.dihedral_break = 0.55;
    const double tip_height = 5.0 * 0.55 * std::tan(2.0 * RAD) + 5.0 * 0.45 * std::tan(10.0 * RAD);
    const CFRPSettings s;

    const SteadyVortexRingVLM lattice(cfrp_vlm_geometry(a, s));
    const int tip = lattice.span_points() - 1;
    for (int i = 0; i < lattice.chord_points(); ++i) {
        EXPECT_NEAR(lattice.vertex(tip, i).z(), tip_height, 1e-12) << i;
        EXPECT_NEAR(lattice.vertex(0, i).z(), tip_height, 1e-12) << i;  // the left tip
    }

    const ExternalSolution qv = qvlm_solution(a, s);
    double highest = 0.0, lowest = tip_height;
    for (const AeroPanel& p : qv.panels) {
        highest = std::max(highest, p.corners.col(2).maxCoeff());
        lowest = std::min(lowest, p.corners.col(2).minCoeff());
    }
    EXPECT_NEAR(highest, tip_height, 1e-12);
    EXPECT_NEAR(lowest, 0.0, 1e-12);
}

TEST(CfrpCase, LoadsReachTheRightHalfStructureWhole) {
    const AircraftSpec a = flat_wing();
    const CFRPSettings s;
    const VLMGeometry g = cfrp_vlm_geometry(a, s);
    const auto [mesh, fixed] = cfrp_structure("wingbox", a, g, cfrp_material(s), s);
    for (const std::string method : {"katz", "qvlm"}) {
        const ExternalSolution sol = external_solution(method, a, s);
        Eigen::Vector3d right = Eigen::Vector3d::Zero(), mapped = Eigen::Vector3d::Zero();
        for (const AeroPanel& p : sol.panels)
            if (p.application_point().y() >= 0.0) right += p.force;
        const VectorXd F = map_aero_panels_to_structure(mesh, sol.panels, {"upper_skin", "lower_skin"}, s.neighbors);
        for (Eigen::Index n = 0; n < F.size(); n += DOFS_PER_NODE) mapped += F.segment<3>(n);
        EXPECT_LT((mapped - right).norm(), 1e-9 * right.norm()) << method;
    }
}

TEST(CfrpCase, TwistFeedbackTurnsATrailingEdgeRiseNoseDown) {
    const AircraftSpec a;  // the default glider, twisted and cambered
    CFRPSettings s;
    s.aero_solver = "qvlm";
    s.model_type = "tube";
    s.tube_xc = 0.05;  // the tube ahead of the load: the trailing edge rises
    s.relaxation = 1.0;
    const auto [mesh, fixed] = cfrp_structure("tube", a, cfrp_vlm_geometry(a, s), cfrp_material(s), s);

    s.max_iterations = 1;
    const ExternalCoupling one = external_coupling("qvlm", mesh, fixed, a, s);
    ASSERT_EQ(one.coupled.iterations, 1);
    EXPECT_EXACT(one.coupled.records(0, 0), 1.0);
    EXPECT_EXACT(one.coupled.records(0, 1), one.rigid.CL);
    const auto spanwise = spanwise_structural_distribution(mesh, one.coupled.U);
    const double tip = spanwise(spanwise.rows() - 1, 3) * DEG;
    ASSERT_GT(tip, 0.0);
    EXPECT_DOUBLE_EQ(one.coupled.records(0, 3), tip * RAD * 0.5 * a.span_m);
    EXPECT_DOUBLE_EQ(one.coupled.records(0, 4), max_node_translation(one.coupled.U));

    // A small relaxation makes a small step, not a settled twist: the first
    // pass leaves the fed-back twist a whole tip twist from the structure's.
    {
        CFRPSettings slow = s;
        slow.relaxation = 0.02;
        slow.tolerance = 0.05 * one.coupled.records(0, 3);
        slow.max_iterations = 3;
        const ExternalCoupling c = external_coupling("qvlm", mesh, fixed, a, slow);
        EXPECT_FALSE(c.coupled.converged);
        EXPECT_EQ(c.coupled.iterations, 3);
    }

    s.max_iterations = 2;
    s.tolerance = 0.0;
    const ExternalCoupling two = external_coupling("qvlm", mesh, fixed, a, s);
    AircraftSpec turned = a;
    turned.twist_deg = a.twist_deg - tip;
    EXPECT_EXACT(two.coupled.records(1, 1), qvlm_solution(turned, s).coefficients.CL);
    EXPECT_LT(two.coupled.records(1, 1), one.rigid.CL);
    EXPECT_FALSE(two.coupled.converged);
    EXPECT_EXACT(a.twist_deg, AircraftSpec{}.twist_deg);  // the caller's airframe is left alone

    for (const auto& [relaxation, iterations] : {std::pair{0.0, 5}, std::pair{1.5, 5}, std::pair{0.5, 0}}) {
        s.relaxation = relaxation;
        s.max_iterations = iterations;
        EXPECT_THROW(external_coupling("qvlm", mesh, fixed, a, s), InvalidValue);
        EXPECT_THROW(calculate_cfrp_case("wingbox", a, s), InvalidValue);
    }
}

TEST(CfrpCase, ANaNIsNeverConverged) {
    // A density that is not a number gives loads and a structure that are not
    // numbers: the twist feedback diverges at once.
    const AircraftSpec a;
    CFRPSettings s;
    s.aero_solver = "qvlm";
    const auto [mesh, fixed] = cfrp_structure("tube", a, cfrp_vlm_geometry(a, s), cfrp_material(s), s);
    s.rho = NAN;
    const ExternalCoupling r = external_coupling("qvlm", mesh, fixed, a, s);
    EXPECT_FALSE(r.coupled.converged);
    EXPECT_EQ(r.coupled.convergence.state(), halvane::ConvergenceState::diverged);
    EXPECT_EQ(r.coupled.iterations, 1);
}

TEST(CfrpCase, PastTorsionalDivergenceTheTwistFeedbackHasNoBalance) {
    // A thin tube (eight plies of 0.05 mm) at 0.95 of the chord: the lift
    // acts far ahead of it. The structure's tip slope grows by 0.45 per
    // radian of fed-back twist at 12 m/s and by 5.0 at 40 m/s (Lan's
    // lattice), so the wing diverges in torsion near 18 m/s; there the
    // bounded arctangent twist met the load at 81° of tip twist, a CL of 3.8
    // and 40 m of displacement, and the loop called that converged. The
    // Katz–Plotkin lattice settles at 79°, where its lift has bent over and
    // the slope grows by only 0.67 a radian: the growth that tells is the one
    // about the airframe's own twist.
    const AircraftSpec a;
    for (const std::string method : {"katz", "qvlm"}) {
        for (const double speed : {12.0, 40.0}) {
            SCOPED_TRACE(method + " at " + std::to_string(speed) + " m/s");
            CFRPSettings s;
            s.aero_solver = method;
            s.speed = speed;
            s.tube_xc = 0.95;
            s.ply_mm = 0.05;
            s.max_iterations = 60;
            const CFRPCaseResult r = calculate_cfrp_case("tube", a, s);
            if (speed < 20.0) {
                EXPECT_TRUE(r.coupled.converged) << r.coupled.convergence.message();
            } else {
                EXPECT_FALSE(r.coupled.converged);
                EXPECT_EQ(r.coupled.convergence.state(), halvane::ConvergenceState::diverged)
                    << r.coupled.convergence.message();
                EXPECT_EQ(r.coupled.convergence.reason().rfind("ねじれ発散", 0), 0u) << r.coupled.convergence.reason();
            }
        }
    }
}

TEST(CfrpCase, LiftAheadOfTheBoxTwistsEveryLatticeNoseUp) {
    const AircraftSpec a;
    for (const std::string method : {"vortex_ring", "katz", "qvlm"}) {
        CFRPSettings s;
        s.aero_solver = method;
        s.speed = 40.0;  // loads that twist the wing visibly
        s.tolerance = 1e-6;
        s.relaxation = 0.5;
        const CFRPCaseResult r = calculate_cfrp_case("wingbox", a, s);
        EXPECT_EQ(r.aero_solver, method);
        EXPECT_EQ(r.aero_label, aero_label(method));
        EXPECT_EQ(r.model_label, "CFRP BOX桁（閉断面翼箱）");
        EXPECT_TRUE(r.coupled.converged) << method;
        EXPECT_EQ(r.coupled.records.rows(), r.coupled.iterations);
        EXPECT_EXACT(r.coupled.records(r.coupled.iterations - 1, 0), r.coupled.iterations);
        // The box's shear centre lies behind the quarter chord: the tip
        // turns nose-up (trailing edge down) and the wing lifts more.
        EXPECT_LT(r.tip_twist_deg(), 0.0) << method;
        EXPECT_GT(r.coupled.aero.CL, r.rigid.CL) << method;
        EXPECT_EXACT(r.max_displacement, max_node_translation(r.coupled.U));
        EXPECT_EQ(r.spanwise.rows(), 2 * s.structure_span + 1);  // corner and mid-side stations
        EXPECT_EQ(r.vlm != nullptr, method == "vortex_ring");
        if (method == "vortex_ring") {
            EXPECT_EXACT(r.rigid_cdi_trefftz, r.rigid_trefftz->CDi_trefftz);
            EXPECT_EXACT(r.coupled.aero.CL, r.coupled_lattice->aero.CL);
        } else {
            EXPECT_EXACT(r.rigid_cdi_trefftz, r.rigid.CDi);
            EXPECT_EXACT(r.flexible_cdi_trefftz, r.coupled.aero.CDi);
            EXPECT_NE(r.final_raw, r.rigid_raw);
        }
    }
    const CFRPCaseResult tube = calculate_cfrp_case("both", a, CFRPSettings{});
    EXPECT_EQ(tube.model_label, "CFRP薄肉円筒桁");
    EXPECT_EQ(tube.mesh.laminates.count("tube"), 1u);
}

TEST(CfrpCase, AStopBetweenPassesEndsTheCase) {
    const AircraftSpec a;
    for (const std::string method : {"vortex_ring", "qvlm"}) {
        CFRPSettings s;
        s.aero_solver = method;
        s.tolerance = 0.0;
        std::vector<int> seen;
        CouplingMonitor m;
        m.progress = [&](int pass, int max) {
            EXPECT_EQ(max, s.max_iterations);
            seen.push_back(pass);
        };
        m.cancel = [&] { return seen.size() == 2; };
        EXPECT_THROW(calculate_cfrp_case("wingbox", a, s, m), halvane::Cancelled);
        EXPECT_EQ(seen, (std::vector<int>{1, 2})) << method;
    }
}

// The default settings settle both preset airframes within their passes,
// each on the shape the structure gives its loads: with the relaxation
// taken to 1 and passes enough, the same lift.
TEST(CfrpCase, TheDefaultsSettleThePresetAirframes) {
    using halvane::aircraft::AircraftKind;
    for (const AircraftKind kind : {AircraftKind::Glider, AircraftKind::Hpa}) {
        const AircraftSpec a = halvane::aircraft::preset_airframe(kind);
        for (const std::string model : {"wingbox", "tube"}) {
            SCOPED_TRACE(a.label + " " + model);
            const CFRPSettings s;
            const CFRPCaseResult r = calculate_cfrp_case(model, a, s);
            EXPECT_TRUE(r.coupled.converged) << r.coupled.convergence.message();
            CFRPSettings full = s;
            full.relaxation = 1.0;
            full.max_iterations = 200;
            const CFRPCaseResult reference = calculate_cfrp_case(model, a, full);
            ASSERT_TRUE(reference.coupled.converged) << reference.coupled.convergence.message();
            EXPECT_NEAR(r.coupled.aero.CL, reference.coupled.aero.CL, 1e-4 * reference.coupled.aero.CL);
        }
    }
}
