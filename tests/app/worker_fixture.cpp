// A worker program for the protocol tests: the same worker role as the
// application, with jobs that fail, print, hang or end the process. Started
// with "--own-worker" it stands for an application during a parallel job:
// it starts a worker (itself), prints "worker <pid>" and waits on a hanging
// job. "--own-plain-worker" does the same with a worker started by a plain
// fork and exec, which nothing but its own parent watch ends.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>

#include "app/halvane_main.h"
#include "app/worker_protocol.h"
#include "common/errors.h"

namespace {

// Starts this program as a worker by fork and exec, asks its pid, prints it
// and leaves it on a hanging job, then waits to be killed.
int own_plain_worker(const char* program) {
    using halvane::Json;
    namespace worker = halvane::worker;
    int to_worker[2], from_worker[2];
    if (::pipe(to_worker) != 0 || ::pipe(from_worker) != 0) return 2;
    const pid_t child = ::fork();
    if (child < 0) return 2;
    if (child == 0) {
        ::dup2(to_worker[0], STDIN_FILENO);
        ::dup2(from_worker[1], STDOUT_FILENO);
        ::close(to_worker[1]);
        ::close(from_worker[0]);
        const char* args[] = {program, "--multiprocessing-fork", "protocol=1", nullptr};
        ::execv(program, const_cast<char* const*>(args));
        std::_Exit(127);
    }
    ::close(to_worker[0]);
    ::close(from_worker[1]);
    const auto send = [&](const char* job) {
        const std::string frame = worker::encode_frame(halvane::dump_json(Json{{"job", job}, {"input", nullptr}}));
        return ::write(to_worker[1], frame.data(), frame.size()) == static_cast<ssize_t>(frame.size());
    };
    if (!send("pid")) return 2;
    worker::FrameReader reader;
    std::optional<std::string> reply;
    char buffer[256];
    while (!(reply = reader.next())) {
        const ssize_t n = ::read(from_worker[0], buffer, sizeof buffer);
        if (n <= 0) return 2;
        reader.feed(std::string_view(buffer, static_cast<size_t>(n)));
    }
    std::cout << "worker " << halvane::parse_json(*reply).at("result").get<long>() << std::endl;
    if (!send("hang")) return 2;
    for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
    using halvane::Json;
    namespace worker = halvane::worker;
    worker::register_worker_job("echo", [](const Json& input) { return input; });
    worker::register_worker_job("invalid", [](const Json& input) -> Json {
        throw halvane::InvalidValue(input.value("message", std::string("値が不正です")));
    });
    worker::register_worker_job("timeout", [](const Json&) -> Json { throw halvane::TimeoutError("時間切れです"); });
    worker::register_worker_job("missing_file", [](const Json&) -> Json {
        throw halvane::FileNotFound("ファイルを開けません: /nonexistent/input.dat");
    });
    worker::register_worker_job("plain", [](const Json&) -> Json { throw std::runtime_error("plain failure"); });
    worker::register_worker_job("noisy", [](const Json& input) {
        std::cout << "chatter on standard output" << std::endl;
        std::printf("more chatter %d\n", 42);
        std::fflush(stdout);
        return input;
    });
    worker::register_worker_job("hang", [](const Json&) -> Json {
        for (;;) pause();
    });
    worker::register_worker_job("die", [](const Json&) -> Json { std::_Exit(3); });
    worker::register_worker_job("pid", [](const Json&) { return Json(static_cast<long>(::getpid())); });
    // Hangs; asked to terminate, it first creates the file input["marker"].
    // Both create input["ready"] once their signal handling is set up.
    const auto touch = [](const std::string& path) { ::close(::open(path.c_str(), O_CREAT | O_WRONLY, 0600)); };
    worker::register_worker_job("terminate_marker", [touch](const Json& input) -> Json {
        static std::string marker;
        marker = input.at("marker").get<std::string>();
        std::signal(SIGTERM, [](int) {
            ::close(::open(marker.c_str(), O_CREAT | O_WRONLY, 0600));
            std::_Exit(0);
        });
        touch(input.at("ready").get<std::string>());
        for (;;) pause();
    });
    // Hangs and ignores requests to terminate.
    worker::register_worker_job("stubborn", [touch](const Json& input) -> Json {
        std::signal(SIGTERM, SIG_IGN);
        touch(input.at("ready").get<std::string>());
        for (;;) pause();
    });
    // Writes a broken length prefix onto the frame stream, then hangs.
    static int frames_copy = -1;
    worker::register_worker_job("garbage", [](const Json&) -> Json {
        const char bytes[] = "\xff\xff\xff\xffnot a frame";
        if (::write(frames_copy, bytes, sizeof bytes - 1) < 0) std::_Exit(4);
        for (;;) pause();
    });
    // Writes input["payload"] as a whole frame onto the frame stream, then hangs.
    worker::register_worker_job("raw_reply", [](const Json& input) -> Json {
        const std::string frame = worker::encode_frame(input.at("payload").get<std::string>());
        if (::write(frames_copy, frame.data(), frame.size()) < 0) std::_Exit(4);
        for (;;) pause();
    });
    if (argc == 2 && std::string(argv[1]) == "--own-worker") {
        worker::WorkerProcess process(QString::fromLocal8Bit(argv[0]));
        std::cout << "worker " << process.run("pid", Json()).get<long>() << std::endl;
        process.run("hang", Json());
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--own-plain-worker") return own_plain_worker(argv[0]);
    if (!halvane::is_worker_command_line(argc, argv)) return 1;
    frames_copy = ::dup(STDOUT_FILENO);
    return worker::worker_main(argc, argv);
}
