// The tests' way into the comparison window: one friend of the dialog.
#pragma once

#include "wing/ui/lifting_line_sweep_dialog.h"

namespace halvane::wing {

struct LiftingLineSweepDialogTestAccess {
    using D = LiftingLineSweepDialog;
    static void set_runner(D& d, SweepRunner runner) { d._runner = std::move(runner); }
    static SweepSettings settings(const D& d) { return d._settings(); }
    static void start(D& d) { d._start(); }
    static void cancel(D& d) { d._cancel(); }
    static void export_csv(D& d) { d._export_csv(); }
    static void set_all(D& d, bool checked) { d._set_all(checked); }
    static SweepWorker* worker(const D& d) { return d._worker; }
    static const SweepResultPtr& sweep(const D& d) { return d._sweep; }
    static QTableWidget* table(const D& d) { return d._table; }
    static QLabel* summary(const D& d) { return d._summary; }
    static QProgressBar* progress(const D& d) { return d._progress; }
    static QPushButton* run_button(const D& d) { return d._run_button; }
    static QPushButton* cancel_button(const D& d) { return d._cancel_button; }
    static QPushButton* csv_button(const D& d) { return d._csv_button; }
    static QCheckBox* box(const D& d, const std::string& key) { return d._method_boxes.at(key); }
    static QDoubleSpinBox* slope(const D& d) { return d._slope; }
    static QSpinBox* samples(const D& d) { return d._samples; }
    static ComparisonPlot* lift_plot(const D& d) { return d._lift_plot; }
    static ComparisonPlot* cl_plot(const D& d) { return d._cl_plot; }
};

}  // namespace halvane::wing
