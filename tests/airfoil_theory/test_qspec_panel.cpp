#include <gtest/gtest.h>

#include <optional>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "airfoil/database.h"
#include "common/dense_solver.h"
#include "airfoil_theory/lighthill_design.h"
#include "airfoil_theory/qspec_panel.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "airfoil_theory/theodorsen_solver.h"
#include "common/numeric.h"
#include "inverse_test_contours.h"
#include "mapped_circle_flows.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::qspec_panel;
using halvane::testing::MappedCircle;
using cd = std::complex<double>;

namespace {

constexpr double kPi = std::numbers::pi;

// The closed polygon of `nodes` points at equal steps of the circle angle
// from the trailing edge, the first point repeated at the end.
Contour polygon(const MappedCircle& m, int nodes) {
    Samples x, y;
    m.contour(nodes, x, y);
    Contour c{Samples(nodes + 1), Samples(nodes + 1)};
    c.x << x, x[0];
    c.y << y, y[0];
    return c;
}

// Largest |q - exact| over the panels of a polygon whose nodes lie at equal
// steps of the circle angle from the trailing edge; each midpoint is taken
// at the mean angle of its nodes. The speed at a trailing edge of finite
// angle falls to zero as a power law within a few panels of it, which no
// panel method follows: the panels within 0.1 rad of circle angle of the
// trailing edge are left out.
double largest_speed_error(const MappedCircle& m, int nodes, double alpha_deg) {
    const Contour c = polygon(m, nodes);
    const PanelFlow f = solve(c.x, c.y, alpha_deg);
    double worst = 0.0;
    for (int i = 0; i < nodes; ++i) {
        const double from_te = 2 * kPi * (i + 0.5) / nodes;
        if (m.n < 2.0 && std::min(from_te, 2 * kPi - from_te) < 0.1) continue;
        worst = std::max(worst, std::abs(std::abs(f.q[i]) - m.speed(m.omega_te + from_te, radians(alpha_deg))));
    }
    return worst;
}

Contour naca(const std::string& code, int n = 201) {
    const theodorsen::Contour c = theodorsen::naca4(code, n);
    return Contour{c.x, c.y};
}

}  // namespace

TEST(QspecPanelContour, CosineGrid) {
    const Samples g140 = detail::cosine_grid(140);
    ASSERT_EQ(g140.size(), 133);
    const Eigen::VectorXd theta = linspace(0.0, kPi, 140);
    std::vector<int> kept;
    for (int i = 0, k = 0; i < 140; ++i)
        if (k < g140.size() && g140[k] == 0.5 * (1 - std::cos(theta[i]))) {
            kept.push_back(i);
            ++k;
        }
    ASSERT_EQ(kept.size(), 133u);
    for (const int dropped : {1, 3, 5, 134, 136, 137, 138})
        EXPECT_EQ(std::count(kept.begin(), kept.end(), dropped), 0) << dropped;
    EXPECT_EXACT(g140[0], 0.0);
    EXPECT_EXACT(g140[132], 1.0);
    EXPECT_EQ(detail::cosine_grid(110).size(), 105);
    EXPECT_EQ(detail::cosine_grid(140, 0.0).size(), 140);
}

TEST(QspecPanelContour, Resample) {
    const Contour n12 = naca("2412", 161);
    const Contour r = resample(n12.x, n12.y);
    ASSERT_EQ(r.x.size(), 265);
    EXPECT_EQ(resample(n12.x, n12.y, 110).x.size(), 209);
    EXPECT_EQ(resample(n12.x, n12.y, 50, 0.0).x.size(), 99);
    EXPECT_EXACT(r.x[0], 1.0);
    EXPECT_EXACT(r.x[132], 0.0);
    EXPECT_EXACT(r.x[264], 1.0);
    EXPECT_GT(r.y[60], r.y[200]);  // upper surface first
    // Sharp trailing edge: the ends coincide. The resampled contour stays on
    // the original one.
    EXPECT_NEAR(r.y[0], r.y[264], 1e-15);
    const Contour dense = naca("2412", 4001);
    for (int i = 10; i < 255; i += 7) {
        const bool upper = i < 132;
        Eigen::VectorXd xs(2000), ys(2000);
        for (int k = 0; k < 2000; ++k) {
            const int j = upper ? 2000 - k : 2000 + k;
            xs[k] = dense.x[j];
            ys[k] = dense.y[j];
        }
        EXPECT_NEAR(r.y[i], interp(r.x[i], xs, ys), 5e-5) << i;
    }

    // Any starting point, either direction, closed or not: the same contour.
    const Eigen::Index n = n12.x.size() - 1;  // drop the repeated trailing edge
    Samples sx(n), sy(n);
    for (Eigen::Index k = 0; k < n; ++k) {
        sx[k] = n12.x[(k + 40) % n];
        sy[k] = n12.y[(k + 40) % n];
    }
    const Contour shifted = resample(sx.reverse(), sy.reverse());
    EXPECT_LT((shifted.y - r.y).abs().maxCoeff(), 1e-15);

    // Scaled and moved: y divided by the chord, not shifted.
    const Contour moved = normalize(n12.x * 20.0 + 10.0, n12.y * 20.0 + 2.0);
    EXPECT_EXACT(moved.x.minCoeff(), 0.0);
    EXPECT_NEAR(moved.y[argmin(moved.x.matrix())], 0.1, 1e-15);

    // Open trailing edge with both points at the largest x: kept as it is.
    const theodorsen::Contour blunt = theodorsen::naca4("0012", 121, false);
    Samples bx = blunt.x, by = blunt.y;
    bx[0] = bx[bx.size() - 1] = bx.maxCoeff();
    const Contour open = resample(bx, by);
    EXPECT_NEAR(open.y[0] - open.y[open.y.size() - 1], (by[0] - by[by.size() - 1]) / (bx.maxCoeff() - bx.minCoeff()), 1e-15);
    // Its two end points 3e-5 chords apart in x, either one behind: the gap
    // stays (neither surface is drawn across the base to the other's end),
    // and with it the lift.
    const double gap = (by[0] - by[by.size() - 1]) / (bx.maxCoeff() - bx.minCoeff());
    const double cl_open = solve(open.x, open.y, 2.0).cl();
    for (const double skew : {3e-5, -3e-5}) {
        Samples kx = bx;
        kx[0] -= skew;
        kx[kx.size() - 1] += skew;
        const Contour k = resample(kx, by);
        EXPECT_NEAR(k.y[0] - k.y[k.y.size() - 1], gap, 2e-5) << skew;
        EXPECT_NEAR(solve(k.x, k.y, 2.0).cl(), cl_open, 0.01 * cl_open) << skew;
    }

    // Eight points closed: accepted and continued with seven.
    Samples ox(8), oy(8);
    ox << 1.0, 0.6, 0.2, 0.0, 0.2, 0.6, 0.9, 1.0;
    oy << 0.0, 0.05, 0.06, 0.0, -0.05, -0.04, -0.01, 0.0;
    EXPECT_EQ(normalize(ox, oy).x.size(), 7);
    using halvane::testing::error_message;
    EXPECT_EQ(error_message<InvalidValue>([&] { normalize(ox.head(7), oy.head(7)); }), "翼型の座標が足りません");
    EXPECT_EQ(error_message<InvalidValue>([&] { normalize(ox, oy.head(7)); }), "翼型の座標が足りません");
    EXPECT_EQ(error_message<InvalidValue>([&] { normalize(Samples::Ones(9), Samples::Zero(9)); }), "翼弦が 0 です");
    // The leading edge right after the trailing edge cannot be split.
    Samples lx(9), ly(9);
    lx << 1.0, 0.0, 0.2, 0.4, 0.6, 0.8, 0.7, 0.5, 0.3;
    ly << 0.0, 0.0, -0.05, -0.05, -0.03, -0.01, 0.02, 0.04, 0.05;
    EXPECT_EQ(error_message<InvalidValue>([&] { resample(lx, ly); }), "上下面に分けられません");
}

// Catalogue files whose surfaces both end steeply at the base (trainer60:
// slopes 1.0 and 1.3 into a 0.67 % base; the flap of ah81k144wf: a rounded
// upper corner over a 0.4 % base, its lower end 0.0011 chords ahead). The
// gap stays as the file has it, and trainer60's lift is XFOIL 6.99's
// (inviscid, 200 to 400 panels: 0.1966 to 0.1971). Drawn across the base,
// they gave -0.17 and 0.23 (ah81k144wf: XFOIL 0.53 to 0.70 by paneling).
TEST(QspecPanelContour, ResampleKeepsTheBaseOfCatalogueFiles) {
    struct FileCase {
        const char* file;
        double gap;       // of the file's ends, chords
        std::optional<double> xfoil_cl;  // none where XFOIL's own lift does not settle
    };
    for (const FileCase& f : {FileCase{"trainer60.dat", 0.006684, 0.1969},
                              FileCase{"ah81k144wfKlappe.dat", 0.00391, std::nullopt}}) {
        SCOPED_TRACE(f.file);
        HALVANE_NEED_AIRFOIL_DATA(f.file);
        const Eigen::MatrixX2d pts =
            halvane::database::parse_dat(halvane::testing::airfoil_data_dir() / f.file, true).coordinates;
        const Contour k = resample(pts.col(0).array(), pts.col(1).array(), 110);
        EXPECT_NEAR(k.y[0] - k.y[k.y.size() - 1], f.gap, 2e-4);
        if (f.xfoil_cl) {
            EXPECT_NEAR(solve(k.x, k.y, 2.0).cl(), *f.xfoil_cl, 0.01 * *f.xfoil_cl);
        }
    }
}

TEST(QspecPanelInfluence, SinglePanelCoefficients) {
    Samples x(2), y(2);
    x << 0.0, 1.0;
    y << 0.0, 0.0;
    Samples px(3), py(3);
    px << 0.5, 0.5, 0.5;
    py << 0.5, -0.5, 0.0;
    const Influence in = influence(x, y, px, py);
    EXPECT_LT(std::abs(in.source(0, 0) - cd(0.0, -0.25)), 1e-15);
    EXPECT_LT(std::abs(in.vortex(0, 0) - cd(-0.25, 0.0)), 1e-15);
    EXPECT_LT(std::abs(in.source(1, 0) - cd(0.0, 0.25)), 1e-15);
    EXPECT_LT(std::abs(in.vortex(1, 0) - cd(0.25, 0.0)), 1e-15);
    // Own midpoint with self_diagonal: the limit from the left-hand side,
    // whatever the sign of the zero.
    const Influence own = influence(x, y, (Samples(1) << 0.5).finished(), (Samples(1) << -0.0).finished(), true);
    EXPECT_EXACT(own.source(0, 0), cd(0.0, -0.5));
    EXPECT_EXACT(own.vortex(0, 0), cd(-0.5, 0.0));
    const LinearVortexInfluence lv = linear_vortex_influence(x, y, px, py);
    EXPECT_NEAR(lv.start(0, 0).real(), -0.125, 1e-15);
    EXPECT_NEAR(lv.start(0, 0).imag(), -0.034155, 1e-6);
    EXPECT_NEAR(lv.end(0, 0).imag(), 0.034155, 1e-6);
    EXPECT_LT((lv.start + lv.end - influence(x, y, px, py).vortex).cwiseAbs().maxCoeff(), 1e-15);
    // Normal part at the own midpoint: +1/(2 pi) and -1/(2 pi) along the left normal.
    EXPECT_NEAR(-lv.start(2, 0).imag(), 1 / (2 * kPi), 1e-15);
    EXPECT_NEAR(-lv.end(2, 0).imag(), -1 / (2 * kPi), 1e-15);
    // More points than panels: only the first diagonal entry is replaced.
    const Influence diagonal = influence(x, y, px, py, true);
    EXPECT_EXACT(diagonal.source(0, 0), cd(0.0, -0.5));
    EXPECT_EXACT(diagonal.source(1, 0), in.source(1, 0));
}

TEST(QspecPanelInfluence, NormalsAndClosing) {
    Samples sx(5), sy(5);
    sx << 0.0, 1.0, 1.0, 0.0, 0.0;
    sy << 0.0, 0.0, 1.0, 1.0, 0.0;  // counter-clockwise square
    const PanelGeometry ccw = panel_geometry(sx, sy);
    EXPECT_TRUE(ccw.counter_clockwise);
    EXPECT_LT(std::abs(ccw.normal[0] - cd(0.0, -1.0)), 1e-15);  // bottom side points down
    const PanelGeometry cw = panel_geometry(sx.reverse(), sy.reverse());
    EXPECT_FALSE(cw.counter_clockwise);
    EXPECT_LT(std::abs(cw.normal[0] - cd(-1.0, 0.0)), 1e-15);  // left side points left
    const Samples flat_x = Samples::LinSpaced(3, 0.0, 1.0), flat_y = Samples::Zero(3);
    const PanelGeometry flat = panel_geometry(flat_x, flat_y);
    EXPECT_FALSE(flat.counter_clockwise);
    EXPECT_LT(std::abs(flat.normal[0] - cd(0.0, 1.0)), 1e-15);

    const Normals closed = node_normals(sx, sy);
    ASSERT_EQ(closed.nx.size(), 5);
    EXPECT_EXACT(closed.nx[0], closed.nx[4]);
    EXPECT_EXACT(closed.ny[0], closed.ny[4]);
    EXPECT_NEAR(closed.nx[0], -std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(closed.ny[0], -std::sqrt(0.5), 1e-15);
    // Open contour with a gap: the first node takes its panel's normal alone.
    Samples ox(4), oy(4);
    ox << 1.0, 0.0, 0.0, 1.0;
    oy << 0.1, 0.1, -0.1, -0.1;
    const Normals open = node_normals(ox, oy);
    ASSERT_EQ(open.nx.size(), 4);
    EXPECT_NEAR(open.ny[0], 1.0, 1e-15);
    EXPECT_NEAR(open.nx[3], std::sqrt(0.5), 1e-15);  // tilted towards the gap segment
    // A knife edge whose two panels are opposite.
    Samples kx(3), ky(3);
    kx << 1.0, 0.0, 1.0;
    ky << 0.0, 0.0, 0.0;
    EXPECT_EXACT(node_normals(kx, ky).nx[0], 0.0);

    Samples ex(4), ey(4);
    ex << 0.0, 1.0, 0.5, 1e-11;
    ey << 0.0, 0.0, 1.0, 0.0;
    EXPECT_EQ(detail::close(ex, ey).x.size(), 4);
    ex[3] = 1e-10;
    EXPECT_EQ(detail::close(ex, ey).x.size(), 4);
    ex[3] = 2e-10;
    EXPECT_EQ(detail::close(ex, ey).x.size(), 5);
    ex[3] = 1e-11;
    EXPECT_EQ(node_normals(ex, ey).nx.size(), 4);
}

// A circle at zero incidence: q = 2 sin(theta), with second-order convergence.
TEST(QspecPanelSolve, CircleAndEllipseAgainstExactFlow) {
    double previous = 0.0;
    for (const int nodes : {40, 80, 160}) {
        const Samples theta = 2 * kPi * Samples::LinSpaced(nodes + 1, 0, nodes) / nodes;
        const PanelFlow f = solve(theta.cos(), theta.sin());
        double worst = 0.0;
        for (int i = 0; i < nodes; ++i)
            worst = std::max(worst, std::abs(f.q[i] - 2 * std::sin(2 * kPi * (i + 0.5) / nodes)));
        if (previous > 0.0) {
            EXPECT_LT(worst, 0.3 * previous) << nodes;
        }
        previous = worst;
        EXPECT_NEAR(f.cl(), 0.0, 1e-10);
    }
    EXPECT_LT(previous, 1e-3);

    // An ellipse of thickness ratio 0.2 at 5 degrees with the Kutta point at
    // its rear end, and a Kármán–Trefftz section at 4 degrees.
    for (const auto& [m, alpha] : {std::pair{MappedCircle::ellipse(std::sqrt(1.5)), 5.0},
                                   std::pair{halvane::testing::test_karman_trefftz(), 4.0}}) {
        const double peak = 2.5;
        const double coarse = largest_speed_error(m, 100, alpha);
        const double fine = largest_speed_error(m, 400, alpha);
        EXPECT_LT(fine, 0.01 * peak);
        EXPECT_LT(fine, 0.5 * coarse);
        const Contour c = polygon(m, 400);
        EXPECT_NEAR(solve(c.x, c.y, alpha).cl(), m.cl(radians(alpha)), 2e-4 * m.cl(radians(alpha)));
    }
}

// A cusped Joukowski section: the two panels at the trailing edge lie on each
// other. Lift against the Kutta-Joukowski value of the exact flow, on the
// polygon of the map and on the resampled contour the design window uses,
// with the speeds away from the edge.
TEST(QspecPanelSolve, CuspedJoukowskiSectionAgainstExactFlow) {
    const MappedCircle m = MappedCircle::karman_trefftz(2.0, {-0.1, 0.04});
    const int nodes = 400;
    const Contour c = polygon(m, nodes);
    const Contour r = resample(c.x, c.y, 110);
    for (const double alpha : {-2.0, 2.0, 6.0}) {
        // Tolerances relative to the lift at 2 degrees above zero lift.
        const double exact = m.cl(radians(alpha));
        const double scale = m.cl(radians(2.0) + m.omega_te);
        EXPECT_NEAR(solve(c.x, c.y, alpha).cl(), exact, 1e-3 * scale) << alpha;
        // The resampled outline is an interpolation: its zero-lift angle
        // may move by a few hundredths of a degree.
        EXPECT_NEAR(solve(r.x, r.y, alpha).cl(), exact, 0.03 * scale) << alpha;
        const PanelFlow f = solve(c.x, c.y, alpha);
        for (int i = 0; i < nodes; ++i) {
            const double from_te = 2 * kPi * (i + 0.5) / nodes;
            if (std::min(from_te, 2 * kPi - from_te) < 0.1) continue;
            EXPECT_NEAR(std::abs(f.q[i]), m.speed(m.omega_te + from_te, radians(alpha)), 0.01) << alpha << " " << i;
        }
    }
    // Several angles on one factorisation, each in its place against the
    // exact flow; a non-finite angle among them is refused.
    const std::vector<double> angles = {6.0, -2.0, 2.0};
    const std::vector<PanelFlow> flows = solve_angles(c.x, c.y, angles);
    ASSERT_EQ(flows.size(), angles.size());
    for (size_t k = 0; k < angles.size(); ++k) {
        EXPECT_EXACT(flows[k].alpha_deg, angles[k]);
        EXPECT_NEAR(flows[k].cl(), m.cl(radians(angles[k])), 1e-3 * m.cl(radians(2.0) + m.omega_te)) << angles[k];
        EXPECT_NEAR(std::abs(flows[k].q[nodes / 4]), m.speed(m.omega_te + 2 * kPi * (nodes / 4 + 0.5) / nodes,
                                                             radians(angles[k])),
                    0.01)
            << angles[k];
    }
    EXPECT_THROW(solve_angles(c.x, c.y, {2.0, std::numeric_limits<double>::quiet_NaN()}), InvalidValue);
    // Just above the cusp threshold the plain scheme still holds.
    const MappedCircle sharp = MappedCircle::karman_trefftz(1.985, {-0.1, 0.04});
    const Contour p = polygon(sharp, 400);
    EXPECT_NEAR(solve(p.x, p.y, 2.0).cl(), sharp.cl(radians(2.0)), 1e-3 * sharp.cl(radians(2.0)));
}

// Lighthill's section of the inverse-design page (ln q0 = -0.1 cos 2θ -
// 0.025 sin 3θ + 0.015 cos 4θ), pointed at both ends, as its design lists it
// on 720 and on 1440 angles and with its first point repeated, against the
// lift of the map in closed form. Round the needle nose the speed grows
// without bound, and the two samples either side of each end lie 1.5e-8
// (720) and 1.9e-9 (1440) of the chord apart. The pressures integrated over
// the panels gave 0.266 and 0.155 at 4 and 8 degrees on the 720 points
// (exact 0.453 and 0.904), -0.78 and -2.28 with the first point repeated,
// and 2 to 3 % high with the two nose samples made one; the lift of the
// circulation was 2 % low on the 1440 points while the samples either side of
// the nose stayed two nodes.
TEST(QspecPanelSolve, LighthillSectionPointedAtBothEnds) {
    const std::vector<double> angles = {4.0, 8.0};
    for (const int grid : {720, 1440}) {
        const halvane::testing::LighthillMap map({{2, -0.1, 0.0}, {3, 0.0, -0.025}, {4, 0.015, 0.0}}, 100 * grid);
        const lighthill_design::DesignResult d = lighthill_design::run_design(
            {{"harmonics", Json::parse("[[2, -0.1, 0.0], [3, 0.0, -0.025], [4, 0.015, 0.0]]")}, {"n_grid", grid}});
        const Eigen::Index m = d.x_chord.size();
        ASSERT_EQ(m, grid);
        Contour repeated{Samples(m + 1), Samples(m + 1)};
        repeated.x << d.x_chord, d.x_chord[0];
        repeated.y << d.y_chord, d.y_chord[0];
        for (const auto& [listing, c] : {std::pair{"as given", Contour{d.x_chord, d.y_chord}},
                                         std::pair{"first point repeated", repeated}}) {
            const std::vector<PanelFlow> flows = solve_angles(c.x, c.y, angles);
            for (size_t k = 0; k < angles.size(); ++k) {
                const double exact = map.cl(angles[k]);
                EXPECT_NEAR(flows[k].cl(), exact, 1e-3 * exact) << grid << " points, " << listing << ", " << angles[k];
            }
            // One panel a pair of neighbouring points, as given.
            EXPECT_EQ(flows[0].q.size(), m) << grid << " points, " << listing;
        }
    }
}

// The trailing-edge forms against exact flows and limiting cases.
TEST(QspecPanelSolve, TrailingEdgeForms) {
    // A thin closed edge (a Kármán–Trefftz section of 4 degrees edge angle)
    // resampled as the design window does: the lift of the exact flow within
    // the shift of the interpolated outline, and no speed spike at the edge.
    const MappedCircle thin = MappedCircle::karman_trefftz(2.0 - 4.0 / 180.0, {-0.1, 0.04});
    const Contour outline = polygon(thin, 400);
    const Contour r = resample(outline.x, outline.y, 110);
    for (const double alpha : {0.0, 4.0, 8.0}) {
        const PanelFlow f = solve(r.x, r.y, alpha);
        const double exact = thin.cl(radians(alpha));
        EXPECT_NEAR(f.cl(), exact, 2e-3 * exact) << alpha;
        for (Eigen::Index i = 0; i < f.q.size(); ++i)
            if (f.mid_x[i] > 0.95) {
                EXPECT_LT(std::abs(f.q[i]), 1.2) << alpha << " " << i;
            }
    }

    // A sharp edge given once, the contour running on to it, is the same
    // closed contour as with the point repeated.
    const Contour sharp = naca("2412", 121);
    const Eigen::Index m = sharp.x.size();
    const PanelFlow repeated = solve(sharp.x, sharp.y, 4.0);
    const PanelFlow once = solve(sharp.x.head(m - 1), sharp.y.head(m - 1), 4.0);
    EXPECT_EQ(once.x.size(), m);
    EXPECT_NEAR(once.cl(), repeated.cl(), 1e-10);
    EXPECT_LT((once.q - repeated.q).abs().maxCoeff(), 1e-10);

    // A blunt edge: a symmetric section opened by shearing each surface by
    // ±gap/2 · x has no lift at zero incidence, and its lift at 4 degrees
    // tends to that of the sharp section as the gap closes.
    const Contour symmetric = naca("0012", 121);
    const double sharp_cl = solve(symmetric.x, symmetric.y, 4.0).cl();
    double previous = 1.0;
    for (const double gap : {0.01, 0.001, 0.0001}) {
        Samples y = symmetric.y;
        for (Eigen::Index k = 0; k < m; ++k) y[k] += (2 * k < m ? 0.5 : -0.5) * gap * symmetric.x[k];
        EXPECT_NEAR(solve(symmetric.x, y, 0.0).cl(), 0.0, 1e-10) << gap;
        const double miss = std::abs(solve(symmetric.x, y, 4.0).cl() - sharp_cl);
        EXPECT_LT(miss, 0.2 * previous) << gap;
        previous = miss;
    }
}

// A sharp edge given once is the same closed contour whichever way the rows
// run: listed the other way round, the contour starts on the surface next to
// the edge and runs on to it, and the segment from the edge back to the first
// row is a panel of that surface, not the base of an open edge (read as a
// base, NACA 0012 on 41 points gave c_l 0.524 at 4 degrees against 0.483).
// The panel checks of the mapping methods solve such contours: a slanted base
// closed across x leaves the lower surface short of the upper one's end.
TEST(QspecPanelSolve, SharpEdgeGivenOnceInEitherListing) {
    struct Case {
        const char* code;
        int points;
    };
    for (const Case& k : {Case{"0012", 41}, Case{"0012", 121}, Case{"2412", 41}, Case{"4412", 121}, Case{"6409", 41}}) {
        const Contour sharp = naca(k.code, k.points);
        const Eigen::Index m = sharp.x.size();
        const Samples x = sharp.x.head(m - 1), y = sharp.y.head(m - 1);
        for (const double alpha : {0.0, 4.0}) {
            const PanelFlow repeated = solve(sharp.x, sharp.y, alpha);
            const PanelFlow back = solve(x.reverse().eval(), y.reverse().eval(), alpha);
            EXPECT_EQ(back.x.size(), m) << k.code << " " << k.points;
            EXPECT_NEAR(back.cl(), repeated.cl(), 1e-9) << k.code << " " << k.points << " " << alpha;
            EXPECT_NEAR(back.cm(), repeated.cm(), 1e-9) << k.code << " " << k.points << " " << alpha;
            // The mirror image at the opposite angle, listed as the original.
            const PanelFlow mirror = solve(x, -y, -alpha);
            EXPECT_NEAR(mirror.cl(), -repeated.cl(), 1e-9) << k.code << " " << k.points << " " << alpha;
        }
    }
}

// NACA 0012 at 5 degrees: c_l near 0.60, converging on a plain cosine grid to
// the value of the conformal map, and the same for the reversed point order.
TEST(QspecPanelSolve, Naca0012LiftConvergesAndOrderDoesNotMatter) {
    const Contour dense = naca("0012", 801);
    theodorsen::SolveOptions options;
    options.n = 1024;
    const double reference = theodorsen::solve_airfoil(dense.x, dense.y, options).cl(radians(5.0));
    EXPECT_NEAR(reference, 0.603, 0.001);
    double previous = 1.0;
    for (const double points : {40.0, 80.0, 160.0, 320.0}) {
        const Contour r = resample(dense.x, dense.y, points, 0.0);
        const double miss = std::abs(solve(r.x, r.y, 5.0).cl() - reference);
        EXPECT_LT(miss, 0.5 * previous) << points;
        previous = miss;
    }
    EXPECT_LT(previous, 5e-5);
    // The contour of the design dialog, thinned before the trailing edge.
    const Contour r = resample(dense.x, dense.y, 110);
    const PanelFlow f = solve(r.x, r.y, 5.0);
    EXPECT_NEAR(f.cl(), 0.60, 0.005);
    // The same system in the other order, to the rounding of a system whose
    // condition number is of order 1e5.
    const PanelFlow back = solve(r.x.reverse(), r.y.reverse(), 5.0);
    EXPECT_NEAR(back.cl(), f.cl(), 1e-10);
    EXPECT_NEAR(back.cm(), f.cm(), 1e-10);
    EXPECT_LT((back.q.reverse() + f.q).abs().maxCoeff(), 1e-10);
}

TEST(QspecPanelSolve, RecordAndEdgeCases) {
    // A sharp trailing edge: the resampled ends coincide and the contour counts
    // as closed; symmetric flow at zero incidence.
    const Contour r = resample(naca("0012").x, naca("0012").y, 60);
    const PanelFlow f = solve(r.x, r.y);
    const Eigen::Index n = r.x.size();
    EXPECT_EQ(f.x.size(), n);
    EXPECT_EQ(f.q.size(), n - 1);
    EXPECT_EQ(f.q_node.size(), n);
    EXPECT_EQ(f.sigma.size(), 0);
    EXPECT_GE(f.gamma, 0.0);
    EXPECT_NEAR(f.cl(), 0.0, 1e-10);
    EXPECT_NEAR(f.cm(), 0.0, 1e-10);
    for (Eigen::Index i = 0; i + 1 < n; ++i) EXPECT_NEAR(f.q[i], -f.q[n - 2 - i], 1e-10);
    EXPECT_GT(f.q[20], 0.0);
    EXPECT_LT(f.q[n - 21], 0.0);
    // An open trailing edge gains the closing panel.
    Samples gx = r.x, gy = r.y;
    gy[0] += 0.00125;
    gy[n - 1] -= 0.00125;
    const PanelFlow open = solve(gx, gy);
    EXPECT_EQ(open.x.size(), n + 1);
    EXPECT_EQ(open.q.size(), n);
    EXPECT_NEAR(open.te_gap(), 0.0025, 1e-15);
    // Cambered at zero incidence: lift up, nose-down moment.
    const Contour k = resample(naca("4412").x, naca("4412").y, 60);
    const PanelFlow cambered = solve(k.x, k.y);
    EXPECT_GT(cambered.cl(), 0.3);
    EXPECT_LT(cambered.cm(), -0.05);
    // Twice the stream speed.
    const PanelFlow fast = solve(k.x, k.y, 0.0, 2.0);
    EXPECT_LT((fast.q - 2.0 * cambered.q).abs().maxCoeff(), 1e-12);
    EXPECT_NEAR(fast.cl(), 4.0 * cambered.cl(), 1e-10);
    const PanelFlow::ArcLength s = cambered.arc_length();
    EXPECT_EQ(s.mid.size(), cambered.q.size());
    EXPECT_GT(s.total, 2.0);
    EXPECT_NEAR(s.mid[0], 0.5 * std::hypot(k.x[1] - k.x[0], k.y[1] - k.y[0]), 1e-15);

    // A row given twice is one node: the same flow, with a panel of no length
    // between the two (which gave NaN speeds and a NaN lift).
    const Contour once = naca("2412", 121);
    const Eigen::Index rows = once.x.size();
    for (const Eigen::Index doubled : {Eigen::Index(1), Eigen::Index(30), rows / 2}) {
        Contour twice{Samples(rows + 1), Samples(rows + 1)};
        twice.x << once.x.head(doubled + 1), once.x.tail(rows - doubled);
        twice.y << once.y.head(doubled + 1), once.y.tail(rows - doubled);
        const PanelFlow a = solve(once.x, once.y, 4.0), b = solve(twice.x, twice.y, 4.0);
        EXPECT_EQ(b.q.size(), a.q.size() + 1) << doubled;
        EXPECT_NEAR(b.cl(), a.cl(), 1e-12) << doubled;
        EXPECT_NEAR(b.q[doubled], b.q_node[doubled], 1e-12) << doubled;
    }

    // Panel count: 8 panels after closing are enough, 7 are not.
    Samples ox(8), oy(8);
    ox << 1.0, 0.6, 0.2, 0.0, 0.2, 0.6, 0.9, 0.95;
    oy << 0.0, 0.05, 0.06, 0.0, -0.05, -0.04, -0.01, -0.005;
    EXPECT_EQ(solve(ox, oy).q.size(), 8);
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { solve(ox.head(7), oy.head(7)); }),
              "パネルが足りません");

    // Trusted panels: all when the trailing edge is thick enough, otherwise
    // not those within 2 % of the chord of the rearmost node.
    const Mask trusted = f.reliable();
    for (Eigen::Index i = 0; i + 1 < n; ++i) EXPECT_EQ(trusted[size_t(i)], f.mid_x[i] < 1.0 - 0.02) << i;
    const Mask thick = open.reliable();
    EXPECT_TRUE(std::all_of(thick.begin(), thick.end(), [](bool b) { return b; }));
}

TEST(QspecPanelSolve, NonFiniteInputIsRefusedNotSolved) {
    // A NaN stream used to come back as a flow of NaN speeds and a NaN lift,
    // with nothing to tell it from a result; a NaN point as a NaN contour from
    // the resampling; y shorter than x as a read past its end.
    const Contour r = resample(naca("2412").x, naca("2412").y, 40);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        Eigen::Index node;  // -1: the contour stays as it is
        double value;
        bool in_x;
        double alpha;
        double speed;
        const char* message;
    };
    const Case cases[] = {
        {"NaN ordinate", 10, nan, false, 2.0, 1.0, "座標に有限でない値があります"},
        {"infinite abscissa", 25, inf, true, 2.0, 1.0, "座標に有限でない値があります"},
        {"NaN angle", -1, 0.0, false, nan, 1.0, "有限の数値にしてください"},
        {"infinite angle", -1, 0.0, false, -inf, 1.0, "有限の数値にしてください"},
        {"NaN stream speed", -1, 0.0, false, 2.0, nan, "有限の数値にしてください"},
    };
    for (const Case& c : cases) {
        Samples x = r.x, y = r.y;
        if (c.node >= 0) (c.in_x ? x : y)[c.node] = c.value;
        if (c.node >= 0)
            EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { resample(x, y, 40); }), c.message)
                << c.what;
        else
            EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { solve(x, y, c.alpha, c.speed); }),
                      c.message)
                << c.what;
    }
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { solve(r.x, r.y.head(r.y.size() - 1)); }),
              "翼型の座標が足りません");
}
