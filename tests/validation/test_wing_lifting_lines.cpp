// Lifting-line methods on planar wings whose answers are closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/number_text.h"
#include "validation/validation.h"
#include "wing/prandtl_lifting_line.h"
#include "wing/span_loading_fixtures.h"

namespace hv = halvane::validation;
namespace wing = halvane::wing;
using halvane::testing::elliptic_wing;
using halvane::testing::flat;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double DEG = PI / 180.0;

// Lifting-line lift slope of an elliptic wing with flat-plate sections.
double elliptic_slope(double aspect_ratio) { return 2 * PI * aspect_ratio / (aspect_ratio + 2); }

}  // namespace

TEST(WingLiftingLines, PrandtlEllipticWing) {
    wing::PrandtlSettings s;
    s.alpha_deg = 4.0;
    s.catalogue_sections = false;
    s.fallback_zero_lift_deg = 0.0;
    for (double ar : {6.0, 12.0}) {
        const wing::PrandtlResult r = wing::analyze_prandtl(flat(elliptic_wing(ar)), s);
        const hv::Case c{"wing", "Prandtl lifting line", "elliptic, aspect ratio " + halvane::format_g(ar, 3)};
        VALIDATE_RELATIVE(c, "CLα [1/rad]", r.cl / (4.0 * DEG),
                          hv::ref(elliptic_slope(r.aspect_ratio), "closed form 2πA/(A+2)"), 0.005);
        VALIDATE_ABSOLUTE(c, "e", r.cl * r.cl / (PI * r.aspect_ratio * r.cdi),
                          hv::ref(1.0, "elliptic loading: e = 1"), 0.005);
    }
}
