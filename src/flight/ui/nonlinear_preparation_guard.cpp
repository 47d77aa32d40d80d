#include "flight/ui/nonlinear_preparation_guard.h"

#include <QPointer>

#include "common/ui/window_utils.h"

namespace halvane::flight {

WorkerCollection& nonlinear_preparations() {
    static WorkerCollection collection;
    return collection;
}

void start_nonlinear_preparation(Nonlinear6DOFPreparationThread* thread) {
    WorkerCollection& running = nonlinear_preparations();
    install_shutdown_guard(&running);
    running.add(thread);
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        nonlinear_preparations().remove(thread);
        thread->deleteLater();
    });
    thread->start();
}

}  // namespace halvane::flight
