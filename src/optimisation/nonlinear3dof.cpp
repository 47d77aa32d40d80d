#include "optimisation/nonlinear3dof.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "common/eigen_values.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "common/runge_kutta.h"
#include "flight/engine_support.h"
#include "flight/flight_model.h"
#include "optimisation/multi_re_polar.h"

namespace halvane::optimisation {

using Eigen::ArrayXd;
using Eigen::VectorXd;

namespace {

// The share of the launch's energy height (plus its speed height) by which
// the glide's energy may exceed it before a step counts as diverged: well
// above what RK4 gains on a sane glide at the coarsest step the windows
// allow (about 1 %), far below the growth of a step that has lost the motion.
constexpr double ENERGY_GAIN_TOLERANCE = 0.05;

// What a stop of the glide, or of the search of its tail setting, says.
constexpr const char* STOPPED_TEXT = "非線形3DOFの計算を停止しました";

}  // namespace

double ground_effect_factor(double altitude_m, double span_m) {
    const double b = std::max(span_m, 1e-6);
    const double h = std::max(std::abs(altitude_m), 1e-4);
    const double x = 33.0 * std::pow(h / b, 1.5);
    return x / (1.0 + x);
}

ArrayXd local_dihedral_deg(const aircraft::AircraftSpec& airframe, const ArrayXd& eta_abs) {
    // A break at the root gives the outer angle to the whole half wing, as
    // the wing's loft and every lattice lay it out.
    return eta_abs.unaryExpr([&airframe](double eta) { return aircraft::dihedral_at(airframe, eta); });
}

GroundEffectWingModel::GroundEffectWingModel(const aircraft::AircraftSpec& airframe,
                                             std::vector<wing::SectionCase> list, int requested, double nu)
    : flight::DovuzeradoduWingModel(airframe, flight::strip_sections(list), requested),
      section_cases(std::move(list)),
      viscosity(nu) {
    dihedral_rad = (local_dihedral_deg(airframe, eta.array().abs()) * flight::D2R).matrix();
    cos_dihedral = dihedral_rad.array().cos().matrix();
    _multi_re = std::any_of(section_cases.begin(), section_cases.end(),
                            [](const wing::SectionCase& c) { return c.multi_re_polar != nullptr; });
}

std::pair<VectorXd, VectorXd> GroundEffectWingModel::_coefficients(const VectorXd& vertical_alpha_deg) const {
    // A strip on a panel raised by the dihedral meets the air in its own
    // normal plane, at cos Γ of the angle in the vertical plane.
    const VectorXd alpha_deg = vertical_alpha_deg.cwiseProduct(cos_dihedral);
    if (!_multi_re) return flight::DovuzeradoduWingModel::_coefficients(alpha_deg);
    const Eigen::Index n = alpha_deg.size();
    const ArrayXd re = (current_speed * chord.array() / std::max(viscosity, 1e-12)).max(1000.0);
    VectorXd cl = VectorXd::Zero(n);
    VectorXd cd = VectorXd::Zero(n);
    std::vector<Eigen::Index> owned;
    for (std::size_t k = 0; k < section_cases.size(); ++k) {
        const wing::SectionCase& c = section_cases[k];
        owned.clear();
        for (Eigen::Index i = 0; i < n; ++i)
            if (_case_index[i] == static_cast<int>(k)) owned.push_back(i);
        if (owned.empty()) continue;
        if (c.multi_re_polar) {
            for (const Eigen::Index i : owned) std::tie(cl[i], cd[i]) = c.multi_re_polar->coefficients_at(alpha_deg[i], re[i]);
            continue;
        }
        if (!c.polar || c.polar->alpha_deg.size() == 0) {
            throw InvalidValue("主翼パネル" + std::to_string(k + 1) + "の断面ポーラが準備されていません");
        }
        const auto m = static_cast<Eigen::Index>(owned.size());
        ArrayXd a(m);
        for (Eigen::Index j = 0; j < m; ++j) a[j] = alpha_deg[owned[static_cast<std::size_t>(j)]];
        const std::pair<ArrayXd, ArrayXd> values = c.polar->coefficients(a);
        for (Eigen::Index j = 0; j < m; ++j) {
            cl[owned[static_cast<std::size_t>(j)]] = values.first[j];
            cd[owned[static_cast<std::size_t>(j)]] = values.second[j];
        }
    }
    return {cl, cd};
}

VectorXd GroundEffectWingModel::_induced_angle(const VectorXd& gamma, double speed) const {
    // The strips lie on the projected span, and the circulation gives the
    // vertical lift per projected width (the panel is 1/cos Γ longer, its
    // force cos Γ off the vertical): the base's downwash is the vertical one.
    // In the vertical-plane angles of the iteration the normal plane's
    // cos Γ share of it counts as the whole, and lift times it is the induced
    // drag, so a V-wing keeps the induced drag of its projected span (Munk).
    return flight::DovuzeradoduWingModel::_induced_angle(gamma, speed) * ground_factor;
}

flight::StripWingLoads GroundEffectWingModel::evaluate(double u_air, double w_air, double roll_rate, double aileron,
                                                       double rho) {
    current_speed = std::max(std::hypot(u_air, w_air), 0.5);
    flight::StripWingLoads loads = flight::DovuzeradoduWingModel::evaluate(u_air, w_air, roll_rate, aileron, rho);
    // The strips' lift is already vertical; their profile drag acts on the
    // panel's own area, 1/cos Γ of the projected strip's.
    const double q = 0.5 * rho * current_speed * current_speed;
    const double longer = (q * (chord.array() * dy.array()).abs() * last_cd.array().max(0.0) *
                           (1.0 / cos_dihedral.array() - 1.0))
                              .sum();
    loads.drag = std::max(loads.drag + longer, 0.0);
    loads.cd = loads.drag / (q * area);
    return loads;
}

std::array<double, 4> tail_forces_ground(const flight::ZephrimParams& params, double u, double w, double q,
                                         double alpha, double tail_angle_deg, double delayed_downwash,
                                         double ground_factor) {
    if (!params.horizontal_tail_enabled) return {0.0, 0.0, 0.0, 0.0};
    const double v2 = u * u + w * w;
    const double pitch_rate_angle = std::abs(u) > 1e-9 ? std::atan(params.lt() * q / u) : 0.0;
    const double tail_alpha = alpha - params.tzerolift * flight::D2R - tail_angle_deg * flight::D2R -
                              delayed_downwash - pitch_rate_angle;
    const double aspect = params.taspect() / std::max(ground_factor, 0.001);
    double cl = tail_alpha * flight::finite_wing_slope(aspect);
    const double cdi = cl * cl / (std::numbers::pi * aspect);
    if (cl > 1.3) {
        cl = 0.4;
    } else if (cl < -1.3) {
        cl = -0.4;
    }
    const double qs = params.rho * v2 * params.tarea() / 2.0;
    return {cl * qs, (params.tcd0 + cdi) * qs, tail_alpha * flight::R2D, cl};
}

// ------------------------------------------------------------------ glide model

Nonlinear3DOFModel::Nonlinear3DOFModel(const flight::ZephrimParams& p, const aircraft::AircraftSpec& a,
                                       std::vector<wing::SectionCase> list, int strips, bool ground, double nu)
    : params(p),
      airframe(a),
      wing(std::make_unique<GroundEffectWingModel>(a, list, strips, nu)),
      ground_effect(ground),
      cases(std::move(list)) {}

Nonlinear3DOFModel::Nonlinear3DOFModel(const flight::ZephrimParams& p, const aircraft::AircraftSpec& a,
                                       std::unique_ptr<GlideWing> w, std::vector<wing::SectionCase> list, bool ground)
    : params(p), airframe(a), wing(std::move(w)), ground_effect(ground), cases(std::move(list)) {}

double Nonlinear3DOFModel::_apply_ground_effect(double altitude_m) {
    const double f = ground_effect ? ground_effect_factor(altitude_m, params.wspan) : 1.0;
    wing->ground_factor = f;
    return f;
}

Nonlinear3DOFModel::WingForces Nonlinear3DOFModel::wing_forces(double u, double w, double /*q*/, double altitude_m) {
    return _wing_forces_at(u, w, _apply_ground_effect(altitude_m));
}

Nonlinear3DOFModel::WingForces Nonlinear3DOFModel::_wing_forces_at(double u, double w, double ground_factor) {
    WingForces out;
    wing->ground_factor = ground_factor;
    out.ground_factor = ground_factor;
    const double iw = params.wsetang * flight::D2R;
    const double v = std::max(std::sqrt(u * u + w * w), 0.5);
    const double alpha_w = std::atan2(w, std::max(u, 1e-6)) + iw;
    out.wing = wing->evaluate(v * std::cos(alpha_w), v * std::sin(alpha_w), 0.0, 0.0, params.rho);
    const double qs = params.rho * v * v * params.warea() / 2.0;
    out.lift = out.wing.lift;
    out.drag = out.wing.drag + params.cdpara * qs;
    out.moment = params.wcmac * qs * params.wchord;
    return out;
}

std::pair<Triple, Nonlinear3DOFDiagnostics> Nonlinear3DOFModel::accelerations(const Triple& position,
                                                                              const Triple& velocity,
                                                                              double tail_angle_deg,
                                                                              double delayed_downwash) {
    return accelerations(position, velocity, tail_angle_deg, delayed_downwash,
                         wing_forces(velocity[0], velocity[1], velocity[2], -position[1]));
}

std::pair<Triple, Nonlinear3DOFDiagnostics> Nonlinear3DOFModel::accelerations(const Triple& position,
                                                                              const Triple& velocity,
                                                                              double tail_angle_deg,
                                                                              double delayed_downwash,
                                                                              const WingForces& f) {
    const auto [u, w, q] = velocity;
    const double theta = position[2];
    const double alpha = std::atan2(w, std::max(u, 1e-6));
    const Loads loads = _loads(velocity, alpha, tail_angle_deg, delayed_downwash, f);
    const double sa = std::sin(alpha);
    const double ca = std::cos(alpha);
    const double x = params.thrust + loads.lift * sa - loads.drag * ca;
    const double z = -loads.lift * ca - loads.drag * sa;
    const double m = params.mass;
    const double u_dot = -q * w - params.g * std::sin(theta) + x / m;
    const double w_dot = q * u + params.g * std::cos(theta) + z / m;
    const double q_dot = loads.moment / params.iyy();
    Nonlinear3DOFDiagnostics d;
    d.alpha_deg = alpha * flight::R2D;
    d.wing_alpha_deg = f.wing.effective_alpha_deg;
    d.wing_cl = f.wing.cl;
    d.wing_cd = f.wing.cd;
    d.tail_alpha_deg = loads.tail[2];
    d.tail_cl = loads.tail[3];
    d.ground_factor = f.ground_factor;
    d.section_cl_max = f.wing.section_cl_max;
    d.converged = f.wing.converged;
    return {{u_dot, w_dot, q_dot}, d};
}

Nonlinear3DOFModel::Loads Nonlinear3DOFModel::_loads(const Triple& velocity, double alpha, double tail_angle_deg,
                                                     double delayed_downwash, const WingForces& f) const {
    const auto [u, w, q] = velocity;
    Loads out;
    out.tail = tail_forces_ground(params, u, w, q, alpha, tail_angle_deg, delayed_downwash, f.ground_factor);
    const double tail_lift = out.tail[0];
    out.lift = f.lift + tail_lift;
    out.drag = f.drag + out.tail[1];
    // The wing's force normal to the body axis acts at its neutral point, so
    // a negative lift pitches the nose down.
    const double wing_moment =
        (f.lift * std::cos(alpha) + f.drag * std::sin(alpha)) * (params.lhg - params.lhnw());
    out.moment = wing_moment + f.moment + tail_lift * params.lt();
    return out;
}

flight::LongitudinalCoefficients Nonlinear3DOFModel::steady_coefficients(double alpha, double tail_angle_deg,
                                                                         double speed) {
    const Triple velocity{speed * std::cos(alpha), speed * std::sin(alpha), 0.0};
    const WingForces f = _wing_forces_at(velocity[0], velocity[1], 1.0);
    const Loads loads = _loads(velocity, alpha, tail_angle_deg, steady_downwash(params, f.wing.cl), f);
    const double v = std::max(speed, 0.5);
    const double qs = 0.5 * params.rho * v * v * params.warea();
    return {loads.lift / qs, loads.moment / (qs * params.wchord)};
}

Triple Nonlinear3DOFModel::_velocities(const Triple& position, const Triple& velocity) {
    const auto [u, w, q] = velocity;
    const double theta = position[2];
    return {u * std::cos(theta) + w * std::sin(theta), -u * std::sin(theta) + w * std::cos(theta), q};
}

std::pair<Triple, Triple> Nonlinear3DOFModel::rk4_step(const Triple& position, const Triple& velocity, double dt,
                                                       double tail_angle_deg, double delayed_downwash,
                                                       const WingForces* start) {
    // The stages run in turn, so the wing's warm start sees each one after
    // the one before it.
    using State = Eigen::Matrix<double, 6, 1>;  // position, then velocity
    const auto triple = [](const State& s, int at) { return Triple{s[at], s[at + 1], s[at + 2]}; };
    const WingForces* given = start;  // the first stage's, once
    const auto slope = [&](double, const State& s) {
        const Triple p = triple(s, 0), v = triple(s, 3);
        const Triple a = given ? accelerations(p, v, tail_angle_deg, delayed_downwash, *given).first
                               : accelerations(p, v, tail_angle_deg, delayed_downwash).first;
        given = nullptr;
        const Triple r = _velocities(p, v);
        State rates;
        rates << r[0], r[1], r[2], a[0], a[1], a[2];
        return rates;
    };
    State y;
    y << position[0], position[1], position[2], velocity[0], velocity[1], velocity[2];
    const State next = runge_kutta4(slope, 0.0, y, dt, Rk4Sum::mean_slope_times_step);
    return {triple(next, 0), triple(next, 3)};
}

// ------------------------------------------------------------------ result

namespace {

std::string range_text(const std::vector<double>& v, int decimals, bool sign = false) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return format_real(*lo, decimals, 'f', sign) + "〜" + format_real(*hi, decimals, 'f', sign);
}

}  // namespace

std::vector<std::string> Nonlinear3DOFResult::summary_lines() const {
    std::vector<std::string> lines;
    lines.push_back("飛行距離 " + format_fixed(distance_m, 2) + " m  /  滞空時間 " + format_fixed(duration_s, 2) + " s");
    if (!speed_mps.empty())
        lines.push_back("合成速度 " + range_text(speed_mps, 2) + " m/s  /  ピッチ角 " + range_text(pitch_deg, 2, true) +
                        " °");
    if (!wing_cl.empty())
        lines.push_back("主翼C_L " + range_text(wing_cl, 3) + "  /  主翼C_D " + range_text(wing_cd, 4));
    if (!section_labels.empty()) {
        std::string text = "断面翼型: ";
        for (std::size_t i = 0; i < section_labels.size(); ++i) text += (i ? " / " : "") + section_labels[i];
        lines.push_back(text);
    }
    lines.insert(lines.end(), notes.begin(), notes.end());
    return lines;
}

// ------------------------------------------------------------------ glide run

Nonlinear3DOFResult simulate(const flight::ZephrimParams& params, const aircraft::AircraftSpec& airframe,
                             const std::vector<wing::SectionCase>& cases, const GlideSettings& settings) {
    Nonlinear3DOFModel model(params, airframe, cases, settings.strips, settings.ground_effect, settings.viscosity);
    return simulate(model, settings);
}

Nonlinear3DOFResult simulate(Nonlinear3DOFModel& model, const GlideSettings& settings) {
    const double dt = settings.dt;
    if (!std::isfinite(dt) || dt <= 0.0) throw InvalidValue("時間刻みは正の有限値にしてください: " + format_repr(dt));
    if (!std::isfinite(settings.max_time_s))
        throw InvalidValue("計算時間の上限が有限値ではありません: " + format_repr(settings.max_time_s));
    if (!std::isfinite(settings.launch_height_m))
        throw InvalidValue("発進高度が有限値ではありません: " + format_repr(settings.launch_height_m));
    // The strips' Reynolds numbers divide by it; one that is not a number
    // would look up some row of the section tables in silence.
    if (!std::isfinite(settings.viscosity) || settings.viscosity <= 0.0)
        throw InvalidValue("動粘性係数は正の有限値にしてください");
    const flight::ZephrimParams& params = model.params;

    Triple position{0.0, -settings.launch_height_m, params.theta_deg0 * flight::D2R};
    Triple velocity{std::max(params.vel0, 0.5), 0.0, 0.0};
    const double tail_angle = params.tsetang;
    const double quotient = round_half_even(settings.max_time_s / dt);
    const int steps = static_cast<int>(std::clamp(quotient, 1.0, 2.0e9));
    const double tail_distance = std::abs(params.ltdash());

    // Energy per unit mass: height, speed and pitching motion. The glide has
    // no source of it but the thrust, so a step that leaves more than the
    // launch held and the thrust gave, by more than the steps' own error, no
    // longer follows the motion; neither does any distance after it.
    const double radius2 = params.ryy * params.ryy;
    const auto energy = [&](const Triple& p, const Triple& v) {
        return params.g * -p[1] + 0.5 * (v[0] * v[0] + v[1] * v[1]) + 0.5 * radius2 * v[2] * v[2];
    };
    const double energy_tolerance =
        ENERGY_GAIN_TOLERANCE * (params.g * std::abs(settings.launch_height_m) + 0.5 * velocity[0] * velocity[0]);
    double energy_allowed = energy(position, velocity) + energy_tolerance;

    Nonlinear3DOFResult r;
    std::vector<double> downwash_history;
    bool touchdown = false;
    bool stalled = false;
    bool wing_unsettled = false;
    double t = 0.0;
    for (int step = 0; step <= steps; ++step) {
        if (settings.is_cancelled && settings.is_cancelled()) throw Cancelled(STOPPED_TEXT);
        const double v = std::max(std::hypot(velocity[0], velocity[1]), 1e-06);
        const double h = -position[1];
        // The wing at this sample is the step's first stage as well.
        const Nonlinear3DOFModel::WingForces start = model.wing_forces(velocity[0], velocity[1], velocity[2], h);
        r.time_s.push_back(t);
        downwash_history.push_back(steady_downwash(params, start.wing.cl));
        // The tail holds one downwash over the step: the one that left the
        // wing tail_distance / v before the step's middle, linear in time
        // between the two passes around that instant. A lag that is no whole
        // number of steps is not rounded to one, and where the lag spans at
        // least half a step the held value is the step's mean to second order;
        // the lag itself takes the speed at the step's start, so a glide with
        // the tail converges under refinement near first order only.
        const double delayed =
            interp(t + 0.5 * dt - tail_distance / v, eigen_view(r.time_s), eigen_view(downwash_history));
        // The sample records the step's first stage: the tail with the
        // downwash it flies with over the step.
        const Nonlinear3DOFDiagnostics d = model.accelerations(position, velocity, tail_angle, delayed, start).second;
        r.x_m.push_back(position[0]);
        r.z_m.push_back(position[1]);
        r.pitch_deg.push_back(position[2] * flight::R2D);
        r.speed_mps.push_back(v);
        r.alpha_deg.push_back(d.alpha_deg);
        r.wing_cl.push_back(d.wing_cl);
        r.wing_cd.push_back(d.wing_cd);
        r.tail_alpha_deg.push_back(d.tail_alpha_deg);
        r.tail_cl.push_back(d.tail_cl);
        if (d.section_cl_max > 1.55) stalled = true;
        if (!d.converged) wing_unsettled = true;
        if (settings.progress && step % 10 == 0)
            settings.progress(step, steps,
                              "t = " + format_fixed(t, 2) + " s  x = " + format_fixed(position[0], 1) + " m  h = " +
                                  format_fixed(h, 2) + " m");
        if (h < TOUCHDOWN_HEIGHT_M) {
            touchdown = true;
            break;
        }
        const double forward_before = velocity[0];
        std::tie(position, velocity) = model.rk4_step(position, velocity, dt, tail_angle, delayed, &start);
        t += dt;
        // A state that is no longer finite has no glide after it: no distance is claimed.
        const auto finite = [](const Triple& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); };
        if (!finite(position) || !finite(velocity))
            throw Error("非線形3DOFの計算が発散しました（t = " + format_fixed(t, 2) + " s で状態量が有限値ではありません）");
        energy_allowed += std::max({0.0, params.thrust * forward_before, params.thrust * velocity[0]}) / params.mass * dt;
        if (energy(position, velocity) > energy_allowed)
            throw Error("非線形3DOFの計算が発散しました（時刻 " + format_fixed(t, 2) + " s で全エネルギーが発進時を超えました）");
    }

    if (!touchdown)
        r.notes.push_back("⚠ " + format_fixed(settings.max_time_s, 0) + " 秒以内に着水しませんでした(計算打ち切り)。");
    if (stalled) r.notes.push_back("⚠ 断面C_Lが1.55を超えた区間があり、失速している可能性があります。");
    if (wing_unsettled) r.notes.push_back("⚠ 主翼の循環分布の反復が収束しなかった時刻があります。");
    const bool unprepared =
        model.cases.empty() || std::any_of(model.cases.begin(), model.cases.end(), [](const wing::SectionCase& c) {
            return !c.polar && !c.multi_re_polar;
        });
    if (unprepared) r.notes.push_back("⚠ XFOIL断面ポーラが未準備の区間があります。");
    r.altitude_m.reserve(r.z_m.size());
    for (double z : r.z_m) r.altitude_m.push_back(-z);
    r.distance_m = r.x_m.empty() ? 0.0 : r.x_m.back();
    r.duration_s = r.time_s.empty() ? 0.0 : r.time_s.back();
    // The path crosses the touchdown height between the last two samples (the
    // one before the last is still at or above it): the distance and time of
    // the crossing, linear in the height between them, converge with the step
    // where the last sample alone would move by up to a step's travel.
    const std::size_t n = r.x_m.size();
    if (touchdown && n >= 2) {
        const double above = r.altitude_m[n - 2], below = r.altitude_m[n - 1];
        const double share = (above - TOUCHDOWN_HEIGHT_M) / (above - below);
        r.distance_m = r.x_m[n - 2] + share * (r.x_m[n - 1] - r.x_m[n - 2]);
        r.duration_s = r.time_s[n - 2] + share * (r.time_s[n - 1] - r.time_s[n - 2]);
    }
    r.touchdown = touchdown;
    r.stalled = stalled;
    for (const wing::SectionCase& c : model.cases)
        r.section_labels.push_back("第" + std::to_string(c.panel) + "区間 " + c.airfoil_name);
    return r;
}

// ------------------------------------------------------------------ tail balance

double steady_downwash(const flight::ZephrimParams& params, double wing_cl) {
    return 2.0 * wing_cl / (std::numbers::pi * std::max(params.waspect(), 0.1));
}

std::optional<double> balancing_tail_angle(Nonlinear3DOFModel& model, double cl,
                                           const std::function<bool()>& is_cancelled) {
    const flight::ZephrimParams& p = model.params;
    if (!(cl > 0.0) || !std::isfinite(cl)) return std::nullopt;
    // The lift carries the weight at this speed (the path's slope aside, as
    // the flight engines trim).
    const double speed = std::sqrt(2.0 * p.mass * p.g / (p.rho * p.warea() * cl));
    if (!std::isfinite(speed) || !(speed > 0.0)) return std::nullopt;
    // Each load is a nonlinear wing solve: a stop is heard between them, as
    // the glide hears it between its passes.
    return flight::trim_tail_setting(
        [&model, speed, &is_cancelled](double alpha, double tail) {
            if (is_cancelled && is_cancelled()) throw Cancelled(STOPPED_TEXT);
            return model.steady_coefficients(alpha, tail, speed);
        },
        cl);
}

TailSetting balancing_tail_setting(const flight::ZephrimParams& params, const aircraft::AircraftSpec& airframe,
                                   const std::vector<wing::SectionCase>& cases, double cl,
                                   const GlideSettings& settings) {
    // A model of its own, so that the glide's wing starts as it always has.
    Nonlinear3DOFModel model(params, airframe, cases, settings.strips, false, settings.viscosity);
    TailSetting out;
    out.balance_deg = balancing_tail_angle(model, cl, settings.is_cancelled);
    if (out.balance_deg && std::abs(*out.balance_deg) <= params.tang_limit) {
        out.tail_deg = *out.balance_deg;
        return out;
    }
    out.tail_deg = params.tsetang;
    out.note = tail_kept_note(cl, params.tang_limit, out.balance_deg, params.tsetang);
    return out;
}

std::string tail_kept_note(double cl, double limit_deg, std::optional<double> balance_deg, double tail_deg) {
    const std::string kept = "尾翼角 " + format_fixed(tail_deg, 2) + "° のまま計算しました。";
    const std::string balance = "⚠ 縦の釣り合い(C_L " + format_fixed(cl, 2) + ")をとる尾翼角";
    if (!balance_deg) return balance + "が見つからないため、" + kept;
    return balance + " " + format_fixed(*balance_deg, 2) + "° は尾翼角の範囲 ±" + format_fixed(limit_deg, 1) +
           "° の外にあるため、" + kept;
}

// ------------------------------------------------------------------ step check

void check_step(const flight::ZephrimParams& params, const aircraft::AircraftSpec& airframe,
                const std::vector<wing::SectionCase>& cases, const GlideSettings& settings,
                Nonlinear3DOFResult& result) {
    GlideSettings half = settings;
    half.dt = settings.dt / 2.0;
    const std::string step_text = format_g(settings.dt) + " s";
    const std::string half_text = format_g(half.dt) + " s";
    double half_step = 0.0;
    try {
        half_step = simulate(params, airframe, cases, half).distance_m;
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception& e) {
        result.half_step_distance_m = std::numeric_limits<double>::quiet_NaN();
        result.step_converged = false;
        result.notes.push_back("⚠ 時間刻みを半分の " + half_text + " にした検算が失敗しました。時間刻み " + step_text +
                               " の飛行距離は確かめられていません: " + error_message(e));
        return;
    }
    record_half_step(settings, half_step, result);
}

void record_half_step(const GlideSettings& settings, double half_step_distance_m, Nonlinear3DOFResult& result) {
    result.half_step_distance_m = half_step_distance_m;
    const double coarse = result.distance_m;
    const double fine = half_step_distance_m;
    const double gap = std::abs(coarse - fine);
    // A difference that is not a number never counts as agreement.
    if (gap <= STEP_DISTANCE_TOLERANCE * std::abs(fine)) return;
    result.step_converged = false;
    result.notes.push_back("⚠ " + step_contradiction_text(settings.dt, coarse, fine) +
                           "距離が時間刻みに対して収束していません。");
}

std::string step_contradiction_text(double dt, double distance_m, double half_step_distance_m) {
    const double gap = std::abs(distance_m - half_step_distance_m);
    const double percent = std::abs(half_step_distance_m) > 0.0 ? 100.0 * gap / std::abs(half_step_distance_m)
                                                                : std::numeric_limits<double>::infinity();
    return "時間刻み " + format_g(dt) + " s の飛行距離 " + format_fixed(distance_m, 2) + " m は、半分の刻み " +
           format_g(dt / 2.0) + " s では " + format_fixed(half_step_distance_m, 2) + " m です(差 " +
           format_fixed(percent, 1) + " %)。";
}

Nonlinear3DOFResult simulate_checked(const flight::ZephrimParams& params, const aircraft::AircraftSpec& airframe,
                                     const std::vector<wing::SectionCase>& cases, const GlideSettings& settings) {
    Nonlinear3DOFResult result = simulate(params, airframe, cases, settings);
    check_step(params, airframe, cases, settings, result);
    return result;
}

}  // namespace halvane::optimisation
