#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

#include "airfoil/database.h"
#include "airfoil_theory/inverse_design.h"
#include "airfoil_theory/qspec_panel.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "airfoil_theory/theodorsen_spectral.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "inverse_test_contours.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::inverse_design;
using halvane::testing::MappedCircle;

namespace {

constexpr double kPi = std::numbers::pi;

}  // namespace

// The fit of an exact Kármán–Trefftz section reproduces its contour and its
// exact surface speed, compared at the same circle angle.
TEST(InverseDesignFit, KarmanTrefftzContourAndSpeed) {
    const MappedCircle kt = halvane::testing::test_karman_trefftz();
    Samples x, y;
    kt.contour(2000, x, y);
    const MapSection s = from_coordinates(x, y, DEFAULT_HARMONICS, DEFAULT_PHI_POINTS, "KT", SHAPE_TOLERANCE,
                                          200);
    EXPECT_EQ(s.label, "KT");
    EXPECT_EQ(s.coeffs().size(), 121);

    // Contour against the exact one, both normalised the same way.
    const double x_min = x.minCoeff(), chord = x.maxCoeff() - x_min;
    Samples xe, ye;
    kt.contour(20000, xe, ye);
    xe = (xe - x_min) / chord;
    ye = ye / chord;
    const Contour c = s.coordinates();
    const double deviation = detail::surface_error(c.x, c.y, xe, ye, 400);
    EXPECT_LT(deviation, 5e-4);

    // Speed at the circle angle omega = pi - phi + rot of the section's map.
    // The flow round a trailing edge of finite angle is a power law that 60
    // harmonics cannot follow: the strip within TE_WEIGHT_SIGMA of it, which
    // the full inverse does not weigh either, is left out.
    for (const double alpha_deg : {0.0, 6.0}) {
        const Samples q = s.speed(alpha_deg);
        const double peak = q.abs().maxCoeff();
        double worst = 0.0;
        for (int j = 0; j < s.n_phi(); ++j) {
            if (std::abs(detail::periodic_distance(s.phi()[j], s.phi_te())) < TE_WEIGHT_SIGMA) continue;
            const double exact = kt.speed(kPi - s.phi()[j] + s.rot, radians(alpha_deg));
            worst = std::max(worst, std::abs(std::abs(q[j]) - exact));
        }
        EXPECT_LT(worst / peak, 0.005) << "alpha " << alpha_deg;
        EXPECT_NEAR(s.cl(alpha_deg), kt.cl(radians(alpha_deg)), 0.005 * std::abs(kt.cl(radians(alpha_deg))) + 1e-4);
    }
    EXPECT_NEAR(s.beta(), -kt.omega_te, 2e-4);
}

// Catalogue airfoils with a lower surface that rises above y = 0 are fitted:
// the surfaces are split at the leading edge, not by the sign of y, and the
// further placements hold the strongly cambered thin ones.
TEST(InverseDesignFit, CamberedCatalogueAirfoils) {
    HALVANE_NEED_AIRFOIL_DATA("naca4412.dat", "naca6409.dat");
    const auto folder = halvane::testing::airfoil_data_dir();
    for (const char* file : {"naca4412.dat", "naca6409.dat"}) {
        const auto c = halvane::testing::catalogue_contour(folder, file);
        ASSERT_TRUE(c) << file;
        const MapSection s = from_coordinates(c->x, c->y, DEFAULT_HARMONICS, DEFAULT_PHI_POINTS, file,
                                              SHAPE_TOLERANCE, 200);
        const PreparedContour p = prepare_coordinates(c->x, c->y);
        const Contour sc = s.closed_coordinates();
        EXPECT_LE(detail::surface_error(p.x, p.y, sc.x, sc.y), SHAPE_TOLERANCE) << file;
        ASSERT_FALSE(s.notes.empty());
        EXPECT_EQ(s.notes.back().rfind("写像の再現誤差 ", 0), 0u) << file;
        const ShapeTable g = s.geometry();
        const double digit = file[4] - '0';  // camber in per cent of the chord
        EXPECT_NEAR(g.at("camber_c"), digit / 100.0, 0.002) << file;
        EXPECT_GT(g.at("beta_deg"), 0.0) << file;  // zero-lift angle below 0
    }
    // The usual placements are tried first: NACA 4412 needs no tilt.
    const auto c = halvane::testing::catalogue_contour(folder, "naca4412.dat");
    EXPECT_EQ(from_coordinates(c->x, c->y, DEFAULT_HARMONICS, DEFAULT_PHI_POINTS, "", SHAPE_TOLERANCE, 200).notes.size(), 2u);
}

TEST(InverseDesignFit, TidyingTheContour) {
    const theodorsen::Contour naca = theodorsen::naca4("2412", 121, false);
    const PreparedContour p = prepare_coordinates(naca.x, naca.y);
    ASSERT_EQ(p.x.size(), 398);
    EXPECT_EXACT(p.x[0], 1.0);
    EXPECT_EXACT(p.x[199], 0.0);
    EXPECT_NEAR(p.x[200], 0.5 * (1 - std::cos(kPi / 199)), 1e-16);
    EXPECT_NEAR(p.x[397], 0.5 * (1 - std::cos(kPi * 198 / 199)), 1e-16);
    const double chord = naca.x.maxCoeff() - naca.x.minCoeff();
    EXPECT_NEAR(p.te_gap, (naca.y[0] - naca.y[naca.y.size() - 1]) / chord, 1e-15);

    // Closed input, reversed input: the same tidied contour.
    Samples xc(naca.x.size() + 1), yc(naca.x.size() + 1);
    xc << naca.x, naca.x[0];
    yc << naca.y, naca.y[0];
    const PreparedContour closed = prepare_coordinates(xc, yc);
    EXPECT_TRUE((closed.y == p.y).all());
    const PreparedContour reversed = prepare_coordinates(naca.x.reverse(), naca.y.reverse());
    EXPECT_TRUE((reversed.y - p.y).abs().maxCoeff() < 1e-15);

    // Errors.
    using halvane::testing::error_message;
    EXPECT_EQ(error_message<InvalidValue>([] { from_coordinates(Samples::Zero(7), Samples::Zero(7)); }),
              "翼型の座標が足りません");
    EXPECT_EQ(error_message<InvalidValue>([] { from_coordinates(Samples::Zero(9), Samples::Zero(8)); }),
              "翼型の座標が足りません");
    EXPECT_EQ(error_message<InvalidValue>([] { from_coordinates(Samples::Ones(9), Samples::LinSpaced(9, 0, 1)); }),
              "翼弦が 0 です");
    Samples bx = naca.x, by = naca.y;
    bx[1] = -1.0;  // the smallest x at the second point
    EXPECT_EQ(error_message<InvalidValue>([&] { prepare_coordinates(bx, by); }), "上下面に分けられません");
}

// A closed trailing edge, its point repeated at the end or listed once, is
// the end of both surfaces: no gap, and a symmetric section stays symmetric,
// its zero-lift angle and its lift at zero incidence zero.
TEST(InverseDesignFit, ClosedTrailingEdgeEndsBothSurfaces) {
    const theodorsen::Contour naca = theodorsen::naca4("0012", 241);
    const Eigen::Index n = naca.x.size();
    ASSERT_NEAR(naca.x[0], naca.x[n - 1], 1e-15);
    ASSERT_NEAR(naca.y[0], naca.y[n - 1], 1e-15);
    const PreparedContour repeated = prepare_coordinates(naca.x, naca.y);
    const PreparedContour once = prepare_coordinates(naca.x.head(n - 1), naca.y.head(n - 1));
    for (const PreparedContour* p : {&repeated, &once}) {
        EXPECT_NEAR(p->te_gap, 0.0, 1e-14);
        double asymmetry = 0.0;
        for (int k = 1; k < 199; ++k) asymmetry = std::max(asymmetry, std::abs(p->y[199 - k] + p->y[199 + k]));
        EXPECT_LT(asymmetry, 1e-12);
    }
    const MapSection s = from_coordinates(naca.x, naca.y, DEFAULT_HARMONICS, DEFAULT_PHI_POINTS, "0012",
                                          SHAPE_TOLERANCE, 200);
    EXPECT_EXACT(s.te_gap, 0.0);
    EXPECT_NEAR(s.geometry().at("beta_deg"), 0.0, 1e-3);
    EXPECT_NEAR(s.cl(0.0), 0.0, 1e-4);
}

// A closed edge repeated at the end with a wide wedge or a last panel that
// bends up into it: no gap is found there, and the lift is that of the
// contour, XFOIL 6.99 inviscid at 2 degrees (200 to 400 panels, both TE
// densities: goe15k 0.7140 to 0.7141, ah80129 0.5696 to 0.5706). The file's
// points, or the design window's resampling of them (110 stations, the
// last panel 0.0019 chords long, turning 33 degrees for ah80129). With a
// gap made up and the lower end held flat, the map gave 0.820 and 0.772
// for goe15k.
TEST(InverseDesignFit, ClosedTrailingEdgeOfAFile) {
    struct Case {
        const char* file;
        bool resampled;
        double xfoil_cl;
    };
    for (const Case& c : {Case{"goe15k.dat", false, 0.7141}, Case{"goe15k.dat", true, 0.7140},
                          Case{"ah80129.dat", true, 0.5697}}) {
        SCOPED_TRACE(std::string(c.file) + (c.resampled ? " resampled" : ""));
        HALVANE_NEED_AIRFOIL_DATA(c.file);
        const Eigen::MatrixX2d pts =
            halvane::database::parse_dat(halvane::testing::airfoil_data_dir() / c.file, true).coordinates;
        Samples x = pts.col(0).array(), y = pts.col(1).array();
        if (c.resampled) {
            const qspec_panel::Contour r = qspec_panel::resample(x, y, 110);
            x = r.x;
            y = r.y;
        }
        const MapSection s = from_coordinates(x, y, DEFAULT_HARMONICS, DEFAULT_PHI_POINTS, c.file,
                                              SHAPE_TOLERANCE, 200);
        EXPECT_EXACT(s.te_gap, 0.0);
        EXPECT_NEAR(s.cl(2.0), c.xfoil_cl, 0.01 * c.xfoil_cl);
    }
}

TEST(InverseDesignFit, GapNotesAndRefusal) {
    // Trailing-edge ordinates +-0.01: the gap is closed and noted.
    const MappedCircle kt = halvane::testing::test_karman_trefftz();
    Samples x, y;
    kt.contour(400, x, y);
    const double x_min = x.minCoeff(), chord = x.maxCoeff() - x_min;
    x = (x - x_min) / chord;
    y = y / chord;
    // Open the trailing edge by 0.02 in proportion to x.
    const Eigen::Index le = argmin(x.matrix());
    for (Eigen::Index k = 0; k < x.size(); ++k) y[k] += (k <= le ? 0.01 : -0.01) * x[k];
    const MapSection s = from_coordinates(x, y, DEFAULT_HARMONICS, DEFAULT_PHI_POINTS, "", SHAPE_TOLERANCE, 200);
    EXPECT_NEAR(s.te_gap, 0.02, 1e-4);
    EXPECT_NE(std::find(s.notes.begin(), s.notes.end(), cformat("後縁のすき間 %.5f を閉じて解いています", s.te_gap)),
              s.notes.end());
    EXPECT_NEAR(s.geometry().at("te_gap"), 0.02, 2e-3);

    // A thin, strongly cambered arc cannot be held by the map.
    const int n = 200;
    Samples ax(2 * n - 1), ay(2 * n - 1);
    for (int k = 0; k < n; ++k) {
        const double t = 0.5 * (1 - std::cos(kPi * k / (n - 1)));
        const double camber = 0.4 * t * (1 - t), half = 0.002 * std::sqrt(t) * (1 - t);
        ax[n - 1 - k] = t;
        ay[n - 1 - k] = camber + half;
        ax[n - 1 + k] = t;
        ay[n - 1 + k] = camber - half;
    }
    const std::string message = halvane::testing::error_message<InverseDesignError>(
        [&] { from_coordinates(ax, ay, DEFAULT_HARMONICS, DEFAULT_PHI_POINTS, "", SHAPE_TOLERANCE, 200); });
    EXPECT_EQ(message.rfind("この翼型は Theodorsen 写像で扱えません(", 0), 0u) << message;
    EXPECT_NE(message.find(")。\nキャンバが強く厚みの薄い翼型では"), std::string::npos) << message;
}

TEST(InverseDesignFit, ConjugateMatrixNewtonAndHelpers) {
    // The cached matrix applies the conjugate and is shared, also between threads.
    const auto C = detail::conjugate_matrix(64);
    EXPECT_EQ(C.get(), detail::conjugate_matrix(64).get());
    std::shared_ptr<const Eigen::MatrixXd> other;
    std::thread t([&] { other = detail::conjugate_matrix(64); });
    t.join();
    EXPECT_EQ(other.get(), C.get());
    const Samples v = Samples::Random(64);
    EXPECT_LT((((*C) * v.matrix()).array() - theodorsen::conjugate(v)).abs().maxCoeff(), 1e-14);

    // Constant psi_bar: eps = 0 after the first pass; no pass: residual inf.
    const theodorsen::PeriodicSpline flat(Samples::LinSpaced(8, 0.0, 5.0), Samples::Constant(8, 0.3), 2 * kPi);
    const detail::EpsilonSolution e = detail::solve_epsilon(flat, 32);
    EXPECT_TRUE((e.eps == 0.0).all());
    EXPECT_LT(e.residual, 1e-13);
    const detail::EpsilonSolution none = detail::solve_epsilon(flat, 32, 0);
    EXPECT_TRUE(std::isinf(none.residual));

    const Contour r = detail::rotate_about(Samples::Constant(1, 2.0), Samples::Constant(1, 1.0), 0.0, 0.5, 0.25);
    EXPECT_EXACT(r.x[0], 1.5);
    EXPECT_EXACT(r.y[0], 0.75);

    const theodorsen::Contour naca = theodorsen::naca4("0012", 81);
    EXPECT_EXACT(detail::surface_error(naca.x, naca.y, naca.x, naca.y), 0.0);
    EXPECT_TRUE(std::isinf(detail::surface_error(naca.x.head(3), naca.y.head(3), naca.x, naca.y)));

    // At tilt 0 a set-back of 0.5 chords leaves too short a segment.
    const PreparedContour p = prepare_coordinates(naca.x, naca.y);
    EXPECT_FALSE(detail::try_frame(p.x, p.y, 0.0, 0.5, {1.0, 0.0}, 64, 20, 0.0, ""));
    EXPECT_TRUE(detail::try_frame(p.x, p.y, 0.0, 0.4, {1.0, 0.0}, 64, 20, 0.0, ""));
}

// Fits run on worker threads: two at once, on a grid size not used before, so
// that both fill the shared cache of conjugate matrices, give the section a
// fit on one thread gives.
TEST(InverseDesignFit, ConcurrentFitsAgree) {
    const theodorsen::Contour c = theodorsen::naca4("2412", 121);
    auto fit = [&] {
        return from_coordinates(c.x, c.y, 40, 320, "", SHAPE_TOLERANCE, 200).coeffs();
    };
    Samples first, second;
    std::thread a([&] { first = fit(); });
    std::thread b([&] { second = fit(); });
    a.join();
    b.join();
    const Samples alone = fit();
    EXPECT_TRUE((first == alone).all());
    EXPECT_TRUE((second == alone).all());
}
