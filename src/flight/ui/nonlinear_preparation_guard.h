// Starting the section-polar preparation of the nonlinear engine so that the
// application's quit handler stops it: the thread is registered with the
// shared quit guard (an interruption request and a wait at quit) and leaves
// the register when it finishes, after which it is deleted later.
#pragma once

#include "common/ui/job_guard.h"
#include "flight/nonlinear_preparation.h"

namespace halvane::flight {

// The preparation threads that are running, in start order.
WorkerCollection& nonlinear_preparations();

// Registers the thread with the quit guard, starts it, and on its end drops
// it from the register and schedules its deletion. The caller keeps at most
// one preparation running and holds the thread only through a QPointer.
void start_nonlinear_preparation(Nonlinear6DOFPreparationThread* thread);

}  // namespace halvane::flight
