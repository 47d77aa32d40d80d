// What the Cp plot draws from stored rows: columns, the split into surfaces,
// the robust Cp range and the displacement body with the wake.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "airfoil/cp_plot_data.h"

using namespace halvane;
using namespace halvane::cp_plot;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

Table rows(std::initializer_list<std::initializer_list<double>> values) {
    const Eigen::Index cols = static_cast<Eigen::Index>(values.begin()->size());
    Table t(static_cast<Eigen::Index>(values.size()), cols);
    Eigen::Index r = 0;
    for (const auto& row : values) {
        Eigen::Index c = 0;
        for (double v : row) t(r, c++) = v;
        ++r;
    }
    return t;
}

// Upper surface running forward, lower surface running aft (six rows), then
// `wake` wake rows (up to three).
Table boundary_layer(int wake) {
    const Table all = rows({{0.0, 0.6, 0.05, 1, 0.01, 0, 0, 0},
                            {0.1, 0.5, 0.05, 1, 0.01, 0, 0, 0},
                            {0.2, 0.4, 0.05, 1, 0.01, 0, 0, 0},
                            {0.3, 0.4, -0.05, 1, 0.01, 0, 0, 0},
                            {0.4, 0.5, -0.05, 1, 0.01, 0, 0, 0},
                            {0.5, 0.6, -0.05, 1, 0.01, 0, 0, 0},
                            {0.5, 1.5, -0.01, 1, 0.02, 0, 0, 0},
                            {0.6, 1.6, -0.01, 1, 0.02, 0, 0, 0},
                            {0.7, 1.7, -0.01, 1, 0.02, 0, 0, 0}});
    return all.topRows(6 + wake);
}

std::vector<double> xs_of(const std::vector<SurfacePoint>& part) {
    std::vector<double> out;
    for (const auto& p : part) out.push_back(p.x);
    return out;
}

std::vector<double> ys_of(const std::vector<SurfacePoint>& part) {
    std::vector<double> out;
    for (const auto& p : part) out.push_back(p.y.value_or(NaN));
    return out;
}

}  // namespace

TEST(CpPlotData, Drawable) {
    EXPECT_TRUE(drawable(0.0));
    EXPECT_TRUE(drawable(-1e300));
    EXPECT_FALSE(drawable(NaN));
    EXPECT_FALSE(drawable(Inf));
    EXPECT_FALSE(drawable(-Inf));
    EXPECT_FALSE(drawable(std::optional<double>()));
    EXPECT_TRUE(drawable(std::optional<double>(2.0)));
}

TEST(CpPlotData, ColumnsKeepRowsWithAFiniteX) {
    EXPECT_TRUE(columns(std::nullopt).xs.empty());
    EXPECT_TRUE(columns(Table(0, 3)).xs.empty());
    EXPECT_TRUE(columns(Table::Zero(4, 1)).xs.empty());  // rows of one value

    const CpColumns c = columns(rows({{0.0, 0.0, 1.0}, {0.5, NaN, -0.4}, {NaN, 0.1, -0.2}, {1.0, 0.0, NaN}}));
    EXPECT_EXACT(c.xs, (std::vector<double>{0.0, 0.5, 1.0}));
    ASSERT_EQ(c.ys.size(), 3u);
    EXPECT_EXACT(c.ys[0], 0.0);
    EXPECT_FALSE(c.ys[1]);
    EXPECT_EXACT(c.ys[2], 0.0);
    EXPECT_EXACT(c.cps[0], 1.0);
    EXPECT_EXACT(c.cps[1], -0.4);
    EXPECT_TRUE(std::isnan(c.cps[2]));

    // Two values: (x, Cp), no height; extra columns are ignored.
    const CpColumns two = columns(rows({{0.7, 0.02}, {0.2, Inf}}));
    EXPECT_EXACT(two.xs, (std::vector<double>{0.7, 0.2}));
    EXPECT_FALSE(two.ys[0]);
    EXPECT_EXACT(two.cps[0], 0.02);
    EXPECT_TRUE(std::isinf(two.cps[1]));
    EXPECT_EXACT(columns(rows({{1.0, 0.0, 0.5, 9.0}})).cps, std::vector<double>{0.5});
}

TEST(CpPlotData, SplitSurfaces) {
    const auto split = [](const Table& t) {
        const CpColumns c = columns(t);
        return split_surfaces(c.xs, c.ys, c.cps);
    };
    EXPECT_TRUE(split(rows({{0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}})).upper.empty());
    const Surfaces flat = split(rows({{0.5, 0.1, 0.0}, {0.5, 0.0, 0.0}, {0.5, -0.1, 0.0}}));
    EXPECT_EQ(flat.upper.size(), 3u);
    EXPECT_TRUE(flat.lower.empty());

    // Trailing-edge start, closed: the first and last rows tie for largest x.
    const Surfaces te = split(
        rows({{1.0, 0.0, 0.1}, {0.5, 0.05, -0.5}, {0.0, 0.0, 1.0}, {0.5, -0.05, 0.2}, {1.0, 0.0, 0.1}}));
    EXPECT_EXACT(xs_of(te.upper), (std::vector<double>{1.0, 0.5, 0.0}));
    EXPECT_EXACT(ys_of(te.upper), (std::vector<double>{0.0, 0.05, 0.0}));
    EXPECT_EXACT(xs_of(te.lower), (std::vector<double>{0.0, 0.5, 1.0, 1.0}));

    // Leading-edge start.
    const Surfaces le = split(rows({{0.0, 0.0, 1.0}, {0.5, 0.05, -0.5}, {1.0, 0.0, 0.1}, {0.5, -0.05, 0.2}}));
    EXPECT_EXACT(ys_of(le.upper), (std::vector<double>{0.0, 0.05, 0.0}));
    EXPECT_EXACT(ys_of(le.lower), (std::vector<double>{0.0, -0.05, 0.0}));

    // Without heights the arc from the leading edge stays on top.
    const Surfaces no_y = split(rows({{1.0, 0.1}, {0.5, -0.5}, {0.0, 1.0}, {0.5, 0.2}, {1.0, 0.1}}));
    EXPECT_EXACT(xs_of(no_y.upper), (std::vector<double>{0.0, 0.5, 1.0, 1.0}));
    EXPECT_EXACT(xs_of(no_y.lower), (std::vector<double>{1.0, 0.5, 0.0}));
}

TEST(CpPlotData, AxisRangeLeavesOutAFewWildPoints) {
    EXPECT_EXACT(axis_range({}).low, -1.0);
    EXPECT_EXACT(axis_range({NaN, Inf}).high, 1.0);
    // Fewer than 20 values: the full range.
    std::vector<double> few(18, 0.5);
    few.push_back(-172.0);
    const AxisRange f = axis_range(few);
    EXPECT_EXACT(f.low, -172.0);
    EXPECT_EQ(f.clipped, 0);
    // 30 values, 29 of them equal: the inner span is zero, nothing is left out.
    std::vector<double> flat(29, 0.0);
    flat.push_back(-5.0);
    const AxisRange z = axis_range(flat);
    EXPECT_EXACT(z.low, -5.0);
    EXPECT_EXACT(z.high, 0.0);
    EXPECT_EQ(z.clipped, 0);

    // The leading-edge spike of a mapping theory: 160 values.
    std::vector<double> spike = {-172.0, -3.0};
    for (int i = 0; i < 156; ++i) spike.push_back(-2.9 + 3.8 * i / 155.0);
    spike.push_back(0.98);
    spike.push_back(1.0);
    const AxisRange s = axis_range(spike);
    EXPECT_EXACT(s.low, -3.0);
    EXPECT_EXACT(s.high, 0.98);
    EXPECT_EQ(s.clipped, 2);
    spike.erase(spike.begin());
    const AxisRange calm = axis_range(spike);
    EXPECT_EXACT(calm.low, -3.0);
    EXPECT_EXACT(calm.high, 1.0);
    EXPECT_EQ(calm.clipped, 0);
}

TEST(CpPlotData, DisplacementBodyAndWake) {
    EXPECT_TRUE(displacement_body(std::nullopt).body.empty());
    // Five rows are too few, six give a result; rows of four values are not read.
    Table five = Table::Zero(5, 8);
    for (int i = 0; i < 5; ++i) five(i, 0) = i;
    EXPECT_TRUE(displacement_body(five).body.empty());
    EXPECT_TRUE(displacement_body(Table::Zero(10, 4)).body.empty());

    const Table bl = boundary_layer(2);
    const DisplacementBody d = displacement_body(bl);
    ASSERT_EQ(d.upper_wake.size(), 2u);  // equal arc length opens the wake
    EXPECT_DOUBLE_EQ(d.upper_wake[0].y, 0.0);
    EXPECT_DOUBLE_EQ(d.lower_wake[0].y, -0.02);
    EXPECT_DOUBLE_EQ(d.upper_wake[0].x, 1.5);
    // Row 1 on the upper surface moves up by δ*, row 4 on the lower surface
    // down; row 3's neighbours (0.4, 0.05) and (0.5, -0.05) give a slanted
    // normal.
    ASSERT_EQ(d.body.size(), 6u);
    EXPECT_DOUBLE_EQ(d.body[1].x, 0.5);
    EXPECT_DOUBLE_EQ(d.body[1].y, 0.06);
    EXPECT_DOUBLE_EQ(d.body[4].x, 0.5);
    EXPECT_DOUBLE_EQ(d.body[4].y, -0.06);

    // Rising arc length throughout: no wake. Coinciding neighbours: no point.
    Table surface = bl.topRows(6);
    const DisplacementBody s = displacement_body(surface);
    EXPECT_TRUE(s.upper_wake.empty());
    surface(1, 1) = 0.4;  // row 2's neighbours 1 and 3 now share (0.4, ...)
    surface(1, 2) = -0.05;
    const DisplacementBody gap = displacement_body(surface);
    EXPECT_EQ(gap.body.size(), 5u);
}

// A δ* or a coordinate that is not finite (a diverged boundary layer) leaves
// its point out; it never reaches the lines, whose extent sets the scale of
// the shape strip (an infinite extent wiped the whole strip).
TEST(CpPlotData, DisplacementBodyLeavesOutValuesThatAreNotFinite) {
    const Table good = boundary_layer(3);
    struct Case {
        Eigen::Index row, col;
        double value;
        size_t body, wake;  // points left
    };
    const Case cases[] = {{1, 4, NaN, 5, 3}, {1, 4, Inf, 5, 3}, {4, 4, -Inf, 5, 3},
                          {2, 2, NaN, 3, 3},  // row 2 and its neighbours 1 and 3
                          {7, 4, NaN, 6, 2}, {7, 4, Inf, 6, 2}, {8, 2, -Inf, 6, 2}};
    for (const Case& c : cases) {
        Table bl = good;
        bl(c.row, c.col) = c.value;
        const DisplacementBody d = displacement_body(bl);
        EXPECT_EQ(d.body.size(), c.body) << c.row << "," << c.col << " " << c.value;
        EXPECT_EQ(d.upper_wake.size(), c.wake) << c.row << "," << c.col << " " << c.value;
        EXPECT_EQ(d.lower_wake.size(), c.wake) << c.row << "," << c.col << " " << c.value;
        for (const auto* line : {&d.body, &d.upper_wake, &d.lower_wake})
            for (const Point2& p : *line)
                EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.row << "," << c.col << " " << c.value;
    }
}
