// Cost of handing work to worker processes: framing a request and reading
// it back in pieces, and running one request through the worker's dispatch
// (JSON text both ways). The process round trip itself depends on the
// machine's process start and pipe speed, so it is left to the jobs that use
// workers.
#include <benchmark/benchmark.h>

#include <string>

#include "app/worker_jobs.h"
#include "app/worker_protocol.h"

namespace {

halvane::Json sample_input(int n) {
    halvane::Json values = halvane::Json::array();
    for (int i = 0; i < n; ++i) values.push_back(0.001 * i);
    return halvane::Json{{"case", "NACA 4412"}, {"alpha", values}};
}

void BM_FrameRoundTrip(benchmark::State& state) {
    const std::string payload = halvane::dump_json(sample_input(static_cast<int>(state.range(0))),
                                                   halvane::JsonStyle::compact());
    for (auto _ : state) {
        const std::string frame = halvane::worker::encode_frame(payload);
        halvane::worker::FrameReader reader;
        for (size_t at = 0; at < frame.size(); at += 4096) reader.feed(std::string_view(frame).substr(at, 4096));
        benchmark::DoNotOptimize(reader.next());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(payload.size()));
}
BENCHMARK(BM_FrameRoundTrip)->Arg(100)->Arg(100000);

void BM_EchoRequest(benchmark::State& state) {
    halvane::register_application_worker_jobs();
    const halvane::Json request{{"job", std::string(halvane::ECHO_JOB)},
                                {"input", sample_input(static_cast<int>(state.range(0)))}};
    for (auto _ : state) {
        const std::string text = halvane::dump_json(request, halvane::JsonStyle::compact());
        const halvane::Json reply = halvane::worker::handle_request(halvane::parse_json(text));
        benchmark::DoNotOptimize(halvane::dump_json(reply, halvane::JsonStyle::compact()));
    }
}
BENCHMARK(BM_EchoRequest)->Arg(100)->Arg(10000);

}  // namespace
