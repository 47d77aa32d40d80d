// A main window whose modal prompts are answered by the test: file dialogs
// from a queue of answers, message boxes recorded, dialogs run by a
// function of the test; and lookups of menu entries by their Japanese text.
#pragma once

#include <QAction>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

#include "app/ui/menu_text.h"
#include "common/ui/language_manager.h"

namespace halvane::testing {

// The Japanese titles of the window's menu bar, in order.
inline QStringList menu_bar_titles(const QMainWindow& window) {
    QStringList titles;
    for (QAction* action : window.menuBar()->actions()) titles << original_text(action);
    return titles;
}

// The Japanese texts of a menu's entries, "|" for a separator.
inline QStringList entry_texts(const QMenu* menu) {
    QStringList out;
    for (QAction* action : menu->actions()) out << (action->isSeparator() ? QStringLiteral("|") : original_text(action));
    return out;
}

// The entry with the Japanese text, in the menu or any of its submenus;
// null when there is none.
inline QAction* find_entry(const QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (original_text(action) == text) return action;
        if (action->menu()) {
            if (QAction* inner = find_entry(action->menu(), text)) return inner;
        }
    }
    return nullptr;
}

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
    // The application's own save dialog instead of the answers above.
    bool real_save_dialog = false;
    std::vector<SaveAsk> save_asks;
    std::vector<Prompt> informs;
    std::vector<Prompt> warns;
    std::vector<Prompt> abouts;
    std::vector<Prompt> questions;
    std::deque<QMessageBox::StandardButton> yes_no_answers;
    // Answers of the save / discard / cancel question; Discard when none is left.
    std::deque<QMessageBox::StandardButton> save_answers_on_quit;
    std::vector<Prompt> save_questions;
    // Runs a modal dialog; rejects it when not set.
    std::function<int(QDialog&)> dialog_answer;
    int dialogs = 0;

    QString status_text() { return this->statusBar()->currentMessage(); }

protected:
    QString _ask_save_path(const QString& title, const QString& proposed, const QString& filter) override {
        save_asks.push_back({title, proposed, filter});
        if (real_save_dialog) return Window::_ask_save_path(title, proposed, filter);
        if (save_answers.empty()) return QString();
        QString answer = save_answers.front();
        save_answers.pop_front();
        return answer;
    }
    // The boxes' texts as they are shown (the user's parts composed in).
    void _inform(const QString& title, const QString& text) override {
        informs.push_back({title, LanguageManager::compose(text)});
    }
    void _warn(const QString& title, const QString& text) override { warns.push_back({title, LanguageManager::compose(text)}); }
    void _about_box(const QString& title, const QString& text) override {
        abouts.push_back({title, LanguageManager::compose(text)});
    }
    QMessageBox::StandardButton _ask_yes_no(const QString& title, const QString& text) override {
        questions.push_back({title, text});
        if (yes_no_answers.empty()) return QMessageBox::No;
        auto answer = yes_no_answers.front();
        yes_no_answers.pop_front();
        return answer;
    }
    QMessageBox::StandardButton _ask_save_discard_cancel(const QString& title, const QString& text) override {
        save_questions.push_back({title, text});
        if (save_answers_on_quit.empty()) return QMessageBox::Discard;
        auto answer = save_answers_on_quit.front();
        save_answers_on_quit.pop_front();
        return answer;
    }
    int _exec_dialog(QDialog& dialog) override {
        ++dialogs;
        return dialog_answer ? dialog_answer(dialog) : QDialog::Rejected;
    }
};

}  // namespace halvane::testing
