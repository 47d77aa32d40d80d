#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "common/language.h"
#include "structure/wood_spar.h"
#include "support/test_support.h"

using namespace halvane::structure;

namespace {

// Half-thickness of the four-digit NACA section with the closed trailing
// edge, over the chord.
double naca_half(double x, double t) {
    return 5.0 * t * (0.2969 * std::sqrt(x) - 0.1260 * x - 0.3516 * x * x + 0.2843 * x * x * x - 0.1036 * x * x * x * x);
}

// A Selig loop (upper surface from the trailing edge, then the lower one
// back) of 241 cosine-spaced stations: the thickness laid either side of the
// parabolic mean line of the given camber, straight up and down, so that the
// depth at every x is twice the half-thickness there. Scaled by `chord` and
// moved by `shift` along x.
Eigen::MatrixX2d loop(double t, double camber, double chord = 1.0, double shift = 0.0, int n = 241) {
    Eigen::MatrixX2d p(2 * n - 1, 2);
    const auto x_at = [n](int i) { return 0.5 * (1.0 - std::cos(std::numbers::pi * i / (n - 1))); };
    int row = 0;
    for (int i = n - 1; i >= 0; --i) {
        const double x = x_at(i);
        p.row(row++) << shift + chord * x, chord * (4.0 * camber * x * (1.0 - x) + naca_half(x, t));
    }
    for (int i = 1; i < n; ++i) {
        const double x = x_at(i);
        p.row(row++) << shift + chord * x, chord * (4.0 * camber * x * (1.0 - x) - naca_half(x, t));
    }
    return p;
}

std::vector<std::pair<double, double>> tapered(int n = 12) {
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < n; ++i) out.emplace_back(8500.0 * i / (n - 1), 1320.0 - 840.0 * i / (n - 1));
    return out;
}

const std::string DOES_NOT_FIT =
    "フランジ幅がボックスの内幅 (ボックス幅 − 桁ウェブ t1 − 後ろのウェブ t2) より広く、ボックスに収まらない断面があります。"
    "フランジ幅を狭めるかボックス幅を広げてください。";

}  // namespace

// The depth at a chord fraction is the upper surface less the lower one
// there, whatever the chord, the position or the direction of the loop: for
// the sections built above, twice the NACA half-thickness at x, which away
// from the thickest point (x = 0.30) is less than the largest thickness
// (0.9835 of it at 37 %, 0.9305 at 50 %). Outside the chord, or of too few
// points, there is no depth.
TEST(WoodSparSectionDepth, DepthAtAChordFractionIsUpperLessLowerSurface) {
    struct Case {
        const char* name;
        Eigen::MatrixX2d points;
        double t;
    };
    const Eigen::MatrixX2d cambered = loop(0.09, 0.05, 250.0, -40.0);
    const Case cases[] = {
        {"NACA 0012, unit chord", loop(0.12, 0.0), 0.12},
        {"9 % on a 5 % mean line, 250 mm chord from x = -40 mm", cambered, 0.09},
        {"the same loop listed the other way round", cambered.colwise().reverse(), 0.09},
    };
    for (const Case& c : cases)
        for (const double x : {0.1, 0.25, 0.30, 0.37, 0.5, 0.8})
            EXPECT_NEAR(section_depth_ratio(c.points, x), 2.0 * naca_half(x, c.t), 1e-4 * c.t) << c.name << ", x " << x;
    EXPECT_NEAR(section_depth_ratio(loop(0.12, 0.0), 0.37) / 0.12, 0.9835, 5e-4);
    EXPECT_TRUE(std::isnan(section_depth_ratio(loop(0.12, 0.0), 1.2)));
    EXPECT_TRUE(std::isnan(section_depth_ratio(loop(0.12, 0.0), std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(section_depth_ratio(loop(0.12, 0.0).topRows(3), 0.3)));
}

// The flanges lie inside the box, between the spar web t1 at its front and
// the rear web t2 at its back, t1 being the spar web as sized (the input's
// 1 mm thickened by the record defaults' flows, which need 1.29 mm, to the
// 1.5 mm plywood grade, the thinnest one can buy that holds). A flange wider
// than b − t1 − t2 at any station does not fit, and the result says so, in
// both languages; one that fits, to the last hair, raises nothing.
TEST(WoodSparFit, FlangeWiderThanTheInsideOfTheBoxIsWarned) {
    struct Case {
        const char* name;
        double flange_root, flange_tip, box_root, box_tip;
        bool warned;
    };
    // Default webs: t1 sized to the 1.5 mm grade, t2 = 1 mm, so the box holds
    // b − 2.5 mm of flange; round a 1.29 mm web it would have held b − 2.29 mm.
    const Case cases[] = {
        {"the defaults, 36 mm in 97.5 mm and 10 mm in 17.5 mm", 36.0, 10.0, 100.0, 20.0, false},
        {"a 120 mm root flange in a 100 mm box", 120.0, 10.0, 100.0, 20.0, true},
        {"a 19 mm tip flange in a 20 mm box", 36.0, 19.0, 100.0, 20.0, true},
        {"an 18 mm tip flange in a 20 mm box round the thickened spar web", 36.0, 18.0, 100.0, 20.0, true},
        {"a 17.6 mm tip flange in a 20 mm box round the 1.5 mm grade", 36.0, 17.6, 100.0, 20.0, true},
        {"a 17.5 mm tip flange in a 20 mm box, just fitting", 36.0, 17.5, 100.0, 20.0, false},
    };
    for (const Case& c : cases) {
        SparInputs in;
        in.stations = tapered();
        in.flange_width_root_mm = c.flange_root;
        in.flange_width_tip_mm = c.flange_tip;
        in.box_width_root_mm = c.box_root;
        in.box_width_tip_mm = c.box_tip;
        const SparResult r = solve_spar(in);
        ASSERT_EXACT(r.web_thickness_mm, 1.5) << c.name;
        ASSERT_TRUE(r.web_thickness_min.maxCoeff() > 1.1 && r.web_thickness_min.maxCoeff() <= 1.3) << c.name;
        const bool fits =
            ((r.flange_width_mm - (r.box_width_mm - r.web_thickness_mm - in.box_web_thickness_mm)) <= 1e-9).all();
        EXPECT_EQ(fits, !c.warned) << c.name;  // the case is what its name says
        EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), DOES_NOT_FIT), c.warned ? 1 : 0) << c.name;
    }
    EXPECT_EQ(halvane::english_form(DOES_NOT_FIT),
              "At some sections the flange is wider than the inside of the box (box width less the spar web t1 and "
              "the rear web t2) and does not fit in it. Narrow the flange or widen the box.");
}
