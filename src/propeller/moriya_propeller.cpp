#include "propeller/moriya_propeller.h"

#include <algorithm>
#include <boost/math/quadrature/gauss.hpp>
#include <cmath>
#include <numbers>

#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/numeric.h"
#include "propeller/actuator_disc.h"
#include "propeller/propeller_analysis.h"
#include "propeller/propeller_fields.h"

namespace halvane::moriya {

namespace {

constexpr double PI = std::numbers::pi;
// Kinematic viscosity of the air for the stations' Reynolds numbers, m²/s.
constexpr double AIR_NU = 1.46e-05;
// Gauss-Legendre nodes on each side of a collocation point for the regular
// part of the trailing-vortex integral (its integrand has a logarithmic
// kink at the point).
constexpr int QUADRATURE = 24;
// Points per sine term of the load integration, midpoints in θ.
constexpr int LOAD_POINTS_PER_TERM = 8;
// Passes of the pitch and lift-limit iteration, and its tolerance on the
// largest change of the helices' axial advance (in tip radii per radian).
constexpr int MAX_PASSES = 80;
constexpr double PITCH_TOLERANCE = 1e-7;
// The smallest axial advance of a helix per radian, in tip radii: a static
// propeller's first guess, and a floor against reversed flow.
constexpr double MIN_ADVANCE = 0.005;
constexpr const char* LOADS_NOT_FINITE = "推力・トルクの係数が有限の値になりませんでした";
// Why a solution whose induced velocity turns the stream through the blade
// back is no solution: the helices would have to run upstream, and the floor
// of their advance, not the blade, sets the induction.
constexpr const char* FLOW_REVERSED =
    "揚力線理論の範囲を超えています(翼を通る流れが逆向きになり、後流のらせんのピッチが決まりません。深い風車状態など)";
// The same turn where only sections held at their lift limit ask for it: a
// stalled section's lift no longer follows its inflow, and the induction of
// the loaded blade outside it runs the stream through it back. This is how
// a propeller at a low advance ratio (the default one at J 0.1 to 0.15,
// inboard sections at their lift limit of 1.25) leaves the range, not by
// windmilling.
constexpr const char* FLOW_REVERSED_AT_STALL =
    "揚力線理論の範囲を超えています(揚力の上限・下限に留まった失速中の翼断面で翼を通る流れが逆向きになり、"
    "後流のらせんのピッチが決まりません。前進率が低く内側の翼が失速しているなど)";
// A lift thrust coefficient at rounding level (a blade at its zero-lift
// advance ratio), far below any propeller's.
constexpr double ZERO_LOAD_CT = 1e-12;

// Axial (downstream) and swirl (in the direction of rotation) velocity.
struct Velocity {
    double axial = 0.0;
    double swirl = 0.0;
};

// The velocity at radius xc on a blade's lifting line induced by the B
// semi-infinite helices of unit circulation (the sense of a tip vortex of a
// thrusting blade) that leave the B blades at radius xv and advance h per
// radian; lengths in tip radii. Wrench's closed forms (1957) of the
// helices' induction, U and its logarithms written so that neither
// overflows far from the helix.
Velocity helices(int blades, double xc, double xv, double h) {
    const double z = blades;
    const double y = xc / h, y0 = xv / h;
    const double sy = std::sqrt(1.0 + y * y), sy0 = std::sqrt(1.0 + y0 * y0);
    // ln(y0 (sy - 1) / (y (sy0 - 1))) + sy - sy0 with sy - 1 = y² / (sy + 1):
    // of a long pitch (y of 1e-4 and less) sy - 1 would cancel to nothing
    // and the logarithm to 0/0 near the helix.
    const double log_u = z * (std::log(y * (sy0 + 1.0) / (y0 * (sy + 1.0))) + (y * y - y0 * y0) / (sy + sy0));
    const double g = ((9.0 * y0 * y0 + 2.0) / (sy0 * sy0 * sy0) + (3.0 * y * y - 2.0) / (sy * sy * sy)) / (24.0 * z);
    const double q = std::pow((1.0 + y0 * y0) / (1.0 + y * y), 0.25);
    double axial = 0.0, counter_swirl = 0.0;
    if (xc < xv) {
        // U < 1: U / (1 - U) and ln(1 + U / (1 - U)) = -ln(1 - U).
        const double u = std::exp(log_u);
        const double f1 = -q / (2.0 * z * y0) * (1.0 / std::expm1(-log_u) - g * std::log1p(-u));
        axial = z / (4.0 * PI * xc) * (y - 2.0 * z * y * y0 * f1);
        counter_swirl = z * z / (2.0 * PI * xc) * y0 * f1;
    } else {
        // U > 1: 1 / (U - 1) and ln(1 + 1 / (U - 1)) = -ln(1 - 1 / U).
        const double f2 = q / (2.0 * z * y0) * (1.0 / std::expm1(log_u) + g * std::log1p(-std::exp(-log_u)));
        axial = -z * z / (2.0 * PI * xc) * y * y0 * f2;
        counter_swirl = z / (4.0 * PI * xc) * (1.0 + 2.0 * z * y0 * f2);
    }
    return {axial, -counter_swirl};
}

// The blade between its root and the tip, θ from 0 (root) to π (tip).
struct Blade {
    double root = 0.0;
    std::function<double(double)> chord, beta;  // c/R and rad at r/R
    double mid() const { return 0.5 * (1.0 + root); }
    double half() const { return 0.5 * (1.0 - root); }
    double x_of(double theta) const { return mid() - half() * std::cos(theta); }
    double theta_of(double x) const { return std::acos(std::clamp((mid() - x) / half(), -1.0, 1.0)); }
};

// The induced velocities at the point θc per unit sine coefficient: u =
// (1/(2π x_h)) Σ n A_n I_n, in units of the tip speed. I_n is the
// trailing-vortex integral ∫ i(θ) cos nθ / (cos θ - cos θc) dθ over the
// blade, with i the induction of the helices times -4π (xc - xv): Glauert's
// integral π sin nθc / sin θc of its value at the point (the straight
// semi-infinite vortex: cos β and sin β of the helix angle β there) plus
// Gauss-Legendre quadrature of the rest on either side.
struct InducedRow {
    VectorXd axial, swirl;  // n I_n / (2π x_h), n = 1 ... N
};
InducedRow induced_row(const Blade& blade, int blades, int terms, double theta_c,
                       const std::function<double(double)>& advance) {
    const double xc = blade.x_of(theta_c);
    const double hc = advance(xc);
    const double cos_b = xc / std::hypot(xc, hc), sin_b = hc / std::hypot(xc, hc);
    const double s = std::max(std::sin(theta_c), 1e-12);
    VectorXd ia = VectorXd::Zero(terms), is = VectorXd::Zero(terms);
    for (int n = 1; n <= terms; ++n) {
        const double glauert = PI * std::sin(n * theta_c) / s;
        ia[n - 1] = cos_b * glauert;
        is[n - 1] = sin_b * glauert;
    }
    using Gauss = boost::math::quadrature::gauss<double, QUADRATURE>;
    const auto& nodes = Gauss::abscissa();
    const auto& weights = Gauss::weights();
    auto side = [&](double a, double b) {
        const double centre = 0.5 * (a + b), span = 0.5 * (b - a);
        for (size_t k = 0; k < nodes.size(); ++k) {
            for (const double sign : {-1.0, 1.0}) {
                if (nodes[k] == 0.0 && sign > 0.0) continue;
                const double theta = centre + sign * span * nodes[k];
                const double w = span * weights[k];
                const double xv = blade.x_of(theta);
                const Velocity v = helices(blades, xc, xv, advance(xv));
                const double factor = -4.0 * PI * (xc - xv);
                const double denominator = std::cos(theta) - std::cos(theta_c);
                const double ra = (factor * v.axial - cos_b) / denominator;
                const double rs = (factor * v.swirl - sin_b) / denominator;
                for (int n = 1; n <= terms; ++n) {
                    const double c = w * std::cos(n * theta);
                    ia[n - 1] += c * ra;
                    is[n - 1] += c * rs;
                }
            }
        }
    };
    side(0.0, theta_c);
    side(theta_c, PI);
    InducedRow row{VectorXd(terms), VectorXd(terms)};
    for (int n = 1; n <= terms; ++n) {
        row.axial[n - 1] = n * ia[n - 1] / (2.0 * PI * blade.half());
        row.swirl[n - 1] = n * is[n - 1] / (2.0 * PI * blade.half());
    }
    return row;
}

// A by the direct solve when the system is well conditioned, else the
// minimum-norm least-squares solution (relative cut-off 1e-10).
VectorXd solve_system(const Eigen::MatrixXd& m, const VectorXd& b, double& condition) {
    if (!m.allFinite() || !b.allFinite())
        throw LinearAlgebraError("守屋解の連立方程式に有限でない値があります");
    condition = condition_number(m);
    if (std::isfinite(condition) && condition < 1e11) return solve_copy(m, b);
    return least_squares(m, b, 1e-10).x.col(0);
}

void check_stations(const VectorXd& rr, const VectorXd& chord_ratio, const VectorXd& beta_rad, double root) {
    if (rr.size() < 3) throw InvalidValue("半径方向の計算点は3点以上必要です");
    if (chord_ratio.size() != rr.size() || beta_rad.size() != rr.size())
        throw InvalidValue("半径・コード・ピッチの点数が一致していません");
    const bool root_ok = root > 0.0 && root < 1.0;
    for (Eigen::Index i = 0; i < rr.size(); ++i) {
        const bool inside = root_ok && rr[i] > root && rr[i] < 1.0;
        const bool rising = i == 0 || rr[i] - rr[i - 1] > 0.0;
        if (!inside || !rising) throw InvalidValue("r/R は0より大きく1より小さい昇順で指定してください");
    }
    if (!(chord_ratio.array() > 0.0).all()) throw InvalidValue("コード長は正の値が必要です");
}

// The solution on a blade at collocation points x (as many terms).
MoriyaResult solve(const Blade& blade, const VectorXd& x, double advance_ratio, int blade_count,
                   const section_model::SectionAt& section, double tip_reynolds) {
    const Eigen::Index n = x.size();
    const int terms = static_cast<int>(n);
    const int blades = std::max(blade_count, 1);
    const double lam = advance_ratio / PI;
    VectorXd theta(n), c(n), beta(n), w0(n), phi(n);
    std::vector<section_model::SectionPolar> polar(static_cast<size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i) {
        theta[i] = blade.theta_of(x[i]);
        c[i] = blade.chord(x[i]);
        beta[i] = blade.beta(x[i]);
        w0[i] = std::hypot(lam, x[i]);
        phi[i] = std::atan2(lam, x[i]);
        polar[static_cast<size_t>(i)] = section(x[i], tip_reynolds * w0[i] * c[i]);
    }
    auto sines = [&](double t) {
        VectorXd s(terms);
        for (int k = 1; k <= terms; ++k) s[k - 1] = std::sin(k * t);
        return s;
    };

    // The helices' axial advance per radian at the collocation radii,
    // linear between them and held beyond: first the free stream's.
    VectorXd advance_at = VectorXd::Constant(n, std::max(lam, MIN_ADVANCE));
    auto advance = [&](double at) { return interp(at, x, advance_at); };
    std::vector<int> limited(static_cast<size_t>(n), 0);  // +1 at cl_max, -1 at cl_min

    MoriyaResult out;
    out.convergence = ConvergenceRecord({MAX_PASSES, PITCH_TOLERANCE});
    VectorXd a;
    std::vector<InducedRow> rows(static_cast<size_t>(n));
    // Whether the last pass asked a helix for less than the floor of its
    // advance while the free stream alone gives more: the induced velocity
    // has turned the flow through the blade back. Once every station sits on
    // the floor the pitch no longer changes and the iteration would pass for
    // settled.
    bool reversed = false;
    // Whether a station of the last pass that asked for it sat on its lift
    // limit, and whether one that did not.
    bool reversed_stalled = false, reversed_attached = false;
    Eigen::MatrixXd m(n, n);
    VectorXd b(n);
    for (int pass = 0; pass < MAX_PASSES; ++pass) {
        for (Eigen::Index i = 0; i < n; ++i) {
            const InducedRow& row = rows[static_cast<size_t>(i)] = induced_row(blade, blades, terms, theta[i], advance);
            const section_model::SectionPolar& p = polar[static_cast<size_t>(i)];
            // cl = 4 Γ* / (W c) on the geometric inflow speed W.
            const VectorXd lift = 4.0 * sines(theta[i]) / (w0[i] * c[i]);
            if (limited[static_cast<size_t>(i)] != 0) {
                // A section past its lift limit holds the limit.
                m.row(i) = lift.transpose();
                b[i] = limited[static_cast<size_t>(i)] > 0 ? p.cl_max : p.cl_min;
            } else {
                // cl / a + α_i = β - φ - α0, α_i = (u_a cos φ + u_s sin φ) / W.
                const VectorXd induced = (row.axial * std::cos(phi[i]) + row.swirl * std::sin(phi[i])) / w0[i];
                m.row(i) = (lift / p.lift_slope + induced).transpose();
                b[i] = beta[i] - phi[i] - p.zero_lift;
            }
        }
        a = solve_system(m, b, out.condition_number);
        out.residual = (m * a - b).norm();

        // The sections' lift limits and the helices' pitch for the next pass.
        bool limits_moved = false;
        reversed = reversed_stalled = reversed_attached = false;
        VectorXd next(n);
        for (Eigen::Index i = 0; i < n; ++i) {
            const InducedRow& row = rows[static_cast<size_t>(i)];
            const section_model::SectionPolar& p = polar[static_cast<size_t>(i)];
            const double ua = row.axial.dot(a), us = row.swirl.dot(a);
            const double alpha = beta[i] - phi[i] - (ua * std::cos(phi[i]) + us * std::sin(phi[i])) / w0[i];
            const double cl = 4.0 * sines(theta[i]).dot(a) / (w0[i] * c[i]);
            int& state = limited[static_cast<size_t>(i)];
            const int was = state;
            if (state == 0 && cl > p.cl_max) state = 1;
            if (state == 0 && cl < p.cl_min) state = -1;
            if (state != 0 && p.linear(alpha)) state = 0;
            limits_moved |= state != was;
            const double wanted = x[i] * (lam + ua) / std::max(x[i] - us, 0.2 * x[i]);
            if (lam > MIN_ADVANCE && wanted < MIN_ADVANCE) {
                reversed = true;
                (was != 0 ? reversed_stalled : reversed_attached) = true;
            }
            next[i] = std::max(wanted, MIN_ADVANCE);
        }
        const double change = (next - advance_at).cwiseAbs().maxCoeff();
        if (out.convergence.add(limits_moved ? std::max(change, 1.0) : change)) break;
        advance_at = next;
    }

    // Distributions at the stations; thrust and torque over the blade with
    // the lift of Kutta and Joukowski on the inflow that the induced
    // velocity makes, the drag of the sections' own lift coefficient.
    out.advance_ratio = advance_ratio;
    out.rr = x;
    out.chord_ratio = c;
    out.beta_rad = beta;
    out.inflow_rad = phi;
    out.coefficients = a;
    // Thrust and torque per radius, and the lift's own shares of them.
    struct Loads {
        double thrust = 0.0, torque = 0.0, lift_thrust = 0.0, lift_torque = 0.0;
    };
    auto loads = [&](double t, double xx, double cc, const InducedRow& row, const section_model::SectionPolar& p) {
        const double gamma = sines(t).dot(a);
        const double ua = row.axial.dot(a), us = row.swirl.dot(a);
        const double wa = lam + ua, wt = xx - us;
        const double w = std::hypot(wa, wt), phi_i = std::atan2(wa, wt);
        const double cd = p.cd(4.0 * gamma / (w * cc));
        const double drag = 0.125 * PI * PI * w * w * cc * cd;
        const double lift = 0.5 * PI * PI * w * gamma;
        return Loads{blades * (lift * std::cos(phi_i) - drag * std::sin(phi_i)),
                     blades * 0.5 * xx * (lift * std::sin(phi_i) + drag * std::cos(phi_i)),
                     blades * lift * std::cos(phi_i), blades * 0.5 * xx * lift * std::sin(phi_i)};
    };
    out.induced_rad.resize(n);
    out.circulation_star.resize(n);
    out.local_cl.resize(n);
    out.thrust_density.resize(n);
    out.torque_density.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const InducedRow& row = rows[static_cast<size_t>(i)];
        out.circulation_star[i] = sines(theta[i]).dot(a);
        out.local_cl[i] = 4.0 * out.circulation_star[i] / (w0[i] * c[i]);
        out.induced_rad[i] = (row.axial.dot(a) * std::cos(phi[i]) + row.swirl.dot(a) * std::sin(phi[i])) / w0[i];
        const Loads at = loads(theta[i], x[i], c[i], row, polar[static_cast<size_t>(i)]);
        out.thrust_density[i] = at.thrust;
        out.torque_density[i] = at.torque;
    }
    const int points = LOAD_POINTS_PER_TERM * terms;
    double ct = 0.0, cq = 0.0, ct_lift = 0.0, cq_lift = 0.0;
    for (int k = 0; k < points; ++k) {
        const double t = (k + 0.5) * PI / points;
        const double xx = blade.x_of(t), cc = blade.chord(xx);
        const InducedRow row = induced_row(blade, blades, terms, t, advance);
        const section_model::SectionPolar p = section(xx, tip_reynolds * std::hypot(lam, xx) * cc);
        const Loads d = loads(t, xx, cc, row, p);
        const double dx = blade.half() * std::sin(t) * PI / points;
        ct += d.thrust * dx;
        cq += d.torque * dx;
        ct_lift += d.lift_thrust * dx;
        cq_lift += d.lift_torque * dx;
    }
    out.thrust_coefficient = ct;
    out.torque_coefficient = cq;
    // A blade that gives no thrust has no propulsive efficiency: between the
    // advance ratios of zero thrust and of zero torque it brakes, taking
    // torque for a drag, and J C_T / (2 pi C_Q) there runs from 0 to minus
    // infinity as the torque falls to nothing.
    out.efficiency = cq > 1e-12 && ct > 0.0 ? advance_ratio * ct / (2.0 * PI * cq) : 0.0;
    // No propeller gives its thrust for less power than the actuator disc: a
    // solution whose lift does (sections held at their lift limits while the
    // induced angle grows past the linear theory, as a static propeller's do)
    // is past the range of the method, however well its iteration settled.
    // So is one whose forces with the drag do (a stream through a blade
    // turning far too slowly for it, J in the hundreds, sections far past
    // their stall).
    if (!std::isfinite(ct) || !std::isfinite(cq)) {
        out.convergence.mark_diverged(LOADS_NOT_FINITE);
    } else if (std::abs(ct_lift) > ZERO_LOAD_CT &&
               (propeller::below_actuator_disc(ct_lift, 2.0 * PI * cq_lift, advance_ratio, 1.0, PI / 4.0) ||
                propeller::below_actuator_disc(ct, 2.0 * PI * cq, advance_ratio, 1.0, PI / 4.0))) {
        // A blade at its zero-lift advance ratio carries only rounding noise,
        // whose power falls either side of the bound: no load, no test.
        out.convergence.mark_not_converged(propeller::BELOW_ACTUATOR_DISC);
    } else if (reversed) {
        out.convergence.mark_not_converged(reversed_stalled && !reversed_attached ? FLOW_REVERSED_AT_STALL
                                                                                : FLOW_REVERSED);
    }
    return out;
}

}  // namespace

std::pair<double, double> detail::helix_induction(int blades, double xc, double xv, double h) {
    const Velocity v = helices(blades, xc, xv, h);
    return {v.axial, v.swirl};
}

MoriyaResult solve_moriya_distribution(const VectorXd& rr, const VectorXd& chord_ratio, const VectorXd& beta_rad,
                                       double advance_ratio, double root_rr, int blade_count,
                                       const section_model::SectionAt& section, double tip_reynolds) {
    check_stations(rr, chord_ratio, beta_rad, root_rr);
    Blade blade;
    blade.root = root_rr;
    blade.chord = [rr, chord_ratio](double at) { return interp(at, rr, chord_ratio); };
    blade.beta = [rr, beta_rad](double at) { return interp(at, rr, beta_rad); };
    return solve(blade, rr, advance_ratio, blade_count, section, tip_reynolds);
}

VectorXd blade_points(int n, double root_rr) {
    const double xr = std::clamp(root_rr, 0.03, 0.85);
    VectorXd x(n);
    for (int k = 1; k <= n; ++k) x[k - 1] = xr + (1.0 - xr) * (1.0 - std::cos(k * PI / (n + 1))) / 2.0;
    return x;
}

MoriyaResult analyze_spec(const geometry::PropellerSpec& spec, double velocity, double rpm, double rho,
                          const section_model::SectionAt& section, int stations) {
    // A density or a rotational speed that is no positive number, or a speed
    // that is no number or negative, would come back as thrust and power of
    // NaN, zero or the wrong sign, the helices' iteration settled all the same.
    const auto finite = [](double value) { return std::isfinite(value); };
    if (!(finite(velocity) && velocity >= 0.0) || !(finite(rpm) && rpm > 0.0) || !(finite(rho) && rho > 0.0)) {
        throw InvalidValue(INVALID_CONDITION);
    }
    if (auto problem = geometry::propeller_problem(spec)) throw InvalidValue(*problem);
    const int n = std::max(4, std::min(stations, 24));
    const double radius = std::max(spec.radius_mm() * geometry::MM, 1e-5);
    const double blade_root = geometry::blade_root_radius_m(spec) / radius;
    const double xr = std::min(std::max(blade_root, 0.03), 0.85);
    // The stations take the blade's chord and angle at their own radius: the
    // parameter s runs from the blade's own root. Taken from the clamped root,
    // a blade that begins inside 0.03 R was squeezed out to it, each station
    // given the blade angle of a smaller radius (the 10x5 on no hub came back
    // with 7 % more thrust than its blade gives). A root past 0.85 R keeps the
    // blade spread over the stations from 0.85 R.
    const double x0 = std::min(blade_root, xr);
    const double span = std::max(1.0 - x0, 1e-9);
    const double diameter = 2.0 * radius;
    const double rev = std::max(rpm / 60.0, 1e-9);
    const double j = velocity / (rev * diameter);

    // The blade parameter s = (x - x_0) / (1 - x_0) of the blade's root.
    Blade blade;
    blade.root = xr;
    blade.chord = [&spec, radius, x0, span](double at) {
        return geometry::blade_stations(spec, std::clamp((at - x0) / span, 0.0, 1.0)).chord / radius;
    };
    blade.beta = [&spec, x0, span](double at) {
        return geometry::blade_stations(spec, std::clamp((at - x0) / span, 0.0, 1.0)).beta;
    };
    const VectorXd x = blade_points(n, xr);
    VectorXd chord(n);
    for (int i = 0; i < n; ++i) chord[i] = blade.chord(x[i]);
    if (!(chord.array() > 0.0).all()) throw InvalidValue("コード長は正の値が必要です");
    const double tip_reynolds = 2.0 * PI * rev * radius * radius / AIR_NU;
    MoriyaResult out = solve(blade, x, j, std::max(1, spec.n_blades), section, tip_reynolds);
    out.thrust_n = out.thrust_coefficient * rho * rev * rev * std::pow(diameter, 4);
    out.torque_nm = out.torque_coefficient * rho * rev * rev * std::pow(diameter, 5);
    out.power_w = 2.0 * PI * rev * out.torque_nm;
    return out;
}

MoriyaResult analyze_spec(const geometry::PropellerSpec& spec, double velocity, double rpm, double rho,
                          double lift_slope_factor, double zero_lift_deg, double cd0, int stations) {
    // A section that is no number gives thrust and power of NaN or infinity
    // however well the helices settle; a negative drag, a blade that takes
    // less power than its lift needs.
    if (!(std::isfinite(lift_slope_factor) && lift_slope_factor > 0.0)) throw InvalidValue(INVALID_LIFT_SLOPE);
    if (!std::isfinite(zero_lift_deg)) throw InvalidValue(INVALID_ZERO_LIFT);
    if (!(std::isfinite(cd0) && cd0 >= 0.0)) throw InvalidValue(INVALID_DRAG);
    section_model::SectionPolar polar;
    polar.lift_slope = 2.0 * PI * std::max(lift_slope_factor, 1e-6);
    polar.zero_lift = zero_lift_deg * PI / 180.0;
    polar.cd_min = cd0;
    return analyze_spec(spec, velocity, rpm, rho, section_model::uniform(polar), stations);
}

std::vector<std::optional<MoriyaResult>> performance_curve(const geometry::PropellerSpec& spec, double velocity,
                                                           const std::vector<double>& rpm_values, double rho,
                                                           double lift_slope_factor, double zero_lift_deg,
                                                           double cd0, int stations) {
    std::vector<std::optional<MoriyaResult>> out;
    out.reserve(rpm_values.size());
    for (double rpm : rpm_values) {
        try {
            MoriyaResult r = analyze_spec(spec, velocity, rpm, rho, lift_slope_factor, zero_lift_deg, cd0, stations);
            const bool usable = r.convergence.converged() && std::isfinite(r.thrust_n) && std::isfinite(r.power_w) &&
                                std::isfinite(r.efficiency);
            out.push_back(usable ? std::optional<MoriyaResult>(std::move(r)) : std::nullopt);
        } catch (const InvalidValue&) {
            out.push_back(std::nullopt);
        }
    }
    return out;
}

double ideal_efficiency(double thrust_coefficient, double advance_ratio) {
    if (thrust_coefficient <= 0.0) return 1.0;
    if (advance_ratio <= 0.0) return 0.0;
    return 2.0 / (1.0 + std::sqrt(1.0 + 8.0 * thrust_coefficient / (PI * advance_ratio * advance_ratio)));
}

void register_quick_engine() {
    namespace pa = propeller_analysis;
    pa::register_quick_engine("moriya", [](const geometry::PropellerSpec& spec, const pa::Conditions& settings,
                                           const pa::DesignCondition&, const pa::Progress&) {
        const MoriyaResult m =
            analyze_spec(spec, settings.velocity, settings.rpm, settings.rho, section_model::blade_section(spec), 10);
        if (!m.convergence.converged()) throw InvalidValue("守屋解: " + m.convergence.message());
        const double radius = std::max(spec.radius_mm() * geometry::MM, 1e-5);
        pa::QuickResult q;
        q.method = "守屋解（プロペラ揚力線理論）";
        q.thrust = m.thrust_n;
        q.power = m.power_w;
        q.efficiency = pa::propulsive_efficiency(m.thrust_n, settings.velocity, m.power_w);
        q.note = pa::propulsion_note(m.thrust_n, m.power_w);
        q.r = m.rr * radius;
        // The dock plots every method's circulation in m²/s: Γ = Γ* 2ΩR².
        // Γ* itself on that axis reads 2ΩR² times too small (23.6 times for
        // the default blade at 7000 rpm).
        const double omega = 2.0 * PI * settings.rpm / 60.0;
        q.gamma = m.circulation_star * (2.0 * omega * radius * radius);
        q.chord = m.chord_ratio * radius;
        q.reynolds = VectorXd::Zero(m.rr.size());
        return q;
    });
}

}  // namespace halvane::moriya
