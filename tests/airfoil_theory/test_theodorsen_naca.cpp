#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "airfoil_theory/theodorsen_naca.h"
#include "airfoil_theory/theodorsen_synthesis.h"

using namespace halvane;
using namespace halvane::theodorsen;

namespace {
constexpr double kPi = std::numbers::pi;

double half_thickness(double t, double x) {
    return 5 * t * (0.2969 * std::sqrt(x) - 0.126 * x - 0.3516 * x * x + 0.2843 * x * x * x - 0.1036 * x * x * x * x);
}
}  // namespace

TEST(TheodorsenNaca, FourDigitContour) {
    const Contour c = naca4();
    ASSERT_EQ(c.x.size(), 241);
    EXPECT_NEAR(c.x[0], 1.0, 1e-16);
    EXPECT_NEAR(c.y[0], 0.0, 1e-16);
    EXPECT_NEAR(c.x[240], 1.0, 1e-16);
    EXPECT_NEAR(c.y[240], 0.0, 1e-16);
    EXPECT_EXACT(c.x[120], 0.0);
    EXPECT_EXACT(c.y[120], 0.0);
    EXPECT_GT(c.y[60], 0.0);  // upper surface first
    EXPECT_LT(c.y[180], 0.0);

    const Contour sym = naca4("0012", 240);
    ASSERT_EQ(sym.x.size(), 239);
    const Contour from_number = naca4(12, 240);
    EXPECT_TRUE((from_number.x == sym.x).all() && (from_number.y == sym.y).all());
    // Upper and lower halves mirror each other and follow the thickness law.
    for (int j = 0; j < 119; ++j) {
        EXPECT_EXACT(sym.x[j], sym.x[238 - j]);
        EXPECT_EXACT(sym.y[j], -sym.y[238 - j]);
        EXPECT_NEAR(sym.y[j], half_thickness(0.12, sym.x[j]), 1e-16);
    }
    const Contour no_camber = naca4("2012", 81);
    for (int j = 0; j < 40; ++j) EXPECT_EXACT(no_camber.y[j], -no_camber.y[80 - j]);

    const Contour blunt = naca4("2412", 241, false);
    EXPECT_NEAR(blunt.x[0], 1.00008, 5e-6);
    EXPECT_NEAR(blunt.y[0], 0.00126, 5e-6);
    EXPECT_NEAR(blunt.x[240], 0.99992, 5e-6);
    EXPECT_NEAR(blunt.y[240], -0.00126, 5e-6);

    EXPECT_EQ(naca4("2412", 0).x.size(), 0);
    EXPECT_EQ(naca4("2412", -1).x.size(), 0);
    EXPECT_THROW(naca4("2412", -3), InvalidValue);
    EXPECT_THROW(naca4("24x2"), InvalidValue);
    // Everything from the third character on is the thickness.
    const Contour thick = naca4("00120", 41);
    EXPECT_NEAR(thick.y[10], half_thickness(1.2, thick.x[10]), 1e-15);
}

TEST(TheodorsenNaca, ThicknessAndCamber) {
    const Contour c = naca4("2412");
    const ShapeTable g = thickness_and_camber(c.x, c.y);
    std::vector<std::string> keys;
    for (const auto& [k, v] : g) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"chord", "t_c", "x_t_c", "camber_c", "x_camber_c"}));
    EXPECT_NEAR(g.at("chord"), 1.00006, 1e-5);
    EXPECT_NEAR(g.at("t_c"), 0.12, 1e-3);
    EXPECT_NEAR(g.at("camber_c"), 0.02, 1e-3);
    EXPECT_NEAR(g.at("x_camber_c"), 0.4, 0.01);
    EXPECT_NEAR(g.at("x_t_c"), 0.3, 0.02);

    const Contour s = naca4("0012");
    const ShapeTable gs = thickness_and_camber(s.x, s.y);
    EXPECT_EXACT(gs.at("camber_c"), 0.0);
    EXPECT_EXACT(gs.at("x_camber_c"), 1.0 / 399.0);

    // Point order does not matter when no two points of a surface share an x.
    const Samples rx = c.x.reverse(), ry = c.y.reverse();
    const ShapeTable gr = thickness_and_camber(rx, ry);
    for (const auto& [k, v] : g) EXPECT_EXACT(gr.at(k), v) << k;

    EXPECT_THROW(thickness_and_camber(c.x, c.y, 2), InvalidValue);
    EXPECT_THROW(thickness_and_camber(c.x, c.y.abs() + 0.1), InvalidValue);
}

// Strongly cambered sections lift the aft lower surface above y = 0; the
// surfaces are still the two sides of the leading edge, so the measures keep
// to the section's own thickness t and camber m at p.
TEST(TheodorsenNaca, ThicknessAndCamberOfStronglyCamberedSections) {
    struct Case {
        const char* code;
        double t, m, p;
    };
    for (const Case& k : {Case{"6412", 0.12, 0.06, 0.4}, Case{"9412", 0.12, 0.09, 0.4},
                          Case{"8309", 0.09, 0.08, 0.3}}) {
        const Contour c = naca4(k.code);
        const ShapeTable g = thickness_and_camber(c.x, c.y);
        // Offsets normal to a sloping mean line widen the vertical gap by at most 1 %.
        EXPECT_NEAR(g.at("t_c"), k.t, 0.01 * k.t + 1e-3) << k.code;
        EXPECT_NEAR(g.at("x_t_c"), 0.3, 0.03) << k.code;
        EXPECT_NEAR(g.at("camber_c"), k.m, 1e-3) << k.code;
        EXPECT_NEAR(g.at("x_camber_c"), k.p, 0.02) << k.code;
    }
}

// A loop may be listed from any of its points, either way round: the
// measures are those of the loop read from its trailing edge. The exact
// sections and a mapped section's surface are listed from the nose.
TEST(TheodorsenNaca, ThicknessAndCamberOfALoopListedFromAnyPoint) {
    const auto turned = [](const Contour& c, Eigen::Index start, bool reversed) {
        const Eigen::Index n = c.x.size();
        Contour out{Samples(n), Samples(n)};
        for (Eigen::Index k = 0; k < n; ++k) {
            const Eigen::Index i = reversed ? (start - k + n) % n : (start + k) % n;
            out.x[k] = c.x[i];
            out.y[k] = c.y[i];
        }
        return out;
    };
    for (const bool closed_te : {true, false}) {
        const Contour c = naca4("2412", 241, closed_te);
        const ShapeTable from_edge = thickness_and_camber(c.x, c.y);
        for (const Eigen::Index start : {60, 120, 180})
            for (const bool reversed : {false, true}) {
                const Contour t = turned(c, start, reversed);
                const ShapeTable g = thickness_and_camber(t.x, t.y);
                for (const auto& [k, v] : from_edge)
                    EXPECT_NEAR(g.at(k), v, 1e-12) << closed_te << " " << start << " " << reversed << " " << k;
            }
    }
    // The ellipse of eq. (6) with psi constant: t/c = tanh psi at mid-chord, no camber.
    for (const double psi : {0.1, 0.3}) {
        const FramedContour e = ellipse(1.0, psi, 241);
        const ShapeTable g = thickness_and_camber(e.x, e.y);
        EXPECT_NEAR(g.at("t_c"), std::tanh(psi), 2e-4) << psi;
        EXPECT_NEAR(g.at("x_t_c"), 0.5, 0.01) << psi;  // a vertex of the polygon at mid-chord
        EXPECT_NEAR(g.at("camber_c"), 0.0, 1e-12) << psi;
    }
    // The report's Clark Y look-alike, from its own surface and from its edge.
    const Contour s = airfoil_from_harmonics({{1, 0.1, kPi / 4.0}}, 0.1, 1.0).surface();
    Eigen::Index edge = 0;
    s.x.maxCoeff(&edge);
    const Contour from_edge = turned(s, edge, false);
    const ShapeTable g = thickness_and_camber(s.x, s.y), ge = thickness_and_camber(from_edge.x, from_edge.y);
    for (const auto& [k, v] : ge) EXPECT_NEAR(g.at(k), v, 1e-12) << k;
}

TEST(TheodorsenNaca, LiftCoefficientLimits) {
    const ClLimits plate = cl_limits(0.25, 1.0, 0.1);
    EXPECT_DOUBLE_EQ(plate.value, plate.lower);
    EXPECT_DOUBLE_EQ(plate.lower, 2 * kPi * std::sin(0.1));
    const ClLimits upper = cl_limits(0.5, 1.0, 0.1);
    EXPECT_DOUBLE_EQ(upper.value, upper.upper);
    const ClLimits zero = cl_limits(0.3, 1.0, 0.0);
    EXPECT_EXACT(zero.lower, 0.0);
    EXPECT_EXACT(zero.value, 0.0);
    EXPECT_EXACT(zero.upper, 0.0);
    EXPECT_THROW(cl_limits(0.3, 0.0, 0.1), InvalidValue);
}
