// A flat isotropic plate wing under strip theory, for the shell's static
// aeroelastic loop: 1 m long, 0.2 m of chord and 2 mm thick, its root
// clamped, lift q·c·2π·(α0 + θ) per span acting a quarter chord ahead of the
// plate's mid-chord axis, with θ the nose-up twist of the shell at that
// span. Saint-Venant torsion of the thin rectangle, GJ = G·c·t³/3·(1 −
// 0.630·t/c), and the strip theory of a uniform wing give the divergence
// pressure q_D = π²·GJ / (4L²·2πc·c/4) and, below it, the tip twist
// α0·(sec λL − 1), λL = (π/2)·√(q/q_D).
#pragma once

#include <algorithm>
#include <cstddef>
#include <numbers>
#include <vector>

#include "structure/composite_shell.h"
#include "support/laminate_materials.h"

namespace halvane::testing {

struct StripPlateWing {
    static constexpr double c = 0.2, t = 0.002, L = 1.0, a = 2.0 * std::numbers::pi;
    structure::ShellMesh mesh = structure::make_half_wing_skin(
        L, c, c, 8, 2, structure::Laminate({structure::Ply{isotropic_without_poisson(), 0.0, t}}), "skin");

    double q_divergence() const {
        const double GJ = isotropic_without_poisson().G12 * c * t * t * t / 3.0 * (1.0 - 0.630 * t / c);
        return std::numbers::pi * std::numbers::pi * GJ / (4.0 * L * L * a * c * c / 4.0);
    }
    // The loop at q with α0 in radians; the estimate's twist is positive
    // trailing edge up.
    structure::AeroelasticResult run(double q, double alpha0) const {
        const structure::AeroLoadCallback strips = [&](const structure::ShellMesh& m, const std::vector<double>& y,
                                                       const std::vector<double>& twist) {
            const auto nose_up = [&](double at) {
                if (y.size() < 2) return 0.0;
                const auto k = std::size_t(std::upper_bound(y.begin() + 1, y.end() - 1, at) - y.begin());
                const double f = std::clamp((at - y[k - 1]) / (y[k] - y[k - 1]), 0.0, 1.0);
                return -(twist[k - 1] + f * (twist[k] - twist[k - 1]));
            };
            // (2.5 − 3x/c)/c over the chord carries unit lift at the quarter chord.
            return m.pressure_load({{"skin", [&](double x, double yy, double) {
                                         return q * a * (alpha0 + nose_up(yy)) * (2.5 - 3.0 * x / c);
                                     }}});
        };
        return structure::static_aeroelastic(mesh, strips, structure::root_nodes(mesh), 1.0, 1e-9, 200);
    }
};

}  // namespace halvane::testing
