// Only one heavy parallel job at a time.
//
// Three computations keep every processor busy: the batch analysis of all
// airfoils (the airfoil analysis page), the automatic airfoil selection with
// its genetic maximum-distance search (the automatic calculation window) and
// the genetic pilot optimisation. A starter asks `refuse_if_busy` before it
// starts; when another of the three runs, the user is told which one and how
// to stop it, and the starter does not start.
//
// The rule keeps no state: it reads the main window's analysis page and the
// worker registries of the two job modules. A registry comes into existence
// when its module first uses it, so asking whether a job runs never brings
// that module into use.
#pragma once

#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <optional>
#include <set>
#include <vector>

class QMainWindow;
class QWidget;

namespace halvane {

// A module's own collection of worker threads, in registration order. A
// worker whose Qt object has been destroyed reads as absent.
class WorkerCollection {
public:
    // Appends the worker unless it is already held.
    void add(QThread* worker);
    void remove(QThread* worker);
    bool contains(const QThread* worker) const;
    // A copy, for walking while workers come and go.
    std::vector<QPointer<QThread>> snapshot() const;
    // The first held worker whose thread is running; null when there is none.
    QThread* first_running() const;
    void clear();
    size_t size() const { return workers_.size(); }
    bool empty() const { return workers_.empty(); }

private:
    std::vector<QPointer<QThread>> workers_;
};

// A worker thread of the automatic-calculation search: its progress comes
// through `advanced`, its ranking once the thread has finished.
class SearchWorker : public QThread {
    Q_OBJECT

public:
    using QThread::QThread;

    // Distance (m) of the best-ranked candidate; nothing when the search
    // ranked none. Read after the thread has finished.
    virtual std::optional<double> best_distance_m() const = 0;
    // Why the search failed; nothing when it did not. Read after the thread
    // has finished.
    virtual std::optional<QString> failure() const { return std::nullopt; }
    // True once run() has returned: a display that takes the worker over
    // after that has missed its `finished` and must report the end itself.
    bool ended() const { return ended_.load(); }

signals:
    void advanced(int done, int total, const QString& message);

protected:
    // The last statement of run().
    void mark_ended() { ended_.store(true); }

private:
    std::atomic<bool> ended_{false};
};

enum class JobKind { Batch, Search, Optimization };

inline constexpr JobKind BATCH = JobKind::Batch;
inline constexpr JobKind SEARCH = JobKind::Search;
inline constexpr JobKind OPTIMIZATION = JobKind::Optimization;

// The label that the refusal message shows for a kind.
QString job_label(JobKind kind);

// What a batch of all airfoils reports at its end: the cases done of the
// total, and whether the user stopped it.
struct BatchSummary {
    long long done = 0;
    long long total = 0;
    bool stopped = false;
};

// What the airfoil analysis page offers the rule.
class BatchJobPage {
public:
    virtual ~BatchJobPage() = default;
    // True from the start of a batch of all airfoils until its completion
    // handler has run.
    virtual bool batch_running() const = 0;
    // Stops the batch and waits up to wait_ms (events but user input
    // served); false when it still runs then.
    virtual bool stop_batch_and_wait(int wait_ms = 60000) { return wait_ms >= 0 && !batch_running(); }
};

// What the application's main window (a QMainWindow) offers the rule.
class HeavyJobHost {
public:
    virtual ~HeavyJobHost() = default;
    // The airfoil analysis page; null when the window holds none (or the
    // page has been destroyed).
    virtual BatchJobPage* airfoil_view() const = 0;
    // Whether a search runs: the window's own attached search worker, else
    // the automatic calculation module's running search.
    virtual bool search_running() const = 0;
};

// The main window's status-bar display of a search whose window was closed.
class SearchStatusHost {
public:
    virtual ~SearchStatusHost() = default;
    // Shows the worker's progress and stop button and reports its end.
    virtual void attach_autocalc_search(SearchWorker* worker) = 0;
    // Lets go of the shown worker (which runs on) and hides the display.
    virtual void detach_autocalc_search() = 0;
};

// The search workers of the automatic calculation window. The first call
// brings the collection into existence; the window's module makes it.
WorkerCollection& active_searches();
// The same collection, or null while the search module has not been used.
WorkerCollection* active_searches_if_used();
// The first running search worker; null when none runs or the module has
// not been used.
QThread* running_search();

// Asks the running search to stop and waits up to wait_ms for it (events
// but user input served); a search that has ended is let go by `host`, or by
// the application's main window when none is given. True when no search runs
// any more.
// The search is marked with the property STOPPED_FOR_OTHER_WORK: stopped for
// the quit or for another job, not by its own stop button, it starts no
// store of its own on the way out.
bool stop_running_search(int wait_ms = 60000, SearchStatusHost* host = nullptr);
inline constexpr const char* STOPPED_FOR_OTHER_WORK = "halvane_stopped_for_other_work";

// The optimisation workers of the pilot optimisation, alike.
WorkerCollection& active_optimization_runs();
WorkerCollection* active_optimization_runs_if_used();
QThread* running_optimization();

// The first top-level widget that is the application's main window (a
// QMainWindow offering HeavyJobHost); null when there is none.
QMainWindow* job_main_window();

// The kinds running now, in the order batch, search, optimisation.
std::vector<JobKind> running_jobs();

// The refusal message naming the running job and the one to be started.
QString refusal_text(JobKind running, JobKind starting);

// True when another heavy job (of a kind other than `starting`, and within
// `only` when given) runs: the user has been told in a modal message box and
// the starter must not start. False when the starter may go ahead.
bool refuse_if_busy(QWidget* parent, JobKind starting,
                    const std::optional<std::set<JobKind>>& only = std::nullopt);

}  // namespace halvane
