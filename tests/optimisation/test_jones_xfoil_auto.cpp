#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <fstream>
#include <numbers>

#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "common/language.h"
#include "optimisation/jones_xfoil_auto.h"
#include "wing/nonlinear_lifting_line.h"
#include "support/test_support.h"

using namespace halvane::jones;
using halvane::InvalidValue;

namespace {

// The extended lifting line's geometry of a station table.
halvane::wing::WingGeometry lifting_line_wing(const StationGeometry& stations) {
    const auto f = stations.functions();
    halvane::wing::WingGeometry g;
    g.y0 = f.s;
    g.chord = f.chord;
    g.quarter_chord = f.quarter_chord;
    g.twist = f.twist;
    return g;
}

ArrayXd one(double v) { return ArrayXd::Constant(1, v); }

PolarTable linear_table(double re, double slope) {
    return PolarTable(re, {10, -10, 0}, {10 * slope, -10 * slope, 0}, {0.02, 0.02, 0.01}, {0, 0, 0});
}

// cl = 2π·α over a wide range of angles: the ideal thin section.
XFoilPolarFamily ideal_family() {
    std::vector<double> a, cl, zero;
    for (int i = -40; i <= 40; ++i) {
        a.push_back(i);
        cl.push_back(2 * std::numbers::pi * i * std::numbers::pi / 180.0);
        zero.push_back(0.0);
    }
    return XFoilPolarFamily({PolarTable(1e6, a, cl, zero, zero)});
}

void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// ∫G dη from the values at the Multhopp stations: (π/2)·a1.
double integral_of_G(const NonlinearResult& r) {
    const int m = static_cast<int>(r.G.size());
    double a1 = 0;
    for (int n = 0; n < m; ++n) a1 += r.G[n] * std::sin((n + 1) * std::numbers::pi / (m + 1));
    return std::numbers::pi / 2 * 2.0 / (m + 1) * a1;
}

// Lift per span integrated over the span by the trapezoid rule, the stations
// taken in ascending order and the loading as zero at both tips ±s.
double trapezoid_lift(const ArrayXd& y, const ArrayXd& lift_per_span, double s) {
    std::vector<std::pair<double, double>> points{{-s, 0.0}, {s, 0.0}};
    for (Eigen::Index i = 0; i < y.size(); ++i) points.emplace_back(y[i], lift_per_span[i]);
    std::sort(points.begin(), points.end());
    double total = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i)
        total += 0.5 * (points[i].second + points[i + 1].second) * (points[i + 1].first - points[i].first);
    return total;
}

}  // namespace

TEST(JonesPolars, TablesAndFamilyLookup) {
    const PolarTable t(1e5, {5, -5, 0}, {0.5, -0.5, 0}, {1, 2, 3}, {4, 5, 6});
    EXPECT_EXACT(t.alpha_deg[0], -5);
    EXPECT_EXACT(t.cd[0], 2);
    EXPECT_EXACT(t.at_alpha(one(20)).cl[0], 0.5);
    EXPECT_TRUE(std::isnan(t.at_alpha(one(NAN)).cl[0]));

    const XFoilPolarFamily single({linear_table(1e5, 0.1)});
    EXPECT_DOUBLE_EQ(single.lookup(one(5), one(NAN)).cl[0], 0.5);
    EXPECT_DOUBLE_EQ(single.lookup(one(5), one(0)).cl[0], 0.5);

    const XFoilPolarFamily two({linear_table(4e5, 0.2), linear_table(1e5, 0.1)});
    EXPECT_EXACT(two.reynolds_values()[0], 1e5);
    const ArrayXd re = (ArrayXd(5) << 2e5, 1e5, 4e5, 5e4, 9e5).finished();
    const auto c = two.lookup(one(5), re);
    EXPECT_NEAR(c.cl[0], 0.75, 1e-12);  // f = ln 2 / ln 4 = 0.5
    EXPECT_DOUBLE_EQ(c.cl[1], 0.5);
    EXPECT_DOUBLE_EQ(c.cl[2], 1.0);
    EXPECT_DOUBLE_EQ(c.cl[3], 0.5);
    EXPECT_DOUBLE_EQ(c.cl[4], 1.0);
    EXPECT_EQ(two.lookup((ArrayXd(3) << 1, 2, 3).finished(), one(1e5)).cl.size(), 3);
    EXPECT_THROW(two.lookup(ArrayXd::Zero(2), ArrayXd::Zero(3)), InvalidValue);
    // No angles, or no Reynolds numbers, pair with a single value to nothing.
    for (const auto& [alpha, reynolds] : {std::pair{ArrayXd(), one(1e5)}, std::pair{one(5), ArrayXd()}}) {
        const auto none = two.lookup(alpha, reynolds);
        EXPECT_EQ(none.cl.size() + none.cd.size() + none.cm.size(), 0);
    }
    // An inviscid table (XFOIL writes Re = 0) next to a viscous one: its
    // number counts as 1 in ln Re, as the section's own Reynolds number does.
    const XFoilPolarFamily inviscid({linear_table(0.0, 0.1), linear_table(2e5, 0.12)});
    const double f = std::log(1e5) / std::log(2e5);
    EXPECT_NEAR(inviscid.lookup(one(5), one(1e5)).cl[0], 0.5 + f * 0.1, 1e-12);
    EXPECT_DOUBLE_EQ(inviscid.lookup(one(5), one(0.5)).cl[0], 0.5);
    EXPECT_THROW(XFoilPolarFamily({}), InvalidValue);
    EXPECT_THROW(XFoilPolarFamily::from_xfoil_files({}), InvalidValue);
}

TEST(JonesPolars, ReynoldsInTextAndFileReaders) {
    const std::vector<std::pair<std::string, double>> cases = {
        {" Mach =   0.000     Re =     0.500 e 6     Ncrit =   9.000", 500000},
        {"Re=2e5", 200000},
        {"RE = 1.0E+06", 1000000},
        {"Re = 200 000", 200},
    };
    for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(parse_re_from_text(text), value) << text;
    EXPECT_THROW(parse_re_from_text("Reynolds 100000"), InvalidValue);
    // A damaged or foreign header: a Reynolds number below zero or beyond a
    // double, an exponent of hundreds of digits, a line of a million digits
    // (the header line after it still counts).
    const std::string digits(1 << 20, '1');
    for (const std::string& text : {std::string("Re = -5e5"), std::string("Re = 1e400"), std::string("Re = 1 e 400"),
                                    "Re = 1 e " + std::string(400, '9'), "Re = " + digits}) {
        EXPECT_THROW(parse_re_from_text(text), InvalidValue) << text.substr(0, 40);
    }
    EXPECT_DOUBLE_EQ(parse_re_from_text("Re = " + digits + "\n Mach = 0.000  Re = 0.500 e 6"), 500000);

    halvane::testing::TempDir dir;
    const std::string header =
        "       XFOIL         Version 6.99\n"
        " Mach =   0.000     Re =     0.200 e 6     Ncrit =   9.000\n"
        "   alpha    CL        CD       CDp       CM     Top_Xtr  Bot_Xtr\n"
        "  ------ -------- --------- --------- -------- -------- --------\n";
    write(dir / "ok.pol", header +
                              "   2.000   0.4000   0.01000   0.00400  -0.0500   0.5 0.9\n"
                              "  -2.000   0.0000   0.01000   0.00400  -0.0500   text more fields here\n"
                              "   0.000   0.2000   0.00900   0.00400  -0.0500   0.5 0.9\n"
                              "  95.000   0.2000   0.00900   0.00400  -0.0500   0.5 0.9\n"
                              "   4.000   0.6000  -0.00100   0.00400  -0.0500   0.5 0.9\n"
                              // Numbers that are not finite are not rows either.
                              "     nan   0.3000   0.00900   0.00400  -0.0500   0.5 0.9\n"
                              "   1.000      nan   0.00900   0.00400  -0.0500   0.5 0.9\n"
                              "   3.000   0.5000       inf   0.00400  -0.0500   0.5 0.9\n"
                              "   5.000   0.7000   0.00900   0.00400     -inf   0.5 0.9\n");
    const PolarTable t = read_xfoil_polar(dir / "ok.pol");
    EXPECT_EXACT(t.reynolds, 200000);
    ASSERT_EQ(t.alpha_deg.size(), 3);
    EXPECT_EXACT(t.alpha_deg[0], -2.0);
    EXPECT_EXACT(t.cm[2], -0.05);
    write(dir / "few.pol", header + "   2.000   0.4000   0.01000   0.00400  -0.0500\n");
    EXPECT_THROW(read_xfoil_polar(dir / "few.pol"), InvalidValue);
    write(dir / "nore.pol", "alpha CL CD CDp CM\n1 0.1 0.01 0 0\n2 0.2 0.01 0 0\n3 0.3 0.01 0 0\n");
    EXPECT_THROW(read_xfoil_polar(dir / "nore.pol"), InvalidValue);

    // A file cut while XFOIL wrote its last row (a run ended part-way) loses
    // that row, whose last number may have lost digits: "-0.0500" cut to
    // "-0.05" or to "-0.0".
    const std::string rows = "   0.000   0.2000   0.00900   0.00400  -0.0500\n"
                             "   1.000   0.3000   0.00950   0.00400  -0.0500\n"
                             "   2.000   0.4000   0.01000   0.00400  -0.0500\n";
    const std::string last = "   3.000   0.5000   0.01100   0.00400  -0.0521";
    for (const auto& [text, count] : std::vector<std::pair<std::string, Eigen::Index>>{
             {last + "\n", 4}, {last + "\r\n", 4}, {last, 3}, {last.substr(0, last.size() - 2), 3}}) {
        SCOPED_TRACE(text);
        write(dir / "cut.pol", header + rows + text);
        const PolarTable cut = read_xfoil_polar(dir / "cut.pol");
        ASSERT_EQ(cut.cm.size(), count);
        EXPECT_EXACT(cut.cm[count - 1], count == 4 ? -0.0521 : -0.05);
    }

}

TEST(JonesPolars, SyntheticFamily) {
    const XFoilPolarFamily f = synthetic_polar_family();
    ASSERT_EQ(f.tables.size(), 4u);
    EXPECT_EQ(f.tables[0].alpha_deg.size(), 105);
    const auto at = [&](size_t t, double a) { return f.tables[t].at_alpha(one(a)); };
    EXPECT_NEAR(at(0, 0).cl[0], 0.183808, 1e-6);
    EXPECT_NEAR(at(0, 0).cd[0], 0.018405, 1e-6);
    EXPECT_NEAR(f.tables[0].cl.maxCoeff(), 1.274082, 1e-6);
    EXPECT_NEAR(f.tables[3].cl.maxCoeff(), 1.333311, 1e-6);
    EXPECT_NEAR(f.tables[0].cl.minCoeff(), -0.919038, 1e-6);
    EXPECT_NEAR(at(3, -2).cd[0], 0.011892, 1e-6);
    EXPECT_TRUE((f.tables[2].cm == -0.05).all());
}

TEST(JonesNonlinearLiftingLine, IdealPolarsAndEllipticLiftSlope) {
    // An untwisted straight wing on ideal polars: the linear seed is the
    // fixed point, so the iteration ends after the five quiet passes.
    const halvane::wing::WingGeometry g = lifting_line_wing(StationGeometry{{0, 5}, {1, 1}, std::nullopt, std::nullopt});
    const NonlinearResult r = nonlinear_lifting_line(g, ideal_family(), 4.0, 10.0);
    EXPECT_TRUE(r.convergence.converged());
    EXPECT_EQ(r.convergence.iterations(), 5);
    EXPECT_EQ(r.G.size(), 31);
    EXPECT_NEAR(r.eta[15], 0.0, 1e-12);
    EXPECT_LT(r.y[30], 0.0);

    // Elliptic wings: the lift slope against Helmbold's formula
    // a = 2π·AR / (2 + √(AR² + 4)), within 4 %.
    for (double AR : {6.0, 20.0}) {
        const double y0 = 5.0, c0 = 8.0 * y0 / (std::numbers::pi * AR);
        std::vector<double> y, c;
        for (int i = 0; i <= 200; ++i) {
            const double eta = i / 200.0;
            y.push_back(y0 * eta);
            c.push_back(std::max(c0 * std::sqrt(std::max(1 - eta * eta, 0.0)), 1e-6));
        }
        const halvane::wing::WingGeometry ge = lifting_line_wing(StationGeometry{y, c, std::nullopt, std::nullopt});
        const NonlinearResult e = nonlinear_lifting_line(ge, ideal_family(), 2.0, 10.0, 1.225, 1.81e-5, 31, 241);
        const double S = std::numbers::pi * y0 * c0 / 2;
        const double CL = 2 * y0 * y0 * integral_of_G(e) / S;
        const double slope = CL / (2.0 * std::numbers::pi / 180.0);
        const double helmbold = 2 * std::numbers::pi * AR / (2 + std::sqrt(AR * AR + 4));
        EXPECT_NEAR(slope, helmbold, 0.04 * helmbold) << AR;
    }
}

TEST(JonesNonlinearLiftingLine, APolarThatIsNotANumberDiverges) {
    const halvane::wing::WingGeometry g = lifting_line_wing(StationGeometry{{0, 5}, {1, 1}, std::nullopt, std::nullopt});
    const NonlinearResult r = nonlinear_lifting_line(g, ideal_family(), std::numeric_limits<double>::quiet_NaN(), 10.0);
    EXPECT_EQ(r.convergence.state(), halvane::ConvergenceState::diverged);
    EXPECT_EQ(r.convergence.iterations(), 1);
}

TEST(JonesNonlinearLiftingLine, NoStationsOrNoQuadratureIsRefused) {
    // The number of terms comes from the settings of the analysis.
    const halvane::wing::WingGeometry g = lifting_line_wing(StationGeometry{{0, 5}, {1, 1}, std::nullopt, std::nullopt});
    for (const auto& [m, M] : {std::pair{0, 61}, {-3, 61}, {21, 0}})
        EXPECT_THROW(nonlinear_lifting_line(g, ideal_family(), 4.0, 10.0, 1.225, 1.81e-5, m, M), InvalidValue) << m << " " << M;
    halvane::aircraft::AircraftSpec spec;
    const JonesSettings settings = {{"lift_kgf", 95.0},     {"wing_weight_kgf", 15.0},
                                    {"k_reference_m", 6.7}, {"version", std::string("xfoil_auto")},
                                    {"terms_m", 0.0}};
    EXPECT_THROW(run_jones(spec, settings), InvalidValue);
}

TEST(JonesChordDesign, EllipticTargetGivesAnEllipticChord) {
    // At the elliptic semi-span the target is elliptic; on ideal polars with
    // an untwisted wing the designed chord follows √(1 − (y/s)²).
    const double k = calibrate_k_from_elliptical_reference(980.0, 15.0, 15.0);
    const JonesCase c{980.0, 15.0, 15.0, k, FlightCondition{}};
    std::vector<double> y, chord;
    for (int i = 0; i <= 10; ++i) {
        y.push_back(1.5 * i);
        chord.push_back(1.0);
    }
    const AutoChordResult r = auto_chord_for_jones(c, ideal_family(), 11.5, StationGeometry{y, chord, {}, {}});
    EXPECT_TRUE(r.outer.converged());
    EXPECT_EQ(r.sign_mismatches, 0);
    for (int i = 0; i <= 4; ++i) {
        const double expected = r.chord_half[0] * std::sqrt(1 - std::pow(y[i] / 15.0, 2));
        EXPECT_NEAR(r.chord_half[i], expected, 0.025 * expected) << i;
    }
    const NonlinearResult& f = r.final_nonlinear;
    const ArrayXd target = nondimensional_circulation(f.y, c);
    for (Eigen::Index i = 0; i < f.y.size(); ++i)
        if (std::fabs(f.eta[i]) <= 0.8) {
            EXPECT_NEAR(f.G[i], target[i], 0.02 * target[i]) << i;
        }
    EXPECT_THROW(auto_chord_for_jones(c, ideal_family(), 11.5, StationGeometry{{0, 15.000000002}, {1, 1}, {}, {}}),
                 InvalidValue);
    // An angle that is not a number: the first chord step is not finite.
    const AutoChordResult broken =
        auto_chord_for_jones(c, ideal_family(), std::numeric_limits<double>::quiet_NaN(), StationGeometry{y, chord, {}, {}});
    EXPECT_EQ(broken.outer.state(), halvane::ConvergenceState::diverged);
    EXPECT_EQ(broken.outer.iterations(), 1);
}

TEST(JonesAnalysis, ChordDesignVersionAndOppositeSignLoading) {
    halvane::aircraft::AircraftSpec spec;
    JonesSettings settings = {{"lift_kgf", 95.0},      {"wing_weight_kgf", 15.0},
                              {"k_reference_m", 6.7},  {"version", std::string("xfoil_auto")},
                              {"polar_files", std::vector<std::string>{""}}};
    std::vector<int> percents;
    const JonesResult r = run_jones(spec, settings, [&](int p, const std::string&) { percents.push_back(p); });
    ASSERT_GE(percents.size(), 5u);
    EXPECT_EQ(std::vector<int>(percents.begin(), percents.begin() + 3), (std::vector<int>{10, 30, 45}));
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(), '\n'), 15);
    EXPECT_NE(r.log.find("検証用の合成ポーラ"), std::string::npos);
    ASSERT_TRUE(r.chord && r.station_chord_initial && r.converged);
    EXPECT_TRUE(std::is_sorted(r.y.begin(), r.y.end()));

    // Beyond the stationary span the target turns negative near the tips,
    // which no positive section lift carries: never reported converged.
    settings["semi_span_m"] = 9.5;
    const JonesResult wide = run_jones(spec, settings);
    EXPECT_FALSE(*wide.converged);
    EXPECT_NE(wide.log.find("目標と符号の逆な揚力の点"), std::string::npos);
    // The window shows the state in place of the planform.
    EXPECT_EQ(wide.convergence_message.rfind("コード反復: 収束しませんでした", 0), 0u) << wide.convergence_message;
    // The default airframe gives the design its root and tip only: the
    // straight taper meets the loading at those two stations alone, and the
    // wing carries about 11 % less than the target lift, so the design is
    // not converged.
    EXPECT_LT(trapezoid_lift(r.y, r.lift_per_span, r.semi_span), 0.92 * r.lift);
    EXPECT_FALSE(*r.converged);
    EXPECT_EQ(r.convergence_message.rfind("コード反復: 収束しませんでした", 0), 0u) << r.convergence_message;
    EXPECT_NE(r.convergence_message.find("設計した翼の揚力 "), std::string::npos) << r.convergence_message;
    EXPECT_NE(halvane::english_form(r.convergence_message).find("the designed wing carries "), std::string::npos)
        << halvane::english_form(r.convergence_message);

    // A stop during the design returns the record of a stop at a check point.
    int asked = 0;
    const JonesResult stopped = run_jones(spec, settings, {}, [&] { return ++asked >= 4; });
    EXPECT_EQ(asked, 4);
    EXPECT_TRUE(stopped.log.empty());
    EXPECT_FALSE(stopped.chord);

    // A family of the airframe's panels with two airfoils says it blends them.
    auto family = std::make_shared<XFoilPolarFamily>(synthetic_polar_family());
    family->airfoils = {"DAE-11", "DAE-21"};
    settings["polar_family"] = std::shared_ptr<const XFoilPolarFamily>(family);
    settings["semi_span_m"] = 6.7;
    EXPECT_NE(run_jones(spec, settings).log.find("DAE-11, DAE-21 はレイノルズ数だけで混ぜて使います"), std::string::npos);
}

TEST(JonesPolars, FamilyFromPreparedCasesOneTablePerReynoldsNumber) {
    const auto polar = [](double re, int points, double cl0) {
        auto p = std::make_shared<halvane::wing::XfoilPolar>();
        p->reynolds = re;
        p->alpha_deg = ArrayXd::LinSpaced(points, -2, 2);
        p->cl = cl0 + 0.1 * p->alpha_deg;
        p->cd = ArrayXd::Constant(points, 0.01);
        return std::shared_ptr<const halvane::wing::XfoilPolar>(p);
    };
    std::vector<halvane::wing::SectionCase> cases(4);
    cases[0].polar = polar(300000.04, 5, 0.2);  // root panel
    cases[1].polar = polar(300000.01, 5, 0.9);  // same key to 0.1: adds nothing
    cases[2].polar = polar(150000.0, 2, 0.5);   // too few angles
    cases[3].polar = polar(150000.0, 4, 0.4);
    const auto family = family_from_cases(cases);
    ASSERT_EQ(family->tables.size(), 2u);
    EXPECT_EXACT(family->tables[0].reynolds, 150000.0);
    EXPECT_NEAR(family->tables[1].cl[2], 0.2, 1e-12);
    EXPECT_TRUE((family->tables[1].cm == 0).all());
    cases.resize(1);
    cases[0].polar.reset();
    try {
        family_from_cases(cases);
        FAIL();
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "XFOIL のポーラが得られませんでした");
    }
}

TEST(JonesChordDesign, AChordHeldAtItsUpperBoundIsNotConverged) {
    // Lift of the designed wing from its own circulation, ρ·V·∫Γ dy over the
    // Multhopp stations, against the target lift.
    const auto lift_of = [](const NonlinearResult& f, const JonesCase& c) {
        return c.flight.rho * c.flight.velocity * c.semi_span * c.semi_span * c.flight.velocity * integral_of_G(f);
    };
    // The elliptic design of the test above needs a root chord of about
    // 1.3 m; an upper bound of 0.6 m stops it short of the target lift.
    const double k = calibrate_k_from_elliptical_reference(980.0, 15.0, 15.0);
    const JonesCase c{980.0, 15.0, 15.0, k, FlightCondition{}};
    std::vector<double> y, chord;
    for (int i = 0; i <= 10; ++i) {
        y.push_back(1.5 * i);
        chord.push_back(0.5);
    }
    AutoChordOptions options;
    options.max_chord = 0.6;
    const AutoChordResult r = auto_chord_for_jones(c, ideal_family(), 11.5, StationGeometry{y, chord, {}, {}}, options);
    EXPECT_LT(r.outer.last_residual(), options.outer_tol);  // the chord itself has settled
    EXPECT_LT(lift_of(r.final_nonlinear, c), 0.9 * c.lift);
    EXPECT_GT(r.capped_stations, 0);
    EXPECT_FALSE(r.outer.converged()) << r.loading_error;
    const AutoChordResult free = auto_chord_for_jones(c, ideal_family(), 11.5, StationGeometry{y, chord, {}, {}});
    EXPECT_TRUE(free.outer.converged());
    EXPECT_EQ(free.capped_stations, 0);
    EXPECT_NEAR(lift_of(free.final_nonlinear, c), c.lift, 0.03 * c.lift);

    // Through the analysis: at 0.5° above the zero-lift angle of the
    // synthetic sections the default glider's root asks for more than 10 m.
    halvane::aircraft::AircraftSpec spec;
    const JonesSettings settings = {{"lift_kgf", 95.0},     {"wing_weight_kgf", 15.0},
                                    {"k_reference_m", 6.7}, {"version", std::string("xfoil_auto")},
                                    {"alpha_deg", -1.5}};
    const JonesResult low = run_jones(spec, settings);
    ASSERT_TRUE(low.converged);
    EXPECT_FALSE(*low.converged);
    EXPECT_NE(low.convergence_message.find("上限のコードで止まった点が"), std::string::npos) << low.convergence_message;
    EXPECT_NE(low.log.find("上限のコードで止まった点 "), std::string::npos);
}


// Outside its angles a table holds its end row. A design whose sections
// settle there sized its chords on a lift no polar point stands behind: the
// elliptic design of the ideal section at 11.5° (effective angles 10.6° to
// 11.9°) converges on polars that reach 20°, and not on the same polars cut
// at 10°, where the held end lift of 1.10 is met by wider chords.
TEST(JonesChordDesign, SectionsBeyondThePolarsAnglesAreNotConverged) {
    const auto ideal_up_to = [](double highest) {
        std::vector<double> a, cl, zero;
        for (int i = -40; i <= highest; ++i) {
            a.push_back(i);
            cl.push_back(2 * std::numbers::pi * i * std::numbers::pi / 180.0);
            zero.push_back(0.0);
        }
        return PolarTable(1e6, a, cl, zero, zero);
    };
    // Between two tables the range is the one both hold; at or past an end
    // table, that table's own.
    std::vector<PolarTable> two{ideal_up_to(6)};
    two.push_back(ideal_up_to(10));
    two.back().reynolds = 4e6;
    const XFoilPolarFamily spread(std::move(two));
    const std::vector<std::pair<double, double>> expected = {{5e5, 6}, {1e6, 6}, {2e6, 6}, {4e6, 10}, {8e6, 10}};
    for (const auto& [re, highest] : expected) EXPECT_NEAR(spread.alpha_range(re).second, highest, 1e-12) << re;

    const double k = calibrate_k_from_elliptical_reference(980.0, 15.0, 15.0);
    const JonesCase c{980.0, 15.0, 15.0, k, FlightCondition{}};
    std::vector<double> y, chord;
    for (int i = 0; i <= 10; ++i) {
        y.push_back(1.5 * i);
        chord.push_back(1.0);
    }
    struct Case {
        double highest;  // of the polar's angles
        bool converged;
    };
    for (const Case& t : {Case{20, true}, Case{10, false}}) {
        const XFoilPolarFamily polars({ideal_up_to(t.highest)});
        const AutoChordResult r = auto_chord_for_jones(c, polars, 11.5, StationGeometry{y, chord, {}, {}});
        const ArrayXd& alpha_eff = r.final_nonlinear.alpha_eff_deg;
        EXPECT_LT(r.outer.last_residual(), AutoChordOptions{}.outer_tol) << t.highest;  // the chord has settled
        EXPECT_EQ(r.outer.converged(), t.converged) << t.highest << ": " << r.outer.message();
        EXPECT_EQ(r.outside_polar_stations, (alpha_eff > t.highest).count()) << t.highest;
        EXPECT_EQ(r.outside_polar_stations > 0, !t.converged) << alpha_eff.minCoeff() << " " << alpha_eff.maxCoeff();
        if (!t.converged) {
            EXPECT_NE(r.outer.message().find("有効迎角がポーラの迎角範囲を外れた点が"), std::string::npos);
        }
    }
}

TEST(JonesChordDesign, TooFewStationsMissTheTargetLiftAndAreNotConverged) {
    // A 95 kgf glider at its elliptic semi-span, chords designed at n evenly
    // spaced stations on the synthetic sections. The chord settles in every
    // case, but with two or three stations the linear chord between them
    // cannot carry the loading: the wing falls short of the target lift.
    struct Case {
        double s;
        int n;
        bool converged;
    };
    for (const Case& t : {Case{6.7, 2, false}, Case{14.15, 2, false}, Case{6.7, 3, false}, Case{6.7, 11, true},
                          Case{14.15, 11, true}}) {
        const double L = 95 * GRAVITY, W = 15 * GRAVITY;
        const JonesCase c{L, W, t.s, calibrate_k_from_elliptical_reference(L, W, t.s), FlightCondition{}};
        std::vector<double> y, chord;
        for (int i = 0; i < t.n; ++i) {
            y.push_back(t.s * i / (t.n - 1));
            chord.push_back(1.35 - 0.8 * i / (t.n - 1));
        }
        AutoChordOptions options;
        options.min_chord = 0.15;
        options.m = 21;
        options.M = 61;
        const AutoChordResult r =
            auto_chord_for_jones(c, synthetic_polar_family(), 5.0, StationGeometry{y, chord, {}, {}}, options);
        const NonlinearResult& f = r.final_nonlinear;
        const double carried = trapezoid_lift(f.y, c.flight.rho * c.flight.velocity * f.gamma, t.s);
        EXPECT_LT(r.outer.last_residual(), options.outer_tol) << t.s << " " << t.n;  // the chord has settled
        EXPECT_EQ(r.outer.converged(), t.converged) << t.s << " " << t.n << ": " << carried;
        EXPECT_NEAR(r.lift, carried, 0.01 * L) << t.s << " " << t.n;
        if (t.converged) {
            EXPECT_NEAR(carried, L, 0.02 * L) << t.s << " " << t.n;
        } else {
            EXPECT_LT(carried, 0.94 * L) << t.s << " " << t.n;
            EXPECT_NE(r.outer.message().find("設計した翼の揚力 "), std::string::npos) << r.outer.message();
        }
    }
}

TEST(JonesChordDesign, DesignedChordsStayWithinTheBoundsWhateverTheStart) {
    // The elliptic design needs a root chord of about 1.3 m and a tip near
    // zero. Started from chords above the upper bound, or below the lower
    // one, the design's chords must lie within [min_chord, max_chord] at
    // every step it ends on, not approach the bound from outside.
    const double k = calibrate_k_from_elliptical_reference(980.0, 15.0, 15.0);
    const JonesCase c{980.0, 15.0, 15.0, k, FlightCondition{}};
    struct Start {
        double chord, min_chord, max_chord;
        int steps;
    };
    for (const Start& t : {Start{2.0, 0.05, 0.6, 3}, Start{2.0, 0.05, 0.6, 100}, Start{0.01, 0.3, 10.0, 3}}) {
        std::vector<double> y, chord;
        for (int i = 0; i <= 10; ++i) {
            y.push_back(1.5 * i);
            chord.push_back(t.chord);
        }
        AutoChordOptions options;
        options.min_chord = t.min_chord;
        options.max_chord = t.max_chord;
        options.outer_max_iter = t.steps;
        const AutoChordResult r = auto_chord_for_jones(c, ideal_family(), 11.5, StationGeometry{y, chord, {}, {}}, options);
        ASSERT_TRUE(r.chord_half.allFinite());
        EXPECT_LE(r.chord_half.maxCoeff(), t.max_chord * (1.0 + 1e-12)) << t.chord << " " << t.steps;
        EXPECT_GE(r.chord_half.minCoeff(), t.min_chord * (1.0 - 1e-12)) << t.chord << " " << t.steps;
        EXPECT_FALSE(r.outer.converged() && t.max_chord < 1.0) << r.outer.message();
    }
}
