// Moving a blade between its three sources: attaching a design, clearing it,
// seeding a station table from the blade, and absorbing a design into a table.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "common/language.h"
#include "common/number_text.h"
#include "propeller/geometry.h"
#include "propeller/larrabee.h"
#include "support/mesh_checks.h"

using namespace halvane;
using namespace halvane::geometry;
using Eigen::VectorXd;

namespace {

constexpr double kPi = std::numbers::pi;

void apply_small_design(PropellerSpec& spec, const std::string& name = "Larrabee") {
    apply_blade_design(spec, Eigen::Vector3d(0.02, 0.1, 0.16), Eigen::Vector3d(0.02, 0.03, 0.01),
                       Eigen::Vector3d(0.8, 0.4, 0.2), name);
}

VectorXd span(int n) { return VectorXd::LinSpaced(n, 0.0, 1.0); }

}  // namespace

TEST(ApplyBladeDesign, FitsTheDimensions) {
    PropellerSpec spec;
    PropellerSpec& same = apply_blade_design(spec, Eigen::Vector3d(0.02, 0.1, 0.16), Eigen::Vector3d(0.02, 0.03, 0.01),
                                             Eigen::Vector3d(0.8, 0.4, 0.2));
    EXPECT_EQ(&same, &spec);
    EXPECT_NEAR(spec.diameter_mm, 320.0, 1e-9);
    EXPECT_NEAR(spec.hub_radius_mm, 20.0, 1e-12);
    EXPECT_NEAR(spec.spinner_len_mm, 64.0, 1e-12);
    EXPECT_NEAR(spec.backplate_len_mm, 16.0, 1e-12);
    EXPECT_NEAR(spec.root_chord_mm, 20.0, 1e-12);
    EXPECT_NEAR(spec.max_chord_mm, 30.0, 1e-12);
    EXPECT_NEAR(spec.tip_chord_mm, 10.0, 1e-12);
    // The advance per turn of the section at 0.75 R: beta = 1/3 rad at 0.12 m.
    EXPECT_NEAR(spec.pitch_mm, 2.0 * kPi * 0.12 * std::tan(1.0 / 3.0) * 1000.0, 1e-9);
    EXPECT_NEAR(spec.pitch_mm, 261.069, 5e-4);
    EXPECT_EQ(spec.blade_json, "");
    ASSERT_TRUE(spec.design.has_value());
    EXPECT_EQ(spec.design->name, "Larrabee");
    EXPECT_EQ(spec.label(), "12.6x10.3 (2枚) [Larrabee]");
    // The blade now follows the design, sunk 10 % into the spinner.
    BladeStations st = blade_stations(spec, span(2));
    EXPECT_NEAR(st.r[0], 0.018, 1e-15);
    EXPECT_NEAR(st.r[1], 0.16, 1e-15);
    EXPECT_NEAR(st.beta[1], 0.2, 1e-15);
}

TEST(ApplyBladeDesign, ResamplesAnExistingTableKeepingStationsAndAirfoils) {
    PropellerSpec spec;
    spec.pitch_offset_deg = 3.0;
    spec.blade_json = "[[0.125, 20, 30, 4], [0.625, 20, 20, 6], [1.0, 10, 10, 0]]";
    apply_small_design(spec, "空力");
    // Stations 0.02, 0.1 and 0.16 m of the 0.16 m design; the angles carry no
    // pitch offset.
    EXPECT_EQ(spec.blade_json, "[[0.125, 20.0, 45.837, 4], [0.625, 30.0, 22.918, 6], [1.0, 10.0, 11.459, 0]]");
    EXPECT_EQ(spec.label(), "12.6x10.3 (2枚) [空力]");
    EXPECT_NEAR(spec.max_chord_mm, 30.0, 1e-12);
}

// A design whose blade angle at the nominal pitch's radius (0.75 R) is 90
// deg or more has no positive pitch: 2 pi r tan(beta) turned negative (the
// propeller was labelled with a pitch of -68 m, which the store keeps) and
// the parametric blade left when the design is taken off pushed backwards.
// It is named with the radius and the angle; angles past 90 deg further in,
// where the flow is nearly axial, are the design's and pass.
TEST(DesignPastTheAxis, NamesABladePastTheAxisAtItsPitchRadius) {
    struct Case {
        const char* name;
        double inner_deg;  // at 0.1 and 0.8 m
        double ref_deg;    // at 1.2 m = 0.75 of the 1.6 m tip
        bool named;
    };
    const Case cases[] = {
        {"past the axis at the pitch radius", 100.0, 96.29, true},
        {"on the axis at the pitch radius", 100.0, 90.0, true},
        {"inner stations past the axis only", 100.0, 60.0, false},
        {"just inside the axis at the pitch radius", 89.5, 89.0, false},
    };
    const Eigen::Vector4d r(0.1, 0.8, 0.75 * 1.6, 1.6), chord(0.05, 0.12, 0.1, 0.02);
    EXPECT_FALSE(design_past_the_axis(PropellerSpec{})) << "no design";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Eigen::Vector4d beta = Eigen::Vector4d(k.inner_deg, k.inner_deg, k.ref_deg, 30.0) * (kPi / 180.0);
        if (k.ref_deg == 90.0) beta[2] = 0.5 * kPi;  // the axis itself, not a hair inside it
        PropellerSpec spec;
        apply_blade_design(spec, r, chord, beta);
        const std::optional<std::string> problem = design_past_the_axis(spec);
        // The helix of the section at 1.2 m.
        const double helix_mm = 2.0 * kPi * 1200.0 * std::tan(beta[2]);
        EXPECT_NEAR(spec.pitch_mm, helix_mm, 1e-6 * std::fabs(helix_mm));
        ASSERT_EQ(problem.has_value(), k.named) << "pitch " << spec.pitch_mm;
        if (!k.named) {
            EXPECT_GT(spec.pitch_mm, 0.0);
            continue;
        }
        const std::string& message = *problem;
        EXPECT_NE(message.find("r = 1.200 m"), std::string::npos) << message;
        EXPECT_NE(message.find(format_fixed(k.ref_deg, 2) + BLADE_PAST_THE_AXIS), std::string::npos) << message;
        set_current_language(LANG_EN);
        const std::string english = tr(message);
        set_current_language(LANG_JA);
        EXPECT_FALSE(contains_japanese(english)) << english;
        EXPECT_NE(english.find(format_fixed(k.ref_deg, 2)), std::string::npos) << english;
    }
}

// A stored propeller whose design stands past the axis is taken in as stored
// and told in one line, with the radius and the angle, in either language;
// one whose inner stations alone pass 90 deg is not.
TEST(DesignPastTheAxis, AStoredDesignIsToldInOneLine) {
    const Eigen::Vector4d r(0.1, 0.8, 0.75 * 1.6, 1.6), chord(0.05, 0.12, 0.1, 0.02);
    EXPECT_FALSE(stored_design_past_the_axis(PropellerSpec{}));
    for (const double ref_deg : {96.29, 60.0}) {
        SCOPED_TRACE(ref_deg);
        PropellerSpec spec;
        apply_blade_design(spec, r, chord, Eigen::Vector4d(100.0, 100.0, ref_deg, 30.0) * (kPi / 180.0));
        const std::optional<std::string> note = stored_design_past_the_axis(spec);
        ASSERT_EQ(note.has_value(), ref_deg > 90.0);
        if (!note) continue;
        EXPECT_EQ(note->find('\n'), std::string::npos) << *note;
        EXPECT_NE(note->find("r = 1.200 m"), std::string::npos) << *note;
        EXPECT_NE(note->find("96.29" + std::string(STORED_BLADE_PAST_THE_AXIS)), std::string::npos) << *note;
        set_current_language(LANG_EN);
        const std::string english = tr(*note);
        set_current_language(LANG_JA);
        EXPECT_FALSE(contains_japanese(english)) << english;
        EXPECT_NE(english.find("96.29"), std::string::npos) << english;
    }
}

// Larrabee's blade at a far corner of its dialog's range (3.2 m, 120 rpm,
// 60 m/s, a section at 20 deg): lambda = V / (Omega R) = 2.98, so at 0.75 R
// tan(phi) >= lambda / 0.75 puts the flow at 75.9 deg or more and the blade
// at phi + 20 deg past 90. Applied, its pitch is negative and it is named;
// the same blade at 7 m/s (lambda 0.35) passes.
TEST(DesignPastTheAxis, NamesALarrabeeBladeAtAFarCorner) {
    for (const double speed : {60.0, 7.0}) {
        SCOPED_TRACE(speed);
        larrabee::DesignCondition condition;
        condition.velocity_ms = speed;
        const larrabee::ConstantAirfoil section(0.01, 20.0);
        const larrabee::DesignResult design = larrabee::design(condition, &section);
        const double lambda = speed / (condition.omega() * condition.radius_m());
        const bool past = std::atan(lambda / 0.75) + 20.0 * kPi / 180.0 > 0.5 * kPi;
        ASSERT_EQ(past, speed > 7.0);
        PropellerSpec spec;
        apply_blade_design(spec, design.r, design.chord, design.beta);
        EXPECT_EQ(design_past_the_axis(spec).has_value(), past);
        EXPECT_EQ(spec.pitch_mm < 0.0, past);
    }
}

TEST(ClearBladeDesign, DetachesOnlyTheDesign) {
    PropellerSpec spec;
    clear_blade_design(spec);
    EXPECT_FALSE(spec.design.has_value());
    EXPECT_EXACT(spec.diameter_mm, 254.0);
    apply_small_design(spec);
    PropellerSpec& same = clear_blade_design(spec);
    EXPECT_EQ(&same, &spec);
    EXPECT_FALSE(spec.design.has_value());
    EXPECT_NEAR(spec.diameter_mm, 320.0, 1e-9);  // the designed dimensions stay
    EXPECT_EQ(spec.label(), "12.6x10.3 (2枚)");
}

TEST(SeedBladeTable, DefaultPropellerRowsAndText) {
    PropellerSpec spec;
    BladeTable rows = seed_blade_table(spec);
    EXPECT_EQ(spec.blade_json,
              "[[0.0945, 15.436, 59.303, 0], [0.3209, 24.725, 26.382, 0], [0.5472, 25.44, 16.216, 0], "
              "[0.7736, 22.087, 11.625, 0], [1.0, 10.638, 9.043, 0]]");
    EXPECT_EQ(rows, spec.blade_table());
    EXPECT_EQ(rows.size(), 5u);
    EXPECT_EXACT(spec.root_chord_mm, 15.436);
    EXPECT_EXACT(spec.max_chord_mm, 25.44);
    EXPECT_EXACT(spec.tip_chord_mm, 10.638);
    EXPECT_EQ(spec.label(), "10.0x5.0 (2枚) [多段ブレード]");
}

TEST(SeedBladeTable, AtLeastTwoRowsAndNothingOverAnExistingTable) {
    PropellerSpec spec;
    BladeTable rows = seed_blade_table(spec, 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EXACT(rows[0].rr, 0.0945);
    EXPECT_EXACT(rows[1].rr, 1.0);
    const std::string text = spec.blade_json;
    spec.diameter_mm = 400.0;
    EXPECT_EQ(seed_blade_table(spec, 9), rows);
    EXPECT_EQ(spec.blade_json, text);
}

TEST(SeedBladeTable, KeepsTheBladeItSamplesWhateverThePitchOffset) {
    // The table stores angles without the offset, which reading adds once:
    // the seeded blade has the angles of the blade it was seeded from, up to
    // the rounding of the stored r/R (5e-5) and angles.
    for (double offset : {0.0, 4.0, -7.5}) {
        PropellerSpec spec;
        spec.pitch_offset_deg = offset;
        BladeStations before = blade_stations(spec, span(5));
        seed_blade_table(spec);
        BladeStations after = blade_stations(spec, span(5));
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(after.beta[i], before.beta[i], 0.01 * kPi / 180.0) << offset << " " << i;
            EXPECT_NEAR(after.chord[i], before.chord[i], 1e-5);
        }
    }
    PropellerSpec spec;
    spec.pitch_offset_deg = 4.0;
    EXPECT_EXACT(seed_blade_table(spec)[0].angle_deg, 59.303);
}

TEST(SeedBladeTable, UnderADesignSamplesTheDesign) {
    PropellerSpec spec;
    apply_small_design(spec);
    spec.pitch_offset_deg = 2.0;
    BladeTable rows = seed_blade_table(spec, 3);
    ASSERT_TRUE(spec.design.has_value());  // the design stays in control
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EXACT(rows[0].rr, 0.1125);  // 0.018 / 0.16
    EXPECT_EXACT(rows[0].chord_mm, 20.0);
    EXPECT_EXACT(rows[0].angle_deg, 45.837);  // 0.8 rad, without the offset
    EXPECT_EXACT(rows[2].angle_deg, 11.459);
}

TEST(AbsorbDesign, UnderADiameterBelowTheDesignedRoot) {
    // The design's blade starts at 18 mm; the diameter typed afterwards puts
    // the tip inside it. The blade still runs outwards from 0.9 R: a closed
    // blade facing outward, absorbed into rows that keep their stations apart.
    for (double diameter : {36.0, 30.0, 20.0}) {
        PropellerSpec spec;
        apply_small_design(spec);
        spec.diameter_mm = diameter;
        const double tip = diameter / 2.0 * 0.001;
        EXPECT_NEAR(blade_stations(spec, 0.0).r, 0.9 * tip, 1e-15) << diameter;
        EXPECT_GT(halvane::testing::enclosed_volume(build_blade(spec, 6, 6)), 0.0) << diameter;
        const BladeTable rows = absorb_design(spec);
        ASSERT_EQ(rows.size(), 7u) << diameter;
        EXPECT_NEAR(rows.front().rr, 0.9, 1e-4) << diameter;
        for (size_t k = 1; k < rows.size(); ++k) EXPECT_GT(rows[k].rr, rows[k - 1].rr) << diameter << " row " << k;
    }
}

TEST(AbsorbDesign, WithoutADesignNothingChanges) {
    PropellerSpec spec;
    EXPECT_TRUE(absorb_design(spec).empty());
    spec.blade_json = "[[0.3, 10, 20, 1], [0.9, 8, 5, 2]]";
    EXPECT_EQ(absorb_design(spec), spec.blade_table());
    EXPECT_EQ(spec.blade_json, "[[0.3, 10, 20, 1], [0.9, 8, 5, 2]]");
}

TEST(AbsorbDesign, TurnsTheDesignIntoSevenRows) {
    PropellerSpec spec;
    apply_small_design(spec);
    spec.pitch_offset_deg = 1.5;
    const BladeDesign design = *spec.design;
    BladeTable rows = absorb_design(spec);
    EXPECT_FALSE(spec.design.has_value());
    ASSERT_EQ(rows.size(), 7u);
    for (const auto& row : rows) EXPECT_EQ(row.airfoil_id, 0);
    EXPECT_EQ(spec.label(), "12.6x10.3 (2枚) [多段ブレード]");
    // The rows sample the design from 0.9 of its root to its tip, angles
    // without the pitch offset.
    EXPECT_EXACT(rows.front().rr, 0.1125);
    for (const auto& row : rows) {
        double r = row.rr * 0.16;
        EXPECT_NEAR(row.chord_mm, design.chord_at(r) * 1000.0, 0.05) << row.rr;
        EXPECT_NEAR(row.angle_deg, design.beta_at(r) * 180.0 / kPi, 0.005) << row.rr;
    }
}

TEST(AbsorbDesign, AirfoilsCarryOverByNearestStationInnerOnTies) {
    PropellerSpec spec;
    spec.blade_json = "[[0.2, 10, 20, 5], [0.6, 10, 20, 8], [1.0, 10, 20, 0]]";
    apply_small_design(spec);
    // Five new stations from r/R 0.1125 to 1.0, 0.221875 apart.
    BladeTable rows = absorb_design(spec, 5);
    ASSERT_EQ(rows.size(), 5u);
    std::vector<int> ids;
    for (const auto& row : rows) ids.push_back(row.airfoil_id);
    // 0.1125 -> 0.2 (5); 0.3344 -> 0.2 (5); 0.5563 -> 0.6 (8); 0.7781 -> 0.6 (8);
    // 1.0 -> 1.0 (0).
    EXPECT_EQ(ids, (std::vector<int>{5, 5, 8, 8, 0}));

    // A new station exactly half way between two old ones takes the inner one.
    PropellerSpec tie;
    tie.blade_json = "[[0.5, 10, 20, 3], [1.0, 10, 20, 4]]";
    // A 10 m blade whose root (0.1 mm) rounds away: stations at 0, 0.25 .. 1.
    tie.design = BladeDesign{Eigen::Vector2d(0.0, 10.0), Eigen::Vector2d(0.2, 0.1), Eigen::Vector2d(0.5, 0.2), "T"};
    tie.diameter_mm = 20000.0;
    BladeTable tied = absorb_design(tie, 5);
    ASSERT_EQ(tied.size(), 5u);
    EXPECT_EXACT(tied[3].rr, 0.75);
    EXPECT_EQ(tied[3].airfoil_id, 3);
    EXPECT_EQ(tied[4].airfoil_id, 4);
}
