// Serves the event loop (queued signals of worker threads among them) until
// a condition holds or the time is up.
#pragma once

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <functional>

namespace halvane::testing {

// True when `done` came to hold within `limit`.
inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::minutes(2)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace halvane::testing
