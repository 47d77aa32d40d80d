#include "common/convergence.h"

#include <cmath>
#include <limits>
#include <utility>

#include "common/number_text.h"

namespace halvane {

bool ConvergenceRecord::add(double residual) {
    residuals_.push_back(residual);
    if (!std::isfinite(residual)) diverged_ = true;
    return converged();
}

bool ConvergenceRecord::close_with(double residual) {
    if (residuals_.empty()) return add(residual);
    residuals_.back() = residual;
    if (!std::isfinite(residual)) diverged_ = true;
    return converged();
}

void ConvergenceRecord::append(const ConvergenceRecord& leg) {
    if (&leg == this) {
        const ConvergenceRecord copy = leg;
        append(copy);
        return;
    }
    residuals_.insert(residuals_.end(), leg.residuals_.begin(), leg.residuals_.end());
    if (diverged_ && !leg.diverged_) return;
    diverged_ = diverged_ || leg.diverged_;
    refused_ = leg.refused_;
    reason_ = leg.reason_;
}

void ConvergenceRecord::mark_diverged(std::string why) {
    diverged_ = true;
    reason_ = std::move(why);
}

void ConvergenceRecord::mark_not_converged(std::string why) {
    refused_ = true;
    reason_ = std::move(why);
}

ConvergenceState ConvergenceRecord::state() const {
    if (diverged_) return ConvergenceState::diverged;
    if (refused_ || residuals_.empty()) return ConvergenceState::not_converged;
    const double last = residuals_.back();
    // NaN fails this comparison too; the explicit test documents it.
    if (std::isfinite(last) && last <= control_.tolerance) return ConvergenceState::converged;
    return ConvergenceState::not_converged;
}

double ConvergenceRecord::last_residual() const {
    return residuals_.empty() ? std::numeric_limits<double>::quiet_NaN() : residuals_.back();
}

std::string ConvergenceRecord::message() const {
    const ConvergenceState s = state();
    if (s == ConvergenceState::converged) return "";
    std::string text = s == ConvergenceState::diverged ? "発散しました" : "収束しませんでした";
    text += " (反復 " + std::to_string(iterations()) + " 回";
    // A residual that is no finite number (the divergence it caused) shows
    // as the dash, never as "nan" or "inf".
    if (!residuals_.empty()) {
        const double last = last_residual();
        text += "、残差 " + (std::isfinite(last) ? format_real(last, 1, 'e') : std::string(NO_NUMBER_TEXT));
    }
    text += "、許容値 " + format_real(control_.tolerance, 0, 'e') + ")";
    if (!reason_.empty()) text += " — " + reason_;
    return text;
}

}  // namespace halvane
