// The catalogue window's commands whose work is built with the analysis
// runs, batches, deletions, archive and program settings of the window:
// until then each tells the user in the status bar that it is not available.
#include <QStatusBar>

#include "airfoil/ui/airfoil_database_main.h"
#include "common/ui/qt_tr.h"

namespace halvane::airfoil_database_main {

void MainWindow::_not_available_yet() {
    statusBar()->showMessage(halvane::tr(QStringLiteral("まだ利用できません")), 4000);
}

void MainWindow::_start_analysis() { _not_available_yet(); }
void MainWindow::_start_batch() { _not_available_yet(); }
void MainWindow::_stop_batch() {}
void MainWindow::_export_selected_run_csv() { _not_available_yet(); }
void MainWindow::_export_archive() { _not_available_yet(); }
void MainWindow::_import_archive() { _not_available_yet(); }
void MainWindow::_delete_selected_run() { _not_available_yet(); }
void MainWindow::_delete_selected_airfoil() { _not_available_yet(); }
void MainWindow::_delete_all_runs_for_airfoil() { _not_available_yet(); }
void MainWindow::_open_database_cleanup() { _not_available_yet(); }
void MainWindow::_open_qspec_design() { _not_available_yet(); }
void MainWindow::_choose_xfoil() { _not_available_yet(); }
void MainWindow::_show_xfoil_status() { _not_available_yet(); }
void MainWindow::_about() { _not_available_yet(); }

}  // namespace halvane::airfoil_database_main
