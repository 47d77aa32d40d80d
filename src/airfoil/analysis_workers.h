// The worker threads of the airfoil catalogue: one analysis of one airfoil
// (by the external program XFOIL or a built-in theory), and the sequential
// batches that analyse every catalogue airfoil in turn and store each run.
//
// Every worker is a QThread built for one run and started once. It reports
// by queued signals: a single analysis with progress and then exactly one of
// completed (the outcome, which the caller stores) or failed (the text); a
// batch with progress, one case_error per failed case and exactly one
// completed with its summary, whatever goes wrong outside a case. stop() may
// be called from any thread at any time: an XFOIL child in progress is
// killed at once, a theory stops before its next angle. A single analysis
// also gives up after its time-out.
#pragma once

#include <QThread>

#include <Eigen/Core>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "airfoil/database.h"
#include "airfoil/theory_result.h"
#include "airfoil/xfoil_analysis.h"

namespace halvane::airfoil_database_main {

// The XFOIL case a worker runs, reachable from another thread to end it.
class ActiveCase {
public:
    // The case while it lives; closing it (at the end of scope) lets
    // abort() reach nothing.
    class Held {
    public:
        Held(ActiveCase& owner, std::shared_ptr<xfoil::CancellableAnalysis> analysis);
        ~Held();
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        xfoil::CancellableAnalysis* operator->() const { return analysis_.get(); }

    private:
        ActiveCase& owner_;
        std::shared_ptr<xfoil::CancellableAnalysis> analysis_;
    };

    Held open(const std::string& exe, const xfoil::SessionOptions& options);
    // Any thread: ends the child of the open case, if there is one.
    void abort();

private:
    std::mutex mutex_;
    std::shared_ptr<xfoil::CancellableAnalysis> case_;
};

// ------------------------------------------------------------ single analysis

// What one finished analysis hands back for storing.
struct AnalysisOutcome {
    RunSettings settings;  // the conditions the store files (with the settings key of a theory)
    std::variant<xfoil::RunResult, TheoryResult> result;
    std::string executable;  // the program or engine file that ran
    std::string solver_name;
    std::string solver_version;

    int converged_count() const;
    int requested_count() const;
    // Why the store files this run as failed (the sweep's own failure, or no
    // converged point); empty for a run filed as completed or aborted.
    std::string failure() const;
    // Stores the run under the airfoil; returns the new run's id.
    int64_t save(const std::filesystem::path& db_path, int64_t airfoil_id) const;
};

// Longest run of a single analysis before it is given up.
inline constexpr std::chrono::seconds SINGLE_ANALYSIS_TIMEOUT{600};

class SingleAnalysisWorker : public QThread {
    Q_OBJECT

public:
    // Any thread: ends the run as soon as the engine allows; the worker then
    // reports failed with "<solver>の解析を停止しました".
    void stop();
    bool stop_requested() const { return stop_.load(); }
    // Before start(): the longest run.
    void set_timeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

    const std::string name;
    const Eigen::MatrixX2d coords;
    const Json settings;

signals:
    void progress(int step, int steps, const QString& message);
    void completed(std::shared_ptr<const halvane::airfoil_database_main::AnalysisOutcome> outcome);
    void failed(const QString& message);

protected:
    SingleAnalysisWorker(std::string name, Eigen::MatrixX2d coords, Json settings);
    void run() final;
    // The analysis; `cancelled` answers true after a stop or the time-out.
    virtual AnalysisOutcome compute(const ProgressFn& progress, const CancelFn& cancelled) = 0;
    // Ends a child process in progress (any thread).
    virtual void abort_child() {}
    // The method named in the stop message.
    virtual std::string method_name() const = 0;

private:
    void watch(std::chrono::steady_clock::time_point deadline);

    std::atomic<bool> stop_{false};
    std::atomic<bool> timed_out_{false};
    std::chrono::milliseconds timeout_{SINGLE_ANALYSIS_TIMEOUT};
    std::mutex watch_mutex_;
    std::condition_variable watch_wake_;
    bool finished_ = false;
};

// One XFOIL sweep of one airfoil: the settings map of the analysis dialog,
// the program found from `exe_path` (FileNotFound
// "propeller/xfoil.exe が見つかりません" when there is none).
class AnalysisWorker : public SingleAnalysisWorker {
    Q_OBJECT

public:
    AnalysisWorker(std::string name, Eigen::MatrixX2d coords, Json settings, std::optional<std::string> exe_path,
                   xfoil::SessionOptions options = {});

    const std::optional<std::string> exe_path;

protected:
    AnalysisOutcome compute(const ProgressFn& progress, const CancelFn& cancelled) override;
    void abort_child() override;
    std::string method_name() const override { return xfoil::SOLVER_NAME; }

private:
    xfoil::SessionOptions options_;
    ActiveCase active_;
};

// One run of a built-in theory; `settings_key` is stored with the run.
class TheoryWorker : public SingleAnalysisWorker {
    Q_OBJECT

public:
    TheoryWorker(std::shared_ptr<const TheoryEngine> engine, std::string name, Eigen::MatrixX2d coords,
                 Json settings, std::optional<std::string> settings_key = std::nullopt);

    const std::shared_ptr<const TheoryEngine> engine;
    const std::optional<std::string> settings_key;

protected:
    AnalysisOutcome compute(const ProgressFn& progress, const CancelFn& cancelled) override;
    std::string method_name() const override { return engine->solver_name(); }
};

// ------------------------------------------------------------ batches

// The summary a batch's completed carries.
struct BatchSummary {
    int done = 0;     // cases finished: skipped, stored, failed or cut short
    int total = 0;    // cases planned
    int saved = 0;
    int skipped = 0;  // a matching completed run was stored
    int errors = 0;   // cases that failed while no stop was requested
    bool stopped = false;
    // The parallelism requested (parallel batches; 0 for the sequential one).
    int workers = 0;
    // The failure outside a case that ended the batch early; empty otherwise.
    std::string failure;
};

// The loop shared by the sequential batches: every catalogue airfoil in name
// order, each of its cases in turn.
class SequentialBatchWorker : public QThread {
    Q_OBJECT

public:
    // Any thread; sets the stop flag and ends a case in progress.
    virtual void stop();
    bool stop_requested() const { return stop_.load(); }

    const std::filesystem::path db_path;
    const Json settings;

signals:
    void progress(int done, int total, const QString& message);
    void case_error(const QString& message);
    void completed(const halvane::airfoil_database_main::BatchSummary& summary);

protected:
    SequentialBatchWorker(std::filesystem::path db_path, Json settings);
    void run() final;

    // Number of cases of each airfoil.
    virtual int cases_per_airfoil() const = 0;
    // The stored-run test of case `index` of an airfoil.
    virtual bool stored(int64_t airfoil_id, int index) const = 0;
    // The case's part of the messages ("<name> / Re=5e+04", or the name).
    virtual std::string case_label(const std::string& name, int index) const = 0;
    // The error message's prefix ("<file> / Re=50000", or the file name).
    virtual std::string error_label(const std::string& filename, int index) const = 0;
    virtual std::string running_text() const = 0;
    // Runs the case and, unless a stop came meanwhile, stores it; true when
    // stored. Errors are thrown, also after storing a run that a failure
    // ended early.
    virtual bool run_case(int64_t airfoil_id, const std::string& name, const Eigen::MatrixX2d& coords,
                          int index) = 0;

    std::atomic<bool> stop_{false};
};

// The XFOIL batch over every airfoil and every Reynolds number of the
// settings' "reynolds_values"; one child process at a time.
class BatchWorker : public SequentialBatchWorker {
    Q_OBJECT

public:
    BatchWorker(std::filesystem::path db_path, std::string exe, Json settings, xfoil::SessionOptions options = {});
    void stop() override;

    const std::string exe;

protected:
    int cases_per_airfoil() const override;
    bool stored(int64_t airfoil_id, int index) const override;
    std::string case_label(const std::string& name, int index) const override;
    std::string error_label(const std::string& filename, int index) const override;
    std::string running_text() const override { return "解析中: "; }
    bool run_case(int64_t airfoil_id, const std::string& name, const Eigen::MatrixX2d& coords, int index) override;

private:
    double reynolds(int index) const;
    Json case_settings(int index) const;

    xfoil::SessionOptions options_;
    ActiveCase active_;
};

// The batch of one theory, one case per airfoil. `conditions` are the values
// (and settings key) the engine records for `settings`: what the stored-run
// test compares.
class TheoryBatchWorker : public SequentialBatchWorker {
    Q_OBJECT

public:
    TheoryBatchWorker(std::filesystem::path db_path, std::shared_ptr<const TheoryEngine> engine, Json settings,
                      RunSettings conditions, std::string running_text);

    const std::shared_ptr<const TheoryEngine> engine;
    const RunSettings conditions;

protected:
    int cases_per_airfoil() const override { return 1; }
    bool stored(int64_t airfoil_id, int index) const override;
    std::string case_label(const std::string& name, int) const override { return name; }
    std::string error_label(const std::string& filename, int) const override { return filename; }
    std::string running_text() const override { return running_text_; }
    bool run_case(int64_t airfoil_id, const std::string& name, const Eigen::MatrixX2d& coords, int index) override;

private:
    std::string running_text_;
};

// ------------------------------------------------------------ Reynolds list

// The Reynolds numbers of a batch: ";" counts as ",", pieces empty after
// trimming are ignored, each other piece must be a whole decimal number
// (InvalidValue naming the piece), repeats go, the rest ascending; none left,
// or one outside 1,000 ... 1,000,000,000: InvalidValue
// "Reynolds数は1,000～1,000,000,000で指定してください".
std::vector<double> parse_reynolds_values(const std::string& text);

}  // namespace halvane::airfoil_database_main

Q_DECLARE_METATYPE(std::shared_ptr<const halvane::airfoil_database_main::AnalysisOutcome>)
Q_DECLARE_METATYPE(halvane::airfoil_database_main::BatchSummary)
