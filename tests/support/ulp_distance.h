// Distance in units in the last place between two doubles, for tests that
// hold a computation to the result it gave before a change of its code: the
// count of representable doubles between them (0 when equal, the two zeros
// equal), or the largest count when either is not finite and they differ.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

namespace halvane::testing {

inline std::uint64_t ulp_distance(double a, double b) {
    if (a == b) return 0;  // exact by construction: also +0 and -0
    if (!std::isfinite(a) || !std::isfinite(b)) return std::numeric_limits<std::uint64_t>::max();
    // Map the sign-magnitude bit patterns onto one ordered integer line.
    const auto ordered = [](double x) {
        const auto bits = std::bit_cast<std::int64_t>(x);
        return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
    };
    const std::int64_t ia = ordered(a), ib = ordered(b);
    return ia > ib ? static_cast<std::uint64_t>(ia) - static_cast<std::uint64_t>(ib)
                   : static_cast<std::uint64_t>(ib) - static_cast<std::uint64_t>(ia);
}

// The largest distance over two series of equal length (the largest count when the lengths differ).
inline std::uint64_t max_ulp_distance(std::span<const double> a, std::span<const double> b) {
    if (a.size() != b.size()) return std::numeric_limits<std::uint64_t>::max();
    std::uint64_t worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, ulp_distance(a[i], b[i]));
    return worst;
}

}  // namespace halvane::testing
