// No key reaches two commands at once. Qt does nothing at all for a shortcut
// that two enabled actions of one window share (it reports it ambiguous), and
// a menu or menu bar whose entries share a mnemonic letter only moves between
// them. Checked in both languages over the main window in each mode and over
// the airfoil catalogue and the propeller viewer on their own, as far as each
// could take the key: the entries of shown menu bars, tool bars and menus,
// with their shortcut context, the mnemonics of all shown menu bars together
// (Alt and a letter reach every bar of the window) and those of each menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "app/halvane_main.h"
#include "app/ui/base_main_window.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/window_registry.h"
#include "app/ui/window_test_support.h"
#include "app/wired_application_fixture.h"
#include "support/ui/installed_language.h"

namespace halvane {
namespace {

// One way a key reaches a command: the widget it is bound through and the
// context Qt matches it in.
struct Binding {
    QKeySequence key;
    const QObject* owner;
    const QWidget* through;
    Qt::ShortcutContext context;
    QString name;
    bool letter = false;  // a menu bar's mnemonic
};

bool shown_in_window(const QWidget* widget) {
    return widget->isWindow() || widget->isVisibleTo(widget->window());
}

// The shown, enabled widgets through which `action` fires: those that hold
// it, and through a menu the widgets that hold the menu, as deep as it sits.
void reach(const QAction* action, std::vector<const QWidget*>& through) {
    for (QObject* holder : action->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(holder)) {
            reach(menu->menuAction(), through);
        } else if (auto* widget = qobject_cast<QWidget*>(holder)) {
            if (shown_in_window(widget) && widget->isEnabled()) through.push_back(widget);
        }
    }
}

std::string describe(const Binding& binding) {
    return binding.key.toString(QKeySequence::PortableText).toStdString() + " \"" + binding.name.toStdString() +
           "\" (" + binding.through->metaObject()->className() + ")";
}

// Everything in `window` that a key could trigger now: enabled, visible
// actions with a shortcut, enabled shortcut objects, and the mnemonic (Alt
// and the letter) of each entry of a shown menu bar, disabled ones included,
// since the bar takes their key all the same.
std::vector<Binding> bindings_of(const QWidget& window) {
    std::vector<Binding> found;
    for (const QAction* action : window.findChildren<QAction*>()) {
        if (!action->isEnabled() || !action->isVisible()) continue;
        std::vector<const QWidget*> through;
        reach(action, through);
        for (const QKeySequence& key : action->shortcuts()) {
            for (const QWidget* widget : through) {
                found.push_back({key, action, widget, action->shortcutContext(), action->text(), false});
            }
        }
    }
    for (const QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        const QWidget* parent = qobject_cast<const QWidget*>(shortcut->parent());
        if (!shortcut->isEnabled() || !parent || !shown_in_window(parent) || !parent->isEnabled()) continue;
        for (const QKeySequence& key : shortcut->keys()) {
            found.push_back({key, shortcut, parent, shortcut->context(), shortcut->whatsThis(), false});
        }
    }
    for (const QMenuBar* bar : window.findChildren<QMenuBar*>()) {
        if (!shown_in_window(bar)) continue;
        for (const QAction* entry : bar->actions()) {
            const QKeySequence key = QKeySequence::mnemonic(entry->text());
            if (!entry->isVisible() || key.isEmpty()) continue;
            found.push_back({key, entry, bar, Qt::WindowShortcut, entry->text(), true});
        }
    }
    return found;
}

// Whether Qt can match both bindings for one key press: where the focus
// may stand so that each one's context holds.
bool active_together(const Binding& a, const Binding& b) {
    if (a.context == Qt::ApplicationShortcut || b.context == Qt::ApplicationShortcut) return true;
    const auto scope = [](const Binding& binding) {
        return binding.context == Qt::WindowShortcut ? binding.through->window() : binding.through;
    };
    const QWidget* first = scope(a);
    const QWidget* second = scope(b);
    return first == second || first->isAncestorOf(second) || second->isAncestorOf(first);
}

std::vector<std::string> clashes_in(const QWidget& window) {
    const std::vector<Binding> bindings = bindings_of(window);
    std::vector<std::string> clashes;
    for (size_t i = 0; i < bindings.size(); ++i) {
        for (size_t j = i + 1; j < bindings.size(); ++j) {
            const Binding& a = bindings[i];
            const Binding& b = bindings[j];
            if (a.owner == b.owner || a.key != b.key || !active_together(a, b)) continue;
            clashes.push_back(describe(a) + " and " + describe(b));
        }
    }
    // Within one menu, the letter moves between its entries.
    for (const QMenu* menu : window.findChildren<QMenu*>()) {
        std::map<int, QString> seen;
        for (const QAction* entry : menu->actions()) {
            if (!entry->isVisible() || entry->isSeparator()) continue;
            const QKeySequence key = QKeySequence::mnemonic(entry->text());
            if (key.isEmpty()) continue;
            const auto [it, fresh] = seen.emplace(key[0].toCombined(), entry->text());
            if (!fresh) {
                clashes.push_back(key.toString(QKeySequence::PortableText).toStdString() + " \"" +
                                  it->second.toStdString() + "\" and \"" + entry->text().toStdString() + "\" in \"" +
                                  menu->title().toStdString() + "\"");
            }
        }
    }
    return clashes;
}

// An ampersand meant as text and not doubled is eaten, and the character
// after it, a space or a sign, becomes a mnemonic no one can type.
std::vector<std::string> stray_ampersands_in(const QWidget& window) {
    std::vector<std::string> stray;
    for (const QAction* action : window.findChildren<QAction*>()) {
        const QKeySequence key = QKeySequence::mnemonic(action->text());
        if (key.isEmpty()) continue;
        const QChar letter(key[0].key());
        if (!letter.isLetterOrNumber()) stray.push_back(action->text().toStdString());
    }
    return stray;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += "\n  " + line;
    return all;
}

class ShortcutClashes : public testing::WiredInterface {
protected:
    void expect_none(const QWidget& window, const std::string& where) {
        SCOPED_TRACE(where);
        EXPECT_GE(bindings_of(window).size(), 10u);  // the walk reaches the window's keys
        const std::vector<std::string> clashes = clashes_in(window);
        EXPECT_TRUE(clashes.empty()) << joined(clashes);
        const std::vector<std::string> stray = stray_ampersands_in(window);
        EXPECT_TRUE(stray.empty()) << joined(stray);
    }
};

TEST_F(ShortcutClashes, NoneInTheMainWindowInAnyModeOrLanguage) {
    testing::Prompted<HalvaneMainWindow> window(main_window_registry());
    for (const char* code : {"ja", "en", "ja"}) {
        language->manager->set_language(QString::fromLatin1(code), false);
        for (AppMode mode : ALL_MODES) {
            window.set_mode(mode);
            ASSERT_EQ(window.mode, mode);
            expect_none(window, std::string(code) + " " + std::string(mode_key(mode)));
        }
    }
}

std::vector<std::string> titles_of(const QMenuBar& bar) {
    std::vector<std::string> titles;
    for (const QAction* entry : bar.actions()) titles.push_back(entry->text().toStdString());
    return titles;
}

// The airfoil page shows its own menu bar inside the main window: its titles
// leave every Alt letter to the main window's bar, in either language, after
// switching back and forth, and whichever language the page was built in.
TEST_F(ShortcutClashes, TheAirfoilPageBarLeavesItsLettersToTheMainWindow) {
    const std::vector<std::string> japanese{"ファイル", "表示", "解析", "設計", "設定", "ヘルプ"};
    const std::vector<std::string> english{"File", "View", "Analysis", "Design", "Settings", "Help"};
    for (const char* built_in : {"ja", "en"}) {
        SCOPED_TRACE(std::string("page built in ") + built_in);
        language->manager->set_language(QString::fromLatin1(built_in), false);
        testing::Prompted<HalvaneMainWindow> window(main_window_registry());
        window.set_mode(AppMode::Airfoil);
        auto* page = qobject_cast<QMainWindow*>(window.airfoil_page.widget);
        ASSERT_NE(page, nullptr);
        const QMenuBar& bar = *page->menuBar();
        for (const char* code : {"ja", "en", "ja", "en"}) {
            language->manager->set_language(QString::fromLatin1(code), false);
            EXPECT_EQ(titles_of(bar), std::string(code) == "en" ? english : japanese) << code;
            expect_none(window, std::string(code) + " airfoil");
        }
    }
}

TEST_F(ShortcutClashes, NoneInTheWindowsStartedOnTheirOwn) {
    airfoil_database_main::MainWindow catalogue_window(catalogue.path);
    propeller_viewer::MainWindow propeller_window;
    const std::pair<const char*, const QWidget*> windows[] = {{"airfoil catalogue", &catalogue_window},
                                                              {"propeller viewer", &propeller_window}};
    for (const char* code : {"ja", "en"}) {
        language->manager->set_language(QString::fromLatin1(code), false);
        for (const auto& [name, window] : windows) expect_none(*window, std::string(code) + " " + name);
        // On its own the catalogue's menu bar keeps a letter on every title.
        for (const std::string& title : titles_of(*catalogue_window.menuBar())) {
            EXPECT_FALSE(QKeySequence::mnemonic(QString::fromStdString(title)).isEmpty()) << code << " " << title;
        }
    }
}

}  // namespace
}  // namespace halvane
