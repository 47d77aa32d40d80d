// The STL export of an airframe surface: the panels of the surface-panel mesh
// (quadrilateral_surface without predicates or least area) split into
// triangles along the corner 1 - corner 3 diagonal, in panel order, written
// as a binary STL file, in millimetres by default. Display-only parts are
// left out.
//
// Binary STL, little-endian: 80 zero bytes, the triangle count T (uint32),
// then T records of 50 bytes: facet normal and three vertices (float32 x 3
// each) and an attribute count of 0 (uint16); 84 + 50 T bytes in all. Every
// facet stores its own vertices; the normal is the unit vector of
// (B - A) x (C - A) of the stored corners, computed in double precision.
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <filesystem>
#include <string>

#include "geometry3d/part_mesh.h"

namespace halvane::aircraft {

using TriangleIndices = Eigen::Matrix<std::int64_t, Eigen::Dynamic, 3, Eigen::RowMajor>;

struct TriangulatedSurface {
    MeshVertices vertices;   // the merged surface vertices times the scale
    TriangleIndices faces;   // vertex indices of each facet
    long long panel_count = 0;
};

// The panels are those of quadrilateral_surface of any area above zero. A
// quadrilateral panel gives (a, b, c) and (a, c, d), a panel from a triangle
// list (a, b, c) only; a triangle is kept when it has an area and its
// corners, scaled and rounded to single precision as the file stores them,
// are three points that still enclose an area wound the same way. Corners
// the file holds as one point are one point of the file's surface, so that
// a facet two of whose corners are one closes up between its neighbours. A
// facet whose corners the file holds on one line is left out, and the facet
// across its long edge is cut in two at its middle corner (its two facets
// come in its place, in the order of its panel), so that the file's surface
// is as closed as the panels'. Throws InvalidValue STL_PART_TOO_SMALL where
// it would still be open elsewhere (a part of a thousandth of a millimetre,
// a few points of single precision), and
// "STL の倍率は正の有限の数でなければなりません" for a scale that is not
// finite and positive (nothing would be a true image of the surface), and
// "出力できる四辺形サーフェスがありません" when there is no panel.
inline constexpr const char* STL_PART_TOO_SMALL =
    "部品が小さすぎて、STL の単精度の座標では面が閉じません(翼弦や長さを確かめてください)";
TriangulatedSurface triangulated_surface(const PartMeshMap& parts, double scale = 1000.0);

// The binary STL bytes of the facets, taken unchanged.
std::string binary_stl_bytes(const MeshVertices& vertices, const TriangleIndices& faces);

struct StlExportCounts {
    long long panel_count = 0;
    long long triangle_count = 0;
    long long vertex_count = 0;  // merged surface vertices, unused ones included
};

// Saves the binary STL of the triangulated surface at `path` (created or
// replaced as a whole, common/atomic_file.h). Without any panel, or with a
// scale that is not finite and positive, nothing is written and the
// InvalidValue of triangulated_surface passes on. Throws
// FileNotFound when the folder does not exist, the saving helper's Error when
// the file cannot be written (a file that stood there stays as it was), and
// the saving helper's Error naming the path when the file is missing or empty
// afterwards: every failure names the path and the reason.
StlExportCounts export_stl(const std::filesystem::path& path, const PartMeshMap& parts, double scale = 1000.0);

}  // namespace halvane::aircraft
