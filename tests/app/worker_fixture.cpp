// A worker program for the protocol tests: the same worker role as the
// application, with jobs that fail, print, hang or end the process. Started
// with "--own-worker" it stands for an application during a parallel job:
// it starts a worker (itself), prints "worker <pid>" and waits on a hanging
// job.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

#include "app/halvane_main.h"
#include "app/worker_protocol.h"
#include "common/errors.h"

int main(int argc, char** argv) {
    using halvane::Json;
    namespace worker = halvane::worker;
    worker::register_worker_job("echo", [](const Json& input) { return input; });
    worker::register_worker_job("invalid", [](const Json& input) -> Json {
        throw halvane::InvalidValue(input.value("message", std::string("値が不正です")));
    });
    worker::register_worker_job("timeout", [](const Json&) -> Json { throw halvane::TimeoutError("時間切れです"); });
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
    if (argc == 2 && std::string(argv[1]) == "--own-worker") {
        worker::WorkerProcess process(QString::fromLocal8Bit(argv[0]));
        std::cout << "worker " << process.run("pid", Json()).get<long>() << std::endl;
        process.run("hang", Json());
        return 0;
    }
    if (!halvane::is_worker_command_line(argc, argv)) return 1;
    return worker::worker_main(argc, argv);
}
