// Whether the inputs and captions that a dimension overlay shows stand clear
// of each other, and whether its leaders reach them.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <vector>

#include "view3d/ui/overlay_kit.h"

namespace halvane::testing {

// A shown child of an overlay named by its class and the text it shows.
inline QString overlay_child_name(const QWidget* widget) {
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (const auto* label = qobject_cast<const QLabel*>(widget)) name += " \"" + label->text() + "\"";
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) name += " \"" + button->text() + "\"";
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) name += " \"" + combo->currentText() + "\"";
    return name + QStringLiteral(" at %1,%2").arg(widget->x()).arg(widget->y());
}

inline std::vector<const QWidget*> shown_overlay_children(const QWidget* overlay) {
    std::vector<const QWidget*> shown;
    for (const QObject* child : overlay->children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget && !widget->isHidden()) shown.push_back(widget);
    }
    return shown;
}

// One line per pair of shown children of `overlay` that stand on each other
// by more than `slack` pixels each way (a caption's frame touching a box's
// border is no overlap).
inline QStringList children_on_each_other(const QWidget* overlay, int slack = 2) {
    const std::vector<const QWidget*> shown = shown_overlay_children(overlay);
    QStringList found;
    for (size_t i = 0; i < shown.size(); ++i) {
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const QRect a = shown[i]->geometry().adjusted(slack, slack, -slack, -slack);
            const QRect b = shown[j]->geometry().adjusted(slack, slack, -slack, -slack);
            if (a.intersects(b)) found << overlay_child_name(shown[i]) + " / " + overlay_child_name(shown[j]);
        }
    }
    return found;
}

// One line per leader of `lines` whose far end lies on no shown child of
// `overlay`.
inline QStringList loose_leaders(const QWidget* overlay, const std::vector<overlay::OverlayLine>& lines) {
    const std::vector<const QWidget*> shown = shown_overlay_children(overlay);
    QStringList loose;
    for (const overlay::OverlayLine& line : lines) {
        if (line.kind != overlay::OverlayLine::Leader) continue;
        bool reached = false;
        for (const QWidget* widget : shown) reached = reached || widget->geometry().contains(line.p2);
        if (!reached) loose << QStringLiteral("leader to %1,%2").arg(line.p2.x()).arg(line.p2.y());
    }
    return loose;
}

}  // namespace halvane::testing
