#include "common/program_dir.h"

#include <system_error>

namespace halvane {

std::filesystem::path program_dir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty()) return std::filesystem::weakly_canonical(exe, ec).parent_path();
    return std::filesystem::current_path(ec);
}

}  // namespace halvane
