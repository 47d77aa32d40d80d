// Painted texts go through tr on every paint, and the language manager calls
// it for every widget text of a window on each switch; the first translation
// of a process prepares the tables once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <span>
#include <vector>

#include "common/language.h"
#include "common/translation_order.h"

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

// The first translation of a process orders the four tables longest key
// first; counter "ratio_to_plain_sort" is that ordering against a plain
// stable sort of the same entries by their byte length, measured in the same
// run (what any ordering of the tables costs at the least).
static void BM_OrderTranslationTables(benchmark::State& state) {
    const std::span<const halvane::TranslationEntry> tables[] = {
        halvane::exact_table(), halvane::phrase_table(), halvane::word_table(), halvane::particle_table()};
    double ordered_ns = 0.0;
    double plain_ns = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const auto& table : tables) benchmark::DoNotOptimize(halvane::longest_key_first(table));
        ordered_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        for (const auto& table : tables) {
            std::vector<halvane::TranslationEntry> entries(table.begin(), table.end());
            std::stable_sort(entries.begin(), entries.end(),
                             [](const auto& a, const auto& b) { return a.key.size() > b.key.size(); });
            benchmark::DoNotOptimize(entries);
        }
        plain_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ordered_ms"] = ordered_ns / n / 1e6;
    state.counters["plain_sort_ms"] = plain_ns / n / 1e6;
    state.counters["ratio_to_plain_sort"] = plain_ns > 0.0 ? ordered_ns / plain_ns : 0.0;
}
BENCHMARK(BM_OrderTranslationTables)->Unit(benchmark::kMillisecond);
