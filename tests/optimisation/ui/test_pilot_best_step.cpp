// The pilot search's best is flown again at a quarter of the run's step:
// a best whose distance is only the step's is said to be one, in either
// language, and never shown as the aircraft's best distance.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cmath>
#include <memory>
#include <string>

#include "aircraft/aircraft_spec.h"
#include "common/data_location.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "flight/glider_spec.h"
#include "optimisation/ui/pilot_indicator.h"
#include "optimisation/ui/pilot_optimisation_dialog.h"
#include "pilot_step_case.h"
#include "pilot_window_test.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/scripted_prompts.h"

namespace halvane::pilot_ga {
namespace {

using testing::pump_until;

class PilotBestStep : public PilotWindowTest {
protected:

    // The status the window shows once a run of `condition`, whose two
    // individuals are the zero pilot and `best`, has finished.
    std::string finished_status(PilotOptimisationDialog& dialog, const FlightCondition& condition, const Genome& best) {
        finish(&dialog, condition, best);
        return dialog.status->text().toStdString();
    }
    // Such a run, followed by `owner`; `before_start` sees the worker before its thread starts.
    void finish(RunOwner* owner, const FlightCondition& condition, const Genome& best,
                const std::function<void(OptimizeWorker&)>& before_start = {}) {
        auto adapter = GenomeAdapter::blog17(Genome(ziri6_ga::GENOME_SIZE, 0.0));
        auto [lower, upper] = ziri6_ga::source_bounds(condition.time_max_s, adapter);
        auto run = std::make_unique<OptimizeWorker>(
            condition, adapter, lower, upper,
            GAConfig({.population_size = 2, .elite_count = 1, .generations = 0, .seed = 5}),
            std::vector<Genome>{best, Genome(ziri6_ga::GENOME_SIZE, 0.0)});
        OptimizeWorker* w = run.get();
        register_run(std::move(run));
        w->set_owner(owner);
        if (before_start) before_start(*w);
        w->start();
        EXPECT_TRUE(pump_until([] { return pending_run() == nullptr; }, std::chrono::minutes(2)));
    }
};

TEST_F(PilotBestStep, ABestWhoseDistanceIsTheStepsIsSaidToBeOne) {
    // The fixture is a step artefact: at 0.02 s the pilot flies far beyond
    // what the converged flight (0.005 s against 0.00125 s) gives.
    const double coarse = ziri6_ga::fly_genome(light_airframe(0.02), STEP_PILOT).distance_m;
    const double fine = ziri6_ga::fly_genome(light_airframe(0.005), STEP_PILOT).distance_m;
    const double finest = ziri6_ga::fly_genome(light_airframe(0.00125), STEP_PILOT).distance_m;
    ASSERT_NEAR(fine, finest, 0.01 * finest);
    ASSERT_GT(coarse, 1.3 * finest);

    auto dialog = std::make_unique<PilotOptimisationDialog>(&window, "glider", std::nullopt, flight::glider_spec(),
                                                            &prompts);
    const std::string status = finished_status(*dialog, light_airframe(0.02), STEP_PILOT);
    EXPECT_EQ(status.find("最良飛距離"), std::string::npos) << status;
    EXPECT_NE(status.find("保たれません"), std::string::npos) << status;
    EXPECT_NE(status.find("0.005 s にすると"), std::string::npos) << status;
    EXPECT_NE(status.find("産物"), std::string::npos) << status;

    LanguageManager* manager = LanguageManager::install(qApp);
    manager->set_language("en", false);
    const std::string english = dialog->status->text().toStdString();
    EXPECT_FALSE(contains_japanese(english)) << english;
    EXPECT_NE(english.find("does not hold"), std::string::npos) << english;
    EXPECT_NE(english.find("artifact of the time step"), std::string::npos) << english;
    manager->set_language("ja", false);
    delete manager;

    // The result offered by the next window says the same.
    auto next = std::make_unique<PilotOptimisationDialog>(&window, "glider", std::nullopt, flight::glider_spec(),
                                                          &prompts);
    const std::string offered = next->status->text().toStdString();
    EXPECT_NE(offered.find("保たれません"), std::string::npos) << offered;
    EXPECT_EQ(offered.find("最良 "), std::string::npos) << offered;
    next.reset();
    dialog.reset();

    // A run followed from the status bar ends with the same words there.
    clear_last_result();
    StatusIndicator* bar = indicator(true);
    ASSERT_NE(bar, nullptr);
    finish(bar, light_airframe(0.02), STEP_PILOT);
    const std::string message = window.statusBar()->currentMessage().toStdString();
    EXPECT_NE(message.find("保たれません"), std::string::npos) << message;
    EXPECT_EQ(message.find("最良 "), std::string::npos) << message;
}

// A best that holds at the finer step is shown as before: its distance.
TEST_F(PilotBestStep, ABestThatHoldsShowsItsDistance) {
    auto dialog = std::make_unique<PilotOptimisationDialog>(&window, "glider", std::nullopt, flight::glider_spec(),
                                                            &prompts);
    const std::string status = finished_status(*dialog, light_airframe(0.005), STEP_PILOT);
    EXPECT_EQ(status.rfind("完了。最良飛距離 ", 0), 0u) << status;
    EXPECT_EQ(status.find("保たれません"), std::string::npos) << status;
}

// A stop that comes once the search has found its best, while the best is
// flown again at a quarter of the step, keeps that best: the run ends with
// its result, said to be unchecked, not as stopped with nothing.
TEST_F(PilotBestStep, AStopDuringTheCheckKeepsTheBestUnchecked) {
    auto dialog = std::make_unique<PilotOptimisationDialog>(&window, "glider", std::nullopt, flight::glider_spec(),
                                                            &prompts);
    std::atomic<int> completed{0}, failed{0};
    finish(dialog.get(), light_airframe(0.02), STEP_PILOT, [&](OptimizeWorker& w) {
        // The search's last report comes after its last flight, on the run's
        // own thread: the stop lands in the check of the best.
        QObject::connect(
            &w, &OptimizeWorker::advanced, &w,
            [&w](int done, int total, double) {
                if (done == total) w.request_stop();
            },
            Qt::DirectConnection);
        QObject::connect(&w, &OptimizeWorker::completed, &w, [&] { ++completed; }, Qt::DirectConnection);
        QObject::connect(&w, &OptimizeWorker::failed, &w, [&] { ++failed; }, Qt::DirectConnection);
    });
    EXPECT_EQ(completed.load(), 1);
    EXPECT_EQ(failed.load(), 0);
    const std::string status = dialog->status->text().toStdString();
    EXPECT_NE(status.find("確かめる前に停止したため"), std::string::npos) << status;
    EXPECT_EQ(status.find("最良飛距離"), std::string::npos) << status;
    EXPECT_EQ(status.find("停止しました"), std::string::npos) << status;
    ASSERT_TRUE(last_result().has_value());
    EXPECT_EQ(last_result()->genome.size(), STEP_PILOT.size());
    EXPECT_NE(last_result()->step_note.find("確かめていません"), std::string::npos) << last_result()->step_note;

    LanguageManager* manager = LanguageManager::install(qApp);
    manager->set_language("en", false);
    const std::string english = dialog->status->text().toStdString();
    EXPECT_FALSE(contains_japanese(english)) << english;
    EXPECT_NE(english.find("unchecked"), std::string::npos) << english;
    manager->set_language("ja", false);
    delete manager;
}

}  // namespace
}  // namespace halvane::pilot_ga
