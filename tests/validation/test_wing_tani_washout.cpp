// Tani's mean-value method on the human-powered-aircraft preset (span 28.3 m,
// chords 1.3 m to 0.58 m, aspect ratio 30.1, washout 3° at the tip) and on an
// elliptic planform of aspect ratio 6, each with its washout and without,
// at α 3° and a section slope of 2π, against Glauert's series of the same
// wing: the wing's CL and the lift per unit span one station inboard of
// η = 0.85 and one near the tip.
//
// Untwisted, the method's loading follows the series within a few per cent
// out to the tip on both planforms. With the washout it does not: the
// loading it can carry is √(1 − η²) times an even polynomial through its
// stations 0, 0.3, 0.5, 0.7 and 0.9, and outboard of 0.9 that series is an
// extrapolation. The same series put through the converged loading's own
// values at those five stations is as far off as the method (on the preset
// 2.09 N/m at η = 0.848 and 4.78 N/m at η = 0.975, against 3.52 and 0.94);
// the method's own equations on more stations meet the series (14 stations
// spaced by sin: CL 0.36 % high, 3.52 and 0.94 N/m). The misses are the
// method's as published, not of its reading here.
#include <gtest/gtest.h>

#include <Eigen/Core>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/number_text.h"
#include "validation/glauert_series.h"
#include "validation/validation.h"
#include "wing/span_loading_fixtures.h"
#include "wing/tani_lifting_line.h"

namespace hv = halvane::validation;
namespace wing = halvane::wing;
using halvane::aircraft::AircraftSpec;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double ALPHA_DEG = 3.0;
constexpr double SPEED = 12.0, RHO = 1.225;

const std::string SOURCE = "Glauert's series with the twist, 300 odd terms (here)";

const char* const WASHOUT_MISS =
    "the washout's incidence α + θ|η| (kinked at the root, the loading running out toward the tip where "
    "α + θ is small) is out of reach of √(1 − η²) times an even polynomial through the five stations 0 … 0.9: "
    "outboard of 0.9 the series is an extrapolation, and the same series through the converged loading's own "
    "station values is as far off (on the preset 4.8 N/m at η = 0.975 against 0.94); the method's equations on "
    "14 stations meet the series within 0.4 % in CL";

hv::GlauertSeries series(const AircraftSpec& a, int odd_terms) {
    const double s = 0.5 * a.span_m;
    return hv::glauert_series(
        s, [&](double y) { return a.chord_at(std::abs(y) / s); },
        [&](double y) { return (ALPHA_DEG + a.twist_deg * std::abs(y) / s) * PI / 180.0; }, 2.0 * PI, 0.0,
        odd_terms);
}

// Lift per unit span ρ V Γ of the series at η.
double series_lift(const hv::GlauertSeries& g, double eta) { return RHO * SPEED * SPEED * g.s * g.G(eta * g.s); }

// The output station of the right half nearest η.
Eigen::Index station_near(const wing::TaniResult& r, double eta) {
    Eigen::Index best = 0;
    double gap = 2.0;
    for (Eigen::Index i = 0; i < r.y.size(); ++i) {
        if (r.y[i] >= 0.0 && std::abs(r.eta[i] - eta) < gap) best = i, gap = std::abs(r.eta[i] - eta);
    }
    return best;
}

struct Wing {
    std::string name;
    AircraftSpec airframe;
};

AircraftSpec untwisted(AircraftSpec a) {
    a.twist_deg = 0.0;
    return a;
}

AircraftSpec washed_out(AircraftSpec a, double tip_deg) {
    a.twist_deg = tip_deg;
    return a;
}

}  // namespace

TEST(WingTaniWashout, LoadingAgainstGlauertSeries) {
    const AircraftSpec preset = halvane::aircraft::human_powered_airframe();
    const AircraftSpec ellipse = halvane::testing::elliptic_wing(6.0);
    const std::vector<Wing> wings{
        {"human-powered preset, aspect ratio 30.1, washout 3°", preset},
        {"human-powered preset untwisted", untwisted(preset)},
        {"elliptic, aspect ratio 6, washout 3°", washed_out(ellipse, -3.0)},
        {"elliptic, aspect ratio 6, untwisted", ellipse},
    };
    for (const Wing& w : wings) {
        const hv::GlauertSeries fine = series(w.airframe, 300), coarse = series(w.airframe, 150);
        wing::TaniSettings settings;
        settings.alpha_deg = ALPHA_DEG;
        settings.speed_mps = SPEED;
        settings.rho = RHO;
        settings.sigma = 1.0;
        const wing::TaniResult r = wing::analyze_tani(w.airframe, settings);
        ASSERT_TRUE(r.convergence.converged()) << w.name << ": " << r.convergence.message();
        const std::string miss = w.airframe.twist_deg != 0.0 ? WASHOUT_MISS : "";
        const hv::Case c{"wing", "Tani mean-value method", w.name + ", α 3°, section slope 2π"};
        const double aspect = w.airframe.span_m * w.airframe.span_m / w.airframe.wing_area();
        EXPECT_NEAR(coarse.cl(aspect), fine.cl(aspect), 1e-3 * std::abs(fine.cl(aspect))) << "series not converged";
        VALIDATE_RELATIVE(c, "CL", r.cl, hv::ref(fine.cl(aspect), SOURCE), 0.01, miss);
        for (double near : {0.85, 0.972}) {
            const Eigen::Index k = station_near(r, near);
            const double eta = r.eta[k], reference = series_lift(fine, eta);
            EXPECT_NEAR(series_lift(coarse, eta), reference, 1e-3 * std::abs(reference)) << "series not converged";
            VALIDATE_RELATIVE(c, "lift per span at η = " + halvane::format_fixed(eta, 3) + " [N/m]",
                              r.lift_per_length[k], hv::ref(reference, SOURCE), 0.05, miss);
        }
    }
}
