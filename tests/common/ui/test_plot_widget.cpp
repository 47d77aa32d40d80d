// The line-plot widget, the graph-paper grid and the progress-bar style,
// checked on the pixels and texts they draw.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>

#include <cmath>
#include <limits>

#include "common/language.h"
#include "common/ui/plot_grid.h"
#include "common/ui/plot_widget.h"
#include "common/ui/progress_style.h"

namespace halvane {
namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// A paint device that keeps the texts drawn on it and draws nothing else.
class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(QSize size) : size_(size) {}
    QStringList texts() const { return engine_.texts; }
    // Each text with the box it takes: from its baseline start, its advance
    // wide, from the font's ascent above to its descent below.
    std::vector<std::pair<QString, QRectF>> placed() const { return engine_.placed; }
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth: return size_.width();
            case PdmHeight: return size_.height();
            case PdmWidthMM: return size_.width() * 254 / 960;
            case PdmHeightMM: return size_.height() * 254 / 960;
            case PdmNumColors: return INT_MAX;
            case PdmDepth: return 32;
            case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
            case PdmDevicePixelRatio: return 1;
            case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
            default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override {
            texts << item.text();
            const QFontMetricsF metrics(item.font());
            placed.emplace_back(item.text(), QRectF(at.x(), at.y() - metrics.ascent(),
                                                    metrics.horizontalAdvance(item.text()),
                                                    metrics.ascent() + metrics.descent()));
        }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        void drawLines(const QLineF*, int) override {}
        void drawLines(const QLine*, int) override {}
        void drawRects(const QRectF*, int) override {}
        void drawRects(const QRect*, int) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPoints(const QPointF*, int) override {}
        void drawEllipse(const QRectF&) override {}
        Type type() const override { return User; }
        QStringList texts;
        std::vector<std::pair<QString, QRectF>> placed;
    };
    QSize size_;
    mutable Engine engine_;
};

QStringList texts_of(const LinePlot& plot, QSize size = QSize(400, 300)) {
    TextRecorder device(size);
    QPainter painter(&device);
    paint_line_plot(painter, size, plot);
    painter.end();
    return device.texts();
}

std::vector<std::pair<QString, QRectF>> placed_texts_of(const LinePlot& plot, QSize size = QSize(400, 300)) {
    TextRecorder device(size);
    QPainter painter(&device);
    paint_line_plot(painter, size, plot);
    painter.end();
    return device.placed();
}

QImage image_of(const LinePlot& plot, QSize size = QSize(400, 300)) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    paint_line_plot(painter, size, plot);
    painter.end();
    return image;
}

bool near(QColor a, QColor b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <=
           tolerance;
}

int count_pixels(const QImage& image, QRect region, QColor colour, int tolerance = 40) {
    int n = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) n += near(image.pixelColor(x, y), colour, tolerance);
    }
    return n;
}

// A colour drawn over white at the given pixel coverage.
QColor tone(QColor c, double coverage) {
    auto mix = [&](int v) { return static_cast<int>(std::lround(255 - coverage * (255 - v))); };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

bool all_white(const QImage& image) {
    return count_pixels(image, image.rect(), Qt::white, 0) == image.width() * image.height();
}

PlotSeries line(const QString& label, std::vector<double> x, std::vector<double> y, QColor c = PLOT_COLORS[0]) {
    return {label, std::move(x), std::move(y), c};
}

TEST(PlotWidget, EmptyChartShowsThePromptInItsLanguage) {
    LinePlot plot;
    // Runs of different scripts may come as separate text items.
    EXPECT_EQ(texts_of(plot).join(""), "「計算実行」を押すとグラフが表示されます");
    set_current_language("en");
    EXPECT_EQ(texts_of(plot).join(""), "Press \"Run Calculation\" to display the graph");
    set_current_language("ja");
    // Grey text in the middle of the plot area, no frame.
    QImage image = image_of(plot);
    EXPECT_GT(count_pixels(image, QRect(66, 120, 320, 40), QColor(150, 150, 160), 60), 20);
    EXPECT_EQ(count_pixels(image, QRect(66, 12, 1, 252), QColor(120, 125, 140), 20), 0);
}

TEST(PlotWidget, TooSmallAreaOrNoValuesDrawsOnlyWhite) {
    LinePlot empty;
    // 99 - 66 - 14 = 19 pixels wide.
    EXPECT_TRUE(all_white(image_of(empty, QSize(99, 300))));
    EXPECT_TRUE(all_white(image_of(empty, QSize(400, 67))));
    EXPECT_FALSE(all_white(image_of(empty, QSize(100, 68))));
    LinePlot no_values;
    no_values.series = {line("a", {}, {})};
    EXPECT_TRUE(all_white(image_of(no_values)));
    EXPECT_TRUE(texts_of(no_values).isEmpty());
}

TEST(PlotWidget, TickLabelsFollowTheNiceRanges) {
    LinePlot plot;
    plot.series = {line("a", {0.1, 0.2, 0.45}, {0, 30000, 65000})};
    QStringList t = texts_of(plot);
    // As many 1-2-5 steps as the labels leave room for, each label exact.
    for (const char* label : {"0", "0.05", "0.10", "0.20", "0.45", "10000", "40000", "70000"}) {
        EXPECT_TRUE(t.contains(label)) << label << " in " << t.join(" | ").toStdString();
    }
    EXPECT_FALSE(t.contains("0.50"));
    EXPECT_FALSE(t.contains("8e+04"));

    plot.x_from_zero = false;
    plot.series = {line("a", {-7.5, 0, 7.5}, {3, 3, 3})};
    t = texts_of(plot);
    for (const char* label : {"-8", "-4", "0", "4", "8", "0.5", "1.0", "3.0"}) {
        EXPECT_TRUE(t.contains(label)) << label << " in " << t.join(" | ").toStdString();
    }
    EXPECT_FALSE(t.contains("3.5"));

    plot.series = {line("a", {1, 2}, {0, 0})};
    t = texts_of(plot);
    // A flat zero opens to -1 .. 1.
    for (const char* label : {"1.0", "1.5", "2.0", "-1.0", "0", "0.4"}) {
        EXPECT_TRUE(t.contains(label)) << label << " in " << t.join(" | ").toStdString();
    }
}

TEST(PlotWidget, CaptionsAndLegendGoThroughTr) {
    LinePlot plot;
    plot.xlabel = "翼幅";
    plot.ylabel = "揚力";
    plot.series = {line("揚力分布", {0, 1}, {0, 1})};
    QString joined = texts_of(plot).join("");
    EXPECT_TRUE(joined.contains("翼幅"));
    EXPECT_TRUE(joined.contains("揚力"));
    EXPECT_FALSE(joined.contains("揚力分布"));  // one series: no legend
    plot.series.push_back(line("循環", {0, 1}, {1, 0}, PLOT_COLORS[1]));
    set_current_language("en");
    QStringList t = texts_of(plot);
    set_current_language("ja");
    for (const char* text : {"Span", "Lift", "Lift Distribution", "Circulation"}) {
        EXPECT_TRUE(t.contains(text)) << text << " in " << t.join(" | ").toStdString();
    }
}

TEST(PlotWidget, DrawsFrameGridCurvesAndLegendSwatches) {
    LinePlot plot;
    plot.series = {line("a", {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, QColor(220, 0, 0))};
    QImage one = image_of(plot);
    // Area: left 66, top 12, 320 x 252. Lines on whole pixel coordinates
    // are shared by the two pixel columns beside them (antialiasing): the
    // frame (1.2 wide) covers 0.6 of each, a grid line (1 wide) 0.5.
    // The frame along the left edge:
    EXPECT_GT(count_pixels(one, QRect(65, 30, 2, 200), tone(QColor(120, 125, 140), 0.6), 20), 380);
    // The grid line at the x tick 1 of 0..4 (step 0.5): x = 66 + 80; white
    // beside it above the y grid line at 3.5 (y = 12 + 31.5).
    EXPECT_GT(count_pixels(one, QRect(145, 20, 2, 80), tone(QColor(225, 228, 235), 0.5), 6), 150);
    EXPECT_EQ(count_pixels(one, QRect(150, 20, 2, 20), Qt::white, 0), 40);
    // The diagonal curve passes through the middle of the area.
    EXPECT_GT(count_pixels(one, QRect(216, 128, 20, 20), QColor(220, 0, 0), 80), 5);
    // No legend swatch with a single series.
    EXPECT_EQ(count_pixels(one, QRect(256, 18, 19, 1), QColor(220, 0, 0), 80), 0);

    plot.series.push_back(line("b", {0, 4}, {4, 4}, QColor(0, 0, 220)));
    QImage two = image_of(plot);
    // Swatches at lx = 386 - 130, ly + 6 = 24 and 39.
    EXPECT_GT(count_pixels(two, QRect(258, 23, 14, 3), QColor(220, 0, 0), 80), 10);
    EXPECT_GT(count_pixels(two, QRect(258, 38, 14, 3), QColor(0, 0, 220), 80), 10);
}

// The legend's texts lie inside the plot area and no curve runs through
// them: a corner the curves leave clear is taken, the upper right one first,
// and a long label is moved in from the right edge.
TEST(PlotWidget, LegendKeepsInsideThePlotAreaAndClearOfTheCurves) {
    const QColor red(220, 0, 0), blue(0, 0, 220);
    const struct {
        const char* name;
        std::vector<PlotSeries> series;
    } cases[] = {
        {"a rise into the upper right corner",
         {line("a", {0, 2.7, 2.7, 4}, {0, 0, 4, 4}, red), line("b", {0, 4}, {1, 0.5}, blue)}},
        {"a hump along the top and a rise at the right end",
         {line("Prior-blade wake", {0.1, 0.3, 0.5, 0.7, 0.9, 1.0}, {0.9, 1.5, 1.6, 1.55, 1.2, 0.8}, red),
          line("Self-induced velocity", {0.1, 0.3, 0.5, 0.7, 0.9, 1.0}, {0.5, 0.35, 0.35, 0.4, 0.55, 0.8}, blue)}},
        {"long labels over a clear upper right",
         {line("Induced velocity at the blade element", {0, 4}, {1, 0}, red),
          line("Wake of the preceding blade", {0, 4}, {0.5, 0}, blue)}},
    };
    // The plot area of a 400 × 300 widget.
    const QRectF area(66, 12, 320, 252);
    for (const auto& c : cases) {
        LinePlot plot;
        plot.series = c.series;
        const QImage image = image_of(plot);
        int labels = 0;
        for (const auto& [text, box] : placed_texts_of(plot)) {
            if (text != plot.series[0].label && text != plot.series[1].label) continue;
            ++labels;
            EXPECT_TRUE(area.contains(box)) << c.name << ": \"" << text.toStdString() << "\" at " << box.left()
                                            << ".." << box.right() << " × " << box.top() << ".." << box.bottom();
            const QRect pixels = box.toAlignedRect().intersected(image.rect());
            EXPECT_EQ(count_pixels(image, pixels, red, 120) + count_pixels(image, pixels, blue, 120), 0)
                << c.name << ": a curve runs through \"" << text.toStdString() << "\"";
        }
        EXPECT_EQ(labels, 2) << c.name;
    }
}

TEST(PlotWidget, NonFiniteValuesNeverBreakPainting) {
    LinePlot plot;
    plot.series = {line("a", {0, 1, NaN, 3, 4}, {0, 1, 2, 3, 4}, QColor(220, 0, 0))};
    QStringList t = texts_of(plot);
    // The x axis falls back to 0..1; y is unaffected.
    for (const char* label : {"0", "0.5", "1.0", "4.0"}) {
        EXPECT_TRUE(t.contains(label)) << label << " in " << t.join(" | ").toStdString();
    }
    QImage image = image_of(plot);
    EXPECT_GT(count_pixels(image, image.rect(), QColor(220, 0, 0), 80), 10);

    // Infinities, NaN everywhere and values far outside the ranges.
    for (auto values : {std::vector<double>{Inf, -Inf, 1}, std::vector<double>{NaN, NaN},
                        std::vector<double>{-1e308, 1e308, 0}, std::vector<double>{1e-320, 0}}) {
        LinePlot odd;
        odd.series = {line("a", values, values), line("b", {1, 2}, values)};
        image_of(odd);
        texts_of(odd);
        odd.x_from_zero = false;
        image_of(odd);
    }
    // All x values negative from zero: the axis runs from the largest (-1)
    // to zero, the curve beyond it unclipped.
    LinePlot left;
    left.series = {line("a", {-5, -1}, {0, 1}, QColor(220, 0, 0))};
    EXPECT_TRUE(texts_of(left).contains("-1.0"));
}

TEST(PlotWidget, SetSeriesColoursByPositionAndClears) {
    PlotWidget widget("x", "y");
    EXPECT_TRUE(widget.x_from_zero);
    EXPECT_EQ(widget.minimumHeight(), 150);
    widget.set_series({{"a", {0, 1}, {0, 1}, QColor(1, 2, 3)}, {"b", {0, 1}, {1, 0}, std::nullopt},
                       {"c", {0}, {0}, std::nullopt}, {"d", {}, {}, std::nullopt},
                       {"e", {}, {}, std::nullopt}, {"f", {}, {}, std::nullopt}});
    ASSERT_EQ(widget.series.size(), 6u);
    EXPECT_EQ(widget.series[0].color, QColor(1, 2, 3));
    EXPECT_EQ(widget.series[1].color, PLOT_COLORS[1]);
    EXPECT_EQ(widget.series[5].color, PLOT_COLORS[0]);
    widget.resize(400, 300);
    QImage drawn = widget.grab().toImage();
    EXPECT_FALSE(drawn.isNull());
    widget.clear();
    EXPECT_TRUE(widget.series.empty());
    widget.set_series({});
    EXPECT_TRUE(widget.series.empty());
}

// Positions along one line of pixels where runs of the grid colour start.
std::vector<int> grid_runs(const QImage& image, bool horizontal, int fixed, int from, int to) {
    std::vector<int> runs;
    bool in = false;
    for (int i = from; i <= to; ++i) {
        QColor c = horizontal ? image.pixelColor(i, fixed) : image.pixelColor(fixed, i);
        bool on = near(c, QColor("#d4dde7"), 30);
        if (on && !in) runs.push_back(i);
        in = on;
    }
    return runs;
}

QImage grid_image(const QRectF& rect, QSize size = QSize(700, 500)) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    draw_plot_grid(painter, rect);
    return image;
}

TEST(PlotGrid, NearlySquareCellsOfInteriorLines) {
    // 500 x 250 at (10, 10): cells 50 x 50, 9 vertical and 4 horizontal lines.
    QImage image = grid_image(QRectF(10, 10, 500, 250));
    auto vertical = grid_runs(image, true, 35, 0, 699);
    ASSERT_EQ(vertical.size(), 9u);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(vertical[i], 10 + 50 * (i + 1), 1);
    auto horizontal = grid_runs(image, false, 35, 0, 499);
    ASSERT_EQ(horizontal.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(horizontal[i], 10 + 50 * (i + 1), 1);
    // Lines run from edge to edge and not beyond.
    EXPECT_TRUE(near(image.pixelColor(60, 12), QColor("#d4dde7"), 30) ||
                near(image.pixelColor(59, 12), QColor("#d4dde7"), 30));
    EXPECT_EQ(image.pixelColor(60, 300), QColor(Qt::white));
}

TEST(PlotGrid, ColumnCountRoundsHalfToEvenWithAMinimum) {
    struct Case {
        QRectF rect;
        size_t vertical;
    } cases[] = {
        {QRectF(10, 10, 625, 250), 11},  // 12.5 -> 12 columns
        {QRectF(10, 10, 375, 250), 7},   // 7.5 -> 8 columns
        {QRectF(10, 10, 100, 400), 3},   // 1.25 -> 1, the minimum of 4 applies
    };
    for (const auto& c : cases) {
        QImage image = grid_image(c.rect);
        int y = static_cast<int>(c.rect.top()) + 20;
        EXPECT_EQ(grid_runs(image, true, y, 0, 699).size(), c.vertical) << c.rect.width();
    }
    // An integer rectangle reports its own edges: 625 x 250 gives 12 columns too.
    QImage image(700, 500, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        draw_plot_grid(painter, QRect(10, 10, 625, 250));
    }
    EXPECT_EQ(grid_runs(image, true, 30, 0, 699).size(), 11u);
}

TEST(PlotGrid, KeepsThePainterStateAndSurvivesDegenerateAreas) {
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QPen pen(Qt::red, 3);
    painter.setPen(pen);
    painter.setBrush(Qt::green);
    painter.translate(5, 7);
    for (QRectF r : {QRectF(0, 0, 0, 0), QRectF(50, 50, -20, -30), QRectF(0, 0, NaN, 10)}) {
        draw_plot_grid(painter, r);
        draw_plot_grid(painter, r, 0, 0);
        draw_plot_grid(painter, r, -3, 1);
    }
    EXPECT_EQ(painter.pen(), pen);
    EXPECT_EQ(painter.brush().color(), QColor(Qt::green));
    EXPECT_EXACT(painter.transform().dx(), 5);
}

TEST(ProgressStyle, AddedOnceAfterTheApplicationsOwnRules) {
    const QString before = qApp->styleSheet();
    const QString sheet = QString::fromUtf8(MODERN_PROGRESS_QSS);
    EXPECT_TRUE(sheet.startsWith("\nQProgressBar {\n    min-height: 16px;\n"));
    EXPECT_TRUE(sheet.contains("    background: qlineargradient(x1:0, y1:0, x2:0, y2:1,\n" +
                               QString(32, ' ') + "stop:0 #5db4ff, stop:0.5 #2a9dff, stop:1 #1687f5);\n"));
    EXPECT_TRUE(sheet.endsWith("QProgressBar::chunk:disabled {\n    background: #b9c6d8;\n}\n"));

    qApp->setStyleSheet("QLabel { color: red; }");
    apply_modern_progress_style(qApp);
    EXPECT_EQ(qApp->styleSheet(), "QLabel { color: red; }" + sheet);
    apply_modern_progress_style(qApp);
    EXPECT_EQ(qApp->styleSheet(), "QLabel { color: red; }" + sheet);

    qApp->setStyleSheet("QProgressBar::chunk { background: red; }");
    apply_modern_progress_style(qApp);
    EXPECT_EQ(qApp->styleSheet(), "QProgressBar::chunk { background: red; }");

    qApp->setStyleSheet(QString());
    apply_modern_progress_style(qApp);
    EXPECT_EQ(qApp->styleSheet(), sheet);
    qApp->setStyleSheet(before);
}

}  // namespace
}  // namespace halvane
