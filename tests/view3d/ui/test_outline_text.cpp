// Text filled as its outline lands where QPainter::drawText puts the same
// text: across and down a box for each alignment the views use, and on a
// baseline, in a font sized in pixels and in one sized in points.
#include <gtest/gtest.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QString>

#include <cstdlib>
#include <functional>

#include "view3d/ui/outline_text.h"

namespace halvane {
namespace {

// The bounds of the pixels painted more than half opaque.
QRect ink_bounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 127) bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// The colour of the most opaque pixel.
QColor densest_colour(const QImage& image) {
    QColor densest(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > densest.alpha()) densest = c;
        }
    }
    return densest;
}

bool near_colour(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

bool has_partial_pixels(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            if (alpha > 0 && alpha < 255) return true;
        }
    }
    return false;
}

QImage painted(const std::function<void(QPainter&)>& paint) {
    QImage image(240, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    paint(painter);
    painter.end();
    return image;
}

QFont font_in_pixels() {
    QFont font;
    font.setPixelSize(16);
    font.setBold(true);
    return font;
}

QFont font_in_points() {
    QFont font;
    font.setPointSizeF(11.0);
    return font;
}

// Edges may differ by the hinting of drawn glyphs, which an outline lacks.
constexpr int EDGE_PX = 2;

void expect_same_place(const QRect& drawn, const QRect& filled, const char* what) {
    ASSERT_FALSE(drawn.isEmpty()) << what;
    ASSERT_FALSE(filled.isEmpty()) << what;
    EXPECT_LE(std::abs(filled.left() - drawn.left()), EDGE_PX) << what;
    EXPECT_LE(std::abs(filled.right() - drawn.right()), EDGE_PX) << what;
    EXPECT_LE(std::abs(filled.top() - drawn.top()), EDGE_PX) << what;
    EXPECT_LE(std::abs(filled.bottom() - drawn.bottom()), EDGE_PX) << what;
}

TEST(OutlineText, SitsInItsBoxAsDrawnTextDoes) {
    struct Case {
        const char* what;
        int flags;
        QString text;
        QFont font;
    };
    const QRectF box(30.5, 20.0, 170.0, 70.0);
    for (const Case& c : {
             Case{"centre", Qt::AlignCenter, QStringLiteral("Cp"), font_in_pixels()},
             Case{"right, middle", Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("-0.75"), font_in_pixels()},
             Case{"left, middle", Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Xy 12"), font_in_points()},
             Case{"left, top", Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Z"), font_in_points()},
             Case{"centre across, bottom", Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("1.25"), font_in_points()},
         }) {
        const QColor ink(235, 240, 250);
        const QImage drawn = painted([&](QPainter& painter) {
            painter.setFont(c.font);
            painter.setPen(ink);
            painter.drawText(box, c.flags, c.text);
        });
        const QImage filled =
            painted([&](QPainter& painter) { draw_outline_text(painter, box, c.flags, c.text, c.font, ink); });
        expect_same_place(ink_bounds(drawn), ink_bounds(filled), c.what);
        // Filled in the text's own colour, the edges anti-aliased.
        const QColor densest = densest_colour(filled);
        EXPECT_TRUE(near_colour(densest, ink, 4)) << c.what << " " << densest.name().toStdString();
        EXPECT_TRUE(has_partial_pixels(filled)) << c.what;
    }
}

TEST(OutlineText, StartsOnItsBaselineAsDrawnTextDoes) {
    for (const QFont& font : {font_in_pixels(), font_in_points()}) {
        const QPointF baseline(40.0, 70.0);
        const QString text = QStringLiteral("  20 m");
        const QImage drawn = painted([&](QPainter& painter) {
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(baseline, text);
        });
        const QImage filled =
            painted([&](QPainter& painter) { draw_outline_text(painter, baseline, text, font, Qt::white); });
        expect_same_place(ink_bounds(drawn), ink_bounds(filled), "baseline");
    }
}

}  // namespace
}  // namespace halvane
