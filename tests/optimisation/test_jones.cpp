#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "aircraft/aircraft_spec.h"
#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/numeric.h"
#include "optimisation/jones.h"
#include "optimisation/jones_overlay.h"

using namespace halvane::jones;
using halvane::InvalidValue;

namespace {

JonesCase reference_case(double factor) {
    const double k = calibrate_k_from_elliptical_reference(980.0, 15.0, 15.0);
    return JonesCase{980.0, 15.0, 15.0 * factor, k, FlightCondition{}};
}

double trapezoid(const ArrayXd& y, const ArrayXd& f) {
    return halvane::trapz(f.matrix(), y.matrix());
}

}  // namespace

TEST(JonesClosedForm, PaperExampleAndStationaryRatio) {
    const auto [k, rows] = paper_example();
    EXPECT_NEAR(k, 4.0 / 7350.0, 1e-18);
    const std::vector<std::tuple<std::string, double, double>> expected = {
        {"elliptical", 30.000, 8.665}, {"10% longer", 33.000, 7.808}, {"stationary", 36.742, 7.702}};
    for (const auto& [label, span, drag] : expected) {
        EXPECT_NEAR(rows.at(label).first, span, 5e-4) << label;
        EXPECT_NEAR(rows.at(label).second, drag, 5e-4) << label;
    }
    // Prandtl 1933: at √1.5 times the elliptic span the drag is 8/9.
    EXPECT_NEAR(rows.at("stationary").second / rows.at("elliptical").second, 8.0 / 9.0, 1e-12);
    EXPECT_NEAR(elliptical_semi_span(980.0, 15.0, k), 15.0, 1e-12);
    EXPECT_NEAR(stationary_semi_span(980.0, 15.0, k) / 15.0, std::sqrt(1.5), 1e-12);
}

TEST(JonesClosedForm, DistributionsAtTheTipsAndInTotal) {
    const JonesCase ell = reference_case(1.0);
    const ArrayXd tips = (ArrayXd(4) << -15.0, 15.0, 20.0, 0.0).finished();
    const ArrayXd w = downwash(tips, ell);
    EXPECT_NEAR(w[0], 0.07074, 5e-6);
    EXPECT_EXACT(w[2], w[1]);
    EXPECT_NEAR(w[3], 0.07074, 5e-6);  // uniform downwash of the elliptic loading
    EXPECT_NEAR(circulation(tips, ell)[1], 0.0, 1e-12);
    EXPECT_NEAR(downwash((ArrayXd(1) << 16.5).finished(), reference_case(1.1))[0], -0.03285, 5e-6);
    EXPECT_NEAR(downwash((ArrayXd(1) << -15.0 * std::sqrt(1.5)).finished(), reference_case(std::sqrt(1.5)))[0],
                -0.09431, 5e-6);
    // Beyond the stationary span the circulation turns negative near the tips.
    const JonesCase wide{980.0, 15.0, 19.5, reference_case(1).k, FlightCondition{}};
    const ArrayXd near_tip = (ArrayXd(2) << 19.5 - 0.45, 19.5 - 1.5).finished();
    const ArrayXd g = circulation(near_tip, wide);
    EXPECT_NEAR(g[0], -0.105, 0.005);
    EXPECT_GT(g[1], 0.0);
    // Sums over the sampled loading give the totals.
    for (double factor : {1.0, 1.1, std::sqrt(1.5)}) {
        const JonesCase c = reference_case(factor);
        const auto s = sample(c);
        EXPECT_NEAR(trapezoid(s.at("y"), s.at("lift_per_span")), c.lift, 1e-4 * c.lift);
        EXPECT_NEAR(trapezoid(s.at("y"), s.at("local_induced_drag_per_span")), induced_drag(c), 1e-4 * induced_drag(c));
    }
    EXPECT_EQ(sample(ell, 1).at("y").size(), 1);
    EXPECT_DOUBLE_EQ(sample(ell, 2).at("y")[1], 15.0);
    JonesCase still = ell;
    still.flight.velocity = 0.0;
    EXPECT_THROW(induced_drag(still), InvalidValue);
}

TEST(JonesClosedForm, LeastDragHarmonicsUnderTheWeightConstraint) {
    // Minimise Σ n·a_n² (induced drag) over the odd harmonics a_n of
    // Γ = s·V·Σ a_n sin nθ, with lift ∝ a_1 fixed and the structural weight
    // constraint ∫ l·y² dy fixed (∝ a_1 − a_3). By Lagrange, n·a_n = λ·c_n,
    // so every harmonic without a constraint term vanishes: a_1 and a_3 are
    // and. Solved here as a general least-norm problem over 40
    // odd harmonics with the two constraints from quadrature.
    const JonesCase c = reference_case(1.1);
    const int H = 40;
    const double s = c.semi_span, V = c.flight.velocity, rho = c.flight.rho;
    const int nq = 4001;
    Eigen::MatrixXd C(2, H);  // lift and ∫ l y² dy per unit harmonic
    for (int j = 0; j < H; ++j) {
        const int n = 2 * j + 1;
        double lift = 0, moment = 0;
        for (int i = 0; i < nq; ++i) {
            const double t = std::numbers::pi * (i + 0.5) / nq;
            const double y = s * std::cos(t);
            const double l = rho * V * s * V * std::sin(n * t);
            const double dy = s * std::sin(t) * std::numbers::pi / nq;
            lift += l * dy;
            moment += l * y * y * dy;
        }
        C(0, j) = lift;
        C(1, j) = moment;
    }
    const auto [A1, A3] = coefficients(c);
    // The constraint values of the Jones loading itself.
    Eigen::VectorXd target_a = Eigen::VectorXd::Zero(H);
    target_a[0] = A1;
    target_a[1] = A3;
    const Eigen::VectorXd d = C * target_a;
    // min Σ n a_n² subject to C a = d: a = N⁻¹ Cᵀ (C N⁻¹ Cᵀ)⁻¹ d.
    Eigen::VectorXd ninv(H);
    for (int j = 0; j < H; ++j) ninv[j] = 1.0 / (2 * j + 1);
    const Eigen::MatrixXd CN = C * ninv.asDiagonal();
    const Eigen::VectorXd a = ninv.asDiagonal() * C.transpose() * halvane::solve_copy(CN * C.transpose(), d);
    EXPECT_NEAR(a[0], A1, 1e-9 * std::fabs(A1));
    EXPECT_NEAR(a[1], A3, 1e-9 * std::fabs(A1));
    EXPECT_LT(a.tail(H - 2).cwiseAbs().maxCoeff(), 1e-9 * std::fabs(A1));
    // The unconstrained-span problem of Jones 1950 (root bending moment
    // fixed, ∫ l·|y| dy) with the span free: +15 % span gives −15 % drag.
    // Checked on the harness: at fixed lift and root moment, the least drag at
    // 1.15 times the elliptic span is 0.85 of the elliptic drag.
    const double s0 = 10.0;
    const auto least_drag = [&](double span_factor, double moment_target, double lift_target) {
        const double ss = s0 * span_factor;
        Eigen::MatrixXd K(2, H);
        for (int j = 0; j < H; ++j) {
            const int n = 2 * j + 1;
            double lift = 0, moment = 0;
            for (int i = 0; i < nq; ++i) {
                const double t = std::numbers::pi * (i + 0.5) / nq;
                const double l = std::sin(n * t);
                const double dy = ss * std::sin(t) * std::numbers::pi / nq;
                lift += l * dy;
                moment += l * std::fabs(ss * std::cos(t)) * dy;
            }
            K(0, j) = lift;
            K(1, j) = moment;
        }
        const Eigen::Vector2d rhs(lift_target, moment_target);
        const Eigen::MatrixXd KN = K * ninv.asDiagonal();
        const Eigen::VectorXd g = ninv.asDiagonal() * K.transpose() * halvane::solve_copy(KN * K.transpose(), Eigen::VectorXd(rhs));
        double drag = 0;  // ∝ Σ n g_n² (the span factor cancels with Γ ∝ g)
        for (int j = 0; j < H; ++j) drag += (2 * j + 1) * g[j] * g[j];
        return drag * std::numbers::pi / 4;
    };
    const double lift0 = std::numbers::pi / 2 * s0;  // Γ = sin θ on span s0
    const double moment0 = 2.0 / 3.0 * s0 * s0;
    const double elliptic = least_drag(1.0, moment0, lift0);
    EXPECT_NEAR(least_drag(1.15, moment0, lift0) / elliptic, 0.85, 0.01);
}

TEST(JonesPlanform, OverlayAndChecks) {
    const MultiStagePlanform wing({0, 5, 10}, {1.0, 0.8, 0.4});
    EXPECT_DOUBLE_EQ(wing.area(), 15.0);
    EXPECT_NEAR(wing.aspect_ratio(), 26.667, 5e-4);
    const ArrayXd q = (ArrayXd(3) << -7.5, 2.5, 12).finished();
    const ArrayXd c = wing.chord_at(q);
    EXPECT_NEAR(c[0], 0.6, 1e-12);
    EXPECT_NEAR(c[1], 0.9, 1e-12);
    EXPECT_NEAR(c[2], 0.4, 1e-12);
    EXPECT_TRUE((wing.twist_at_deg(q) == 0).all());
    const std::vector<std::pair<std::vector<double>, std::vector<double>>> bad = {
        {{2e-12, 1}, {1, 1}}, {{0, 1, 1}, {1, 1, 1}}, {{0}, {1}}, {{0, 1}, {1}}};
    for (const auto& [y, chord] : bad) {
        try {
            MultiStagePlanform(y, chord);
            ADD_FAILURE();
        } catch (const InvalidValue& e) {
            EXPECT_STREQ(e.what(), "y must be strictly increasing from 0 to semispan.");
        }
    }
    EXPECT_THROW(MultiStagePlanform({0, 1}, {1, 0}), InvalidValue);

    const JonesCase ell = reference_case(1.0);
    const auto a = analyze(ell, MultiStagePlanform({0, 15}, {1.0, 1.0}), 501);
    EXPECT_NEAR(a.y[250], 0.0, 1e-9);
    EXPECT_NEAR(a.cl[250], 1.06103, 5e-6);
    EXPECT_NEAR(a.reynolds[250], 5.414e5, 50);
    EXPECT_DOUBLE_EQ(a.area, 30.0);
    EXPECT_NEAR(a.Di, 8.665, 5e-4);
    EXPECT_NEAR(a.cl[10], a.cl[490], 1e-12);
    EXPECT_THROW(analyze(ell, MultiStagePlanform({0, 14}, {1.0, 1.0})), InvalidValue);
}

TEST(JonesPlanform, AirframeStationsAndMirror) {
    halvane::aircraft::AircraftSpec spec;
    spec.span_m = 20.0;
    spec.set_planform_sections({{0.0, 1.2, 0}, {0.5, 1.0, 0}, {1.0, 0.6, 0}});
    auto [y, c] = planform_stations(spec);
    EXPECT_TRUE((y == (ArrayXd(3) << 0, 5, 10).finished()).all());
    EXPECT_TRUE((c == (ArrayXd(3) << 1.2, 1.0, 0.6).finished()).all());
    std::tie(y, c) = planform_stations(spec, 12.0);
    EXPECT_DOUBLE_EQ(y[2], 12.0);
    EXPECT_EXACT(planform_stations(spec, 0.0).first[2], 10.0);
    EXPECT_EQ(planform_stations(spec, 1e-10).first.size(), 1);

    const auto [my, mv] = mirror_halves((ArrayXd(3) << 0, 1, 2).finished(), (ArrayXd(3) << 3, 4, 5).finished());
    EXPECT_TRUE((my == (ArrayXd(5) << -2, -1, 0, 1, 2).finished()).all());
    EXPECT_TRUE((mv == (ArrayXd(5) << 5, 4, 3, 4, 5).finished()).all());
    const auto [oy, ov] = mirror_halves((ArrayXd(2) << 0.5, 1).finished(), (ArrayXd(2) << 3, 4).finished());
    EXPECT_TRUE((oy == (ArrayXd(4) << -1, -0.5, 0.5, 1).finished()).all());
    EXPECT_TRUE((ov == (ArrayXd(4) << 4, 3, 3, 4).finished()).all());
}

// The multi-stage planform's line of the log sets each length off from its
// number, as every other line of the log does ("y=6.700m/c=0.400m" glued
// both units).
TEST(JonesAnalysis, TheStationsLineSetsItsLengthsApart) {
    halvane::aircraft::AircraftSpec spec;
    const JonesSettings settings = {{"lift_kgf", 95.0},     {"wing_weight_kgf", 15.0}, {"speed_mps", 8.0},
                                    {"rho", 1.225},         {"mu", 1.81e-05},          {"k_reference_m", 6.7},
                                    {"semi_span_m", 7.5},   {"version", std::string("multistage")}};
    const std::string log = run_jones(spec, settings).log;
    const size_t start = log.find("多段平面形: ");
    ASSERT_NE(start, std::string::npos) << log;
    const std::string line = log.substr(start, log.find('\n', start) - start);
    // No number (one standing on its own, not inside a name) followed at once
    // by the unit "m" that ends there.
    const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    for (size_t i = 0; i < line.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(line[i])) || (i > 0 && (word(line[i - 1]) || line[i - 1] == '.')))
            continue;
        size_t j = i;
        while (j < line.size() && (std::isdigit(static_cast<unsigned char>(line[j])) || line[j] == '.')) ++j;
        const bool glued = j < line.size() && line[j] == 'm' && (j + 1 == line.size() || !word(line[j + 1]));
        EXPECT_FALSE(glued) << line.substr(i) << " in " << line;
        i = j;
    }
    EXPECT_NE(line.find("y=0.000 m, c="), std::string::npos) << line;
}

TEST(JonesAnalysis, ReportAndVersions) {
    halvane::aircraft::AircraftSpec spec;
    JonesSettings settings = {{"lift_kgf", 95.0},         {"wing_weight_kgf", 15.0}, {"speed_mps", 8.0},
                              {"rho", 1.225},             {"mu", 1.81e-05},          {"k_mode", std::string("elliptical")},
                              {"k_reference_m", 6.7},     {"semi_span_m", 7.5},      {"version", std::string("basic")}};
    std::vector<int> percents;
    const JonesResult r = run_jones(spec, settings, [&](int p, const std::string&) { percents.push_back(p); });
    EXPECT_NEAR(r.k, 0.0281389596, 1e-10);
    const std::string expected =
        "目標揚力 L = 931.63 N (95.00 kgf)   翼構造重量 W = 147.10 N (15.00 kgf)\n"
        "速度 V = 8.00 m/s   ρ = 1.2250 kg/m³   動粘性係数 μ = 1.810e-05 Pa·s\n"
        "比例定数 k = 2.813896e-02   半翼幅 s = 7.5000 m (翼幅 15.000 m)\n"
        "A₁ = +1.344887e-01   A₃ = -2.716074e-02   （A₃/A₁ = -0.20196）\n"
        "誘導抵抗 Dᵢ = 35.15617 N\n"
        "楕円解の半翼幅 (A-25) 6.7000 m  → Dᵢ = 39.25030 N （今回はその 89.57 %）\n"
        "定常点の半翼幅 (A-24) 8.2058 m （楕円解の 1.224745 倍 = √(3/2)）";
    EXPECT_NE(r.log.find(expected), std::string::npos) << r.log;
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(), '\n'), 8);
    EXPECT_EQ(percents, (std::vector<int>{10, 100}));
    EXPECT_EQ(r.y.size(), 401);
    EXPECT_FALSE(r.chord);

    settings["semi_span_m"] = 0.0;  // half of 13.4 m: the elliptic semi-span
    EXPECT_NE(run_jones(spec, settings).log.find("（今回はその 100.00 %）"), std::string::npos);
    settings["points"] = 5.0;
    EXPECT_EQ(run_jones(spec, settings).y.size(), 21);

    settings["version"] = std::string("multistage");
    const JonesResult m = run_jones(spec, settings);
    ASSERT_TRUE(m.chord && m.cl && m.station_y);
    EXPECT_EQ(std::count(m.log.begin(), m.log.end(), '\n'), 13);
    EXPECT_TRUE(((*m.local_induced_drag - 1.225 * m.downwash * m.gamma).abs() < 1e-12).all());
    const JonesResult stopped = run_jones(spec, settings, {}, [] { return true; });
    EXPECT_TRUE(stopped.log.empty());
    EXPECT_FALSE(stopped.chord);
    settings["semi_span_m"] = 1e-10;
    EXPECT_THROW(run_jones(spec, settings), InvalidValue);

    std::vector<std::pair<JonesSettings, const char*>> refusals = {
        {{}, "目標揚力と翼構造重量は正の値にしてください"},
        {{{"lift_kgf", 95.0}, {"wing_weight_kgf", 15.0}, {"k_mode", std::string("direct")}, {"k_reference_m", 6.7}},
         "k は正の値にしてください"},
        {{{"lift_kgf", 95.0}, {"wing_weight_kgf", 15.0}}, "基準の半翼幅(楕円解)は正の値にしてください"},
        {{{"lift_kgf", 95.0}, {"wing_weight_kgf", 15.0}, {"k_reference_m", 6.7}, {"semi_span_m", -1.0}},
         "半翼幅は正の値にしてください"},
        {{{"version", std::string("other")}}, "未知の計算法です: other"},
    };
    // Numbers that are not finite, and air that is not air, are refused too.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const JonesSettings good = {{"lift_kgf", 95.0}, {"wing_weight_kgf", 15.0}, {"k_reference_m", 6.7}};
    const auto with = [&](const std::string& key, double v) {
        JonesSettings changed = good;
        changed[key] = v;
        return changed;
    };
    const char* air = "速度・空気密度・粘性係数は正の有限な値にしてください";
    refusals.insert(refusals.end(), {
        {with("lift_kgf", nan), "目標揚力と翼構造重量は正の値にしてください"},
        {with("wing_weight_kgf", inf), "目標揚力と翼構造重量は正の値にしてください"},
        {with("k_reference_m", nan), "基準の半翼幅(楕円解)は正の値にしてください"},
        {with("semi_span_m", nan), "半翼幅は正の値にしてください"},
        {with("semi_span_m", inf), "半翼幅は正の値にしてください"},
        {with("speed_mps", nan), air},
        {with("rho", -1.225), air},
        {with("mu", 0.0), air},
    });
    JonesSettings direct = good;
    direct["k_mode"] = std::string("direct");
    direct["k_value"] = nan;
    refusals.emplace_back(direct, "k は正の値にしてください");
    for (const auto& [bad, message] : refusals) {
        try {
            run_jones(spec, bad);
            ADD_FAILURE() << message;
        } catch (const InvalidValue& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

// At the elliptic semi-span A3 is zero by construction, and the difference
// that gives it leaves a few ulp of round-off ("+5.551115e-17" was shown):
// the report and the model's summary show it as 0, while a semi-span only a
// little off the elliptic one keeps its small A3, and the ratio its sign.
TEST(JonesAnalysis, AZeroA3ShowsAsZeroAndASmallOneStays) {
    const halvane::aircraft::AircraftSpec spec;  // span 13.4 m: the elliptic semi-span below
    const struct {
        double semi_span;
        const char* line;
        const char* summary_a3;
    } cases[] = {
        {0.0, "A₁ = +1.685228e-01   A₃ = +0.000000e+00   （A₃/A₁ = +0.00000）", "/ A₃ +0.0000e+00"},
        {6.7001, "A₁ = +1.685178e-01   A₃ = -5.030269e-06   （A₃/A₁ = -0.00003）", "/ A₃ -5.0303e-06"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.semi_span);
        const JonesSettings settings = {
            {"lift_kgf", 95.0}, {"wing_weight_kgf", 15.0}, {"speed_mps", 8.0},       {"rho", 1.225},
            {"mu", 1.81e-05},   {"k_reference_m", 6.7},    {"semi_span_m", c.semi_span}};
        const JonesResult r = run_jones(spec, settings);
        EXPECT_NE(r.log.find(c.line), std::string::npos) << r.log;
        const std::string summary = jones_overlay(r, spec).summary;
        EXPECT_TRUE(summary.ends_with(c.summary_a3)) << summary;
    }
    // The shown pair keeps every coefficient from 1e-12 of the larger one up,
    // whatever the coefficients' own scale.
    const struct {
        double A1, A3, A3_shown;
    } pairs[] = {{0.17, 5.6e-17, 0.0}, {0.17, -2e-12, -2e-12}, {3e-30, -4e-30, -4e-30}, {-4e-3, 1e-18, 0.0}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.A3);
        const auto [A1, A3] = shown_coefficients(p.A1, p.A3);
        EXPECT_DOUBLE_EQ(A1, p.A1);
        EXPECT_DOUBLE_EQ(A3, p.A3_shown);
    }
}

// A plain taper ending in a point (tip chord 0, an airframe the description
// allows) asks the planform version for an unbounded local Cl at the tip: it
// is refused in the window's own words, which the English table carries,
// not in the planform check's English; the loading alone still runs.
TEST(JonesAnalysis, APointedTipIsRefusedInTheWindowsWords) {
    halvane::aircraft::AircraftSpec pointed;
    pointed.tip_chord_m = 0.0;
    JonesSettings settings = {{"lift_kgf", 95.0}, {"wing_weight_kgf", 15.0}, {"k_reference_m", 6.7},
                              {"version", std::string("multistage")}};
    try {
        run_jones(pointed, settings);
        ADD_FAILURE() << "a planform with a tip chord of 0 was laid under the loading";
    } catch (const InvalidValue& e) {
        const std::string message = e.what();
        EXPECT_TRUE(halvane::contains_japanese(message)) << message;
        EXPECT_NE(message.find("翼弦長が 0"), std::string::npos) << message;
        EXPECT_FALSE(halvane::contains_japanese(halvane::english_form(message))) << halvane::english_form(message);
    }
    settings["version"] = std::string("basic");
    EXPECT_EQ(run_jones(pointed, settings).y.size(), 401);
}
