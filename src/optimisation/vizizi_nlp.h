// An optimal-control problem and its collocation transcription into a
// nonlinear programme: minimise φ(x_f) subject to the collocation defects,
// the boundary conditions and the path constraints Ψ ≥ 0, within bounds on
// the variables; solved by SLSQP (NLopt) with finite-difference derivatives.
//
// The variable vector z holds, in this order and row-major: X (node states,
// (N + 1) × n_x), XC (segment-centre states, N × n_x, "gl4"/"gl5"), U (node
// controls, (N + 1) × n_u), UC (controls at the k collocation points, N × k ×
// n_u, when not `modified`) and TF (the final time, when free).
#pragma once

#include <Eigen/Core>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/convergence.h"
#include "optimisation/vizizi_collocation.h"

namespace halvane::vizizi {

using Vector = Eigen::ArrayXd;

// dynamics(t, X, U) → dX/dt and path(t, X, U) → values ≥ 0, one row per time.
using RowFunction = std::function<Array(const Column& t, const Array& X, const Array& U)>;

struct OCP {
    int n_state = 0;
    int n_control = 0;
    RowFunction dynamics;
    double t0 = 0.0;
    double tf = 1.0;  // nominal when free
    std::optional<Vector> x0;  // NaN entries are free
    std::optional<Vector> xf;
    // φ of the final state, or of the final state and the final time.
    std::function<double(const Vector& x_final)> mayer;
    std::function<double(const Vector& x_final, double t_final)> mayer_with_time;
    RowFunction path;
    // (lower, upper); a side of one value applies to every component.
    std::optional<std::pair<Vector, Vector>> x_bounds;
    std::optional<std::pair<Vector, Vector>> u_bounds;
    std::string name = "ocp";
    bool free_tf = false;
    std::pair<double, double> tf_bounds{0.001, 10000.0};
};

inline const std::vector<std::string> TRANSCRIPTIONS = {"dcnlp", "simpson", "gl4", "gl5"};

struct Slice {
    Eigen::Index start = 0, end = 0;
    std::vector<Eigen::Index> shape;
};

// The pieces of z; UC as N × (k·n_u), point-major columns.
struct Pieces {
    Array X, XC, U, UC;
    std::optional<double> TF;
};

struct TranscriptionResult;

class Transcription {
public:
    // InvalidValue "kind must be one of ('dcnlp', 'simpson', 'gl4', 'gl5')".
    Transcription(const OCP& ocp, int n_seg, std::string kind = "gl5", bool modified = true);
    virtual ~Transcription() = default;

    const OCP& ocp;
    int n_seg;
    std::string kind;
    bool modified;
    Column times;
    Eigen::Index n_var = 0;

    int k() const;  // collocation points per segment
    bool has(const std::string& piece) const { return _slices.count(piece) != 0; }

    double tf_of(const Vector& z) const;
    Column times_of(const Vector& z) const;
    Pieces unpack(const Vector& z) const;
    // The final node's state, the last row of X, read without unpacking the rest of z.
    Vector final_state(const Vector& z) const;
    // InvalidValue when a present piece is missing (named) or of the wrong size.
    Vector pack(const Pieces& pieces) const;
    Array collocation_times(const std::optional<Column>& times = std::nullopt) const;  // N × k

    Vector defects(const Vector& z) const;
    Vector boundary(const Vector& z) const;
    std::vector<std::pair<double, double>> variable_bounds() const;

    Vector equality(const Vector& z) const;
    virtual Vector inequality(const Vector& z) const;
    double objective(const Vector& z) const;

    // Asked once per solver iteration. True ends the solve at the iterate it stopped at, `stopped`
    // set: after the first accepted step the last accepted iterate, at the start the start itself
    // (clamped into the bounds, as the minimiser took it), iteration 0.
    std::function<bool()> stop_requested;
    // Told after each solver iteration that goes on: the iterations so far and their limit.
    std::function<void(int iteration, int limit)> on_progress;

    // Route A: "SLSQP"; any other method: an augmented-Lagrangian route.
    TranscriptionResult solve(const Vector& z0, const std::string& method = "SLSQP", int maxiter = 400,
                              double ftol = 1e-12, bool verbose = false) const;

    // Columns of z that move together when the equality Jacobian is
    // approximated: node variables two nodes apart never share a segment.
    std::vector<std::vector<Eigen::Index>> equality_column_groups() const;
    // Which of the perturbed columns each equality entry depends on.
    Eigen::Index equality_owner(Eigen::Index row, const std::vector<Eigen::Index>& group) const;

private:
    friend struct TranscriptionTestAccess;

    // Whether the SLSQP route is given the spacer rows of slsqp_spacer_rows.
    bool _spacer_rows = true;

    // Where each piece ("X", "XC", "U", "UC", "TF") lies in z.
    std::map<std::string, Slice> _slices;
    // The controls at the collocation points, N × (k·n_u).
    Array _collocation_controls(const Array& U, const Array* UC) const;
};

struct TranscriptionResult {
    Vector x;
    bool success = false;  // converged and feasible: convergence.converged()
    // The constraint violation (largest |equality| and inequality shortfall) of every iteration
    // and of the result, against the feasibility bound 1e-8; the solver's message as the reason
    // when it stopped short. A NaN or infinite violation is diverged.
    ConvergenceRecord convergence;
    int nit = 0;
    double objective = 0.0;
    std::string message;
    // The minimiser ended without its objective settling: by round-off, a failure of its
    // subproblem or line search, or at the iteration limit. The point it hands back may yet be an
    // optimum, which only a test of the caller's own can tell.
    bool stopped_short = false;
    // The caller's stop ended the solve: x is the last iterate the minimiser accepted (the start,
    // nit 0, when no step was), its constraint violation the one `convergence` closes with, not
    // converged (STOPPED_REASON).
    bool stopped = false;
    // Stopped before the minimiser's first accepted step: x is the start.
    bool stopped_at_start() const { return stopped && nit == 0; }
    const Transcription* transcription = nullptr;
    Pieces solution;
    double max_defect = 0.0;
};

int n_nlp_variables(const Transcription& t);

// How many inert inequality rows (1 ≥ 0, no derivative) the SLSQP route adds to a problem of
// `inequalities` inequalities in `variables` unknowns: one where SLSQP's subproblem would hold
// those and both bounds of every unknown in a matrix whose columns lie a multiple of 128 values
// (1 KiB) apart, none elsewhere. Its Householder steps walk that matrix along its rows, and at
// such a spacing the walk falls into a few cache sets and its loads wait on the stores before
// them: an iteration of the glide on 50 segments (256 unknowns, columns 512 apart) took 100 ms
// against 15 to 20 ms on 49 or 51, and the row takes back half of it (the rest is the same walk
// over the unknowns' own square matrix, 256 apart, which no row moves); the paper model's on 24
// segments (columns 4 + 2 · 126 apart) 6.7 ms against 2 to 3 ms on 23 or 25, all of which the row
// takes back; on 88 (896 apart) its solve takes 26 s without the row and 16 s with it. The row is
// met at every point and never binds: the solve's iterates, and so its every figure, are those it
// has without it.
int slsqp_spacer_rows(Eigen::Index inequalities, Eigen::Index variables);

// The reason a convergence record of a solve ended by its caller's stop gives.
inline constexpr const char* STOPPED_REASON = "停止しました";

// Our own words for why NLopt stopped short, from its result code (nlopt::result as int); the
// solver's own text, when it gave one, follows only as a parenthesised detail. Empty for the
// codes that mean convergence.
std::string nlopt_stop_reason(int code, const std::string& detail = {});

}  // namespace halvane::vizizi
