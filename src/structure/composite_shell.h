// Flat eight-node laminate shell elements (Reissner–Mindlin, first-order shear
// deformation) and the shell model built from them: assembly, pressure
// loads, the sparse static solution, the half-wing skin mesh, the legacy VTK
// export, ply stresses with Tsai-Wu and Hashin indices, the spanwise twist
// estimate and a static aeroelastic relaxation loop.
//
// Degrees of freedom: every node carries six, in global axes: translations
// u, v, w and the rotation vector θx, θy, θz. Inside an element the five
// classical shell freedoms are used in its local frame (ex, ey, ez): the
// normal rotations are θx_loc = ey·ω and θy_loc = −ex·ω, so that the in-plane
// displacement at height z is u + z·θx_loc along ex and v + z·θy_loc along
// ey. The rotation about the normal (drilling) carries a small penalty,
// 1e-6 of the element's rotational stiffness, tied to the in-plane rotation
// of the membrane field so that rigid motions stay free of energy.
//
// Everything here is stateless and runs on the caller's thread.
#pragma once

#include <cmath>

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/convergence.h"
#include "structure/composite_laminate.h"

namespace halvane::structure {

using Eigen::MatrixXd;
using Eigen::Vector3d;
using Eigen::VectorXd;
using SparseMatrix = Eigen::SparseMatrix<double>;
using NodeCoordinates = Eigen::Matrix<double, Eigen::Dynamic, 3>;
using ElementCoordinates = Eigen::Matrix<double, 8, 3>;

inline constexpr int DOFS_PER_NODE = 6;

// Translation (u, v, w) of node n in a global vector.
inline Vector3d translation(const VectorXd& U, Eigen::Index n) {
    return U.segment<3>(DOFS_PER_NODE * n);
}
// Rotation vector (θx, θy, θz) of node n in a global vector.
inline Vector3d rotation(const VectorXd& U, Eigen::Index n) {
    return U.segment<3>(DOFS_PER_NODE * n + 3);
}

// Local frame of one element: rows of R are ex, ey, ez in global components.
struct ElementFrame {
    Matrix3 R;
    Vector3d origin;
    ElementCoordinates loc;  // R·(node − origin), one row per node
};

ElementFrame element_frame(const ElementCoordinates& xyz);

// Strain-displacement rows at one point in the element's five local
// freedoms per node (40 columns): membrane strains, curvatures, transverse
// shear strains.
struct StrainMatrices {
    Eigen::Matrix<double, 3, 40> Bm;
    Eigen::Matrix<double, 3, 40> Bb;
    Eigen::Matrix<double, 2, 40> Bs;
};
StrainMatrices strain_matrices(const Q8Values& dNdx, const Q8Values& dNdy, const Q8Values& N);

// 40×40 stiffness in the five local freedoms per node, its in-plane shear
// strain the bilinear field through the values at the 2×2 points (the ply
// stresses read the same field). Throws InvalidValue
// "Invalid/inverted Q8 element." where the 3×3-rule Jacobian is not positive
// (or not finite).
struct ElementStiffness {
    Eigen::Matrix<double, 40, 40> K;
    ElementFrame frame;
};
ElementStiffness shell_element_stiffness(const ElementCoordinates& xyz, const Laminate& laminate);

// Map from the element's 48 global freedoms to its 40 local ones.
Eigen::Matrix<double, 40, 48> element_transform(const Matrix3& R);

// 48×48 stiffness in global freedoms, the drilling penalty included.
Eigen::Matrix<double, 48, 48> element_global_stiffness(const ElementCoordinates& xyz,
                                                       const Laminate& laminate);

// Pressure of a region: Pa at the global point (x, y, z).
using PressureFunction = std::function<double(double, double, double)>;
inline PressureFunction constant_pressure(double p) {
    return [p](double, double, double) { return p; };
}

// Consistent normal pressure load in the 40 local freedoms (only the w
// entries are non-zero); positive pressure pushes along ez.
struct ElementLoad {
    Eigen::Matrix<double, 40, 1> f;
    Matrix3 R;
};
ElementLoad pressure_element_load(const ElementCoordinates& xyz, const PressureFunction& pressure);

struct ShellElement {
    std::array<int, 8> nodes{};
    std::string laminate_id;
    std::string region = "skin";
};

class ShellMesh {
public:
    ShellMesh() = default;
    ShellMesh(NodeCoordinates nodes, std::vector<ShellElement> elements,
              std::map<std::string, Laminate> laminates);

    NodeCoordinates nodes;
    std::vector<ShellElement> elements;
    std::map<std::string, Laminate> laminates;
    Eigen::Index ndof = 0;

    Eigen::Index node_count() const { return nodes.rows(); }
    ElementCoordinates element_coordinates(const ShellElement& el) const;
    // Throws InvalidValue naming an element whose laminate is missing.
    const Laminate& laminate_of(const ShellElement& el) const;

    // Global stiffness (ndof × ndof, both triangles stored).
    SparseMatrix assemble() const;
    // Consistent pressure loads of the elements whose region is a key.
    VectorXd pressure_load(const std::map<std::string, PressureFunction>& pressure_by_region) const;
};

struct StaticSolution {
    VectorXd U;
    VectorXd reactions;  // K·U − F over all entries
};

// The clamped model, factorised once (sparse LDLᵀ, AMD ordering); solve()
// may then be called for any number of load vectors. Every freedom of a
// listed node is held at zero. A pivot at or near zero throws InvalidValue
// naming a free node: as a rigid-body motion left free when the elements do
// not join that node to a listed one, else as a stiffness matrix too
// ill-conditioned to solve (a slender tube of long, narrow elements).
class ShellStaticSolver {
public:
    ShellStaticSolver(const ShellMesh& mesh, const std::vector<int>& fixed_nodes);
    ~ShellStaticSolver();

    StaticSolution solve(const VectorXd& F) const;
    const SparseMatrix& stiffness() const { return K_; }
    const std::vector<Eigen::Index>& free_dofs() const { return free_; }

private:
    struct Factor;
    SparseMatrix K_;
    std::vector<Eigen::Index> free_;
    std::unique_ptr<Factor> factor_;
};

StaticSolution solve_static(const ShellMesh& mesh, const VectorXd& F, const std::vector<int>& fixed_nodes);

// Nodes whose y lies within `tol` of zero: the clamped root of a half wing.
std::vector<int> root_nodes(const ShellMesh& mesh, double tol = 1e-8);

// Structured skin over one surface of a tapered, swept half wing (x aft from
// the root leading edge, y spanwise, z from z_func(xsi, eta, c)).
// Throws InvalidValue "laminate is required" without a laminate.
using SurfaceHeight = std::function<double(double xsi, double eta, double chord)>;
ShellMesh make_half_wing_skin(double span_half, double chord_root, double chord_tip, int n_span,
                              int n_chord, const std::optional<Laminate>& laminate,
                              const std::string& laminate_id = "skin", double sweep_deg = 0.0,
                              const SurfaceHeight& z_func = {});

// qinf·cl_root·√(1 − η²), η = y/span_half clipped to [0, 1].
PressureFunction elliptical_pressure_factory(double qinf, double cl_root, double chord_root,
                                             double span_half);

// Legacy ASCII VTK unstructured grid of quadratic quadrilaterals (cell type
// 23), drawn at node + scale·translation when U is given, with the
// translations as point vectors. Written through the saving helper; non-finite
// coordinates or displacements and a U of the wrong length are refused before
// anything is written.
void export_vtk(const std::filesystem::path& filename, const ShellMesh& mesh,
                const std::optional<VectorXd>& U = std::nullopt, double scale = 1.0);

// --- ply stresses and failure ---------------------------------------------

// Hashin-style mode indices: the fibre mode, then the matrix mode, each with
// its name ("fiber_tension"/"fiber_compression", "matrix_tension"/
// "matrix_compression").
struct HashinModes {
    std::string fibre_mode;
    double fibre = 0.0;
    std::string matrix_mode;
    double matrix = 0.0;
    // The larger of the two; NaN when either is (a failed recovery is no
    // index below the other).
    double max() const { return std::isnan(fibre) || std::isnan(matrix) ? NAN : fibre > matrix ? fibre : matrix; }
};

Vector3d global_to_material_stress(const Vector3d& sigxy, double theta_deg);
double tsai_wu(const Vector3d& sig, const OrthotropicLamina& mat);
HashinModes hashin_indices(const Vector3d& sig, const OrthotropicLamina& mat);

struct PlySideRecord {
    double xi = 0.0;
    double eta = 0.0;
    int ply = 0;
    std::string side;  // "bot" or "top"
    double z = 0.0;
    Vector3d strain_xy;
    Vector3d stress_xy;
    Vector3d stress_12;
    double tsai_wu = 0.0;
    HashinModes hashin;
    Eigen::Vector2d shear_strain;
};

// Nine 3×3 Gauss points × plies × two faces, in that nesting order.
std::vector<PlySideRecord> recover_element(const ShellMesh& mesh, std::size_t eid, const VectorXd& U);

struct FailureLocation {
    std::size_t element = 0;
    int ply = 0;
    std::string side;
};
struct FailureSummary {
    double max_tsai_wu;
    std::optional<FailureLocation> tsai_wu_location;
    double max_hashin;
    std::optional<FailureLocation> hashin_location;
    HashinModes hashin_modes;  // of the record at hashin_location
};
// The largest Tsai–Wu and Hashin indices over every ply face, at the Gauss
// points, at the element nodes (extrapolated from them) and at the nodes and
// centres of the elements as the strains fitted over the patches of
// elements round each node give them, and where they are; a NaN index
// (displacements that are no numbers) makes the maximum NaN, so a diverged
// state never reads as a small index.
FailureSummary max_failure_indices(const ShellMesh& mesh, const VectorXd& U);
// The same, and at the nodes of every edge whose three nodes are held (a
// clamped root) the stresses the support reactions (K·U − F of the solution)
// carry onto the edge: the moment and force of the root by equilibrium,
// which the element strains under-read by the load on the root elements.
// Throws InvalidValue for a reaction vector of the wrong length or a fixed
// node outside the mesh.
FailureSummary max_failure_indices(const ShellMesh& mesh, const VectorXd& U, const std::vector<int>& fixed_nodes,
                                   const VectorXd& reactions);

// --- twist and relaxation --------------------------------------------------

struct TwistTable {
    std::vector<double> y;
    std::vector<double> twist;  // rad, positive when w grows towards +x
};
// Per distinct spanwise station (y rounded to 12 decimals, ascending) with
// two or more nodes: atan of the least-squares slope of w over x.
TwistTable nodal_twist_estimate(const ShellMesh& mesh, const VectorXd& U);

using AeroLoadCallback =
    std::function<VectorXd(const ShellMesh& mesh, const std::vector<double>& y_twist,
                           const std::vector<double>& twist)>;

struct AeroelasticResult {
    VectorXd U;
    VectorXd reactions;
    std::vector<double> y_twist;
    std::vector<double> twist;
    int iterations = 0;
    bool converged = false;  // convergence.converged()
    std::vector<double> history;
    ConvergenceRecord convergence;  // residual: the largest twist change of a pass, rad
    FailureSummary failure;
};

// Loads from the callback, solves the clamped model (factorised once),
// under-relaxes the twist and repeats until the twist change is at most tol.
// A solution that is not finite diverges the record and ends the loop; so
// does a settled table about which the twist map, linearised with the
// shell's slopes as its twist, has a real eigenvalue of 1 or more (torsional
// divergence: the bounded arctangent twist meets a load growing without
// bound at a balance the linear shell does not have). That test costs one
// more callback and solve per station.
// Throws InvalidValue for a relaxation that is not a finite number.
AeroelasticResult static_aeroelastic(const ShellMesh& mesh, const AeroLoadCallback& aero_callback,
                                     const std::vector<int>& fixed_nodes, double relaxation = 0.3,
                                     double tol = 1e-6, int max_iter = 50);

// --- reference material and the demonstration case -----------------------

// Carbon/epoxy ply material of the examples.
OrthotropicLamina reference_carbon();
// 0/45/−45/90/90/−45/45/0 of 0.25 mm plies of `mat`.
Laminate quasi_isotropic_laminate(const OrthotropicLamina& mat, double ply_thickness = 0.00025);

struct ShellExample {
    ShellMesh mesh;
    VectorXd U;
    VectorXd reactions;
    FailureSummary failure;
};
// Solves `mesh` under F with its root (y = 0) clamped, with the failure indices.
ShellExample solve_clamped_root(ShellMesh mesh, const VectorXd& F);
// Swept, tapered half-wing skin under the elliptical pressure, root clamped.
ShellExample example();

}  // namespace halvane::structure
