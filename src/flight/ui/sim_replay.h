// The simulator's flight samples: the recorder that takes them from the live
// flight at a fixed rate of flight time, and the replay that plays stored
// ones back, interpolating between the two samples around its clock.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "flight/flight_model.h"
#include "flight/simulation_db.h"

namespace halvane::flight {

class FlightRecorder {
public:
    static constexpr double SAMPLE_RATE_HZ = 30.0;

    const std::vector<simulation_db::FlightSample>& samples() const { return _samples; }
    void clear();
    // Takes a sample of the flight (with the propeller's angle, degrees)
    // when its state is one of a flight and a sample is due; `force` takes
    // one at once (the landing).
    void capture(const FlightModel& model, double propeller_angle_deg, bool force = false);

private:
    std::vector<simulation_db::FlightSample> _samples;
    double _next_sample_s = 0.0;
};

class FlightReplay {
public:
    // Copies of the samples sorted by time (ties by sequence; a time that is
    // not finite counts as 0), at their recorded times, with the clock at the
    // first; false, with nothing changed, without samples.
    // `engine_kind`: the engine that flew them, when known; `distance_m`:
    // the distance the flight was credited with (where it met the water),
    // when known.
    bool load(const std::vector<simulation_db::FlightSample>& samples, const QString& label,
              std::optional<std::string> engine_kind = std::nullopt, std::optional<double> distance_m = std::nullopt);
    bool active() const { return _active; }
    void stop() { _active = false; }
    // The label shown while playing, for a composed text: the given name
    // marked as the user's (LanguageManager::user_part), the simulator's own
    // attempt name ("試技3") first given in the language on show, "飛行記録"
    // when none was given.
    QString label() const;
    const std::vector<simulation_db::FlightSample>& samples() const { return _samples; }
    // The sample at or before the clock.
    int index() const { return _index; }
    // The clock and the last sample's time (seconds of the recorded flight).
    double time_s() const { return _time_s; }
    double total_s() const { return _samples.empty() ? 0.0 : _samples.back().time_s; }
    bool at_end() const { return _time_s >= total_s() - 1e-9; }

    // Moves the clock on by dt (never back, never past the last sample).
    void advance(double dt);
    // The samples around the clock and the fraction of the way between them.
    struct Between {
        const simulation_db::FlightSample* left = nullptr;
        const simulation_db::FlightSample* right = nullptr;
        double fraction = 0.0;
    };
    Between between() const;

    // Puts the model in the state between two samples (fraction 0 at the
    // left one) at the replay's clock; returns the propeller's angle
    // (degrees in [0, 360)). The recorded attitude is shown in the states in
    // which the engine that flew the samples (the model's engine when the
    // loaded samples name none) drew its own: a rigid-body engine's flight,
    // the longitudinal engine's flight, splash and rest; elsewhere, and for
    // the point-mass model throughout, the attitude follows from the
    // velocity, bank and lift as in the live flight. The
    // distance is the horizontal one from the model's launch point while the
    // state shown is the take-off run or the flight; from the splash on it is
    // the flight's credited distance (when loaded with one, else the distance
    // of the first sample of the splash or the landing), as the live flight
    // holds it, not the distance of the aircraft sliding on in the water.
    // The stall angle the heads-up display compares the recorded angle of
    // attack with is that of the engine that flew the samples, in its own
    // measure (FlightModel::stall_alpha_deg of that key), whichever engine is
    // selected; NaN, shown as a dash, when the samples name none or one
    // whose angle cannot be told (a key this simulator does not know, the
    // nonlinear engine without its section polars).
    double show(FlightModel& model, const simulation_db::FlightSample& left,
                const simulation_db::FlightSample& right, double fraction) const;
    // a to b the short way round (degrees), not wrapped.
    static double lerp_angle(double a, double b, double fraction);

private:
    std::vector<simulation_db::FlightSample> _samples;
    int _index = 0;
    double _time_s = 0.0;
    QString _name;  // as given to load
    std::optional<std::string> _engine_kind;
    std::optional<double> _distance_m;
    // The first sample of the splash or the landing, if there is one.
    std::optional<std::size_t> _first_in_water;
    // The stall angle of the engine that flew, taken at the first show.
    mutable std::optional<double> _stall_alpha_deg;
    bool _active = false;
};

}  // namespace halvane::flight
