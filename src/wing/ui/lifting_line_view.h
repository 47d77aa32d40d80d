// The tab of Wickenheiser and Garcia's extended lifting line ("Wickenheiser"
// in the lifting-line methods container): its conditions, the wing panels of
// the target with airfoil, chord, Reynolds number and the stored XFOIL run
// behind each polar, the linear and the nonlinear run (lifting_line_workers.h),
// progress, the result text and the span distribution plot.
//
// A run reads the target's airframe when it starts (both workers copy it), so
// editing the airframe meanwhile leaves the result as it was. A run that
// ends after the target was replaced (another target, or an airframe whose
// airframe_signature changed) is shown as text only, marked as stale, and is
// neither plotted nor published. The tab never destroys a running thread: on
// destruction it asks the thread to stop and hands it over
// (hand_over_running_worker, common/ui/window_utils.h): held by the quit
// guard while the application runs, waited for once it has quit.
#pragma once

#include <QPointer>
#include <QThread>
#include <QWidget>

#include <optional>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "wing/analysis_overlay.h"
#include "wing/ui/analysis_hosts.h"
#include "wing/ui/analysis_target.h"
#include "wing/ui/analysis_window_helpers.h"
#include "wing/ui/lifting_line_workers.h"

class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace halvane::wing {

// Circulation and lift per unit span of a lifting-line result over the span
// position y, each curve scaled by its own largest magnitude (shapes, not
// magnitudes, are compared), on light graph paper. Empty until set_loads.
class DistributionPlot : public QWidget, public ResultPlot {
    Q_OBJECT

public:
    explicit DistributionPlot(QWidget* parent = nullptr);

    // The record shown (shared, not copied); null brings back the placeholder.
    void set_loads(WingLoadsPtr loads);
    const WingLoadsPtr& loads() const { return loads_; }
    void clear_result() override { set_loads(nullptr); }

    // Maps the pairs (up to the shorter sequence) into `rect`: x from its
    // smallest (left edge) to its largest value (right edge); y scaled by its
    // largest magnitude m, from 0 at the bottom edge to m at the top when no
    // value is negative, from 0 at the top to −m at the bottom when none is
    // positive, from −m to m otherwise. Fewer than two values: no points.
    static std::vector<QPointF> points(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, const QRectF& rect);

    // The plot area of a widget of the given size.
    static QRectF plot_area(int width, int height);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WingLoadsPtr loads_;
};

class LiftingLinePanel : public QWidget, public MethodPanel {
    Q_OBJECT

public:
    explicit LiftingLinePanel(QWidget* parent = nullptr);
    ~LiftingLinePanel() override;

    // Binds the tab to a target (null: none): the airframe line, the run
    // buttons, and the section table of its wing panels (a panel without an
    // airfoil, or any other failure of reading them, empties the table and
    // shows the reason in the progress line). Results stay.
    void set_target(TargetPtr target) override;
    const TargetPtr& target() const { return view_; }
    // The running worker; null when idle.
    QThread* worker() const { return worker_; }

    AnalysisPanelMembers analysis_members() override;
    QWidget* panel_widget() override { return this; }
    QThread* running_worker() const override { return worker_; }

    QGroupBox* conditions = nullptr;
    QDoubleSpinBox* alpha = nullptr;
    QDoubleSpinBox* speed = nullptr;
    QDoubleSpinBox* rho = nullptr;
    QDoubleSpinBox* viscosity = nullptr;
    QSpinBox* terms = nullptr;
    QDoubleSpinBox* alpha_start = nullptr;
    QDoubleSpinBox* alpha_end = nullptr;
    QDoubleSpinBox* alpha_step = nullptr;
    QLabel* airframe_label = nullptr;
    QPushButton* run_button = nullptr;
    QPushButton* nonlinear_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QLabel* progress_label = nullptr;
    QProgressBar* progress_bar = nullptr;
    QTableWidget* section_table = nullptr;
    QPlainTextEdit* result = nullptr;
    DistributionPlot* plot = nullptr;

    // The five lines of a linear result and the seven of a nonlinear one.
    static QString linear_text(const WingLoads& loads);
    static QString nonlinear_text(const NonlinearLoads& loads);

public slots:
    void run_analysis();
    void run_nonlinear_analysis();
    void cancel_analysis();

private slots:
    void _progress(int current, int total, const QString& message);
    void _completed(halvane::wing::WingLoadsPtr loads);
    void _nonlinear_completed(halvane::wing::NonlinearLoadsPtr loads);
    void _failed(const QString& message);
    void _finished();

private:
    friend struct LiftingLinePanelTestAccess;

    void _preview_sections();
    void _populate_sections(const std::vector<SectionCase>& cases);
    void _show_result(const QString& text);
    void _restore_buttons();
    void _start(QThread* worker);
    // Whether the result of the running job still belongs to the target.
    bool _is_current_run() const;

    TargetPtr view_;
    QPointer<QThread> worker_;
    TargetPtr run_target_;
    std::optional<aircraft::AirframeSignature> run_signature_;
};

}  // namespace halvane::wing
