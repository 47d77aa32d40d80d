// The explanatory figure of the local circulation method: above, a swept
// wing in sideslip with its bound-vortex line at c/4 and the line at which
// the downwash is matched, c/4 + (a/4 pi) c; below, the wing represented by
// nested elliptic wings with elliptic circulation. A fixed 292 x 668 drawing
// without data or state; its painted texts are the same in every language.
#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace halvane::wing {

class LocalCirculationFigure : public QWidget {
    Q_OBJECT

public:
    static constexpr int BASE_WIDTH = 292;
    static constexpr int BASE_HEIGHT = 668;
    static inline const QColor INK{0x1d, 0x27, 0x33};
    static inline const QColor THIN{0x5b, 0x6b, 0x7c};
    static inline const QColor AXIS{0x8a, 0x97, 0xa5};
    static inline const QColor ACCENT{0x15, 0x65, 0xc0};

    explicit LocalCirculationFigure(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend struct LocalCirculationFigureTestAccess;

    // Drawing steps, in the figure's own pixel frame.
    static void _font(QPainter& painter, int size, bool bold = false);
    static void _arrow(QPainter& painter, double x1, double y1, double x2, double y2, double size = 4.0,
                       bool both = false);
    // Lines split at '\n', each in a 200-wide box, stacked about y.
    static void _text(QPainter& painter, double x, double y, const QString& text, Qt::Alignment align = Qt::AlignLeft);
    // The upper half of an ellipse over the base line y = cy, with count - 1
    // upward arrows ending on it.
    static void _ellipse_load(QPainter& painter, double cx, double cy, double rx, double ry, int count = 9);

    void _draw_planform(QPainter& painter) const;
    void _draw_superposition(QPainter& painter) const;
};

}  // namespace halvane::wing
