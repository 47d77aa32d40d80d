// The quick propeller analyses: the design condition drawn from a propeller
// and an operating condition, the local circulation pass, and the dispatch
// to methods whose engines are registered elsewhere.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>

#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "propeller/moriya_propeller.h"
#include "propeller/propeller_analysis.h"
#include "propeller/propeller_fields.h"
#include "propeller/quorvel.h"
#include "propeller/section_model.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::propeller_analysis;

TEST(QuickPropellerAnalysis, TheDesignConditionOfTheDefaultPropeller) {
    const PropellerSpec spec = geometry::default_propeller_spec();
    const DesignCondition c = design_condition(spec, Conditions{15.0, 7000.0, 300.0, 1.225});
    EXPECT_EXACT(c.radius, 0.127);
    EXPECT_EXACT(c.radius_in, 0.012);
    EXPECT_EQ(c.n_blades, 2);
    EXPECT_EXACT(c.thrust, 13.0);
    EXPECT_EQ(c.n_div, 20);
    EXPECT_EQ(c.t_length, quorvel::QuorvelCondition{}.t_length);  // the whole wake
    EXPECT_EXACT(c.error, 1e-4);
    EXPECT_NEAR(c.omega(), 733.038, 1e-3);

    PropellerSpec tiny = spec;
    tiny.diameter_mm = 12.0;
    tiny.n_blades = 0;
    const DesignCondition t = design_condition(tiny, Conditions{0.05, 100.0, 0.01, 1.2});
    EXPECT_EXACT(t.radius, 0.01);
    EXPECT_EQ(t.n_blades, 1);
    EXPECT_EXACT(t.thrust, 0.1);  // 0.65 x 0.01 / 0.1 is below the floor
    EXPECT_EXACT(design_condition(spec, Conditions{0.05, 100.0, 10.0, 1.2}).thrust, 65.0);
}

TEST(QuickPropellerAnalysis, TheLocalCirculationPassOverFortyFiveStations) {
    const PropellerSpec spec = geometry::default_propeller_spec();
    const Conditions settings{15.0, 7000.0, 300.0, 1.225};
    const QuickResult r = calculate_method("local_circulation", spec, settings);
    EXPECT_EQ(r.method, "局所循環法（現在形状）");
    EXPECT_EQ(r.iterations, 1);
    ASSERT_EQ(r.r.size(), 45);
    ASSERT_EQ(r.gamma.size(), 45);
    ASSERT_EQ(r.reynolds.size(), 45);
    EXPECT_NEAR(r.r[0], 0.012, 1e-12);
    EXPECT_NEAR(r.r[44], 0.127, 1e-12);
    EXPECT_NEAR(r.r[1] - r.r[0], 0.0026136, 1e-7);
    EXPECT_NEAR(r.efficiency, 100.0 * r.thrust * 15.0 / r.power, 1e-9);
    EXPECT_EXACT(r.gamma[44], 0.0);  // the tip carries nothing
    // 15 m/s is just above the geometric pitch speed of 14.8 m/s, but the
    // cambered section still lifts there; at 30 m/s the blade no longer pulls.
    EXPECT_GT(r.thrust, 0.0);
    EXPECT_LT(calculate_method("local_circulation", spec, Conditions{30.0, 7000.0, 300.0, 1.225}).thrust, 0.0);
    // Reynolds number W c / nu at the tip, W from the speed and the rotation alone.
    const double omega = 7000.0 / 60.0 * 2.0 * std::numbers::pi;
    const double w_tip = std::hypot(15.0, omega * 0.127);
    EXPECT_NEAR(r.reynolds[44], w_tip * r.chord[44] / 1.46e-05, 1e-6 * r.reynolds[44]);

    // The induced velocity counts the blades: twice as many give more
    // thrust, but less than twice; thrust is proportional to the density.
    PropellerSpec four = spec;
    four.n_blades = 4;
    const QuickResult more = calculate_method("local_circulation", four, settings);
    EXPECT_GT(more.thrust, r.thrust);
    EXPECT_LT(more.thrust, 2.0 * r.thrust);
    const QuickResult dense = calculate_method("local_circulation", spec, Conditions{15.0, 7000.0, 300.0, 2.45});
    EXPECT_NEAR(dense.thrust, 2.0 * r.thrust, 1e-12 * std::fabs(r.thrust));
    EXPECT_NEAR(dense.gamma[10], r.gamma[10], 1e-15);
}

TEST(QuickPropellerAnalysis, LimitingCasesOfTheLocalCirculationPass) {
    PropellerSpec spec = geometry::default_propeller_spec();
    // Not turning: no power, efficiency 0 rather than a division.
    const QuickResult still = calculate_method("local_circulation", spec, Conditions{15.0, 0.0, 300.0, 1.225});
    EXPECT_EXACT(still.power, 0.0);
    EXPECT_EXACT(still.efficiency, 0.0);

    // The static propeller is the limit of a vanishing speed: its induced
    // velocity alone makes the axial flow through the disc.
    const QuickResult standing = calculate_method("local_circulation", spec, Conditions{0.0, 7000.0, 300.0, 1.225});
    const QuickResult creeping = calculate_method("local_circulation", spec, Conditions{1e-4, 7000.0, 300.0, 1.225});
    EXPECT_NEAR(standing.thrust / creeping.thrust, 1.0, 1e-4);
    EXPECT_NEAR(standing.power / creeping.power, 1.0, 1e-4);
    EXPECT_NEAR(standing.gamma[20] / creeping.gamma[20], 1.0, 1e-4);

    // A flat blade of no pitch and no camber, standing: no thrust, and the
    // power of its profile drag alone, B Omega int q c cd r dr with q the
    // dynamic pressure of the rotation (the section's own drag at cl 0).
    {
        PropellerSpec flat = spec;
        flat.pitch_mm = 0.0;
        flat.pitch_offset_deg = 0.0;
        flat.camber_root = flat.camber_tip = 0.0;
        const QuickResult r = calculate_method("local_circulation", flat, Conditions{0.0, 7000.0, 300.0, 1.225});
        EXPECT_NEAR(r.thrust, 0.0, 1e-9);
        const double omega = 7000.0 / 60.0 * 2.0 * std::numbers::pi;
        const geometry::BladeStations st = geometry::blade_stations(flat, linspace(0.0, 1.0, 45));
        const section_model::SectionAt section = section_model::blade_section(flat);
        Eigen::VectorXd dp = Eigen::VectorXd::Zero(45);
        for (Eigen::Index i = 0; i + 1 < 45; ++i) {
            const double u = omega * st.r[i];
            const double cd = section(st.r[i] / 0.127, u * st.chord[i] / 1.46e-05).cd(0.0);
            dp[i] = 2.0 * 0.5 * 1.225 * u * u * st.chord[i] * cd * st.r[i] * omega;
        }
        const double profile = trapz(dp, st.r);
        EXPECT_NEAR(r.power / profile, 1.0, 0.03);
        EXPECT_NEAR(r.efficiency, 0.0, 1e-12);
        // With pitch it pulls; its power then stays above the actuator
        // disc's T^1.5 / sqrt(2 rho A).
        const QuickResult pitched = calculate_method("local_circulation", spec, Conditions{0.0, 7000.0, 300.0, 1.225});
        const double disc = std::numbers::pi * 0.127 * 0.127;
        EXPECT_GT(pitched.power, std::pow(pitched.thrust, 1.5) / std::sqrt(2.0 * 1.225 * disc));
    }

    // Blades of vanishing chord induce nothing: every section sees the
    // geometric inflow, cl = 2 pi (beta - phi + 2 f) of the built-in section.
    spec.root_chord_mm = spec.max_chord_mm = spec.tip_chord_mm = 0.001;
    const QuickResult narrow = calculate_method("local_circulation", spec, Conditions{10.0, 7000.0, 300.0, 1.225});
    const double omega = 7000.0 / 60.0 * 2.0 * std::numbers::pi;
    const geometry::BladeStations st = geometry::blade_stations(spec, linspace(0.0, 1.0, 45));
    for (Eigen::Index i = 10; i < 40; i += 6) {
        const double s = static_cast<double>(i) / 44.0;
        const double camber = spec.camber_root + (spec.camber_tip - spec.camber_root) * s;
        const double w = std::hypot(10.0, omega * st.r[i]);
        const double cl = 2.0 * std::numbers::pi * (st.beta[i] - std::atan2(10.0, omega * st.r[i]) + 2.0 * camber);
        EXPECT_NEAR(narrow.gamma[i] / (0.5 * w * st.chord[i]), std::min(cl, 1.25), 1e-3 * std::abs(cl)) << i;
    }
}

// A one-blade propeller of P/D 0.3 (pitch speed 8.9 m/s at 7000 rpm):
// propelling at 5 m/s; braking at J 0.45, with the thrust turned against its
// way while the engine still drives it; windmilling at 30 m/s. Neither of
// the last two has a propulsive efficiency, and each is said to be what it
// is (the brake came back as an efficiency of -115 % shown as a result).
TEST(QuickPropellerAnalysis, AWindmillingOrBrakingBladeIsReportedAsSuch) {
    moriya::register_quick_engine();
    PropellerSpec spec = geometry::default_propeller_spec();
    spec.n_blades = 1;
    spec.pitch_mm = 76.2;
    struct Case {
        double velocity;
        const char* note;
    };
    const Case cases[] = {{5.0, ""}, {13.3, BRAKING}, {30.0, WINDMILLING}};
    for (const char* key : {"local_circulation", "moriya"}) {
        for (const Case& c : cases) {
            const QuickResult r = calculate_method(key, spec, Conditions{c.velocity, 7000.0, 300.0, 1.225});
            // The propelling single blade carries the few-blades note of
            // the local-circulation analysis instead.
            const bool few_blades = *c.note == '\0' && std::string_view(key) == "local_circulation";
            EXPECT_EQ(r.note, few_blades ? FEW_BLADES_TIP_LOSS : c.note) << key << " " << c.velocity;
            if (*c.note == '\0') {
                EXPECT_GT(r.efficiency, 0.0) << key << " " << c.velocity;
            } else {
                EXPECT_LT(r.thrust, 0.0) << key << " " << c.velocity;
                EXPECT_EXACT(r.efficiency, 0.0);
            }
        }
    }
}

// Prandtl's tip factor makes the local-circulation analysis overstate the
// thrust of one and two blades, and heavy loading that of three or more: its
// propelling result says so. The default 10×5 propeller at 7000 rpm (tip
// speed 93.1 m/s) is heavily loaded at 10 m/s (λ 0.107); near its pitch
// speed, at 14 m/s, three or four blades carry a light load and no word.
TEST(QuickPropellerAnalysis, TheLocalCirculationPassNotesItsTipFactorOnFewBladesAndUnderHeavyLoading) {
    PropellerSpec spec = geometry::default_propeller_spec();
    struct Case {
        int blades;
        double speed;
        const char* note;
    };
    for (const Case c : {Case{1, 10.0, FEW_BLADES_TIP_LOSS}, Case{2, 10.0, FEW_BLADES_TIP_LOSS},
                         Case{3, 10.0, HEAVY_LOADING_TIP_LOSS}, Case{4, 10.0, HEAVY_LOADING_TIP_LOSS},
                         Case{2, 14.0, FEW_BLADES_TIP_LOSS}, Case{3, 14.0, ""}, Case{4, 14.0, ""}}) {
        spec.n_blades = c.blades;
        const QuickResult r = calculate_method("local_circulation", spec, Conditions{c.speed, 7000.0, 300.0, 1.225});
        ASSERT_GT(r.efficiency, 0.0) << c.blades << " blades, " << c.speed << " m/s";
        EXPECT_EQ(r.note, c.note) << c.blades << " blades, " << c.speed << " m/s, thrust " << r.thrust << " N";
    }
}

TEST(QuickPropellerAnalysis, TheLocalCirculationPassRefusesConditionsOutsideItsRange) {
    // Each of these came back as a result: NaN power for a NaN rotation,
    // infinite thrust for an infinite one, a zero result for a reversed
    // rotation, negative thrust for a negative density and an efficiency of
    // -241 % for a negative speed.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const PropellerSpec spec = geometry::default_propeller_spec();
    const Conditions cases[] = {
        {15.0, nan, 300.0, 1.225}, {15.0, inf, 300.0, 1.225}, {15.0, -7000.0, 300.0, 1.225},
        {nan, 7000.0, 300.0, 1.225}, {-15.0, 7000.0, 300.0, 1.225}, {inf, 7000.0, 300.0, 1.225},
        {15.0, 7000.0, 300.0, nan}, {15.0, 7000.0, 300.0, -1.0}, {15.0, 7000.0, 300.0, 0.0},
    };
    for (const Conditions& c : cases) {
        EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { calculate_method("local_circulation", spec, c); }),
                  "局所循環法: 機速・回転数は0以上、空気密度は0より大きい有限の値にしてください")
            << c.velocity << " m/s " << c.rpm << " rpm " << c.rho << " kg/m3";
    }
}

TEST(QuickPropellerAnalysis, EveryMethodRefusesABladeThatIsNoNumber) {
    // Each of these came back from the local circulation pass as thrust and
    // power of NaN, or as NaN chords and circulations beside finite figures.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double PropellerSpec::* field;
        double value;
        const char* name;
    };
    const Case cases[] = {
        {&PropellerSpec::diameter_mm, nan, "diameter_mm"},      {&PropellerSpec::diameter_mm, inf, "diameter_mm"},
        {&PropellerSpec::hub_radius_mm, nan, "hub_radius_mm"},  {&PropellerSpec::root_chord_mm, inf, "root_chord_mm"},
        {&PropellerSpec::max_chord_mm, nan, "max_chord_mm"},    {&PropellerSpec::tip_chord_mm, -inf, "tip_chord_mm"},
    };
    for (const Case& c : cases) {
        PropellerSpec spec = geometry::default_propeller_spec();
        spec.*c.field = c.value;
        for (const char* key : {"local_circulation", "larrabee"}) {
            const std::string message =
                halvane::testing::error_message<InvalidValue>([&] { calculate_method(key, spec, {}); });
            EXPECT_EQ(message.rfind(std::string("プロペラ諸元の ") + c.name + " の値 ", 0), 0u)
                << key << " " << c.name << " = " << c.value << ": " << message;
        }
    }
}

// A hub at or past the tip leaves no blade outside it. The present-blade
// analyses took the blade from its clamped root at 0.8 R all the same (a
// 300 mm hub on the 254 mm propeller: 0.56 N for 13.6 W by the local
// circulation pass, 0.52 N by Moriya's lifting line), and the designs
// searched for a blade there. Every method refuses it, naming the hub; a hub
// just inside the tip is still a propeller.
TEST(QuickPropellerAnalysis, EveryMethodRefusesAHubThatLeavesNoBlade) {
    moriya::register_quick_engine();
    quorvel::register_quick_engines();
    for (const double hub_mm : {127.0, 150.0, 300.0}) {
        PropellerSpec spec = geometry::default_propeller_spec();  // 254 mm across
        spec.hub_radius_mm = hub_mm;
        for (const auto& m : METHODS) {
            const std::string message =
                halvane::testing::error_message<InvalidValue>([&] { calculate_method(m.key, spec, {}); });
            EXPECT_EQ(message.rfind("プロペラ諸元の hub_radius_mm の値 ", 0), 0u) << m.key << " " << hub_mm << ": " << message;
        }
    }
    PropellerSpec inside = geometry::default_propeller_spec();
    inside.hub_radius_mm = 126.0;
    EXPECT_FALSE(geometry::propeller_problem(inside).has_value());
    const QuickResult r = calculate_method("local_circulation", inside, {});
    EXPECT_TRUE(std::isfinite(r.thrust) && std::isfinite(r.power));
    for (const char* key : {"larrabee", "harada", "bem", "moriya"}) register_quick_engine(key, {});
}

TEST(QuickPropellerAnalysis, MethodsWithoutTheirEngineAreNotAvailable) {
    const PropellerSpec spec = geometry::default_propeller_spec();
    EXPECT_TRUE(method_available("local_circulation"));
    EXPECT_FALSE(method_available("bem"));
    EXPECT_FALSE(method_available("nothing"));
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { calculate_method("bem", spec, {}); }), "BEMはまだ利用できません");
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { calculate_method("nothing", spec, {}); }),
              "unknown propeller analysis method: nothing");

    // A registered engine receives the design condition and the progress callback.
    register_quick_engine("harada", [](const PropellerSpec&, const Conditions& s, const DesignCondition& c,
                                       const Progress& progress) {
        progress(50.0);
        QuickResult out;
        out.method = "渦法(Harada)";
        out.thrust = c.thrust;
        out.power = s.power;
        return out;
    });
    EXPECT_TRUE(method_available("harada"));
    double reported = 0.0;
    const QuickResult r = calculate_method("harada", spec, Conditions{15.0, 7000.0, 300.0, 1.225},
                                           [&](double p) { reported = p; });
    EXPECT_EXACT(reported, 50.0);
    EXPECT_EXACT(r.thrust, 13.0);
    register_quick_engine("harada", {});
    EXPECT_FALSE(method_available("harada"));
}

TEST(QuickPropellerAnalysis, EachMethodReadsTheShaftPowerAsItsEntrySays) {
    // The program's own engines at two shaft powers: a design lays out
    // another blade (another thrust), an analysis of the present blade gives
    // the same thrust and power (the tab disables the power box on that word).
    moriya::register_quick_engine();
    quorvel::register_quick_engines();
    const PropellerSpec spec = geometry::default_propeller_spec();
    for (const QuickMethod& m : METHODS) {
        const QuickResult a = calculate_method(m.key, spec, Conditions{15.0, 7000.0, 300.0, 1.225});
        const QuickResult b = calculate_method(m.key, spec, Conditions{15.0, 7000.0, 200.0, 1.225});
        ASSERT_TRUE(std::isfinite(a.thrust) && std::isfinite(b.thrust)) << m.key;
        const bool differs = std::fabs(a.thrust / b.thrust - 1.0) > 1e-6 || std::fabs(a.power / b.power - 1.0) > 1e-6;
        EXPECT_EQ(differs, m.reads_power) << m.key << " thrust " << a.thrust << " / " << b.thrust;
    }
    for (const char* key : {"larrabee", "harada", "bem", "moriya"}) register_quick_engine(key, {});
}

// Every method takes the air as incompressible. A tip at or past the speed of
// sound came back as figures: the 10x5 at 40,000 rpm (its tip at 532 m/s,
// Mach 1.56) as 234 N for 15 kW from the local circulation pass and as
// designed blades from Larrabee's method and blade-element momentum, and a
// 3 m blade at the 9,888 rpm that a pitch of 0.05 m or less proposes (Mach
// 4.6) as 36 kN for 2.8 MW. Each method refuses such a tip, naming its speed
// sqrt((Omega R)^2 + V^2); a tip below the speed of sound still runs.
TEST(QuickPropellerAnalysis, EveryMethodRefusesATipPastTheSpeedOfSound) {
    moriya::register_quick_engine();
    quorvel::register_quick_engines();
    struct Case {
        double diameter_mm, velocity, rpm;
        bool refused;
    };
    const Case cases[] = {
        {254.0, 15.0, 40000.0, true},
        {3000.0, 8.0, 9888.0, true},
        {254.0, 15.0, 20000.0, false},  // 266 m/s, Mach 0.78
    };
    for (const Case& c : cases) {
        PropellerSpec spec = geometry::default_propeller_spec();
        spec.diameter_mm = c.diameter_mm;
        const double tip = std::hypot(c.diameter_mm / 2000.0 * c.rpm * std::numbers::pi / 30.0, c.velocity);
        ASSERT_EQ(tip >= 340.0, c.refused) << tip;
        for (const QuickMethod& m : METHODS) {
            SCOPED_TRACE(std::string(m.key) + " at " + std::to_string(tip) + " m/s");
            if (!c.refused) {
                if (std::string_view(m.key) == "local_circulation") {
                    EXPECT_TRUE(std::isfinite(calculate_method(m.key, spec, Conditions{c.velocity, c.rpm, 300.0, 1.225})
                                                  .thrust));
                }
                continue;
            }
            const std::string message = halvane::testing::error_message<InvalidValue>(
                [&] { calculate_method(m.key, spec, Conditions{c.velocity, c.rpm, 300.0, 1.225}); });
            EXPECT_NE(message.find(format_fixed(tip, 1) + " m/s"), std::string::npos) << message;
            EXPECT_NE(message.find(geometry::TIP_PAST_SOUND), std::string::npos) << message;
            set_current_language(LANG_EN);
            const std::string english = tr(message);
            set_current_language(LANG_JA);
            EXPECT_FALSE(contains_japanese(english)) << english;
        }
    }
    for (const char* key : {"larrabee", "harada", "bem", "moriya"}) register_quick_engine(key, {});
}
