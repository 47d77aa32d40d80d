#include "geometry3d/part_geometry.h"

#include <Eigen/Geometry>
#include <algorithm>
#include <limits>

namespace halvane {

Eigen::Vector3d compute_face_normal(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c) {
    const Eigen::Vector3d n = (b - a).cross(c - a);
    const double length = n.norm();
    if (length < 1e-10) return Eigen::Vector3d(0.0, 0.0, 1.0);
    return n / length;
}

MeshVertices compute_vertex_normals(const MeshVertices& verts, const std::vector<Quad>& quads,
                                    const std::vector<Tri>& tris) {
    const Eigen::Index n = verts.rows();
    MeshVertices sums = MeshVertices::Zero(n, 3);
    Eigen::VectorXd counts = Eigen::VectorXd::Zero(n);
    auto corner = [&](int i) -> Eigen::Vector3d { return verts.row(i).transpose(); };
    // Quads then triangles; a face's normal is that of its first three corners.
    auto add_faces = [&](const auto& faces) {
        for (const auto& face : faces) {
            const Eigen::Vector3d normal = compute_face_normal(corner(face[0]), corner(face[1]), corner(face[2]));
            for (int i : face) {
                sums.row(i) += normal.transpose();
                counts[i] += 1.0;
            }
        }
    };
    add_faces(quads);
    add_faces(tris);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double count = counts[i] == 0.0 ? 1.0 : counts[i];
        Eigen::RowVector3d mean = sums.row(i) / count;
        double length = mean.norm();
        if (length < 1e-8) length = 1.0;
        sums.row(i) = mean / length;
    }
    return sums;
}

PreparedGeometry prepare_part_geometry(const PartMeshMap& parts) {
    PreparedGeometry out;
    Eigen::Vector3d mins = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());
    Eigen::Vector3d maxs = -mins;
    bool any = false;
    for (const auto& [name, part] : parts) {
        PartBounds bounds;
        if (part.vertices.rows() > 0) {
            bounds.min = part.vertices.colwise().minCoeff().transpose();
            bounds.max = part.vertices.colwise().maxCoeff().transpose();
            mins = mins.cwiseMin(bounds.min);
            maxs = maxs.cwiseMax(bounds.max);
            any = true;
        }
        out.normals.insert_or_assign(name, compute_vertex_normals(part.vertices, part.quads, part.tris));
        out.part_bounds.insert_or_assign(name, bounds);
    }
    if (any) {
        out.center = (mins + maxs) / 2.0;
        out.model_radius = std::max((maxs - mins).norm() / 2.0, 0.001);
    }
    return out;
}

}  // namespace halvane
