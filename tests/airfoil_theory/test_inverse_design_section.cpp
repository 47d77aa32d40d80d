#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "airfoil_theory/inverse_design.h"
#include "common/numeric.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::inverse_design;

namespace {

constexpr double kPi = std::numbers::pi;

Samples coeffs_of(std::initializer_list<double> v) {
    Samples c(static_cast<Eigen::Index>(v.size()));
    Eigen::Index k = 0;
    for (const double x : v) c[k++] = x;
    return c;
}

// A cambered section with a few harmonics (K = 3).
MapSection cambered(double rot = 0.0, std::array<double, 2> origin = {0.0, 0.0}, double gap = 0.0) {
    return MapSection(coeffs_of({0.1, 0.05, 0.02, 0.005, 0.08, -0.01, 0.004}), 0.25, 0.3, 256,
                      "test", {"a", "b"}, rot, origin, gap);
}

}  // namespace

TEST(InverseDesignSection, CoefficientCountAndGrid) {
    for (const int length : {0, 2, 4})
        EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { MapSection(Samples::Zero(length), 1.0, 0.0); }),
                  "係数の数は 1 + 2K でなければなりません");
    EXPECT_EQ(MapSection(Samples::Zero(1), 1.0, 0.0).n_harmonics(), 0);
    EXPECT_EQ(MapSection(Samples::Zero(3), 1.0, 0.0).n_harmonics(), 1);
    const MapSection s(Samples::Zero(121), 1.0, 0.0);
    EXPECT_EQ(s.n_harmonics(), 60);
    ASSERT_EQ(s.phi().size(), 512);
    EXPECT_EXACT(s.phi()[0], 0.0);
    EXPECT_NEAR(s.phi()[511], 2 * kPi * 511 / 512, 1e-15);
    EXPECT_NEAR(s.phi()[1] - s.phi()[0], 2 * kPi / 512, 1e-15);

    MapSection w = cambered();
    EXPECT_THROW(w.set_coeffs(Samples::Zero(5)), InvalidValue);
    const MapSection longer = w.with_coeffs(Samples::Zero(9));
    EXPECT_EQ(longer.n_harmonics(), 4);
    EXPECT_EQ(longer.label, "test");
    EXPECT_EQ(longer.notes, (std::vector<std::string>{"a", "b"}));
    EXPECT_EXACT(longer.a, w.a);
    EXPECT_EQ(longer.n_phi(), w.n_phi());
    const MapSection other = w.with_coeffs(w.coeffs(), std::string("new"), std::vector<std::string>{"c"});
    EXPECT_EQ(other.label, "new");
    EXPECT_EQ(other.notes, std::vector<std::string>{"c"});
}

// The ellipse x = x0 - 2a cosh(psi0) cos(phi), y = 2a sinh(psi0) sin(phi):
// exact contour, speed 1 + tanh(psi0) at the crest, C_L = 2 pi (1 + t) sin(alpha).
TEST(InverseDesignSection, EllipseIsExact) {
    for (const double psi0 : {0.3, 0.05, 1e-6}) {
        const double a = 0.25, x0 = 0.5;
        const MapSection s(coeffs_of({psi0}), a, x0, 64);
        const MapFields f = s.fields();
        EXPECT_TRUE((f.psi == psi0).all());
        EXPECT_TRUE((f.eps == 0.0).all() && (f.dpsi == 0.0).all() && (f.deps == 0.0).all());
        const Contour raw = s.raw_coordinates();
        for (int j = 0; j < 64; ++j) {
            const double phi = s.phi()[j];
            EXPECT_NEAR(raw.x[j], x0 - 2 * a * std::cosh(psi0) * std::cos(phi), 1e-14);
            EXPECT_NEAR(raw.y[j], 2 * a * std::sinh(psi0) * std::sin(phi), 1e-14);
            EXPECT_NEAR(s.u()[j], psi0 - 0.5 * std::log(std::pow(std::sinh(psi0), 2) + std::pow(std::sin(phi), 2)), 1e-12);
        }
        EXPECT_NEAR(s.beta_map(), 0.0, 1e-15);
        EXPECT_NEAR(s.phi_te(), kPi, 1e-15);
        EXPECT_NEAR(s.psi_te(), psi0, 1e-15);
        // phi = pi/2 is grid point 16 of 64; at zero incidence N = 1 there.
        EXPECT_NEAR(s.speed(0.0)[16], 1.0 + std::tanh(psi0), 1e-12);
        EXPECT_NEAR(s.cp(0.0)[16], 1.0 - std::pow(1.0 + std::tanh(psi0), 2), 1e-12);
        const double t = std::tanh(psi0);  // thickness ratio of the ellipse
        for (const double alpha : {-4.0, 3.0, 10.0})
            EXPECT_NEAR(s.cl(alpha), 2 * kPi * (1 + t) * std::sin(radians(alpha)), 1e-12);
        const ShapeTable g = s.geometry();
        EXPECT_NEAR(g.at("t_c"), t, 1e-3);
        EXPECT_NEAR(g.at("camber_c"), 0.0, 1e-12);
        EXPECT_NEAR(g.at("beta_deg"), 0.0, 1e-12);
    }
    // The flat plate: u floored where D1 D2 vanishes, C_L = 2 pi sin(alpha).
    const MapSection plate(coeffs_of({0.0}), 0.25, 0.5, 64);
    EXPECT_NEAR(plate.cl(5.0), 2 * kPi * std::sin(radians(5.0)), 1e-12);
    EXPECT_NEAR(plate.u()[0], 0.5 * 690.7755278982137, 1e-9);
    EXPECT_LE(plate.u().maxCoeff(), 345.3878 + 1e-4);
}

TEST(InverseDesignSection, FramesGapAndFileOrder) {
    const MapSection base = cambered();
    // Rotation and origin move the raw contour rigidly; the lift stays.
    const double rot = 0.07;
    const MapSection turned = cambered(rot, {0.4, -0.1});
    const Contour r0 = base.raw_coordinates(), r1 = turned.raw_coordinates();
    for (int j = 0; j < 256; j += 17) {
        EXPECT_NEAR(r1.x[j], r0.x[j] * std::cos(rot) - r0.y[j] * std::sin(rot) + 0.4, 1e-14);
        EXPECT_NEAR(r1.y[j], r0.x[j] * std::sin(rot) + r0.y[j] * std::cos(rot) - 0.1, 1e-14);
    }
    EXPECT_NEAR(turned.beta(), base.beta() - rot, 1e-15);
    EXPECT_NEAR(turned.speed(5.0 + degrees(rot))[40], base.speed(5.0)[40], 1e-13);

    // Closed contour: leading edge at 0, chord 1; the gap opens in proportion to x.
    const MapSection gapped = cambered(0.0, {0.0, 0.0}, 0.01);
    const Contour closed = gapped.closed_coordinates();
    EXPECT_NEAR(closed.x.minCoeff(), 0.0, 1e-15);
    EXPECT_NEAR(closed.x.maxCoeff(), 1.0, 1e-15);
    const Contour open = gapped.coordinates();
    const double phi_te = gapped.phi_te();
    for (int j = 0; j < 256; ++j) {
        const double side = gapped.phi()[j] < phi_te ? 1.0 : -1.0;
        EXPECT_NEAR(open.y[j] - closed.y[j], 0.005 * side * closed.x[j], 1e-15);
    }
    EXPECT_TRUE((base.coordinates().y == base.closed_coordinates().y).all());
    const MapSection sym_gap(coeffs_of({0.08, 0.05, 0.01, 0.0, 0.0}), 0.25, 0.0, 128, "", {}, 0.0,
                             {0.0, 0.0}, 0.01);
    EXPECT_NEAR(sym_gap.geometry().at("te_gap"), 0.01, 1e-15);

    // Coordinate-file order: n + 1 points, first and last the grid point at
    // the trailing edge, the second its neighbour of next lower phi. With a
    // gap that point ends the upper surface first and the lower one last, the
    // gap apart; closed, it is the same point twice.
    const Contour dat = gapped.dat_coordinates();
    ASSERT_EQ(dat.x.size(), 257);
    EXPECT_EXACT(dat.x[0], dat.x[256]);
    EXPECT_NEAR(dat.y[0] - dat.y[256], 0.01 * dat.x[0], 1e-15);
    EXPECT_NEAR(dat.x[0], 1.0, 1e-3);
    Eigen::Index i_te = 0;
    for (int j = 0; j < 256; ++j)
        if (closed.x[j] == dat.x[0]) i_te = j;
    EXPECT_NEAR(0.5 * (dat.y[0] + dat.y[256]), closed.y[i_te], 1e-15);
    EXPECT_EXACT(dat.x[1], open.x[i_te - 1]);
    EXPECT_EXACT(dat.y[1], open.y[i_te - 1]);
    const Contour closed_dat = base.dat_coordinates();
    EXPECT_EXACT(closed_dat.y[0], closed_dat.y[closed_dat.y.size() - 1]);
    EXPECT_GT(dat.y.head(128).mean(), dat.y.tail(128).mean());  // upper surface first
    EXPECT_EXACT(dat.x.minCoeff(), 0.0);

    const ShapeTable g = base.geometry();
    std::vector<std::string> keys;
    for (const auto& [k, v] : g) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"chord", "t_c", "x_t_c", "camber_c", "x_camber_c",
                                              "te_gap", "beta_deg", "psi_te"}));
    EXPECT_GT(g.at("camber_c"), 0.0);
    EXPECT_NEAR(g.at("beta_deg"), degrees(base.beta()), 1e-12);
}

TEST(InverseDesignSection, SymmetricSectionAndTrailingEdgeInterpolation) {
    const MapSection sym(coeffs_of({0.08, 0.05, 0.01, 0.0, 0.0}), 0.25, 0.0, 128);
    EXPECT_NEAR(sym.beta(), 0.0, 1e-15);
    EXPECT_NEAR(sym.phi_te(), kPi, 1e-15);
    const Contour c = sym.raw_coordinates();
    for (int j = 1; j < 64; ++j) {
        EXPECT_NEAR(c.x[j], c.x[128 - j], 1e-15);
        EXPECT_NEAR(c.y[j], -c.y[128 - j], 1e-15);
    }

    // The secant through the point nearest to theta = pi and its neighbour.
    const Samples phi = Samples::LinSpaced(4, 0.0, 3.0);
    Samples theta(4), value(4);
    theta << 0.0, 2.0, kPi + 0.5, 5.0;
    value << 0.0, 1.0, 2.0, 3.0;
    // Nearest is index 2 (d = 0.5); index 3 has the larger d (5 - pi), and
    // the secant through the two is extended backwards.
    EXPECT_NEAR(interp_at_theta_pi(phi, theta, value), 2.0 + (-0.5 / (5.0 - kPi - 0.5)), 1e-14);
    // Nearest at the last point (d = -0.1) pairs it with index 0 (d = 1.5).
    theta << kPi + 1.5, 0.3, 1.0, kPi - 0.1;
    EXPECT_NEAR(interp_at_theta_pi(phi, theta, value), 3.0 + (0.1 / 1.6) * (0.0 - 3.0), 1e-14);
    // Nearest at index 0 with a smaller d at index 1 pairs it with the last point.
    theta << kPi + 0.1, kPi - 1.0, 1.0, kPi + 1.0;
    EXPECT_NEAR(interp_at_theta_pi(phi, theta, value), 0.0 + (-0.1 / 0.9) * (3.0 - 0.0), 1e-14);
    // Equal distances return the nearest value.
    theta << 0.0, kPi - 0.2, kPi - 0.2, 1.0;
    EXPECT_EXACT(interp_at_theta_pi(phi, theta, value), 1.0);
}

// The leading-edge split recognises the surfaces of a cambered section whose
// lower surface rises above y = 0, and either direction of travel.
TEST(InverseDesignSection, LeadingEdgeSplit) {
    Samples x(8), y(8);
    x << 1.0, 0.6, 0.3, 0.05, 0.0, 0.1, 0.5, 0.9;
    y << 0.0, 0.12, 0.13, 0.06, 0.02, 0.03, 0.06, 0.02;  // lower surface above y = 0
    const Surfaces s = split_at_leading_edge(x, y);
    ASSERT_EQ(s.upper.x.size(), 5);
    ASSERT_EQ(s.lower.x.size(), 5);
    EXPECT_EXACT(s.upper.x[0], 0.0);
    EXPECT_EXACT(s.upper.y[2], 0.13);
    EXPECT_EXACT(s.lower.y[2], 0.06);
    const Surfaces r = split_at_leading_edge(x.reverse(), y.reverse());
    EXPECT_TRUE((r.upper.y == s.upper.y).all());
    EXPECT_TRUE((r.lower.y == s.lower.y).all());
}
