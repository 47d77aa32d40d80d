// The random draws of the stochastic searches: the seeded generator
// (common/pcg64.h) behind a small interface, so that a test can put a
// recorder in its place and see every draw in order. Without a seed the
// generator is seeded from the operating system and a run cannot be
// repeated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/pcg64.h"

namespace halvane {

class SeededRandom {
public:
    explicit SeededRandom(std::optional<std::uint64_t> seed = std::nullopt);
    virtual ~SeededRandom() = default;

    // Uniform in [0, 1) with 53 random bits.
    virtual double uniform();
    // a + (b - a) u: uniform in [a, b), a itself when a == b.
    double uniform(double a, double b);
    // Uniform integer in [lo, hi], unbiased by rejection.
    virtual std::int64_t integer(std::int64_t lo, std::int64_t hi);
    // Normal by the Box-Muller transform; no value is kept between calls.
    virtual double normal(double mean = 0.0, double sd = 1.0);
    // A uniform index in [0, n); n must be positive.
    std::size_t choice(std::size_t n);
    // k distinct indices of [0, n) in the order drawn (k <= n).
    std::vector<std::size_t> sample(std::size_t n, std::size_t k);

private:
    Pcg64 generator_;
};

}  // namespace halvane
