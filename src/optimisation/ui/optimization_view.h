// The glide-path optimisation window: the worker that runs one of the three methods (gradient
// restoration on the glider, the 1996 paper model, direct collocation on the modelled glider),
// the height-over-distance plot of the optimal path and the dialog that sets a run up, shows
// its result and hands the path to the flight simulator.
#pragma once

#include <QDialog>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QVariantMap>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "aircraft/aircraft_spec.h"
#include "common/ui/close_questions.h"
#include "flight/glider_spec.h"
#include "optimisation/optimization_result.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace halvane {
class Prompts;
class WorkerCollection;
}

namespace halvane::optimisation {

using ResultPtr = std::shared_ptr<const OptimizationResult>;

// The twenty settings of a run by name (method, span, chord, pilot_mass, airframe_mass,
// guess_cl, N, max_iter, aircraft_label, wing_area, aspect_ratio, mass_kg, cd0, oswald, cl_min,
// cl_max, paper_ar, paper_v0, paper_ground_effect, hold_final_gamma); each method reads its own.
// The target's polar (cd0, oswald, cl_max) is the same for SCGRA2 and DCNLP: the dialog's
// glider flight spec for the glider, its own flight data for the human-powered aircraft.
using OptimizationParams = QVariantMap;

// The runs of every optimisation dialog: a run outlives a closed dialog in here and is asked to
// stop when the application quits.
WorkerCollection& glide_optimisation_runs();

// Runs one optimisation on the thread it was moved to; ends with exactly one of finished,
// failed ("kind: message") and stopped. A stop (stop() or the thread's interruption request)
// before the solver's first accepted iterate ends the run through stopped with the solver's stop
// text ("SCGRAを停止しました"); one after it through finished, with the path of the last accepted
// iterate in a record marked `stopped` (not converged). A stop is no failure.
class OptimizationWorker : public QObject {
    Q_OBJECT

public:
    explicit OptimizationWorker(OptimizationParams params);

    const OptimizationParams params;

    // Thread-safe.
    void stop() { stop_flag_ = true; }

public slots:
    void run();

signals:
    void finished(halvane::optimisation::ResultPtr result);
    void failed(const QString& message);
    void stopped(const QString& message);
    // Accepted gradient-restoration cycles (SCGRA2), or solver iterations of the collocation (SCGRA3, DCNLP).
    void progress(int iteration, int limit);

private:
    OptimizationResult _run_scgra();
    OptimizationResult _run_scgra3();
    OptimizationResult _run_dcnlp();
    bool stop_requested() const;
    double number(const char* key) const;
    int integer(const char* key) const;

    std::atomic<bool> stop_flag_{false};
};

// Height over horizontal distance of the latest result, painted by hand.
class OptimizationPlot : public QWidget {
    Q_OBJECT

public:
    explicit OptimizationPlot(QWidget* parent = nullptr);
    void set_result(ResultPtr result);
    ResultPtr result;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The airframe of a modelling view, read afresh at each use.
using AirframeSource = std::function<aircraft::AircraftSpec()>;

// The dialog opens on the aircraft of `initial_kind` ("glider" or "hpa"; any
// other value: the glider), the one the user is looking at: SCGRA2 starts
// with it as its target, and DCNLP, whose target is not chosen in the form,
// flies it (with the masses of the form's target defaults for the
// human-powered aircraft). The glider flies `glider_performance`'s polar (the
// main window hands it the modelled glider's own flight data), the
// human-powered aircraft the polar and flying mass of its own flight data
// (`flight::airframe_flight_spec`), as the simulator flies it. SCGRA3 flies
// the paper's glider whatever it is.

class OptimizationDialog : public QDialog, public CloseQuestions {
    Q_OBJECT

public:
    OptimizationDialog(AirframeSource glider_view, AirframeSource hpa_view, QWidget* parent = nullptr,
                       const QString& initial_method = QStringLiteral("SCGRA2"),
                       std::optional<flight::GliderSpec> glider_performance = std::nullopt,
                       const QString& initial_kind = QStringLiteral("glider"));
    ~OptimizationDialog() override;

    AirframeSource glider_view, hpa_view;
    std::optional<flight::GliderSpec> glider_performance;
    Prompts* prompts;  // the failure box

    QComboBox* method = nullptr;
    QComboBox* target = nullptr;
    QDoubleSpinBox *span = nullptr, *chord = nullptr, *pilot_mass = nullptr, *airframe_mass = nullptr,
                   *guess_cl = nullptr;
    QComboBox* paper_ar = nullptr;
    QComboBox* paper_v0 = nullptr;
    QCheckBox* paper_ground_effect = nullptr;
    QCheckBox* hold_final_gamma = nullptr;  // DCNLP: the final path angle held (a landing)
    QSpinBox* nodes = nullptr;
    QSpinBox* iterations = nullptr;
    QPushButton* run_button = nullptr;
    QPushButton* stop_button = nullptr;
    QLabel* result_label = nullptr;
    OptimizationPlot* plot = nullptr;
    QPushButton* show_glider = nullptr;
    QPushButton* show_hpa = nullptr;
    QGroupBox* settings_box = nullptr;

    // The settings of a run from the fields, the target airframe and the flight spec.
    OptimizationParams params() const;
    bool running() const { return !_thread.isNull(); }
    const std::map<QString, ResultPtr>& latest() const { return _latest; }

    // Without a receiver of path_ready the send buttons stay disabled ("まだ利用できません").
    void set_send_available(bool available);


signals:
    void path_ready(const QString& kind, halvane::optimisation::ResultPtr result);

public slots:
    void start();
    void stop();
    void reject() override;

private slots:
    void _method_changed(const QString& method);
    void _load_target_defaults(int index);
    void _paper_condition_changed(const QString& text);
    void _finished(halvane::optimisation::ResultPtr result);
    void _failed(const QString& message);
    void _stopped(const QString& message);
    void _progress(int iteration, int limit);
    void _thread_done();
    void _send_path(const QString& kind);

protected:
    // Closed during a run, the window asks whether to stop it (No keeps the
    // window and the run); Escape and reject ask the same.
    void closeEvent(QCloseEvent* event) override;

private:
    friend struct OptimizationDialogTestAccess;

    bool _ask_before_closing() override;
    static QDoubleSpinBox* _spin(double value, double lo, double hi, double step, const QString& suffix);
    void _release_run();
    // Writes the status line in the language on show, and again after every
    // change of language: fixed texts translated, the airframe's name (marked
    // with LanguageManager::user_part) as the user typed it.
    void _show_result(const QString& marked);

    QFormLayout* form_ = nullptr;
    QString _result_marked;  // the status line as last written, marks kept

    QPointer<QThread> _thread;
    // Runs on a run's thread first, before its worker (a test holds a run with it).
    std::function<void()> _run_hold;
    // The number of the run this dialog hears. A run let go (by a close)
    // may still have signals queued here: they carry an older number and are
    // dropped. The worker itself is not kept: it is deleted in its own thread
    // as the run ends, before that end is heard here.
    unsigned _run = 0;
    QString _running_kind = QStringLiteral("glider");
    int _home_target = 0;  // the target index of the aircraft it was opened on
    bool _send_available = true;
    std::map<QString, ResultPtr> _latest;
};

// The status line of a finished run.
QString result_summary(const OptimizationResult& r, const QString& kind);

}  // namespace halvane::optimisation

Q_DECLARE_METATYPE(halvane::optimisation::ResultPtr)
