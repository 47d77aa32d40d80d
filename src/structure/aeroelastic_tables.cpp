#include "structure/aeroelastic_tables.h"

#include <cmath>
#include <limits>
#include <set>

#include "common/dense_solver.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::structure {

Eigen::Matrix<double, Eigen::Dynamic, 4> spanwise_structural_distribution(const ShellMesh& mesh, const VectorXd& U) {
    std::set<double> stations;
    for (Eigen::Index n = 0; n < mesh.node_count(); ++n) stations.insert(round_decimals(mesh.nodes(n, 1), 12));
    std::vector<Eigen::RowVector4d> rows;
    for (double s : stations) {
        std::vector<Eigen::Index> members;
        for (Eigen::Index n = 0; n < mesh.node_count(); ++n)
            if (isclose(mesh.nodes(n, 1), s)) members.push_back(n);
        if (members.empty()) continue;
        const auto m = static_cast<Eigen::Index>(members.size());
        Eigen::MatrixXd A(m, 2);
        VectorXd w(m);
        double mean = 0.0, extreme = 0.0, xmin = std::numeric_limits<double>::infinity(), xmax = -xmin;
        for (Eigen::Index i = 0; i < m; ++i) {
            const double x = mesh.nodes(members[i], 0);
            A.row(i) << x, 1.0;
            w(i) = U(DOFS_PER_NODE * members[i] + 2);
            mean += w(i);
            if (std::abs(w(i)) > std::abs(extreme)) extreme = w(i);
            xmin = std::min(xmin, x);
            xmax = std::max(xmax, x);
        }
        double twist = 0.0;
        if (m >= 2 && xmax - xmin > 1e-12) {
            const double cutoff = std::numeric_limits<double>::epsilon() * static_cast<double>(std::max<Eigen::Index>(m, 2));
            twist = std::atan(least_squares(A, w, cutoff).x(0, 0));
        }
        rows.emplace_back(s, mean / static_cast<double>(m), extreme, twist);
    }
    Eigen::Matrix<double, Eigen::Dynamic, 4> out(static_cast<Eigen::Index>(rows.size()), 4);
    for (std::size_t i = 0; i < rows.size(); ++i) out.row(static_cast<Eigen::Index>(i)) = rows[i];
    return out;
}

std::vector<PlyFailureRecord> ply_failure_table(const ShellMesh& mesh, const VectorXd& U) {
    std::vector<PlyFailureRecord> out;
    for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
        const ShellElement& el = mesh.elements[e];
        for (const PlySideRecord& p : recover_element(mesh, e, U)) {
            PlyFailureRecord r;
            r.element = e;
            r.region = el.region;
            r.laminate = el.laminate_id;
            r.xi = p.xi;
            r.eta = p.eta;
            r.ply = p.ply;
            r.side = p.side;
            r.z_m = p.z;
            r.stress_12 = p.stress_12;
            r.tsai_wu = p.tsai_wu;
            (p.hashin.fibre_mode == "fiber_tension" ? r.hashin_fiber_tension : r.hashin_fiber_compression) =
                p.hashin.fibre;
            (p.hashin.matrix_mode == "matrix_tension" ? r.hashin_matrix_tension : r.hashin_matrix_compression) =
                p.hashin.matrix;
            r.hashin_max = p.hashin.max();
            out.push_back(std::move(r));
        }
    }
    return out;
}

}  // namespace halvane::structure
