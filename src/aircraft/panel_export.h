// The one quadrilateral surface mesh of an airframe, merged from the parts of
// its part mesh map: what the panel-coordinate CSV, the STL export, the panel
// display and the three-dimensional panel methods all work on. Every panel
// remembers the part, face list and position it came from; a triangle
// (a, b, c) becomes the panel (a, b, c, c). Display-only parts (names that
// begin with "pilot_") never enter it.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry3d/part_mesh.h"

namespace halvane::aircraft {

// Where a panel came from: part name, face list ("quad" or "triangle") and
// the face's zero-based position in that list.
struct PanelSource {
    std::string part;
    std::string face_kind;
    long long index = 0;

    bool operator==(const PanelSource&) const = default;
};

// One merged quadrilateral mesh. Made once by quadrilateral_surface and not
// changed afterwards; it owns copies of the vertices.
struct SurfacePanels {
    // For each contributing part, in patch order, the part's whole vertex list.
    Eigen::Matrix<double, Eigen::Dynamic, 3, Eigen::RowMajor> vertices;
    // Corner indices into vertices; a triangle repeats its third corner.
    Eigen::Matrix<std::int64_t, Eigen::Dynamic, 4, Eigen::RowMajor> quads;
    // Patch of each panel: position of its part in patch_names.
    Eigen::Matrix<std::int64_t, Eigen::Dynamic, 1> patch;
    std::vector<std::string> patch_names;
    std::vector<PanelSource> sources;
};

struct PanelProperties {
    Eigen::Vector3d centroid;
    Eigen::Vector3d normal;  // unit length, or zero
    double area = 0.0;
};

// True when the part is for display only (its name begins with "pilot_").
bool is_display_only(std::string_view part_name);

// Centroid, unit normal and area of the panel p0 p1 p2 p3, split along p0-p2.
PanelProperties panel_properties(const std::array<Eigen::Vector3d, 4>& points);

using PartPredicate = std::function<bool(const std::string& part)>;
using FacePredicate =
    std::function<bool(const std::string& part, const std::string& face_kind, int index, std::span<const int> face)>;

// Merges the faces of the parts in map order, quads before triangles within
// a part. A face is left out when a predicate refuses it, when an index is
// out of range, when a corner is not finite or when its area is at most
// least_area (LEAST_PANEL_AREA_M2 for the panel methods, the panel display
// and the CSV; the STL export keeps any face with an area); a part without
// an accepted face leaves no trace. Throws InvalidValue
// "出力できる四辺形サーフェスがありません" when no panel results.
inline constexpr double LEAST_PANEL_AREA_M2 = 1e-12;
SurfacePanels quadrilateral_surface(const PartMeshMap& parts, const PartPredicate& include_part = {},
                                    const FacePredicate& include_face = {},
                                    double least_area = LEAST_PANEL_AREA_M2);

}  // namespace halvane::aircraft
