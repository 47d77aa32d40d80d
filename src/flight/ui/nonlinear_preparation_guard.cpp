#include "flight/ui/nonlinear_preparation_guard.h"

#include "common/ui/window_utils.h"

namespace halvane::flight {

WorkerCollection& nonlinear_preparations() {
    static WorkerCollection collection;
    return collection;
}

void start_nonlinear_preparation(Nonlinear6DOFPreparationThread* thread) {
    hold_until_ended(thread, nonlinear_preparations());
    thread->start();
}

}  // namespace halvane::flight
