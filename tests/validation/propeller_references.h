// Independent answers for the propeller methods, written for the tests and
// sharing nothing with the code under test but the inputs: the actuator-disc
// bound, Larrabee's momentum integrals, an Adkins & Liebeck design, a
// blade-element momentum analysis with Prandtl's tip loss, and hover
// blade-element momentum theory. Each is a plain transcription of the textbook
// relations, solved to convergence on a fine radial grid.
#pragma once

#include <Eigen/Dense>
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

// The thrust of the ideal actuator disc of radius R that takes shaft power P
// at speed V: the root of P = T V (1 + sqrt(1 + Tc)) / 2, Tc = 2 T / (rho V^2
// pi R^2); no propeller of that disc gives more for the power.
inline double actuator_disc_thrust(double power, double speed, double radius, double rho) {
    const auto taken = [&](double thrust) {
        const double tc = 2.0 * thrust / (rho * speed * speed * PI * radius * radius);
        return thrust * speed * (1.0 + std::sqrt(1.0 + tc)) / 2.0 - power;
    };
    if (!(power > 0.0)) return 0.0;
    double lo = 0.0, hi = power / speed;  // the disc's thrust lies below P / V
    for (int k = 0; k < 200 && hi - lo > 1e-15 * hi; ++k) {
        const double mid = 0.5 * (lo + hi);
        (taken(mid) < 0.0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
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

// Prandtl's hub-loss factor for B blades at radius r outside a hub of radius
// r_hub, inflow angle phi: the root vortex of a blade that begins at r_hub.
inline double prandtl_hub_loss(int blades, double r, double r_hub, double phi) {
    const double f = 0.5 * blades * (r - r_hub) / (r_hub * std::max(std::sin(phi), 1e-12));
    return 2.0 / PI * std::acos(std::min(1.0, std::exp(-f)));
}

// A blade to analyse: chord and blade angle as functions of the radius.
struct Blade {
    int blades = 2;
    double hub = 0.0;       // m, where the blade begins
    double radius = 0.0;    // m, tip
    bool hub_loss = false;  // Prandtl's hub factor on top of the tip's (hub above 0)
    std::function<double(double r)> chord;
    std::function<double(double r)> beta;  // from the plane of rotation, rad
    std::function<Section(double r)> section;
};

struct Loads {
    double thrust = 0.0;  // N
    double power = 0.0;   // W
    double efficiency() const { return power > 0.0 ? thrust / power : 0.0; }
};

// Blade-element momentum analysis with Prandtl's tip loss (and his hub loss
// when b.hub_loss is set and the hub is above 0), the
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
            const double f = prandtl_tip_loss(b.blades, r, b.radius, phi) *
                             (b.hub_loss && b.hub > 0.0 ? prandtl_hub_loss(b.blades, r, b.hub, phi) : 1.0);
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

// The displacement ratio ζ of Larrabee's design for the power coefficient
// Pc = J1 ζ + J2 ζ² (its positive root) and for the thrust coefficient
// Tc = I1 ζ − I2 ζ² (its smaller root), both on ½ρV²πR² (and V for power).
inline double larrabee_zeta_for_power(const LarrabeeIntegrals& in, double pc) {
    return (-in.j1 + std::sqrt(in.j1 * in.j1 + 4.0 * in.j2 * pc)) / (2.0 * in.j2);
}
inline double larrabee_zeta_for_thrust(const LarrabeeIntegrals& in, double tc) {
    return (in.i1 - std::sqrt(in.i1 * in.i1 - 4.0 * in.i2 * tc)) / (2.0 * in.i2);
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

// Goldstein's optimum propeller (Goldstein 1929): B rigid helicoidal vortex
// sheets of pitch 2 pi l moving downstream at w, held by Betz's condition that
// the velocity normal to a sheet be w cos(phi), tan(phi) = l / r. Solved as a
// lifting line of `panels` horseshoes (edges at r/R = sin(pi k / (2 panels)),
// control points at sin(pi (k + 1/2) / (2 panels))) whose trailing legs are rigid semi-infinite helices
// leaving the B blades: a turn by pi about the blade line maps each half of a
// doubly infinite helix onto the other, so at the blade the axial and
// tangential velocities are exactly half of the far wake's and Betz's
// condition reads (w / 2) cos(phi), on the lifting line below (the velocity
// of the helices past 40 tip radii is about (R / 40 R)^2 / 2 of the wake's).
// The circulation is returned as K = B Gamma / (2 pi l w) at the control points;
// Prandtl's factor approximates it by F x^2 / (1 + x^2), x = r / l.
struct GoldsteinCirculation {
    std::vector<double> xi;  // r/R of the control points
    std::vector<double> k;
    // K at r/R, linear between the control points, 0 at the tip, K of the
    // first point at the axis.
    double at(double x) const {
        if (x <= xi.front()) return k.front();
        if (x >= 1.0) return 0.0;
        for (size_t i = 1; i < xi.size(); ++i) {
            if (x <= xi[i]) return k[i - 1] + (k[i] - k[i - 1]) * (x - xi[i - 1]) / (xi[i] - xi[i - 1]);
        }
        return k.back() * (1.0 - x) / (1.0 - xi.back());
    }
};

// The rigid helical lifting line of Goldstein's problem: B blades of tip
// radius 1, `panels` horseshoes with edges at r/R = sin(pi k / (2 panels)) and
// control points at sin(pi (k + 1/2) / (2 panels)), trailing legs on semi-infinite helices of pitch
// 2 pi l. `normal` holds the velocity normal to the helix (tan(phi) = l / r)
// at each control point per unit circulation of each horseshoe, positive
// downstream and in the direction of rotation for a thrusting blade.
struct HelicalLiftingLine {
    std::vector<double> xi;  // r/R of the control points
    Eigen::MatrixXd normal;
};

inline HelicalLiftingLine helical_lifting_line(int blades, double pitch_ratio, int panels) {
    const double l = pitch_ratio;
    std::vector<double> edge(static_cast<size_t>(panels) + 1);
    for (int k = 0; k <= panels; ++k) edge[static_cast<size_t>(k)] = std::sin(0.5 * PI * k / panels);
    // The azimuth steps of a helix: from 1e-3 rad growing by 10 % up to 1/120
    // turn over the first two turns and 1/30 turn beyond, until the helix
    // lies 40 tip radii downstream.
    std::vector<double> t{0.0};
    for (double step = 1e-3; l * t.back() < 40.0;
         step = std::min(1.1 * step, t.back() < 4.0 * PI ? 2.0 * PI / 120.0 : 2.0 * PI / 30.0)) {
        t.push_back(t.back() + step);
    }
    HelicalLiftingLine out;
    out.normal = Eigen::MatrixXd::Zero(panels, panels);
    for (int i = 0; i < panels; ++i) {
        const double rc = std::sin(0.5 * PI * (i + 0.5) / panels);
        out.xi.push_back(rc);
        // The control point p = (0, rc, 0): x downstream, blade 0 along y,
        // rotation towards +z.
        const double phi = std::atan2(l, rc);
        // Normal velocity at p of a downstream-running helix of unit
        // circulation leaving radius re, by the Biot-Savart law of its
        // straight segments (the one leaving the axis is the root vortex).
        std::vector<double> normal(edge.size(), 0.0);
        for (size_t e = 0; e < edge.size(); ++e) {
            const double re = edge[e];
            double ux = 0.0, uz = 0.0;
            for (int b = 0; b < blades; ++b) {
                const double th = 2.0 * PI * b / blades;
                double x0 = 0.0, y0 = re * std::cos(th), z0 = re * std::sin(th);
                for (size_t m = 1; m < t.size(); ++m) {
                    const double x1 = l * t[m], y1 = re * std::cos(th - t[m]), z1 = re * std::sin(th - t[m]);
                    // r1 = p - s0, r2 = p - s1; p lies off every helix.
                    const double ax = -x0, ay = rc - y0, az = -z0, bx = -x1, by = rc - y1, bz = -z1;
                    const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
                    const double c2 = cx * cx + cy * cy + cz * cz;
                    const double na = std::sqrt(ax * ax + ay * ay + az * az), nb = std::sqrt(bx * bx + by * by + bz * bz);
                    const double k = ((x1 - x0) * (ax / na - bx / nb) + (y1 - y0) * (ay / na - by / nb) +
                                      (z1 - z0) * (az / na - bz / nb)) / c2;
                    ux += k * cx;
                    uz += k * cz;
                    x0 = x1;
                    y0 = y1;
                    z0 = z1;
                }
            }
            normal[e] = (ux * std::cos(phi) + uz * std::sin(phi)) / (4.0 * PI);
        }
        // A thrusting horseshoe: its bound vortex runs from tip to root, so
        // its inner leg runs downstream and its outer one upstream.
        for (int j = 0; j < panels; ++j) {
            out.normal(i, j) = normal[static_cast<size_t>(j)] - normal[static_cast<size_t>(j) + 1];
        }
    }
    return out;
}

inline GoldsteinCirculation goldstein_circulation(int blades, double pitch_ratio, int panels) {
    const HelicalLiftingLine line = helical_lifting_line(blades, pitch_ratio, panels);
    Eigen::VectorXd rhs(panels);
    for (int i = 0; i < panels; ++i) rhs[i] = 0.5 * std::cos(std::atan2(pitch_ratio, line.xi[static_cast<size_t>(i)]));
    const Eigen::VectorXd gamma = line.normal.partialPivLu().solve(rhs);  // per unit w
    GoldsteinCirculation out;
    out.xi = line.xi;
    for (int i = 0; i < panels; ++i) out.k.push_back(blades * gamma[i] / (2.0 * PI * pitch_ratio));
    return out;
}

// Prandtl's approximation of Goldstein's K: F x^2 / (1 + x^2), x = r / l, F
// on the helix angle of the tip, sin(phi_t) = l / sqrt(1 + l^2) (tip radius 1).
inline double prandtl_circulation(int blades, double pitch_ratio, double xi) {
    const double l = pitch_ratio, x = xi / l;
    const double f = 0.5 * blades * (1.0 - xi) * std::sqrt(1.0 + l * l) / l;
    return 2.0 / PI * std::acos(std::min(1.0, std::exp(-f))) * x * x / (1.0 + x * x);
}

// A blade analysed on the rigid helical lifting line of Goldstein's problem
// (helical_lifting_line, tip radius b.radius): at every control point the
// inflow is V + u cos(phi0) axially and Omega r - u sin(phi0) in the plane of
// rotation, u the normal velocity of all horseshoes and phi0 the helix angle,
// and the circulation W c cl(beta - phi) / 2 (straight lift line, no blade
// inside b.hub), solved by Newton's method; the helices' pitch is (V + u_a) /
// Omega with u_a the circulation-weighted mean axial velocity at the blade,
// the lattice rebuilt until the pitch settles to 1e-4. Loads of the elements
// from lift and drag at the inflow found.
inline Loads rigid_wake_analysis(const Blade& b, double speed, double omega, double rho, int panels = 60) {
    const double R = b.radius;
    double l = speed / (omega * R);
    std::vector<double> edge(static_cast<size_t>(panels) + 1);
    for (int k = 0; k <= panels; ++k) edge[static_cast<size_t>(k)] = std::sin(0.5 * PI * k / panels);
    Loads out;
    Eigen::VectorXd gamma = Eigen::VectorXd::Zero(panels);
    for (int pass = 0; pass < 20; ++pass) {
        const HelicalLiftingLine line = helical_lifting_line(b.blades, l, panels);
        std::vector<double> phi(static_cast<size_t>(panels)), w(static_cast<size_t>(panels)), ua(phi.size());
        for (int it = 0; it < 50; ++it) {
            const Eigen::VectorXd u = line.normal * gamma / R;
            Eigen::MatrixXd m = Eigen::MatrixXd::Identity(panels, panels);
            Eigen::VectorXd rhs(panels);
            for (int i = 0; i < panels; ++i) {
                const size_t si = static_cast<size_t>(i);
                const double r = line.xi[si] * R, c = r < b.hub ? 0.0 : b.chord(r);
                const double phi0 = std::atan2(l, line.xi[si]);
                const double va = speed + u[i] * std::cos(phi0), vt = omega * r - u[i] * std::sin(phi0);
                phi[si] = std::atan2(va, vt);
                w[si] = std::hypot(va, vt);
                ua[si] = u[i] * std::cos(phi0);
                const Section s = b.section(r);
                const double dphi_du = (std::cos(phi0) * vt + std::sin(phi0) * va) / (w[si] * w[si]);
                const double g = 0.5 * w[si] * c * s.lift_slope * dphi_du;
                m.row(i) += g * line.normal.row(i) / R;
                rhs[i] = 0.5 * w[si] * c * s.cl(b.beta(r) - phi[si]) + g * u[i];
            }
            const Eigen::VectorXd next = m.partialPivLu().solve(rhs);
            const double change = (next - gamma).cwiseAbs().maxCoeff();
            gamma = next;
            if (change <= 1e-12 * std::max(1.0, gamma.cwiseAbs().maxCoeff())) break;
        }
        double weighted = 0.0, weight = 0.0;
        out = Loads{};
        for (int i = 0; i < panels; ++i) {
            const size_t si = static_cast<size_t>(i);
            const double r = line.xi[si] * R, dr = (edge[si + 1] - edge[si]) * R;
            weighted += gamma[i] * ua[si] * dr;
            weight += gamma[i] * dr;
            if (r < b.hub) continue;
            const Section s = b.section(r);
            const double cl = s.cl(b.beta(r) - phi[si]), cd = s.cd(cl);
            const double q = 0.5 * rho * w[si] * w[si] * b.chord(r) * dr * b.blades;
            out.thrust += q * (cl * std::cos(phi[si]) - cd * std::sin(phi[si]));
            out.power += q * (cl * std::sin(phi[si]) + cd * std::cos(phi[si])) * r * omega;
        }
        const double next_l = (speed + weighted / weight) / (omega * R);
        const bool settled = std::abs(next_l - l) <= 1e-4 * l;
        l = next_l;
        if (settled) break;
    }
    return out;
}

}  // namespace halvane::reference
