// The Eppler program's laminar boundary layer (its panel step marched panel
// by panel on a prescribed surface speed) against the exact similarity and
// series solutions of laminar boundary-layer theory: the flat plate
// (Blasius), the plane stagnation point (Hiemenz) and the linearly retarded
// flow U = 1 - x/L (Howarth), whose laminar separation point is the classic
// test of an integral method; and its turbulent layer on a flat plate tripped
// at the first panel against the Prandtl-Schlichting friction law. Lengths in
// chord units, speeds over the free stream, Re the chord Reynolds number.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "airfoil_theory/eppler_bl.h"
#include "common/number_text.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
namespace ep = halvane::eppler;

namespace {

// The layer marched without transition (MU 0) over `panels` equal panels of
// [0, length] on the speed `u`, from no layer at s = 0. `at_panel` sees each
// panel's end state.
// With `trip`, the layer is turned turbulent at the end of the first panel;
// with `mu` 3 or more, where the transition criterion of that mode says.
void march(double reynolds, double length, int panels, const std::function<double(double)>& u,
           const std::function<void(const ep::State&, double s_start, double s_end)>& at_panel,
           bool trip = false, int mu = 0) {
    ep::State st;
    st.MU = mu;
    double h = 1.0, d2 = 0.0;
    const double dl = length / panels;
    for (int k = 0; k < panels; ++k) {
        const double s0 = k * dl, s1 = (k + 1) * dl;
        st.HVGL = h;
        st.D2 = d2;
        st.UK = u(s0);
        st.UK1 = u(s1);
        st.DL = dl;
        st.WRE = std::sqrt(reynolds);
        ASSERT_FALSE(ep::grs(st)) << "the panel step gave up at s = " << s1;
        at_panel(st, s0, s1);
        h = st.HR;
        d2 = st.D2R;
        if (trip && k == 0) h = -std::fabs(h);
    }
}

}  // namespace

TEST(AirfoilBoundaryLayer, EpplerLaminarAgainstSimilaritySolutions) {
    const double re = 1e6;
    const std::string method = "Eppler boundary layer (panel step)";

    // Flat plate: delta2 = 0.6641 x / sqrt(Re_x), tau_w/(rho U^2) =
    // 0.3321 / sqrt(Re_x), delta1/delta2 = 2.591.
    {
        double d2 = 0.0, h = 0.0;
        march(re, 1.0, 100, [](double) { return 1.0; }, [&](const ep::State& st, double, double) {
            d2 = st.D2R;
            h = st.HR;
        });
        const hv::Case c{"airfoil", method, "flat plate, Re_x 1e6, 100 panels, at x = 1"};
        const std::string blasius = "Blasius flat plate (exact similarity solution)";
        VALIDATE_RELATIVE(c, "δ2·√Re_x / x", d2 * std::sqrt(re), hv::ref(0.6641, blasius), 0.01);
        const ep::ClosureValues cv = ep::cdcf(ep::State{}, re * d2, h);
        VALIDATE_RELATIVE(c, "τw/(ρU²)·√Re_x", cv.CF * std::sqrt(re), hv::ref(0.3321, blasius), 0.01);
        VALIDATE_RELATIVE(c, "δ1/δ2", cv.H12, hv::ref(2.591, blasius), 0.01);
    }

    // Plane stagnation point, U = a s with a = 1: delta2 = 0.29234
    // sqrt(nu/a), delta1/delta2 = 2.2162, constant along the surface.
    {
        double d2 = 0.0, h = 0.0;
        march(re, 0.5, 100, [](double s) { return s; }, [&](const ep::State& st, double, double) {
            d2 = st.D2R;
            h = st.HR;
        });
        const hv::Case c{"airfoil", method, "plane stagnation point U = s, Re 1e6, 100 panels, at s = 0.5"};
        const std::string hiemenz = "Hiemenz stagnation-point flow (exact similarity solution)";
        VALIDATE_RELATIVE(c, "δ2·√(Re·dU/ds)", d2 * std::sqrt(re), hv::ref(0.29234, hiemenz), 0.01);
        VALIDATE_RELATIVE(c, "δ1/δ2", ep::h12b(h).first, hv::ref(2.2162, hiemenz), 0.01);
    }

    // Linearly retarded flow U = 1 - x/L: laminar separation at x/L =
    // 0.1199. The method ends the laminar layer there (it turns turbulent at
    // laminar separation), so the separation point is where H changes sign.
    {
        const double L = 8.0;
        double x_sep = -1.0;
        march(re, 1.2, 200, [L](double s) { return 1.0 - s / L; }, [&](const ep::State& st, double s0, double) {
            if (x_sep < 0.0 && st.HR < 0.0) x_sep = s0 + st.XU;
        });
        ASSERT_GT(x_sep, 0.0) << "the laminar layer did not separate";
        const hv::Case c{"airfoil", method, "linearly retarded flow U = 1 − x/8, Re 1e6, 200 panels"};
        VALIDATE_RELATIVE(c, "laminar separation x/L", x_sep / L,
                          hv::ref(0.1199, "exact solution of Howarth's retarded flow (Hartree 1939, Leigh 1955)"),
                          0.01);
    }

    // Turbulent flat plate: the friction drag of one side, 2 delta2 at the
    // trailing edge, against 0.455 / (log10 Re)^2.58.
    for (const double re_plate : {1e6, 3e6, 1e7}) {
        double d2 = 0.0;
        march(
            re_plate, 1.0, 200, [](double) { return 1.0; },
            [&](const ep::State& st, double, double) { d2 = st.D2R; }, true);
        const hv::Case c{"airfoil", method,
                         "flat plate tripped at x = 0.005, Re " + halvane::format_g(re_plate) + ", 200 panels"};
        VALIDATE_RELATIVE(c, "friction drag of one side, 2δ2(1)", 2.0 * d2,
                          hv::ref(0.455 / std::pow(std::log10(re_plate), 2.58),
                                  "Prandtl–Schlichting turbulent flat plate 0.455/(log10 Re)^2.58"),
                          0.10);
    }
}

// Eppler's transition criterion, ln Rδ2 ≥ 18.4 H32 − 21.74 − 0.36 (MU − 3),
// on the exact flat-plate layer (Blasius: H32 = 1.5726, δ2 = 0.6641 x /
// √Re_x) is met at Re_x = (exp(18.4 · 1.5726 − 21.74 − 0.36 (MU − 3)) /
// 0.6641)²: 4.03e6 for the smooth criterion MU 3. The march has to find it
// there within its own Blasius error (δ2 within 1 %, so Re_x within 2 %):
// the transition test over the sub-steps of a panel, the Reynolds number it
// is handed and the roughness steps. The plate at Re 2e7 over 200 panels
// puts every transition of MU 3 to 6 past the first panel, on which the
// flat-plate start applies no test.
TEST(AirfoilBoundaryLayer, EpplerTransitionOnTheFlatPlate) {
    const double re = 2e7;
    for (const int mu : {3, 4, 6}) {
        double x_tr = -1.0;
        march(
            re, 1.0, 200, [](double) { return 1.0; },
            [&](const ep::State& st, double s0, double) {
                if (x_tr < 0.0 && st.HR < 0.0) x_tr = s0 + st.XU;
            },
            false, mu);
        ASSERT_GT(x_tr, 0.0) << "no transition with MU " << mu;
        const double blasius_h32 = 1.5726;
        const double re_theta = std::exp(18.4 * blasius_h32 - 21.74 - 0.36 * (mu - 3));
        const hv::Case c{"airfoil", "Eppler boundary layer (panel step)",
                         "flat plate, Re 2e7, 200 panels, transition criterion MU " + std::to_string(mu)};
        VALIDATE_RELATIVE(c, "transition Re_x", re * x_tr,
                          hv::ref(std::pow(re_theta / 0.6641, 2),
                                  "Eppler's criterion on the Blasius layer (H32 1.5726, δ2 = 0.6641 x/√Re_x)"),
                          0.02);
    }
}
