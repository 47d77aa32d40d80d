#include "app/worker_jobs.h"

#include <mutex>
#include <string>

#include "app/worker_protocol.h"

namespace halvane {

void register_application_worker_jobs() {
    static std::once_flag once;
    std::call_once(once, [] {
        worker::register_worker_job(std::string(ECHO_JOB), [](const Json& input) { return input; });
        // Jobs of the parallel calculations are registered here as their
        // subsystems arrive.
    });
}

}  // namespace halvane
