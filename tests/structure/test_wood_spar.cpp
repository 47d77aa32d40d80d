#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/errors.h"
#include "structure/wood_spar.h"

using namespace halvane::structure;

namespace {

std::vector<std::pair<double, double>> rectangular(double semi_span_mm, double chord_mm, int n) {
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < n; ++i) out.emplace_back(semi_span_mm * i / (n - 1), chord_mm);
    return out;
}

std::vector<std::pair<double, double>> tapered(int n = 18) {
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < n; ++i) out.emplace_back(8500.0 * i / (n - 1), 1320.0 - 840.0 * i / (n - 1));
    return out;
}

}  // namespace

TEST(WoodSparTables, PlywoodWeightAndMaterials) {
    EXPECT_DOUBLE_EQ(plywood_weight(1.0), 900.0);
    EXPECT_DOUBLE_EQ(plywood_weight(1.25), 1100.0);
    EXPECT_DOUBLE_EQ(plywood_weight(0.3), 540.0);
    EXPECT_DOUBLE_EQ(plywood_weight(4.0), 2100.0);
    EXPECT_TRUE(std::isnan(plywood_weight(NAN)));

    ASSERT_EQ(FLANGE_MATERIALS.size(), 6u);
    SparInputs fresh;
    EXPECT_EQ(fresh.flange_material, FLANGE_MATERIALS.front());
    EXPECT_EXACT(fresh.web_shear_modulus, 350.0);
    EXPECT_FALSE(fresh.alpha_of_cl);
    EXPECT_TRUE(fresh.stations.empty());
    const LoadCase c("A", "A", 1.0, 1.0);
    EXPECT_TRUE(std::isnan(c.alpha_deg) && std::isnan(c.center_of_pressure));
    EXPECT_EXACT(c.cl, 0.0);
}

TEST(WoodSparEnvelope, WorkedExample) {
    EXPECT_NEAR(stall_speed(100, 18, 1.59), 7.477, 5e-4);
    const auto cases = flight_envelope(100, 18, 1.59, 2.0, 1.0, 14.0, 11.0);
    ASSERT_EQ(cases.size(), 6u);
    const std::vector<std::pair<std::string, double>> expected = {
        {"A", 1.59}, {"D", 0.4535}, {"Do", 0.0}, {"C", 0.7346}, {"Vs1G", 1.59}, {"Vd1G", 0.4535}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(cases[i].key, expected[i].first);
        EXPECT_NEAR(cases[i].cl, expected[i].second, 5e-5) << cases[i].key;
    }
    EXPECT_NEAR(cases[0].speed, 10.574, 5e-4);

    // Absent (zero) dive and cruise speeds take 1.87 and 1.47 times Vs.
    const auto defaulted = flight_envelope(100, 18, 1.59);
    EXPECT_NEAR(defaulted[1].speed, 13.982, 5e-4);
    EXPECT_NEAR(defaulted[3].speed, 10.991, 5e-4);

    // Degenerate input never divides by zero.
    EXPECT_EXACT(stall_speed(0, 18, 1.59), 0.0);
    EXPECT_TRUE(std::isfinite(stall_speed(100, 0, 0)));
    EXPECT_LT(flight_envelope(100, 18, 1.59, -1.0)[0].cl, -1e6);
}

TEST(WoodSparEnvelope, OutlineRunsThroughManoeuvringPoint) {
    const auto [upper, lower] = envelope_outline(100, 18, 1.59, 2.0, -1.0, 14.0);
    ASSERT_EQ(upper.size(), 42u);
    EXPECT_EXACT(upper.front(), std::make_pair(0.0, 0.0));
    const double va = stall_speed(100, 18, 1.59) * std::sqrt(2.0);
    EXPECT_NEAR(upper[39].first, va, 1e-12);
    EXPECT_NEAR(upper[39].second, 2.0, 1e-12);
    EXPECT_EXACT(upper[40], std::make_pair(14.0, 2.0));
    EXPECT_EQ(lower.size(), 3u);
    EXPECT_EQ(envelope_outline(100, 18, 1.59, 2.0, 0.0, 14.0).second.size(), 2u);
    EXPECT_EQ(envelope_outline(100, 18, 1.59, 2.0, 1.0, 14.0, 1).first.size(), 4u);
}

TEST(WoodSparPolar, SimplePolarAndAxes) {
    const auto p = simple_polar();
    EXPECT_NEAR(p.alpha_of(0.0), -3.0, 1e-12);
    EXPECT_NEAR(p.alpha_of(0.4), 0.6476, 5e-5);
    EXPECT_NEAR(p.alpha_of(1.0), 6.1189, 5e-5);
    EXPECT_NEAR(p.drag_of(0.0), 0.0152, 1e-12);
    EXPECT_NEAR(p.drag_of(1.4), 0.032, 1e-12);
    EXPECT_TRUE(std::isfinite(simple_polar(-3.0, 0.0).alpha_of(0.5)));

    LoadCase c("C", "C", 10, 1);
    c.cl = 1.0;
    resolve_axes(c, 5.0, 0.02, -0.12, 0.37);
    EXPECT_NEAR(c.cn, 0.99794, 5e-6);
    EXPECT_NEAR(c.ct, -0.06723, 5e-6);
    EXPECT_NEAR(c.cm_axis, 0.0, 1e-12);
    EXPECT_NEAR(c.center_of_pressure, 0.37, 1e-12);
    c.cl = 1e-9;
    resolve_axes(c, 5.0, 0.02, -0.12, 0.37);
    EXPECT_TRUE(std::isnan(c.center_of_pressure));
}

TEST(WoodSparPolar, TableIsOrderFreeClampsAndIgnoresPostStallBranch) {
    // A run past stall: CL peaks at 12° and falls again.
    const std::vector<double> alpha = {-4, 0, 4, 8, 12, 16, 20};
    const std::vector<double> cl = {-0.1, 0.35, 0.8, 1.2, 1.4, 1.1, 0.9};
    const std::vector<double> cd = {0.012, 0.01, 0.011, 0.015, 0.025, 0.08, 0.15};
    const auto p = polar_from_table(alpha, cl, cd);
    // Descending rows give the same functions.
    const auto q = polar_from_table({alpha.rbegin(), alpha.rend()}, {cl.rbegin(), cl.rend()}, {cd.rbegin(), cd.rend()});
    double previous = -1e9;
    for (double x = -0.2; x <= 1.5; x += 0.05) {
        const double a = p.alpha_of(x);
        EXPECT_EXACT(a, q.alpha_of(x));
        EXPECT_GE(a, previous) << x;  // α rises with CL, never jumps to the stalled branch
        EXPECT_LE(a, 12.0);
        previous = a;
    }
    EXPECT_DOUBLE_EQ(p.alpha_of(1.0), 6.0);
    EXPECT_DOUBLE_EQ(p.drag_of(1.2), 0.015);
    EXPECT_DOUBLE_EQ(p.alpha_of(3.0), 12.0);   // clamped, no extrapolation
    EXPECT_DOUBLE_EQ(p.drag_of(-1.0), 0.012);
    EXPECT_TRUE(std::isnan(p.alpha_of(NAN)));
}

TEST(WoodSparHelpers, PanelsSumsAndChart) {
    const ArrayXd st = (ArrayXd(3) << 0, 1000, 2000).finished();
    const auto [area, mac] = _panel_values(st, (ArrayXd(3) << 1000, 800, 600).finished());
    EXPECT_NEAR(area[0], 0.9, 1e-12);
    EXPECT_NEAR(area[1], 0.7, 1e-12);
    EXPECT_NEAR(mac[0], 903.7037, 5e-5);
    EXPECT_NEAR(mac[1], 704.7619, 5e-5);
    EXPECT_EXACT(area[2], 0.0);
    const ArrayXd sums = _cumulative_from_tip((ArrayXd(3) << 1, 2, 3).finished(), st);
    EXPECT_EXACT(sums[0], 3.0);
    EXPECT_EXACT(sums[1], 2.0);
    EXPECT_EXACT(sums[2], 0.0);
    const ArrayXd m = _moment_from_shear(sums, st);
    EXPECT_DOUBLE_EQ(m[0], 3.5);
    EXPECT_DOUBLE_EQ(m[1], 1.0);

    const std::vector<std::array<double, 3>> chart = {
        {0.0, 0.0, 0.0}, {0.1, 0.109443, 0.055601}, {0.15, 0.174709, 0.092514}, {0.24, 0.323179, 0.204217}};
    for (const auto& [x, u, l] : chart) {
        EXPECT_NEAR(flange_ratio(x).first, u, 5e-6);
        EXPECT_NEAR(flange_ratio(x).second, l, 5e-6);
    }
    EXPECT_TRUE(std::isnan(flange_ratio(0.2400001).first));
    // The chart is the flange force balance M = σc·B·Hu·(H − (Hu + Hl)/2).
    for (double x = 0.05; x <= 0.24; x += 0.01) {
        const auto [u, l] = flange_ratio(x);
        EXPECT_NEAR(u * (1.0 - (u + l) / 2.0), x, 0.011 * x) << x;  // the fit is good to about 1 %
    }
}

TEST(WoodSparSolve, RefusesBadStations) {
    SparInputs in;
    in.stations = {{0, 1000}, {1000, 900}};
    try {
        solve_spar(in);
        FAIL();
    } catch (const halvane::InvalidValue& e) {
        EXPECT_STREQ(e.what(), "ステーションは 3 点以上必要です");
    }
    in.stations = {{0, 1000}, {1000, 900}, {1000, 800}};
    EXPECT_THROW(solve_spar(in), halvane::InvalidValue);
    in.stations = {{0, 1000}, {1000, 900}, {2000, 0}};
    EXPECT_THROW(solve_spar(in), halvane::InvalidValue);
    in.stations = tapered();
    in.box_width_tip_mm = 0.0;
    EXPECT_THROW(solve_spar(in), halvane::InvalidValue);
    in.box_width_tip_mm = 20.0;
    in.stations.resize(3);
    EXPECT_NO_THROW(solve_spar(in));
}

TEST(WoodSparSolve, RectangularWingLoadsAreExact) {
    SparInputs in;
    in.stations = rectangular(8000, 1000, 17);
    in.wing_mass_kg = 8.0;
    const auto r = solve_spar(in);
    const double s = 8.0;  // m
    const double w = in.wing_mass_kg / s;  // kgf/m
    for (Eigen::Index i = 0; i < 17; ++i) {
        const double y = r.station_mm[i] / 1000.0;
        EXPECT_NEAR(r.weight_shear[i], w * (s - y), 1e-12);
        EXPECT_NEAR(r.weight_moment[i], w * (s - y) * (s - y) / 2.0, 1e-12);
    }
    // Every case keyed in order; tips free; Do (no load factor) has no relief.
    std::vector<std::string> keys;
    for (const auto& [key, loads] : r.cases) {
        keys.push_back(key);
        EXPECT_EXACT(loads.shear_n[16], 0.0);
        EXPECT_EXACT(loads.torque[16], 0.0);
        EXPECT_EXACT(r.twist_deg.at(key)[0], 0.0);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "D", "Do", "C", "Vs1G", "Vd1G"}));
    EXPECT_TRUE((r.cases.at("Do").net_shear == r.cases.at("Do").shear_n).all());
    EXPECT_EXACT(r.deflection_mm[0], 0.0);
    // The air load of case A on the half wing: n·W times the half wing's share of S.
    const double half_area = 8.0 * 1.0;
    const auto& a = r.cases.at("A");
    EXPECT_NEAR(a.shear_n[0], a.load_case.load_factor * in.mass_kg * half_area / in.area_m2 * a.load_case.cn /
                                  a.load_case.cl, 1e-9);
}

TEST(WoodSparSolve, DeflectionTwistAndMassMatchClosedForms) {
    // A constant section: rectangular wing, constant flange and box width,
    // flanges held at the minimum thickness everywhere.
    SparInputs in;
    const int n = 80;
    in.stations = rectangular(8000, 1200, n);
    in.flange_width_root_mm = in.flange_width_tip_mm = 60.0;
    in.box_width_root_mm = in.box_width_tip_mm = 300.0;
    in.flange_min_mm = 30.0;
    in.box_web_thickness_mm = in.web_thickness_mm = 2.0;
    const auto r = solve_spar(in);
    ASSERT_TRUE((r.flange_upper == 30.0).all() && (r.flange_lower == 30.0).all());
    ASSERT_TRUE((r.box_width_mm == 300.0).all());
    const double L = 8000.0, H = r.height_mm[0], B = 60.0, b = 300.0, t = 2.0, G = 350.0;
    const auto& design = r.cases.at(r.design_case);

    // Uniform load w on a clamped beam: tip deflection w·L⁴/(8EI).
    in.deflection_load_factor = std::fabs(design.load_case.load_factor);
    const auto scaled = solve_spar(in);
    const double w = design.net_shear[0] / L;  // kgf/mm
    const double EI = in.flange_material.young * r.inertia_mm4[0];
    EXPECT_NEAR(scaled.deflection_mm[n - 1], w * std::pow(L, 4) / (8.0 * EI),
                1e-3 * std::fabs(w * std::pow(L, 4) / (8.0 * EI)));
    // Two flanges of 30 mm: I = B(Hu³ + Hl³)/12 + 2·B·30·(gap/2)².
    const double gap = H - 30.0;
    EXPECT_NEAR(r.inertia_mm4[0], B * 2 * 27000.0 / 12.0 + 2 * B * 30.0 * gap * gap / 4.0, 1e-6 * r.inertia_mm4[0]);

    // Case Do carries torque only (zero lift, no weight relief): Bredt–Batho
    // twist θ' = T/(4A²)·∮ds/(G·t) over the whole box wall 2H + 2b, with the
    // torque falling linearly to the tip.
    const auto& dive = r.cases.at("Do");
    ASSERT_NEAR(dive.net_shear.abs().maxCoeff(), 0.0, 1e-12);
    const double T0 = dive.torque[0] * 1000.0;  // kgf·mm
    const double A = H * b;
    const double expected = T0 * L / 2.0 * (2.0 * H + 2.0 * b) / (4.0 * A * A * G * t) * 180.0 / std::numbers::pi;
    EXPECT_NEAR(r.twist_deg.at("Do")[n - 1], expected, 0.02 * std::fabs(expected));

    // Mass = volume × specific gravity.
    EXPECT_NEAR(r.flange_mass_kg, in.flange_material.gravity * B * 60.0 * L / 1e6, 1e-9);
    EXPECT_NEAR(r.web_mass_kg, H * L / 1e6 * plywood_weight(2.0) / 1000.0, 1e-9);
    EXPECT_NEAR(r.box_mass_kg, (2 * b + H) * L / 1e6 * plywood_weight(2.0) / 1000.0, 1e-9);
}

TEST(WoodSparSolve, FlangesStayWithinBothAllowablesForEveryWood) {
    for (const auto& wood : FLANGE_MATERIALS) {
        SparInputs in;
        in.stations = tapered();
        in.flange_material = wood;
        in.flange_min_mm = 1.0;
        const auto r = solve_spar(in);
        for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i) {
            if (!(r.strength_ratio[i] <= 0.24)) continue;
            const double gap = r.height_mm[i] - 0.5 * (r.flange_upper[i] + r.flange_lower[i]);
            const double force = r.ultimate_moment[i] * 1000.0 / gap;  // kgf in each flange
            EXPECT_LE(force / (r.flange_width_mm[i] * r.flange_upper[i]), wood.compress * (1 + 1e-9)) << wood.name << i;
            EXPECT_LE(force / (r.flange_width_mm[i] * r.flange_lower[i]), wood.tensile * (1 + 1e-9)) << wood.name << i;
        }
    }
}

TEST(WoodSparSolve, PastTheChartAdoptsTheChartEndAndWarnsOnce) {
    SparInputs in;
    in.stations = tapered();
    in.flange_width_root_mm = 8.0;
    in.flange_width_tip_mm = 4.0;
    const auto r = solve_spar(in);
    int past = 0;
    for (Eigen::Index i = 0; i < r.station_mm.size(); ++i) {
        if (r.strength_ratio[i] <= 0.24) continue;
        ++past;
        EXPECT_TRUE(std::isnan(r.flange_upper_min[i]) && std::isnan(r.flange_lower_min[i]));
        EXPECT_NEAR(r.flange_upper[i], std::max(0.323179 * r.height_mm[i] * in.flange_margin, in.flange_min_mm), 1e-3);
        EXPECT_GT(r.flange_upper[i], in.flange_min_mm);
    }
    EXPECT_GT(past, 0);
    EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(),
                         "曲げ強度 M/(σc·B·H²) が 0.24 を超える断面があります。フランジ幅か桁高さを増やしてください。"),
              1);
}
