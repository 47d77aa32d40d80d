// What the fairing window works out without painting: airframe outlines of
// the side view, lettered stations, drag limits, graph ranges, output
// sections, table reading and the CSV file; and a faired body of revolution
// checked against the closed-form spheroid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/fairing_distribution.h"
#include "aircraft/fairing_output.h"
#include "common/errors.h"
#include "common/json_text.h"
#include "common/text.h"
#include "support/failing_saves.h"
#include "support/test_support.h"

namespace halvane::fairing {
namespace {

using aircraft::AircraftSpec;

FairingStation station(double x, double a, double bu = 0.1, double bl = 0.1, double z0 = 0.0) {
    FairingStation s;
    s.x = x;
    s.params.a = a;
    s.params.bu = bu;
    s.params.bl = bl;
    s.params.z0 = z0;
    return s;
}

std::vector<std::string> names(const std::vector<AirframeOutline>& outlines) {
    std::vector<std::string> out;
    for (const auto& o : outlines) out.push_back(o.name);
    return out;
}

TEST(FairingOutlines, PartsFollowTheirSizes) {
    const std::string wing = "主翼断面", tail = "水平尾翼", fin = "垂直尾翼";
    struct Case {
        const char* what;
        void (*change)(AircraftSpec&);
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"whole", [](AircraftSpec&) {}, {wing, tail, fin}},
        {"no span", [](AircraftSpec& s) { s.span_m = 0; }, {tail, fin}},
        {"no tail chord", [](AircraftSpec& s) { s.tail_chord_m = 0; }, {wing, fin}},
        {"no fin", [](AircraftSpec& s) { s.fin_height_m = 0; }, {wing, tail}},
        {"hang glider", [](AircraftSpec& s) { s.model_style = aircraft::STYLE_HANG_GLIDER; }, {}},
    };
    for (const Case& c : cases) {
        AircraftSpec spec;
        c.change(spec);
        std::vector<AirframeOutline> out;
        append_airframe_outlines(spec, out);
        EXPECT_EQ(names(out), c.expected) << c.what;
    }
}

TEST(FairingOutlines, WingAndFinGeometry) {
    AircraftSpec spec;
    spec.root_chord_m = 1.0;
    spec.wing_z_m = spec.nose_z();  // root quarter chord at the nose
    std::vector<AirframeOutline> out;
    append_airframe_outlines(spec, out);
    ASSERT_EQ(out.size(), 3u);
    const Ring& w = out[0].points;
    EXPECT_NEAR(w.col(0).minCoeff(), -0.25, 1e-9);
    EXPECT_NEAR(w.col(0).maxCoeff(), 0.75, 1e-9);
    const Ring& f = out[2].points;
    ASSERT_EQ(f.rows(), 5);
    EXPECT_EXACT(f.row(0), f.row(4));
    // Root quarter chord 0.7 chords before the tail end, tip swept back 22 degrees.
    const double xr = spec.tail_z() - 0.7 * spec.fin_chord_m - spec.nose_z();
    EXPECT_NEAR(f(0, 0), xr - 0.25 * spec.fin_chord_m, 1e-12);
    EXPECT_NEAR(f(1, 0) - f(0, 0), spec.fin_height_m * std::tan(22.0 * std::numbers::pi / 180) +
                                       0.25 * spec.fin_chord_m * (1 - 0.55), 1e-12);
    EXPECT_NEAR(f(1, 1) - f(0, 1), spec.fin_height_m, 1e-12);
}

// The airframes the side view is checked on: the bare default, both presets,
// and a wing raised on its seat over a spine that arches up and aside.
std::vector<std::pair<const char*, AircraftSpec>> side_view_airframes() {
    AircraftSpec arched = aircraft::glider_airframe();
    arched.wing_y_offset_m = 0.12;
    arched.set_fuselage_spine_stations({{0.0, 0.0, 0.0}, {0.5, 0.03, 0.15}, {1.0, 0.06, 0.4}});
    return {{"default", AircraftSpec{}},
            {"glider", aircraft::glider_airframe()},
            {"human-powered", aircraft::human_powered_airframe()},
            {"arched spine", arched}};
}

// The height of the spine at a distance x from the nose: the fitted stations
// are sections about it, so a part rooted there stands that much lower in
// the side view.
double spine_height(const AircraftSpec& spec, double x) {
    return spec.spine_offset_at(x / spec.fuselage_len_m).second;
}

// The tail's root section and the fin's side stand on the planforms the loft
// is built on: leading edge a quarter root chord ahead of the root quarter
// chord, trailing edge three quarters behind, at the root's height above the
// spine there; the fin's tip one height up and swept back along the
// quarter-chord line.
TEST(FairingOutlines, TailAndFinStandOnTheLoftsPlanforms) {
    for (const auto& [what, spec] : side_view_airframes()) {
        SCOPED_TRACE(what);
        std::vector<AirframeOutline> out;
        append_airframe_outlines(spec, out);
        ASSERT_EQ(names(out), (std::vector<std::string>{"主翼断面", "水平尾翼", "垂直尾翼"}));
        const double nose = spec.nose_z();

        const aircraft::TailPlanform tail = aircraft::h_tail_planform(spec);
        const Ring& t = out[1].points;
        Eigen::Index lead = 0;
        t.col(0).minCoeff(&lead);
        const double tail_x = tail.root_quarter_chord.z() - nose;
        EXPECT_NEAR(t(lead, 0), tail_x - 0.25 * tail.root_chord_m, 1e-9);
        EXPECT_NEAR(t(lead, 1), tail.root_quarter_chord.y() - spine_height(spec, tail_x), 1e-9);
        EXPECT_NEAR(t.col(0).maxCoeff(), tail_x + 0.75 * tail.root_chord_m, 1e-9);

        const aircraft::TailPlanform fin = aircraft::fin_planform(spec);
        const Ring& f = out[2].points;
        ASSERT_EQ(f.rows(), 5);
        const double fin_x = fin.root_quarter_chord.z() - nose;
        const double base = fin.root_quarter_chord.y() - spine_height(spec, fin_x);
        const double tip_x = fin_x + fin.span_m * std::tan(fin.sweep_deg * std::numbers::pi / 180.0);
        const Eigen::Vector2d corners[] = {{fin_x - 0.25 * fin.root_chord_m, base},
                                           {tip_x - 0.25 * fin.tip_chord_m, base + fin.span_m},
                                           {tip_x + 0.75 * fin.tip_chord_m, base + fin.span_m},
                                           {fin_x + 0.75 * fin.root_chord_m, base}};
        for (int k = 0; k < 4; ++k) EXPECT_NEAR((f.row(k).transpose() - corners[k]).norm(), 0.0, 1e-9) << k;
    }
}

// Lifting the whole spine lifts the lofted airframe as one piece, every part
// with the body, and leaves the fitted sections as they are: the outlines
// drawn over them must not move either (they once rose with the spine and
// stood off the body by its height).
TEST(FairingOutlines, StayOverTheBodyWhenTheSpineIsLifted) {
    for (auto [what, spec] : side_view_airframes()) {
        SCOPED_TRACE(what);
        // Stored first, so that both spines carry the same rounding.
        spec.set_fuselage_spine_stations(spec.fuselage_spine_stations());
        AircraftSpec lifted = spec;
        std::vector<aircraft::SpinePoint> spine = spec.fuselage_spine_stations();
        for (auto& point : spine) point.vertical += 0.5;
        lifted.set_fuselage_spine_stations(spine);
        ASSERT_NEAR(aircraft::wing_origin(lifted).y() - aircraft::wing_origin(spec).y(), 0.5, 1e-9);
        std::vector<AirframeOutline> before, after;
        append_airframe_outlines(spec, before);
        append_airframe_outlines(lifted, after);
        ASSERT_EQ(names(after), names(before));
        // The wing's leading edge on its seat: 0.55 fuselage radii and the
        // seat offset above the spine, where the loft puts it.
        const Ring& wing = after[0].points;
        Eigen::Index lead = 0;
        wing.col(0).minCoeff(&lead);
        EXPECT_NEAR(wing(lead, 1), 0.55 * spec.fuselage_radius_m + spec.wing_y_offset_m, 1e-9);
        for (size_t k = 0; k < before.size(); ++k) {
            ASSERT_EQ(after[k].points.rows(), before[k].points.rows());
            EXPECT_NEAR((after[k].points - before[k].points).cwiseAbs().maxCoeff(), 0.0, 1e-9) << before[k].name;
        }
    }
}

std::vector<FairingStation> six_stations() {
    return {station(0, 0.02), station(0.5, 0.2), station(1.5, 0.3), station(2.5, 0.3), station(4.0, 0.15),
            station(5.0, 0.02)};
}

TEST(FairingRepresentatives, AutomaticChoiceAndPicks) {
    struct Case {
        std::map<int, int> picked;
        std::vector<size_t> expected;
    };
    const Case cases[] = {
        {{}, {1, 2, 5}},
        {{{0, 4}}, {2, 4, 5}},
        {{{0, 2}}, {2, 5}},
        {{{0, 9}}, {1, 2, 5}},
        {{{2, -1}}, {1, 2, 5}},
    };
    for (const Case& c : cases) EXPECT_EQ(representatives(six_stations(), 5.0, c.picked), c.expected);
    const auto all = six_stations();
    EXPECT_EQ(representatives({all.begin(), all.begin() + 2}, 5.0, {}), (std::vector<size_t>{0, 1}));
    EXPECT_EQ(representatives({all.begin(), all.begin() + 3}, 5.0, {}), (std::vector<size_t>{0, 1, 2}));
    EXPECT_TRUE(representatives({}, 5.0, {}).empty());
}

TEST(FairingEditLimits, EveryKeyKeepsItsRange) {
    const std::vector<FairingStation> st = {station(0, 0.1), station(2.0, 0.1), station(3.0, 0.1), station(4.0, 0.1),
                                            station(4.1, 0.1)};
    struct Case {
        const char* key;
        double value;
        size_t row;
        double expected;
    };
    const Case cases[] = {
        {"mu", 9.0, 1, 6.0},     {"ml", 0.2, 1, 1.05},  {"nu", -1.0, 1, 0.08}, {"nl", 5.0, 1, 3.0},
        {"nu", 0.7, 1, 0.7},     {"x", 1.0, 2, 2.1},    {"x", 5.0, 2, 3.9},    {"x", 3.3, 2, 3.3},
        {"x", -1.0, 0, 0.0},     {"x", 20.0, 4, 10.0},  {"x", 4.5, 3, 4.0},    {"x", 3.0, 3, 3.1},
        {"bu", -0.5, 1, 0.0001}, {"a", 20.0, 1, 10.0},  {"bl", 0.3, 1, 0.3},   {"z0", 12.0, 1, 10.0},
        {"z0", -12.0, 1, -10.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(limit_edited_value(c.key, c.value, c.row, st, 10.0), c.expected, 1e-12) << c.key << " " << c.value;
    // Neighbours closer than twice the gap: the range never turns inside out.
    const std::vector<FairingStation> close = {station(0, 0.1), station(2.0, 0.1), station(2.05, 0.1), station(2.1, 0.1)};
    EXPECT_NEAR(limit_edited_value("x", 1.0, 2, close, 10.0), 2.0, 1e-12);
    EXPECT_NEAR(limit_edited_value("x", 3.0, 2, close, 10.0), 2.1, 1e-12);
    EXPECT_NEAR(limit_edited_value("x", 2.07, 2, close, 10.0), 2.07, 1e-12);
    // Closer than the gap itself: the station stays between them all the same.
    const std::vector<FairingStation> closer = {station(0, 0.1), station(2.0, 0.1), station(2.02, 0.1),
                                                station(2.04, 0.1), station(5.0, 0.1)};
    EXPECT_NEAR(limit_edited_value("x", 1.0, 2, closer, 10.0), 2.0, 1e-12);
    EXPECT_NEAR(limit_edited_value("x", 3.0, 2, closer, 10.0), 2.04, 1e-12);
    EXPECT_NEAR(limit_edited_value("x", 2.03, 2, closer, 10.0), 2.03, 1e-12);
}

TEST(FairingGraphs, WorkedRangesAndDigits) {
    struct Case {
        std::vector<double> values;
        const char* key;
        double lo, hi;
        int digits;
    };
    const Case cases[] = {
        {{0.3, 0.3}, "z0", 0.232, 0.368, 3},
        {{2.0, 2.0, 2.0}, "mu", 1.66, 2.34, 2},
        {{0.40, 0.45, 0.51}, "nu", 0.3802, 0.5298, 3},
        {{}, "mu", -0.18, 1.18, 2},
    };
    for (const Case& c : cases) {
        const GraphRange r = graph_range(c.values, c.key);
        EXPECT_NEAR(r.lo, c.lo, 1e-12) << c.key;
        EXPECT_NEAR(r.hi, c.hi, 1e-12) << c.key;
        EXPECT_EQ(r.digits(), c.digits) << c.key;
    }
}

TEST(FairingOutputs, PositionsMarksSummaryAndRows) {
    const std::vector<FairingStation> two = {station(0.3, 0.1), station(5.1, 0.2)};
    const std::vector<double> xs = output_positions(two, 13);
    ASSERT_EQ(xs.size(), 13u);
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], 0.3 + 0.4 * static_cast<double>(i), 1e-12);
    EXPECT_EXACT(xs.back(), 5.1);
    const std::vector<double> three = output_positions(two, 3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EXACT(three[0], 0.3);
    EXPECT_NEAR(three[1], 2.7, 1e-15);
    EXPECT_EXACT(three[2], 5.1);
    // Without a station there is no span to fill (and nothing to read x from).
    EXPECT_TRUE(output_positions({}, 13).empty());

    EXPECT_EQ(marked_stations(2), (std::vector<size_t>{0, 1}));
    EXPECT_EQ(marked_stations(3), (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(marked_stations(4), (std::vector<size_t>{0, 2, 3}));
    EXPECT_EQ(marked_stations(15), (std::vector<size_t>{0, 7, 14}));

    // The largest height is that of one station, not the largest bu plus the largest bl.
    const FairingSummary s = summary({station(0, 0.3, 0.5, 0.1), station(1, 0.2, 0.2, 0.45)});
    EXPECT_EXACT(s.a_max, 0.3);
    EXPECT_NEAR(s.h_max, 0.65, 1e-12);

    const Ring ring = section_points(0.1, 0.1, 2, 0.5, 0.1, 2, 0.5, 0.0, 5);
    const auto rows = fuselage_rows({{-0.5, ring}, {0.4, ring}, {3.6, ring}, {5.0, ring}}, 4.0);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EXACT(rows[0].t, 0.0);
    EXPECT_NEAR(rows[1].t, 0.1, 1e-15);
    EXPECT_NEAR(rows[2].t, 0.9, 1e-15);
    EXPECT_EXACT(rows[3].t, 1.0);
    EXPECT_EXACT(rows[1].outline, ring);
}

TEST(FairingTable, CellNumbers) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {" 0.25 ", 0.25},
        {"2.5e-1", 0.25},
        {"-1.5", -1.5},
        {"\u3000３\u3000", 3.0},     // ideographic blanks, a full-width digit
        {"１２.５", 12.5},
        {"1,5", std::nullopt},
        {"", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1e999", std::nullopt},
        {"0x10", std::nullopt},
        {"1.0x", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EXACT(read_cell_number(c.text), c.expected) << c.text;
    testing::DecimalCommaLocale comma;
    EXPECT_EXACT(read_cell_number("0.5"), 0.5);
}

TEST(FairingTable, UnreadableRowsAreLeftOutAndTheirRowsRemembered) {
    auto row = [](std::vector<std::string> texts) {
        TableRow r;
        for (size_t c = 0; c < texts.size(); ++c) r[c] = texts[c];
        return r;
    };
    const std::vector<std::string> full = {"0.100", "0.2000", "0.3000", "0.1000", "0.0500", "2.500", "0.400", "2.000",
                                           "0.500"};
    std::vector<std::string> bad = full;
    bad[5] = "nan";
    TableRow sparse = row(full);
    sparse[4].reset();  // a cell without an item counts as 0
    const TableReading read = read_table({row(full), row(bad), sparse});
    ASSERT_EQ(read.stations.size(), 2u);
    EXPECT_EQ(read.rows, (std::vector<int>{0, 2}));
    const SectionParams& p = read.stations[0].params;
    EXPECT_EXACT(read.stations[0].x, 0.1);
    EXPECT_EXACT(p.a, 0.2);
    EXPECT_EXACT(p.bu, 0.3);
    EXPECT_EXACT(p.bl, 0.1);
    EXPECT_EXACT(p.z0, 0.05);
    EXPECT_EXACT(p.mu, 2.5);
    EXPECT_EXACT(p.nu, 0.4);
    EXPECT_EXACT(p.ml, 2.0);
    EXPECT_EXACT(p.nl, 0.5);
    EXPECT_EXACT(p.rms, 0.0);
    EXPECT_EXACT(read.stations[1].params.z0, 0.0);
}

// Numbers no fuselage section can have would overflow the interpolation
// between the stations, and the preview and the output sections would then
// fail: their rows are left out like unreadable ones.
TEST(FairingTable, ValuesBeyondAnyFuselageAreLeftOut) {
    auto row = [](const char* x, const char* a, const char* z0) {
        TableRow r;
        const std::vector<std::string> texts = {x, a, "0.3000", "0.1000", z0, "2.500", "0.400", "2.000", "0.500"};
        for (size_t c = 0; c < texts.size(); ++c) r[c] = texts[c];
        return r;
    };
    const TableReading read = read_table({row("0.100", "0.2000", "0.0500"), row("0.500", "1.7e308", "0.0500"),
                                          row("0.900", "0.2000", "1e308"), row("1.300", "0.2000", "-1e308"),
                                          row("1.700", "1000", "-1000"), row("2.100", "0.2000", "0.0500")});
    EXPECT_EQ(read.rows, (std::vector<int>{0, 4, 5}));
    for (const char* kind : {"pchip", "cosine", "linear"}) {
        SCOPED_TRACE(kind);
        std::vector<Section> sections;
        ASSERT_NO_THROW(sections = faired_sections(read.stations, output_positions(read.stations, 13), 33, kind));
        for (const auto& [x, ring] : sections) EXPECT_TRUE(ring.allFinite()) << x;
    }
}

// The sections are made with exponents within their ranges; a table value
// outside them, or a negative size, would be written to the file and marked
// in the figures while the sections stood for another shape.
TEST(FairingTable, CoefficientsOutsideTheirRangesAreLeftOut) {
    const std::vector<std::string> good = {"0.100", "0.2000", "0.3000", "0.1000", "-0.0500", "1.050", "0.080", "6.000",
                                           "3.000"};
    const std::pair<int, const char*> bad[] = {{5, "1.040"}, {5, "0"},     {6, "0.070"}, {6, "-0.5"},  {7, "6.5"},
                                               {8, "3.100"}, {1, "-0.01"}, {2, "-0.2"},  {3, "-1e-4"}, {7, "100"}};
    std::vector<TableRow> rows(1);
    for (size_t c = 0; c < good.size(); ++c) rows[0][c] = good[c];
    for (const auto& [column, text] : bad) {
        rows.push_back(rows[0]);
        rows.back()[column] = std::string(text);
    }
    rows.push_back(rows[0]);
    rows.back()[1] = std::string("0.0000");  // a section closed to a point
    const TableReading read = read_table(rows);
    EXPECT_EQ(read.rows, (std::vector<int>{0, static_cast<int>(rows.size()) - 1}));
}

TEST(FairingCsv, BytesOfTheFile) {
    FairingStation a = station(0.5, 0.25, 0.1, 0.12, -0.02);
    a.params.mu = 2;
    FairingStation b = station(5.1, 0.1);
    const std::vector<FairingStation> st = {a, b};
    const auto sections = faired_sections(st, output_positions(st, 3), OUTPUT_SAMPLES);
    testing::DecimalCommaLocale comma;
    const std::string text = fairing_csv(st, sections);
    ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    const std::vector<std::string> lines = split(text.substr(3), "\r\n");
    ASSERT_EQ(lines.back(), "");  // every row ends with CR LF
    EXPECT_EQ(lines[0], "# 嶋本の機体表面整形法 z/b = [1-(y/a)^m]^n");
    EXPECT_EQ(lines[1], "# 代表断面の係数");
    EXPECT_EQ(lines[2], "x,a,bu,bl,z0,mu,nu,ml,nl");
    EXPECT_EQ(lines[3], "0.5000,0.25000,0.10000,0.12000,-0.02000,2.00000,0.50000,2.00000,0.50000");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "\"# 整形後の断面座標  x[m], y[m], z[m]\"");
    const size_t per_section = static_cast<size_t>(4 * OUTPUT_SAMPLES - 2);
    ASSERT_EQ(lines.size(), 7 + 3 * per_section + 1);
    EXPECT_EQ(lines[7], lines[7 + per_section - 1]);  // the closing point repeats the first
    EXPECT_EQ(lines[7].substr(0, 7), "0.5000,");
    EXPECT_EQ(lines[7 + 2 * per_section].substr(0, 7), "5.1000,");
    EXPECT_EQ(lines[7], "0.5000,0.25000,-0.02000");
    EXPECT_EQ(text.find('\n', 0), text.find("\r\n", 0) + 1);
    EXPECT_EQ(fairing_csv(st, sections), text);
}

TEST(FairingCsv, SavedWholeOrNotAtAll) {
    const std::vector<FairingStation> st = {station(0.3, 0.1), station(5.1, 0.2)};
    const auto sections = faired_sections(st, output_positions(st, 13), OUTPUT_SAMPLES);
    testing::TempDir dir;
    const auto path = dir / "surface_fairing.csv";
    {
        std::ofstream old(path, std::ios::binary);
        old << "old bytes";
    }
    for (testing::SaveFault fault : testing::ALL_SAVE_FAULTS) {
        testing::FailingSaves failing(fault);
        EXPECT_THROW(save_fairing_csv(path, st, sections), Error) << testing::fault_name(fault);
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old bytes");
    }
    save_fairing_csv(path, st, sections);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), fairing_csv(st, sections));
}

TEST(FairingFit, RefusedRingsAreCounted) {
    AircraftSpec spec;
    std::vector<aircraft::FuselageSection> rows;
    for (int i = 0; i < 9; ++i) {
        const double r = 0.1 + 0.02 * i;
        rows.push_back({i / 8.0, section_points(r, r, 2, 0.5, r, 2, 0.5, 0.0, 9)});
    }
    // Two points and the first again: a line, no section.
    Ring line(3, 2);
    line << rows[4].outline.topRows(2), rows[4].outline.row(0);
    rows[4].outline = line;
    spec.set_fuselage_stations(rows);
    const FuselageFit fit = fit_fuselage(spec);
    EXPECT_EQ(fit.stations.size(), 8u);
    EXPECT_EQ(fit.refused, 1);
    EXPECT_NEAR(fit.stations[1].x, spec.fuselage_len_m / 8, 1e-3);
    EXPECT_NEAR(fit.stations[1].params.a, 0.12, 1e-5);

    AircraftSpec plain;  // no sections of its own: the default ones are stored first
    const FuselageFit seeded = fit_fuselage(plain);
    EXPECT_FALSE(plain.fuselage_json.empty());
    EXPECT_EQ(seeded.stations.size() + static_cast<size_t>(seeded.refused), plain.fuselage_stations().size());
}

// A stored table text that is no table (a JSON object) is faired as the
// default sections and kept as it is (the fit laid the default sections over
// it); writing the faired sections back replaces it, as an edit does.
TEST(FairingFit, ATableTextThatIsNoTableIsFittedAsTheDefaultAndKeptUntilWritten) {
    AircraftSpec plain = aircraft::glider_airframe();
    const FuselageFit expected = fit_fuselage(plain);
    AircraftSpec spec = aircraft::glider_airframe();
    const std::string damaged = "{\"rows\": [[0.0, [[0.1, 0.0]]]]}";
    spec.fuselage_json = damaged;
    const FuselageFit fit = fit_fuselage(spec);
    EXPECT_EQ(spec.fuselage_json, damaged);
    ASSERT_EQ(fit.stations.size(), expected.stations.size());
    for (std::size_t i = 0; i < fit.stations.size(); ++i) {
        EXPECT_NEAR(fit.stations[i].x, expected.stations[i].x, 1e-12);
        EXPECT_NEAR(fit.stations[i].params.a, expected.stations[i].params.a, 1e-12);
    }
    write_fuselage(spec, fuselage_rows(faired_sections(fit.stations, output_positions(fit.stations, 9), OUTPUT_SAMPLES),
                                       spec.fuselage_len_m));
    EXPECT_TRUE(aircraft::table_text_readable(spec.fuselage_json));
    EXPECT_EQ(spec.fuselage_stations().size(), 9u);
}

// An airframe whose table holds one section the body can use (the other
// rows cross themselves or cannot be read), faired without the side view
// opened first: the default sections are laid out around it and the fit takes
// the user's ellipse at its station, on a default one (the glider's pod ends
// at 0.6, its fifth station at half of that) or between two. Every stored row
// is kept as it is stored (the defaults were laid over them: the fit met the
// default circle there, or no section at all).
TEST(FairingFit, TheOneUsableSectionIsFittedAmongTheDefaultOnes) {
    const std::string left_out =
        "[0.55,[[0.2,-0.1],[0.2,0.1],[-0.1,-0.05],[-0.1,0.05],[0.2,-0.1]]],"
        "[\"x\",[[0.1,0],[0,0.1],[-0.1,0],[0,-0.1],[0.1,0]]]";
    for (const double t : {0.3, 0.45}) {
        SCOPED_TRACE(t);
        AircraftSpec one;
        const Ring ellipse = section_points(0.12, 0.07, 2.0, 0.5, 0.05, 2.0, 0.5, 0.01, 41);
        one.set_fuselage_stations({{t, ellipse}, {t, ellipse}});
        const std::string lone = dump_json(parse_json(one.fuselage_json)[0]);
        AircraftSpec spec = aircraft::glider_airframe();
        spec.fuselage_json = "[" + lone + "," + left_out + "]";
        const Json expected = parse_json(spec.fuselage_json);
        ASSERT_TRUE(spec.fuselage_stations().empty());

        const FuselageFit fit = fit_fuselage(spec);
        const double x = t * spec.fuselage_len_m;
        const auto at_x = [&](const FairingStation& s) { return std::abs(s.x - x) < 1e-6; };
        ASSERT_EQ(std::ranges::count_if(fit.stations, at_x), 1);
        const SectionParams& mine = std::ranges::find_if(fit.stations, at_x)->params;
        EXPECT_NEAR(mine.a, 0.12, 1e-4);
        EXPECT_NEAR(mine.bu, 0.07, 1e-4);
        EXPECT_NEAR(mine.bl, 0.05, 1e-4);
        EXPECT_NEAR(mine.z0, 0.01, 1e-4);
        EXPECT_GE(fit.stations.size(), 3u);

        const Json rows = parse_json(spec.fuselage_json);
        ASSERT_GE(rows.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(rows[rows.size() - expected.size() + i], expected[i]) << spec.fuselage_json;
        }
        EXPECT_EQ(spec.fuselage_crossing_stations().size(), 1u);
        EXPECT_EQ(spec.fuselage_unreadable_rows().size(), 1u);
        // Faired again, nothing more is laid out.
        const std::string seeded = spec.fuselage_json;
        fit_fuselage(spec);
        EXPECT_EQ(spec.fuselage_json, seeded);
    }
}

// Rows of a stored table that the body leaves out (a section that crosses
// itself, here typed among the others, and a row that is no section) are not
// fitted, and writing the faired sections loses none of them: they stay after
// the faired sections as they are stored, once however often the fairing is
// written, and the stores go on saying them. Kept before the faired sections
// were checked, the crossing row would refuse every write; a write refused for
// a sliver of its own leaves the table as it was, those rows with it.
TEST(FairingFit, RowsTheBodyLeavesOutAreKeptAfterTheWrittenSections) {
    const Json left_out = parse_json(
        "[[0.55,[[0.2,-0.1],[0.2,0.1],[-0.1,-0.05],[-0.1,0.05],[0.2,-0.1]]],"
        "[\"x\",[[0.1,0],[0,0.1],[-0.1,0],[0,-0.1],[0.1,0]]]]");
    AircraftSpec spec = aircraft::glider_airframe();
    const std::size_t usable = aircraft::seed_fuselage_stations(spec).size();
    Json table = parse_json(spec.fuselage_json);
    table.insert(table.begin() + 2, left_out[0]);
    table.push_back(left_out[1]);
    spec.fuselage_json = dump_json(table);
    const FuselageFit fit = fit_fuselage(spec);
    EXPECT_EQ(fit.stations.size() + static_cast<std::size_t>(fit.refused), usable);
    std::vector<FairingStation> stations = fit.stations;
    const auto rows_of = [&] {
        return fuselage_rows(faired_sections(stations, output_positions(stations, 11), OUTPUT_SAMPLES),
                             spec.fuselage_len_m);
    };
    const std::vector<aircraft::FuselageSection> rows = rows_of();
    for (const int pass : {1, 2}) {
        SCOPED_TRACE(pass);
        write_fuselage(spec, rows);
        const Json stored = parse_json(spec.fuselage_json);
        ASSERT_EQ(stored.size(), rows.size() + left_out.size());
        EXPECT_EQ(stored[rows.size()], left_out[0]);
        EXPECT_EQ(stored[rows.size() + 1], left_out[1]);
        EXPECT_EQ(spec.fuselage_stations().size(), rows.size());
        EXPECT_EQ(aircraft::fuselage_left_out_problems(spec).size(), 2u);
    }
    SectionParams& tail = stations.back().params;  // 0.2 mm high: stored, it meets itself
    std::tie(tail.a, tail.bu, tail.bl, tail.mu, tail.nu, tail.ml, tail.nl) =
        std::tuple{0.1, 0.0001, 0.0001, 2.0, 3.0, 2.0, 3.0};
    const std::string kept = spec.fuselage_json;
    EXPECT_THROW(write_fuselage(spec, rows_of()), InvalidValue);
    EXPECT_EQ(spec.fuselage_json, kept);
}

// A fuselage that ends in a knife edge (its last ring a vertical line, as a
// stored airframe may hold) or in a point keeps its whole length when the
// fairing is written back: the end is a station of no width, not a ring
// left out.
TEST(FairingFit, WidthlessEndsKeepTheFuselageLength) {
    const struct {
        const char* name;
        double half_height;  // of the last ring
    } cases[] = {{"knife-edge tail", 0.04}, {"pointed tail", 0.0}};
    for (const auto& c : cases) {
        AircraftSpec spec;
        std::vector<aircraft::FuselageSection> rows;
        for (int i = 0; i < 8; ++i) {
            const double r = 0.2 - 0.02 * i;
            rows.push_back({i / 8.0, section_points(r, r, 2.5, 0.6, r, 2.5, 0.6, 0.01, 9)});
        }
        Ring line(9, 2);
        for (int k = 0; k < 9; ++k) line.row(k) << 0.0, 0.03 + c.half_height * std::cos(k * std::numbers::pi / 4);
        rows.push_back({1.0, line});
        spec.set_fuselage_stations(rows);
        const FuselageFit fit = fit_fuselage(spec);
        ASSERT_EQ(fit.stations.size(), 9u) << c.name;
        EXPECT_EQ(fit.refused, 0) << c.name;
        const FairingStation& end = fit.stations.back();
        EXPECT_NEAR(end.x, spec.fuselage_len_m, 1e-9) << c.name;
        EXPECT_NEAR(end.params.a, 0.0, 1e-12) << c.name;
        EXPECT_NEAR(end.params.z0, 0.03, 1e-12) << c.name;
        EXPECT_NEAR(end.params.bu, c.half_height, 1e-12) << c.name;
        EXPECT_NEAR(end.params.bl, c.half_height, 1e-12) << c.name;
        // The neighbour's exponents, so the closing sections keep its shape.
        const SectionParams& near = fit.stations[7].params;
        EXPECT_TRUE(std::tie(end.params.mu, end.params.nu, end.params.ml, end.params.nl) ==
                    std::tie(near.mu, near.nu, near.ml, near.nl)) << c.name;

        const std::vector<double> xs = output_positions(fit.stations, 12);
        const std::vector<aircraft::FuselageSection> written =
            fuselage_rows(faired_sections(fit.stations, xs, OUTPUT_SAMPLES), spec.fuselage_len_m);
        ASSERT_FALSE(written.empty()) << c.name;
        EXPECT_NEAR(written.front().t, 0.0, 1e-9) << c.name;
        EXPECT_NEAR(written.back().t, 1.0, 1e-9) << c.name;
        EXPECT_LT(written.back().outline.col(0).cwiseAbs().maxCoeff(), 1e-3) << c.name;
        EXPECT_NEAR(written.back().outline.col(1).maxCoeff(), 0.03 + c.half_height, 1e-3) << c.name;
    }
}

// A triangular section typed in the editor (three corners and the first one
// again, apex up on a flat floor), or stored open as three corners (the body
// lofts both alike), is a station of the fairing, first, last or between:
// the faired body keeps the section and the fuselage its length.
TEST(FairingFit, TriangularSectionsAreFittedOnTheirSides) {
    const Ring closed = aircraft::parse_outline("0.05, -0.03\n0, 0.06\n-0.05, -0.03\n0.05, -0.03\n");
    for (const Ring& triangle : {closed, Ring(closed.topRows(3))})
    for (const size_t at : {size_t{0}, size_t{4}, size_t{8}}) {
        SCOPED_TRACE(triangle.rows() == 3 ? "open" : "closed");
        AircraftSpec spec;
        std::vector<aircraft::FuselageSection> rows;
        for (int i = 0; i < 9; ++i) {
            const double r = 0.2 - 0.01 * i;
            rows.push_back({i / 8.0, section_points(r, r, 2.0, 0.5, r, 2.0, 0.5, 0.0, 9)});
        }
        rows[at].outline = triangle;
        spec.set_fuselage_stations(rows);
        const FuselageFit fit = fit_fuselage(spec);
        ASSERT_EQ(fit.stations.size(), 9u) << at;
        EXPECT_EQ(fit.refused, 0) << at;
        const FairingStation& s = fit.stations[at];
        EXPECT_NEAR(s.x, spec.fuselage_len_m * static_cast<double>(at) / 8, 1e-9) << at;
        // The corners: half the base, the floor as the widest line, the apex.
        EXPECT_NEAR(s.params.a, 0.05, 1e-9) << at;
        EXPECT_NEAR(s.params.z0, -0.03, 1e-9) << at;
        EXPECT_NEAR(s.params.bu, 0.09, 1e-9) << at;
        EXPECT_LT(s.params.bl, 1e-5) << at;
        // Area against the triangle's 0.1 x 0.09 / 2: the formula's straightest
        // side (m at the bottom of its scan) bulges a little.
        const Ring faired = section_points(s.params, 201);
        double twice = 0.0;
        for (Eigen::Index i = 0; i + 1 < faired.rows(); ++i)
            twice += faired(i, 0) * faired(i + 1, 1) - faired(i + 1, 0) * faired(i, 1);
        EXPECT_NEAR(std::abs(twice) / 2, 0.0045, 0.0045 * 0.06) << at;

        const std::vector<aircraft::FuselageSection> written =
            fuselage_rows(faired_sections(fit.stations, output_positions(fit.stations, 9), OUTPUT_SAMPLES),
                          spec.fuselage_len_m);
        ASSERT_EQ(written.size(), 9u) << at;
        EXPECT_NEAR(written.front().t, 0.0, 1e-9) << at;
        EXPECT_NEAR(written.back().t, 1.0, 1e-9) << at;
        EXPECT_NEAR(written[at].outline.col(1).maxCoeff(), 0.06, 1e-4) << at;
    }
}

// A prolate spheroid with semi-axes 2 m along the fuselage and 0.3 m across,
// its centre 2 m behind the nose.
constexpr double SEMI_LENGTH = 2.0, RADIUS = 0.3, CENTRE = 2.0;
double spheroid_radius(double x) {
    const double u = (x - CENTRE) / SEMI_LENGTH;
    return RADIUS * std::sqrt(1 - u * u);
}
double spheroid_volume(double x0, double x1) {
    auto primitive = [](double x) {
        const double u = x - CENTRE;
        return u - u * u * u / (3 * SEMI_LENGTH * SEMI_LENGTH);
    };
    return std::numbers::pi * RADIUS * RADIUS * (primitive(x1) - primitive(x0));
}
double polygon_area(const Ring& ring) {
    double twice = 0.0;
    for (Eigen::Index i = 0; i + 1 < ring.rows(); ++i)
        twice += ring(i, 0) * ring(i + 1, 1) - ring(i + 1, 0) * ring(i, 1);
    return std::abs(twice) / 2;
}

// The faired sections written back stand at new stations. A spine the user
// set (one point of the glider's raised by 0.1 m) gets one point per new
// section with its own offsets there: no section moves, and every point
// meets a section of its t, as the fuselage editor pairs them (kept at the
// old stations, all but the ends and the middle lost their boxes while
// still lifting the body). The default spine stays the default.
TEST(FairingFit, WrittenSectionsKeepTheSpineUnderEachSection) {
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored spine" : "default spine");
        AircraftSpec spec = aircraft::glider_airframe();
        aircraft::seed_fuselage_stations(spec);
        std::vector<aircraft::SpinePoint> spine = spec.fuselage_spine_stations();
        if (stored) {
            spine[4].vertical += 0.1;
            spec.set_fuselage_spine_stations(spine);
            spine = spec.fuselage_spine_stations();
        }
        const FuselageFit fit = fit_fuselage(spec);
        write_fuselage(spec, fuselage_rows(faired_sections(fit.stations, output_positions(fit.stations, 13),
                                                           OUTPUT_SAMPLES),
                                           spec.fuselage_len_m));
        const std::vector<aircraft::FuselageSection> sections = spec.fuselage_stations();
        ASSERT_EQ(sections.size(), 13u);
        EXPECT_EQ(spec.fuselage_spine_json.empty(), !stored);
        if (!stored) continue;
        const std::vector<aircraft::SpinePoint> written = spec.fuselage_spine_stations();
        ASSERT_EQ(written.size(), sections.size());
        for (size_t k = 0; k < sections.size(); ++k) {
            EXPECT_NEAR(written[k].t, sections[k].t, 5e-5) << k;
            const auto [lateral, vertical] = aircraft::spine_offset_at(spine, sections[k].t);
            EXPECT_NEAR(written[k].lateral, lateral, 1e-5) << k;
            EXPECT_NEAR(written[k].vertical, vertical, 1e-5) << k;
        }
    }
}

TEST(FairingSpheroid, CirclesOnTheBodyAndItsVolume) {
    std::vector<FairingStation> stations;
    for (int i = 0; i < 13; ++i) {
        const double x = 0.2 + 0.3 * i;
        const double r = spheroid_radius(x);
        Ring ring(64, 2);
        for (int k = 0; k < 64; ++k)
            ring.row(k) << r * std::cos(2 * std::numbers::pi * k / 64), r * std::sin(2 * std::numbers::pi * k / 64);
        stations.push_back({x, fit_station(ring)});
        const SectionParams& p = stations.back().params;
        EXPECT_NEAR(p.mu, 2.0, 1e-9);
        EXPECT_NEAR(p.ml, 2.0, 1e-9);
        EXPECT_NEAR(p.nu, 0.5, 1e-6);
        EXPECT_NEAR(p.nl, 0.5, 1e-6);
        EXPECT_NEAR(p.bu, p.a, 1e-12);
        EXPECT_NEAR(p.bl, p.a, 1e-12);
    }
    // Every CSV point of 13 output sections lies on the spheroid's circle.
    const auto sections = faired_sections(stations, output_positions(stations, 13), OUTPUT_SAMPLES);
    const std::string csv = fairing_csv(stations, sections);
    const std::vector<std::string> lines = split(csv, "\r\n");
    size_t points = 0;
    for (size_t i = 3 + stations.size() + 2; i + 1 < lines.size(); ++i, ++points) {
        const std::vector<std::string> f = split(lines[i], ",");
        ASSERT_EQ(f.size(), 3u);
        const double x = std::stod(f[0]), y = std::stod(f[1]), z = std::stod(f[2]);
        EXPECT_NEAR(std::hypot(y, z), spheroid_radius(x), 1e-5) << lines[i];
    }
    EXPECT_EQ(points, 13u * (4 * OUTPUT_SAMPLES - 2));

    // Volumes from the section areas and from the rebuilt fuselage mesh
    // approach the closed form as the sections grow in number.
    const double exact = spheroid_volume(0.2, 3.8);
    auto errors = [&](int count) {
        const auto out = faired_sections(stations, output_positions(stations, count), OUTPUT_SAMPLES);
        double by_areas = 0.0;
        for (size_t k = 1; k < out.size(); ++k)
            by_areas += (out[k].first - out[k - 1].first) * (polygon_area(out[k].second) + polygon_area(out[k - 1].second)) / 2;
        AircraftSpec spec;
        spec.fuselage_len_m = 4.0;
        spec.has_canopy = false;
        spec.set_fuselage_stations(fuselage_rows(out, spec.fuselage_len_m));
        const double by_mesh = std::abs(aircraft::signed_volume(aircraft::build_fuselage(spec)));
        return std::pair{std::abs(by_areas / exact - 1), std::abs(by_mesh / exact - 1)};
    };
    const auto [areas13, mesh13] = errors(13);
    const auto [areas60, mesh60] = errors(60);
    EXPECT_LT(areas60, areas13);
    EXPECT_LT(mesh60, mesh13);
    EXPECT_LT(areas60, 0.005);
    EXPECT_LT(mesh60, 0.02);  // 22-sided rings hold 1.35 % less than their circles
}

// Faired sections written into the airframe come back as written: a section
// of no height is stored flat and kept; one too thin for the stored decimals,
// whose outline would meet itself and be left out when read, is refused and
// the airframe keeps its fuselage.
TEST(FairingStorage, SectionsComeBackOrAreRefused) {
    const struct {
        const char* name;
        bool first;  // the nose station, else the tail station
        double a, bu, bl, m, n;
        bool stored;
    } cases[] = {
        {"flat section at the tail (no height)", false, 0.1, 0.0, 0.0, 2.0, 0.5, true},
        {"point at the nose", true, 0.0, 0.0, 0.0, 2.0, 0.5, true},
        {"flat deck over a 0.1 mm keel at the tail", false, 0.1, 0.0, 0.0001, 2.0, 3.0, false},
        {"diamond 0.02 mm high at the nose", true, 0.1, 0.00001, 0.00001, 1.05, 0.5, false},
        {"section 0.2 mm high at the tail", false, 0.1, 0.0001, 0.0001, 2.0, 3.0, false},
        {"ellipse 2 mm high at the tail", false, 0.1, 0.001, 0.001, 2.0, 0.5, true},
    };
    for (const auto& c : cases) {
        AircraftSpec spec;
        std::vector<FairingStation> stations = fit_fuselage(spec).stations;
        ASSERT_GE(stations.size(), 3u);
        FairingStation& edited = c.first ? stations.front() : stations.back();
        SectionParams& p = edited.params;
        std::tie(p.a, p.bu, p.bl, p.mu, p.nu, p.ml, p.nl) = std::tie(c.a, c.bu, c.bl, c.m, c.n, c.m, c.n);
        const std::vector<aircraft::FuselageSection> rows =
            fuselage_rows(faired_sections(stations, output_positions(stations, 9), OUTPUT_SAMPLES), spec.fuselage_len_m);
        const std::string kept = spec.fuselage_json;
        if (c.stored) {
            write_fuselage(spec, rows);
            const std::vector<aircraft::FuselageSection> back = spec.fuselage_stations();
            ASSERT_EQ(back.size(), rows.size()) << c.name;
            const Ring& ring = c.first ? back.front().outline : back.back().outline;
            EXPECT_NEAR(ring.col(0).maxCoeff() - ring.col(0).minCoeff(), 2 * std::max(c.a, 0.0001), 1e-5) << c.name;
            EXPECT_NEAR(ring.col(1).maxCoeff() - ring.col(1).minCoeff(), c.bu + c.bl, 1e-5) << c.name;
            continue;
        }
        try {
            write_fuselage(spec, rows);
            ADD_FAILURE() << c.name << ": written, read back with " << spec.fuselage_stations().size() << " of "
                          << rows.size() << " sections";
        } catch (const InvalidValue& e) {
            const std::string where = c.first ? "x = 0.000 m" : "x = 7.800 m";
            EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_EQ(spec.fuselage_json, kept) << c.name;
    }
}

// A lopsided sliver of three points, all on one side of the centre line, as a
// stored airframe may hold one: the section formula mirrors it about the
// centre line, as it does every section, but keeps its heights. Its highest
// point is the top of the faired section and its lowest the keel; no crest is
// fitted at the centre line, where the sliver has no point.
TEST(FairingLopsided, ASliverOnOneSideKeepsItsHeights) {
    const struct {
        const char* name;
        double corners[3][2];
    } cases[] = {
        {"leaning left, high", {{-0.1779, 0.1309}, {-0.2052, 0.2280}, {-0.2324, 0.3237}}},
        {"leaning right, low", {{0.1760, -0.0481}, {0.1557, -0.0880}, {0.1305, -0.1280}}},
        {"close to the centre line", {{0.0791, 0.1168}, {0.0665, 0.2100}, {0.0585, 0.3057}}},
    };
    for (const auto& c : cases) {
        Ring sliver(3, 2);
        for (int k = 0; k < 3; ++k) sliver.row(k) << c.corners[k][0], c.corners[k][1];
        AircraftSpec spec;
        std::vector<aircraft::FuselageSection> rows;
        for (int i = 0; i < 9; ++i) {
            const double r = 0.1 + 0.02 * i;
            rows.push_back({i / 8.0, section_points(r, r, 2, 0.5, r, 2, 0.5, 0.0, 9)});
        }
        rows[4].outline = sliver;
        spec.set_fuselage_stations(rows);
        const FuselageFit fit = fit_fuselage(spec);
        ASSERT_EQ(fit.stations.size(), 9u) << c.name;
        const SectionParams& p = fit.stations[4].params;
        EXPECT_NEAR(p.a, sliver.col(0).cwiseAbs().maxCoeff(), 1e-9) << c.name;
        EXPECT_NEAR(p.z0 + p.bu, sliver.col(1).maxCoeff(), 1e-9) << c.name;
        EXPECT_NEAR(p.z0 - p.bl, sliver.col(1).minCoeff(), 1e-9) << c.name;
        // The faired section, too, stands within the sliver's heights.
        const Ring faired = section_points(p, OUTPUT_SAMPLES);
        EXPECT_LE(faired.col(1).maxCoeff(), sliver.col(1).maxCoeff() + 1e-9) << c.name;
        EXPECT_GE(faired.col(1).minCoeff(), sliver.col(1).minCoeff() - 1e-9) << c.name;
    }
}

}  // namespace
}  // namespace halvane::fairing
