#include "flight/engine_support.h"

#include <Eigen/LU>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/errors.h"

namespace halvane::flight {

// ------------------------------------------------------------ profiles

ProfileValue::ProfileValue(ProfileMap map) : value_(std::make_shared<const ProfileMap>(std::move(map))) {}

double ProfileValue::number() const {
    if (const auto* d = std::get_if<double>(&value_)) return *d;
    if (const auto* i = std::get_if<int>(&value_)) return *i;
    throw InvalidValue("プロファイルの値が数値ではありません");
}

int ProfileValue::integer() const {
    if (const auto* i = std::get_if<int>(&value_)) return *i;
    throw InvalidValue("プロファイルの値が整数ではありません");
}

bool ProfileValue::flag() const {
    if (const auto* b = std::get_if<bool>(&value_)) return *b;
    throw InvalidValue("プロファイルの値が真偽値ではありません");
}

const std::string& ProfileValue::text() const {
    if (const auto* s = std::get_if<std::string>(&value_)) return *s;
    throw InvalidValue("プロファイルの値が文字列ではありません");
}

const ProfileMap& ProfileValue::map() const {
    if (const auto* m = std::get_if<std::shared_ptr<const ProfileMap>>(&value_)) return **m;
    throw InvalidValue("プロファイルの値が表ではありません");
}

bool ProfileValue::operator==(const ProfileValue& other) const {
    if (value_.index() != other.value_.index()) return false;
    if (is_map()) return map() == other.map();
    return value_ == other.value_;
}

Json profile_json(const ProfileMap& map, bool sort_keys) {
    std::vector<const ProfileMap::value_type*> items;
    items.reserve(map.size());
    for (const auto& item : map) items.push_back(&item);
    if (sort_keys) {
        std::stable_sort(items.begin(), items.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    }
    Json out = Json::object();
    for (const auto* item : items) {
        const ProfileValue& v = item->second;
        if (v.is_double()) {
            out[item->first] = v.number();
        } else if (v.is_int()) {
            out[item->first] = v.integer();
        } else if (v.is_bool()) {
            out[item->first] = v.flag();
        } else if (v.is_text()) {
            out[item->first] = v.text();
        } else {
            out[item->first] = profile_json(v.map(), sort_keys);
        }
    }
    return out;
}

std::string profile_json_text(const ProfileMap& map) {
    JsonStyle style;
    style.ensure_ascii = false;
    return dump_json(profile_json(map, true), style);
}

// ---------------------------------------------------------- diagnostics

Diagnostics::Diagnostics(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) set(e.key, e.value);
}

void Diagnostics::set(std::string_view key, DiagnosticValue value) {
    for (size_t i = 0; i < size_; ++i) {
        if (entries_[i].key == key) {
            entries_[i].value = value;
            return;
        }
    }
    if (size_ == CAPACITY) throw std::length_error("Diagnostics: too many entries");
    entries_[size_++] = Entry{key, value};
}

const DiagnosticValue* Diagnostics::find(std::string_view key) const {
    for (size_t i = 0; i < size_; ++i) {
        if (entries_[i].key == key) return &entries_[i].value;
    }
    return nullptr;
}

const DiagnosticValue& Diagnostics::at(std::string_view key) const {
    const auto* v = find(key);
    if (!v) throw std::out_of_range("Diagnostics: no entry " + std::string(key));
    return *v;
}

double Diagnostics::number(std::string_view key) const {
    return std::visit([](auto x) { return static_cast<double>(x); }, at(key));
}

double Diagnostics::number_or(std::string_view key, double fallback) const {
    const auto* v = find(key);
    return v ? std::visit([](auto x) { return static_cast<double>(x); }, *v) : fallback;
}

bool Diagnostics::flag_or(std::string_view key, bool fallback) const {
    const auto* v = find(key);
    if (!v) return fallback;
    const auto* b = std::get_if<bool>(v);
    return b ? *b : fallback;
}

std::vector<std::string_view> Diagnostics::keys() const {
    std::vector<std::string_view> out;
    for (const auto& e : *this) out.push_back(e.key);
    return out;
}

bool Diagnostics::operator==(const Diagnostics& other) const {
    if (size_ != other.size_) return false;
    for (size_t i = 0; i < size_; ++i) {
        if (entries_[i].key != other.entries_[i].key || !(entries_[i].value == other.entries_[i].value)) return false;
    }
    return true;
}

// ------------------------------------------------------------- stepping

SubSteps sub_steps(double dt, double largest) {
    if (!(dt > 0.0) || !std::isfinite(dt)) return {1, 0.0};
    // Clamped as a double before the conversion, so no interval overflows.
    const double n = std::clamp(std::ceil(dt / largest), 1.0, static_cast<double>(MAX_SUB_STEPS));
    const auto count = static_cast<long long>(n);
    return {count, dt / static_cast<double>(count)};
}

Eigen::Vector3d finite_wind(const std::optional<Eigen::Vector3d>& wind) {
    if (!wind) return Eigen::Vector3d::Zero();
    return {finite_or((*wind)[0], 0.0), finite_or((*wind)[1], 0.0), finite_or((*wind)[2], 0.0)};
}

double clip_command(double command) {
    if (std::isnan(command)) return 0.0;
    return std::clamp(command, -1.0, 1.0);
}

double DownwashHistory::delayed(double lag) const {
    const size_t n = values_.size();
    if (n == 0) throw std::logic_error("DownwashHistory: no entry");
    const double whole = std::trunc(lag);
    // Also true for NaN: the oldest entry.
    if (!(whole < static_cast<double>(n - 1))) return values_.front();
    if (whole <= 0.0) return values_.back();
    return values_[n - 1 - static_cast<size_t>(whole)];
}

Eigen::Vector3d solve_inertia(const Eigen::Matrix3d& inertia, const Eigen::Vector3d& rhs) {
    // A matrix with an infinite or NaN entry has no meaningful solution; solving
    // it anyway would hand the integrator NaN rates as if they were motion.
    if (!inertia.allFinite()) throw InvalidValue("慣性行列に有限でない値があるため角加速度を求められません");
    const Eigen::FullPivLU<Eigen::Matrix3d> lu(inertia);
    if (!lu.isInvertible()) throw InvalidValue("慣性行列が特異なため角加速度を求められません");
    return lu.solve(rhs);
}

// ---------------------------------------------------------------- trim

std::optional<double> trim_tail_setting(const SteadyCoefficients& coefficients, double cl) {
    // Slopes over half a degree: wide enough that an engine whose loads come
    // from an iteration with a tolerance (the strip wing) still gives a
    // clean slope, narrow against the curvature of a lift curve in its
    // attached range.
    constexpr double H_ALPHA = 0.5 * D2R, H_TAIL = 0.5;
    constexpr double MAX_ALPHA_STEP = 5.0 * D2R, MAX_TAIL_STEP = 5.0;
    // Lift-coefficient and moment-coefficient residual that counts as balanced.
    constexpr double TRIM_RESIDUAL = 1e-7;
    // Jacobian determinant below which the tail no longer moves the balance:
    // there is no trim to find.
    constexpr double TRIM_SINGULAR_DETERMINANT = 1e-14;
    // Newton steps below these (tail in degrees, angle of attack in radians)
    // leave nothing a pilot could set.
    constexpr double TRIM_SETTLED_TAIL_STEP_DEG = 1e-6, TRIM_SETTLED_ALPHA_STEP_RAD = 1e-8;
    auto residual = [&](double alpha, double tail) {
        const LongitudinalCoefficients c = coefficients(alpha, tail);
        return Eigen::Vector2d(c.lift - cl, c.moment);
    };
    // How the slopes are taken where the two one-sided differences of the
    // stencil part by more than the central one (a change of slope inside
    // the stencil: a drop in the loads, or a lift curve that turns over at a
    // surface's stall). Across the change the central slope points the step
    // away from a balance next to it.
    enum class AtChange {
        // The central difference all the same.
        Central,
        // The one-sided difference of the smaller change, taken on the side
        // without a drop.
        BesideDrop,
        // The central difference over the stencil halved until the change
        // leaves it: the slope at the point itself, whichever side holds the
        // change (a lift curve that turns over changes its side less, so
        // that the smaller change lies across it). A change that stays
        // within the narrowest stencil gives the one-sided difference of the
        // smaller change there.
        AtPoint,
    };
    // Halvings of the stencil the slope at the point may take.
    constexpr int STENCIL_HALVINGS = 4;
    // The slope of the residual `at` (alpha, tail) along `unit` (one radian
    // of alpha or one degree of tail) over the stencil h.
    auto slope = [&](double alpha, double tail, const Eigen::Vector2d& at, const Eigen::Vector2d& unit, double h,
                     AtChange at_change) {
        for (int halving = 0;; ++halving) {
            // Behind first: an engine whose loads start from those of its
            // previous call (the strip wing) sees them in the order it
            // always has.
            const Eigen::Vector2d behind = residual(alpha - h * unit[0], tail - h * unit[1]);
            const Eigen::Vector2d ahead = residual(alpha + h * unit[0], tail + h * unit[1]);
            const Eigen::Vector2d central = (ahead - behind) / (2.0 * h);
            if (at_change == AtChange::Central) return central;
            const Eigen::Vector2d forward = (ahead - at) / h, backward = (at - behind) / h;
            if ((forward - backward).norm() <= central.norm()) return central;
            if (at_change == AtChange::BesideDrop || halving == STENCIL_HALVINGS)
                return Eigen::Vector2d(forward.norm() < backward.norm() ? forward : backward);
            h *= 0.5;
        }
    };
    auto newton = [&](AtChange at_change) -> std::optional<double> {
        double alpha = 0.0, tail = 0.0;
        for (int iteration = 0; iteration < 40; ++iteration) {
            const Eigen::Vector2d r = residual(alpha, tail);
            if (!r.allFinite()) return std::nullopt;
            if (r.cwiseAbs().maxCoeff() < TRIM_RESIDUAL) return tail;
            const Eigen::Vector2d d_alpha = slope(alpha, tail, r, Eigen::Vector2d(1.0, 0.0), H_ALPHA, at_change);
            const Eigen::Vector2d d_tail = slope(alpha, tail, r, Eigen::Vector2d(0.0, 1.0), H_TAIL, at_change);
            const double det = d_alpha[0] * d_tail[1] - d_tail[0] * d_alpha[1];
            if (!std::isfinite(det) || std::abs(det) < TRIM_SINGULAR_DETERMINANT) return std::nullopt;
            // The 2 x 2 Newton step by Cramer's rule.
            double step_alpha = (-r[0] * d_tail[1] + r[1] * d_tail[0]) / det;
            double step_tail = (-r[1] * d_alpha[0] + r[0] * d_alpha[1]) / det;
            const double scale =
                std::max({1.0, std::abs(step_alpha) / MAX_ALPHA_STEP, std::abs(step_tail) / MAX_TAIL_STEP});
            const bool limited = scale > 1.0;
            step_alpha /= scale;
            step_tail /= scale;
            alpha += step_alpha;
            tail += step_tail;
            // A balance held within the loads' own tolerance: the step has
            // become smaller than anything a pilot could set.
            if (!limited && std::abs(step_tail) < TRIM_SETTLED_TAIL_STEP_DEG &&
                std::abs(step_alpha) < TRIM_SETTLED_ALPHA_STEP_RAD)
                return tail;
        }
        return std::nullopt;
    };
    // Central slopes first; where they find no balance, once more with the
    // slopes taken beside a drop, and then with the slopes at the point.
    for (const AtChange at_change : {AtChange::Central, AtChange::BesideDrop, AtChange::AtPoint}) {
        if (const std::optional<double> tail = newton(at_change)) return tail;
    }
    return std::nullopt;
}

}  // namespace halvane::flight
