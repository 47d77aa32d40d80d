// The pilot search flies the aircraft its window describes: a stored row
// with its own mass and drag, the modelled airframe with its own data or, as
// the user chooses, the simulator's settings, said on the line, and a run
// taken back or a result offered again described as it was flown, whatever
// its row holds by then.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <gtest/gtest.h>

#include <memory>

#include "aircraft/aircraft_db.h"
#include "common/data_location.h"
#include "common/language.h"
#include "common/sqlite_db.h"
#include "flight/flight_model.h"
#include "optimisation/ui/pilot_optimisation_dialog.h"
#include "pilot_window_test.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/installed_language.h"
#include "support/ui/scripted_prompts.h"

namespace halvane::pilot_ga {
namespace {

using testing::pump_until;

class PilotFlownAircraft : public PilotWindowTest {
protected:

    // A light glider stored beside the built-in ones, with a drag of its own.
    int64_t store_light_glider() {
        aircraft::AircraftSpec light = aircraft::glider_airframe();
        light.flight_mass_kg = 60.0;
        light.flight_cd0 = 0.030;
        return aircraft_db::AircraftDB("glider").save("軽量機", light, {}, "");
    }
    // The window as the main window opens it: the simulator's settings are
    // those of the standard glider, 95 kg.
    std::unique_ptr<PilotOptimisationDialog> open_with_simulator_settings(
        std::optional<aircraft::AircraftSpec> airframe = std::nullopt, const std::string& kind = "glider") {
        return std::make_unique<PilotOptimisationDialog>(&window, kind, std::move(airframe), flight::glider_spec(),
                                                         &prompts);
    }
    static void choose(PilotOptimisationDialog& d, int64_t id) {
        d.aircraft_box->setCurrentIndex(d.aircraft_box->findData(QVariant::fromValue<qlonglong>(id)));
        ASSERT_EQ(d.aircraft_box->currentData().toLongLong(), id);
    }
    static void small(PilotOptimisationDialog& d, int generations, int population = 4) {
        d.time_max->setValue(5.0);
        d.time_step->setValue(0.05);
        d.population->setValue(population);
        d.elite->setValue(1);
        d.generations->setValue(generations);
    }
    void set_row_mass(int64_t id, double mass_kg) {
        sqlite::Connection(stores / "glider.db")
            .prepare("UPDATE aircraft SET flight_mass_kg = ? WHERE id = ?")
            .bind_all(mass_kg, id)
            .run();
    }
};

TEST_F(PilotFlownAircraft, AStoredAircraftIsFlownWithItsOwnMassAndDragAsItsLineSays) {
    const int64_t id = store_light_glider();
    auto d = open_with_simulator_settings();
    choose(*d, id);
    EXPECT_TRUE(d->aircraft_info->text().endsWith(QStringLiteral(" / 飛行質量 60.0 kg")))
        << d->aircraft_info->text().toStdString();

    small(*d, 500, 40);
    d->start_button->click();
    OptimizeWorker* run = d->worker();
    ASSERT_NE(run, nullptr);
    // The simulator's 95 kg and 0.022 belong to another aircraft.
    EXPECT_NEAR(run->condition.params.mass, 60.0, 1e-9);
    EXPECT_NEAR(run->condition.params.cdp0, 0.030, 1e-12);
    // The moments of inertia follow the mass flown (ixx = m b^2 0.35 / 12).
    const double span = aircraft::glider_airframe().span_m;
    EXPECT_NEAR(run->condition.params.ixx, 60.0 * 0.35 * span * span / 12.0, 1e-6);
    EXPECT_NE(run->context.aircraft_line.find("飛行質量 60.0 kg"), std::string::npos) << run->context.aircraft_line;
    d->stop_button->click();
    ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }));
}

// The modelled airframe, with no row to choose, flies its own data: the
// simulator's settings are those of whatever it flies now (a stored aircraft
// it loaded, a replayed flight's), flown only when the user ticks them, and
// the line names the ones flown and the ones left.
TEST_F(PilotFlownAircraft, TheModelledAirframeShowsTheMassAndSettingsItIsFlownWith) {
    aircraft_db::AircraftDB("hpa");
    sqlite::Connection(stores / "hpa.db").exec("DELETE FROM aircraft");
    aircraft::AircraftSpec modelled = aircraft::glider_airframe();
    modelled.flight_mass_kg = 60.0;
    // Made for this airframe, only its launch speed set in the simulator:
    // they fly it as its own data do, and no choice is offered.
    flight::GliderSpec own_settings = flight::airframe_flight_spec(modelled, "prop");
    own_settings.launch_speed = 5.0;

    struct Case {
        const char* name;
        std::optional<flight::GliderSpec> handed_over;
        bool offered;
        bool ticked;
        double mass_kg;
        const char* simulator_phrase;  // on the line, or none
    };
    const Case cases[] = {
        {"another aircraft's settings, left", flight::glider_spec(), true, false, 60.0,
         "この機体のデータで飛ばします。フライトシミュレータの飛行設定は違います: 飛行質量 95.0 kg / CD0 0.022"},
        {"another aircraft's settings, chosen", flight::glider_spec(), true, true, 95.0,
         "フライトシミュレータの飛行設定で飛ばします: CD0 0.022"},
        {"this airframe's settings", own_settings, false, false, 60.0,
         "フライトシミュレータの飛行設定で飛ばします: CD0 0.022"},
        {"none", std::nullopt, false, false, 60.0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = std::make_unique<PilotOptimisationDialog>(&window, "hpa", modelled, c.handed_over, &prompts);
        ASSERT_EQ(d->aircraft_box->count(), 0);
        EXPECT_EQ(d->simulator_settings->isVisibleTo(d.get()), c.offered);
        EXPECT_FALSE(d->simulator_settings->isChecked());
        if (c.ticked) d->simulator_settings->setChecked(true);
        const QString line = d->aircraft_info->text();
        EXPECT_TRUE(line.contains(QStringLiteral(" / 飛行質量 ") + QString::number(c.mass_kg, 'f', 1) + " kg"))
            << line.toStdString();
        EXPECT_EQ(line.contains(QStringLiteral("フライトシミュレータ")), c.simulator_phrase != nullptr)
            << line.toStdString();
        if (c.simulator_phrase) {
            EXPECT_TRUE(line.contains(QString::fromUtf8(c.simulator_phrase))) << line.toStdString();
        }
        set_current_language(LANG_EN);
        const std::string english = tr(line.toStdString());
        const std::string box = tr(d->simulator_settings->text().toStdString());
        const std::string tip = tr(d->simulator_settings->toolTip().toStdString());
        set_current_language(LANG_JA);
        for (const std::string& text : {english, box, tip}) EXPECT_FALSE(contains_japanese(text)) << text;

        small(*d, 500, 40);
        d->start_button->click();
        ASSERT_NE(d->worker(), nullptr);
        EXPECT_NEAR(d->worker()->condition.params.mass, c.mass_kg, 1e-9);
        EXPECT_FALSE(d->simulator_settings->isEnabled());
        if (c.ticked) {
            // Taken back by the next window, the box says what the run flies.
            d->reject();
            d.reset();
            d = std::make_unique<PilotOptimisationDialog>(&window, "hpa", modelled, c.handed_over, &prompts);
            ASSERT_NE(d->worker(), nullptr);
            EXPECT_TRUE(d->simulator_settings->isChecked());
            EXPECT_TRUE(d->aircraft_info->text().contains(QString::fromUtf8(c.simulator_phrase)));
        }
        d->stop_button->click();
        ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }));
    }
}

// The simulator flying another aircraft than the modelled one: the box and
// the line name the aircraft whose settings they are, flown or left, in both
// languages, and so does the line of a run taken back; where it flies the
// modelled airframe itself, both read as before.
TEST_F(PilotFlownAircraft, TheSimulatorsOtherAircraftIsNamedOnTheBoxAndTheLine) {
    halvane::testing::InstalledLanguage language;
    aircraft_db::AircraftDB("hpa");
    sqlite::Connection(stores / "hpa.db").exec("DELETE FROM aircraft");
    aircraft::AircraftSpec modelled = aircraft::glider_airframe();
    modelled.flight_mass_kg = 60.0;
    const QString other = QStringLiteral("試作二号");

    struct Case {
        const char* name;
        std::string simulator_aircraft;
        bool ticked;
        const char* box;
        const char* phrase;  // on the line
        const char* english_box;
    };
    const Case cases[] = {
        {"another aircraft's settings, left", "試作二号", false, "フライトシミュレータが飛ばしている「試作二号」の飛行設定で飛ばす",
         "フライトシミュレータの飛行設定は違います: 機体「試作二号」 / 飛行質量 95.0 kg / CD0 0.022",
         "Fly with the flight simulator's settings for \"試作二号\""},
        {"another aircraft's settings, chosen", "試作二号", true, "フライトシミュレータが飛ばしている「試作二号」の飛行設定で飛ばす",
         "フライトシミュレータの飛行設定で飛ばします: 機体「試作二号」 / CD0 0.022",
         "Fly with the flight simulator's settings for \"試作二号\""},
        {"the modelled airframe's own, edited since", "", false, "フライトシミュレータの飛行設定で飛ばす",
         "フライトシミュレータの飛行設定は違います: 飛行質量 95.0 kg / CD0 0.022", "Fly with the flight simulator's settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = std::make_unique<PilotOptimisationDialog>(&window, "hpa", modelled, flight::glider_spec(), &prompts,
                                                           c.simulator_aircraft);
        d->show();  // a window the language manager treats
        ASSERT_TRUE(d->simulator_settings->isVisible());
        if (c.ticked) d->simulator_settings->setChecked(true);
        EXPECT_EQ(d->simulator_settings->text(), QString::fromUtf8(c.box));
        EXPECT_TRUE(d->aircraft_info->text().contains(QString::fromUtf8(c.phrase))) << d->aircraft_info->text().toStdString();
        EXPECT_EQ(d->aircraft_info->text().contains(other), !c.simulator_aircraft.empty());

        // In English the name stays as typed, and nothing else is left in Japanese.
        language.manager->set_language("en", false);
        EXPECT_EQ(d->simulator_settings->text(), QString::fromUtf8(c.english_box));
        const QString english = d->aircraft_info->text();
        EXPECT_EQ(english.contains(QStringLiteral("\"") + other + QStringLiteral("\"")), !c.simulator_aircraft.empty())
            << english.toStdString();
        EXPECT_FALSE(contains_japanese(QString(english).remove(other).toStdString())) << english.toStdString();
        language.manager->set_language("ja", false);
        EXPECT_EQ(d->simulator_settings->text(), QString::fromUtf8(c.box));
        EXPECT_TRUE(d->aircraft_info->text().contains(QString::fromUtf8(c.phrase))) << d->aircraft_info->text().toStdString();

        // The run keeps the line, and the window that takes it back shows it,
        // whatever the simulator flies by then.
        small(*d, 500, 40);
        d->start_button->click();
        ASSERT_NE(d->worker(), nullptr);
        EXPECT_NEAR(d->worker()->condition.params.mass, c.ticked ? 95.0 : 60.0, 1e-9);
        d->reject();
        d.reset();
        d = std::make_unique<PilotOptimisationDialog>(&window, "hpa", modelled, flight::glider_spec(), &prompts);
        ASSERT_NE(d->worker(), nullptr);
        EXPECT_TRUE(d->aircraft_info->text().contains(QString::fromUtf8(c.phrase))) << d->aircraft_info->text().toStdString();
        d->stop_button->click();
        ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }));
    }
}

// A row edited after its run started: the window that takes the run back,
// and the one that offers its result, describe the aircraft as it was flown.
TEST_F(PilotFlownAircraft, ARunTakenBackOrItsResultOfferedAgainShowsTheAircraftAsFlown) {
    const int64_t id = store_light_glider();

    auto running = open_with_simulator_settings();
    choose(*running, id);
    small(*running, 500, 40);
    running->start_button->click();
    ASSERT_NE(running->worker(), nullptr);
    running->reject();
    running.reset();
    set_row_mass(id, 80.0);
    auto reattached = open_with_simulator_settings();
    ASSERT_NE(reattached->worker(), nullptr);
    EXPECT_EQ(reattached->aircraft_box->currentData().toLongLong(), id);
    EXPECT_TRUE(reattached->aircraft_info->text().endsWith(QStringLiteral(" / 飛行質量 60.0 kg")))
        << reattached->aircraft_info->text().toStdString();
    reattached->stop_button->click();
    ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }));
    reattached->reject();
    reattached.reset();

    set_row_mass(id, 60.0);
    auto finished = open_with_simulator_settings();
    choose(*finished, id);
    small(*finished, 1);
    finished->start_button->click();
    finished->reject();
    finished.reset();
    ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }));
    ASSERT_TRUE(last_result());
    set_row_mass(id, 80.0);
    auto offered = open_with_simulator_settings();
    ASSERT_TRUE(offered->save_button->isEnabled());
    EXPECT_EQ(offered->aircraft_box->currentData().toLongLong(), id);
    EXPECT_TRUE(offered->aircraft_info->text().endsWith(QStringLiteral(" / 飛行質量 60.0 kg")))
        << offered->aircraft_info->text().toStdString();
    // Choosing the row anew shows it as it is stored now.
    offered->kind_box->setCurrentIndex(1);
    offered->kind_box->setCurrentIndex(0);
    choose(*offered, id);
    EXPECT_TRUE(offered->aircraft_info->text().endsWith(QStringLiteral(" / 飛行質量 80.0 kg")))
        << offered->aircraft_info->text().toStdString();
    offered->reject();
    offered.reset();

    // The row deleted: the result is still offered, beside another aircraft
    // described as that one is.
    sqlite::Connection(stores / "glider.db").prepare("DELETE FROM aircraft WHERE id = ?").bind(1, id).run();
    auto elsewhere = open_with_simulator_settings();
    ASSERT_TRUE(last_result());
    ASSERT_GT(elsewhere->aircraft_box->count(), 0);
    ASSERT_NE(elsewhere->aircraft_box->currentData().toLongLong(), id);
    const QString described = elsewhere->aircraft_info->text();
    elsewhere->kind_box->setCurrentIndex(1);
    elsewhere->kind_box->setCurrentIndex(0);
    EXPECT_EQ(described, elsewhere->aircraft_info->text());
    elsewhere->reject();
}

// A window showing an earlier run's flight of a row edited since (a run
// taken back, a result offered again) that starts a new run describes the
// aircraft this run flies, not the one before.
TEST_F(PilotFlownAircraft, ANewRunAfterTheRowWasEditedShowsTheAircraftItFlies) {
    const int64_t id = store_light_glider();
    auto first = open_with_simulator_settings();
    choose(*first, id);
    small(*first, 1);
    first->start_button->click();
    first->reject();
    first.reset();
    ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }));
    ASSERT_TRUE(last_result());
    set_row_mass(id, 80.0);

    auto offered = open_with_simulator_settings();
    ASSERT_EQ(offered->aircraft_box->currentData().toLongLong(), id);
    ASSERT_TRUE(offered->aircraft_info->text().endsWith(QStringLiteral(" / 飛行質量 60.0 kg")));
    small(*offered, 500, 40);
    offered->start_button->click();
    ASSERT_NE(offered->worker(), nullptr);
    EXPECT_NEAR(offered->worker()->condition.params.mass, 80.0, 1e-9);
    EXPECT_TRUE(offered->aircraft_info->text().endsWith(QStringLiteral(" / 飛行質量 80.0 kg")))
        << offered->aircraft_info->text().toStdString();
    offered->stop_button->click();
    ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }));
    EXPECT_TRUE(offered->aircraft_info->text().endsWith(QStringLiteral(" / 飛行質量 80.0 kg")));
}

}  // namespace
}  // namespace halvane::pilot_ga
