#include "common/pcg64.h"

#include <cmath>
#include <numbers>

namespace halvane {

namespace {

using u128 = unsigned __int128;

// The 128-bit multiplier of the PCG reference implementation.
constexpr u128 kMultiplier = (static_cast<u128>(2549297995355413924ULL) << 64) | 4865540595714422341ULL;
// The stream selector: one fixed odd increment for every generator.
constexpr u128 kStream = (static_cast<u128>(0x5851f42d4c957f2dULL) << 64) | 0x14057b7ef767814fULL;

// SplitMix64: spreads the bits of a small seed over the whole state.
std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

Pcg64::Pcg64(u128 initstate, u128 initseq) {
    // The reference seeding: state 0, step, add the initial state, step.
    inc_ = (initseq << 1) | 1u;
    state_ = 0;
    step();
    state_ += initstate;
    step();
}

Pcg64 Pcg64::reference(std::uint64_t initstate, std::uint64_t initseq) { return Pcg64(u128{initstate}, u128{initseq}); }

namespace {

u128 spread(std::uint64_t seed) {
    std::uint64_t s = seed;
    const std::uint64_t hi = splitmix64(s);
    const std::uint64_t lo = splitmix64(s);
    return (static_cast<u128>(hi) << 64) | lo;
}

}  // namespace

Pcg64::Pcg64(std::uint64_t seed) : Pcg64(spread(seed), kStream) {}

void Pcg64::step() { state_ = state_ * kMultiplier + inc_; }

std::uint64_t Pcg64::next_u64() {
    step();
    const auto high = static_cast<std::uint64_t>(state_ >> 64);
    const auto low = static_cast<std::uint64_t>(state_);
    const unsigned rot = static_cast<unsigned>(state_ >> 122);
    const std::uint64_t x = high ^ low;
    return (x >> rot) | (x << ((64u - rot) & 63u));
}

double Pcg64::uniform() { return static_cast<double>(next_u64() >> 11) * 0x1.0p-53; }

double Pcg64::uniform(double a, double b) { return a + (b - a) * uniform(); }

std::int64_t Pcg64::integer(std::int64_t lo, std::int64_t hi) {
    if (hi <= lo) return lo;
    const std::uint64_t range = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
    if (range == UINT64_MAX) return static_cast<std::int64_t>(next_u64());
    const std::uint64_t n = range + 1;
    // Lemire's multiply-and-reject: the high word of x * n is uniform in
    // [0, n) once the low words below 2^64 mod n are rejected.
    const std::uint64_t threshold = (0 - n) % n;
    for (;;) {
        const u128 m = static_cast<u128>(next_u64()) * n;
        if (static_cast<std::uint64_t>(m) >= threshold)
            return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + static_cast<std::uint64_t>(m >> 64));
    }
}

double Pcg64::normal(double mean, double sd) {
    const double u1 = 1.0 - uniform();  // (0, 1]: the logarithm stays finite
    const double u2 = uniform();
    return mean + sd * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

}  // namespace halvane
