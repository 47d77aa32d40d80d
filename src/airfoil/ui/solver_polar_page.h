// One analysis engine's page of the catalogue window: a stored run shown as
// its polar in four views, or as the pressure distribution of any converged
// angle that has a stored Cp, with two overlays that can be switched off:
// the displacement body with the wake (from the stored boundary-layer rows)
// and the inviscid Cp of the same airfoil and angle.
//
// The inviscid Cp is solved off the GUI thread: by XFOIL's inviscid mode
// when the program is found (one launch solves every converged angle of the
// run not yet known), otherwise, or for an angle XFOIL did not solve, by the
// Theodorsen mapping. A small busy bar with a stop button shows while it
// runs; the answers are remembered per airfoil and reused for its other
// runs. A result that arrives after the page moved to another airfoil is
// dropped.
#pragma once

#include <QPointer>
#include <QThread>
#include <QWidget>

#include <Eigen/Core>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "airfoil/database.h"
#include "airfoil/xfoil_analysis.h"
#include "airfoil/ui/cp_plot.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace halvane::airfoil_database_main {

class PolarPlot;

// The inviscid Cp of one request, computed on its own thread.
class InviscidCpWorker : public QThread {
    Q_OBJECT

public:
    struct Request {
        std::string xfoil_name;       // airfoil name handed to XFOIL
        std::string theory_label;     // airfoil label handed to the Theodorsen mapping
        std::shared_ptr<const Eigen::MatrixX2d> coords;
        std::vector<double> wanted;   // angles for XFOIL (rounded), the requested one included
        double alpha = 0.0;           // the requested angle (rounded)
        int n_panel = 200;
        double mach = 0.0;
        std::optional<std::string> exe_hint;
        xfoil::SessionOptions options;
    };
    struct Answer {
        std::map<double, Table> xfoil;      // by rounded angle
        bool theory_tried = false;          // the mapping was asked for `alpha`
        std::optional<Table> theory;        // its rows, when it gave some
        std::string reason;                 // why the mapping gave none, for the user
    };

    explicit InviscidCpWorker(Request request, QObject* parent = nullptr);
    // Any thread: ends an XFOIL child in progress and the mapping before its
    // next angle; the answer is then incomplete and should be dropped.
    void stop();
    bool stopped() const { return stop_.load(); }

    const Request request;
    // Read after the thread has finished.
    Answer answer;

protected:
    void run() override;

private:
    std::atomic<bool> stop_{false};
    std::unique_ptr<xfoil::CancellableInviscidCp> xfoil_;
    std::mutex mutex_;
};

class SolverPolarPage : public QWidget {
    Q_OBJECT

public:
    explicit SolverPolarPage(std::filesystem::path db_path, QWidget* parent = nullptr);
    // Stops an inviscid computation in progress and waits for it.
    ~SolverPolarPage() override;

    // 0..3: the polar views of PolarPlot::MODES; 4 and above: the Cp view.
    void set_mode(int index);
    // Shows a run. `coords` other than the coordinates held (by identity)
    // forgets the remembered inviscid solutions.
    void set_data(const std::string& title, const std::vector<database::PointSummary>& points,
                  std::optional<database::RunRecord> run = std::nullopt,
                  std::shared_ptr<const Eigen::MatrixX2d> coords = nullptr);
    void clear();

    // For tests: the SessionOptions of the inviscid XFOIL runs.
    void set_xfoil_options(const xfoil::SessionOptions& options) { xfoil_options_ = options; }
    // An inviscid computation is the page's: started and its end not yet taken.
    bool inviscid_running() const;

    const std::filesystem::path db_path;
    std::vector<QPushButton*> buttons;
    PolarPlot* plot = nullptr;
    cp_plot::CpPlot* cp_plot = nullptr;
    QStackedWidget* stack = nullptr;
    QLabel* alpha_label = nullptr;
    QComboBox* alpha_box = nullptr;
    QCheckBox* inviscid_box = nullptr;
    QCheckBox* bl_box = nullptr;
    QProgressBar* busy = nullptr;           // shown while the inviscid Cp is solved
    QToolButton* busy_stop = nullptr;       // stops that solve

signals:
    // An inviscid computation ended (its answer taken or dropped).
    void inviscidFinished();

private:
    friend struct SolverPolarPageTestAccess;
    using CacheKey = std::tuple<double, double, int>;  // rounded angle, Mach number, panel count

    void _fill_alpha_box();
    void _alpha_changed();
    void _show_cp();
    // The inviscid rows of a point: remembered ones, or none while a
    // computation for it is started or running.
    std::optional<Table> _inviscid_cp(const database::PointSummary* point);
    cp_plot::CpPlotInfo _cp_info(const database::PointSummary* point) const;
    void _start_inviscid(double alpha);
    void _inviscid_done();
    void _stop_inviscid();
    void _show_busy(bool on);
    // Panel count and Mach number of the inviscid solves of the shown run.
    int _inviscid_panels() const;
    double _inviscid_mach() const;
    std::string _name() const;

    std::string _title;
    std::vector<database::PointSummary> _points;
    std::optional<database::RunRecord> _run;
    std::shared_ptr<const Eigen::MatrixX2d> _coords;
    std::map<CacheKey, std::optional<Table>> _inviscid_cache;
    std::vector<QWidget*> _cp_widgets;
    QPointer<InviscidCpWorker> worker_;
    int generation_ = 0;         // changes whenever the cache is forgotten
    int worker_generation_ = 0;  // the generation the running worker serves
    bool user_stopped_ = false;  // the running worker was stopped by the user
    xfoil::SessionOptions xfoil_options_;
};

}  // namespace halvane::airfoil_database_main
