// The wooden box spar of a swept wing: the spar runs along the swept
// quarter-chord line, its moments taken along it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "common/errors.h"
#include "common/language.h"
#include "structure/wood_spar.h"
#include "support/test_support.h"

using namespace halvane::structure;

namespace {

SparInputs tapered_wing(double sweep_deg) {
    SparInputs in;
    for (int i = 0; i < 18; ++i) in.stations.emplace_back(8500.0 * i / 17, 1320.0 - 840.0 * i / 17);
    in.sweep_deg = sweep_deg;
    return in;
}

}  // namespace

// Aft and forward: every case's bending moment along the spar is the
// spanwise one over cos Λ less sin Λ times its torque (the pitching couples'
// share normal to the swept spar), the flanges carry it, and what the span
// decides (the stations shown, the shears, the torques) stays as on the
// straight wing.
TEST(WoodSparSweep, MomentsAlongTheSweptSparOverCosSweep) {
    const SparResult straight = solve_spar(tapered_wing(0.0));
    for (const double sweep : {20.0, 39.0, -20.0}) {
        SCOPED_TRACE(sweep);
        const SparResult r = solve_spar(tapered_wing(sweep));
        ASSERT_TRUE(r.convergence.converged());
        const double scale = 1.0 / std::cos(sweep * std::numbers::pi / 180.0);
        const double couple = std::sin(sweep * std::numbers::pi / 180.0);
        EXPECT_TRUE(r.station_mm.isApprox(straight.station_mm, 1e-14));
        for (const auto& [key, loads] : r.cases) {
            SCOPED_TRACE(key);
            const CaseLoads& flat = straight.cases.at(key);
            EXPECT_TRUE(loads.net_moment.isApprox(flat.net_moment * scale - couple * flat.torque, 1e-12));
            EXPECT_TRUE(loads.moment_n.isApprox(flat.moment_n * scale - couple * flat.torque, 1e-12));
            EXPECT_TRUE(loads.net_shear.isApprox(flat.net_shear, 1e-12));
            EXPECT_TRUE(loads.torque.isApprox(flat.torque, 1e-12));
        }
        const CaseLoads& design = straight.cases.at(r.design_case);
        EXPECT_TRUE(r.ultimate_moment.isApprox(
            (design.net_moment * scale - couple * design.torque).abs() * tapered_wing(sweep).safety_factor, 1e-12));
        EXPECT_LE(r.flange_stress_ratio.maxCoeff(), 1.0 + 1e-9);
        // The root, sized by its extreme fibres, needs more flange.
        EXPECT_GT(r.flange_upper[0] + r.flange_lower[0], straight.flange_upper[0] + straight.flange_lower[0]);
    }
}

TEST(WoodSparSweep, RefusesASweepThatMakesNoWing) {
    for (const double sweep : {std::numeric_limits<double>::quiet_NaN(), 90.0, -90.0, 120.0,
                               std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(sweep);
        try {
            solve_spar(tapered_wing(sweep));
            ADD_FAILURE() << "a sweep of " << sweep << "° was sized";
        } catch (const halvane::InvalidValue& e) {
            EXPECT_NE(std::string(e.what()).find("後退角"), std::string::npos) << e.what();
            halvane::set_current_language(halvane::LANG_EN);
            EXPECT_FALSE(halvane::contains_japanese(halvane::tr(e.what()))) << halvane::tr(e.what());
            halvane::set_current_language(halvane::LANG_JA);
        }
    }
}
