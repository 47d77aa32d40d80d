// The wooden box spar of a swept wing: the spar runs along the swept
// quarter-chord line, its moments taken along it.
#include <gtest/gtest.h>

#include <algorithm>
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

SparInputs tapered_wing(double sweep_deg, double tip_chord_mm = 480.0) {
    SparInputs in;
    for (int i = 0; i < 18; ++i) in.stations.emplace_back(8500.0 * i / 17, 1320.0 - (1320.0 - tip_chord_mm) * i / 17);
    in.sweep_deg = sweep_deg;
    return in;
}

}  // namespace

// Aft and forward: every case's bending moment along the spar is the
// spanwise one over cos Λ less sin Λ times its torque (the pitching couples'
// share normal to the swept spar), the flanges carry it, and what the span
// decides (the stations shown, the shears, the torques) stays as on the
// straight wing. The wing is rectangular and its couple the lift's moment
// about the axis alone (no Cm,ac): there the chord's span loading is the
// larger of the two the spar is sized for everywhere, in its moments and its
// couples, so each case's loads are those of one loading, of which the
// relation holds term by term.
TEST(WoodSparSweep, MomentsAlongTheSweptSparOverCosSweep) {
    const auto wing = [](double sweep) {
        SparInputs in = tapered_wing(sweep, 1320.0);
        in.cm_ac = 0.0;
        return in;
    };
    const SparResult straight = solve_spar(wing(0.0));
    for (const double sweep : {20.0, 39.0, -20.0}) {
        SCOPED_TRACE(sweep);
        const SparResult r = solve_spar(wing(sweep));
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
            (design.net_moment * scale - couple * design.torque).abs() * wing(sweep).safety_factor,
            1e-12));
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

// The box's width b runs along the chord: its rear web stands at ζ + b/c of
// the streamwise section, as deep as the section is there. On a swept wing
// the box lies along the spar, so normal to the spar it is b·cos Λ wide and
// carries cos Λ of the spanwise torque. Bredt–Batho in that section, on the
// trapezoid between the spar web and the rear web of a hollow section, the
// torque of every case at its ultimate factor at the stations: the box webs
// hold their allowable, and are at it where the torque widens the box, and
// the spar web holds qF + qT. Sized as though the box were b wide across the
// spar, the box webs came out 0.8 %, 1.9 % and 3.6 % over at 20°, 30° and 39°
// of sweep and 1.9 % at 30° forward.
TEST(WoodSparSweep, TorsionBoxHoldsInTheSectionNormalToTheSpar) {
    constexpr double zeta = 0.30, t = 0.15;
    const DepthProfile hollow = [](double x) { return x <= zeta ? t : t * std::pow((1.0 - x) / (1.0 - zeta), 2.0); };
    for (const double sweep : {0.0, 20.0, 30.0, 39.0, -30.0}) {
        SCOPED_TRACE(sweep);
        SparInputs in;
        for (int i = 0; i < 9; ++i) in.stations.emplace_back(8500.0 * i / 8, 1320.0 - 840.0 * i / 8);
        in.sweep_deg = sweep;
        in.safety_factor = 2.5;
        in.thickness_ratio = t;
        in.axis_position = zeta;
        in.box_width_root_mm = in.box_width_tip_mm = 3.0;
        in.station_depth_profiles.assign(in.stations.size(), hollow);
        const SparResult r = solve_spar(in);
        ASSERT_TRUE(r.convergence.converged());
        const double across = std::cos(sweep * std::numbers::pi / 180.0);
        const double sf = in.safety_factor, tau = in.web_shear_allowable, t1 = r.web_thickness_mm;
        const double t2 = in.box_web_thickness_mm;
        double box_web = 0.0, widened = 0.0, spar_web = 0.0;
        for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i) {
            const double c = r.chord_mm[i], b = r.box_width_mm[i], front = r.height_mm[i];
            const double rear = std::min(hollow(zeta + b / c) * c - in.spar_height_margin_mm, front);
            const double area = (b * across - 0.5 * (t1 + t2)) * 0.5 * ((front - t2) + (rear - t2));
            const double gap = r.flange_depth_mm[i] - 0.5 * (r.flange_upper[i] + r.flange_lower[i]);
            for (const auto& [key, loads] : r.cases) {
                const double qT = sf * loads.torque[i] * across * 1000.0 / (2.0 * area);
                box_web = std::max(box_web, std::fabs(qT) / (t2 * tau));
                if (b > 3.0 + 1e-6) widened = std::max(widened, std::fabs(qT) / (t2 * tau));
                spar_web = std::max(spar_web, std::fabs(qT + sf * loads.net_shear[i] / gap) / (t1 * tau));
            }
        }
        EXPECT_LE(box_web, 1.0 + 1e-9);
        EXPECT_NEAR(widened, 1.0, 1e-6);
        EXPECT_LE(spar_web, 1.0 + 1e-9);
        EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), std::string("ボックスウェブの板厚が足りない断面があります。")), 0);
    }
}
