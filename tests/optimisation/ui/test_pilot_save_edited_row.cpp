// The pilot search's result goes onto its row without a question only while
// the row is what the run flew and holds the parameters it started from;
// and a search at a step too coarse for its aircraft says so instead of
// searching the step's artefacts.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "aircraft/aircraft_db.h"
#include "common/data_location.h"
#include "common/language.h"
#include "common/sqlite_db.h"
#include "common/ui/language_manager.h"
#include "flight/glider_spec.h"
#include "optimisation/ui/pilot_optimisation_dialog.h"
#include "pilot_window_test.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/scripted_prompts.h"

namespace halvane::pilot_ga {
namespace {

using testing::pump_until;

class PilotSaveEditedRow : public PilotWindowTest {
protected:

    std::unique_ptr<PilotOptimisationDialog> dialog() {
        return std::make_unique<PilotOptimisationDialog>(&window, "glider", std::nullopt, flight::glider_spec(),
                                                         &prompts);
    }
    // A run of the row finished while its window was closed: its result is
    // offered by the next window.
    std::unique_ptr<PilotOptimisationDialog> result_offered_for(int64_t id) {
        auto first = dialog();
        first->aircraft_box->setCurrentIndex(first->aircraft_box->findData(QVariant::fromValue<qlonglong>(id)));
        first->time_max->setValue(5.0);
        first->time_step->setValue(0.05);
        first->population->setValue(4);
        first->elite->setValue(1);
        first->generations->setValue(1);
        first->start_button->click();
        first->reject();
        first.reset();
        EXPECT_TRUE(pump_until([] { return pending_run() == nullptr; }));
        auto offered = dialog();
        EXPECT_TRUE(offered->save_button->isEnabled());
        EXPECT_EQ(offered->aircraft_box->currentData().toLongLong(), id);
        return offered;
    }
    std::optional<Genome> stored_genome(int64_t id) {
        return aircraft_db::AircraftDB::to_ziri6_genome(*aircraft_db::AircraftDB("glider").get(id));
    }
    void set_column(int64_t id, const std::string& column, double value) {
        sqlite::Connection(stores / "glider.db")
            .prepare("UPDATE aircraft SET \"" + column + "\" = ? WHERE id = ?")
            .bind_all(value, id)
            .run();
    }
};

// The row's mass, drag or span edited while the run went on: the result is
// another aircraft's best. Saving asks first, in either language, and a No
// keeps the row as it is; a Yes stores it. An edit that leaves the flight as
// flown (the note) asks nothing.
TEST_F(PilotSaveEditedRow, AResultForFlightDataTheRowNoLongerHoldsIsSavedOnlyAfterAQuestion) {
    aircraft::AircraftSpec light = aircraft::glider_airframe();
    light.flight_mass_kg = 60.0;
    const int64_t id = aircraft_db::AircraftDB("glider").save("Light 60", light, {}, "");
    auto offered = result_offered_for(id);
    ASSERT_TRUE(offered->best_genome());

    const struct {
        const char* column;
        double edited, stored;
    } edits[] = {{"flight_mass_kg", 80.0, light.flight_mass_kg},
                 {"flight_cd0", light.flight_cd0 + 0.008, light.flight_cd0},
                 {"span_m", light.span_m - 1.0, light.span_m}};
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.column);
        prompts.shown.clear();
        set_column(id, edit.column, edit.edited);
        offered->save_button->click();  // answered No
        ASSERT_EQ(prompts.shown.size(), 1);
        const QString question = prompts.shown[0];
        EXPECT_TRUE(question.startsWith(QStringLiteral("保存|「"))) << question.toStdString();
        EXPECT_TRUE(question.contains(QStringLiteral("飛行データ"))) << question.toStdString();
        EXPECT_FALSE(stored_genome(id));
        EXPECT_TRUE(last_result());
        set_current_language(LANG_EN);
        const QString english = LanguageManager::compose(question.section('|', 1));
        set_current_language(LANG_JA);
        EXPECT_FALSE(contains_japanese(english.toStdString())) << english.toStdString();
        EXPECT_TRUE(english.contains(QStringLiteral("Light 60"))) << english.toStdString();
        set_column(id, edit.column, edit.stored);
    }

    // The edit undone and a note written: the flight is the one flown.
    prompts.shown.clear();
    sqlite::Connection(stores / "glider.db")
        .prepare("UPDATE aircraft SET note = ? WHERE id = ?")
        .bind_all(std::string("a note"), id)
        .run();
    offered->save_button->click();
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join('\n').toStdString();
    EXPECT_EXACT(stored_genome(id), offered->best_genome());

    // Edited again, and the question answered Yes.
    set_column(id, "flight_mass_kg", 80.0);
    clear_last_result();
    aircraft_db::AircraftDB("glider").clear_ziri6_genome(id);
    prompts.answers.push_back(QMessageBox::Yes);
    offered->save_button->click();
    EXPECT_EQ(prompts.shown.size(), 1);
    EXPECT_EXACT(stored_genome(id), offered->best_genome());
    EXPECT_TRUE(offered->status->text().startsWith(QStringLiteral("機体データベースへ保存しました: ")));
}

// Parameters stored on the row after the run started (an import, another
// window) would be lost: saving asks; the run's own start, or the result
// itself saved before, asks nothing.
TEST_F(PilotSaveEditedRow, ParametersStoredOnTheRowSinceTheStartAreNotWrittenOverWithoutAQuestion) {
    const int64_t id = aircraft_db::AircraftDB("glider").save("Light 60", aircraft::glider_airframe(), {}, "");
    auto offered = result_offered_for(id);
    ASSERT_TRUE(offered->best_genome());
    Genome other(ziri6_ga::GENOME_SIZE, 0.5);
    aircraft_db::AircraftDB("glider").save_ziri6_genome(id, other);

    offered->save_button->click();  // answered No
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].contains(QStringLiteral("保存されている操縦パラメータ"))) << prompts.shown[0].toStdString();
    EXPECT_FALSE(prompts.shown[0].contains(QStringLiteral("飛行データ"))) << prompts.shown[0].toStdString();
    EXPECT_EXACT(stored_genome(id), other);
    set_current_language(LANG_EN);
    const QString english = LanguageManager::compose(prompts.shown[0].section('|', 1));
    set_current_language(LANG_JA);
    EXPECT_FALSE(contains_japanese(english.toStdString())) << english.toStdString();

    prompts.shown.clear();
    aircraft_db::AircraftDB("glider").clear_ziri6_genome(id);
    offered->save_button->click();
    offered->save_button->click();
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join('\n').toStdString();
    EXPECT_EXACT(stored_genome(id), offered->best_genome());
}

// The preset glider at 50 g "stalled" after one step of 0.02 s: the run
// searched that stall and finished with a best distance of centimetres.
// Now it ends before any search, saying the step is too coarse for the
// aircraft and which step it needs, in either language.
TEST_F(PilotSaveEditedRow, ASearchAtAStepTooCoarseForTheAircraftEndsSayingSo) {
    flight::GliderSpec spec = flight::glider_spec();
    spec.mass_kg = 0.05;
    const auto condition = [&] {
        return FlightCondition::from_airframe(aircraft::glider_airframe(), spec, {.time_max_s = 60.0, .dt = 0.02});
    };
    auto adapter = GenomeAdapter::blog17(Genome(ziri6_ga::GENOME_SIZE, 0.0));
    auto [lower, upper] = ziri6_ga::source_bounds(60.0, adapter);
    auto run = std::make_unique<OptimizeWorker>(
        condition(), adapter, lower, upper,
        GAConfig({.population_size = 4, .elite_count = 1, .generations = 1, .seed = 3}), std::vector<Genome>{});
    OptimizeWorker* w = run.get();
    register_run(std::move(run));
    w->start();
    w->wait();
    EXPECT_FALSE(w->result());
    ASSERT_TRUE(w->error());
    const std::string prefix = "InvalidValue: この機体の飛行は、計算刻み 0.020 s ではモデルが追いきれません";
    EXPECT_EQ(w->error()->rfind(prefix, 0), 0u) << *w->error();
    EXPECT_NE(w->error()->find("この機体に要る計算刻みは 0.005 s 以下です。"), std::string::npos) << *w->error();
    EXPECT_EQ(w->evaluations_done(), 0);
    set_current_language(LANG_EN);
    const std::string english = tr(*w->error());
    set_current_language(LANG_JA);
    EXPECT_FALSE(contains_japanese(english)) << english;
    ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }));
    EXPECT_FALSE(last_result());

    // At the step it needs the reference is taken, and the run searches.
    FlightCondition needed = condition();
    needed.dt = 0.005;
    EXPECT_NO_THROW(fly_reference(needed));
    // No step the window offers is enough at 70 g: the text says so.
    spec.mass_kg = 0.07;
    FlightCondition heavier =
        FlightCondition::from_airframe(aircraft::glider_airframe(), spec, {.time_max_s = 60.0, .dt = 0.005});
    try {
        fly_reference(heavier);
        ADD_FAILURE() << "a flight the model does not follow was taken as the reference";
    } catch (const InvalidValue& e) {
        EXPECT_EQ(std::string(e.what()), step_too_coarse_text(0.005, std::nullopt));
        set_current_language(LANG_EN);
        const std::string text = tr(e.what());
        set_current_language(LANG_JA);
        EXPECT_FALSE(contains_japanese(text)) << text;
    }
}

}  // namespace
}  // namespace halvane::pilot_ga
