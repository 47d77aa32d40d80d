// What the structure panels share around a calculation: the settings read
// for a run, the run, stop and save buttons with the progress bar as a run
// goes and after it, and the detailed window whose close asks its questions
// first.
#pragma once

#include <QDialog>
#include <QString>

#include <exception>
#include <optional>
#include <type_traits>

#include "common/error_message.h"
#include "common/ui/close_questions.h"
#include "common/ui/prompts.h"
#include "common/ui/spin_boxes.h"

class QCloseEvent;
class QProgressBar;
class QPushButton;
class QWidget;

namespace halvane::structure {

// The settings `read` makes of `panel`'s fields for a run, or none after
// saying why: a number typed into one of its boxes that the box cannot read
// first (one typed and not entered is taken in), then what `read` throws,
// under `title`.
template <class Read>
auto settings_for_run(QWidget* panel, Prompts& prompts, const QString& title, Read read)
    -> std::optional<std::invoke_result_t<Read&>> {
    if (tell_typed_numbers_refusal(panel, prompts, typed_numbers_refusal(panel))) return std::nullopt;
    try {
        return read();
    } catch (const std::exception& e) {
        prompts.warn(panel, title, QString::fromStdString(error_message(e)));
        return std::nullopt;
    }
}

// The buttons and the progress bar of a panel whose calculation runs on a
// worker thread.
struct RunButtons {
    QPushButton* run = nullptr;
    QPushButton* stop = nullptr;
    // Disabled as a run starts; the panel enables it again when it has
    // results to save. Null: the save button stays as it is.
    QPushButton* save = nullptr;
    // Busy while a run goes, hidden after it; null for a panel without one.
    QProgressBar* progress = nullptr;

    // A run starts: run and save disabled, stop enabled, the progress bar
    // busy with no end known.
    void show_running() const;
    // The run has ended, whatever its outcome: run again, nothing to stop.
    void show_ended() const;
};

// A detailed window whose Escape, title-bar close and own close button
// (accept) go through its questions first (CloseQuestions): one that refuses
// keeps it open.
class QuestionedDialog : public QDialog, public CloseQuestions {
    Q_OBJECT

public:
    using QDialog::QDialog;

    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace halvane::structure
