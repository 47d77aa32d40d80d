// The pilot search's convergence plot read back pixel by pixel: background
// and frame, the empty state without any line, the history line at its mapped
// points, the dot on the latest point and the dashed baseline.
#include <QImage>
#include <gtest/gtest.h>

#include <vector>

#include "optimisation/ui/pilot_convergence_plot.h"

namespace halvane::pilot_ga {
namespace {

const QColor BACKGROUND(252, 252, 254);
const QColor LINE(40, 90, 170);

QImage painted(const std::vector<double>& history, std::optional<double> baseline) {
    ConvergencePlot plot;
    plot.resize(400, 300);
    plot.set_history(history, baseline);
    return plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool near(QColor a, const QColor& b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < tolerance;
}

bool bluish(QColor c) { return c.blue() > c.red() + 60; }
bool orangish(QColor c) { return c.red() > c.blue() + 30; }

int count(const QImage& image, bool (*test)(QColor)) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += test(image.pixelColor(x, y));
    return n;
}

TEST(PilotConvergencePlot, EmptyStateShowsOnlyTheFrameAndText) {
    const QImage image = painted({}, 120.0);
    const QRect r = ConvergencePlot::plot_rect(image.rect());
    EXPECT_EQ(r, QRect(QPoint(56, 14), QPoint(385, 261)));
    EXPECT_EQ(image.pixelColor(395, 290), BACKGROUND);
    EXPECT_EQ(image.pixelColor(60, 20), BACKGROUND);
    // The frame lies on the left edge of R (antialiased across two columns).
    EXPECT_FALSE(near(image.pixelColor(55, 100), BACKGROUND, 3) && near(image.pixelColor(56, 100), BACKGROUND, 3));
    EXPECT_EQ(count(image, bluish), 0);
    EXPECT_EQ(count(image, orangish), 0) << "no baseline in the empty state";
}

TEST(PilotConvergencePlot, HistoryLineDotAndDashedBaselineSitAtTheirMappedPoints) {
    // low 100, high 120 over a plot 330 x 248 pixels: 104 maps to row
    // 261 - 0.2 x 248 = 211.4 -> 211, the baseline 112 to 112.2 -> 112; the
    // five entries at x = 56, 138, 221, 303, 386.
    const QImage image = painted({100.0, 104.0, 104.0, 120.0, 120.0}, 112.0);
    EXPECT_EQ(image.pixelColor(395, 290), BACKGROUND);
    // The flat segment from entry 1 to 2, two pixels thick.
    for (int x : {145, 180, 214}) {
        EXPECT_TRUE(near(image.pixelColor(x, 210), LINE)) << x;
        EXPECT_TRUE(near(image.pixelColor(x, 211), LINE)) << x;
        EXPECT_EQ(image.pixelColor(x, 216), BACKGROUND) << x;
    }
    // The dot on the latest point (386, 13), which sits one pixel right of R.
    EXPECT_TRUE(near(image.pixelColor(386, 13), LINE, 40));
    // The baseline: orange pixels on rows 111/112 with gaps between dashes.
    int dash = 0, gap = 0;
    for (int x = 60; x < 200; ++x) {
        const bool on = orangish(image.pixelColor(x, 111)) || orangish(image.pixelColor(x, 112));
        (on ? dash : gap) += 1;
    }
    EXPECT_GT(dash, 40);
    EXPECT_GT(gap, 20);
    // Nothing orange far from the baseline row (its caption included).
    for (int y : {60, 200}) {
        for (int x = 60; x < 380; ++x) EXPECT_FALSE(orangish(image.pixelColor(x, y))) << x << "," << y;
    }
}

TEST(PilotConvergencePlot, OneGenerationSitsAtTheLeftEdgeAtMidHeight) {
    // v - 1 .. v + 1: the dot at (56, 261 - 124 = 137), no segment.
    const QImage image = painted({50.0}, std::nullopt);
    EXPECT_TRUE(near(image.pixelColor(56, 137), LINE, 40));
    EXPECT_LT(count(image, bluish), 60);
}

}  // namespace
}  // namespace halvane::pilot_ga
