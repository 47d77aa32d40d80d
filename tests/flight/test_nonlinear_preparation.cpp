#include <gtest/gtest.h>

#include <QMutex>
#include <QStringList>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <list>
#include <optional>

#include "airfoil/airfoil_test_support.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "common/json_text.h"
#include "common/number_text.h"
#include "flight/nonlinear_preparation.h"
#include "flight/xfoil_sweep_transcript.h"
#include "support/condition_wait.h"
#include "support/test_support.h"

namespace halvane::flight {
namespace {

using halvane::testing::ScopedEnv;

// What a preparation thread said, heard on its own thread: its failures and
// the sections of each completion.
struct Heard {
    QStringList failures;
    std::vector<SectionCaseList> completions;
};

Heard run_to_end(Nonlinear6DOFPreparationThread& thread) {
    Heard heard;
    QMutex mutex;
    const QMetaObject::Connection connections[] = {
        QObject::connect(&thread, &Nonlinear6DOFPreparationThread::failed, &thread,
                         [&](const QString& message) {
                             QMutexLocker lock(&mutex);
                             heard.failures << message;
                         },
                         Qt::DirectConnection),
        QObject::connect(&thread, &Nonlinear6DOFPreparationThread::completed, &thread,
                         [&](const SectionCaseList& prepared) {
                             QMutexLocker lock(&mutex);
                             heard.completions.push_back(prepared);
                         },
                         Qt::DirectConnection),
    };
    thread.start();
    EXPECT_TRUE(thread.wait(60000));
    for (const QMetaObject::Connection& c : connections) QObject::disconnect(c);
    QMutexLocker lock(&mutex);
    return heard;
}

// A wing panel without an airfoil: the preparation ends in `failed` with
// the section cases' message, and never completes.
TEST(NonlinearPreparation, PanelWithoutAirfoilFails) {
    aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    airframe.wing_airfoil_id = 0;
    Nonlinear6DOFPreparationThread thread(airframe, 12.0);
    EXPECT_EXACT(thread.viscosity, 1.5e-05);
    const Heard heard = run_to_end(thread);
    ASSERT_EQ(heard.failures.size(), 1);
    EXPECT_EQ(heard.failures[0].toStdString(),
              "主翼の第1区間に翼型が選択されていません。\n平面図またはモデリングツリーで翼型DBの翼型を選択してください。");
    EXPECT_TRUE(heard.completions.empty());
}

// The thread keeps its own copy of the airframe, and its object may be
// destroyed while it runs: the destructor stops it and waits.
TEST(NonlinearPreparation, CopiesTheAirframeAndStopsOnDestruction) {
    aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    auto thread = std::make_unique<Nonlinear6DOFPreparationThread>(airframe, 10.0, 1.6e-05);
    airframe.span_m = 99.0;
    EXPECT_EXACT(thread->airframe.span_m, aircraft::glider_airframe().span_m);
    thread->start();
    thread.reset();  // no abort for a running QThread
    SUCCEED();
}


// The preparation against XFOIL's stand-in: a sweep answered to its end
// completes with XFOIL's polar; an XFOIL that ends before the sweep does
// (exits, or dies on a floating-point trap as XFOIL does) fails the
// preparation with the child's end named, and no polar reaches a flight,
// however many angles it solved first: a polar cut short would fly its last
// angle's lift at every angle past it.
TEST(NonlinearPreparation, PreparesWithXfoilOrReportsAFailingXfoil) {
    if (xfoil::find_on_path("Xvfb").empty()) GTEST_SKIP() << "Xvfb is missing (XFOIL draws on a private display)";
    const halvane::testing::PrivateDisplayStop display;
    struct Case {
        const char* name;
        const char* stop_at;  // null: the stand-in answers to the end
        const char* mode;
    };
    const Case cases[] = {
        {"the whole sweep", nullptr, nullptr},
        {"exits while loading the airfoil", "LOAD input.dat", "exit"},
        {"crashes on the second angle", "ALFA 1.00000", "crash"},
        // Four angles, a polar's least, solved before the child ends.
        {"crashes after four angles", "ALFA 4.00000", "crash"},
        {"exits after four angles", "ALFA 4.00000", "exit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        halvane::testing::ScopedCatalogue catalogue;  // no stored run to reuse
        database::set_setting(catalogue.path, database::XFOIL_EXECUTABLE_KEY, FAKE_XFOIL);
        aircraft::AircraftSpec airframe;
        airframe.root_chord_m = airframe.tip_chord_m = 1.0;
        airframe.wing_airfoil_id =
            static_cast<int>(catalogue.add_airfoil("NACA 0012", halvane::testing::naca4(0, 0, 12)));
        const double speed = 15.0, viscosity = 1.5e-05;  // Re = 1e6
        const std::vector<wing::SectionCase> sections = wing::section_cases(airframe, speed, viscosity);
        ASSERT_EQ(sections.size(), 1u);
        const std::filesystem::path script = catalogue.dir / "script.json";
        const Json transcript =
            testing::sweep_transcript(TRANSCRIPTS, sections[0].reynolds, speed / wing::SPEED_OF_SOUND_MPS);
        halvane::testing::write_file(script, dump_json(transcript));
        std::list<ScopedEnv> env;
        env.emplace_back("FAKE_XFOIL_TRANSCRIPT", script.string());
        if (c.stop_at) {
            const long line = halvane::testing::input_number(script.string(), c.stop_at);
            ASSERT_GT(line, 0);
            env.emplace_back("FAKE_XFOIL_STOP_AFTER", std::to_string(line));
            env.emplace_back("FAKE_XFOIL_STOP_MODE", std::string(c.mode));
        }

        Nonlinear6DOFPreparationThread thread(airframe, speed, viscosity);
        const auto [failures, completions] = run_to_end(thread);
        if (!c.stop_at) {
            EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
            ASSERT_EQ(completions.size(), 1u);
            ASSERT_EQ(completions[0].size(), 1u);
            ASSERT_TRUE(completions[0][0].polar);
            const wing::XfoilPolar& polar = *completions[0][0].polar;
            ASSERT_EQ(polar.alpha_deg.size(), 33);  // -12..20 by 1
            EXPECT_NEAR(polar.alpha_deg[0], Nonlinear6DOFPreparationThread::ALPHA_START, 1e-9);
            for (const double alpha : {-12.0, -3.0, 0.0, 7.0, 20.0})
                EXPECT_NEAR(polar.coefficients(alpha).first, testing::stand_in_lift(alpha), 1e-6) << alpha;
            EXPECT_EQ(halvane::testing::query_int(catalogue.path, "SELECT COUNT(*) FROM analysis_runs WHERE status = 'completed'"), 1);
            continue;
        }
        EXPECT_TRUE(completions.empty());
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures[0].contains("XFOIL プロセスが予期せず終了しました")) << failures[0].toStdString();
        EXPECT_EQ(halvane::testing::query_int(catalogue.path, "SELECT COUNT(*) FROM analysis_runs WHERE status <> 'failed'"), 0);
    }
}

// A stop while XFOIL's child has gone quiet on a point (the stand-in stops
// answering at the first angle): the child is ended at once and the thread
// ends with the stop, however long the session's own read limits would
// have let it hang. The limits here outlast every wait of the test, so only
// the stop can end it; the stop is asked as the thread announces that angle.
TEST(NonlinearPreparation, AStopEndsAQuietXfoilAtOnce) {
    halvane::testing::ScopedCatalogue catalogue;  // no stored run to reuse
    database::set_setting(catalogue.path, database::XFOIL_EXECUTABLE_KEY, FAKE_XFOIL);
    aircraft::AircraftSpec airframe;
    airframe.root_chord_m = airframe.tip_chord_m = 1.0;
    airframe.wing_airfoil_id = static_cast<int>(catalogue.add_airfoil("NACA 0012", halvane::testing::naca4(0, 0, 12)));
    const double speed = 15.0, viscosity = 1.5e-05;  // Re = 1e6
    const std::vector<wing::SectionCase> sections = wing::section_cases(airframe, speed, viscosity);
    ASSERT_EQ(sections.size(), 1u);
    const std::filesystem::path script = catalogue.dir / "script.json";
    halvane::testing::write_file(
        script, dump_json(testing::sweep_transcript(TRANSCRIPTS, sections[0].reynolds, speed / wing::SPEED_OF_SOUND_MPS)));
    const long first_angle = halvane::testing::input_number(script.string(), "ALFA 0.00000");
    ASSERT_GT(first_angle, 0);
    const ScopedEnv transcript("FAKE_XFOIL_TRANSCRIPT", script.string());
    const ScopedEnv stop_after("FAKE_XFOIL_STOP_AFTER", std::to_string(first_angle));
    const ScopedEnv mode("FAKE_XFOIL_STOP_MODE", "hang");
    const auto before = halvane::testing::child_processes();

    Nonlinear6DOFPreparationThread thread(airframe, speed, viscosity);
    thread.xfoil_session = {.read_timeout = std::chrono::hours(1), .quiet_timeout = std::chrono::hours(1),
                            .private_display = false};
    std::atomic<long> child{0};
    QObject::connect(
        &thread, &Nonlinear6DOFPreparationThread::advanced, &thread,
        [&](int, int, const QString& message) {
            if (child.load() != 0 || !message.contains(QStringLiteral("ALFA = 0 "))) return;
            for (const auto& started : halvane::testing::children_since(before)) {
                if (started.state != 'Z') child = started.pid;
            }
            thread.requestInterruption();
        },
        Qt::DirectConnection);
    QStringList failures;
    QObject::connect(
        &thread, &Nonlinear6DOFPreparationThread::failed, &thread,
        [&](const QString& message) { failures << message; }, Qt::DirectConnection);
    thread.start();
    const bool ended = halvane::testing::wait_until([&] { return thread.isFinished(); });
    EXPECT_TRUE(ended) << "the thread still waits for its quiet XFOIL";
    if (!ended && child.load() > 0) ::kill(static_cast<pid_t>(child.load()), SIGKILL);  // to end the test
    ASSERT_TRUE(thread.wait(static_cast<unsigned long>(halvane::testing::EVENTUAL_MS)));

    ASSERT_GT(child.load(), 0) << "no XFOIL child ran the angle";
    // Ended and waited for: no process of that number is left, not even a zombie.
    for (const auto& left : halvane::testing::child_processes()) EXPECT_NE(left.pid, child.load()) << left.command;
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(child.load())));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].toStdString(), "XFOIL非線形解析を停止しました");
    EXPECT_EQ(halvane::testing::query_int(catalogue.path, "SELECT COUNT(*) FROM analysis_runs"), 0);
}

}  // namespace
}  // namespace halvane::flight
