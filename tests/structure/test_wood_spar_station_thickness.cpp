#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "structure/wood_spar.h"
#include "support/test_support.h"

using namespace halvane::structure;

namespace {

// 8.5 m half span, chord 1320 mm at the root to 480 mm at the tip.
std::vector<std::pair<double, double>> tapered(int n = 12) {
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < n; ++i) out.emplace_back(8500.0 * i / (n - 1), 1320.0 - 840.0 * i / (n - 1));
    return out;
}

}  // namespace

// Each station's spar is its own section's depth less the margin,
// t/c_i · c_i − margin, whatever the one ratio says.
TEST(WoodSparStationThickness, EachStationTakesItsOwnSectionDepth) {
    SparInputs in;
    in.stations = tapered();
    in.thickness_ratio = 0.15;
    for (std::size_t i = 0; i < in.stations.size(); ++i)
        in.station_thickness_ratios.push_back(0.15 - 0.03 * static_cast<double>(i) / (in.stations.size() - 1));
    const SparResult r = solve_spar(in);
    for (std::size_t i = 0; i < in.stations.size(); ++i)
        EXPECT_NEAR(r.height_mm[static_cast<Eigen::Index>(i)],
                    in.station_thickness_ratios[i] * in.stations[i].second - in.spar_height_margin_mm, 1e-9)
            << i;
}

// The per-station ratios are checked as the one ratio is: a station whose
// own section leaves no room for the flanges is refused even when the one
// ratio would have room, and a list that does not match the stations, or
// holds a ratio that is no positive number, makes no spar.
TEST(WoodSparStationThickness, RefusesRatiosThatMakeNoSpar) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Bad {
        const char* name;
        double tip_ratio;
        std::size_t drop;  // ratios left off the end
        const char* message;
    };
    const Bad bad[] = {
        {"a tip too thin for two flanges", 0.03, 0,
         "桁高さ (翼厚比 × コード − 桁高さの控え) が足りない断面があります。5 mm 以上で、最小フランジ厚みの 2 倍より高くしてください。"},
        {"a ratio of NaN", nan, 0, "翼厚比は正の値にしてください"},
        {"a ratio of 0", 0.0, 0, "翼厚比は正の値にしてください"},
        {"one ratio short", 0.12, 1, "ステーションごとの翼厚比の数がステーションの数と合いません"},
    };
    for (const Bad& b : bad) {
        SparInputs in;
        in.stations = tapered();
        in.thickness_ratio = 0.15;
        in.station_thickness_ratios.assign(in.stations.size(), 0.15);
        in.station_thickness_ratios.back() = b.tip_ratio;
        in.station_thickness_ratios.resize(in.stations.size() - b.drop);
        EXPECT_EQ(halvane::testing::error_message<halvane::InvalidValue>([&] { solve_spar(in); }), b.message)
            << b.name;
    }
}
