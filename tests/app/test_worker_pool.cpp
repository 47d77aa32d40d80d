// The pool of worker processes: jobs spread over its processes, a time-out,
// a process that dies, a cancelling shut-down that leaves no process behind,
// and a theory case computed in the application's own worker process with
// the same result, bit for bit, as in this process.
#include <gtest/gtest.h>

#include <QtGlobal>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <signal.h>

#include "airfoil/airfoil_test_support.h"
#include "airfoil/naca_coordinates.h"
#include "airfoil_theory/airfoil_batch_worker.h"
#include "app/worker_jobs.h"
#include "app/worker_pool.h"
#include "common/json_text.h"
#include "support/condition_wait.h"

namespace halvane::worker {
namespace {

using std::chrono::milliseconds;
using halvane::testing::running_children;

// Every outcome of the tickets (at most a minute).
std::vector<JobPool::Outcome> collect(JobPool& pool, std::vector<JobPool::Ticket> tickets) {
    std::vector<JobPool::Outcome> out;
    (void)halvane::testing::wait_until(
        [&] {
            for (auto& o : pool.wait_any(tickets, milliseconds(200))) {
                tickets.erase(std::find(tickets.begin(), tickets.end(), o.ticket));
                out.push_back(std::move(o));
            }
            return tickets.empty();
        },
        std::chrono::minutes(1));
    return out;
}

bool no_children_within(std::chrono::milliseconds limit) {
    return halvane::testing::wait_until([] { return running_children().empty(); }, limit);
}

TEST(WorkerPool, JobsSpreadOverItsProcessesEachInitialisedOnce) {
    WorkerPool pool(2, "pid", Json(), QStringLiteral(WORKER_FIXTURE));
    EXPECT_EQ(pool.size(), 2);
    std::vector<JobPool::Ticket> tickets;
    for (int i = 0; i < 6; ++i) tickets.push_back(pool.submit("pid", Json(), milliseconds(0)));
    const auto outcomes = collect(pool, tickets);
    ASSERT_EQ(outcomes.size(), 6u);
    std::set<long> pids;
    for (const auto& o : outcomes) {
        ASSERT_TRUE(o.result) << o.failure;
        pids.insert(o.result->get<long>());
    }
    EXPECT_LE(pids.size(), 2u);
    EXPECT_EQ(collect(pool, {pool.submit("echo", Json("x"), milliseconds(0))}).at(0).result, Json("x"));
    pool.shutdown(true, false);
    EXPECT_THROW(pool.submit("echo", Json(), milliseconds(0)), PoolClosed);
    EXPECT_TRUE(running_children().empty());
}

TEST(WorkerPool, AJobPastItsTimeOutFailsAndTheNextRunsInAFreshProcess) {
    WorkerPool pool(1, {}, {}, QStringLiteral(WORKER_FIXTURE));
    const auto hung = collect(pool, {pool.submit("hang", Json(), milliseconds(200))});
    ASSERT_EQ(hung.size(), 1u);
    EXPECT_FALSE(hung[0].result);
    EXPECT_FALSE(pool.broken());
    EXPECT_EQ(collect(pool, {pool.submit("echo", Json(5), milliseconds(0))}).at(0).result, Json(5));
}

TEST(WorkerPool, AJobThatMissesAFileFailsAloneAndThePoolGoesOn) {
    // The job's own FileNotFound is not a program that cannot be started.
    WorkerPool pool(2, {}, {}, QStringLiteral(WORKER_FIXTURE), WorkerDeath::break_pool);
    const JobPool::Ticket echo = pool.submit("echo", Json(7), milliseconds(0));
    const auto missing = collect(pool, {pool.submit("missing_file", Json(), milliseconds(0))});
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_FALSE(missing[0].result);
    EXPECT_NE(missing[0].failure.find("/nonexistent/input.dat"), std::string::npos) << missing[0].failure;
    EXPECT_FALSE(pool.broken());
    EXPECT_EQ(collect(pool, {echo}).at(0).result, Json(7));
    EXPECT_EQ(collect(pool, {pool.submit("echo", Json(8), milliseconds(0))}).at(0).result, Json(8));

    // A program that cannot be started still breaks its pool.
    WorkerPool unstartable(1, {}, {}, QStringLiteral("/nonexistent/halvane-worker"));
    const auto refused = collect(unstartable, {unstartable.submit("echo", Json(), milliseconds(0))});
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_FALSE(refused[0].result);
    EXPECT_TRUE(unstartable.broken());
}

TEST(WorkerPool, AProcessThatDiesIsReplacedAndTheOthersGoOn) {
    WorkerPool pool(2, "pid", Json(), QStringLiteral(WORKER_FIXTURE));
    const JobPool::Ticket hang = pool.submit("hang", Json(), milliseconds(0));
    const auto died = collect(pool, {pool.submit("die", Json(), milliseconds(0))});
    ASSERT_EQ(died.size(), 1u);
    EXPECT_FALSE(died[0].result);
    EXPECT_TRUE(died[0].worker_lost);
    EXPECT_FALSE(died[0].cancelled);
    EXPECT_FALSE(pool.broken());
    // A fresh, initialised process takes the next job; the hanging one still runs.
    const auto next = collect(pool, {pool.submit("echo", Json(4), milliseconds(0))});
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].result, Json(4));
    EXPECT_FALSE(next[0].worker_lost);
    EXPECT_TRUE(pool.wait_any({hang}, milliseconds(0)).empty());
    EXPECT_EQ(running_children().size(), 2u);
    pool.shutdown(true, true);
    const auto ended = collect(pool, {hang});
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].cancelled);
    EXPECT_FALSE(ended[0].worker_lost);
    EXPECT_TRUE(no_children_within(halvane::testing::EVENTUAL));
}

TEST(WorkerPool, APoolMadeToBreakOnADeathEndsEverythingAndNothingRemains) {
    WorkerPool pool(2, {}, {}, QStringLiteral(WORKER_FIXTURE), WorkerDeath::break_pool);
    const JobPool::Ticket hang = pool.submit("hang", Json(), milliseconds(0));
    const auto died = collect(pool, {pool.submit("die", Json(), milliseconds(0))});
    ASSERT_EQ(died.size(), 1u);
    EXPECT_FALSE(died[0].result);
    EXPECT_FALSE(died[0].worker_lost);
    EXPECT_TRUE(pool.broken());
    // The hanging job of the other process is ended too.
    const auto ended = collect(pool, {hang});
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].failure, WorkerPool::BROKEN_TEXT);
    EXPECT_THROW(pool.submit("echo", Json(), milliseconds(0)), PoolClosed);
    pool.shutdown(true, true);
    EXPECT_TRUE(no_children_within(halvane::testing::EVENTUAL));
}

TEST(WorkerPool, QueuedJobsCancelWhileRunningOnesGoOn) {
    WorkerPool pool(1, {}, {}, QStringLiteral(WORKER_FIXTURE));
    const auto running = pool.submit("hang", Json(), milliseconds(0));
    const auto queued = pool.submit("echo", Json(1), milliseconds(0));
    const auto kept = pool.submit("echo", Json(2), milliseconds(0));
    EXPECT_TRUE(halvane::testing::wait_until([] { return !running_children().empty(); }));
    EXPECT_EQ(pool.cancel({running, queued}), 1);
    EXPECT_EQ(pool.cancel({queued}), 0);
    const auto dropped = collect(pool, {queued});
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_TRUE(dropped[0].cancelled);
    EXPECT_EQ(dropped[0].failure, WorkerPool::CANCELLED_TEXT);
    EXPECT_TRUE(pool.wait_any({running, kept}, milliseconds(0)).empty());
    pool.shutdown(true, true);
    EXPECT_EQ(collect(pool, {running, kept}).size(), 2u);
}

TEST(WorkerPool, AShutDownAsksProcessesToEndBeforeKillingThem) {
    const std::string base = std::string(::testing::TempDir()) + "pool-" + std::to_string(::getpid()) + "-";
    const std::string marker = base + "terminated", ready1 = base + "ready1", ready2 = base + "ready2";
    for (const auto& path : {marker, ready1, ready2}) std::remove(path.c_str());
    WorkerPool pool(2, {}, {}, QStringLiteral(WORKER_FIXTURE));
    const std::vector<JobPool::Ticket> tickets{
        pool.submit("terminate_marker", Json{{"marker", marker}, {"ready", ready1}}, milliseconds(0)),
        pool.submit("stubborn", Json{{"ready", ready2}}, milliseconds(0))};
    EXPECT_TRUE(halvane::testing::wait_until([&] { return std::ifstream(ready1).good() && std::ifstream(ready2).good(); },
                                             std::chrono::minutes(1)));
    pool.shutdown(true, true);
    // The one that listens ended by itself; the one that does not was killed.
    EXPECT_TRUE(std::ifstream(marker).good());
    for (const auto& o : collect(pool, tickets)) EXPECT_TRUE(o.cancelled);
    EXPECT_TRUE(running_children().empty());
    for (const auto& path : {marker, ready1, ready2}) std::remove(path.c_str());
}

TEST(WorkerPool, ACancellingShutDownEndsRunningAndQueuedJobsAtOnce) {
    WorkerPool pool(2, {}, {}, QStringLiteral(WORKER_FIXTURE));
    std::vector<JobPool::Ticket> tickets;
    for (int i = 0; i < 4; ++i) tickets.push_back(pool.submit("hang", Json(), milliseconds(0)));
    EXPECT_TRUE(halvane::testing::wait_until([] { return running_children().size() >= 2; }));
    pool.shutdown(false, true);
    const auto outcomes = collect(pool, tickets);
    ASSERT_EQ(outcomes.size(), 4u);
    for (const auto& o : outcomes) EXPECT_EQ(o.failure, WorkerPool::CANCELLED_TEXT);
    pool.shutdown(true, true);
    EXPECT_TRUE(no_children_within(halvane::testing::EVENTUAL));
}

// A quitting application relies on this: when a cancelling shut-down
// returns, every process the pool started has been waited for, whatever the
// pool was doing, so none is left running or ended but not waited for.
TEST(WorkerPool, ACancellingShutDownAtAnyMomentLeavesNoChildNotEvenOneNotWaitedFor) {
    using halvane::testing::child_processes;
    using halvane::testing::describe;
    struct Moment {
        const char* name;
        std::function<void(WorkerPool&)> reach;
    };
    const std::vector<Moment> moments{
        {"while its processes start", [](WorkerPool&) {}},
        {"once a first process runs",
         [](WorkerPool&) { EXPECT_TRUE(halvane::testing::wait_until([] { return !running_children().empty(); })); }},
        {"once a first job has come back",
         [](WorkerPool& pool) { EXPECT_EQ(collect(pool, {pool.submit("echo", Json(1), milliseconds(0))}).size(), 1u); }},
        {"while a dead process is replaced",
         [](WorkerPool& pool) {
             const auto died = collect(pool, {pool.submit("die", Json(), milliseconds(0))});
             ASSERT_EQ(died.size(), 1u);
             EXPECT_TRUE(died[0].worker_lost);
         }},
    };
    for (const Moment& moment : moments) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(moment.name);
            WorkerPool pool(3, "echo", Json(0), QStringLiteral(WORKER_FIXTURE));
            // Two processes held on a job; the third is free for the moment's own.
            std::vector<JobPool::Ticket> tickets;
            for (int i = 0; i < 2; ++i) tickets.push_back(pool.submit("hang", Json(), milliseconds(0)));
            moment.reach(pool);
            for (int i = 0; i < 4; ++i) tickets.push_back(pool.submit("echo", Json(i), milliseconds(0)));
            pool.shutdown(true, true);
            EXPECT_EQ(describe(child_processes()), "");
            EXPECT_EQ(collect(pool, tickets).size(), tickets.size());
        }
    }
}

TEST(WorkerPool, ATheoryCaseInAWorkerProcessEqualsTheSameCaseInProcess) {
    qputenv("ASAN_OPTIONS", "detect_leaks=0");
    const std::vector<std::string> paths{"/opt/halvane", "/opt/halvane"};
    airfoil_batch_worker::CasePayload payload{paths,
                                              "theodorsen",
                                              "NACA 2412",
                                              halvane::testing::naca4(2, 4, 12, 60),
                                              Json{{"alpha_start", -4.0},
                                                   {"alpha_end", 8.0},
                                                   {"alpha_step", 2.0},
                                                   {"resolution", 256},
                                                   {"axis", "report"},
                                                   {"max_iter", 50},
                                                   {"tolerance", 1e-10},
                                                   {"want_cp", true}},
                                              7,
                                              "NACA 2412"};
    const Json input = airfoil_batch_worker::payload_json(payload);
    WorkerPool pool(1, airfoil_batch_worker::INIT_JOB, Json(paths), QStringLiteral(HALVANE_EXECUTABLE));
    const auto remote = collect(pool, {pool.submit(airfoil_batch_worker::CASE_JOB, input, milliseconds(0))});
    // NaN crosses as well.
    const Json nan = Json::array({std::nan(""), 1.0 / 3.0, -0.0});
    const auto echoed = collect(pool, {pool.submit(std::string(ECHO_JOB), nan, milliseconds(0))});
    pool.shutdown(true, false);
    ASSERT_EQ(remote.size(), 1u);
    ASSERT_TRUE(remote[0].result) << remote[0].failure;
    ASSERT_FALSE(remote[0].result->contains("error")) << remote[0].result->at("error");
    // The engine file names the program folder of the process that ran it.
    Json local = airfoil_batch_worker::run_case(input);
    Json computed = *remote[0].result;
    local.erase("source");
    computed.erase("source");
    EXPECT_TRUE(dump_json(computed) == dump_json(local));
    ASSERT_TRUE(echoed.at(0).result);
    EXPECT_EQ(dump_json(*echoed[0].result), dump_json(nan));
    const auto record = airfoil_batch_worker::record_from_json(*remote[0].result);
    EXPECT_EQ(record.airfoil_id, 7);
    EXPECT_EQ(record.solver_name, "Theodorsen-Garrick");
    EXPECT_EQ(record.result.points.size(), 7u);
}

}  // namespace
}  // namespace halvane::worker
