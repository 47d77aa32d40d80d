// The Weissinger L-method: the influence function L, the Multhopp series and
// the horseshoe solution, and the analysis checked against the unswept
// limit of L, lifting-line theory, a published swept-wing slope and the
// linear method.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/language.h"
#include "common/numeric.h"
#include "support/test_support.h"
#include "wing/span_loading_fixtures.h"
#include "wing/weissinger_l_method.h"
#include "wing/weissinger_lifting_line.h"

using namespace halvane;
using namespace halvane::wing;
using halvane::testing::elliptic_wing;
using halvane::testing::error_message;
using halvane::testing::rectangular_wing;
using halvane::testing::tapered_wing;
using std::numbers::pi;
namespace ll = weissinger_lifting_line;
namespace lm = weissinger_l_method;

namespace {

Eigen::VectorXd vec(std::initializer_list<double> v) {
    return Eigen::Map<const Eigen::VectorXd>(v.begin(), static_cast<Eigen::Index>(v.size()));
}

// Span 10 m, chord 1 m, the quarter-chord line swept by sweep_deg.
lm::PiecewiseWing rectangle(double sweep_deg = 0.0) {
    const double t = std::tan(radians(sweep_deg));
    return lm::PiecewiseWing({{0, 1.0, 0.25}, {5, 1.0, 0.25 + 5 * t}});
}

// The unswept L of the report: (√(1 + λ²d²) − 1)/(λd).
double unswept_l(double lam, double d) { return (std::sqrt(1 + lam * lam * d * d) - 1) / (lam * d); }

}  // namespace

TEST(LFunction, UnsweptLimitAndSweptValues) {
    EXPECT_NEAR(lm::l_function(0.0, 1.0, 1.0, 0.0), std::sqrt(2.0) - 1, 1e-15);
    const Eigen::VectorXd eta = vec({-1, -0.5, 0, 0.25, 0.5, 1});
    const Eigen::VectorXd l = lm::l_function(0.0, 4.0, 0.25, eta);
    for (Eigen::Index k = 0; k < eta.size(); ++k) {
        const double d = 0.25 - eta[k];
        EXPECT_NEAR(l[k], d == 0.0 ? 0.0 : unswept_l(4.0, d), 1e-14) << k;
    }
    const double phi = radians(30.0);
    const Eigen::VectorXd right = lm::l_function(phi, 10.0, 0.5, vec({-1, -0.5, 0, 0.5, 1, 0.5 - 1e-6, 0.5 + 1e-6, -1e-9}));
    const Eigen::VectorXd expected = vec({1.161737, 1.127976, 1.066599, std::tan(phi), -0.868828, 0.577355, 0.577345, 1.066599});
    for (Eigen::Index k = 0; k < right.size(); ++k) EXPECT_NEAR(right[k], expected[k], 2e-6) << k;

    // Left half: the coincidence value is the limit of the left-half expression.
    const Eigen::VectorXd left = lm::l_function(phi, 10.0, -0.5, vec({-0.5, -0.5 - 1e-6, -0.5 + 1e-6, -1, 0, 1}));
    EXPECT_NEAR(left[0], 0.5 * (left[1] + left[2]), 1e-8);
    EXPECT_NEAR(left[1], 0.502261, 2e-6);
    EXPECT_NEAR(left[2], 0.502251, 2e-6);
    EXPECT_NEAR(left[3], 1.948434, 2e-6);
    EXPECT_NEAR(left[4], 0.013007, 2e-6);
    EXPECT_NEAR(left[5], -0.082131, 2e-6);
}

TEST(SolveSeries, UnsweptAndSweptRectangles) {
    std::vector<std::pair<double, std::string>> seen;
    const lm::LSolution s = lm::solve_series(rectangle(), 5.0, 41, 0, "local",
                                             [&](double v, const std::string& m) { seen.emplace_back(v, m); });
    ASSERT_EQ(s.stations, 41);
    EXPECT_EQ(seen.front().second, "Multhopp 係数と L 関数を計算中…（m=41, M=43）");
    EXPECT_EXACT(s.y[20], 0.0);
    EXPECT_EXACT(s.y, -s.y.reverse());
    EXPECT_TRUE(s.load.isApprox(s.load.reverse(), 1e-14));
    EXPECT_NEAR(s.load[0], 0.056348, 2e-6);
    EXPECT_NEAR(s.load[1], 0.111424, 2e-6);
    EXPECT_NEAR(s.load[20], 0.481959, 2e-6);
    EXPECT_LT(s.residual, 1e-13);
    EXPECT_TRUE(s.load_delta.isApprox(1.2 * s.load, 1e-12));

    // Twist -2° at 5° loads like the plain wing at 3°.
    const lm::PiecewiseWing twisted({{0, 1.0, 0.25, -2.0}, {5, 1.0, 0.25, -2.0}});
    EXPECT_TRUE(lm::solve_series(twisted, 5.0).load.isApprox(lm::solve_series(rectangle(), 3.0).load, 1e-12));

    // Swept back 30°: the load dips at the root.
    const lm::LSolution swept = lm::solve_series(rectangle(30.0), 5.0);
    EXPECT_NEAR(swept.load[0], 0.059380, 2e-6);
    EXPECT_NEAR(swept.load[20], 0.360580, 2e-6);
    EXPECT_NEAR(swept.load.maxCoeff(), 0.412402, 2e-6);
    // The two symmetric peaks (stations 14 and 26) may differ in the last bit
    // from one CPU to another: either may be the maximum.
    EXPECT_NEAR(swept.load[14], swept.load.maxCoeff(), 1e-12);
    EXPECT_NEAR(swept.load[26], swept.load.maxCoeff(), 1e-12);
    EXPECT_TRUE(swept.load.isApprox(swept.load.reverse(), 1e-12));
    EXPECT_TRUE(lm::solve_series(rectangle(30.0), 5.0, 41, 0, "equivalent").load.isApprox(swept.load, 1e-14));

    // Every station on an integration point: the wing still loads symmetrically.
    const lm::LSolution seven = lm::solve_series(rectangle(30.0), 5.0, 7, 15);
    EXPECT_NEAR(seven.load[0], 0.275335, 2e-6);
    EXPECT_NEAR(seven.load[6], seven.load[0], 1e-12);
}

TEST(SolveSeries, StationCountsProgressAndStops) {
    EXPECT_EQ(lm::solve_series(rectangle(), 2.0, 40).stations, 41);
    std::vector<double> values;
    std::vector<std::string> messages;
    auto progress = [&](double v, const std::string& m) {
        values.push_back(v);
        messages.push_back(m);
    };
    lm::solve_series(rectangle(), 2.0, 7, 0, "local", progress);
    EXPECT_EXACT(values, (std::vector<double>{25, 30, 35, 40, 45, 50, 55, 60, 64}));
    EXPECT_EQ(messages.back(), "連立方程式を解いています…");
    EXPECT_TRUE(messages[3].empty());

    values.clear();
    EXPECT_EQ(error_message<Cancelled>([&] { lm::solve_series(rectangle(), 2.0, 7, 0, "local", progress, [] { return true; }); }),
              lm::STOP_TEXT);
    EXPECT_EXACT(values, std::vector<double>{25});
    // Without progress the rows still ask to stop.
    int asked = 0;
    EXPECT_THROW(lm::solve_series(rectangle(), 2.0, 7, 0, "local", {}, [&] { return ++asked > 3; }), Cancelled);
    EXPECT_EQ(asked, 4);

    EXPECT_THROW(lm::solve_series(rectangle(), 2.0, -3), InvalidValue);
    EXPECT_THROW(lm::solve_series(rectangle(), 2.0, 41, -1), InvalidValue);
    // Fewer integration points than stations alias the sine series (m 7,
    // M 2 lifts 12 % too much): refused by name, before any work; from m on
    // the lift is that of a fine integration.
    values.clear();
    const std::string refused = error_message<InvalidValue>([&] { lm::solve_series(rectangle(), 2.0, 6, 6, "local", progress); });
    EXPECT_NE(refused.find("積分点数 M の値 6 は使えません"), std::string::npos) << refused;
    EXPECT_NE(refused.find("m = 7 以上"), std::string::npos) << refused;
    EXPECT_FALSE(contains_japanese(english_form(refused))) << english_form(refused);
    EXPECT_TRUE(values.empty());
    // Counts past the bounds are refused before any work: m near the top of
    // int once overflowed when raised to odd, and huge m or M ran out of
    // memory or for hours.
    for (auto [m, order, field] : {std::tuple{lm::MAX_STATIONS + 1, 0, "選点数 m の値 1002"},
                                   {2147483646, 0, "選点数 m の値 2147483646"},
                                   {41, lm::MAX_INTEGRATION + 1, "積分点数 M の値 2002"}}) {
        values.clear();
        const std::string message =
            error_message<InvalidValue>([&] { lm::solve_series(rectangle(), 2.0, m, order, "local", progress); });
        EXPECT_NE(message.find(field), std::string::npos) << message;
        EXPECT_FALSE(contains_japanese(english_form(message))) << english_form(message);
        EXPECT_TRUE(values.empty());
    }
    const double fine = lm::solve_series(rectangle(), 2.0, 7, 201).load.sum();
    EXPECT_NEAR(lm::solve_series(rectangle(), 2.0, 7, 7).load.sum(), fine, 0.01 * fine);
}

TEST(SolveBiot, MatchesTheLinearMethodAndStops) {
    aircraft::AircraftSpec a = tapered_wing(12.0, 1.2, 0.5, 20.0);
    a.twist_deg = -3.0;
    a.set_planform_sections({{0.0, 1.2, 0}, {0.4, 1.0, 0}, {1.0, 0.5, 0}});
    lm::WeissingerLSettings s;
    s.mode = lm::BIOT;
    const auto biot = lm::analyze(a, s);
    const auto linear = ll::analyze(a);
    ASSERT_EQ(biot->stations, 62);
    EXPECT_TRUE(biot->gamma.isApprox(linear->gamma, 1e-12));
    EXPECT_NEAR(biot->cl, linear->cl, 1e-12);
    EXPECT_NEAR(biot->cdi_trefftz, linear->cdi, 1e-15);

    std::vector<double> values;
    auto progress = [&](double v, const std::string&) { values.push_back(v); };
    const lm::PiecewiseWing w = rectangle(10.0);
    const lm::LSolution one = lm::solve_biot(w, 4.0, 1.0, 61, "cosine", 100.0, progress);
    EXPECT_EXACT(values, (std::vector<double>{25, 40, 64}));
    const lm::LSolution two = lm::solve_biot(w, 4.0, 2.0);
    EXPECT_TRUE(two.load.isApprox(2.0 * one.load, 1e-13));
    EXPECT_NEAR(two.condition, one.condition, 1e-9 * one.condition);
    const lm::LSolution other = lm::solve_biot(w, -3.0, 1.0);
    EXPECT_TRUE((other.load_delta - other.load).isApprox(one.load_delta - one.load, 1e-12));
    values.clear();
    EXPECT_THROW(lm::solve_biot(w, 4.0, 1.0, 61, "cosine", 100.0, progress, [] { return true; }), Cancelled);
    EXPECT_EXACT(values, std::vector<double>{25});
    // Legs the velocities would drop (no length, NaN, overflowing) and lattices
    // past the bound are refused before any report.
    for (auto [panels, wake] : {std::pair{61, 0.0}, {61, NAN}, {61, 1e300}, {2001, 100.0}, {2147483647, 100.0}}) {
        values.clear();
        const std::string message =
            error_message<InvalidValue>([&] { lm::solve_biot(w, 4.0, 1.0, panels, "cosine", wake, progress); });
        EXPECT_NE(message.find("Weissinger-L解析の "), std::string::npos) << message;
        EXPECT_TRUE(values.empty()) << message;
    }
    // A panel narrower than two velocity cores (breaks 1e-7 m apart) lost its
    // own trailing legs at its collocation point; the series does not care.
    const lm::PiecewiseWing close({{0, 1.0, 0.25}, {2.5, 0.8, 0.2}, {2.5 + 1e-7, 0.8, 0.2}, {5, 0.5, 0.125}});
    EXPECT_NE(error_message<InvalidValue>([&] { lm::solve_biot(close, 4.0); }).find("馬蹄渦 翼幅方向の幅"),
              std::string::npos);
    EXPECT_TRUE(lm::solve_series(close, 4.0).load.allFinite());
}

TEST(WeissingerLAnalysis, SweptWingAgreesWithDatcomAndAcrossSolutions) {
    // AR 6, taper 0.5, leading edge swept 30°: the quarter-chord line is
    // swept by atan(tan 30° − (1 − λ)/(AR (1 + λ))).
    aircraft::AircraftSpec a = tapered_wing(4.5, 1.0, 0.5);
    a.sweep_deg = degrees(std::atan(std::tan(radians(30.0)) - 0.5 / (6.0 * 1.5)));
    const double datcom = 4.23;
    const double linear = ll::analyze(a)->cl_alpha;
    lm::WeissingerLSettings s;
    const double series = lm::analyze(a, s)->cl_alpha;
    s.mode = lm::BIOT;
    const double biot = lm::analyze(a, s)->cl_alpha;
    for (double slope : {linear, series, biot}) EXPECT_NEAR(slope / datcom, 1.0, 0.05) << slope;
    EXPECT_NEAR(series / linear, 1.0, 0.015);
    EXPECT_NEAR(biot / linear, 1.0, 0.015);
}

TEST(WeissingerLAnalysis, EllipticWingConvergenceAndRecords) {
    const aircraft::AircraftSpec elliptic = elliptic_wing(8.0);
    lm::WeissingerLSettings s;
    const auto m41 = lm::analyze(elliptic, s);
    EXPECT_NEAR(m41->span_efficiency, 1.0, 0.01);
    EXPECT_NEAR(m41->cl_alpha / (2 * pi * m41->aspect_ratio / (2 + std::sqrt(m41->aspect_ratio * m41->aspect_ratio + 4))),
                1.0, 0.04);
    s.stations = 81;
    EXPECT_NEAR(lm::analyze(elliptic, s)->cl / m41->cl, 1.0, 0.005);
    EXPECT_NEAR(lm::analyze(aircraft::AircraftSpec{}, s)->cl / lm::analyze(aircraft::AircraftSpec{})->cl, 1.0, 0.005);
    s.stations = 41;
    s.integration = 43;
    EXPECT_EXACT(lm::analyze(elliptic, s)->ccl, m41->ccl);

    EXPECT_EQ(m41->stations, 41);
    for (const Eigen::VectorXd* v : {&m41->y, &m41->chord, &m41->gamma, &m41->cl_strip, &m41->ccl,
                                     &m41->alpha_induced_deg, &m41->alpha_effective_deg, &m41->local_sweep_deg}) {
        EXPECT_EQ(v->size(), 41);
    }
    EXPECT_GT(m41->y[0], 0.0);
    EXPECT_TRUE((m41->gamma * 2.0 / 12.0).isApprox(m41->ccl, 1e-14));
    EXPECT_GT(m41->cdi, 0.0);
}

TEST(WeissingerLAnalysis, ZeroLiftCentreOfPressureAndBadInput) {
    aircraft::AircraftSpec a = tapered_wing(10.0, 1.0, 0.5, 10.0);
    a.camber = 0.03;
    a.flight_alpha0_deg = -2.5;  // the wing's; the sections' is the built-in section's
    const double sections = -0.06 * 180.0 / std::numbers::pi;
    lm::WeissingerLSettings s;
    s.alpha_deg = sections;
    for (const char* mode : {lm::SERIES, lm::BIOT}) {
        s.mode = mode;
        const auto r = lm::analyze(a, s);
        EXPECT_NEAR(r->cl, 0.0, 1e-15) << mode;
        EXPECT_NEAR(r->alpha_zero_deg, sections, 1e-10);
        EXPECT_TRUE(std::isnan(r->span_efficiency));
        EXPECT_TRUE(std::isnan(r->center_of_pressure));
    }

    // Default glider: the root station counts by half on the right half-wing.
    const aircraft::AircraftSpec glider;
    const double series_cp = lm::analyze(glider)->center_of_pressure;
    s = {};
    s.mode = lm::BIOT;
    const double biot_cp = lm::analyze(glider, s)->center_of_pressure;
    EXPECT_NEAR(series_cp, 0.395, 0.002);
    EXPECT_NEAR(biot_cp, 0.397, 0.002);
    EXPECT_NEAR(lm::analyze(glider)->sweep_quarter_deg, 2.0, 1e-12);

    s = {};
    s.speed = 0.0;
    EXPECT_THROW(lm::analyze(glider, s), InvalidValue);
    s = {};
    s.stations = -1;
    EXPECT_THROW(lm::analyze(glider, s), InvalidValue);
    aircraft::AircraftSpec flat = glider;
    flat.span_m = 0.0;
    EXPECT_EQ(error_message<InvalidValue>([&] { lm::analyze(flat); }), weissinger::BREAKS_NOT_INCREASING);
    // A sweep of 90° lays the quarter-chord line streamwise: once CL 0 (series)
    // and 1.8e29 (horseshoes) came back as results.
    for (const char* mode : {lm::SERIES, lm::BIOT}) {
        for (double sweep : {90.0, -90.0}) {
            s = {};
            s.mode = mode;
            EXPECT_EQ(error_message<InvalidValue>([&] { lm::analyze(rectangular_wing(6.0, sweep), s); }),
                      weissinger::SWEEP_NOT_BELOW_90)
                << mode << " " << sweep;
        }
    }

    std::vector<double> values;
    lm::analyze(glider, {}, [&](double v, const std::string&) { values.push_back(v); });
    EXPECT_EQ(values.size(), 45u);  // 10, 25, a row each, 64, 80
    EXPECT_EXACT(values.front(), 10.0);
    EXPECT_EXACT(values.back(), 80.0);
}
