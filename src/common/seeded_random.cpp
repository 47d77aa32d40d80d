#include "common/seeded_random.h"

#include <numeric>
#include <random>

#include "common/errors.h"

namespace halvane {

namespace {

std::uint64_t fresh_seed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace

SeededRandom::SeededRandom(std::optional<std::uint64_t> seed) : generator_(seed ? *seed : fresh_seed()) {}

double SeededRandom::uniform() { return generator_.uniform(); }

double SeededRandom::uniform(double a, double b) { return a + (b - a) * uniform(); }

std::int64_t SeededRandom::integer(std::int64_t lo, std::int64_t hi) { return generator_.integer(lo, hi); }

double SeededRandom::normal(double mean, double sd) { return generator_.normal(mean, sd); }

std::size_t SeededRandom::choice(std::size_t n) {
    if (n == 0) throw InvalidValue("空の列からは選べません");
    return static_cast<std::size_t>(integer(0, static_cast<std::int64_t>(n) - 1));
}

std::vector<std::size_t> SeededRandom::sample(std::size_t n, std::size_t k) {
    if (k > n) throw InvalidValue("標本の数が母集団を超えています");
    // A partial Fisher-Yates shuffle: position i takes one of the n - i left.
    std::vector<std::size_t> pool(n);
    std::iota(pool.begin(), pool.end(), std::size_t{0});
    for (std::size_t i = 0; i < k; ++i) {
        const auto j = static_cast<std::size_t>(integer(static_cast<std::int64_t>(i), static_cast<std::int64_t>(n) - 1));
        std::swap(pool[i], pool[j]);
    }
    pool.resize(k);
    return pool;
}

}  // namespace halvane
