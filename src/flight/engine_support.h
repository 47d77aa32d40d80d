// What the flight engines share: the value type of their stored profiles (a
// map of parameter fields by name, written as JSON text), the diagnostics map
// they refresh after every sub-step, and the guarded sub-step count, command
// clip and downwash history of their stepping.
#pragma once

#include <Eigen/Core>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json_text.h"
#include "common/ordered_map.h"

namespace halvane::flight {

inline constexpr double D2R = std::numbers::pi / 180.0;
inline constexpr double R2D = 180.0 / std::numbers::pi;

// ------------------------------------------------------------ profiles

class ProfileValue;
// The fields of a parameter record by name, in field order.
using ProfileMap = OrderedMap<std::string, ProfileValue>;

// One value of an engine profile: a number, an integer, a flag, a text or a
// nested map (the longitudinal record inside the six-degree-of-freedom one).
// A value is a copy: changing a map never changes the record it came from.
class ProfileValue {
public:
    ProfileValue() : value_(0.0) {}
    ProfileValue(double v) : value_(v) {}
    ProfileValue(int v) : value_(v) {}
    ProfileValue(bool v) : value_(v) {}
    ProfileValue(std::string v) : value_(std::move(v)) {}
    ProfileValue(const char* v) : value_(std::string(v)) {}
    ProfileValue(ProfileMap map);

    bool is_double() const { return std::holds_alternative<double>(value_); }
    bool is_int() const { return std::holds_alternative<int>(value_); }
    bool is_bool() const { return std::holds_alternative<bool>(value_); }
    bool is_text() const { return std::holds_alternative<std::string>(value_); }
    bool is_map() const { return std::holds_alternative<std::shared_ptr<const ProfileMap>>(value_); }

    // A double or an integer as a double; throws InvalidValue for anything else.
    double number() const;
    // Throw InvalidValue when the value is of another kind.
    int integer() const;
    bool flag() const;
    const std::string& text() const;
    const ProfileMap& map() const;

    bool operator==(const ProfileValue& other) const;

private:
    std::variant<double, int, bool, std::string, std::shared_ptr<const ProfileMap>> value_;
};

// The map as a JSON object: keys in field order, or sorted (recursively) when
// `sort_keys` is set.
Json profile_json(const ProfileMap& map, bool sort_keys = false);
// The stored text of a profile: sorted keys, ", " and ": " separators,
// non-ASCII characters as UTF-8.
std::string profile_json_text(const ProfileMap& map);

// ---------------------------------------------------------- diagnostics

using DiagnosticValue = std::variant<double, int, bool>;

// The diagnostics of an engine: a short list of named values in a fixed order
// (at most 16). Keys are string literals (they are kept as views). Building
// one allocates nothing, so an engine may refresh it on every evaluation.
class Diagnostics {
public:
    struct Entry {
        std::string_view key;
        DiagnosticValue value;
    };
    static constexpr size_t CAPACITY = 16;

    Diagnostics() = default;
    Diagnostics(std::initializer_list<Entry> entries);

    // Replaces the value of a key or appends the key.
    void set(std::string_view key, DiagnosticValue value);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Nothing when the key is absent.
    const DiagnosticValue* find(std::string_view key) const;
    // Throws std::out_of_range for an absent key.
    const DiagnosticValue& at(std::string_view key) const;
    // A value as a double (a flag counts 0 or 1); throws for an absent key.
    double number(std::string_view key) const;
    double number_or(std::string_view key, double fallback) const;
    // A flag, or `fallback` when the key is absent or holds no flag.
    bool flag_or(std::string_view key, bool fallback) const;

    size_t size() const { return size_; }
    const Entry* begin() const { return entries_.data(); }
    const Entry* end() const { return entries_.data() + size_; }
    std::vector<std::string_view> keys() const;

    bool operator==(const Diagnostics& other) const;

private:
    std::array<Entry, CAPACITY> entries_{};
    size_t size_ = 0;
};

// ------------------------------------------------------------- stepping

// A call's sub-steps: `count` equal steps of `length` seconds.
struct SubSteps {
    long long count = 1;
    double length = 0.0;
};

// The most sub-steps one call makes; a longer interval takes longer sub-steps.
inline constexpr long long MAX_SUB_STEPS = 1'000'000;

// n = max(1, ceil(dt / largest)) sub-steps of dt / n, the quotient in double
// precision (0.07 / 0.01 gives 8). An interval that is not a positive finite
// number counts as zero: one sub-step of length zero.
SubSteps sub_steps(double dt, double largest);

// x limited to [lo, hi] as an array library clips: the upper bound wins when
// the bounds cross, and NaN stays NaN.
inline double clip(double x, double lo, double hi) { return std::min(std::max(x, lo), hi); }

// `x` when it is finite, else `fallback`.
inline double finite_or(double x, double fallback) { return std::isfinite(x) ? x : fallback; }

// A wind vector; none, and every non-finite component, is calm air.
Eigen::Vector3d finite_wind(const std::optional<Eigen::Vector3d>& wind);

// A control command clipped to [-1, 1]; NaN counts as no command.
double clip_command(double command);

// The downwash angle of every sub-step since the last reset, oldest first.
class DownwashHistory {
public:
    void clear() { values_.clear(); }
    void push(double downwash) { values_.push_back(downwash); }
    size_t size() const { return values_.size(); }
    // The entry `lag` sub-steps before the newest: index max(0, N - 1 - lag).
    // The lag is taken toward zero as a double first, so a huge, infinite or
    // NaN lag selects the oldest entry. Needs at least one entry.
    double delayed(double lag) const;

private:
    std::vector<double> values_;
};

// The solution x of inertia * x = rhs. Throws InvalidValue when the matrix
// holds a non-finite entry or is singular.
Eigen::Vector3d solve_inertia(const Eigen::Matrix3d& inertia, const Eigen::Vector3d& rhs);

// ---------------------------------------------------------------- trim

// The longitudinal balance of an engine in straight steady flight: lift and
// pitching-moment (nose up) coefficients on the wing area and mean chord.
struct LongitudinalCoefficients {
    double lift = 0.0;
    double moment = 0.0;
};
// The coefficients at a body angle of attack (rad) and a tail setting (deg).
using SteadyCoefficients = std::function<LongitudinalCoefficients(double alpha_rad, double tail_deg)>;

// The tail setting (degrees) at which the coefficients give the lift
// coefficient `cl` without pitching moment: Newton's method on both
// conditions with central-difference slopes, from alpha = 0 and tail = 0,
// each step kept within 5 degrees; where that finds no balance, again with
// the slopes taken beside a change of slope inside their stencil, and again
// with the slopes at the point itself. Nothing when no search finds a
// balance within 40 steps or a coefficient is not finite.
std::optional<double> trim_tail_setting(const SteadyCoefficients& coefficients, double cl);

}  // namespace halvane::flight
