// The constant-strength source and doublet panel method with the internal
// Dirichlet condition (Katz and Plotkin, "Low-Speed Aerodynamics", PROGRAM
// No.14): panel geometry with its local frames, the outward turning of whole
// parts, and the closed-form influence of one panel.
//
// Solver axes: x downstream, y span (right wing positive), z up; metres.
// Geometric tolerances are absolute lengths. The influence coefficients are
// those of the SUSCAP kernels (suscap_influence.h), which flatten a panel as
// this method does: the doublet potential is half their c, the source
// potential half their b (against Katz and Plotkin's own closed form within
// 3e-15 on a 2,304-panel body, whose solution then moves by 1e-13 in Cp), and
// far panels take the same far-field form. The rule, measured on this
// method's panels against that closed form: at R = 8d from the area centroid
// the worst error over directions, relative to the monopole term, is 4.0e-5
// in A and 1.7e-5 in B (triangles and tapers; squares and skewed panels ten
// times less); whole solutions move by far less than their discretisation
// error: a 2,304-panel body of revolution's Cp by 1.3e-6 (its largest error
// against the exact flow, 3.5e-3, by 2e-7), a lifting wing's Cp by 8.6e-6 and
// CL by 3e-9, the default glider's (every part, 1,012 panels) Cp by 2.9e-6
// and CL by 1.4e-8 (at the tabs' 3,387 panels its circulation lift by
// 1e-6, within the GMRES tolerance); an 80,000-panel sphere solves on the fly in about 21 s
// and 220 MiB at 8 threads.
#pragma once

#include <Eigen/Core>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/convergence.h"
#include "geometry3d/part_mesh.h"
#include "panel/panel_method.h"
#include "panel/suscap_geometry.h"
#include "panel/suscap_influence.h"
#include "panel/suscap_solver.h"

namespace halvane::katz {

using Eigen::Index;
using Eigen::VectorXd;
using suscap::Corners;  // rows of four corners: columns 3k..3k+2 are corner k
using suscap::Points;
using suscap::Vec3;
using IndexArray = Eigen::Matrix<std::int64_t, Eigen::Dynamic, 1>;

// Length at or below which a vector counts as degenerate.
inline constexpr double EPS = 1e-10;

// One set of quadrilateral panels (the aircraft surface or a wake) with the
// frame of each panel: chordwise, transverse and normal unit vectors
// (c × t = n), area (half the cross product of the diagonals: the flattened
// panel's, the same for a panel and its mirror image) and collocation point
// (the mean of the corners).
struct PanelGeometry {
    Corners corners;
    Points collocation;
    Points c_hat;
    Points t_hat;
    Points n_hat;
    VectorXd area;
    IndexArray patch;
    std::vector<std::string> patch_names;

    Index size() const { return collocation.rows(); }
};

// The frames of every panel.
struct PanelFrames {
    Points c_hat;
    Points t_hat;
    Points n_hat;
    VectorXd area;
    Points collocation;
};
PanelFrames panel_frames(const Corners& corners);

// Rows scaled to unit length; rows of length EPS or less become `fallback`.
Points unit_rows(const Points& vectors, const Vec3& fallback);

// Turns every part whose divergence-theorem volume is negative (all its
// panels' corner orders reversed); returns the corners and the number of
// panels turned.
std::pair<Corners, Index> orient_outward(const Corners& corners, const IndexArray& patch);

// A panel set: part 0 for every panel without `patch`; with `outward` the
// parts are turned outward first.
PanelGeometry make_geometry(const Corners& corners, const std::optional<IndexArray>& patch = std::nullopt,
                            std::vector<std::string> patch_names = {}, bool outward = false);

// Potential of a unit constant doublet (A, the signed solid angle over 4π,
// +½ just off the panel on the normal's side, 0 in its plane: the principal
// value at its own centre, where the solve takes −½) and of a unit constant
// source (B, ∬1/R over 4π) on panel `index` of `source`, flattened into its
// own plane, at every target; the closed forms everywhere, or the far-field
// form from `far_ratio` panel diameters (as the solve takes them).
std::pair<VectorXd, VectorXd> influence_of_panel(const PanelGeometry& source, Index index, const Points& targets,
                                                 double far_ratio = suscap::NO_FAR_FIELD);

// ---------------------------------------------------------------- model parts

// Buried-panel detection is the adapter's, shared with SUSCAP.
using panel_method::buried_panels;

// The four neighbour tables of the surface panels, in slot order: front (−c),
// back (+c), inner (−t), outer (+t); −1 where there is none.
using NeighbourTables = std::array<IndexArray, 4>;

// Neighbours across the mesh edges that exactly two panels share, each in a
// slot of its own: of the ways to give a panel's neighbours distinct sides of
// its frame, the one whose centre-to-centre vectors point most along their
// sides (the greatest sum of signed projections).
NeighbourTables panel_neighbours(const suscap::Quads& quads, const PanelGeometry& geometry);

// The tables without the links that pass through a wake panel (both
// directions of a cut link); the tables themselves without a wake. `cancel`,
// when given, is asked by each block of links (from the workers at the same
// time); a true answer ends the cut with CalculationCancelled.
NeighbourTables cut_by_wake(const PanelGeometry& geometry, const PanelGeometry* wake, const NeighbourTables& tables,
                            const std::function<bool()>& cancel = {});

// The tables without the links between the upper and the lower
// trailing-edge panel of each strip, both ways: across the trailing edge μ
// jumps by the strip's circulation, and where the two panels share an edge
// (a sharp trailing edge of one welded surface) no wake panel lies between
// their centres for cut_by_wake to find.
NeighbourTables cut_at_trailing_edges(const NeighbourTables& tables, const IndexArray& upper,
                                      const IndexArray& lower);

// The wide fitting stencils of a model's apex fans as apex_stencils last
// found them, with the surface and the neighbour tables they were found
// from. A copy of a model shares them; any thread may ask.
class ApexStencilCache {
public:
    using Stencils = std::shared_ptr<const std::vector<IndexArray>>;

    ApexStencilCache() = default;
    ApexStencilCache(const ApexStencilCache& other);
    ApexStencilCache& operator=(const ApexStencilCache& other);

    // The stencils kept for exactly this surface and these tables; else
    // those `find` gives, kept from then on.
    Stencils get(const PanelGeometry& surface, const NeighbourTables& tables,
                 const std::function<std::vector<IndexArray>()>& find) const;

private:
    struct Entry;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const Entry> entry_;
};

// ---------------------------------------------------------------- model

// The panel model of an aircraft: the surface panels (buried ones removed,
// normals outward), the wake panels of the wing, tail and fin sheets with the
// trailing-edge panels of their strips, the neighbour tables, the
// trailing-edge strips and reference values.
struct KatzModel {
    PanelGeometry surface;
    std::optional<PanelGeometry> wake;
    IndexArray wake_upper;
    IndexArray wake_lower;
    NeighbourTables neighbours;
    std::vector<std::array<Vec3, 2>> strip_nodes;
    IndexArray strip_upper;
    IndexArray strip_lower;
    std::vector<std::string> strip_part;
    std::vector<Points> wake_lines;
    std::vector<std::string> excluded;
    long buried = 0;
    bool wing_wake_breaks = false;  // panel_method::wake_breaks_at_root of the main wing
    double s_ref = 1.0;
    double b_ref = 1.0;
    double c_ref = 1.0;
    Vec3 x_ref = Vec3::Zero();
    std::string label;
    // The apex fans' stencils of `surface` and `neighbours` (apex_stencils).
    ApexStencilCache apex_cache;
};

// Builds the model of the selected parts with `wake_station_count` wake
// panels (at least 1) per trailing-edge strip; a count that is no number or
// beyond a million either way is refused. Fails, naming it, for a
// missing wing or tail part, for a tail or fin of no size
// (panel_method::check_tail_sizes), for a horizontal tail whose surface the
// main wing's wake panels cross (panel_method::check_wake_clear_of_tail) and when no face is
// usable. `cancel` as panel_method::analysis_surface takes it, asked also by
// the cuts of the neighbour links by the wake and by other parts
// (CalculationCancelled).
KatzModel build_model(const PartMeshMap& parts, const aircraft::AircraftSpec& airframe, bool include_body = true,
                      bool include_tail = true, bool include_canopy = false, bool include_fin = false,
                      double wake_station_count = 4, const std::function<bool()>& cancel = {});

// A SUSCAP model (suscap_shapes.h) as a model of this method: its panels
// turned outward part by part, each wake's strips with their trailing-edge
// panels and wake panels (normals on the upper panels' side; the strips in
// the order that has the sheet's normal on that side too, whichever way the
// wake's filaments are numbered), neighbours cut
// at the trailing edges and by the wake, and its reference values.
KatzModel model_from_suscap(const suscap::Model& model);

// ---------------------------------------------------------------- solution

// The wide stencils of the fans of triangles that close the surface at an
// apex (suscap::apex_fan_stencils), one list per panel, empty for the rest
// and for every fan with a side between two of its panels whose link the
// neighbour tables have cut (a trailing edge, a wake or another part across
// it; suscap::drop_fans_across_cuts): the sides are those the tables link
// before any cut (panel_neighbours over the corners the panels share). Found
// once for a surface and its tables and kept with the model
// (KatzModel::apex_cache); found again when either has changed since.
ApexStencilCache::Stencils apex_stencils(const KatzModel& model);

// Surface velocity of every panel: the tangential free stream plus the
// gradient of μ along the surface, fitted over the panel's neighbours in the
// four tables (suscap::fitted_surface_gradient, as SUSCAP takes its
// potential's gradient; a neighbour across a sharp edge counts over the path
// along the surface). A panel with one neighbour takes the difference along
// the line to it; one with none has the tangential free stream alone. A
// panel with a wide stencil (apex_stencils) takes the quadratic fit over it
// instead (suscap::refit_on_apex_fans).
Points tangential_speed(const KatzModel& model, const VectorXd& mu, const Vec3& freestream);

// Strip circulations (μ lower − μ upper), strip lengths, midpoint y, the
// Kutta–Joukowski lift and the Trefftz-plane induced drag (N); NaN loads
// without strips.
struct TrefftzLoads {
    VectorXd circulation;
    VectorXd strip_span;
    VectorXd strip_y;
    double lift = 0.0;
    double induced_drag = 0.0;
};
TrefftzLoads trefftz(const KatzModel& model, const VectorXd& mu, const Vec3& freestream, double rho);

// The solution of one flight condition.
struct KatzPanelResult {
    VectorXd cp;
    VectorXd mu;
    VectorXd sigma;
    VectorXd speed;
    Points force;
    IndexArray patch;
    std::vector<std::string> patch_names;
    Points collocation;
    VectorXd area;
    double CL = 0.0;
    double CD = 0.0;
    double CY = 0.0;
    double Cl = 0.0;  // moments about x_ref in solver axes
    double Cm = 0.0;
    double Cn = 0.0;
    double lift_newton = 0.0;
    double drag_newton = 0.0;
    double dynamic_pressure = 0.0;  // q∞, Pa
    long surface_panels = 0;
    long wake_panels = 0;
    // The 2-norm condition number when the solve needed it (the 1-norm
    // estimate put it within a factor n of 1e12), else the 1-norm estimate.
    // NaN when GMRES solved the system (no factorisation to estimate it).
    double condition_number = 0.0;
    double residual = 0.0;
    // How the system was solved.
    suscap::LinearSolve linear;
    std::vector<std::string> excluded;
    long buried = 0;
    bool wing_wake_breaks = false;  // as the model's
    VectorXd circulation;
    VectorXd strip_span;
    VectorXd strip_y;
    std::vector<std::string> strip_part;
    double CL_circulation = std::numeric_limits<double>::quiet_NaN();
    double CDi = std::numeric_limits<double>::quiet_NaN();
    double seconds = 0.0;
};

using KatzProgress = std::function<void(int percent, const std::string& message)>;
using KatzCancel = std::function<bool()>;

// Choices of the linear solve that change no number of the solution beyond
// the tolerance of the iterative solve.
struct KatzSolveOptions {
    // Threads; max_workers() when 0. Results are the same for every count.
    int workers = 0;
    // Memory the solve may use, in bytes; by default nine tenths of what the
    // system has available.
    std::optional<std::uint64_t> memory_limit;
    // From this many surface panels the system is solved by GMRES.
    Index krylov_min_panels = suscap::KRYLOV_MIN_PANELS;
    SolverControl krylov = suscap::KRYLOV_CONTROL;
    // Stored while the matrix fits (panel_krylov::past_dense_limit), on the
    // fly beyond; either may be forced.
    suscap::InfluenceStorage storage = suscap::InfluenceStorage::automatic;
    // Panels this many diameters from a panel centre act on it through the
    // kernels' far-field form (the rule and its errors are in
    // suscap_influence.h); suscap::NO_FAR_FIELD keeps the closed forms
    // everywhere. A ratio below 2 or NaN is refused.
    double far_field_ratio = suscap::FAR_FIELD_RATIO;
};

// Sources σ = n·V∞, the doublet system with the Kutta condition folded into
// the trailing-edge columns, its solution, surface pressures, forces and the
// circulation loads. A true cancel test stops with Cancelled
// "パネル法(Katz)を停止しました"; the assembly's threads ask it at the same
// time, so it must be safe to call so.
// Stored: the matrix is checked against the memory limit before it is made
// (ModelTooLarge past it), solved by the LU below `krylov_min_panels` and by
// GMRES (panel_krylov.h) from there, with the LU when GMRES does not
// converge; a system whose 2-norm condition exceeds 1e12 where the LU
// solves, or whose solution is not finite, fails with SingularSystem.
// Stored or on the fly, a coefficient that is not finite fails with
// SingularSystem (suscap::non_finite_system) before any number is shown.
// On the fly (past the dense limit, from `krylov_min_panels`): no N×N
// matrix; every GMRES product evaluates its rows from the same panel kernels
// the stored assembly uses, the sources' right-hand side is summed row by
// row once, the strip blocks of the preconditioner are evaluated over their
// own panels; a cancel is heard between blocks of rows, and a solve that
// does not converge fails with SolveNotConverged (no LU to fall back on).
KatzPanelResult solve(const KatzModel& model, double speed = 12.0, double alpha_deg = 4.0, double sideslip_deg = 0.0,
                      double rho = 1.225, const KatzProgress& progress = {}, const KatzCancel& is_cancelled = {},
                      const KatzSolveOptions& options = {});

// ---------------------------------------------------------------- entry

struct KatzSettings {
    double alpha_deg = 4.0;
    double sideslip_deg = 0.0;
    double speed = 12.0;
    double rho = 1.225;
    bool include_body = true;
    bool include_tail = true;
    bool include_canopy = false;
    bool include_fin = false;
    double wake_station_count = 4;
    // The lifting parts lofted again at this resolution (panel_method's
    // panel_loft); without it the parts are solved as given.
    std::optional<panel_method::PanelLoft> loft = panel_method::default_loft();
};

// The model and the result computed from it.
struct KatzAnalysis {
    KatzModel model;
    KatzPanelResult result;
};

// Refuses the flight condition (panel_method::check_flight_condition,
// "パネル法(Katz)") first, then builds the model of a copy of the parts and
// solves it. The cancel test is asked during the loft and the model build
// too (Cancelled "パネル法(Katz)を停止しました").
KatzAnalysis analyze(const PartMeshMap& parts, const aircraft::AircraftSpec& airframe, const KatzSettings& settings = {},
                     const KatzProgress& progress = {}, const KatzCancel& is_cancelled = {});

}  // namespace halvane::katz
