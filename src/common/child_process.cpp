#include "common/child_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace halvane {

std::function<void()> end_with_parent() {
    const pid_t parent = ::getpid();
    return [parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have ended between fork and prctl.
        if (::getppid() != parent) ::_exit(127);
    };
}

}  // namespace halvane
