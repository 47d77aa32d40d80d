// The parallel batch's decision to skip an airfoil on a catalogue another
// program damaged: a stored run whose every point's flag or figures are
// damaged holds no result, so the case is run again as if it were missing; a
// sound run, or one with a usable point left, is still skipped.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/parallel_batch.h"
#include "support/sqlite_by_hand.h"

namespace halvane::airfoil_view {
namespace {

using halvane::testing::ScopedCatalogue;
using halvane::testing::write_by_hand;

// The batch settings of the conditions ScopedCatalogue::add_run stores.
Json fixture_batch_settings() {
    return Json{{"reynolds_values", Json::array({2e5})},
                {"mach", 0.0},
                {"ncrit", 9.0},
                {"alpha_start", -4.0},
                {"alpha_end", 8.0},
                {"alpha_step", 1.0},
                {"xtr_top", 1.0},
                {"xtr_bot", 1.0},
                {"n_panel", 160},
                {"iter_limit", 200},
                {"retries", 0},
                {"want_cp", false},
                {"want_bl", false}};
}

struct SkipCase {
    const char* what;
    const char* damage;  // an UPDATE of polar_points' points of the run, empty for none
    bool skipped;
};

TEST(ParallelBatchDamagedRuns, ARunWithoutAUsablePointIsRunAgainAndASoundOneIsSkipped) {
    const std::vector<SkipCase> cases = {
        {"sound run", "", true},
        {"every flag 2", "converged = 2", false},
        {"every lift text", "cl = 'lots'", false},
        {"every drag infinite", "cd = 9e999", false},
        {"one usable point left", "converged = 2 WHERE sequence > 0", true},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedCatalogue cat;
        const int64_t id = cat.add_airfoil("NACA 2412", halvane::testing::naca4(2, 4, 12, 20));
        cat.add_run(id, 2e5, {{0.0, 0.25, 0.008}, {2.0, 0.45, 0.009}, {4.0, 0.65, 0.011}});
        if (*c.damage != '\0') write_by_hand(cat.path, std::string("UPDATE polar_points SET ") + c.damage);
        // The catalogue's own store; no XFOIL is started for the decision.
        const ParallelBatchRunner runner(BatchCatalogue::standard(), cat.path, "xfoil", fixture_batch_settings(),
                                         std::nullopt, 1);
        ASSERT_EQ(runner.cases().size(), 1u);
        EXPECT_EQ(runner.case_exists(runner.cases().front()), c.skipped);
    }
}

}  // namespace
}  // namespace halvane::airfoil_view
