#pragma once

// Sequential conjugate gradient-restoration (SCGRA) for optimal-control problems
//   minimise I = ∫₀¹ f(τ, x, u, π) dτ + g(x(1), π)
//   subject to ẋ = Φ(τ, x, u, π), S(τ, x, u, π) = 0, ψ(x(1), π) = 0, x(0) fixed,
// on a uniform grid of N + 1 nodes in normalised time τ ∈ [0, 1]. Hamiltonian H = f − λᵀΦ + ρᵀS.
// A node array has one row per component and one column per node.

#include <Eigen/Core>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/convergence.h"
#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/runge_kutta.h"

namespace halvane::scgra {

using Vec = Eigen::VectorXd;
using Mat = Eigen::MatrixXd;
using VecIn = Eigen::Ref<const Vec>;
using VecOut = Eigen::Ref<Vec>;
using MatOut = Eigen::Ref<Mat>;

// The value of a measure at a point that is inadmissible or cannot be evaluated.
inline constexpr double BIG = 1e30;

// A problem class that keeps its own data under a name the solver reserves.
class NameClash : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "TypeError"; }
};

// The shooting matrix of a linear boundary-value problem is singular: the grid's point has no
// correction (a solve stops there and says so).
class SingularShots : public SingularSystem {
public:
    using SingularSystem::SingularSystem;
};

struct Sizes {
    int n = 1;  // states
    int m = 1;  // controls
    int p = 0;  // parameters
    int k = 1;  // non-differential constraints
    int q = 1;  // terminal constraints
    int N = 2;  // grid intervals
};

struct Settings {
    double e1 = 1e-7;               // convergence bound on the constraint error P
    double e2 = 0.001;              // convergence bound on the optimality error Q
    double Past = 0.0001;           // largest P a gradient step may leave
    std::optional<double> e1_rest = std::nullopt;  // restoration target (a cycle's may be tighter); absent: e1 * 0.01
    int max_iter = 100;
    double eps_gs = 0.0001;         // width at which the golden-section search stops
    bool conjugate = true;
    bool verbose = true;
    bool save_enable = false;
};

// The problem class's own data, declared to the base before it stores anything.
struct ProblemData {
    std::string class_name = "Scgra";
    std::vector<std::string> names;
};

struct HistoryRecord {
    int iter = 0;
    double I = 0, P = 0, Q = 0, alpha = 0;
    Vec pi;
};

class Scgra {
public:
    static const std::array<const char*, 52> RESERVED;

    Scgra(const Sizes& sizes, const Settings& settings = {}, const ProblemData& own = {});
    virtual ~Scgra() = default;
    Scgra(const Scgra&) = default;
    Scgra& operator=(const Scgra&) = delete;

    // ---- Problem ------------------------------------------------------------------------------
    virtual bool is_admissible(const Mat& x, const Mat& u, const Vec& pi) const;

    // Values at one time; outputs arrive sized ((n,), (n, n), (k, p)...).
    virtual double f(double t, VecIn x, VecIn u, VecIn pi) const = 0;
    virtual void fx(double t, VecIn x, VecIn u, VecIn pi, VecOut out) const = 0;
    virtual void fu(double t, VecIn x, VecIn u, VecIn pi, VecOut out) const = 0;
    virtual void fpi(double t, VecIn x, VecIn u, VecIn pi, VecOut out) const = 0;
    virtual double g(VecIn x, VecIn pi) const = 0;
    virtual void gx(VecIn x, VecIn pi, VecOut out) const = 0;
    virtual void gpi(VecIn x, VecIn pi, VecOut out) const = 0;
    virtual void Phi(double t, VecIn x, VecIn u, VecIn pi, VecOut out) const = 0;
    virtual void Phix(double t, VecIn x, VecIn u, VecIn pi, MatOut out) const = 0;
    virtual void Phiu(double t, VecIn x, VecIn u, VecIn pi, MatOut out) const = 0;
    virtual void Phipi(double t, VecIn x, VecIn u, VecIn pi, MatOut out) const = 0;
    virtual void S(double t, VecIn x, VecIn u, VecIn pi, VecOut out) const = 0;
    virtual void Sx(double t, VecIn x, VecIn u, VecIn pi, MatOut out) const = 0;
    virtual void Su(double t, VecIn x, VecIn u, VecIn pi, MatOut out) const = 0;
    virtual void Spi(double t, VecIn x, VecIn u, VecIn pi, MatOut out) const = 0;
    virtual void Psi(VecIn x, VecIn pi, VecOut out) const = 0;
    virtual void Psix(VecIn x, VecIn pi, MatOut out) const = 0;
    virtual void Psipi(VecIn x, VecIn pi, MatOut out) const = 0;

    // ---- Hamiltonian --------------------------------------------------------------------------
    double H(double t, VecIn x, VecIn u, VecIn pi, VecIn lam, VecIn rho) const;
    Vec Hx(double t, VecIn x, VecIn u, VecIn pi, VecIn lam, VecIn rho) const;
    Vec Hu(double t, VecIn x, VecIn u, VecIn pi, VecIn lam, VecIn rho) const;
    Vec Hpi(double t, VecIn x, VecIn u, VecIn pi, VecIn lam, VecIn rho) const;

    // ---- State --------------------------------------------------------------------------------
    void init();
    void Init() { init(); }
    // Column 0 of x_est becomes the fixed initial state. Replaces the point only.
    void set_initial_guess(const Mat& x_est, const Mat& u_est, const Vec& pi_est);
    void SetInitialGuess(const Mat& x_est, const Mat& u_est, const Vec& pi_est) { set_initial_guess(x_est, u_est, pi_est); }
    bool has_point() const { return x.size() > 0; }

    // The iteration archive (x, u, pi, lam, mu, rho, iter); ".npz" is appended when missing.
    void save(std::filesystem::path filename) const;
    std::string gen_file_name() const;  // "iter_007.npz"

    // ---- Grid numerics ------------------------------------------------------------------------
    // One classical Runge–Kutta step of dy/dt = F(t, y).
    template <class F>
    static Vec rk4(F&& F_, double dt, double t, const Vec& y) {
        return runge_kutta4(F_, t, y, dt, Rk4Sum::sixth_step_times_sum);
    }
    // Second-order derivative along the columns (one-sided at both ends).
    static Mat finite_diff(const Mat& f, double h);
    // ∫₀^τ_j F dτ at every node, row by row; exact for quadratics in τ.
    Mat cumint(const Mat& F) const;
    Vec quad(const Mat& F) const;  // ∫₀¹ of each row
    double quad(const Vec& F) const;
    // Linear interpolation of the node columns at one time, clamped to [0, 1].
    Vec interp(double t, const Mat& f) const;

    // ---- Error measures and objectives --------------------------------------------------------
    // e(τ) = x(τ) − x(0) − ∫₀^τ Φ dτ′ at the nodes.
    Mat state_defect(const Mat& x, const Mat& u, const Vec& pi) const;
    // P = ∫‖e‖² + ∫‖S‖² + ‖ψ‖²; BIG for an inadmissible or non-finite point. Without arguments: the
    // current point.
    double con_err() const;
    double con_err(const Mat& x, const Mat& u, const Vec& pi) const;
    // The terms of Q: adjoint equation, H_u, H_π, λ terminal condition; (BIG, 0, 0, 0) when one is not
    // finite.
    std::array<double, 4> opt_err_terms(const Mat& x, const Mat& u, const Vec& pi, const Mat& lam, const Vec& mu,
                                        const Mat& rho) const;
    double opt_err(const Mat& x, const Mat& u, const Vec& pi, const Mat& lam, const Vec& mu, const Mat& rho) const;
    // I = ∫f + g (non-finite values pass through).
    double eval_func() const;
    double eval_func(const Mat& x, const Mat& u, const Vec& pi) const;
    // J = ∫[f + λᵀ(ẋ − Φ) + ρᵀS] + μᵀψ + g with ẋ − Φ = de/dτ; BIG for an inadmissible or non-finite point.
    double aug_eval_func(const Mat& x, const Mat& u, const Vec& pi, const Mat& lam, const Vec& mu,
                         const Mat& rho) const;

    // ---- Linear two-point boundary-value problem ----------------------------------------------
    // The correction (A, B, C) and its multipliers; kg = 1, kr = 0 is the gradient direction,
    // kg = 0, kr = 1 the restoration direction.
    struct Correction {
        Mat A, B;
        Vec C;
        Mat lam;
        Vec mu;
        Mat rho;
    };
    struct BRho {
        Vec B, rho;
    };
    // The KKT system [[I, Suᵀ], [Su, 0]] at one time.
    BRho Brho(double t, VecIn x, VecIn u, VecIn pi, VecIn A, VecIn C, VecIn lam, int kg, int kr) const;
    Correction solve_ltpbvp(int kg, int kr);
    // Whether the shots' Runge–Kutta steps (one per interval) can carry the linearised motion
    // about the current point: for each root λ of Φx at each node, the step z = λ·dt mirrored into
    // the left half-plane (the state shot sees λ, the adjoint shot −λ) is amplified by |R(z)|, R
    // the scheme's amplification, where the motion itself does not grow. On a grid too coarse for
    // the fastest motion (a phugoid turning more than 2√2 rad per interval) the shots so grow by
    // orders per step; once that growth over the grid, `growth` (the product of the steps' largest
    // amplifications), passes 1/ε the shooting matrix has no digit left, and the optimality error
    // goes beyond any bound or the matrix is singular: not `stable`. `turn` is the largest |z| that
    // is amplified, `needed_N` the interval count from which no root at the point is.
    struct ShotStability {
        bool stable = true;
        double growth = 1.0, turn = 0.0;
        int needed_N = 0;
    };
    ShotStability shot_stability() const;
    // The length in τ of one period of the fastest oscillation of the motion about the current
    // point: 2π over the largest imaginary part of the roots of Φx at the nodes (a glider's
    // phugoid, within some 10 % of Lanchester's period π√2·V/g). 0 when no root is complex.
    // Taken from the equations, not from the turns of the path: a restored path on a grid too
    // coarse for the oscillation shows turns that are not the motion's (on 50 intervals the C_L
    // 1.1 phugoid of 3.6 intervals a period turns as if it had 8.7).
    double oscillation_period() const;
    // The intervals a period of that oscillation should span for the grid's J to follow the
    // gradient of the boundary-value problem, with a margin: on the phugoids of C_L 1.1 to 1.4
    // of the default glider on 50 to 100 intervals it did not at 3.3 to 4.6 intervals a period
    // (one start passed at 4.3) and did at every count from 5.2 on.
    static constexpr double INTERVALS_PER_PERIOD = 6.0;
    // What a run whose shots the grid cannot carry tells the user to change, given the interval
    // count `needed_N` from which they can: "分割数を 156 以上にしてください". A problem whose
    // caller offers fewer intervals says what else can be changed.
    virtual std::string finer_grid_advice(int needed_N) const;
    // What a run whose boundary-value problem cannot be solved on the grid (a singular shooting
    // matrix, an optimality error that is not finite) tells the user to change: a finer grid or
    // another start. A problem whose caller offers no finer grid than N says what else can be.
    virtual std::string unsolvable_grid_advice() const;

    // ---- Gradient phase --------------------------------------------------------------------------
    // The minimiser of J on [low, up] by golden sections, to a bracket of eps_gs.
    template <class F>
    double golden_selection(double low, double up, F&& J) const {
        const double r = 0.6180339887498949;
        for (int cnt = 0; up - low > eps_gs && cnt < 1000; ++cnt) {
            const double a1 = low + (1.0 - r) * (up - low), a2 = low + r * (up - low);
            const double j1 = J(a1);
            const double j2 = J(a2);
            if (j1 < j2)
                up = a2;
            else
                low = a1;
        }
        return (low + up) / 2.0;
    }
    // The gradient step along (A, B, C): J's minimiser, bracketed by doubling from the unit step
    // while J falls (within the unit step once the cycle's Q_terms meet e2), then halved until it
    // leaves P at most Past and the parameters positive.
    double find_alpha_grad(const Mat& A, const Mat& B, const Vec& C, const Mat& lam, const Vec& mu,
                           const Mat& rho) const;
    void update(double alpha, const Mat& A, const Mat& B, const Vec& C, const Mat& lam, const Vec& mu,
                const Mat& rho);
    struct GradientStep {
        Correction direction;  // the combined direction and the gradient-phase multipliers
        double alpha = 0.0;
        double Q = 0.0;        // at the point before the step
        // The fall of J per unit step along the gradient direction that the boundary-value
        // problem promises, −∫‖B‖² − ‖C‖², and the one the grid's J shows (central
        // differences); false when the grid's J does not fall along it at all, or, at a point that
        // already meets both tolerances, by less than half the promised rate. The boundary-value
        // problem linearises the continuous equations between the nodes, so on a grid too coarse
        // for the path (a phugoid with a few nodes per period) its gradient may be no descent
        // direction of the discretised problem, and the point is then left unmoved.
        double promised_slope = 0.0, grid_slope = 0.0;
        bool descends = true;
    };
    GradientStep conj_grad();

    // ---- Restoration and main iteration ---------------------------------------------------------
    // The constraint errors of the grid linearised about the current point: the very residuals
    // whose squares make P (each scaled by the square root of its quadrature weight), their
    // Jacobian J in the unknowns x(τ₁ … τ_N), u, π, and the column scale that makes the plain
    // norm of a step its restoration norm ∫(‖A‖² + ‖B‖²) + ‖C‖² on the grid (A(0) = 0). A step
    // y (in that scaled form) leaves ‖r + Jy‖² of P to first order.
    struct ConstraintLinearisation {
        Mat J;
        Vec r, scale;
    };
    // The damped least steps of one linearisation for any damping μ, from one singular-value
    // decomposition of J: y(μ) = −Jᵀ(JJᵀ + μI)⁻¹r and the fall of ‖r + Jy‖² it predicts.
    class DampedSteps {
    public:
        explicit DampedSteps(const ConstraintLinearisation& L);
        Vec step(double damping) const;
        double predicted_reduction(double damping) const;
        double largest_singular_value() const { return svd_.s.size() > 0 ? svd_.s[0] : 0.0; }

    private:
        Eigen::ArrayXd kept(double damping) const;
        Svd svd_;
        Vec ur_;  // Uᵀr
    };
    ConstraintLinearisation linearise_constraints() const;
    // The restoration correction (A, B, C) of the grid's own P, consistent with it, so that P
    // falls along it; without damping the least correction that zeroes the linearised
    // constraint errors. The multipliers of the result are left empty.
    Correction restoration_step(double damping = 0.0) const;
    // Restoration steps until P ≤ e1_rest: the boundary-value correction with halving while it
    // reduces P by 1 % or more, then damped steps consistent with the grid's P (Levenberg–
    // Marquardt on its residuals); at most max_steps steps and max_trials halvings or dampings
    // per step. Then Gauss–Newton steps with halving remove the last node's state defect, which
    // P weighs by its quadrature share only, within the same max_steps. Returns the P it leaves;
    // restore_stalled when that, with the last node's defect counted pointwise, is above e1_rest.
    // A smaller target (a cycle's restoration, see solve) is followed below e1_rest while the
    // steps still halve P.
    double restore(int max_steps = 200, int max_trials = 30, double target = HUGE_VAL);
    // The target of the restoration that follows a gradient step whose augmented function fell
    // by `fall`: P with √P·Λ ≤ fall/100, Λ the norm of the gradient phase's multipliers (the
    // first-order change of I per unit constraint error), at most e1_rest. A restoration that
    // stops at a fixed P leaves the point off the constraints by about √P, and removing that
    // error in the next restoration moves I by Λ·√P whatever the next step: once the steps' gain
    // falls to that size, no halving rescues a cycle and the run stalls. Tied to the step's own
    // gain, the error left is a small share of it; e1_rest where J did not fall.
    double cycle_restoration_target(double fall) const;
    // Gradient-restoration cycles until P ≤ e1 and Q ≤ e2 or max_iter accepted cycles; true when
    // converged. The record `convergence` holds P of every accepted cycle against e1 (the start's
    // alone when it meets both tolerances and needs no cycle), and says why a run did not converge
    // (Q above e2, constraints not restored, a non-finite Q, shots that the grid cannot carry, a
    // singular shooting matrix, a gradient the grid does not follow).
    // A stop (stop_requested) before the first accepted cycle ends it with Cancelled; after it,
    // the run ends at the point of the last accepted cycle, `stopped` set, not converged.
    bool solve();
    bool Calc() { return solve(); }

    // Hooks of a run: log lines (to the model log when unset, only with verbose), progress per accepted
    // cycle, and a stop test per cycle and restoration step (true stops the run with Cancelled).
    struct Progress {
        int iteration, limit;
        double I, P, Q;
    };
    std::function<void(const std::string&)> log_sink;
    std::function<void(const Progress&)> on_progress;
    std::function<bool()> stop_requested;

    // ---- Sizes, settings, grid ----------------------------------------------------------------
    const int n, m, p, k, q, N;
    const double e1, e2, e1_rest, Past;
    const int max_iter;
    const double eps_gs;
    const bool conjugate, verbose, save_enable;
    Vec tau;
    double dt;

    // ---- Point and multipliers (empty until set) ----------------------------------------------
    Mat x, u;
    Vec pi;
    Mat lam;
    Vec mu;
    Mat rho;

    // ---- Iteration state ----------------------------------------------------------------------
    int iter_cnt = 0;
    Mat A_hat, B_hat;
    Vec C_hat;
    Mat lam_g;
    Vec mu_g;
    Mat rho_g;
    std::optional<std::array<double, 4>> Q_terms;
    bool restore_stalled = false;
    bool stopped = false;  // the last solve ended by a stop, at its last accepted cycle's point
    std::vector<HistoryRecord> history;
    ConvergenceRecord convergence;

protected:
    bool _first_run = true;
    Mat _x_old, _u_old;
    Vec _pi_old;
    Mat _e_nodes;

    // d[Ã; λ]/dτ at one time.
    Vec _a_lambda_diff(double t, const Vec& y, const Vec& C, int kg, int kr) const;
    struct Shot {
        Correction c;  // mu unused
        Vec hpi;       // terminal, parameter and λ(1) residuals
    };
    // One forward solution from λ(0) = w[0:n], C = w[n:n+p].
    Shot _shoot(const Vec& w, int kg, int kr) const;

    void _push();
    void _pop();
    Correction _correction(const ConstraintLinearisation& L, const Vec& y) const;
    // One accepted damped step on the grid's residuals, P and the damping μ updated; false when
    // none of max_trials dampings reduces P.
    bool _damped_restoration(double& P, double& mu, int max_trials);

private:
    Mat _phi_nodes(const Mat& x, const Mat& u, const Vec& pi) const;  // Φ at every node
    Mat _s_nodes(const Mat& x, const Mat& u, const Vec& pi) const;    // S at every node
    // The gradient-phase norm of (B, C) and the inner product of two such pairs.
    double _grad_norm(const Mat& B, const Vec& C) const;
    double _grad_dot(const Mat& B, const Vec& C, const Mat& B_hat_, const Vec& C_hat_) const;
    // P with the last node's state defect counted once more, pointwise: the error of a point
    // whose path flown ends where ψ holds, not only its node.
    double _end_error(const Mat& x, const Mat& u, const Vec& pi) const;
    // What a run whose gradient the grid does not follow tells the user: the intervals a period of
    // the fastest oscillation spans and the count that gives it INTERVALS_PER_PERIOD; nothing
    // when the motion does not oscillate or the grid already gives it that many.
    std::string _coarse_path_advice() const;
    void log_line(const std::string& line) const;
    void check_stop() const;
};

}  // namespace halvane::scgra
