// Records transcripts of the real XFOIL for fake_xfoil: every line the driver
// sends, every text XFOIL prints up to a prompt, and every working file that
// appears or changes while XFOIL answers; each child of the session (a new
// one after restart()) gets a transcript of its own. Run by hand when the
// driver's conversation changes:  xfoil_capture <output folder>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "airfoil/xfoil_session.h"
#include "common/json_text.h"
#include "common/text.h"
#include "airfoil_test_support.h"
#include "naca_coordinates.h"

using namespace halvane;
using namespace halvane::xfoil;

namespace {

class Recorder {
public:
    void attach(const XfoilSession* session) { session_ = session; }
    // The child is stopped (SIGSTOP to its group) as this line is sent, before
    // it can read it: XFOIL stuck on that line, as on a diverging point.
    void stall_on(std::string line) { stall_line_ = std::move(line); }

    void operator()(const std::string& chunk) {
        const long pid = session_ != nullptr ? session_->child_pid() : 0;
        if (pid != 0 && pid != pid_) {
            if (pid_ != 0) launches_.emplace_back(Json::array());
            pid_ = pid;
        }
        Json& steps = launches_.back();
        if (!chunk.empty() && chunk.back() == '\n' && !awaiting_output_) {
            std::string line = chunk.substr(0, chunk.size() - 1);
            forget_removed_files();
            steps.push_back(Json{{"in", line}});
            awaiting_output_ = true;
            if (stall_line_ && line == *stall_line_ && pid != 0) {
                ::kill(-static_cast<pid_t>(pid), SIGSTOP);
                stall_line_.reset();
            }
            return;
        }
        snapshot_files();
        steps.push_back(Json{{"out", chunk}});
        awaiting_output_ = false;
    }

    size_t launches() const { return launches_.size(); }

    // The transcript of the session's child number `launch` (from 0).
    void save(const std::filesystem::path& file, const std::string& description, size_t launch = 0) const {
        Json doc = Json::object();
        doc["description"] = description;
        doc["steps"] = launches_.at(launch);
        std::ofstream(file) << doc.dump(1) << "\n";
    }

private:
    // A file that the driver removed before its command (fresh()) is written
    // anew by XFOIL, even with the same text as before.
    void forget_removed_files() {
        if (session_ == nullptr) return;
        std::erase_if(files_, [this](const auto& entry) {
            return !std::filesystem::exists(std::filesystem::path(session_->workdir()) / entry.first);
        });
    }

    void snapshot_files() {
        if (session_ == nullptr) return;
        for (const auto& entry : std::filesystem::directory_iterator(session_->workdir())) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || name == "input.dat" || name[0] == ':') continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            const std::string content = latin1_to_utf8(text.str());
            auto it = files_.find(name);
            if (it != files_.end() && it->second == content) continue;
            files_[name] = content;
            launches_.back().push_back(Json{{"file", name}, {"text", content}});
        }
    }

    const XfoilSession* session_ = nullptr;
    std::vector<Json> launches_ = {Json::array()};
    long pid_ = 0;
    std::map<std::string, std::string> files_;
    bool awaiting_output_ = false;
    std::optional<std::string> stall_line_;
};

template <class Body>
void capture(const std::string& exe, const std::filesystem::path& out, const std::string& description, Body body) {
    Recorder recorder;
    XfoilSession session(exe, std::nullopt, [&recorder](const std::string& t) { recorder(t); });
    recorder.attach(&session);
    session.start();
    body(session);
    session.dispose();
    recorder.save(out, description);
    std::cout << "wrote " << out << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: xfoil_capture <output folder>\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const auto exe = find_xfoil_exe();
    if (!exe) {
        std::cerr << "xfoil not found\n";
        return 1;
    }
    const std::string input = (std::filesystem::temp_directory_path() / "capture-naca0012.dat").string();
    write_airfoil_dat(input, "NACA 0012", testing::naca4(0, 0, 12));

    const RunConfig sweep = testing::captured_sweep(input);
    capture(*exe, dir / "sweep_naca0012.json",
            "NACA 0012 (generated, 161 points) loaded from input.dat, repanelled to 100 panels, viscous "
            "Re 1e6 Ncrit 9, iter 200, retries 1, alpha -2..2 step 2 with Cp and BL dumps",
            [&](XfoilSession& s) {
                s.load_file(input);
                s.repanel({.npan = sweep.n_panel});
                run_sweep(s, sweep);
            });

    RunConfig hard = sweep;
    hard.start = 0.0;
    hard.end = 30.0;
    hard.step = 30.0;
    hard.iter_limit = 5;
    hard.want_cp = false;
    hard.want_bl = false;
    capture(*exe, dir / "unconverged.json",
            "the same airfoil and panels, viscous Re 1e6, iter 5, retries 1, alpha 0 and 30 without dumps: "
            "alpha 30 does not converge",
            [&](XfoilSession& s) {
                s.load_file(input);
                s.repanel({.npan = hard.n_panel});
                run_sweep(s, hard);
            });

    // The run of a section-polar preparation (wing/nonlinear_lifting_line.h):
    // 160 panels, Mach 0, alpha -2..4 step 2, no dumps.
    RunConfig prepared = sweep;
    prepared.n_panel = 160;
    prepared.start = -2.0;
    prepared.end = 4.0;
    prepared.step = 2.0;
    prepared.want_cp = false;
    prepared.want_bl = false;
    capture(*exe, dir / "prepare_naca0012.json",
            "the same airfoil repanelled to 160 panels, viscous Re 1e6 Mach 0 Ncrit 9, iter 200, retries 1, "
            "alpha -2..4 step 2 without dumps: the run of a section-polar preparation",
            [&](XfoilSession& s) {
                s.load_file(input);
                s.repanel({.npan = prepared.n_panel});
                run_sweep(s, prepared);
            });

    capture(*exe, dir / "no_airfoil.json", "OPER asked for before any airfoil is loaded",
            [&](XfoilSession& s) {
                try {
                    s.enter(MENU_OPER);
                } catch (const XfoilError&) {
                }
            });

    capture(*exe, dir / "status_naca2412.json", "NACA 2412 loaded by XFOIL itself, then read_status()",
            [&](XfoilSession& s) {
                s.load_naca("2412");
                s.read_status();
            });
    // The sweep of sweep_naca0012.json with its child stuck on alpha 2: the
    // quiet time-out ends it, and run_sweep goes on with a new child, whose
    // conversation (the airfoil and settings sent again, alpha -2 solved and
    // dumped) is the transcript.
    {
        Recorder recorder;
        XfoilSession session(*exe, std::nullopt, [&recorder](const std::string& t) { recorder(t); });
        recorder.attach(&session);
        recorder.stall_on("ALFA 2.00000");
        session.start();
        session.load_file(input);
        session.repanel({.npan = sweep.n_panel});
        const RunResult r = run_sweep(session, sweep);
        session.dispose();
        if (recorder.launches() != 2 || !r.failure.empty() || r.points.size() != 3 || !r.points[0].converged ||
            !r.points[1].converged || r.points[2].converged) {
            std::cerr << "the stalled sweep did not go on with one new child: " << recorder.launches()
                      << " children, failure '" << r.failure << "'\n";
            return 1;
        }
        const auto out = dir / "resumed_naca0012.json";
        recorder.save(out,
                      "the sweep of sweep_naca0012.json after its child stalled on alpha 2 (stopped before reading "
                      "the line) and was ended: the second child, given the airfoil, panels and flow again, "
                      "solves alpha -2 with Cp and BL dumps",
                      1);
        std::cout << "wrote " << out << "\n";
    }
    std::filesystem::remove(input);
    return 0;
}
