// The multi-stage wing input table: filling it from the analysed airframe,
// reading and writing it back, adding and removing break stations, the
// airfoil selectors on one shared catalogue list, and registering the
// airframe in the aircraft store.
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <vector>

#include "aircraft/dihedral_range.h"
#include "aircraft/aircraft_db.h"
#include "airfoil/catalogue_fixture.h"
#include "common/data_location.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "common/sqlite_db.h"
#include "support/test_support.h"
#include "support/ui/painted_texts.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/wing_analysis_geometry_access.h"
#include "wing/ui/wing_analysis_geometry.h"
#include "wing/ui/wing_geometry_previews.h"

namespace halvane::wing {
namespace {

using Access = WingAnalysisGeometryEditorTestAccess;
using halvane::testing::ScriptedPrompts;

// Airfoils af0001 ... af4100 (ids 1 ... 4100) in a catalogue that the whole
// program uses: the selectors read it once per run.
constexpr int CATALOGUE_SIZE = 4100;

class CatalogueEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        catalogue_ = std::make_unique<halvane::testing::ScopedCatalogue>();
        auto conn = database::connect(catalogue_->path);
        conn.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                  std::to_string(CATALOGUE_SIZE) +
                  ") INSERT INTO airfoils (id, name, filename, point_count, raw_text) "
                  "SELECT i, printf('%s%04d', CASE i % 2 WHEN 0 THEN 'AF' ELSE 'af' END, i), "
                  "printf('f%04d.dat', i), 10, '' FROM n");
    }
    void TearDown() override { catalogue_.reset(); }

private:
    std::unique_ptr<halvane::testing::ScopedCatalogue> catalogue_;
};
[[maybe_unused]] ::testing::Environment* const catalogue_environment =
    ::testing::AddGlobalTestEnvironment(new CatalogueEnvironment);

// A figure of the host that takes the stations.
class CountingPreview : public QWidget, public StationPreview {
public:
    void show_stations(const std::vector<StationRow>& rows, std::optional<double> half) override {
        ++calls;
        stations = rows;
        half_span = half;
    }
    int calls = 0;
    std::vector<StationRow> stations;
    std::optional<double> half_span;
};

// A modelling view as the targets see it.
class FakeView : public QObject {
public:
    aircraft::AircraftSpec airframe;
    geometry::PropellerSpec spec;
    int rebuilds = 0;
    void rebuild_model() { ++rebuilds; }
};

// An editor whose registration dialog is answered by the test.
class Editor : public WingAnalysisGeometryEditor {
public:
    explicit Editor(QWidget* preview = nullptr)
        : WingAnalysisGeometryEditor(nullptr, Preview::Normalized, preview) {
        prompts = &scripted;
    }
    ScriptedPrompts scripted;
    std::function<bool(AirframeRegisterDialog&)> answer_dialog = [](AirframeRegisterDialog&) { return false; };
    QString proposed_name;

protected:
    bool exec_register_dialog(AirframeRegisterDialog& dialog) override {
        proposed_name = dialog.name_edit->text();
        return answer_dialog(dialog);
    }
};

class WingTable : public ::testing::Test {
protected:
    void SetUp() override { set_store_folder(store.path()); }
    void TearDown() override { set_store_folder({}); }

    QString cell(const WingAnalysisGeometryEditor& e, int row, int column) const {
        const QTableWidgetItem* item = e.table->item(row, column);
        return item ? item->text() : QString();
    }
    QStringList column_texts(const WingAnalysisGeometryEditor& e, int column) const {
        QStringList texts;
        for (int r = ROW_ENABLED; r <= ROW_TWIST; ++r) texts << cell(e, r, column);
        return texts;
    }
    QStringList headers(const WingAnalysisGeometryEditor& e) const {
        QStringList h;
        for (int c = 0; c < e.table->columnCount(); ++c) h << e.table->horizontalHeaderItem(c)->text();
        return h;
    }
    LazyAirfoilCombo* combo(const WingAnalysisGeometryEditor& e, int column) const {
        return qobject_cast<LazyAirfoilCombo*>(e.table->cellWidget(ROW_AIRFOIL, column));
    }
    void type(WingAnalysisGeometryEditor& e, int row, int column, const QString& text) {
        e.table->item(row, column)->setText(text);
    }

    halvane::testing::TempDir store;
};

TEST_F(WingTable, ConstructionBuildsAnEmptyTable) {
    WingAnalysisGeometryEditor normalized;
    EXPECT_EQ(normalized.title(), QStringLiteral("多段翼・上反角入力 / 正規化形状"));
    EXPECT_FALSE(normalized.lattice);
    EXPECT_NE(dynamic_cast<WingNormalizedPreview*>(normalized.preview), nullptr);
    EXPECT_EQ(normalized.table->rowCount(), 7);
    EXPECT_EQ(headers(normalized), (QStringList{"翼根", "翼端", "単位"}));
    EXPECT_EQ(normalized.table->item(0, 0), nullptr);
    EXPECT_TRUE(normalized.apply_button->isEnabled());
    EXPECT_EQ(normalized.table->verticalHeaderItem(ROW_ETA)->text(), QStringLiteral("セミスパン比"));

    WingAnalysisGeometryEditor lattice(nullptr, WingAnalysisGeometryEditor::Preview::Lattice);
    EXPECT_EQ(lattice.title(), QStringLiteral("多段翼・上反角入力 / 渦格子配置"));
    auto* lattice_preview = dynamic_cast<WingLatticePreview*>(lattice.preview);
    ASSERT_NE(lattice_preview, nullptr);
    EXPECT_EQ(lattice_preview->mode, WingLatticePreview::Mode::Lattice);
    lattice.set_lattice_counts(6, 20);
    EXPECT_EQ(lattice_preview->chordwise, 6);
    EXPECT_EQ(lattice_preview->spanwise, 20);

    WingAnalysisGeometryEditor strip(nullptr, WingAnalysisGeometryEditor::Preview::Strip, nullptr, "題");
    EXPECT_EQ(strip.title(), QStringLiteral("題"));
    EXPECT_TRUE(strip.lattice);
    EXPECT_EQ(dynamic_cast<WingLatticePreview*>(strip.preview)->mode, WingLatticePreview::Mode::Strip);

    auto* own = new CountingPreview;
    WingAnalysisGeometryEditor hosted(nullptr, WingAnalysisGeometryEditor::Preview::Lattice, own);
    EXPECT_EQ(hosted.preview, own);
    hosted.set_lattice_counts(3, 3);  // nothing to pass them to
}

TEST_F(WingTable, NoTargetShowsTwoPlainStations) {
    auto* preview = new CountingPreview;
    Editor e(preview);
    e.set_target(nullptr);
    for (QPushButton* b : {e.add_button, e.remove_button, e.apply_button, e.register_button}) {
        EXPECT_FALSE(b->isEnabled());
    }
    EXPECT_EQ(headers(e), (QStringList{"翼根", "翼端", "単位"}));
    EXPECT_EQ(column_texts(e, 0), (QStringList{"ON", "0.0000", "1.0000", "0.0000", "0.00", "0.00"}));
    EXPECT_EQ(column_texts(e, 1), (QStringList{"ON", "1.0000", "0.4000", "0.0000", "0.00", "0.00"}));
    EXPECT_EQ(combo(e, 0)->currentText(), QStringLiteral("0: 内蔵翼型"));
    EXPECT_EQ(combo(e, 1)->currentText(), QStringLiteral("0: 翼根の翼型に従う"));
    EXPECT_EQ(cell(e, ROW_ETA, 2), QStringLiteral("0–1"));
    EXPECT_FALSE(e.table->item(ROW_ETA, 2)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(preview->calls, 1);
    EXPECT_EQ(preview->stations.size(), 2U);
    EXPECT_FALSE(preview->half_span.has_value());
    e.apply_to_airframe();  // no target: nothing, no message
    EXPECT_TRUE(e.scripted.shown.isEmpty());
}

TEST_F(WingTable, RefreshShowsTheAirframe) {
    auto* preview = new CountingPreview;
    Editor e(preview);
    auto target = std::make_shared<AirframeTarget>(aircraft::AircraftSpec{});
    e.set_target(target);
    EXPECT_TRUE(e.apply_button->isEnabled());
    // The tip leading edge of the quarter-chord line swept 2°:
    // 6.7 tan 2° + (1.35 - 0.55) / 4.
    EXPECT_EQ(column_texts(e, 1), (QStringList{"ON", "1.0000", "0.5500", "0.4340", "10.00", "-2.50"}));
    EXPECT_EQ(column_texts(e, 0), (QStringList{"ON", "0.0000", "1.3500", "0.0000", "4.00", "0.00"}));
    EXPECT_EXACT(preview->half_span, 6.7);
    EXPECT_EQ(preview->calls, 1);  // once per refresh, not once per cell

    target->editable_airframe()->set_planform_sections({{0, 1.35, 7}, {0.55, 0.91, 0}, {0.8, 0.7, 4050}, {1, 0.55, 0}});
    e.refresh();
    EXPECT_EQ(preview->calls, 2);
    EXPECT_EQ(headers(e), (QStringList{"翼根", "1", "2", "翼端", "単位"}));
    EXPECT_EQ(cell(e, ROW_LE, 1), QStringLiteral("0.2387"));
    EXPECT_EQ(cell(e, ROW_TWIST, 1), QStringLiteral("-1.38"));
    EXPECT_EQ(cell(e, ROW_DIHEDRAL, 1), QStringLiteral("4.00"));  // at the break: the inner angle
    EXPECT_EQ(combo(e, 0)->currentText(), QStringLiteral("7: af0007"));
    EXPECT_EQ(combo(e, 2)->currentText(), QStringLiteral("4050: 翼型DB"));  // beyond the 4000 listed
    EXPECT_EQ(e.airfoil_id(2), 4050);

    target->editable_airframe()->set_planform_sections({{0, 1.35, 0}, {1, 0.55, 0}});
    e.refresh();
    EXPECT_EQ(e.table->columnCount(), 3);
    EXPECT_EQ(e.table->cellWidget(ROW_AIRFOIL, 2), nullptr);
    EXPECT_EQ(cell(e, ROW_AIRFOIL, 2), QStringLiteral("DB"));
}

TEST_F(WingTable, FrontPreviewDrawsTheTwoStageWingThatIsAnalysed) {
    // The presets change dihedral at a break with no planform station: the
    // table has root and tip only, of different angles. The front view and
    // its caption follow the wing the table writes back (and the analyses
    // read), not one straight angle: the glider's tip rises 0.55 tan 3° +
    // 0.45 tan 10° = 0.108 of the half span (the root's 3° alone gives
    // 0.052), the human-powered one's 0.60 tan 1.5° + 0.40 tan 7° = 0.065
    // (1.5° alone: 0.026).
    struct Case {
        aircraft::AircraftSpec airframe;
        QString angles, rise;
    };
    const Case cases[] = {{aircraft::glider_airframe(), "上反角 3.0° → 10.0°", "翼端上がり 0.108 (高さ強調)"},
                          {aircraft::human_powered_airframe(), "上反角 1.5° → 7.0°", "翼端上がり 0.065 (高さ強調)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.airframe.label);
        ASSERT_EQ(airframe_station_rows(&c.airframe).size(), 2U);
        for (auto kind : {WingAnalysisGeometryEditor::Preview::Lattice, WingAnalysisGeometryEditor::Preview::Strip}) {
            WingAnalysisGeometryEditor e(nullptr, kind);
            e.set_target(std::make_shared<AirframeTarget>(c.airframe));
            // The editor at a window's width, so that its row leaves the
            // preview the width it is drawn at (it gives way to the table).
            e.resize(1180, 600);
            e.preview->resize(400, 400);
            // The caption takes one line or two, as the width allows.
            QStringList lines;
            for (const auto& t : halvane::testing::painted_texts(e.preview)) lines << t.text;
            const QString texts = lines.join(" | ");
            EXPECT_TRUE(texts.contains(c.angles)) << texts.toStdString();
            EXPECT_TRUE(texts.contains(c.rise)) << texts.toStdString();
        }
        // The normalised figure is given the same break.
        WingAnalysisGeometryEditor normalized;
        normalized.set_target(std::make_shared<AirframeTarget>(c.airframe));
        EXPECT_EQ(dynamic_cast<WingNormalizedPreview*>(normalized.preview)->airframe_dihedral,
                  airframe_dihedral(c.airframe));
    }
    // Without an airframe there is no break: the plain two stations.
    WingAnalysisGeometryEditor none(nullptr, WingAnalysisGeometryEditor::Preview::Lattice);
    none.set_target(nullptr);
    EXPECT_FALSE(dynamic_cast<WingLatticePreview*>(none.preview)->airframe_dihedral.has_value());
}

TEST_F(WingTable, FrontPreviewOfAStationInsideTheInnerStage) {
    // The glider with a planform station at 0.3, inside its 3° stage: the
    // table reads 3° / 3° / 10° and writes the break back at 0.55, where the
    // analyses change angle. The caption follows that wing, 0.55 tan 3° +
    // 0.45 tan 10° = 0.108, not the stations' 0.3 tan 3° + 0.7 tan 10° =
    // 0.139.
    aircraft::AircraftSpec glider = aircraft::glider_airframe();
    glider.set_planform_sections({{0.0, 1.35, 0}, {0.3, 1.1, 0}, {1.0, 0.55, 0}});
    ASSERT_EQ(airframe_station_rows(&glider).size(), 3U);
    WingAnalysisGeometryEditor e(nullptr, WingAnalysisGeometryEditor::Preview::Lattice);
    e.set_target(std::make_shared<AirframeTarget>(glider));
    e.resize(1180, 600);
    e.preview->resize(400, 400);
    QStringList lines;
    for (const auto& t : halvane::testing::painted_texts(e.preview)) lines << t.text;
    const QString texts = lines.join(" | ");
    EXPECT_TRUE(texts.contains("上反角 3.0° → 10.0°")) << texts.toStdString();
    EXPECT_TRUE(texts.contains("翼端上がり 0.108 (高さ強調)")) << texts.toStdString();
}

TEST_F(WingTable, CellsReadByTheirRules) {
    auto* preview = new CountingPreview;
    Editor e(preview);
    e.set_target(nullptr);
    type(e, ROW_ENABLED, 1, " Off ");
    EXPECT_FALSE(e.station_rows()[1].enabled);
    type(e, ROW_ENABLED, 1, "no");
    EXPECT_TRUE(e.station_rows()[1].enabled);
    type(e, ROW_ETA, 1, "1.5");
    type(e, ROW_CHORD, 1, "0");
    type(e, ROW_LE, 1, "\u30000.25 ");
    const auto rows = e.station_rows();
    EXPECT_EXACT(rows[1].eta, 1.0);
    EXPECT_EXACT(rows[1].chord, 0.02);
    EXPECT_EXACT(rows[1].leading_edge, 0.25);
    EXPECT_EXACT(preview->stations[1].leading_edge, 0.25);  // every edit reaches the preview

    // A cell that is not a number leaves the preview as it was; correcting it
    // updates it again.
    const int calls = preview->calls;
    for (const char* bad : {"abc", "", "inf", "1_0"}) {
        type(e, ROW_CHORD, 0, bad);
        EXPECT_EQ(preview->calls, calls) << bad;
        EXPECT_THROW(e.station_rows(), InvalidValue) << bad;
    }
    type(e, ROW_CHORD, 0, "0.8");
    EXPECT_EQ(preview->calls, calls + 1);
    EXPECT_EXACT(preview->stations[0].chord, 0.8);
    // The unit column is not a station.
    e.table->item(ROW_ETA, 2)->setText("x");
    EXPECT_EQ(preview->calls, calls + 1);
}

TEST_F(WingTable, UneditedApplyChangesNoField) {
    for (aircraft::AircraftSpec preset :
         {aircraft::glider_airframe(), aircraft::human_powered_airframe(), aircraft::hang_glider_airframe()}) {
        Editor e;
        auto target = std::make_shared<AirframeTarget>(preset);
        e.set_target(target);
        QSignalSpy applied(&e, &WingAnalysisGeometryEditor::geometry_applied);
        EXPECT_TRUE(e.apply_to_airframe());
        EXPECT_EQ(applied.count(), 1);
        EXPECT_EQ(*target->airframe(), preset) << preset.label;
        EXPECT_EXACT(target->airframe()->sweep_deg, preset.sweep_deg);
        EXPECT_EXACT(target->airframe()->dihedral_break, preset.dihedral_break);
    }
}

TEST_F(WingTable, UneditedApplyKeepsAPlainTaperUnderTheChordFloor) {
    // A pointed tip and the 1 cm tip of a small model: a plain taper holds
    // chords a stored table would raise to its floor.
    for (double tip : {0.0, 0.01}) {
        aircraft::AircraftSpec small = aircraft::glider_airframe();
        small.span_m = 0.6;
        small.root_chord_m = 0.1;
        small.tip_chord_m = tip;
        small.planform_json.clear();
        Editor e;
        auto target = std::make_shared<AirframeTarget>(small);
        e.set_target(target);
        EXPECT_TRUE(e.apply_to_airframe());
        EXPECT_EQ(*target->airframe(), small) << tip;
        EXPECT_EXACT(target->airframe()->tip_chord_m, tip);
    }
}

TEST_F(WingTable, ApplyWritesTheViewAndReloads) {
    FakeView view;
    view.airframe.span_m = 10.0;
    Editor e;
    e.set_target(view_target(&view));
    QSignalSpy applied(&e, &WingAnalysisGeometryEditor::geometry_applied);
    type(e, ROW_CHORD, 0, "1.0");
    type(e, ROW_CHORD, 1, "1.0");
    type(e, ROW_LE, 1, "0.5");
    type(e, ROW_DIHEDRAL, 1, "6");
    e.add_station();  // at 0.5, dihedral (4 + 6) / 2
    type(e, ROW_DIHEDRAL, 1, "6");
    ASSERT_TRUE(e.apply_to_airframe());
    EXPECT_EQ(view.rebuilds, 1);
    EXPECT_EQ(applied.count(), 1);
    EXPECT_NEAR(view.airframe.sweep_deg, 5.7106, 5e-5);  // atan2(0.5, 5)
    EXPECT_EXACT(view.airframe.dihedral_break, 0.0);          // rows 4 / 6 / 6
    EXPECT_EXACT(view.airframe.dihedral_outer_deg, 6.0);
    // Reloaded from the airframe.
    EXPECT_EQ(e.table->columnCount(), 4);
    EXPECT_EQ(cell(e, ROW_LE, 2), QStringLiteral("0.5000"));
    EXPECT_EQ(cell(e, ROW_DIHEDRAL, 1), QStringLiteral("6.00"));

    // The view is gone: nothing to write.
    Editor orphan;
    {
        FakeView gone;
        orphan.set_target(view_target(&gone));
    }
    EXPECT_FALSE(orphan.apply_to_airframe());
}

// The wing changed in another window (the view's dimension editor, the model
// tree) after the table was loaded is overwritten only when the user agrees;
// on No the wing and the table stay as they were.
TEST_F(WingTable, ApplyOverAWingChangedElsewhereAsksFirst) {
    FakeView view;
    view.airframe.span_m = 10.0;
    Editor e;
    e.set_target(view_target(&view));
    view.airframe.sweep_deg = 10.0;
    view.airframe.dihedral_deg = 7.0;
    view.airframe.twist_deg = -4.0;
    const aircraft::AircraftSpec edited = view.airframe;
    type(e, ROW_CHORD, 0, "1.3");
    EXPECT_FALSE(e.apply_to_airframe());
    ASSERT_EQ(e.scripted.shown.size(), 1);
    EXPECT_TRUE(e.scripted.shown[0].startsWith(QStringLiteral("多段翼入力|"))) << e.scripted.shown[0].toStdString();
    EXPECT_EQ(view.airframe, edited);
    EXPECT_EQ(view.rebuilds, 0);
    EXPECT_EQ(cell(e, ROW_CHORD, 0), QStringLiteral("1.3"));
    EXPECT_TRUE(e.has_unapplied_edits());

    e.scripted.answers = {QMessageBox::Yes};
    ASSERT_TRUE(e.apply_to_airframe());
    EXPECT_EQ(e.scripted.shown.size(), 2);
    EXPECT_NEAR(view.airframe.root_chord_m, 1.3, 1e-9);
    EXPECT_EQ(view.rebuilds, 1);
    // Reloaded: the next apply asks nothing.
    EXPECT_TRUE(e.apply_to_airframe());
    EXPECT_EQ(e.scripted.shown.size(), 2);
}

// The airframe holds two dihedral angles and one break: a table of three
// panel angles is written back only when the user agrees, the question
// naming the angle lost and the wing that would be written; on No the wing
// and the table stay as they were.
TEST_F(WingTable, ApplyAsksBeforeDroppingADihedralAngle) {
    FakeView view;
    view.airframe.span_m = 10.0;
    view.airframe.dihedral_deg = 3.0;
    view.airframe.dihedral_outer_deg = 10.0;
    view.airframe.dihedral_break = 0.55;
    const aircraft::AircraftSpec before = view.airframe;
    Editor e;
    e.set_target(view_target(&view));
    ASSERT_EQ(e.table->columnCount(), 3);  // root, tip, units
    type(e, ROW_DIHEDRAL, 0, "2");
    type(e, ROW_DIHEDRAL, 1, "6");
    e.add_station();  // at 0.5, dihedral (2 + 6) / 2: panels 4° then 6°
    const std::vector<StationRow> rows = e.station_rows();
    ASSERT_EQ(rows.size(), 3U);
    ASSERT_NEAR(rows[1].dihedral, 4.0, 1e-12);

    EXPECT_FALSE(e.apply_to_airframe());
    ASSERT_EQ(e.scripted.shown.size(), 1);
    const QString question = LanguageManager::compose(e.scripted.shown[0]);
    EXPECT_EQ(question, QStringLiteral(
                            "多段翼入力|この表の上反角は機体に2段（内側・外側と折れ位置）までしか書き戻せません。"
                            "半翼幅比 0.0000〜0.5000 の区間の 4.00° は残りません。\n"
                            "翼根から翼端まで 6.00° として書き戻しますか?（いいえ: 主翼も表もそのままです）"));
    EXPECT_EQ(view.airframe, before);
    EXPECT_EQ(view.rebuilds, 0);
    EXPECT_TRUE(e.has_unapplied_edits());
    // Asked in English too.
    set_current_language("en");
    const QString english = LanguageManager::compose(e.scripted.shown[0].section(QLatin1Char('|'), 1));
    set_current_language("ja");
    EXPECT_FALSE(contains_japanese(english.toStdString())) << english.toStdString();
    EXPECT_TRUE(english.contains(QStringLiteral("4.00°"))) << english.toStdString();

    // Yes: written as apply_station_rows writes it.
    aircraft::AircraftSpec expected = before;
    ASSERT_TRUE(apply_station_rows(expected, rows));
    e.scripted.answers = {QMessageBox::Yes};
    ASSERT_TRUE(e.apply_to_airframe());
    EXPECT_EQ(e.scripted.shown.size(), 2);
    EXPECT_EQ(view.airframe, expected);
    EXPECT_EQ(view.rebuilds, 1);
    EXPECT_FALSE(e.has_unapplied_edits());

    // Two angles with a break station: nothing lost, nothing asked.
    type(e, ROW_DIHEDRAL, 1, "2");  // 2 / 2 / 6
    ASSERT_TRUE(e.apply_to_airframe());
    EXPECT_EQ(e.scripted.shown.size(), 2);
    EXPECT_EXACT(view.airframe.dihedral_break, 0.5);
}

// A root angle the written wing does not have (root and tip over an airframe
// whose break lies at the tip or the root, where the tip's angle is written
// from root to tip; a root angle that ends no panel) is written back only
// when the user agrees; the airframe's own inner angle at the root, untyped,
// asks nothing.
TEST_F(WingTable, ApplyAsksBeforeDroppingTheRootsDihedral) {
    struct Case {
        const char* name;
        AirframeDihedral airframe;
        bool add_station;  // at 0.5, the mean angle of root and tip
        std::vector<std::pair<int, const char*>> typed;  // dihedral cells by column
        const char* question;  // none when nothing is lost
    };
    const Case cases[] = {
        {"5/3 over 3° to the tip", {3, 3, 1.0}, false, {{0, "5"}},
         "翼根の上反角 5.00° は主翼のどの区間の角度にもなりません。\n翼根から翼端まで 3.00° として書き戻しますか?"
         "（いいえ: 主翼も表もそのままです）"},
        {"5/7 over 3/10 broken at the tip", {3, 10, 1.0}, false, {{0, "5"}, {1, "7"}},
         "翼根の上反角 5.00° は主翼のどの区間の角度にもなりません。\n翼根から翼端まで 7.00° として書き戻しますか?"
         "（いいえ: 主翼も表もそのままです）"},
        {"5/10 over 3/10 broken at the root", {3, 10, 0.0}, false, {{0, "5"}},
         "翼根の上反角 5.00° は主翼のどの区間の角度にもなりません。\n翼根から翼端まで 10.00° として書き戻しますか?"
         "（いいえ: 主翼も表もそのままです）"},
        {"2/6/6 over 6°", {6, 6, 1.0}, true, {{0, "2"}},
         "翼根の上反角 2.00° は主翼のどの区間の角度にもなりません。\n翼根から翼端まで 6.00° として書き戻しますか?"
         "（いいえ: 主翼も表もそのままです）"},
        {"3/7 over 3/10 broken at the tip: the tip's 7° throughout", {3, 10, 1.0}, false, {{1, "7"}}, nullptr},
        {"5/3 over 3/3 at 0.55: 5° to the break", {3, 3, 0.55}, false, {{0, "5"}}, nullptr},
    };
    QString first_question;  // as shown, for English
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeView view;
        view.airframe.span_m = 10.0;
        view.airframe.dihedral_deg = c.airframe.inner_deg;
        view.airframe.dihedral_outer_deg = c.airframe.outer_deg;
        view.airframe.dihedral_break = c.airframe.break_ratio;
        const aircraft::AircraftSpec before = view.airframe;
        Editor e;
        e.set_target(view_target(&view));
        ASSERT_EQ(e.table->columnCount(), 3);  // root, tip, units
        if (c.add_station) e.add_station();
        const int tip = e.table->columnCount() - 2;
        for (const auto& [column, text] : c.typed) type(e, ROW_DIHEDRAL, column == 1 ? tip : column, text);
        const std::vector<StationRow> rows = e.station_rows();
        aircraft::AircraftSpec expected = before;
        ASSERT_TRUE(apply_station_rows(expected, rows));

        if (c.question != nullptr) {
            EXPECT_FALSE(e.apply_to_airframe());
            ASSERT_EQ(e.scripted.shown.size(), 1);
            EXPECT_EQ(LanguageManager::compose(e.scripted.shown[0]), QStringLiteral("多段翼入力|") + QString::fromUtf8(c.question));
            EXPECT_EQ(view.airframe, before);
            EXPECT_EQ(view.rebuilds, 0);
            EXPECT_TRUE(e.has_unapplied_edits());
            if (first_question.isEmpty()) first_question = e.scripted.shown[0].section(QLatin1Char('|'), 1);
            e.scripted.answers = {QMessageBox::Yes};
        }
        // Written as apply_station_rows writes it.
        ASSERT_TRUE(e.apply_to_airframe());
        EXPECT_EQ(e.scripted.shown.size(), c.question ? 2 : 0);
        EXPECT_EQ(view.airframe, expected);
        EXPECT_EQ(view.rebuilds, 1);
    }
    // Asked in English too.
    set_current_language("en");
    const QString english = LanguageManager::compose(first_question);
    set_current_language("ja");
    EXPECT_FALSE(contains_japanese(english.toStdString())) << english.toStdString();
    EXPECT_TRUE(english.contains(QStringLiteral("5.00°"))) << english.toStdString();
}

// The airframe changed elsewhere: a table holding no edit reloads when the
// wing's stations differ (a span alone redraws its figure at the new span);
// one holding an edit keeps it and reloads nothing.
TEST_F(WingTable, FollowingTheAirframeReloadsOnlyATableHoldingNoEdit) {
    FakeView view;
    view.airframe.span_m = 10.0;
    view.airframe.sweep_deg = 0.0;  // the stations then stand apart from the span
    auto* figure = new CountingPreview;
    Editor e(figure);
    e.set_target(view_target(&view));
    const int tip = e.table->columnCount() - 2;
    EXPECT_FALSE(e.follow_airframe()) << "nothing changed";

    view.airframe.twist_deg = -4.0;
    EXPECT_TRUE(e.follow_airframe());
    EXPECT_EQ(cell(e, ROW_TWIST, tip), QStringLiteral("-4.00"));
    EXPECT_FALSE(e.has_unapplied_edits());

    view.airframe.span_m = 14.0;
    EXPECT_FALSE(e.follow_airframe());
    ASSERT_TRUE(figure->half_span);
    EXPECT_NEAR(*figure->half_span, 7.0, 1e-9);

    type(e, ROW_CHORD, 0, "1.3");
    view.airframe.dihedral_deg = 7.0;
    EXPECT_FALSE(e.follow_airframe());
    EXPECT_EQ(cell(e, ROW_CHORD, 0), QStringLiteral("1.3"));
    EXPECT_EQ(cell(e, ROW_TWIST, tip), QStringLiteral("-4.00"));
    EXPECT_TRUE(e.has_unapplied_edits());
    EXPECT_EQ(view.rebuilds, 0);
    EXPECT_TRUE(e.scripted.shown.isEmpty());
}

TEST_F(WingTable, ApplyRefusesBadTablesAndChangesNothing) {
    Editor e;
    auto target = std::make_shared<AirframeTarget>(aircraft::glider_airframe());
    e.set_target(target);
    const aircraft::AircraftSpec before = *target->airframe();
    QSignalSpy applied(&e, &WingAnalysisGeometryEditor::geometry_applied);
    type(e, ROW_DIHEDRAL, 1, "1_0");
    EXPECT_FALSE(e.apply_to_airframe());
    ASSERT_EQ(e.scripted.shown.size(), 1);
    EXPECT_EQ(e.scripted.shown[0], QStringLiteral("多段翼入力|「翼端」の「上反角」が数値ではありません: 「1_0」"));
    EXPECT_EQ(cell(e, ROW_DIHEDRAL, 1), QStringLiteral("1_0"));  // the table keeps the text

    // An outer panel at 90° makes no wing (the nonplanar optimum took it for
    // a tip 7e15 m high).
    type(e, ROW_DIHEDRAL, 1, "90");
    EXPECT_FALSE(e.apply_to_airframe());
    EXPECT_EQ(e.scripted.shown.last().toStdString(), std::string("多段翼入力|「翼端」: ") + aircraft::DIHEDRAL_RANGE_MESSAGE);

    type(e, ROW_DIHEDRAL, 1, "10");
    type(e, ROW_ENABLED, 1, "OFF");
    EXPECT_FALSE(e.apply_to_airframe());
    EXPECT_EQ(e.scripted.shown.last(),
              QStringLiteral("多段翼入力|ON の断面を翼根・翼端を含めて2列以上にしてください。"));

    // A break typed on the root: a stage of no width, whose chord the
    // airframe would not show as its root chord.
    type(e, ROW_ENABLED, 1, "ON");
    e.add_station();
    type(e, ROW_ETA, 1, "0");
    EXPECT_FALSE(e.apply_to_airframe());
    EXPECT_EQ(e.scripted.shown.last().toStdString(), std::string("多段翼入力|") + aircraft::STATION_ON_ANOTHER);
    EXPECT_EQ(*target->airframe(), before);
    EXPECT_EQ(applied.count(), 0);
}

TEST_F(WingTable, AddingAndRemovingStations) {
    auto* preview = new CountingPreview;
    Editor e(preview);
    e.set_target(std::make_shared<AirframeTarget>(aircraft::AircraftSpec{}));
    type(e, ROW_CHORD, 0, "1.0");
    type(e, ROW_CHORD, 1, "0.4");
    combo(e, 0)->attach_full_model();
    combo(e, 0)->setCurrentIndex(combo(e, 0)->findData(12, Qt::UserRole));
    const int calls = preview->calls;
    e.add_station();
    EXPECT_FALSE(Access::loading(e));
    EXPECT_EQ(preview->calls, calls + 1);
    EXPECT_EQ(headers(e), (QStringList{"翼根", "1", "翼端", "単位"}));
    EXPECT_EQ(cell(e, ROW_ENABLED, 1), QStringLiteral("ON"));
    EXPECT_EQ(cell(e, ROW_ETA, 1), QStringLiteral("0.5000"));
    EXPECT_EQ(cell(e, ROW_CHORD, 1), QStringLiteral("0.7000"));
    EXPECT_EQ(e.airfoil_id(1), 12);

    // Repeated additions halve the outermost panel; a neighbour that is not
    // a number gives 0.
    type(e, ROW_CHORD, 2, "x");
    e.add_station();
    EXPECT_EQ(cell(e, ROW_ETA, 2), QStringLiteral("0.7500"));
    EXPECT_EQ(cell(e, ROW_CHORD, 2), QStringLiteral("0"));
    type(e, ROW_CHORD, 3, "0.4");

    // Root, breaks 1 and 2, tip.
    e.table->setCurrentCell(ROW_ETA, 1);
    e.remove_station();
    EXPECT_EQ(headers(e), (QStringList{"翼根", "1", "翼端", "単位"}));
    EXPECT_EQ(cell(e, ROW_ETA, 1), QStringLiteral("0.7500"));
    e.add_station();
    e.table->setCurrentCell(ROW_ETA, 0);  // the root stays: the break next to the tip goes
    e.remove_station();
    EXPECT_EQ(cell(e, ROW_ETA, 1), QStringLiteral("0.7500"));
    e.table->setCurrentCell(-1, -1);
    e.remove_station();
    EXPECT_EQ(e.table->columnCount(), 3);
    e.remove_station();  // root and tip only: nothing
    EXPECT_EQ(e.table->columnCount(), 3);

    // A table with one station column: the new column copies it.
    e.table->removeColumn(1);
    e.add_station();
    EXPECT_EQ(headers(e), (QStringList{"翼根", "翼端", "単位"}));
    EXPECT_EQ(cell(e, ROW_CHORD, 1), QStringLiteral("1.0000"));
    EXPECT_EQ(e.airfoil_id(1), 12);
}

TEST_F(WingTable, SelectorsShareOneListAndKeepTheirAirfoil) {
    auto* preview = new CountingPreview;
    Editor a(preview);
    Editor b;
    auto target = std::make_shared<AirframeTarget>(aircraft::AircraftSpec{});
    target->editable_airframe()->set_planform_sections({{0, 1.35, 7}, {0.5, 1.0, 4050}, {1, 0.55, 0}});
    a.set_target(target);
    b.set_target(target);

    QStandardItemModel* shared = WingAnalysisGeometryEditor::shared_airfoil_model();
    EXPECT_EQ(shared->rowCount(), 4001);
    EXPECT_EQ(shared->parent(), QCoreApplication::instance());
    EXPECT_EQ(shared->item(0)->text(), QStringLiteral("0: 内蔵翼型／翼根の翼型に従う"));
    EXPECT_EQ(shared->item(1)->text(), QStringLiteral("1: af0001"));  // by name, whatever the case
    EXPECT_EQ(shared->item(2)->text(), QStringLiteral("2: AF0002"));
    EXPECT_EQ(combo(a, 0)->count(), 1);  // nothing attached before the list opens

    const int calls = preview->calls;
    for (int c = 0; c < 3; ++c) {
        combo(a, c)->showPopup();
        combo(a, c)->hidePopup();
        combo(b, c)->attach_full_model();
        EXPECT_EQ(combo(a, c)->model(), shared);
        EXPECT_EQ(combo(b, c)->model(), shared);
    }
    EXPECT_EQ(preview->calls, calls);  // opening a list changes nothing
    EXPECT_EQ(a.airfoil_id(0), 7);
    EXPECT_EQ(combo(a, 0)->currentText(), QStringLiteral("7: af0007"));
    // Not in the list: kept, and shown by its text.
    EXPECT_EQ(a.airfoil_id(1), 4050);
    EXPECT_EQ(combo(a, 1)->currentText(), QStringLiteral("4050: 翼型DB"));
    EXPECT_EQ(a.station_rows()[1].airfoil, 4050);
    EXPECT_EQ(shared->rowCount(), 4001);

    // A pick by the user replaces it and updates the preview.
    combo(a, 1)->setCurrentIndex(3);
    EXPECT_EQ(a.airfoil_id(1), 3);
    EXPECT_EQ(preview->calls, calls + 1);
    EXPECT_EQ(preview->stations[1].airfoil, 3);
}

// ------------------------------------------------------------ registration

TEST_F(WingTable, RegisterDialogDescribesTheAirframe) {
    aircraft::AircraftSpec spec;
    spec.label = "試作";
    AirframeRegisterDialog dialog(spec, "  名 \u3000");
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("機体データベースに登録"));
    EXPECT_EQ(dialog.summary->text(),
              QStringLiteral("翼幅 13.40 m / 主翼面積 12.73 m² / AR 14.1 / 平面形 1 段\n上反角 4.0° → 10.0°　前縁後退角 "
                             "3.7°　ねじり下げ -2.5°"));
    EXPECT_TRUE(dialog.apply_first->isChecked());
    dialog.note_edit->setText(" メモ ");
    const auto values = dialog.values();
    EXPECT_EQ(values.name, QStringLiteral("名"));
    EXPECT_EQ(values.note, QStringLiteral("メモ"));
}

// The airframe's sweep is that of the quarter-chord line; the summary names
// the leading edge's, whose line from root to tip lies a quarter of the chord
// difference further aft: tan Λ_LE = tan Λ_c/4 + (c_root - c_tip) / (4 b/2).
TEST_F(WingTable, RegisterDialogGivesTheLeadingEdgeSweep) {
    struct Case {
        double span, quarter_chord_deg;
        std::vector<aircraft::PlanformStation> stations;
    };
    const Case cases[] = {
        {14.0, 20.0, {{0.0, 1.0, 0}, {1.0, 0.4, 0}}},
        {18.0, -10.0, {{0.0, 1.2, 0}, {0.4, 1.0, 0}, {1.0, 0.3, 0}}},
        {10.0, 0.0, {{0.0, 1.0, 0}, {1.0, 1.0, 0}}},
        {12.0, 0.0, {{0.0, 1.6, 0}, {0.5, 1.2, 0}, {1.0, 0.4, 0}}},
    };
    for (const Case& c : cases) {
        aircraft::AircraftSpec spec;
        spec.span_m = c.span;
        spec.sweep_deg = c.quarter_chord_deg;
        spec.set_planform_sections(c.stations);
        const double half = 0.5 * c.span;
        const double leading_edge = std::atan(std::tan(c.quarter_chord_deg * std::numbers::pi / 180.0) +
                                              (c.stations.front().chord_m - c.stations.back().chord_m) / (4.0 * half)) *
                                    180.0 / std::numbers::pi;
        AirframeRegisterDialog dialog(spec, "名");
        const QString expected = QStringLiteral("前縁後退角 ") + QString::number(leading_edge, 'f', 1) + QStringLiteral("°");
        EXPECT_TRUE(dialog.summary->text().contains(expected)) << dialog.summary->text().toStdString() << " / "
                                                               << expected.toStdString();
    }
}

TEST_F(WingTable, RegisteringStoresTheAirframeOfItsKind) {
    {
        aircraft_db::AircraftDB gliders(aircraft::KIND_GLIDER);
        gliders.save("機体", aircraft::glider_airframe());
        gliders.save("機体 2", aircraft::glider_airframe());
    }
    FakeView view;
    view.airframe.label = "";
    Editor e;
    e.set_target(view_target(&view));
    QSignalSpy registered(&e, &WingAnalysisGeometryEditor::airframe_registered);
    e.answer_dialog = [](AirframeRegisterDialog& d) {
        d.note_edit->setText("メモ");
        return true;
    };
    e.register_to_database();
    EXPECT_EQ(e.proposed_name, QStringLiteral("機体 3"));
    ASSERT_EQ(registered.count(), 1);
    EXPECT_EQ(registered[0][0].toString(), QStringLiteral("機体 3"));
    EXPECT_EQ(view.rebuilds, 1);  // applied first
    const auto row = aircraft_db::AircraftDB(aircraft::KIND_GLIDER).find("機体 3");
    ASSERT_TRUE(row.has_value());
    EXPECT_FALSE(aircraft_db::AircraftDB::to_prop_spec(*row).has_value());
    EXPECT_TRUE(LanguageManager::compose(e.scripted.shown.last()).startsWith(
        QStringLiteral("機体データベース登録|「機体 3」を機体データベースへ登録しました。\n翼幅 13.40 m / 主翼面積 ")));

    // A human-powered airframe goes with the view's propeller into its own store.
    view.airframe = aircraft::human_powered_airframe();
    view.airframe.label = "  人力機 ";
    view.spec.n_blades = 3;
    e.set_target(view_target(&view));
    e.register_to_database();
    EXPECT_EQ(e.proposed_name, QStringLiteral("人力機"));
    const auto hpa = aircraft_db::AircraftDB(aircraft::KIND_HPA).find("人力機");
    ASSERT_TRUE(hpa.has_value());
    ASSERT_TRUE(aircraft_db::AircraftDB::to_prop_spec(*hpa).has_value());
    EXPECT_EQ(aircraft_db::AircraftDB::to_prop_spec(*hpa)->n_blades, 3);
    EXPECT_FALSE(aircraft_db::AircraftDB(aircraft::KIND_GLIDER).find("人力機").has_value());
}

TEST_F(WingTable, RegisteringAsksBeforeChangingAnything) {
    FakeView view;
    view.airframe.label = "機体";
    Editor e;
    e.set_target(view_target(&view));
    QSignalSpy registered(&e, &WingAnalysisGeometryEditor::airframe_registered);
    aircraft_db::AircraftDB(aircraft::KIND_GLIDER).save("既存", aircraft::glider_airframe(), {}, "old");
    type(e, ROW_DIHEDRAL, 1, "12");
    const aircraft::AircraftSpec before = view.airframe;

    // Cancelled dialog; blank name.
    e.register_to_database();
    QString name = " \u3000 ";
    e.answer_dialog = [&name](AirframeRegisterDialog& d) {
        d.name_edit->setText(name);
        return true;
    };
    e.register_to_database();
    EXPECT_EQ(e.scripted.shown.last(), QStringLiteral("機体データベース登録|名称を入れてください。"));

    // An existing name declined: neither applied nor saved.
    name = "既存";
    e.register_to_database();
    EXPECT_EQ(LanguageManager::compose(e.scripted.shown.last()), QStringLiteral("上書きの確認|「既存」は既にあります。上書きしますか?"));
    EXPECT_EQ(view.airframe, before);
    EXPECT_EQ(registered.count(), 0);
    EXPECT_EQ(aircraft_db::AircraftDB(aircraft::KIND_GLIDER).find("既存")->text("note"), "old");

    // Apply refused (one ON station): stop, nothing saved.
    type(e, ROW_ENABLED, 1, "off");
    name = "新";
    e.register_to_database();
    EXPECT_EQ(e.scripted.shown.last(), QStringLiteral("多段翼入力|ON の断面を翼根・翼端を含めて2列以上にしてください。"));
    EXPECT_FALSE(aircraft_db::AircraftDB(aircraft::KIND_GLIDER).find("新").has_value());

    // Without applying first, the airframe is stored as the view holds it.
    e.answer_dialog = [](AirframeRegisterDialog& d) {
        d.name_edit->setText("そのまま");
        d.apply_first->setChecked(false);
        return true;
    };
    e.register_to_database();
    EXPECT_EQ(registered.count(), 1);
    EXPECT_EQ(view.airframe, before);
    EXPECT_EXACT(aircraft_db::AircraftDB::to_spec(*aircraft_db::AircraftDB(aircraft::KIND_GLIDER).find("そのまま"))
                  .dihedral_outer_deg,
              before.dihedral_outer_deg);
}

// Saved over the built-in competition glider with another span, the row
// would be put back to its preset at the next start without a word: the
// registration is refused, as in the aircraft dock.
TEST_F(WingTable, RegisteringRefusesABuiltInRowTheNextStartPutsBack) {
    FakeView view;  // the standard glider, 13.4 m against the built-in 20 m
    Editor e;
    e.set_target(view_target(&view));
    QSignalSpy registered(&e, &WingAnalysisGeometryEditor::airframe_registered);
    const QString builtin = QString::fromStdString(aircraft_db::TESSARO_NAME);
    e.answer_dialog = [&](AirframeRegisterDialog& d) {
        d.name_edit->setText(builtin);
        d.apply_first->setChecked(false);
        return true;
    };
    e.scripted.answers = {QMessageBox::Yes};  // overwrite: yes
    e.register_to_database();
    EXPECT_EQ(registered.count(), 0);
    EXPECT_TRUE(e.scripted.shown.last().startsWith(QStringLiteral("機体データベース登録|"))) << e.scripted.shown.last().toStdString();
    EXPECT_TRUE(e.scripted.shown.last().contains(QStringLiteral("別の名前で保存してください"))) << e.scripted.shown.last().toStdString();
    const auto row = aircraft_db::AircraftDB(aircraft::KIND_GLIDER).find(aircraft_db::TESSARO_NAME);
    ASSERT_TRUE(row.has_value());
    EXPECT_NEAR(aircraft_db::AircraftDB::to_spec(*row).span_m, aircraft::tessaro_glider_airframe().span_m, 1e-12);
}

// In English the overwrite question and the registration report name the
// airframe exactly as typed, around English wording.
TEST_F(WingTable, EnglishRegistrationBoxesKeepTheTypedName) {
    FakeView view;
    Editor e;
    e.set_target(view_target(&view));
    aircraft_db::AircraftDB(aircraft::KIND_GLIDER).save("試作機", aircraft::glider_airframe(), {}, "old");
    e.answer_dialog = [](AirframeRegisterDialog& d) {
        d.name_edit->setText("試作機");
        d.apply_first->setChecked(false);
        return true;
    };
    e.scripted.answers = {QMessageBox::Yes};
    set_current_language("en");
    e.register_to_database();
    QStringList shown;
    for (const QString& box : e.scripted.shown) shown << LanguageManager::compose(box.section(QLatin1Char('|'), 1));
    set_current_language("ja");
    ASSERT_EQ(shown.size(), 2);  // asked, then told
    EXPECT_EQ(aircraft_db::AircraftDB(aircraft::KIND_GLIDER).find("試作機")->text("note"), "");
    for (const QString& text : shown) {
        EXPECT_TRUE(text.contains(QStringLiteral("\"試作機\""))) << text.toStdString();
        EXPECT_FALSE(contains_japanese(QString(text).remove(QStringLiteral("試作機")).toStdString())) << text.toStdString();
    }
}

TEST_F(WingTable, FailedSaveIsReported) {
    FakeView view;
    Editor e;
    e.set_target(view_target(&view));
    {
        aircraft_db::AircraftDB db(aircraft::KIND_GLIDER);
        auto conn = sqlite::Connection(db.path());
        conn.exec("CREATE TRIGGER refuse BEFORE INSERT ON aircraft BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    QSignalSpy registered(&e, &WingAnalysisGeometryEditor::airframe_registered);
    e.answer_dialog = [](AirframeRegisterDialog& d) {
        d.name_edit->setText("名");
        d.apply_first->setChecked(false);
        return true;
    };
    e.register_to_database();
    EXPECT_EQ(registered.count(), 0);
    ASSERT_FALSE(e.scripted.shown.isEmpty());
    EXPECT_TRUE(e.scripted.shown.last().startsWith(QStringLiteral("機体データベース登録|登録できませんでした:\n")))
        << e.scripted.shown.last().toStdString();
    EXPECT_TRUE(e.scripted.shown.last().contains("\nDatabaseError: ")) << e.scripted.shown.last().toStdString();
    EXPECT_TRUE(e.scripted.shown.last().contains("refused"));
}

// A store that cannot even be opened or searched (damaged here; locked by
// another program alike) is told in the window, as a failing save is, and
// the store is kept as it was.
TEST_F(WingTable, AStoreThatCannotBeOpenedIsReportedInTheWindow) {
    FakeView view;
    Editor e;
    e.set_target(view_target(&view));
    const std::filesystem::path path = aircraft_db::AircraftDB(aircraft::KIND_GLIDER).path();
    const std::string garbage(8192, 'x');
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << garbage; }
    QSignalSpy registered(&e, &WingAnalysisGeometryEditor::airframe_registered);
    e.answer_dialog = [](AirframeRegisterDialog& d) {
        d.name_edit->setText("名");
        d.apply_first->setChecked(false);
        return true;
    };
    EXPECT_NO_THROW(e.register_to_database());
    EXPECT_EQ(registered.count(), 0);
    ASSERT_FALSE(e.scripted.shown.isEmpty());
    EXPECT_TRUE(e.scripted.shown.last().startsWith(QStringLiteral("機体データベース登録|登録できませんでした:\n")))
        << e.scripted.shown.last().toStdString();
    std::ifstream kept(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), garbage);
}

// Edits applied from the table to an airframe read from the store live only
// in that copy: letting go of it (closing the window, another airframe) asks
// first, in both ways, until they are registered; a failed registration keeps
// asking. Applying from another table keeps the copy and does not ask, nor
// does a copy the host made of an airframe of its own.
TEST_F(WingTable, AStoredAirframesCopyWithAppliedEditsIsNotLetGoUnasked) {
    const QString question = QStringLiteral(
        "変更の確認|データベースから選んだ機体へ表から反映した変更は、機体データベースに登録されていません。変更を破棄しますか?");
    QWidget window;
    auto* e = new Editor;
    auto* other = new Editor;
    e->setParent(&window);
    other->setParent(&window);
    ScriptedPrompts& prompts = e->scripted;
    const auto drops = [&](std::initializer_list<QMessageBox::StandardButton> answers) {
        std::vector<bool> out;
        for (const TableDrop drop : {TableDrop::Closing, TableDrop::Reloading}) {
            prompts.answers = answers;
            out.push_back(may_drop_unapplied_tables(&window, prompts, drop));
        }
        return out;
    };
    const auto copy = AirframeTarget::from_store(aircraft::glider_airframe());
    e->set_target(copy);
    other->set_target(copy);
    EXPECT_EQ(drops({}), (std::vector<bool>{true, true}));
    EXPECT_TRUE(prompts.shown.isEmpty());

    type(*e, ROW_DIHEDRAL, 1, "12");
    ASSERT_TRUE(e->apply_to_airframe());
    ASSERT_TRUE(other->follow_airframe());  // as the hosts do on geometry_applied
    type(*other, ROW_TWIST, 1, "-3");
    ASSERT_TRUE(other->apply_to_airframe());
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_TRUE(other->scripted.shown.isEmpty()) << "applying keeps the copy";
    EXPECT_TRUE(copy->holds_unstored_edits());

    EXPECT_EQ(drops({QMessageBox::No}), (std::vector<bool>{false, false}));
    EXPECT_EQ(prompts.shown, (QStringList{question, question}));
    EXPECT_EQ(drops({QMessageBox::Yes}), (std::vector<bool>{true, true}));
    EXPECT_EQ(prompts.shown.size(), 4);
    EXPECT_NEAR(copy->airframe()->twist_deg, -3.0, 1e-9) << "asking changes nothing";

    e->answer_dialog = [](AirframeRegisterDialog& d) {
        d.name_edit->setText("改造機");
        d.apply_first->setChecked(false);
        return true;
    };
    {
        aircraft_db::AircraftDB db(aircraft::KIND_GLIDER);
        sqlite::Connection(db.path())
            .exec("CREATE TRIGGER refuse BEFORE INSERT ON aircraft BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    e->register_to_database();
    ASSERT_TRUE(prompts.shown.last().startsWith(QStringLiteral("機体データベース登録|登録できませんでした:")));
    EXPECT_TRUE(copy->holds_unstored_edits());
    EXPECT_EQ(drops({QMessageBox::No}), (std::vector<bool>{false, false}));
    EXPECT_EQ(prompts.shown.mid(prompts.shown.size() - 2), (QStringList{question, question}));

    sqlite::Connection(aircraft_db::AircraftDB(aircraft::KIND_GLIDER).path()).exec("DROP TRIGGER refuse");
    e->register_to_database();
    ASSERT_TRUE(aircraft_db::AircraftDB(aircraft::KIND_GLIDER).find("改造機").has_value());
    const qsizetype told = prompts.shown.size();
    EXPECT_EQ(drops({}), (std::vector<bool>{true, true}));
    EXPECT_EQ(prompts.shown.size(), told) << "registered: nothing to lose";

    const auto own = std::make_shared<AirframeTarget>(aircraft::glider_airframe());
    e->set_target(own);
    other->set_target(own);
    type(*e, ROW_DIHEDRAL, 1, "12");
    ASSERT_TRUE(e->apply_to_airframe());
    EXPECT_EQ(drops({}), (std::vector<bool>{true, true}));
    EXPECT_EQ(prompts.shown.size(), told);
}

// Values typed in a table and not applied, over a stored airframe's copy
// holding applied edits that nothing has registered: letting go of both is
// one question that names both, and its answer settles both (it was two
// questions, the second after the first Yes). Applying from the table asks
// about neither: the copy is kept and the values typed are the ones applied.
TEST_F(WingTable, UnappliedValuesOverAnUnregisteredCopyAreOneQuestion) {
    const QString both = QStringLiteral(
        "変更の確認|表で変更した値は反映されていません。データベースから選んだ機体へ表から反映した変更も、"
        "機体データベースに登録されていません。両方の変更を破棄して");
    QWidget window;
    auto* e = new Editor;
    e->setParent(&window);
    ScriptedPrompts& prompts = e->scripted;
    const auto copy = AirframeTarget::from_store(aircraft::glider_airframe());
    e->set_target(copy);
    type(*e, ROW_DIHEDRAL, 1, "12");
    ASSERT_TRUE(e->apply_to_airframe());
    type(*e, ROW_TWIST, 1, "-3");
    ASSERT_TRUE(e->has_unapplied_edits());
    ASSERT_TRUE(copy->holds_unstored_edits());
    struct Row {
        TableDrop drop;
        QMessageBox::StandardButton answer;
        bool let_go;
        const char* ending;
    };
    for (const Row& row : {Row{TableDrop::Closing, QMessageBox::No, false, "閉じますか?"},
                           Row{TableDrop::Closing, QMessageBox::Yes, true, "閉じますか?"},
                           Row{TableDrop::Reloading, QMessageBox::No, false, "表を読み込み直しますか?"},
                           Row{TableDrop::Reloading, QMessageBox::Yes, true, "表を読み込み直しますか?"}}) {
        SCOPED_TRACE(row.ending);
        prompts.shown.clear();
        // A second question would be answered No.
        prompts.answers = {row.answer, QMessageBox::No};
        EXPECT_EQ(may_drop_unapplied_tables(&window, prompts, row.drop), row.let_go);
        EXPECT_EQ(prompts.shown, QStringList{both + QString::fromUtf8(row.ending)});
        // Asked in English too.
        const std::string text = prompts.shown.value(0).section(QLatin1Char('|'), 1).toStdString();
        EXPECT_FALSE(contains_japanese(english_form(text))) << english_form(text);
    }
    EXPECT_TRUE(e->has_unapplied_edits()) << "asking changes nothing";
    EXPECT_TRUE(copy->holds_unstored_edits());

    prompts.shown.clear();
    prompts.answers = {QMessageBox::No};
    EXPECT_TRUE(may_drop_unapplied_tables(&window, prompts, TableDrop::Reloading, e));
    EXPECT_TRUE(prompts.shown.isEmpty());
}

}  // namespace
}  // namespace halvane::wing
