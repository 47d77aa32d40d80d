// The main() of every benchmark program: Google Benchmark's own, except that
// the exit status tells whether every benchmark ran. A benchmark that reports
// an error makes it 1; one that skips (bench_run.h) does not.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <iostream>
#include <vector>

#include "bench_run.h"

namespace {

class CheckingReporter : public benchmark::ConsoleReporter {
public:
    // Colours on a terminal only, as Google Benchmark's own main does.
    CheckingReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred) continue;
            if (run.error_message.rfind(halvane::bench::SKIP_PREFIX, 0) == 0) {
                std::cerr << run.benchmark_name() << ": " << run.error_message << "\n";
            } else {
                ++failed;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    int failed = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CheckingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.failed > 0) {
        std::cerr << reporter.failed << " benchmark(s) reported an error\n";
        return 1;
    }
    return 0;
}
