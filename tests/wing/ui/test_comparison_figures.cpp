// The comparison plot and the local circulation figure, read back from their
// pixels: placeholder texts, one colour per method by its place in the run,
// hiding without recomputation, a NaN breaking a line, the fixed size of the
// figure and its frame, span arrow and ground.
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/ui/comparison_figures_access.h"
#include "support/ui/image_checks.h"
#include "wing/ui/comparison_plot.h"
#include "wing/ui/local_circulation_figure.h"

namespace halvane::wing {
namespace {

using halvane::testing::colour_hits;

QImage grab(QWidget& w) {
    QImage image(w.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    w.render(&image);
    return image;
}

MethodResult method(const std::string& key, bool ok, double scale) {
    MethodResult m;
    m.key = key;
    m.label = "method " + key;
    m.ok = ok;
    m.y = Eigen::VectorXd::LinSpaced(41, -5.0, 5.0);
    m.lift_per_length = scale * (1.0 - (m.y.array() / 5.0).square()).sqrt().matrix();
    m.local_cl = Eigen::VectorXd::Constant(41, 0.5 * scale);
    return m;
}

// Pixels of the colour inside the plot area, clear of its antialiased axes
// (the legend lies to its right).
int in_area(const QImage& image, const QColor& colour, const QRect& area) {
    return colour_hits(image.copy(area.adjusted(4, 0, 0, -4)), colour, 30).count;
}

// Dark pixels (any colour well away from white) in a rectangle.
int dark(const QImage& image, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += image.pixelColor(x, y).lightness() < 200;
    return n;
}

// Pixels where blue stands well above red: the accent colour, also blended.
int bluish(const QImage& image, const QRect& r, QRect* box = nullptr) {
    int n = 0, x0 = 1 << 20, x1 = -1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() - c.red() > 60) ++n, x0 = std::min(x0, x), x1 = std::max(x1, x);
        }
    if (box) *box = x1 >= 0 ? QRect(x0, r.top(), x1 - x0 + 1, r.height()) : QRect();
    return n;
}

TEST(ComparisonPlot, PlaceholdersColoursAndHiding) {
    ComparisonPlot plot("lift_per_length", QStringLiteral("揚力"), QStringLiteral("N/m"));
    plot.resize(800, 420);
    const QRect area = plot.rect().adjusted(78, 48, -215, -46);
    QImage empty = grab(plot);
    EXPECT_GT(in_area(empty, ComparisonPlot::PLACEHOLDER, area), 20);
    EXPECT_EQ(in_area(empty, ComparisonPlot::SERIES_COLORS[0], area), 0);

    // The failed first method keeps its place: the two drawn methods take
    // the second and third colours.
    auto sweep = std::make_shared<SweepResult>();
    sweep->methods = {method("a", false, 1.0), method("b", true, 100.0), method("c", true, 50.0)};
    plot.set_sweep(sweep);
    QImage both = grab(plot);
    EXPECT_EQ(in_area(both, ComparisonPlot::SERIES_COLORS[0], area), 0);
    EXPECT_GT(in_area(both, ComparisonPlot::SERIES_COLORS[1], area), 200);
    EXPECT_GT(in_area(both, ComparisonPlot::SERIES_COLORS[2], area), 200);
    EXPECT_EQ(in_area(both, ComparisonPlot::PLACEHOLDER, area), 0);
    // The larger curve peaks at the top of the area.
    const auto top = colour_hits(both.copy(area), ComparisonPlot::SERIES_COLORS[1], 30).box;
    EXPECT_LE(top.top(), 3);

    plot.set_visible_keys(std::set<std::string>{"c"});
    QImage one = grab(plot);
    EXPECT_EQ(in_area(one, ComparisonPlot::SERIES_COLORS[1], area), 0);
    EXPECT_GT(in_area(one, ComparisonPlot::SERIES_COLORS[2], area), 200);
    EXPECT_EQ(ComparisonPlotTestAccess::color_of(plot, sweep->methods[2]), ComparisonPlot::SERIES_COLORS[2]);

    plot.set_visible_keys(std::set<std::string>{});
    EXPECT_GT(in_area(grab(plot), ComparisonPlot::PLACEHOLDER, area), 20);

    // Every method failed: the second placeholder, though nothing is hidden.
    auto failed = std::make_shared<SweepResult>();
    failed->methods = {method("a", false, 1.0)};
    plot.set_visible_keys(std::nullopt);
    plot.set_sweep(failed);
    EXPECT_GT(in_area(grab(plot), ComparisonPlot::PLACEHOLDER, area), 20);
}

// A value that is not finite breaks the line and leaves the vertical range
// to the finite values (the curve still fills the area up to its top); a
// distribution too short to draw is left out.
TEST(ComparisonPlot, NonFiniteValuesBreakTheLineAndShortDistributionsAreLeftOut) {
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        ComparisonPlot plot("local_cl");
        plot.resize(800, 420);
        const QRect area = plot.rect().adjusted(78, 48, -215, -46);
        auto sweep = std::make_shared<SweepResult>();
        MethodResult gap = method("g", true, 1.0);
        gap.local_cl = (gap.y.array().abs() + 1.0).matrix();
        gap.local_cl[20] = bad;  // at y = 0
        MethodResult none = method("n", true, 1.0);
        none.local_cl = Eigen::VectorXd();
        sweep->methods = {gap, none};
        plot.set_sweep(sweep);
        const QImage image = grab(plot);
        EXPECT_EQ(in_area(image, ComparisonPlot::SERIES_COLORS[1], area), 0);
        EXPECT_GT(in_area(image, ComparisonPlot::SERIES_COLORS[0], area), 200);
        EXPECT_LE(colour_hits(image.copy(area), ComparisonPlot::SERIES_COLORS[0], 30).box.top(), 3);
        // No segment across the gap: the column at y = 0 carries no curve pixel.
        const int mid = area.left() + area.width() / 2;
        const QImage column = image.copy(QRect(mid - 1, area.top(), 3, area.height()));
        EXPECT_EQ(colour_hits(column, ComparisonPlot::SERIES_COLORS[0], 30).count, 0);
    }
}

TEST(LocalCirculationFigure, FixedSizeFrameAndDrawing) {
    QWidget holder;
    auto* layout = new QHBoxLayout(&holder);
    auto* figure = new LocalCirculationFigure;
    layout->addWidget(figure);
    holder.resize(900, 900);
    holder.show();
    EXPECT_EQ(figure->size(), QSize(292, 668));
    EXPECT_EQ(figure->minimumSize(), QSize(292, 668));
    EXPECT_EQ(figure->maximumSize(), QSize(292, 668));
    EXPECT_FALSE(figure->toolTip().isEmpty());

    const QImage image = grab(*figure);
    EXPECT_EQ(image.pixelColor(250, 600), QColor("#ffffff"));
    // The frame, drawn last, on every edge.
    const auto frame = colour_hits(image, QColor("#d7dee6"), 12);
    EXPECT_EQ(frame.box, QRect(0, 0, 292, 668));
    // The span arrow b across the planform (y 132, x 62 .. 270), and the
    // eta axis (y 258, x 24 .. 278), both in the accent colour.
    QRect span, eta;
    EXPECT_GT(bluish(image, QRect(0, 128, 292, 9), &span), 150);
    EXPECT_GE(span.left(), 60);
    EXPECT_LE(span.right(), 272);
    EXPECT_GT(span.width(), 200);
    EXPECT_GT(bluish(image, QRect(0, 254, 292, 9), &eta), 200);
    EXPECT_GT(eta.width(), 240);
    EXPECT_EQ(bluish(image, QRect(0, 300, 292, 300)), 0);  // no accent in the nested ellipses
    EXPECT_GT(colour_hits(image, LocalCirculationFigure::INK, 60).count, 1000);
}

TEST(LocalCirculationFigure, DrawingSteps) {
    // Text stacks lines about y; an arrow draws one head, or two.
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    LocalCirculationFigureTestAccess::font(p, 8);
    EXPECT_EQ(p.font().pixelSize(), 8);
    LocalCirculationFigureTestAccess::arrow(p, 20, 50, 120, 50, 6.0, true);
    LocalCirculationFigureTestAccess::arrow(p, 20, 80, 120, 80, 6.0, false);
    LocalCirculationFigureTestAccess::ellipse_load(p, 150, 150, 100, 40, 1);
    p.end();
    // Heads, 25 degrees off the shaft and pointing back along it, reach
    // above and below the shaft: at both ends, or at the tip only.
    for (int x : {114, 23}) {
        EXPECT_GT(dark(image, QRect(x, 46, 4, 3)), 0) << x;
        EXPECT_GT(dark(image, QRect(x, 52, 4, 3)), 0) << x;
    }
    EXPECT_GT(dark(image, QRect(114, 76, 4, 3)), 0);
    EXPECT_EQ(dark(image, QRect(23, 76, 4, 3)), 0);
    // count 1: the envelope only, no arrow on the centre line below its top.
    EXPECT_EQ(image.pixelColor(150, 130).lightness(), 255);
    EXPECT_LT(colour_hits(image.copy(QRect(148, 108, 5, 5)), Qt::black, 300).count, 25);
}

}  // namespace
}  // namespace halvane::wing
