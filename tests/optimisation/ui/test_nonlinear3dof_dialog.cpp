// The glide window: its stage listing and Reynolds note (against the
// steady-glide closed form), its run control with a stand-in worker body,
// saving the run it computed, and the table of stored runs.
#include <QTest>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <future>

#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "common/language.h"
#include "common/sqlite_db.h"
#include "common/ui/job_guard.h"
#include "flight/flight_model.h"
#include "optimisation/autocalc_db.h"
#include "optimisation/glide_fixtures.h"
#include "optimisation/ui/glide_plots.h"
#include "support/test_support.h"
#include "support/ui/glide_run_outcome.h"
#include "support/ui/event_wait.h"
#include "support/ui/nonlinear3dof_dialog_access.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/typing.h"

namespace halvane::optimisation::ui {
namespace {

using Access = Nonlinear3DOFDialogTestAccess;
using halvane::testing::pump_until;
using halvane::testing::type_over;

// A plain taper of 0.9 m chord and 12 m² with the wing airfoil 0 (none).
aircraft::AircraftSpec square_wing(int airfoil_id = 0) {
    aircraft::AircraftSpec a = aircraft::glider_airframe();
    a.span_m = 12.0 / 0.9;
    a.set_planform_sections({{0.0, 0.9, 0}, {1.0, 0.9, 0}});
    a.wing_airfoil_id = airfoil_id;
    return a;
}

class GlideWindow : public ::testing::Test {
protected:
    std::unique_ptr<Nonlinear3DOFDialog> open(const aircraft::AircraftSpec& airframe) {
        auto d = std::make_unique<Nonlinear3DOFDialog>(airframe, flight::glider_spec(), "glider", nullptr, db);
        d->prompts = &prompts;
        return d;
    }
    halvane::testing::TempDir dir;
    std::filesystem::path db = dir / "autocalc.db";
    halvane::testing::ScriptedPrompts prompts;
};

TEST_F(GlideWindow, StageListingAndReynoldsNote) {
    const auto with_foil = square_wing(12345);
    auto d = open(with_foil);
    EXPECT_EQ(Access::section_text(*d), "1 段の平面形:\n  第1区間 η=0.00〜1.00 コード0.900 m  翼型 #12345");
    // sqrt(2 W / (rho S CL)) for 95 kg, 12 m^2, CL 0.85; Re = V c / nu.
    const double v = std::sqrt(2.0 * 95.0 * 9.80665 / (1.225 * 12.0 * 0.85));
    EXPECT_NEAR(Access::auto_reference_speed(*d), v, 1e-9);
    EXPECT_NEAR(v * 0.9 / 1.5e-05, 732690, 0.5);
    EXPECT_EQ(d->reynolds_note->text(),
              "基準速度(自動) 12.21 m/s  →  Re = V·c/ν\n  第1区間 c=0.900 m → Re=732,690");
    EXPECT_FALSE(d->reference_speed->isEnabled());
    d->speed_auto->setChecked(false);
    EXPECT_TRUE(d->reference_speed->isEnabled());
    EXPECT_TRUE(d->reynolds_note->text().startsWith("基準速度(手動) 8.00 m/s"));
    d->viscosity->setValue(3e-05);
    EXPECT_TRUE(d->reynolds_note->text().endsWith("Re=240,000"));
    EXPECT_EXACT(Access::settings(*d).reference_speed, 8.0);

    const auto without = square_wing(0);
    auto bare = open(without);
    EXPECT_TRUE(Access::section_text(*bare).endsWith("m  ⚠ 未選択"));
    EXPECT_TRUE(bare->reynolds_note->text().startsWith("レイノルズ数を算出できません: 主翼の第1区間に翼型が選択されていません"));
    EXPECT_TRUE(bare->run_button->isEnabled());
    EXPECT_FALSE(bare->cancel_button->isEnabled());
    EXPECT_FALSE(bare->save_button->isEnabled());
    EXPECT_TRUE(bare->progress->isHidden());
}


// A run on a number typed and not entered: "2,8" strips were read as 28, an
// emptied launch height flew from the height shown before. Each is told and
// nothing runs; the numbers typed again, not entered, are the ones flown.
TEST_F(GlideWindow, ARunOnANumberABoxCannotReadIsToldNotRun) {
    const auto airframe = square_wing(1);  // the window reads the airframe it is given
    auto d = open(airframe);
    d->worker_body = [](GlideRunWorker& w) { emit w.completed(halvane::testing::two_sample_glide(w)); };
    type_over(d->strips, QStringLiteral("2,8"));
    d->run_button->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("入力した数値を読めません|「")) &&
                prompts.shown[0].contains(QStringLiteral("2,8")))
        << prompts.shown[0].toStdString();
    EXPECT_FALSE(d->worker);
    type_over(d->strips, QStringLiteral("40"));
    type_over(d->launch_height, QString());
    d->run_button->click();
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_TRUE(prompts.shown[1].startsWith(QStringLiteral("入力した数値を読めません|数値が入力されていません。")))
        << prompts.shown[1].toStdString();
    EXPECT_FALSE(d->worker);
    type_over(d->launch_height, QStringLiteral("15"));
    d->run_button->click();
    ASSERT_TRUE(d->worker);
    EXPECT_EXACT(d->worker->settings.launch_height, 15.0);
    EXPECT_EQ(d->worker->settings.strips, 40);
    ASSERT_TRUE(pump_until([&] { return !d->worker; }));
    EXPECT_EQ(prompts.shown.size(), 2) << prompts.shown.join(QStringLiteral("\n")).toStdString();
}

TEST_F(GlideWindow, RunControlWithAStandInWorker) {
    const auto airframe = square_wing(1);
    auto d = open(airframe);
    std::promise<void> release;
    std::shared_future<void> go = release.get_future().share();
    d->worker_body = [go](GlideRunWorker& w) {
        w.relay(0, 0, "準備");
        go.wait();
        w.relay(3, 10, "ケース 3/10");
        if (w.isInterruptionRequested()) {
            emit w.failed("Cancelled: XFOIL非線形解析を停止しました");
            return;
        }
        emit w.completed(halvane::testing::two_sample_glide(w));
    };
    d->run_button->click();
    ASSERT_TRUE(d->worker);
    EXPECT_EXACT(d->worker->settings.launch_height, 10.0);
    EXPECT_FALSE(d->run_button->isEnabled());
    EXPECT_TRUE(d->cancel_button->isEnabled());
    EXPECT_FALSE(d->progress->isHidden());
    ASSERT_TRUE(pump_until([&] { return d->summary->text() == "準備"; }));
    EXPECT_EQ(d->progress->maximum(), 0);  // busy
    QThread* first = d->worker;
    d->run_button->setEnabled(true);  // a second press while a run goes starts nothing
    d->run_button->click();
    EXPECT_EQ(d->worker.data(), first);
    d->launch_height->setValue(20.0);  // changes after the start do not reach the run
    release.set_value();
    ASSERT_TRUE(pump_until([&] { return !d->worker; }));
    EXPECT_EQ(d->progress->maximum(), 10);
    ASSERT_TRUE(d->result);
    EXPECT_EXACT(d->result->settings.launch_height, 10.0);
    EXPECT_TRUE(d->save_button->isEnabled());
    EXPECT_TRUE(d->run_button->isEnabled());
    EXPECT_FALSE(d->cancel_button->isEnabled());
    EXPECT_TRUE(d->progress->isHidden());
    EXPECT_TRUE(d->summary->text().startsWith("飛行距離"));
    EXPECT_TRUE(prompts.shown.isEmpty());

    // A stop: the warning, the stop text, back to idle without a result.
    std::promise<void> release_stop;
    std::shared_future<void> go_stop = release_stop.get_future().share();
    d->worker_body = [go_stop](GlideRunWorker& w) {
        go_stop.wait();
        if (w.isInterruptionRequested()) emit w.failed("Cancelled: XFOIL非線形解析を停止しました");
    };
    d->run_button->click();
    EXPECT_FALSE(d->result);
    d->cancel_button->click();
    EXPECT_EQ(d->summary->text(), "停止を要求しました…");
    release_stop.set_value();
    ASSERT_TRUE(pump_until([&] { return !d->worker; }));
    EXPECT_EQ(prompts.shown, QStringList{"非線形3DOF|Cancelled: XFOIL非線形解析を停止しました"});
    EXPECT_EQ(d->summary->text(), "Cancelled: XFOIL非線形解析を停止しました");
    EXPECT_FALSE(d->save_button->isEnabled());
    EXPECT_TRUE(d->run_button->isEnabled());
}

TEST_F(GlideWindow, ClosingDuringARunLetsTheWorkerFinishAlone) {
    const auto airframe = square_wing(1);
    auto d = open(airframe);
    std::promise<void> release;
    std::shared_future<void> go = release.get_future().share();
    d->worker_body = [go](GlideRunWorker& w) {
        go.wait();
        emit w.completed(halvane::testing::two_sample_glide(w));
    };
    d->run_button->click();
    QPointer<QThread> running = d->worker.data();
    ASSERT_TRUE(glide_workers().contains(running));
    d->reject();
    EXPECT_FALSE(d->worker);
    d.reset();  // the window goes while the run goes on
    release.set_value();
    ASSERT_TRUE(pump_until([&] { return !running; }));  // finished, left the collection, deleted
    EXPECT_FALSE(glide_workers().contains(running));
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(GlideWindow, SavesTheRunAsComputedAndListsStoredRuns) {
    auto airframe = square_wing(1);
    auto d = open(airframe);
    Access::save(*d);  // no result: nothing
    EXPECT_EQ(autocalc_db::run_count(db), 0);
    d->worker_body = [](GlideRunWorker& w) { emit w.completed(halvane::testing::two_sample_glide(w)); };
    d->run_button->click();
    ASSERT_TRUE(pump_until([&] { return !d->worker; }));
    d->launch_height->setValue(25.0);  // after the run: not what is stored
    // The modelling view edits its airframe after the run: the stored run
    // keeps the span, area and dihedral it flew with (12/0.9 m, 12 m^2).
    const double flown_span = airframe.span_m, flown_dihedral = airframe.dihedral_deg;
    airframe.span_m = 20.0;
    airframe.dihedral_deg = flown_dihedral + 4.0;
    d->save_button->click();
    d->save_button->click();
    const auto rows = autocalc_db::ranking(10, "", db);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EXACT(rows[0].real("launch_height_m"), 10.0);
    EXPECT_NEAR(rows[0].real("span_m").value_or(NAN), 12.0 / 0.9, 1e-12);
    EXPECT_NEAR(rows[0].real("wing_area_m2").value_or(NAN), 12.0, 1e-9);
    EXPECT_NEAR(autocalc_db::sections_of(*rows[0].integer("id"), db).at(0).real("dihedral_deg").value_or(NAN),
                flown_dihedral, 1e-12);
    airframe.span_m = flown_span;
    airframe.dihedral_deg = flown_dihedral;
    EXPECT_EQ(rows[0].text("label"), "glider 手動計算");
    EXPECT_EQ(rows[0].text("kind"), "glider");
    const int64_t second = std::max(*rows[0].integer("id"), *rows[1].integer("id"));
    EXPECT_TRUE(d->summary->text().startsWith("autocalc.db に保存しました (run_id=" + QString::number(second) + ")\n"));
    ASSERT_EQ(d->ranking->rowCount(), 2);
    EXPECT_EQ(d->ranking->item(0, 0)->text(), "1");
    EXPECT_EQ(d->ranking->item(0, 1)->text(), "8.00");
    EXPECT_EQ(d->ranking->item(0, 5)->text(), "NACA 0012");

    // Equal distance: the longer time first; an empty span shows "—".
    {
        sqlite::Connection conn = autocalc_db::connect(db);
        conn.exec("INSERT INTO autocalc_runs (created_at, distance_m, duration_s) VALUES ('x', 8.0, 5.0)");
        conn.exec("INSERT INTO autocalc_runs (created_at, distance_m, duration_s) VALUES ('x', 9.5, 1.0)");
    }
    Access::reload_ranking(*d);
    ASSERT_EQ(d->ranking->rowCount(), 4);
    EXPECT_EQ(d->ranking->item(0, 1)->text(), "9.50");
    EXPECT_EQ(d->ranking->item(1, 2)->text(), "5.00");
    EXPECT_EQ(d->ranking->item(1, 3)->text(), "—");
    EXPECT_EQ(d->ranking->item(1, 5)->text(), "");
    EXPECT_EQ(d->ranking->item(3, 0)->data(Qt::UserRole).toLongLong(), *autocalc_db::ranking(10, "", db)[3].integer("id"));

    // A file that cannot be written: a warning, nothing else changes.
    auto broken = std::make_unique<Nonlinear3DOFDialog>(airframe, flight::glider_spec(), "glider", nullptr, dir.path());
    broken->prompts = &prompts;
    broken->worker_body = d->worker_body;
    broken->run_button->click();
    ASSERT_TRUE(pump_until([&] { return !broken->worker; }));
    const QString before = broken->summary->text();
    broken->save_button->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith("データベース保存|"));
    EXPECT_EQ(broken->summary->text(), before);
    EXPECT_TRUE(broken->save_button->isEnabled());
    EXPECT_EQ(broken->ranking->rowCount(), 0);
}

// A store of runs that cannot be read is said under the empty table, naming
// the file, and kept as it was; a readable one leaves that line hidden, and
// one read again after the damage is mended takes the line away.
TEST_F(GlideWindow, AStoreOfRunsThatCannotBeReadIsSaidNotListedAsEmpty) {
    autocalc_db::initialize(db);
    sqlite::Connection(db).exec("INSERT INTO autocalc_runs (created_at, distance_m, duration_s) VALUES ('x', 8.0, 5.0)");
    const std::string sound = halvane::testing::read_file(db);
    struct Case {
        const char* label;
        std::string bytes;
    };
    std::string newer = sound;
    newer[60] = 0x7f;  // PRAGMA user_version, of a program newer than this one
    const std::vector<Case> cases = {{"noise in place of the store", std::string(sound.size(), '\x5a')},
                                     {"a store of a newer program", newer},
                                     {"the store cut in its first page", sound.substr(0, 1000)}};
    for (const Case& c : cases) {
        const std::filesystem::path damaged = dir / (std::string(c.label) + ".db");
        halvane::testing::write_file(damaged, c.bytes);
        Nonlinear3DOFDialog d(square_wing(), flight::glider_spec(), "glider", nullptr, damaged);
        EXPECT_EQ(d.ranking->rowCount(), 0) << c.label;
        EXPECT_FALSE(d.ranking_note->isHidden()) << c.label;
        EXPECT_TRUE(d.ranking_note->text().startsWith(QStringLiteral("autocalc.db を読み込めません: "))) << c.label;
        EXPECT_TRUE(d.ranking_note->text().contains(QString::fromStdString(damaged.string()))) << c.label;
        EXPECT_EQ(halvane::testing::read_file(damaged), c.bytes) << c.label;
        halvane::testing::write_file(damaged, sound);
        Access::reload_ranking(d);
        EXPECT_EQ(d.ranking->rowCount(), 1) << c.label;
        EXPECT_TRUE(d.ranking_note->isHidden()) << c.label;
        EXPECT_TRUE(d.ranking_note->text().isEmpty()) << c.label;
    }
}

// A stored run with notes is marked on its distance and carries its notes as
// the tool tip of its row; one without stays as it is.
TEST_F(GlideWindow, AStoredRunWithNotesIsMarked) {
    const std::string notes = "⚠ 主翼の循環分布の反復が収束しなかった時刻があります。";
    autocalc_db::initialize(db);
    {
        sqlite::Connection conn = autocalc_db::connect(db);
        conn.prepare("INSERT INTO autocalc_runs (created_at, distance_m, duration_s, notes) VALUES ('x', 9.5, 1.0, ?)")
            .bind_all(notes)
            .run();
        conn.exec("INSERT INTO autocalc_runs (created_at, distance_m, duration_s) VALUES ('x', 8.0, 5.0)");
    }
    auto d = open(square_wing());
    ASSERT_EQ(d->ranking->rowCount(), 2);
    EXPECT_EQ(d->ranking->item(0, 1)->text(), QStringLiteral("9.50 ⚠"));
    EXPECT_EQ(d->ranking->item(1, 1)->text(), QStringLiteral("8.00"));
    for (int c = 0; c < d->ranking->columnCount(); ++c) {
        EXPECT_EQ(d->ranking->item(0, c)->toolTip(), QString::fromStdString(notes)) << c;
        EXPECT_TRUE(d->ranking->item(1, c)->toolTip().isEmpty()) << c;
    }
}

TEST_F(GlideWindow, RealRunOnStoredPolars) {
    halvane::testing::ScopedCatalogue cat;
    database::set_setting(cat.path, database::XFOIL_EXECUTABLE_KEY, "/bin/true");  // never started
    const int64_t id = cat.add_airfoil("NACA 0012", halvane::testing::naca4(0, 0, 12));
    const auto airframe = square_wing(static_cast<int>(id));
    auto d = open(airframe);
    d->max_time->setValue(5.0);
    const double speed = Access::auto_reference_speed(*d);
    cat.add_run(id, speed * 0.9 / 1.5e-05, halvane::testing::linear_polar(-8, 16), "", "XFOIL", 0, false, speed / 340.0,
                -8.0, 16.0, 1.0);
    d->run_button->click();
    ASSERT_TRUE(pump_until([&] { return !d->worker; }));
    ASSERT_TRUE(d->result) << d->summary->text().toStdString() << prompts.shown.join("\n").toStdString();
    EXPECT_GT(d->result->result->distance_m, 0.0);
    EXPECT_EXACT(d->result->params->vel0, 7.6);
    ASSERT_TRUE(d->result->airframe);  // the worker's copy, stored with the run
    EXPECT_EXACT(d->result->airframe->span_m, airframe.span_m);
    EXPECT_EQ(d->result->cases->at(0).polar->status, wing::POLAR_REUSED);
    EXPECT_EQ(d->trajectory_plot->result(), d->result->result);
}

// The airframe holds no tail setting, so the window's glide flies the tail
// that balances it at the flight spec's trim lift coefficient (the reference
// record's 3.9 degrees leaves the default glider no balance at all: launched
// from the window's defaults it noses up to +32 degrees at an angle of attack
// of 42). The balance lies within 0.3 degrees of the longitudinal flight
// engine's trim, whose linear wing follows the flight data where this wing
// reads the section polar. Launched at the trim speed the glide holds near the
// trim without a stall or any note; from the window's slow launch (7.6 m/s,
// where 12 m/s carries the weight at C_L 0.85, so that its wing passes its
// section stall at first, which the notes say) it pitches down to gather
// speed and never noses up.
TEST(GlideRunOnPreparedPolars, FliesTheDefaultGliderAtItsBalancingTail) {
    const aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    const flight::GliderSpec spec = flight::glider_spec();
    flight::FlightModel simulator(lake_scene::SceneConfig(), spec);
    simulator.set_airframe(airframe, "glider");
    simulator.set_engine(flight::FlightModel::ENGINE_ZEPHRIM);
    const std::optional<double> engine_trim = simulator.tail_trim().balance_deg;
    ASSERT_TRUE(engine_trim);
    struct Launch {
        const char* name;
        double speed, pitch_deg;
        bool at_trim;
    };
    for (const Launch launch : {Launch{"window defaults", GlideRunSettings{}.launch_speed, -5.0, false},
                                Launch{"trim speed", spec.trim_speed(), -5.0, true}}) {
        GlideRunSettings settings;
        settings.launch_speed = launch.speed;
        settings.launch_pitch = launch.pitch_deg;
        const GlideRunOutcome out = fly_prepared_glide(
            airframe, spec, settings, "glider",
            std::make_shared<std::vector<wing::SectionCase>>(optimisation::testing::glider_cases(airframe)));
        const double tail = out.params->tsetang;
        EXPECT_NEAR(tail, *engine_trim, 0.3) << launch.name;
        EXPECT_LE(std::abs(tail), out.params->tang_limit) << launch.name;
        const Nonlinear3DOFResult& r = *out.result;
        ASSERT_TRUE(r.touchdown) << launch.name;
        const auto [pitch_lo, pitch_hi] = std::minmax_element(r.pitch_deg.begin(), r.pitch_deg.end());
        const auto [alpha_lo, alpha_hi] = std::minmax_element(r.alpha_deg.begin(), r.alpha_deg.end());
        if (launch.at_trim) {
            // The steady glide's pitch lies a glide angle below the trim's
            // angle of attack of about one degree.
            EXPECT_GE(*pitch_lo, launch.pitch_deg - 2.0);
            EXPECT_LE(*pitch_hi, 1.5);
            EXPECT_GE(*alpha_lo, -3.0);
            EXPECT_LE(*alpha_hi, 3.0);
            EXPECT_FALSE(r.stalled);
            EXPECT_TRUE(r.notes.empty()) << r.notes.front();
        } else {
            EXPECT_LE(*pitch_hi, launch.pitch_deg + 0.5);
            EXPECT_LE(*alpha_hi, 10.0);
        }
        for (const std::string& note : r.notes)
            EXPECT_EQ(note.find("尾翼角"), std::string::npos) << launch.name << ": " << note;
    }
}

// Where no tail setting within the tail's range balances the airframe, the
// glide keeps the record's own and says so in both languages: the Tessaro
// glider balances beyond the range, the hang glider (the record's smallest
// tail on an airframe without one) nowhere.
TEST(GlideRunOnPreparedPolars, AnAirframeWithoutABalanceKeepsTheRecordsTail) {
    struct Row {
        const char* name;
        aircraft::AircraftSpec airframe;
        const char* says;
    };
    for (const Row& row :
         {Row{"Tessaro", aircraft::tessaro_glider_airframe(), "°, lies outside the tail's range of ±5.0°"},
          Row{"hang glider", aircraft::hang_glider_airframe(), "balances pitch (at C_L 0.85) cannot be found"}}) {
        GlideRunSettings settings;
        settings.max_time = 5.0;
        const GlideRunOutcome out = fly_prepared_glide(
            row.airframe, flight::glider_spec(), settings, "glider",
            std::make_shared<std::vector<wing::SectionCase>>(optimisation::testing::glider_cases(row.airframe)));
        EXPECT_EXACT(out.params->tsetang, flight::vr36_params().tsetang) << row.name;
        std::vector<std::string> said;
        for (const std::string& note : out.result->notes)
            if (note.find("尾翼角") != std::string::npos) said.push_back(halvane::english_form(note));
        ASSERT_EQ(said.size(), 1u) << row.name;
        EXPECT_FALSE(halvane::contains_japanese(said[0])) << said[0];
        EXPECT_NE(said[0].find(row.says), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("computed at the tail angle of 3.90°"), std::string::npos) << said[0];
    }
}

}  // namespace
}  // namespace halvane::optimisation::ui
