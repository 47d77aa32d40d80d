// The linear-vorticity panel solve and its flow record.
//
// The unknowns are the vortex strengths at the nodes and the value psi0 of
// the stream function on the contour: the stream function is psi0 at every
// node, so the contour is a streamline and the flow inside it is at rest.
// The node strength is then the surface speed. (A flow-tangency condition at
// the panel midpoints says the same for a thick section, but not where the
// section is thin: there it leaves a flow along the inside of the thin part
// free, which at a thin trailing edge swamps the speeds and the lift.)
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "common/dense_solver.h"
#include "airfoil_theory/qspec_panel.h"
#include "airfoil_theory/theory_adapter.h"
#include "common/errors.h"
#include "common/numeric.h"

namespace halvane::qspec_panel {

namespace {

using cd = std::complex<double>;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// s log(r s), zero at s = 0.
cd s_log(cd s, cd r) { return s == 0.0 ? cd(0.0) : s * std::log(r * s); }

// The integral over a straight panel from a to b, t the distance from a
// along it, of log(r (zeta - t)), zeta the field point p in the panel's axes
// (t along the real axis). The rotation r (|r| = 1) puts the branch cut of
// the logarithm's imaginary part where the caller wants it.
cd panel_log(cd a, cd b, cd p, cd r) {
    const double L = std::abs(b - a);
    const cd zeta = (p - a) * std::conj((b - a) / L);
    return s_log(zeta, r) - s_log(zeta - L, r) - L;
}

// Stream function at p of a linearly varying vortex sheet on the panel a..b,
// per unit strength at a and at b, with the velocity sense of
// linear_vortex_influence: psi = -1/(2 pi) integral gamma log|p - z(t)| dt.
// The real parts of the panel integrals need only the distances from p to
// the panel's ends (their logarithms la, lb, shared with the neighbouring
// panels) and the angle the panel subtends at p: with p = xi + i eta in the
// panel's axes and s = a' + i eta a point of the panel's line,
//   Re integral log      = xi la - (xi - L) lb - eta dphi - L,
//   Re integral t log    = R(xi, la) - R(xi - L, lb) - xi eta dphi,
//   R(a', l) = (xi a' - eta^2 - (a'^2 - eta^2)/2) l - xi a' + eta^2 + (a'^2 - eta^2)/4,
// the terms in l vanishing with |s| at an end that p lies on.
std::pair<double, double> vortex_stream(cd a, cd b, cd p, double la, double lb) {
    const double L = std::abs(b - a);
    const cd e = std::conj((b - a) / L);
    const cd from_a = p - a, from_b = p - b;
    const cd zeta = from_a * e;
    const double xi = zeta.real(), eta = zeta.imag();
    const cd turn = from_a * std::conj(from_b);
    const double dphi = std::atan2(turn.imag(), turn.real());
    // On an end (l = -inf) its terms vanish with the distance.
    const auto with_log = [](double c, double l) { return std::isinf(l) ? 0.0 : c * l; };
    const auto R = [&](double s, double l) {
        return with_log(xi * s - eta * eta - 0.5 * (s * s - eta * eta), l) - xi * s + eta * eta +
               0.25 * (s * s - eta * eta);
    };
    const double i0 = with_log(xi, la) - with_log(xi - L, lb) - eta * dphi - L;
    const double i1 = R(xi, la) - R(xi - L, lb) - xi * eta * dphi;
    const double at_end = -i1 / (kTwoPi * L);
    return {-i0 / kTwoPi - at_end, at_end};
}

// log|p - z| of a point against every node; -inf on a node.
Samples log_distances(const Contour& c, cd p) {
    Samples out(c.x.size());
    for (Eigen::Index k = 0; k < c.x.size(); ++k) out[k] = std::log(std::abs(p - cd(c.x[k], c.y[k])));
    return out;
}

// The same for a uniform source: psi = 1/(2 pi) integral arg(p - z(t)) dt,
// the argument continuous everywhere but on the rays from the panel in the
// direction `cut` (a unit vector), up to a constant.
double source_stream(cd a, cd b, cd p, cd cut) {
    const cd e = std::conj((b - a) / std::abs(b - a));
    return panel_log(a, b, p, -std::conj(cut * e)).imag() / kTwoPi;
}

// At a closed trailing edge nodes 0 and n coincide, and the stream function
// there is written once. The condition put in place of the second, as at a
// sharp edge in XFOIL, is no flow along the bisector inside the
// trailing-edge angle, this fraction of the shorter trailing-edge panel
// ahead of the edge.
constexpr double BISECTOR_POINT = 0.1;

// The base of an open trailing edge (the closing panel, from the lower to the
// upper trailing-edge node) carries no condition of its own. It continues
// the sheet of the surface: the flow leaves the trailing edge at the speed
// q_te along the bisector s of the two surface directions there, so across
// the base the velocity jumps from rest inside to q_te s. The base therefore
// carries a uniform source q_te (s . n) and a uniform vortex of tangential
// jump q_te (s . t), with q_te half the difference of the two trailing-edge
// node strengths. Outside minus inside, a vortex sheet's tangential velocity
// jumps by its strength on a counter-clockwise contour and by minus it
// otherwise, so that q_te = orientation/2 (gamma_last - gamma_first); a
// source's normal velocity jumps by its strength either way.
struct Base {
    double source;  // strengths per unit (gamma_last - gamma_first)
    double vortex;
    cd downstream;  // the bisector s
};
Base trailing_edge_base(const PanelGeometry& g) {
    const Eigen::Index n = g.length.size();
    const cd aft = -g.tangent[0] + g.tangent[n - 2];
    const cd s = aft / std::max(std::abs(aft), 1e-12);
    const double orientation = g.counter_clockwise ? 1.0 : -1.0;
    return Base{0.5 * orientation * (s * std::conj(g.normal[n - 1])).real(),
                0.5 * (s * std::conj(g.tangent[n - 1])).real(), s};
}

// Nodes closer than this fraction of the chord to the node kept before them
// are merged into it. Two nodes next to one another give two nearly equal
// stream-function rows, and the strengths of the short panel between them
// are then lost in their difference: the two samples either side of a cusp
// (Lighthill's sections, pointed at both ends, on 1440 angles: 1.9e-9 of the
// chord apart at the nose) gave node speeds of 2,000 and a lift 2 % low. At a
// trailing edge given twice so, the condition on the bisector took its
// direction from the panel between them (on 720 angles, the first point
// repeated: 0.52 downwards at 4 degrees against 0.453 up).
constexpr double MERGED_NODES = 1e-6;

// A contour of n + 1 nodes (node n on node 0, or the end of an open edge's
// base) with each node that lies within MERGED_NODES chords of the node kept
// before it merged into that one. Node n always stays, in place of the kept
// node it lies on; slot[k] is the node of `contour` that node k went into.
struct Merged {
    Contour contour;
    std::vector<Eigen::Index> slot;
};
Merged merge_close_nodes(const Contour& c) {
    const Eigen::Index last = c.x.size() - 1;
    const double least = MERGED_NODES * (c.x.maxCoeff() - c.x.minCoeff());
    const auto apart = [&](Eigen::Index i, Eigen::Index j) {
        return !(std::hypot(c.x[i] - c.x[j], c.y[i] - c.y[j]) <= least);
    };
    std::vector<Eigen::Index> kept{0};
    Merged m{Contour{}, std::vector<Eigen::Index>(size_t(last + 1), 0)};
    for (Eigen::Index k = 1; k <= last; ++k) {
        if (apart(k, kept.back()) || (k == last && kept.size() == 1)) {
            kept.push_back(k);
        } else if (k == last) {
            kept.back() = k;
        }
        m.slot[size_t(k)] = static_cast<Eigen::Index>(kept.size()) - 1;
    }
    const auto size = static_cast<Eigen::Index>(kept.size());
    m.contour = Contour{Samples(size), Samples(size)};
    for (Eigen::Index i = 0; i < size; ++i) {
        m.contour.x[i] = c.x[kept[size_t(i)]];
        m.contour.y[i] = c.y[kept[size_t(i)]];
    }
    return m;
}

}  // namespace

PanelFlow solve(const Samples& x_in, const Samples& y_in, double alpha_deg, double speed) {
    return std::move(solve_angles(x_in, y_in, {alpha_deg}, speed).front());
}

std::vector<PanelFlow> solve_angles(const Samples& x_in, const Samples& y_in, const std::vector<double>& alphas_deg,
                                    double speed) {
    const Eigen::Index count = x_in.size();
    // Lengths that differ would read past the end of y. A stream that is no
    // number would give a flow of NaN speeds that looks like a result (a
    // contour point that is no number is carried on as NaN speeds, which the
    // mixed inverse reports as diverged).
    if (x_in.size() != y_in.size()) throw InvalidValue("翼型の座標が足りません");
    for (const double alpha_deg : alphas_deg)
        if (!std::isfinite(alpha_deg)) throw InvalidValue("有限の数値にしてください");
    if (!std::isfinite(speed)) throw InvalidValue("有限の数値にしてください");
    const bool repeats_first = count > 0 && std::abs(x_in[0] - x_in[count - 1]) < 1e-10 &&
                               std::abs(y_in[0] - y_in[count - 1]) < 1e-10;
    Eigen::MatrixX2d loop(count, 2);
    loop.col(0) = x_in.matrix();
    loop.col(1) = y_in.matrix();
    bool closed = repeats_first || theory_adapter::closes_on_a_surface(loop);
    // The same contour listed the other way round: its first surface runs on
    // to the last row, the trailing edge. Read as an open edge, its closing
    // segment along the surface became a base panel and the lift depended
    // on the listing (NACA 4412 with a slanted base closed across x: 1.9 %;
    // sp4621hp's panel check 4.7 % at 0°). It starts at that row instead.
    Samples xs = x_in, ys = y_in;
    if (!closed && count >= 3 && theory_adapter::closes_on_a_surface(loop.colwise().reverse())) {
        xs.resize(count + 1);
        ys.resize(count + 1);
        xs << x_in[count - 1], x_in;
        ys << y_in[count - 1], y_in;
        closed = true;
    }
    const Contour whole = detail::close(xs, ys);
    const Eigen::Index panels = whole.x.size() - 1;
    if (panels < 8) throw InvalidValue("パネルが足りません");
    // Both surfaces of a section of no thickness on the same points give
    // equal rows, and a surface a rounding error off the other nearly so:
    // a singular system, or speeds of no flow about it (NACA 4400's mean
    // line traced twice, through the smooth contour of 400 stations a
    // surface, lifted 0.87 at 0 degrees for thin-airfoil theory's 0.455;
    // 1e-12 of the chord thick, 0.14).
    {
        Eigen::MatrixX2d nodes(whole.x.size(), 2);
        nodes.col(0) = whole.x.matrix();
        nodes.col(1) = whole.y.matrix();
        theory_adapter::refuse_section_of_no_thickness(nodes);
    }
    // The system is solved on the contour with nodes that lie on one another
    // merged, and its node strengths are given to every node merged into
    // them. An open edge whose base is that short is closed.
    const Merged merged = merge_close_nodes(whole);
    const Contour& c = merged.contour;
    const Eigen::Index n = c.x.size() - 1;
    if (n < 8) throw InvalidValue("パネルが足りません");
    if (!closed && merged.slot[size_t(panels - 1)] == n) closed = true;
    // The sheet covers every panel of a closed contour (node n lies on node
    // 0, and the strength may jump there) and all but the base of an open
    // one. Unknowns: the strengths at the sheet's nodes, then psi0.
    const Eigen::Index sheet = closed ? n : n - 1;
    const Eigen::Index nodes = sheet + 1;
    const Eigen::Index psi0 = nodes;
    const Eigen::Index rows = nodes + 1;

    const PanelGeometry g = panel_geometry(c.x, c.y);
    const auto point = [&](Eigen::Index k) { return cd(c.x[k], c.y[k]); };
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(rows, rows);
    // The right-hand side is linear in the free stream (U, V): columns for
    // U = 1 and for V = 1, so that one factorisation serves every angle.
    Eigen::MatrixXd b_unit = Eigen::MatrixXd::Zero(rows, 2);
    // psi(node i) = psi0 at the nodes 0 .. n - 1 (node n of a closed contour
    // is node 0 again).
    const std::optional<Base> base = closed ? std::nullopt : std::optional<Base>(trailing_edge_base(g));
    for (Eigen::Index i = 0; i < n; ++i) {
        const cd p = point(i);
        const Samples l = log_distances(c, p);
        for (Eigen::Index j = 0; j < sheet; ++j) {
            const auto [start, end] = vortex_stream(point(j), point(j + 1), p, l[j], l[j + 1]);
            A(i, j) += start;
            A(i, j + 1) += end;
        }
        if (base) {
            const auto [start, end] = vortex_stream(point(n - 1), point(n), p, l[n - 1], l[n]);
            const double per_unit = base->vortex * (start + end) +
                                    base->source * source_stream(point(n - 1), point(n), p, base->downstream);
            A(i, n - 1) += per_unit;
            A(i, 0) -= per_unit;
        }
        A(i, psi0) = -1.0;
        b_unit(i, 0) = -c.y[i];
        b_unit(i, 1) = c.x[i];
    }
    if (closed) {
        // The trailing-edge point was written once; the row left for node n
        // holds no flow along the bisector inside the trailing-edge angle.
        const cd inward = g.tangent[0] - g.tangent[n - 1];
        const cd along = inward / std::max(std::abs(inward), 1e-300);
        const cd p = point(0) + BISECTOR_POINT * std::min(g.length[0], g.length[n - 1]) * along;
        Samples px(1), py(1);
        px[0] = p.real();
        py[0] = p.imag();
        const LinearVortexInfluence lv = linear_vortex_influence(c.x, c.y, px, py);
        for (Eigen::Index j = 0; j < sheet; ++j) {
            const cd w_start = lv.start(0, j), w_end = lv.end(0, j);
            A(n, j) += w_start.real() * along.real() - w_start.imag() * along.imag();
            A(n, j + 1) += w_end.real() * along.real() - w_end.imag() * along.imag();
        }
        b_unit(n, 0) = -along.real();
        b_unit(n, 1) = -along.imag();
    }
    // Kutta condition: equal speeds leave the two trailing-edge nodes.
    A(rows - 1, 0) = 1.0;
    A(rows - 1, nodes - 1) = 1.0;
    const Eigen::Index angles = static_cast<Eigen::Index>(alphas_deg.size());
    Eigen::MatrixXd b(rows, angles);
    for (Eigen::Index k = 0; k < angles; ++k) {
        const double a = radians(alphas_deg[static_cast<size_t>(k)]);
        b.col(k) = speed * std::cos(a) * b_unit.col(0) + speed * std::sin(a) * b_unit.col(1);
    }
    const DenseLu lu(A);
    const Eigen::MatrixXd solutions = angles > 0 ? lu.solve_many(b) : Eigen::MatrixXd(rows, 0);

    const PanelGeometry g_whole = panel_geometry(whole.x, whole.y);
    std::vector<PanelFlow> flows;
    flows.reserve(alphas_deg.size());
    for (Eigen::Index k = 0; k < angles; ++k) {
        const double alpha_deg = alphas_deg[static_cast<size_t>(k)];
        Eigen::VectorXd gamma = solutions.col(k).head(nodes);
        if (!closed) {
            // The base's end node lies on node 0; by the Kutta condition its
            // strength is that of the lower trailing-edge node.
            gamma.conservativeResize(n + 1);
            gamma[n] = gamma[n - 1];
        }
        PanelFlow f;
        f.x = whole.x;
        f.y = whole.y;
        f.mid_x = g_whole.mid_x;
        f.mid_y = g_whole.mid_y;
        f.q_node.resize(panels + 1);
        for (Eigen::Index i = 0; i <= panels; ++i)
            f.q_node[i] = (g.counter_clockwise ? -1.0 : 1.0) * gamma[merged.slot[size_t(i)]];
        f.q = 0.5 * (f.q_node.head(panels) + f.q_node.tail(panels));
        // The lift from the circulation of the sheet (and of the base of an
        // open edge): the discrete flow is a potential flow outside the
        // contour, whose force the far field gives exactly (Kutta-Joukowski).
        // The pressures integrated over the panels hold only where the panels
        // resolve the speeds: round a needle nose, where the speed grows
        // without bound, they missed the force on the nose (Lighthill's
        // default section on its 720 points: 0.266 at 4 degrees against 0.453,
        // and 2 to 3 % high even with its nose samples one node). The flow
        // that leaves an open edge's base at q_te along s carries momentum
        // out of the contour, which the far field counts and the section's
        // surface does not: that outflow is added back, so that the lift is
        // that of the pressures on the section and its base, as in XFOIL
        // (without it s4095, its edge 3.9 % of the chord thick, came 1.6 %
        // above XFOIL at 0 degrees).
        const double a = radians(alpha_deg);
        double around = 0.0;
        for (Eigen::Index j = 0; j < sheet; ++j) around += 0.5 * (gamma[j] + gamma[j + 1]) * g.length[j];
        double lift = 0.0;
        if (base) {
            around += base->vortex * (gamma[n - 1] - gamma[0]) * g.length[n - 1];
            const double q_te = 0.5 * (gamma[n - 1] - gamma[0]);
            const cd s = base->downstream;
            const double outflow = q_te * q_te * (s * std::conj(g.normal[n - 1])).real() * g.length[n - 1];
            lift = 2.0 * outflow * (s.imag() * std::cos(a) - s.real() * std::sin(a));
        }
        lift -= 2.0 * speed * around;
        f.sigma = Samples();
        f.gamma = gamma.cwiseAbs().maxCoeff();
        f.alpha_deg = alpha_deg;
        f.chord = whole.x.maxCoeff() - whole.x.minCoeff();
        f.circulation = 0.5 * lift;
        flows.push_back(std::move(f));
    }
    return flows;
}

Samples PanelFlow::cp() const { return 1.0 - q.square(); }

double PanelFlow::cl() const { return 2.0 * circulation / std::max(chord, 1e-12); }

double PanelFlow::cm(double x_ref) const {
    const Normals n = panel_normals(x, y);
    const Eigen::Index panels = q.size();
    const Samples dxn = x.segment(1, panels) - x.head(panels);
    const Samples dyn = y.segment(1, panels) - y.head(panels);
    const Samples length = dxn.binaryExpr(dyn, [](double a, double b) { return std::hypot(a, b); });
    const double xr = x.minCoeff() + x_ref * chord;
    const Samples c = cp();
    const Samples fx = -c * n.nx * length;
    const Samples fy = -c * n.ny * length;
    return (mid_y * fx - (mid_x - xr) * fy).sum() / std::max(chord * chord, 1e-12);
}

PanelFlow::ArcLength PanelFlow::arc_length() const {
    const Eigen::Index panels = q.size();
    ArcLength out{Samples(panels), 0.0};
    double s = 0.0;
    for (Eigen::Index k = 0; k < panels; ++k) {
        const double step = std::hypot(x[k + 1] - x[k], y[k + 1] - y[k]);
        out.mid[k] = 0.5 * (s + (s + step));
        s += step;
    }
    out.total = s;
    return out;
}

double PanelFlow::te_gap() const {
    const Eigen::Index m = x.size();
    if (argmin(x.matrix()) == 0) return 0.0;
    return m > 2 ? std::abs(y[0] - y[m - 2]) : std::abs(y[0] - y[m - 1]);
}

Mask PanelFlow::reliable(double guard) const {
    const Eigen::Index panels = q.size(), m = y.size();
    Mask out(size_t(panels), true);
    double gap = std::abs(y[0] - y[m - 1]);
    if (m > 2) gap = std::max(gap, std::abs(y[0] - y[m - 2]));
    if (gap < THIN_TE_GAP * chord) {
        const double limit = x.maxCoeff() - guard * chord;
        for (Eigen::Index i = 0; i < panels; ++i)
            if (!(mid_x[i] < limit)) out[size_t(i)] = false;
    }
    return out;
}

}  // namespace halvane::qspec_panel
