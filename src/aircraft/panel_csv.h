// The panel-coordinate CSV of an airframe surface: one record per panel of
// the surface-panel mesh (quadrilateral_surface of the part mesh map, built
// without predicates), in the same order, with its part, source face, four
// corners, centroid, unit normal and area in metres, in the axes of the part
// mesh map (X span, Y up, Z aft). Display-only parts are left out.
//
// File: UTF-8 with byte-order mark, CR LF records, the 23 column names of
// PANEL_CSV_HEADER first; reals in the "%.9g" form (common/csv.h).
#pragma once

#include <Eigen/Core>
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/csv.h"
#include "geometry3d/part_mesh.h"

namespace halvane::aircraft {

inline constexpr std::array<std::string_view, 23> PANEL_CSV_HEADER{
    "panel_id",     "part",         "source_face",  "source_vertex_count",
    "x1_m",         "y1_m",         "z1_m",         "x2_m",
    "y2_m",         "z2_m",         "x3_m",         "y3_m",
    "z3_m",         "x4_m",         "y4_m",         "z4_m",
    "centroid_x_m", "centroid_y_m", "centroid_z_m", "normal_x",
    "normal_y",     "normal_z",     "area_m2"};

// One data record: panel k of the surface-panel mesh has panel_id k + 1.
struct PanelRow {
    long long panel_id = 0;
    std::string part;
    std::string source_face;  // "quad" or "triangle_as_quad"
    int source_vertex_count = 4;  // 4, or 3 for a triangle (its corner 4 repeats corner 3)
    std::array<Eigen::Vector3d, 4> corners;
    Eigen::Vector3d centroid = Eigen::Vector3d::Zero();
    Eigen::Vector3d normal = Eigen::Vector3d::Zero();  // unit, or zero
    double area = 0.0;

    // The 23 values in header order.
    std::vector<CsvValue> values() const;
};

// Hands the rows to `sink` one at a time, in panel order. A map without any
// panel gives no row.
void panel_rows(const PartMeshMap& parts, const std::function<void(const PanelRow&)>& sink);

// Saves the panel CSV at `path` (created or replaced as a whole; its folder
// must exist) and returns the number of panel records. Without any panel
// InvalidValue "出力できる表面パネルがありません" is thrown and nothing is
// saved. A write failure passes on; in both cases a file that stood at
// `path` stays as it was.
long long export_panel_csv(const std::filesystem::path& path, const PartMeshMap& parts);

}  // namespace halvane::aircraft
