// Waiting, off the event loop, for a condition that another thread or
// process makes true: the one place where tests poll. A test states what it
// waits for, never how long something takes; the limit only keeps a broken
// build from hanging and is never a measurement.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace halvane::testing {

// The limit of every wait for something that comes true in the end (a window
// on screen, a worker's result, a process gone): a sanitised build beside a
// whole parallel run of the suite goes many times slower than on a quiet
// machine, and a wait that ends before its condition fails a sound test.
inline constexpr std::chrono::milliseconds EVENTUAL{std::chrono::minutes(2)};
inline constexpr int EVENTUAL_MS = static_cast<int>(EVENTUAL.count());

// True when `done` came to hold within `limit` (checked every millisecond).
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = EVENTUAL) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Holds a fake worker until `released` holds (a stop request, a test's
// release): stands for work that lasts as long as the test needs it to.
inline void hold_until(const std::function<bool()>& released) { (void)wait_until(released, std::chrono::hours(24)); }

}  // namespace halvane::testing
