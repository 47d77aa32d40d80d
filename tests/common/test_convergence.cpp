#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "common/convergence.h"
#include "common/language.h"

using halvane::ConvergenceRecord;
using halvane::ConvergenceState;
using halvane::SolverControl;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(ConvergenceRecord, EndsByTheLastResidualAgainstTheTolerance) {
    ConvergenceRecord r(SolverControl{10, 1e-6});
    EXPECT_EQ(r.state(), ConvergenceState::not_converged);  // nothing done yet
    EXPECT_TRUE(std::isnan(r.last_residual()));
    EXPECT_FALSE(r.add(1e-2));
    EXPECT_FALSE(r.add(1e-5));
    EXPECT_TRUE(r.add(1e-6));  // at the tolerance counts
    EXPECT_TRUE(r.converged());
    EXPECT_EQ(r.iterations(), 3);
    EXPECT_EQ(r.message(), "");
    EXPECT_FALSE(r.add(2e-6));  // the last residual decides
}

// The returned point's residual closes the history in place of the last
// iteration's, so the count stays that of the iterations; a NaN still sticks.
TEST(ConvergenceRecord, ClosingResidualStandsInForTheLastIteration) {
    ConvergenceRecord r(SolverControl{2, 1e-6});
    EXPECT_FALSE(r.close_with(1e-3));  // an empty record takes it as its first entry
    EXPECT_EQ(r.iterations(), 1);
    r.add(1e-2);
    EXPECT_TRUE(r.close_with(1e-7));
    EXPECT_EQ(r.iterations(), 2);
    EXPECT_EXACT(r.residuals().front(), 1e-3);  // the stored value, untouched
    EXPECT_FALSE(r.close_with(NaN));
    EXPECT_FALSE(r.close_with(0.0));
    EXPECT_EQ(r.state(), ConvergenceState::diverged);
}

// A solve restarted from where it stopped: the legs' residuals make one history under the first
// record's limits, the last leg's stop decides, and a divergence is never undone by a later leg.
TEST(ConvergenceRecord, AppendedLegContinuesTheSolve) {
    ConvergenceRecord solve(SolverControl{5, 1e-6});
    solve.add(1e-2);
    solve.add(1e-7);
    solve.mark_not_converged("丸め誤差のため停止しました");
    ConvergenceRecord leg(SolverControl{3, 1e-8});
    leg.add(1e-7);
    leg.add(5e-7);
    solve.append(leg);
    EXPECT_EXACT(solve.residuals(), (std::vector<double>{1e-2, 1e-7, 1e-7, 5e-7}));
    EXPECT_EQ(solve.control().max_iterations, 5);
    EXPECT_TRUE(solve.converged());  // by the first record's tolerance, the earlier stop short replaced
    EXPECT_EQ(solve.reason(), "");
    EXPECT_FALSE(solve.exhausted());

    ConvergenceRecord short_again(SolverControl{1, 1e-8});
    short_again.add(1e-7);
    short_again.mark_not_converged("反復上限に達しました");
    solve.append(short_again);
    EXPECT_EQ(solve.iterations(), 5);
    EXPECT_TRUE(solve.exhausted());
    EXPECT_FALSE(solve.converged());
    EXPECT_EQ(solve.reason(), "反復上限に達しました");

    ConvergenceRecord blown(SolverControl{5, 1e-6});
    blown.add(NaN);
    blown.mark_diverged("発散の理由");
    blown.append(leg);
    EXPECT_EQ(blown.state(), ConvergenceState::diverged);
    EXPECT_EQ(blown.reason(), "発散の理由");
    ConvergenceRecord fine(SolverControl{5, 1e-6});
    fine.add(1e-7);
    fine.append(blown);
    EXPECT_EQ(fine.state(), ConvergenceState::diverged);
    EXPECT_EQ(fine.iterations(), 4);
    fine.append(fine);  // a record continued with itself doubles its history
    EXPECT_EQ(fine.iterations(), 8);
}

// Whatever comes after, a residual that was NaN or infinite never passes.
TEST(ConvergenceRecord, NonFiniteResidualIsDivergedForGood) {
    for (double bad : {NaN, Inf, -Inf}) {
        ConvergenceRecord r(SolverControl{10, 1e-6});
        r.add(1e-3);
        EXPECT_FALSE(r.add(bad));
        EXPECT_FALSE(r.add(0.0));
        EXPECT_EQ(r.state(), ConvergenceState::diverged);
        EXPECT_NE(r.message().find("発散しました"), std::string::npos) << r.message();
        // Ended on it, the message a window shows names no "nan" or "inf"
        // for the residual: the dash stands for it, in either language.
        ConvergenceRecord ended(SolverControl{10, 1e-6});
        ended.add(1e-3);
        ended.add(bad);
        EXPECT_EQ(ended.message(), "発散しました (反復 2 回、残差 —、許容値 1e-06)") << bad;
        halvane::set_current_language(halvane::LANG_EN);
        EXPECT_EQ(halvane::tr(ended.message()), "Diverged (2 iterations, residual —, tolerance 1e-06)") << bad;
        halvane::set_current_language(halvane::LANG_JA);
    }
    // A tolerance of infinity does not let a NaN through either.
    ConvergenceRecord loose(SolverControl{10, Inf});
    EXPECT_FALSE(loose.add(NaN));
}

TEST(ConvergenceRecord, SolverReasonsAndTheMessageInBothLanguages) {
    ConvergenceRecord limit(SolverControl{2, 1e-5});
    limit.add(0.5);
    limit.add(1.2e-3);
    EXPECT_TRUE(limit.exhausted());
    EXPECT_EQ(limit.message(), "収束しませんでした (反復 2 回、残差 1.2e-03、許容値 1e-05)");
    halvane::set_current_language(halvane::LANG_EN);
    EXPECT_EQ(halvane::tr(limit.message()), "Did not converge (2 iterations, residual 1.2e-03, tolerance 1e-05)");
    halvane::set_current_language(halvane::LANG_JA);

    ConvergenceRecord clamp(SolverControl{50, 1e-5});
    clamp.add(1e-7);
    clamp.mark_diverged("ねじれ角が上限に達しました");
    EXPECT_EQ(clamp.state(), ConvergenceState::diverged);
    EXPECT_EQ(clamp.reason(), "ねじれ角が上限に達しました");

    ConvergenceRecord second(SolverControl{50, 1e-5});
    second.add(1e-7);
    second.mark_not_converged("目標に届きません");
    EXPECT_EQ(second.state(), ConvergenceState::not_converged);
    EXPECT_NE(second.message().find(") — 目標に届きません"), std::string::npos);
}
