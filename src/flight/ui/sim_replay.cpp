#include "flight/ui/sim_replay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "common/ui/language_manager.h"
#include "common/ui/qt_tr.h"
#include "flight/sim_hud_text.h"

namespace halvane::flight {

// ------------------------------------------------------------------ recorder

void FlightRecorder::clear() {
    _samples.clear();
    _next_sample_s = 0.0;
}

void FlightRecorder::capture(const FlightModel& model, double propeller_angle_deg, bool force) {
    const std::string& state = model.state;
    if (!simulation_db::is_track_state(state)) return;
    const double interval = 1.0 / SAMPLE_RATE_HZ;
    const double now = model.time_s + 1e-9;
    if (!force && now < _next_sample_s) return;
    // The steps count from the first sample, so that the samples of a frame
    // loop as fast as the sampling lie one interval apart from the start.
    // The grid starts at the flight's own time, not at the compared time with
    // its slack: else the slack cancels out of every later comparison and a
    // frame a rounding short of its due time loses its sample to the next.
    if (_samples.empty()) _next_sample_s = model.time_s;
    while (_next_sample_s <= now) _next_sample_s += interval;
    double heading = model.heading_rad;
    // The point-mass model heads along the velocity its attitude is drawn along.
    if (model.engine_kind == FlightModel::ENGINE_POINT_MASS) {
        const Vec3 v = model.attitude_velocity();
        if (std::hypot(v.x(), v.z()) > 1e-6) heading = std::atan2(v.x(), -v.z());
    }
    simulation_db::FlightSample s;
    s.sequence = static_cast<int64_t>(_samples.size());
    s.time_s = model.time_s;
    s.state = state;
    s.pos_x = model.pos.x();
    s.pos_y = model.pos.y();
    s.pos_z = model.pos.z();
    s.vel_x = model.vel.x();
    s.vel_y = model.vel.y();
    s.vel_z = model.vel.z();
    s.roll_deg = model.bank_deg;
    s.pitch_deg = model.pitch_deg;
    s.yaw_deg = heading * 180.0 / M_PI;
    s.elevator_cmd = model.elevator;
    s.aileron_cmd = model.bank_cmd;
    s.rudder_cmd = model.rudder_cmd;
    s.tail_angle_deg = model.tail_angle_deg;
    s.weight_shift_longitudinal_deg = model.weight_shift.longitudinal_deg;
    s.weight_shift_lateral_deg = model.weight_shift.lateral_deg;
    s.power_cmd = model.power_cmd;
    s.cl = model.cl;
    s.alpha_deg = model.alpha_deg;
    s.airspeed_mps = model.airspeed;
    s.propeller_angle_deg = propeller_angle_deg;
    _samples.push_back(std::move(s));
}

// -------------------------------------------------------------------- replay

bool FlightReplay::load(const std::vector<simulation_db::FlightSample>& samples, const QString& label,
                        std::optional<std::string> engine_kind, std::optional<double> distance_m) {
    if (samples.empty()) return false;
    std::vector<simulation_db::FlightSample> copies = samples;
    // A time that is not a finite number counts as no time, 0, as the store
    // keeps it; left in, it would leave the order of the sort undefined and
    // carry into the replay's clock.
    for (auto& c : copies) {
        if (!std::isfinite(c.time_s)) c.time_s = 0.0;
    }
    std::stable_sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) {
        const int64_t sa = a.sequence.value_or(0), sb = b.sequence.value_or(0);
        return a.time_s < b.time_s || (a.time_s == b.time_s && sa < sb);
    });
    // The samples keep the flight's own times (the first one lies a frame
    // after the launch), so that the replay shows each at its recorded time.
    _samples = std::move(copies);
    _index = 0;
    _time_s = _samples.front().time_s;
    _name = label;
    _engine_kind = std::move(engine_kind);
    _distance_m = distance_m && std::isfinite(*distance_m) ? distance_m : std::nullopt;
    _first_in_water.reset();
    _stall_alpha_deg.reset();
    for (std::size_t i = 0; i < _samples.size(); ++i) {
        if (_samples[i].state == FlightModel::SPLASH || _samples[i].state == FlightModel::LANDED) {
            _first_in_water = i;
            break;
        }
    }
    _active = true;
    return true;
}

QString FlightReplay::label() const {
    if (_name.isEmpty()) return QStringLiteral("飛行記録");
    // Marked as the user's, the simulator's name would stay Japanese in English.
    return LanguageManager::user_part(is_attempt_name(_name.toStdString()) ? halvane::tr(_name) : _name);
}

void FlightReplay::advance(double dt) {
    if (_samples.empty()) return;
    _time_s = std::min(total_s(), _time_s + std::max(dt, 0.0));
    const auto count = static_cast<int>(_samples.size());
    while (_index + 1 < count && _samples[_index + 1].time_s <= _time_s) ++_index;
}

FlightReplay::Between FlightReplay::between() const {
    if (_samples.empty()) return {};
    const auto count = static_cast<int>(_samples.size());
    const auto& left = _samples[_index];
    const auto& right = _index + 1 < count ? _samples[_index + 1] : _samples.back();
    const double span = right.time_s - left.time_s;
    const double fraction = span > 1e-9 ? (_time_s - left.time_s) / span : 0.0;
    return {&left, &right, fraction};
}

double FlightReplay::lerp_angle(double a, double b, double fraction) {
    double wrapped = std::fmod(b - a + 180.0, 360.0);
    if (wrapped < 0.0) wrapped += 360.0;
    return a + (wrapped - 180.0) * fraction;
}

double FlightReplay::show(FlightModel& model, const simulation_db::FlightSample& left,
                          const simulation_db::FlightSample& right, double fraction) const {
    const double f = std::clamp(fraction, 0.0, 1.0);
    auto value = [f](double a, double b) { return a + (b - a) * f; };
    using S = simulation_db::FlightSample;
    auto field = [&](double S::*member) { return value(left.*member, right.*member); };
    model.pos = Vec3(field(&S::pos_x), field(&S::pos_y), field(&S::pos_z));
    model.vel = Vec3(field(&S::vel_x), field(&S::vel_y), field(&S::vel_z));
    model.bank_deg = lerp_angle(left.roll_deg, right.roll_deg, f);
    model.pitch_deg = lerp_angle(left.pitch_deg, right.pitch_deg, f);
    const double yaw = lerp_angle(left.yaw_deg, right.yaw_deg, f);
    model.heading_rad = yaw * M_PI / 180.0;
    model.elevator = field(&S::elevator_cmd);
    model.bank_cmd = field(&S::aileron_cmd);
    model.rudder_cmd = field(&S::rudder_cmd);
    model.tail_angle_deg = field(&S::tail_angle_deg);
    model.weight_shift.longitudinal_deg = field(&S::weight_shift_longitudinal_deg);
    model.weight_shift.lateral_deg = field(&S::weight_shift_lateral_deg);
    model.power_cmd = field(&S::power_cmd);
    model.cl = field(&S::cl);
    model.alpha_deg = field(&S::alpha_deg);
    model.airspeed = field(&S::airspeed_mps);
    model.time_s = _time_s;
    const std::string& state = (f < 0.5 ? left : right).state;
    const auto from_launch = [&](double x, double z) {
        return std::hypot(x - model.launch_pos.x(), z - model.launch_pos.z());
    };
    // The live flight holds its distance from the contact with the water on,
    // through the splash: the samples of the splash lie metres beyond it.
    if (state == FlightModel::SPLASH || state == FlightModel::LANDED) {
        if (_distance_m) model.distance_m = *_distance_m;
        else if (_first_in_water) model.distance_m = from_launch(_samples[*_first_in_water].pos_x, _samples[*_first_in_water].pos_z);
        else model.distance_m = from_launch(model.pos.x(), model.pos.z());
    } else {
        model.distance_m = from_launch(model.pos.x(), model.pos.z());
    }
    model.sink_rate = std::max(0.0, -model.vel.y());
    const double horizontal = std::hypot(model.vel.x(), model.vel.z());
    model.glide_ratio = model.sink_rate > 0.001 ? horizontal / model.sink_rate : 0.0;
    const bool known = state == FlightModel::TAKEOFF || state == FlightModel::FLYING || state == FlightModel::SPLASH ||
                       state == FlightModel::LANDED;
    model.state = known ? state : std::string(FlightModel::FLYING);
    // The recorded angles are shown where the engine that flew drew its own
    // attitude: a rigid-body engine in the air, the longitudinal engine from
    // the air to the end. Elsewhere (the take-off run, a rigid body's splash
    // and rest) the flight was drawn along its velocity, banked and pitched
    // by its lift, as the model draws the replayed state; the recorded pitch
    // and heading of those states are no attitude it showed (a rigid body
    // landed 40 to 100 degrees off the attitude its flight ended in).
    const std::string& engine = _engine_kind.value_or(model.engine_kind);
    const bool own_attitude = engine == FlightModel::ENGINE_ZEPHRIM
                                  ? model.state != FlightModel::TAKEOFF
                                  : engine != FlightModel::ENGINE_POINT_MASS && model.state == FlightModel::FLYING;
    if (own_attitude) model.replay_attitude_deg = Vec3(model.bank_deg, model.pitch_deg, yaw);
    else model.replay_attitude_deg.reset();
    // The recorded angle of attack is in the measure of the engine that
    // flew, and its stall angle is that engine's (the nonlinear engine's
    // takes a sweep of its wing: taken once).
    if (!_stall_alpha_deg) {
        _stall_alpha_deg =
            _engine_kind ? model.stall_alpha_deg(*_engine_kind) : std::numeric_limits<double>::quiet_NaN();
    }
    model.replay_stall_alpha_deg = *_stall_alpha_deg;
    const double angle = std::fmod(field(&S::propeller_angle_deg), 360.0);
    return angle < 0.0 ? angle + 360.0 : angle;
}

}  // namespace halvane::flight
