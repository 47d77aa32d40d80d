// The result plot of the span-loading tabs, checked on its pixels: the empty
// page, the zero line, the marker lines of planform breaks, the bars of the
// coefficients by sign, curves on a log scale and values that are not finite.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

#include "support/ui/image_checks.h"
#include "support/ui/installed_language.h"
#include "support/ui/painted_texts.h"
#include "wing/ui/span_loading_plot.h"

namespace halvane::wing {
namespace {

using halvane::testing::colour_hits;

const QColor RED{0xd8, 0x43, 0x15};

QImage render(const PlotLook& look, const PlotData* data, QSize size = {600, 300}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    SpanLoadingPlot::paint(painter, QSizeF(size), "図", look, data);
    return image;
}

// Whether p is the colour blended over the background with a weight of at
// least 0.3 (an antialiased thin line off the pixel grid), the same weight in
// every channel.
bool shade_of(const QColor& p, const QColor& colour) {
    double lo = 1e9, hi = -1e9;
    for (auto [v, c, b] : {std::tuple{p.red(), colour.red(), PLOT_BACKGROUND.red()},
                           std::tuple{p.green(), colour.green(), PLOT_BACKGROUND.green()},
                           std::tuple{p.blue(), colour.blue(), PLOT_BACKGROUND.blue()}}) {
        if (std::abs(b - c) < 20) continue;
        const double t = double(b - v) / double(b - c);
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    return lo >= 0.3 && hi <= 1.05 && hi - lo < 0.06;
}

// Pixels of a thin line of the colour in one row (or column) between two
// bounds, the best of the row and its two neighbours.
int line_hits(const QImage& image, int at, const QColor& colour, int from, int to, bool vertical = false) {
    int best = 0;
    for (int line = at - 1; line <= at + 1; ++line) {
        int count = 0;
        for (int k = from; k <= to; ++k) {
            if (shade_of(vertical ? image.pixelColor(line, k) : image.pixelColor(k, line), colour)) ++count;
        }
        best = std::max(best, count);
    }
    return best;
}

int row_hits(const QImage& image, int y, const QColor& colour, int x0, int x1) {
    return line_hits(image, y, colour, x0, x1);
}

int column_hits(const QImage& image, int x, const QColor& colour, int y0, int y1) {
    return line_hits(image, x, colour, y0, y1, true);
}

PlotData line(std::vector<double> x, std::vector<double> y) {
    PlotData d;
    d.x = std::move(x);
    d.curves.push_back({std::move(y), "揚力", RED});
    d.xlabel = "翼幅位置 y [m]";
    return d;
}

TEST(SpanLoadingPlot, EmptyPageShowsOnlyItsFrame) {
    const QImage image = render(PlotLook{}, nullptr);
    EXPECT_EQ(colour_hits(image, RED, 30).count, 0);
    // The plot area is 62, 30, W - 88, H - 78: the frame's bottom edge.
    EXPECT_GT(row_hits(image, 252, PLOT_FRAME, 70, 500), 400);
}

TEST(SpanLoadingPlot, ZeroLineWhereTheLookAsksForIt) {
    // Values -1 .. 3 padded by 8 %: zero at 1.32 / 4.64 of the height up.
    const PlotData data = line({-5.0, 0.0, 5.0}, {-1.0, 3.0, -1.0});
    PlotLook with_line;
    with_line.zero_line = true;
    const double height = 300 - 78;
    const int zero = static_cast<int>(std::lround(30 + height - 1.32 / 4.64 * height));
    EXPECT_GT(row_hits(render(with_line, &data), zero, PLOT_ZERO_LINE, 70, 570), 300);
    EXPECT_LT(row_hits(render(PlotLook{}, &data), zero, PLOT_ZERO_LINE, 70, 570), 20);
}

TEST(SpanLoadingPlot, BreakStationsAreDashedLinesOnBothHalves) {
    PlotData data = line({-5.0, 0.0, 5.0}, {0.0, 1.0, 0.0});
    data.marker_lines = {1.5, -1.5};
    const QImage image = render(PlotLook{}, &data);
    // At 0.35 and 0.65 of the 512-pixel plot width.
    for (double at : {62.0 + 179.2, 62.0 + 332.8}) {
        const int column = column_hits(image, static_cast<int>(at), PLOT_MARKER_LINE, 31, 251);
        EXPECT_GT(column, 60) << at;   // dashed: many pixels ...
        EXPECT_LT(column, 200) << at;  // ... but not all
    }
    data.marker_lines.clear();
    EXPECT_LT(column_hits(render(PlotLook{}, &data), 241, PLOT_MARKER_LINE, 31, 251), 10);
}

TEST(SpanLoadingPlot, BarsUpAndDownByTheSignOfTheCoefficient) {
    PlotData data;
    data.bars = {{"a1", 0.2}, {"a3", -0.05}, {"a5", 0.01}, {"a7", -0.001}};
    const QImage image = render(PlotLook{}, &data);
    const double centre = 30 + (300 - 78) / 2.0;
    const auto up = colour_hits(image, PLOT_BAR_POSITIVE, 20);
    const auto down = colour_hits(image, PLOT_BAR_NEGATIVE, 20);
    ASSERT_GT(up.count, 100);
    ASSERT_GT(down.count, 20);
    EXPECT_LE(up.box.bottom(), centre + 1);
    EXPECT_GE(down.box.top(), centre - 1);
    // The largest value reaches 0.4 of the plot height above the centre.
    EXPECT_NEAR(up.box.top(), centre - 0.4 * (300 - 78), 2.0);
    EXPECT_GT(row_hits(image, static_cast<int>(centre), PLOT_BAR_AXIS, 62, 574), 150);
}

TEST(SpanLoadingPlot, LogScaleAndValuesThatAreNotFinite) {
    PlotData history = line({1, 2, 3, 4}, {1.0, 1e-3, 0.0, 1e-6});
    history.log_scale = true;
    // The zero entry sits at the smallest positive value: the last point
    // and the third on the bottom row of the padded range.
    EXPECT_GT(colour_hits(render(PlotLook{}, &history), RED, 30).count, 50);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const PlotData broken = line({0, 1, 2, 3, 4}, {1.0, 2.0, nan, 2.0, 1.0});
    const QImage image = render(PlotLook{}, &broken);
    const auto hits = colour_hits(image, RED, 30);
    EXPECT_GT(hits.count, 50);
    // No line through the missing value: the middle column stays clear.
    EXPECT_EQ(column_hits(image, 62 + 256, RED, 0, 299), 0);
    EXPECT_GT(column_hits(image, 62 + 100, RED, 0, 299), 0);
}

// On a log scale the ticks are labelled with the values ("0.0001"), wider
// than the labels the area was first laid out for: the area's left edge moves
// over so that they keep clear of the turned y title, as on the successive
// approximation's convergence page (whose "0.0001" lay under "Largest update
// [-]"). Both languages, at the page's size in its window.
TEST(SpanLoadingPlot, LogScaleLabelsKeepClearOfTheYTitle) {
    halvane::testing::InstalledLanguage language;
    auto history = std::make_shared<PlotData>(line({1, 2, 3, 4, 5, 6}, {0.2, 0.03, 4e-3, 5e-4, 6e-5, 7e-6}));
    history->log_scale = true;
    history->xlabel = "逐次近似回数 [-]";
    history->ylabel = "最大更新量 [-]";
    for (const char* code : {"ja", "en"}) {
        SCOPED_TRACE(code);
        language.manager->set_language(code, false);
        SpanLoadingPlot plot("convergence", "収束履歴");
        plot.set_data(history);
        plot.resize(1124, 252);
        const std::vector<halvane::testing::PaintedText> texts = halvane::testing::painted_texts(&plot);
        bool small_label = false;
        for (const auto& t : texts) small_label = small_label || t.text == QStringLiteral("0.0001");
        EXPECT_TRUE(small_label);
        const QStringList faults = halvane::testing::painted_text_faults(texts, plot.size());
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    }
}

TEST(SpanLoadingPlot, LegendRowsOfAFixedNumberOfTexts) {
    // Five curves without a finite value: only their legend texts are drawn.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QColor colours[] = {QColor(0x90, 0xa4, 0xae), QColor(0x7e, 0x57, 0xc2), QColor(0x00, 0x89, 0x7b),
                              QColor(0x5d, 0x40, 0x37), QColor(0xc6, 0x28, 0x28)};
    PlotData data;
    data.x = {0.0, 1.0};
    for (const QColor& c : colours) data.curves.push_back({{nan, nan}, "WWWW", c});
    PlotLook look;
    look.legend_step = 105.0;
    look.legend_columns = 4;
    const auto fifth = colour_hits(render(look, &data), colours[4], 30);
    ASSERT_GT(fifth.count, 5);
    // Second row, first column: baseline at 30 + 18 + 17, left at 62 + 8.
    EXPECT_NEAR(fifth.box.left(), 70, 4);
    EXPECT_GT(fifth.box.bottom(), 30 + 18 + 5);
    EXPECT_LE(fifth.box.bottom(), 30 + 18 + 17 + 4);
    look.legend_columns = 0;
    EXPECT_GT(colour_hits(render(look, &data), colours[4], 30).box.left(), 62 + 8 + 4 * 105 - 4);
}

TEST(SpanLoadingPlot, LegendTextsLongerThanTheirColumnStayApart) {
    // An English label wider than the column step moves the next text of its
    // row on; the first one keeps its place.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QColor colours[] = {QColor(0x7e, 0x57, 0xc2), QColor(0x00, 0x89, 0x7b), QColor(0xc6, 0x28, 0x28)};
    PlotData data;
    data.x = {0.0, 1.0};
    for (const QColor& c : colours) data.curves.push_back({{nan, nan}, "WWWWWWWWWWWW", c});
    PlotLook look;
    look.legend_step = 60.0;
    const QImage image = render(look, &data, {900, 300});
    int previous_right = 0;
    for (size_t i = 0; i < std::size(colours); ++i) {
        const auto hits = colour_hits(image, colours[i], 30);
        ASSERT_GT(hits.count, 5) << i;
        if (i == 0) {
            EXPECT_NEAR(hits.box.left(), 70, 4);
        }
        EXPECT_GT(hits.box.left(), previous_right + 6) << i;
        previous_right = hits.box.right();
    }
}

}  // namespace
}  // namespace halvane::wing
