#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <complex>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "airfoil_theory/sato_design.h"
#include "airfoil_theory/satou_references.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::sato_design;
namespace ref = satou_reference;

namespace {

constexpr double kPi = std::numbers::pi;

std::string pairs_text(const std::vector<double>& angles, const std::function<double(double)>& value) {
    std::string text;
    for (double a : angles) text += format_repr(a) + " " + format_repr(value(a)) + "\n";
    return text;
}

std::vector<double> every(double from, double to, double step) {
    std::vector<double> out;
    for (double a = from; a < to - 1e-9; a += step) out.push_back(a);
    return out;
}

std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const InvalidValue& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

// ---------------------------------------------------------- input tables

TEST(SatoDesignInput, PairReaderTable) {
    const std::string eight = "0 1\n45 1\n90 1\n135 1\n180 1\n225 1\n270 1\n";
    struct Case {
        std::string text;
        std::size_t pairs;  // 0: refused
        std::string message;
    };
    const std::vector<Case> cases = {
        {eight + "315 1\n", 8, ""},
        {eight + "  # only a comment\n\n \t\n315, 0.5 # tail\n", 8, ""},
        {"0 1 45 1 90 1 135 1\n180,1\u3000225 1\r\n270 1\u2028315 1\n", 8, ""},
        {eight, 0, "点が少なすぎます（8点以上必要です）"},
        {"", 0, "点が少なすぎます（8点以上必要です）"},
        {eight + "12\n", 0, "「θ 値」の2列で書いてください: '12'"},
        // A number left without its partner is refused, not dropped: a
        // decimal comma would give 1 for 1.5.
        {eight + "315 1,5\n", 0, "「θ 値」の2列で書いてください: '315 1,5'"},
        {eight + "315 1 999\n", 0, "「θ 値」の2列で書いてください: '315 1 999'"},
        {eight + "it's\n", 0, "「θ 値」の2列で書いてください: \"it's\""},
        // Decimal commas between blanks, which would read as the pairs 3, 0
        // and 0, 95 (a g of 0 then refused as "not positive"), are refused
        // by name; a comma between pairs or with a point still separates.
        {eight + "3,0 0,95 # typed\n", 0, "小数点は「.」で書いてください（「,」は数の区切りに読みます）: '3,0 0,95'"},
        {eight + "-3,5\t+1,25 90,0 1,0\n", 0,
         "小数点は「.」で書いてください（「,」は数の区切りに読みます）: '-3,5\\t+1,25 90,0 1,0'"},
        {"0,1 45,1 90 1\n135.0,1.0 180.0,1.0\n225 1 270 1\n315 1 3.0,0.95\n", 9, ""},
        {eight + "315\uff0c1\n", 0, ""},  // a full-width comma separates nothing
        {eight + "315 nan\n", 0, ""},
        {eight + "315 1x\n", 0, ""},
    };
    for (const Case& c : cases) {
        if (c.pairs > 0) {
            const Pairs p = parse_pairs(c.text);
            EXPECT_EQ(p.angles.size(), c.pairs) << c.text;
            EXPECT_EQ(p.values.size(), c.pairs);
        } else {
            const std::string m = message_of([&] { parse_pairs(c.text); });
            EXPECT_NE(m, "(no error)") << c.text;
            if (!c.message.empty()) {
                EXPECT_EQ(m, c.message);
            }
        }
    }
    EXPECT_EQ(english_form(message_of([&] { parse_pairs(eight + "3,0 0,95\n"); })),
              "Write the decimal point as \".\" (a comma is read as a separator): '3,0 0,95'");
    // Numbers are read without the locale's decimal comma.
    halvane::testing::DecimalCommaLocale comma;
    const Pairs p = parse_pairs(eight + "315, 0.5 # tail\n");
    EXPECT_EXACT(p.angles.back(), 315.0);
    EXPECT_EXACT(p.values.back(), 0.5);
}

TEST(SatoDesignInput, PeriodicGridWhateverTheTableRange) {
    const satou_jp::SatouAerofoilJP grid(12);
    const Array& theta = grid.theta_full();
    const auto f = [](double deg) { return 2.0 + std::sin(radians(deg)) + 0.3 * std::cos(2.0 * radians(deg)); };
    const std::vector<double> a360 = every(0.0, 360.0, 30.0);
    const std::vector<double> a180 = every(-180.0, 180.0, 30.0);
    std::vector<double> shifted = a360;
    for (double& a : shifted) a += 360.0;
    std::vector<double> v360, v180;
    for (double a : a360) v360.push_back(f(a));
    for (double a : a180) v180.push_back(f(a));
    const Array g1 = to_theta_grid(a360, v360, theta);
    EXPECT_LT((g1 - to_theta_grid(a180, v180, theta)).abs().maxCoeff(), 1e-14);
    EXPECT_LT((g1 - to_theta_grid(shifted, v360, theta)).abs().maxCoeff(), 1e-14);
    // On table angles the table values; across the seam a straight line.
    EXPECT_NEAR(g1[0], f(180.0), 1e-14);
    // A table lying wholly above 180 degrees stays periodic: -165 degrees
    // (195) lies between 350 and 200 across the seam.
    const std::vector<double> high = {200, 220, 240, 260, 280, 300, 320, 350};
    const std::vector<double> vals = {1, 2, 3, 4, 5, 6, 7, 8};
    const Array one = Array::Constant(1, radians(-165.0));
    EXPECT_NEAR(to_theta_grid(high, vals, one)[0], 8.0 + (1.0 - 8.0) * (195.0 - (350.0 - 360.0)) / 210.0, 1e-12);
    // Table 1 at N = 60 is the table itself, from 180 degrees on.
    const satou_jp::SatouAerofoilJP g60(60);
    const Array t1 = table1_g(g60.theta_full());
    EXPECT_NEAR(t1[0], 3.942, 1e-12);
    EXPECT_NEAR(t1[65], TABLE1_G[5], 1e-12);
    EXPECT_NEAR(t1[5], 6.285, 1e-12);  // -165 degrees = 195
}

// ------------------------------------------------- velocity design iteration

TEST(SatoDesignIteration, BlindPointsAndTheirFill) {
    const satou_jp::SatouAerofoilJP grid(60);
    const Array& t = grid.theta_full();
    // alpha = 6 degrees puts the stagnation point on -168 degrees.
    const std::vector<bool> bad = blind_points(t, radians(6.0), 0.1);
    EXPECT_TRUE(bad[4]);
    EXPECT_TRUE(bad[60]);
    EXPECT_EQ(std::count(bad.begin(), bad.end(), true), 2);
    EXPECT_FALSE(blind_points(t, radians(6.0), 0.0)[60]);
    // Filled log-linearly and across the seam at +-pi.
    const Array v = (0.5 * t.cos()).exp();
    std::vector<bool> mask(120, false);
    mask[0] = mask[60] = true;
    const Array filled = smooth_blind(v, t, mask);
    EXPECT_NEAR(std::log(filled[0]), 0.5 * (0.5 * std::cos(t[1]) + 0.5 * std::cos(t[119])), 1e-14);
    EXPECT_NEAR(std::log(filled[60]), 0.5 * std::cos(t[61]), 1e-14);
    EXPECT_TRUE((smooth_blind(v, t, std::vector<bool>(120, false)) == v).all());
    EXPECT_TRUE((smooth_blind(v, t, std::vector<bool>(120, true)) == v).all());
}

TEST(SatoDesignIteration, RecoversAJoukowskiSectionFromItsSpeed) {
    // Target: the exact speed of the c = 0.9, beta = 0 section at 4 degrees;
    // the designed contour lies on the exact one (normalised the same way).
    const double c = 0.9, alpha = radians(4.0);
    SatoDesignSettings s;
    s.source = "velocity";
    s.alpha_deg = 4.0;
    s.max_iter = 2000;
    s.q_text = pairs_text(every(-180.0, 180.0, 3.0), [&](double deg) {
        return deg == 0.0 ? 2.0 * std::cos(alpha) * c / 2.0 : ref::exact_speed(c, 0.0, alpha, radians(deg));
    });
    for (const char* version : {"jp", "eng"}) {
        s.version = version;
        const SatoDesignResult r = run_design(s);
        ASSERT_EQ(r.x.size(), 121);
        const std::complex<double> lead = ref::contour_point(c, 0.0, kPi);
        double worst = 0.0;
        for (Eigen::Index i = 0; i < r.x.size(); ++i) {
            const std::complex<double> z = (ref::contour_point(c, 0.0, r.theta_contour[i]) - lead) / (0.0 - lead);
            worst = std::max(worst, std::abs(z - std::complex<double>(r.x[i], r.y[i])));
        }
        EXPECT_LT(worst, 5e-5) << version;
        ASSERT_TRUE(r.convergence.has_value());
        EXPECT_TRUE(r.convergence->converged());
        EXPECT_EXACT(r.design_alpha_deg, 4.0);
        ASSERT_TRUE(r.q_target.has_value());
        ASSERT_TRUE(r.cp_target_contour.has_value());
        ASSERT_EQ(r.notes.size(), 2u);
        EXPECT_EQ(r.notes[0].rfind("目標流速分布 120 点、設計迎角 α=4.00°（無揚力軸から）で", 0), 0u) << r.notes[0];
        EXPECT_EQ(r.notes[1].rfind("設計速度は目標の ", 0), 0u) << r.notes[1];
    }
    // Cut short, the design is the nearest the iteration came, and says so.
    s.max_iter = 3;
    const SatoDesignResult cut = run_design(s);
    ASSERT_TRUE(cut.convergence.has_value());
    EXPECT_EQ(cut.convergence->state(), ConvergenceState::not_converged);
    ASSERT_EQ(cut.notes.size(), 3u);
    EXPECT_EQ(cut.notes[2], cut.convergence->message());
}

// The target the page fills in from its reference section: the speed at 6
// degrees of the c = 0.95, beta = 3 degree Joukowski section on the N = 60
// grid, written as the page writes it. The design meets it up to a factor
// level + tilt sin(theta) (what the fill of g at the blind points leaves,
// 1 + 7e-5 here), which no correction of g can move: it converges, names
// that level, and lies on the exact section. Cut short it does not
// converge; nor does the same target 1 % faster, whose shape is met but
// whose level the free stream fixes.
TEST(SatoDesignIteration, ConvergesUpToTheSpeedLevelItCannotMoveAndNamesIt) {
    const double c = 0.95, beta = radians(3.0);
    const auto page_target = [&]<class Aerofoil, class Joukowski>(double factor) {
        Aerofoil a(60);
        a.solve(Joukowski(c, beta).g_theta(a.theta_full()));
        const Array q = a.q_alpha(AngleOfAttack(radians(6.0)));
        std::vector<std::pair<double, double>> rows;
        for (Eigen::Index j = 0; j < q.size(); ++j) {
            const double deg = std::fmod(degrees(a.theta_full()[j]) + 360.0, 360.0);
            rows.emplace_back(deg, factor * q[j]);
        }
        std::sort(rows.begin(), rows.end());
        std::string text;
        for (const auto& [deg, v] : rows) text += cformat("%6.1f %.6f\n", deg, v);
        return text;
    };
    struct Case {
        const char* name;
        const char* version;
        double factor;
        double max_iter;
        bool converged;
        double level;
    };
    const std::vector<Case> cases = {
        {"the page's target", "jp", 1.0, 300, true, 1.0},
        {"the page's target", "eng", 1.0, 300, true, 1.0},
        {"one pass", "jp", 1.0, 1, false, NAN},
        {"five passes", "jp", 1.0, 5, false, NAN},
        {"1 % faster than the section", "jp", 1.01, 300, false, 1.0 / 1.01},
        {"1 % faster than the section", "eng", 1.01, 300, false, 1.0 / 1.01},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + ", " + k.version);
        SatoDesignSettings s;
        s.version = k.version;
        s.source = "velocity";
        s.q_text = s.version == "jp"
                       ? page_target.operator()<satou_jp::SatouAerofoilJP, satou_jp::JoukowskiAerofoilJP>(k.factor)
                       : page_target.operator()<satou_eng::SatouAerofoil, satou_eng::JoukowskiAerofoil>(k.factor);
        s.max_iter = k.max_iter;
        const SatoDesignResult r = run_design(s);
        ASSERT_TRUE(r.convergence.has_value());
        ASSERT_TRUE(r.speed_level.has_value());
        EXPECT_EQ(r.convergence->converged(), k.converged) << r.convergence->message();
        ASSERT_GE(r.notes.size(), 2u);
        EXPECT_EQ(r.notes[1].rfind("設計速度は目標の " + format_fixed(*r.speed_level, 6) + " 倍（", 0), 0u) << r.notes[1];
        EXPECT_FALSE(contains_japanese(english_form(r.notes[1]))) << english_form(r.notes[1]);
        if (std::isnan(k.level)) continue;
        EXPECT_NEAR(*r.speed_level, k.level, 2e-4);
        if (k.converged) {
            // The exact contour normalised as the design is: leading edge
            // (the point farthest from the trailing edge) at 0, trailing edge at 1.
            std::complex<double> lead = 0.0;
            for (Eigen::Index i = 0; i < r.x.size(); ++i) {
                const std::complex<double> z = ref::contour_point(c, beta, r.theta_contour[i]);
                if (std::abs(z) > std::abs(lead)) lead = z;
            }
            double worst = 0.0;
            for (Eigen::Index i = 0; i < r.x.size(); ++i) {
                const std::complex<double> z = (ref::contour_point(c, beta, r.theta_contour[i]) - lead) / (0.0 - lead);
                worst = std::max(worst, std::abs(z - std::complex<double>(r.x[i], r.y[i])));
            }
            EXPECT_LT(worst, 1e-4);
        } else {
            // Its shape is met; its level is not, and the message says so.
            EXPECT_LE(r.convergence->last_residual(), s.tol);
            const std::string m = r.convergence->message();
            EXPECT_NE(m.find("設計速度が目標の 0.99"), std::string::npos) << m;
            EXPECT_FALSE(contains_japanese(english_form(m))) << english_form(m);
        }
    }
}

// The same target given as its pressure C_p = 1 - q^2, and a design angle
// split between the surfaces whose two halves are the one angle, design the
// same exact section as the speed at that angle.
TEST(SatoDesignIteration, PressureTargetAndAnEvenlySplitAngleRecoverTheSameSection) {
    const double c = 0.9, alpha = radians(4.0);
    const auto speed = [&](double deg) {
        return deg == 0.0 ? 2.0 * std::cos(alpha) * c / 2.0 : ref::exact_speed(c, 0.0, alpha, radians(deg));
    };
    SatoDesignSettings s;
    s.source = "velocity";
    s.alpha_deg = 4.0;
    s.max_iter = 2000;
    SatoDesignSettings pressure = s;
    pressure.input_is_cp = true;
    pressure.q_text = pairs_text(every(-180.0, 180.0, 3.0), [&](double deg) {
        const double q = speed(deg);
        return 1.0 - q * q;
    });
    SatoDesignSettings split = s;
    split.q_text = pairs_text(every(-180.0, 180.0, 3.0), speed);
    split.alpha_lower_deg = 4.0;
    const std::complex<double> lead = ref::contour_point(c, 0.0, kPi);
    for (const SatoDesignSettings* settings : {&pressure, &split}) {
        const SatoDesignResult r = run_design(*settings);
        SCOPED_TRACE(settings == &split ? "split angle" : "pressure");
        ASSERT_EQ(r.x.size(), 121);
        double worst = 0.0;
        for (Eigen::Index i = 0; i < r.x.size(); ++i) {
            const std::complex<double> z = (ref::contour_point(c, 0.0, r.theta_contour[i]) - lead) / (0.0 - lead);
            worst = std::max(worst, std::abs(z - std::complex<double>(r.x[i], r.y[i])));
        }
        EXPECT_LT(worst, 5e-5);
        ASSERT_TRUE(r.convergence.has_value());
        EXPECT_TRUE(r.convergence->converged());
        EXPECT_EQ(r.design_alpha_lower_deg.has_value(), settings == &split);
    }
}

// A Karman-Trefftz section with a trailing-edge wedge of tau_deg (the circle
// |Z - m| = |1 - m| through Z = 1, mapped by the Karman-Trefftz map with
// kappa = 2 - tau/pi), scaled and turned so that the mapping from the unit
// circle zeta behaves as zeta at infinity: its zero-lift line is the x-axis,
// as in the design's theory plane. The speed of the flow of unit speed at
// alpha to that line, Kutta condition at zeta = 1, is exact.
struct WedgeSection {
    using cd = std::complex<double>;
    double kappa;
    cd m;
    WedgeSection(double tau_deg, double eps, double beta_deg)
        : kappa(2.0 - tau_deg / 180.0), m(-eps, (1.0 + eps) * std::tan(radians(beta_deg))) {}
    cd point(double theta) const {  // theta = 0 at the trailing edge, moved to z = 1
        const cd Z = m + (1.0 - m) * std::polar(1.0, theta);
        const cd p = std::pow(Z + 1.0, kappa), q = std::pow(Z - 1.0, kappa);
        return 1.0 + (kappa * (p + q) / (p - q) - kappa) / (1.0 - m);
    }
    double speed(double theta, double alpha) const {
        if (theta == 0.0) return 0.0;  // the trailing edge of a wedge is a stagnation point
        const cd Z = m + (1.0 - m) * std::polar(1.0, theta);
        const cd p = std::pow(Z + 1.0, kappa), q = std::pow(Z - 1.0, kappa);
        const cd dz = -2.0 * kappa * kappa * (p * q / (Z + 1.0) - p * q / (Z - 1.0)) / ((p - q) * (p - q));
        return 4.0 * std::abs(std::sin(theta / 2.0) * std::cos(theta / 2.0 - alpha)) / std::abs(dz);
    }
};

// A wedge's speed vanishes at the trailing edge. The design finds the wedge
// from any starting angle, a cusp (tau/pi 0) included: the zero target there
// says nothing about g. It once drove g there to its floor, which held tau/pi
// at 0: the 18 degree wedge came out a cusp, the 6 degree one never settled.
// A target that asks for the surfaces to cross at the trailing edge (tau/pi
// near -1) is still told it was missed.
TEST(SatoDesignIteration, WedgeTrailingEdgeFromAnyStartingAngle) {
    const double alpha = radians(4.0);
    for (const double tau_deg : {18.0, 6.0}) {
        const WedgeSection w(tau_deg, 0.1, 4.0);
        for (const double start : {0.0, 0.15}) {
            SCOPED_TRACE(cformat("tau %g deg, tau_init %g", tau_deg, start));
            satou_jp::SatouAerofoilJP a(60);
            Array q(a.theta_full().size());
            for (Eigen::Index j = 0; j < q.size(); ++j) q[j] = w.speed(a.theta_full()[j], alpha);
            VelocityDesignOptions o;
            o.tau_init = start;
            o.max_iter = 3000;
            EXPECT_TRUE(design_from_velocity(a, q, alpha, o).convergence.converged());
            const satou::SatouSolution& s = a.solution();
            EXPECT_NEAR(s.tau_over_pi, tau_deg / 180.0, 1e-3);
            double worst = 0.0;
            for (int k = 0; k <= 60; ++k) {
                const double t = a.theta_half()[k];
                worst = std::max({worst, std::abs(std::complex<double>(s.x_up[k], s.y_up[k]) - w.point(t)),
                                  std::abs(std::complex<double>(s.x_lo[k], s.y_lo[k]) - w.point(-t))});
            }
            EXPECT_LT(worst / a.chord_length(), 1e-4);
        }
    }
    satou_jp::SatouAerofoilJP a(60);
    const Array crossed = 2.0 * (a.theta_full() / 2.0).sin().abs();
    VelocityDesignOptions o;
    o.tau_init = 0.0;
    o.max_iter = 500;
    EXPECT_FALSE(design_from_velocity(a, crossed, 0.0, o).convergence.converged());
}

// ------------------------------------------------------- designed contour

TEST(SatoDesignContour, SeligOrderAndThickness) {
    satou_eng::SatouAerofoil a(30);
    a.solve(satou_eng::JoukowskiAerofoil(0.9, 0.1).g_theta(a.theta_full()));
    const SeligContour k = selig_contour(a.solution(), a.theta_half(), 0.0);
    ASSERT_EQ(k.X.size(), 61);
    EXPECT_NEAR(k.X[0], 1.0, 1e-15);
    EXPECT_NEAR(k.X[60], 1.0, 1e-15);
    EXPECT_LT((k.X.square() + k.Y.square()).minCoeff(), 1e-30);  // the farthest point
    EXPECT_EXACT(k.theta_contour[1], a.theta_half()[1]);
    EXPECT_NEAR(k.theta_contour[31], -kPi + a.h(), 1e-15);
    EXPECT_GT(k.alpha0_deg, 0.0);  // cambered: the trailing edge lies above the leading edge
    EXPECT_NEAR(k.chord, a.chord_length(), 1e-12);
    // The same contour in the Japanese frame gives the same numbers.
    satou::SatouSolution shifted = a.solution();
    shifted.x_up += 1.0;
    shifted.x_lo += 1.0;
    const SeligContour j = selig_contour(shifted, a.theta_half(), 1.0);
    EXPECT_LT((j.X - k.X).abs().maxCoeff(), 1e-12);
    EXPECT_NEAR(j.alpha0_deg, k.alpha0_deg, 1e-12);
    // Values on the contour: periodic, pi takes the value at -pi.
    Array at(2);
    at << kPi, a.theta_full()[7];
    const Array v = on_contour(a.theta_full(), a.theta_full().cos() + 3.0, at);
    EXPECT_NEAR(v[0], 2.0, 1e-15);
    EXPECT_NEAR(v[1], std::cos(a.theta_full()[7]) + 3.0, 1e-15);
    // Thickness of an ellipse of 12 % in Selig order; degenerate inputs.
    const Array u = Array::LinSpaced(81, 0.0, 2.0 * kPi);
    EXPECT_NEAR(thickness_percent((1.0 + u.cos()) / 2.0, 0.06 * u.sin()), 12.0, 1e-3);
    EXPECT_TRUE(std::isnan(thickness_percent(Array(), Array())));
    EXPECT_TRUE(std::isnan(thickness_percent(Array::Constant(2, std::nan("")), Array::Zero(2))));
    EXPECT_EXACT(thickness_percent(Array::Constant(1, 0.5), Array::Constant(1, 0.1)), 0.0);
}

// ------------------------------------------------------------ the adapter

TEST(SatoDesignRun, TableOneDesign) {
    SatoDesignSettings s;
    s.source = "table";
    s.g_text = "  \n";
    std::vector<std::pair<int, int>> steps;
    const SatoDesignResult r = run_design(s, [&](int step, int total, const std::string&) {
        steps.emplace_back(step, total);
    });
    EXPECT_NEAR(r.theta_star_deg, 195.0, 1e-9);
    EXPECT_NEAR(r.alpha_i_deg, 7.5, 1e-9);
    EXPECT_NEAR(r.CL_i, 0.8225, 5e-5);
    EXPECT_EXACT(r.design_alpha_deg, r.alpha_i_deg);
    EXPECT_EXACT(r.design_alpha_geom_deg, r.alpha_i_deg - r.alpha0_deg);
    EXPECT_EQ(r.notes, std::vector<std::string>{"論文 表1 の g(θ)（120点, Δθ=3°）を使用"});
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
    EXPECT_FALSE(r.q_target.has_value());
    EXPECT_FALSE(r.design_alpha_lower_deg.has_value());
    ASSERT_EQ(r.polar.size(), 17u);
    for (const PolarEntry& e : r.polar) {
        EXPECT_EXACT(e.Cm0, r.Cm0);
        EXPECT_NEAR(e.CL, r.CL_slope * std::sin(radians(e.alpha + r.alpha0_deg)), 1e-12);
    }
    // Thickness measured on both surfaces at common stations, also on a
    // coarse grid.
    EXPECT_GT(r.thickness_percent, 5.0);
    s.n_grid = 12;
    EXPECT_NEAR(run_design(s).thickness_percent, 12.1, 0.05);
    // One pass of the velocity design on the speed of this section: the
    // constants of the corrected g close the contour (leading-edge gap).
    satou_jp::SatouAerofoilJP a(60);
    VelocityDesignOptions o;
    o.max_iter = 1;
    EXPECT_FALSE(design_from_velocity(a, r.q_design, radians(r.design_alpha_deg), o).convergence.converged());
    const auto& d = a.solution();
    EXPECT_LT(std::hypot(d.x_up[60] - d.x_lo[60], d.y_up[60] - d.y_lo[60]) / a.chord_length(), 0.003);
    // A target speed that is no number, or an infinite one (which would
    // scale every residual to nothing), is never a design.
    for (const double broken_value : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        Array broken = r.q_design;
        broken[17] = broken_value;
        satou_jp::SatouAerofoilJP b(60);
        EXPECT_THROW(design_from_velocity(b, broken, radians(r.design_alpha_deg), o), InvalidValue) << broken_value;
    }
}

TEST(SatoDesignRun, JoukowskiPathBothVersions) {
    SatoDesignSettings s;  // c 0.95, beta 3 degrees
    const SatoDesignResult jp = run_design(s);
    s.version = "eng";
    const SatoDesignResult eng = run_design(s);
    EXPECT_EQ(jp.notes, std::vector<std::string>{"Joukowski翼 c=0.9500, β=3.000° の g(θ)（式7-3）を使用"});
    EXPECT_EQ(eng.notes, std::vector<std::string>{"Joukowski翼 c=0.9500, β=3.000° の g(θ)（式6-1）を使用"});
    EXPECT_LT((jp.x - eng.x).abs().maxCoeff(), 1e-12);
    EXPECT_LT((jp.y - eng.y).abs().maxCoeff(), 1e-12);
    EXPECT_NEAR(jp.chord, eng.chord, 1e-12);
    EXPECT_NEAR(jp.alpha0_deg, eng.alpha0_deg, 1e-10);
    EXPECT_EQ(jp.label, "佐藤コード（JP版）");
    EXPECT_STREQ(eng.equations.q, "2-19");
    EXPECT_TRUE(jp.q_design.isFinite().all());
    EXPECT_TRUE(jp.cp_contour.isFinite().all());
    // Coefficients of the c 0.9, beta 6 degrees section.
    s.c = 0.9;
    s.beta_deg = 6.0;
    const SatoDesignResult six = run_design(s);
    const double chord = ref::exact_chord(0.9, radians(6.0));
    const ref::Loads zero = ref::pressure_loads(0.9, radians(6.0), 0.0, 4000);
    EXPECT_NEAR(six.Cm0, zero.moment_nose_up / (0.5 * chord * chord), 2e-4 * std::abs(six.Cm0));
    EXPECT_NEAR(six.Cm0, -0.16033, 1e-4);
    EXPECT_NEAR(six.CL_slope * std::sin(radians(5.0)), 0.60291, 1e-4);
    // The engine's contour approaches the exact map as N grows, and the
    // closure constants vanish.
    double previous = 1.0;
    for (int n : {60, 120}) {
        satou_jp::SatouAerofoilJP a(n);
        const satou_jp::JoukowskiAerofoilJP j(0.95, radians(3.0));
        a.solve(j.g_theta(a.theta_full()));
        double worst = 0.0;
        for (int k = 0; k <= n; ++k) {
            worst = std::max(worst, std::abs(std::complex<double>(a.solution().x_up[k], a.solution().y_up[k]) -
                                             j.z_theta(a.theta_half()[k])));
        }
        EXPECT_LT(worst, previous / 100.0) << n;
        previous = worst;
        EXPECT_LT(std::abs(a.solution().tau_over_pi), n == 60 ? 1e-4 : 1e-7);
    }
}

// A symmetric section has no zero-lift angle and no lift at zero incidence
// on any grid the design accepts, in either version: its leading edge lies on
// the axis. The nose ends of a coarse grid's two surface integrations lie
// apart (the upper one was taken for the nose: -3.3 degrees at N = 8, -0.14
// at N = 15, -0.0017 at N = 60), which the notes say where it is more than
// NOSE_GAP_NOTE of the chord.
TEST(SatoDesignRun, SymmetricSectionHasNoZeroLiftAngleOnAnyGrid) {
    for (const char* version : {"jp", "eng"}) {
        for (const int n : {8, 9, 12, 15, 16, 60}) {
            SCOPED_TRACE(std::string(version) + " N=" + std::to_string(n));
            SatoDesignSettings s;
            s.version = version;
            s.n_grid = n;
            s.beta_deg = 0.0;
            s.alpha_start = 0.0;
            s.alpha_end = 4.0;
            s.alpha_step = 4.0;
            const SatoDesignResult r = run_design(s);
            EXPECT_LT(std::abs(r.alpha0_deg), 1e-12);
            ASSERT_EQ(r.polar.size(), 2u);
            EXPECT_LT(std::abs(r.polar[0].CL), 1e-12);
            EXPECT_GT(r.polar[1].CL, 0.0);
            // Mirror images about the chord line: point k and point 2N - k.
            const Eigen::Index m = r.y.size() - 1;
            EXPECT_LT((r.y + r.y.reverse()).abs().maxCoeff(), 1e-12);
            EXPECT_LT((r.x - r.x.reverse()).abs().maxCoeff(), 1e-12);
            EXPECT_NEAR(r.x[m / 2], 0.0, 1e-15);
            const bool noted = std::any_of(r.notes.begin(), r.notes.end(), [](const std::string& note) {
                return note.find("N を大きくしてください") != std::string::npos;
            });
            EXPECT_EQ(noted, n < 60);
        }
    }
}

TEST(SatoDesignRun, SettingsLimits) {
    SatoDesignSettings s;
    {
        halvane::testing::LogCapture log;
        s.n_grid = 4;
        EXPECT_EQ(run_design(s).theta.size(), 2 * SATO_GRID_MIN);
        EXPECT_NE(log.take().find("[sato] grid size 4 held to 8"), std::string::npos);
        s.n_grid = 1000;
        EXPECT_EQ(run_design(s).theta.size(), 2 * SATO_GRID_MAX);
        EXPECT_NE(log.take().find("[sato] grid size 1000 held to 360"), std::string::npos);
    }
    s.n_grid = 60.9;
    s.alpha_start = 12;
    s.alpha_end = -4;
    const SatoDesignResult r = run_design(s);
    EXPECT_EQ(r.theta.size(), 120);
    ASSERT_EQ(r.polar.size(), 17u);
    EXPECT_EXACT(r.polar.front().alpha, 12.0);
    EXPECT_EXACT(r.polar.back().alpha, -4.0);
    s.alpha_start = -4;
    s.alpha_end = 12;
    s.alpha_step = -2;
    EXPECT_EQ(run_design(s).polar.size(), 9u);
    s.alpha_step = 0.1;
    const SatoDesignResult fine = run_design(s);
    ASSERT_EQ(fine.polar.size(), 161u);
    EXPECT_NEAR(fine.polar.back().alpha, 12.0, 1e-9);
    s.alpha_step = 0;
    EXPECT_EQ(run_design(s).polar.size(), 17u);
    s.alpha_end = -4;
    EXPECT_EQ(run_design(s).polar.size(), 1u);
    // Grids where rounding leaves the Joukowski tau/pi slightly negative:
    // the trailing-edge speed stays finite.
    for (double n : {17.0, 25.0, 42.0, 90.0}) {
        SatoDesignSettings j;
        j.n_grid = n;
        const SatoDesignResult r = run_design(j);
        EXPECT_TRUE(r.q_design.isFinite().all()) << n;
        EXPECT_TRUE(r.cp_contour.isFinite().all()) << n;
    }
}

TEST(SatoDesignRun, BadInputIsRefused) {
    const std::string ones = pairs_text(every(0.0, 360.0, 30.0), [](double) { return 1.0; });
    const std::string kCrosses = "設計された輪郭が自己交差するため翼型になりません。目標の分布や設定を見直してください。";
    struct Case {
        const char* name;
        std::function<void(SatoDesignSettings&)> set;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"seven pairs", [](SatoDesignSettings& s) {
             s.source = "velocity";
             s.q_text = "0 1\n1 1\n2 1\n3 1\n4 1\n5 1\n6 1\n";
         }, "点が少なすぎます（8点以上必要です）"},
        {"one column", [&](SatoDesignSettings& s) {
             s.source = "velocity";
             s.q_text = ones + "12\n";
         }, "「θ 値」の2列で書いてください: '12'"},
        {"g not positive", [&](SatoDesignSettings& s) {
             s.source = "table";
             s.g_text = ones + "15 0\n";
         }, "g(θ) は正の値である必要があります"},
        {"Cp above 1", [&](SatoDesignSettings& s) {
             s.source = "velocity";
             s.input_is_cp = true;
             s.q_text = ones + "15 1.0001\n";
         }, "C_p は 1 以下である必要があります（q=√(1-C_p)）"},
        {"q negative", [&](SatoDesignSettings& s) {
             s.source = "velocity";
             s.q_text = ones + "15 -0.1\n";
         }, "目標流速 q は 0 以上である必要があります"},
        {"nan", [&](SatoDesignSettings& s) {
             s.source = "velocity";
             s.q_text = ones + "15 nan\n";
         }, ""},
        {"design angle nan", [&](SatoDesignSettings& s) {
             s.source = "velocity";
             s.q_text = ones;
             s.alpha_deg = std::nan("");
         }, "有限の数値ではありません: alpha_deg"},
        {"lower design angle nan", [&](SatoDesignSettings& s) {
             s.source = "velocity";
             s.q_text = ones;
             s.alpha_lower_deg = std::nan("");
         }, "有限の数値ではありません: alpha_lower_deg"},
        {"lower design angle inf", [&](SatoDesignSettings& s) {
             s.source = "velocity";
             s.q_text = ones;
             s.alpha_lower_deg = std::numeric_limits<double>::infinity();
         }, "有限の数値ではありません: alpha_lower_deg"},
        {"unknown version", [](SatoDesignSettings& s) { s.version = "fr"; }, ""},
        {"invalid Joukowski", [](SatoDesignSettings& s) { s.c = 1.2; }, ""},
        // Targets the iteration comes nowhere near: the contour of the g it
        // ends with crosses itself and is no aerofoil.
        {"speeds out of reach", [](SatoDesignSettings& s) {
             s.source = "velocity";
             s.q_text = "0 0\n45 5\n90 5\n135 5\n180 5\n225 0.1\n270 0.1\n315 0.1\n";
         }, kCrosses},
        {"speeds out of reach, eng", [](SatoDesignSettings& s) {
             s.version = "eng";
             s.source = "velocity";
             s.q_text = "0 0\n45 5\n90 5\n135 5\n180 5\n225 0.1\n270 0.1\n315 0.1\n";
         }, kCrosses},
        {"two-level rooftop", [](SatoDesignSettings& s) {
             s.source = "velocity";
             s.q_text = pairs_text(every(0.0, 360.0, 15.0), [](double a) { return a < 180.0 ? 1.4 : 0.6; });
         }, ""},
    };
    for (const Case& c : cases) {
        SatoDesignSettings s;
        c.set(s);
        const std::string m = message_of([&] { run_design(s); });
        EXPECT_NE(m, "(no error)") << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(m, c.message) << c.name;
        }
    }
    // The rooftop's refusal names the residual.
    SatoDesignSettings s;
    cases.back().set(s);
    const std::string rooftop = message_of([&] { run_design(s); });
    EXPECT_NE(rooftop.find("残差"), std::string::npos);
    // It names the computed tau/pi the iteration ended with to four decimals, not in full.
    const size_t at = rooftop.find("、tau/pi=");
    ASSERT_NE(at, std::string::npos) << rooftop;
    const size_t from = at + std::string("、tau/pi=").size();
    const std::string figure = rooftop.substr(from, rooftop.find("、", from) - from);
    const size_t point = figure.find('.');
    ASSERT_NE(point, std::string::npos) << rooftop;
    EXPECT_EQ(figure.size() - point - 1, 4u) << rooftop;
    EXPECT_TRUE(parse_double(figure).has_value()) << rooftop;
}

// A constant g maps onto a circle (tau/pi = 1, no trailing edge) whatever the
// constant: the run refuses every scale alike, not only those whose rounding
// leaves tau/pi at or just above 1.
TEST(SatoDesignRun, ConstantGIsRefusedAtEveryScale) {
    for (const std::string version : {"jp", "eng"}) {
        for (double level : {1e-10, 1e-3, 0.37, 1.0, 3.0, 1e6}) {
            SatoDesignSettings s;
            s.version = version;
            s.source = "table";
            s.g_text = pairs_text(every(0.0, 360.0, 10.0), [&](double) { return level; });
            const std::string m = message_of([&] { run_design(s); });
            EXPECT_NE(m, "(no error)") << version << " g=" << level;
            // The computed tau/pi (0.9999999999999967 or 1.0000000000000022 as the closure
            // rounds it) is named to four decimals, and the constants beside it rounded.
            EXPECT_NE(m.find("tau/pi=1.0000）"), std::string::npos) << m;
            EXPECT_EQ(m.find("0000000"), std::string::npos) << m;
            EXPECT_EQ(m.find("9999999"), std::string::npos) << m;
            EXPECT_FALSE(contains_japanese(english_form(m))) << english_form(m);
        }
    }
}

TEST(SatoDesignRun, ProgressCanStopTheRun) {
    SatoDesignSettings s;
    s.source = "velocity";
    s.q_text = pairs_text(every(0.0, 360.0, 15.0), [](double a) { return 1.0 + 0.2 * std::cos(radians(a)); });
    int calls = 0;
    std::vector<std::string> texts;
    EXPECT_THROW(run_design(s,
                            [&](int, int, const std::string& text) {
                                texts.push_back(text);
                                if (++calls == 2) throw CalculationCancelled();
                            }),
                 CalculationCancelled);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].rfind("逆設計 反復 0: 残差 ", 0), 0u) << texts[1];
}
