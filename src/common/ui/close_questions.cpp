#include "common/ui/close_questions.h"

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>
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

}  // namespace

bool busy_dialog_up() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QProgressDialog*>(w) && w->isVisible() && w->windowModality() != Qt::NonModal) return true;
    }
    return false;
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
