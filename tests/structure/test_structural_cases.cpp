// The common beam of the main wing and the structural load cases of span
// loadings: mirroring, the elliptic loading against its closed form, stress
// and safety factor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/language.h"
#include "structure/structural_cases.h"
#include "support/failing_saves.h"
#include "support/test_support.h"
#include "wing/span_loading_fixtures.h"

using namespace halvane;
using namespace halvane::structure;
using Eigen::VectorXd;
using halvane::testing::flat;
using halvane::testing::tapered_wing;

namespace {

VectorXd vec(std::initializer_list<double> values) {
    VectorXd v(static_cast<Eigen::Index>(values.size()));
    Eigen::Index i = 0;
    for (double x : values) v[i++] = x;
    return v;
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

// Elliptic lift l0·sqrt(1 - (y/s)²) at m points of the right half wing.
std::pair<VectorXd, VectorXd> elliptic_half(double semispan, double l0, int m) {
    VectorXd y = VectorXd::LinSpaced(m, 0.0, semispan);
    VectorXd lift = l0 * (1.0 - (y / semispan).array().square()).max(0.0).sqrt();
    return {y, lift};
}

}  // namespace

TEST(StructuralModel, TwoStageDihedralAndLogLinearStiffness) {
    aircraft::AircraftSpec a = tapered_wing(10.0, 1.0, 1.0);
    a.dihedral_deg = 2.0;
    a.dihedral_outer_deg = 8.0;
    a.dihedral_break = 0.5;
    StructuralSettings s;
    s.stations_half = 5;  // half-wing stations at eta 0, .25, .5, .75, 1
    s.ei_root = 4e6;
    s.ei_tip = 1e6;
    s.gj_root = s.gj_tip = 3e5;
    const WingStructure beam = structural_model(a, s);
    ASSERT_EQ(beam.size(), 9);
    EXPECT_EXACT(beam.y, vec({-5, -3.75, -2.5, -1.25, 0, 1.25, 2.5, 3.75, 5}));
    // The element whose midpoint is exactly at the break keeps the inner angle.
    const double inner = std::tan(2.0 * std::numbers::pi / 180.0) * 1.25;
    const double outer = std::tan(8.0 * std::numbers::pi / 180.0) * 1.25;
    EXPECT_NEAR(beam.z[6], 2 * inner, 1e-15);
    EXPECT_NEAR(beam.z[8], 2 * inner + 2 * outer, 1e-15);
    EXPECT_EXACT(beam.z[0], beam.z[8]);
    // Geometric mean at mid half span.
    EXPECT_NEAR(beam.EI[6], 2e6, 1e-6);
    EXPECT_NEAR(beam.EI[8], 1e6, 1e-6);
    EXPECT_NEAR(beam.GJ[7], 3e5, 1e-6);

    s.stations_half = 1;
    EXPECT_THROW(structural_model(a, s), InvalidValue);
}

TEST(SymmetricDistribution, MirrorsSortsAndClips) {
    // A right half with a root point: 2m - 1 points; without one: 2m.
    auto [y1, l1] = symmetric_distribution("M", vec({1, 0, 2}), vec({5, 6, 3}), 10.0);
    EXPECT_EXACT(y1, vec({-2, -1, 0, 1, 2}));
    EXPECT_EXACT(l1, vec({3, 5, 6, 5, 3}));
    auto [y2, l2] = symmetric_distribution("M", vec({0.5, 1.5}), vec({4, 2}), 10.0);
    EXPECT_EXACT(y2, vec({-1.5, -0.5, 0.5, 1.5}));
    EXPECT_EXACT(l2, vec({2, 4, 4, 2}));
    // The whole span is used as it is; points beyond the half span are
    // clipped, non-finite points dropped.
    auto [y3, l3] = symmetric_distribution("M", vec({-7, NaN, 0, 1, 6}), vec({1, 2, 3, NaN, 5}), 5.0);
    EXPECT_EXACT(y3, vec({-5, 0, 5}));
    EXPECT_EXACT(l3, vec({1, 3, 5}));
    try {
        symmetric_distribution("Prandtl フーリエ級数", vec({0, 1, 2}), vec({1, NaN, NaN}), 5.0);
        ADD_FAILURE() << "no error";
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "Prandtl フーリエ級数: 揚力分布点が不足しています");
    }
}

TEST(LoadCases, EllipticLiftAgainstTheClosedForm) {
    const double span = 12.0, s = 6.0, chord = 0.8, l0 = 60.0;
    const aircraft::AircraftSpec a = flat(tapered_wing(span, chord, chord));
    StructuralSettings settings;
    settings.stations_half = 201;
    settings.ei_root = settings.ei_tip = 3e5;
    settings.gj_root = settings.gj_tip = 1e5;
    settings.load_factor = 2.5;
    settings.wing_mass = 12.0;
    settings.cm0 = 0.0;
    const LoadCaseSetup setup(a, settings);
    const auto [y, lift] = elliptic_half(s, l0, 4001);
    const StructuralCase c = setup.solve("prandtl", "Prandtl", y, lift);

    const double n = settings.load_factor, half_lift = std::numbers::pi * l0 * s / 4.0;
    const double weight_moment = settings.wing_mass * 9.80665 * n / 2.0 * s / 2.0;
    const double expected = n * half_lift * 4.0 * s / (3.0 * std::numbers::pi) - weight_moment;
    // Each element carries the exact integral of the 4001 points' polyline,
    // which lies under the square-root tip by about 5e-6.
    EXPECT_NEAR(c.result.root_bending_moment_right, expected, 3e-4 * expected);
    EXPECT_NEAR(c.result.root_bending_moment_left, expected, 3e-4 * expected);
    EXPECT_NEAR(c.result.root_shear_right, n * half_lift - settings.wing_mass * 9.80665 * n / 2.0, 1e-4 * n * half_lift);

    // Stress M·h/I at the root, where the moment is largest.
    const double h = 0.5 * settings.spar_depth_ratio * a.thickness * chord;
    const double inertia = settings.ei_root / (settings.young_gpa * 1e9);
    const double root_stress = c.result.bending_moment[200] * h / inertia;
    EXPECT_DOUBLE_EQ(c.max_stress_pa, root_stress);
    EXPECT_DOUBLE_EQ(c.safety_factor, settings.allowable_mpa * 1e6 / root_stress);
    EXPECT_EQ(c.key, "prandtl");
    EXPECT_EQ(c.label, "Prandtl");

    // No lift, no weight: no stress, an infinite safety factor.
    StructuralSettings zero = settings;
    zero.load_factor = 0.0;
    const StructuralCase none = LoadCaseSetup(a, zero).solve("k", "K", y, lift);
    EXPECT_EXACT(none.max_stress_pa, 0.0);
    EXPECT_EXACT(none.safety_factor, std::numeric_limits<double>::infinity());
}

// The wing's weight relieves each station by the weight outboard of it, and
// a wing's weight runs with its chord: spread evenly over the span a tapered
// wing's weight sat too far out and read the root moment 2 % low (a stress
// under-reported). Weight alone, against a fine midpoint sum of the chord's
// moment outboard of each station, on a rectangular, a tapered and a
// two-panel wing whose break falls inside an element.
TEST(LoadCases, TheWeightRelievesInProportionToTheChord) {
    const double span = 12.0, s = 6.0, mass = 10.0, n = 2.0;
    std::vector<aircraft::AircraftSpec> wings = {flat(tapered_wing(span, 1.0, 1.0)), flat(tapered_wing(span, 1.0, 0.4))};
    wings.push_back(wings.front());
    wings.back().set_planform_sections({{0.0, 1.2, 0}, {0.37, 1.0, 0}, {1.0, 0.3, 0}});
    for (const aircraft::AircraftSpec& a : wings) {
        StructuralSettings settings;
        settings.stations_half = 11;
        settings.load_factor = n;
        settings.wing_mass = mass;
        settings.cm0 = 0.0;
        const LoadCaseSetup setup(a, settings);
        const StructuralCase c = setup.solve("prandtl", "Prandtl", VectorXd::LinSpaced(5, 0.0, s), VectorXd::Zero(5));
        const int steps = 4000;
        double area = 0.0;
        for (int i = 0; i < steps; ++i) area += a.chord_at((i + 0.5) / steps) * s / steps;
        const double per_area = mass * 9.80665 * n / (2.0 * area);
        const VectorXd& y = c.result.y;
        for (Eigen::Index j = 0; j < y.size(); ++j) {
            if (y[j] < 0.0) continue;
            double moment = 0.0, shear = 0.0;
            for (int i = 0; i < steps; ++i) {
                const double x = y[j] + (i + 0.5) * (s - y[j]) / steps, dx = (s - y[j]) / steps;
                shear += per_area * a.chord_at(x / s) * dx;
                moment += per_area * a.chord_at(x / s) * (x - y[j]) * dx;
            }
            const double at_station = y[j] == 0.0 ? c.result.root_bending_moment_right : c.result.bending_moment[j];
            EXPECT_NEAR(at_station, -moment, 1e-6 * mass * 9.80665 * n * s) << a.chord_at(1.0) << " at y " << y[j];
            if (y[j] == 0.0) {
                EXPECT_NEAR(c.result.root_shear_right, -shear, 1e-6 * mass * 9.80665 * n);
            }
        }
    }
}

// A method's lift per metre of span is the vertical force; on a wing with
// dihedral it is the vertical part of a force normal to the wing. The beam
// then carries the whole lift at its root, and the moment of the normal
// forces about the root is l·s²/(2cos²Γ) for a uniform lift l (each element's
// normal force l·Δy/cos Γ at the distance y/cos Γ along the wing).
TEST(LoadCases, DihedralWingCarriesTheWholeLift) {
    const double span = 10.0, s = 5.0, l = 40.0;
    for (double dihedral : {10.0, 25.0}) {
        aircraft::AircraftSpec a = tapered_wing(span, 1.0, 1.0);
        a.dihedral_deg = a.dihedral_outer_deg = dihedral;
        StructuralSettings settings;
        settings.stations_half = 21;
        settings.wing_mass = 0.0;
        settings.ei_tip = settings.ei_root;
        const LoadCaseSetup setup(a, settings);
        const StructuralCase c = setup.solve("k", "K", vec({0.0, s}), vec({l, l}));
        const double cos_g = std::cos(dihedral * std::numbers::pi / 180.0);
        for (double shear : {c.result.root_shear_left, c.result.root_shear_right})
            EXPECT_NEAR(shear, l * s, 1e-9 * l * s) << dihedral;
        const double moment = l * s * s / (2.0 * cos_g * cos_g);
        for (double m : {c.result.root_bending_moment_left, c.result.root_bending_moment_right})
            EXPECT_NEAR(m, moment, 1e-9 * moment) << dihedral;
        const double stress = moment * 0.5 * settings.spar_depth_ratio * a.thickness /
                              (settings.ei_root / (settings.young_gpa * 1e9));
        EXPECT_NEAR(c.max_stress_pa, stress, 1e-9 * stress) << dihedral;
        EXPECT_LE(c.safety_factor, settings.allowable_mpa * 1e6 / stress * (1.0 + 1e-9)) << dihedral;
        // A lift falling linearly to the tip, l·(1 − y/s), at its centroid
        // s/3: l·s/2 at the root and the moment l·s²/(6cos²Γ), whatever the
        // elements.
        const StructuralCase t = setup.solve("k", "K", vec({0.0, s}), vec({l, 0.0}));
        const double triangle = l * s * s / (6.0 * cos_g * cos_g);
        for (double m : {t.result.root_bending_moment_left, t.result.root_bending_moment_right})
            EXPECT_NEAR(m, triangle, 1e-9 * triangle) << dihedral;
        EXPECT_NEAR(t.result.root_shear_right, 0.5 * l * s, 1e-9 * l * s) << dihedral;
    }
}

// A cantilever of half span L under a uniform lift l whose stiffness falls
// as EI(y) = EI_root·e^(−k·y): the moment l·(L − y)²/(2cos²Γ) over the
// section modulus gives σ(y) ∝ (L − y)²·e^(k·y), largest at L − y = 2/k.
// The stiffness is chosen so that this peak lies midway between two
// stations, where no station sees it; the largest stress reported must be
// that of the closed form.
TEST(LoadCases, TheLargestStressBetweenStations) {
    const double span = 10.0, L = 5.0, l = 40.0, ei_root = 2e6;
    struct Row {
        int stations;
        double peak_y, load_factor, dihedral;
    };
    for (const Row& row : {Row{11, 2.25, 1.0, 0.0}, Row{11, 3.75, -2.0, 0.0}, Row{21, 3.875, 2.5, 0.0},
                           Row{11, 2.75, 1.0, 12.0}}) {
        aircraft::AircraftSpec a = flat(tapered_wing(span, 1.0, 1.0));
        a.dihedral_deg = a.dihedral_outer_deg = row.dihedral;
        const double k = 2.0 / (L - row.peak_y);
        StructuralSettings settings;
        settings.stations_half = row.stations;
        settings.wing_mass = 0.0;
        settings.cm0 = 0.0;
        settings.load_factor = row.load_factor;
        settings.ei_root = ei_root;
        settings.ei_tip = ei_root * std::exp(-k * L);
        const StructuralCase c = LoadCaseSetup(a, settings).solve("k", "K", vec({0.0, L}), vec({l, l}));

        const double cos_g = std::cos(row.dihedral * std::numbers::pi / 180.0);
        const double h = 0.5 * settings.spar_depth_ratio * a.thickness;
        const double young = settings.young_gpa * 1e9;
        const auto stress = [&](double y) {
            const double moment = std::fabs(row.load_factor) * l * (L - y) * (L - y) / (2.0 * cos_g * cos_g);
            return moment * h * young / (ei_root * std::exp(-k * y));
        };
        const double largest = stress(row.peak_y);
        // The closed form's peak is 0.8 % to 4 % above its nearest stations.
        const double step = L / (row.stations - 1);
        ASSERT_GT(largest, stress(row.peak_y - 0.5 * step) * 1.002);
        EXPECT_NEAR(c.max_stress_pa, largest, 1e-9 * largest) << row.peak_y;
        EXPECT_NEAR(c.safety_factor, settings.allowable_mpa * 1e6 / largest, 1e-9 * c.safety_factor) << row.peak_y;
    }
}

// The spar is as deep as the section is thick, however thin (not as a
// section of 1 %); a section of no thickness gives no stress at all, and a
// thickness that is no number, which made every stress NaN and the safety
// factor infinite, is refused.
TEST(LoadCases, TheSparDepthIsTheSectionsOwn) {
    aircraft::AircraftSpec a = flat(tapered_wing(10.0, 1.0, 1.0));
    StructuralSettings settings;
    settings.stations_half = 11;
    settings.wing_mass = 0.0;
    settings.ei_tip = settings.ei_root;
    const double l = 40.0, L = 5.0;
    for (const double thickness : {0.005, 0.12}) {
        a.thickness = thickness;
        const StructuralCase c = LoadCaseSetup(a, settings).solve("k", "K", vec({0.0, L}), vec({l, l}));
        const double stress = l * L * L / 2.0 * (0.5 * settings.spar_depth_ratio * thickness) /
                              (settings.ei_root / (settings.young_gpa * 1e9));
        EXPECT_NEAR(c.max_stress_pa, stress, 1e-9 * stress) << thickness;
    }
    // Loads that are no number fail the case instead of leaving no stress
    // and an infinite safety factor.
    a.thickness = 0.12;
    for (const auto change : {+[](StructuralSettings& s) { s.wing_mass = NaN; },
                              +[](StructuralSettings& s) { s.young_gpa = NaN; },
                              +[](StructuralSettings& s) { s.load_factor = NaN; }}) {
        StructuralSettings bad = settings;
        change(bad);
        const std::string message = halvane::testing::error_message<InvalidValue>(
            [&] { LoadCaseSetup(a, bad).solve("k", "Schrenk", vec({0.0, L}), vec({l, l})); });
        EXPECT_EQ(message, "Schrenk: 荷重か断面に数でない値があるので、曲げ応力を出せません");
        halvane::set_current_language(halvane::LANG_EN);
        EXPECT_FALSE(halvane::contains_japanese(halvane::tr(message))) << halvane::tr(message);
        halvane::set_current_language(halvane::LANG_JA);
    }
    for (const double thickness : {0.0, -0.1, NaN}) {
        a.thickness = thickness;
        EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { LoadCaseSetup(a, settings); }),
                  "主翼の翼厚比が正の値でないので、桁の曲げ応力を出せません")
            << thickness;
    }
    // A modulus or a depth of nothing left no stress and an infinite safety
    // factor, an allowable of nothing or of no number a safety factor that
    // says nothing: each is refused with its reason.
    a.thickness = 0.12;
    const double inf = std::numeric_limits<double>::infinity();
    struct Bad {
        const char* what;
        double young, allowable, depth;
    };
    for (const Bad& b : {Bad{"modulus 0", 0.0, 250.0, 0.65}, Bad{"modulus -70 GPa", -70.0, 250.0, 0.65},
                         Bad{"allowable 0", 70.0, 0.0, 0.65}, Bad{"allowable -250 MPa", 70.0, -250.0, 0.65},
                         Bad{"allowable NaN", 70.0, NaN, 0.65}, Bad{"allowable infinite", 70.0, inf, 0.65},
                         Bad{"depth 0", 70.0, 250.0, 0.0}, Bad{"depth -0.65", 70.0, 250.0, -0.65},
                         Bad{"depth NaN", 70.0, 250.0, NaN}, Bad{"depth infinite", 70.0, 250.0, inf}}) {
        StructuralSettings bad = settings;
        bad.young_gpa = b.young, bad.allowable_mpa = b.allowable, bad.spar_depth_ratio = b.depth;
        const std::string message = halvane::testing::error_message<InvalidValue>([&] { LoadCaseSetup(a, bad); });
        EXPECT_EQ(message, "桁のヤング率・許容曲げ応力・桁高さは正の値にしてください") << b.what;
        halvane::set_current_language(halvane::LANG_EN);
        EXPECT_FALSE(halvane::contains_japanese(halvane::tr(message))) << halvane::tr(message);
        halvane::set_current_language(halvane::LANG_JA);
    }
}

TEST(LoadCases, UnsymmetricLoadingAndPitchingMoments) {
    const aircraft::AircraftSpec a = flat(tapered_wing(10.0, 1.0, 1.0));
    StructuralSettings settings;
    settings.stations_half = 11;
    settings.wing_mass = 0.0;
    settings.cm0 = -0.05;
    settings.elastic_axis = 0.25;  // lift acts on the elastic axis: torque from cm0 only
    const LoadCaseSetup setup(a, settings);
    // Full-span input, more lift on the right: different root values.
    const StructuralCase c = setup.solve("k", "K", vec({-5, 0, 5}), vec({10, 20, 30}));
    EXPECT_GT(c.result.root_bending_moment_right, c.result.root_bending_moment_left);
    EXPECT_GT(c.result.root_shear_right, c.result.root_shear_left);
    // On a beam of one stiffness the largest stress is M·h/I of the heavier
    // right half's root moment, not of the left half's.
    StructuralSettings uniform = settings;
    uniform.ei_tip = uniform.ei_root;
    const StructuralCase u = LoadCaseSetup(a, uniform).solve("k", "K", vec({-5, 0, 5}), vec({10, 20, 30}));
    const double h = 0.5 * uniform.spar_depth_ratio * a.thickness * 1.0;
    const double inertia = uniform.ei_root / (uniform.young_gpa * 1e9);
    const double right_root_stress = u.result.root_bending_moment_right * h / inertia;
    EXPECT_NEAR(u.max_stress_pa, right_root_stress, 1e-12 * right_root_stress);
    EXPECT_NEAR(u.safety_factor, uniform.allowable_mpa * 1e6 / right_root_stress,
                1e-12 * uniform.allowable_mpa * 1e6 / right_root_stress);
    // The section moment q·c²·Δy·cm0 summed over a half wing.
    const double q = 0.5 * settings.rho * settings.speed * settings.speed;
    EXPECT_NEAR(c.result.root_torque_right, q * 1.0 * 5.0 * settings.cm0, 1e-9);
    EXPECT_NEAR(c.result.root_torque_left, q * 1.0 * 5.0 * settings.cm0, 1e-9);
    // Beyond the method's outermost points the lift runs linearly to zero
    // at the tip: 10 N/m out to 2 m, then down to nothing at 5 m.
    const StructuralCase inner = setup.solve("k", "K", vec({0, 2.0}), vec({10, 10}));
    EXPECT_NEAR(inner.result.root_shear_right, 10.0 * 2.0 + 0.5 * 10.0 * 3.0, 1e-12);
    EXPECT_NEAR(inner.result.root_bending_moment_right, 10.0 * 2.0 * 2.0 / 2.0 + 0.5 * 10.0 * 3.0 * 3.0, 1e-12);
}

TEST(LoadCases, LargerKeepsTheLeftOnEqualMagnitudes) {
    EXPECT_EXACT(larger(-3.0, 2.0), -3.0);
    EXPECT_EXACT(larger(2.0, -2.0), 2.0);
    EXPECT_EXACT(larger(1.0, -4.0), -4.0);
}

TEST(StructuralCsv, EveryStationOfEveryCase) {
    const aircraft::AircraftSpec a = flat(tapered_wing(4.0, 1.0, 1.0));
    StructuralSettings settings;
    settings.stations_half = 3;  // 5 stations
    const LoadCaseSetup setup(a, settings);
    std::vector<StructuralCase> cases = {setup.solve("a", "Schrenk, 1940", vec({0, 2}), vec({10, 10})),
                                         setup.solve("b", "B", vec({0, 2}), vec({0, 0}))};
    cases[1].result.bending_moment.setZero();
    cases[1].max_stress_pa = 0.0;
    cases[1].safety_factor = std::numeric_limits<double>::infinity();

    halvane::testing::TempDir dir;
    const auto path = dir.path() / "wing_structure_results.csv";
    write_structural_csv(path, cases);
    const std::string text = halvane::testing::read_file(path);
    ASSERT_EQ(text.rfind("\xEF\xBB\xBFLLT手法,y[m],せん断力[N],", 0), 0u);
    std::vector<std::string> rows;
    for (size_t start = 3, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        rows.push_back(text.substr(start, end - start));
    ASSERT_EQ(rows.size(), 1u + 2u * 5u);
    EXPECT_EQ(rows[1].rfind("\"Schrenk, 1940\",-2.0,0.0,", 0), 0u) << rows[1];
    EXPECT_EQ(rows[6].rfind("B,-2.0,", 0), 0u) << rows[6];
    EXPECT_EQ(rows[10].substr(rows[10].size() - 8), ",0.0,inf");

    // A failed write keeps the earlier file.
    {
        halvane::testing::FailingSaves failing(halvane::testing::SaveFault::full_disk, 50);
        EXPECT_THROW(write_structural_csv(path, {cases[0]}), Error);
    }
    EXPECT_EQ(halvane::testing::read_file(path), text);
}

namespace {

// A succeeded entry of a span-loading run.
wing::MethodResult method(const std::string& key, const VectorXd& y, const VectorXd& lift, double cl = 0.5) {
    wing::MethodResult m;
    m.key = key;
    m.label = key + " label";
    m.ok = true;
    m.y = y;
    m.lift_per_length = lift;
    m.cl = cl;
    return m;
}

// A method table of one entry whose wing lift coefficient is cl(alpha).
std::vector<wing::MethodEntry> linear_table(std::function<double(double)> cl) {
    wing::MethodEntry entry;
    entry.key = "prandtl";
    entry.label = "Prandtl フーリエ級数";
    entry.adapter = [cl](const aircraft::AircraftSpec&, double alpha, double, double, int samples, double,
                         double) -> wing::MethodOutput {
        EXPECT_LE(samples, 121);
        return method("prandtl", vec({0, 1}), vec({1, 1}), cl(alpha));
    };
    return {entry};
}

}  // namespace

TEST(CalculateCases, OneCasePerSucceededMethodInOrder) {
    const aircraft::AircraftSpec a = flat(tapered_wing(10.0, 1.0, 1.0));
    StructuralSettings settings;
    settings.stations_half = 11;
    wing::SweepResult sweep;
    sweep.methods = {method("schrenk", vec({0, 2.5, 5}), vec({30, 25, 0})), method("tani", vec({0, 5}), vec({1, 1})),
                     method("prandtl", vec({-5, 0, 5}), vec({10, 30, 20}))};
    sweep.methods[1].ok = false;
    const auto [beam, cases] = calculate_cases(a, sweep, settings);
    EXPECT_EQ(beam.size(), 21);
    ASSERT_EQ(cases.size(), 2u);
    EXPECT_EQ(cases[0].key, "schrenk");
    EXPECT_EQ(cases[1].label, "prandtl label");
    EXPECT_NEAR(cases[0].result.root_bending_moment_left, cases[0].result.root_bending_moment_right, 1e-9);
    EXPECT_GT(cases[1].result.root_bending_moment_right, cases[1].result.root_bending_moment_left);

    // A method without two finite points ends the whole calculation.
    sweep.methods[0].lift_per_length = vec({1, NaN, NaN});
    EXPECT_THROW(calculate_cases(a, sweep, settings), InvalidValue);
    sweep.methods.clear();
    EXPECT_TRUE(calculate_cases(a, sweep, settings).second.empty());
}

TEST(TrimAlpha, ReproducesTheRequiredLiftCoefficient) {
    aircraft::AircraftSpec a = tapered_wing(10.0, 1.0, 1.0);  // 10 m² of wing
    a.flight_mass_kg = 90.0;
    StructuralSettings settings;
    settings.speed = 12.0;
    settings.rho = 1.2;
    settings.samples = 1001;
    const auto table = linear_table([](double alpha) { return 0.2 + 0.09 * alpha; });
    const TrimResult trim = trim_alpha_deg(a, settings, 1.0, "prandtl", &table);
    const double required = 90.0 * 9.80665 / (0.5 * 1.2 * 144.0 * 10.0);
    EXPECT_NEAR(trim.required_cl, required, 1e-12);
    EXPECT_NEAR(0.2 + 0.09 * trim.alpha_deg, required, 1e-12);
    EXPECT_NEAR(trim_alpha_deg(a, settings, 2.0, "prandtl", &table).required_cl, 2.0 * required, 1e-12);

    struct Case {
        const char* what;
        double mass;
        std::function<double(double)> cl;
        const char* message;
    };
    const std::vector<Case> failures = {
        {"zero mass", 0.0, [](double a) { return a; }, "機体の飛行質量が入っていないので、つり合う迎角を出せません"},
        {"failed method", 90.0, [](double) -> double { throw InvalidValue("x"); }, "揚力線理論の計算に失敗しました"},
        {"flat slope", 90.0, [](double) { return 0.4; }, "揚力傾斜が求まりません"},
    };
    for (const Case& c : failures) {
        a.flight_mass_kg = c.mass;
        const auto t = linear_table(c.cl);
        try {
            trim_alpha_deg(a, settings, 1.0, "prandtl", &t);
            ADD_FAILURE() << c.what;
        } catch (const InvalidValue& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
}
