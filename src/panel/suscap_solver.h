// The SUSCAP subsonic panel method: a Morino-type potential formulation with
// constant-strength source and doublet quadrilateral panels, trailing wakes
// of constant-strength doublet strips and the Prandtl-Glauert transformation.
//
// Use: build a Model (suscap_geometry.h) and a Freestream, construct one
// Suscap solver from them, call run(); then, on the same solver,
// lift_from_circulation(), induced_drag_trefftz() and velocity_at().
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/convergence.h"
#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/ordered_map.h"
#include "panel/suscap_geometry.h"
#include "panel/suscap_influence.h"
#include "panel/suscap_wake.h"

namespace halvane::suscap {

// Degrees to radians.
inline constexpr double DEG = M_PI / 180.0;

// The onset flow: angles in degrees, speed in any consistent unit.
struct Freestream {
    double alpha = 0.0;     // angle of attack, degrees
    double sideslip = 0.0;  // sideslip angle, degrees
    double mach = 0.0;
    double speed = 1.0;
    double gamma = 1.4;     // ratio of specific heats

    // speed · (cos a cos b, sin b, sin a cos b) in body axes.
    Vec3 vector() const;
    // "alpha=2.5deg, beta=0deg, M=0, U=1"
    std::string str() const;
};

// Force and moment coefficients of one patch, body axes.
struct PatchForces {
    Vec3 cf = Vec3::Zero();
    Vec3 cm = Vec3::Zero();
};

// How one potential solve went. GMRES's record holds its relative residual
// per iteration; when it did not converge the dense LU solved the system
// instead (`fell_back`) and the answer is the LU's.
struct LinearSolve {
    bool iterative = false;
    bool fell_back = false;
    // The products were evaluated from the kernels on the fly (no stored
    // influence matrix).
    bool on_the_fly = false;
    std::optional<ConvergenceRecord> record;
    // The relative residual ‖b − A·φ‖/‖b‖ of the answer GMRES gave; absent
    // for the LU.
    std::optional<double> residual;

    // The line a window shows: "連立方程式: LU 分解",
    // "連立方程式: GMRES 反復 32 回、相対残差 3.1e-09" (followed by
    // "（影響係数は積ごとにその場で計算）" when on the fly), or GMRES's message
    // followed by " — LU 分解で解きました" when it fell back.
    std::string summary() const;
};

// The solution of one pass.
struct Result {
    VectorXd phi;       // perturbation potential per panel (computational space)
    Points velocity;    // total velocity per panel on the real body, body axes
    VectorXd cp;        // pressure coefficient per panel
    Vec3 cf = Vec3::Zero();  // (CX, CY_b, CZ), body axes
    Vec3 cm = Vec3::Zero();  // (Cl, Cm, Cn), body axes
    double CL = 0.0;
    double CD = 0.0;
    double CY = 0.0;
    // How far the solved potential misses the boundary condition. With the
    // velocity-influence method the largest |V·n|/U over the panels, V the
    // surface velocity. With the surface-gradient method, whose velocity is
    // tangential by construction, the largest residual of the interior
    // condition the potential is solved from, |b − (I − C − W)·φ|, relative
    // to the largest |b|: at rounding level for a sound solve, of order one
    // for a potential that is not the solution.
    double bc_residual = 0.0;
    OrderedMap<std::string, PatchForces> patch_forces;
    int wake_iter = 0;
    double seconds = 0.0;
    // The wake relaxation, when the run relaxed: one residual per pass,
    // relaxation_residual of the pass against the one before; converged at
    // WAKE_TOLERANCE. A pass whose wake or CL is not finite diverges and ends
    // the run with the last pass's result.
    std::optional<ConvergenceRecord> wake_convergence;
    // How the last pass solved its system.
    LinearSolve linear;

    // The summary text (six lines, and a block of patch lines when there are
    // patch forces). `patch_names` does not change it. Fails for an empty cp.
    std::string report(const std::optional<std::vector<std::string>>& patch_names = std::nullopt) const;
};

// The relative change of CL, CY, Cl and Cn over one wake-relaxation pass at
// which the relaxation counts as converged.
inline constexpr double WAKE_TOLERANCE = 0.005;

// The residual of one wake-relaxation pass, `now` against the pass before
// it: the largest change of CL, CY, Cl and Cn, each over a scale of its own.
// CL's is max(|CL|, 0.05). The lateral coefficients are held against their
// own size: in sideslip they are small beside the lift (a flat elliptic
// wing of aspect ratio 8 at α 4°, β 5°: Cl −0.0016 with the straight wake,
// −0.0003 after one pass, +0.0003 settled, while CL is 0.34), and measured
// on the lift's scale a pass that turned the rolling moment's sign read
// settled. Their scale never falls below a thousandth of the lift's, where a
// mirror-symmetric airframe at no sideslip leaves them as rounding (1e-10 to
// 1e-7 of CL), nor rises above the lift's. NaN when any of the eight
// coefficients is not finite.
double relaxation_residual(const Result& now, const Result& before);

// The system matrix of the potential solve is singular (or numerically so):
// the model has no unique solution and no numbers are returned.
using halvane::SingularSystem;

// A coefficient of the system or of its right-hand side is not finite (a
// degenerate panel, a wake reaching past the range of the kernels): the
// refusal both panel methods give, stored or on the fly, before any solve.
inline SingularSystem non_finite_system() {
    return SingularSystem("連立方程式の係数に有限でない値があります: パネルの形状を確かめてください");
}

// The matrices of the model need more memory than the machine can give.
class ModelTooLarge : public InvalidValue {
public:
    using InvalidValue::InvalidValue;
};

// GMRES on the fly did not converge, and without a stored matrix there is
// no LU to fall back on: no numbers are returned.
class SolveNotConverged : public Error {
public:
    using Error::Error;
    // The refusal of a solve on the fly, with GMRES's own account of it.
    static SolveNotConverged on_the_fly(const std::string& why) {
        return SolveNotConverged(
            "パネル法の連立方程式が GMRES で収束しません (影響係数を記憶しないため LU 分解に切り替えられません): " + why);
    }
};

// Where the influence coefficients of the potential solve live.
enum class InfluenceStorage {
    // Stored while one N×N matrix fits in half the physical memory (and the
    // stored matrices in the memory the solver may use); on the fly beyond.
    automatic,
    stored,
    // Every product of GMRES evaluates its rows from the kernels and drops
    // them: memory O(N·strip) beyond the panels, no LU fallback. Only with
    // the surface-gradient velocity.
    on_the_fly,
};

// Body panels from which the potential is solved by GMRES instead of the
// dense LU: below a few thousand panels the LU's N³/3 is cheap next to the
// assembly and GMRES gains little (measured: nothing at 1,850 panels, 2–2.8 ×
// at 4,000, 4–6 × at 10,000).
inline constexpr Index KRYLOV_MIN_PANELS = 3000;

// The limits of GMRES on the potential: 1e-8 in the relative residual keeps
// local Cp within about 5e-5 of the exact solve (1e-6 leaves it 1e-2 off);
// four restarts of 100 are far beyond what a regular model needs.
inline constexpr SolverControl KRYLOV_CONTROL{400, 1e-8};

// Choices that do not change any number of the solution beyond the
// tolerance of the iterative solve.
struct SuscapOptions {
    // Threads of the influence assembly and the factorisation; max_workers()
    // when 0. Results are the same for every count.
    int workers = 0;
    // Memory the solver may use for its matrices, in bytes; by default what
    // the system reports as available (MemAvailable).
    std::optional<std::uint64_t> memory_limit_bytes;
    // Asked before every block of the influence assembly, before every solve
    // and between wake passes; when it returns true the run stops with
    // Cancelled "パネル法解析を停止しました". The assembly's threads ask it
    // at the same time: it must be safe to call so (an atomic flag, a
    // thread's interruption request).
    std::function<bool()> cancel;
    // Told the fraction done (0 to 1) and a short text at the same points.
    std::function<void(double, const std::string&)> progress;
    // From this many body panels the potential is solved by GMRES (with the
    // dense LU when it does not converge), below by the LU.
    Index krylov_min_panels = KRYLOV_MIN_PANELS;
    SolverControl krylov = KRYLOV_CONTROL;
    InfluenceStorage storage = InfluenceStorage::automatic;
    // Panels this many diameters from a point act on it through their
    // far-field form (suscap_influence.h: local Cp moves by about 1e-5 at
    // most on the models measured); NO_FAR_FIELD keeps the closed forms
    // everywhere (the reference of the far-field error, at a cost).
    double far_field_ratio = FAR_FIELD_RATIO;
};

// Solves A·x = rhs in place by LU factorisation with partial pivoting (the
// dense solver service, on `workers` threads); A is overwritten by its
// factors. Fails with SingularSystem when A is singular or so ill-conditioned
// that the solution would be meaningless.
VectorXd solve_dense(Eigen::Ref<Eigen::MatrixXd> A, const VectorXd& rhs, int workers = 0);

// Lift coefficient of the wake circulation, 2/(S·U·β)·Σ Δφ_s·dy_s over the
// strips, dy from the filaments' last nodes; its sign follows the filament
// order.
double circulation_lift(const std::vector<Wake>& wakes, const std::vector<VectorXd>& strengths, double s_ref,
                        double speed, double beta);

// One wake's trace in the Trefftz plane: its L + 1 filament ends (y, z) and
// the L strip circulations between them.
struct TrefftzTrace {
    std::vector<Eigen::Vector2d> nodes;
    VectorXd circulation;
};

// ∫ Γ (v·ν) ds over all traces: v the velocity that the traces' trailing
// vorticity induces in the plane, ν = (t_z, −t_y) the normal of each segment of
// a trace (t its direction from the first node on). Γ runs piecewise linearly
// along each trace through the strip values at the strip midpoints, to zero
// at the trace's two ends, so that the trailing vorticity is a sheet of
// constant strength on every segment (its velocity in closed form); the
// integral is taken by Gauss–Legendre on every segment. Point vortices at the
// nodes sampled at the strip midpoints would overrate the span efficiency of
// an elliptic load by about 1.25/n on n cosine-spaced strips (e 1.03 at 40).
double trefftz_integral(const std::vector<TrefftzTrace>& traces);

// Induced-drag coefficient in the Trefftz plane from the filaments' last
// nodes: −1/(S·U²·β²)·trefftz_integral. The plane is the one normal to x
// through the farthest last node, and each filament meets it along its last
// segment: wakes of different lengths (the tail's is shorter than the wing's)
// are cut by one plane, so that sheets that leave the stream's direction
// (straight wakes at an angle of attack or of sideslip) keep their places
// across the stream. Fails without wakes.
double trefftz_induced_drag(const std::vector<Wake>& wakes, const std::vector<VectorXd>& strengths, double s_ref,
                            double speed, double beta);

class Suscap {
public:
    // Prepares the solution of `model` in `freestream`. With a Mach number at
    // or below 0 the solver works on `model` itself (its wakes are oriented,
    // and moved by wake relaxation); with 0 < M < 1 on a transformed copy.
    // `velocity_method` "influence" takes surface velocities from velocity
    // influence matrices; any other text from the surface gradient of the
    // potential. `model` must outlive the solver. With `verbose` the progress
    // goes to the model log (common/log.h, source "suscap").
    Suscap(Model& model, const Freestream& freestream, std::string velocity_method = "gradient",
           bool verbose = true, SuscapOptions options = {});
    Suscap(const Suscap&) = delete;
    Suscap& operator=(const Suscap&) = delete;

    // The whole method: wake_iterations + 1 solves with wake relaxation in
    // between (when the model has wakes). Returns the last pass's result, also
    // kept as result(), with the relaxation's convergence record when it
    // relaxed; nothing when wake_iterations is negative. A first solve whose
    // CL is not finite fails with SingularSystem.
    std::optional<Result> run(long wake_iterations = 0, double relax = 1.0, double max_slope = 0.6);

    // Total velocity at points in body axes (physical values), for the stored
    // potential or the one given.
    Points velocity_at(const Points& points, const std::optional<VectorXd>& phi = std::nullopt) const;
    // Strip strengths of every wake for the stored potential.
    std::vector<VectorXd> wake_strengths() const;
    // Lift coefficient from the wake circulation (Kutta-Joukowski), the
    // strips' spans taken along the wind axes' y; its sign follows the order
    // of the filaments.
    double lift_from_circulation() const;
    // Induced-drag coefficient from the Trefftz plane normal to the stream
    // (trefftz_induced_drag on the wakes in wind axes); fails without wakes.
    // Both read the sheets' places from the wakes as the last run found them,
    // with the strip strengths of its solution: the relaxation moves the
    // wakes for the surface solution, but the far ends of a relaxed sheet,
    // whose edge filaments the clipped flow slopes carry off, are no trace
    // of it (a planar wing of aspect ratio 10 came out at e 1.03 to 1.15 on
    // a span of 13.4 m and 1.47 to 1.70 on one of 2 m, by the wake stations
    // and passes).
    double induced_drag_trefftz() const;

    // One wake relaxation pass, as run() makes between its solves, for the
    // potential of the last pass: the wakes move and the stencils are cut
    // against the moved sheets. False (the wakes moved as far as they went)
    // when a node is no longer finite. Needs a run first.
    bool relax_wakes(double relax, double max_slope);
    // Takes the shapes of `moved`, the wakes of this model in the
    // computational space as another solver of the same model and stream
    // relaxed them (the same wakes in the same order, of the same filament
    // and station counts), in place of the wakes as given: the next run
    // solves on them and cuts its stencils against them, while the far wake
    // stays the wakes as given. Fails with InvalidValue for wakes of other
    // counts.
    void place_wakes(const std::vector<Wake>& moved);

    // ---- state
    const Model& model() const { return model_; }
    const Freestream& freestream() const { return fs_; }
    const std::string& velocity_method() const { return velocity_method_; }
    bool verbose() const { return verbose_; }
    // The computational model: the caller's model itself when not transformed.
    Model& cmodel() { return *cmodel_; }
    const Model& cmodel() const { return *cmodel_; }
    double beta() const { return beta_; }
    const std::optional<Mat3>& R() const { return R_; }
    const Vec3& u_comp() const { return u_comp_; }
    const PanelSet& surf() const { return cmodel_->surface; }
    std::vector<Wake>& wakes() { return cmodel_->wakes; }
    const std::vector<Wake>& wakes() const { return cmodel_->wakes; }
    const std::optional<RowMatrix>& C() const { return C_; }
    const std::optional<RowMatrix>& B() const { return B_; }
    const std::optional<Grad3>& Cg() const { return Cg_; }
    const std::optional<Grad3>& Bg() const { return Bg_; }
    const std::optional<VectorXd>& phi() const { return phi_; }
    const std::optional<Result>& result() const { return result_; }

    // ---- the steps of run(), in calling order
    // Memory the solver's matrices need (bytes), and the check against the
    // limit; the check fails with ModelTooLarge.
    std::uint64_t required_memory_bytes() const;
    // True when the potential is solved with products evaluated on the fly
    // (InfluenceStorage), fixed when the solver is made.
    bool on_the_fly() const { return on_the_fly_; }
    void check_memory() const;
    // Body influence matrices C and B (and Cg, Bg for "influence"), once.
    // Where GMRES solves with the gradient method only C is kept: B·un, all
    // the system needs of B, is summed row by row as it is evaluated (B()
    // stays empty). On the fly, B·un alone (C() stays empty too).
    void assemble_body();
    // Wake influence on the body centroids for the current wake shapes.
    WakeInfluence assemble_wake(bool need_grad) const;
    // (I − C − W)·φ = B·un: returns (φ, un); linear_solve() tells how.
    std::pair<VectorXd, VectorXd> solve_potential(const WakeInfluence& W);
    const LinearSolve& linear_solve() const { return linear_; }
    // Total surface velocity in the computational space.
    Points surface_velocity(const VectorXd& phi, const VectorXd& un, const WakeInfluence& W) const;
    // The residual `bc_residual` of Result for the potential φ: from `V`, the
    // surface velocity of the influence method, used as it is; or, when it
    // is absent (the gradient method), from the potential equations with the
    // stored C, the wake columns W and the sources' right-hand side.
    double boundary_residual(const VectorXd& phi, const VectorXd& un, const WakeInfluence& W,
                             const Points* influence_velocity) const;

    // Panels adjacent across a wake cut (trailing edges and the model's cut
    // pairs), both ways.
    const std::map<Index, std::set<Index>>& cut_neighbors() const;
    // Neighbour list of every panel less its cut partners and the panels of
    // (nearly) no area. Once a relaxation has moved the wakes, the links cut
    // for the wakes as given (the model's wake_cut_pairs) are cut no more,
    // and those through the moved sheets are.
    const std::vector<IndexArray>& stencils() const;
    // For the triangles of a fan at a body's apex, the fan and the next two
    // rings (apex_fan_stencils); empty for the rest and for a fan with a cut
    // link.
    const std::vector<IndexArray>& apex_stencils() const;
    // Tangential gradient of φ by weighted least squares over each stencil,
    // on an apex fan by a quadratic fit over its wide stencil.
    Points surface_gradient(const VectorXd& phi) const;
    // Computational velocities of the panels back on the real body, body
    // axes: the transformed velocity's part along each panel's surface.
    Points physical_velocity(const Points& V) const;
    // Pressure coefficients (incompressible or isentropic).
    VectorXd pressure(const Points& V) const;
    // Force and moment coefficients of the selected panels (all when absent).
    std::pair<Vec3, Vec3> forces(const VectorXd& cp, const std::optional<std::vector<bool>>& mask = std::nullopt) const;
    // (CL, CD, CY) from body-axis force coefficients.
    Vec3 wind_axes(const Vec3& cf) const;
    // Disturbance velocity of body and wakes at points of the computational
    // space.
    Points induced_at(const Points& points, const VectorXd& phi, const VectorXd& un) const;

private:
    // 0.5·(Σ cg·φ + Σ bg·un) of the body panels at points off the body.
    Points body_velocity(const Points& points, const VectorXd& phi, const VectorXd& un) const;
    // The perturbation velocity the wake relaxation follows: induced_at,
    // and none at points inside the body, where there is no flow.
    Points relaxation_velocity(const Points& points, const VectorXd& phi, const VectorXd& un) const;
    // B·un, the right-hand side of the potential equations.
    VectorXd source_rhs(const VectorXd& un) const;
    // (I − C − W)·x from the row-major C and the wake's columns, without
    // forming the system matrix; on the solver's threads, in fixed bands of
    // rows.
    VectorXd system_product(const WakeInfluence& W, const VectorXd& x) const;
    // n·U of the onset flow at every panel (computational space).
    VectorXd onset_normal() const;
    void log(const std::string& msg) const;
    // Throws Cancelled when the caller's cancel test says stop.
    void check_stop() const;
    void report(double fraction, const std::string& text) const;
    int workers() const;
    const VectorXd& stored_phi() const;
    // True where GMRES is the rule and the velocities come from the surface
    // gradient: B is then never stored.
    bool streams_sources() const;
    // The choice of InfluenceStorage for this model.
    bool choose_on_the_fly() const;
    // Bytes of the matrices of the stored solve.
    std::uint64_t stored_memory_bytes() const;
    bool assembled() const;
    // C (unless on the fly) and B·un, row by row.
    void assemble_doublets_and_sources();
    // The entries (I − C − W)(rows[i], rows[j]) of one preconditioner block.
    void fill_block(const WakeInfluence& W, const std::vector<Index>& wake_column, const std::vector<Index>& rows,
                    Eigen::MatrixXd& out) const;
    // GMRES on (I − C − W)·φ = rhs with the strips' preconditioner; true with
    // the answer in phi_gmres_ when it converged.
    bool gmres_potential(const WakeInfluence& W, const VectorXd& rhs);

    Model& model_;
    Freestream fs_;
    std::string velocity_method_;
    bool verbose_;
    SuscapOptions options_;
    std::optional<Model> transformed_;
    Model* cmodel_ = nullptr;
    double beta_ = 1.0;
    std::optional<Mat3> R_;
    Vec3 u_comp_ = Vec3::Zero();

    std::optional<RowMatrix> C_;
    std::optional<RowMatrix> B_;
    std::optional<Grad3> Cg_;
    std::optional<Grad3> Bg_;
    // B·un, where B is not stored.
    std::optional<VectorXd> bun_;
    std::optional<VectorXd> phi_gmres_;
    bool on_the_fly_ = false;
    // The body panels for the rows evaluated on the fly.
    std::optional<InfluenceRows> rows_;
    // b − A·φ of the last GMRES answer on the fly, with that answer: the
    // boundary residual then needs no further product.
    std::optional<std::pair<VectorXd, VectorXd>> gmres_residual_;
    // The system matrix of the LU, filled and factorised in place on every
    // pass it solves.
    Eigen::MatrixXd A_;

    mutable std::optional<std::map<Index, std::set<Index>>> cut_;
    mutable std::optional<std::vector<IndexArray>> sten_;
    mutable std::optional<std::vector<IndexArray>> apex_sten_;
    // The neighbour links (lower panel first) that pass through the wakes as
    // they lie after a relaxation; absent while the wakes are those given.
    std::optional<std::set<std::pair<Index, Index>>> moved_wake_cuts_;
    // Finds moved_wake_cuts_ for the current wakes; the stencils follow.
    void cut_against_moved_wakes();
    // The preconditioner's groups of panels (spanwise strips), once.
    std::optional<std::vector<std::vector<Index>>> strips_;
    LinearSolve linear_;
    std::optional<VectorXd> phi_;
    // The sources of the last pass, for a relaxation after it.
    std::optional<VectorXd> un_;
    std::optional<Result> result_;
    // The wakes as the last run found them, before any relaxation (or as
    // given before place_wakes, which keeps them).
    std::optional<std::vector<Wake>> trace_wakes_;
    bool traces_kept_ = false;
    // Those wakes (the current ones before any run) in wind axes.
    std::vector<Wake> far_wakes() const;
};

}  // namespace halvane::suscap
