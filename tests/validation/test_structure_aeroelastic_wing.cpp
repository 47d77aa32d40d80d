// The aeroelastic lifting-line wing against answers known without it:
// torsional divergence and the twist below it from Glauert's lifting line
// with the torsion Green's function, written here, and from strip theory's
// closed form at large aspect ratio; the deformation of a tapered dihedral
// half wing against the continuous cantilever integrated here by quadrature;
// the bending of a wing that does not twist under its rigid lift against the
// cantilever's closed form; and the limits of infinite stiffness and no
// dynamic pressure.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "common/number_text.h"
#include "structure/tube_spar.h"
#include "structure/vortex_ring_coupling.h"
#include "structure/wing_aeroelastic.h"
#include "structure/wing_structure.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using namespace halvane::structure;
using Eigen::MatrixXd;
using Eigen::VectorXd;

namespace {

constexpr double PI = std::numbers::pi;

// Gauss–Legendre nodes and weights on [−1, 1].
void gauss_legendre(int n, VectorXd& x, VectorXd& w) {
    x.resize(n);
    w.resize(n);
    for (int i = 0; i < n; ++i) {
        double z = std::cos(PI * (i + 0.75) / (n + 0.5)), derivative = 0.0;
        for (int it = 0; it < 100; ++it) {
            double p1 = 1.0, p2 = 0.0;
            for (int j = 1; j <= n; ++j) {
                const double p3 = p2;
                p2 = p1;
                p1 = ((2.0 * j - 1.0) * z * p2 - (j - 1.0) * p3) / j;
            }
            derivative = n * (z * p1 - p2) / (z * z - 1.0);
            const double step = p1 / derivative;
            z -= step;
            if (std::fabs(step) < 1e-15) break;
        }
        x[i] = z;
        w[i] = 2.0 / ((1.0 - z * z) * derivative * derivative);
    }
}

// A straight uniform wing of semi-span L and chord c, rigid in bending, its
// spar `arm` chords behind the aerodynamic centre, in symmetric flight.
// Glauert's lifting line with N odd sine terms collocated at φk = kπ/(2N)
// (y = L·cos φ) gives the lift of a twist; the torsion of the cantilever
// θ(y) = ∫₀ᴸ min(y, η)·m(η) dη / GJ, with the moment m = L'·arm·c, is
// integrated by Gauss–Legendre on both sides of the kink. Linear in the
// dynamic pressure q: θ = q·K·(α + θ) at the collocation points.
struct GlauertTorsion {
    double L, c, slope_per_rad, arm, GJ;
    int N = 40, G = 64;
    MatrixXd K;              // collocation twist per unit q and unit angle
    Eigen::RowVectorXd tip;  // tip twist per unit q and unit angle at the collocation points

    GlauertTorsion(double L_, double c_, double slope_, double arm_, double GJ_)
        : L(L_), c(c_), slope_per_rad(slope_), arm(arm_), GJ(GJ_) {
        const double b = 2.0 * L, mu = slope_per_rad * c / (4.0 * b);
        VectorXd phi(N);
        for (int k = 0; k < N; ++k) phi[k] = (k + 1) * PI / (2.0 * N);
        MatrixXd M(N, N);
        for (int k = 0; k < N; ++k)
            for (int m = 0; m < N; ++m) {
                const int n = 2 * m + 1;
                M(k, m) = std::sin(n * phi[k]) * (n * mu + std::sin(phi[k]));
            }
        // Sine coefficients per unit angle at the collocation points.
        const MatrixXd coefficients = M.partialPivLu().solve(MatrixXd((mu * phi.array().sin()).matrix().asDiagonal()));
        VectorXd gx, gw;
        gauss_legendre(G, gx, gw);
        // Moment per unit span per unit q and unit coefficient: m = ρVΓ·arm·c
        // with Γ = 2bV·Σ An sin nφ, so m = 4·q·b·arm·c·Σ An sin nφ.
        const auto moment_row = [&](double eta) {
            Eigen::RowVectorXd r(N);
            const double ph = std::acos(std::min(1.0, eta / L));
            for (int m = 0; m < N; ++m) r[m] = 4.0 * b * arm * c * std::sin((2 * m + 1) * ph);
            return r;
        };
        const auto twist_row = [&](double y) {  // ∫ min(y, η) m dη / GJ
            Eigen::RowVectorXd acc = Eigen::RowVectorXd::Zero(N);
            for (int j = 0; j < G; ++j) {
                const double e1 = 0.5 * y * (gx[j] + 1.0), e2 = y + 0.5 * (L - y) * (gx[j] + 1.0);
                acc += 0.5 * y * gw[j] * e1 * moment_row(e1) + 0.5 * (L - y) * gw[j] * y * moment_row(e2);
            }
            return Eigen::RowVectorXd(acc / GJ * coefficients);
        };
        K.resize(N, N);
        for (int k = 0; k < N; ++k) K.row(k) = twist_row(L * std::cos(phi[k]));
        tip = twist_row(L);
    }
    // The divergence pressure: 1 / the largest eigenvalue of K (power
    // iteration; the next symmetric mode's eigenvalue is about a ninth).
    double divergence_pressure() const {
        VectorXd v = VectorXd::Ones(N);
        double lambda = 0.0;
        for (int k = 0; k < 500; ++k) {
            v.normalize();
            const VectorXd next = K * v;
            lambda = v.dot(next);
            v = next;
        }
        return 1.0 / lambda;
    }
    // Elastic tip twist [rad] at pressure q for a rigid angle α [rad].
    double tip_twist(double q, double alpha) const {
        const VectorXd rigid = VectorXd::Constant(N, alpha);
        const VectorXd elastic = (MatrixXd::Identity(N, N) - q * K).partialPivLu().solve(q * K * rigid);
        return q * tip.dot(rigid + elastic);
    }
};

WingDefinition straight_wing(int n, double L, double chord, double GJ) {
    std::vector<double> y, c(static_cast<size_t>(n), chord), zero(static_cast<size_t>(n), 0.0),
        ei(static_cast<size_t>(n), 1e12), gj(static_cast<size_t>(n), GJ);
    for (int i = 0; i < n; ++i) y.push_back(L * i / (n - 1));
    return WingDefinition(y, c, zero, zero, ei, gj, 0.25, 0.35);
}

LinearPolar attached_polar() {
    LinearPolar p;
    p.cl_alpha_per_deg = 0.1;
    p.alpha_l0_deg = 0.0;
    p.cm_ac = 0.0;
    return p;
}

}  // namespace

TEST(StructureAeroelasticWing, TorsionalDivergenceAndTheTwistBelowIt) {
    const double L = 10.0, slope = 0.1 * DEG;
    for (double chord : {0.25, 1.0}) {
        // Stiffness for a strip-theory divergence pressure of 100 Pa.
        const double GJ = 100.0 * 4.0 * L * L * 0.1 * chord * chord * slope / (PI * PI);
        const GlauertTorsion reference(L, chord, slope, 0.1, GJ);
        const double q_divergence = reference.divergence_pressure();
        const WingDefinition wing = straight_wing(31, L, chord, GJ);
        const std::string name = "straight uniform wing, aspect ratio " + halvane::format_g(2 * L / chord, 3) +
                                 ", spar 0.1 c behind the aerodynamic centre, 30 panels per half";
        const hv::Case c{"structure", "aeroelastic lifting line", name};
        const auto run = [&](double q, double damping) {
            FlightState flight{std::sqrt(2.0 * q / 1.225)};
            flight.alpha_deg = 1.0;
            SolveOptions o;
            o.damping = damping;
            o.max_iterations = 3000;
            return solve_wing(wing, flight, attached_polar(), o);
        };
        const double q = 0.5 * q_divergence;
        const WingResult stiff = run(q, 1.0);
        VALIDATE_RELATIVE(c, "divergence dynamic pressure q/λ [Pa]", q / stiff.divergence_ratio,
                          hv::ref(q_divergence, "Glauert lifting line with the torsion Green's function"), 0.02);
        // Below divergence, at half its pressure: the same twist whatever the
        // structural damping.
        for (double damping : {0.1, 1.0}) {
            const WingResult r = damping == 1.0 ? stiff : run(q, damping);
            ASSERT_TRUE(r.converged) << r.convergence.message();
            VALIDATE_RELATIVE(c, "tip twist at q = q_D/2, damping " + halvane::format_g(damping, 2) + " [°]",
                              r.twist_deg[r.twist_deg.size() - 1],
                              hv::ref(reference.tip_twist(q, 1.0 * RAD) * DEG, "Glauert lifting line, linear"), 0.03);
        }
        // Past it the run says so instead of giving a twist.
        for (double damping : {0.1, 1.0}) {
            const WingResult r = run(1.3 * q_divergence, damping);
            EXPECT_EQ(r.convergence.state(), halvane::ConvergenceState::diverged);
            if (r.convergence.state() == halvane::ConvergenceState::diverged)
                hv::record_withheld(c, "state at q = 1.3 q_D, damping " + halvane::format_g(damping, 2) + " [Pa]",
                                    hv::ref(1.3 * q_divergence, "past divergence: no equilibrium at this q"),
                                    "reported diverged (q/q_D ≈ " + halvane::format_fixed(r.divergence_ratio, 2) + ")");
        }
    }
}

namespace {

// The tip of a straight half wing of arc length L, clamped at the root, as a
// continuous beam: Euler–Bernoulli bending w(L) = ∫₀ᴸ (L − s)·M(s)/EI(s) ds and
// Saint-Venant torsion φ(L) = ∫₀ᴸ T(s)/GJ(s) ds, each load a point load at
// arc position s_p. M(s) = Σ_{s_p > s} (N_p − W_p·cos Γ)(s_p − s) is the
// moment of the normal force and of the weight's share normal to the beam;
// T(s) = Σ_{s_p > s} P_p holds the pitching moments: a chordwise force acts
// on the straight beam's axis and has no moment about it. Gauss–Legendre on every piece between load points and
// stations, where the integrands are smooth, makes the integrals exact to
// round-off.
struct ContinuousHalfWing {
    double L = 0.0, dihedral = 0.0;
    std::function<double(double)> EI, GJ;
    std::vector<double> s_load, normal, pitching, weight;

    double bending(double s) const {
        double m = 0.0;
        for (std::size_t p = 0; p < s_load.size(); ++p)
            if (s_load[p] > s) m += (normal[p] - weight[p] * std::cos(dihedral)) * (s_load[p] - s);
        return m;
    }
    double torque(double s) const {
        double t = 0.0;
        for (std::size_t p = 0; p < s_load.size(); ++p)
            if (s_load[p] > s) t += pitching[p];
        return t;
    }
    double integrate(const std::function<double(double)>& f, const std::vector<double>& breaks) const {
        VectorXd x, w;
        gauss_legendre(24, x, w);
        double sum = 0.0;
        for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
            const double a = breaks[k], b = breaks[k + 1], h = 0.5 * (b - a), m = 0.5 * (a + b);
            for (Eigen::Index i = 0; i < x.size(); ++i) sum += w[i] * h * f(m + h * x[i]);
        }
        return sum;
    }
    std::vector<double> breaks() const {
        std::vector<double> b = s_load;
        b.push_back(0.0);
        b.push_back(L);
        std::sort(b.begin(), b.end());
        return b;
    }
    double tip_deflection() const {
        return integrate([this](double s) { return (L - s) * bending(s) / EI(s); }, breaks());
    }
    double tip_twist() const {
        return integrate([this](double s) { return torque(s) / GJ(s); }, breaks());
    }
};

}  // namespace

TEST(StructureAeroelasticWing, DeformationAgainstTheContinuousCantilever) {
    // 20 panels per half, 6° dihedral, stiffness falling geometrically to the
    // tip, an elliptic load with weight, chordwise force and torque: the
    // lifting line's own loads and deformation against the continuous beam
    // whose stiffness its stations sample.
    const int n = 21, nst = 2 * n - 1;
    const double L = 5.0, EI = 2e5, GJ = 5e4;
    const auto ei_at = [&](double s) { return EI * std::pow(0.1, s / L); };
    const auto gj_at = [&](double s) { return GJ * std::pow(0.2, s / L); };
    VectorXd y_half(n), ei(n), gj(n);
    for (int i = 0; i < n; ++i) {
        y_half[i] = L * std::cos(6.0 * RAD) * i / (n - 1);
        ei[i] = ei_at(L * i / (n - 1));
        gj[i] = gj_at(L * i / (n - 1));
    }
    const WingStructure beam = WingStructure::from_half_wing(y_half, ei, gj, std::nullopt, VectorXd::Constant(n, 6.0));
    const VectorXd yc = beam.y_cp(), zc = beam.z_cp(), dih = beam.dihedral_deg();
    VectorXd normal(nst - 1), chordwise(nst - 1), pitching(nst - 1), weight(nst - 1);
    ContinuousHalfWing reference{L, 6.0 * RAD, ei_at, gj_at, {}, {}, {}, {}};
    for (Eigen::Index k = 0; k < nst - 1; ++k) {
        const double width = std::hypot(beam.y[k + 1] - beam.y[k], beam.z[k + 1] - beam.z[k]);
        const double eta = std::fabs(yc[k]) / beam.y[nst - 1];
        normal[k] = 300.0 * std::sqrt(1.0 - eta * eta) * width;
        chordwise[k] = -12.0 * width;
        pitching[k] = -20.0 * (1.0 - eta) * width;
        weight[k] = 15.0 * width;
        if (k >= n - 1) {  // right half
            reference.s_load.push_back(L * (double(k - (n - 1)) + 0.5) / (n - 1));
            reference.normal.push_back(normal[k]);
            reference.pitching.push_back(pitching[k]);
            reference.weight.push_back(weight[k]);
        }
    }
    const BeamLoads loads = internal_loads(beam.y.array(), beam.z.array(), yc.array(), zc.array(), dih.array(),
                                            normal.array(), chordwise.array(), pitching.array(), weight.array());
    const Deformation d = beam_deformation(beam.y.array(), beam.z.array(), loads, beam.EI.array(), beam.GJ.array());
    const hv::Case c{"structure", "aeroelastic lifting line, beam",
                     "6° dihedral, tapered stiffness, elliptic load, 20 panels per half"};
    const std::string source = "continuous cantilever, ∫(L − s)M/EI ds and ∫T/GJ ds by Gauss–Legendre";
    VALIDATE_RELATIVE(c, "tip deflection [m]", d.w[nst - 1], hv::ref(reference.tip_deflection(), source), 0.005);
    VALIDATE_RELATIVE(c, "tip twist [°]", d.twist_deg[nst - 1], hv::ref(reference.tip_twist() * DEG, source), 0.005);
}

namespace {

// Span efficiency of a flat straight-tapered wing by Glauert's lifting line,
// section slope 2π, N odd sine terms collocated at θk = kπ/(2N).
double glauert_span_efficiency(double aspect_ratio, double taper, int N = 60) {
    MatrixXd M(N, N);
    VectorXd rhs(N);
    for (int k = 0; k < N; ++k) {
        const double th = PI * (k + 1) / (2.0 * N), eta = std::cos(th);  // |2y/b|
        const double chord_over_span = 2.0 / (aspect_ratio * (1 + taper)) * (1 - (1 - taper) * eta);
        const double mu = 2 * PI * chord_over_span / 4;
        for (int m = 0; m < N; ++m) {
            const int n = 2 * m + 1;
            M(k, m) = std::sin(n * th) * (std::sin(th) + n * mu);
        }
        rhs[k] = mu * std::sin(th);
    }
    const VectorXd A = M.partialPivLu().solve(rhs);
    double energy = 0.0;
    for (int m = 0; m < N; ++m) energy += (2 * m + 1) * A[m] * A[m];
    return A[0] * A[0] / energy;
}

}  // namespace

TEST(StructureAeroelasticWing, TrefftzDragOfTheVortexRingLattice) {
    struct Planform {
        double span, root, tip;
        const char* name;
    };
    for (const Planform p : {Planform{5.0, 1.0, 1.0, "rectangle, aspect ratio 5"},
                             Planform{10.0, 1.0 / 0.7, 0.4 / 0.7, "taper 0.4, aspect ratio 10"}}) {
        const double AR = 2 * p.span / (p.root + p.tip);
        const double reference = glauert_span_efficiency(AR, p.tip / p.root);
        for (int ny_half : {3, 6}) {
            const VLMGeometry g{p.span, p.root, p.tip, 0.0, 0.0, 0.0, 0.0, 4, ny_half};
            SteadyVortexRingVLM vlm(g, 1.225, 20.0, 5.0);
            const VortexRingResult r = vlm.solve();
            const double e = r.CL * r.CL / (PI * AR * trefftz_induced_drag(vlm, r).CDi_trefftz);
            const hv::Case c{"structure", "vortex-ring lattice, Trefftz plane",
                             std::string(p.name) + ", flat, 4 × " + std::to_string(ny_half) + " panels per half"};
            VALIDATE_RELATIVE(c, "span efficiency CL²/(πA·CDi)", e,
                              hv::ref(reference, "Glauert lifting line, 60 sine terms"), 0.05);
            VALIDATE_AT_MOST(c, "span efficiency CL²/(πA·CDi), bound", e, hv::ref(1.0, "planar wing: Munk, e ≤ 1"));
        }
    }
}

// The near-field drag (Kutta-Joukowski on the bound segments) of the same
// lattice, refined spanwise: it carries the leading-edge suction, so it is the
// induced drag and not CL·tan α.
TEST(StructureAeroelasticWing, NearFieldDragOfTheVortexRingLattice) {
    struct Planform {
        double span, root, tip;
        bool elliptic;
        const char* name;
    };
    for (const Planform p : {Planform{5.0, 1.0, 1.0, false, "rectangle, aspect ratio 5"},
                             Planform{10.0, 1.0 / 0.7, 0.4 / 0.7, false, "taper 0.4, aspect ratio 10"},
                             Planform{8.0, 1.0, 1.0, true, "ellipse, aspect ratio 32/π"}}) {
        const VLMGeometry g{p.span, p.root, p.tip, 0.0, 0.0, 0.0, 0.0, 6, 48};
        SteadyVortexRingVLM vlm(g, 1.225, 20.0, 5.0);
        double S = p.span * (p.root + p.tip) / 2;
        const double S_lattice = S;
        if (p.elliptic) {
            Rows3 pts = vlm.flat_vertices();
            for (int j = 0; j < vlm.span_points(); ++j) {
                const double eta = 2 * vlm.ys()[j] / p.span;
                const double c = p.root * std::sqrt(std::max(0.0, 1 - eta * eta));
                for (int i = 0; i < vlm.chord_points(); ++i)
                    pts.row(j * vlm.chord_points() + i) = Vector3d(-0.25 * c + vlm.xc()[i] * c, vlm.ys()[j], 0).transpose();
            }
            vlm.set_vertices_from_flat_points(pts);
            S = PI * p.span * p.root / 4;
        }
        const VortexRingResult r = vlm.solve();
        const double AR = p.span * p.span / S;
        const double CL = r.CL * S_lattice / S, CDi = r.CDi * S_lattice / S;
        const double e = CL * CL / (PI * AR * CDi);
        const double reference = p.elliptic ? 1.0 : glauert_span_efficiency(AR, p.tip / p.root);
        const hv::Case c{"structure", "vortex-ring lattice, near field", std::string(p.name) + ", flat, 6 × 48 panels per half"};
        VALIDATE_RELATIVE(c, "span efficiency CL²/(πA·CDi)", e,
                          hv::ref(reference, p.elliptic ? "elliptic loading: e = 1" : "Glauert lifting line, 60 sine terms"),
                          0.03);
    }
}

namespace {

// Lift coefficient of a flat straight uniform wing of semi-span L and chord c
// by Glauert's lifting line (N odd sine terms collocated at φk = kπ/(2N)):
// CL = π·A·A1.
double glauert_lift_coefficient(double L, double c, double slope_per_rad, double alpha_rad, int N = 40) {
    const double b = 2.0 * L, mu = slope_per_rad * c / (4.0 * b);
    MatrixXd M(N, N);
    VectorXd rhs(N);
    for (int k = 0; k < N; ++k) {
        const double ph = (k + 1) * PI / (2.0 * N);
        for (int m = 0; m < N; ++m) {
            const int n = 2 * m + 1;
            M(k, m) = std::sin(n * ph) * (n * mu + std::sin(ph));
        }
        rhs[k] = mu * alpha_rad * std::sin(ph);
    }
    const VectorXd A = M.partialPivLu().solve(rhs);
    return PI * (b / c) * A[0];
}

WingDefinition straight_wing_with(int n, double L, double chord, double EI, double GJ, double h_spar) {
    std::vector<double> y, c(static_cast<size_t>(n), chord), zero(static_cast<size_t>(n), 0.0),
        ei(static_cast<size_t>(n), EI), gj(static_cast<size_t>(n), GJ);
    for (int i = 0; i < n; ++i) y.push_back(L * i / (n - 1));
    return WingDefinition(y, c, zero, zero, ei, gj, 0.25, h_spar);
}

}  // namespace

TEST(StructureAeroelasticWing, ElasticAxisOnTheAerodynamicCentre) {
    // Spar on the quarter chord, so the lift has no arm about it: 10 m
    // semi-span, 1 m chord, 30 panels per half, α = 4°, q = 150 Pa.
    const double L = 10.0, chord = 1.0, GJ = 2e4, q = 150.0, alpha = 4.0;
    FlightState flight{std::sqrt(2.0 * q / 1.225)};
    flight.alpha_deg = alpha;
    SolveOptions o;
    o.damping = 1.0;
    o.max_iterations = 200;
    o.tolerance = 1e-9;
    const std::string wing_name = "aspect ratio 20, spar on the aerodynamic centre, α = 4°, q = 150 Pa, 30 panels per half";
    {
        // Rigid in bending, no section moment: no torque anywhere, and the
        // lift is the rigid wing's.
        const WingResult r = solve_wing(straight_wing_with(31, L, chord, 1e12, GJ, 0.25), flight, attached_polar(), o);
        ASSERT_TRUE(r.converged) << r.convergence.message();
        const hv::Case c{"structure", "aeroelastic lifting line", wing_name + ", rigid in bending, cm = 0"};
        VALIDATE_AT_MOST(c, "largest |twist| [°]", r.twist_deg.abs().maxCoeff(),
                         hv::ref(1e-6, "no arm and no moment: no torque, no twist (bound)"));
        VALIDATE_RELATIVE(c, "CL", r.CL,
                          hv::ref(glauert_lift_coefficient(L, chord, 0.1 * DEG, alpha * RAD),
                                  "Glauert lifting line, rigid wing, 40 sine terms"),
                          0.01);
    }
    // A section moment alone, uniform m = q·c²·cm per unit span, twists the
    // cantilever to m·L²/(2·GJ) at the tip under a root torque m·L; the lift
    // bends it as a cantilever under the panels' point loads.
    const double cm = -0.05, m = q * chord * chord * cm;
    LinearPolar polar = attached_polar();
    polar.cm_ac = cm;
    struct Bending {
        double EI, tolerance;
        const char* name;
        const char* note;
    };
    for (const Bending bending :
         {Bending{1e12, 1e-6, "rigid in bending", ""},
          Bending{5e5, 0.01, "EI = 5·10⁵ N·m²",
                  "; the model also keeps the torque of the chordwise force about the bent-up stations"}}) {
        const WingResult r = solve_wing(straight_wing_with(31, L, chord, bending.EI, GJ, 0.25), flight, polar, o);
        ASSERT_TRUE(r.converged) << r.convergence.message();
        const Eigen::Index tip = r.twist_deg.size() - 1, root = tip / 2;
        const hv::Case c{"structure", "aeroelastic lifting line", wing_name + ", " + bending.name + ", cm = -0.05"};
        VALIDATE_RELATIVE(c, "tip twist [°]", r.twist_deg[tip],
                          hv::ref(m * L * L / (2.0 * GJ) * DEG, std::string("closed form m·L²/(2·GJ)") + bending.note),
                          bending.tolerance);
        VALIDATE_RELATIVE(c, "root torque [N·m]", r.torque[root],
                          hv::ref(m * L, std::string("closed form m·L") + bending.note), bending.tolerance);
        if (bending.EI > 1e11) continue;
        // Cantilever tip deflection under point loads P at a: P·a²(3L − a)/(6EI),
        // P the converged panel force normal to the wing, projected upward.
        double w = 0.0;
        for (Eigen::Index k = root; k < tip; ++k) {
            const double a = L * (k - root + 0.5) / (tip - root);
            const double delta = (r.alpha_effective_deg[k] - r.setting_deg[k]) * RAD;
            const double P =
                (r.dL[k] * std::cos(delta) + r.dD_profile[k] * std::sin(delta)) * std::cos(r.dihedral_deg[k] * RAD);
            w += P * a * a * (3.0 * L - a) / (6.0 * bending.EI);
        }
        VALIDATE_RELATIVE(c, "tip deflection [m]", r.deflection[tip],
                          hv::ref(w, "cantilever closed form for the converged panel loads; the model bends along "
                                     "the arc, a difference of the order of the squared bending slope"),
                          0.005);
    }
}

TEST(StructureAeroelasticWing, MirroredFlightGivesTheMirroredWing) {
    // The wing is its own mirror image, so +β, +p or +r give the loads and
    // the deformation of −β, −p or −r at the mirrored stations.
    struct Motion {
        const char* name;
        double FlightState::*field;
        double value;
    };
    const WingDefinition wing = example_wing();
    const LinearPolar polar;
    for (const Motion motion : {Motion{"sideslip β = ±5°", &FlightState::beta_deg, 5.0},
                                Motion{"roll rate p = ±30 °/s", &FlightState::p_deg_s, 30.0},
                                Motion{"yaw rate r = ±20 °/s", &FlightState::r_deg_s, 20.0}}) {
        const auto run = [&](double sign) {
            FlightState flight{20.0};
            flight.alpha_deg = 3.0;
            flight.*motion.field = sign * motion.value;
            SolveOptions o;
            o.damping = 0.5;
            o.tolerance = 1e-9;
            return solve_wing(wing, flight, polar, o);
        };
        const WingResult plus = run(1.0), minus = run(-1.0);
        ASSERT_TRUE(plus.converged && minus.converged)
            << plus.convergence.message() << " / " << minus.convergence.message();
        // Largest difference from the mirror image relative to the largest value.
        const auto mismatch = [](const Eigen::ArrayXd& a, const Eigen::ArrayXd& b) {
            return (a - b.reverse()).abs().maxCoeff() / std::max(a.abs().maxCoeff(), 1e-300);
        };
        const double worst = std::max({mismatch(plus.circulation, minus.circulation),
                                       mismatch(plus.deflection, minus.deflection),
                                       mismatch(plus.twist_deg, minus.twist_deg),
                                       std::fabs(plus.lift - minus.lift) / std::fabs(plus.lift)});
        // The motion does load the wing unevenly.
        EXPECT_GT(mismatch(plus.circulation, plus.circulation), 1e-3) << motion.name;
        const hv::Case c{"structure", "aeroelastic lifting line",
                         std::string("example wing, 3° dihedral, twist and weight, α = 3°, V = 20 m/s, ") + motion.name};
        VALIDATE_AT_MOST(c, "largest relative difference of circulation, deflection, twist and lift from the mirror image",
                         worst, hv::ref(1e-9, "mirror symmetry (bound)"));
    }
}

TEST(StructureAeroelasticWing, TwistAndDivergenceUnderPanelRefinement) {
    // The aspect-ratio-20 wing of the divergence rows at 30, 60 and 120 panels
    // per half: the error against Glauert's lifting line falls as the panel
    // width (the ratio of successive errors tends to 2 from below).
    const double L = 10.0, chord = 1.0, slope = 0.1 * DEG;
    const double GJ = 100.0 * 4.0 * L * L * 0.1 * chord * chord * slope / (PI * PI);
    const GlauertTorsion reference(L, chord, slope, 0.1, GJ);
    const double q_divergence = reference.divergence_pressure(), q = 0.5 * q_divergence;
    const double twist_reference = reference.tip_twist(q, 1.0 * RAD) * DEG;
    std::vector<double> twist, divergence;
    for (int n : {30, 60, 120}) {
        FlightState flight{std::sqrt(2.0 * q / 1.225)};
        flight.alpha_deg = 1.0;
        SolveOptions o;
        o.damping = 1.0;
        o.max_iterations = 3000;
        o.tolerance = 1e-9;
        const WingResult r = solve_wing(straight_wing(n + 1, L, chord, GJ), flight, attached_polar(), o);
        ASSERT_TRUE(r.converged) << r.convergence.message();
        twist.push_back(r.twist_deg[r.twist_deg.size() - 1]);
        divergence.push_back(q / r.divergence_ratio);
    }
    struct Quantity {
        const char* name;
        const std::vector<double>& values;
        double reference;
        const char* source;
        const char* unit;
        double tolerance;
    };
    for (const Quantity& x :
         {Quantity{"tip twist at q = q_D/2", twist, twist_reference, "Glauert lifting line, linear", " [°]", 0.01},
          Quantity{"divergence dynamic pressure", divergence, q_divergence,
                   "Glauert lifting line with the torsion Green's function", " [Pa]", 0.005}}) {
        const hv::Case c{"structure", "aeroelastic lifting line",
                         "straight uniform wing, aspect ratio 20, spar 0.1 c behind the aerodynamic centre, 30, 60 and "
                         "120 panels per half"};
        const auto error = [&](size_t level) { return x.values[level] / x.reference - 1.0; };
        const std::string unit = x.unit;
        VALIDATE_RELATIVE(c, std::string(x.name) + ", 120 panels per half" + unit, x.values[2],
                          hv::ref(x.reference, x.source), x.tolerance);
        VALIDATE_ABSOLUTE(c, std::string(x.name) + ", observed order log₂(error 60 / error 120)",
                          std::log2(error(1) / error(2)), hv::ref(1.0, "first order in the panel width"), 0.15);
        // First-order Richardson value from the two finest levels.
        VALIDATE_RELATIVE(c, std::string(x.name) + ", extrapolated to zero panel width" + unit,
                          2.0 * x.values[2] - x.values[1], hv::ref(x.reference, x.source), 0.0025);
    }
}

namespace {

// A flat unswept half wing of n evenly spaced stations, chord c(η) at
// η = y/L, uniform stiffness, and w_g N per metre of span as panel weights.
WingDefinition flat_wing(int n, double L, const std::function<double(double)>& chord, double EI, double GJ,
                         double h_spar, double weight_per_metre = 0.0) {
    std::vector<double> y, c, zero(static_cast<size_t>(n), 0.0), ei(static_cast<size_t>(n), EI),
        gj(static_cast<size_t>(n), GJ), weight(static_cast<size_t>(n - 1), weight_per_metre * L / (n - 1));
    for (int i = 0; i < n; ++i) {
        y.push_back(L * i / (n - 1));
        c.push_back(chord(static_cast<double>(i) / (n - 1)));
    }
    return WingDefinition(y, c, zero, zero, ei, gj, 0.25, h_spar, weight);
}

// Tip deflection of a uniform cantilever of length L under a line load p(a)
// normal to it: the point load's closed form P·a²(3L − a)/(6EI) summed over
// the load, ∫₀ᴸ p(a)·a²(3L − a) da/(6EI), by Gauss–Legendre in a = L·sin t,
// smooth also for the square root of an elliptic load at the tip.
double cantilever_tip_deflection(const std::function<double(double)>& p, double L, double EI) {
    VectorXd x, w;
    gauss_legendre(48, x, w);
    double sum = 0.0;
    for (Eigen::Index i = 0; i < x.size(); ++i) {
        const double t = 0.25 * PI * (x[i] + 1.0), a = L * std::sin(t);
        sum += 0.25 * PI * w[i] * L * std::cos(t) * p(a) * a * a * (3.0 * L - a);
    }
    return sum / (6.0 * EI);
}

WingResult run_at(const WingDefinition& wing, double q, double alpha_deg, const PolarModel& polar,
                  double damping = 1.0, int max_iterations = 3000, double tolerance = 1e-9) {
    FlightState flight{std::sqrt(2.0 * q / 1.225)};
    flight.alpha_deg = alpha_deg;
    SolveOptions o;
    o.damping = damping;
    o.max_iterations = max_iterations;
    o.tolerance = tolerance;
    return solve_wing(wing, flight, polar, o);
}

}  // namespace

TEST(StructureAeroelasticWing, BendingOnlyUnderTheRigidWingsLift) {
    // Spar on the aerodynamic centre and no section moment: the lift bends
    // the wing and twists nothing, and the lift of a flat straight wing does
    // not change as it bends (by the squared bending slope at most). The
    // deflection is then the cantilever's under the rigid wing's lift.
    const double L = 5.0, q = 200.0, EI = 2e5;
    const std::string source_uniform = "cantilever closed form wL⁴/(8EI), w = q·c·cl";
    {
        // Rectangular, a section whose lift does not depend on the angle:
        // the load is q·c·cl per metre, uniform whatever the downwash.
        const double chord = 0.5, cl = 0.5, w = q * chord * cl;
        const TabulatedPolar constant_lift({-30.0, 30.0}, {cl, cl}, {0.0, 0.0}, {0.0, 0.0});
        const hv::Case c{"structure", "aeroelastic lifting line, beam",
                         "rectangle, aspect ratio 20, spar on the aerodynamic centre, uniform lift (cl = 0.5 at any "
                         "angle), q = 200 Pa, 30 panels per half"};
        const WingResult r = run_at(flat_wing(31, L, [&](double) { return chord; }, EI, 1e12, 0.25), q, 0.0,
                                    constant_lift);
        const WingResult stiffer = run_at(flat_wing(31, L, [&](double) { return chord; }, 2.0 * EI, 1e12, 0.25), q,
                                          0.0, constant_lift);
        ASSERT_TRUE(r.converged && stiffer.converged) << r.convergence.message() << stiffer.convergence.message();
        const Eigen::Index tip = r.deflection.size() - 1;
        VALIDATE_RELATIVE(c, "tip deflection [m]", r.deflection[tip],
                          hv::ref(w * std::pow(L, 4) / (8.0 * EI), source_uniform), 0.005);
        VALIDATE_RELATIVE(c, "root bending moment [N·m]", r.bending_moment_root_positive,
                          hv::ref(w * L * L / 2.0, "closed form wL²/2"), 0.005);
        VALIDATE_RELATIVE(c, "tip deflection at 2·EI over that at EI", stiffer.deflection[tip] / r.deflection[tip],
                          hv::ref(0.5, "linear beam: deflection ∝ 1/EI"), 0.002);
        VALIDATE_AT_MOST(c, "largest |twist| [°]", r.twist_deg.abs().maxCoeff(),
                         hv::ref(1e-6, "no arm and no moment: no twist (bound)"));
    }
    {
        // Elliptic planform, attached flow: the lifting line's elliptic lift
        // L'(y) = q·c₀·CL·√(1 − (y/L)²) with CL = a·α/(1 + a/(πA)), normal to
        // the chord by the cosine of the uniform effective angle.
        const double c0 = 1.0, alpha = 4.0, a = 0.1 * DEG;
        const double A = 8.0 * L / (PI * c0), CL = a * alpha * RAD / (1.0 + a / (PI * A));
        const double normal = q * c0 * CL * std::cos(alpha * RAD - CL / (PI * A));
        const auto load = [&](double y) { return normal * std::sqrt(std::max(0.0, 1.0 - y * y / (L * L))); };
        LinearPolar polar = attached_polar();
        polar.cd0 = 0.0;
        polar.k = 0.0;
        const auto ellipse = [](double eta) { return std::sqrt(std::max(0.0, 1.0 - eta * eta)); };
        const hv::Case c{"structure", "aeroelastic lifting line, beam",
                         "elliptic planform, aspect ratio 12.7, spar on the aerodynamic centre, α = 4°, q = 200 Pa, "
                         "60 panels per half"};
        const WingResult r = run_at(flat_wing(61, L, ellipse, EI, 1e12, 0.25), q, alpha, polar);
        const WingResult stiffer = run_at(flat_wing(61, L, ellipse, 2.0 * EI, 1e12, 0.25), q, alpha, polar);
        ASSERT_TRUE(r.converged && stiffer.converged) << r.convergence.message() << stiffer.convergence.message();
        const Eigen::Index tip = r.deflection.size() - 1;
        const std::string source = "cantilever closed form P·a²(3L − a)/(6EI) integrated over the elliptic lift "
                                   "of the lifting line (Gauss–Legendre)";
        VALIDATE_RELATIVE(c, "tip deflection [m]", r.deflection[tip],
                          hv::ref(cantilever_tip_deflection(load, L, EI), source), 0.01);
        VALIDATE_RELATIVE(c, "root bending moment [N·m]", r.bending_moment_root_positive,
                          hv::ref(normal * L * L / 3.0, "elliptic lift, closed form L'₀·L²/3"), 0.01);
        VALIDATE_RELATIVE(c, "tip deflection at 2·EI over that at EI", stiffer.deflection[tip] / r.deflection[tip],
                          hv::ref(0.5, "linear beam: deflection ∝ 1/EI"), 0.002);
    }
}

TEST(StructureAeroelasticWing, LimitingCases) {
    const double L = 10.0, chord = 1.0, alpha = 4.0, q = 150.0;
    {
        // As stiff as the inputs allow, the spar 0.1 c behind the aerodynamic
        // centre: the flexible wing's answer is the rigid wing's.
        const WingResult r = run_at(flat_wing(31, L, [&](double) { return chord; }, 1e12, 1e12, 0.35), q, alpha,
                                    attached_polar());
        ASSERT_TRUE(r.converged) << r.convergence.message();
        const hv::Case c{"structure", "aeroelastic lifting line, beam",
                         "rectangle, aspect ratio 20, spar 0.1 c behind the aerodynamic centre, EI = GJ = 10¹² N·m², "
                         "α = 4°, q = 150 Pa, 30 panels per half"};
        VALIDATE_RELATIVE(c, "CL", r.CL,
                          hv::ref(glauert_lift_coefficient(L, chord, 0.1 * DEG, alpha * RAD),
                                  "Glauert lifting line, rigid wing, 40 sine terms"),
                          0.01);
        VALIDATE_AT_MOST(c, "largest |deflection| [m]", r.deflection.abs().maxCoeff(),
                         hv::ref(1e-6, "infinite stiffness: no deflection (bound)"));
        VALIDATE_AT_MOST(c, "largest |twist| [°]", r.twist_deg.abs().maxCoeff(),
                         hv::ref(1e-6, "infinite stiffness: no twist (bound)"));
    }
    {
        // No dynamic pressure to speak of (V = 0.01 m/s, q = 6·10⁻⁵ Pa): the
        // weight alone bends the wing, and without weight nothing does.
        const double EI = 2e5, weight = 20.0;
        const hv::Case c{"structure", "aeroelastic lifting line, beam",
                         "rectangle, aspect ratio 20, spar 0.1 c behind the aerodynamic centre, α = 4°, "
                         "V = 0.01 m/s, 30 panels per half"};
        const WingResult weighted = run_at(flat_wing(31, L, [&](double) { return chord; }, EI, 1e5, 0.35, weight),
                                           0.5 * 1.225 * 0.01 * 0.01, alpha, attached_polar());
        const WingResult light = run_at(flat_wing(31, L, [&](double) { return chord; }, EI, 1e5, 0.35),
                                        0.5 * 1.225 * 0.01 * 0.01, alpha, attached_polar());
        ASSERT_TRUE(weighted.converged && light.converged)
            << weighted.convergence.message() << light.convergence.message();
        VALIDATE_RELATIVE(c, "tip deflection under 20 N/m of weight [m]",
                          weighted.deflection[weighted.deflection.size() - 1],
                          hv::ref(-weight * std::pow(L, 4) / (8.0 * EI), "cantilever closed form −wL⁴/(8EI)"), 1e-4);
        VALIDATE_AT_MOST(c, "largest |deflection| without weight [m]", light.deflection.abs().maxCoeff(),
                         hv::ref(1e-6, "no load: no deflection (bound)"));
    }
}

TEST(StructureAeroelasticWing, StripTheoryDivergenceAndTheTwistNearIt) {
    // Strip theory's divergence pressure of a uniform straight wing,
    // q_D = π²·GJ/(4·e·c·a·L²), is a lower bound of the lifting line's (the
    // tip loss takes lift from a twist) and its limit as the aspect ratio
    // grows. Below it the strip-theory twist θ'' + λ²(α + θ) = 0, clamped at
    // the root and free at the tip, is α·(sec λL − 1) at the tip with
    // λL = (π/2)·√(q/q_D): it grows as 1/(1 − q/q_D) near divergence.
    const double L = 10.0, slope = 0.1 * DEG, arm = 0.1, q_strip = 100.0;
    for (double chord : {1.0, 0.25, 0.02}) {
        const double GJ = q_strip * 4.0 * arm * chord * chord * slope * L * L / (PI * PI);
        const WingDefinition wing = straight_wing(31, L, chord, GJ);
        const std::string name = "straight uniform wing, aspect ratio " + halvane::format_g(2 * L / chord, 4) +
                                 ", spar 0.1 c behind the aerodynamic centre, 30 panels per half";
        const hv::Case c{"structure", "aeroelastic lifting line", name};
        const double q_half = 0.5 * q_strip;
        const WingResult half = run_at(wing, q_half, 1.0, attached_polar());
        ASSERT_TRUE(half.converged) << half.convergence.message();
        const double q_divergence = q_half / half.divergence_ratio;
        const std::string strip = "strip theory π²GJ/(4·e·c·a·L²)";
        VALIDATE_AT_LEAST(c, "divergence dynamic pressure q/λ, against strip theory [Pa]", q_divergence,
                          hv::ref(q_strip, strip + ": lifting line above it (bound)"));
        if (chord > 0.1) continue;
        VALIDATE_RELATIVE(c, "divergence dynamic pressure q/λ [Pa]", q_divergence,
                          hv::ref(q_strip, strip + ", the limit of large aspect ratio"), 0.01);
        // The twist as q approaches the run's own q_D, at α = 0.25° so that
        // the sections stay within the angle limits, their lift unlimited.
        const double alpha = 0.25;
        LinearPolar unlimited = attached_polar();
        unlimited.cl_min = -5.0;
        unlimited.cl_max = 5.0;
        for (double fraction : {0.5, 0.9, 0.95, 0.98}) {
            const WingResult r = run_at(wing, fraction * q_divergence, alpha, unlimited);
            ASSERT_TRUE(r.converged) << fraction << ": " << r.convergence.message();
            VALIDATE_RELATIVE(c, "tip twist at q = " + halvane::format_g(fraction, 2) + " q_D, α = 0.25° [°]",
                              r.twist_deg[r.twist_deg.size() - 1],
                              hv::ref(alpha * (1.0 / std::cos(0.5 * PI * std::sqrt(fraction)) - 1.0),
                                      "strip theory α·(sec λL − 1), λL = (π/2)·√(q/q_D)"),
                              0.01);
        }
        // Just past it the run says so instead of giving a twist.
        const WingResult past = run_at(wing, 1.02 * q_divergence, alpha, unlimited);
        EXPECT_EQ(past.convergence.state(), halvane::ConvergenceState::diverged) << past.convergence.message();
        if (past.convergence.state() == halvane::ConvergenceState::diverged)
            hv::record_withheld(c, "state at q = 1.02 q_D [Pa]",
                                hv::ref(1.02 * q_divergence, "past divergence: no equilibrium at this q"),
                                "reported diverged (q/q_D ≈ " + halvane::format_fixed(past.divergence_ratio, 2) + ")");
    }
}

TEST(StructureAeroelasticWing, SweepBackWashesOutTheFlexibleLift) {
    // Bending–torsion coupling of a swept wing: a wing swept back bends its
    // tip up behind the root, so the bending lowers the streamwise angle
    // outboard (wash-out) and the flexible wing loses lift against the rigid
    // one; swept forward the bending washes in. With the elastic axis behind
    // the quarter chord the straight wing gains a little lift by its twist;
    // sweep back must take lift off that, sweep forward add to it (sweep back
    // raises the divergence pressure, sweep forward lowers it). The lattice
    // on the structure's carbon box and tube, 25 m/s, 4°, the same rectangle
    // swept about its leading edge.
    for (const char* model : {"wingbox", "tube"}) {
        const auto change = [&](double sweep_deg) {
            const VLMGeometry g{6.0, 1.0, 1.0, sweep_deg, 0.0, 0.0, 0.0, 4, 8};
            SteadyVortexRingVLM vlm(g, 1.225, 25.0, 4.0);
            const double rigid = vlm.solve().CL;
            auto [mesh, fixed] = build_structural_model(model, g, reference_carbon());
            const VortexRingCoupling c = couple_vortex_ring_vlm_to_wingbox(mesh, fixed, vlm, 0.2, 1e-6, 200, 16);
            EXPECT_TRUE(c.converged) << model << " " << sweep_deg << ": " << c.convergence.message();
            return c.aero.CL / rigid - 1.0;
        };
        const double straight = change(0.0), back = change(30.0), forward = change(-20.0);
        const hv::Case c{"structure", "vortex-ring lattice on a carbon " + std::string(model),
                         "rectangle 6 m × 1 m, 25 m/s, α = 4°, 4 × 8 panels per half, swept 30° back and 20° forward"};
        const std::string source = "bending–torsion coupling of a swept wing: bending washes out swept back, in swept forward";
        VALIDATE_AT_MOST(c, "relative flexible lift change swept 30° back less that of the straight wing", back - straight,
                         hv::ref(0.0, source + " (bound)"));
        VALIDATE_AT_LEAST(c, "relative flexible lift change swept 20° forward less that of the straight wing",
                          forward - straight, hv::ref(0.0, source + " (bound)"));
    }
}

TEST(StructureAeroelasticWing, PlanarWingsOfLowAspectRatioKeepMunksBound) {
    // Rigid planar wings of 3 m span at 3°, at the panel's 31 stations per
    // half and at 101.
    struct Planform {
        double root, tip;
        const char* name;
    };
    for (const Planform p : {Planform{2.0, 2.0, "rigid planar rectangle 3 m × 2 m"},
                             Planform{2.0, 1.0, "rigid planar 3 m, taper 2 m → 1 m"}}) {
        for (int n : {31, 101}) {
            std::vector<double> y, c, zero(static_cast<size_t>(n), 0.0), stiff(static_cast<size_t>(n), 1e10);
            for (int i = 0; i < n; ++i) {
                const double eta = static_cast<double>(i) / (n - 1);
                y.push_back(1.5 * eta);
                c.push_back(p.root + (p.tip - p.root) * eta);
            }
            LinearPolar polar;
            polar.alpha_l0_deg = -3.0;
            FlightState flight{12.0};
            flight.alpha_deg = 3.0;
            const WingResult r = solve_wing(WingDefinition(y, c, zero, zero, stiff, stiff, 0.25, 0.3), flight, polar);
            ASSERT_TRUE(r.converged) << p.name << " " << n;
            const double e = r.CL * r.CL / (PI * r.AR * r.CD_induced);
            const hv::Case c_{"structure", "aeroelastic lifting line",
                              std::string(p.name) + ", " + std::to_string(n) + " stations per half"};
            VALIDATE_AT_MOST(c_, "e, upper bound", e, hv::ref(1.005, "planar wing: Munk, e ≤ 1"));
        }
    }
}

TEST(StructureAeroelasticWing, RigidPlanarSpanEfficiencyAgainstGlauertUnderRefinement) {
    // Rigid flat wings, section slope 2π: the rectangles of aspect ratio 10
    // and 6 against Glauert's series converged in its number of terms (e
    // 0.920889 and 0.953935, the same to six figures from 32 to 2048 odd
    // terms), the elliptic wing against e = 1 and CLα = 2πA/(A + 2). The
    // lifting line's constant-circulation panels put the whole tip vortex at
    // the tip; the error falls with the panel width (CLα as 1/n), and the
    // Trefftz-plane drag, of the circulation linear between the panel
    // centres, approaches e from below. 31 stations per half is the panel's
    // default, 101 its largest.
    struct Planform {
        const char* name;
        double aspect_ratio;
        bool elliptic;
    };
    const double L = 5.0, alpha = 3.0;
    LinearPolar polar = attached_polar();
    polar.cl_alpha_per_deg = 2.0 * PI * RAD;
    polar.cl_min = -5.0;
    polar.cl_max = 5.0;
    for (const Planform p : {Planform{"rectangle, aspect ratio 10", 10.0, false},
                             Planform{"rectangle, aspect ratio 6", 6.0, false},
                             Planform{"elliptic planform, aspect ratio 10", 10.0, true}}) {
        const double chord = 2.0 * L / p.aspect_ratio, root = 4.0 * 2.0 * L / (PI * p.aspect_ratio);
        const auto chord_at = [&](double eta) {
            return p.elliptic ? root * std::sqrt(std::max(0.0, 1.0 - eta * eta)) : chord;
        };
        const std::string source = p.elliptic ? "elliptic loading: e = 1"
                                              : "Glauert lifting line, section slope 2π, 60 odd sine terms (converged)";
        const double e_reference = p.elliptic ? 1.0 : glauert_span_efficiency(p.aspect_ratio, 1.0);
        double error_at[2] = {0.0, 0.0};
        for (const auto& [n, e_tolerance, lift_tolerance] :
             {std::tuple{31, 0.015, 0.01}, std::tuple{101, 0.01, 0.004}, std::tuple{201, 0.007, 0.002}}) {
            const WingResult r = run_at(flat_wing(n, L, chord_at, 1e12, 1e12, 0.25), 100.0, alpha, polar);
            ASSERT_TRUE(r.converged) << p.name << " " << n << ": " << r.convergence.message();
            const double e = r.CL * r.CL / (PI * r.AR * r.CD_induced);
            const double slope = r.CL / (alpha * RAD);
            const hv::Case c{"structure", "aeroelastic lifting line",
                             std::string("rigid flat ") + p.name + ", " + std::to_string(n) + " stations per half"};
            VALIDATE_RELATIVE(c, "span efficiency CL²/(πA·CDi)", e, hv::ref(e_reference, source), e_tolerance);
            VALIDATE_AT_MOST(c, "span efficiency, bound", e, hv::ref(1.005, "planar wing: Munk, e ≤ 1"));
            VALIDATE_RELATIVE(c, "CLα [1/rad]", slope,
                              p.elliptic ? hv::ref(2.0 * PI * r.AR / (r.AR + 2.0), "elliptic wing, closed form 2πA/(A + 2)")
                                         : hv::ref(glauert_lift_coefficient(L, chord, 2.0 * PI, 1.0),
                                                   "Glauert lifting line, section slope 2π, 40 odd sine terms"),
                              lift_tolerance);
            if (n == 31) error_at[0] = std::fabs(e / e_reference - 1.0);
            if (n == 201) error_at[1] = std::fabs(e / e_reference - 1.0);
        }
        if (p.elliptic) continue;
        const hv::Case c{"structure", "aeroelastic lifting line", std::string("rigid flat ") + p.name +
                                                                      ", 31 and 201 stations per half"};
        VALIDATE_AT_MOST(c, "|e error| at 201 stations over that at 31", error_at[1] / error_at[0],
                         hv::ref(0.6, "convergence under refinement: the error shrinks with the panel width (bound)"));
    }
}
