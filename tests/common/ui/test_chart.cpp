// The chart painter: colours and math text, limits, and where curves land
// when a panel is painted on a plain QImage (as a widget would paint it).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QWidget>
#include <limits>
#include <optional>
#include <vector>

#include "common/errors.h"
#include "common/ui/chart.h"
#include "common/ui/plot_export.h"
#include "common/ui/plot_grid.h"
#include "support/test_support.h"
#include "support/ui/image_checks.h"

namespace chart = halvane::chart;

namespace {

QRect box_of(const QImage& image, const QColor& c) {
    return halvane::testing::colour_hits(image, c, 30).box;
}

QImage paint(const chart::Axes& ax, int w = 400, int h = 300) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    chart::paint_axes(p, QRectF(0, 0, w, h), ax);
    p.end();
    return img;
}

TEST(Chart, ColoursAndMathText) {
    EXPECT_EQ(chart::color("#c0392b"), QColor(0xc0, 0x39, 0x2b));
    EXPECT_EQ(chart::color("0.7"), QColor(179, 179, 179));
    EXPECT_EQ(chart::color("black"), QColor(0, 0, 0));
    EXPECT_EQ(chart::rich_text("$c_p$"), "<i>c</i><sub><i>p</i></sub>");
    EXPECT_EQ(chart::rich_text("$v/V_\\infty$"), "<i>v</i>/<i>V</i><sub>∞</sub>");
    EXPECT_EQ(chart::rich_text("C$_{m0}$ = 1 < 2"), "C<sub><i>m</i>0</sub> = 1 &lt; 2");
    EXPECT_EQ(chart::rich_text("$\\alpha^*$ [deg]"), "α<sup>*</sup> [deg]");
}

TEST(Chart, LimitsFromDataAndFixedEnds) {
    chart::Axes ax;
    chart::Series s;
    s.x = {0.0, 10.0};
    s.y = {1.0, 3.0};
    ax.plot(s);
    EXPECT_DOUBLE_EQ(ax.x_range().lo, -0.5);
    EXPECT_DOUBLE_EQ(ax.x_range().hi, 10.5);
    ax.hlines.push_back({5.0});
    EXPECT_DOUBLE_EQ(ax.y_range().hi, 5.2);
    ax.ymin = 0.0;
    EXPECT_EXACT(ax.y_range().lo, 0.0);
    chart::Axes empty;
    EXPECT_LT(empty.x_range().lo, empty.x_range().hi);
}

// Limits stay finite numbers whatever the data: data too far apart for its
// span to be a number gives the largest span that is one, and a fixed end
// that is not a number (a maximum computed from a diverged result) leaves
// that end to the data.
TEST(Chart, LimitsStayFiniteForExtremeDataAndNonFiniteFixedEnds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<double> y;
        std::optional<double> ymin, ymax;
        double lo_at_most, hi_at_least;
    };
    const Case cases[] = {
        {"span overflows", {-1e308, 1e308}, {}, {}, -1e307, 1e307},
        {"upper end overflows with its margin", {0.0, 1.7e308}, {}, {}, 0.0, 1e307},
        {"fixed NaN minimum", {0.0, 1.0}, nan, {}, 0.0, 1.0},
        {"fixed infinite maximum", {0.0, 1.0}, 0.0, inf, 0.0, 1.0},
        {"fixed minus infinite minimum", {2.0, 3.0}, -inf, nan, 2.0, 3.0},
    };
    for (const Case& c : cases) {
        chart::Axes ax;
        chart::Series s;
        s.x = {0.0, 1.0};
        s.y = c.y;
        ax.plot(s);
        ax.ymin = c.ymin;
        ax.ymax = c.ymax;
        const chart::Range r = ax.y_range();
        EXPECT_TRUE(std::isfinite(r.lo) && std::isfinite(r.hi) && std::isfinite(r.hi - r.lo)) << c.what;
        EXPECT_LE(r.lo, c.lo_at_most) << c.what;
        EXPECT_GE(r.hi, c.hi_at_least) << c.what;
        EXPECT_LT(r.hi - r.lo, 100.0 * std::max(c.hi_at_least - c.lo_at_most, 1.0)) << c.what;
    }
}

// A widget that paints one panel, so that its texts can be read from the
// SVG export.
class PanelWidget : public QWidget {
public:
    explicit PanelWidget(chart::Axes axes) : axes_(std::move(axes)) { resize(400, 300); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        chart::paint_axes(p, QRectF(rect()), axes_);
    }

private:
    chart::Axes axes_;
};

QStringList svg_texts(QWidget& widget) {
    const QString svg = QString::fromUtf8(halvane::plot_svg(widget));
    QStringList texts;
    static const QRegularExpression text_element(QStringLiteral("<text[^>]*>([^<]*)</text>"));
    for (const QRegularExpressionMatch& m : text_element.globalMatch(svg)) texts << m.captured(1);
    return texts;
}

TEST(Chart, TickLabelsOfTinyStepsTellTheTicksApart) {
    // y from 0 to 1e-11: ticks every 2e-12. Ten fixed decimals showed every
    // one of them as 0.0000000000.
    chart::Axes ax;
    chart::Series s;
    s.x = {0.0, 1.0};
    s.y = {0.0, 1e-11};
    ax.plot(s);
    PanelWidget widget(ax);
    const QStringList texts = svg_texts(widget);
    for (const char* label : {"0", "2e-12", "4e-12", "6e-12", "8e-12", "1.0e-11"}) {
        EXPECT_TRUE(texts.contains(QString::fromLatin1(label))) << label << ": " << texts.join(' ').toStdString();
    }
    EXPECT_FALSE(texts.contains(QStringLiteral("0.0000000000")));
    // Steps of 1e-10 and above keep their fixed-point labels.
    chart::Axes fixed;
    s.y = {0.0, 5e-10};
    fixed.plot(s);
    PanelWidget fixed_widget(fixed);
    EXPECT_TRUE(svg_texts(fixed_widget).contains(QStringLiteral("0.0000000001"))) << svg_texts(fixed_widget).join(' ').toStdString();
}

TEST(Chart, CurvesLandWhereTheirDataSays) {
    chart::Axes ax;
    ax.title = "T";
    ax.xlabel = "$x$";
    ax.ylabel = "$y$";
    ax.grid_major = ax.grid_minor = ax.minor_ticks = true;
    chart::Series rising;
    rising.x = {0.0, 1.0};
    rising.y = {0.0, 1.0};
    rising.color = QColor("#1e8449");
    rising.line_width = 2.0;
    rising.label = "rising";
    ax.plot(rising);
    ax.legend = true;
    const QImage up = paint(ax);
    const QRect b = box_of(up, rising.color);
    ASSERT_FALSE(b.isNull());
    EXPECT_GT(b.width(), 200);
    EXPECT_GT(b.height(), 150);
    // The right end sits high: top-right pixels of the box carry the curve.
    EXPECT_FALSE(box_of(up.copy(b.right() - 5, b.top(), 6, 6), rising.color).isNull());

    ax.invert_y = true;
    const QImage down = paint(ax);
    const QRect d = box_of(down, rising.color);
    EXPECT_FALSE(box_of(down.copy(d.right() - 5, d.bottom() - 5, 6, 6), rising.color).isNull());

    // Equal scale: a unit square stays square on a wide panel.
    chart::Axes sq;
    chart::Series box;
    box.x = {0, 1, 1, 0, 0};
    box.y = {0, 0, 1, 1, 0};
    box.color = QColor("#8e44ad");
    box.line_width = 3.0;
    sq.plot(box);
    sq.equal_aspect = true;
    const QRect r = box_of(paint(sq, 600, 300), box.color);
    EXPECT_NEAR(r.width(), r.height(), 3);

    // A step curve holds its value up to the next point.
    chart::Axes st;
    chart::Series steps;
    steps.x = {0, 1, 2};
    steps.y = {1, 1, 0};
    steps.step_post = true;
    steps.color = QColor("#d68910");
    // Two pixels wide, so that some pixels carry the full colour wherever the
    // axes' labels (whose font follows the locale) put the line.
    steps.line_width = 2.0;
    st.plot(steps);
    const QImage si = paint(st);
    const QRect sb = box_of(si, steps.color);
    EXPECT_FALSE(box_of(si.copy(sb.center().x() + 20, sb.top(), 10, 4), steps.color).isNull());
}

TEST(Chart, WidenedTickRuleRanges) {
    chart::Axes ax;
    ax.look.tick_rule = chart::TickRule::Widened;
    chart::Series s;
    s.x = {0.1, 0.45};
    s.y = {-0.37, 1.2};
    ax.plot(s);
    // Extremes widened to whole steps (on a 400-pixel axis: 0.05 for x, 0.2
    // for y), no margin; a fixed end is widened too.
    EXPECT_NEAR(ax.x_range().lo, 0.1, 1e-12);
    EXPECT_NEAR(ax.x_range().hi, 0.45, 1e-12);
    ax.xmin = 0.0;
    EXPECT_EXACT(ax.x_range().lo, 0.0);
    EXPECT_NEAR(ax.y_range().lo, -0.4, 1e-12);
    EXPECT_NEAR(ax.y_range().hi, 1.2, 1e-12);
    // The y axis reaches down to zero, never up to it.
    ax.series[0].y = {3.0, 3.0};
    ax.y_reaches_zero = true;
    EXPECT_EXACT(ax.y_range().lo, 0.0);
    EXPECT_NEAR(ax.y_range().hi, 3.0, 1e-12);
    ax.series[0].y = {-4.0, -2.0};
    EXPECT_NEAR(ax.y_range().lo, -4.0, 1e-12);
    EXPECT_NEAR(ax.y_range().hi, -2.0, 1e-12);
    // A non-finite value sends its axis to 0..1 even with a fixed end.
    ax.series[0].y = {1.0, std::numeric_limits<double>::quiet_NaN()};
    EXPECT_EXACT(ax.y_range().lo, 0.0);
    EXPECT_EXACT(ax.y_range().hi, 1.0);
    ax.series[0].x = {std::numeric_limits<double>::infinity(), 1.0};
    EXPECT_EXACT(ax.x_range().hi, 1.0);
    // Fixed at both ends, the data no longer matters.
    ax.ymin = -1.0;
    ax.ymax = 1.0;
    EXPECT_EXACT(ax.y_range().lo, -1.0);
}

TEST(Chart, GridAtTheTicksOrAsGraphPaper) {
    chart::Axes ax;
    chart::Series s;
    s.x = {0.0, 10.0};
    s.y = {0.0, 5.0};
    s.style = chart::LineStyle::None;
    ax.plot(s);
    ax.look.layout = chart::FixedLayout{QMarginsF(10, 10, 10, 10), 0.0, 0.0};
    ax.look.grid_color = QColor(255, 0, 255);
    ax.look.frame_color = Qt::white;
    ax.grid_major = true;
    ax.major_grid_width = 1.0;
    ax.major_grid_opacity = 1.0;
    const QRectF frame(0, 0, 520, 270);
    EXPECT_EQ(chart::plot_area(frame, ax), QRectF(10, 10, 500, 250));
    // Vertical grid lines crossing the row y = 35.
    auto columns = [&](const QImage& img) {
        std::vector<int> runs;
        bool in = false;
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, 35);
            const bool on = c.green() < 160 && c.red() > 200 && c.blue() > 200;
            if (on && !in) runs.push_back(x);
            in = on;
        }
        return runs;
    };
    auto paint_frame = [&] {
        QImage img(520, 270, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        chart::paint_axes(p, frame, ax);
        return img;
    };
    // At the ticks: x from -0.5 to 10.5 in steps of 2, so 0, 2, ..., 10.
    const std::vector<int> at_ticks = columns(paint_frame());
    ASSERT_EQ(at_ticks.size(), 6u);
    EXPECT_NEAR(at_ticks[0], 10 + 500.0 * 0.5 / 11.0, 1.0);
    // Graph paper: cells of 50 x 50, the same lines as draw_plot_grid.
    ax.look.grid_rule = chart::GridRule::GraphPaper;
    const std::vector<int> paper = columns(paint_frame());
    ASSERT_EQ(paper.size(), 9u);
    for (size_t i = 0; i < paper.size(); ++i) EXPECT_NEAR(paper[i], 10 + 50 * (i + 1), 1) << i;
    const halvane::GridLines lines = halvane::graph_paper_lines({10, 10, 510, 260}, 500, 250);
    EXPECT_EQ(lines.xs.size(), 9u);
    EXPECT_EQ(lines.ys.size(), 4u);
}

TEST(Chart, FigureSavesCroppedPng) {
    halvane::testing::TempDir dir;
    auto fig = chart::Figure::create(4.0, 3.0);
    chart::Axes& ax = fig->add_axes(2, 1, 1, 0);
    chart::Series s;
    s.x = {0, 1};
    s.y = {0, 1};
    s.color = QColor("#17a2b8");
    ax.plot(s);
    EXPECT_EQ(fig->axes().front()->figure(), fig.get());
    ASSERT_NO_THROW(fig->save_png(dir / "f.png", 100.0));
    QImage img;
    ASSERT_TRUE(img.load(QString::fromStdString((dir / "f.png").string()), "PNG"));
    EXPECT_LE(img.width(), 400);
    EXPECT_LT(img.height(), 300);  // the empty upper half is cropped away
    EXPECT_FALSE(box_of(img, s.color).isNull());
    EXPECT_THROW(fig->save_png(dir / "missing" / "f.png", 100.0), halvane::FileNotFound);
}

}  // namespace
