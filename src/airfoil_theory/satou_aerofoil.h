// Sato's exact inverse airfoil method on a grid of the mapping circle: the
// direct solution from a known velocity factor g(theta), the design
// iteration from a target surface speed, and the section's contour, chord,
// lift and moment coefficients and Selig output.
//
// The class is a template over an engine policy, which supplies the
// trailing edge's place on the real axis (`trailing_edge_x`), the default
// file name text (`default_name`) and the kernels (`closure_coefficients`,
// `chi0`, `integrate_coordinates`, `q_alpha`, `safe_divide_and_fill`) and
// whether the class offers `theta_star` (`has_theta_star`).
// satou_eng.h instantiates it as `SatouAerofoil`.
#pragma once

#include <filesystem>
#include <numbers>
#include <optional>
#include <string>

#include "airfoil_theory/satou_kernels.h"

namespace halvane::satou {

// The twelve result fields of one solution, set together.
struct SatouSolution {
    Array g;  // on theta_full
    double A = 0.0;
    double B = 0.0;
    double tau_over_pi = 0.0;
    double m = 0.0;
    Array chi0;  // on theta_full
    Array x_up, y_up, s_up;  // theta = theta_half[k]
    Array x_lo, y_lo, s_lo;  // theta = -theta_half[k]
};

// How a design run ended. `converged`: the error fell below the tolerance;
// `passes`: passes run; `epsilon`: the error of the last pass, measured
// where the target determines g (points repaired by the safe division, the
// stagnation points, do not count); `delta_*`: the last change of A, B and
// tau/pi from one pass to the next (NaN after a single pass); `stored`: the
// result replaced the aerofoil's solution (a non-finite one never does).
struct DesignReport {
    bool converged = false;
    int passes = 0;
    double epsilon = 0.0;
    double delta_A = 0.0;
    double delta_B = 0.0;
    double delta_tau_over_pi = 0.0;
    bool stored = false;
};

// The closed contour: lower surface from theta = -pi to the trailing edge,
// then the upper surface to theta = +pi (2N + 1 points).
struct ClosedContour {
    Array theta;
    Array x;
    Array y;
};

// A target speed: 2N values on theta_full, or a function of theta_full.
class SpeedTarget {
public:
    SpeedTarget(Array values) : values_(std::move(values)) {}     // NOLINT(implicit)
    template <class Derived>
    SpeedTarget(const Eigen::ArrayBase<Derived>& values) : values_(values) {}  // NOLINT(implicit)
    SpeedTarget(GFunction function) : function_(std::move(function)) {}  // NOLINT(implicit)
    Array evaluate(const Array& theta) const { return function_ ? function_(theta) : values_; }

private:
    Array values_;
    GFunction function_;
};

struct DesignOptions {
    double tau_over_pi_init = 0.15;
    int max_iter = 300;
    double tol = 1e-06;
    double relax = 1.0;
    LineSink verbose;  // progress lines when set
};

template <class Policy>
class SatouAerofoilT {
public:
    // N >= 4 steps per half circle (a fractional N is truncated toward zero).
    explicit SatouAerofoilT(double N = 60);

    int N() const { return N_; }
    double h() const { return h_; }
    const Array& theta_full() const { return theta_full_; }
    const Array& theta_half() const { return theta_half_; }

    bool solved() const { return solution_.has_value(); }
    // The current solution; Error "先に solve() または design() を実行してください。"
    // before there is one.
    const SatouSolution& solution() const;

    // Stores the solution of g (2N positive values on theta_full) with the
    // given closure constants. A g of the wrong length or not positive, and
    // constants or coordinates that come out non-finite, are refused
    // (InvalidValue) and the previous solution stays.
    void finalize(const Array& g, double A, double B, double tau_over_pi, double m);

    // Direct solution from g: the closure constants of g, then finalize.
    SatouAerofoilT& solve(const Array& g);
    SatouAerofoilT& solve(const GFunction& g);
    template <class Derived>
    SatouAerofoilT& solve(const Eigen::ArrayBase<Derived>& g) {
        return solve(Array(g));
    }

    // Design iteration from a target speed at angle alpha (radians; one angle
    // or 2N). A g that the target cannot determine to the tolerance is
    // reported, not raised; the result is stored only when it is finite.
    DesignReport design(const SpeedTarget& q_target, const AngleOfAttack& alpha,
                        const DesignOptions& options = {});

    ClosedContour full_contour() const;
    // Largest distance from the trailing edge to a contour point.
    double chord_length() const;
    // Exact lift coefficient (8 pi/chord) sin alpha; without a chord, the
    // section's own chord.
    double CL(double alpha, std::optional<double> chord = std::nullopt) const;
    Array CL(const Array& alpha, std::optional<double> chord = std::nullopt) const;
    // Thin-aerofoil lift coefficient 2 pi alpha.
    static double CL_approx(double alpha) { return (2.0 * std::numbers::pi) * alpha; }
    // Zero-lift moment coefficient -4m/chord^2 (positive nose up).
    double Cm0(std::optional<double> chord = std::nullopt) const;
    // Surface speed at angle alpha: on theta_full without angles; otherwise g
    // interpolated linearly from the theta_full table, end values held.
    Array q_alpha(const AngleOfAttack& alpha) const;
    Array q_alpha(const AngleOfAttack& alpha, const Array& theta) const;
    // Selig-style text of the contour (the name, then "x y" per point with
    // six decimals), normalised to unit distance from the trailing edge when
    // asked, written through a temporary file. A non-finite contour is refused.
    void save_dat(const std::filesystem::path& path, const std::string& name = Policy::default_name,
                  bool normalize = true) const;

    // theta*: the angle of the (first) largest g, in [0, 2 pi); and the ideal
    // angle (theta* - pi)/2. Offered by the engines whose policy says so.
    double theta_star() const
        requires Policy::has_theta_star;
    double ideal_alpha() const
        requires Policy::has_theta_star
    {
        return (theta_star() - std::numbers::pi) / 2.0;
    }

private:
    SatouSolution compute_solution(const Array& g, const Closure& c) const;
    void check_g(const Array& g) const;

    int N_ = 0;
    double h_ = 0.0;
    Array theta_full_;
    Array theta_half_;
    std::optional<SatouSolution> solution_;
};

}  // namespace halvane::satou

// What both versions' namespaces offer of the shared theory: each takes these
// names in whole (`using namespace satou::common_names;`), so that
// satou_eng::chi0 and satou_jp::chi0 are the one kernel.
namespace halvane::satou::common_names {

using satou::AngleOfAttack;
using satou::Array;
using satou::ClosedContour;
using satou::Closure;
using satou::DesignOptions;
using satou::DesignReport;
using satou::GFunction;
using satou::SatouSolution;
using satou::SpeedTarget;
using satou::SurfacePair;

using satou::chi0;
using satou::closure_coefficients;
using satou::cumulative_simpson;
using satou::periodic_simpson_integral;
using satou::pressure_coefficient;
using satou::q_alpha;
using satou::safe_divide_and_fill;
using satou::watson_conjugate;

}  // namespace halvane::satou::common_names
