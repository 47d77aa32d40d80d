#include "common/ui/chart.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "common/number_text.h"
#include "common/plot_scale.h"
#include "common/ui/image_file.h"
#include "common/ui/plot_axes.h"
#include "common/ui/plot_grid.h"

namespace halvane::chart {

// ---------------------------------------------------------------------------
// Colours and texts

QColor color(const std::string& text) {
    if (text == "black") return QColor(0, 0, 0);
    if (text == "white") return QColor(255, 255, 255);
    if (!text.empty() && text[0] == '#') return QColor(QString::fromStdString(text));
    if (const std::optional<double> grey = parse_double(text);
        grey && *grey >= 0.0 && *grey <= 1.0) {
        const int g = static_cast<int>(std::lround(*grey * 255.0));
        return QColor(g, g, g);
    }
    return QColor(QString::fromStdString(text));
}

namespace {

const std::map<std::string, QString>& math_symbols() {
    static const std::map<std::string, QString> symbols{
        {"alpha", "α"},
        {"beta", "β"},
        {"gamma", "γ"},
        {"delta", "δ"},
        {"epsilon", "ε"},
        {"eta", "η"},
        {"theta", "θ"},
        {"lambda", "λ"},
        {"mu", "μ"},
        {"nu", "ν"},
        {"pi", "π"},
        {"rho", "ρ"},
        {"sigma", "σ"},
        {"tau", "τ"},
        {"phi", "φ"},
        {"omega", "ω"},
        {"Delta", "Δ"},
        {"infty", "∞"},
        {"log", "log"},
        {"ln", "ln"},
        {"sin", "sin"},
        {"cos", "cos"},
        {",", QString(QChar(0x2009))},
        {";", " "},
        {"circ", "°"},
        {"cdot", "·"},
    };
    return symbols;
}

QString escape(const QString& s) { return s.toHtmlEscaped(); }

// Rich text of one math segment, from position i up to `stop` (or the end).
QString math_html(const QString& m, int& i, QChar stop = QChar()) {
    QString out;
    while (i < m.size()) {
        const QChar c = m[i];
        if (!stop.isNull() && c == stop) {
            ++i;
            break;
        }
        if (c == '\\') {
            ++i;
            QString name;
            if (i < m.size() && !m[i].isLetter()) {
                name = m[i];
                ++i;
            } else {
                while (i < m.size() && m[i].isLetter()) name += m[i++];
            }
            const auto it = math_symbols().find(name.toStdString());
            out += it != math_symbols().end() ? escape(it->second) : escape(name);
        } else if (c == '_' || c == '^') {
            ++i;
            QString inner;
            if (i < m.size() && m[i] == '{') {
                ++i;
                inner = math_html(m, i, '}');
            } else if (i < m.size()) {
                // One character, or one command such as \infty.
                int e = i + 1;
                if (m[i] == '\\') {
                    while (e < m.size() && m[e].isLetter()) ++e;
                    if (e == i + 1 && e < m.size()) ++e;
                }
                const QString piece = m.mid(i, e - i);
                i = e;
                int k = 0;
                inner = math_html(piece, k);
            }
            out += c == '_' ? "<sub>" + inner + "</sub>" : "<sup>" + inner + "</sup>";
        } else if (c == '{' || c == '}') {
            ++i;
        } else if (c.isLetter()) {
            out += "<i>" + escape(QString(c)) + "</i>";
            ++i;
        } else {
            out += escape(QString(c));
            ++i;
        }
    }
    return out;
}

}  // namespace

QString rich_text(const std::string& text) {
    const QString t = QString::fromStdString(text);
    QString out;
    bool math = false;
    int start = 0;
    for (int i = 0; i <= t.size(); ++i) {
        if (i == t.size() || t[i] == '$') {
            const QString piece = t.mid(start, i - start);
            if (math) {
                int p = 0;
                out += math_html(piece, p);
            } else {
                out += escape(piece);
            }
            math = !math;
            start = i + 1;
        }
    }
    out.replace("\n", "<br>");
    return out;
}

namespace {

// ---------------------------------------------------------------------------
// Text drawing

QFont font_of(const QFont& base, double points, double scale, bool bold = false) {
    QFont f = base;
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(points * scale))));
    if (bold) f.setBold(true);
    return f;
}

struct RichText {
    QTextDocument doc;
    QSizeF size;
};

std::unique_ptr<RichText> make_text(const std::string& text, const QFont& font,
                                    const QColor& colour = Qt::black) {
    auto r = std::make_unique<RichText>();
    r->doc.setDefaultFont(font);
    r->doc.setDocumentMargin(0.0);
    r->doc.setHtml(QString("<span style=\"white-space:pre; color:%1\">").arg(colour.name()) +
                   rich_text(text) + "</span>");
    r->size = r->doc.size();
    return r;
}

// Texts in one font, as mathematics or as plain text.
struct TextStyle {
    QFont font;
    bool math = true;
    QColor colour = Qt::black;
};

QSizeF text_size(const std::string& text, const TextStyle& t) {
    if (text.empty()) return {0.0, 0.0};
    if (!t.math) return QFontMetricsF(t.font).size(0, QString::fromStdString(text));
    return make_text(text, t.font)->size;
}

// The top left corner of a box of the given size whose side named by
// `anchor` sits at `at`.
QPointF anchored(const QPointF& at, const QSizeF& s, Qt::Alignment anchor) {
    double x = at.x(), y = at.y();
    if (anchor & Qt::AlignHCenter)
        x -= s.width() / 2.0;
    else if (anchor & Qt::AlignRight)
        x -= s.width();
    if (anchor & Qt::AlignVCenter)
        y -= s.height() / 2.0;
    else if (anchor & Qt::AlignBottom)
        y -= s.height();
    return {x, y};
}

// Draws the text with the side named by `anchor` at `at`; returns its box.
QRectF draw_text(QPainter& p, const std::string& text, const TextStyle& t, const QPointF& at,
                 Qt::Alignment anchor) {
    if (text.empty()) return {};
    if (!t.math) {
        p.save();
        p.setFont(t.font);
        p.setPen(t.colour);
        QRectF box;
        p.drawText(QRectF(at, at), static_cast<int>(anchor) | Qt::TextDontClip,
                   QString::fromStdString(text), &box);
        p.restore();
        return box;
    }
    auto r = make_text(text, t.font, t.colour);
    const QRectF box(anchored(at, r->size, anchor), r->size);
    p.save();
    p.translate(box.topLeft());
    r->doc.drawContents(&p);
    p.restore();
    return box;
}

// ---------------------------------------------------------------------------
// Scales

// One axis: its limits, ticks and tick labels.
struct Scale {
    double lo = 0.0, hi = 1.0;
    std::vector<double> ticks, minor;
    std::vector<std::string> labels;
};

// The label of tick v on an axis whose step needs `decimals` digits after
// the point: fixed-point up to ten of them; past that (a step below 1e-10,
// or one far below the values) the same digits in exponent form, since ten
// fixed decimals would show different ticks as one value (0.0000000000).
std::string multiple_label(double v, int decimals) {
    constexpr int MOST_FIXED = 10;
    if (decimals <= MOST_FIXED) return format_fixed(v, decimals);
    if (v == 0.0) return "0";
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(v))));
    return format_real(v, std::max(0, decimals + exponent), 'e');
}

Scale multiples_scale(const Range& r) {
    Scale s{r.lo, r.hi, {}, {}, {}};
    const double step = nice_step(std::fabs(r.hi - r.lo), 6);
    s.ticks = multiples_within(r.lo, r.hi, step);
    s.minor = multiples_within(r.lo, r.hi, step / 5.0);
    const int decimals = step_decimals(step);
    for (const double v : s.ticks) s.labels.push_back(multiple_label(v, decimals));
    return s;
}

void widen(Range& r) {
    if (r.hi == r.lo) {
        const double d = r.lo == 0.0 ? 1.0 : std::fabs(r.lo) * 0.05;
        r.lo -= d;
        r.hi += d;
    }
}

// The smallest and largest finite data value of one axis (lo > hi when
// there is none), and whether every value is finite.
struct Extremes {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    bool all_finite = true;
};

Extremes extremes(const Axes& ax, bool x_axis) {
    Extremes e;
    auto take = [&](double v) {
        if (std::isfinite(v)) {
            e.lo = std::min(e.lo, v);
            e.hi = std::max(e.hi, v);
        } else {
            e.all_finite = false;
        }
    };
    for (const Series& s : ax.series) {
        for (const double v : x_axis ? s.x : s.y) take(v);
    }
    for (const RuleLine& l : x_axis ? ax.vlines : ax.hlines) take(l.at);
    if (!x_axis && ax.y_reaches_zero && e.lo <= e.hi) e.lo = std::min(0.0, e.lo);
    return e;
}

// The widened scale of one axis `length` pixels long through the plots' one
// tick routine, its labels measured in the tick style.
Scale widened_scale(const Axes& ax, bool x_axis, double length, const TextStyle& tick) {
    const Extremes e = extremes(ax, x_axis);
    const std::optional<double>& fixed_lo = x_axis ? ax.xmin : ax.ymin;
    const std::optional<double>& fixed_hi = x_axis ? ax.xmax : ax.ymax;
    // A non-finite value leaves an open end undefined: the axis falls back
    // to 0..1.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double lo = fixed_lo ? *fixed_lo : e.all_finite ? e.lo : nan;
    const double hi = fixed_hi ? *fixed_hi : e.all_finite ? e.hi : nan;
    const auto extent = [&](const QString& label) {
        const QSizeF size = text_size(label.toStdString(), tick);
        return x_axis ? size.width() : size.height();
    };
    const AxisTicks t = axis_ticks(lo, hi, length, extent, RangeRule::Widened, x_axis ? 8.0 : 4.0);
    Scale s{t.lo, t.hi, t.values, multiples_within(t.lo, t.hi, t.step / 5.0), {}};
    for (const QString& label : t.labels) s.labels.push_back(label.toStdString());
    return s;
}

Scale axis_scale(const Axes& ax, bool x_axis) {
    const Extremes e = extremes(ax, x_axis);
    const std::optional<double>& fixed_lo = x_axis ? ax.xmin : ax.ymin;
    const std::optional<double>& fixed_hi = x_axis ? ax.xmax : ax.ymax;
    if (ax.look.tick_rule == TickRule::Widened) {
        // Before the layout is known: an axis of a common plot's size.
        return widened_scale(ax, x_axis, 400.0, {font_of(ax.look.font, ax.look.tick_font_size, 1.0), false});
    }
    Range r = e.lo <= e.hi ? Range{e.lo, e.hi} : Range{0.0, 1.0};
    // Data so far apart that the span (with its margin) overflows is shown
    // over the largest span that does not.
    constexpr double LARGEST = 4e307;
    r.lo = std::max(r.lo, -LARGEST);
    r.hi = std::min(r.hi, LARGEST);
    const double margin = 0.05 * (r.hi - r.lo);
    r.lo -= margin;
    r.hi += margin;
    widen(r);
    // A fixed end that is not a finite number fixes nothing.
    if (fixed_lo && std::isfinite(*fixed_lo)) r.lo = *fixed_lo;
    if (fixed_hi && std::isfinite(*fixed_hi)) r.hi = *fixed_hi;
    widen(r);
    return multiples_scale(r);
}

// ---------------------------------------------------------------------------
// Layout

struct Fonts {
    TextStyle tick, label, title;
};

Fonts fonts_of(const Look& look, double scale) {
    return {
        {font_of(look.font, look.tick_font_size, scale), look.math_text, look.tick_label_color},
        {font_of(look.font, look.label_font_size, scale), look.math_text, look.text_color},
        {font_of(look.font, look.title_font_size, scale, true), look.math_text, look.text_color}};
}

struct Layout {
    QRectF plot;  // empty when too small
    QPointF xlabel_at;
    Qt::Alignment xlabel_anchor = Qt::AlignHCenter | Qt::AlignTop;
    QPointF ylabel_centre;
};

Layout layout_of(const QRectF& frame, const Axes& ax, const Scale& ys, const Fonts& f,
                 double scale) {
    const Look& look = ax.look;
    Layout out;
    if (look.layout) {
        const FixedLayout& fixed = *look.layout;
        out.plot = frame.marginsRemoved(fixed.margins * scale);
        out.xlabel_at =
            QPointF(out.plot.center().x(), frame.bottom() - fixed.xlabel_centre * scale);
        out.xlabel_anchor = Qt::AlignCenter;
        out.ylabel_centre =
            QPointF(frame.left() + fixed.ylabel_centre * scale, out.plot.center().y());
    } else {
        // Room for the widest tick label and the texts that are there.
        const double pad = 4.0 * scale;
        const double tick_len = look.tick_length * scale;
        double ytick_w = text_size("-0.00", f.tick).width();
        for (const std::string& label : ys.labels) {
            ytick_w = std::max(ytick_w, text_size(label, f.tick).width());
        }
        const double tick_h = text_size("0", f.tick).height();
        const double xlabel_h = text_size(ax.xlabel, f.label).height();
        const double ylabel_h = text_size(ax.ylabel, f.label).height();
        const double title_h = text_size(ax.title, f.title).height();
        const double left = pad + (ylabel_h > 0 ? ylabel_h + pad : 0.0) + ytick_w + tick_len + pad;
        const double bottom = pad + (xlabel_h > 0 ? xlabel_h + pad : 0.0) + tick_h + tick_len + pad;
        const double top = pad + (title_h > 0 ? title_h + pad : 0.0);
        const double right = pad + text_size("0.00", f.tick).width() / 2.0;
        out.plot = QRectF(frame.left() + left, frame.top() + top, frame.width() - left - right,
                          frame.height() - top - bottom);
        out.xlabel_at =
            QPointF(out.plot.center().x(), out.plot.bottom() + tick_len + tick_h + 1.5 * pad);
        out.ylabel_centre =
            QPointF(out.plot.left() - tick_len - ytick_w - pad - ylabel_h / 2.0 - 2.0 * scale,
                    out.plot.center().y());
    }
    const double least = look.min_plot_size * scale;
    if (!(out.plot.width() >= least && out.plot.height() >= least)) out.plot = QRectF();
    return out;
}

// ---------------------------------------------------------------------------
// Painting

QPen pen_of(const Look& look, const QColor& colour, double width_pt, LineStyle style, double scale,
            double opacity = 1.0) {
    QColor c = colour;
    c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0) * colour.alphaF()));
    QPen pen(c, std::max(0.5, width_pt * scale));
    pen.setCapStyle(look.cap);
    pen.setJoinStyle(look.join);
    switch (style) {
    case LineStyle::Dashed:
        pen.setDashPattern({3.7, 1.6});
        break;
    case LineStyle::Dotted:
        pen.setDashPattern({1.0, 1.65});
        break;
    case LineStyle::None:
        pen.setStyle(Qt::NoPen);
        break;
    default:
        break;
    }
    return pen;
}

void draw_marker(QPainter& p, Marker m, const QPointF& at, double size_px, const QColor& c) {
    if (m == Marker::None) return;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const double r = std::max(1.0, size_px / 2.0);
    if (m == Marker::Square) {
        p.drawRect(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r));
    } else {
        p.drawEllipse(at, r, r);
    }
    p.restore();
}

bool finite(const QPointF& pt) { return std::isfinite(pt.x()) && std::isfinite(pt.y()); }

// Maps data to device coordinates inside the plot area.
struct Mapping {
    QRectF plot;
    Range x, y;
    bool invert_y = false;

    double X(double v) const { return plot.left() + (v - x.lo) / (x.hi - x.lo) * plot.width(); }
    double Y(double v) const {
        const double f = (v - y.lo) / (y.hi - y.lo);
        return invert_y ? plot.top() + f * plot.height() : plot.bottom() - f * plot.height();
    }
    QPointF operator()(double vx, double vy) const { return {X(vx), Y(vy)}; }

    // Device positions of the finite ones among the values.
    template <class F>
    static std::vector<double> places(const std::vector<double>& values, F to) {
        std::vector<double> out;
        for (const double v : values) {
            const double at = to(v);
            if (std::isfinite(at)) out.push_back(at);
        }
        return out;
    }
    std::vector<double> xs(const std::vector<double>& v) const {
        return places(v, [this](double a) { return X(a); });
    }
    std::vector<double> ys(const std::vector<double>& v) const {
        return places(v, [this](double a) { return Y(a); });
    }
};

void draw_grid(QPainter& p, const Axes& ax, const Scale& xs, const Scale& ys, const Mapping& to,
               double scale) {
    const QRectF& plot = to.plot;
    const GridEdges edges{plot.left(), plot.top(), plot.right(), plot.bottom()};
    const QColor& colour = ax.look.grid_color;
    if (ax.look.grid_rule == GridRule::GraphPaper) {
        if (!ax.grid_major) return;
        const GridLines lines = graph_paper_lines(edges, plot.width(), plot.height());
        p.setPen(pen_of(ax.look, colour, ax.major_grid_width, LineStyle::Solid, scale,
                        ax.major_grid_opacity));
        draw_grid_lines(p, edges, lines.xs, lines.ys);
        return;
    }
    if (ax.grid_minor) {
        p.setPen(pen_of(ax.look, colour, ax.minor_grid_width, LineStyle::Solid, scale,
                        ax.minor_grid_opacity));
        draw_grid_lines(p, edges, to.xs(xs.minor), to.ys(ys.minor));
    }
    if (ax.grid_major) {
        p.setPen(pen_of(ax.look, colour, ax.major_grid_width, LineStyle::Solid, scale,
                        ax.major_grid_opacity));
        draw_grid_lines(p, edges, to.xs(xs.ticks), to.ys(ys.ticks));
    }
}

void draw_ticks(QPainter& p, const Axes& ax, const Scale& xs, const Scale& ys, const Mapping& to,
                const Fonts& f, double scale) {
    const Look& look = ax.look;
    const QRectF& plot = to.plot;
    const double tick_len = look.tick_length * scale, minor_len = look.minor_tick_length * scale;
    p.setPen(QPen(look.frame_color, std::max(0.5, look.frame_width * scale)));
    for (size_t i = 0; i < xs.ticks.size(); ++i) {
        const double x = to.X(xs.ticks[i]);
        if (!std::isfinite(x)) continue;
        if (tick_len > 0.0)
            p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + tick_len));
        draw_text(p, xs.labels[i], f.tick,
                  QPointF(x, plot.bottom() + tick_len + look.x_tick_label_gap * scale),
                  Qt::AlignHCenter | Qt::AlignTop);
    }
    for (size_t i = 0; i < ys.ticks.size(); ++i) {
        const double y = to.Y(ys.ticks[i]);
        if (!std::isfinite(y)) continue;
        if (tick_len > 0.0) p.drawLine(QPointF(plot.left() - tick_len, y), QPointF(plot.left(), y));
        draw_text(p, ys.labels[i], f.tick,
                  QPointF(plot.left() - tick_len - look.y_tick_label_gap * scale, y),
                  Qt::AlignRight | Qt::AlignVCenter);
    }
    if (ax.minor_ticks && minor_len > 0.0) {
        p.setPen(QPen(look.frame_color, std::max(0.5, 0.75 * look.frame_width * scale)));
        for (const double x : to.xs(xs.minor))
            p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + minor_len));
        for (const double y : to.ys(ys.minor))
            p.drawLine(QPointF(plot.left() - minor_len, y), QPointF(plot.left(), y));
    }
}

// A curve: a polyline broken at points that do not map to finite
// positions, then its markers.
void draw_series(QPainter& p, const Series& s, const Look& look, const Mapping& to, double scale) {
    const size_t n = std::min(s.x.size(), s.y.size());
    if (s.style != LineStyle::None && n >= 2) {
        QPainterPath path;
        bool open = false;
        for (size_t i = 0; i < n; ++i) {
            const QPointF pt = to(s.x[i], s.y[i]);
            if (!finite(pt)) {
                open = false;
            } else if (!open) {
                path.moveTo(pt);
                open = true;
            } else if (s.step_post) {
                path.lineTo(QPointF(pt.x(), path.currentPosition().y()));
                path.lineTo(pt);
            } else {
                path.lineTo(pt);
            }
        }
        p.setPen(pen_of(look, s.color, s.line_width, s.style, scale));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    if (s.marker == Marker::None) return;
    for (size_t i = 0; i < n; ++i) {
        const QPointF pt = to(s.x[i], s.y[i]);
        if (finite(pt)) draw_marker(p, s.marker, pt, s.marker_size * scale, s.color);
    }
}

void draw_text_item(QPainter& p, const TextItem& t, const Look& look, const Mapping& to,
                    double scale) {
    const QRectF& plot = to.plot;
    const QPointF at = t.panel_fraction ? QPointF(plot.left() + t.x * plot.width(),
                                                  plot.bottom() - t.y * plot.height())
                                        : to(t.x, t.y);
    const TextStyle style{font_of(look.font, t.font_size, scale), look.math_text, look.text_color};
    if (!t.boxed) {
        draw_text(p, t.text, style, at, t.anchor);
        return;
    }
    const double m = 3.0 * scale;
    QColor face = t.face, edge = t.edge;
    face.setAlphaF(static_cast<float>(t.box_opacity));
    edge.setAlphaF(static_cast<float>(t.box_opacity));
    const QSizeF s = text_size(t.text, style);
    QRectF box = QRectF(anchored(at, s, t.anchor), s).adjusted(-m, -m, m, m);
    // Keep the box inside the panel.
    box.translate(
        std::min(0.0, plot.right() - box.right()) + std::max(0.0, plot.left() - box.left()),
        std::min(0.0, plot.bottom() - box.bottom()) + std::max(0.0, plot.top() - box.top()));
    p.setPen(QPen(edge, std::max(0.5, 0.8 * scale)));
    p.setBrush(face);
    p.drawRoundedRect(box, 2.0 * scale, 2.0 * scale);
    draw_text(p, t.text, style, box.topLeft() + QPointF(m, m), Qt::AlignLeft | Qt::AlignTop);
}

// The number of the curves' segments (between neighbouring finite points)
// that cross the box or lie in it; a curve of one point counts as one there.
int segments_across(const Axes& ax, const Mapping& to, const QRectF& box) {
    const QLineF edges[] = {{box.topLeft(), box.topRight()},
                            {box.topRight(), box.bottomRight()},
                            {box.bottomRight(), box.bottomLeft()},
                            {box.bottomLeft(), box.topLeft()}};
    const auto across = [&](const QLineF& segment) {
        if (box.contains(segment.p1()) || box.contains(segment.p2())) return true;
        return std::any_of(std::begin(edges), std::end(edges), [&](const QLineF& edge) {
            return segment.intersects(edge, nullptr) == QLineF::BoundedIntersection;
        });
    };
    int crossing = 0;
    for (const Series& s : ax.series) {
        const size_t n = std::min(s.x.size(), s.y.size());
        std::optional<QPointF> last;
        for (size_t i = 0; i < n; ++i) {
            const QPointF pt = to(s.x[i], s.y[i]);
            if (!finite(pt)) {
                last.reset();
                continue;
            }
            if (last && across(QLineF(*last, pt))) ++crossing;
            if (!last && n == 1 && box.contains(pt)) ++crossing;
            last = pt;
        }
    }
    return crossing;
}

// The first row's sample start of an unframed legend of the given block
// size, by LegendLook::clear_of_curves.
QPointF clear_legend_place(const Axes& ax, const Mapping& to, const QRectF& plot, const QSizeF& block,
                           double row_h, double scale) {
    const LegendLook& lg = ax.look.legend;
    const double inset = std::max(0.0, lg.origin.y() * scale - row_h / 2.0);
    // The block's left and top edges in each corner.
    const double left = plot.left() + inset;
    const double right =
        std::max(left, std::min(plot.right() - lg.origin.x() * scale, plot.right() - inset - block.width()));
    const double top = plot.top() + inset, bottom = std::max(top, plot.bottom() - inset - block.height());
    const QPointF corners[] = {{right, top}, {left, top}, {right, bottom}, {left, bottom}};
    QPointF best = corners[0];
    int fewest = -1;
    for (const QPointF& corner : corners) {
        const int crossing = segments_across(ax, to, QRectF(corner, block));
        if (fewest < 0 || crossing < fewest) {
            fewest = crossing;
            best = corner;
        }
        if (crossing == 0) break;
    }
    return best + QPointF(0.0, row_h / 2.0);
}

void draw_legend(QPainter& p, const Axes& ax, const QRectF& plot, const Mapping& to, double scale) {
    const Look& look = ax.look;
    const LegendLook& lg = look.legend;
    std::vector<const Series*> entries;
    for (const Series& s : ax.series) {
        if (lg.unlabelled || !s.label.empty()) entries.push_back(&s);
    }
    if (entries.empty() || entries.size() < static_cast<size_t>(std::max(1, lg.min_entries)))
        return;
    const TextStyle text{font_of(look.font, ax.legend_font_size, scale), look.math_text,
                         look.text_color};
    const int cols = lg.framed ? std::max(1, ax.legend_columns) : 1;
    const int rows = static_cast<int>((entries.size() + cols - 1) / cols);
    const double sample = lg.sample * scale, gap = lg.text_gap * scale, pad = 4.0 * scale;
    std::vector<double> col_w(static_cast<size_t>(cols), 0.0);
    double row_h = 0.0;
    for (size_t k = 0; k < entries.size(); ++k) {
        const QSizeF s = text_size(entries[k]->label, text);
        auto& w = col_w[k / static_cast<size_t>(rows)];
        w = std::max(w, sample + gap + s.width());
        row_h = std::max(row_h, s.height());
    }
    QPointF first;  // left end of the first row's centre line
    double pitch = row_h;
    if (lg.framed) {
        double width = pad;
        for (const double w : col_w) width += w + pad;
        const QRectF box(plot.right() - width - pad, plot.top() + pad, width,
                         rows * row_h + 2 * pad);
        QColor face(Qt::white), edge(204, 204, 204);
        face.setAlphaF(static_cast<float>(ax.legend_opacity));
        p.setPen(QPen(edge, std::max(0.5, 0.8 * scale)));
        p.setBrush(face);
        p.drawRoundedRect(box, 2.0 * scale, 2.0 * scale);
        first = box.topLeft() + QPointF(pad, pad + row_h / 2.0);
    } else {
        first = QPointF(plot.right() - lg.origin.x() * scale, plot.top() + lg.origin.y() * scale);
        if (lg.row_pitch > 0.0) pitch = lg.row_pitch * scale;
        if (lg.clear_of_curves) {
            const QSizeF block(col_w[0], (rows - 1) * pitch + row_h);
            first = clear_legend_place(ax, to, plot, block, row_h, scale);
        }
    }
    double x0 = first.x();
    for (int c = 0; c < cols; ++c) {
        for (int r = 0; r < rows; ++r) {
            const size_t k = static_cast<size_t>(c * rows + r);
            if (k >= entries.size()) break;
            const Series& s = *entries[k];
            const double yc = first.y() + r * pitch;
            if (lg.sample_width > 0.0) {
                p.setPen(pen_of(look, s.color, lg.sample_width, LineStyle::Solid, scale));
                p.drawLine(QPointF(x0, yc), QPointF(x0 + sample, yc));
            } else {
                if (s.style != LineStyle::None) {
                    p.setPen(pen_of(look, s.color, s.line_width, s.style, scale));
                    p.drawLine(QPointF(x0, yc), QPointF(x0 + sample, yc));
                }
                draw_marker(p, s.marker, QPointF(x0 + sample / 2.0, yc), s.marker_size * scale,
                            s.color);
            }
            draw_text(p, s.label, text, QPointF(x0 + sample + gap, yc),
                      Qt::AlignLeft | Qt::AlignVCenter);
        }
        x0 += col_w[static_cast<size_t>(c)] + pad;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Axes

Series& Axes::plot(Series s) {
    series.push_back(std::move(s));
    return series.back();
}

Range Axes::x_range() const {
    const Scale s = axis_scale(*this, true);
    return {s.lo, s.hi};
}

Range Axes::y_range() const {
    const Scale s = axis_scale(*this, false);
    return {s.lo, s.hi};
}

QRectF plot_area(const QRectF& frame, const Axes& axes, double scale) {
    return layout_of(frame, axes, axis_scale(axes, false), fonts_of(axes.look, scale), scale).plot;
}

void paint_axes(QPainter& p, const QRectF& frame, const Axes& ax, double scale) {
    const Look& look = ax.look;
    const Fonts f = fonts_of(look, scale);
    Scale xs = axis_scale(ax, true), ys = axis_scale(ax, false);
    const Layout lay = layout_of(frame, ax, ys, f, scale);
    const QRectF plot = lay.plot;
    if (plot.isEmpty()) return;
    if (look.tick_rule == TickRule::Widened) {
        // As many ticks as the plot area's size leaves readable.
        xs = widened_scale(ax, true, plot.width(), f.tick);
        ys = widened_scale(ax, false, plot.height(), f.tick);
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    if (ax.equal_aspect && look.tick_rule == TickRule::Multiples) {
        const double ux = std::fabs(xs.hi - xs.lo) / plot.width();
        const double uy = std::fabs(ys.hi - ys.lo) / plot.height();
        if (ux > uy) {
            const double c = 0.5 * (ys.lo + ys.hi), h = 0.5 * ux * plot.height();
            ys = multiples_scale({c - h, c + h});
        } else {
            const double c = 0.5 * (xs.lo + xs.hi), h = 0.5 * uy * plot.width();
            xs = multiples_scale({c - h, c + h});
        }
    }
    const Mapping to{plot, {xs.lo, xs.hi}, {ys.lo, ys.hi}, ax.invert_y};

    // Grid and lines across the panel under everything else.
    p.save();
    if (look.clip) p.setClipRect(plot);
    draw_grid(p, ax, xs, ys, to, scale);
    for (const RuleLine& l : ax.hlines) {
        p.setPen(pen_of(look, l.color, l.width, l.style, scale, l.opacity));
        p.drawLine(QPointF(plot.left(), to.Y(l.at)), QPointF(plot.right(), to.Y(l.at)));
    }
    for (const RuleLine& l : ax.vlines) {
        p.setPen(pen_of(look, l.color, l.width, l.style, scale, l.opacity));
        p.drawLine(QPointF(to.X(l.at), plot.top()), QPointF(to.X(l.at), plot.bottom()));
    }
    p.restore();

    // Frame, ticks and tick labels.
    p.setPen(QPen(look.frame_color, std::max(0.5, look.frame_width * scale)));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);
    draw_ticks(p, ax, xs, ys, to, f, scale);

    // Curves and markers over the frame.
    p.save();
    if (look.clip) p.setClipRect(plot);
    for (const Series& s : ax.series) draw_series(p, s, look, to, scale);
    p.restore();

    // Texts (not clipped: a text at the edge may overhang the panel).
    for (const TextItem& t : ax.texts) draw_text_item(p, t, look, to, scale);

    // Axis captions and title.
    draw_text(p, ax.xlabel, f.label, lay.xlabel_at, lay.xlabel_anchor);
    if (!ax.ylabel.empty()) {
        p.save();
        p.translate(lay.ylabel_centre);
        p.rotate(-90.0);
        draw_text(p, ax.ylabel, f.label, QPointF(0.0, 0.0), Qt::AlignCenter);
        p.restore();
    }
    draw_text(p, ax.title, f.title, QPointF(plot.center().x(), plot.top() - 2.0 * scale),
              Qt::AlignHCenter | Qt::AlignBottom);

    if (ax.legend) draw_legend(p, ax, plot, to, scale);
    p.restore();
}

// ---------------------------------------------------------------------------
// Figure

std::shared_ptr<Figure> Figure::create(double width_in, double height_in) {
    return std::shared_ptr<Figure>(new Figure(width_in, height_in));
}

std::shared_ptr<Figure> Figure::create_grid(double width_in, double height_in, int rows, int cols) {
    auto f = create(width_in, height_in);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) f->add_axes(rows, cols, r, c);
    }
    return f;
}

Axes& Figure::add_axes(int rows, int cols, int row, int col, int rowspan, int colspan,
                       std::vector<double> height_ratios) {
    if (height_ratios.size() != static_cast<size_t>(rows))
        height_ratios.assign(static_cast<size_t>(rows), 1.0);
    double total = 0.0;
    for (const double h : height_ratios) total += h;
    double y0 = 0.0, y1 = 0.0, acc = 0.0;
    for (int r = 0; r < rows; ++r) {
        if (r == row) y0 = acc / total;
        acc += height_ratios[static_cast<size_t>(r)];
        if (r == row + rowspan - 1) y1 = acc / total;
    }
    const double x0 = static_cast<double>(col) / cols,
                 x1 = static_cast<double>(col + colspan) / cols;
    panels_.push_back(Panel{Axes{}, QRectF(x0, y0, x1 - x0, y1 - y0)});
    panels_.back().axes.figure_ = this;
    return panels_.back().axes;
}

std::vector<Axes*> Figure::axes() {
    std::vector<Axes*> out;
    for (Panel& p : panels_) out.push_back(&p.axes);
    return out;
}

QImage Figure::render(double dpi) const {
    const int w = std::max(1, static_cast<int>(std::lround(width_in_ * dpi)));
    const int h = std::max(1, static_cast<int>(std::lround(height_in_ * dpi)));
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const double scale = dpi / 72.0;
    double top = 0.0;
    if (!suptitle.empty()) {
        const TextStyle title{font_of(QFont(), 12.0, scale, true)};
        const QRectF box = draw_text(p, suptitle, title, QPointF(w / 2.0, 4.0 * scale),
                                     Qt::AlignHCenter | Qt::AlignTop);
        top = box.bottom() + 2.0 * scale;
    }
    const QRectF area(0.0, top, w, h - top);
    for (const Panel& panel : panels_) {
        const QRectF frame(area.left() + panel.cell.left() * area.width(),
                           area.top() + panel.cell.top() * area.height(),
                           panel.cell.width() * area.width(), panel.cell.height() * area.height());
        paint_axes(p, frame.adjusted(2.0 * scale, 2.0 * scale, -2.0 * scale, -2.0 * scale),
                   panel.axes, scale);
    }
    p.end();
    return image;
}

void Figure::save_png(const std::filesystem::path& path, double dpi) const {
    const QImage image = render(dpi);
    // Crop to what was drawn, with a margin of a tenth of an inch.
    int x0 = image.width(), y0 = image.height(), x1 = -1, y1 = -1;
    const QRgb white = qRgb(255, 255, 255);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xFFFFFF) != (white & 0xFFFFFF)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    QImage out = image;
    if (x1 >= x0 && y1 >= y0) {
        const int m = static_cast<int>(std::lround(0.1 * dpi));
        const QRect keep =
            QRect(QPoint(x0 - m, y0 - m), QPoint(x1 + m, y1 + m)).intersected(image.rect());
        out = image.copy(keep);
    }
    const int dots_per_metre = static_cast<int>(std::lround(dpi / 0.0254));
    out.setDotsPerMeterX(dots_per_metre);
    out.setDotsPerMeterY(dots_per_metre);
    save_image(out, path);
}

}  // namespace halvane::chart
