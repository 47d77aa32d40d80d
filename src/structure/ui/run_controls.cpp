#include "structure/ui/run_controls.h"

#include <QCloseEvent>
#include <QProgressBar>
#include <QPushButton>

namespace halvane::structure {

bool tell_typed_numbers_refusal(QWidget* panel, Prompts& prompts, const std::optional<QString>& refusal) {
    if (!refusal) return false;
    prompts.warn(panel, QStringLiteral("入力した数値を読めません"), *refusal);
    return true;
}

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
