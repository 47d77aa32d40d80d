// The airframe record: the planform table (written and read forms), the wing
// queries, the summary lines, the fuselage section and spine tables, the
// presets with their closed-form areas, the airframe signature and field
// access by name.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "common/language.h"

using namespace halvane;
using namespace halvane::aircraft;

namespace halvane::aircraft {
void PrintTo(const PlanformStation& st, std::ostream* os) {
    *os << "(" << st.s << ", " << st.chord_m << ", " << st.airfoil_id << ")";
}
}  // namespace halvane::aircraft

namespace {

std::vector<PlanformStation> stations_of(const std::string& json, double root = 1.35, double tip = 0.55) {
    AircraftSpec spec;
    spec.root_chord_m = root;
    spec.tip_chord_m = tip;
    spec.planform_json = json;
    return spec.planform_stations();
}

std::vector<PlanformStation> taper(double root = 1.35, double tip = 0.55) { return {{0.0, root, 0}, {1.0, tip, 0}}; }

Eigen::MatrixX2d square(double h) {
    Eigen::MatrixX2d m(5, 2);
    m << h, 0.0, 0.0, h, -h, 0.0, 0.0, -h, h, 0.0;
    return m;
}

}  // namespace

// ------------------------------------------------------------ planform

TEST(PlanformTable, WritingTwoPlainPointsStoresTheTaper) {
    for (double first : {0.0, 0.1}) {
        AircraftSpec spec;
        spec.planform_json = "[[0.0, 1.0, 0], [0.5, 0.9, 0], [1.0, 0.4, 0]]";
        spec.set_planform_sections({{first, 1.2}, {first + 0.7, 0.5}});
        EXPECT_EQ(spec.planform_json, "");
        EXPECT_EXACT(spec.root_chord_m, 1.2);
        EXPECT_EXACT(spec.tip_chord_m, 0.5);
        EXPECT_EQ(spec.planform_stations(), (std::vector<PlanformStation>{{0.0, 1.2, 0}, {1.0, 0.5, 0}}));
    }
}

TEST(PlanformTable, FewerThanTwoPointsChangeNothing) {
    AircraftSpec spec;
    spec.planform_json = "[[0.0, 1.0, 0], [1.0, 0.4, 3]]";
    const AircraftSpec before = spec;
    spec.set_planform_sections({});
    EXPECT_EQ(spec, before);
    spec.set_planform_sections({{0.3, 2.0, 4}});
    EXPECT_EQ(spec, before);
}

TEST(PlanformTable, WrittenFormSortsRoundsAndPinsTheEnds) {
    AircraftSpec spec;
    spec.set_planform_sections({{0.9, 0.4}, {0.5, 1.234567, 2}, {0.1, 1.3}});
    EXPECT_EQ(spec.planform_json, "[[0.0, 1.3, 0], [0.5, 1.2346, 2], [1.0, 0.4, 0]]");
    EXPECT_EXACT(spec.root_chord_m, 1.3);
    EXPECT_EXACT(spec.tip_chord_m, 0.4);

    // A chord that is the first or last keeps its unrounded value in the fields.
    spec.set_planform_sections({{0.0, 1.234567, 1}, {1.0, 0.5}});
    EXPECT_EQ(spec.planform_json, "[[0.0, 1.2346, 1], [1.0, 0.5, 0]]");
    EXPECT_EXACT(spec.root_chord_m, 1.234567);

    // Interior ratios are written as given; reading sorts and clamps again.
    spec.set_planform_sections({{-0.5, 1.0}, {-0.2, 0.8}, {1.0, 0.5}});
    EXPECT_EQ(spec.planform_json, "[[0.0, 1.0, 0], [-0.2, 0.8, 0], [1.0, 0.5, 0]]");
    EXPECT_EQ(spec.planform_stations(),
              (std::vector<PlanformStation>{{0.0, 1.0, 0}, {0.0, 0.8, 0}, {1.0, 0.5, 0}}));

    // A table holds its chords at the floor it is read with, fields and all;
    // the plain taper keeps a pointed tip.
    spec.set_planform_sections({{0.0, 0.01, 0}, {0.5, 0.0, 0}, {1.0, 1e-6, 0}});
    EXPECT_EQ(spec.planform_json, "[[0.0, 0.02, 0], [0.5, 0.02, 0], [1.0, 0.02, 0]]");
    EXPECT_EXACT(spec.root_chord_m, MIN_STATION_CHORD_M);
    EXPECT_EXACT(spec.tip_chord_m, MIN_STATION_CHORD_M);
    EXPECT_EQ(spec.planform_stations(), stations_of(spec.planform_json, 0.0, 0.0));
    spec.set_planform_sections({{0.0, 1.0}, {1.0, 0.0}});
    EXPECT_EXACT(spec.tip_chord_m, 0.0);

    // A non-finite value is refused before anything changes.
    const AircraftSpec before = spec;
    EXPECT_THROW(spec.set_planform_sections({{0.0, 1.0}, {1.0, std::nan("")}}), InvalidValue);
    EXPECT_EQ(spec, before);
}

TEST(PlanformTable, StationsTheEditorsKeepApartAreStoredApartOnAnySpan) {
    // Two stations 0.52 mm apart, either side of a ratio that four decimals
    // round to: the editors let them stand (station_on_another), and the
    // table wrote both at 0.55, after which every wing analysis refused the
    // airframe. Each must read back apart, where it was put to within 1e-9
    // of the semispan, and write back unchanged.
    for (const double span : {13.4, 34.0, 1000.0}) {
        const double half = 0.5 * span;
        const double inner = 0.55 - 0.26e-3 / half, outer = 0.55 + 0.26e-3 / half;
        const std::vector<PlanformStation> stations{{0.0, 1.35, 0}, {inner, 1.0, 0}, {outer, 1.0, 0}, {1.0, 0.55, 0}};
        ASSERT_FALSE(station_on_another(stations, 2, outer, half)) << span;
        AircraftSpec spec;
        spec.span_m = span;
        spec.set_planform_sections(stations);
        AircraftSpec reloaded;
        reloaded.planform_json = spec.planform_json;
        const std::vector<PlanformStation> read = reloaded.planform_stations();
        ASSERT_EQ(read.size(), 4u) << span;
        EXPECT_NEAR(read[1].s, inner, 1e-9) << span;
        EXPECT_NEAR(read[2].s, outer, 1e-9) << span;
        EXPECT_GT((read[2].s - read[1].s) * half, 0.5e-3) << span;
        reloaded.set_planform_sections(read);
        EXPECT_EQ(reloaded.planform_json, spec.planform_json) << span;
    }
}

TEST(PlanformTable, ReadingBoundsSortsAndPinsTheEnds) {
    EXPECT_EQ(stations_of("[[1.2, 0.5], [-0.1, 1.2], [0.5, 0.01, 7]]"),
              (std::vector<PlanformStation>{{0.0, 1.2, 0}, {0.5, 0.02, 7}, {1.0, 0.5, 0}}));
    EXPECT_EQ(stations_of("[[0.2, 1.0], [0.8, 0.5]]"), (std::vector<PlanformStation>{{0.0, 1.0, 0}, {1.0, 0.5, 0}}));
    // The default taper keeps its chords as they are.
    EXPECT_EQ(stations_of(" \t\n", 0.01, 0.5), taper(0.01, 0.5));
}

TEST(PlanformTable, UnreadableTablesGiveTheTaper) {
    for (const char* text : {"[[0.0, 1.0, 0]]", "[[0.0, 1.0], [1.0]]", "[[0.0, 1.0], [0.5, \"x\"], [1.0, 0.5]]",
                             "not json", "{\"a\": 1}", "[[0.0, 1.0], [1.0, 0.5, \"x\"]]", "[[0.0, 1.0], 3]"}) {
        EXPECT_EQ(stations_of(text), taper()) << text;
    }
}

TEST(PlanformTable, AirfoilIdentifiersFollowTheirOrdinaryTruth) {
    struct Case {
        const char* third;
        int id;
    };
    for (const Case& c : {Case{"null", 0}, {"false", 0}, {"0", 0}, {"\"\"", 0}, {"2.9", 2}, {"\"3\"", 3}, {"true", 1}}) {
        auto stations = stations_of(std::string("[[0.0, 1.0, ") + c.third + "], [1.0, 0.5]]");
        EXPECT_EQ(stations.front().airfoil_id, c.id) << c.third;
        EXPECT_EXACT(stations.front().chord_m, 1.0) << c.third;
    }
    AircraftSpec spec;
    spec.planform_json = "[[0.0, 1.0, 4], [0.5, 0.8, 5], [1.0, 0.5, 6]]";
    EXPECT_EQ(spec.planform_airfoils(), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(spec.planform_sections(), (std::vector<PlanformSection>{{0.0, 1.0}, {0.5, 0.8}, {1.0, 0.5}}));
}

TEST(WingQueries, ChordStepsAtARepeatedStation) {
    AircraftSpec spec;
    spec.span_m = 10.0;
    spec.planform_json = "[[0, 1.0], [0.5, 0.8], [0.5, 0.6], [1, 0.4]]";
    EXPECT_DOUBLE_EQ(spec.chord_at(0.5), 0.8);
    EXPECT_DOUBLE_EQ(spec.chord_at(0.75), 0.5);
    EXPECT_DOUBLE_EQ(spec.chord_at(-3.0), 1.0);
    EXPECT_DOUBLE_EQ(spec.chord_at(7.0), 0.4);
    EXPECT_DOUBLE_EQ(spec.chord_at(0.25), 0.9);
    EXPECT_TRUE(spec.is_multi_panel());
    EXPECT_NEAR(spec.wing_area(), spec.span_m * 0.7, 1e-12);
}

TEST(WingQueries, DefaultRecord) {
    AircraftSpec spec;
    EXPECT_NEAR(spec.wing_area(), 12.73, 1e-12);
    EXPECT_NEAR(spec.aspect_ratio(), 13.4 * 13.4 / 12.73, 1e-12);
    EXPECT_NEAR(spec.taper_ratio(), 0.55 / 1.35, 1e-15);
    EXPECT_NEAR(spec.nose_z(), -3.276, 1e-12);
    EXPECT_NEAR(spec.tail_z(), 4.524, 1e-12);
    EXPECT_FALSE(spec.is_multi_panel());
    // The aspect ratio is the shape's at any size (a floor on the area read
    // a 1 mm wing as AR 1); a zero area or root chord stays finite.
    AircraftSpec small = spec;
    small.span_m *= 1e-4;
    small.root_chord_m *= 1e-4;
    small.tip_chord_m *= 1e-4;
    EXPECT_NEAR(small.aspect_ratio(), spec.aspect_ratio(), 1e-9 * spec.aspect_ratio());
    spec.span_m = 0.0;
    spec.root_chord_m = 0.0;
    EXPECT_EXACT(spec.aspect_ratio(), 0.0);
    EXPECT_TRUE(std::isfinite(spec.taper_ratio()));
}

// The summary lines as shown in Japanese: their item gaps' marks taken out.
std::vector<std::string> shown_lines(std::vector<std::string> lines) {
    for (std::string& line : lines) line = without_gap_marks(line);
    return lines;
}

TEST(WingQueries, SummaryLines) {
    AircraftSpec spec;
    EXPECT_EQ(shown_lines(spec.info_lines()), (std::vector<std::string>{
                                     "翼幅: 13.40 m   主翼面積: 12.73 m²",
                                     "アスペクト比: 14.1   テーパ比: 0.41",
                                     "翼根/翼端コード: 1.35 / 0.55 m",
                                     "上反角: 内翼 4.0° / 外翼 10.0° (折れ点 55%セミスパン)",
                                     "後退角: 2.0°   ねじり下げ: -2.5°",
                                     "胴体長: 7.80 m   水平尾翼スパン: 3.40 m",
                                     "飛行質量: 95.0 kg   CD0: 0.0220   Oswald e: 0.900",
                                     "CLtrim/max/min: 0.850 / 1.450 / 0.150   発進速度: 7.60 m/s",
                                 }));
    spec.model_style = "something else";
    EXPECT_EQ(spec.info_lines().size(), 8u);
    AircraftSpec hang = hang_glider_airframe();
    EXPECT_EQ(shown_lines(hang.info_lines()), (std::vector<std::string>{
                                     "形式: ハンググライダー   翼幅: 9.60 m",
                                     "翼面積: 18.09 m²   アスペクト比: 5.1",
                                     "飛行質量: 107.0 kg   CD0: 0.0550   e: 0.830",
                                     "CLtrim/max: 0.750 / 1.550   発進速度: 11.50 m/s",
                                     "構造: フレキシブル・デルタ翼 / キール / Aフレーム / 張線",
                                     "平面図: 翼型・翼弦長を編集可能 / 正面図・側面図: 今後実装予定",
                                 }));
}

// ------------------------------------------------------------ fuselage

TEST(FuselageTable, WrittenFormAndReading) {
    AircraftSpec spec;
    spec.set_fuselage_stations({{1.0, square(0.02)}, {0.0, square(0.01)}});
    EXPECT_EQ(spec.fuselage_json,
              "[[0.0, [[0.01, 0.0], [0.0, 0.01], [-0.01, 0.0], [0.0, -0.01], [0.01, 0.0]]], "
              "[1.0, [[0.02, 0.0], [0.0, 0.02], [-0.02, 0.0], [0.0, -0.02], [0.02, 0.0]]]]");
    auto rows = spec.fuselage_stations();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EXACT(rows[0].t, 0.0);
    EXPECT_EXACT(rows[1].outline, square(0.02));

    Eigen::MatrixX2d odd = square(0.1234567);
    spec.set_fuselage_stations({{0.12345, odd}, {1.2, odd}});
    rows = spec.fuselage_stations();
    EXPECT_EXACT(rows[0].t, 0.1235);
    EXPECT_EXACT(rows[0].outline(0, 0), 0.12346);
    EXPECT_EXACT(rows[1].t, 1.0);  // stored as 1.2, read clamped
}

TEST(FuselageTable, ShortTablesStoreNothing) {
    AircraftSpec spec;
    spec.fuselage_json = "x";
    spec.set_fuselage_stations({});
    EXPECT_EQ(spec.fuselage_json, "");
    spec.set_fuselage_stations({{0.5, square(0.1)}});
    EXPECT_EQ(spec.fuselage_json, "");
    // Two-point outlines are stored but read as no table.
    Eigen::MatrixX2d two(2, 2);
    two << 0.0, 0.0, 1.0, 1.0;
    spec.set_fuselage_stations({{0.0, two}, {1.0, two}});
    EXPECT_NE(spec.fuselage_json, "");
    EXPECT_TRUE(spec.fuselage_stations().empty());
    // A non-finite value is refused before anything changes.
    const std::string before = spec.fuselage_json;
    Eigen::MatrixX2d bad = square(0.1);
    bad(1, 1) = std::numeric_limits<double>::infinity();
    EXPECT_THROW(spec.set_fuselage_stations({{0.0, bad}, {1.0, square(0.1)}}), InvalidValue);
    EXPECT_EQ(spec.fuselage_json, before);
}

TEST(FuselageTable, BadRowsAreSkippedOneByOne) {
    const std::string ring = "[[0.1, 0.0], [0.0, 0.1], [-0.1, 0.0], [0.1, 0.0]]";
    AircraftSpec spec;
    spec.fuselage_json = "[[0.2, " + ring + "], [0.5, \"x\"]]";
    EXPECT_TRUE(spec.fuselage_stations().empty());
    EXPECT_EQ(spec.fuselage_unreadable_rows(), std::vector<std::size_t>{2});
    spec.fuselage_json = "[[0.9, " + ring + "], [-0.2, " + ring + "], [0.5, " + ring + "], [0.3, [[0, 0], [1, 1]]], " +
                         "[0.4, [[0, 0, 0], [1, 1, 1], [2, 2, 2]]], [0.6, [1, 2, 3, 4]], [\"0.7\", " + ring + "]]";
    auto rows = spec.fuselage_stations();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EXACT(rows[0].t, 0.0);
    EXPECT_EXACT(rows[1].t, 0.5);
    EXPECT_EXACT(rows[2].t, 0.7);
    EXPECT_EXACT(rows[3].t, 0.9);
    // The rows left out are named for the load's message, counted from 1.
    EXPECT_EQ(spec.fuselage_unreadable_rows(), (std::vector<std::size_t>{4, 5, 6}));
    EXPECT_TRUE(spec.fuselage_crossing_stations().empty());
}

// A stored section that crosses itself is left out like a row that cannot
// be read (lofted, this figure eight turned its left lobe inside out); a
// widthless pointed end, a deep U and two lobes touching beside the lofted
// ring are read.
TEST(FuselageTable, SectionsThatCrossThemselvesAreLeftOut) {
    const std::string ring = "[[0.1, 0.0], [0.0, 0.1], [-0.1, 0.0], [0.1, 0.0]]";
    const struct {
        const char* outline;
        bool crosses;
    } cases[] = {
        {"[[0.2, -0.1], [0.2, 0.1], [-0.1, -0.05], [-0.1, 0.05], [0.2, -0.1]]", true},
        {"[[0, 0], [1, 1], [1, 0], [0, 1], [0, 0.5], [-0.5, 0.5], [0, 0]]", true},
        {"[[0.0, 0.1], [0.0, 0.0], [0.0, -0.1], [0.0, 0.0], [0.0, 0.1]]", false},
        {"[[-1, 0], [1, 0], [1, 1], [0.05, 1], [0.05, 0.1], [-0.05, 0.1], [-0.05, 1], [-1, 1], [-1, 0]]", false},
        {"[[0, 0], [0.2, -0.1], [0.2, 0.1], [0, 0], [-0.1, 0.05], [-0.1, -0.05], [0, 0]]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outline);
        AircraftSpec spec;
        spec.fuselage_json = "[[0.0, " + ring + "], [0.5, " + c.outline + "], [1.0, " + ring + "]]";
        std::vector<double> read;
        for (const auto& section : spec.fuselage_stations()) read.push_back(section.t);
        // The stations are the stored numbers, read exactly.
        EXPECT_EXACT(read, (c.crosses ? std::vector<double>{0.0, 1.0} : std::vector<double>{0.0, 0.5, 1.0}));
        EXPECT_EXACT(spec.fuselage_crossing_stations(), (c.crosses ? std::vector<double>{0.5} : std::vector<double>{}));
    }
}

TEST(SpineCurve, DefaultArch) {
    AircraftSpec spec;
    auto points = spec.fuselage_spine_stations();
    ASSERT_EQ(points.size(), 9u);
    EXPECT_EXACT(points[4].t, 0.34);
    EXPECT_NEAR(points[3].vertical, 0.0532274, 1e-7);
    EXPECT_NEAR(points[4].vertical, 0.0786854, 1e-7);
    auto [lateral, vertical] = spec.spine_offset_at(0.5);
    EXPECT_EXACT(lateral, 0.0);
    EXPECT_NEAR(vertical, 0.088, 1e-15);
    EXPECT_NEAR(spec.spine_offset_at(0.3).second, 0.0714117, 1e-7);
    EXPECT_NEAR(spec.spine_offset_at(1.0).second, -0.016, 1e-15);
    // A tiny radius keeps the arch in proportion (it was held at 0.01 m, and
    // a 1:100 copy of the default glider had an arch 2.5 times too high).
    spec.fuselage_radius_m = 0.005;
    EXPECT_NEAR(spec.spine_offset_at(0.5).second, 0.005 * 0.22, 1e-15);
    // With sections and no stored spine, the curve follows their stations.
    spec.set_fuselage_stations({{0.0, square(0.1)}, {0.5, square(0.2)}, {1.0, square(0.1)}});
    points = spec.fuselage_spine_stations();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EXACT(points[1].t, 0.5);
}

TEST(SpineCurve, StoredPointsContinueTheirEndSegments) {
    AircraftSpec spec;
    spec.set_fuselage_spine_stations({{0.2, 0.0, 0.1}, {0.6, 0.0, 0.3}});
    EXPECT_EQ(spec.fuselage_spine_json, "[[0.2, 0.0, 0.1], [0.6, 0.0, 0.3]]");
    EXPECT_NEAR(spec.spine_offset_at(1.0).second, 0.5, 1e-12);
    EXPECT_NEAR(spec.spine_offset_at(0.0).second, 0.0, 1e-12);
    EXPECT_EXACT(spec.spine_offset_at(2.0), spec.spine_offset_at(1.0));

    spec.set_fuselage_spine_stations({{0.5, 0.0, 0.2}, {0.5, 0.0, 0.1}, {1.0, 0.0, 0.4}});
    EXPECT_EQ(spec.fuselage_spine_json, "[[0.5, 0.0, 0.1], [0.5, 0.0, 0.2], [1.0, 0.0, 0.4]]");
    EXPECT_NEAR(spec.spine_offset_at(0.3).second, 0.1, 1e-15);
    EXPECT_NEAR(spec.spine_offset_at(0.5).second, 0.1, 1e-15);
    EXPECT_NEAR(spec.spine_offset_at(0.7).second, 0.28, 1e-15);

    spec.set_fuselage_spine_stations({{1.5, 0.0, 0.1}});
    EXPECT_EQ(spec.fuselage_spine_json, "");
    spec.set_fuselage_spine_stations({{1.5, 0.0, 0.1}, {0.0, 0.0, 0.0}});
    EXPECT_EQ(spec.fuselage_spine_json, "[[0.0, 0.0, 0.0], [1.0, 0.0, 0.1]]");

    // One malformed control point discards the stored curve.
    spec.fuselage_spine_json = "[[0.0, 0.0, 0.0], [0.5, 0.0], [1.0, 0.0, 0.2]]";
    EXPECT_EQ(spec.fuselage_spine_stations().size(), 9u);
}

// A control point that is not a finite number is refused as a whole and the
// curve already stored stays as it was.
TEST(SpineCurve, APointThatIsNoFiniteNumberIsRefusedAndTheCurveKept) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    AircraftSpec spec;
    spec.set_fuselage_spine_stations({{0.0, 0.0, 0.0}, {1.0, 0.0, 0.2}});
    const std::string stored = spec.fuselage_spine_json;
    for (const SpinePoint bad : {SpinePoint{nan, 0.0, 0.1}, SpinePoint{0.5, inf, 0.1}, SpinePoint{0.5, 0.0, -inf}}) {
        EXPECT_THROW(spec.set_fuselage_spine_stations({{0.0, 0.0, 0.0}, bad, {1.0, 0.0, 0.3}}), InvalidValue);
        EXPECT_EQ(spec.fuselage_spine_json, stored);
    }
}

TEST(StoredTables, LengthsBeyondAKilometreAreNotRead) {
    const std::string ring = "[[0.1, 0.0], [0.0, 0.1], [-0.1, 0.0], [0.1, 0.0]]";
    // A chord beyond a kilometre makes the planform unreadable; one at the
    // bound is read.
    for (const char* json : {"[[0.0, 1e300], [1.0, 0.5]]", "[[0.0, 1.2], [0.5, -2000], [1.0, 0.5]]"}) {
        SCOPED_TRACE(json);
        EXPECT_EQ(stations_of(json), taper());
    }
    EXPECT_EQ(stations_of("[[0.0, 1000], [1.0, 0.5]]"), (std::vector<PlanformStation>{{0.0, 1000.0, 0}, {1.0, 0.5, 0}}));
    AircraftSpec spec;
    spec.planform_json = "[[0.0, 1e300], [1.0, 0.5]]";
    EXPECT_NEAR(spec.wing_area(), 13.4 * (1.35 + 0.55) / 2.0, 1e-12);

    // A section with a point beyond a kilometre is skipped like any bad row.
    spec.fuselage_json = "[[0.0, " + ring + "], [0.5, [[1e200, 0.0], [0.0, 0.1], [-0.1, 0.0], [1e200, 0.0]]], [1.0, " +
                         ring + "]]";
    auto rows = spec.fuselage_stations();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EXACT(rows[1].t, 1.0);

    // A spine offset beyond a kilometre discards the stored curve.
    spec.fuselage_json.clear();
    spec.fuselage_spine_json = "[[0.0, 0.0, 1e300], [1.0, 0.0, -1e300]]";
    EXPECT_EQ(spec.fuselage_spine_stations().size(), 9u);
    spec.fuselage_spine_json = "[[0.0, 2000, 0.0], [1.0, 0.0, 0.0]]";
    EXPECT_EQ(spec.fuselage_spine_stations().size(), 9u);

    // The writers refuse what the readers would not read back, changing nothing.
    spec = AircraftSpec{};
    spec.set_fuselage_stations({{0.0, square(0.1)}, {1.0, square(0.1)}});
    spec.set_fuselage_spine_stations({{0.0, 0.0, 0.1}, {1.0, 0.0, 0.2}});
    const AircraftSpec before = spec;
    EXPECT_THROW(spec.set_planform_sections({{0.0, 1.2}, {1.0, 1500.0}}), InvalidValue);
    EXPECT_THROW(spec.set_fuselage_stations({{0.0, square(0.1)}, {1.0, square(1000.5)}}), InvalidValue);
    EXPECT_THROW(spec.set_fuselage_spine_stations({{0.0, 0.0, 0.1}, {1.0, -1e4, 0.2}}), InvalidValue);
    EXPECT_EQ(spec, before);
}

// ------------------------------------------------------------- presets

TEST(Presets, KindsTheirKeysAndPresets) {
    EXPECT_EQ(aircraft_kind_key(AircraftKind::Glider), "glider");
    EXPECT_EQ(aircraft_kind_key(AircraftKind::Hpa), "hpa");
    for (AircraftKind kind : {AircraftKind::Glider, AircraftKind::Hpa}) {
        EXPECT_EQ(aircraft_kind_from_key(aircraft_kind_key(kind)), kind);
    }
    EXPECT_FALSE(aircraft_kind_from_key("HPA"));
    EXPECT_EQ(preset_airframe(AircraftKind::Glider).label, glider_airframe().label);
    EXPECT_EQ(preset_airframe(AircraftKind::Hpa).label, human_powered_airframe().label);
}

TEST(Presets, ClosedFormAreasAndRatios) {
    struct Case {
        AircraftSpec spec;
        double area, nose, tail;
        bool multi;
    };
    const Case cases[] = {
        {glider_airframe(), 13.4 * (1.35 + 0.55) / 2, -3.276, 4.524, false},
        {human_powered_airframe(), 28.3 * (1.3 + 0.58) / 2, -4.032, 5.568, false},
        {tessaro_glider_airframe(), 20.0 * (1.1 + 0.52) / 2, -2.508, 4.092, false},
        {hang_glider_airframe(),
         2 * 4.8 * ((3.45 + 2.4) / 2 * 0.34 + (2.4 + 1.25) / 2 * 0.36 + (1.25 + 0.3) / 2 * 0.3), -1.554, 2.146, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec.label);
        EXPECT_NEAR(c.spec.wing_area(), c.area, 1e-12);
        EXPECT_NEAR(c.spec.aspect_ratio(), c.spec.span_m * c.spec.span_m / c.area, 1e-12);
        EXPECT_NEAR(c.spec.taper_ratio(), c.spec.tip_chord_m / c.spec.root_chord_m, 1e-15);
        EXPECT_NEAR(c.spec.nose_z(), c.nose, 1e-12);
        EXPECT_NEAR(c.spec.tail_z(), c.tail, 1e-12);
        EXPECT_EQ(c.spec.is_multi_panel(), c.multi);
    }
    EXPECT_NEAR(hang_glider_airframe().wing_area(), 18.0864, 1e-12);
    EXPECT_NEAR(human_powered_airframe().aspect_ratio(), 30.106, 1e-3);
}

TEST(Presets, HangGliderStationsAreTheSettersText) {
    AircraftSpec hang = hang_glider_airframe();
    EXPECT_EQ(hang.planform_json, "[[0.0, 3.45, 0], [0.34, 2.4, 0], [0.7, 1.25, 0], [1.0, 0.3, 0]]");
    const auto signature = airframe_signature(hang);
    AircraftSpec rewritten = hang;
    rewritten.set_planform_sections(hang.planform_stations());
    EXPECT_EQ(rewritten.planform_json, hang.planform_json);
    hang.set_planform_sections(hang.planform_stations());
    EXPECT_EQ(airframe_signature(hang), signature);
    EXPECT_EXACT(hang.root_chord_m, 3.45);
    EXPECT_EXACT(hang.tip_chord_m, 0.3);
}

TEST(Presets, EachCallIsANewRecord) {
    AircraftSpec a = glider_airframe();
    AircraftSpec b = glider_airframe();
    EXPECT_EQ(a, b);
    a.span_m = 99.0;
    EXPECT_EXACT(b.span_m, 13.4);
    EXPECT_EXACT(glider_airframe().boom_start_ratio, 0.6);
    EXPECT_EXACT(glider_airframe().dihedral_deg, 3.0);
    EXPECT_FALSE(tessaro_glider_airframe().has_canopy);
    EXPECT_TRUE(human_powered_airframe().has_propeller);
    EXPECT_TRUE(hang_glider_airframe().is_hang_glider());
}

// ------------------------------------------------------------ signature

TEST(Signature, InstancesDifferOnlyInIdentity) {
    AircraftSpec a = glider_airframe();
    AircraftSpec b = glider_airframe();
    AircraftSpec copy = a;
    for (const AircraftSpec* other : {&b, &copy}) {
        auto sa = airframe_signature(a);
        auto so = airframe_signature(*other);
        EXPECT_NE(sa.instance, so.instance);
        so.instance = sa.instance;
        EXPECT_EQ(sa, so);
    }
    // Replacing a record by assignment counts as a new airframe.
    const auto before = airframe_signature(b);
    b = glider_airframe();
    EXPECT_NE(airframe_signature(b), before);
    EXPECT_FALSE(airframe_signature(nullptr).has_value());
    EXPECT_EQ(airframe_signature(&a), airframe_signature(a));
}

TEST(Signature, FollowsTheMainWingOnly) {
    // Each edit is made in place on one record, so its identity stays.
    auto same = [](auto edit) {
        AircraftSpec spec = glider_airframe();
        const auto before = airframe_signature(spec);
        edit(spec);
        return airframe_signature(spec) == before;
    };
    EXPECT_TRUE(same([](AircraftSpec& s) { s.fuselage_len_m = 5.0; }));
    EXPECT_TRUE(same([](AircraftSpec& s) { s.tail_span_m = 1.0; }));
    EXPECT_TRUE(same([](AircraftSpec& s) { s.flight_mass_kg = 80.0; }));
    EXPECT_TRUE(same([](AircraftSpec& s) { s.model_style = "hang_glider"; }));
    EXPECT_TRUE(same([](AircraftSpec& s) { s.tail_airfoil_id = 9; }));
    // A taper changed at equal area loads the wing differently (chords 1.0
    // and 0.5 m made 1.2 and 0.3 m raise Prandtl's root lift per length by
    // 13 %), as do the section and the blend width.
    EXPECT_FALSE(same([](AircraftSpec& s) {
        s.root_chord_m = 1.45;
        s.tip_chord_m = 0.45;
    }));
    EXPECT_FALSE(same([](AircraftSpec& s) { s.thickness = 0.10; }));
    EXPECT_FALSE(same([](AircraftSpec& s) { s.camber = 0.03; }));
    EXPECT_FALSE(same([](AircraftSpec& s) { s.airfoil_blend_m += 0.1; }));
    EXPECT_FALSE(same([](AircraftSpec& s) { s.airfoil_scale = !s.airfoil_scale; }));
    EXPECT_TRUE(same([](AircraftSpec& s) { s.span_m += 1e-7; }));
    EXPECT_FALSE(same([](AircraftSpec& s) { s.span_m += 1e-5; }));
    EXPECT_FALSE(same([](AircraftSpec& s) { s.wing_airfoil_id = 3; }));
    EXPECT_FALSE(same([](AircraftSpec& s) { s.twist_deg = -1.0; }));
    EXPECT_FALSE(same([](AircraftSpec& s) { s.planform_json = "[]"; }));
}

// -------------------------------------------------------- field access

TEST(Fields, StoredOrderAndAccessByName) {
    const auto& fields = aircraft_spec_fields();
    EXPECT_EQ(fields.front().name, "label");
    EXPECT_EQ(fields[2].name, "span_m");
    EXPECT_EQ(fields[21].name, "has_canopy");
    EXPECT_EQ(fields[21].type, FieldType::Flag);
    EXPECT_EQ(fields[32].name, "planform_json");
    EXPECT_EQ(fields[41].type, FieldType::Integer);
    EXPECT_EQ(fields.back().name, "airfoil_scale");

    AircraftSpec spec;
    set_field(spec, "span_m", 15.5);
    set_field(spec, "wing_airfoil_id", 7.9);
    set_field(spec, "has_canopy", 0);
    set_field(spec, "label", std::string("試作"));
    EXPECT_EXACT(spec.span_m, 15.5);
    EXPECT_EQ(spec.wing_airfoil_id, 7);
    EXPECT_FALSE(spec.has_canopy);
    EXPECT_EQ(std::get<std::string>(get_field(spec, "label")), "試作");
    EXPECT_EXACT(std::get<double>(get_field(spec, "fuselage_len_m")), 7.8);
    EXPECT_THROW(set_field(spec, "no_such_field", 1.0), InvalidValue);
    EXPECT_THROW(set_field(spec, "label", 1.0), InvalidValue);
    EXPECT_THROW(set_field(spec, "span_m", std::string("1")), InvalidValue);
    EXPECT_THROW(get_field(spec, "span"), InvalidValue);
}

// A dihedral of a right angle or more gives no wing (the tip tan(90°) half
// spans up): both dihedral fields refuse it, at either sign, and keep their
// value; just short of it they take the number.
TEST(Fields, DihedralsStayBelowARightAngle) {
    struct Case {
        const char* name;
        double value;
        bool refused;
    };
    const Case cases[] = {
        {"dihedral_deg", 90.0, true},         {"dihedral_deg", -90.0, true},
        {"dihedral_outer_deg", 90.0, true},   {"dihedral_outer_deg", -90.0, true},
        {"dihedral_deg", 89.5, false},        {"dihedral_outer_deg", -89.5, false},
    };
    for (const Case& c : cases) {
        AircraftSpec spec;
        const double before = std::get<double>(get_field(spec, c.name));
        EXPECT_EQ(field_problem(c.name, c.value).has_value(), c.refused) << c.name << " " << c.value;
        if (c.refused) {
            EXPECT_THROW(set_field(spec, c.name, c.value), InvalidValue) << c.name << " " << c.value;
            EXPECT_EXACT(std::get<double>(get_field(spec, c.name)), before);
            AircraftSpec steep;
            (std::string_view(c.name) == "dihedral_deg" ? steep.dihedral_deg : steep.dihedral_outer_deg) = c.value;
            EXPECT_TRUE(airframe_problem(steep).has_value()) << c.name << " " << c.value;
        } else {
            set_field(spec, c.name, c.value);
            EXPECT_NEAR(std::get<double>(get_field(spec, c.name)), c.value, 1e-12);
        }
    }
}

// -------------------------------------------------------- flight data

// The presets agree; CLmax at or below CLmin, or a trim CL outside them, is
// named with the values that disagree.
TEST(FlightData, DisagreementsAreNamed) {
    for (const AircraftSpec& preset : {glider_airframe(), human_powered_airframe(), tessaro_glider_airframe(),
                                       hang_glider_airframe(), AircraftSpec{}}) {
        EXPECT_EQ(flight_data_problem(preset), std::nullopt) << preset.label;
    }
    struct Case {
        double trim, max, min;
        const char* starts;
    };
    const Case cases[] = {
        {0.8, 0.2, 1.4, "最大揚力係数 CLmax は最小揚力係数 CLmin より大きくしてください (CLmax 0.20 / CLmin 1.40"},
        {0.5, 0.5, 0.5, "最大揚力係数 CLmax は"},
        {1.6, 1.5, 0.1, "トリム揚力係数 CL は CLmin と CLmax の間にしてください (CLmax 1.50 / CLmin 0.10 / CL 1.60)"},
        {0.0, 1.5, 0.1, "トリム揚力係数 CL は"},
    };
    for (const Case& c : cases) {
        AircraftSpec spec = glider_airframe();
        spec.flight_cl_trim = c.trim;
        spec.flight_cl_max = c.max;
        spec.flight_cl_min = c.min;
        const std::optional<std::string> problem = flight_data_problem(spec);
        ASSERT_TRUE(problem.has_value()) << c.trim << " " << c.max << " " << c.min;
        EXPECT_EQ(problem->rfind(c.starts, 0), 0u) << *problem;
        EXPECT_FALSE(contains_japanese(english_form(*problem))) << english_form(*problem);
    }
    AircraftSpec edge = glider_airframe();
    edge.flight_cl_trim = edge.flight_cl_max;  // the limits themselves are allowed
    EXPECT_EQ(flight_data_problem(edge), std::nullopt);
}
