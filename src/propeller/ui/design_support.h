// What the propeller design dialogs share: the design target (the propeller
// a dialog reads and changes, normally a propeller view), the prompts they
// ask through, their number boxes, the order in which a calculation's errors
// are shown, and the worker that runs a long design or analysis with a
// progress dialog and a cancel button.
#pragma once

#include "view3d/ui/view_constants.h"  // fixed_text

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QStringList>
#include <QThread>

#include <Eigen/Core>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/error_message.h"
#include "common/errors.h"
#include "common/ui/prompts.h"
#include "propeller/figure_text.h"
#include "propeller/geometry.h"
#include "propeller/quorvel.h"

class QDialog;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace halvane {

class PropellerGLWidget;

// A design result's figure for a window: `decimals` decimals, more for a
// small one (propeller::figure_text: "0.0169 N", not "0.02 N").
inline QString figure_qtext(double value, int decimals) {
    return QString::fromStdString(propeller::figure_text(value, decimals));
}

// The propeller a design dialog works on. The dialogs never own it.
class DesignTarget {
public:
    virtual ~DesignTarget() = default;
    virtual geometry::PropellerSpec& spec() = 0;
    // Spin speed of the view, revolutions per minute.
    virtual double rpm() const = 0;
    virtual void set_rpm(double rpm) = 0;
    // The status line; dropped when there is none.
    virtual void show_status(const QString& text) = 0;
    // Rebuilds the meshes from spec() and resets the camera.
    virtual void reset_geometry() = 0;
};

// The target of a propeller view (its spec, rpm, status callback and
// reset_geometry). A propeller drawn at another size than its record
// (PropellerGLWidget::drawn_length_scale) is given as drawn, a copy that
// becomes the view's record when a design is applied. The view must outlive
// the target.
std::unique_ptr<DesignTarget> view_design_target(PropellerGLWidget* view);

// Prompts with the two kinds of question the design dialogs add.
class DesignPrompts : public Prompts {
public:
    virtual void critical(QWidget* parent, const QString& title, const QString& text);
    // QFileDialog::getExistingDirectory; empty when cancelled.
    virtual QString ask_folder(QWidget* parent, const QString& title, const QString& folder);
    // The catalogue picker (without its scale option): the chosen airfoil id
    // (0 for the built-in section); nothing when cancelled or without a
    // catalogue.
    virtual std::optional<int64_t> pick_airfoil(QWidget* parent, const QString& title, int64_t current_id);
    static DesignPrompts& standard();
};

// A decimal box in the C locale: range, decimals, step, suffix (when not
// empty) and last the value, so the value is clamped and rounded.
QDoubleSpinBox* design_spin(double value, double lo, double hi, const QString& suffix, int decimals = 2,
                            double step = 1.0);
// An integer box in the C locale.
QSpinBox* design_int_spin(int lo, int hi, int step, const QString& suffix = QString());

// The frame of the design and analysis dialogs: a body row of `inputs`
// (stretch 0) and `outputs` (stretch 1) over a bottom row, which is returned
// for the dialog's buttons.
QHBoxLayout* dialog_frame(QDialog* dialog, QWidget* inputs, QWidget* outputs);
// A push button that Enter does not press; disabled unless `enabled`.
QPushButton* plain_button(const QString& text, bool enabled = true);
// "閉じる": rejects the dialog, or accepts it with `accept`.
QPushButton* close_button(QDialog* dialog, bool accept = false);

// Under the inputs of a design dialog: "計算実行" (the default button) and a
// row of the defaults button and "現在の3Dモデルから", then a stretch unless
// `then_stretch` is false (the actions under a scroll area that takes the
// height).
void add_design_actions(QVBoxLayout* layout, QObject* owner, const std::function<void()>& calculate,
                        const QString& defaults_text, const std::function<void()>& load_defaults,
                        const std::function<void()>& load_from_model, bool then_stretch = true);
// The word-wrapped summary label of a design result, showing its prompt.
QLabel* summary_label(const QString& text = QStringLiteral("設計条件を入力して「計算実行」を押してください。"));
// The output side of a design dialog: `summary` over `tabs`, to which `text`
// is added, read only in a fixed-pitch face, as the last page "結果テキスト".
QWidget* design_output_panel(QLabel* summary, QTabWidget* tabs, QPlainTextEdit* text);

// Shows a design result's summary on its label: `lines` of items, each a
// fixed text with its figures ("<b>推力 T = 26.00 N</b>"). Japanese joins the
// items of a line with an ideographic space; English translates each item on
// its own and joins them with " / ", so that they still read as separate
// items. Lines are joined by <br>. The label shows the summary again in the
// new language after every change of language.
void show_summary(QLabel* label, const std::vector<QStringList>& lines);

// Runs an apply or a file write; a failure is a warning titled `title` with
// the error's text and the dialog goes on. `paths`, the chosen files the
// error may name (the file written, a file read for it), are shown as typed.
// True when it succeeded.
bool guarded_action(DesignPrompts& prompts, QWidget* parent, const QString& title,
                    const std::function<void()>& action, const QStringList& paths = {});

// A design applied to the model must leave a propeller the store keeps: at
// the far corners of the dialogs' ranges (3.2 m at 120 rpm and 200 m/s) the
// nominal pitch passes the store's 1 km, and the model took it only for its
// save to be refused later. InvalidValue with this sentence and the store's
// reason (propeller_db::check_bounds) on the next line. A blade kept by the
// store whose chord stands past the axis at the nominal pitch's radius (a
// negative pitch; geometry::design_past_the_axis) is refused after that, as
// InvalidValue with that function's text.
inline constexpr const char* DESIGN_NOT_STORABLE =
    "設計したプロペラは保存できる範囲を超えるため、3Dモデルへ適用しません。";
void check_design_storable(const geometry::PropellerSpec& changed);

// The design dialogs' blade-count boxes end at fewer blades than a stored
// propeller may have (the dimension editor and the store take up to
// MAX_BLADES): the box shows such a propeller at its largest, and applying a
// design would cut the propeller's own count. When `propeller_blades` is
// more than `box_maximum` and differs from `designed_blades`, the user is
// asked first, the question naming both counts, and a No is said in the
// status line (`show_status`); true to go on (at once for any other count).
bool blade_cut_accepted(DesignPrompts& prompts, QWidget* parent, int propeller_blades, int designed_blades,
                        int box_maximum, const std::function<void(const QString&)>& show_status);

// Before a design window closes on a design it calculated that was neither
// applied to the 3-D model nor saved as its design table (CSV): true only when
// the user agrees to close without it (No keeps the window and the design).
inline constexpr const char* UNKEPT_DESIGN_QUESTION =
    "この設計はまだ3Dモデルへ適用もCSVへの保存もしていません。適用せずに閉じますか?";
bool may_drop_unkept_design(DesignPrompts& prompts, QWidget* parent);

// Rethrows `error` and shows it: CalculationCancelled runs `on_cancel` only;
// ModuleError is a warning titled `warn_title` with its message; anything
// else a critical box titled `error_title` with "<type>: <message>"
// (error_text).
template <class ModuleError>
void show_design_error(std::exception_ptr error, DesignPrompts& prompts, QWidget* parent, const QString& warn_title,
                       const QString& error_title, const std::function<void()>& on_cancel = {}) {
    try {
        std::rethrow_exception(error);
    } catch (const CalculationCancelled&) {
        if (on_cancel) on_cancel();
    } catch (const ModuleError& e) {
        prompts.warn(parent, warn_title, QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        prompts.critical(parent, error_title, QString::fromStdString(error_text(e)));
    } catch (...) {
        prompts.critical(parent, error_title, QStringLiteral("unknown: 不明なエラー"));
    }
}

// Runs `body`, showing its errors as show_design_error does; true when it
// finished.
template <class ModuleError, class F>
bool run_design_step(F&& body, DesignPrompts& prompts, QWidget* parent, const QString& warn_title,
                     const QString& error_title) {
    try {
        body();
        return true;
    } catch (...) {
        show_design_error<ModuleError>(std::current_exception(), prompts, parent, warn_title, error_title);
        return false;
    }
}

// A design or analysis on a thread of its own. The task gets a progress
// function: it passes the percentage to the GUI thread (progressed) and
// throws CalculationCancelled once cancel() was called.
class DesignJob : public QThread {
    Q_OBJECT

public:
    using Task = std::function<quorvel::QuorvelResult(const quorvel::Progress&)>;

    explicit DesignJob(Task task, QObject* parent = nullptr);
    // Cancels and waits.
    ~DesignJob() override;

    void cancel() { _cancel.store(true); }
    bool cancel_requested() const { return _cancel.load(); }
    // After the thread ended: the result, or the error it raised.
    std::optional<quorvel::QuorvelResult>& result() { return _result; }
    std::exception_ptr error() const { return _error; }

signals:
    void progressed(int percent);

protected:
    void run() override;

private:
    Task _task;
    std::atomic<bool> _cancel{false};
    std::optional<quorvel::QuorvelResult> _result;
    std::exception_ptr _error;
};

// Runs one DesignJob at a time for a dialog under a window-modal progress
// dialog (0 to 100, shown at once, fed by queued signals; its cancel button
// cancels the job). When the job ends the progress dialog is closed first,
// then `done` gets the result or the error (CalculationCancelled for a
// cancelled run).
class DesignRunner : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void(std::optional<quorvel::QuorvelResult> result, std::exception_ptr error)>;

    explicit DesignRunner(QWidget* owner);
    ~DesignRunner() override;

    bool busy() const { return _job != nullptr; }
    // A job whose thread still runs (one that has ended, its end not yet
    // handled here, has nothing left to stop).
    bool running() const { return _job && !_job->isFinished(); }
    // Refused (false) while a job runs.
    bool start(const QString& title, const QString& label, DesignJob::Task task, Done done);
    // The same for work that keeps its outcome itself: `done` gets the
    // error (CalculationCancelled for a cancelled run), or null.
    using Work = std::function<void(const quorvel::Progress&)>;
    using WorkDone = std::function<void(std::exception_ptr error)>;
    bool start_work(const QString& title, const QString& label, Work work, WorkDone done);
    // Cancels a running job, waits for it and drops its outcome (the dialog
    // closes).
    void stop_and_wait();
    // The progress dialog of the running job (tests press its cancel button).
    QProgressDialog* progress_dialog() const { return _progress; }

signals:
    // After `done` ran.
    void finished();

private:
    void _on_job_finished();
    void _close_progress();

    QWidget* _owner;
    DesignJob* _job = nullptr;
    QPointer<QProgressDialog> _progress;
    Done _done;
};

}  // namespace halvane
