#include "support/test_support.h"

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "common/data_location.h"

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

}  // namespace halvane::testing
