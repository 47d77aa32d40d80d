// The solutions on the vortex-ring lattice of Katz and Plotkin: the steady
// coupled solution of several surfaces for several free streams at once,
// in free flight or above the ground, its coefficients, the far-field
// (Trefftz-plane) induced drag of one surface, and the sudden start.
//
// Axes: x aft, y toward the right wing, z up; m, s, m/s, kg/m^3, N. The
// ground is the plane z = 0, modelled as the mirror lattice with opposite
// circulation.
//
// Memory: no points x rings x 3 velocity tensor is kept. The normal-wash
// matrix is assembled directly, and the induced velocities at the bound
// segments, which the near-field induced drag needs, are summed in a second
// pass once the circulations are known. The influence work is shared out
// over worker threads (parallel_for) point by point, so its results do not
// depend on the thread count.
//
// Progress and stop: a solver reports (percentage, message) through
// `progress` and then asks `cancel`; a yes throws Cancelled with STOPPED.
// The steady solution reports 10, 16 to 56 (once per chunk of the influence
// work, influence_chunk), 58 (ground only), 64 and 76; the sudden start 60
// and then 62 + 36 k / steps before step k.
#pragma once

#include <Eigen/Core>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/ordered_map.h"
#include "wing/katz_lattice.h"
#include "wing/lattice_services.h"

namespace halvane::wing::katz {

inline constexpr const char* STOPPED = "VLM解析を停止しました";
// Zero dynamic pressure or reference area.
inline constexpr const char* NO_DYNAMIC_PRESSURE =
    "動圧または基準面積が0です。速度・空気密度・翼面積は正の値にしてください。";
// The influence matrix is singular.
inline constexpr const char* SINGULAR_LATTICE =
    "VLMの影響係数行列が特異です(面が地面 z=0 の上にあるか、格子が重なっていないか確認してください)";

using Progress = std::function<void(double percent, const std::string& message)>;
using CancelTest = std::function<bool()>;

// speed * (cos a cos b, sin b, sin a cos b).
Eigen::Vector3d freestream(double speed, double alpha_deg, double beta_deg = 0.0);
// Row 0 of gamma, then gamma[i] - gamma[i-1]: the circulation jump across
// each ring's front segment.
Eigen::MatrixXd gamma_jump(const Eigen::MatrixXd& gamma);

// The loads of one surface in one case.
struct SurfaceLoads {
    Eigen::MatrixXd gamma;  // nx x ny ring circulations, m^2/s
    Points3 force;          // nx*ny panel forces, N
    Points3 moment;         // about the reference point, N m
    Points3 vind;           // induced velocity of the near-field drag at the bound segments' midpoints
    const SurfaceMesh* surface = nullptr;
};

struct SteadyCase {
    Eigen::Vector3d vinf = Eigen::Vector3d::Zero();
    Eigen::Vector3d force = Eigen::Vector3d::Zero();
    Eigen::Vector3d moment = Eigen::Vector3d::Zero();
    OrderedMap<std::string, SurfaceLoads> entries;  // in surface order
};

struct SteadyOptions {
    double rho = 1.225;
    double wake_length_factor = 60.0;  // trailing-edge wakes, in spans of the first surface
    bool ground = false;
    double x_ref = 0.0;  // moments about (x_ref, 0, z_ref)
    double z_ref = 0.0;
    Progress progress;
    CancelTest cancel;
};

// All surfaces as one coupled system, one column per free stream; every
// wake leaves along the first case's stream. The panel force is the free
// stream on the circulation jump across the bound segment plus the
// streamwise component of the induced velocity's share (the velocity of
// every ring there), acting at the bound segment's midpoint. Throws
// SingularSystem (SINGULAR_LATTICE) for a singular influence matrix,
// Cancelled on a stop. `surfaces` must outlive the result.
std::vector<SteadyCase> solve_steady(const std::vector<SurfaceMesh>& surfaces,
                                     const std::vector<Eigen::Vector3d>& cases, const SteadyOptions& options = {});

struct CoefficientSet {
    double lift = 0.0, drag = 0.0, side = 0.0;  // N
    double CL = 0.0, CDi = 0.0, CY = 0.0, Cl = 0.0, Cm = 0.0, Cn = 0.0;
    double q = 0.0;  // Pa
    Eigen::Vector3d lift_axis = Eigen::Vector3d::Zero();
};
// Lift along the normal to the stream's x-z projection (sideslip does not
// tilt it), drag along the stream, side force along y; moments about x, y,
// z over (q S b), (q S c), (q S b). Throws InvalidValue (NO_DYNAMIC_PRESSURE)
// when q S, q S b or q S c is zero.
CoefficientSet coefficients(const Eigen::Vector3d& force, const Eigen::Vector3d& moment, const Eigen::Vector3d& vinf,
                            double rho, double area, double span, double mac);

// Far-field drag of one surface: the trace through its wake_trace points (the
// trailing-edge corners of a lattice without them), its free ends carried out
// to the planform's tips (SurfaceMesh::tip_inset), and the circulations of its
// last ring row (trefftz_from_wake).
lattice::TrefftzDrag trefftz_drag(const SurfaceMesh& mesh, const Eigen::MatrixXd& gamma, double rho,
                                  const Eigen::Vector3d& vinf, int refine = 8, bool ground = false);

struct UnsteadyOptions {
    double alpha_deg = 5.0;
    double speed = 20.0;
    double rho = 1.225;
    int steps = 30;
    // Default mac / nx / speed / 4. A shorter step on the same lattice lifts
    // the early history (4 chordwise, aspect ratio 40: +2.4 % at s = 2 half
    // chords for half the step); refine nx with it, as the default does.
    std::optional<double> dt;
    // Past it the oldest row is dropped: the wake shortens and the lift stays
    // short of the steady one.
    int wake_rows_max = 80;
    bool rollup = false;
    bool ground = false;
    Progress progress;
    CancelTest cancel;
};

struct UnsteadyStep {
    double time = 0.0;  // s since the start
    double cl = 0.0;
    double cdi = 0.0;
};

struct UnsteadyResult {
    std::vector<UnsteadyStep> history;
    int wake_rows = 0;           // R ring rows
    Points3 wake_points;         // (R + 1) x (ny + 1), row 0 on the trailing edge
    Eigen::MatrixXd wake_gamma;  // R x ny, newest row first
};

// The sudden start of one surface from rest: bound circulations each step
// from one factorisation, a new wake row shed from the trailing edge and the
// wake convected with the stream (or rolled up with the local velocity);
// the force adds the time derivative of the potential to the steady terms.
// Without roll-up the influence of wake row r is built once, when the wake
// first reaches it. Throws as solve_steady; InvalidValue when q S is zero.
UnsteadyResult solve_unsteady(const SurfaceMesh& mesh, const UnsteadyOptions& options = {});

}  // namespace halvane::wing::katz
