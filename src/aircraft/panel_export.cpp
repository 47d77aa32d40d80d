#include "aircraft/panel_export.h"

#include <cmath>

#include "common/errors.h"
#include "common/numeric.h"

namespace halvane::aircraft {

bool is_display_only(std::string_view part_name) { return part_name.starts_with("pilot_"); }

PanelProperties panel_properties(const std::array<Eigen::Vector3d, 4>& p) {
    const Eigen::Vector3d cross1 = (p[1] - p[0]).cross(p[2] - p[0]);
    const Eigen::Vector3d cross2 = (p[2] - p[0]).cross(p[3] - p[0]);
    const Eigen::Vector3d normal_sum = cross1 + cross2;
    const double magnitude = normal_sum.norm();
    PanelProperties out;
    out.normal = magnitude > 1e-15 ? Eigen::Vector3d(normal_sum / magnitude) : Eigen::Vector3d::Zero();
    out.area = 0.5 * (cross1.norm() + cross2.norm());
    const bool padded = isclose(p[2].x(), p[3].x()) && isclose(p[2].y(), p[3].y()) && isclose(p[2].z(), p[3].z());
    out.centroid = padded ? Eigen::Vector3d((p[0] + p[1] + p[2]) / 3.0) : Eigen::Vector3d((p[0] + p[1] + p[2] + p[3]) / 4.0);
    return out;
}

SurfacePanels quadrilateral_surface(const PartMeshMap& parts, const PartPredicate& include_part,
                                    const FacePredicate& include_face, double least_area) {
    std::vector<const MeshVertices*> vertex_blocks;
    std::vector<std::array<std::int64_t, 4>> quads_out;
    std::vector<std::int64_t> patch_out;
    SurfacePanels out;
    std::int64_t vertex_offset = 0;

    for (const auto& [name, part] : parts) {
        if (is_display_only(name)) continue;
        if (include_part && !include_part(name)) continue;
        const MeshVertices& vertices = part.vertices;
        if (vertices.rows() < 1) continue;
        const auto patch_id = static_cast<std::int64_t>(out.patch_names.size());
        const int n_vertices = static_cast<int>(vertices.rows());
        int accepted = 0;

        auto take = [&](const std::string& kind, int index, std::span<const int> face) {
            if (include_face && !include_face(name, kind, index, face)) return;
            if (face.size() != 3 && face.size() != 4) return;
            std::array<int, 4> idx{};
            for (size_t k = 0; k < face.size(); ++k) {
                if (face[k] < 0 || face[k] >= n_vertices) return;
                idx[k] = face[k];
            }
            if (face.size() == 3) idx[3] = idx[2];
            std::array<Eigen::Vector3d, 4> points;
            for (size_t k = 0; k < 4; ++k) {
                points[k] = vertices.row(idx[k]).transpose();
                if (!points[k].allFinite()) return;
            }
            if (!(panel_properties(points).area > least_area)) return;
            quads_out.push_back({idx[0] + vertex_offset, idx[1] + vertex_offset, idx[2] + vertex_offset,
                                 idx[3] + vertex_offset});
            patch_out.push_back(patch_id);
            out.sources.push_back({name, kind, index});
            ++accepted;
        };
        for (size_t i = 0; i < part.quads.size(); ++i) take("quad", static_cast<int>(i), part.quads[i]);
        for (size_t i = 0; i < part.tris.size(); ++i) take("triangle", static_cast<int>(i), part.tris[i]);

        if (accepted > 0) {
            vertex_blocks.push_back(&vertices);
            out.patch_names.push_back(name);
            vertex_offset += vertices.rows();
        }
    }
    if (quads_out.empty()) throw InvalidValue("出力できる四辺形サーフェスがありません");

    out.vertices.resize(vertex_offset, 3);
    Eigen::Index row = 0;
    for (const MeshVertices* block : vertex_blocks) {
        out.vertices.middleRows(row, block->rows()) = *block;
        row += block->rows();
    }
    const auto q = static_cast<Eigen::Index>(quads_out.size());
    out.quads.resize(q, 4);
    out.patch.resize(q);
    for (Eigen::Index i = 0; i < q; ++i) {
        for (int k = 0; k < 4; ++k) out.quads(i, k) = quads_out[static_cast<size_t>(i)][static_cast<size_t>(k)];
        out.patch(i) = patch_out[static_cast<size_t>(i)];
    }
    return out;
}

}  // namespace halvane::aircraft
