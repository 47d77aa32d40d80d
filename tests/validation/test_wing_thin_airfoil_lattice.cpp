// Lan's quasi-vortex lattice on the thin airfoil (chord 1, speed 1) against
// Glauert's thin-airfoil theory, worked out here from the Fourier series of
// the camber-line slope, x = (1 − cos θ)/2:
//   A0 = α − (1/π)∫₀^π z'(θ) dθ,  An = (2/π)∫₀^π z'(θ) cos nθ dθ,
//   cl = π(2A0 + A1),  cm about the quarter chord = (π/4)(A2 − A1).
//   - flat plate: cl = 2πα, cm_c/4 = 0;
//   - parabolic camber line z = 4h·x(1 − x): z' = 4h·cos θ, so A0 = α,
//     A1 = 4h and the rest 0: cl = 2π(α + 2h), α0 = −2h, cm_c/4 = −πh;
//   - plain flap of chord 1 − xf deflected δ (trailing edge down): z' = −δ
//     aft of the hinge θf, cos θf = 1 − 2xf, so
//     A0 = α + δ(π − θf)/π, A1 = 2δ sin θf/π, A2 = δ sin 2θf/π:
//     Δcl = 2δ(π − θf + sin θf)  (Glauert, ARC R&M 1095, 1927),
//     Δcm_c/4 = −(δ/2)·sin θf·(1 − cos θf).
// The lattice matches its equations at cosine-spaced stations, which
// integrate a smooth slope exactly: the flat plate and the parabola are met
// to round-off at every lattice size. The flap's slope jumps at the hinge:
// there the answer is taken at growing lattices and must close in on the
// closed form; so must its hinge moment, the flap's load about the hinge,
// −∫ Δcp (x − xf) dx over the flap chord squared, summed here from the
// Fourier series of the load.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "common/gauss_legendre.h"
#include "common/number_text.h"
#include "validation/validation.h"
#include "wing/qvlm_core.h"

namespace hv = halvane::validation;
namespace qvlm = halvane::wing::qvlm;
using Eigen::VectorXd;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double DEG = PI / 180.0;

const std::string GLAUERT = "thin-airfoil theory (Glauert), Fourier series of the camber slope";

// Round-off of a dense solve of a few dozen unknowns, relative to cl ≈ 0.5.
constexpr double ROUND_OFF = 1e-9;

}  // namespace

TEST(ThinAirfoilLattice, FlatPlateAndParabolicCamberAtEveryLatticeSize) {
    const double alpha = 4.0 * DEG;
    for (int n : {4, 16, 64}) {
        const std::string size = std::to_string(n) + " vortices";
        const qvlm::Airfoil2DResult flat = qvlm::solve_airfoil(n, alpha);
        const hv::Case plate{"wing", "Lan's quasi-vortex lattice, thin airfoil", "flat plate, α 4°, " + size};
        VALIDATE_RELATIVE(plate, "cl", flat.cl, hv::ref(2.0 * PI * alpha, "closed form 2πα"), ROUND_OFF);
        VALIDATE_ABSOLUTE(plate, "cm about c/4", flat.cm_c4(), hv::ref(0.0, "closed form 0: aerodynamic centre at c/4"),
                          ROUND_OFF);

        // 4 % camber: z = 4h x (1 − x), h = 0.04.
        const double h = 0.04;
        const qvlm::ChordFunction slope = [h](const VectorXd& x) -> VectorXd {
            return (4.0 * h * (1.0 - 2.0 * x.array())).matrix();
        };
        const qvlm::Airfoil2DResult cambered = qvlm::solve_airfoil(n, alpha, slope);
        const qvlm::Airfoil2DResult zero_lift = qvlm::solve_airfoil(n, -2.0 * h, slope);
        const hv::Case arc{"wing", "Lan's quasi-vortex lattice, thin airfoil", "parabolic camber 4 %, α 4°, " + size};
        VALIDATE_RELATIVE(arc, "cl", cambered.cl, hv::ref(2.0 * PI * (alpha + 2.0 * h), GLAUERT + ": 2π(α + 2h/c)"),
                          ROUND_OFF);
        VALIDATE_RELATIVE(arc, "cm about c/4", cambered.cm_c4(), hv::ref(-PI * h, GLAUERT + ": −πh/c"), ROUND_OFF);
        VALIDATE_ABSOLUTE(arc, "cl at α = −2h/c", zero_lift.cl, hv::ref(0.0, GLAUERT + ": zero lift at α0 = −2h/c"),
                          ROUND_OFF);
    }
}

TEST(ThinAirfoilLattice, PlainFlapClosesInOnGlauertUnderRefinement) {
    // 25 % flap deflected 10° at zero incidence, and the same flap with the
    // airfoil at 4°: lift adds linearly.
    const double xf = 0.75, delta = 10.0 * DEG;
    const double theta_f = std::acos(1.0 - 2.0 * xf);
    const double dcl = 2.0 * delta * (PI - theta_f + std::sin(theta_f));
    const double dcm = -0.5 * delta * std::sin(theta_f) * (1.0 - std::cos(theta_f));
    const std::string flap_source = GLAUERT + ": 2δ(π − θf + sin θf)";
    const std::string moment_source = GLAUERT + ": −(δ/2) sin θf (1 − cos θf)";

    // Vortices ahead of the hinge and on the flap in the flap's chord ratio.
    double last_error = INFINITY;
    for (int n2 : {4, 16, 64}) {
        const int n1 = 3 * n2;
        const qvlm::Airfoil2DResult r = qvlm::solve_flapped_airfoil(n1, n2, xf, 0.0, delta);
        const hv::Case c{"wing", "Lan's quasi-vortex lattice, thin airfoil",
                         "plain flap 25 %, δ 10°, " + std::to_string(n1) + " + " + std::to_string(n2) + " vortices"};
        // The hinge's slope jump costs the lattice an error that falls as
        // the lattice grows: 1 % is the bound for the coarsest, 0.1 % for
        // the finer ones.
        const double tol = n2 == 4 ? 0.01 : 0.001;
        VALIDATE_RELATIVE(c, "cl", r.cl, hv::ref(dcl, flap_source), tol);
        VALIDATE_RELATIVE(c, "cm about c/4", r.cm_c4(), hv::ref(dcm, moment_source), tol);
        const double error = std::abs(r.cl - dcl);
        EXPECT_LE(error, last_error) << n1 << " + " << n2 << " vortices";
        last_error = error;
    }
    const qvlm::Airfoil2DResult both = qvlm::solve_flapped_airfoil(48, 16, xf, 4.0 * DEG, delta);
    const hv::Case c{"wing", "Lan's quasi-vortex lattice, thin airfoil", "plain flap 25 %, δ 10°, α 4°, 48 + 16 vortices"};
    VALIDATE_RELATIVE(c, "cl", both.cl, hv::ref(2.0 * PI * 4.0 * DEG + dcl, GLAUERT + ": 2πα + 2δ(π − θf + sin θf)"),
                      0.001);
}

namespace {

// The hinge moment of a plain flap by thin-airfoil theory: the load
// Δcp(θ) = 4[A0 (1 + cos θ)/sin θ + Σ An sin nθ] with A0 = α + δ(π − θf)/π
// and An = 2δ sin(nθf)/(nπ), its moment about the hinge over the flap,
// −∫ Δcp (x − xf) dx / (1 − xf)², by Gauss–Legendre in θ with the series
// cut after `terms` terms.
double glauert_hinge_moment(double xf, double alpha, double delta, int terms) {
    const double theta_f = std::acos(1.0 - 2.0 * xf);
    const double a0 = alpha + delta * (PI - theta_f) / PI;
    const halvane::GaussLegendre rule = halvane::gauss_legendre(4000);
    double sum = 0.0;
    for (Eigen::Index q = 0; q < rule.nodes.size(); ++q) {
        const double theta = theta_f + 0.5 * (rule.nodes[q] + 1.0) * (PI - theta_f);
        double load = a0 * (1.0 + std::cos(theta)) / std::sin(theta);
        for (int n = 1; n <= terms; ++n) load += 2.0 * delta * std::sin(n * theta_f) / (n * PI) * std::sin(n * theta);
        const double x = 0.5 * (1.0 - std::cos(theta));
        sum += 0.5 * rule.weights[q] * (PI - theta_f) * 4.0 * load * (x - xf) * 0.5 * std::sin(theta);
    }
    return -sum / ((1.0 - xf) * (1.0 - xf));
}

}  // namespace

TEST(ThinAirfoilLattice, PlainFlapHingeMoment) {
    // The series' tail shrinks as the square of the terms: 400 and 800 terms
    // differ by 1e-5 of the value and are extrapolated. The lattice is held
    // as its lift is: 1 % at 4 vortices on the flap, 0.1 % above.
    const double xf = 0.75, delta = 10.0 * DEG;
    for (double alpha_deg : {0.0, 4.0}) {
        const double alpha = alpha_deg * DEG;
        const double coarse = glauert_hinge_moment(xf, alpha, delta, 400);
        const double fine = glauert_hinge_moment(xf, alpha, delta, 800);
        const hv::Reference reference =
            hv::ref(fine + (fine - coarse) / 3.0, GLAUERT + ", the flap's load about the hinge (series of 400 and 800 "
                                                            "terms extrapolated)");
        for (int n2 : {4, 16, 64}) {
            const qvlm::Airfoil2DResult r = qvlm::solve_flapped_airfoil(3 * n2, n2, xf, alpha, delta);
            const hv::Case c{"wing", "Lan's quasi-vortex lattice, thin airfoil",
                             "plain flap 25 %, δ 10°, " +
                                 (alpha_deg == 0.0 ? std::string() : "α " + halvane::format_g(alpha_deg, 2) + "°, ") +
                                 std::to_string(3 * n2) + " + " + std::to_string(n2) + " vortices"};
            ASSERT_TRUE(r.ch.has_value());
            VALIDATE_RELATIVE(c, "hinge moment / flap chord²", *r.ch, reference, n2 == 4 ? 0.01 : 0.001);
        }
    }
}

TEST(ThinAirfoilLattice, ConventionalLatticeBesideIt) {
    // The lattice of equal elements, vortex at a quarter and control point at
    // three quarters of each: exact for the flat plate at any size, closing
    // in on the closed forms for the camber line and the flap; held to 1 % at
    // 4 elements (4 on the flap) and 0.1 % above, as the quasi-lattice is,
    // and its limit, extrapolated from the three sizes at the order they
    // show, to 0.1 %.
    const double alpha = 4.0 * DEG, h = 0.04, xf = 0.75, delta = 10.0 * DEG;
    const qvlm::ChordFunction slope = [h](const VectorXd& x) -> VectorXd {
        return (4.0 * h * (1.0 - 2.0 * x.array())).matrix();
    };
    const double theta_f = std::acos(1.0 - 2.0 * xf);
    const hv::Reference camber_cl = hv::ref(2.0 * PI * (alpha + 2.0 * h), GLAUERT + ": 2π(α + 2h/c)");
    const hv::Reference camber_cm = hv::ref(-PI * h, GLAUERT + ": −πh/c");
    const hv::Reference flap_cl = hv::ref(2.0 * delta * (PI - theta_f + std::sin(theta_f)), GLAUERT + ": 2δ(π − θf + sin θf)");
    const hv::Reference flap_cm =
        hv::ref(-0.5 * delta * std::sin(theta_f) * (1.0 - std::cos(theta_f)), GLAUERT + ": −(δ/2) sin θf (1 − cos θf)");
    const std::string camber_miss =
        "the lumped vortex's moment of a parabolic camber line is short by 1/N² of itself (6.25 % at 4, 0.39 % at 16 "
        "elements); its limit is met";
    const std::string flap_miss =
        "equal elements meet the load's logarithmic peak at the hinge with an error falling as 1/N (2.8 %, 0.70 %, "
        "0.18 % at 4, 16, 64 flap elements); its limit is met";
    const int sizes[] = {4, 16, 64};
    double cm_camber[3], cl_flap[3];
    for (int j = 0; j < 3; ++j) {
        const int n = sizes[j];
        const double tol = n == 4 ? 0.01 : 0.001;
        const std::string size = std::to_string(n) + " elements";
        const qvlm::VlmAirfoil flat = qvlm::vlm_airfoil(n, alpha);
        const hv::Case plate{"wing", "conventional lattice, thin airfoil", "flat plate, α 4°, " + size};
        VALIDATE_RELATIVE(plate, "cl", flat.cl, hv::ref(2.0 * PI * alpha, "closed form 2πα"), ROUND_OFF);
        VALIDATE_ABSOLUTE(plate, "cm about c/4", flat.cm_le + 0.25 * flat.cl,
                          hv::ref(0.0, "closed form 0: aerodynamic centre at c/4"), ROUND_OFF);
        const qvlm::VlmAirfoil cambered = qvlm::vlm_airfoil(n, alpha, slope);
        cm_camber[j] = cambered.cm_le + 0.25 * cambered.cl;
        const hv::Case arc{"wing", "conventional lattice, thin airfoil", "parabolic camber 4 %, α 4°, " + size};
        VALIDATE_RELATIVE(arc, "cl", cambered.cl, camber_cl, tol);
        VALIDATE_RELATIVE(arc, "cm about c/4", cm_camber[j], camber_cm, tol, n < 64 ? camber_miss : "");
        const qvlm::VlmFlapped flapped = qvlm::vlm_flapped_airfoil(3 * n, n, xf, 0.0, delta);
        cl_flap[j] = flapped.cl;
        const hv::Case flap{"wing", "conventional lattice, thin airfoil",
                            "plain flap 25 %, δ 10°, " + std::to_string(3 * n) + " + " + std::to_string(n) + " elements"};
        VALIDATE_RELATIVE(flap, "cl", cl_flap[j], flap_cl, tol, flap_miss);
        VALIDATE_RELATIVE(flap, "cm about c/4", flapped.cm_le + 0.25 * flapped.cl, flap_cm, tol);
    }
    // Richardson's extrapolation at the observed order: the ratio of the
    // successive differences is 4^p.
    const auto limit = [](const double v[3]) {
        const double ratio = (v[1] - v[0]) / (v[2] - v[1]);
        return v[2] + (v[2] - v[1]) / (ratio - 1.0);
    };
    VALIDATE_RELATIVE((hv::Case{"wing", "conventional lattice, thin airfoil",
                                "parabolic camber 4 %, α 4°, 4, 16, 64 elements taken to N → ∞"}),
                      "cm about c/4", limit(cm_camber), camber_cm, 0.001);
    VALIDATE_RELATIVE((hv::Case{"wing", "conventional lattice, thin airfoil",
                                "plain flap 25 %, δ 10°, 4, 16, 64 flap elements taken to N → ∞"}),
                      "cl", limit(cl_flap), flap_cl, 0.001);
}
