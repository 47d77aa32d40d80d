// The windows the main window opens beside itself from its menus (the
// detailed method windows and the manual) and the tables of the tool windows
// (the method windows' wing tables and result tables, the structural window's
// results, and those of the other analysis, design and search windows), as a
// user who works from the keys meets them, in both languages. Escape puts a
// window away exactly as its close button does: with the same question where
// a table edit not applied would be lost, refused while a run goes on, and
// never the main window with it. In a table Tab and Shift+Tab go from cell to
// cell, Ctrl+Tab leaves the table, Enter commits a cell's edit without
// pressing the run, and Escape in the edit abandons that edit alone.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QMessageBox>
#include <QOpenGLWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <functional>
#include <map>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "aircraft/ui/aircraft_view_test_support.h"
#include "aircraft/ui/surface_fairing_dialog.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/airfoil_picker.h"
#include "airfoil/ui/airfoil_view.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/manual_dialog.h"
#include "app/ui/window_registry.h"
#include "app/ui/window_test_support.h"
#include "app/wired_application_fixture.h"
#include "flight/glider_spec.h"
#include "optimisation/ui/autocalc_window.h"
#include "optimisation/ui/nonlinear3dof_dialog.h"
#include "optimisation/ui/pilot_optimisation_dialog.h"
#include "propeller/ui/design_test_support.h"
#include "propeller/ui/quorvel_dialog.h"
#include "structure/ui/cfrp_aeroelastic_view.h"
#include "structure/ui/structural_analysis_view.h"
#include "structure/ui/wing_aeroelastic_view.h"
#include "structure/ui/wood_spar_view.h"
#include "support/test_support.h"
#include "support/ui/close_button.h"
#include "support/ui/closing_asks.h"
#include "support/ui/event_wait.h"
#include "support/ui/main_window_access.h"
#include "support/ui/scripted_prompts.h"
#include "wing/ui/analysis_target.h"
#include "wing/ui/lifting_line_sweep_dialog.h"
#include "wing/ui/qvlm_tab.h"
#include "wing/ui/vlm_methods_panel.h"
#include "wing/ui/wing_analysis_geometry.h"
#include "wing/ui/wing_method_dialogs.h"
#include "wing/wing_station_table.h"

namespace halvane {
namespace {

using testing::PutAway;

const char* const LANGUAGES[] = {"ja", "en"};
const PutAway WAYS[] = {PutAway::Escape, PutAway::CloseButton};

// The main window in the glider's modelling mode, on no screen.
struct ShownWindow {
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    ShownWindow() {
        window.set_mode(AppMode::GliderModel);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        for (QOpenGLWidget* view : window.findChildren<QOpenGLWidget*>()) view->hide();
        window.show();
    }
    // The method window of `method` opened from its menu entry, shown and
    // active. The entries are learnt from the windows they open.
    wing::WingMethodDialog* open_method(const std::string& method) {
        const auto& windows = HalvaneMainWindowTestAccess::wing_method_windows(window);
        const auto opened = [&]() -> QWidget* {
            const auto open = windows.find({method, AppMode::GliderModel});
            return open == windows.end() ? nullptr : open->second.data();
        };
        if (const auto known = entries.find(method); known != entries.end()) known->second->trigger();
        for (QAction* action : HalvaneMainWindowTestAccess::wing_method_actions(window)) {
            if (opened()) break;
            if (!action->isEnabled() || learnt(action)) continue;
            action->trigger();
            for (const auto& [slot, open] : windows) {
                if (open) entries.emplace(slot.first, action);
            }
            if (!opened()) close_methods();
        }
        auto* dialog = qobject_cast<wing::WingMethodDialog*>(opened());
        if (dialog && !testing::window_active(dialog)) return nullptr;
        testing::settle();
        return dialog;
    }
    bool learnt(const QAction* action) const {
        return std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.second == action; });
    }
    std::map<std::string, QAction*> entries;
    // Every method window open, closed unasked.
    void close_methods() {
        for (const auto& [slot, open] : HalvaneMainWindowTestAccess::wing_method_windows(window)) {
            if (open) delete open.data();
        }
    }
};

// Asks the focused widget of `dialog` (the window itself when none) to put
// the window away, as a user would.
void put_away(QWidget& dialog, PutAway way) {
    QWidget* focus = QApplication::focusWidget();
    if (way == PutAway::Escape && focus && focus->window() == &dialog) {
        QTest::keyClick(focus, Qt::Key_Escape);
    } else {
        ASSERT_TRUE(testing::ask_to_put_away(dialog, way));
    }
    testing::settle();
}

std::vector<std::string> method_keys() {
    std::vector<std::string> keys;
    for (const auto& [key, title] : wing::WingMethodDialog::TITLES()) {
        if (wing::WingMethodDialog::available(QString::fromStdString(key))) keys.push_back(key);
    }
    return keys;
}

// The first wing table on show in `window`.
wing::WingAnalysisGeometryEditor* shown_table(QWidget& window) {
    for (auto* editor : window.findChildren<wing::WingAnalysisGeometryEditor*>()) {
        if (editor->isVisible()) return editor;
    }
    return nullptr;
}

// The keys of `table`, filled, in `dialog`: Tab and Shift+Tab go from cell
// to cell, Enter on a cell or in its edit presses no button (the edit
// committed), Escape in the edit abandons it and leaves the window up, and
// Ctrl+Tab and Ctrl+Shift+Tab leave the table with every tab page as it was.
void expect_grid_keys(QDialog& dialog, QTableWidget& table) {
    ASSERT_GE(table.rowCount(), 2) << "the run filled no table";
    ASSERT_GE(table.columnCount(), 2);
    // The presses are what counts here, not what they start.
    std::vector<std::unique_ptr<QSignalSpy>> presses;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
        presses.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
    }
    const auto pressed = [&] {
        return std::any_of(presses.begin(), presses.end(), [](const auto& spy) { return spy->count() > 0; });
    };
    std::vector<std::pair<QTabWidget*, int>> pages;
    for (QTabWidget* tabs : dialog.findChildren<QTabWidget*>()) pages.emplace_back(tabs, tabs->currentIndex());
    const auto pages_kept = [&] {
        return std::all_of(pages.begin(), pages.end(), [](const auto& p) { return p.first->currentIndex() == p.second; });
    };

    table.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(testing::pump_until([&] { return table.hasFocus(); }));
    table.setCurrentCell(0, 0);
    QTest::keyClick(&table, Qt::Key_Tab);
    EXPECT_EQ(table.currentRow(), 0);
    EXPECT_EQ(table.currentColumn(), 1) << "Tab";
    QTest::keyClick(&table, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(table.currentColumn(), 0) << "Shift+Tab";
    table.setCurrentCell(0, table.columnCount() - 1);
    QTest::keyClick(&table, Qt::Key_Tab);
    EXPECT_EQ(table.currentRow(), 1);
    EXPECT_EQ(table.currentColumn(), 0) << "Tab past a row's last cell";
    EXPECT_TRUE(table.hasFocus());

    for (const Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&table, enter, enter == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        testing::settle();
    }
    EXPECT_FALSE(pressed()) << "Enter in a cell pressed a button";
    EXPECT_TRUE(dialog.isVisible());

    const auto outside = [&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus != &table && !table.isAncestorOf(focus) && focus->window() == &dialog;
    };

    // The second row's first cell after the first that holds an item, not a
    // widget of its own.
    QTableWidgetItem* cell = nullptr;
    for (int column = 1; !cell && column < table.columnCount(); ++column) cell = table.item(1, column);
    ASSERT_NE(cell, nullptr);
    if ((cell->flags() & Qt::ItemIsEditable) && table.editTriggers() != QAbstractItemView::NoEditTriggers) {
        const QString before = cell->text();
        table.setCurrentItem(cell);
        QTest::keyClick(&table, Qt::Key_F2);
        QWidget* edit = QApplication::focusWidget();
        ASSERT_NE(edit, &table) << "F2 opened no edit";
        QTest::keyClicks(edit, QStringLiteral("12.5"));
        QTest::keyClick(edit, Qt::Key_Escape);
        testing::settle();
        EXPECT_TRUE(dialog.isVisible()) << "Escape in a cell's edit closed the window";
        EXPECT_EQ(cell->text(), before);
        QTest::keyClick(&table, Qt::Key_F2);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12.5"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
        testing::settle();
        EXPECT_EQ(cell->text(), QStringLiteral("12.5")) << "Enter did not commit the edit";
        EXPECT_FALSE(pressed()) << "Enter in a cell's edit pressed a button";
        EXPECT_TRUE(dialog.isVisible());
        // Ctrl+Tab and Ctrl+Shift+Tab out of the edit leave the table with
        // the edit committed.
        for (const bool forward : {true, false}) {
            const QString typed = forward ? QStringLiteral("11.5") : QStringLiteral("13.5");
            table.setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(testing::pump_until([&] { return table.hasFocus(); }));
            table.setCurrentItem(cell);
            QTest::keyClick(&table, Qt::Key_F2);
            QWidget* open = QApplication::focusWidget();
            ASSERT_NE(open, &table) << "F2 opened no edit";
            QTest::keyClicks(open, typed);
            QTest::keyClick(open, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                            forward ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
            testing::settle();
            EXPECT_TRUE(outside()) << (forward ? "Ctrl+Tab" : "Ctrl+Shift+Tab") << " stayed in the table's edit";
            EXPECT_EQ(cell->text(), typed) << (forward ? "Ctrl+Tab" : "Ctrl+Shift+Tab") << " lost the edit";
        }
        EXPECT_FALSE(pressed());
    }

    // Ctrl+Tab goes to the stop after the table, from which Shift+Tab comes
    // back (Ctrl+Shift+Tab where that stop is a table Tab walks too),
    // Ctrl+Shift+Tab to the one before.
    table.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(testing::pump_until([&] { return table.hasFocus(); }));
    QTest::keyClick(&table, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(outside()) << "Ctrl+Tab stayed in the table";
    const QWidget* after = QApplication::focusWidget();
    const auto* grid = qobject_cast<const QAbstractItemView*>(after);
    const bool walked = grid && grid->tabKeyNavigation();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                    walked ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ShiftModifier);
    EXPECT_TRUE(table.hasFocus() || table.isAncestorOf(QApplication::focusWidget()))
        << "Ctrl+Tab passed over the stop after the table";
    table.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(testing::pump_until([&] { return table.hasFocus(); }));
    QTest::keyClick(&table, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(outside()) << "Ctrl+Shift+Tab stayed in the table";
    EXPECT_NE(QApplication::focusWidget(), after);
    EXPECT_TRUE(pages_kept()) << "Ctrl+Tab turned a page";
    EXPECT_FALSE(pressed());
    EXPECT_TRUE(dialog.isVisible());
}

// Turns the tab pages and stacked pages above `widget` to the ones that hold
// it, as a user would to reach it.
void show_page_of(QWidget& widget) {
    for (QWidget* w = &widget; w; w = w->parentWidget()) {
        QWidget* holder = w->parentWidget();
        if (auto* stack = qobject_cast<QStackedWidget*>(holder)) stack->setCurrentWidget(w);
        if (auto* tabs = holder ? qobject_cast<QTabWidget*>(holder->parentWidget()) : nullptr) {
            if (tabs->indexOf(w) >= 0) tabs->setCurrentWidget(w);
        }
    }
    testing::settle();
}

// QVLM runs held until released, here or, however the case ends, when it goes.
class HeldRun {
public:
    HeldRun() {
        wing::set_qvlm_solver([gate = go_.get_future().share()](const aircraft::AircraftSpec& a,
                                                                const wing::QvlmSettings& s) {
            gate.wait();
            return wing::qvlm_airframe_solution(a, s);
        });
    }
    ~HeldRun() { release(); }
    void release() {
        if (released_) return;
        released_ = true;
        go_.set_value();
    }

private:
    std::promise<void> go_;
    bool released_ = false;
};

// A method window opened from the main window with its wing table on show,
// its questions scripted, and the twist cell of the table's last station.
struct ShownTable {
    QPointer<wing::WingMethodDialog> dialog;
    wing::WingAnalysisGeometryEditor* editor = nullptr;
    QTableWidgetItem* twist = nullptr;
    testing::ScriptedPrompts prompts;
};

class ToolWindowKeys : public testing::WiredInterface {
protected:
    // Hands `check` each method window that shows a wing table, in both
    // languages and for each of `ways` (one main window a language), and
    // closes it after; fails when no method shows a table.
    void for_each_shown_table(std::span<const PutAway> ways,
                              const std::function<void(ShownWindow&, ShownTable&, PutAway)>& check) {
        int tables = 0;
        for (const char* code : LANGUAGES) {
            language->manager->set_language(QString::fromLatin1(code), false);
            ShownWindow shown;
            for (const PutAway way : ways) {
                for (const std::string& method : method_keys()) {
                    SCOPED_TRACE(method + " " + code + " " + testing::put_away_name(way));
                    ShownTable table;
                    table.dialog = shown.open_method(method);
                    ASSERT_TRUE(table.dialog);
                    table.editor = shown_table(*table.dialog);
                    if (table.editor) {
                        ++tables;
                        table.dialog->prompts = &table.prompts;
                        QTableWidget& grid = *table.editor->table;
                        table.twist = grid.item(wing::ROW_TWIST, grid.columnCount() - 2);
                        ASSERT_NE(table.twist, nullptr);
                        check(shown, table, way);
                    }
                    shown.close_methods();
                    if (HasFatalFailure()) return;
                }
            }
        }
        EXPECT_GT(tables, 0);
    }
};

// Each window the main window opens beside itself goes on Escape as on its
// close button, unasked when nothing would be lost, from the field the focus
// is in; the main window stays.
TEST_F(ToolWindowKeys, EscapePutsEachToolWindowAwayAsItsCloseButtonDoes) {
    const std::vector<std::string> methods = method_keys();
    ASSERT_FALSE(methods.empty());
    for (const char* code : LANGUAGES) {
        language->manager->set_language(QString::fromLatin1(code), false);
        ShownWindow shown;
        for (const PutAway way : WAYS) {
            for (const std::string& method : methods) {
                SCOPED_TRACE(method + " " + code + " " + testing::put_away_name(way));
                QPointer<wing::WingMethodDialog> dialog = shown.open_method(method);
                ASSERT_TRUE(dialog);
                testing::ScriptedPrompts prompts;
                dialog->prompts = &prompts;
                put_away(*dialog, way);
                EXPECT_TRUE(testing::eventually([&] { return !dialog; })) << "the window stayed";
                EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();
                EXPECT_TRUE(shown.window.isVisible()) << "the main window went with it";
                shown.close_methods();
            }
            SCOPED_TRACE(std::string("manual ") + code + " " + testing::put_away_name(way));
            shown.window.act_manual->trigger();
            ManualDialog* manual = MainWindowTestAccess::manual_dialog(shown.window);
            ASSERT_NE(manual, nullptr);
            ASSERT_TRUE(testing::window_active(manual));
            put_away(*manual, way);
            EXPECT_FALSE(manual->isVisible());
            EXPECT_TRUE(shown.window.isVisible()) << "the main window went with it";
        }
    }
}

// A value typed into a wing table and not applied: Escape asks the close
// button's question; No keeps the window with the value, Yes lets it go.
TEST_F(ToolWindowKeys, EscapeOverATableEditNotAppliedAsksTheCloseButtonsQuestion) {
    for_each_shown_table(WAYS, [](ShownWindow& shown, ShownTable& table, PutAway way) {
        table.twist->setText(QStringLiteral("-5.00"));
        ASSERT_TRUE(table.editor->has_unapplied_edits());
        table.editor->table->setFocus();
        table.prompts.answers = {QMessageBox::No};
        put_away(*table.dialog, way);
        ASSERT_TRUE(table.dialog) << "closed without asking";
        EXPECT_TRUE(table.dialog->isVisible());
        EXPECT_EQ(table.prompts.shown, QStringList{testing::DROP_CHANGES_QUESTION});
        EXPECT_EQ(table.twist->text(), QStringLiteral("-5.00"));
        table.prompts.answers = {QMessageBox::Yes};
        put_away(*table.dialog, way);
        EXPECT_TRUE(testing::eventually([&] { return !table.dialog; })) << "Yes kept the window";
        EXPECT_EQ(table.prompts.shown.size(), 2);
        EXPECT_TRUE(shown.window.isVisible());
    });
}

// Escape in a wing table's cell edit abandons that edit alone: the window
// stays, unasked, with the cell as it was; the next Escape puts it away.
TEST_F(ToolWindowKeys, EscapeInATableCellsEditOfAToolWindowEndsThatEditAlone) {
    const PutAway escape[] = {PutAway::Escape};
    for_each_shown_table(escape, [](ShownWindow&, ShownTable& table, PutAway) {
        QTableWidget* grid = table.editor->table;
        const QString before = table.twist->text();
        grid->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(testing::pump_until([&] { return grid->hasFocus(); }));
        grid->setCurrentItem(table.twist);
        QTest::keyClick(grid, Qt::Key_F2);
        QWidget* edit = QApplication::focusWidget();
        ASSERT_NE(edit, grid) << "F2 opened no edit";
        QTest::keyClicks(edit, QStringLiteral("-7.5"));
        QTest::keyClick(edit, Qt::Key_Escape);
        testing::settle();
        ASSERT_TRUE(table.dialog);
        EXPECT_TRUE(table.dialog->isVisible()) << "Escape in a cell's edit closed the window";
        EXPECT_EQ(table.twist->text(), before);
        EXPECT_FALSE(table.editor->has_unapplied_edits());
        EXPECT_TRUE(table.prompts.shown.isEmpty()) << table.prompts.shown.join("\n").toStdString();
        put_away(*table.dialog, PutAway::Escape);
        EXPECT_TRUE(testing::eventually([&] { return !table.dialog; })) << "the window stayed";
        EXPECT_TRUE(table.prompts.shown.isEmpty()) << table.prompts.shown.join("\n").toStdString();
    });
}

// While a run goes on, Escape refuses as the close button does, with the
// one box that says so, and the window stays.
TEST_F(ToolWindowKeys, EscapeWhileARunGoesOnIsRefusedAsTheCloseButtonIs) {
    for (const char* code : LANGUAGES) {
        language->manager->set_language(QString::fromLatin1(code), false);
        SCOPED_TRACE(code);
        ShownWindow shown;
        HeldRun held;
        QPointer<wing::WingMethodDialog> dialog = shown.open_method(wing::METHOD_VLM);
        ASSERT_TRUE(dialog);
        testing::ScriptedPrompts prompts;
        dialog->prompts = &prompts;
        auto* vlm = dynamic_cast<wing::VLMMethodsPanel*>(dialog->analysis_panel);
        ASSERT_NE(vlm, nullptr);
        vlm->qvlm->run_analysis();
        ASSERT_TRUE(vlm->qvlm->running());
        for (const PutAway way : WAYS) {
            SCOPED_TRACE(testing::put_away_name(way));
            prompts.shown.clear();
            put_away(*dialog, way);
            ASSERT_TRUE(dialog);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(prompts.shown,
                      QStringList{QStringLiteral("解析実行中|解析の停止ボタンを押し、停止完了後にウインドウを閉じてください。")});
        }
        held.release();
        if (QThread* worker = vlm->qvlm->worker()) {
            EXPECT_TRUE(worker->wait(testing::EVENTUAL_MS));
        }
        EXPECT_TRUE(testing::eventually([&] { return !vlm->qvlm->running(); }));
        prompts.shown.clear();
        put_away(*dialog, PutAway::Escape);
        EXPECT_TRUE(testing::eventually([&] { return !dialog; }));
        EXPECT_TRUE(prompts.shown.isEmpty());
        EXPECT_TRUE(shown.window.isVisible());
    }
    wing::set_qvlm_solver({});
}

// The tables of the tool windows: the wing table of each method window and
// the result tables of the structural window, filled by a run.
TEST_F(ToolWindowKeys, TheirTablesMoveAsAGridAndKeepEnterToThemselves) {
    int tables = 0;
    for (const char* code : LANGUAGES) {
        language->manager->set_language(QString::fromLatin1(code), false);
        {
            ShownWindow shown;
            for (const std::string& method : method_keys()) {
                SCOPED_TRACE(method + " " + code);
                QPointer<wing::WingMethodDialog> dialog = shown.open_method(method);
                ASSERT_TRUE(dialog);
                if (wing::WingAnalysisGeometryEditor* editor = shown_table(*dialog)) {
                    ++tables;
                    expect_grid_keys(*dialog, *editor->table);
                }
                shown.close_methods();
            }
        }
        structure::StructuralAnalysisDialog dialog(std::make_shared<wing::AirframeTarget>(aircraft::AircraftSpec{}));
        testing::ScriptedPrompts prompts;
        dialog.panel->set_prompts(&prompts);
        dialog.wood_panel->prompts = &prompts;
        dialog.show();
        ASSERT_TRUE(testing::window_active(&dialog));
        dialog.panel->set_all(false);
        for (auto& [key, box] : dialog.panel->method_boxes) box->setChecked(key == "schrenk" || key == "tani");
        dialog.panel->start_calculation();
        ASSERT_TRUE(testing::eventually([&] { return !dialog.panel->worker(); }));
        dialog.wood_panel->calculate();
        testing::settle();
        const std::tuple<const char*, QWidget*, QTableWidget*> pages[] = {
            {"beam", dialog.panel, dialog.panel->table}, {"spar", dialog.wood_panel, dialog.wood_panel->table}};
        for (const auto& [name, page, table] : pages) {
            SCOPED_TRACE(std::string("structural ") + name + " " + code);
            dialog.tabs->setCurrentWidget(page);
            testing::settle();
            ++tables;
            expect_grid_keys(dialog, *table);
        }
        dialog.hide();
    }
    EXPECT_GE(tables, 2 * 3);
}

// The header of a table's first column, to name it by.
std::string first_title(const QAbstractItemView& table) {
    return table.model()->headerData(0, Qt::Horizontal).toString().toStdString();
}

// The tables of the other tool windows that Tab walks, results and inputs
// alike, wherever their windows keep them (a method's page, a tab behind
// another): a table a run would fill gets two rows of plain cells here.
TEST_F(ToolWindowKeys, TheOtherWindowsTablesMoveAsAGridAndKeepEnterToThemselves) {
    testing::ScriptedPrompts prompts;
    testing::FakeDesignPrompts design_prompts;
    testing::StatusLog log;
    const std::unique_ptr<testing::RecordingAircraftView> view =
        testing::make_view(aircraft::AircraftKind::Glider, log);
    const aircraft::AircraftSpec airframe;
    const auto target = [&] { return std::make_shared<wing::AirframeTarget>(airframe); };
    std::vector<std::pair<std::string, std::function<std::unique_ptr<QDialog>()>>> windows = {
        {"lifting-line sweep", [&] { return std::make_unique<wing::LiftingLineSweepDialog>(airframe); }},
        {"wing aeroelastic", [&] { return std::make_unique<structure::WingAeroelasticDialog>(target()); }},
        {"aero/FEM", [&] { return std::make_unique<structure::AeroFEMElasticDialog>(target()); }},
        {"QUORVEL",
         [&] { return std::make_unique<QuorvelDialog>(std::make_unique<testing::FakeDesignTarget>(), nullptr, &design_prompts); }},
        {"auto search", [] { return std::make_unique<optimisation::ui::AutoSearchDialog>(); }},
        {"nonlinear glide",
         [&] { return std::make_unique<optimisation::ui::Nonlinear3DOFDialog>(airframe, flight::glider_spec()); }},
        {"pilot search", [] { return std::make_unique<pilot_ga::PilotOptimisationDialog>(); }},
        {"surface fairing", [&] { return std::make_unique<fairing::SurfaceFairingDialog>(view.get(), nullptr, &prompts); }},
    };
    for (const std::string& method : method_keys()) {
        windows.emplace_back("wing method " + method, [&, method] {
            return std::make_unique<wing::WingMethodDialog>(QString::fromStdString(method), target(),
                                                            wing::OverlayCallback{});
        });
    }
    for (const char* code : LANGUAGES) {
        language->manager->set_language(QString::fromLatin1(code), false);
        for (const auto& [name, open] : windows) {
            const std::unique_ptr<QDialog> dialog = open();
            dialog->show();
            ASSERT_TRUE(testing::window_active(dialog.get()));
            testing::settle();
            int tables = 0;
            for (QTableWidget* table : dialog->findChildren<QTableWidget*>()) {
                if (!table->tabKeyNavigation()) continue;
                SCOPED_TRACE(name + " " + code + ", \"" + first_title(*table) + "\"");
                show_page_of(*table);
                ASSERT_TRUE(table->isVisible());
                if (table->rowCount() < 2) {
                    table->setRowCount(2);
                    for (int r = 0; r < 2; ++r) {
                        for (int c = 0; c < table->columnCount(); ++c) table->setItem(r, c, new QTableWidgetItem("1"));
                    }
                }
                ++tables;
                expect_grid_keys(*dialog, *table);
            }
            EXPECT_GT(tables, 0) << name << ": no table walked";
            dialog->hide();
        }
    }
}

// Ctrl+Tab and Ctrl+Shift+Tab leave `table` of `window`, empty or filled,
// with every tab page as it was.
void expect_ctrl_tab_out(QWidget& window, QAbstractItemView& table) {
    std::vector<std::pair<QTabWidget*, int>> pages;
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) pages.emplace_back(tabs, tabs->currentIndex());
    for (const bool forward : {true, false}) {
        table.setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(testing::pump_until([&] { return table.hasFocus(); }));
        QTest::keyClick(&table, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus && focus != &table && !table.isAncestorOf(focus) && focus->window() == &window)
            << (forward ? "Ctrl+Tab" : "Ctrl+Shift+Tab") << " stayed in the table";
    }
    for (const auto& [tabs, index] : pages) EXPECT_EQ(tabs->currentIndex(), index) << "Ctrl+Tab turned a page";
}

// `window`, kept off the screen, made the active window by hand, as the
// window system would make it on the screen.
bool made_active(QWidget& window) {
    QApplication::setActiveWindow(&window);
    return testing::pump_until([&] { return window.isActiveWindow(); });
}

// The lists of stored designs in the main window's docks and the tables of
// the airfoil catalogue page, with its inverse design: Tab walks them too.
TEST_F(ToolWindowKeys, TheDocksAndTheCataloguesTablesLetCtrlTabOut) {
    const testing::TempDir dir;
    for (const char* code : LANGUAGES) {
        language->manager->set_language(QString::fromLatin1(code), false);
        {
            ShownWindow shown;
            ASSERT_TRUE(made_active(shown.window));
            int lists = 0;
            for (QDockWidget* dock : shown.window.findChildren<QDockWidget*>()) {
                for (QTableView* table : dock->findChildren<QTableView*>()) {
                    if (!table->isVisible() || !table->tabKeyNavigation()) continue;
                    SCOPED_TRACE(dock->windowTitle().toStdString() + " " + code + ", \"" + first_title(*table) + "\"");
                    ++lists;
                    expect_ctrl_tab_out(shown.window, *table);
                }
            }
            EXPECT_GT(lists, 0) << "no dock's list walked";
        }
        airfoil_view::AirfoilAnalysisView page(nullptr, dir / "airfoils.sqlite3");
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.show();
        ASSERT_TRUE(made_active(page));
        int tables = 0;
        for (QTableView* table : page.findChildren<QTableView*>()) {
            if (!table->tabKeyNavigation()) continue;
            show_page_of(*table);
            ASSERT_TRUE(table->isVisible());
            SCOPED_TRACE(std::string("catalogue ") + code + ", \"" + first_title(*table) + "\"");
            ++tables;
            expect_ctrl_tab_out(page, *table);
        }
        EXPECT_GE(tables, 5) << "the results, the coordinates, the runs and the inverse design's two";
    }
}

// The airfoil picker's list is a choice of rows, not a grid: Tab and
// Shift+Tab go on from it, as from its other fields, and Enter on a row
// applies it.
TEST_F(ToolWindowKeys, TheAirfoilPickersListLetsTabOutAndAppliesItsRowOnEnter) {
    testing::ScopedCatalogue catalogue;
    const auto foil = testing::naca4(2, 4, 12, 20);
    const int64_t first = catalogue.add_airfoil("AG35", foil);
    const int64_t second = catalogue.add_airfoil("E387", foil);
    for (const char* code : LANGUAGES) {
        SCOPED_TRACE(code);
        language->manager->set_language(QString::fromLatin1(code), false);
        AirfoilPickerDialog picker(QStringLiteral("Airfoil"), first);
        picker.setAttribute(Qt::WA_DontShowOnScreen);
        picker.show();
        ASSERT_TRUE(made_active(picker));
        ASSERT_EQ(picker.table->rowCount(), 2);
        const auto outside = [&] {
            QWidget* focus = QApplication::focusWidget();
            return focus && focus != picker.table && !picker.table->isAncestorOf(focus) && focus->window() == &picker;
        };
        for (const bool forward : {true, false}) {
            picker.table->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(testing::pump_until([&] { return picker.table->hasFocus(); }));
            picker.table->setCurrentCell(0, 0);
            QTest::keyClick(picker.table, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                            forward ? Qt::NoModifier : Qt::ShiftModifier);
            EXPECT_TRUE(outside()) << (forward ? "Tab" : "Shift+Tab") << " stayed in the list";
        }
        picker.table->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(testing::pump_until([&] { return picker.table->hasFocus(); }));
        QTest::keyClick(picker.table, Qt::Key_Down);
        QTest::keyClick(picker.table, Qt::Key_Return);
        EXPECT_EQ(picker.result(), QDialog::Accepted) << "Enter on a row did not apply it";
        EXPECT_EQ(picker.chosen().id, second);
    }
}

}  // namespace
}  // namespace halvane
