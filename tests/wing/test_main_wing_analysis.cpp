// The main wing by the momentum theory and the local circulation method
// against the elliptic wing's closed forms and Helmbold's formula, their
// invariances, the report and status texts (the momentum theory's note of the
// sweep it leaves out), the CSV and the overlay.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>

#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "span_loading_fixtures.h"
#include "wing/main_wing_analysis.h"

using namespace halvane;
using namespace halvane::wing;
using std::numbers::pi;

namespace {

WingConditions conditions(double alpha_deg = 4.0) {
    WingConditions c;
    c.alpha_deg = alpha_deg;
    c.slope = 2.0 * pi;
    return c;
}

WingRun lcm_run(const aircraft::AircraftSpec& a, double speed, double density, double alpha_deg, int m = 6) {
    return run_local_circulation(a, speed, alpha_deg * pi / 180.0, a.twist_deg * pi / 180.0, density, 2.0 * pi, m);
}

}  // namespace

TEST(MainWingAnalysis, EllipticWingMatchesClosedForms) {
    const auto a = halvane::testing::elliptic_wing(8.0, 20);
    const double ar = a.aspect_ratio();
    const double alpha = 4.0 * pi / 180.0;
    const double slope = 2.0 * pi;

    const WingRun lmt = run_main_wing(a, "lmt", conditions());
    const double cl = slope * alpha / (1.0 + slope / (pi * ar));
    EXPECT_NEAR(lmt.lift_coefficient, cl, 0.01 * cl);
    const double cdi = lmt.lift_coefficient * lmt.lift_coefficient / (pi * ar);
    EXPECT_NEAR(*lmt.induced_drag_coefficient, cdi, 0.01 * cdi);
    EXPECT_EQ(lmt.dist.y.size(), 501);
    const std::string report = main_wing_report("LMT", a, conditions(), lmt);
    const auto at = report.find(report_label("スパン効率 e"));
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::stod(report.substr(at + report_label("スパン効率 e").size())), 1.0, 0.01);

    const WingRun lcm = run_main_wing(a, "lcm", conditions());
    const double helmbold = 2.0 * pi * ar / (2.0 + std::sqrt(ar * ar + 4.0)) * alpha;
    EXPECT_NEAR(lcm.lift_coefficient, helmbold, 0.04 * helmbold);
    EXPECT_EQ(lcm.dist.y.size(), 401);
    EXPECT_DOUBLE_EQ(lcm.dist.y[0], -5.0);
    EXPECT_DOUBLE_EQ(lcm.dist.y[400], 5.0);
    EXPECT_FALSE(lcm.induced_drag_coefficient.has_value());
}

// The downwash of both methods is that of the loading on the lifting line:
// uniform over an elliptic wing at V CL / (pi A), and with the circulation
// it gives the induced drag of e = 1. (The local circulation method's
// tangency velocity, V alpha, is 4.3 times that at aspect ratio 6.)
TEST(MainWingAnalysis, DownwashIsTheLoadingsOnTheLiftingLine) {
    for (const double aspect_ratio : {6.0, 12.0})
        for (const std::string method : {"lmt", "lcm"}) {
            SCOPED_TRACE(method + " A " + std::to_string(aspect_ratio));
            const auto a = halvane::testing::elliptic_wing(aspect_ratio, 20);
            const WingConditions c = conditions();
            const WingRun run = run_main_wing(a, method, c);
            const WingDistribution& d = run.dist;
            const double uniform = c.speed * run.lift_coefficient / (pi * a.aspect_ratio());
            double off = 0.0;  // over the inner 70 % of the span
            for (Eigen::Index i = 0; i < d.y.size(); ++i)
                if (std::abs(d.y[i]) <= 0.7 * 0.5 * a.span_m) off = std::max(off, std::abs(d.downwash[i] - uniform));
            EXPECT_LT(off, 0.04 * uniform);
            const Eigen::VectorXd lw = (c.density * d.circulation.array() * d.downwash.array()).matrix();
            const double q = 0.5 * c.density * c.speed * c.speed;
            const double cdi = trapz(lw, d.y) / (q * a.wing_area());
            const double cl = run.lift / (q * a.wing_area());
            EXPECT_NEAR(cl * cl / (pi * a.aspect_ratio() * cdi), 1.0, 0.01);
        }
}

TEST(MainWingAnalysis, BothMethodsAreInvariantAndRespondToWashout) {
    auto a = halvane::testing::tapered_wing(12.0, 1.2, 0.6);
    for (const std::string method : {"lmt", "lcm"}) {
        SCOPED_TRACE(method);
        WingConditions c = conditions();
        const WingRun base = run_main_wing(a, method, c);
        WingConditions other = c;
        other.speed = 30.0;
        other.density = 0.9;
        EXPECT_NEAR(run_main_wing(a, method, other).lift_coefficient, base.lift_coefficient,
                    1e-9 * base.lift_coefficient);
        const auto& l = base.dist.lift;
        EXPECT_NEAR((l - l.reverse()).cwiseAbs().maxCoeff(), 0.0, 1e-6 * l.maxCoeff());

        auto washed = a;
        washed.twist_deg = -3.0;
        EXPECT_LT(run_main_wing(washed, method, c).lift_coefficient, base.lift_coefficient);
        c.use_twist = false;
        EXPECT_NEAR(run_main_wing(washed, method, c).lift_coefficient, base.lift_coefficient,
                    1e-9 * base.lift_coefficient);
    }
    const double cl2 = run_main_wing(a, "lmt", conditions(2.0)).lift_coefficient;
    const double cl6 = run_main_wing(a, "lmt", conditions(6.0)).lift_coefficient;
    EXPECT_NEAR(cl6, 3.0 * cl2, 1e-9);
}

TEST(MainWingAnalysis, BasisCountAndCallables) {
    for (auto [n, m] : {std::pair{4, 3}, {31, 12}, {50, 20}, {200, 80}}) EXPECT_EQ(lcm_basis_count(n), m) << n;
    auto a = halvane::testing::tapered_wing(10.0, 1.0, 0.4);
    Eigen::VectorXd eta(4);
    eta << -1.5, -0.5, 0.0, 1.0;
    const Eigen::VectorXd c = planform_chord(a).at(eta);
    EXPECT_DOUBLE_EQ(c[0], 0.4);
    EXPECT_DOUBLE_EQ(c[1], 0.7);
    EXPECT_DOUBLE_EQ(c[2], 1.0);
    const Eigen::VectorXd inc = washout_incidence(0.1, -0.02).at(eta);
    EXPECT_DOUBLE_EQ(inc[0], 0.1 - 0.03);  // continues past the tip
    EXPECT_DOUBLE_EQ(inc[2], 0.1);
}

TEST(MainWingAnalysis, ReportAndStatusTexts) {
    auto a = halvane::testing::tapered_wing(10.0, 1.0, 0.4);
    a.twist_deg = -2.0;
    const WingRun lcm = run_main_wing(a, "lcm", conditions());
    const std::string report = main_wing_report("局所循環法", a, conditions(), lcm);
    EXPECT_EQ(report.rfind("局所循環法\n" + std::string(52, '=') + "\n機体          : 試験翼\n", 0), 0u);
    EXPECT_NE(report.find("\n誘導抗力 Di   : —(この計算法では出しません)\n"), std::string::npos);
    EXPECT_NE(report.find("迎角          : 4.00 °(ねじり下げ -2.0°)"), std::string::npos);
    EXPECT_NE(report.find("未知循環数 = 41\n制御点 = 41 点\n"), std::string::npos);
    EXPECT_EQ(report.back(), '\n');
    EXPECT_EQ(report_label("揚抗比 CL/CDi"), "揚抗比 CL/CDi : ");
    EXPECT_EQ(main_wing_status("lcm", lcm).find("CL = " + format_real(lcm.lift_coefficient, 4) + " / L = "), 0u);

    // No lift: the single drag line, while the status still shows CDi.
    const WingRun still = run_main_wing(a, "lmt", [] { auto c = conditions(0.0); c.use_twist = false; return c; }());
    const std::string flat = main_wing_report("LMT", a, conditions(0.0), still);
    EXPECT_NE(flat.find("誘導抗力 Di   : —"), std::string::npos);
    EXPECT_EQ(flat.find("誘導抗力係数"), std::string::npos);
    EXPECT_NE(main_wing_status("lmt", still).find(" / CDi = 0.00000 / L = "), std::string::npos);

    // A momentum-theory drag too small for a planar wing is marked: without
    // the upwash outside the elliptical wings a rectangular wing of aspect
    // ratio 6 shows e 1.25.
    const auto rectangle = halvane::testing::rectangular_wing(6.0);
    for (bool upwash : {false, true}) {
        WingConditions c = conditions();
        c.use_twist = false;
        c.upwash = upwash;
        const WingRun run = run_main_wing(rectangle, "lmt", c);
        EXPECT_EQ(run.efficiency_above_one, !upwash);
        const std::string text = main_wing_report("LMT", rectangle, c, run);
        EXPECT_EQ(text.find(NO_UPWASH_EFFICIENCY_NOTE) != std::string::npos, !upwash);
        const std::string status = main_wing_status("lmt", run);
        EXPECT_EQ(status.size() >= 8 && status.substr(status.size() - 8) == " (e > 1)", !upwash) << status;
    }

    // Condition-number warning above 1000 only.
    const std::string warn = "※ 連立の条件数が大きい(";
    const WingRun big = lcm_run(a, 10.0, 1.2, 4.0, 25);
    EXPECT_EQ(big.note.find(warn) != std::string::npos, big.condition_number > 1000.0);
    WingRun r = lcm;
    r.condition_number = 3.2e4;
    EXPECT_EQ(format_real(r.condition_number, 1, 'e'), "3.2e+04");
}

TEST(MainWingAnalysis, TheMomentumTheoryNamesTheSweepItLeavesOut) {
    // The nested elliptical wings are straight: a swept wing gets the lift of
    // the straight one, so beyond 3° the report says the sweep is left out;
    // the local circulation method takes the sweep and says nothing.
    const std::string left_out = "\nこの方法では後退角 ";
    const double straight = run_main_wing(halvane::testing::rectangular_wing(20.0), "lmt", conditions()).lift_coefficient;
    for (const auto& [sweep, stated] : {std::pair{0.0, ""}, std::pair{3.0, ""}, std::pair{-10.0, "-10.0"},
                                        std::pair{40.0, "40.0"}}) {
        const auto a = halvane::testing::rectangular_wing(20.0, sweep);
        const WingRun lmt = run_main_wing(a, "lmt", conditions());
        EXPECT_NEAR(lmt.lift_coefficient, straight, 1e-12 * straight) << sweep;
        const std::string expected = *stated ? left_out + stated + "° を考慮しません(直線翼として計算)" : "";
        const size_t at = lmt.note.find(left_out);
        EXPECT_EQ(at == std::string::npos ? "" : lmt.note.substr(at), expected) << sweep;
        EXPECT_NE(main_wing_report("LMT", a, conditions(), lmt).find(lmt.note), std::string::npos);
        EXPECT_EQ(run_main_wing(a, "lcm", conditions()).note.find(left_out), std::string::npos) << sweep;
    }
}

TEST(MainWingAnalysis, CsvRowsAndSafeSaving) {
    const auto a = halvane::testing::tapered_wing(10.0, 1.0, 0.4);
    const WingRun lmt = run_main_wing(a, "lmt", conditions());
    const std::string csv = distribution_csv(lmt.dist);
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBFy_m,lift_per_span_N_per_m,circulation_m2_per_s,downwash_m_per_s\r\n", 0), 0u);
    size_t rows = 0;
    for (size_t p = csv.find("\r\n"); p != std::string::npos; p = csv.find("\r\n", p + 2)) ++rows;
    EXPECT_EQ(rows, 502u);
    EXPECT_EQ(csv.find('"'), std::string::npos);
    EXPECT_EQ(csv.find(" "), std::string::npos);

    const auto dir = std::filesystem::temp_directory_path() / ("halvane_wing_csv_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "d.csv";
    save_distribution_csv(path, run_main_wing(a, "lcm", conditions()).dist);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    size_t lcm_rows = 0;
    for (char ch : text.str()) lcm_rows += ch == '\n';
    EXPECT_EQ(lcm_rows, 402u);
    EXPECT_THROW(save_distribution_csv(dir / "missing" / "d.csv", lmt.dist), std::exception);
    std::filesystem::remove_all(dir);
}

TEST(MainWingAnalysis, OverlayStationsAndTexts) {
    const auto a = halvane::testing::tapered_wing(10.0, 1.0, 0.4);
    const WingRun r = lcm_run(a, 12.0, 1.225, 4.0);
    const AnalysisOverlay o = local_circulation_overlay(a, r.dist.y, r.dist.lift, 1234.56, 0.123456);
    ASSERT_EQ(o.eta.size(), 67);
    EXPECT_DOUBLE_EQ(o.eta[0], -1.0);
    EXPECT_NEAR(o.eta[66], 0.98, 1e-12);
    EXPECT_DOUBLE_EQ(o.chord[0], 0.4);
    EXPECT_DOUBLE_EQ((*o.lift)[1], r.dist.lift[6]);
    EXPECT_TRUE(o.is_valid());
    EXPECT_EQ(o.summary, "揚力 1,234.6 N / CL 0.1235");
    ASSERT_EQ(o.details.size(), 2u);
    EXPECT_EQ(o.details[0].second, "1,234.6 N");
    EXPECT_EQ(o.details[1].second, "0.12346");
}

TEST(MainWingAnalysis, RefusalsCarryTheSolversText) {
    auto a = halvane::testing::tapered_wing(10.0, 1.0, 0.4);
    a.sweep_deg = 90.0;
    try {
        run_main_wing(a, "lcm", conditions());
        FAIL();
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "sweep + sideslip is too close to 90 degrees");
    }
}

TEST(MainWingAnalysis, ValuesThatAreNotNumbersAreRefusedNotReported) {
    // A washout that is not a number reaches every station: neither method
    // may hand back NaN totals and distributions as a result.
    auto twisted = halvane::testing::tapered_wing(10.0, 1.0, 0.4);
    twisted.twist_deg = std::nan("");
    for (const std::string method : {"lmt", "lcm"}) {
        SCOPED_TRACE(method);
        try {
            const WingRun run = run_main_wing(twisted, method, conditions());
            ADD_FAILURE() << "accepted, CL = " << run.lift_coefficient;
        } catch (const InvalidValue&) {
        }
    }
    // The local-circulation page calls the method with its own basis count.
    try {
        const WingRun run = lcm_run(twisted, 12.0, 1.225, 4.0);
        ADD_FAILURE() << "accepted, CL = " << run.lift_coefficient;
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), NOT_FINITE_RESULT);
    }
    WingConditions off = conditions();
    off.use_twist = false;  // the washout is left out, so the run is sound
    EXPECT_GT(run_main_wing(twisted, "lmt", off).lift_coefficient, 0.0);
}
