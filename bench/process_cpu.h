// The processor time of the whole process (every thread, the OpenGL driver's
// too) and a wait that keeps the event loop running: what the idle
// benchmarks measure a window with.
#pragma once

#include <QEventLoop>
#include <QTimer>

#include <ctime>

namespace halvane::bench {

inline double process_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

inline void run_event_loop_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace halvane::bench
