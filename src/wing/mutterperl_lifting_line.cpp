#include "wing/mutterperl_lifting_line.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "aircraft/aircraft_spec.h"
#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/numeric.h"
#include "wing/span_loading.h"

namespace halvane::wing {

using Eigen::ArrayXd;
using Eigen::VectorXd;
using std::numbers::pi;

const std::array<MutterperlCase, 12> REFERENCE_TABLE{{
    {1.0, 0.0, 3.0, 0.4326, 0.1065, {0.151, 0.0048, -0.0001, -0.0001}},
    {1.0, 0.0, 6.0, 0.442, 0.0538, {0.2119, 0.0148, 0.0008, 0.0}},
    {1.0, 0.0, 9.0, 0.45, 0.0365, {0.2381, 0.0246, 0.0028, 0.0002}},
    {1.0, 30.0, 3.0, 0.4411, 0.1075, {0.1505, 0.0096, -0.0012, 0.0002}},
    {1.0, 30.0, 6.0, 0.4578, 0.0558, {0.1966, 0.0256, -0.0002, 0.0001}},
    {1.0, 30.0, 9.0, 0.464, 0.0381, {0.2145, 0.0339, 0.0036, 0.0026}},
    {1.0, 45.0, 3.0, 0.45, 0.1091, {0.1382, 0.0134, -0.0017, 0.0001}},
    {1.0, 45.0, 6.0, 0.469, 0.058, {0.1719, 0.0299, 0.0009, 0.0002}},
    {1.0, 45.0, 9.0, 0.4819, 0.0406, {0.1871, 0.0404, 0.0057, 0.0009}},
    {5.0, 30.0, 3.0, 0.413, 0.1069, {0.1098, -0.0044, 0.0016, -0.0002}},
    {5.0, 30.0, 6.0, 0.4108, 0.0561, {0.1382, -0.0062, 0.0042, 0.0}},
    {5.0, 30.0, 9.0, 0.4092, 0.036, {0.148, -0.0073, 0.0061, 0.0005}},
}};

namespace {

// Place of a control point: the half-wing's lifting-line length L, the
// station's distance s from the root along it, and the control point's
// coordinates along (g) and normal to (n_r) its own half's lifting line and
// along (d) and normal to (n_l) the other half's. The control point lies
// half the local chord (in mean chords) streamwise behind the lifting line.
struct ControlPoint {
    double L, s, g, n_r, d, n_l;
};

ControlPoint control_point(double aspect_ratio, double sweep_rad, double psi, double local_chord) {
    ControlPoint p;
    const double sin_l = std::sin(sweep_rad), cos_l = std::cos(sweep_rad);
    p.L = aspect_ratio / (2.0 * cos_l);
    p.s = p.L * std::cos(psi);
    const double x = p.s * sin_l + 0.5 * local_chord;
    const double y = p.s * cos_l;
    p.g = x * sin_l + y * cos_l;
    p.n_r = x * cos_l - y * sin_l;
    p.d = -x * sin_l + y * cos_l;
    p.n_l = x * cos_l + y * sin_l;
    return p;
}

// Power-series coefficients of the Chebyshev polynomials T_1, T_3, T_5, T_7.
const std::array<double, 8>& chebyshev_power(int mode) {
    static const std::array<double, 8> t1{0, 1, 0, 0, 0, 0, 0, 0};
    static const std::array<double, 8> t3{0, -3, 0, 4, 0, 0, 0, 0};
    static const std::array<double, 8> t5{0, 5, 0, -20, 0, 16, 0, 0};
    static const std::array<double, 8> t7{0, -7, 0, 56, 0, -112, 0, 64};
    switch (mode) {
        case 1: return t1;
        case 3: return t3;
        case 5: return t5;
        case 7: return t7;
        default: throw InvalidValue("Mutterperl法の次数は1, 3, 5, 7だけです");
    }
}

// A_n(psi): the downwash at the station psi of the loading mode n. The terms
// are the Biot-Savart law of both halves' bound and trailing vortices at a
// control point anywhere behind the lifting line, so a chord that varies
// along the span enters only through the control point's place; the bound
// vortex's own (two-dimensional) share thereby scales with 1 / local chord.
// `p` is the station's control point (control_point at sweep and psi).
double mode_influence(const ControlPoint& p, double sweep, double psi, int mode, int integration_panels) {
    int panels = std::max(200, integration_panels);
    if (panels % 2 != 0) ++panels;
    const double tan_l = std::tan(sweep);
    const double L = p.L, s = p.s, g = p.g, nr = p.n_r, d = p.d, nl = p.n_l;
    const double e = g - s;
    const double q = std::sqrt(nr * nr + e * e) / nr;

    const VectorXd phi = linspace(0.0, pi / 2.0, panels + 1);
    const ArrayXd cos_phi = phi.array().cos();
    const ArrayXd cos_n = (mode * phi.array()).cos();
    const ArrayXd r_right = (1.0 + ((L / nr) * (cos_phi - g / L)).square()).sqrt();
    const ArrayXd r_left = (1.0 + ((L / nl) * (cos_phi + d / L)).square()).sqrt();
    auto integral = [&](const ArrayXd& f) { return simpson(f.matrix(), phi); };

    const double sigma = (((mode - 1) / 2) % 2 == 0 ? 1.0 : -1.0) / mode;
    const double t1 = sigma * (g / (nr * std::sqrt(g * g + nr * nr)) - d / (nl * std::sqrt(d * d + nl * nl)));
    const double t2 = pi / (L * std::cos(sweep)) * std::sin(mode * psi) / std::sin(psi);
    const double t3 = L / (nr * nr) * integral(cos_n * cos_phi / r_right);
    const double t4 = -(g / nr + tan_l) / nr * integral(cos_n / r_right);
    const double B = mutterperl_k(mode, psi) -
                     (L / nr) * (L / nr) * integral(cos_n * (cos_phi - s / L - 2.0 * e / L) / (r_right * (q + r_right)));
    const double t5 = (1.0 + e / nr * tan_l) * B / (L * q);
    const double t6 = L / (nl * nl) * integral(cos_phi * cos_n / r_left);
    const double t7 = (d / nl - tan_l) / nl * integral(cos_n / r_left);
    const double t8 = (1.0 - (d - s) * tan_l / nl) / L * integral(cos_n / ((cos_phi + s / L) * r_left));
    return mode * (t1 + t2 + t3 + t4 + t5 + t6 + t7 + t8);
}

struct Derived {
    double slope, cdi_over_cl2, center_of_pressure;
};

// `slope_factor` × pi² × a1 is the lift slope: 2 with the loading in mean
// chords (S = b × c_ref); Table I's tapered cases are in root chords, and
// their mean chord is 0.6 of the root chord.
Derived derived_values(const Eigen::Vector4d& a, double aspect_ratio, double slope_factor) {
    Derived out;
    out.slope = slope_factor * pi * pi * a[0];
    out.cdi_over_cl2 = 0.0;
    for (int k = 0; k < 4; ++k) {
        const double ratio = a[k] / a[0];
        out.cdi_over_cl2 += ODD_MODES[static_cast<size_t>(k)] * ratio * ratio / (pi * aspect_ratio);
    }
    out.center_of_pressure = 4.0 / (3.0 * pi) *
                             (1.0 + 0.6 * a[1] / a[0] - 0.14285714285714285 * a[2] / a[0] +
                              0.06666666666666667 * a[3] / a[0]);
    return out;
}

}  // namespace

double simpson(const VectorXd& values, const VectorXd& x) {
    const Eigen::Index n = values.size() - 1;
    if (n < 2 || n % 2 != 0) return trapezoid(values, x);
    const double h = (x[n] - x[0]) / static_cast<double>(n);
    double odd = 0.0, even = 0.0;
    for (Eigen::Index i = 1; i < n; ++i) (i % 2 ? odd : even) += values[i];
    return h / 3.0 * (values[0] + values[n] + 4.0 * odd + 2.0 * even);
}

VectorXd mutterperl_j(double psi_rad, int maximum_mode) {
    double c = std::cos(psi_rad);
    const double w = std::sin(psi_rad);
    if (std::abs(c) < 1e-14) c = 1e-14;
    std::vector<double> I{pi / 2.0};
    if (maximum_mode >= 2) I.push_back(1.0);
    for (int m = 2; m <= maximum_mode - 1; ++m) I.push_back((m - 1.0) / m * I[static_cast<size_t>(m - 2)]);
    VectorXd J(maximum_mode + 1);
    J[0] = std::log((1.0 + w) / c) / w;
    for (int k = 1; k <= maximum_mode; ++k) J[k] = I[static_cast<size_t>(k - 1)] + c * J[k - 1];
    return J;
}

double mutterperl_k(int mode, double psi_rad) {
    const std::array<double, 8>& t = chebyshev_power(mode);
    const VectorXd J = mutterperl_j(psi_rad, mode);
    double sum = 0.0;
    for (int k = 0; k <= mode; ++k) sum += t[static_cast<size_t>(k)] * J[k];
    return sum;
}

Eigen::Vector4d solve_planform(double aspect_ratio, double sweep_deg, const std::array<double, 4>& local_chord,
                               int integration_panels) {
    if (!(std::abs(sweep_deg) < MUTTERPERL_MAX_SWEEP_DEG)) throw InvalidValue(MUTTERPERL_SWEEP_MESSAGE);
    Eigen::MatrixXd M(4, 4);
    for (int k = 0; k < 4; ++k) {
        const auto station = static_cast<size_t>(k);
        if (!(std::isfinite(local_chord[station]) && local_chord[station] > 0.0))
            throw InvalidValue(MUTTERPERL_CHORD_MESSAGE);
        // The other half's terms hold only for a control point behind that
        // half's lifting line extended (n_l > 0): always so for sweep back,
        // lost at a few degrees of forward sweep. They hold to the last digit
        // down to n_l of about 1e-9 L; the floor keeps a wide margin.
        const double sweep = radians(sweep_deg), psi = radians(COLLOCATION_DEG[station]);
        const ControlPoint p = control_point(aspect_ratio, sweep, psi, local_chord[station]);
        if (!(p.n_l > 1e-6 * p.L)) throw InvalidValue(MUTTERPERL_FORWARD_SWEEP_MESSAGE);
        for (int j = 0; j < 4; ++j) {
            M(k, j) = mode_influence(p, sweep, psi, ODD_MODES[static_cast<size_t>(j)], integration_panels);
        }
    }
    const Eigen::Vector4d a = lu_solve(M, VectorXd::Ones(4));
    if (!a.allFinite()) throw InvalidValue(MUTTERPERL_NOT_FINITE_MESSAGE);
    return a;
}

Eigen::Vector4d solve_constant_chord(double aspect_ratio, double sweep_deg, int integration_panels) {
    return solve_planform(aspect_ratio, sweep_deg, {1.0, 1.0, 1.0, 1.0}, integration_panels);
}

std::array<double, 4> collocation_chords(const aircraft::AircraftSpec& airframe) {
    std::array<double, 4> chords{};
    const double mean_chord = airframe.wing_area() / airframe.span_m;
    for (size_t k = 0; k < chords.size(); ++k) {
        chords[k] = airframe.chord_at(std::cos(radians(COLLOCATION_DEG[k]))) / mean_chord;
    }
    return chords;
}

const MutterperlCase& reference_case(double aspect_ratio, double sweep_deg, double taper_root_tip) {
    for (const MutterperlCase& c : REFERENCE_TABLE) {
        if (c.taper_root_tip == taper_root_tip && c.sweep_deg == sweep_deg && c.aspect_ratio == aspect_ratio) return c;
    }
    throw InvalidValue(MUTTERPERL_UNKNOWN_CASE);
}

MutterperlResult analyze_mutterperl(const aircraft::AircraftSpec& airframe, const MutterperlSettings& settings) {
    const FlightCondition f = flight_condition(airframe, settings.speed_mps, settings.rho);
    require_finite_angles(airframe, {settings.alpha_deg});
    const double S = f.area, V = f.speed, rho = f.rho;

    MutterperlResult r;
    Eigen::Vector4d a;
    double slope_factor = 2.0;
    if (settings.use_reference) {
        const MutterperlCase& c = reference_case(settings.reference_aspect_ratio, settings.reference_sweep_deg,
                                                 settings.reference_taper_root_tip);
        r.aspect_ratio = c.aspect_ratio;
        r.sweep_deg = c.sweep_deg;
        r.taper_root_tip = c.taper_root_tip;
        a = Eigen::Vector4d(c.coefficients[0], c.coefficients[1], c.coefficients[2], c.coefficients[3]);
        r.published_cp = c.center_of_pressure;
        r.published_cdi_cl2 = c.cdi_over_cl2;
        r.source = MUTTERPERL_SOURCE_TABLE;
        // Table I's loading is in root chords; a straight taper's mean chord
        // is (1 + 1/taper)/2 of the root's (0.6 at 5:1, so 2/0.6).
        slope_factor = 4.0 * c.taper_root_tip / (c.taper_root_tip + 1.0);
    } else {
        r.aspect_ratio = f.aspect_ratio();  // the airframe's own floors its area at 1e-6 m²
        r.sweep_deg = airframe.sweep_deg;
        a = solve_planform(r.aspect_ratio, r.sweep_deg, collocation_chords(airframe), settings.integration_panels);
        r.source = MUTTERPERL_SOURCE_SOLVED;
    }
    r.coefficients = a;
    const Derived derived = derived_values(a, r.aspect_ratio, slope_factor);
    r.lift_curve_slope = derived.slope;
    r.cdi_over_cl2 = r.published_cdi_cl2.value_or(derived.cdi_over_cl2);
    r.center_of_pressure_semispan = r.published_cp.value_or(derived.center_of_pressure);
    r.cl = r.lift_curve_slope * radians(settings.alpha_deg);
    r.cdi = r.cdi_over_cl2 * r.cl * r.cl;
    r.lift_n = f.q * S * r.cl;
    r.induced_drag_n = f.q * S * r.cdi;
    r.lift_to_induced_drag = r.cdi > 1e-12 ? r.cl / r.cdi : std::numeric_limits<double>::infinity();

    const int n = odd_sample_count(settings.samples);
    r.eta = linspace(-1.0, 1.0, n);
    r.y = r.eta * f.semispan;
    r.normalized_load.resize(n);
    r.chord.resize(n);
    for (int i = 0; i < n; ++i) {
        const double theta = std::acos(std::clamp(r.eta[i], -1.0, 1.0));
        double series = 0.0;
        for (int k = 0; k < 4; ++k) series += a[k] * std::sin(ODD_MODES[static_cast<size_t>(k)] * theta);
        r.normalized_load[i] = 4.0 * series / (pi * a[0]);
        r.chord[i] = airframe.chord_at(std::abs(r.eta[i]));
    }
    const double integral = trapezoid(r.normalized_load, r.y);
    r.lift_per_length = r.normalized_load * (r.lift_n / std::max(integral, 1e-12));
    r.circulation = r.lift_per_length / (rho * V);
    r.area_m2 = S;
    return r;
}

}  // namespace halvane::wing
