// What the conformal-mapping theories share between their catalogue
// adapters: reading a settings map as a dynamic language converts it, and
// turning catalogue coordinates into two normalised surfaces.
#pragma once

#include <Eigen/Core>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "airfoil/airfoil_repair.h"
#include "airfoil/airfoil_source.h"
#include "airfoil/theory_result.h"
#include "common/cubic_spline.h"
#include "common/json_text.h"

namespace halvane::theory_adapter {

// A number of the settings map: a number as it is, number text parsed,
// true/false as 1/0; a missing key (or a map that is no object) gives the
// fallback. Anything else is an InvalidValue naming the key.
double real_setting(const Json& settings, const char* key, double fallback);
// An integer: a real truncated toward zero, integer text, true/false as 1/0;
// the value then held to lo..hi.
int int_setting(const Json& settings, const char* key, int fallback, int lo, int hi);
// A number the map must hold: InvalidValue "設定がありません: <key>" when it
// does not, and for a value that is not a finite number.
double required_real_setting(const Json& settings, const char* key);
// real_setting of a value that must be a finite number (an angle of the
// sweep): InvalidValue "設定が有限の数値ではありません: <key>" otherwise.
double finite_real_setting(const Json& settings, const char* key, double fallback);
// A truth value: zero, empty text and empty containers count as false.
bool bool_setting(const Json& settings, const char* key, bool fallback);

// The sweep cap of theory_result.h, by the name the theories know it.
using halvane::MAX_SWEEP_ANGLES;
// InvalidValue "迎角の数が多すぎます（1回の解析は <max_angles> 点まで）。" when the
// sweep of finite start, end and step (sweep_angles, theory_result.h, with
// same_rel_tol) holds more than max_angles angles, before a run does any
// work: a far smaller step asked for the list in terabytes or overflowed its
// count. Angles that are not finite are left to the callers' own refusals.
void check_sweep_count(double start, double end, double step, double same_rel_tol = 0.0,
                       int max_angles = MAX_SWEEP_ANGLES);

// The refusal when too few rows with finite x and y remain: at least
// `min_rows`, else InvalidValue(message).
struct FiniteRowRule {
    std::size_t min_rows;
    const char* message;
};

// The leading edge of a contour kept as one loop, given the row `least` of
// least x. When a neighbour all but ties that row for least x (it lies
// behind it by at most a tenth of what the other neighbour does), the nose
// lies between the two, and either row would tilt the chord: the leading
// edge is then the vertex of the parabola x = c0 + c1 y + c2 y^2 through the
// three rows. Otherwise, and when the three make no nose, it is the row
// itself. `after` is +1 when the vertex lies between that row and the next
// one, -1 between it and the previous one, 0 on the row.
struct LeadingEdge {
    Eigen::Vector2d point;
    Eigen::Index least = 0;
    int after = 0;
};
LeadingEdge leading_edge(const Eigen::MatrixX2d& loop, Eigen::Index least);

// The loop turned to start at its trailing edge (airfoil_repair.h).
using airfoil_repair::trailing_edge_first;

// The surfaces of a closed contour listed trailing edge -> one surface ->
// leading edge -> other surface -> trailing edge, either way round, each as
// rows (x/c, y/c) in ascending x: fewer than 5 rows of two values are
// refused ("翼型座標が不足しています"); rows with a non-finite value
// dropped (then `finite` applies); rows within 1e-12 of their predecessor
// dropped; turned to start at the trailing edge (trailing_edge_first); split at the leading edge of the first row of least x, which must
// lie inside the list ("後縁→上面→前縁→下面→後縁の閉輪郭を認識できません"),
// both parts holding that point; normalised by the x extent from it
// ("翼弦長が0です" when there is none), shifted in x only; the part
// of higher mean y taken as the upper surface; equal abscissae merged
// (unique_x); fewer than three rows on a surface are refused
// ("上面または下面の座標点が不足しています").
std::pair<Eigen::MatrixX2d, Eigen::MatrixX2d> normalised_surfaces(const Eigen::MatrixXd& coordinates,
                                                                  const FiniteRowRule& finite);
// The quarter-chord point of the chord line of two surfaces as
// normalised_surfaces gives them (rows in ascending x, both from the leading
// edge): a quarter of the way from the leading edge (the mean of both first
// rows) to the trailing edge (the mean of both last rows). On a section with
// its leading edge at (0, 0) and its trailing edge at (1, 0) that is (0.25, 0)
// exactly. Where the file puts the section (its y), its scale and a tilt of
// its chord do not move the point on the section.
Eigen::Vector2d quarter_chord(const Eigen::MatrixX2d& upper, const Eigen::MatrixX2d& lower);
// Rows sorted by x (stably); rows within 1e-10 in x of their group's first
// row merged into the group's mean.
Eigen::MatrixX2d unique_x(const Eigen::MatrixX2d& surface);

// Whether a loop (trailing edge, one surface, leading edge, other surface)
// whose last row does not repeat the first is closed all the same: it starts
// on its trailing-edge point and runs on to it, so that the segment from the
// last row back to the first continues the last surface (turning by less
// than 30 degrees, and by no more than 5 degrees beyond the last surface's
// turn into its last panel, unless the ends lie within 1e-4 of the chord) and
// turns back sharply (by more than 150 degrees) into the first. The base of
// an open trailing edge turns by about a right angle at both ends, or off
// the surface's course where the surface stops short. Fewer than three rows: false.
bool closes_on_a_surface(const Eigen::MatrixX2d& loop);

// Closes an open trailing edge: each surface (rows in ascending x, the last
// at the trailing edge) is sheared by (x/c)/(its last x/c) * (its
// trailing-edge ordinate - the mean of both), so that both end on the mean.
// Where that makes the surfaces cross and the ends lie apart in x as well (a
// base square to a chord line turned onto x), the shear runs along the base
// instead, onto the midpoint of the ends; ends farther apart in x than
// across it are a surface cut short and are not moved along x.
// Returns the gap (upper minus lower ordinate) that was closed. A base
// thicker than the section ahead of it would be sheared into surfaces that
// cross; such a closure is refused ("後縁の開きを閉じると翼型の輪郭が自己交差します")
// with both surfaces left as given, unless they crossed already.
double close_trailing_edge(Eigen::MatrixX2d& upper, Eigen::MatrixX2d& lower);
// The same for a contour kept as one loop (trailing edge, one surface,
// leading edge, other surface, trailing edge, in any length unit): the rows
// from the first to the leading edge (least x) are sheared onto the mean of
// the first and last ordinates in proportion to their distance in x from the
// leading edge, and so are the rows from the leading edge to the last; along
// the base onto the midpoint of the ends where needed, as above. A
// loop whose ends already meet (within 1e-10), or that closes_on_a_surface
// read either way round, is left alone. Returns the gap (first minus last ordinate) that was closed.
// A closure that makes the loop cross itself either way is refused as above, the loop
// left as given, unless the open loop crossed already.
double close_loop_trailing_edge(Eigen::MatrixX2d& loop);
// Whether two segments of the polyline through the rows cross (properly, at
// one point inside both); with `closed` the segment from the last row back to
// the first counts too. Neighbouring segments are not compared.
bool crosses_itself(const Eigen::MatrixX2d& rows, bool closed);
// Refuses ("翼型の座標の輪郭が自己交差しています。座標を見直してください") a section
// listing (one loop of rows, in any order round it) that crosses itself:
// one surface drawn across the other bounds no section. The rows with finite
// x and y are read from the trailing edge (trailing_edge_first) as given, before any closure
// or smoothing, with the base of an open trailing edge left out; the first
// and the last segment, which meet at the trailing edge, may pass each other
// there (ends swapped by a rounding error or a trailing edge drawn
// overlapping), which the closure joins.
void refuse_crossing_outline(const Eigen::MatrixX2d& rows);
// The signed area of the closed polygon through the rows: positive for a
// loop that runs counter-clockwise (x right, y up).
double signed_area(const Eigen::MatrixX2d& rows);
// Whether the closed polygon through the rows encloses no area worth the
// name: at most NO_THICKNESS_AREA times the square of its x extent. A flat
// plate or a bent mean line given as coordinates, both surfaces on the same
// points, encloses none; a NACA 00xx section encloses 0.685 t c², so that
// one of a millionth of the chord's thickness or more passes. False for rows
// that are no numbers.
inline constexpr double NO_THICKNESS_AREA = 1e-6;
bool has_no_thickness(const Eigen::MatrixX2d& rows);
// Refuses (InvalidValue "翼型に厚みがありません（上面と下面が重なっています）。
// 厚みのない翼型はこの方法では解析できません") a section that has_no_thickness:
// a method that needs the flow to stay outside a closed surface has no
// answer for it (the panel solution's equations are singular there, and
// about a surface a rounding error thick their speeds are those of no flow).
void refuse_section_of_no_thickness(const Eigen::MatrixX2d& rows);
// Calls `each` with the first rows (i, j), i < j, of every two segments that
// cross as crosses_itself counts them, until it returns false.
void for_each_crossing(const Eigen::MatrixX2d& rows, bool closed,
                       const std::function<bool(Eigen::Index, Eigen::Index)>& each);
// The log line that says a gap was closed.
std::string trailing_edge_note(double gap);

// Two surface tables (rows (x, y) in ascending x, both from the leading
// edge) read as one smooth contour for a panel solution: one natural cubic
// spline over the chord length of the points, from the trailing edge along
// `upper` round the nose and back along `lower`, sampled at `stations`
// stations a surface that close in on both ends. The first row of `lower`
// stands for the nose and is left out (it may be a point a rounding error
// ahead of it), and so is any row that repeats the one before it. Straight lines
// between the points would give the panels a corner at every point of the
// nose, where the potential flow's speed grows without bound as the panels
// shrink: a suction peak of the polygon, not of the section. `ends`: the
// spline's end conditions at the trailing edge.
std::pair<Eigen::ArrayXd, Eigen::ArrayXd> smooth_contour(const Eigen::MatrixX2d& upper, const Eigen::MatrixX2d& lower,
                                                         int stations, SplineEnds ends = SplineEnds::natural);

// Stations a surface of the contour the conformal mappings are drawn through.
inline constexpr int MAPPING_CONTOUR_STATIONS = 240;
// That contour as a loop (x, y rows, round the nose from the upper trailing
// edge): the smooth contour at MAPPING_CONTOUR_STATIONS with parabolic ends,
// as XFOIL splines a contour. Through the few points of a sparse file a
// cubic of x on each surface, or straight lines, would corner the nose and
// flatten each surface where it turns; natural ends would straighten the
// last interval of a sparse trailing edge.
Eigen::MatrixX2d mapping_contour(const Eigen::MatrixX2d& upper, const Eigen::MatrixX2d& lower);

// A mapping method's lift is held against the panel solution of the smooth
// contour of its surface tables on PANEL_CHECK_STATIONS stations a surface,
// the spline's ends parabolic (natural ends straighten the last interval of a
// sparse trailing edge: on M9's 33 points the check then withheld a lift
// within 0.6 % of XFOIL's at 0°);
// the point is shown when the two lie within PANEL_CHECK_CL of the panel
// lift (of 0.1 when that is smaller). The reference must be finer than the
// check: at 120 stations a surface the panel lift of NACA 2412 still moves by
// 0.006 on refinement, four times what the check resolves near zero lift; at
// 400 it is within 0.0002 of 1000.
inline constexpr double PANEL_CHECK_CL = 0.015;
inline constexpr int PANEL_CHECK_STATIONS = 400;
// Whether a lift passes that check against the panel lift (false for a NaN);
// a method of its own accuracy passes a `tolerance` and `floor` of its own.
bool lift_agrees_with_panels(double cl, double panel_cl, double tolerance = PANEL_CHECK_CL, double floor = 0.1);
// Holds every converged point against the panel solution of the smooth
// contour of `upper` and `lower` (the check above, with `tolerance` and
// `floor`) and marks those that fail not converged; returns how many.
int withhold_points_off_the_panel_lift(std::vector<TheoryPoint>& points, const Eigen::MatrixX2d& upper,
                                       const Eigen::MatrixX2d& lower, double tolerance = PANEL_CHECK_CL,
                                       double floor = 0.1);

// A section of no thickness (a plate or a bent mean line traced twice) has
// no panel solution to hold a mapping's lift against: thin-airfoil theory of
// its mean line gives the zero-lift angle alpha0 (airfoil_source).
using airfoil_source::thin_airfoil_zero_lift;
// Whether the closed loop of the two surface tables (both from the leading
// edge) has_no_thickness.
bool surfaces_have_no_thickness(const Eigen::MatrixX2d& upper, const Eigen::MatrixX2d& lower);
// Holds every converged point of such a section against 2 pi sin(alpha -
// alpha0) of that zero-lift angle and marks those off by more than
// `tolerance` of it (of 1 when that is more: the theory is first order in
// the camber, and the exact flow about a circular arc of 5 % camber lifts
// 0.004 below it at every angle) not converged; returns how many. A mapping
// of too few harmonics misses it: the mean line 0.01 sin(2 pi x) mapped by
// Imai's method with 4 harmonics lifted -0.178 at 0 degrees for -0.120.
// The log line of a run on such a section, and the one for `withheld` points
// off that lift, `advice` (a sentence of its own) after it.
inline constexpr const char* NO_THICKNESS_CHECK_NOTE =
    "厚みのない翼型のため、C_L はパネル法の代わりに中心線の薄翼理論 2π sin(α − α0) と照合しました。";
std::string thin_airfoil_withheld_note(int withheld, const std::string& advice = "");
int withhold_points_off_the_thin_airfoil_lift(std::vector<TheoryPoint>& points, const Eigen::MatrixX2d& upper,
                                              const Eigen::MatrixX2d& lower, double tolerance = PANEL_CHECK_CL);

}  // namespace halvane::theory_adapter
