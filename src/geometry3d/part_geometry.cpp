#include "geometry3d/part_geometry.h"

#include <Eigen/Geometry>
#include <algorithm>
#include <limits>
#include <vector>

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
    std::vector<bool> in_degenerate(static_cast<size_t>(n), false);
    auto corner = [&](int i) -> Eigen::Vector3d { return verts.row(i).transpose(); };
    // Quads then triangles; a face's normal is that of its first three
    // corners. A face whose first three corners coincide or lie on one line
    // has no direction of its own and adds nothing: its stand-in (0, 0, 1)
    // would pull its corners' normals towards +Z, as the zero-width strip
    // that closes a blade's section loop at the leading edge did (on the
    // blade turned by 180° the leading edge's normals stood 109° off the
    // outward direction). The test is relative to the edges, so the faces
    // of a small part keep their own normals. A vertex of such faces only
    // takes (0, 0, 1).
    auto add_faces = [&](const auto& faces) {
        for (const auto& face : faces) {
            const Eigen::Vector3d a = corner(face[0]);
            const Eigen::Vector3d ab = corner(face[1]) - a;
            const Eigen::Vector3d ac = corner(face[2]) - a;
            const Eigen::Vector3d cross = ab.cross(ac);
            const double length = cross.norm();
            if (!(length > 1e-12 * ab.norm() * ac.norm())) {
                for (int i : face) in_degenerate[static_cast<size_t>(i)] = true;
                continue;
            }
            const Eigen::Vector3d normal = cross / length;
            for (int i : face) {
                sums.row(i) += normal.transpose();
                counts[i] += 1.0;
            }
        }
    };
    add_faces(quads);
    add_faces(tris);
    for (Eigen::Index i = 0; i < n; ++i) {
        if (counts[i] == 0.0 && in_degenerate[static_cast<size_t>(i)]) {
            sums.row(i) << 0.0, 0.0, 1.0;
            continue;
        }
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

void cap_end_section(Mesh& mesh, int start, int n, int centre, bool flip) {
    auto add = [&](int a, int b, int c) { mesh.tris.push_back(flip ? Tri{b, a, c} : Tri{a, b, c}); };
    const int half = n / 2;
    if (n % 2 != 0 || half < 2) {
        mesh.vertices.row(centre) = mesh.vertices.middleRows(start, n).colwise().mean();
        for (int i = 0; i < n; ++i) add(start + i, start + (i + 1) % n, centre);
        return;
    }
    const int middle = (half - 1) / 2;
    for (int k = 0; k + 1 < half; ++k) {
        // Upper points k, k + 1 and the lower points on their stations.
        const int u0 = start + k, u1 = start + k + 1;
        const int l0 = start + n - 1 - k, l1 = start + n - 2 - k;
        if (k == middle) {
            mesh.vertices.row(centre) =
                (mesh.vertices.row(u0) + mesh.vertices.row(u1) + mesh.vertices.row(l1) + mesh.vertices.row(l0)) / 4.0;
            add(u0, u1, centre);
            add(u1, l1, centre);
            add(l1, l0, centre);
            add(l0, u0, centre);
        } else {
            add(u0, u1, l1);
            add(u0, l1, l0);
        }
    }
}

}  // namespace halvane
