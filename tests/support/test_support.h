// Helpers shared by the tests: temporary folders, the real airfoil data, a
// guard that switches the C library to a decimal-comma locale, and helper
// programs that a test starts and kills.
#pragma once

#include <Eigen/Core>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <initializer_list>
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

// Sets an environment variable (clears it, without a value) while it lives,
// then gives it back the value it had, or clears it again.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Points TMPDIR at `folder` (created) while it lives, so that a test sees
// what is made and left in the temporary folder.
class ScopedTmpdir {
public:
    explicit ScopedTmpdir(const std::filesystem::path& folder) : env_("TMPDIR", made(folder)) {}

private:
    static std::string made(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        return folder.string();
    }
    ScopedEnv env_;
};

// The folder of real airfoil coordinate files (airfoils/ in the shared data
// folder that the build located, HALVANE_DATA_DIR), or an empty path when it
// is not there. Tests that read it start with HALVANE_NEED_AIRFOIL_DATA,
// which ends them with a clear message when it is missing.
std::filesystem::path airfoil_data_dir();

// Why a test cannot read the real airfoil files: the folder, or one of
// `files` in it, is missing. Empty when they are all there.
std::string missing_airfoil_data(std::initializer_list<const char*> files = {});

// True under continuous integration (the environment variable CI is set),
// where missing test data is a failure rather than a skip.
bool under_ci();

// Whether the text shows a figure that reads as zero with a minus ("Cn
// -0.00000"), not counting a minus inside a longer number ("1-0.5").
bool shows_a_negative_zero(const std::string& text);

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

// Sets the local time zone (TZ, e.g. "UTC" or "JST-9") for the lifetime of
// the guard, so that local time stamps read the same on every machine.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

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

// Runs the test's file accesses as an unprivileged user while it lives, when
// the tests run as root, whose rights would pass over every permission.
class UnprivilegedFiles {
public:
    UnprivilegedFiles();
    ~UnprivilegedFiles();
    UnprivilegedFiles(const UnprivilegedFiles&) = delete;
    UnprivilegedFiles& operator=(const UnprivilegedFiles&) = delete;

private:
    int previous_ = 0;
};

// A two-column table of the points (x, y), in order: an outline or a curve.
Eigen::MatrixX2d xy_points(std::initializer_list<std::pair<double, double>> xy);

}  // namespace halvane::testing

// Ends the calling test when the real airfoil files, or one of the named
// files among them, are missing: a failure under CI, a skip elsewhere, both
// saying what is missing and where it was looked for.
#define HALVANE_NEED_AIRFOIL_DATA(...)                                  \
    do {                                                                \
        const std::string halvane_missing_ =                            \
            ::halvane::testing::missing_airfoil_data({__VA_ARGS__});    \
        if (halvane_missing_.empty()) break;                            \
        if (::halvane::testing::under_ci()) FAIL() << halvane_missing_; \
        GTEST_SKIP() << halvane_missing_;                               \
    } while (false)
