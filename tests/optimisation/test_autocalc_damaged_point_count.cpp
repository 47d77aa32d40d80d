// The automatic calculation's candidate airfoils on a catalogue whose point
// counts another program wrote as text, a blob, a fraction or an infinity:
// such an airfoil is not known to have the 30 points a candidate needs and
// is no candidate (text sorted above every number passed the test and read
// as 0 points), and it takes no sound airfoil's place under the limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "optimisation/autocalc_search.h"
#include "support/sqlite_by_hand.h"

namespace halvane::autocalc {
namespace {

TEST(AutocalcDamagedPointCount, AnAirfoilOfUnknownPointCountIsNoCandidate) {
    for (const char* literal : {"'many'", "''", "x'3630'", "30.5", "9e999"}) {
        SCOPED_TRACE(literal);
        halvane::testing::ScopedCatalogue cat;
        // The damaged airfoil is the nearest to the root thickness.
        const int64_t damaged = cat.add_airfoil("damaged", halvane::testing::naca4(0, 0, 12));
        const int64_t sound = cat.add_airfoil("sound", halvane::testing::naca4(0, 0, 12));
        const int64_t few = cat.add_airfoil("few", halvane::testing::naca4(0, 0, 12));
        halvane::testing::write_by_hand(
            cat.path, "UPDATE airfoils SET max_thickness = 0.12, point_count = " + std::string(literal) +
                          " WHERE id = " + std::to_string(damaged) +
                          "; UPDATE airfoils SET max_thickness = 0.121, point_count = 61 WHERE id = " +
                          std::to_string(sound) + "; UPDATE airfoils SET max_thickness = 0.12, point_count = 29 "
                          "WHERE id = " + std::to_string(few));
        SearchSpec spec;
        spec.root_thickness = 0.12;
        spec.thickness_tolerance = 0.01;
        std::vector<int64_t> ids;
        for (const CandidateRow& row : filter_airfoils(spec, cat.path)) {
            ids.push_back(row.id);
            EXPECT_GE(row.point_count, 30) << row.name;
        }
        EXPECT_EQ(ids, std::vector<int64_t>{sound});
        spec.max_airfoils = 1;
        ids.clear();
        for (const CandidateRow& row : filter_airfoils(spec, cat.path)) ids.push_back(row.id);
        EXPECT_EQ(ids, std::vector<int64_t>{sound}) << "the limit counts candidates only";
    }
}

}  // namespace
}  // namespace halvane::autocalc
