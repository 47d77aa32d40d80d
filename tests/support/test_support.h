// Helpers shared by the tests: temporary folders, the real airfoil data and
// a guard that switches the C library to a decimal-comma locale.
#pragma once

#include <exception>
#include <filesystem>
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

}  // namespace halvane::testing
