// Geometry of the SUSCAP subsonic panel method: the body panel set, the
// trailing wake sheets, the computational model, the wind axes and the
// Prandtl-Glauert transformation of a model into the computational space.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvane::suscap {

using Index = Eigen::Index;
using Vec3 = Eigen::Vector3d;
using Mat3 = Eigen::Matrix3d;
using Eigen::VectorXd;
// Rows of three doubles: points and vectors.
using Points = Eigen::Matrix<double, Eigen::Dynamic, 3, Eigen::RowMajor>;
// The four node indices of each panel.
using Quads = Eigen::Matrix<std::int64_t, Eigen::Dynamic, 4, Eigen::RowMajor>;
// Corner coordinates of quadrilaterals: columns 3k, 3k+1, 3k+2 are x, y, z of corner k.
using Corners = Eigen::Matrix<double, Eigen::Dynamic, 12, Eigen::RowMajor>;
// One value per panel corner.
using CornerValues = Eigen::Matrix<double, Eigen::Dynamic, 4, Eigen::RowMajor>;
using IndexArray = Eigen::Matrix<std::int64_t, Eigen::Dynamic, 1>;

// Row i of a point array.
inline Vec3 row3(const Points& p, Index i) { return Vec3(p(i, 0), p(i, 1), p(i, 2)); }

// Where the segment a + s·d, 0 ≤ s ≤ s_max, meets the triangle (v0, v0 + e1,
// v0 + e2) (Möller–Trumbore): its s, or nothing.
inline std::optional<double> segment_triangle_hit(const Vec3& a, const Vec3& d, double s_max, const Vec3& v0,
                                                  const Vec3& e1, const Vec3& e2) {
    const Vec3 p = d.cross(e2);
    const double det = e1.dot(p);
    if (std::fabs(det) <= 1e-14) return std::nullopt;
    const Vec3 q = a - v0;
    const double u = q.dot(p) / det;
    if (u < 0.0 || u > 1.0) return std::nullopt;
    const Vec3 r = q.cross(e1);
    const double v = d.dot(r) / det;
    if (v < 0.0 || u + v > 1.0) return std::nullopt;
    const double s = e2.dot(r) / det;
    if (s < 0.0 || s > s_max) return std::nullopt;
    return s;
}

// Dot and cross products and length, each sum taken in the order x, y, z.
inline double dot3(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 cross3(const Vec3& a, const Vec3& b) {
    return Vec3(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}
inline double norm3(const Vec3& a) { return std::sqrt(dot3(a, a)); }

// Corner k of row p of a corner array.
inline Vec3 corner_of(const Corners& corners, Index p, int k) {
    return Vec3(corners(p, 3 * k), corners(p, 3 * k + 1), corners(p, 3 * k + 2));
}

// cos 55°: neighbours whose normals are turned further lie across an edge.
// Not a round angle, so that no regular polygon's step (45°, 60°) sits on
// it and mirrored panels fall on the same side of it.
inline constexpr double EDGE_COSINE = 0.573576436351046;

// The panels of a surface as the surface-gradient fit reads them, one row
// per panel: its centre, two orthogonal unit axes in its plane and its unit
// normal.
struct GradientFrames {
    const Points& centre;
    const Points& l;
    const Points& m;
    const Points& normal;
};

// The midpoint of the edge panels i and j share, or nothing.
using SharedEdgeMidpoint = std::function<std::optional<Vec3>(Index i, Index j)>;

// The midpoint of the edge two quadrilaterals share, from their corners in
// order round each and their centres: a side of both (ends within
// `tolerance` of each other), or nothing. Two corners in common need not be
// a side: where a section of no thickness closes a tip, the upper and the
// lower panel beside it meet along the leading edge and along the tip's
// edge, three corners, and two of them may span a panel's diagonal, whose
// midpoint is all but its centre (a surface speed of 23 U there). Of two
// shared sides the one of the shorter path between the centres is the edge
// the surface runs over.
std::optional<Vec3> shared_side_midpoint(const std::array<Vec3, 4>& a, const std::array<Vec3, 4>& b,
                                         const Vec3& centre_a, const Vec3& centre_b, double tolerance);

// The gradient along the surface of a value given at the panel centres (a
// potential or a doublet strength), one vector per panel in its own plane:
// the differences to the panels of its stencil fitted by least squares, each
// weighted by the inverse of its offset. The offset to a neighbour across an
// edge (normals turned by more than 55°) is the path along the surface:
// centre → midpoint of the shared edge → the neighbour's centre, taken in
// the direction of the edge midpoint in the panel's plane. A panel with
// fewer than `fewest` stencil panels has no gradient (zero); offsets within
// about 6° of one line (a single neighbour among them) fix only the
// gradient along that line.
Points fitted_surface_gradient(const GradientFrames& frames, const std::vector<IndexArray>& stencils,
                               const SharedEdgeMidpoint& shared_edge, const VectorXd& value, Index fewest = 2);

// The apex of a body closed by a fan of triangles (six or more panels of one
// patch meet at a corner and every one of them is a triangle): for each
// triangle of the fan, the fan and the next two rings of panels; for each
// panel of the first ring, the fan and the next three rings; empty for every
// other panel. A fan whose rings turn more than 60° from one of its
// triangles keeps nothing (a pointed nose), and its first ring nothing when
// the third ring does. Panels of (nearly) no area for their size belong to
// no fan and no ring. Shared corners are the same coordinates.
std::vector<IndexArray> apex_fan_stencils(const Corners& corners, const Points& normal, const VectorXd& area,
                                          const IndexArray& patch);

// On a fan of triangles the potential the panels carry sits a little off the
// smooth trend of the rings beyond (about 1 % of its value, half that at
// twice the stations), and a gradient differenced over the short offsets to
// the fan reads that step as a speed that converges at first order. Each
// panel with a wide stencil (apex_fan_stencils) takes instead the gradient at
// its centre of a quadratic fitted by least squares over that stencil, in its
// own plane; the rest keep theirs.
void refit_on_apex_fans(const GradientFrames& frames, const std::vector<IndexArray>& wide, const VectorXd& value,
                        Points& gradient);

// Empties every wide stencil (apex_fan_stencils) two of whose panels are
// neighbours on the surface (`whole`: each panel's neighbours before any
// link was cut) without that link in `kept` (each panel's stencil with the
// cut links gone): a wake sheet, a trailing edge or another part crosses
// the fan there, and a fit over the whole stencil would read the jump in the
// value across it as a surface speed. Its panel keeps its own stencil.
void drop_fans_across_cuts(std::vector<IndexArray>& wide, const std::vector<IndexArray>& whole,
                           const std::vector<IndexArray>& kept);

// Reads a flat sequence of 3·M numbers as M points; fails when the count is
// not a multiple of three.
Points as_points(const std::vector<double>& flat);

// A dense (d0, d1, 3) array of doubles, row-major: the node coordinates of the
// filaments of a wake, filament by filament and station by station.
class Lines {
public:
    Lines() = default;
    Lines(Index n_lines, Index n_nodes);

    Index n_lines() const { return n_lines_; }
    Index n_nodes() const { return n_nodes_; }
    double& operator()(Index i, Index j, int c) { return data_[static_cast<size_t>((i * n_nodes_ + j) * 3 + c)]; }
    double operator()(Index i, Index j, int c) const {
        return data_[static_cast<size_t>((i * n_nodes_ + j) * 3 + c)];
    }
    Vec3 node(Index i, Index j) const { return Vec3((*this)(i, j, 0), (*this)(i, j, 1), (*this)(i, j, 2)); }
    void set_node(Index i, Index j, const Vec3& p) {
        for (int c = 0; c < 3; ++c) (*this)(i, j, c) = p[c];
    }
    bool operator==(const Lines& other) const = default;

private:
    Index n_lines_ = 0;
    Index n_nodes_ = 0;
    std::vector<double> data_;
};

// The body surface: quadrilateral panels (a triangle repeats its last node,
// [a, b, c, c]) on shared nodes, corners counter-clockwise seen from outside,
// grouped into named patches. Everything derived from the geometry is
// computed once on construction; the panel's centroid is its collocation
// point.
class PanelSet {
public:
    // Without `patch` every panel is in patch 0; without names (or with an
    // empty list) the single name is "body". A node index outside the node
    // array is refused.
    PanelSet(Points nodes, Quads quads, std::optional<IndexArray> patch = std::nullopt,
             std::vector<std::string> patch_names = {});

    const Points& nodes() const { return nodes_; }
    const Quads& quads() const { return quads_; }
    Index n() const { return n_; }
    const IndexArray& patch() const { return patch_; }
    const std::vector<std::string>& patch_names() const { return patch_names_; }
    const Corners& corners() const { return corners_; }
    const Points& centroid() const { return centroid_; }
    const VectorXd& area() const { return area_; }
    const Points& normal() const { return normal_; }
    const Points& lvec() const { return lvec_; }
    const Points& mvec() const { return mvec_; }
    const CornerValues& xl() const { return xl_; }
    const CornerValues& yl() const { return yl_; }
    const Corners& flat_corners() const { return flat_corners_; }

    // Neighbour panels of every panel (ascending indices): the panels across
    // its sides, or its whole node ring when it has fewer than three side
    // neighbours. Computed on first use and kept.
    const std::vector<IndexArray>& neighbors() const;

    // A new set whose every node x becomes scale ⊙ (R x).
    PanelSet transformed(const Vec3& scale = Vec3::Ones(), const std::optional<Mat3>& R = std::nullopt) const;

    // Position of the first patch called `name`; fails for an unknown name.
    Index patch_index(const std::string& name) const;
    // True for the panels of patch `name`.
    std::vector<bool> mask(const std::string& name) const;

    // One item of a join: a set, optionally under a name of its own.
    struct Part {
        std::optional<std::string> name;
        const PanelSet* set;
    };
    // Joins several sets into a new one without welding their nodes. A named
    // item with one patch contributes that name; with several patches each
    // becomes "name.patch"; an unnamed item keeps its own patch names.
    static PanelSet merge(const std::vector<Part>& parts);

private:
    void build();

    Points nodes_;
    Quads quads_;
    Index n_ = 0;
    IndexArray patch_;
    std::vector<std::string> patch_names_;
    Corners corners_;
    Points centroid_;
    VectorXd area_;
    Points normal_;
    Points lvec_;
    Points mvec_;
    CornerValues xl_;
    CornerValues yl_;
    Corners flat_corners_;
    mutable std::optional<std::vector<IndexArray>> neighbors_;
};

// One trailing vortex sheet: L filaments of S+1 nodes leaving the trailing
// edge (station 0). Strip i lies between filaments i and i+1 and carries the
// doublet strength sign[i]·(φ[upper[i]] − φ[lower[i]]).
struct Wake {
    Lines lines;
    IndexArray upper;
    IndexArray lower;
    VectorXd sign;
    std::string name = "wake";

    // Without `sign` every strip gets +1.
    Wake(Lines lines, IndexArray upper, IndexArray lower, std::optional<VectorXd> sign = std::nullopt,
         std::string name = "wake");

    Index n_lines() const { return lines.n_lines(); }
    // Segments per filament (nodes minus one).
    Index n_stations() const { return lines.n_nodes() - 1; }
    Index n_strips() const { return upper.size(); }

    // The wake panels strip by strip, downstream within a strip, and the strip
    // number of each.
    std::pair<Corners, IndexArray> quads() const;

    // Sets every strip's sign from its first wake panel's normal against the
    // normal of its upper trailing-edge panel; returns the wake itself.
    Wake& orient_to(const PanelSet& surface);

    // A new, independent wake with every node p mapped to scale ⊙ (R p).
    Wake scaled(const Vec3& scale = Vec3::Ones(), const std::optional<Mat3>& R = std::nullopt) const;
};

// Two panels of a surface that lie on one another: both of positive area,
// their collocation points closer than COINCIDENT_FRACTION of the larger of
// their diameters (the largest distance between two of a panel's corners).
// So lie the two faces of a wing of no thickness and a panel given twice.
// The internal condition of the panel methods has no interior between such
// faces: the potential jump across them is left undetermined, and a solve
// that happens to succeed returns loads that belong to no flow. The kernels
// take a point within about 1e-13 of a panel's size from its plane as in it;
// on the default glider's wing the closest faces (the trailing-edge panels
// at the tip) lie 0.0075 t of a diameter apart: at t = 1e-10 (7.5e-13)
// SUSCAP gave CL 0.12 and at t = 0 CL 0.000, its LU content, against
// 0.574 at t = 1e-4 and at t = 1e-8 (4e-11 on the finer loft), which both
// methods still solve as at 1e-4.
inline constexpr double COINCIDENT_FRACTION = 1e-11;
struct CoincidentPair {
    Index first = 0;
    Index second = 0;
};
// The first such pair (first < second, the lowest first), or nothing; `centres`
// and `area` one row per panel of `corners`.
std::optional<CoincidentPair> coincident_panels(const Corners& corners, const Points& centres, const VectorXd& area);

// The refusal of a surface with such a pair, naming both panels.
std::string coincident_panels_message(const CoincidentPair& pair);

// The computational model: the body surface, its wakes and the reference
// quantities of the coefficients.
struct Model {
    PanelSet surface;
    std::vector<Wake> wakes;
    double s_ref = 1.0;
    double l_ref = 1.0;
    double b_ref = 1.0;
    Vec3 x_ref = Vec3::Zero();
    std::string name = "model";
    // Further panel pairs across which the potential jumps.
    std::vector<std::pair<std::int64_t, std::int64_t>> cut_pairs;
    // Those of cut_pairs that are cut only because the wakes as given pass
    // between the two panels. Once the solver has moved the wakes it cuts
    // against the moved sheets in their place.
    std::vector<std::pair<std::int64_t, std::int64_t>> wake_cut_pairs;

    explicit Model(PanelSet surface, std::vector<Wake> wakes = {}, double s_ref = 1.0, double l_ref = 1.0,
                   double b_ref = 1.0, std::optional<Vec3> x_ref = std::nullopt, std::string name = "model",
                   std::vector<std::pair<std::int64_t, std::int64_t>> cut_pairs = {});

    Index n_panels() const { return surface.n(); }
    Index n_wake_panels() const;
    // Five lines: name, body and wake panel counts, patches, reference values.
    std::string summary() const;
};

// Rotation from body axes to wind axes (rows: the wind axes in body axes).
Mat3 wind_axes_rotation(double alpha_deg, double sideslip_deg);

// The computational model of a free stream. Without a positive Mach number
// `transformed` is empty: the caller's own model is the computational model,
// β = 1 and there is no rotation.
struct ComputationalModel {
    std::optional<Model> transformed;
    double beta = 1.0;
    std::optional<Mat3> R;
};

// Rotates the model into wind axes and stretches x by 1/β, β = √(1 − M²).
// Fails for M ≥ 1 with "Prandtl-Glauert 変換は M_inf < 1 でのみ有効".
ComputationalModel prandtl_glauert(const Model& model, std::optional<double> mach, double alpha_deg = 0.0,
                                   double sideslip_deg = 0.0);

}  // namespace halvane::suscap
