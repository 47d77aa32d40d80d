#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "optimisation/glider.h"
#include "validation/steady_best_glide.h"

using namespace halvane::scgra;

namespace {

// Central-difference Jacobian of a vector function of one argument vector.
Mat numeric_jacobian(const std::function<Vec(const Vec&)>& F, const Vec& at) {
    const Vec f0 = F(at);
    Mat J(f0.size(), at.size());
    for (Eigen::Index j = 0; j < at.size(); ++j) {
        Vec a = at, b = at;
        const double h = 1e-6 * std::max(1.0, std::abs(at[j]));
        a[j] += h;
        b[j] -= h;
        J.col(j) = (F(a) - F(b)) / (2.0 * h);
    }
    return J;
}

// The steady best-glide trajectory of the glider as a guess.
struct Guess {
    Mat x, u;
    Vec pi;
};
Guess steady_guess(const Glider& gl) {
    const double Tf = -1.0 / (gl.U0 * std::sin(gl.gam0));
    Guess g{Mat(4, gl.N + 1), Mat(2, gl.N + 1), Vec::Constant(1, Tf)};
    for (int j = 0; j <= gl.N; ++j) {
        const double T = gl.tau[j] * Tf;
        g.x.col(j) << T * gl.U0 * std::cos(gl.gam0) * gl.h_over_x, 1.0 + T * gl.U0 * std::sin(gl.gam0), gl.U0,
            gl.gam0;
        g.u.col(j) << gl.CL_trim, std::asin(gl.CL_trim / gl.CLmax);
    }
    return g;
}

}  // namespace

TEST(Glider, DefaultAirframeQuantities) {
    const Glider gl;
    EXPECT_EXACT(gl.mass, 80.0);
    EXPECT_EXACT(gl.Sw, 20.0);
    EXPECT_EXACT(gl.AR, 20.0);
    EXPECT_NEAR(gl.k_ind, 1.0 / (20.0 * std::numbers::pi), 1e-15);
    EXPECT_NEAR(gl.CL_star, 0.970813, 1e-6);
    EXPECT_DOUBLE_EQ(gl.CD_star, 0.03);
    EXPECT_NEAR(gl.LD_star, 32.3604, 1e-4);
    EXPECT_NEAR(gl.V_star, 8.12351, 1e-5);
    EXPECT_NEAR(gl.x_ref, 323.604, 1e-3);
    EXPECT_NEAR(gl.t_ref, 1.23100, 1e-5);
    EXPECT_DOUBLE_EQ(gl.mu_a, 1.53125);
    EXPECT_NEAR(gl.Ghat, gl.mu_a * gl.CL_star, 1e-14);
    EXPECT_NEAR(gl.gam0, -0.0308921, 1e-7);
    EXPECT_NEAR(gl.U0, std::sqrt(std::cos(gl.gam0)), 1e-14);
    EXPECT_EQ(gl.q, 3);
    EXPECT_EQ(gl.N, 50);
    EXPECT_EXACT(gl.e2, 1e-6);
    EXPECT_EXACT(gl.e1_rest, 1e-9);
    EXPECT_EXACT(Glider({}, GliderSettings{.e1 = 1e-5}).e1_rest, 1e-9);
    EXPECT_EXACT(Glider(GliderSpec{.terminal = "h"}).q, 1);
    EXPECT_EXACT(Glider(GliderSpec{.terminal = "h_gamma"}).q, 2);
}

TEST(Glider, RefusesBadInput) {
    struct Row {
        GliderSpec spec;
        std::string message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Row& r : {Row{GliderSpec{.terminal = "V"}, "terminal は ('h_V_gamma', 'h_gamma', 'h') のいずれか"},
                         Row{GliderSpec{.m_pilot = -1.0}, "m_pilot は正の有限値である必要があります: -1.0"},
                         Row{GliderSpec{.span = nan}, "span は正の有限値である必要があります: nan"},
                         Row{GliderSpec{.h0 = 0.0}, "h0 は正の有限値である必要があります: 0.0"},
                         Row{GliderSpec{.CL_trim = 0.0}, "CL_trim は正の有限値である必要があります: 0.0"}}) {
        try {
            Glider gl(r.spec);
            ADD_FAILURE() << r.message;
        } catch (const halvane::InvalidValue& e) {
            EXPECT_EQ(std::string(e.what()), r.message);
        }
    }
    EXPECT_THROW(Glider(GliderSpec{.N = 1}), halvane::InvalidValue);
}

TEST(Glider, JacobiansAgreeWithDifferencesAndTrimIsAnEquilibrium) {
    const Glider gl(GliderSpec{.CL_trim = 1.2});
    const Vec x = (Vec(4) << 0.3, 0.6, 1.1, -0.2).finished();
    const Vec u = (Vec(2) << 0.8, 0.4).finished();
    const Vec pi = Vec::Constant(1, 35.0);
    const auto phi = [&](const Vec& xx, const Vec& uu, const Vec& pp) {
        Vec o(4);
        gl.Phi(0.5, xx, uu, pp, o);
        return o;
    };
    Mat A(4, 4), B(4, 2), C(4, 1), Su(1, 2), Px(3, 4);
    Vec fx(4), fpi(1);
    gl.Phix(0.5, x, u, pi, A);
    gl.Phiu(0.5, x, u, pi, B);
    gl.Phipi(0.5, x, u, pi, C);
    gl.Su(0.5, x, u, pi, Su);
    gl.fx(0.5, x, u, pi, fx);
    gl.fpi(0.5, x, u, pi, fpi);
    gl.Psix(x, pi, Px);
    EXPECT_LT((A - numeric_jacobian([&](const Vec& v) { return phi(v, u, pi); }, x)).cwiseAbs().maxCoeff(), 1e-7);
    EXPECT_LT((B - numeric_jacobian([&](const Vec& v) { return phi(x, v, pi); }, u)).cwiseAbs().maxCoeff(), 1e-7);
    EXPECT_LT((C - numeric_jacobian([&](const Vec& v) { return phi(x, u, v); }, pi)).cwiseAbs().maxCoeff(), 1e-7);
    const auto f_of = [&](const Vec& xx, const Vec& pp) { return Vec::Constant(1, gl.f(0.5, xx, u, pp)); };
    EXPECT_LT((fx.transpose() - numeric_jacobian([&](const Vec& v) { return f_of(v, pi); }, x)).cwiseAbs().maxCoeff(),
              1e-8);
    EXPECT_NEAR(fpi[0], numeric_jacobian([&](const Vec& v) { return f_of(x, v); }, pi)(0, 0), 1e-8);
    const auto s_of = [&](const Vec& uu) {
        Vec o(1);
        gl.S(0.5, x, uu, pi, o);
        return o;
    };
    EXPECT_LT((Su - numeric_jacobian(s_of, u)).cwiseAbs().maxCoeff(), 1e-8);
    const auto psi_of = [&](const Vec& xx) {
        Vec o(3);
        gl.Psi(xx, pi, o);
        return o;
    };
    EXPECT_LT((Px - numeric_jacobian(psi_of, x)).cwiseAbs().maxCoeff(), 1e-8);

    // The trim state is an equilibrium glide: speed and path-angle rates vanish.
    const Vec trim = (Vec(4) << 0.0, 1.0, gl.U0, gl.gam0).finished();
    const Vec rates = phi(trim, (Vec(2) << gl.CL_trim, 0.9).finished(), pi);
    EXPECT_NEAR(rates[2], 0.0, 1e-13);
    EXPECT_NEAR(rates[3], 0.0, 1e-13);
    EXPECT_NEAR(rates[1], 35.0 * gl.U0 * std::sin(gl.gam0), 1e-13);
}

TEST(Glider, AdmissibilityBounds) {
    const Glider gl(GliderSpec{.N = 4});
    const Guess g = steady_guess(gl);
    EXPECT_TRUE(gl.is_admissible(g.x, g.u, g.pi));
    struct Row {
        int row;
        double value;
    };
    for (const Row r : {Row{2, 0.15}, Row{3, 1.5}, Row{3, -1.5}, Row{0, HUGE_VAL}}) {
        Mat x = g.x;
        x(r.row, 2) = r.value;
        EXPECT_FALSE(gl.is_admissible(x, g.u, g.pi)) << r.row << " " << r.value;
    }
    EXPECT_FALSE(gl.is_admissible(g.x, g.u, Vec::Zero(1)));
}

TEST(Glider, SteadyBestGlideIsTheOptimum) {
    // With the speed and path angle returned to their start values the range is at most
    // (L/D)max·h0, reached by the steady glide at the best-glide lift coefficient.
    Glider gl(GliderSpec{.N = 50}, GliderSettings{.verbose = false});
    Guess g = steady_guess(gl);
    gl.set_initial_guess(g.x, g.u, g.pi);
    EXPECT_NEAR(gl.con_err(), 0.0, 1e-20);
    EXPECT_TRUE(gl.solve());
    EXPECT_NEAR(gl.x(0, gl.N) * gl.x_ref, gl.LD_star * gl.h0, 1e-9);
    EXPECT_LE(gl.history.back().Q, 1e-6);

    // From a guess flown at another lift coefficient the range climbs back to the bound.
    Glider again(GliderSpec{.N = 50}, GliderSettings{.max_iter = 10, .verbose = false});
    g.u.row(0).setConstant(1.2);
    g.u.row(1).setConstant(std::asin(1.2 / again.CLmax));
    again.set_initial_guess(g.x, g.u, g.pi);
    again.solve();
    EXPECT_LE(again.con_err(), 1e-7);
    EXPECT_NEAR(again.x(0, again.N) * again.x_ref, again.LD_star * again.h0, 1e-3 * again.LD_star * again.h0);
    EXPECT_LE(again.x(0, again.N) * again.x_ref, again.LD_star * again.h0 * (1.0 + 1e-6));
}

TEST(GliderGuess, SteadyGlideIsExactAndPhysical) {
    Glider gl(GliderSpec{}, GliderSettings{.verbose = false});
    const GliderGuess g = gl.initial_guess();
    // Descent of one reference height at the rate U0·|sin γ0|.
    EXPECT_NEAR(g.pi[0], 1.0 / (gl.U0 * std::abs(std::sin(gl.gam0))), 1e-12);
    EXPECT_NEAR(g.pi[0], 32.3836, 1e-4);
    EXPECT_NEAR(g.x(0, gl.N), 1.0, 1e-12);
    EXPECT_NEAR(g.x(1, gl.N), 0.0, 1e-12);
    EXPECT_EXACT(g.x.col(0), (Vec(4) << 0.0, 1.0, gl.U0, gl.gam0).finished());
    EXPECT_TRUE((g.u.row(0).array() == gl.CL_star).all());
    EXPECT_NEAR(g.u(1, 3), std::asin(0.970813 / 1.5), 1e-6);
    gl.set_initial_guess(g.x, g.u, g.pi);
    EXPECT_LE(gl.con_err(), 1e-25);

    const PhysicalPath r = gl.physical();
    EXPECT_NEAR(r.tf, 39.864, 1e-3);
    EXPECT_NEAR(r.range, gl.LD_star * gl.h0, 1e-9);
    EXPECT_NEAR(r.range, 323.604, 1e-3);
    EXPECT_NEAR(r.V.minCoeff(), 8.12157, 1e-5);
    EXPECT_NEAR(r.V.maxCoeff(), 8.12157, 1e-5);
    EXPECT_NEAR(r.LD[7], gl.LD_star, 1e-9);
    EXPECT_DOUBLE_EQ(r.t[gl.N], r.tf);
    EXPECT_DOUBLE_EQ(r.h[0], 10.0);
    EXPECT_THROW(gl.physical(g.x.leftCols(3), g.u, g.pi), halvane::InvalidValue);
}

TEST(GliderGuess, ConstantLiftGlides) {
    const Glider gl;
    // At the trim lift coefficient the integration flies the equilibrium itself.
    const GliderGuess steady = gl.initial_guess();
    const GliderGuess trim = gl.initial_guess(gl.CL_trim);
    EXPECT_NEAR(trim.pi[0], steady.pi[0], 1e-7);
    EXPECT_LT((trim.x - steady.x).cwiseAbs().maxCoeff(), 1e-8);

    // Above the trim value the glider first pulls up and then oscillates down to the ground.
    const GliderGuess ph = gl.initial_guess(1.2);
    EXPECT_EXACT(ph.x.col(0), (Vec(4) << 0.0, 1.0, gl.U0, gl.gam0).finished());
    EXPECT_NEAR(ph.x(1, gl.N), 0.0, 1e-9);
    EXPECT_GT(ph.x.row(1).maxCoeff(), 1.0);
    EXPECT_TRUE((ph.u.row(0).array() == 1.2).all());
    EXPECT_NEAR(ph.u(1, 0), std::asin(0.8), 1e-15);
    // The resampled path satisfies the state equations up to the grid's quadrature error, which
    // falls under refinement (about twelve phugoid cycles lie on the grid).
    const auto defect = [](int N) {
        const Glider fine(GliderSpec{.N = N});
        const GliderGuess g = fine.initial_guess(1.2);
        return fine.state_defect(g.x, g.u, g.pi).cwiseAbs().maxCoeff();
    };
    const double e100 = defect(100), e200 = defect(200);
    EXPECT_LT(e200, 2e-3);
    EXPECT_LT(e200, e100 / 6.0);

    try {
        gl.initial_guess(1.8);
        ADD_FAILURE();
    } catch (const halvane::InvalidValue& e) {
        EXPECT_EQ(std::string(e.what()), "初期 C_L = 1.8 は CLmax = 1.5 の範囲外です");
    }
    EXPECT_THROW(gl.initial_guess(-1.6), halvane::InvalidValue);
    // A glide of L/D near 4000 does not come down by T = 500.
    const Glider floater(GliderSpec{.CD0 = 1e-6});
    try {
        floater.initial_guess(floater.CL_trim);
        ADD_FAILURE();
    } catch (const halvane::Error& e) {
        EXPECT_STREQ(e.kind(), "Error");
        // The computed trim C_L, sqrt(CD0 pi AR e) = 0.00792665..., is named to four figures.
        ASSERT_NEAR(floater.CL_trim, std::sqrt(1e-6 * std::numbers::pi * 20.0), 1e-15);
        EXPECT_EQ(std::string(e.what()), "C_L = 0.007927 では地面に到達しませんでした");
        EXPECT_EQ(halvane::english_form(e.what()), "C_L = 0.007927: the glide does not reach the ground");
    }
}

// Every start leaves from the equilibrium glide at the trim C_L. On a slender wing whose best
// glide C_L* lies past CLmax that equilibrium is slower than the stall speed: the steady start was
// refused as an "initial C_L" the user never typed, and a typed C_L started a phugoid from it that
// did not converge (394 m at 120 intervals and 200 cycles). Both are refused by the wing's own
// figures, with the longest glide the bound leaves, h0·CLmax/CD(CLmax).
TEST(GliderGuess, TrimPastCLmaxIsRefusedByTheWingsFigures) {
    struct Row {
        double span, chord, CLmax;
        std::optional<double> trim, cl;
        const char* opening;
    };
    const double cd0 = 0.022, e = 0.9, m = 80.0, rho = 1.225, g = 9.81, h0 = 10.0;
    for (const Row& row : {Row{40.0, 0.5, 1.45, std::nullopt, std::nullopt, "最良滑空の C_L* = "},
                           Row{40.0, 0.5, 1.45, std::nullopt, 1.2, "最良滑空の C_L* = "},
                           Row{30.0, 0.75, 1.45, std::nullopt, std::nullopt, "最良滑空の C_L* = "},
                           Row{30.0, 0.75, 1.45, std::nullopt, 1.0, "最良滑空の C_L* = "},
                           Row{20.0, 1.0, 1.5, 1.6, std::nullopt, "釣り合いの C_L (trim) = "}}) {
        const Glider gl(GliderSpec{.span = row.span, .chord = row.chord, .CD0 = cd0, .oswald = e,
                                   .CLmax = row.CLmax, .CL_trim = row.trim});
        const double S = row.span * row.chord, k = 1.0 / (std::numbers::pi * row.span / row.chord * e);
        const double trim = row.trim ? *row.trim : std::sqrt(cd0 / k);
        ASSERT_GT(trim, row.CLmax);
        // The equilibrium at the trim C_L: tan γ = −CD/CL, L = W cos γ.
        const double gamma = std::atan((cd0 + k * trim * trim) / trim);
        const double V0 = std::sqrt(2.0 * m * g * std::cos(gamma) / (rho * S * trim));
        const double V_stall = std::sqrt(2.0 * m * g / (rho * S * row.CLmax));
        ASSERT_LT(V0, V_stall);
        const double longest = h0 * row.CLmax / (cd0 + k * row.CLmax * row.CLmax);
        const std::string at = std::to_string(row.span) + " m, C_L " + (row.cl ? std::to_string(*row.cl) : "steady");
        try {
            gl.initial_guess(row.cl);
            ADD_FAILURE() << at;
        } catch (const halvane::InvalidValue& err) {
            const std::string why = err.what();
            EXPECT_EQ(why.rfind(std::string(row.opening) + halvane::format_fixed(trim, 3) + " が CLmax = " +
                                    halvane::format_repr(row.CLmax) + " を超える", 0),
                      0u)
                << why;
            for (const std::string& figure : {"(V0 = " + halvane::format_fixed(V0, 2) + " m/s)",
                                              "失速速度 " + halvane::format_fixed(V_stall, 2) + " m/s",
                                              "(" + halvane::format_fixed(longest, 1) + " m、高度 10 m から)"})
                EXPECT_NE(why.find(figure), std::string::npos) << at << ": " << figure << " in " << why;
            const std::string english = halvane::english_form(why);
            EXPECT_NE(english.find("is slower than the stall speed of " + halvane::format_fixed(V_stall, 2) +
                                   " m/s and cannot be flown"),
                      std::string::npos)
                << english;
            EXPECT_NE(english.find("The steady glide at CLmax goes farthest (" + halvane::format_fixed(longest, 1) +
                                   " m from a height of 10 m)"),
                      std::string::npos)
                << english;
            EXPECT_FALSE(halvane::contains_japanese(english)) << english;
        }
    }
    // A typed C_L past CLmax is named as typed, first, in both languages.
    const Glider slender(GliderSpec{.span = 40.0, .chord = 0.5, .CD0 = cd0, .oswald = e, .CLmax = 1.45});
    try {
        slender.initial_guess(1.5);
        ADD_FAILURE();
    } catch (const halvane::InvalidValue& err) {
        EXPECT_EQ(std::string(err.what()), "初期 C_L = 1.5 は CLmax = 1.45 の範囲外です");
        EXPECT_EQ(halvane::english_form(err.what()), "Initial C_L = 1.5 exceeds the limit CLmax = 1.45 in magnitude");
    }
    // A trim exactly at CLmax is an equilibrium at the stall speed and is started from.
    const Glider at_bound(GliderSpec{.span = 40.0, .chord = 0.5, .CD0 = cd0, .oswald = e, .CLmax = 1.45, .CL_trim = 1.45});
    EXPECT_NO_THROW(at_bound.initial_guess());
}

TEST(GliderGuess, SummaryLines) {
    const std::string s = Glider().summary();
    std::vector<std::string> lines;
    for (size_t a = 0, b; a <= s.size(); a = b + 1) {
        b = s.find('\n', a);
        if (b == std::string::npos) b = s.size();
        lines.push_back(s.substr(a, b - a));
    }
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[1], "  全備質量           m      =    80.00 kg (パイロット + 機体)");
    EXPECT_EQ(lines[3], "  翼面積 / アス比    S, AR  =    20.00 m², 20.00");
    EXPECT_EQ(lines[4], "  翼面荷重           W/S    =    39.24 N/m²");
    EXPECT_EQ(lines[5], "  抗力極曲線         C_D    = 0.0150 + 0.015915·C_L²   (楕円翼 e = 1.00)");
    EXPECT_EQ(lines[7], "  C_L*                      =   0.9708");
    EXPECT_EQ(lines[8], "  (L/D)max                  =   32.360");
    EXPECT_EQ(lines[9], "  対気速度 V*               =    8.124 m/s");
    EXPECT_EQ(lines[10], "  沈下率                    =   0.2510 m/s");
    EXPECT_EQ(lines[11], "  定常滑空の飛距離          =   323.60 m (= (L/D)max × h0)");
    EXPECT_EQ(lines[16], "  経路角 γ0                 =   -1.770 deg");
    EXPECT_NE(s.back(), '\n');
}


// The restoration correction of a constant-C_L phugoid start: its direction is one of descent for
// the grid's own P, at the rate a Gauss–Newton step on P's residuals has (dP/dt = −2P along a
// step that zeroes the linearised residuals), and restoration ends on the constraints from every
// start the window offers.
TEST(GliderRestoration, PhugoidStartsAreRestored) {
    for (const double cl : {0.5, 0.8, 1.1, 1.4}) {
        Glider gl(GliderSpec{}, GliderSettings{.verbose = false});
        const GliderGuess g = gl.initial_guess(cl);
        gl.set_initial_guess(g.x, g.u, g.pi);
        const double P = gl.con_err();
        ASSERT_GT(P, 1e-6) << cl;
        const Scgra::Correction c = gl.restoration_step();
        // P(t) = ‖(1 − t)·r + O(t²)‖²: (P − P(t))/(t·P) = 2 − t + O(t) for small t.
        const double t = 1e-5;
        const double slope = (P - gl.con_err(g.x + t * c.A, g.u + t * c.B, g.pi + t * c.C)) / (t * P);
        EXPECT_NEAR(slope, 2.0, 1e-2) << "C_L " << cl;

        const double restored = gl.restore();
        EXPECT_LE(restored, 1e-9) << "C_L " << cl;
        EXPECT_FALSE(gl.restore_stalled) << "C_L " << cl;
    }
}

// The gradient of the linear boundary-value problem against central differences of the grid's
// augmented function J at a phugoid start: J falls at −∫‖B‖² − ‖C‖² per unit step along it, once
// the grid resolves the phugoid (its period is about 2.8 time units of T_f = 35.5, so N = 200
// puts some 16 nodes on each).
TEST(GliderGradient, AdjointGradientIsTheGridsUnderRefinement) {
    for (const int N : {200, 400}) {
        Glider gl(GliderSpec{.N = N}, GliderSettings{.verbose = false});
        const GliderGuess g = gl.initial_guess(1.1);
        gl.set_initial_guess(g.x, g.u, g.pi);
        const Scgra::Correction d = gl.solve_ltpbvp(1, 0);
        const double promised = -(gl.quad(Vec(d.B.colwise().squaredNorm().transpose())) + d.C.squaredNorm());
        const double h = 1e-6;
        const auto J = [&](double a) {
            return gl.aug_eval_func(g.x + a * d.A, g.u + a * d.B, g.pi + a * d.C, d.lam, d.mu, d.rho);
        };
        const double slope = (J(h) - J(-h)) / (2.0 * h);
        ASSERT_LT(promised, -1e-2) << N;
        EXPECT_NEAR(slope / promised, 1.0, 1e-2) << "N " << N;
    }
}

// On 50 intervals the phugoids of C_L 1.1 and 1.4 have four nodes a period: there the gradient
// ascends the grid's J, and the run stops before its first cycle, the restored path unmoved, and
// says that the grid is too coarse in both languages.
TEST(GliderGradient, CoarseGridPhugoidStopsWithItsReason) {
    for (const double cl : {1.1, 1.4}) {
        Glider gl(GliderSpec{}, GliderSettings{.max_iter = 5, .verbose = false});
        const GliderGuess g = gl.initial_guess(cl);
        gl.set_initial_guess(g.x, g.u, g.pi);
        ASSERT_LE(gl.restore(), gl.e1_rest) << cl;
        const Mat restored = gl.x;
        EXPECT_FALSE(gl.solve()) << cl;
        EXPECT_EQ(gl.iter_cnt, 0) << cl;
        EXPECT_TRUE(gl.x == restored) << cl;
        const std::string why = halvane::english_form(gl.convergence.message());
        EXPECT_NE(why.find("N = 50 intervals are too coarse"), std::string::npos) << cl << ": " << why;
        EXPECT_FALSE(halvane::contains_japanese(why)) << why;
    }
}

// A large, lightly loaded wing (best-glide speed some 5 m/s) phugoids about twenty radians over its
// glide from 10 m: on a few tens of intervals the Runge–Kutta steps of the boundary-value shots are
// too long for it, and the gradient grows some thirty orders past the optimality bound at the very
// optimum. The run stops with the grid's reason, not as a diverged, non-finite Q; on 80 intervals
// the same steady start is the optimum, h·(L/D)max.
TEST(GliderGradient, CoarseGridSteadyStartStopsWithItsReason) {
    struct Row {
        double span, chord, m_airframe, CD0, oswald;
        int N;
    };
    for (const Row& row : {Row{76.0, 3.4, 270.0, 0.01, 0.66, 20}, Row{40.0, 4.0, 50.0, 0.02, 0.9, 30}}) {
        GliderSpec spec{.m_airframe = row.m_airframe, .span = row.span, .chord = row.chord, .CD0 = row.CD0,
                        .oswald = row.oswald, .N = row.N};
        const auto run = [&spec](int N) {
            spec.N = N;
            auto gl = std::make_unique<Glider>(spec, GliderSettings{.max_iter = 5, .verbose = false});
            const GliderGuess g = gl->initial_guess();
            gl->set_initial_guess(g.x, g.u, g.pi);
            gl->solve();
            return gl;
        };
        const int coarse = row.N;
        const auto gl = run(coarse);
        EXPECT_EQ(gl->convergence.state(), halvane::ConvergenceState::not_converged) << row.span;
        const std::string why = halvane::english_form(gl->convergence.message());
        EXPECT_NE(why.find("N = " + std::to_string(coarse) + " intervals are too coarse"), std::string::npos)
            << row.span << ": " << why;
        const auto fine = run(80);
        EXPECT_TRUE(fine->convergence.converged()) << row.span << ": " << fine->convergence.message();
        const double bound = fine->h0 / (2.0 * std::sqrt(row.CD0 / (M_PI * fine->AR * row.oswald)));
        EXPECT_NEAR(fine->physical().range, bound, 1e-9 * bound) << row.span;
    }
}

// Large, light wings on the window's smallest grids, with the modelled polar: their phugoid turns
// 13 to 31 rad per interval, and the boundary-value shots grow past 1/ε over the grid. These runs
// stopped as a diverged, non-finite Q or with a bare singular matrix; they stop before the first
// cycle, not converged, naming the shots and the grid and the interval count to take, from which
// the same start passes.
TEST(GliderGradient, CoarseGridShotsStopWithTheirReason) {
    struct Row {
        int N;
        double span, chord, cl;
    };
    for (const Row& row : {Row{8, 30.0, 1.0, 0.0}, Row{8, 40.0, 1.6, 0.0}, Row{10, 30.0, 1.6, 1.0}}) {
        GliderSpec spec{.m_airframe = 30.0, .span = row.span, .chord = row.chord, .CD0 = 0.022, .oswald = 0.9,
                        .CLmax = 1.45, .N = row.N};
        const auto start = [&](int N) {
            spec.N = N;
            auto gl = std::make_unique<Glider>(spec, GliderSettings{.max_iter = 80, .verbose = false});
            const GliderGuess g = gl->initial_guess(row.cl > 0.0 ? std::optional<double>(row.cl) : std::nullopt);
            gl->set_initial_guess(g.x, g.u, g.pi);
            return gl;
        };
        const auto gl = start(row.N);
        const Mat guess = gl->x;
        EXPECT_FALSE(gl->solve()) << row.span;
        EXPECT_EQ(gl->convergence.state(), halvane::ConvergenceState::not_converged) << row.span;
        EXPECT_EQ(gl->iter_cnt, 0) << row.span;
        EXPECT_TRUE(gl->x == guess) << row.span;
        const std::string why = halvane::english_form(gl->convergence.message());
        EXPECT_NE(why.find("the boundary-value shots are unstable"), std::string::npos) << why;
        EXPECT_NE(why.find("N = " + std::to_string(row.N) + " intervals are too coarse for the path. Raise N to "),
                  std::string::npos)
            << why;
        const int needed = gl->shot_stability().needed_N;
        EXPECT_GT(needed, row.N) << row.span;
        EXPECT_TRUE(start(needed)->shot_stability().stable) << row.span << ", N " << needed;
    }
}

// From the C_L 1.1 phugoid on 100 intervals the gains of the late cycles fall to some 1e-6 of I.
// A restoration that stopped at the fixed P ≤ 1e-9 left the point about 3e-5 off the constraints,
// and removing that error moved I by more than such a gain: after the tenth cycle no halving
// rescued a cycle and the run stopped. Restored in proportion to each step's gain, every cycle
// of the run is accepted and lowers I.
TEST(GliderRestoration, LateCyclesOfAPhugoidStartKeepGaining) {
    const int cycles = 12;
    Glider gl(GliderSpec{.N = 100}, GliderSettings{.max_iter = cycles, .verbose = false});
    const GliderGuess g = gl.initial_guess(1.1);
    gl.set_initial_guess(g.x, g.u, g.pi);
    EXPECT_FALSE(gl.solve());  // far from the optimum after so few cycles
    EXPECT_EQ(gl.iter_cnt, cycles) << gl.convergence.message();
    ASSERT_EQ(gl.history.size(), static_cast<size_t>(gl.iter_cnt) + 1);
    for (size_t i = 1; i < gl.history.size(); ++i) {
        EXPECT_LT(gl.history[i].I, gl.history[i - 1].I) << "cycle " << i;
        EXPECT_LE(gl.history[i].P, gl.e1_rest) << "cycle " << i;
    }
}

namespace {

// A glider of the window's modelled polar and the given airframe, from the given start.
std::unique_ptr<Glider> modelled_glider(double span, double chord, double m_pilot, double m_airframe, double cl, int N,
                                        int max_iter) {
    auto gl = std::make_unique<Glider>(GliderSpec{.m_pilot = m_pilot, .m_airframe = m_airframe, .span = span,
                                                  .chord = chord, .CD0 = 0.022, .oswald = 0.9, .CLmax = 1.45, .N = N},
                                       GliderSettings{.max_iter = max_iter, .verbose = false});
    const GliderGuess g = gl->initial_guess(cl > 0.0 ? std::optional<double>(cl) : std::nullopt);
    gl->set_initial_guess(g.x, g.u, g.pi);
    return gl;
}

}  // namespace

// From a C_L 0.858 phugoid of a heavy wing the augmented function J still falls at twice the
// unit step along the gradient direction. The step was cut to 1 every cycle, and after the 80
// cycles of the window the run stood at 75 % of the range; the step goes on to where J is lower
// than at the unit step, as far as P stays at most Past.
TEST(GliderGradient, StepGoesPastTheUnitStepWhileJFalls) {
    const auto gl = modelled_glider(16.17, 0.872, 170.2, 111.7, 0.858, 26, 80);
    ASSERT_LE(gl->restore(), gl->e1_rest);
    const Scgra::Correction d = gl->solve_ltpbvp(1, 0);
    const auto J = [&](double a) {
        return gl->aug_eval_func(gl->x + a * d.A, gl->u + a * d.B, gl->pi + a * d.C, d.lam, d.mu, d.rho);
    };
    ASSERT_LT(J(2.0), J(1.0));
    const double alpha = gl->find_alpha_grad(d.A, d.B, d.C, d.lam, d.mu, d.rho);
    EXPECT_LT(J(alpha), J(1.0) - 1e-4) << alpha;
    EXPECT_LE(gl->con_err(gl->x + alpha * d.A, gl->u + alpha * d.B, gl->pi + alpha * d.C), gl->Past);
}

// A C_L 0.466 start of a 212 kg wing dives to 1.6 times the trim speed: its restoration stalls at
// P = 4e-2 against the path-angle bound. No gradient step keeps P under Past from there, and the
// run counted its whole iteration limit of cycles that halved their steps to nothing; it stops at
// once, the constraints named as the reason, in both languages (P with the last node's state
// defect counted pointwise, 4.2e-2).
TEST(GliderRestoration, StalledStartStopsBeforeTheCycles) {
    const auto gl = modelled_glider(22.16, 1.095, 122.8, 89.3, 0.466, 40, 10);
    EXPECT_FALSE(gl->solve());
    EXPECT_TRUE(gl->restore_stalled);
    EXPECT_GT(gl->con_err(), gl->Past);
    EXPECT_EQ(gl->iter_cnt, 0);
    EXPECT_EQ(gl->history.size(), 1u);
    const std::string why = halvane::english_form(gl->convergence.message());
    EXPECT_NE(why.find("the constraints could not be restored (P = 4.2e-02)"), std::string::npos) << why;
    EXPECT_FALSE(halvane::contains_japanese(why)) << why;
}

// A run that ends on its iteration limit with Q above e2 says so beside Q, in both languages.
TEST(GliderGradient, IterationLimitIsNamedBesideQ) {
    const auto gl = modelled_glider(16.17, 0.872, 170.2, 111.7, 0.858, 26, 3);
    EXPECT_FALSE(gl->solve());
    EXPECT_EQ(gl->iter_cnt, 3);
    const std::string message = gl->convergence.message();
    EXPECT_NE(message.find("が許容値 1e-06 を超えています (反復上限に達しました)"), std::string::npos) << message;
    const std::string why = halvane::english_form(message);
    EXPECT_NE(why.find("exceeds the tolerance 1e-06 (the iteration limit was reached)"), std::string::npos) << why;
    EXPECT_FALSE(halvane::contains_japanese(why)) << why;
}

// A large light wing (best-glide speed 2.5 m/s) turns its phugoid about twenty radians over the
// glide: its shots need 217 intervals, past the window's 120. The advice names the limit and what
// else can change, not an interval count the window cannot take; with four times the mass (twice
// the speed) the same wing needs fewer intervals than the limit.
TEST(GliderGradient, ShotAdviceStaysWithinTheWindowsGrid) {
    const auto light = modelled_glider(47.64, 1.905, 35.9, 8.5, 0.0, MAX_INTERVALS, 80);
    EXPECT_FALSE(light->solve());
    const int needed = light->shot_stability().needed_N;
    ASSERT_GT(needed, MAX_INTERVALS);
    const std::string message = light->convergence.message();
    EXPECT_NE(message.find("必要な分割数 " + std::to_string(needed) + " は上限 120 を超えます。"), std::string::npos)
        << message;
    const std::string why = halvane::english_form(message);
    EXPECT_NE(why.find("The " + std::to_string(needed) +
                       " intervals needed exceed the limit of 120. Raise the glide speed with more mass or less wing "
                       "area, or change the initial C_L"),
              std::string::npos)
        << why;
    EXPECT_EQ(why.find("Raise N to"), std::string::npos) << why;
    EXPECT_FALSE(halvane::contains_japanese(why)) << why;
    const auto heavy = modelled_glider(47.64, 1.905, 4.0 * 35.9, 4.0 * 8.5, 0.0, MAX_INTERVALS, 80);
    EXPECT_LE(heavy->shot_stability().needed_N, MAX_INTERVALS);
}

// A boundary-value problem with no solution on the grid (here the terminal constraints' rows of
// the shooting matrix zeroed) on a grid the window can refine asks for more intervals or another
// start; on the window's finest grid, which cannot be refined, it asks for another start or other
// figures of the airframe, in both languages.
TEST(GliderGradient, UnsolvableGridAdviceStaysWithinTheWindowsGrid) {
    class FlatTerminal : public Glider {
    public:
        using Glider::Glider;
        void Psix(VecIn, VecIn, MatOut o) const override { o.setZero(); }
    };
    for (const int N : {60, MAX_INTERVALS}) {
        FlatTerminal gl(GliderSpec{.N = N}, GliderSettings{.max_iter = 10, .verbose = false});
        const GliderGuess g = gl.initial_guess(std::nullopt);
        gl.set_initial_guess(g.x, g.u, g.pi);
        ASSERT_TRUE(gl.shot_stability().stable) << N;
        EXPECT_FALSE(gl.solve()) << N;
        EXPECT_EQ(gl.convergence.state(), halvane::ConvergenceState::not_converged) << N;
        const std::string why = halvane::english_form(gl.convergence.message());
        EXPECT_NE(why.find("the linear system of the boundary-value problem is singular: with N = " +
                           std::to_string(N) + " intervals the boundary-value problem cannot be solved"),
                  std::string::npos)
            << why;
        EXPECT_FALSE(halvane::contains_japanese(why)) << why;
        if (N < MAX_INTERVALS) {
            EXPECT_NE(why.find("Raise N or change the initial guess"), std::string::npos) << why;
        } else {
            EXPECT_EQ(why.find("Raise N"), std::string::npos) << why;
            EXPECT_NE(why.find("N cannot be raised further (the limit is 120). Change the initial guess or the "
                               "airframe's figures"),
                      std::string::npos)
                << why;
        }
    }
}

// Fast heavy wings from a phugoid start: the path of the optimum is the steady best glide, and
// with speed and path angle back at their start values no glide beats h·(L/D)max. The runs met
// ψ by a jump of the speed at the last node, the path flown ending 2e-4 slower, whose kinetic
// energy (V²/2g some 37 times h0 at 86 m/s) they reported as 1.7 % more range, converged.
TEST(GliderRestoration, FastGlidesEndWhereTheirPathFlownEnds) {
    struct Row {
        double span, chord, m_pilot, m_airframe, cl;
        int N;
    };
    for (const Row& r : {Row{4.0, 0.2, 120.4, 288.9, 1.15, 24}, Row{6.0, 0.3, 100.0, 150.0, 0.9, 36}}) {
        const auto gl = modelled_glider(r.span, r.chord, r.m_pilot, r.m_airframe, r.cl, r.N, 80);
        EXPECT_TRUE(gl->solve()) << r.m_pilot + r.m_airframe << " kg: " << gl->convergence.message();
        const double bound = gl->h0 / (2.0 * std::sqrt(gl->CD0 / (M_PI * gl->AR * gl->oswald)));
        EXPECT_NEAR(gl->physical().range, bound, 1e-4 * bound) << r.m_pilot + r.m_airframe << " kg";
    }
}

// The steady best-glide path with its controls set to C_L 1.2, far off its equations (P about 43):
// restored, it carries a phugoid ripple of some seven nodes a period on 50 intervals, along which
// the grid's J falls at 0.4 of the promised rate while the cycles still lower I. The run goes on
// to the exact optimum, C_L ≡ C_L* and the range h·(L/D)max, instead of stopping after its first
// cycle as if the grid were too coarse.
TEST(GliderGradient, RippleThatTheGridDampsSlowlyRunsToTheOptimum) {
    const GliderSpec spec{};
    Glider gl(spec, GliderSettings{.verbose = false});
    GliderGuess g = gl.initial_guess();
    g.u.row(0).setConstant(1.2);
    g.u.row(1).setConstant(std::asin(1.2 / spec.CLmax));
    gl.set_initial_guess(g.x, g.u, g.pi);
    ASSERT_GT(gl.con_err(), 1.0);
    EXPECT_TRUE(gl.solve()) << gl.convergence.message();
    EXPECT_GT(gl.iter_cnt, 1);
    const halvane::validation::SteadyBestGlide best = halvane::validation::steady_best_glide(spec);
    EXPECT_NEAR(gl.physical().range, best.range, 1e-5 * best.range);
    EXPECT_LT((gl.u.row(0).array() - best.cl).abs().maxCoeff(), 0.01);
}

// On 50 intervals the C_L 1.2 phugoid spans some three intervals a period and the grid's J does
// not follow the gradient. The run says how many intervals a period its motion spans, the period
// within 5 % of Lanchester's π√2·V/g at the slowest node of the path, and the interval count that
// gives it six; from the same start on that grid the cycles lower I.
TEST(GliderGradient, CoarseGridPhugoidNamesItsIntervalsAPeriodAndTheCountToTake) {
    const auto start = [](int N, int cycles) {
        auto gl = std::make_unique<Glider>(GliderSpec{.N = N}, GliderSettings{.max_iter = cycles, .verbose = false});
        const GliderGuess g = gl->initial_guess(1.2);
        gl->set_initial_guess(g.x, g.u, g.pi);
        return gl;
    };
    const auto gl = start(50, 5);
    EXPECT_FALSE(gl->solve());
    ASSERT_EQ(gl->iter_cnt, 0);
    const PhysicalPath path = gl->physical();
    const double lanchester = M_PI * std::sqrt(2.0) * path.V.minCoeff() / gl->g_acc / path.tf * gl->N;
    const double intervals = gl->oscillation_period() * gl->N;
    EXPECT_NEAR(intervals, lanchester, 0.05 * lanchester);
    const std::string why = halvane::english_form(gl->convergence.message());
    const std::string said = "N = 50 intervals are too coarse for the path. The path oscillates with " +
                             halvane::format_real(intervals, 1) + " intervals a period. Raise N to ";
    const size_t at = why.find(said);
    ASSERT_NE(at, std::string::npos) << why;
    EXPECT_FALSE(halvane::contains_japanese(why)) << why;
    const int advised = std::atoi(why.c_str() + at + said.size());
    ASSERT_GT(advised, 50);
    ASSERT_LE(advised, MAX_INTERVALS);
    const int cycles = 2;
    const auto fine = start(advised, cycles);
    fine->solve();
    EXPECT_EQ(fine->iter_cnt, cycles) << fine->convergence.message();
    for (size_t i = 1; i < fine->history.size(); ++i) EXPECT_LT(fine->history[i].I, fine->history[i - 1].I) << i;
}
