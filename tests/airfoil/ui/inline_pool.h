// A job pool that computes each theory case at once, in this process, on
// the submitting thread; cases of an airfoil named "broken" fail as if
// their process had ended, those of one named "unconverged" converge nowhere.
#pragma once

#include <algorithm>
#include <map>
#include <mutex>

#include "airfoil_theory/airfoil_batch_worker.h"
#include "common/job_pool.h"

namespace halvane::testing {

class InlinePool : public JobPool {
public:
    InlinePool(int n, int& in_flight_max) : in_flight_max(in_flight_max), n_(n) {}
    int size() const override { return n_; }
    Ticket submit(const std::string& job, const Json& input, std::chrono::milliseconds) override {
        std::lock_guard lock(mutex_);
        if (closed_) throw PoolClosed("closed");
        const Ticket t = next_++;
        in_flight_max = std::max(in_flight_max, static_cast<int>(done_.size()) + 1);
        Outcome o{t, std::nullopt, ""};
        if (input.at("name") == "broken") {
            o.failure = "process ended";
        } else {
            o.result = job == airfoil_batch_worker::CASE_JOB ? airfoil_batch_worker::run_case(input) : Json();
            // Cases of an airfoil named "unconverged" come back without a
            // converged angle.
            if (input.at("name") == "unconverged" && o.result->contains("result")) {
                for (Json& point : (*o.result)["result"]["points"]) point["converged"] = false;
            }
        }
        done_[t] = o;
        return t;
    }
    std::vector<Outcome> wait_any(const std::vector<Ticket>& tickets, std::chrono::milliseconds) override {
        std::lock_guard lock(mutex_);
        std::vector<Outcome> out;
        for (Ticket t : tickets) {
            if (auto it = done_.find(t); it != done_.end()) {
                out.push_back(it->second);
                done_.erase(it);
            }
        }
        return out;
    }
    int cancel(const std::vector<Ticket>&) override { return 0; }  // nothing is ever queued
    void shutdown(bool, bool) override {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    int& in_flight_max;

private:
    int n_;
    std::mutex mutex_;
    std::map<Ticket, Outcome> done_;
    Ticket next_ = 1;
    bool closed_ = false;
};

}  // namespace halvane::testing
