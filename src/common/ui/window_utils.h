// Helpers of the windows that run long background calculations: fitting a
// large dialog to the screen, placing a job's panel in a status bar, waiting
// for a worker thread while the windows keep painting, a window's run that
// goes on without it once it has closed, and stopping every worker thread
// when the application quits.
#pragma once

#include <QPointer>
#include <QRect>
#include <QThread>

#include <functional>
#include <vector>

#include "common/ui/job_guard.h"

class QStatusBar;
class QWidget;

namespace halvane {

// Size and place of a dialog that prefers width x height on a screen whose
// usable area is `area`: no larger than the area less `margin` (but the
// screen term is never below 480 x 420), centred, its top edge at least 10
// pixels below the area's top.
QRect fitted_geometry(const QRect& area, int width, int height, int margin = 80);

// Gives the dialog its preferred size inside the usable area of its screen
// (the primary screen when it has none) and centres it there.
void fit_to_screen(QWidget* dialog, int width, int height, int margin = 80);

// A status bar holds its ordinary fields (hidden while a temporary message
// shows) before its permanent widgets, and QStatusBar places a permanent
// widget by an index over both (warning and appending for one among the
// fields). add_status_field adds an ordinary field and counts it on the
// bar; insert_first_permanent puts a widget at the left end of the
// permanent area, after the fields so counted.
void add_status_field(QStatusBar* bar, QWidget* field, int stretch = 0);
void insert_first_permanent(QStatusBar* bar, QWidget* widget);

// Runs `tell` on `owner`'s event loop once no splash screen is on screen
// (at once, from the event loop, when none is). A start keeps its events
// flowing under its splash before it shows its window: a box opened then
// would come before the window, under the splash, and hold the start until
// answered. Nothing runs when `owner` is gone first.
void after_the_splash(QObject* owner, std::function<void()> tell);

// Waits up to wait_ms for the thread to end, in 100 ms steps, processing the
// GUI thread's events except user input in between. True when the thread no
// longer runs (or no longer exists). Does not ask the thread to stop.
bool wait_for_thread(const QPointer<QThread>& thread, int wait_ms);

// Registers a module's worker collection (the automatic calculation
// window's searches when null) with the quit handler, and connects that
// handler to the application's aboutToQuit once an application exists. A
// collection is registered once however often it is passed.
void install_shutdown_guard(WorkerCollection* registry = nullptr);

// What an object that owns a worker thread does when it is destroyed: the
// worker is disconnected from `owner` and asked to stop. One that runs is
// not waited for while the event loop serves the windows: it leaves its
// owner, is held by a collection of the quit guard, and is deleted once it
// has ended on its own (a solver that never asks for the stop cannot hold
// up a closing window). Once no event loop runs any more (after the
// application has quit, when the main window goes), nothing would let it go
// later: it is waited for as the quit handler waits, STOP_WAIT_MS and then
// LAST_WAIT_MS, and handed to the stuck-worker handler if it still runs. A
// worker that has ended or never started is left to its owner.
void hand_over_running_worker(QThread* worker, QObject* owner);

// Holds a worker thread that no window owns (it has no parent and may run on
// after the window that started it has gone) in `collection`, a module's own
// that lives as long as the program, registered with the quit handler: the
// quit stops it and waits for it. Once its thread has ended it leaves the
// collection and is deleted; one that has ended already goes at once.
// Called after the window's own connections to the worker: the window then
// hears of the end before the deletion is posted, which a wait that carries
// out deletions ahead of other events (QTest's) would otherwise put first,
// dropping the notice with the worker.
void hold_until_ended(QThread* worker, WorkerCollection& collection);

// Connects `signal` of a worker to `slot` of the window that started it, for
// as long as `shown` (the window's own pointer to the worker it shows the
// run of) names that worker. A window that closes while its run goes on
// clears `shown` (let_go_of_running_worker): nothing the worker reports
// reaches the window after that, not even a report sent before the close
// and still queued, which a disconnect does not take back.
template <class Worker, class Signal, class Window, class Shown, class... Args>
QMetaObject::Connection connect_while_shown(Worker* worker, Signal signal, Window* window, const Shown& shown,
                                            void (Window::*slot)(Args...)) {
    return QObject::connect(worker, signal, window, [worker, window, &shown, slot](Args... args) {
        if (shown == worker) (window->*slot)(args...);
    });
}

// What a window whose run goes on without it does as it closes: a worker
// that still runs is cut off from `window` and `shown` is cleared, the
// worker running to its end where hold_until_ended holds it. A worker that
// has ended is kept: its last reports, on their way, end the run in the
// window as usual.
template <class Shown>
void let_go_of_running_worker(Shown& shown, QObject* window) {
    QThread* worker = shown;
    if (!worker || !worker->isRunning()) return;
    worker->disconnect(window);
    shown = nullptr;
}

// The collections registered so far, in order of first registration.
const std::vector<WorkerCollection*>& shutdown_registries();
bool shutdown_guard_installed();

// Times of the quit handler: a stop request is given `STOP_WAIT_MS` to take
// effect, and workers still running then get `LAST_WAIT_MS` more.
inline constexpr int STOP_WAIT_MS = 15000;
inline constexpr int LAST_WAIT_MS = 2000;
// The exit status of a quit that had to leave stuck workers behind: the quit
// did not end cleanly.
inline constexpr int STUCK_WORKERS_EXIT_STATUS = 3;

// The quit handler: asks every running worker of every registered collection
// to stop and waits for it, then empties the collections. Workers are never
// terminated: one may be inside a database write or hold the catalogue
// lock. When a worker still runs after both waits, the process ends through
// the stuck-worker handler instead (by default: a critical message of
// lc_workers and std::quick_exit with STUCK_WORKERS_EXIT_STATUS, which runs
// no destructors that the thread could still be using).
void stop_all(int stop_wait_ms = STOP_WAIT_MS, int last_wait_ms = LAST_WAIT_MS);

using StuckWorkerHandler = std::function<void(const std::vector<QPointer<QThread>>&)>;
// Replaces the stuck-worker handler; returns the previous one.
StuckWorkerHandler set_stuck_worker_handler(StuckWorkerHandler handler);

}  // namespace halvane
