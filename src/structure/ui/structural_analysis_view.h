// The structural analysis of the main wing under lifting-line span loads:
// the panel (flight condition, beam inputs, methods, four plots, a table and
// a summary), its worker thread, the tab set it shares with the wooden
// box-spar sizing, and the detailed window.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "aircraft/ui/dock_analysis_tabs.h"
#include "structure/structural_cases.h"
#include "structure/ui/run_controls.h"
#include "wing/ui/analysis_hosts.h"
#include "wing/ui/analysis_target.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace halvane {
class Prompts;
}

namespace halvane::structure {

class StructurePlot;
class WoodSparPanel;

// What one completed run hands the panel.
struct StructuralRun {
    WingStructure structure;
    wing::SweepResult sweep;
    std::vector<StructuralCase> cases;
};
using StructuralRunPtr = std::shared_ptr<const StructuralRun>;

// A safety factor as shown, to three decimals rounded down: a factor just
// below 1 never reads "1.000".
QString safety_factor_text(double factor);

// The failure text of an error: its kind, ": " and its message.
QString failure_text(const std::exception& error);

// Runs the span-loading methods of the settings on its own copy of the
// airframe, then the beam load cases. Stops at the sweep's stop test (before
// each method) and once after the sweep; the beam cases themselves run to
// their end. Signals, in order: advanced…, then completed or failed.
class StructureWorker : public QThread {
    Q_OBJECT
public:
    // `table` replaces the span-loading method table (tests).
    StructureWorker(aircraft::AircraftSpec airframe, StructuralSettings settings, QObject* parent = nullptr,
                    const std::vector<wing::MethodEntry>* table = nullptr);

    const aircraft::AircraftSpec& airframe() const { return airframe_; }
    const StructuralSettings& settings() const { return settings_; }

signals:
    void advanced(int done, int total, const QString& message);
    void completed(halvane::structure::StructuralRunPtr run);
    void failed(const QString& message);

protected:
    void run() override;

private:
    const aircraft::AircraftSpec airframe_;
    const StructuralSettings settings_;
    const std::vector<wing::MethodEntry>* table_;
};

// The panel is also the structural page of the aerodynamic analysis page (a
// method group of one page that publishes no overlay).
class StructuralAnalysisPanel : public QWidget, public wing::MethodGroup {
    Q_OBJECT
public:
    // The least bending and torsional stiffness the fields take, N·m².
    static constexpr double STIFFNESS_FLOOR = 0.01;

    explicit StructuralAnalysisPanel(QWidget* parent = nullptr);
    // A run still going is asked to stop and left to end on its own; after
    // the application has quit it is waited for (hand_over_running_worker).
    ~StructuralAnalysisPanel() override;

    // A new target (none allowed): clears the results, takes Cm0 and the
    // zero-lift angle from its airframe. A running worker goes on; its
    // results are not shown (nor those of a run whose airframe was edited
    // in place meanwhile). Always true.
    bool set_target(wing::TargetPtr target, const wing::TargetProgress& progress = {}) override;
    QWidget* group_widget() override { return this; }
    QThread* running_worker() const override { return worker(); }
    std::vector<wing::MethodPanel*> publishing_panels() const override { return {}; }
    int tab_count() const override { return 1; }
    const wing::TargetPtr& target() const { return target_; }
    // The running worker, or null.
    StructureWorker* worker() const { return worker_; }
    QLabel* status() const { return status_; }

    // The airframe handed over changed in place: shown results (if any) are
    // dropped and the status line says `why`; true when there were any. The
    // fields keep what they hold.
    bool drop_outdated_results(const QString& why);
    // The airframe handed over changed in place: where its section's Cm0 or
    // the sections' zero-lift angle is no longer the one the fields last took
    // (an edit of the camber, of a stretched airfoil's thickness, of the
    // airfoil), those two fields take it again; after any other edit they
    // keep what the user typed.
    void follow_section();

    // The settings of the fields; throws InvalidValue without a ticked method
    // or without a target.
    StructuralSettings settings() const;

    void start_calculation();
    void stop_calculation();
    void export_csv();
    // The "1 G" button: puts the 1 g trim angle into the angle field.
    void set_trim_alpha();
    void set_all(bool checked);

    // Results of the last completed run (cases empty when none).
    const std::vector<StructuralCase>& cases() const { return cases_; }
    const StructuralRunPtr& last_run() const { return run_; }

    // Boxes go through these prompts (tests script them); the method table
    // replaces the span-loading methods of later runs (tests).
    void set_prompts(Prompts* prompts);
    void set_method_table(const std::vector<wing::MethodEntry>* table) { table_ = table; }

    // The widgets, for hosts and tests.
    QDoubleSpinBox *alpha, *speed, *rho, *zero_lift, *slope, *cm0;
    QSpinBox* samples;
    QPushButton* trim_button;
    QDoubleSpinBox *load_factor, *wing_mass, *ei_root, *ei_tip, *gj_root, *gj_tip, *young, *allowable, *spar_depth,
        *elastic_axis;
    QSpinBox* stations;
    std::vector<std::pair<std::string, QCheckBox*>> method_boxes;  // in the order of the method table
    QTabWidget* tabs;
    std::vector<StructurePlot*> plots;
    QTableWidget* table;
    QProgressBar* progress;
    QPushButton *run_button, *stop_button, *csv_button;


private:
    void advanced(int done, int total, const QString& message);
    void completed(quint64 serial, const StructuralRunPtr& run);
    void failed(quint64 serial, const QString& message);
    // True when the run of `serial` no longer describes the target: another
    // target was set, or its airframe was changed in place meanwhile.
    bool run_is_stale(quint64 serial) const;
    // Empties the plots and the table and disables the CSV button.
    void drop_results();
    void finished();
    void show_cases();
    // Disables the lift slope and sample count fields when none of the
    // ticked methods reads them, and says so in their tooltips.
    void show_read_fields();
    Prompts& prompts() const;
    // Cm0 and the zero-lift angle of `airframe`'s section, as the fields
    // take them.
    std::pair<double, double> section_defaults(const aircraft::AircraftSpec& airframe) const;
    void take_section_defaults(const aircraft::AircraftSpec& airframe);

    QLabel* status_;
    // What take_section_defaults last put into the fields.
    std::optional<std::pair<double, double>> taken_section_;
    wing::TargetPtr target_;
    quint64 target_serial_ = 0;
    // The target's airframe as the running calculation took it.
    std::optional<aircraft::AirframeSignature> run_signature_;
    QPointer<StructureWorker> worker_;
    RunButtons run_buttons_;
    StructuralRunPtr run_;
    std::vector<StructuralCase> cases_;
    Prompts* prompts_ = nullptr;
    const std::vector<wing::MethodEntry>* table_ = nullptr;
};

// Makes the wooden box-spar panel of a new tab set (a test may put a
// failing one in its place: the tab set then holds the beam tab alone).
std::function<QWidget*()>& spar_panel_factory();

// The beam analysis and the wooden box-spar sizing side by side. In a dock
// each tab's settings lie above its results; in a window of their own,
// settings and results lie side by side.
class StructuralAnalysisTabs : public QWidget {
    Q_OBJECT
public:
    enum class Host { Dock, Window };
    explicit StructuralAnalysisTabs(QWidget* parent = nullptr, Host host = Host::Dock);

    void set_target(const wing::TargetPtr& target);
    // The beam analysis's (the spar sizing shows results of its own fields).
    bool drop_outdated_results(const QString& why) { return beam->drop_outdated_results(why); }
    void follow_section() { beam->follow_section(); }
    StructureWorker* worker() const { return beam->worker(); }
    QLabel* status() const { return beam->status(); }

    QTabWidget* tabs;
    StructuralAnalysisPanel* beam;
    WoodSparPanel* spar = nullptr;  // null when it could not be made
};

// The detailed structural-analysis window. It refuses to close while a
// calculation runs: each close asks the run to stop and says so.
class StructuralAnalysisDialog : public QuestionedDialog {
    Q_OBJECT
public:
    explicit StructuralAnalysisDialog(const wing::TargetPtr& target, QWidget* parent = nullptr);

    StructuralAnalysisTabs* group;
    StructuralAnalysisPanel* panel;
    WoodSparPanel* wood_panel;
    QTabWidget* tabs;

private:
    bool stop_running_analysis();
    bool _ask_before_closing() override { return !stop_running_analysis(); }
};

// A dock's target as the target of the analysis panels (null for null).
wing::TargetPtr dock_target(const AnalysisTargetPtr& target);
// The airframe of an aircraft view as the target of the analysis panels;
// null for any other view (or none).
wing::TargetPtr aircraft_view_target(QWidget* view);

// Runs a detailed window modally on the airframe of an aircraft view;
// nothing for any other view.
template <class Dialog>
void run_on_aircraft_view(QWidget* view, QWidget* parent) {
    const wing::TargetPtr target = aircraft_view_target(view);
    if (!target) return;
    Dialog dialog(target, parent);
    dialog.exec();
}

// `panel` made for a dock's tab: its forms put a field too wide beside its
// caption under it, its number boxes and choices keep their texts whole
// (keep_fields_whole), and a frameless scroll area holds it at least at its
// least size.
QWidget* fitted_to_dock(QWidget* panel, QWidget* parent);

// A panel that takes a wing::TargetPtr as one analysis tab of a dock. The
// panel never goes below its least size: it scrolls in a smaller dock.
// Its results go when the airframe they were worked out for changes in
// place (follow_airframe), in front or behind another tab.
template <class Panel>
class PanelDockTab final : public DockAnalysisTab {
public:
    explicit PanelDockTab(QWidget* parent) : panel_(new Panel(parent)), shown_(fitted_to_dock(panel_, parent)) {}
    QWidget* widget() const override { return shown_; }
    void set_target(const AnalysisTargetPtr& target, const QString&, const TargetProgress&) override {
        if (!panel_) return;
        target_ = target;
        panel_->set_target(dock_target(target));
        const aircraft::AircraftSpec* now = target_ ? target_->airframe() : nullptr;
        if (now) analysed_ = *now;
        else analysed_.reset();
    }
    void follow_airframe() override {
        const aircraft::AircraftSpec* now = target_ ? target_->airframe() : nullptr;
        if (!panel_ || !now || !analysed_ || same_analysed_airframe(*now, *analysed_)) return;
        analysed_ = *now;
        panel_->drop_outdated_results(QString::fromUtf8(AIRFRAME_CHANGED_NOTE));
        // Fields whose defaults come from the section follow it.
        if constexpr (requires(Panel& p) { p.follow_section(); }) panel_->follow_section();
    }

private:
    QPointer<Panel> panel_;
    QPointer<QWidget> shown_;
    AnalysisTargetPtr target_;
    // The airframe the shown results are of (as last handed over or seen).
    std::optional<aircraft::AircraftSpec> analysed_;
};

// What a slot of dock_analysis_factories() holds for a PanelDockTab of `Panel`.
template <class Panel>
DockAnalysisTabFactory panel_dock_tab_factory() {
    return [](QWidget* parent) -> std::unique_ptr<DockAnalysisTab> {
        return std::make_unique<PanelDockTab<Panel>>(parent);
    };
}

// Registers the "構造解析" page of the aerodynamic analysis page.
void register_structural_page();
// Registers the "構造解析" tab of the aircraft and flight-record docks.
void register_structural_dock_tabs();
// Runs the detailed window modally on the airframe of an aircraft view.
void run_structural_analysis_dialog(QWidget* view, QWidget* parent);

}  // namespace halvane::structure
