#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

#include "common/convergence.h"
#include "common/errors.h"
#include "common/language.h"
#include "structure/spar_volume.h"
#include "structure/wood_spar.h"
#include "support/test_support.h"
#include "support/two_rectangles.h"

using namespace halvane::structure;

namespace {

std::vector<std::pair<double, double>> rectangular(double semi_span_mm, double chord_mm, int n) {
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < n; ++i) out.emplace_back(semi_span_mm * i / (n - 1), chord_mm);
    return out;
}

std::vector<std::pair<double, double>> tapered(int n = 18) {
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < n; ++i) out.emplace_back(8500.0 * i / (n - 1), 1320.0 - 840.0 * i / (n - 1));
    return out;
}

// The spar carries n·W/2 on the half wing whatever the wing area typed
// beside its stations. Tests written for a wing of area S give the stations'
// own area instead, with the mass that keeps the wing loading, so that each
// case keeps its speed, CL and loads: 2·Σ(c_i + c_i+1)/2·Δs.
void keep_loading_on_the_stations(SparInputs& in) {
    double area = 0.0;
    for (size_t i = 0; i + 1 < in.stations.size(); ++i)
        area += (in.stations[i].second + in.stations[i + 1].second) * (in.stations[i + 1].first - in.stations[i].first) / 1e6;
    in.mass_kg *= area / in.area_m2;
    in.area_m2 = area;
}

// Two rectangles B×hu and B×hl at the top and bottom of a spar of height H:
// the stresses M·y/I at the top and bottom faces per unit moment, from the
// centroid measured down from the top face.
struct FibreStress {
    double top, bottom;
};
FibreStress fibre_stress_per_moment(double B, double H, double hu, double hl) {
    const halvane::testing::TwoRectangles s = halvane::testing::two_rectangles(B, H, hu, hl);
    return {s.top / s.inertia, s.bottom / s.inertia};
}

// The box plywood t2 closes the box across the top and the bottom of the
// spar height H, over the flanges: the flanges have the depth between its
// inner faces, H − 2·t2.
double flange_room(const SparInputs& in, double H) { return H - 2.0 * in.box_web_thickness_mm; }

// The largest extreme-fibre stress of the result's flanges over its
// allowable, every case at the ultimate factor, both senses of bending.
double worst_fibre_ratio(const SparInputs& in, const SparResult& r, Eigen::Index i) {
    const FibreStress f = fibre_stress_per_moment(r.flange_width_mm[i], flange_room(in, r.height_mm[i]),
                                                  r.flange_upper[i], r.flange_lower[i]);
    const WoodMaterial& m = in.flange_material;
    double worst = 0.0;
    for (const auto& [key, loads] : r.cases) {
        const double M = loads.net_moment[i] * 1000.0 * in.safety_factor;  // kgf·mm, + compresses the top
        const double top = M * f.top / (M >= 0 ? m.compress : m.tensile);
        const double bottom = M * f.bottom / (M >= 0 ? m.tensile : m.compress);
        worst = std::max({worst, std::fabs(top), std::fabs(bottom)});
    }
    return worst;
}

// Bredt–Batho's enclosed area of the torsion box: the mid-line of its walls.
// The outline H × b holds the spar web t1 at the front and the rear web t2 at
// the back (both across b) and the two box webs t2 at the top and bottom
// (across H), so the mid-line is (H − t2) deep and b − (t1 + t2)/2 wide.
struct MidLine {
    double depth, width;
    double area() const { return depth * width; }
};
MidLine mid_line(const SparInputs& in, double H, double b) {
    return {H - in.box_web_thickness_mm, b - 0.5 * (in.web_thickness_mm + in.box_web_thickness_mm)};
}
// The same round the spar web the sizing adopted, the input's t1 or thicker.
MidLine mid_line(const SparInputs& in, const SparResult& r, double H, double b) {
    return {H - in.box_web_thickness_mm, b - 0.5 * (r.web_thickness_mm + in.box_web_thickness_mm)};
}

}  // namespace

TEST(WoodSparTables, PlywoodWeightAndMaterials) {
    EXPECT_DOUBLE_EQ(plywood_weight(1.0), 900.0);
    EXPECT_DOUBLE_EQ(plywood_weight(1.25), 1100.0);
    EXPECT_DOUBLE_EQ(plywood_weight(0.3), 540.0);
    // Thicker than the thickest grade (a sized spar web): laminated from the
    // 2.5 mm grade, 2100 g/m² for each 2.5 mm, not the grade's own weight.
    EXPECT_NEAR(plywood_weight(4.0), 3360.0, 1e-9);
    EXPECT_NEAR(plywood_weight(3.27), 2746.8, 1e-9);
    EXPECT_TRUE(std::isnan(plywood_weight(NAN)));

    ASSERT_EQ(FLANGE_MATERIALS.size(), 6u);
    SparInputs fresh;
    EXPECT_EQ(fresh.flange_material, FLANGE_MATERIALS.front());
    EXPECT_EXACT(fresh.web_shear_modulus, 350.0);
    EXPECT_FALSE(fresh.alpha_of_cl);
    EXPECT_TRUE(fresh.stations.empty());
    const LoadCase c("A", "A", 1.0, 1.0);
    EXPECT_TRUE(std::isnan(c.alpha_deg) && std::isnan(c.center_of_pressure));
    EXPECT_EXACT(c.cl, 0.0);
}

TEST(WoodSparEnvelope, WorkedExample) {
    EXPECT_NEAR(stall_speed(100, 18, 1.59), 7.477, 5e-4);
    const auto cases = flight_envelope(100, 18, 1.59, 2.0, 1.0, 14.0, 11.0);
    ASSERT_EQ(cases.size(), 7u);
    // The high-speed corner (VD, n1): CL = 16·2·100/(14²·18) = 0.9070.
    const std::vector<std::pair<std::string, double>> expected = {
        {"A", 1.59}, {"D", 0.4535}, {"Do", 0.0}, {"C", 0.7346}, {"Vs1G", 1.59}, {"Vd1G", 0.4535}, {"Dn1", 0.9070}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(cases[i].key, expected[i].first);
        EXPECT_NEAR(cases[i].cl, expected[i].second, 5e-5) << cases[i].key;
    }
    EXPECT_NEAR(cases[0].speed, 10.574, 5e-4);
    EXPECT_EXACT(cases[6].speed, 14.0);
    EXPECT_EXACT(cases[6].load_factor, 2.0);

    // Absent (zero) dive and cruise speeds take 1.87 and 1.47 times Vs.
    const auto defaulted = flight_envelope(100, 18, 1.59);
    EXPECT_NEAR(defaulted[1].speed, 13.982, 5e-4);
    EXPECT_NEAR(defaulted[3].speed, 10.991, 5e-4);

    // Degenerate input never divides by zero.
    EXPECT_EXACT(stall_speed(0, 18, 1.59), 0.0);
    EXPECT_TRUE(std::isfinite(stall_speed(100, 0, 0)));
    EXPECT_LT(flight_envelope(100, 18, 1.59, -1.0)[0].cl, -1e6);
}

TEST(WoodSparEnvelope, OutlineRunsThroughManoeuvringPoint) {
    const auto [upper, lower] = envelope_outline(100, 18, 1.59, 2.0, -1.0, 14.0);
    ASSERT_EQ(upper.size(), 42u);
    EXPECT_EXACT(upper.front(), std::make_pair(0.0, 0.0));
    const double va = stall_speed(100, 18, 1.59) * std::sqrt(2.0);
    EXPECT_NEAR(upper[39].first, va, 1e-12);
    EXPECT_NEAR(upper[39].second, 2.0, 1e-12);
    EXPECT_EXACT(upper[40], std::make_pair(14.0, 2.0));
    EXPECT_EQ(lower.size(), 3u);
    EXPECT_EQ(envelope_outline(100, 18, 1.59, 2.0, 0.0, 14.0).second.size(), 2u);
    EXPECT_EQ(envelope_outline(100, 18, 1.59, 2.0, 1.0, 14.0, 1).first.size(), 4u);
}

TEST(WoodSparPolar, SimplePolarAndAxes) {
    const auto p = simple_polar();
    EXPECT_NEAR(p.alpha_of(0.0), -3.0, 1e-12);
    EXPECT_NEAR(p.alpha_of(0.4), 0.6476, 5e-5);
    EXPECT_NEAR(p.alpha_of(1.0), 6.1189, 5e-5);
    EXPECT_NEAR(p.drag_of(0.0), 0.0152, 1e-12);
    EXPECT_NEAR(p.drag_of(1.4), 0.032, 1e-12);
    EXPECT_TRUE(std::isfinite(simple_polar(-3.0, 0.0).alpha_of(0.5)));

    LoadCase c("C", "C", 10, 1);
    c.cl = 1.0;
    resolve_axes(c, 5.0, 0.02, -0.12, 0.37);
    EXPECT_NEAR(c.cn, 0.99794, 5e-6);
    EXPECT_NEAR(c.ct, -0.06723, 5e-6);
    EXPECT_NEAR(c.cm_axis, 0.0, 1e-12);
    EXPECT_NEAR(c.center_of_pressure, 0.37, 1e-12);
    c.cl = 1e-9;
    resolve_axes(c, 5.0, 0.02, -0.12, 0.37);
    EXPECT_TRUE(std::isnan(c.center_of_pressure));
}

TEST(WoodSparPolar, TableIsOrderFreeClampsAndIgnoresPostStallBranch) {
    // A run past stall: CL peaks at 12° and falls again.
    const std::vector<double> alpha = {-4, 0, 4, 8, 12, 16, 20};
    const std::vector<double> cl = {-0.1, 0.35, 0.8, 1.2, 1.4, 1.1, 0.9};
    const std::vector<double> cd = {0.012, 0.01, 0.011, 0.015, 0.025, 0.08, 0.15};
    const auto p = polar_from_table(alpha, cl, cd);
    // Descending rows give the same functions.
    const auto q = polar_from_table({alpha.rbegin(), alpha.rend()}, {cl.rbegin(), cl.rend()}, {cd.rbegin(), cd.rend()});
    double previous = -1e9;
    for (double x = -0.2; x <= 1.5; x += 0.05) {
        const double a = p.alpha_of(x);
        EXPECT_EXACT(a, q.alpha_of(x));
        EXPECT_GE(a, previous) << x;  // α rises with CL, never jumps to the stalled branch
        EXPECT_LE(a, 12.0);
        previous = a;
    }
    EXPECT_DOUBLE_EQ(p.alpha_of(1.0), 6.0);
    EXPECT_DOUBLE_EQ(p.drag_of(1.2), 0.015);
    EXPECT_DOUBLE_EQ(p.alpha_of(3.0), 12.0);   // clamped, no extrapolation
    EXPECT_DOUBLE_EQ(p.drag_of(-1.0), 0.012);
    EXPECT_TRUE(std::isnan(p.alpha_of(NAN)));
}

TEST(WoodSparHelpers, PanelsSumsAndChart) {
    const ArrayXd st = (ArrayXd(3) << 0, 1000, 2000).finished();
    const auto [area, mac] = panel_values(st, (ArrayXd(3) << 1000, 800, 600).finished());
    EXPECT_NEAR(area[0], 0.9, 1e-12);
    EXPECT_NEAR(area[1], 0.7, 1e-12);
    EXPECT_NEAR(mac[0], 903.7037, 5e-5);
    EXPECT_NEAR(mac[1], 704.7619, 5e-5);
    EXPECT_EXACT(area[2], 0.0);
    const ArrayXd sums = cumulative_from_tip((ArrayXd(3) << 1, 2, 3).finished(), st);
    EXPECT_EXACT(sums[0], 3.0);
    EXPECT_EXACT(sums[1], 2.0);
    EXPECT_EXACT(sums[2], 0.0);
    // Loads spread over their panels as the chord: the moment at every station
    // is p·∫ c(y)·(y − a) dy from the station a to the tip, for a taper either
    // way (the trapezoidal rule on the shear understates it where the chord
    // grows outboard).
    for (const auto& [root, tip] : {std::pair{1000.0, 400.0}, {800.0, 800.0}, {600.0, 1200.0}}) {
        const double l = 6.0, k0 = root / 1000.0, slope = (tip - root) / 1000.0 / l;
        const ArrayXd y = ArrayXd::LinSpaced(5, 0.0, l * 1000.0);
        const ArrayXd c = root + (tip - root) * y / (l * 1000.0);
        const ArrayXd moment = moment_from_panel_loads(panel_values(y, c).first, y, c);  // unit pressure
        for (Eigen::Index i = 0; i < y.size(); ++i) {
            const double a = y[i] / 1000.0;
            const double exact = k0 * (l - a) * (l - a) / 2.0 +
                                 slope * ((l * l * l - a * a * a) / 3.0 - a * (l * l - a * a) / 2.0);
            EXPECT_NEAR(moment[i], exact, 1e-12 * l * l) << root << " → " << tip << " mm, station " << i;
        }
    }

    const std::vector<std::array<double, 3>> chart = {
        {0.0, 0.0, 0.0}, {0.1, 0.109443, 0.055601}, {0.15, 0.174709, 0.092514}, {0.24, 0.323179, 0.204217}};
    for (const auto& [x, u, l] : chart) {
        EXPECT_NEAR(flange_ratio(x).first, u, 5e-6);
        EXPECT_NEAR(flange_ratio(x).second, l, 5e-6);
    }
    EXPECT_TRUE(std::isnan(flange_ratio(0.2400001).first));
    // The chart is the flange force balance M = σc·B·Hu·(H − (Hu + Hl)/2).
    for (double x = 0.05; x <= 0.24; x += 0.01) {
        const auto [u, l] = flange_ratio(x);
        EXPECT_NEAR(u * (1.0 - (u + l) / 2.0), x, 0.011 * x) << x;  // the fit is good to about 1 %
    }
}

TEST(WoodSparSolve, RefusesInputsThatMakeNoSpar) {
    SparInputs in;
    in.stations = {{0, 1000}, {1000, 900}};
    EXPECT_EQ(halvane::testing::error_message<halvane::InvalidValue>([&] { solve_spar(in); }),
              "ステーションは 3 点以上必要です");
    in.stations = tapered();
    in.stations.resize(3);
    EXPECT_NO_THROW(solve_spar(in));

    struct Bad {
        std::function<void(SparInputs&)> change;
        const char* message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Bad> bad = {
        {[](SparInputs& s) { s.stations[2].first = s.stations[1].first; }, "ステーションは翼根から翼端へ増える順に並べてください"},
        {[](SparInputs& s) { s.stations[2].second = 0.0; }, "コードは正の値にしてください"},
        {[&](SparInputs& s) { s.stations[1].first = nan; }, "ステーションの値が数ではありません"},
        {[](SparInputs& s) { s.box_width_tip_mm = 0.0; }, "ボックス幅は正の値にしてください"},
        {[](SparInputs& s) { s.box_width_root_mm = -100.0; }, "ボックス幅は正の値にしてください"},
        {[](SparInputs& s) { s.web_thickness_mm = 0.0; }, "桁ウェブ板厚 t1 は正の値にしてください"},
        {[](SparInputs& s) { s.web_thickness_mm = -1.0; }, "桁ウェブ板厚 t1 は正の値にしてください"},
        {[](SparInputs& s) { s.box_web_thickness_mm = 0.0; }, "ボックスウェブ板厚 t2 は正の値にしてください"},
        {[](SparInputs& s) { s.flange_min_mm = -5.0; }, "最小フランジ厚みは正の値にしてください"},
        {[](SparInputs& s) { s.flange_width_root_mm = 0.0; }, "フランジ幅 (翼根) は正の値にしてください"},
        {[](SparInputs& s) { s.flange_width_tip_mm = -10.0; }, "フランジ幅 (翼端) は正の値にしてください"},
        {[](SparInputs& s) { s.thickness_ratio = 0.0; }, "翼厚比は正の値にしてください"},
        {[](SparInputs& s) { s.thickness_ratio = -0.15; }, "翼厚比は正の値にしてください"},
        // A depth of 0.03·480 − 30 mm at the tip: no room for two 5 mm flanges.
        {[](SparInputs& s) { s.thickness_ratio = 0.03; },
         "桁高さ (翼厚比 × コード − 桁高さの控え) が足りない断面があります。5 mm 以上で、最小フランジ厚みの 2 倍より高くしてください。"},
        {[](SparInputs& s) { s.box_web_thickness_mm = 30.0; },
         "ボックス幅が桁ウェブ板厚 t1 とボックスウェブ板厚 t2 の和より狭い断面があります"},
        {[&](SparInputs& s) { s.mass_kg = nan; }, "全備重量 W は正の値にしてください"},
        {[&](SparInputs& s) { s.wing_mass_kg = nan; }, "片翼の構造重量は 0 以上の値にしてください"},
        {[&](SparInputs& s) { s.safety_factor = nan; }, "安全率 (終極/制限) は 1 以上にしてください"},
        {[](SparInputs& s) { s.safety_factor = 0.9; }, "安全率 (終極/制限) は 1 以上にしてください"},
        {[&](SparInputs& s) { s.n2 = nan; }, "負の荷重倍数 n2 が数ではありません"},
        {[](SparInputs& s) { s.n1 = 0.0; }, "制限荷重倍数 n1 は正の値にしてください"},
        {[](SparInputs& s) { s.flange_margin = 0.5; }, "フランジ厚みの余裕は 1 以上にしてください"},
        {[](SparInputs& s) { s.web_shear_allowable = 0.0; }, "ベニヤ許容剪断応力は正の値にしてください"},
        {[](SparInputs& s) { s.box_shear_modulus = 0.0; }, "ベニヤ剪断剛性 G は正の値にしてください"},
        {[](SparInputs& s) { s.flange_material.compress = 0.0; },
         "フランジ材の比重・許容応力・ヤング率は正の値にしてください"},
        {[&](SparInputs& s) { s.axis_position = nan; }, "構造主軸 ζ は 0 から 1 の間にしてください"},
        {[&](SparInputs& s) { s.alpha_of_cl = [&](double) { return nan; }; }, "翼型の極曲線が数でない値を返しました"},
    };
    for (const Bad& b : bad) {
        SparInputs changed;
        changed.stations = tapered();
        b.change(changed);
        EXPECT_EQ(halvane::testing::error_message<halvane::InvalidValue>([&] { solve_spar(changed); }), b.message);
    }
}

// The envelope's speeds in the order of a V-n diagram, Vs ≤ VC ≤ VD and
// VA ≤ VD: 100 kg on 18 m² at CLmax 1.59 stalls at Vs = √(16·100/(18·1.59))
// = 7.477 m/s, and n1 = 2 puts VA at 10.574 m/s. A speed of 0 stands for
// 1.47·Vs (VC, 10.991 m/s) or 1.87·Vs (VD, 13.982 m/s).
TEST(WoodSparSolve, EnvelopeSpeedsOutOfOrderAreRefused) {
    const char* const below_stall =
        "巡航速度 VC が失速速度 Vs より低くなっています。運動包囲線図には Vs ≤ VC ≤ VD の速度が要ります。";
    const char* const below_cruise =
        "設計急降下速度 VD が巡航速度 VC より低くなっています。運動包囲線図には Vs ≤ VC ≤ VD の速度が要ります。";
    const char* const below_manoeuvre =
        "設計急降下速度 VD が運動速度 VA (= Vs·√n1) より低くなっています。運動包囲線図には VA ≤ VD の速度が要ります。";
    struct Row {
        double n1, dive, cruise;
        const char* message;  // null: accepted
    };
    const Row rows[] = {
        {2.0, 14.0, 7.4, below_stall},
        {2.0, 14.0, 2.0, below_stall},
        {2.0, 10.8, 11.0, below_cruise},
        {2.0, 10.9, 0.0, below_cruise},
        {2.0, 10.5, 9.0, below_manoeuvre},
        {4.0, 0.0, 11.0, below_manoeuvre},  // VA = 2·Vs above 1.87·Vs
        {2.0, 14.0, 7.5, nullptr},
        {2.0, 11.0, 11.0, nullptr},
        {3.0, 14.0, 11.0, nullptr},  // VA = 12.95 m/s above VC: the codes allow it
        {2.0, 0.0, 0.0, nullptr},
    };
    for (const Row& row : rows) {
        SparInputs in;
        in.stations = tapered();
        in.n1 = row.n1;
        in.speed_dive = row.dive;
        in.speed_cruise = row.cruise;
        const char* problem = envelope_speed_problem(in.mass_kg, in.area_m2, in.cl_max, in.n1, in.speed_dive,
                                                     in.speed_cruise);
        const std::string what = std::to_string(row.n1) + " " + std::to_string(row.dive) + " " +
                                 std::to_string(row.cruise);
        if (!row.message) {
            EXPECT_EQ(problem, nullptr) << what;
            EXPECT_NO_THROW(solve_spar(in)) << what;
            continue;
        }
        EXPECT_STREQ(problem, row.message) << what;
        EXPECT_EQ(halvane::testing::error_message<halvane::InvalidValue>([&] { solve_spar(in); }), row.message)
            << what;
    }
    halvane::set_current_language(halvane::LANG_EN);
    for (const char* message : {below_stall, below_cruise, below_manoeuvre})
        EXPECT_FALSE(halvane::contains_japanese(halvane::tr(message))) << halvane::tr(message);
    halvane::set_current_language(halvane::LANG_JA);
}

TEST(WoodSparSolve, RectangularWingLoadsAreExact) {
    SparInputs in;
    in.stations = rectangular(8000, 1000, 17);
    in.wing_mass_kg = 8.0;
    const auto r = solve_spar(in);
    const double s = 8.0;  // m
    const double w = in.wing_mass_kg / s;  // kgf/m
    for (Eigen::Index i = 0; i < 17; ++i) {
        const double y = r.station_mm[i] / 1000.0;
        EXPECT_NEAR(r.weight_shear[i], w * (s - y), 1e-12);
        EXPECT_NEAR(r.weight_moment[i], w * (s - y) * (s - y) / 2.0, 1e-12);
    }
    // Every case keyed in order; tips free; Do (no load factor) has no relief.
    std::vector<std::string> keys;
    for (const auto& [key, loads] : r.cases) {
        keys.push_back(key);
        EXPECT_EXACT(loads.shear_n[16], 0.0);
        EXPECT_EXACT(loads.torque[16], 0.0);
        EXPECT_EXACT(r.twist_deg.at(key)[0], 0.0);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "D", "Do", "C", "Vs1G", "Vd1G", "Dn1"}));
    EXPECT_TRUE((r.cases.at("Do").net_shear == r.cases.at("Do").shear_n).all());
    EXPECT_EXACT(r.deflection_mm[0], 0.0);
    // The air load of each case on the half wing: n·W/2 along the normal
    // axis, whatever wing area S is typed beside the stations (16 m² here),
    // below or above it.
    for (const double typed_area : {in.area_m2, 14.0, 16.0, 30.0}) {
        SparInputs other = in;
        other.area_m2 = typed_area;
        const auto sized = solve_spar(other);
        for (const auto& [key, loads] : sized.cases) {
            const LoadCase& c = loads.load_case;
            if (c.load_factor == 0.0) continue;  // no lift to compare with
            EXPECT_NEAR(loads.shear_n[0], c.load_factor * in.mass_kg / 2.0 * c.cn / c.cl, 1e-9)
                << key << " at S = " << typed_area;
        }
    }
}

TEST(WoodSparSolve, DeflectionTwistAndMassMatchClosedForms) {
    // A constant section: rectangular wing, constant flange and box width,
    // flanges held at the minimum thickness everywhere.
    SparInputs in;
    const int n = 80;
    in.stations = rectangular(8000, 1200, n);
    in.flange_width_root_mm = in.flange_width_tip_mm = 60.0;
    in.box_width_root_mm = in.box_width_tip_mm = 300.0;
    in.flange_min_mm = 30.0;
    in.box_web_thickness_mm = in.web_thickness_mm = 2.0;
    const auto r = solve_spar(in);
    ASSERT_TRUE((r.flange_upper == 30.0).all() && (r.flange_lower == 30.0).all());
    ASSERT_TRUE((r.box_width_mm == 300.0).all());
    const double L = 8000.0, H = r.height_mm[0], B = 60.0, b = 300.0, t = 2.0, G = 350.0;
    const auto& design = r.cases.at(r.design_case);

    // Uniform load w on a clamped beam: tip deflection w·L⁴/(8EI).
    in.deflection_load_factor = std::fabs(design.load_case.load_factor);
    const auto scaled = solve_spar(in);
    const double w = design.net_shear[0] / L;  // kgf/mm
    const double EI = in.flange_material.young * r.inertia_mm4[0];
    EXPECT_NEAR(scaled.deflection_mm[n - 1], w * std::pow(L, 4) / (8.0 * EI),
                1e-3 * std::fabs(w * std::pow(L, 4) / (8.0 * EI)));
    // Two flanges of 30 mm inside the box webs: I = B(Hu³ + Hl³)/12 +
    // 2·B·30·(gap/2)², the centroids 30 mm inside H − 2·t.
    const double gap = H - 2.0 * t - 30.0;
    EXPECT_NEAR(r.inertia_mm4[0], B * 2 * 27000.0 / 12.0 + 2 * B * 30.0 * gap * gap / 4.0, 1e-6 * r.inertia_mm4[0]);

    // Case Do carries torque only (zero lift, no weight relief): Bredt–Batho
    // twist θ' = T/(4A²)·∮ds/(G·t) round the mid-line of the box wall, here
    // 298 × (H − 2) mm with every wall 2 mm thick, with the torque falling
    // linearly to the tip: the trapezoidal rule is exact.
    const auto& dive = r.cases.at("Do");
    ASSERT_NEAR(dive.net_shear.abs().maxCoeff(), 0.0, 1e-12);
    const double T0 = dive.torque[0] * 1000.0;  // kgf·mm
    const double h_m = H - 2.0, b_m = b - 2.0;
    const double A = h_m * b_m;
    const double expected = T0 * L / 2.0 * (2.0 * h_m + 2.0 * b_m) / (4.0 * A * A * G * t) * 180.0 / std::numbers::pi;
    EXPECT_NEAR(r.twist_deg.at("Do")[n - 1], expected, 1e-9 * std::fabs(expected));

    // Mass = volume × specific gravity.
    EXPECT_NEAR(r.flange_mass_kg, in.flange_material.gravity * B * 60.0 * L / 1e6, 1e-9);
    EXPECT_NEAR(r.web_mass_kg, H * L / 1e6 * plywood_weight(2.0) / 1000.0, 1e-9);
    EXPECT_NEAR(r.box_mass_kg, (2 * b + H) * L / 1e6 * plywood_weight(2.0) / 1000.0, 1e-9);
}

TEST(WoodSparSolve, FlangeMassIsTheVolumeOfTheTaperedFlanges) {
    // Between the stations the flange width and both thicknesses run
    // linearly, so the flange section B·(hu + hl) is a product of two lines:
    // its volume, summed here by the midpoint rule on fine slices, differs
    // from the mean of the end sections wherever width and depth change
    // together. Few stations and a flange widening outward while it thins
    // (width and depth in opposite senses) made the mass 1.1 % light, the
    // panel defaults on 6 stations 1.5 % heavy.
    struct Variant {
        const char* name;
        std::function<void(SparInputs&)> change;
    };
    const std::vector<Variant> variants = {
        {"widening outward, 5 stations", [](SparInputs& s) {
             s.stations = tapered(5);
             s.flange_width_root_mm = 12.0;
             s.flange_width_tip_mm = 60.0;
             s.flange_min_mm = 1.0;
         }},
        {"panel defaults, 6 stations", [](SparInputs& s) {
             s.stations = tapered(6);
             s.safety_factor = 2.5;
         }},
        {"thick flanges on a narrow spar, 7 stations", [](SparInputs& s) {
             s.stations = tapered(7);
             s.flange_width_root_mm = 20.0;
             s.flange_width_tip_mm = 6.0;
             s.flange_min_mm = 1.0;
         }},
    };
    for (const Variant& v : variants) {
        SparInputs in;
        v.change(in);
        const SparResult r = solve_spar(in);
        ASSERT_TRUE(r.convergence.converged()) << v.name;
        const double volume = halvane::testing::sliced_flange_volume_mm3(r);  // mm³
        const double expected = in.flange_material.gravity * volume / 1e6;  // g/cm³ · cm³ → kg
        EXPECT_NEAR(r.flange_mass_kg, expected, 1e-6 * expected) << v.name;
    }
}

TEST(WoodSparSolve, ACaseBeyondCLmaxCarriesItsWholeLoadFactor) {
    // Case D at ±6 G: at 14 m/s it needs |CL| 2.72 of a wing whose CLmax is
    // 1.59, at 9 and 7.6 m/s 6.58 and 9.23. Whatever its speed, the spar must
    // carry the load factor asked for; the wing never flies past the angle
    // of CLmax (|α| = CLmax/2π rad = 14.5° on the built-in polar, taken for
    // either sense), so the normal force of its lift is at least
    // |n|·W/2·cos α on the wing half.
    const char* const warning =
        "全機 CLmax を超える揚力係数の荷重ケースがあります (負の荷重倍数 n2 に対して VD が低すぎます)。その揚力は CLmax の迎角で桁の軸に分けました。";
    // The envelope keeps Vs (7.48 m/s) ≤ VC ≤ VD and VA = Vs·√n1 ≤ VD.
    const auto spar = [](double n2, double dive, double n1 = 2.0, double cruise = 11.0) {
        SparInputs in;
        in.stations = tapered();
        in.n1 = n1;
        in.n2 = n2;
        in.speed_dive = dive;
        in.speed_cruise = cruise;
        return std::pair{in, solve_spar(in)};
    };
    struct Row {
        double n2, dive, n1, cruise;
    };
    for (const Row& row : {Row{6.0, 14.0, 2.0, 11.0}, Row{6.0, 9.0, 1.4, 8.0}, Row{6.0, 7.6, 1.0, 7.5},
                           Row{-6.0, 14.0, 2.0, 11.0}, Row{-6.0, 7.6, 1.0, 7.5}}) {
        const auto [in, r] = spar(row.n2, row.dive, row.n1, row.cruise);
        const CaseLoads& d = r.cases.at("D");
        ASSERT_GT(std::fabs(d.load_case.cl), in.cl_max) << row.n2 << " " << row.dive;
        const double stall = in.cl_max / (2.0 * std::numbers::pi);
        EXPECT_GE(std::fabs(d.shear_n[0]), std::fabs(in.n2) * in.mass_kg / 2.0 * std::cos(stall) * (1.0 - 1e-9))
            << row.n2 << " " << row.dive;
        EXPECT_GT(d.shear_n[0] * in.n2, 0.0) << row.n2 << " " << row.dive;
        EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), warning), 1) << row.n2 << " " << row.dive;
    }
    // Within CLmax (|CL| 1.33 at 20 m/s) nothing is said.
    for (const double n2 : {6.0, -6.0}) {
        const SparResult r = spar(n2, 20.0).second;
        EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), warning), 0) << n2;
    }
}

TEST(WoodSparSolve, DeflectionAtAPositiveLoadFactorBendsTheWingUp) {
    // A constant section under a uniform net load: at d G the load is the
    // design case's per G times d, w = V_root/(n·L), and the tip deflection
    // w·L⁴/(8EI), upward for d > 0 whichever case designs the spar. With a
    // negative dive factor beyond n1 the design case is D, bending the wing
    // down; divided by its own (negative) load factor its load per G is up.
    // A light wing whose pitching moment bends it most is designed by the
    // case of no load factor (Do), which has no load per G: the case of the
    // largest moment among those with a load factor gives it (the tip went
    // 7e11 mm down); at 80 m/s the drag on the spar's tilted axis bends that
    // case (D) down.
    struct Row {
        std::function<void(SparInputs&)> change;
        const char* design;
        const char* per_g;
    };
    const std::vector<Row> rows = {
        {[](SparInputs& s) { s.n2 = 1.0; }, "Dn1", "Dn1"},
        {[](SparInputs& s) { s.n2 = -5.0; }, "D", "D"},
        {[](SparInputs& s) {
             s.mass_kg = 5.0;
             s.wing_mass_kg = 0.0;
             s.n1 = s.n2 = 1.0;
             s.cl_max = 3.0;
             s.speed_dive = 80.0;
             s.axis_angle_deg = 20.0;
             s.cm_ac = 0.2;
         },
         "Do", "D"},
    };
    for (const Row& row : rows) {
        SparInputs in;
        const int n = 80;
        in.stations = rectangular(8000, 1200, n);
        in.flange_width_root_mm = in.flange_width_tip_mm = 200.0;
        in.box_width_root_mm = in.box_width_tip_mm = 300.0;
        in.flange_min_mm = 40.0;
        row.change(in);
        in.deflection_load_factor = 1.0;
        const SparResult r = solve_spar(in);
        ASSERT_EQ(r.design_case, row.design);
        ASSERT_TRUE((r.flange_upper == 40.0).all() && (r.flange_lower == 40.0).all()) << row.design;
        const CaseLoads& design = r.cases.at(row.per_g);
        const double L = 8000.0;
        const double w = design.net_shear[0] / design.load_case.load_factor / L;  // kgf/mm per G
        const double EI = in.flange_material.young * r.inertia_mm4[0];
        const double expected = w * std::pow(L, 4) / (8.0 * EI);
        if (row.design != std::string("Do")) {
            EXPECT_GT(expected, 0.0);
        }
        EXPECT_NEAR(r.deflection_mm[n - 1], expected, 1e-3 * std::fabs(expected)) << row.design;
    }
}

TEST(WoodSparSolve, FlangesAreSizedBetweenTheBoxPlywood) {
    // The box plywood t2 closes the box across the top and the bottom of the
    // spar height, over the flanges. A rectangular wing, 1000 mm chord, 15 %,
    // 30 mm margin: H = 120 mm; with 2.5 mm box webs the flanges have
    // D = 115 mm. Every case's net load is uniform along the span, so its
    // moment is M(y) = V(0)·(L − y)²/(2L); at ultimate load σ = M·y/I of the
    // two rectangles inside D stays within σc and σt. Flanges sized out to
    // H would stand about 7 % over here.
    SparInputs in;
    const double L = 8000.0;
    in.stations = rectangular(L, 1000.0, 9);
    in.flange_margin = 1.0;
    in.flange_min_mm = 1.0;
    in.box_web_thickness_mm = 2.5;
    keep_loading_on_the_stations(in);
    const SparResult r = solve_spar(in);
    ASSERT_TRUE(r.convergence.converged());
    const double D = 0.15 * 1000.0 - 30.0 - 2.0 * 2.5;
    const CaseLoads& design = r.cases.at(r.design_case);
    ASSERT_NEAR(design.net_moment[0] * 1000.0, design.net_shear[0] * L / 2.0, 1e-9 * std::fabs(design.net_shear[0] * L));
    const WoodMaterial& m = in.flange_material;
    double worst = 0.0;
    for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i) {
        const double hu = r.flange_upper[i], hl = r.flange_lower[i], out = L - r.station_mm[i];
        EXPECT_LE(hu + hl, D * (1.0 + 1e-12)) << i;
        const FibreStress f = fibre_stress_per_moment(r.flange_width_mm[i], D, hu, hl);
        for (const auto& [key, loads] : r.cases) {
            const double M = in.safety_factor * loads.net_shear[0] * out * out / (2.0 * L);  // kgf·mm
            worst = std::max({worst, std::fabs(M * f.top) / (M >= 0 ? m.compress : m.tensile),
                              std::fabs(M * f.bottom) / (M >= 0 ? m.tensile : m.compress)});
        }
        // The deflection bends the same two rectangles.
        const double area = hu + hl, centroid = (hu * hu / 2.0 + hl * (D - hl / 2.0)) / area;  // from the top, per B
        const double inertia = r.flange_width_mm[i] * (std::pow(hu, 3) / 12.0 + hu * std::pow(centroid - hu / 2.0, 2) +
                                                       std::pow(hl, 3) / 12.0 + hl * std::pow(D - hl / 2.0 - centroid, 2));
        EXPECT_NEAR(r.inertia_mm4[i], inertia, 1e-9 * inertia) << i;
    }
    EXPECT_LE(worst, 1.0 + 1e-9);
    EXPECT_GT(worst, 0.999);  // the fibre check sized them

    // The flanges know only the depth they lie in: the same D under box webs
    // of a micrometre (a margin larger by the difference of 2·t2) gives the
    // same flanges, so as t2 → 0 the sizing is that of flanges out to H.
    SparInputs thin = in;
    thin.box_web_thickness_mm = 1e-3;
    thin.spar_height_margin_mm += 2.0 * (in.box_web_thickness_mm - thin.box_web_thickness_mm);
    const SparResult t = solve_spar(thin);
    ASSERT_TRUE(t.convergence.converged());
    for (Eigen::Index i = 0; i < r.station_mm.size(); ++i) {
        EXPECT_NEAR(t.flange_upper[i], r.flange_upper[i], 1e-6) << i;
        EXPECT_NEAR(t.flange_lower[i], r.flange_lower[i], 1e-6) << i;
        EXPECT_NEAR(t.flange_width_mm[i], r.flange_width_mm[i], 1e-6) << i;
    }
}

TEST(WoodSparSolve, ExtremeFibresStayWithinTheAllowablesAtUltimateLoad) {
    // σ = M·y/I of the two-rectangle section at the top and bottom faces,
    // every case at the ultimate factor: the panel's defaults (safety factor
    // 2.5, where even flanges filling the height need a wider flange at the
    // root), the record's defaults on every wood, thick flanges on a narrow
    // spar, and a negative dive case that puts the upper flange in tension.
    struct Variant {
        const char* name;
        std::function<void(SparInputs&)> change;
    };
    std::vector<Variant> variants = {
        {"panel defaults", [](SparInputs& s) { s.safety_factor = 2.5; }},
        {"thick flanges", [](SparInputs& s) {
             s.flange_width_root_mm = 20.0;
             s.flange_width_tip_mm = 6.0;
         }},
        {"negative dive case", [](SparInputs& s) {
             s.n2 = -1.5;
             s.flange_min_mm = 1.0;
         }},
        // Flanges that fill the height to the last bit with no margin to
        // share out (the margin's least, 1): a station's flanges were 0/0.
        {"full height, no margin", [](SparInputs& s) {
             s.safety_factor = 2.5;
             s.mass_kg = 2000.0;
             s.flange_width_root_mm = s.flange_width_tip_mm = 3.0;
             s.thickness_ratio = 0.05;
             s.spar_height_margin_mm = 0.0;
             s.flange_min_mm = 1.0;
             s.n1 = 4.0;
             s.speed_cruise = 40.0;
             s.speed_dive = 80.0;
             s.flange_margin = 1.0;
         }},
    };
    for (size_t k = 0; k < FLANGE_MATERIALS.size(); ++k)
        variants.push_back({"wood", [k](SparInputs& s) {
                                s.flange_material = FLANGE_MATERIALS[k];
                                s.flange_min_mm = 1.0;
                            }});
    for (const Variant& v : variants) {
        SparInputs in;
        in.stations = tapered();
        v.change(in);
        keep_loading_on_the_stations(in);
        const SparResult r = solve_spar(in);
        EXPECT_TRUE(r.convergence.converged()) << v.name << ": " << r.convergence.message();
        int grown = 0;
        for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i) {
            EXPECT_LE(worst_fibre_ratio(in, r, i), 1.0 + 1e-9) << v.name << " " << in.flange_material.name << " " << i;
            EXPECT_NEAR(r.flange_stress_ratio[i], worst_fibre_ratio(in, r, i), 1e-9) << v.name << i;
            EXPECT_LE(r.flange_upper[i] + r.flange_lower[i], flange_room(in, r.height_mm[i]) * (1 + 1e-12));
            EXPECT_GE(r.flange_upper[i], r.flange_upper_min[i]) << v.name << " " << i;
            EXPECT_GE(r.flange_lower[i], r.flange_lower_min[i]) << v.name << " " << i;
            for (const FlangeCheck by : {r.upper_sized_by[static_cast<size_t>(i)], r.lower_sized_by[static_cast<size_t>(i)]})
                grown += by == FlangeCheck::extreme_fibre || by == FlangeCheck::widened;
        }
        EXPECT_GT(grown, 0) << v.name << ": the chart alone is not enough on these flanges";
    }

    // At the panel's defaults the root needs a solid section wider than 36 mm.
    SparInputs in;
    in.stations = tapered();
    in.safety_factor = 2.5;
    const SparResult r = solve_spar(in);
    EXPECT_EQ(r.upper_sized_by[0], FlangeCheck::widened);
    EXPECT_GT(r.flange_width_mm[0], 36.0);
    EXPECT_NEAR(r.flange_upper[0] + r.flange_lower[0], flange_room(in, r.height_mm[0]), 1e-9);
    EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(),
                         "フランジで桁高さを埋めても縁応力が許容応力を超えるため、フランジ幅を広げた断面があります。"),
              1);
    // The tip flanges are thin enough for the smallest thickness to hold.
    EXPECT_EQ(r.upper_sized_by[16], FlangeCheck::minimum);
}

TEST(WoodSparSolve, WebsCarryTheWorstCaseAtUltimateLoad) {
    // Every case at the ultimate factor, the flows found here from the
    // equilibrium of the cut section. The spar web is the front wall of the
    // box (the box webs of width b run aft from it to the rear web), and it
    // alone carries the lift's shear, qF = V/h, upward on the outboard part
    // for an upward V. The torque T about the spar web (nose-up positive) is
    // carried by the closed cell: a circulation q with 2·A·q = T, whose front
    // wall force q·h points up for a nose-up T, as the nose-up couple lifts
    // the front wall and presses the rear one down. So the spar web carries
    // qF + qT, the box webs qT; at the least thicknesses the sizing gives,
    // both stay within the plywood's allowable, and the worst case is named.
    SparInputs in;
    in.stations = tapered();
    in.safety_factor = 2.5;
    const SparResult r = solve_spar(in);
    for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i) {
        const double H = r.height_mm[i], b = r.box_width_mm[i];
        const double gap = flange_room(in, H) - 0.5 * (r.flange_upper[i] + r.flange_lower[i]);
        double worst_web = 0.0, worst_box = 0.0;
        std::string worst_case;
        for (const auto& [key, loads] : r.cases) {
            const double qT = in.safety_factor * loads.torque[i] * 1000.0 / (2.0 * mid_line(in, r, H, b).area());
            const double qF = in.safety_factor * loads.net_shear[i] / gap;
            if (std::fabs(qF + qT) > worst_web) worst_case = key;
            worst_web = std::max(worst_web, std::fabs(qF + qT));
            worst_box = std::max(worst_box, std::fabs(qT));
        }
        EXPECT_LE(worst_web / r.web_thickness_min[i], in.web_shear_allowable * (1 + 1e-9)) << i;
        EXPECT_LE(worst_box / r.box_web_thickness_min[i], in.web_shear_allowable * (1 + 1e-9)) << i;
        EXPECT_EQ(r.web_case[static_cast<size_t>(i)], worst_case) << i;
        // The box is wide enough for its own webs at the ultimate torque.
        EXPECT_LE(worst_box, in.box_web_thickness_mm * in.web_shear_allowable * (1 + 1e-9)) << i;
    }
    // Case A (high lift, the axis aft of the aerodynamic centre) has a
    // nose-up torque on an upward shear: at the root its two flows add, and
    // the web it needs is thicker than its shear alone asks.
    const CaseLoads& a = r.cases.at("A");
    ASSERT_GT(a.torque[0], 0.0);
    ASSERT_GT(a.net_shear[0], 0.0);
    const double H = r.height_mm[0], gap = flange_room(in, H) - 0.5 * (r.flange_upper[0] + r.flange_lower[0]);
    const double shear_only = in.safety_factor * a.net_shear[0] / gap / in.web_shear_allowable;
    const double both = shear_only + in.safety_factor * a.torque[0] * 1000.0 /
                                         (2.0 * mid_line(in, r, H, r.box_width_mm[0]).area()) / in.web_shear_allowable;
    EXPECT_GE(r.web_thickness_min[0], both * (1 - 1e-12));
    EXPECT_GT(both, shear_only * 1.01);
    // Both exceed the 1 mm web of the inputs: the web is sized, thickened to
    // the largest need along the span, here the root's, and is not warned of.
    EXPECT_GT(r.web_thickness_min[0], in.web_thickness_mm);
    EXPECT_NEAR(r.web_thickness_mm, r.web_thickness_min.maxCoeff(), 1e-8 * r.web_thickness_mm);
    EXPECT_GE(r.web_thickness_mm, r.web_thickness_min.maxCoeff());
    EXPECT_EQ(std::find(r.warnings.begin(), r.warnings.end(), "桁ウェブの板厚が足りない断面があります。"),
              r.warnings.end());
}

TEST(WoodSparSolve, TheHighSpeedCornerOfTheEnvelopeIsSized) {
    // The outline runs from (VA, n1) across to (VD, n1): at that corner the
    // load factor is case A's, but at the dive speed the angle of attack is
    // lower, so more of the lift lies along the spar's normal axis, and the
    // section's own moment Cm,ac grows with q. Its loads are built here on a
    // rectangular wing (chord c = 1 m, half span L = 8 m): CL = 16·n1·W/(VD²·S),
    // Cn = CL·cos(α − θ) + Cd·sin(α − θ), the net load per metre
    // p = q·Cn·c − n1·w (w the wing's weight per metre), V = p·(L − y),
    // M = p·(L − y)²/2, T = q·Cmζ·c²·(L − y), Cmζ = Cm,ac + (ζ − ¼)·CL. At the
    // ultimate factor the sized spar holds them: σ = M·y/I of the two
    // flanges, Bredt–Batho's T/(2·A·t2) in the box webs; a spar web they
    // overload is warned of. In each row the corner sizes the part named.
    const char* const thin_spar_web = "桁ウェブの板厚が足りない断面があります。";
    enum class Part { flanges, box };
    struct Row {
        const char* name;
        Part governed;
        std::function<void(SparInputs&)> change;
    };
    const Row rows[] = {
        {"structural axis at −15° to the chord", Part::flanges, [](SparInputs& s) { s.axis_angle_deg = -15.0; }},
        {"heavy wing", Part::flanges, [](SparInputs& s) { s.wing_mass_kg = 40.0; }},
        {"axis ahead of the quarter chord", Part::box, [](SparInputs& s) { s.axis_position = 0.15; }},
        {"reflexed section", Part::box, [](SparInputs& s) { s.cm_ac = 0.05; }},
    };
    for (const Row& row : rows) {
        SparInputs in;
        in.stations = rectangular(8000, 1000, 17);
        in.alpha_of_cl = [](double cl) { return -2.0 + cl / 0.1; };
        in.cd_of_cl = [](double cl) { return 0.01 + 0.01 * cl * cl; };
        in.flange_margin = 1.0;
        in.flange_min_mm = 0.5;
        in.box_width_root_mm = in.box_width_tip_mm = in.web_thickness_mm + in.box_web_thickness_mm + 1.0;
        row.change(in);
        keep_loading_on_the_stations(in);
        const SparResult r = solve_spar(in);

        const double L = 8.0, cl = 16.0 * in.n1 * in.mass_kg / (in.speed_dive * in.speed_dive * in.area_m2);
        const double phi = (in.alpha_of_cl(cl) - in.axis_angle_deg) * std::numbers::pi / 180.0;
        const double cn = cl * std::cos(phi) + in.cd_of_cl(cl) * std::sin(phi);
        const double q = in.speed_dive * in.speed_dive / 16.0;
        const double p = q * cn - in.n1 * in.wing_mass_kg / L;                   // kgf/m
        const double torque_per_m = q * (in.cm_ac + (in.axis_position - 0.25) * cl);  // kgf·m/m
        const WoodMaterial& m = in.flange_material;
        const double sf = in.safety_factor, tau = in.web_shear_allowable;
        double fibre = 0.0, box = 0.0, web = 0.0;
        for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i) {
            const double out = L - r.station_mm[i] / 1000.0;
            const double M = sf * p * out * out / 2.0 * 1000.0, V = sf * p * out;  // kgf·mm, kgf
            const double T = sf * torque_per_m * out * 1000.0;                     // kgf·mm
            const double H = r.height_mm[i], gap = flange_room(in, H) - 0.5 * (r.flange_upper[i] + r.flange_lower[i]);
            const double A = mid_line(in, r, H, r.box_width_mm[i]).area();
            const FibreStress f =
                fibre_stress_per_moment(r.flange_width_mm[i], flange_room(in, H), r.flange_upper[i], r.flange_lower[i]);
            fibre = std::max({fibre, std::fabs(M * f.top) / (M >= 0 ? m.compress : m.tensile),
                              std::fabs(M * f.bottom) / (M >= 0 ? m.tensile : m.compress)});
            box = std::max(box, std::fabs(T) / (2.0 * A * in.box_web_thickness_mm * tau));
            web = std::max(web, std::fabs(V / gap + T / (2.0 * A)) / (r.web_thickness_mm * tau));
        }
        EXPECT_LE(fibre, 1.0 + 1e-9) << row.name;
        EXPECT_LE(box, 1.0 + 1e-9) << row.name;
        EXPECT_LE(web, 1.0 + 1e-9) << row.name;
        EXPECT_GT(row.governed == Part::flanges ? fibre : box, 0.999) << row.name << ": the corner sizes it";
        EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), thin_spar_web), 0) << row.name << " " << web;
    }
}

TEST(WoodSparSolve, TorsionBoxHoldsItsUltimateTorqueAtTheWallMidLine) {
    // A rectangular tube of outline H × b under a torque T: Bredt–Batho's
    // shear stress τ = T/(2·A·t) with A enclosed by the mid-line of the
    // walls. Worked by hand for a 100 × 80 mm outline, spar web 2 mm, box
    // and rear webs 1 mm, T = 1000 kgf·mm: A = 99 × 78.5 = 7771.5 mm², so
    // τ = 1000/(2 · 7771.5 · 1) = 0.064337 kgf/mm² in the 1 mm walls; the
    // outline's 8000 mm² would give 0.0625, 2.9 % low.
    SparInputs tube;
    tube.web_thickness_mm = 2.0;
    tube.box_web_thickness_mm = 1.0;
    EXPECT_NEAR(1000.0 / (2.0 * mid_line(tube, 100.0, 80.0).area() * 1.0), 0.0643377, 1e-7);

    // A box planned too narrow is widened until its webs carry every case's
    // ultimate torque, at the stations and between them, and nowhere more:
    // somewhere the allowable is reached. On the linear taper every case's
    // torque is spread as the chord squared, T(y) = T(0)·G(y)/G(0) with
    // G(y) = ∫_y^L c² ds = (c(y)³ − c(L)³)/(3·|dc/ds|); height and box width
    // run linearly between the stations. The spar web carries the same qT
    // with the shear's qF. Vertical webs of different thickness tell the two
    // widths apart.
    struct Variant {
        const char* name;
        double t1, t2, safety;
    };
    for (const Variant& v : {Variant{"thin webs", 1.0, 1.0, 1.5}, Variant{"thick spar web", 2.5, 1.0, 2.5},
                             Variant{"thick box webs", 1.0, 2.0, 1.5}}) {
        SparInputs in;
        in.stations = tapered();
        in.web_thickness_mm = v.t1;
        in.box_web_thickness_mm = v.t2;
        in.safety_factor = v.safety;
        in.box_width_root_mm = in.box_width_tip_mm = v.t1 + v.t2 + 1.0;
        const SparResult r = solve_spar(in);
        const Eigen::Index n = r.station_mm.size();
        const double L = r.station_mm[n - 1], c0 = r.chord_mm[0], cL = r.chord_mm[n - 1];
        const auto G = [&](double y) {
            const double c = c0 + (cL - c0) * y / L;
            return (c * c * c - cL * cL * cL) / (3.0 * (c0 - cL) / L);
        };
        int widened = 0;
        double peak = 0.0;
        for (Eigen::Index i = 0; i + 1 < n; ++i) {
            const double H = r.height_mm[i], b = r.box_width_mm[i];
            double torque = 0.0, web = 0.0;
            const double gap = flange_room(in, H) - 0.5 * (r.flange_upper[i] + r.flange_lower[i]);
            for (const auto& [key, loads] : r.cases) {
                const double qT = v.safety * loads.torque[i] * 1000.0 / (2.0 * mid_line(in, r, H, b).area());
                torque = std::max(torque, std::fabs(qT));
                web = std::max(web, std::fabs(qT + v.safety * loads.net_shear[i] / gap));
            }
            // Widened to the torque's least width, or, near the tip where
            // that is less, to the room its two vertical walls take: the spar
            // web as adopted (a plywood grade) and the rear web.
            if (b > in.box_width_root_mm) {
                ++widened;
                EXPECT_NEAR(std::max(r.box_width_min[i], r.web_thickness_mm + v.t2), b, 1e-9 * b) << v.name << " " << i;
            }
            EXPECT_NEAR(r.box_web_thickness_min[i], torque / in.web_shear_allowable, 1e-9 * v.t2) << v.name << i;
            EXPECT_GE(r.web_thickness_min[i] * in.web_shear_allowable, web * (1.0 - 1e-12)) << v.name << i;
            for (int q = 0; q < 64; ++q) {
                const double f = q / 64.0;
                const auto at = [&](const Eigen::ArrayXd& a) { return a[i] + (a[i + 1] - a[i]) * f; };
                double largest = 0.0;
                for (const auto& [key, loads] : r.cases)
                    largest = std::max(largest, std::fabs(loads.torque[0] * G(at(r.station_mm)) / G(0.0)));
                const double ratio = v.safety * largest * 1000.0 /
                                     (2.0 * mid_line(in, r, at(r.height_mm), at(r.box_width_mm)).area() * v.t2 *
                                      in.web_shear_allowable);
                EXPECT_LE(ratio, 1.0 + 1e-9) << v.name << " " << i << " " << f;
                peak = std::max(peak, ratio);
            }
        }
        EXPECT_GT(widened, 10) << v.name;
        EXPECT_GT(peak, 1.0 - 1e-3) << v.name;
        EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), "ボックスウェブの板厚が足りない断面があります。"), 0)
            << v.name;
    }

    // Box webs that do not fit inside the spar height make no box.
    SparInputs in;
    in.stations = tapered();
    in.spar_height_margin_mm = 30.0;
    in.thickness_ratio = 0.15;
    in.flange_min_mm = 1.0;
    in.box_web_thickness_mm = 0.5 * (0.15 * 480.0 - 30.0);  // H = 2·t2 at the tip
    in.box_width_root_mm = in.box_width_tip_mm = 100.0;
    EXPECT_EQ(halvane::testing::error_message<halvane::InvalidValue>([&] { solve_spar(in); }),
              "桁高さがボックスウェブ板厚 t2 の 2 倍より低い断面があります");
    // Just above 2·t2 there is no room for the two thinnest flanges between
    // the box webs; with that room the box is built.
    in.box_web_thickness_mm *= 0.99;
    EXPECT_EQ(halvane::testing::error_message<halvane::InvalidValue>([&] { solve_spar(in); }),
              "ボックスウェブを上下に除いた桁高さ (H − 2·t2) が最小フランジ厚みの 2 倍より低い断面があります");
    in.box_web_thickness_mm = 0.99 * 0.5 * (0.15 * 480.0 - 30.0 - 2.0 * in.flange_min_mm);
    EXPECT_NO_THROW(solve_spar(in));
}

TEST(WoodSparSolve, GlueLineCarriesTheWholeWebFlow) {
    // The lower flange is the corner of the closed cell: everything the spar
    // web carries, qF = V/h and the torque's qT = T/(2A), passes through the
    // glue line into it. The glue depth the flange wood's τ// needs is found
    // here from the worst case of qF + qT at the ultimate factor.
    for (const double safety : {1.5, 2.5}) {
        SparInputs in;
        in.stations = tapered();
        in.safety_factor = safety;
        keep_loading_on_the_stations(in);
        const SparResult r = solve_spar(in);
        for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i) {
            const double H = r.height_mm[i], b = r.box_width_mm[i];
            const double gap = flange_room(in, H) - 0.5 * (r.flange_upper[i] + r.flange_lower[i]);
            double worst = 0.0;
            for (const auto& [key, loads] : r.cases)
                worst = std::max(worst, std::fabs(safety * loads.net_shear[i] / gap +
                                                  safety * loads.torque[i] * 1000.0 /
                                                      (2.0 * mid_line(in, r, H, b).area())));
            const double need = worst / in.flange_material.shear;
            EXPECT_NEAR(r.glue_required_mm[i], need, 1e-9 * need) << safety << " " << i;
            EXPECT_NEAR(r.glue_shear[i] * r.flange_lower[i], worst, 1e-9 * worst) << safety << " " << i;
        }
        // At the root case A's nose-up torque adds to its upward shear.
        const double shear_only = r.ultimate_shear[0] /
                                  (flange_room(in, r.height_mm[0]) - 0.5 * (r.flange_upper[0] + r.flange_lower[0])) /
                                  in.flange_material.shear;
        EXPECT_GT(r.glue_required_mm[0], shear_only * 1.1) << safety;
    }
}

TEST(WoodSparSolve, BothGlueLinesAreCheckedAtAndBetweenTheStations) {
    // The spar web is glued to the side of both flanges, and the whole web
    // flow qF + qT passes through either glue line: the thinner flange's
    // face is the weaker joint. Between the stations the flanges and the box
    // taper linearly; on the linear taper every case's net load is spread as
    // the chord and its torque as the chord squared, so
    // V(y) = V(0)·∫_y^L c ds / ∫_0^L c ds and T(y) = T(0)·∫_y^L c² ds / ∫_0^L c² ds.
    // The glue shear stress flow/(flange thickness) is held against the flange
    // wood's τ// at 64 points of every panel.
    const char* const lower_text = "下フランジとウェブの接着面が不足する断面があります(剪断流 ÷ 許容剪断応力 より薄い)。";
    const char* const upper_text = "上フランジとウェブの接着面が不足する断面があります(剪断流 ÷ 許容剪断応力 より薄い)。";
    struct Variant {
        const char* name;
        std::function<void(SparInputs&)> change;
    };
    const Variant variants[] = {
        {"defaults", [](SparInputs& s) { s.stations = tapered(); }},
        // A strong negative dive case makes the lower flange the thicker one.
        {"thin upper flange", [](SparInputs& s) {
             s.stations = tapered();
             s.n2 = -2.5;
             s.flange_material.shear = 0.165;
         }},
        // Thin tip flanges round a narrow tip box: the torsion flow grows
        // faster towards the tip than the flanges thin, inside the last panel.
        {"narrow tip box", [](SparInputs& s) {
             s.stations = tapered(4);
             s.box_width_tip_mm = 3.0;
             s.flange_min_mm = 0.5;
             s.flange_material.shear = 0.28;
         }},
    };
    for (const Variant& v : variants) {
        SparInputs in;
        v.change(in);
        keep_loading_on_the_stations(in);
        const SparResult r = solve_spar(in);
        const Eigen::Index n = r.station_mm.size();
        const double L = r.station_mm[n - 1], c0 = r.chord_mm[0], cL = r.chord_mm[n - 1];
        const auto chord = [&](double y) { return c0 + (cL - c0) * y / L; };
        const auto load = [&](double y) { return (chord(y) + cL) * (L - y) / 2.0; };
        const auto squares = [&](double y) { return (std::pow(chord(y), 3) - std::pow(cL, 3)) / (3.0 * (c0 - cL) / L); };
        double lower_at = 0.0, lower_between = 0.0, upper = 0.0;
        for (Eigen::Index i = 0; i + 1 < n; ++i)
            for (int q = 0; q < 64; ++q) {
                const double f = q / 64.0;
                const auto at = [&](const Eigen::ArrayXd& a) { return a[i] + (a[i + 1] - a[i]) * f; };
                const double y = at(r.station_mm), H = at(r.height_mm), hu = at(r.flange_upper), hl = at(r.flange_lower);
                const double gap = flange_room(in, H) - 0.5 * (hu + hl), area = mid_line(in, r, H, at(r.box_width_mm)).area();
                double flow = 0.0;
                for (const auto& [key, loads] : r.cases)
                    flow = std::max(flow, std::fabs(in.safety_factor * loads.net_shear[0] * load(y) / load(0.0) / gap +
                                                    in.safety_factor * loads.torque[0] * squares(y) / squares(0.0) *
                                                        1000.0 / (2.0 * area)));
                const double tau = in.flange_material.shear;
                (q == 0 ? lower_at : lower_between) = std::max(q == 0 ? lower_at : lower_between, flow / (hl * tau));
                upper = std::max(upper, flow / (hu * tau));
            }
        const double lower = std::max(lower_at, lower_between);
        // Each variant stands clear of the allowable, where it means to.
        for (const double ratio : {lower, upper}) EXPECT_GT(std::fabs(ratio - 1.0), 0.02) << v.name << " " << ratio;
        if (std::string(v.name) == "thin upper flange") {
            EXPECT_TRUE(upper > 1.0 && lower < 1.0) << upper << " " << lower;
        }
        if (std::string(v.name) == "narrow tip box") {
            EXPECT_TRUE(lower_at < 1.0 && lower_between > 1.0) << lower_at << " " << lower_between;
        }
        const auto raised = [&](const char* text) { return std::count(r.warnings.begin(), r.warnings.end(), text); };
        EXPECT_EQ(raised(lower_text), lower > 1.0 ? 1 : 0) << v.name << ": lower glue line at " << lower;
        EXPECT_EQ(raised(upper_text), upper > 1.0 ? 1 : 0) << v.name << ": upper glue line at " << upper;
    }
}

TEST(WoodSparSolve, TheSparWebIsSizedAtAndBetweenTheStations) {
    // The spar web of thickness t1 carries qF + qT = V/h + T/(2A), every case
    // at the ultimate factor, h the gap of the flange centroids and A the box
    // wall's mid-line area, all running linearly between the stations. On the
    // linear taper V(y) = V(0)·∫_y^L c ds / ∫_0^L c ds and
    // T(y) = T(0)·∫_y^L c² ds / ∫_0^L c² ds. Its shear stress is held against
    // the plywood's allowable at 64 points of every panel. The input's t1 is
    // the least the web may be: a web the flows overload somewhere is
    // thickened to the thinnest plywood grade that holds everywhere (past the
    // thickest grade, until it reaches the allowable where it is worst), a
    // web that holds keeps its thickness, and neither is warned of. On three stations of a thin section whose flanges thin to their
    // least thickness at the middle station, a box widened for a nose-up
    // torque sends the web's flow on rising past the middle station: a web
    // that holds at every station is over inside the outer panel, and is
    // thickened past every station's least thickness.
    const char* const thin_spar_web = "桁ウェブの板厚が足りない断面があります。";
    const auto peaking = [](SparInputs& s, double t1) {
        s.stations = {{0.0, 1270.0}, {2050.0, 1100.0}, {4100.0, 930.0}};
        s.mass_kg = 180.0;
        s.area_m2 = 24.5;
        s.cl_max = 1.5;
        s.wing_mass_kg = 37.0;
        s.n1 = 3.0;
        s.n2 = -2.5;
        s.speed_cruise = 13.0;
        s.speed_dive = 18.5;
        s.safety_factor = 2.2;
        s.cm_ac = 0.05;
        s.axis_position = 0.485;
        s.axis_angle_deg = -8.5;
        s.thickness_ratio = 0.095;
        s.spar_height_margin_mm = 19.0;
        s.flange_width_root_mm = 18.5;
        s.flange_width_tip_mm = 29.0;
        s.flange_min_mm = 5.6;
        s.box_web_thickness_mm = 2.4;
        s.box_width_root_mm = 190.0;
        s.box_width_tip_mm = 10.0;
        s.web_shear_allowable = 0.7;
        s.web_thickness_mm = t1;
    };
    struct Variant {
        const char* name;
        bool over_between_only;
        std::function<void(SparInputs&)> change;
    };
    const Variant variants[] = {
        {"defaults", false, [](SparInputs& s) { s.stations = tapered(); }},
        {"safety factor 2.5, a web past the thickest grade", false,
         [](SparInputs& s) {
             s.stations = tapered();
             s.safety_factor = 2.5;
         }},
        {"flow peaking inside the outer panel", true, [&](SparInputs& s) { peaking(s, 2.12); }},
        {"the same with a thicker web", false, [&](SparInputs& s) { peaking(s, 2.17); }},
    };
    for (const Variant& v : variants) {
        SparInputs in;
        v.change(in);
        keep_loading_on_the_stations(in);
        const SparResult r = solve_spar(in);
        ASSERT_TRUE(r.convergence.converged()) << v.name;
        const Eigen::Index n = r.station_mm.size();
        const double L = r.station_mm[n - 1], c0 = r.chord_mm[0], cL = r.chord_mm[n - 1];
        const auto chord = [&](double y) { return c0 + (cL - c0) * y / L; };
        const auto load = [&](double y) { return (chord(y) + cL) * (L - y) / 2.0; };
        const auto squares = [&](double y) { return (std::pow(chord(y), 3) - std::pow(cL, 3)) / (3.0 * (c0 - cL) / L); };
        // The largest |qF + qT| over the cases at the fraction f of panel i,
        // the box's mid-line round a spar web of thickness t in the box as
        // sized.
        const auto flow_at = [&](Eigen::Index i, double f, double t) {
            const auto at = [&](const Eigen::ArrayXd& a) { return a[i] + (a[i + 1] - a[i]) * f; };
            const double y = at(r.station_mm), H = at(r.height_mm);
            const double gap = flange_room(in, H) - 0.5 * (at(r.flange_upper) + at(r.flange_lower));
            const double area = (H - in.box_web_thickness_mm) * (at(r.box_width_mm) - 0.5 * (t + in.box_web_thickness_mm));
            double flow = 0.0;
            for (const auto& [key, loads] : r.cases)
                flow = std::max(flow, std::fabs(in.safety_factor * loads.net_shear[0] * load(y) / load(0.0) / gap +
                                                in.safety_factor * loads.torque[0] * squares(y) / squares(0.0) *
                                                    1000.0 / (2.0 * area)));
            return flow;
        };
        double at_stations = 0.0, between = 0.0, adopted = 0.0;
        for (Eigen::Index i = 0; i + 1 < n; ++i)
            for (int q = 0; q < 64; ++q) {
                const double flow = flow_at(i, q / 64.0, r.web_thickness_mm);
                double& worst = q == 0 ? at_stations : between;
                worst = std::max(worst, flow / (in.web_thickness_mm * in.web_shear_allowable));
                adopted = std::max(adopted, flow / (r.web_thickness_mm * in.web_shear_allowable));
            }
        const double web = std::max(at_stations, between);
        EXPECT_GT(std::fabs(web - 1.0), 0.002) << v.name << " " << web;
        if (v.over_between_only) {
            EXPECT_TRUE(at_stations < 1.0 && between > 1.0) << v.name << " " << at_stations << " " << between;
            EXPECT_GT(r.web_thickness_mm, r.web_thickness_min.maxCoeff() * 1.001) << v.name;
        }
        EXPECT_LE(adopted, 1.0 + 1e-9) << v.name;
        if (web > 1.0) {
            EXPECT_GT(r.web_thickness_mm, in.web_thickness_mm) << v.name;
            // Plywood is bought by the grade: a thickened web is the thinnest
            // grade that holds, the next thinner one at or above the typed web
            // (its mid-line in this box no narrower than in its own) being
            // over the allowable somewhere; past the thickest grade it is the
            // web the flows need, reaching the allowable.
            const std::vector<double> grades = {0.5, 1.0, 1.5, 2.0, 2.5};  // mm
            if (r.web_thickness_mm <= grades.back()) {
                const auto grade = std::find(grades.begin(), grades.end(), r.web_thickness_mm);
                ASSERT_NE(grade, grades.end()) << v.name << ": " << r.web_thickness_mm << " mm is no plywood grade";
                if (grade != grades.begin() && *(grade - 1) >= in.web_thickness_mm) {
                    const double thinner = *(grade - 1);
                    double over = 0.0;
                    for (Eigen::Index i = 0; i + 1 < n; ++i)
                        for (int q = 0; q < 64; ++q)
                            over = std::max(over, flow_at(i, q / 64.0, thinner) / (thinner * in.web_shear_allowable));
                    EXPECT_GT(over, 1.0) << v.name << ": the " << thinner << " mm grade would have held";
                }
            } else {
                EXPECT_GT(adopted, 1.0 - 1e-3) << v.name << ": the thickened web reaches the allowable";
            }
        } else {
            EXPECT_EXACT(r.web_thickness_mm, in.web_thickness_mm) << v.name;
        }
        EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), thin_spar_web), 0) << v.name << ": spar web at " << web;
    }
}

TEST(WoodSparSolve, ARaisedSparWebIsAPlywoodGradeAndWeighsAsOne) {
    // The 18-station taper's flows need a 1.29 mm spar web at the safety
    // factor 1.5, 1.71 mm at 1.8 and 3.27 mm at 2.5. Plywood is bought by
    // the grade (0.5, 1.0, 1.5, 2.0, 2.5 mm): a web the flows need thicker
    // than typed is the thinnest grade at or above the need, past the
    // thickest grade the need itself; a typed web that holds is kept as
    // typed, a grade or not. The spar web's mass is that of the adopted web,
    // one board of height H along the span.
    struct Case {
        const char* name;
        double safety, typed;
        double adopted;  // NaN: the need itself, past the thickest grade
    };
    const double past = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"1.0 mm typed, 1.29 mm needed", 1.5, 1.0, 1.5},
        {"0.3 mm typed, below the thinnest grade", 1.5, 0.3, 1.5},
        {"1.2 mm typed, no grade, too thin", 1.5, 1.2, 1.5},
        {"1.4 mm typed, no grade, holding", 1.5, 1.4, 1.4},
        {"1.5 mm typed, holding", 1.5, 1.5, 1.5},
        {"1.0 mm typed, 1.71 mm needed", 1.8, 1.0, 2.0},
        {"1.6 mm typed, 1.71 mm needed", 1.8, 1.6, 2.0},
        {"1.0 mm typed, 3.27 mm needed", 2.5, 1.0, past},
        {"4.0 mm typed, holding", 2.5, 4.0, 4.0},
    };
    const char* const thin_spar_web = "桁ウェブの板厚が足りない断面があります。";
    for (const Case& c : cases) {
        SparInputs in;
        in.stations = tapered();
        in.safety_factor = c.safety;
        in.web_thickness_mm = c.typed;
        const SparResult r = solve_spar(in);
        const double need = r.web_thickness_min.maxCoeff();
        if (std::isnan(c.adopted)) {
            EXPECT_GT(need, 2.5) << c.name;
            EXPECT_NEAR(r.web_thickness_mm, need, 1e-8 * need) << c.name;
            EXPECT_GE(r.web_thickness_mm, need) << c.name;
        } else {
            EXPECT_EXACT(r.web_thickness_mm, c.adopted) << c.name;
            EXPECT_GE(r.web_thickness_mm, need) << c.name;
        }
        EXPECT_EXACT(in.web_thickness_mm, c.typed) << c.name;
        EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), thin_spar_web), 0) << c.name;
        double area = 0.0;  // m²
        for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i)
            area += 0.5 * (r.height_mm[i] + r.height_mm[i + 1]) * (r.station_mm[i + 1] - r.station_mm[i]) / 1e6;
        EXPECT_NEAR(r.web_mass_kg, area * plywood_weight(r.web_thickness_mm) / 1000.0, 1e-12) << c.name;
    }
}

TEST(WoodSparSolve, TheGlueWarningComesBeforeTheWidenedFlangeWarning) {
    // Flanges too narrow for the fibre stress are widened (W5), and a flange
    // wood weak in shear leaves the glue line short (W2): the glue line is
    // sized after the box, yet its warning keeps its place in the list.
    SparInputs in;
    in.stations = tapered();
    in.flange_width_root_mm = 2.0;
    in.flange_width_tip_mm = 1.0;
    in.flange_material.shear = 0.005;
    const auto r = solve_spar(in);
    const auto at = [&](const char* start) {
        return std::find_if(r.warnings.begin(), r.warnings.end(),
                            [&](const std::string& w) { return w.rfind(start, 0) == 0; });
    };
    const auto glue = at("下フランジとウェブの接着面が不足する断面があります");
    const auto widened = at("フランジで桁高さを埋めても縁応力が許容応力を超える");
    ASSERT_NE(glue, r.warnings.end());
    ASSERT_NE(widened, r.warnings.end());
    EXPECT_LT(glue, widened);
}

TEST(WoodSparSolve, PastTheChartTheFibreCheckSizesAndItWarnsOnce) {
    SparInputs in;
    in.stations = tapered();
    in.flange_width_root_mm = 8.0;
    in.flange_width_tip_mm = 4.0;
    const auto r = solve_spar(in);
    int past = 0;
    for (Eigen::Index i = 0; i < r.station_mm.size(); ++i) {
        if (r.strength_ratio[i] <= 0.24) continue;
        ++past;
        EXPECT_GE(r.flange_upper_min[i], 0.323179 * flange_room(in, r.height_mm[i]) * (1 - 1e-6));
        EXPECT_LE(worst_fibre_ratio(in, r, i), 1.0 + 1e-9);
    }
    EXPECT_GT(past, 0);
    EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(),
                         "曲げ強度 M/(σc·B·H²) が 0.24 を超える断面があります。フランジ幅か桁高さを増やしてください。"),
              1);
}

TEST(WoodSparSolve, FlangesAreTheLightestPairAndHoldBetweenStations) {
    // The panel's smallest margin and flange thickness on a rectangular and a
    // tapered wing. A thick upper flange draws the neutral axis towards the
    // top fibre, so the top fibre's modulus I/y is not monotone in the upper
    // flange's thickness: the least flanges are found here by walking a grid
    // of both thicknesses (for each upper thickness the first lower one that
    // holds is that upper one's lightest pair), from the chart's thicknesses.
    for (const bool taper : {false, true}) {
        SparInputs in;
        in.stations = taper ? tapered(12) : rectangular(8500.0, 1000.0, 12);
        in.flange_margin = 1.0;
        in.flange_min_mm = 1.0;
        const SparResult r = solve_spar(in);
        const WoodMaterial& m = in.flange_material;
        const Eigen::Index n = r.station_mm.size();
        for (Eigen::Index i = 0; i + 1 < n; ++i) {
            if (r.upper_sized_by[static_cast<size_t>(i)] == FlangeCheck::widened) continue;
            const double B = r.flange_width_mm[i], H = flange_room(in, r.height_mm[i]);
            double up = 0.0, down = 0.0;
            for (const auto& [key, loads] : r.cases) {
                up = std::max(up, loads.net_moment[i] * 1000.0 * in.safety_factor);
                down = std::max(down, -loads.net_moment[i] * 1000.0 * in.safety_factor);
            }
            const auto [ru, rl] = flange_ratio(std::min(r.strength_ratio[i], 0.24));
            const double chart_u = ru * H, chart_l = std::max(rl * H, chart_u * m.compress / m.tensile);
            const double step = H / 1000.0;
            double least = std::numeric_limits<double>::infinity();
            for (double hu = chart_u; hu <= H; hu += step)
                for (double hl = chart_l; hu + hl <= H; hl += step) {
                    const FibreStress f = fibre_stress_per_moment(B, H, hu, hl);
                    if (std::max({up * f.top / m.compress, up * f.bottom / m.tensile, down * f.top / m.tensile,
                                  down * f.bottom / m.compress}) <= 1.0) {
                        least = std::min(least, hu + hl);
                        break;
                    }
                }
            EXPECT_LE(r.flange_upper_min[i] + r.flange_lower_min[i], least + 1e-9)
                << (taper ? "tapered " : "rectangular ") << i;
        }
        // Between the stations the flanges, the chord and so the spar height
        // taper linearly. Spread as the chord, the air load q·cn and the
        // weight of every case are each the same per area all along the
        // span, so on a chord c0 + k·y their moments go as
        // F(y) = ∫_y^L (c0 + k·s)(s − y) ds = c0·(L − y)²/2 + k·(L − y)²·(2L + y)/6.
        // Spread as Schrenk's loading, the air load's goes as (F + E)/2, E of
        // the elliptic chord of the same area A, ce(s) = 4A/(π·L)·√(1 − s²/L²):
        // E(y) = ∫_y^L ce(s)(s − y) ds = 4A·L/π·((1 − x²)^{3/2}/3 − x·G(x)),
        // x = y/L, G(x) = π/4 − (x·√(1 − x²) + asin x)/2. The larger of the
        // two moments at ultimate load stays within the allowables at every
        // fibre (on the tapered wing the moment grows towards the root faster
        // than the section, and coarse stations let it past them between the
        // stations).
        const double L = r.station_mm[n - 1], c0 = r.chord_mm[0], k = (r.chord_mm[n - 1] - c0) / L;
        const double A = (c0 + r.chord_mm[n - 1]) * L / 2.0;  // mm²
        const auto F = [&](double y) { return c0 * (L - y) * (L - y) / 2.0 + k * (L - y) * (L - y) * (2.0 * L + y) / 6.0; };
        const auto E = [&](double y) {
            const double x = y / L, root = std::sqrt(1.0 - x * x);
            const double G = std::numbers::pi / 4.0 - (x * root + std::asin(x)) / 2.0;
            return 4.0 * A * L / std::numbers::pi * (root * root * root / 3.0 - x * G);
        };
        // kgf per mm² of chord and span: the lift of a wing of area S on the
        // stations' half of it, and the wing half's weight.
        const auto air = [&](const LoadCase& c) {
            return c.speed * c.speed / LIFT_CONSTANT * c.cn * in.area_m2 / (2.0 * A);
        };
        const double weight = in.wing_mass_kg / A;
        const auto moment_at = [&](const LoadCase& c, double y) {  // kgf·mm
            const double by_chord = (air(c) - c.load_factor * weight) * F(y);
            const double by_schrenk = air(c) * (F(y) + E(y)) / 2.0 - c.load_factor * weight * F(y);
            return std::fabs(by_schrenk) > std::fabs(by_chord) ? by_schrenk : by_chord;
        };
        double worst = 0.0, worst_y = 0.0;
        std::string worst_case;
        for (Eigen::Index i = 0; i + 1 < n; ++i)
            for (int q = 1; q < 32; ++q) {
                const double t = q / 32.0;
                const auto at = [&](const ArrayXd& a) { return a[i] + (a[i + 1] - a[i]) * t; };
                const double y = at(r.station_mm);
                const FibreStress f = fibre_stress_per_moment(at(r.flange_width_mm), flange_room(in, at(r.height_mm)),
                                                              at(r.flange_upper), at(r.flange_lower));
                for (const auto& [key, loads] : r.cases) {
                    const double M = moment_at(loads.load_case, y) * in.safety_factor;
                    const double top = M * f.top / (M >= 0 ? m.compress : m.tensile);
                    const double bottom = M * f.bottom / (M >= 0 ? m.tensile : m.compress);
                    if (std::max(std::fabs(top), std::fabs(bottom)) > worst)
                        worst = std::max(std::fabs(top), std::fabs(bottom)), worst_y = y, worst_case = key;
                }
            }
        EXPECT_LE(worst, 1.0 + 1e-9) << (taper ? "tapered, " : "rectangular, ") << worst_case << " y = " << worst_y;
        // The reference sees the moments the spar is sized for: it is fully used.
        EXPECT_GT(worst, 0.999) << (taper ? "tapered" : "rectangular");
    }
}

// A spar whose strengthening rounds run out with a panel still over its
// allowable between the stations is no sized spar, and says so. On this
// planform (its chord falls, rises and falls again between the stations,
// under a large negative load factor) each round brings the worst panel only
// about a tenth nearer: after the last round it is still over. The spars of
// the other tests hold after a round or two.
TEST(WoodSparSolve, APanelStillOverWhenTheRoundsRunOutIsReported) {
    SparInputs in;
    in.stations = {{0.0, 1682.4219}, {1976.7771, 1260.9438}, {4036.4307, 1622.7065}, {4404.6863, 1398.1238},
                   {6058.052, 1213.9409}};
    in.mass_kg = 201.398;
    in.area_m2 = 22.5529;
    in.cl_max = 1.08939;
    in.wing_mass_kg = 32.08;
    in.n1 = 7.603;
    in.n2 = -3.5404;
    in.speed_cruise = 14.0;  // above the stall speed
    in.speed_dive = 40.0;    // above VA
    in.safety_factor = 2.6056;
    in.thickness_ratio = 0.1912;
    in.spar_height_margin_mm = 21.5645;
    in.flange_width_root_mm = 44.2668;
    in.flange_width_tip_mm = 43.0219;
    in.flange_margin = 1.0113;
    in.flange_min_mm = 3.5342;
    in.box_width_root_mm = 113.734;
    in.box_width_tip_mm = 71.8805;
    in.axis_position = 0.5422;
    in.axis_angle_deg = -5.5375;
    in.cm_ac = -0.2089;
    keep_loading_on_the_stations(in);
    const halvane::ConvergenceRecord& record = solve_spar(in).convergence;
    EXPECT_EQ(record.state(), halvane::ConvergenceState::not_converged);
    EXPECT_TRUE(record.exhausted());
    EXPECT_GT(record.last_residual(), 0.0);
    const std::string message = record.message();
    EXPECT_TRUE(message.starts_with("収束しませんでした (反復 ")) << message;
    EXPECT_TRUE(message.ends_with(" — ステーション間で許容応力を超えるパネルが残っています")) << message;
    halvane::set_current_language(halvane::LANG_EN);
    const std::string english = halvane::tr(message);
    halvane::set_current_language(halvane::LANG_JA);
    EXPECT_FALSE(halvane::contains_japanese(english)) << english;
    EXPECT_TRUE(english.ends_with(" — a panel between the stations is still over its allowable stress")) << english;

    // Every spar of the default form holds between its stations.
    SparInputs defaults;
    defaults.stations = tapered();
    EXPECT_TRUE(solve_spar(defaults).convergence.converged());
}

// Flanges that come out as no number are never within their allowables, and
// the strengthening between the stations must not pass them as a sized spar.
// A wood of an allowable stress just above nothing (positive and finite, so
// accepted) widens the filled flanges past a double: their width and the
// section are NaN at every station.
TEST(WoodSparSolve, FlangesThatAreNoNumberAreNeverASizedSpar) {
    SparInputs in;
    in.stations = tapered(5);
    in.flange_material.compress = 1e-305;
    in.flange_material.tensile = 1e-305;
    const SparResult r = solve_spar(in);
    ASSERT_TRUE(r.flange_width_mm.isNaN().any());
    EXPECT_FALSE(r.convergence.converged());
    EXPECT_EQ(r.convergence.state(), halvane::ConvergenceState::diverged);
    EXPECT_FALSE(r.convergence.message().empty());
}
