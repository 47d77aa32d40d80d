// The propeller library panel and dock: the list and specification texts of
// stored propellers, loading a row into the modelling view under the progress
// dialog, saving the view's propeller, and the analysis tab's target.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <numbers>
#include <vector>

#include "common/data_location.h"
#include "common/language.h"
#include "common/ui/load_progress.h"
#include "common/ui/language_manager.h"
#include "common/ui/qt_number_text.h"
#include "propeller/propeller_fields.h"
#include "propeller/ui/propeller_analysis_view.h"
#include "propeller/ui/propeller_db_view.h"
#include "propeller/ui/prop_planform_editor.h"
#include "propeller/ui/propeller_view.h"
#include "propeller/ui/view_test_support.h"
#include "support/sqlite_by_hand.h"
#include "support/test_support.h"
#include "support/ui/described_defaults.h"
#include "support/ui/docked_library.h"
#include "support/ui/event_wait.h"
#include "support/ui/installed_language.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/painted_texts.h"
#include "support/ui/table_columns.h"
#include "support/ui/refusal_text.h"
#include "support/ui/typing.h"

using namespace halvane;
using propeller_db::PropellerDB;
using propeller_db::PropellerSpec;
using halvane::testing::select_and_type;

namespace {

// A view that names `names` rebuild steps and reports `reports` times.
class StepsView : public PropellerGLWidget {
public:
    QStringList names;
    int reports = 0;
    QStringList REBUILD_STEPS() const override { return names; }
    void _rebuild_propeller(const std::function<void()>& report) override {
        for (int i = 0; i < reports; ++i) report();
    }
};

class PropellerPanel : public ::testing::Test {
protected:
    void SetUp() override {
        set_store_folder(dir.path());
        LoadProgressDialog::observer() = [this](int percent, const QString& label) {
            states.push_back({percent, label.section('\n', 1)});
        };
    }
    void TearDown() override {
        LoadProgressDialog::observer() = nullptr;
        set_store_folder({});
    }
    halvane::testing::TempDir dir;
    std::vector<std::pair<int, QString>> states;

    // Saves `spec` as `name` in the panel's store, writes `set` over the row
    // through SQLite's own interface (a value another program may leave;
    // nothing when empty) and lists the row selected; its id.
    int64_t save_and_damage(PropellerLibraryPanel& panel, const char* name, const PropellerSpec& spec,
                            const std::string& set) {
        const int64_t id = panel.store->save(name, spec);
        if (!set.empty()) {
            halvane::testing::write_by_hand(dir / "propeller.db",
                                            "UPDATE propeller SET " + set + " WHERE id = " + std::to_string(id));
        }
        panel.refresh(id);
        return id;
    }
};

}  // namespace

TEST_F(PropellerPanel, TheListAndTheSpecificationOfStoredPropellers) {
    PropellerDBDock dock;
    EXPECT_EQ(dock.objectName(), "propeller_db_dock");
    EXPECT_EQ(dock.windowTitle(), "プロペラデータベース (SQLite)");
    EXPECT_EQ(dock.strip->title, "プロペラデータベース");
    PropellerLibraryPanel& panel = *dock.library();
    EXPECT_EQ(panel.tabs->count(), 3);
    EXPECT_EQ(panel.tabs->tabText(2), "解析");
    EXPECT_EQ(panel.header->text(), "プロペラ　登録 6 本　(propeller.db)");
    EXPECT_EQ(panel.default_name(), "プロペラ");
    EXPECT_EQ(panel.export_default_name(), "propeller_backup.db");

    // A stored row with no diameter (save refuses one; a file from elsewhere
    // may hold it) lists no diameter and no P/D: the default's figures would
    // pass for the stored ones. Its description says that the diameter
    // shown is the default, as it loads.
    PropellerSpec flat;
    flat.pitch_mm = 100.0;
    const int64_t id = panel.store->save("flat", flat, "first\nsecond");
    sqlite::Connection(dir / "propeller.db")
        .exec("UPDATE propeller SET diameter_mm = 0.0, updated_at = '2099-05-06 07:08:09', "
              "created_at = '2024-01-02 03:04:05' WHERE id = " +
              std::to_string(id));
    panel.refresh(id);
    const QStringList cells{"flat", "—", "100.0", "—", "2", "05-06 07:08"};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(panel.table->item(0, c)->text(), cells[c]);
    const QStringList lines = panel.detail->toPlainText().split('\n');
    // Eleven lines, with the three that name the value shown as its default
    // after the second, then an empty line, "メモ:" and the note's two lines.
    ASSERT_EQ(lines.size(), 18);
    EXPECT_EQ(lines[0], QString("#%1  flat").arg(id));
    EXPECT_EQ(lines[1], "登録: 2024-01-02 03:04:05   更新: 2099-05-06 07:08:09");
    EXPECT_EQ(lines[3], "次の保存値は使えないため、既定値で表示しています:");
    EXPECT_TRUE(lines[4].contains("diameter_mm")) << lines[4].toStdString();
    EXPECT_EQ(lines[7], "直径: 254.0 mm (既定値)   ピッチ: 100.0 mm   P/D: 0.39 (既定値)");
    EXPECT_EQ(lines[11], "厚み比(根元/翼端): 0.160 / 0.070");
    EXPECT_EQ(lines[13], "レーキ: 2.0°   スキュー: 12.0°   ピッチ角オフセット: 0.0°");
    EXPECT_EQ(lines[15], "メモ:");
    panel.refresh(panel.store->save("bare", {}));  // a row without a note
    EXPECT_EQ(panel.detail->toPlainText().split('\n').size(), 11);
}

// The specification's lines set their items apart by blanks: in English the
// items stand as far apart as in Japanese, each in English (they once ran
// together, "Diameter: 254.0 mm Pitch: 127.0 mm P/D: 0.50"), and Japanese
// shows as it did.
TEST_F(PropellerPanel, TheSpecificationsItemsStandApartInEnglish) {
    PropellerLibraryPanel panel;
    PropellerSpec spec;
    spec.n_blades = 1;
    spec.skew_deg = 12.0;
    const int64_t id = panel.store->save("flat", spec, "");
    sqlite::Connection(dir / "propeller.db")
        .exec("UPDATE propeller SET updated_at = '2099-05-06 07:08:09', created_at = '2024-01-02 03:04:05' WHERE id = " +
              std::to_string(id));
    panel.refresh(id);
    panel.show();
    const QString japanese = panel.detail->toPlainText();
    LanguageManager* manager = LanguageManager::install(qApp);
    manager->set_language("en", false);
    const QStringList english = panel.detail->toPlainText().split('\n');
    manager->set_language("ja", false);
    EXPECT_EQ(panel.detail->toPlainText(), japanese);
    const QStringList lines = japanese.split('\n');
    const struct {
        int line;
        const char* japanese;
        const char* english;
    } rows[] = {
        {0, "#%1  flat", "#%1  flat"},
        {1, "登録: 2024-01-02 03:04:05   更新: 2099-05-06 07:08:09", "Registered: 2024-01-02 03:04:05   Updated: 2099-05-06 07:08:09"},
        {4, "直径: 254.0 mm   ピッチ: 127.0 mm   P/D: 0.50", "Diameter: 254.0 mm   Pitch: 127.0 mm   P/D: 0.50"},
        {5, "ブレード: 1 枚   ハブ半径: 15.0 mm", "Blades: 1 blade   Hub radius: 15.0 mm"},
        {10, "レーキ: 2.0°   スキュー: 12.0°   ピッチ角オフセット: 0.0°", "Rake: 2.0°   Skew: 12.0°   Pitch angle offset: 0.0°"},
    };
    ASSERT_EQ(lines.size(), english.size());
    for (const auto& row : rows) {
        ASSERT_LT(row.line, lines.size());
        EXPECT_EQ(lines[row.line], QString::fromUtf8(row.japanese).arg(id));
        EXPECT_EQ(english[row.line], QString::fromUtf8(row.english).arg(id));
    }
    // Spinner and backplate: two items, one gap.
    EXPECT_TRUE(english[6].contains(QStringLiteral(" mm   "))) << english[6].toStdString();
}

// A stored value that cannot be used is shown as its default in the
// 諸元 (dimensions) tab, as it loads: the tab names each such value above
// the figures (they passed for the stored ones), the analysis tab says it
// analyses defaults, and the row keeps what it holds. A row whose values
// are all usable says nothing of the kind.
TEST_F(PropellerPanel, TheSpecificationNamesTheStoredValuesShownAsTheirDefaults) {
    PropellerLibraryPanel panel;
    struct Case {
        const char* what;
        std::string set;  // the damage, as another program may leave it
        QStringList named;
    };
    const Case cases[] = {
        {"usable", "", {}},
        {"a diameter out of range", "diameter_mm = -5.0", {"diameter_mm"}},
        {"text for a number", "pitch_mm = 'steep'", {"pitch_mm"}},
        {"two of them", "hub_radius_mm = 'x', tip_chord_mm = 1e300", {"hub_radius_mm", "tip_chord_mm"}},
        {"a design that is no design", "design = '{\"name\": 1}'", {"design"}},
        {"a station table cut short", "blade_json = '[[0.2, 0.03'", {"blade_json"}},
    };
    const QString heading = QStringLiteral("次の保存値は使えないため、既定値で表示しています:");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t id = panel.store->save(c.what, {});
        if (!c.set.empty()) {
            sqlite::Connection(dir / "propeller.db")
                .exec("UPDATE propeller SET " + c.set + " WHERE id = " + std::to_string(id));
        }
        const sqlite::Row before = *panel.store->get(id);
        panel.refresh(id);
        ASSERT_EQ(panel.selected_row(), id);
        const QStringList lines = panel.detail->toPlainText().split('\n');
        EXPECT_EQ(lines.size(), 11 + (c.named.isEmpty() ? 0 : 2 + c.named.size())) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.contains(heading), !c.named.isEmpty());
        for (int i = 0; i < c.named.size(); ++i) {
            ASSERT_GT(lines.size(), 4 + i);
            EXPECT_TRUE(lines[4 + i].contains(c.named[i])) << lines[4 + i].toStdString();
        }
        EXPECT_TRUE(lines.last().startsWith("レーキ: ")) << lines.last().toStdString();
        // The analysis tab analyses those defaults, and says so.
        const QString target = panel.analysis->target_label->text();
        EXPECT_TRUE(target.startsWith(QStringLiteral("対象: ") + c.what)) << target.toStdString();
        EXPECT_EQ(target.contains(PropellerAnalysisPanel::DEFAULTS_NOTE), !c.named.isEmpty()) << target.toStdString();
        const sqlite::Row after = *panel.store->get(id);
        for (const char* column : {"diameter_mm", "pitch_mm", "hub_radius_mm", "tip_chord_mm", "design", "blade_json"}) {
            const sqlite::Value *was = before.find(column), *is = after.find(column);
            EXPECT_TRUE(was && is && *was == *is) << column;
        }
    }
    for (const QString& text : {heading, PropellerAnalysisPanel::DEFAULTS_NOTE}) {
        const std::string english = english_form(text.toStdString());
        EXPECT_FALSE(contains_japanese(english)) << english;
    }
}

// Each figure of the 諸元 (dimensions) tab that rests on a stored value that
// cannot be used (a text, an infinity, a number out of range) is marked as
// its default's, in both languages: the tab named the values above its
// figures but showed the defaults' figures unmarked among the stored ones.
// The row's other figures show as stored, unmarked.
TEST_F(PropellerPanel, TheSpecificationMarksEachFigureShownAsItsDefault) {
    PropellerLibraryPanel panel;
    panel.show();
    const halvane::testing::InstalledLanguage language;
    PropellerSpec stored;
    stored.diameter_mm = 300.0;
    stored.pitch_mm = 150.0;
    stored.n_blades = 3;
    stored.tip_chord_mm = 12.0;
    stored.skew_deg = 5.0;
    const PropellerSpec defaults = geometry::default_propeller_spec();
    ASSERT_NE(defaults.diameter_mm, stored.diameter_mm);
    ASSERT_NE(defaults.skew_deg, stored.skew_deg);
    struct Case {
        const char* what;
        std::string set;  // written through SQLite's own interface
        QStringList marked;  // the items marked, by their labels
        QString item, english;  // one item, whole, in both languages
    };
    const QString diameter = fixed_text(defaults.diameter_mm, 1), skew = fixed_text(defaults.skew_deg, 1);
    const QString chords = fixed_text(stored.root_chord_mm, 1) + " / " + fixed_text(stored.max_chord_mm, 1) + " / " +
                           fixed_text(defaults.tip_chord_mm, 1) + " (";
    const Case cases[] = {
        {"sound", "", {}, "直径: 300.0 mm", "Diameter: 300.0 mm"},
        {"text for the diameter", "diameter_mm = 'wide'", {"呼び径: ", "直径: ", "P/D: "},
         "直径: " + diameter + " mm (既定値)", "Diameter: " + diameter + " mm (default)"},
        {"an infinite pitch", "pitch_mm = 9e999", {"呼び径: ", "ピッチ: ", "P/D: "}, "直径: 300.0 mm", "Diameter: 300.0 mm"},
        {"too many blades", "n_blades = 99", {"呼び径: ", "ブレード: "},
         QString("ブレード: %1 枚 (既定値)").arg(defaults.n_blades), QString("Blades: %1 blades (default)").arg(defaults.n_blades)},
        {"a tip chord out of range", "tip_chord_mm = 1e300", {"コード(根元/最大/翼端): "},
         "コード(根元/最大/翼端): " + chords + "既定値) mm", "Chord (root/max/tip): " + chords + "default) mm"},
        {"text for the skew", "skew_deg = 'x'", {"スキュー: "}, "スキュー: " + skew + "° (既定値)", "Skew: " + skew + "° (default)"},
        {"a value the tab does not show", "airfoil_id = 'seven'", {}, "スキュー: 5.0°", "Skew: 5.0°"},
    };
    // The figures: the last eight lines, their items three blanks apart.
    auto figure_items = [](const QString& text) {
        const QStringList lines = text.split('\n');
        QStringList items;
        for (qsizetype i = std::max<qsizetype>(lines.size() - 8, 0); i < lines.size(); ++i) items << lines[i].split("   ");
        return items;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t id = save_and_damage(panel, c.what, stored, c.set);
        ASSERT_EQ(panel.selected_row(), id);
        halvane::testing::expect_defaults_marked(*language.manager, panel, figure_items, 14, c.marked, c.item, c.english);
    }
}

// A figure of the list that rests on a stored value that cannot be used (a
// text, an infinity, a number out of range, as another program may leave
// them) shows "—", as the flight records' list does: the list showed the
// default's figure, which passed for the stored one. The row's other
// figures, and the other rows, show as stored; the load says which values
// it takes as their defaults.
TEST_F(PropellerPanel, TheListShowsNoFigureForAStoredValueThatCannotBeUsed) {
    PropellerLibraryPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    panel.prompts = &prompts;
    std::unique_ptr<PropellerGLWidget> view(PropellerGLWidget::create());
    panel.set_target(view.get());
    PropellerSpec stored;
    stored.diameter_mm = 300.0;
    stored.pitch_mm = 150.0;
    stored.n_blades = 3;
    const QStringList sound{"300.0", "150.0", "0.50", "3"};
    // The seeded rows' cells, by id.
    auto listed = [&] { return halvane::testing::rows_by_id(panel.table, 5); };
    const std::map<qlonglong, QStringList> seeded = listed();
    ASSERT_EQ(seeded.size(), 6u);
    struct Case {
        const char* what;
        std::string set;  // written through SQLite's own interface
        QStringList figures;
        const char* named;  // in the load's warning
    };
    const Case cases[] = {
        {"sound", "", sound, nullptr},
        {"text for the diameter", "diameter_mm = 'wide'", {"—", "150.0", "—", "3"}, "diameter_mm"},
        {"an infinite pitch", "pitch_mm = 9e999", {"300.0", "—", "—", "3"}, "pitch_mm"},
        {"a text NaN for the pitch", "pitch_mm = 'NaN'", {"300.0", "—", "—", "3"}, "pitch_mm"},
        {"too many blades", "n_blades = 99", {"300.0", "150.0", "0.50", "—"}, "n_blades"},
        {"a value the list does not show", "hub_radius_mm = 'x'", sound, "hub_radius_mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t id = save_and_damage(panel, c.what, stored, c.set);
        ASSERT_EQ(panel.selected_row(), id);
        const int row = panel.table->currentRow();
        ASSERT_EQ(panel.table->item(row, 0)->text(), c.what);
        QStringList figures;
        for (int col = 1; col <= 4; ++col) figures << panel.table->item(row, col)->text();
        EXPECT_EQ(figures, c.figures);
        // The seeded rows are listed as before.
        const std::map<qlonglong, QStringList> now = listed();
        for (const auto& [seed, cells] : seeded) EXPECT_EQ(now.at(seed), cells) << seed;
        prompts.shown.clear();
        panel.load_selected();
        if (c.named == nullptr) {
            EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join('\n').toStdString();
            continue;
        }
        ASSERT_EQ(prompts.shown.size(), 1);
        const QString said = LanguageManager::compose(prompts.shown.front());
        EXPECT_TRUE(said.startsWith(QStringLiteral("使えない値を既定値にしました|「") + c.what + "」の次の値は"))
            << said.toStdString();
        EXPECT_TRUE(said.contains(c.named)) << said.toStdString();
    }
}

// A stored blade count that is no whole number cannot be read at all; the
// panel still opens on such a file, lists the row under its name and says why.
TEST_F(PropellerPanel, ARowWithAnUnreadableBladeCountIsListedNotFatal) {
    {
        propeller_db::PropellerDB store;
        const int64_t id = store.save("four blades", {});
        sqlite::Connection(dir / "propeller.db")
            .exec("UPDATE propeller SET n_blades = 'four', updated_at = '2099-01-01 00:00:00' WHERE id = " +
                  std::to_string(id));
    }
    std::unique_ptr<PropellerLibraryPanel> panel;
    ASSERT_NO_THROW(panel = std::make_unique<PropellerLibraryPanel>());
    ASSERT_EQ(panel->table->rowCount(), 7);
    EXPECT_EQ(panel->table->item(0, 0)->text(), "four blades");
    EXPECT_TRUE(panel->table->item(0, 0)->toolTip().contains("n_blades"));
    EXPECT_TRUE(panel->detail->toPlainText().contains("n_blades"));
    ASSERT_NO_THROW(panel->table->selectRow(1));
    EXPECT_TRUE(panel->detail->toPlainText().startsWith("#"));
}

// Selecting such a row leaves no propeller of the row to analyse: the
// analysis tab stayed on the row selected before, under that row's name,
// and its next calculation was of that propeller. It takes the propeller
// on screen, named as such, as with no row selected; the 諸元 (dimensions) tab
// still says why the row cannot be read.
TEST_F(PropellerPanel, TheAnalysisTabLeavesTheRowShownBeforeForOneItCannotRead) {
    PropellerLibraryPanel panel;
    std::unique_ptr<PropellerGLWidget> view(PropellerGLWidget::create());
    panel.set_target(view.get());
    PropellerSpec wide;
    wide.diameter_mm = 300.0;
    const int64_t readable = panel.store->save("wide", wide);
    const int64_t unreadable = panel.store->save("four blades", {});
    sqlite::Connection(dir / "propeller.db")
        .exec("UPDATE propeller SET n_blades = 'four', updated_at = '2099-01-01 00:00:00' WHERE id = " +
              std::to_string(unreadable));
    panel.refresh(readable);
    ASSERT_TRUE(panel.analysis->target_label->text().startsWith("対象: wide"))
        << panel.analysis->target_label->text().toStdString();
    ASSERT_EQ(panel.table->item(0, 0)->text(), "four blades");

    panel.table->selectRow(0);
    EXPECT_EQ(panel.selected_row(), unreadable);
    EXPECT_TRUE(panel.analysis->target_label->text().startsWith("対象: 現在のGUIプロペラ"))
        << panel.analysis->target_label->text().toStdString();
    ASSERT_TRUE(panel.analysis->spec.has_value());
    EXPECT_NEAR(panel.analysis->spec->diameter_mm, view->spec.diameter_mm, 1e-9);
    EXPECT_TRUE(panel.detail->toPlainText().contains("n_blades")) << panel.detail->toPlainText().toStdString();
}

TEST_F(PropellerPanel, LoadingARowWritesTheViewsOwnPropellerAndRebuildsIt) {
    PropellerLibraryPanel panel;
    std::unique_ptr<PropellerGLWidget> view(PropellerGLWidget::create());
    QStringList messages;
    panel.status_callback = [&](const QString& text) { messages << LanguageManager::compose(text); };  // as the status bar shows it
    panel.set_target(view.get());
    EXPECT_EQ(panel.default_name(), QString::fromStdString(view->spec.label()));

    PropellerSpec stored;
    stored.n_blades = 3;
    stored.blade_json = "[[0.2, 20.0, 40.0, 0], [1.0, 10.0, 15.0, 0]]";
    stored.design = geometry::BladeDesign{};
    stored.design->r_m = Eigen::Vector2d(0.02, 0.12);
    stored.design->chord_m = Eigen::Vector2d(0.02, 0.01);
    stored.design->beta_rad = Eigen::Vector2d(0.7, 0.2);
    const int64_t id = panel.store->save("three", stored);
    panel.refresh(id);
    const PropellerSpec* before = &view->spec;
    panel.load_selected();

    const std::vector<std::pair<int, QString>> expected{{0, "諸元を取り込んでいます…"},
                                                        {25, "プロペラ形状を作成中…"},
                                                        {50, "描画データを準備中…"},
                                                        {75, "モデルツリーを作り直しています…"},
                                                        {100, "完了"}};
    EXPECT_EQ(states, expected);
    EXPECT_EQ(&view->spec, before);
    EXPECT_EQ(dump_json(geometry::propeller_snapshot(view->spec)),
              dump_json(geometry::propeller_snapshot(PropellerDB::stored_form(stored))));
    EXPECT_EQ(messages.back(), "「three」を読み込みました (" + QString::fromStdString(view->spec.label()) + ")");
    EXPECT_TRUE(panel.findChildren<QProgressDialog*>().isEmpty());
    EXPECT_TRUE(view->parts.contains("blade_3"));
}

// A stored design whose blade stands past the axis at 0.75 R (96.29 deg
// there; saved before the design dialogs refused such a design) loaded
// with no word, under a label with a negative pitch. It is kept as stored
// and the status line says so, with the radius and the angle, in either
// language.
TEST_F(PropellerPanel, LoadingADesignPastTheAxisSaysSoAndKeepsIt) {
    PropellerLibraryPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    panel.prompts = &prompts;
    std::unique_ptr<PropellerGLWidget> view(PropellerGLWidget::create());
    QStringList messages;
    panel.status_callback = [&](const QString& text) { messages << LanguageManager::compose(text); };
    panel.set_target(view.get());
    PropellerSpec stored;
    geometry::apply_blade_design(stored, Eigen::Vector4d(0.1, 0.8, 1.2, 1.6), Eigen::Vector4d(0.05, 0.12, 0.1, 0.02),
                                 Eigen::Vector4d(100.0, 100.0, 96.29, 30.0) * (std::numbers::pi / 180.0));
    ASSERT_LT(stored.pitch_mm, 0.0);
    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        set_current_language(language);
        messages.clear();
        panel.refresh(panel.store->save("reversed", stored));
        panel.load_selected();
        set_current_language("ja");
        EXPECT_EQ(dump_json(geometry::propeller_snapshot(view->spec)),
                  dump_json(geometry::propeller_snapshot(PropellerDB::stored_form(stored))));
        EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join('\n').toStdString();
        ASSERT_FALSE(messages.isEmpty());
        const QString told = messages.back();
        EXPECT_TRUE(told.contains("r = 1.200 m")) << told.toStdString();
        EXPECT_TRUE(told.contains("96.29")) << told.toStdString();
        if (QString(language) == "ja") {
            EXPECT_TRUE(told.startsWith("「reversed」を読み込みました (")) << told.toStdString();
            EXPECT_TRUE(told.contains("90° 以上")) << told.toStdString();
        } else {
            EXPECT_TRUE(told.contains("90° or more")) << told.toStdString();
            EXPECT_FALSE(contains_japanese(told.toStdString())) << told.toStdString();
        }
    }
}

// The dimension editor open over the view shows the loaded propeller: its
// rows are not left on the previous one, whose stations the next edit would
// otherwise write over the loaded table.
TEST_F(PropellerPanel, LoadingARowRefreshesTheOpenDimensionEditor) {
    halvane::testing::FactoryGuard factories;
    register_prop_planform_editor();
    PropellerLibraryPanel panel;
    std::unique_ptr<PropellerGLWidget> view(PropellerGLWidget::create());
    view->resize(1000, 760);
    view->set_frame_timer(false);
    panel.set_target(view.get());
    view->spec.set_blade_table(geometry::BladeTable{{0.2, 20.0, 40.0, 0}, {0.4, 24.0, 30.0, 0}, {0.6, 22.0, 22.0, 0},
                                {0.8, 18.0, 18.0, 0}, {1.0, 12.0, 14.0, 0}});
    // Shown without a window on screen and never painted: the load's progress
    // dialog runs the event loop, and an off-screen platform has no OpenGL.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->setUpdatesEnabled(false);
    view->show();
    view->set_planform_mode(true, DrawingView::Front, false, false);
    auto* editor = dynamic_cast<PropPlanformEditor*>(view->planform_editor());
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->station_rows.size(), 5u);

    PropellerSpec stored;
    stored.diameter_mm = 300.0;
    stored.set_blade_table(geometry::BladeTable{{0.2, 30.0, 35.0, 0}, {0.5, 40.0, 25.0, 0}, {1.0, 15.0, 12.0, 0}});
    const geometry::BladeTable loaded = stored.blade_table();
    panel.refresh(panel.store->save("three stations", stored));
    panel.load_selected();
    ASSERT_EQ(view->spec.blade_table().size(), 3u);
    EXPECT_EQ(editor->station_rows.size(), 3u);
    EXPECT_NEAR(editor->dia_box->value(), 300.0, 1e-9);

    editor->blades_box->setValue(3);
    EXPECT_EQ(view->spec.n_blades, 3);
    EXPECT_NEAR(view->spec.diameter_mm, 300.0, 1e-9);
    const geometry::BladeTable after = view->spec.blade_table();
    ASSERT_EQ(after.size(), loaded.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_NEAR(after[i].chord_mm, loaded[i].chord_mm, 1e-9) << i;
        EXPECT_NEAR(after[i].angle_deg, loaded[i].angle_deg, 1e-9) << i;
    }
}

TEST_F(PropellerPanel, ProgressOfAViewWithOtherStepCounts) {
    PropellerLibraryPanel panel;
    StepsView view;
    view.names = {"a", "b", "c", "d", "e", "f", "g"};
    view.reports = 7;
    panel.set_target(&view);
    panel.load_selected();
    std::vector<int> percents;
    for (const auto& s : states) percents.push_back(s.first);
    EXPECT_EQ(percents, (std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88, 100}));

    // More reports than names: the last name again.
    states.clear();
    view.names = {"only"};
    view.reports = 3;
    panel.load_selected();
    ASSERT_EQ(states.size(), 5u);
    EXPECT_EQ(states[3].second, "only");
}

TEST_F(PropellerPanel, AFailedRebuildClosesTheDialogAndSendsNoStatus) {
    class FailingView : public StepsView {
        void _rebuild_propeller(const std::function<void()>& report) override {
            report();
            throw Error("作れません");
        }
    };
    PropellerLibraryPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    panel.prompts = &prompts;
    FailingView view;
    QStringList messages;
    panel.status_callback = [&](const QString& text) { messages << LanguageManager::compose(text); };  // as the status bar shows it
    panel.set_target(&view);
    panel.load_selected();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(panel.findChildren<QProgressDialog*>().isEmpty());
    EXPECT_EQ(prompts.shown, QStringList{"読み込みに失敗しました|作れません"});
}

TEST_F(PropellerPanel, SavingStoresTheViewsPropellerAndTheAnalysisFollowsTheSelection) {
    PropellerLibraryPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    panel.prompts = &prompts;
    std::unique_ptr<PropellerGLWidget> view(PropellerGLWidget::create());
    view->spec.pitch_mm = 150.0;
    panel.set_target(view.get());
    prompts.texts = {QStringLiteral("  mine ")};
    panel.save_as();
    const auto row = panel.store->find("mine");
    ASSERT_TRUE(row.has_value());
    EXPECT_EXACT(PropellerDB::to_spec(*row).pitch_mm, 150.0);
    EXPECT_EQ(panel.selected_row(), row->integer("id"));
    EXPECT_EQ(panel.analysis->target_label->text(), "対象: mine　" + QString::fromStdString(view->spec.label()));

    // No selection: the view's propeller, named as such.
    panel.table->clearSelection();
    EXPECT_TRUE(panel.analysis->target_label->text().startsWith("対象: 現在のGUIプロペラ"));
}

// A number typed in the open dimension editor and not entered (the dock's
// button or the menu's save leaves it so) is in the row saved: the row held
// the diameter the typing replaced. One the box cannot read is told, and no
// row is written, the box keeping the text with the focus.
TEST_F(PropellerPanel, ASaveTakesInTheNumberTypedInTheEditorOrTellsOneItCannotRead) {
    halvane::testing::FactoryGuard factories;
    register_prop_planform_editor();
    const struct {
        const char* name;
        bool overwrite;  // the selected row overwritten, else saved as a new row
        const char* typed;
        bool readable;
    } cases[] = {
        {"saved as", false, "300", true},
        {"saved as, grouped", false, "1,500", false},
        {"overwritten", true, "320", true},
        {"overwritten, grouped", true, "1,500", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PropellerLibraryPanel panel;
        halvane::testing::ScriptedPrompts prompts;
        panel.prompts = &prompts;
        std::unique_ptr<PropellerGLWidget> view(PropellerGLWidget::create());
        view->resize(1000, 760);
        view->set_frame_timer(false);
        panel.set_target(view.get());
        // Shown without a window on screen and never painted (no OpenGL off
        // screen); the active window gives its boxes the focus.
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->setUpdatesEnabled(false);
        view->show();
        QApplication::setActiveWindow(view.get());
        view->set_planform_mode(true, DrawingView::Front, false, false);
        auto* editor = dynamic_cast<PropPlanformEditor*>(view->planform_editor());
        ASSERT_NE(editor, nullptr);
        const double diameter = view->spec.diameter_mm;
        const std::string name = c.name;
        if (c.overwrite) panel.refresh(panel.store->save(name, view->spec));
        editor->dia_box->setFocus();
        ASSERT_TRUE(editor->dia_box->hasFocus());
        select_and_type(editor->dia_box, QString::fromLatin1(c.typed));
        if (c.overwrite) {
            prompts.answers = {QMessageBox::Yes};
            panel.overwrite_selected();
        } else {
            prompts.texts = {QString::fromStdString(name)};
            panel.save_as();
        }
        const auto row = panel.store->find(name);
        if (c.readable) {
            ASSERT_TRUE(row.has_value());
            EXPECT_NEAR(PropellerDB::to_spec(*row).diameter_mm, QString::fromLatin1(c.typed).toDouble(), 1e-9);
            EXPECT_FALSE(prompts.shown.join('\n').contains(QStringLiteral("入力した数値を読めません")));
        } else {
            if (c.overwrite) {
                ASSERT_TRUE(row.has_value());
                EXPECT_NEAR(PropellerDB::to_spec(*row).diameter_mm, diameter, 1e-9);
            } else {
                EXPECT_FALSE(row.has_value());
            }
            ASSERT_EQ(prompts.shown.size(), 1) << prompts.shown.join('\n').toStdString();
            EXPECT_TRUE(halvane::testing::is_unreadable_refusal(prompts.shown[0]) &&
                        halvane::testing::tells_unreadable(prompts.shown[0], QStringLiteral("1,500")))
                << prompts.shown[0].toStdString();
            EXPECT_TRUE(editor->dia_box->text().startsWith(QStringLiteral("1,500")));
            EXPECT_TRUE(editor->dia_box->hasFocus());
        }
        EXPECT_NEAR(view->spec.diameter_mm, c.readable ? QString::fromLatin1(c.typed).toDouble() : diameter, 1e-9);
        // A text still pending is let go while the view is whole: the view, a
        // window of its own here, hands the focus on only as it is destroyed.
        editor->dia_box->clearFocus();
    }
}

// The label the save-as dialog proposes is the program's wording, shown in
// English while English is on.
TEST_F(PropellerPanel, InEnglishSaveAsProposesTheLabelInEnglish) {
    set_current_language("en");
    PropellerLibraryPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    panel.prompts = &prompts;
    std::unique_ptr<PropellerGLWidget> view(PropellerGLWidget::create());
    panel.set_target(view.get());
    panel.save_as();  // cancelled
    const std::string label = view->spec.label();
    ASSERT_TRUE(contains_japanese(label)) << label;
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.back().section('|', 2).toStdString(), english_form(label));
    set_current_language("ja");
}

TEST_F(PropellerPanel, InEnglishTheAnalysisNamesAStoredPropellerAsTyped) {
    // A stored name the tables hold whole ("主翼" is "Main Wing") is the
    // user's; the view's own propeller is named by the program.
    PropellerLibraryPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    panel.prompts = &prompts;
    std::unique_ptr<PropellerGLWidget> view(PropellerGLWidget::create());
    panel.set_target(view.get());
    LanguageManager* manager = LanguageManager::install(qApp);
    manager->set_language("en", false);
    prompts.texts = {QStringLiteral("主翼")};
    panel.save_as();
    const QString stored = panel.analysis->target_label->text();
    EXPECT_TRUE(stored.startsWith("Target: 主翼 ")) << stored.toStdString();
    EXPECT_FALSE(halvane::contains_japanese(stored.mid(11).toStdString())) << stored.toStdString();
    // The stored row unlike the propeller on screen says so, in English.
    view->spec.n_blades = 3;
    panel.analysis->follow_view();
    const QString noted = panel.analysis->target_label->text();
    EXPECT_TRUE(noted.startsWith(stored + "\n")) << noted.toStdString();
    EXPECT_FALSE(halvane::contains_japanese(noted.mid(11).toStdString())) << noted.toStdString();
    panel.table->clearSelection();
    const QString own = panel.analysis->target_label->text();
    EXPECT_TRUE(own.startsWith("Target: ")) << own.toStdString();
    EXPECT_FALSE(halvane::contains_japanese(own.toStdString())) << own.toStdString();
    manager->set_language("ja", false);
    EXPECT_TRUE(panel.analysis->target_label->text().startsWith("対象: 現在のGUIプロペラ"));
}

// The six columns of the list in the dock. At the dock's first width they do
// not all fit: the list scrolls sideways, the names show whole (they were cut
// to "For…", "Sci…" at 38 px) and each figure and the date has the width of
// its title and cells. A dock wide enough for them all shows every column
// whole and gives the name the rest of the width, and takes it back when
// narrowed again, in either language.
TEST_F(PropellerPanel, TheNameTakesTheWidthTheFiguresLeaveAndNoColumnIsSqueezed) {
    set_current_language("ja");
    auto manager = std::make_unique<LanguageManager>(qApp);
    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        manager->set_language(language, false);
        halvane::testing::DockedLibrary<PropellerDBDock> docked;
        PropellerDBDock* dock = docked.dock;
        const QTableWidget* table = dock->library()->table;
        const QHeaderView* head = table->horizontalHeader();
        ASSERT_EQ(table->columnCount(), 6);
        // The dock at `width`, the list laid out for it.
        const auto open_at = [&](int width) {
            const bool opened = docked.at_width(width);
            QCoreApplication::processEvents();
            return opened;
        };
        ASSERT_TRUE(docked.at_first_width());
        QCoreApplication::processEvents();
        ASSERT_GE(table->rowCount(), 6);  // the built-in propellers
        halvane::testing::expect_whole_cells(table);
        EXPECT_GT(head->length(), table->viewport()->width());
        const int scrolled = head->length();

        ASSERT_TRUE(open_at(760));
        halvane::testing::expect_whole_cells(table);
        EXPECT_EQ(head->length(), table->viewport()->width());
        // The spare width is the name's.
        for (int c = 1; c < table->columnCount(); ++c) EXPECT_GT(head->sectionSize(0), head->sectionSize(c)) << c;

        // Narrowed again, the name gives its spare width back.
        ASSERT_TRUE(open_at(CollapsibleDBDock::DEFAULT_W));
        EXPECT_EQ(head->length(), scrolled);
    }
    manager->set_language("ja", false);
}

// The names the list holds whole are drawn whole: at the dock's first width
// the list draws every name as it is stored, never cut to "…" (it drew "For
// human-powered aircraft, φ3.0 m class (2 …" in English, the column sized to
// the text's advance and margins, without the grid line the list takes off
// each cell nor the fraction of a pixel the advance rounds away), the first
// row selected or not.
TEST_F(PropellerPanel, AtTheDocksFirstWidthTheListDrawsEveryNameWhole) {
    set_current_language("ja");
    auto manager = std::make_unique<LanguageManager>(qApp);
    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        manager->set_language(language, false);
        halvane::testing::DockedLibrary<PropellerDBDock> docked;
        PropellerDBDock* dock = docked.dock;
        QTableWidget* table = dock->library()->table;
        ASSERT_TRUE(docked.at_first_width());
        QCoreApplication::processEvents();
        ASSERT_GE(table->rowCount(), 6);  // the built-in propellers
        for (const bool selected : {false, true}) {
            SCOPED_TRACE(selected ? "first row selected" : "none selected");
            if (selected) table->selectRow(0);
            else table->clearSelection();
            for (int r = 0; r < table->rowCount(); ++r) {
                const QTableWidgetItem* item = table->item(r, 0);
                ASSERT_NE(item, nullptr);
                table->scrollToItem(item);
                QCoreApplication::processEvents();
                const QRect cell = table->visualItemRect(item);
                // The runs of the cell's text (the spaces between them are
                // not drawn), all on one line: wrapped, the name's end went
                // to a second line the row cuts.
                QString drawn;
                std::vector<double> lines;
                for (const halvane::testing::PaintedText& text : halvane::testing::painted_texts(table->viewport())) {
                    if (!cell.contains(text.ink.center().toPoint())) continue;
                    drawn += text.text;
                    lines.push_back(text.ink.bottom());
                }
                const QString name = item->text();
                EXPECT_EQ(drawn.remove(QLatin1Char(' ')).toStdString(), QString(name).remove(QLatin1Char(' ')).toStdString());
                ASSERT_FALSE(lines.empty()) << name.toStdString();
                const auto [low, high] = std::minmax_element(lines.begin(), lines.end());
                EXPECT_LT(*high - *low, table->fontMetrics().height() / 2.0) << name.toStdString() << " drawn on two lines";
            }
        }
    }
    manager->set_language("ja", false);
}


// The dimension editor changes the view's propeller in place. The analysis
// tab analyses what it names: with no row selected, the propeller on screen
// as it is at the click (it analysed the copy taken when the selection last
// changed, under the name "現在のGUIプロペラ"); with a stored row selected,
// that row, and its line says that the stored values differ from the edited
// propeller. A result calculated before an edit says it is for other values.
TEST_F(PropellerPanel, TheAnalysisTabAnalysesThePropellerItNamesAfterAnEdit) {
    halvane::testing::FactoryGuard factories;
    register_prop_planform_editor();
    struct Edit {
        const char* what;
        std::function<void(PropPlanformEditor&)> apply;
    };
    const Edit edits[] = {
        {"diameter", [](PropPlanformEditor& e) { e.dia_box->setValue(300.0); }},
        {"blade count", [](PropPlanformEditor& e) { e.blades_box->setValue(3); }},
        {"chord", [](PropPlanformEditor& e) { e.station_rows[1].chord->setValue(e.station_rows[1].chord->value() + 5.0); }},
        {"blade angle", [](PropPlanformEditor& e) { e.station_rows[1].beta->setValue(e.station_rows[1].beta->value() + 3.0); }},
    };
    const auto snapshot = [](const PropellerSpec& s) { return dump_json(geometry::propeller_snapshot(s)); };
    for (const Edit& edit : edits) {
        for (const bool stored : {false, true}) {
            SCOPED_TRACE(std::string(edit.what) + (stored ? ", stored row" : ", no row"));
            PropellerLibraryPanel panel;
            std::unique_ptr<PropellerGLWidget> view(PropellerGLWidget::create());
            view->resize(1000, 760);
            view->set_frame_timer(false);
            panel.set_target(view.get());
            view->setAttribute(Qt::WA_DontShowOnScreen);
            view->setUpdatesEnabled(false);
            view->show();
            PropellerSpec row_spec;
            row_spec.pitch_mm = 150.0;
            panel.refresh(panel.store->save("mine", row_spec));
            panel.load_selected();
            if (!stored) panel.table->clearSelection();
            const QString name = stored ? QStringLiteral("mine") : QStringLiteral("現在のGUIプロペラ");
            PropellerAnalysisPanel& tab = *panel.analysis;
            EXPECT_EQ(tab.target_label->text().toStdString(),
                      ("対象: " + name + "　" + QString::fromStdString(view->spec.label())).toStdString());

            // A result for the propeller as loaded.
            tab.calculate("local_circulation");
            ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.worker; }, 60000));
            MethodPage& page = *tab.pages.at("local_circulation");
            ASSERT_TRUE(page.summary->text().contains("推力")) << page.summary->text().toStdString();

            view->set_planform_mode(true, DrawingView::Front, false, false);
            auto* editor = dynamic_cast<PropPlanformEditor*>(view->planform_editor());
            ASSERT_NE(editor, nullptr);
            edit.apply(*editor);
            const std::string drawn = snapshot(view->spec);
            ASSERT_NE(drawn, snapshot(PropellerDB::to_spec(*panel.store->find("mine"))));
            tab.follow_view();
            const QString line = tab.target_label->text();
            EXPECT_EQ(line.toStdString(),
                      ("対象: " + name + "　" +
                       (stored ? QString::fromStdString(row_spec.label()) + "\n" + PropellerAnalysisPanel::STORED_NOTE
                               : QString::fromStdString(view->spec.label())))
                          .toStdString());
            // The stored row's result is its own; one for the propeller
            // before the edit is not the target's.
            EXPECT_EQ(page.summary->text().contains(MethodPage::OUTDATED_NOTE), !stored);

            tab.calculate("local_circulation");
            ASSERT_TRUE(tab.worker);
            EXPECT_EQ(snapshot(tab.worker->spec), stored ? snapshot(row_spec) : drawn);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.worker; }, 60000));
            EXPECT_TRUE(page.summary->text().contains("推力"));
            EXPECT_FALSE(page.summary->text().contains(MethodPage::OUTDATED_NOTE));
            EXPECT_EQ(tab.target_label->text().toStdString(), line.toStdString());
        }
    }
}

// While the tab shows, its line follows each edit the view announces, at
// once and unasked; a hidden tab leaves the edits alone until it is shown.
// Nothing polls: the tab runs no timer, idle or not (a 400 ms poll woke the
// idle window while the tab showed).
TEST_F(PropellerPanel, TheShownAnalysisTabFollowsTheEditsTheViewAnnounces) {
    PropellerDBDock dock;
    PropellerLibraryPanel& panel = *dock.library();
    panel.pin_button->setChecked(true);
    std::unique_ptr<PropellerGLWidget> view(PropellerGLWidget::create());
    view->set_frame_timer(false);
    panel.set_target(view.get());
    panel.refresh(panel.store->save("mine", PropellerSpec{}));
    panel.tabs->setCurrentIndex(2);
    dock.show();
    PropellerAnalysisPanel& tab = *panel.analysis;
    const QLabel* line = tab.target_label;
    const auto running_timers = [&tab] {
        int running = 0;
        for (const QTimer* timer : tab.findChildren<QTimer*>()) running += timer->isActive() ? 1 : 0;
        return running;
    };
    QSignalSpy changes(view.get(), &PropellerGLWidget::propeller_changed);
    ASSERT_TRUE(halvane::testing::eventually([&] { return tab.isVisible(); }));
    EXPECT_FALSE(line->text().contains(PropellerAnalysisPanel::STORED_NOTE));
    EXPECT_EQ(running_timers(), 0);

    view->set_blade_count(4);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(line->text().contains(PropellerAnalysisPanel::STORED_NOTE)) << line->text().toStdString();
    panel.table->clearSelection();
    EXPECT_TRUE(line->text().startsWith("対象: 現在のGUIプロペラ"));
    view->spec.diameter_mm = 300.0;
    view->rebuild_model();
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(line->text().endsWith(QString::fromStdString(view->spec.label()))) << line->text().toStdString();
    EXPECT_EXACT(tab.spec->diameter_mm, 300.0);

    panel.tabs->setCurrentIndex(0);
    ASSERT_TRUE(halvane::testing::eventually([&] { return !tab.isVisible(); }));
    const QString hidden = line->text();
    view->spec.diameter_mm = 320.0;
    view->rebuild_model();
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(line->text(), hidden);
    EXPECT_EXACT(tab.spec->diameter_mm, 300.0);
    panel.tabs->setCurrentIndex(2);
    ASSERT_TRUE(halvane::testing::eventually([&] { return tab.isVisible(); }));
    EXPECT_TRUE(line->text().endsWith(QString::fromStdString(view->spec.label()))) << line->text().toStdString();
    EXPECT_EXACT(tab.spec->diameter_mm, 320.0);
    EXPECT_EQ(running_timers(), 0);
}


// The window's first frame draws the dock at its first width: it was laid
// out at its panel's hint (280 px) and widened after that frame, the view
// beside it laid out and drawn again (about 85 ms for the 3-D view on
// software OpenGL).
TEST_F(PropellerPanel, TheWindowsFirstFrameDrawsTheDockAtItsFirstWidth) {
    QMainWindow window;
    auto* dock = new PropellerDBDock(&window);
    dock->library()->pin_button->setChecked(true);
    auto* view = new QWidget;
    window.setCentralWidget(view);
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    window.resize(1280, 800);
    // The dock's width at each frame of the view beside it.
    struct Frames : QObject {
        QWidget* dock;
        std::vector<int> widths;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) widths.push_back(dock->width());
            return false;
        }
    } frames;
    frames.dock = dock;
    view->installEventFilter(&frames);
    window.show();
    ASSERT_TRUE(halvane::testing::eventually([&] { return !frames.widths.empty(); }));
    EXPECT_EQ(frames.widths.front(), CollapsibleDBDock::DEFAULT_W);
    ASSERT_TRUE(halvane::testing::eventually([&] { return dock->width() == CollapsibleDBDock::DEFAULT_W; }));
}
