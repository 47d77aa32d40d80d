// The far-field form of the panel kernels against their closed forms: per
// entry over panel shapes, distances and directions, continuity across the
// switching distance, and its effect on whole solutions (a refined sphere
// against the exact potential flow; a lifting wing with the closed forms).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "panel/panel_method.h"
#include "panel/suscap_influence.h"
#include "panel/suscap_solver.h"
#include "panel/suscap_test_bodies.h"

namespace halvane::suscap {
namespace {

using Shape = testing::PanelShape;

PanelSet panel_of(const Shape& s) {
    Points nodes(4, 3);
    for (int k = 0; k < 4; ++k) nodes.row(k) = s.corners[static_cast<size_t>(k)].transpose();
    Quads q(1, 4);
    q.row(0) << 0, 1, 2, (s.corners[3] - s.corners[2]).norm() == 0.0 ? 2 : 3;
    return PanelSet(nodes, q);
}

// Largest error of each output of one panel over directions at R = ratio·d
// from the panel's area centroid, each relative to the size of its monopole
// term at that distance (A/R for b, A/R² for c and ∇b, A/R³ for ∇c).
struct Errors {
    double c = 0, b = 0, cg = 0, bg = 0;
    double worst() const { return std::max({c, b, cg, bg}); }
};

// `rule` is the switching distance of the rows under test (2: the far form
// wherever it can be).
Errors far_errors(const PanelSet& s, double ratio, int directions, double rule = 2.0) {
    const InfluenceRows exact(s);
    const InfluenceRows far(s, rule);
    const Corners& f = s.flat_corners();
    double diam = 0.0;
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) diam = std::max(diam, norm3(corner_of(f, 0, i) - corner_of(f, 0, j)));
    }
    // Area and centroid of the flat panel from its two triangles on the
    // diagonal 0-2 (apart from the kernel's own sums over the edges).
    const Vec3 q0 = corner_of(f, 0, 0), q1 = corner_of(f, 0, 1), q2 = corner_of(f, 0, 2), q3 = corner_of(f, 0, 3);
    const double a1 = 0.5 * norm3(cross3(q1 - q0, q2 - q0)), a2 = 0.5 * norm3(cross3(q2 - q0, q3 - q0));
    const Vec3 cen = (a1 * (q0 + q1 + q2) + a2 * (q0 + q2 + q3)) / (3.0 * (a1 + a2));
    const double A = a1 + a2;
    const double R = ratio * diam;
    Errors e;
    std::mt19937 rng(7);
    std::normal_distribution<double> g;
    for (int t = 0; t < directions; ++t) {
        Vec3 dir(g(rng), g(rng), g(rng));
        dir /= dir.norm();
        const Vec3 P = cen + R * dir;
        double ce, be, cx[3], bx[3], cf, bf, cy[3], by[3];
        InfluenceRows::Out o1{&ce, &be, {&cx[0], &cx[1], &cx[2]}, {&bx[0], &bx[1], &bx[2]}};
        InfluenceRows::Out o2{&cf, &bf, {&cy[0], &cy[1], &cy[2]}, {&by[0], &by[1], &by[2]}};
        exact.eval(P, o1);
        far.eval(P, o2);
        const double s1 = A / R / TWO_PI, s2 = s1 / R, s3 = s2 / R;
        e.c = std::max(e.c, std::abs(cf - ce) / s2);
        e.b = std::max(e.b, std::abs(bf - be) / s1);
        for (int d = 0; d < 3; ++d) {
            e.cg = std::max(e.cg, std::abs(cy[d] - cx[d]) / s3);
            e.bg = std::max(e.bg, std::abs(by[d] - bx[d]) / s2);
        }
    }
    return e;
}

struct Answer {
    double CL;
    VectorXd cp;
};
Answer solve(Model m, const Freestream& fs, double ratio) {
    SuscapOptions o;
    o.far_field_ratio = ratio;
    o.workers = 4;
    Suscap s(m, fs, "gradient", false, o);
    const auto r = s.run();
    return {r->CL, r->cp};
}

// The far form at the switching distance, per shape, within the bounds the
// header states (the worst of 400 directions, relative to the monopole term);
// just inside the distance the closed form itself, so that the step across
// the switch is the far form's own error.
TEST(FarField, PerEntryErrorAtTheSwitchingDistance) {
    // Bounds 1.25 × the measured worst (triangles and tapers, whose third
    // moments do not vanish); parallelograms stay ten times below.
    const Errors bound{5e-5, 2.5e-5, 2.5e-4, 1e-4};
    for (const Shape& sh : testing::far_field_shapes()) {
        const PanelSet s = panel_of(sh);
        const Errors e = far_errors(s, FAR_FIELD_RATIO * (1.0 + 1e-9), 400);
        EXPECT_LT(e.c, bound.c) << sh.name;
        EXPECT_LT(e.b, bound.b) << sh.name;
        EXPECT_LT(e.cg, bound.cg) << sh.name;
        EXPECT_LT(e.bg, bound.bg) << sh.name;
        // Farther out the error falls at least as the cube of the distance.
        const Errors e2 = far_errors(s, 2.0 * FAR_FIELD_RATIO, 400);
        EXPECT_LT(e2.worst(), e.worst() / 8.0 * 1.05) << sh.name;
        // Just inside the distance: the closed form, whatever the rule.
        EXPECT_LT(far_errors(s, FAR_FIELD_RATIO * (1.0 - 1e-9), 400, FAR_FIELD_RATIO).worst(), 1e-13) << sh.name;
    }
}

// Every path takes the same number for a coefficient: a subset's rows are the
// full rows' entries, several points at once give each point's own row, and a
// degenerate panel keeps its closed form.
TEST(FarField, SubsetsAndDegeneratePanelsAndBadRatios) {
    const PanelSet s = testing::sphere(10, 20);
    std::vector<Index> pick;
    for (Index k = 3; k < s.n(); k += 7) pick.push_back(k);
    const InfluenceRows full(s, FAR_FIELD_RATIO), part(s, pick, FAR_FIELD_RATIO);
    std::vector<double> c(static_cast<size_t>(s.n())), b(c.size()), cp(pick.size()), bp(pick.size());
    for (const Vec3& P : {Vec3(0.0, 0.0, 1.0), Vec3(0.3, -0.9, 0.1), Vec3(4.0, 1.0, -2.0)}) {
        full.eval(P, {c.data(), b.data(), {}, {}});
        part.eval(P, {cp.data(), bp.data(), {}, {}});
        for (size_t j = 0; j < pick.size(); ++j) {
            EXPECT_EXACT(cp[j], c[static_cast<size_t>(pick[j])]);
            EXPECT_EXACT(bp[j], b[static_cast<size_t>(pick[j])]);
        }
    }
    // A row contracted with a vector inside the kernel is the stored row
    // times it in the same order (the products on the fly against the
    // stored matrix).
    std::vector<double> x(static_cast<size_t>(s.n()));
    for (size_t k = 0; k < x.size(); ++k) x[k] = std::sin(0.7 * static_cast<double>(k)) + 0.1;
    const std::vector<Vec3> at = {Vec3(0.1, 0.2, 0.95), Vec3(2.0, 0.5, 0.0), Vec3(0.0, -0.99, 0.05)};
    std::vector<double> rows_c(3 * x.size()), rows_b(3 * x.size()), cx(3), bx(3);
    std::vector<InfluenceRows::Out> outs(3);
    for (size_t q = 0; q < 3; ++q) {
        outs[q].c = rows_c.data() + q * x.size();
        outs[q].b = rows_b.data() + q * x.size();
        outs[q].x = x.data();
        outs[q].cx = &cx[q];
        outs[q].bx = &bx[q];
    }
    full.eval(at.data(), outs.data(), 3);
    for (size_t q = 0; q < 3; ++q) {
        full.eval(at[q], {c.data(), b.data(), {}, {}});
        for (size_t k = 0; k < x.size(); ++k) {
            EXPECT_EXACT(rows_c[q * x.size() + k], c[k]);
            EXPECT_EXACT(rows_b[q * x.size() + k], b[k]);
        }
        EXPECT_EXACT(cx[q], contract_in_order(c.data(), x.data(), s.n()));
        EXPECT_EXACT(bx[q], contract_in_order(b.data(), x.data(), s.n()));
    }
    // A zero-area panel (all corners on a line) far from the point.
    const PanelSet line = panel_of({"line", {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(2, 0, 0), Vec3(0.5, 0, 0)}});
    double ce = 0, cf = 0, be = 0, bf = 0;
    InfluenceRows(line).eval(Vec3(50, 30, 20), {&ce, &be, {}, {}});
    InfluenceRows(line, FAR_FIELD_RATIO).eval(Vec3(50, 30, 20), {&cf, &bf, {}, {}});
    EXPECT_EXACT(cf, ce);
    EXPECT_EXACT(bf, be);
    // A crossed outline whose lobes nearly cancel: its area centroid lies
    // some 33 sizes off the panel, so points at the panel are far from it;
    // they must still take the closed forms.
    const PanelSet bow = panel_of({"bow tie", {Vec3(0, 0, 0), Vec3(1, 1, 0), Vec3(1, 0, 0), Vec3(0, 1.01, 0)}});
    for (const Vec3& at_bow : {Vec3(0.5, 0.5, 0.3), Vec3(3, -2, 1), Vec3(-12, 0.5, 2)}) {
        InfluenceRows(bow).eval(at_bow, {&ce, &be, {}, {}});
        InfluenceRows(bow, FAR_FIELD_RATIO).eval(at_bow, {&cf, &bf, {}, {}});
        EXPECT_EXACT(cf, ce) << at_bow.transpose();
        EXPECT_EXACT(bf, be) << at_bow.transpose();
    }
    for (double bad : {1.5, -8.0, std::nan("")}) {
        EXPECT_THROW(InfluenceRows(s, bad), InvalidValue) << bad;
        Model m(s);
        SuscapOptions o;
        o.far_field_ratio = bad;
        EXPECT_THROW(Suscap(m, Freestream{}, "gradient", false, o), InvalidValue) << bad;
    }
}

// Whole solutions with the far field against the closed forms everywhere:
// a refined sphere no farther from the exact flow (Cp = 1 − 9/4 sin²ψ), a
// rectangular wing with its wake and the default glider with every part at
// the tabs' loft (its wing–body junction and tail are the hardest case).
TEST(FarField, WholeSolutionsKeepTheClosedFormAnswers) {
    {
        Model m(testing::sphere(24, 48));
        const Freestream fs{0.0, 0.0, 0.0, 1.0};
        auto cp_error = [&](const Answer& a) {
            double e = 0.0;
            for (Index i = 0; i < m.n_panels(); ++i) {
                const Vec3 d = row3(m.surface.centroid(), i).normalized();
                e = std::max(e, std::abs(a.cp[i] - (1.0 - 2.25 * (1.0 - d[0] * d[0]))));
            }
            return e;
        };
        const Answer exact = solve(m, fs, NO_FAR_FIELD), far = solve(m, fs, FAR_FIELD_RATIO);
        // The discretisation error is about 1e-2; the far field moves Cp by
        // about 3e-7 (measured).
        EXPECT_LT(cp_error(far), cp_error(exact) + 1e-5);
        EXPECT_LT((far.cp - exact.cp).cwiseAbs().maxCoeff(), 1e-5);
    }
    const auto w = testing::rectangular_wing(6.0, 20, 24);
    namespace pm = halvane::panel_method;
    const halvane::aircraft::AircraftSpec spec = halvane::aircraft::glider_airframe();
    const halvane::PartMeshMap parts = halvane::aircraft::build_aircraft(spec);
    struct Case {
        std::string name;
        Model model;
        Freestream fs;
        double dCL, dCp;  // bounds: a few times the measured 5e-8/7e-7 and 1e-7/1.1e-5
    };
    const pm::PartSwitches every_part{true, true, true, true};
    const std::vector<Case> cases = {
        {"wing", Model(w.surface, {w.wake}, 6.0, 1.0, 6.0, Vec3(0.25, 0, 0), "wing"), {5.0, 0.0, 0.0, 1.0}, 3e-7, 3e-6},
        {"glider", pm::build_model(pm::panel_loft(parts, spec, pm::default_loft()), spec, every_part, 8).model,
         {4.0, 0.0, 0.0, 1.0}, 1e-6, 5e-5},
    };
    for (const Case& c : cases) {
        const Answer exact = solve(c.model, c.fs, NO_FAR_FIELD), far = solve(c.model, c.fs, FAR_FIELD_RATIO);
        EXPECT_NEAR(far.CL, exact.CL, c.dCL) << c.name;
        EXPECT_LT((far.cp - exact.cp).cwiseAbs().maxCoeff(), c.dCp) << c.name;
    }
}

}  // namespace
}  // namespace halvane::suscap
