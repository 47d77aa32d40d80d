// The three-method engine's section model, records and set-up, its
// closed-form designs (Larrabee, blade-element momentum) and its text and
// CSV.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

#include "common/language.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "common/text.h"
#include "propeller/figure_text.h"
#include "propeller/geometry.h"
#include "propeller/larrabee.h"
#include "propeller/propeller_analysis.h"
#include "propeller/quorvel.h"
#include "support/test_support.h"
#include "validation/propeller_references.h"

using namespace halvane;
using namespace halvane::quorvel;
using halvane::testing::error_message;
using Eigen::VectorXd;

namespace {

constexpr double PI = std::numbers::pi;

double actuator_disk(double tc) { return 2.0 / (1.0 + std::sqrt(1.0 + tc)); }

// Thrust coefficient on the disk of the tip radius.
double thrust_coefficient(const QuorvelResult& r) {
    const QuorvelCondition& c = r.condition;
    return 2.0 * r.thrust / (c.rho * c.uinf * c.uinf * PI * c.radius * c.radius);
}

// The design theory's own figures: those kept beside a design on a hub, the
// result's on no hub.
QuorvelResult::TheoryFigures theory_of(const QuorvelResult& r) {
    return r.theory ? *r.theory : QuorvelResult::TheoryFigures{r.thrust, r.power, r.efficiency};
}

SectionAirfoil at(double position, double cl = 0.6) {
    SectionAirfoil s;
    s.position = position;
    s.cl = cl;
    return s;
}

// A designed blade analysed on its own by blade-element momentum theory with
// Prandtl's hub and tip factors, every station on the design's `section` (at
// one Reynolds number, as the designs take it).
reference::Loads analysed_with_hub_loss(const QuorvelResult& r, const SectionAirfoil& section) {
    const QuorvelCondition& c = r.condition;
    reference::Section polar;
    polar.lift_slope = section.dcl_dalpha;
    polar.zero_lift = section.zero_lift_deg * PI / 180.0;
    polar.cl_max = section.max_cl;
    polar.cl_min = section.min_cl;
    polar.cd_min = section.min_cd;
    polar.cl_at_cd_min = section.cl_at_min_cd;
    polar.dcd_dcl2 = section.dcd_dcl2;
    reference::Blade blade;
    blade.blades = c.n_blades;
    blade.hub = c.radius_in;
    blade.radius = c.radius;
    blade.hub_loss = true;
    blade.chord = [&](double at) { return interp(at, r.r, r.chord); };
    blade.beta = [&](double at) { return interp(at, r.r, r.theta); };
    blade.section = [&](double) { return polar; };
    return reference::bem_analysis(blade, c.uinf, c.omega(), c.rho, 2000);
}

}  // namespace

// ------------------------------------------------------------------ section model

TEST(QuorvelSections, LiftAngleAndDragOfTheDefaultSection) {
    const SectionAirfoil s;
    auto cd = [&](double cl, double re) {
        return detail::cd_from_cl(cl, re, s.min_cd, s.cl_at_min_cd, s.dcd_dcl2, s.re_ref, s.re_exp);
    };
    EXPECT_NEAR(cd(0.6, 1e5), 0.01404, 1e-15);
    EXPECT_NEAR(cd(0.6, 5e4), 0.01404 * std::pow(0.5, -0.4), 1e-15);
    EXPECT_NEAR(cd(0.6, 5e4), 0.018526, 5e-7);
    EXPECT_EXACT(cd(0.6, 0.0), cd(0.6, 1.0));
    EXPECT_EXACT(cd(0.6, 0.3), cd(0.6, 1.0));
    EXPECT_NEAR(cd(2.5, 1e5), 0.03, 1e-15);  // not held at max_cl

    auto alpha = [&](double cl) { return detail::alpha_rad_from_cl(cl, 6.28, 0.0, -1.5, 2.0); };
    EXPECT_NEAR(alpha(0.6), 0.0955414, 5e-8);
    EXPECT_NEAR(alpha(2.5), 0.318471, 5e-7);
    EXPECT_EXACT(alpha(2.5), alpha(2.0));
    EXPECT_EXACT(alpha(-3.0), alpha(-1.5));
    EXPECT_NEAR(detail::alpha_rad_from_cl(0.0, 6.28, -2.0, -1.5, 2.0), -2.0 * PI / 180, 1e-15);
    EXPECT_EXACT(detail::cl_from_alpha_rad(30.0 * PI / 180, 6.28, 0.0, -1.5, 2.0), 2.0);
    EXPECT_EXACT(detail::cl_from_alpha_rad(-30.0 * PI / 180, 6.28, 0.0, -1.5, 2.0), -1.5);
    EXPECT_NEAR(detail::cl_from_alpha_rad(alpha(0.6), 6.28, 0.0, -1.5, 2.0), 0.6, 1e-15);
}

TEST(QuorvelSections, InterpolatedOverPositionsAndChecked) {
    SectionAirfoil root = at(0.0, 0.8), tip = at(1.0, 0.4);
    const SectionTable t = interpolate_sections({tip, root}, 5);  // any order
    EXPECT_TRUE(t.cl.isApprox((VectorXd(5) << 0.8, 0.7, 0.6, 0.5, 0.4).finished(), 1e-15));
    EXPECT_TRUE((t.max_cl.array() == 2.0).all() && (t.min_cl.array() == -1.5).all());
    EXPECT_NO_THROW(interpolate_sections({at(1e-10), at(1.0)}, 5));

    const std::string two = "翼型断面は最低2つ(根元0.0と翼端1.0)必要です。";
    const std::string span = "翼型断面は r/R = 0.0 と 1.0 を含む必要があります。";
    EXPECT_EQ(error_message<QuorvelError>([] { interpolate_sections({at(0.0)}, 5); }), two);
    EXPECT_EQ(error_message<QuorvelError>([] { interpolate_sections({at(0.0), at(0.5)}, 5); }), span);
    EXPECT_EQ(error_message<QuorvelError>([] { interpolate_sections({at(0.1), at(1.0)}, 5); }), span);

    // Sections that would make the model divide by zero or run backwards.
    struct Case {
        void (*change)(SectionAirfoil&);
        const char* message;
    };
    const Case cases[] = {
        {[](SectionAirfoil& s) { s.cl = 0.0; }, "翼型断面の設計揚力係数 Cl は0より大きい値にしてください。"},
        {[](SectionAirfoil& s) { s.dcl_dalpha = 0.0; }, "翼型断面の揚力傾斜 dCl/dα は0より大きい値にしてください。"},
        {[](SectionAirfoil& s) { s.re_ref = -1.0; }, "翼型断面の基準レイノルズ数 Re_ref は0より大きい値にしてください。"},
        {[](SectionAirfoil& s) { s.min_cl = 2.5; },
         "翼型断面の最小揚力係数 min_cl が最大揚力係数 max_cl より大きくなっています。"},
        // A design lift past the lift limits: the chord is sized for a lift
        // the section cannot give (design cl 1.2 on a limit of 1.0 gave a
        // blade 18 % short of its design thrust at the design point).
        {[](SectionAirfoil& s) { s.cl = 1.2, s.max_cl = 1.0; },
         "翼型断面の設計揚力係数 Cl が最小揚力係数 min_cl から最大揚力係数 max_cl の範囲の外にあります。"},
        {[](SectionAirfoil& s) { s.min_cl = 0.7; },
         "翼型断面の設計揚力係数 Cl が最小揚力係数 min_cl から最大揚力係数 max_cl の範囲の外にあります。"},
        {[](SectionAirfoil& s) { s.min_cd = std::nan(""); }, "翼型断面の値に数でないものがあります。"},
        // Negative drag: the blade would take less power than its lift needs.
        {[](SectionAirfoil& s) { s.min_cd = -0.001; }, "翼型断面の最小抗力係数 Cd min は0以上の値にしてください。"},
        {[](SectionAirfoil& s) { s.dcd_dcl2 = -0.01; }, "翼型断面の抗力の係数 d²Cd/dCl² は0以上の値にしてください。"},
        // Positions off the blade (a row at 1.5 set the tip a third of the
        // way back to the root's coefficients).
        {[](SectionAirfoil& s) { s.position = 1.5; }, "翼型断面の位置 r/R は 0.0 から 1.0 までの値にしてください。"},
        {[](SectionAirfoil& s) { s.position = -0.5; }, "翼型断面の位置 r/R は 0.0 から 1.0 までの値にしてください。"},
    };
    for (const Case& k : cases) {
        SectionAirfoil bad = at(1.0);
        k.change(bad);
        EXPECT_EQ(error_message<QuorvelError>([&] { interpolate_sections({at(0.0), bad}, 5); }), k.message);
        EXPECT_EQ(error_message<QuorvelError>([&] { QuorvelProp(QuorvelCondition{}, std::vector{at(0.0), bad}); }),
                  k.message);
    }
    // A design lift at the limit itself is the section's reach.
    SectionAirfoil at_limit = at(1.0, 1.2);
    at_limit.max_cl = 1.2;
    EXPECT_NO_THROW(interpolate_sections({at(0.0), at_limit}, 5));
    // Two sections at one position: the later one holds from there outward.
    const SectionTable step = interpolate_sections({at(0.0, 0.8), at(0.5, 0.8), at(0.5, 0.4), at(1.0, 0.4)}, 3);
    EXPECT_EXACT(step.cl[1], 0.4);
}

// ------------------------------------------------------------------ records

TEST(QuorvelRecords, ConditionChecksInOrder) {
    EXPECT_NEAR(QuorvelCondition{}.omega(), 4.0 * PI, 1e-12);
    EXPECT_NO_THROW(QuorvelCondition{}.validate());
    struct Case {
        void (*change)(QuorvelCondition&);
        const char* message;
    };
    const Case cases[] = {
        {[](QuorvelCondition& c) { c.radius_in = 1.6, c.uinf = 0.0; }, "半径 Radius は内側半径 Radius_in より大きくしてください。"},
        {[](QuorvelCondition& c) { c.uinf = 0.0; }, "機速・回転数は0より大きい値にしてください。"},
        {[](QuorvelCondition& c) { c.rpm = -1.0; }, "機速・回転数は0より大きい値にしてください。"},
        {[](QuorvelCondition& c) { c.n_blades = 0; }, "ブレード数は1以上にしてください。"},
        {[](QuorvelCondition& c) { c.n_div = 4; }, "分割数は5以上にしてください。"},
        {[](QuorvelCondition& c) { c.radius_in = -0.1; }, "内側半径 Radius_in は0以上、半径は有限の値にしてください。"},
        {[](QuorvelCondition& c) { c.rho = 0.0; }, "空気密度は0より大きい値にしてください。"},
        {[](QuorvelCondition& c) { c.nu = INFINITY; }, "動粘性係数は0より大きい値にしてください。"},
        {[](QuorvelCondition& c) { c.error = 1.0; }, "収束判定値 error は0より大きく1より小さい値にしてください。"},
        {[](QuorvelCondition& c) { c.error = 0.0; }, "収束判定値 error は0より大きく1より小さい値にしてください。"},
        {[](QuorvelCondition& c) { c.relax_alpha = 0.0; }, "パワー合わせ込みの緩和係数は0より大きく1以下の値にしてください。"},
        {[](QuorvelCondition& c) { c.t_length = 0; }, "後流の刻みの設定が不正です(刻み・lambda_t・後流の長さは正、t_length は1以上)。"},
        {[](QuorvelCondition& c) { c.wake_length = 0.0; }, "後流の刻みの設定が不正です(刻み・lambda_t・後流の長さは正、t_length は1以上)。"},
        // A negative low-Reynolds drag term gave a light vortex design of
        // 364 % efficiency.
        {[](QuorvelCondition& c) { c.factor = -1.0; }, "低Re時Cd増加係数 factor は0以上の有限の値にしてください。"},
        {[](QuorvelCondition& c) { c.factor = NAN; }, "低Re時Cd増加係数 factor は0以上の有限の値にしてください。"},
    };
    for (const Case& k : cases) {
        QuorvelCondition c;
        k.change(c);
        EXPECT_EQ(error_message<QuorvelError>([&] { c.validate(); }), k.message);
        EXPECT_EQ(error_message<QuorvelError>([&] { QuorvelProp{c}; }), k.message);
    }
    QuorvelCondition five;
    five.n_div = 5;
    EXPECT_NO_THROW(five.validate());
    // Power and thrust are the designs' business: a power design does not
    // need a thrust.
    QuorvelCondition no_thrust;
    no_thrust.thrust = 0.0;
    EXPECT_NO_THROW(QuorvelProp{no_thrust}.design_larrabee());
}

TEST(QuorvelRecords, EmptyResultAndSetUp) {
    const QuorvelResult empty{QuorvelCondition{}};
    EXPECT_EQ(empty.method, "Not calc.");
    EXPECT_EQ(empty.name, "Prop0");
    EXPECT_EQ(empty.phi_deg().size(), 0);
    EXPECT_EXACT(empty.thrust, 0.0);
    EXPECT_EQ(empty.iterations, 0);

    const QuorvelProp p{QuorvelCondition{}};
    ASSERT_EQ(p.R().size(), 50);
    EXPECT_EXACT(p.R()[0], 1e-06);
    EXPECT_NEAR(p.R()[49], 1.6, 1e-15);
    EXPECT_NEAR(p.db(), 1.6 / 49, 1e-15);
    ASSERT_EQ(p.R_full().size(), 51);
    EXPECT_EXACT(p.R_full()[0], 0.0);
    EXPECT_EXACT(p.R_full()[50], 1.6);
    EXPECT_TRUE((p.CDs().array() - 0.01404).abs().maxCoeff() < 1e-15);
    EXPECT_EQ(p.sections().size(), 2u);
    EXPECT_NEAR(p.AOAs()[7], 0.6 / 6.28, 1e-15);

    QuorvelCondition hub;
    hub.radius_in = 0.2;
    EXPECT_EXACT(QuorvelProp{hub}.R()[0], 0.2);
}

// ------------------------------------------------------------------ Larrabee

TEST(QuorvelLarrabee, MeetsPowerOrThrustExactlyHubIncluded) {
    const QuorvelProp p{QuorvelCondition{}};
    const QuorvelResult by_power = p.design_larrabee();
    EXPECT_EQ(by_power.method, "Larrabee(パワー指定)");
    EXPECT_NEAR(by_power.power, 250.0, 250.0 * 1e-12);
    // Larrabee's integrals J1, J2 and I1, I2 by Simpson's rule on a fine grid.
    const quorvel::SectionAirfoil section;
    const double eps = (section.dcd_dcl2 * 0.01 + section.min_cd) / section.cl;
    const reference::LarrabeeIntegrals in =
        reference::larrabee_integrals(2, 8.0 / (4.0 * PI * 1.6), 1e-6 / 1.6, [&](double) { return eps; });
    const double q = 0.5 * 1.225 * 64.0 * PI * 1.6 * 1.6, pc = 250.0 / (q * 8.0);
    const double zeta = (-in.j1 + std::sqrt(in.j1 * in.j1 + 4.0 * in.j2 * pc)) / (2.0 * in.j2);
    EXPECT_NEAR(by_power.zeta / zeta, 1.0, 1e-4);
    EXPECT_NEAR(by_power.thrust / ((in.i1 * zeta - in.i2 * zeta * zeta) * q), 1.0, 1e-4);
    EXPECT_EQ(by_power.iterations, 1);
    EXPECT_NEAR(by_power.efficiency, by_power.thrust * 8.0 / 250.0 * 100.0, 1e-9);
    EXPECT_EQ(p.design_larrabee("anything").method, "Larrabee(パワー指定)");
    // The tip carries no circulation; the inflow angle follows zeta.
    EXPECT_EXACT(by_power.chord[49], 0.0);
    EXPECT_EXACT(by_power.gamma[49], 0.0);
    EXPECT_NEAR(by_power.phi[49], std::atan(8.0 / (4 * PI * 1.6) * (1 + by_power.zeta / 2)), 1e-12);
    EXPECT_LT(by_power.chord[0], 1e-9);

    const QuorvelResult by_thrust = p.design_larrabee("thrust");
    EXPECT_EQ(by_thrust.method, "Larrabee(推力指定)");
    EXPECT_NEAR(by_thrust.thrust, 28.0, 28.0 * 1e-12);
    EXPECT_GT(by_thrust.zeta, 0.0);

    QuorvelCondition hub;
    hub.radius_in = 0.2;
    const QuorvelProp h{hub};
    // On a hub the blade meets them with its hub loss, the theory is asked
    // for more.
    const double within = QuorvelProp::HUB_FIGURE_TOLERANCE;
    EXPECT_NEAR(h.design_larrabee().power, 250.0, 250.0 * within);
    EXPECT_GT(theory_of(h.design_larrabee()).power, 250.0 * (1.0 + 10.0 * within));
    EXPECT_NEAR(h.design_larrabee("thrust").thrust, 28.0, 28.0 * within);
    EXPECT_GT(theory_of(h.design_larrabee("thrust")).thrust, 28.0 * (1.0 + 10.0 * within));
    for (const QuorvelResult& r : {by_power, by_thrust, h.design_larrabee()}) {
        EXPECT_LT(r.efficiency / 100.0, actuator_disk(thrust_coefficient(r)));
    }
}

TEST(QuorvelLarrabee, PastItsDisplacementRatioADesignIsBeyondTheLightLoadingTheory) {
    // The design says it is beyond the light-loading theory past zeta 0.4
    // or Tc λ² 0.015, long before the root element at x0 = Omega r0 / V
    // pushes (zeta past 2 (1 + x0^2), 2.2 here: zeta 2.8 at 12 kW; at 16 kW
    // the blade would need a power past the top of its thrust, which is
    // refused).
    QuorvelCondition c;
    c.radius_in = 0.2;
    for (double power : {250.0, 700.0, 1000.0, 4000.0, 12000.0}) {
        c.power = power;
        const QuorvelResult r = QuorvelProp{c}.design_larrabee();
        const double tc = thrust_coefficient(r);
        const double lambda = c.uinf / (c.omega() * c.radius);
        EXPECT_EQ(r.beyond_light_loading, r.zeta > halvane::larrabee::LIGHT_LOADING_ZETA ||
                                              tc * lambda * lambda > halvane::larrabee::LIGHT_LOADING_TIP_SPEED_TC)
            << power << " W, zeta " << r.zeta;
        // The result text says so too, as the dialog and the dock do.
        EXPECT_EQ(format_result_text(r).find(halvane::larrabee::BEYOND_LIGHT_LOADING) != std::string::npos,
                  r.beyond_light_loading)
            << power << " W";
    }
}

// Heavily loaded, Adkins & Liebeck's design of three blades or more reports
// more thrust than its blade gives in Goldstein's rigid wake (the validation
// rows of the tip factor), and says so; lightly loaded, or with two blades,
// whose blade-count note covers the loading, it does not.
TEST(QuorvelBem, AHeavilyLoadedDesignOfThreeBladesOrMoreSaysItsBladeFallsShort) {
    struct Case {
        int blades;
        double power;
        bool heavy;
    };
    for (const Case k : {Case{3, 1000.0, true}, Case{4, 1000.0, true}, Case{3, 100.0, false}, Case{2, 1000.0, false}}) {
        QuorvelCondition c;
        c.n_blades = k.blades;
        c.power = k.power;
        const QuorvelResult r = QuorvelProp{c}.design_bem();
        EXPECT_EQ(r.heavy_loading, k.heavy) << k.blades << " blades, " << k.power << " W, Tc " << thrust_coefficient(r);
        EXPECT_EQ(format_result_text(r).find(halvane::larrabee::HEAVY_LOADING_TIP_FACTOR) != std::string::npos, k.heavy)
            << k.blades << " blades, " << k.power << " W";
    }
}

// The designs on Prandtl's tip factor (Larrabee's and Adkins & Liebeck's)
// say with one or two blades that the factor overstates their thrust, in
// their result and its text; the vortex method's analysis has no such word.
TEST(QuorvelLarrabee, WithTwoBladesOrFewerTheTipFactorDesignsSayTheyOverstateTheirThrust) {
    for (int blades : {1, 2, 3, 4}) {
        QuorvelCondition c;
        c.n_blades = blades;
        const QuorvelProp prop{c};
        const QuorvelResult larrabee = prop.design_larrabee();
        for (const QuorvelResult& r : {larrabee, prop.design_bem()}) {
            EXPECT_EQ(r.few_blades, blades <= 2) << r.method << ", " << blades << " blades";
            EXPECT_EQ(format_result_text(r).find(halvane::larrabee::FEW_BLADES_TIP_FACTOR) != std::string::npos,
                      blades <= 2)
                << r.method << ", " << blades << " blades";
        }
        EXPECT_FALSE(prop.analyze(larrabee).few_blades) << blades;
    }
}

// Neither tip-factor design has a hub factor, so on a large hub (where the
// missing root vortex costs the blade 10 % of its thrust or more) they say
// so, in the result, its text and the dialog engine's; a small hub says
// nothing. The note has its English form.
TEST(QuorvelLarrabee, OnALargeHubTheTipFactorDesignsSayTheyHaveNoHubLoss) {
    const struct {
        int blades;
        double hub_ratio;
        bool noted;
    } cases[] = {{2, 0.1, false}, {2, 0.45, false}, {2, 0.5, true}, {2, 0.875, true}, {8, 0.5, false}, {8, 0.8, true}};
    const std::string note = halvane::larrabee::LARGE_HUB_NO_HUB_LOSS;
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.blades) + " blades, hub ratio " + std::to_string(k.hub_ratio));
        QuorvelCondition c;
        c.n_blades = k.blades;
        c.radius_in = k.hub_ratio * c.radius;
        const QuorvelProp prop{c};
        for (const QuorvelResult& r : {prop.design_larrabee(), prop.design_bem()}) {
            EXPECT_EQ(r.large_hub, k.noted) << r.method;
            EXPECT_EQ(format_result_text(r).find(note) != std::string::npos, k.noted) << r.method;
        }

        halvane::larrabee::DesignCondition d;
        d.n_blades = k.blades;
        d.diameter_m = 2.0 * c.radius;
        d.r_start_m = c.radius_in;
        d.rpm = c.rpm;
        d.velocity_ms = c.uinf;
        d.thrust_n = 10.0;
        const halvane::larrabee::ConstantAirfoil airfoil(0.01, 4.0);
        EXPECT_EQ(halvane::larrabee::design(d, &airfoil).large_hub(), k.noted);
    }
    EXPECT_FALSE(contains_japanese(english_form(note))) << english_form(note);
}

// At a large λ the missing hub loss comes on a smaller hub. The designed
// blade analysed by the vortex lifting line at its point (which sheds the
// root vortex the designs leave out), against the same design on a hub of
// 0.05 R: where it gives 15 % or more less thrust the designs say so, where
// it gives within 5 % they do not.
TEST(QuorvelLarrabee, AtALargeAdvanceRatioTheNoteComesOnASmallerHub) {
    struct Case {
        int blades;
        double hub_ratio;
        bool noted;
    };
    const Case cases[] = {{3, 0.5, true}, {4, 0.6, true}, {6, 0.7, true}, {4, 0.3, false}, {6, 0.4, false}};
    const std::string note = halvane::larrabee::LARGE_HUB_NO_HUB_LOSS;
    for (const Case& k : cases) {
        QuorvelCondition c;
        c.rpm = 60.0;  // λ 0.80
        c.n_blades = k.blades;
        SCOPED_TRACE(std::to_string(k.blades) + " blades, hub ratio " + std::to_string(k.hub_ratio));
        auto delivered = [&](double hub_ratio) {
            QuorvelCondition at = c;
            at.radius_in = hub_ratio * c.radius;
            const QuorvelProp prop{at};
            const QuorvelResult design = prop.design_larrabee();
            return std::pair{design, prop.analyze(design).thrust / theory_of(design).thrust};
        };
        const double small_hub = delivered(0.05).second;
        const auto [design, share] = delivered(k.hub_ratio);
        const double shortfall = 1.0 - share / small_hub;
        if (k.noted) {
            EXPECT_GT(shortfall, 0.15);
        } else {
            EXPECT_LT(shortfall, 0.05);
        }
        EXPECT_EQ(design.large_hub, k.noted) << shortfall;
        EXPECT_EQ(format_result_text(design).find(note) != std::string::npos, k.noted);
        QuorvelCondition at = c;
        at.radius_in = k.hub_ratio * c.radius;
        EXPECT_EQ(QuorvelProp{at}.design_bem().large_hub, k.noted);

        halvane::larrabee::DesignCondition d;
        d.n_blades = k.blades;
        d.diameter_m = 2.0 * c.radius;
        d.r_start_m = k.hub_ratio * c.radius;
        d.rpm = c.rpm;
        d.velocity_ms = c.uinf;
        d.thrust_n = 10.0;
        const halvane::larrabee::ConstantAirfoil airfoil(0.01, 4.0);
        EXPECT_EQ(halvane::larrabee::design(d, &airfoil).large_hub(), k.noted);
    }
}

// On a hub the closed-form designs report the thrust, power and efficiency
// their blade gives with the root vortex counted, which their theory leaves
// out, and keep the theory's figures beside them. The reference is the
// designed blade analysed by blade-element momentum theory with Prandtl's
// hub and tip factors and the design's own section (at one Reynolds number,
// as the designs take it).
TEST(QuorvelDesigns, OnAHubTheyReportTheFiguresTheirBladeGives) {
    SectionAirfoil section;
    section.re_exp = 0.0;
    SectionAirfoil tip = section;
    tip.position = 1.0;
    QuorvelCondition c;
    c.radius_in = 0.5 * c.radius;
    const QuorvelProp prop(c, std::vector<SectionAirfoil>{section, tip});
    halvane::testing::TempDir dir;
    for (const std::string spec : {"power", "thrust", "bem"}) {
        SCOPED_TRACE(spec);
        const QuorvelResult r = spec == "bem" ? prop.design_bem() : prop.design_larrabee(spec);
        const reference::Loads loads = analysed_with_hub_loss(r, section);
        EXPECT_NEAR(r.thrust / loads.thrust, 1.0, 0.01);
        EXPECT_NEAR(r.power / loads.power, 1.0, 0.01);
        EXPECT_NEAR(r.efficiency, r.thrust * c.uinf / r.power * 100.0, 1e-9);
        // The blade meets the condition with its hub loss, analysed on its
        // own as well (before, its power fell to 225 W of 250 W, its thrust
        // to 24.6 N of 28 N); the theory is asked some 12 % more.
        ASSERT_TRUE(r.theory.has_value());
        if (spec == "thrust") {
            EXPECT_NEAR(r.thrust, 28.0, 28.0 * QuorvelProp::HUB_FIGURE_TOLERANCE);
            EXPECT_NEAR(loads.thrust / 28.0, 1.0, 0.01);
        } else {
            EXPECT_NEAR(r.power, 250.0, 0.01);
            EXPECT_NEAR(loads.power / 250.0, 1.0, 0.01);
        }
        EXPECT_GT(r.theory->thrust, 1.1 * r.thrust);
        EXPECT_NEAR(r.theory->efficiency, r.theory->thrust * c.uinf / r.theory->power * 100.0, 1e-9);
        // The text leads with the blade's figures and names the theory's.
        const std::string text = format_result_text(r);
        EXPECT_NE(text.find("推力T\t\t= " + propeller::figure_text(r.thrust, 2) + " [N]"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string(halvane::larrabee::DESIGN_THEORY_FIGURES) + "\t: T = " +
                            propeller::figure_text(r.theory->thrust, 2) + " [N]   P = " +
                            propeller::figure_text(r.theory->power, 2) + " [W]   η = " +
                            cformat("%.2f", r.theory->efficiency) + " [%]"),
                  std::string::npos)
            << text;
        write_prop_csv(r, dir / "hub.csv");
        const auto lines = split(halvane::testing::read_file(dir / "hub.csv"), "\n");
        ASSERT_GT(lines.size(), 5u);
        EXPECT_EQ(lines[3], "thrust(N)," + format_repr(r.thrust));
        EXPECT_EQ(lines[4], "Power(W)," + format_repr(r.power));
    }
    EXPECT_FALSE(contains_japanese(english_form(halvane::larrabee::DESIGN_THEORY_FIGURES)));
    EXPECT_FALSE(contains_japanese(english_form(std::string(halvane::larrabee::DESIGN_THEORY_FIGURES) +
                                                "\t: T = 28.02 [N]   P = 250.00 [W]   η = 89.66 [%]")));
    EXPECT_FALSE(contains_japanese(english_form(std::string(halvane::larrabee::DESIGN_THEORY_FIGURES) + ": T = 28.02 N, P = 250.0 W, η = 89.7 %")));

    // No hub: nothing to count, and no second set of figures.
    QuorvelCondition bare;
    const QuorvelProp plain{bare};
    for (const QuorvelResult& r : {plain.design_larrabee(), plain.design_bem()}) {
        EXPECT_FALSE(r.theory.has_value()) << r.method;
        EXPECT_EQ(format_result_text(r).find(halvane::larrabee::DESIGN_THEORY_FIGURES), std::string::npos);
    }
    EXPECT_NEAR(plain.design_larrabee().power, 250.0, 250.0 * 1e-12);
}

// A designer who asks for 250 W (or 28 N) on a hub gets a blade that takes
// it at its design point: analysed on its own by blade-element momentum
// theory with Prandtl's hub and tip factors and the design's section, the
// blade comes within 1.5 % of the figure asked (before, on a hub of 0.5 R at
// 120 rpm, 225 W of 250 W and 24.7 N of 28 N; on 0.7 R 194 W and 20.3 N),
// and the figures the design reports come within 2 % of that analysis's.
// On 0.875 R the theory is asked 2.7 times the power, at ζ 1.26, where its
// own figures stray 6 % above the balance of its blade: reported as its
// figures times the shares, 250 W stood for a blade that takes 236 W.
// A hub whose loss the theory cannot make up is refused, not designed short.
TEST(QuorvelDesigns, OnAHubTheBladeGivesWhatWasAsked) {
    SectionAirfoil section;
    section.re_exp = 0.0;
    SectionAirfoil tip = section;
    tip.position = 1.0;
    for (const double rpm : {120.0, 300.0}) {
        for (const double hub_ratio : {0.3, 0.5, 0.7, 0.875}) {
            if (hub_ratio > 0.8 && rpm > 200.0) continue;
            QuorvelCondition c;
            c.rpm = rpm;
            c.radius_in = hub_ratio * c.radius;
            const QuorvelProp prop(c, std::vector<SectionAirfoil>{section, tip});
            for (const std::string spec : {"power", "thrust", "bem"}) {
                // 28 N on 0.875 R would need more than the theory can give.
                if (hub_ratio > 0.8 && spec == "thrust") continue;
                SCOPED_TRACE(spec + ", " + std::to_string(rpm) + " rpm, hub ratio " + std::to_string(hub_ratio));
                const QuorvelResult r = spec == "bem" ? prop.design_bem() : prop.design_larrabee(spec);
                const reference::Loads loads = analysed_with_hub_loss(r, section);
                if (spec == "thrust") {
                    EXPECT_NEAR(loads.thrust / c.thrust, 1.0, 0.015);
                } else {
                    EXPECT_NEAR(loads.power / c.power, 1.0, 0.015);
                }
                EXPECT_NEAR(r.thrust / loads.thrust, 1.0, 0.02);
                EXPECT_NEAR(r.power / loads.power, 1.0, 0.02);
                EXPECT_EXACT(r.condition.power, c.power);
                EXPECT_EXACT(r.condition.thrust, c.thrust);
            }
        }
    }
    // At 60 rpm (λ 0.8) the blade on a hub of 0.7 R keeps half its theory's
    // thrust: 28 N would need more than the theory can give.
    QuorvelCondition slow;
    slow.rpm = 60.0;
    slow.radius_in = 0.7 * slow.radius;
    EXPECT_EQ(error_message<QuorvelError>([&] { QuorvelProp(slow).design_larrabee("thrust"); }),
              halvane::larrabee::HUB_SIZING_NOT_SETTLED);
    EXPECT_FALSE(contains_japanese(english_form(halvane::larrabee::HUB_SIZING_NOT_SETTLED)));
    // A vanishing hub leaves the design as it is without one.
    QuorvelCondition bare, tiny;
    tiny.radius_in = 1e-4 * tiny.radius;
    for (const std::string spec : {"power", "thrust"}) {
        const QuorvelResult without = QuorvelProp(bare).design_larrabee(spec);
        const QuorvelResult with = QuorvelProp(tiny).design_larrabee(spec);
        EXPECT_NEAR(with.zeta / without.zeta, 1.0, 1e-4) << spec;
        EXPECT_NEAR(with.thrust / without.thrust, 1.0, 1e-4) << spec;
        EXPECT_NEAR(with.power / without.power, 1.0, 1e-4) << spec;
    }
}

TEST(QuorvelLarrabee, RefusesWhatItCannotDesign) {
    QuorvelCondition c;
    c.thrust = 2000.0;
    EXPECT_EQ(error_message<QuorvelError>([&] { QuorvelProp{c}.design_larrabee("thrust"); }),
              "必要推力が大きすぎてζが実数解を持ちません。\n推力を下げるか、直径・回転数を上げてください。");
    c.thrust = 0.0;
    EXPECT_EQ(error_message<QuorvelError>([&] { QuorvelProp{c}.design_larrabee("thrust"); }),
              "設計推力は0より大きい値にしてください。");
    c.power = -1.0;
    for (auto run : {+[](const QuorvelProp& p) { p.design_larrabee(); }, +[](const QuorvelProp& p) { p.design_bem(); },
                     +[](const QuorvelProp& p) { p.design_harada(); }}) {
        EXPECT_EQ(error_message<QuorvelError>([&] { run(QuorvelProp{c}); }), "設計パワーは0より大きい値にしてください。");
    }
}

// The dock's 10-inch propeller far from any sensible operating point: at
// 1 rpm the lightly loaded helix meets a displacement velocity thousands of
// times the flight speed. Whatever the design returns gives thrust, and no
// more than the actuator disc would for its power; the rest is refused.
TEST(QuorvelLarrabee, EveryDesignGivesThrustWithinTheActuatorDisc) {
    struct Point {
        double uinf, rpm, power;
    };
    for (const Point& at : {Point{150.0, 1.0, 300.0}, Point{0.2, 1.0, 10000.0}, Point{15.0, 7000.0, 300.0},
                            Point{150.0, 100000.0, 1.0}}) {
        QuorvelCondition c;
        c.radius = 0.127;
        c.radius_in = 0.012;
        c.n_div = 20;
        c.uinf = at.uinf;
        c.rpm = at.rpm;
        c.power = at.power;
        try {
            const QuorvelResult r = QuorvelProp{c}.design_larrabee();
            EXPECT_GT(r.thrust, 0.0) << at.uinf << " " << at.rpm;
            EXPECT_LT(r.efficiency / 100.0, actuator_disk(thrust_coefficient(r))) << at.uinf << " " << at.rpm;
        } catch (const QuorvelError&) {
            EXPECT_LT(at.rpm, 10.0) << "refused at " << at.uinf << " m/s and " << at.rpm << " rpm";
        }
    }
}

// ------------------------------------------------------------------ BEM

TEST(QuorvelBem, PowerIsTheBladeElementPowerOfItsOwnBlade) {
    for (double hub : {0.0, 0.2}) {
        QuorvelCondition c;
        c.radius_in = hub;
        c.n_div = 400;
        const QuorvelProp p{c};
        const QuorvelResult r = p.design_bem();
        EXPECT_EQ(r.method, "BEM(Adkins&Liebeck)");
        // Met by the theory within the square root of tol, and by the blade
        // with its hub loss within three times that.
        EXPECT_NEAR(r.power, 250.0, 3.0 * std::sqrt(1e-9) * 250.0);
        // Blade elements: lift rho W Gamma per blade, drag eps times it, the
        // speed W from the Reynolds number and the chord.
        VectorXd dP(c.n_div), dT(c.n_div);
        for (int i = 0; i < c.n_div; ++i) {
            const double W = r.chord[i] > 0.0 ? r.reynolds[i] * c.nu / r.chord[i] : 0.0;
            const double lift = c.rho * W * r.gamma[i], drag = lift * r.cds[i] / r.cls[i];
            dP[i] = c.n_blades * (lift * std::sin(r.phi[i]) + drag * std::cos(r.phi[i])) * c.omega() * r.r[i];
            dT[i] = c.n_blades * (lift * std::cos(r.phi[i]) - drag * std::sin(r.phi[i]));
        }
        EXPECT_NEAR(trapz(dP, r.r) / theory_of(r).power, 1.0, 0.002) << hub;
        EXPECT_NEAR(trapz(dT, r.r) / theory_of(r).thrust, 1.0, 0.002) << hub;
        EXPECT_EXACT(r.chord[c.n_div - 1], 0.0);
        EXPECT_EXACT(r.gamma[c.n_div - 1], 0.0);
        EXPECT_TRUE(r.theta.isApprox(r.phi + p.AOAs()));
        EXPECT_LT(r.efficiency / 100.0, actuator_disk(thrust_coefficient(r)));
    }
}

// Tips turning slower than the flight (λ 55 and 60): the section drag
// outweighs the thrust of the lift where ε·tan φ passes 1, and the power is
// met by a ζ of no propeller (7.6e14 with a thrust of 1e16 N, or a thrust
// of -1.3 N). Whatever the design returns gives thrust within the actuator
// disc on blades of no negative chord; the rest is refused.
TEST(QuorvelBem, EveryDesignGivesThrustWithinTheActuatorDisc) {
    for (auto [uinf, rpm] : {std::pair{8.0, 120.0}, {50.0, 5.0}, {185.0, 20.0}, {30.0, 120.0}}) {
        QuorvelCondition c;
        c.uinf = uinf;
        c.rpm = rpm;
        try {
            const QuorvelResult r = QuorvelProp{c}.design_bem();
            EXPECT_GT(r.thrust, 0.0) << uinf << " " << rpm;
            EXPECT_GE(r.chord.minCoeff(), 0.0) << uinf << " " << rpm;
            EXPECT_LT(r.efficiency / 100.0, actuator_disk(thrust_coefficient(r))) << uinf << " " << rpm;
        } catch (const QuorvelError& e) {
            EXPECT_GT(uinf / (c.omega() * c.radius), 1.0) << "refused at " << uinf << " m/s and " << rpm << " rpm";
            EXPECT_STREQ(e.what(), "翼型の抗力が大きすぎて推力が得られません。");
        }
    }
}

// A 40 mm blade of no drag at 3000 rpm and 2 m/s (λ 0.32), loaded until more
// power buys less thrust: by Larrabee's integrals Tc = I1 ζ − I2 ζ² tops out
// at ζ = I1 / (2 I2), and Adkins & Liebeck's design (both written for the
// test) likewise passes a greatest thrust. Where the reference's thrust still
// rises with the power (against 0.8 of it) the design is made; where it falls
// the power is refused, as the thrust-specified design refuses a thrust past
// the top (without the refusal: 0.97 mN for 0.22 W by Larrabee's, which its
// theory gives for 2.2 mW).
TEST(QuorvelDesigns, APowerPastTheTopOfTheirThrustIsRefused) {
    struct Case {
        bool larrabee;
        int blades;
        double power;  // W
        bool past_top;
    };
    QuorvelCondition c;
    c.radius = 0.02;
    c.rpm = 3000.0;
    c.uinf = 2.0;
    SectionAirfoil section = at(0.0);
    section.min_cd = 0.0;
    section.dcd_dcl2 = 0.0;
    SectionAirfoil tip = section;
    tip.position = 1.0;
    const double lambda = c.uinf / (c.omega() * c.radius);
    const double q = 0.5 * c.rho * c.uinf * c.uinf * PI * c.radius * c.radius;
    const auto no_drag = [](double) { return 0.0; };
    // The reference's thrust for the power.
    const auto reference_thrust = [&](const Case& k, double power) {
        if (!k.larrabee) {
            return reference::adkins_liebeck(k.blades, c.uinf, c.omega(), c.radius, 0.0, power, c.rho,
                                             [&](double) { return section.cl; }, no_drag)
                .thrust;
        }
        const reference::LarrabeeIntegrals in = reference::larrabee_integrals(k.blades, lambda, 0.0, no_drag);
        const double zeta = reference::larrabee_zeta_for_power(in, power / (q * c.uinf));
        return (in.i1 * zeta - in.i2 * zeta * zeta) * q;
    };
    for (const Case& k : {Case{true, 2, 0.058, false}, Case{true, 2, 0.091, true}, Case{true, 6, 0.09, false},
                          Case{true, 6, 0.142, true}, Case{false, 2, 0.037, false}, Case{false, 2, 0.047, true},
                          Case{false, 6, 0.058, false}, Case{false, 6, 0.073, true}}) {
        c.n_blades = k.blades;
        c.power = k.power;
        const QuorvelProp prop{c, std::vector{section, tip}};
        const auto design = [&] { return k.larrabee ? prop.design_larrabee() : prop.design_bem(); };
        const double thrust = reference_thrust(k, k.power);
        const std::string label = std::string(k.larrabee ? "Larrabee " : "BEM ") + std::to_string(k.blades) +
                                  " blades, " + std::to_string(k.power) + " W";
        ASSERT_EQ(thrust < reference_thrust(k, 0.8 * k.power), k.past_top) << label;
        if (k.past_top) {
            EXPECT_EQ(error_message<QuorvelError>([&] { design(); }), POWER_PAST_THRUST_MAXIMUM) << label;
        } else {
            EXPECT_NEAR(design().thrust / thrust, 1.0, 0.002) << label;
        }
    }
    EXPECT_FALSE(contains_japanese(english_form(POWER_PAST_THRUST_MAXIMUM))) << english_form(POWER_PAST_THRUST_MAXIMUM);
}

TEST(QuorvelBem, IterationCountAndNonConvergence) {
    const QuorvelProp p{QuorvelCondition{}};
    const QuorvelResult r = p.design_bem();
    EXPECT_GT(r.iterations, 1);
    EXPECT_NEAR(r.efficiency, r.thrust * 8.0 / r.power * 100.0, 1e-9);
    const QuorvelResult first = p.design_bem(100, 1.0);  // any residual passes
    EXPECT_EQ(first.iterations, 1);
    EXPECT_EXACT(first.zeta, 0.129);
    const std::string message = "BEMのζが収束しませんでした。設計条件を見直してください。";
    EXPECT_EQ(error_message<QuorvelError>([&] { p.design_bem(0); }), message);
    EXPECT_EQ(error_message<QuorvelError>([&] { p.design_bem(2, 0.0); }), message);
}

// The design absorbs the power it was asked for however lightly the disk
// is loaded: at 2.5 W the power coefficient is a thousandth, where a test
// on its absolute miss stops per cents short.
TEST(QuorvelBem, MeetsTheDesignPowerAtEveryDiskLoading) {
    for (double power : {250.0, 25.0, 2.5}) {
        QuorvelCondition c;
        c.power = power;
        const QuorvelResult r = QuorvelProp{c}.design_bem();
        EXPECT_NEAR(r.power / power, 1.0, 1e-4) << power;
        EXPECT_NEAR(r.efficiency, r.thrust * 8.0 / r.power * 100.0, 1e-9) << power;
    }
}

TEST(QuorvelDesigns, AgreeInThrustAt250Watts) {
    const QuorvelProp p{QuorvelCondition{}};
    const double larrabee = p.design_larrabee().thrust;
    const double bem = p.design_bem().thrust;
    const QuorvelResult vortex = p.design_harada({}, 60, 7);
    EXPECT_NEAR(bem / larrabee, 1.0, 0.01);
    EXPECT_NEAR(vortex.thrust / larrabee, 1.0, 0.01);
    EXPECT_NEAR(vortex.power, 250.0, std::sqrt(0.5));
    EXPECT_LT(vortex.efficiency / 100.0, actuator_disk(thrust_coefficient(vortex)));
}

// The quick analyses of the propeller dock design a blade for the dock's
// design condition: the default propeller (radius 0.127 m, hub 0.012 m) at
// 15 m/s, 7000 rpm and 300 W.
TEST(QuorvelDesigns, QuickAnalysesOfTheDock) {
    namespace pa = propeller_analysis;
    register_quick_engines();
    const geometry::PropellerSpec spec = geometry::default_propeller_spec();
    const pa::Conditions settings{15.0, 7000.0, 300.0, 1.225};
    const struct {
        const char* key;
        const char* method;
        double power_tolerance;
    } rows[] = {{"larrabee", "Larrabee(パワー指定)", 1e-6}, {"bem", "BEM(Adkins&Liebeck)", 1.0}, {"harada", "渦法(Harada)", 3.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        ASSERT_TRUE(pa::method_available(row.key));
        std::vector<double> reports;
        const pa::QuickResult q = pa::calculate_method(row.key, spec, settings, [&](double p) { reports.push_back(p); });
        EXPECT_EQ(q.method, row.method);
        EXPECT_FALSE(contains_japanese(english_form(q.method))) << english_form(q.method);
        ASSERT_EQ(q.r.size(), 20);
        EXPECT_EQ(q.gamma.size(), 20);
        EXPECT_EQ(q.chord.size(), 20);
        EXPECT_EQ(q.reynolds.size(), 20);
        EXPECT_NEAR(q.r[19], 0.127, 1e-12);
        EXPECT_NEAR(q.r[0], 0.012, 1e-12);
        const std::string_view key = row.key;
        // Power specified: the closed-form designs' blades meet it with
        // their hub loss, their theory asked for more, and the dock shows
        // the figures the blade gives on its hub.
        std::string theory_line;
        if (key == "harada") {
            EXPECT_NEAR(q.power, 300.0, row.power_tolerance);
        } else {
            const QuorvelProp prop{pa::design_condition(spec, settings)};
            const QuorvelResult design = key == "larrabee" ? prop.design_larrabee() : prop.design_bem();
            ASSERT_TRUE(design.theory.has_value());
            EXPECT_GT(design.theory->power, 300.0 + row.power_tolerance);
            EXPECT_NEAR(q.thrust, design.thrust, 1e-12 * design.thrust);
            EXPECT_NEAR(q.power, design.power, 1e-12 * design.power);
            EXPECT_NEAR(q.power, 300.0, row.power_tolerance);
            theory_line = std::string("\n") + halvane::larrabee::DESIGN_THEORY_FIGURES + ": T = " +
                          propeller::figure_text(design.theory->thrust, 2) + " N, P = " +
                          propeller::figure_text(design.theory->power, 1) + " W, η = " +
                          format_fixed(design.theory->efficiency, 1) + " %";
        }
        EXPECT_NEAR(q.efficiency, q.thrust * 15.0 / q.power * 100.0, 1e-9);
        EXPECT_GT(q.thrust, 0.0);
        EXPECT_LT(q.efficiency / 100.0, 1.0);
        // Larrabee's design, at zeta 1.18 far past its light-loading range,
        // says so; the other two have no such range. The two blades'
        // designs on Prandtl's tip factor say it overstates their thrust.
        const std::string few_blades = halvane::larrabee::FEW_BLADES_TIP_FACTOR;
        EXPECT_EQ(q.note, (key == "larrabee" ? halvane::larrabee::BEYOND_LIGHT_LOADING + ("\n" + few_blades)
                           : key == "bem"    ? few_blades
                                             : "") +
                              theory_line);
        // Only the vortex method reports progress, ending at 100.
        EXPECT_EQ(reports.empty(), std::string_view(row.key) != "harada");
        if (!reports.empty()) {
            EXPECT_EXACT(reports.back(), 100.0);
        }
    }
    // A stop raised by the progress callback ends the vortex design.
    EXPECT_THROW(pa::calculate_method("harada", spec, settings, [](double) { throw CalculationCancelled(); }),
                 CalculationCancelled);
    // The design condition is refused before any design runs.
    EXPECT_EQ(error_message<QuorvelError>([&] { pa::calculate_method("bem", spec, pa::Conditions{0.0, 7000.0, 300.0, 1.225}); }),
              "機速・回転数は0より大きい値にしてください。");
}

// ------------------------------------------------------------------ text and CSV

namespace {

QuorvelResult hand_result(int n) {
    QuorvelResult r{QuorvelCondition{}};
    r.method = "渦法(Harada)";
    r.r = VectorXd::LinSpaced(n, 0.0, 1.6);
    r.chord = VectorXd::Constant(n, 0.1234);
    r.phi = VectorXd::Constant(n, PI / 4);
    r.theta = VectorXd::Constant(n, PI / 3);
    r.gamma = VectorXd::Constant(n, 0.56789);
    r.reynolds = VectorXd::Constant(n, 98765.25);
    r.cls = VectorXd::Constant(n, -0.15);
    r.cds = VectorXd::Constant(n, 0.01404);
    r.thrust = 27.98;
    r.power = 250.527;
    r.efficiency = 89.353;
    r.iterations = 2;
    return r;
}

}  // namespace

TEST(QuorvelText, SummaryLinesAndSampledStations) {
    halvane::testing::ScopedTimeZone utc("UTC");
    const auto when = std::chrono::system_clock::from_time_t(1714571107);
    QuorvelResult r = hand_result(5);
    const std::string row = "  0.0000     123.40     45.00      60.00    0.5679      98765 -0.150  0.0140";
    std::string expected =
        "2024-05-01 13:45:07\n"
        "================ 設計条件 ================\n"
        "手法\t\t: 渦法(Harada)\n"
        "ブレード数\t: 2\n"
        "分割数n\t\t: 50\n"
        "半径\t\t: 1.600 [m]   内側半径: 0.000 [m]\n"
        "機速\t\t: 8.00 [m/s]\n"
        "回転数\t\t: 120 [rpm]\n"
        "設計パワー\t: 250.0 [W]\n"
        "空気密度\t: 1.225 [kg/m^3]\n"
        "動粘性係数\t: 1.460e-05 [m^2/s]\n"
        "- - - - - - - - - - - - - - - - -\n"
        "================ 計算結果 ================\n"
        "推力T\t\t= 27.98 [N]\n"
        "パワーP\t\t= 250.53 [W]\n"
        "効率η\t\t= 89.35 [%]\n"
        "反復回数\t= 2\n"
        "\n"
        "---- 半径方向の分布 ----\n"
        "   r[m]    chord[mm]  phi[deg] theta[deg]  gamma      Re        Cl     Cd\n" +
        row + "\n" + "  0.4000" + row.substr(8) + "\n" + "  0.8000" + row.substr(8) + "\n" + "  1.2000" +
        row.substr(8) + "\n" + "  1.6000" + row.substr(8);
    EXPECT_EQ(format_result_text(r, when), expected);
    EXPECT_EQ(row.size(), 76u);
    EXPECT_EQ(split(expected, "\n")[19].size(), 73u);

    r.zeta = 0.110873;
    const auto lines = split(format_result_text(r, when), "\n");
    EXPECT_EQ(lines[16], "ζ\t\t= 0.1109");
    EXPECT_EQ(lines[17], "反復回数\t= 2");

    // Fifty stations give eleven rows.
    const auto fifty = split(format_result_text(hand_result(50), when), "\n");
    ASSERT_EQ(fifty.size(), 20u + 11u);
    const VectorXd r50 = hand_result(50).r;
    const int picked[] = {0, 4, 9, 14, 19, 24, 29, 34, 39, 44, 49};
    for (int k = 0; k < 11; ++k) {
        EXPECT_EQ(fifty[20 + static_cast<size_t>(k)].substr(0, 8), cformat(" %7.4f", r50[picked[k]]));
    }
}

// The figures of the windows and texts over the propellers drawn here: a
// fixed number of decimals showed a model propeller's 0.0169 N as "0.02" and
// a target and a power reached that differ as the same "0.1".
TEST(QuorvelText, FiguresKeepThreeSignificantDigitsAndAPairThatDiffersReadsSo) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        int decimals;
        const char* shown;
    } figures[] = {
        {26.0, 2, "26.00"},      {250.211, 1, "250.2"},  {1234.5, 1, "1234.5"},   {0.016901, 2, "0.0169"},
        {0.1, 1, "0.100"},       {0.000955, 3, "0.000955"}, {3.2e-5, 4, "3.20e-05"}, {-0.004, 2, "-0.00400"},
        {0.0, 2, "0.00"},        {-0.0, 2, "0.00"},      {nan, 2, "—"},           {inf, 1, "inf"},
    };
    for (const auto& f : figures) EXPECT_EQ(propeller::figure_text(f.value, f.decimals), f.shown) << f.value;

    const struct {
        double target, reached;
        int decimals;
        double tolerance;
        const char *target_shown, *reached_shown;
    } pairs[] = {
        {0.1, 0.1234, 1, 2e-4, "0.100", "0.123"},
        {0.1, 0.10004, 1, 2e-4, "0.100", "0.100"},  // within the tolerance
        {0.1, 0.10004, 1, 0.0, "0.10000", "0.10004"},
        {250.0, 250.3, 1, 0.5, "250.0", "250.3"},
        {99.5, 99.50002, 2, 1e-6, "99.50000", "99.50002"},
        {1e-5, 1.2e-5, 1, 0.0, "1.00e-05", "1.20e-05"},
        // Beside a figure in the exponent form, each keeps its own figures.
        {250.0, 1e-10, 1, 0.5, "250.0", "1.00e-10"},
        {3.2e-5, 0.25, 2, 0.0, "3.20e-05", "0.250"},
        {0.1, nan, 1, 0.0, "0.100", "—"},
    };
    for (const auto& p : pairs) {
        const auto [target, reached] = propeller::figure_pair(p.target, p.reached, p.decimals, p.tolerance);
        EXPECT_EQ(target, p.target_shown) << p.target << " / " << p.reached;
        EXPECT_EQ(reached, p.reached_shown) << p.target << " / " << p.reached;
    }

    // A model propeller's design text: its thrust and power in three figures.
    QuorvelResult r = hand_result(5);
    r.condition.power = 0.1;
    r.thrust = 0.016901;
    r.power = 0.1000021;
    const auto lines = split(format_result_text(r), "\n");
    EXPECT_EQ(lines[8], "設計パワー\t: 0.100 [W]");
    EXPECT_EQ(lines[13], "推力T\t\t= 0.0169 [N]");
    EXPECT_EQ(lines[14], "パワーP\t\t= 0.100 [W]");
}

TEST(QuorvelCsv, HeaderBlockAndEveryStation) {
    halvane::testing::TempDir dir;
    const QuorvelResult r = hand_result(2);
    write_prop_csv(r, dir / "prop_design.csv");
    EXPECT_EQ(halvane::testing::read_file(dir / "prop_design.csv"),
              "\xEF\xBB\xBF"
              "Number of blades,2\n"
              "radius(m),1.6\n"
              "hub rad.(m),0.0\n"
              "thrust(N),27.98\n"
              "Power(W),250.527\n"
              "Efficiency(%),89.353\n"
              "speed(m/s),8.0\n"
              "rpm,120.0\n"
              "air density(kg/m3),1.225\n"
              "kinematic viscosity coeff.(m2/s),1.46e-05\n"
              "design METHOD,渦法(Harada)\n"
              "====\n"
              "Position(m),chord(m),phi(deg),theta(deg),gamma,Re,CL,CD\n"
              "0.0000,0.1234,45.000,60.000,0.5679,98765.2,-0.150,0.0140\n"
              "1.6000,0.1234,45.000,60.000,0.5679,98765.2,-0.150,0.0140\n");

    halvane::testing::DecimalCommaLocale comma;
    write_prop_csv(QuorvelProp{QuorvelCondition{}}.design_larrabee(), dir / "full.csv");
    const auto lines = split(halvane::testing::read_file(dir / "full.csv"), "\n");
    EXPECT_EQ(lines.size(), 63u + 1u);
    EXPECT_EQ(lines[13].rfind("0.0000,0.0000,", 0), 0u);
}
