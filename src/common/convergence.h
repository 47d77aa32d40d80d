// The honest end of an iterative solve. Every iterative solver takes its
// limits as a `SolverControl`, records the residual of each iteration in a
// `ConvergenceRecord` and hands the record back with its result, so that a
// window can show "did not converge" plainly instead of a number.
//
// A residual that is NaN or infinite is never converged: the record's state
// becomes `diverged` at once and stays so, whatever comes after.
#pragma once

#include <string>
#include <vector>

namespace halvane {

// The limits of an iterative solve.
struct SolverControl {
    int max_iterations = 100;
    // Converged when the residual (the solver says what it measures) is at
    // most this.
    double tolerance = 1e-8;
};

enum class ConvergenceState {
    converged,      // the last residual is finite and at most the tolerance
    not_converged,  // the iteration limit came first, or the solver stopped short
    diverged,       // a residual was NaN or infinite, or the solver saw a blow-up
};

class ConvergenceRecord {
public:
    ConvergenceRecord() = default;
    explicit ConvergenceRecord(SolverControl control) : control_(control) {}

    // Records the residual of one more iteration and tells whether the solve
    // has now converged. A non-finite residual makes the record diverged for
    // good; so does a residual after the record was marked diverged.
    bool add(double residual);
    // The residual of the point the solver hands back, which closes the
    // history: it stands in for the last iteration's entry (the point is one
    // the iterations reached), or is the first entry of an empty record.
    // Non-finite makes the record diverged, as in add.
    bool close_with(double residual);
    // Continues this record with a later leg of the same solve, one restarted from the point this
    // record stopped at: the leg's residuals follow these (so the history and the count of
    // iterations are the whole solve's), and the leg's verdict (stopped short, its reason) replaces
    // this one's, since the leg's end is the solve's. The limits stay this record's; a divergence
    // on either side stays, with its reason.
    void append(const ConvergenceRecord& leg);

    // The solver saw divergence by a test of its own (a clamp reached, an
    // equilibrium that does not exist); `why` is the user-facing reason.
    void mark_diverged(std::string why);
    // The solver's own test failed although the residual passed (a second
    // condition that is not met); `why` is the user-facing reason.
    void mark_not_converged(std::string why);

    ConvergenceState state() const;
    bool converged() const { return state() == ConvergenceState::converged; }
    // True once the limit of iterations is used up.
    bool exhausted() const { return iterations() >= control_.max_iterations; }

    int iterations() const { return static_cast<int>(residuals_.size()); }
    // The last residual, NaN before the first iteration.
    double last_residual() const;
    const std::vector<double>& residuals() const { return residuals_; }
    const SolverControl& control() const { return control_; }
    // The solver's own reason given to mark_*, or "".
    const std::string& reason() const { return reason_; }

    // "" when converged; otherwise the Japanese text a window shows in place
    // of the result, naming the iterations, the last residual and the
    // tolerance: "収束しませんでした (反復 500 回、残差 1.2e-03、許容値 1e-05)",
    // "発散しました (…)", followed by " — <reason>" when the solver gave one;
    // a last residual that is no finite number shows as NO_NUMBER_TEXT.
    std::string message() const;

private:
    SolverControl control_;
    std::vector<double> residuals_;
    bool diverged_ = false;
    bool refused_ = false;
    std::string reason_;
};

}  // namespace halvane
