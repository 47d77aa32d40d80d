// A result page on a run whose points' converged flags another program wrote
// as text or a fraction: such a point is no converged point, so its angle is
// not offered for the pressure view, where 2.5 read as 2 made it one.
#include <QComboBox>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/solver_polar_page.h"
#include "catalogue_window_support.h"
#include "support/sqlite_by_hand.h"
#include "support/test_support.h"

namespace halvane::airfoil_database_main {
namespace {

TEST(SolverPolarPageDamagedFlags, APointOfUnknownFlagIsNoAngleToPick) {
    for (const char* literal : {"2.5", "'yes'", "9e999"}) {
        SCOPED_TRACE(literal);
        halvane::testing::TempDir dir;
        const std::filesystem::path db = dir / "airfoils.sqlite3";
        const auto coords = std::make_shared<const Eigen::MatrixX2d>(halvane::testing::naca4(0, 0, 12, 40));
        const int64_t id = database::save_airfoil(db, "NACA 0012", "n0012.dat", *coords, "t");
        halvane::testing::StoredRun stored;
        stored.alphas = {-2.0, 0.0, 2.0};
        const int64_t run_id = halvane::testing::store_run(db, id, *coords, stored);
        halvane::testing::write_by_hand(db, std::string("UPDATE polar_points SET converged = ") + literal +
                                                " WHERE run_id = " + std::to_string(run_id) + " AND sequence = 1");
        SolverPolarPage page{db};
        auto [run, points] = database::get_analysis_run_summary(db, run_id);
        ASSERT_TRUE(run);
        page.set_data("NACA 0012  XFOIL 6.99  Re=2e+05  M=0.000", points, run, coords);
        ASSERT_EQ(page.alpha_box->count(), 2);
        EXPECT_EQ(page.alpha_box->itemText(0), QStringLiteral("α = -2.00°"));
        EXPECT_EQ(page.alpha_box->itemText(1), QStringLiteral("α = +2.00°"));
    }
}

}  // namespace
}  // namespace halvane::airfoil_database_main
