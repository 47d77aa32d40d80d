// The automatic calculation's candidate airfoils on a catalogue whose point
// counts another program wrote as text, a blob, a fraction or an infinity:
// such an airfoil is not known to have the 30 points a candidate needs and
// is no candidate (text sorted above every number passed the test and read
// as 0 points), and it takes no sound airfoil's place under the limit.
#include <gtest/gtest.h>

#include <string>
#include <utility>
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

// The airfoil passed over is named with its reason, as the preparation names
// the candidates it drops, where it was left out without a word; the sound
// ones are not, nor one of too few points, which is no damage.
TEST(AutocalcDamagedPointCount, AnAirfoilOfUnknownPointCountIsNamedAsPassedOver) {
    for (const char* literal : {"'many'", "''", "x'3630'", "30.5", "29.5", "9e999", "-9e999", "1e19"}) {
        SCOPED_TRACE(literal);
        halvane::testing::ScopedCatalogue cat;
        const int64_t sound = cat.add_airfoil("sound", halvane::testing::naca4(0, 0, 12));
        const int64_t damaged = cat.add_airfoil("damaged", halvane::testing::naca4(0, 0, 12));
        const int64_t few = cat.add_airfoil("few", halvane::testing::naca4(0, 0, 12));
        const int64_t far = cat.add_airfoil("far", halvane::testing::naca4(0, 0, 12));
        halvane::testing::write_by_hand(
            cat.path, "UPDATE airfoils SET max_thickness = 0.12, point_count = 61 WHERE id = " +
                          std::to_string(sound) + "; UPDATE airfoils SET max_thickness = 0.121, point_count = " +
                          literal + " WHERE id = " + std::to_string(damaged) +
                          "; UPDATE airfoils SET max_thickness = 0.12, point_count = 29 WHERE id = " +
                          std::to_string(few) +
                          "; UPDATE airfoils SET max_thickness = 0.2, point_count = 'many' WHERE id = " +
                          std::to_string(far));
        SearchSpec spec;
        spec.root_thickness = 0.12;
        spec.thickness_tolerance = 0.01;
        const Candidates found = select_candidates(spec, cat.path);
        ASSERT_EQ(found.rows.size(), 1u);
        EXPECT_EQ(found.rows[0].id, sound);
        const std::vector<std::pair<std::string, std::string>> expected{{"damaged", DAMAGED_POINT_COUNT}};
        EXPECT_EQ(found.passed_over, expected) << "only the damaged airfoil of the band";
        EXPECT_EQ(filter_airfoils(spec, cat.path).size(), 1u);
    }
}

}  // namespace
}  // namespace halvane::autocalc
