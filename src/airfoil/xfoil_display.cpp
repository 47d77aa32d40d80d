#include "airfoil/xfoil_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "airfoil/xfoil_interface.h"
#include "common/atomic_file.h"
#include "common/child_process.h"
#include "common/data_location.h"
#include "common/text.h"

extern char** environ;

namespace halvane::xfoil {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int START_TIMEOUT_MS = 20000;

int ms_left(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A connected socket to the local server of display `number`: its abstract
// socket, else its socket file. -1 when neither accepts.
int connect_display(int number) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    for (const bool abstract : {true, false}) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const size_t offset = abstract ? 1 : 0;  // abstract names start with a zero byte
        if (path.size() + offset + 1 > sizeof addr.sun_path) return -1;
        std::memcpy(addr.sun_path + offset, path.data(), path.size());
        // A file name ends with its zero byte; an abstract name has none.
        const size_t length = offset + path.size() + (abstract ? 0 : 1);
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
        // Non-blocking: a server whose queue of pending connections is full
        // refuses at once (EAGAIN) instead of holding the connect.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), size) == 0) return fd;
        ::close(fd);
    }
    return -1;
}

// N of the DISPLAY value ":N" or ":N.S"; nothing for any other value.
std::optional<int> display_number(const std::string& display) {
    if (display.size() < 2 || display[0] != ':') return std::nullopt;
    const char* first = display.data() + 1;
    const char* last = display.data() + display.size();
    int number = -1;
    const auto [end, ec] = std::from_chars(first, last, number);
    if (ec != std::errc() || end == first || number < 0) return std::nullopt;
    if (end != last && *end != '.') return std::nullopt;
    return number;
}

// A thread that lasts as long as the process. The parent-death signal
// follows the thread that forked the child, and the one server serves every
// thread of the process: it is forked here, not on the (perhaps short-lived)
// thread that first asked for it.
class LastingThread {
public:
    LastingThread() : thread_([this] { loop(); }) {}
    ~LastingThread() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    LastingThread(const LastingThread&) = delete;
    LastingThread& operator=(const LastingThread&) = delete;

    // Runs `task` (which must not throw) on the thread and waits for it.
    void run(const std::function<void()>& task) {
        std::unique_lock lock(mutex_);
        task_ = &task;
        changed_.notify_all();
        changed_.wait(lock, [this] { return task_ == nullptr; });
    }

private:
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return quit_ || task_ != nullptr; });
            if (task_ == nullptr) return;
            (*task_)();
            task_ = nullptr;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* task_ = nullptr;
    bool quit_ = false;
    std::thread thread_;  // last: starts once the members above exist
};

// A descriptor number of at least 10 for `fd` (close-on-exec), so that the
// child's duplications onto 0 to 3 are real copies that clear that flag.
int move_above_3(int fd) {
    if (fd > 3) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

class DisplayServer {
public:
    ~DisplayServer() { stop(); }

    std::string display() {
        std::lock_guard lock(mutex_);
        if (pid_ > 0 && !exited()) {
            if (display_answers(display_, DISPLAY_CHECK_TIMEOUT)) return display_;
            end_server(SIGKILL);  // stopped or hung: it would hold every XFOIL that draws into it
        }
        cleanup();
        start();
        return display_;
    }

    void stop() {
        std::lock_guard lock(mutex_);
        end_server(SIGTERM);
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

    // Sends `signal` (SIGKILL at once for a server that no longer answers),
    // waits up to 2 s, then kills.
    void end_server(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        int status = 0;
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) != 0) {
                pid_ = 0;
                return;
            }
            ::usleep(10000);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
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
            font_dir_ = make_temp_folder(FONT_FOLDER_PREFIX);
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
        const int read_fd = fds[0];
        // The write end becomes descriptor 3 of the child (-displayfd 3).
        const int write_fd = move_above_3(fds[1]);
        const int null_fd = move_above_3(::open("/dev/null", O_RDWR | O_CLOEXEC));

        const std::string font_path = "built-ins," + font_dir_;
        std::vector<std::string> args = {xvfb,        "-displayfd", "3",      "-nolisten", "tcp",
                                         "-fp",       font_path,    "-noreset", "-screen",   "0",
                                         "640x480x24"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::function<void()> end_with_us = end_with_parent();
        pid_t pid = -1;
        int fork_error = 0;
        if (write_fd >= 0 && null_fd >= 0) {
            lasting_thread().run([&] {
                pid = ::fork();
                if (pid == 0) {
                    // The child: async-signal-safe calls only. Its own
                    // process group, so that Ctrl+C in the terminal that
                    // started the application (which may then ask about
                    // unsaved edits and stay) does not end the server.
                    ::setpgid(0, 0);
                    end_with_us();
                    sigset_t none;
                    ::sigemptyset(&none);
                    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
                    if (::dup2(null_fd, 0) < 0 || ::dup2(null_fd, 1) < 0 || ::dup2(null_fd, 2) < 0 ||
                        ::dup2(write_fd, 3) < 0) {
                        ::_exit(127);
                    }
                    ::execve(argv[0], argv.data(), environ);
                    ::_exit(127);
                }
                if (pid < 0) fork_error = errno;
            });
        } else {
            fork_error = errno;
        }
        if (write_fd >= 0) ::close(write_fd);
        if (null_fd >= 0) ::close(null_fd);
        if (pid < 0) {
            ::close(read_fd);
            throw XfoilError(std::string("Xvfb を起動できません: ") + std::strerror(fork_error));
        }
        pid_ = pid;

        // The server writes its display number and a line feed once it accepts
        // connections (nothing when it could not be run).
        std::string number;
        const auto deadline = Clock::now() + std::chrono::milliseconds(START_TIMEOUT_MS);
        while (number.empty() || number.back() != '\n') {
            pollfd pfd{read_fd, POLLIN, 0};
            const int left = ms_left(deadline);
            if (left <= 0 || ::poll(&pfd, 1, left) <= 0) break;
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

    LastingThread& lasting_thread() {
        if (!lasting_thread_) lasting_thread_.emplace();
        return *lasting_thread_;
    }

    std::recursive_mutex mutex_;
    pid_t pid_ = 0;
    std::string display_;
    std::string font_dir_;
    std::optional<LastingThread> lasting_thread_;
};

DisplayServer& server() {
    static DisplayServer instance;
    return instance;
}

}  // namespace

std::string private_display() { return server().display(); }

void stop_private_display() { server().stop(); }

long private_display_pid() { return server().pid(); }

bool display_answers(const std::string& display, std::chrono::milliseconds timeout) {
    const auto number = display_number(display);
    if (!number) return false;
    const auto deadline = Clock::now() + timeout;
    const int fd = connect_display(*number);
    if (fd < 0) return false;
    // The connection set-up of the X protocol 11.0, little-endian, without
    // authorisation: the server's first reply byte is 0 (refused), 1 (accepted)
    // or 2 (authenticate). Any of them shows a server that works.
    const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bool answered = false;
    if (::send(fd, setup, sizeof setup, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof setup)) {
        pollfd pfd{fd, POLLIN, 0};
        int rc = 0;
        do {
            rc = ::poll(&pfd, 1, ms_left(deadline));
        } while (rc < 0 && errno == EINTR);
        unsigned char status = 255;
        answered = rc > 0 && ::recv(fd, &status, 1, 0) == 1 && status <= 2;
    }
    ::close(fd);
    return answered;
}

int remove_stale_working_folders() {
    return remove_stale_temp_folders(
        {FONT_FOLDER_PREFIX, SESSION_FOLDER_PREFIX, SWEEP_FOLDER_PREFIX, BATCH_FOLDER_PREFIX, PRESSURE_FOLDER_PREFIX});
}

}  // namespace halvane::xfoil
