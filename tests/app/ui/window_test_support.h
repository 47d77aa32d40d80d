// A main window whose modal prompts are answered by the test: file dialogs
// from a queue of answers, message boxes recorded, dialogs run by a
// function of the test.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QStatusBar>
#include <QString>

#include <deque>
#include <functional>
#include <vector>

namespace halvane::testing {

struct Prompt {
    QString title;
    QString text;
};

struct SaveAsk {
    QString title;
    QString proposed;
    QString filter;
};

template <class Window>
class Prompted : public Window {
public:
    using Window::Window;

    std::deque<QString> save_answers;
    std::vector<SaveAsk> save_asks;
    std::vector<Prompt> informs;
    std::vector<Prompt> warns;
    std::vector<Prompt> abouts;
    std::vector<Prompt> questions;
    std::deque<QMessageBox::StandardButton> yes_no_answers;
    // Runs a modal dialog; rejects it when not set.
    std::function<int(QDialog&)> dialog_answer;
    int dialogs = 0;

    QString status_text() { return this->statusBar()->currentMessage(); }

protected:
    QString _ask_save_path(const QString& title, const QString& proposed, const QString& filter) override {
        save_asks.push_back({title, proposed, filter});
        if (save_answers.empty()) return QString();
        QString answer = save_answers.front();
        save_answers.pop_front();
        return answer;
    }
    void _inform(const QString& title, const QString& text) override { informs.push_back({title, text}); }
    void _warn(const QString& title, const QString& text) override { warns.push_back({title, text}); }
    void _about_box(const QString& title, const QString& text) override { abouts.push_back({title, text}); }
    QMessageBox::StandardButton _ask_yes_no(const QString& title, const QString& text) override {
        questions.push_back({title, text});
        if (yes_no_answers.empty()) return QMessageBox::No;
        auto answer = yes_no_answers.front();
        yes_no_answers.pop_front();
        return answer;
    }
    int _exec_dialog(QDialog& dialog) override {
        ++dialogs;
        return dialog_answer ? dialog_answer(dialog) : QDialog::Rejected;
    }
};

}  // namespace halvane::testing
