// A new user's first hour in English: every window that an entry of the
// menus opens, in every mode, and in each of them the dialogs its buttons
// open (the buttons named with "..." and those of BUTTON_DIALOGS, which open
// a file dialog, a question or a window and start no long calculation), the
// library docks' buttons and the airfoil catalogue's too, and the buttons of
// those dialogs once more. File dialogs that save are given a new file in a
// temporary folder, open dialogs are cancelled, message boxes are read and
// closed. Every text met is read: none may hold Japanese left over, words
// glued by the phrase pass, a placeholder left unfilled, or a raw "nan",
// "inf" or "-0.00"; and the texts of the dialogs the buttons open must fit
// their room at the size they open with. With HALVANE_WALK_DUMP set, the
// walk prints every text it read (where, English, Japanese), and with
// HALVANE_WALK_COUNTS the number of texts read per window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>

#include <filesystem>
#include <iostream>
#include <map>
#include <functional>
#include <set>
#include <vector>

#include "airfoil/airfoil_source.h"
#include "airfoil/database.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/menu_text.h"
#include "app/ui/window_registry.h"
#include "app/ui/window_test_support.h"
#include "common/data_location.h"
#include "common/ui/db_panel_base.h"
#include "common/ui/language_manager.h"
#include "english_session.h"
#include "propeller/ui/view_test_support.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/main_window_access.h"
#include "support/ui/modal_answers.h"
#include "support/ui/text_collector.h"

namespace halvane {
namespace {

using testing::number_problems_of;
using testing::problems_of;
using testing::read_modal;
using testing::ShownText;
using testing::TextCollector;

// The Japanese a widget or entry was made from, or its text when none is kept.
QString original_of(const QAbstractButton* button) {
    const QString kept = button->property("_brca_original_text").toString();
    return kept.isEmpty() ? button->text() : kept;
}

bool opens_a_dialog(const QString& japanese) {
    return japanese.endsWith(QStringLiteral("...")) || japanese.endsWith(QStringLiteral("…"));
}

// BUTTON_DIALOGS: the buttons of the windows that open a dialog, a file
// dialog or a question, and start no long calculation.
bool button_opens_a_dialog(const QString& japanese) {
    static const QStringList buttons = {
        // The library docks.
        QStringLiteral("DBを別ファイルへ書出"), QStringLiteral("別DBファイルから取込"),
        QStringLiteral("VACUUM（DBを圧縮）"), QStringLiteral("いまのプロペラを新規保存"),
        QStringLiteral("いまの機体を新規保存"), QStringLiteral("選択行を削除"),
        QStringLiteral("選択行にいまのプロペラを上書き"), QStringLiteral("選択行にいまの機体を上書き"),
        QStringLiteral("↑データ列情報←GUIプロペラへ反映"), QStringLiteral("↑データ列情報←GUI機体へ反映"),
        QStringLiteral("選択記録を削除"),
        // The propeller design windows.
        QStringLiteral("翼型DBの解析結果から係数を作る"), QStringLiteral("3Dモデルの r/R 割り当てを読み込む"),
        // The airfoil catalogue.
        QStringLiteral("DAT出力"), QStringLiteral("データ取込"), QStringLiteral("全翼型バッチ"),
        QStringLiteral("選択エンジンで全翼型をバッチ解析…"), QStringLiteral("翼型座標を自動修正…（NORM/DERO/PANE）"),
        QStringLiteral("選択翼型削除"), QStringLiteral("VACUUM実行（DBファイルを圧縮）"),
        // The wing, fuselage and search windows.
        QStringLiteral("Save CSV"), QStringLiteral("VACUUM"), QStringLiteral("保存済み自動計算を全削除"),
        QStringLiteral("機体データベース登録"), QStringLiteral("多段翼・上反角を機体へ反映"),
        QStringLiteral("既定の青→紫グラデーションに戻す")};
    return opens_a_dialog(japanese) || buttons.contains(japanese);
}

// Entries that end the application or start a real-time flight.
bool left_alone(const QAction* action) {
    const QString text = original_text(action);
    return text.startsWith(QStringLiteral("終了")) || text == QStringLiteral("発進");
}

class EnglishButtonWalk : public testing::EnglishSession {
protected:
    testing::TempDir saves;
};

class ButtonWalk {
public:
    ButtonWalk(const std::filesystem::path& saves) : saves_(saves) {}

    TextCollector texts;
    testing::LayoutCheck layout;
    int buttons = 0;  // buttons pressed

    // A dialog a button opened, or a box or file dialog inside it: read,
    // measured, and closed (a save dialog is given a new file in the
    // temporary folder, an open dialog is cancelled).
    void answer_inner(QWidget* shown, const QString& where, int depth = 1) {
        const QPointer<QWidget> guard(shown);
        if (auto* files = qobject_cast<QFileDialog*>(shown)) {
            if (files->acceptMode() == QFileDialog::AcceptSave) {
                const QString path = QString::fromStdString((saves_ / ("file" + std::to_string(++saved_))).string());
                testing::type_file_name(files, path + "." + files->defaultSuffix());
                QMetaObject::invokeMethod(files, &QDialog::accept, Qt::QueuedConnection);
            } else {
                files->reject();
            }
            return;
        }
        if (qobject_cast<QMenu*>(shown) || qobject_cast<QProgressDialog*>(shown)) {
            shown->close();
            return;
        }
        layout.window(shown, where);
        // The buttons of a dialog a window's button opened, once more.
        if (guard && depth < 2 && !qobject_cast<QMessageBox*>(shown)) press_buttons(guard, where, false, depth + 1);
        if (!guard) return;
        if (auto* dialog = qobject_cast<QDialog*>(guard.data())) {
            dialog->reject();
        } else {
            guard->close();
        }
    }

    // Presses each button of the window that opens a dialog, and reads what it opens.
    void press_buttons(QWidget* window, const QString& where, bool docks_only = false, int depth = 0) {
        const QPointer<QWidget> guard(window);
        std::vector<QPointer<QAbstractButton>> found;
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || !button->isEnabled() || button->isCheckable()) continue;
            // A button box's own buttons (OK, Cancel) only when they open a dialog.
            if (qobject_cast<QDialogButtonBox*>(button->parentWidget()) && !opens_a_dialog(original_of(button))) continue;
            if (docks_only) {
                bool in_dock = false;
                for (QWidget* up = button->parentWidget(); up; up = up->parentWidget()) {
                    in_dock = in_dock || qobject_cast<QDockWidget*>(up);
                }
                if (!in_dock) continue;
            }
            if (button_opens_a_dialog(original_of(button))) found.emplace_back(button);
        }
        for (const QPointer<QAbstractButton>& button : found) {
            if (!guard || !button || !button->isVisible() || !button->isEnabled()) continue;
            const QString here = where + " / " + button->text();
            ++buttons;
            const std::vector<QPointer<QWidget>> before = shown_windows();
            read_modal(texts, here, [&] {
                button->click();
                QCoreApplication::processEvents();
            }, [&](QWidget* shown) { answer_inner(shown, here, depth + 1); });
            close_new_windows(before, here, depth + 1);
        }
    }

    // An entry's window: read, measured, its buttons pressed, then closed.
    void answer_window(QWidget* shown, const QString& where) {
        const QPointer<QWidget> guard(shown);
        if (qobject_cast<QFileDialog*>(shown) || qobject_cast<QMessageBox*>(shown) || qobject_cast<QMenu*>(shown) ||
            qobject_cast<QProgressDialog*>(shown)) {
            answer_inner(shown, where);
            return;
        }
        press_buttons(shown, where);
        if (!guard) return;
        texts.window_every_tab(guard, where + " / after its dialogs");
        if (auto* dialog = qobject_cast<QDialog*>(guard.data())) {
            dialog->reject();
        } else {
            guard->close();
        }
    }

    std::vector<QPointer<QWidget>> shown_windows() const {
        std::vector<QPointer<QWidget>> out;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible()) out.emplace_back(top);
        }
        return out;
    }

    // The windows shown since `before`: read and closed, and their buttons
    // pressed, down to the windows that the buttons of a window an entry
    // opened open (depth 1); those are measured too.
    void close_new_windows(const std::vector<QPointer<QWidget>>& before, const QString& where, int depth) {
        std::set<QWidget*> known;
        for (const QPointer<QWidget>& w : before) known.insert(w.data());
        std::vector<QPointer<QWidget>> opened;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && !known.count(top)) opened.emplace_back(top);
        }
        for (const QPointer<QWidget>& w : opened) {
            if (!w) continue;
            texts.window_every_tab(w, where + " / window");
            if (depth > 0) layout.window(w, where + " / window");
            if (w && depth < 2) press_buttons(w, where + " / window", false, depth);
            if (!w) continue;
            read_modal(texts, where + " / closing", [&] {
                w->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }, [&](QWidget* shown) { answer_inner(shown, where + " / closing"); });
        }
    }

    void trigger(QAction* action, const QString& where) {
        const std::vector<QPointer<QWidget>> before = shown_windows();
        read_modal(texts, where, [&] {
            action->trigger();
            QCoreApplication::processEvents();
        }, [&](QWidget* shown) { answer_window(shown, where); });
        close_new_windows(before, where, 0);
    }

    void walk_menu(QMenu* menu, const QString& where) {
        const QList<QAction*> listed = menu->actions();
        const std::vector<QPointer<QAction>> actions(listed.begin(), listed.end());
        for (const QPointer<QAction>& action : actions) {
            if (!action || action->isSeparator() || !action->isVisible()) continue;
            const QString here = where + " > " + action->text();
            if (QMenu* sub = action->menu()) {
                if (!original_text(action).startsWith(QStringLiteral("Language"))) walk_menu(sub, here);
                continue;
            }
            if (!action->isEnabled() || left_alone(action) || !opens_a_dialog(original_text(action))) continue;
            trigger(action, here);
        }
    }

    void walk_menu_bar(QMainWindow& window, const QString& where) {
        for (QAction* top : window.menuBar()->actions()) {
            if (!top->menu() || !top->isEnabled() || original_text(top) == QStringLiteral("モード(&M)")) continue;
            walk_menu(top->menu(), where + " / " + top->text());
        }
    }

private:
    std::filesystem::path saves_;
    int saved_ = 0;
};

TEST_F(EnglishButtonWalk, DialogsThatTheWindowsButtonsOpenShowEnglishThatFits) {
    // A few real airfoils in the catalogue, so that the entries and buttons
    // that work on a chosen airfoil have one.
    HALVANE_NEED_AIRFOIL_DATA("clarky.dat", "e387.dat", "ag35.dat");
    const std::filesystem::path seed = stores.path() / "seed";
    std::filesystem::create_directories(seed);
    for (const char* file : {"clarky.dat", "e387.dat", "ag35.dat"}) {
        std::filesystem::copy_file(testing::airfoil_data_dir() / file, seed / file);
    }
    database::import_directory(airfoil_source::catalogue_file(), seed);
    HalvaneMainWindow window;
    window.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&window));
    ButtonWalk walk(saves.path());
    QObject::connect(window.statusBar(), &QStatusBar::messageChanged,
                     [&](const QString& message) { walk.texts.add("status bar", message); });
    const auto& modes = *HalvaneMainWindowTestAccess::mode_widgets(window);
    for (const auto& [mode, widget] : modes) {
        window.set_mode(mode);
        QCoreApplication::processEvents();
        const QString where = QString::fromLatin1(mode_key(mode));
        LibraryDockHandle* dock = mode == AppMode::Propeller                                  ? &window.prop_dock
                                  : mode == AppMode::GliderModel || mode == AppMode::HpaModel ? &window.db_dock
                                  : mode == AppMode::Glider || mode == AppMode::Hpa          ? &window.sim_db_dock
                                                                                             : nullptr;
        if (dock && window.build_dock(*dock)) {
            // Open and pinned, whatever state an earlier mode left it in.
            dock->dock->show();
            if (auto* folding = qobject_cast<CollapsibleDBDock*>(dock->dock)) folding->expand(true);
            QCoreApplication::processEvents();
            walk.press_buttons(&window, where + " dock", true);
        }
        walk.walk_menu_bar(window, where);
        if (window.mode != mode) window.set_mode(mode);
        if (mode == AppMode::Airfoil) {
            auto* catalogue = qobject_cast<airfoil_database_main::MainWindow*>(window.airfoil_page.widget);
            ASSERT_NE(catalogue, nullptr);
            catalogue->results->selectRow(0);  // as a user would, before its buttons
            QCoreApplication::processEvents();
            walk.press_buttons(catalogue, where + " catalogue");
            walk.walk_menu_bar(*catalogue, where + " / catalogue");
        }
    }
    QStringList found;
    std::set<QString> reported;
    std::map<QString, int> per_window;
    for (const ShownText& text : walk.texts.texts) {
        ++per_window[text.where.section(QStringLiteral(" / "), 0, 2)];
        const QStringList problems = problems_of(text) + number_problems_of(text, true);
        if (problems.isEmpty() || !reported.insert(text.shown).second) continue;
        found << text.where + ": \"" + text.shown.left(300) + "\"" +
                     (text.original.isEmpty() ? QString() : " from \"" + text.original.left(300) + "\"") + " — " +
                     problems.join(", ");
    }
    if (qEnvironmentVariableIsSet("HALVANE_WALK_DUMP")) {
        std::set<QString> dumped;
        for (const ShownText& text : walk.texts.texts) {
            if (dumped.insert(text.shown).second)
                std::cout << "TEXT\t" << text.where.toStdString() << "\t" << text.shown.toStdString() << "\t"
                          << text.original.toStdString() << "\n";
        }
        for (const QString& fault : walk.layout.faults) std::cout << "LAYOUT\t" << fault.toStdString() << "\n";
    }
    if (qEnvironmentVariableIsSet("HALVANE_WALK_COUNTS")) {
        for (const auto& [where, count] : per_window) std::cout << count << "\t" << where.toStdString() << "\n";
        std::cout << "buttons " << walk.buttons << " texts " << walk.texts.texts.size() << " layout texts "
                  << walk.layout.texts << " windows " << walk.layout.windows << "\n";
    }
    EXPECT_TRUE(found.isEmpty()) << found.size() << " texts:\n" << found.join('\n').toStdString();
    // Texts that the phrase pass put together piece by piece in the Japanese
    // order ("Database Registered" over the question that asks the name to
    // register under; "... ground effect paper (1996) paper conditions")
    // read as English sentences.
    for (const char* english :
         {"Register in Database",
          "SCGRA3: conditions of the 1996 paper on the maximum flight distance in ground effect — mass 300 kg / "
          "wing area 10 m² / CD0 0.017 / initial altitude 20 m"}) {
        bool shown = false;
        for (const ShownText& text : walk.texts.texts) shown = shown || text.shown == QString::fromUtf8(english);
        EXPECT_TRUE(shown) << english;
    }
    QStringList misfits = walk.layout.faults;
    misfits.removeDuplicates();
    EXPECT_TRUE(misfits.isEmpty()) << misfits.size() << " texts that do not fit or overlap:\n"
                                   << misfits.join('\n').toStdString();
    EXPECT_GT(walk.buttons, 50);
}

}  // namespace
}  // namespace halvane
