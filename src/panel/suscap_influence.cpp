#include "panel/suscap_influence.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/errors.h"
#include "common/log.h"
#include "common/number_text.h"
#include "common/processors.h"

namespace halvane::suscap {

namespace detail {

// Arctangent after the Cephes reduction: [0, 0.66] directly, (0.66, tan 3π/8]
// through (x − 1)/(x + 1), beyond through −1/x; a rational approximation on
// the reduced range. Branch-free, so that loops over panels vectorise.
double atan_fast(double x) { return atan_inline(x); }
double atan2_fast(double y, double x) { return atan2_inline(y, x); }
double log_fast(double x) { return log_inline(x); }

}  // namespace detail

namespace {

// Van Oosterom-Strackee signed solid angle of the triangle (a, b, c): the
// vectors from the point to the vertices and their lengths. Negative on the
// side into which a counter-clockwise triangle's normal points; exactly 0 for
// a coplanar point. `slack` is the rounding of the vectors themselves (a
// length): formed as differences of coordinates far larger than the
// triangle, they carry an error of a few ulps of those coordinates, which on
// a millimetre panel metres from the origin is 1e-13 of its size. A point
// that lies in the plane to within that error is coplanar: the centre of a
// panel, taken on its own panel, must give the principal value 0 and not a
// one-sided ±2π that rounding happens to choose.
[[gnu::always_inline]] inline double tri_solid_angle(double ax, double ay, double az, double bx, double by, double bz, double cx, double cy,
                              double cz, double ra, double rb, double rc, double slack) {
    const double ux = by * cz - bz * cy;
    const double uy = bz * cx - bx * cz;
    const double uz = bx * cy - by * cx;
    const double num = ax * ux + ay * uy + az * uz;
    const double ab = ax * bx + ay * by + az * bz;
    const double ac = ax * cx + ay * cy + az * cz;
    const double bc = bx * cx + by * cy + bz * cz;
    const double den = ra * rb * rc + ab * rc + ac * rb + bc * ra;
    const bool coplanar = std::abs(num) <= 1e-13 * ra * rb * rc + slack * (rb * rc + ra * rc + ra * rb);
    const double omega = 2.0 * detail::atan2_inline(num, den);
    return coplanar ? 0.0 : omega;
}

// C_int from the corner vectors (corner minus point) and their lengths, split
// along the diagonal from corner 0 to corner 2; `slack` as for the triangles.
[[gnu::always_inline]] inline double quad_solid_angle(const double (&x)[4], const double (&y)[4], const double (&z)[4],
                               const double (&r)[4], double slack = 0.0) {
    return -(tri_solid_angle(x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2], r[0], r[1], r[2], slack) +
             tri_solid_angle(x[0], y[0], z[0], x[2], y[2], z[2], x[3], y[3], z[3], r[0], r[2], r[3], slack));
}

// The rounding of corner-minus-point vectors formed from coordinates of the
// point P (and of corners near it): sixteen ulps of |P|'s components.
[[gnu::always_inline]] inline double coordinate_slack(double Px, double Py, double Pz) {
    return 16.0 * std::numeric_limits<double>::epsilon() * (std::abs(Px) + std::abs(Py) + std::abs(Pz));
}

// The ring sum over the four edges (the gradient of C_int). An edge within
// `core` of the point's line, or shorter than 1e-6, adds nothing.
[[gnu::always_inline]] inline void ring_sum(const double (&x)[4], const double (&y)[4], const double (&z)[4], const double (&r)[4],
                     double core, double& gx, double& gy, double& gz) {
    const double core2 = core * core;
    // Unit vectors from each corner to the point, a/max(|a|, EPS) with a =
    // −rel; an edge's end vector is the next edge's start vector.
    double ux[4], uy[4], uz[4];
    #pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        const double an = r[k] < EPS ? EPS : r[k];  // |−rel| is |rel| bit for bit
        ux[k] = -x[k] / an;
        uy[k] = -y[k] / an;
        uz[k] = -z[k] / an;
    }
    double ox = 0.0, oy = 0.0, oz = 0.0;
    #pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        const int k1 = (k + 1) % 4;
        const double ax = -x[k], ay = -y[k], az = -z[k];
        const double bx = -x[k1], by = -y[k1], bz = -z[k1];
        const double r0x = x[k] - x[k1], r0y = y[k] - y[k1], r0z = z[k] - z[k1];
        const double cx = ay * bz - az * by;
        const double cy = az * bx - ax * bz;
        const double cz = ax * by - ay * bx;
        const double cr2 = cx * cx + cy * cy + cz * cz;
        const double L2 = r0x * r0x + r0y * r0y + r0z * r0z;
        const double dot = r0x * (ux[k] - ux[k1]) + r0y * (uy[k] - uy[k1]) + r0z * (uz[k] - uz[k1]);
        const bool skip = cr2 <= core2 * (L2 < EPS ? EPS : L2) || L2 < EPS;
        const double coef = dot / (cr2 == 0.0 ? 1.0 : cr2);
        ox += skip ? 0.0 : cx * coef;
        oy += skip ? 0.0 : cy * coef;
        oz += skip ? 0.0 : cz * coef;
    }
    gx = RING_SIGN * ox;
    gy = RING_SIGN * oy;
    gz = RING_SIGN * oz;
}

// atan(a) − atan(b) as one arctangent, atan((a − b)/(1 + ab)), turned by ±π
// where 1 + ab < 0. The same value without the cancellation of two nearly
// equal arctangents, and half the work.
[[gnu::always_inline]] inline double atan_difference(double a, double b) {
    const double den = 1.0 + a * b;
    const double t = detail::atan_ratio(a - b, den);
    constexpr double PI = 3.14159265358979323846;
    return den < 0.0 ? (a > 0.0 ? t + PI : t - PI) : t;
}

inline void split(const QuadRel& rel, double (&x)[4], double (&y)[4], double (&z)[4], double (&r)[4]) {
    #pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        x[k] = rel[k][0];
        y[k] = rel[k][1];
        z[k] = rel[k][2];
        r[k] = std::sqrt(x[k] * x[k] + y[k] * y[k] + z[k] * z[k]);
    }
}

// Panels handled per block of the row kernel.
constexpr Index BLOCK = 128;

}  // namespace

double solid_angle_quad(const QuadRel& rel) {
    double x[4], y[4], z[4], r[4];
    split(rel, x, y, z, r);
    return quad_solid_angle(x, y, z, r);
}

Vec3 vortex_ring_kernel(const QuadRel& rel, double core) {
    double x[4], y[4], z[4], r[4];
    split(rel, x, y, z, r);
    Vec3 g;
    ring_sum(x, y, z, r, core, g[0], g[1], g[2]);
    return g;
}

Vec3 biot_savart_segment(const Vec3& p, const Vec3& a, const Vec3& b, double gamma, double core) {
    const Vec3 r1 = p - a;
    const Vec3 r2 = p - b;
    const Vec3 cr(r1[1] * r2[2] - r1[2] * r2[1], r1[2] * r2[0] - r1[0] * r2[2], r1[0] * r2[1] - r1[1] * r2[0]);
    const double cr2 = cr[0] * cr[0] + cr[1] * cr[1] + cr[2] * cr[2];
    const Vec3 r0 = b - a;
    const double L2 = r0[0] * r0[0] + r0[1] * r0[1] + r0[2] * r0[2];
    const double n1 = std::sqrt(r1[0] * r1[0] + r1[1] * r1[1] + r1[2] * r1[2]);
    const double n2 = std::sqrt(r2[0] * r2[0] + r2[1] * r2[1] + r2[2] * r2[2]);
    const Vec3 d = r1 / std::max(n1, EPS) - r2 / std::max(n2, EPS);
    const double dot = r0[0] * d[0] + r0[1] * d[1] + r0[2] * d[2];
    if (cr2 <= core * core * std::max(L2, EPS) || n1 < core || n2 < core) return Vec3::Zero();
    const double coef = dot / cr2;
    return (gamma / (4.0 * M_PI)) * cr * coef;
}

// ---------------------------------------------------------------- rows

InfluenceRows::InfluenceRows(const PanelSet& panels, double far_ratio) { gather(panels, nullptr, far_ratio); }

InfluenceRows::InfluenceRows(const PanelSet& panels, const std::vector<Index>& subset, double far_ratio) {
    gather(panels, &subset, far_ratio);
}

void InfluenceRows::check_far_ratio(double far_ratio) {
    if (!(far_ratio >= 2.0)) throw InvalidValue("遠方場の距離比 far_field_ratio は 2 以上でなければなりません");
}

void InfluenceRows::gather(const PanelSet& panels, const std::vector<Index>* pick, double far_ratio) {
    check_far_ratio(far_ratio);
    n_ = pick ? static_cast<Index>(pick->size()) : panels.n();
    const size_t n = static_cast<size_t>(n_);
    auto row = [&](size_t p) { return pick ? (*pick)[p] : static_cast<Index>(p); };
    #pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        for (int d = 0; d < 3; ++d) {
            f_[k][d].resize(n);
            for (size_t p = 0; p < n; ++p) f_[k][d][p] = panels.flat_corners()(row(p), 3 * k + d);
        }
        xl_[k].resize(n);
        yl_[k].resize(n);
        for (size_t p = 0; p < n; ++p) {
            xl_[k][p] = panels.xl()(row(p), k);
            yl_[k][p] = panels.yl()(row(p), k);
        }
    }
    for (int d = 0; d < 3; ++d) {
        cen_[d].resize(n);
        l_[d].resize(n);
        m_[d].resize(n);
        nrm_[d].resize(n);
        for (size_t p = 0; p < n; ++p) {
            const Index i = row(p);
            cen_[d][p] = panels.centroid()(i, d);
            l_[d][p] = panels.lvec()(i, d);
            m_[d][p] = panels.mvec()(i, d);
            nrm_[d][p] = panels.normal()(i, d);
        }
    }
    // The edge geometry in the panel's own frame does not depend on the point.
    #pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        const int j1 = (j + 1) % 4;
        Edge& e = edge_[j];
        for (auto* v : {&e.dlen, &e.tx, &e.ty, &e.nux, &e.nuy, &e.valid}) v->resize(n);
        for (size_t p = 0; p < n; ++p) {
            const double x1 = xl_[j][p], y1 = yl_[j][p];
            const double x2 = xl_[j1][p], y2 = yl_[j1][p];
            const double dx = x2 - x1, dy = y2 - y1;
            const double dlen = std::sqrt(dx * dx + dy * dy);
            const bool valid = dlen > 1e-10;
            const double dsafe = valid ? dlen : 1.0;
            const double tx = dx / dsafe, ty = dy / dsafe;
            e.dlen[p] = dlen;
            e.tx[p] = tx;
            e.ty[p] = ty;
            e.nux[p] = ty;
            e.nuy[p] = -tx;
            e.valid[p] = valid ? 1.0 : 0.0;
        }
    }
    // Area moments of the flat polygon in the panel frame (the shoelace sums;
    // a triangle's repeated corner adds nothing), then about its centroid.
    for (int d = 0; d < 3; ++d) c0_[d].resize(n);
    for (auto* v : {&area_, &jxx_, &jxy_, &jyy_, &far2_}) v->resize(n);
    for (size_t p = 0; p < n; ++p) {
        double a2 = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0, syy = 0.0, diam2 = 0.0;
        for (int j = 0; j < 4; ++j) {
            const int j1 = (j + 1) % 4;
            const double x1 = xl_[j][p], y1 = yl_[j][p], x2 = xl_[j1][p], y2 = yl_[j1][p];
            const double cr = x1 * y2 - x2 * y1;
            a2 += cr;
            sx += (x1 + x2) * cr;
            sy += (y1 + y2) * cr;
            sxx += (x1 * x1 + x1 * x2 + x2 * x2) * cr;
            syy += (y1 * y1 + y1 * y2 + y2 * y2) * cr;
            sxy += (x1 * y2 + 2.0 * x1 * y1 + 2.0 * x2 * y2 + x2 * y1) * cr;
            for (int k = j + 1; k < 4; ++k) {
                const double dx = xl_[k][p] - x1, dy = yl_[k][p] - y1;
                diam2 = std::max(diam2, dx * dx + dy * dy);
            }
        }
        const double A = 0.5 * a2;
        // Nearly no area for its size (a sliver, or a bow-tie whose two
        // lobes cancel): no expansion about an area centroid holds.
        const bool flat = !(A > 1e-12 * diam2) || !(diam2 > 0.0);
        const double xc = flat ? 0.0 : sx / (3.0 * a2);
        const double yc = flat ? 0.0 : sy / (3.0 * a2);
        // The far form counts from the area centroid, which for a strongly
        // warped outline may lie off the panel: the distance is measured
        // from it to the farthest corner as well as across the panel.
        double reach2 = diam2;
        for (int j = 0; j < 4; ++j) {
            const double dx = xl_[j][p] - xc, dy = yl_[j][p] - yc;
            reach2 = std::max(reach2, dx * dx + dy * dy);
        }
        const Index i = row(p);
        for (int d = 0; d < 3; ++d) {
            c0_[d][p] = panels.centroid()(i, d) + xc * panels.lvec()(i, d) + yc * panels.mvec()(i, d);
        }
        area_[p] = A;
        jxx_[p] = sxx / 12.0 - A * xc * xc;
        jxy_[p] = sxy / 24.0 - A * xc * yc;
        jyy_[p] = syy / 12.0 - A * yc * yc;
        far2_[p] = flat || far_ratio == NO_FAR_FIELD ? NO_FAR_FIELD : far_ratio * far_ratio * reach2;
        any_far_ = any_far_ || far2_[p] != NO_FAR_FIELD;
    }
}

namespace {

// Raw views of the panel arrays for the vector kernels.
struct EdgeView {
    const double *dlen, *tx, *ty, *nux, *nuy, *valid;
};
struct RowsView {
    Index n;
    const double* f[4][3];
    const double *cen[3], *l[3], *m[3], *nrm[3];
    const double *xl[4], *yl[4];
    EdgeView edge[4];
    const double *c0[3], *area, *jxx, *jxy, *jyy, *far2;
    // Some panel may take the far form; without it every block goes
    // straight to the closed forms.
    bool any_far;
};

// s[k % 8] += a[k]·x[k] for k < n, each lane in order of k.
[[gnu::always_inline]] inline void accumulate_lanes(double (&s)[8], const double* __restrict a,
                                                    const double* __restrict x, Index n) {
    Index k = 0;
    for (; k + 8 <= n; k += 8) {
        #pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) s[j] += a[k + j] * x[k + j];
    }
    for (; k < n; ++k) s[k % 8] += a[k] * x[k];
}

[[gnu::always_inline]] inline double combine_lanes(const double (&s)[8]) {
    return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
}

// The closed forms of the panels k0 + idx[g], g < cnt, of one block, written
// into those panels' places of the outputs; c and b go to `c_dst` and `b_dst`
// (the block's part of the rows, or block buffers), indexed from k0.
template <bool WantCg, bool WantB, bool WantBg>
[[gnu::always_inline]] inline void exact_rows(const RowsView& v, double Px, double Py, double Pz, Index k0,
                                              const int* idx, Index cnt, const InfluenceRows::Out& out,
                                              double* c_dst, double* b_dst) {
    constexpr bool WantSource = WantB || WantBg;
    const double two_pi = TWO_PI;
    // Per-block work arrays: the solid angle and its gradient, and per edge
    // the logarithm's argument and mask, the signed distance and the
    // arctangent terms; then the source and its gradient.
    alignas(64) double Cb[BLOCK];
    alignas(64) double Gb[3][BLOCK];
    alignas(64) double larg[4][BLOCK];
    alignas(64) double lmask[4][BLOCK];
    alignas(64) double Db[4][BLOCK];
    alignas(64) double tmid[4][BLOCK];
    alignas(64) double tend[4][BLOCK];
    alignas(64) double Lb[4][BLOCK];
    alignas(64) double Ib[BLOCK];
    alignas(64) double Hb[3][BLOCK];
    const double slack = coordinate_slack(Px, Py, Pz);
#pragma omp simd
    for (Index i = 0; i < cnt; ++i) {
        const size_t p = static_cast<size_t>(k0 + idx[i]);
        double x[4], y[4], z[4], r[4];
        #pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            x[j] = v.f[j][0][p] - Px;
            y[j] = v.f[j][1][p] - Py;
            z[j] = v.f[j][2][p] - Pz;
            r[j] = std::sqrt(x[j] * x[j] + y[j] * y[j] + z[j] * z[j]);
        }
        Cb[i] = quad_solid_angle(x, y, z, r, slack);
        if constexpr (WantCg) {
            double gx, gy, gz;
            ring_sum(x, y, z, r, 1e-09, gx, gy, gz);
            Gb[0][i] = gx;
            Gb[1][i] = gy;
            Gb[2][i] = gz;
        }
        if constexpr (WantSource) {
            const double dx = Px - v.cen[0][p], dy = Py - v.cen[1][p], dz = Pz - v.cen[2][p];
            const double px = dx * v.l[0][p] + dy * v.l[1][p] + dz * v.l[2][p];
            const double py = dx * v.m[0][p] + dy * v.m[1][p] + dz * v.m[2][p];
            const double pz = dx * v.nrm[0][p] + dy * v.nrm[1][p] + dz * v.nrm[2][p];
            const double az = std::abs(pz);
            // Distances to the four corners and their reciprocals (0 at
            // a corner itself): an edge's end is the next edge's start.
            double ax[4], ay[4], rc[4], ir[4];
            #pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) {
                ax[j] = v.xl[j][p] - px;
                ay[j] = v.yl[j][p] - py;
                rc[j] = std::sqrt(ax[j] * ax[j] + ay[j] * ay[j] + pz * pz);
                ir[j] = rc[j] == 0.0 ? 0.0 : 1.0 / rc[j];
            }
            #pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) {
                const int j1 = (j + 1) % 4;
                const EdgeView& e = v.edge[j];
                const double tx = e.tx[p], ty = e.ty[p], nux = e.nux[p], nuy = e.nuy[p], dlen = e.dlen[p];
                const double D = ax[j] * nux + ay[j] * nuy;
                const double r1 = rc[j], r2 = rc[j1];
                const double sm = r1 + r2 - dlen;
                lmask[j][i] = (e.valid[p] != 0.0 && sm > 1e-14) ? 1.0 : 0.0;
                larg[j][i] = (r1 + r2 + dlen) / (sm < 1e-300 ? 1e-300 : sm);
                Db[j][i] = D;
                if constexpr (WantB) {
                    const double s1 = ax[j] * tx + ay[j] * ty;
                    const double s2 = ax[j1] * tx + ay[j1] * ty;
                    const double Ds = std::abs(D) < 1e-10 ? 1e-10 : D;
                    const double iD = 1.0 / Ds;
                    // At a corner in the panel's own plane (r = 0, so pz =
                    // 0) the ratio is 0/0: that end adds nothing.
                    const double q2 = pz * s2 * iD * ir[j1];
                    const double q1 = pz * s1 * iD * ir[j];
                    tmid[j][i] = pz * atan_difference(q2, q1);
                    tend[j][i] = -az * atan_difference(s2 * iD, s1 * iD);
                }
            }
        }
    }
    if constexpr (WantSource) {
        #pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
#pragma omp simd
            for (Index i = 0; i < cnt; ++i) Lb[j][i] = detail::log_inline(larg[j][i]);
        }
#pragma omp simd
        for (Index i = 0; i < cnt; ++i) {
            const size_t p = static_cast<size_t>(k0 + idx[i]);
            double I = 0.0, gx = 0.0, gy = 0.0;
            #pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) {
                const EdgeView& e = v.edge[j];
                const double L = lmask[j][i] != 0.0 ? Lb[j][i] : 0.0;
                gx = gx - e.nux[p] * L;
                gy = gy - e.nuy[p] * L;
                if constexpr (WantB) {
                    const double term = Db[j][i] * L + tmid[j][i] + tend[j][i];
                    I = I + (e.valid[p] != 0.0 ? term : 0.0);
                }
            }
            Ib[i] = I;
            if constexpr (WantBg) {
                const double gz = -Cb[i];
                Hb[0][i] = gx * v.l[0][p] + gy * v.m[0][p] + gz * v.nrm[0][p];
                Hb[1][i] = gx * v.l[1][p] + gy * v.m[1][p] + gz * v.nrm[1][p];
                Hb[2][i] = gx * v.l[2][p] + gy * v.m[2][p] + gz * v.nrm[2][p];
            }
        }
    }
    for (Index i = 0; i < cnt; ++i) {
        const Index q = k0 + idx[i];
        c_dst[idx[i]] = Cb[i] / two_pi;
        for (int d = 0; d < 3; ++d) {
            if constexpr (WantCg) out.cg[d][q] = Gb[d][i] / two_pi;
            if constexpr (WantBg) out.bg[d][q] = Hb[d][i] / two_pi;
        }
        if constexpr (WantB) b_dst[idx[i]] = Ib[i] / two_pi;
    }
}

// The coefficients of every panel at each point: the far-field form for all
// panels of a block (branch-free, at the full vector width), then the closed
// forms for the block's panels nearer than their far-field distance, which
// overwrite theirs. Points come several at a time (`P` holds x, y, z of
// each, `outs` their rows), and every block of panels serves all of them
// while its data is in the first-level cache: the far form reads some twenty
// numbers per panel, which from memory would cost more than the arithmetic.
template <bool WantCg, bool WantB, bool WantBg>
[[gnu::always_inline]] inline void eval_rows(const RowsView& v, const double* P, const InfluenceRows::Out* outs,
                                             int count) {
    const Index n_ = v.n;
    const double inv_two_pi = 1.0 / TWO_PI;
    alignas(64) std::int32_t near[BLOCK];
    // The block's c and b where the row itself is not wanted.
    alignas(64) double cblk[BLOCK];
    alignas(64) double bblk[BLOCK];
    alignas(64) int idx[BLOCK];
    // The running sums of the contractions, eight per point and output (the
    // order of contract_in_order).
    double csum[InfluenceRows::POINTS_AT_ONCE][8] = {}, bsum[InfluenceRows::POINTS_AT_ONCE][8] = {};
    // Block by block, each block for every point in turn.
    const Index steps = (n_ + BLOCK - 1) / BLOCK * count;
    for (Index t = 0; t < steps; ++t) {
        const Index k0 = t / count * BLOCK;
        const int q = static_cast<int>(t % count);
        const double Px = P[3 * q], Py = P[3 * q + 1], Pz = P[3 * q + 2];
        const InfluenceRows::Out& out = outs[q];
        const Index nb = std::min(BLOCK, n_ - k0);
        double* __restrict c_out = out.c ? out.c + k0 : cblk;
        double* __restrict cg0 = WantCg ? out.cg[0] + k0 : nullptr;
        double* __restrict cg1 = WantCg ? out.cg[1] + k0 : nullptr;
        double* __restrict cg2 = WantCg ? out.cg[2] + k0 : nullptr;
        double* __restrict b_out = WantB ? (out.b ? out.b + k0 : bblk) : nullptr;
        double* __restrict bg0 = WantBg ? out.bg[0] + k0 : nullptr;
        double* __restrict bg1 = WantBg ? out.bg[1] + k0 : nullptr;
        double* __restrict bg2 = WantBg ? out.bg[2] + k0 : nullptr;
        if (!v.any_far) {
            for (Index i = 0; i < nb; ++i) idx[i] = static_cast<int>(i);
            exact_rows<WantCg, WantB, WantBg>(v, Px, Py, Pz, k0, idx, nb, out, c_out, b_out);
        } else {
            std::int32_t n_near = 0;
            // The panel arrays from the block's first panel on, so that the loop
            // reads them as plain contiguous vectors.
            const double *__restrict c0x = v.c0[0] + k0, *__restrict c0y = v.c0[1] + k0, *__restrict c0z = v.c0[2] + k0;
            const double *__restrict lx = v.l[0] + k0, *__restrict ly = v.l[1] + k0, *__restrict lz = v.l[2] + k0;
            const double *__restrict mx = v.m[0] + k0, *__restrict my = v.m[1] + k0, *__restrict mz = v.m[2] + k0;
            const double *__restrict nx = v.nrm[0] + k0, *__restrict ny = v.nrm[1] + k0, *__restrict nz = v.nrm[2] + k0;
            const double *__restrict area = v.area + k0, *__restrict far2 = v.far2 + k0;
            const double *__restrict jxx = v.jxx + k0, *__restrict jxy = v.jxy + k0, *__restrict jyy = v.jyy + k0;
#pragma omp simd reduction(+ : n_near)
            for (Index i = 0; i < nb; ++i) {
                const double dx = Px - c0x[i], dy = Py - c0y[i], dz = Pz - c0z[i];
                const double R2 = dx * dx + dy * dy + dz * dz;
                const bool is_near = !(R2 >= far2[i]);
                near[i] = is_near ? 1 : 0;
                n_near += near[i];
                // The far form of a near panel is overwritten: keep it finite.
                const double iR = 1.0 / std::sqrt(is_near ? 1.0 : R2);
                const double iR2 = iR * iR, iR3 = iR2 * iR, iR5 = iR3 * iR2, iR7 = iR5 * iR2;
                const double l0 = lx[i], l1 = ly[i], l2 = lz[i];
                const double m0 = mx[i], m1 = my[i], m2 = mz[i];
                const double n0 = nx[i], n1 = ny[i], n2 = nz[i];
                const double x = dx * l0 + dy * l1 + dz * l2;
                const double y = dx * m0 + dy * m1 + dz * m2;
                const double z = dx * n0 + dy * n1 + dz * n2;
                const double A = area[i], a = jxx[i], b = jxy[i], e = jyy[i];
                const double T = a + e;
                // J·r (J has no normal component) and rᵀJr.
                const double wx = a * x + b * y, wy = b * x + e * y;
                const double u = x * wx + y * wy;
                // ∇I = g·r + 3·J·r/R⁵; C = −∂I/∂z = −g·z.
                const double g = -A * iR3 + 1.5 * T * iR5 - 7.5 * u * iR7;
                const double C = -g * z;
                c_out[i] = C * inv_two_pi;
                if constexpr (WantCg) {
                    // ∇C = −g·e_z − z·∇g, ∇g = h·r − 15·J·r/R⁷.
                    const double iR9 = iR7 * iR2;
                    const double h = 3.0 * A * iR5 - 7.5 * T * iR7 + 52.5 * u * iR9;
                    const double gx = -z * (h * x - 15.0 * wx * iR7);
                    const double gy = -z * (h * y - 15.0 * wy * iR7);
                    const double gz = -g - z * (h * z);
                    cg0[i] = (gx * l0 + gy * m0 + gz * n0) * inv_two_pi;
                    cg1[i] = (gx * l1 + gy * m1 + gz * n1) * inv_two_pi;
                    cg2[i] = (gx * l2 + gy * m2 + gz * n2) * inv_two_pi;
                }
                if constexpr (WantB) {
                    const double I = A * iR + 1.5 * u * iR5 - 0.5 * T * iR3;
                    b_out[i] = I * inv_two_pi;
                }
                if constexpr (WantBg) {
                    const double gx = g * x + 3.0 * wx * iR5;
                    const double gy = g * y + 3.0 * wy * iR5;
                    const double gz = g * z;
                    bg0[i] = (gx * l0 + gy * m0 + gz * n0) * inv_two_pi;
                    bg1[i] = (gx * l1 + gy * m1 + gz * n1) * inv_two_pi;
                    bg2[i] = (gx * l2 + gy * m2 + gz * n2) * inv_two_pi;
                }
            }
            if (n_near > 0) {
                // The near panels' places, skipping runs of sixteen far ones.
                Index cnt = 0;
                for (Index i0 = 0; i0 < nb; i0 += 16) {
                    const Index i1 = std::min(i0 + 16, nb);
                    std::int32_t any = 0;
                    for (Index i = i0; i < i1; ++i) any |= near[i];
                    if (any == 0) continue;
                    for (Index i = i0; i < i1; ++i) {
                        idx[cnt] = static_cast<int>(i);
                        cnt += near[i];
                    }
                }
                exact_rows<WantCg, WantB, WantBg>(v, Px, Py, Pz, k0, idx, cnt, out, c_out, b_out);
            }
        }
        if (out.x) {
            // k0 is a multiple of eight: lane i % 8 is lane k % 8.
            const double* __restrict xk = out.x + k0;
            if (out.cx) accumulate_lanes(csum[q], c_out, xk, nb);
            if constexpr (WantB) {
                if (out.bx) accumulate_lanes(bsum[q], b_out, xk, nb);
            }
        }
    }
    for (int q = 0; q < count; ++q) {
        if (!outs[q].x) continue;
        if (outs[q].cx) *outs[q].cx = combine_lanes(csum[q]);
        if (WantB && outs[q].bx) *outs[q].bx = combine_lanes(bsum[q]);
    }
}


// One entry point per combination of outputs, each compiled for AVX-512
// (x86-64-v4), for AVX2 and for the baseline (SSE2), and chosen when the
// program starts from what the processor offers; no build depends on the
// build machine's processor. All versions perform the same IEEE operations in
// the same order (no contraction into FMA), so they give the same numbers.
#define HALVANE_SUSCAP_KERNEL(NAME, CG, B, BG)                                                      \
    __attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void NAME(                     \
        const RowsView& v, const double* P, const InfluenceRows::Out* outs, int count) {                \
        eval_rows<CG, B, BG>(v, P, outs, count);                                                    \
    }
HALVANE_SUSCAP_KERNEL(kernel_fff, false, false, false)
HALVANE_SUSCAP_KERNEL(kernel_ffT, false, false, true)
HALVANE_SUSCAP_KERNEL(kernel_fTf, false, true, false)
HALVANE_SUSCAP_KERNEL(kernel_fTT, false, true, true)
HALVANE_SUSCAP_KERNEL(kernel_Tff, true, false, false)
HALVANE_SUSCAP_KERNEL(kernel_TfT, true, false, true)
HALVANE_SUSCAP_KERNEL(kernel_TTf, true, true, false)
HALVANE_SUSCAP_KERNEL(kernel_TTT, true, true, true)
#undef HALVANE_SUSCAP_KERNEL

}  // namespace

double contract_in_order(const double* a, const double* x, Index n) {
    double s[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    accumulate_lanes(s, a, x, n);
    return combine_lanes(s);
}

void InfluenceRows::eval(const Vec3* points, const Out* outs, Index count) const {
    if (count <= 0) return;
    RowsView v;
    v.n = n_;
    for (int k = 0; k < 4; ++k) {
        for (int d = 0; d < 3; ++d) v.f[k][d] = f_[k][d].data();
        v.xl[k] = xl_[k].data();
        v.yl[k] = yl_[k].data();
        v.edge[k] = EdgeView{edge_[k].dlen.data(), edge_[k].tx.data(),  edge_[k].ty.data(),
                             edge_[k].nux.data(),  edge_[k].nuy.data(), edge_[k].valid.data()};
    }
    v.area = area_.data();
    v.jxx = jxx_.data();
    v.jxy = jxy_.data();
    v.jyy = jyy_.data();
    v.far2 = far2_.data();
    v.any_far = any_far_;
    for (int d = 0; d < 3; ++d) {
        v.c0[d] = c0_[d].data();
        v.cen[d] = cen_[d].data();
        v.l[d] = l_[d].data();
        v.m[d] = m_[d].data();
        v.nrm[d] = nrm_[d].data();
    }
    const bool cg = outs[0].cg[0] != nullptr;
    const bool b = outs[0].b != nullptr || (outs[0].x && outs[0].bx);
    const bool bg = outs[0].bg[0] != nullptr;
    auto* kernel = cg ? (b ? (bg ? kernel_TTT : kernel_TTf) : (bg ? kernel_TfT : kernel_Tff))
                      : (b ? (bg ? kernel_fTT : kernel_fTf) : (bg ? kernel_ffT : kernel_fff));
    for (Index q0 = 0; q0 < count; q0 += POINTS_AT_ONCE) {
        const int m = static_cast<int>(std::min<Index>(POINTS_AT_ONCE, count - q0));
        double P[3 * POINTS_AT_ONCE];
        for (int q = 0; q < m; ++q) {
            for (int d = 0; d < 3; ++d) P[3 * q + d] = points[q0 + q][d];
        }
        kernel(v, P, outs + q0, m);
    }
}

Eigen::MatrixXd subset_doublets(const PanelSet& panels, const std::vector<Index>& subset,
                                const std::vector<Vec3>& points, double far_ratio) {
    const Index m = static_cast<Index>(points.size()), n = static_cast<Index>(subset.size());
    Eigen::MatrixXd c(m, n);
    if (m == 0 || n == 0) return c;
    const InfluenceRows rows(panels, subset, far_ratio);
    // All points in one batched pass, one row each.
    RowMatrix values(m, n);
    std::vector<InfluenceRows::Out> outs(static_cast<size_t>(m));
    for (Index i = 0; i < m; ++i) outs[static_cast<size_t>(i)].c = values.row(i).data();
    rows.eval(points.data(), outs.data(), m);
    c = values;
    return c;
}

InfluenceMatrices panel_influence(const Points& points, const PanelSet& panels, bool need_grad, Index chunk,
                                  bool doublet_only, int workers, const std::function<void()>& poll,
                                  double far_ratio) {
    if (chunk < 1) throw InvalidValue("chunk は 1 以上でなければなりません");
    const Index M = points.rows();
    const Index N = panels.n();
    InfluenceMatrices res;
    res.c = RowMatrix::Zero(M, N);
    if (!doublet_only) res.b = RowMatrix::Zero(M, N);
    if (need_grad) {
        res.cg = Grad3{RowMatrix::Zero(M, N), RowMatrix::Zero(M, N), RowMatrix::Zero(M, N)};
        if (!doublet_only) res.bg = Grad3{RowMatrix::Zero(M, N), RowMatrix::Zero(M, N), RowMatrix::Zero(M, N)};
    }
    if (M == 0 || N == 0) return res;
    const InfluenceRows rows(panels, far_ratio);
    for_row_blocks(M, chunk, workers, [&](Index i0, Index i1) {
        if (poll) poll();
        std::vector<Vec3> at(static_cast<size_t>(i1 - i0));
        std::vector<InfluenceRows::Out> outs(at.size());
        for (Index h = i0; h < i1; ++h) {
            InfluenceRows::Out& out = outs[static_cast<size_t>(h - i0)];
            out.c = res.c.row(h).data();
            if (res.b) out.b = res.b->row(h).data();
            if (res.cg) {
                for (int d = 0; d < 3; ++d) out.cg[d] = (*res.cg)[d].row(h).data();
            }
            if (res.bg) {
                for (int d = 0; d < 3; ++d) out.bg[d] = (*res.bg)[d].row(h).data();
            }
            at[static_cast<size_t>(h - i0)] = row3(points, h);
        }
        rows.eval(at.data(), outs.data(), i1 - i0);
    });
    return res;
}

void for_row_blocks(Index M, Index chunk, int workers, const std::function<void(Index, Index)>& body) {
    if (chunk < 1) throw InvalidValue("chunk は 1 以上でなければなりません");
    if (M <= 0) return;
    parallel_for(
        (M + chunk - 1) / chunk,
        [&](long blk) {
            const Index i0 = blk * chunk;
            body(i0, std::min(i0 + chunk, M));
        },
        workers);
}

// ---------------------------------------------------------------- self-check

namespace detail {

std::pair<double, double> brute_quadrature(const Vec3& P, const std::array<Vec3, 4>& corners, int ng) {
    if (ng < 1) throw InvalidValue("ng は 1 以上でなければなりません");
    const Vec3 &p0 = corners[0], &p1 = corners[1], &p2 = corners[2], &p3 = corners[3];
    Vec3 n = cross3(p2 - p0, p3 - p1);
    n = n / norm3(n);
    const double inv = 1.0 / ng;
    double I = 0.0, C = 0.0;
    for (int i = 0; i < ng; ++i) {
        const double u = (i + 0.5) / ng;
        for (int j = 0; j < ng; ++j) {
            const double v = (j + 0.5) / ng;
            const Vec3 Q = (1 - u) * (1 - v) * p0 + u * (1 - v) * p1 + u * v * p2 + (1 - u) * v * p3;
            const Vec3 Qu = (1 - v) * (p1 - p0) + v * (p2 - p3);
            const Vec3 Qv = (1 - u) * (p3 - p0) + u * (p2 - p1);
            const double dA = norm3(cross3(Qu, Qv)) * inv * inv;
            const Vec3 R = P - Q;
            const double r = norm3(R);
            I += dA / r;
            C += dA * dot3(R, n) / (r * r * r);
        }
    }
    return {I, C};
}

}  // namespace detail

bool self_test(bool verbose) {
    Points nodes(4, 3);
    nodes << -1.0, -0.7, 0.0, 1.2, -0.9, 0.0, 0.9, 1.1, 0.0, -1.1, 0.8, 0.0;
    Quads quads(1, 4);
    quads << 0, 1, 2, 3;
    const PanelSet ps(nodes, quads);
    const std::array<Vec3, 4> corners = {corner_of(ps.flat_corners(), 0, 0), corner_of(ps.flat_corners(), 0, 1),
                                         corner_of(ps.flat_corners(), 0, 2), corner_of(ps.flat_corners(), 0, 3)};
    const Vec3 pts[4] = {Vec3(0.3, -0.2, 1.7), Vec3(2.5, 1.0, 0.4), Vec3(0.0, 0.0, 0.05), Vec3(-3.0, 2.0, -1.0)};
    auto single = [](const Vec3& p) {
        Points m(1, 3);
        m << p[0], p[1], p[2];
        return m;
    };
    bool ok = true;
    for (const Vec3& P : pts) {
        const InfluenceMatrices res = panel_influence(single(P), ps, true, 256, false, 1);
        const auto [I_num, C_num] = detail::brute_quadrature(P, corners, 400);
        const double b = (*res.b)(0, 0), c = res.c(0, 0);
        const double eI = std::abs(2.0 * M_PI * b - I_num) / std::max(std::abs(I_num), 1e-12);
        const double eC = std::abs(2.0 * M_PI * c - C_num) / std::max(std::abs(C_num), 1e-12);
        const double h = 1e-05;
        Vec3 gI, gC;
        for (int j = 0; j < 3; ++j) {
            Vec3 pp = P, pm = P;
            pp[j] += h;
            pm[j] -= h;
            const InfluenceMatrices rp = panel_influence(single(pp), ps, false, 256, false, 1);
            const InfluenceMatrices rm = panel_influence(single(pm), ps, false, 256, false, 1);
            gI[j] = ((*rp.b)(0, 0) - (*rm.b)(0, 0)) / (2 * h);
            gC[j] = (rp.c(0, 0) - rm.c(0, 0)) / (2 * h);
        }
        const Vec3 bg((*res.bg)[0](0, 0), (*res.bg)[1](0, 0), (*res.bg)[2](0, 0));
        const Vec3 cg((*res.cg)[0](0, 0), (*res.cg)[1](0, 0), (*res.cg)[2](0, 0));
        const double egI = norm3(bg - gI) / std::max(norm3(gI), 1e-12);
        const double egC = norm3(cg - gC) / std::max(norm3(gC), 1e-12);
        const bool pass = std::max({eI, eC, egI, egC}) < 0.002;
        ok = ok && pass;
        if (verbose) {
            log_message(LogLevel::info, "suscap",
                        "P=[" + format_g(P[0]) + " " + format_g(P[1]) + " " + format_g(P[2]) + "]" +
                            cformat("  err(b)=%.2e err(c)=%.2e err(grad b)=%.2e err(grad c)=%.2e  ", eI, eC,
                                    egI, egC) +
                            (pass ? "OK" : "NG"));
        }
    }
    return ok;
}

}  // namespace halvane::suscap
