// Helpers shared by the tests: temporary folders, the real airfoil data and
// a guard that switches the C library to a decimal-comma locale.
#pragma once

#include <exception>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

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
