// The repair dialog and its before-and-after plot: the drawing, the options
// from the controls, the live preview and its summary, the failure display,
// the automatic-repair switch, the catalogue replacement and the file save.
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include "airfoil/database.h"
#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/airfoil_repair_dialog.h"
#include "airfoil/ui/before_after_plot.h"
#include "common/language.h"
#include "common/number_text.h"
#include "support/test_support.h"
#include "support/ui/image_checks.h"
#include "support/ui/window_titles.h"
#include "support/ui/typing.h"
#include "modal_driver.h"

namespace halvane {

struct AirfoilRepairDialogTestAccess {
    static QString summary_html(const AirfoilRepairDialog& d, const RepairReport& r) { return d._summary_html(r); }
};

namespace {

using halvane::testing::colour_hits;
using halvane::testing::TempDir;
using halvane::testing::type_over;

const QColor BACKGROUND(10, 15, 31), BEFORE(150, 160, 180), AFTER(92, 210, 255), NODE(255, 178, 72),
    MESSAGE(200, 210, 230);

using halvane::testing::ModalDriver;

class RepairDialogTest : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path db = dir / "airfoils.sqlite3";
    Eigen::MatrixX2d foil = halvane::testing::naca4(2, 4, 12, 40);
};

}  // namespace

// ------------------------------------------------------------------- plot

TEST(BeforeAfterPlot, EmptyBeforeOnlyAndBoth) {
    BeforeAfterPlot plot;
    EXPECT_EQ(plot.minimumSize(), QSize(520, 260));
    plot.resize(520, 260);
    QImage empty = plot.grab().toImage();
    EXPECT_EQ(empty.pixelColor(2, 2), BACKGROUND);
    // The plot area's frame: its lower edge on row 214, nothing inside.
    EXPECT_NE(empty.pixelColor(260, 214), BACKGROUND);
    EXPECT_EQ(empty.pixelColor(260, 100), BACKGROUND);
    EXPECT_GT(colour_hits(empty, MESSAGE, 60).count, 0);
    EXPECT_EQ(colour_hits(empty, AFTER).count, 0);  // no legend either

    const Eigen::MatrixX2d foil = halvane::testing::naca4(0, 0, 12, 30);
    plot.set_curves(foil * 100.0, Eigen::MatrixX2d(0, 2));
    const QImage before_only = plot.grab().toImage();
    EXPECT_GT(colour_hits(before_only, BEFORE).count, 100);
    EXPECT_EQ(colour_hits(before_only, NODE).count, 0);
    EXPECT_GT(colour_hits(before_only, AFTER).count, 0);  // its legend entry

    // Chord 1 fills the 440-pixel width of the plot area (60 to 500, rows 22
    // to 214); each node a dot.
    plot.set_curves(foil, foil);
    const QImage both = plot.grab().toImage();
    const auto nodes = colour_hits(both, NODE);
    EXPECT_GT(nodes.count, 61 * 4);
    EXPECT_NEAR(nodes.box.left(), 60, 3);
    EXPECT_NEAR(nodes.box.right(), 500, 3);
    EXPECT_NEAR((nodes.box.top() + nodes.box.bottom()) / 2.0, 118, 3);
}

// ------------------------------------------------------------------ dialog

TEST_F(RepairDialogTest, TheTitleKeepsTheAirfoilsNameAsTypedInBothLanguages) {
    const auto [english, japanese] = halvane::testing::titles_in_both_languages(
        [&] { return std::make_unique<AirfoilRepairDialog>(db, 7, "主翼", foil); });
    EXPECT_EQ(english, QStringLiteral("Automatic Airfoil Coordinate Repair — 主翼"));
    EXPECT_EQ(japanese, QStringLiteral("翼型座標の自動修正 — 主翼"));
}

TEST_F(RepairDialogTest, OpensWithTheDefaultsAndPreviews) {
    database::set_auto_repair(db, false);
    AirfoilRepairDialog d(db, 7, "NACA 2412", foil * 3.0);
    EXPECT_EQ(d.windowTitle(), "翼型座標の自動修正 — NACA 2412");
    EXPECT_EQ(d.options(), RepairOptions{});
    EXPECT_FALSE(d.auto_check->isChecked());
    EXPECT_EXACT(d.before, foil * 3.0);
    ASSERT_TRUE(d.report);
    EXPECT_EQ(d.after.rows(), 160);
    EXPECT_EXACT(d.plot->after, d.after);
    EXPECT_TRUE(d.apply_button->isEnabled());
    EXPECT_TRUE(d.save_button->isEnabled());
    const QString text = d.summary->toPlainText();
    EXPECT_TRUE(text.contains("直した内容"));
    EXPECT_TRUE(text.contains("を 1 に、前縁を原点に直しました（NORM）"));
    EXPECT_TRUE(text.contains("36.0"));  // thickness before: 0.12 of a chord of 3

    // Every control reaches the options; the intervals as typed.
    d.n_panel->setValue(100);
    EXPECT_EQ(d.after.rows(), 100);
    d.xt1->setValue(0.6);
    d.xt2->setValue(0.2);
    EXPECT_EXACT(d.options().xsref, (std::pair<double, double>{0.6, 0.2}));
    d.norm_check->setChecked(false);
    d.force_check->setChecked(true);
    d.cvpar->setValue(2.5);
    EXPECT_TRUE(d.options().derotate);
    EXPECT_FALSE(d.options().normalize);
    // The reset brings back the repanelling defaults and force, not the stages.
    for (auto* b : d.findChildren<QPushButton*>()) {
        if (b->text() == "XFOIL の既定値に戻す") b->click();
    }
    RepairOptions expected;
    expected.normalize = false;
    EXPECT_EQ(d.options(), expected);
    EXPECT_EQ(d.after.rows(), 160);
    EXPECT_EQ(database::get_setting(db, database::AUTO_REPAIR_KEY), "0");  // opening wrote nothing
}

TEST_F(RepairDialogTest, SummaryTable) {
    AirfoilRepairDialog d(db, std::nullopt, "x", halvane::testing::naca4(0, 0, 12, 40) * 2.0);
    EXPECT_FALSE(d.apply_button->isEnabled());
    // No notes: the heading, the one line and the table.
    const QString plain = AirfoilRepairDialogTestAccess::summary_html(d, RepairReport{});
    EXPECT_TRUE(plain.startsWith("<b>直した内容</b><br>・修正の必要はありませんでした。<br><br><table cellspacing='0' "
                                 "cellpadding='4'><tr><th align='left'>項目</th>"));
    EXPECT_TRUE(plain.contains("<tr><td>座標に付いた迎え角</td><td align='right'>+0.0000°</td><td "
                               "align='right'>+0.0000°</td></tr>"));
    // Thickness in the units of the points: 0.24 at chord 2 reads 24 %.
    const double thickness = *database::geometry_metrics(d.before).max_thickness;
    EXPECT_NEAR(thickness, 0.24, 0.0005);
    EXPECT_TRUE(plain.contains(QString::fromStdString("<tr><td>最大翼厚</td><td align='right'>" +
                                                      cformat("%.3f%%", thickness * 100.0) + "</td>")));

    RepairReport placed;
    placed.notes = {"一", "二"};
    placed.normalized = placed.derotated = true;
    placed.chord_before = 2.0;
    placed.te_gap_before = placed.te_gap_after = 0.0125;
    const QString html = AirfoilRepairDialogTestAccess::summary_html(d, placed);
    EXPECT_TRUE(html.startsWith("<b>直した内容</b><br>・一<br>・二<br><br><table"));
    EXPECT_TRUE(html.contains("<td>翼弦長</td><td align='right'>2.000000</td><td align='right'>1.000000</td>"));
    EXPECT_TRUE(html.contains("<td align='right'>+0.0000°</td><td align='right'>0.0000°</td>"));
    EXPECT_TRUE(html.contains("<td>後縁の開き</td><td align='right'>1.250%</td><td align='right'>1.250%</td>"));

    // Points with no common chordwise range: dashes.
    Eigen::MatrixX2d line(4, 2);
    line << 0, 0, 0, 1, 0, 2, 0, 3;
    AirfoilRepairDialog upright(db, std::nullopt, "x", line);
    EXPECT_EQ(AirfoilRepairDialogTestAccess::summary_html(upright, RepairReport{}).count("<td align='right'>—</td>"), 8);
}

TEST_F(RepairDialogTest, ARefusedContourShowsNoChordIncidenceOrGap) {
    // The upper surface alone, 2 chords long, ends 0.24 apart: no closed
    // contour, left as it is and never measured.
    const Eigen::MatrixX2d upper = foil.topRows(41) * 2.0;
    AirfoilRepairDialog d(db, std::nullopt, "upper", upper);
    ASSERT_TRUE(d.report);
    ASSERT_TRUE(d.report->not_an_airfoil);
    const QString html = AirfoilRepairDialogTestAccess::summary_html(d, *d.report);
    EXPECT_TRUE(html.contains("<td>翼弦長</td><td align='right'>—</td><td align='right'>—</td>")) << html.toStdString();
    EXPECT_TRUE(html.contains("<td>座標に付いた迎え角</td><td align='right'>—</td><td align='right'>—</td>"));
    EXPECT_TRUE(html.contains("<td>後縁の開き</td><td align='right'>—</td><td align='right'>—</td>"));
}

TEST_F(RepairDialogTest, AFailedRepairIsShownAndClearsTheButtons) {
    Eigen::MatrixX2d three(5, 2);  // two distinct points
    three << 1, 0, 1, 0, 0, 0, 0, 0, 1, 0;
    const int64_t id = database::save_airfoil(db, "bad", "bad.dat", three, "t");
    AirfoilRepairDialog d(db, id, "bad", three);
    EXPECT_EQ(d.summary->toPlainText(), "直せませんでした: 有効な座標が 4 点未満です");
    EXPECT_EQ(d.plot->after.rows(), 0);
    EXPECT_EXACT(d.plot->before, three);
    EXPECT_FALSE(d.apply_button->isEnabled());
    EXPECT_FALSE(d.save_button->isEnabled());
    EXPECT_FALSE(d.report);
    EXPECT_EXACT(d.after, three);
    // A later successful refresh enables both again.
    d.before = foil;
    d.n_panel->setValue(150);
    EXPECT_TRUE(d.apply_button->isEnabled());
    EXPECT_TRUE(d.save_button->isEnabled());
    EXPECT_EQ(d.after.rows(), 150);
}

TEST_F(RepairDialogTest, AutomaticRepairSwitchIsStoredAtOnce) {
    AirfoilRepairDialog d(db, std::nullopt, "x", foil);
    EXPECT_TRUE(d.auto_check->isChecked());  // no row: on
    EXPECT_EQ(database::get_setting(db, database::AUTO_REPAIR_KEY), std::nullopt);
    d.auto_check->setChecked(false);
    EXPECT_EQ(database::get_setting(db, database::AUTO_REPAIR_KEY), "0");
    d.reject();
    EXPECT_FALSE(database::auto_repair_enabled(db));
}

TEST_F(RepairDialogTest, ReplacesTheCatalogueCoordinatesAfterAsking) {
    const int64_t id = database::save_airfoil(db, "foil", "foil.dat", foil * 2.0, "t");
    const auto stored = database::get_airfoil(db, id).second;
    ModalDriver modal;
    {
        AirfoilRepairDialog d(db, id, "foil", stored);
        d.n_panel->setValue(120);
        modal.answer = QMessageBox::No;
        d.apply_button->click();
        ASSERT_EQ(modal.boxes.size(), 1u);
        EXPECT_EQ(modal.boxes[0],
                  "座標を直す|foil の座標を、直した物（120 点）へ置き換えます。よろしいですか？\n"
                  "（この翼型のこれまでの解析結果は、元の座標で計算した物のまま残ります）");
        EXPECT_EXACT(database::get_airfoil(db, id).second, stored);
        EXPECT_EQ(d.result(), QDialog::Rejected);

        modal.answer = QMessageBox::Yes;
        d.apply_button->click();
        ASSERT_EQ(modal.boxes.size(), 3u);
        EXPECT_EQ(modal.boxes[2], "座標を直しました|" + QString::fromStdString(d.report->summary()));
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EXACT(database::get_airfoil(db, id).second, d.after);  // the preview is what was stored
    }
    {
        // The airfoil went meanwhile: the error is shown and the dialog stays.
        AirfoilRepairDialog d(db, id, "foil", stored);
        database::delete_airfoil(db, id);
        d.apply_button->click();
        ASSERT_EQ(modal.boxes.size(), 5u);
        EXPECT_EQ(modal.boxes[4], "座標を直す|直せませんでした: 翼型が見つかりません: id=" + QString::number(id));
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
}

TEST_F(RepairDialogTest, SavesTheRepairedCoordinatesAsAFile) {
    ModalDriver modal;
    AirfoilRepairDialog d(db, std::nullopt, "  NACA 2412 ", foil);
    d.save_button->click();  // cancelled: nothing written, nothing said
    EXPECT_EQ(modal.proposed, std::vector<QString>{"NACA 2412_repaired.dat"});
    EXPECT_TRUE(modal.boxes.empty());

    const auto target = dir / "out.dat";
    modal.file = QString::fromStdString(target.string());
    d.save_button->click();
    EXPECT_EQ(halvane::testing::read_file(target), format_dat("NACA 2412", d.after));
    ASSERT_EQ(modal.boxes.size(), 1u);
    EXPECT_EQ(modal.boxes[0], "保存|保存しました:\n" + modal.file);

    AirfoilRepairDialog blank(db, std::nullopt, " ", foil);
    modal.file.clear();
    blank.save_button->click();
    EXPECT_EQ(modal.proposed.back(), "airfoil_repaired.dat");
}

// A save on a number typed and not entered: "1,50" nodes was read as 150,
// an emptied density ratio saved the contour of the ratio shown before. Each
// is told and nothing is written; the node count typed, not entered, is the
// one saved.
TEST_F(RepairDialogTest, ASaveOnANumberABoxCannotReadTellsIt) {
    ModalDriver modal;
    AirfoilRepairDialog d(db, std::nullopt, "NACA 2412", foil);
    const auto target = dir / "out.dat";
    modal.file = QString::fromStdString(target.string());
    type_over(d.n_panel, QStringLiteral("1,50"));
    d.save_button->click();
    ASSERT_EQ(modal.boxes.size(), 1u);
    EXPECT_TRUE(modal.boxes[0].startsWith(QStringLiteral("入力した数値を読めません|「1,50」は数値として読めません。")))
        << modal.boxes[0].toStdString();
    type_over(d.n_panel, QStringLiteral("150"));
    type_over(d.cterat, QString());
    d.save_button->click();
    ASSERT_EQ(modal.boxes.size(), 2u);
    EXPECT_TRUE(modal.boxes[1].startsWith(QStringLiteral("入力した数値を読めません|数値が入力されていません。")))
        << modal.boxes[1].toStdString();
    EXPECT_FALSE(std::filesystem::exists(target));
    type_over(d.cterat, QStringLiteral("0.15"));
    d.save_button->click();
    ASSERT_EQ(modal.boxes.size(), 3u);
    EXPECT_EQ(modal.boxes[2], "保存|保存しました:\n" + modal.file);
    EXPECT_EQ(d.n_panel->value(), 150);
    EXPECT_EQ(d.after.rows(), 150);
    EXPECT_EQ(halvane::testing::read_file(target), format_dat("NACA 2412", d.after));
}

TEST_F(RepairDialogTest, EnglishSaveBoxesKeepTheChosenPathAsTyped) {
    // Refused and saved, each box names the chosen file byte for byte and
    // says the rest in English.
    ModalDriver modal;
    AirfoilRepairDialog d(db, std::nullopt, "NACA 2412", foil);
    std::filesystem::create_directories(dir / "翼データ");
    const QString saved = QString::fromStdString((dir / "翼データ" / "機体.dat").string());
    const QString missing = QString::fromStdString((dir / "なし").string());
    const QString refused = missing + QStringLiteral("/機体.dat");
    set_current_language("en");
    for (const QString& path : {refused, saved}) {
        modal.file = path;
        d.save_button->click();
    }
    set_current_language("ja");
    ASSERT_EQ(modal.boxes.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(saved.toStdString()));
    for (size_t i = 0; i < 2; ++i) {
        const QString& path = i == 0 ? missing : saved;  // a refusal names the missing folder
        const QString text = modal.boxes[i].section('|', 1);
        EXPECT_TRUE(text.contains(path)) << text.toStdString();
        EXPECT_FALSE(contains_japanese(QString(text).remove(path).toStdString())) << text.toStdString();
    }
}

}  // namespace halvane
