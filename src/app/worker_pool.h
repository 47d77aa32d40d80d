// A pool of worker processes: copies of the application's own executable in
// their worker role (worker_protocol.h), each fed by a thread of the pool.
//
// Each process runs one job at a time. A process starts with the first job of
// its slot, runs the pool's initializer job once, and is used for the jobs
// that follow. A job that outlives its time-out has its process killed, and
// a job whose process dies (a crash, an out-of-memory kill) fails with
// `worker_lost`; either way the slot starts a fresh process, initialised
// again, for its next job. A program that cannot be started breaks the pool,
// and so does a process that dies when the pool is made to break on one:
// every job in progress or queued then fails, the other processes are
// killed and further submissions are refused. A
// shut-down that cancels asks every process to terminate and kills those
// still there after one shared grace of TERMINATE_GRACE, so nothing keeps
// computing after a stop. Every process ends with the thread that started
// it and watches its parent, so none outlives the pool or the application.
#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/job_pool.h"

namespace halvane::worker {

// What a pool does when one of its processes dies during a job.
enum class WorkerDeath {
    replace,     // the job fails with `worker_lost`; a fresh process takes the next job
    break_pool,  // every job fails and the pool refuses further work
};

class WorkerPool : public JobPool {
public:
    // `processes` (at least 1) slots; `initializer` (a job name, empty for
    // none) is run with `initializer_input` once in every process before its
    // first job. `program` is the executable to start (the running
    // application's own when empty).
    WorkerPool(int processes, std::string initializer = {}, Json initializer_input = {}, QString program = {},
               WorkerDeath on_death = WorkerDeath::replace);
    // Shuts down, cancelling, and waits.
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int size() const override { return static_cast<int>(slots_.size()); }
    Ticket submit(const std::string& job, const Json& input, std::chrono::milliseconds timeout) override;
    std::vector<Outcome> wait_any(const std::vector<Ticket>& tickets, std::chrono::milliseconds timeout) override;
    int cancel(const std::vector<Ticket>& tickets) override;
    void shutdown(bool wait, bool cancel) override;

    // Whether the pool broke (a process could not be started, or died when
    // the pool breaks on that).
    bool broken() const;

    // What a cancelling shut-down leaves the processes to end by themselves.
    static constexpr std::chrono::milliseconds TERMINATE_GRACE{3000};

    // Failure texts of jobs that did not run to their end.
    static constexpr const char* CANCELLED_TEXT = "計算を取り消しました";
    static constexpr const char* BROKEN_TEXT = "ほかのワーカープロセスが異常終了したため、計算を打ち切りました";

private:
    struct Task {
        Ticket ticket = 0;
        std::string job;
        Json input;
        std::chrono::milliseconds timeout{0};
    };

    void slot_loop();
    // Under mutex_: fails every queued job.
    void cancel_queue_locked(const std::string& failure, bool cancelled);
    Outcome& finish_locked(Ticket ticket, std::optional<Json> result, std::string failure, bool cancelled = false);

    const std::string initializer_;
    const Json initializer_input_;
    const QString program_;
    const WorkerDeath on_death_;

    mutable std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable job_done_;
    std::deque<Task> queue_;
    std::map<Ticket, Outcome> finished_;
    Ticket next_ticket_ = 1;
    bool closed_ = false;
    bool broken_ = false;
    // Read by the slots' cancel tests while a job runs.
    std::atomic<bool> killing_{false};
    // When a cancelling shut-down kills the processes still there.
    std::atomic<std::chrono::steady_clock::time_point> kill_at_{};

    std::mutex join_mutex_;
    std::vector<std::thread> slots_;
};

}  // namespace halvane::worker
