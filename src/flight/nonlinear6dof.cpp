#include "flight/nonlinear6dof.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include <Eigen/Eigenvalues>

#include "aircraft/aircraft_spec.h"
#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/numeric.h"

namespace halvane::flight {

namespace {

constexpr double PI = std::numbers::pi;
constexpr int MAX_PASSES = 30;
constexpr double TOLERANCE_RAD = 1e-4;
constexpr double RELAXATION = 0.25;
// r(1 + λmax) up to which RELAXATION serves: a fastest mode that changes
// sign each pass by at most 0.8 of itself.
constexpr double LARGEST_OVERSHOOT = 1.8;
constexpr double AILERON_DEG = 8.0;
constexpr double AILERON_ETA = 0.62;

// Moore-Penrose pseudo-inverse: the minimum-norm least-squares solution for
// every column of the identity; singular values not above `cutoff` times the
// largest count as zero.
Eigen::MatrixXd pseudo_inverse(const Eigen::MatrixXd& a, double cutoff) {
    return least_squares(a, Eigen::MatrixXd::Identity(a.rows(), a.rows()), cutoff).x;
}

// interp() of two tables on one abscissa at once, the bracket found once for
// both: the same ends held, the same NaN passed through and the same
// arithmetic, so each value is the one interp() gives.
std::pair<double, double> interp_two(double x, const Eigen::VectorXd& xp, const Eigen::VectorXd& f,
                                     const Eigen::VectorXd& g) {
    const Eigen::Index n = xp.size();
    if (std::isnan(x)) return {x, x};
    if (x < xp[0]) return {f[0], g[0]};
    if (x >= xp[n - 1]) return {f[n - 1], g[n - 1]};
    // Last j with xp[j] <= x: the right-most bracket when abscissae repeat.
    const double* begin = xp.data();
    const Eigen::Index j = static_cast<Eigen::Index>(std::upper_bound(begin, begin + n, x) - begin) - 1;
    const double dx = xp[j + 1] - xp[j];
    const double t = x - xp[j];
    return {(f[j + 1] - f[j]) / dx * t + f[j], (g[j + 1] - g[j]) / dx * t + g[j]};
}

}  // namespace

// ----------------------------------------------------------- strip wing

DovuzeradoduWingModel::DovuzeradoduWingModel(const aircraft::AircraftSpec& airframe, std::vector<StripSection> list,
                                             int requested)
    : cases(std::move(list)) {
    if (cases.empty()) throw InvalidValue("主翼の断面ケースがありません");
    strips = std::max(12, requested);
    const int n = strips;
    const double semispan = std::max(airframe.span_m * 0.5, 1e-6);
    const VectorXd theta_edges = linspace(0.0, PI, n + 1);
    eta_boundaries = -theta_edges.array().cos();
    eta = 0.5 * (eta_boundaries.head(n) + eta_boundaries.tail(n));
    y_boundaries = eta_boundaries * semispan;
    y = eta * semispan;
    dy = y_boundaries.tail(n) - y_boundaries.head(n);
    chord.resize(n);
    twist_rad.resize(n);
    for (int i = 0; i < n; ++i) {
        chord[i] = std::max(airframe.chord_at(std::abs(eta[i])), 0.01);
        twist_rad[i] = (airframe.twist_deg * std::abs(eta[i])) * D2R;
    }

    // Panels, and the airfoil transition outboard of each panel junction.
    const double blend = std::max(airframe.airfoil_blend_m / semispan, 0.0);
    _case_index.resize(n);
    _blend_previous.setConstant(n, -1);
    _blend_factor.setOnes(n);
    const int last_case = static_cast<int>(cases.size()) - 1;
    for (int i = 0; i < n; ++i) {
        const double position = std::abs(eta[i]);
        int k = last_case;
        for (int c = 0; c <= last_case; ++c) {
            if (position <= cases[static_cast<size_t>(c)].eta_end) {
                k = c;
                break;
            }
        }
        _case_index[i] = k;
        if (k > 0 && blend > 0.0) {
            const StripSection& own = cases[static_cast<size_t>(k)];
            const double width = std::min(blend, std::max(own.eta_end - own.eta_start, 1e-9));
            if (position < own.eta_start + width) {
                _blend_previous[i] = k - 1;
                _blend_factor[i] = std::clamp((position - own.eta_start) / width, 0.0, 1.0);
            }
        }
    }

    area = std::max(airframe.wing_area(), 1e-6);
    span = std::max(airframe.span_m, 1e-6);
    mac = area / span;

    // Fourier basis over all harmonics, odd and even, so that loadings that
    // are not symmetric (roll, aileron) are represented.
    const int m = std::min(14, n - 2);
    _harmonics = linspace(1.0, m, m);
    _theta = (-eta).array().max(-1.0).min(1.0).acos();
    _sine.resize(n, m);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) _sine(i, j) = std::sin(_theta[i] * _harmonics[j]);
    }
    _sine_inverse = pseudo_inverse(_sine, 1e-8);
    _sin_theta = _theta.array().sin().max(1e-5);

    // The passes below move every strip angle by the relaxation factor r
    // towards geometric − induced: on attached sections a mode of the
    // induced angle's response (per radian of the strip angles, at the
    // thin-airfoil slope 2π) with eigenvalue λ changes by 1 − r(1 + λ) each
    // pass, and grows once r(1 + λ) passes 2 (an untapered wing at 28
    // strips: λ 8.7 at r = 0.25, its tip strips swinging between the ±25°
    // limits of the induced angle call after call, never converged). The
    // factor stays 0.25 while r(1 + λmax) ≤ LARGEST_OVERSHOOT; beyond, it is
    // 2/(2 + λmax), which damps the fastest and the slowest modes alike.
    const Eigen::MatrixXd response =
        (_sine * _harmonics.asDiagonal() * _sine_inverse * chord.asDiagonal()).array().colwise() *
        (2.0 * PI / (4.0 * span) / _sin_theta.array());
    const double largest = Eigen::EigenSolver<Eigen::MatrixXd>(response, false).eigenvalues().cwiseAbs().maxCoeff();
    _relaxation = RELAXATION * (1.0 + largest) <= LARGEST_OVERSHOOT ? RELAXATION : 2.0 / (2.0 + largest);

    _stall_deg.resize(n);
    for (int i = 0; i < n; ++i) {
        try {
            _stall_deg[i] = _strip_stall_alpha_deg(i);
        } catch (const InvalidValue&) {
            _stall_deg[i] = std::numeric_limits<double>::quiet_NaN();  // evaluate refuses the strip
        }
    }

    last_effective_alpha_deg.setZero(n);
    last_cl.setZero(n);
    last_cd.setZero(n);
    last_gamma.setZero(n);
}

const StripPolar& DovuzeradoduWingModel::polar_of(int case_index) const {
    const StripSection& c = cases[static_cast<size_t>(case_index)];
    if (!c.polar || c.polar->alpha_deg.size() == 0 || c.polar->cl.size() != c.polar->alpha_deg.size() ||
        c.polar->cd.size() != c.polar->alpha_deg.size()) {
        throw InvalidValue("主翼パネル" + std::to_string(case_index + 1) + "の断面ポーラが準備されていません");
    }
    return *c.polar;
}

std::pair<Eigen::VectorXd, Eigen::VectorXd> DovuzeradoduWingModel::_coefficients(
    const Eigen::VectorXd& alpha_deg) const {
    const Eigen::Index n = alpha_deg.size();
    Eigen::VectorXd cl(n), cd(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const StripPolar& own = polar_of(_case_index[i]);
        std::tie(cl[i], cd[i]) = interp_two(alpha_deg[i], own.alpha_deg, own.cl, own.cd);
        if (_blend_previous[i] >= 0) {
            const StripPolar& previous = polar_of(_blend_previous[i]);
            const auto [previous_cl, previous_cd] =
                interp_two(alpha_deg[i], previous.alpha_deg, previous.cl, previous.cd);
            const double f = _blend_factor[i];
            cl[i] = (1 - f) * previous_cl + f * cl[i];
            cd[i] = (1 - f) * previous_cd + f * cd[i];
        }
    }
    return {cl, cd};
}

double DovuzeradoduWingModel::_strip_stall_alpha_deg(Eigen::Index i) const {
    const StripPolar& own = polar_of(_case_index[i]);
    const StripPolar* previous = _blend_previous[i] >= 0 ? &polar_of(_blend_previous[i]) : nullptr;
    const double f = _blend_factor[i];
    // A blend of two piecewise-linear curves is piecewise linear with its
    // corners among theirs: its greatest value lies at one of their angles.
    std::vector<double> angles(own.alpha_deg.data(), own.alpha_deg.data() + own.alpha_deg.size());
    if (previous)
        angles.insert(angles.end(), previous->alpha_deg.data(), previous->alpha_deg.data() + previous->alpha_deg.size());
    std::sort(angles.begin(), angles.end());
    double best = -std::numeric_limits<double>::infinity();
    double at = std::numeric_limits<double>::quiet_NaN();
    for (const double a : angles) {
        if (!std::isfinite(a)) continue;
        double c = interp_two(a, own.alpha_deg, own.cl, own.cd).first;
        if (previous) c = (1 - f) * interp_two(a, previous->alpha_deg, previous->cl, previous->cd).first + f * c;
        if (std::isfinite(c) && c > best) {
            best = c;
            at = a;
        }
    }
    return at;
}

Eigen::VectorXd DovuzeradoduWingModel::_induced_angle(const Eigen::VectorXd& gamma, double speed) const {
    const Eigen::VectorXd a = _sine_inverse * (gamma / (2.0 * span * std::max(speed, 0.5)));
    const Eigen::VectorXd numerator = _sine * _harmonics.cwiseProduct(a);
    return numerator.array() / _sin_theta.array();
}

StripWingLoads DovuzeradoduWingModel::evaluate(double u_air, double w_air, double roll_rate, double aileron,
                                               double rho) {
    const Eigen::Index n = strips;
    const double speed = std::max(std::sqrt(u_air * u_air + w_air * w_air), 0.5);
    const double forward = std::max(u_air, 1e-6);
    Eigen::VectorXd geometric(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        geometric[i] = std::atan2(w_air + roll_rate * y[i], forward) + incidence_rad + twist_rad[i];
        if (std::abs(eta[i]) >= AILERON_ETA) {
            const double side = eta[i] > 0.0 ? 1.0 : (eta[i] < 0.0 ? -1.0 : 0.0);
            geometric[i] += side * aileron * AILERON_DEG * D2R;
        }
    }
    Eigen::VectorXd effective = _warm ? Eigen::VectorXd((_previous_effective + geometric) - _previous_geometric)
                                      : geometric;

    const double limit = 25.0 * D2R;
    Eigen::VectorXd induced = Eigen::VectorXd::Zero(n);
    Eigen::VectorXd cl, cd;
    double max_error = 0.0;
    int iterations = MAX_PASSES;
    bool converged = false;
    for (int k = 1; k <= MAX_PASSES; ++k) {
        std::tie(cl, cd) = _coefficients(effective * R2D);
        const Eigen::VectorXd gamma = 0.5 * speed * chord.cwiseProduct(cl);
        const Eigen::VectorXd new_induced = _induced_angle(gamma, speed).cwiseMax(-limit).cwiseMin(limit);
        const Eigen::VectorXd target = geometric - new_induced;
        max_error = (target - effective).cwiseAbs().maxCoeff();
        effective = (1.0 - _relaxation) * effective + _relaxation * target;
        induced = new_induced;
        if (max_error < TOLERANCE_RAD) {
            iterations = k;
            converged = true;
            break;
        }
    }

    std::tie(cl, cd) = _coefficients(effective * R2D);
    const Eigen::VectorXd gamma = 0.5 * speed * chord.cwiseProduct(cl);
    const double q = 0.5 * rho * speed * speed;
    const Eigen::VectorXd strip_area = chord.cwiseProduct(dy);
    const Eigen::VectorXd lift = q * strip_area.cwiseProduct(cl);
    const Eigen::VectorXd profile = q * strip_area.cwiseProduct(cd.cwiseMax(0.0));
    const Eigen::VectorXd induced_drag = lift.array() * induced.cwiseMax(-0.7).cwiseMin(0.7).array().tan();
    const Eigen::VectorXd drag = profile + induced_drag;

    last_effective_alpha_deg = effective * R2D;
    last_cl = cl;
    last_cd = cd;
    last_gamma = gamma;
    _previous_geometric = geometric;
    _previous_effective = effective;
    _warm = true;

    StripWingLoads out;
    out.lift = lift.sum();
    out.drag = std::max(drag.sum(), 0.0);
    out.roll_moment = y.dot(lift);
    out.cl = lift.sum() / (q * area);
    out.cd = std::max(drag.sum() / (q * area), 0.0);
    out.effective_alpha_deg = last_effective_alpha_deg.dot(strip_area) / std::max(strip_area.sum(), 1e-9);
    out.iterations = iterations;
    out.converged = converged;
    out.max_error_deg = max_error * R2D;
    out.section_cl_min = cl.minCoeff();
    out.section_cl_max = cl.maxCoeff();
    // The wing's lift maximum comes as the first strip reaches its section's.
    double margin = std::numeric_limits<double>::infinity();
    for (Eigen::Index i = 0; i < n; ++i) {
        const double m = _stall_deg[i] - last_effective_alpha_deg[i];
        if (std::isfinite(m)) margin = std::min(margin, m);
    }
    out.stall_margin_deg = std::isfinite(margin) ? margin : std::numeric_limits<double>::quiet_NaN();
    last_stall_alpha_deg = out.effective_alpha_deg + out.stall_margin_deg;
    return out;
}

// ------------------------------------------------------- the 6-DOF state

Nonlinear6DOFState::Nonlinear6DOFState(const Zephrim6DOFParams& p, const aircraft::AircraftSpec& airframe,
                                       std::vector<StripSection> list, double heading_rad)
    : Zephrim6DOFState(p, heading_rad), wing_model(airframe, std::move(list)) {
    wing_model.incidence_rad = p.longitudinal.wsetang * D2R;
}

// The strip wing raises the angle of attack of its y > 0 side for a positive
// aileron; a positive aileron command rolls the aircraft to the right, so the
// wing gets the command mirrored.
StripWingLoads Nonlinear6DOFState::evaluate_wing(double u, double w, double p) {
    return wing_model.evaluate(u, w, p, -aileron, params.longitudinal.rho);
}

double Nonlinear6DOFState::_downwash_wing_cl(const Eigen::Vector3d& air_velocity) {
    return evaluate_wing(air_velocity[0], air_velocity[2], rates[0]).cl;
}

BodyLoads Nonlinear6DOFState::_forces_and_moments(const StateVector13& state, const Eigen::Vector3d& wind_ned,
                                                  double thrust, double delayed_downwash) {
    const Zephrim6DOFParams& pr = params;
    const ZephrimParams& lg = pr.longitudinal;
    const Eigen::Vector3d velocity = state.segment<3>(3);
    const Eigen::Matrix3d rotation = quat_matrix(Eigen::Quaterniond(state[6], state[7], state[8], state[9]));
    const double p = state[10], q = state[11], r = state[12];
    const Eigen::Vector3d air = velocity - rotation.transpose() * wind_ned;
    const double u = air[0], v = air[1], w = air[2];
    const double speed = std::max(air.norm(), 0.5);
    const double alpha = std::atan2(w, std::max(u, 1e-6));
    const double beta = std::asin(clip(v / speed, -1.0, 1.0));

    const StripWingLoads wing = evaluate_wing(u, w, p);
    const TailForces tail = tail_forces(lg, u, w, q, alpha, tail_angle_deg, delayed_downwash);

    const double dynamic = 0.5 * lg.rho * speed * speed;
    const double s = lg.warea();
    const double b = lg.wspan;
    const double p_hat = p * b / (2 * speed);
    const double r_hat = r * b / (2 * speed);
    const double cy = pr.cy_beta * beta + pr.cy_rudder * rudder;
    // The strip wing damps the roll and takes the aileron itself (its roll
    // damping is the lifting line's, -0.62 per unit p-hat on an elliptic
    // wing of aspect ratio 15); the airframe's whole-aircraft cl_p would
    // count the wing's share twice, and the tail's share is about its
    // S b^2 ratio to the wing's, one per cent.
    const double cl = pr.cl_beta * beta + pr.cl_r * r_hat + pr.cl_rudder * rudder;
    const double cn = pr.cn_beta * beta + pr.cn_p * p_hat + pr.cn_r * r_hat + pr.cn_aileron * aileron +
                      pr.cn_rudder * rudder;

    // The fuselage and boom drag that the linear wing carries as its cdpara.
    const double wing_drag = wing.drag + lg.rho * (u * u + w * w) * s / 2 * lg.cdpara;
    const double lift = wing.lift + tail.lift;
    const double drag = wing_drag + tail.drag + dynamic * s * pr.beta_drag * beta * beta;
    const double sa = std::sin(alpha), ca = std::cos(alpha);
    const Eigen::Vector3d force(thrust + lift * sa - drag * ca, dynamic * s * cy, -lift * ca - drag * sa);

    const double pitch = (wing.lift * ca + wing_drag * sa) * (lg.lhg - lg.lhnw()) + lg.wcmac * dynamic * s * lg.wchord +
                         tail.lift * lg.lt();
    // Lift on the y > 0 strips rolls the aircraft toward -y: the body rolling
    // moment of the strip lifts is minus the sum of y * lift.
    const double roll = -wing.roll_moment + dynamic * s * b * cl;
    const double yaw = dynamic * s * b * cn;
    const Eigen::Vector3d moment = Eigen::Vector3d(roll, pitch, yaw) + external_moment_body;

    Diagnostics telemetry{{"alpha_deg", alpha * R2D},
                          {"beta_deg", beta * R2D},
                          {"wing_alpha_deg", wing.effective_alpha_deg},
                          {"wing_cl", wing.cl},
                          {"wing_cd", wing.cd},
                          {"tail_alpha_deg", tail.alpha_deg},
                          {"tail_cl", tail.lift_coefficient},
                          {"roll_rate_deg_s", p * R2D},
                          {"pitch_rate_deg_s", q * R2D},
                          {"yaw_rate_deg_s", r * R2D},
                          {"airspeed", speed},
                          {"nonlinear_iterations", wing.iterations},
                          {"nonlinear_converged", wing.converged},
                          {"nonlinear_error_deg", wing.max_error_deg},
                          {"section_cl_min", wing.section_cl_min},
                          {"section_cl_max", wing.section_cl_max}};
    return {force, moment, telemetry, lift};
}

}  // namespace halvane::flight
