// Automatic panelling for the SUSCAP solver: structured surfaces, welding and
// orientation, analytic validation bodies (sphere, cylinder, bodies of
// revolution), lifting surfaces with section caps, the assembly of components
// into a model with straight wakes, and complete validation models (the
// rectangular wing, a wing-body-tail combination, a cruciform missile).
//
// Everything is built in the solver frame (x downstream, y span, z up) in the
// caller's length unit. Closed shapes are welded and face outward. The wake
// station rule `wake_stations` is shared with the aircraft adapter.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "panel/suscap_geometry.h"

namespace halvane::suscap {

// ---------------------------------------------------------------- wake stations

// n distances of a geometrically stretched wake: station k at
// first·(growth^(k+1) − 1)/(growth − 1). Without `first` the last station is
// `length`. Fails for n < 1 and, without `first`, for growth = 1.
VectorXd wake_stations(double length, long n, double growth = 1.25, std::optional<double> first = std::nullopt);

// ---------------------------------------------------------------- surfaces

// Quadrilateral panels of a structured grid of ni × nj points (point (i, j)
// is row i·nj + j of `P`). Cell (i, j) has the nodes (i, j), (i+1, j),
// (i+1, j+1), (i, j+1); `flip` reverses that order. Patch 0 "body".
PanelSet structured_surface(const Points& P, Index ni, Index nj, bool wrap_i = false, bool wrap_j = false,
                            bool flip = false);

// A welded panel set and, for each of its panels, the input panel it came from.
struct Welded {
    PanelSet panels;
    IndexArray map;
};

// Merges nodes whose coordinates round to the same multiple of `tol` (the
// new nodes in key order, at the coordinates of the lowest input node of
// their group), drops panels left with fewer than three distinct nodes and
// then panels of area 1e-13 or less. Fails when a coordinate divided by `tol`
// does not fit a 64-bit integer.
Welded weld_with_map(const PanelSet& ps, double tol = 1e-09);
PanelSet weld(const PanelSet& ps, double tol = 1e-09);

// Volume enclosed by the panels by the divergence theorem (positive for a
// closed surface whose normals point outward).
double enclosed_volume(const PanelSet& ps);

// The set itself when its enclosed volume is not negative, otherwise a copy
// with every panel's node order reversed.
PanelSet ensure_outward(const PanelSet& ps);

// ---------------------------------------------------------------- analytic bodies

// n points from a to b, cosine-clustered towards both ends.
VectorXd cosine_spacing(int n, double a = 0.0, double b = 1.0);

// Half thickness of the symmetric four-digit NACA section (closed trailing
// edge, last coefficient 0.1036) at x/c clipped to [0, 1].
double naca_thickness(double x, double t);

// (x/c, z/c) rows of a section loop.
using Loop2 = Eigen::Matrix<double, Eigen::Dynamic, 2, Eigen::RowMajor>;

// The closed section outline: trailing edge, lower surface, leading edge
// (row n_chord/2), upper surface, ending one station before the trailing
// edge. `camber` maps x/c to a camber ordinate. Fails for an odd count.
Loop2 airfoil_loop(int n_chord, double thickness = 0.09, const std::function<double(double)>& camber = {});

// Sphere about `center` with its polar axis along x: n_phi bands of n_theta
// panels, triangles at the poles.
PanelSet sphere(double radius = 1.0, int n_theta = 24, int n_phi = 16, const Vec3& center = Vec3::Zero());

// Cylinder along x centred on the origin, flat end caps when `cap`.
PanelSet circular_cylinder(double radius = 1.0, double length = 20.0, int n_theta = 32, int n_x = 40,
                           bool cap = true);

// Body of revolution about the x axis: stations x (ascending) with radii r;
// a zero end radius closes by the weld, `cap_front`/`cap_rear` add flat caps
// to ends of non-zero radius; `roll` (radians) turns the azimuths.
// `nose_point` and `tail_point` only declare a zero end radius.
PanelSet body_of_revolution(const VectorXd& x, const VectorXd& r, int n_theta = 16, bool nose_point = true,
                            bool tail_point = true, bool cap_front = false, bool cap_rear = false, double roll = 0.0);

// The flat disc closing a body of revolution at x0 over the azimuths `th`
// (unwelded; facing −x when `front`, +x otherwise).
PanelSet disk_cap(double x0, double radius, const VectorXd& th, bool front = true, int n_r = 2);

// ---------------------------------------------------------------- lifting surfaces

// A planform section: leading edge, chord along +x, relative thickness and
// incidence (degrees, nose up, about the leading edge) in a plane y = const.
struct Section {
    Vec3 le = Vec3::Zero();
    double chord = 1.0;
    double thick = 0.09;
    double twist = 0.0;
};

// Spanwise divisions of the intervals between sections: one each (default),
// the same count for every interval, or one count per interval.
struct SpanDivisions {
    SpanDivisions() = default;
    SpanDivisions(int each) : each_(each) {}
    SpanDivisions(std::vector<int> per_interval) : list_(std::move(per_interval)) {}
    // Counts for K intervals; fails when a list is too short.
    std::vector<int> resolve(size_t intervals) const;

private:
    std::optional<int> each_;
    std::optional<std::vector<int>> list_;
};

// A point transform p → R·p + t.
struct RigidTransform {
    Mat3 R = Mat3::Identity();
    Vec3 t = Vec3::Zero();
};

using CutPairs = std::vector<std::pair<std::int64_t, std::int64_t>>;

// A panelled component and, for a lifting one, its trailing edge (L points,
// L−1 upper and lower trailing panels) and cut neighbour pairs.
struct Component {
    std::string name;
    PanelSet panels;
    std::optional<Points> te_nodes;
    std::optional<IndexArray> te_upper;
    std::optional<IndexArray> te_lower;
    std::optional<CutPairs> cut_pairs;
};

// The cap of one section loop (n points in loop order): n/2 strips joining
// lower point k, k+1 with upper points n−1−k, n−k.
PanelSet section_cap(const Points& loop);

// A closed, welded, outward-facing lifting surface lofted through the
// sections (root to tip), with optional tip and root caps. `span_dist` is
// "cosine", "tip" or anything else for even spacing. Fails with "後縁パネルが
// weld で消失" when a trailing-edge panel vanishes in the weld.
Component lifting_surface(const std::vector<Section>& sections, int n_chord = 16, const SpanDivisions& n_span = {},
                          const std::string& name = "wing", bool tip_cap = true, bool root_cap = false,
                          const std::optional<RigidTransform>& transform = std::nullopt,
                          const std::string& span_dist = "cosine");

// ---------------------------------------------------------------- assembly

// A straight wake shed by a component: stations along `direction` (scaled to
// a unit x component, or to unit length when it has none); `offset` moves
// every point behind the trailing edge. Named "<component>_wake" by default.
struct WakeSpec {
    std::string component;
    Vec3 direction = Vec3::UnitX();
    VectorXd stations;
    Vec3 offset = Vec3::Zero();
    std::optional<std::string> name;
};

// One model from the components (in order, not welded together) and a wake
// for each specification. Fails for a wake of an unknown component or of
// one without a trailing edge.
Model assemble(const std::vector<Component>& components, const std::vector<WakeSpec>& wake_specs, double s_ref = 1.0,
               double l_ref = 1.0, double b_ref = 1.0, const Vec3& x_ref = Vec3::Zero(),
               const std::string& name = "model");

// Straight untwisted rectangular wing along y, both tips capped, one wake.
Model rectangular_wing(double span = 6.0, double chord = 1.0, double thickness = 0.09, int n_chord = 20,
                       int n_span = 10, double wake_len = 40.0, int n_wake = 12);

// ---------------------------------------------------------------- validation models

// Configuration overrides: key → number, merged over a model's own table.
using ShapeConfig = std::map<std::string, double>;

// The wing-body-tail combination's table (lengths in one unit).
const ShapeConfig& wing_body_tail_table();

// Ogive–cylinder–tail-cone body of revolution, pointed at both ends.
PanelSet ogive_body(double length, double dia, double nose_len, double tail_len, int nx_nose = 8, int nx_mid = 8,
                    int nx_tail = 6, int n_theta = 16);

// Body, wing halves, horizontal-tail halves and a fin on top, one wake each.
Model wing_body_tail(const ShapeConfig& cfg = {}, int n_theta = 12, int n_chord = 16, int n_span_wing = 6,
                     int n_span_tail = 4, std::array<int, 3> nx = {7, 9, 6}, double wake_len = 40.0, int n_wake = 10,
                     double alpha_deg = 0.0, const std::optional<Vec3>& wake_dir = std::nullopt);

// The cruciform missile's table (millimetres).
const ShapeConfig& missile_table();

// Roll about the body axis (Rp) and deflection about the span axis (Rd).
std::pair<Mat3, Mat3> fin_frame(double roll_deg, double deflect_deg);

// Rp·Rd·(1, 0, 0): the chord line of a rolled, deflected fin.
Vec3 fin_wake_direction(double roll_deg, double deflect_deg);

// A trapezoidal fin standing on the body surface: rolled about the body axis
// and deflected about its hinge line x = hinge_x (mid root chord by default).
Component fin(const std::string& name, double le_x, double root_chord, double tip_chord, double r_root, double r_tip,
              double thick, double roll_deg, double deflect_deg = 0.0, std::optional<double> hinge_x = std::nullopt,
              int n_chord = 12, int n_span = 5);

// Body with four canards (horizontal pair deflected ±delta_deg for roll) and,
// with `with_tail`, four tail fins; one wake per fin.
Model cruciform_missile(double delta_deg = 4.0, bool with_tail = true, const ShapeConfig& cfg = {}, int n_theta = 16,
                        int n_chord = 16, int n_span = 6, int nx_nose = 8, int nx_body = 14, double wake_len = 6000.0,
                        int n_wake = 6, double alpha_deg = 0.0, const std::optional<Vec3>& wake_dir = std::nullopt,
                        double wake_offset = 10.0);

}  // namespace halvane::suscap
