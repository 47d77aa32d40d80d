#include "app/worker_pool.h"

#include <algorithm>

#include "app/worker_protocol.h"
#include "common/error_message.h"

namespace halvane::worker {

WorkerPool::WorkerPool(int processes, std::string initializer, Json initializer_input, QString program,
                       WorkerDeath on_death)
    : initializer_(std::move(initializer)),
      initializer_input_(std::move(initializer_input)),
      program_(std::move(program)),
      on_death_(on_death) {
    const int n = std::max(1, processes);
    slots_.reserve(static_cast<size_t>(n));
    try {
        for (int i = 0; i < n; ++i) slots_.emplace_back([this] { slot_loop(); });
    } catch (...) {
        shutdown(true, true);
        throw;
    }
}

WorkerPool::~WorkerPool() { shutdown(true, true); }

bool WorkerPool::broken() const {
    std::lock_guard lock(mutex_);
    return broken_;
}

JobPool::Ticket WorkerPool::submit(const std::string& job, const Json& input, std::chrono::milliseconds timeout) {
    std::lock_guard lock(mutex_);
    if (closed_) throw PoolClosed(broken_ ? BROKEN_TEXT : "ワーカープロセスのプールは終了しています");
    const Ticket ticket = next_ticket_++;
    queue_.push_back(Task{ticket, job, input, timeout});
    work_ready_.notify_one();
    return ticket;
}

std::vector<JobPool::Outcome> WorkerPool::wait_any(const std::vector<Ticket>& tickets,
                                                   std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const auto any_finished = [&] {
        return std::any_of(tickets.begin(), tickets.end(), [&](Ticket t) { return finished_.count(t) > 0; });
    };
    job_done_.wait_for(lock, timeout, any_finished);
    std::vector<Outcome> out;
    for (Ticket t : tickets) {
        auto it = finished_.find(t);
        if (it == finished_.end()) continue;
        out.push_back(std::move(it->second));
        finished_.erase(it);
    }
    return out;
}

int WorkerPool::cancel(const std::vector<Ticket>& tickets) {
    std::lock_guard lock(mutex_);
    int dropped = 0;
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (std::find(tickets.begin(), tickets.end(), it->ticket) == tickets.end()) {
            ++it;
            continue;
        }
        finish_locked(it->ticket, std::nullopt, CANCELLED_TEXT, true);
        it = queue_.erase(it);
        ++dropped;
    }
    return dropped;
}

void WorkerPool::shutdown(bool wait, bool cancel) {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        if (cancel && !killing_) {
            kill_at_ = std::chrono::steady_clock::now() + TERMINATE_GRACE;
            killing_ = true;
            cancel_queue_locked(CANCELLED_TEXT, true);
        }
        work_ready_.notify_all();
    }
    if (!wait) return;
    std::lock_guard join(join_mutex_);
    for (std::thread& slot : slots_) {
        if (slot.joinable()) slot.join();
    }
}

void WorkerPool::cancel_queue_locked(const std::string& failure, bool cancelled) {
    for (Task& task : queue_) finish_locked(task.ticket, std::nullopt, failure, cancelled);
    queue_.clear();
}

JobPool::Outcome& WorkerPool::finish_locked(Ticket ticket, std::optional<Json> result, std::string failure,
                                            bool cancelled) {
    Outcome& outcome = finished_[ticket] = Outcome{ticket, std::move(result), std::move(failure), cancelled};
    job_done_.notify_all();
    return outcome;
}

void WorkerPool::slot_loop() {
    // The process belongs to this thread: it ends when the thread ends.
    WorkerProcess process(program_);
    process.cancel_kill_time = [this] { return kill_at_.load(); };
    bool initialised = false;
    const auto cancelled = [this] { return killing_.load(); };
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            work_ready_.wait(lock, [this] { return closed_ || !queue_.empty(); });
            if (queue_.empty()) break;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        std::optional<Json> result;
        std::string failure;
        bool lost = false;
        bool unstartable = false;
        bool dropped = false;
        try {
            if (!process.running()) {
                initialised = false;
                // Only this start tells a program that cannot be started: a
                // job's own FileNotFound (a missing input file) comes back
                // with the same kind and fails that job alone.
                try {
                    process.start();
                } catch (const FileNotFound&) {
                    unstartable = true;
                    throw;
                }
            }
            if (!initialised && !initializer_.empty()) process.run(initializer_, initializer_input_, cancelled);
            initialised = true;
            const long long ms = task.timeout.count();
            result = process.run(task.job, task.input, cancelled, ms > 0 ? static_cast<int>(std::min(ms, 0x7fffffffLL)) : -1);
        } catch (const WorkerLost& e) {
            failure = e.what();
            lost = true;
        } catch (const Cancelled& e) {
            failure = e.what();
        } catch (const std::exception& e) {
            failure = error_message(e);
        }
        const bool breaks = unstartable || (lost && on_death_ == WorkerDeath::break_pool);
        std::lock_guard lock(mutex_);
        if (breaks && !broken_) {
            broken_ = true;
            closed_ = true;
            killing_ = true;  // the other processes are killed at once
            cancel_queue_locked(BROKEN_TEXT, false);
            work_ready_.notify_all();
            lost = false;
        } else if (!result && killing_) {
            // Ended by the shut-down, however the process went.
            failure = broken_ ? BROKEN_TEXT : CANCELLED_TEXT;
            dropped = !broken_;
            lost = false;
        }
        Outcome& outcome = finish_locked(task.ticket, std::move(result), std::move(failure), dropped);
        outcome.worker_lost = lost;
    }
    if (killing_) {
        process.end(kill_at_.load());
    } else {
        process.stop(3000);
    }
}

}  // namespace halvane::worker
