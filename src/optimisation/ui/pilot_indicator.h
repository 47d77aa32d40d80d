// The main window's status-bar widget that follows a pilot search after its
// dialog was closed: progress text, a bar and a stop button. It owns the run
// until a reopened dialog takes it back or the run ends, and then announces
// the outcome as a status-bar message.
#pragma once

#include <QPointer>
#include <QWidget>

#include "optimisation/ui/pilot_run.h"

class QLabel;
class QMainWindow;
class QProgressBar;
class QPushButton;

namespace halvane::pilot_ga {

// The object name under which a main window holds its indicator.
inline constexpr const char* INDICATOR_NAME = "_ziri6_ga_indicator";

class StatusIndicator : public QWidget, public RunOwner {
    Q_OBJECT

public:
    // Inserted at the left end of the window's permanent status-bar
    // widgets, hidden until it takes a run.
    explicit StatusIndicator(QMainWindow* window);

    void take(OptimizeWorker* worker);
    // Forgets the run and hides when it is the one followed.
    void give_back(OptimizeWorker* worker);

    void run_progress(OptimizeWorker* worker, int done, int total, double best) override;
    void run_evaluated(OptimizeWorker* worker, int done, int total) override;
    void run_finished(OptimizeWorker* worker) override;
    QObject* owner_object() override { return this; }

    OptimizeWorker* worker() const { return _worker; }
    QLabel* label = nullptr;
    QProgressBar* bar = nullptr;
    QPushButton* stop_button = nullptr;

private:
    void _refresh();
    void _stop();
    // `text` Japanese, the user's parts marked: shown in the current language.
    void _message(const QString& text, int timeout);

    QPointer<QMainWindow> _window;
    OptimizeWorker* _worker = nullptr;
};

// The first visible top-level main window; null when there is none.
QMainWindow* main_window();
// That window's indicator, made when missing and `create`; null without a
// main window.
StatusIndicator* indicator(bool create = true);

}  // namespace halvane::pilot_ga
