#include "airfoil/xfoil_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "airfoil/xfoil_interface.h"
#include "common/atomic_file.h"
#include "common/data_location.h"
#include "common/text.h"

extern char** environ;

namespace halvane::xfoil {

namespace {

constexpr int START_TIMEOUT_MS = 20000;

class DisplayServer {
public:
    ~DisplayServer() { stop(); }

    std::string display() {
        std::lock_guard lock(mutex_);
        if (pid_ > 0 && !exited()) return display_;
        cleanup();
        start();
        return display_;
    }

    void stop() {
        std::lock_guard lock(mutex_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 200; ++i) {
                if (::waitpid(pid_, &status, WNOHANG) != 0) {
                    pid_ = 0;
                    break;
                }
                ::usleep(10000);
            }
            if (pid_ > 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                pid_ = 0;
            }
        }
        cleanup();
    }

    long pid() {
        std::lock_guard lock(mutex_);
        return pid_ > 0 && !exited() ? static_cast<long>(pid_) : 0;
    }

private:
    bool exited() {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == 0) return false;
        pid_ = 0;
        return true;
    }

    void cleanup() {
        if (!font_dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(font_dir_, ec);
            font_dir_.clear();
        }
        display_.clear();
    }

    // XFOIL asks for the font "6x12", which a bare Xvfb lacks: a font folder
    // of ours gives that name to the server's built-in "fixed" font.
    void make_font_dir() {
        try {
            font_dir_ = make_temp_folder("halvane-xfonts-");
        } catch (const std::filesystem::filesystem_error& e) {
            throw XfoilError(std::string("Xvfb のフォントフォルダを作れません: ") + std::strerror(e.code().value()));
        }
        try {
            save_file(std::filesystem::path(font_dir_) / "fonts.dir", "0\n");
            save_file(std::filesystem::path(font_dir_) / "fonts.alias", "6x12 fixed\n");
        } catch (const Error& e) {
            throw XfoilError(e.what());
        }
    }

    void start() {
        const std::string xvfb = find_on_path("Xvfb");
        if (xvfb.empty()) throw XfoilError("Xvfb が見つかりません (XFOIL の描画先に必要です)");
        make_font_dir();

        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw XfoilError(std::string("Xvfb を起動できません: ") + std::strerror(errno));
        // The write end becomes descriptor 3 of the child; keep it off 3 here
        // so that the duplication clears its close-on-exec flag.
        int write_fd = fds[1];
        if (write_fd <= 3) {
            write_fd = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
            ::close(fds[1]);
        }
        const int read_fd = fds[0];

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, write_fd, 3);

        const std::string font_path = "built-ins," + font_dir_;
        std::vector<std::string> args = {xvfb,        "-displayfd", "3",      "-nolisten", "tcp",
                                         "-fp",       font_path,    "-noreset", "-screen",   "0",
                                         "640x480x24"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int rc = ::posix_spawn(&pid, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(write_fd);
        if (rc != 0) {
            ::close(read_fd);
            throw XfoilError(std::string("Xvfb を起動できません: ") + std::strerror(rc));
        }
        pid_ = pid;

        // The server writes its display number and a line feed once it accepts
        // connections.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_TIMEOUT_MS);
        while (number.empty() || number.back() != '\n') {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd pfd{read_fd, POLLIN, 0};
            if (left <= 0 || ::poll(&pfd, 1, static_cast<int>(left)) <= 0) break;
            char buf[32];
            const ssize_t n = ::read(read_fd, buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<size_t>(n));
        }
        ::close(read_fd);
        number = strip(number);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
            stop();
            throw XfoilError("Xvfb が起動しませんでした");
        }
        display_ = ":" + number;
    }

    std::recursive_mutex mutex_;
    pid_t pid_ = 0;
    std::string display_;
    std::string font_dir_;
};

DisplayServer& server() {
    static DisplayServer instance;
    return instance;
}

}  // namespace

std::string private_display() { return server().display(); }

void stop_private_display() { server().stop(); }

long private_display_pid() { return server().pid(); }

}  // namespace halvane::xfoil
