// A part mesh made from listed points and faces, for the export tests.
#pragma once

#include <Eigen/Core>
#include <utility>
#include <vector>

#include "geometry3d/part_mesh.h"

namespace halvane::testing {

inline PartMesh part_of(const std::vector<Eigen::Vector3d>& points, std::vector<Quad> quads,
                        std::vector<Tri> tris = {}) {
    PartMesh part;
    part.vertices.resize(static_cast<Eigen::Index>(points.size()), 3);
    for (size_t i = 0; i < points.size(); ++i) part.vertices.row(static_cast<Eigen::Index>(i)) = points[i].transpose();
    part.quads = std::move(quads);
    part.tris = std::move(tris);
    return part;
}

}  // namespace halvane::testing
