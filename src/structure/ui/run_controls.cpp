#include "structure/ui/run_controls.h"

#include <QCloseEvent>
#include <QProgressBar>
#include <QPushButton>

namespace halvane::structure {

void RunButtons::show_running() const {
    run->setEnabled(false);
    stop->setEnabled(true);
    if (save) save->setEnabled(false);
    if (progress) {
        progress->setRange(0, 0);
        progress->show();
    }
}

void RunButtons::show_ended() const {
    run->setEnabled(true);
    stop->setEnabled(false);
    if (progress) progress->hide();
}

void QuestionedDialog::accept() {
    if (agrees_to_close()) QDialog::accept();
}

void QuestionedDialog::reject() {
    if (agrees_to_close()) QDialog::reject();
}

void QuestionedDialog::closeEvent(QCloseEvent* event) {
    if (!agrees_to_close()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace halvane::structure
