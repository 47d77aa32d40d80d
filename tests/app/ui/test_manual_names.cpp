// The manual against the windows it describes: every control it names (「…」
// and bold names, menu paths "A → B", the menus of its menu guide and the
// modes of its mode table) is a text the application shows in that language,
// every key combination it gives is an entry's real shortcut, and the keys of
// its key tables are those the simulator's own key help gives.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/airfoil_view.h"
#include "airfoil/ui/solver_polar_page.h"
#include "app/manual_content.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/manual_dialog.h"
#include "app/ui/window_registry.h"
#include "app/ui/window_test_support.h"
#include "app/wired_application_fixture.h"
#include "common/ui/db_panel_base.h"
#include "common/ui/language_manager.h"
#include "common/ui/qt_tr.h"
#include "flight/sim_hud_text.h"
#include "flight/ui/flight_sim_widget.h"
#include "support/ui/event_wait.h"
#include "support/ui/installed_language.h"
#include "support/ui/main_window_access.h"
#include "support/ui/text_collector.h"

namespace halvane {
namespace {

using WindowAccess = HalvaneMainWindowTestAccess;

// Names the manual sets in quotes or bold that are deliberately no text of a
// window: emphasis of its own words, a section of the manual itself, and what
// is shown before any window exists.
const std::set<QString> NOT_WINDOW_TEXTS = {
    // emphasis
    QStringLiteral("滑空距離競技のシミュレータ"), QStringLiteral("glide-distance competition simulator"),
    QStringLiteral("Brisane"), QStringLiteral("Calvet"),
    QStringLiteral("諸元ダイアログ"), QStringLiteral("specifications dialog"),
    QStringLiteral("図面上の編集"), QStringLiteral("dimension lines"),
    // a section of the technical page
    QStringLiteral("座標系"),
    // the splash screen's message, up before the windows are built
    QStringLiteral("ソフトウェア起動中..."),
};

// ------------------------------------------------------------ manual side

// Every match of `pattern` in `text`, in order.
std::vector<QRegularExpressionMatch> matches(const QRegularExpression& pattern, const QString& text) {
    std::vector<QRegularExpressionMatch> out;
    for (auto it = pattern.globalMatch(text); it.hasNext();) out.push_back(it.next());
    return out;
}

QString plain(QString html) {
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    html.replace(QStringLiteral("&rarr;"), QStringLiteral("→"));
    html.replace(QStringLiteral("&larr;"), QStringLiteral("←"));
    html.replace(QStringLiteral("&uarr;"), QStringLiteral("↑"));
    html.replace(QStringLiteral("&#9664;"), QStringLiteral("◀"));
    html.replace(QStringLiteral("&#9654;"), QStringLiteral("▶"));
    html.replace(QStringLiteral("&times;"), QStringLiteral("×"));
    html.replace(QStringLiteral("&minus;"), QStringLiteral("−"));
    html.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    html.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // Runs of ASCII white space become one space; a full-width space is a
    // character of the name.
    return html.replace(QRegularExpression(QStringLiteral("[ \\t\\r\\n]+")), QStringLiteral(" ")).trimmed();
}

// One control the manual names; a path ("設定 → Language / 言語") is a menu
// of the menu bar followed by the entries under it.
struct Named {
    std::string page;
    QStringList path;
};

std::vector<Named> names_in(const ManualPages& pages) {
    std::vector<Named> out;
    for (const auto& [name, html] : pages) {
        QString page = QString::fromStdString(html);
        // Bold letters in a formula are vectors.
        page.remove(QRegularExpression(QStringLiteral("<div class=\"formula\">.*?</div>")));
        auto take = [&](const QString& text) {
            QStringList path;
            for (const QString& part : plain(text).split(QStringLiteral("→"))) path << part.trimmed();
            path.removeAll(QString());
            if (!path.isEmpty()) out.push_back({name, path});
        };
        // Bold names, but not the title that opens a note or warning box.
        static const QRegularExpression bold(QStringLiteral("(<div class=\"(?:note|warn)\">)?<b>(.*?)</b>"));
        for (const auto& m : matches(bold, page)) {
            if (m.captured(1).isEmpty()) take(m.captured(2));
        }
        static const QRegularExpression quoted(QStringLiteral("「(.*?)」"));
        for (const auto& m : matches(quoted, page)) take(m.captured(1));
        // The headings of a section on menus name their menus or entries
        // ("・翼型(I)・設計(G)", "・揚力線理論群全計算＋比較…").
        static const QRegularExpression section(QStringLiteral("<h2>([^<]*メニュー[^<]*)</h2>(.*?)(?=<h2>|$)"),
                                                QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression heading(QStringLiteral("<h3[^>]*>・(.*?)</h3>"));
        for (const auto& s : matches(section, page)) {
            for (const auto& h : matches(heading, s.captured(2))) {
                for (const QString& menu : h.captured(1).split(QStringLiteral("・"))) take(menu);
            }
        }
    }
    return out;
}

// The key combinations of a stretch of the manual, as written.
QStringList keys_in(const QString& html) {
    QStringList out;
    static const QRegularExpression combo(QStringLiteral("<kbd>[^<]+</kbd>(?:\\+<kbd>[^<]+</kbd>)*"));
    for (const auto& m : matches(combo, html)) out << plain(m.captured(0));
    return out;
}

// The rows of the mode table: the keys of each and the mode they switch to.
std::map<QString, QString> mode_rows(const QString& html) {
    std::map<QString, QString> out;
    static const QRegularExpression row(QStringLiteral("<tr><td class=\"k\">((?:<kbd>[^<]*</kbd>\\+?)+)</td><td>(.*?)</td>"));
    for (const auto& m : matches(row, html)) out[plain(m.captured(1))] = plain(m.captured(2));
    return out;
}

// One item of the menu guide: the menus it is about and what it says of
// them (in Japanese a heading and its paragraph, in English a list item).
struct GuideItem {
    QStringList menus;
    QString text;
};

std::vector<GuideItem> menu_guide(const QString& html) {
    std::vector<GuideItem> out;
    static const QRegularExpression heading(QStringLiteral("<h3>・(.*?)</h3>\\s*<p>(.*?)</p>"));
    static const QRegularExpression item(QStringLiteral("<li>((?:<b>[^<]*</b>(?: / )?)+):(.*?)</li>"));
    static const QRegularExpression bold(QStringLiteral("<b>([^<]*)</b>"));
    for (const QString& title : {QStringLiteral("<h2>メニュー一覧</h2>"), QStringLiteral("<h2>Menu guide</h2>")}) {
        const qsizetype start = html.indexOf(title);
        if (start < 0) continue;
        const qsizetype end = html.indexOf(QStringLiteral("<h2>"), start + 1);
        const QString section = html.mid(start, end < 0 ? -1 : end - start);
        for (const auto& m : matches(heading, section)) {
            out.push_back({plain(m.captured(1)).split(QStringLiteral("・")), m.captured(2)});
        }
        for (const auto& m : matches(item, section)) {
            GuideItem guide{{}, m.captured(2)};
            for (const auto& b : matches(bold, m.captured(1))) guide.menus << plain(b.captured(1));
            out.push_back(guide);
        }
    }
    return out;
}

// ------------------------------------------------------------- window side

// The forms a shown text may be named by: as it stands, with mnemonic marks
// taken out, without its menu mnemonic "(X)", and without a trailing
// ellipsis or colon.
QStringList forms_of(const QString& shown) {
    QString text = shown;
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    const bool mnemonic_suffix = text.contains(QRegularExpression(QStringLiteral("\\(&.\\)$")));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    text = text.trimmed();
    QStringList forms{shown.trimmed(), text};
    if (mnemonic_suffix) forms << text.left(text.size() - 3).trimmed();
    for (const QString& dots : {QStringLiteral("..."), QStringLiteral("…")}) {
        if (text.endsWith(dots)) forms << text.left(text.size() - dots.size());
    }
    // A field's label is named without its colon.
    if (text.endsWith(QLatin1Char(':'))) forms << text.chopped(1);
    return forms;
}

// Whether the manual's name names the shown text: the whole of it, or the
// part before a remark in brackets that follows it ("新規保存 (名前を付ける)").
bool names(const QString& name, const QString& shown) {
    for (const QString& form : forms_of(shown)) {
        if (form == name) return true;
        if (form.startsWith(name)) {
            const QString rest = form.mid(name.size());
            if (rest.startsWith(QStringLiteral(" (")) || rest.startsWith(QStringLiteral("（")) ||
                rest.startsWith(QStringLiteral("  "))) {
                return true;
            }
        }
    }
    return false;
}

// The entries of a menu bar, each with the menus above it.
struct MenuTree {
    std::vector<std::pair<QStringList, QAction*>> entries;  // path of shown texts
    void walk(QAction* action, QStringList above) {
        if (!action || action->isSeparator()) return;
        above << action->text();
        entries.emplace_back(above, action);
        if (QMenu* menu = action->menu()) {
            for (QAction* inner : menu->actions()) walk(inner, above);
        }
    }
    void add(QMenuBar* bar) {
        for (QAction* action : bar->actions()) walk(action, {});
    }
    // Whether the path is that of an entry: its first name a menu of a bar,
    // each next name one of the entries under the one before.
    bool holds(const QStringList& path) const {
        for (const auto& [shown, action] : entries) {
            if (shown.size() != path.size()) continue;
            bool all = true;
            for (qsizetype i = 0; i < path.size() && all; ++i) all = names(path[i], shown[i]);
            if (all) return true;
        }
        return false;
    }
};

// Everything the application shows in the language set now: the main
// window in every mode with every tab, its docks, its status bar's job
// panels (shown while a job runs) and the simulator's stall warning, the
// windows the manual walks through, and the manual window.
struct Interface {
    testing::TextCollector texts;
    MenuTree menus;
    std::vector<QKeySequence> shortcuts;
    std::map<QString, QKeySequence> mode_shortcuts;  // shown mode entry -> key
    std::vector<std::pair<QString, QKeySequence>> menu_shortcuts;  // menu-bar title -> key of an entry under it

    bool shows(const QString& name) const {
        for (const auto& text : texts.texts) {
            if (names(name, text.shown)) return true;
        }
        return false;
    }
};

// The texts of a window that is not on screen (its 3-D views need a
// display), as they would show: the widgets that showing it would show, and
// every page of each tab widget among them, each brought to the front in
// turn, in the language set now.
void read_unshown(testing::TextCollector& texts, QWidget* top, const QString& where) {
    // What the language manager does as a window comes on screen.
    QShowEvent shown;
    LanguageManager::of_application()->eventFilter(top, &shown);
    std::set<QAction*> seen;
    texts.widget(top, where);
    for (QAction* action : top->actions()) texts.action(action, where, seen);
    std::vector<QTabWidget*> tab_widgets;
    for (QWidget* child : top->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(top)) continue;
        texts.widget(child, where);
        for (QAction* action : child->actions()) texts.action(action, where, seen);
        if (auto* tabs = qobject_cast<QTabWidget*>(child)) tab_widgets.push_back(tabs);
    }
    for (QTabWidget* tabs : tab_widgets) {
        const int front = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == front || !tabs->isTabEnabled(i) || !tabs->isTabVisible(i)) continue;
            tabs->setCurrentIndex(i);
            testing::settle();
            read_unshown(texts, tabs->widget(i), where + " / " + tabs->tabText(i));
        }
        tabs->setCurrentIndex(front);
    }
}

// The shortcuts of the window's entries, of its mode entries and of the
// entries under each menu of its menu bar.
void read_entries(HalvaneMainWindow& window, Interface& ui) {
    QShowEvent shown;
    LanguageManager::of_application()->eventFilter(&window, &shown);
    for (QAction* action : window.findChildren<QAction*>()) {
        if (!action->shortcut().isEmpty()) ui.shortcuts.push_back(action->shortcut());
    }
    for (const auto& [mode, action] : WindowAccess::mode_actions(window)) {
        ui.mode_shortcuts[action->text()] = action->shortcut();
    }
    for (QAction* top : window.menuBar()->actions()) {
        if (!top->menu()) continue;
        MenuTree under;
        under.walk(top, {});
        for (const auto& [path, action] : under.entries) {
            if (!action->shortcut().isEmpty()) ui.menu_shortcuts.emplace_back(top->text(), action->shortcut());
        }
    }
}

void read_interface(HalvaneMainWindow& window, Interface& ui) {
    for (AppMode mode : ALL_MODES) window.build_view(mode);
    const auto& modes = *WindowAccess::mode_widgets(window);
    for (const auto& [mode, widget] : modes) {
        window.set_mode(mode);
        testing::settle();
        for (LibraryDockHandle* dock : {&window.db_dock, &window.prop_dock, &window.sim_db_dock}) {
            if (!window.build_dock(*dock)) continue;
            dock->dock->show();
            if (auto* folding = qobject_cast<CollapsibleDBDock*>(dock->dock)) folding->expand(true);
        }
        testing::settle();
        read_unshown(ui.texts, &window, QString::fromLatin1(mode_key(mode)));
        for (QMenuBar* bar : window.findChildren<QMenuBar*>()) {
            if (bar == window.menuBar() || bar->isVisibleTo(&window)) ui.menus.add(bar);
        }
    }
    // Each engine page with its Cp plot in front (its last graph button),
    // which brings the plot's own options.
    for (auto* engine : window.findChildren<airfoil_database_main::SolverPolarPage*>()) {
        engine->buttons.back()->click();
        read_unshown(ui.texts, engine, QStringLiteral("Cp plot"));
    }
    // The state line the simulator's heads-up display paints while the
    // aircraft flies close to the stall.
    flight::FlightModel& flying = window.sim_widget.simulator->model;
    const auto state = flying.state;
    const double alpha = flying.alpha_deg;
    flying.state = flight::FlightModel::FLYING;
    flying.alpha_deg = flying.spec.alpha_stall_deg() - 1.0;
    ui.texts.add(QStringLiteral("heads-up display"),
                 LanguageManager::compose(QString::fromStdString(flight::flight_status_line(flying, {}))));
    flying.state = state;
    flying.alpha_deg = alpha;
    for (QPushButton* button : window.statusBar()->findChildren<QPushButton*>()) {
        ui.texts.add(QStringLiteral("status bar"), button->text());
    }
    read_entries(window, ui);
    // The windows the manual walks through: the aircraft specifications,
    // the Qspec editor over a selected
    // catalogue airfoil and the piloting optimisation.
    for (AppMode model : {AppMode::GliderModel, AppMode::HpaModel}) {
        window.set_mode(model);
        EXPECT_TRUE(testing::read_modal(ui.texts, QStringLiteral("specifications"),
                                        [&] { WindowAccess::aircraft_model_actions(window).front()->trigger(); }));
    }
    window.set_mode(AppMode::Airfoil);
    auto* page = qobject_cast<airfoil_view::AirfoilAnalysisView*>(window.airfoil_page.widget);
    ASSERT_NE(page, nullptr);
    ASSERT_GT(page->results_model->rowCount(), 0);
    page->results->selectRow(0);
    const auto leave_progress = [](QWidget* shown) {
        if (qobject_cast<QProgressDialog*>(shown)) return;  // closes by itself when the work is done
        if (auto* dialog = qobject_cast<QDialog*>(shown)) {
            dialog->reject();
        } else {
            shown->close();
        }
    };
    EXPECT_TRUE(testing::read_modal(ui.texts, QStringLiteral("qspec"), [&] { page->qspec_action->trigger(); },
                                    leave_progress));
    EXPECT_TRUE(testing::read_modal(ui.texts, QStringLiteral("piloting"), [&] { window.act_ga_optimization->trigger(); }));
    ManualDialog manual;
    manual.show();
    ASSERT_TRUE(testing::window_exposed(&manual));
    ui.texts.window(&manual, QStringLiteral("manual"));
}

class ManualNames : public testing::WiredInterface {
protected:
    void TearDown() override {
        window.reset();
        testing::WiredInterface::TearDown();
    }
    // The interface in one language: the whole of it, or only its entries.
    void read(const char* language, bool whole) {
        this->language->manager->set_language(language, false);
        window = std::make_unique<testing::Prompted<HalvaneMainWindow>>(main_window_registry());
        if (whole) {
            read_interface(*window, ui);
        } else {
            read_entries(*window, ui);
        }
    }
    const ManualPages& pages(const char* language) const {
        return std::string_view(language) == "ja" ? manual_html() : manual_html_en();
    }

    std::unique_ptr<testing::Prompted<HalvaneMainWindow>> window;
    Interface ui;
};

class ManualNamesIn : public ManualNames, public ::testing::WithParamInterface<const char*> {};

TEST_P(ManualNamesIn, EveryNamedControlIsShownAndEveryKeyIsAShortcut) {
    const char* language = GetParam();
    read(language, true);
    int checked = 0;
    for (const Named& named : names_in(pages(language))) {
        const QString joined = named.path.join(QStringLiteral(" → "));
        if (named.path.size() == 1 && NOT_WINDOW_TEXTS.count(named.path[0])) continue;
        ++checked;
        if (named.path.size() > 1) {
            EXPECT_TRUE(ui.menus.holds(named.path)) << named.page << ": " << joined.toStdString();
        } else {
            EXPECT_TRUE(ui.shows(named.path[0])) << named.page << ": " << joined.toStdString();
        }
    }
    EXPECT_GT(checked, 20);

    // Every combination with a modifier or a function key is some entry's
    // shortcut; the single keys are the simulator's and walk's own.
    for (const auto& [page, html] : pages(language)) {
        for (const QString& combo : keys_in(QString::fromStdString(html))) {
            if (!combo.contains(QLatin1Char('+')) && !combo.startsWith(QLatin1Char('F'))) continue;
            const QKeySequence key(combo);
            EXPECT_NE(std::find(ui.shortcuts.begin(), ui.shortcuts.end(), key), ui.shortcuts.end())
                << page << ": " << combo.toStdString();
        }
    }
}

TEST_P(ManualNamesIn, TheModeTableAndTheMenuGuideGiveTheEntriesShortcuts) {
    const char* language = GetParam();
    read(language, false);
    const QString howto = QString::fromStdString(pages(language).at("howto.html"));
    const std::map<QString, QString> rows = mode_rows(howto);
    EXPECT_EQ(rows.size(), 7u);
    for (const auto& [keys, mode] : rows) {
        bool found = false;
        for (const auto& [shown, key] : ui.mode_shortcuts) {
            if (key == QKeySequence(keys)) found = names(mode, shown);
        }
        EXPECT_TRUE(found) << keys.toStdString() << " " << mode.toStdString();
    }
    const std::vector<GuideItem> guide = menu_guide(howto);
    EXPECT_GE(guide.size(), 9u);
    for (const GuideItem& item : guide) {
        for (const QString& combo : keys_in(item.text)) {
            bool found = false;
            for (const auto& [title, key] : ui.menu_shortcuts) {
                for (const QString& menu : item.menus) found = found || (key == QKeySequence(combo) && names(menu, title));
            }
            EXPECT_TRUE(found) << item.menus.join(QStringLiteral(" / ")).toStdString() << ": " << combo.toStdString();
        }
    }
}

// The keys of a key-table cell or of a line of the simulator's own key help,
// each arrow given by its name.
std::set<QString> key_names(QString keys) {
    keys.replace(QStringLiteral("↑"), QStringLiteral(" Up "));
    keys.replace(QStringLiteral("↓"), QStringLiteral(" Down "));
    keys.replace(QStringLiteral("←"), QStringLiteral(" Left "));
    keys.replace(QStringLiteral("→"), QStringLiteral(" Right "));
    std::set<QString> out;
    static const QRegularExpression key(QStringLiteral("[^\\s/(),]+"));
    for (const auto& m : matches(key, keys)) out.insert(m.captured(0));
    return out;
}

// The simulator's key help for one mode as it shows in the language set
// now: every key its lines give, before the run of spaces that opens the
// action.
std::set<QString> help_key_names(const flight::KeyTable& table) {
    std::set<QString> out;
    for (std::string_view line : table) {
        const QString shown = halvane::tr(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        const QString keys = shown.split(QRegularExpression(QStringLiteral("\\s{2,}"))).front();
        out.merge(key_names(keys));
    }
    return out;
}

// The usage page's key tables give the keys that the simulator's own key
// help gives for their modes: in Japanese one table each for the point-mass
// engine, the six-degree-of-freedom engines, the hang glider and walking; in
// English one table for the flight engines.
TEST_P(ManualNamesIn, TheKeyTablesGiveTheSimulatorsKeys) {
    const char* language = GetParam();
    this->language->manager->set_language(language, false);
    const QString howto = QString::fromStdString(pages(language).at("howto.html"));
    static const QRegularExpression table(QStringLiteral("<table class=\"spec keys\">(.*?)</table>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression row(QStringLiteral("<tr><td>(.*?)</td><td>"));
    const std::vector<QRegularExpressionMatch> tables = matches(table, howto);
    std::vector<std::set<QString>> helps;
    if (std::string(language) == "ja") {
        for (const flight::KeyTable* help : {&flight::FLIGHT_KEYS(), &flight::SIXDOF_KEYS(),
                                             &flight::HANG_GLIDER_KEYS(), &flight::WALK_KEYS()}) {
            helps.push_back(help_key_names(*help));
        }
    } else {
        helps.push_back(help_key_names(flight::FLIGHT_KEYS()));
        helps.back().merge(help_key_names(flight::SIXDOF_KEYS()));
    }
    ASSERT_EQ(tables.size(), helps.size());
    for (size_t i = 0; i < tables.size(); ++i) {
        const std::set<QString>& real = helps[i];
        const std::vector<QRegularExpressionMatch> rows = matches(row, tables[i].captured(1));
        EXPECT_GE(rows.size(), 3u) << "table " << i;
        for (const auto& r : rows) {
            const std::set<QString> keys = key_names(plain(r.captured(1)));
            EXPECT_FALSE(keys.empty()) << "table " << i;
            for (const QString& key : keys) {
                EXPECT_EQ(real.count(key), 1u) << "table " << i << ": " << key.toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, ManualNamesIn, ::testing::Values("ja", "en"));

}  // namespace
}  // namespace halvane
