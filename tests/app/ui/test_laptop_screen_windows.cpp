// Windows on a small laptop: a 1366×768 screen leaves 688 px of height for a
// window once its title bar and the taskbar have theirs. Under the
// application's own font (its CJK family list gives taller lines than Qt's
// default) each window below allows that size in either language, and at
// the least size it allows it cuts no text, scrolls no pane sideways, and
// Tab still goes through its fields in the order its layout shows them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "aircraft/aircraft_kinds.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "airfoil/ui/catalogue_plots.h"
#include "airfoil/ui/inverse_design_page.h"
#include "airfoil/ui/solver_polar_page.h"
#include "app/ui/halvane_main_window.h"
#include "app/wired_application_fixture.h"
#include "common/language.h"
#include "common/ui/interface_font.h"
#include "common/ui/language_manager.h"
#include "common/ui/plot_widget.h"
#include "common/ui/window_utils.h"
#include "flight/ui/flight_sim_widget.h"
#include "flight/ui/sim_settings_dialog.h"
#include "propeller/ui/design_test_support.h"
#include "propeller/ui/larrabee_dialog.h"
#include "propeller/ui/propeller_analysis_view.h"
#include "propeller/ui/propeller_db_view.h"
#include "structure/ui/cfrp_aeroelastic_view.h"
#include "structure/ui/structural_analysis_view.h"
#include "support/ui/event_wait.h"
#include "support/ui/main_window_access.h"
#include "support/ui/painted_texts.h"
#include "support/ui/small_screen.h"
#include "support/ui/table_columns.h"
#include "support/ui/text_collector.h"
#include "wing/ui/analysis_target.h"

namespace halvane {
namespace {

using WindowAccess = HalvaneMainWindowTestAccess;

// The room a 1366×768 screen leaves a window.
constexpr QSize LAPTOP_ROOM(1366, 688);

class LaptopScreen : public testing::WiredApplication {
protected:
    void SetUp() override {
        WiredApplication::SetUp();
        font_before_ = QApplication::font();
        apply_interface_font(qApp);  // as the launcher does
        manager = LanguageManager::install(qApp);
        aircraft::set_stored_aircraft_source([](const std::string&) { return std::vector<aircraft::StoredAircraft>{}; });
    }
    void TearDown() override {
        aircraft::set_stored_aircraft_source(nullptr);
        manager->set_language("ja", false);
        delete manager;
        QApplication::setFont(font_before_);
        WiredApplication::TearDown();
    }

    // What is wrong with the shown window `w` on the laptop's screen: a
    // least size past its room, and at that size (at its width now with
    // `keep_width`) a text cut or lying over another, a pane that cuts its
    // fields at the side, Tab out of the layout's order.
    QStringList faults_of(QWidget* w, const QString& what, bool keep_width = false) {
        QStringList faults;
        const QSize least = testing::least_size(w);
        const std::string_view language = current_language();
        const QString where = what + " (" + QString::fromUtf8(language.data(), qsizetype(language.size())) + ")";
        if (least.width() > LAPTOP_ROOM.width() || least.height() > LAPTOP_ROOM.height()) {
            faults << QStringLiteral("%1 at least %2×%3").arg(where).arg(least.width()).arg(least.height());
        }
        const QSize before = w->size();
        w->resize(keep_width ? before.width() : least.width(), least.height());
        testing::settle();
        for (const QString& cut : testing::panes_cut_at_the_side(w)) faults << where + ": " + cut;
        for (const QString& fault : testing::tab_order_faults(w)) faults << where + ": " + fault;
        testing::LayoutCheck layout;
        layout.window(w, where);
        faults << layout.faults;
        w->resize(before);
        return faults;
    }

    // `w` shown, then its faults.
    QStringList shown_faults(QWidget& w, const QString& what) {
        w.show();
        if (!testing::window_exposed(&w)) return {what + " not shown"};
        testing::settle();
        return faults_of(&w, what);
    }

    LanguageManager* manager = nullptr;

private:
    QFont font_before_;
};

const char* const LANGUAGES[] = {"ja", "en"};

TEST_F(LaptopScreen, TheSimulatorSettingsFit) {
    auto sim = std::make_unique<flight::FlightSimWidget>();
    for (const char* language : LANGUAGES) {
        manager->set_language(language, false);
        flight::SimSettingsDialog dialog(sim.get());
        const QStringList faults = shown_faults(dialog, "simulator settings");
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    }
}

TEST_F(LaptopScreen, TheLarrabeeDesignFits) {
    for (const char* language : LANGUAGES) {
        manager->set_language(language, false);
        // The model propeller the application starts with.
        auto* target = new testing::FakeDesignTarget;
        testing::FakeDesignPrompts prompts;
        LarrabeeDialog dialog(std::unique_ptr<DesignTarget>(target), nullptr, &prompts);
        // With a design: its plots have their ticks and curves.
        dialog.calculate();
        ASSERT_TRUE(dialog.result()) << prompts.shown.join("\n").toStdString();
        QStringList faults = shown_faults(dialog, "Larrabee design");
        // At its least size every plot, on each page, draws its ticks, axis
        // titles and legend apart and inside it (squeezed beside the inputs,
        // the thrust plot's legend lay over its ticks).
        dialog.resize(testing::least_size(&dialog));
        testing::settle();
        QTabWidget* pages = nullptr;
        for (QTabWidget* tabs : dialog.findChildren<QTabWidget*>()) {
            if (tabs->isAncestorOf(dialog.plot_chord)) pages = tabs;
        }
        ASSERT_NE(pages, nullptr);
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            testing::settle();
            for (PlotWidget* plot : dialog.findChildren<PlotWidget*>()) {
                if (!plot->isVisible()) continue;
                for (const QString& fault : testing::painted_text_faults(testing::painted_texts(plot), plot->size())) {
                    faults << QStringLiteral("Larrabee design (%1), plot at %2×%3: ")
                                      .arg(language)
                                      .arg(plot->width())
                                      .arg(plot->height()) +
                                  fault;
                }
            }
        }
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    }
}

TEST_F(LaptopScreen, TheCoupledAeroFemDialogFits) {
    aircraft::AircraftSpec airframe;
    airframe.label = "試験機";
    for (const char* language : LANGUAGES) {
        manager->set_language(language, false);
        structure::AeroFEMElasticDialog dialog(std::make_shared<wing::AirframeTarget>(airframe));
        const QStringList faults = shown_faults(dialog, "aero/FEM dialog");
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    }
}

// The main window in propeller mode, its library dock open: the dock holds
// the window as high as the tallest of its pages, with the menu bar, the
// tool bars and the status bar above and below. Measured unshown (the
// propeller view would need OpenGL): the layouts count every widget that is
// not hidden.
TEST_F(LaptopScreen, ThePropellerModeWithItsDockOpenFits) {
    for (const char* language : LANGUAGES) {
        manager->set_language(language, false);
        HalvaneMainWindow window;
        window.set_mode(AppMode::Propeller);
        auto* dock = qobject_cast<CollapsibleDBDock*>(window.prop_dock.dock);
        ASSERT_NE(dock, nullptr);
        ASSERT_FALSE(dock->isHidden());
        ASSERT_FALSE(dock->collapsed);
        const QSize least = testing::least_size(&window);
        EXPECT_LE(least.height(), LAPTOP_ROOM.height()) << language << ": at least " << least.width() << "×" << least.height();
        EXPECT_LE(least.width(), LAPTOP_ROOM.width()) << language << ": at least " << least.width() << "×" << least.height();
    }
}

// The dock's pages at the least height the window allows (narrowed to its
// least width the window folds the dock away), the analysis page with each
// of its methods in front: every text whole, no page cut at the side.
TEST_F(LaptopScreen, ThePropellerDocksPagesShowWholeAtTheirLeastSize) {
    std::unique_ptr<PropellerGLWidget> view(PropellerGLWidget::create());
    view->set_frame_timer(false);
    for (const char* language : LANGUAGES) {
        manager->set_language(language, false);
        QMainWindow window;
        auto* dock = new PropellerDBDock(&window);
        dock->set_target(view.get());
        window.setCentralWidget(new QWidget);
        window.addDockWidget(Qt::RightDockWidgetArea, dock);
        window.resize(LAPTOP_ROOM);
        window.show();
        dock->expand(true);
        ASSERT_TRUE(testing::eventually([&] { return dock->width() == CollapsibleDBDock::DEFAULT_W; }));
        testing::settle();
        PropellerLibraryPanel* panel = dock->library();
        QStringList faults;
        for (int page = 0; page < panel->tabs->count(); ++page) {
            panel->tabs->setCurrentIndex(page);
            const bool analysis = panel->tabs->currentWidget()->isAncestorOf(panel->analysis);
            const int methods = analysis ? panel->analysis->tabs->count() : 1;
            for (int method = 0; method < methods; ++method) {
                if (analysis) panel->analysis->tabs->setCurrentIndex(method);
                testing::settle();
                faults << faults_of(&window, "propeller dock, page " + panel->tabs->tabText(page) +
                                                 (analysis ? " / " + panel->analysis->tabs->tabText(method) : QString()),
                                    true);
            }
        }
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    }
}

// The airfoil catalogue (the airfoil analysis page) in the window the
// application opens on a 1280×800 screen, which the window system keeps
// within it: the page allows that width in either language, and with each
// of its tabs in front (the inverse design with each method, every result
// page, the coordinates and the analysis history) no caption, title, field
// or painted title is cut, by its own room or by a pane held narrower than
// it (in English the page needed 1,450 px: the middle pane, held at 518 px,
// cut the inverse design's captions, fields and buttons, and the recovery
// boxes cut their titles).
TEST_F(LaptopScreen, TheAirfoilCatalogueFitsA1280By800Screen) {
    const QSize room = main_window_geometry(QRect(0, 0, 1280, 800), 1280, 860).size();
    for (const char* language : LANGUAGES) {
        manager->set_language(language, false);
        airfoil_database_main::MainWindow window(stores.path() / "airfoils.sqlite3");
        window.setMaximumSize(room);
        window.resize(room);
        window.show();
        ASSERT_TRUE(testing::window_exposed(&window));
        testing::settle();
        const QString where = QStringLiteral("catalogue (%1)").arg(language);
        QStringList faults;
        const QSize least = testing::least_size(&window);
        if (least.width() > room.width()) {
            faults << QStringLiteral("%1 at least %2 px wide in %3").arg(where).arg(least.width()).arg(room.width());
        }
        const auto check = [&](const QString& here) {
            testing::settle();
            testing::LayoutCheck layout;
            layout.window(&window, here);
            faults << layout.faults;
        };
        QComboBox* methods = window.inverse_design->method_combo();
        ASSERT_NE(methods, nullptr);
        for (QTabWidget* tabs : {window.plot_tabs, window.detail_tabs}) {
            for (int page = 0; page < tabs->count(); ++page) {
                tabs->setCurrentIndex(page);
                const QString here = where + ", " + tabs->tabText(page);
                if (tabs->currentWidget() != window.inverse_design) {
                    check(here);
                    continue;
                }
                for (int method = 0; method < methods->count(); ++method) {
                    methods->setCurrentIndex(method);
                    check(here + " / " + methods->currentText());
                }
                methods->setCurrentIndex(0);
            }
            tabs->setCurrentIndex(0);
        }
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    }
}

// The catalogue at the size it opens at (1280×800) shows its shape plot
// whole in the tabs' pane, so the plot's chord caption and tick labels along
// its foot are in view without scrolling, in either language (in Japanese
// the pane was 46 px lower than the tabs and hid them below its fold).
TEST_F(LaptopScreen, TheCatalogueShowsItsShapePlotWholeAtItsFirstSize) {
    for (const char* language : LANGUAGES) {
        manager->set_language(language, false);
        airfoil_database_main::MainWindow window(stores.path() / "airfoils.sqlite3");
        const QSize first = window.size();
        window.show();
        ASSERT_TRUE(testing::window_exposed(&window));
        testing::settle();
        ASSERT_EQ(window.size(), first) << language;
        window.plot_tabs->setCurrentWidget(window.plot);
        testing::settle();
        QWidget* pane = window.plot_tabs->parentWidget();  // the scrolled pane's viewport
        ASSERT_NE(pane, nullptr);
        const QRect plot(window.plot->mapTo(pane, QPoint(0, 0)), window.plot->size());
        EXPECT_TRUE(pane->rect().contains(plot))
            << language << ": the shape plot " << plot.width() << "×" << plot.height() << " at y " << plot.top()
            << " in a pane " << pane->width() << "×" << pane->height();
    }
}

// Lower than its first size (the catalogue page of the main window on a
// 1366×768 screen), the catalogue still lists a few airfoils: the tabs' pane
// gives way and scrolls. The list took all of the loss, and showed one row
// of the five found.
TEST_F(LaptopScreen, TheCatalogueListsAFewAirfoilsInALowWindow) {
    for (const char* language : LANGUAGES) {
        manager->set_language(language, false);
        airfoil_database_main::MainWindow window(stores.path() / "airfoils.sqlite3");
        window.resize(1280, LAPTOP_ROOM.height());
        window.show();
        ASSERT_TRUE(testing::window_exposed(&window));
        testing::settle();
        ASSERT_LE(window.height(), LAPTOP_ROOM.height()) << language;
        const int row = window.results->verticalHeader()->defaultSectionSize();
        const int shown = window.results->viewport()->height() / row;
        EXPECT_GE(shown, 4) << language << ": a list " << window.results->viewport()->height() << " px high, rows of "
                            << row << " px, in a window " << window.height() << " px high";
    }
}

// The strength window as it opens on a 1366×768 screen, after a run of
// its methods on the standard glider: in either language, in the interface
// font at 9 and at 10 points (an X desktop's usual size), the results table
// shows every title and every figure whole, all seven columns in view. Each
// column is as wide as its own title and figures: held at the widest title,
// in English at 10 points the seven took 952 px of the table's 856 and the
// safety factor was cut to "322.".
TEST_F(LaptopScreen, TheStrengthResultsShowEveryTitleAndFigureWhole) {
    aircraft::AircraftSpec airframe;
    airframe.label = "試験機";
    const QSize opening = fitted_geometry(QRect(QPoint(0, 0), LAPTOP_ROOM), 1380, 850).size();
    for (const int points : {9, 10}) {
        for (const char* language : LANGUAGES) {
            SCOPED_TRACE(std::string(language) + " at " + std::to_string(points) + " pt");
            QFont font = QApplication::font();
            font.setPointSize(points);
            QApplication::setFont(font);
            manager->set_language(language, false);
            structure::StructuralAnalysisDialog dialog(std::make_shared<wing::AirframeTarget>(airframe));
            dialog.resize(opening);
            dialog.show();
            ASSERT_TRUE(testing::window_exposed(&dialog));
            dialog.panel->start_calculation();
            ASSERT_TRUE(testing::eventually([&] { return dialog.panel->worker() == nullptr; }));
            const QTableWidget* table = dialog.panel->table;
            ASSERT_GT(table->rowCount(), 0) << dialog.panel->status()->text().toStdString();
            const QHeaderView* head = table->horizontalHeader();
            const int last = head->logicalIndex(head->count() - 1);
            EXPECT_TRUE(testing::eventually([&] {
                return head->sectionViewportPosition(last) + head->sectionSize(last) <= table->viewport()->width();
            })) << "the last column ends at " << head->sectionViewportPosition(last) + head->sectionSize(last)
                << " px in a table " << table->viewport()->width() << " px wide";
            testing::settle();
            testing::expect_whole_cells(table);
        }
    }
}

// The Cp view of each engine's page adds its angle, its two overlay switches
// and, while the inviscid Cp is solved, a bar with its stop to the row of
// view buttons: the row keeps them whole in the catalogue's room in either
// language, where one row held the page wider than its pane and cut the
// switches and the figure's readings at the side.
TEST_F(LaptopScreen, TheCatalogueCpViewKeepsItsControlsWhole) {
    const QSize room = main_window_geometry(QRect(0, 0, 1280, 800), 1280, 860).size();
    for (const char* language : LANGUAGES) {
        manager->set_language(language, false);
        airfoil_database_main::MainWindow window(stores.path() / "airfoils.sqlite3");
        window.setMaximumSize(room);
        window.resize(room);
        window.show();
        ASSERT_TRUE(testing::window_exposed(&window));
        testing::settle();
        ASSERT_FALSE(window.solver_polars.empty());
        QStringList faults;
        for (const auto& [engine, page] : window.solver_polars) {
            window.plot_tabs->setCurrentWidget(page);
            page->set_mode(static_cast<int>(page->buttons.size()) - 1);
            // The bar of an inviscid solve in progress too.
            page->busy->show();
            page->busy_stop->show();
            testing::settle();
            const QString where = QStringLiteral("catalogue Cp view of %1 (%2)").arg(QString::fromStdString(engine), language);
            const QSize least = testing::least_size(&window);
            if (least.width() > room.width()) {
                faults << QStringLiteral("%1 at least %2 px wide in %3").arg(where).arg(least.width()).arg(room.width());
            }
            testing::LayoutCheck layout;
            layout.window(&window, where);
            faults << layout.faults;
            page->busy->hide();
            page->busy_stop->hide();
            page->set_mode(0);
        }
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    }
}

// A caption as wide as its text, in a pane narrower than it, is cut where
// the pane ends, unless the pane scrolls the rest into view; the layout
// check finds it however the caption itself measures.
TEST(LayoutCheckOfPanes, ACaptionPastTheEndOfItsPaneIsCutUnlessThePaneScrolls) {
    const struct {
        const char* pane;
        bool scroll_area;
        Qt::ScrollBarPolicy bar;
        int faults;
    } cases[] = {
        {"plain pane", false, Qt::ScrollBarAlwaysOff, 1},
        {"scroll area without a bar", true, Qt::ScrollBarAlwaysOff, 1},
        {"scroll area with a bar", true, Qt::ScrollBarAlwaysOn, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pane);
        QWidget window;
        window.resize(300, 120);
        auto* caption = new QLabel(QStringLiteral("A caption longer than its pane"));
        caption->resize(caption->sizeHint());
        QWidget* pane = nullptr;
        if (c.scroll_area) {
            auto* area = new QScrollArea(&window);
            area->setHorizontalScrollBarPolicy(c.bar);
            auto* inner = new QWidget;
            caption->setParent(inner);
            inner->resize(caption->width() + 20, caption->height() + 4);
            area->setWidget(inner);
            pane = area;
        } else {
            pane = new QWidget(&window);
            caption->setParent(pane);
        }
        pane->setGeometry(10, 10, caption->width() / 2, caption->height() + 40);
        window.show();
        ASSERT_TRUE(testing::window_exposed(&window));
        testing::settle();
        testing::LayoutCheck layout;
        layout.window(&window, QString::fromLatin1(c.pane));
        EXPECT_EQ(layout.faults.size(), c.faults) << layout.faults.join("\n").toStdString();
    }
}

// The About box, with its thirty lines on the application, its methods and
// the machine, as the Help menu opens it.
TEST_F(LaptopScreen, TheAboutBoxFits) {
    for (const char* language : LANGUAGES) {
        manager->set_language(language, false);
        HalvaneMainWindow window;  // not shown: no OpenGL here
        QStringList faults;
        bool shown = false;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) return;
            shown = true;
            testing::settle();
            // Shown at the size of its text within the screen.
            if (!testing::opens_within_its_screen(box)) {
                faults << QStringLiteral("About box (%1) opens at %2×%3").arg(language).arg(box->width()).arg(box->height());
            }
            faults << faults_of(box, "About box");
            box->close();
        });
        WindowAccess::show_about(window);
        EXPECT_TRUE(shown) << language;
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    }
}

}  // namespace
}  // namespace halvane
