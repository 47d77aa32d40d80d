// The spanwise distribution plot of a Jones result, read back from its
// pixels: the messages in place of curves, the zero line, the circulation
// with its reference ellipse and the row of legends.
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "optimisation/ui/jones_plot.h"
#include "support/ui/image_checks.h"

namespace halvane::jones {
namespace {

using halvane::testing::colour_hits;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A basic-version result over a 30 m span: Γ is a bell a little fuller
// than the ellipse, so both curves share their peak at mid-span.
std::shared_ptr<JonesResult> basic_result(int n = 81) {
    auto r = std::make_shared<JonesResult>();
    r->semi_span = 15.0;
    r->y = Eigen::ArrayXd::LinSpaced(n, -15.0, 15.0);
    const Eigen::ArrayXd eta = r->y / 15.0;
    r->gamma = 2.0 * (1.0 - eta.square()).sqrt() * (1.0 - 0.2 * eta.square());
    r->lift_per_span = 1.225 * 8.0 * r->gamma;
    r->downwash = Eigen::ArrayXd::Constant(n, 0.3);
    r->local_induced_drag = 1.225 * r->downwash * r->gamma;
    return r;
}

QImage draw(JonesPlot& plot, int width = 600, int height = 400) {
    plot.resize(width, height);
    return plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The mean row of the horizontal lines across the frame other than the five
// grid lines: rows painted off the background over nine tenths of the width.
double ruled_row(const QImage& image, const QRectF& frame) {
    double sum = 0.0;
    int rows = 0;
    for (int y = int(frame.top()) + 3; y < int(frame.bottom()) - 2; ++y) {
        bool grid = false;
        for (double f : {0.25, 0.5, 0.75}) grid = grid || std::abs(y - (frame.top() + f * frame.height())) < 2.0;
        if (grid) continue;
        int marked = 0;
        for (int x = int(frame.left()) + 2; x < int(frame.right()) - 2; ++x) {
            const QColor p = image.pixelColor(x, y);
            const QColor& b = JonesPlot::BACKGROUND;
            if (std::abs(p.red() - b.red()) + std::abs(p.green() - b.green()) + std::abs(p.blue() - b.blue()) > 30) ++marked;
        }
        if (marked > 0.9 * (frame.width() - 4)) {
            sum += y;
            ++rows;
        }
    }
    return rows ? sum / rows + 0.5 : NaN;
}

JonesPlot make(const char* kind) {
    for (const auto& s : JONES_PLOTS) {
        if (QString(s.kind) == kind) return JonesPlot(s.kind, s.title, s.y_label);
    }
    return JonesPlot(kind, "?", "?");
}

TEST(JonesPlot, ShowsAMessageInPlaceOfCurvesThatCannotBeDrawn) {
    auto all_nan = basic_result();
    all_nan->downwash = Eigen::ArrayXd::Constant(all_nan->y.size(), NaN);
    all_nan->downwash[3] = std::numeric_limits<double>::infinity();
    const struct {
        const char* kind;
        std::shared_ptr<const JonesResult> result;
        const char* message;
    } cases[] = {
        {"circulation", nullptr, "計算実行後に表示します"},
        {"chord", basic_result(), "この量はこの計算法では求まりません"},
        {"cl", basic_result(), "この量はこの計算法では求まりません"},
        {"reynolds", basic_result(), "この量はこの計算法では求まりません"},
        {"downwash", all_nan, "表示できる値がありません"},
        {"lift", basic_result(), ""},
    };
    for (const auto& c : cases) {
        JonesPlot plot = make(c.kind);
        plot.set_result(c.result);
        EXPECT_EQ(plot.message(), QString(c.message)) << c.kind;
        EXPECT_EQ(plot.curves().has_value(), c.result && QString(c.kind) != "chord" && QString(c.kind) != "cl" &&
                                                 QString(c.kind) != "reynolds")
            << c.kind;
        const QImage image = draw(plot);
        const QRectF frame = JonesPlot::plot_rect(600, 400);
        // The message is written in the middle of the frame; a drawn plot has
        // its vertical caption, which a message plot lacks.
        const auto ink = colour_hits(image.copy(frame.toRect().adjusted(100, 100, -100, -100)), JonesPlot::INK, 60);
        EXPECT_EQ(ink.count > 0, *c.message != '\0') << c.kind;
        EXPECT_EQ(colour_hits(image.copy(0, 30, 56, 322), JonesPlot::LABEL_INK, 30).count > 0, *c.message == '\0')
            << c.kind;
        // Background, five grid lines and title on every plot.
        EXPECT_GT(colour_hits(image, JonesPlot::GRID, 90).count, 5 * 400) << c.kind;
        EXPECT_GT(colour_hits(image.copy(0, 0, 600, 26), JonesPlot::INK, 60).count, 0) << c.kind;
    }
    // Cleared again, the plot is empty.
    JonesPlot plot = make("lift");
    plot.set_result(basic_result());
    plot.set_result(nullptr);
    EXPECT_EQ(plot.message(), QString("計算実行後に表示します"));
}

TEST(JonesPlot, PositiveValuesPutTheZeroLineAtTheBottomMargin) {
    JonesPlot plot = make("lift");
    plot.set_result(basic_result());
    const QImage image = draw(plot, 600, 400);
    const QRectF frame = JonesPlot::plot_rect(600, 400);
    const double expected = frame.bottom() - 0.08 / 1.16 * frame.height();
    // The zero line is the one line across the frame apart from the grid.
    EXPECT_NEAR(ruled_row(image, frame), expected, 1.0);
    // The largest value is the same distance below the top.
    const auto blue = colour_hits(image.copy(frame.toRect().adjusted(2, 22, -2, 0)), JonesPlot::JONES_COLOUR, 60);
    EXPECT_NEAR(frame.top() + 22 + blue.box.top(), frame.top() + 0.08 / 1.16 * frame.height(), 2.0);
}

TEST(JonesPlot, CirculationAndItsEllipseShareThePeakAndTheLegendRow) {
    auto result = basic_result();
    result->gamma[10] = NaN;  // joined across, no gap
    JonesPlot plot = make("circulation");
    plot.set_result(result);
    const auto curves = plot.curves();
    ASSERT_TRUE(curves && curves->second.size() == 2);
    const Eigen::ArrayXd& ellipse = curves->second[1].values;
    EXPECT_DOUBLE_EQ(ellipse[0], 0.0);
    EXPECT_DOUBLE_EQ(ellipse[ellipse.size() - 1], 0.0);
    EXPECT_NEAR(ellipse.maxCoeff(), 2.0, 1e-12);
    EXPECT_EQ(curves->second[0].legend, QString("Jones 最適 Γ"));
    EXPECT_EQ(curves->second[1].legend, QString("楕円 (同じ最大値)"));

    const int W = 1000, H = 400;
    const QImage image = draw(plot, W, H);
    const QRect frame = JonesPlot::plot_rect(W, H).toRect();
    // Below the legend row both curves reach the same top row.
    const QRect curves_area = frame.adjusted(300, 22, -300, 0);
    const auto blue = colour_hits(image.copy(curves_area), JonesPlot::JONES_COLOUR, 60);
    const auto orange = colour_hits(image.copy(curves_area), JonesPlot::ELLIPSE_COLOUR, 60);
    ASSERT_GT(blue.count, 0);
    ASSERT_GT(orange.count, 0);
    EXPECT_LE(std::abs(blue.box.top() - orange.box.top()), 1);
    // The blue line has no gap over the missing value (stations 9 to 11).
    const int gap_x = int(frame.left() + 10.0 / 80.0 * frame.width());
    EXPECT_GT(colour_hits(image.copy(gap_x - 2, frame.top(), 5, frame.height()), JonesPlot::JONES_COLOUR, 60).count, 0);

    // The legends: coloured texts starting 8 and 126 px right of the frame,
    // with their baseline 18 px below its top.
    const QRect band(frame.left(), frame.top() + 2, 260, 19);
    const auto blue_text = colour_hits(image.copy(band), JonesPlot::JONES_COLOUR, 60);
    const auto orange_text = colour_hits(image.copy(band), JonesPlot::ELLIPSE_COLOUR, 60);
    ASSERT_GT(blue_text.count, 0);
    ASSERT_GT(orange_text.count, 0);
    EXPECT_NEAR(blue_text.box.left(), 8, 2);
    EXPECT_NEAR(orange_text.box.left(), 126, 2);
    EXPECT_LE(blue_text.box.bottom(), 19);
    EXPECT_LT(blue_text.box.right(), 126);
}

TEST(JonesPlot, FrameKeepsItsSmallestSizeAndZerosLieOnTheMiddle) {
    const QRectF narrow = JonesPlot::plot_rect(90, 100);
    EXPECT_EQ(narrow, QRectF(58, 30, 40, 40));
    EXPECT_EQ(JonesPlot::plot_rect(600, 400), QRectF(58, 30, 518, 322));

    auto zeros = basic_result();
    zeros->downwash.setZero();
    JonesPlot plot = make("downwash");
    EXPECT_EQ(plot.minimumHeight(), 235);
    plot.set_result(zeros);
    const QImage image = draw(plot);
    const QRectF frame = JonesPlot::plot_rect(600, 400);
    const auto blue = colour_hits(image.copy(frame.toRect().adjusted(2, 22, -2, 0)), JonesPlot::JONES_COLOUR, 60);
    ASSERT_GT(blue.count, 0);
    EXPECT_NEAR(frame.top() + 22 + blue.box.center().y(), frame.center().y(), 1.5);
}

}  // namespace
}  // namespace halvane::jones
