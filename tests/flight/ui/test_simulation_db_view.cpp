// The flight-record dock: the ranking table with search, filter and sorting,
// the record menu, the detail and profile texts, deleting and clearing,
// the pickers, and handing the airframe being flown to the analysis tabs.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <QRegularExpression>
#include <QApplication>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>


#include "common/data_location.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/sqlite_db.h"
#include "common/ui/language_manager.h"
#include "flight/simulation_db.h"
#include "common/ui/load_progress.h"
#include "flight/flight_record_support.h"
#include "flight/ui/simulation_db_view.h"
#include "support/sqlite_by_hand.h"
#include "support/ui/docked_library.h"
#include "support/ui/held_store.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/installed_language.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/simulation_library_panel_access.h"
#include "support/ui/table_columns.h"

using namespace halvane;
using simulation_db::SimulationDB;
using PanelAccess = SimulationLibraryPanelTestAccess;

namespace {

class CountingTab : public DockAnalysisTab {
public:
    explicit CountingTab(QWidget* parent) : widget_(new QLabel("counting", parent)) {}
    QWidget* widget() const override { return widget_; }
    void set_target(const AnalysisTargetPtr& target, const QString& kind, const TargetProgress&) override {
        ++targets;
        last = target;
        last_kind = kind;
    }
    void apply_target(const AnalysisTargetPtr& target, const QString& kind, QWidget*, const QString& header) override {
        ++applied;
        last_header = header;
        set_target(target, kind, {});
    }
    // A page holding edits that a new hand-over would drop: asked, it
    // answers `reload_answer`.
    bool may_reload(Prompts&) override {
        ++reload_asks;
        return reload_answer;
    }
    void follow_airframe() override { ++follows; }
    QWidget* widget_;
    int targets = 0, applied = 0, reload_asks = 0, follows = 0;
    bool reload_answer = true;
    AnalysisTargetPtr last;
    QString last_kind, last_header;
};

class FlightPanel : public ::testing::Test {
protected:
    void SetUp() override {
        set_store_folder(dir.path());
        auto make = [](CountingTab*& slot) {
            return [&slot](QWidget* parent) {
                auto tab = std::make_unique<CountingTab>(parent);
                slot = tab.get();
                return std::unique_ptr<DockAnalysisTab>(std::move(tab));
            };
        };
        dock_analysis_factories() = {make(aero), make(structural), make(aero_fem)};
    }
    void TearDown() override {
        dock_analysis_factories() = {};
        set_store_folder({});
    }

    int64_t save(SimulationLibraryPanel& panel, const std::string& name, double distance, bool crashed = false,
                 int samples = 0, const std::string& kind = "glider") {
        return panel.dbs.at(QString::fromStdString(kind))
            ->save_flight(name, halvane::testing::flight_outcome(distance, crashed), aircraft::AircraftSpec{},
                          std::nullopt, lake_scene::SceneConfig{}, "機体", "", halvane::testing::flight_track(samples));
    }
    static QStringList column(const SimulationLibraryPanel& panel, int c) {
        QStringList out;
        for (int r = 0; r < panel.table->rowCount(); ++r) out << panel.table->item(r, c)->text();
        return out;
    }

    halvane::testing::TempDir dir;
    CountingTab* aero = nullptr;
    CountingTab* structural = nullptr;
    CountingTab* aero_fem = nullptr;
};

}  // namespace

TEST_F(FlightPanel, ANewPanelShowsTheGliderStoreAndItsPickers) {
    SimulationDBDock dock;
    EXPECT_EQ(dock.objectName(), "simulation_db_dock");
    EXPECT_EQ(dock.strip->title, "飛行記録DB");
    SimulationLibraryPanel& panel = *dock.library();
    QStringList titles;
    for (int i = 0; i < panel.tabs->count(); ++i) titles << panel.tabs->tabText(i);
    EXPECT_EQ(titles, (QStringList{"飛行記録", "機体・全諸元", "計算機体", "グライダー機体", "人力機体", "プロペラ", "空力解析",
                                   "構造解析", "空力FEM弾性解析"}));
    EXPECT_TRUE(panel.tabs->isTabVisible(panel.glider_tab_index));
    EXPECT_FALSE(panel.tabs->isTabVisible(panel.hpa_tab_index));
    EXPECT_FALSE(panel.tabs->isTabVisible(panel.propeller_tab_index));
    EXPECT_EQ(panel.header->text(), "グライダー 飛行記録　0 件 / 全 0 件　(gliderSIM.db)");
    EXPECT_EQ(panel.detail->toPlainText(), "(記録が選択されていません)");
    EXPECT_EQ(panel.profile_detail->toPlainText(), "(登録された計算機体はありません)");
    EXPECT_EQ(panel.glider_selector->header->text(), "グライダー機体データベース　登録 5 機 (glider.db)");

    // The human-powered kind, with the propeller tab current, then back.
    panel.set_kind("hpa");
    EXPECT_EQ(panel.header->text(), "人力プロペラ機 飛行記録　0 件 / 全 0 件　(hpaSIM.db)");
    EXPECT_TRUE(panel.tabs->isTabVisible(panel.propeller_tab_index));
    EXPECT_EQ(panel.hpa_selector->header->text(), "人力飛行機機体データベース　登録 3 機 (hpa.db)");
    EXPECT_EQ(panel.propeller_selector->header->text(), "プロペラデータベース　登録 6 本 (propeller.db)");
    panel.tabs->setCurrentIndex(panel.propeller_tab_index);
    panel.set_kind("glider");
    EXPECT_EQ(panel.tabs->currentIndex(), 0);
    panel.set_kind("jet");
    EXPECT_EQ(panel.kind, "glider");
}

// In English each store's header names its kind once.
TEST_F(FlightPanel, EnglishStoreHeadersNameTheirKindOnce) {
    set_current_language("en");
    SimulationLibraryPanel panel;
    panel.set_kind("hpa");
    const QString glider = panel.glider_selector->header->text();
    const QString hpa = panel.hpa_selector->header->text();
    set_current_language("ja");
    EXPECT_EQ(glider, "Glider database: 5 stored (glider.db)");
    EXPECT_EQ(hpa, "Human-Powered Aircraft database: 3 stored (hpa.db)");
}

// The record page's buttons keep their captions whole in English at the
// dock's opening width (four side by side were cut to "lo", "e the Selected
// Re", ...).
TEST_F(FlightPanel, RecordButtonsReadWholeInEnglishAtTheDocksWidth) {
    halvane::testing::InstalledLanguage language;
    language.manager->set_language(QStringLiteral("en"), false);
    SimulationLibraryPanel panel;
    panel.resize(CollapsibleDBDock::DEFAULT_W, 700);
    panel.show();
    QCoreApplication::processEvents();
    const QList<QPushButton*> buttons = panel.tabs->widget(0)->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 4);
    for (const QPushButton* button : buttons) {
        EXPECT_FALSE(contains_japanese(button->text().toStdString())) << button->text().toStdString();
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
}

TEST_F(FlightPanel, TheStoredAirframesNameStaysAsTypedInEnglish) {
    set_current_language("ja");
    auto manager = std::make_unique<LanguageManager>(qApp);
    SimulationLibraryPanel panel;
    panel.dbs.at("glider")->save_flight("試技1", halvane::testing::flight_outcome(20.0, false), aircraft::AircraftSpec{},
                                         std::nullopt, lake_scene::SceneConfig{}, "山田の試作機", "",
                                         halvane::testing::flight_track(0));
    panel.dbs.at("glider")->save_flight("試技2", halvane::testing::flight_outcome(10.0, false), aircraft::AircraftSpec{},
                                         std::nullopt, lake_scene::SceneConfig{}, simulation_db::UNSAVED_NAME, "",
                                         halvane::testing::flight_track(0));
    // The stand-in of an airframe whose store could not be read is the
    // program's as well, and was kept in Japanese as if the user had typed it.
    panel.dbs.at("glider")->save_flight("試技3", halvane::testing::flight_outcome(5.0, false), aircraft::AircraftSpec{},
                                         std::nullopt, lake_scene::SceneConfig{}, simulation_db::UNCHECKED_NAME, "",
                                         halvane::testing::flight_track(0));
    panel.refresh();
    panel.show();
    const QStringList attempts = column(panel, 1), sources = column(panel, 4), results = column(panel, 7);
    ASSERT_EQ(sources, (QStringList{"山田の試作機", simulation_db::UNSAVED_NAME, simulation_db::UNCHECKED_NAME}));
    const QString detail = panel.detail->toPlainText();
    ASSERT_TRUE(detail.contains("機体モデリングDB: 山田の試作機")) << detail.toStdString();
    manager->set_language("en", false);
    const QString english_detail = panel.detail->toPlainText();
    const QString source_line = QString::fromStdString(english_form("機体モデリングDB: NAME")).replace("NAME", "山田の試作機");
    EXPECT_TRUE(english_detail.contains(source_line + "\n")) << english_detail.toStdString();
    // The items of a line stand apart as in Japanese, each in English.
    const QStringList english_lines = english_detail.split('\n');
    EXPECT_TRUE(english_lines[0].startsWith(QStringLiteral("Rank 1  #"))) << english_lines[0].toStdString();
    for (const char* items : {" m   Flight time: ", " m   Main wing area: ", "   Mass: "}) {
        EXPECT_TRUE(english_detail.contains(QString::fromUtf8(items))) << items << "\n" << english_detail.toStdString();
    }
    // The record's parameters (indented JSON) keep their indentation.
    const auto indented = [](const QString& text) {
        return static_cast<int>(text.split('\n').filter(QRegularExpression(QStringLiteral("^  +\""))).size());
    };
    EXPECT_GT(indented(detail), 20);
    EXPECT_EQ(indented(english_detail), indented(detail));
    EXPECT_EQ(column(panel, 4), (QStringList{"山田の試作機", QString::fromStdString(english_form(simulation_db::UNSAVED_NAME)),
                                             QString::fromStdString(english_form(simulation_db::UNCHECKED_NAME))}));
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(column(panel, 1)[r].toStdString(), english_form(attempts[r].toStdString()));
        EXPECT_EQ(column(panel, 7)[r].toStdString(), english_form(results[r].toStdString()));
    }
    manager->set_language("ja", false);
    EXPECT_EQ(panel.detail->toPlainText(), detail);
    EXPECT_EQ(column(panel, 1), attempts);
    EXPECT_EQ(column(panel, 4), sources);
    EXPECT_EQ(column(panel, 7), results);
    panel.table->selectRow(2);
    manager->set_language("en", false);
    const QString unchecked_line = QString::fromStdString(english_form("機体モデリングDB: NAME"))
                                       .replace("NAME", QString::fromStdString(english_form(simulation_db::UNCHECKED_NAME)));
    EXPECT_TRUE(panel.detail->toPlainText().contains(unchecked_line + "\n")) << panel.detail->toPlainText().toStdString();
    manager->set_language("ja", false);
}

TEST_F(FlightPanel, TheRankingTableSortsFiltersAndSearches) {
    SimulationLibraryPanel panel;
    const int64_t first = save(panel, "abc first", 30.0);
    save(panel, "ABC crash", 9.5, true);
    save(panel, "second", 30.0);
    save(panel, "far", 10.0);
    panel.refresh();
    // Best first at the first show: ranks ascending.
    EXPECT_EQ(column(panel, 0), (QStringList{"1", "1", "3", "4"}));
    EXPECT_EQ(column(panel, 2), (QStringList{"30.00", "30.00", "10.00", "9.50"}));
    EXPECT_EQ(column(panel, 6), (QStringList{"—", "—", "—", "—"}));
    EXPECT_EQ(column(panel, 7), (QStringList{"着水", "着水", "着水", "墜落"}));
    EXPECT_EQ(panel.selected_id(), first);

    panel.table->sortByColumn(2, Qt::AscendingOrder);
    EXPECT_EQ(column(panel, 2), (QStringList{"9.50", "10.00", "30.00", "30.00"}));
    panel.table->sortByColumn(1, Qt::AscendingOrder);  // names without regard to case: abc beside ABC
    EXPECT_EQ(column(panel, 1)[0].toCaseFolded().left(3), "abc");
    EXPECT_EQ(column(panel, 1)[1].toCaseFolded().left(3), "abc");
    EXPECT_EQ(column(panel, 1)[2], "far");
    panel.table->sortByColumn(0, Qt::AscendingOrder);

    panel.result_filter->setCurrentIndex(2);  // 墜落
    EXPECT_EQ(column(panel, 1), QStringList{"ABC crash"});
    EXPECT_EQ(column(panel, 0), QStringList{"4"});
    EXPECT_EQ(panel.header->text(), "グライダー 飛行記録　1 件 / 全 4 件　(gliderSIM.db)");
    panel.result_filter->setCurrentIndex(0);

    // Typing keeps the selected record while it passes the search.
    panel.refresh(first);
    panel.search->setText("abc");
    EXPECT_EQ(panel.table->rowCount(), 2);
    EXPECT_EQ(panel.selected_id(), first);
    panel.search->setText("second");
    EXPECT_EQ(panel.selected_id(), std::optional<int64_t>(3));
    panel.search->clear();

    // A new record is selected and reported.
    int changed = 0;
    panel.records_changed = [&] { ++changed; };
    const int64_t added = save(panel, "newest", 5.0);
    panel.record_added(added);
    EXPECT_EQ(panel.selected_id(), added);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(panel.top_records().size(), 5u);
    EXPECT_EQ(PanelAccess::rank_for(panel, added), "5");
    EXPECT_EQ(PanelAccess::rank_for(panel, 999), "—");

    // Selected ids come in display order whatever the order of clicking.
    panel.table->clearSelection();
    for (int r : {3, 1, 4}) {
        panel.table->selectionModel()->select(panel.table->model()->index(r, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    std::vector<int64_t> expected;
    for (int r : {1, 3, 4}) expected.push_back(panel.table->item(r, 0)->data(Qt::UserRole).toLongLong());
    EXPECT_EQ(panel.selected_ids(), expected);
}

TEST_F(FlightPanel, TheRecordMenuOffersTheReplayOfRecordsWithATrack) {
    SimulationLibraryPanel panel;
    save(panel, "old", 20.0, false, 0);
    const int64_t tracked = save(panel, "tracked", 30.0, false, 5);
    panel.refresh();
    auto centre = [&](int row) { return panel.table->visualItemRect(panel.table->item(row, 1)).center(); };
    panel.table->resize(600, 300);
    auto old_menu = PanelAccess::record_menu_at(panel, centre(1));
    ASSERT_TRUE(old_menu.has_value());
    EXPECT_FALSE(old_menu->replay->isEnabled());
    EXPECT_EQ(old_menu->replay->text(), "記録を再生（時系列データなし）");
    EXPECT_EQ(old_menu->replay->toolTip(), "version-0.05以前の記録には再生用時系列がありません");

    auto no_callback = PanelAccess::record_menu_at(panel, centre(0));
    EXPECT_FALSE(no_callback->replay->isEnabled());
    EXPECT_EQ(no_callback->replay->toolTip(), "この画面ではリプレイを開始できません");

    std::vector<std::pair<QString, int64_t>> replays;
    panel.replay_callback = [&](const QString& kind, int64_t id) { replays.emplace_back(kind, id); };
    auto menu = PanelAccess::record_menu_at(panel, centre(0));
    ASSERT_TRUE(menu->replay->isEnabled());
    EXPECT_EQ(menu->replay->text(), "記録を再生");
    PanelAccess::replay(panel, *menu);
    EXPECT_EQ(replays, (std::vector<std::pair<QString, int64_t>>{{"glider", tracked}}));
    EXPECT_EQ(panel.selected_ids(), std::vector<int64_t>{tracked});
    EXPECT_FALSE(PanelAccess::record_menu_at(panel, QPoint(5, 290)).has_value());
}

TEST_F(FlightPanel, TheDetailTextShowsEveryStoredValue) {
    SimulationLibraryPanel panel;
    auto model = halvane::testing::flight_outcome(123.456, true);
    model.time_s = 45.67;
    model.crash_reason = "X";
    const int64_t id = panel.db->save_flight("試技", model, aircraft::AircraftSpec{}, std::nullopt,
                                            lake_scene::SceneConfig{}, "a", "", halvane::testing::flight_track(1234));
    panel.refresh(id);
    const QStringList lines = panel.detail->toPlainText().split('\n');
    EXPECT_EQ(lines[0], QString("第1位  #%1  試技").arg(id));
    EXPECT_EQ(lines[1], "飛距離: 123.46 m   飛行時間: 45.7 s");
    EXPECT_EQ(lines[2], "結果: 墜落 (X)");
    EXPECT_EQ(lines[12], "再生用時系列: 30.0 Hz / 1234 サンプル");
    EXPECT_TRUE(lines.contains("プロペラ翼型: なし"));
    const int propeller = lines.indexOf("【プロペラの全パラメータ】");
    ASSERT_GT(propeller, 0);
    EXPECT_EQ(lines[propeller + 1], "(なし)");
    const int engine = lines.indexOf("【計算エンジン諸元】");
    EXPECT_EQ(lines[engine + 1], "(なし)");
    EXPECT_TRUE(panel.detail->toPlainText().contains("\"label\": \"グライダー\""));

    EXPECT_EQ(pretty_json(std::nullopt), "(なし)");
    EXPECT_EQ(pretty_json(std::string("")), "(なし)");
    EXPECT_EQ(pretty_json(std::string("not json")), "not json");
    EXPECT_EQ(pretty_json(std::string(R"({"b": 1e5, "a": [], "c": {"翼": 2}})")),
              "{\n  \"b\": 100000.0,\n  \"a\": [],\n  \"c\": {\n    \"翼\": 2\n  }\n}");
}

// In English each bracketed heading of the detail says what the lines under
// it hold, as the Japanese ones do: the engine's parameters stood under
// "[Flight engine]", the label of the line above it ("Flight engine: ...").
// A flight record's name that the user gave it (brought in from an archive)
// stays as typed in English, in the list and on the detail's first line, even
// one made of words of the tables; the simulator's own attempt names follow
// the language.
TEST_F(FlightPanel, AUsersFlightNameStaysAsTypedInEnglish) {
    halvane::testing::InstalledLanguage language;
    SimulationLibraryPanel panel;
    const struct {
        const char* name;
        bool typed;
    } cases[] = {{"練習機", true}, {"主翼テスト", true}, {"試技4", false}, {"試技5(墜落)", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        language.manager->set_language(QStringLiteral("ja"), false);
        const int64_t id = save(panel, c.name, 50.0);
        panel.refresh(id);
        panel.show();
        halvane::testing::settle();
        ASSERT_FALSE(panel.table->selectedItems().isEmpty());
        const int row = panel.table->selectedItems().first()->row();
        ASSERT_EQ(panel.table->item(row, 1)->text(), QString::fromUtf8(c.name));
        const QString first_line = panel.detail->toPlainText().section(QLatin1Char('\n'), 0, 0);
        ASSERT_TRUE(first_line.endsWith(QString::fromUtf8(c.name))) << first_line.toStdString();
        language.manager->set_language(QStringLiteral("en"), false);
        halvane::testing::settle();
        const QString english = c.typed ? QString::fromUtf8(c.name) : QString::fromStdString(english_form(c.name));
        EXPECT_EQ(panel.table->item(row, 1)->text(), english);
        const QString english_line = panel.detail->toPlainText().section(QLatin1Char('\n'), 0, 0);
        EXPECT_TRUE(english_line.endsWith(english)) << english_line.toStdString();
        EXPECT_FALSE(contains_japanese(english_line.toStdString()) && !c.typed) << english_line.toStdString();
        language.manager->set_language(QStringLiteral("ja"), false);
        halvane::testing::settle();
        EXPECT_EQ(panel.table->item(row, 1)->text(), QString::fromUtf8(c.name));
    }
}

TEST_F(FlightPanel, TheEnglishDetailsHeadingsNameWhatTheyHead) {
    halvane::testing::InstalledLanguage language;
    language.manager->set_language(QStringLiteral("en"), false);
    SimulationLibraryPanel panel;
    panel.refresh(save(panel, "attempt", 120.0));
    const QStringList lines = panel.detail->toPlainText().split('\n');
    QStringList headings;
    QStringList labels;
    for (const QString& line : lines) {
        if (line.startsWith('[') && line.endsWith(']')) headings << line.mid(1, line.size() - 2);
        if (const qsizetype colon = line.indexOf(QStringLiteral(": ")); colon > 0) labels << line.left(colon).toLower();
    }
    EXPECT_EQ(headings.join(" | ").toStdString(),
              "Flight engine parameters | All airfoils (by section) | All aircraft parameters | "
              "All propeller parameters | All flight-model parameters | Site and launch conditions");
    for (const QString& heading : headings)
        EXPECT_FALSE(labels.contains(heading.toLower())) << heading.toStdString() << " is a field's label";
}

// The built-in section after a label is a value, "built-in", in English,
// in the record's detail and in both pickers' (the lines read "Wing
// airfoil: Built-in Airfoil"); the record's list of its sections keeps the
// name the section goes by on its own.
TEST_F(FlightPanel, TheBuiltInAirfoilReadsAsAValueInEnglish) {
    halvane::testing::InstalledLanguage language;
    language.manager->set_language(QStringLiteral("en"), false);
    SimulationLibraryPanel panel;
    panel.refresh(save(panel, "attempt", 120.0));
    PropellerSelector& propellers = *panel.propeller_selector;
    const int64_t propeller = propellers.db->save("plain", geometry::PropellerSpec{});
    propellers.refresh();
    for (int r = 0; r < propellers.table->rowCount(); ++r) {
        if (propellers.table->item(r, 0)->text() == "plain") propellers.table->selectRow(r);
    }
    ASSERT_EQ(propellers.selected_id(), propeller);
    panel.glider_selector->table->selectRow(0);  // a built-in airframe of the built-in sections
    const struct {
        const char* what;
        QString detail;
        QStringList lines;
    } cases[] = {
        {"record", panel.detail->toPlainText(), {"Wing airfoil: built-in", "Tail airfoil: built-in"}},
        {"airframe", panel.glider_selector->detail->toPlainText(), {"Wing airfoil: built-in", "Tail airfoil: built-in"}},
        {"propeller", propellers.detail->toPlainText(), {"Airfoil: built-in"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList lines = c.detail.split('\n');
        for (const QString& line : c.lines) EXPECT_TRUE(lines.contains(line)) << c.detail.toStdString();
        EXPECT_FALSE(c.detail.contains(QStringLiteral("airfoil: Built-in Airfoil"), Qt::CaseInsensitive))
            << c.detail.toStdString();
    }
}

TEST_F(FlightPanel, EngineProfilesAreListedAndShown) {
    auto saved = simulation_db::engine_profile_seeds();
    simulation_db::engine_profile_seeds() = {
        simulation_db::ziri6_profile_seed([] { return Json::parse(R"({"mass": 95.0})"); })};
    SimulationLibraryPanel panel;
    simulation_db::engine_profile_seeds() = saved;
    ASSERT_EQ(panel.profile_table->rowCount(), 1);
    EXPECT_EQ(panel.profile_table->item(0, 1)->text(), "ziri6dof");
    const QStringList lines = panel.profile_detail->toPlainText().split('\n');
    EXPECT_EQ(lines[1], "計算エンジン: ziri6dof");
    EXPECT_EQ(lines[5], "【VR36 詳細機体データ】");
    EXPECT_EQ(lines[6], "{");
}

TEST_F(FlightPanel, DeletingAndClearingAskFirst) {
    SimulationLibraryPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    panel.prompts = &prompts;
    QStringList messages;
    panel.status_callback = [&](const QString& text) { messages << text; };
    EXPECT_TRUE(panel.clear_all());  // empty: nothing asked
    EXPECT_TRUE(prompts.shown.isEmpty());
    for (int i = 0; i < 9; ++i) save(panel, "f" + std::to_string(i), 10.0 + i);
    panel.refresh();
    panel.table->selectAll();
    panel.delete_selected();  // declined
    EXPECT_EQ(panel.db->count(), 9);
    const QString listed = LanguageManager::compose(prompts.shown.back());  // as the box shows it
    EXPECT_TRUE(listed.startsWith("削除の確認|選択した 9 件の飛行記録をまとめて削除しますか?\n\n・f8\n"));
    EXPECT_TRUE(listed.endsWith("\nほか 1 件"));
    EXPECT_EQ(listed.count("・"), 8);

    panel.table->clearSelection();
    panel.table->selectRow(0);
    prompts.answers = {QMessageBox::Yes};
    panel.delete_selected();
    EXPECT_EQ(LanguageManager::compose(prompts.shown.back()), "削除の確認|「f8」の飛行記録を削除しますか?");
    EXPECT_EQ(panel.db->count(), 8);
    EXPECT_EQ(messages.back(), "飛行記録を 1 件削除しました");

    EXPECT_FALSE(panel.clear_all());
    EXPECT_EQ(LanguageManager::compose(prompts.shown.back()), "記録をクリア|グライダーの飛行記録をすべて削除しますか?\n対象: gliderSIM.db");
    prompts.answers = {QMessageBox::Yes};
    EXPECT_TRUE(panel.clear_all());
    EXPECT_EQ(panel.db->count(), 0);

    prompts.paths = {QString::fromStdString(panel.db->path().string())};
    panel.export_db();
    EXPECT_TRUE(prompts.shown.back().startsWith("書き出しに失敗しました|"));
}

TEST_F(FlightPanel, AnEnglishExportFailureKeepsTheChosenFolderAsTyped) {
    SimulationLibraryPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    panel.prompts = &prompts;
    save(panel, "f1", 12.0);
    const QString folder = QString::fromStdString(dir.path().string()) + QStringLiteral("/翼データ");  // missing
    prompts.paths = {folder + QStringLiteral("/機体.db")};
    set_current_language("en");
    panel.export_db();
    const QString warning = LanguageManager::compose(prompts.shown.back().section(QLatin1Char('|'), 1));
    set_current_language("ja");
    EXPECT_TRUE(warning.contains(folder)) << warning.toStdString();
    EXPECT_FALSE(contains_japanese(QString(warning).remove(folder).toStdString())) << warning.toStdString();
}

// In English the deletion questions name the stored records and airframes
// exactly as typed, around English wording.
TEST_F(FlightPanel, EnglishDeletionQuestionsKeepTheStoredNamesAsTyped) {
    SimulationLibraryPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    panel.prompts = panel.glider_selector->prompts = &prompts;
    save(panel, "試作機", 12.0);
    save(panel, "山田の翼", 11.0);
    panel.refresh();
    AircraftSelector& gliders = *panel.glider_selector;
    gliders.db->save("試作機", aircraft::AircraftSpec{});
    gliders.refresh();
    QStringList asked;
    auto last_question = [&] { return LanguageManager::compose(prompts.shown.back().section(QLatin1Char('|'), 1)); };
    set_current_language("en");
    panel.table->selectRow(0);
    panel.delete_selected();
    asked << last_question();
    panel.table->selectAll();
    panel.delete_selected();
    asked << last_question();
    for (int r = 0; r < gliders.table->rowCount(); ++r) {
        if (gliders.table->item(r, 0)->text() == "試作機") gliders.table->selectRow(r);
    }
    gliders.delete_selected();
    asked << last_question();
    set_current_language("ja");
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0].toStdString(), "Delete the flight record \"試作機\"?");
    EXPECT_EQ(asked[2].toStdString(), "Delete \"試作機\" from glider.db?\nThis cannot be undone.");
    const QString& listed = asked[1];
    EXPECT_TRUE(listed.startsWith("Delete the 2 selected flight records?\n\n")) << listed.toStdString();
    for (const QString name : {"試作機", "山田の翼"}) EXPECT_TRUE(listed.contains(name)) << listed.toStdString();
    EXPECT_FALSE(contains_japanese(QString(listed).remove("試作機").remove("山田の翼").toStdString()))
        << listed.toStdString();
    EXPECT_EQ(panel.db->count(), 2);  // every question declined
}

TEST_F(FlightPanel, ADeletionWhoseListCannotBeRefreshedIsNotReportedAsFailed) {
    SimulationLibraryPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    panel.prompts = &prompts;
    for (int i = 0; i < 2; ++i) save(panel, "f" + std::to_string(i), 10.0 + i);
    panel.refresh();
    panel.table->selectRow(0);
    panel.records_changed = [] { throw std::runtime_error("ranking unreadable"); };
    prompts.answers = {QMessageBox::Yes};
    panel.delete_selected();
    EXPECT_EQ(panel.db->count(), 1);
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.back(), "飛行記録を削除しましたが、一覧を更新できませんでした|ranking unreadable");
    EXPECT_TRUE(prompts.shown.filter("削除に失敗しました").isEmpty()) << prompts.shown.join(" / ").toStdString();
}

// A store that could not be opened at start is tried again from the window's
// thread at each landing. While another connection holds its file locked the
// try gives up at once (waiting out the busy time-out froze the simulator for
// seconds) and the flights are held, oldest first; once the file is free they
// are stored in their order, and flights still held when the panel closes are
// stored then.
TEST_F(FlightPanel, FlightsOfALockedStoreAreHeldWithoutWaitingAndStoredInOrderOnceItIsFree) {
    const QString glider = QStringLiteral("glider");
    const std::filesystem::path file = simulation_db::default_path(simulation_db::KIND_GLIDER);
    std::filesystem::create_directories(file);  // cannot be opened at start
    auto panel = std::make_unique<SimulationLibraryPanel>();
    ASSERT_FALSE(panel->dbs.contains(glider));
    std::filesystem::remove(file);
    SimulationDB other(simulation_db::KIND_GLIDER);  // another program's store of the file
    sqlite::Connection holder(file);
    holder.exec("BEGIN EXCLUSIVE");
    const auto flight = [](const std::string& name, double distance) {
        return SimulationLibraryPanel::FinishedFlight{name, halvane::testing::flight_outcome(distance),
                                                      aircraft::AircraftSpec{}, std::nullopt, lake_scene::SceneConfig{},
                                                      halvane::testing::flight_track(3)};
    };
    for (const auto& [name, distance] : {std::pair{"a", 30.0}, std::pair{"b", 50.0}}) {
        panel->held_flights[glider].push_back(flight(name, distance));
        QElapsedTimer blocked;
        blocked.start();
        const SimulationLibraryPanel::HeldStored done = panel->store_held_flights(glider);
        EXPECT_LT(blocked.elapsed(), sqlite::BUSY_TIMEOUT_MS / 5) << name;
        EXPECT_TRUE(done.ids.empty()) << name;
        EXPECT_TRUE(done.failure.contains(QStringLiteral("database is locked"))) << done.failure.toStdString();
        EXPECT_FALSE(panel->dbs.contains(glider));
    }
    EXPECT_EQ(panel->held_flights.at(glider).size(), 2u);
    EXPECT_EQ(panel->kind_problems.count(glider), 1u);

    holder.exec("ROLLBACK");
    const SimulationLibraryPanel::HeldStored done = panel->store_held_flights(glider);
    ASSERT_EQ(done.ids.size(), 2u) << done.failure.toStdString();
    EXPECT_TRUE(done.failure.isEmpty());
    EXPECT_FALSE(panel->held_flights.contains(glider));
    EXPECT_FALSE(panel->kind_problems.contains(glider));
    ASSERT_TRUE(panel->dbs.contains(glider));
    EXPECT_EQ(panel->db, panel->dbs.at(glider).get());
    EXPECT_EQ(other.get(done.ids[0])->text("attempt_name"), "a");
    EXPECT_EQ(other.get(done.ids[1])->text("attempt_name"), "b");

    // Locked again with the store open: held at once as well.
    holder.exec("BEGIN EXCLUSIVE");
    panel->held_flights[glider].push_back(flight("c", 10.0));
    QElapsedTimer blocked;
    blocked.start();
    EXPECT_TRUE(panel->store_held_flights(glider).ids.empty());
    EXPECT_LT(blocked.elapsed(), sqlite::BUSY_TIMEOUT_MS / 5);
    EXPECT_EQ(panel->held_flights.at(glider).size(), 1u);
    holder.exec("ROLLBACK");
    panel.reset();
    EXPECT_EQ(other.count(), 3);
}

// Prompts that run `on_question` when the three-way question is put, before
// answering from the script (the user closing the other program, say).
namespace {

class QuestionHookPrompts : public halvane::testing::ScriptedPrompts {
public:
    std::function<void()> on_question;
    QMessageBox::StandardButton ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) override {
        if (on_question) on_question();
        return ScriptedPrompts::ask_yes_no_cancel(parent, title, text);
    }
};

}  // namespace

// At quit, flights held for a store that another connection holds locked are
// tried without waiting, and the user is told how many and why and chooses:
// try again (asked again while the file stays locked, stored once it is
// free), stay (kept), or quit without them (forgotten only once the quit goes
// on, and only those asked about). A panel ending with a flight still held
// does not wait out the busy time-out either: it froze the quitting program
// for it, then wrote the flights to the log.
TEST_F(FlightPanel, HeldFlightsOfALockedStoreAreAskedAboutAtQuitWithoutWaiting) {
    const QString glider = QStringLiteral("glider");
    auto panel = std::make_unique<SimulationLibraryPanel>();
    ASSERT_TRUE(panel->dbs.contains(glider));
    QuestionHookPrompts prompts;
    panel->prompts = &prompts;
    const std::filesystem::path file = simulation_db::default_path(simulation_db::KIND_GLIDER);
    SimulationDB other(simulation_db::KIND_GLIDER);  // another program's store of the file
    sqlite::Connection holder(file);
    holder.exec("BEGIN EXCLUSIVE");
    const auto hold = [&](const std::string& name) {
        panel->held_flights[glider].push_back(SimulationLibraryPanel::FinishedFlight{
            name, halvane::testing::flight_outcome(40.0), aircraft::AircraftSpec{}, std::nullopt,
            lake_scene::SceneConfig{}, halvane::testing::flight_track(3)});
    };
    const auto held_names = [&] {
        std::vector<std::string> names;
        if (const auto it = panel->held_flights.find(glider); it != panel->held_flights.end())
            for (const auto& f : it->second) names.push_back(f.attempt_name);
        return names;
    };
    hold("a");
    hold("b");
    QElapsedTimer blocked;
    blocked.start();

    prompts.answers = {QMessageBox::Yes, QMessageBox::Cancel};
    EXPECT_FALSE(panel->may_quit_holding_flights());
    ASSERT_EQ(prompts.shown.size(), 2);
    for (const QString& asked : prompts.shown) {
        EXPECT_TRUE(asked.contains(QStringLiteral("まだ保存していない飛行が 2 件あります"))) << asked.toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral("ほかの処理が使っていて"))) << asked.toStdString();
    }
    EXPECT_EQ(held_names(), (std::vector<std::string>{"a", "b"}));

    prompts.answers = {QMessageBox::No};
    EXPECT_TRUE(panel->may_quit_holding_flights());
    EXPECT_EQ(held_names(), (std::vector<std::string>{"a", "b"}));
    hold("c");  // landed after the question: not asked about
    panel->drop_agreed_flights();
    EXPECT_EQ(held_names(), std::vector<std::string>{"c"});

    prompts.shown.clear();
    prompts.answers = {QMessageBox::Yes};
    prompts.on_question = [&holder] { holder.exec("ROLLBACK"); };
    EXPECT_TRUE(panel->may_quit_holding_flights());
    EXPECT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(held_names().empty());
    ASSERT_EQ(other.count(), 1);
    EXPECT_EQ(other.list().at(0).attempt_name, "c");
    // Listed, should a later question stop the quit.
    EXPECT_EQ(panel->table->rowCount(), 1);

    prompts.on_question = nullptr;
    holder.exec("BEGIN EXCLUSIVE");
    hold("d");
    panel.reset();
    EXPECT_LT(blocked.elapsed(), sqlite::BUSY_TIMEOUT_MS / 2);
    holder.exec("ROLLBACK");
    EXPECT_EQ(other.count(), 1);
}

// Clearing: the records gone but the list not read back is told as such and
// counts as cleared; a store that refuses is reported, not thrown.
// Deleting records and clearing the store run off the window's thread behind
// a busy box: while another program holds the store the window goes on
// serving its events, and the records go once the store is free.
TEST_F(FlightPanel, DeletingAndClearingLeaveTheWindowServingItsEvents) {
    SimulationLibraryPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    panel.prompts = &prompts;
    for (int i = 0; i < 3; ++i) save(panel, "f" + std::to_string(i), 10.0 + i, false, 30);
    panel.refresh();
    for (const bool clearing : {false, true}) {
        SCOPED_TRACE(clearing ? "clear" : "delete");
        // Another writer holds the store until the busy box is up.
        prompts.answers = {QMessageBox::Yes};
        const halvane::testing::WhileHeld held = halvane::testing::run_while_store_held(
            panel.db->path(), [&] { return panel.db->count(); }, [&] {
                if (clearing) {
                    EXPECT_TRUE(panel.clear_all());
                } else {
                    panel.table->clearSelection();
                    panel.table->selectRow(0);
                    panel.delete_selected();
                }
            });
        ASSERT_TRUE(held.held);
        EXPECT_EQ(held.busy_label, "飛行記録を削除しています…");
        EXPECT_EQ(held.stored_meanwhile, clearing ? 2 : 3);
        EXPECT_EQ(panel.db->count(), clearing ? 0 : 2);
    }
    EXPECT_EQ(english_form("飛行記録を削除しています…"), "Deleting the flight records…");
}

TEST_F(FlightPanel, ClearingReportsWhatTheStoreAndTheListDid) {
    SimulationLibraryPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    panel.prompts = &prompts;
    for (int i = 0; i < 2; ++i) save(panel, "f" + std::to_string(i), 10.0 + i);
    panel.refresh();
    panel.records_changed = [] { throw std::runtime_error("ranking unreadable"); };
    prompts.answers = {QMessageBox::Yes};
    EXPECT_TRUE(panel.clear_all());
    EXPECT_EQ(panel.db->count(), 0);
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.back(), "飛行記録をクリアしましたが、一覧を更新できませんでした|ranking unreadable");

    panel.records_changed = nullptr;
    save(panel, "g", 12.0);
    panel.refresh();
    // Damaged under the panel (another program wrote over it).
    halvane::testing::write_file(panel.db->path(), std::string(8192, 'x'));
    prompts.answers = {QMessageBox::Yes};
    bool cleared = true;
    EXPECT_NO_THROW(cleared = panel.clear_all());
    EXPECT_FALSE(cleared);
    EXPECT_TRUE(prompts.shown.back().startsWith("飛行記録のクリアに失敗しました|")) << prompts.shown.back().toStdString();
}

// A distance or time that another program damaged in the store shows as no
// number, in the list and in the detail text, never as "nan" or a false
// 0.0, and ranks last.
TEST_F(FlightPanel, DamagedFiguresInTheListShowAsNoNumber) {
    SimulationLibraryPanel panel;
    const int64_t damaged = save(panel, "damaged", 30.0);
    save(panel, "sound", 10.0);
    sqlite::Connection(panel.db->path())
        .exec("UPDATE flights SET distance_m = 'far', flight_time_s = 'long' WHERE id = " + std::to_string(damaged));
    panel.refresh();
    EXPECT_EQ(column(panel, 1), (QStringList{"sound", "damaged"}));
    EXPECT_EQ(column(panel, 2), (QStringList{"10.00", "—"}));
    EXPECT_EQ(column(panel, 3).back(), "—");
    panel.refresh(damaged);
    EXPECT_EQ(panel.detail->toPlainText().split('\n')[1], "飛距離: — m   飛行時間: — s");
    // Infinities (a REAL of 9e999 in SQLite) likewise, in every figure.
    sqlite::Connection(panel.db->path())
        .exec("UPDATE flights SET distance_m = 9e999, flight_time_s = -9e999, sample_rate_hz = 9e999, span_m = 9e999 "
              "WHERE id = " + std::to_string(damaged));
    panel.refresh(damaged);
    const QString detail = panel.detail->toPlainText();
    EXPECT_EQ(detail.split('\n')[1], "飛距離: — m   飛行時間: — s");
    EXPECT_FALSE(detail.contains(QStringLiteral("inf"))) << detail.toStdString();
    EXPECT_TRUE(detail.contains(QStringLiteral("翼幅: — m"))) << detail.toStdString();
}

TEST_F(FlightPanel, TheAirframeBeingFlownGoesOnlyToTheAnalysisTabOnScreen) {
    SimulationLibraryPanel panel;
    aircraft::AircraftSpec flown = aircraft::glider_airframe();
    EXPECT_EQ(structural, nullptr);  // a page is built when its tab is first shown
    panel.tabs->setCurrentIndex(panel.analysis.structural_index);  // no simulator yet: nothing happens
    ASSERT_NE(structural, nullptr);
    EXPECT_EQ(structural->targets, 0);
    panel.tabs->setCurrentIndex(0);

    panel.set_sim_view([&] { return &flown; });
    EXPECT_EQ(structural->targets, 0);  // no analysis tab on screen
    EXPECT_EQ(aero, nullptr);
    EXPECT_EQ(aero_fem, nullptr);
    for (int round = 0; round < 3; ++round) {
        panel.tabs->setCurrentIndex(panel.analysis.aerodynamic_index);
        panel.tabs->setCurrentIndex(0);
    }
    EXPECT_EQ(aero->targets, 1);
    ASSERT_TRUE(aero->last);
    EXPECT_EQ(aero->last->airframe(), &flown);
    panel.tabs->setCurrentIndex(panel.analysis.structural_index);
    EXPECT_EQ(structural->last, aero->last);  // one shared target

    // Another airframe while the structural tab is on screen: handed at once
    // there, to the aerodynamic tab when it is next shown.
    flown = aircraft::tessaro_glider_airframe();
    panel.refresh_analysis_target();
    EXPECT_EQ(structural->targets, 2);
    EXPECT_NE(structural->last, aero->last);
    panel.tabs->setCurrentIndex(panel.analysis.aerodynamic_index);
    EXPECT_EQ(aero->targets, 2);
    EXPECT_EQ(structural->last, aero->last);
    EXPECT_EQ(aero->last->airframe(), &flown);

    // A kind switch makes a new target; setting the view again hands it anew.
    panel.set_kind("hpa");
    EXPECT_EQ(aero->targets, 3);
    EXPECT_EQ(aero->last_kind, "hpa");
    panel.set_sim_view([&] { return &flown; });
    EXPECT_EQ(aero->targets, 4);
}

// An airframe flown with the same wing as the one a page was handed (its
// mass or tail changed) keeps the page's target and fields; the page is
// told that its airframe changed in place, so that its results of the
// airframe as it was go (they stayed, shown as of the airframe flown).
TEST_F(FlightPanel, APageIsToldWhenTheAirframeFlownChangesBeyondItsWing) {
    SimulationLibraryPanel panel;
    aircraft::AircraftSpec flown = aircraft::glider_airframe();
    panel.set_sim_view([&] { return &flown; });
    panel.tabs->setCurrentIndex(panel.analysis.aerodynamic_index);
    ASSERT_NE(aero, nullptr);
    panel.tabs->setCurrentIndex(0);
    const int targets = aero->targets;
    const int follows = aero->follows;
    flown.flight_mass_kg += 5.0;
    flown.tail_span_m += 0.1;
    panel.tabs->setCurrentIndex(panel.analysis.aerodynamic_index);
    EXPECT_EQ(aero->targets, targets);
    EXPECT_EQ(aero->follows, follows + 1);
}

// Another airframe flown (loaded from a picker, a kind switch) reaches a
// page that already holds one only when the page may drop what was typed in
// it: asked once per change, No keeps the page as it is. The aerodynamic page
// of this dock lost its wing tables' unapplied edits unasked, where the
// aircraft dock asks.
TEST_F(FlightPanel, AnotherAirframeAsksBeforeAPageDropsItsEdits) {
    SimulationLibraryPanel panel;
    aircraft::AircraftSpec flown = aircraft::glider_airframe();
    panel.set_sim_view([&] { return &flown; });
    panel.tabs->setCurrentIndex(panel.analysis.aerodynamic_index);
    ASSERT_NE(aero, nullptr);
    ASSERT_EQ(aero->targets, 1);
    EXPECT_EQ(aero->reload_asks, 0);  // the first airframe drops nothing

    // Loaded while the list is on screen, seen when the tab comes back.
    aero->reload_answer = false;
    panel.tabs->setCurrentIndex(0);
    flown = aircraft::tessaro_glider_airframe();
    panel.refresh_analysis_target();
    panel.tabs->setCurrentIndex(panel.analysis.aerodynamic_index);
    EXPECT_EQ(aero->reload_asks, 1);
    EXPECT_EQ(aero->targets, 1);
    panel.tabs->setCurrentIndex(0);
    panel.tabs->setCurrentIndex(panel.analysis.aerodynamic_index);
    EXPECT_EQ(aero->reload_asks, 1);  // not asked again for the same change
    EXPECT_EQ(aero->targets, 1);

    // The next change asks again; Yes hands it over.
    aero->reload_answer = true;
    panel.set_kind("hpa");
    EXPECT_EQ(aero->reload_asks, 2);
    EXPECT_EQ(aero->targets, 2);
    EXPECT_EQ(aero->last_kind, "hpa");
    EXPECT_EQ(aero->last->airframe(), &flown);
    // Setting the view anew hands it over unasked.
    panel.set_sim_view([&] { return &flown; });
    EXPECT_EQ(aero->reload_asks, 2);
    EXPECT_EQ(aero->targets, 3);
}

// Each page takes the airframe being flown exactly once on its first
// showing, whether or not it changed since the simulator handed it; a second
// showing hands nothing more, and a tab hidden by a kind switch builds no page.
TEST_F(FlightPanel, EachPageTakesTheAirframeOnceOnItsFirstShowing) {
    struct Case {
        const char* name;
        void (*before)(SimulationLibraryPanel& panel, aircraft::AircraftSpec& flown);
        int handed;  // hand-overs each page takes on its first showing
        const char* kind;
    };
    const Case cases[] = {
        {"flown", [](SimulationLibraryPanel& panel, aircraft::AircraftSpec& flown) {
             panel.set_sim_view([&flown] { return &flown; });
         }, 1, "glider"},
        {"flown, then another airframe",
         [](SimulationLibraryPanel& panel, aircraft::AircraftSpec& flown) {
             panel.set_sim_view([&flown] { return &flown; });
             flown = aircraft::tessaro_glider_airframe();
             panel.refresh_analysis_target();
         },
         1, "glider"},
        {"flown, then the kind switched",
         [](SimulationLibraryPanel& panel, aircraft::AircraftSpec& flown) {
             panel.set_sim_view([&flown] { return &flown; });
             panel.set_kind("hpa");
         },
         1, "hpa"},
        {"no simulator", [](SimulationLibraryPanel&, aircraft::AircraftSpec&) {}, 0, "glider"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aero = structural = aero_fem = nullptr;
        SimulationLibraryPanel panel;
        aircraft::AircraftSpec flown = aircraft::glider_airframe();
        c.before(panel, flown);
        EXPECT_EQ(aero, nullptr);  // no page is built before its tab is shown
        EXPECT_EQ(structural, nullptr);
        EXPECT_EQ(aero_fem, nullptr);
        for (int round = 0; round < 2; ++round) {
            for (int index : {panel.analysis.aerodynamic_index, panel.analysis.structural_index,
                              panel.analysis.aero_fem_index, 0}) {
                panel.tabs->setCurrentIndex(index);
            }
        }
        for (CountingTab* page : {aero, structural, aero_fem}) {
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->targets, c.handed);
            if (c.handed == 0) continue;
            EXPECT_EQ(page->last_kind, c.kind);
            ASSERT_TRUE(page->last);
            EXPECT_EQ(page->last->airframe(), &flown);
        }
        // Only the aerodynamic page takes it under its progress dialog.
        EXPECT_EQ(aero->applied, c.handed);
        EXPECT_EQ(structural->applied + aero_fem->applied, 0);
        if (c.handed == 1) {
            EXPECT_EQ(LanguageManager::compose(aero->last_header),
                      QString("「%1」を空力解析タブへ取り込んでいます…").arg(QString::fromStdString(flown.label)));
        }
    }

    // The propeller tab on screen when the kind turns to the glider: it is
    // hidden without the tab change being told, the list comes to the front,
    // and no analysis page is built on the way.
    aero = structural = aero_fem = nullptr;
    SimulationLibraryPanel panel;
    aircraft::AircraftSpec flown = aircraft::glider_airframe();
    panel.set_sim_view([&] { return &flown; });
    panel.set_kind("hpa");
    panel.tabs->setCurrentIndex(panel.propeller_tab_index);
    panel.set_kind("glider");
    EXPECT_EQ(panel.tabs->currentIndex(), 0);
    EXPECT_EQ(aero, nullptr);
    EXPECT_EQ(structural, nullptr);
    EXPECT_EQ(aero_fem, nullptr);
    panel.tabs->setCurrentIndex(panel.analysis.aerodynamic_index);
    ASSERT_NE(aero, nullptr);
    EXPECT_EQ(aero->targets, 1);
    EXPECT_EQ(aero->last_kind, "glider");
}

TEST_F(FlightPanel, EnglishLoadingTextsKeepTheStoredNameAsTyped) {
    // The loading dialog of a stored airframe and the header under which the
    // aerodynamic tab takes the flown one: the fixed wording in English, the
    // name byte for byte.
    const QString name = QStringLiteral("試作機");
    SimulationLibraryPanel panel;
    AircraftSelector& gliders = *panel.glider_selector;
    gliders.db->save(name.toStdString(), aircraft::AircraftSpec{});
    gliders.refresh();
    for (int r = 0; r < gliders.table->rowCount(); ++r) {
        if (gliders.table->item(r, 0)->text() == name) gliders.table->selectRow(r);
    }
    QStringList labels;
    LoadProgressDialog::observer() = [&](int, const QString& label) { labels << label; };
    panel.aircraft_apply_callback = [](const QString&, const aircraft::AircraftSpec&,
                                       const std::optional<geometry::PropellerSpec>&, const QString&,
                                       const std::function<void(double, const QString&)>&) {};
    aircraft::AircraftSpec flown = aircraft::glider_airframe();
    flown.label = name.toStdString();
    set_current_language("en");
    gliders.apply_selected();
    panel.set_sim_view([&flown] { return &flown; });
    panel.tabs->setCurrentIndex(panel.analysis.aerodynamic_index);
    ASSERT_NE(aero, nullptr);
    const QString header = LanguageManager::compose(aero->last_header);
    set_current_language("ja");
    LoadProgressDialog::observer() = nullptr;
    const QString reference = QString::fromStdString(english_form("「%1」を空力解析タブへ取り込んでいます…"));
    ASSERT_FALSE(contains_japanese(reference.toStdString())) << reference.toStdString();
    EXPECT_EQ(header.toStdString(), QString(reference).arg(name).toStdString());
    const QString heading = QString::fromStdString(english_form("「%1」をGUI機体へ読み込んでいます")).arg(name);
    ASSERT_FALSE(labels.isEmpty());
    for (const QString& label : labels) {
        EXPECT_TRUE(label.startsWith(heading + "  ")) << label.toStdString();
        EXPECT_FALSE(contains_japanese(QString(label).remove(name).toStdString())) << label.toStdString();
    }
}

TEST_F(FlightPanel, ThePickersLoadDeleteAndShowTheirRows) {
    SimulationLibraryPanel panel;
    AircraftSelector& gliders = *panel.glider_selector;
    halvane::testing::ScriptedPrompts prompts;
    gliders.prompts = &prompts;
    gliders.table->selectRow(0);
    const auto first = gliders.selected_id();
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(gliders.delete_button->isEnabled());  // the newest glider row is built in
    EXPECT_TRUE(gliders.apply_button->isEnabled());
    // Asked all the same, the store keeps its built-in row and says why.
    const int rows = gliders.table->rowCount();
    const QString built_in = gliders.table->item(0, 0)->text();
    prompts.answers = {QMessageBox::Yes};
    gliders.delete_selected();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(LanguageManager::compose(prompts.shown.back()),
              "削除できません|「" + built_in + "」は組み込みの既定機体なので削除できません。");
    EXPECT_EQ(gliders.table->rowCount(), rows);
    EXPECT_EQ(gliders.selected_id(), first);
    prompts.answers.clear();
    EXPECT_TRUE(gliders.detail->toPlainText().contains("主翼型: 内蔵翼型"));

    // Loading passes the row through the panel to the host, under a dialog
    // whose percentages are rounded halves to even and held within 0..100.
    std::vector<int> percents;
    LoadProgressDialog::observer() = [&](int p, const QString&) { percents.push_back(p); };
    QString loaded_kind, source;
    std::optional<geometry::PropellerSpec> prop;
    panel.aircraft_apply_callback = [&](const QString& kind, const aircraft::AircraftSpec&,
                                        const std::optional<geometry::PropellerSpec>& p, const QString& name,
                                        const std::function<void(double, const QString&)>& progress) {
        loaded_kind = kind;
        source = name;
        prop = p;
        for (double v : {-5.0, 250.0, 2.5, 3.5}) progress(v, "x");
    };
    gliders.apply_selected();
    LoadProgressDialog::observer() = nullptr;
    EXPECT_EQ(loaded_kind, "glider");
    EXPECT_EQ(source, gliders.table->item(0, 0)->text());
    EXPECT_FALSE(prop.has_value());
    EXPECT_EQ(percents, (std::vector<int>{3, 8, 0, 100, 2, 4, 100}));

    // Deleting an ordinary row, after the question.
    int ordinary = -1;
    for (int r = 0; r < gliders.table->rowCount(); ++r) {
        if (gliders.table->item(r, 0)->text() == "小型軽量機 10 m") ordinary = r;
    }
    gliders.table->selectRow(ordinary);
    EXPECT_TRUE(gliders.delete_button->isEnabled());
    prompts.answers = {QMessageBox::Yes};
    gliders.delete_selected();
    EXPECT_EQ(LanguageManager::compose(prompts.shown.back()), "削除の確認|「小型軽量機 10 m」を glider.db から削除しますか?\nこの操作は元に戻せません。");
    EXPECT_EQ(gliders.table->rowCount(), 4);
    EXPECT_EQ(gliders.selected_id(), gliders.table->item(0, 0)->data(Qt::UserRole).toLongLong());

    // The propeller picker: a stored zero diameter (save refuses one; a file
    // from elsewhere may hold it) is loaded as the default one, and the user
    // is told so; the list shows no diameter and no P/D for it (the default's
    // figures passed for the stored ones).
    panel.set_kind("hpa");
    PropellerSelector& propellers = *panel.propeller_selector;
    propellers.prompts = &prompts;
    const int64_t flat = propellers.db->save("flat", geometry::PropellerSpec{});
    sqlite::Connection(propellers.db->path()).exec("UPDATE propeller SET diameter_mm = 0.0 WHERE id = " + std::to_string(flat));
    propellers.refresh();
    EXPECT_EQ(propellers.table->item(0, 0)->text(), "flat");
    EXPECT_EQ(propellers.table->item(0, 1)->text(), "—");
    EXPECT_EQ(propellers.table->item(0, 3)->text(), "—");
    propellers.table->selectRow(0);
    std::vector<QString> received;
    panel.propeller_apply_callback = [&](const geometry::PropellerSpec&, const QString& name) { received.push_back(name); };
    propellers.apply_selected();
    EXPECT_EQ(received, std::vector<QString>{"flat"});
    EXPECT_TRUE(prompts.shown.back().startsWith("使えない値を既定値にしました|")) << prompts.shown.back().toStdString();
    EXPECT_TRUE(prompts.shown.back().contains("diameter_mm")) << prompts.shown.back().toStdString();

    // A host that cannot take the row: the picker says so, not "loaded".
    panel.propeller_apply_callback = [](const geometry::PropellerSpec&, const QString&) {
        throw InvalidValue("プロペラを受け取れません");
    };
    propellers.apply_selected();
    EXPECT_EQ(prompts.shown.back(), "読み込みに失敗しました|プロペラを受け取れません");
    panel.set_kind("glider");
    gliders.table->selectRow(0);
    panel.aircraft_apply_callback = [](const QString&, const aircraft::AircraftSpec&,
                                       const std::optional<geometry::PropellerSpec>&, const QString&,
                                       const std::function<void(double, const QString&)>&) {
        throw InvalidValue("機体を受け取れません");
    };
    gliders.apply_selected();
    EXPECT_EQ(prompts.shown.back(), "読み込みに失敗しました|機体を受け取れません");
}

// A stored airframe value the simulator cannot fly (text in a number's
// column, a number outside its field's range, as another program may leave
// them) is loaded as its default, as the aircraft dock loads it: the picker
// tells the user which, where it loaded the default in silence and reported
// the row loaded. A NULL (a column an older file did not have) is no problem.
TEST_F(FlightPanel, ThePickerTellsWhichStoredValuesFlyAsTheirDefaults) {
    SimulationLibraryPanel panel;
    AircraftSelector& gliders = *panel.glider_selector;
    halvane::testing::ScriptedPrompts prompts;
    gliders.prompts = &prompts;
    const int64_t id = gliders.db->save("damaged", aircraft::glider_airframe());
    std::optional<double> flown_span;
    panel.aircraft_apply_callback = [&](const QString&, const aircraft::AircraftSpec& airframe,
                                        const std::optional<geometry::PropellerSpec>&, const QString&,
                                        const std::function<void(double, const QString&)>&) {
        flown_span = airframe.span_m;
    };
    const struct {
        const char* stored;
        bool told;
    } cases[] = {{"'12.5 m'", true}, {"-5.0", true}, {"NULL", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        sqlite::Connection(gliders.db->path())
            .exec(std::string("UPDATE aircraft SET span_m = ") + c.stored + " WHERE id = " + std::to_string(id));
        gliders.refresh();
        for (int r = 0; r < gliders.table->rowCount(); ++r) {
            if (gliders.table->item(r, 0)->text() == "damaged") gliders.table->selectRow(r);
        }
        ASSERT_EQ(gliders.selected_id(), id);
        // The description shows the span that flies and says it is the default.
        const QString detail = gliders.detail->toPlainText();
        EXPECT_EQ(detail.contains("次の保存値は使えないため、既定値で表示しています:\n  "), c.told) << detail.toStdString();
        EXPECT_EQ(detail.contains("span_m"), c.told) << detail.toStdString();
        prompts.shown.clear();
        flown_span.reset();
        gliders.apply_selected();
        ASSERT_TRUE(flown_span.has_value());
        EXPECT_NEAR(*flown_span, aircraft::AircraftSpec{}.span_m, 1e-12);
        if (!c.told) {
            EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();
            continue;
        }
        ASSERT_EQ(prompts.shown.size(), 1);
        const QString shown = LanguageManager::compose(prompts.shown.front());
        EXPECT_TRUE(shown.startsWith("使えない値を既定値にしました|「damaged」の次の値は使えないため、既定値で読み込みました:\n"))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains("span_m")) << shown.toStdString();
    }
}

// The pickers' lists show "—" for a figure that rests on a stored value that
// cannot be used (they showed the default's figure, which passed for the
// stored one), as the library docks' lists do; the rest as stored.
TEST_F(FlightPanel, ThePickersListsShowNoFigureForAStoredValueThatCannotBeUsed) {
    SimulationLibraryPanel panel;
    AircraftSelector& gliders = *panel.glider_selector;
    PropellerSelector& propellers = *panel.propeller_selector;
    geometry::PropellerSpec propeller;
    propeller.diameter_mm = 300.0;
    propeller.pitch_mm = 150.0;
    propeller.n_blades = 3;
    const int64_t glider = gliders.db->save("damaged", aircraft::glider_airframe());
    const int64_t prop = propellers.db->save("damaged", propeller);
    halvane::testing::write_by_hand(gliders.db->path(), "UPDATE aircraft SET span_m = 'wide' WHERE id = " + std::to_string(glider));
    halvane::testing::write_by_hand(propellers.db->path(),
                                    "UPDATE propeller SET pitch_mm = 9e999 WHERE id = " + std::to_string(prop));
    gliders.refresh();
    propellers.refresh();
    auto cells_of = [](const QTableWidget& table, const QString& name) {
        QStringList cells;
        for (int r = 0; r < table.rowCount(); ++r) {
            if (table.item(r, 0)->text() != name) continue;
            for (int c = 1; c < table.columnCount(); ++c) cells << table.item(r, c)->text();
        }
        return cells;
    };
    EXPECT_EQ(cells_of(*gliders.table, "damaged"), (QStringList{"—", "—", "—"}));
    EXPECT_EQ(cells_of(*propellers.table, "damaged"), (QStringList{"300.0", "—", "—", "3"}));
    const aircraft::AircraftSpec standard = aircraft::glider_airframe();
    EXPECT_EQ(cells_of(*gliders.table, QString::fromUtf8(aircraft_db::STANDARD_GLIDER_NAME)),
              (QStringList{"13.40", QString::fromStdString(format_fixed(standard.wing_area(), 2)),
                           QString::fromStdString(format_fixed(standard.aspect_ratio(), 1))}));
}

// The propeller picker's description shows a stored value that cannot be
// used as its default, as it flies, and says so; a sound row says nothing.
TEST_F(FlightPanel, ThePropellerPickerNamesTheStoredValuesShownAsTheirDefaults) {
    SimulationLibraryPanel panel;
    PropellerSelector& propellers = *panel.propeller_selector;
    const int64_t id = propellers.db->save("damaged", geometry::PropellerSpec{});
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged);
        if (damaged) {
            sqlite::Connection(propellers.db->path())
                .exec("UPDATE propeller SET pitch_mm = 'steep' WHERE id = " + std::to_string(id));
        }
        propellers.refresh();
        for (int r = 0; r < propellers.table->rowCount(); ++r) {
            if (propellers.table->item(r, 0)->text() == "damaged") propellers.table->selectRow(r);
        }
        ASSERT_EQ(propellers.selected_id(), id);
        const QString detail = propellers.detail->toPlainText();
        EXPECT_EQ(detail.contains("次の保存値は使えないため、既定値で表示しています:\n  "), damaged) << detail.toStdString();
        EXPECT_EQ(detail.contains("pitch_mm"), damaged) << detail.toStdString();
    }
}

// The human-powered picker said nothing of a stored nose propeller it could
// not read: the simulator flew the propeller it had, or the default's
// members, as if stored. It now tells which value and what flies instead; a
// sound propeller, and a glider's text (no propeller flies), say nothing.
TEST_F(FlightPanel, ThePickerTellsAStoredPropellerItCouldNotRead) {
    SimulationLibraryPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    bool flown = false;
    panel.aircraft_apply_callback = [&](const QString&, const aircraft::AircraftSpec&,
                                        const std::optional<geometry::PropellerSpec>&, const QString&,
                                        const std::function<void(double, const QString&)>&) { flown = true; };
    const struct {
        const char* kind;
        const char* stored;
        const char* told;  // nullptr: no warning
    } cases[] = {
        {"hpa", "'{bad'", "prop_json が読めるプロペラ諸元ではありません。プロペラは読み込む前のままです"},
        {"hpa", R"('{"diameter_mm": "x"}')", "プロペラ諸元の diameter_mm"},
        {"hpa", nullptr, nullptr},
        {"glider", "'{bad'", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + (c.stored ? c.stored : "sound"));
        const bool hpa = std::string(c.kind) == "hpa";
        AircraftSelector& picker = hpa ? *panel.hpa_selector : *panel.glider_selector;
        picker.prompts = &prompts;
        const int64_t id = picker.db->save(std::string("row ") + c.kind + (c.stored ? c.stored : ""),
                                           hpa ? aircraft::human_powered_airframe() : aircraft::glider_airframe(),
                                           geometry::default_propeller_spec());
        if (c.stored != nullptr) {
            sqlite::Connection(picker.db->path())
                .exec(std::string("UPDATE aircraft SET prop_json = ") + c.stored + " WHERE id = " + std::to_string(id));
        }
        picker.refresh();
        for (int r = 0; r < picker.table->rowCount(); ++r) {
            if (picker.table->item(r, 0)->data(Qt::UserRole).toLongLong() == id) picker.table->selectRow(r);
        }
        ASSERT_EQ(picker.selected_id(), id);
        prompts.shown.clear();
        flown = false;
        picker.apply_selected();
        EXPECT_TRUE(flown);
        if (c.told == nullptr) {
            EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();
            continue;
        }
        ASSERT_EQ(prompts.shown.size(), 1);
        const QString shown = LanguageManager::compose(prompts.shown.front());
        EXPECT_TRUE(shown.startsWith("使えない値を既定値にしました|")) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.told))) << shown.toStdString();
    }
}

// A load that runs out of memory is told in the user's words, not in the
// library's English ("std::bad_alloc"), by either picker.
TEST_F(FlightPanel, APickerWhoseLoadRunsOutOfMemorySaysSo) {
    SimulationLibraryPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    panel.aircraft_apply_callback = [](const QString&, const aircraft::AircraftSpec&,
                                       const std::optional<geometry::PropellerSpec>&, const QString&,
                                       const std::function<void(double, const QString&)>&) { throw std::bad_alloc(); };
    panel.propeller_apply_callback = [](const geometry::PropellerSpec&, const QString&) { throw std::bad_alloc(); };
    const std::initializer_list<StoreSelector*> pickers{panel.glider_selector, panel.propeller_selector};
    for (StoreSelector* picker : pickers) {
        SCOPED_TRACE(picker->header->text().toStdString());
        picker->prompts = &prompts;
        picker->table->selectRow(0);  // a built-in design
        ASSERT_TRUE(picker->selected_id().has_value());
        prompts.shown.clear();
        picker->apply_selected();
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(LanguageManager::compose(prompts.shown.front()).toStdString(),
                  "読み込みに失敗しました|メモリが足りません");
    }
}

// The dock's lists as the main window first opens it (1280 px wide, the dock
// at its default width), in either language, with the rows a user first
// meets (a flight of an unsaved airframe, a registered flight engine, the
// stored airframes and propellers): every title and figure whole, a name
// cut short by the dock whole as a tooltip. The record list kept its names
// at the widths of its first layout ("Aircraft DB Name" cut in English) and
// no list showed a cut name.
TEST_F(FlightPanel, AtTheDocksFirstWidthEveryListKeepsItsTitlesAndFiguresWhole) {
    const auto restore = qScopeGuard([seeds = simulation_db::engine_profile_seeds()] {
        simulation_db::engine_profile_seeds() = seeds;
    });
    simulation_db::engine_profile_seeds() = {
        simulation_db::ziri6_profile_seed([] { return Json::parse(R"({"mass": 95.0})"); })};
    {
        SimulationDB flights("glider");
        for (const char* source : {"機体", simulation_db::UNSAVED_NAME})
            flights.save_flight("試技", halvane::testing::flight_outcome(123.45, false), aircraft::AircraftSpec{}, std::nullopt,
                                lake_scene::SceneConfig{}, source, "", halvane::testing::flight_track(0));
    }
    halvane::testing::InstalledLanguage language;
    int cut = 0;
    for (const char* code : {"ja", "en"}) {
        SCOPED_TRACE(code);
        language.manager->set_language(code, false);
        halvane::testing::DockedLibrary<SimulationDBDock> docked;
        SimulationDBDock* dock = docked.dock;
        SimulationLibraryPanel& panel = *dock->library();
        ASSERT_TRUE(docked.at_first_width());
        struct Case {
            const char* kind;
            int tab;
            QTableWidget* table;
        };
        for (const Case& c : {Case{"glider", 0, panel.table}, Case{"glider", 2, panel.profile_table},
                              Case{"glider", panel.glider_tab_index, panel.glider_selector->table},
                              Case{"hpa", panel.hpa_tab_index, panel.hpa_selector->table},
                              Case{"hpa", panel.propeller_tab_index, panel.propeller_selector->table}}) {
            SCOPED_TRACE(c.tab);
            if (panel.kind != c.kind) panel.set_kind(c.kind);
            panel.tabs->setCurrentIndex(c.tab);
            // The rows refilled by the switch are translated once the event
            // loop is back.
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
            ASSERT_GT(c.table->rowCount(), 0);
            halvane::testing::expect_whole_columns(c.table);
            cut += halvane::testing::expect_cut_cells_shown_whole(c.table);
        }
    }
    EXPECT_GT(cut, 0);  // the engine's name at least
}

// At the dock's first width, in either language, the record list shows a
// flight's distance beside its rank and attempt, with every title whole: a
// figure is as wide as its own title and cells, not as the widest name's
// title (in English "Aircraft DB Name" held the rank and the distance at
// 135 px each, and the distance lay out of view behind a "Dis" cut short).
TEST_F(FlightPanel, AtTheDocksFirstWidthTheRecordListShowsTheDistance) {
    {
        SimulationDB flights("glider");
        flights.save_flight("試技", halvane::testing::flight_outcome(126.99, false), aircraft::AircraftSpec{}, std::nullopt,
                            lake_scene::SceneConfig{}, "機体", "", halvane::testing::flight_track(0));
    }
    halvane::testing::InstalledLanguage language;
    for (const char* code : {"ja", "en"}) {
        SCOPED_TRACE(code);
        language.manager->set_language(code, false);
        halvane::testing::DockedLibrary<SimulationDBDock> docked;
        ASSERT_TRUE(docked.at_first_width());
        const QTableWidget* table = docked.dock->library()->table;
        const QHeaderView* head = table->horizontalHeader();
        ASSERT_EQ(table->rowCount(), 1);
        constexpr int DISTANCE = 2;
        EXPECT_TRUE(halvane::testing::eventually([&] {
            return head->sectionViewportPosition(DISTANCE) + head->sectionSize(DISTANCE) <= table->viewport()->width();
        })) << "the distance at " << head->sectionViewportPosition(DISTANCE) << " px, " << head->sectionSize(DISTANCE)
            << " px wide, in a list " << table->viewport()->width() << " px wide; the rank " << head->sectionSize(0)
            << " px wide";
        halvane::testing::expect_whole_columns(table);
    }
}

// In English, a list of the dock refilled in place (no rows added,
// its signals blocked: the same kind chosen again, a search, a filter, a
// reload) shows its stand-ins and results in English once the event loop is
// back, as a list refilled with more rows does. The refilled rows kept their
// Japanese texts ("(GUIで編集中・未保存)", "着水").
TEST_F(FlightPanel, EnglishListsRefilledInPlaceShowNoJapanese) {
    halvane::testing::InstalledLanguage language;
    language.manager->set_language(QStringLiteral("en"), false);
    SimulationLibraryPanel panel;
    for (bool crashed : {false, true}) {
        panel.dbs.at("glider")->save_flight(crashed ? "attempt 2" : "attempt 1",
                                            halvane::testing::flight_outcome(crashed ? 9.0 : 20.0, crashed),
                                            aircraft::AircraftSpec{}, std::nullopt, lake_scene::SceneConfig{},
                                            simulation_db::UNSAVED_NAME, "", halvane::testing::flight_track(0));
    }
    panel.refresh();
    panel.show();
    QCoreApplication::processEvents();
    auto japanese_cells = [](const QTableWidget* table) {
        QStringList out;
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c = 0; c < table->columnCount(); ++c) {
                const QTableWidgetItem* item = table->item(r, c);
                if (item != nullptr && contains_japanese(item->text().toStdString())) out << item->text();
            }
        }
        return out.join(" | ").toStdString();
    };
    struct Refill {
        const char* what;
        QTableWidget* table;
        std::function<void()> refill;
    };
    const Refill refills[]{
        {"reload", panel.table, [&] { panel.reload(); }},
        {"the same kind", panel.table, [&] { panel.set_kind("glider"); }},
        {"a search", panel.table, [&] { panel.search->setText("attempt"); }},
        {"a filter", panel.table, [&] { panel.result_filter->setCurrentIndex(1); }},
        {"the picker's reload", panel.glider_selector->table, [&] { panel.glider_selector->refresh(); }}};
    for (const Refill& r : refills) {
        SCOPED_TRACE(r.what);
        panel.tabs->setCurrentWidget(r.table == panel.table ? panel.tabs->widget(0) : panel.glider_selector);
        QCoreApplication::processEvents();
        ASSERT_GT(r.table->rowCount(), 0);
        r.refill();
        const bool translated = halvane::testing::eventually([&] { return japanese_cells(r.table).empty(); });
        EXPECT_TRUE(translated);
        EXPECT_EQ(japanese_cells(r.table), "");
    }
}
