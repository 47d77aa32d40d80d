// The fuselage surface fairing against known answers. Cross-sections are
// drawn from the section formula z/b = [1 - (y/a)^m]^n itself, with known
// half width a, heights b_u and b_l, widest line z0 and exponents of each
// half, at the two samplings the airframe's sections come in: the default
// fuselage's 22 points equally spaced in angle (no point on the centre line:
// 22 is not a multiple of 4), and the faired sections written back to the
// airframe, 33 samples per quarter equally spaced in |y|. Both are stored with
// 5 decimals (set_fuselage_stations), as here.
//
// The points are made from the parametrisation y = a |cos θ|^(2/m),
// z - z0 = ±b |sin θ|^(2n), which lies on the formula exactly since
// (y/a)^m = cos²θ and 1 - cos²θ = sin²θ. The fit must give back the
// coefficients: lengths within 1e-5 m, twice the storage rounding of 5e-6 m
// (a crest that falls between points is fitted from the rounded ones),
// exponents m on the fit's scan points (2.0, 1.6, 2.2, 2.5, 3.0, 4.0 all lie
// on it) within half a scan step, so that the right point is picked, and n
// within 2e-3 (n comes from logarithms of heights; the lowest points used are
// 2 % of the half's height, where the rounding of 5e-6 m weighs most).
//
// Section areas are held against the closed form of each half,
// 2 a b Γ(1+1/m) Γ(1+n) / Γ(1+1/m+n); the volume of the fuselage rebuilt from
// faired sections of a prolate spheroid against the loft of its circles; the
// sections written back to the airframe and fitted again against the
// coefficients they were made with; the preset airframes' fuselages against
// their circles.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "aircraft/fairing_output.h"
#include "aircraft/surface_fairing.h"
#include "common/number_text.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
namespace aircraft = halvane::aircraft;
using namespace halvane::fairing;

namespace {

constexpr double PI = std::numbers::pi;
constexpr const char* METHOD = "fuselage section fit (Kojima's section formula)";

// A section with known coefficients.
struct Shape {
    std::string name;
    double a, bu, bl, z0, mu, nu, ml, nl;
};

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = {
        {"ellipse m 2, n 0.5", 0.30, 0.45, 0.45, 0.0, 2.0, 0.5, 2.0, 0.5},
        {"circle r 0.4 m", 0.40, 0.40, 0.40, 0.0, 2.0, 0.5, 2.0, 0.5},
        {"boxy superellipse m 4, n 0.25", 0.30, 0.35, 0.35, 0.0, 4.0, 0.25, 4.0, 0.25},
        {"asymmetric: upper m 2.5, n 0.4; lower m 1.6, n 0.7", 0.30, 0.50, 0.25, 0.0, 2.5, 0.4, 1.6, 0.7},
        {"offset z0 0.15 m: upper m 2.2, n 0.45; lower m 3, n 0.6", 0.25, 0.30, 0.20, 0.15, 2.2, 0.45, 3.0, 0.6},
    };
    return all;
}

double round5(double v) { return std::round(v * 1e5) / 1e5; }

// `count` points equally spaced in θ from (a, z0) counter-clockwise, the first
// repeated at the end, as the default fuselage outline lies.
Ring in_angle(const Shape& s, int count) {
    Ring r(count + 1, 2);
    for (int k = 0; k < count; ++k) {
        const double th = 2 * PI * k / count;
        const double c = std::cos(th), sn = std::sin(th);
        const bool up = sn >= 0;
        const double y = std::copysign(s.a * std::pow(std::abs(c), 2 / (up ? s.mu : s.ml)), c);
        const double z = up ? s.z0 + s.bu * std::pow(std::abs(sn), 2 * s.nu)
                            : s.z0 - s.bl * std::pow(std::abs(sn), 2 * s.nl);
        r.row(k) << round5(y), round5(z);
    }
    r.row(count) = r.row(0);
    return r;
}

// `per_quarter` values of |y| equally spaced from 0 to a in each quarter, in
// the order of a faired section: right end, over the top, round the keel.
Ring in_width(const Shape& s, int per_quarter) {
    std::vector<std::array<double, 2>> pts;
    const int q = per_quarter - 1;
    auto upper = [&](int i) { return s.z0 + s.bu * std::pow(1 - std::pow(double(i) / q, s.mu), s.nu); };
    auto lower = [&](int i) { return s.z0 - s.bl * std::pow(1 - std::pow(double(i) / q, s.ml), s.nl); };
    for (int i = q; i >= 0; --i) pts.push_back({s.a * i / q, upper(i)});
    for (int i = 1; i <= q; ++i) pts.push_back({-s.a * i / q, upper(i)});
    for (int i = q - 1; i >= 0; --i) pts.push_back({-s.a * i / q, lower(i)});
    for (int i = 1; i <= q; ++i) pts.push_back({s.a * i / q, lower(i)});
    Ring r(static_cast<Eigen::Index>(pts.size()), 2);
    for (size_t k = 0; k < pts.size(); ++k) r.row(static_cast<Eigen::Index>(k)) << round5(pts[k][0]), round5(pts[k][1]);
    return r;
}

// Half a step of the fit's scan of m at m: 0.05 up to 3, 0.2 above.
double half_scan_step(double m) { return m <= 3.0 ? 0.025 : 0.1; }

// Area of a closed polygon.
double polygon_area(const Ring& ring) {
    double twice = 0.0;
    for (Eigen::Index i = 0; i + 1 < ring.rows(); ++i)
        twice += ring(i, 0) * ring(i + 1, 1) - ring(i + 1, 0) * ring(i, 1);
    return std::abs(twice) / 2;
}

// Area of one half: 2 a b Γ(1+1/m) Γ(1+n) / Γ(1+1/m+n).
double half_area(double a, double b, double m, double n) {
    return 2 * a * b * std::tgamma(1 + 1 / m) * std::tgamma(1 + n) / std::tgamma(1 + 1 / m + n);
}
double closed_area(const Shape& s) { return half_area(s.a, s.bu, s.mu, s.nu) + half_area(s.a, s.bl, s.ml, s.nl); }

const std::string LENGTHS = "the section's own coefficient";
const std::string EXPONENTS = "the section's own exponent (on the scan of m)";

// The eight rows of a fit against the known coefficients, lengths within
// `length_tolerance` metres.
void hold_coefficients(const hv::Case& c, const SectionParams& f, const Shape& s, double length_tolerance = 1e-5) {
    VALIDATE_ABSOLUTE(c, "a [m]", f.a, hv::ref(s.a, LENGTHS), length_tolerance);
    VALIDATE_ABSOLUTE(c, "b_u [m]", f.bu, hv::ref(s.bu, LENGTHS), length_tolerance);
    VALIDATE_ABSOLUTE(c, "b_l [m]", f.bl, hv::ref(s.bl, LENGTHS), length_tolerance);
    VALIDATE_ABSOLUTE(c, "z0 [m]", f.z0, hv::ref(s.z0, LENGTHS), length_tolerance);
    VALIDATE_ABSOLUTE(c, "m upper", f.mu, hv::ref(s.mu, EXPONENTS), half_scan_step(s.mu));
    VALIDATE_ABSOLUTE(c, "n upper", f.nu, hv::ref(s.nu, EXPONENTS), 2e-3);
    VALIDATE_ABSOLUTE(c, "m lower", f.ml, hv::ref(s.ml, EXPONENTS), half_scan_step(s.ml));
    VALIDATE_ABSOLUTE(c, "n lower", f.nl, hv::ref(s.nl, EXPONENTS), 2e-3);
}

}  // namespace

TEST(AirframeFairing, FormulaSectionsFitBackToTheirCoefficients) {
    for (const Shape& s : shapes()) {
        const SectionParams by_angle = fit_station(in_angle(s, aircraft::FUSELAGE_SEG));
        hold_coefficients({"airframe", METHOD, s.name + ", 22 points in angle (default fuselage)"}, by_angle, s);
        const SectionParams by_width = fit_station(in_width(s, OUTPUT_SAMPLES));
        hold_coefficients({"airframe", METHOD, s.name + ", 33 per quarter in |y| (faired sections)"}, by_width, s);
        // The deviation of the fitted formula from points on the formula is
        // the storage rounding, 5e-6 m per coordinate at most.
        const hv::Case c{"airframe", METHOD, s.name + ", 22 points in angle (default fuselage)"};
        VALIDATE_AT_MOST(c, "rms deviation [m]", by_angle.rms,
                         hv::ref(1e-5, "points on the formula, 5-decimal storage"));
    }
}

TEST(AirframeFairing, WidestLineBetweenPoints) {
    // A ring with no point on its widest line: the circle's 22 points turned
    // half a step, so that the widest points stand ±π/22 off the line.
    const double r = 0.4;
    Ring ring(23, 2);
    for (int k = 0; k < 22; ++k) {
        const double th = 2 * PI * (k + 0.5) / 22;
        ring.row(k) << round5(r * std::cos(th)), round5(r * std::sin(th));
    }
    ring.row(22) = ring.row(0);
    const SectionParams f = fit_station(ring);
    const hv::Case c{"airframe", METHOD, "circle r 0.4 m, 22 points half a step off the widest line"};
    const std::string width = "the half width is the widest point's |y|, r cos(π/22): the width is not fitted";
    VALIDATE_ABSOLUTE(c, "a [m]", f.a, hv::ref(r, LENGTHS), 1e-5, width);
    VALIDATE_ABSOLUTE(c, "b_u [m]", f.bu, hv::ref(r, LENGTHS), 1e-5);
    VALIDATE_ABSOLUTE(c, "z0 [m]", f.z0, hv::ref(0.0, LENGTHS), 1e-5);
    VALIDATE_ABSOLUTE(c, "m upper", f.mu, hv::ref(2.0, EXPONENTS), half_scan_step(2.0),
                      "fitted to points normalised by the short half width");
    VALIDATE_ABSOLUTE(c, "n upper", f.nu, hv::ref(0.5, EXPONENTS), 2e-3,
                      "fitted to points normalised by the short half width");
    VALIDATE_AT_MOST(c, "rms deviation [m]", f.rms, hv::ref(1e-5, "points on the circle, 5-decimal storage"),
                     "the half width is the widest point's |y|, r cos(π/22), 4 mm inside the circle: the points "
                     "beside the widest line stand off the narrower outline");
}

TEST(AirframeFairing, BoxSectionTakesTheBoxiestExponents) {
    // A square of side 0.6 m with 40 points evenly round its sides: every
    // point on the flat top, the keel or a straight side. [1 - Y^m]^n rises
    // towards the top's 1 at every Y < 1 as m grows and n falls, and meets
    // the sides for every pair: within the ranges the square is closest to
    // the top of M_RANGE with the bottom of N_RANGE.
    Ring square(5, 2);
    square << 0.3, 0.3, -0.3, 0.3, -0.3, -0.3, 0.3, -0.3, 0.3, 0.3;
    const SectionParams f = fit_station(aircraft::resample_closed(square, 40));
    const hv::Case c{"airframe", METHOD, "square 0.6 m, 40 points evenly round its sides"};
    const std::string limit = "limiting case: the square is the formula as m → ∞, n → 0, cut at the ranges";
    VALIDATE_ABSOLUTE(c, "b_u [m]", f.bu, hv::ref(0.3, "the square's half height"), 1e-5);
    VALIDATE_ABSOLUTE(c, "m upper", f.mu, hv::ref(M_RANGE.second, limit), 1e-9);
    VALIDATE_ABSOLUTE(c, "n upper", f.nu, hv::ref(N_RANGE.first, limit), 1e-9);
    VALIDATE_ABSOLUTE(c, "m lower", f.ml, hv::ref(M_RANGE.second, limit), 1e-9);
    VALIDATE_ABSOLUTE(c, "n lower", f.nl, hv::ref(N_RANGE.first, limit), 1e-9);
}

TEST(AirframeFairing, FairedSectionAreasMeetTheClosedForm) {
    for (const Shape& s : shapes()) {
        const SectionParams f = fit_station(in_angle(s, aircraft::FUSELAGE_SEG));
        const double exact = closed_area(s);
        const std::string source = "2a·b·Γ(1+1/m)Γ(1+n)/Γ(1+1/m+n), each half";
        // The window's faired sections: the inscribed polygon of 33 samples
        // per quarter lies inside the curve, and its end chords at the
        // vertical sides (n < 1) cut off about m^n h^(1+n) (1-n)/(2(1+n)) a b
        // per quarter, h = 1/32: 0.17 % for the circle, 0.6 % for m 4,
        // n 0.25, besides the second-order share of the other chords.
        const hv::Case c{"airframe", "faired section area", s.name + ", 33 samples per quarter"};
        const double coarse = polygon_area(section_points(f, OUTPUT_SAMPLES));
        VALIDATE_AT_MOST(c, "area [m²], at most", coarse, hv::ref(exact, source + " (inscribed polygon)"));
        VALIDATE_RELATIVE(c, "area [m²]", coarse, hv::ref(exact, source), 0.015);
        // Refined, the polygon closes on the closed form.
        const hv::Case fine{"airframe", "faired section area", s.name + ", 4097 samples per quarter"};
        VALIDATE_RELATIVE(fine, "area [m²]", polygon_area(section_points(f, 4097)), hv::ref(exact, source), 1e-4);
    }
}

TEST(AirframeFairing, FuselageOfFairedSpheroidSectionsHoldsTheSpheroidsVolume) {
    // A prolate spheroid, semi-axes 2 m along and 0.3 m across, centred 2 m
    // behind the nose; its circles at the airframe's 22 points at 13 stations
    // from 0.2 m to 3.8 m are fitted, faired, written into an airframe and
    // lofted.
    constexpr double half_length = 2.0, radius = 0.3, centre = 2.0, first = 0.2, last = 3.8;
    std::vector<FairingStation> stations;
    for (int i = 0; i < 13; ++i) {
        const double x = first + (last - first) * i / 12;
        const double r = radius * std::sqrt(1 - std::pow((x - centre) / half_length, 2));
        stations.push_back({x, fit_station(in_angle({"", r, r, r, 0, 2, 0.5, 2, 0.5}, aircraft::FUSELAGE_SEG))});
    }
    auto spheroid_radius = [&](double x) {
        const double u = (x - centre) / half_length;
        return radius * std::sqrt(1 - u * u);
    };
    // The fuselage mesh lofts every section as 22 points equally spaced in arc
    // length, ruled from section to section: between circles of radii r1, r2
    // a length h apart it holds the frustum π h (r1² + r1 r2 + r2²) / 3 times
    // the 22-gon's share of its circle, (22 / 2π) sin(2π / 22).
    const double gon = 22 / (2 * PI) * std::sin(2 * PI / 22);
    for (int count : {13, 60}) {
        const std::vector<double> xs = output_positions(stations, count);
        double frustums = 0.0;
        for (size_t k = 1; k < xs.size(); ++k) {
            const double r1 = spheroid_radius(xs[k - 1]), r2 = spheroid_radius(xs[k]);
            frustums += PI * (xs[k] - xs[k - 1]) * (r1 * r1 + r1 * r2 + r2 * r2) / 3;
        }
        const auto sections = faired_sections(stations, xs, OUTPUT_SAMPLES);
        aircraft::AircraftSpec spec;
        spec.fuselage_len_m = 4.0;
        spec.has_canopy = false;
        spec.set_fuselage_stations(fuselage_rows(sections, spec.fuselage_len_m));
        const double volume = std::abs(aircraft::signed_volume(aircraft::build_fuselage(spec)));
        // The mesh's 22 points lie on the faired polygon of 33 samples per
        // quarter, which holds 0.21 % less than its circle (the area rows);
        // with 60 sections the radii between the 13 fitted stations come from
        // the interpolation along the fuselage as well.
        const hv::Case c{"airframe", "fuselage from faired sections", "prolate spheroid 4 × 0.6 m, " +
                                                                          std::to_string(count) + " faired sections"};
        VALIDATE_RELATIVE(c, "volume [m³]", volume,
                          hv::ref(gon * frustums, "22-gon frustums through the spheroid's circles at the sections"),
                          0.0025);
    }
}

TEST(AirframeFairing, FairedSectionsWrittenBackFitToTheSameCoefficients) {
    // A fuselage of nine formula sections at t = 0.1 … 0.9, each shape
    // changing along the body, at the airframe's 22 points. Nine output
    // sections stand on the nine stations, where the interpolation passes
    // through the fitted values; written back and fitted again they must give
    // the coefficients the sections were made with.
    aircraft::AircraftSpec spec;
    const double length = spec.fuselage_len_m;
    std::vector<Shape> known;
    std::vector<aircraft::FuselageSection> rows;
    for (int i = 0; i < 9; ++i) {
        const double t = 0.1 + 0.1 * i, w = std::sin(PI * t);
        known.push_back({"", 0.1 + 0.2 * w, 0.15 + 0.25 * w, 0.1 + 0.15 * w, 0.02 * i, 2.0 + 0.05 * i, 0.4 + 0.02 * i,
                         1.8 + 0.1 * i, 0.6 - 0.02 * i});
        rows.push_back({t, in_angle(known.back(), aircraft::FUSELAGE_SEG)});
    }
    spec.set_fuselage_stations(rows);
    const FuselageFit first = fit_fuselage(spec);
    ASSERT_EQ(first.stations.size(), 9u);
    const auto sections = faired_sections(first.stations, output_positions(first.stations, 9), OUTPUT_SAMPLES);
    spec.set_fuselage_stations(fuselage_rows(sections, length));
    const FuselageFit second = fit_fuselage(spec);
    ASSERT_EQ(second.stations.size(), 9u);
    // The largest deviation over the nine stations of each coefficient.
    double dx = 0.0;
    std::array<double, PARAM_KEYS.size()> largest{};
    for (size_t i = 0; i < 9; ++i) {
        const Shape& k = known[i];
        const std::array<double, PARAM_KEYS.size()> want = {k.a, k.bu, k.bl, k.z0, k.mu, k.nu, k.ml, k.nl};
        dx = std::max(dx, std::abs(second.stations[i].x - (0.1 + 0.1 * static_cast<double>(i)) * length));
        for (size_t j = 0; j < PARAM_KEYS.size(); ++j)
            largest[j] = std::max(largest[j], std::abs(second.stations[i].params.*PARAM_MEMBERS[j] - want[j]));
    }
    const hv::Case c{"airframe", "faired sections written back and fitted again",
                     "nine formula sections along the fuselage, 22 points each, nine output sections"};
    const std::string source = "the coefficients the sections were made with";
    VALIDATE_ABSOLUTE(c, "largest |Δx| [m]", dx, hv::ref(0.0, "the sections' stations"), 1e-4 * length);
    // Lengths: the first fit's 1e-5 m and one more storage rounding of
    // 5e-6 m; exponents as in the recovery rows (every m here lies on the
    // scan below 3).
    const double tolerance[PARAM_KEYS.size()] = {1.5e-5, 1.5e-5, 1.5e-5, 1.5e-5, 0.025, 2e-3, 0.025, 2e-3};
    for (size_t j = 0; j < PARAM_KEYS.size(); ++j)
        VALIDATE_ABSOLUTE(c, "largest |Δ" + std::string(PARAM_KEYS[j]) + "|" + (j < 4 ? " [m]" : ""), largest[j],
                          hv::ref(0.0, source), tolerance[j]);
}

TEST(AirframeFairing, PresetFuselagesFitAsTheirCircles) {
    // The presets' default fuselages are circles of 22 points: each must fit
    // as a circle of the default radius at its station, m = 2, n = 0.5,
    // without a number that is not finite.
    const struct {
        const char* name;
        aircraft::AircraftSpec spec;
    } presets[] = {{"default glider", aircraft::preset_airframe(aircraft::AircraftKind::Glider)},
                   {"default human-powered aircraft", aircraft::preset_airframe(aircraft::AircraftKind::Hpa)}};
    for (auto preset : presets) {
        const std::vector<aircraft::FuselageSection> rings = aircraft::seed_fuselage_stations(preset.spec);
        const FuselageFit fit = fit_fuselage(preset.spec);
        const hv::Case c{"airframe", METHOD, std::string(preset.name) + " fuselage, " + std::to_string(rings.size()) +
                                                 " sections of 22 points"};
        VALIDATE_ABSOLUTE(c, "sections fitted", static_cast<double>(fit.stations.size()),
                          hv::ref(static_cast<double>(rings.size()), "every section of the airframe"), 0.0);
        double not_finite = 0, radius_error = 0, m_error = 0, n_error = 0, rms_max = 0;
        for (size_t i = 0; i < fit.stations.size() && i < rings.size(); ++i) {
            const SectionParams& p = fit.stations[i].params;
            for (auto member : PARAM_MEMBERS) not_finite += std::isfinite(p.*member) ? 0 : 1;
            not_finite += std::isfinite(p.rms) ? 0 : 1;
            const double r = std::max(aircraft::fuselage_radius_at(preset.spec, rings[i].t), 0.0001);
            for (double v : {p.a, p.bu, p.bl}) radius_error = std::max(radius_error, std::abs(v - r));
            m_error = std::max({m_error, std::abs(p.mu - 2), std::abs(p.ml - 2)});
            n_error = std::max({n_error, std::abs(p.nu - 0.5), std::abs(p.nl - 0.5)});
            rms_max = std::max(rms_max, p.rms);
        }
        VALIDATE_ABSOLUTE(c, "coefficients not finite", not_finite, hv::ref(0, "a fit gives numbers"), 0.0);
        VALIDATE_ABSOLUTE(c, "largest |a, b_u, b_l − r| [m]", radius_error, hv::ref(0, "circle: a = b = r"), 1e-5);
        VALIDATE_ABSOLUTE(c, "largest |m − 2|", m_error, hv::ref(0, "circle: m = 2"), 0.025);
        VALIDATE_ABSOLUTE(c, "largest |n − 0.5|", n_error, hv::ref(0, "circle: n = 0.5"), 2e-3);
        VALIDATE_AT_MOST(c, "largest rms deviation [m]", rms_max,
                         hv::ref(1e-5, "points on circles, 5-decimal storage"));
        VALIDATE_AT_MOST(c, "mean rms deviation [mm]", mean_rms_mm(fit).value_or(std::nan("")),
                         hv::ref(1e-2, "points on circles, 5-decimal storage"));
    }
}
