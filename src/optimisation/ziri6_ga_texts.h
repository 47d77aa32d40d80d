// The status texts of a pilot search: the gain of a distance over the
// reference flight, the progress of the generations and flights, a duration
// and the elapsed and remaining time measured in the run itself. They only
// format; callers decide what is translated.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace halvane::ziri6_ga {

// A snapshot of a run's progress.
struct ProgressState {
    std::vector<double> history;  // best distance after each reported generation, m
    int generation = 0;
    int generations = 0;
    long long done = 0;   // flights scored
    long long total = 0;  // flights of the whole run
};

// "(基準 100.00 m から +23.40 m, +23.40 %)"; empty without a baseline or
// with a zero one.
std::string gain_text(double distance, std::optional<double> baseline);

// "「name」 第 3 / 90 世代  最良 123.46 m  — 評価 210 / 5,490 個体", or
// "初期集団を評価中" in place of the generation part while `history` is
// empty; no name part when `name` is empty. The name, the user's, is marked
// as such (user_part), so that a window composes it as typed.
std::string progress_text(const ProgressState& state, const std::string& name = {});

// Seconds below 90 s, minutes below 5400 s, hours (one decimal) from there
// on; rounded half to even, negative read as 0.
std::string duration_text(double seconds);

// "経過 40 秒 / 残り 約 7.6 時間" from the rate measured so far (all times on
// one monotonic clock, s); empty before the start, before the first flight
// and while fewer than min(total, 2 × workers) flights have been scored.
std::string eta_text(std::optional<double> started_at_s, long long done, long long total, int workers,
                     double now_s);

}  // namespace halvane::ziri6_ga
