// The drawing sheet of the surface-fairing window's figures: off-white paper,
// a thin frame, an optional bold heading, then the figure's own `draw`. The
// wheel over a sheet scrolls the nearest enclosing scroll area that can still
// move vertically. Also the window's palette and its cosmetic pens.
#pragma once

#include <QColor>
#include <QPen>
#include <QString>
#include <QWidget>

class QPainter;

namespace halvane::fairing {

inline const QColor INK{30, 34, 46};
inline const QColor GRID{198, 206, 218};
inline const QColor ACCENT{178, 26, 22};
inline const QColor BLUE{38, 92, 178};
inline const QColor GREEN{28, 128, 84};
inline const QColor PAPER{252, 252, 250};

// A cosmetic pen (width in device pixels whatever the painter's scale).
QPen cosmetic_pen(const QColor& color, double width = 1.4, Qt::PenStyle style = Qt::SolidLine);

class FigurePanel : public QWidget {
    Q_OBJECT
public:
    explicit FigurePanel(const QString& title = QString(), QWidget* parent = nullptr);

    // The heading, untranslated; empty for none.
    QString title;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // The figure, in widget pixels; the base draws nothing.
    virtual void draw(QPainter& painter);
};

}  // namespace halvane::fairing
