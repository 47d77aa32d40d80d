#include "flight/sim_aircraft_parts.h"

#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "common/number_text.h"
#include "geometry3d/part_geometry.h"

namespace halvane::flight {

std::pair<lake_scene::Part, std::optional<lake_scene::Part>> build_aircraft_parts(
    const aircraft::AircraftSpec& airframe, const geometry::PropellerSpec* prop_spec) {
    const PartMeshMap parts = aircraft::build_aircraft(airframe, prop_spec);
    lake_scene::Mesh body, propeller;
    for (const auto& [name, part] : parts) {
        const MeshVertices normals = compute_vertex_normals(part.vertices, part.quads, part.tris);
        std::vector<lake_scene::Vec3> verts, norms;
        verts.reserve(static_cast<std::size_t>(part.vertices.rows()));
        norms.reserve(verts.capacity());
        for (Eigen::Index i = 0; i < part.vertices.rows(); ++i) {
            verts.emplace_back(part.vertices.row(i).transpose());
            norms.emplace_back(normals.row(i).transpose());
        }
        lake_scene::Mesh& mesh = name.starts_with("prop_") ? propeller : body;
        mesh.add_indexed(verts, norms, lake_scene::Vec3(part.color[0], part.color[1], part.color[2]), part.quads, part.tris);
    }
    lake_scene::Part body_part("glider", body,
                               "機体 (" + airframe.label + " 翼幅 " + format_fixed(airframe.span_m, 1) + " m)");
    std::optional<lake_scene::Part> prop_part;
    if (propeller.vertex_count() > 0) {
        prop_part.emplace("propeller", propeller, "プロペラ (φ" + format_fixed(airframe.prop_diameter_m, 1) + " m)");
    }
    return {std::move(body_part), std::move(prop_part)};
}

}  // namespace halvane::flight
