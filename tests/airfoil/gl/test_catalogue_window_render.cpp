// The catalogue window on the screen with 200 real airfoils: searching,
// selecting, one real XFOIL analysis of NACA 0012 stored and shown as a
// polar and as a pressure distribution with both overlays (checked on the
// drawn pixels), and coordinate files in and out byte for byte.
//
// Set HALVANE_SAVE_FRAMES to a folder to keep the grabbed plots as PNG.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "airfoil/analysis_workers.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "airfoil/ui/catalogue_panels.h"
#include "airfoil/ui/catalogue_plots.h"
#include "airfoil/ui/cp_plot.h"
#include "airfoil/ui/solver_polar_page.h"
#include "common/number_text.h"
#include "support/test_support.h"
#include "support/ui/image_checks.h"

namespace halvane::airfoil_database_main {

struct MainWindowTestAccess {
    static void load_runs(MainWindow& w) { w._load_runs(); }
};

namespace {

using halvane::testing::colour_hits;
using halvane::testing::read_file;

QImage grab(QWidget* widget, const char* name) {
    QApplication::processEvents();
    const QImage image = widget->grab().toImage();
    if (const char* folder = std::getenv("HALVANE_SAVE_FRAMES")) {
        image.save(QString::fromUtf8(folder) + "/" + QString::fromUtf8(name) + ".png");
    }
    return image;
}

// The 200 first files in name order, NACA 0012 among them.
std::filesystem::path catalogue_folder(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(halvane::testing::airfoil_data_dir())) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    files.resize(std::min<size_t>(files.size(), 199));
    files.push_back(halvane::testing::airfoil_data_dir() / "naca0012.dat");
    const auto folder = dir / "airfoils";
    std::filesystem::create_directories(folder);
    for (const auto& f : files) {
        std::filesystem::copy_file(f, folder / f.filename(), std::filesystem::copy_options::overwrite_existing);
    }
    return folder;
}

}  // namespace

TEST(CatalogueWindowRender, SearchAnalyseShowAndExport) {
    HALVANE_NEED_AIRFOIL_DATA("naca0012.dat");
    halvane::testing::TempDir dir;
    const auto db = dir / "airfoils.sqlite3";
    database::set_auto_repair(db, false);
    const auto folder = catalogue_folder(dir.path());
    const database::ImportResult imported = database::import_directory(db, folder);
    ASSERT_EQ(imported.imported + static_cast<int>(imported.errors.size()), 200);

    MainWindow w(db);
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(w.results_model->rowCount(), imported.imported);

    // Search: the name filter and a thickness band.
    w.filters->query->setText(QStringLiteral("naca0012"));
    ASSERT_EQ(w.results_model->rowCount(), 1);
    EXPECT_EQ(w.stats->text(), QStringLiteral("検索結果: 1 件    DB: airfoils.sqlite3"));
    w.results->selectRow(0);
    ASSERT_TRUE(w.current_row);
    EXPECT_EQ(w.current_row->filename, "naca0012.dat");
    const int64_t id = *w.current_id;
    w.filters->tmin->setValue(11.9);
    w.filters->tmax->setValue(12.1);
    w.filters->query->clear();
    for (const auto& row : w.results_model->rows()) {
        ASSERT_TRUE(row.max_thickness);
        EXPECT_GE(*row.max_thickness, 0.119);
        EXPECT_LE(*row.max_thickness, 0.121);
    }
    EXPECT_EQ(w.current_id, id);  // the selection stays on NACA 0012

    // The outline is drawn.
    const QImage outline = grab(w.plot, "outline");
    EXPECT_GT(colour_hits(outline, QColor(92, 210, 255)).count, 300);

    // One real XFOIL analysis, stored as the window stores it.
    Json settings = {{"reynolds", 1e6},      {"mach", 0.0},        {"ncrit", 9.0},     {"xtr_top", 1.0},
                     {"xtr_bot", 1.0},       {"alpha_start", 0.0}, {"alpha_end", 4.0}, {"alpha_step", 2.0},
                     {"n_panel", 200},       {"iter_limit", 200},  {"retries", 1},     {"want_cp", true},
                     {"want_bl", true}};
    AnalysisWorker worker(w.current_row->name, *w.current_coords, settings, std::nullopt);
    std::shared_ptr<const AnalysisOutcome> outcome;
    QString failure;
    QObject::connect(&worker, &SingleAnalysisWorker::completed, [&](auto o) { outcome = o; });
    QObject::connect(&worker, &SingleAnalysisWorker::failed, [&](const QString& m) { failure = m; });
    worker.start();
    worker.wait();
    ASSERT_TRUE(outcome) << failure.toStdString();
    ASSERT_EQ(outcome->converged_count(), 3);
    outcome->save(db, id);
    MainWindowTestAccess::load_runs(w);

    SolverPolarPage* page = w.solver_page("XFOIL");
    ASSERT_EQ(page->plot->points.size(), 3u);
    const auto& p4 = page->plot->points.back();
    ASSERT_TRUE(p4.alpha && p4.cl);
    EXPECT_NEAR(*p4.alpha, 4.0, 1e-9);
    EXPECT_NEAR(*p4.cl, 0.428, 0.005);

    // The polar: curve and markers inside the plot area.
    w.plot_tabs->setCurrentWidget(page);
    const QImage polar = grab(page->plot, "polar");
    const QRect area = page->plot->rect().adjusted(58, 45, -24, -45);
    const auto curve = colour_hits(polar, QColor(92, 210, 255), 30);
    EXPECT_GT(curve.count, 100);
    EXPECT_TRUE(area.adjusted(-4, -4, 4, 4).contains(curve.box));
    EXPECT_GE(colour_hits(polar, QColor(255, 178, 72), 30).count, 3 * 12);

    // The pressure distribution at 4°, with the inviscid Cp of real XFOIL and
    // the displacement body of the stored boundary layer.
    // The figure measured at the width a wide screen gives it (the window
    // 1,480 px wide): the thin displacement body of this Reynolds number
    // lies close to the outline and shows only where the shape strip is
    // large enough to part them.
    w.resize(1480, w.height());
    page->alpha_box->setCurrentIndex(2);
    QSignalSpy inviscid(page, &SolverPolarPage::inviscidFinished);
    page->set_mode(4);
    ASSERT_TRUE(page->inviscid_running() ? inviscid.wait(60000) : true);
    ASSERT_TRUE(page->cp_plot->inviscid());
    ASSERT_TRUE(page->cp_plot->bl());
    const QImage cp = grab(page->cp_plot, "cp");
    const int info_left = std::max(cp.width() - cp_plot::INFO_WIDTH, static_cast<int>(cp.width() * 0.62));
    const QImage chart = cp.copy(0, 0, info_left - 10, cp.height());
    const auto upper = colour_hits(chart, cp_plot::UPPER_COLOR, 30);
    const auto lower = colour_hits(chart, cp_plot::LOWER_COLOR, 30);
    EXPECT_GT(upper.count, 200);
    EXPECT_GT(lower.count, 200);
    // Suction is drawn at the top: the upper surface's curve reaches higher.
    EXPECT_LT(upper.box.top(), lower.box.top());
    EXPECT_GT(colour_hits(chart, cp_plot::INVISCID_COLOR, 20).count, 50);
    EXPECT_GT(colour_hits(chart, cp_plot::DISPLACEMENT_COLOR, 20).count, 30);
    // The information column holds the legend's four samples.
    EXPECT_GT(colour_hits(cp.copy(info_left, 0, cp.width() - info_left, cp.height()), cp_plot::DISPLACEMENT_COLOR, 20)
                  .count,
              10);

    grab(&w, "window");

    // Coordinate files out: the DAT file is the imported one byte for byte; a
    // catalogue that imports it exports the same CSV.
    const auto dat = dir / "out" / "naca0012.dat";
    std::filesystem::create_directories(dat.parent_path());
    w.export_dat_to(dat);
    EXPECT_EQ(read_file(dat), read_file(halvane::testing::airfoil_data_dir() / "naca0012.dat"));
    const auto csv = dir / "out" / "first.csv";
    w.export_csv_to(csv);
    const auto second_db = dir / "second.sqlite3";
    database::set_auto_repair(second_db, false);
    ASSERT_EQ(database::import_directory(second_db, dat.parent_path()).imported, 1);
    MainWindow again(second_db);
    again.results->selectRow(0);
    const auto csv_again = dir / "out" / "second.csv";
    again.export_csv_to(csv_again);
    const std::string text = read_file(csv);
    EXPECT_EQ(read_file(csv_again), text);
    EXPECT_EQ(text.rfind("\xEF\xBB\xBFsequence,x/c,y/c\r\n1,1.0,0.00126\r\n", 0), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), w.current_coords->rows() + 1);
}

}  // namespace halvane::airfoil_database_main
