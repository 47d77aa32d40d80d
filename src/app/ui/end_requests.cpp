#include "app/ui/end_requests.h"

#include <QApplication>
#include <QSessionManager>
#include <QSet>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

#include "app/ui/application.h"
#include "common/ui/close_questions.h"
#include "common/ui/logging.h"

namespace halvane {

namespace {

// The write end of the installed pair, for the handler; -1 when none.
std::atomic<int> signal_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free descriptor");

// Async-signal-safe: one byte (the signal's number) into a non-blocking
// socket. A full socket already holds a request, so a failed write loses
// nothing.
void on_end_signal(int number) {
    const int saved = errno;
    const int fd = signal_fd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

// A window the application's ordinary quit closes: shown (also one drawn
// off the screen), without a parent, and no popup, tool tip or splash screen.
bool primary_window(const QWidget* w) {
    if (!w->isWindow() || !w->isVisible() || w->parentWidget()) return false;
    const Qt::WindowType type = w->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop && type != Qt::SplashScreen;
}

class QtSessionEnd final : public SessionEnd {
public:
    explicit QtSessionEnd(QSessionManager& manager) : manager_(manager) {}
    bool allows_interaction() override { return manager_.allowsInteraction(); }
    void cancel() override { manager_.cancel(); }
    void release() override { manager_.release(); }

private:
    QSessionManager& manager_;
};

constexpr int BUSY_RETRY_MS = 250;

}  // namespace

EndRequests::EndRequests(HalvaneApplication& app) : _app(app) {
    if (signal_fd.load() >= 0) throw std::runtime_error("termination signals are already taken");
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
        throw std::runtime_error("no socket pair for termination signals");
    }
    _pair = {pair[0], pair[1]};
    signal_fd.store(_pair[1]);
    _notifier = new QSocketNotifier(_pair[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, [this] { _read_signals(); });

    struct sigaction action {};
    action.sa_handler = on_end_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int number : END_SIGNALS) sigaddset(&action.sa_mask, number);
    for (size_t i = 0; i < END_SIGNALS.size(); ++i) {
        struct sigaction before {};
        if (::sigaction(END_SIGNALS[i], nullptr, &before) != 0) continue;
        if (before.sa_handler == SIG_IGN) continue;  // started under nohup: stays ignored
        _installed[i] = ::sigaction(END_SIGNALS[i], &action, &_previous[i]) == 0;
    }

    _retry.setSingleShot(true);
    connect(&_retry, &QTimer::timeout, this, [this] { emit end_requested(request_end()); });
    connect(&app, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager& manager) { _on_commit_data(manager); });
}

EndRequests::~EndRequests() {
    for (size_t i = 0; i < END_SIGNALS.size(); ++i) {
        if (_installed[i]) ::sigaction(END_SIGNALS[i], &_previous[i], nullptr);
    }
    signal_fd.store(-1);
    delete _notifier;
    _notifier = nullptr;
    for (int fd : _pair) {
        if (fd >= 0) ::close(fd);
    }
}

void EndRequests::_read_signals() {
    unsigned char bytes[64];
    QStringList names;
    for (;;) {
        const ssize_t n = ::read(_pair[0], bytes, sizeof bytes);
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i) names << QString::fromLatin1(::sigabbrev_np(bytes[i]));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    if (names.isEmpty()) return;
    qCInfo(lc_app).noquote() << "asked to end by" << names.join(QStringLiteral(", "));
    // Taken from the event loop, not inside the notifier's delivery: the
    // questions run loops of their own.
    QMetaObject::invokeMethod(
        this, [this] { emit end_requested(request_end()); }, Qt::QueuedConnection);
}

EndOutcome EndRequests::_wait_for_job() {
    if (!_waiting) qCInfo(lc_app) << "the end waits for the running job";
    _waiting = true;
    _retry.start(BUSY_RETRY_MS);
    return EndOutcome::Waiting;
}

EndOutcome EndRequests::_wait_for_event_loop() {
    if (!_deferred) qCInfo(lc_app) << "the end waits for the event loop to run";
    _deferred = true;
    // Asked again at each pass of the events the start serves meanwhile;
    // the first inside the loop ends it.
    _retry.start(0);
    return EndOutcome::Deferred;
}

EndOutcome EndRequests::request_end() {
    if (_closing || _app.closing_a_window()) {
        qCInfo(lc_app) << "a close is already asking: the question on screen stays";
        return EndOutcome::Held;
    }
    // A running job's busy dialog: the end waits until the job is done.
    if (busy_dialog_up()) return _wait_for_job();
    _waiting = false;
    _retry.stop();
    // A quit of a window still waiting for its job is taken over here: it
    // would close the main window again under the questions asked below.
    drop_waiting_quits();
    _closing = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{_closing};

    // Modal windows first, as their close button or Escape closes them: all
    // asked before any closes, the one on top first, so one kept keeps the
    // others with their edits.
    if (!close_modal_windows()) {
        qCInfo(lc_app) << "the end was refused: a dialog stays open";
        return EndOutcome::Refused;
    }
    // Then the windows without a parent (the main window): their close
    // asks about every edit they hold.
    QSet<QWidget*> tried;
    for (;;) {
        QWidget* next = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (primary_window(w) && !tried.contains(w)) {
                next = w;
                break;
            }
        }
        if (!next) break;
        tried.insert(next);
        if (!next->close()) {
            qCInfo(lc_app) << "the end was refused: a window stays open";
            return EndOutcome::Refused;
        }
    }
    // Before the event loop runs (a request during the start's splash, the
    // window still being made) a quit would be lost and the window would
    // come up regardless: the end is asked again once the loop runs, and the
    // window shown meanwhile is closed as its own close closes it.
    if (QThread::currentThread()->loopLevel() == 0) return _wait_for_event_loop();
    QCoreApplication::quit();
    return EndOutcome::Ended;
}

void EndRequests::commit_data(SessionEnd& session) {
    if (!session.allows_interaction()) {
        qCInfo(lc_app) << "the session ends without leave to ask: the windows stay as they are";
        return;
    }
    const EndOutcome outcome = request_end();
    if (outcome != EndOutcome::Ended && outcome != EndOutcome::Deferred) {
        // A window kept, a question already up or a job still writing: the
        // session does not end under it. (Deferred has closed everything;
        // only its quit waits for the event loop.)
        _retry.stop();
        _waiting = false;
        session.cancel();
    }
    session.release();
}

void EndRequests::_on_commit_data(QSessionManager& manager) {
    QtSessionEnd session(manager);
    commit_data(session);
}

}  // namespace halvane
