// The nonplanar minimum-induced-drag solver: worked geometry, influence and
// basis numbers; the planar free-air optimum against the elliptic loading
// (Munk/Prandtl); ground effect against Wieselsberger's formula; the
// deflection-limited optimum against a Fourier–Lagrange solution of the same
// problem; the beam against the cantilever closed form.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <string>
#include <numbers>
#include <vector>

#include "aircraft/dihedral_range.h"
#include "common/errors.h"
#include "panel/tr797_nonplanar.h"
#include "support/test_support.h"

namespace halvane::tr797 {
namespace {

constexpr double PI = std::numbers::pi;
using halvane::testing::error_message;

VectorXd vec(std::initializer_list<double> v) {
    VectorXd out(static_cast<Eigen::Index>(v.size()));
    Eigen::Index i = 0;
    for (double x : v) out[i++] = x;
    return out;
}

aircraft::AircraftSpec planar(double span = 13.4) {
    aircraft::AircraftSpec a;
    a.span_m = span;
    a.dihedral_deg = 0.0;
    a.dihedral_outer_deg = 0.0;
    return a;
}

// Induced drag of the minimum-drag loading L²/(π q b²) (Munk, Prandtl).
double elliptic_drag(double lift_n, double speed, double rho, double span) {
    return lift_n * lift_n / (PI * 0.5 * rho * speed * speed * span * span);
}

TEST(Tr797Geometry, WingHeightFollowsTheTwoStageDihedralAndTheDeflectionParabola) {
    const aircraft::AircraftSpec a;  // 13.4 m, break 0.55, 4° / 10°
    const VectorXd y = vec({0.0, 3.685, 6.7});
    const struct {
        double deflection;
        VectorXd expected;
    } cases[] = {{0.0, vec({0.0, 0.257680, 0.789306})}, {0.5, vec({0.0, 0.408930, 1.289306})}};
    for (const auto& c : cases) {
        const VectorXd z = wing_height(a, y, c.deflection);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(z[k], c.expected[k], 5e-7) << c.deflection << " " << k;
    }
    aircraft::AircraftSpec outer = a;
    outer.dihedral_break = -0.2;  // the whole wing on the outer dihedral
    EXPECT_NEAR(wing_height(outer, vec({6.7}), 0.0)[0], 6.7 * std::tan(10.0 * PI / 180.0), 1e-12);
    outer.dihedral_break = 1.5;  // the whole wing on the inner dihedral
    EXPECT_NEAR(wing_height(outer, vec({6.7}), 0.0)[0], 6.7 * std::tan(4.0 * PI / 180.0), 1e-12);
}

TEST(Tr797Geometry, InfluenceMatrixWorkedCases) {
    const struct {
        VectorXd y, z, phi, h;
        double ground;
        MatrixXd expected;
    } cases[] = {
        {vec({1.0}), vec({0.0}), vec({0.0}), vec({0.5}), 0.0, MatrixXd::Constant(1, 1, 0.594178)},
        {vec({1.0}), vec({0.0}), vec({0.0}), vec({0.5}), 1.0, MatrixXd::Constant(1, 1, 0.556109)},
        {vec({1.0}), vec({0.0}), vec({0.0}), vec({0.5}), -1.0, MatrixXd::Constant(1, 1, 0.594178)},
        {vec({0.5, 1.5}), vec({0.0, 0.0}), vec({0.0, 0.0}), vec({0.5, 0.5}), 0.0,
         (MatrixXd(2, 2) << 0.424413, -0.254648, -0.254648, 0.618431).finished()},
        {vec({0.5, 1.5}), vec({0.0, 0.2}), vec({0.0, 0.523599}), vec({0.5, 0.55}), 0.0,
         (MatrixXd(2, 2) << 0.424413, -0.242324, -0.235210, 0.558978).finished()},
    };
    for (const auto& c : cases) {
        const MatrixXd q = nonplanar_influence_matrix(c.y, c.z, c.phi, c.h, c.ground);
        ASSERT_EQ(q.rows(), c.expected.rows());
        EXPECT_LT((q - c.expected).cwiseAbs().maxCoeff(), 1e-6) << q;
    }
    int calls = 0;
    const MatrixXd empty =
        nonplanar_influence_matrix(VectorXd(), VectorXd(), VectorXd(), VectorXd(), 0.0, [&](int) { ++calls; }, 0, 100,
                          [&] { return ++calls > 0; });
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(calls, 0);
}

TEST(Tr797Geometry, InfluenceProgressAndStop) {
    const VectorXd y = VectorXd::LinSpaced(56, 0.05, 5.55);
    const VectorXd zero = VectorXd::Zero(56);
    const VectorXd h = VectorXd::Constant(56, 0.05);
    std::vector<int> seen;
    nonplanar_influence_matrix(y.head(3), zero.head(3), zero.head(3), h.head(3), 0.0, [&](int p) { seen.push_back(p); });
    EXPECT_EQ(seen, (std::vector<int>{33, 66, 100}));
    seen.clear();
    nonplanar_influence_matrix(y, zero, zero, h, 0.0, [&](int p) { seen.push_back(p); }, 0, 62);
    ASSERT_EQ(seen.size(), 56u);
    EXPECT_EQ(seen.front(), 1);
    EXPECT_EQ(seen.back(), 62);
    seen.clear();
    const std::string message = error_message([&] {
        nonplanar_influence_matrix(y, zero, zero, h, 0.0, [&](int p) { seen.push_back(p); }, 0, 100, [] { return true; });
    });
    EXPECT_EQ(message, STOP_TEXT);
    EXPECT_TRUE(seen.empty());
}

TEST(Tr797Geometry, BasisHatFunctionsWithSectionNodes) {
    const VectorXd y = vec({0.5, 1.5});
    const MatrixXd plain = basis_matrix(y, 2.0, 3);
    EXPECT_LT((plain - (MatrixXd(2, 3) << 0.25, 0.75, 0.0, 0.0, 0.0, 0.75).finished()).cwiseAbs().maxCoeff(),
              1e-12);
    const MatrixXd sections = basis_matrix(y, 2.0, 3, {0.5, 1.2, -0.3, 0.25});
    EXPECT_LT((sections - (MatrixXd(2, 5) << 0, 1, 0, 0, 0, 0, 0, 0, 0, 0.75).finished()).cwiseAbs().maxCoeff(),
              1e-12);
    // A position a little off an even node is a node of its own.
    EXPECT_EQ(basis_matrix(y, 2.0, 4, {0.3334}).cols(), 4);
}

TEST(Tr797Beam, UniformLoadMatchesTheCantileverClosedForm) {
    const int n = 56;
    const double length = 6.7, load = 50.0, ei = 3e5;
    VectorXd y(n);
    for (int i = 0; i < n; ++i) y[i] = (i + 0.5) * length / n;
    const BeamResponse beam = beam_response(y, VectorXd::Constant(n, length / n), VectorXd::Constant(n, load), ei);
    EXPECT_NEAR(beam.shear[0], load * length, 1e-9);
    const double exact = load * std::pow(length, 4) / (8.0 * ei);
    EXPECT_NEAR(beam.deflection[n - 1], exact, 0.015 * exact);
    // Deflection curve w(y) = q y²(6L² − 4Ly + y²)/(24EI) along the span.
    for (int i = 0; i < n; i += 11) {
        const double yi = y[i];
        const double w = load * yi * yi * (6 * length * length - 4 * length * yi + yi * yi) / (24 * ei);
        EXPECT_NEAR(beam.deflection[i], w, 0.015 * exact) << i;
    }
}

TEST(Tr797Optimum, PlanarFreeAirIsTheEllipticLoading) {
    const aircraft::AircraftSpec wing = planar();
    const NonplanarResult coarse = optimize_nonplanar(wing);
    EXPECT_GE(coarse.span_efficiency, 0.995);  // ten basis nodes gave 0.9755
    EXPECT_LE(coarse.span_efficiency, 1.0);
    EXPECT_EXACT(coarse.ground_reduction_percent, 0.0);
    EXPECT_EXACT(coarse.structural_multiplier, 0.0);

    NonplanarSettings fine;
    fine.panels = 140;
    fine.basis_nodes = 24;
    const NonplanarResult r = optimize_nonplanar(wing, fine);
    EXPECT_GE(r.span_efficiency, 0.99);
    EXPECT_LE(r.span_efficiency, 1.0 + 1e-9);
    EXPECT_NEAR(r.lift_n, 97.0 * GRAVITY, 1e-9 * r.lift_n);
    const double ideal = elliptic_drag(r.lift_n, 7.5, 1.184, 13.4);
    EXPECT_NEAR(r.induced_drag_n, ideal, 0.015 * ideal);
    // Within 1 % of the root value over the inner 90 % of the half span.
    for (Eigen::Index i = 0; i < r.y.size(); ++i) {
        if (r.y[i] > 0.9 * 6.7) break;
        EXPECT_NEAR(r.circulation[i], r.elliptical[i], 0.01 * r.elliptical[0]) << i;
    }
}

// A model's wing of a few decimetres is planar and elliptic like any other
// (its half span was taken as at least 0.2 m while the area stayed its own:
// e 1.77 at 0.3 m of span, 63.7 at 0.05 m).
TEST(Tr797Optimum, APlanarWingOfAnySpanIsAtMostElliptic) {
    for (double span : {0.05, 0.1, 0.3, 0.5}) {
        aircraft::AircraftSpec wing = planar();
        wing.span_m = span;
        const NonplanarResult r = optimize_nonplanar(wing);
        EXPECT_GE(r.span_efficiency, 0.995) << span;
        EXPECT_LE(r.span_efficiency, 1.0 + 1e-9) << span;
    }
}

TEST(Tr797Optimum, MoreNodesThanHalfThePanelsKeepAPlanarWingAtMostElliptic) {
    const struct {
        int panels, nodes;
    } cases[] = {{20, 28}, {20, 70}, {40, 40}, {56, 70}};
    for (const auto& c : cases) {
        NonplanarSettings s;
        s.panels = c.panels;
        s.basis_nodes = c.nodes;
        const NonplanarResult r = optimize_nonplanar(planar(), s);
        EXPECT_LE(r.span_efficiency, 1.0 + 1e-9) << c.panels << " panels, " << c.nodes << " nodes";
        EXPECT_GE(r.span_efficiency, 0.98) << c.panels << " panels, " << c.nodes << " nodes";
    }
}

// Planform sections are nodes of the loading; near the tip one would give
// the tip panel a circulation of its own, whose discrete drag runs below the
// elliptic optimum (e 1.009 with a section at 0.99 of the half span).
TEST(Tr797Optimum, PlanformSectionsNearTheTipKeepAPlanarWingAtMostElliptic) {
    const struct {
        int panels;
        std::vector<double> sections;
    } cases[] = {{56, {0.99}},
                 {56, {0.98}},
                 {56, {0.5, 0.95, 0.96, 0.97, 0.98, 0.99, 0.995}},
                 {20, {0.96}},
                 {20, {0.9, 0.95, 0.975}}};
    for (const auto& c : cases) {
        aircraft::AircraftSpec wing = planar();
        std::vector<aircraft::PlanformStation> stations{{0.0, 1.0, 0}};
        for (double eta : c.sections) stations.push_back({eta, 1.0, 0});
        stations.push_back({1.0, 1.0, 0});
        wing.set_planform_sections(stations);
        NonplanarSettings s;
        s.panels = c.panels;
        s.basis_nodes = c.panels / 2;
        const NonplanarResult r = optimize_nonplanar(wing, s);
        const std::string name = std::to_string(c.panels) + " panels, last section " +
                                 std::to_string(c.sections.back());
        EXPECT_LE(r.span_efficiency, 1.0 + 1e-9) << name;
        EXPECT_GE(r.span_efficiency, 0.98) << name;
        EXPECT_NEAR(r.lift_n, s.lift_kgf * GRAVITY, 1e-6 * r.lift_n) << name;
    }
}

TEST(Tr797Optimum, SpanEfficiencyDependsOnTheShapeOnly) {
    aircraft::AircraftSpec base;  // the default glider with its dihedral
    const double e = optimize_nonplanar(base).span_efficiency;
    NonplanarSettings heavy, fast, thin;
    heavy.lift_kgf = 150.0;
    fast.speed_mps = 12.0;
    thin.rho = 0.9;
    for (const NonplanarSettings& s : {heavy, fast, thin}) {
        EXPECT_NEAR(optimize_nonplanar(base, s).span_efficiency, e, 1e-9);
    }
    aircraft::AircraftSpec scaled = base;
    scaled.span_m *= 2.0;
    scaled.root_chord_m *= 2.0;
    scaled.tip_chord_m *= 2.0;
    scaled.planform_json.clear();
    base.planform_json.clear();
    EXPECT_NEAR(optimize_nonplanar(scaled).span_efficiency, optimize_nonplanar(base).span_efficiency, 1e-9);
    aircraft::AircraftSpec anhedral = base;
    anhedral.dihedral_deg = -base.dihedral_deg;
    anhedral.dihedral_outer_deg = -base.dihedral_outer_deg;
    EXPECT_NEAR(optimize_nonplanar(anhedral).span_efficiency, optimize_nonplanar(base).span_efficiency, 1e-9);
}

TEST(Tr797Optimum, LiftCountsTheVerticalPartOfSlantedPanels) {
    // Panels spaced evenly along the two-stage dihedral line: their
    // projected widths carry the lift.
    aircraft::AircraftSpec wing;
    wing.dihedral_outer_deg = 30.0;
    const NonplanarResult r = optimize_nonplanar(wing);
    const DihedralLine line(wing, 6.7);
    double lift = 0.0;
    for (Eigen::Index i = 0; i < r.circulation.size(); ++i) {
        const double dy = line.y_at((i + 1) / 56.0) - line.y_at(i / 56.0);
        lift += 2.0 * 1.184 * 7.5 * r.circulation[i] * dy;
    }
    EXPECT_NEAR(lift, 97.0 * GRAVITY, 1e-9 * lift);
    EXPECT_NEAR(r.lift_n, lift, 1e-9 * lift);
}

TEST(Tr797Geometry, PanelsFollowTheDihedralLineByItsLength) {
    // A winglet of 75° outboard of 0.9 of the half span is 30 % of the line:
    // 17 of the 56 panels, where panels even in y gave it six (and e 7 %
    // below the optimum).
    aircraft::AircraftSpec wing;
    wing.dihedral_deg = 0.0;
    wing.dihedral_outer_deg = 75.0;
    wing.dihedral_break = 0.9;
    const NonplanarResult r = optimize_nonplanar(wing);
    EXPECT_EQ((r.y.array() > 0.9 * 6.7).count(), 17);
    const DihedralLine line(wing, 6.7);
    const double inner = 0.9 * 6.7, outer = 0.1 * 6.7 / std::cos(75.0 * PI / 180.0);
    EXPECT_NEAR(line.y_at(0.5 * inner / (inner + outer)), 0.45 * 6.7, 1e-12);
    EXPECT_NEAR(line.y_at((inner + 0.5 * outer) / (inner + outer)), 0.95 * 6.7, 1e-12);
    EXPECT_EXACT(line.y_at(1.0), 6.7);  // the tip by construction
    EXPECT_EXACT(line.y_at(0.0), 0.0);
}

TEST(Tr797Optimum, GroundEffectMatchesWieselsberger) {
    NonplanarSettings s;
    s.panels = 140;
    s.basis_nodes = 24;
    const struct {
        double h_over_b, elliptic_percent;
    } cases[] = {{0.1, 48.4}, {0.2, 29.1}};
    for (const auto& c : cases) {
        s.ground_height_m = c.h_over_b * 13.4;
        const NonplanarResult r = optimize_nonplanar(planar(), s);
        const double sigma = (1.0 - 1.32 * c.h_over_b) / (1.05 + 7.4 * c.h_over_b);
        EXPECT_GE(r.ground_reduction_percent, c.elliptic_percent) << c.h_over_b;
        EXPECT_NEAR(r.ground_reduction_percent, 100.0 * sigma, 3.0) << c.h_over_b;
        EXPECT_GT(r.span_efficiency, 1.0);
    }
}

// Close to the ground the drag is held to the lattice converged in panels
// (400): a wing nearer the ground than half a panel's width (0.12 m with the
// default 56 panels) is refused, where 56 panels gave 9 % too little drag at
// 0.03 m and 53 % at 0.01 m; at and above it the drag is within 1 %.
TEST(Tr797Optimum, GroundCloserThanHalfAPanelIsRefused) {
    const struct {
        double height;
        int panels;
        bool refused;
    } cases[] = {{0.01, 56, true}, {0.03, 56, true}, {0.03, 140, false}, {0.07, 56, false}, {0.2, 56, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " m, " + std::to_string(c.panels) + " panels");
        NonplanarSettings s;
        s.ground_height_m = c.height;
        s.panels = c.panels;
        s.basis_nodes = c.panels / 2;
        if (c.refused) {
            EXPECT_EQ(error_message([&] { optimize_nonplanar(planar(), s); }), GROUND_WITHIN_HALF_PANEL);
            continue;
        }
        NonplanarSettings fine = s;
        fine.panels = 400;
        fine.basis_nodes = 200;
        const double converged = optimize_nonplanar(planar(), fine).induced_drag_n;
        EXPECT_NEAR(optimize_nonplanar(planar(), s).induced_drag_n, converged, 0.01 * converged);
    }
}

// Fourier–Lagrange optimum of the deflection-limited planar wing: Γ =
// Σ A_n sin nθ (odd n), y = s cos θ; drag, lift and the tip deflection of the
// cantilever (influence y²(3s − y)/(6EI) of a load at y) in closed forms or
// quadrature; the two constraints solved by Lagrange multipliers.
double fourier_lagrange_drag(double lift, double speed, double rho, double s, double ei, double limit) {
    const int modes = 301;
    const int quad = 6000;
    std::vector<int> ns;
    for (int n = 1; n <= modes; n += 2) ns.push_back(n);
    const Eigen::Index m = static_cast<Eigen::Index>(ns.size());
    VectorXd lift_row = VectorXd::Zero(m), tip_row = VectorXd::Zero(m), hdiag(m);
    lift_row[0] = rho * speed * s * PI / 2.0;  // L = ρV∫Γdy over both halves
    for (Eigen::Index k = 0; k < m; ++k) hdiag[k] = rho * PI * ns[k] / 4.0;  // D = ½ Σ hdiag A_n²
    for (int q = 0; q < quad; ++q) {  // midpoint rule in θ over the right half
        const double theta = (q + 0.5) * (PI / 2.0) / quad;
        const double y = s * std::cos(theta);
        const double weight = y * y * (3.0 * s - y) / (6.0 * ei) * s * std::sin(theta) * (PI / 2.0) / quad;
        for (Eigen::Index k = 0; k < m; ++k) tip_row[k] += rho * speed * std::sin(ns[k] * theta) * weight;
    }
    MatrixXd kkt = MatrixXd::Zero(m + 2, m + 2);
    kkt.topLeftCorner(m, m) = (2.0 * hdiag).asDiagonal();
    kkt.block(0, m, m, 1) = lift_row;
    kkt.block(0, m + 1, m, 1) = tip_row;
    kkt.block(m, 0, 1, m) = lift_row.transpose();
    kkt.block(m + 1, 0, 1, m) = tip_row.transpose();
    VectorXd rhs = VectorXd::Zero(m + 2);
    rhs[m] = lift;
    rhs[m + 1] = limit;
    const VectorXd a = kkt.fullPivLu().solve(rhs).head(m);
    return 0.5 * a.cwiseProduct(a).dot(hdiag);
}

TEST(Tr797Optimum, DeflectionLimitIsAnActiveEquality) {
    NonplanarSettings s;
    s.panels = 140;
    s.basis_nodes = 24;
    s.structural = true;
    // The wing tip (y = 6.7 m) lies beyond the outermost panel centre; the
    // unloaded end runs straight at the outermost slope.
    auto tip_of = [](const NonplanarResult& r) {
        const Eigen::Index last = r.y.size() - 1;
        return r.bending[last] + r.bending_angle_deg[last] * PI / 180.0 * (6.7 - r.y[last]);
    };
    for (double limit : {0.035, 0.030}) {
        s.max_tip_deflection_m = limit;
        const NonplanarResult r = optimize_nonplanar(planar(), s);
        EXPECT_NEAR(tip_of(r), limit, 1e-9);
        EXPECT_NEAR(r.tip_deflection_m, limit, 1e-9);
        EXPECT_LT(r.bending[r.bending.size() - 1], limit);
        EXPECT_NEAR(r.lift_n, 97.0 * GRAVITY, 1e-9 * r.lift_n);
        EXPECT_NE(r.structural_multiplier, 0.0);
        const double reference = fourier_lagrange_drag(97.0 * GRAVITY, 7.5, 1.184, 6.7, 3e5, limit);
        EXPECT_NEAR(r.induced_drag_n, reference, 0.01 * reference) << limit;
    }
    EXPECT_NEAR(fourier_lagrange_drag(97.0 * GRAVITY, 7.5, 1.184, 6.7, 3e5, 0.035), 58.13, 0.05);
    EXPECT_NEAR(fourier_lagrange_drag(97.0 * GRAVITY, 7.5, 1.184, 6.7, 3e5, 0.030), 69.11, 0.05);

    // At the usual 56 panels the tip, 6 cm beyond the outermost centre, is
    // held to the limit too.
    s.panels = 56;
    s.basis_nodes = 28;
    s.max_tip_deflection_m = 0.035;
    const NonplanarResult usual = optimize_nonplanar(planar(), s);
    EXPECT_NEAR(tip_of(usual), 0.035, 1e-9);
    EXPECT_NEAR(usual.tip_deflection_m, 0.035, 1e-9);

    // A limit the free optimum keeps is not imposed.
    s.basis_nodes = 10;
    s.max_tip_deflection_m = 5.0;
    const NonplanarResult kept = optimize_nonplanar(planar(), s);
    s.structural = false;
    const NonplanarResult free = optimize_nonplanar(planar(), s);
    EXPECT_EXACT(kept.structural_multiplier, 0.0);
    EXPECT_EXACT(kept.circulation, free.circulation);
    EXPECT_EXACT(kept.condition_number, free.condition_number);
}

TEST(Tr797Optimum, ZeroLiftGivesZeroEverywhere) {
    NonplanarSettings s;
    s.lift_kgf = 0.0;
    const NonplanarResult r = optimize_nonplanar(aircraft::AircraftSpec{}, s);
    for (const VectorXd* a : {&r.circulation, &r.elliptical, &r.bending, &r.shear_force, &r.induced_angle_deg}) {
        EXPECT_EXACT(a->cwiseAbs().maxCoeff(), 0.0);
    }
    for (double v : {r.lift_n, r.induced_drag_n, r.cl, r.cdi, r.span_efficiency, r.ground_reduction_percent}) {
        EXPECT_EXACT(v, 0.0);
    }
}

TEST(Tr797Optimum, ProgressOrderAndStops) {
    std::vector<int> seen;
    optimize_nonplanar(aircraft::AircraftSpec{}, {}, [&](int p) { seen.push_back(p); });
    ASSERT_EQ(seen.size(), 56u + 1u + 56u + 1u);
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[55], 62);
    EXPECT_EQ(seen[56], 70);
    EXPECT_EQ(seen[57], 70);
    EXPECT_EQ(seen[112], 95);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    for (int stop_at : {0, 60}) {  // the first row, and a row of the free-air matrix
        int asked = 0;
        seen.clear();
        EXPECT_EQ(error_message([&] {
                      optimize_nonplanar(aircraft::AircraftSpec{}, {}, [&](int p) { seen.push_back(p); },
                                         [&] { return asked++ == stop_at; });
                  }),
                  STOP_TEXT);
        EXPECT_TRUE(seen.empty() || seen.back() < 100);
    }
}

TEST(Tr797Optimum, RefusesBadInput) {
    NonplanarSettings nan_lift, zero_speed, negative_rho, infinite_ei;
    nan_lift.lift_kgf = std::nan("");
    zero_speed.speed_mps = 0.0;
    negative_rho.rho = -1.0;
    infinite_ei.ei_nm2 = INFINITY;
    NonplanarSettings low;
    low.ground_height_m = 0.5;
    // Past MAX_PANELS, refused before the dense influence matrix is made (the
    // count is compared before it is truncated).
    NonplanarSettings fine_half, fine_one;
    fine_half.panels = MAX_PANELS + 0.5;
    fine_one.panels = MAX_PANELS + 1.0;
    aircraft::AircraftSpec anhedral;
    anhedral.dihedral_outer_deg = -10.0;  // the tips dip 0.26 m below the break
    const struct {
        NonplanarSettings settings;
        aircraft::AircraftSpec airframe;
        const char* needle;
    } cases[] = {{nan_lift, {}, "有限"},
                 {zero_speed, {}, "正の値"},
                 {negative_rho, {}, "正の値"},
                 {infinite_ei, {}, "有限"},
                 {fine_half, {}, "半翼パネル数が大きすぎます"},
                 {fine_one, {}, "半翼パネル数が大きすぎます"},
                 {low, [] {
                      aircraft::AircraftSpec a;
                      a.dihedral_deg = -4.0;
                      a.dihedral_outer_deg = -10.0;
                      return a;
                  }(), "地面"}};
    for (const auto& c : cases) {
        const std::string message = error_message([&] { optimize_nonplanar(c.airframe, c.settings); });
        EXPECT_NE(message.find(c.needle), std::string::npos) << message;
    }
    EXPECT_NO_THROW(optimize_nonplanar(anhedral, low));  // 0.26 m down is still above 0.5 m of ground

    // A dihedral line at ±90° has no shape (a tip 1e16 m high): refused,
    // inner or outer; 89° is a tall winglet, and solved.
    for (auto [inner, outer] : {std::pair{4.0, 90.0}, {4.0, -90.0}, {90.0, 10.0}, {4.0, 120.0}}) {
        aircraft::AircraftSpec steep;
        steep.dihedral_deg = inner;
        steep.dihedral_outer_deg = outer;
        EXPECT_EQ(error_message([&] { optimize_nonplanar(steep); }),
                  std::string("TR-797: ") + aircraft::DIHEDRAL_RANGE_MESSAGE)
            << inner << " " << outer;
    }
    aircraft::AircraftSpec tall;
    tall.dihedral_outer_deg = 89.0;
    EXPECT_TRUE(std::isfinite(optimize_nonplanar(tall).span_efficiency));
    // Outer panels hanging 573 times their length below a short wing that
    // bends 1.4 m up give a drag form that is not positive: refused, where
    // the drag was shown as 0 and e as 2e15.
    aircraft::AircraftSpec hanging = aircraft::glider_airframe();
    hanging.span_m = 0.5;
    hanging.dihedral_outer_deg = -89.9;
    NonplanarSettings bent;
    bent.tip_deflection_m = 1.4;
    EXPECT_EQ(error_message([&] { optimize_nonplanar(hanging, bent); }), DRAG_NOT_POSITIVE);
}

TEST(Tr797Csv, LayoutBomCrLfAndNumberText) {
    const NonplanarResult r = optimize_nonplanar(aircraft::AircraftSpec{});
    NonplanarResult odd = r;
    odd.induced_drag_n = std::nan("");
    odd.cdi = 1e-5;
    odd.lift_n = 12.0;
    const std::string text = nonplanar_csv(odd);
    ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
    std::vector<std::string> rows;
    for (std::size_t at = 3, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
        rows.push_back(text.substr(at, end - at));
    }
    EXPECT_EQ(text.size() >= 2 ? text.substr(text.size() - 2) : "", "\r\n");
    ASSERT_EQ(rows.size(), 65u);
    EXPECT_EQ(rows[0], "TR-797 非平面翼最適設計 地面効果（鏡像法）対応");
    EXPECT_EQ(rows[1], "揚力[N],12.0");
    EXPECT_EQ(rows[2], "誘導抗力[N],nan");
    EXPECT_EQ(rows[4], "CDi,1e-05");
    EXPECT_EQ(rows[7], "");
    EXPECT_EQ(rows[8].rfind("y[m],z[m],循環[m2/s],", 0), 0u);
    // Every station value reads back to the same double.
    std::size_t comma = rows[9].find(',');
    EXPECT_EXACT(std::stod(rows[9].substr(0, comma)), r.y[0]);
    EXPECT_EQ(std::count(rows[64].begin(), rows[64].end(), ','), 8);
}

}  // namespace
}  // namespace halvane::tr797
