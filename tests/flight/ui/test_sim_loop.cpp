// The simulator's frame loop driven by tick(now) with scripted keys: the time
// step, pending venue changes, the activities, a whole flight with its 30 Hz
// samples, the landing result and ranking, and the controls.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "airfoil/airfoil_source.h"
#include "common/data_location.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "flight/flight_model_fixtures.h"
#include "flight/sim_view_test_support.h"
#include "flight/ui/sim_replay.h"
#include "support/ui/flight_sim_widget_access.h"

namespace halvane::flight {
namespace {

using SimAccess = FlightSimWidgetTestAccess;

constexpr double FRAME = 1.0 / 60.0;

// Frames as fast as twice the sampling rate give a sample every second frame,
// also when the clock's differences fall a rounding short of 1/60 s (as they
// do a long time after the clock's start).
TEST(FlightRecorderTest, SamplesEverySecondFrameOfASixtyHertzLoop) {
    FlightModel m{lake_scene::SceneConfig{}, GliderSpec{}};
    m.state = FlightModel::FLYING;
    for (const double off : {0.0, 1e-11, -1e-11}) {
        FlightRecorder recorder;
        for (int frame = 1; frame <= 600; ++frame) {
            m.time_s = frame / 60.0 + off * (frame % 3 - 1);
            recorder.capture(m, 0.0);
        }
        const auto& s = recorder.samples();
        ASSERT_EQ(s.size(), 300u) << off;
        for (size_t i = 1; i < s.size(); ++i)
            ASSERT_NEAR(s[i].time_s - s[i - 1].time_s, 1.0 / 30.0, 1e-9) << off << " " << i;
    }
}

class SimLoopTest : public testing::SimViewFixture {
protected:
    void SetUp() override {
        SimViewFixture::SetUp();
        now = SimAccess::last_time(*view);
    }
    void step(int n = 1, double dt = FRAME) {
        for (int i = 0; i < n; ++i) {
            now += dt;
            view->tick(now);
        }
    }
    void press(int key, bool repeat = false) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(view.get(), &e);
    }
    void release(int key) {
        QKeyEvent e(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &e);
    }
    // The start and end messages, composed in English, of a one-sample replay
    // given `name`.
    void english_replay_messages(const QString& name, QString& started, QString& ended) {
        struct English {
            English() { set_current_language(LANG_EN); }
            ~English() { set_current_language(LANG_JA); }
        } english;
        simulation_db::FlightSample sample;
        sample.state = "flying";
        sample.pos_y = 5.0;
        ASSERT_TRUE(view->start_replay({sample}, name));
        started = LanguageManager::compose(messages.back());
        step();
        ASSERT_FALSE(view->replay_active());
        ended = LanguageManager::compose(messages.back());
    }
    // Live conditions (the 3-DOF engine, 1 m/s of wind from 30°) and a
    // two-sample flight recorded in a 7 m venue, 4 m/s from 90°, on the 6-DOF
    // engine.
    void live_and_recorded() {
        a.state = "flying";
        a.pos_y = 5.0;
        b = a;
        b.time_s = 1.0;
        view->set_flight_engine("zephrim3dof");
        view->model.wind_speed = 1.0;
        view->model.wind_dir_deg = 30.0;
        live = view->cfg();
        recorded.cfg.set_deck_height_m(7.0);
        recorded.wind_speed = 4.0;
        recorded.wind_dir_deg = 90.0;
        recorded.engine_kind = "zephrim6dof";
    }
    simulation_db::FlightSample a, b;
    lake_scene::SceneConfig live;
    FlightSimWidget::FlightConditions recorded;
    // Flies until the model lands (at most two simulated minutes).
    void fly_to_landing() {
        for (int i = 0; i < 7200 && view->model.state != FlightModel::LANDED; ++i) step();
        ASSERT_EQ(view->model.state, FlightModel::LANDED);
    }

    double now = 0.0;
};

TEST_F(SimLoopTest, TimeStepIsCappedAndFpsAveragedOverHalfSecondsOfTheClock) {
    // 16 frames of 0.03 s stay below the half second; the next one closes it.
    step(16, 0.03);
    EXPECT_EXACT(view->fps, 0.0);
    EXPECT_EQ(SimAccess::frames(*view), 16);
    step(1, 0.03);
    EXPECT_NEAR(view->fps, 1.0 / 0.03, 1e-6);
    EXPECT_EQ(SimAccess::frames(*view), 0);
    EXPECT_EQ(SimAccess::hud_tick(*view), 17);
    // The rate shown is the frames' own where they are longer than the
    // step's cap: 200 ms frames (the idle pace) are 5 fps, not the 10 that
    // capped steps would count.
    step(3, 0.2);
    EXPECT_NEAR(view->fps, 5.0, 1e-6);
    // A frame two seconds late advances the scene by the cap only, and reads
    // as the stall it was.
    const double before = view->anim_time;
    step(1, 2.0);
    EXPECT_NEAR(view->anim_time - before, 0.1, 1e-9);
    EXPECT_NEAR(view->fps, 0.5, 1e-6);
}

TEST_F(SimLoopTest, PendingVenueChangesTakeAFrameEach) {
    view->set_visible("layout_full", true);
    view->set_visible("platform_merivon", true);
    step();
    EXPECT_TRUE(view->is_full_scale_layout());
    EXPECT_EQ(view->cfg().platform_style(), "default");
    EXPECT_EQ(SimAccess::frames(*view), 0);
    step();
    EXPECT_EQ(view->cfg().platform_style(), "merivon");
    EXPECT_EQ(SimAccess::hud_tick(*view), 0);
    step();
    EXPECT_EQ(SimAccess::hud_tick(*view), 1);
}

TEST_F(SimLoopTest, ReplayWinsOverWalkingAndWalkingReadsTheKeys) {
    view->set_walk_mode(true);
    press(Qt::Key_W);
    press(Qt::Key_D);
    step();
    EXPECT_DOUBLE_EQ(SimAccess::input(*view).walk_input().move_f, 1.0);
    EXPECT_DOUBLE_EQ(SimAccess::input(*view).walk_input().move_r, 1.0);
    press(Qt::Key_S);
    step();
    EXPECT_DOUBLE_EQ(SimAccess::input(*view).walk_input().move_f, 0.0);
    // Walking ignores the flight keys.
    press(Qt::Key_Space);
    EXPECT_EQ(view->model.state, FlightModel::READY);

    EXPECT_GT(view->walk.speed, 0.0);

    // A replay forgets the held keys; the walker's keys held again stay unread.
    ASSERT_TRUE(view->start_replay(testing::lasting_track()));
    press(Qt::Key_W);
    press(Qt::Key_D);
    const double x = view->walk.x, z = view->walk.z;
    step();
    EXPECT_DOUBLE_EQ(SimAccess::input(*view).walk_input().move_f, 0.0);
    EXPECT_DOUBLE_EQ(view->walk.x, x);
    EXPECT_DOUBLE_EQ(view->walk.z, z);
}

TEST_F(SimLoopTest, ScriptedFlightIsSampledRankedAndReported) {
    std::vector<QString> stored;
    view->flight_record_callback = [&](const QString& name) -> std::optional<int> {
        stored.push_back(name);
        return std::nullopt;
    };
    press(Qt::Key_Space);
    EXPECT_EQ(view->model.state, FlightModel::TAKEOFF);
    EXPECT_EQ(view->camera().mode(), "chase");
    EXPECT_EQ(messages.back(), QStringLiteral("発進!"));
    step(60);
    press(Qt::Key_Up);
    step(30);
    release(Qt::Key_Up);
    fly_to_landing();

    const auto& samples = view->flight_samples();
    ASSERT_GT(samples.size(), 10u);
    EXPECT_EQ(samples.front().state, "takeoff");
    EXPECT_GT(samples.front().time_s, 0.0);
    EXPECT_EQ(samples.back().state, "landed");
    int landed = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].sequence, static_cast<int64_t>(i));
        landed += samples[i].state == "landed";
        // One regular sample per 1/30 s of flight time at most.
        if (i > 0 && i + 1 < samples.size()) {
            EXPECT_GT(std::floor(samples[i].time_s * 30.0 + 1e-6), std::floor(samples[i - 1].time_s * 30.0 + 1e-6));
        }
    }
    EXPECT_EQ(landed, 1);
    // About 30 samples per second of flight time.
    EXPECT_NEAR(samples.size() / samples.back().time_s, 30.0, 2.0);

    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored.front().startsWith(QStringLiteral("試技1")));
    EXPECT_EQ(view->flight_no, 1);
    ASSERT_TRUE(view->hud().result_text().has_value());
    if (!view->model.disqualified) {
        EXPECT_TRUE(view->hud().result_text()->endsWith(QStringLiteral(" m")));
        EXPECT_TRUE(view->hud().result_sub()->contains(QStringLiteral("暫定 1 位")));
        EXPECT_EQ(view->records().size(), 1u);
    }
    EXPECT_TRUE(view->hud().result_label()->isVisibleTo(view.get()));

    // Ten more ticks on the water record and report nothing.
    const std::size_t count = samples.size();
    step(10);
    EXPECT_EQ(view->flight_samples().size(), count);
    EXPECT_EQ(stored.size(), 1u);

    // Space sets the aircraft back, a second Space flies again.
    press(Qt::Key_Space);
    EXPECT_EQ(messages.back(), QStringLiteral("発進位置にセットしました"));
    EXPECT_EQ(view->model.state, FlightModel::READY);
    EXPECT_TRUE(view->flight_samples().empty());
    EXPECT_FALSE(view->hud().result_text().has_value());
    press(Qt::Key_Space, true);
    EXPECT_EQ(view->model.state, FlightModel::READY);
    release(Qt::Key_Space);
    press(Qt::Key_Space);
    EXPECT_EQ(view->model.state, FlightModel::TAKEOFF);
}

TEST_F(SimLoopTest, ReplayReproducesTheRecordedTrack) {
    view->launch();
    fly_to_landing();
    std::vector<simulation_db::FlightSample> recorded = view->flight_samples();
    ASSERT_GT(recorded.size(), 5u);
    // Handed over in any order, and with times that start late.
    std::reverse(recorded.begin(), recorded.end());
    for (auto& sample : recorded) sample.time_s += 12.0;

    messages.clear();
    press(Qt::Key_Up);
    ASSERT_TRUE(view->start_replay(recorded, QString()));
    EXPECT_FALSE(SimAccess::input(*view).held(Qt::Key_Up));
    EXPECT_EQ(view->camera().mode(), "chase");
    EXPECT_EQ(messages.back(), QStringLiteral("「飛行記録」の記録再生を開始しました"));
    const auto& played = SimAccess::replay(*view).samples();
    EXPECT_NEAR(played.front().time_s, recorded.back().time_s, 1e-9);
    for (std::size_t i = 1; i < played.size(); ++i) EXPECT_LE(played[i - 1].time_s, played[i].time_s);

    // Every tick shows a point on the recorded path between its samples.
    int ticks = 0;
    while (view->replay_active() && ticks++ < 100000) {
        step();
        const int index = SimAccess::replay(*view).index();
        const auto& l = played[index];
        const auto& r = index + 1 < static_cast<int>(played.size()) ? played[index + 1] : l;
        const Vec3 a(l.pos_x, l.pos_y, l.pos_z), b(r.pos_x, r.pos_y, r.pos_z);
        const Vec3 p = view->model.pos;
        EXPECT_LE((p - a).norm() + (b - p).norm(), (b - a).norm() + 1e-6);
        EXPECT_TRUE(view->camera().target().isApprox(p));
    }
    EXPECT_EQ(view->model.state, FlightModel::LANDED);
    EXPECT_EQ(messages.back(), QStringLiteral("「飛行記録」の記録再生が終了しました"));
    const auto& last = played.back();
    EXPECT_TRUE(view->model.pos.isApprox(Vec3(last.pos_x, last.pos_y, last.pos_z)));
    EXPECT_EQ(view->model.track.size(), played.size());
    // No new flight was recorded and nothing reported a landing.
    EXPECT_TRUE(view->flight_samples().empty());
    EXPECT_EQ(view->flight_no, 1);
}

// A replay ends at the distance the flight was credited with, where it met
// the water, as the live flight holds it from the splash on: the samples of
// the splash lie 4.7 to 9.9 m beyond it, and the replay's distance ran on to
// them. Without the record's distance it holds that of its first sample in
// the water, within a sampling interval's flight of the contact.
TEST_F(SimLoopTest, AReplayEndsAtTheCreditedDistance) {
    view->launch();
    fly_to_landing();
    const double credited = view->model.distance_m;
    const std::vector<simulation_db::FlightSample> recorded = view->flight_samples();
    ASSERT_GT(recorded.size(), 5u);
    for (const bool given : {true, false}) {
        SCOPED_TRACE(given ? "the record's distance" : "no distance");
        ASSERT_TRUE(view->start_replay(recorded, QString(), std::nullopt,
                                       given ? std::optional<double>(credited) : std::nullopt));
        std::optional<double> held;
        int ticks = 0;
        while (view->replay_active() && ticks++ < 100000) {
            step();
            if (view->model.state == FlightModel::SPLASH && !held) held = view->model.distance_m;
            if (held) {
                ASSERT_EXACT(view->model.distance_m, *held) << ticks;
            }
        }
        ASSERT_TRUE(held.has_value());
        if (given) {
            EXPECT_EXACT(view->model.distance_m, credited);
        } else {
            EXPECT_NEAR(view->model.distance_m, credited, 0.5);
        }
    }
}

// A replay runs on the flight's own clock: it starts at the first sample's
// time (a frame after the launch), shows each sample when its recorded time
// comes and ends at the flight time of the landing.
TEST_F(SimLoopTest, AReplayShowsEachSampleAtItsRecordedTime) {
    view->launch();
    fly_to_landing();
    const double landed_at = view->model.time_s;
    const std::vector<simulation_db::FlightSample> recorded = view->flight_samples();
    ASSERT_GT(recorded.size(), 5u);
    ASSERT_GT(recorded.front().time_s, 0.0);

    ASSERT_TRUE(view->start_replay(recorded, QString()));
    const FlightReplay& replay = SimAccess::replay(*view);
    EXPECT_NEAR(view->model.time_s, recorded.front().time_s, 1e-9);
    EXPECT_NEAR(replay.total_s(), landed_at, 1e-9);
    int ticks = 0;
    while (view->replay_active() && ticks++ < 100000) {
        step();
        const simulation_db::FlightSample& shown = recorded[replay.index()];
        ASSERT_LE(shown.time_s, view->model.time_s + 1e-9) << ticks;
        if (replay.index() + 1 < static_cast<int>(recorded.size())) {
            ASSERT_LT(view->model.time_s, recorded[replay.index() + 1].time_s) << ticks;
        }
    }
    EXPECT_NEAR(view->model.time_s, landed_at, 1e-9);
}

TEST_F(SimLoopTest, ReplayStopsOnSpaceAndPlaysSingleSamples) {
    simulation_db::FlightSample a;
    a.state = "flying";
    a.pos_y = 5.0;
    simulation_db::FlightSample b = a;
    b.time_s = 2.0;
    b.state = "weird";
    ASSERT_TRUE(view->start_replay({a, b}, QStringLiteral("試技4")));
    step(60);
    EXPECT_EQ(view->model.state, FlightModel::FLYING);
    press(Qt::Key_Space);
    EXPECT_FALSE(view->replay_active());
    EXPECT_EQ(messages.back(), QStringLiteral("記録再生を停止しました"));
    EXPECT_EQ(view->model.state, FlightModel::READY);
    const int count = messages.size();
    view->stop_replay(true);
    EXPECT_EQ(messages.size(), count);

    EXPECT_FALSE(view->start_replay({}));
    ASSERT_TRUE(view->start_replay({a}, QStringLiteral("試技4")));
    step();
    EXPECT_FALSE(view->replay_active());
    EXPECT_EQ(LanguageManager::compose(messages.back()), QStringLiteral("「試技4」の記録再生が終了しました"));
}

// The replayed attempt's name is the user's: in English the start and end
// messages keep it as typed ("風の翼", not the phrase table's "Details Wing").
TEST_F(SimLoopTest, ReplayMessagesKeepTheAttemptsNameInEnglish) {
    QString started, ended;
    ASSERT_NO_FATAL_FAILURE(english_replay_messages(QStringLiteral("風の翼"), started, ended));
    for (const QString& text : {started, ended}) {
        EXPECT_TRUE(text.contains(QStringLiteral("風の翼"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Details"))) << text.toStdString();
    }
    EXPECT_NE(started, ended);
}

// A name the simulator gave ("試技12(墜落)") is its own wording: in English
// the replay's messages give its English form, with no Japanese left.
TEST_F(SimLoopTest, ReplayMessagesGiveTheSimulatorsAttemptNameInEnglish) {
    QString started, ended;
    ASSERT_NO_FATAL_FAILURE(english_replay_messages(QStringLiteral("試技12(墜落)"), started, ended));
    for (const QString& text : {started, ended}) {
        EXPECT_TRUE(text.contains(QStringLiteral("\"Attempt 12 (Crash)\""))) << text.toStdString();
        EXPECT_FALSE(contains_japanese(text.toStdString())) << text.toStdString();
    }
}

// In English the start and end of a replay are whole sentences, the name in
// its place as typed (none given: the flight record), no Japanese left.
TEST_F(SimLoopTest, ReplayMessagesReadAsEnglishSentences) {
    struct English {
        English() { set_current_language(LANG_EN); }
        ~English() { set_current_language(LANG_JA); }
    } english;
    const struct {
        QString label, started, ended;
    } cases[] = {
        {QStringLiteral("Dawn Flyer"), QStringLiteral("Replay of \"Dawn Flyer\" started"),
         QStringLiteral("Replay of \"Dawn Flyer\" ended")},
        {QStringLiteral("風の翼"), QStringLiteral("Replay of \"風の翼\" started"), QStringLiteral("Replay of \"風の翼\" ended")},
        {QString(), QStringLiteral("Replay of the flight record started"), QStringLiteral("Replay of the flight record ended")},
    };
    simulation_db::FlightSample a;
    a.state = "flying";
    a.pos_y = 5.0;
    for (const auto& c : cases) {
        ASSERT_TRUE(view->start_replay({a}, c.label));
        EXPECT_EQ(LanguageManager::compose(messages.back()), c.started);
        step();
        ASSERT_FALSE(view->replay_active());
        EXPECT_EQ(LanguageManager::compose(messages.back()), c.ended);
    }
    simulation_db::FlightSample b = a;
    b.time_s = 2.0;
    ASSERT_TRUE(view->start_replay({a, b}, QStringLiteral("Dawn Flyer")));
    press(Qt::Key_Space);
    ASSERT_FALSE(view->replay_active());
    EXPECT_EQ(LanguageManager::compose(messages.back()), QStringLiteral("Replay stopped"));
}

// A stored flight replays in its own venue, wind and engine; the live ones
// come back when it ends or is stopped. An engine that cannot fly now is
// replaced by the point-mass engine.
TEST_F(SimLoopTest, RecordedReplayFliesItsConditionsAndGivesTheLiveOnesBack) {
    live_and_recorded();

    ASSERT_TRUE(view->start_recorded_replay({a, b}, QStringLiteral("試技2"), recorded));
    EXPECT_EQ(view->model.engine_kind, "zephrim6dof");
    EXPECT_DOUBLE_EQ(view->cfg().deck_height_m(), 7.0);
    EXPECT_DOUBLE_EQ(view->walk.cfg.deck_height_m(), 7.0);
    EXPECT_DOUBLE_EQ(view->model.wind_speed, 4.0);
    step(90);
    EXPECT_FALSE(view->replay_active());
    EXPECT_EQ(view->model.engine_kind, "zephrim3dof");
    EXPECT_TRUE(view->cfg() == live);
    EXPECT_DOUBLE_EQ(view->model.wind_speed, 1.0);
    EXPECT_DOUBLE_EQ(view->model.wind_dir_deg, 30.0);

    for (const char* engine : {"nonlinear6dof", "no_such_engine"}) {
        recorded.engine_kind = engine;
        ASSERT_TRUE(view->start_recorded_replay({a, b}, QStringLiteral("試技3"), recorded));
        EXPECT_EQ(view->model.engine_kind, "point_mass") << engine;
        view->reset_flight();
        EXPECT_EQ(view->model.engine_kind, "zephrim3dof") << engine;
        EXPECT_TRUE(view->cfg() == live) << engine;
    }
    // Nothing to play: nothing changes.
    EXPECT_FALSE(view->start_recorded_replay({}, QStringLiteral("試技4"), recorded));
    EXPECT_EQ(view->model.engine_kind, "zephrim3dof");
    EXPECT_DOUBLE_EQ(view->model.wind_speed, 1.0);
}

// What the user sets while a recorded replay runs (the wind in the settings,
// the venue, the engine) stays when the replay gives the live conditions
// back; only what the replay itself put in is taken back.
TEST_F(SimLoopTest, SettingsChangedDuringAReplayAreKept) {
    live_and_recorded();

    // The wind, as the settings dialog sets it, with the venue and engine untouched.
    ASSERT_TRUE(view->start_recorded_replay({a, b}, QStringLiteral("試技2"), recorded));
    view->model.wind_speed = 6.5;
    view->model.wind_dir_deg = 180.0;
    step(90);
    ASSERT_FALSE(view->replay_active());
    EXPECT_DOUBLE_EQ(view->model.wind_speed, 6.5);
    EXPECT_DOUBLE_EQ(view->model.wind_dir_deg, 180.0);
    EXPECT_EQ(view->model.engine_kind, "zephrim3dof");
    EXPECT_TRUE(view->cfg() == live);

    // The engine and the venue, with the replay stopped by Space.
    ASSERT_TRUE(view->start_recorded_replay({a, b}, QStringLiteral("試技3"), recorded));
    view->set_flight_engine("game6dof");
    const lake_scene::SceneConfig shown = view->cfg();
    view->set_layout("full");
    const lake_scene::SceneConfig chosen = view->cfg();
    ASSERT_FALSE(chosen == shown);
    EXPECT_FALSE(chosen == live);
    press(Qt::Key_Space);
    ASSERT_FALSE(view->replay_active());
    EXPECT_EQ(view->model.engine_kind, "game6dof");
    EXPECT_TRUE(view->cfg() == chosen);
    EXPECT_DOUBLE_EQ(view->model.wind_speed, 6.5);
}

// A flight of an engine that cannot fly now (the nonlinear engine without
// its polars) is played by the point-mass model, but with the attitude the
// recorded engine flew, not one made up from the velocity; a flight of the
// point-mass model keeps the attitude from its velocity.
TEST_F(SimLoopTest, AReplayShowsTheRecordedEnginesAttitude) {
    simulation_db::FlightSample a;
    a.state = "flying";
    a.pos_y = 5.0;
    a.vel_z = -8.0;
    a.roll_deg = 20.0;
    a.pitch_deg = -4.0;
    a.yaw_deg = 30.0;  // crabbing into a cross wind
    simulation_db::FlightSample b = a;
    b.time_s = 1.0;
    for (const char* engine : {"nonlinear6dof", "point_mass"}) {
        FlightSimWidget::FlightConditions recorded;
        recorded.engine_kind = engine;
        ASSERT_TRUE(view->start_recorded_replay({a, b}, QStringLiteral("試技2"), recorded));
        EXPECT_EQ(view->model.engine_kind, "point_mass");
        step(6);
        ASSERT_TRUE(view->replay_active());
        const Vec3 forward = view->model.body_axes()[2];
        const double heading_deg = std::atan2(forward.x(), -forward.z()) * 180.0 / M_PI;
        if (std::string(engine) == "point_mass") {
            EXPECT_FALSE(view->model.replay_attitude_deg.has_value());
            EXPECT_LT(std::abs(heading_deg), 1.0);  // along the track, banked and pitched by its lift
        } else {
            ASSERT_TRUE(view->model.replay_attitude_deg.has_value());
            EXPECT_NEAR((*view->model.replay_attitude_deg - Vec3(20.0, -4.0, 30.0)).norm(), 0.0, 1e-9);
            EXPECT_NEAR(heading_deg, 30.0, 1e-9);
        }
        view->reset_flight();
    }
}

// A replay draws the aircraft as the live flight drew it, sample by sample
// and in the frame left on screen at its end: the recorded angles where the
// engine drew its own attitude, the velocity, bank and lift elsewhere (the
// take-off run of every engine, the splash and rest of the rigid bodies). The
// recorded angles there were no attitude shown: a hands-off glider replayed
// 5 degrees off on the run, 35 to 50 in the splash and 57 at rest.
TEST_F(SimLoopTest, AReplayDrawsEachSampleAsTheFlightDrewIt) {
    // The largest turn between two sets of axes, in radians (small angles).
    const auto turn = [](const std::array<Vec3, 3>& a, const std::array<Vec3, 3>& b) {
        double most = 0.0;
        for (std::size_t i = 0; i < 3; ++i) most = std::max(most, (a[i].normalized() - b[i].normalized()).norm());
        return most;
    };
    for (const char* engine : {"point_mass", "zephrim3dof", "zephrim6dof", "ziri6dof", "game6dof"}) {
        SCOPED_TRACE(engine);
        view->set_flight_engine(engine);
        view->launch();
        std::vector<std::array<Vec3, 3>> drawn;  // at each sample's frame
        for (int i = 0; i < 7200 && view->model.state != FlightModel::LANDED; ++i) {
            const std::size_t before = view->flight_samples().size();
            step();
            if (view->flight_samples().size() > before) drawn.push_back(view->model.body_axes());
        }
        ASSERT_EQ(view->model.state, FlightModel::LANDED);
        const std::vector<simulation_db::FlightSample> samples = view->flight_samples();
        ASSERT_EQ(drawn.size(), samples.size());

        FlightReplay replay;
        ASSERT_TRUE(replay.load(samples, QString(), std::string(engine)));
        FlightModel shown{view->cfg(), view->model.spec};
        shown.set_airframe(view->airframe, view->aircraft);
        shown.set_engine(engine);
        shown.wind_speed = view->model.wind_speed;
        shown.wind_dir_deg = view->model.wind_dir_deg;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            replay.show(shown, samples[i], samples[i], 0.0);
            ASSERT_LT(turn(shown.body_axes(), drawn[i]), 1e-9) << "sample " << i << " (" << samples[i].state << ")";
        }

        ASSERT_TRUE(view->start_replay(samples, QString(), std::string(engine)));
        for (int i = 0; i < 100000 && view->replay_active(); ++i) step();
        EXPECT_LT(turn(view->model.body_axes(), drawn.back()), 1e-9);
        view->reset_flight();
    }
}

TEST(SimReplayAngles, ShortWayRound) {
    struct Case {
        double a, b, f, expected;
    };
    for (const Case& c : {Case{170, -170, 0.5, 180}, Case{170, -170, 0.75, 185}, Case{10, 190, 0.5, -80},
                          Case{179, -179, 0.5, 180}, Case{0, 90, 0.5, 45}}) {
        EXPECT_DOUBLE_EQ(FlightReplay::lerp_angle(c.a, c.b, c.f), c.expected) << c.a << " " << c.b;
    }
}

// A time that is not a number counts as no time (0, as the store keeps it):
// the other samples still play in time order over their whole span.
TEST(SimReplayLoad, NonFiniteTimesDoNotCutOrScrambleTheTrack) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<double> times;
        double span;  // largest finite time less the smallest (0 for the bad ones)
    };
    for (const Case& c : {Case{{nan, 1.0, 2.0, 3.0}, 3.0}, Case{{1.0, nan, 2.0, 3.0}, 3.0},
                          Case{{1.0, 2.0, 3.0, nan}, 3.0}, Case{{2.0, inf, 1.0, -inf, 3.0}, 3.0}}) {
        std::vector<simulation_db::FlightSample> samples;
        for (size_t i = 0; i < c.times.size(); ++i) {
            simulation_db::FlightSample s;
            s.sequence = static_cast<int64_t>(i);
            s.time_s = c.times[i];
            s.pos_x = std::isfinite(c.times[i]) ? c.times[i] : 0.0;
            samples.push_back(s);
        }
        FlightReplay replay;
        ASSERT_TRUE(replay.load(samples, QString()));
        const auto& loaded = replay.samples();
        for (size_t i = 0; i < loaded.size(); ++i) {
            ASSERT_TRUE(std::isfinite(loaded[i].time_s)) << i;
            if (i > 0) {
                EXPECT_LE(loaded[i - 1].time_s, loaded[i].time_s) << c.times[0] << " " << i;
            }
        }
        EXPECT_NEAR(replay.total_s(), c.span, 1e-9) << c.times[0];
        // Half way the replay stands between the recorded positions around its clock.
        replay.advance(replay.total_s() / 2.0);
        const FlightReplay::Between at = replay.between();
        ASSERT_NE(at.left, nullptr);
        EXPECT_LE(at.left->time_s, replay.time_s() + 1e-9);
        EXPECT_GE(at.fraction, 0.0);
        EXPECT_LE(at.fraction, 1.0);
    }
}

TEST_F(SimLoopTest, RankingKeepsTwelveAndTheStoredRankWins) {
    view->model.distance_m = 30.0;
    view->model.state = std::string(FlightModel::LANDED);
    for (int i = 0; i < 12; ++i) view->records().emplace_back("試技" + std::to_string(i + 100), 50.0);
    SimAccess::on_landed(*view);
    EXPECT_EQ(view->records().size(), 12u);
    EXPECT_EQ(view->selected_record, -1);
    EXPECT_TRUE(view->hud().result_sub()->contains(QStringLiteral("暫定 圏外")));

    view->flight_record_callback = [](const QString&) -> std::optional<int> { return 17; };
    SimAccess::on_landed(*view);
    EXPECT_TRUE(messages.back().contains(QStringLiteral("暫定 17 位")));

    view->flight_record_callback = [](const QString&) -> std::optional<int> { throw std::runtime_error("disk"); };
    view->records().clear();
    SimAccess::on_landed(*view);
    EXPECT_TRUE(messages.contains(QStringLiteral("飛行記録DBへの保存に失敗しました: disk")));
    EXPECT_TRUE(messages.back().contains(QStringLiteral("暫定 1 位")));

    // Equal distances: the earlier attempt stays ahead.
    view->flight_record_callback = nullptr;
    SimAccess::on_landed(*view);
    EXPECT_EQ(view->records().at(0).first, "試技3");
    EXPECT_EQ(view->selected_record, 1);

    view->model.disqualified = true;
    view->model.crash_reason = "場外";
    SimAccess::on_landed(*view);
    EXPECT_EQ(*view->hud().result_text(), QStringLiteral("失格"));
    EXPECT_EQ(view->records().size(), 2u);
    EXPECT_EQ(view->selected_record, -1);
    EXPECT_EQ(messages.back(), QStringLiteral("失格: 場外 (飛行時間 0.0 秒 / 記録なし)"));
}

// A store's path in the failure to record a landing, in English, is shown as
// the user's folders have it ("保存" is a word of the English table).
TEST_F(SimLoopTest, AStoresPathInTheRecordingFailureIsShownAsTypedInEnglish) {
    const halvane::testing::TempDir stores;
    set_store_folder(stores / "保存:%1");
    const std::string file = store_file("gliderSIM.db").string();
    view->flight_record_callback = [&file](const QString&) -> std::optional<int> {
        throw std::runtime_error("cannot write " + file);
    };
    view->model.distance_m = 30.0;
    view->model.state = std::string(FlightModel::LANDED);
    SimAccess::on_landed(*view);
    set_store_folder({});
    const QStringList failed = messages.filter(QStringLiteral("cannot write"));
    ASSERT_EQ(failed.size(), 1) << messages.join(QStringLiteral(" | ")).toStdString();
    set_current_language(LANG_EN);
    const QString told = LanguageManager::compose(failed.front());
    set_current_language(LANG_JA);
    EXPECT_EQ(told.toStdString(), "Could not save to the flight record DB: cannot write " + file);
}

// The stored best twelve hold attempts of earlier sessions, whose numbers
// this session gives again: a flight the store could not take at once is
// ranked and marked where it stands, not where its namesake of another day
// stands (試技1 at 50 m yesterday, 試技1 at 30 m today is second, not first).
TEST_F(SimLoopTest, AnAttemptNamedLikeAStoredOneIsRankedWhereItStands) {
    struct Case {
        double distance;
        int selected;
        const char* rank;
    };
    const Case cases[] = {{30.0, 1, "暫定 2 位"}, {50.0, 1, "暫定 1 位"}, {60.0, 0, "暫定 1 位"}, {5.0, 2, "暫定 3 位"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        view->records() = {{"試技1", 50.0}, {"試技2", 10.0}};
        view->flight_no = 0;
        view->flight_record_callback = [](const QString&) -> std::optional<int> { return std::nullopt; };
        view->model.distance_m = c.distance;
        view->model.state = std::string(FlightModel::LANDED);
        SimAccess::on_landed(*view);
        ASSERT_EQ(view->records().size(), 3u);
        EXPECT_EQ(view->selected_record, c.selected);
        EXPECT_EXACT(view->records().at(static_cast<size_t>(c.selected)).second, c.distance);  // the value kept
        EXPECT_TRUE(view->hud().result_sub()->contains(QString::fromUtf8(c.rank))) << view->hud().result_sub()->toStdString();
    }
}

// An attempt exactly as long as another shares its rank on the banner and in
// the ranking on screen, as the store ranks them, whichever gives the rank:
// the list numbered the tie 1. and 2. while the store's rank on the banner
// read 1, and the simulator's own rank read 2. The earlier attempt stays
// ahead, and the one just flown is the one marked.
TEST_F(SimLoopTest, AnExactTieSharesItsRankOnTheBannerAndInTheRanking) {
    struct Case {
        const char* name;
        std::function<std::optional<int>(const QString&)> store;
    };
    const Case cases[] = {
        {"ranked by the simulator", nullptr},
        {"ranked by the store", [](const QString&) -> std::optional<int> { return 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->records() = {{"試技1", 50.0}, {"試技2", 10.0}};
        view->flight_no = 2;
        view->flight_record_callback = c.store;
        view->model.distance_m = 50.0;
        view->model.state = std::string(FlightModel::LANDED);
        SimAccess::on_landed(*view);
        ASSERT_EQ(view->records().size(), 3u);
        EXPECT_EQ(view->records().at(0).first, "試技1");
        // The store's rank comes with its own list and no row marked; the
        // simulator's own list marks the attempt just flown.
        if (!c.store) {
            EXPECT_EQ(view->selected_record, 1);
        } else {
            view->selected_record = 1;
        }
        EXPECT_TRUE(view->hud().result_sub()->contains(QStringLiteral("暫定 1 位"))) << view->hud().result_sub()->toStdString();
        view->update_hud_labels();
        const QStringList lines = view->hud().rank_label()->text().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 4) << view->hud().rank_label()->text().toStdString();
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("  1. "))) << lines[1].toStdString();
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("* 1. "))) << lines[2].toStdString();
        EXPECT_TRUE(lines[3].startsWith(QStringLiteral("  3. "))) << lines[3].toStdString();
    }
}

// In English the landing banner and the status line are whole English
// sentences with the numbers put in: no Japanese, and the rank is no
// "Details 1 Details".
TEST_F(SimLoopTest, LandingTextsInEnglish) {
    struct Case {
        bool disqualified;
        std::optional<int> rank;
        const char* banner;
        const char* sub;
        const char* message;
    };
    const Case cases[] = {
        {false, 1, "42.50 m", "Landed on the water — Glider  flight time 0.0 s  provisional rank 1  [Space] to try again",
         "Landed: distance 42.50 m (flight time 0.0 s / provisional rank 1)"},
        {false, std::nullopt, "42.50 m",
         "Landed on the water — Glider  flight time 0.0 s  out of the ranking  [Space] to try again",
         "Landed: distance 42.50 m (flight time 0.0 s / out of the ranking)"},
        {true, std::nullopt, "Disqualified",
         "Ran onto the beach (off the course) — Glider  flight time 0.0 s  no record  [Space] to try again",
         "Disqualified: Ran onto the beach (off the course) (flight time 0.0 s / no record)"},
    };
    struct English {
        English() { set_current_language(LANG_EN); }
        ~English() { set_current_language(LANG_JA); }
    } english;
    for (const Case& c : cases) {
        view->records().clear();
        // A full ranking of longer flights leaves no place without a stored rank.
        if (!c.rank) {
            for (int i = 0; i < 12; ++i) view->records().emplace_back("試技" + std::to_string(i + 100), 50.0);
        }
        view->flight_record_callback = [&c](const QString&) { return c.rank; };
        view->model.distance_m = 42.5;
        view->model.state = std::string(FlightModel::LANDED);
        view->model.disqualified = c.disqualified;
        view->model.crash_reason = c.disqualified ? "浜辺に進入(コース外)" : "";
        SimAccess::on_landed(*view);
        EXPECT_EQ(view->hud().result_label()->text(), QString::fromUtf8(c.banner));
        ASSERT_TRUE(view->hud().result_sub());
        EXPECT_EQ(*view->hud().result_sub(), QString::fromUtf8(c.sub));
        // Shown on lines broken only between its phrases.
        EXPECT_EQ(view->hud().result_sub_label()->text().replace(QLatin1Char('\n'), QStringLiteral("  ")),
                  QString::fromUtf8(c.sub));
        EXPECT_EQ(messages.back(), QString::fromUtf8(c.message));
    }
}

// A flight that has met the water has its distance: taken off the water
// before its splash ends (the return to the platform, another aircraft as a
// mode switch gives it, the walk, a venue, an engine, a replay), it is
// reported and stored once, with its landed sample and that distance.
TEST_F(SimLoopTest, AFlightTakenOffTheWaterInItsSplashIsStillReported) {
    simulation_db::FlightSample played;
    played.state = "flying";
    played.pos_y = 5.0;
    const std::vector<std::pair<const char*, std::function<void()>>> interruptions{
        {"reset", [&] { view->reset_flight(); }},
        {"aircraft", [&] { view->set_aircraft("glider", std::nullopt, view->airframe); }},
        {"walk", [&] { view->set_walk_mode(true); }},
        {"layout", [&] { view->set_layout("full"); }},
        {"engine", [&] { view->set_flight_engine("zephrim3dof"); }},
        {"replay", [&] { ASSERT_TRUE(view->start_replay({played}, QStringLiteral("r"))); }},
    };
    for (const auto& [name, interrupt] : interruptions) {
        SCOPED_TRACE(name);
        SetUp();  // a fresh view for each
        std::vector<std::pair<QString, double>> stored;
        std::string last_sample;
        view->flight_record_callback = [&](const QString& attempt) -> std::optional<int> {
            stored.emplace_back(attempt, view->model.distance_m);
            last_sample = view->flight_samples().back().state;
            return std::nullopt;
        };
        view->launch();
        for (int i = 0; i < 7200 && view->model.state != FlightModel::SPLASH; ++i) step();
        ASSERT_EQ(view->model.state, FlightModel::SPLASH);
        const double touched = view->model.touch_distance_m;
        step();  // a frame into the splash
        ASSERT_EQ(view->model.state, FlightModel::SPLASH);
        interrupt();
        if (stored.size() != 1u) {
            ADD_FAILURE() << "reported " << stored.size() << " times";
            continue;
        }
        EXPECT_EQ(stored.front().first, QStringLiteral("試技1"));
        EXPECT_EXACT(stored.front().second, touched);  // the splash holds it
        EXPECT_EQ(last_sample, "landed");
        EXPECT_EQ(view->flight_no, 1);
        step(10);
        EXPECT_EQ(stored.size(), 1u);
    }
}

TEST_F(SimLoopTest, ResetAbandonsTheFlightWithoutALanding) {
    bool reported = false;
    view->flight_record_callback = [&](const QString&) -> std::optional<int> { reported = true; return 1; };
    view->launch();
    step(30);
    view->reset_flight();
    EXPECT_EQ(view->model.state, FlightModel::READY);
    EXPECT_TRUE(view->flight_samples().empty());
    EXPECT_EQ(messages.back(), QStringLiteral("機体を発進位置に戻しました"));
    step(10);
    EXPECT_FALSE(reported);
}

TEST_F(SimLoopTest, CameraFollowsUnlessFree) {
    view->set_camera_mode(QStringLiteral("side"));
    view->launch();
    EXPECT_EQ(view->camera().mode(), "side");
    step(20);
    EXPECT_TRUE(view->camera().target().isApprox(view->model.pos));
    press(Qt::Key_5);
    const Vec3 held = view->camera().target();
    step(20);
    EXPECT_TRUE(view->camera().target().isApprox(held));
    EXPECT_FALSE(view->model.pos.isApprox(held));
    press(Qt::Key_R);
    EXPECT_EQ(view->camera().mode(), "launch");
    EXPECT_EQ(messages.back(), QStringLiteral("視点をリセットしました"));
}

TEST_F(SimLoopTest, EngineSwitchingMidSession) {
    QSignalSpy changed(view.get(), &FlightSimWidget::flight_engine_changed);
    view->launch();
    step(30);
    view->set_flight_engine(std::string(FlightModel::ENGINE_GAME6DOF));
    EXPECT_EQ(view->model.engine_kind, FlightModel::ENGINE_GAME6DOF);
    EXPECT_EQ(view->model.state, FlightModel::READY);
    EXPECT_EQ(view->camera().mode(), "launch");
    EXPECT_TRUE(messages.back().endsWith(QStringLiteral("Euler積分・グライダー推力0 N")));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).toString(), QStringLiteral("game6dof"));
    // The new engine flies from the next launch on, recorded as before.
    view->launch();
    step(60);
    EXPECT_NE(view->model.state, FlightModel::READY);
    EXPECT_FALSE(view->flight_samples().empty());

    // The same engine again: no reset, but the rest of the activation.
    view->set_flight_engine(std::string(FlightModel::ENGINE_GAME6DOF));
    EXPECT_NE(view->model.state, FlightModel::READY);
    EXPECT_EQ(changed.count(), 1);

    EXPECT_THROW(view->set_flight_engine("warp"), InvalidValue);
    EXPECT_EQ(view->model.engine_kind, FlightModel::ENGINE_GAME6DOF);
}

TEST_F(SimLoopTest, NonlinearEngineFromPreparedCases) {
    QSignalSpy changed(view.get(), &FlightSimWidget::flight_engine_changed);
    // Polars that arrive after the user chose another engine are dropped.
    SimAccess::nonlinear6dof_prepared(*view, testing::synthetic_cases());
    EXPECT_FALSE(view->model.nonlinear_cases.has_value());

    SimAccess::pending_flight_engine(*view) = std::string(FlightModel::ENGINE_NONLINEAR_6DOF);
    SimAccess::nonlinear6dof_prepared(*view, testing::synthetic_cases());
    EXPECT_FALSE(SimAccess::pending_flight_engine(*view).has_value());
    EXPECT_EQ(view->model.engine_kind, FlightModel::ENGINE_NONLINEAR_6DOF);
    EXPECT_EQ(messages.back(), QStringLiteral("計算エンジン: 非線形6DOF — XFOIL断面ポーラ・Dovuzeradodu循環反復 (1区間)・4次Runge-Kutta"));

    // Held cases make a later selection immediate.
    view->set_flight_engine(std::string(FlightModel::ENGINE_POINT_MASS));
    view->set_flight_engine(std::string(FlightModel::ENGINE_NONLINEAR_6DOF));
    EXPECT_EQ(view->model.engine_kind, FlightModel::ENGINE_NONLINEAR_6DOF);

    // A failure returns the selector to the active engine.
    SimAccess::pending_flight_engine(*view) = std::string(FlightModel::ENGINE_NONLINEAR_6DOF);
    changed.clear();
    SimAccess::nonlinear6dof_failed(*view, QStringLiteral("停止"));
    EXPECT_FALSE(SimAccess::pending_flight_engine(*view).has_value());
    EXPECT_EQ(messages.back(), QStringLiteral("非線形6DOFを開始できません: 停止"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).toString(), QStringLiteral("nonlinear6dof"));
}

// Without a catalogue airfoil to prepare, the nonlinear engine flies at once
// on the stated section polar, and says so.
TEST_F(SimLoopTest, NonlinearEngineWithoutACatalogueAirfoilFliesTheStatedPolar) {
    const halvane::testing::TempDir dir;
    airfoil_source::set_catalogue_file(dir.path() / "airfoils.sqlite3");
    view->set_flight_engine(std::string(FlightModel::ENGINE_NONLINEAR_6DOF));
    airfoil_source::set_catalogue_file({});
    EXPECT_FALSE(SimAccess::preparing_nonlinear6dof(*view));
    EXPECT_EQ(view->model.engine_kind, FlightModel::ENGINE_NONLINEAR_6DOF);
    ASSERT_TRUE(view->model.nonlinear_cases.has_value());
    EXPECT_EQ(view->model.nonlinear_cases->front().airfoil_name, STATED_POLAR_NAME);
    EXPECT_EQ(messages.back().toStdString(), STATED_POLAR_NOTICE);
    view->launch();
    step(120);
    EXPECT_EQ(view->model.state, FlightModel::FLYING);
}

TEST(SimEngineTexts, ProgressPercent) {
    EXPECT_EQ(nonlinear_progress_text(3, 12, "x"), "非線形6DOF XFOIL事前解析  25% — x");
    EXPECT_EQ(nonlinear_progress_text(7, 7, "x"), "非線形6DOF XFOIL事前解析 100% — x");
    EXPECT_EQ(nonlinear_progress_text(0, 0, "x"), "非線形6DOF XFOIL事前解析   0% — x");
    EXPECT_EQ(engine_activated_text("game6dof", 0, "prop").substr(engine_activated_text("game6dof", 0, "prop").size() - 24),
              "プロペラ推力有効");
    EXPECT_EQ(engine_activated_text("other", 0, "glider"), "計算エンジン: 3DOF質点 — 準定常空力・サブステップEuler積分");
}

TEST_F(SimLoopTest, MouseOrbitsPansAndZooms) {
    auto mouse = [this](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), QPointF(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &e);
    };
    auto wheel = [this](QPoint delta) {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.get(), &e);
    };
    view->camera().set_pitch(60.0);
    mouse(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(view->camera().mode(), "free");
    EXPECT_TRUE(view->camera().target().isApprox(view->model.pos));
    mouse(QEvent::MouseMove, {1100, 500}, Qt::NoButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(view->camera().pitch(), 88.0);
    EXPECT_DOUBLE_EQ(view->camera().yaw(), 8.0 + 350.0);
    mouse(QEvent::MouseButtonRelease, {1100, 500}, Qt::LeftButton, Qt::NoButton);

    const Vec3 target = view->camera().target();
    mouse(QEvent::MouseButtonPress, {0, 0}, Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseMove, {0, 10}, Qt::NoButton, Qt::RightButton);
    EXPECT_NEAR(view->camera().target().y() - target.y(), 10 * 62.0 * 0.0022, 1e-9);

    view->camera().set_distance(6.0);
    wheel({0, 120});
    EXPECT_DOUBLE_EQ(view->camera().distance(), 6.0);
    view->camera().set_distance(62.0);
    for (int i = 0; i < 40; ++i) wheel({0, -120});
    EXPECT_DOUBLE_EQ(view->camera().distance(), 900.0);
    view->camera().set_distance(10.0);
    wheel({120, 0});
    EXPECT_DOUBLE_EQ(view->camera().distance(), 11.4);

    view->set_walk_mode(true);
    const double yaw = view->walk.yaw;
    mouse(QEvent::MouseButtonPress, {1300, 0}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, {100, 1000}, Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(view->walk.yaw, yaw, 1e-9);
    EXPECT_DOUBLE_EQ(view->walk.pitch, -80.0);
}

// A right drag carries the scene with the mouse, across and up or down,
// whichever way the free camera faces, as the other 3-D views pan: the
// point under the view's centre moves the way the mouse did. Across, it
// moved against the mouse.
TEST_F(SimLoopTest, ARightDragCarriesTheSceneWithTheMouse) {
    const auto mouse = [this](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), QPointF(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &e);
    };
    struct Case {
        double yaw, pitch;
        QPoint drag;
    };
    const Case cases[] = {
        {8.0, -7.0, {40, 0}},   {8.0, -7.0, {-40, 0}},   {8.0, -7.0, {0, 30}},     {8.0, -7.0, {0, -30}},
        {90.0, -30.0, {35, 25}}, {200.0, -20.0, {-25, 30}}, {-135.0, -45.0, {30, -20}}, {300.0, -10.0, {-30, -30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "yaw " << c.yaw << ", pitch " << c.pitch << ", drag (" << c.drag.x()
                                          << ", " << c.drag.y() << ")");
        view->camera().set_mode("free");
        view->camera().set_yaw(c.yaw);
        view->camera().set_pitch(c.pitch);
        view->camera().set_distance(62.0);
        view->camera().set_target(Vec3(0.0, 8.0, -10.0));
        const Vec3 centre = view->camera().target();
        const QPointF before = testing::project_scene_point(*view, centre);
        const QPoint from(320, 200);
        mouse(QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
        mouse(QEvent::MouseMove, from + c.drag, Qt::NoButton, Qt::RightButton);
        mouse(QEvent::MouseButtonRelease, from + c.drag, Qt::RightButton, Qt::NoButton);
        const QPointF moved = testing::project_scene_point(*view, centre) - before;
        for (const auto& [along, step] : {std::pair{moved.x(), c.drag.x()}, std::pair{moved.y(), c.drag.y()}}) {
            if (step == 0) {
                EXPECT_NEAR(along, 0.0, 0.05 * std::hypot(c.drag.x(), c.drag.y()));
            } else {
                EXPECT_GT(along * step, 0.0) << along << " px for a drag of " << step << " px";
            }
        }
    }
}

TEST_F(SimLoopTest, ElevatorApproachAndEngineGroups) {
    press(Qt::Key_Up);
    SimAccess::apply_controls(*view, FRAME);
    EXPECT_DOUBLE_EQ(view->model.elevator, 0.18);
    SimAccess::apply_controls(*view, FRAME);
    EXPECT_NEAR(view->model.elevator, 0.3276, 1e-12);
    press(Qt::Key_E);
    SimAccess::apply_controls(*view, FRAME);
    EXPECT_DOUBLE_EQ(view->model.rudder_cmd, 0.0);
    release(Qt::Key_Up);
    release(Qt::Key_E);

    view->model.set_engine(FlightModel::ENGINE_ZIRI6DOF);
    press(Qt::Key_Right);
    press(Qt::Key_E);
    SimAccess::apply_controls(*view, FRAME);
    EXPECT_DOUBLE_EQ(view->model.rudder_cmd, 0.14);  // target clipped from 2 to 1
    release(Qt::Key_Right);
    release(Qt::Key_E);

    view->model.set_engine(FlightModel::ENGINE_ZEPHRIM);
    press(Qt::Key_Left);
    SimAccess::apply_controls(*view, FRAME);
    EXPECT_DOUBLE_EQ(view->model.bank_cmd, 0.0);
}

TEST_F(SimLoopTest, TailStepsOncePerPressAndHeldRate) {
    view->model.set_engine(FlightModel::ENGINE_6DOF);
    const double start = view->model.tail_angle_deg;
    messages.clear();
    press(Qt::Key_Up);
    press(Qt::Key_Up, true);
    EXPECT_NEAR(view->model.tail_angle_deg - start, 0.2, 1e-9);
    EXPECT_EQ(messages.size(), 1);
    // From the trim angle, leading edge up on this airframe.
    ASSERT_LT(view->model.tail_angle_deg, 0.0);
    EXPECT_TRUE(messages.back().startsWith(QStringLiteral("6DOF 手動尾翼角 -")));
    EXPECT_TRUE(messages.back().endsWith(QStringLiteral("(前縁上げ)")));
    SimAccess::apply_controls(*view, 0.1);
    EXPECT_NEAR(view->model.tail_angle_deg - start, 0.8, 1e-9);
    EXPECT_DOUBLE_EQ(view->model.elevator, 0.0);
    release(Qt::Key_Up);
    // A step that lands a hair below zero reads as the zero it shows, with
    // its sign and sense: not "0.0° (前縁上げ)".
    view->model.tail_angle_deg = -0.2 - 1e-12;
    press(Qt::Key_Up);
    ASSERT_LT(view->model.tail_angle_deg, 0.0);
    EXPECT_EQ(messages.back(), QStringLiteral("6DOF 手動尾翼角 +0.0° (前縁下げ)"));
}

TEST_F(SimLoopTest, PedalStepsForHumanPoweredOnly) {
    view->set_aircraft("prop");
    view->model.power_cmd = 1.2;
    press(Qt::Key_X);
    EXPECT_DOUBLE_EQ(view->model.power_cmd, 1.2);
    EXPECT_EQ(messages.back(), QStringLiteral("ペダル出力 120 % (360 W)"));
    release(Qt::Key_X);
    view->set_aircraft("glider");
    const int count = messages.size();
    press(Qt::Key_Z);
    EXPECT_EQ(messages.size(), count);
}

TEST_F(SimLoopTest, PropellerTurnsWithPower) {
    view->set_aircraft("prop");
    ASSERT_TRUE(view->prop_part.has_value());
    view->launch();
    step();
    ASSERT_EQ(view->model.state, FlightModel::TAKEOFF);
    const double before = view->prop_angle;
    step();
    const double turned = std::fmod(view->prop_angle - before + 360.0, 360.0);
    EXPECT_NEAR(turned, (60.0 + 0.3 * view->model.power_w) / 60.0 * 360.0 * FRAME, 1e-6);

    view->set_aircraft("glider");
    view->launch();
    step(5);
    EXPECT_DOUBLE_EQ(view->prop_angle, 0.0);
}

TEST_F(SimLoopTest, HeldKeysAreForgottenWhenFocusGoesAndEscapeKeepsTheHost) {
    QWidget host;
    view->setParent(&host);
    press(Qt::Key_Up);
    EXPECT_TRUE(SimAccess::input(*view).held(Qt::Key_Up));
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(view.get(), &out);
    EXPECT_FALSE(SimAccess::input(*view).held(Qt::Key_Up));
    host.show();
    press(Qt::Key_Escape);
    EXPECT_TRUE(host.isVisible());
    view->setParent(nullptr);
}

TEST_F(SimLoopTest, FrameTimerRunsOnlyWhenAsked) {
    EXPECT_FALSE(view->frame_timer_active());
    view->set_frame_timer(true);
    EXPECT_TRUE(view->frame_timer_active());
    view->set_frame_timer(false);
    EXPECT_FALSE(view->frame_timer_active());
}

// On the deck, after the landing and beside a walker at rest only the water
// moves: the loop slows to 5 frames a second, the water moving at each; a
// key held, a flight, a replay or a walker still on the move bring the 16 ms
// frames back.
TEST_F(SimLoopTest, FramesSlowWhileOnlyTheWaterMoves) {
    view->set_frame_timer(true);
    step();
    EXPECT_EQ(view->model.state, FlightModel::READY);
    const int idle = view->frame_interval_ms();
    EXPECT_GE(idle, 50);
    // The waves keep the clock's pace over the longer frames (the flight's
    // step stops at 0.1 s) and move from each frame to the next.
    const double water_before = view->anim_time;
    const std::vector<float> surface = view->water.verts();
    step(1, idle / 1000.0);
    EXPECT_NEAR(view->anim_time - water_before, idle / 1000.0, 1e-9);
    double rise_m = 0.0;
    for (std::size_t i = 1; i < surface.size(); i += 3)
        rise_m = std::max(rise_m, std::abs(static_cast<double>(view->water.verts()[i] - surface[i])));
    EXPECT_GT(rise_m, 0.01);
    press(Qt::Key_Right);
    EXPECT_EQ(view->frame_interval_ms(), 16);
    release(Qt::Key_Right);
    step();
    EXPECT_EQ(view->frame_interval_ms(), idle);
    view->launch();
    step();
    EXPECT_EQ(view->frame_interval_ms(), 16);
    fly_to_landing();
    step();
    EXPECT_EQ(view->frame_interval_ms(), idle);
    // The walker starts at rest; walking, and coasting to a stop once the
    // key is let go, take the 16 ms frames, standing again does not.
    view->set_walk_mode(true);
    step();
    EXPECT_EQ(view->frame_interval_ms(), idle);
    press(Qt::Key_W);
    EXPECT_EQ(view->frame_interval_ms(), 16);
    step(30);
    ASSERT_GT(view->walk.speed, 0.0);
    release(Qt::Key_W);
    step();
    EXPECT_EQ(view->frame_interval_ms(), 16);
    int frames = 0;
    while (view->frame_interval_ms() == 16 && frames < 600) {
        step();
        ++frames;
    }
    EXPECT_EQ(view->frame_interval_ms(), idle);
    EXPECT_TRUE(view->walk.at_rest());
    // Stopped within the braking time and the figure's ease back to standing.
    EXPECT_LT(frames * FRAME, 2.0);
    const double x = view->walk.x, z = view->walk.z;
    step(5, idle / 1000.0);
    EXPECT_DOUBLE_EQ(view->walk.x, x);
    EXPECT_DOUBLE_EQ(view->walk.z, z);
    EXPECT_EQ(view->frame_interval_ms(), idle);
    view->set_frame_timer(false);
}

// At rest the heads-up display gives the rate the loop keeps for the water,
// as measured on the clock: neither the 0.0 of a loop that stopped nor the
// 10 that steps capped at 0.1 s would count.
TEST_F(SimLoopTest, HeadsUpFrameRateAtRestIsTheWatersPace) {
    view->set_frame_timer(true);
    step();
    const int idle = view->frame_interval_ms();
    ASSERT_GT(idle, 16);
    step(12, idle / 1000.0);  // two refreshes of the labels
    const QString first_line = view->hud().info_label()->text().section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(first_line.startsWith(QStringLiteral("fps %1 ").arg(1000.0 / idle, 4, 'f', 1)))
        << first_line.toStdString();
    view->set_frame_timer(false);
}

}  // namespace
}  // namespace halvane::flight
