// The model behind the multi-stage wing table: the strict cell reader, the
// stations an airframe shows, writing them back, the planform and dihedral
// the previews draw, and the free registration name.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <tuple>

#include "aircraft/dihedral_range.h"
#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "support/test_support.h"
#include "wing/wing_station_table.h"

namespace halvane::wing {
namespace {

constexpr double DEG = std::numbers::pi / 180.0;

StationRow station(double eta, double chord, double le, double dihedral, double twist = 0.0, bool on = true) {
    return {on, eta, chord, le, dihedral, twist, 0};
}

TEST(WingStationCells, NumbersReadStrictly) {
    const std::pair<const char*, double> good[] = {
        {"1", 1.0},         {" 0.25 ", 0.25},         {"\u3000-0.5\u3000", -0.5}, {"+.5", 0.5},
        {"5.", 5.0},        {"-1.5e-3", -1.5e-3},     {"2E+2", 200.0},            {"\t7\n", 7.0},
    };
    for (const auto& [text, value] : good) {
        ASSERT_TRUE(parse_cell_number(text).has_value()) << text;
        EXPECT_DOUBLE_EQ(*parse_cell_number(text), value) << text;
    }
    for (const char* bad : {"", "  ", "abc", "inf", "-inf", "nan", "NaN", "infinity", "1_0", "0x10", "1e", ".",
                            "1.0x", "--1", "1,5", "1e400", "+", "e5", "1 2"}) {
        EXPECT_FALSE(parse_cell_number(bad).has_value()) << "'" << bad << "'";
    }
}

TEST(WingStationCells, OnOffCell) {
    for (const char* off : {"off", " Off ", "OFF", "0", "false", "\u3000FALSE"}) EXPECT_FALSE(cell_enabled(off)) << off;
    for (const char* on : {"ON", "no", "1", "x", "", "offf"}) EXPECT_TRUE(cell_enabled(on)) << on;
}

TEST(WingStationCells, StationReadsClampedExactAndNamesTheBadCell) {
    StationCells cells;
    cells.name = station_name(1, 4);
    cells.texts = {std::nullopt, "1.5", "0", " 0.25 ", std::nullopt, "-3"};
    cells.airfoil = -4;
    StationRow r = read_station(cells);
    EXPECT_EQ(r, (StationRow{true, 1.0, 0.02, 0.25, 0.0, -3.0, 0}));
    cells.texts[ROW_ETA] = "-0.2";
    EXPECT_EXACT(read_station(cells).eta, 0.0);

    // The exact value behind a written text counts in place of the text.
    cells.exact[ROW_LE] = 0.23398765;
    EXPECT_EXACT(read_station(cells).leading_edge, 0.23398765);

    cells.texts[ROW_CHORD] = "abc";
    try {
        read_station(cells);
        FAIL() << "a word in the chord row was read";
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "「折れ点 1」の「翼弦長」が数値ではありません: 「abc」");
    }
    cells.texts[ROW_CHORD] = "";
    EXPECT_THROW(read_station(cells), InvalidValue);

    // A segment at ±90° of dihedral has no shape; 89.9° is a steep winglet.
    cells.texts[ROW_CHORD] = "0.5";
    for (const char* steep : {"90", "-90", "135"}) {
        cells.texts[ROW_DIHEDRAL] = steep;
        EXPECT_EQ(halvane::testing::error_message([&] { read_station(cells); }),
                  std::string("「折れ点 1」: ") + aircraft::DIHEDRAL_RANGE_MESSAGE)
            << steep;
    }
    cells.texts[ROW_DIHEDRAL] = "89.9";
    EXPECT_NEAR(read_station(cells).dihedral, 89.9, 1e-12);
}

TEST(WingStationCells, TwistOutsideTheAirframesRangeIsRefusedByStation) {
    // The tip's twist becomes the airframe's twist_deg, which the stores
    // refuse beyond ±90°; the table refuses it where it is typed, before an
    // analysis runs on it (a tip at 1e300° gave C_L 4e298 and an infinite
    // induced drag as results).
    StationCells cells;
    cells.name = station_name(1, 2);
    cells.texts = {std::string("ON"), "1", "0.55", "0.2", "4", "0"};
    for (const char* steep : {"90.5", "-91", "720", "1e300"}) {
        cells.texts[ROW_TWIST] = steep;
        const double twist = *parse_cell_number(steep);
        EXPECT_EQ(halvane::testing::error_message([&] { read_station(cells); }),
                  "「翼端」: " + *aircraft::field_problem("twist_deg", twist))
            << steep;
    }
    for (const char* usable : {"90", "-90", "-2.5"}) {
        cells.texts[ROW_TWIST] = usable;
        EXPECT_NEAR(read_station(cells).twist, *parse_cell_number(usable), 1e-12) << usable;
    }
}

TEST(WingStationCells, StationNamesAndHeaders) {
    EXPECT_EQ(station_header(0, 4), "翼根");
    EXPECT_EQ(station_header(1, 4), "1");
    EXPECT_EQ(station_header(2, 4), "2");
    EXPECT_EQ(station_header(3, 4), "翼端");
    EXPECT_EQ(station_name(3, 4), "翼端");
    EXPECT_EQ(station_name(2, 4), "折れ点 2");
}

// ------------------------------------------------------------ refresh

TEST(WingStationRows, WithoutAirframeTwoPlainStations) {
    const auto rows = airframe_station_rows(nullptr);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0], (StationRow{true, 0.0, 1.0, 0.0, 0.0, 0.0, 0}));
    EXPECT_EQ(rows[1], (StationRow{true, 1.0, 0.4, 0.0, 0.0, 0.0, 0}));
}

TEST(WingStationRows, DefaultAirframeCells) {
    // 13.4 m span, 2° quarter-chord sweep, 4°/10° at 0.55, twist -2.5°,
    // chords 1.35 m and 0.55 m. The tip leading edge lies
    // 6.7 tan 2° + (1.35 - 0.55) / 4 aft of the root's.
    aircraft::AircraftSpec spec;
    const auto rows = airframe_station_rows(&spec);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(format_fixed(rows[0].leading_edge, 4), "0.0000");
    EXPECT_EQ(format_fixed(rows[0].dihedral, 2), "4.00");
    EXPECT_EQ(format_fixed(rows[1].chord, 4), "0.5500");
    EXPECT_EQ(format_fixed(rows[1].leading_edge, 4), "0.4340");
    EXPECT_EQ(format_fixed(rows[1].dihedral, 2), "10.00");
    EXPECT_EQ(format_fixed(rows[1].twist, 2), "-2.50");

    // A station at the break takes the inner dihedral; at 0.55 the chord is
    // 0.91 m, so the leading edge is 6.7·0.55·tan 2° + 0.11.
    spec.set_planform_sections({{0.0, 1.35, 0}, {0.55, 0.91, 0}, {1.0, 0.55, 0}});
    const auto three = airframe_station_rows(&spec);
    ASSERT_EQ(three.size(), 3U);
    EXPECT_EQ(format_fixed(three[1].leading_edge, 4), "0.2387");
    EXPECT_EQ(format_fixed(three[1].twist, 2), "-1.38");
    EXPECT_EXACT(three[1].dihedral, 4.0);
    EXPECT_EXACT(three[2].dihedral, 10.0);
}

TEST(WingStationRows, QuarterChordLineFollowsTheSweep) {
    aircraft::AircraftSpec spec = aircraft::hang_glider_airframe();
    spec.set_planform_sections({{0.0, 3.45, 0}, {0.3, 2.2, 5}, {0.7, 1.1, 0}, {1.0, 0.3, 0}});
    const auto rows = airframe_station_rows(&spec);
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(rows[1].airfoil, 5);
    const double half = spec.span_m / 2;
    for (const auto& r : rows) {
        const double quarter_chord = r.leading_edge + r.chord / 4 - rows[0].chord / 4;
        EXPECT_NEAR(quarter_chord, r.eta * half * std::tan(39.0 * DEG), 1e-12) << r.eta;
    }
    // The leading edge of this tapered wing is swept back about 44.2°, not 39°.
    EXPECT_NEAR(std::atan2(rows[3].leading_edge, half) / DEG, 44.24, 0.005);
}

// ------------------------------------------------------------ apply

TEST(WingStationApply, UnchangedTableWritesBackEveryField) {
    for (aircraft::AircraftSpec preset :
         {aircraft::glider_airframe(), aircraft::human_powered_airframe(), aircraft::hang_glider_airframe(),
          aircraft::tessaro_glider_airframe(), aircraft::AircraftSpec{}}) {
        const aircraft::AircraftSpec before = preset;
        ASSERT_TRUE(apply_station_rows(preset, airframe_station_rows(&preset)));
        EXPECT_EQ(preset, before) << before.label;
        EXPECT_EXACT(preset.sweep_deg, before.sweep_deg) << before.label;
        EXPECT_EXACT(preset.dihedral_break, before.dihedral_break) << before.label;
    }
    // A multi-stage wing whose break lies at a station.
    aircraft::AircraftSpec spec;
    spec.set_planform_sections({{0.0, 1.35, 3}, {0.55, 0.91, 0}, {0.8, 0.7, 12}, {1.0, 0.55, 0}});
    const aircraft::AircraftSpec before = spec;
    ASSERT_TRUE(apply_station_rows(spec, airframe_station_rows(&spec)));
    EXPECT_EQ(spec, before);
    // A table with stations narrower than the smallest chord a table holds
    // (a tip of no chord): the fields agree with what the table reads.
    aircraft::AircraftSpec pointed;
    pointed.set_planform_sections({{0.0, 0.1, 0}, {0.7, 0.0, 0}, {1.0, 1e-6, 0}});
    const aircraft::AircraftSpec as_set = pointed;
    ASSERT_TRUE(apply_station_rows(pointed, airframe_station_rows(&pointed)));
    EXPECT_EQ(pointed, as_set);
    // ... and one whose break lies between two stations: the table shows
    // the inner angle up to 0.3 and the outer from the tip, which says
    // nothing new of where between them the angle changes.
    aircraft::AircraftSpec between;
    between.set_planform_sections({{0.0, 1.35, 3}, {0.3, 1.0, 0}, {1.0, 0.55, 0}});
    between.dihedral_break = 0.55;
    const aircraft::AircraftSpec unedited = between;
    ASSERT_TRUE(apply_station_rows(between, airframe_station_rows(&between)));
    EXPECT_EXACT(between.dihedral_break, 0.55);
    EXPECT_EQ(between, unedited);
    // A wing of one angle whose break lies at or beyond the tip keeps the
    // outer angle it does not use, and a wing of two equal angles its break.
    for (auto [inner, outer, brk] : {std::tuple{2.0, 6.0, 1.0}, {2.0, 6.0, 1.5}, {3.0, 3.0, 0.4}}) {
        for (bool breaks : {false, true}) {
            aircraft::AircraftSpec wing;
            if (breaks) wing.set_planform_sections({{0.0, 1.2, 0}, {0.5, 0.9, 0}, {1.0, 0.5, 0}});
            wing.dihedral_deg = inner;
            wing.dihedral_outer_deg = outer;
            wing.dihedral_break = brk;
            const aircraft::AircraftSpec kept = wing;
            ASSERT_TRUE(apply_station_rows(wing, airframe_station_rows(&wing)));
            EXPECT_EXACT(wing.dihedral_outer_deg, outer) << brk << " " << breaks;
            EXPECT_EXACT(wing.dihedral_break, brk) << brk << " " << breaks;
            EXPECT_EQ(wing, kept) << brk << " " << breaks;
        }
    }
}

// A plain taper keeps chords under the floor of a stored table; the table
// shows them with the exact value behind, and writing it back unedited must
// leave them so (a pointed tip came back 0.02 m wide, a 1 cm tip twice as wide).
TEST(WingStationApply, UneditedPlainTaperUnderTheChordFloorKeepsItsChords) {
    const struct {
        double span, root, tip;
    } wings[] = {{1.0, 0.2, 0.0}, {0.6, 0.1, 0.01}, {0.001, 1.7e-4, 1.7e-4}};
    for (const auto& w : wings) {
        aircraft::AircraftSpec spec;
        spec.span_m = w.span;
        spec.root_chord_m = w.root;
        spec.tip_chord_m = w.tip;
        spec.planform_json.clear();
        const aircraft::AircraftSpec before = spec;
        const std::vector<StationRow> shown = airframe_station_rows(&spec);
        std::vector<StationRow> read;
        for (size_t c = 0; c < shown.size(); ++c) {
            StationCells cells;
            cells.name = station_name(static_cast<int>(c), static_cast<int>(shown.size()));
            const double values[TEXT_ROW_COUNT] = {0.0, shown[c].eta, shown[c].chord, shown[c].leading_edge,
                                                   shown[c].dihedral, shown[c].twist};
            cells.texts[ROW_ENABLED] = "ON";
            for (int r = ROW_ETA; r <= ROW_TWIST; ++r) {
                cells.texts[r] = format_fixed(values[r], 4);
                cells.exact[r] = values[r];
            }
            read.push_back(read_station(cells));
            // The same text typed by hand is raised to the floor.
            cells.exact[ROW_CHORD].reset();
            EXPECT_GE(read_station(cells).chord, aircraft::MIN_STATION_CHORD_M);
        }
        ASSERT_TRUE(apply_station_rows(spec, read));
        EXPECT_EQ(spec, before) << w.span;
        EXPECT_EXACT(spec.tip_chord_m, w.tip);
    }
}

TEST(WingStationApply, DihedralBreakFromTheLargestJump) {
    struct Case {
        std::vector<double> dihedrals;
        double airframe_break;
        double expected;
    };
    const Case cases[] = {
        {{2, 6, 6}, 0.55, 0.0},
        {{2, 2, 6}, 0.55, 0.5},
        {{4, 4, 4}, 0.55, 1.0},
        {{2, 4, 6}, 0.55, 0.0},    // two equal largest jumps: the inner pair decides
        {{3, 10}, 0.55, 0.55},     // root and tip differ: the airframe's break stays
        {{3, 10}, 1.0, 0.0},       // ... unless it lay at the tip: the root then
        {{5, 5}, 0.55, 1.0},       // equal: the inner angle all the way out
    };
    for (const Case& c : cases) {
        aircraft::AircraftSpec spec;
        spec.dihedral_break = c.airframe_break;
        std::vector<StationRow> rows;
        const size_t m = c.dihedrals.size();
        for (size_t i = 0; i < m; ++i) rows.push_back(station(double(i) / (m - 1), 1.0, 0.0, c.dihedrals[i]));
        ASSERT_TRUE(apply_station_rows(spec, rows));
        EXPECT_EXACT(spec.dihedral_break, c.expected) << c.dihedrals.size() << " rows from " << c.dihedrals[0];
        EXPECT_EXACT(spec.dihedral_deg, c.dihedrals.front());
        EXPECT_EXACT(spec.dihedral_outer_deg, c.dihedrals.back());
    }
}

TEST(WingStationApply, SweepIsTheQuarterChordAngle) {
    aircraft::AircraftSpec spec;
    spec.span_m = 10.0;
    // Equal chords: the quarter-chord line runs parallel to the leading edge.
    ASSERT_TRUE(apply_station_rows(spec, {station(0, 1.0, 0.0, 0), station(1, 1.0, 0.5, 0)}));
    EXPECT_NEAR(spec.sweep_deg, std::atan2(0.5, 5.0) / DEG, 1e-12);
    EXPECT_NEAR(spec.sweep_deg, 5.71, 0.005);
    // Chords 1.0 and 0.4: the tip quarter chord lies 0.5 + 0.1 - 0.25 aft.
    ASSERT_TRUE(apply_station_rows(spec, {station(0, 1.0, 0.0, 0), station(1, 0.4, 0.5, 0)}));
    EXPECT_NEAR(spec.sweep_deg, std::atan2(0.35, 5.0) / DEG, 1e-12);
    // Read back, the table shows the set-back it was given.
    EXPECT_NEAR(airframe_station_rows(&spec)[1].leading_edge, 0.5, 1e-12);
    // Leading edges that sweep the quarter-chord line past the airframe's
    // ±89.9° (tan 89.9° = 573 half spans) are refused, the airframe left as
    // it was; just inside it they apply.
    const aircraft::AircraftSpec applied = spec;
    for (const double setback : {580.0 * 5.0, -580.0 * 5.0}) {
        EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] {
                      apply_station_rows(spec, {station(0, 1.0, 0.0, 0), station(1, 1.0, setback, 0)});
                  }).rfind("前縁の位置から求めた1/4翼弦線の後退角: 機体諸元の sweep_deg の値 ", 0),
                  0u)
            << setback;
        EXPECT_EQ(spec, applied);
    }
    ASSERT_TRUE(apply_station_rows(spec, {station(0, 1.0, 0.0, 0), station(1, 1.0, 570.0 * 5.0, 0)}));
    EXPECT_NEAR(spec.sweep_deg, std::atan(570.0) / DEG, 1e-9);
    // No span: half span 1e-6 m, where any set-back is past the range and a
    // straight quarter-chord line applies.
    spec.span_m = 0.0;
    EXPECT_THROW(apply_station_rows(spec, {station(0, 1.0, 0.0, 0), station(1, 1.0, 0.5, 0)}), InvalidValue);
    ASSERT_TRUE(apply_station_rows(spec, {station(0, 1.0, 0.0, 0), station(1, 1.0, 0.0, 0)}));
    EXPECT_EXACT(spec.sweep_deg, 0.0);
}

TEST(WingStationApply, OnStationsOnlyAndTheirOrder) {
    aircraft::AircraftSpec spec;
    const aircraft::AircraftSpec before = spec;
    EXPECT_FALSE(apply_station_rows(spec, {station(0, 1, 0, 1), station(1, 1, 0, 1, 0, false)}));
    EXPECT_EQ(spec, before);

    // Root switched off; the others given out of order.
    std::vector<StationRow> rows{station(1.0, 0.5, 0.3, 7, -3), station(0.0, 2.0, 0.0, 1, 0, false),
                                 station(0.2, 1.2, 0.1, 5, -1)};
    rows[0].airfoil = 9;
    ASSERT_TRUE(apply_station_rows(spec, rows));
    const auto stations = spec.planform_stations();
    ASSERT_EQ(stations.size(), 2U);
    EXPECT_EQ(stations[0], (aircraft::PlanformStation{0.0, 1.2, 0}));
    EXPECT_EQ(stations[1], (aircraft::PlanformStation{1.0, 0.5, 9}));
    EXPECT_EXACT(spec.dihedral_deg, 5.0);
    EXPECT_EXACT(spec.dihedral_outer_deg, 7.0);
    EXPECT_EXACT(spec.twist_deg, -3.0);
}

TEST(WingStationApply, TwoOnStationsAtOnePlaceAreRefused) {
    // A break typed on the root, the tip or another break is a stage of no
    // width: written, the airframe's root chord was 1.2 while its wing began
    // at 0.3 (and the area was that of the narrow root).
    struct Case {
        const char* what;
        double span;
        double eta;
        bool on;
        bool refused;
    };
    for (const Case c : {Case{"on the root", 10.0, 0.0, true, true}, {"on the tip", 10.0, 1.0, true, true},
                         {"on the other break", 10.0, 0.5, true, true}, {"0.2 mm from it", 10.0, 0.50004, true, true},
                         {"joined by the stored decimals on a wing of no span", 0.0, 0.5 + 2e-10, true, true},
                         // Four stored decimals joined these 0.8 mm (every analysis refused the table).
                         {"0.8 mm from it on a 40 m span", 40.0, 0.49996, true, false},
                         {"1 cm from the root", 10.0, 0.002, true, false},
                         {"on the root, switched off", 10.0, 0.0, false, false}}) {
        aircraft::AircraftSpec spec;
        spec.span_m = c.span;
        const aircraft::AircraftSpec before = spec;
        const std::vector<StationRow> rows{station(0, 1.2, 0, 2), station(c.eta, 0.3, 0, 2, 0, c.on),
                                           station(0.5, 0.9, 0, 2), station(1, 0.5, 0, 2)};
        if (c.refused) {
            EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { apply_station_rows(spec, rows); }),
                      aircraft::STATION_ON_ANOTHER)
                << c.what;
            EXPECT_EQ(spec, before) << c.what;
        } else {
            ASSERT_TRUE(apply_station_rows(spec, rows)) << c.what;
            EXPECT_DOUBLE_EQ(spec.chord_at(0.0), spec.root_chord_m) << c.what;
            EXPECT_DOUBLE_EQ(spec.chord_at(1.0), spec.tip_chord_m) << c.what;
            const std::vector<aircraft::PlanformStation> stored = spec.planform_stations();
            for (size_t k = 1; k < stored.size(); ++k) EXPECT_GT(stored[k].s, stored[k - 1].s) << c.what;
        }
    }
}

// ------------------------------------------------------------ previews

TEST(WingStationShape, LinearBetweenStationsHeldBeyond) {
    const std::vector<StationRow> rows{station(0.2, 1.0, 0.0, 0), station(0.6, 0.6, 0.4, 0), station(0.6, 0.5, 0.5, 0),
                                       station(0.8, 0.4, 0.6, 0)};
    EXPECT_EXACT(station_shape(rows, 0.0).chord, 1.0);
    EXPECT_EXACT(station_shape(rows, 1.0).leading_edge, 0.6);
    EXPECT_NEAR(station_shape(rows, 0.4).chord, 0.8, 1e-12);
    EXPECT_NEAR(station_shape(rows, 0.4).leading_edge, 0.2, 1e-12);
    EXPECT_NEAR(station_shape(rows, 0.7).chord, 0.45, 1e-12);
}

TEST(WingStationShape, DihedralHeights) {
    // Root 2° (unused with breaks), 5° up to 0.6, 8° beyond.
    std::vector<StationRow> rows{station(0, 1, 0, 2), station(0.6, 1, 0, 5), station(1, 1, 0, 8)};
    const double tip = 0.6 * std::tan(5 * DEG) + 0.4 * std::tan(8 * DEG);
    EXPECT_NEAR(dihedral_height(rows, 1.0), tip, 1e-15);
    EXPECT_EQ(format_fixed(dihedral_height(rows, 1.0), 3), "0.109");
    EXPECT_EXACT(dihedral_height(rows, 0.0), 0.0);
    EXPECT_NEAR(dihedral_height(rows, 3.0), tip, 1e-15);
    EXPECT_EXACT(segment_dihedral(rows, 1), 5.0);

    // A duplicate station inside changes nothing.
    std::vector<StationRow> doubled{rows[0], rows[1], station(0.6, 1, 0, 5), rows[2]};
    EXPECT_NEAR(dihedral_height(doubled, 1.0), tip, 1e-15);

    // Root and tip alone: the root's angle for the whole half wing.
    const std::vector<StationRow> two{station(0, 1, 0, 5), station(1, 1, 0, 9)};
    EXPECT_EXACT(segment_dihedral(two, 1), 5.0);
    EXPECT_NEAR(dihedral_height(two, 0.5), 0.5 * std::tan(5 * DEG), 1e-15);
}

TEST(WingStationShape, DihedralStagesRiseAsTheWingWrittenBack) {
    // The previews draw dihedral_height over dihedral_stages; the airframe
    // that apply_station_rows writes from the same table rises by
    // aircraft::dihedral_rise. Root and tip alone with two angles used to be
    // drawn at the root's angle throughout: the glider's tip at 0.052 of the
    // half span where its wing rises 0.108.
    struct Case {
        const char* name;
        aircraft::AircraftSpec airframe;
        std::optional<double> tip_dihedral;  // typed into the tip's cell
    };
    aircraft::AircraftSpec one_angle = aircraft::glider_airframe();
    one_angle.dihedral_break = 1.0;
    const Case cases[] = {{"glider", aircraft::glider_airframe(), std::nullopt},
                          {"human-powered", aircraft::human_powered_airframe(), std::nullopt},
                          {"hang glider", aircraft::hang_glider_airframe(), std::nullopt},
                          {"tessaro", aircraft::tessaro_glider_airframe(), std::nullopt},
                          {"default", aircraft::AircraftSpec{}, std::nullopt},
                          {"glider, tip typed 12", aircraft::glider_airframe(), 12.0},
                          {"one angle, tip typed 9 (break to the root)", one_angle, 9.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StationRow> rows = airframe_station_rows(&c.airframe);
        if (c.tip_dihedral) rows.back().dihedral = *c.tip_dihedral;
        const std::vector<StationRow> stages = dihedral_stages(enabled_sorted(rows), airframe_dihedral(c.airframe));
        aircraft::AircraftSpec written = c.airframe;
        ASSERT_TRUE(apply_station_rows(written, rows));
        const double half = table_half_span(written);
        for (double eta : {0.0, 0.2, 0.55, 0.6, 0.8, 1.0}) {
            EXPECT_NEAR(dihedral_height(stages, eta) * half,
                        aircraft::dihedral_rise(eta * half, half, written.dihedral_deg, written.dihedral_outer_deg,
                                                written.dihedral_break),
                        1e-12 * half)
                << "eta " << eta;
        }
    }
    // The glider's two stages: 3° to 0.55, 10° beyond.
    const aircraft::AircraftSpec glider = aircraft::glider_airframe();
    const auto stages = dihedral_stages(airframe_station_rows(&glider), airframe_dihedral(glider));
    ASSERT_EQ(stages.size(), 3U);
    EXPECT_EXACT(segment_dihedral(stages, 1), 3.0);
    EXPECT_EXACT(segment_dihedral(stages, 2), 10.0);
    EXPECT_EQ(format_fixed(dihedral_height(stages, 1.0), 3), "0.108");

    // Without an airframe the stations are the stages; a wing of one angle
    // is its root and tip.
    const std::vector<StationRow> two{station(0, 1, 0, 5), station(1, 1, 0, 9)};
    EXPECT_EQ(dihedral_stages(two, std::nullopt), two);
    const std::vector<StationRow> flat{station(0, 1, 0, 5), station(1, 1, 0, 5)};
    EXPECT_EQ(dihedral_stages(flat, AirframeDihedral{5, 5, 0.5}), flat);
    const std::vector<StationRow> three{station(0, 1, 0, 2), station(0.6, 1, 0, 5), station(1, 1, 0, 8)};
    EXPECT_EQ(dihedral_stages(three, std::nullopt), three);
}

TEST(WingStationShape, DihedralStagesOfBreakStationsRiseAsTheWingWrittenBack) {
    // Three or more stations: the airframe keeps its break inside the panel
    // of the largest jump while the end angles are its own, and a table of
    // one angle keeps it too. The front views must rise as that airframe
    // does, not as the stations alone (0 / 0.4 / 1 at 4° / 4° / 10° with the
    // break at 0.55: the wing's tip at 0.55 tan 4° + 0.45 tan 10° = 0.118,
    // the stations' at 0.4 tan 4° + 0.6 tan 10° = 0.134).
    struct Case {
        std::vector<double> etas, angles;
        double inner, outer, brk;  // the airframe's before the write-back
        double tip_rise;           // worked by hand, fraction of the half span
    };
    const double t = DEG;
    const Case cases[] = {
        {{0, 0.4, 1}, {4, 4, 10}, 4, 10, 0.55, 0.55 * std::tan(4 * t) + 0.45 * std::tan(10 * t)},
        {{0, 0.4, 1}, {4, 4, 10}, 3, 10, 0.55, 0.4 * std::tan(4 * t) + 0.6 * std::tan(10 * t)},
        {{0, 0.4, 1}, {4, 4, 10}, 4, 10, 1.0, 0.4 * std::tan(4 * t) + 0.6 * std::tan(10 * t)},
        {{0, 0.3, 0.7, 1}, {2, 2, 8, 8}, 2, 8, 0.5, 0.5 * std::tan(2 * t) + 0.5 * std::tan(8 * t)},
        {{0, 0.5, 1}, {2, 6, 6}, 2, 6, 0.3, 0.3 * std::tan(2 * t) + 0.7 * std::tan(6 * t)},
        {{0, 0.5, 1}, {2, 2, 6}, 2, 6, 0.5, 0.5 * std::tan(2 * t) + 0.5 * std::tan(6 * t)},
        {{0, 0.5, 1}, {2, 4, 6}, 2, 6, 0.3, 0.3 * std::tan(2 * t) + 0.7 * std::tan(6 * t)},
        {{0, 0.5, 1}, {3, 3, 3}, 3, 3, 0.4, std::tan(3 * t)},
        {{0, 0.5, 1}, {3, 3, 3}, 3, 7, 1.0, std::tan(3 * t)},
    };
    for (const Case& c : cases) {
        std::vector<StationRow> rows;
        for (size_t i = 0; i < c.etas.size(); ++i) rows.push_back(station(c.etas[i], 1.0, 0.0, c.angles[i]));
        aircraft::AircraftSpec written;
        written.dihedral_deg = c.inner;
        written.dihedral_outer_deg = c.outer;
        written.dihedral_break = c.brk;
        SCOPED_TRACE(::testing::Message() << c.angles.size() << " stations from " << c.angles[0] << "° to "
                                          << c.angles.back() << "°, airframe " << c.inner << "° / " << c.outer
                                          << "° at " << c.brk);
        const std::vector<StationRow> stages = dihedral_stages(rows, airframe_dihedral(written));
        ASSERT_TRUE(apply_station_rows(written, rows));
        const double half = table_half_span(written);
        EXPECT_NEAR(aircraft::dihedral_rise(half, half, written.dihedral_deg, written.dihedral_outer_deg,
                                            written.dihedral_break) / half,
                    c.tip_rise, 1e-12);
        for (double eta : {0.0, 0.2, 0.35, 0.45, 0.55, 0.6, 0.8, 1.0}) {
            EXPECT_NEAR(dihedral_height(stages, eta) * half,
                        aircraft::dihedral_rise(eta * half, half, written.dihedral_deg, written.dihedral_outer_deg,
                                                written.dihedral_break),
                        1e-12 * half)
                << "eta " << eta;
        }
    }
    // The first: 4° out to the airframe's 0.55, 10° beyond, drawn and
    // captioned as two stages.
    const std::vector<StationRow> first{station(0, 1, 0, 4), station(0.4, 1, 0, 4), station(1, 1, 0, 10)};
    const auto stages = dihedral_stages(first, AirframeDihedral{4, 10, 0.55});
    ASSERT_EQ(stages.size(), 3U);
    EXPECT_EXACT(stages[1].eta, 0.55);
    EXPECT_EXACT(segment_dihedral(stages, 1), 4.0);
    EXPECT_EXACT(segment_dihedral(stages, 2), 10.0);
    EXPECT_EQ(format_fixed(dihedral_height(stages, 1.0), 3), "0.118");
}

TEST(WingStationShape, PanelAnglesTheAirframeCannotHold) {
    // The airframe holds two angles and one break. 0 / 0.5 / 1 at 2° / 4° / 6°
    // (panels 4° then 6°) is written as 6° over the whole half wing: the tip
    // rises tan 6° = 0.105 of the half span where the table's panels give
    // 0.5 tan 4° + 0.5 tan 6° = 0.088, and the typed 4° is gone.
    struct Case {
        const char* name;
        std::vector<double> etas, angles;
        AirframeDihedral airframe;
        std::optional<size_t> lost;  // the first panel whose angle is not written, by hand
    };
    const Case cases[] = {
        {"2/4/6, break to the root", {0, 0.5, 1}, {2, 4, 6}, {3, 10, 0.55}, 1},
        {"2/4/6 over 2/6 at 0.3: 2° to 0.3, 6° beyond", {0, 0.5, 1}, {2, 4, 6}, {2, 6, 0.3}, 1},
        {"3/3/6/9: the 6° becomes 9°", {0, 0.3, 0.6, 1}, {3, 3, 6, 9}, {3, 10, 0.55}, 2},
        {"2/2/4/6 over 2/6 at 0.45", {0, 0.3, 0.6, 1}, {2, 2, 4, 6}, {2, 6, 0.45}, 2},
        {"2/2/6", {0, 0.5, 1}, {2, 2, 6}, {3, 10, 0.55}, std::nullopt},
        {"2/6/6 (the root's angle is no panel's)", {0, 0.5, 1}, {2, 6, 6}, {3, 10, 0.55}, std::nullopt},
        {"4/4/10 over 4/10 at 0.55, break kept inside", {0, 0.4, 1}, {4, 4, 10}, {4, 10, 0.55}, std::nullopt},
        {"2/2/8/8 over 2/8 at 0.5", {0, 0.3, 0.7, 1}, {2, 2, 8, 8}, {2, 8, 0.5}, std::nullopt},
        {"one angle", {0, 0.5, 1}, {3, 3, 3}, {3, 7, 1.0}, std::nullopt},
        {"root and tip are no panels here", {0, 1}, {3, 10}, {3, 10, 1.0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StationRow> rows;
        for (size_t i = 0; i < c.etas.size(); ++i) rows.push_back(station(c.etas[i], 1.0, 0.0, c.angles[i]));
        EXPECT_EQ(unheld_dihedral_panel(rows, c.airframe), c.lost);
    }
    // The first case's rises, and an OFF station's angle is no panel's.
    std::vector<StationRow> rows{station(0, 1, 0, 2), station(0.5, 1, 0, 4), station(1, 1, 0, 6)};
    EXPECT_NEAR(dihedral_height(rows, 1.0), 0.5 * std::tan(4 * DEG) + 0.5 * std::tan(6 * DEG), 1e-15);
    EXPECT_NEAR(dihedral_height(dihedral_stages(rows, AirframeDihedral{3, 10, 0.55}), 1.0), std::tan(6 * DEG), 1e-15);
    rows[1].enabled = false;
    EXPECT_EQ(unheld_dihedral_panel(rows, {3, 10, 0.55}), std::nullopt);

    // The stations an airframe shows are held: writing back an unedited
    // table loses no angle.
    aircraft::AircraftSpec one_angle = aircraft::glider_airframe();
    one_angle.dihedral_break = 1.0;
    for (const aircraft::AircraftSpec& a : {aircraft::glider_airframe(), aircraft::human_powered_airframe(),
                                            aircraft::hang_glider_airframe(), aircraft::tessaro_glider_airframe(),
                                            aircraft::AircraftSpec{}, one_angle}) {
        EXPECT_EQ(unheld_dihedral_panel(airframe_station_rows(&a), airframe_dihedral(a)), std::nullopt) << a.label;
    }
}

TEST(WingStationShape, RootAnglesTheWrittenWingDoesNotHave) {
    // Root and tip over an airframe of one angle, its break at the tip, give
    // the tip's angle to the whole half wing: a root typed at 5° over a 3°
    // wing leaves it at 3° from root to tip, the 5° nowhere. Beyond two
    // stations the root ends no panel.
    struct Case {
        const char* name;
        std::vector<double> etas, angles;
        AirframeDihedral airframe;
        std::optional<double> lost;  // by hand
    };
    const Case cases[] = {
        {"5/3 over 3° to the tip", {0, 1}, {5, 3}, {3, 3, 1.0}, 5},
        {"5/7 over 3/10 broken at the tip", {0, 1}, {5, 7}, {3, 10, 1.0}, 5},
        {"5/10 over 3/10 broken at the root", {0, 1}, {5, 10}, {3, 10, 0.0}, 5},
        {"2/6/6 over 6°", {0, 0.5, 1}, {2, 6, 6}, {6, 6, 1.0}, 2},
        {"2/6/6 over 3/10 at 0.55", {0, 0.5, 1}, {2, 6, 6}, {3, 10, 0.55}, 2},
        {"4/6/6 over 2/6 at 0.3 (the inner 2° inside the first panel)", {0, 0.5, 1}, {4, 6, 6}, {2, 6, 0.3}, 4},
        // Kept: written as the inner angle, or the tip's.
        {"5/3 over 3/3 at 0.55: 5° to the break", {0, 1}, {5, 3}, {3, 3, 0.55}, std::nullopt},
        {"5/5 over 3° to the tip", {0, 1}, {5, 5}, {3, 3, 1.0}, std::nullopt},
        {"5/5/8 over 3/10 at 0.55", {0, 0.5, 1}, {5, 5, 8}, {3, 10, 0.55}, std::nullopt},
        // The airframe's own inner angle is shown at the root, not typed there.
        {"3/7 over 3/10 broken at the tip", {0, 1}, {3, 7}, {3, 10, 1.0}, std::nullopt},
        {"3/7 over 3/10 broken at the root", {0, 1}, {3, 7}, {3, 10, 0.0}, std::nullopt},
        {"4/6/6 over 4/10 at 0.55", {0, 0.5, 1}, {4, 6, 6}, {4, 10, 0.55}, std::nullopt},
        // Moved into the first panel: that panel's angle is the one lost.
        {"0/3/10 over 3/10 at 0.55", {0, 0.5, 1}, {0, 3, 10}, {3, 10, 0.55}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StationRow> rows;
        for (size_t i = 0; i < c.etas.size(); ++i) rows.push_back(station(c.etas[i], 1.0, 0.0, c.angles[i]));
        const std::optional<double> lost = unheld_root_dihedral(rows, c.airframe);
        ASSERT_EQ(lost.has_value(), c.lost.has_value());
        // The typed angle itself; the whole half wing rises at the tip's.
        if (c.lost) {
            EXPECT_EXACT(*lost, *c.lost);
            EXPECT_NEAR(dihedral_height(dihedral_stages(enabled_sorted(rows), c.airframe), 1.0),
                        std::tan(c.angles.back() * DEG), 1e-15);
        }
    }
    EXPECT_EQ(unheld_dihedral_panel({station(0, 1, 0, 0), station(0.5, 1, 0, 3), station(1, 1, 0, 10)}, {3, 10, 0.55}), 1U);
    // An OFF root leaves the first ON station the root.
    EXPECT_FALSE(unheld_root_dihedral({station(0, 1, 0, 5, 0, false), station(0.5, 1, 0, 3), station(1, 1, 0, 3)},
                                      {3, 3, 1.0}));

    // Writing back an unedited table loses no root angle.
    aircraft::AircraftSpec at_tip = aircraft::glider_airframe();
    at_tip.dihedral_break = 1.0;
    aircraft::AircraftSpec at_root = aircraft::glider_airframe();
    at_root.dihedral_break = 0.0;
    aircraft::AircraftSpec stations_at_root = aircraft::hang_glider_airframe();
    stations_at_root.dihedral_outer_deg = 8.0;
    stations_at_root.dihedral_break = 0.0;
    for (const aircraft::AircraftSpec& a : {aircraft::glider_airframe(), aircraft::human_powered_airframe(),
                                            aircraft::hang_glider_airframe(), aircraft::tessaro_glider_airframe(),
                                            aircraft::AircraftSpec{}, at_tip, at_root, stations_at_root}) {
        EXPECT_FALSE(unheld_root_dihedral(airframe_station_rows(&a), airframe_dihedral(a))) << a.label;
    }
}

TEST(WingStationShape, SortingKeepsTheOrderOfEqualRatios) {
    std::vector<StationRow> rows{station(0.5, 1, 0, 1), station(0, 1, 0, 2), station(0.5, 1, 0, 3),
                                 station(0.3, 1, 0, 4, 0, false)};
    const auto on = enabled_sorted(rows);
    ASSERT_EQ(on.size(), 3U);
    EXPECT_EXACT(on[0].dihedral, 2.0);
    EXPECT_EXACT(on[1].dihedral, 1.0);
    EXPECT_EXACT(on[2].dihedral, 3.0);
}

// ------------------------------------------------------------ names

TEST(WingStationNames, UnusedName) {
    std::set<std::string> store{"機体", "機体 2", "Glider"};
    auto taken = [&store](const std::string& name) { return store.count(name) > 0; };
    EXPECT_EQ(unused_name(taken, "機体"), "機体 3");
    EXPECT_EQ(unused_name(taken, ""), "機体 3");
    EXPECT_EQ(unused_name(taken, " \u3000 "), "機体 3");
    EXPECT_EQ(unused_name(taken, "  Glider "), "Glider 2");
    EXPECT_EQ(unused_name(taken, " 新機体 "), "新機体");
    for (int n = 3; n <= 99; ++n) store.insert("機体 " + std::to_string(n));
    EXPECT_EQ(unused_name(taken, "機体"), "機体");
}

}  // namespace
}  // namespace halvane::wing
