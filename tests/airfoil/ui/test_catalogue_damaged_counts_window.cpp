// The catalogue window on a catalogue whose whole-number fields another
// program wrote as text or a fraction: the run list's point counts, the
// result table's point count and the information line show a dash there,
// not the "0/0" (or the 2 of 2.5) SQLite reads such a value as, and the rows
// are listed all the same.
#include <QLabel>
#include <QTableView>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <string>

#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "airfoil/ui/airfoil_picker.h"
#include "catalogue_window_support.h"
#include "support/sqlite_by_hand.h"
#include "support/test_support.h"

namespace halvane::airfoil_database_main {
namespace {

using halvane::testing::write_by_hand;

TEST(CatalogueDamagedCounts, TheRunListAndTheAirfoilRowShowADash) {
    struct Case {
        const char* converged;
        const char* requested;
        const char* point_count;
        const char* shown;  // the run list's count cell
    };
    for (const Case& c : {Case{"'many'", "''", "'n/a'", "—/—"}, Case{"2.5", "4", "x'3132'", "—/4"},
                          Case{"4", "9e999", "7.5", "4/—"}}) {
        SCOPED_TRACE(c.converged);
        halvane::testing::TempDir dir;
        const std::filesystem::path db = dir / "airfoils.sqlite3";
        database::set_auto_repair(db, false);
        const Eigen::MatrixX2d outline = halvane::testing::naca4(2, 4, 12, 30);
        const int64_t id = database::save_airfoil(db, "NACA 2412", "NACA 2412.dat", outline, "test");
        const int64_t sound = halvane::testing::store_run(db, id, outline, halvane::testing::StoredRun{});
        const int64_t run_id = halvane::testing::store_run(db, id, outline, halvane::testing::StoredRun{});
        write_by_hand(db, std::string("UPDATE analysis_runs SET converged_count = ") + c.converged +
                              ", requested_count = " + c.requested + " WHERE id = " + std::to_string(run_id) +
                              "; UPDATE airfoils SET point_count = " + c.point_count + " WHERE id = " +
                              std::to_string(id));
        MainWindow w(db);
        const auto row = w.results_model->row_of(id);
        ASSERT_TRUE(row);
        EXPECT_EQ(w.results_model->index(*row, 2).data().toString().toStdString(), "—");
        w.results->selectRow(*row);
        ASSERT_EQ(w.runs_table->rowCount(), 2);
        for (int r = 0; r < 2; ++r) {
            const int64_t listed = w.runs_table->item(r, 0)->data(Qt::UserRole).toLongLong();
            EXPECT_EQ(w.runs_table->item(r, 3)->text().toStdString(), listed == sound ? "4/4" : c.shown);
        }
        const std::string info = w.info->text().toStdString();
        EXPECT_NE(info.find("座標点: —"), std::string::npos) << info;
    }
}

// The airfoil picker's information line, on the same damage.
TEST(CatalogueDamagedCounts, ThePickersInformationLineShowsADash) {
    for (const char* literal : {"'n/a'", "7.5"}) {
        SCOPED_TRACE(literal);
        halvane::testing::ScopedCatalogue cat;
        const int64_t id = cat.add_airfoil("E387", halvane::testing::naca4(2, 4, 12, 20));
        write_by_hand(cat.path, std::string("UPDATE airfoils SET point_count = ") + literal + " WHERE id = " +
                                    std::to_string(id));
        AirfoilPickerDialog d(QStringLiteral("翼型"), id);
        EXPECT_TRUE(d.info->text().startsWith(QStringLiteral("E387  (E387.dat)   座標点 —   最大翼厚 ")))
            << d.info->text().toStdString();
    }
}

}  // namespace
}  // namespace halvane::airfoil_database_main
