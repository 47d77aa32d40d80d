#include "structure/shell_load_transfer.h"

#include <Eigen/Dense>

#include <algorithm>

#include "common/errors.h"

namespace halvane::structure {

namespace {

Vector3d mirrored(const Vector3d& p) { return {p.x(), -p.y(), p.z()}; }

// The k candidates nearest to p (ties to the lowest index).
std::vector<int> nearest(const std::vector<int>& candidates, const ShellMesh& mesh, const Vector3d& p, int k) {
    if (k < 1) throw InvalidValue("The neighbour count must be at least 1.");
    if (candidates.empty()) throw InvalidValue("The shell model has no nodes to carry the transfer.");
    std::vector<std::pair<double, int>> d;
    d.reserve(candidates.size());
    for (int n : candidates) d.emplace_back((mesh.nodes.row(n).transpose() - p).norm(), n);
    const std::size_t m = std::min<std::size_t>(std::size_t(k), d.size());
    std::partial_sort(d.begin(), d.begin() + std::ptrdiff_t(m), d.end());
    std::vector<int> out;
    for (std::size_t i = 0; i < m; ++i) out.push_back(d[i].second);
    return out;
}

// Rows: Σ f_i (3) and Σ r_i × f_i (3) of the nodal forces f (3k entries).
MatrixXd equilibrium_matrix(const ShellMesh& mesh, const std::vector<int>& sel, const Vector3d& p) {
    MatrixXd A = MatrixXd::Zero(6, 3 * Eigen::Index(sel.size()));
    for (std::size_t i = 0; i < sel.size(); ++i) {
        const Vector3d r = mesh.nodes.row(sel[i]).transpose() - p;
        const Eigen::Index c = 3 * Eigen::Index(i);
        A.block<3, 3>(0, c).setIdentity();
        Matrix3 cross;
        cross << 0, -r.z(), r.y(), r.z(), 0, -r.x(), -r.y(), r.x(), 0;
        A.block<3, 3>(3, c) = cross;
    }
    return A;
}

struct Stencil {
    std::vector<int> nodes;
    VectorXd weights;  // one per node, expanded to 3 entries in W
    MatrixXd A;
    // A W Aᵀ, solved in the minimum-norm sense (nodes on one line leave the
    // moment about that line undetermined).
    Eigen::CompleteOrthogonalDecomposition<MatrixXd> normal;
};

Stencil stencil(const ShellMesh& mesh, const std::vector<int>& candidates, const Vector3d& p, int k) {
    Stencil s;
    s.nodes = nearest(candidates, mesh, p, k);
    std::vector<Vector3d> pts;
    for (int n : s.nodes) pts.push_back(mesh.nodes.row(n).transpose());
    s.weights = idw_weights(pts, p);
    s.A = equilibrium_matrix(mesh, s.nodes, p);
    VectorXd w3(3 * s.weights.size());
    for (Eigen::Index i = 0; i < s.weights.size(); ++i) w3.segment<3>(3 * i).setConstant(s.weights[i]);
    const MatrixXd AW = s.A * w3.asDiagonal();
    const MatrixXd N = AW * s.A.transpose();
    s.normal.setThreshold(1e-12);
    s.normal.compute(N);
    return s;
}

VectorXd expanded(const VectorXd& w) {
    VectorXd w3(3 * w.size());
    for (Eigen::Index i = 0; i < w.size(); ++i) w3.segment<3>(3 * i).setConstant(w[i]);
    return w3;
}

std::vector<int> transfer_nodes(const ShellMesh& mesh, const std::set<std::string>& skin_regions) {
    std::set<int> eligible;
    for (const ShellElement& el : mesh.elements)
        if (skin_regions.count(el.region)) eligible.insert(el.nodes.begin(), el.nodes.end());
    if (eligible.empty())
        for (const ShellElement& el : mesh.elements) eligible.insert(el.nodes.begin(), el.nodes.end());
    return {eligible.begin(), eligible.end()};
}

}  // namespace

double AeroPanel::area() const {
    const Vector3d c0 = corners.row(0), c1 = corners.row(1), c2 = corners.row(2), c3 = corners.row(3);
    return 0.5 * (c1 - c0).cross(c3 - c0).norm() + 0.5 * (c2 - c1).cross(c3 - c1).norm();
}

VectorXd idw_weights(const std::vector<Vector3d>& points, const Vector3d& target, double power, double eps) {
    if (points.empty()) throw InvalidValue("Inverse-distance weights need at least one point.");
    VectorXd d(Eigen::Index(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) d[Eigen::Index(i)] = (points[i] - target).norm();
    Eigen::Index imin = 0;
    const double dmin = d.minCoeff(&imin);
    VectorXd w = VectorXd::Zero(d.size());
    if (dmin < eps) {
        w[imin] = 1.0;
        return w;
    }
    for (Eigen::Index i = 0; i < d.size(); ++i) w[i] = 1.0 / std::pow(std::max(d[i], eps), power);
    return w / w.sum();
}

VectorXd map_aero_panels_to_structure(const ShellMesh& mesh, const std::vector<AeroPanel>& panels,
                                      const std::set<std::string>& skin_regions, int neighbors) {
    const std::vector<int> candidates = transfer_nodes(mesh, skin_regions);
    VectorXd F = VectorXd::Zero(mesh.ndof);
    for (const AeroPanel& panel : panels) {
        const Vector3d p = panel.application_point();
        if (p.y() < 0.0) continue;  // carried by the left half
        const Stencil s = stencil(mesh, candidates, p, neighbors);
        VectorXd b(6);
        b << panel.force, panel.moment.value_or(Vector3d::Zero());
        const VectorXd f = expanded(s.weights).asDiagonal() * (s.A.transpose() * s.normal.solve(b));
        for (std::size_t i = 0; i < s.nodes.size(); ++i)
            F.segment<3>(DOFS_PER_NODE * Eigen::Index(s.nodes[i])) += f.segment<3>(3 * Eigen::Index(i));
    }
    return F;
}

MappedDeformation map_structural_deformation_to_aero(const ShellMesh& mesh, const VectorXd& U,
                                                     const std::vector<Vector3d>& aero_points, int neighbors,
                                                     const std::set<std::string>& skin_regions) {
    if (U.size() != mesh.ndof) throw InvalidValue("The displacement vector does not match the mesh.");
    const std::vector<int> all = transfer_nodes(mesh, skin_regions);
    MappedDeformation out;
    for (const Vector3d& point : aero_points) {
        const bool left = point.y() < 0.0;
        const Vector3d p = left ? mirrored(point) : point;
        const Stencil s = stencil(mesh, all, p, neighbors);
        VectorXd u(3 * Eigen::Index(s.nodes.size()));
        for (std::size_t i = 0; i < s.nodes.size(); ++i)
            u.segment<3>(3 * Eigen::Index(i)) = translation(U, s.nodes[i]);
        // Rigid motion (t, θ) of least weighted misfit; t is the motion at p.
        const VectorXd motion = s.normal.solve(s.A * (expanded(s.weights).asDiagonal() * u));
        Vector3d t = motion.head<3>();
        if (left) t = mirrored(t);
        out.displacements.push_back(t);
        out.points.push_back(point + t);
    }
    return out;
}

VectorXd map_vlm_gamma_to_shell(const ShellMesh& mesh, const std::vector<Eigen::Matrix<double, 4, 3>>& panel_corners,
                                const std::vector<double>& gamma, double rho, const Vector3d& velocity,
                                const std::vector<Vector3d>& span_vectors, int neighbors) {
    if (gamma.size() != panel_corners.size() || (!span_vectors.empty() && span_vectors.size() != gamma.size()))
        throw InvalidValue("Panel corners, circulations and span vectors differ in count.");
    std::vector<AeroPanel> panels;
    for (std::size_t i = 0; i < panel_corners.size(); ++i) {
        AeroPanel p;
        p.corners = panel_corners[i];
        const Vector3d c0 = p.corners.row(0), c1 = p.corners.row(1), c2 = p.corners.row(2), c3 = p.corners.row(3);
        const Vector3d dl = span_vectors.empty() ? Vector3d(0.5 * ((c3 - c0) + (c2 - c1))) : span_vectors[i];
        p.force = rho * gamma[i] * velocity.cross(dl);
        panels.push_back(p);
    }
    return map_aero_panels_to_structure(mesh, panels, {"upper_skin", "lower_skin"}, neighbors);
}

}  // namespace halvane::structure
