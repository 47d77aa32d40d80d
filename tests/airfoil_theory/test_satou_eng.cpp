#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "airfoil_theory/satou_eng.h"
#include "airfoil_theory/satou_references.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::satou_eng;
namespace ref = satou_reference;

namespace {

constexpr double kPi = std::numbers::pi;

Array full_grid(int n) {
    Array t(2 * n);
    for (int j = 0; j < 2 * n; ++j) t[j] = -kPi + j * (kPi / n);
    return t;
}

// Largest distance between the computed surfaces and the exact Joukowski
// contour at the same angles.
double contour_error(const SatouAerofoil& a, const JoukowskiAerofoil& j) {
    const auto& s = a.solution();
    double worst = 0.0;
    for (int k = 0; k <= a.N(); ++k) {
        const double t = a.theta_half()[k];
        worst = std::max(worst, std::abs(std::complex<double>(s.x_up[k], s.y_up[k]) - j.z_theta(t)));
        worst = std::max(worst, std::abs(std::complex<double>(s.x_lo[k], s.y_lo[k]) - j.z_theta(-t)));
    }
    return worst;
}

SatouAerofoil solved_joukowski(int n, double c, double beta) {
    SatouAerofoil a(n);
    a.solve(JoukowskiAerofoil(c, beta).g_theta(a.theta_full()));
    return a;
}

std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// ---------------------------------------------------------------- kernels

TEST(SatouKernels, CumulativeSimpsonTable) {
    struct Case {
        std::vector<double> y;
        double h;
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {{3.0}, 0.5, {0.0}},
        {{1.0, 3.0}, 0.5, {0.0, 1.0}},
        {{2.0, 2.0, 2.0, 2.0, 2.0}, 0.25, {0.0, 0.5, 1.0, 1.5, 2.0}},
        // y = x^2 on 0, 1, 2, 3: the pair is exact for a quadratic (also at
        // its middle), the left-over interval is a trapezoid.
        {{0.0, 1.0, 4.0, 9.0}, 1.0, {0.0, 1.0 / 3.0, 8.0 / 3.0, 8.0 / 3.0 + 6.5}},
    };
    for (const Case& c : cases) {
        const Array F = cumulative_simpson(Eigen::Map<const Array>(c.y.data(), c.y.size()), c.h);
        ASSERT_EQ(F.size(), static_cast<Eigen::Index>(c.expected.size()));
        for (size_t k = 0; k < c.expected.size(); ++k) EXPECT_NEAR(F[k], c.expected[k], 1e-14) << k;
    }
}

TEST(SatouKernels, PeriodicSimpsonAndClosureTable) {
    for (int n : {2, 3, 8, 60}) {
        const Array t = full_grid(n);
        const double h = kPi / n;
        EXPECT_NEAR(periodic_simpson_integral(Array::Constant(2 * n, 1.5), h), 3.0 * kPi, 1e-13);
        EXPECT_NEAR(periodic_simpson_integral(t.cos(), h), 0.0, 1e-13);
        EXPECT_NEAR(periodic_simpson_integral(t.sin(), h), 0.0, 1e-13);
        if (n >= 3) {
            EXPECT_NEAR(periodic_simpson_integral(t.cos().square(), h), kPi, 1e-13);
        }
    }
    // Each closure constant picks its own harmonic of log g:
    // A = -a0, B = -b1, tau/pi = 1 + a1, m = pi b2.
    const int n = 16;
    const Array t = full_grid(n);
    struct Case {
        Array log_g;
        Closure expected;
    };
    const std::vector<Case> cases = {
        {Array::Zero(2 * n), {0.0, 0.0, 1.0, 0.0}},
        {Array::Constant(2 * n, 0.7), {-0.7, 0.0, 1.0, 0.0}},
        {0.3 * t.sin(), {0.0, -0.3, 1.0, 0.0}},
        {-0.9 * t.cos(), {0.0, 0.0, 0.1, 0.0}},
        {0.2 * (2.0 * t).sin(), {0.0, 0.0, 1.0, 0.2 * kPi}},
    };
    for (const Case& c : cases) {
        const Closure k = closure_coefficients(t, c.log_g, kPi / n);
        EXPECT_NEAR(k.A, c.expected.A, 1e-14);
        EXPECT_NEAR(k.B, c.expected.B, 1e-14);
        EXPECT_NEAR(k.tau_over_pi, c.expected.tau_over_pi, 1e-14);
        EXPECT_NEAR(k.m, c.expected.m, 1e-14);
    }
}

TEST(SatouKernels, WatsonConjugateOfEveryHarmonic) {
    for (int n : {2, 3, 4, 7, 60, 61}) {
        const Array t = full_grid(n);
        for (int k = 1; k < n; ++k) {
            const Array c = watson_conjugate((k * t).cos());
            const Array s = watson_conjugate((k * t).sin());
            EXPECT_LE((c - (k * t).sin()).abs().maxCoeff(), 1e-13) << n << " " << k;
            EXPECT_LE((s + (k * t).cos()).abs().maxCoeff(), 1e-13) << n << " " << k;
        }
        EXPECT_LE(watson_conjugate(Array::Constant(2 * n, 2.0)).abs().maxCoeff(), 1e-14);
    }
    EXPECT_TRUE((watson_conjugate(Array::Constant(2, 5.0)) == 0.0).all());
    try {
        watson_conjugate(Array::Ones(3));
        FAIL();
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "watson_conjugate: 格子点数 2N は偶数である必要があります。");
    }
}

TEST(SatouKernels, WatsonConjugateEqualsTheCotangentSum) {
    // Watson's formula summed directly, on random samples, N even and odd.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (int n : {5, 6, 30}) {
        const int m = 2 * n;
        Array v(m);
        for (int j = 0; j < m; ++j) v[j] = dist(gen);
        const Array fast = watson_conjugate(v);
        for (int j = 0; j < m; ++j) {
            double sum = 0.0;
            for (int p = 1; p < n; p += 2) {
                sum += (1.0 / std::tan(p * kPi / (2.0 * n))) * (v[(j + p) % m] - v[((j - p) % m + m) % m]);
            }
            EXPECT_NEAR(fast[j], -sum / n, 1e-13) << n << " " << j;
        }
    }
}

TEST(SatouKernels, SafeDivisionRepairsStagnationPoints) {
    const Array theta = Array::LinSpaced(5, 0.0, 4.0);
    Array num(5), den(5);
    num << 2.0, 4.0, 5.0, 8.0, 10.0;
    den << 0.0, 2.0, 0.0, 2.0, 1.0;
    const Array q = safe_divide_and_fill(num, den, theta);
    EXPECT_DOUBLE_EQ(q[0], 2.0);  // first usable quotient held
    EXPECT_DOUBLE_EQ(q[2], 3.0);  // mean of its neighbours
    EXPECT_DOUBLE_EQ(q[4], 10.0);
    // On the full grid the speed factor vanishes at theta = 0 exactly and at
    // -pi to rounding: both are repaired.
    const int n = 12;
    const Array t = full_grid(n);
    const Array d = 2.0 * (t / 2.0).cos().abs() * (2.0 * (t / 2.0).sin()).abs().pow(0.2);
    const std::vector<bool> bad = satou::unusable_points(d);
    EXPECT_TRUE(bad[0]);
    EXPECT_TRUE(bad[n]);
    EXPECT_EQ(std::count(bad.begin(), bad.end(), true), 2);
    const Array r = safe_divide_and_fill(d, d, t);
    EXPECT_LE((r - 1.0).abs().maxCoeff(), 1e-15);
    EXPECT_THROW(safe_divide_and_fill(num, Array::Zero(5), theta), InvalidValue);
    EXPECT_THROW(safe_divide_and_fill(num, den.head(4), theta.head(4)), InvalidValue);
}

TEST(SatouKernels, SurfaceSpeed) {
    const int n = 8;
    const Array t = full_grid(n);
    const Array g = Array::Ones(2 * n);
    // tau/pi = 0: 0^0 = 1 at the trailing edge; tau/pi > 0: zero there.
    EXPECT_DOUBLE_EQ(q_alpha(t, 0.0, 0.0, 0.0, 0.0, g)[n], 2.0);
    EXPECT_EXACT(q_alpha(t, 0.0, 0.1, 0.0, 0.0, g)[n], 0.0);
    // The front stagnation point theta = pi + 2 alpha.
    EXPECT_NEAR(q_alpha(t, -kPi / 8.0, 0.1, 0.0, 0.0, g)[n + 6], 0.0, 1e-15);
    // An array of angles: every point its own.
    Array alpha = Array::Constant(2 * n, 0.1);
    alpha[3] = 0.4;
    const Array q = q_alpha(t, alpha, 0.1, 0.2, 0.3, GFunction([](const Array& th) { return 1.0 + 0.1 * th.cos(); }));
    EXPECT_DOUBLE_EQ(q[3], q_alpha(t, 0.4, 0.1, 0.2, 0.3, 1.0 + 0.1 * t.cos())[3]);
    EXPECT_DOUBLE_EQ(q[4], q_alpha(t, 0.1, 0.1, 0.2, 0.3, 1.0 + 0.1 * t.cos())[4]);
    // A length-1 table is not broadcast.
    EXPECT_THROW(q_alpha(t, Array::Constant(1, 0.1), 0.1, 0.0, 0.0, g), InvalidValue);
    EXPECT_THROW(q_alpha(t, 0.1, 0.1, 0.0, 0.0, Array::Ones(1)), InvalidValue);
    const Array cp = pressure_coefficient(Array::LinSpaced(2, 0.0, 1.0));
    EXPECT_EXACT(cp[0], 1.0);
    EXPECT_EXACT(cp[1], 0.0);
}

// ------------------------------------------------------ Joukowski reference

TEST(SatouJoukowski, ValidityTable) {
    struct Case {
        double c, beta;
        bool valid;
    };
    const std::vector<Case> cases = {
        {0.0, 0.1, false}, {-0.3, 0.0, false}, {std::nan(""), 0.0, false}, {1.0, 0.0, false},
        {0.5, 0.0, true},  {0.97, 0.2, true},  {0.99, 0.2, false},        {0.3, std::nan(""), false},
    };
    for (const Case& c : cases) {
        if (c.valid) {
            EXPECT_NO_THROW(JoukowskiAerofoil(c.c, c.beta)) << c.c << " " << c.beta;
        } else {
            EXPECT_THROW(JoukowskiAerofoil(c.c, c.beta), InvalidValue) << c.c << " " << c.beta;
        }
    }
    try {
        JoukowskiAerofoil(-1.0, 0.0);
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "c > 0 である必要があります。");
    }
    try {
        JoukowskiAerofoil(1.0, 0.0);
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(),
                     "c=1.0, beta=0.0000 rad は無効な組み合わせです（|m+c|>=1 となり翼型が自己交差します）。"
                     "beta=0近傍では概ね 0<c<1 の範囲を使ってください。");
    }
}

TEST(SatouJoukowski, ClosedForms) {
    const JoukowskiAerofoil j(0.9, 0.1);
    EXPECT_NEAR(j.g_theta(0.0), 0.45, 1e-15);
    EXPECT_EXACT(std::abs(j.z_theta(0.0)), 0.0);
    // g is |Z|^2/|Z + c| on the circle.
    for (double t : {-2.0, 0.4, 3.0}) {
        const auto Z = ref::circle_point(0.9, 0.1, t);
        EXPECT_NEAR(j.g_theta(t), std::norm(Z) / std::abs(Z + 0.9), 1e-13);
    }
    const JoukowskiAerofoil s(0.5, 0.0);
    EXPECT_NEAR(s.z_theta(kPi).real(), -8.0 / 3.0, 1e-14);
    EXPECT_NEAR(std::abs(s.z_theta(-1.1) - std::conj(s.z_theta(1.1))), 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(JoukowskiAerofoil::ideal_alpha(kPi), 0.0);
    EXPECT_DOUBLE_EQ(JoukowskiAerofoil::ideal_alpha(0.0), -kPi / 2.0);
}

// ------------------------------------------------------------ grid, solve

TEST(SatouAerofoilGrid, ConstructionTable) {
    const SatouAerofoil a(4);
    EXPECT_EQ(a.N(), 4);
    EXPECT_DOUBLE_EQ(a.h(), kPi / 4.0);
    ASSERT_EQ(a.theta_full().size(), 8);
    EXPECT_EXACT(a.theta_full()[0], -kPi);
    EXPECT_NEAR(a.theta_full()[7], 3.0 * kPi / 4.0, 1e-15);
    ASSERT_EQ(a.theta_half().size(), 5);
    EXPECT_EXACT(a.theta_half()[0], 0.0);
    EXPECT_EXACT(a.theta_half()[4], kPi);
    EXPECT_FALSE(a.solved());
    EXPECT_EQ(SatouAerofoil(4.9).N(), 4);
    const SatouAerofoil d;
    EXPECT_EQ(d.N(), 60);
    EXPECT_EQ(d.theta_full().size(), 120);
    EXPECT_EXACT(d.theta_half()[60], kPi);
    for (double bad : {3.0, 3.5, std::nan("")}) {
        try {
            SatouAerofoil x(bad);
            FAIL() << bad;
        } catch (const InvalidValue& e) {
            EXPECT_STREQ(e.what(), "N はある程度大きく取ってください（論文の実例では N=60）。");
        }
    }
}

TEST(SatouAerofoilSolve, JoukowskiClosesAndConvergesAtFourthOrder) {
    // Closure constants vanish for a Joukowski g; the contour approaches the
    // exact one as h^4 (Simpson), about 16 times per doubling.
    // (The thicker c = 0.9 section, whose log g decays as 0.81^k in its
    // harmonics, needs N = 120 for that; at N = 60 Simpson leaves ~3e-8.)
    struct Case {
        int n;
        double c, beta, bound;
    };
    for (const Case& k : {Case{60, 0.3, 0.2, 1e-10}, Case{120, 0.9, 0.1, 1e-10}, Case{60, 0.9, 0.1, 1e-7}}) {
        const SatouAerofoil a = solved_joukowski(k.n, k.c, k.beta);
        EXPECT_LT(std::abs(a.solution().A), k.bound) << k.n << " " << k.c;
        EXPECT_LT(std::abs(a.solution().B), k.bound) << k.n << " " << k.c;
        EXPECT_LT(std::abs(a.solution().tau_over_pi), k.bound) << k.n << " " << k.c;
        EXPECT_EXACT(a.solution().x_up[0], 0.0);
        EXPECT_EXACT(a.solution().y_lo[0], 0.0);
    }
    const JoukowskiAerofoil j(0.9, 0.1);
    const double e60 = contour_error(solved_joukowski(60, 0.9, 0.1), j);
    const double e120 = contour_error(solved_joukowski(120, 0.9, 0.1), j);
    const double e240 = contour_error(solved_joukowski(240, 0.9, 0.1), j);

    EXPECT_LT(e60, 2e-6);
    EXPECT_LT(e120, 1.2e-7);
    EXPECT_GT(e60 / e120, 12.0);
    EXPECT_LT(e60 / e120, 20.0);
    EXPECT_GT(e120 / e240, 12.0);
}

TEST(SatouAerofoilSolve, FunctionCalledOnceAndResultReplaced) {
    SatouAerofoil a(8);
    int calls = 0;
    SatouAerofoil& same = a.solve(GFunction([&](const Array& t) {
        ++calls;
        EXPECT_EQ(t.size(), 16);
        return JoukowskiAerofoil(0.5, 0.0).g_theta(t);
    }));
    EXPECT_EQ(&same, &a);
    EXPECT_EQ(calls, 1);
    const double m_before = a.solution().m;
    a.solve(JoukowskiAerofoil(0.5, 0.1).g_theta(a.theta_full()));
    EXPECT_NE(a.solution().m, m_before);
    EXPECT_EQ(a.solution().chi0.size(), 16);
    EXPECT_EQ(a.solution().s_up.size(), 9);
    EXPECT_EQ(a.theta_full().size(), 16);
}

// ------------------------------------------------------ coefficients, file

TEST(SatouAerofoilCoefficients, MatchPressureIntegrationOfTheExactFlow) {
    for (auto [c, beta] : {std::pair{0.9, 0.1}, std::pair{0.9, 0.1047197551}, std::pair{0.8, -0.05}}) {
        const SatouAerofoil a = solved_joukowski(120, c, beta);
        const double chord = ref::exact_chord(c, beta);
        EXPECT_NEAR(a.chord_length(), chord, 2e-3 * chord);
        for (double alpha : {0.0, 5.0 * kPi / 180.0, 0.15}) {
            const ref::Loads loads = ref::pressure_loads(c, beta, alpha, 4000);
            const double cl = loads.lift / (0.5 * chord);
            EXPECT_NEAR(a.CL(alpha, chord), cl, 1e-6 * std::max(1.0, std::abs(cl))) << alpha;
        }
        const ref::Loads zero_lift = ref::pressure_loads(c, beta, 0.0, 4000);
        const double cm = zero_lift.moment_nose_up / (0.5 * chord * chord);
        EXPECT_NEAR(a.Cm0(chord), cm, 1e-6 * std::abs(cm)) << c << " " << beta;
    }
    // A positively cambered section pitches nose down: Cm0 < 0.
    EXPECT_LT(solved_joukowski(60, 0.9, 0.1).Cm0(), 0.0);
}

TEST(SatouAerofoilCoefficients, ChordQueriesAndSpeeds) {
    SatouAerofoil a(60);
    EXPECT_DOUBLE_EQ(a.CL(0.3, 2.0), 4.0 * kPi * std::sin(0.3));
    EXPECT_DOUBLE_EQ(SatouAerofoil::CL_approx(0.1), 0.2 * kPi);
    try {
        a.Cm0(1.0);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "先に solve() または design() を実行してください。");
    }
    EXPECT_THROW(a.full_contour(), Error);
    a.solve(JoukowskiAerofoil(0.9, 0.1).g_theta(a.theta_full()));
    EXPECT_DOUBLE_EQ(a.CL(0.1), a.CL(0.1, a.chord_length()));
    EXPECT_EXACT(a.CL(Array::Constant(2, 0.0))[1], 0.0);
    const ClosedContour k = a.full_contour();
    ASSERT_EQ(k.x.size(), 121);
    EXPECT_EXACT(k.theta[0], -kPi);
    EXPECT_EXACT(k.theta[120], kPi);
    EXPECT_EXACT(k.x[60], 0.0);
    // Speeds: the table on theta_full, the exact speed of the section, and
    // the held end values between pi - h and pi.
    const double alpha = 0.07;
    const Array q = a.q_alpha(alpha);
    ASSERT_EQ(q.size(), 120);
    for (int j : {5, 40, 100}) {
        EXPECT_NEAR(q[j], ref::exact_speed(0.9, 0.1, alpha, a.theta_full()[j]), 2e-7 * q[j] + 1e-12);
    }
    Array at(2);
    at << kPi, -4.0;
    const Array qe = a.q_alpha(alpha, at);
    const auto& g = a.solution().g;
    const Array expected = satou::q_alpha(at, alpha, a.solution().tau_over_pi, a.solution().A, a.solution().B,
                                          Array(Eigen::Vector2d(g[119], g[0])));
    EXPECT_DOUBLE_EQ(qe[0], expected[0]);
    EXPECT_DOUBLE_EQ(qe[1], expected[1]);
}

TEST(SatouAerofoilFile, SeligTextOfTheContour) {
    halvane::testing::TempDir dir;
    SatouAerofoil a(4);
    a.solve(JoukowskiAerofoil(0.5, 0.2).g_theta(a.theta_full()));
    a.save_dat(dir / "a.dat");
    const std::string text = read_bytes(dir / "a.dat");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    std::istringstream lines(text);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], "SatouEng_aerofoil");
    EXPECT_EQ(rows[4 + 1], "-0.000000 -0.000000");  // the trailing edge, line N + 2
    double farthest = 0.0;
    for (size_t i = 1; i < rows.size(); ++i) {
        ASSERT_TRUE(rows[i][0] == '-' || rows[i][0] == ' ') << rows[i];
        std::istringstream r(rows[i]);
        double x = 0, y = 0;
        r >> x >> y;
        EXPECT_LE(x, 1e-6);
        farthest = std::max(farthest, std::hypot(x, y));
    }
    EXPECT_NEAR(farthest, 1.0, 2e-6);
    // Unscaled, with a UTF-8 name.
    a.save_dat(dir / "b.dat", "佐藤翼", false);
    const std::string raw = read_bytes(dir / "b.dat");
    EXPECT_EQ(raw.rfind("佐藤翼\n", 0), 0u);
    const ClosedContour k = a.full_contour();
    EXPECT_NE(raw.find(cformat("% .6f % .6f\n", k.x[0], k.y[0])), std::string::npos);
    EXPECT_EQ(raw.back(), '\n');
}

// ------------------------------------------------------------------ design

namespace {

// A section with a finite trailing-edge angle: the Joukowski factor times
// e^(0.1 cos theta) has tau/pi = 0.1.
GFunction wedge_g() {
    return [](const Array& t) -> Array { return JoukowskiAerofoil(0.9, 0.1).g_theta(t) * (0.1 * t.cos()).exp(); };
}

double max_distance(const SatouAerofoil& a, const SatouAerofoil& b) {
    const ClosedContour p = a.full_contour();
    const ClosedContour q = b.full_contour();
    return ((p.x - q.x).square() + (p.y - q.y).square()).sqrt().maxCoeff();
}

}  // namespace

TEST(SatouDesign, ReproducesASolvedSectionWithATrailingEdgeAngle) {
    SatouAerofoil reference(60);
    reference.solve(wedge_g());
    ASSERT_NEAR(reference.solution().tau_over_pi, 0.1, 1e-7);
    for (double alpha : {0.05, 0.08}) {
        SatouAerofoil a(60);
        const DesignReport r = a.design(SpeedTarget(reference.q_alpha(alpha)), alpha);
        EXPECT_TRUE(r.converged);
        EXPECT_TRUE(r.stored);
        EXPECT_LE(r.passes, 300);
        EXPECT_LT(r.epsilon, 1e-6);
        EXPECT_LT(max_distance(a, reference) / reference.chord_length(), 5e-6) << alpha;
        EXPECT_NEAR(a.solution().tau_over_pi, 0.1, 1e-3);
    }
}

TEST(SatouDesign, JoukowskiTargetConverges) {
    // A cusped trailing edge: the target speed is finite there while any
    // tau/pi > 0 makes the computed one zero; that point is not counted.
    const double c = 0.9, beta = 0.1, alpha = 0.05;
    SatouAerofoil a(60);
    DesignOptions options;
    options.relax = 1.5;
    const DesignReport r = a.design(
        SpeedTarget(GFunction([&](const Array& t) -> Array {
            return t.unaryExpr([&](double th) { return th == 0.0 ? 2.0 * std::cos(alpha) * c / 2.0 : ref::exact_speed(c, beta, alpha, th); });
        })),
        alpha, options);
    EXPECT_TRUE(r.converged) << r.passes << " " << r.epsilon;
    EXPECT_TRUE(r.stored);
    EXPECT_LT(std::abs(a.solution().tau_over_pi), 1e-3);
    EXPECT_LT(contour_error(a, JoukowskiAerofoil(c, beta)), 1e-3);
}

TEST(SatouDesign, TargetsWithoutASolutionAreReported) {
    // A target 5 % too fast violates the first integral condition: every pass
    // scales g by 1/1.05 and A moves by -ln 1.05. A cos theta tilt violates
    // the third: tau/pi runs past 1 and the coordinates become infinite.
    SatouAerofoil reference(60);
    reference.solve(wedge_g());
    const Array q = reference.q_alpha(0.05);
    struct Case {
        Array target;
        bool stored;
    };
    const std::vector<Case> cases = {{1.05 * q, true}, {q * (1.0 + 0.5 * reference.theta_full().cos()), false}};
    for (const Case& c : cases) {
        SatouAerofoil a(60);
        a.solve(wedge_g());
        const double m_before = a.solution().m;
        std::vector<std::string> lines;
        DesignOptions o;
        o.verbose = [&](const std::string& s) { lines.push_back(s); };
        const DesignReport r = a.design(SpeedTarget(c.target), 0.05, o);
        EXPECT_FALSE(r.converged);
        EXPECT_EQ(r.passes, 300);
        ASSERT_EQ(lines.size(), 20u);  // passes 0-4, 20, 40, ..., 280, the warning
        EXPECT_EQ(lines[5].rfind("  iter  20:  A=", 0), 0u) << lines[5];
        EXPECT_EQ(lines.back().rfind("  警告: max_iter=300 に到達（rel.err=", 0), 0u);
        EXPECT_EQ(r.stored, c.stored);
        if (c.stored) {
            EXPECT_NEAR(r.delta_A, -std::log(1.05), 1e-4);
            EXPECT_NEAR(r.epsilon, 0.05 / 1.05, 1e-4);
            EXPECT_TRUE(a.full_contour().x.isFinite().all());
        } else {
            EXPECT_GT(std::abs(r.delta_A) + std::abs(r.delta_tau_over_pi), 1e-4);
            EXPECT_EXACT(a.solution().m, m_before);  // the earlier section stays
        }
    }
}

TEST(SatouDesign, ProgressLinesOfAConvergedRun) {
    SatouAerofoil reference(30);
    reference.solve(wedge_g());
    SatouAerofoil a(30);
    std::vector<std::string> lines;
    DesignOptions o;
    o.verbose = [&](const std::string& s) { lines.push_back(s); };
    const DesignReport r = a.design(SpeedTarget(reference.q_alpha(0.05)), 0.05, o);
    ASSERT_TRUE(r.converged);
    EXPECT_EQ(lines.back(), cformat("  収束: iter %d, rel.err=%.3e", r.passes - 1, r.epsilon));
    EXPECT_EQ(lines[0].substr(0, 15), "  iter   0:  A=");
    // A constant angle array gives what the scalar gives.
    SatouAerofoil b(30);
    const DesignReport rb = b.design(SpeedTarget(reference.q_alpha(0.05)), Array::Constant(60, 0.05));
    EXPECT_EQ(rb.passes, r.passes);
    EXPECT_TRUE((b.solution().x_up == a.solution().x_up).all());
}

TEST(SatouDesign, BadInputLeavesTheEarlierResult) {
    const Array good_g = JoukowskiAerofoil(0.9, 0.1).g_theta(full_grid(8));
    const Array target = Array::Ones(16);
    Array negative = good_g;
    negative[3] = -0.1;
    Array zero = good_g;
    zero[5] = 0.0;
    Array infinite = good_g;
    infinite[2] = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<const char*, std::function<void(SatouAerofoil&)>>> cases = {
        {"g negative", [&](SatouAerofoil& a) { a.solve(negative); }},
        {"g zero", [&](SatouAerofoil& a) { a.solve(zero); }},
        {"g infinite", [&](SatouAerofoil& a) { a.solve(infinite); }},
        {"g short", [&](SatouAerofoil& a) { a.solve(Array(good_g.head(15))); }},
        {"g one value", [&](SatouAerofoil& a) { a.solve(Array::Constant(1, 1.0)); }},
        {"finalize negative", [&](SatouAerofoil& a) { a.finalize(negative, 0, 0, 0, 0); }},
        {"finalize tau/pi above 1", [&](SatouAerofoil& a) { a.finalize(good_g, 0, 0, 1.5, 0); }},
        {"target short", [&](SatouAerofoil& a) { a.design(SpeedTarget(Array(target.head(15))), 0.0); }},
        {"target one value", [&](SatouAerofoil& a) { a.design(SpeedTarget(Array::Ones(1)), 0.0); }},
        {"target nan", [&](SatouAerofoil& a) { a.design(SpeedTarget(Array(target * std::nan(""))), 0.0); }},
        {"target zero", [&](SatouAerofoil& a) { a.design(SpeedTarget(Array::Zero(16)), 0.0); }},
        {"alpha length", [&](SatouAerofoil& a) { a.design(SpeedTarget(target), Array::Zero(1)); }},
        {"max_iter 0", [&](SatouAerofoil& a) {
             DesignOptions o;
             o.max_iter = 0;
             a.design(SpeedTarget(target), 0.0, o);
         }},
    };
    for (const auto& [name, run] : cases) {
        SatouAerofoil a(8);
        a.solve(good_g);
        const SatouSolution before = a.solution();
        EXPECT_THROW(run(a), InvalidValue) << name;
        EXPECT_TRUE((a.solution().x_up == before.x_up).all()) << name;
        EXPECT_EXACT(a.solution().m, before.m) << name;
    }
}
