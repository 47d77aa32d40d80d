#include "aircraft/panel_csv.h"

#include <optional>

#include "aircraft/panel_export.h"
#include "common/errors.h"

namespace halvane::aircraft {

std::vector<CsvValue> PanelRow::values() const {
    std::vector<CsvValue> out;
    out.reserve(PANEL_CSV_HEADER.size());
    out.emplace_back(panel_id);
    out.emplace_back(part);
    out.emplace_back(source_face);
    out.emplace_back(static_cast<long long>(source_vertex_count));
    for (const Eigen::Vector3d& corner : corners) {
        for (int axis = 0; axis < 3; ++axis) out.emplace_back(corner[axis]);
    }
    for (int axis = 0; axis < 3; ++axis) out.emplace_back(centroid[axis]);
    for (int axis = 0; axis < 3; ++axis) out.emplace_back(normal[axis]);
    out.emplace_back(area);
    return out;
}

void panel_rows(const PartMeshMap& parts, const std::function<void(const PanelRow&)>& sink) {
    // The rows are the panels of the one surface mesh, so that row k always
    // describes panel k - 1 of the mesh the panel methods and the STL use.
    std::optional<SurfacePanels> surface;
    try {
        surface = quadrilateral_surface(parts);
    } catch (const InvalidValue&) {
        return;  // no panel at all
    }
    PanelRow row;
    for (Eigen::Index k = 0; k < surface->quads.rows(); ++k) {
        const PanelSource& source = surface->sources[static_cast<size_t>(k)];
        const bool triangle = source.face_kind == "triangle";
        row.panel_id = k + 1;
        row.part = source.part;
        row.source_face = triangle ? "triangle_as_quad" : "quad";
        row.source_vertex_count = triangle ? 3 : 4;
        for (int c = 0; c < 4; ++c) row.corners[c] = surface->vertices.row(surface->quads(k, c)).transpose();
        const PanelProperties properties = panel_properties(row.corners);
        row.centroid = properties.centroid;
        row.normal = properties.normal;
        row.area = properties.area;
        sink(row);
    }
}

long long export_panel_csv(const std::filesystem::path& path, const PartMeshMap& parts) {
    CsvWriter writer(path);
    writer.write_record(std::vector<std::string>(PANEL_CSV_HEADER.begin(), PANEL_CSV_HEADER.end()));
    long long count = 0;
    panel_rows(parts, [&](const PanelRow& row) {
        writer.write_values(row.values());
        ++count;
    });
    // Without a panel nothing is saved: a file that stood at the path stays
    // as it was.
    if (count == 0) throw InvalidValue("出力できる表面パネルがありません");
    writer.close();
    return count;
}

}  // namespace halvane::aircraft
