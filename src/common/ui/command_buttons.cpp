#include "common/ui/command_buttons.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPushButton>

namespace halvane {

namespace {

// Presses the button it watches on Return or the keypad's Enter with no
// other modifier; the key goes no further.
class OwnEnter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        static_cast<QPushButton*>(watched)->click();
        return true;
    }
};

}  // namespace

void take_own_enter_only(QPushButton* button) {
    button->setAutoDefault(false);
    button->installEventFilter(new OwnEnter(button));
}

}  // namespace halvane
