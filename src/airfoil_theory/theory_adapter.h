// What the conformal-mapping theories share between their catalogue
// adapters: reading a settings map as a dynamic language converts it, and
// turning catalogue coordinates into two normalised surfaces.
#pragma once

#include <Eigen/Core>
#include <cstddef>
#include <string>
#include <utility>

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
// A truth value: zero, empty text and empty containers count as false.
bool bool_setting(const Json& settings, const char* key, bool fallback);

// The refusal when too few rows with finite x and y remain: at least
// `min_rows`, else InvalidValue(message).
struct FiniteRowRule {
    std::size_t min_rows;
    const char* message;
};

// The surfaces of a closed contour listed trailing edge -> one surface ->
// leading edge -> other surface -> trailing edge, either way round, each as
// rows (x/c, y/c) in ascending x: fewer than 5 rows of two values are
// refused ("翼型座標が不足しています"); rows with a non-finite value
// dropped (then `finite` applies); rows within 1e-12 of their predecessor
// dropped; normalised by the x extent ("翼弦長が0です" when there is none),
// shifted in x only; split at the first row of least x, which must lie inside
// the list ("後縁→上面→前縁→下面→後縁の閉輪郭を認識できません"); the part
// of higher mean y taken as the upper surface; equal abscissae merged
// (unique_x); fewer than three rows on a surface are refused
// ("上面または下面の座標点が不足しています").
std::pair<Eigen::MatrixX2d, Eigen::MatrixX2d> normalised_surfaces(const Eigen::MatrixXd& coordinates,
                                                                  const FiniteRowRule& finite);
// Rows sorted by x (stably); rows within 1e-10 in x of their group's first
// row merged into the group's mean.
Eigen::MatrixX2d unique_x(const Eigen::MatrixX2d& surface);

// Closes an open trailing edge: each surface (rows in ascending x, the last
// at the trailing edge) is sheared by (x/c)/(its last x/c) * (its
// trailing-edge ordinate - the mean of both), so that both end on the mean.
// Returns the gap (upper minus lower ordinate) that was closed.
double close_trailing_edge(Eigen::MatrixX2d& upper, Eigen::MatrixX2d& lower);
// The same for a contour kept as one loop (trailing edge, one surface,
// leading edge, other surface, trailing edge, in any length unit): the rows
// from the first to the leading edge (least x) are sheared onto the mean of
// the first and last ordinates in proportion to their distance in x from the
// leading edge, and so are the rows from the leading edge to the last. A
// loop whose ends already meet (within 1e-10) is left alone. Returns the gap
// (first minus last ordinate) that was closed.
double close_loop_trailing_edge(Eigen::MatrixX2d& loop);
// The log line that says a gap was closed.
std::string trailing_edge_note(double gap);

}  // namespace halvane::theory_adapter
