// What Weissinger's two lifting-line methods share (the linear method of
// weissinger_lifting_line.h and the L-method of weissinger_l_method.h): the
// piecewise-linear symmetric half-wing built from break stations, its making
// from the airframe, the horseshoe vortices on the broken quarter-chord line
// with their collocation points at three quarters of the chord, the factored
// influence system, the progress and stop protocol, and the check of a run's
// inputs.
//
// Frame: x aft, y along the span (right wing +y), z up, the wing in the plane
// z = 0 (no dihedral). Lengths in metres, angles in degrees at the interfaces
// and radians inside, section lift slopes per radian.
//
// The airframe's sweep_deg is the sweep of its quarter-chord line, straight
// from root to tip; the leading edge of a station lies a quarter chord ahead
// of it, and the root's leading edge at x = 0. Its twist grows linearly from
// 0 at the root to twist_deg at the tip.
#pragma once

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "common/numeric.h"
#include "wing/lattice_services.h"
#include "wing/span_loading.h"

namespace halvane {
class DenseLu;
}

namespace halvane::wing::weissinger {

// The thin-aerofoil lift slope per radian.
inline constexpr double TWO_PI = 2.0 * std::numbers::pi;

// progress(percent 0 .. 100, status text); a cancel test answering true stops the run.
using PercentProgress = std::function<void(double, const std::string&)>;
using CancelTest = std::function<bool()>;

inline constexpr const char* TOO_FEW_BREAKS = "折れ点は 2 点以上必要です";
inline constexpr const char* ROOT_NOT_FIRST = "最初の折れ点は翼根(y=0)である必要があります";
inline constexpr const char* BREAKS_NOT_INCREASING = "折れ点は翼幅方向に増加している必要があります";
inline constexpr const char* CHORD_NOT_POSITIVE = "コード長はすべて正である必要があります";
inline constexpr const char* SWEEP_NOT_BELOW_90 = "後退角は±90°未満にしてください。";
inline constexpr const char* SOLUTION_NOT_FINITE = "連立方程式の解が有限になりません（影響係数行列が特異です）。";

// The section quantities at a set of spanwise positions.
struct Sections {
    Eigen::VectorXd chord;      // m
    Eigen::VectorXd reference;  // the station's chordwise reference x, m
    Eigen::VectorXd x_quarter;  // quarter-chord x, m
    Eigen::VectorXd twist_deg;
    Eigen::VectorXd alpha0_deg;
    Eigen::VectorXd cl_alpha;  // 1/rad
};

// A left-right symmetric half-wing given by its break stations, every
// quantity linear in y between two of them. `Station` is a module's break
// record: fields y, chord, twist_deg, alpha0_deg, cl_alpha, its chordwise
// reference reference() and the quarter-chord x quarter_x(reference, chord).
// Immutable; every value is derived on each call.
template <class Station>
class BasicPiecewiseWing {
public:
    // Sorts the stations by y and checks, in this order: at least two, the
    // first at the root (|y| <= 1e-12), y strictly increasing, every chord
    // positive; each failure is InvalidValue with its message above.
    explicit BasicPiecewiseWing(std::vector<Station> stations);

    const std::vector<Station>& stations() const { return stations_; }
    double semispan() const { return y_[y_.size() - 1]; }
    double span() const { return 2.0 * semispan(); }
    // Both halves, exact for the piecewise-linear chord.
    double area() const;
    double aspect_ratio() const { return area() > 0.0 ? span() * span() / area() : 0.0; }
    // 2 ∫ c² dy / S over the half-wing, integrated exactly.
    double mean_aerodynamic_chord() const;
    // The section quantities at |y| (constant beyond the tip).
    Sections evaluate(const Eigen::VectorXd& y) const;
    // -y_tip … -y_1, y_0, y_1 … y_tip.
    Eigen::VectorXd breaks() const;
    // Sweep of the quarter-chord line of the segment holding |y| (a position
    // on an inner break belongs to the segment outboard of it), deg; positive
    // swept back.
    double local_quarter_chord_sweep_deg(double y) const;
    // Sweep of the straight line from the root's to the tip's quarter chord, deg.
    double equivalent_quarter_chord_sweep_deg() const;

private:
    Eigen::VectorXd column(double (*field)(const Station&)) const;

    std::vector<Station> stations_;
    Eigen::VectorXd y_;
};

// One break of the airframe's main wing.
struct AirframeBreak {
    double y = 0.0;          // m
    double chord = 0.0;      // m
    double x_le = 0.0;       // m
    double x_quarter = 0.0;  // m
    double twist_deg = 0.0;
    double alpha0_deg = 0.0;
    double cl_alpha = TWO_PI;
};
// The breaks of the airframe's planform rows: y = η·b/2, the quarter-chord
// line swept by sweep_deg with the root's leading edge at 0, twist η·twist_deg,
// the zero-lift angle `zero_lift_deg` (aircraft::sections_zero_lift_deg when
// absent) and the lift slope of every section.
std::vector<AirframeBreak> airframe_breaks(const aircraft::AircraftSpec& airframe,
                                           std::optional<double> zero_lift_deg, double lift_curve_slope);

// Checks a run's inputs: span, wing area, speed and density finite and
// positive (the messages of span_loading.h), the angle, zero-lift angle, lift
// slope and twist finite (ANGLES_NOT_FINITE), the sweep finite and under 90°
// either way (SWEEP_NOT_BELOW_90: at 90° the quarter-chord line runs
// streamwise and the horseshoes degenerate). Throws InvalidValue.
void check_inputs(const aircraft::AircraftSpec& airframe, double alpha_deg, double speed, double rho,
                  std::optional<double> zero_lift_deg, double lift_curve_slope);

// The most horseshoes a lattice takes over the whole span, ten times what the
// tabs offer (a few seconds of work): the matrix and its condition number
// grow with the cube of the count, and a count near the top of int
// overflowed while it was made even.
inline constexpr int MAX_PANELS = 2000;
// The longest trailing legs, in spans: far beyond any use (100 spans stand
// for infinite legs already) and far short of the lengths whose square
// overflows on the way to the velocities, which then drop the legs.
inline constexpr double MAX_WAKE_SPANS = 1e6;
// Checks a lattice's size before it is built: the panel count `panels`
// (the larger of the requested count and the wing's segment count) no more
// than MAX_PANELS, the legs' length in spans finite, positive and no more
// than MAX_WAKE_SPANS (a leg of no length, or dropped as not finite, leaves
// the horseshoes without their trailing vortices and the run a plausible,
// wrong loading). Throws InvalidValue naming `method` ("…解析の").
void check_lattice_size(std::string_view method, int panels, double wake_length_spans);
// Checks the panel edges of a lattice: every panel at least two velocity
// cores (2 · lattice::SEGMENT_CORE of the span the edges cover) wide. A narrower one has its own
// trailing legs inside the core at its own collocation point, where the
// velocities drop them; its circulation then came out 1e4 to 1e10 times too
// large and the span efficiency near 0, reported as a result (planform
// breaks 5e-8 m apart). Throws InvalidValue naming `method`.
void check_panel_widths(std::string_view method, const Eigen::VectorXd& edges);

// Reports a step and then asks to stop: calls progress (when given) and,
// when the cancel test answers true, throws Cancelled with the stop text.
class Ticker {
public:
    Ticker(PercentProgress progress, CancelTest cancel, const char* stop_text)
        : progress_(std::move(progress)), cancel_(std::move(cancel)), stop_text_(stop_text) {}
    void operator()(double value, const std::string& message = {}) const;
    void report(double value, const std::string& message = {}) const {
        if (progress_) progress_(value, message);
    }
    void stop_if_asked() const;
    bool reports() const { return static_cast<bool>(progress_); }

private:
    PercentProgress progress_;
    CancelTest cancel_;
    const char* stop_text_;
};

// A square system factored once and solved for any number of right-hand
// sides. Its 2-norm condition number is taken before the factorisation; a
// matrix with a value that is not finite, an exactly zero pivot or a
// solution that is not finite throws (InvalidValue, SingularSystem).
class InfluenceSystem {
public:
    explicit InfluenceSystem(Eigen::MatrixXd matrix);
    ~InfluenceSystem();
    InfluenceSystem(const InfluenceSystem&) = delete;
    InfluenceSystem& operator=(const InfluenceSystem&) = delete;

    const Eigen::MatrixXd& matrix() const { return matrix_; }
    double condition_number() const { return condition_; }
    Eigen::VectorXd solve(const Eigen::VectorXd& rhs) const;
    // ‖A·x − rhs‖₂
    double residual(const Eigen::VectorXd& x, const Eigen::VectorXd& rhs) const;

private:
    Eigen::MatrixXd matrix_;
    double condition_ = 0.0;
    Eigen::MatrixXd factors_;
    std::unique_ptr<DenseLu> lu_;
};

using Points = Eigen::Matrix<double, Eigen::Dynamic, 3>;

// One horseshoe vortex per spanwise panel over the whole span: the bound
// segment on the quarter-chord line between the panel's edges (so that it
// kinks at every break), the trailing legs straight aft, the collocation
// point at three quarters of the chord of the panel's middle section.
struct HorseshoeLattice {
    Eigen::VectorXd edges;   // N + 1, ascending from −b/2 to +b/2
    Eigen::VectorXd middle;  // N panel centres
    Eigen::VectorXd width;   // N panel widths
    Sections sections;       // at the centres
    Points bound_left, bound_right, control, quarter;  // N x 3
    std::shared_ptr<const InfluenceSystem> system;    // upward velocity at control i of horseshoe j, Γ = 1
};
// The influence system of horseshoes whose bound segments run from
// bound_left to bound_right with legs `wake_length` metres aft, at the given
// collocation points; their cores are lattice::SEGMENT_CORE of the span the
// bound segments cover.
std::shared_ptr<const InfluenceSystem> horseshoe_system(const Points& control, const Points& bound_left,
                                                        const Points& bound_right, double wake_length);

// The edges come from span_edges_from_breaks of the wing's breaks with the
// panel count raised to the next even number when it is odd, so that the
// halves are mirror images with half the panels each and a symmetric wing
// carries a symmetric loading at every count; the legs are
// wake_length_spans spans long. `before_matrix`, when given, is called
// with the panel count once the points are placed, before the influence
// matrix is built (a progress step that may stop the run).
using BeforeMatrix = std::function<void(Eigen::Index panels)>;
// `method` names the analysis in a refusal of check_lattice_size.
template <class Wing>
HorseshoeLattice horseshoe_lattice(const Wing& wing, std::string_view method, int n_panels, const std::string& spacing,
                                   double wake_length_spans, const BeforeMatrix& before_matrix = {});

// The induced angle at the lifting line of each panel (rad, upwash
// positive): half the Trefftz-plane wash that the trailing vortices shed at
// the panel edges (strengths Γ_{j-1} − Γ_j, zero outside) induce at the
// panel centre. Smooth however the panels are spaced, unlike a wash taken
// from a resampled vortex row at arbitrary points.
Eigen::VectorXd lifting_line_induced_angles(const Eigen::VectorXd& edges, const Eigen::VectorXd& gamma, double speed);

// The spanwise centre of lift of the right half-wing as a fraction of the
// semispan: points with y > 0 count fully, a point at y = 0 by half; NaN when
// the weights there sum to no more than 1e-12 in magnitude.
double right_half_centre(const Eigen::VectorXd& y, const Eigen::VectorXd& weight, double semispan);

// ------------------------------------------------------------ template code

template <class Station>
BasicPiecewiseWing<Station>::BasicPiecewiseWing(std::vector<Station> stations) : stations_(std::move(stations)) {
    std::stable_sort(stations_.begin(), stations_.end(), [](const Station& a, const Station& b) { return a.y < b.y; });
    if (stations_.size() < 2) throw InvalidValue(TOO_FEW_BREAKS);
    if (!(std::abs(stations_.front().y) <= 1e-12)) throw InvalidValue(ROOT_NOT_FIRST);
    y_ = column([](const Station& s) { return s.y; });
    for (Eigen::Index i = 1; i < y_.size(); ++i) {
        if (y_[i] - y_[i - 1] <= 0.0) throw InvalidValue(BREAKS_NOT_INCREASING);
    }
    for (const Station& s : stations_) {
        if (s.chord <= 0.0) throw InvalidValue(CHORD_NOT_POSITIVE);
    }
}

template <class Station>
Eigen::VectorXd BasicPiecewiseWing<Station>::column(double (*field)(const Station&)) const {
    Eigen::VectorXd out(static_cast<Eigen::Index>(stations_.size()));
    for (size_t i = 0; i < stations_.size(); ++i) out[static_cast<Eigen::Index>(i)] = field(stations_[i]);
    return out;
}

template <class Station>
double BasicPiecewiseWing<Station>::area() const {
    double half = 0.0;
    for (size_t i = 0; i + 1 < stations_.size(); ++i) {
        half += 0.5 * (stations_[i].chord + stations_[i + 1].chord) * (stations_[i + 1].y - stations_[i].y);
    }
    return 2.0 * half;
}

template <class Station>
double BasicPiecewiseWing<Station>::mean_aerodynamic_chord() const {
    double total = 0.0;
    for (size_t i = 0; i + 1 < stations_.size(); ++i) {
        const double a = stations_[i].chord, b = stations_[i + 1].chord;
        total += (stations_[i + 1].y - stations_[i].y) * (a * a + a * b + b * b) / 3.0;
    }
    return area() > 0.0 ? 2.0 * total / area() : 0.0;
}

template <class Station>
Sections BasicPiecewiseWing<Station>::evaluate(const Eigen::VectorXd& y) const {
    const Eigen::VectorXd at = y.cwiseAbs();
    auto field = [&](double (*f)(const Station&)) { return halvane::interp(at, y_, column(f)); };
    Sections s;
    s.chord = field([](const Station& st) { return st.chord; });
    s.reference = field([](const Station& st) { return st.reference(); });
    s.twist_deg = field([](const Station& st) { return st.twist_deg; });
    s.alpha0_deg = field([](const Station& st) { return st.alpha0_deg; });
    s.cl_alpha = field([](const Station& st) { return st.cl_alpha; });
    s.x_quarter = s.reference.binaryExpr(s.chord, [](double r, double c) { return Station::quarter_x(r, c); });
    return s;
}

template <class Station>
Eigen::VectorXd BasicPiecewiseWing<Station>::breaks() const {
    const Eigen::Index n = y_.size();
    Eigen::VectorXd out(2 * n - 1);
    for (Eigen::Index i = 0; i < n; ++i) {
        out[n - 1 + i] = y_[i];
        if (i > 0) out[n - 1 - i] = -y_[i];
    }
    return out;
}

template <class Station>
double BasicPiecewiseWing<Station>::local_quarter_chord_sweep_deg(double y) const {
    const double ya = std::abs(y);
    const Eigen::Index last = y_.size() - 2;
    Eigen::Index i = last;
    if (ya < semispan()) {
        const auto count = std::upper_bound(y_.data(), y_.data() + y_.size(), ya) - y_.data();
        i = std::clamp<Eigen::Index>(count - 1, 0, last);
    }
    const Station& a = stations_[static_cast<size_t>(i)];
    const Station& b = stations_[static_cast<size_t>(i + 1)];
    return degrees(std::atan2(Station::quarter_x(b.reference(), b.chord) - Station::quarter_x(a.reference(), a.chord),
                              b.y - a.y));
}

template <class Station>
double BasicPiecewiseWing<Station>::equivalent_quarter_chord_sweep_deg() const {
    const Station& root = stations_.front();
    const Station& tip = stations_.back();
    return degrees(std::atan2(Station::quarter_x(tip.reference(), tip.chord) -
                                  Station::quarter_x(root.reference(), root.chord),
                              tip.y - root.y));
}

// Builds the horseshoe lattice of any piecewise wing.
HorseshoeLattice horseshoe_lattice_from(Eigen::VectorXd edges, const Sections& at_edges, Sections at_middle,
                                        double span, double wake_length_spans, const BeforeMatrix& before_matrix);

template <class Wing>
HorseshoeLattice horseshoe_lattice(const Wing& wing, std::string_view method, int n_panels, const std::string& spacing,
                                   double wake_length_spans, const BeforeMatrix& before_matrix) {
    const Eigen::VectorXd breaks = wing.breaks();
    check_lattice_size(method, std::max(n_panels, static_cast<int>(breaks.size() - 1)), wake_length_spans);
    Eigen::VectorXd edges = lattice::span_edges_from_breaks(breaks, lattice::even_panel_count(n_panels), spacing);
    check_panel_widths(method, edges);
    const Eigen::Index n = edges.size() - 1;
    const Eigen::VectorXd middle = 0.5 * (edges.head(n) + edges.tail(n));
    const Sections at_edges = wing.evaluate(edges);
    return horseshoe_lattice_from(std::move(edges), at_edges, wing.evaluate(middle), wing.span(), wake_length_spans,
                                  before_matrix);
}

}  // namespace halvane::wing::weissinger
