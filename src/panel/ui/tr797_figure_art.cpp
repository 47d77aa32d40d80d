#include "panel/ui/tr797_figure_art.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "common/language.h"
#include "common/ui/qt_tr.h"

namespace halvane::panel_ui {

namespace {

constexpr double PI = std::numbers::pi;

const QColor INK(0x25, 0x38, 0x4d);
const QColor WING(0x15, 0x65, 0xc0);
const QColor HIGHLIGHT(0xef, 0x6c, 0x00);
const QColor VORTEX(0xc6, 0x28, 0x28);
const QColor VELOCITY(0x2e, 0x7d, 0x32);
const QColor FAINT(0x9a, 0xa8, 0xb6);
// The least room between an English text and the right edge: English texts
// run longer than the Japanese ones they replace.
constexpr double TEXT_ROOM = 12.0;

// World (y right, z up) to pixels: the root at (512, 330), 330 px per unit.
struct Canvas {
    QPainter& p;
    // Every text drawn, when set.
    std::vector<Tr797FigureText>* drawn = nullptr;
    double ox = 512.0, oy = 330.0, scale = 330.0;

    QPointF px(double y, double z) const { return {ox + y * scale, oy - z * scale}; }

    void pen(const QColor& c, double width, Qt::PenStyle style = Qt::SolidLine) {
        p.setPen(QPen(c, width, style, Qt::RoundCap, Qt::RoundJoin));
    }
    void line(double y0, double z0, double y1, double z1) { p.drawLine(px(y0, z0), px(y1, z1)); }
    // An arrow in pixels from a to b.
    void arrow(QPointF a, QPointF b, const QColor& c, double width = 3.0) {
        pen(c, width);
        p.drawLine(a, b);
        const QPointF d = b - a;
        const double len = std::hypot(d.x(), d.y());
        if (len < 1e-9) return;
        const QPointF u = d / len, n(-u.y(), u.x());
        QPainterPath head;
        head.moveTo(b);
        head.lineTo(b - u * 16.0 + n * 7.0);
        head.lineTo(b - u * 16.0 - n * 7.0);
        head.closeSubpath();
        p.fillPath(head, c);
    }
    void arrow_w(double y0, double z0, double y1, double z1, const QColor& c, double width = 3.0) {
        arrow(px(y0, z0), px(y1, z1), c, width);
    }
    // Fixed texts are written in Japanese and drawn in the language on show
    // (formulas and symbols hold no Japanese and stay as they are).
    void text(QPointF at, const QString& fixed, const QColor& c, int size = 20, bool bold = false) {
        const QString s = halvane::tr(fixed);
        QFont f = p.font();
        f.setPixelSize(size);
        f.setBold(bold);
        p.setFont(f);
        p.setPen(c);
        if (is_english()) {
            const double right = p.device()->width() - TEXT_ROOM;
            at.setX(std::min(at.x(), right - QFontMetricsF(f).horizontalAdvance(s)));
        }
        if (drawn) drawn->push_back({s, QFontMetricsF(f).tightBoundingRect(s).translated(at)});
        p.drawText(at, s);
    }
    // A text whose end lies at `end` (its width as drawn in the language on show).
    void text_ending_at(QPointF end, const QString& fixed, const QColor& c, int size = 20) {
        QFont f = p.font();
        f.setPixelSize(size);
        f.setBold(false);
        text(end - QPointF(QFontMetricsF(f).horizontalAdvance(halvane::tr(fixed)), 0.0), fixed, c, size);
    }
    void text_w(double y, double z, const QString& s, const QColor& c, int size = 20) {
        text(px(y, z), s, c, size);
    }
    void dot(QPointF at, const QColor& c, double r = 6.0) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(at, r, r);
        p.setBrush(Qt::NoBrush);
    }
    // A plane vortex: a dot with a circular arrow of its sense.
    void vortex(double y, double z, bool positive, const QColor& c) {
        const QPointF centre = px(y, z);
        dot(centre, c, 7.0);
        pen(c, 2.0);
        const QRectF box(centre - QPointF(20, 20), QSizeF(40, 40));
        p.drawArc(box, 30 * 16, 270 * 16);
        const double end = (positive ? 300.0 : 30.0) * PI / 180.0;
        const QPointF tip = centre + QPointF(20 * std::cos(end), -20 * std::sin(end));
        const QPointF dir = positive ? QPointF(std::sin(end), std::cos(end)) : QPointF(-std::sin(end), -std::cos(end));
        arrow(tip - dir * 2.0, tip + dir * 6.0, c, 2.0);
    }
    void axes() {
        pen(FAINT, 1.5, Qt::DashLine);
        line(-1.45, 0.0, 1.45, 0.0);
        line(0.0, -0.75, 0.0, 0.75);
        text_w(1.40, 0.03, "y", FAINT, 22);
        text_w(0.02, 0.70, "z", FAINT, 22);
    }
};

// The half wing: edges of five panels on a two-stage dihedral line.
constexpr int PANELS = 5;
std::array<QPointF, PANELS + 1> half_wing_edges() {
    std::array<QPointF, PANELS + 1> e{};
    for (int k = 0; k <= PANELS; ++k) {
        const double y = 1.25 * k / PANELS;
        const double z = y <= 0.7 ? 0.09 * y : 0.063 + 0.40 * (y - 0.7);
        e[static_cast<std::size_t>(k)] = QPointF(y, z);
    }
    return e;
}

struct Panel {
    double y, z, phi, h;
};
Panel panel(int i, double mirror = 1.0, double ground_z = 0.0, bool ground = false) {
    const auto e = half_wing_edges();
    const QPointF a = e[static_cast<std::size_t>(i)], b = e[static_cast<std::size_t>(i + 1)];
    Panel out{0.5 * (a.x() + b.x()) * mirror, 0.5 * (a.y() + b.y()),
              std::atan2(b.y() - a.y(), b.x() - a.x()) * mirror,
              0.5 * std::hypot(b.x() - a.x(), b.y() - a.y())};
    if (ground) {
        out.z = 2.0 * ground_z - out.z;
        out.phi = -out.phi;
    }
    return out;
}

QPointF panel_end(const Panel& p, double sign) {
    return {p.y + sign * p.h * std::cos(p.phi), p.z + sign * p.h * std::sin(p.phi)};
}

void draw_wing(Canvas& c, bool both, double ground_z = 0.0, bool ground = false, const QColor& colour = WING) {
    const auto e = half_wing_edges();
    for (double side : both ? std::array<double, 2>{1.0, -1.0} : std::array<double, 2>{1.0, 1.0}) {
        c.pen(colour, 5.0);
        for (int k = 0; k < PANELS; ++k) {
            const QPointF a = e[static_cast<std::size_t>(k)], b = e[static_cast<std::size_t>(k + 1)];
            const double za = ground ? 2.0 * ground_z - a.y() : a.y();
            const double zb = ground ? 2.0 * ground_z - b.y() : b.y();
            c.line(side * a.x(), za, side * b.x(), zb);
        }
        for (int k = 0; k <= PANELS; ++k) {
            const QPointF a = e[static_cast<std::size_t>(k)];
            c.dot(c.px(side * a.x(), ground ? 2.0 * ground_z - a.y() : a.y()), colour, 4.0);
        }
    }
}

void mark_panel(Canvas& c, const Panel& p, const QString& name, const QColor& colour) {
    const QPointF a = panel_end(p, -1.0), b = panel_end(p, 1.0);
    c.pen(colour, 8.0);
    c.line(a.x(), a.y(), b.x(), b.y());
    c.dot(c.px(p.y, p.z), colour, 7.0);
    c.text(c.px(p.y, p.z) + QPointF(-10, 38), name, colour, 22, true);
}

void caption(Canvas& c, const QString& title, const QString& formula) {
    c.text(QPointF(36, 52), title, INK, 30, true);
    if (!formula.isEmpty()) c.text(QPointF(36, 540), formula, INK, 26);
}

void angle_arc(Canvas& c, QPointF centre_w, double from, double to, const QString& label, const QColor& colour) {
    const QPointF centre = c.px(centre_w.x(), centre_w.y());
    c.pen(colour, 2.0);
    const double r = 60.0;
    c.p.drawArc(QRectF(centre - QPointF(r, r), QSizeF(2 * r, 2 * r)), static_cast<int>(from * 180.0 / PI * 16),
                static_cast<int>((to - from) * 180.0 / PI * 16));
    const double mid = 0.5 * (from + to);
    c.text(centre + QPointF((r + 10) * std::cos(mid), -(r + 10) * std::sin(mid)), label, colour, 20);
}

// Axes y′, z′ of panel j's frame, drawn at its centre.
void frame_axes(Canvas& c, const Panel& j, double rotation) {
    const QPointF o = c.px(j.y, j.z);
    const QPointF ey(std::cos(rotation), -std::sin(rotation)), ez(-std::sin(rotation), -std::cos(rotation));
    c.arrow(o - ey * 120.0, o + ey * 330.0, INK, 2.0);
    c.arrow(o - ez * 60.0, o + ez * 200.0, INK, 2.0);
    c.text(o + ey * 340.0, QString::fromUtf8("y′"), INK, 24, true);
    c.text(o + ez * 215.0, QString::fromUtf8("z′"), INK, 24, true);
}

void paint(QPainter& p, int number, std::vector<Tr797FigureText>* drawn = nullptr) {
    Canvas c{p, drawn};
    const Panel i = panel(4), j = panel(1);
    const QPointF plus = panel_end(j, 1.0), minus = panel_end(j, -1.0);
    switch (number) {
    case 1: {
        c.axes();
        draw_wing(c, true);
        caption(c, "揚力", QString::fromUtf8("ΔL = ρUΓ×Δy,   L = 2ΣΔL cos φi"));
        for (int k = 0; k < PANELS; ++k) {
            const Panel q = panel(k);
            const double len = 0.28 * (1.0 - std::pow(q.y / 1.3, 2));
            c.arrow_w(q.y, q.z, q.y - len * std::sin(q.phi), q.z + len * std::cos(q.phi), HIGHLIGHT);
            c.pen(FAINT, 1.5, Qt::DashLine);
            c.line(q.y, q.z, q.y, q.z + len * std::cos(q.phi));
        }
        c.text_w(i.y - 0.35, i.z + 0.32, QString::fromUtf8("ΔL (パネルに垂直)"), HIGHLIGHT);
        c.text_w(i.y + 0.02, i.z + 0.12, QString::fromUtf8("ΔL cos φi"), INK);
        break;
    }
    case 2: {
        c.axes();
        draw_wing(c, false);
        caption(c, "曲げモーメント", QString::fromUtf8("ΔM = ΔL cos φi × yi + ΔL sin φi × zi"));
        const double len = 0.3;
        c.arrow_w(i.y, i.z, i.y - len * std::sin(i.phi), i.z + len * std::cos(i.phi), HIGHLIGHT);
        c.arrow_w(i.y, i.z, i.y, i.z + len * std::cos(i.phi), VELOCITY, 2.5);
        c.arrow_w(i.y, i.z, i.y - len * std::sin(i.phi), i.z, VELOCITY, 2.5);
        c.pen(INK, 1.5, Qt::DashLine);
        c.line(0.0, -0.15, i.y, -0.15);
        c.line(i.y, -0.18, i.y, i.z);
        c.line(i.y + 0.08, 0.0, i.y + 0.08, i.z);
        c.text_w(0.45 * i.y, -0.2, "yi", INK, 24);
        c.text_w(i.y + 0.11, 0.5 * i.z, "zi", INK, 24);
        c.text_w(i.y - 0.25, i.z + 0.36, "ΔL", HIGHLIGHT, 24);
        c.dot(c.px(0.0, 0.0), INK, 9.0);
        c.text_w(-0.25, -0.08, "翼根", INK, 22);
        break;
    }
    case 3: {
        c.axes();
        draw_wing(c, false);
        caption(c, "i 番目・j 番目のパネルの位置", QString::fromUtf8("(yi, zi, φi),  (yj, zj, φj)"));
        mark_panel(c, i, "i", HIGHLIGHT);
        mark_panel(c, j, "j", VELOCITY);
        angle_arc(c, panel_end(i, -1.0), 0.0, i.phi, QString::fromUtf8("φi"), HIGHLIGHT);
        c.pen(FAINT, 1.5, Qt::DashLine);
        c.line(panel_end(i, -1.0).x(), panel_end(i, -1.0).y(), panel_end(i, -1.0).x() + 0.3, panel_end(i, -1.0).y());
        c.text_w(i.y + 0.03, i.z + 0.1, "(yi, zi)", HIGHLIGHT);
        c.text_w(j.y - 0.1, j.z + 0.12, "(yj, zj)", VELOCITY);
        break;
    }
    case 4: {
        draw_wing(c, false, 0.0, false, FAINT);
        caption(c, "j 番目のパネルを原点にとり直す", QString::fromUtf8("y′ = yi − yj,   z′ = zi − zj"));
        mark_panel(c, i, "i", HIGHLIGHT);
        mark_panel(c, j, "j", VELOCITY);
        frame_axes(c, j, 0.0);
        c.pen(INK, 1.5, Qt::DashLine);
        c.line(j.y, j.z, i.y, j.z);
        c.line(i.y, j.z, i.y, i.z);
        c.text_w(0.5 * (i.y + j.y), j.z - 0.07, QString::fromUtf8("y′"), INK, 24);
        c.text_w(i.y + 0.03, 0.5 * (i.z + j.z), QString::fromUtf8("z′"), INK, 24);
        break;
    }
    case 5: {
        caption(c, "j 番目のパネルに合わせて座標を回す", QString::fromUtf8("(y′ij, z′ij),  角度 φi − φj"));
        draw_wing(c, false, 0.0, false, FAINT);
        mark_panel(c, i, "i", HIGHLIGHT);
        mark_panel(c, j, "j", VELOCITY);
        frame_axes(c, j, j.phi);
        angle_arc(c, QPointF(i.y, i.z), j.phi, i.phi, QString::fromUtf8("φi − φj"), HIGHLIGHT);
        c.pen(INK, 1.5, Qt::DashLine);
        c.line(j.y, j.z, i.y, i.z);
        c.text_w(0.5 * (i.y + j.y), 0.5 * (i.z + j.z) + 0.06, QString::fromUtf8("(y′ij, z′ij)"), INK);
        break;
    }
    case 6:
    case 7:
    case 8:
    case 9:
    case 10: {
        static const char* const titles[] = {"後曳渦までの距離 R+ij", "後曳渦が作る誘導速度",
                                             "V+ を y′・z′ 方向へ分解する", "もう一方の渦 (−Γj) による V−",
                                             "両者を足した誘導速度"};
        static const char* const formulas[] = {"R+ij² = (y′ij − hj)² + z′ij²", "V+ = Γj / (2π R+ij)",
                                               "V+y′ = V+ z′ij / R+ij,   V+z′ = −V+ (y′ij − hj) / R+ij",
                                               "V− = −Γj / (2π R−ij),   R−ij² = (y′ij + hj)² + z′ij²",
                                               "Vy′ = V+y′ + V−y′,   Vz′ = V+z′ + V−z′"};
        caption(c, QString::fromUtf8(titles[number - 6]), QString::fromUtf8(formulas[number - 6]));
        draw_wing(c, false, 0.0, false, FAINT);
        mark_panel(c, i, "i", HIGHLIGHT);
        mark_panel(c, j, "j", VELOCITY);
        c.vortex(plus.x(), plus.y(), true, VORTEX);
        c.text_w(plus.x() - 0.02, plus.y() - 0.12, QString::fromUtf8("+Γj"), VORTEX);
        if (number >= 9) {
            c.vortex(minus.x(), minus.y(), false, VORTEX);
            c.text_w(minus.x() - 0.1, minus.y() - 0.12, QString::fromUtf8("−Γj"), VORTEX);
        }
        const QPointF target(i.y, i.z);
        const auto induced = [&](QPointF from, double sense, double size) {
            const QPointF d = target - from;
            const double r = std::hypot(d.x(), d.y());
            return QPointF(-d.y() / r, d.x() / r) * (sense * size);
        };
        const QPointF v_plus = induced(plus, 1.0, 0.30);
        const QPointF v_minus = induced(minus, -1.0, 0.22);
        c.pen(INK, 1.5, Qt::DashLine);
        c.line(plus.x(), plus.y(), i.y, i.z);
        if (number == 6) c.text_w(0.5 * (plus.x() + i.y), 0.5 * (plus.y() + i.z) + 0.05, "R+ij", INK, 24);
        if (number >= 9) c.line(minus.x(), minus.y(), i.y, i.z);
        if (number == 7 || number == 8) {
            c.arrow_w(i.y, i.z, i.y + v_plus.x(), i.z + v_plus.y(), VELOCITY);
            c.text_w(i.y + v_plus.x() + 0.02, i.z + v_plus.y(), "V+", VELOCITY, 24);
        }
        if (number == 8) {
            c.arrow_w(i.y, i.z, i.y + v_plus.x(), i.z, HIGHLIGHT, 2.5);
            c.arrow_w(i.y, i.z, i.y, i.z + v_plus.y(), HIGHLIGHT, 2.5);
        }
        if (number == 9) {
            c.arrow_w(i.y, i.z, i.y + v_minus.x(), i.z + v_minus.y(), VELOCITY);
            c.text_w(i.y + v_minus.x() + 0.02, i.z + v_minus.y() - 0.03, QString::fromUtf8("V−"), VELOCITY, 24);
            c.arrow_w(i.y, i.z, i.y + v_minus.x(), i.z, HIGHLIGHT, 2.5);
            c.arrow_w(i.y, i.z, i.y, i.z + v_minus.y(), HIGHLIGHT, 2.5);
        }
        if (number == 10) {
            // The pair's velocities nearly cancel this far away: the sum is
            // drawn in its direction at the length of V+, so that its parts
            // and their letters stand apart.
            const QPointF sum = v_plus + v_minus;
            const QPointF v = sum * (std::hypot(v_plus.x(), v_plus.y()) / std::hypot(sum.x(), sum.y()));
            c.arrow_w(i.y, i.z, i.y + v.x(), i.z, HIGHLIGHT);
            c.arrow_w(i.y, i.z, i.y, i.z + v.y(), HIGHLIGHT);
            c.arrow_w(i.y, i.z, i.y + v.x(), i.z + v.y(), VELOCITY);
            // Each letter beyond its arrow's tip.
            const QPointF y_tip = c.px(i.y + v.x(), i.z);
            if (v.x() < 0.0) c.text_ending_at(y_tip + QPointF(-8, 8), QString::fromUtf8("Vy′"), HIGHLIGHT, 24);
            else c.text_w(i.y + v.x() + 0.02, i.z + 0.03, QString::fromUtf8("Vy′"), HIGHLIGHT, 24);
            c.text_w(i.y + 0.03, i.z + v.y() - 0.03, QString::fromUtf8("Vz′"), HIGHLIGHT, 24);
        }
        break;
    }
    case 11: {
        c.axes();
        draw_wing(c, true, 0.0, false, FAINT);
        caption(c, "反対の翼 (j′ 番目のパネル) からの寄与", QString::fromUtf8("角度 φi + φj,  左翼の像は (−yj, zj, −φj)"));
        const Panel mirror = panel(1, -1.0);
        mark_panel(c, i, "i", HIGHLIGHT);
        mark_panel(c, j, "j", VELOCITY);
        mark_panel(c, mirror, QString::fromUtf8("j′"), VORTEX);
        c.pen(INK, 1.5, Qt::DashLine);
        c.line(mirror.y, mirror.z, i.y, i.z);
        // The direction of j′ carried to panel i: the angle between is φi + φj.
        c.pen(VORTEX, 1.5, Qt::DashLine);
        c.line(i.y - 0.35 * std::cos(mirror.phi), i.z - 0.35 * std::sin(mirror.phi), i.y + 0.3 * std::cos(mirror.phi),
               i.z + 0.3 * std::sin(mirror.phi));
        angle_arc(c, QPointF(i.y, i.z), mirror.phi, i.phi, QString::fromUtf8("φi + φj"), HIGHLIGHT);
        c.vortex(panel_end(mirror, 1.0).x(), panel_end(mirror, 1.0).y(), false, VORTEX);
        c.vortex(panel_end(mirror, -1.0).x(), panel_end(mirror, -1.0).y(), true, VORTEX);
        break;
    }
    case 12: {
        // Smaller, higher: the image wing fits above the formula line.
        c.scale = 250.0;
        c.oy = 215.0;
        const double ground = -0.2;
        caption(c, "地面効果", "地面を挟んで反対側に同じ強さ・逆向きの循環");
        c.p.fillRect(QRectF(c.px(-1.5, ground), c.px(1.5, ground - 0.03)), QColor(0xd7, 0xcc, 0xb6));
        c.pen(INK, 2.5);
        c.line(-1.5, ground, 1.5, ground);
        c.text_w(1.02, ground + 0.03, "地面", INK, 22);
        draw_wing(c, true);
        draw_wing(c, true, ground, true, FAINT);
        const Panel image = panel(1, 1.0, ground, true);
        mark_panel(c, j, "j", VELOCITY);
        c.vortex(plus.x(), plus.y(), true, VORTEX);
        c.vortex(panel_end(image, 1.0).x(), panel_end(image, 1.0).y(), false, VORTEX);
        c.text_w(plus.x() + 0.05, plus.y() + 0.05, QString::fromUtf8("+Γj"), VORTEX);
        const QPointF image_vortex = panel_end(image, 1.0);
        const QString image_label = QString::fromUtf8("−Γj (鏡像)");
        if (is_english()) {
            // The longer English label would run along the image wing on the
            // right: it goes below the wing, ending left of the vortex.
            c.text_ending_at(c.px(image_vortex.x(), image_vortex.y()) + QPointF(-26, 26), image_label, VORTEX);
        } else {
            c.text_w(image_vortex.x() + 0.05, image_vortex.y() - 0.06, image_label, VORTEX);
        }
        c.pen(INK, 1.5, Qt::DashLine);
        c.line(-0.3, 0.0, -0.3, 2 * ground);
        c.text_w(-0.55, 0.5 * ground + 0.04, "hE", INK, 24);
        c.text_w(-0.55, 1.5 * ground + 0.04, "hE", INK, 24);
        break;
    }
    default:
        break;
    }
}

}  // namespace

namespace {

// Figure `number` (1 … 12), noting every text drawn in `drawn` when set.
QImage painted(int number, std::vector<Tr797FigureText>* drawn) {
    const bool transparent = number == 5;
    QImage image(1024, transparent ? 559 : 576, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(transparent ? Qt::transparent : Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint(p, number, drawn);
    p.end();
    return image;
}

}  // namespace

QImage paint_tr797_figure(int number) {
    if (number < 1 || number > TR797_FIGURE_COUNT) return {};
    return painted(number, nullptr);
}

std::vector<Tr797FigureText> tr797_figure_texts(int number) {
    std::vector<Tr797FigureText> drawn;
    if (number >= 1 && number <= TR797_FIGURE_COUNT) painted(number, &drawn);
    return drawn;
}

QByteArray tr797_figure_png(int number) {
    QImage image = paint_tr797_figure(number);
    if (image.isNull()) return {};
    if (number != 5) image = image.convertToFormat(QImage::Format_RGB888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace halvane::panel_ui
