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

QFont font_of(double points, double scale, bool bold = false) {
    QFont f;
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(points * scale))));
    f.setBold(bold);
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

QSizeF text_size(const std::string& text, const QFont& font) {
    if (text.empty()) return {0.0, 0.0};
    return make_text(text, font)->size;
}

// Draws the text with the side named by `anchor` at `at`; returns its box.
QRectF draw_text(QPainter& p, const std::string& text, const QFont& font, const QPointF& at,
                 Qt::Alignment anchor, const QColor& colour = Qt::black) {
    if (text.empty()) return {};
    auto r = make_text(text, font, colour);
    const QSizeF s = r->size;
    double x = at.x(), y = at.y();
    if (anchor & Qt::AlignHCenter)
        x -= s.width() / 2.0;
    else if (anchor & Qt::AlignRight)
        x -= s.width();
    if (anchor & Qt::AlignVCenter)
        y -= s.height() / 2.0;
    else if (anchor & Qt::AlignBottom)
        y -= s.height();
    p.save();
    p.translate(x, y);
    r->doc.drawContents(&p);
    p.restore();
    return QRectF(x, y, s.width(), s.height());
}

// ---------------------------------------------------------------------------
// Ticks

double nice_step(double span, int target) {
    if (!(span > 0.0) || !std::isfinite(span)) return 1.0;
    const double raw = span / target;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / mag;
    const double m = f < 1.5 ? 1.0 : f < 2.25 ? 2.0 : f < 3.5 ? 2.5 : f < 7.5 ? 5.0 : 10.0;
    return m * mag;
}

std::vector<double> ticks_in(const Range& r, double step) {
    std::vector<double> t;
    const double lo = std::min(r.lo, r.hi), hi = std::max(r.lo, r.hi);
    const double first = std::ceil(lo / step - 1e-9) * step;
    for (int k = 0; k < 1000; ++k) {
        const double v = first + k * step;
        if (v > hi + 1e-9 * step) break;
        t.push_back(std::fabs(v) < 1e-12 * step ? 0.0 : v);
    }
    return t;
}

std::string tick_text(double v, double step) {
    int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    if (std::fabs(std::round(step * std::pow(10.0, decimals)) - step * std::pow(10.0, decimals)) >
        1e-6)
        ++decimals;
    return format_fixed(v, std::min(decimals, 10));
}

QPen pen_of(const QColor& colour, double width_pt, LineStyle style, double scale,
            double opacity = 1.0) {
    QColor c = colour;
    c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0) * colour.alphaF()));
    QPen pen(c, std::max(0.5, width_pt * scale));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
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

void widen(Range& r) {
    if (r.hi == r.lo) {
        const double d = r.lo == 0.0 ? 1.0 : std::fabs(r.lo) * 0.05;
        r.lo -= d;
        r.hi += d;
    }
}

Range data_range(const Axes& ax, bool x_axis) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    auto take = [&](double v) {
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    };
    for (const Series& s : ax.series) {
        for (const double v : x_axis ? s.x : s.y) take(v);
    }
    for (const RuleLine& l : x_axis ? ax.vlines : ax.hlines) take(l.at);
    Range r{lo, hi};
    if (!(lo <= hi)) r = {0.0, 1.0};
    const double margin = 0.05 * (r.hi - r.lo);
    r.lo -= margin;
    r.hi += margin;
    widen(r);
    return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// Axes

Series& Axes::plot(Series s) {
    series.push_back(std::move(s));
    return series.back();
}

Range Axes::x_range() const {
    Range r = data_range(*this, true);
    if (xmin) r.lo = *xmin;
    if (xmax) r.hi = *xmax;
    widen(r);
    return r;
}

Range Axes::y_range() const {
    Range r = data_range(*this, false);
    if (ymin) r.lo = *ymin;
    if (ymax) r.hi = *ymax;
    widen(r);
    return r;
}

void paint_axes(QPainter& p, const QRectF& frame, const Axes& ax, double scale) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QFont tick_font = font_of(8.0, scale);
    const QFont label_font = font_of(9.5, scale);
    const QFont title_font = font_of(10.5, scale, true);
    const double pad = 4.0 * scale;
    const double tick_len = 3.5 * scale, minor_len = 2.0 * scale;

    Range xr = ax.x_range(), yr = ax.y_range();
    const double ystep0 = nice_step(std::fabs(yr.hi - yr.lo), 6);

    // Margins from the widest tick label and the label heights.
    double ytick_w = 0.0;
    for (const double v : ticks_in(yr, ystep0)) {
        ytick_w = std::max(ytick_w, text_size(tick_text(v, ystep0), tick_font).width());
    }
    ytick_w = std::max(ytick_w, text_size("-0.00", tick_font).width());
    const double tick_h = text_size("0", tick_font).height();
    const double xlabel_h = text_size(ax.xlabel, label_font).height();
    const double ylabel_h = text_size(ax.ylabel, label_font).height();
    const double title_h = text_size(ax.title, title_font).height();
    const double left = pad + (ylabel_h > 0 ? ylabel_h + pad : 0.0) + ytick_w + tick_len + pad;
    const double bottom = pad + (xlabel_h > 0 ? xlabel_h + pad : 0.0) + tick_h + tick_len + pad;
    const double top = pad + (title_h > 0 ? title_h + pad : 0.0);
    const double right = pad + text_size("0.00", tick_font).width() / 2.0;
    QRectF plot(frame.left() + left, frame.top() + top, frame.width() - left - right,
                frame.height() - top - bottom);
    if (plot.width() < 4.0 || plot.height() < 4.0) {
        p.restore();
        return;
    }

    if (ax.equal_aspect) {
        const double ux = std::fabs(xr.hi - xr.lo) / plot.width();
        const double uy = std::fabs(yr.hi - yr.lo) / plot.height();
        if (ux > uy) {
            const double c = 0.5 * (yr.lo + yr.hi), h = 0.5 * ux * plot.height();
            yr = {c - h, c + h};
        } else {
            const double c = 0.5 * (xr.lo + xr.hi), h = 0.5 * uy * plot.width();
            xr = {c - h, c + h};
        }
    }
    const double xstep = nice_step(std::fabs(xr.hi - xr.lo), 6);
    const double ystep = nice_step(std::fabs(yr.hi - yr.lo), 6);
    auto X = [&](double v) { return plot.left() + (v - xr.lo) / (xr.hi - xr.lo) * plot.width(); };
    auto Y = [&](double v) {
        const double f = (v - yr.lo) / (yr.hi - yr.lo);
        return ax.invert_y ? plot.top() + f * plot.height() : plot.bottom() - f * plot.height();
    };
    const std::vector<double> xt = ticks_in(xr, xstep), yt = ticks_in(yr, ystep);
    const std::vector<double> xm = ticks_in(xr, xstep / 5.0), ym = ticks_in(yr, ystep / 5.0);

    // Grid.
    p.save();
    p.setClipRect(plot);
    if (ax.grid_minor) {
        p.setPen(
            pen_of(Qt::black, ax.minor_grid_width, LineStyle::Solid, scale, ax.minor_grid_opacity));
        for (const double v : xm)
            p.drawLine(QPointF(X(v), plot.top()), QPointF(X(v), plot.bottom()));
        for (const double v : ym)
            p.drawLine(QPointF(plot.left(), Y(v)), QPointF(plot.right(), Y(v)));
    }
    if (ax.grid_major) {
        p.setPen(
            pen_of(Qt::black, ax.major_grid_width, LineStyle::Solid, scale, ax.major_grid_opacity));
        for (const double v : xt)
            p.drawLine(QPointF(X(v), plot.top()), QPointF(X(v), plot.bottom()));
        for (const double v : yt)
            p.drawLine(QPointF(plot.left(), Y(v)), QPointF(plot.right(), Y(v)));
    }

    // Lines across the panel, curves and markers.
    for (const RuleLine& l : ax.hlines) {
        p.setPen(pen_of(l.color, l.width, l.style, scale, l.opacity));
        p.drawLine(QPointF(plot.left(), Y(l.at)), QPointF(plot.right(), Y(l.at)));
    }
    for (const RuleLine& l : ax.vlines) {
        p.setPen(pen_of(l.color, l.width, l.style, scale, l.opacity));
        p.drawLine(QPointF(X(l.at), plot.top()), QPointF(X(l.at), plot.bottom()));
    }
    for (const Series& s : ax.series) {
        const size_t n = std::min(s.x.size(), s.y.size());
        if (s.style != LineStyle::None && n >= 2) {
            QPainterPath path;
            bool open = false;
            for (size_t i = 0; i < n; ++i) {
                if (!std::isfinite(s.x[i]) || !std::isfinite(s.y[i])) {
                    open = false;
                    continue;
                }
                const QPointF pt(X(s.x[i]), Y(s.y[i]));
                if (!open) {
                    path.moveTo(pt);
                    open = true;
                } else if (s.step_post) {
                    path.lineTo(QPointF(pt.x(), path.currentPosition().y()));
                    path.lineTo(pt);
                } else {
                    path.lineTo(pt);
                }
            }
            p.setPen(pen_of(s.color, s.line_width, s.style, scale));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
        for (size_t i = 0; i < n; ++i) {
            if (std::isfinite(s.x[i]) && std::isfinite(s.y[i])) {
                draw_marker(p, s.marker, QPointF(X(s.x[i]), Y(s.y[i])), s.marker_size * scale,
                            s.color);
            }
        }
    }
    p.restore();

    // Texts (not clipped: a text at the edge may overhang the panel).
    for (const TextItem& t : ax.texts) {
        const QPointF at = t.panel_fraction ? QPointF(plot.left() + t.x * plot.width(),
                                                      plot.bottom() - t.y * plot.height())
                                            : QPointF(X(t.x), Y(t.y));
        const QFont f = font_of(t.font_size, scale);
        if (t.boxed) {
            const QSizeF s = text_size(t.text, f);
            double x = at.x(), y = at.y();
            if (t.anchor & Qt::AlignHCenter)
                x -= s.width() / 2.0;
            else if (t.anchor & Qt::AlignRight)
                x -= s.width();
            if (t.anchor & Qt::AlignVCenter)
                y -= s.height() / 2.0;
            else if (t.anchor & Qt::AlignBottom)
                y -= s.height();
            const double m = 3.0 * scale;
            QColor face = t.face, edge = t.edge;
            face.setAlphaF(static_cast<float>(t.box_opacity));
            edge.setAlphaF(static_cast<float>(t.box_opacity));
            QRectF box(x - m, y - m, s.width() + 2 * m, s.height() + 2 * m);
            // Keep the box inside the panel.
            box.translate(
                std::min(0.0, plot.right() - box.right()) + std::max(0.0, plot.left() - box.left()),
                std::min(0.0, plot.bottom() - box.bottom()) +
                    std::max(0.0, plot.top() - box.top()));
            p.setPen(QPen(edge, std::max(0.5, 0.8 * scale)));
            p.setBrush(face);
            p.drawRoundedRect(box, 2.0 * scale, 2.0 * scale);
            draw_text(p, t.text, f, box.topLeft() + QPointF(m, m), Qt::AlignLeft | Qt::AlignTop);
        } else {
            draw_text(p, t.text, f, at, t.anchor);
        }
    }

    // Frame, ticks and tick labels.
    p.setPen(QPen(Qt::black, std::max(0.5, 0.8 * scale)));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);
    for (const double v : xt) {
        p.drawLine(QPointF(X(v), plot.bottom()), QPointF(X(v), plot.bottom() + tick_len));
        draw_text(p, tick_text(v, xstep), tick_font,
                  QPointF(X(v), plot.bottom() + tick_len + 1.0 * scale),
                  Qt::AlignHCenter | Qt::AlignTop);
    }
    for (const double v : yt) {
        p.drawLine(QPointF(plot.left() - tick_len, Y(v)), QPointF(plot.left(), Y(v)));
        draw_text(p, tick_text(v, ystep), tick_font,
                  QPointF(plot.left() - tick_len - 2.0 * scale, Y(v)),
                  Qt::AlignRight | Qt::AlignVCenter);
    }
    if (ax.minor_ticks) {
        p.setPen(QPen(Qt::black, std::max(0.5, 0.6 * scale)));
        for (const double v : xm)
            p.drawLine(QPointF(X(v), plot.bottom()), QPointF(X(v), plot.bottom() + minor_len));
        for (const double v : ym)
            p.drawLine(QPointF(plot.left() - minor_len, Y(v)), QPointF(plot.left(), Y(v)));
    }

    // Axis labels and title.
    if (!ax.xlabel.empty()) {
        draw_text(p, ax.xlabel, label_font,
                  QPointF(plot.center().x(),
                          plot.bottom() + tick_len + tick_h + 2.0 * pad / 2.0 + pad / 2.0),
                  Qt::AlignHCenter | Qt::AlignTop);
    }
    if (!ax.ylabel.empty()) {
        p.save();
        p.translate(plot.left() - tick_len - ytick_w - pad - ylabel_h / 2.0 - 2.0 * scale,
                    plot.center().y());
        p.rotate(-90.0);
        draw_text(p, ax.ylabel, label_font, QPointF(0.0, 0.0), Qt::AlignHCenter | Qt::AlignVCenter);
        p.restore();
    }
    if (!ax.title.empty()) {
        draw_text(p, ax.title, title_font, QPointF(plot.center().x(), plot.top() - pad / 2.0),
                  Qt::AlignHCenter | Qt::AlignBottom);
    }

    // Legend in the upper right corner.
    if (ax.legend) {
        std::vector<const Series*> entries;
        for (const Series& s : ax.series) {
            if (!s.label.empty()) entries.push_back(&s);
        }
        if (!entries.empty()) {
            const QFont f = font_of(ax.legend_font_size, scale);
            const int cols = std::max(1, ax.legend_columns);
            const int rows = static_cast<int>((entries.size() + cols - 1) / cols);
            const double sample = 18.0 * scale, gap = 4.0 * scale;
            std::vector<double> col_w(static_cast<size_t>(cols), 0.0);
            double row_h = 0.0;
            for (size_t k = 0; k < entries.size(); ++k) {
                const QSizeF s = text_size(entries[k]->label, f);
                auto& w = col_w[k / static_cast<size_t>(rows)];
                w = std::max(w, sample + gap + s.width());
                row_h = std::max(row_h, s.height());
            }
            double width = gap;
            for (const double w : col_w) width += w + gap;
            const double height = rows * row_h + 2 * gap;
            QRectF box(plot.right() - width - gap, plot.top() + gap, width, height);
            QColor face(Qt::white), edge(204, 204, 204);
            face.setAlphaF(static_cast<float>(ax.legend_opacity));
            p.setPen(QPen(edge, std::max(0.5, 0.8 * scale)));
            p.setBrush(face);
            p.drawRoundedRect(box, 2.0 * scale, 2.0 * scale);
            double x0 = box.left() + gap;
            for (int c = 0; c < cols; ++c) {
                for (int r = 0; r < rows; ++r) {
                    const size_t k = static_cast<size_t>(c * rows + r);
                    if (k >= entries.size()) break;
                    const Series& s = *entries[k];
                    const double yc = box.top() + gap + (r + 0.5) * row_h;
                    if (s.style != LineStyle::None) {
                        p.setPen(pen_of(s.color, s.line_width, s.style, scale));
                        p.drawLine(QPointF(x0, yc), QPointF(x0 + sample, yc));
                    }
                    draw_marker(p, s.marker, QPointF(x0 + sample / 2.0, yc), s.marker_size * scale,
                                s.color);
                    draw_text(p, s.label, f, QPointF(x0 + sample + gap, yc),
                              Qt::AlignLeft | Qt::AlignVCenter);
                }
                x0 += col_w[static_cast<size_t>(c)] + gap;
            }
        }
    }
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
        const QFont f = font_of(12.0, scale, true);
        const QRectF box = draw_text(p, suptitle, f, QPointF(w / 2.0, 4.0 * scale),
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

bool Figure::save_png(const std::filesystem::path& path, double dpi) const {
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
    return out.save(QString::fromStdString(path.string()), "PNG");
}

}  // namespace halvane::chart
