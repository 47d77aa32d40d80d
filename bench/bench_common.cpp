// Number text is written for every value of every stored table.
#include <benchmark/benchmark.h>

#include "common/json_text.h"
#include "common/number_text.h"

static void BM_FormatRepr(benchmark::State& state) {
    double x = 0.123456789;
    for (auto _ : state) {
        benchmark::DoNotOptimize(halvane::format_repr(x));
        x += 1.1;
    }
}
BENCHMARK(BM_FormatRepr);

static void BM_DumpTable(benchmark::State& state) {
    halvane::Json rows = halvane::Json::array();
    for (int i = 0; i < 40; ++i) rows.push_back({i / 40.0, 20.0 - i * 0.25, 45.0 - i, i % 3});
    for (auto _ : state) benchmark::DoNotOptimize(halvane::dump_json(rows));
}
BENCHMARK(BM_DumpTable);
