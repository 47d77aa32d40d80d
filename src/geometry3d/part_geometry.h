// What a 3-D view derives from a part mesh map for drawing and picking:
// smooth vertex normals, the bounds of each part and the centre and size of
// the whole model.
#pragma once

#include <Eigen/Core>
#include <string>
#include <vector>

#include "common/ordered_map.h"
#include "geometry3d/part_mesh.h"

namespace halvane {

// Unit normal of the triangle (a, b, c) by the right-hand rule, (0, 0, 1)
// for a degenerate triangle.
Eigen::Vector3d compute_face_normal(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                    const Eigen::Vector3d& c);

// Smooth vertex normals: every face adds its unit normal (a quad that of its
// first three corners) once to each corner; each vertex takes the normalised
// mean. A face whose first three corners coincide or lie on one line adds
// nothing; a vertex of such faces only takes (0, 0, 1). A vertex in no face
// keeps (0, 0, 0); a mean shorter than 1e-8 is returned as it is.
MeshVertices compute_vertex_normals(const MeshVertices& verts, const std::vector<Quad>& quads,
                                    const std::vector<Tri>& tris);

// Closes the end section of a lofted surface whose ring of n points starts
// at `start` (the upper surface from the leading to the trailing edge, then
// the lower one back on the same chord stations) with n triangles and the
// vertex `centre`, facing the way the ring runs round (its edge i -> i + 1
// runs along a triangle's edge the same way), or the other way with `flip`.
// A fan from the mean of the ring folds over wherever that point does not
// see the whole outline, as on any thin cambered section, so the cap is the
// strip of quads between the upper and lower points of each chord station
// (each convex, as the upper point lies above the lower one), two triangles
// each, except the middle quad, a fan of four about its own mean: the centre
// vertex is set to it. A ring not so laid out (an odd count, fewer than two
// stations) is closed as cap_body_end closes it, the centre first set to the
// ring's mean.
void cap_end_section(Mesh& mesh, int start, int n, int centre, bool flip);

// Closes the plane end ring of a lofted body, n points from `start`, with n
// triangles and the vertex `centre`, facing the way the ring runs round (its
// edge i -> i + 1 runs along a triangle's edge the same way), or the other
// way with `flip` (a triangle (a, b, c) becoming (b, a, c)). The fan from
// `centre` as the caller placed it, (start + i, start + i + 1, centre) for
// each i, is kept where each of its triangles faces that way: it then covers
// the ring once. On a concave or lopsided ring that point may not see the
// whole outline and the fan folds over itself; the centre then moves to the
// centroid of the points that do see it whole, where there are such, for
// the same fan about it. A ring that no point sees whole (a C, a U) and is
// its own mirror image across a line of its plane (its point i that of
// point s - i, modulo n) gets a cover that is its own mirror image: one half
// cut into ears and mirrored, the centre on the line (a line across X, the
// span, preferred, the body's plane of symmetry), each triangle's image with
// the image of its last corner last. Any other such ring is cut into ears,
// the largest of which is split in three about its centroid, the centre, so
// that the cap is still n triangles. A ring without area (a point, a line)
// or of fewer than three points keeps the fan.
void cap_body_end(Mesh& mesh, int start, int n, int centre, bool flip);

// Axis-aligned bounds of one part.
struct PartBounds {
    Eigen::Vector3d min = Eigen::Vector3d::Zero();
    Eigen::Vector3d max = Eigen::Vector3d::Zero();
};

// What a view derives from a part mesh map for drawing and picking.
struct PreparedGeometry {
    Eigen::Vector3d center = Eigen::Vector3d::Zero();
    double model_radius = 1.0;
    OrderedMap<std::string, MeshVertices> normals;
    OrderedMap<std::string, PartBounds> part_bounds;
};

// Centre and half-diagonal (at least 0.001) of the bounding box of all parts,
// and per part its vertex normals and bounds. An empty map gives the centre
// (0, 0, 0) and the radius 1.0.
PreparedGeometry prepare_part_geometry(const PartMeshMap& parts);

}  // namespace halvane
