// The fuselage fairing mathematics against closed forms: superellipses fitted
// back to their exponents, section areas against the Beta-function area with
// the order of convergence, end tangents, the monotone cubic's slopes worked
// by hand, the cosine rule, and the reference body's own relations.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/surface_fairing.h"
#include "common/errors.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

using namespace halvane::fairing;
using halvane::testing::error_message;

// Superellipse |y/a|^p + |(z - z0)/b|^p = 1 sampled in angle, the upper half
// with height bu, the lower with bl.
Ring superellipse(double p, double a, double bu, double bl, double z0, int count) {
    Ring ring(count, 2);
    for (int i = 0; i < count; ++i) {
        // Exact values on the axes, so that the widest points lie on z0.
        const double th = 2 * M_PI * i / count;
        double c = std::cos(th), s = std::sin(th);
        if (4 * i % count == 0) {
            const int quarter = 4 * i / count;
            c = quarter == 0 ? 1 : (quarter == 2 ? -1 : 0);
            s = quarter == 1 ? 1 : (quarter == 3 ? -1 : 0);
        }
        const double y = a * std::copysign(std::pow(std::abs(c), 2 / p), c);
        const double zz = std::copysign(std::pow(std::abs(s), 2 / p), s);
        ring.row(i) << y, z0 + zz * (zz >= 0 ? bu : bl);
    }
    return ring;
}

double shoelace(const Ring& r) {
    double area = 0.0;
    for (Eigen::Index i = 0; i + 1 < r.rows(); ++i) area += r(i, 0) * r(i + 1, 1) - r(i + 1, 0) * r(i, 1);
    return std::abs(area) / 2;
}

// Area of one half: 2ab Γ(1+1/m) Γ(1+n) / Γ(1+1/m+n).
double half_area(double a, double b, double m, double n) {
    return 2 * a * b * std::tgamma(1 + 1 / m) * std::tgamma(1 + n) / std::tgamma(1 + 1 / m + n);
}

TEST(FairingSection, SuperellipsesFitBackToTheirExponents) {
    for (double p : {2.0, 2.5, 3.0, 4.0}) {
        const SectionParams f = fit_station(superellipse(p, 0.3, 0.4, 0.25, 0.1, 144));
        EXPECT_NEAR(f.mu, p, 1e-12) << p;
        EXPECT_NEAR(f.ml, p, 1e-12) << p;
        EXPECT_NEAR(f.nu, 1 / p, 1e-9) << p;
        EXPECT_NEAR(f.nl, 1 / p, 1e-9) << p;
        EXPECT_NEAR(f.a, 0.3, 1e-15);
        EXPECT_NEAR(f.bu, 0.4, 1e-15);
        EXPECT_NEAR(f.bl, 0.25, 1e-15);
        EXPECT_NEAR(f.z0, 0.1, 1e-15);
        // rms is the deviation in metres, zero for an exact fit.
        EXPECT_LT(f.rms, 1e-9);
    }
    // A wobbly ring: rms is section_rms of the ring, in metres.
    Ring wobbly = superellipse(2.0, 0.3, 0.4, 0.25, 0.0, 72);
    for (Eigen::Index i = 0; i < wobbly.rows(); ++i) wobbly(i, 1) += 0.002 * std::sin(5.0 * i);
    const SectionParams w = fit_station(wobbly);
    EXPECT_DOUBLE_EQ(w.rms, section_rms(wobbly, w));
    EXPECT_GT(w.rms, 5e-4);
    EXPECT_LT(w.rms, 5e-3);
}

TEST(FairingSection, CrestsBetweenPointsAndFlatSides) {
    // Rings of 22 or 30 points equally spaced in angle have no point on the
    // centre line: the crest and the keel lie between two points, and the
    // highest point is cos(π/22) of the height for the circle.
    halvane::aircraft::AircraftSpec spec;
    const double r = halvane::aircraft::fuselage_radius_at(spec, 0.34);
    const SectionParams circle = fit_station(halvane::aircraft::default_fuselage_outline(spec, 0.34));
    EXPECT_NEAR(circle.a, r, 1e-12);
    EXPECT_NEAR(circle.bu, r, 1e-9);
    EXPECT_NEAR(circle.bl, r, 1e-9);
    EXPECT_NEAR(circle.mu, 2.0, 1e-12);
    EXPECT_NEAR(circle.nl, 0.5, 1e-9);
    for (int count : {22, 30}) {
        for (double p : {2.5, 4.0}) {
            const SectionParams f = fit_station(superellipse(p, 0.3, 0.4, 0.25, 0.1, count));
            EXPECT_NEAR(f.bu, 0.4, 1e-9) << count << " " << p;
            EXPECT_NEAR(f.bl, 0.25, 1e-9) << count << " " << p;
            EXPECT_NEAR(f.z0, 0.1, 1e-12) << count << " " << p;
            EXPECT_NEAR(f.mu, p, 1e-12) << count << " " << p;
            EXPECT_NEAR(f.ml, p, 1e-12) << count << " " << p;
            EXPECT_NEAR(f.nu, 1 / p, 1e-9) << count << " " << p;
            EXPECT_NEAR(f.nl, 1 / p, 1e-9) << count << " " << p;
            EXPECT_LT(f.rms, 1e-9) << count << " " << p;
        }
    }
    // Off the formula, a crest is never put below the ring's highest point.
    Ring wobbly = superellipse(2.0, 0.3, 0.4, 0.25, 0.0, 22);
    for (Eigen::Index i = 0; i < wobbly.rows(); ++i) wobbly(i, 1) += 0.01 * std::sin(5.0 * i);
    const SectionParams w = fit_station(wobbly);
    EXPECT_GE(w.z0 + w.bu, wobbly.col(1).maxCoeff() - 1e-12);
    EXPECT_LE(w.z0 - w.bl, wobbly.col(1).minCoeff() + 1e-12);

    // Rings symmetric about their widest line fit two equal halves: a
    // pentagon, whose second-widest points stand one above and one below the
    // line, and a decagon, whose halves hold points at two widths only.
    for (int count : {5, 10}) {
        Ring ring(count + 1, 2);
        for (int k = 0; k <= count; ++k)
            ring.row(k) << 0.3 * std::cos(2 * M_PI * k / count), 0.4 * std::sin(2 * M_PI * k / count);
        const SectionParams f = fit_station(ring);
        EXPECT_NEAR(f.z0, 0.0, 1e-12) << count;
        EXPECT_NEAR(f.bu, f.bl, 1e-12) << count;
        EXPECT_NEAR(f.mu, f.ml, 1e-12) << count;
        EXPECT_NEAR(f.nu, f.nl, 1e-12) << count;
        EXPECT_GE(f.z0 + f.bu, ring.col(1).maxCoeff() - 1e-12) << count;
    }

    // A box with flat sides, from its top right corner round: the widest
    // line runs midway up the sides, not along the top.
    for (double middle : {0.0, 0.1}) {
        Ring box(16, 2);
        box << 0.3, 0.2, 0.1, 0.2, -0.1, 0.2, -0.3, 0.2, -0.3, 0.1, -0.3, 0.0, -0.3, -0.1, -0.3, -0.2, -0.1, -0.2,
            0.1, -0.2, 0.3, -0.2, 0.3, -0.1, 0.3, 0.0, 0.3, 0.1, 0.3, 0.2, 0.3, 0.2;
        box.col(1).array() += middle;
        const SectionParams f = fit_station(box);
        EXPECT_NEAR(f.z0, middle, 1e-12);
        EXPECT_NEAR(f.bu, 0.2, 1e-12);
        EXPECT_NEAR(f.bl, 0.2, 1e-12);
        EXPECT_NEAR(f.a, 0.3, 1e-12);
        for (double v : {f.mu, f.nu, f.ml, f.nl, f.rms}) EXPECT_TRUE(std::isfinite(v));
    }

    // A square spaced evenly round its sides has every point on a flat top
    // or a straight side, none inside a half for the scan. [1 - Y^m]^n rises
    // towards the square's top, 1, at every Y < 1 as m grows and n falls, and
    // every pair gives 0 at the sides: the closest section in the ranges is
    // the boxiest, m 6 and n 0.08, not the ellipse.
    Ring square(5, 2);
    square << 0.3, 0.3, -0.3, 0.3, -0.3, -0.3, 0.3, -0.3, 0.3, 0.3;
    for (int count : {16, 24, 40, 64}) {
        const SectionParams f = fit_station(halvane::aircraft::resample_closed(square, count));
        EXPECT_NEAR(f.a, 0.3, 1e-12) << count;
        EXPECT_NEAR(f.bu, 0.3, 1e-12) << count;
        EXPECT_NEAR(f.bl, 0.3, 1e-12) << count;
        for (double m : {f.mu, f.ml}) EXPECT_NEAR(m, M_RANGE.second, 1e-12) << count;
        for (double n : {f.nu, f.nl}) EXPECT_NEAR(n, N_RANGE.first, 1e-12) << count;
    }
}

TEST(FairingSection, RingLayoutAreaAndTangents) {
    const Ring r = section_points(0.3, 0.4, 2.0, 0.5, 0.2, 2.5, 0.4, 0.05);
    ASSERT_EQ(r.rows(), 162);
    EXPECT_EXACT(r.row(0), Eigen::RowVector2d(0.3, 0.05));
    EXPECT_EXACT(r(40, 0), 0.0);
    EXPECT_DOUBLE_EQ(r(40, 1), 0.45);
    EXPECT_EXACT(r.row(80), Eigen::RowVector2d(-0.3, 0.05));
    EXPECT_DOUBLE_EQ(r(120, 1), -0.15);
    EXPECT_EXACT(r.row(160), r.row(0));
    EXPECT_EXACT(r.row(161), r.row(0));
    // Limits: no width and negative heights.
    const Ring flat = section_points(0.0, -1.0, 2, 0.5, -1.0, 2, 0.5);
    EXPECT_DOUBLE_EQ(flat.col(0).cwiseAbs().maxCoeff(), 1e-06);
    EXPECT_EXACT(flat.col(1).cwiseAbs().maxCoeff(), 0.0);

    // Shoelace area at order 1.5: the circle 0.21 % low at 33 samples, 0.052 % at 81.
    const double circle = 2 * half_area(1, 1, 2, 0.5);
    EXPECT_NEAR(circle, M_PI, 1e-12);
    const double low33 = 1 - shoelace(section_points(1, 1, 2, 0.5, 1, 2, 0.5, 0, 33)) / circle;
    const double low81 = 1 - shoelace(section_points(1, 1, 2, 0.5, 1, 2, 0.5, 0, 81)) / circle;
    EXPECT_NEAR(low33, 0.0021, 0.0001);
    EXPECT_NEAR(low81, 0.00052, 0.00002);
    EXPECT_NEAR(std::log(low33 / low81) / std::log(80.0 / 32.0), 1.5, 0.05);
    const double exact = half_area(0.3, 0.4, 2.5, 0.4) + half_area(0.3, 0.2, 1.5, 0.75);
    const double e1 = 1 - shoelace(section_points(0.3, 0.4, 2.5, 0.4, 0.2, 1.5, 0.75, 0, 161)) / exact;
    const double e2 = 1 - shoelace(section_points(0.3, 0.4, 2.5, 0.4, 0.2, 1.5, 0.75, 0, 641)) / exact;
    EXPECT_GT(e1, 0);
    EXPECT_GT(e2, 0);
    EXPECT_LT(e2, e1 / 6);

    // Vertical sides at (±a, z0) from both halves for n < 1; flat crown for m > 1.
    const Ring fine = section_points(0.3, 0.4, 2.0, 0.5, 0.2, 3.0, 0.4, 0.0, 401);
    auto slope = [&](int i, int j) { return (fine(j, 1) - fine(i, 1)) / (fine(j, 0) - fine(i, 0)); };
    const int s = 401;
    EXPECT_GT(std::abs(slope(0, 1)), 10.0);                    // right, upper
    EXPECT_GT(std::abs(slope(2 * s - 3, 2 * s - 2)), 10.0);    // left, upper
    EXPECT_GT(std::abs(slope(2 * s - 2, 2 * s - 1)), 10.0);    // left, lower
    EXPECT_GT(std::abs(slope(4 * s - 5, 4 * s - 4)), 10.0);    // right, lower
    EXPECT_LT(std::abs(slope(s - 2, s - 1)), 0.01);           // crown
    EXPECT_LT(std::abs(slope(3 * s - 4, 3 * s - 3)), 0.01);   // keel
}

TEST(FairingSection, FitFaultsAndFallbacks) {
    Ring four(4, 2);
    four << 1, 0, 0, 1, -1, 0, 1, 0;
    EXPECT_EQ(error_message<halvane::InvalidValue>([&] { fit_station(four); }), "断面の点が足りません");
    Ring line(5, 2);
    line << 0, 1, 0, 2, 0, 3, 0, 4, 0, 5;
    EXPECT_EQ(error_message<halvane::InvalidValue>([&] { fit_station(line); }), "断面の幅がありません");
    Ring bad = superellipse(2, 1, 1, 1, 0, 24);
    bad(3, 1) = NAN;
    EXPECT_EQ(error_message<halvane::InvalidValue>([&] { fit_station(bad); }), "断面の点が有限ではありません");
    EXPECT_EQ(error_message<halvane::InvalidValue>([] { section_points(NAN, 1, 2, 0.5, 1, 2, 0.5); }),
              "断面の係数が有限ではありません");
    // A lower half of two points, and a bottom on z0, keep the quarter ellipse.
    Ring shallow(6, 2);
    shallow << 1, 0, 0.7, 0.7, 0, 1, -0.7, 0.7, -1, 0, 0, -0.5;
    const SectionParams f = fit_station(shallow);
    EXPECT_EXACT(f.ml, 2.0);
    EXPECT_EXACT(f.nl, 0.5);
    EXPECT_EXACT(std::get<0>(fit_exponents(Eigen::Vector3d(0.98, 0.99, 1.0), Eigen::Vector3d(0.5, 0.5, 0.5))), 2.0);
    EXPECT_TRUE(std::isnan(std::get<2>(fit_exponents(Eigen::Vector3d(0.98, 0.99, 1.0), Eigen::Vector3d(0.5, 0.5, 0.5)))));
    EXPECT_EXACT(section_rms(Ring(0, 2), f), 0.0);
    const Ring open = superellipse(2.5, 0.3, 0.4, 0.2, 0, 40);
    Ring closed(41, 2);
    closed << open, open.row(0);
    EXPECT_DOUBLE_EQ(section_rms(closed, f), section_rms(open, f));
    // fit_from_sections drops only what the fit refuses, and says so.
    halvane::testing::LogCapture log;
    const auto fits = fit_from_sections({{0.1, closed}, {0.5, four}, {0.9, superellipse(3, 1, 1, 1, 0, 60)}});
    ASSERT_EQ(fits.size(), 2u);
    EXPECT_EXACT(fits[0].first, 0.1);
    EXPECT_EXACT(fits[1].first, 0.9);
    EXPECT_NE(log.take().find("[fairing] the section at x = 0.5 is left out"), std::string::npos);
    // A section whose station is not a number has no place on the fuselage.
    const auto placed = fit_from_sections({{std::numeric_limits<double>::quiet_NaN(), closed}, {0.9, closed}});
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EXACT(placed[0].first, 0.9);
    EXPECT_NE(log.take().find("not a number is left out"), std::string::npos);
}

// A half circle of radius 0.3 m standing on a flat floor (a D section, as a
// cockpit pod), or hanging from a flat deck: the floor or the deck is the
// widest line, so its points lie on the half of no depth. The formula's
// outline passes through every point, so its deviation is zero; a floor
// point lifted by d off it gives sqrt(d^2 / N) over the N points.
TEST(FairingSection, FlatFloorOrDeckOnTheWidestLine) {
    const struct {
        const char* name;
        double up;       // +1: the arc over the floor, -1: the arc under the deck
        double nudge;    // of the middle floor point, m
    } cases[] = {{"floor", 1, 0.0}, {"deck", -1, 0.0}, {"floor with a point 5 mm up off it", 1, 0.005}};
    for (const auto& c : cases) {
        constexpr int arc = 16, floor = 6;
        Ring ring(arc + floor, 2);
        for (int i = 0; i <= arc; ++i) {
            // Exact ends and crest, so that the floor's corners lie on z0.
            const double th = M_PI * i / arc;
            const double z = i == 0 || i == arc ? 0.0 : (2 * i == arc ? 0.3 : 0.3 * std::sin(th));
            ring.row(i) << (2 * i == arc ? 0.0 : 0.3 * std::cos(th)), c.up * z;
        }
        for (int i = 1; i < floor; ++i) ring.row(arc + i) << -0.3 + 0.6 * i / floor, 0.0;
        ring(arc + floor / 2, 1) += c.nudge;
        const SectionParams f = fit_station(ring);
        EXPECT_NEAR(f.a, 0.3, 1e-12) << c.name;
        EXPECT_NEAR(f.z0, 0.0, 1e-12) << c.name;
        EXPECT_NEAR(c.up > 0 ? f.bu : f.bl, 0.3, 1e-12) << c.name;
        EXPECT_NEAR(c.up > 0 ? f.mu : f.ml, 2.0, 1e-9) << c.name;
        EXPECT_NEAR(c.up > 0 ? f.nu : f.nl, 0.5, 1e-6) << c.name;
        const double expected = std::abs(c.nudge) / std::sqrt(static_cast<double>(ring.rows()));
        EXPECT_NEAR(f.rms, expected, 1e-6) << c.name;
        EXPECT_DOUBLE_EQ(f.rms, section_rms(ring, f)) << c.name;
    }
}

// The deviation of the fitted outline from rings that meet its steep sides
// off the widest line: a circle of 22 points turned half a step (its widest
// points stand r sin(π/22) above and below the line), a tall ellipse sampled
// from its top, and a rounded box whose flat sides the exponents m 6, n 0.09
// stand up almost straight. The reference is each point's distance from the
// fitted outline traced densely by y = a |cos θ|^(2/m), z - z0 = ±b |sin θ|^(2n),
// which lies on the formula exactly. Measured up and down only, the points
// beside a side would count their height above the widest line, 17 to 49
// times the deviation there is.
TEST(FairingSection, DeviationIsTheDistanceFromTheOutline) {
    const auto ring_of = [](const std::vector<std::array<double, 2>>& points) {
        Ring ring(static_cast<Eigen::Index>(points.size()) + 1, 2);
        for (size_t k = 0; k < points.size(); ++k) ring.row(static_cast<Eigen::Index>(k)) << points[k][0], points[k][1];
        ring.row(ring.rows() - 1) = ring.row(0);
        return ring;
    };
    const auto ellipse = [](double a, double b, double turn) {
        std::vector<std::array<double, 2>> points;
        for (int k = 0; k < 22; ++k) {
            const double th = 2 * M_PI * k / 22 + turn;
            points.push_back({a * std::cos(th), b * std::sin(th)});
        }
        return points;
    };
    std::vector<std::array<double, 2>> box;  // 0.6 x 0.8 m, corners of radius 0.1 m
    for (int corner = 0; corner < 4; ++corner) {
        const double cy = corner == 0 || corner == 3 ? 0.2 : -0.2, cz = corner < 2 ? 0.3 : -0.3;
        for (int k = 0; k <= 5; ++k) {
            const double th = M_PI / 2 * (corner + k / 5.0);
            box.push_back({cy + 0.1 * std::cos(th), cz + 0.1 * std::sin(th)});
        }
    }
    const struct {
        const char* name;
        Ring ring;
    } cases[] = {{"circle r 0.4 m turned half a step", ring_of(ellipse(0.4, 0.4, M_PI / 22))},
                 {"ellipse 0.4 x 0.8 m from its top", ring_of(ellipse(0.2, 0.4, M_PI / 2))},
                 {"rounded box 0.6 x 0.8 m", ring_of(box)}};
    for (const auto& c : cases) {
        const SectionParams f = fit_station(c.ring);
        constexpr int TRACE = 20000;
        std::vector<std::array<double, 2>> trace;
        for (int k = 0; k <= TRACE; ++k) {
            const double th = 2 * M_PI * k / TRACE, cs = std::cos(th), sn = std::sin(th);
            const bool up = sn >= 0;
            trace.push_back({std::copysign(f.a * std::pow(std::abs(cs), 2 / (up ? f.mu : f.ml)), cs),
                             up ? f.z0 + f.bu * std::pow(sn, 2 * f.nu) : f.z0 - f.bl * std::pow(-sn, 2 * f.nl)});
        }
        double sum = 0.0;
        for (Eigen::Index i = 0; i + 1 < c.ring.rows(); ++i) {
            double nearest = std::numeric_limits<double>::infinity();
            for (size_t k = 0; k + 1 < trace.size(); ++k) {
                const double dy = trace[k + 1][0] - trace[k][0], dz = trace[k + 1][1] - trace[k][1];
                const double py = c.ring(i, 0) - trace[k][0], pz = c.ring(i, 1) - trace[k][1];
                const double t = std::clamp((py * dy + pz * dz) / std::max(dy * dy + dz * dz, 1e-30), 0.0, 1.0);
                nearest = std::min(nearest, std::hypot(py - t * dy, pz - t * dz));
            }
            sum += nearest * nearest;
        }
        const double reference = std::sqrt(sum / static_cast<double>(c.ring.rows() - 1));
        EXPECT_GT(reference, 1e-4) << c.name;  // the rings are off the formula
        EXPECT_NEAR(f.rms, reference, 0.05 * reference) << c.name;
    }
}

// Slope of an interpolant at x from both sides.
std::pair<double, double> side_slopes(const std::vector<double>& xs, const std::vector<double>& vs, double x,
                                      const char* kind) {
    const double h = 1e-6;
    const auto v = smooth_series(xs, vs, {x - h, x, x + h}, kind);
    return {(v[1] - v[0]) / h, (v[2] - v[1]) / h};
}

TEST(FairingSeries, MonotoneCubicSlopesByHand) {
    const std::vector<double> xs = {0, 1, 3, 4}, vs = {0, 1, 2, 4};
    // h = 1, 2, 1; δ = 1, 0.5, 2: ends 7/6 and 5/2, inside 9/13 and 6/7.
    const double want[4] = {7.0 / 6.0, 9.0 / 13.0, 6.0 / 7.0, 2.5};
    for (int k = 0; k < 4; ++k) {
        const auto [left, right] = side_slopes(xs, vs, xs[k], "pchip");
        EXPECT_NEAR(left, want[k], 1e-5) << k;    // C1: both sides agree
        EXPECT_NEAR(right, want[k], 1e-5) << k;
    }
    EXPECT_EXACT(smooth_series(xs, vs, xs), vs);
    // Order-independent.
    EXPECT_EXACT(smooth_series({3, 0, 4, 1}, {2, 0, 4, 1}, {0.5, 2.2, 3.7}), smooth_series(xs, vs, {0.5, 2.2, 3.7}));
    // No overshoot, flat stays flat, a line stays a line beyond the ends.
    const std::vector<double> bumpy = {0, 0, 3, 3, 1, 5};
    const std::vector<double> bx = {0, 1, 2, 2.5, 4, 6};
    std::vector<double> q;
    for (int i = 0; i <= 600; ++i) q.push_back(i / 100.0);
    const auto v = smooth_series(bx, bumpy, q);
    for (size_t i = 0; i < q.size(); ++i) {
        const size_t k = std::min<size_t>(std::upper_bound(bx.begin(), bx.end(), q[i]) - bx.begin() - 1, 4);
        EXPECT_GE(v[i], std::min(bumpy[k], bumpy[k + 1]) - 1e-12) << q[i];
        EXPECT_LE(v[i], std::max(bumpy[k], bumpy[k + 1]) + 1e-12) << q[i];
        if (q[i] <= 1.0 || (q[i] >= 2 && q[i] <= 2.5)) {
            EXPECT_NEAR(v[i], bumpy[k], 1e-12) << q[i];
        }
    }
    const auto line = smooth_series({1, 3}, {2, 6}, {-1, 2, 5});
    EXPECT_EXACT(line, (std::vector<double>{-2, 4, 10}));
    const std::vector<double> q3 = {-2, 0.5, 2, 5};
    const auto line3 = smooth_series({0, 1, 3}, {1, 2, 4}, q3);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(line3[i], 1 + q3[i], 1e-12);
    // Two stations at one position: the cosine rule.
    EXPECT_EXACT(smooth_series({0, 1, 1, 2}, {0, 1, 3, 4}, {0.5, 1.5}), smooth_series({0, 1, 1, 2}, {0, 1, 3, 4}, {0.5, 1.5}, "cosine"));
}

TEST(FairingSeries, CosineAndLinearHoldTheEnds) {
    const std::vector<double> xs = {0, 2, 3}, vs = {1, 5, 2};
    const auto c = smooth_series(xs, vs, {-1, 0, 1, 2, 2.5, 3, 4}, "cosine");
    const std::vector<double> want = {1, 1, 3, 5, 3.5, 2, 2};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(c[i], want[i], 1e-15) << i;
    for (double x : {0.0, 2.0, 3.0}) {
        const auto [left, right] = side_slopes(xs, vs, x, "cosine");
        if (x > 0) {
            EXPECT_NEAR(left, 0.0, 1e-4);
        }
        if (x < 3) {
            EXPECT_NEAR(right, 0.0, 1e-4);
        }
    }
    EXPECT_EXACT(smooth_series(xs, vs, {-1, 1, 4}, "linear"), (std::vector<double>{1, 3, 2}));
}

TEST(FairingSeries, InterpolatedRecordsAndSections) {
    // No stations: the limited record everywhere.
    const auto none = interpolate_params({}, {0.0, 1.0});
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EXACT(none[1].a, 0.0001);
    EXPECT_EXACT(none[1].bu, 0.0);
    EXPECT_EXACT(none[1].mu, 1.05);
    EXPECT_EXACT(none[1].nl, 0.08);
    // Limits on exponents and width; heights pass as interpolated.
    SectionParams p{-0.5, -0.1, 0.2, -0.3, 7.0, 0.05, 1.0, 4.0, 0.0};
    const auto one = interpolate_params({{1.0, p}}, {-5.0});
    EXPECT_EXACT(one[0].a, 0.0001);
    EXPECT_EXACT(one[0].bu, -0.1);
    EXPECT_EXACT(one[0].mu, 6.0);
    EXPECT_EXACT(one[0].nu, 0.08);
    EXPECT_EXACT(one[0].ml, 1.05);
    EXPECT_EXACT(one[0].nl, 3.0);
    const auto sections = faired_sections({{0.0, {0.2, 0.3, 0.2, 0, 2, 0.5, 2, 0.5}}, {1.0, {0.4, 0.5, 0.3, 0, 2, 0.5, 2, 0.5}}},
                                          {0.5});
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].second.rows(), 162);
    EXPECT_NEAR(sections[0].second(0, 0), 0.3, 1e-12);
    SectionParams nan_record;
    nan_record.bu = NAN;
    EXPECT_THROW(faired_sections({{0.0, nan_record}, {1.0, p}}, {0.5}), halvane::InvalidValue);
}

TEST(FairingReference, BodyRelationsAndScaling) {
    for (size_t k = 0; k < REFERENCE_BODY.size(); ++k) {
        const ReferenceRow& r = REFERENCE_BODY[k];
        EXPECT_EQ(r.letter, station_name(k));
        EXPECT_NEAR(r.position, k / 14.0, 1e-6);
        EXPECT_NEAR(r.upper, 0.56 * r.half_width, 2e-6) << r.letter;
        EXPECT_NEAR(r.lower, 0.44 * r.half_width, 2e-6) << r.letter;
    }
    EXPECT_EQ(station_name(26), 'A');
    auto widest = std::max_element(REFERENCE_BODY.begin(), REFERENCE_BODY.end(),
                                   [](const auto& a, const auto& b) { return a.half_width < b.half_width; });
    EXPECT_EQ(widest->letter, 'G');

    const auto stations = reference_stations(10.0, 0.3, 0.6);
    ASSERT_EQ(stations.size(), 15u);
    EXPECT_NEAR(stations[1].x, 0.71429, 1e-9);
    EXPECT_EXACT(stations[14].x, 10.0);
    EXPECT_NEAR(stations[6].params.a, 0.2994681, 1e-12);
    EXPECT_NEAR(stations[6].params.bu, 0.3354042, 1e-12);
    EXPECT_NEAR(stations[6].params.bl, 0.263532, 1e-12);
    EXPECT_EXACT(stations[0].params.a, 0.0001);
    EXPECT_EXACT(stations[14].params.bl, 0.0001);
    EXPECT_NEAR(reference_stations(3.0, 0, -1)[6].params.a, 0.00998227, 1e-15);
    EXPECT_EXACT(reference_stations(3.0, 0.3, 0.6, 0.25)[4].params.z0, 0.25);

    const auto laid = reference_mn(stations);
    for (size_t k = 0; k < 15; ++k) {
        EXPECT_NEAR(laid[k].params.mu, REFERENCE_BODY[k].m, 1e-6) << k;
        EXPECT_NEAR(laid[k].params.nl, REFERENCE_BODY[k].n, 1e-6) << k;
        EXPECT_EXACT(laid[k].params.a, stations[k].params.a);
    }
    // Three stations: the middle one is the peak; halfway values.
    std::vector<FairingStation> three = {{0, {}}, {1, {}}, {3, {}}};
    three[0].params.a = 9;
    const auto m3 = reference_mn(three);
    EXPECT_DOUBLE_EQ(m3[0].params.mu, 2.1);
    EXPECT_DOUBLE_EQ(m3[1].params.mu, 2.5);
    EXPECT_DOUBLE_EQ(m3[1].params.nu, 0.40);
    EXPECT_DOUBLE_EQ(m3[2].params.mu, 2.0);
    EXPECT_DOUBLE_EQ(m3[2].params.nu, 0.50);
    std::vector<FairingStation> five = {{0, {}}, {0.5, {}}, {1, {}}, {2, {}}, {3, {}}};
    five[2].params.a = 1.0;
    const auto half = reference_mn(five);
    EXPECT_NEAR(half[1].params.mu, 2.3, 1e-12);   // halfway to the peak at x = 1
    EXPECT_NEAR(half[1].params.nu, 0.455, 1e-12);
    EXPECT_NEAR(half[3].params.mu, 2.25, 1e-12);  // halfway from the peak to the tail
    EXPECT_EQ(reference_mn({}).size(), 0u);
}

}  // namespace
