// The Jones design's own lifting line: the fading-memory iteration on tables
// of section polars (the third Jones version) on slender elliptic wings, with
// a straight section polar of slope a0 = 5.5 /rad and zero-lift angle −2°
// written into the tables, against Helmbold's lift slope
// a0·A/(√(A² + (a0/π)²) + a0/π) (H. B. Helmbold, Jahrbuch der deutschen
// Luftfahrtforschung 1942), which the lifting-surface solution approaches on
// such wings; held to 1.2 %, as the linear extended lifting line is.
// The stalled wing: every section past the end of its polar's straight part
// lifts with the polar's plateau, so the wing's CL is the plateau whatever
// the induced angles are.
// The chord design on that lifting line at the elliptic span, where the
// loading to carry is elliptic.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "optimisation/jones_xfoil_auto.h"
#include "validation/validation.h"
#include "wing/morphing_wing_ll.h"

namespace hv = halvane::validation;
namespace jones = halvane::jones;

namespace {

constexpr double PI = std::numbers::pi;

// cl = a0·(α − α0) up to the plateau cl_max, two Reynolds numbers alike.
jones::XFoilPolarFamily straight_polar(double a0, double alpha0_deg, double cl_max) {
    std::vector<jones::PolarTable> tables;
    for (double re : {1e5, 1e7}) {
        std::vector<double> alpha, cl, cd, cm;
        for (int i = 0; i <= 400; ++i) {
            const double a = -20.0 + 0.1 * i;
            alpha.push_back(a);
            cl.push_back(std::min(a0 * (a - alpha0_deg) * PI / 180.0, cl_max));
            cd.push_back(0.01);
            cm.push_back(0.0);
        }
        tables.emplace_back(re, alpha, cl, cd, cm);
    }
    return jones::XFoilPolarFamily(std::move(tables));
}

// The wing's CL from the solution's circulation Γ = s·V·G (Kutta–Joukowski,
// L = ρV∫Γ dy), on its Multhopp stations (η = cos φ, the sine series' own
// quadrature), over the elliptic planform's area π c0 s/2.
double wing_cl(const jones::NonlinearResult& r, double s, double c_root) {
    const Eigen::Index m = r.eta.size();
    double sum = 0.0;
    for (Eigen::Index i = 0; i < m; ++i) sum += r.G[i] * std::sqrt(std::max(1.0 - r.eta[i] * r.eta[i], 0.0));
    const double integral = PI / static_cast<double>(m + 1) * sum;
    return 2.0 * s * s * integral / (PI * c_root * s / 2.0);
}

}  // namespace

TEST(JonesDesignLiftingLine, StraightPolarOnSlenderEllipticWings) {
    const double a0 = 5.5, alpha0 = -2.0, alpha = 5.0;
    const jones::XFoilPolarFamily polars = straight_polar(a0, alpha0, 3.0);
    for (double AR : {20.0, 40.0, 80.0}) {
        const double s = 1.0, c_root = 8.0 / (PI * AR);
        const halvane::wing::WingGeometry g = halvane::wing::straight_wing_geometry(s, c_root);
        const jones::NonlinearResult r = jones::nonlinear_lifting_line(g, polars, alpha, 10.0);
        const hv::Case c{"wing", "Jones design's nonlinear lifting line",
                         "elliptic, aspect ratio " + std::to_string(static_cast<int>(AR)) +
                             ", straight polar 5.5 /rad, α0 −2°, 31 terms"};
        EXPECT_TRUE(r.convergence.converged()) << r.convergence.message();
        const double helmbold = a0 * AR / (std::sqrt(AR * AR + a0 * a0 / (PI * PI)) + a0 / PI);
        VALIDATE_RELATIVE(c, "CL at 5°", wing_cl(r, s, c_root),
                          hv::ref(helmbold * (alpha - alpha0) * PI / 180.0, "Helmbold a0·A/(√(A² + (a0/π)²) + a0/π)·(α − α0)"),
                          0.012);
    }
}

TEST(JonesDesignLiftingLine, StalledWingLiftsWithThePlateau) {
    // Plateau 1.2 from 10.5°: at 20° every section of a wing of aspect ratio
    // 20 is past it (the induced angle of CL 1.2 is about 1.1°).
    const jones::XFoilPolarFamily polars = straight_polar(2.0 * PI, 0.0, 1.2);
    const double s = 1.0, c_root = 8.0 / (PI * 20.0);
    const jones::NonlinearResult r =
        jones::nonlinear_lifting_line(halvane::wing::straight_wing_geometry(s, c_root), polars, 20.0, 10.0);
    const hv::Case c{"wing", "Jones design's nonlinear lifting line", "elliptic, aspect ratio 20, α 20°, past a plateau of 1.2"};
    EXPECT_TRUE(r.convergence.converged()) << r.convergence.message();
    VALIDATE_RELATIVE(c, "CL", wing_cl(r, s, c_root), hv::ref(1.2, "every section on the polar's plateau: CL = cl_max"), 1e-6);
}

TEST(JonesDesignLiftingLine, ChordDesignAtTheEllipticSpan) {
    // At the elliptic span the spar-weight constraint does not bind: Jones's
    // loading is elliptic and the chord that carries it on a straight 2π
    // polar is the elliptic one, whose size follows from Helmbold's slope:
    // L = q·(π c0 s/2)·a_H(A)·α with A = 8s/(π c0).
    const jones::FlightCondition flight{};
    const double lift = 980.0, weight = 15.0, s = 15.0, alpha = 10.0;
    const double k = jones::calibrate_k_from_elliptical_reference(lift, weight, s);
    const jones::JonesCase jc{lift, weight, s, k, flight};
    std::vector<double> y, chord;
    for (int i = 0; i <= 40; ++i) {
        y.push_back(s * std::sin(0.5 * PI * i / 40.0));
        chord.push_back(1.0);
    }
    const jones::StationGeometry initial{y, chord, std::nullopt, std::nullopt};
    const jones::XFoilPolarFamily polars = straight_polar(2.0 * PI, 0.0, 3.0);
    jones::AutoChordOptions o;
    const jones::AutoChordResult r = jones::auto_chord_for_jones(jc, polars, alpha, initial, o);

    double c0 = 1.0;
    for (int pass = 0; pass < 200; ++pass) {
        const double A = 8.0 * s / (PI * c0);
        const double slope = 2.0 * PI * A / (2.0 + std::sqrt(A * A + 4.0));
        c0 = lift / (flight.q() * PI * s / 2.0 * slope * alpha * PI / 180.0);
    }
    const hv::Case c{"wing", "Jones chord design (nonlinear lifting line)",
                     "elliptic span, straight 2π polar, α 10°, 41 stations"};
    EXPECT_TRUE(r.outer.converged()) << r.outer.message();
    // Aspect ratio about 37: held to Helmbold's 1.2 % as above.
    VALIDATE_RELATIVE(c, "root chord [m]", r.chord_half[0],
                      hv::ref(c0, "elliptic wing of the lift at Helmbold's slope 2πA/(2 + √(A² + 4))"), 0.012);
    VALIDATE_RELATIVE(c, "chord at y = s/√2 over the root's", r.chord_half[20] / r.chord_half[0],
                      hv::ref(std::sqrt(0.5), "constraint not binding: elliptic loading on elliptic chord, √(1 − η²)"),
                      0.012);
    VALIDATE_RELATIVE(c, "lift of the designed wing [N]", r.lift, hv::ref(lift, "the lift Jones's loading carries"), 0.012);
}
