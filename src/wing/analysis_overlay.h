// The one record in which every wing analysis hands its result to the
// aircraft 3-D view (AnalysisOverlay), the rules that turn any method's
// result into it (field aliases, mirroring of half-span results onto both
// wings, lattice and surface-pressure fields), and its delivery to the view
// through a callback, so that this code never depends on the view.
//
// Frame and units: every point and vector is in the frame of the airframe
// meshes (X across the span with the right wing at +X, Y up, Z aft with the
// nose at -Z); metres, newtons, m^2/s. The vortex-lattice and 3-D panel
// methods compute in solver axes (x aft, y span, z up); the change to the
// mesh frame takes (y, z, x), a rotation, so points, forces and normals all
// take it without a change of sign.
//
// Spanwise stations are signed semispan ratios eta = 2y/b: 0 at the plane of
// symmetry, +1 at the right tip, -1 at the left tip.
#pragma once

#include <Eigen/Core>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ordered_map.h"

namespace halvane::aircraft {
struct AircraftSpec;
}

namespace halvane::wing {

// p x 3 points or vectors, one row each.
using Points3 = Eigen::Matrix<double, Eigen::Dynamic, 3, Eigen::RowMajor>;
// p x 4 x 3: the four corners of each panel, row i = (x0 y0 z0 x1 ... z3).
using CornerArray = Eigen::Matrix<double, Eigen::Dynamic, 12, Eigen::RowMajor>;
// p x 4: one value per corner of each panel.
using CornerValues = Eigen::Matrix<double, Eigen::Dynamic, 4, Eigen::RowMajor>;
// p x 2: (chordwise row, spanwise column) of each lattice panel, from 0.
using PanelIndices = Eigen::Matrix<std::int64_t, Eigen::Dynamic, 2, Eigen::RowMajor>;

// Chordwise position of the force point, as a fraction of the local chord from
// the leading edge, by method kind: the bound vortex of lifting-line and
// TR-797 results, the control points of lattice and panel results.
inline constexpr std::array<std::pair<std::string_view, double>, 4> CHORD_FRACTION{{
    {"lifting_line", 0.25},
    {"tr797", 0.25},
    {"vlm", 0.75},
    {"panel", 0.75},
}};
// The fraction of the method kind; 0.25 for a kind not in the table.
double chord_fraction(std::string_view method);

// Name, with unit, of each distribution curve.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> CURVE_LABELS{{
    {"gamma", "循環 Γ [m²/s]"},
    {"cl", "局所揚力係数 cl"},
    {"ccl", "c·cl [m]"},
    {"lift", "揚力 [N/m]"},
}};
// The label of a curve key; nothing for an unknown key.
std::optional<std::string_view> curve_label(std::string_view key);

// Where the stations of a distribution act on the airframe.
struct OverlayStations {
    Points3 points;   // force point of each station
    Points3 normals;  // unit lift direction there
    Eigen::VectorXd values;  // the primary curve; empty when there is none
};

// The result drawn over the model. A record is built once and only read
// afterwards; it checks nothing on construction: the queries judge which of
// its layers are usable.
struct AnalysisOverlay {
    std::string label;
    std::string method = "lifting_line";  // "lifting_line", "tr797", "vlm", "panel" or another
    // Spanwise distribution: stations, local chord (m) and up to four curves,
    // each meant to hold one value per station.
    Eigen::VectorXd eta;
    Eigen::VectorXd chord;
    std::optional<Eigen::VectorXd> gamma;  // m^2/s
    std::optional<Eigen::VectorXd> cl;
    std::optional<Eigen::VectorXd> ccl;   // m
    std::optional<Eigen::VectorXd> lift;  // N/m
    // Straight wake behind each station (m, 0 = none) and free wake polylines (k x 3 each).
    double wake_length_m = 0.0;
    std::vector<Points3> wake_lines;
    // Lattice panels of a vortex-lattice result, all with the same count p.
    Points3 panel_points;
    CornerArray panel_corners;
    Points3 panel_normals;
    Points3 panel_forces;        // N, the resultant including induced drag
    Points3 panel_lift_vectors;  // N
    Eigen::VectorXd panel_lift;  // N, signed, along the lift axis
    Points3 panel_gamma_vectors;  // m^2/s along the bound vortex
    Eigen::VectorXd panel_gamma;
    Eigen::VectorXd panel_dcp;
    PanelIndices panel_indices;
    // Surface panels of a 3-D panel method with their pressure coefficients.
    CornerArray surface_corners;
    Eigen::VectorXd surface_cp;
    CornerValues surface_corner_cp;
    std::string summary;
    std::vector<std::pair<std::string, std::string>> details;  // (name, formatted value)

    // At least two stations and a primary curve.
    bool has_distribution() const;
    // Wake lines, or a straight wake longer than 0.
    bool has_wake() const;
    // p > 0 panel points and as many corners, forces, lifts, circulations and
    // pressure differences.
    bool has_panel_data() const;
    // m > 0 pressure coefficients with as many corner sets and corner values.
    bool has_surface_cp() const;
    // Any of the four layers above.
    bool is_valid() const;
    // The first of lift, ccl, gamma, cl with one value per station; nothing
    // when none has.
    std::optional<Eigen::VectorXd> primary() const;
    // The key of that curve; "lift" when none qualifies.
    std::string primary_key() const;
    // Force point, lift direction and primary value of every station, in the
    // order of eta, on the right wing for eta >= 0 and on the left wing
    // otherwise, at the chord fraction of the method.
    OverlayStations stations(const aircraft::AircraftSpec& spec) const;
    // Five lines describing one lattice panel; empty without panel data or
    // for an index out of range.
    std::string panel_text(long long index) const;
    // The pressure coefficients that surface panel `index` is coloured by,
    // corner by corner: the shared-vertex means, a corner without a finite
    // mean taking the panel's own coefficient. Nothing without surface
    // pressure, for an index out of range or for a panel whose own
    // coefficient is not finite: such a panel has no value to show, and the
    // means of its neighbours (or the 0 of a vertex without any finite
    // value) are not its pressure.
    std::optional<Eigen::Vector4d> surface_panel_cp(long long index) const;
};

using OverlayPtr = std::shared_ptr<const AnalysisOverlay>;
// Where published overlays go (the aircraft view's set_analysis_overlay).
using OverlayCallback = std::function<void(const OverlayPtr&)>;

// ---------------------------------------------------- lattice and surface data

// A grid of values (rows x cols), stored row-major in one vector.
struct Grid {
    Eigen::Index rows = 0;
    Eigen::Index cols = 0;
    Eigen::VectorXd values;
};
// A grid of 3-vectors, row (i * cols + j) of `values` holding entry (i, j).
struct Grid3 {
    Eigen::Index rows = 0;
    Eigen::Index cols = 0;
    Points3 values;
};

// The vortex-ring lattice of one lifting surface, solver axes: the ring
// corner grid ((nc+1) x (ns+1)), the collocation points and unit normals
// (nc x ns); the first index runs chordwise, the second spanwise.
struct LatticeMesh {
    Grid3 qf;
    Grid3 qc;
    Grid3 normals;
};

// The lattice part of a Katz and Plotkin vortex-lattice result, solver axes.
struct KatzLattice {
    std::optional<LatticeMesh> mesh;
    Grid3 panel_force;           // N per ring (nc x ns)
    Grid gamma;                  // ring circulation (nc x ns)
    Grid dcp;                    // pressure-coefficient jump (nc x ns)
    Eigen::VectorXd lift_axis = Eigen::Vector3d::Zero();  // unit lift direction
};

// The ten lattice fields of an overlay.
struct LatticePanelData {
    Points3 panel_points;
    CornerArray panel_corners;
    Points3 panel_normals;
    Points3 panel_forces;
    Points3 panel_lift_vectors;
    Eigen::VectorXd panel_lift;
    Points3 panel_gamma_vectors;
    Eigen::VectorXd panel_gamma;
    Eigen::VectorXd panel_dcp;
    PanelIndices panel_indices;

    void apply_to(AnalysisOverlay& overlay) const;
};

// The three surface-pressure fields of an overlay.
struct SurfaceCpData {
    CornerArray surface_corners;
    Eigen::VectorXd surface_cp;
    CornerValues surface_corner_cp;

    void apply_to(AnalysisOverlay& overlay) const;
};

// Solver axes (x aft, y span, z up) to the mesh frame: (y, z, x).
Eigen::Vector3d aircraft_axes(const Eigen::Vector3d& solver);

// Surface panels of a 3-D panel method (corners in solver axes) and their
// pressure coefficients (non-finite values allowed): the corners in the mesh
// frame, the coefficients unchanged, and per corner the mean of the finite
// coefficients of all corner points that fall on the same vertex (0 when
// none is finite). Points are one vertex when their coordinates, divided by
// 1e-8 times the model's largest spread (at least 1 m), round to the same
// integers. Nothing when the counts differ or there is no panel.
std::optional<SurfaceCpData> surface_cp_data(const CornerArray& corners, const Eigen::VectorXd& cp);

// The per-ring fields of a vortex-lattice result in the mesh frame, rings in
// row-major order (i * ns + j); nothing without a lattice or when the shapes
// do not fit together. Throws InvalidValue when the lattice's normals do not
// match its rings.
std::optional<LatticePanelData> katz_panel_data(const KatzLattice& result);

// ------------------------------------------------------ building and publishing

// A method's result as the builder reads it: named fields of reals, each
// flattened in row-major order (a scalar is one value); a name that is not
// present counts as absent. A Katz and Plotkin vortex-lattice result also
// hands over its lattice.
struct ResultFields {
    OrderedMap<std::string, Eigen::VectorXd> values;
    std::optional<KatzLattice> lattice;

    ResultFields& set(const std::string& name, Eigen::VectorXd value);
    ResultFields& set(const std::string& name, double value);
};

// The first field among `names` that is present and holds at least one value.
std::optional<Eigen::VectorXd> first_present_field(const ResultFields& result, const std::vector<std::string>& names);

// Names and arrays that are mirrored together with the stations; an absent
// array stays absent.
using MirrorArrays = std::vector<std::pair<std::string, std::optional<Eigen::VectorXd>>>;

// A half-span result (no station below -1e-6) sorted and mirrored onto both
// wings, the root station once; a result that already covers both wings
// unchanged and unsorted.
std::pair<Eigen::VectorXd, MirrorArrays> mirror_to_both_wings(const Eigen::VectorXd& eta, MirrorArrays arrays);

// The overlay of any method's result on the airframe `spec`: stations from
// eta / y_over_semispan, or from y / y_m / stations / y_stations in metres;
// chord from the record or the airframe; circulation, local lift coefficient,
// c*cl (cl * chord when only cl is given) and lift per span, each kept only
// with one value per station; mirrored onto both wings; lattice fields for
// method "vlm". Nothing when the record has fewer than two stations.
std::optional<AnalysisOverlay> build_overlay(const ResultFields& result, const aircraft::AircraftSpec& spec,
                                             const std::string& label, const std::string& method = "lifting_line",
                                             double wake_length_m = 0.0, const std::string& summary = {},
                                             std::vector<std::pair<std::string, std::string>> details = {});

// Builds the overlay on `airframe` and hands it to `callback` when it is
// valid; returns the overlay delivered. Without a callback or an airframe,
// when building fails (any error is swallowed) or when the overlay is not
// valid, nothing is delivered and nothing is returned. An error raised by
// the callback reaches the caller.
OverlayPtr publish_overlay(const OverlayCallback& callback, const aircraft::AircraftSpec* airframe,
                           const ResultFields& result, const std::string& label,
                           const std::string& method = "lifting_line", double wake_length_m = 0.0,
                           const std::string& summary = {},
                           std::vector<std::pair<std::string, std::string>> details = {});

}  // namespace halvane::wing
