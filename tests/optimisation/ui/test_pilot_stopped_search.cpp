// A pilot search stopped after some generations keeps the best it found:
// the window shows it in the table and the plot, says it was stopped (and
// that its distance is unchecked at a finer step), and saves it after
// saying so; a search stopped from the status bar leaves it for the next
// window.
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "aircraft/aircraft_db.h"
#include "common/data_location.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "optimisation/ui/pilot_convergence_plot.h"
#include "optimisation/ui/pilot_indicator.h"
#include "optimisation/ui/pilot_optimisation_dialog.h"
#include "pilot_window_test.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/scripted_prompts.h"

namespace halvane::pilot_ga {
namespace {

using testing::pump_until;

class PilotStoppedSearch : public PilotWindowTest {
protected:

    // A long search of short flights, started in a new window.
    std::unique_ptr<PilotOptimisationDialog> started() {
        auto d = std::make_unique<PilotOptimisationDialog>(&window, "glider", std::nullopt, std::nullopt, &prompts);
        d->time_max->setValue(5.0);
        d->time_step->setValue(0.05);
        d->population->setValue(6);
        d->elite->setValue(2);
        d->generations->setValue(500);
        d->start_button->click();
        return d;
    }
    std::optional<Genome> stored_genome(int64_t id) {
        return aircraft_db::AircraftDB::to_ziri6_genome(*aircraft_db::AircraftDB("glider").get(id));
    }
};

TEST_F(PilotStoppedSearch, TheWindowShowsAndSavesTheBestFoundBeforeTheStop) {
    auto d = started();
    const int64_t id = d->aircraft_box->currentData().toLongLong();
    OptimizeWorker* run = d->worker();
    ASSERT_NE(run, nullptr);
    // Two generations reported to the window, then the stop.
    ASSERT_TRUE(pump_until([&] { return d->plot->history().size() >= 2; }));
    d->stop_button->click();
    ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }));

    ASSERT_TRUE(d->best_genome());
    const QString status = d->status->text();
    EXPECT_TRUE(status.startsWith(QStringLiteral("停止しました。第 "))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral(" / 500 世代までの最良です。"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("確かめる前に停止したため"))) << status.toStdString();
    EXPECT_FALSE(status.contains(QStringLiteral("完了"))) << status.toStdString();
    for (int row = 0; row < ziri6_ga::GENOME_SIZE; ++row)
        EXPECT_NE(d->table->item(row, 2)->text(), QStringLiteral("-")) << row;
    EXPECT_LT(d->progress->value(), d->progress->maximum()) << "a stopped search is not shown as complete";
    ASSERT_TRUE(last_result());
    ASSERT_TRUE(last_result()->stopped_after);
    // A stop in the flights of the second generation or later: one done at least.
    EXPECT_GE(*last_result()->stopped_after, 1);
    // The history reaches the generation stopped after, its last entry the best shown.
    EXPECT_EQ(d->plot->history().size(), static_cast<size_t>(*last_result()->stopped_after) + 1);
    EXPECT_EXACT(d->plot->history().back(), last_result()->distance);
    EXPECT_TRUE(prompts.shown.isEmpty()) << "a stop is no failure: " << prompts.shown.join('\n').toStdString();

    // Saved after a question saying the distance is unchecked.
    ASSERT_TRUE(d->save_button->isEnabled());
    prompts.answers.push_back(QMessageBox::Yes);
    d->save_button->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].contains(QStringLiteral("確かめる前に停止したため"))) << prompts.shown[0].toStdString();
    EXPECT_EXACT(stored_genome(id), d->best_genome());

    // The stopped line reads wholly in English.
    set_current_language(LANG_EN);
    const QString english = LanguageManager::compose(QString::fromStdString(stopped_search_text(3, 500)));
    set_current_language(LANG_JA);
    EXPECT_FALSE(contains_japanese(english.toStdString())) << english.toStdString();
}

TEST_F(PilotStoppedSearch, AStopFromTheStatusBarLeavesTheBestForTheNextWindow) {
    auto d = started();
    ASSERT_NE(d->worker(), nullptr);
    ASSERT_TRUE(pump_until([&] { return d->plot->history().size() >= 1; }));
    d->reject();
    d.reset();
    StatusIndicator* bar = indicator(false);
    ASSERT_NE(bar, nullptr);
    bar->stop_button->click();
    ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }));
    const QString message = window.statusBar()->currentMessage();
    EXPECT_TRUE(message.startsWith(QStringLiteral("GA最適化: 停止しました。第 "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("保存できます"))) << message.toStdString();
    const std::string english = english_form(message.toStdString());
    EXPECT_FALSE(contains_japanese(english)) << english;
    ASSERT_TRUE(last_result());
    ASSERT_TRUE(last_result()->stopped_after);

    auto next = std::make_unique<PilotOptimisationDialog>(&window, "glider", std::nullopt, std::nullopt, &prompts);
    ASSERT_TRUE(next->best_genome());
    EXPECT_EXACT(*next->best_genome(), last_result()->genome);
    EXPECT_TRUE(next->status->text().contains(QStringLiteral("停止しました。第 "))) << next->status->text().toStdString();
    EXPECT_TRUE(next->save_button->isEnabled());
    next->reject();
}

}  // namespace
}  // namespace halvane::pilot_ga
