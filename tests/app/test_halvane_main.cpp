// Application constants, the worker marker and the mode switches on the
// command line, and the minimum splash wait.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/halvane_main.h"

namespace halvane {
namespace {

TEST(AppName, CarriesTheVersionAfterVersionDash) {
    EXPECT_EQ(APP_NAME, "Brisane＋Calvet version-0.05");
    EXPECT_EQ(app_version(), "0.05");
    EXPECT_EQ(version_of("X version-1.2.3 beta"), "1.2.3");
    EXPECT_EQ(version_of("no version here"), "");
}

TEST(ModeKeys, ValuesAndGroups) {
    EXPECT_EQ(mode_key(AppMode::Airfoil), "airfoil");
    EXPECT_EQ(mode_key(AppMode::Propeller), "propeller");
    EXPECT_EQ(mode_key(AppMode::GliderModel), "glider_model");
    EXPECT_EQ(mode_key(AppMode::HpaModel), "hpa_model");
    EXPECT_EQ(mode_key(AppMode::Glider), "glider");
    EXPECT_EQ(mode_key(AppMode::Hpa), "hpa");
    EXPECT_EQ(mode_key(AppMode::Walk), "walk");
    for (AppMode mode : ALL_MODES) EXPECT_EQ(mode_from_key(mode_key(mode)), mode) << mode_key(mode);
    EXPECT_FALSE(mode_from_key("Propeller"));
    EXPECT_FALSE(mode_from_key(""));
    EXPECT_EQ(SCENE_MODES[0], SIM_MODES[0]);
    EXPECT_EQ(SCENE_MODES[1], SIM_MODES[1]);
    EXPECT_TRUE(mode_in(AppMode::Walk, SCENE_MODES));
    EXPECT_FALSE(mode_in(AppMode::Walk, SIM_MODES));
    EXPECT_TRUE(mode_in(AppMode::HpaModel, MODEL_MODES));
    EXPECT_FALSE(mode_in(AppMode::Airfoil, MODEL_MODES));
    EXPECT_TRUE(mode_in(AppMode::Airfoil, ANALYSIS_MODES));
}

bool worker(std::vector<const char*> args) {
    args.insert(args.begin(), "halvane");
    return is_worker_command_line(static_cast<int>(args.size()), args.data());
}

TEST(WorkerCommandLine, MarkerNeedsAFollowingArgument) {
    EXPECT_TRUE(worker({"--multiprocessing-fork", "protocol=1"}));
    EXPECT_TRUE(worker({"-platform", "xcb", "--multiprocessing-fork", "pipe_handle=None"}));
    EXPECT_FALSE(worker({"--multiprocessing-fork"}));
    EXPECT_FALSE(worker({}));
    EXPECT_FALSE(worker({"--multiprocessing-forks", "x=1"}));
}

TEST(StandAloneCommandLines, EachSwitchAnywhereStartsItsWindowAndNothingElseDoes) {
    using Check = bool (*)(int, const char* const*);
    const struct {
        const char* name;
        const char* other;
        Check check;
    } switches[] = {
        {"--propeller-viewer", "--airfoil-database", &is_propeller_viewer_command_line},
        {"--airfoil-database", "--propeller-viewer", &is_airfoil_database_command_line},
    };
    for (const auto& s : switches) {
        auto started = [&](std::vector<const char*> args) {
            args.insert(args.begin(), "halvane");
            return s.check(static_cast<int>(args.size()), args.data());
        };
        const std::string longer = std::string(s.name) + "s";
        EXPECT_TRUE(started({s.name})) << s.name;
        EXPECT_TRUE(started({"-platform", "offscreen", s.name})) << s.name;
        EXPECT_FALSE(started({})) << s.name;
        EXPECT_FALSE(started({s.other})) << s.name;
        EXPECT_FALSE(started({longer.c_str()})) << s.name;
        EXPECT_FALSE(started({s.name + 2})) << s.name;  // without the dashes
        // The program name itself is no switch.
        const char* only_name[] = {s.name};
        EXPECT_FALSE(s.check(1, only_name)) << s.name;
    }
}

// A clock that advances by `step` seconds on every sleep.
struct FakeClock {
    double now = 100.0;
    double step = 0.01;
    int events = 0;
};

// The splash wait reads a monotonic clock: a calendar clock set back during
// the start would hold the splash (and the start) for as long again.
TEST(HoldSplash, ClockIsMonotonicNotTheCalendar) {
    const double steady = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(splash_clock_seconds(), steady, 1.0);
}

TEST(HoldSplash, NoWaitAfterALongConstruction) {
    FakeClock clock;
    const double start = clock.now;
    clock.now += 1.2;  // construction took 1.2 s
    const int passes = hold_splash([&] { return start + 1.0; }, [&] { return clock.now; },
                                   [&] { ++clock.events; }, [&] { clock.now += clock.step; });
    EXPECT_EQ(passes, 0);
    EXPECT_EQ(clock.events, 0);
}

TEST(HoldSplash, ShortConstructionWaitsUntilTheMinimumInTenMillisecondSteps) {
    FakeClock clock;
    const double start = clock.now;
    clock.now += 0.2;
    const int passes = hold_splash([&] { return start + 1.0; }, [&] { return clock.now; },
                                   [&] { ++clock.events; }, [&] { clock.now += clock.step; });
    EXPECT_NEAR(passes, 80, 1);
    EXPECT_EQ(clock.events, passes);
    EXPECT_GE(clock.now, start + 1.0);
    EXPECT_LT(clock.now, start + 1.0 + clock.step + 1e-9);
}

TEST(HoldSplash, DeadlineIsReadAgainOnEveryPass) {
    FakeClock clock;
    clock.step = 0.25;  // exact in binary
    const double deadline = clock.now + 1.0;
    int reads = 0;
    const int passes = hold_splash([&] { ++reads; return deadline; }, [&] { return clock.now; }, [] {},
                                   [&] { clock.now += clock.step; });
    EXPECT_EQ(passes, 4);
    EXPECT_EQ(reads, passes + 1);
}

}  // namespace
}  // namespace halvane
