// A small seeded pseudo-random generator whose stream is the same on every
// platform and standard library: the 128-bit permuted congruential generator
// PCG64 (XSL-RR output) with its own uniform, bounded-integer and normal
// draws. The standard library's distributions are implementation-defined, so
// none of them is used. Every draw consumes a fixed number of 64-bit outputs
// (see each function), so a layout made from it depends only on the seed and
// the order of the draws.
#pragma once

#include <cstdint>

namespace halvane {

class Pcg64 {
public:
    // The same seed always gives the same stream; any 64-bit value is a seed
    // (a negative seed is taken modulo 2^64).
    explicit Pcg64(std::uint64_t seed);
    // The reference implementation's seeding (pcg64_srandom_r) of the given
    // initial state and stream; the seed constructor uses it with a state
    // spread from the seed and one fixed stream.
    static Pcg64 reference(std::uint64_t initstate, std::uint64_t initseq);

    // The next 64-bit output.
    std::uint64_t next_u64();
    // Uniform in [0, 1) with 53 random bits; one output.
    double uniform();
    // a + (b - a) u with u = uniform(); one output.
    double uniform(double a, double b);
    // Uniform integer in [lo, hi]; lo when hi <= lo (no output taken then).
    // Unbiased by rejection, so it takes one output or, rarely, more.
    std::int64_t integer(std::int64_t lo, std::int64_t hi);
    // Normal with the given mean and standard deviation by the Box-Muller
    // transform of two outputs (no value is kept for a later call).
    double normal(double mean = 0.0, double sd = 1.0);

private:
    using u128 = unsigned __int128;
    Pcg64(u128 initstate, u128 initseq);
    void step();
    u128 state_ = 0;
    u128 inc_ = 0;
};

}  // namespace halvane
