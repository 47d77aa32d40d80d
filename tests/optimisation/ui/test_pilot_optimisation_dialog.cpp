// The pilot optimisation window: its aircraft list and estimate, refused
// starts, a run handed to the status bar on closing and taken back on
// reopening with its own settings, the unsaved result and saving it.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "aircraft/aircraft_db.h"
#include "aircraft/aircraft_spec.h"
#include "common/data_location.h"
#include "common/language.h"
#include "common/sqlite_db.h"
#include "common/ui/job_guard.h"
#include "common/ui/language_manager.h"
#include "optimisation/ui/pilot_indicator.h"
#include "optimisation/ui/pilot_optimisation_dialog.h"
#include "pilot_window_test.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/pilot_optimisation_dialog_access.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/typing.h"

namespace halvane::pilot_ga {
namespace {

using Access = PilotOptimisationDialogTestAccess;
using testing::pump_until;
using testing::type_over;

class PilotDialog : public PilotWindowTest {
protected:

    std::unique_ptr<PilotOptimisationDialog> dialog(const std::string& kind = "glider") {
        return std::make_unique<PilotOptimisationDialog>(&window, kind, std::nullopt, std::nullopt, &prompts);
    }
    // Short flights and a small population (a larger one keeps a run going
    // for a while).
    static void small(PilotOptimisationDialog& d, int generations, int population = 4) {
        d.time_max->setValue(5.0);
        d.time_step->setValue(0.05);
        d.population->setValue(population);
        d.elite->setValue(1);
        d.generations->setValue(generations);
    }
    sqlite::Connection store(const char* file) { return sqlite::Connection(stores / file); }

};

TEST_F(PilotDialog, ListsTheKindsAircraftWithStoredParametersAndTheEstimate) {
    auto hpa = dialog("hpa");
    EXPECT_EQ(hpa->kind_box->currentText(), QStringLiteral("人力プロペラ機"));
    const auto rows = aircraft_db::AircraftDB("hpa").list();
    ASSERT_EQ(hpa->aircraft_box->count(), static_cast<int>(rows.size()));
    EXPECT_EQ(hpa->aircraft_box->currentData().toLongLong(), *rows.front().integer("id"));
    EXPECT_TRUE(hpa->aircraft_info->text().startsWith(QStringLiteral("翼幅 ")));
    EXPECT_EQ(hpa->table->item(0, 1)->text(), QStringLiteral("0.0000"));
    EXPECT_EQ(hpa->table->item(20, 2)->text(), QStringLiteral("-"));
    EXPECT_DOUBLE_EQ(hpa->time_max->singleStep(), 1.0);
    EXPECT_DOUBLE_EQ(hpa->launch_height->singleStep(), 0.1);
    EXPECT_DOUBLE_EQ(hpa->time_step->singleStep(), 0.001);
    EXPECT_EQ(hpa->mutation_gene->suffix(), QString());
    EXPECT_EQ(hpa->wind->suffix(), QStringLiteral(" m/s"));
    hpa->workers->setValue(8);
    EXPECT_EQ(hpa->estimate->text(),
              QStringLiteral("評価回数 5,490 回(エリートは再評価しない) / 8 並列。1 本 5 秒なら 約 57 分。"
                             "開始すると実測から残り時間を表示します。"));

    // Stored parameters show in column 1; another kind lists its own rows.
    aircraft_db::AircraftDB gliders("glider");
    const int64_t id = *gliders.list().front().integer("id");
    std::vector<double> genome(21, 0.0);
    genome[3] = 1.25;
    gliders.save_ziri6_genome(id, genome);
    auto other = dialog("nonsense");
    EXPECT_EQ(other->kind_box->currentText(), QStringLiteral("グライダー"));
    EXPECT_EQ(other->aircraft_box->currentData().toLongLong(), id);
    EXPECT_EQ(other->table->item(3, 1)->text(), QStringLiteral("1.2500"));
    other->kind_box->setCurrentIndex(1);
    EXPECT_EQ(other->kind(), "hpa");
    EXPECT_EQ(other->table->item(3, 1)->text(), QStringLiteral("0.0000"));
    other->reject();
    EXPECT_EQ(indicator(false), nullptr) << "closing without a run makes no indicator";
}

TEST_F(PilotDialog, InEnglishTheStoredAircraftAreListedByTheirNamesAsTyped) {
    // A name of the user's made of words the phrase tables hold stays as
    // typed.
    aircraft_db::AircraftDB("glider").save("主翼改", aircraft::glider_airframe(), {}, "");
    LanguageManager* manager = LanguageManager::install(qApp);
    manager->set_language("en", false);
    auto d = dialog("glider");
    d->show();
    QCoreApplication::processEvents();
    QStringList listed;
    for (int i = 0; i < d->aircraft_box->count(); ++i) listed << d->aircraft_box->itemText(i);
    d->reject();
    manager->set_language("ja", false);
    delete manager;
    EXPECT_TRUE(listed.contains(QStringLiteral("主翼改"))) << listed.join(" | ").toStdString();
    // The program's own names of the stored examples follow the language.
    for (const QString& name : listed) {
        if (name != QStringLiteral("主翼改")) {
            EXPECT_FALSE(contains_japanese(name.toStdString())) << name.toStdString();
        }
    }
}

// English on screen for the life of the object, Japanese again after.
struct InEnglish {
    LanguageManager* manager = LanguageManager::install(qApp);
    InEnglish() { manager->set_language("en", false); }
    ~InEnglish() {
        manager->set_language("ja", false);
        delete manager;
    }
};

// The window's status line, the indicator's progress and the status-bar
// messages name the run's aircraft: in English a stored name made of words
// the phrase tables hold stays as typed, and the texts that stay on screen
// turn Japanese again with the language.
TEST_F(PilotDialog, InEnglishTheRunsTextsNameTheStoredAircraftAsTyped) {
    const QString name = QStringLiteral("主翼改");
    aircraft_db::AircraftDB("glider").save(name.toStdString(), aircraft::glider_airframe(), {}, "");
    const InEnglish language;
    const auto english = [&](const QString& text) {
        QString rest = text;
        rest.remove(name);
        return text.contains(name) && !text.contains(QStringLiteral("Details")) &&
               !contains_japanese(rest.toStdString());
    };
    const auto open = [&] {
        auto d = dialog();
        d->aircraft_box->setCurrentIndex(d->aircraft_box->findText(name));
        return d;
    };

    // A long run handed to the status bar and taken back.
    auto first = open();
    small(*first, 500, 40);
    first->start_button->click();
    OptimizeWorker* run = first->worker();
    ASSERT_NE(run, nullptr);
    first->reject();
    StatusIndicator* bar = indicator(false);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(pump_until([&] { return run->evaluations_done() > 0; }));
    EXPECT_TRUE(english(bar->label->text())) << bar->label->text().toStdString();
    language.manager->set_language("ja", false);
    EXPECT_TRUE(bar->label->text().startsWith(QStringLiteral("GA最適化 — 「主翼改」 "))) << bar->label->text().toStdString();
    language.manager->set_language("en", false);
    EXPECT_TRUE(english(bar->label->text())) << bar->label->text().toStdString();
    first.reset();
    auto second = open();
    EXPECT_TRUE(english(second->status->text())) << second->status->text().toStdString();
    EXPECT_TRUE(second->status->text().contains(
        QStringLiteral("Reattached to the GA optimization running in the background (\"主翼改\")")))
        << second->status->text().toStdString();
    language.manager->set_language("ja", false);
    EXPECT_TRUE(second->status->text().contains(QStringLiteral("バックグラウンドで実行中の GA最適化につなぎ直しました(「主翼改」)")))
        << second->status->text().toStdString();
    language.manager->set_language("en", false);
    second->stop_button->click();
    ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }));
    second->reject();
    second.reset();

    // A short run that ends in the status bar, then shown unsaved and saved.
    auto third = open();
    small(*third, 2);
    third->start_button->click();
    third->reject();
    third.reset();
    ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }));
    const QString announced = window.statusBar()->currentMessage();
    EXPECT_TRUE(english(announced)) << announced.toStdString();
    auto fourth = open();
    EXPECT_TRUE(english(fourth->status->text())) << fourth->status->text().toStdString();
    fourth->save_button->click();
    EXPECT_TRUE(english(fourth->status->text())) << fourth->status->text().toStdString();
    language.manager->set_language("ja", false);
    EXPECT_EQ(fourth->status->text(), QStringLiteral("機体データベースへ保存しました: 主翼改"));
    fourth->reject();
}

// The modelled airframe has no stored name: the run carries the program's
// own stand-in for it, which reads in the language on show like the texts
// around it (it was left in Japanese in English).
TEST_F(PilotDialog, InEnglishARunOfTheModelledAirframeNamesItInEnglish) {
    aircraft_db::AircraftDB("hpa");
    store("hpa.db").exec("DELETE FROM aircraft");
    const InEnglish language;
    auto d = std::make_unique<PilotOptimisationDialog>(&window, "hpa", aircraft::glider_airframe(), std::nullopt,
                                                       &prompts);
    small(*d, 2);
    d->start_button->click();
    d->reject();
    d.reset();
    ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }));
    const QString announced = window.statusBar()->currentMessage();
    EXPECT_TRUE(announced.contains(QStringLiteral("(aircraft being modeled)"))) << announced.toStdString();
    EXPECT_FALSE(contains_japanese(announced.toStdString())) << announced.toStdString();
    // Nor does it offer a save that the window cannot make: it has no row.
    EXPECT_FALSE(announced.contains(QStringLiteral("save"), Qt::CaseInsensitive)) << announced.toStdString();
}

// Stored parameters that cannot be read are said to be unreadable, naming
// the column, instead of turning into a start from zeros without a word.
TEST_F(PilotDialog, UnreadableStoredParametersAreSaidSo) {
    aircraft_db::AircraftDB gliders("glider");
    const auto rows = gliders.list();
    ASSERT_GE(rows.size(), 2u);
    const int64_t damaged = *rows[0].integer("id"), fine = *rows[1].integer("id");
    gliders.save_ziri6_genome(fine, std::vector<double>(21, 0.5));
    // The damaged row stays the newest, the one the dialog shows first, even
    // when the clock passed a second since the rows were stored and the save
    // above made `fine` newer.
    store("glider.db")
        .prepare("UPDATE aircraft SET ziri6_genome_json = ?, updated_at = '9999-12-31 23:59:59' WHERE id = ?")
        .bind_all(std::string("[1, 2]"), damaged)
        .run();

    auto d = dialog();
    ASSERT_EQ(d->aircraft_box->currentData().toLongLong(), damaged);
    EXPECT_TRUE(d->status->text().contains(QStringLiteral("ziri6_genome_json"))) << d->status->text().toStdString();
    EXPECT_TRUE(d->status->text().contains(QStringLiteral("読めません"))) << d->status->text().toStdString();
    EXPECT_EQ(d->table->item(0, 1)->text(), QStringLiteral("0.0000"));
    halvane::set_current_language(halvane::LANG_EN);
    const std::string english = halvane::tr(d->status->text().toStdString());
    halvane::set_current_language(halvane::LANG_JA);
    EXPECT_NE(english.find("ziri6_genome_json"), std::string::npos) << english;
    EXPECT_FALSE(halvane::contains_japanese(english)) << english;

    d->aircraft_box->setCurrentIndex(d->aircraft_box->findData(QVariant::fromValue<qlonglong>(fine)));
    EXPECT_EQ(d->table->item(0, 1)->text(), QStringLiteral("0.5000"));
    EXPECT_EQ(d->status->text(), QStringLiteral("機体を選んで「最適化を開始」を押してください。"));
    d->reject();
}

// A chosen stored aircraft whose store cannot be read when the run starts
// refuses the start with the store's message: taken as no row, the run flew
// the modelled airframe in place of the chosen one without a word. Choosing
// a row then says the same, and the file is left as it was.
TEST_F(PilotDialog, AChosenAircraftWhoseStoreCannotBeReadRefusesTheStart) {
    auto d = std::make_unique<PilotOptimisationDialog>(&window, "glider", aircraft::glider_airframe(), std::nullopt,
                                                       &prompts);
    ASSERT_GE(d->aircraft_box->count(), 2);
    ASSERT_TRUE(d->aircraft_box->currentData().isValid());
    small(*d, 2);
    const std::filesystem::path file = stores / "glider.db";
    const std::string noise(halvane::testing::read_file(file).size(), '\x5a');
    halvane::testing::write_file(file, noise);
    d->start_button->click();
    EXPECT_EQ(pending_run(), nullptr);
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_TRUE(prompts.shown.back().startsWith(QStringLiteral("GA最適化|"))) << prompts.shown.back().toStdString();
    EXPECT_TRUE(prompts.shown.back().contains(QString::fromStdString(file.string()))) << prompts.shown.back().toStdString();
    d->aircraft_box->setCurrentIndex(1);
    EXPECT_TRUE(d->aircraft_info->text().startsWith(QStringLiteral("機体データベースを開けません: ")))
        << d->aircraft_info->text().toStdString();
    EXPECT_TRUE(d->status->text().contains(QString::fromStdString(file.string()))) << d->status->text().toStdString();
    EXPECT_EQ(halvane::testing::read_file(file), noise);
    d->reject();
}

TEST_F(PilotDialog, TheParameterTableTakesNoTypedValues) {
    // What is saved is the genome the run returned, never the table: a cell
    // that took a typed value would show a parameter the save then drops.
    auto d = dialog();
    EXPECT_EQ(d->table->editTriggers(), QAbstractItemView::NoEditTriggers);
    for (int column = 0; column < d->table->columnCount(); ++column) {
        d->table->setCurrentCell(3, column);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
        QApplication::sendEvent(d->table, &press);
        EXPECT_EQ(d->table->viewport()->findChild<QLineEdit*>(), nullptr) << "column " << column;
    }
}

// A start on a number typed and not entered: a population "1,2" was read as
// 12, an emptied elite count searched with the count shown before. Each is
// told and nothing starts; the numbers typed again, not entered, start.
TEST_F(PilotDialog, AStartOnANumberABoxCannotReadIsToldAndStartsNothing) {
    auto d = dialog();
    small(*d, 1);
    type_over(d->population, QStringLiteral("1,2"));
    d->start_button->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("入力した数値を読めません|「")) &&
                prompts.shown[0].contains(QStringLiteral("1,2")))
        << prompts.shown[0].toStdString();
    EXPECT_EQ(pending_run(), nullptr);
    type_over(d->population, QStringLiteral("6"));
    type_over(d->elite, QString());
    d->start_button->click();
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_TRUE(prompts.shown[1].startsWith(QStringLiteral("入力した数値を読めません|数値が入力されていません。")))
        << prompts.shown[1].toStdString();
    EXPECT_EQ(pending_run(), nullptr);
    type_over(d->elite, QStringLiteral("2"));
    d->start_button->click();
    EXPECT_NE(pending_run(), nullptr) << prompts.shown.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(d->population->value(), 6);
    EXPECT_EQ(d->elite->value(), 2);
}

TEST_F(PilotDialog, RefusedStartsSayWhyAndRegisterNothing) {
    auto d = dialog();
    d->elite->setValue(30);
    d->population->setValue(30);
    d->start_button->click();
    // Another heavy job: the shared refusal box, closed as soon as it shows.
    QThread search;
    search.start();
    active_searches().add(&search);
    QString refusal;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            refusal = box->windowTitle() + "|" + box->text();
            box->accept();
        }
    });
    closer.start(10);
    d->population->setValue(31);
    d->start_button->click();
    closer.stop();
    active_searches().remove(&search);
    search.quit();
    search.wait();
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("ほかの計算が実行中です|「翼型自動選定＋最大飛距離 探索(GA探索)」が実行中です。")))
        << refusal.toStdString();

    // No aircraft: an empty store of the other kind and nothing handed over.
    store("hpa.db").exec("DELETE FROM aircraft");
    d->kind_box->setCurrentIndex(1);
    EXPECT_EQ(d->aircraft_info->text(), QStringLiteral("機体がありません。"));
    d->start_button->click();
    EXPECT_EQ(prompts.shown, QStringList({QStringLiteral("GA最適化|エリート数は個体数より少なくしてください。"),
                                          QStringLiteral("GA最適化|機体データベースに機体がありません。")}));
    EXPECT_EQ(pending_run(), nullptr);
    EXPECT_TRUE(d->start_button->isEnabled());
    EXPECT_EQ(d->table->item(0, 1)->text(), QStringLiteral("0.0000"));

    // A second run while one is pending.
    d->kind_box->setCurrentIndex(0);
    small(*d, 500, 40);
    d->start_button->click();
    ASSERT_NE(pending_run(), nullptr);
    Access::start(*d);
    EXPECT_EQ(prompts.shown.back(),
              QStringLiteral("GA最適化|GA最適化がすでに実行中です。終わるか停止してから始めてください。"));
}

TEST_F(PilotDialog, ClosingHandsTheRunToTheStatusBarAndReopeningTakesItBackWithItsSettings) {
    auto first = dialog();
    small(*first, 500, 40);
    first->gene_mode->setCurrentIndex(1);
    first->crossover->setCurrentIndex(1);
    first->workers->setValue(4);
    first->start_button->click();
    OptimizeWorker* run = first->worker();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->owner(), first.get());
    EXPECT_EQ(run->context.kind, "glider");
    EXPECT_EQ(run->context.generations, 500);
    // The worker flies the reference; its result comes through the owner.
    EXPECT_FALSE(first->baseline_distance());
    EXPECT_FALSE(run->context.baseline);
    ASSERT_TRUE(pump_until([&] { return first->baseline_distance().has_value(); }));
    EXPECT_EXACT(run->context.baseline, first->baseline_distance());
    EXPECT_TRUE(Access::estimate_note(*first).startsWith(QStringLiteral("概算 ")));
    EXPECT_TRUE(Access::estimate_note(*first).contains(QStringLiteral("(基準飛行 1 本 ")));
    EXPECT_FALSE(first->start_button->isEnabled());
    EXPECT_TRUE(first->stop_button->isEnabled());

    first->reject();
    EXPECT_EQ(first->worker(), nullptr);
    StatusIndicator* bar = indicator(false);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(window.findChild<StatusIndicator*>(QString::fromLatin1(INDICATOR_NAME)), bar);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(run->owner(), bar);
    EXPECT_TRUE(bar->label->text().startsWith(QStringLiteral("GA最適化 — ")));
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("GA最適化はバックグラウンドで続けます。終わったら結果をお知らせします"));
    first.reset();
    ASSERT_TRUE(pump_until([&] { return run->evaluations_done() > 0; }));

    auto second = dialog("hpa");
    EXPECT_EQ(second->worker(), run);
    EXPECT_EQ(run->owner(), second.get());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(second->kind(), "glider");
    EXPECT_EQ(second->gene_mode->currentData().toString(), QStringLiteral("blog17"));
    EXPECT_EQ(second->crossover->currentData().toString(), QStringLiteral("uniform"));
    EXPECT_EQ(second->workers->value(), 4);
    EXPECT_EQ(second->generations->value(), 500);
    EXPECT_DOUBLE_EQ(second->time_max->value(), 5.0);
    EXPECT_LE(second->progress->value(), run->evaluations_total);
    EXPECT_TRUE(second->status->text().contains(QStringLiteral("バックグラウンドで実行中の GA最適化につなぎ直しました")));

    second->stop_button->click();
    EXPECT_EQ(second->status->text(), QStringLiteral("停止を要求しました…"));
    ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }));
    EXPECT_EQ(second->status->text(), QStringLiteral("GA最適化: 停止しました"));
    EXPECT_TRUE(second->start_button->isEnabled());
    EXPECT_FALSE(last_result());
    second->reject();
    EXPECT_FALSE(bar->isVisible()) << "a window without a run hands nothing over";
}

TEST_F(PilotDialog, AStopAskedInTheWindowFollowsTheRunToTheStatusBar) {
    auto d = dialog();
    small(*d, 500, 40);
    d->start_button->click();
    d->stop_button->click();
    EXPECT_EQ(d->status->text(), QStringLiteral("停止を要求しました…"));
    EXPECT_FALSE(d->stop_button->isEnabled());
    d->reject();
    StatusIndicator* bar = indicator(false);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->label->text(), QStringLiteral("GA最適化 — 停止処理中…"));
    EXPECT_FALSE(bar->stop_button->isEnabled());
    ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("GA最適化: 停止しました"));
    EXPECT_FALSE(bar->isVisible());
    bar->stop_button->setEnabled(true);
    bar->show();
    bar->stop_button->click();  // with no run it only hides
    EXPECT_FALSE(bar->isVisible());
}

// The status bar's own stop button ends a run handed to it: the run says it
// stopped and leaves no result to offer or save.
TEST_F(PilotDialog, TheStatusBarsStopEndsABackgroundRunWithNoResult) {
    auto d = dialog();
    small(*d, 500, 40);
    d->start_button->click();
    ASSERT_NE(d->worker(), nullptr);
    d->reject();
    d.reset();
    StatusIndicator* bar = indicator(false);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->stop_button->isEnabled());
    bar->stop_button->click();
    EXPECT_FALSE(bar->stop_button->isEnabled());
    EXPECT_EQ(bar->label->text(), QStringLiteral("GA最適化 — 停止処理中…"));
    ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("GA最適化: 停止しました"));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(last_result());
}

TEST_F(PilotDialog, AFinishedRunWithItsCompletionQueuedIsReattachedShownAndSaved) {
    auto first = dialog();
    small(*first, 2);
    const int64_t id = first->aircraft_box->currentData().toLongLong();
    first->start_button->click();
    OptimizeWorker* run = first->worker();
    first->reject();
    first.reset();
    run->wait();  // ended; its completion waits in the event queue

    auto second = dialog();
    EXPECT_EQ(second->worker(), run);
    ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }));
    EXPECT_TRUE(second->status->text().startsWith(QStringLiteral("完了。最良飛距離 "))) << second->status->text().toStdString();
    EXPECT_FALSE(window.statusBar()->currentMessage().startsWith(QStringLiteral("GA最適化が完了しました")))
        << "the completion reached the new window only";
    ASSERT_TRUE(second->best_genome());
    ASSERT_TRUE(last_result());
    EXPECT_EQ(last_result()->context.record_id, id);
    EXPECT_TRUE(second->save_button->isEnabled());
    EXPECT_EQ(second->progress->value(), 1);

    second->save_button->click();
    EXPECT_FALSE(last_result());
    EXPECT_TRUE(second->status->text().startsWith(QStringLiteral("機体データベースへ保存しました: ")));
    const auto stored = aircraft_db::AircraftDB::to_ziri6_genome(*aircraft_db::AircraftDB("glider").get(id));
    EXPECT_EXACT(stored, second->best_genome());
    EXPECT_EQ(second->table->item(0, 1)->text(), QString::number((*stored)[0], 'f', 4));
    EXPECT_EQ(second->table->item(0, 2)->text(), QStringLiteral("-"));
    second->save_button->click();  // the same parameters once more
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(PilotDialog, TheStatusBarAnnouncesTheResultAndTheNextWindowOffersItUnsaved) {
    auto first = dialog();
    small(*first, 2);
    first->start_button->click();
    first->reject();
    first.reset();
    ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }));
    EXPECT_TRUE(window.statusBar()->currentMessage().startsWith(QStringLiteral("GA最適化が完了しました: 「")));
    EXPECT_TRUE(window.statusBar()->currentMessage().endsWith(
        QStringLiteral(" — GA最適化のウィンドウを開くと機体データベースへ保存できます")));
    ASSERT_TRUE(last_result());
    const int64_t id = *last_result()->context.record_id;

    // Nothing saved to a row deleted meanwhile, nor on a broken store.
    auto second = dialog();
    EXPECT_TRUE(second->status->text().startsWith(
        QStringLiteral("前回の GA最適化の結果です(まだ機体データベースへ保存していません): ")));
    EXPECT_TRUE(second->status->text().endsWith(QStringLiteral("「この操縦を機体データベースへ保存」で保存できます")));
    ASSERT_TRUE(second->save_button->isEnabled());
    const QString restored = second->status->text();
    store("glider.db").prepare("DELETE FROM aircraft WHERE id = ?").bind(1, id).run();
    second->save_button->click();
    store("glider.db").exec("ALTER TABLE aircraft RENAME TO gone");
    second->save_button->click();
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[0], QStringLiteral("保存|保存先の機体がありません。"));
    EXPECT_TRUE(prompts.shown[1].startsWith(QStringLiteral("保存|DatabaseError: "))) << prompts.shown[1].toStdString();
    EXPECT_TRUE(last_result());
    EXPECT_EQ(second->status->text(), restored);
}

TEST_F(PilotDialog, AResultOfTheModelledAirframeCannotBeSaved) {
    aircraft_db::AircraftDB("hpa");
    store("hpa.db").exec("DELETE FROM aircraft");
    PilotOptimisationDialog d(&window, "hpa", aircraft::glider_airframe(), std::nullopt, &prompts);
    EXPECT_TRUE(d.aircraft_info->text().startsWith(QStringLiteral("翼幅 ")));
    small(d, 1);
    d.start_button->click();
    ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }));
    ASSERT_TRUE(d.best_genome());
    EXPECT_EQ(d.best_context()->name, "(モデリング中の機体)");
    EXPECT_FALSE(d.save_button->isEnabled());
    Access::save_to_db(d);
    EXPECT_EQ(prompts.shown, QStringList{QStringLiteral("保存|保存先の機体がありません。")});
}

// An aircraft picked while a run goes on (with the keys, as on the list or
// the kind box) does not take the run's result: the result lands beside the
// aircraft it was computed for; once the run has ended the lists are free.
TEST_F(PilotDialog, ARunsResultIsShownBesideTheAircraftItWasComputedFor) {
    aircraft_db::AircraftDB("glider").save("二号機", aircraft::glider_airframe(), {}, "");
    auto d = dialog();
    ASSERT_GE(d->aircraft_box->count(), 2);
    d->aircraft_box->setCurrentIndex(0);
    const qlonglong flown = d->aircraft_box->currentData().toLongLong();
    const QString line = d->aircraft_info->text();
    small(*d, 1);
    d->start_button->click();
    ASSERT_NE(d->worker(), nullptr);
    // Its completion waits in the event queue until the keys are handled.
    QTest::keyClick(d->aircraft_box, Qt::Key_Down);
    QTest::keyClick(d->kind_box, Qt::Key_Down);
    ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }));
    ASSERT_TRUE(d->best_genome());
    EXPECT_EQ(d->best_context()->record_id, flown);
    EXPECT_EQ(d->kind(), "glider");
    EXPECT_EQ(d->aircraft_box->currentData().toLongLong(), flown);
    EXPECT_EQ(d->aircraft_info->text(), line);
    EXPECT_NE(d->table->item(0, 2)->text(), QStringLiteral("-"));

    EXPECT_TRUE(d->aircraft_box->isEnabled());
    EXPECT_TRUE(d->kind_box->isEnabled());
    QTest::keyClick(d->aircraft_box, Qt::Key_Down);
    EXPECT_NE(d->aircraft_box->currentData().toLongLong(), flown);
}

}  // namespace
}  // namespace halvane::pilot_ga
