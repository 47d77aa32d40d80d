// Span loading of least induced drag when the structural weight of the wing,
// not its span, is fixed: Jones' second-order solution in Harada's closed
// form, Γ(θ) = s·V·(A1·sin θ + A3·sin 3θ), y = s·cos θ, with
//   A1 = L/(π·q·s²),  A3 = 8·W/(π·k·s⁴·q) − L/(π·s²·q),
//   Di = (π/4)·q·s²·(A1² + 3·A3²),
// the elliptical semi-span √(8W/(kL)) and the stationary one √(12W/(kL)).
// Also the same loading laid onto a multi-stage planform, the airframe's
// planform stations and the analysis entry with its text report.
//
// Stations y run from −s (left tip) to +s; downwash is positive downward.
#pragma once

#include <Eigen/Core>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/ordered_map.h"

namespace halvane::aircraft {
struct AircraftSpec;
}

namespace halvane::jones {

using Eigen::ArrayXd;

struct FlightCondition {
    double rho = 1.225;
    double velocity = 8.0;
    double mu = 1.81e-05;  // dynamic viscosity [Pa·s]
    double q() const { return 0.5 * rho * velocity * velocity; }
    bool operator==(const FlightCondition&) const = default;
};

struct JonesCase {
    double lift;         // L [N]
    double wing_weight;  // W, in the unit of the lift
    double semi_span;    // s [m]
    double k;            // structural coefficient: s_ell² = 8W/(kL)
    FlightCondition flight{};
    bool operator==(const JonesCase&) const = default;
};

// Every function refuses a zero divisor (s, q, k, L·s_ell², k·L) with
// InvalidValue("division by zero") rather than giving infinities.
double calibrate_k_from_elliptical_reference(double lift, double wing_weight, double s_ell);
double elliptical_semi_span(double lift, double wing_weight, double k);
double stationary_semi_span(double lift, double wing_weight, double k);
std::pair<double, double> coefficients(const JonesCase& c);  // (A1, A3)
// (A1, A3) as a report shows them: one below 1e-12 of the larger in size is
// the round-off of a difference that is zero by construction (A3 at the
// elliptic semi-span, where 8W/(k s⁴) equals L/s²) and shows as 0; a real
// small coefficient lies many orders above that.
std::pair<double, double> shown_coefficients(double A1, double A3);
ArrayXd theta_from_y(const ArrayXd& y, double s);
ArrayXd circulation(const ArrayXd& y, const JonesCase& c);
ArrayXd nondimensional_circulation(const ArrayXd& y, const JonesCase& c);
ArrayXd lift_per_span(const ArrayXd& y, const JonesCase& c);
ArrayXd downwash(const ArrayXd& y, const JonesCase& c);
ArrayXd local_induced_drag_per_span(const ArrayXd& y, const JonesCase& c);
double induced_drag(const JonesCase& c);

// "y", "gamma", "G", "lift_per_span", "downwash",
// "local_induced_drag_per_span" over n stations from −s to +s.
using ArrayMap = OrderedMap<std::string, ArrayXd>;
ArrayMap sample(const JonesCase& c, int n = 501);

// The reference comparison: k and, for "elliptical", "10% longer" and
// "stationary", (full span [m], induced drag [N]).
std::pair<double, OrderedMap<std::string, std::pair<double, double>>> paper_example();

// ---- Multi-stage planform ---------------------------------------------------------

// One half-wing from the root outward, mirrored about the root.
class MultiStagePlanform {
public:
    MultiStagePlanform(std::vector<double> y, std::vector<double> chord,
                       std::optional<std::vector<double>> x_quarter = std::nullopt,
                       std::optional<std::vector<double>> twist_deg = std::nullopt);

    std::vector<double> y, chord;
    std::optional<std::vector<double>> x_quarter, twist_deg;

    double semi_span() const;
    double area() const;  // both halves
    double aspect_ratio() const;
    ArrayXd chord_at(const ArrayXd& yy) const;
    ArrayXd x_quarter_at(const ArrayXd& yy) const;
    ArrayXd twist_at_deg(const ArrayXd& yy) const;

private:
    // The stage values at |yy| (both halves alike).
    ArrayXd _sym_interp(const ArrayXd& yy, const std::vector<double>& vals) const;
};

struct PlanformAnalysis {
    ArrayXd y, chord, x_quarter, twist_deg, gamma, lift_per_span, downwash, cl, reynolds;
    double area = 0.0, AR = 0.0, Di = 0.0;
};
// The Jones loading on the planform at n stations just inside both tips.
PlanformAnalysis analyze(const JonesCase& c, const MultiStagePlanform& wing, int n = 501);

// ---- Airframe stations -------------------------------------------------------------

// The airframe's planform break points, stretched to the semi-span (half the
// span when absent or 0), root to tip, stations within 1e-9 m merged.
std::pair<ArrayXd, ArrayXd> planform_stations(const aircraft::AircraftSpec& spec,
                                              std::optional<double> semi_span = std::nullopt);
// A half-wing distribution folded over both halves, left tip to right tip.
std::pair<ArrayXd, ArrayXd> mirror_halves(const ArrayXd& y_half, const ArrayXd& values_half);
// The three solver units are built into the program.
bool available();

// ---- Analysis entry ------------------------------------------------------------------

inline constexpr double GRAVITY = 9.80665;

struct Version {
    const char* key;
    const char* label;
};
extern const std::vector<Version> VERSIONS;

struct JonesResult {
    std::string version = "basic";
    std::string label;
    ArrayXd y, gamma, lift_per_span, downwash;
    std::optional<ArrayXd> local_induced_drag, chord, cl, reynolds, station_y, station_chord, station_chord_initial;
    double A1 = 0.0, A3 = 0.0, induced_drag = 0.0, k = 0.0, semi_span = 0.0, lift = 0.0, wing_weight = 0.0;
    std::optional<double> area, aspect_ratio;
    double s_elliptical = 0.0, s_stationary = 0.0, di_elliptical = 0.0;
    std::optional<bool> converged;
    int iterations = 0;
    double rel_error = 0.0;
    // "" unless an iterative design did not converge: then what the window
    // shows in place of the result (the record's message after the loop it
    // belongs to).
    std::string convergence_message;
    std::string log;
};

class XFoilPolarFamily;

// A setting: a number, a text (version, k_mode), a list of texts
// (polar_files) or a ready polar family (polar_family).
using Setting = std::variant<double, std::string, std::vector<std::string>, std::shared_ptr<const XFoilPolarFamily>>;
using JonesSettings = std::map<std::string, Setting>;

using JonesProgress = std::function<void(int percent, const std::string& message)>;

JonesResult run_jones(const aircraft::AircraftSpec& spec, const JonesSettings& settings,
                      const JonesProgress& progress = {}, const std::function<bool()>& is_cancelled = {});

}  // namespace halvane::jones
