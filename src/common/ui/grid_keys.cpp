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

bool ctrl_tab(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) && (key.modifiers() & Qt::ControlModifier);
}

bool forward(const QKeyEvent& key) { return key.key() == Qt::Key_Tab && !(key.modifiers() & Qt::ShiftModifier); }

// Watches the table, its viewport and each widget the viewport is given: a
// cell's open edit, or a widget of its own. An edit's delegate takes Tab
// whatever the modifiers, for the next cell, and its filter goes on the edit
// after this one, so it would see the keys first: this one moves itself in
// front each time the edit is shown, by when the delegate's is in place.
class GridKeys : public QObject {
public:
    explicit GridKeys(QAbstractItemView* table) : QObject(table), _table(table), _viewport(table->viewport()) {
        table->installEventFilter(this);
        _viewport->installEventFilter(this);
        for (QObject* child : _viewport->children()) {
            if (child->isWidgetType()) child->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _table) return _table_key(event);
        if (watched == _viewport) {
            if (event->type() != QEvent::ChildAdded) return false;
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) child->installEventFilter(this);
            return false;
        }
        if (event->type() == QEvent::Show) watched->installEventFilter(this);
        if (event->type() != QEvent::KeyPress || !ctrl_tab(*static_cast<const QKeyEvent*>(event))) return false;
        // The edit commits as the focus leaves it, as on a click elsewhere.
        leave_table(_table, forward(*static_cast<const QKeyEvent*>(event)));
        return true;
    }

private:
    bool _table_key(QEvent* event) const {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (ctrl_tab(*key)) {
            leave_table(_table, forward(*key));
            return true;
        }
        // An open edit has already had the key: its delegate commits it.
        return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    }

    QAbstractItemView* _table;
    // Kept, not asked of the table: the table's children, this filter and the
    // viewport among them, are deleted once it is no longer a view, and the
    // viewport's last events still come here.
    QWidget* _viewport;
};

}  // namespace

void take_grid_keys(QAbstractItemView* table) { new GridKeys(table); }

}  // namespace halvane
