// The standard dialogs that windows ask the user with: Yes/No questions,
// information and warning boxes, a one-line text and file choices. Windows
// hold a Prompts and ask through it, so that a test can answer in place of
// the user (a subclass with scripted answers) without a modal loop.
#pragma once

#include <QMessageBox>
#include <QString>

#include <optional>

class QWidget;

namespace halvane {

class Prompts {
public:
    virtual ~Prompts() = default;

    // QMessageBox::question with Yes and No and no default button; true only
    // for Yes.
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text);
    // Yes, No and Cancel; closing the box answers Cancel.
    virtual QMessageBox::StandardButton ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text);
    virtual void inform(QWidget* parent, const QString& title, const QString& text);
    virtual void warn(QWidget* parent, const QString& title, const QString& text);
    // QInputDialog::getText in normal echo mode; nothing when cancelled.
    virtual std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& label,
                                            const QString& initial);
    // QFileDialog::getSaveFileName / getOpenFileName; empty when cancelled.
    virtual QString ask_save_path(QWidget* parent, const QString& title, const QString& proposed,
                                  const QString& filter);
    virtual QString ask_open_path(QWidget* parent, const QString& title, const QString& folder, const QString& filter);

    // The real dialogs.
    static Prompts& standard();
};

}  // namespace halvane
