// Coordinate repair of airfoil contours: what XFOIL's NORM (chord 1, leading
// edge at the origin), DERO (incidence turned back to 0) and PANE (nodes
// crowded where the curvature is high) make of a contour, done without the
// program, after a pre-cleaning of the faults that coordinate files carry
// (a point-count row, non-finite and coincident points, Lednicer order) and
// guards that leave alone what is no single closed airfoil contour.
//
// Nothing here keeps state or touches the catalogue or a window: a caller
// passes points and options and receives the repaired points with a report
// of what was found and done. Every step works in the length unit of the
// points; only the tolerances named below are absolute.
//
// Contours are N x 2 arrays in Selig order: trailing edge, upper surface,
// leading edge, lower surface, trailing edge. Errors are InvalidValue with
// the message the user sees.
#pragma once

#include <Eigen/Core>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/cubic_spline.h"

namespace halvane::airfoil_repair {

// ------------------------------------------------------------------ constants

inline constexpr int DEFAULT_PANEL_COUNT = 160;   // nodes after PANE (XFOIL's N)
inline constexpr double DEFAULT_CVPAR = 1.0;      // curvature weight (P)
inline constexpr double DEFAULT_CTERAT = 0.15;    // trailing-edge / leading-edge density (T)
inline constexpr double DEFAULT_CTRRAT = 0.2;     // refinement-interval / leading-edge density (R)
inline constexpr double LE_DENSITY_GAIN = 24.0;   // gain of the curvature term of the density
inline constexpr double LE_CURV_POWER = 1.0;      // exponent of the normalised curvature
inline constexpr double TE_REACH = 0.04;          // reach of the trailing-edge level, share of the perimeter
inline constexpr double NORMALIZE_TOLERANCE = 0.005;  // |chord - 1| up to this needs no NORM
inline constexpr double DEROTATE_MIN_DEG = 0.5;       // |incidence| up to this (degrees) needs no DERO
// Where a list starts at the nose: its starting end, at this share of the
// chord in from it, is wider than this many times the far end. Listed from
// the trailing edge, every section of a 2,174-file collection is at most
// 1.46 times as wide at its tail as at its nose (a 66 % thick flatback; most
// are below a quarter), an ordinary section listed from its nose 3 to 6 times.
inline constexpr double NOSE_CHECK_STATION = 0.05;
inline constexpr double NOSE_THICKNESS_RATIO = 2.0;
// A list that stops short of the trailing edge by more than this share of
// the chord starts along a surface; at the flat base of a thick edge the
// corners lie up to 0.8 % farther from the nose than the base's middle.
inline constexpr double TAIL_REACH_GAIN = 0.02;
// More nodes than this are refused: a count that large is a typing error
// and would exhaust the memory.
inline constexpr int MAX_PANEL_COUNT = 100000;

// -------------------------------------------------------- options and report

// Which stages run and with which parameters. `normalize` and `derotate` act
// as one switch: when either is set, NORM and DERO run together where they
// are needed (or forced); a leading edge moved without the rotation would
// leave the trailing edge off the x axis.
struct RepairOptions {
    bool normalize = true;
    bool derotate = true;
    bool repanel = true;
    int n_panel = DEFAULT_PANEL_COUNT;
    double cvpar = DEFAULT_CVPAR;
    double cterat = DEFAULT_CTERAT;
    double ctrrat = DEFAULT_CTRRAT;
    // Refinement intervals in x (either order) on the upper and the lower
    // surface; narrower than 1e-06 refines nothing, as the default does.
    std::pair<double, double> xsref{1.0, 1.0};
    std::pair<double, double> xpref{1.0, 1.0};
    // NORM and DERO even when chord and incidence lie within the tolerances.
    bool force_place = false;

    bool operator==(const RepairOptions&) const = default;
};

// Options that only pre-clean, check and measure.
inline constexpr RepairOptions NO_REPAIR{.normalize = false, .derotate = false, .repanel = false};

// What one repair found and did; a new one for every run.
struct RepairReport {
    int point_count_before = 0;  // rows given, before any cleaning
    int point_count_after = 0;   // rows returned (refusals too)
    int dropped_points = 0;      // non-finite rows plus coincident points
    bool was_lednicer = false;
    bool reversed_order = false;
    bool dropped_count_line = false;
    bool multi_element = false;   // refused: several elements
    bool not_an_airfoil = false;  // refused: no closed contour turning at a leading edge
    double chord_before = 1.0;
    double angle_before_deg = 0.0;
    double te_gap_before = 0.0;  // fractions of the chord
    double te_gap_after = 0.0;
    bool normalized = false;
    bool derotated = false;
    bool repaneled = false;
    std::vector<std::string> notes;  // Japanese, one per event, in stage order

    bool changed() const { return !notes.empty(); }
    // The notes one a line, or "修正の必要はありませんでした。" when there are none.
    std::string summary() const;
    // The notes joined by " / "; empty when there are none.
    std::string one_line() const;
};

// ------------------------------------------------------------- entry points

// The repaired contour and the report. `points`: N rows of at least two
// columns (further columns are ignored); the caller's array is not changed.
// A table that is no closed contour turning at a leading edge, or that holds
// several elements, is refused: it comes back pre-cleaned, with the flag and
// note set, and is no error. When asked for, placement (NORM, DERO, NORM
// again) runs if forced or needed: a chord off 1 by more than
// NORMALIZE_TOLERANCE, an incidence beyond DEROTATE_MIN_DEG, or a leading
// edge farther than NORMALIZE_TOLERANCE chords from the origin.
std::pair<Eigen::MatrixX2d, RepairReport> repair(const Eigen::Ref<const Eigen::MatrixXd>& points,
                                                 const RepairOptions& options = {});

// repair() without the report, as (x, y) pairs.
std::vector<std::pair<double, double>> repair_points(const Eigen::Ref<const Eigen::MatrixXd>& points,
                                                     const RepairOptions& options = {});

// Selig coordinate-file text: the trimmed name (or "airfoil") on the first
// line, with "foil " in front when it would read back as numbers rather than
// as the name (airfoil_coordinates::name_line), then x and y right-aligned in
// fields of decimals + 4 characters with `decimals` digits, one blank between;
// every line ends in a line feed.
std::string format_dat(const std::string& name, const Eigen::Ref<const Eigen::MatrixXd>& points,
                       int decimals = 7);

// ------------------------------------------------------------ contour checks

// Reversals of the x direction along the contour, counting a move only once
// x has travelled threshold * (x extent) from the last counted position.
// One airfoil in Selig order gives 1, a one-way table 0.
int direction_changes(const Eigen::Ref<const Eigen::MatrixXd>& points, double threshold = 0.15);
// At most one reversal.
bool is_single_element(const Eigen::Ref<const Eigen::MatrixXd>& points);
// First and last point closer than tolerance * (larger side of the bounding box).
bool is_closed_contour(const Eigen::Ref<const Eigen::MatrixXd>& points, double tolerance = 0.25);

// A closed contour listed as one loop but not from its trailing edge (it
// starts part-way along a surface) turned round to start there, keeping its
// direction: the trailing edge is the row farthest from the first row of
// least x. A sharp trailing edge becomes the first row and is repeated as the
// last; at a blunt one (the segment to a neighbour is turned from the chord
// by more than 60 degrees: the base) the loop runs from one corner round to
// the other, leaving the base open. A list whose first row (or, without a repeated first
// row, whose last row) is that trailing edge, and one that does not read as a
// single loop after the turn (x falls to the nose and rises again, reversing
// once beyond 15 % of the x extent), comes back as it is.
Eigen::MatrixX2d trailing_edge_first(const Eigen::MatrixX2d& loop);
// A closed loop that reverses once but is not listed from its trailing edge
// round to it, turned round as trailing_edge_first turns it (and closed at a
// sharp edge), whatever the incidence of the section. The line from the
// middle of the first and last rows to the row farthest from it is a chord;
// the nose is told from the tail by the width across it at
// NOSE_CHECK_STATION of it in from each end. A loop whose starting end is
// wider than NOSE_THICKNESS_RATIO times the far end starts at its nose (or at
// a row of a surface near it) and is turned to start at that far row; so is
// one whose ends are neither that much wider nor that much narrower, when
// they lie at lower x than the far row (read from its ends the section
// would be turned beyond 90°). Otherwise the far row is the nose, and a loop with a row farther from it
// than the middle of its ends by more than TAIL_REACH_GAIN of that distance
// starts or ends at a row of a surface near its trailing edge and is turned
// to start at that row. Every other list comes back as it is.
Eigen::MatrixX2d thin_end_first(const Eigen::MatrixX2d& loop);

// -------------------------------------------- spline, leading and trailing edge

// Midpoint of the first and the last point.
Eigen::Vector2d trailing_edge(const Eigen::Ref<const Eigen::MatrixXd>& points);
// (arc length, point) of the point of the contour spline farthest from the
// trailing edge, refined between the neighbours of the farthest data point.
// `spline`: that of these points (detail::contour_spline), built when absent.
std::pair<double, Eigen::Vector2d> leading_edge(const Eigen::Ref<const Eigen::MatrixXd>& points,
                                                const NaturalCubicSpline* spline = nullptr);

// --------------------------------------------------------- placement, measures

// Leading edge to the origin, chord scaled to 1 (no rotation). Fills
// chord_before and normalized of a given report, with a note when the chord
// or the leading edge moved by more than 0.0001.
Eigen::MatrixX2d normalize(const Eigen::Ref<const Eigen::MatrixXd>& points, RepairReport* report = nullptr);
// Turned about the leading edge so that the chord line lies along +x. Fills
// angle_before_deg and derotated, with a note above 0.01 degrees.
Eigen::MatrixX2d derotate(const Eigen::Ref<const Eigen::MatrixXd>& points, RepairReport* report = nullptr);
// (chord, incidence in degrees, positive with the trailing edge above).
std::pair<double, double> chord_and_angle(const Eigen::Ref<const Eigen::MatrixXd>& points);
// Distance of the first and last point over the chord.
double te_gap(const Eigen::Ref<const Eigen::MatrixXd>& points);

// ---------------------------------------------------------------- repanelling

// The contour with max(n_panel, 20) nodes (n_panel truncated) spread by
// curvature, starting and ending exactly at the given end points, one node
// exactly at the leading edge. Where both surfaces run parallel into the
// trailing edge (a tab), the nodes between the last two points of each
// surface lie on the straight line between them.
Eigen::MatrixX2d repanel(const Eigen::Ref<const Eigen::MatrixXd>& points, double n_panel = DEFAULT_PANEL_COUNT,
                         double cvpar = DEFAULT_CVPAR, double cterat = DEFAULT_CTERAT,
                         double ctrrat = DEFAULT_CTRRAT, std::pair<double, double> xsref = {1.0, 1.0},
                         std::pair<double, double> xpref = {1.0, 1.0}, RepairReport* report = nullptr);

// The stages behind the entry points, for the tests.
namespace detail {
// A fresh N x 2 copy of the first two columns; fewer than 2 columns refused.
Eigen::MatrixX2d as_points(const Eigen::Ref<const Eigen::MatrixXd>& points);
// Without a leading point-count row (both values beyond 1.5, the rest within).
Eigen::MatrixX2d drop_count_line(const Eigen::MatrixX2d& pts, RepairReport& report);
// Without non-finite rows and points within 1e-07 of the extent of the last
// kept point (the last point always stays).
Eigen::MatrixX2d drop_bad_points(const Eigen::MatrixX2d& pts, RepairReport& report);
// Lednicer order (each surface from the leading edge) turned into Selig
// order, a leading edge given in both blocks kept once.
Eigen::MatrixX2d to_selig(const Eigen::MatrixX2d& pts, RepairReport& report);
// Reversed when the contour starts on the lower surface.
Eigen::MatrixX2d order_upper_first(const Eigen::MatrixX2d& pts, RepairReport& report);
// Natural cubic spline of the points over their cumulative chord length
// (knots()), a repeated point 1e-12 further on than its twin.
NaturalCubicSpline contour_spline(const Eigen::Ref<const Eigen::MatrixXd>& pts);
// The contour points at the arc lengths s_nodes.
Eigen::MatrixX2d contour_points(const Eigen::Ref<const Eigen::VectorXd>& s_nodes, const NaturalCubicSpline& spline);
// Curvature magnitude at the arc lengths s.
Eigen::VectorXd contour_curvature(const Eigen::Ref<const Eigen::VectorXd>& s, const NaturalCubicSpline& spline);
// Gaussian-weighted mean, weights exp(-((s_j - s_i) / length)^2), over the
// equally spaced ascending s; the kernel is cut at 8.5 standard deviations,
// where its weight is below 3e-16. length <= 0 returns the values.
Eigen::VectorXd gaussian_smooth(const Eigen::Ref<const Eigen::VectorXd>& values, const Eigen::Ref<const Eigen::VectorXd>& s,
                        double length);
// Smooth 0-to-1 weight of the interval between the two limits; absent for an
// interval narrower than 1e-06.
std::optional<Eigen::VectorXd> refine_weight(const Eigen::Ref<const Eigen::VectorXd>& x_new,
                                              std::pair<double, double> limits);
}  // namespace detail

}  // namespace halvane::airfoil_repair

namespace halvane {
// The catalogue and its import use these under their short names.
using airfoil_repair::format_dat;
using airfoil_repair::repair;
using airfoil_repair::RepairOptions;
using airfoil_repair::RepairReport;
}  // namespace halvane
