#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "structure/wood_spar.h"
#include "support/test_support.h"

using namespace halvane::structure;

namespace {

// 8.5 m half span, chord 1320 mm at the root to 480 mm at the tip.
std::vector<std::pair<double, double>> tapered(int n = 12) {
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < n; ++i) out.emplace_back(8500.0 * i / (n - 1), 1320.0 - 840.0 * i / (n - 1));
    return out;
}

}  // namespace

// Each station's spar is its own section's depth less the margin,
// t/c_i · c_i − margin, whatever the one ratio says.
TEST(WoodSparStationThickness, EachStationTakesItsOwnSectionDepth) {
    SparInputs in;
    in.stations = tapered();
    in.thickness_ratio = 0.15;
    for (std::size_t i = 0; i < in.stations.size(); ++i)
        in.station_thickness_ratios.push_back(0.15 - 0.03 * static_cast<double>(i) / (in.stations.size() - 1));
    const SparResult r = solve_spar(in);
    for (std::size_t i = 0; i < in.stations.size(); ++i)
        EXPECT_NEAR(r.height_mm[static_cast<Eigen::Index>(i)],
                    in.station_thickness_ratios[i] * in.stations[i].second - in.spar_height_margin_mm, 1e-9)
            << i;
}

// The per-station ratios are checked as the one ratio is: a station whose
// own section leaves no room for the flanges is refused even when the one
// ratio would have room, and a list that does not match the stations, or
// holds a ratio that is no positive number, makes no spar.
TEST(WoodSparStationThickness, RefusesRatiosThatMakeNoSpar) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Bad {
        const char* name;
        double tip_ratio;
        std::size_t drop;  // ratios left off the end
        const char* message;
    };
    const Bad bad[] = {
        {"a tip too thin for two flanges", 0.03, 0,
         "桁高さ (翼厚比 × コード − 桁高さの控え) が足りない断面があります。5 mm 以上で、最小フランジ厚みの 2 倍より高くしてください。"},
        {"a ratio of NaN", nan, 0, "翼厚比は正の値にしてください"},
        {"a ratio of 0", 0.0, 0, "翼厚比は正の値にしてください"},
        {"one ratio short", 0.12, 1, "ステーションごとの翼厚比の数がステーションの数と合いません"},
    };
    for (const Bad& b : bad) {
        SparInputs in;
        in.stations = tapered();
        in.thickness_ratio = 0.15;
        in.station_thickness_ratios.assign(in.stations.size(), 0.15);
        in.station_thickness_ratios.back() = b.tip_ratio;
        in.station_thickness_ratios.resize(in.stations.size() - b.drop);
        EXPECT_EQ(halvane::testing::error_message<halvane::InvalidValue>([&] { solve_spar(in); }), b.message)
            << b.name;
    }
}

namespace {

// Half-thickness of the four-digit NACA section with the closed trailing
// edge, over the chord.
double naca_half(double x, double t) {
    return 5.0 * t * (0.2969 * std::sqrt(x) - 0.1260 * x - 0.3516 * x * x + 0.2843 * x * x * x - 0.1036 * x * x * x * x);
}

// A Selig loop of the thickness t laid either side of a parabolic mean line
// of the given camber, straight up and down.
Eigen::MatrixX2d cambered_loop(double t, double camber, int n = 161) {
    Eigen::MatrixX2d p(2 * n - 1, 2);
    const auto x_at = [n](int i) { return 0.5 * (1.0 - std::cos(std::numbers::pi * i / (n - 1))); };
    int row = 0;
    for (int i = n - 1; i >= 0; --i) p.row(row++) << x_at(i), 4.0 * camber * x_at(i) * (1.0 - x_at(i)) + naca_half(x_at(i), t);
    for (int i = 1; i < n; ++i) p.row(row++) << x_at(i), 4.0 * camber * x_at(i) * (1.0 - x_at(i)) - naca_half(x_at(i), t);
    return p;
}

// The wing's sections are one airfoil; the spar and the rear web read its
// depth where they stand.
SparInputs airfoil_wing(const Eigen::MatrixX2d& section, double axis) {
    SparInputs in;
    in.stations = tapered();
    in.axis_position = axis;
    const double depth = section_depth_ratio(section, axis);
    in.station_thickness_ratios.assign(in.stations.size(), depth);
    in.station_depth_profiles.assign(in.stations.size(),
                                     [section](double x) { return section_depth_ratio(section, x); });
    return in;
}

// Bredt–Batho by hand on the box as drawn: the mid-line of its walls runs
// from the spar web, H − t2 deep, to the rear web, which stands at
// ζ + b/c and is as deep as the section there less the margin (H2 − t2),
// b − (t1 + t2)/2 wide, so the enclosed area is the trapezoid between them.
struct DrawnBox {
    double box_web, spar_web;  // ultimate stress over the allowable
};
DrawnBox drawn_box(const SparInputs& in, const SparResult& r, Eigen::Index i) {
    const double c = r.chord_mm[i], b = r.box_width_mm[i], t1 = r.web_thickness_mm, t2 = in.box_web_thickness_mm;
    const double sf = in.safety_factor, tau = in.web_shear_allowable;
    const double front = r.height_mm[i] - t2;
    const double rear_ratio = std::min(in.station_depth_profiles[static_cast<std::size_t>(i)](in.axis_position + b / c),
                                       in.station_thickness_ratios[static_cast<std::size_t>(i)]);
    const double rear = rear_ratio * c - in.spar_height_margin_mm - t2;
    const double area = (b - 0.5 * (t1 + t2)) * 0.5 * (front + rear);
    const double gap = r.flange_depth_mm[i] - 0.5 * (r.flange_upper[i] + r.flange_lower[i]);
    double spar_flow = 0.0;
    for (const auto& [key, loads] : r.cases)
        spar_flow = std::max(spar_flow, std::fabs(sf * loads.net_shear[i] / gap + sf * loads.torque[i] * 1000.0 / (2.0 * area)));
    const double box_flow = sf * r.max_torque[i] * 1000.0 / (2.0 * area);
    return {box_flow / (t2 * tau), spar_flow / (t1 * tau)};
}

}  // namespace

// A thin cambered section with the spar near its thickest point is
// shallower at the rear web of a box that a large pitching moment widens
// well aft: the box is sized, and its spar web and box webs are checked, on
// the trapezoid between the spar web and the rear web, so that at the rear
// web's true depth no web is past its allowable. Taken as deep at the rear
// as at the spar, the box webs of these boxes were 3 % to 6 % over.
TEST(WoodSparStationThickness, BoxHoldsAtTheRearWebsOwnDepth) {
    struct Case {
        const char* name;
        double thickness, camber, axis, box_root, box_tip, margin, cm_ac;
    };
    const Case cases[] = {
        {"9 % on 5 % camber, spar at 30 %, Cm -0.2, 5 mm margin", 0.09, 0.05, 0.30, 100.0, 20.0, 5.0, -0.2},
        {"6 % on 3 % camber, spar at 30 %, Cm -0.15, 5 mm margin", 0.06, 0.03, 0.30, 100.0, 20.0, 5.0, -0.15},
        {"12 % on 4 % camber, spar at 37 %, Cm -0.25, 10 mm margin", 0.12, 0.04, 0.37, 100.0, 20.0, 10.0, -0.25},
        {"9 % on 5 % camber, spar at 25 %, Cm -0.3, 2 mm margin", 0.09, 0.05, 0.25, 100.0, 20.0, 2.0, -0.3},
    };
    for (const Case& c : cases) {
        SparInputs in = airfoil_wing(cambered_loop(c.thickness, c.camber), c.axis);
        in.box_width_root_mm = c.box_root;
        in.box_width_tip_mm = c.box_tip;
        in.spar_height_margin_mm = c.margin;
        in.cm_ac = c.cm_ac;
        const SparResult r = solve_spar(in);
        double worst_box = 0.0, worst_spar = 0.0;
        for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i) {
            const DrawnBox d = drawn_box(in, r, i);
            worst_box = std::max(worst_box, d.box_web);
            worst_spar = std::max(worst_spar, d.spar_web);
        }
        EXPECT_LE(worst_box, 1.0 + 1e-9) << c.name;
        EXPECT_LE(worst_spar, 1.0 + 1e-9) << c.name;
    }
}

// A wide planned box whose width the torque does not set: the rear web of a
// box 400 mm wide at the root stands at 60 % of the chord, where the 9 %
// section is 0.75 as deep as at the spar. The box plywood is the rear web's
// own height long (lighter by that much plywood than a box as deep at its
// rear as at the spar), and the smaller trapezoid twists further in every
// case.
TEST(WoodSparStationThickness, RearWebsOwnHeightWeighsAndTwistsTheBox) {
    const Eigen::MatrixX2d section = cambered_loop(0.09, 0.05);
    SparInputs drawn = airfoil_wing(section, 0.30);
    drawn.box_width_root_mm = 400.0;
    drawn.box_width_tip_mm = 150.0;
    drawn.spar_height_margin_mm = 5.0;
    SparInputs deep = drawn;
    deep.station_depth_profiles.clear();
    const SparResult a = solve_spar(deep), r = solve_spar(drawn);
    ASSERT_TRUE(((r.box_width_mm - a.box_width_mm).abs() < 1e-9).all());
    const auto rear = [&](Eigen::Index j) {
        const double c = r.chord_mm[j];
        return std::min(section_depth_ratio(section, 0.30 + r.box_width_mm[j] / c), drawn.station_thickness_ratios[0]) *
                   c -
               drawn.spar_height_margin_mm;
    };
    double lighter = 0.0;  // m² of rear web less than the deep box's
    for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i)
        lighter += (r.station_mm[i + 1] - r.station_mm[i]) *
                   (r.height_mm[i] - rear(i) + r.height_mm[i + 1] - rear(i + 1)) / 2.0e6;
    EXPECT_GT(lighter, 0.15);
    EXPECT_NEAR(a.box_mass_kg - r.box_mass_kg, lighter * plywood_weight(drawn.box_web_thickness_mm) / 1000.0, 1e-9);
    for (const auto& [key, twist] : r.twist_deg) {
        const Eigen::Index tip = twist.size() - 1;
        EXPECT_GT(std::fabs(twist[tip]), std::fabs(a.twist_deg.at(key)[tip]) * (1.0 + 1e-3)) << key;
    }
    ASSERT_EQ(r.rear_height_mm.size(), r.station_mm.size());
    for (Eigen::Index i = 0; i < r.station_mm.size(); ++i) EXPECT_NEAR(r.rear_height_mm[i], rear(i), 1e-9) << i;
}

// The sections' depths are checked as their ratios are: a list that does not
// match the stations makes no spar, nor does a planned box whose rear web
// stands past the trailing edge or where the section leaves no room for the
// two box webs.
TEST(WoodSparStationThickness, RefusesDepthsThatMakeNoBox) {
    const std::string ROOM = "ボックスの後ろのウェブの位置で桁高さがボックスウェブ板厚 t2 の 2 倍より低い断面があります";
    struct Bad {
        const char* name;
        double box_tip;
        std::size_t drop;  // depths left off the end
        const char* message;
    };
    const Bad bad[] = {
        {"one depth short", 20.0, 1, "ステーションごとの翼型の厚み分布の数がステーションの数と合いません"},
        {"a tip box reaching past the trailing edge", 400.0, 0,
         "ボックスの後ろのウェブが後縁より後ろに出る断面があります。ボックス幅を狭めてください"},
        {"a tip box reaching to 99 % of the chord", 331.0, 0, ROOM.c_str()},
    };
    for (const Bad& b : bad) {
        SparInputs in = airfoil_wing(cambered_loop(0.09, 0.05), 0.30);
        in.spar_height_margin_mm = 5.0;
        in.box_width_tip_mm = b.box_tip;
        in.station_depth_profiles.resize(in.stations.size() - b.drop);
        EXPECT_EQ(halvane::testing::error_message<halvane::InvalidValue>([&] { solve_spar(in); }), b.message)
            << b.name;
    }
}

// Between two stations the wing is lofted from their sections at equal
// chord fractions, and the rear web stands at ζ + b/c of the chord there:
// on a hollow section, depth/c = t·((1 − x)/(1 − ζ))^p aft of the spar, that
// depth falls below the straight line between the stations' rear webs. A box
// planned 3 mm wide, widened by the sizing all along the span, holds at the
// lofted depth at 128 points a panel, every case's torque spread as the
// chord squared on the linear taper, T(y) = T(0)·G(y)/G(0), G(y) = ∫_y^L c².
// Sized on that straight line the box webs of one section were 4e-5 (9
// stations) and 7e-5 (12 stations) over their allowable inside the panels.
TEST(WoodSparStationThickness, BoxHoldsAtTheLoftedRearWebBetweenTheStations) {
    constexpr double zeta = 0.30, t = 0.15;
    const auto hollow = [](double p) {
        return [p](double x) { return x <= zeta ? t : t * std::pow((1.0 - x) / (1.0 - zeta), p); };
    };
    struct Case {
        const char* name;
        int stations;
        double tip_power;  // the root section's power is 2, linear in the span to this
    };
    for (const Case& c : {Case{"one section, 9 stations", 9, 2.0}, Case{"one section, 12 stations", 12, 2.0},
                          Case{"power 2 at the root to 3 at the tip, 9 stations", 9, 3.0}}) {
        SparInputs in;
        in.stations = tapered(c.stations);
        in.safety_factor = 2.5;
        in.thickness_ratio = t;
        in.axis_position = zeta;
        in.box_width_root_mm = in.box_width_tip_mm = 3.0;
        std::vector<DepthProfile> sections;
        for (int i = 0; i < c.stations; ++i)
            sections.push_back(hollow(2.0 + (c.tip_power - 2.0) * i / (c.stations - 1)));
        in.station_depth_profiles = sections;
        const SparResult r = solve_spar(in);
        ASSERT_TRUE(r.convergence.converged()) << c.name;
        const Eigen::Index n = r.station_mm.size();
        ASSERT_TRUE((r.box_width_mm.head(n - 1) > 3.0).all()) << c.name;
        const double L = r.station_mm[n - 1], c0 = r.chord_mm[0], cL = r.chord_mm[n - 1];
        const auto G = [&](double y) {
            const double chord = c0 + (cL - c0) * y / L;
            return (chord * chord * chord - cL * cL * cL) / (3.0 * (c0 - cL) / L);
        };
        const double t2 = in.box_web_thickness_mm, half_webs = 0.5 * (r.web_thickness_mm + t2);
        double worst = 0.0;
        for (Eigen::Index i = 0; i + 1 < n; ++i)
            for (int q = 1; q < 128; ++q) {
                const double f = q / 128.0;
                const auto at = [&](const Eigen::ArrayXd& a) { return a[i] + (a[i + 1] - a[i]) * f; };
                const double chord = at(r.chord_mm), b = at(r.box_width_mm), x = zeta + b / chord;
                const double loft = (1.0 - f) * r.chord_mm[i] * sections[static_cast<std::size_t>(i)](x) +
                                    f * r.chord_mm[i + 1] * sections[static_cast<std::size_t>(i + 1)](x);
                const double front = at(r.height_mm), rear = std::min(loft - in.spar_height_margin_mm, front);
                const double area = (b - half_webs) * 0.5 * ((front - t2) + (rear - t2));
                double torque = 0.0;
                for (const auto& [key, loads] : r.cases)
                    torque = std::max(torque, std::fabs(loads.torque[0] * G(at(r.station_mm)) / G(0.0)));
                worst = std::max(worst,
                                 in.safety_factor * torque * 1000.0 / (2.0 * area * t2 * in.web_shear_allowable));
            }
        EXPECT_LE(worst, 1.0 + 1e-9) << c.name;
        EXPECT_GT(worst, 0.999) << c.name << ": the box is sized inside the panels";
        EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), std::string("ボックスウェブの板厚が足りない断面があります。")), 0)
            << c.name;
    }
}
