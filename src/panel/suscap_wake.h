// Wake sheets of the SUSCAP panel method: their influence on the body
// system, their strip strengths, the velocity they induce, straight initial
// wakes and the relaxation of the filaments to the local flow.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "panel/suscap_geometry.h"
#include "panel/suscap_influence.h"

namespace halvane::suscap {

// Wake influence coefficients at M points. Only the trailing-edge panels of
// the strips receive wake influence, so the matrices hold those columns only:
// column j of `W` belongs to body panel `columns[j]`. `dense` expands them to
// the full M × n_body form.
struct WakeInfluence {
    Index n_body = 0;
    std::vector<Index> columns;
    RowMatrix W;                 // M × columns.size()
    std::optional<Grad3> Wg;     // gradients of W, when asked for

    RowMatrix dense() const;
    std::optional<Grad3> dense_grad() const;
};

// w_hk of all wake strips at the points, folded into the columns of the
// strips' upper (added) and lower (subtracted) trailing-edge panels with the
// strip signs; with `need_grad` also their gradients (ring kernel, core 1e-9).
WakeInfluence wake_influence(const Points& points, const std::vector<Wake>& wakes, Index n_body,
                             bool need_grad = false, Index chunk = 256, int workers = 0);

// The strip strengths sign·(φ[upper] − φ[lower]) of every wake.
std::vector<VectorXd> wake_strengths(const std::vector<Wake>& wakes, const VectorXd& phi);

// Velocity induced at the points by all wake sheets for the body potential
// phi: every wake panel a closed vortex ring of its strip's strength.
Points wake_induced_velocity(const Points& points, const std::vector<Wake>& wakes, const VectorXd& phi,
                             double core = 1e-06, Index chunk = 256, int workers = 0);

// A straight wake leaving the start points along `direction`; station j+1 lies
// x_stations[j] downstream in x (or along the direction when it has no x
// component).
Wake make_straight_wake(const Points& start_points, const Vec3& direction, const VectorXd& x_stations,
                        const IndexArray& upper, const IndexArray& lower);

// Whether the segment between the two points of each link (rows of
// `points`) passes through a panel of the wakes, each panel taken as its two
// triangles (corners 0 1 2 and 0 2 3). A stencil link across a sheet reads
// the sheet's jump in potential as a surface speed.
std::vector<bool> links_through_wakes(const Points& points, const std::vector<Wake>& wakes,
                                      const std::vector<std::pair<Index, Index>>& links, int workers = 0);

// Perturbation velocity (n × 3) at n points (n × 3).
using VelocityFunction = std::function<Points(const Points&)>;

// Bends every filament, station by station from the trailing edge, to the
// clipped local flow slopes (x fixed); the downstream part follows each
// corrected segment. A finer pass moves one node at a time. Changes the wakes
// in place and returns them.
std::vector<Wake>& relax_wake(std::vector<Wake>& wakes, const VelocityFunction& velocity_fn, const Vec3& u_inf,
                              double relax = 1.0, bool fine_pass = true, double max_slope = 0.6);

}  // namespace halvane::suscap
