// Whether a window's texts show whole within the panes that hold them: a
// caption, title or field sized for its text is still cut where a parent is
// narrower or lower than it (a pane held below its widget's least size by a
// window too small for it), which a measure of each widget against its own
// size does not see. What a scroll area scrolls into view is not cut.
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRect>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>

namespace halvane::testing {

namespace parent_cuts_detail {

// The text the widget shows and the part of it (in its own coordinates)
// the text needs; an empty text for a widget that shows none.
inline QString shown_text(const QWidget* w, QRect& needed) {
    needed = w->rect();
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        const QString text = label->text();
        if (!label->wordWrap() && !Qt::mightBeRichText(text)) {
            needed = label->style()->itemTextRect(label->fontMetrics(), label->contentsRect(), int(label->alignment()),
                                                  label->isEnabled(), text);
        }
        return text;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    if (const auto* box = qobject_cast<const QGroupBox*>(w)) {
        needed.setHeight(box->fontMetrics().height());
        return box->title();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
        // A field inside a spin box or choice is measured with it.
        if (qobject_cast<const QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<const QComboBox*>(w->parentWidget()))
            return {};
        return QStringLiteral("field \"%1\"").arg(edit->text());
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) return QStringLiteral("choice \"%1\"").arg(combo->currentText());
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) return QStringLiteral("number \"%1\"").arg(spin->text());
    return {};
}

}  // namespace parent_cuts_detail

// One line per shown text of `top` (labels, buttons, group box titles, line
// edits, choices and number boxes) that its parents up to the window cut by
// more than 2 px, naming the text, how much of it shows and the first parent
// that cuts it. A parent that is the viewport of a scroll area able to scroll
// the cut part into view cuts nothing.
inline QStringList texts_cut_by_their_parents(const QWidget* top) {
    QStringList cut;
    for (const QWidget* w : top->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != top) continue;
        QRect needed;
        const QString text = parent_cuts_detail::shown_text(w, needed);
        if (text.isEmpty() || needed.isEmpty()) continue;
        const QRect wanted = needed.translated(w->mapTo(top, QPoint(0, 0)));
        QRect shown = wanted;
        bool scrolls_there = false;
        QString cutter;
        for (const QWidget* p = w; p != top && p->parentWidget(); p = p->parentWidget()) {
            const QWidget* parent = p->parentWidget();
            const QRect room(parent->mapTo(top, QPoint(0, 0)), parent->size());
            const QRect left = shown & room;
            const bool sideways = left.width() < shown.width() - 2;
            const bool down = left.height() < shown.height() - 2;
            if (!sideways && !down) continue;
            // A bar on show scrolls the rest into view; a hidden one (turned
            // off) keeps its range but lets the user reach nothing.
            const auto can_scroll = [](const QScrollBar* bar, const QWidget* area) {
                return bar->maximum() > 0 && bar->isVisibleTo(area);
            };
            if (const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
                area && area->viewport() == parent &&
                ((sideways && can_scroll(area->horizontalScrollBar(), area)) ||
                 (down && can_scroll(area->verticalScrollBar(), area)))) {
                scrolls_there = true;
                break;
            }
            if (cutter.isEmpty()) {
                cutter = QStringLiteral("%1 %2×%3")
                             .arg(QString::fromLatin1(parent->metaObject()->className()))
                             .arg(parent->width())
                             .arg(parent->height());
            }
            shown = left;
        }
        if (scrolls_there || cutter.isEmpty()) continue;
        cut << QStringLiteral("%1 \"%2\" shows %3×%4 of %5×%6, cut by %7")
                   .arg(QString::fromLatin1(w->metaObject()->className()), text.left(80))
                   .arg(std::max(0, shown.width()))
                   .arg(std::max(0, shown.height()))
                   .arg(wanted.width())
                   .arg(wanted.height())
                   .arg(cutter);
    }
    return cut;
}

}  // namespace halvane::testing
