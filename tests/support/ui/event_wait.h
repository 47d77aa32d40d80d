// Serves the event loop (queued signals of worker threads among them) until
// a condition holds or the time is up.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <functional>

#include "support/condition_wait.h"

namespace halvane::testing {

// True when `done` came to hold within `limit`.
inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = EVENTUAL) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// The window of `widget` on screen (exposed), or made the active window,
// within the limit of a wait; QTest's own limit (5 s) is passed on a busy
// machine while the window system is still on its way.
inline bool window_exposed(QWidget* widget) { return QTest::qWaitForWindowExposed(widget, EVENTUAL_MS); }
inline bool window_active(QWidget* widget) { return QTest::qWaitForWindowActive(widget, EVENTUAL_MS); }

// QTest::qWaitFor (the event loop served, objects whose deletion was asked
// for deleted) within the limit of a wait, for the tests that wait so.
template <class Done>
bool eventually(Done done) {
    return QTest::qWaitFor(done, EVENTUAL_MS);
}

// Serves what the event loop holds, as it does before the window is painted
// next: the layout requests a changed text posts (where the language manager
// treats the new text), one level after another, and the events and queued
// signals waiting beside them, pass after pass until a pass finds nothing
// (a result that arrives during a pass has its text treated in the next).
// A wait for a condition ends in the middle of such a chain when the signals
// that make it hold arrive together (a result and the end of its thread, on
// a busy machine): what a window shows is read after this. Timers that keep
// ticking end it after a few dozen passes.
inline void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QEventLoop passes;
    for (int pass = 0; pass < 40 && passes.processEvents(); ++pass) {
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

}  // namespace halvane::testing
