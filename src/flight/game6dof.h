// A light six-degree-of-freedom engine for interactive flight: the airframe
// as eight aerodynamic elements (four wing panels, two elevator halves, the
// fin with its rudder and the fuselage), each with its own local flow and
// table coefficients; forces and moments about the centre of gravity are
// summed and integrated with semi-implicit Euler on a unit quaternion. The
// tables are section data: the wing and elevator elements add the induced
// drag of their surface's aspect ratio, the wing's profile drag is moved to
// the record's wcd0 at the trim incidence (the table's is that of no
// particular section or Reynolds number), and the fuselage element carries the
// rest of the airframe's drag as the linear wing does (the record's cdpara
// on the wing area, less the fin's own drag, which the fin element carries),
// so that the engine glides on the flight data's polar. The wing panels act at
// the wing's aerodynamic centre as the airframe places it from the centre of
// gravity with the section's moment about it, the elevators and the fin at the
// tail arm in the wing's downwash.
// Frames and units as in the quaternion engine (NED earth axes; body x
// forward, y right, z down).
#pragma once

#include <Eigen/Core>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "flight/zephrim6dof.h"

namespace halvane::flight {

// One aerodynamic element.
struct GameAeroElement {
    std::string name;
    Eigen::Vector3d position;  // where its force acts, from the centre of gravity, m
    Eigen::Vector3d normal;    // upper-surface normal (fin: right side); zero for the fuselage
    double area = 0.0;         // m^2 (the fuselage: the wing area its drag refers to)
    std::string kind;          // "wing", "elevator", "rudder" or "fuselage"
    double control_sign = 0.0;  // sign of the aileron on this element
    double induced_drag = 0.0;  // k of the induced drag coefficient k cl^2
};

// Surface tables over the angles of attack -8 ... 24 degrees, neutral and
// with the control fully deflected either way.
inline constexpr std::array<double, 9> TABLE_ALPHA{-8.0, -4.0, 0.0, 4.0, 8.0, 12.0, 16.0, 20.0, 24.0};
inline constexpr std::array<double, 9> TABLE_CL_NEUTRAL{-0.54, -0.2, 0.2, 0.57, 0.92, 1.21, 1.43, 1.4, 1.0};
inline constexpr std::array<double, 9> TABLE_CL_UP{-0.74, -0.4, 0.0, 0.27, 0.63, 0.92, 1.03, 1.1, 0.78};
inline constexpr std::array<double, 9> TABLE_CL_DOWN{0.0, 0.45, 0.85, 1.02, 1.39, 1.65, 1.75, 1.38, 1.17};
inline constexpr std::array<double, 9> TABLE_CD_NEUTRAL{0.01, 0.0074, 0.004, 0.009, 0.013, 0.023, 0.05, 0.12, 0.21};
inline constexpr std::array<double, 9> TABLE_CD_UP{0.005, 0.0043, 0.0055, 0.02601, 0.03757, 0.06647, 0.13, 0.18, 0.25};
inline constexpr std::array<double, 9> TABLE_CD_DOWN{0.0065, 0.0043, 0.0055, 0.0153, 0.0221, 0.0391, 0.1, 0.195, 0.3};
// Fin tables over the absolute angle of attack 0 ... 24 degrees.
inline constexpr std::array<double, 7> TABLE_RUDDER_ALPHA{0.0, 4.0, 8.0, 12.0, 16.0, 20.0, 24.0};
inline constexpr std::array<double, 7> TABLE_RUDDER_CL{0.16, 0.456, 0.736, 0.968, 1.144, 1.12, 0.8};
inline constexpr std::array<double, 7> TABLE_RUDDER_CD{0.0032, 0.0072, 0.0104, 0.0184, 0.04, 0.096, 0.168};

// The parameters of the quaternion engine, unchanged.
Zephrim6DOFParams params_from_airframe_game6dof(const aircraft::AircraftSpec& airframe,
                                                const EngineFlightSpec& flight_spec, std::string_view kind = "glider");

// The vector over its length; zero below a length of 1e-9.
Eigen::Vector3d unit_or_zero(const Eigen::Vector3d& v);
// A surface table at an angle of attack (degrees); `outside` beyond -8 ... 24.
double table_value(double alpha_deg, const std::array<double, 9>& values, double outside);
// (cl, cd) of a wing panel or elevator half: a positive input moves toward
// the UP tables (less lift), a negative one toward the DOWN tables.
std::pair<double, double> surface_coefficients(double alpha_deg, double flap);
// (cl, cd) of the fin, a symmetric section: its lift coefficient is odd in
// the angle of attack and zero at zero angle.
std::pair<double, double> rudder_coefficients(double alpha_deg);

class Game6DOFState : public Zephrim6DOFState {
public:
    // Reads the airframe only here: the element layout and the wing incidence
    // at which the neutral table carries the weight in level flight at
    // `trim_speed` (m/s; the record's launch speed `vel0` when none is given).
    Game6DOFState(const Zephrim6DOFParams& params, const aircraft::AircraftSpec& airframe, double heading_rad = 0.0,
                  std::optional<double> trim_speed = std::nullopt);

    // Advances by dt in max(1, ceil(dt / 0.005)) equal sub-steps of
    // semi-implicit Euler; returns the NED displacement of the call.
    Eigen::Vector3d step(double dt, const std::optional<Eigen::Vector3d>& wind_ned = std::nullopt,
                         double thrust = 0.0, double aileron = 0.0, double rudder = 0.0) override;

    // A wing panel's profile drag from its table drag: moved so that at the
    // trim incidence it is the record's wcd0 (the table's drag there is that
    // of no particular section or Reynolds number); above the table's value
    // there its rise is added, below it the table is scaled, so that the
    // drag stays positive.
    double wing_profile_drag(double table_cd) const;

    std::vector<GameAeroElement> elements;
    // The fuselage element's drag coefficient on the wing area.
    double fuselage_drag_coefficient = 0.0;
    double wing_incidence_deg = 0.0;
    // The elevators' setting angle (leading edge up) at which the aircraft
    // balances in level flight at the trim speed with the elevators neutral,
    // so that the hands-off trim leaves the manual tail its travel both ways.
    double elevator_incidence_deg = 0.0;
    // The wing section's moment coefficient about its aerodynamic centre
    // (the record's) and the wing's aspect ratio, whose downwash the
    // elevators meet; both nought for a wing without a horizontal tail.
    double wing_moment_coefficient = 0.0;
    double wing_aspect_ratio = 0.0;

protected:
    // Aerodynamic and thrust force and moment (outside moment included) for
    // the current state; gravity is not part of them.
    BodyLoads _loads(const Eigen::Vector3d& wind_ned, double thrust) const;
    // From the element loads; the body velocity is set for the evaluation
    // and put back.
    LongitudinalCoefficients _steady_coefficients(double alpha, double tail_deg, double speed) override;

    friend struct EngineTestAccess;

private:
    void _build_elements(const aircraft::AircraftSpec& airframe, double trim_speed);
};

}  // namespace halvane::flight
