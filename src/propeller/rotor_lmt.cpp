#include "propeller/rotor_lmt.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "common/eigen_values.h"
#include "common/errors.h"

namespace halvane::rotor_lmt {

namespace {

constexpr double PI = std::numbers::pi;

VectorXd spread(const VectorXd& values, Eigen::Index n, const char* what) {
    if (values.size() == 1) return VectorXd::Constant(n, values[0]);
    if (values.size() == n) return values;
    throw InvalidValue(std::string(what) + " must have 1 or " + std::to_string(n) + " values");
}

// The integral over the blade of a quantity given at the element midpoints:
// each element carries its midpoint's value over its whole width, root
// cut-out to tip. (A trapezoidal sum between the first and the last
// midpoint leaves out the half elements at either end: at 20 elements a
// profile power some 8 % and a thrust some 4 % short.)
double over_elements(const VectorXd& y, const VectorXd& boundaries, double radius) {
    double sum = 0.0;
    for (Eigen::Index i = 0; i < y.size(); ++i) sum += y[i] * (boundaries[i + 1] - boundaries[i]) * radius;
    return sum;
}

}  // namespace

VectorXd RadialInput::at(const VectorXd& x) const { return spread(_f(x), x.size(), "radial input"); }

RotorGeometry::RotorGeometry(double radius, int blades, double omega, RadialInput chord, RadialInput pitch,
                             RadialInput lift_curve_slope, double root_cutout, int divisions, double density,
                             RadialInput profile_drag, RadialInput lift_limit, RadialInput lift_floor)
    : radius(radius),
      blades(blades),
      omega(omega),
      chord(std::move(chord)),
      pitch(std::move(pitch)),
      lift_curve_slope(std::move(lift_curve_slope)),
      root_cutout(root_cutout),
      divisions(divisions),
      density(density),
      profile_drag(std::move(profile_drag)),
      lift_limit(std::move(lift_limit)),
      lift_floor(std::move(lift_floor)) {
    // An infinite radius, speed or density comes back as thrust and torque of
    // NaN or infinity: positive means a positive finite number here.
    const auto positive = [](double v) { return v > 0.0 && std::isfinite(v); };
    if (!positive(radius) || blades < 1 || !positive(omega))
        throw InvalidValue("radius, blades and omega must be positive");
    if (!(root_cutout >= 0.0 && root_cutout < 1.0)) throw InvalidValue("root_cutout must be in [0,1)");
    if (divisions < 2 || !positive(density)) throw InvalidValue("divisions >= 2 and positive density required");
}

Json HoverResult::as_dict() const {
    Json out = Json::object();
    out["x"] = to_vector(x);
    out["lift_per_span"] = to_vector(lift_per_span);
    out["self_downwash"] = to_vector(self_downwash);
    out["prior_wake"] = to_vector(prior_wake);
    out["thrust"] = thrust;
    out["torque"] = torque;
    out["profile_torque"] = profile_torque;
    out["thrust_coefficient"] = thrust_coefficient;
    out["power_coefficient"] = power_coefficient;
    out["iterations"] = iterations;
    out["converged"] = converged;
    return out;
}

RotorLMT::RotorLMT(RotorGeometry geometry) : _geometry(std::move(geometry)) {
    const int n = _geometry.divisions;
    const double x0 = _geometry.root_cutout;
    const double h = (1.0 - x0) / n;
    _boundaries.resize(n + 1);
    for (int i = 0; i <= n; ++i) _boundaries[i] = x0 + i * h;
    _boundaries[n] = 1.0;
    _x = (_boundaries.head(n) + _boundaries.tail(n)) / 2.0;
    _x_start = _boundaries.head(n);
    _basis_span = _geometry.radius * (1.0 - _x_start.array()).matrix();
}

Eigen::MatrixXd RotorLMT::basis_shape() const {
    const Eigen::Index n = _x.size();
    Eigen::MatrixXd s = Eigen::MatrixXd::Zero(n, n);
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index k = 0; k < n; ++k) {
            const double eta = (2.0 * _x[i] - 1.0 - _x_start[k]) / (1.0 - _x_start[k]);
            if (std::abs(eta) <= 1.0) s(i, k) = std::sqrt(std::max(0.0, 1.0 - eta * eta));
        }
    }
    return s;
}

BladeSolution RotorLMT::solve_blade(double azimuth, double forward_speed, double shaft_angle,
                                    const VectorXd& prior_wake, const std::optional<VectorXd>& normal_velocity) const {
    const Eigen::Index n = _x.size();
    const RotorGeometry& g = _geometry;
    const VectorXd u = (forward_speed * std::sin(azimuth) + g.omega * g.radius * _x.array()).matrix();
    const VectorXd w = spread(prior_wake, n, "prior_wake");
    const VectorXd vn = normal_velocity ? spread(*normal_velocity, n, "normal_velocity")
                                        : VectorXd::Constant(n, forward_speed * std::sin(shaft_angle));
    const VectorXd c = g.chord.at(_x);
    const VectorXd theta = g.pitch.at(_x);
    VectorXd a = g.lift_curve_slope.at(_x);
    if ((c.array() <= 0.0).any() || (a.array() < 0.0).any())
        throw InvalidValue("chord positive and lift-curve slope non-negative required");
    for (Eigen::Index j = 0; j < n; ++j)
        if (u[j] <= 0.0) a[j] = 0.0;

    const Eigen::MatrixXd s = basis_shape();
    const VectorXd& span = _basis_span;
    const VectorXd cl_max = g.lift_limit.at(_x);
    const VectorXd cl_min = g.lift_floor.at(_x);
    // A limit that is no number would hold nothing (no lift compares with
    // it), and crossed limits hold a section at two lifts.
    if (cl_max.hasNaN() || cl_min.hasNaN()) throw InvalidValue(LIFT_LIMIT_NOT_A_NUMBER);
    if ((cl_min.array() > cl_max.array()).any()) throw InvalidValue(LIFT_LIMITS_CROSSED);
    // The lift coefficient a section past one of its limits holds; NaN
    // where it follows its angle.
    VectorXd held_cl = VectorXd::Constant(n, std::numeric_limits<double>::quiet_NaN());
    VectorXd dv = VectorXd::Zero(n);
    VectorXd residuals = VectorXd::Zero(n);
    for (Eigen::Index j = 0; j < n; ++j) {
        if (u[j] <= 0.0) continue;
        double known = 0.0, covered = 0.0;
        for (Eigen::Index k = 0; k < j; ++k) {
            known += dv[k];
            covered += 2.0 * span[k] * u[j] * s(j, k) * dv[k];
        }
        const double aero = 0.5 * u[j] * c[j] * a[j];
        const double rhs = 0.5 * u[j] * u[j] * c[j] * a[j] * theta[j] - aero * (vn[j] + w[j] + known) - covered;
        const double momentum = 2.0 * span[j] * u[j] * s(j, j);
        const double denominator = momentum + aero;
        dv[j] = denominator != 0.0 ? rhs / denominator : 0.0;
        double left = 0.5 * u[j] * u[j] * c[j] * a[j] * (theta[j] - (vn[j] + w[j] + known + dv[j]) / u[j]);
        // A section past its lift limit holds it: the momentum balances
        // the limit's lift.
        const double limit = 0.5 * u[j] * u[j] * c[j] * cl_max[j];
        const double floor = 0.5 * u[j] * u[j] * c[j] * cl_min[j];
        if (left > limit && momentum != 0.0) {
            dv[j] = (limit - covered) / momentum;
            left = limit;
            held_cl[j] = cl_max[j];
        } else if (left < floor && momentum != 0.0) {
            // So does one below its negative stall, pressed down.
            dv[j] = (floor - covered) / momentum;
            left = floor;
            held_cl[j] = cl_min[j];
        }
        const double right = covered + momentum * dv[j];
        residuals[j] = left - right;
    }

    BladeSolution out;
    out.azimuth = azimuth;
    out.x = _x;
    out.tangential_speed = u;
    out.delta_v = dv;
    out.self_downwash.resize(n);
    double running = 0.0;
    for (Eigen::Index j = 0; j < n; ++j) out.self_downwash[j] = running += dv[j];
    out.prior_wake = w;
    out.induced_angle.resize(n);
    out.lift_per_span.resize(n);
    for (Eigen::Index j = 0; j < n; ++j) {
        const double phi = u[j] != 0.0 ? (vn[j] + w[j] + out.self_downwash[j]) / u[j] : 0.0;
        out.induced_angle[j] = phi;
        out.lift_per_span[j] = 0.5 * g.density * u[j] * u[j] * c[j] *
                               (std::isnan(held_cl[j]) ? a[j] * (theta[j] - phi) : held_cl[j]);
    }
    const VectorXd r = _x * g.radius;
    const VectorXd cd = g.profile_drag.at(_x);
    // The drag acts along the air the section meets: where the retreating
    // blade sees it from the trailing edge (U < 0) the drag pushes the blade
    // round, a torque of the other sign.
    const VectorXd profile =
        (0.5 * g.density * u.array() * u.array().abs() * c.array() * cd.array() * r.array()).matrix();
    out.thrust_per_blade = over_elements(out.lift_per_span, _boundaries, g.radius);
    out.profile_torque_per_blade = over_elements(profile, _boundaries, g.radius);
    out.torque_per_blade =
        over_elements((out.lift_per_span.array() * out.induced_angle.array() * r.array()).matrix(), _boundaries,
                      g.radius) +
        out.profile_torque_per_blade;
    out.residual_norm = residuals.norm();
    return out;
}

VectorXd RotorLMT::tip_upwash(const VectorXd& x, const VectorXd& delta_v) const {
    const Eigen::Index n = _x.size();
    if (x.size() < 1 || (x.array() <= 1.0).any() || delta_v.size() != n)
        throw InvalidValue("x must be > 1 and delta_v must match divisions");
    VectorXd out = VectorXd::Zero(x.size());
    for (Eigen::Index m = 0; m < x.size(); ++m) {
        for (Eigen::Index k = 0; k < n; ++k) {
            const double numerator = 2.0 * x[m] - 1.0 - _x_start[k];
            const double denominator = 2.0 * std::sqrt((x[m] - 1.0) * (x[m] - _x_start[k]));
            out[m] += (1.0 - numerator / denominator) * delta_v[k];
        }
    }
    return out;
}

HoverResult RotorLMT::solve_hover(double decay_rate, double tolerance, int max_passages) const {
    if (!(decay_rate >= 0.0 && decay_rate < 1.0)) throw InvalidValue("decay_rate must be in [0,1)");
    if (max_passages < 1) throw std::logic_error("");
    const RotorGeometry& g = _geometry;
    const Eigen::Index n = _x.size();
    const VectorXd r = _x * g.radius;
    // The wake of the next passage: the decay rate's share of this one's,
    // and at least what the annulus's momentum needs for the lift of the B
    // blades that pass each element, T' = 4 pi rho r v |v| with v the whole
    // induced velocity, against the lift: down under an upward lift, up under
    // a downward one (a negative collective blows the air up through the
    // disc, and momentum theory holds with the flow reversed).
    int held = 0;
    auto next_wake = [&](const VectorXd& wake, const BladeSolution& pass) {
        VectorXd out(n);
        held = 0;
        for (Eigen::Index j = 0; j < n; ++j) {
            const double decayed = decay_rate * (wake[j] + pass.self_downwash[j]);
            const double lift = pass.lift_per_span[j];
            const double needed = std::sqrt(g.blades * std::abs(lift) / (4.0 * PI * g.density * r[j]));
            if (lift >= 0.0) {
                const double momentum = needed - pass.self_downwash[j];
                out[j] = std::max(decayed, momentum);
                if (momentum > decayed) ++held;
            } else {
                const double momentum = -needed - pass.self_downwash[j];
                out[j] = std::min(decayed, momentum);
                if (momentum < decayed) ++held;
            }
        }
        return out;
    };
    ConvergenceRecord record({max_passages, tolerance});
    VectorXd wake = VectorXd::Zero(n);
    // A wake held up by momentum moves part of the way, so that the lift it
    // lowers does not swing it back: half way, and at an element whose move
    // turns back on the one before without having shrunk to half of it, half
    // as far again each time. (The innermost element of a blade without a
    // root cut-out meets the air so slowly that its wake swung for ever
    // between lifting the element up and pressing it down.)
    constexpr double LEAST_SHARE = 1.0 / 1024.0;
    VectorXd share = VectorXd::Constant(n, 0.5), last_move = VectorXd::Zero(n);
    for (int passage = 1; passage <= max_passages; ++passage) {
        const BladeSolution pass = solve_blade(0.0, 0.0, 0.0, wake);
        VectorXd updated = next_wake(wake, pass);
        // The residual is the whole move the passage asks for, not the damped
        // share of it that is taken, so a short step never passes for a settled wake.
        const VectorXd move = updated - wake;
        // A move that is no number at one element is the march's residual:
        // the largest coefficient alone would pass over it.
        const double change =
            move.allFinite() ? move.cwiseAbs().maxCoeff() : std::numeric_limits<double>::quiet_NaN();
        if (held > 0) {
            for (Eigen::Index j = 0; j < n; ++j) {
                if (move[j] * last_move[j] < 0.0 && std::abs(move[j]) > 0.5 * std::abs(last_move[j]))
                    share[j] = std::max(0.5 * share[j], LEAST_SHARE);
            }
            last_move = move;
            updated = wake + share.cwiseProduct(move);
        }
        wake = updated;
        // A strict test: a zero tolerance never converges.
        if (record.add(change) && change < tolerance) break;
        if (record.state() == ConvergenceState::diverged) break;
    }
    const BladeSolution last = solve_blade(0.0, 0.0, 0.0, wake);
    next_wake(wake, last);
    // A settled wake beside thrust or torque that is no number (a section
    // drag that is none, which the wake never meets) is no solution.
    if (!std::isfinite(last.thrust_per_blade) || !std::isfinite(last.torque_per_blade) ||
        !last.lift_per_span.allFinite())
        record.mark_diverged(NOT_FINITE);
    HoverResult out;
    out.x = _x;
    out.lift_per_span = last.lift_per_span;
    out.self_downwash = last.self_downwash;
    out.prior_wake = wake;
    out.thrust = g.blades * last.thrust_per_blade;
    out.torque = g.blades * last.torque_per_blade;
    out.profile_torque = g.blades * last.profile_torque_per_blade;
    const double tip_speed = g.omega * g.radius;
    const double scale = g.density * PI * g.radius * g.radius * tip_speed * tip_speed;
    out.thrust_coefficient = out.thrust / scale;
    out.power_coefficient = out.torque * g.omega / (scale * tip_speed);
    out.converged = record.converged() && record.last_residual() < tolerance;
    out.iterations = record.iterations();
    out.convergence = std::move(record);
    out.momentum_held = held;
    return out;
}

double blade_passage_time(int blades, double omega) {
    if (blades < 1 || !(omega > 0.0)) throw InvalidValue("blades and omega must be positive");
    return 2.0 * PI / (blades * omega);
}

double equivalent_decay_rate(double c, int blades) {
    if (!(c >= 0.0 && c <= 1.0) || blades < 1) throw InvalidValue("c must be in [0,1] and blades positive");
    return std::pow(c, blades / 3.0);
}

double wake_skew_angle(double mu, double inflow_ratio) { return std::atan2(mu, inflow_ratio); }

double mean_hover_induced_velocity(double ct, double omega, double radius) {
    if (ct < 0.0 || !(omega > 0.0) || !(radius > 0.0))
        throw InvalidValue("ct must be non-negative; omega and radius positive");
    return omega * radius * std::sqrt(ct / 2.0);
}

}  // namespace halvane::rotor_lmt
