// The texts a widget paints itself (figures, previews, plots): each one with
// the rectangle its letters cover and the clip it was drawn under, read by
// rendering the widget (without its children) onto a device that records the
// painter's text items instead of pixels.
#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace halvane::testing {

struct PaintedText {
    QString text;
    QRectF ink;                  // the letters' tight box, in the widget's coordinates
    std::optional<QRectF> clip;  // the painter's clip then, in the same coordinates
};

// What the widget's own paint event draws as text at its size now.
std::vector<PaintedText> painted_texts(QWidget* widget);

// The faults among them: a text cut by the widget's edge or by its clip, and
// two texts whose letters overlap. Each fault is one line naming the texts.
QStringList painted_text_faults(const std::vector<PaintedText>& texts, QSize widget_size);

}  // namespace halvane::testing
