#include "common/data_location.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace halvane {

namespace {

// True when a new file can be created in `dir` (tried for real, since access
// rights alone do not tell about read-only mounts).
bool can_create_files_in(const std::filesystem::path& dir) {
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return false;
    std::string probe = (dir / ".halvane-write-test-XXXXXX").string();
    const int fd = mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    std::filesystem::remove(probe, ec);
    return true;
}

}  // namespace

std::filesystem::path executable_folder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty()) return std::filesystem::weakly_canonical(exe, ec).parent_path();
    return std::filesystem::current_path(ec);
}

std::filesystem::path data_folder(const std::filesystem::path& program_dir,
                                  const std::filesystem::path& user_data_dir) {
    if (!program_dir.empty() && can_create_files_in(program_dir)) return program_dir;
    std::filesystem::create_directories(user_data_dir);
    return user_data_dir;
}

std::filesystem::path data_file(const std::string& file_name, const std::filesystem::path& program_dir,
                                const std::filesystem::path& user_data_dir) {
    return data_folder(program_dir, user_data_dir) / file_name;
}

std::string make_temp_folder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::filesystem::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::generic_category()));
    }
    return pattern;
}

}  // namespace halvane
