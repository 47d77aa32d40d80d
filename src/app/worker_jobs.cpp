#include "app/worker_jobs.h"

#include <mutex>
#include <string>

#include "app/worker_protocol.h"
#include "airfoil_theory/airfoil_batch_worker.h"
#include "optimisation/autocalc_search.h"
#include "optimisation/ziri6_ga.h"

namespace halvane {

void register_application_worker_jobs() {
    static std::once_flag once;
    std::call_once(once, [] {
        worker::register_worker_job(std::string(ECHO_JOB), [](const Json& input) { return input; });
        // The theory cases of the batch analysis of all airfoils.
        worker::register_worker_job(airfoil_batch_worker::INIT_JOB, [](const Json& input) {
            airfoil_batch_worker::init_worker(input.get<std::vector<std::string>>());
            return Json();
        });
        worker::register_worker_job(airfoil_batch_worker::CASE_JOB, &airfoil_batch_worker::run_case);
        // The flights of the pilot search.
        worker::register_worker_job(ziri6_ga::FLIGHT_CONTEXT_JOB, &ziri6_ga::set_flight_context);
        worker::register_worker_job(ziri6_ga::FLIGHT_BATCH_JOB, &ziri6_ga::fly_batch);
        // The glides of the automatic search.
        worker::register_worker_job(autocalc::CONTEXT_JOB, &autocalc::set_library_context);
        worker::register_worker_job(autocalc::EVALUATE_JOB, &autocalc::evaluate_job);
    });
}

}  // namespace halvane
