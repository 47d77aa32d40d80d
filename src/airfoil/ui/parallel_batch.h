// The parallel batch analysis of every catalogue airfoil: one queue of cases
// (airfoil x Reynolds number for XFOIL, one per airfoil for a theory) taken
// in turn by several workers, every finished run stored in the catalogue.
//
// XFOIL cases run on thread workers, one child process per case, each case
// given up after its time-out. Theory cases are computed by a pool of worker
// processes (the application's own executable) and stored here, in the
// application's process. The runner lives on the GUI thread; its workers
// report each case by queued signals, and `finished` comes exactly once.
#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>

#include <Eigen/Core>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "airfoil/analysis_workers.h"
#include "airfoil/database.h"
#include "common/job_pool.h"

namespace halvane::airfoil_view {

using Path = std::filesystem::path;
using airfoil_database_main::ActiveCase;
using airfoil_database_main::AnalysisOutcome;
using airfoil_database_main::BatchSummary;

// Give-up time of an XFOIL case of up to 100 angles; longer sweeps get the
// same time for every further 100 angles.
inline constexpr double CASE_TIMEOUT_S = 90.0;
// Give-up time of a theory case in its worker process.
inline constexpr std::chrono::seconds THEORY_CASE_TIMEOUT{600};
// Coordinates kept by the runner before its cache is emptied.
inline constexpr size_t COORD_CACHE_LIMIT = 64;
// Failure messages kept by the runner.
inline constexpr size_t ERROR_LIMIT = 1000;

// The give-up time of an XFOIL case with these settings (alpha_start,
// alpha_end, alpha_step).
std::chrono::milliseconds xfoil_case_timeout(const Json& settings);

// What the batch needs of the catalogue. `standard()` reaches the catalogue
// store and the XFOIL driver; tests put stand-ins in its place.
struct BatchCatalogue {
    std::function<std::vector<database::AirfoilSummary>(const Path& db_path)> all_airfoils;
    // The airfoil's coordinates; no rows for an unknown id.
    std::function<Eigen::MatrixX2d(const Path& db_path, int64_t airfoil_id)> coordinates;
    // Whether a completed run of the airfoil with these conditions is stored
    // under the solver name.
    std::function<bool(const Path& db_path, int64_t airfoil_id, const RunSettings& conditions,
                       const std::string& solver_name)>
        analysis_exists;
    // Stores a run (under the catalogue's write lock).
    std::function<void(const Path& db_path, int64_t airfoil_id, const AnalysisOutcome& outcome)> save_analysis;
    // Stores several runs together (database::save_analyses: one check of
    // the file, one transaction) and gives, for each, the failure that kept
    // it out (null when stored). Null: each run goes through save_analysis.
    std::function<std::vector<std::exception_ptr>(
        const Path& db_path, const std::vector<std::pair<int64_t, const AnalysisOutcome*>>& runs)>
        save_analyses;
    // One XFOIL sweep of one case; the analysis is held in `active` while it
    // runs so that it can be aborted from another thread.
    std::function<AnalysisOutcome(const std::string& exe, const std::string& name, const Eigen::MatrixX2d& coords,
                                  const Json& settings, const CancelFn& cancelled, ActiveCase& active)>
        run_xfoil;
    // A pool of `processes` worker processes whose initializer gets
    // `paths`; null while the application has installed none.
    std::function<std::unique_ptr<JobPool>(int processes, const std::vector<std::string>& paths)> make_pool;

    static BatchCatalogue standard();
    // standard() with these XFOIL session options (time-outs, display).
    static BatchCatalogue standard_with(const xfoil::SessionOptions& options);
};

// The pool factory of standard(): the application installs the pool of its
// own executable at start-up.
using PoolFactory = std::function<std::unique_ptr<JobPool>(int processes, const std::vector<std::string>& paths)>;
void set_pool_factory(PoolFactory factory);

// The engine keys the parallel batch runs.
bool parallel_batch_supports(const std::string& solver_key);

struct BatchCase {
    int64_t airfoil_id = 0;
    std::string name;
    Json settings;  // for XFOIL with "reynolds" and without "reynolds_values"
    std::string label;  // for messages: the name marked as the user's (user_part), the Reynolds number
};

class ParallelBatchRunner;

// What the runner needs of a worker: the three signals and abort.
class BatchWorkerThread : public QThread {
    Q_OBJECT

public:
    explicit BatchWorkerThread(ParallelBatchRunner& runner, QObject* parent = nullptr)
        : QThread(parent), runner(runner) {}
    // Any thread: cancels the work in flight.
    virtual void abort() = 0;

    ParallelBatchRunner& runner;

signals:
    void caseDone(const QString& message, bool saved);
    void caseError(const QString& message);
    void workerDone();
};

// Thread worker: one XFOIL child process per case.
class ThreadBatchWorker : public BatchWorkerThread {
    Q_OBJECT

public:
    using BatchWorkerThread::BatchWorkerThread;
    void abort() override;

protected:
    void run() override;

private:
    void _run_case(const BatchCase& c);
    // The give-up timer's action.
    void give_up();

    ActiveCase active_;
    std::atomic<bool> timed_out_{false};
};

// Process worker: feeds the pool of worker processes, stores the results.
class ProcessBatchWorker : public BatchWorkerThread {
    Q_OBJECT

public:
    using BatchWorkerThread::BatchWorkerThread;
    ~ProcessBatchWorker() override;
    void abort() override;

protected:
    void run() override;

private:
    // Stores the results of one wait together and reports every case.
    void _collect(const std::vector<std::pair<JobPool::Outcome, std::optional<BatchCase>>>& finished);
    // Reports the pending cases and every case still queued as failed.
    void _fail_all(const std::map<JobPool::Ticket, BatchCase>& pending, const std::string& reason);
    // Takes the pool out of the shared slot (either side).
    std::shared_ptr<JobPool> take_pool();

    std::mutex pool_mutex_;
    std::shared_ptr<JobPool> pool_;
};

class ParallelBatchRunner : public QObject {
    Q_OBJECT

public:
    // Reads the airfoil list and builds the queue; store failures and an
    // XFOIL settings map without "reynolds_values" leave the constructor.
    ParallelBatchRunner(BatchCatalogue app, Path db_path, std::string solver_key, const Json& settings,
                        std::optional<std::string> exe, int n_workers, QObject* parent = nullptr);
    ~ParallelBatchRunner() override;

    // GUI thread. Connect progress and finished first: without cases
    // finished is emitted here.
    void start();
    // Asks the batch to end early; neither waits nor emits.
    void stop();
    // Waits up to `ms` for each worker thread in turn.
    void wait(int ms = 10000);
    bool running() const;
    // Before start(): every XFOIL case is given up after `timeout` instead
    // of xfoil_case_timeout() of its settings.
    void set_xfoil_case_timeout(std::chrono::milliseconds timeout) { _xfoil_case_timeout = timeout; }
    // The give-up time of an XFOIL case.
    std::chrono::milliseconds xfoil_case_timeout_of(const BatchCase& c) const {
        return _xfoil_case_timeout.value_or(xfoil_case_timeout(c.settings));
    }

    // Worker threads.
    std::optional<BatchCase> next_case();
    // Shared with the cache: callers do not change it.
    std::shared_ptr<const Eigen::MatrixX2d> coordinates(int64_t airfoil_id);
    bool case_exists(const BatchCase& c) const;

    const BatchCatalogue app;
    const Path db_path;
    const std::string solver_key;
    const std::optional<std::string> exe;
    const int n_workers;
    std::atomic<bool> stopped{false};

    int total = 0;
    int done = 0;
    int saved = 0;
    int skipped = 0;
    // The newest ERROR_LIMIT failure messages, and the number of failures
    // (every failed case, however many messages are kept).
    std::vector<QString> errors;
    int failures = 0;

    const std::vector<BatchCase>& cases() const { return _cases; }
    int worker_count() const { return static_cast<int>(_workers.size()); }

signals:
    void progress(int done, int total, const QString& message);
    void finished(const halvane::airfoil_database_main::BatchSummary& summary);

private:
    BatchSummary _summary() const;
    void _build_cases(const Json& settings);
    void _on_case_done(const QString& message, bool saved);
    void _on_case_error(const QString& message);
    void _on_worker_done();

    mutable std::mutex _lock;
    std::map<int64_t, std::shared_ptr<const Eigen::MatrixX2d>> _coord_cache;
    std::vector<BatchCase> _cases;
    size_t _index = 0;
    std::optional<std::chrono::milliseconds> _xfoil_case_timeout;
    std::vector<QPointer<BatchWorkerThread>> _workers;
    int _alive = 0;
    bool _finished = false;
};

}  // namespace halvane::airfoil_view
