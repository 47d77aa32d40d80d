// The life of the private X server and of the driver's children and working
// folders: a stopped or ended server is replaced, and a program killed during
// a sweep leaves no process behind and no folder after the next start.
// Skipped when Xvfb is not installed.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "airfoil/xfoil_display.h"
#include "airfoil/xfoil_interface.h"
#include "airfoil_test_support.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::xfoil;
using halvane::testing::ChildProgram;
using halvane::testing::TempDir;
using halvane::testing::wait_until_ended;
using namespace std::chrono_literals;

namespace {

class PrivateDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (find_on_path("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    }
    void TearDown() override { stop_private_display(); }

    // Names in the temporary folder that start with `prefix`.
    std::vector<std::string> folders(const std::string& prefix = "") const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(tmp_)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(prefix, 0) == 0) out.push_back(name);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    TempDir dir_;
    std::filesystem::path tmp_ = dir_ / "tmp";
    halvane::testing::ScopedTmpdir tmpdir_{tmp_};
};

}  // namespace

TEST_F(PrivateDisplay, OutlivesTheThreadThatStartedItAndAnswersTheCheck) {
    std::string display;
    std::thread([&] { display = private_display(); }).join();
    const long pid = private_display_pid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(display_answers(display, DISPLAY_CHECK_TIMEOUT));
    EXPECT_EQ(private_display(), display);  // checked and kept
    EXPECT_EQ(private_display_pid(), pid);
    // Out of the terminal's foreground group: Ctrl+C reaches the application
    // (which asks about edits) but not its server.
    EXPECT_EQ(::getpgid(static_cast<pid_t>(pid)), static_cast<pid_t>(pid));

    ::kill(pid, SIGSTOP);
    EXPECT_FALSE(display_answers(display, 200ms));
    ::kill(pid, SIGCONT);
    EXPECT_TRUE(display_answers(display, DISPLAY_CHECK_TIMEOUT));

    for (const char* other : {"", ":", ":x", ":-1", "localhost:0", ":2147483647"}) {
        EXPECT_FALSE(display_answers(other, 100ms)) << other;
    }
}

TEST_F(PrivateDisplay, AStoppedOrEndedServerIsEndedAndReplaced) {
    for (const int signal : {SIGSTOP, SIGKILL}) {
        SCOPED_TRACE(signal);
        private_display();
        const long old = private_display_pid();
        ASSERT_GT(old, 0);
        ::kill(old, signal);
        const std::string display = private_display();
        const long pid = private_display_pid();
        EXPECT_GT(pid, 0);
        EXPECT_NE(pid, old);
        EXPECT_TRUE(wait_until_ended(old, 0ms));  // ended and reaped
        EXPECT_TRUE(display_answers(display, DISPLAY_CHECK_TIMEOUT));
        EXPECT_EQ(folders(FONT_FOLDER_PREFIX).size(), 1u);  // the old server's folder went with it
    }
    stop_private_display();
    EXPECT_TRUE(folders().empty());
}

// A program that runs a sweep on the private display is killed during the
// sweep: its server and XFOIL end with it, and the next start removes the
// working folders it left, which carry its process id.
TEST_F(PrivateDisplay, KillingTheOwnerMidSweepLeavesNoProcessAndTheNextStartNoFolder) {
    struct Case {
        const char* name;
        std::optional<std::string> exe;
        Json settings;
    };
    const Json long_sweep = {{"n_panel", 200},      {"reynolds", 1e6},   {"mach", 0.0},       {"ncrit", 9.0},
                             {"xtr_top", 1.0},      {"xtr_bot", 1.0},    {"iter_limit", 200}, {"retries", 1},
                             {"alpha_start", -10.0}, {"alpha_end", 20.0}, {"alpha_step", 0.25}, {"want_cp", true},
                             {"want_bl", true}};
    const std::string transcript = std::string(TRANSCRIPTS) + "/sweep_naca0012.json";
    ::setenv("FAKE_XFOIL_TRANSCRIPT", transcript.c_str(), 1);
    const long hang_at = halvane::testing::input_number(transcript, "ALFA 2.00000");
    ::setenv("FAKE_XFOIL_STOP_AFTER", std::to_string(hang_at).c_str(), 1);
    ::setenv("FAKE_XFOIL_STOP_MODE", "hang", 1);
    const Case cases[] = {{"stand-in", std::string(FAKE_XFOIL), halvane::testing::captured_settings()},
                          {"xfoil", find_xfoil_exe(), long_sweep}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.exe) continue;  // XFOIL itself is not installed
        ChildProgram owner({XFOIL_RUN_OWNER, *c.exe, dump_json(c.settings)});
        const auto children = owner.line_after("children", 60s);
        ASSERT_TRUE(children);
        std::vector<long> pids;
        std::istringstream in(*children);
        for (long pid; in >> pid;) pids.push_back(pid);
        EXPECT_EQ(pids.size(), 2u);  // the server and XFOIL
        const std::string owner_id = std::to_string(owner.pid());
        owner.kill();
        for (long pid : pids) {
            const bool ended = wait_until_ended(pid, 10s);
            if (!ended) ::kill(static_cast<pid_t>(pid), SIGKILL);  // it would hold the test's output open
            EXPECT_TRUE(ended) << pid;
        }

        const auto left = folders();
        ASSERT_EQ(left.size(), 3u);
        for (const char* prefix : {FONT_FOLDER_PREFIX, SESSION_FOLDER_PREFIX, SWEEP_FOLDER_PREFIX}) {
            EXPECT_EQ(folders(prefix + owner_id + "-").size(), 1u) << prefix;
        }
        EXPECT_EQ(remove_stale_working_folders(), 3);
        EXPECT_TRUE(folders().empty());
    }
    ::unsetenv("FAKE_XFOIL_TRANSCRIPT");
    ::unsetenv("FAKE_XFOIL_STOP_AFTER");
    ::unsetenv("FAKE_XFOIL_STOP_MODE");
}
