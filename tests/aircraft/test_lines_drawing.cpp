// The geometry of the lines drawing: the oblique projections' numbers, the
// 3-D rotation and fit, hidden-line runs, the choice of rings and the whole
// pass on ordinary and degenerate fuselages.
#include <gtest/gtest.h>

#include <cmath>

#include "aircraft/lines_drawing.h"
#include "aircraft/surface_fairing.h"

namespace {

using namespace halvane::fairing;

// A body of `count` elliptic sections from x = 0 to 2, half width 0.3 and
// heights 0.4 / 0.2 at the middle.
std::vector<Section> body(int count, int samples = 41) {
    std::vector<Section> out;
    for (int i = 0; i < count; ++i) {
        const double x = 2.0 * i / (count - 1);
        const double s = 0.2 + std::sin(M_PI * i / (count - 1));
        out.emplace_back(x, section_points(0.3 * s, 0.4 * s, 2, 0.5, 0.2 * s, 2, 0.5, 0.1, samples));
    }
    return out;
}

TEST(LinesDrawing, ProjectionsAndSolidGeometry) {
    const auto sections = body(5);
    const LinesFrame f(sections, 2.0, OrbitView{0.0, 0.0, 1.0, {}});
    EXPECT_DOUBLE_EQ(f.unit, 0.36);   // the largest half width 0.3 * 1.2
    EXPECT_EQ(f.point(LinesFrame::SIDE, 0, 5, f.center), (Point2{45, 135}));
    const Point2 tail = f.point(LinesFrame::SIDE, 2.0, 0, f.center + f.unit);
    EXPECT_DOUBLE_EQ(tail.x, 345);
    EXPECT_DOUBLE_EQ(tail.y, 29);
    EXPECT_EQ(f.point(LinesFrame::FRONT, 1.3, f.unit, f.center), (Point2{747, 163}));
    const Point2 plan = f.point(LinesFrame::PLAN, 2.0, -f.unit, 9.0);
    EXPECT_DOUBLE_EQ(plan.x, 585);
    EXPECT_DOUBLE_EQ(plan.y, 287);
    const auto mid = f.solid_coordinates(1.0, 0, f.center);
    EXPECT_EXACT(mid, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(f.solid(1.0, 0, f.center), (Point2{427.5, 231.0}));
    const auto nose = f.solid_coordinates(0, 0, f.center);
    EXPECT_DOUBLE_EQ(nose[0], -221.5);
    // Sections from nose to tail span 443 units at yaw = pitch = 0.
    EXPECT_DOUBLE_EQ(f.orbit_fit, 390.0 / 443.0);
    const LinesFrame turned(sections, 2.0, OrbitView{65.0, 0.0, 1.0, {}});
    EXPECT_GT(turned.orbit_fit, f.orbit_fit);
    EXPECT_LE(turned.orbit_fit, 1.0);
}

TEST(LinesDrawing, RingsSplitIntoVisibleAndHiddenRuns) {
    const auto sections = body(5);
    const LinesFrame f(sections, 2.0, OrbitView{0.0, 0.0, 1.0, {}});
    const Ring& r = sections[2].second;   // 162 points, right, top, left, keel, right
    std::vector<DrawItem> items;
    f.ring(1.0, r, items);
    // Hidden first: the -y half (rows 40 .. 120), then the +y half in two runs.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].ink, Ink::Hidden);
    EXPECT_EQ(items[0].style, LineStyle::Dash);
    EXPECT_EXACT(items[0].width, 0.75);
    EXPECT_EQ(items[0].points.size(), 81u);
    EXPECT_EQ(items[1].style, LineStyle::Solid);
    EXPECT_EQ(items[1].points.size(), 41u);
    EXPECT_EQ(items[2].points.size(), 42u);
    // A ring of two points is one segment in one style.
    std::vector<DrawItem> two;
    Ring pair(2, 2);
    pair << 0.1, 0.0, 0.2, 0.1;
    f.ring(1.0, pair, two);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].style, LineStyle::Solid);
}

TEST(LinesDrawing, ChoiceOfStationsAndRings) {
    using V = std::vector<size_t>;
    EXPECT_EQ(shown_station_indices(10), (V{0, 1, 3, 4, 6, 7, 9}));
    EXPECT_EQ(shown_station_indices(3), (V{0, 1, 2}));
    EXPECT_EQ(shown_station_indices(8), (V{0, 1, 2, 3, 4, 5, 7}));
    EXPECT_EQ(shown_station_indices(20), (V{0, 3, 6, 9, 12, 15, 19}));
    EXPECT_EQ(shown_station_indices(1), (V{0}));
    EXPECT_TRUE(shown_station_indices(0).empty());
    EXPECT_DOUBLE_EQ(section_box_area(body(3)[1]), 0.72 * 0.72);
}

TEST(LinesDrawing, WholePassOnOrdinaryAndDegenerateBodies) {
    EXPECT_FALSE(lines_drawing({}, {}, {}, 2.0, {}));
    EXPECT_FALSE(lines_drawing({body(2)[0]}, body(5), {}, 2.0, {}));   // the faired copy does not count
    auto check_finite = [](const std::vector<DrawItem>& items) {
        for (const auto& item : items)
            for (const auto& p : item.points) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    };
    const auto items = lines_drawing(body(10), body(121, 81), {0.0, 1.0, 2.0}, 2.0, {});
    ASSERT_TRUE(items);
    check_finite(*items);
    int discs = 0, texts = 0;
    for (const auto& item : *items) {
        discs += item.kind == DrawItem::Kind::Disc;
        texts += item.kind == DrawItem::Kind::Text;
    }
    EXPECT_EQ(discs, 2);    // the tail in the 3-D and front views
    EXPECT_EQ(texts, 8);    // (b) (a) (c), Z X Y, 0 and the hint
    EXPECT_TRUE(items->back().translate);
    // A flat plate (all y = 0) still draws.
    std::vector<Section> plate;
    for (int i = 0; i < 4; ++i) {
        Ring r(3, 2);
        r << 0, -0.1, 0, 0.0, 0, 0.2;
        plate.emplace_back(i, r);
    }
    const auto flat = lines_drawing(plate, {}, {}, 3.0, {});
    ASSERT_TRUE(flat);
    check_finite(*flat);
    // Rings without points are left out.
    plate[1].second.resize(0, 2);
    ASSERT_TRUE(lines_drawing(plate, {}, {}, 3.0, {}));
    check_finite(*lines_drawing(plate, {}, {}, 3.0, {}));
    EXPECT_TRUE(lines_drawing({{0.0, Ring(0, 2)}, {1.0, Ring(0, 2)}}, {}, {}, 1.0, {})->empty());
}

}  // namespace
