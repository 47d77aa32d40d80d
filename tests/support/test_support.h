// Helpers shared by the tests: temporary folders, the real airfoil data, a
// guard that switches the C library to a decimal-comma locale, and helper
// programs that a test starts and kills.
#pragma once

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvane::testing {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Points TMPDIR at `folder` (created) while it lives, so that a test sees
// what is made and left in the temporary folder.
class ScopedTmpdir {
public:
    explicit ScopedTmpdir(const std::filesystem::path& folder) {
        if (const char* old = std::getenv("TMPDIR")) previous_ = old;
        std::filesystem::create_directories(folder);
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~ScopedTmpdir() {
        if (previous_.empty()) {
            ::unsetenv("TMPDIR");
        } else {
            ::setenv("TMPDIR", previous_.c_str(), 1);
        }
    }
    ScopedTmpdir(const ScopedTmpdir&) = delete;
    ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

private:
    std::string previous_;
};

// The folder of real airfoil coordinate files, or an empty path when it is
// not there (tests then GTEST_SKIP).
std::filesystem::path airfoil_data_dir();

// Whole text of a file (binary read).
std::string read_file(const std::filesystem::path& path);

// Writes `bytes` as the whole file (binary write); the folder must exist.
void write_file(const std::filesystem::path& path, const std::string& bytes);

// Runs f and gives the message of the E it throws, "(accepted)" when it
// throws nothing; other exceptions pass through.
template <class E = std::exception, class F>
std::string error_message(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (const E& e) {
        return e.what();
    }
    return "(accepted)";
}

// Sets LC_ALL of the C library to a locale whose decimal separator is a comma
// for the lifetime of the guard; `active()` is false when the machine has no
// such locale.
class DecimalCommaLocale {
public:
    DecimalCommaLocale();
    ~DecimalCommaLocale();
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

// A helper program that a test starts (no shell; it inherits the
// environment and ends when the test program ends) and may kill; its
// standard output is read line by line. Killed and reaped when the object
// goes.
class ChildProgram {
public:
    explicit ChildProgram(const std::vector<std::string>& argv);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;
    long pid() const { return pid_; }
    // The rest of the first coming line of output that starts with `prefix`;
    // nothing when the program ends or `timeout` passes first.
    std::optional<std::string> line_after(const std::string& prefix, std::chrono::milliseconds timeout);
    // SIGKILL, then waits until it has ended.
    void kill();

private:
    long pid_ = -1;
    int out_fd_ = -1;
    std::string pending_;
};

// Polls (every few milliseconds) until the process `pid` no longer runs (gone
// or a zombie); false when it still runs after `timeout`.
bool wait_until_ended(long pid, std::chrono::milliseconds timeout);

}  // namespace halvane::testing
