// The automatic calculation's candidate airfoils on a catalogue whose point
// counts another program wrote as text, a blob, a fraction or an infinity:
// such an airfoil is not known to have the 30 points a candidate needs and
// is no candidate (text sorted above every number passed the test and read
// as 0 points), and it takes no sound airfoil's place under the limit. The
// same for a thickness stored as text, a blob or an infinity: whether the
// airfoil lies in the band is not known, and it is named with that reason.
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

// An airfoil whose stored thickness is no finite number fell out of the
// band without a word (BETWEEN leaves out text and infinities); it is named
// with the reason before the candidates, whatever the limit. One of too few
// points and a sound airfoil outside the band are not named.
TEST(AutocalcDamagedPointCount, AnAirfoilOfUnknownThicknessIsNamedAsPassedOver) {
    for (const char* literal : {"'abc'", "'0.12 mm'", "''", "x'00'", "9e999", "-9e999"}) {
        SCOPED_TRACE(literal);
        halvane::testing::ScopedCatalogue cat;
        const int64_t sound = cat.add_airfoil("sound", halvane::testing::naca4(0, 0, 12));
        const int64_t near = cat.add_airfoil("near", halvane::testing::naca4(0, 0, 12));
        const int64_t damaged = cat.add_airfoil("damaged", halvane::testing::naca4(0, 0, 12));
        const int64_t few = cat.add_airfoil("few", halvane::testing::naca4(0, 0, 12));
        const int64_t far = cat.add_airfoil("far", halvane::testing::naca4(0, 0, 12));
        const std::string thickness = std::string("UPDATE airfoils SET max_thickness = ") + literal;
        halvane::testing::write_by_hand(
            cat.path, "UPDATE airfoils SET max_thickness = 0.12, point_count = 61 WHERE id = " +
                          std::to_string(sound) + "; UPDATE airfoils SET max_thickness = 0.125, point_count = 61 "
                          "WHERE id = " + std::to_string(near) + "; " + thickness +
                          ", point_count = 61 WHERE id = " + std::to_string(damaged) + "; " + thickness +
                          ", point_count = 29 WHERE id = " + std::to_string(few) +
                          "; UPDATE airfoils SET max_thickness = 0.2, point_count = 61 WHERE id = " +
                          std::to_string(far));
        SearchSpec spec;
        spec.root_thickness = 0.12;
        spec.thickness_tolerance = 0.01;
        const std::vector<std::pair<std::string, std::string>> expected{{"damaged", DAMAGED_THICKNESS}};
        for (const int limit : {-1, 1}) {
            spec.max_airfoils = limit;
            const Candidates found = select_candidates(spec, cat.path);
            std::vector<int64_t> ids;
            for (const CandidateRow& row : found.rows) ids.push_back(row.id);
            const std::vector<int64_t> candidates =
                limit < 0 ? std::vector<int64_t>{sound, near} : std::vector<int64_t>{sound};
            EXPECT_EQ(ids, candidates);
            EXPECT_EQ(found.passed_over, expected) << "limit " << limit;
        }
    }
}

}  // namespace
}  // namespace halvane::autocalc
