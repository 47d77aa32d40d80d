// A station added in the widest interval of a table: which interval, what
// the new row holds, and where it goes.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "view3d/ui/widest_interval.h"

namespace halvane {
namespace {

struct Station {
    double s = 0.0;
    int tag = 0;  // the row's number in the table before the addition
};

std::vector<Station> stations(const std::vector<double>& at) {
    std::vector<Station> rows;
    for (double s : at) rows.push_back({s, static_cast<int>(rows.size())});
    return rows;
}

TEST(WidestInterval, TheFirstOfEquallyWideIntervalsIsHalvedAndTheTableStaysAscending) {
    struct Case {
        const char* name;
        std::vector<double> at;
        std::optional<std::size_t> index;  // where the new row goes
        double added;                      // its position
    };
    const std::vector<Case> cases{
        {"one interval", {0.0, 1.0}, 1, 0.5},
        {"a wider outer interval", {0.0, 0.25, 0.5, 1.0}, 3, 0.75},
        {"a wider middle interval", {0.0, 0.1, 0.6, 1.0}, 2, 0.35},
        // Tenths: the widths differ in their last bits, the eighth widest.
        {"tenths", {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}, 1, 0.05},
        // Thirds kept to 9 decimals: the middle interval is 1e-9 wider.
        {"thirds as stored", {0.0, 0.333333333, 0.666666667, 1.0}, 1, 0.1666666665},
        {"equal intervals from a hub", {0.2, 0.4, 0.6, 0.8, 1.0}, 1, 0.3},
        {"wider by less than a millionth", {0.0, 0.5, 1.0000004}, 1, 0.25},
        {"wider by more than a millionth", {0.0, 0.5, 1.0000006}, 2, 0.7500003},
        {"an interval of no width first", {0.0, 0.0, 1.0}, 2, 0.5},
        {"an interval of no width between", {0.0, 0.5, 0.5, 1.0}, 1, 0.25},
        {"no interval has a width", {0.3, 0.3, 0.3}, 1, 0.3},
        {"a single row", {0.4}, std::nullopt, 0.0},
        {"no row", {}, std::nullopt, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Station> rows = stations(c.at);
        const std::optional<std::size_t> index =
            add_in_widest_interval(rows, &Station::s, [](const Station& a, const Station& b) {
                return Station{(a.s + b.s) * 0.5, a.tag + 100 * b.tag + 1000};
            });
        EXPECT_EQ(index, c.index);
        if (!c.index) {
            EXPECT_EQ(rows.size(), c.at.size());
            continue;
        }
        ASSERT_EQ(rows.size(), c.at.size() + 1);
        const std::size_t k = *c.index;
        // The new row is made of its two neighbours, which keep their places
        // and their rows around it.
        EXPECT_NEAR(rows[k].s, c.added, 1e-12);
        EXPECT_EQ(rows[k].tag, static_cast<int>(k - 1) + 100 * static_cast<int>(k) + 1000);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i != k) {
                EXPECT_EQ(rows[i].tag, static_cast<int>(i < k ? i : i - 1)) << "row " << i;
            }
            if (i > 0) {
                EXPECT_LE(rows[i - 1].s, rows[i].s) << "rows " << i - 1 << " and " << i;
            }
        }
    }
}

}  // namespace
}  // namespace halvane
