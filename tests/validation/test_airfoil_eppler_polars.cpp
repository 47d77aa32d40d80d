// The Eppler program's catalogue run (81 outline points) on real sections:
// its inviscid lift slope and zero-lift angle against XFOIL's inviscid
// solution of the same files and against thin-airfoil theory, and its free
// transition against XFOIL's.
//
// The XFOIL references were obtained by hand with Debian's xfoil (XFOIL
// 6.99) on the files as they are: LOAD, PPAR N 240, OPER, PACC, ALFA -2, 0,
// 2, 4, 6 (inviscid; the CL column), and LOAD, PPAR N 160, OPER, VISC Re,
// ITER 200, VPAR N 9, PACC, ALFA 0 to 8 in steps of 2 (the Top_Xtr and
// Bot_Xtr columns). Lift slope and zero-lift angle are those of the least-
// squares line through the five inviscid points, taken alike for both.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "airfoil/database.h"
#include "airfoil_theory/eppler_analysis.h"
#include "common/number_text.h"
#include "support/test_support.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using namespace halvane;

namespace {

constexpr std::array<double, 5> kAlphas = {-2.0, 0.0, 2.0, 4.0, 6.0};
constexpr const char* kInviscid = "xfoil by hand on the file: PPAR N 240, inviscid, ALFA -2 to 6, least-squares line";

// Slope per degree and zero-lift angle of the least-squares line through
// (kAlphas, cl).
struct Line {
    double slope = 0.0;
    double alpha0 = 0.0;
};

Line fit(const std::array<double, 5>& cl) {
    double sa = 0.0, sc = 0.0, saa = 0.0, sac = 0.0;
    for (size_t k = 0; k < kAlphas.size(); ++k) {
        sa += kAlphas[k];
        sc += cl[k];
        saa += kAlphas[k] * kAlphas[k];
        sac += kAlphas[k] * cl[k];
    }
    const double n = static_cast<double>(kAlphas.size());
    const double slope = (n * sac - sa * sc) / (n * saa - sa * sa);
    const double intercept = (sc - slope * sa) / n;
    return {slope, -intercept / slope};
}

// Thin-airfoil theory's zero-lift angle of the NACA four-digit mean line of
// camber m at p: -(1/pi) * integral over 0..pi of dz/dx (cos(theta) - 1),
// x = (1 - cos(theta)) / 2, in degrees (midpoint rule, 200,000 steps).
double thin_airfoil_alpha0(double m, double p) {
    const int n = 200000;
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
        const double theta = (k + 0.5) * std::numbers::pi / n;
        const double x = 0.5 * (1.0 - std::cos(theta));
        const double slope = x < p ? 2.0 * m / (p * p) * (p - x) : 2.0 * m / ((1.0 - p) * (1.0 - p)) * (p - x);
        sum += slope * (std::cos(theta) - 1.0);
    }
    return -sum * (std::numbers::pi / n) / std::numbers::pi * 180.0 / std::numbers::pi;
}

Eigen::MatrixX2d section(const char* file) {
    return database::parse_dat(halvane::testing::airfoil_data_dir() / file).coordinates;
}

}  // namespace

TEST(AirfoilEpplerPolars, InviscidLiftSlopeAndZeroLiftAngle) {
    struct Section {
        const char* file;
        std::array<double, 5> xfoil_cl;
        double camber = 0.0, camber_at = 0.0;  // NACA four-digit mean line, when it is one
    };
    const std::vector<Section> sections = {
        {"naca2412.dat", {0.0098, 0.2516, 0.4931, 0.7340, 0.9740}, 0.02, 0.4},
        {"naca4412.dat", {0.2663, 0.5083, 0.7496, 0.9901, 1.2293}, 0.04, 0.4},
        {"e387.dat", {0.1806, 0.4153, 0.6495, 0.8828, 1.1151}},
        {"sd7037.dat", {0.1538, 0.3895, 0.6247, 0.8592, 1.0926}},
    };
    for (const Section& s : sections) {
        SCOPED_TRACE(s.file);
        HALVANE_NEED_AIRFOIL_DATA(s.file);
        const auto run = eppler_analysis::run(
            s.file, section(s.file),
            Json{{"alpha_start", -2.0}, {"alpha_end", 6.0}, {"alpha_step", 2.0}, {"want_cp", false}, {"want_bl", false}});
        ASSERT_EQ(run.result.points.size(), kAlphas.size());
        std::array<double, 5> cl{};
        bool converged = true;
        for (size_t k = 0; k < cl.size(); ++k) {
            cl[k] = run.result.points[k].values.at("CL").value();
            converged = converged && run.result.points[k].converged;
        }
        const Line eppler = fit(cl), xfoil = fit(s.xfoil_cl);
        const hv::Case c{"airfoil", "Eppler panel method, inviscid", std::string(s.file) + ", 81 points"};
        const double per_rad = 180.0 / std::numbers::pi;
        VALIDATE_RELATIVE(c, "lift slope [1/rad], α -2 to 6°", converged ? eppler.slope * per_rad : NAN,
                          hv::ref(xfoil.slope * per_rad, kInviscid), 0.01);
        VALIDATE_ABSOLUTE(c, "zero-lift angle [°]", converged ? eppler.alpha0 : NAN, hv::ref(xfoil.alpha0, kInviscid),
                          0.1);
        if (s.camber > 0.0) {
            // The thickness of 12 % moves the zero-lift angle from the thin
            // section's by about a tenth of a degree (XFOIL: -2.09 and -4.22
            // against -2.08 and -4.15).
            VALIDATE_ABSOLUTE(c, "zero-lift angle [°], against the mean line alone", converged ? eppler.alpha0 : NAN,
                              hv::ref(thin_airfoil_alpha0(s.camber, s.camber_at),
                                      "thin-airfoil theory, NACA four-digit mean line (quadrature of the closed form)"),
                              0.15);
        }
    }
}

// Free transition: the method's smooth-surface criterion (MU 3) against
// XFOIL's e^9 envelope, x/c of each surface, within 0.1 of the chord.
TEST(AirfoilEpplerPolars, FreeTransitionAgainstXfoilByHand) {
    struct Point {
        double alpha;
        double top, bottom;  // XFOIL's Top_Xtr, Bot_Xtr
    };
    struct Polar {
        const char* file;
        double reynolds;
        std::vector<Point> points;
    };
    const std::vector<Polar> polars = {
        {"naca2412.dat", 1e6, {{0.0, 0.6627, 0.6658}, {4.0, 0.3912, 1.0}, {8.0, 0.0605, 1.0}}},
        {"e387.dat", 5e5, {{0.0, 0.6433, 1.0}, {4.0, 0.5398, 1.0}, {6.0, 0.3595, 1.0}}},
    };
    const auto miss = [](const std::string& file, double alpha, bool top) -> std::string {
        if (file == "e387.dat" && alpha > 5.0 && top)
            return "the file's nose rows give a suction spike at x/c 0.001 (XFOIL inviscid Cp -3.17 there, -2.03 at "
                   "0.009); the method's laminar layer separates behind it and turns turbulent at x/c 0.01, where "
                   "XFOIL's carries on to 0.36";
        if (top && (alpha < 1.0 || (file == "e387.dat" && alpha < 5.0)))
            return "transition criterion: the method's smooth-surface line of ln Re_δ2 against H32 is reached 0.1 "
                   "to 0.2 chord ahead of XFOIL's amplification to e^9 on a suction side of mild pressure rise";
        if (!top && file == "naca2412.dat" && alpha > 2.0 && alpha < 5.0)
            return "transition criterion: at 4° the pressure side turns at x/c 0.88 by the method's line, while "
                   "XFOIL's stays laminar to the trailing edge";
        return "";
    };
    for (const Polar& polar : polars) {
        SCOPED_TRACE(polar.file);
        HALVANE_NEED_AIRFOIL_DATA(polar.file);
        const std::string where = std::string("xfoil by hand on ") + polar.file + ": PPAR N 160, VISC " +
                                  format_g(polar.reynolds) + ", Ncrit 9, ALFA 0 to 8 step 2";
        for (const Point& pt : polar.points) {
            const auto run = eppler_analysis::run(polar.file, section(polar.file),
                                                  Json{{"reynolds", polar.reynolds}, {"mu", 3},
                                                       {"alpha_start", pt.alpha}, {"alpha_end", pt.alpha},
                                                       {"want_cp", false}});
            ASSERT_EQ(run.result.points.size(), 1u);
            const TheoryPoint& p = run.result.points[0];
            const hv::Case c{"airfoil", "Eppler viscous, free transition (MU 3)",
                             std::string(polar.file) + " Re " + format_g(polar.reynolds) + ", α " +
                                 format_g(pt.alpha) + "°"};
            const double top = p.converged ? p.values.at("Top_Xtr").value() : NAN;
            const double bottom = p.converged ? p.values.at("Bot_Xtr").value() : NAN;
            VALIDATE_ABSOLUTE(c, "upper transition x/c", top, hv::ref(pt.top, where), 0.1,
                              miss(polar.file, pt.alpha, true));
            VALIDATE_ABSOLUTE(c, "lower transition x/c", bottom, hv::ref(pt.bottom, where), 0.1,
                              miss(polar.file, pt.alpha, false));
        }
    }
}
