// The catalogue window on a catalogue file another program wrote figures
// into that are no finite numbers (an infinity, text): the lists, the
// information line, the coordinate table and the run list show a dash in
// their place, never "inf" or "nan".
#include <QLabel>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "airfoil/ui/solver_polar_page.h"
#include "airfoil/ui/catalogue_plots.h"
#include "airfoil/ui/cp_plot.h"
#include "catalogue_window_support.h"
#include "common/sqlite_db.h"
#include "support/test_support.h"

namespace halvane::airfoil_database_main {
namespace {

bool shows_no_number(const QString& text) {
    return text.contains(QStringLiteral("inf"), Qt::CaseInsensitive) ||
           text.contains(QStringLiteral("nan"), Qt::CaseInsensitive);
}

TEST(CatalogueDamagedFigures, NonFiniteStoredFiguresShowADash) {
    halvane::testing::TempDir dir;
    const std::filesystem::path db = dir / "airfoils.sqlite3";
    database::set_auto_repair(db, false);
    const Eigen::MatrixX2d outline = halvane::testing::naca4(2, 4, 12, 30);
    const int64_t id = database::save_airfoil(db, "NACA 2412", "NACA 2412.dat", outline, "test");
    halvane::testing::StoredRun run;
    const int64_t run_id = halvane::testing::store_run(db, id, outline, run);
    {
        sqlite::Connection conn = database::connect(db);
        conn.prepare("UPDATE airfoils SET max_thickness = 1e999, max_camber = 'Inf', max_thickness_x = -1e999 "
                     "WHERE id = ?")
            .bind(1, id)
            .run();
        conn.prepare("UPDATE coordinates SET x = 1e999, y = 'abc' WHERE airfoil_id = ? AND sequence = "
                     "(SELECT MIN(sequence) FROM coordinates WHERE airfoil_id = ?)")
            .bind_all(id, id)
            .run();
        conn.prepare("UPDATE analysis_runs SET reynolds = 1e999, mach = -1e999 WHERE id = ?").bind(1, run_id).run();
    }

    MainWindow w(db);
    const auto row = w.results_model->row_of(id);
    ASSERT_TRUE(row);
    for (int column : {3, 4}) {
        EXPECT_EQ(w.results_model->index(*row, column).data().toString(), QStringLiteral("—")) << column;
    }
    w.results->selectRow(*row);

    EXPECT_FALSE(shows_no_number(w.info->text())) << w.info->text().toStdString();
    ASSERT_GT(w.coords_table->rowCount(), 1);
    EXPECT_EQ(w.coords_table->item(0, 1)->text().toStdString(), "—");
    EXPECT_EQ(w.coords_table->item(0, 2)->text().toStdString(), "—");
    EXPECT_FALSE(shows_no_number(w.coords_table->item(1, 1)->text()));

    ASSERT_EQ(w.runs_table->rowCount(), 1);
    const QString condition = w.runs_table->item(0, 2)->text();
    EXPECT_EQ(condition.toStdString(), "Re=—, M=—");
    const std::string title = w.solver_page("XFOIL")->plot->title;
    EXPECT_FALSE(shows_no_number(QString::fromStdString(title))) << title;
}

// The stored circulation lines under a vortex run's log: a point whose
// angle or lift the file holds as none or as no finite number shows a dash.
TEST(CatalogueDamagedFigures, CirculationLinesShowADashForAMissingFigure) {
    halvane::testing::TempDir dir;
    const std::filesystem::path db = dir / "airfoils.sqlite3";
    database::set_auto_repair(db, false);
    const Eigen::MatrixX2d outline = halvane::testing::naca4(2, 4, 12, 30);
    const int64_t id = database::save_airfoil(db, "NACA 2412", "NACA 2412.dat", outline, "test");
    halvane::testing::StoredRun mizuno;
    mizuno.solver = "Mizuno-BEM";
    mizuno.version = "SNG_B";
    mizuno.extra = Json{{"circulation", 0.246563}, {"gamma", Json::array({1.0, 2.0, 3.0})}};
    mizuno.alphas = {4.0, 6.0};
    const int64_t run_id = halvane::testing::store_run(db, id, outline, mizuno);
    {
        sqlite::Connection conn = database::connect(db);
        conn.prepare("UPDATE polar_points SET cl = NULL, alpha = 1e999 WHERE run_id = ? AND request_alpha > 5")
            .bind(1, run_id)
            .run();
    }
    MainWindow w(db);
    const auto row = w.results_model->row_of(id);
    ASSERT_TRUE(row);
    w.results->selectRow(*row);
    const QString log = w.run_log->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("α=+4.00°  CL=+0.600000  Γ=+0.24656300  γ節点=3"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("α=—°  CL=—  Γ=+0.24656300  γ節点=3"))) << log.toStdString();
    EXPECT_FALSE(shows_no_number(log)) << log.toStdString();
}

// The figures beside a pressure distribution (a point's angle and
// coefficients, its lift-to-drag ratio) show a dash for an infinity or a NaN.
TEST(CatalogueDamagedFigures, PressurePlotFiguresOfNoFiniteNumberShowADash) {
    const double inf = std::numeric_limits<double>::infinity();
    for (const double value : {inf, -inf, std::nan("")}) {
        EXPECT_EQ(cp_plot::number(value, 4, "°"), "—") << value;
        EXPECT_EQ(cp_plot::number(value, 2), "—") << value;
    }
    EXPECT_EQ(cp_plot::number(-2.5, 2, "°"), "-2.50°");
}

}  // namespace
}  // namespace halvane::airfoil_database_main
