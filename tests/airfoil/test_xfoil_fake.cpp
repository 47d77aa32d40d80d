// The XFOIL conversation, sweep runner and adapter against fake_xfoil, which
// replays transcripts of the real program (transcripts/*.json) and can die,
// hang or stop answering at a chosen line.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "airfoil/database.h"
#include "airfoil/xfoil_analysis.h"
#include "airfoil/xfoil_session.h"
#include "common/json_text.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/text.h"
#include "airfoil_test_support.h"
#include "naca_coordinates.h"
#include "support/condition_wait.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::xfoil;
using halvane::testing::TempDir;
using halvane::testing::captured_settings;
using halvane::testing::captured_sweep;
using halvane::testing::input_number;
using halvane::testing::running_children;

namespace {

const SessionOptions HEADLESS{.read_timeout = std::chrono::milliseconds(20000), .private_display = false};

std::string transcript(const std::string& name) { return std::string(TRANSCRIPTS) + "/" + name + ".json"; }

// Every test runs with its own temporary folder (TMPDIR), so that leftovers
// of sessions and adapter calls can be seen, and with a transcript chosen by
// the test.
class FakeXfoil : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("FAKE_XFOIL_STOP_AFTER");
        ::unsetenv("FAKE_XFOIL_STOP_MODE");
        forget_later_launches();
        input_ = (dir_ / "naca0012.dat").string();
        write_airfoil_dat(input_, "NACA 0012", halvane::testing::naca4(0, 0, 12));
    }
    void TearDown() override {
        ::unsetenv("FAKE_XFOIL_TRANSCRIPT");
        forget_later_launches();
    }
    void use(const std::string& name) { ::setenv("FAKE_XFOIL_TRANSCRIPT", transcript(name).c_str(), 1); }
    void stop_at(const std::string& name, const std::string& line, const char* mode) {
        use(name);
        ::setenv("FAKE_XFOIL_STOP_AFTER", std::to_string(input_number(transcript(name), line)).c_str(), 1);
        ::setenv("FAKE_XFOIL_STOP_MODE", mode, 1);
    }
    // Children started from here on are counted from 1; the n-th (from 2 on)
    // replays the transcript at `path`, stopping as `mode` at `line` when a
    // mode is given.
    void count_launches() {
        const auto counter = dir_ / "launches";
        std::filesystem::remove(counter);
        ::setenv("FAKE_XFOIL_LAUNCHES", counter.c_str(), 1);
    }
    static void later_launch(int n, const std::string& path, const std::string& line = "", const char* mode = nullptr) {
        const std::string suffix = "_" + std::to_string(n);
        ::setenv(("FAKE_XFOIL_TRANSCRIPT" + suffix).c_str(), path.c_str(), 1);
        ::unsetenv(("FAKE_XFOIL_STOP_AFTER" + suffix).c_str());
        ::unsetenv(("FAKE_XFOIL_STOP_MODE" + suffix).c_str());
        if (mode == nullptr) return;
        ::setenv(("FAKE_XFOIL_STOP_AFTER" + suffix).c_str(), std::to_string(input_number(path, line)).c_str(), 1);
        ::setenv(("FAKE_XFOIL_STOP_MODE" + suffix).c_str(), mode, 1);
    }
    static void forget_later_launches() {
        ::unsetenv("FAKE_XFOIL_LAUNCHES");
        for (const char* name : {"FAKE_XFOIL_TRANSCRIPT", "FAKE_XFOIL_STOP_AFTER", "FAKE_XFOIL_STOP_MODE"}) {
            for (const char* suffix : {"_2", "_3", "_4"}) ::unsetenv((std::string(name) + suffix).c_str());
        }
    }
    // A transcript written by the test itself.
    void use_steps(const Json& steps) {
        const auto path = dir_ / "script.json";
        std::ofstream(path) << dump_json(Json{{"steps", steps}});
        ::setenv("FAKE_XFOIL_TRANSCRIPT", path.c_str(), 1);
    }
    bool tmp_is_empty() const { return std::filesystem::is_empty(tmp_); }
    // The conversation of a new child after a stall (resumed_naca0012) with
    // the lines sent changed as given (in the files XFOIL writes too):
    // another angle asked, or the working files numbered as this sweep's
    // session numbers them; `in_files` changes what those files hold.
    using Changes = std::vector<std::pair<std::string, std::string>>;
    std::string resumed_retold(const std::string& name, const Changes& changes, const Changes& in_files = {}) const {
        Json steps = parse_json(halvane::testing::read_file(transcript("resumed_naca0012"))).at("steps");
        for (Json& step : steps) {
            if (step.contains("text")) {
                std::string text = step.at("text").get<std::string>();
                for (const auto& [from, to] : in_files) {
                    if (const size_t at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
                }
                step["text"] = text;
            }
            for (const char* key : {"in", "file"}) {
                if (!step.contains(key)) continue;
                std::string text = step.at(key).get<std::string>();
                for (const auto& [from, to] : changes) {
                    if (const size_t at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
                }
                step[key] = text;
            }
        }
        const std::string path = (dir_ / (name + ".json")).string();
        std::ofstream(path) << dump_json(Json{{"steps", steps}});
        return path;
    }

    TempDir dir_;
    std::filesystem::path tmp_ = dir_ / "tmp";
    halvane::testing::ScopedTmpdir tmpdir_{tmp_};
    std::string input_;
};

}  // namespace

// --------------------------------------------------------------- the session

TEST_F(FakeXfoil, SweepThroughTheSession) {
    use("sweep_naca0012");
    std::vector<std::string> echoed;
    {
        XfoilSession s(FAKE_XFOIL, std::nullopt, [&](const std::string& t) { echoed.push_back(t); }, HEADLESS);
        EXPECT_FALSE(s.alive());
        const std::string banner = s.start();
        EXPECT_TRUE(s.alive());
        EXPECT_GT(s.child_pid(), 0);
        EXPECT_NE(banner.find("XFOIL Version 6.99"), std::string::npos);
        EXPECT_EQ(s.menu(), MENU_TOP);
        EXPECT_FALSE(s.awaiting_value());
        EXPECT_EQ(s.log(), banner);
        EXPECT_EQ(s.start(), "");
        EXPECT_EQ(s.log(), banner);

        EXPECT_NE(s.load_file(input_).find("points"), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(s.path("input.dat")));
        s.repanel({.npan = 100});
        EXPECT_EQ(s.menu(), MENU_TOP);

        std::vector<std::string> reports;
        const RunConfig cfg = captured_sweep(input_);
        const RunResult r = run_sweep(s, cfg, [&](int i, int n, const std::string& m) {
            reports.push_back(std::to_string(i) + "/" + std::to_string(n) + " " + m);
        });
        EXPECT_EQ(reports.front(), "0/1 流れ条件を設定しています…");
        // Out from the angle nearest zero: up to the end, then down to the start.
        EXPECT_EQ(reports[1], "0/3 ALFA = 0 を計算中… (1/3)");
        EXPECT_EQ(reports[3], "2/3 ALFA = -2 を計算中… (3/3)");
        EXPECT_EQ(reports.back(), "3/3 結果を読み込んでいます…");
        EXPECT_EQ(r.label, "NACA 0012 / Re=1e+06 N=9");
        EXPECT_EQ(r.airfoil_name, "NACA 0012");
        ASSERT_TRUE(r.geometry);
        EXPECT_EQ(r.geometry->rows(), 100);
        EXPECT_EQ(r.columns[0], "alpha");
        EXPECT_EQ(r.polar.rows(), 3);
        ASSERT_EQ(r.points.size(), 3u);
        for (const auto& p : r.points) {
            EXPECT_TRUE(p.converged);
            EXPECT_EXACT(p.alpha(), p.request);
            ASSERT_TRUE(p.cp);
            EXPECT_EQ(p.cp->rows(), 100);
            EXPECT_TRUE(p.cp->allFinite());  // y taken from the panel nodes
            ASSERT_TRUE(p.bl);
            EXPECT_EQ(p.bl->cols(), 8);
            EXPECT_GT(split_bl_wake(*p.bl).second.rows(), 0);
        }
        EXPECT_EXACT((*r.points[1].cp)(5, 1), (*r.geometry)(5, 1));
        EXPECT_NEAR(*r.points[1].values.at("CL"), 0.0, 1e-3);
        EXPECT_GT(*r.points[2].values.at("CL"), 0.2);
        EXPECT_EXACT(r.info.re, 1e6);
        EXPECT_FALSE(r.aborted);
        EXPECT_EQ(s.menu(), MENU_OPER);
        EXPECT_FALSE(s.accumulating());
        EXPECT_TRUE(s.viscous());
        const long pid = s.child_pid();
        s.close();
        EXPECT_FALSE(s.alive());
        EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0);
        s.close();
    }
    EXPECT_EQ(echoed.size() % 2, 1u);  // the banner, then a line and its answer each time
    EXPECT_TRUE(tmp_is_empty());       // the working folder went with the session
}

TEST_F(FakeXfoil, NoAirfoilMenuError) {
    use("no_airfoil");
    XfoilSession s(FAKE_XFOIL, std::nullopt, {}, HEADLESS);
    s.start();
    try {
        s.enter(MENU_OPER);
        FAIL();
    } catch (const XfoilError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("OPER メニューに入れませんでした。先に翼型を読み込んでください。\n", 0), 0u)
            << e.what();
    }
    EXPECT_EQ(s.menu(), MENU_TOP);
}

TEST_F(FakeXfoil, SettingsAndGeometryReadBack) {
    use("status_naca2412");
    XfoilSession s(FAKE_XFOIL, std::nullopt, {}, HEADLESS);
    s.start();
    EXPECT_THROW(s.load_naca("12a3"), XfoilError);  // nothing is sent
    s.load_naca("NACA 2412");
    const XfoilState st = s.read_status();
    EXPECT_EQ(st.npan, 160);
    EXPECT_EXACT(st.cterat, 0.15);
    EXPECT_EXACT(st.vaccel, 0.01);
    EXPECT_EXACT(st.reynolds, 0.0);
    EXPECT_EXACT(st.ncrit, 9.0);
    EXPECT_FALSE(st.viscous);
    EXPECT_EQ(st.name, "NACA 2412");
    EXPECT_GT(st.n_current, 100);
    EXPECT_EQ(st.summary(), "NACA 2412   非粘性   パネル " + std::to_string(st.n_current));
    XfoilState viscous;
    viscous.viscous = true;
    viscous.reynolds = 1234567.5;
    viscous.xtr_top = 0.5;
    viscous.mach = 0.05;
    EXPECT_EQ(viscous.summary(), "(翼型なし)   Re=1,234,568  M=0.05  Ncrit=9  xtr=0.5/1   パネル 0");
}

TEST_F(FakeXfoil, UnconvergedPointIsRetriedAndTakesNoRow) {
    use("unconverged");
    XfoilSession s(FAKE_XFOIL, std::nullopt, {}, HEADLESS);
    s.start();
    s.load_file(input_);
    s.repanel({.npan = 100});
    RunConfig cfg = captured_sweep(input_);
    cfg.start = 0;
    cfg.end = 30;
    cfg.step = 30;
    cfg.iter_limit = 5;
    cfg.want_cp = cfg.want_bl = false;
    const RunResult r = run_sweep(s, cfg);
    ASSERT_EQ(r.points.size(), 2u);
    EXPECT_TRUE(r.points[0].converged);
    EXPECT_EXACT(r.points[0].alpha(), 0.0);
    EXPECT_FALSE(r.points[1].converged);
    EXPECT_TRUE(r.points[1].values.empty());
    EXPECT_FALSE(r.points[1].cp || r.points[1].bl);
    EXPECT_EQ(r.polar.rows(), 1);

    TempDir db_dir;
    const auto db = db_dir / "airfoils.sqlite3";
    const int64_t id = database::save_airfoil(db, "NACA 0012", "n0012.dat", halvane::testing::naca4(0, 0, 12), "t");
    const int64_t run = database::save_analysis(db, id, cfg, &r, FAKE_XFOIL);
    const auto record = database::get_analysis_run(db, run).first;
    EXPECT_EQ(record->status, database::STATUS_COMPLETED);
    EXPECT_EQ(record->converged_count, 1);
    EXPECT_EQ(record->requested_count, 2);
}

TEST_F(FakeXfoil, PromptRules) {
    use_steps(Json::array({
        Json{{"out", "\n XFOIL Version 6.99\n\n XFOIL   c>"}},
        Json{{"in", "LOAD input.dat"}},
        // The echoed name holds " c>" inside a line: not a prompt.
        Json{{"out", "  \n Airfoil archived with polar: wing c> OPER\n Loaded 61 points\n\n XFOIL   c>"}},
        Json{{"in", "OPER"}},
        Json{{"out", "  \n.OPERva   c>"}},
        Json{{"in", "VPAR"}},
        Json{{"out", "  \n..VPAR   c>"}},
        Json{{"in", ""}},
        Json{{"out", "  \n.OPERv   c>"}},
        Json{{"in", ""}},
        Json{{"out", "  \n XFOIL   c>"}},
        Json{{"in", "OPER"}},
        Json{{"out", "  \n.OPERv   c>"}},
        Json{{"in", "X"}},
        Json{{"out", "  \nEnter value   r>"}},
        Json{{"in", ""}},
        Json{{"out", "  \nOverwrite?y/n>"}},
        Json{{"in", "n"}},
        Json{{"out", "  \nReally overwrite y/n>"}},
        Json{{"in", ""}},
        Json{{"out", "  \n.OPERv   c>"}},
        Json{{"in", ""}},
        Json{{"out", "  \n XFOIL   c>"}},
    }));
    XfoilSession s(FAKE_XFOIL, std::nullopt, {}, HEADLESS);
    s.start();
    const std::string answer = s.cmd("LOAD input.dat");
    EXPECT_NE(answer.find("wing c> OPER\n Loaded 61 points"), std::string::npos);
    EXPECT_EQ(s.menu(), MENU_TOP);
    s.enter(MENU_VPAR);  // OPER, then VPAR
    EXPECT_EQ(s.menu(), MENU_VPAR);
    s.enter(MENU_OPER);  // back to the top, then OPER
    EXPECT_EQ(s.prompt_label(), ".OPERv");
    s.enter(MENU_OPER);  // already there: nothing is sent
    s.cmd("X");
    EXPECT_TRUE(s.awaiting_value());
    EXPECT_EQ(s.menu(), MENU_UNKNOWN);
    EXPECT_EQ(s.prompt_label(), "Enter value");
    s.cmd("");
    EXPECT_EQ(s.prompt_label(), "Enter value");  // "y/n>" straight after a letter: unchanged
    EXPECT_EQ(s.prompt_kind(), "r");
    s.cmd("n");
    EXPECT_EQ(s.prompt_kind(), "y/n");
    EXPECT_EQ(s.prompt_label(), "Really overwrite");
    try {
        s.to_top(0);
        FAIL();
    } catch (const XfoilError& e) {
        EXPECT_STREQ(e.what(), "トップレベルに戻れません (prompt='Really overwrite')");
    }
    s.to_top();
    EXPECT_EQ(s.menu(), MENU_TOP);
    EXPECT_EQ(s.temp_name("cp", "txt"), "cp0001.txt");
    EXPECT_EQ(s.temp_name("bl", "txt"), "bl0002.txt");
    for (int i = 3; i < 10000; ++i) s.temp_name("x", "y");
    EXPECT_EQ(s.temp_name("polar", "txt"), "polar10000.txt");
}

TEST_F(FakeXfoil, ConstructionAndStartFailures) {
    const auto given = dir_ / "given";
    try {
        XfoilSession s("", given.string());
        FAIL();
    } catch (const XfoilError& e) {
        EXPECT_STREQ(e.what(), "xfoil.exe が見つかりません: ''");
    }
    EXPECT_THROW(XfoilSession(dir_.path().string(), given.string()), XfoilError);
    EXPECT_FALSE(std::filesystem::exists(given));

    const auto not_a_program = dir_ / "plain.txt";
    std::ofstream(not_a_program) << "text";
    {
        XfoilSession s(not_a_program.string(), given.string(), {}, HEADLESS);
        EXPECT_TRUE(std::filesystem::exists(given));
        try {
            s.start();
            FAIL();
        } catch (const XfoilError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("xfoil.exe を起動できません: ", 0), 0u) << e.what();
        }
        EXPECT_THROW(s.cmd("OPER"), XfoilError);  // no child
        s.close();
    }
    EXPECT_FALSE(std::filesystem::exists(given));  // dispose deletes a given folder too
}

// ------------------------------------------------------- failures mid-sweep

// A failure mid-sweep ends the sweep with its text, and the points solved
// before it keep their polar rows.
// The first child dies on alpha 2, the one that takes over while it is given
// the airfoil.
TEST_F(FakeXfoil, ChildDyingMidSweepKeepsTheSolvedPointsAndSaysWhy) {
    stop_at("sweep_naca0012", "ALFA 2.00000", "crash");
    count_launches();
    later_launch(2, transcript("resumed_naca0012"), "LOAD input.dat", "crash");
    XfoilRunner runner(FAKE_XFOIL, std::nullopt, HEADLESS);
    const RunResult r = runner.run(captured_sweep(input_));
    EXPECT_EQ(r.failure.rfind("XFOIL プロセスが予期せず終了しました。\n", 0), 0u) << r.failure;
    EXPECT_LE(utf8_length(r.failure), std::string("XFOIL プロセスが予期せず終了しました。\n").size() + 1200);
    EXPECT_FALSE(r.aborted);
    ASSERT_EQ(r.points.size(), 2u);
    EXPECT_TRUE(r.points[0].converged);
    EXPECT_EXACT(r.points[0].alpha(), 0.0);
    EXPECT_TRUE(r.points[0].cp && r.points[0].bl);
    EXPECT_FALSE(r.points[1].converged);
    EXPECT_EXACT(r.points[1].request, 2.0);
    EXPECT_TRUE(running_children().empty());
    EXPECT_TRUE(tmp_is_empty());

    // Stored as a failed run that still holds its converged point.
    TempDir db_dir;
    const auto db = db_dir / "airfoils.sqlite3";
    const int64_t id = database::save_airfoil(db, "NACA 0012", "n0012.dat", halvane::testing::naca4(0, 0, 12), "t");
    const auto [record, points] = database::get_analysis_run_summary(db, database::save_analysis(db, id, r.config, &r, FAKE_XFOIL));
    EXPECT_EQ(record->status, database::STATUS_FAILED);
    EXPECT_EQ(record->error_message, r.failure);
    EXPECT_EQ(record->converged_count, 1);
    ASSERT_EQ(points.size(), 2u);
    ASSERT_TRUE(points[0].cl);
    EXPECT_NEAR(*points[0].cl, 0.0, 1e-3);
}

TEST_F(FakeXfoil, StuckChildTimesOutAndKeepsTheSolvedPoints) {
    stop_at("sweep_naca0012", "ALFA 2.00000", "hang");
    XfoilSession s(FAKE_XFOIL, std::nullopt, {}, HEADLESS);
    s.start();
    s.load_file(input_);
    s.repanel({.npan = 100});
    s.set_read_timeout(std::chrono::milliseconds(300));
    const RunResult r = run_sweep(s, captured_sweep(input_));
    // A new child takes over after the time-out; this stand-in, replaying
    // from its start, cannot, so the sweep ends there.
    EXPECT_FALSE(r.failure.empty());
    EXPECT_NE(s.log().find("LOAD input.dat"), s.log().rfind("LOAD input.dat"));  // the airfoil loaded again
    ASSERT_EQ(r.points.size(), 2u);
    EXPECT_TRUE(r.points[0].converged);
    EXPECT_FALSE(r.points[1].converged);
    EXPECT_FALSE(s.alive());
    EXPECT_TRUE(running_children().empty());
}

// A child that stalls is ended at the time-out and the next point gets a new
// one, which replays the real XFOIL's conversation after such a stall
// (resumed_naca0012: the airfoil, panels and flow given again, alpha -2
// solved and dumped). A child that dies on a point is replaced the same way.
// After a second stall running a third child is still tried; a third stall
// running ends its leg only, its further angles kept unconverged, and so does
// a new child that dies on its first point; the other leg is still run. A
// sweep whose every child dies ends with the reason, and so does one whose
// every child stalls. The sweep solves 0, 2, then -2 from a fresh boundary
// layer (and 4, 6 after 2, or -4, -6, -8 after -2, where the sweep reaches
// them).
TEST_F(FakeXfoil, ASweepGoesOnWithANewChildAfterAStall) {
    const std::string resumed = transcript("resumed_naca0012");
    const auto retold = [this](const std::string& name, const Changes& changes) {
        return resumed_retold(name, changes);
    };
    // After a first child stuck on alpha 0 (no file written): a second stuck
    // on alpha 2, and a third that solves alpha -2.
    const std::string asked_two = retold("asked_two", {{"ALFA -2.00000", "ALFA 2.00000"}, {"polar0004", "polar0002"}});
    const std::string third =
        retold("third", {{"polar0004", "polar0003"}, {"cp0005", "cp0004"}, {"bl0006", "bl0005"}});
    // After a first child stuck on alpha 2: a second asked alpha 4, and a
    // third that solves alpha -2.
    const std::string asked_four = retold("asked_four", {{"ALFA -2.00000", "ALFA 4.00000"}});
    const std::string third_after_two =
        retold("third_after_two", {{"polar0004", "polar0005"}, {"cp0005", "cp0006"}, {"bl0006", "bl0007"}});
    // After a first child stuck on alpha 0 and a second on alpha 2: a third
    // stuck on alpha 4 (the fourth, as resumed, solves alpha -2).
    const std::string third_asked_four =
        retold("third_asked_four", {{"ALFA -2.00000", "ALFA 4.00000"}, {"polar0004", "polar0003"}});
    // After a first child stuck on alpha -2 (0 and 2 solved): a second stuck
    // on alpha -4, and a third asked alpha -6, which it solves.
    const std::string asked_minus_four =
        retold("asked_minus_four", {{"ALFA -2.00000", "ALFA -4.00000"}, {"polar0004", "polar0006"}});
    const std::string third_solves_minus_six =
        resumed_retold("third_solves_minus_six",
                       {{"ALFA -2.00000", "ALFA -6.00000"}, {"polar0004", "polar0007"}, {"cp0005", "cp0008"},
                        {"bl0006", "bl0009"}},
                       {{"  -2.000  -0.2138", "  -6.000  -0.2138"}});
    struct Launch {
        std::string path, line;
        const char* mode;  // nullptr: it answers to the end
    };
    struct Case {
        const char* name;
        const char* first_stall;       // the line the first child stops answering on
        std::vector<Launch> launches;  // the children after it
        const char* failure;           // the start of the sweep's failure text
        std::vector<bool> converged;   // from `start` up in steps of 2
        bool alive;
        const char* first_mode = "hang";  // how the first child stops
        double start = -2.0;
    };
    const Case cases[] = {
        {"resumed", "ALFA 2.00000", {{resumed, "", nullptr}}, "", {true, true, false}, true},
        {"a stall on each leg", "ALFA 2.00000", {{resumed, "ALFA -2.00000", "hang"}}, "", {false, true, false}, false},
        {"two stalls, then the other leg", "ALFA 0.00000", {{asked_two, "ALFA 2.00000", "hang"}, {third, "", nullptr}}, "",
         {true, false, false}, true},
        {"the angle after three stalls kept", "ALFA 0.00000",
         {{asked_two, "ALFA 2.00000", "hang"}, {third_asked_four, "ALFA 4.00000", "hang"}, {resumed, "", nullptr}},
         "", {true, false, false, false, false}, true},
        {"a third child after two stalls", "ALFA -2.00000",
         {{asked_minus_four, "ALFA -4.00000", "hang"}, {third_solves_minus_six, "", nullptr}}, "",
         {true, false, false, true, true}, true, "hang", -6.0},
        {"every child stalls", "ALFA 0.00000",
         {{asked_two, "ALFA 2.00000", "hang"}, {third, "ALFA -2.00000", "hang"}}, EVERY_POINT_STALLED,
         {false, false, false}, false},
        {"the new child dies", "ALFA 2.00000", {{resumed, "ALFA -2.00000", "crash"}}, "", {false, true, false},
         false},
        {"the new child dies, the other leg run", "ALFA 2.00000",
         {{asked_four, "ALFA 4.00000", "crash"}, {third_after_two, "", nullptr}}, "",
         {true, true, false, false, false}, true},
        {"every child dies", "ALFA 0.00000",
         {{asked_two, "ALFA 2.00000", "crash"}, {third, "ALFA -2.00000", "crash"}},
         "XFOIL プロセスが予期せず終了しました。\n", {false, false, false}, false, "crash"},
        {"a child dies on one angle", "ALFA 2.00000", {{resumed, "", nullptr}}, "", {true, true, false}, true,
         "crash"},
        {"a death, then a stall", "ALFA 2.00000", {{resumed, "ALFA -2.00000", "hang"}}, "", {false, true, false},
         false, "crash"},
    };
    const auto count = [](const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stop_at("sweep_naca0012", c.first_stall, c.first_mode);
        forget_later_launches();
        count_launches();
        for (size_t k = 0; k < c.launches.size(); ++k)
            later_launch(static_cast<int>(k) + 2, c.launches[k].path, c.launches[k].line, c.launches[k].mode);
        {
            XfoilSession s(FAKE_XFOIL, std::nullopt, {}, HEADLESS);
            s.start();
            s.load_file(input_);
            s.repanel({.npan = 100});
            s.set_read_timeout(std::chrono::seconds(1));
            RunConfig cfg = captured_sweep(input_);
            cfg.start = c.start;
            cfg.end = c.start + 2.0 * static_cast<double>(c.converged.size() - 1);
            const RunResult r = run_sweep(s, cfg);
            EXPECT_EQ(r.failure.rfind(c.failure, 0), 0u) << r.failure;
            EXPECT_EQ(r.failure.empty(), std::string(c.failure).empty()) << r.failure;
            EXPECT_FALSE(r.aborted);
            // Each new child was given the airfoil, its panels and the flow again.
            const size_t children = 1 + c.launches.size();
            EXPECT_EQ(count(s.log(), "LOAD input.dat\n"), children);
            EXPECT_EQ(count(s.log(), "N 100\n"), children);
            EXPECT_EQ(count(s.log(), "VISC 1000000.0\n"), children);

            // In sweep order, each converged point with its own row and dumps,
            // a stalled one with none.
            ASSERT_EQ(r.points.size(), c.converged.size());
            int rows = 0;
            for (size_t k = 0; k < r.points.size(); ++k) {
                const OperPoint& p = r.points[k];
                const double request = c.start + 2.0 * static_cast<double>(k);
                EXPECT_NEAR(p.request, request, 1e-12);
                EXPECT_EQ(p.converged, c.converged[k]) << request;
                if (!p.converged) {
                    EXPECT_TRUE(p.values.empty());
                    EXPECT_FALSE(p.cp || p.bl);
                    continue;
                }
                ++rows;
                EXPECT_NEAR(p.alpha(), request, 1e-9);
                ASSERT_TRUE(p.cp && p.bl);
                EXPECT_EQ(p.cp->rows(), 100);
                EXPECT_TRUE(p.cp->allFinite());  // y from the panel nodes, read again from a new child
                EXPECT_EQ(p.bl->cols(), 8);
                if (request < 0.0) {
                    EXPECT_LT(*p.values.at("CL"), -0.2);  // solved by a new child
                } else if (std::fabs(request) < 1e-9) {
                    EXPECT_NEAR(*p.values.at("CL"), 0.0, 1e-3);
                }
            }
            EXPECT_EQ(r.polar.rows(), rows);
            if (!r.failure.empty()) {
                // Said in English too, as the windows show it: a death by its
                // translated head, every stall by a text of its own.
                set_current_language(LANG_EN);
                EXPECT_FALSE(contains_japanese(tr(r.failure))) << tr(r.failure);
                set_current_language(LANG_JA);
                if (r.failure == EVERY_POINT_STALLED) {
                    EXPECT_TRUE(is_whole_text_entry(r.failure));
                }
            }
            // The stalled children are gone; the session keeps the last one
            // only while it answers.
            EXPECT_EQ(s.alive(), c.alive);
            if (c.alive) {
                EXPECT_EQ(running_children(), std::vector<long>{s.child_pid()});
            } else {
                EXPECT_TRUE(running_children().empty());
            }
        }
        EXPECT_TRUE(running_children().empty());
        EXPECT_TRUE(tmp_is_empty());
    }
}

// A child lost between points (killed while it waits for its next line)
// never saw the next point: a new child solves it, whether it was to start
// with an angle or a fresh boundary layer. One lost while it dumps a solved
// point costs that point its dump only, and the next point gets a new child.
// sweep_naca0012 solves 0, 2, then -2 from a fresh boundary layer; the new
// child (resumed_naca0012) solves -2, or, retold, 2.
TEST_F(FakeXfoil, AChildLostBetweenPointsIsReplacedBeforeTheNextPoint) {
    struct Case {
        const char* name;
        const char* killed_after;  // the command whose answer the first child is killed after
        const char* dies_on;       // the command the first child dies on
        std::vector<std::string> launches;  // the children after it
        double start;                       // the first angle, then in steps of 2
        std::vector<bool> converged;
        bool alive;
    };
    const std::string resumed = transcript("resumed_naca0012");
    const std::string solves_two = resumed_retold("solves_two", {{"ALFA -2.00000", "ALFA 2.00000"}},
                                                  {{"  -2.000  -0.2138", "   2.000   0.2138"}});
    const Case cases[] = {
        {"before an angle", "DUMP bl0003.txt", nullptr, {solves_two}, 0.0, {true, true}, true},
        {"before a fresh boundary layer", "DUMP bl0003.txt", nullptr, {resumed}, -2.0, {true, true}, true},
        {"while dumping", nullptr, "DUMP bl0003.txt", {resumed}, -2.0, {true, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.dies_on) {
            stop_at("sweep_naca0012", c.dies_on, "crash");
        } else {
            ::unsetenv("FAKE_XFOIL_STOP_AFTER");
            use("sweep_naca0012");
        }
        forget_later_launches();
        count_launches();
        for (size_t k = 0; k < c.launches.size(); ++k) later_launch(static_cast<int>(k) + 2, c.launches[k]);
        {
            XfoilSession* session = nullptr;
            bool armed = false, killed = false;
            const auto echo = [&](const std::string& text) {
                if (c.killed_after == nullptr || killed) return;
                if (!armed) {
                    armed = text == std::string(c.killed_after) + "\n";
                    return;
                }
                // The answer is read: the child now waits for its next line.
                killed = true;
                const long pid = session->child_pid();
                ::kill(static_cast<pid_t>(pid), SIGKILL);
                EXPECT_TRUE(halvane::testing::wait_until([pid] {
                    const std::vector<long> running = running_children();
                    return std::find(running.begin(), running.end(), pid) == running.end();
                }));
            };
            XfoilSession s(FAKE_XFOIL, std::nullopt, echo, HEADLESS);
            session = &s;
            s.start();
            s.load_file(input_);
            s.repanel({.npan = 100});
            RunConfig cfg = captured_sweep(input_);
            cfg.start = c.start;
            cfg.end = c.start + 2.0 * static_cast<double>(c.converged.size() - 1);
            const RunResult r = run_sweep(s, cfg);
            EXPECT_EQ(killed, c.killed_after != nullptr);
            EXPECT_EQ(r.failure, "");
            EXPECT_FALSE(r.aborted);
            ASSERT_EQ(r.points.size(), c.converged.size());
            for (size_t k = 0; k < r.points.size(); ++k) {
                const OperPoint& p = r.points[k];
                const double request = c.start + 2.0 * static_cast<double>(k);
                EXPECT_NEAR(p.request, request, 1e-12);
                EXPECT_EQ(p.converged, c.converged[k]) << request;
                if (!p.converged) continue;
                ASSERT_TRUE(p.values.contains("CL") && p.values.at("CL")) << request;
                EXPECT_NEAR(*p.values.at("CL"), 0.11 * request, 0.02) << request;  // thin-airfoil slope
                EXPECT_TRUE(p.cp) << request;
                // The child lost while dumping took the boundary layer of alpha 0 with it.
                EXPECT_EQ(bool(p.bl), !(c.dies_on && request == 0.0)) << request;
            }
            EXPECT_EQ(s.alive(), c.alive);
        }
        EXPECT_TRUE(running_children().empty());
        EXPECT_TRUE(tmp_is_empty());
    }
    // A child gone before a line reaches it is seen by that line as a death
    // (the sweep's point in that case is left unconverged), not as a failed
    // write that would end the sweep.
    ::unsetenv("FAKE_XFOIL_STOP_AFTER");
    forget_later_launches();
    use("sweep_naca0012");
    {
        XfoilSession s(FAKE_XFOIL, std::nullopt, {}, HEADLESS);
        s.start();
        s.load_file(input_);
        const long pid = s.child_pid();
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        EXPECT_TRUE(halvane::testing::wait_until_ended(pid, std::chrono::seconds(10)));
        EXPECT_THROW(s.cmd("PPAR"), XfoilDied);
        EXPECT_FALSE(s.alive());
    }
    EXPECT_TRUE(running_children().empty());
}

// XFOIL printing nothing for longer than the quiet time-out, or a drag that
// is no number, ends the child at once: the read time-out is not waited out.
TEST_F(FakeXfoil, APointThatMakesNoProgressEndsTheSweepEarly) {
    const std::string prompt = "\n.OPERva   c>  ";
    const Json opening = Json::array({Json{{"out", " XFOIL Version 6.99\n\n XFOIL   c>  "}}, Json{{"in", "OPER"}},
                                      Json{{"out", prompt}}});
    struct Case {
        const char* name;
        Json reply;  // what follows "ALFA 0.00000"
        const char* failure;
    };
    const Case cases[] = {
        {"silent", Json::array({Json{{"out", "   1   rms: 0.1E+00\n"}}}),
         "XFOIL が何も出力しなくなり、計算が進みませんでした"},
        {"infinite drag", Json::array({Json{{"out", "      Cm = -0.0709     CD = Infinity   =>   CDf =  0.00292\n"}}}),
         "XFOIL の解が発散しました (抗力が有限の値になりません)"},
        {"NaN drag", Json::array({Json{{"out", "      Cm = -0.0709     CD =      NaN   =>\n"}}}),
         "XFOIL の解が発散しました (抗力が有限の値になりません)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json steps = opening;
        steps.push_back(Json{{"in", "ALFA 0.00000"}});
        for (const auto& step : c.reply) steps.push_back(step);
        steps.push_back(Json{{"in", "never sent"}});  // then waits for input without a prompt
        use_steps(steps);
        SessionOptions options = HEADLESS;
        options.read_timeout = std::chrono::seconds(60);
        options.quiet_timeout = std::chrono::milliseconds(300);
        XfoilSession s(FAKE_XFOIL, std::nullopt, {}, options);
        s.start();
        s.enter(MENU_OPER);
        try {
            s.solve_point("alpha", 0.0, 0);
            ADD_FAILURE() << "no stall reported";
        } catch (const XfoilStalled& e) {
            EXPECT_EQ(std::string(e.what()), c.failure);
        }
        EXPECT_FALSE(s.alive());
        EXPECT_TRUE(running_children().empty());
    }
}

// A drag past its printed field (CD of 1000 and more, "CD =*********") is a
// passing iterate, not a divergence: XFOIL goes on iterating and may still
// converge, as it does by hand on ht14 at Re 1e5 and 10 degrees (CD 122 and
// then the overflow at iterations 24 and 25, converged at 46 with CD 0.1189).
// The point stays with the child that solves it.
TEST_F(FakeXfoil, ADragThatOverflowsItsFieldOnTheWayToConvergenceKeepsThePoint) {
    const std::string prompt = "\n.OPERva   c>  ";
    const std::string iterations =
        "  24   rms: 0.6371E+00   max: 0.6079E+01   C at   74  2   RLX: 0.176\n"
        "       a = 10.000      CL =  0.6187\n"
        "      Cm = -0.0960     CD =122.31218   =>   CDf =  0.00538    CDp =122.30680\n\n"
        "  25   rms: 0.6491E+00   max: 0.5379E+01   C at   74  2   RLX: 0.144\n"
        "       a = 10.000      CL =  0.6097\n"
        "      Cm = -0.0771     CD =*********   =>   CDf =  0.00538    CDp =*********\n\n"
        "  46   rms: 0.7764E-04   max: -.6423E-03   T at   33  1\n"
        "       a = 10.000      CL =  0.6172\n"
        "      Cm = -0.0315     CD =  0.11890   =>   CDf =  0.00486    CDp =  0.11404\n"
        "  Point added to stored polar  1\n";
    use_steps(Json::array({Json{{"out", " XFOIL Version 6.99\n\n XFOIL   c>  "}}, Json{{"in", "OPER"}},
                           Json{{"out", prompt}}, Json{{"in", "ALFA 10.00000"}},
                           Json{{"out", iterations + prompt}}}));
    SessionOptions options = HEADLESS;
    options.quiet_timeout = std::chrono::milliseconds(3000);
    XfoilSession s(FAKE_XFOIL, std::nullopt, {}, options);
    s.start();
    s.enter(MENU_OPER);
    bool added = false;
    EXPECT_NO_THROW(added = s.solve_point("alpha", 10.0, 0).first);
    EXPECT_TRUE(added);
    EXPECT_TRUE(s.alive());
}

// A program that prints without end and never a prompt (a wrong program
// chosen as XFOIL) is ended once its answer passes any real answer's size,
// not read into memory until the read time-out.
TEST_F(FakeXfoil, AChildPrintingWithoutAPromptIsEndedBeforeItFillsTheMemory) {
    const auto babbler = dir_ / "babbler.sh";
    std::ofstream(babbler) << "#!/bin/sh\nexec yes 'garbage without a prompt'\n";
    std::filesystem::permissions(babbler, std::filesystem::perms::owner_all);
    XfoilSession s(babbler.string(), std::nullopt, {}, HEADLESS);
    try {
        s.start();
        ADD_FAILURE() << "an answer without a prompt was taken";
    } catch (const XfoilTimeout& e) {
        ADD_FAILURE() << "read until the time-out: " << e.what();
    } catch (const XfoilError& e) {
        EXPECT_STREQ(e.what(), "XFOIL の出力が多すぎます (プロンプトのないまま 16 MiB を超えました)");
    }
    EXPECT_FALSE(s.alive());
    EXPECT_LE(s.log().size(), size_t{1} << 20);
    EXPECT_TRUE(running_children().empty());
}

// XFOIL's own answer may pass that size when a point is given many
// iterations: 1000 (the most the windows offer) on 300 panels with every
// boundary-layer station failing at each, as XFOIL reports it. It is read to
// its prompt.
TEST_F(FakeXfoil, AnAnswerOfManyIterationsIsReadToItsPrompt) {
    std::string station_failures;
    for (int station = 2; station < 302; ++station)
        station_failures += cformat(" MRCHDU: Convergence failed at %3d  side %d    Res =  0.1746E+00\n",
                                    station % 150 + 2, station / 150 + 1);
    std::string iterations;
    for (int k = 1; k <= 1000; ++k) {
        iterations += station_failures;
        iterations += cformat(" %3d   rms: 0.1452E+02   max: -.8336E+02   T at  108  2   RLX: 0.006\n", k);
        iterations += "       a =  0.000      CL =  0.0012\n      Cm = -0.0001     CD =  0.01234   =>"
                      "   CDf =  0.00380    CDp =  0.00854\n\n";
    }
    ASSERT_GT(iterations.size(), size_t{17} << 20);
    const std::string prompt = "\n.OPERva   c>  ";
    use_steps(Json::array({Json{{"out", " XFOIL Version 6.99\n\n XFOIL   c>  "}}, Json{{"in", "OPER"}},
                           Json{{"out", prompt}}, Json{{"in", "ALFA 0.00000"}},
                           Json{{"out", iterations + "  Point added to stored polar  1\n" + prompt}}}));
    XfoilSession s(FAKE_XFOIL, std::nullopt, {}, HEADLESS);
    s.start();
    s.enter(MENU_OPER);
    const auto [added, answer] = s.solve_point("alpha", 0.0, 0);
    EXPECT_TRUE(added);
    EXPECT_GT(answer.size(), iterations.size());
    EXPECT_TRUE(s.alive());
    EXPECT_EQ(s.menu(), MENU_OPER);
}

// A wrapper script configured as the program runs the real one as its own
// child; ending the session (on abort, on a time-out, on close) ends both.
TEST_F(FakeXfoil, EndingTheSessionEndsWhatAWrapperStarted) {
    const auto wrapper = dir_ / "xfoil-wrapper.sh";
    const auto pid_file = dir_ / "xfoil.pid";
    std::ofstream(wrapper) << "#!/bin/sh\n"
                           << "sh -c 'echo $$ > \"$0\"; exec \"$1\"' '" << pid_file.string() << "' '" << FAKE_XFOIL
                           << "'\n";
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    enum class End { abort, timeout, close };
    for (const End end : {End::abort, End::timeout, End::close}) {
        SCOPED_TRACE(static_cast<int>(end));
        std::filesystem::remove(pid_file);
        stop_at("sweep_naca0012", "ALFA 0.00000", "hang");
        // Closing: the program stops answering at the first line, so that
        // QUIT goes unheard and the group has to be ended.
        if (end == End::close) ::setenv("FAKE_XFOIL_STOP_AFTER", "1", 1);
        XfoilSession s(wrapper.string(), std::nullopt, {}, HEADLESS);
        s.start();
        long program = 0;
        std::ifstream(pid_file) >> program;
        ASSERT_GT(program, 0);
        if (end == End::close) {
            s.close();
        } else {
            s.load_file(input_);
            s.repanel({.npan = 100});
            s.set_read_timeout(std::chrono::milliseconds(300));
            if (end == End::abort) {
                s.abort();
                EXPECT_THROW(run_sweep(s, captured_sweep(input_)), XfoilError);
            } else {
                EXPECT_FALSE(run_sweep(s, captured_sweep(input_)).failure.empty());
            }
        }
        EXPECT_TRUE(halvane::testing::wait_until_ended(program, halvane::testing::EVENTUAL));
        EXPECT_TRUE(running_children().empty());
    }
}

TEST_F(FakeXfoil, AbortFromAnotherThreadReturnsAnAbortedResultPromptly) {
    stop_at("sweep_naca0012", "ALFA 2.00000", "hang");
    CancellableAnalysis analysis(FAKE_XFOIL, HEADLESS);
    analysis.abort();  // nothing runs yet: no effect
    const auto outcome = halvane::testing::run_then_abort(analysis, halvane::testing::naca4(0, 0, 12),
                                                          captured_settings(), 1, true);
    ASSERT_EQ(outcome.error, "");
    const RunResult& r = outcome.run.second;
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(r.label, "NACA 0012 / Re=1e+06 N=9 (中断)");
    ASSERT_EQ(r.points.size(), 2u);
    EXPECT_TRUE(r.points[0].converged);
    EXPECT_EXACT(r.points[0].alpha(), 0.0);
    EXPECT_FALSE(r.points[1].converged);  // the point the stop cut short
    EXPECT_NE(r.log.find("ALFA 2.00000"), std::string::npos);
    EXPECT_TRUE(running_children().empty());
    EXPECT_TRUE(tmp_is_empty());
    analysis.abort();  // after the run: no effect
}

TEST_F(FakeXfoil, AbortWithoutCancelTestEndsTheSweepAsAFailure) {
    stop_at("sweep_naca0012", "ALFA 2.00000", "hang");
    CancellableAnalysis analysis(FAKE_XFOIL, HEADLESS);
    const auto outcome = halvane::testing::run_then_abort(analysis, halvane::testing::naca4(0, 0, 12),
                                                          captured_settings(), 1, false);
    ASSERT_EQ(outcome.error, "");
    EXPECT_FALSE(outcome.run.second.aborted);
    EXPECT_EQ(outcome.run.second.failure, "中断されました");
    EXPECT_TRUE(running_children().empty());
    EXPECT_TRUE(tmp_is_empty());
}

// ------------------------------------------------------------------ adapter

TEST_F(FakeXfoil, RunAirfoilThroughTheAdapter) {
    use("sweep_naca0012");
    const auto run = run_airfoil("NACA 0012", halvane::testing::naca4(0, 0, 12), captured_settings(), {},
                                 std::string(FAKE_XFOIL), {}, HEADLESS);
    EXPECT_EQ(run.exe, std::string(FAKE_XFOIL));
    EXPECT_EQ(run.config.source, "file");
    EXPECT_TRUE(run.config.repanel && run.config.viscous);
    EXPECT_EQ(run.config.mode, "alpha");
    EXPECT_EQ(run.config.airfoil_label, "NACA 0012");
    EXPECT_EQ(run.result.converged_points().size(), 3u);
    EXPECT_FALSE(run.result.log.empty());
    EXPECT_TRUE(running_children().empty());
    EXPECT_TRUE(tmp_is_empty());

    // The same run stored and read back.
    TempDir db_dir;
    const auto db = db_dir / "airfoils.sqlite3";
    const int64_t id = database::save_airfoil(db, "NACA 0012", "n0012.dat", halvane::testing::naca4(0, 0, 12), "t");
    const int64_t stored = database::save_analysis(db, id, run.config, &run.result, run.exe);
    const auto [record, points] = database::get_analysis_run_summary(db, stored);
    EXPECT_EQ(record->status, database::STATUS_COMPLETED);
    EXPECT_EQ(record->panel_count, 100);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EXACT(*database::get_point_cp(db, points[2].id), *run.result.points[2].cp);
    EXPECT_EXACT(*database::get_point_bl(db, points[2].id), *run.result.points[2].bl);
    EXPECT_TRUE(database::analysis_exists(db, id, 1e6, 0, 9, -2, 2, 2, 1, 1, 100, 200));
}

// A point that grinds through many failing iterations before it converges
// gives a long answer; the run, through either adapter, and the catalogue
// keep its first and last lines (its verdict) and a note of what was cut,
// not the whole answer.
TEST_F(FakeXfoil, ARunKeepsTheHeadAndTailOfALongAnswer) {
    Json steps = parse_json(halvane::testing::read_file(transcript("sweep_naca0012"))).at("steps");
    std::string failures;
    while (failures.size() < (size_t{2} << 20))
        failures += " MRCHDU: Convergence failed at  58  side 1    Res =  0.1858E+01\n";
    bool inflated = false;
    for (size_t k = 0; k + 1 < steps.size() && !inflated; ++k) {
        if (steps[k].value("in", "") != "ALFA 2.00000") continue;
        for (size_t j = k + 1; j < steps.size() && !inflated; ++j) {
            if (!steps[j].contains("out")) continue;
            std::string out = steps[j].at("out").get<std::string>();
            const std::string_view solving = " Solving BL system ...\n";
            const size_t at = out.find(solving);
            ASSERT_NE(at, std::string::npos);
            out.insert(at + solving.size(), failures);
            steps[j]["out"] = out;
            inflated = true;
        }
    }
    ASSERT_TRUE(inflated);
    use_steps(steps);
    const auto count = [](const std::string& text, std::string_view part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
        return n;
    };
    enum class Door { run_airfoil, cancellable };
    for (const Door door : {Door::run_airfoil, Door::cancellable}) {
        SCOPED_TRACE(door == Door::run_airfoil ? "run_airfoil" : "CancellableAnalysis");
        std::pair<RunConfig, RunResult> run;
        if (door == Door::run_airfoil) {
            auto r = run_airfoil("NACA 0012", halvane::testing::naca4(0, 0, 12), captured_settings(), {},
                                 std::string(FAKE_XFOIL), {}, HEADLESS);
            run = {std::move(r.config), std::move(r.result)};
        } else {
            CancellableAnalysis analysis(FAKE_XFOIL, HEADLESS);
            run = analysis.run("NACA 0012", halvane::testing::naca4(0, 0, 12), captured_settings());
        }
        const RunResult& r = run.second;
        EXPECT_EQ(r.converged_points().size(), 3u);
        EXPECT_LT(r.log.size(), size_t{200} << 10);
        EXPECT_NE(r.log.find("ALFA 2.00000\n   Calculating wake trajectory ...\n"), std::string::npos);
        EXPECT_NE(r.log.find(" 行 ("), std::string::npos);
        EXPECT_NE(r.log.find("ALFA -2.00000"), std::string::npos);
        EXPECT_EQ(count(r.log, "Point added to stored polar"), 3u);
        EXPECT_TRUE(running_children().empty());
        EXPECT_TRUE(tmp_is_empty());

        TempDir db_dir;
        const auto db = db_dir / "airfoils.sqlite3";
        const int64_t id = database::save_airfoil(db, "NACA 0012", "n0012.dat", halvane::testing::naca4(0, 0, 12), "t");
        const int64_t stored = database::save_analysis(db, id, run.first, &r, FAKE_XFOIL);
        EXPECT_EQ(database::get_analysis_run(db, stored).first->log, r.log);
    }
}

TEST_F(FakeXfoil, AdapterRefusesBeforeStartingAChild) {
    use("sweep_naca0012");
    Json settings = captured_settings();
    settings.erase("want_bl");
    try {
        run_airfoil("n", halvane::testing::naca4(0, 0, 12), settings, {}, std::string(FAKE_XFOIL), {}, HEADLESS);
        FAIL();
    } catch (const MissingSetting& e) {
        EXPECT_STREQ(e.what(), "want_bl");
    }
    // The catalogue keeps airfoils of fewer than 10 points; XFOIL cannot
    // read them, and the run says so.
    try {
        run_airfoil("n", halvane::testing::naca4(0, 0, 12, 4), captured_settings(), {}, std::string(FAKE_XFOIL), {},
                    HEADLESS);
        FAIL();
    } catch (const XfoilError& e) {
        EXPECT_STREQ(e.what(), "XFOIL で解析するには 10 点以上の座標が必要です (9 点)");
    }
    EXPECT_TRUE(inviscid_cp("n", halvane::testing::naca4(0, 0, 12), {}, 200, 0, std::string(FAKE_XFOIL)).empty());
    EXPECT_TRUE(running_children().empty());
    EXPECT_TRUE(tmp_is_empty());
}

TEST_F(FakeXfoil, FindSolverOrder) {
    const auto hinted = dir_ / "hinted";
    const auto env = dir_ / "from-env";
    std::ofstream(hinted) << "x";
    std::ofstream(env) << "x";
    ::setenv("XFOIL_PATH", env.c_str(), 1);
    EXPECT_EQ(find_solver(hinted.string()), hinted.string());
    EXPECT_EQ(find_solver((dir_ / "missing").string()), env.string());
    EXPECT_EQ(find_solver(dir_.path().string()), env.string());  // a folder never counts
    ::unsetenv("XFOIL_PATH");
}

// Stored or typed settings XFOIL cannot take are refused by the dialog's
// field before any of them is typed into the program.
TEST(XfoilSettings, ValuesXfoilCannotTakeAreRefusedByName) {
    const double nan = std::nan("");
    struct Case {
        const char* key;
        Json value;
        const char* message;  // nullptr: accepted
    };
    const Case cases[] = {
        {"reynolds", 1e6, nullptr},
        {"alpha_step", 0.0, nullptr},
        {"reynolds", 0.0, "XFOIL解析の Reynolds数 の値 0.0 は使えません（0.0 より大きくしてください）"},
        {"mach", 1.0, "XFOIL解析の Mach数 の値 1.0 は使えません（0.0 以上 0.99 以下にしてください）"},
        {"ncrit", nan, "XFOIL解析の Ncrit の値 nan は使えません（有限の数値にしてください）"},
        {"xtr_top", 1.5, "XFOIL解析の 上面強制遷移 x/c の値 1.5 は使えません（0.0 以上 1.0 以下にしてください）"},
        {"alpha_end", 120.0, "XFOIL解析の 終了迎角 [deg] の値 120.0 は使えません（-90.0 以上 90.0 以下にしてください）"},
        {"n_panel", 5, "XFOIL解析の パネル数 の値 5.0 は使えません（10.0 以上 10000.0 以下にしてください）"},
        {"iter_limit", 0, "XFOIL解析の 最大反復回数 の値 0.0 は使えません（1.0 以上 1000000.0 以下にしてください）"},
        {"retries", -1, "XFOIL解析の 再試行回数 の値 -1.0 は使えません（0.0 以上 1000.0 以下にしてください）"},
        {"alpha_step", 1e-6, "迎角の数が多すぎます（1回の解析は 3601 点まで）。"},
    };
    for (const Case& c : cases) {
        Json settings = captured_settings();
        settings[c.key] = c.value;
        const std::string got =
            halvane::testing::error_message<InvalidValue>([&] { config_from_settings(settings, "n", "n.dat"); });
        EXPECT_EQ(got, c.message ? c.message : "(accepted)") << c.key;
        EXPECT_FALSE(contains_japanese(english_form(got))) << english_form(got);
    }
}
