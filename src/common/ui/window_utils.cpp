#include "common/ui/window_utils.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QSplashScreen>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/ui/logging.h"

namespace halvane {

QRect fitted_geometry(const QRect& area, int width, int height, int margin) {
    const int w = std::min(width, std::max(area.width() - margin, 480));
    const int h = std::min(height, std::max(area.height() - margin, 420));
    const QPoint centre = area.center();
    const int x = centre.x() - w / 2;
    const int y = std::max(area.top() + 10, centre.y() - h / 2);
    return QRect(x, y, w, h);
}

void fit_to_screen(QWidget* dialog, int width, int height, int margin) {
    if (!dialog) return;
    QScreen* screen = dialog->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) {
        dialog->resize(width, height);
        return;
    }
    const QRect g = fitted_geometry(screen->availableGeometry(), width, height, margin);
    dialog->resize(g.size());
    dialog->move(g.topLeft());
}

namespace {
// The bar's property that counts its ordinary fields.
constexpr const char* STATUS_FIELDS = "halvane_status_fields";
}  // namespace

namespace {

// The property that marks a widget as one of its bar's ordinary fields.
constexpr const char* STATUS_FIELD = "halvane_status_field";

// QStatusBar hides its ordinary fields for a temporary message only while
// they are on screen: a message shown before the window (the start-up line)
// left them shown under it once the window came up, the two texts drawn over
// one another. Whenever the bar is shown with a message, its fields are
// hidden as QStatusBar itself hides them, so that they come back when the
// message ends.
class FieldsUnderMessage : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* bar = qobject_cast<QStatusBar*>(watched);
        if (event->type() == QEvent::Show && bar && !bar->currentMessage().isEmpty()) {
            for (QWidget* field : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (!field->property(STATUS_FIELD).toBool() || field->isHidden()) continue;
                field->hide();
                field->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void add_status_field(QStatusBar* bar, QWidget* field, int stretch) {
    bar->addWidget(field, stretch);
    field->setProperty(STATUS_FIELD, true);
    if (bar->property(STATUS_FIELDS).toInt() == 0) bar->installEventFilter(new FieldsUnderMessage(bar));
    bar->setProperty(STATUS_FIELDS, bar->property(STATUS_FIELDS).toInt() + 1);
}

void insert_first_permanent(QStatusBar* bar, QWidget* widget) {
    bar->insertPermanentWidget(bar->property(STATUS_FIELDS).toInt(), widget);
}

void after_the_splash(QObject* owner, std::function<void()> tell) {
    // The splash is looked for again every 100 ms while it shows.
    constexpr int SPLASH_CHECK_MS = 100;
    const auto splash_shown = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.begin(), windows.end(),
                           [](const QWidget* w) { return w->isVisible() && qobject_cast<const QSplashScreen*>(w); });
    };
    QTimer::singleShot(splash_shown() ? SPLASH_CHECK_MS : 0, owner, [owner, tell = std::move(tell), splash_shown]() mutable {
        if (splash_shown()) {
            after_the_splash(owner, std::move(tell));
        } else {
            tell();
        }
    });
}

bool wait_for_thread(const QPointer<QThread>& thread, int wait_ms) {
    QDeadlineTimer deadline(wait_ms);
    for (;;) {
        if (!thread || !thread->isRunning()) return true;
        if (deadline.hasExpired()) return !thread || !thread->isRunning();
        thread->wait(100);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

namespace {

std::vector<WorkerCollection*>& registries() {
    static std::vector<WorkerCollection*> list;
    return list;
}

bool g_guard_installed = false;

void end_process(const std::vector<QPointer<QThread>>& stuck) {
    qCCritical(lc_workers, "%zu worker thread(s) did not stop; ending the process without waiting further.",
               stuck.size());
    std::fflush(nullptr);
    std::quick_exit(STUCK_WORKERS_EXIT_STATUS);
}

StuckWorkerHandler& stuck_handler() {
    static StuckWorkerHandler handler = end_process;
    return handler;
}

}  // namespace

void install_shutdown_guard(WorkerCollection* registry) {
    WorkerCollection* target = registry ? registry : &active_searches();
    auto& list = registries();
    if (std::find(list.begin(), list.end(), target) == list.end()) list.push_back(target);
    if (g_guard_installed) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { stop_all(); });
    g_guard_installed = true;
}

namespace {

// Workers handed over by their destroyed owners until they end.
WorkerCollection& handed_over_workers() {
    static WorkerCollection collection;
    return collection;
}

}  // namespace

void hand_over_running_worker(QThread* worker, QObject* owner) {
    if (!worker) return;
    worker->disconnect(owner);
    worker->requestInterruption();
    if (worker->isFinished() || !worker->isRunning()) return;  // deleted with its owner
    if (!QCoreApplication::instance() || QThread::currentThread()->loopLevel() == 0) {
        if (worker->wait(QDeadlineTimer(STOP_WAIT_MS + LAST_WAIT_MS))) return;
        stuck_handler()({QPointer<QThread>(worker)});
        // A handler that comes back leaves the thread running: its object
        // must not go with the owner.
        if (worker->isRunning()) worker->setParent(nullptr);
        return;
    }
    worker->setParent(nullptr);
    hold_until_ended(worker, handed_over_workers());
}

void hold_until_ended(QThread* worker, WorkerCollection& collection) {
    install_shutdown_guard(&collection);
    collection.add(worker);
    QObject::connect(worker, &QThread::finished, worker, [worker, &collection] {
        collection.remove(worker);
        worker->wait();  // the last steps of its end, after `finished`
        worker->deleteLater();
    });
    if (worker->isFinished()) {  // ended before the connection was made
        collection.remove(worker);
        worker->deleteLater();
    }
}

const std::vector<WorkerCollection*>& shutdown_registries() { return registries(); }

bool shutdown_guard_installed() { return g_guard_installed; }

StuckWorkerHandler set_stuck_worker_handler(StuckWorkerHandler handler) {
    StuckWorkerHandler previous = std::move(stuck_handler());
    stuck_handler() = handler ? std::move(handler) : StuckWorkerHandler(end_process);
    return previous;
}

void stop_all(int stop_wait_ms, int last_wait_ms) {
    std::vector<QPointer<QThread>> still_running;
    for (WorkerCollection* collection : registries()) {
        for (const QPointer<QThread>& worker : collection->snapshot()) {
            if (!worker || !worker->isRunning()) continue;
            worker->requestInterruption();
            if (!worker) continue;
            worker->wait(stop_wait_ms);
            if (worker && worker->isRunning()) still_running.push_back(worker);
        }
        collection->clear();
    }
    if (still_running.empty()) return;
    // A worker that ignores the stop request is not killed: it may be inside
    // a database write or hold a lock that the rest of the process needs.
    QDeadlineTimer deadline(last_wait_ms);
    std::vector<QPointer<QThread>> stuck;
    for (const QPointer<QThread>& worker : still_running) {
        if (!worker) continue;
        worker->wait(deadline);
        if (worker && worker->isRunning()) stuck.push_back(worker);
    }
    if (!stuck.empty()) stuck_handler()(stuck);
}

}  // namespace halvane
