#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "flight/glider_spec.h"

namespace halvane::flight {
namespace {

constexpr double pi = std::numbers::pi;

// The derived quantities against their closed forms and the worked values.
TEST(GliderSpec, DerivedQuantities) {
    struct Case {
        GliderSpec spec;
        double span, chord, slope, stall, trim, best, trim_speed;
    };
    const Case cases[] = {
        {glider_spec(), 13.416408, 0.894427, 0.0967608, 11.985403, 5.784547, 21.95, 12.21},
        {human_powered_spec(), 28.284271, 0.883883, 0.1032115, 12.017699, 6.688838, 38.01, 8.39},
    };
    for (const Case& c : cases) {
        const GliderSpec& s = c.spec;
        EXPECT_NEAR(s.span_m(), c.span, 1e-6);
        EXPECT_NEAR(s.chord_m(), c.chord, 1e-6);
        EXPECT_NEAR(s.cl_alpha_per_deg(), c.slope, 1e-7);
        EXPECT_NEAR(s.alpha_stall_deg(), c.stall, 1e-6);
        EXPECT_NEAR(s.alpha_trim_deg(), c.trim, 1e-6);
        EXPECT_NEAR(s.best_glide_ratio(), c.best, 0.01);
        EXPECT_NEAR(s.trim_speed(), c.trim_speed, 0.005);
        // Closed forms: L/D max = sqrt(pi A e / cd0) / 2; W = 1/2 rho V^2 S CL.
        EXPECT_NEAR(s.best_glide_ratio(), 0.5 * std::sqrt(pi * s.aspect_ratio * s.oswald / s.cd0), 1e-12);
        const double V = s.trim_speed();
        EXPECT_NEAR(0.5 * RHO * V * V * s.wing_area_m2 * s.cl_trim, s.mass_kg * GRAVITY, 1e-9);
        // The linear lift reaches cl_max exactly at the stall angle.
        EXPECT_NEAR(s.cl_at(s.alpha_stall_deg()), s.cl_max, 1e-12);
        EXPECT_NEAR(s.cl_at(s.alpha0_deg), 0.0, 1e-15);
        EXPECT_NEAR(s.drag_coefficient(0.0), s.cd0, 1e-15);
    }
    EXPECT_NEAR(std::sqrt(glider_spec().cd0 * pi * 15.0 * 0.9), 0.966, 5e-4);
    GliderSpec edited;
    edited.aspect_ratio = 32.0;
    edited.wing_area_m2 = 25.0;
    edited.cl_max = 1.55;
    edited.cl_trim = 1.0;
    EXPECT_NEAR(edited.alpha_stall_deg(), 12.017699, 1e-6);  // edits count at the next call
}

// The attached polar ends at cl_max: a slender, draggy wing whose free optimum sqrt(cd0 pi A e)
// lies beyond it glides best there. Aspect ratio 40 and cd0 0.12 (the settings dialog's largest)
// showed 15.35 and a still-air distance to match, where cl_max 1.45 allows 10.46.
TEST(GliderSpec, BestGlideRatioWithinTheLiftRange) {
    struct Case {
        double aspect, cd0, cl_max;
    };
    for (const Case& c : {Case{40.0, 0.12, 1.45}, Case{15.0, 0.08, 1.45}, Case{40.0, 0.022, 1.2}, Case{15.0, 0.022, 1.45}}) {
        GliderSpec s;
        s.aspect_ratio = c.aspect;
        s.cd0 = c.cd0;
        s.cl_max = c.cl_max;
        const double k = 1.0 / (pi * c.aspect * s.oswald);
        const double cl = std::min(std::sqrt(c.cd0 / k), c.cl_max);
        EXPECT_NEAR(s.best_glide_ratio(), cl / (c.cd0 + k * cl * cl), 1e-12) << c.aspect << " " << c.cd0;
        // No lift coefficient of the attached range glides better.
        for (double x = 0.05; x <= c.cl_max; x += 0.01)
            EXPECT_LE(x / s.drag_coefficient(x), s.best_glide_ratio() * (1.0 + 1e-12)) << c.aspect << " " << x;
    }
    GliderSpec slender;
    slender.aspect_ratio = 40.0;
    slender.cd0 = 0.12;
    EXPECT_NEAR(slender.best_glide_ratio(), 10.463, 5e-4);
}

// Where the optimum sqrt(cd0 pi A e) / 2 is 0 / 0 the ratio is its limit, never NaN (the HUD showed
// "nan" for a stored airframe with CD0 0): without zero-lift drag it grows without bound as cd0 falls,
// without span efficiency or aspect ratio any lift costs an infinite induced drag.
TEST(GliderSpec, BestGlideRatioAtTheLimitsOfThePolar) {
    struct Case {
        double cd0, aspect, oswald, expected;
    };
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {0.0, 15.0, 0.9, inf}, {-0.01, 15.0, 0.9, inf}, {0.022, 15.0, 0.0, 0.0}, {0.022, 0.0, 0.9, 0.0},
    };
    for (const Case& c : cases) {
        GliderSpec s;
        s.cd0 = c.cd0;
        s.aspect_ratio = c.aspect;
        s.oswald = c.oswald;
        EXPECT_EXACT(s.best_glide_ratio(), c.expected) << c.cd0 << " " << c.aspect << " " << c.oswald;
    }
    // Approaching the limit the closed form holds and rises without bound.
    double last = 0.0;
    for (const double cd0 : {1e-3, 1e-6, 1e-9}) {
        GliderSpec s;
        s.cd0 = cd0;
        const double ratio = s.best_glide_ratio();
        EXPECT_NEAR(ratio, 0.5 * std::sqrt(pi * 15.0 * 0.9 / cd0), 1e-9 * ratio);
        EXPECT_GT(ratio, 10.0 * last);
        last = ratio;
    }
    GliderSpec unknown;
    unknown.cd0 = nan;
    EXPECT_TRUE(std::isnan(unknown.best_glide_ratio()));
}

TEST(GliderSpec, SeparationAndStall) {
    GliderSpec s;
    const double st = s.alpha_stall_deg();
    EXPECT_EXACT(s.separation(st), 0.0);
    EXPECT_NEAR(s.separation(st + 1.0), 0.25, 1e-12);
    EXPECT_NEAR(s.separation(st + 2.0), 0.5, 1e-12);
    EXPECT_EXACT(s.separation(st + 4.0), 1.0);
    EXPECT_EXACT(s.separation(st + 40.0), 1.0);
    EXPECT_NEAR(s.cl_at(st + 1.0), 0.984, 5e-4);
    EXPECT_NEAR(s.drag_coefficient(s.cl_at(st + 1.0), st + 1.0), 0.263, 5e-4);
    EXPECT_NEAR(s.cl_at(st + 4.0), 0.06, 1e-15);
    EXPECT_NEAR(s.drag_coefficient(0.06, st + 4.0), 0.022 + 0.0036 / (pi * 15.0 * 0.9) + 1.15, 1e-12);
    EXPECT_NEAR(s.drag_coefficient(0.06, st + 4.0), 1.172, 5e-4);
    // Without an angle there is never a stall term; at or below the stall the polar is attached.
    EXPECT_NEAR(s.drag_coefficient(2.0), s.cd0 + 4.0 / (pi * 15.0 * 0.9), 1e-12);
    EXPECT_EXACT(s.drag_coefficient(1.0, st), s.drag_coefficient(1.0));
    // Far below zero lift the linear lift (-0.677 at -10 degrees) is floored.
    EXPECT_NEAR(s.cl_alpha_per_deg() * (-10.0 + 3.0), -0.677, 5e-4);
    EXPECT_EXACT(s.cl_at(-10.0), -0.5);
    // A fade narrower than 0.5 degrees counts as 0.5.
    s.stall_fade_deg = 0.2;
    EXPECT_NEAR(s.separation(st + 0.25), 0.5, 1e-12);
    EXPECT_EXACT(s.separation(st + 0.5), 1.0);
    s.stall_fade_deg = 0.0;
    EXPECT_NEAR(s.separation(st + 0.25), 0.5, 1e-12);
}

TEST(GliderSpec, TrimSpeedFloorAndThrust) {
    GliderSpec low;
    low.cl_trim = 0.01;
    GliderSpec floor;
    floor.cl_trim = 0.05;
    EXPECT_EXACT(low.trim_speed(), floor.trim_speed());

    const GliderSpec hpa = human_powered_spec();
    EXPECT_NEAR(hpa.thrust_at(5.0, 300.0), 51.0, 1e-12);
    EXPECT_NEAR(hpa.thrust_at(8.0, 300.0), 31.875, 1e-12);
    EXPECT_NEAR(hpa.thrust_at(7.0, 300.0), 36.43, 0.01);
    for (double v : {0.0, 2.0, 3.0}) EXPECT_EXACT(hpa.thrust_at(v, 300.0), 65.0);
    EXPECT_EXACT(hpa.thrust_at(2.0, 100.0), hpa.thrust_at(3.0, 100.0));
    for (double p : {0.0, -10.0}) EXPECT_EXACT(hpa.thrust_at(5.0, p), 0.0);
    EXPECT_EXACT(glider_spec().pilot_power_w, 0.0);
}

TEST(GliderSpec, FieldsAndEngineValues) {
    const GliderSpec hpa = human_powered_spec();
    const ProfileMap m = glider_spec_profile(hpa);
    const std::vector<std::string> names{"mass_kg",        "wing_area_m2",     "aspect_ratio",       "cd0",
                                         "oswald",         "cl_trim",          "cl_max",             "cl_min",
                                         "launch_speed",   "alpha0_deg",       "stall_fade_deg",     "stall_cd",
                                         "elevator_alpha_deg", "pilot_power_w", "prop_efficiency", "max_static_thrust_n",
                                         "prop_diameter_m"};
    EXPECT_EQ(m.keys(), names);
    EXPECT_EXACT(m.at("mass_kg").number(), 110.0);
    EXPECT_EXACT(m.at("stall_cd").number(), 1.15);  // defaults kept by the preset
    GliderSpec set;
    for (const GliderSpecField& f : glider_spec_fields()) set.*f.member = m.at(f.name).number();
    EXPECT_EQ(set, hpa);

    const EngineFlightSpec e = engine_flight_spec(hpa);
    EXPECT_EXACT(e.mass_kg, 110.0);
    EXPECT_EXACT(e.launch_speed, 7.0);
    EXPECT_EXACT(e.aspect_ratio, 32.0);
    EXPECT_EXACT(e.cl_trim, 1.0);
    EXPECT_EXACT(e.alpha_trim_deg(), hpa.alpha_trim_deg());
}

}  // namespace
}  // namespace halvane::flight
