// Minimum induced drag of a nonplanar wing (the TR-797 formulation): the
// right half wing follows the airframe's two-stage dihedral line and is cut
// into straight panels; the induced drag is a quadratic form through the
// Trefftz-plane influence matrix with the left-wing and ground mirror images,
// and the required lift, and on request a limit on the tip deflection of a
// uniform cantilever carrying the lift, are equality constraints of one KKT
// system in the coefficients of piecewise-linear span functions.
//
// Plain calculations: nothing is kept between calls, the airframe is only
// read. The progress callback and the stop test are called on the calling
// thread; a stop request ends the run with Cancelled.
#pragma once

#include <Eigen/Core>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"

namespace halvane::tr797 {

using Eigen::MatrixXd;
using Eigen::VectorXd;

using ProgressFn = std::function<void(int percent)>;
using CancelFn = std::function<bool()>;

// "TR-797非平面翼最適設計を停止しました"
inline constexpr const char* STOP_TEXT = "TR-797非平面翼最適設計を停止しました";
inline constexpr double GRAVITY = 9.80665;

// ------------------------------------------------------------- geometry

// Heights (m) at the spanwise positions `y_edges` of the right half wing: the
// two-stage dihedral line plus tip_deflection_m · (y / half span)².
VectorXd wing_height(const aircraft::AircraftSpec& airframe, const VectorXd& y_edges, double tip_deflection_m);

// Q[r, c]: the Trefftz-plane velocity normal to panel r at its centre induced
// by a unit circulation on panel c, its left-wing image and, above ground
// (ground_height_m > 0), the ground images of both. Progress once per row
// (progress_start + span·(r+1)/N); the stop test before every row.
MatrixXd nonplanar_influence_matrix(const VectorXd& y, const VectorXd& z, const VectorXd& phi, const VectorXd& half_lengths,
                           double ground_height_m, const ProgressFn& progress = {}, int progress_start = 0,
                           int progress_span = 100, const CancelFn& is_cancelled = {});

// The two-stage dihedral line of the right half wing by its length: the
// spanwise position at a fraction of the length from the root, so that
// panels and basis nodes spaced evenly along the line give a steep outer
// panel (a winglet) its share of them.
class DihedralLine {
public:
    DihedralLine(const aircraft::AircraftSpec& airframe, double half_span);
    // 0 at the root, half_span at fraction 1 (exactly).
    double y_at(double fraction) const;

private:
    double half_span_, break_y_, inner_ = 0.0, length_ = 0.0;
};

// N × (M − 1) hat functions at the panel centres `y`: max(node_count, 4)
// nodes from 0 to half_span (the last exactly half_span), evenly spaced in y,
// or along `line` when given, merged with the section positions (fractions
// of the half span, clamped to 0…1; only exactly equal nodes merge). The tip
// node has no column.
MatrixXd basis_matrix(const VectorXd& y, double half_span, double node_count,
                       const std::vector<double>& section_positions = {},
                       const std::optional<DihedralLine>& line = std::nullopt);

// The cantilever under the panel loads P_j = load_per_length_j · widths_j at
// the stations y (ascending, right of the root), clamped at y = 0: shear and
// moment from the loads outboard of each station (horizontal arms), slope
// and deflection integrated by the trapezoidal rule from the root, where the
// moment is ΣP·y. Four arrays of the length of y: shear (N), moment (N·m),
// slope (rad), deflection (m).
struct BeamResponse {
    VectorXd shear, moment, slope, deflection;
};
BeamResponse beam_response(const VectorXd& y, const VectorXd& widths, const VectorXd& load_per_length,
                            double ei_nm2);

// ------------------------------------------------------------- solver

// The most half-wing panels a solve takes. The influence matrix is dense in
// the panels and the drag form in the nodes (up to half the panels): 2000
// panels take 4 s and 0.35 GB in a checked build, 4000 24 s, where 10^5
// would ask 80 GB for the matrix alone. The window offers up to 140.
inline constexpr int MAX_PANELS = 2000;

struct NonplanarSettings {
    double lift_kgf = 97.0;
    double speed_mps = 7.5;
    double rho = 1.184;
    double panels = 56;       // truncated, at least 12, at most MAX_PANELS
    // Truncated, at least 4 and at most half the panels. Ten nodes give a
    // planar wing e 0.975 and a loading 11 % off elliptic; half as many nodes
    // as panels give e ≥ 0.995 (0.9958 here, 6 % off elliptic at the tip)
    // without letting the loading vary from panel to panel, where the
    // panels' discrete drag would run above the optimum (e 1.006 at one node
    // per panel, 1.025 with 20 panels).
    double basis_nodes = 28;
    double ground_height_m = 0.0;  // 0 or less: no ground
    double tip_deflection_m = 0.0;
    bool structural = false;
    double max_tip_deflection_m = 0.8;
    double ei_nm2 = 300000.0;  // below 1: 1
};

// Half-span arrays from root to tip; forces for the whole wing.
struct NonplanarResult {
    VectorXd y;                  // panel midpoints, m
    VectorXd z;                  // heights above the root, m
    VectorXd circulation;        // m²/s
    VectorXd elliptical;         // elliptic circulation of the same lift, m²/s
    VectorXd induced_angle_deg;  // atan2(−v, V)
    VectorXd shear_force;        // N
    VectorXd bending_moment;     // N·m
    VectorXd bending_angle_deg;  // slope of the bent beam
    VectorXd bending;            // deflection, m
    double lift_n = 0.0;
    double induced_drag_n = 0.0;
    double cl = 0.0;
    double cdi = 0.0;
    double span_efficiency = 0.0;
    double ground_reduction_percent = 0.0;
    double condition_number = 0.0;
    double structural_multiplier = 0.0;
    double lift_multiplier = 0.0;
    // Deflection of the beam at the wing tip (y = half span), beyond the
    // outermost station; the quantity a deflection limit holds, m.
    double tip_deflection_m = 0.0;
};
using NonplanarResultPtr = std::shared_ptr<const NonplanarResult>;

// Why optimize_nonplanar refuses a wing whose optimum has no positive drag.
inline constexpr const char* DRAG_NOT_POSITIVE =
    "TR-797: 誘導抗力が正になりません。上反角で立ち上がる翼の形を見直してください";

// Why optimize_nonplanar refuses a wing nearer the ground than half a panel.
inline constexpr const char* GROUND_WITHIN_HALF_PANEL =
    "TR-797: 翼の地上高がパネル幅の半分より低く、誘導抗力を正しく求められません。半翼パネル数を増やすか、翼の地上高を大きくしてください";

// The optimum loading. Panels and basis nodes are spaced evenly along the
// dihedral line (DihedralLine); the planform's sections are nodes as well,
// except those outboard of the last two panels. Throws InvalidValue for a
// setting that is not finite, a span, speed or density at or below zero, a
// dihedral angle of ±90° or more ("TR-797: " +
// aircraft::DIHEDRAL_RANGE_MESSAGE), a wing that
// reaches the ground plane or comes nearer it than half a panel's width
// (GROUND_WITHIN_HALF_PANEL), or an optimum whose induced drag is not positive
// (DRAG_NOT_POSITIVE); Cancelled with STOP_TEXT on a stop request.
// Progress 0…62 during the influence matrix, 70, 70…95 during the free-air
// matrix, then 100.
NonplanarResult optimize_nonplanar(const aircraft::AircraftSpec& airframe, const NonplanarSettings& settings = {},
                                   const ProgressFn& progress = {}, const CancelFn& is_cancelled = {});

// The CSV text of a result: byte-order mark, the title, the six whole-wing
// values, an empty row, the column header and one row per station from the
// root to the tip; CR LF rows, shortest round-trip numbers.
std::string nonplanar_csv(const NonplanarResult& result);

}  // namespace halvane::tr797
