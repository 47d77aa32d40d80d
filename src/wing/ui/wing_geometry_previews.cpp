#include "wing/ui/wing_geometry_previews.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/number_text.h"
#include "common/ui/qt_tr.h"
#include "common/ui/text_room.h"

namespace halvane::wing {

namespace {

constexpr double RAD = 180.0 / std::numbers::pi;

const QColor BACKGROUND{0xfb, 0xfc, 0xfe};
const QColor FRAME{0xb9, 0xc4, 0xcf};
const QColor TITLE{0x34, 0x49, 0x5e};
const QColor INK{0x24, 0x34, 0x47};
const QColor GRID{0x7c, 0x8b, 0x9a};
const QColor EDGE{0x1f, 0x29, 0x33};
const QColor OUTER{0xd0, 0x20, 0x20};
const QColor VORTEX{0x17, 0x46, 0xc8};
const QColor LEGEND{0x60, 0x75, 0x8a};
const QColor REFERENCE{0x8f, 0x9b, 0xab};
const QColor STUB{0x88, 0x94, 0xa4};
const QString NO_DATA = QStringLiteral("多段翼データがありません");
// Baseline of the plan's legend below the plan view.
constexpr double PLAN_LEGEND_BASELINE = 14.0;

QPen solid(const QColor& colour, double width = 1.0) { return QPen(colour, width, Qt::SolidLine); }
QPen dashed(const QColor& colour, double width = 1.0) { return QPen(colour, width, Qt::DashLine); }
QString fixed(double value, int decimals) { return QString::fromStdString(format_fixed(value, decimals)); }

// The pieces in the language on show, as one line when they fit `room`
// pixels, otherwise a line each.
QStringList fitted_lines(const QFontMetricsF& metrics, const QStringList& pieces, double room) {
    const QStringList shown = items_in_language(pieces);
    const QString line = shown.join(item_separator());
    if (metrics.horizontalAdvance(line) <= room || shown.size() < 2) return {line};
    return shown;
}

// The line as it fits `room` pixels: whole, or cut with an ellipsis (then
// `cut` is set).
QString fitted_line(const QFontMetricsF& metrics, const QString& line, double room, bool& cut) {
    if (metrics.horizontalAdvance(line) <= room) return line;
    cut = true;
    return metrics.elidedText(line, Qt::ElideRight, std::max(room, 0.0));
}

// Draws the lines one below the other, the first with its baseline at `at`,
// each cut to `room` pixels where it is wider. The box the lines take.
QRectF draw_lines(QPainter& p, QPointF at, const QStringList& lines, double room, bool& cut) {
    const QFontMetricsF metrics(p.font());
    const QPointF first = at;
    double widest = 0.0;
    for (const QString& line : lines) {
        const QString shown = fitted_line(metrics, line, room, cut);
        widest = std::max(widest, metrics.horizontalAdvance(shown));
        p.drawText(at, shown);
        at.ry() += metrics.lineSpacing();
    }
    return QRectF(first.x(), first.y() - metrics.ascent(), widest,
                  metrics.lineSpacing() * (std::max<qsizetype>(lines.size(), 1) - 1) + metrics.height());
}

// The text broken into lines of at most `room` pixels, between words (or
// letters, in Japanese or where one word is wider than the room).
QStringList wrapped_lines(const QFont& font, const QString& text, double room) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(room, 1.0));
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Draws the lines centred between `left` and `left + room`, the first one's
// top at `top`; the box they take.
QRectF draw_centred_lines(QPainter& p, double left, double top, double room, const QStringList& lines) {
    const QFontMetricsF metrics(p.font());
    QRectF box;
    double y = top;
    for (const QString& line : lines) {
        const double width = std::min(metrics.horizontalAdvance(line), room);
        const QRectF at(left + (room - width) / 2.0, y, width, metrics.height());
        p.drawText(QPointF(at.left(), y + metrics.ascent()), line);
        box = box.isNull() ? at : box.united(at);
        y += metrics.lineSpacing();
    }
    return box;
}

// Background and frame of both figures.
void paint_ground(QPainter& p, const QWidget& w) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(w.rect(), BACKGROUND);
    p.setPen(solid(FRAME));
    p.setBrush(Qt::NoBrush);
    p.drawRect(w.rect().adjusted(0, 0, -1, -1));
}

}  // namespace

// ------------------------------------------------------ lattice preview

WingLatticePreview::WingLatticePreview(QWidget* parent, Mode mode_)
    : QWidget(parent), mode(mode_), spanwise(mode_ == Mode::Lattice ? 10 : 12) {
    setMinimumSize(300, 300);
}

void WingLatticePreview::set_stations(const std::vector<StationRow>& rows, std::optional<double> half) {
    stations = rows;
    if (half) half_span = *half;
    update();
}

void WingLatticePreview::set_lattice(int chordwise_, int spanwise_) {
    chordwise = std::max(chordwise_, 1);
    spanwise = std::max(spanwise_, 1);
    update();
}

void WingLatticePreview::arrow(QPainter& painter, QPointF tip, QPointF direction, double size) {
    double norm = std::hypot(direction.x(), direction.y());
    if (norm == 0.0) norm = 1.0;
    const QPointF u = direction / norm;
    const QPointF side(-u.y(), u.x());
    const QPointF base = tip - u * size;
    for (double sign : {1.0, -1.0}) painter.drawLine(tip, base + side * (size * 0.45 * sign));
}

void WingLatticePreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint_ground(p, *this);
    _layout = {};
    _cut_captions.clear();
    std::vector<StationRow> rows;
    std::copy_if(stations.begin(), stations.end(), std::back_inserter(rows),
                 [](const StationRow& r) { return r.enabled; });
    p.setPen(solid(TITLE));
    const QString title = halvane::tr(mode == Mode::Lattice
                                          ? QStringLiteral("渦格子(パネル)配置　平面図 (コード方向は強調)")
                                          : QStringLiteral("揚力線のパネル(翼幅分割)配置　平面図 (コード方向は強調)"));
    const double w = width(), h = height();
    const QFontMetricsF metrics(p.font());
    // The heading above the plan, on as many lines as it takes; the plan's
    // vertical axis and its letter start below it.
    _layout.title = draw_centred_lines(p, 4, 2, std::max(w - 8, 1.0), wrapped_lines(p.font(), title, w - 8));
    if (rows.size() < 2) {
        paint_room_note(p, QRectF(rect()), halvane::tr(NO_DATA));
        return;
    }
    _rows = enabled_sorted(rows);
    _stages = dihedral_stages(_rows, airframe_dihedral);
    const double axis_room = metrics.ascent() + 8 + 2;  // the letter "y" above the arrow's tip
    const double plan_top = std::max(40.0, _layout.title.bottom() + axis_room + 2);
    const QRectF plan(46, plan_top, std::max(w - 74, 90.0), std::max(0.5 * h - plan_top, 90.0));
    // The legend lines below each view take a second line where the widget
    // is too narrow for one; the views make room for it.
    const double room = w - plan.left() - 6;
    const QStringList plan_legend = fitted_lines(metrics, _plan_legend(), room);
    const QStringList front_legend = fitted_lines(metrics, _front_summary(), room);
    const double plan_extra = (plan_legend.size() - 1) * metrics.lineSpacing();
    const double front_extra = (front_legend.size() - 1) * metrics.lineSpacing();
    const double front_top = plan.bottom() + 46 + plan_extra;
    const QRectF front(46, front_top, std::max(w - 74, 90.0), std::max(h - front_top - 24 - front_extra, 56.0));
    // The horseshoe's legs end above the plan's legend.
    _leg_bottom = plan.bottom() + PLAN_LEGEND_BASELINE - metrics.ascent() - 3;
    _layout.plan = QRectF(4, plan.top() - axis_room, w - 8, plan.height() + axis_room);
    _draw_plan(p, plan, plan_legend);
    p.setPen(solid(TITLE));
    bool cut = false;
    const QString front_title =
        fitted_line(metrics, halvane::tr(QStringLiteral("正面図(上反角)")), std::max(w - 8, 1.0), cut);
    if (cut) _cut_captions << halvane::tr(QStringLiteral("正面図(上反角)"));
    _layout.front_title = draw_centred_lines(p, 4, front.top() - 20, std::max(w - 8, 1.0), {front_title});
    _layout.front = front;
    _draw_front(p, front, front_legend);
}

bool WingLatticePreview::event(QEvent* event) {
    // A caption cut to the room it has shows whole as the tool tip.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (!_cut_captions.isEmpty()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), _cut_captions.join('\n'), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

void WingLatticePreview::_draw_front(QPainter& p, const QRectF& rect, const QStringList& legend) {
    const auto& rows = _stages;
    const size_t n = rows.size();
    std::vector<double> heights;
    double span = 1e-6;
    for (const auto& r : rows) {
        heights.push_back(dihedral_height(rows, r.eta));
        span = std::max(span, std::abs(heights.back()));
    }
    const QPointF origin(rect.left() + 6, rect.bottom() - 18);
    const double scale_y = 0.82 * rect.width();
    const double scale_z = 0.62 * rect.height() / span;
    auto to_pt = [&](double eta, double z) { return QPointF(origin.x() + eta * scale_y, origin.y() - z * scale_z); };

    p.setPen(solid(AXIS_Z_COLOR, 2.2));
    const QPointF tip_up(origin.x(), rect.top() + 2);
    p.drawLine(origin, tip_up);
    arrow(p, tip_up, {0.0, -1.0});
    p.drawText(QPointF(origin.x() - 20, rect.top() + 12), QString::fromLatin1(FRONT_VERTICAL_AXIS));

    p.setPen(solid(AXIS_X_COLOR, 2.2));
    const QPointF tip_span(rect.right() - 2, origin.y());
    p.drawLine(origin, tip_span);
    arrow(p, tip_span, {1.0, 0.0});
    p.drawText(QPointF(rect.right() - 14, origin.y() + 16), QStringLiteral("x"));

    p.setPen(solid(INK));
    p.drawText(QPointF(origin.x() - 14, origin.y() + 14), QStringLiteral("0"));
    p.setPen(solid(STUB, 1.6));
    p.drawLine(origin, QPointF(origin.x() - 0.16 * scale_y, origin.y() - 6));

    std::vector<QPointF> points;
    for (size_t i = 0; i < n; ++i) points.push_back(to_pt(rows[i].eta, heights[i]));
    for (size_t k = 0; k + 1 < n; ++k) {
        const bool outer = n > 2 && k == n - 2;
        p.setPen(outer ? solid(OUTER, 2.4) : solid(EDGE, 2.0));
        p.drawLine(points[k], points[k + 1]);
    }
    if (n > 2) {
        const QPointF last_break = points[n - 2];
        p.setPen(dashed(OUTER, 1.0));
        p.drawLine(QPointF(last_break.x(), origin.y()), last_break);
        p.setPen(solid(OUTER));
        p.drawText(last_break + QPointF(4, -6), fixed(segment_dihedral(rows, n - 2), 1) + "° → " +
                                                    fixed(segment_dihedral(rows, n - 1), 1) + "°");
    }

    p.setPen(solid(INK));
    const QPointF mid = to_pt(0.42, dihedral_height(rows, 0.42));
    const QPointF base(mid.x(), origin.y());
    p.drawLine(base, mid);
    p.drawText(QPointF(mid.x() + 8, base.y() - 4), halvane::tr(QStringLiteral("(上反角)")));

    p.setPen(solid(LEGEND));
    bool cut = false;
    _layout.front_legend = draw_lines(p, QPointF(rect.left() + 2, rect.bottom() + 12), legend,
                                      width() - rect.left() - 6, cut);
    if (cut) _cut_captions << legend;
}

QStringList WingLatticePreview::_front_summary() const {
    QStringList angles;
    for (size_t i = 1; i < _stages.size(); ++i) angles << fixed(segment_dihedral(_stages, i), 1) + "°";
    return {"上反角 " + angles.join(" → "), "翼端上がり " + fixed(dihedral_height(_stages, 1.0), 3) + " (高さ強調)"};
}

QStringList WingLatticePreview::_plan_legend() {
    if (half_span && *half_span != 0.0) {
        _sweep_note = "前縁後退角 Λ = " + fixed(leading_edge_sweep_deg(_rows, *half_span), 1) + "°";
    } else {
        _sweep_note = "前縁後退量 " + fixed(leading_edge_setback(_rows), 3) + " m";
    }
    const QString counts = mode == Mode::Lattice
                               ? "Ns = " + QString::number(spanwise) + " × Nc = " + QString::number(chordwise)
                               : "翼幅分割 m = " + QString::number(spanwise);
    return {counts, _sweep_note};
}

void WingLatticePreview::_draw_plan(QPainter& p, const QRectF& rect, const QStringList& legend) {
    const auto& rows = _rows;
    const bool lattice = mode == Mode::Lattice;
    double max_chord = 1e-6, max_le = 0.0;
    for (const auto& r : rows) {
        max_chord = std::max(max_chord, r.chord);
        max_le = std::max(max_le, std::abs(r.leading_edge));
    }
    const double scale_y = rect.width() * 0.82;
    const double scale_x = rect.height() * 0.62 / std::max(max_chord + max_le, 1e-6);
    const QPointF origin(rect.left() + 6, rect.top() + 26);
    auto to_pt = [&](double eta, double depth) {
        return QPointF(origin.x() + eta * scale_y, origin.y() + depth * scale_x);
    };
    auto shape = [&rows](double eta) { return station_shape(rows, eta); };
    // The point at a chord fraction t of the station at eta.
    auto chord_pt = [&](double eta, double t) {
        const StationShape s = shape(eta);
        return to_pt(eta, s.leading_edge + s.chord * t);
    };
    const int ns = std::min(spanwise, 40);
    const int nc = lattice ? std::min(chordwise, 14) : 1;
    std::vector<double> etas;
    for (int i = 0; i <= ns; ++i) etas.push_back(double(i) / ns);
    auto strip_mid = [&etas](int k) { return (etas[k] + etas[k + 1]) / 2.0; };

    // Axes and the root chord.
    p.setPen(solid(AXIS_Y_COLOR, 2.4));
    const QPointF tip_chord(origin.x(), rect.top() - 16);
    p.drawLine(origin, tip_chord);
    arrow(p, tip_chord, {0.0, -1.0});
    p.drawText(QPointF(origin.x() - 20, rect.top() - 8), QString::fromLatin1(PLAN_VERTICAL_AXIS));
    p.drawLine(chord_pt(0.0, 0.0), chord_pt(0.0, 1.0));
    p.setPen(solid(AXIS_X_COLOR, 2.2));
    const QPointF tip_span(rect.right() - 2, origin.y());
    p.drawLine(origin, tip_span);
    arrow(p, tip_span, {1.0, 0.0});
    p.drawText(QPointF(rect.right() - 14, origin.y() - 8), QStringLiteral("x"));
    p.setPen(solid(INK));
    p.drawText(QPointF(origin.x() - 14, origin.y() - 4), QStringLiteral("0"));

    // Strips and chordwise panels.
    p.setPen(solid(GRID, 1.0));
    for (double e : etas) p.drawLine(chord_pt(e, 0.0), chord_pt(e, 1.0));
    for (int k = 0; k <= nc; ++k) {
        const double t = double(k) / nc;
        QPolygonF pts;
        for (double e : etas) pts << chord_pt(e, t);
        p.setPen(k == 0 || k == nc ? solid(EDGE, 1.8) : solid(GRID, 1.0));
        p.drawPolyline(pts);
        p.setPen(solid(GRID, 1.0));
    }

    // Strip numbers.
    p.setPen(solid(INK));
    const double cell_w = scale_y / std::max(ns, 1);
    const double depth_t = lattice ? 0.72 / nc : 0.3;
    if (cell_w >= 11.0) {
        for (int k = 0; k < std::min(3, ns); ++k) {
            p.drawText(chord_pt(strip_mid(k), depth_t) + QPointF(-4, 0), QString::number(k + 1));
        }
        if (ns > 4) p.drawText(chord_pt(strip_mid(3), depth_t) + QPointF(-3, 0), QStringLiteral("・"));
    }

    // Leading-edge points.
    p.setPen(solid(INK, 1.0));
    for (double e : etas) p.drawPoint(chord_pt(e, 0.0));

    // Break stations and the outermost stage.
    if (rows.size() > 2) {
        p.setPen(solid(EDGE, 1.8));
        for (size_t i = 1; i + 1 < rows.size(); ++i) p.drawLine(chord_pt(rows[i].eta, 0.0), chord_pt(rows[i].eta, 1.0));
        const double start = rows[rows.size() - 2].eta;
        constexpr int steps = 12;
        QPolygonF outline;
        for (int k = 0; k <= steps; ++k) outline << chord_pt(start + (1.0 - start) * k / steps, 0.0);
        for (int k = steps; k >= 0; --k) outline << chord_pt(start + (1.0 - start) * k / steps, 1.0);
        outline << outline.front();
        p.setPen(solid(OUTER, 2.4));
        p.drawPolyline(outline);
        p.setPen(solid(OUTER));
        p.drawText(chord_pt((start + 1.0) / 2.0, 1.0) + QPointF(-18, 14),
                   QString::number(rows.size() - 1) + QStringLiteral(" 段目"));
    }

    // Index annotations.
    const int i_span = std::max(ns - 3, 1);
    const QPointF i_pt = chord_pt(strip_mid(i_span - 1), 0.5 / nc);
    const QPointF i_label(std::min(rect.right() - 106, i_pt.x() + 26), rect.top() + 6);
    p.setPen(dashed(INK, 1.0));
    p.drawLine(i_pt, i_label);
    p.setPen(solid(INK));
    p.drawText(i_label + QPointF(2, 4),
               halvane::tr(lattice ? QStringLiteral("i 番目のパネル") : QStringLiteral("m 番目のパネル")));
    if (lattice) {
        const int j_span = std::max(ns / 2, 1);
        const int jc = std::min(2, nc - 1);
        const QPointF j_pt = chord_pt(strip_mid(j_span - 1), (jc + 0.5) / nc);
        const QPointF j_label(std::max(rect.left() + 4, j_pt.x() - 40), rect.bottom() - 16);
        p.setPen(dashed(INK, 1.0));
        p.drawLine(j_pt, j_label);
        p.setPen(solid(INK));
        p.drawText(j_label + QPointF(-6, 12), halvane::tr(QStringLiteral("j 番目のパネル")));
    }

    // One horseshoe vortex and its control point.
    const int h = std::max(ns / 2, 1);
    const double e0 = etas[h - 1], e1 = etas[h];
    const double bound_t = lattice ? 0.25 / nc : 0.25;
    const double ctrl_t = lattice ? 0.75 / nc : 0.62;
    const QPointF a = chord_pt(e0, bound_t);
    const QPointF b = chord_pt(e1, bound_t);
    const double tail =
        std::min(rect.bottom() + (lattice ? 26 : 58), _leg_bottom.value_or(rect.bottom() + 26));
    p.setPen(solid(VORTEX, 2.0));
    p.drawLine(a, b);
    p.drawLine(a, QPointF(a.x(), tail));
    p.drawLine(b, QPointF(b.x(), tail));
    p.setBrush(VORTEX);
    p.drawEllipse(chord_pt((e0 + e1) / 2.0, ctrl_t), 3.2, 3.2);
    p.setBrush(Qt::NoBrush);

    // Legend (counts and sweep note), below the plan and above the front
    // view's title.
    p.setPen(solid(LEGEND));
    bool cut = false;
    _layout.plan_legend = draw_lines(p, QPointF(rect.left() + 2, rect.bottom() + PLAN_LEGEND_BASELINE), legend,
                                     width() - rect.left() - 6, cut);
    if (cut) _cut_captions << legend;

    // Sweep dimension and arc.
    const double lead_root = shape(0.0).leading_edge;
    const double lead_tip = shape(1.0).leading_edge;
    const QPointF root_le = to_pt(0.0, lead_root);
    const QPointF axis_pt = to_pt(1.0, lead_root);
    const QPointF le_pt = to_pt(1.0, lead_tip);
    p.setPen(dashed(REFERENCE, 0.9));
    p.drawLine(root_le, axis_pt);
    p.setPen(solid(INK, 1.2));
    p.drawLine(axis_pt, le_pt);
    if (std::abs(le_pt.y() - axis_pt.y()) > 6.0) {
        arrow(p, axis_pt, {0.0, -1.0}, 5.0);
        arrow(p, le_pt, {0.0, 1.0}, 5.0);
    }
    p.setPen(solid(INK, 1.0));
    const double radius = std::min(rect.width() * 0.22, 58.0);
    const QPointF d = le_pt - root_le;
    double norm = std::hypot(d.x(), d.y());
    if (norm == 0.0) norm = 1.0;
    const QPointF end_dir = d / norm * radius;
    const double angle_screen = std::atan2(-end_dir.y(), end_dir.x()) * RAD;
    p.drawArc(QRectF(root_le.x() - radius, root_le.y() - radius, 2 * radius, 2 * radius), 0,
              static_cast<int>(angle_screen * 16));
}

// --------------------------------------------------- normalised figure

namespace {

void polyline(QPainter& p, const QPolygonF& points, const QColor& colour, double width = 1.8) {
    if (points.size() < 2) return;
    QPainterPath path(points.front());
    for (qsizetype i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    p.setPen(solid(colour, width));
    p.drawPath(path);
}

// A text at a point truncated to whole pixels.
void text_at(QPainter& p, double x, double y, const QString& text) {
    p.drawText(QPoint(static_cast<int>(x), static_cast<int>(y)), text);
}

}  // namespace

WingNormalizedPreview::WingNormalizedPreview(QWidget* parent) : QWidget(parent) { setMinimumSize(280, 220); }

void WingNormalizedPreview::set_stations(const std::vector<StationRow>& rows) {
    stations = rows;
    update();
}

void WingNormalizedPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint_ground(p, *this);
    const double w = width(), h = height();
    const QRectF plan(38, 28, std::max(w - 58, 80.0), std::max(0.54 * h, 95.0));
    const QRectF front(38, plan.bottom() + 34, std::max(w - 58, 80.0), std::max(h - plan.bottom() - 52, 48.0));
    p.setPen(solid(TITLE));
    p.drawText(QRectF(0, 4, w, 20), Qt::AlignCenter, halvane::tr(QStringLiteral("翼平面形 0–1 スケール")));
    p.drawText(QRectF(0, plan.bottom() + 9, w, 20), Qt::AlignCenter, halvane::tr(QStringLiteral("上反角正面図 0–1 スケール")));
    const double cy = front.center().y();
    p.setPen(dashed(QColor(0xd6, 0xdd, 0xe5), 1.0));
    p.drawLine(QPointF(plan.left(), plan.bottom()), QPointF(plan.right(), plan.bottom()));
    p.drawLine(QPointF(front.left(), cy), QPointF(front.right(), cy));
    p.setPen(solid(LEGEND));
    text_at(p, plan.left() - 25, plan.bottom() + 5, QStringLiteral("0"));
    text_at(p, plan.right() - 5, plan.bottom() + 16, QStringLiteral("1"));

    const std::vector<StationRow> rows = enabled_sorted(stations);
    if (rows.size() < 2) {
        p.drawText(plan, Qt::AlignCenter, halvane::tr(NO_DATA));
        return;
    }

    // Planform: leading edges lie aft of the root's and go down; the
    // outline is lifted by the largest set-back so that it stays in its
    // panel (the root at the panel's centre when nothing lies aft).
    double max_chord = 1e-6, max_le = 0.0, max_aft = 0.0;
    for (const auto& r : rows) {
        max_chord = std::max(max_chord, r.chord);
        max_le = std::max(max_le, std::abs(r.leading_edge));
        max_aft = std::max(max_aft, r.leading_edge);
    }
    max_le = std::max(max_le, max_chord);
    const double chord_scale = 0.75 * plan.height() / std::max(max_chord + 0.25 * max_le, 1e-6);
    const double centre_y = plan.center().y();
    QPolygonF leading, trailing;
    for (const auto& r : rows) {
        const double x = plan.left() + r.eta * plan.width();
        const double lead_y = centre_y + 0.35 * (r.leading_edge - max_aft) * chord_scale;
        leading << QPointF(x, lead_y);
        trailing << QPointF(x, lead_y + r.chord * chord_scale);
    }
    polyline(p, leading, EDGE, 2.0);
    polyline(p, trailing, EDGE, 2.0);
    p.setPen(solid(QColor(0x6b, 0x7c, 0x8f), 1.2));
    for (qsizetype i = 0; i < leading.size(); ++i) p.drawLine(leading[i], trailing[i]);
    p.setPen(solid(QColor(0x26, 0x37, 0x46)));
    text_at(p, plan.right() - 92, plan.top() + 14, QStringLiteral("leading edge"));
    text_at(p, plan.right() - 92, plan.bottom() - 4, QStringLiteral("trailing edge"));

    // Front view: the heights the segment dihedrals build up.
    const std::vector<StationRow> stages = dihedral_stages(rows, airframe_dihedral);
    std::vector<double> heights;
    double height_scale = 0.12;
    for (const auto& r : stages) {
        heights.push_back(dihedral_height(stages, r.eta));
        height_scale = std::max(height_scale, std::abs(heights.back()));
    }
    QPolygonF front_points;
    for (size_t k = 0; k < stages.size(); ++k) {
        front_points << QPointF(front.left() + stages[k].eta * front.width(),
                                cy - heights[k] / height_scale * front.height() * 0.42);
    }
    polyline(p, front_points, QColor(0x15, 0x65, 0xc0), 2.4);
    p.setPen(solid(LEGEND, 1.0));
    for (const QPointF& pt : front_points) p.drawLine(QPointF(pt.x(), cy), pt);
}

}  // namespace halvane::wing
