#include "support/test_support.h"

#include <sys/fsuid.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "common/child_process.h"
#include "common/data_location.h"

extern char** environ;

namespace halvane::testing {

TempDir::TempDir() {
    try {
        path_ = make_temp_folder("halvane-test-");
    } catch (const std::filesystem::filesystem_error&) {
        throw std::runtime_error("cannot create a temporary folder");
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

namespace {
std::filesystem::path airfoil_folder() { return std::filesystem::path(HALVANE_DATA_DIR) / "airfoils"; }
}  // namespace

std::filesystem::path airfoil_data_dir() {
    std::error_code ec;
    const std::filesystem::path dir = airfoil_folder();
    return std::filesystem::is_directory(dir, ec) ? dir : std::filesystem::path();
}

std::string missing_airfoil_data(std::initializer_list<const char*> files) {
    const std::filesystem::path dir = airfoil_folder();
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        return "the real airfoil files are missing: no folder " + dir.string() +
               " (configure with -DHALVANE_DATA_DIR=<shared data folder>)";
    }
    for (const char* name : files) {
        if (!std::filesystem::is_regular_file(dir / name, ec)) {
            return "the real airfoil file " + (dir / name).string() + " is missing";
        }
    }
    return {};
}

bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0' && std::string_view(ci) != "false" && std::string_view(ci) != "0";
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedTimeZone::ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (previous_) {
        ::setenv("TZ", previous_->c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

DecimalCommaLocale::DecimalCommaLocale() {
    const char* current = std::setlocale(LC_ALL, nullptr);
    previous_ = current ? current : "C";
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            active_ = true;
            return;
        }
    }
}

DecimalCommaLocale::~DecimalCommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }

ChildProgram::ChildProgram(const std::vector<std::string>& argv) {
    std::vector<std::string> args = argv;
    std::vector<char*> raw;
    for (auto& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const std::function<void()> end_with_us = end_with_parent();
    const pid_t pid = ::fork();
    if (pid == 0) {
        end_with_us();
        if (::dup2(fds[1], 1) < 0) ::_exit(127);
        ::execve(raw[0], raw.data(), environ);
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        throw std::runtime_error("fork");
    }
    pid_ = pid;
    out_fd_ = fds[0];
}

ChildProgram::~ChildProgram() {
    kill();
    if (out_fd_ >= 0) ::close(out_fd_);
}

std::optional<std::string> ChildProgram::line_after(const std::string& prefix, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd pfd{out_fd_, POLLIN, 0};
        if (out_fd_ < 0 || left <= 0 || ::poll(&pfd, 1, static_cast<int>(left)) <= 0) return std::nullopt;
        char buf[4096];
        const ssize_t n = ::read(out_fd_, buf, sizeof buf);
        if (n <= 0) return std::nullopt;
        pending_.append(buf, static_cast<size_t>(n));
    }
}

void ChildProgram::kill() {
    if (pid_ <= 0) return;
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
    int status = 0;
    ::waitpid(static_cast<pid_t>(pid_), &status, 0);
    pid_ = -1;
}

bool wait_until_ended(long pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
    for (;;) {
        // A process that ended but was not yet reaped by its new parent is a
        // zombie ("Z" after the name in parentheses).
        std::ifstream stat(stat_path);
        std::string line;
        if (!std::getline(stat, line)) return true;
        const size_t close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' ||
            line[close + 2] == 'X') {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool shows_a_negative_zero(const std::string& text) {
    const auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    for (size_t pos = text.find("-0."); pos != std::string::npos; pos = text.find("-0.", pos + 1)) {
        if (pos > 0 && (digit(pos - 1) || text[pos - 1] == '.')) continue;
        size_t end = pos + 3;
        while (end < text.size() && text[end] == '0') ++end;
        if (end > pos + 3 && !digit(end)) return true;
    }
    return false;
}

UnprivilegedFiles::UnprivilegedFiles() {
    if (::geteuid() == 0) previous_ = ::setfsuid(65534);
}

UnprivilegedFiles::~UnprivilegedFiles() {
    if (::geteuid() == 0) ::setfsuid(static_cast<uid_t>(previous_));
}

Eigen::MatrixX2d xy_points(std::initializer_list<std::pair<double, double>> xy) {
    Eigen::MatrixX2d m(static_cast<Eigen::Index>(xy.size()), 2);
    Eigen::Index k = 0;
    for (const auto& [x, y] : xy) m.row(k++) << x, y;
    return m;
}

}  // namespace halvane::testing
