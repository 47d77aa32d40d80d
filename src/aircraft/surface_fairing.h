// Fuselage surface fairing: every cross-section described by one formula,
// z/b = [1 - (y/a)^m]^n, split at the height z0 of its widest point into an
// upper and a lower half with their own heights and exponents (Shimamoto's
// surface fairing with Kojima's section formula); the fit of the eight
// coefficients to a ring of points, their interpolation along the fuselage,
// the faired section rings, and the method's reference body.
//
// Rings are N x 2 arrays of (y across, positive to the right; z up) in metres.
// Free functions without state; a ring that cannot be fitted, and a
// coefficient or point that is not finite, throw InvalidValue.
#pragma once

#include <Eigen/Core>

#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace halvane::fairing {

using Ring = Eigen::MatrixX2d;

// The eight coefficients of one section, and the fit's deviation `rms`
// (metres) when the record comes from fit_station.
struct SectionParams {
    double a = 0.0;    // half width
    double bu = 0.0;   // height of the upper half above z0
    double bl = 0.0;   // depth of the lower half below z0
    double z0 = 0.0;   // height of the widest line
    double mu = 2.0;
    double nu = 0.5;
    double ml = 2.0;
    double nl = 0.5;
    double rms = 0.0;
    bool operator==(const SectionParams&) const = default;
};

inline constexpr std::array<std::string_view, 8> PARAM_KEYS = {"a", "bu", "bl", "z0", "mu", "nu", "ml", "nl"};
// The members of PARAM_KEYS, in the same order.
inline constexpr std::array<double SectionParams::*, 8> PARAM_MEMBERS = {
    &SectionParams::a,  &SectionParams::bu, &SectionParams::bl, &SectionParams::z0,
    &SectionParams::mu, &SectionParams::nu, &SectionParams::ml, &SectionParams::nl};
inline constexpr std::pair<double, double> M_RANGE = {1.05, 6.0};
inline constexpr std::pair<double, double> N_RANGE = {0.08, 3.0};
inline constexpr std::array<double, 3> M_FAMILY = {1.5, 2.0, 2.5};
inline constexpr std::array<double, 9> N_FAMILY = {0.1, 0.2, 0.3, 0.4, 0.5, 0.75, 1.0, 1.5, 2.0};

// A representative station: position x (metres from the nose) and its coefficients.
struct FairingStation {
    double x = 0.0;
    SectionParams params;
};
// A faired section: position and closed ring.
using Section = std::pair<double, Ring>;

// --------------------------------------------------------- one section

// (Y, Z): Y from 0 to 1 in `samples` equal steps, Z = clip(1 - Y^m, 0, 1)^n.
std::pair<Eigen::VectorXd, Eigen::VectorXd> curve(double m, double n, int samples = 201);
// (a Y, b Z) of curve(m, n, samples).
std::pair<Eigen::VectorXd, Eigen::VectorXd> half_section(double a, double b, double m, double n, int samples = 61);

// The closed ring of a section, 4 samples - 2 rows: from (a, z0) over the top
// to (-a, z0), round the keel and back, the first point repeated. a is taken
// as at least 1e-06, bu and bl as at least 0.
Ring section_points(double a, double bu, double mu, double nu, double bl, double ml, double nl, double z0 = 0.0,
                    int samples = 41);
Ring section_points(const SectionParams& p, int samples = 41);

// The exponents (m, n) and residual of one half in normalised coordinates:
// m from the fixed scan 1.10, 1.15, ... 3.00, 3.2, 3.4, ... 6.0, n by least
// squares in logarithms, clamped to N_RANGE.
std::tuple<double, double, double> fit_exponents(const Eigen::VectorXd& eta, const Eigen::VectorXd& zeta);

// The coefficients of one ring (open or closed); `rms` is section_rms of the
// ring against them. a is the largest |y|; z0 lies midway between the two
// widest points, or midway up a flat side that holds more points as wide;
// each half's height is that of its highest point, or, where that point
// stands off the centre line and the half has points on both sides of it
// (the crest falls between two points), the height fitted with the exponents
// when it follows the points more closely; a half on one side only keeps the
// height of its highest point.
// A box half (points only on its flat top and straight sides, none inside
// it for the scan) takes the boxiest exponents, the top of M_RANGE and the
// bottom of N_RANGE.
// Throws InvalidValue "断面の点が足りません" (fewer than 4 points),
// "断面の幅がありません" (no width) or for a point that is not finite.
SectionParams fit_station(const Ring& points);

// Root mean square of the distances of the points from the outline of
// `params`, each point from the nearer of its upper and lower curve, in the
// ring's unit; 0 for no points. A point's distance from a curve is taken
// from the chord between its feet on the curve straight below or above it
// and straight beside it (the vertical distance alone where it has no foot
// beside it): exact where the curve runs straight, and a steep side counts
// the point's offset from the side, not its height.
double section_rms(const Ring& points, const SectionParams& params);

// ---------------------------------------------------- along the fuselage

// One coefficient interpolated through the stations at the query positions:
// kind "linear", "cosine" (half a cosine wave between stations), or anything
// else the monotone piecewise cubic, which falls back to "cosine" when two
// stations share a position. Throws InvalidValue for a value that is not finite.
std::vector<double> smooth_series(const std::vector<double>& xs, const std::vector<double>& values,
                                  const std::vector<double>& x_query, std::string_view kind = "pchip");

// The eight coefficients at each query position, exponents limited to
// M_RANGE and N_RANGE and a raised to at least 0.0001.
std::vector<SectionParams> interpolate_params(const std::vector<FairingStation>& stations,
                                              const std::vector<double>& x_query, std::string_view kind = "pchip");

std::vector<Section> faired_sections(const std::vector<FairingStation>& stations, const std::vector<double>& x_query,
                                     int samples = 41, std::string_view kind = "pchip");

// fit_station of every ring, in input order, leaving out (and logging) the rings it refuses.
std::vector<std::pair<double, SectionParams>> fit_from_sections(const std::vector<Section>& sections);

// ------------------------------------------------------- reference body

struct ReferenceRow {
    char letter;
    double position;      // z/L
    double half_width;    // over the largest half width
    double upper;         // upper height over the largest height
    double lower;         // lower height over the largest height
    double axis_offset;   // axis height over the largest height
    double m;
    double n;
};
extern const std::array<ReferenceRow, 15> REFERENCE_BODY;
inline constexpr std::string_view STATION_NAMES = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// The letter of the station at `index`.
char station_name(size_t index);

// The reference body scaled to a fuselage length, largest half width and height.
std::vector<FairingStation> reference_stations(double length, double max_width, double max_height,
                                               double baseline = 0.0);
// The stations with the reference distribution of m and n laid over them.
std::vector<FairingStation> reference_mn(const std::vector<FairingStation>& stations);

}  // namespace halvane::fairing
