#include "common/ui/close_questions.h"

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "common/ui/logging.h"

namespace halvane {

namespace {

bool shown_modal(const QWidget* w) { return w->isWindow() && w->isVisible() && w->windowModality() != Qt::NonModal; }

// The modal windows over which `w` was opened.
int modal_depth(const QWidget* w) {
    int depth = 0;
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const QWidget* window = p->window();
        if (shown_modal(window)) ++depth;
        p = window;
    }
    return depth;
}

// The shown modal windows but `keep`, the one on top first: the active one,
// then each before the windows it was opened over.
std::vector<QPointer<QWidget>> modal_windows(QWidget* keep) {
    std::vector<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != keep && shown_modal(w)) found.push_back(w);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const QWidget* a, const QWidget* b) { return modal_depth(a) > modal_depth(b); });
    if (QWidget* top = QApplication::activeModalWidget()) {
        const auto it = std::find(found.begin(), found.end(), top);
        if (it != found.end()) std::rotate(found.begin(), it, it + 1);
    }
    return {found.begin(), found.end()};
}

// Set on a job's progress dialog cancelled for a quit until its job puts the
// dialog away (closes or deletes it): the cancel hides the dialog at once,
// while the job still winds down.
constexpr const char* ENDING_PROPERTY = "_halvane_job_ending";

// How often a quit waiting for a job looks whether it has ended.
constexpr int JOB_END_POLL_MS = 100;

// The shown modal progress dialogs: the jobs running now.
std::vector<QPointer<QProgressDialog>> shown_job_dialogs() {
    std::vector<QPointer<QProgressDialog>> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QProgressDialog*>(w);
        if (dialog && dialog->isVisible() && dialog->windowModality() != Qt::NonModal) found.emplace_back(dialog);
    }
    return found;
}

// Whether the dialog's job can stop: its Cancel button, the dialog's only
// push button (deleted when it is given none), is there and enabled.
bool can_stop(const QProgressDialog& dialog) {
    const auto* button = dialog.findChild<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    return button && button->isEnabled();
}

// Takes the mark off a cancelled dialog once its job closes it.
class JobEnd final : public QObject {
public:
    explicit JobEnd(QProgressDialog* dialog) : QObject(dialog) {
        dialog->setProperty(ENDING_PROPERTY, true);
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            watched->setProperty(ENDING_PROPERTY, false);
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

// A quit held back by a running job: closes its window again once no job
// runs behind a busy dialog. A child of the window while it waits.
class WaitingQuit final : public QObject {
public:
    explicit WaitingQuit(QWidget* window) : QObject(window), window_(window) {
        auto* poll = new QTimer(this);
        poll->setInterval(JOB_END_POLL_MS);
        connect(poll, &QTimer::timeout, this, [this] { _close_once_ended(); });
        poll->start();
    }

private:
    void _close_once_ended() {
        if (busy_dialog_up()) return;
        // No longer waiting once the close comes: it asks afresh.
        QPointer<QWidget> window = window_;
        setParent(nullptr);
        deleteLater();
        if (window && window->isVisible()) {
            qCInfo(lc_app) << "the job has ended: the quit goes on";
            window->close();
        }
    }

    QPointer<QWidget> window_;
};

WaitingQuit* waiting_quit(const QWidget* window) {
    for (QObject* child : window->children()) {
        if (auto* waiting = dynamic_cast<WaitingQuit*>(child)) return waiting;
    }
    return nullptr;
}

}  // namespace

bool busy_dialog_up() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QProgressDialog*>(w) && w->windowModality() != Qt::NonModal &&
            (w->isVisible() || w->property(ENDING_PROPERTY).toBool())) {
            return true;
        }
    }
    return false;
}

bool quit_may_go_on(QWidget* window, const std::function<bool()>& agree_to_stop) {
    if (!busy_dialog_up()) {
        delete waiting_quit(window);  // this close takes the quit over
        return true;
    }
    if (waiting_quit(window)) {
        qCInfo(lc_app) << "the quit already waits for the running job";
        return false;
    }
    const std::vector<QPointer<QProgressDialog>> jobs = shown_job_dialogs();
    const bool stoppable =
        !jobs.empty() && std::all_of(jobs.begin(), jobs.end(), [](const auto& dialog) { return can_stop(*dialog); });
    if (stoppable) {
        if (!agree_to_stop()) {
            qCInfo(lc_app) << "the quit was refused: the running job goes on";
            return false;
        }
        // A job that ended during the question has put its dialog away.
        for (const QPointer<QProgressDialog>& dialog : jobs) {
            if (!dialog || !dialog->isVisible()) continue;
            new JobEnd(dialog);
            emit dialog->canceled();
        }
    }
    qCInfo(lc_app) << "the quit waits for the running job";
    new WaitingQuit(window);
    return false;
}

void drop_waiting_quits() {
    for (QWidget* w : QApplication::topLevelWidgets()) delete waiting_quit(w);
}

bool close_modal_windows(QWidget* keep) {
    // A job behind a busy dialog is left to end: closed, its dialog would
    // let the windows under it take commands while the job still runs.
    if (busy_dialog_up()) {
        qCInfo(lc_app) << "the close waits: a busy dialog is up";
        return false;
    }
    const std::vector<QPointer<QWidget>> windows = modal_windows(keep);
    const auto take_back = [&windows] {
        for (const QPointer<QWidget>& w : windows) {
            if (auto* asks = dynamic_cast<CloseQuestions*>(w.data())) asks->set_close_agreed(false);
        }
    };
    for (const QPointer<QWidget>& w : windows) {
        auto* asks = dynamic_cast<CloseQuestions*>(w.data());
        if (!asks) continue;
        if (!asks->agrees_to_close()) {
            take_back();
            qCInfo(lc_app) << "the close was refused: a modal window stays open";
            return false;
        }
        asks->set_close_agreed(true);
    }
    bool closed = true;
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == keep) break;
        if (!modal->close() || QApplication::activeModalWidget() == modal) {
            qCInfo(lc_app) << "the close was refused: a modal window stays open";
            closed = false;
            break;
        }
    }
    // A window still open (one kept by a close that asks on its own) asks
    // again at its next close.
    take_back();
    return closed;
}

}  // namespace halvane
