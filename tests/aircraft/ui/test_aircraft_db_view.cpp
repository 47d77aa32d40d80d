// The aircraft library panel and dock: list and specification texts, binding
// to a modelling view and kind, loading a row under the progress dialog,
// saving the view's airframe, when the analysis tabs are built (on their first
// showing) and when they are handed the airframe again.
#include <QApplication>
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "common/language.h"
#include "common/ui/language_manager.h"
#include "aircraft/ui/aircraft_db_view.h"
#include "aircraft/ui/aircraft_view.h"
#include "aircraft/ui/planform_editor.h"
#include "aircraft_view_test_support.h"
#include "common/data_location.h"
#include "common/number_text.h"
#include "common/ui/load_progress.h"
#include "support/sqlite_by_hand.h"
#include "support/test_support.h"
#include "support/ui/described_defaults.h"
#include "support/ui/docked_library.h"
#include "support/ui/installed_language.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/table_columns.h"
#include "support/ui/refusal_text.h"
#include "support/ui/typing.h"

using namespace halvane;
using aircraft_db::AircraftDB;
using halvane::testing::select_and_type;

namespace {

// An analysis page that counts what it is handed; its widget is a field the
// user may type in.
class CountingTab : public DockAnalysisTab {
public:
    explicit CountingTab(QWidget* parent) : widget_(new QLineEdit(parent)) {}
    QWidget* widget() const override { return widget_; }
    void set_overlay_callback(const wing::OverlayCallback& callback) override { overlay = callback; }
    void set_target(const AnalysisTargetPtr& target, const QString& kind, const TargetProgress& progress) override {
        ++targets;
        last = target;
        last_kind = kind;
        if (progress) progress(1, 2, "揚力線");
    }
    void apply_target(const AnalysisTargetPtr& target, const QString& kind, QWidget*, const QString& header) override {
        ++applied;
        last_header = header;
        set_target(target, kind, {});
    }
    QLineEdit* widget_;
    wing::OverlayCallback overlay;
    int targets = 0, applied = 0;
    AnalysisTargetPtr last;
    QString last_kind, last_header;
};

class AircraftPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { halvane::testing::use_temp_tree_icon_dir(); }
    void SetUp() override {
        set_store_folder(dir.path());
        auto make = [this](CountingTab*& slot) {
            return [&slot](QWidget* parent) {
                auto tab = std::make_unique<CountingTab>(parent);
                slot = tab.get();
                return std::unique_ptr<DockAnalysisTab>(std::move(tab));
            };
        };
        dock_analysis_factories() = {make(aero), make(structural), make(aero_fem)};
        LoadProgressDialog::observer() = [this](int percent, const QString& label) {
            states.push_back({percent, label.section('\n', 1)});
        };
    }
    void TearDown() override {
        dock_analysis_factories() = {};
        LoadProgressDialog::observer() = nullptr;
        set_store_folder({});
    }
    halvane::testing::TempDir dir;
    CountingTab* aero = nullptr;
    CountingTab* structural = nullptr;
    CountingTab* aero_fem = nullptr;
    std::vector<std::pair<int, QString>> states;
    halvane::testing::StatusLog log;
};

// Brings every analysis tab to the front once (which builds its page), then
// the list again.
void show_every_analysis_tab(AircraftLibraryPanel& panel) {
    for (int index : {panel.analysis.aerodynamic_index, panel.analysis.structural_index, panel.analysis.aero_fem_index}) {
        panel.tabs->setCurrentIndex(index);
    }
    panel.tabs->setCurrentIndex(0);
}

}  // namespace

TEST_F(AircraftPanel, TheDockListsTheGlidersWithTheirFigures) {
    AircraftDBDock dock;
    EXPECT_EQ(dock.objectName(), "aircraft_db_dock");
    EXPECT_EQ(dock.windowTitle(), "機体データベース (SQLite)");
    EXPECT_EQ(dock.strip->title, "機体データベース");
    AircraftLibraryPanel& panel = *dock.library();
    QStringList titles;
    for (int i = 0; i < panel.tabs->count(); ++i) titles << panel.tabs->tabText(i);
    EXPECT_EQ(titles, (QStringList{"ライブラリ", "諸元", "空力解析", "構造解析", "空力FEM弾性解析"}));
    EXPECT_EQ(panel.header->text(), "グライダー　登録 5 機　(glider.db)");
    EXPECT_EQ(panel.default_name(), "機体");
    EXPECT_EQ(panel.export_default_name(), "グライダー_backup.db");

    const int64_t id = *panel.store().find(aircraft_db::STANDARD_GLIDER_NAME)->integer("id");
    sqlite::Connection(dir / "glider.db")
        .exec("UPDATE aircraft SET updated_at = '2099-05-06 07:08:09' WHERE id = " + std::to_string(id));
    panel.refresh();
    const aircraft::AircraftSpec standard = aircraft::glider_airframe();
    const QStringList cells{"標準グライダー (既定)", "13.40", QString::fromStdString(format_fixed(standard.wing_area(), 2)),
                            QString::fromStdString(format_fixed(standard.aspect_ratio(), 1)), "05-06 07:08"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(panel.table->item(0, c)->text(), cells[c]);
    const QStringList lines = panel.detail->toPlainText().split('\n');
    EXPECT_EQ(lines[1], "種別: グライダー");
    EXPECT_EQ(lines[4], QString::fromStdString(without_gap_marks(standard.info_lines()[0])));
    EXPECT_EQ(lines[lines.size() - 2], "メモ:");

    // Without a factory an analysis tab says it is not available yet.
    dock_analysis_factories() = {};
    AircraftLibraryPanel plain;
    plain.tabs->setCurrentIndex(plain.analysis.structural_index);
    const QLabel* unavailable = plain.tabs->widget(plain.analysis.structural_index)->findChild<QLabel*>();
    ASSERT_NE(unavailable, nullptr);
    EXPECT_EQ(unavailable->text(), "まだ利用できません");
}

TEST_F(AircraftPanel, TheUsersAirframeKeepsItsNameAndNoteInEnglish) {
    set_current_language("ja");
    auto manager = std::make_unique<LanguageManager>(qApp);
    AircraftLibraryPanel panel;
    const int64_t id = panel.store().save("試作機", aircraft::glider_airframe(), {}, "山田の翼");
    sqlite::Connection(dir / "glider.db")
        .exec("UPDATE aircraft SET updated_at = '2099-05-06 07:08:09' WHERE id = " + std::to_string(id));
    panel.refresh(id);
    panel.show();
    const QString detail = panel.detail->toPlainText();
    const QStringList cells{panel.table->item(0, 0)->text(), panel.table->item(1, 0)->text()};
    ASSERT_EQ(cells[0], "試作機");

    manager->set_language("en", false);
    EXPECT_EQ(panel.table->item(0, 0)->text(), "試作機");
    EXPECT_EQ(panel.table->item(0, 0)->toolTip(), "山田の翼");
    // A stored example keeps the program's own words, in English.
    EXPECT_EQ(panel.table->item(1, 0)->text().toStdString(), english_form(cells[1].toStdString()));
    const QStringList lines = panel.detail->toPlainText().split('\n');
    EXPECT_EQ(lines.front(), QStringLiteral("#%1  試作機").arg(id));
    // The items of a line stand apart as in Japanese.
    EXPECT_EQ(lines[2], "Registered: " + detail.split('\n')[2].section(QStringLiteral(": "), 1).section(' ', 0, 1) +
                            "   Updated: 2099-05-06 07:08:09");
    EXPECT_EQ(lines[4], "Span: 13.40 m   Main wing area: 12.73 m²");
    EXPECT_EQ(lines[10], "Flight mass: 95.0 kg   CD0: 0.0220   Oswald e: 0.900");
    EXPECT_EQ(lines.back(), "山田の翼");
    EXPECT_EQ(lines[lines.size() - 2].toStdString(), english_form("メモ:"));
    EXPECT_EQ(lines[1].toStdString(), english_form("種別: グライダー"));

    manager->set_language("ja", false);
    EXPECT_EQ(panel.detail->toPlainText(), detail);
    EXPECT_EQ(panel.table->item(1, 0)->text(), cells[1]);
}

// In English the save-as dialog proposes a default airframe's label in
// English and a label the user typed as typed (translated, "試作機" read
// "Detailsaircraft" and was stored as a new row under that name).
TEST_F(AircraftPanel, InEnglishSaveAsProposesTheUsersLabelAsTyped) {
    set_current_language("en");
    AircraftLibraryPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    panel.prompts = &prompts;
    auto view = halvane::testing::make_view(halvane::aircraft::AircraftKind::Glider, log);
    panel.set_target(view.get(), "glider");
    const struct {
        const char* label;
        std::string proposed;
    } cases[] = {{"試作機", "試作機"}, {"グライダー", english_form("グライダー")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        view->airframe.label = c.label;
        panel.save_as();  // cancelled
        ASSERT_FALSE(prompts.shown.isEmpty());
        EXPECT_EQ(prompts.shown.back().section('|', 2).toStdString(), c.proposed);
    }
    set_current_language("ja");
}

TEST_F(AircraftPanel, TheStoreButtonsReadAsWholeEnglishSentences) {
    set_current_language("ja");
    auto manager = std::make_unique<LanguageManager>(qApp);
    AircraftLibraryPanel panel;
    panel.show();
    manager->set_language("en", false);
    const struct {
        QPushButton* button;
        QString shown_in_japanese;
        const char* japanese;
        const char* english;
    } cases[] = {
        {panel.btn_load, panel.texts.load_text, "↑データ列情報←GUI機体へ反映", "↑ Load Row into the Aircraft"},
        {panel.btn_save_as, panel.texts.save_text, "いまの機体を新規保存", "Save Current Aircraft as New"},
        {panel.btn_overwrite, panel.texts.overwrite_text, "選択行にいまの機体を上書き", "Overwrite Selected Row with Current Aircraft"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.shown_in_japanese.toStdString(), c.japanese);
        EXPECT_EQ(c.button->text().toStdString(), c.english);
    }
    EXPECT_EQ(panel.header->text().toStdString(), "Glider: 5 stored (glider.db)");
    manager->set_language("ja", false);
}

TEST_F(AircraftPanel, AHumanPoweredRowShowsItsPropeller) {
    AircraftLibraryPanel panel;
    auto view = halvane::testing::make_view(halvane::aircraft::AircraftKind::Hpa, log);
    panel.set_target(view.get(), "hpa");
    EXPECT_EQ(panel.header->text(), "人力プロペラ機　登録 3 機　(hpa.db)");
    const auto row = panel.store().find(aircraft_db::STANDARD_HPA_NAME);
    panel.refresh(*row->integer("id"));
    const QStringList lines = panel.detail->toPlainText().split('\n');
    const QString prop_line = "プロペラ: φ3.00 m  2 枚  " + QString::fromStdString(geometry::default_propeller_spec().label());
    EXPECT_TRUE(lines.contains(prop_line)) << panel.detail->toPlainText().toStdString();
}

// A stored value that cannot be used is shown as its default in the
// 諸元 (dimensions) tab, as it loads: the tab names each such value, the nose
// propeller's too, above the figures; a sound row says nothing of the kind.
TEST_F(AircraftPanel, TheSpecificationNamesTheStoredValuesShownAsTheirDefaults) {
    AircraftLibraryPanel panel;
    auto view = halvane::testing::make_view(halvane::aircraft::AircraftKind::Hpa, log);
    panel.set_target(view.get(), "hpa");
    const QString heading = QStringLiteral("次の保存値は使えないため、既定値で表示しています:");
    struct Case {
        const char* what;
        std::string set;
        QStringList named;
    };
    const Case cases[] = {
        {"sound", "", {}},
        {"text for the span", "span_m = 'wide'", {"span_m"}},
        {"a propeller that is no propeller", "prop_json = 'x'", {"prop_json"}},
    };
    const int64_t id = *panel.store().find(aircraft_db::STANDARD_HPA_NAME)->integer("id");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.set.empty()) {
            sqlite::Connection(dir / "hpa.db")
                .exec("UPDATE aircraft SET " + c.set + " WHERE id = " + std::to_string(id));
        }
        panel.refresh(id);
        ASSERT_EQ(panel.selected_row(), id);
        const QStringList lines = panel.detail->toPlainText().split('\n');
        const qsizetype at = lines.indexOf(heading);
        EXPECT_EQ(at >= 0, !c.named.isEmpty()) << lines.join('\n').toStdString();
        if (at >= 0) {
            EXPECT_EQ(at, 4);
            const QString listed = lines.mid(at + 1).join('\n');
            for (const QString& name : c.named) EXPECT_TRUE(listed.contains(name)) << listed.toStdString();
            EXPECT_FALSE(listed.contains(QString::fromUtf8(aircraft_db::PROPELLER_KEPT_NOTE)));
        }
        const std::string english = english_form(heading.toStdString());
        EXPECT_FALSE(contains_japanese(english)) << english;
    }
}

// Each figure of the 諸元 (dimensions) tab that rests on a stored value that
// cannot be used (a text, an infinity, a table that is no table, a member of
// the nose propeller) is marked as its default's, in both languages: the tab
// named the values above its figures but showed the defaults' figures
// unmarked among the stored ones. The area and the aspect ratio rest on the
// root and tip chords only where the planform is the plain taper between
// them. The row's other figures show as stored, unmarked.
TEST_F(AircraftPanel, TheSpecificationMarksEachFigureShownAsItsDefault) {
    const halvane::testing::InstalledLanguage language;
    LanguageManager* manager = language.manager;
    AircraftLibraryPanel panel;
    panel.show();
    auto view = halvane::testing::make_view(halvane::aircraft::AircraftKind::Hpa, log);
    panel.set_target(view.get(), "hpa");
    aircraft::AircraftSpec taper = aircraft::human_powered_airframe();
    taper.planform_json.clear();
    taper.span_m = 25.0;
    taper.root_chord_m = 1.2;
    taper.flight_mass_kg = 101.0;
    aircraft::AircraftSpec tabled = taper;
    tabled.set_planform_sections({{0.0, 1.2, 0}, {0.5, 1.0, 0}, {1.0, 0.4, 0}});
    geometry::PropellerSpec prop = geometry::default_propeller_spec();
    prop.n_blades = 3;
    const aircraft::AircraftSpec defaults;
    const geometry::PropellerSpec prop_defaults = geometry::default_propeller_spec();
    ASSERT_NE(defaults.span_m, taper.span_m);
    ASSERT_NE(prop_defaults.n_blades, prop.n_blades);
    auto text = [](double value, int decimals) { return QString::fromStdString(format_fixed(value, decimals)); };
    const QString label = QString::fromStdString(format_fixed(prop.diameter_mm / geometry::INCH_MM, 1)) + "x";
    struct Case {
        const char* what;
        const aircraft::AircraftSpec* stored;
        std::string set;      // written through SQLite's own interface
        QStringList marked;   // the items marked, by their beginnings
        QString item, english;  // one item, whole, in both languages
    };
    const Case cases[] = {
        {"a sound taper", &taper, "", {}, "翼幅: 25.00 m", "Span: 25.00 m"},
        {"a sound table", &tabled, "", {}, "主翼面積: 22.50 m²", "Main wing area: 22.50 m²"},
        {"text for the span", &tabled, "span_m = 'wide'", {"翼幅: ", "主翼面積: ", "アスペクト比: "},
         "翼幅: " + text(defaults.span_m, 2) + " m (既定値)", "Span: " + text(defaults.span_m, 2) + " m (default)"},
        {"an infinite root chord of a taper", &taper, "root_chord_m = 9e999",
         {"主翼面積: ", "アスペクト比: ", "テーパ比: ", "翼根/翼端コード: "},
         "翼根/翼端コード: " + text(defaults.root_chord_m, 2) + " (既定値) / 0.58 m",
         "Root/tip chord: " + text(defaults.root_chord_m, 2) + " (default) / 0.58 m"},
        {"an infinite root chord beside a table", &tabled, "root_chord_m = 9e999", {"テーパ比: ", "翼根/翼端コード: "},
         "翼幅: 25.00 m", "Span: 25.00 m"},
        {"a planform that is no table", &tabled, "planform_json = '[[0, 1.2'", {"主翼面積: ", "アスペクト比: "},
         "翼幅: 25.00 m", "Span: 25.00 m"},
        {"text for the dihedral break", &taper, "dihedral_break = 'x'", {"上反角: "},
         "上反角: 内翼 1.5° / 外翼 7.0° (折れ点 " + text(defaults.dihedral_break * 100.0, 0) + "%セミスパン (既定値))",
         "Dihedral: inner wing 1.5° / outer wing 7.0° (break point at " + text(defaults.dihedral_break * 100.0, 0) +
             "% semi-span (default))"},
        {"text for the flight mass", &taper, "flight_mass_kg = 'heavy'", {"飛行質量: "},
         "飛行質量: " + text(defaults.flight_mass_kg, 1) + " kg (既定値)",
         "Flight mass: " + text(defaults.flight_mass_kg, 1) + " kg (default)"},
        {"an infinite propeller diameter", &taper, "prop_diameter_m = 9e999", {"プロペラ: "},
         "プロペラ: φ" + text(defaults.prop_diameter_m, 2) + " m (既定値)",
         "Propeller: φ" + text(defaults.prop_diameter_m, 2) + " m (default)"},
        {"text for the propeller's blade count", &taper,
         "prop_json = replace(prop_json, '\"n_blades\": 3', '\"n_blades\": \"many\"')",
         {QString("%1 枚").arg(prop_defaults.n_blades), label},
         QString("%1 枚 (既定値)").arg(prop_defaults.n_blades), QString("%1 blades (default)").arg(prop_defaults.n_blades)},
        {"a value the tab does not show", &taper, "fin_height_m = 'x'", {}, "翼幅: 25.00 m", "Span: 25.00 m"},
    };
    // The figures: the eight summary lines, their items three blanks apart,
    // and the propeller's line below them, its items two blanks apart.
    auto figure_items = [](const QString& text) {
        const QStringList lines = text.split('\n');
        QStringList items;
        if (lines.size() < 10) return items;
        for (qsizetype i = lines.size() - 10; i < lines.size() - 2; ++i) items << lines[i].split("   ");
        return items << lines.back().split("  ");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t id = panel.store().save(c.what, *c.stored, prop);
        ASSERT_TRUE(panel.store().get(id)->text("prop_json").find("\"n_blades\": 3") != std::string::npos);
        if (!c.set.empty()) {
            halvane::testing::write_by_hand(panel.store().path(),
                                            "UPDATE aircraft SET " + c.set + " WHERE id = " + std::to_string(id));
        }
        panel.refresh(id);
        ASSERT_EQ(panel.selected_row(), id);
        halvane::testing::expect_defaults_marked(*manager, panel, figure_items, 18, c.marked, c.item, c.english);
    }
}

// A figure of the list that rests on a stored value that cannot be used (a
// text, an infinity, a table that is no table) shows "—", as the flight
// records' list does: the list showed the figure of the default, which passed
// for the stored one. The area and the aspect ratio rest on the span and the
// planform table, and on the root and tip chords only where the planform is
// the plain taper between them. The row's other figures, and the other rows,
// show as stored; the load says which values it takes as their defaults.
TEST_F(AircraftPanel, TheListShowsNoFigureForAStoredValueThatCannotBeUsed) {
    AircraftLibraryPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    panel.prompts = &prompts;
    auto view = halvane::testing::make_view(halvane::aircraft::AircraftKind::Glider, log);
    panel.set_target(view.get(), "glider");
    aircraft::AircraftSpec taper = aircraft::glider_airframe();
    taper.planform_json.clear();
    taper.root_chord_m = 1.0;
    taper.tip_chord_m = 0.5;
    aircraft::AircraftSpec tabled = aircraft::glider_airframe();
    tabled.set_planform_sections({{0.0, 1.2, 0}, {0.5, 1.0, 0}, {1.0, 0.4, 0}});
    auto listed = [&] { return halvane::testing::rows_by_id(panel.table, 4); };
    const std::map<qlonglong, QStringList> seeded = listed();
    ASSERT_EQ(seeded.size(), 5u);
    const QString dash = QStringLiteral("—");
    struct Case {
        const char* what;
        const aircraft::AircraftSpec* stored;
        std::string set;              // written through SQLite's own interface
        std::array<bool, 3> damaged;  // span, area, aspect ratio
        const char* named;            // in the load's warning
    };
    const Case cases[] = {
        {"a sound taper", &taper, "", {false, false, false}, nullptr},
        {"a sound table", &tabled, "", {false, false, false}, nullptr},
        {"text for the span", &taper, "span_m = 'wide'", {true, true, true}, "span_m"},
        {"an infinite span", &tabled, "span_m = 9e999", {true, true, true}, "span_m"},
        {"an infinite root chord of a taper", &taper, "root_chord_m = 9e999", {false, true, true}, "root_chord_m"},
        {"text for the tip chord of a taper", &taper, "tip_chord_m = 'NaN'", {false, true, true}, "tip_chord_m"},
        {"text for the root chord beside a table", &tabled, "root_chord_m = 'x'", {false, false, false}, "root_chord_m"},
        {"a planform that is no table", &tabled, "planform_json = '[[0, 1.2'", {false, true, true}, "planform_json"},
        {"planform rows that are no stations", &tabled, "planform_json = '[[0, \"x\"], [1, 0.4]]'", {false, true, true},
         "planform_json"},
        {"a value the list does not show", &taper, "tail_span_m = 'x'", {false, false, false}, "tail_span_m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t id = panel.store().save(c.what, *c.stored);
        const aircraft::AircraftSpec as_stored = AircraftDB::to_spec(*panel.store().get(id));
        const QStringList sound{QString::fromStdString(format_fixed(as_stored.span_m, 2)),
                                QString::fromStdString(format_fixed(as_stored.wing_area(), 2)),
                                QString::fromStdString(format_fixed(as_stored.aspect_ratio(), 1))};
        if (!c.set.empty()) {
            halvane::testing::write_by_hand(panel.store().path(),
                                            "UPDATE aircraft SET " + c.set + " WHERE id = " + std::to_string(id));
        }
        panel.refresh(id);
        ASSERT_EQ(panel.selected_row(), id);
        const int row = panel.table->currentRow();
        ASSERT_EQ(panel.table->item(row, 0)->text(), c.what);
        for (int f = 0; f < 3; ++f) {
            EXPECT_EQ(panel.table->item(row, f + 1)->text(), c.damaged[f] ? dash : sound[f]) << "column " << f + 1;
        }
        const std::map<qlonglong, QStringList> now = listed();
        for (const auto& [seed, cells] : seeded) EXPECT_EQ(now.at(seed), cells) << seed;
        prompts.shown.clear();
        panel.load_selected();
        if (c.named == nullptr) {
            EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join('\n').toStdString();
            continue;
        }
        ASSERT_EQ(prompts.shown.size(), 1) << prompts.shown.join('\n').toStdString();
        const QString said = LanguageManager::compose(prompts.shown.front());
        EXPECT_TRUE(said.startsWith(QStringLiteral("使えない値を既定値にしました|「") + c.what + "」の次の値は"))
            << said.toStdString();
        EXPECT_TRUE(said.contains(c.named)) << said.toStdString();
    }
}

TEST_F(AircraftPanel, BindingHandsEveryTabTheViewAndSwitchingTabsKeepsThem) {
    AircraftLibraryPanel panel;
    auto view = halvane::testing::make_view(halvane::aircraft::AircraftKind::Glider, log);
    panel.set_target(view.get(), "glider");
    show_every_analysis_tab(panel);
    EXPECT_EQ(aero->applied, 1);
    EXPECT_EQ(LanguageManager::compose(aero->last_header), "「グライダー」を空力解析タブへ取り込んでいます…");
    EXPECT_EQ(aero->last->airframe(), &view->airframe);
    EXPECT_EQ(structural->targets, 1);
    EXPECT_EQ(aero_fem->targets, 1);
    EXPECT_EQ(panel.btn_save_as->isEnabled(), true);

    // The same airframe: switching to a tab hands it nothing, so the tab
    // keeps its conditions and results.
    for (int round = 0; round < 2; ++round) {
        for (int index : {panel.analysis.aerodynamic_index, panel.analysis.structural_index, panel.analysis.aero_fem_index, 0}) {
            panel.tabs->setCurrentIndex(index);
        }
    }
    EXPECT_EQ(aero->targets, 1);
    EXPECT_EQ(structural->targets, 1);
    EXPECT_EQ(aero_fem->targets, 1);

    // A changed wing: each tab takes it when it is next shown.
    view->airframe.span_m = 15.0;
    panel.tabs->setCurrentIndex(panel.analysis.structural_index);
    EXPECT_EQ(structural->targets, 2);
    EXPECT_EQ(aero->targets, 1);
    panel.tabs->setCurrentIndex(panel.analysis.aerodynamic_index);
    EXPECT_EQ(aero->targets, 2);
    panel.tabs->setCurrentIndex(panel.analysis.aero_fem_index);
    EXPECT_EQ(aero_fem->targets, 2);

    // A mode switch hands every tab the other view again.
    auto hpa = halvane::testing::make_view(halvane::aircraft::AircraftKind::Hpa, log);
    const int applied = aero->applied;
    panel.set_target(hpa.get(), "hpa");
    EXPECT_EQ(aero->applied, applied + 1);
    EXPECT_EQ(aero->last_kind, "hpa");
    EXPECT_EQ(structural->targets, 3);
}

// The header under which the aerodynamic tab takes the airframe on screen
// names it as the user typed it in English (also a word of the tables), the
// fixed wording in English.
TEST_F(AircraftPanel, TheImportHeaderKeepsTheUsersNameInEnglish) {
    const QString reference = QString::fromStdString(english_form("「%1」を空力解析タブへ取り込んでいます…"));
    ASSERT_FALSE(contains_japanese(reference.toStdString())) << reference.toStdString();
    for (const char* name : {"練習機", "主翼テスト"}) {
        SCOPED_TRACE(name);
        AircraftLibraryPanel panel;
        auto view = halvane::testing::make_view(halvane::aircraft::AircraftKind::Glider, log);
        view->airframe.label = name;
        set_current_language("en");
        panel.set_target(view.get(), "glider");
        show_every_analysis_tab(panel);
        ASSERT_NE(aero, nullptr);
        const QString header = LanguageManager::compose(aero->last_header);
        set_current_language("ja");
        EXPECT_EQ(header, QString(reference).arg(QString::fromUtf8(name)));
        EXPECT_EQ(LanguageManager::compose(aero->last_header),
                  QStringLiteral("「%1」を空力解析タブへ取り込んでいます…").arg(QString::fromUtf8(name)));
    }
}

TEST_F(AircraftPanel, APageIsBuiltOnItsFirstShowingWithWhatWasLastHandedToIt) {
    AircraftLibraryPanel panel;
    auto glider = halvane::testing::make_view(halvane::aircraft::AircraftKind::Glider, log);
    auto hpa = halvane::testing::make_view(halvane::aircraft::AircraftKind::Hpa, log);
    panel.set_target(glider.get(), "glider");
    panel.set_target(hpa.get(), "hpa");
    EXPECT_EQ(aero, nullptr);  // no page before its tab is shown
    EXPECT_EQ(structural, nullptr);
    EXPECT_EQ(aero_fem, nullptr);

    // The aerodynamic page gets the last view the way the dock hands it over
    // (under its progress dialog), once, with the overlay onto that view.
    panel.tabs->setCurrentIndex(panel.analysis.aerodynamic_index);
    ASSERT_NE(aero, nullptr);
    EXPECT_EQ(structural, nullptr);
    EXPECT_EQ(aero->applied, 1);
    EXPECT_EQ(aero->targets, 1);
    EXPECT_EQ(aero->last->airframe(), &hpa->airframe);
    EXPECT_EQ(aero->last_kind, "hpa");
    EXPECT_EQ(LanguageManager::compose(aero->last_header), "「人力プロペラ機」を空力解析タブへ取り込んでいます…");
    ASSERT_TRUE(aero->overlay);
    auto wake = std::make_shared<wing::AnalysisOverlay>();
    wake->wake_length_m = 1.0;
    aero->overlay(wake);
    EXPECT_NE(hpa->analysis_overlay, nullptr);
    EXPECT_EQ(glider->analysis_overlay, nullptr);
    // An airframe edited since it was handed over reaches a page built late
    // once.
    hpa->airframe.span_m += 1.0;
    panel.tabs->setCurrentIndex(panel.analysis.structural_index);
    ASSERT_NE(structural, nullptr);
    EXPECT_EQ(structural->targets, 1);
    EXPECT_EQ(structural->applied, 1);  // through the page's own dialog, with its own text
    EXPECT_EQ(structural->last_header, "");
    EXPECT_EQ(structural->last_kind, "hpa");

    // A built page stays: what was typed in it survives mode switches and
    // tab changes, and the page is not built again.
    aero->widget_->setText("typed 12.5");
    CountingTab* const built = aero;
    panel.set_target(glider.get(), "glider");
    show_every_analysis_tab(panel);
    panel.set_target(hpa.get(), "hpa");
    panel.tabs->setCurrentIndex(panel.analysis.aerodynamic_index);
    EXPECT_EQ(aero, built);
    EXPECT_EQ(aero->widget_->text(), "typed 12.5");
    EXPECT_EQ(aero->applied, 3);
}

// Each page takes the airframe exactly once on its first showing, however
// the dock last handed it over before then and whether or not the airframe
// was edited since; a second showing hands nothing more.
TEST_F(AircraftPanel, EachPageTakesTheAirframeOnceOnItsFirstShowing) {
    // What the dock is told before any page is shown, in this order.
    struct Case {
        const char* name;
        bool bind, load_row, edit, unbind;
        int handed;  // hand-overs each page takes on its first showing
    };
    const Case cases[] = {
        {"bound", true, false, false, false, 1},
        {"bound, then edited", true, false, true, false, 1},
        {"a row loaded", true, true, false, false, 1},
        {"a row loaded, then edited", true, true, true, false, 1},
        {"bound, then unbound", true, false, false, true, 1},
        {"never bound", false, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aero = structural = aero_fem = nullptr;
        AircraftLibraryPanel panel;
        auto view = halvane::testing::make_view(halvane::aircraft::AircraftKind::Glider, log);
        if (c.bind) panel.set_target(view.get(), "glider");
        if (c.load_row) {
            panel.refresh(*panel.store().find("小型軽量機 10 m")->integer("id"));
            panel.load_selected();
        }
        if (c.edit) view->airframe.span_m += 1.0;
        if (c.unbind) panel.set_target(nullptr, "glider");
        const bool to_the_view = c.bind && !c.unbind;  // else the page takes no target
        EXPECT_EQ(aero, nullptr);  // no page is built before its tab is shown
        EXPECT_EQ(structural, nullptr);
        EXPECT_EQ(aero_fem, nullptr);
        const QString label = QString::fromStdString(view->airframe.label);
        for (int round = 0; round < 2; ++round) show_every_analysis_tab(panel);
        for (CountingTab* page : {aero, structural, aero_fem}) {
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->targets, c.handed);
            // Under the page's own progress dialog.
            EXPECT_EQ(page->applied, c.handed);
            if (c.handed == 0) continue;
            EXPECT_EQ(page->last_kind, "glider");
            EXPECT_EQ(page->last ? page->last->airframe() : nullptr, to_the_view ? &view->airframe : nullptr);
        }
        if (c.handed == 0) continue;
        // The aerodynamic page's dialog says what it takes; the others' say
        // their own text.
        EXPECT_EQ(LanguageManager::compose(aero->last_header),
                  "「" + (to_the_view ? label : QString("機体")) + "」を空力解析タブへ取り込んでいます…");
        EXPECT_EQ(structural->last_header, "");
        EXPECT_EQ(aero_fem->last_header, "");
    }
}

// A page whose tab is the first of a tab set is built with the set and takes
// what it is handed at once.
TEST_F(AircraftPanel, APageShownFromTheStartTakesEachHandOverAtOnce) {
    QWidget parent;
    auto* tabs = new QTabWidget(&parent);
    DockAnalysisPages pages = add_dock_analysis_pages(tabs, &parent);
    ASSERT_NE(aero, nullptr);
    EXPECT_EQ(structural, nullptr);
    EXPECT_FALSE(pages.aerodynamic->awaits_target());
    auto view = halvane::testing::make_view(halvane::aircraft::AircraftKind::Glider, log);
    const AnalysisTargetPtr target = std::make_shared<ViewAnalysisTarget>(view.get());
    pages.aerodynamic->set_target(target, "glider");
    EXPECT_EQ(aero->targets, 1);
    EXPECT_EQ(aero->applied, 0);  // as it was handed
    pages.structural->set_target(target, "glider");
    tabs->setCurrentIndex(pages.structural_index);
    ASSERT_NE(structural, nullptr);
    EXPECT_TRUE(pages.structural->awaits_target());
    EXPECT_EQ(structural->targets, 0);  // the dock hands it over, not the tab
    pages.structural->set_target(target, "glider");
    EXPECT_FALSE(pages.structural->awaits_target());
    EXPECT_EQ(structural->applied, 1);
}

TEST_F(AircraftPanel, LoadingARowRebuildsTheViewUnderTheProgressDialog) {
    AircraftLibraryPanel panel;
    auto view = halvane::testing::make_view(halvane::aircraft::AircraftKind::Glider, log);
    QStringList messages;
    panel.status_callback = [&](const QString& text) { messages << LanguageManager::compose(text); };  // as the status bar shows it
    panel.set_target(view.get(), "glider");
    show_every_analysis_tab(panel);
    const auto row = panel.store().find("小型軽量機 10 m");
    panel.refresh(*row->integer("id"));
    panel.load_selected();

    std::vector<int> percents;
    for (const auto& s : states) percents.push_back(s.first);
    EXPECT_EQ(percents, (std::vector<int>{0, 14, 29, 43, 57, 71, 86, 86, 100}));
    EXPECT_EQ(states[0].second, AircraftGLWidget::LOAD_STEPS()[0]);
    EXPECT_EQ(states[6].second, "空力解析タブの対象を更新しています…");
    EXPECT_EQ(states[7].second, "空力解析タブ: 揚力線　(1/2)");
    EXPECT_EQ(states.back().second, "完了");
    EXPECT_DOUBLE_EQ(view->airframe.span_m, 10.0);
    EXPECT_EQ(aero->targets, 2);
    EXPECT_EQ(structural->targets, 2);
    EXPECT_EQ(aero_fem->targets, 2);
    EXPECT_EQ(messages.back(), "「小型軽量機 10 m」を読み込みました (翼幅 10.0 m / AR " +
                                   QString::fromStdString(format_fixed(view->airframe.aspect_ratio(), 1)) + ")");
}

TEST_F(AircraftPanel, SavingStoresThePropellerOnlyWithANosePropeller) {
    AircraftLibraryPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    panel.prompts = &prompts;
    auto hpa = halvane::testing::make_view(halvane::aircraft::AircraftKind::Hpa, log);
    hpa->spec.n_blades = 3;
    panel.set_target(hpa.get(), "hpa");
    prompts.texts = {QStringLiteral("with prop")};
    panel.save_as();
    auto prop = AircraftDB::to_prop_spec(*panel.store().find("with prop"));
    ASSERT_TRUE(prop.has_value());
    EXPECT_EQ(prop->n_blades, 3);

    hpa->airframe.has_propeller = false;
    prompts.texts = {QStringLiteral("without")};
    panel.save_as();
    EXPECT_FALSE(AircraftDB::to_prop_spec(*panel.store().find("without")).has_value());
    EXPECT_FALSE(AircraftDB(aircraft_db::KIND_GLIDER).find("without").has_value());
}


// A span typed in the open plan editor and not entered is in the airframe
// saved (the row held the span the typing replaced); one the box cannot
// read is told, and no row is written.
TEST_F(AircraftPanel, ASaveTakesInTheSpanTypedInThePlanEditorOrTellsOneItCannotRead) {
    struct Registered {
        Registered() { register_planform_editor(); }
        ~Registered() { aircraft_view_factories() = AircraftViewFactories{}; }
    } registered;
    const struct {
        const char* name;
        const char* typed;
        bool readable;
    } cases[] = {
        {"a span typed", "17", true},
        {"a grouped span", "1,500", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AircraftLibraryPanel panel;
        halvane::testing::ScriptedPrompts prompts;
        panel.prompts = &prompts;
        auto view = halvane::testing::make_view(halvane::aircraft::AircraftKind::Glider, log);
        view->resize(1000, 700);
        panel.set_target(view.get(), "glider");
        ASSERT_TRUE(view->apply_planform_mode(true, DrawingView::Plan, false));
        auto* editor = dynamic_cast<PlanformEditor*>(view->planform_editor());
        ASSERT_NE(editor, nullptr);
        const double span = view->airframe.span_m;
        // Off screen (the view draws with OpenGL), the active window still
        // gives its boxes the focus.
        QApplication::setActiveWindow(view.get());
        editor->span_box->setFocus();
        ASSERT_TRUE(editor->span_box->hasFocus());
        select_and_type(editor->span_box, QString::fromLatin1(c.typed));
        prompts.texts = {QString::fromLatin1(c.name)};
        panel.save_as();
        const auto row = panel.store().find(c.name);
        if (c.readable) {
            ASSERT_TRUE(row.has_value());
            EXPECT_NEAR(AircraftDB::to_spec(*row).span_m, 17.0, 1e-9);
            EXPECT_NEAR(view->airframe.span_m, 17.0, 1e-9);
        } else {
            EXPECT_FALSE(row.has_value());
            ASSERT_EQ(prompts.shown.size(), 1) << prompts.shown.join('\n').toStdString();
            EXPECT_TRUE(halvane::testing::is_unreadable_refusal(prompts.shown[0]) &&
                        halvane::testing::tells_unreadable(prompts.shown[0], QStringLiteral("1,500")))
                << prompts.shown[0].toStdString();
            EXPECT_TRUE(editor->span_box->text().startsWith(QStringLiteral("1,500")));
            EXPECT_NEAR(view->airframe.span_m, span, 1e-9);
        }
    }
}

// A row taken in whose fuselage table the body reads in part: the import says
// which values loading the row will not use, after telling what it took in
// (it said nothing until the row was loaded), in English too.
TEST_F(AircraftPanel, AnImportSaysTheValuesTheRowsItTookInWillNotUse) {
    AircraftLibraryPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    panel.prompts = &prompts;
    const std::filesystem::path source = dir / "other.db";
    { sqlite::Connection create(source); }
    halvane::testing::write_by_hand(source,
        "CREATE TABLE aircraft (name TEXT, note TEXT, fuselage_json TEXT);"
        "INSERT INTO aircraft VALUES ('patched', '', '[[0,[[0.1,0],[0,0.1],[-0.1,0],[0.1,0]]],[0.5,[[0.1,0],[-0.1,0]]],"
        "[1,[[0.1,0],[0,0.1],[-0.1,0],[0.1,0]]]]');");
    prompts.paths = {QString::fromStdString(source.string())};
    panel.import_db();
    ASSERT_TRUE(panel.store().find("patched"));
    ASSERT_FALSE(prompts.shown.isEmpty());
    const QString said = prompts.shown.back();
    EXPECT_TRUE(said.startsWith(QStringLiteral("取り込んだ行に使えない値があります|"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("「patched」: "))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("断面の表の行 2 "))) << said.toStdString();
    for (const QString& part : said.split('|')) {
        const std::string english = english_form(part.toStdString());
        EXPECT_FALSE(contains_japanese(english)) << english;
    }
}

// An edit the next start would put back to the preset is refused before the
// overwrite question, both ways of saving over the built-in row, and the row
// stays as it was; an edit the start keeps is saved.
TEST_F(AircraftPanel, ABuiltInRowIsNotOverwrittenWithWhatTheNextStartUndoes) {
    AircraftLibraryPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    panel.prompts = &prompts;
    auto view = halvane::testing::make_view(halvane::aircraft::AircraftKind::Glider, log);
    panel.set_target(view.get(), "glider");
    const int64_t id = *panel.store().find(aircraft_db::TESSARO_NAME)->integer("id");
    const std::string before = panel.store().get(id)->text("updated_at") + panel.store().get(id)->text("span_m");
    view->airframe = halvane::aircraft::tessaro_glider_airframe();
    view->airframe.span_m = 21.0;
    const QString name = QString::fromUtf8(aircraft_db::TESSARO_NAME);
    const QString refusal = QStringLiteral("」は組み込みの既定機体で、翼幅・胴体長・尾翼ブーム・キャノピーを変えた諸元は次の起動で既定の諸元に戻ります。別の名前で保存してください。");
    prompts.texts = {name};
    prompts.answers = {QMessageBox::Yes};
    panel.save_as();
    panel.refresh(id);
    panel.overwrite_selected();
    EXPECT_EQ(prompts.shown.filter(QStringLiteral("上書きの確認")).size(), 0) << prompts.shown.join('\n').toStdString();
    const QStringList refused = prompts.shown.filter(QStringLiteral("保存できません|「"));
    ASSERT_EQ(refused.size(), 2) << prompts.shown.join('\n').toStdString();
    for (const QString& shown : refused) EXPECT_TRUE(shown.contains(name) && shown.endsWith(refusal));
    EXPECT_EQ(panel.store().get(id)->text("updated_at") + panel.store().get(id)->text("span_m"), before);
    EXPECT_FALSE(contains_japanese(english_form("「%1" + refusal.toStdString())));

    view->airframe.span_m = 20.0;
    view->airframe.root_chord_m = 1.3;
    panel.overwrite_selected();
    EXPECT_NEAR(*panel.store().get(id)->real("root_chord_m"), 1.3, 1e-12);
}

TEST_F(AircraftPanel, TheLoadProgressShowsTheUsersNameAsTypedInEnglish) {
    set_current_language("ja");
    auto manager = std::make_unique<LanguageManager>(qApp);
    manager->set_language("en", false);
    AircraftLibraryPanel panel;
    auto view = halvane::testing::make_view(halvane::aircraft::AircraftKind::Glider, log);
    panel.set_target(view.get(), "glider");
    // What the dialog shows once the window's events are handled.
    QStringList shown;
    LoadProgressDialog::observer() = [&](int, const QString&) {
        QCoreApplication::processEvents();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QProgressDialog*>(top)) {
                for (const QLabel* label : dialog->findChildren<QLabel*>()) shown << label->text();
            }
        }
    };
    const QString name = QStringLiteral("試作機 グライダー");
    panel.refresh(panel.store().save(name.toStdString(), aircraft::glider_airframe(), {}, ""));
    panel.load_selected();
    manager->set_language("ja", false);

    ASSERT_FALSE(shown.isEmpty());
    const QString heading = "\"" + name + QString::fromStdString(english_form("」を GUI 機体へ反映"));
    for (const QString& label : shown) EXPECT_TRUE(label.startsWith(heading)) << label.toStdString();
    EXPECT_TRUE(shown.back().endsWith(QString::fromStdString(english_form("完了")))) << shown.back().toStdString();
}

// The dock as the main window first opens it (1280 px wide, the dock at its
// default width): in either language each figure and the date is as wide as
// its title and its cells and the name takes the rest, with no sideways
// scroll (a name cut short shows whole as its tooltip); a dock wide enough
// for them all shows the names whole too, with no sideways scroll and no gap.
TEST_F(AircraftPanel, AtTheDocksFirstWidthTheListShowsEveryColumnWhole) {
    set_current_language("ja");
    auto manager = std::make_unique<LanguageManager>(qApp);
    halvane::testing::DockedLibrary<AircraftDBDock> docked;
    AircraftDBDock* dock = docked.dock;
    ASSERT_TRUE(docked.at_first_width());
    const QTableWidget* table = dock->library()->table;
    const QHeaderView* head = table->horizontalHeader();
    ASSERT_EQ(table->columnCount(), 5);
    for (const char* language : {"ja", "en"}) {
        manager->set_language(language, false);
        QCoreApplication::processEvents();
        SCOPED_TRACE(language);
        ASSERT_GT(table->rowCount(), 0);
        halvane::testing::expect_whole_columns(table);
        EXPECT_TRUE(halvane::testing::eventually([&] { return head->length() == table->viewport()->width(); }));
    }
    ASSERT_TRUE(docked.at_width(640));
    for (const char* language : {"ja", "en"}) {
        manager->set_language(language, false);
        QCoreApplication::processEvents();
        SCOPED_TRACE(language);
        halvane::testing::expect_whole_cells(table);
        EXPECT_TRUE(halvane::testing::eventually([&] { return head->length() == table->viewport()->width(); }));
    }
    manager->set_language("ja", false);
}

// The dock at its default width, for either kind and in either language: the
// figures and the date keep their titles and cells whole and the whole list
// of titles is in view, the name taking what they leave ("Standard
// Human-Powered Aircraft (Default)" held whole at 249 px pushed the span's
// title to the list's edge, where it read "Span [m"); a name cut short shows
// whole as its tooltip.
TEST_F(AircraftPanel, AtTheDocksDefaultWidthEveryTitleIsInViewWhole) {
    set_current_language("ja");
    auto manager = std::make_unique<LanguageManager>(qApp);
    halvane::testing::DockedLibrary<AircraftDBDock> docked;
    AircraftDBDock* dock = docked.dock;
    ASSERT_TRUE(docked.at_first_width());
    QTableWidget* table = dock->library()->table;
    const QHeaderView* head = table->horizontalHeader();
    for (const char* kind : {aircraft_db::KIND_GLIDER, aircraft_db::KIND_HPA}) {
        dock->set_target(nullptr, kind);
        for (const char* language : {"ja", "en"}) {
            manager->set_language(language, false);
            QCoreApplication::processEvents();
            SCOPED_TRACE(std::string(kind) + " " + language);
            ASSERT_GT(table->rowCount(), 0);
            halvane::testing::expect_whole_columns(table);
            const QFontMetrics metrics = head->fontMetrics();
            for (int c = 0; c < table->columnCount(); ++c) {
                const QString title = table->horizontalHeaderItem(c)->text();
                const int left = head->sectionViewportPosition(c);
                EXPECT_GE(left, 0) << title.toStdString();
                EXPECT_LE(left + head->sectionSize(c), head->viewport()->width()) << title.toStdString();
                EXPECT_GE(head->sectionSize(c), metrics.horizontalAdvance(title)) << title.toStdString();
            }
            halvane::testing::expect_cut_cells_shown_whole(table);
        }
    }
    manager->set_language("ja", false);
}
