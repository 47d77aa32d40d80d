// Mutterperl's span loading of swept wings (NACA TN-834, 1941): a lifting
// line along the swept quarter-chord line of each half, the downwash taken on
// the three-quarter-chord line (control points half the local chord behind
// the lifting line), the loading the odd sine series a1, a3, a5, a7, and the
// report's equation (15) satisfied at psi = 20, 40, 60 and 80 degrees.
//
// Two modes: the airframe's own planform (its aspect ratio, quarter-chord
// sweep and its chord at the four stations; equation (15) solved
// numerically), or a case of the report's Table I with its published
// coefficients and overall values, the loads recomputed for the airframe's
// span, area and the flight condition. Inside the solver lengths are in mean
// chords (area / span) and angles in radians; the circulation is
// 4 pi c_mean V alpha sum(a_n sin n theta), so CL = 2 pi^2 a1 alpha.
#pragma once

#include <Eigen/Core>
#include <array>
#include <optional>
#include <string>

namespace halvane::aircraft {
struct AircraftSpec;
}

namespace halvane::wing {

inline constexpr std::array<int, 4> ODD_MODES{1, 3, 5, 7};
inline constexpr std::array<double, 4> COLLOCATION_DEG{20.0, 40.0, 60.0, 80.0};

// One case of Table I: taper (root / tip chord), sweep, aspect ratio, the
// published centre of pressure (fraction of the semispan), CDi/CL^2 and
// a1, a3, a5, a7.
struct MutterperlCase {
    double taper_root_tip;
    double sweep_deg;
    double aspect_ratio;
    double center_of_pressure;
    double cdi_over_cl2;
    std::array<double, 4> coefficients;
};
extern const std::array<MutterperlCase, 12> REFERENCE_TABLE;

inline constexpr const char* MUTTERPERL_SOURCE_SOLVED = "NACA TN-834 式(15) 4点選点・数値解";
inline constexpr const char* MUTTERPERL_SOURCE_TABLE = "NACA TN-834 Table I 公表係数";
inline constexpr double MUTTERPERL_MAX_SWEEP_DEG = 85.0;
inline constexpr const char* MUTTERPERL_SWEEP_MESSAGE = "後退角は±85°未満にしてください。";
inline constexpr const char* MUTTERPERL_UNKNOWN_CASE = "指定した組合せはNACA TN-834 Table Iにありません。";
inline constexpr const char* MUTTERPERL_FORWARD_SWEEP_MESSAGE =
    "この前進角ではMutterperl法（後退翼の方法）の式(15)が成り立ちません。選点が反対側の半翼の1/4コード線の延長より前に出ています。";
inline constexpr const char* MUTTERPERL_NOT_FINITE_MESSAGE = "Mutterperl法の係数 a1～a7 が有限の値になりませんでした。";
inline constexpr const char* MUTTERPERL_CHORD_MESSAGE = "Mutterperl法の4選点（半翼幅の94%・77%・50%・17%）の翼弦は正の値にしてください。";

struct MutterperlSettings {
    double alpha_deg = 3.0;  // from zero lift
    double speed_mps = 12.0;
    double rho = 1.225;
    int samples = 241;              // at least 81, made odd
    int integration_panels = 1200;  // of the influence integrals, at least 200, made even
    bool use_reference = false;     // a Table I case instead of the airframe
    double reference_aspect_ratio = 6.0;
    double reference_sweep_deg = 30.0;
    double reference_taper_root_tip = 1.0;
};

struct MutterperlResult {
    // -s .. +s, an odd count with the root in the middle.
    Eigen::VectorXd y;
    Eigen::VectorXd eta;  // signed, -1 .. 1
    Eigen::VectorXd chord;  // the airframe's own chord
    Eigen::VectorXd circulation;
    Eigen::VectorXd normalized_load;  // c cl / (c_mean CL), mean 1 over the span
    Eigen::VectorXd lift_per_length;
    Eigen::Vector4d coefficients = Eigen::Vector4d::Zero();  // a1, a3, a5, a7
    double lift_n = 0.0;
    double induced_drag_n = 0.0;
    double cl = 0.0;
    double cdi = 0.0;
    double lift_curve_slope = 0.0;  // per radian
    double cdi_over_cl2 = 0.0;
    double lift_to_induced_drag = 0.0;
    double center_of_pressure_semispan = 0.0;
    double area_m2 = 0.0;
    double aspect_ratio = 0.0;
    double sweep_deg = 0.0;
    std::string source;
    // The Table I case's root over tip chord, centre of pressure and
    // CDi/CL²; empty when the airframe's planform is solved.
    std::optional<double> taper_root_tip;
    std::optional<double> published_cp;
    std::optional<double> published_cdi_cl2;
};

// Throws InvalidValue for a span, area or speed that is not positive, a
// density that is not, ANGLES_NOT_FINITE for an angle or twist that is not
// finite, the refusals of solve_planform, and
// MUTTERPERL_UNKNOWN_CASE for a reference case that Table I does not hold.
MutterperlResult analyze_mutterperl(const aircraft::AircraftSpec& airframe, const MutterperlSettings& settings = {});

// a1, a3, a5, a7 solved from equation (15) for the wing whose chord at the
// stations of COLLOCATION_DEG is `local_chord` mean chords. Throws
// InvalidValue: MUTTERPERL_SWEEP_MESSAGE for a sweep of
// MUTTERPERL_MAX_SWEEP_DEG or more either way, MUTTERPERL_CHORD_MESSAGE
// unless each chord is finite and positive, MUTTERPERL_FORWARD_SWEEP_MESSAGE
// for a forward sweep that puts a control point on or ahead of the other
// half's lifting line extended (there the closed forms of the method, made
// for sweep back, no longer hold: about 5° at AR 6 and constant chord, less
// for longer spans and narrower chords), and MUTTERPERL_NOT_FINITE_MESSAGE
// for coefficients that are not finite.
Eigen::Vector4d solve_planform(double aspect_ratio, double sweep_deg, const std::array<double, 4>& local_chord,
                               int integration_panels = 1200);
// The same for the constant-chord wing (every local chord 1).
Eigen::Vector4d solve_constant_chord(double aspect_ratio, double sweep_deg, int integration_panels = 1200);
// The airframe's chord at the stations of COLLOCATION_DEG over its mean
// chord.
std::array<double, 4> collocation_chords(const aircraft::AircraftSpec& airframe);

// The Table I case of exactly these values; throws MUTTERPERL_UNKNOWN_CASE.
const MutterperlCase& reference_case(double aspect_ratio, double sweep_deg, double taper_root_tip);

// The principal-value integrals J_0 .. J_m of cos^k(phi) / (cos phi - cos psi)
// over 0 .. pi/2, and K_n of cos(n phi) / (cos phi - cos psi).
Eigen::VectorXd mutterperl_j(double psi_rad, int maximum_mode);
double mutterperl_k(int mode, double psi_rad);

// Simpson's rule over evenly spaced samples (an even number of intervals),
// the trapezoidal rule otherwise.
double simpson(const Eigen::VectorXd& values, const Eigen::VectorXd& x);

}  // namespace halvane::wing
