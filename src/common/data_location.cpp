#include "common/data_location.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <string_view>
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

// Characters mkdtemp puts in place of "XXXXXX".
bool is_temp_suffix(std::string_view s) {
    if (s.size() != 6) return false;
    for (char c : s) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// The owner's process id of a folder named "<prefix><pid>-XXXXXX"; 0 when the
// name has another shape.
pid_t owner_of(std::string_view name, std::string_view prefix) {
    if (name.substr(0, prefix.size()) != prefix) return 0;
    name.remove_prefix(prefix.size());
    const size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || !is_temp_suffix(name.substr(dash + 1))) return 0;
    long pid = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + dash, pid);
    if (ec != std::errc() || end != name.data() + dash || pid <= 0 || pid > 0x7fffffffL) return 0;
    return static_cast<pid_t>(pid);
}

// A process of that id runs (possibly another user's, which signal 0 may not
// reach).
bool process_runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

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
    // A folder that cannot be made is not an error here: the stores opened
    // in it report that they cannot be opened, and the program still starts.
    std::error_code ec;
    std::filesystem::create_directories(user_data_dir, ec);
    return user_data_dir;
}

std::filesystem::path data_file(const std::string& file_name, const std::filesystem::path& program_dir,
                                const std::filesystem::path& user_data_dir) {
    return data_folder(program_dir, user_data_dir) / file_name;
}

std::filesystem::path user_data_folder() {
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && *xdg == '/') {
        base = xdg;
    } else {
        // An empty or relative HOME would put the stores into whatever folder
        // the program was started from: the account's home is taken instead.
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home != '/') {
            const struct passwd* account = ::getpwuid(::getuid());
            home = account != nullptr && account->pw_dir != nullptr && account->pw_dir[0] == '/' ? account->pw_dir
                                                                                              : "/tmp";
        }
        base = std::filesystem::path(home) / ".local" / "share";
    }
    return base / "BrisaneCalvet";
}

namespace {

std::mutex& store_folder_mutex() {
    static std::mutex m;
    return m;
}

std::filesystem::path& chosen_store_folder() {
    static std::filesystem::path folder;
    return folder;
}

}  // namespace

std::filesystem::path store_folder() {
    std::lock_guard lock(store_folder_mutex());
    std::filesystem::path& folder = chosen_store_folder();
    if (folder.empty()) folder = data_folder(executable_folder(), user_data_folder());
    return folder;
}

void set_store_folder(const std::filesystem::path& folder) {
    std::lock_guard lock(store_folder_mutex());
    chosen_store_folder() = folder;
}

std::filesystem::path store_file(const std::string& file_name) { return store_folder() / file_name; }

std::string make_temp_folder(const std::string& prefix) {
    const std::string name = prefix + std::to_string(::getpid()) + "-XXXXXX";
    std::string pattern = (std::filesystem::temp_directory_path() / name).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::filesystem::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::generic_category()));
    }
    return pattern;
}

int remove_stale_temp_folders(const std::vector<std::string>& prefixes) {
    std::error_code ec;
    const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    if (ec) return 0;
    std::filesystem::directory_iterator it(tmp, ec);
    if (ec) return 0;
    int removed = 0;
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::filesystem::path path = it->path();
        const std::string name = path.filename().string();
        pid_t owner = 0;
        for (const auto& prefix : prefixes) {
            if ((owner = owner_of(name, prefix)) != 0) break;
        }
        if (owner == 0 || process_runs(owner)) continue;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        // remove_all removes the links inside the folder, never what they
        // point to.
        std::error_code remove_ec;
        std::filesystem::remove_all(path, remove_ec);
        if (!remove_ec) ++removed;
    }
    return removed;
}

}  // namespace halvane
