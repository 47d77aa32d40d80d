// The jobs that worker processes of this application can run. A subsystem
// that hands work to worker processes registers its jobs here, one line each,
// so that the worker role of the executable knows them by name.
#pragma once

#include <string_view>

namespace halvane {

// Name of the job that returns its input unchanged (a check that a worker
// process starts and answers).
inline constexpr std::string_view ECHO_JOB = "echo";

// Registers every job of the application (once; later calls do nothing).
void register_application_worker_jobs();

}  // namespace halvane
