// A stand-in for XFOIL that replays a transcript captured from the real
// program: it prints what XFOIL printed, checks that each line it receives is
// the line XFOIL received, and writes the files XFOIL wrote.
//
//   FAKE_XFOIL_TRANSCRIPT   the transcript (JSON: {"steps": [{"out": text} |
//                           {"in": line} | {"file": name, "text": content}]})
//   FAKE_XFOIL_STOP_AFTER   after this many received lines, stop as
//   FAKE_XFOIL_STOP_MODE    "exit" (ends at once), "hang" (stops answering)
//                           or "crash" (dies on a floating-point trap signal)
//
// Successive children (a driver that starts a new one after a stall) can
// replay a transcript each:
//   FAKE_XFOIL_LAUNCHES     a file that counts the launches (made by the
//                           first); launch n from 2 on takes the three
//                           variables above with the suffix "_<n>"
//                           (FAKE_XFOIL_TRANSCRIPT_2, ...) when
//                           FAKE_XFOIL_TRANSCRIPT_<n> is set, the plain ones
//                           otherwise.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace {

void say(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(1, text.data() + done, text.size() - done);
        if (n <= 0) std::_Exit(3);
        done += static_cast<size_t>(n);
    }
}

// Latin-1 bytes of the transcript's UTF-8 text (XFOIL writes bytes).
std::string to_bytes(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xC0 && c < 0xE0 && i + 1 < utf8.size()) {
            out.push_back(static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F)));
            ++i;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

[[noreturn]] void stop(const std::string& mode) {
    if (mode == "hang") {
        for (;;) ::pause();
    }
    if (mode == "crash") ::raise(SIGFPE);
    std::_Exit(1);
}

// The number of this launch (from 1): the count in FAKE_XFOIL_LAUNCHES, one
// up; 1 without that file.
long launch_number() {
    const char* counter = std::getenv("FAKE_XFOIL_LAUNCHES");
    if (counter == nullptr) return 1;
    const int fd = ::open(counter, O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) std::_Exit(4);
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    const long launch = (n > 0 ? std::atol(text) : 0) + 1;
    const std::string next = std::to_string(launch);
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, next.data(), next.size(), 0) != static_cast<ssize_t>(next.size())) {
        std::_Exit(4);
    }
    ::close(fd);  // and its lock
    return launch;
}

// The variable `name` with the launch's suffix ("" for the plain one).
const char* setting(const std::string& name, const std::string& suffix) {
    return std::getenv((name + suffix).c_str());
}

}  // namespace

int main() {
    const long launch = launch_number();
    const std::string own = "_" + std::to_string(launch);
    const std::string suffix = launch > 1 && setting("FAKE_XFOIL_TRANSCRIPT", own) != nullptr ? own : "";
    const char* path = setting("FAKE_XFOIL_TRANSCRIPT", suffix);
    if (path == nullptr) {
        say("FAKE XFOIL: no transcript\n");
        return 2;
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const auto transcript = nlohmann::json::parse(text.str(), nullptr, false);
    if (transcript.is_discarded()) {
        say("FAKE XFOIL: unreadable transcript\n");
        return 2;
    }
    const char* stop_after_env = setting("FAKE_XFOIL_STOP_AFTER", suffix);
    const long stop_after = stop_after_env != nullptr ? std::atol(stop_after_env) : -1;
    const char* mode_env = setting("FAKE_XFOIL_STOP_MODE", suffix);
    const std::string mode = mode_env != nullptr ? mode_env : "exit";

    long received = 0;
    std::string line;
    for (const auto& step : transcript.at("steps")) {
        if (step.contains("in")) {
            if (!std::getline(std::cin, line)) return 0;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::string expected = step.at("in").get<std::string>();
            if (line != expected) {
                say("\nFAKE XFOIL: expected '" + expected + "' but got '" + line + "'\n");
                return 2;
            }
            if (++received == stop_after) stop(mode);
        } else if (step.contains("file")) {
            std::ofstream(step.at("file").get<std::string>(), std::ios::binary)
                << to_bytes(step.at("text").get<std::string>());
        } else if (step.contains("out")) {
            say(to_bytes(step.at("out").get<std::string>()));
        }
    }
    while (std::getline(std::cin, line)) {
        if (line == "QUIT") return 0;
    }
    return 0;
}
