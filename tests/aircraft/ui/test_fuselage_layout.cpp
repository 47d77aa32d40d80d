// The side-view layout of the fuselage editor on stand-in projections:
// column slots, one to three stations, the spine plot's spacing and
// overflow, narrow windows, and a stored ring that cannot be drawn.
#include <gtest/gtest.h>

#include <string>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "aircraft/ui/fuselage_layout.h"

namespace halvane {
namespace {

using Vec = Eigen::Vector3d;

// Side view: the fuselage runs down the screen, 60 px per metre of z.
Projection down_the_screen(const aircraft::AircraftSpec& spec) {
    const double z0 = spec.nose_z();
    return [z0](const Vec& p) {
        return std::optional<QPoint>(QPoint(static_cast<int>(500 + 100 * p.x() + 10 * p.y()), static_cast<int>(100 + 60 * (p.z() - z0))));
    };
}

aircraft::AircraftSpec with_stations(int n) {
    aircraft::AircraftSpec spec = aircraft::glider_airframe();
    spec.fuselage_json.clear();
    aircraft::seed_fuselage_stations(spec, n);
    return spec;
}

TEST(SideLayout, SlotsSpreadEvenlyAndTruncate) {
    EXPECT_EQ(slot(0, 1, 130, 600), 365);
    EXPECT_EQ(slot(0, 1, -3, 0), -2);
    const int expected[] = {130, 247, 365, 482, 600};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(slot(k, 5, 130, 760 - 160), expected[k]);
}

TEST(SideLayout, TenStationsFormTwoColumnsOfFive) {
    const aircraft::AircraftSpec spec = with_stations(10);
    ASSERT_EQ(spec.fuselage_stations().size(), 10u);
    const SideLayout layout = layout_side(down_the_screen(spec), spec, QSize(1400, 760), 10, 0);
    ASSERT_TRUE(layout.laid_out);
    EXPECT_EQ(layout.rings.size(), 10u);
    ASSERT_EQ(layout.shapes.size(), 10u);
    for (const QPolygonF& ring : layout.rings) EXPECT_EQ(ring.size(), 29);
    for (const QPolygonF& shape : layout.shapes) EXPECT_EQ(shape.size(), 49);
    // Leaders end at the drawing centres: two columns 350 px apart, five rows each.
    std::vector<int> left_y, right_y;
    const double left_x = layout.lines[0].end.x();
    for (int k = 0; k < 10; ++k) {
        const SideLine& leader = layout.lines[static_cast<size_t>(k)];
        ASSERT_EQ(leader.kind, SideLine::Leader);
        (leader.end.x() == left_x ? left_y : right_y).push_back(static_cast<int>(leader.end.y()));
    }
    EXPECT_EQ(left_y, (std::vector<int>{130, 247, 365, 482, 600}));
    EXPECT_EQ(right_y, (std::vector<int>{130, 247, 365, 482, 600}));
    EXPECT_EXACT(layout.lines[1].end.x() - left_x, 350);
    EXPECT_EQ(layout.texts.size(), 10u);
    EXPECT_TRUE(layout.texts[0].text.startsWith(QStringLiteral("幅 ")));
    EXPECT_EQ(layout.boxes.size(), 10u);
}

TEST(SideLayout, OneTwoAndThreeStationsAndMismatchedRows) {
    aircraft::AircraftSpec spec = aircraft::glider_airframe();
    for (int n : {2, 3}) {
        spec.fuselage_json.clear();
        aircraft::seed_fuselage_stations(spec, n);
        const SideLayout layout = layout_side(down_the_screen(spec), spec, QSize(1400, 760), n, 0);
        EXPECT_EQ(layout.shapes.size(), static_cast<size_t>(n));
        // The first left drawing and the first right one share the middle row
        // when a side holds one.
        const int middle = (130 + 600) / 2;
        if (n == 2) {
            EXPECT_EXACT(layout.lines[0].end.y(), middle);
            EXPECT_EXACT(layout.lines[1].end.y(), middle);
        } else {
            EXPECT_EXACT(layout.lines[0].end.y(), 130);
            EXPECT_EXACT(layout.lines[1].end.y(), middle);
            EXPECT_EXACT(layout.lines[2].end.y(), 600);
        }
        // Rows not rebuilt yet: nothing to lay out.
        EXPECT_FALSE(layout_side(down_the_screen(spec), spec, QSize(1400, 760), n + 1, 0).laid_out);
    }
    // A narrow window puts every drawing at width - 390 and keeps boxes at x >= 76.
    spec.fuselage_json.clear();
    aircraft::seed_fuselage_stations(spec, 4);
    const SideLayout narrow = layout_side(down_the_screen(spec), spec, QSize(500, 760), 4, 0);
    for (size_t k = 0; k < 4; ++k) EXPECT_EXACT(narrow.lines[k].end.x(), 110);
    for (const auto& [i, box] : narrow.boxes) EXPECT_GE(box.x(), 76);
}

TEST(SideLayout, SpineBoxesKeep42PixelsAndShiftUpOnOverflow) {
    aircraft::AircraftSpec spec = with_stations(6);
    const auto stations = spec.fuselage_stations();
    std::vector<aircraft::SpinePoint> spine;
    for (const auto& station : stations) spine.push_back({station.t, 0.0, 0.1});
    spec.set_fuselage_spine_stations(spine);
    // Sections only 10 px apart on the screen: the boxes step 42 px.
    const double z0 = spec.nose_z();
    const double length = spec.fuselage_len_m;
    const Projection tight = [z0, length](const Vec& p) {
        return std::optional<QPoint>(QPoint(static_cast<int>(500 + 100 * p.x()), static_cast<int>(200 + 50 * (p.z() - z0) / length)));
    };
    const SideLayout layout = layout_side(tight, spec, QSize(1400, 760), 6, 6);
    ASSERT_EQ(layout.spine_boxes.size(), 6u);
    for (size_t k = 1; k < 6; ++k) EXPECT_EQ(layout.spine_boxes[k].second - layout.spine_boxes[k - 1].second, 42);
    EXPECT_EQ(layout.spine_title_y, layout.spine_boxes[0].second - 34);
    EXPECT_EQ(layout.spine_points.size(), 6u);
    EXPECT_DOUBLE_EQ(layout.spine_points[0].x(), 1400 - 245 + 0.1 * 115.0);

    // A short window: the last box sits at height - 40, none above 40.
    const SideLayout low = layout_side(tight, spec, QSize(1400, 300), 6, 6);
    EXPECT_EQ(low.spine_boxes.back().second, 300 - 40);
    for (const auto& entry : low.spine_boxes) EXPECT_GE(entry.second, 40);

    // Spine rows pair with the curve point of the same t: a curve point at a t
    // with no section gets no place.
    spine[2].t = 0.123;
    spec.set_fuselage_spine_stations(spine);
    const SideLayout paired = layout_side(tight, spec, QSize(1400, 760), 6, 6);
    EXPECT_EQ(paired.spine_boxes.size(), 5u);
    for (const auto& entry : paired.spine_boxes) EXPECT_NE(entry.first, 2);

    // No spine rows: the title at y 60.
    EXPECT_EQ(layout_side(tight, spec, QSize(1400, 760), 6, 0).spine_title_y, 60);
}

TEST(SideLayout, WingMarkAndADegenerateRingIsSkipped) {
    aircraft::AircraftSpec spec = with_stations(4);
    auto stations = spec.fuselage_stations();
    stations[1].outline = Eigen::MatrixX2d::Zero(5, 2);  // no perimeter
    spec.set_fuselage_stations(stations);
    const SideLayout layout = layout_side(down_the_screen(spec), spec, QSize(1400, 760), 4, 0);
    EXPECT_EQ(layout.rings.size(), 3u);
    EXPECT_EQ(layout.shapes.size(), 3u);
    for (const auto& [i, box] : layout.boxes) EXPECT_NE(i, 1);
    ASSERT_TRUE(layout.wing_reference.has_value());
    EXPECT_EQ(layout.lines.back().kind, SideLine::Wing);
    const auto [lateral, vertical] =
        spec.spine_offset_at((spec.wing_z_m - spec.nose_z()) / spec.fuselage_len_m);
    EXPECT_DOUBLE_EQ(layout.wing_reference->x(), 1400 - 245 + vertical * 115.0);
    (void)lateral;
}

}  // namespace
}  // namespace halvane
