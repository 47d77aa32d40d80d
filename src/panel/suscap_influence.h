// Closed-form influence coefficients of constant-strength quadrilateral panels
// for the SUSCAP panel method: the doublet potential (signed solid angle), the
// source integral of 1/R over the flat panel, and their gradients with respect
// to the evaluation point. Every coefficient carries the factor 1/(2π).
//
// Conventions: n is the unit outward normal, corners run counter-clockwise
// seen from the side n points to; C_int(P) = ∬ n·(P − Q)/R³ dS is +2π just
// above a panel (on the n side), −2π just below, 0 in its plane and exactly 0
// at its own centroid; I_int(P) = ∬ 1/R dS is positive.
//
// Far field: a panel seen from a point at least FAR_FIELD_RATIO of its
// diameters d from its area centroid acts as a point source with its second
// area moments (the quadrupole term of the expansion of 1/R about the
// centroid, whose first moments vanish): I ≈ A/R + (3 rᵀJr − R² tr J)/(2R⁵),
// C = −n·∇I, and the gradients of both, all in closed form.
// The rule, from measurements against the closed forms: at R = 8d the worst
// error over directions and shapes (flat, skewed, slender 10:1, tapered,
// twisted, triangles), relative to the monopole term A/R, A/R² or A/R³ of the
// same output, is 4.1e-5 for c, 1.8e-5 for b, 1.9e-4 for ∇c and 7.1e-5 for
// ∇b (triangles and tapers; parallelograms, whose third moments vanish, ten
// times less), falling as (d/R)³ beyond. The monopole alone at 8d is 50
// times worse (2e-3 in c). Whole solutions move by far less than their
// discretisation error: a lifting wing's CL by 5e-8 and Cp by 7e-7, the
// default glider's (every part, 3,400 panels) CL by 1e-7 and Cp by 1.1e-5,
// a 1,152-panel sphere's Cp by 3e-7; at 5d the glider's Cp moved by 4e-4.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "panel/suscap_geometry.h"

namespace halvane::suscap {

inline constexpr double TWO_PI = 2.0 * M_PI;

// Floor of lengths and squared lengths in the vortex kernels.
inline constexpr double EPS = 1e-12;
// Factor of the ring sum: with 1 the ring kernel is the gradient of C_int.
inline constexpr double RING_SIGN = 1.0;
// Distance from a panel's area centroid, in panel diameters (the largest
// distance between two of its corners), from which its coefficients take
// the far-field form. NO_FAR_FIELD keeps the closed forms everywhere.
inline constexpr double FAR_FIELD_RATIO = 8.0;
inline constexpr double NO_FAR_FIELD = std::numeric_limits<double>::infinity();

// Dense matrices indexed [receiving point, panel].
using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
// A gradient matrix as its x, y and z component matrices.
using Grad3 = std::array<RowMatrix, 3>;
// The four vectors from an evaluation point to the corners of a quadrilateral
// (corner minus point), in corner order.
using QuadRel = std::array<Vec3, 4>;

// C_int of a quadrilateral seen from the point of `rel`.
double solid_angle_quad(const QuadRel& rel);

// Gradient of C_int with respect to the evaluation point, as the Biot-Savart
// sum over the four edges; an edge within `core` of the point's line, or
// shorter than 1e-6, contributes nothing.
Vec3 vortex_ring_kernel(const QuadRel& rel, double core = 1e-09);

// Velocity induced at p by a straight filament from a to b of circulation
// gamma; zero within `core` of the filament's line or of either end.
Vec3 biot_savart_segment(const Vec3& p, const Vec3& a, const Vec3& b, double gamma = 1.0, double core = 1e-08);

// Influence matrices of all panels on a set of points.
struct InfluenceMatrices {
    RowMatrix c;                  // C_int/(2π)
    std::optional<RowMatrix> b;   // I_int/(2π), unless doublet_only
    std::optional<Grad3> cg;      // gradient of c, when need_grad
    std::optional<Grad3> bg;      // gradient of b, when need_grad and not doublet_only
};

// Runs body(i0, i1) for the blocks [i0, i1) of `chunk` rows out of M, spread
// over `workers` threads (max_workers() when 0). The blocks do not depend on
// the thread count.
void for_row_blocks(Index M, Index chunk, int workers, const std::function<void(Index, Index)>& body);

// The influence coefficients of every panel of `panels` at every point. Rows
// are handled in blocks of `chunk` points spread over `workers` threads
// (max_workers() when 0); every row is computed the same way whatever the
// thread count, so the results do not depend on it. `poll`, when given, is
// called before every block; an exception it throws ends the assembly.
// `far_ratio` as for InfluenceRows.
InfluenceMatrices panel_influence(const Points& points, const PanelSet& panels, bool need_grad = true,
                                  Index chunk = 256, bool doublet_only = false, int workers = 0,
                                  const std::function<void()>& poll = {}, double far_ratio = NO_FAR_FIELD);

// The influence of all panels of a set on points one or several at a time,
// written into caller-owned rows of n() values. The solver uses it to fill its
// matrices row by row and to contract rows with a potential without storing
// them.
class InfluenceRows {
public:
    // Panels at least `far_ratio` diameters from the point take the far-field
    // form (FAR_FIELD_RATIO is the solver's rule; by default none does); a
    // ratio below 2 or NaN is refused. Panels of (nearly) zero area always
    // take the closed forms.
    explicit InfluenceRows(const PanelSet& panels, double far_ratio = NO_FAR_FIELD);
    // The panels `subset` of the set only, in that order: entry j of a row
    // is the coefficient of panel subset[j], the same number as the full
    // row's (each coefficient is computed from its own panel's data alone,
    // the choice of the far-field form included).
    InfluenceRows(const PanelSet& panels, const std::vector<Index>& subset, double far_ratio = NO_FAR_FIELD);
    Index n() const { return n_; }
    // Refuses (InvalidValue) a far-field ratio below 2 or NaN.
    static void check_far_ratio(double far_ratio);

    // Destinations of one row; a null pointer means "not wanted". With `x`
    // (n() values) the row of c is contracted with it into *cx and that of
    // b into *bx (when given), in the order of contract_in_order, whether or
    // not the rows themselves are written.
    struct Out {
        double* c = nullptr;
        double* b = nullptr;
        std::array<double*, 3> cg{};
        std::array<double*, 3> bg{};
        const double* x = nullptr;
        double* cx = nullptr;
        double* bx = nullptr;
    };
    void eval(const Vec3& P, const Out& out) const { eval(&P, &out, 1); }
    // The rows of `count` points, out[q] that of points[q], the same numbers
    // as point by point; every out wants the same outputs. The panels' data
    // is read once per block for POINTS_AT_ONCE points.
    void eval(const Vec3* points, const Out* outs, Index count) const;
    static constexpr int POINTS_AT_ONCE = 8;

private:
    // Fills the arrays from the panels `pick` (all when null).
    void gather(const PanelSet& panels, const std::vector<Index>* pick, double far_ratio);
    // Per edge of every panel: length, unit tangent, outward in-plane normal
    // and whether the edge is long enough to count (1.0 or 0.0).
    struct Edge {
        std::vector<double> dlen, tx, ty, nux, nuy, valid;
    };
    Index n_ = 0;
    // Flat corners, corner-major: f[k][d][panel].
    std::array<std::array<std::vector<double>, 3>, 4> f_;
    std::array<std::vector<double>, 3> cen_, l_, m_, nrm_;
    std::array<std::vector<double>, 4> xl_, yl_;
    std::array<Edge, 4> edge_;
    // Far field per panel: area centroid, area, second area moments about it
    // in the panel frame (∬x², ∬xy, ∬y²) and the squared distance from
    // which the far form holds (+∞ where it never does).
    std::array<std::vector<double>, 3> c0_;
    std::vector<double> area_, jxx_, jxy_, jyy_, far2_;
    bool any_far_ = false;
};

// The doublet coefficients c of the panels `subset` of `panels` at `points`,
// one row per point, column j that of panel subset[j]: the numbers the full
// rows hold there, evaluated over those panels alone (the strip blocks of
// the preconditioners past the dense limit). `far_ratio` as for InfluenceRows.
Eigen::MatrixXd subset_doublets(const PanelSet& panels, const std::vector<Index>& subset,
                                const std::vector<Vec3>& points, double far_ratio);

// Σ a[k]·x[k], k < n, in eight running sums (lane k % 8, each in order of
// k) combined pairwise at the end: a fixed order whatever the thread count,
// without one chain of dependent additions.
double contract_in_order(const double* a, const double* x, Index n);

// Compares the closed forms with a reference quadrature and central
// differences on one fixed panel at four points; logs one line per point
// (common/log.h, source "suscap") when `verbose`. True when every point passes.
bool self_test(bool verbose = true);

namespace detail {
// Arctangents without branches, so that loops over many panels vectorise:
// the Cephes reduction ([0, 0.66] directly, up to tan 3π/8 through
// (x − 1)/(x + 1), beyond through −1/x) and a rational approximation on the
// reduced range; within a few units in the last place of std::atan.
// atan_ratio(y, x) is atan(y/x) with the reduction applied to |y| and |x|
// themselves, so that the reduced argument costs one division instead of two
// (the kernels take their arctangents of ratios).
[[gnu::always_inline]] inline double atan_ratio(double y, double x) {
    constexpr double P0 = -8.750608600031904122785e-01, P1 = -1.615753718733365076637e+01,
                     P2 = -7.500855792314704667340e+01, P3 = -1.228866684490136173410e+02,
                     P4 = -6.485021904942025371773e+01;
    constexpr double Q0 = 2.485846490142306297962e+01, Q1 = 1.650270098316988542046e+02,
                     Q2 = 4.328810604912902668951e+02, Q3 = 4.853903996359136964868e+02,
                     Q4 = 1.945506571482613964425e+02;
    constexpr double MOREBITS = 6.123233995736765886130e-17;  // π/2 − PIO2
    constexpr double PIO2 = 1.57079632679489661923;
    constexpr double PIO4 = 7.85398163397448309616e-01;
    constexpr double T3P8 = 2.41421356237309504880;  // tan 3π/8
    const double ay = y < 0.0 ? -y : y;
    const double ax = x < 0.0 ? -x : x;
    // |y/x| > tan 3π/8 and > 0.66, without the quotient (x = 0 is "big").
    const bool big = ay > T3P8 * ax;
    const bool mid = ay > 0.66 * ax;
    const double num = big ? -ax : (mid ? ay - ax : ay);
    const double den = big ? ay : (mid ? ay + ax : ax);
    const double t = num / den;
    const double base = big ? PIO2 : (mid ? PIO4 : 0.0);
    const double extra = big ? MOREBITS : (mid ? 0.5 * MOREBITS : 0.0);
    const double z = t * t;
    const double p = (((P0 * z + P1) * z + P2) * z + P3) * z + P4;
    const double q = ((((z + Q0) * z + Q1) * z + Q2) * z + Q3) * z + Q4;
    const double r = t * (z * p / q) + t;
    const double a = base + (r + extra);
    // a ≥ 0 takes the sign of the quotient y/x (zeros included) as a bit.
    const std::uint64_t sign = (std::bit_cast<std::uint64_t>(y) ^ std::bit_cast<std::uint64_t>(x)) & 0x8000000000000000ull;
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(a) ^ sign);
}

[[gnu::always_inline]] inline double atan_inline(double x) { return atan_ratio(x, 1.0); }

// Two-argument arctangent in (−π, π] from atan_ratio.
[[gnu::always_inline]] inline double atan2_inline(double y, double x) {
    const double a = atan_ratio(y, x);
    constexpr double PI = 3.14159265358979323846;
    return x < 0.0 ? (y >= 0.0 ? a + PI : a - PI) : a;
}

// Natural logarithm without branches or calls, so that loops over many
// panels vectorise at the full width of the processor: x = m·2^e with m in
// [√½, √2), log(1 + (m − 1)) by the Cephes rational approximation, plus
// e·ln 2; within an ulp or two of std::log. Below the smallest normal number
// it returns log of that number; 0 gives −∞, +∞ gives +∞, a negative number
// or NaN gives NaN.
[[gnu::always_inline]] inline double log_inline(double x) {
    constexpr double P0 = 1.01875663804580931796e-4, P1 = 4.97494994976747001425e-1,
                     P2 = 4.70579119878881725854e0, P3 = 1.44989225341610930846e1,
                     P4 = 1.79368678507819816313e1, P5 = 7.70838733755885391666e0;
    constexpr double Q1 = 1.12873587189167450590e1, Q2 = 4.52279145837532221105e1,
                     Q3 = 8.29875266912776603211e1, Q4 = 7.11544750618563894466e1,
                     Q5 = 2.31251620126765340583e1;
    constexpr double SQRTHF = 0.70710678118654752440;
    constexpr double LN2 = 0.693147180559945309417232121458176568;
    constexpr double MIN_NORMAL = 2.2250738585072014e-308;
    const double a = x > MIN_NORMAL ? x : MIN_NORMAL;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(a);
    // The biased exponent as a double without an integer conversion:
    // 2^52 + e_b, less 2^52, is exact.
    const double two52 = 4503599627370496.0;
    const double biased = std::bit_cast<double>((bits >> 52) | 0x4330000000000000ull) - two52;
    // The mantissa in [0.5, 1).
    const double m = std::bit_cast<double>((bits & 0x800FFFFFFFFFFFFFull) | 0x3FE0000000000000ull);
    const bool low = m < SQRTHF;
    const double e = (biased - 1022.0) - (low ? 1.0 : 0.0);
    const double t = (m - 1.0) + (low ? m : 0.0);
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double p = ((P0 * t + P1) * t + P2) * t3 + ((P3 * t + P4) * t + P5);
    const double q = ((t + Q1) * t + Q2) * t3 + ((Q3 * t + Q4) * t + Q5);
    const double y = (p * t3) / q;
    const double r = e * LN2 + (t + (-0.5 * t2 + y));
    const double inf = std::numeric_limits<double>::infinity();
    const double finite_or_inf = x == inf ? inf : r;
    const double valid = (x < 0.0 || x != x) ? std::numeric_limits<double>::quiet_NaN() : finite_or_inf;
    return x == 0.0 ? -inf : valid;
}

double atan_fast(double x);
double atan2_fast(double y, double x);
double log_fast(double x);

// Midpoint-rule quadrature of (I_int, C_int) over the bilinear quadrilateral
// through `corners`, on an ng × ng grid, with the diagonal normal.
std::pair<double, double> brute_quadrature(const Vec3& P, const std::array<Vec3, 4>& corners, int ng = 200);
}  // namespace detail

}  // namespace halvane::suscap
