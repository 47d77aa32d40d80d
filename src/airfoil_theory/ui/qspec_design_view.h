// The specified-velocity design window: the user reshapes the target surface
// speed (or the contour) of one catalogue airfoil and solves for the airfoil
// that realises it, by the mixed inverse on the panel method or the full
// inverse on the conformal map. The state lives in QspecDesignState; the
// widgets only read and command it. Rebuilds and design runs go to a worker
// thread and are committed on the GUI thread when they finish.
#pragma once

#include <QColor>
#include <QDialog>
#include <QPointF>
#include <QRectF>
#include <QFutureWatcher>
#include <QString>
#include <QWidget>

#include <Eigen/Core>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "airfoil_theory/qspec_design_state.h"
#include "common/ui/close_questions.h"
#include "common/ui/dark_plot_palette.h"

class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QMouseEvent;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QSlider;

namespace halvane {
class Prompts;
}

namespace halvane::qspec_design_view {

using dark_plot::BACKGROUND, dark_plot::FRAME, dark_plot::GRID, dark_plot::TEXT, dark_plot::SUB_TEXT;
using dark_plot::UPPER_COLOR, dark_plot::LOWER_COLOR;
inline const QColor ORIGIN_COLOR{120, 132, 158};
inline const QColor SPEC_COLOR{255, 226, 96};
inline const QColor GRAB_COLOR{255, 120, 160};

class QspecDesignDialog;

// The drawing area of the window: the surface speeds above (start, target
// dashed, current solid) and the contour below. In mode "qspec" a press
// grabs the nearest target point and a drag moves it up or down, its
// neighbours following in a bell; in mode "shape" a contour point is dragged
// and the flow is solved again at the release.
class QspecCanvas : public QWidget {
    Q_OBJECT

public:
    explicit QspecCanvas(QspecDesignDialog* owner);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend struct QspecCanvasAccess;
    struct Grab {
        std::string kind;  // MODE_QSPEC or MODE_SHAPE
        Eigen::Index index = 0;
        qspec_design::Samples base_q;
        qspec_design::Contour base_coords;
        QPointF start;
    };
    void _draw_speed(QPainter& p, const QRectF& area);
    void _draw_shape(QPainter& p, const QRectF& area);
    Eigen::Index _nearest_speed(const QPointF& pos) const;
    Eigen::Index _nearest_shape(const QPointF& pos) const;

    QspecDesignDialog* dlg_;
    QRectF q_area_;
    QRectF shape_area_;
    std::optional<Grab> grab_;
    std::optional<Eigen::Index> hover_;
    std::optional<std::pair<double, double>> axis_lock_;
    double q_low_ = -1.0;
    double q_high_ = 1.0;
    std::optional<double> shape_scale_;
    std::optional<double> shape_base_;
};

// The vertical range of the speed plot for the given curves: their extremes
// at the usable points, padded by 8 % of the span (at least 0.05).
std::pair<double, double> speed_range(const qspec_design::Samples& origin, const qspec_design::Samples& target,
                                      const qspec_design::Samples& now, const qspec_design::Mask& usable);

class QspecDesignDialog : public QDialog, public CloseQuestions {
    Q_OBJECT

public:
    // `opening` is the result of qspec_design::prepare_opening for the points.
    QspecDesignDialog(const QString& name, qspec_design::Opening opening, const QString& db_path = {},
                      QWidget* parent = nullptr, Prompts* prompts = nullptr,
                      qspec_design::Engines engines = qspec_design::Engines::standard());
    ~QspecDesignDialog() override;

    const qspec_design::QspecDesignState& state() const { return *state_; }
    bool busy() const { return watcher_ != nullptr; }
    // Waits for the running job, if any, and commits it (for callers that
    // need the result now, such as tests).
    void wait_for_job();

    QspecCanvas* canvas = nullptr;
    QButtonGroup* mode_group = nullptr;
    QComboBox* method_combo = nullptr;
    QDoubleSpinBox* alpha_box = nullptr;
    QSlider* width_slider = nullptr;
    QPushButton* exec_button = nullptr;
    QPushButton* undo_button = nullptr;
    QPushButton* retry_button = nullptr;
    QPlainTextEdit* info = nullptr;
    QLabel* busy_label = nullptr;
    QPushButton* cancel_button = nullptr;

public slots:
    // Closing (the close button, Escape, the window's close button) with a
    // designed contour that neither output has saved asks first, and so does
    // closing with a target speed distribution that no run has made into an
    // airfoil yet; No keeps the window open.
    void done(int result) override;
    void refresh();

private slots:
    void _set_mode(const QString& mode);
    void _method_changed(int index = 0);
    void _alpha_changed(double value);
    void _undo();
    void _qset();
    void _smooth();
    void _filter();
    void _retry_map();
    void _execute();
    void _save_dat();
    void _save_db();

private:
    friend class QspecCanvas;
    bool _ask_before_closing() override;
    using Apply = std::function<void()>;
    using Work = std::function<Apply(const qspec_design::CancelTest&)>;
    void _build_ui();
    // Runs `work` on a worker; its returned step is committed here, or
    // `failed` gets the error. Controls are disabled meanwhile.
    void _start_job(const QString& label, Work work, std::function<void(std::exception_ptr)> failed);
    void _job_finished();
    void _set_busy(bool busy, const QString& label = {});
    // The failure's line in a warning; `path`, a chosen file the line may
    // name, is shown as typed.
    void _show_error(std::exception_ptr error, const QString& path = {});
    // Runs one step of a handler; an error is shown, never passed on.
    bool _guarded(const std::function<void()>& step);
    void _apply_rebuild(const qspec_design::RebuildResult& result);
    void _show_mixed_method();
    // Solves the flow of the dragged contour on a worker; a failure restores
    // the contour from before the drag.
    void _rebuild_from_coords();
    // Whether the contour differs from the opened one and from the last one
    // saved.
    bool _design_unsaved() const;
    // Whether the target speed differs from the current one: edited (dragged,
    // smoothed, filtered) and not yet run.
    bool _target_pending() const;
    // Before a step that makes the target the current speed again (another
    // method or angle, the map retried): true at once without a pending
    // target, else only when the user agrees to drop it.
    bool _may_reset_target();
    // Before the shape is written or registered: true at once unless the
    // report is that of an iteration stopped short, else only when the user
    // agrees to keep that shape.
    bool _keeps_unconverged(const QString& title);

    struct Outcome {
        Apply apply;
        std::exception_ptr error;
    };
    std::unique_ptr<qspec_design::QspecDesignState> state_;
    Prompts* prompts_;
    QFutureWatcher<Outcome>* watcher_ = nullptr;
    std::function<void(std::exception_ptr)> failed_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    bool guard_method_ = false;
    std::optional<qspec_design::Contour> saved_;  // the contour of the last save
};

// The catalogue's entry: refuses fewer than 8 points with an information box,
// opens the airfoil on a worker (with a cancellable progress box), shows any
// failure of the opening as a warning and otherwise runs the dialog modally
// (opening and dialog on `engines`). Returns whether a dialog was shown.
bool open_qspec_design(QWidget* parent, const QString& name, const Eigen::MatrixX2d& points,
                       const QString& db_path, Prompts& prompts,
                       const qspec_design::Engines& engines = qspec_design::Engines::standard());

}  // namespace halvane::qspec_design_view
