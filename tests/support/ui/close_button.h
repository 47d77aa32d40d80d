// The two ways a user asks a dialog to go away: Escape, and the close button
// in its title bar. That button makes the window system ask the window to
// close, which reaches the widget as a spontaneous close event (a close from
// QWidget::close is not spontaneous).
#pragma once

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace halvane::testing {

enum class PutAway { Escape, CloseButton };

inline const char* put_away_name(PutAway way) { return way == PutAway::Escape ? "Escape" : "close button"; }

// False when the widget has no window of its own to close.
inline bool ask_to_put_away(QWidget& dialog, PutAway way) {
    if (way == PutAway::Escape) {
        QTest::keyClick(&dialog, Qt::Key_Escape);
        return true;
    }
    if (!dialog.windowHandle()) return false;
    QCloseEvent close;
    QCoreApplication::sendEvent(dialog.windowHandle(), &close);
    return true;
}

}  // namespace halvane::testing
