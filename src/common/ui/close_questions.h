// The questions a window asks before it closes, asked apart from the close
// itself: the quit asks every modal window over the main window before it
// closes any of them, so that one kept keeps them all open, edits and runs
// with them.
#pragma once

#include <functional>

class QWidget;

namespace halvane {

// Mixed into a window whose close may ask the user (edits it would drop, a
// run it would stop) or refuse (a run that has to end first).
class CloseQuestions {
public:
    virtual ~CloseQuestions() = default;

    // What the window's close would ask or refuse, asked now; nothing is
    // closed. True when the window may close; true unasked once agreed.
    bool agrees_to_close() { return close_agreed_ || _ask_before_closing(); }
    // The questions have been answered for the close to come, which then
    // closes without asking them again; false takes that back.
    void set_close_agreed(bool agreed) { close_agreed_ = agreed; }

protected:
    // The window's own questions, each with its own text; true when all let
    // the window go.
    virtual bool _ask_before_closing() = 0;

private:
    bool close_agreed_ = false;
};

// Whether a job runs behind a modal progress dialog, also under other
// windows: its dialog is up (a store write that cannot stop part-way, a job
// that can, common/ui/progress_job.h), or one cancelled for a quit has not
// yet been put away by its job (the dialog hides at the cancel, while the job
// still winds down).
bool busy_dialog_up();

// Whether the quit of `window`, asked by its close before any other
// question, may go on now: not while a job runs behind a busy dialog. Over
// jobs that can all stop (each dialog's Cancel button enabled) `agree_to_stop`
// is asked whether to stop them and quit; agreed, each is cancelled as its
// Cancel button does. Over a job that cannot stop nothing is asked. Unless
// refused, `window` is closed again once every such job has ended, and its
// close asks its usual questions then; a quit already waiting so is not
// asked about again.
bool quit_may_go_on(QWidget* window, const std::function<bool()>& agree_to_stop);

// Drops every quit left waiting for a job: a close of all the windows takes
// it over.
void drop_waiting_quits();

// Closes the shown modal windows other than `keep` all or none. Every one
// with questions (CloseQuestions) is asked first, the one on top first; one
// kept (a No, a refusal) leaves every window open as it was. Then they close,
// the one on top first, without asking again. While a busy dialog is up
// nothing is closed. True when no modal window other than `keep` is left.
bool close_modal_windows(QWidget* keep = nullptr);

}  // namespace halvane
