#include "common/ui/grid_keys.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace halvane {

namespace {

// Moves the focus to the next or previous stop of the window's focus chain
// outside `table`: not the table, nor a widget in one of its cells.
void leave_table(QAbstractItemView* table, bool forward) {
    const auto step = [forward](QWidget* w) { return forward ? w->nextInFocusChain() : w->previousInFocusChain(); };
    for (QWidget* w = step(table); w && w != table; w = step(w)) {
        if (table->isAncestorOf(w) || w->window() != table->window() || w->focusProxy()) continue;
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled()) continue;
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

class GridKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && (modifiers & Qt::ControlModifier)) {
            leave_table(static_cast<QAbstractItemView*>(watched),
                        key->key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
            return true;
        }
        // An open edit has already had the key: its delegate commits it.
        return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    }
};

}  // namespace

void take_grid_keys(QAbstractItemView* table) { table->installEventFilter(new GridKeys(table)); }

}  // namespace halvane
