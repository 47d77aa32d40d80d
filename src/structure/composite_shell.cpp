#include "structure/composite_shell.h"

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>
#include <Eigen/OrderingMethods>
#include <Eigen/SparseCholesky>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <numeric>
#include <set>

#include "common/atomic_file.h"
#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "structure/torsional_divergence.h"

namespace halvane::structure {

namespace {

constexpr double DRILLING_FRACTION = 1e-6;

struct PointDerivatives {
    Q8Values N;
    Q8Values dNdx;
    Q8Values dNdy;
    double detJ;
};

// Shape functions and their derivatives in local x, y at (xi, eta).
PointDerivatives local_derivatives(const ElementCoordinates& loc, double xi, double eta) {
    PointDerivatives p;
    p.N = q8_shape(xi, eta);
    const auto [dxi, deta] = q8_derivatives(xi, eta);
    Eigen::Matrix2d J = Eigen::Matrix2d::Zero();
    for (int a = 0; a < 8; ++a) {
        J(0, 0) += dxi[a] * loc(a, 0);
        J(0, 1) += dxi[a] * loc(a, 1);
        J(1, 0) += deta[a] * loc(a, 0);
        J(1, 1) += deta[a] * loc(a, 1);
    }
    p.detJ = J.determinant();
    const double inv = 1.0 / p.detJ;
    for (int a = 0; a < 8; ++a) {
        p.dNdx[a] = inv * (J(1, 1) * dxi[a] - J(0, 1) * deta[a]);
        p.dNdy[a] = inv * (-J(1, 0) * dxi[a] + J(0, 0) * deta[a]);
    }
    return p;
}

// The in-plane shear strain of the element is the bilinear field through its
// values at the 2×2 points. Taken at every point from the displacements, the
// shear of an element bent in its plane carries a parasitic part that grows
// with the element's length and stiffens the bending (a box's webs, a tube's
// wall along the span read their strain slope at about two thirds of the
// true one). At the 2×2 points that part vanishes for the linear moment, and
// the field through them keeps constant strains, rigid motions and no
// spurious mode (the direct strains stay full).
class AssumedMembraneShear {
public:
    explicit AssumedMembraneShear(const ElementCoordinates& loc) {
        for (int k = 0; k < 4; ++k) {
            const PointDerivatives p = local_derivatives(loc, GAUSS2[k / 2], GAUSS2[k % 2]);
            rows_[k].setZero();
            for (int a = 0; a < 8; ++a) {
                rows_[k](5 * a) = p.dNdy[a];
                rows_[k](5 * a + 1) = p.dNdx[a];
            }
        }
    }
    // The strain row at (ξ, η): the 2×2 rows by the bilinear functions
    // through ±1/√3.
    Eigen::Matrix<double, 1, 40> at(double xi, double eta) const {
        const double s = xi / GAUSS2[1], t = eta / GAUSS2[1];
        const std::array<double, 2> lx{0.5 * (1.0 - s), 0.5 * (1.0 + s)}, ly{0.5 * (1.0 - t), 0.5 * (1.0 + t)};
        Eigen::Matrix<double, 1, 40> row = Eigen::Matrix<double, 1, 40>::Zero();
        for (int k = 0; k < 4; ++k) row += lx[std::size_t(k / 2)] * ly[std::size_t(k % 2)] * rows_[k];
        return row;
    }

private:
    std::array<Eigen::Matrix<double, 1, 40>, 4> rows_;
};

void require_valid_jacobian(double detJ) {
    if (!(detJ > 0.0) || !std::isfinite(detJ)) throw InvalidValue("Invalid/inverted Q8 element.");
}

// Drilling penalty in the element's local six freedoms per node (u, v, w,
// ωx, ωy, ωz): (ωz − ½(∂v/∂x − ∂u/∂y))² over the element. The full 3×3
// rule leaves no spurious drilling mode (the 2×2 rule leaves four).
Eigen::Matrix<double, 48, 48> drilling_shape(const ElementCoordinates& loc) {
    Eigen::Matrix<double, 48, 48> K = Eigen::Matrix<double, 48, 48>::Zero();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const PointDerivatives p = local_derivatives(loc, GAUSS3[i], GAUSS3[j]);
            Eigen::Matrix<double, 1, 48> b = Eigen::Matrix<double, 1, 48>::Zero();
            for (int a = 0; a < 8; ++a) {
                b(6 * a) = 0.5 * p.dNdy[a];
                b(6 * a + 1) = -0.5 * p.dNdx[a];
                b(6 * a + 5) = p.N[a];
            }
            K += b.transpose() * b * (p.detJ * GAUSS3_WEIGHTS[i] * GAUSS3_WEIGHTS[j]);
        }
    }
    return K;
}

Eigen::Matrix<double, 48, 48> block_rotation(const Matrix3& R) {
    Eigen::Matrix<double, 48, 48> T = Eigen::Matrix<double, 48, 48>::Zero();
    for (int b = 0; b < 16; ++b) T.block<3, 3>(3 * b, 3 * b) = R;
    return T;
}

std::array<Eigen::Index, 48> global_dofs(const ShellElement& el) {
    std::array<Eigen::Index, 48> gd{};
    for (int a = 0; a < 8; ++a)
        for (int k = 0; k < DOFS_PER_NODE; ++k)
            gd[DOFS_PER_NODE * a + k] = Eigen::Index(DOFS_PER_NODE) * el.nodes[a] + k;
    return gd;
}

}  // namespace

ElementFrame element_frame(const ElementCoordinates& xyz) {
    const Vector3d p0 = xyz.row(0), p2 = xyz.row(2), p4 = xyz.row(4), p6 = xyz.row(6);
    const Vector3d ex = ((p2 - p0) + (p4 - p6)).normalized();
    const Vector3d ey0 = (p6 - p0) + (p4 - p2);
    const Vector3d ez = ex.cross(ey0).normalized();
    const Vector3d ey = ez.cross(ex).normalized();
    ElementFrame f;
    f.R.row(0) = ex;
    f.R.row(1) = ey;
    f.R.row(2) = ez;
    f.origin = xyz.colwise().mean();
    f.loc = (xyz.rowwise() - f.origin.transpose()) * f.R.transpose();
    return f;
}

StrainMatrices strain_matrices(const Q8Values& dNdx, const Q8Values& dNdy, const Q8Values& N) {
    StrainMatrices s{Eigen::Matrix<double, 3, 40>::Zero(), Eigen::Matrix<double, 3, 40>::Zero(),
                     Eigen::Matrix<double, 2, 40>::Zero()};
    for (int a = 0; a < 8; ++a) {
        const int j = 5 * a;
        s.Bm(0, j) = dNdx[a];
        s.Bm(1, j + 1) = dNdy[a];
        s.Bm(2, j) = dNdy[a];
        s.Bm(2, j + 1) = dNdx[a];
        s.Bb(0, j + 3) = dNdx[a];
        s.Bb(1, j + 4) = dNdy[a];
        s.Bb(2, j + 3) = dNdy[a];
        s.Bb(2, j + 4) = dNdx[a];
        s.Bs(0, j + 2) = dNdx[a];
        s.Bs(0, j + 3) = N[a];
        s.Bs(1, j + 2) = dNdy[a];
        s.Bs(1, j + 4) = N[a];
    }
    return s;
}

ElementStiffness shell_element_stiffness(const ElementCoordinates& xyz, const Laminate& laminate) {
    ElementStiffness out;
    out.frame = element_frame(xyz);
    const LaminateMatrices m = laminate.matrices();
    const AssumedMembraneShear shear(out.frame.loc);
    out.K.setZero();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const PointDerivatives p = local_derivatives(out.frame.loc, GAUSS3[i], GAUSS3[j]);
            require_valid_jacobian(p.detJ);
            StrainMatrices s = strain_matrices(p.dNdx, p.dNdy, p.N);
            s.Bm.row(2) = shear.at(GAUSS3[i], GAUSS3[j]);
            const double w = GAUSS3_WEIGHTS[i] * GAUSS3_WEIGHTS[j] * p.detJ;
            const Eigen::Matrix<double, 3, 40> ABm = m.A * s.Bm + m.B * s.Bb;
            const Eigen::Matrix<double, 3, 40> BDb = m.B * s.Bm + m.D * s.Bb;
            out.K.noalias() += (s.Bm.transpose() * ABm + s.Bb.transpose() * BDb) * w;
        }
    }
    for (double xi : GAUSS2) {
        for (double eta : GAUSS2) {
            const PointDerivatives p = local_derivatives(out.frame.loc, xi, eta);
            const StrainMatrices s = strain_matrices(p.dNdx, p.dNdy, p.N);
            out.K.noalias() += s.Bs.transpose() * m.As * s.Bs * p.detJ;
        }
    }
    return out;
}

Eigen::Matrix<double, 40, 48> element_transform(const Matrix3& R) {
    Eigen::Matrix<double, 40, 48> L = Eigen::Matrix<double, 40, 48>::Zero();
    for (int a = 0; a < 8; ++a) {
        L.block<3, 3>(5 * a, 6 * a) = R;
        L.block<1, 3>(5 * a + 3, 6 * a + 3) = R.row(1);
        L.block<1, 3>(5 * a + 4, 6 * a + 3) = -R.row(0);
    }
    return L;
}

Eigen::Matrix<double, 48, 48> element_global_stiffness(const ElementCoordinates& xyz,
                                                       const Laminate& laminate) {
    const ElementStiffness e = shell_element_stiffness(xyz, laminate);
    const Eigen::Matrix<double, 40, 48> L = element_transform(e.frame.R);
    Eigen::Matrix<double, 48, 48> kg = L.transpose() * e.K * L;

    double rotational = 0.0;
    for (int a = 0; a < 8; ++a) rotational += e.K(5 * a + 3, 5 * a + 3) + e.K(5 * a + 4, 5 * a + 4);
    rotational /= 16.0;
    const Eigen::Matrix<double, 48, 48> kd = drilling_shape(e.frame.loc);
    double drill_diag = 0.0;
    for (int a = 0; a < 8; ++a) drill_diag += kd(6 * a + 5, 6 * a + 5);
    drill_diag /= 8.0;
    if (drill_diag > 0.0 && rotational > 0.0) {
        const Eigen::Matrix<double, 48, 48> T = block_rotation(e.frame.R);
        kg.noalias() += (DRILLING_FRACTION * rotational / drill_diag) * (T.transpose() * kd * T);
    }
    return kg;
}

ElementLoad pressure_element_load(const ElementCoordinates& xyz, const PressureFunction& pressure) {
    const ElementFrame frame = element_frame(xyz);
    ElementLoad out;
    out.R = frame.R;
    out.f.setZero();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const PointDerivatives p = local_derivatives(frame.loc, GAUSS3[i], GAUSS3[j]);
            Vector3d gp = Vector3d::Zero();
            for (int a = 0; a < 8; ++a) gp += p.N[a] * xyz.row(a).transpose();
            const double pv = pressure(gp.x(), gp.y(), gp.z());
            const double w = pv * p.detJ * GAUSS3_WEIGHTS[i] * GAUSS3_WEIGHTS[j];
            for (int a = 0; a < 8; ++a) out.f(5 * a + 2) += p.N[a] * w;
        }
    }
    return out;
}

// --- mesh -------------------------------------------------------------------

ShellMesh::ShellMesh(NodeCoordinates nodes_in, std::vector<ShellElement> elements_in,
                     std::map<std::string, Laminate> laminates_in)
    : nodes(std::move(nodes_in)),
      elements(std::move(elements_in)),
      laminates(std::move(laminates_in)),
      ndof(DOFS_PER_NODE * nodes.rows()) {}

ElementCoordinates ShellMesh::element_coordinates(const ShellElement& el) const {
    ElementCoordinates xyz;
    for (int a = 0; a < 8; ++a) {
        if (el.nodes[a] < 0 || el.nodes[a] >= nodes.rows())
            throw InvalidValue("Element node index " + std::to_string(el.nodes[a]) + " is outside the mesh.");
        xyz.row(a) = nodes.row(el.nodes[a]);
    }
    return xyz;
}

const Laminate& ShellMesh::laminate_of(const ShellElement& el) const {
    auto it = laminates.find(el.laminate_id);
    if (it == laminates.end()) throw InvalidValue("Unknown laminate '" + el.laminate_id + "'.");
    return it->second;
}

SparseMatrix ShellMesh::assemble() const {
    std::vector<Eigen::Triplet<double>> triplets;
    triplets.reserve(elements.size() * 48 * 48);
    for (const ShellElement& el : elements) {
        const Eigen::Matrix<double, 48, 48> kg = element_global_stiffness(element_coordinates(el), laminate_of(el));
        const auto gd = global_dofs(el);
        for (int q = 0; q < 48; ++q)
            for (int p = 0; p < 48; ++p)
                if (kg(p, q) != 0.0) triplets.emplace_back(gd[p], gd[q], kg(p, q));
    }
    SparseMatrix K(ndof, ndof);
    K.setFromTriplets(triplets.begin(), triplets.end());
    return K;
}

VectorXd ShellMesh::pressure_load(const std::map<std::string, PressureFunction>& pressure_by_region) const {
    VectorXd F = VectorXd::Zero(ndof);
    for (const ShellElement& el : elements) {
        auto it = pressure_by_region.find(el.region);
        if (it == pressure_by_region.end()) continue;
        const ElementLoad load = pressure_element_load(element_coordinates(el), it->second);
        const Eigen::Matrix<double, 48, 1> fg = element_transform(load.R).transpose() * load.f;
        const auto gd = global_dofs(el);
        for (int p = 0; p < 48; ++p) F(gd[p]) += fg(p);
    }
    return F;
}

// --- static solution -------------------------------------------------------

namespace {

// Whether the elements join `node` to a clamped node. A clamped node holds
// every rigid-body motion of the part it belongs to, so a vanishing pivot
// there is the stiffness matrix's conditioning, not a free motion.
bool joined_to_support(const ShellMesh& mesh, const std::vector<int>& fixed_nodes, int node) {
    std::vector<int> parent(static_cast<std::size_t>(mesh.node_count()));
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&](int n) {
        while (parent[std::size_t(n)] != n) {
            parent[std::size_t(n)] = parent[std::size_t(parent[std::size_t(n)])];  // halves the path
            n = parent[std::size_t(n)];
        }
        return n;
    };
    for (const ShellElement& el : mesh.elements)
        for (int a = 1; a < 8; ++a) parent[std::size_t(root(el.nodes[a]))] = root(el.nodes[0]);
    return std::any_of(fixed_nodes.begin(), fixed_nodes.end(), [&](int n) { return root(n) == root(node); });
}

}  // namespace

struct ShellStaticSolver::Factor {
    Eigen::SimplicialLDLT<SparseMatrix, Eigen::Lower, Eigen::AMDOrdering<int>> ldlt;
};

ShellStaticSolver::ShellStaticSolver(const ShellMesh& mesh, const std::vector<int>& fixed_nodes)
    : K_(mesh.assemble()), factor_(std::make_unique<Factor>()) {
    std::vector<char> fixed(static_cast<std::size_t>(mesh.ndof), 0);
    for (int n : fixed_nodes) {
        if (n < 0 || n >= mesh.node_count())
            throw InvalidValue("Fixed node " + std::to_string(n) + " is outside the mesh.");
        for (int k = 0; k < DOFS_PER_NODE; ++k) fixed[DOFS_PER_NODE * std::size_t(n) + k] = 1;
    }
    std::vector<Eigen::Index> position(fixed.size(), -1);
    for (Eigen::Index i = 0; i < mesh.ndof; ++i)
        if (!fixed[i]) {
            position[i] = Eigen::Index(free_.size());
            free_.push_back(i);
        }
    const Eigen::Index nf = Eigen::Index(free_.size());
    std::vector<Eigen::Triplet<double>> triplets;
    triplets.reserve(static_cast<std::size_t>(K_.nonZeros()));
    for (Eigen::Index c = 0; c < K_.outerSize(); ++c) {
        if (position[c] < 0) continue;
        for (SparseMatrix::InnerIterator it(K_, c); it; ++it)
            if (position[it.row()] >= position[c]) triplets.emplace_back(position[it.row()], position[c], it.value());
    }
    SparseMatrix Kff(nf, nf);
    Kff.setFromTriplets(triplets.begin(), triplets.end());
    if (nf == 0) return;
    factor_->ldlt.compute(Kff);
    // A free rigid-body motion leaves a pivot at round-off level of its
    // freedom's own stiffness (exactly zero for a node no element uses); so
    // does a part held by its supports but so slender, or of elements so
    // long and narrow, that the matrix is too ill-conditioned to solve.
    const VectorXd d = factor_->ldlt.vectorD();
    const auto& pinv = factor_->ldlt.permutationPinv().indices();
    const VectorXd diag = Kff.diagonal();
    for (Eigen::Index i = 0; i < nf; ++i) {
        const Eigen::Index j = pinv[i];
        if (!(d[i] > 1e-10 * std::abs(diag[j])) || diag[j] == 0.0 || !std::isfinite(d[i])) {
            const int node = static_cast<int>(free_[j] / DOFS_PER_NODE);
            if (!joined_to_support(mesh, fixed_nodes, node))
                throw InvalidValue("支持のない部分が剛体として動けるため解けません（節点 " + std::to_string(node) +
                                   "）: その部分を固定するか、要素でつないでください");
            throw InvalidValue("剛性行列の条件が悪すぎて変位を求められません（節点 " + std::to_string(node) +
                               "）: 細すぎる桁か細長い要素があります。円筒桁なら翼根・翼端半径を大きくするか、"
                               "円周分割を減らしてください");
        }
    }
}

ShellStaticSolver::~ShellStaticSolver() = default;

StaticSolution ShellStaticSolver::solve(const VectorXd& F) const {
    if (F.size() != K_.rows())
        throw InvalidValue("Load vector has " + std::to_string(F.size()) + " entries, the model " +
                           std::to_string(K_.rows()) + ".");
    StaticSolution s;
    s.U = VectorXd::Zero(K_.rows());
    if (!free_.empty()) {
        VectorXd Ff(free_.size());
        for (std::size_t i = 0; i < free_.size(); ++i) Ff[Eigen::Index(i)] = F[free_[i]];
        const VectorXd x = factor_->ldlt.solve(Ff);
        for (std::size_t i = 0; i < free_.size(); ++i) s.U[free_[i]] = x[Eigen::Index(i)];
    }
    s.reactions = K_ * s.U - F;
    return s;
}

StaticSolution solve_static(const ShellMesh& mesh, const VectorXd& F, const std::vector<int>& fixed_nodes) {
    return ShellStaticSolver(mesh, fixed_nodes).solve(F);
}

std::vector<int> root_nodes(const ShellMesh& mesh, double tol) {
    std::vector<int> out;
    for (Eigen::Index n = 0; n < mesh.node_count(); ++n)
        if (std::abs(mesh.nodes(n, 1)) <= tol) out.push_back(int(n));
    return out;
}

// --- skin mesh and verification pressure -----------------------------------

ShellMesh make_half_wing_skin(double span_half, double chord_root, double chord_tip, int n_span, int n_chord,
                              const std::optional<Laminate>& laminate, const std::string& laminate_id,
                              double sweep_deg, const SurfaceHeight& z_func) {
    if (!laminate) throw InvalidValue("laminate is required");
    const int ns = 2 * n_span, nc = 2 * n_chord;
    std::map<std::pair<int, int>, int> node_id;
    std::vector<Vector3d> pts;
    const double tan_sweep = std::tan(radians(sweep_deg));
    auto get_node = [&](int i, int j) {
        auto [it, fresh] = node_id.try_emplace({i, j}, int(pts.size()));
        if (fresh) {
            const double eta = double(i) / ns;
            const double y = eta * span_half;
            const double c = chord_root + (chord_tip - chord_root) * eta;
            const double xsi = double(j) / nc;
            const double x = tan_sweep * y + xsi * c;
            pts.emplace_back(x, y, z_func ? z_func(xsi, eta, c) : 0.0);
        }
        return it->second;
    };
    std::vector<ShellElement> elements;
    for (int e = 0; e < n_span; ++e) {
        for (int f = 0; f < n_chord; ++f) {
            const int i = 2 * e, j = 2 * f;
            ShellElement el;
            el.nodes = {get_node(i, j),         get_node(i, j + 1),     get_node(i, j + 2),
                        get_node(i + 1, j + 2), get_node(i + 2, j + 2), get_node(i + 2, j + 1),
                        get_node(i + 2, j),     get_node(i + 1, j)};
            el.laminate_id = laminate_id;
            elements.push_back(std::move(el));
        }
    }
    NodeCoordinates nodes(Eigen::Index(pts.size()), 3);
    for (std::size_t n = 0; n < pts.size(); ++n) nodes.row(Eigen::Index(n)) = pts[n];
    return ShellMesh(std::move(nodes), std::move(elements), {{laminate_id, *laminate}});
}

PressureFunction elliptical_pressure_factory(double qinf, double cl_root, double /*chord_root*/, double span_half) {
    return [qinf, cl_root, span_half](double, double y, double) {
        const double eta = std::clamp(y / span_half, 0.0, 1.0);
        return qinf * cl_root * std::sqrt(std::max(0.0, 1.0 - eta * eta));
    };
}

// --- VTK -------------------------------------------------------------------

void export_vtk(const std::filesystem::path& filename, const ShellMesh& mesh, const std::optional<VectorXd>& U,
                double scale) {
    const Eigen::Index n = mesh.node_count();
    if (!mesh.nodes.allFinite()) throw InvalidValue("VTK export: the mesh has non-finite node coordinates.");
    if (U) {
        if (U->size() != mesh.ndof)
            throw InvalidValue("VTK export: the displacement vector has " + std::to_string(U->size()) +
                               " entries, the mesh " + std::to_string(mesh.ndof) + ".");
        if (!U->allFinite()) throw InvalidValue("VTK export: the displacements are not finite.");
        if (!std::isfinite(scale)) throw InvalidValue("VTK export: the scale is not finite.");
    }
    for (const ShellElement& el : mesh.elements)
        for (int a : el.nodes)
            if (a < 0 || a >= n) throw InvalidValue("VTK export: an element names a node outside the mesh.");

    std::string text = "# vtk DataFile Version 3.0\nCFRP wing shell FEM\nASCII\nDATASET UNSTRUCTURED_GRID\n";
    auto vec = [&](const Vector3d& v) {
        text += format_repr(v.x()) + ' ' + format_repr(v.y()) + ' ' + format_repr(v.z()) + '\n';
    };
    text += "POINTS " + std::to_string(n) + " float\n";
    for (Eigen::Index i = 0; i < n; ++i) {
        Vector3d p = mesh.nodes.row(i).transpose();
        if (U) p += scale * translation(*U, i);
        vec(p);
    }
    const std::size_t m = mesh.elements.size();
    text += "CELLS " + std::to_string(m) + ' ' + std::to_string(9 * m) + '\n';
    for (const ShellElement& el : mesh.elements) {
        text += '8';
        for (int a : {0, 2, 4, 6, 1, 3, 5, 7}) text += ' ' + std::to_string(el.nodes[a]);
        text += '\n';
    }
    text += "CELL_TYPES " + std::to_string(m) + '\n';
    for (std::size_t e = 0; e < m; ++e) text += "23\n";
    if (U) {
        text += "POINT_DATA " + std::to_string(n) + "\nVECTORS displacement float\n";
        for (Eigen::Index i = 0; i < n; ++i) vec(translation(*U, i));
    }
    save_file(filename, text);
}

// --- ply stresses and failure ------------------------------------------------

Vector3d global_to_material_stress(const Vector3d& s, double theta_deg) {
    const double t = radians(theta_deg);
    const double m = std::cos(t), n = std::sin(t);
    return {m * m * s[0] + n * n * s[1] + 2 * m * n * s[2], n * n * s[0] + m * m * s[1] - 2 * m * n * s[2],
            -m * n * s[0] + m * n * s[1] + (m * m - n * n) * s[2]};
}

double tsai_wu(const Vector3d& sig, const OrthotropicLamina& mat) {
    const double F1 = 1.0 / mat.Xt - 1.0 / mat.Xc, F2 = 1.0 / mat.Yt - 1.0 / mat.Yc;
    const double F11 = 1.0 / (mat.Xt * mat.Xc), F22 = 1.0 / (mat.Yt * mat.Yc), F66 = 1.0 / (mat.S12 * mat.S12);
    const double F12 = -0.5 * std::sqrt(F11 * F22);
    const double s1 = sig[0], s2 = sig[1], t12 = sig[2];
    return F1 * s1 + F2 * s2 + F11 * s1 * s1 + F22 * s2 * s2 + 2 * F12 * s1 * s2 + F66 * t12 * t12;
}

HashinModes hashin_indices(const Vector3d& sig, const OrthotropicLamina& mat) {
    const double s1 = sig[0], s2 = sig[1], shear = std::pow(sig[2] / mat.S12, 2);
    HashinModes h;
    if (s1 >= 0) {
        h.fibre_mode = "fiber_tension";
        h.fibre = std::pow(s1 / mat.Xt, 2) + shear;
    } else {
        h.fibre_mode = "fiber_compression";
        h.fibre = std::pow(s1 / mat.Xc, 2);
    }
    if (s2 >= 0) {
        h.matrix_mode = "matrix_tension";
        h.matrix = std::pow(s2 / mat.Yt, 2) + shear;
    } else {
        h.matrix_mode = "matrix_compression";
        h.matrix = std::pow(s2 / mat.Yc, 2) + shear;
    }
    return h;
}

namespace {

// The quadratic Lagrange functions through s = −1, 0, 1, and their slopes.
std::array<double, 3> quadratic_lagrange(double s) { return {0.5 * s * (s - 1.0), 1.0 - s * s, 0.5 * s * (s + 1.0)}; }
std::array<double, 3> quadratic_lagrange_slopes(double s) { return {s - 0.5, -2.0 * s, s + 0.5}; }

// Membrane strains, curvatures and transverse shear strains of one element,
// at its 3×3 Gauss points (ξ outer, η inner).
struct PointStrains {
    double xi, eta;
    Vector3d eps0, kappa;
    Eigen::Vector2d gamma;
};

// The strains at the points (ξ, η) of the product rule `rule` × `rule`.
template <std::size_t N>
std::vector<PointStrains> rule_point_strains(const ShellMesh& mesh, std::size_t eid, const VectorXd& U,
                                             const std::array<double, N>& rule) {
    if (eid >= mesh.elements.size()) throw InvalidValue("Element " + std::to_string(eid) + " is outside the mesh.");
    if (U.size() != mesh.ndof) throw InvalidValue("The displacement vector does not match the mesh.");
    const ShellElement& el = mesh.elements[eid];
    const ElementFrame frame = element_frame(mesh.element_coordinates(el));
    Eigen::Matrix<double, 48, 1> ug;
    for (int a = 0; a < 8; ++a) ug.segment<6>(6 * a) = U.segment<6>(DOFS_PER_NODE * Eigen::Index(el.nodes[a]));
    const Eigen::Matrix<double, 40, 1> d = element_transform(frame.R) * ug;
    const AssumedMembraneShear shear(frame.loc);
    std::vector<PointStrains> out;
    out.reserve(N * N);
    for (double xi : rule) {
        for (double eta : rule) {
            const PointDerivatives p = local_derivatives(frame.loc, xi, eta);
            if (!(std::abs(p.detJ) > 0.0) || !std::isfinite(p.detJ)) throw InvalidValue("Invalid/inverted Q8 element.");
            StrainMatrices s = strain_matrices(p.dNdx, p.dNdy, p.N);
            s.Bm.row(2) = shear.at(xi, eta);
            out.push_back({xi, eta, s.Bm * d, s.Bb * d, s.Bs * d});
        }
    }
    return out;
}

std::vector<PointStrains> gauss_point_strains(const ShellMesh& mesh, std::size_t eid, const VectorXd& U) {
    return rule_point_strains(mesh, eid, U, GAUSS3);
}

// The strains at (ξ, η) of the element, extrapolated from the Gauss points
// by the biquadratic Lagrange interpolation through them. The nodes lie at
// ±1/√0.6 in the points' own coordinates; a field up to biquadratic comes
// out exact.
PointStrains extrapolated_strains(const std::vector<PointStrains>& gauss, double xi, double eta) {
    const auto lx = quadratic_lagrange(xi / GAUSS3[2]);
    const auto ly = quadratic_lagrange(eta / GAUSS3[2]);
    PointStrains n{xi, eta, Vector3d::Zero(), Vector3d::Zero(), Eigen::Vector2d::Zero()};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
            const PointStrains& g = gauss[3 * i + j];
            const double w = lx[i] * ly[j];
            n.eps0 += w * g.eps0;
            n.kappa += w * g.kappa;
            n.gamma += w * g.gamma;
        }
    return n;
}

// The strains at the element's eight nodes.
std::vector<PointStrains> nodal_strains(const std::vector<PointStrains>& gauss) {
    std::vector<PointStrains> out;
    out.reserve(8);
    for (std::size_t a = 0; a < 8; ++a) out.push_back(extrapolated_strains(gauss, Q8_XI[a], Q8_ETA[a]));
    return out;
}

// Strains recovered over patches of elements. Inside an element the strains
// are one degree lower than the displacements, so under a distributed load,
// whose moment is one degree higher again, an element misreads its sections:
// a quadratic moment by w·h²/12 at its nodes and w·h²/30 at its outer Gauss
// points one way, by w·h²/24 in its middle the other. Where the largest
// moment of a span lies inside an element, every point of it reads low.
// At the 2×2 points the element's strains are as good as its displacements;
// a quadratic fitted to them over the elements round a node follows the
// section's own field. Round every node, the elements of one laminate whose
// normals lie within 30° of the first one's form a patch; the strains at
// their 2×2 points, turned into one tangent frame, are fitted by least
// squares (quadratic along a direction only where the points stand in three
// rows or more across it), and the fit is read at the nodes and the
// centre of each element of the patch, back in the element's frame. An
// element thus gets one reading from each patch it is in. A patch whose
// points are no numbers or whose fit is not determined gives none.
std::vector<std::vector<PointStrains>> patch_recovered_strains(const ShellMesh& mesh, const VectorXd& U) {
    struct Sampled {
        ElementCoordinates xyz;
        ElementFrame frame;
        std::vector<PointStrains> points;  // at the 2×2 points
        std::vector<Vector3d> where;
        bool finite = true;
    };
    const std::size_t count = mesh.elements.size();
    std::vector<Sampled> sampled(count);
    std::vector<std::vector<std::size_t>> at_node(static_cast<std::size_t>(mesh.node_count()));
    for (std::size_t e = 0; e < count; ++e) {
        Sampled& s = sampled[e];
        const ShellElement& el = mesh.elements[e];
        s.xyz = mesh.element_coordinates(el);
        s.frame = element_frame(s.xyz);
        s.points = rule_point_strains(mesh, e, U, GAUSS2);
        for (const PointStrains& p : s.points) {
            const Q8Values N = q8_shape(p.xi, p.eta);
            Vector3d x = Vector3d::Zero();
            for (int a = 0; a < 8; ++a) x += N[std::size_t(a)] * s.xyz.row(a).transpose();
            s.where.push_back(x);
            s.finite = s.finite && p.eps0.allFinite() && p.kappa.allFinite() && p.gamma.allFinite();
        }
        for (int n : el.nodes) {
            auto& list = at_node[static_cast<std::size_t>(n)];
            if (std::find(list.begin(), list.end(), e) == list.end()) list.push_back(e);
        }
    }

    // A symmetric in-plane tensor given as (xx, yy, engineering xy), taken
    // through the 2×2 map Q: Q·T·Qᵀ.
    const auto turn = [](const Eigen::Matrix2d& Q, const Vector3d& v) {
        Eigen::Matrix2d T;
        T << v[0], 0.5 * v[2], 0.5 * v[2], v[1];
        const Eigen::Matrix2d R = Q * T * Q.transpose();
        return Vector3d(R(0, 0), R(1, 1), 2.0 * R(0, 1));
    };
    // The number of rows the coordinates stand in: gaps wider than 0.15 of
    // their extent part two rows.
    const auto rows_of = [](std::vector<double> c) {
        std::sort(c.begin(), c.end());
        const double extent = c.back() - c.front();
        if (!(extent > 0.0)) return 1;
        int rows = 1;
        for (std::size_t i = 1; i < c.size(); ++i)
            if (c[i] - c[i - 1] > 0.15 * extent) ++rows;
        return rows;
    };
    const double cos_limit = std::cos(std::numbers::pi / 6.0);

    std::vector<std::vector<PointStrains>> out(count);
    for (std::size_t n = 0; n < at_node.size(); ++n) {
        std::vector<std::size_t> left = at_node[n];
        while (!left.empty()) {
            const Sampled& first = sampled[left.front()];
            const std::string& id = mesh.elements[left.front()].laminate_id;
            std::vector<std::size_t> patch, rest;
            for (std::size_t e : left)
                (mesh.elements[e].laminate_id == id && sampled[e].frame.R.row(2).dot(first.frame.R.row(2)) >= cos_limit
                     ? patch
                     : rest)
                    .push_back(e);
            left = std::move(rest);
            if (!std::all_of(patch.begin(), patch.end(), [&](std::size_t e) { return sampled[e].finite; })) continue;

            Vector3d normal = Vector3d::Zero();
            for (std::size_t e : patch) normal += sampled[e].frame.R.row(2).transpose();
            normal.normalize();
            const Vector3d ex = first.frame.R.row(0).transpose();
            const Vector3d px = (ex - ex.dot(normal) * normal).normalized(), py = normal.cross(px);
            const Vector3d origin = mesh.nodes.row(Eigen::Index(n)).transpose();

            std::vector<Eigen::Matrix2d> maps;  // element axes → patch axes
            std::vector<double> xs, ys;
            std::vector<Eigen::Matrix<double, 1, 8>> values;
            for (std::size_t e : patch) {
                const Matrix3& R = sampled[e].frame.R;
                Eigen::Matrix2d Q;
                Q << px.dot(R.row(0)), px.dot(R.row(1)), py.dot(R.row(0)), py.dot(R.row(1));
                maps.push_back(Q);
                for (std::size_t k = 0; k < sampled[e].points.size(); ++k) {
                    const PointStrains& p = sampled[e].points[k];
                    const Vector3d d = sampled[e].where[k] - origin;
                    xs.push_back(d.dot(px));
                    ys.push_back(d.dot(py));
                    Eigen::Matrix<double, 1, 8> v;
                    v << turn(Q, p.eps0).transpose(), turn(Q, p.kappa).transpose(), (Q * p.gamma).transpose();
                    values.push_back(v);
                }
            }
            // Each direction is scaled by its own extent, so that a patch of
            // long, narrow elements is not taken for an ill-posed one.
            double scale_x = 0.0, scale_y = 0.0;
            for (std::size_t k = 0; k < xs.size(); ++k) {
                scale_x = std::max(scale_x, std::abs(xs[k]));
                scale_y = std::max(scale_y, std::abs(ys[k]));
            }
            if (!(std::max(scale_x, scale_y) > 0.0)) continue;
            if (!(scale_x > 0.0)) scale_x = scale_y;
            if (!(scale_y > 0.0)) scale_y = scale_x;
            const int along_x = rows_of(xs), along_y = rows_of(ys);
            // xⁱ·yʲ up to the second degree in each direction the rows
            // allow, without x²·y²: a bending strain linear through a web's
            // depth and quadratic along the span is one of them.
            int deg_x = 0, deg_y = 0;
            const auto basis = [&](double x, double y) {
                x /= scale_x;
                y /= scale_y;
                std::vector<double> b;
                for (int i = 0; i <= deg_x; ++i)
                    for (int j = 0; j <= deg_y; ++j)
                        if (i + j <= std::max(deg_x, deg_y) + 1) b.push_back(std::pow(x, i) * std::pow(y, j));
                return b;
            };
            // Rows counted on the patch's axes may be skewed rows of fewer:
            // two elements side by side across a narrowing box's span, short
            // along it, stand their points in two rows along it that a skew
            // of a tenth of their width turns into four; the quadratic in both
            // directions then interpolates their eight points with nothing to
            // spare (its least singular value a millionth of the largest) and
            // read strains a thousand times the points' at the nodes (a 30:1
            // box's Tsai–Wu index 5.9 where its sections' thin-walled stress
            // gives 0.026). The fit takes the most terms the rows allow whose
            // least singular value is at least a thousandth of the largest
            // (well-posed patches lie above a fiftieth); none such, no reading.
            std::vector<std::pair<int, int>> degrees;
            for (int i = std::min(along_x - 1, 2); i >= 0; --i)
                for (int j = std::min(along_y - 1, 2); j >= 0; --j) degrees.emplace_back(i, j);
            const auto term_count = [](const std::pair<int, int>& d) {
                int n = 0;
                for (int i = 0; i <= d.first; ++i)
                    for (int j = 0; j <= d.second; ++j) n += i + j <= std::max(d.first, d.second) + 1;
                return n;
            };
            std::stable_sort(degrees.begin(), degrees.end(),
                             [&](const auto& a, const auto& b) { return term_count(a) > term_count(b); });
            const auto samples = Eigen::Index(xs.size());
            Eigen::Index terms = 0;
            LeastSquares fit;
            bool posed = false;
            for (const auto& [dx, dy] : degrees) {
                deg_x = dx;
                deg_y = dy;
                terms = Eigen::Index(basis(0.0, 0.0).size());
                if (samples < terms) continue;
                Eigen::MatrixXd A(samples, terms), B(samples, 8);
                for (Eigen::Index k = 0; k < samples; ++k) {
                    const auto b = basis(xs[std::size_t(k)], ys[std::size_t(k)]);
                    for (Eigen::Index j = 0; j < terms; ++j) A(k, j) = b[std::size_t(j)];
                    B.row(k) = values[std::size_t(k)];
                }
                fit = least_squares(A, B, 1e-8);
                if (fit.rank < terms || !fit.x.allFinite() ||
                    !(fit.singular_values[terms - 1] >= 1e-3 * fit.singular_values[0]))
                    continue;
                posed = true;
                break;
            }
            if (!posed) continue;

            for (std::size_t i = 0; i < patch.size(); ++i) {
                const Sampled& s = sampled[patch[i]];
                const Eigen::Matrix2d back = maps[i].inverse();
                for (double xi : {-1.0, 0.0, 1.0})
                    for (double eta : {-1.0, 0.0, 1.0}) {
                        const Q8Values N = q8_shape(xi, eta);
                        Vector3d x = Vector3d::Zero();
                        for (int a = 0; a < 8; ++a) x += N[std::size_t(a)] * s.xyz.row(a).transpose();
                        const Vector3d d = x - origin;
                        const auto b = basis(d.dot(px), d.dot(py));
                        Eigen::Matrix<double, 1, 8> v = Eigen::Matrix<double, 1, 8>::Zero();
                        for (Eigen::Index j = 0; j < terms; ++j) v += b[std::size_t(j)] * fit.x.row(j);
                        out[patch[i]].push_back({xi, eta, turn(back, v.segment<3>(0).transpose()),
                                                 turn(back, v.segment<3>(3).transpose()),
                                                 back * v.segment<2>(6).transpose()});
                    }
            }
        }
    }
    return out;
}

// Ply stresses and failure indices at every ply face of each point.
std::vector<PlySideRecord> ply_records(const Laminate& lam, const std::vector<PointStrains>& points) {
    std::vector<Matrix3> qbar;
    for (const Ply& p : lam.plies) qbar.push_back(transformed_Q(p.material, p.angle_deg));
    std::vector<PlySideRecord> out;
    out.reserve(points.size() * lam.plies.size() * 2);
    for (const PointStrains& point : points) {
        for (std::size_t k = 0; k < lam.plies.size(); ++k) {
            const Ply& ply = lam.plies[k];
            for (int face = 0; face < 2; ++face) {
                PlySideRecord r;
                r.xi = point.xi;
                r.eta = point.eta;
                r.ply = int(k);
                r.side = face == 0 ? "bot" : "top";
                r.z = lam.z[k + std::size_t(face)];
                r.strain_xy = point.eps0 + r.z * point.kappa;
                r.stress_xy = qbar[k] * r.strain_xy;
                r.stress_12 = global_to_material_stress(r.stress_xy, ply.angle_deg);
                r.tsai_wu = tsai_wu(r.stress_12, ply.material);
                r.hashin = hashin_indices(r.stress_12, ply.material);
                r.shear_strain = point.gamma;
                out.push_back(std::move(r));
            }
        }
    }
    return out;
}

// The element's edges by local node: corner, mid-side, corner.
constexpr std::array<std::array<int, 3>, 4> Q8_EDGES = {{{0, 1, 2}, {2, 3, 4}, {4, 5, 6}, {6, 7, 0}}};

struct HeldEdge {
    std::size_t element;
    std::array<int, 3> local;  // the edge's local node numbers
};

// The strains at the nodes of every edge held along its whole length (its
// three nodes fixed), per element that has such an edge, brought up to the
// moment the supports carry. Inside an element the curvatures and membrane
// strains are one degree lower than the displacements, so at a clamped
// root they miss the share of the moment that the load on the root
// elements adds (q·h²/12 of a uniformly loaded strip: 1 % of its root moment
// on four elements, 4 % on two), whereas the reactions carry the whole
// moment by equilibrium. The stresses the element strains put on the held
// edges are summed to their moment about the edges' mean point, and where
// that falls short of the reactions' moment (projected on it), the strains
// at the edges are scaled up by the shortfall. The reactions are not spread
// node by node: on curved and faceted edges they alternate from corner to
// mid-side node far beyond the stresses they balance. Each node is read
// twice: with the edge's own stretch and bending held by the support, as the
// element strains give it, and released (no force and no moment along the
// edge, the forces and moments on it kept), as beam theory has the section:
// a tube clamped at its root is held from its Poisson contraction there but
// not a short way out, where its plies carry the more.
std::vector<std::pair<std::size_t, std::vector<PointStrains>>> held_edge_strains(const ShellMesh& mesh,
                                                                                 const VectorXd& U,
                                                                                 const std::vector<int>& fixed_nodes,
                                                                                 const VectorXd& reactions) {
    if (reactions.size() != mesh.ndof) throw InvalidValue("The reaction vector does not match the mesh.");
    std::vector<char> fixed(static_cast<std::size_t>(mesh.node_count()), 0);
    for (int n : fixed_nodes) {
        if (n < 0 || n >= mesh.node_count())
            throw InvalidValue("Fixed node " + std::to_string(n) + " is outside the mesh.");
        fixed[static_cast<std::size_t>(n)] = 1;
    }
    std::vector<HeldEdge> edges;
    std::vector<char> on_edge(fixed.size(), 0);
    for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
        const ShellElement& el = mesh.elements[e];
        const auto held = [&](int a) {
            const int n = el.nodes[static_cast<std::size_t>(a)];
            return n >= 0 && n < mesh.node_count() && fixed[static_cast<std::size_t>(n)];
        };
        for (const auto& edge : Q8_EDGES)
            if (std::all_of(edge.begin(), edge.end(), held)) {
                edges.push_back({e, edge});
                for (int a : edge) on_edge[static_cast<std::size_t>(el.nodes[static_cast<std::size_t>(a)])] = 1;
            }
    }
    std::vector<std::pair<std::size_t, std::vector<PointStrains>>> out;
    if (edges.empty()) return out;

    Vector3d centre = Vector3d::Zero();
    int count = 0;
    for (std::size_t n = 0; n < on_edge.size(); ++n)
        if (on_edge[n]) {
            centre += mesh.nodes.row(Eigen::Index(n)).transpose();
            ++count;
        }
    centre /= double(count);
    Vector3d supported = Vector3d::Zero();  // the reactions' moment about the centre
    for (std::size_t n = 0; n < on_edge.size(); ++n)
        if (on_edge[n]) {
            const Eigen::Index k = DOFS_PER_NODE * Eigen::Index(n);
            supported += reactions.segment<3>(k + 3) +
                         (mesh.nodes.row(Eigen::Index(n)).transpose() - centre).cross(reactions.segment<3>(k));
        }

    // The moment about the centre of the stresses the element strains put
    // on the held edges (their traction on the element, as the reactions),
    // by the three-point rule along each edge.
    Vector3d carried = Vector3d::Zero();
    std::vector<std::vector<PointStrains>> gauss(edges.size());
    std::vector<ElementFrame> frames(edges.size());
    std::vector<LaminateMatrices> stiffness(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const HeldEdge& h = edges[i];
        const ShellElement& el = mesh.elements[h.element];
        const ElementCoordinates xyz = mesh.element_coordinates(el);
        const ElementFrame& frame = frames[i] = element_frame(xyz);
        const LaminateMatrices& m = stiffness[i] = mesh.laminate_of(el).matrices();
        gauss[i] = gauss_point_strains(mesh, h.element, U);
        for (std::size_t g = 0; g < 3; ++g) {
            const auto N = quadratic_lagrange(GAUSS3[g]);
            const auto dN = quadratic_lagrange_slopes(GAUSS3[g]);
            double xi = 0.0, eta = 0.0;
            Vector3d point = Vector3d::Zero(), tangent = Vector3d::Zero();
            for (std::size_t k = 0; k < 3; ++k) {
                const auto a = static_cast<std::size_t>(h.local[k]);
                xi += N[k] * Q8_XI[a];
                eta += N[k] * Q8_ETA[a];
                point += N[k] * xyz.row(Eigen::Index(a)).transpose();
                tangent += dN[k] * xyz.row(Eigen::Index(a)).transpose();
            }
            const PointStrains p = extrapolated_strains(gauss[i], xi, eta);
            const Vector3d local_tangent = frame.R * tangent;
            Eigen::Vector2d n = Eigen::Vector2d(local_tangent.y(), -local_tangent.x()).normalized();
            if (n.dot((frame.R * (point - frame.origin)).head<2>()) < 0.0) n = -n;  // away from the element
            const Vector3d forces = m.A * p.eps0 + m.B * p.kappa, moments = m.B * p.eps0 + m.D * p.kappa;
            const Eigen::Vector2d shear = m.As * p.gamma;
            const Vector3d force_local(n.x() * forces[0] + n.y() * forces[2], n.y() * forces[1] + n.x() * forces[2],
                                       n.dot(shear));
            // Conjugate to θx_loc = ey·ω and θy_loc = −ex·ω.
            const double about_x = n.x() * moments[0] + n.y() * moments[2];
            const double about_y = n.y() * moments[1] + n.x() * moments[2];
            const Vector3d force = frame.R.transpose() * force_local;
            const Vector3d moment = frame.R.row(1).transpose() * about_x - frame.R.row(0).transpose() * about_y;
            carried += GAUSS3_WEIGHTS[g] * tangent.norm() * (moment + (point - centre).cross(force));
        }
    }
    // A moment that is no number (a diverged state) scales every strain to
    // NaN, so that the index reads as none; edges that carry nothing are
    // left as they are.
    double scale = std::numeric_limits<double>::quiet_NaN();
    if (supported.allFinite() && carried.allFinite()) {
        if (!(carried.squaredNorm() > 0.0)) return out;
        scale = std::max(supported.dot(carried) / carried.squaredNorm(), 1.0);
    }
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const LaminateMatrices& m = stiffness[i];
        Eigen::Matrix<double, 6, 6> abd;
        abd << m.A, m.B, m.B, m.D;
        const auto compliance = abd.partialPivLu();
        std::vector<PointStrains> points;
        for (std::size_t k = 0; k < 3; ++k) {
            const auto a = static_cast<std::size_t>(edges[i].local[k]);
            PointStrains p = extrapolated_strains(gauss[i], Q8_XI[a], Q8_ETA[a]);
            p.eps0 *= scale;
            p.kappa *= scale;
            p.gamma *= scale;
            const auto dN = quadratic_lagrange_slopes(-1.0 + double(k));
            Eigen::Vector2d along = Eigen::Vector2d::Zero();
            for (std::size_t j = 0; j < 3; ++j) along += dN[j] * frames[i].loc.row(edges[i].local[j]).head<2>().transpose();
            along.normalize();
            // The unit stress along the edge, s·sᵀ, and the along-edge part of a
            // resultant, sᵀ·N·s.
            const Vector3d unit(along.x() * along.x(), along.y() * along.y(), along.x() * along.y());
            const Vector3d weight(unit[0], unit[1], 2.0 * unit[2]);
            Eigen::Matrix<double, 6, 1> strain;
            strain << p.eps0, p.kappa;
            Eigen::Matrix<double, 6, 1> resultants = abd * strain;
            resultants.head<3>() -= weight.dot(resultants.head<3>()) * unit;
            resultants.tail<3>() -= weight.dot(resultants.tail<3>()) * unit;
            const Eigen::Matrix<double, 6, 1> released = compliance.solve(resultants);
            PointStrains free = p;
            free.eps0 = released.head<3>();
            free.kappa = released.tail<3>();
            points.push_back(p);
            points.push_back(free);
        }
        out.emplace_back(edges[i].element, std::move(points));
    }
    return out;
}

}  // namespace

std::vector<PlySideRecord> recover_element(const ShellMesh& mesh, std::size_t eid, const VectorXd& U) {
    const std::vector<PointStrains> gauss = gauss_point_strains(mesh, eid, U);
    return ply_records(mesh.laminate_of(mesh.elements[eid]), gauss);
}

namespace {

FailureSummary failure_scan(const ShellMesh& mesh, const VectorXd& U, const std::vector<int>* fixed_nodes,
                            const VectorXd* reactions) {
    const double inf = std::numeric_limits<double>::infinity();
    FailureSummary f{-inf, std::nullopt, -inf, std::nullopt, {}};
    // A NaN index takes the place of any number and keeps it.
    const auto worse = [](double value, double so_far) {
        return std::isnan(value) ? !std::isnan(so_far) : value > so_far;
    };
    const auto scan = [&](std::size_t e, const std::vector<PlySideRecord>& records) {
        for (const PlySideRecord& r : records) {
            if (worse(r.tsai_wu, f.max_tsai_wu)) {
                f.max_tsai_wu = r.tsai_wu;
                f.tsai_wu_location = FailureLocation{e, r.ply, r.side};
            }
            if (worse(r.hashin.max(), f.max_hashin)) {
                f.max_hashin = r.hashin.max();
                f.hashin_location = FailureLocation{e, r.ply, r.side};
                f.hashin_modes = r.hashin;
            }
        }
    };
    // The Gauss points lie 0.11 of an element inside its edges, where a
    // clamped root carries the largest stresses: the edges are read too, at
    // the nodes, so that a coarse mesh does not under-read the worst ply;
    // and the patch fits, which follow a moment that grows faster along an
    // element than its strains can.
    for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
        const std::vector<PointStrains> gauss = gauss_point_strains(mesh, e, U);
        const Laminate& lam = mesh.laminate_of(mesh.elements[e]);
        scan(e, ply_records(lam, gauss));
        scan(e, ply_records(lam, nodal_strains(gauss)));
    }
    const std::vector<std::vector<PointStrains>> recovered = patch_recovered_strains(mesh, U);
    for (std::size_t e = 0; e < recovered.size(); ++e)
        scan(e, ply_records(mesh.laminate_of(mesh.elements[e]), recovered[e]));
    if (fixed_nodes)
        for (const auto& [e, points] : held_edge_strains(mesh, U, *fixed_nodes, *reactions))
            scan(e, ply_records(mesh.laminate_of(mesh.elements[e]), points));
    return f;
}

}  // namespace

FailureSummary max_failure_indices(const ShellMesh& mesh, const VectorXd& U) {
    return failure_scan(mesh, U, nullptr, nullptr);
}

FailureSummary max_failure_indices(const ShellMesh& mesh, const VectorXd& U, const std::vector<int>& fixed_nodes,
                                   const VectorXd& reactions) {
    return failure_scan(mesh, U, &fixed_nodes, &reactions);
}

// --- twist and relaxation --------------------------------------------------------

TwistTable nodal_twist_estimate(const ShellMesh& mesh, const VectorXd& U) {
    if (U.size() != mesh.ndof) throw InvalidValue("The displacement vector does not match the mesh.");
    std::set<double> stations;
    for (Eigen::Index n = 0; n < mesh.node_count(); ++n) stations.insert(round_decimals(mesh.nodes(n, 1), 12));
    TwistTable t;
    for (double s : stations) {
        std::vector<Eigen::Index> members;
        for (Eigen::Index n = 0; n < mesh.node_count(); ++n)
            if (isclose(mesh.nodes(n, 1), s)) members.push_back(n);
        if (members.size() < 2) continue;
        MatrixXd A(Eigen::Index(members.size()), 2);
        VectorXd w(Eigen::Index(members.size()));
        double x_mean = 0.0;
        for (Eigen::Index n : members) x_mean += mesh.nodes(n, 0) / static_cast<double>(members.size());
        for (std::size_t i = 0; i < members.size(); ++i) {
            A(Eigen::Index(i), 0) = mesh.nodes(members[i], 0) - x_mean;
            A(Eigen::Index(i), 1) = 1.0;
            w[Eigen::Index(i)] = U[DOFS_PER_NODE * members[i] + 2];
        }
        // Minimum-norm least squares about the station's mean x: a station
        // whose nodes share one x tells no twist and gets none (about x = 0 its
        // heave would read as a twist of w̄·x0/(x0² + 1)).
        const VectorXd coef = A.completeOrthogonalDecomposition().solve(w);
        t.y.push_back(s);
        t.twist.push_back(std::atan(coef[0]));
    }
    return t;
}

namespace {

// The largest real eigenvalue of the twist map linearised about a twist
// table, on the structure's own terms: the slopes dw/dx of the solution under
// the callback's load, per radian of each station's twist (forward
// differences). The shell is linear in its rotations, so the slope is its
// twist; at or above 1 the load grows with the twist faster than the
// structure resists it (q/q_D of torsional divergence when the load is linear
// in the dynamic pressure). NaN when a load or solution is no number.
double linearised_twist_ratio(const ShellMesh& mesh, const ShellStaticSolver& solver, const AeroLoadCallback& aero_callback,
                              const std::vector<double>& y, const std::vector<double>& twist) {
    const std::size_t n = y.size();
    // One station is the untwisted table: no load follows a twist.
    if (n < 2) return 0.0;
    const auto slopes = [&](const std::vector<double>& table) {
        const VectorXd F = aero_callback(mesh, y, table);
        const TwistTable t = nodal_twist_estimate(mesh, solver.solve(F).U);
        VectorXd a = VectorXd::Constant(Eigen::Index(n), std::numeric_limits<double>::quiet_NaN());
        if (t.y.size() == n)
            for (std::size_t i = 0; i < n; ++i) a[Eigen::Index(i)] = std::tan(t.twist[i]);
        return a;
    };
    constexpr double step = 1e-6;  // rad
    const VectorXd base = slopes(twist);
    const auto size = static_cast<Eigen::Index>(n);
    MatrixXd M(size, size);
    for (std::size_t j = 0; j < n; ++j) {
        std::vector<double> table = twist;
        table[j] += step;
        M.col(Eigen::Index(j)) = (slopes(table) - base) / step;
    }
    if (!M.allFinite()) return std::numeric_limits<double>::quiet_NaN();
    const Eigen::EigenSolver<MatrixXd> eigen(M, false);
    if (eigen.info() != Eigen::Success) return std::numeric_limits<double>::quiet_NaN();
    double largest = 0.0;
    for (const std::complex<double>& v : eigen.eigenvalues())
        if (std::abs(v.imag()) <= 1e-9 * std::max(1.0, std::abs(v))) largest = std::max(largest, v.real());
    return largest;
}

}  // namespace

AeroelasticResult static_aeroelastic(const ShellMesh& mesh, const AeroLoadCallback& aero_callback,
                                     const std::vector<int>& fixed_nodes, double relaxation, double tol,
                                     int max_iter) {
    // A relaxation that is no number makes every relaxed twist NaN, and the
    // largest change (std::max passes over NaN) would then read as zero.
    if (!std::isfinite(relaxation)) throw InvalidValue("The twist relaxation must be a finite number.");
    const ShellStaticSolver solver(mesh, fixed_nodes);
    AeroelasticResult r;
    r.y_twist = {0.0};
    r.twist = {0.0};
    r.U = VectorXd::Zero(mesh.ndof);
    r.reactions = VectorXd::Zero(mesh.ndof);
    r.convergence = ConvergenceRecord(SolverControl{max_iter, tol});
    for (int pass = 0; pass < max_iter; ++pass) {
        const VectorXd F = aero_callback(mesh, r.y_twist, r.twist);
        StaticSolution s = solver.solve(F);
        const bool finite = s.U.allFinite();
        const TwistTable now = nodal_twist_estimate(mesh, s.U);
        std::vector<double> carried(now.y.size(), 0.0);
        if (r.y_twist.size() > 1) {
            const VectorXd xp = Eigen::Map<const VectorXd>(r.y_twist.data(), Eigen::Index(r.y_twist.size()));
            const VectorXd fp = Eigen::Map<const VectorXd>(r.twist.data(), Eigen::Index(r.twist.size()));
            for (std::size_t i = 0; i < now.y.size(); ++i) carried[i] = interp(now.y[i], xp, fp);
        }
        double change = 0.0;
        std::vector<double> relaxed(now.y.size());
        for (std::size_t i = 0; i < now.y.size(); ++i) {
            change = std::max(change, std::abs(now.twist[i] - carried[i]));
            relaxed[i] = (1.0 - relaxation) * carried[i] + relaxation * now.twist[i];
        }
        r.y_twist = now.y;
        r.twist = std::move(relaxed);
        r.U = std::move(s.U);
        r.reactions = std::move(s.reactions);
        // std::max passes over a NaN twist: a solution that is not finite is
        // no change of any size.
        if (!finite) change = std::numeric_limits<double>::quiet_NaN();
        r.history.push_back(change);
        r.iterations = pass + 1;
        r.convergence.add(change);
        if (r.convergence.converged() || r.convergence.state() == ConvergenceState::diverged) break;
    }
    // The twist is the arctangent of a slope and never passes 90°, while the
    // load the callback gives for it may grow without bound: past torsional
    // divergence, where the linear shell has no balance, the bounded twist
    // still meets the load at a fixed point of the loop (a plate wing at
    // 1.5 q_D settled at 61° of twist, 60° with a hundredth of the angle of
    // attack). A settled table whose linearised map reaches 1 is no balance.
    if (r.convergence.converged()) {
        const double ratio = linearised_twist_ratio(mesh, solver, aero_callback, r.y_twist, r.twist);
        if (!(ratio < 1.0))
            r.convergence.mark_diverged(torsional_divergence_note(ratio));
    }
    r.converged = r.convergence.converged();
    r.failure = max_failure_indices(mesh, r.U, fixed_nodes, r.reactions);
    return r;
}

// --- reference cases --------------------------------------------------------------

OrthotropicLamina reference_carbon() {
    OrthotropicLamina m;
    m.E1 = 135e9;
    m.E2 = 10e9;
    m.G12 = 5e9;
    m.nu12 = 0.3;
    m.Xt = 1500e6;
    m.Xc = 1200e6;
    m.Yt = 50e6;
    m.Yc = 200e6;
    m.S12 = 80e6;
    m.G13 = 5e9;
    m.G23 = 3.8e9;
    return m;
}

Laminate quasi_isotropic_laminate(const OrthotropicLamina& mat, double t) {
    return ply_stack(mat, {0, 45, -45, 90, 90, -45, 45, 0}, t);
}

ShellExample solve_clamped_root(ShellMesh mesh, const VectorXd& F) {
    ShellExample ex;
    const std::vector<int> root = root_nodes(mesh);
    StaticSolution s = solve_static(mesh, F, root);
    ex.mesh = std::move(mesh);
    ex.U = std::move(s.U);
    ex.reactions = std::move(s.reactions);
    ex.failure = max_failure_indices(ex.mesh, ex.U, root, ex.reactions);
    return ex;
}

ShellExample example() {
    ShellMesh mesh = make_half_wing_skin(3.0, 1.2, 0.7, 4, 2, quasi_isotropic_laminate(reference_carbon()), "skin", 5.0);
    const PressureFunction p = elliptical_pressure_factory(382.8125, 0.5, 1.2, 3.0);
    const VectorXd F = mesh.pressure_load({{"skin", p}});
    return solve_clamped_root(std::move(mesh), F);
}

}  // namespace halvane::structure
