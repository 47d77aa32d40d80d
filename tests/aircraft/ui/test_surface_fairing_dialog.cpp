// The surface-fairing window over an aircraft view: the fit, the table and
// its read-back, graph edits reaching their rows, the preview, applying from
// the button and on closing, the CSV export, the reset and the first-show
// sizes; bad input is reported and loses nothing.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <QScopeGuard>

#include <fstream>
#include <optional>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/ui/aircraft_view_test_support.h"
#include "aircraft/ui/distribution_view.h"
#include "aircraft/ui/lines_drawing_view.h"
#include "aircraft/ui/surface_fairing_dialog.h"
#include "common/json_text.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "support/failing_saves.h"
#include "support/test_support.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/refusal_text.h"
#include "support/ui/typing.h"

namespace halvane::fairing {
namespace {

using aircraft::AircraftKind;
using aircraft::AircraftSpec;
using testing::type_over;

std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class SurfaceFairingDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { halvane::testing::use_temp_tree_icon_dir(); }

    SurfaceFairingDialogTest() : view(halvane::testing::make_view(AircraftKind::Glider, log)) {}

    std::unique_ptr<SurfaceFairingDialog> open(QWidget* target) {
        return std::make_unique<SurfaceFairingDialog>(target, nullptr, &prompts);
    }
    static void set_cell(SurfaceFairingDialog& d, int row, int column, const QString& text) {
        d.table->item(row, column)->setText(text);
    }

    halvane::testing::StatusLog log;
    std::unique_ptr<halvane::testing::RecordingAircraftView> view;
    halvane::testing::ScriptedPrompts prompts;
};

TEST_F(SurfaceFairingDialogTest, FitTableEditAndPreview) {
    const auto d = open(view.get());
    const size_t n = d->stations().size();
    ASSERT_GE(n, 4u);
    EXPECT_EQ(d->table->rowCount(), static_cast<int>(n));
    EXPECT_TRUE(d->status->text().startsWith("胴体の断面 " + QString::number(n) + " 個から係数を当てはめました"));
    EXPECT_FALSE(d->table->item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(d->table->item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(d->table->verticalHeaderItem(2)->text(), "C");
    EXPECT_EQ(d->lines_view->sections.size(), 13u);
    EXPECT_EQ(d->lines_view->smooth_sections.size(), static_cast<size_t>(DENSE_COUNT));
    EXPECT_EQ(d->dist_view->stations.size(), n);
    EXPECT_EQ(d->m_combo->count(), 3);
    EXPECT_EQ(d->m_combo->itemText(1), "m = 2");
    EXPECT_EQ(d->m_combo->currentIndex(), 1);
    EXPECT_EQ(d->kind_combo->currentData().toString(), "pchip");
    EXPECT_EQ(d->count_spin->minimum(), 3);
    EXPECT_EQ(d->count_spin->maximum(), 60);

    // A typed value reaches every figure; every value is now the table's.
    set_cell(*d, 2, column_of("mu"), " 2.5e0 ");
    EXPECT_EXACT(d->stations()[2].params.mu, 2.5);
    EXPECT_EQ(d->table->item(2, column_of("mu"))->text(), " 2.5e0 ");
    for (const auto& s : d->stations()) EXPECT_EXACT(s.params.rms, 0.0);
    EXPECT_EXACT(d->dist_view->stations[2].params.mu, 2.5);
    EXPECT_TRUE(d->info->text().contains(" 個 → 出力 13 断面"));

    // A graph edit writes the cell with the column's decimals.
    emit d->dist_view->parameterEdited(3, "mu", 2.34567);
    EXPECT_EQ(d->table->item(3, column_of("mu"))->text(), "2.346");
    EXPECT_EXACT(d->stations()[3].params.mu, 2.346);
    EXPECT_TRUE(d->status->text().startsWith("図の変更を係数表とプレビューに反映しました"));
    emit d->dist_view->parameterEdited(static_cast<int>(n), "mu", 3.0);  // no such row
    EXPECT_EQ(d->stations().size(), n);

    d->count_spin->setValue(7);
    EXPECT_EQ(d->lines_view->sections.size(), 7u);
    d->graph_surface->setCurrentIndex(1);
    EXPECT_TRUE(d->dist_view->edit_lower);
}

TEST_F(SurfaceFairingDialogTest, UnreadableRowsAndGraphEditsReachTheirRows) {
    const auto d = open(view.get());
    const size_t n = d->stations().size();
    for (const char* bad : {"1,5", "nan", ""}) {
        set_cell(*d, 1, column_of("a"), bad);
        EXPECT_EQ(d->stations().size(), n - 1) << bad;
    }
    // Station 1 is now table row 2.
    const double x2 = d->stations()[1].x;
    emit d->dist_view->parameterEdited(1, "z0", 0.05);
    EXPECT_EQ(d->table->item(2, column_of("z0"))->text(), "0.0500");
    EXPECT_EQ(d->table->item(1, column_of("a"))->text(), "");
    EXPECT_EXACT(d->stations()[1].x, x2);
    EXPECT_EXACT(d->stations()[1].params.z0, 0.05);
    set_cell(*d, 1, column_of("a"), "0.1000");
    EXPECT_EQ(d->stations().size(), n);
}

// A stored section table that is no table (cut short) is fitted as the
// default sections, said on the status line in the stores' words and kept
// (the fit laid the default sections over it, without a word) until the
// fairing is applied, which stores the faired sections in its place. Rows
// the body leaves out are said the same way.
TEST_F(SurfaceFairingDialogTest, AStoredTableThatCannotBeTakenWholeIsSaidAndKept) {
    const std::string damaged = "[[0.0, [[0.1, 0.0], [0.0, 0.1], [-0.1, 0.0]]], [0.5, [[0.2";
    view->airframe.fuselage_json = damaged;
    const auto d = open(view.get());
    EXPECT_EQ(view->airframe.fuselage_json, damaged);
    EXPECT_EQ(d->stations().size(), aircraft::FUSELAGE_T.size());
    const QString status = d->status->text();
    EXPECT_TRUE(status.startsWith(QStringLiteral("胴体の断面 9 個から係数を当てはめました"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("機体諸元の fuselage_json の値が使えません（表として読めません）")))
        << status.toStdString();
    const std::string english = english_form(status.toStdString());
    EXPECT_FALSE(contains_japanese(english)) << english;
    d->btn_apply->click();
    EXPECT_TRUE(aircraft::table_text_readable(view->airframe.fuselage_json));
    EXPECT_EQ(view->airframe.fuselage_stations().size(), 13u);
    EXPECT_TRUE(d->status->text().contains(QStringLiteral("置き換えました"))) << d->status->text().toStdString();
    EXPECT_FALSE(contains_japanese(english_form(d->status->text().toStdString())));

    Json rows = parse_json(view->airframe.fuselage_json);
    rows.push_back(parse_json("[\"x\", [[0.1, 0.0], [0.0, 0.1], [-0.1, 0.0], [0.1, 0.0]]]"));
    view->airframe.fuselage_json = dump_json(rows);
    d->fetch_from_model();
    EXPECT_TRUE(d->status->text().contains(QStringLiteral("（断面の表の行 14 が断面として読めません）")))
        << d->status->text().toStdString();
    EXPECT_FALSE(contains_japanese(english_form(d->status->text().toStdString())));
}

// Rows of the stored table that the body leaves out are said on opening and
// not fitted; applying the fairing keeps them after the faired sections as
// they are stored (it dropped them without a word), and the status says them
// where they now stand and that they were kept. Applied again on closing,
// they stay once.
TEST_F(SurfaceFairingDialogTest, RowsTheBodyLeavesOutAreKeptWhenApplied) {
    aircraft::seed_fuselage_stations(view->airframe);
    const Json left_out = parse_json(
        "[[\"x\", [[0.1, 0.0], [0.0, 0.1], [-0.1, 0.0], [0.1, 0.0]]],"
        " [0.55, [[0.2, -0.1], [0.2, 0.1], [-0.1, -0.05], [-0.1, 0.05], [0.2, -0.1]]]]");
    Json table = parse_json(view->airframe.fuselage_json);
    for (const Json& row : left_out) table.push_back(row);
    view->airframe.fuselage_json = dump_json(table);
    const auto d = open(view.get());
    EXPECT_TRUE(d->status->text().contains(QStringLiteral("。その行は当てはめに使いません"))) << d->status->text().toStdString();
    d->count_spin->setValue(11);
    d->btn_apply->click();
    const auto kept_after = [&](std::size_t sections) {
        const Json stored = parse_json(view->airframe.fuselage_json);
        ASSERT_EQ(stored.size(), sections + left_out.size());
        EXPECT_EQ(stored[sections], left_out[0]);
        EXPECT_EQ(stored[sections + 1], left_out[1]);
        EXPECT_EQ(view->airframe.fuselage_stations().size(), sections);
    };
    kept_after(11);
    const QString status = d->status->text();
    EXPECT_TRUE(status.startsWith(QStringLiteral("胴体へ反映しました (11 断面)"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("（断面の表の行 12 が断面として読めません）"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("（断面 t = 0.55 が自分と交差しています）"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("残しました"))) << status.toStdString();
    const std::string english = english_form(status.toStdString());
    EXPECT_FALSE(contains_japanese(english)) << english;
    d->done(QDialog::Accepted);
    kept_after(11);
}

TEST_F(SurfaceFairingDialogTest, ClosingAppliesOnlyAfterAChange) {
    {
        const auto d = open(view.get());
        const AircraftSpec looked = view->airframe;
        d->done(QDialog::Accepted);
        EXPECT_EQ(view->airframe, looked);
    }
    {
        const auto d = open(view.get());
        d->count_spin->setValue(9);
        d->close();
        const auto rows = view->airframe.fuselage_stations();
        EXPECT_EQ(rows.size(), 9u);
        const AircraftSpec closed = view->airframe;
        d->done(QDialog::Rejected);  // once only
        EXPECT_EQ(view->airframe, closed);
    }
}

TEST_F(SurfaceFairingDialogTest, ClosingKeepsWhatWasTypedIntoTheTable) {
    // A value still in its cell editor when the title bar closes the window.
    {
        const auto d = open(view.get());
        const int column = column_of("a");
        d->table->setCurrentCell(3, column);
        d->table->editItem(d->table->item(3, column));
        auto* editor = qobject_cast<QLineEdit*>(d->table->indexWidget(d->table->currentIndex()));
        ASSERT_NE(editor, nullptr);
        editor->setText("0.2000");
        d->close();
        EXPECT_EXACT(d->stations()[3].params.a, 0.2);
        EXPECT_EQ(view->airframe.fuselage_stations().size(), 13u);
    }
    // A row that does not read is not dropped from the airframe without a question.
    {
        const auto d = open(view.get());
        const size_t n = d->stations().size();
        set_cell(*d, 2, column_of("bu"), "0,25");
        const AircraftSpec before = view->airframe;
        d->done(QDialog::Accepted);  // answered No: the window stays and writes nothing
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_TRUE(prompts.shown[0].startsWith("機体表面整形|係数表に数値として読めない行があります。"));
        EXPECT_EQ(view->airframe, before);
        set_cell(*d, 2, column_of("bu"), "0.25");
        d->close();
        EXPECT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(d->stations().size(), n);
        EXPECT_NE(view->airframe, before);
    }
}

// Two rows, the first edited, then the second typed over with what does not
// read: the stations are still the earlier reading, with the second row's
// old values, which the table no longer shows. Neither closing nor the button
// writes them; closing asks first, and stays open on No.
TEST_F(SurfaceFairingDialogTest, TooFewReadableRowsApplyNothing) {
    std::vector<aircraft::FuselageSection> rows;
    for (int i = 0; i < 2; ++i) rows.push_back({i * 1.0, section_points(0.3 - 0.1 * i, 0.3, 2, 0.5, 0.3, 2, 0.5)});
    const struct {
        const char* name;
        std::optional<QMessageBox::StandardButton> answer;  // none: the button
        bool open_after;
    } cases[] = {{"close, No", QMessageBox::No, true}, {"close, Yes", QMessageBox::Yes, false}, {"button", {}, true}};
    for (const auto& c : cases) {
        prompts.shown.clear();
        view->airframe.set_fuselage_stations(rows);
        const auto d = open(view.get());
        ASSERT_EQ(d->table->rowCount(), 2) << c.name;
        set_cell(*d, 0, column_of("a"), "0.2500");
        set_cell(*d, 1, column_of("a"), "0,2");
        ASSERT_EQ(d->stations().size(), 2u) << c.name;
        const AircraftSpec before = view->airframe;
        d->show();
        if (c.answer) {
            prompts.answers = {*c.answer};
            d->done(QDialog::Accepted);
        } else {
            d->btn_apply->click();
        }
        ASSERT_EQ(prompts.shown.size(), 1) << c.name;
        EXPECT_TRUE(prompts.shown[0].contains("数値として読める行が 2 行より少ないため、胴体へ反映できません"))
            << c.name << ": " << prompts.shown[0].toStdString();
        EXPECT_EQ(view->airframe, before) << c.name;
        EXPECT_EQ(d->isVisible(), c.open_after) << c.name;
        // Mended, the table applies as it reads.
        set_cell(*d, 1, column_of("a"), "0.2000");
        d->close();
        if (c.open_after) {
            EXPECT_NE(view->airframe, before) << c.name;
        }
    }
}

TEST_F(SurfaceFairingDialogTest, ApplyWritesTheOutputSections) {
    const auto d = open(view.get());
    d->count_spin->setValue(11);
    d->btn_apply->click();
    const auto rows = view->airframe.fuselage_stations();
    ASSERT_EQ(rows.size(), 11u);
    for (const auto& row : rows) {
        EXPECT_GE(row.t, 0.0);
        EXPECT_LE(row.t, 1.0);
    }
    EXPECT_EQ(d->status->text(), "胴体へ反映しました (11 断面)");
    EXPECT_EQ(log.last(), "機体表面整形: 胴体を 11 断面で整形しました");

    // A failure is shown; the window stays usable.
    view->airframe.fuselage_len_m = std::nan("");
    d->btn_apply->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith("胴体へ反映できません|"));
    view->airframe.fuselage_len_m = 7.8;
    d->btn_apply->click();
    EXPECT_EQ(prompts.shown.size(), 1);
}

// The apply on a section count typed and not entered: "1,1" was read as 11
// sections, an emptied count applied the 13 shown before. Each is told and
// the fuselage is left as it was; the count typed again, not entered, is the
// one applied.
TEST_F(SurfaceFairingDialogTest, AnApplyOnACountItsBoxCannotReadIsToldNotApplied) {
    const auto d = open(view.get());
    const auto before = view->airframe.fuselage_stations();
    for (const char* typed : {"1,1", ""}) {
        SCOPED_TRACE(typed);
        prompts.shown.clear();
        type_over(d->count_spin, QString::fromLatin1(typed));
        d->btn_apply->click();
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_TRUE(halvane::testing::is_unreadable_refusal(prompts.shown[0])) << prompts.shown[0].toStdString();
        EXPECT_EQ(view->airframe.fuselage_stations().size(), before.size());
    }
    prompts.shown.clear();
    QTest::keyClicks(d->count_spin, QStringLiteral("11"));
    d->btn_apply->click();
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(view->airframe.fuselage_stations().size(), 11u);
}

TEST_F(SurfaceFairingDialogTest, BadInputIsReportedAndKeepsWhatWasThere) {
    {
        const auto d = open(nullptr);
        EXPECT_EQ(d->status->text(), "機体がありません");
        EXPECT_TRUE(d->stations().empty());
        d->btn_csv->click();
        d->btn_reset->click();
        EXPECT_TRUE(prompts.shown.isEmpty());
    }
    // One fittable ring; the others have too few points to be sections (two
    // points and the first again).
    std::vector<aircraft::FuselageSection> rows;
    for (int i = 0; i < 3; ++i) {
        const Ring ring = section_points(0.3, 0.3, 2, 0.5, 0.3, 2, 0.5);
        Ring line(3, 2);
        line << ring.topRows(2), ring.row(0);
        rows.push_back({i / 2.0, i == 1 ? ring : line});
    }
    view->airframe.set_fuselage_stations(rows);
    const AircraftSpec before = view->airframe;
    const auto d = open(view.get());
    EXPECT_EQ(d->status->text(), "読み取れる断面がありません");
    EXPECT_TRUE(d->stations().empty());
    d->close();
    EXPECT_EQ(view->airframe, before);
}

TEST_F(SurfaceFairingDialogTest, CsvExport) {
    const auto d = open(view.get());
    halvane::testing::TempDir dir;
    const auto path = dir / "surface_fairing.csv";
    prompts.paths = {QString::fromStdString(path.string())};
    d->btn_csv->click();
    const auto& st = d->stations();
    const std::string expected = fairing_csv(st, faired_sections(st, output_positions(st, 13), OUTPUT_SAMPLES));
    EXPECT_EQ(file_bytes(path), expected);
    EXPECT_EQ(d->status->text(), "CSV に保存しました: " + QString::fromStdString(path.string()));
    EXPECT_EQ(prompts.shown.last(), "CSV に保存|surface_fairing.csv|CSV (*.csv);;すべてのファイル (*)");

    // A failed save warns; the old file and the status stay.
    d->status->setText("before");
    {
        halvane::testing::FailingSaves failing(halvane::testing::SaveFault::full_disk);
        d->count_spin->setValue(20);
        prompts.paths = {QString::fromStdString(path.string())};
        d->btn_csv->click();
    }
    EXPECT_EQ(file_bytes(path), expected);
    EXPECT_EQ(d->status->text(), "before");
    EXPECT_TRUE(prompts.shown.last().startsWith("CSV に保存できません|"));
    prompts.paths = {QString::fromStdString((dir / "missing" / "x.csv").string())};
    d->btn_csv->click();
    EXPECT_TRUE(prompts.shown.last().startsWith("CSV に保存できません|"));
    EXPECT_EQ(d->status->text(), "before");
}

// In English the saved file's path is shown as chosen, in the status and in
// the warning of a failed save, whatever words its folders are named with.
TEST_F(SurfaceFairingDialogTest, CsvPathShownAsChosenInEnglish) {
    set_current_language(LANG_EN);
    const auto restore = qScopeGuard([] { set_current_language(LANG_JA); });
    const auto d = open(view.get());
    halvane::testing::TempDir dir;
    const std::filesystem::path folder = dir / std::filesystem::path(u8"機体データ");
    std::filesystem::create_directory(folder);
    const QString path = QString::fromStdString((folder / std::filesystem::path(u8"胴体 整形.csv")).string());
    prompts.paths = {path};
    d->btn_csv->click();
    EXPECT_EQ(d->status->text().toStdString(), ("Saved as CSV: " + path).toStdString());

    {
        halvane::testing::FailingSaves failing(halvane::testing::SaveFault::full_disk);
        prompts.paths = {path};
        d->btn_csv->click();
    }
    ASSERT_EQ(prompts.shown.last().section('|', 0, 0), halvane::tr(QStringLiteral("CSV に保存できません")));
    const QString warning = LanguageManager::compose(prompts.shown.last().section('|', 1));
    EXPECT_TRUE(warning.contains(path)) << warning.toStdString();
}

TEST_F(SurfaceFairingDialogTest, ResetAsksThenRestoresTheDefaultFuselage) {
    aircraft::seed_fuselage_stations(view->airframe, 5);
    view->airframe.fuselage_spine_json = "[[0.0, 0.0, 0.1], [1.0, 0.0, 0.2]]";
    view->airframe.wing_y_offset_m = 0.12;
    const AircraftSpec edited = view->airframe;
    const auto d = open(view.get());
    d->btn_reset->click();  // answered No
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].contains("主翼の高さ"));
    EXPECT_EQ(view->airframe, edited);
    prompts.answers = {QMessageBox::Yes};
    d->btn_reset->click();
    EXPECT_TRUE(view->airframe.fuselage_spine_json.empty());
    EXPECT_EXACT(view->airframe.wing_y_offset_m, 0.0);
    EXPECT_EQ(view->airframe.fuselage_stations().size(), aircraft::FUSELAGE_T.size());
    EXPECT_EQ(d->status->text(), "胴体を既定の形に戻しました");
}

// A fit afresh replaces the table: with edits not yet applied it asks first,
// and No keeps them; with none it fits at once.
TEST_F(SurfaceFairingDialogTest, FittingAgainAsksBeforeDroppingEdits) {
    const auto d = open(view.get());
    d->btn_fetch->click();
    EXPECT_TRUE(prompts.shown.isEmpty());
    set_cell(*d, 2, column_of("mu"), "2.5");
    d->btn_fetch->click();  // answered No
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].contains("反映されていません"));
    EXPECT_EXACT(d->stations()[2].params.mu, 2.5);
    prompts.answers = {QMessageBox::Yes};
    d->btn_fetch->click();
    EXPECT_GT(std::abs(d->stations()[2].params.mu - 2.5), 0.1);  // the fitted exponent again
    EXPECT_TRUE(d->status->text().startsWith("胴体の断面 "));
}

// Edits applied to the airframe are no longer at stake: fitting afresh then
// fits the applied sections without a question, and an edit after that asks
// again.
TEST_F(SurfaceFairingDialogTest, FittingAfterApplyingAsksNothing) {
    const auto d = open(view.get());
    set_cell(*d, 2, column_of("mu"), "2.5");
    d->btn_apply->click();
    ASSERT_TRUE(d->status->text().startsWith("胴体へ反映しました (13 断面)")) << d->status->text().toStdString();
    d->btn_fetch->click();
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();
    EXPECT_EQ(d->stations().size(), 13u);  // the applied sections
    EXPECT_TRUE(d->status->text().startsWith("胴体の断面 13 個から"));
    d->count_spin->setValue(9);
    d->btn_fetch->click();  // answered No
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].contains("反映されていません"));
}

TEST_F(SurfaceFairingDialogTest, SizesOnFirstShow) {
    const auto d = open(view.get());
    const QSize available = d->screen()->availableGeometry().size();
    EXPECT_EQ(d->size(), QSize(std::min(1460, available.width() - 40), std::min(960, available.height() - 60)));
    d->resize(1600, 1000);
    d->show();
    const QList<int> sizes = d->splitter->sizes();
    const int total = sizes[0] + sizes[1];
    EXPECT_EQ(sizes[0], std::min(d->scroll->widget()->sizeHint().height() + 8, static_cast<int>(total * 0.7)));
    EXPECT_EQ(d->top_split->sizes()[0], 1008);
    d->splitter->setSizes({200, total - 200});
    d->hide();
    d->show();
    EXPECT_EQ(d->splitter->sizes()[0], 200);
    d->hide();
}


TEST_F(SurfaceFairingDialogTest, EnglishWindowHasNoJapaneseLeft) {
    set_current_language(LANG_EN);
    const auto restore = qScopeGuard([] { set_current_language(LANG_JA); });
    const auto d = open(view.get());
    d->count_spin->setValue(12);  // the summary line
    emit d->dist_view->representativePicked("B", 1.25);
    QStringList texts = {d->windowTitle(), d->info->text(), d->status->text()};
    for (const auto* label : d->findChildren<QLabel*>()) texts << label->text() << label->toolTip();
    for (const auto* button : d->findChildren<QAbstractButton*>()) texts << button->text() << button->toolTip();
    for (const auto* box : d->findChildren<QGroupBox*>()) texts << box->title();
    for (const auto* combo : d->findChildren<QComboBox*>())
        for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    for (int c = 0; c < d->table->columnCount(); ++c) texts << d->table->horizontalHeaderItem(c)->text();
    texts << d->dist_view->toolTip();
    for (const QString& text : texts) EXPECT_FALSE(contains_japanese(text.toStdString())) << text.toStdString();
    EXPECT_EQ(d->status->text(), "B: its section is now the one at x = 1.250 m (the sketch below shows this section too)");

    std::vector<aircraft::FuselageSection> rows;
    for (int i = 0; i < 4; ++i) rows.push_back({i / 3.0, section_points(0.1 + 0.1 * (i % 2), 0.2, 2, 0.5, 0.2, 2, 0.5)});
    Ring line(3, 2);
    line << rows[1].outline.topRows(2), rows[1].outline.row(0);
    rows[1].outline = line;
    view->airframe.set_fuselage_stations(rows);
    prompts.answers = {QMessageBox::Yes};  // the output count changed above
    d->btn_fetch->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_FALSE(contains_japanese(prompts.shown[0].toStdString())) << prompts.shown[0].toStdString();
    EXPECT_FALSE(contains_japanese(d->status->text().toStdString())) << d->status->text().toStdString();
}

}  // namespace
}  // namespace halvane::fairing
