// The wing coefficient table (a Weissinger three-quarter-chord model) on
// planar flat-plate wings of aspect ratio 6 at α = 4°: lift slope, neutral
// point and the lateral derivatives against an independent vortex-ring
// lattice extrapolated to zero panel size, in the table's own terms (body
// axes, per radian, moments about the root quarter chord, sideslip entered as
// v = cos α·sin β, rates about the moment point).
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "validation/nonplanar_ring_lattice.h"
#include "validation/ring_lattice_reference.h"
#include "validation/validation.h"
#include "wing/span_loading_fixtures.h"
#include "wing/wing_coefficients.h"

namespace hv = halvane::validation;
namespace rl = halvane::validation::ring_lattice;
namespace coefficients = halvane::wing::coefficients;
using halvane::aircraft::AircraftSpec;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double ALPHA = 4.0 * PI / 180.0;
constexpr double H = 0.01;
const std::string REFERENCE = "vortex-ring lattice written for the test, extrapolated to zero panel size";

double row_value(const std::vector<coefficients::CoefficientRow>& rows, const std::string& label) {
    for (const auto& row : rows)
        if (row.label == label) {
            double value = std::nan("");
            std::from_chars(row.value.data(), row.value.data() + row.value.size(), value);
            return value;
        }
    ADD_FAILURE() << "no row " << label;
    return std::nan("");
}

// A central difference of one coefficient of the reference lattice.
double derivative(const rl::Extrapolation& wing, double rl::Loads::*scalar, int moment_axis, rl::Condition step) {
    return wing([&](const rl::Lattice& l) {
        rl::Condition plus{ALPHA + step.alpha, step.beta, step.p, step.r};
        rl::Condition minus{ALPHA - step.alpha, -step.beta, -step.p, -step.r};
        const rl::Loads a = l.loads(plus), b = l.loads(minus);
        const double da = scalar ? a.*scalar : a.moment[moment_axis];
        const double db = scalar ? b.*scalar : b.moment[moment_axis];
        return (da - db) / (2.0 * H);
    });
}

}  // namespace

TEST(WingCoefficientTable, DerivativesAgainstAConvergedLattice) {
    const struct {
        std::string name;
        AircraftSpec spec;
    } cases[] = {{"rectangular, aspect ratio 6", halvane::testing::flat(halvane::testing::rectangular_wing(6.0))},
                 {"elliptic, aspect ratio 6", halvane::testing::flat(halvane::testing::elliptic_wing(6.0))}};
    for (const auto& w : cases) {
        const coefficients::WeissingerModel model(coefficients::shape_from_airframe(w.spec));
        const auto rows = coefficients::compute_rows(w.spec, 4.0, 0.0, 0.0, 0.0, &model);
        const rl::Extrapolation wing(rl::wing_of(w.spec));
        const hv::Case c{"wing", "Coefficient table (Weissinger)", w.name};

        const double slope = derivative(wing, &rl::Loads::lift, 0, {H, 0, 0, 0});
        VALIDATE_RELATIVE(c, "CLα [1/rad]", row_value(rows, "揚力傾斜"), hv::ref(slope, REFERENCE), 0.03);
        VALIDATE_AT_MOST(c, "e", row_value(rows, "空力効率"), hv::ref(1.005, "planar wing: Munk, e ≤ 1"));

        // Neutral point in mean aerodynamic chords behind the root leading edge.
        const double root = 2.0 * w.spec.root_chord_m / w.spec.span_m;
        const double cm_alpha = derivative(wing, nullptr, 1, {H, 0, 0, 0});
        const double mac = wing.fine().mac();
        const double np_table = 0.25 * root / model.MAC() - row_value(rows, "Cm/alpha") / row_value(rows, "揚力傾斜");
        VALIDATE_ABSOLUTE(c, "neutral point [MAC behind the root leading edge]", np_table,
                          hv::ref(0.25 * root / mac - cm_alpha / slope, REFERENCE), 0.03);

        const struct {
            const char* label;
            const char* row;
            int axis;
            rl::Condition step;
        } lateral[] = {{"Clp", "Cl/p", 0, {0, 0, H, 0}},
                       {"Clβ [1/rad]", "Cl/beta", 0, {0, H, 0, 0}},
                       {"Clr", "Cl/n", 0, {0, 0, 0, H}},
                       {"Cnp", "Cn/p", 2, {0, 0, H, 0}}};
        for (const auto& d : lateral) {
            const std::string miss =
                std::string(d.row) == "Cl/beta" && w.name.starts_with("elliptic")
                    ? "a planar wing rolls in sideslip through the x-component of the vorticity on it; the "
                      "three-quarter-chord model gives every station the flat-plate chordwise loading (centre of "
                      "pressure at c/4, trailing pieces 3/4 c long), while on the lifting surface the centre of "
                      "pressure moves forward towards the tips (0.24 c at the root, 0.20 c at 98.5 % semispan), "
                      "so its bound vorticity leaves the straight quarter-chord line where the chord narrows and "
                      "adds 2.4 % of Clβ; the rest, 1.5 %, is the span loading (the lattice's own circulation on "
                      "the model's 3/4-chord pieces gives -0.02167); the model's figure is converged in its strip "
                      "count (-0.021345 at 16 strips per half, -0.021350 at 256) and the reference's two-level "
                      "estimate moves by 0.05 % with one more refinement (the rectangle shows the same sign, "
                      "-2.3 %)"
                    : "";
            VALIDATE_RELATIVE(c, d.label, row_value(rows, d.row),
                              hv::ref(derivative(wing, nullptr, d.axis, d.step), REFERENCE), 0.03, miss);
        }
    }
}

TEST(WingCoefficientTable, ReferenceLatticeHoldsAtEveryResolution) {
    // On the elliptic tips the chord changes several-fold across one strip;
    // a control point must stay inside its own ring there, or it lands on a
    // segment of another row and the solution is lost (with 16 × 64 panels a
    // point on the true chord gives a lift 15 % high and a Cnp 150 times too
    // large). Between 8 and 16 chordwise panels the first-order panel error
    // moves CL by less than 0.1 % and Cnp by less than 0.5 %.
    const rl::PlanarWing wing = rl::wing_of(halvane::testing::flat(halvane::testing::elliptic_wing(6.0)));
    const rl::Lattice coarse(wing, 8, 64), fine(wing, 16, 64);
    const rl::Condition base{ALPHA}, plus{ALPHA, 0.0, H}, minus{ALPHA, 0.0, -H};
    const double lift_coarse = coarse.loads(base).lift;
    EXPECT_NEAR(fine.loads(base).lift, lift_coarse, 0.002 * lift_coarse);
    const double cnp_coarse = (coarse.loads(plus).moment.z() - coarse.loads(minus).moment.z()) / (2.0 * H);
    const double cnp_fine = (fine.loads(plus).moment.z() - fine.loads(minus).moment.z()) / (2.0 * H);
    EXPECT_NEAR(cnp_fine, cnp_coarse, 0.02 * std::abs(cnp_coarse));
}

TEST(WingCoefficientTable, YawDerivativesAgainstAConvergedLattice) {
    // The table's Cnβ and Cnr (Cn/beta, Cn/n) on the flat planar wings at
    // α 4°. Both the table and the reference shed their wake along the chord
    // and take the sideslip and the yaw rate in body axes: neither moves the
    // circulation (the normal velocity on the wing is the same) nor turns a
    // force in the wing's plane, so a planar wing has no Cnβ and no Cnr in
    // this theory. They are second order in the lift, and held to 3 % of
    // CL²/(4πA), the size of a straight planar wing's Cnβ (DATCOM's leading
    // term), with the reference's CL.
    const struct {
        std::string name;
        AircraftSpec spec;
    } cases[] = {{"rectangular, aspect ratio 6", halvane::testing::flat(halvane::testing::rectangular_wing(6.0))},
                 {"elliptic, aspect ratio 6", halvane::testing::flat(halvane::testing::elliptic_wing(6.0))},
                 {"rectangular, aspect ratio 6, 30° sweep",
                  halvane::testing::flat(halvane::testing::rectangular_wing(6.0, 30.0))}};
    for (const auto& w : cases) {
        const auto rows = coefficients::compute_rows(w.spec, 4.0);
        const rl::Extrapolation wing(rl::wing_of(w.spec));
        const double cl = wing([](const rl::Lattice& l) { return l.loads({ALPHA}).lift; });
        const double scale = cl * cl / (4.0 * PI * wing.fine().aspect_ratio());
        const std::string source = REFERENCE + "; held to 3 % of CL²/(4πA) = " + halvane::format_g(scale, 3);
        const hv::Case c{"wing", "Coefficient table (Weissinger)", w.name};
        VALIDATE_ABSOLUTE(c, "Cnβ [1/rad]", row_value(rows, "Cn/beta"),
                          hv::ref(derivative(wing, nullptr, 2, {0, H, 0, 0}), source), 0.03 * scale);
        VALIDATE_ABSOLUTE(c, "Cnr", row_value(rows, "Cn/n"), hv::ref(derivative(wing, nullptr, 2, {0, 0, 0, H}), source),
                          0.03 * scale);
    }
}

TEST(WingCoefficientTable, SweptAndRaisedWingsAgainstANonplanarLattice) {
    // The table's yaw due to roll on 30°-swept wings and its yaw due to
    // sideslip on a swept wing with dihedral, at α 4°, against a nonplanar
    // vortex-ring lattice written for the test (wake along the chord, rates
    // and sideslip in body axes, as the table takes them). Held to the
    // bounds of the rows above: 3 % for Cnp, 3 % of CL²/(4πA) for Cnβ.
    namespace np = halvane::validation::nonplanar_lattice;
    const std::string source = "nonplanar vortex-ring lattice written for the test, extrapolated to zero panel size";
    const std::string in_plane =
        "the model takes the in-plane force of every bound vortex from the far-wake velocity alone (half the "
        "infinite trailing lines' value at the bound vortex); the bound vortices of a swept wing induce "
        "velocities on one another that this leaves out (the table is converged in its strip count: Cnp "
        "-0.07466, -0.07432, -0.07421 at 8, 16 and 128 strips per half on the tapered wing)";
    AircraftSpec raised = halvane::testing::rectangular_wing(6.0, 30.0);
    raised.dihedral_deg = raised.dihedral_outer_deg = 5.0;
    const struct {
        std::string name;
        AircraftSpec spec;
        double dihedral_deg;
        bool yaw_due_to_sideslip;
        const char* cnp_miss;
    } cases[] = {{"taper 0.4, aspect ratio 6, 30° sweep",
                  halvane::testing::flat(halvane::testing::tapered_wing(4.2, 1.0, 0.4, 30.0)), 0.0, false,
                  " (6.6 % low)"},
                 {"rectangular, aspect ratio 6, 30° sweep, dihedral 5°", raised, 5.0, true, " (7.5 % low)"}};
    for (const auto& w : cases) {
        const double half = 0.5 * w.spec.span_m;
        const np::Wing wing{w.spec.root_chord_m / half, w.spec.tip_chord_m / half, w.spec.sweep_deg, w.dihedral_deg};
        const auto rows = coefficients::compute_rows(w.spec, 4.0);
        const hv::Case c{"wing", "Coefficient table (Weissinger)", w.name};
        const auto yawing = [&](np::Condition step) {
            return np::extrapolated(wing, [&](const np::Lattice& l) {
                const np::Condition plus{ALPHA + step.alpha, step.beta, step.p, step.r};
                const np::Condition minus{ALPHA - step.alpha, -step.beta, -step.p, -step.r};
                return (l.loads(plus).moment.z() - l.loads(minus).moment.z()) / (2.0 * H);
            });
        };
        VALIDATE_RELATIVE(c, "Cnp", row_value(rows, "Cn/p"), hv::ref(yawing({0, 0, H, 0}), source), 0.03,
                          in_plane + w.cnp_miss);
        if (w.yaw_due_to_sideslip) {
            const double cl = np::extrapolated(wing, [](const np::Lattice& l) {
                const Eigen::Vector3d f = l.loads({ALPHA}).force;
                return -f.z() * std::cos(ALPHA) + f.x() * std::sin(ALPHA);
            });
            const double scale = cl * cl / (4.0 * PI * 6.0);
            VALIDATE_ABSOLUTE(c, "Cnβ [1/rad]", row_value(rows, "Cn/beta"),
                              hv::ref(yawing({0, H, 0, 0}), source + "; held to 3 % of CL²/(4πA) = " +
                                                                halvane::format_g(scale, 3)),
                              0.03 * scale, in_plane + " (10 % low, about 60 % of CL²/(4πA))");
        }
    }
}

TEST(WingCoefficientTable, NonplanarLatticeMeetsThePlanarOneOnAFlatWing) {
    // The nonplanar reference on the flat rectangle of aspect ratio 6 against
    // the planar lattice: a different spanwise spacing and an independent
    // extrapolation must agree on the yaw due to roll and the lift.
    namespace np = halvane::validation::nonplanar_lattice;
    const AircraftSpec spec = halvane::testing::flat(halvane::testing::rectangular_wing(6.0));
    const np::Wing raised{1.0 / 3.0, 1.0 / 3.0, 0.0, 0.0};
    const rl::Extrapolation planar(rl::wing_of(spec));
    const double cnp = np::extrapolated(raised, [](const np::Lattice& l) {
        return (l.loads({ALPHA, 0, H, 0}).moment.z() - l.loads({ALPHA, 0, -H, 0}).moment.z()) / (2.0 * H);
    });
    const double cl = np::extrapolated(raised, [](const np::Lattice& l) {
        const Eigen::Vector3d f = l.loads({ALPHA}).force;
        return -f.z() * std::cos(ALPHA) + f.x() * std::sin(ALPHA);
    });
    const double cnp_planar = derivative(planar, nullptr, 2, {0, 0, H, 0});
    const double cl_planar = planar([](const rl::Lattice& l) { return l.loads({ALPHA}).lift; });
    EXPECT_NEAR(cnp, cnp_planar, 0.01 * std::abs(cnp_planar));
    EXPECT_NEAR(cl, cl_planar, 0.005 * cl_planar);
}
