#include "airfoil/xfoil_location.h"

#include "airfoil/database.h"
#include "airfoil/xfoil_analysis.h"

namespace halvane::xfoil_location {

namespace {

std::string saved_path(const std::filesystem::path& db_path) {
    return database::get_setting(db_path, database::XFOIL_EXECUTABLE_KEY, "").value_or("");
}

bool found_by_search(const std::filesystem::path& db_path) {
    return database::get_setting(db_path, FOUND_KEY, "0") == "1";
}

}  // namespace

std::optional<std::string> find(const std::filesystem::path& db_path) {
    const std::string saved = saved_path(db_path);
    if (saved.empty()) return xfoil::find_solver();
    if (!found_by_search(db_path)) return xfoil::find_solver(saved);
    if (auto found = xfoil::find_solver()) return found;
    // The remembered program, while it is still there.
    return xfoil::find_solver(saved);
}

std::optional<std::string> resolve(const std::filesystem::path& db_path) {
    const std::string saved = saved_path(db_path);
    auto found = find(db_path);
    // The path and whose it is go together: a path kept without its mark
    // would pass for the other kind.
    if (found && *found != saved)
        database::set_settings(db_path, {{database::XFOIL_EXECUTABLE_KEY, *found}, {FOUND_KEY, "1"}});
    return found;
}

void choose(const std::filesystem::path& db_path, const std::string& path) {
    database::set_settings(db_path, {{database::XFOIL_EXECUTABLE_KEY, path}, {FOUND_KEY, "0"}});
}

}  // namespace halvane::xfoil_location
