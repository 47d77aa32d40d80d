#include "common/ui/progress_job.h"

#include <QProgressBar>

namespace halvane {

void set_progress_value(QProgressDialog& dialog, int value) {
    if (auto* bar = dialog.findChild<QProgressBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        bar->setValue(value);
    } else {
        dialog.setValue(value);
    }
}

void run_store_job(QWidget* parent, const QString& title, const QString& label, const std::function<void()>& work) {
    QProgressDialog busy(label, QString(), 0, 0, parent);
    busy.setWindowTitle(title);
    busy.setCancelButton(nullptr);
    busy.setWindowModality(Qt::WindowModal);
    busy.setAutoClose(false);
    busy.setAutoReset(false);
    busy.setMinimumDuration(0);
    busy.show();
    ProgressJob job(busy);
    job.run([&work](const ProgressJob::Report&, const ProgressJob&) { work(); });
}

}  // namespace halvane
