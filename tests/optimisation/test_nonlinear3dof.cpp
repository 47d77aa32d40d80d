#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "common/language.h"
#include "flight/flight_model.h"
#include "optimisation/glide_fixtures.h"
#include "optimisation/multi_re_polar.h"
#include "optimisation/nonlinear3dof.h"
#include "support/nonlinear3dof_model_access.h"
#include "support/ulp_distance.h"

using namespace halvane;
using namespace halvane::optimisation;
using Eigen::ArrayXd;

namespace {

constexpr double PI = std::numbers::pi;

// cl = 2 pi alpha (+ cl0), cd = 0.01 + 0.02 cl^2, tabulated every degree over +-20.
std::shared_ptr<const wing::XfoilPolar> section_polar(double reynolds = 2e5, double cl0 = 0.0) {
    auto p = std::make_shared<wing::XfoilPolar>();
    p->airfoil_id = 7;
    p->name = "test";
    p->reynolds = reynolds;
    p->alpha_deg = ArrayXd::LinSpaced(41, -20.0, 20.0);
    p->cl = cl0 + 2.0 * PI * p->alpha_deg * PI / 180.0;
    p->cd = 0.01 + 0.02 * p->cl * p->cl;
    return p;
}

aircraft::AircraftSpec flat_airframe() {
    aircraft::AircraftSpec a;
    a.span_m = 12.0;
    a.twist_deg = -2.0;
    a.dihedral_deg = 0.0;
    a.dihedral_outer_deg = 0.0;
    a.dihedral_break = 0.5;
    return a;
}

std::vector<wing::SectionCase> two_cases(std::shared_ptr<const wing::XfoilPolar> inner,
                                         std::shared_ptr<const wing::XfoilPolar> outer) {
    wing::SectionCase a;
    a.panel = 1;
    a.eta_start = 0.0;
    a.eta_end = 0.5;
    a.airfoil_name = "A";
    a.polar = std::move(inner);
    wing::SectionCase b = a;
    b.panel = 2;
    b.eta_start = 0.5;
    b.eta_end = 1.0;
    b.airfoil_name = "B";
    b.polar = std::move(outer);
    return {a, b};
}

}  // namespace

TEST(GroundEffect, FactorOfHeightAndSpan) {
    for (auto [h, b, expected, tol] : {std::tuple{10.0, 10.0, 33.0 / 34.0, 1e-15}, std::tuple{1.0, 13.4, 0.402184, 1e-6},
                                       std::tuple{-1.0, 13.4, 0.402184, 1e-6}, std::tuple{10.0, 13.4, 0.955105, 1e-6},
                                       std::tuple{0.0, 13.4, 6.7275e-7, 1e-10}, std::tuple{1.0, 0.0, 0.99999999997, 1e-11}})
        EXPECT_NEAR(ground_effect_factor(h, b), expected, tol) << h << " " << b;
    double previous = 0.0;
    for (double h = 0.0; h < 50.0; h += 0.25) {
        const double f = ground_effect_factor(h, 13.4);
        EXPECT_GT(f, previous);
        EXPECT_LT(f, 1.0);
        previous = f;
    }
}

// The angle at each station is the slope of the wing's own loft there: the
// height that the one- or two-stage dihedral adds (a break at the root gives
// the whole half wing the outer angle).
TEST(GroundEffect, LocalDihedral) {
    aircraft::AircraftSpec a;
    a.dihedral_deg = 2.0;
    a.dihedral_outer_deg = 6.0;
    const ArrayXd eta = (ArrayXd(4) << 0.0, 0.5, 0.5001, 1.0).finished();
    const struct {
        double brk, at_half, beyond;
    } cases[] = {{0.5, 2.0, 6.0}, {1.0, 2.0, 2.0}, {0.0, 6.0, 6.0}, {0.25, 6.0, 6.0}};
    for (const auto& c : cases) {
        a.dihedral_break = c.brk;
        const ArrayXd d = local_dihedral_deg(a, eta);
        EXPECT_EXACT(d[1], c.at_half) << c.brk;
        EXPECT_EXACT(d[2], c.beyond) << c.brk;
        EXPECT_EXACT(d[3], c.beyond) << c.brk;
        const double half = 0.5 * a.span_m, step = 1e-4;
        for (const double at : {0.3, 0.75, 0.999}) {
            const double rise = aircraft::dihedral_rise(at * half + step, half, 2.0, 6.0, c.brk) -
                                aircraft::dihedral_rise(at * half - step, half, 2.0, 6.0, c.brk);
            const double slope_deg = std::atan(rise / (2.0 * step)) * 180.0 / std::numbers::pi;
            EXPECT_NEAR(local_dihedral_deg(a, ArrayXd::Constant(1, at))[0], slope_deg, 1e-6) << c.brk << " " << at;
        }
    }
}

// A flat wing with plain polars is the base strip wing. Under dihedral the
// strips lie on the projected span (a station's ratio is measured from the
// centre plane); a raised panel meets the air at cos Γ of the vertical-plane
// angle, its lift per projected width is vertical, and its profile drag acts
// on its own area, 1/cos Γ of the strip's.
TEST(GroundEffectWing, FlatEqualsBaseAndDihedralProjects) {
    aircraft::AircraftSpec a = flat_airframe();
    a.airfoil_blend_m = 0.4;
    const auto cases = two_cases(section_polar(), section_polar(2e5, 0.2));
    flight::DovuzeradoduWingModel base(a, flight::strip_sections(cases), 30);
    GroundEffectWingModel wing(a, cases, 30);
    for (int k = 0; k < 2; ++k) {
        const flight::StripWingLoads x = base.evaluate(15.0, 1.0, 0.0, 0.0, 1.2);
        const flight::StripWingLoads y = wing.evaluate(15.0, 1.0, 0.0, 0.0, 1.2);
        EXPECT_EXACT(x.lift, y.lift);
        EXPECT_EXACT(x.drag, y.drag);
        EXPECT_EQ(x.iterations, y.iterations);
    }

    // Without induced angles (ground factor 0), on a section whose lift is
    // linear in the angle through zero: the lift is cos Γ times the flat
    // wing's, the drag the profile drag of the panels' own areas.
    const auto symmetric = two_cases(section_polar(), section_polar());
    for (const double dihedral : {10.0, 30.0}) {
        aircraft::AircraftSpec bent = a;
        bent.dihedral_deg = bent.dihedral_outer_deg = dihedral;
        GroundEffectWingModel flat(a, symmetric, 30);
        GroundEffectWingModel tilted(bent, symmetric, 30);
        flat.ground_factor = tilted.ground_factor = 0.0;
        const flight::StripWingLoads f = flat.evaluate(15.0, 1.5, 0.0, 0.0, 1.2);
        const flight::StripWingLoads t = tilted.evaluate(15.0, 1.5, 0.0, 0.0, 1.2);
        EXPECT_GT(f.lift, 0.0);
        EXPECT_NEAR(t.lift / f.lift, std::cos(dihedral * PI / 180.0), 1e-12) << dihedral;
        const double q = 0.5 * 1.2 * (15.0 * 15.0 + 1.5 * 1.5);
        const double flat_profile = (q * flat.chord.array() * flat.dy.array() * flat.last_cd.array()).sum();
        const double own_areas = (q * tilted.chord.array() * tilted.dy.array() * tilted.last_cd.array() /
                                  tilted.cos_dihedral.array())
                                     .sum();
        EXPECT_NEAR(f.drag, flat_profile, 1e-9 * flat_profile);
        EXPECT_NEAR(t.drag, own_areas, 1e-9 * own_areas) << dihedral;
    }
}

// Munk's stagger theorem and the nonplanar optimum: a V-wing has the induced
// drag of its projected span (the optimum nonplanar loading gives e 1.002 at
// 10°), where dividing the induced angle by the mean cosine made its span
// efficiency cos³Γ of the flat wing's (0.956 at 10°, 0.652 at 30°).
TEST(GroundEffectWing, AVWingKeepsTheInducedDragOfItsProjectedSpan) {
    auto frictionless = std::make_shared<wing::XfoilPolar>(*section_polar());
    frictionless->cd.setZero();
    const auto cases = two_cases(frictionless, frictionless);
    const auto efficiency = [&](double dihedral) {
        aircraft::AircraftSpec a = flat_airframe();
        a.twist_deg = 0.0;
        a.dihedral_deg = a.dihedral_outer_deg = dihedral;
        GroundEffectWingModel wing(a, cases, 40);
        const flight::StripWingLoads loads = wing.evaluate(15.0, 1.0, 0.0, 0.0, 1.2);
        EXPECT_TRUE(loads.converged);
        return loads.cl * loads.cl / (PI * a.aspect_ratio() * loads.cd);
    };
    const double flat = efficiency(0.0);
    EXPECT_GT(flat, 0.95);
    for (const double dihedral : {10.0, 30.0}) EXPECT_NEAR(efficiency(dihedral) / flat, 1.0, 0.01) << dihedral;
}

// Sections with polars at several Reynolds numbers: a one-row table equals the
// plain polar (no blending at the junction); a table whose rows differ takes
// each strip's own Reynolds number.
TEST(GroundEffectWing, MultiReynoldsSections) {
    aircraft::AircraftSpec a = flat_airframe();
    a.airfoil_blend_m = 0.0;
    const auto plain = two_cases(section_polar(), section_polar(2e5, 0.2));
    auto multi = plain;
    multi[1].multi_re_polar = std::make_shared<MultiRePolar>(MultiRePolar::from_polars({*plain[1].polar}));
    multi[1].polar = nullptr;
    GroundEffectWingModel p(a, plain, 28);
    GroundEffectWingModel m(a, multi, 28);
    const flight::StripWingLoads x = p.evaluate(12.0, 0.5, 0.0, 0.0, 1.2);
    const flight::StripWingLoads y = m.evaluate(12.0, 0.5, 0.0, 0.0, 1.2);
    EXPECT_NEAR(x.lift, y.lift, 1e-9 * x.lift);
    EXPECT_NEAR(x.drag, y.drag, 1e-3 * x.drag);  // the quadratic cd resampled on the 61 angles

    // The outer rows at Re 1e4 (cl0 0) and 1e8 (cl0 1): the lift rises with
    // speed faster than V^2 because every strip's Re grows.
    auto graded = plain;
    graded[1].multi_re_polar =
        std::make_shared<MultiRePolar>(MultiRePolar::from_polars({*section_polar(1e4, 0.0), *section_polar(1e8, 1.0)}));
    GroundEffectWingModel g(a, graded, 28);
    g.ground_factor = 0.0;
    const double slow = g.evaluate(5.0, 0.0, 0.0, 0.0, 1.2).lift / 25.0;
    const double fast = g.evaluate(20.0, 0.0, 0.0, 0.0, 1.2).lift / 400.0;
    EXPECT_GT(fast, slow);

    auto missing = multi;
    missing[0].polar = nullptr;
    GroundEffectWingModel broken(a, missing, 28);
    EXPECT_THROW(broken.evaluate(12.0, 0.5, 0.0, 0.0, 1.2), InvalidValue);
}

TEST(TailForces, SlopeStallAndSwitch) {
    flight::ZephrimParams p;
    const double aspect = p.taspect();
    for (double f : {1.0, 0.5, 0.1}) {
        const double a0 = flight::LIFT_SLOPE;
        const double slope = a0 / (1.0 + a0 / (PI * aspect / f));
        const auto t = tail_forces_ground(p, 10.0, 0.0, 0.0, 0.05, 0.0, 0.0, f);
        EXPECT_NEAR(t[3], 0.05 * slope, 1e-14);
        EXPECT_NEAR(t[0], t[3] * 0.5 * p.rho * 100.0 * p.tarea(), 1e-12);
        EXPECT_NEAR(t[1], (p.tcd0 + t[3] * t[3] / (PI * aspect / f)) * 0.5 * p.rho * 100.0 * p.tarea(), 1e-12);
    }
    // Setting angle, downwash and pitch rate all lower the tail's angle.
    const auto shifted = tail_forces_ground(p, 10.0, 0.0, 0.2, 0.1, 2.0, 0.01);
    EXPECT_NEAR(shifted[2], (0.1 - 2.0 * PI / 180.0 - 0.01 - std::atan(p.lt() * 0.2 / 10.0)) * 180.0 / PI, 1e-12);
    EXPECT_DOUBLE_EQ(tail_forces_ground(p, 0.0, 3.0, 0.5, 0.1, 0.0, 0.0)[2], 0.1 * 180.0 / PI);
    // Stall drops the lift to 0.4 but keeps the induced drag of the unstalled cl.
    const double slope = flight::finite_wing_slope(aspect);
    const auto stalled = tail_forces_ground(p, 10.0, 0.0, 0.0, 1.5 / slope, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(stalled[3], 0.4);
    EXPECT_NEAR(stalled[1], (p.tcd0 + 2.25 / (PI * aspect)) * 0.5 * p.rho * 100.0 * p.tarea(), 1e-12);
    EXPECT_DOUBLE_EQ(tail_forces_ground(p, 10.0, 0.0, 0.0, -1.5 / slope, 0.0, 0.0)[3], -0.4);
    p.horizontal_tail_enabled = false;
    EXPECT_EXACT(tail_forces_ground(p, 10.0, 0.0, 0.0, 0.1, 0.0, 0.0), (std::array<double, 4>{0.0, 0.0, 0.0, 0.0}));
}

namespace {

using optimisation::testing::ConstantPolarWing;
using optimisation::testing::point_mass_params;

struct PointMassGlide {
    flight::ZephrimParams params = point_mass_params();
    aircraft::AircraftSpec airframe = flat_airframe();
    Nonlinear3DOFModel model(double cl, double cd, std::vector<wing::SectionCase> cases = {}) {
        return Nonlinear3DOFModel(params, airframe, std::make_unique<ConstantPolarWing>(cl, cd, params.warea()),
                                  std::move(cases), false);
    }
};

}  // namespace

TEST(GlideModel, KinematicsAndStep) {
    const Triple v{3.0, 1.0, 0.2};
    const Triple level = Nonlinear3DOFModelTestAccess::velocities({0.0, 0.0, 0.0}, v);
    EXPECT_EXACT(level, v);
    const Triple up = Nonlinear3DOFModelTestAccess::velocities({0.0, 0.0, PI / 2.0}, v);
    EXPECT_NEAR(up[0], 1.0, 1e-15);
    EXPECT_NEAR(up[1], -3.0, 1e-15);
    PointMassGlide g;
    Nonlinear3DOFModel m = g.model(0.8, 0.04);
    const auto [p, w] = m.rk4_step({1.0, -10.0, 0.1}, v, 0.0, 0.0, 0.0);
    EXPECT_EXACT(p, (Triple{1.0, -10.0, 0.1}));
    EXPECT_EXACT(w, v);
    // Ground effect off: the factor is exactly 1 at any height.
    EXPECT_EXACT(Nonlinear3DOFModelTestAccess::apply_ground_effect(m, 0.0), 1.0);
    EXPECT_EXACT(m.wing->ground_factor, 1.0);
    // At rest the wing and the dynamic pressure use 0.5 m/s.
    const auto f = m.wing_forces(0.0, 0.0, 0.0, 5.0);
    EXPECT_NEAR(f.lift, 0.8 * g.params.rho * 0.125 * g.params.warea(), 1e-12);
    EXPECT_EXACT(f.moment, 0.0);
    // Negative lift pitches the nose down when the neutral point lies behind
    // the centre of gravity, positive lift up.
    g.params.lhg = g.params.lhnw() - 0.1;
    for (double cl : {0.8, -0.8}) {
        Nonlinear3DOFModel s = g.model(cl, 0.0);
        const double q_dot = s.accelerations({0.0, -10.0, 0.0}, {10.0, 0.0, 0.0}, 0.0, 0.0).first[2];
        EXPECT_EQ(q_dot < 0.0, cl > 0.0) << cl;
    }
}

// Lift perpendicular to the path and no drag: h + V^2 / 2g is conserved.
TEST(GlideRun, EnergyHeightWithoutDrag) {
    PointMassGlide g;
    Nonlinear3DOFModel m = g.model(0.6, 0.0);
    GlideSettings s;
    s.launch_height_m = 100.0;
    s.max_time_s = 6.0;
    const Nonlinear3DOFResult r = simulate(m, s);
    ASSERT_EQ(r.time_s.size(), 301u);
    const double e0 = r.altitude_m[0] + r.speed_mps[0] * r.speed_mps[0] / (2.0 * g.params.g);
    double drift = 0.0;
    for (std::size_t i = 0; i < r.time_s.size(); ++i)
        drift = std::max(drift, std::abs(r.altitude_m[i] + r.speed_mps[i] * r.speed_mps[i] / (2.0 * g.params.g) - e0));
    EXPECT_LT(drift, 1e-6);
    EXPECT_LT(r.altitude_m.back(), 99.0);  // it did move
    EXPECT_FALSE(r.touchdown);
    EXPECT_NEAR(r.duration_s, 6.0, 1e-9);
    EXPECT_EQ(r.notes.front(), "⚠ 6 秒以内に着水しませんでした(計算打ち切り)。");
}

// Lanchester's phugoid: period pi sqrt(2) V / g, lightly damped by the drag,
// settling on the glide angle -atan(D / L).
TEST(GlideRun, PhugoidPeriodAndGlideAngle) {
    PointMassGlide g;
    const double cl = 0.8, cd = 0.04;
    Nonlinear3DOFModel m = g.model(cl, cd);
    const double trim = std::sqrt(2.0 * g.params.mass * g.params.g / (g.params.rho * g.params.warea() * cl));
    g.params.vel0 = 1.15 * trim;
    GlideSettings s;
    s.launch_height_m = 3000.0;
    s.max_time_s = 200.0;
    const Nonlinear3DOFResult r = simulate(m, s);
    std::vector<std::size_t> peaks;
    for (std::size_t i = 1; i + 1 < r.speed_mps.size(); ++i)
        if (r.speed_mps[i] > r.speed_mps[i - 1] && r.speed_mps[i] >= r.speed_mps[i + 1]) peaks.push_back(i);
    ASSERT_GE(peaks.size(), 5u);
    const double period = (r.time_s[peaks[4]] - r.time_s[peaks[0]]) / 4.0;
    EXPECT_NEAR(period, PI * std::sqrt(2.0) * trim / g.params.g, 0.1 * PI * std::sqrt(2.0) * trim / g.params.g);
    const double first = r.speed_mps[peaks[0]] - trim, second = r.speed_mps[peaks[1]] - trim;
    EXPECT_LT(second, first);
    EXPECT_GT(second, 0.5 * first);
    const std::size_t n = r.x_m.size();
    const double path = std::atan2(r.altitude_m[n - 1] - r.altitude_m[n - 2], r.x_m[n - 1] - r.x_m[n - 2]);
    EXPECT_NEAR(path, -std::atan(r.wing_cd.back() / r.wing_cl.back()), 1e-4);
}

TEST(GlideRun, StepsSamplesProgressAndStop) {
    PointMassGlide g;
    // Launched at the water: one sample at t = 0, no time-limit note; an
    // empty case list is reported.
    {
        Nonlinear3DOFModel m = g.model(0.8, 0.04);
        GlideSettings s;
        s.launch_height_m = 0.05;
        const Nonlinear3DOFResult r = simulate(m, s);
        EXPECT_EQ(r.time_s.size(), 1u);
        EXPECT_TRUE(r.touchdown);
        EXPECT_EXACT(r.distance_m, 0.0);
        EXPECT_EQ(r.notes, std::vector<std::string>{"⚠ XFOIL断面ポーラが未準備の区間があります。"});
    }
    // max_time / dt = 2.5 rounds to 2 steps (3 samples); below 0.5 to 1 step.
    for (auto [limit, samples] : {std::pair{0.05, 3u}, std::pair{0.005, 2u}, std::pair{0.07, 5u}}) {
        Nonlinear3DOFModel m = g.model(0.8, 0.04);
        GlideSettings s;
        s.max_time_s = limit;
        EXPECT_EQ(simulate(m, s).time_s.size(), samples) << limit;
    }
    // Progress on every tenth pass from the first; four evaluations of the
    // wing a pass (the sample's is the step's first stage).
    {
        auto cases = two_cases(section_polar(), nullptr);
        cases[1].airfoil_name = "NACA 0012";
        Nonlinear3DOFModel m = g.model(1.6, 0.04, cases);
        auto* wing = dynamic_cast<ConstantPolarWing*>(m.wing.get());
        std::vector<std::pair<int, std::string>> calls;
        GlideSettings s;
        s.max_time_s = 0.5;
        s.progress = [&](int step, int total, const std::string& text) {
            EXPECT_EQ(total, 25);
            calls.emplace_back(step, text);
        };
        const Nonlinear3DOFResult r = simulate(m, s);
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0], (std::pair<int, std::string>{0, "t = 0.00 s  x = 0.0 m  h = 10.00 m"}));
        EXPECT_EQ(calls[2].first, 20);
        EXPECT_EQ(wing->evaluations, 26 * 4);  // the last pass integrates too
        EXPECT_TRUE(r.stalled);
        EXPECT_EQ(r.section_labels, (std::vector<std::string>{"第1区間 A", "第2区間 NACA 0012"}));
        const auto lines = r.summary_lines();
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[3], "断面翼型: 第1区間 A / 第2区間 NACA 0012");
        EXPECT_EQ(lines[5], "⚠ 断面C_Lが1.55を超えた区間があり、失速している可能性があります。");
    }
    // A pending stop ends the run before the first sample.
    {
        Nonlinear3DOFModel m = g.model(0.8, 0.04);
        GlideSettings s;
        s.is_cancelled = [] { return true; };
        try {
            simulate(m, s);
            FAIL();
        } catch (const Cancelled& e) {
            EXPECT_STREQ(e.what(), "非線形3DOFの計算を停止しました");
        }
    }
    for (double dt : {0.0, -0.01, std::nan("")}) {
        Nonlinear3DOFModel m = g.model(0.8, 0.04);
        GlideSettings s;
        s.dt = dt;
        EXPECT_THROW(simulate(m, s), InvalidValue);
    }
    GlideSettings bad;
    bad.launch_height_m = INFINITY;
    Nonlinear3DOFModel m = g.model(0.8, 0.04);
    EXPECT_THROW(simulate(m, bad), InvalidValue);
    // A time limit that is no number would set no bound on the steps.
    for (double limit : {std::nan(""), double{INFINITY}, -double{INFINITY}}) {
        GlideSettings s;
        s.max_time_s = limit;
        EXPECT_THROW(simulate(m, s), InvalidValue) << limit;
    }
    // The strips' Reynolds numbers need a viscosity that is a positive number.
    for (double nu : {std::nan(""), 0.0, -1.5e-05, double{INFINITY}}) {
        GlideSettings s;
        s.viscosity = nu;
        EXPECT_THROW(simulate(m, s), InvalidValue) << nu;
    }
}

TEST(GlideResult, SummaryLines) {
    Nonlinear3DOFResult r;
    EXPECT_EQ(r.summary_lines(), std::vector<std::string>{"飛行距離 0.00 m  /  滞空時間 0.00 s"});
    r.distance_m = 123.456;
    r.duration_s = 15.5;
    r.speed_mps = {7.0, 8.256};
    r.pitch_deg = {-2.5, 0.0};
    r.wing_cl = {0.8, 1.2344};
    r.wing_cd = {0.02, 0.03456};
    const auto lines = r.summary_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "飛行距離 123.46 m  /  滞空時間 15.50 s");
    EXPECT_EQ(lines[1], "合成速度 7.00〜8.26 m/s  /  ピッチ角 -2.50〜+0.00 °");
    EXPECT_EQ(lines[2], "主翼C_L 0.800〜1.234  /  主翼C_D 0.0200〜0.0346");
}

// In English the window's summary reads in sentence case throughout: a
// capital opens each line and the items after a separator start small (it
// read "Flight Distance 123.46 m / flight time 15.50 s" and "… / Pitch
// Angle …"), as does the head of its planform list ("3 Panel Planform:").
TEST(GlideResult, TheSummaryReadsInSentenceCaseInEnglish) {
    Nonlinear3DOFResult r;
    r.distance_m = 123.456;
    r.duration_s = 15.5;
    r.speed_mps = {7.0, 8.256};
    r.pitch_deg = {-2.5, 0.0};
    r.wing_cl = {0.8, 1.2344};
    r.wing_cd = {0.02, 0.03456};
    set_current_language(LANG_EN);
    std::vector<std::string> english;
    for (const std::string& line : r.summary_lines()) english.push_back(tr(line));
    english.push_back(tr("3 段の平面形:"));
    set_current_language(LANG_JA);
    EXPECT_EQ(english, (std::vector<std::string>{"Flight distance 123.46 m / flight time 15.50 s",
                                                 "Resultant speed 7.00–8.26 m/s / pitch angle -2.50–+0.00 °",
                                                 "Wing C_L 0.800–1.234 / wing C_D 0.0200–0.0346",
                                                 "3-panel planform:"}));
}

// The default glider on a synthetic glider polar, from 10 m at trim speed,
// its tail set to settle on a trim (at the default setting it stalls, and
// there the wing iteration, not the step, sets the scatter): the touchdown
// distance interpolated to the water converges on that of a 0.005 s step as
// the step falls from the windows' coarsest (the lagged downwash keeps the
// scheme near first order, its error swinging by centimetres between the
// coarse steps: every step within 0.1 m of about 290, the 0.02 s step less
// than half as far off as the 0.16 s step), and the recorded distance lies
// within V dt of the path's crossing of 0.1 m.
TEST(GlideRun, TouchdownConvergesUnderStepRefinement) {
    const aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    flight::ZephrimParams params = flight::params_from_airframe(airframe, flight::EngineFlightSpec{});
    params.vel0 = flight::testing::trim_speed(params, 0.85);
    params.theta_deg0 = -3.0;
    params.tsetang = -4.0;
    const std::vector<wing::SectionCase> cases = optimisation::testing::glider_cases(airframe);
    std::vector<double> distances;
    for (double dt : {0.16, 0.08, 0.04, 0.02, 0.005}) {
        GlideSettings s;
        s.dt = dt;
        s.strips = 20;
        const Nonlinear3DOFResult r = simulate(params, airframe, cases, s);
        ASSERT_TRUE(r.touchdown);
        EXPECT_FALSE(r.stalled) << dt;
        const std::size_t n = r.x_m.size();
        const auto crossing = [&](double h) {
            const double f = (r.altitude_m[n - 2] - h) / (r.altitude_m[n - 2] - r.altitude_m[n - 1]);
            return r.x_m[n - 2] + f * (r.x_m[n - 1] - r.x_m[n - 2]);
        };
        EXPECT_LE(std::abs(r.distance_m - crossing(0.1)), r.speed_mps.back() * dt);
        distances.push_back(crossing(0.0));
    }
    std::vector<double> error;
    for (std::size_t k = 0; k + 1 < distances.size(); ++k) error.push_back(std::abs(distances[k] - distances.back()));
    EXPECT_GT(distances.back(), 250.0);
    EXPECT_LT(*std::max_element(error.begin(), error.end()), 0.1);
    EXPECT_LT(error[3], error[0] / 2);
}

// The half-step glide that checks a distance fails: the distance stays, is
// marked unverified with the failure, and never passes as checked; a stop
// during that glide ends the whole run as stopped.
TEST(GlideRun, AHalfStepCheckThatFailsLeavesTheDistanceUnverified) {
    const aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    flight::ZephrimParams params = flight::params_from_airframe(airframe, flight::EngineFlightSpec{});
    params.vel0 = flight::testing::trim_speed(params, 0.85);
    params.theta_deg0 = -3.0;
    const std::vector<wing::SectionCase> cases = optimisation::testing::glider_cases(airframe);
    GlideSettings s;
    s.dt = 0.08;
    s.strips = 20;
    int polls = 0;
    s.is_cancelled = [&] {
        ++polls;
        return false;
    };
    const Nonlinear3DOFResult full = simulate(params, airframe, cases, s);
    ASSERT_TRUE(full.touchdown);
    const int full_polls = polls;

    // The first poll past those of the full-step glide is one of the half-step glide.
    polls = 0;
    s.is_cancelled = [&] {
        if (++polls > full_polls) throw std::runtime_error("half-step glide broke");
        return false;
    };
    const Nonlinear3DOFResult r = simulate_checked(params, airframe, cases, s);
    EXPECT_NEAR(r.distance_m, full.distance_m, 1e-12 * full.distance_m);
    EXPECT_FALSE(r.step_converged);
    ASSERT_TRUE(r.half_step_distance_m.has_value());
    EXPECT_TRUE(std::isnan(*r.half_step_distance_m));
    ASSERT_FALSE(r.notes.empty());
    EXPECT_EQ(r.notes.back(),
              "⚠ 時間刻みを半分の 0.04 s にした検算が失敗しました。時間刻み 0.08 s の飛行距離は確かめられていません: "
              "half-step glide broke");

    polls = 0;
    s.is_cancelled = [&] { return ++polls > full_polls; };
    EXPECT_THROW(simulate_checked(params, airframe, cases, s), Cancelled);
}

// A short glide at the windows' coarse steps: the point-mass glider at trim
// from 1.5 m. A step travels several per cent of the distance, yet the
// distance and time of touchdown agree with the same glide flown at a fine
// step to within 0.5 %, and at any step with those at half the step.
TEST(GlideRun, ShortGlideTouchdownHoldsAtCoarseSteps) {
    PointMassGlide g;
    const double cl = 0.8;
    g.params.vel0 = std::sqrt(2.0 * g.params.mass * g.params.g / (g.params.rho * g.params.warea() * cl));
    const auto fly = [&](double dt) {
        Nonlinear3DOFModel m = g.model(cl, 0.04);
        GlideSettings s;
        s.launch_height_m = 1.5;
        s.dt = dt;
        const Nonlinear3DOFResult r = simulate(m, s);
        EXPECT_TRUE(r.touchdown) << dt;
        return r;
    };
    const Nonlinear3DOFResult reference = fly(0.001);
    for (double dt : {0.2, 0.15, 0.1}) {
        const Nonlinear3DOFResult coarse = fly(dt), half = fly(dt / 2.0);
        ASSERT_GT(g.params.vel0 * dt, 0.02 * reference.distance_m);
        EXPECT_NEAR(coarse.distance_m, reference.distance_m, 0.005 * reference.distance_m) << dt;
        EXPECT_NEAR(coarse.duration_s, reference.duration_s, 0.005 * reference.duration_s) << dt;
        EXPECT_NEAR(coarse.distance_m, half.distance_m, 0.005 * half.distance_m) << dt;
    }
}

// A state that stops being finite ends the glide with an error and no distance; a wing whose
// circulation iteration did not settle is named in the notes.
TEST(GlideRun, NonFiniteStateAndUnsettledWingAreReported) {
    PointMassGlide g;
    GlideSettings s;
    s.launch_height_m = 100.0;
    s.max_time_s = 2.0;
    {
        Nonlinear3DOFModel m = g.model(0.8, std::nan(""));
        try {
            simulate(m, s);
            ADD_FAILURE() << "a NaN drag glided";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "非線形3DOFの計算が発散しました（t = 0.02 s で状態量が有限値ではありません）");
        }
    }
    class UnsettledWing : public ConstantPolarWing {
    public:
        using ConstantPolarWing::ConstantPolarWing;
        flight::StripWingLoads evaluate(double u, double w, double a, double b, double rho) override {
            flight::StripWingLoads l = ConstantPolarWing::evaluate(u, w, a, b, rho);
            l.converged = false;
            return l;
        }
    };
    Nonlinear3DOFModel m(g.params, g.airframe, std::make_unique<UnsettledWing>(0.8, 0.04, g.params.warea()), {}, false);
    const Nonlinear3DOFResult r = simulate(m, s);
    EXPECT_NE(std::find(r.notes.begin(), r.notes.end(), "⚠ 主翼の循環分布の反復が収束しなかった時刻があります。"), r.notes.end());
}

namespace {

// A wing whose lift follows the angle of attack and stalls softly, with a
// drag polar: enough for the glide to pitch, phugoid and flare.
class SlopeWing : public GlideWing {
public:
    explicit SlopeWing(double area) : area_(area) {}
    flight::StripWingLoads evaluate(double u_air, double w_air, double, double, double rho) override {
        const double alpha = std::atan2(w_air, u_air);
        const double qs = 0.5 * rho * (u_air * u_air + w_air * w_air) * area_;
        flight::StripWingLoads l;
        l.cl = 0.35 + 5.2 * alpha - 6.0 * alpha * alpha;
        l.cd = 0.012 + 0.015 * l.cl * l.cl;
        l.lift = l.cl * qs;
        l.drag = l.cd * qs;
        l.section_cl_max = l.cl;
        l.converged = true;
        return l;
    }

private:
    double area_;
};

}  // namespace

// Captured from the shared scheme with the tail's downwash taken at each
// step's middle (every value printed with %.17g): a glide of the reference
// record with its tail from 12 m to the water; the stepping must give the
// same samples within 4 ULPs. The tail's lift coefficient is that of the
// downwash the step from the sample holds.
TEST(GlideRun, GlideMatchesTheCapturedScheme) {
    flight::ZephrimParams params = flight::vr36_params();
    params.theta_deg0 = 2.0;
    params.vel0 = 7.5;
    Nonlinear3DOFModel m(params, flat_airframe(), std::make_unique<SlopeWing>(params.warea()), {}, false);
    GlideSettings s;
    s.launch_height_m = 12.0;
    s.max_time_s = 120.0;
    const Nonlinear3DOFResult r = simulate(m, s);
    ASSERT_TRUE(r.touchdown);
    const std::size_t last = r.x_m.size() - 1;
    const std::vector<double> flown{r.x_m[last],       r.time_s[last],   r.x_m[last],  r.z_m[last],
                                    r.pitch_deg[last], r.speed_mps[last], r.alpha_deg[last / 2], r.tail_cl[last / 2],
                                    static_cast<double>(r.x_m.size())};
    static constexpr double captured[] = {
        204.81226279487527, 26.159999999999531, 204.81226279487527, -0.093874776975741744, -0.87977477664156645,
        7.8626178180238666, 2.4363318966100596, -0.19694899435704766, 1309.0};
    EXPECT_LE(halvane::testing::max_ulp_distance(flown, captured), 4u);
    // The touchdown lies between the last two samples.
    EXPECT_GT(r.distance_m, r.x_m[last - 1]);
    EXPECT_LT(r.distance_m, r.x_m[last]);
}

// The tail sees the downwash that left the wing 0.15 s before, on a tail arm
// of 0.15 s at the launch speed: at 0.1 s a step holds one and a half lags'
// worth of steps, which whole steps would round to 0.1 or 0.2 s. The
// distance approaches that of the glide at a step of 1/640 s at least in
// proportion to the step, from both launch attitudes.
TEST(GlideRun, DownwashLagConvergesAsTheStepHalves) {
    for (const double pitch_deg : {2.0, -3.0}) {
        flight::ZephrimParams params = flight::vr36_params();
        params.theta_deg0 = pitch_deg;
        params.vel0 = 7.5;
        params.lnwt = params.lhnw() + 0.15 * params.vel0;
        const auto fly = [&](double dt) {
            Nonlinear3DOFModel m(params, flat_airframe(), std::make_unique<SlopeWing>(params.warea()), {}, false);
            GlideSettings s;
            s.launch_height_m = 12.0;
            s.max_time_s = 120.0;
            s.dt = dt;
            const Nonlinear3DOFResult r = simulate(m, s);
            EXPECT_TRUE(r.touchdown) << dt;
            return r.distance_m;
        };
        const double converged = fly(1.0 / 640.0);
        double previous = std::abs(fly(0.2) - converged);
        for (const double dt : {0.1, 0.05, 0.025}) {
            const double error = std::abs(fly(dt) - converged);
            EXPECT_LT(error, previous / 2.0) << pitch_deg << " deg at " << dt << " s";
            previous = error;
        }
    }
}

// A glide launched nose up pitches down at once, and the wing's downwash
// takes 0.15 s to reach the tail. Each sample records the tail as the step
// from it flies it: with the wing's downwash of 0.15 s before the step's
// middle, linear in time between the recorded samples (the launch's before
// the first), and the forces of that tail give the accelerations the
// recorded path shows (central differences at a fine step).
TEST(GlideRun, SamplesRecordTheTailThatFlew) {
    for (const double pitch_deg : {4.0, -3.0}) {
        flight::ZephrimParams params = flight::vr36_params();
        params.theta_deg0 = pitch_deg;
        params.vel0 = 7.5;
        const double lag_s = 0.15;
        params.lnwt = params.lhnw() + lag_s * params.vel0;
        Nonlinear3DOFModel m(params, flat_airframe(), std::make_unique<SlopeWing>(params.warea()), {}, false);
        GlideSettings s;
        s.launch_height_m = 12.0;
        s.max_time_s = 0.6;
        s.dt = 0.001;
        const Nonlinear3DOFResult r = simulate(m, s);
        ASSERT_EQ(r.time_s.size(), 601u);
        const double tail_distance = std::abs(params.ltdash());
        std::vector<double> downwash;
        for (double cl : r.wing_cl) downwash.push_back(2.0 * cl / (PI * params.waspect()));
        // The downwash that left the wing at time `at`, of the samples up to k.
        const auto left_wing = [&](double at, std::size_t k) {
            if (at <= r.time_s[0]) return downwash[0];
            for (std::size_t i = 1; i <= k; ++i)
                if (at <= r.time_s[i]) {
                    const double share = (at - r.time_s[i - 1]) / (r.time_s[i] - r.time_s[i - 1]);
                    return downwash[i - 1] + share * (downwash[i] - downwash[i - 1]);
                }
            return downwash[k];
        };
        const auto state = [&](std::size_t k) {
            const double alpha = r.alpha_deg[k] * PI / 180.0;
            return std::pair{Triple{r.x_m[k], r.z_m[k], r.pitch_deg[k] * PI / 180.0},
                             Triple{r.speed_mps[k] * std::cos(alpha), r.speed_mps[k] * std::sin(alpha), 0.0}};
        };
        Nonlinear3DOFModel check(params, flat_airframe(), std::make_unique<SlopeWing>(params.warea()), {}, false);
        double largest_shift = 0.0;
        for (std::size_t k : {0u, 100u, 150u, 200u, 300u, 450u}) {
            auto [position, velocity] = state(k);
            std::optional<Triple> rates;
            if (k > 0) {
                const auto [before_p, before_v] = state(k - 1);
                const auto [after_p, after_v] = state(k + 1);
                velocity[2] = (after_p[2] - before_p[2]) / (2.0 * s.dt);
                rates = Triple{(after_v[0] - before_v[0]) / (2.0 * s.dt), (after_v[1] - before_v[1]) / (2.0 * s.dt),
                               (after_p[2] - 2.0 * position[2] + before_p[2]) / (s.dt * s.dt)};
            }
            const double flown = left_wing(r.time_s[k] + 0.5 * s.dt - tail_distance / r.speed_mps[k], k);
            const auto [a, d] = check.accelerations(position, velocity, params.tsetang, flown);
            largest_shift = std::max(largest_shift, std::abs(flown - downwash[k]) * 180.0 / PI);
            EXPECT_NEAR(r.tail_alpha_deg[k], d.tail_alpha_deg, 1e-4) << pitch_deg << " deg launch, sample " << k;
            EXPECT_NEAR(r.tail_cl[k], d.tail_cl, 1e-5) << pitch_deg << " deg launch, sample " << k;
            if (rates) {
                EXPECT_NEAR((*rates)[0], a[0], 1e-4) << pitch_deg << " deg launch, sample " << k;
                EXPECT_NEAR((*rates)[1], a[1], 1e-4) << pitch_deg << " deg launch, sample " << k;
                EXPECT_NEAR((*rates)[2], a[2], 1e-3) << pitch_deg << " deg launch, sample " << k;
            }
        }
        // The delayed downwash differs from the wing's latest by far more
        // than the checks allow.
        EXPECT_GT(largest_shift, 0.05) << pitch_deg;
    }
}

// The tail that balances the glide at a lift coefficient, against the balance
// in closed form: for each angle of attack the tail lift that makes up the
// lift coefficient follows from the wing's, the moment about the centre of
// gravity of the wing's normal force at its aerodynamic centre, its own
// moment and that tail lift is found zero by bisection, and the tail's
// setting follows from its lift slope, the angle of attack and the wing's
// downwash 2 C_Lw / (pi A). Centres of gravity at, behind and ahead of the
// wing's aerodynamic centre; a glide without a tail has no balance.
TEST(GlideTailBalance, MatchesTheClosedFormBalance) {
    struct Row {
        double cg_aft_of_ac_m;
        double cl;
    };
    for (const Row row : {Row{0.0, 0.85}, Row{0.12, 0.85}, Row{-0.15, 0.6}, Row{0.12, 1.1}}) {
        flight::ZephrimParams p = flight::vr36_params();
        p.lhg = p.lhnw() + row.cg_aft_of_ac_m;
        const double s = p.warea(), st = p.tarea(), d2r = PI / 180.0;
        const auto wing_cl = [](double a) { return 0.35 + 5.2 * a - 6.0 * a * a; };  // SlopeWing's
        const auto wing_cd = [](double c) { return 0.012 + 0.015 * c * c; };
        const double tail_slope = 5.5 / (1.0 + 5.5 / (PI * p.taspect()));
        // Tail lift coefficient (on its area) and moment (N m per unit q) at alpha.
        const auto balance = [&](double alpha) {
            const double clw = wing_cl(alpha + p.wsetang * d2r);
            const double cdw = wing_cd(clw) + p.cdpara;
            const double clt = (row.cl - clw) * s / st;
            const double moment = (clw * std::cos(alpha) + cdw * std::sin(alpha)) * s * (p.lhg - p.lhnw()) +
                                  p.wcmac * s * p.wchord + clt * st * p.lt();
            return std::pair{clt, moment};
        };
        double lo = -10.0 * d2r, hi = 15.0 * d2r;
        ASSERT_LT(balance(lo).second * balance(hi).second, 0.0) << row.cg_aft_of_ac_m;
        for (int i = 0; i < 200; ++i) {
            const double mid = 0.5 * (lo + hi);
            (balance(lo).second * balance(mid).second <= 0.0 ? hi : lo) = mid;
        }
        const double alpha = 0.5 * (lo + hi);
        const double clw = wing_cl(alpha + p.wsetang * d2r);
        const double clt = balance(alpha).first;
        ASSERT_LT(std::abs(clt), 1.3) << "the tail must not stall in this row";
        const double downwash = 2.0 * clw / (PI * p.waspect());
        const double expected_deg = (alpha - p.tzerolift * d2r - downwash - clt / tail_slope) / d2r;

        Nonlinear3DOFModel m(p, flat_airframe(), std::make_unique<SlopeWing>(p.warea()), {}, false);
        const std::optional<double> tail = balancing_tail_angle(m, row.cl);
        ASSERT_TRUE(tail) << row.cg_aft_of_ac_m << " m, C_L " << row.cl;
        EXPECT_NEAR(*tail, expected_deg, 1e-4) << row.cg_aft_of_ac_m << " m, C_L " << row.cl;

        p.horizontal_tail_enabled = false;
        Nonlinear3DOFModel tailless(p, flat_airframe(), std::make_unique<SlopeWing>(p.warea()), {}, false);
        EXPECT_FALSE(balancing_tail_angle(tailless, row.cl)) << row.cg_aft_of_ac_m;
    }
}

// The tail-setting search before a glide hears the glide's stop: each load it
// asks of the model is a nonlinear wing solve, and a stop pressed during the
// search was heard only once the glide itself began.
TEST(GlideTailBalance, TheSearchHearsTheGlidesStop) {
    const aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    const flight::ZephrimParams params = flight::params_from_airframe(airframe, flight::EngineFlightSpec{});
    const std::vector<wing::SectionCase> cases = optimisation::testing::glider_cases(airframe);
    GlideSettings s;
    s.strips = 20;
    int polls = 0;
    s.is_cancelled = [&] {
        ++polls;
        return false;
    };
    const TailSetting found = balancing_tail_setting(params, airframe, cases, 0.85, s);
    ASSERT_TRUE(found.balance_deg.has_value());
    ASSERT_GT(polls, 2);
    // A stop halfway through the search ends it at its next load.
    const int halfway = polls / 2;
    polls = 0;
    s.is_cancelled = [&] { return ++polls > halfway; };
    try {
        (void)balancing_tail_setting(params, airframe, cases, 0.85, s);
        ADD_FAILURE() << "the search ran on past the stop";
    } catch (const Cancelled& e) {
        EXPECT_STREQ(e.what(), "非線形3DOFの計算を停止しました");
    }
    EXPECT_EQ(polls, halfway + 1);
}
