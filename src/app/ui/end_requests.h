// The ends the desktop asks of the program: a termination signal (SIGTERM
// from `kill`, systemd or a session ending, SIGHUP when its terminal closes,
// SIGINT from Ctrl+C in that terminal) and a session manager's logout. Each
// goes the program's ordinary way out: the windows are closed as their own
// close would close them, each asking its usual question, and the program
// ends only once every one has closed. One the user keeps (Cancel) keeps the
// program running with its edits.
//
// The signal handler writes one byte to a socket pair and does nothing else
// (async-signal-safe); the GUI thread reads it through a QSocketNotifier.
// While a window's close is being delivered (its question on screen, ours or
// the user's own Ctrl+Q) a further signal is only logged: the question on
// screen stays and is the answer. While a busy dialog of a running job is up
// (a store write that cannot stop part-way), the end waits for it to go.
// One asked before the event loop runs (during the start's splash, the
// window still being made) waits for the loop and is then taken as any.
#pragma once

#include <QObject>
#include <QTimer>

#include <array>
#include <csignal>

class QSessionManager;
class QSocketNotifier;

namespace halvane {

class HalvaneApplication;

// The signals taken through the ordinary close. A signal the program was
// started with ignored (nohup's SIGHUP) stays ignored.
inline constexpr std::array<int, 3> END_SIGNALS = {SIGTERM, SIGHUP, SIGINT};

// What a request to end came to.
enum class EndOutcome {
    Ended,    // every window closed: the event loop is told to quit
    Refused,  // a window stayed (its question answered so): the program goes on
    Held,     // a close was already asking: nothing more is done
    Waiting,  // a running job's busy dialog is up: the end follows once it has gone
    Deferred,  // every window closed, but the event loop does not run yet (the
               // start's splash): the end is asked again once it runs
};

// The part of a session manager that the logout's question needs.
class SessionEnd {
public:
    virtual ~SessionEnd() = default;
    // Whether the session manager lets the program ask the user now.
    virtual bool allows_interaction() = 0;
    // Keeps the session from ending (the user kept the program).
    virtual void cancel() = 0;
    // Ends the program's turn to ask.
    virtual void release() = 0;
};

// Installed before the event loop runs (the application's and the
// stand-alone catalogue's before their splash); one at a time.
// Destroyed, it gives the signals back the handling they had before.
class EndRequests : public QObject {
    Q_OBJECT
public:
    // Throws std::runtime_error when the socket pair cannot be made or
    // another EndRequests is installed.
    explicit EndRequests(HalvaneApplication& app);
    ~EndRequests() override;
    EndRequests(const EndRequests&) = delete;
    EndRequests& operator=(const EndRequests&) = delete;

    // Closes the windows as their own close does: modal windows first, the
    // one on top first, then the windows without a parent; the first that
    // stays ends the attempt. Ended tells the event loop to quit; before the
    // loop runs, Deferred asks again once it does.
    EndOutcome request_end();

    // The logout: where the session manager lets the program ask, the same
    // closing; a window the user keeps cancels the logout. Without leave to
    // ask nothing is closed (the edits stay on screen; the session manager
    // ends the program as it will).
    void commit_data(SessionEnd& session);

signals:
    // After each request taken from a signal, with its outcome.
    void end_requested(halvane::EndOutcome outcome);

private:
    void _read_signals();
    EndOutcome _wait_for_job();
    EndOutcome _wait_for_event_loop();
    void _on_commit_data(QSessionManager& manager);

    HalvaneApplication& _app;
    std::array<int, 2> _pair = {-1, -1};
    QSocketNotifier* _notifier = nullptr;
    std::array<struct sigaction, END_SIGNALS.size()> _previous{};
    std::array<bool, END_SIGNALS.size()> _installed{};
    bool _closing = false;
    // While a busy dialog or the start holds the end back, asks again.
    QTimer _retry;
    bool _waiting = false;
    bool _deferred = false;  // an end has waited for the event loop (said once)
};

}  // namespace halvane
