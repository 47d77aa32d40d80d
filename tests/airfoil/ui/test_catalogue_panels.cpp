// The side panels of the catalogue window and its maintenance dialogs and
// artwork: filter values and their reset, the painted spin buttons, the
// engine panel's states, the byte-size text, the clean-up and archive-export
// dialogs, the icon and the splash image.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "airfoil/database.h"
#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/catalogue_dialogs.h"
#include "airfoil/ui/catalogue_panels.h"
#include "common/language.h"
#include "common/sqlite_db.h"
#include "modal_driver.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/image_checks.h"
#include "support/ui/installed_language.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/typing.h"

using namespace halvane;
using namespace halvane::airfoil_database_main;
using halvane::testing::colour_hits;
using halvane::testing::Enter;
using halvane::testing::Focus;
using halvane::testing::select_and_type;

TEST(FilterPanelTest, ValuesAndReset) {
    FilterPanel panel;
    FilterValues v = panel.values();
    EXPECT_EQ(v.query, "");
    EXPECT_FALSE(v.min_thickness || v.max_thickness || v.min_camber || v.max_camber);
    EXPECT_EQ(panel.tmin->text(), QStringLiteral("指定なし"));

    QSignalSpy changed(&panel, &FilterPanel::changed);
    panel.query->setText(QStringLiteral(" naca "));
    panel.tmin->setValue(5.0);
    panel.tmax->setValue(15.0);
    panel.cmin->setValue(100.0);  // a minimum at 100 bounds nothing
    panel.cmax->setValue(0.0);    // nor a maximum at 0
    EXPECT_EQ(changed.count(), 5);
    v = panel.values();
    EXPECT_EQ(v.query, " naca ");
    EXPECT_DOUBLE_EQ(*v.min_thickness, 0.05);
    EXPECT_DOUBLE_EQ(*v.max_thickness, 0.15);
    EXPECT_FALSE(v.min_camber);
    EXPECT_FALSE(v.max_camber);
    EXPECT_EQ(panel.cmax->text(), QStringLiteral("指定なし"));
    panel.tmin->setValue(12.34);
    EXPECT_DOUBLE_EQ(*panel.values().min_thickness, 0.1234);

    changed.clear();
    panel.clear();
    EXPECT_EQ(changed.count(), 5);
    changed.clear();
    panel.clear();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(panel.filter_labels.size(), 4u);
}

// An open bound reads whole in either language at the panel's width in the
// catalogue window: "Not Specified" was cut to "Specified", the opposite of
// what it says.
TEST(FilterPanelTest, OpenBoundsReadWholeInBothLanguages) {
    halvane::testing::InstalledLanguage language;
    for (const char* code : {"ja", "en"}) {
        SCOPED_TRACE(code);
        language.manager->set_language(QString::fromLatin1(code), false);
        FilterPanel panel;
        // As the catalogue window sizes it.
        panel.resize(std::clamp(panel.minimumSizeHint().width(), 220, 290), panel.sizeHint().height());
        panel.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(panel.tmin->text(), std::string(code) == "en" ? QStringLiteral("Not Specified") : QStringLiteral("指定なし"));
        for (QDoubleSpinBox* field : {panel.tmin, panel.cmin}) {
            const auto* edit = field->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            // The text keeps clear of the painted buttons (the edit's right margin).
            const int room = edit->contentsRect().width() - edit->textMargins().left() - edit->textMargins().right();
            EXPECT_LE(edit->fontMetrics().horizontalAdvance(field->text()) + 4, room);
        }
    }
}

TEST(SearchSpinBox, ButtonsStepAndSitInAColumn) {
    SearchDoubleSpinBox spin;
    EXPECT_EQ(spin.objectName(), QStringLiteral("airfoilSearchSpin"));
    EXPECT_EQ(spin.up_button->objectName(), QStringLiteral("airfoilSpinUp"));
    EXPECT_EQ(spin.up_button->accessibleName(), QStringLiteral("▲"));
    EXPECT_EQ(spin.buttonSymbols(), QAbstractSpinBox::NoButtons);
    spin.resize(200, 35);
    spin.show();
    EXPECT_EQ(spin.up_button->geometry(), QRect(169, 1, 30, 17));
    EXPECT_EQ(spin.down_button->geometry(), QRect(169, 18, 30, 16));
    spin.setRange(0, 100);
    spin.setValue(50);
    spin.up_button->click();
    EXPECT_EXACT(spin.value(), 51);
    spin.down_button->click();
    spin.down_button->click();
    EXPECT_EXACT(spin.value(), 49);

    // Either separator is the decimal one ("2,5" made a 25 % bound once, and
    // was refused later); a grouped number is refused, not read as another,
    // and the box goes back to the number it held before the typing, not the
    // "2" read before the separator.
    spin.setLocale(QLocale::c());
    for (const auto& [typed, value] :
         {std::pair{"2,500", 49.0}, std::pair{"2,5.5", 49.0}, std::pair{"2,5", 2.5}, std::pair{"2.5", 2.5}}) {
        SCOPED_TRACE(typed);
        select_and_type(&spin, QString::fromLatin1(typed), Focus::first, Enter::yes);
        EXPECT_NEAR(spin.value(), value, 1e-12);
        EXPECT_EQ(spin.text(), spin.textFromValue(spin.value()));
    }

    // The triangle is painted in the text colour, grey when disabled.
    spin.down_button->resize(30, 16);
    const QImage enabled = spin.up_button->grab().toImage();
    EXPECT_GT(colour_hits(enabled, QColor("#172033"), 10).count, 10);
    spin.setEnabled(false);
    const QImage disabled = spin.up_button->grab().toImage();
    EXPECT_EQ(colour_hits(disabled, QColor("#172033"), 10).count, 0);
    EXPECT_GT(colour_hits(disabled, QColor("#8993a2"), 10).count, 10);
}

TEST(SolverPanelTest, StatesOfTheEngines) {
    SolverPanel panel;
    EXPECT_EQ(panel.solver_key(), "xfoil");
    EXPECT_EQ(panel.combo->currentText(), QStringLiteral("XFOIL 6.99"));
    EXPECT_EQ(panel.status->text(), QStringLiteral("● 利用可能"));
    EXPECT_TRUE(panel.status->property("available").toBool());
    EXPECT_TRUE(panel.single->isEnabled() && panel.batch->isEnabled());
    EXPECT_TRUE(panel.capabilities->text().startsWith(QStringLiteral("対応:  ポーラー  ·  Cp分布")));

    QSignalSpy single(&panel, &SolverPanel::singleRequested);
    QSignalSpy batch(&panel, &SolverPanel::batchRequested);
    panel.single->click();
    panel.batch->click();
    EXPECT_EQ(single.count(), 1);
    EXPECT_EQ(batch.count(), 1);

    const auto choose = [&panel](const char* key) { panel.combo->setCurrentIndex(panel.combo->findData(QString::fromUtf8(key))); };
    choose("sato");
    EXPECT_EQ(panel.combo->currentText(), QStringLiteral("佐藤コード（JP版） 1966  （逆翼型設計）"));
    EXPECT_EQ(panel.status->text(), QStringLiteral("● 利用可能（「逆翼型設計」タブで実行）"));
    EXPECT_FALSE(panel.single->isEnabled() || panel.batch->isEnabled());
    panel.single->click();
    EXPECT_EQ(single.count(), 1);  // a disabled button emits nothing

    // The Moriya theory is built in.
    choose("moriya");
    EXPECT_EQ(panel.combo->currentText(), QStringLiteral("守屋コード 1937/1938/1941"));
    EXPECT_EQ(panel.status->text(), QStringLiteral("● 利用可能"));
    EXPECT_TRUE(panel.status->property("available").toBool());
    EXPECT_TRUE(panel.single->isEnabled());

    choose("theodorsen");
    EXPECT_TRUE(panel.status->property("available").toBool());
    EXPECT_TRUE(panel.single->isEnabled());
    EXPECT_EQ(panel.solver_key(), "theodorsen");
}

TEST(CatalogueDialogs, HumanBytes) {
    const std::pair<double, const char*> cases[] = {
        {0, "0.0 B"},          {1023, "1023.0 B"},          {1024, "1.0 KB"},
        {1536, "1.5 KB"},      {1048576, "1.0 MB"},         {1048575, "1024.0 KB"},
        {1099511627776.0 * 1024.0, "1024.0 TB"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(DatabaseCleanupDialog::human_bytes(n), text) << n;
}

// A catalogue of one airfoil with `runs` analysis runs; its airfoil's id.
static int64_t catalogue_with_runs(const std::filesystem::path& db, int runs) {
    const int64_t id = database::save_airfoil(db, "n", "n.dat", halvane::testing::naca4(0, 0, 12), "t");
    RunSettings cfg{1e6, 0, 9, 1, 1, 100, 0, 2, 1, 100};
    TheoryResult r;
    TheoryPoint p(0.0);
    p.values["CL"] = 0.1;
    r.points.push_back(p);
    for (int i = 0; i < runs; ++i) database::save_analysis(db, id, cfg, &r, "x", "", "T", "1");
    return id;
}

// Waits until the clean-up dialog shows the figures it reads on opening.
static void wait_for_figures(DatabaseCleanupDialog& d) {
    QSignalSpy shown(&d, &DatabaseCleanupDialog::statusRefreshed);
    ASSERT_TRUE(halvane::testing::pump_until([&] { return shown.count() > 0; }));
}

// The figures walk every stored run (0.3 s on 657 MB): the dialog opens at
// once with "…" in their place and the deletion off, and shows them when
// they come. Here a writer of another program holds the catalogue until the
// dialog is open, so the read cannot be over before it is.
TEST(CatalogueDialogs, CleanupOpensBeforeItsFiguresAreRead) {
    halvane::testing::TempDir dir;
    const auto db = dir / "airfoils.sqlite3";
    catalogue_with_runs(db, 3);
    sqlite::Connection other(db);
    other.exec("BEGIN EXCLUSIVE");
    DatabaseCleanupDialog d(db);
    QSignalSpy shown(&d, &DatabaseCleanupDialog::statusRefreshed);
    d.show();
    EXPECT_TRUE(d.status->text().startsWith(QStringLiteral("解析結果: … 件（ログ・Cp分布などのテキスト量 約…）\n"
                                                           "DBファイルサイズ: …（")))
        << d.status->text().toStdString();
    EXPECT_FALSE(d.delete_all_button->isEnabled());
    EXPECT_TRUE(d.vacuum_button->isEnabled());
    EXPECT_EQ(shown.count(), 0);
    other.exec("ROLLBACK");
    ASSERT_TRUE(halvane::testing::pump_until([&] { return shown.count() > 0; }));
    EXPECT_TRUE(d.status->text().startsWith(QStringLiteral("解析結果: 3 件（ログ・Cp分布などのテキスト量 約")))
        << d.status->text().toStdString();
    EXPECT_FALSE(d.status->text().contains(QStringLiteral("…")));
    EXPECT_TRUE(d.delete_all_button->isEnabled());
}

TEST(CatalogueDialogs, CleanupDeletesEveryRunAndCompacts) {
    halvane::testing::TempDir dir;
    const auto db = dir / "airfoils.sqlite3";
    const int64_t id = catalogue_with_runs(db, 3);

    halvane::testing::ModalDriver modal;
    DatabaseCleanupDialog d(db);
    wait_for_figures(d);
    EXPECT_TRUE(d.status->text().startsWith(QStringLiteral("解析結果: 3 件（ログ・Cp分布などのテキスト量 約")));
    EXPECT_TRUE(d.status->text().contains(QString::fromStdString("（" + db.string() + "）")));
    EXPECT_TRUE(d.delete_all_button->isEnabled());

    modal.answer = QMessageBox::No;
    d.delete_all_button->click();
    EXPECT_EQ(database::count_analysis_runs(db), 3);
    modal.answer = QMessageBox::Yes;
    d.delete_all_button->click();
    EXPECT_EQ(database::count_analysis_runs(db), 0);
    EXPECT_FALSE(d.delete_all_button->isEnabled());
    ASSERT_EQ(modal.boxes.size(), 3u);
    EXPECT_EQ(modal.boxes[2], QStringLiteral("解析結果を全削除|3 件を削除しました。\n"
                                             "ファイルサイズを縮めるには続けて「VACUUM実行」を行ってください。"));
    EXPECT_TRUE(database::get_airfoil(db, id).first.has_value());  // the airfoil stays

    d.vacuum_button->click();
    ASSERT_EQ(modal.boxes.size(), 4u);
    EXPECT_TRUE(modal.boxes[3].startsWith(QStringLiteral("VACUUM完了|")));
    EXPECT_TRUE(modal.boxes[3].endsWith(QStringLiteral(" に縮小しました。")));
    EXPECT_TRUE(d.vacuum_button->isEnabled());
}

// The clean-up asks and tells through the prompts it is given (its window
// hands it its own): unanswered the runs stay, Yes deletes them.
TEST(CatalogueDialogs, CleanupAsksThroughItsPrompts) {
    halvane::testing::TempDir dir;
    const auto db = dir / "airfoils.sqlite3";
    catalogue_with_runs(db, 3);
    halvane::testing::ScriptedPrompts prompts;
    DatabaseCleanupDialog d(db);
    wait_for_figures(d);
    d.prompts = &prompts;
    d.delete_all_button->click();
    EXPECT_EQ(database::count_analysis_runs(db), 3);
    prompts.answers = {QMessageBox::Yes};
    d.delete_all_button->click();
    EXPECT_EQ(database::count_analysis_runs(db), 0);
    ASSERT_EQ(prompts.shown.size(), 3) << prompts.shown.join("\n#").toStdString();
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("解析結果を全削除|全翼型の解析結果 3 件をすべて削除します。")));
    EXPECT_EQ(prompts.shown[1], prompts.shown[0]);
    EXPECT_EQ(prompts.shown[2], QStringLiteral("解析結果を全削除|3 件を削除しました。\n"
                                               "ファイルサイズを縮めるには続けて「VACUUM実行」を行ってください。"));
    d.vacuum_button->click();
    ASSERT_EQ(prompts.shown.size(), 4);
    EXPECT_TRUE(prompts.shown[3].startsWith(QStringLiteral("VACUUM完了|"))) << prompts.shown[3].toStdString();
}

// Deleting every run and VACUUM take seconds on a catalogue of some hundred
// megabytes (3.4 s and 4.4 s on 313 MB): each runs off the GUI thread behind
// a busy dialog that is up, with the windows served, while the store
// operation is held up; the report comes once it has ended. Another thread
// holds the catalogue's write lock until the busy dialog has been seen (or
// the limit of a wait has passed, when the operation would block the GUI
// thread).
TEST(CatalogueDialogs, CleanupWorksOffTheGuiThread) {
    halvane::testing::TempDir dir;
    const auto db = dir / "airfoils.sqlite3";
    catalogue_with_runs(db, 3);
    halvane::testing::ModalDriver modal;
    DatabaseCleanupDialog d(db);
    wait_for_figures(d);
    d.show();
    const std::pair<QPushButton*, QString> steps[] = {
        {d.delete_all_button, QStringLiteral("解析結果を削除しています…")},
        {d.vacuum_button, QStringLiteral("データベースファイルを圧縮しています…")},
    };
    for (const auto& [button, label] : steps) {
        SCOPED_TRACE(label.toStdString());
        std::mutex m;
        std::condition_variable cv;
        bool locked = false, seen = false;
        std::thread holder([&] {
            std::lock_guard write(database::WRITE_LOCK);
            std::unique_lock lock(m);
            locked = true;
            cv.notify_all();
            cv.wait_for(lock, halvane::testing::EVENTUAL, [&] { return seen; });
        });
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return locked; });
        }
        QString shown;
        bool buttons_off = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* busy = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (!busy || !busy->isVisible()) return;
            shown = busy->labelText();
            buttons_off = !d.delete_all_button->isEnabled() && !d.vacuum_button->isEnabled();
            d.reject();  // Escape while it runs keeps the dialog
            std::lock_guard lock(m);
            seen = true;
            cv.notify_all();
        });
        watch.start(5);
        button->click();
        watch.stop();
        holder.join();
        EXPECT_EQ(shown, label);
        EXPECT_TRUE(buttons_off);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.vacuum_button->isEnabled());
    }
    EXPECT_EQ(database::count_analysis_runs(db), 0);
    ASSERT_EQ(modal.boxes.size(), 3u);
    EXPECT_TRUE(modal.boxes[1].startsWith(QStringLiteral("解析結果を全削除|3 件を削除しました。")));
    EXPECT_TRUE(modal.boxes[2].startsWith(QStringLiteral("VACUUM完了|")));
    EXPECT_EQ(english_form("解析結果を削除しています…"), "Deleting the analysis results…");
    EXPECT_EQ(english_form("データベースファイルを圧縮しています…"), "Compacting the database file…");
}

// A run that a batch still running stores while the question is open is not
// among the runs listed to the user and stays.
TEST(CatalogueDialogs, CleanupDeletesOnlyTheRunsItListed) {
    halvane::testing::TempDir dir;
    const auto db = dir / "airfoils.sqlite3";
    const int64_t id = catalogue_with_runs(db, 2);
    const int64_t first_late = database::analysis_run_keys(db).back().id + 1;

    halvane::testing::ModalDriver modal;
    modal.answer = QMessageBox::Yes;
    DatabaseCleanupDialog d(db);
    wait_for_figures(d);
    modal.while_open = [&] {
        if (modal.boxes.size() != 1) return;
        RunSettings cfg{2e5, 0, 9, 1, 1, 100, 0, 2, 1, 100};
        TheoryResult r;
        r.points.emplace_back(1.0);
        database::save_analysis(db, id, cfg, &r, "x", "", "T", "1");
    };
    d.delete_all_button->click();
    ASSERT_EQ(modal.boxes.size(), 2u);
    EXPECT_TRUE(modal.boxes[0].contains(QStringLiteral("全翼型の解析結果 2 件をすべて削除します。")));
    EXPECT_TRUE(modal.boxes[1].startsWith(QStringLiteral("解析結果を全削除|2 件を削除しました。")));
    const auto left = database::analysis_run_keys(db);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_GE(left[0].id, first_late);
}

// While the question is open another copy of the program deletes two of
// the runs counted and stores one, which takes the newest counted run's id
// again: that run stays, and the result says what was not as counted.
TEST(CatalogueDialogs, CleanupLeavesARunStoredUnderTheIdOfACountedOne) {
    halvane::testing::TempDir dir;
    const auto db = dir / "airfoils.sqlite3";
    const int64_t id = catalogue_with_runs(db, 3);
    sqlite::Connection(db).exec("UPDATE analysis_runs SET created_at='2026-12-01 10:00:00'");
    const auto counted = database::analysis_run_keys(db);

    halvane::testing::ModalDriver modal;
    modal.answer = QMessageBox::Yes;
    DatabaseCleanupDialog d(db);
    wait_for_figures(d);
    int64_t stored = 0;
    modal.while_open = [&] {
        if (modal.boxes.size() != 1) return;
        database::delete_analysis_run(db, counted[0].id);
        database::delete_analysis_run(db, counted[2].id);
        RunSettings cfg{2e5, 0, 9, 1, 1, 100, 0, 2, 1, 100};
        TheoryResult r;
        r.points.emplace_back(1.0);
        stored = database::save_analysis(db, id, cfg, &r, "x", "", "T", "1");
    };
    d.delete_all_button->click();
    ASSERT_EQ(stored, counted[2].id);
    ASSERT_EQ(modal.boxes.size(), 2u);
    EXPECT_EQ(modal.boxes[1], QStringLiteral("解析結果を全削除|1 件を削除しました。\n"
                                             "表示した 3 件のうち 2 件は、その間に削除されていました。\n"
                                             "表示した後に保存された 1 件は削除していません。\n"
                                             "ファイルサイズを縮めるには続けて「VACUUM実行」を行ってください。"));
    const auto left = database::analysis_run_keys(db);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, stored);
    EXPECT_EQ(database::get_analysis_run(db, stored).second.size(), 1u);
}

// A catalogue that another connection holds for writing: the deletion and
// the compaction fail with a message and change nothing; the failure does
// not leave the button's slot.
TEST(CatalogueDialogs, CleanupOfALockedCatalogueIsRefusedWithAMessage) {
    halvane::testing::TempDir dir;
    const auto db = dir / "airfoils.sqlite3";
    catalogue_with_runs(db, 1);

    halvane::testing::ModalDriver modal;
    modal.answer = QMessageBox::Yes;
    DatabaseCleanupDialog d(db);
    wait_for_figures(d);
    sqlite::Connection other(db);
    other.exec("BEGIN IMMEDIATE");
    EXPECT_NO_THROW(d.delete_all_button->click());
    ASSERT_EQ(modal.boxes.size(), 2u);  // the question, then the failure
    EXPECT_TRUE(modal.boxes[1].startsWith(QStringLiteral("解析結果を全削除|処理中にエラーが起きたため、中断しました。詳細: ")))
        << modal.boxes[1].toStdString();
    EXPECT_NO_THROW(d.vacuum_button->click());
    ASSERT_EQ(modal.boxes.size(), 3u);
    EXPECT_TRUE(modal.boxes[2].startsWith(QStringLiteral("VACUUM|処理中にエラーが起きたため、中断しました。詳細: ")))
        << modal.boxes[2].toStdString();
    other.exec("ROLLBACK");
    EXPECT_EQ(database::count_analysis_runs(db), 1);

    // Held for itself alone (a commit or VACUUM of another program), the
    // catalogue cannot even be read: the dialog opens saying so, and the
    // deletion, still offered, fails with a message. Each read waits out the
    // store's busy time first.
    other.exec("BEGIN EXCLUSIVE");
    DatabaseCleanupDialog held(db);
    wait_for_figures(held);
    EXPECT_TRUE(held.status->text().startsWith(QStringLiteral("翼型データベースを読めませんでした: ")))
        << held.status->text().toStdString();
    ASSERT_TRUE(held.delete_all_button->isEnabled());
    EXPECT_NO_THROW(held.delete_all_button->click());
    ASSERT_EQ(modal.boxes.size(), 4u);
    EXPECT_TRUE(modal.boxes[3].startsWith(QStringLiteral("解析結果を全削除|処理中にエラーが起きたため、中断しました。詳細: ")))
        << modal.boxes[3].toStdString();
    other.exec("ROLLBACK");
    EXPECT_EQ(database::count_analysis_runs(db), 1);
}

TEST(CatalogueDialogs, ArchiveExportChoices) {
    std::map<std::string, long long> counts = {{"runs", 1234567}, {"points", 10}, {"cp_points", 4},
                                               {"used_airfoils", 2}, {"own_airfoils", 0}, {"aircraft", 0},
                                               {"propellers", 0},   {"flights", 3},  {"autocalc", 0}};
    ArchiveExportDialog d(counts, "0.05");
    ASSERT_EQ(d.section_boxes.size(), 5u);
    EXPECT_EQ(d.section_boxes[0].first, SECTION_ANALYSES);
    EXPECT_EQ(d.section_boxes[0].second->text(),
              QStringLiteral("翼型の解析結果  1,234,567 件（計算点 10、うち Cp 分布あり 4）\n"
                             "\u3000\u3000＋ 翼型 2 件（解析に使ったもの） / 自分で作った翼型 0 件"));
    EXPECT_EQ(d.section_boxes[3].second->text(),
              QStringLiteral("シミュレーションの飛行記録  3 件（再生用時系列 0 サンプル）"));
    for (const auto& [key, box] : d.section_boxes) EXPECT_TRUE(box->isChecked() && box->isEnabled()) << key;
    EXPECT_EQ(d.sections().size(), 5u);
    EXPECT_TRUE(d.cp->isChecked());
    EXPECT_FALSE(d.all_airfoils->isChecked());
    EXPECT_TRUE(d.findChild<QLabel*>()->text().endsWith(QStringLiteral("（この版 0.05 で作ったことを書庫に記録します）")));

    d.section_boxes[0].second->setChecked(false);
    EXPECT_FALSE(d.cp->isEnabled());
    EXPECT_FALSE(d.all_airfoils->isEnabled());
    EXPECT_TRUE(d.cp->isChecked());
    d.section_boxes[0].second->setChecked(true);
    EXPECT_TRUE(d.cp->isEnabled());
    for (const auto& [key, box] : d.section_boxes) box->setChecked(false);
    EXPECT_TRUE(d.sections().empty());
    EXPECT_EQ(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->text(), QStringLiteral("保存先を選ぶ…"));

    ArchiveExportDialog no_version(counts, "");
    EXPECT_TRUE(no_version.findChild<QLabel*>()->text().endsWith(QStringLiteral("同じファイルを二度読み込んでも増えません。")));
}

TEST(CatalogueArtwork, IconAndSplash) {
    const QImage icon = make_icon().pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(icon.size(), QSize(64, 64));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(63, 63)), 0);
    // The outline's light line crosses the middle row from nose to tail.
    EXPECT_GT(colour_hits(icon, QColor(245, 248, 255), 30).count, 40);
    const QImage splash = splash_pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(splash.size(), QSize(560, 300));
    for (int y = 0; y < splash.height(); y += 7) {
        for (int x = 0; x < splash.width(); x += 7) ASSERT_EQ(qAlpha(splash.pixel(x, y)), 255);
    }
    // The gradient runs from BG_TOP at the top edge to BG_BOTTOM at the bottom.
    EXPECT_LT(colour_hits(splash.copy(0, 0, 20, 2), BG_TOP, 12).count, 41);
    EXPECT_GT(colour_hits(splash.copy(0, 0, 20, 2), BG_TOP, 12).count, 30);
    EXPECT_GT(colour_hits(splash.copy(0, 298, 20, 2), BG_BOTTOM, 12).count, 30);
}
