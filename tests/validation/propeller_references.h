// Independent answers for the propeller methods, written for the tests and
// sharing nothing with the code under test but the inputs: the actuator-disc
// bound, Larrabee's momentum integrals, an Adkins & Liebeck design, a
// blade-element momentum analysis with Prandtl's tip loss, and hover
// blade-element momentum theory. Each is a plain transcription of the textbook
// relations, solved to convergence on a fine radial grid.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace halvane::reference {

inline constexpr double PI = std::numbers::pi;

// Ideal (actuator-disc) efficiency of a propeller giving thrust T at speed V
// on a disc of radius R: 2 / (1 + sqrt(1 + Tc)), Tc = 2 T / (rho V^2 pi R^2).
inline double actuator_disc_efficiency(double thrust, double speed, double radius, double rho) {
    const double tc = 2.0 * thrust / (rho * speed * speed * PI * radius * radius);
    return tc <= 0.0 ? 1.0 : 2.0 / (1.0 + std::sqrt(1.0 + tc));
}

// A section with a straight lift line between two lift limits and a parabolic
// drag polar.
struct Section {
    double lift_slope = 2.0 * PI;  // per radian
    double zero_lift = 0.0;        // rad
    double cl_max = 1.2;
    double cl_min = -0.6;
    double cd_min = 0.02;
    double cl_at_cd_min = 0.0;
    double dcd_dcl2 = 0.0;

    double cl(double alpha) const { return std::clamp(lift_slope * (alpha - zero_lift), cl_min, cl_max); }
    double cd(double cl) const { return cd_min + dcd_dcl2 * (cl - cl_at_cd_min) * (cl - cl_at_cd_min); }
};

// Root of f on [a, b] (f(a), f(b) of opposite signs) by bisection to the
// last bits.
inline double bisect(const std::function<double(double)>& f, double a, double b) {
    double fa = f(a);
    for (int k = 0; k < 200 && b - a > 1e-15; ++k) {
        const double m = 0.5 * (a + b), fm = f(m);
        if ((fm < 0.0) == (fa < 0.0)) {
            a = m;
            fa = fm;
        } else {
            b = m;
        }
    }
    return 0.5 * (a + b);
}

// Prandtl's tip-loss factor for B blades at radius r of R, inflow angle phi.
inline double prandtl_tip_loss(int blades, double r, double radius, double phi) {
    const double f = 0.5 * blades * (radius - r) / (r * std::max(std::sin(phi), 1e-12));
    return 2.0 / PI * std::acos(std::min(1.0, std::exp(-f)));
}

// A blade to analyse: chord and blade angle as functions of the radius.
struct Blade {
    int blades = 2;
    double hub = 0.0;     // m, where the blade begins
    double radius = 0.0;  // m, tip
    std::function<double(double r)> chord;
    std::function<double(double r)> beta;  // from the plane of rotation, rad
    std::function<Section(double r)> section;
};

struct Loads {
    double thrust = 0.0;  // N
    double power = 0.0;   // W
    double efficiency() const { return power > 0.0 ? thrust / power : 0.0; }
};

// Blade-element momentum analysis with Prandtl's tip loss (no hub loss), the
// inflow angle of every element the root of Ning's residual
// sin(phi)(1 - k) - (V / (Omega r)) cos(phi)(1 + k') on (0, pi/2), midpoint
// sums over `cells` equal cells.
inline Loads bem_analysis(const Blade& b, double speed, double omega, double rho, int cells = 400) {
    Loads out;
    const double dr = (b.radius - b.hub) / cells;
    for (int i = 0; i < cells; ++i) {
        const double r = b.hub + (i + 0.5) * dr;
        const double c = b.chord(r), beta = b.beta(r);
        const Section s = b.section(r);
        const double solidity = b.blades * c / (2.0 * PI * r);
        struct Factors {
            double k, kp, cl, cd;
        };
        auto factors = [&](double phi) {
            const double cl = s.cl(beta - phi), cd = s.cd(cl);
            const double cn = cl * std::cos(phi) - cd * std::sin(phi);
            const double ct = cl * std::sin(phi) + cd * std::cos(phi);
            const double f = prandtl_tip_loss(b.blades, r, b.radius, phi);
            const double sp = std::sin(phi), cp = std::cos(phi);
            return Factors{solidity * cn / (4.0 * f * sp * sp), solidity * ct / (4.0 * f * sp * cp), cl, cd};
        };
        auto residual = [&](double phi) {
            const Factors k = factors(phi);
            return std::sin(phi) * (1.0 - k.k) - speed / (omega * r) * std::cos(phi) * (1.0 + k.kp);
        };
        const double phi = bisect(residual, 1e-7, PI / 2 - 1e-7);
        const Factors k = factors(phi);
        const double a = k.k / (1.0 - k.k), ap = k.kp / (1.0 + k.kp);
        const double ua = speed * (1.0 + a), ut = omega * r * (1.0 - ap);
        const double q = 0.5 * rho * (ua * ua + ut * ut) * c * dr * b.blades;
        out.thrust += q * (k.cl * std::cos(phi) - k.cd * std::sin(phi));
        out.power += q * (k.cl * std::sin(phi) + k.cd * std::cos(phi)) * r * omega;
    }
    return out;
}

// Larrabee's minimum-induced-loss propeller (Larrabee 1979, with Prandtl's
// tip factor on the lightly loaded helix): the integrals I1, I2 (thrust) and
// J1, J2 (power) of the section drag-lift ratio eps(xi), by Simpson's rule on
// `cells` (even) cells from xi_hub to 1.
struct LarrabeeIntegrals {
    double i1 = 0.0, i2 = 0.0, j1 = 0.0, j2 = 0.0;
};
inline LarrabeeIntegrals larrabee_integrals(int blades, double lambda, double xi_hub,
                                            const std::function<double(double xi)>& eps, int cells = 4000) {
    LarrabeeIntegrals out;
    const double h = (1.0 - xi_hub) / cells;
    for (int k = 0; k <= cells; ++k) {
        const double xi = std::max(xi_hub + k * h, 1e-9);
        const double w = (k == 0 || k == cells) ? 1.0 : (k % 2 ? 4.0 : 2.0);
        const double x = xi / lambda;
        const double f = 0.5 * blades * std::sqrt(lambda * lambda + 1.0) / lambda * (1.0 - xi);
        const double big_f = 2.0 / PI * std::acos(std::min(1.0, std::exp(-f)));
        const double g = big_f * x * x / (1.0 + x * x);
        const double e = eps(xi);
        out.i1 += w * 4.0 * g * (1.0 - e / x) * xi;
        out.i2 += w * 2.0 * g * (1.0 - e / x) * xi / (x * x + 1.0);
        out.j1 += w * 4.0 * g * (1.0 + e * x) * xi;
        out.j2 += w * 2.0 * g * (1.0 + e * x) * xi * x * x / (x * x + 1.0);
    }
    for (double* v : {&out.i1, &out.i2, &out.j1, &out.j2}) *v *= h / 3.0;
    return out;
}

// Adkins & Liebeck's design (Adkins & Liebeck 1994) for shaft power P with
// design lift coefficient cl(xi) and drag-lift ratio eps(xi): the
// displacement ratio zeta by fixed-point iteration to 1e-13, chord and inflow
// angle from it, on the power coefficient of the disc of the tip radius.
struct AdkinsLiebeckDesign {
    double zeta = 0.0;
    double thrust = 0.0, power = 0.0;
    std::function<double(double xi)> chord;  // m
    std::function<double(double xi)> phi;    // rad
};
inline AdkinsLiebeckDesign adkins_liebeck(int blades, double speed, double omega, double radius, double hub,
                                          double power, double rho, const std::function<double(double)>& cl,
                                          const std::function<double(double)>& eps, int cells = 4000) {
    const double lambda = speed / (omega * radius);
    const double pc = 2.0 * power / (rho * std::pow(speed, 3) * PI * radius * radius);
    const double xi0 = std::max(hub / radius, 1e-6);
    auto state = [=](double zeta, double xi) {
        const double tan_phi = lambda * (1.0 + zeta / 2.0) / xi;
        const double phi = std::atan(tan_phi);
        const double phi_t = std::atan(lambda * (1.0 + zeta / 2.0));
        const double f = 0.5 * blades * (1.0 - xi) / std::sin(phi_t);
        const double big_f = 2.0 / PI * std::acos(std::min(1.0, std::exp(-f)));
        return std::make_pair(phi, big_f);
    };
    auto integrals = [&](double zeta, double& i1, double& i2, double& j1, double& j2) {
        i1 = i2 = j1 = j2 = 0.0;
        const double h = (1.0 - xi0) / cells;
        for (int k = 0; k <= cells; ++k) {
            const double xi = xi0 + k * h;
            const double w = (k == 0 || k == cells) ? 1.0 : (k % 2 ? 4.0 : 2.0);
            const auto [phi, big_f] = state(zeta, xi);
            const double e = eps(xi), x = xi / lambda;
            const double g = 4.0 * xi * big_f * x * std::cos(phi) * std::sin(phi);
            const double j1p = g * (1.0 + e / std::tan(phi));
            const double i1p = g * (1.0 - e * std::tan(phi));
            i1 += w * i1p;
            i2 += w * lambda * i1p / (2.0 * xi) * (1.0 + e / std::tan(phi)) * std::sin(phi) * std::cos(phi);
            j1 += w * j1p;
            j2 += w * j1p / 2.0 * (1.0 - e * std::tan(phi)) * std::cos(phi) * std::cos(phi);
        }
        for (double* v : {&i1, &i2, &j1, &j2}) *v *= h / 3.0;
    };
    double zeta = 0.1, i1 = 0, i2 = 0, j1 = 0, j2 = 0;
    for (int it = 0; it < 500; ++it) {
        integrals(zeta, i1, i2, j1, j2);
        const double next = (-j1 + std::sqrt(j1 * j1 + 4.0 * j2 * pc)) / (2.0 * j2);
        const bool done = std::abs(next - zeta) < 1e-13;
        zeta = next;
        if (done) break;
    }
    integrals(zeta, i1, i2, j1, j2);
    AdkinsLiebeckDesign d;
    d.zeta = zeta;
    const double q = 0.5 * rho * speed * speed * PI * radius * radius;
    d.thrust = (i1 * zeta - i2 * zeta * zeta) * q;
    d.power = (j1 * zeta + j2 * zeta * zeta) * q * speed;
    d.phi = [=](double xi) { return state(zeta, xi).first; };
    d.chord = [=](double xi) {
        const auto [phi, big_f] = state(zeta, xi);
        const double e = eps(xi);
        const double a = zeta / 2.0 * std::cos(phi) * std::cos(phi) * (1.0 - e * std::tan(phi));
        const double w = speed * (1.0 + a) / std::sin(phi);
        return 4.0 * PI * xi * big_f * std::sin(phi) * std::cos(phi) * speed * radius * zeta / (blades * cl(xi) * w);
    };
    return d;
}

// Hover blade-element momentum theory (e.g. Leishman, Principles of
// Helicopter Aerodynamics, ch. 3) with Prandtl's tip loss: the local inflow
// ratio of each annulus from dCT = 4 F lambda^2 x dx = (sigma a / 2)
// (theta x^2 - lambda x) dx, iterated with F; profile power sigma cd0 x^3 / 2.
struct HoverCoefficients {
    double ct = 0.0, cp = 0.0, cp_induced = 0.0;
};
inline HoverCoefficients hover_bemt(int blades, double solidity, double lift_slope, double cd0, double root_cutout,
                                    const std::function<double(double x)>& theta, int cells = 2000) {
    HoverCoefficients out;
    const double dx = (1.0 - root_cutout) / cells;
    for (int i = 0; i < cells; ++i) {
        const double x = root_cutout + (i + 0.5) * dx;
        const double sa = solidity * lift_slope;
        double f = 1.0, lambda = 0.0;
        for (int it = 0; it < 200; ++it) {
            lambda = sa / (16.0 * f) * (std::sqrt(1.0 + 32.0 * f * theta(x) * x / sa) - 1.0);
            const double phi = lambda / x;
            const double next = 2.0 / PI * std::acos(std::exp(-0.5 * blades * (1.0 - x) / std::max(phi, 1e-12)));
            if (std::abs(next - f) < 1e-14) break;
            f = next;
        }
        const double dct = 4.0 * f * lambda * lambda * x * dx;
        out.ct += dct;
        out.cp_induced += lambda * dct;
        out.cp += lambda * dct + 0.5 * solidity * cd0 * x * x * x * dx;
    }
    return out;
}

// A rotor of untwisted blades (pitch theta from the zero-lift line, root
// cut-out x0) in edgewise forward flight at advance ratio mu, in Glauert's
// uniform induced inflow (e.g. Johnson, Helicopter Theory, ch. 4 and 5):
// blade-element theory averaged over the azimuth, U = Omega R (x + mu sin psi)
// and no reversed flow (x0 > mu), gives
//   CT = (sigma a / 2) [theta ((1 - x0^3) / 3 + mu^2 (1 - x0) / 2) - lambda (1 - x0^2) / 2],
// and Glauert's momentum relation lambda = CT / (2 sqrt(mu^2 + lambda^2))
// closes it (at mu = 0 hover momentum theory, lambda = sqrt(CT / 2)).
struct UniformInflow {
    double ct = 0.0, lambda = 0.0;
};
inline UniformInflow glauert_forward_flight(double solidity, double lift_slope, double theta, double root_cutout,
                                            double mu) {
    const double x0 = root_cutout;
    const double lift = 0.5 * solidity * lift_slope * theta * ((1.0 - x0 * x0 * x0) / 3.0 + 0.5 * mu * mu * (1.0 - x0));
    const double drop = 0.25 * solidity * lift_slope * (1.0 - x0 * x0);
    UniformInflow out;
    out.lambda =
        bisect([&](double l) { return 2.0 * l * std::sqrt(mu * mu + l * l) - (lift - drop * l); }, 0.0, 1.0);
    out.ct = lift - drop * out.lambda;
    return out;
}

}  // namespace halvane::reference
