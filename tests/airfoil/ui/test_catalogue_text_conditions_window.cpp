// The catalogue window on a run whose conditions another program wrote as
// text into their REAL columns: the run list and the polar's heading show a
// dash there, not the 0 (or the number the text begins with) that SQLite
// reads such text as.
#include <QTableWidget>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "airfoil/ui/catalogue_plots.h"
#include "airfoil/ui/solver_polar_page.h"
#include "catalogue_window_support.h"
#include "support/sqlite_by_hand.h"
#include "support/test_support.h"

namespace halvane::airfoil_database_main {
namespace {

using halvane::testing::write_by_hand;

TEST(CatalogueTextConditions, TheRunListAndThePolarHeadingShowADash) {
    struct Case {
        const char* reynolds;
        const char* mach;
    };
    for (const Case& c : {Case{"'abc'", "''"}, Case{"'2e5 Re'", "x'30'"}}) {
        halvane::testing::TempDir dir;
        const std::filesystem::path db = dir / "airfoils.sqlite3";
        database::set_auto_repair(db, false);
        const Eigen::MatrixX2d outline = halvane::testing::naca4(2, 4, 12, 30);
        const int64_t id = database::save_airfoil(db, "NACA 2412", "NACA 2412.dat", outline, "test");
        const int64_t run_id = halvane::testing::store_run(db, id, outline, halvane::testing::StoredRun{});
        write_by_hand(db, std::string("UPDATE analysis_runs SET reynolds = ") + c.reynolds + ", mach = " + c.mach +
                              " WHERE id = " + std::to_string(run_id));
        MainWindow w(db);
        const auto row = w.results_model->row_of(id);
        ASSERT_TRUE(row);
        w.results->selectRow(*row);
        ASSERT_EQ(w.runs_table->rowCount(), 1) << c.reynolds;
        EXPECT_EQ(w.runs_table->item(0, 2)->text().toStdString(), "Re=—, M=—") << c.reynolds;
        const std::string title = w.solver_page("XFOIL")->plot->title;
        EXPECT_NE(title.find("Re=—  M=—"), std::string::npos) << c.reynolds << ": " << title;
    }
}

}  // namespace
}  // namespace halvane::airfoil_database_main
