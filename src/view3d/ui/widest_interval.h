// Where a dimension editor adds a station to a table that ascends along the
// span (the wing's stages) or the radius (the blade's stations): in the
// middle of the widest interval between neighbours, the first of intervals
// equally wide.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace halvane {

// Intervals whose widths differ by no more than this share of the widest are
// equally wide. It lies far below any difference an editor shows (a wing's
// stations in whole percents or centimetres of the half span, a blade's in
// tenths of a percent of the radius) and above the noise of positions worked
// out from typed distances and rounded when stored: stations typed at a third
// and two thirds of a half span are kept as 0.333333333 and 0.666666667, the
// middle interval 1e-9 wider than the others.
inline constexpr double EQUAL_WIDTH_SHARE = 1e-6;

// Inserts halfway(rows[i - 1], rows[i]) at index i, where rows[i - 1] to
// rows[i] is the widest interval of `rows` (ascending in position(row)), and
// returns i; of intervals equally wide (EQUAL_WIDTH_SHARE) the innermost,
// the first. Fewer than two rows have no interval: they are left as they are
// and none is returned.
template <class Row, class Position, class Halfway>
std::optional<std::size_t> add_in_widest_interval(std::vector<Row>& rows, Position position, Halfway halfway) {
    if (rows.size() < 2) return std::nullopt;
    const auto width = [&](std::size_t i) {
        return std::invoke(position, rows[i]) - std::invoke(position, rows[i - 1]);
    };
    double widest = width(1);
    for (std::size_t i = 2; i < rows.size(); ++i) widest = std::max(widest, width(i));
    const double equal = widest - EQUAL_WIDTH_SHARE * std::abs(widest);
    std::size_t k = 1;
    while (k + 1 < rows.size() && width(k) < equal) ++k;
    Row added = halfway(rows[k - 1], rows[k]);
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(k), std::move(added));
    return k;
}

}  // namespace halvane
