// A seeded random walk through the main window: in each mode, enabled menu
// entries, visible buttons and tabs are pressed in a random but fixed order;
// every modal dialog is answered at random (file dialogs are cancelled), and
// each window an action opens has a few of its own buttons and tabs pressed
// before it is closed. The walk fails on an exception out of a slot, a Qt
// message printed by the application (a failed connection, a layout or
// painter warning), a modal dialog left open after its action, and a window
// that cannot be closed once its calculation has ended.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <random>
#include <set>
#include <vector>

#include "app/ui/halvane_main_window.h"
#include "app/wired_application_fixture.h"
#include "app/ui/launcher.h"
#include "app/ui/menu_text.h"
#include "common/data_location.h"
#include "propeller/ui/view_test_support.h"
#include "support/test_support.h"
#include "support/ui/qt_message_capture.h"
#include "support/ui/event_wait.h"

namespace halvane {
namespace {

// What the walk never presses: the entries that end the application, the
// launch of a real-time flight, the language and mode menus, and the long
// searches, optimisations and batch runs.
bool left_alone(const QString& text) {
    static const QStringList words = {"終了", "発進", "GA", "最適化", "探索", "SCGRA", "一括", "全翼型",
                                      "バッチ", "Language", "モード(&M)", "自動計算", "すべての翼型"};
    for (const QString& word : words) {
        if (text.contains(word)) return true;
    }
    return false;
}

QString button_text(const QAbstractButton* button) {
    const QString kept = button->property("_brca_original_text").toString();
    return kept.isEmpty() ? button->text() : kept;
}

void collect_entries(const QMenu* menu, std::vector<QPointer<QAction>>& out) {
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible() || left_alone(original_text(action))) continue;
        if (action->menu()) {
            collect_entries(action->menu(), out);
        } else {
            out.emplace_back(action);
        }
    }
}

class Monkey {
public:
    Monkey(HalvaneMainWindow& window, unsigned seed) : window_(window), random_(seed) {}

    QStringList faults;
    int actions = 0;

    void walk_mode(AppMode mode, int steps) {
        const QString where = QString::fromLatin1(mode_key(mode));
        act(where + " / mode", [&] { window_.set_mode(mode); });
        for (int step = 0; step < steps; ++step) {
            step_in_main_window(where);
            if (window_.mode != mode) act(where + " / back", [&] { window_.set_mode(mode); });
        }
    }

private:
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

    // Answers the dialog in front: file dialogs cancelled, message boxes by
    // a random button, other dialogs accepted or rejected at random.
    void answer_front() {
        QWidget* shown = QApplication::activePopupWidget();
        if (!shown) shown = QApplication::activeModalWidget();
        if (!shown) return;
        if (auto* files = qobject_cast<QFileDialog*>(shown)) {
            files->reject();
        } else if (auto* box = qobject_cast<QMessageBox*>(shown)) {
            const QList<QAbstractButton*> buttons = box->buttons();
            if (buttons.isEmpty()) {
                box->reject();
            } else {
                buttons[pick(static_cast<int>(buttons.size()))]->click();
            }
        } else if (auto* dialog = qobject_cast<QDialog*>(shown)) {
            if (pick(2) == 0) {
                dialog->accept();
            } else {
                dialog->reject();
            }
        } else {
            shown->close();
        }
    }

    template <class Action>
    void act(const QString& where, Action action) {
        QTimer answers;
        answers.setInterval(20);
        QObject::connect(&answers, &QTimer::timeout, [&] { answer_front(); });
        answers.start();
        ++actions;
        try {
            action();
            QCoreApplication::processEvents();
        } catch (const std::exception& e) {
            faults << "exception at " + where + ": " + QString::fromUtf8(e.what());
        }
        answers.stop();
        const std::string printed = messages_.take();
        if (!printed.empty()) faults << "messages at " + where + ":\n" + QString::fromStdString(printed);
        if (QWidget* left = QApplication::activeModalWidget()) {
            faults << "modal dialog left open at " + where + ": " + left->windowTitle();
        }
    }

    std::vector<QPointer<QAbstractButton>> buttons_of(QWidget* window) const {
        std::vector<QPointer<QAbstractButton>> out;
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->isEnabled() && button->window() == window &&
                !left_alone(button_text(button))) {
                out.emplace_back(button);
            }
        }
        return out;
    }

    std::vector<QPointer<QTabBar>> tabs_of(QWidget* window) const {
        std::vector<QPointer<QTabBar>> out;
        for (QTabBar* tabs : window->findChildren<QTabBar*>()) {
            if (tabs->isVisible() && tabs->isEnabled() && tabs->count() > 1) out.emplace_back(tabs);
        }
        return out;
    }

    void press_tab(const QPointer<QTabBar>& tabs, const QString& where) {
        const int index = pick(tabs->count());
        act(where + " / tab " + tabs->tabText(index), [&] {
            if (tabs) tabs->setCurrentIndex(index);
        });
    }

    void step_in_main_window(const QString& where) {
        std::vector<QPointer<QAction>> entries;
        for (QAction* top : window_.menuBar()->actions()) {
            if (top->menu() && top->isEnabled() && !left_alone(original_text(top))) collect_entries(top->menu(), entries);
        }
        const std::vector<QPointer<QAbstractButton>> buttons = buttons_of(&window_);
        const std::vector<QPointer<QTabBar>> tabs = tabs_of(&window_);
        const int count = static_cast<int>(entries.size() + buttons.size() + tabs.size());
        if (count == 0) return;
        std::set<QWidget*> before;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible()) before.insert(top);
        }
        int chosen = pick(count);
        if (chosen < static_cast<int>(entries.size())) {
            const QPointer<QAction> entry = entries[static_cast<std::size_t>(chosen)];
            if (entry && entry->isEnabled()) act(where + " / " + original_text(entry), [&] { entry->trigger(); });
        } else if ((chosen -= static_cast<int>(entries.size())) < static_cast<int>(buttons.size())) {
            const QPointer<QAbstractButton> button = buttons[static_cast<std::size_t>(chosen)];
            if (button && button->isEnabled() && button->isVisible()) {
                act(where + " / " + button_text(button), [&] { button->click(); });
            }
        } else {
            press_tab(tabs[static_cast<std::size_t>(chosen) - buttons.size()], where);
        }
        std::vector<QPointer<QWidget>> opened;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && !before.count(top) && top != &window_ && !qobject_cast<QMenu*>(top)) {
                opened.emplace_back(top);
            }
        }
        for (const QPointer<QWidget>& shown : opened) play_with_and_close(shown, where);
    }

    // Presses a few of the window's buttons and tabs, then closes it; a
    // window busy with a calculation refuses to close until it has ended.
    void play_with_and_close(const QPointer<QWidget>& shown, const QString& where) {
        for (int press = 0; press < 6 && shown; ++press) {
            const std::vector<QPointer<QAbstractButton>> buttons = buttons_of(shown);
            const std::vector<QPointer<QTabBar>> tabs = tabs_of(shown);
            const QString here = where + " / " + shown->windowTitle();
            if (!tabs.empty() && (buttons.empty() || pick(4) == 0)) {
                press_tab(tabs[static_cast<std::size_t>(pick(static_cast<int>(tabs.size())))], here);
            } else if (!buttons.empty()) {
                const QPointer<QAbstractButton> button = buttons[static_cast<std::size_t>(pick(static_cast<int>(buttons.size())))];
                act(here + " / " + button_text(button), [&] {
                    if (button && button->isEnabled()) button->click();
                });
            }
        }
        const auto close = [&] {
            act(where + " / closing", [&] {
                if (shown) shown->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            });
            return !shown || !shown->isVisible();
        };
        if (!close() && !QTest::qWaitFor(close, 120'000)) {
            faults << "window that cannot be closed at " + where + ": " + shown->windowTitle();
        }
    }

    HalvaneMainWindow& window_;
    std::mt19937 random_;
    testing::QtMessageCapture messages_;
};

class ApplicationMonkey : public testing::WiredApplication {};

TEST_F(ApplicationMonkey, RandomPressesInEveryModeLeaveNoFault) {
    HalvaneMainWindow window;
    window.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&window));
    Monkey monkey(window, 11);
    for (AppMode mode : ALL_MODES) monkey.walk_mode(mode, 24);
    EXPECT_GT(monkey.actions, 150);
    EXPECT_TRUE(monkey.faults.isEmpty()) << monkey.faults.join('\n').toStdString();
}

}  // namespace
}  // namespace halvane
