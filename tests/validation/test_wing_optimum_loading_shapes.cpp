// Shapes of least-drag span loadings against their closed forms:
//   - Prandtl's 1933 bell: under a given lift and a given ∫ ℓ·y² dy (the
//     spar weight of the Jones window) the span of the stationary drag is
//     √1.5 times the elliptic one. There A₃/A₁ = s_ell²/s² − 1 = −1/3, so
//     Γ ∝ sin θ − sin 3θ/3 = (4/3)·sin³θ: Γ = Γ0·(1 − η²)^{3/2}, and the
//     downwash (V·A₁/4)·(1 − sin 3θ/sin θ) = w0·(1 − 2η²), w0 = V·A₁/2,
//     an upwash outboard of η = 1/√2 reaching −w0 at the tips. The drag
//     over the span, u·(1 + 3(u − 1)²) of the elliptic one with
//     u = (s_ell/s)², has a slope (3u − 2)² in u: the stationary span is an
//     inflection, and the drag falls on beyond it;
//   - Munk's theorem on the nonplanar optimum (TR-797): at least drag for a
//     given lift the whole wake sinks alike, so the wash normal to the wing
//     is one sinking speed w0 times the cosine of the local dihedral φ, and
//     with it the drag is L·w0/V (Dᵢ = ρ∫Γ·v_n ds, L = ρV∫Γ·cos φ ds); above
//     the ground the wash of the images counts in v_n.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "aircraft/aircraft_spec.h"
#include "common/number_text.h"
#include "optimisation/jones.h"
#include "panel/tr797_nonplanar.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
namespace jones = halvane::jones;
namespace tr797 = halvane::tr797;
using halvane::aircraft::AircraftSpec;

namespace {

constexpr double PI = std::numbers::pi;

}  // namespace

TEST(OptimumLoadingShapes, PrandtlsBellAtTheStationarySpanUnderAGivenSparWeight) {
    const double lift = 980.0, weight = 15.0, s_ell = 15.0;
    const double k = jones::calibrate_k_from_elliptical_reference(lift, weight, s_ell);
    const jones::JonesCase c{lift, weight, std::sqrt(1.5) * s_ell, k, jones::FlightCondition{}};
    const double s = c.semi_span, V = c.flight.velocity, q = c.flight.q();
    // Γ0 from the lift alone: ρV∫Γ0(1 − η²)^{3/2} dy = ρVΓ0·s·3π/8.
    const double gamma0 = lift / (c.flight.rho * V * s * 3.0 * PI / 8.0);
    const double w0 = V * lift / (PI * q * s * s) / 2.0;
    Eigen::ArrayXd y(201);
    for (Eigen::Index i = 0; i < y.size(); ++i) y[i] = -s + 2.0 * s * static_cast<double>(i) / 200.0;
    const Eigen::ArrayXd eta = y / s;
    const Eigen::ArrayXd bell = gamma0 * (1.0 - eta.square()).max(0.0).pow(1.5);
    const Eigen::ArrayXd wash = w0 * (1.0 - 2.0 * eta.square());
    const hv::Case row{"wing", "Jones optimum span loading",
                       "lift 980 N, spar weight 15 N, stationary span √1.5 × elliptic, 201 stations tip to tip"};
    VALIDATE_AT_MOST(row, "largest |Γ − Γ0(1 − η²)^1.5| / Γ0",
                     (jones::circulation(y, c) - bell).abs().maxCoeff() / gamma0,
                     hv::ref(1e-10, "Prandtl 1933 bell loading, Γ0 = 8L/(3πρVs)"));
    VALIDATE_AT_MOST(row, "largest |w − w0(1 − 2η²)| / w0, tips included",
                     (jones::downwash(y, c) - wash).abs().maxCoeff() / w0,
                     hv::ref(1e-10, "Prandtl 1933 bell loading, w0 = L/(2πqs²)·V"));
}

TEST(OptimumLoadingShapes, TheStationarySpanIsAnInflectionOfTheDrag) {
    // With u = (s_ell/s)², A₃/A₁ = u − 1 and Dᵢ/Dᵢ_ell = u·(1 + 3(u − 1)²),
    // whose slope in u is (3u − 2)²: zero at the stationary span (u = 2/3)
    // and positive either side. The drag falls with the span through that
    // point (8/9 there, 22.5 % more span for 11.1 % less drag) and on beyond
    // it: the point of is a stationary point, not a least drag.
    const double lift = 980.0, weight = 15.0, s_ell = 15.0;
    const double k = jones::calibrate_k_from_elliptical_reference(lift, weight, s_ell);
    const jones::FlightCondition flight{};
    const double elliptic = jones::induced_drag(jones::JonesCase{lift, weight, s_ell, k, flight});
    const auto ratio = [&](double f) {
        return jones::induced_drag(jones::JonesCase{lift, weight, f * s_ell, k, flight}) / elliptic;
    };
    const auto closed = [](double f) {
        const double u = 1.0 / (f * f);
        return u * (1.0 + 3.0 * (u - 1.0) * (u - 1.0));
    };
    const double f0 = std::sqrt(1.5), h = 1e-3;
    const hv::Case row{"wing", "Jones optimum span loading",
                       "lift 980 N, spar weight 15 N, span about √1.5 × elliptic"};
    // Central differences, both O(h²) off the closed form's zeros.
    VALIDATE_ABSOLUTE(row, "d(Dᵢ/Dᵢ_ell)/d(s/s_ell) at √1.5", (ratio(f0 + h) - ratio(f0 - h)) / (2.0 * h),
                      hv::ref(0.0, "slope (3u − 2)² of u(1 + 3(u − 1)²): zero at u = 2/3"), 1e-5);
    VALIDATE_ABSOLUTE(row, "d²(Dᵢ/Dᵢ_ell)/d(s/s_ell)² at √1.5",
                      (ratio(f0 + h) - 2.0 * ratio(f0) + ratio(f0 - h)) / (h * h),
                      hv::ref(0.0, "u(1 + 3(u − 1)²) has an inflection at u = 2/3: no least drag there"), 1e-2);
    for (double f : {1.3, 1.6, 2.0}) {
        const hv::Case at{"wing", "Jones optimum span loading",
                          "lift 980 N, spar weight 15 N, span " + halvane::format_g(f, 3) + " × elliptic"};
        VALIDATE_RELATIVE(at, "induced drag / elliptic", ratio(f),
                          hv::ref(closed(f), "closed form u(1 + 3(u − 1)²), u = (s_ell/s)²"), 1e-12);
        VALIDATE_AT_MOST(at, "induced drag / the stationary span's", ratio(f) / ratio(f0),
                         hv::ref(1.0, "below 8/9 beyond the stationary span: the drag falls on with the span"));
    }
}

TEST(OptimumLoadingShapes, MunkNormalWashOfTheNonplanarOptimum) {
    // The winglet at the default 56 panels has two pairs of panels clear of
    // its ends, and its wash near the break is 5 % of w0 off: it is held on
    // 140 panels, where the whole line is within 1 %.
    const struct {
        std::string name;
        double inner, outer, break_at;
        int panels;
        double ground_height_m;
    } wings[] = {
        {"planar", 0.0, 0.0, 0.55, 56, 0.0},
        {"dihedral 10°", 10.0, 10.0, 0.55, 56, 0.0},
        {"dihedral 4° / 10° from 0.55", 4.0, 10.0, 0.55, 56, 0.0},
        {"winglet 75° outboard of 0.9", 0.0, 75.0, 0.9, 140, 0.0},
        // The ground's images are part of the wake that sinks alike.
        {"planar, h/b 0.1 above the ground", 0.0, 0.0, 0.55, 56, 1.34},
        {"dihedral 10°, h/b 0.1 above the ground", 10.0, 10.0, 0.55, 56, 1.34},
    };
    for (const auto& w : wings) {
        AircraftSpec a;  // 13.4 m span
        a.dihedral_deg = w.inner;
        a.dihedral_outer_deg = w.outer;
        a.dihedral_break = w.break_at;
        tr797::NonplanarSettings settings;
        settings.panels = w.panels;
        settings.basis_nodes = w.panels / 2;
        settings.ground_height_m = w.ground_height_m;
        const tr797::NonplanarResult r = tr797::optimize_nonplanar(a, settings);
        const double half = 0.5 * a.span_m, V = settings.speed_mps;
        const tr797::DihedralLine line(a, half);
        const Eigen::Index n = r.y.size();
        Eigen::VectorXd edges(n + 1);
        for (Eigen::Index k = 0; k <= n; ++k) edges[k] = line.y_at(static_cast<double>(k) / static_cast<double>(n));
        const Eigen::VectorXd z = tr797::wing_height(a, edges, 0.0);
        const double sinking = r.induced_drag_n * V / r.lift_n;
        // v_n − w0·cos φ over each pair of panels: the loading is linear
        // between basis nodes two panels apart, and the panels' staircase of
        // circulation makes the wash alternate from panel to panel about it.
        // Pairs clear (by 5 % of the line's length) of the root, the break
        // and the outer 15 %, where the wash of the discrete edge vortices
        // converges slowly (the tip's square root, the kinks' corners).
        const double break_y = w.break_at * half;
        const double inner_length = break_y / std::cos(w.inner * PI / 180.0);
        const double break_fraction = inner_length / (inner_length + (half - break_y) / std::cos(w.outer * PI / 180.0));
        double worst_inner = 0.0, worst_winglet = 0.0;
        int winglet_pairs = 0;
        for (Eigen::Index i = 0; i + 1 < n; i += 2) {
            const double from = static_cast<double>(i) / static_cast<double>(n);
            const double to = static_cast<double>(i + 2) / static_cast<double>(n);
            if (from < 0.05 || to > 0.85) continue;
            if (w.outer != w.inner && std::fabs(0.5 * (from + to) - break_fraction) < 0.05) continue;
            double difference = 0.0;
            for (Eigen::Index j = i; j < i + 2; ++j) {
                const double phi = std::atan2(z[j + 1] - z[j], edges[j + 1] - edges[j]);
                const double normal_wash = -std::tan(r.induced_angle_deg[j] * PI / 180.0) * V;
                difference += 0.5 * (normal_wash - sinking * std::cos(phi));
            }
            const bool on_winglet = w.outer > 45.0 && from > break_fraction;
            winglet_pairs += on_winglet ? 1 : 0;
            double& worst = on_winglet ? worst_winglet : worst_inner;
            worst = std::max(worst, std::fabs(difference) / sinking);
        }
        const hv::Case c{"wing", "TR-797 nonplanar optimum",
                         w.name + ", " + std::to_string(w.panels) + " panels, clear of root, break and tip"};
        const std::string munk = "Munk: the wake sinks alike, v_n = w0·cos φ, w0 = Dᵢ·V/L";
        VALIDATE_AT_MOST(c, "largest |v_n − w0·cos φ| / w0 over pairs of panels", worst_inner, hv::ref(0.01, munk));
        if (w.outer > 45.0) {
            EXPECT_GE(winglet_pairs, 5);
            VALIDATE_AT_MOST(c, "largest |v_n − w0·cos φ| / w0 on the winglet (cos φ 0.26)", worst_winglet,
                             hv::ref(0.02, munk));
        }
    }
}

