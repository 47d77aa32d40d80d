#include "optimisation/ziri6_ga_texts.h"

#include <algorithm>

#include "common/language.h"
#include "common/number_text.h"

namespace halvane::ziri6_ga {

namespace {

// "+0.00" also for a loss too small to show (-0.001).
std::string signed_text(double value) { return format_real(value, 2, 'f', true); }

}  // namespace

std::string gain_text(double distance, std::optional<double> baseline) {
    if (!baseline || *baseline == 0.0) return {};
    const double b = *baseline;
    return "(基準 " + format_fixed(b, 2) + " m から " + signed_text(distance - b) + " m, " +
           signed_text(100.0 * (distance / b - 1.0)) + " %)";
}

std::string progress_text(const ProgressState& state, const std::string& name) {
    std::string head = name.empty() ? std::string() : "「" + user_part(name) + "」 ";
    if (!state.history.empty()) {
        head += "第 " + std::to_string(state.generation) + " / " + std::to_string(state.generations) +
                " 世代  最良 " + format_fixed(state.history.back(), 2) + " m";
    } else {
        head += "初期集団を評価中";
    }
    return head + "  — 評価 " + group_thousands(state.done) + " / " + group_thousands(state.total) + " 個体";
}

std::string duration_text(double seconds) {
    const double s = std::max(seconds, 0.0);
    if (s < 90.0) return format_fixed(s, 0) + " 秒";
    if (s < 5400.0) return format_fixed(s / 60.0, 0) + " 分";
    return format_fixed(s / 3600.0, 1) + " 時間";
}

std::string eta_text(std::optional<double> started_at_s, long long done, long long total, int workers,
                     double now_s) {
    if (!started_at_s || done <= 0) return {};
    const long long w = std::max(1, workers);
    if (done < std::min(total, 2 * w)) return {};
    const double elapsed = now_s - *started_at_s;
    const double remaining = elapsed / static_cast<double>(done) * static_cast<double>(std::max(total - done, 0LL));
    return "経過 " + duration_text(elapsed) + " / 残り 約 " + duration_text(remaining);
}

}  // namespace halvane::ziri6_ga
