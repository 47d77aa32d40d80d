// A pool of workers that run named jobs, JSON in and JSON out, side by side.
//
// The application's pool (app/worker_pool.h) runs each job in one of its
// worker processes (copies of the application's own executable); a caller
// that only knows this interface never depends on how the workers are made.
// Jobs are submitted one at a time and give a ticket; the caller waits for
// the first of several tickets to finish and collects each outcome once.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/json_text.h"

namespace halvane {

// A submission to a pool that has been shut down, or that broke (a worker
// could not be started or, in a pool made to break on it, ended abnormally).
class PoolClosed : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "PoolClosed"; }
};

class JobPool {
public:
    using Ticket = std::uint64_t;

    // How one job ended: its result, or the text of the failure that
    // prevented it (an error the job raised, a worker that ended or timed
    // out, a job cancelled by the shut-down).
    struct Outcome {
        Ticket ticket = 0;
        std::optional<Json> result;
        std::string failure;
        // Dropped or ended by a cancelling shut-down (not by a failure).
        bool cancelled = false;
        // The worker running the job ended without answering (a crash, a
        // kill); the pool goes on with a fresh worker, so the job may be
        // submitted again.
        bool worker_lost = false;
    };

    virtual ~JobPool() = default;

    // Number of workers.
    virtual int size() const = 0;

    // Queues the job `job` with `input`; a job still running after `timeout`
    // has its worker ended and fails. PoolClosed once the pool has been shut
    // down or has broken.
    virtual Ticket submit(const std::string& job, const Json& input, std::chrono::milliseconds timeout) = 0;

    // Waits until at least one of `tickets` has finished or `timeout` has
    // passed and returns the outcomes of those finished by then. Each outcome
    // is handed out once.
    virtual std::vector<Outcome> wait_any(const std::vector<Ticket>& tickets, std::chrono::milliseconds timeout) = 0;

    // Drops those of `tickets` that have not started, each with a cancelled
    // outcome; jobs in progress go on. Returns the number dropped.
    virtual int cancel(const std::vector<Ticket>& tickets) = 0;

    // Stops accepting jobs. With `cancel`, queued jobs are dropped and jobs
    // in progress are ended (their workers are asked to end and killed when
    // they have not after a short grace), each with a failed outcome. With
    // `wait`, returns once every worker has ended; jobs in progress finish
    // first unless cancelled. May be called more than once and from any
    // thread.
    virtual void shutdown(bool wait, bool cancel) = 0;
};

}  // namespace halvane
