// A Jones result as the overlay on the 3-D model: thinned stations, the
// chords of the result or of the airframe, the label and the summary texts.
#include <gtest/gtest.h>

#include "aircraft/aircraft_spec.h"
#include "optimisation/jones_overlay.h"

namespace halvane::jones {
namespace {

JonesResult result_with(int n, const char* label = "1. Jones 2次最適荷重（循環・揚力・吹き下ろし・誘導抗力）") {
    JonesResult r;
    r.label = label;
    r.semi_span = 6.7;
    r.y = Eigen::ArrayXd::LinSpaced(n, -6.7, 6.7);
    r.gamma = 3.0 * (1.0 - (r.y / 6.7).square()).sqrt();
    r.lift_per_span = 1.225 * 8.0 * r.gamma;
    r.downwash = Eigen::ArrayXd::Constant(n, 0.4);
    r.induced_drag = 2.34567;
    r.A1 = 0.123456;
    r.A3 = -0.0123456;
    r.s_elliptical = 6.7;
    r.s_stationary = 8.20579;
    return r;
}

TEST(JonesOverlay, ThinsToAboutEightyStations) {
    const aircraft::AircraftSpec airframe;
    const struct {
        int n, kept, step;
    } cases[] = {{401, 81, 5}, {2001, 81, 25}, {160, 80, 2}, {41, 41, 1}};
    for (const auto& c : cases) {
        const JonesResult r = result_with(c.n);
        const wing::AnalysisOverlay o = jones_overlay(r, airframe);
        ASSERT_EQ(o.eta.size(), c.kept) << c.n;
        ASSERT_EQ(o.chord.size(), c.kept);
        ASSERT_TRUE(o.gamma && o.lift);
        ASSERT_EQ(o.gamma->size(), c.kept);
        ASSERT_EQ(o.lift->size(), c.kept);
        for (Eigen::Index i = 0; i < c.kept; ++i) {
            EXPECT_DOUBLE_EQ(o.eta[i], std::clamp(r.y[i * c.step] / 6.7, -1.0, 1.0));
            EXPECT_DOUBLE_EQ((*o.lift)[i], r.lift_per_span[i * c.step]);
        }
        EXPECT_TRUE(o.has_distribution());
        EXPECT_FALSE(o.cl || o.ccl);
    }
}

TEST(JonesOverlay, ChordsFromTheResultOrTheAirframeMirrored) {
    aircraft::AircraftSpec airframe;
    airframe.root_chord_m = 1.2;
    airframe.tip_chord_m = 0.4;
    const wing::AnalysisOverlay basic = jones_overlay(result_with(401), airframe);
    const Eigen::Index n = basic.chord.size();
    for (Eigen::Index i = 0; i < n; ++i) {
        EXPECT_DOUBLE_EQ(basic.chord[i], basic.chord[n - 1 - i]);
        EXPECT_DOUBLE_EQ(basic.chord[i], airframe.chord_at(std::abs(basic.eta[i])));
    }
    EXPECT_NEAR(basic.chord[n / 2], airframe.chord_at(0.0), 1e-12);

    JonesResult designed = result_with(41, "3. 非線形揚力線＋ポーラでコードを自動設計");
    designed.chord = Eigen::ArrayXd::LinSpaced(41, 0.1, 0.9);
    const wing::AnalysisOverlay o = jones_overlay(designed, airframe);
    EXPECT_TRUE(o.chord.isApprox(designed.chord->matrix()));
    EXPECT_EQ(o.label, "Jones 最適荷重（3）");
}

TEST(JonesOverlay, LabelSummaryAndDetails) {
    const aircraft::AircraftSpec airframe;
    const wing::AnalysisOverlay o = jones_overlay(result_with(41), airframe);
    EXPECT_EQ(o.label, "Jones 最適荷重（1）");
    EXPECT_EQ(o.method, "lifting_line");
    EXPECT_EQ(o.summary, "Dᵢ 2.346 N / A₁ +1.2346e-01 / A₃ -1.2346e-02");
    const std::vector<std::pair<std::string, std::string>> details = {
        {"誘導抵抗 Dᵢ", "2.3457 N"}, {"半翼幅 s", "6.700 m"}, {"楕円解の半翼幅", "6.700 m"}, {"定常点の半翼幅", "8.206 m"}};
    EXPECT_EQ(o.details, details);
    EXPECT_EQ(jones_overlay(result_with(41, "無番号"), airframe).label, "Jones 最適荷重（無番号）");
}

}  // namespace
}  // namespace halvane::jones
