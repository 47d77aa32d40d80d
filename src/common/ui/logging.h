// The logging categories of the windows and worker threads, and the bridge
// that sends the model code's log (common/log.h) into them. Debug and info
// messages are off by default; turn them on with QT_LOGGING_RULES, e.g.
// "halvane.model.info=true" for solver progress. Warnings and errors go to
// Qt's message handler (standard error by default).
#pragma once

#include <QLoggingCategory>

namespace halvane {

Q_DECLARE_LOGGING_CATEGORY(lc_app)      // "halvane.app": start-up, windows, errors caught at the event loop
Q_DECLARE_LOGGING_CATEGORY(lc_workers)  // "halvane.workers": worker threads, stopping them at quit
Q_DECLARE_LOGGING_CATEGORY(lc_model)    // "halvane.model": messages of the model code

// Sets the model log's handler so that every message reaches lc_model at its
// level, as "[<source>] <text>".
void forward_model_log();

}  // namespace halvane
