// A pilot-search best whose distance does not hold at a quarter of the step
// is no best of the aircraft: saving it onto the row asks first, saying why,
// in either language.
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "aircraft/aircraft_db.h"
#include "aircraft/aircraft_spec.h"
#include "common/data_location.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "flight/glider_spec.h"
#include "optimisation/ui/pilot_optimisation_dialog.h"
#include "pilot_step_case.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/scripted_prompts.h"

namespace halvane::pilot_ga {
namespace {

using testing::pump_until;

class PilotSaveStepArtefact : public ::testing::Test {
protected:
    void SetUp() override {
        set_store_folder(stores.path());
        clear_last_result();
        window.statusBar();
        window.show();
        id = aircraft_db::AircraftDB("glider").save("HPA 0.5", aircraft::human_powered_airframe(), {}, "");
        dialog = std::make_unique<PilotOptimisationDialog>(&window, "glider", std::nullopt, flight::glider_spec(),
                                                           &prompts);
    }
    void TearDown() override {
        dialog.reset();
        stop_running_optimization();
        EXPECT_TRUE(pump_until([] { return pending_run() == nullptr; }));
        clear_last_result();
        set_current_language(LANG_JA);
        set_store_folder({});
    }

    // A run of `condition` for the row, whose two individuals are the zero
    // pilot and STEP_PILOT, finished in the window.
    void finish(const FlightCondition& condition) {
        auto adapter = GenomeAdapter::blog17(Genome(ziri6_ga::GENOME_SIZE, 0.0));
        auto [lower, upper] = ziri6_ga::source_bounds(condition.time_max_s, adapter);
        auto run = std::make_unique<OptimizeWorker>(
            condition, adapter, lower, upper,
            GAConfig({.population_size = 2, .elite_count = 1, .generations = 0, .seed = 5}),
            std::vector<Genome>{STEP_PILOT, Genome(ziri6_ga::GENOME_SIZE, 0.0)});
        run->context.kind = "glider";
        run->context.record_id = id;
        run->context.name = "HPA 0.5";
        OptimizeWorker* w = run.get();
        register_run(std::move(run));
        w->set_owner(dialog.get());
        w->start();
        ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }, std::chrono::minutes(2)));
        ASSERT_TRUE(dialog->best_genome());
        ASSERT_TRUE(dialog->save_button->isEnabled());
    }
    std::optional<Genome> stored_genome() {
        return aircraft_db::AircraftDB::to_ziri6_genome(*aircraft_db::AircraftDB("glider").get(id));
    }

    halvane::testing::TempDir stores;
    testing::ScriptedPrompts prompts;
    QMainWindow window;
    int64_t id = 0;
    std::unique_ptr<PilotOptimisationDialog> dialog;
};

// At 0.02 s the best's distance is the step's: a No stores nothing and
// keeps the result offered, a Yes stores it. The question names both
// distances and why, and reads wholly in English.
TEST_F(PilotSaveStepArtefact, ABestWhoseDistanceWasTheStepsIsSavedOnlyAfterAQuestion) {
    finish(light_airframe(0.02));

    dialog->save_button->click();  // answered No
    EXPECT_FALSE(stored_genome());
    ASSERT_EQ(prompts.shown.size(), 1);
    const QString question = prompts.shown[0];
    EXPECT_TRUE(question.startsWith(QStringLiteral("保存|"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("0.005 s にすると"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("計算刻みの産物"))) << question.toStdString();
    EXPECT_TRUE(question.endsWith(QStringLiteral("それでもこの操縦を機体データベースへ保存しますか?")))
        << question.toStdString();
    // Nothing about the row is said to have changed: it has not.
    EXPECT_FALSE(question.contains(QStringLiteral("変更されています"))) << question.toStdString();
    EXPECT_TRUE(last_result());

    set_current_language(LANG_EN);
    const QString english = LanguageManager::compose_lines(question.section('|', 1));
    set_current_language(LANG_JA);
    EXPECT_FALSE(contains_japanese(english.toStdString())) << english.toStdString();
    EXPECT_TRUE(english.contains(QStringLiteral("artifact of the time step"))) << english.toStdString();
    EXPECT_TRUE(english.contains(QStringLiteral("all the same"))) << english.toStdString();

    prompts.shown.clear();
    prompts.answers.push_back(QMessageBox::Yes);
    dialog->save_button->click();
    EXPECT_EQ(prompts.shown.size(), 1);
    EXPECT_EXACT(stored_genome(), dialog->best_genome());
    EXPECT_TRUE(dialog->status->text().startsWith(QStringLiteral("機体データベースへ保存しました: ")));
}

// The same pilot at 0.005 s holds: it is saved with no question, as before.
TEST_F(PilotSaveStepArtefact, ABestThatHoldsIsSavedWithoutAQuestion) {
    finish(light_airframe(0.005));
    dialog->save_button->click();
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join('\n').toStdString();
    EXPECT_EXACT(stored_genome(), dialog->best_genome());
}

}  // namespace
}  // namespace halvane::pilot_ga
