// The standard dialogs that windows ask the user with: Yes/No questions,
// information and warning boxes, a one-line text and file choices. Windows
// hold a Prompts and ask through it, so that a test can answer in place of
// the user (a subclass with scripted answers) without a modal loop.
#pragma once

#include <QMessageBox>
#include <QString>

#include <optional>

#include "common/convergence.h"

class QDialog;
class QWidget;

namespace halvane {

class Prompts {
public:
    virtual ~Prompts() = default;

    // A question (ask_question) with Yes and No, No the default: Yes is the
    // answer that acts (deletes, overwrites, discards, stops), and Enter
    // loses nothing. True only for Yes. Parts of `text` marked with
    // LanguageManager::user_part (a stored name, a path) are shown as typed,
    // in these and the boxes below.
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text);
    // Yes, No and Cancel; closing the box answers Cancel.
    virtual QMessageBox::StandardButton ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text);
    virtual void inform(QWidget* parent, const QString& title, const QString& text);
    virtual void warn(QWidget* parent, const QString& title, const QString& text);
    virtual void critical(QWidget* parent, const QString& title, const QString& text);
    // A warning box with two buttons of its own; true only when the first
    // (`accept`) is clicked, the second (`reject`) being the default.
    virtual bool ask_choice(QWidget* parent, const QString& title, const QString& text, const QString& accept,
                            const QString& reject);
    // QInputDialog::getText in normal echo mode; nothing when cancelled.
    virtual std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& label,
                                            const QString& initial);
    // A save or open dialog of the application's own (ask_save_file_name,
    // make_file_dialog); empty when cancelled.
    virtual QString ask_save_path(QWidget* parent, const QString& title, const QString& proposed,
                                  const QString& filter);
    virtual QString ask_open_path(QWidget* parent, const QString& title, const QString& folder, const QString& filter);
    // QFileDialog::getExistingDirectory; empty when cancelled.
    virtual QString ask_folder(QWidget* parent, const QString& title, const QString& folder);
    // Runs a modal dialog of the window's own (exec) and returns its result.
    virtual int run_dialog(QDialog& dialog);

    // The real dialogs.
    static Prompts& standard();
};

// The question of a window about to close without applying what the user
// changed ("変更した値は反映されません。変更を破棄して閉じますか?"): true
// only when the user agrees to drop the changes.
bool agrees_to_drop_changes(QWidget* window, Prompts& prompts);

// Before a designed shape is written or registered: true at once when the
// iteration that made it converged, else only when the user, asked under
// `title` with the record's message, agrees to keep a shape whose iteration
// stopped short.
bool keeps_unconverged_design(QWidget* window, Prompts& prompts, const QString& title,
                              const ConvergenceRecord& convergence);

// A modal message box with one OK button. The text may hold parts marked
// with LanguageManager::user_part (a path, a stored name): they are shown as
// typed in either language. `icon` NoIcon shows the application's icon, as
// Qt's about box does. A text too tall for a box on a small screen (a page
// of help) is shown in a window of its own instead, in a read-only pane that
// scrolls, with the same icon and one OK button.
void show_message(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);
// A modal question with the standard `buttons` (QMessageBox::question), the
// user's marked parts of `text` kept as in show_message; `default_button`
// NoButton makes the first button of the accept role the default. The
// button clicked; Cancel when the box is closed without one.
QMessageBox::StandardButton ask_question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button);

}  // namespace halvane
