#include "wing/qvlm_core.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/processors.h"

namespace halvane::wing::qvlm {

namespace {

using Eigen::MatrixXd;

constexpr double PI = std::numbers::pi;

// A chord function's values at the abscissae; a single value holds at all.
VectorXd values_at(const ChordFunction& f, const VectorXd& x) {
    VectorXd v = f(x);
    if (v.size() == 1 && x.size() != 1) return VectorXd::Constant(x.size(), v[0]);
    if (v.size() != x.size()) throw InvalidValue("function must return one value or one per abscissa");
    return v;
}

// Right-hand side of the two-dimensional solvers: w, else α − dz_c/dx, else α.
VectorXd downwash(const VectorXd& x, double alpha, const ChordFunction& dzdx, const ChordFunction& w) {
    if (w) return values_at(w, x);
    if (dzdx) return VectorXd::Constant(x.size(), alpha) - values_at(dzdx, x);
    return VectorXd::Constant(x.size(), alpha);
}

std::string general(double value) { return format_g(value, 6); }

}  // namespace

// ---- Two-dimensional -------------------------------------------------------

Stations vortex_stations(int N) {
    Stations s{VectorXd(std::max(N, 0)), VectorXd(std::max(N, 0))};
    for (int k = 1; k <= N; ++k) {
        s.theta[k - 1] = (2.0 * k - 1.0) * PI / (2.0 * N);
        s.xi[k - 1] = 0.5 * (1.0 - std::cos(s.theta[k - 1]));
    }
    return s;
}

Stations control_stations(int N, int i_start) {
    const int n = std::max(N - i_start + 1, 0);
    Stations s{VectorXd(n), VectorXd(n)};
    for (int i = i_start; i <= N; ++i) {
        const double th = static_cast<double>(i) * PI / N;
        s.theta[i - i_start] = th;
        // The ends are exact: 0 at the leading edge, 1 at the trailing edge.
        s.xi[i - i_start] = i == 0 ? 0.0 : (i == N ? 1.0 : 0.5 * (1.0 - std::cos(th)));
    }
    return s;
}

double Airfoil2DResult::ct() const { return PI * C * C / 2.0; }

double Airfoil2DResult::x_cp() const { return cl == 0.0 ? std::nan("") : -cm_le / cl; }

Airfoil2DResult solve_airfoil(int N, double alpha, const ChordFunction& dzdx, const ChordFunction& w) {
    if (N < 1) throw InvalidValue("N must be >= 1");
    const Stations v = vortex_stations(N);
    const VectorXd xc = control_stations(N).xi;
    MatrixXd A = MatrixXd::Zero(N + 1, N + 1);
    for (int i = 0; i <= N; ++i)
        for (int k = 0; k < N; ++k)
            A(i, k) = std::sqrt(v.xi[k] * (1.0 - v.xi[k])) / (xc[i] - v.xi[k]) / (2.0 * N);
    A(0, N) = N;
    const VectorXd rhs = downwash(xc, alpha, dzdx, w);
    const VectorXd s = solve_copy(A, rhs, 1);
    Airfoil2DResult r;
    r.N = N;
    r.x = v.xi;
    r.gamma = s.head(N);
    r.C = s[N];
    r.cl = PI / N * r.gamma.dot(v.theta.array().sin().matrix());
    r.cm_le = -PI / (2.0 * N) *
              (r.gamma.array() * (1.0 - v.theta.array().cos()) * v.theta.array().sin()).sum();
    r.x_control = xc;
    r.w_control = rhs;
    return r;
}

VlmAirfoil vlm_airfoil(int N, double alpha, const ChordFunction& dzdx, const ChordFunction& w) {
    VectorXd xv(N), xc(N);
    for (int k = 1; k <= N; ++k) {
        xv[k - 1] = (k - 0.75) / N;
        xc[k - 1] = (k - 0.25) / N;
    }
    MatrixXd A(N, N);
    for (int i = 0; i < N; ++i)
        for (int k = 0; k < N; ++k) A(i, k) = (1.0 / N) / (xc[i] - xv[k]);
    const VectorXd gamma = solve_copy(A, 2.0 * PI * downwash(xc, alpha, dzdx, w), 1);
    return {xv, gamma, 2.0 * gamma.sum() / N, -2.0 * gamma.dot(xv) / N};
}

Airfoil2DResult solve_flapped_airfoil(int N1, int N2, double xf, double alpha, double delta) {
    if (!(xf > 0.0 && xf < 1.0)) throw InvalidValue("xf must satisfy 0 < xf < 1");
    if (N1 < 1 || N2 < 1) throw InvalidValue("N1 and N2 must be >= 1");
    const double a = xf, b = 1.0 - xf;
    const int N = N1 + N2;
    const Stations v1 = vortex_stations(N1), v2 = vortex_stations(N2);
    const VectorXd x1 = a * v1.xi, x2 = (xf + (b * v2.xi).array()).matrix();
    const VectorXd c1 = control_stations(N1).xi, c2 = control_stations(N2, 1).xi;
    VectorXd xc(N + 1);
    xc << a * c1, (xf + (b * c2).array()).matrix();
    xc[N1] = xf;
    MatrixXd A = MatrixXd::Zero(N + 1, N + 1);
    for (int i = 0; i <= N; ++i) {
        for (int k = 0; k < N1; ++k) A(i, k) = a / (4.0 * N1) * std::sin(v1.theta[k]) / (xc[i] - x1[k]);
        for (int k = 0; k < N2; ++k) A(i, N1 + k) = b / (4.0 * N2) * std::sin(v2.theta[k]) / (xc[i] - x2[k]);
    }
    A(0, N) = N1 / std::sqrt(xf);
    VectorXd rhs(N + 1);
    for (int i = 0; i <= N; ++i) rhs[i] = i < N1 ? alpha : (i == N1 ? alpha + delta / 2.0 : alpha + delta);
    const VectorXd s = solve_copy(A, rhs, 1);
    const VectorXd g1 = s.head(N1), g2 = s.segment(N1, N2);
    const VectorXd sin1 = v1.theta.array().sin().matrix(), sin2 = v2.theta.array().sin().matrix();
    Airfoil2DResult r;
    r.N = N;
    r.x.resize(N);
    r.x << x1, x2;
    r.gamma.resize(N);
    r.gamma << g1, g2;
    r.C = s[N];
    r.cl = a * PI / N1 * g1.dot(sin1) + b * PI / N2 * g2.dot(sin2);
    r.cm_le = -(a * PI / N1 * (g1.array() * sin1.array() * x1.array()).sum() +
                b * PI / N2 * (g2.array() * sin2.array() * x2.array()).sum());
    r.ch = -(PI / (N2 * b)) * (g2.array() * sin2.array() * (x2.array() - xf)).sum();
    r.xf = xf;
    r.split = N1;
    r.x_control = xc;
    r.w_control = rhs;
    return r;
}

ExactFlapped exact_flapped(const VectorXd& x, double xf, double delta) {
    if (!(xf >= 0.0 && xf <= 1.0)) throw InvalidValue("xf must satisfy 0 <= xf <= 1");
    const double tau = std::acos(2.0 * xf - 1.0);
    ExactFlapped r;
    r.gamma.resize(x.size());
    for (Eigen::Index i = 0; i < x.size(); ++i) {
        const double phi = std::acos(std::clamp(2.0 * x[i] - 1.0, -1.0, 1.0));
        r.gamma[i] = 2.0 * delta *
                     ((tau / PI) * std::tan(phi / 2.0) +
                      (1.0 / PI) * std::log(std::abs(std::sin((phi + tau) / 2.0) / std::sin((phi - tau) / 2.0))));
    }
    r.cl = 2.0 * delta * (tau + std::sin(tau));
    r.cm_le = -delta * (tau / 2.0 + std::sin(tau) + std::sin(2.0 * tau) / 4.0);
    return r;
}

VlmFlapped vlm_flapped_airfoil(int N1, int N2, double xf, double alpha, double delta) {
    const int N = N1 + N2;
    const double h1 = xf / N1, h2 = (1.0 - xf) / N2;
    VectorXd xv(N), xc(N), h(N);
    for (int k = 1; k <= N1; ++k) {
        xv[k - 1] = h1 * (k - 0.75);
        xc[k - 1] = h1 * (k - 0.25);
        h[k - 1] = h1;
    }
    for (int k = 1; k <= N2; ++k) {
        xv[N1 + k - 1] = xf + h2 * (k - 0.75);
        xc[N1 + k - 1] = xf + h2 * (k - 0.25);
        h[N1 + k - 1] = h2;
    }
    MatrixXd A(N, N);
    VectorXd w(N);
    for (int i = 0; i < N; ++i) {
        for (int k = 0; k < N; ++k) A(i, k) = h[k] / (xc[i] - xv[k]);
        w[i] = xc[i] < xf ? alpha : alpha + delta;
    }
    const VectorXd gamma = solve_copy(A, 2.0 * PI * w, 1);
    const VectorXd load = gamma.cwiseProduct(h);
    double ch = 0.0;
    for (int k = N1; k < N; ++k) ch += load[k] * (xv[k] - xf);
    return {xv, gamma, 2.0 * load.sum(), -2.0 * load.dot(xv), -2.0 * ch / ((1.0 - xf) * (1.0 - xf))};
}

// ---- Planform and strips ---------------------------------------------------

double Section::t(double y) const {
    if (y1 == y0) throw InvalidValue("section width must not be zero");
    return (y - y0) / (y1 - y0);
}

double Section::tan_sweep_le() const {
    if (y1 == y0) throw InvalidValue("section width must not be zero");
    return (xle1 - xle0) / (y1 - y0);
}

double Planform::b() const {
    if (sections.empty()) throw InvalidValue("planform has no sections");
    return 2.0 * sections.back().y1;
}

double Planform::Sw() const {
    double s = 0.0;
    for (const auto& sec : sections) s += sec.area();
    return 2.0 * s;
}

double Planform::AR() const {
    const double area = Sw();
    if (area == 0.0) throw InvalidValue("planform area must not be zero");
    return b() * b() / area;
}

std::pair<double, double> Planform::mac() const {
    double cm = 0.0, xm = 0.0;
    for (const auto& sec : sections) {
        const int n = 201;
        const double h = (sec.y1 - sec.y0) / (n - 1);
        for (int i = 0; i < n; ++i) {
            const double y = i == n - 1 ? sec.y1 : sec.y0 + i * h;
            const double c = sec.chord(y);
            const double weight = (i == 0 || i == n - 1) ? 0.5 * h : h;
            cm += weight * c * c;
            xm += weight * c * sec.xle(y);
        }
    }
    const double area = Sw();
    if (area == 0.0) throw InvalidValue("planform area must not be zero");
    return {2.0 * cm / area, 2.0 * xm / area};
}

Strip::Strip(const Section& sec_, int section_index_, double ya_, double yb_, double yc_, double phi_, int N_)
    : sec(sec_), section_index(section_index_), ya(ya_), yb(yb_), yc(yc_), phi(phi_), N(N_) {
    const Stations v = vortex_stations(N);
    th = v.theta;
    xi = v.xi;
    chord = sec.chord(yc);
    xl = sec.xle(yc);
    x1 = (sec.xle(ya) + (sec.chord(ya) * xi).array()).matrix();
    x2 = (sec.xle(yb) + (sec.chord(yb) * xi).array()).matrix();
    y1 = ya;
    y2 = yb;
    xc = (xl + (chord * control_stations(N).xi).array()).matrix();
    wgt = (PI * chord / (2.0 * N) * th.array().sin()).matrix();
    tanL = sec.tan_sweep_le();
    cosL = 1.0 / std::sqrt(1.0 + tanL * tanL);
}

double horseshoe(double x, double y, double x1, double y1, double x2, double y2, double beta) {
    const double b2 = beta * beta;
    const double dx1 = x1 - x, dx2 = x2 - x, dy1 = y1 - y, dy2 = y2 - y;
    const double r1 = std::sqrt(dx1 * dx1 + b2 * dy1 * dy1);
    const double r2 = std::sqrt(dx2 * dx2 + b2 * dy2 * dy2);
    const double D = dx1 * (y2 - y1) - (x2 - x1) * dy1;
    const double G1 = ((x2 - x1) * dx2 + b2 * (y2 - y1) * dy2) / r2 - ((x2 - x1) * dx1 + b2 * (y2 - y1) * dy1) / r1;
    const double G2 = (1.0 - dx1 / r1) / dy1;
    const double G3 = (1.0 - dx2 / r2) / dy2;
    return (G1 / D + G2 - G3) / (4.0 * PI);
}

VectorXd Strip::influence(double x, double y, double beta) const {
    VectorXd v(N);
    for (int k = 0; k < N; ++k)
        v[k] = wgt[k] * (horseshoe(x, y, x1[k], y1, x2[k], y2, beta) + horseshoe(x, y, x2[k], -y2, x1[k], -y1, beta));
    return v;
}

std::vector<Strip> build_strips(const Planform& pf, int N) {
    if (pf.sections.empty()) throw InvalidValue("planform has no sections");
    int total = 0;
    for (const Section& sec : pf.sections) {
        if (!std::isfinite(sec.y0) || !std::isfinite(sec.y1) || !std::isfinite(sec.xle0) || !std::isfinite(sec.xle1) ||
            !std::isfinite(sec.c0) || !std::isfinite(sec.c1))
            throw InvalidValue("section values must be finite");
        if (sec.M < 2) throw InvalidValue("each section needs M >= 2 (M-1 strips)");
        if (sec.y1 == sec.y0) throw InvalidValue("section width must not be zero");
        if (sec.c0 < 0.0 || sec.c1 < 0.0) throw InvalidValue("section chords must not be negative");
        total += sec.M - 1;
    }
    // A section running inwards, or a gap or overlap between neighbours,
    // would turn the strips' widths and the spanwise integrals negative.
    const double extent = std::abs(pf.sections.back().y1 - pf.sections.front().y0);
    for (std::size_t k = 0; k < pf.sections.size(); ++k) {
        const Section& sec = pf.sections[k];
        if (!(sec.y1 > sec.y0) ||
            (k > 0 && !(std::abs(sec.y0 - pf.sections[k - 1].y1) <= 1e-9 * std::max(extent, 1.0))))
            throw InvalidValue("sections must run outwards from the root without gaps");
    }
    if (pf.strips > 0) total = pf.strips;
    // One cosine law over the whole semispan, however many sections describe
    // it: the trailing legs at (2j - 1)π/(2M) and the control stations at
    // iπ/M interleave as the method needs, and the answer does not depend on
    // where the planform happens to be cut. A strip is the trapezoid between
    // the planform's own leading edge and chord at its two edges.
    const int M = total + 1;
    const double y0 = pf.sections.front().y0, span = pf.sections.back().y1 - y0;
    // The section holding y (a break belongs to its inboard section).
    auto index_of = [&](double y) {
        for (std::size_t k = 0; k < pf.sections.size(); ++k)
            if (y <= pf.sections[k].y1) return static_cast<int>(k);
        return static_cast<int>(pf.sections.size()) - 1;
    };
    std::vector<double> edge(M);
    for (int j = 1; j <= M; ++j) edge[j - 1] = y0 + 0.5 * span * (1.0 - std::cos((2.0 * j - 1.0) * PI / (2.0 * M)));
    edge.front() = y0;
    edge.back() = pf.sections.back().y1;
    std::vector<Strip> strips;
    for (int i = 1; i <= M - 1; ++i) {
        const double ya = edge[i - 1], yb = edge[i];
        const double phi = i * PI / M;
        const double yc = y0 + 0.5 * span * (1.0 - std::cos(phi));
        const Section& inner = pf.sections[static_cast<std::size_t>(index_of(ya))];
        const Section& outer = pf.sections[static_cast<std::size_t>(index_of(yb))];
        const Section local{ya, yb, inner.xle(ya), inner.chord(ya), outer.xle(yb), outer.chord(yb), 2};
        strips.emplace_back(local, index_of(yc), ya, yb, yc, phi, N);
    }
    return strips;
}

// ---- Reference planforms ---------------------------------------------------

Planform rectangular_wing(double AR, int M) {
    return {{Section{0.0, AR / 2.0, 0.0, 1.0, 0.0, 1.0, M}}, "rectangular AR=" + general(AR)};
}

Planform delta_wing(double AR, int M) {
    if (AR == 0.0) throw InvalidValue("AR must not be zero");
    const double cr = 4.0 / AR;
    return {{Section{0.0, 1.0, 0.0, cr, cr, 0.0, M}}, "delta AR=" + general(AR)};
}

Planform warren12(int M) { return {{Section{0.0, std::sqrt(2.0), 0.0, 1.5, 1.91421356, 0.5, M}}, "Warren 12"}; }

Planform tapered_wing(double AR, double taper, double sweep_le_deg, int M) {
    if (AR * (1.0 + taper) == 0.0) throw InvalidValue("AR*(1+taper) must not be zero");
    const double cr = 4.0 / (AR * (1.0 + taper));
    const double tanL = std::tan(sweep_le_deg * PI / 180.0);
    return {{Section{0.0, 1.0, 0.0, cr, tanL, taper * cr, M}},
            "tapered AR=" + general(AR) + " lam=" + general(taper) + " L=" + general(sweep_le_deg) + "deg"};
}

// ---- Far-field induced drag ------------------------------------------------

VectorXd lagrange_interp(const VectorXd& xk, const VectorXd& fk, const VectorXd& x, int deg) {
    const Eigen::Index n = xk.size();
    VectorXd out = VectorXd::Zero(x.size());
    if (n == 0) return out;
    const Eigen::Index m = std::min<Eigen::Index>(deg + 1, n);
    for (Eigen::Index p = 0; p < x.size(); ++p) {
        const double xh = x[p];
        const Eigen::Index j = std::lower_bound(xk.data(), xk.data() + n, xh) - xk.data();
        const Eigen::Index lo = std::min(std::max<Eigen::Index>(j - m / 2, 0), n - m);
        double value = 0.0;
        for (Eigen::Index a = 0; a < m; ++a) {
            double L = 1.0;
            for (Eigen::Index c = 0; c < m; ++c)
                if (c != a) L *= (xh - xk[lo + c]) / (xk[lo + a] - xk[lo + c]);
            value += fk[lo + a] * L;
        }
        out[p] = value;
    }
    return out;
}

double far_field_drag(const VectorXd& y, const VectorXd& clc, double b, double Sw, int M, int deg) {
    if (M < 4) throw InvalidValue("M must be >= 4");
    if (y.size() != clc.size()) throw InvalidValue("y and clc must have the same length");
    if (b == 0.0 || Sw == 0.0) throw InvalidValue("span and area must not be zero");
    // Close the table at the tip and sort by y.
    std::vector<std::pair<double, double>> table;
    for (Eigen::Index i = 0; i < y.size(); ++i) table.emplace_back(y[i], clc[i]);
    table.emplace_back(b / 2.0, 0.0);
    std::stable_sort(table.begin(), table.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    VectorXd ys(table.size()), gs(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        ys[static_cast<Eigen::Index>(i)] = table[i].first;
        gs[static_cast<Eigen::Index>(i)] = table[i].second;
    }
    const int n = M - 1;
    VectorXd phi(n), yv(n);
    for (int v = 1; v <= n; ++v) {
        phi[v - 1] = v * PI / M;
        yv[v - 1] = std::abs(-(b / 2.0) * std::cos(phi[v - 1]));
    }
    const VectorXd G = lagrange_interp(ys, gs, yv, deg);
    MatrixXd B = MatrixXd::Zero(n, n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            if (r == c)
                B(r, c) = M / std::sin(phi[c]);
            else if ((r - c) % 2 != 0) {
                const double d = std::cos(phi[r]) - std::cos(phi[c]);
                B(r, c) = -4.0 * std::sin(phi[r]) / (M * d * d);
            }
        }
    const VectorXd alpha_i = (G.transpose() * B).transpose() / (8.0 * b);
    return (b / (2.0 * Sw)) * (PI / M) * (G.array() * alpha_i.array() * phi.array().sin()).sum();
}

// ---- Wing solution ---------------------------------------------------------

namespace {

struct SectionValues {
    VectorXd cl, ct, cm, cdi;
};

}  // namespace

Wing3DResult solve_wing(const Planform& pf, int N, double alpha, double mach, int M_multhopp, const CamberSlope& dzdx,
                        int workers) {
    if (!(mach >= 0.0 && mach < 1.0)) throw InvalidValue("0 <= mach < 1 required");
    if (N < 1) throw InvalidValue("N must be >= 1");
    if (M_multhopp < 4) throw InvalidValue("M must be >= 4");
    if (!std::isfinite(alpha)) throw InvalidValue("alpha must be finite");
    const double beta = std::sqrt(1.0 - mach * mach);
    const double Sw = pf.Sw(), b = pf.b();
    if (Sw == 0.0 || b == 0.0) throw InvalidValue("planform area must not be zero");
    const double cbar = Sw / b;

    std::vector<Strip> strips = build_strips(pf, N);
    const auto ns = static_cast<Eigen::Index>(strips.size());
    const Eigen::Index nunk = ns * (N + 1);
    MatrixXd A = MatrixXd::Zero(nunk, nunk);
    MatrixXd rhs(nunk, 2);
    // Each strip fills its own block of rows.
    parallel_for(
        static_cast<long>(ns),
        [&](long i0) {
            const Strip& st = strips[static_cast<std::size_t>(i0)];
            for (int i = 0; i <= N; ++i) {
                const Eigen::Index r = i0 * (N + 1) + i;
                const double x = st.xc[i], y = st.yc;
                for (Eigen::Index js = 0; js < ns; ++js)
                    A.row(r).segment(js * N, N) = strips[static_cast<std::size_t>(js)].influence(x, y, beta).transpose();
                if (i == 0) A(r, ns * N + i0) = -N * std::sqrt(st.tanL * st.tanL + beta * beta);
            }
        },
        workers);
    // The camber callback runs on the caller's thread only.
    for (Eigen::Index i0 = 0; i0 < ns; ++i0) {
        const Strip& st = strips[static_cast<std::size_t>(i0)];
        for (int i = 0; i <= N; ++i) {
            const Eigen::Index r = i0 * (N + 1) + i;
            double slope = 0.0;
            if (dzdx) {
                const VectorXd value = dzdx(VectorXd::Constant(1, st.xc[i]), st.yc);
                if (value.size() < 1) throw InvalidValue("dzdx must return a value");
                slope = value[0];
            }
            rhs(r, 0) = slope - alpha;
            rhs(r, 1) = -1.0;  // one radian, camber off: the slopes
        }
    }

    DenseLu lu(A, workers);
    if (lu.singular()) throw SingularSystem("QVLM system is singular");
    const MatrixXd sol = lu.solve_many(rhs);
    // A solution that is not finite (a camber slope of NaN, say) is a failed
    // solve, never a result.
    if (!sol.allFinite()) throw SingularSystem("QVLM solution is not finite");

    const Stations v = vortex_stations(N);
    const VectorXd sin_t = v.theta.array().sin().matrix();
    // Camber slope at the vortex stations of every strip.
    MatrixXd camber = MatrixXd::Zero(ns, N);
    if (dzdx)
        for (Eigen::Index s = 0; s < ns; ++s) {
            const Strip& st = strips[static_cast<std::size_t>(s)];
            const VectorXd xs = (st.xl + (st.chord * v.xi).array()).matrix();
            const VectorXd slope = dzdx(xs, st.yc);
            if (slope.size() != 1 && slope.size() != N) throw InvalidValue("dzdx must return one value per point");
            if (slope.size() == 1)
                camber.row(s).setConstant(slope[0]);
            else
                camber.row(s) = slope.transpose();
        }

    Wing3DResult r;
    r.N = N;
    r.alpha = alpha;
    r.mach = mach;
    r.y.resize(ns);
    r.chord.resize(ns);
    VectorXd sin_phi(ns);
    for (Eigen::Index s = 0; s < ns; ++s) {
        r.y[s] = strips[static_cast<std::size_t>(s)].yc;
        r.chord[s] = strips[static_cast<std::size_t>(s)].chord;
        sin_phi[s] = std::sin(strips[static_cast<std::size_t>(s)].phi);
    }
    // Eq. (57): the spanwise integral over the whole wing divided by Sw, on
    // the one cosine law of the strips.
    const double semispan = pf.sections.back().y1 - pf.sections.front().y0;
    const double strip_law = static_cast<double>(ns + 1);
    auto span_int = [&](const VectorXd& f) {
        return 2.0 / Sw * semispan / 2.0 * (PI / strip_law) * f.dot(sin_phi);
    };
    auto gamma_of = [&](int column) {
        MatrixXd g(ns, N);
        for (Eigen::Index s = 0; s < ns; ++s) g.row(s) = sol.col(column).segment(s * N, N).transpose();
        return g;
    };
    auto sections_of = [&](const MatrixXd& g, const VectorXd& C, double a, bool with_camber) {
        SectionValues out{VectorXd(ns), VectorXd(ns), VectorXd(ns), VectorXd(ns)};
        for (Eigen::Index s = 0; s < ns; ++s) {
            const Strip& st = strips[static_cast<std::size_t>(s)];
            const VectorXd load = g.row(s).transpose().cwiseProduct(sin_t);
            out.cl[s] = PI / N * load.sum();
            out.ct[s] = PI * C[s] * C[s] * std::sqrt(std::max(1.0 - mach * mach * st.cosL * st.cosL, 0.0)) /
                        (2.0 * st.cosL);
            out.cm[s] = -(PI / (N * st.chord)) * load.dot((st.xl + (st.chord * v.xi).array()).matrix());
            const double camber_term = with_camber ? PI / N * load.dot(camber.row(s).transpose()) : 0.0;
            out.cdi[s] = out.cl[s] * a - out.ct[s] - camber_term;
        }
        return out;
    };

    r.gamma = gamma_of(0);
    r.C = sol.col(0).tail(ns);
    const SectionValues sv = sections_of(r.gamma, r.C, alpha, static_cast<bool>(dzdx));
    r.cl = sv.cl;
    r.ct = sv.ct;
    r.cm = sv.cm;
    r.cdi = sv.cdi;
    const VectorXd c2 = r.chord.cwiseProduct(r.chord);
    r.CL = span_int(r.cl.cwiseProduct(r.chord));
    r.CT = span_int(r.ct.cwiseProduct(r.chord));
    r.Cm = span_int(r.cm.cwiseProduct(c2)) / cbar;
    r.CDii = span_int(r.cdi.cwiseProduct(r.chord));
    r.CDi = far_field_drag(r.y, r.cl.cwiseProduct(r.chord), b, Sw, M_multhopp);

    const SectionValues unit = sections_of(gamma_of(1), sol.col(1).tail(ns), 1.0, false);
    r.CL_alpha = span_int(unit.cl.cwiseProduct(r.chord));
    r.Cm_alpha = span_int(unit.cm.cwiseProduct(c2)) / cbar;

    const auto [c_mac, x_le_mac] = pf.mac();
    r.ac = r.CL_alpha != 0.0 ? (-r.Cm_alpha * cbar / r.CL_alpha - x_le_mac) / c_mac : std::nan("");
    r.x_cp = r.CL != 0.0 ? (-r.Cm * cbar / r.CL - x_le_mac) / c_mac : std::nan("");
    r.planform = pf;
    r.strips = std::move(strips);
    return r;
}

}  // namespace halvane::wing::qvlm
