// The competition flight model: one attempt from the platform to the water.
// It holds the flight spec and the airframe, stands ready on the deck, runs
// the take-off run, flies the built-in point-mass model or one of the five
// rigid-body engines, tests contact with the platform, the pier, the beach
// and the water, measures the glide distance, plays out the splash and ends
// landed (or disqualified). It also selects, describes and starts the
// engines, takes the section polars the nonlinear engine needs, and turns
// the hang-glider weight shift into commands or a body moment.
//
// Scene frame of the lake scene: X along the shore (+X is the pilot's right),
// Y up with the still water at 0, Z across the shore with the flight heading
// toward -Z. SI units, angles in degrees unless a name ends in _rad.
//
// Not thread-safe: every operation runs on the simulator's GUI thread.
#pragma once

#include <Eigen/Core>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/json_text.h"
#include "flight/engine_support.h"
#include "flight/game6dof.h"
#include "flight/glider_spec.h"
#include "flight/hang_glider_dynamics.h"
#include "flight/nonlinear6dof.h"
#include "flight/scene_config.h"
#include "flight/scene_water.h"
#include "flight/zephrim3dof.h"
#include "flight/zephrim6dof.h"
#include "flight/ziri6dof.h"
#include "wing/nonlinear_lifting_line.h"

namespace halvane::flight {

using Vec3 = Eigen::Vector3d;
using SectionCaseList = std::vector<wing::SectionCase>;

class FlightModel {
public:
    // Flight states.
    static constexpr std::string_view READY = "ready";
    static constexpr std::string_view TAKEOFF = "takeoff";
    static constexpr std::string_view FLYING = "flying";
    static constexpr std::string_view SPLASH = "splash";
    static constexpr std::string_view LANDED = "landed";
    // Engine keys, stored with each flight as its calculation engine.
    static constexpr std::string_view ENGINE_POINT_MASS = "point_mass";
    static constexpr std::string_view ENGINE_ZEPHRIM = "zephrim3dof";
    static constexpr std::string_view ENGINE_6DOF = "zephrim6dof";
    static constexpr std::string_view ENGINE_NONLINEAR_6DOF = "nonlinear6dof";
    static constexpr std::string_view ENGINE_ZIRI6DOF = "ziri6dof";
    static constexpr std::string_view ENGINE_GAME6DOF = "game6dof";

    // The manual tail angle of an engine whose trim cannot be found.
    static constexpr double ZEPHRIM_MANUAL_TAIL_INITIAL_DEG = 1.3;
    // What the pilot's pitch keys do to the manual tail angle: one press
    // turns it by a step, a held key turns it at a steady rate.
    static constexpr double TAIL_KEY_STEP_DEG = 0.2;
    static constexpr double TAIL_KEY_RATE_DEG_PER_S = 6.0;
    static constexpr double TIP_RISE_M = 0.3;   // wingtip test points above the reference point
    static constexpr double STRUCTURE_SAMPLE_M = 0.2;  // spacing of the structure tests along a step
    // Largest spacing of the structure tests along each wing between the
    // reference point and the tip: a pier of the narrowest width (1 m) that
    // passes under a wing always meets at least two of them.
    static constexpr double STRUCTURE_SPAN_STEP_M = 0.5;
    // Height above a structure's top within which the fuselage or a tip strikes it.
    static constexpr double STRUCTURE_MARGIN_M = 0.3;
    static constexpr double SPLASH_DRAG = 0.55;  // 1/m, quadratic water drag at full immersion
    static constexpr double SPLASH_BUOY = 14.0;  // m/s^2 at full immersion
    static constexpr double SPLASH_DEPTH_M = 1.25;
    static constexpr double SPLASH_MAX_S = 2.5;
    // Longest integration sub-step of the point-mass model, s.
    static constexpr double POINT_MASS_LARGEST_STEP_S = 0.001;
    // No aircraft of the simulator comes near the speed of sound: an engine
    // that reports more has diverged, though its numbers are still finite.
    static constexpr double LARGEST_PLAUSIBLE_SPEED_MPS = 340.0;

    // Sets the construction values (point-mass engine, glider, the glider
    // airframe preset, no weight shift, wind 2 m/s head-on), then resets.
    FlightModel(const lake_scene::SceneConfig& cfg, const GliderSpec& spec);

    // ---- state, airframe, reset and launch ------------------------------

    // Back on the deck, READY, 9 m landward of the launch point, the manual
    // tail at the trim angle (trim_tail_angle). Keeps the engine choice, the
    // prepared cases, the airframe, the weight-shift switch and the wind;
    // empties every engine slot.
    void reset();
    // Takes a new airframe ("glider" or "prop") and drops what came from the
    // old one: engine slots, prepared cases, the nonlinear engine (back to
    // the point-mass model) and, for a non-glider, the weight shift. Does not
    // reset the flight.
    void set_airframe(const aircraft::AircraftSpec& airframe, std::string_view aircraft_kind);
    bool is_hang_glider() const;
    bool can_weight_shift() const;
    // Pedal power after fatigue, W: pilot_power_w power_cmd (0.45 + 0.55 stamina);
    // a power command that is not finite counts as 0.
    double effective_power() const;
    // Starts the take-off run from READY (resetting first after LANDED);
    // ignored in every other state. A launch speed that is not a finite
    // number above zero is set to the aircraft kind's preset first, and a
    // wind speed or direction that is not finite to calm air.
    void launch();
    // The air-mass velocity: wind_speed (sin a, 0, cos a), a = wind_dir_deg;
    // calm air when that is not finite.
    Vec3 wind_vector() const;
    // The air speed (m/s) along the aircraft's forward axis with which the
    // selected engine takes the aircraft over from the take-off run in the
    // present wind: along the nose of the rigid-body engines that keep the
    // deck's heading (the quaternion, nonlinear, element and ZIRI6 engines),
    // as each starts; along the deck's heading for the point-mass model and
    // the longitudinal engine, which turn the aircraft to face the air.
    // Nothing when the selected engine cannot start. Zero or less (see
    // launch_air_from_behind) when the tail wind outruns the launch.
    std::optional<double> launch_forward_airspeed() const;
    // Whether that air comes from behind: every engine's aerodynamics take
    // the air from ahead (the rigid-body engines count a forward air speed
    // of zero or less as a small positive one), so such a launch flies
    // outside their range, and the point-mass model and the longitudinal
    // engine turn the aircraft round toward the shore.
    static bool launch_air_from_behind(std::optional<double> forward_airspeed) {
        return forward_airspeed && *forward_airspeed <= 0.0;
    }
    // The angle (degrees, positive toward +X, the pilot's right) by which
    // the point-mass model and the longitudinal engine turn the aircraft at
    // the end of the take-off run from the deck's heading to face the air in
    // the present wind, and hold while they fly: neither moves sideways or in
    // yaw. Nothing for the rigid-body engines, which keep the deck's heading
    // and meet the air with a sideslip.
    std::optional<double> launch_heading_turn_deg() const;
    // One tick of at most 0.1 s: nothing in READY and LANDED; otherwise the
    // take-off run, the flight step with its contact tests, or the splash.
    void update(double dt, const lake_scene::WaterSurface& water);

    // The water clock the control loop stores before each update so that the
    // contact tests see the drawn waves; 0.0 until it is first set.
    void set_water_time(double t) { _water_t = t; }
    double water_time() const { return _water_t.value_or(0.0); }

    // ---- engines ---------------------------------------------------------

    // Selects an engine by key (resetting the flight when it changes).
    // InvalidValue "unknown flight engine: <key>" for an unknown key, and
    // "非線形6DOF用のXFOIL断面ポーラが準備されていません" for the nonlinear
    // engine without prepared cases; nothing changes then.
    void set_engine(std::string_view engine_kind);
    // "3DOF質点", "3DOF", "6DOF", "非線形6DOF", "6DOFNLFS" or "6DOFGame".
    std::string engine_label() const;
    // Every parameter of the selected engine, in field order: the running
    // engine's own record when it has started, else a fresh one.
    ProfileMap engine_profile() const;
    // The same as JSON (keys in profile order), as the flight-record store
    // keeps it with each flight beside engine_kind.
    Json engine_profile_json() const;
    // Hands over the section polars of the nonlinear engine (a copy of the
    // list), or withdraws them with none or an empty list (falling back to the point-mass
    // engine, with a reset, when the nonlinear engine is selected). New
    // polars for the selected nonlinear engine on the deck trim its tail.
    void set_nonlinear_cases(std::optional<SectionCaseList> cases);
    // The tail angle at which the selected engine flies the airframe hands-off
    // at the flight spec's trim lift coefficient without pitching moment,
    // within the engine's manual limit: found from the engine's own loads for
    // the longitudinal, quaternion, nonlinear and element engines; 0 for the
    // ZIRI6 engine, whose neutral elevator is its trim, and for the
    // point-mass model. ZEPHRIM_MANUAL_TAIL_INITIAL_DEG when no balance is
    // found (or the nonlinear engine has no usable polars).
    double trim_tail_angle() const;
    // The angle of attack at which the selected engine's wing stalls, in the
    // reference of the alpha_deg that engine reports (the heads-up display
    // warns as alpha_deg comes near it): stall_alpha_deg(engine_kind), but
    // for the running nonlinear engine, whose angle is the strips' mean: that
    // mean angle plus the margin of the strip now nearest its stall.
    double stall_alpha_deg() const;
    // The same of any engine by key, as it would fly this airframe: the
    // point-mass model's angle from the chord (alpha0 + cl_max / slope); the
    // longitudinal engine's angle from the zero-lift line where its lift
    // coefficient passes clmax (the quaternion engine's as well, or where
    // its lift starts to fade if that comes first); the nonlinear engine's
    // mean section angle at which the first strip reaches the lift maximum
    // of its section in steady flight; the element engine's panel angle at
    // the peak of its lift table; the ZIRI6 engine's body angle at which its
    // wing reaches clmax (or its lift cut-off, if that comes first). NaN
    // when it cannot be told (an unknown key, no usable section polars).
    double stall_alpha_deg(std::string_view engine) const;
    // The balance trim_tail_angle starts from: whether the selected engine
    // trims with its manual tail (the longitudinal, quaternion, nonlinear and
    // element engines), the tail angle of its hands-off balance before the
    // manual limit (nothing when no balance is found or the polars cannot be
    // read), and that limit; and whether the selected engine takes its pitch
    // balance from a horizontal tail the airframe does not have.
    struct TailTrim {
        bool by_tail = false;
        std::optional<double> balance_deg;
        double limit_deg = 0.0;
        bool no_tail_to_balance = false;
        // A tail-trimmed engine that cannot start in trim: no balance, or
        // one beyond the manual limit.
        bool out_of_reach() const { return by_tail && (!balance_deg || std::abs(*balance_deg) > limit_deg); }
        // The tail angle the flight starts at (trim_tail_angle).
        double start_deg() const {
            if (!by_tail) return 0.0;
            if (balance_deg) return clip(*balance_deg, -limit_deg, limit_deg);
            return ZEPHRIM_MANUAL_TAIL_INITIAL_DEG;
        }
    };
    TailTrim tail_trim() const;
    // Changes the manual tail angle of the tail-trimmed engines (the
    // longitudinal, quaternion, nonlinear and element engines) within the
    // engine's limit; returns the angle. Other engines, and a step that is
    // not a finite number: no change.
    double adjust_zephrim_tail(double delta_deg);

    // ---- weight shift ----------------------------------------------------

    // Switches hang-glider weight-shift steering (gliders only); returns the
    // resulting switch. On: the horizontal tail stays, fixed at the trim
    // angle, and gives the pitch stability while the pilot's shift steers;
    // off: pilot back to neutral.
    bool set_weight_shift_enabled(bool enabled);
    // Advances the pilot from the two inputs (-1..1) and, for the point-mass
    // engine, sets elevator and bank_cmd from it (0 for the other engines).
    void update_weight_shift(double dt, double fore_aft, double lateral);
    // (roll, pitch, yaw) body moment of the weight shift, N m, for the lift
    // (N) of the flying engine; zero when off.
    Vec3 weight_shift_moment_body(double lift_n) const;

    // ---- attitude --------------------------------------------------------

    // The velocity the attitude is drawn and recorded along when no engine
    // gives one: for the point-mass model in flight and in the splash its
    // velocity through the air (a crosswind turns it away from the track
    // over the ground), else the velocity over the ground (on the deck the
    // aircraft points along its run).
    Vec3 attitude_velocity() const;
    // (right, up, forward) unit vectors in the scene frame: the replay
    // attitude, else the flying engine's, else one from attitude_velocity,
    // bank and lift coefficient.
    std::array<Vec3, 3> body_axes() const;
    // Column-major 4 x 4 model matrix: columns (right, 0), (up, 0), (-forward, 0), (pos, 1).
    std::array<float, 16> attitude_matrix() const;

    // ---- attributes (read and written by the simulator) -------------------

    lake_scene::SceneConfig cfg;
    GliderSpec spec;
    std::string engine_kind{ENGINE_POINT_MASS};
    std::string aircraft_kind = "glider";
    aircraft::AircraftSpec airframe;
    std::optional<SectionCaseList> nonlinear_cases;
    bool weight_shift_enabled = false;
    HangGliderWeightShift weight_shift;
    double wind_speed = 2.0;    // m/s
    double wind_dir_deg = 0.0;  // 0 head wind, 180 tail wind, 90 toward +X

    // Engine slots, filled at the end of the take-off run.
    std::unique_ptr<ZephrimState> zephrim;
    std::unique_ptr<Zephrim6DOFState> sixdof;
    std::unique_ptr<Nonlinear6DOFState> nonlinear6dof;
    std::unique_ptr<ZIRI6DOFState> ziri6dof;
    std::unique_ptr<Game6DOFState> game6dof;

    std::string state{READY};
    Vec3 pos{0.0, 0.0, 0.0};         // reference point (centre of gravity), m
    Vec3 vel{0.0, 0.0, 0.0};         // over ground, m/s
    Vec3 launch_pos{0.0, 0.0, 0.0};  // origin of the distance
    double cl = 0.0;
    double alpha_deg = 0.0;
    bool stalled = false;
    bool crashed = false;
    bool disqualified = false;
    std::string crash_reason;
    double splash_t = 0.0;
    double splash_roll_sign = 0.0;  // -1 left tip first, +1 right, 0 level
    double touch_distance_m = 0.0;
    double elevator = 0.0;  // commands, -1..1
    double bank_deg = 0.0;  // right wing down positive
    double bank_cmd = 0.0;
    double rudder_cmd = 0.0;
    double time_s = 0.0;
    double distance_m = 0.0;
    double airspeed = 0.0;
    double sink_rate = 0.0;  // positive descending
    double glide_ratio = 0.0;
    double pitch_deg = 0.0;
    double heading_rad = 0.0;  // 0 toward -Z, positive toward +X
    double tail_angle_deg = 0.0;
    // The launch_forward_airspeed of the flight under way, taken at the end
    // of its take-off run; nothing before that and after reset().
    std::optional<double> launched_forward_airspeed;
    // Its launch_heading_turn_deg, likewise.
    std::optional<double> launched_heading_turn_deg;
    std::vector<Vec3> track;  // at most TRACK_MAX points while flying
    std::optional<double> last_record;
    std::optional<Vec3> replay_attitude_deg;  // (bank, pitch, heading)
    // While a replay shows a stored flight: the stall angle of the engine
    // that flew it, in that engine's measure (NaN when that engine is not
    // known), in place of the selected engine's.
    std::optional<double> replay_stall_alpha_deg;
    // The stall angle the heads-up display compares alpha_deg with: the
    // replay's, else stall_alpha_deg().
    double shown_stall_alpha_deg() const { return replay_stall_alpha_deg ? *replay_stall_alpha_deg : stall_alpha_deg(); }
    double stamina = 1.0;
    double power_cmd = 1.0;
    double thrust_n = 0.0;
    double power_w = 0.0;

    static constexpr std::size_t TRACK_MAX = 4000;

private:
    // Empties the five engine slots.
    void _drop_engines();

    // Parameter builders of the rigid-body engines.
    ZephrimParams _zephrim_params() const;
    Zephrim6DOFParams _sixdof_params() const;
    Zephrim6DOFParams _nonlinear6dof_params() const;
    ZIRI6DOFParams _ziri6dof_params() const;
    Zephrim6DOFParams _game6dof_params() const;

    // Engine start-ups at the end of the take-off run.
    void _start_zephrim();
    void _start_sixdof();
    void _start_nonlinear6dof();
    void _start_ziri6dof();
    void _start_game6dof();
    void _start_selected_engine();
    // The record the selected quaternion-family engine (the quaternion,
    // nonlinear or element engine) starts with from the velocity `v` over
    // the ground at the end of the take-off run.
    Zephrim6DOFParams _quaternion_start_params(const Vec3& v) const;
    // The velocity at the end of the take-off run.
    Vec3 _launch_velocity() const;
    // Hands a new quaternion-family engine the manual tail setting, and takes
    // its heading and initial pitch.
    void _adopt_quaternion_engine(Zephrim6DOFState& engine, double heading);

    // Engine steps of the flying phase.
    void _zephrim_step(double dt, const Vec3& wind);
    void _sixdof_step(double dt, const Vec3& wind);
    void _nonlinear6dof_step(double dt, const Vec3& wind);
    void _ziri6dof_step(double dt, const Vec3& wind);
    void _game6dof_step(double dt, const Vec3& wind);
    // How a quaternion engine's stall flag is read.
    enum class StallRule {
        WeakLiftAt17,       // |cl| < 0.15 beyond 17 degrees
        NonlinearOrWeak15,  // no converged wing solution, or |cl| < 0.15 beyond 15 degrees
        EngineFlag,         // the engine's own "stalled" diagnostic
    };
    // The shared step of the quaternion engines; `glider_thrust` false gives
    // a glider no thrust whatever its spec's pilot power.
    void _quaternion_step(Zephrim6DOFState& engine, double dt, const Vec3& wind, StallRule stall, bool glider_thrust);
    // Pilot power and thrust at the reference airspeed; drains the stamina.
    double _pilot_thrust(double dt, double airspeed_ref);
    // The airspeed a rigid-body engine's thrust is taken at: its own once it
    // has stepped; before, that of the velocity it takes over in the wind
    // (an engine that has not stepped knows only its speed over the ground).
    double _thrust_airspeed(double engine_airspeed, double engine_time_s, const Vec3& wind) const;

    // Flight phases and their aftermath.
    void _takeoff_step(double dt);
    void _point_mass_step(double dt, const Vec3& wind);
    // The step of the selected engine (the point mass's for an unknown kind).
    using EngineStep = void (FlightModel::*)(double, const Vec3&);
    EngineStep _engine_step() const;
    void _after_rigid_body_step(const lake_scene::WaterSurface& water);
    // Sink rate, glide ratio, distance and track, then the contact tests.
    void _derived_values_and_contacts(const lake_scene::WaterSurface& water);
    double _floor_at(const Vec3& p, const lake_scene::WaterSurface& water) const;
    std::optional<std::pair<std::string, std::string>> _structure_strike() const;
    // A point the structure tests place on the aircraft: `side` along the
    // span (-1 the left tip, 0 the reference point, +1 the right tip) and
    // the part it stands for in the reason.
    struct SpanPoint {
        double side;
        const char* part;
        double margin;  // m above a structure's top that still strikes it
    };
    // The reference point ("機体"), the right and the left tip ("右翼端",
    // "左翼端"), each striking within STRUCTURE_MARGIN_M above a top, then
    // points along the right and the left wing between them ("右翼",
    // "左翼") no further apart than STRUCTURE_SPAN_STEP_M, which strike once
    // they reach the top (the thin wing hangs nothing below it): a pier that
    // passes between the fuselage and a tip, under the wing, is met by the
    // wing.
    std::vector<SpanPoint> _structure_points() const;
    // Where span point `side` stands from the reference point in the axes
    // (right, up, forward): along the span, and TIP_RISE_M |side| up (the
    // dihedral, rising evenly to the tips).
    Vec3 _span_offset(const std::array<Vec3, 3>& axes, double side) const;
    std::optional<std::pair<double, double>> _wingtip_strike(const lake_scene::WaterSurface& water) const;
    // The first structure a test point met on its straight path through the
    // last flying step (its offset taken in the axes of the step's start and
    // of its end, as the water contacts take it), between the step's ends:
    // the structure, the part and the fraction of the step. Nothing for a
    // step shorter than STRUCTURE_SAMPLE_M or whose start is not known.
    struct StructureStrike {
        std::string structure, part;
        double fraction = 1.0;
    };
    std::optional<StructureStrike> _structure_strike_within_step() const;
    // The first fraction of the last flying step at which the reference
    // point was over land (1 when only its end was).
    double _land_fraction() const;
    // How far through the last flying step (0 at its start, 1 at its end) a
    // test point fixed to the aircraft (`offset_start` from the reference
    // point in the axes of the step's start, `offset_now` in those of its
    // end) came down to `rise` above the floor: the step taken as straight,
    // the clearance interpolated between its start and its end. Nothing when
    // the step's start is unknown or the point ends the step above.
    std::optional<double> _contact_fraction(const Vec3& offset_start, const Vec3& offset_now, double rise,
                                            const lake_scene::WaterSurface& water) const;
    // A step that ended with the aircraft in a structure (`struck`) or over
    // the beach (`over_land`): when a test point met the water earlier in
    // the step than the aircraft reached that, begins the splash there (the
    // point and distance of that contact, the first in time deciding as at
    // the step's end) and returns true. False, with nothing changed, when
    // the obstacle came first or the step's start is unknown.
    bool _splash_before_obstacle(bool struck, bool over_land, const lake_scene::WaterSurface& water);
    // A step that ended with every test point clear of the water: when one
    // dipped into it within the step (the reference point's path taken as
    // the cubic through its positions and velocities at the step's ends, a
    // wingtip's offset turning evenly between the axes there), begins the
    // splash at the first such contact, as one at the step's end.
    void _dip_within_step(const lake_scene::WaterSurface& water);
    // The horizontal distance from launch_pos of the reference point that
    // fraction through the last flying step.
    double _distance_at(double fraction) const;
    // Puts the aircraft back that fraction through the last flying step
    // (where it met the water or a structure), with its distance and the
    // track's end.
    void _move_to_contact(double fraction);
    void _disqualify(const std::string& reason);
    // Ends the flight whose engine left a position, velocity or air speed
    // that is not finite, or a speed beyond LARGEST_PLAUSIBLE_SPEED_MPS: back
    // at the step's start, disqualified with its reason.
    void _end_diverged(const std::string& reason);
    void _begin_splash(const std::string& reason, bool crashed = false, double roll_sign = 0.0);
    void _splash_step(double dt, const lake_scene::WaterSurface& water);
    void _append_track(double spacing);

    std::optional<double> _water_t;
    // Where the flying step under way began, the aircraft's axes and
    // velocity there and the step's length (set for the contact tests of
    // that step only).
    struct StepStart {
        Vec3 pos;
        std::array<Vec3, 3> axes;
        Vec3 vel;         // over ground
        double dt = 0.0;  // the step's length, s
    };
    std::optional<StepStart> _step_start;

    friend struct FlightModelTestAccess;
};

// The flight spec the simulator flies an airframe of the kind ("glider" or
// "prop") with: the kind's preset spec with the airframe's flight data, wing
// area and aspect ratio (and propeller diameter when it has one), the launch
// speed limited to 2..8 m/s (one that is not finite keeps the preset's), and
// a hang glider's larger elevator authority.
GliderSpec airframe_flight_spec(const aircraft::AircraftSpec& airframe, std::string_view kind);

// The body axes of an Euler attitude (bank, pitch, heading in radians).
std::array<Vec3, 3> euler_body_axes(double bank, double pitch, double heading);

// The strip sections of the nonlinear engine made from prepared section cases.
std::vector<StripSection> strip_sections(const SectionCaseList& cases);

// The name of the stated section polar, as its cases carry it.
inline constexpr std::string_view STATED_POLAR_NAME = "薄翼理論の断面ポーラ";

// Section cases of the main wing on a stated section polar, for the nonlinear
// engine when no catalogue airfoil can be prepared: one case per planform
// panel (airfoil id 0, named STATED_POLAR_NAME), every degree from -12 to 20
// degrees. Lift: the thin-airfoil slope 2 pi per radian from the sections'
// zero-lift angle (aircraft::sections_zero_lift_deg of the airframe; the
// strips add the twist) up to the flight spec's maximum lift coefficient,
// falling by 0.05 a degree
// beyond that angle. Drag: the wing's share of the zero-lift drag as the
// longitudinal engine splits it (the nonlinear engine adds the rest as the
// airframe's), plus 0.02 a degree beyond the stall.
SectionCaseList stated_section_cases(const aircraft::AircraftSpec& airframe, const GliderSpec& spec);

}  // namespace halvane::flight
