// A small line-chart painter: panels (axes) with curves, markers, step
// curves, horizontal and vertical lines, texts, tick marks, grid lines and a
// legend, painted on any QPainter; and figures of one or more panels that
// render to a QImage and save as PNG. It is the one painter of the line
// charts: the result figures use its default look, the line-plot widget
// (plot_widget.h) paints through it with a look of its own.
//
// Sizes follow the usual printing units: figures in inches, line widths,
// marker and font sizes in points (1/72 inch). A panel painted straight onto
// a widget takes 1 point as 1 device-independent pixel (scale 1).
//
// Label and title texts may hold TeX-like mathematics between dollar signs:
// sub- and superscripts (_x, ^{...}), Greek letters (\alpha ...), \infty,
// \log and the thin space \, are shown (unless the look asks for plain text).
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QPainter>
#include <QRectF>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvane::chart {

enum class LineStyle { Solid, Dashed, Dotted, None };
enum class Marker { None, Circle, Square, Point };

// A colour of the drawing vocabulary: "#rrggbb", "black", "white", or a grey
// level written as a number from 0 (black) to 1 (white) such as "0.7".
QColor color(const std::string& text);

// The text shown for a label: math between dollar signs turned into rich
// text (HTML), everything else escaped.
QString rich_text(const std::string& text);

struct Series {
    std::vector<double> x, y;
    QColor color = Qt::black;
    double line_width = 1.0;  // points
    LineStyle style = LineStyle::Solid;
    Marker marker = Marker::None;
    double marker_size = 3.0;  // points (diameter)
    // The value of each point holds up to the next point's x.
    bool step_post = false;
    std::string label;  // legend entry; empty for none
};

// A line across the whole panel.
struct RuleLine {
    double at = 0.0;  // y of a horizontal, x of a vertical line
    QColor color = Qt::black;
    LineStyle style = LineStyle::Solid;
    double width = 1.0;
    double opacity = 1.0;
};

struct TextItem {
    double x = 0.0, y = 0.0;
    bool panel_fraction = false;  // x, y in 0..1 across the panel, else data
    std::string text;
    Qt::Alignment anchor = Qt::AlignLeft | Qt::AlignBottom;  // which side sits at (x, y)
    double font_size = 10.0;
    bool boxed = false;
    QColor face = Qt::white, edge = Qt::black;
    double box_opacity = 1.0;
};

struct Range {
    double lo = 0.0, hi = 1.0;
};

// How a panel finds its limits, ticks and tick labels.
enum class TickRule {
    // The data range with a 5 % margin (or the fixed ends that are finite;
    // data spanning more than a number holds, ±4e307 at most); ticks at the
    // multiples of a step of 1, 2, 2.5 or 5 times a power of ten near a sixth
    // of the span; fixed-point labels with the decimals the step needs
    // (the same digits in exponent form when that is more than ten).
    Multiples,
    // The data's extremes (or the fixed ends) widened to whole steps of 1, 2
    // or 5 times a power of ten, the finest step whose labels stay apart on
    // the painted axis (axis_ticks, plot_axes.h; the limits x_range and
    // y_range report are those of a 400-pixel axis); an axis with a
    // non-finite value shows 0 to 1. Ticks from end to end.
    Widened,
};

// Where the grid lines go.
enum class GridRule {
    Ticks,       // at the major (and minor) ticks
    GraphPaper,  // nearly square cells, 5 rows (draw_plot_grid), in the major grid pen
};

struct LegendLook {
    // A rounded box sized to the entries in the upper right corner of the
    // plot area; otherwise the entries alone, from `origin`.
    bool framed = true;
    // Unframed: the left end of the first row's sample line, as the
    // distance left of the plot area's right edge and below its top edge;
    // each text is centred on its row's sample line.
    QPointF origin = {};
    double row_pitch = 0.0;  // unframed: from row to row (0: the text height)
    double sample = 18.0;    // length of the line sample
    double text_gap = 4.0;   // from the sample to the text
    // A solid sample of this width; 0: the curve's own line and marker.
    double sample_width = 0.0;
    int min_entries = 1;      // fewer entries draw no legend
    bool unlabelled = false;  // curves without a label take a row too
    // Unframed: the entries keep clear of the curves and inside the plot
    // area. They take the first corner, upper right, upper left, lower right,
    // lower left, that the fewest curve segments cross, `origin.y` minus half
    // a row from the plot area's edges (the upper right one no nearer the
    // right edge than `origin` puts them).
    bool clear_of_curves = false;
};

// Room around the plot area given in advance instead of measured from the
// texts.
struct FixedLayout {
    QMarginsF margins;
    double ylabel_centre = 0.0;  // the y caption's centre, right of the frame's left edge
    double xlabel_centre = 0.0;  // the x caption's centre, above the frame's bottom edge
};

// The look of a panel. Lengths are in points; the default is the printed
// look of the figures.
struct Look {
    TickRule tick_rule = TickRule::Multiples;
    GridRule grid_rule = GridRule::Ticks;
    std::optional<FixedLayout> layout = {};  // else measured from the texts
    double min_plot_size = 4.0;              // a smaller plot area paints nothing
    bool clip = true;                        // grid, lines and curves stay inside the plot area

    QFont font = QFont();   // family and style of every text
    bool math_text = true;  // $...$ as mathematics; false: plain text
    double tick_font_size = 8.0, label_font_size = 9.5, title_font_size = 10.5;
    QColor text_color = Qt::black;  // captions, title, legend
    QColor tick_label_color = Qt::black;

    double tick_length = 3.5, minor_tick_length = 2.0;  // 0: no tick marks
    double x_tick_label_gap = 1.0;                      // below the tick mark
    double y_tick_label_gap = 2.0;                      // left of the tick mark
    QColor frame_color = Qt::black;
    double frame_width = 0.8;
    QColor grid_color = Qt::black;
    // Ends and corners of the curves, grid, lines and legend samples.
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;

    LegendLook legend = {};
};

// One panel.
class Axes {
public:
    std::string title, xlabel, ylabel;
    std::vector<Series> series;
    std::vector<RuleLine> hlines, vlines;
    std::vector<TextItem> texts;

    Look look;

    std::optional<double> xmin, xmax, ymin, ymax;  // fixed limits
    bool y_reaches_zero = false;                   // the lower y limit is at most zero
    // Same scale on both axes, by widening the limits (Multiples rule).
    bool equal_aspect = false;
    bool invert_y = false;

    bool grid_major = false, grid_minor = false, minor_ticks = false;
    double major_grid_width = 0.5, major_grid_opacity = 0.35;
    double minor_grid_width = 0.3, minor_grid_opacity = 0.18;

    bool legend = false;
    double legend_font_size = 8.0;
    int legend_columns = 1;
    double legend_opacity = 0.8;

    Series& plot(Series s);
    // The limits as they stand by the look's tick rule: the fixed ones, the
    // data range (lines in data units count as data) for the others.
    Range x_range() const;
    Range y_range() const;

    class Figure* figure() const {
        return figure_;
    }

private:
    friend class Figure;
    class Figure* figure_ = nullptr;
};

// Paints the panel into `frame` (the whole panel including its labels) with
// `scale` device pixels per point.
void paint_axes(QPainter& painter, const QRectF& frame, const Axes& axes, double scale = 1.0);

// The plot area inside `frame` that paint_axes uses; an empty rectangle
// when it is smaller than the look's minimum.
QRectF plot_area(const QRectF& frame, const Axes& axes, double scale = 1.0);

// A figure: panels placed on a grid, a title above all of them.
class Figure : public std::enable_shared_from_this<Figure> {
public:
    static std::shared_ptr<Figure> create(double width_in, double height_in);
    // rows x cols equal cells.
    static std::shared_ptr<Figure> create_grid(double width_in, double height_in, int rows,
                                               int cols);

    double width_in() const { return width_in_; }
    double height_in() const { return height_in_; }
    std::string suptitle;

    // A panel spanning rows row..row+rowspan-1 and columns col..col+colspan-1
    // of a rows x cols grid whose row heights are in the given ratios (equal
    // when empty).
    Axes& add_axes(int rows, int cols, int row, int col, int rowspan = 1, int colspan = 1,
                   std::vector<double> height_ratios = {});
    // Panels in creation order.
    std::vector<Axes*> axes();
    size_t axes_count() const { return panels_.size(); }

    // Drawn at `dpi` dots per inch on white.
    QImage render(double dpi = 100.0) const;
    // Saves a PNG at `dpi`, cropped to the drawn content, through the saving
    // helper; throws as save_image does (common/ui/image_file.h).
    void save_png(const std::filesystem::path& path, double dpi = 150.0) const;

private:
    Figure(double w, double h) : width_in_(w), height_in_(h) {}
    struct Panel {
        Axes axes;
        QRectF cell;  // fraction of the figure, y down
    };
    double width_in_, height_in_;
    std::deque<Panel> panels_;
};

}  // namespace halvane::chart
