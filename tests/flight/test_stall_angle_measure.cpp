// The nonlinear engine reports the strips' mean angle of attack, while its
// wing gives up its lift as the first strip reaches its section's maximum:
// the stall angle the heads-up display compares that mean with must be that
// strip's margin on from the mean, frame by frame, also when a roll of the
// ailerons brings an outer strip there first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "flight/flight_model.h"
#include "flight/scene_water.h"
#include "flight/sim_hud_text.h"

namespace halvane::flight {
namespace {

constexpr double kTick = 0.016;
constexpr std::string_view kWarning = "失速注意  迎角が大きすぎます";

const lake_scene::WaterSurface& water() {
    static const lake_scene::WaterSurface w;
    return w;
}

// The angle of the greatest lift coefficient of a polar (its first, if it repeats).
double polar_peak_deg(const wing::XfoilPolar& polar) {
    Eigen::Index best = 0;
    for (Eigen::Index i = 1; i < polar.cl.size(); ++i)
        if (polar.cl[i] > polar.cl[best]) best = i;
    return polar.alpha_deg[best];
}

// The nonlinear engine flying `airframe` on the stated section polar, high
// above the water in still air.
FlightModel nonlinear_flight(const aircraft::AircraftSpec& airframe, std::string_view kind, const GliderSpec& spec) {
    FlightModel m(lake_scene::SceneConfig(), spec);
    m.set_airframe(airframe, kind);
    m.set_nonlinear_cases(stated_section_cases(airframe, spec));
    m.set_engine(FlightModel::ENGINE_NONLINEAR_6DOF);
    m.wind_speed = 0.0;
    m.launch();
    for (int n = 0; m.state == FlightModel::TAKEOFF && n < 2000; ++n) m.update(kTick, water());
    m.pos.y() += 400.0;
    return m;
}

struct Frame {
    double alpha_deg;         // as reported
    double reference_margin;  // stall angle less angle of the strip nearest it
    double reported_margin;   // the model's stall angle less its alpha_deg
    std::string line;
};

// One frame flown pitched to the body angle `body_deg` against the path at
// 12 m/s, rates stopped, with the aileron command `aileron`.
Frame pitched(FlightModel& m, double body_deg, double aileron, double section_stall_deg) {
    const double a = body_deg * std::numbers::pi / 180.0;
    m.nonlinear6dof->velocity_body = Eigen::Vector3d(12.0 * std::cos(a), 0.0, 12.0 * std::sin(a));
    m.nonlinear6dof->rates.setZero();
    m.bank_cmd = aileron;
    m.update(kTick, water());
    const Eigen::VectorXd& strips = m.nonlinear6dof->wing_model.last_effective_alpha_deg;
    return {m.alpha_deg, section_stall_deg - strips.maxCoeff(), m.stall_alpha_deg() - m.alpha_deg,
            flight_status_line(m, FlightHudState())};
}

TEST(NonlinearStallAngle, TheMarginIsThatOfTheStripNearestItsStall) {
    struct Kind {
        const char* name;
        GliderSpec spec;
        aircraft::AircraftSpec airframe;
    };
    for (const Kind& kind : {Kind{"glider", glider_spec(), aircraft::glider_airframe()},
                             Kind{"prop", human_powered_spec(), aircraft::human_powered_airframe()}}) {
        for (const double aileron : {0.0, 0.6}) {
            SCOPED_TRACE(::testing::Message() << kind.name << " aileron " << aileron);
            FlightModel m = nonlinear_flight(kind.airframe, kind.name, kind.spec);
            ASSERT_EQ(m.state, FlightModel::FLYING);
            ASSERT_TRUE(m.nonlinear6dof);
            const double section_stall = polar_peak_deg(*m.nonlinear_cases->front().polar);
            int near = 0, far = 0, spread = 0;
            for (double body = -4.0; body <= 20.0 && m.state == FlightModel::FLYING; body += 0.25) {
                const Frame f = pitched(m, body, aileron, section_stall);
                if (f.reference_margin < -0.5) break;  // stalled strips: the check ends there
                const double strips_above_mean = section_stall - f.alpha_deg - f.reference_margin;
                if (strips_above_mean > 0.2) ++spread;
                EXPECT_NEAR(f.reported_margin, f.reference_margin, 0.05) << "alpha " << f.alpha_deg;
                if (f.reference_margin > 0.2 && f.reference_margin < 1.3) {
                    ++near;
                    EXPECT_EQ(f.line, kWarning) << "alpha " << f.alpha_deg << ", margin " << f.reference_margin;
                }
                if (f.reference_margin > 1.7) {
                    ++far;
                    EXPECT_NE(f.line, kWarning) << "alpha " << f.alpha_deg << ", margin " << f.reference_margin;
                }
            }
            // The fixture shows the fault: the strip nearest its stall lies
            // well above the mean, and both sides of the threshold are flown.
            EXPECT_GT(spread, 10);
            EXPECT_GT(near, 2);
            EXPECT_GT(far, 10);
        }
    }
}

}  // namespace
}  // namespace halvane::flight
