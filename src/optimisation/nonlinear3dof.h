// The nonlinear longitudinal glide: a strip wing on section polars with
// ground effect and dihedral, a linear tail with lagged downwash, and the
// three-degree-of-freedom rigid body (x, z down, pitch) stepped by RK4.
#pragma once

#include <Eigen/Core>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "flight/engine_support.h"
#include "flight/nonlinear6dof.h"
#include "flight/zephrim3dof.h"
#include "wing/nonlinear_lifting_line.h"

namespace halvane::aircraft {
struct AircraftSpec;
}

namespace halvane::optimisation {

// A/(gA): the share of the free-air induced angle that is left at the height
// above the surface (a negative height counts by its size) for this span.
double ground_effect_factor(double altitude_m, double span_m);

// Dihedral (degrees) at half-span fractions (0 root, 1 tip): the inner value
// up to and including the break, the outer beyond it; a break at or beyond
// the tip gives the inner value everywhere, one at or inside the root the
// outer value beyond it.
Eigen::ArrayXd local_dihedral_deg(const aircraft::AircraftSpec& airframe, const Eigen::ArrayXd& eta_abs);

// The wing as the glide model sees it: the owner sets the ground factor
// before each evaluation.
class GlideWing {
public:
    virtual ~GlideWing() = default;
    virtual flight::StripWingLoads evaluate(double u_air, double w_air, double roll_rate, double aileron,
                                            double rho) = 0;
    double ground_factor = 1.0;  // multiplies the induced angle
};

// The strip wing with ground effect on the induced angle, dihedral (the
// strips lie on the projected span; a raised panel's sections meet the air at
// cos Γ of the vertical-plane angle and carry profile drag on the panel's own
// area, so a V-wing has the induced drag of its projected span), and
// per-strip Reynolds numbers for sections that carry polars at several
// Reynolds numbers. Such a wing blends no neighbouring sections.
class GroundEffectWingModel : public flight::DovuzeradoduWingModel, public GlideWing {
public:
    GroundEffectWingModel(const aircraft::AircraftSpec& airframe, std::vector<wing::SectionCase> cases,
                          int strips = 28, double viscosity = 1.5e-05);

    // The base wing's loads at the latest speed (lift vertical), with the
    // profile drag of the raised panels' own area.
    flight::StripWingLoads evaluate(double u_air, double w_air, double roll_rate, double aileron,
                                    double rho) override;

    std::vector<wing::SectionCase> section_cases;
    double viscosity = 1.5e-05;
    double current_speed = 10.0;  // m/s, of the latest evaluation
    Eigen::VectorXd dihedral_rad;
    Eigen::VectorXd cos_dihedral;

protected:
    std::pair<Eigen::VectorXd, Eigen::VectorXd> _coefficients(const Eigen::VectorXd& alpha_deg) const override;
    Eigen::VectorXd _induced_angle(const Eigen::VectorXd& gamma, double speed) const override;

private:
    bool _multi_re = false;  // some section carries polars at several Reynolds numbers
};

// Lift (N), drag (N), angle of attack (deg) and lift coefficient of the linear
// tail at the body velocity (u, w), pitch rate q and body angle of attack
// alpha (rad), with its setting angle, the downwash that reaches it now (rad)
// and the ground factor, which divides its aspect ratio. Beyond |cl| 1.3 the
// lift drops to 0.4 of the same sign (the induced drag keeps the unstalled cl).
std::array<double, 4> tail_forces_ground(const flight::ZephrimParams& params, double u, double w, double q,
                                         double alpha, double tail_angle_deg, double delayed_downwash,
                                         double ground_factor = 1.0);

using Triple = std::array<double, 3>;

// One force evaluation of the glide model, as recorded per sample.
struct Nonlinear3DOFDiagnostics {
    double alpha_deg = 0.0;       // body angle of attack
    double wing_alpha_deg = 0.0;  // the wing's chord-and-width weighted effective angle
    double wing_cl = 0.0;
    double wing_cd = 0.0;  // the wing alone, without parasite drag
    double tail_alpha_deg = 0.0;
    double tail_cl = 0.0;
    double ground_factor = 1.0;
    double section_cl_max = 0.0;
    bool converged = false;
};

// The longitudinal rigid body: position (x forward, z down, pitch theta nose
// up; m, m, rad) and body velocity (u forward, w down, pitch rate q; m/s,
// rad/s) in still air. Holds the parameters and the airframe by reference
// (they must outlive it); its only changing state lies in the wing, whose
// warm start makes results depend on the order of evaluations.
class Nonlinear3DOFModel {
public:
    Nonlinear3DOFModel(const flight::ZephrimParams& params, const aircraft::AircraftSpec& airframe,
                       std::vector<wing::SectionCase> cases, int strips = 28, bool ground_effect = true,
                       double viscosity = 1.5e-05);
    // On a given wing (tests use simple stand-ins).
    Nonlinear3DOFModel(const flight::ZephrimParams& params, const aircraft::AircraftSpec& airframe,
                       std::unique_ptr<GlideWing> wing, std::vector<wing::SectionCase> cases, bool ground_effect = true);

    struct WingForces {
        double lift = 0.0;    // N, normal to the relative wind
        double drag = 0.0;    // N, with the whole aircraft's parasite drag
        double moment = 0.0;  // N m about the wing's aerodynamic centre, nose up
        flight::StripWingLoads wing;
        double ground_factor = 1.0;
    };

    // The wing sees no pitch rate: q is accepted and ignored.
    WingForces wing_forces(double u, double w, double q, double altitude_m);
    // (du/dt, dw/dt, dq/dt) and the diagnostics of this evaluation.
    std::pair<Triple, Nonlinear3DOFDiagnostics> accelerations(const Triple& position, const Triple& velocity,
                                                              double tail_angle_deg, double delayed_downwash);
    // The same on the wing's forces at this state, as wing_forces gives them.
    std::pair<Triple, Nonlinear3DOFDiagnostics> accelerations(const Triple& position, const Triple& velocity,
                                                              double tail_angle_deg, double delayed_downwash,
                                                              const WingForces& wing);
    // One classical RK4 step; the four stages evaluate in order 0, dt/2,
    // dt/2, dt with tail angle and downwash held. Given the wing's forces at
    // the step's start (`start`), the first stage takes them and evaluates
    // only the other three stages' wing.
    std::pair<Triple, Triple> rk4_step(const Triple& position, const Triple& velocity, double dt,
                                       double tail_angle_deg, double delayed_downwash,
                                       const WingForces* start = nullptr);
    // Lift (wing and tail, normal to the wind, on the wing area) and pitching
    // moment (nose up, about the centre of gravity, on the wing area and mean
    // chord) coefficients in straight steady flight in free air at the body
    // angle of attack alpha (rad), the speed (m/s) and the tail setting (deg),
    // the tail meeting the wing's downwash of this very state: the balance
    // the glide settles on, whatever the ground-effect switch.
    flight::LongitudinalCoefficients steady_coefficients(double alpha, double tail_angle_deg, double speed);

    const flight::ZephrimParams& params;
    const aircraft::AircraftSpec& airframe;
    std::unique_ptr<GlideWing> wing;
    bool ground_effect = true;
    std::vector<wing::SectionCase> cases;

private:
    friend struct Nonlinear3DOFModelTestAccess;

    // Sets the wing's ground factor for the height above the water (1 with
    // ground effect off) and returns it.
    double _apply_ground_effect(double altitude_m);
    // The wing's forces at the body velocity (u, w) with the ground factor given.
    WingForces _wing_forces_at(double u, double w, double ground_factor);
    // The whole aircraft's lift and drag (N, normal to and along the wind),
    // its pitching moment about the centre of gravity (N m, nose up) and the
    // tail's forces as tail_forces_ground gives them.
    struct Loads {
        double lift = 0.0, drag = 0.0, moment = 0.0;
        std::array<double, 4> tail{};
    };
    Loads _loads(const Triple& velocity, double alpha, double tail_angle_deg, double delayed_downwash,
                 const WingForces& wing) const;
    // (dx/dt, dz/dt, dtheta/dt) of the body velocity at the pitch angle.
    static Triple _velocities(const Triple& position, const Triple& velocity);
};

// One computed glide: histories with one entry per sample (the same length
// in every array) and the summary.
struct Nonlinear3DOFResult {
    std::vector<double> time_s;
    std::vector<double> x_m;
    std::vector<double> z_m;         // positive down
    std::vector<double> altitude_m;  // -z
    std::vector<double> pitch_deg;
    std::vector<double> speed_mps;
    std::vector<double> alpha_deg;
    std::vector<double> wing_cl;
    std::vector<double> wing_cd;
    std::vector<double> tail_alpha_deg;
    std::vector<double> tail_cl;
    // x and time where the path crosses TOUCHDOWN_HEIGHT_M, linear in the
    // height between the last two samples; of the last sample without a
    // touchdown or when the launch is already below that height.
    double distance_m = 0.0;
    double duration_s = 0.0;
    bool touchdown = false;
    bool stalled = false;  // some section cl above 1.55
    // The distance of the same glide at half the step, once check_step has
    // flown it (NaN when that glide failed).
    std::optional<double> half_step_distance_m;
    // False once check_step found the distance contradicted at half the step.
    bool step_converged = true;
    std::vector<std::string> section_labels;
    std::vector<std::string> notes;

    // Distance and time; speed and pitch ranges; wing cl and cd ranges;
    // section airfoils; the notes (the lines whose data are present).
    std::vector<std::string> summary_lines() const;
};

struct GlideSettings {
    double launch_height_m = 10.0;
    double dt = 0.02;  // s
    double max_time_s = 40.0;
    int strips = 28;
    bool ground_effect = true;
    double viscosity = 1.5e-05;  // m^2/s
    // Called on every tenth pass (from the first) with step, steps, text.
    std::function<void(int, int, const std::string&)> progress;
    // Polled at the start of every pass.
    std::function<bool()> is_cancelled;
};

// The height below which the glide has reached the water.
inline constexpr double TOUCHDOWN_HEIGHT_M = 0.1;

// Flies the glide from the launch height (at vel0 along the body axis and
// pitch theta_deg0) to the first sample below TOUCHDOWN_HEIGHT_M or the time
// limit; the distance and time are those of the crossing of that height.
// Over each step the tail sees the wing's downwash of |ltdash| / V before
// the step's middle, linear in time between the passes around that instant
// (the launch's before the first, the latest pass's when the lag is shorter
// than half a step). Throws InvalidValue for a step or viscosity that is not
// positive and finite or a time limit or launch height that is not finite, Cancelled
// ("非線形3DOFの計算を停止しました") on a stop, Error when the state stops
// being finite or holds more energy (height, speed and pitching motion) than
// the launch and the thrust's work gave, by more than 5 % of the launch's,
// and whatever the model throws; no partial result. A sample
// whose wing iteration did not converge is named in the notes.
Nonlinear3DOFResult simulate(const flight::ZephrimParams& params, const aircraft::AircraftSpec& airframe,
                             const std::vector<wing::SectionCase>& cases, const GlideSettings& settings = {});
// The same on a given model, whose cases name the sections.
Nonlinear3DOFResult simulate(Nonlinear3DOFModel& model, const GlideSettings& settings = {});

// The share of the half-step glide's distance by which a glide's distance may
// differ from it and still count as converged in the step: about twice what
// RK4 and the downwash lag leave on a sane glide at the coarsest steps the
// windows offer, far below the step error of a glide that has lost its motion.
inline constexpr double STEP_DISTANCE_TOLERANCE = 0.02;

// Flies the glide of `result` (flown by simulate with these settings) again
// at half the step on a fresh model and records its distance. Where the two
// distances differ by more than STEP_DISTANCE_TOLERANCE of the half-step one,
// or the half-step glide fails, the result is marked not converged with a
// note that gives both figures (or the failure). Cancelled passes on; the
// progress reports the half-step glide's passes.
void check_step(const flight::ZephrimParams& params, const aircraft::AircraftSpec& airframe,
                const std::vector<wing::SectionCase>& cases, const GlideSettings& settings,
                Nonlinear3DOFResult& result);
// What check_step records once the half-step glide has flown `half_step_distance_m`:
// for a glide whose check is already known.
void record_half_step(const GlideSettings& settings, double half_step_distance_m, Nonlinear3DOFResult& result);
// "時間刻み <dt> s の飛行距離 <d> m は、半分の刻み <dt/2> s では <d/2> m です(差 <p> %)。"
std::string step_contradiction_text(double dt, double distance_m, double half_step_distance_m);
// The downwash (rad) the wing of lift coefficient wing_cl sends to the tail
// in steady flight: 2 C_L / (pi A) on the aspect ratio of the parameters.
double steady_downwash(const flight::ZephrimParams& params, double wing_cl);

// The tail setting (deg) at which the model flies straight, steady and
// hands-off in free air at the lift coefficient `cl`, at the speed at which
// that lift carries the weight: the flight engines' trim search
// (flight::trim_tail_setting) on the model's steady_coefficients. Nothing
// when the search finds no balance or cl is not positive; whatever the wing
// throws passes on. The wing's warm start moves on with the search.
// `is_cancelled` is polled before every load the search asks of the model:
// Cancelled ("非線形3DOFの計算を停止しました") on a stop.
std::optional<double> balancing_tail_angle(Nonlinear3DOFModel& model, double cl,
                                           const std::function<bool()>& is_cancelled = {});

// The tail setting of a glide whose parameters carry no tail setting of the
// user's: the balance of a fresh model of these parameters, airframe and
// cases (the settings' strips and viscosity) at `cl` when it lies within
// +-params.tang_limit, else the parameters' own tsetang, with the note that
// says so (tail_kept_note). The search stops on the settings' is_cancelled.
struct TailSetting {
    double tail_deg = 0.0;
    std::optional<double> balance_deg;  // the balance found, within the range or beyond it
    std::optional<std::string> note;     // set when tail_deg is the parameters' own
};
TailSetting balancing_tail_setting(const flight::ZephrimParams& params, const aircraft::AircraftSpec& airframe,
                                   const std::vector<wing::SectionCase>& cases, double cl,
                                   const GlideSettings& settings = {});
// "⚠ 縦の釣り合い(C_L <cl>)をとる尾翼角 <balance>° は尾翼角の範囲 ±<limit>° の外に
// あるため、尾翼角 <tail>° のまま計算しました。", or, with no balance found,
// "⚠ 縦の釣り合い(C_L <cl>)をとる尾翼角が見つからないため、尾翼角 <tail>° のまま計算しました。"
std::string tail_kept_note(double cl, double limit_deg, std::optional<double> balance_deg, double tail_deg);

// simulate, then check_step.
Nonlinear3DOFResult simulate_checked(const flight::ZephrimParams& params, const aircraft::AircraftSpec& airframe,
                                     const std::vector<wing::SectionCase>& cases, const GlideSettings& settings = {});

}  // namespace halvane::optimisation
