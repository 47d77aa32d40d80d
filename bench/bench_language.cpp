// Painted texts go through tr on every paint, and the language manager calls
// it for every widget text of a window on each switch.
#include <benchmark/benchmark.h>

#include "common/language.h"

static void BM_TrExactText(benchmark::State& state) {
    halvane::set_current_language("en");
    for (auto _ : state) benchmark::DoNotOptimize(halvane::tr("準備完了"));
    halvane::set_current_language("ja");
}
BENCHMARK(BM_TrExactText);

static void BM_TrComposedText(benchmark::State& state) {
    halvane::set_current_language("en");
    for (auto _ : state) benchmark::DoNotOptimize(halvane::tr("プロペラ諸元を保存しました (直径 254 mm / 2 枚)"));
    halvane::set_current_language("ja");
}
BENCHMARK(BM_TrComposedText);

static void BM_TrJapaneseMode(benchmark::State& state) {
    halvane::set_current_language("ja");
    for (auto _ : state) benchmark::DoNotOptimize(halvane::tr("プロペラ諸元を保存しました"));
}
BENCHMARK(BM_TrJapaneseMode);
