// Triangle meshes of the lake scene and the drawable part made from one.
//
// Points, normals and colours are computed in double precision and stored in
// single precision as each vertex is appended. A face's normal follows its
// corner order by the right-hand rule. Boxes face out of the solid; beams,
// cones and cylinders are wound facing into it (the viewport lights both
// sides of every triangle and culls none).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ordered_map.h"
#include "flight/scene_config.h"

namespace halvane::lake_scene {

using Vec3f = std::array<float, 3>;
using Tri = std::array<std::uint32_t, 3>;

// The triangles of an H x W vertex grid stored row by row, as index triples
// from 0 passed to emit(a, b, c): first (a, a + W, a + W + 1) for every
// cell, then (a, a + W + 1, a + 1) for every cell, a the cell's first corner.
template <typename Emit>
void for_each_grid_triangle(int H, int W, Emit&& emit) {
    const auto uW = static_cast<std::uint32_t>(W);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i + 1 < H; ++i) {
            for (int j = 0; j + 1 < W; ++j) {
                const std::uint32_t a = static_cast<std::uint32_t>(i) * uW + static_cast<std::uint32_t>(j);
                if (pass == 0) emit(a, a + uW, a + uW + 1);
                else emit(a, a + uW + 1, a + 1);
            }
        }
    }
}

// How add_mesh places a copy: scaled by `scale`, turned by `yaw_deg` about
// +Y (positive turns +X toward -Z), then moved by `translate`. Colours are
// multiplied by `color_scale` and clamped to 0..1, then blended toward
// HORIZON_COLOR by `haze` (clamped to 0..1) when haze > 0.
struct MeshPlacement {
    Vec3 translate{0.0, 0.0, 0.0};
    double scale = 1.0;
    double yaw_deg = 0.0;
    std::optional<Vec3> color_scale;
    double haze = 0.0;
};

class Mesh {
public:
    // Public so that a builder may rewrite positions and normals in place
    // before the mesh becomes a part.
    std::vector<Vec3f> verts;
    std::vector<Vec3f> norms;
    std::vector<Vec3f> cols;
    std::vector<Tri> tris;

    Mesh() = default;

    std::size_t vertex_count() const { return verts.size(); }
    std::size_t triangle_count() const { return tris.size(); }

    void add_tri(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& color,
                 const std::optional<Vec3>& normal = std::nullopt);
    // Two triangles (p0, p1, p2), (p0, p2, p3); the normal comes from the first three corners.
    void add_quad(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& color,
                  const std::optional<Vec3>& normal = std::nullopt);
    // A fan from the first point; needs three points unless a normal is given.
    void add_polygon(const std::vector<Vec3>& pts, const Vec3& color, const std::optional<Vec3>& normal = std::nullopt);
    // Axis-aligned box of full extents `size` about `center`.
    void add_box(const Vec3& center, const Vec3& size, const Vec3& color,
                 const std::optional<Vec3>& top_color = std::nullopt);
    // Closed bar of w x h section from p0 to p1, facing outward; nothing when
    // shorter than 1e-9 m.
    void add_beam(const Vec3& p0, const Vec3& p1, double w, double h, const Vec3& color);
    // Upright cone with its base (base in 0.6 x color), facing outward; sides >= 3.
    void add_cone(const Vec3& base_center, double radius, double height, const Vec3& color, int sides = 10);
    // Upright cylinder with a top cap and no bottom cap (it always stands on
    // something), facing outward; sides >= 3.
    void add_cylinder(const Vec3& base_center, double radius, double height, const Vec3& color, int sides = 8);
    // Smooth-shaded H x W grid; P, N, C hold H*W entries row by row.
    void add_grid(int H, int W, const std::vector<Vec3>& P, const std::vector<Vec3>& N, const std::vector<Vec3>& C);
    // Vertices with their own normals and one colour; quads (as two
    // triangles each) first, then triangles, indices from 0 into `verts`.
    void add_indexed(const std::vector<Vec3>& verts, const std::vector<Vec3>& norms, const Vec3& color,
                     const std::vector<std::array<int, 4>>& quads = {},
                     const std::vector<std::array<int, 3>>& tris = {});
    // A transformed copy of `other` (which must have vertices); `other` is not changed.
    void add_mesh(const Mesh& other, const MeshPlacement& placement = {});

    // The four contiguous arrays of a part.
    struct Arrays {
        std::vector<float> verts;  // n x 3
        std::vector<float> norms;  // n x 3
        std::vector<float> cols;   // n x 3
        std::vector<std::uint32_t> indices;  // 3 per triangle
    };
    Arrays arrays() const;

private:
    friend struct MeshTestAccess;

    // Appends one vertex; returns its index.
    std::uint32_t _push(const Vec3& p, const Vec3& n, const Vec3& c);
    // Unit normal of the triangle, (0, 1, 0) when it is degenerate.
    static Vec3 _face_normal(const Vec3& p0, const Vec3& p1, const Vec3& p2);
};

// The drawable unit: a named snapshot of a mesh's arrays. The arrays are
// fixed once made; the viewport replaces whole parts, it never edits them.
struct Part {
    std::string name;
    std::string label;
    std::vector<float> verts;
    std::vector<float> norms;
    std::vector<float> cols;
    std::vector<std::uint32_t> indices;
    bool visible = true;
    // A height field (the terrain grid), set by its builder: wound clockwise
    // seen from above, the side every camera sees, so the view culls the
    // faces OpenGL takes for front faces (its undersides), which hides
    // nothing and spares the rasteriser the slopes turned away behind every
    // rise; it needs no closed_outward flags.
    bool height_field = false;
    // Per triangle, whether closed_outward_triangles finds it on a closed
    // piece wound outward (the view culls those back faces); worked out by
    // SceneBuildWorker off the frame thread for every part but a height
    // field, else empty.
    std::vector<bool> closed_outward;

    Part() = default;
    // The label is the name when it is empty.
    Part(std::string name, const Mesh& mesh, std::string label = {});

    std::size_t n_tris() const { return indices.size() / 3; }
    std::size_t n_verts() const { return verts.size() / 3; }

    bool operator==(const Part&) const = default;
};

// Which of a part's triangles lie on a closed surface wound counter-
// clockwise seen from outside: a piece whose every edge (vertices joined
// by position) is met by exactly one other triangle running it the other
// way, and whose enclosed volume is positive. The view culls those
// triangles' back faces, which no camera outside the piece can see; open
// pieces (the two-sided boards and roofs), pieces wound the other way or
// inconsistently are drawn whole.
inline constexpr double MIN_CLOSED_VOLUME_M3 = 1e-6;
std::vector<bool> closed_outward_triangles(const Part& part);

// Parts by name in drawing order.
using PartMap = OrderedMap<std::string, Part>;

}  // namespace halvane::lake_scene
