// The plan-view layout of the dimension editor on a stand-in projection:
// the worked 1000 x 700 case, the fuselage box rules and the clamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "aircraft/dimension_points.h"
#include "aircraft/ui/planform_layout.h"

namespace halvane {
namespace {

using W = EditorWidget;
using Line = overlay::OverlayLine;
using Vec = Eigen::Vector3d;

// A projection that knows a table of model points (and fails the test for any other).
struct TableProjection {
    std::vector<std::pair<Vec, QPoint>> table;
    std::optional<QPoint> operator()(const Vec& p) const {
        for (const auto& [point, pixel] : table) {
            if ((point - p).norm() < 1e-9) return pixel;
        }
        ADD_FAILURE() << "unexpected point " << p.transpose();
        return QPoint();
    }
};

aircraft::AircraftSpec three_break_airframe() {
    aircraft::AircraftSpec spec = aircraft::glider_airframe();
    spec.planform_json = "[[0.0, 0.9, 0], [0.5, 0.7, 0], [1.0, 0.5, 0]]";
    return spec;
}

// The horizontal tail's root leading edge on the planform the loft is built on.
Vec tail_leading_edge(const aircraft::AircraftSpec& spec) {
    const aircraft::TailPlanform tail = aircraft::h_tail_planform(spec);
    return tail.root_quarter_chord - Vec(0.0, 0.0, 0.25 * tail.root_chord_m);
}

// The worked case: side +1, tips at (100, 300) and (900, 300), nose above the tail.
TableProjection worked_projection(const aircraft::AircraftSpec& spec) {
    const double half = spec.span_m * 0.5;
    const Vec root = aircraft::wing_origin(spec);
    const double t_half = spec.tail_span_m * 0.5;
    const Vec t_le = tail_leading_edge(spec);
    auto le = [&](double s) { return aircraft::wing_points(spec, s).first; };
    auto te = [&](double s) { return aircraft::wing_points(spec, s).second; };
    return TableProjection{{
        {root + Vec(-half, 0.0, 0.0), {100, 300}},
        {root + Vec(half, 0.0, 0.0), {900, 300}},
        {Vec(root.x(), root.y(), spec.nose_z()), {500, 150}},
        {Vec(root.x(), root.y(), spec.tail_z()), {500, 550}},
        {le(0.0), {500, 280}},
        {te(0.0), {500, 330}},
        {le(-0.5), {300, 290}},
        {te(-0.5), {300, 322}},
        {le(0.5), {700, 290}},
        {le(1.0), {900, 300}},
        {te(1.0), {900, 320}},
        {le(-1.0), {100, 300}},
        {t_le + Vec(-t_half, 0.0, 0.0), {400, 520}},
        {t_le + Vec(t_half, 0.0, 0.0), {600, 520}},
        {t_le + Vec(t_half, 0.0, spec.tail_chord_m), {600, 545}},
        {(le(0.0) + te(0.0)) * 0.5, {500, 305}},
    }};
}

TEST(PlanLayout, WorkedCaseOnA1000By700Overlay) {
    const aircraft::AircraftSpec spec = three_break_airframe();
    const OverlayLayout layout = layout_plan(worked_projection(spec), spec, QSize(1000, 700), 3);

    const std::vector<Line> lines = {
        {{100, 610}, {900, 610}, Line::Dim},     {{60, 150}, {60, 550}, Line::Dim},
        {{500, 280}, {500, 330}, Line::Dim},     {{500, 305}, {500, 259}, Line::Leader},
        {{300, 290}, {300, 322}, Line::Dim},     {{300, 306}, {300, 226}, Line::Leader},
        {{900, 300}, {900, 320}, Line::Dim},     {{900, 310}, {900, 356}, Line::Leader},
        {{400, 486}, {600, 486}, Line::Dim},     {{600, 520}, {600, 545}, Line::Dim},
        {{600, 532}, {670, 532}, Line::Leader},  {{670, 532}, {670, 382}, Line::Leader},
        {{500, 305}, {212, 534}, Line::Leader},
    };
    EXPECT_EQ(layout.lines, lines);

    struct Case {
        W widget;
        int row;
        QPoint at;
        bool visible;
    };
    const Case cases[] = {
        {W::SpanBox, -1, {500, 628}, true},       {W::SpanLabel, -1, {500, 592}, true},
        {W::FuseBox, -1, {60, 250}, true},        {W::FuseLabel, -1, {60, 216}, true},
        {W::RowChord, 0, {500, 259}, true},       {W::RowPct, 0, {376, 259}, true},
        {W::RowDel, 0, {588, 259}, false},        {W::RowFoil, 0, {500, 219}, true},
        {W::RowFoilLabel, 0, {348, 219}, true},   {W::RowChord, 1, {300, 226}, true},
        {W::RowPct, 1, {176, 226}, true},         {W::RowDel, 1, {388, 226}, true},
        {W::RowFoil, 1, {300, 186}, true},        {W::RowFoilLabel, 1, {452, 186}, true},
        {W::RowChord, 2, {900, 356}, true},       {W::RowPct, 2, {776, 356}, true},
        {W::RowDel, 2, {988, 356}, false},        {W::RowFoil, 2, {900, 396}, false},
        {W::AddButton, -1, {840, 550}, true},     {W::BlendBox, -1, {840, 620}, true},
        {W::BlendLabel, -1, {840, 586}, true},    {W::SweepBox, -1, {190, 194}, true},
        {W::SweepLabel, -1, {190, 162}, true},    {W::TailSpanBox, -1, {500, 460}, true},
        {W::TailSpanLabel, -1, {500, 424}, true}, {W::TailChordBox, -1, {716, 382}, true},
        {W::TailChordLabel, -1, {716, 350}, true}, {W::AirfoilCombo, -1, {332, 534}, true},
        {W::AirfoilLabel, -1, {252, 508}, true},
    };
    for (const Case& c : cases) {
        const WidgetPlacement* placement = layout.find(c.widget, c.row);
        ASSERT_NE(placement, nullptr) << static_cast<int>(c.widget) << " row " << c.row;
        EXPECT_EQ(placement->visible, c.visible) << static_cast<int>(c.widget) << " row " << c.row;
        if (c.visible) {
            EXPECT_EQ(placement->center, c.at) << static_cast<int>(c.widget) << " row " << c.row;
        }
    }
    for (int row = 0; row < 3; ++row) {
        for (W hidden : {W::RowDist, W::RowMinus, W::RowPlus, W::RowChordLabel}) {
            ASSERT_NE(layout.find(hidden, row), nullptr);
            EXPECT_FALSE(layout.find(hidden, row)->visible);
        }
    }
    // Rows beyond the breaks are left alone.
    const OverlayLayout more_rows = layout_plan(worked_projection(spec), spec, QSize(1000, 700), 5);
    EXPECT_EQ(more_rows.find(W::RowChord, 3), nullptr);
}

// A plan view from above and a little from the side, 100 px per metre, in
// which a point's height moves its pixel too.
std::optional<QPoint> oblique_plan(const Vec& p) {
    return QPoint(static_cast<int>(std::lround(2000 + 100 * p.x() + 80 * p.y())),
                  static_cast<int>(std::lround(1000 + 100 * p.z() - 80 * p.y())));
}

// The span ends at the loft's wing tips (its root, wing_origin, moved out by
// the half span) and the tail's span and chord at the tail planform's root
// leading edge moved out to its tips, on presets and on a wing raised on its
// seat over a spine that arches up and aside.
TEST(PlanLayout, DimensionsHangOnTheLoftsWingAndTail) {
    aircraft::AircraftSpec arched = aircraft::glider_airframe();
    arched.wing_y_offset_m = 0.12;
    arched.set_fuselage_spine_stations({{0.0, 0.0, 0.0}, {0.5, 0.03, 0.15}, {1.0, 0.06, 0.4}});
    const std::pair<const char*, aircraft::AircraftSpec> airframes[] = {
        {"default", aircraft::AircraftSpec{}},
        {"glider", aircraft::glider_airframe()},
        {"human-powered", aircraft::human_powered_airframe()},
        {"arched spine", arched},
    };
    for (const auto& [what, spec] : airframes) {
        SCOPED_TRACE(what);
        const OverlayLayout layout = layout_plan(oblique_plan, spec, QSize(4000, 3000), 2);
        ASSERT_FALSE(layout.lines.empty());
        const double half = spec.span_m * 0.5;
        const Vec root = aircraft::wing_origin(spec);
        const QPoint tip_left = *oblique_plan(root - Vec(half, 0.0, 0.0));
        const QPoint tip_right = *oblique_plan(root + Vec(half, 0.0, 0.0));
        EXPECT_EQ(layout.lines[0].p1.x(), tip_left.x());
        EXPECT_EQ(layout.lines[0].p2.x(), tip_right.x());

        const double t_half = aircraft::h_tail_planform(spec).span_m * 0.5;
        const Vec t_le = tail_leading_edge(spec);
        const QPoint t_left = *oblique_plan(t_le - Vec(t_half, 0.0, 0.0));
        const QPoint t_right = *oblique_plan(t_le + Vec(t_half, 0.0, 0.0));
        const int tail_y = std::min(t_left.y(), t_right.y()) - 34;
        EXPECT_EQ(layout.find(W::TailSpanBox)->center, QPointF((t_left.x() + t_right.x()) / 2, tail_y - 26));
        const Line chord{t_right, *oblique_plan(t_le + Vec(t_half, 0.0, spec.tail_chord_m)), Line::Dim};
        EXPECT_NE(std::find(layout.lines.begin(), layout.lines.end(), chord), layout.lines.end());
    }
}

TEST(PlanLayout, NothingIsLaidOutWithoutTheFourAnchors) {
    const aircraft::AircraftSpec spec = three_break_airframe();
    const Projection none = [](const Vec&) { return std::optional<QPoint>(); };
    const OverlayLayout layout = layout_plan(none, spec, QSize(1000, 700), 3);
    EXPECT_TRUE(layout.lines.empty());
    EXPECT_TRUE(layout.placements.empty());
}

TEST(PlanLayout, FuselageBoxRules) {
    const aircraft::AircraftSpec spec = three_break_airframe();
    auto fronts = [&](std::vector<int> ys) {
        // Every leading edge of both wings at the given y values, in order.
        std::vector<std::pair<Vec, QPoint>> table;
        size_t k = 0;
        for (const aircraft::PlanformSection& section : spec.planform_sections()) {
            for (double sign : {-1.0, 1.0}) {
                table.push_back({aircraft::wing_points(spec, section.s * sign).first, {0, ys[std::min(k, ys.size() - 1)]}});
                ++k;
            }
        }
        return TableProjection{table};
    };
    // Nose at the bottom: below the lowest leading edge.
    EXPECT_EQ(fuse_box_y(fronts({280, 280, 290, 290, 290, 290}), spec, {500, 550}, {500, 150}), 328);
    // Nose at the top: clamped up to 44 px below the nose.
    EXPECT_EQ(fuse_box_y(fronts({170}), spec, {500, 150}, {500, 550}), 194);
    // A short line: the mid-point.
    EXPECT_EQ(fuse_box_y(fronts({170}), spec, {500, 300}, {500, 350}), 325);
    const Projection none = [](const Vec&) { return std::optional<QPoint>(); };
    EXPECT_EQ(fuse_box_y(none, spec, {500, 150}, {500, 551}), 350);
}

TEST(PlanLayout, ClampsOfAShortNarrowOverlayAndATurnedView) {
    aircraft::AircraftSpec spec = three_break_airframe();
    spec.planform_json.clear();  // root and tip only
    TableProjection project = worked_projection(spec);
    // Turned: the +x tip on the left (side -1), the left tip at x 20.
    project.table[0].second = {400, 300};
    project.table[1].second = {20, 300};
    const double t_half = spec.tail_span_m * 0.5;
    project.table.push_back({tail_leading_edge(spec) + Vec(-t_half, 0.0, spec.tail_chord_m), {400, 545}});
    const OverlayLayout layout = layout_plan(project, spec, QSize(1000, 540), 2);
    const int span_y = 480;  // height - 60, above the fuselage's lower end
    EXPECT_EQ(layout.lines.front(), (Line{{20, span_y}, {400, span_y}, Line::Dim}));
    EXPECT_EQ(layout.lines[1].p1.x(), 60);  // fuselage line kept 60 px from the edge
    EXPECT_EQ(layout.find(W::AirfoilCombo)->center, QPoint(150 + 120, std::min(span_y - 76, 540 - 30)));
    // Two breaks: the root's delete button hidden, its selector shown; the tip's both hidden.
    EXPECT_FALSE(layout.find(W::RowDel, 0)->visible);
    EXPECT_TRUE(layout.find(W::RowFoil, 0)->visible);
    EXPECT_FALSE(layout.find(W::RowFoil, 1)->visible);
    // The tail-chord leader turns toward the centre.
    EXPECT_EXACT(layout.find(W::TailChordBox)->center.x(), 400 - 116);
}

}  // namespace
}  // namespace halvane

namespace halvane {
namespace {

// A front view with x to the right and y up, 50 px per metre, centred at (500, 400).
std::optional<QPoint> front_projection(const Vec& p) {
    return QPoint(static_cast<int>(500 + 50 * p.x()), static_cast<int>(400 - 50 * p.y()));
}

aircraft::AircraftSpec flat_front_airframe() {
    aircraft::AircraftSpec spec = three_break_airframe();
    spec.span_m = 13.4;
    spec.fuselage_radius_m = 0.4;
    spec.dihedral_deg = 0.0;
    spec.dihedral_outer_deg = 0.0;
    spec.dihedral_break = 0.5;
    spec.fin_height_m = 1.0;
    spec.tail_span_m = 3.0;
    spec.set_fuselage_spine_stations({{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}});
    return spec;
}

TEST(FrontLayout, DimensionsBreaksFinTailAndSelectorAboveTheSpan) {
    const aircraft::AircraftSpec spec = flat_front_airframe();
    const OverlayLayout layout = layout_front(front_projection, spec, QSize(1000, 700), 3, {});
    const std::vector<Line> lines = {
        {{165, 509}, {835, 509}, Line::Dim},    {{667, 389}, {667, 315}, Line::Leader},
        {{583, 389}, {583, 435}, Line::Leader}, {{751, 389}, {883, 335}, Line::Leader},
        {{500, 469}, {500, 469}, Line::Dim},    {{500, 389}, {500, 469}, Line::Leader},
        {{500, 469}, {332, 469}, Line::Dim},    {{332, 389}, {332, 469}, Line::Leader},
        {{500, 469}, {835, 469}, Line::Dim},    {{835, 389}, {835, 469}, Line::Leader},
        {{580, 395}, {580, 345}, Line::Dim},    {{580, 345}, {420, 289}, Line::Leader},
        {{425, 435}, {575, 435}, Line::Dim},    {{788, 389}, {740, 437}, Line::Leader},
    };
    EXPECT_EQ(layout.lines, lines);
    struct Case {
        W widget;
        int row;
        QPoint at;
        bool visible;
    };
    const Case cases[] = {
        {W::SpanBox, -1, {500, 527}, true},        {W::SpanLabel, -1, {500, 491}, true},
        {W::BreakBox, -1, {667, 301}, true},       {W::BreakLabel, -1, {667, 269}, true},
        {W::DihedralBox, -1, {583, 449}, true},    {W::DihedralLabel, -1, {583, 417}, true},
        {W::DihedralOutBox, -1, {883, 315}, true}, {W::DihedralOutLabel, -1, {883, 281}, true},
        {W::RowDist, 0, {500, 445}, true},         {W::RowDel, 0, {}, false},
        {W::RowFoil, 0, {500, 405}, true},         {W::RowFoilLabel, 0, {348, 405}, true},
        {W::RowDist, 1, {332, 367}, true},         {W::RowDel, 1, {416, 367}, true},
        {W::RowFoil, 1, {332, 327}, true},         {W::RowFoilLabel, 1, {484, 327}, true},
        {W::RowDist, 2, {835, 445}, true},         {W::RowDel, 2, {}, false},
        {W::RowFoil, 2, {}, false},                {W::AddButton, -1, {245, 523}, true},
        {W::BlendBox, -1, {245, 583}, true},       {W::BlendLabel, -1, {245, 553}, true},
        {W::FinBox, -1, {420, 267}, true},         {W::FinLabel, -1, {420, 235}, true},
        {W::TailSpanBox2, -1, {500, 451}, true},   {W::TailSpanLabel2, -1, {500, 483}, true},
        {W::AirfoilCombo, -1, {850, 437}, true},   {W::AirfoilLabel, -1, {780, 413}, true},
    };
    for (const Case& c : cases) {
        const WidgetPlacement* placement = layout.find(c.widget, c.row);
        ASSERT_NE(placement, nullptr) << static_cast<int>(c.widget) << " row " << c.row;
        EXPECT_EQ(placement->visible, c.visible) << static_cast<int>(c.widget) << " row " << c.row;
        if (c.visible) {
            EXPECT_EQ(placement->center, QPointF(c.at)) << static_cast<int>(c.widget) << " row " << c.row;
        }
    }
    for (W hidden : {W::RowChord, W::RowPct, W::RowMinus, W::RowPlus, W::RowChordLabel}) {
        EXPECT_FALSE(layout.find(hidden, 1)->visible);
    }
}

TEST(FrontLayout, SelectorMovesBelowTheSpanWhenTheUpperPlaceIsTaken) {
    const aircraft::AircraftSpec spec = flat_front_airframe();
    for (int taken : {1, 2}) {
        int asked = 0;
        const OverlapTest overlaps = [&](const OverlayLayout&, QPointF, QPointF) { return ++asked <= taken; };
        const OverlayLayout layout = layout_front(front_projection, spec, QSize(1000, 700), 3, overlaps);
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(layout.find(W::AirfoilCombo)->center, QPointF(838, 561));
        EXPECT_EQ(layout.find(W::AirfoilLabel)->center, QPointF(768, 537));
        EXPECT_EQ(layout.lines.back(), (Line{{788, 389}, {728, 561}, Line::Leader}));
    }
}

TEST(FrontLayout, TurnedViewAndClampsOfASmallOverlay) {
    aircraft::AircraftSpec spec = flat_front_airframe();
    spec.dihedral_break = 0.0;  // laid out as 0.02
    const Projection mirrored = [](const Vec& p) {
        return std::optional<QPoint>(QPoint(static_cast<int>(100 - 10 * p.x()), static_cast<int>(100 - 10 * p.y())));
    };
    const OverlayLayout layout = layout_front(mirrored, spec, QSize(170, 200), 3, {});
    // side -1: the break on the s < 0 wing, at 0.02 of the half span.
    EXPECT_EXACT(layout.find(W::BreakBox)->center.x(), static_cast<int>(100 - 10 * (-0.02 * 6.7)));
    EXPECT_EXACT(layout.find(W::DihedralOutBox)->center.x(), 90);  // narrower than 180 px
    EXPECT_EXACT(layout.find(W::FinBox)->center.x(), 120);         // narrower than 240 px
    EXPECT_EXACT(layout.find(W::AirfoilCombo)->center.x(), 170 - 260 + 110);
    const int lowest = static_cast<int>(100 - 10 * 0.22);
    EXPECT_EQ(layout.lines.front().p1.y(), std::min(lowest + 120, 200 - 50));
}

// On a spine that arches up toward the tail, the fin's height line and the
// tail's span line rise with the fin and the tail the loft puts there.
TEST(FrontLayout, FinAndTailFollowTheLoftsPlanforms) {
    aircraft::AircraftSpec spec = flat_front_airframe();
    spec.set_fuselage_spine_stations({{0.0, 0.0, 0.0}, {0.5, 0.0, 0.15}, {1.0, 0.0, 0.6}});
    const OverlayLayout layout = layout_front(front_projection, spec, QSize(1000, 700), 3, {});
    const aircraft::TailPlanform fin = aircraft::fin_planform(spec);
    const int base_y = front_projection(fin.root_quarter_chord)->y();
    const int top_y = front_projection(fin.root_quarter_chord + Vec(0.0, fin.span_m, 0.0))->y();
    const Line fin_line{{580, base_y}, {580, top_y}, Line::Dim};
    EXPECT_NE(std::find(layout.lines.begin(), layout.lines.end(), fin_line), layout.lines.end());
    const aircraft::TailPlanform tail = aircraft::h_tail_planform(spec);
    const int tail_y = front_projection(tail.root_quarter_chord)->y() + 40;
    EXPECT_EQ(layout.find(W::TailSpanBox2)->center, QPointF(500, tail_y + 16));
}

TEST(FrontLayout, NothingWithoutTheRootOrATip) {
    const Projection none = [](const Vec&) { return std::optional<QPoint>(); };
    const OverlayLayout layout = layout_front(none, flat_front_airframe(), QSize(1000, 700), 3, {});
    EXPECT_TRUE(layout.lines.empty());
    EXPECT_TRUE(layout.placements.empty());
}

// ------------------------------------------------------------- hang glider

aircraft::AircraftSpec four_station_hang_glider() {
    aircraft::AircraftSpec spec = three_break_airframe();
    spec.model_style = "hang_glider";
    spec.span_m = 10.0;
    spec.planform_json = "[[0.0, 2.0, 0], [0.3, 1.8, 0], [0.7, 1.4, 0], [1.0, 0.8, 0]]";
    return spec;
}

TEST(HangPlanLayout, ColumnsFollowTheIndexAndTheScreenSides) {
    const aircraft::AircraftSpec spec = four_station_hang_glider();
    for (double sign : {1.0, -1.0}) {
        SCOPED_TRACE(sign);
        // Plan view, 60 px per metre; the s > 0 wing on the right for sign +1.
        const Projection project = [sign](const Vec& p) {
            return std::optional<QPoint>(QPoint(static_cast<int>(600 + sign * 60 * p.x()), static_cast<int>(300 + 50 * p.z())));
        };
        const OverlayLayout layout = layout_hang_plan(project, spec, QSize(1200, 800), 4);
        // Tips at x 300 and 900: chord column at 1018, airfoil column at 182.
        for (int i = 0; i < 4; ++i) {
            const int y = 92 + 112 * i;
            EXPECT_EQ(layout.find(W::RowChord, i)->center, QPointF(1018, y));
            EXPECT_EQ(layout.find(W::RowMinus, i)->center, QPointF(934, y));
            EXPECT_EQ(layout.find(W::RowPlus, i)->center, QPointF(1102, y));
            EXPECT_EQ(layout.find(W::RowChordLabel, i)->center, QPointF(1018, y - 34));
        }
        for (int j = 0; j < 3; ++j) {
            const WidgetPlacement* label = layout.find(W::RowFoilLabel, j);
            EXPECT_EQ(layout.find(W::RowFoil, j)->center, QPointF(182, 104 + 128 * j));
            EXPECT_EQ(label->center, QPointF(182, 104 + 128 * j - 28));
            EXPECT_EQ(label->text, QStringLiteral("左翼 %1 区間の翼型").arg(j + 1));
        }
        EXPECT_EQ(layout.find(W::RowFoil, 3), nullptr);
        // Span, then four chords, each on the right-hand wing (the tip's at x 900).
        ASSERT_EQ(layout.lines.size(), 1u + 2u * 4u + 3u);
        EXPECT_EQ(layout.lines[0].p1.x(), 300);
        EXPECT_EQ(layout.lines[0].p2.x(), 900);
        EXPECT_EQ(layout.lines[7].p1.x(), 900);
        EXPECT_EQ(layout.lines[7].kind, Line::Dim);
        for (W hidden : {W::RowPct, W::RowDist, W::RowDel, W::AddButton, W::BlendBox, W::AirfoilCombo}) {
            EXPECT_EQ(layout.find(hidden, hidden == W::RowPct || hidden == W::RowDist || hidden == W::RowDel ? 1 : -1),
                      nullptr);
        }
    }
}

TEST(HangPlanLayout, ColumnClampsAndBottomRows) {
    aircraft::AircraftSpec spec = four_station_hang_glider();
    spec.planform_json = "[[0.0, 2.0], [0.1, 1.9], [0.2, 1.8], [0.3, 1.7], [0.4, 1.6], [0.5, 1.5], [0.6, 1.4], "
                         "[0.8, 1.2], [1.0, 0.8]]";
    struct Case {
        double scale;  // px per metre: tips at 600 -+ 5 scale
        double chord_x, foil_x;
    };
    for (const Case& c : {Case{20.0, 864.0, 336.0}, Case{80.0, 1050.0, 132.0}}) {
        const Projection project = [&](const Vec& p) {
            return std::optional<QPoint>(QPoint(static_cast<int>(600 + c.scale * p.x()), static_cast<int>(300 + 50 * p.z())));
        };
        const OverlayLayout layout = layout_hang_plan(project, spec, QSize(1200, 800), 9);
        EXPECT_DOUBLE_EQ(layout.find(W::RowChord, 0)->center.x(), c.chord_x);
        EXPECT_DOUBLE_EQ(layout.find(W::RowFoil, 0)->center.x(), c.foil_x);
        EXPECT_EXACT(layout.find(W::RowChord, 6)->center.y(), 724);
        EXPECT_EXACT(layout.find(W::RowChord, 8)->center.y(), 724);
        EXPECT_EXACT(layout.find(W::RowFoil, 6)->center.y(), 746);
    }
    // Fewer rows than stations: each column stops at the last row.
    const Projection flat = [](const Vec& p) {
        return std::optional<QPoint>(QPoint(static_cast<int>(600 + 60 * p.x()), static_cast<int>(300 + 50 * p.z())));
    };
    const OverlayLayout short_rows = layout_hang_plan(flat, spec, QSize(1200, 800), 2);
    EXPECT_EQ(short_rows.find(W::RowChord, 2), nullptr);
    EXPECT_EQ(short_rows.find(W::RowFoil, 2), nullptr);
}

}  // namespace
}  // namespace halvane
