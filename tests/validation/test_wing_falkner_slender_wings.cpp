// Falkner's vortex arrangement at its default settings (cosine strips, a
// vortex core of 1e-4 of the span) on slender planar wings of flat-plate
// sections, α = 4°:
//   - the aspect ratios of real wings (a human-powered aircraft about 30, a
//     sailplane up to about 50, rectangular and tapered 0.3) and twice the
//     largest of them, CLα against the converged vortex-ring lattice of the
//     same wing;
//   - far beyond them (aspect ratio 400 and 1000), the same, and CLα at most
//     the thin-aerofoil value 2π, which a finite flat wing approaches from
//     below.
// The core is measured in spans, so on a rectangle it is 1e-4·A chords wide.
// The wash of each bound vortex at the control points an eighth of a chord
// from it is smoothed by the core, and each strip lifts as a two-dimensional
// plate of four cored lumped vortices does: 0.27 % high at a core of 0.01
// chords, 1.06 % at 0.02, 4.1 % at 0.04 and 20.6 % at 0.1. The 3-D lift
// follows this: 0.15 % above the lattice at aspect ratio 100, 0.93 % at 200,
// 3.9 % at 400 and 20 % at 1000. Beyond an aspect ratio of about 250 the lift
// exceeds the 2-D value. Those two wings are known misses, kept here with
// their measured size.
#include <gtest/gtest.h>

#include <string>

#include "common/number_text.h"
#include "validation/validation.h"
#include "validation/vortex_ring_lattice.h"
#include "validation/wing_methods.h"
#include "wing/falkner_lifting_surface.h"
#include "wing/span_loading_fixtures.h"

namespace hv = halvane::validation;
namespace wing = halvane::wing;
using halvane::aircraft::AircraftSpec;
using halvane::testing::flat;

namespace {

using namespace halvane::validation::wing_cases;

const std::string LATTICE_SOURCE = hv::CONVERGED_LATTICE_SOURCE;
const std::string THIN_AEROFOIL = "thin aerofoil 2π: a finite flat wing lifts below its section";

// The core of 1e-4 spans against the chord: what each slender wing misses.
std::string core_miss(double aspect_ratio) {
    if (aspect_ratio == 400.0) {
        return "the vortex core of 1e-4 spans is 0.04 chords here and smooths the wash at the control points an eighth "
               "of a chord from each bound vortex: CLα 3.9 % above the lattice and above 2π (a 2-D plate of four "
               "lumped vortices with that core lifts 4.1 % high); no real wing is this slender";
    }
    if (aspect_ratio == 1000.0) {
        return "the vortex core of 1e-4 spans is 0.1 chords here: CLα 20 % above the lattice and above 2π (the 2-D "
               "plate with that core: 20.6 %); no real wing is this slender";
    }
    return "";
}

void check(const std::string& name, const AircraftSpec& wing, double aspect_ratio) {
    wing::FalknerSettings s;
    s.alpha_deg = ALPHA_DEG;
    const wing::FalknerResult r = wing::analyze_falkner(wing, s);
    const double slope = r.cl / ALPHA;
    const hv::Case c{"wing", "Falkner", name};
    const std::string miss = core_miss(aspect_ratio);
    VALIDATE_RELATIVE(c, "CLα [1/rad]", slope, hv::ref(hv::converged_lattice(wing).cl_alpha, LATTICE_SOURCE), 0.01,
                      miss);
    VALIDATE_AT_MOST(c, "CLα, upper bound [1/rad]", slope, hv::ref(2.0 * PI, THIN_AEROFOIL), miss);
}

}  // namespace

// A human-powered aircraft, a sailplane and twice the sailplane: the core
// moves the lift by less than 0.2 %.
TEST(WingFalknerSlenderWings, TheAspectRatiosOfRealWings) {
    for (double ar : {30.0, 50.0, 100.0}) {
        check("rectangular, aspect ratio " + halvane::format_g(ar, 4), flat(halvane::testing::rectangular_wing(ar)),
              ar);
    }
    const double span = 15.0, taper = 0.3, ar = 50.0;
    const double root = 2.0 * span / (ar * (1.0 + taper));
    check("taper 0.3, aspect ratio 50", flat(halvane::testing::tapered_wing(span, root, taper * root)), ar);
}

TEST(WingFalknerSlenderWings, FarBeyondThemTheCoreIsWideAgainstTheChord) {
    for (double ar : {400.0, 1000.0}) {
        check("rectangular, aspect ratio " + halvane::format_g(ar, 4), flat(halvane::testing::rectangular_wing(ar)),
              ar);
    }
}
