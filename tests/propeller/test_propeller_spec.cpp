// The propeller description: defaults, label, and the blade station table as
// it is read from and written to its JSON text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/errors.h"
#include "propeller/geometry.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::geometry;

namespace {

BladeDesign small_design(const std::string& name = "Larrabee") {
    BladeDesign d;
    d.r_m = Eigen::Vector3d(0.02, 0.1, 0.16);
    d.chord_m = Eigen::Vector3d(0.02, 0.03, 0.01);
    d.beta_rad = Eigen::Vector3d(0.8, 0.4, 0.2);
    d.name = name;
    return d;
}

}  // namespace

TEST(PropellerSpec, DefaultIsTheTenByFiveTwoBlader) {
    PropellerSpec spec = default_propeller_spec();
    EXPECT_EQ(spec.label(), "10.0x5.0 (2枚)");
    EXPECT_TRUE(spec.blade_table().empty());
    EXPECT_FALSE(spec.design.has_value());
    EXPECT_EXACT(spec.radius_mm(), 127.0);
    EXPECT_EXACT(spec.pitch_diameter_ratio(), 0.5);
    spec.diameter_mm = 0.0;
    EXPECT_EXACT(spec.pitch_diameter_ratio(), 0.0);
}

TEST(PropellerSpec, LabelMarksDesignBeforeTable) {
    PropellerSpec spec;
    spec.diameter_mm = 279.4;
    spec.pitch_mm = 177.8;
    EXPECT_EQ(spec.label(), "11.0x7.0 (2枚)");

    spec.blade_json = "[[0.2, 20, 30], [1.0, 10, 10]]";
    EXPECT_EQ(spec.label(), "11.0x7.0 (2枚) [多段ブレード]");

    spec.design = small_design();
    EXPECT_EQ(spec.label(), "11.0x7.0 (2枚) [Larrabee]");

    spec.design.reset();
    spec.blade_json = "[[0.2, 20, 30], [1.0, 10";  // broken: no table, no marker
    spec.n_blades = 3;
    EXPECT_EQ(spec.label(), "11.0x7.0 (3枚)");
}

TEST(PropellerSpec, SpecIsAValueDesignIncluded) {
    PropellerSpec a;
    a.design = small_design();
    PropellerSpec b = a;
    b.design->chord_m[0] = 1.0;
    b.blade_json = "[]";
    EXPECT_EXACT(a.design->chord_m[0], 0.02);
    EXPECT_TRUE(a.blade_json.empty());
}

struct ReadCase {
    const char* name;
    std::string json;
    std::vector<BladeRow> expected;
};

// The case by its name: the default printer shows the struct's bytes, heap
// pointers among them, which would make the test's name change between runs.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class BladeTableReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(BladeTableReading, ReadsAsExpected) {
    PropellerSpec spec;
    spec.blade_json = GetParam().json;
    EXPECT_EQ(spec.blade_table(), GetParam().expected) << spec.blade_json;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, BladeTableReading,
    ::testing::Values(
        ReadCase{"empty", "", {}},
        ReadCase{"blanks", " \n\t\u3000 ", {}},
        ReadCase{"broken_json", "[[0.1, 10, 20, 0], [1.0, 8", {}},
        ReadCase{"not_an_array", "{\"rows\": [[0.1, 10, 20], [1.0, 8, 5]]}", {}},
        ReadCase{"single_valid_row", "[[0.1, 10, 20, 0], [0.5, \"x\", 3]]", {}},
        ReadCase{"plain", "[[0.1, 10.0, 20.0, 3], [1.0, 8.0, 5.0, 4]]", {{0.1, 10, 20, 3}, {1.0, 8, 5, 4}}},
        ReadCase{"surrounding_blanks", "  [[0.1, 10, 20], [1.0, 8, 5]]\n", {{0.1, 10, 20, 0}, {1.0, 8, 5, 0}}},
        ReadCase{"clamped_rr_and_chord_floor", "[[-0.3, 0.05, 20], [1.7, 8, 5]]", {{0.0, 0.2, 20, 0}, {1.0, 8, 5, 0}}},
        ReadCase{"fourth_item_null_zero_false_empty_missing",
                 "[[0.1, 10, 1, null], [0.2, 10, 2, 0], [0.3, 10, 3, false], [0.4, 10, 4, \"\"], "
                 "[0.5, 10, 5, []], [0.6, 10, 6]]",
                 {{0.1, 10, 1, 0}, {0.2, 10, 2, 0}, {0.3, 10, 3, 0}, {0.4, 10, 4, 0}, {0.5, 10, 5, 0}, {1.0, 10, 6, 0}}},
        ReadCase{"id_truncated_and_text", "[[0.1, 10, 1, 12.9], [0.5, 10, 2, \" 7 \"], [0.9, 10, 3, -2.5]]",
                 {{0.1, 10, 1, 12}, {0.5, 10, 2, 7}, {1.0, 10, 3, -2}}},
        ReadCase{"bad_rows_skipped",
                 "[[0.1, 10, 1], [0.2, 10, \"steep\"], 5, [0.3, 10], [0.4, 10, 3, \"7.5\"], [0.5, 10, 4, [1]], "
                 "[0.6, 10, true], [0.7, 10, NaN], [1.0, 9, 5]]",
                 {{0.1, 10, 1, 0}, {1.0, 9, 5, 0}}},
        ReadCase{"numeric_text_items", "[[\"0.25\", \"12.5\", \"-3\", 2], [\"1\", \"8\", \"1e1\"]]",
                 {{0.25, 12.5, -3, 2}, {1.0, 8, 10, 0}}},
        ReadCase{"descending_sorted_last_to_one", "[[0.9, 8, 5, 2], [0.5, 12, 15, 1], [0.1, 10, 30, 0]]",
                 {{0.1, 10, 30, 0}, {0.5, 12, 15, 1}, {1.0, 8, 5, 2}}},
        ReadCase{"equal_rr_keep_stored_order", "[[0.5, 1, 1, 1], [0.2, 2, 2, 2], [0.5, 3, 3, 3], [0.8, 4, 4, 4]]",
                 {{0.2, 2, 2, 2}, {0.5, 1, 1, 1}, {0.5, 3, 3, 3}, {1.0, 4, 4, 4}}},
        ReadCase{"first_row_kept_last_set", "[[0.3, 10, 20], [0.6, 8, 5]]", {{0.3, 10, 20, 0}, {1.0, 8, 5, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BladeTableWriting, StoresRoundedSortedRowsAndChords) {
    PropellerSpec spec;
    spec.set_blade_table(BladeTable{{0.8, 12.34567, 10.00049, 0}, {0.123456, 20.0, 35.12351, 7}});
    EXPECT_EQ(spec.blade_json, "[[0.1235, 20.0, 35.124, 7], [1.0, 12.346, 10.0, 0]]");
    EXPECT_EXACT(spec.root_chord_mm, 20.0);
    EXPECT_EXACT(spec.tip_chord_mm, 12.346);
    EXPECT_EXACT(spec.max_chord_mm, 20.0);
    EXPECT_EQ(spec.blade_table(), (BladeTable{{0.1235, 20.0, 35.124, 7}, {1.0, 12.346, 10.0, 0}}));
}

TEST(BladeTableWriting, RoundsHalfToEvenOnTheBinaryValue) {
    PropellerSpec spec;
    // 0.00025 is stored slightly above the tie and rounds up, 2.0635 slightly
    // below and rounds down; 2.0625 is exact and ties to even.
    spec.set_blade_table(BladeTable{{0.00025, 2.0625, -0.0004, 0}, {0.5, 2.0635, 1.5, 0}});
    EXPECT_EQ(spec.blade_json, "[[0.0003, 2.062, -0.0, 0], [1.0, 2.063, 1.5, 0]]");
}

TEST(BladeTableWriting, ClampsRrButNotChordAndStoresBelowFloorChords) {
    PropellerSpec spec;
    spec.set_blade_table(BladeTable{{-0.5, 0.05, 3, 0}, {2.0, 4, 1, 0}});
    EXPECT_EQ(spec.blade_json, "[[0.0, 0.05, 3.0, 0], [1.0, 4.0, 1.0, 0]]");
    EXPECT_EXACT(spec.root_chord_mm, 0.05);
    EXPECT_EXACT(spec.blade_table().front().chord_mm, 0.2);
}

TEST(BladeTableWriting, FewerThanTwoRowsRemoveTheTableOnly) {
    for (const BladeTable& rows : {BladeTable{}, BladeTable{{0.3, 50, 10, 0}}}) {
        PropellerSpec spec;
        spec.blade_json = "[[0.2, 20, 30], [1.0, 10, 10]]";
        spec.set_blade_table(rows);
        EXPECT_EQ(spec.blade_json, "");
        EXPECT_EXACT(spec.root_chord_mm, 15.0);
        EXPECT_EXACT(spec.max_chord_mm, 26.0);
        EXPECT_EXACT(spec.tip_chord_mm, 10.0);
    }
    PropellerSpec spec;
    spec.blade_json = "[[0.2, 20, 30], [1.0, 10, 10]]";
    spec.set_blade_table(Json());
    EXPECT_EQ(spec.blade_json, "");
}

TEST(BladeTableWriting, LooseRowsConvertOrFailWithoutChange) {
    PropellerSpec spec;
    spec.set_blade_table(parse_json(R"([["0.5", 20, 30.25, 4.9, "ignored"], [1, "10", 10, null]])"));
    EXPECT_EQ(spec.blade_json, "[[0.5, 20.0, 30.25, 4], [1.0, 10.0, 10.0, 0]]");

    const std::string before = spec.blade_json;
    for (const char* bad : {R"([[0.1, 10, 5], [0.5, 10]])", R"([[0.1, 10, 5], [0.5, "ten", 3]])",
                            R"([[0.1, 10, 5], 7])", R"([[0.1, 10, 5], [0.5, 10, 3, "x"]])", R"({"a": 1})"}) {
        EXPECT_THROW(spec.set_blade_table(parse_json(bad)), InvalidValue) << bad;
        EXPECT_EQ(spec.blade_json, before);
        EXPECT_EXACT(spec.root_chord_mm, 20.0);
    }
    EXPECT_THROW(spec.set_blade_table(BladeTable{{0.1, NAN, 3, 0}, {1.0, 10, 1, 0}}), InvalidValue);
    EXPECT_EQ(spec.blade_json, before);
}

TEST(BladeTableWriting, TextIsIndependentOfTheCLocale) {
    halvane::testing::DecimalCommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale";
    PropellerSpec spec;
    spec.set_blade_table(BladeTable{{0.25, 12.5, 7.75, 0}, {1.0, 8.5, 3.5, 2}});
    EXPECT_EQ(spec.blade_json, "[[0.25, 12.5, 7.75, 0], [1.0, 8.5, 3.5, 2]]");
    EXPECT_EXACT(spec.blade_table().front().chord_mm, 12.5);
    EXPECT_EQ(spec.label(), "10.0x5.0 (2枚) [多段ブレード]");
}

TEST(BladeDesign, InterpolatesWithoutExtrapolation) {
    BladeDesign d = small_design();
    EXPECT_EXACT(d.radius_m(), 0.16);
    EXPECT_EXACT(d.root_radius_m(), 0.02);
    EXPECT_EXACT(d.chord_at(0.0), 0.02);
    EXPECT_EXACT(d.chord_at(1.0), 0.01);
    EXPECT_EXACT(d.beta_at(0.01), 0.8);
    EXPECT_EXACT(d.beta_at(0.5), 0.2);
    EXPECT_NEAR(d.chord_at(0.13), 0.02, 1e-15);
    Eigen::VectorXd r(3);
    r << 0.0, 0.06, 0.2;
    Eigen::VectorXd beta = d.beta_at(r);
    ASSERT_EQ(beta.size(), 3);
    EXPECT_EXACT(beta[0], 0.8);
    EXPECT_NEAR(beta[1], 0.6, 1e-15);
    EXPECT_EXACT(beta[2], 0.2);
}
