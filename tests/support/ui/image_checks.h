// Pixel checks of drawn images: where, and how often, a colour was painted.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cstdlib>

namespace halvane::testing {

struct ColourHits {
    int count = 0;  // pixels within the tolerance of the colour
    QRect box;      // their bounding box (null when there are none)
};

// Pixels whose red, green and blue differ from `colour` by less than
// `tolerance` in sum.
inline ColourHits colour_hits(const QImage& image, const QColor& colour, int tolerance = 40) {
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    ColourHits hits;
    int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = line[x];
            if (std::abs(qRed(p) - colour.red()) + std::abs(qGreen(p) - colour.green()) +
                    std::abs(qBlue(p) - colour.blue()) <
                tolerance) {
                ++hits.count;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 >= 0) hits.box = QRect(QPoint(x0, y0), QPoint(x1, y1));
    return hits;
}

}  // namespace halvane::testing
