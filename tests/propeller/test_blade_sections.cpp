// Blade sections and spanwise distributions: the built-in section, airfoil
// choice along the span, the parametric planform and twist, and the choice
// among design, table and parametric blade.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "propeller/geometry.h"

using namespace halvane;
using namespace halvane::geometry;
using Eigen::VectorXd;

namespace {

constexpr double kPi = std::numbers::pi;
double deg(double rad) { return rad * 180.0 / kPi; }

// A section source whose loops carry the airfoil id they were made for, so a
// blend shows up as a mix of ids.
SectionLoop id_loop(const AirfoilRef& ref, double, int n_pts, double, double) {
    return SectionLoop::Constant(2 * n_pts, 2, static_cast<double>(ref.airfoil_id));
}

}  // namespace

TEST(NacaThickness, OpenTrailingEdgePolynomial) {
    EXPECT_EXACT(naca_thickness(0.0, 0.12), 0.0);
    EXPECT_NEAR(naca_thickness(1.0, 0.1), 0.00105, 1e-15);
    EXPECT_NEAR(naca_thickness(0.3, 0.12), 0.060017, 5e-7);
    // Negative chord fractions only guard the root term.
    EXPECT_NEAR(naca_thickness(-1.0, 0.1), 0.5 * (0.126 - 0.3516 - 0.2843 - 0.1015), 1e-15);
    VectorXd x(3);
    x << 0.0, 0.3, 1.0;
    VectorXd t = naca_thickness(x, 0.12);
    EXPECT_EXACT(t[1], naca_thickness(0.3, 0.12));
}

TEST(AirfoilSection, LoopLayout) {
    SectionLoop loop = airfoil_section(1.0);
    ASSERT_EQ(loop.rows(), 40);
    EXPECT_EXACT(loop(0, 0), 0.0);
    EXPECT_EXACT(loop(0, 1), 0.0);
    EXPECT_EXACT(loop(39, 0), 0.0);
    EXPECT_EXACT(loop(39, 1), 0.0);
    EXPECT_DOUBLE_EQ(loop(19, 0), 1.0);
    EXPECT_NEAR(loop(19, 1), 0.00105, 1e-15);
    EXPECT_DOUBLE_EQ(loop(20, 0), 1.0);
    EXPECT_NEAR(loop(20, 1), -0.00105, 1e-15);
    EXPECT_NEAR(loop(1, 0), (1.0 - std::cos(kPi / 19)) / 2.0, 1e-15);
    EXPECT_NEAR(loop(1, 0), 0.006819, 5e-7);
    // Both surfaces share their chord stations; the camber line is the mean.
    for (int k = 0; k < 20; ++k) {
        EXPECT_EXACT(loop(k, 0), loop(39 - k, 0));
        double x = loop(k, 0);
        EXPECT_NEAR((loop(k, 1) + loop(39 - k, 1)) / 2.0, 4.0 * 0.03 * x * (1.0 - x), 1e-15);
    }
    // Scaled by the chord in both columns; trailing-edge gap 0.021 t c.
    SectionLoop big = airfoil_section(0.2, 12, 0.15, 0.0);
    ASSERT_EQ(big.rows(), 24);
    EXPECT_DOUBLE_EQ(big(11, 0), 0.2);
    EXPECT_NEAR(big(11, 1) - big(12, 1), 0.021 * 0.15 * 0.2, 1e-15);
}

TEST(SectionFor, BuiltInWhenNoCatalogueSection) {
    SectionLoop built_in = airfoil_section(0.05, 18, 0.12, 0.04);
    PropellerSpec spec;
    EXPECT_EXACT(section_for(AirfoilRef(spec), 0.05, 18, 0.12, 0.04), built_in);
    spec.airfoil_id = 4711;  // not in the catalogue
    EXPECT_EXACT(section_for(AirfoilRef(spec), 0.05, 18, 0.12, 0.04), built_in);
    EXPECT_EXACT(section_for(AirfoilRef(4711, false), 0.05, 18, 0.12, 0.04), built_in);
}

TEST(BladeSectionAt, SingleAirfoilWithoutPerRowAirfoils) {
    PropellerSpec spec;
    spec.airfoil_id = 5;
    auto section = blade_section_at(spec, id_loop);
    EXPECT_EXACT(section(0.3, 0.01, 4, 0.1, 0.02)(0, 0), 5.0);
    spec.blade_json = "[[0.1, 20, 30, 0], [0.5, 20, 20, 0], [1.0, 10, 10, 0]]";
    auto tabled = blade_section_at(spec, id_loop);
    EXPECT_EXACT(tabled(0.05, 0.01, 4, 0.1, 0.02)(0, 0), 5.0);
    EXPECT_EXACT(tabled(0.9, 0.01, 4, 0.1, 0.02)(0, 0), 5.0);
    // The real source gives the built-in section in single-airfoil mode.
    spec.airfoil_id = 0;
    EXPECT_EXACT(blade_section_at(spec)(0.4, 0.03, 10, 0.1, 0.02), airfoil_section(0.03, 10, 0.1, 0.02));
}

TEST(BladeSectionAt, PanelsAndBlendAtAirfoilChanges) {
    PropellerSpec spec;
    spec.airfoil_id = 3;
    spec.airfoil_blend_rr = 0.04;
    spec.blade_json = "[[0.1, 20, 30, 0], [0.5, 20, 20, 7], [1.0, 10, 10, 9]]";
    auto section = blade_section_at(spec, id_loop);
    auto at = [&](double x) { return section(x, 0.01, 4, 0.1, 0.02)(0, 0); };
    EXPECT_EXACT(at(0.0), 3.0);   // inside the first station: panel 0
    EXPECT_EXACT(at(0.3), 3.0);
    EXPECT_EXACT(at(0.5), 3.0);   // on a station: the inner panel
    EXPECT_NEAR(at(0.52), 5.0, 1e-12);  // half way through the blend from 3 to 7
    EXPECT_NEAR(at(0.51), 4.0, 1e-12);
    EXPECT_EXACT(at(0.54), 7.0);
    EXPECT_EXACT(at(1.0), 7.0);  // the tip row's airfoil is never used
    EXPECT_EXACT(at(1.5), 7.0);

    // Blend width 0: abrupt just outboard of the station.
    spec.airfoil_blend_rr = 0.0;
    auto abrupt = blade_section_at(spec, id_loop);
    EXPECT_EXACT(abrupt(0.5, 0.01, 4, 0.1, 0.02)(0, 0), 3.0);
    EXPECT_EXACT(abrupt(0.5000001, 0.01, 4, 0.1, 0.02)(0, 0), 7.0);

    // A panel narrower than the blend width: the mix spans the whole panel.
    spec.airfoil_blend_rr = 0.5;
    spec.blade_json = "[[0.1, 20, 30, 2], [0.2, 20, 20, 4], [0.3, 10, 10, 6], [1.0, 10, 10, 0]]";
    auto wide = blade_section_at(spec, id_loop);
    EXPECT_NEAR(wide(0.25, 0.01, 4, 0.1, 0.02)(0, 0), 3.0, 1e-12);
    EXPECT_NEAR(wide(0.2999, 0.01, 4, 0.1, 0.02)(0, 0), 4.0 - 2.0 * 0.001, 1e-9);

    // Two rows are one panel: the first row's airfoil everywhere.
    spec.blade_json = "[[0.1, 20, 30, 2], [1.0, 10, 10, 6]]";
    auto one_panel = blade_section_at(spec, id_loop);
    EXPECT_EXACT(one_panel(0.05, 0.01, 4, 0.1, 0.02)(0, 0), 2.0);
    EXPECT_EXACT(one_panel(0.99, 0.01, 4, 0.1, 0.02)(0, 0), 2.0);
}

TEST(BladeSectionAt, KeepsTheSpecAsItWasWhenMade) {
    PropellerSpec spec;
    spec.blade_json = "[[0.1, 20, 30, 2], [1.0, 10, 10, 6]]";
    auto section = blade_section_at(spec, id_loop);
    spec.blade_json.clear();
    spec.airfoil_id = 8;
    EXPECT_EXACT(section(0.5, 0.01, 4, 0.1, 0.02)(0, 0), 2.0);
}

TEST(ChordDistribution, SmoothedControlChords) {
    struct Point {
        double x, chord;
    };
    for (Point p : {Point{0.0, 15.436}, Point{0.2, 23.984}, Point{0.42, 25.865}, Point{0.68, 23.966},
                    Point{0.88, 17.841}, Point{1.0, 10.638}}) {
        EXPECT_NEAR(chord_distribution(p.x, 15, 26, 10), p.chord, 5e-4) << p.x;
    }
    EXPECT_EXACT(chord_distribution(-1.0, 15, 26, 10), chord_distribution(0.0, 15, 26, 10));
    EXPECT_EXACT(chord_distribution(3.0, 15, 26, 10), chord_distribution(1.0, 15, 26, 10));
    // Linear in the three chords; a constant planform stays constant.
    EXPECT_NEAR(chord_distribution(0.37, 7, 7, 7), 7.0, 1e-12);
    EXPECT_NEAR(chord_distribution(0.37, 30, 52, 20), 2.0 * chord_distribution(0.37, 15, 26, 10), 1e-12);
    VectorXd x = Eigen::VectorXd::LinSpaced(11, 0.0, 1.0);
    VectorXd c = chord_distribution(x, 15, 26, 10);
    for (int i = 0; i < 11; ++i) EXPECT_EXACT(c[i], chord_distribution(x[i], 15, 26, 10));
}

TEST(PitchAngle, HelixAngleWithOffsetAndClip) {
    EXPECT_NEAR(pitch_angle(0.0635, 0.127), std::atan(1.0 / kPi), 1e-15);
    EXPECT_NEAR(deg(pitch_angle(0.0635, 0.127)), 17.657, 5e-4);
    EXPECT_NEAR(pitch_angle(0.0, 0.127), 80.0 * kPi / 180.0, 1e-15);
    EXPECT_NEAR(pitch_angle(0.1, 0.0, 3.0), 3.0 * kPi / 180.0, 1e-15);
    EXPECT_NEAR(pitch_angle(0.0, -0.127), -80.0 * kPi / 180.0, 1e-15);
    EXPECT_NEAR(pitch_angle(0.0, 0.127, 0.0, 45.0), kPi / 4, 1e-15);
    VectorXd r(2);
    r << 0.012, 0.127;
    VectorXd beta = pitch_angle(r, 0.127);
    EXPECT_NEAR(deg(beta[0]), 59.30, 5e-3);
    EXPECT_NEAR(deg(beta[1]), 9.043, 5e-4);
}

TEST(BladeRoot, HubDesignAndLimits) {
    PropellerSpec spec;
    EXPECT_NEAR(blade_root_radius_m(spec), 0.012, 1e-15);
    EXPECT_NEAR(spec.blade_root_rr(), 0.012 / 0.127, 1e-15);
    spec.hub_radius_mm = 200.0;  // the root stays inside 0.9 R
    EXPECT_NEAR(blade_root_radius_m(spec), 0.9 * 0.127, 1e-15);
    EXPECT_NEAR(spec.blade_root_rr(), 0.9, 1e-12);
    spec.hub_radius_mm = 0.0;
    EXPECT_EXACT(blade_root_radius_m(spec), 0.0001);
    spec.diameter_mm = 0.0;
    EXPECT_EXACT(spec.blade_root_rr(), 0.0);

    PropellerSpec designed;
    designed.design = BladeDesign{Eigen::Vector2d(0.02, 0.1), Eigen::Vector2d(0.02, 0.01), Eigen::Vector2d(0.5, 0.2),
                                  "X"};
    EXPECT_NEAR(blade_root_radius_m(designed), 0.018, 1e-15);
    designed.design->r_m[0] = 0.0;
    EXPECT_EXACT(blade_root_radius_m(designed), 0.0001);
    designed.diameter_mm = 0.1;  // a designed root outside the tip stays inside 0.9 R too
    designed.design->r_m[0] = 0.05;
    EXPECT_NEAR(blade_root_radius_m(designed), 0.9 * 0.00005, 1e-18);
    EXPECT_NEAR(designed.blade_root_rr(), 0.9, 1e-12);
}

TEST(BladeStations, ParametricBlade) {
    PropellerSpec spec;
    spec.pitch_offset_deg = 2.0;
    VectorXd s(3);
    s << 0.0, 0.5, 1.0;
    BladeStations st = blade_stations(spec, s);
    EXPECT_NEAR(st.r[0], 0.012, 1e-15);
    EXPECT_NEAR(st.r[1], 0.012 + 0.5 * 0.115, 1e-15);
    EXPECT_NEAR(st.r[2], 0.127, 1e-15);
    EXPECT_NEAR(st.chord[0], 0.015436, 5e-7);
    EXPECT_NEAR(st.chord[2], 0.010638, 5e-7);
    EXPECT_NEAR(st.beta[2], pitch_angle(0.127, 0.127) + 2.0 * kPi / 180.0, 1e-15);
    BladeStation one = blade_stations(spec, 0.5);
    EXPECT_EXACT(one.r, st.r[1]);
    EXPECT_EXACT(one.chord, st.chord[1]);
    EXPECT_EXACT(one.beta, st.beta[1]);
}

TEST(BladeStations, TableBranchAddsOffsetWithoutClip) {
    PropellerSpec spec;
    spec.pitch_offset_deg = 5.0;
    spec.blade_json = "[[0.2, 30, 80, 0], [1.0, 0.01, 10, 0]]";  // tip chord floored to 0.2 mm
    VectorXd s(3);
    s << 0.0, 0.5, 1.0;
    BladeStations st = blade_stations(spec, s);
    // r/R at the root 0.0945 lies inside the first row: its values.
    EXPECT_NEAR(st.chord[0], 0.030, 1e-15);
    EXPECT_NEAR(deg(st.beta[0]), 85.0, 1e-12);  // not clipped at 80
    double ratio = st.r[1] / 0.127;
    double f = (ratio - 0.2) / 0.8;
    EXPECT_NEAR(st.chord[1], (30 + (0.2 - 30) * f) * 0.001, 1e-12);
    EXPECT_NEAR(deg(st.beta[1]), 80 + (10 - 80) * f + 5.0, 1e-9);
    EXPECT_NEAR(st.chord[2], 0.0002, 1e-15);
    EXPECT_NEAR(deg(st.beta[2]), 15.0, 1e-12);
}

TEST(BladeStations, DesignGovernsAndClampsAtItsEnds) {
    PropellerSpec spec;
    spec.pitch_offset_deg = -1.0;
    spec.blade_json = "[[0.2, 30, 80, 4], [1.0, 1, 10, 0]]";  // airfoils only, while a design is on
    spec.design = BladeDesign{Eigen::Vector3d(0.02, 0.1, 0.16), Eigen::Vector3d(0.02, 0.03, 0.0001),
                              Eigen::Vector3d(0.8, 0.4, 0.2), "Larrabee"};
    spec.diameter_mm = 320.0;
    VectorXd s(2);
    s << 0.0, 1.0;
    BladeStations st = blade_stations(spec, s);
    EXPECT_NEAR(st.r[0], 0.018, 1e-15);
    EXPECT_EXACT(st.chord[0], 0.02);                 // inside the designed root: root values
    EXPECT_NEAR(st.beta[0], 0.8 - kPi / 180.0, 1e-15);
    EXPECT_NEAR(st.chord[1], 0.02 * 0.03, 1e-15);  // 2 % of the largest designed chord
    EXPECT_NEAR(st.beta[1], 0.2 - kPi / 180.0, 1e-15);
}
