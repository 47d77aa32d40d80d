// Prompts that answer from a script instead of the user, and remember what
// was asked and shown.
#pragma once

#include <QString>
#include <QStringList>

#include <QDialog>

#include <deque>
#include <functional>
#include <optional>

#include "common/ui/prompts.h"

namespace halvane::testing {

class ScriptedPrompts : public Prompts {
public:
    // Answers in order; a question without a scripted answer is answered No
    // (or Cancel), a text or file question without one is cancelled.
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<std::optional<QString>> texts;
    std::deque<QString> paths;
    // Answers to run_dialog: each may fill the dialog's fields and returns
    // its result; a dialog without one is rejected.
    std::deque<std::function<int(QDialog&)>> dialogs;
    // Titles of the dialogs run, in order.
    QStringList dialog_titles;

    // Every box and question as "<title>|<text>", in order.
    QStringList shown;

    bool ask_yes_no(QWidget*, const QString& title, const QString& text) override {
        shown << title + "|" + text;
        return next_answer(QMessageBox::No) == QMessageBox::Yes;
    }
    QMessageBox::StandardButton ask_yes_no_cancel(QWidget*, const QString& title, const QString& text) override {
        shown << title + "|" + text;
        return next_answer(QMessageBox::Cancel);
    }
    void inform(QWidget*, const QString& title, const QString& text) override { shown << title + "|" + text; }
    void warn(QWidget*, const QString& title, const QString& text) override { shown << title + "|" + text; }
    void critical(QWidget*, const QString& title, const QString& text) override { shown << title + "|" + text; }
    bool ask_choice(QWidget*, const QString& title, const QString& text, const QString&, const QString&) override {
        shown << title + "|" + text;
        return next_answer(QMessageBox::No) == QMessageBox::Yes;
    }
    std::optional<QString> ask_text(QWidget*, const QString& title, const QString& label,
                                    const QString& initial) override {
        shown << title + "|" + label + "|" + initial;
        if (texts.empty()) return std::nullopt;
        auto t = texts.front();
        texts.pop_front();
        return t;
    }
    QString ask_save_path(QWidget*, const QString& title, const QString& proposed, const QString& filter) override {
        shown << title + "|" + proposed + "|" + filter;
        return next_path();
    }
    QString ask_open_path(QWidget*, const QString& title, const QString& folder, const QString& filter) override {
        shown << title + "|" + folder + "|" + filter;
        return next_path();
    }
    QString ask_folder(QWidget*, const QString& title, const QString& folder) override {
        shown << title + "|" + folder;
        return next_path();
    }
    int run_dialog(QDialog& dialog) override {
        dialog_titles << dialog.windowTitle();
        if (dialogs.empty()) return QDialog::Rejected;
        auto answer = std::move(dialogs.front());
        dialogs.pop_front();
        return answer(dialog);
    }

private:
    QMessageBox::StandardButton next_answer(QMessageBox::StandardButton otherwise) {
        if (answers.empty()) return otherwise;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    QString next_path() {
        if (paths.empty()) return {};
        auto p = paths.front();
        paths.pop_front();
        return p;
    }
};

}  // namespace halvane::testing
