// Static aeroelastic balance of the vortex-ring lattice (whole wing) and a
// shell model of its right half, and the spanwise reductions of a lattice
// solution (strip loads, Trefftz-plane induced drag).
#pragma once

#include <functional>
#include <vector>

#include "common/convergence.h"
#include "structure/composite_shell.h"
#include "structure/shell_load_transfer.h"
#include "structure/vortex_ring_lattice.h"

namespace halvane::structure {

// One load record per panel of a solution, in panel order: the panel's
// corners, its force, applied on the middle of its ring's leading segment.
std::vector<AeroPanel> as_aero_panels(const VortexRingResult& result);

struct VortexRingCoupling {
    VectorXd U;          // last shell solution, five entries per node
    VectorXd reactions;  // K·U − F of that solution
    VortexRingResult aero;  // lattice solved on the final points
    Rows3 aero_vertices;    // the final points, flat form
    std::vector<double> history;  // largest point move of each pass, m
    // One row per pass: pass number from 1, CL, CDi of the lattice at the
    // start of the pass, point move (m), largest node translation (m).
    Eigen::Matrix<double, Eigen::Dynamic, 5> records;
    int iterations = 0;
    bool converged = false;  // convergence.converged()
    // residual: the largest distance of a point from its displaced reference
    // point at the start of a pass (the move divided by relaxation), m
    ConvergenceRecord convergence;
    FailureSummary failure;
    std::vector<double> twist_y;  // m
    std::vector<double> twist;    // rad, positive when the trailing edge rises
};

// Told before each coupling pass (pass number from 1, largest number of
// passes); `cancel` is asked at the same moment and, when it answers true,
// the pass is not run and the coupling throws Cancelled.
struct CouplingMonitor {
    std::function<void(int pass, int max_passes)> progress;
    std::function<bool()> cancel;
    // "空力弾性解析を停止しました" unless cancel() is false (or absent).
    void check(int pass, int max_passes) const;
};

// Loads from the panels whose centre lies on the right half (y ≥ 0); points
// of the left half follow the structure through their mirror image. The
// lattice is left on the final points. Throws InvalidValue for relaxation
// outside (0, 1] or max_iter < 1.
VortexRingCoupling couple_vortex_ring_vlm_to_wingbox(const ShellMesh& mesh, const std::vector<int>& fixed_nodes,
                                                     SteadyVortexRingVLM& vlm, double relaxation = 0.2,
                                                     double tol = 2e-05, int max_iter = 30,
                                                     int mapping_neighbors = 16, const CouplingMonitor& monitor = {});

// Strip sums of a solution (strip j between ys[j] and ys[j + 1]).
struct SpanwiseAero {
    std::vector<double> y;                 // mean control-point y, m
    std::vector<double> dy;                // m
    std::vector<double> Lprime;            // N/m
    std::vector<double> Dprime_nearfield;  // N/m, positive for drag
    std::vector<double> Gamma;             // Lprime/(ρV), m²/s
    std::vector<double> downwash;          // mean −w at the control points, m/s
    // Filled by trefftz_induced_drag only:
    std::vector<double> downwash_trefftz;  // m/s, positive up
    double Di_trefftz = 0.0;               // N, never negative
    double CDi_trefftz = 0.0;
};

SpanwiseAero spanwise_aero_distribution(const SteadyVortexRingVLM& vlm, const VortexRingResult& result);
// The distribution with the trailing sheet of a continuous circulation: a
// sine series across the lattice's span that carries the strips' whole lift
// and fits their circulations; downwash_trefftz is that sheet's at the strip
// middles. On a planar wing CL²/(πA·CDi_trefftz) never exceeds 1.
SpanwiseAero trefftz_induced_drag(const SteadyVortexRingVLM& vlm, const VortexRingResult& result);

// Mean spanwise extent of a panel's forward and aft edges, positive.
double panel_span_width(const PanelCorners& corners);

}  // namespace halvane::structure
