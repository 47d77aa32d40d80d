// Child processes that never outlive the application.
#pragma once

#include <functional>

namespace halvane {

// The step a new child takes after fork and before it runs its program
// (QProcess::setChildProcessModifier takes it as it is; made in the parent):
// the kernel ends the child with SIGKILL as soon as the thread that started
// it ends, so at the latest when the application ends, whatever way it ends
// (exit, crash, SIGTERM, SIGKILL); a child whose parent is already gone ends
// at once. Calls only async-signal-safe functions.
std::function<void()> end_with_parent();

}  // namespace halvane
