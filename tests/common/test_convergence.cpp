#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

// Whatever comes after, a residual that was NaN or infinite never passes.
TEST(ConvergenceRecord, NonFiniteResidualIsDivergedForGood) {
    for (double bad : {NaN, Inf, -Inf}) {
        ConvergenceRecord r(SolverControl{10, 1e-6});
        r.add(1e-3);
        EXPECT_FALSE(r.add(bad));
        EXPECT_FALSE(r.add(0.0));
        EXPECT_EQ(r.state(), ConvergenceState::diverged);
        EXPECT_NE(r.message().find("発散しました"), std::string::npos) << r.message();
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
