// The nonplanar optimum-loading window parts: the result plot, the worker
// thread, the optimisation panel (design conditions, run and stop, summary,
// six plots, CSV export, overlay on the 3-D model) and the detail page that
// sets the panel's conditions beside the multi-stage wing table and the
// explanatory figures.
//
// A run works on copies of the target's airframe and of the settings made
// when it starts. A result that arrives after the analysed airframe changed
// (replaced, or edited in place in any field) is neither shown nor published,
// and a failure of it is not warned of.
#pragma once

#include <QThread>
#include <QWidget>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/ordered_map.h"
#include "panel/tr797_nonplanar.h"
#include "wing/analysis_overlay.h"
#include "wing/ui/analysis_hosts.h"
#include "wing/ui/analysis_target.h"

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace halvane {
class Prompts;
}
namespace halvane::wing {
class WingAnalysisGeometryEditor;
}

namespace halvane::panel_ui {

class TR797FigureView;

// One quantity of a result over both wings (the half-span arrays mirrored
// about the plane of symmetry); an empty-state message without a result.
class TR797Plot : public QWidget {
    Q_OBJECT

public:
    struct Curve {
        Eigen::VectorXd values;
        QString colour;
        QString name;
    };

    // kind: "circulation", "induced", "geometry", "bending", "moment" or "shear".
    TR797Plot(QString kind, QString title, QString y_label, QWidget* parent = nullptr);

    void set_result(tr797::NonplanarResultPtr result);
    const tr797::NonplanarResultPtr& result() const { return result_; }

    // (−x reversed, x) and (values reversed, values): never negated.
    static std::pair<Eigen::VectorXd, Eigen::VectorXd> mirror(const Eigen::VectorXd& x,
                                                              const Eigen::VectorXd& values);
    // The full-span positions and the curves of the kind (a result is set).
    std::pair<Eigen::VectorXd, std::vector<Curve>> curves() const;

    const QString kind;
    const QString title;
    const QString y_label;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    tr797::NonplanarResultPtr result_;
};

// One run of optimize_nonplanar on copies of the airframe and settings.
class TR797Worker : public QThread {
    Q_OBJECT

public:
    TR797Worker(aircraft::AircraftSpec airframe, tr797::NonplanarSettings settings, QObject* parent = nullptr);

    const aircraft::AircraftSpec airframe;
    const tr797::NonplanarSettings settings;

signals:
    void completed(halvane::tr797::NonplanarResultPtr result);
    // The error's message; `stopped` for a run ended on request.
    void failed(const QString& message, bool stopped);
    void advanced(int percent);

protected:
    void run() override;
};

class NonplanarOptimizationPanel : public QWidget, public wing::MethodPanel {
    Q_OBJECT

public:
    static constexpr const char* STALE_TEXT =
        "解析中に機体が変わったため、この結果は表示しません。もう一度計算してください。";

    explicit NonplanarOptimizationPanel(QWidget* parent = nullptr);
    ~NonplanarOptimizationPanel() override;

    // Binds the panel to a target (null: none); the lift default is filled
    // in by the first target with an airframe.
    void set_target(wing::TargetPtr target) override;
    const wing::TargetPtr& view() const { return view_; }
    void run_analysis();
    void cancel_analysis();
    // Forgets the result; a non-empty message goes to the progress line.
    // Drops the result; `message` (Japanese, the user's parts marked with
    // LanguageManager::user_part) replaces the progress text when there was one.
    void clear_results(const QString& message = {});
    // Writes the last result as CSV to a file the user chooses.
    void export_csv();
    // The settings a run would take now.
    tr797::NonplanarSettings settings() const;
    // The running worker, or null.
    TR797Worker* worker() const { return worker_; }
    const tr797::NonplanarResultPtr& last_result() const { return last_result_; }
    // The two-line result summary, and a third line when the wing's C_L is
    // above `cl_max` (the airframe's maximum lift coefficient; none when not
    // a positive number): the wing cannot carry the lift at this speed. Given
    // the run's speed, that line names the speed from which the wing carries
    // the target lift at CLmax and the lift it carries at the speed run, each
    // rounded the safe way to the boxes' tenth.
    static QString summary(const tr797::NonplanarResult& result,
                           double cl_max = std::numeric_limits<double>::quiet_NaN(),
                           double speed_mps = std::numeric_limits<double>::quiet_NaN());

    // As a method tab of the analysis hosts.
    QWidget* panel_widget() override { return this; }
    QThread* running_worker() const override { return worker_; }
    // The stored result (dropped as clear_results does) and the CSV button.
    wing::AnalysisPanelMembers analysis_members() override;

    // The overlay of a completed run goes to overlay_callback (a member
    // the host sets); while it is empty nothing is drawn.
    Prompts* prompts;  // the standard dialogs unless a test sets others
    // Called with each new worker before its thread starts (a test uses it
    // to stop a run at a chosen row).
    std::function<void(TR797Worker&)> before_start;

    QDoubleSpinBox* lift = nullptr;
    QDoubleSpinBox* speed = nullptr;
    QDoubleSpinBox* rho = nullptr;
    QDoubleSpinBox* ground_height = nullptr;
    QDoubleSpinBox* tip_deflection = nullptr;
    QSpinBox* panels = nullptr;
    QSpinBox* basis_nodes = nullptr;
    QCheckBox* structural = nullptr;
    QDoubleSpinBox* max_deflection = nullptr;
    QDoubleSpinBox* ei = nullptr;
    QGroupBox* conditions = nullptr;  // "設計条件"
    QLabel* airframe_label = nullptr;
    QPushButton* run_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* export_button = nullptr;
    QLabel* progress_label = nullptr;
    QProgressBar* progress_bar = nullptr;
    QLabel* result_label = nullptr;
    QTabWidget* result_tabs = nullptr;
    OrderedMap<std::string, TR797Plot*> plots;

private:
    void completed(tr797::NonplanarResultPtr result);
    void failed(const QString& message, bool stopped);
    void worker_finished();
    // True when the target no longer holds the airframe the run copied: it
    // was replaced, or edited in place meanwhile (any field, not only those
    // of the signature).
    bool run_is_stale() const;
    const aircraft::AircraftSpec* target_airframe() const { return view_ ? view_->airframe() : nullptr; }

    wing::TargetPtr view_;
    TR797Worker* worker_ = nullptr;
    tr797::NonplanarResultPtr last_result_;
    // The airframe as the running calculation copied it.
    aircraft::RunAirframe run_airframe_;
    bool target_initialized_ = false;
};

// The detailed page of the method: the panel's conditions beside the
// multi-stage wing table with the figure browser as its preview, then the
// panel's run row, progress and plots.
class TR797DetailPanel : public QWidget, public wing::MethodGroup {
    Q_OBJECT

public:
    explicit TR797DetailPanel(QWidget* parent = nullptr);

    // Hands the target to the wing table and the panel and clears the old
    // results with the target-changed message; then progress(1, 1,
    // "TR-797"); false when it answered false.
    bool set_target(wing::TargetPtr target, const wing::TargetProgress& progress = {}) override;
    TR797Worker* worker() const;

    QWidget* group_widget() override { return this; }
    QThread* running_worker() const override { return worker(); }
    std::vector<wing::MethodPage> pages() const override { return {{geometry, panel}}; }
    std::vector<wing::MethodPanel*> publishing_panels() const override { return {panel}; }
    int tab_count() const override { return 1; }

    NonplanarOptimizationPanel* panel = nullptr;
    TR797FigureView* figures = nullptr;
    wing::WingAnalysisGeometryEditor* geometry = nullptr;
    std::vector<std::pair<wing::WingAnalysisGeometryEditor*, NonplanarOptimizationPanel*>> method_pages;
};

// The optimisation panel alone as the nonplanar tab of the aerodynamic
// analysis page: a new target clears the old result with the
// target-changed message.
class NonplanarOptimizationGroup : public QWidget, public wing::MethodGroup {
    Q_OBJECT

public:
    explicit NonplanarOptimizationGroup(QWidget* parent = nullptr);

    // progress(1, 1, "非平面翼最適設計") after the switch.
    bool set_target(wing::TargetPtr target, const wing::TargetProgress& progress = {}) override;
    QWidget* group_widget() override { return this; }
    QThread* running_worker() const override { return panel->worker(); }
    std::vector<wing::MethodPanel*> publishing_panels() const override { return {panel}; }
    int tab_count() const override { return 1; }

    NonplanarOptimizationPanel* panel = nullptr;
};

}  // namespace halvane::panel_ui

Q_DECLARE_METATYPE(halvane::tr797::NonplanarResultPtr)
