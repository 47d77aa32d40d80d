// The linear Weissinger method (the extended lifting-line theory for swept
// wings): one horseshoe vortex per spanwise panel over the whole span, its
// bound segment on the quarter-chord line (broken at the root and at every
// planform break), its trailing legs straight aft, and flow tangency at the
// three-quarter-chord point of the panel's middle section. The influence
// coefficients come straight from the Biot–Savart law, so any number of
// planform breaks with their own twist, zero-lift angle and lift slope are
// handled alike.
//
// Frame: x aft, y towards the right wing, z up, the wing in z = 0 (no
// dihedral); metres, m/s, m²/s; degrees at the interface, radians inside.
//
// Three quarters of the chord is where a quarter-chord vortex carrying the
// thin-aerofoil lift (slope 2π) induces the free-stream angle. A section of
// lift slope a0 takes its collocation point a0/(4π) chords behind the
// quarter chord instead, so that the strip's own vortex gives that section
// its lift a0·(α − α_i) while the rest of the vortex system acts as before.
#pragma once

#include <Eigen/Core>

#include <memory>
#include <optional>
#include <string>

#include "wing/weissinger_wing.h"

namespace halvane::wing::weissinger_lifting_line {

using weissinger::CancelTest;
using weissinger::PercentProgress;
using weissinger::TWO_PI;

inline constexpr const char* STOP_TEXT = "Weissinger解析を停止しました";

// A break of the half-wing; the chordwise reference is the leading edge.
struct WingStation {
    double y = 0.0;      // m from the root
    double chord = 0.0;  // m
    double x_le = 0.0;   // m
    double twist_deg = 0.0;
    double alpha0_deg = 0.0;
    double cl_alpha = TWO_PI;  // 1/rad

    double reference() const { return x_le; }
    static double quarter_x(double reference, double chord) { return reference + 0.25 * chord; }
    bool operator==(const WingStation&) const = default;
};
using PiecewiseWing = weissinger::BasicPiecewiseWing<WingStation>;

// The half-wing of the airframe's main wing (weissinger::airframe_breaks).
PiecewiseWing stations_from_airframe(const aircraft::AircraftSpec& airframe,
                                     std::optional<double> zero_lift_deg = std::nullopt,
                                     double lift_curve_slope = TWO_PI);

// The horseshoe system of one wing and division, built once and solved for
// any number of angles.
class Weissinger {
public:
    // n_panels over the whole span (at least one per planform segment; an
    // odd count is raised by one, so that the halves mirror each other);
    // spacing "uniform" (any case) or tip-packed; trailing legs
    // wake_length_spans spans long. Throws InvalidValue for more than
    // weissinger::MAX_PANELS panels or legs not within (0, MAX_WAKE_SPANS].
    explicit Weissinger(std::shared_ptr<const PiecewiseWing> wing, int n_panels = 62,
                        std::string spacing = "cosine", double wake_length_spans = 100.0);

    struct Solution {
        Eigen::VectorXd gamma;            // m²/s per panel
        double residual = 0.0;            // ‖A·Γ − r‖₂ of the system solved, m/s
        Eigen::VectorXd alpha_geometric;  // rad, free stream to the zero-lift line
    };
    // Γ for the angle of attack; with finite_slope each strip's collocation
    // point follows its section lift slope (above), else every section takes
    // 2π. Throws InvalidValue with finite_slope when a slope is not positive.
    Solution solve(double alpha_deg, double speed = 1.0, bool finite_slope = false) const;

    const std::shared_ptr<const PiecewiseWing> wing;
    const std::string spacing;

    const Eigen::VectorXd& y_edges() const { return lattice_.edges; }
    const Eigen::VectorXd& y_mid() const { return lattice_.middle; }
    const Eigen::VectorXd& dy() const { return lattice_.width; }
    int n_panels() const { return static_cast<int>(lattice_.middle.size()); }
    const Eigen::VectorXd& chord() const { return lattice_.sections.chord; }
    const Eigen::VectorXd& x_le() const { return lattice_.sections.reference; }
    const Eigen::VectorXd& twist_deg() const { return lattice_.sections.twist_deg; }
    const Eigen::VectorXd& alpha0_deg() const { return lattice_.sections.alpha0_deg; }
    const Eigen::VectorXd& cl_alpha() const { return lattice_.sections.cl_alpha; }
    const weissinger::Points& bound_left() const { return lattice_.bound_left; }
    const weissinger::Points& bound_right() const { return lattice_.bound_right; }
    const weissinger::Points& control() const { return lattice_.control; }
    const weissinger::Points& quarter() const { return lattice_.quarter; }
    // Upward velocity at collocation point i of horseshoe j with Γ = 1.
    const Eigen::MatrixXd& matrix() const { return lattice_.system->matrix(); }
    double condition_number() const { return lattice_.system->condition_number(); }
    // The collocation points and the system of a solve with finite_slope
    // (the 2π ones when every section has that slope or one is not positive).
    const weissinger::Points& sloped_control() const { return sloped_control_; }
    const weissinger::InfluenceSystem& sloped_system() const { return *sloped_system_; }

private:
    weissinger::HorseshoeLattice lattice_;
    weissinger::Points sloped_control_;
    std::shared_ptr<const weissinger::InfluenceSystem> sloped_system_;
};

inline constexpr const char* SLOPE_NOT_POSITIVE = "翼型断面の揚力傾斜 dCl/dα は0より大きい値にしてください。";

struct WeissingerSettings {
    double alpha_deg = 3.0;
    double speed = 12.0;  // m/s
    double rho = 1.225;   // kg/m³
    int n_panels = 62;
    std::string spacing = "cosine";
    std::optional<double> zero_lift_deg;  // aircraft::sections_zero_lift_deg when absent
    double lift_curve_slope = TWO_PI;     // 1/rad
    bool finite_slope = false;
    double wake_length_spans = 100.0;
};

struct WeissingerResult {
    double alpha_deg = 0.0;
    double speed = 0.0;
    double rho = 1.225;
    double cl = 0.0;
    double cdi = 0.0;               // from the Trefftz-plane drag
    double cl_alpha = 0.0;          // 1/rad
    double cl_zero = 0.0;           // at zero angle of attack
    double alpha_zero_deg = 0.0;    // NaN when the slope is (nearly) zero
    double span_efficiency = 0.0;   // NaN when CDi <= 1e-12
    double lift = 0.0;              // N
    double induced_drag = 0.0;      // N
    double center_of_pressure = 0.0;  // η of the right half's lift; NaN when it carries none
    double area = 0.0;
    double span = 0.0;
    double mac = 0.0;
    double aspect_ratio = 0.0;
    int panels = 0;
    double condition_number = 0.0;
    double residual_norm = 0.0;  // m/s
    // Per panel, ascending from the left tip.
    Eigen::VectorXd y;
    Eigen::VectorXd chord;
    Eigen::VectorXd gamma;
    Eigen::VectorXd cl_strip;
    Eigen::VectorXd ccl;
    Eigen::VectorXd alpha_induced_deg;    // positive for downwash
    Eigen::VectorXd alpha_effective_deg;  // from the zero-lift line, less the induced angle
    Eigen::VectorXd x_quarter;
    Eigen::VectorXd x_control;
    std::shared_ptr<const PiecewiseWing> wing;
};

// Solves the airframe's main wing at the settings' angle and one degree more
// and derives the coefficients, the Trefftz-plane drag and the
// distributions. Reports 10, 25, 65 and 82 (never 100) and stops with
// Cancelled(STOP_TEXT) when asked after a report. Throws InvalidValue for a
// planform that gives no wing, a speed, density or wing area that is not
// finite and positive, angles that are not finite, or a lattice too large or
// with legs too short or long (weissinger::check_lattice_size); SingularSystem for a
// singular influence matrix.
std::shared_ptr<const WeissingerResult> analyze(const aircraft::AircraftSpec& airframe,
                                                const WeissingerSettings& settings = {},
                                                const PercentProgress& progress = {},
                                                const CancelTest& cancel = {});

}  // namespace halvane::wing::weissinger_lifting_line
