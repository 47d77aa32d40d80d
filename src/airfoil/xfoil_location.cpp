#include "airfoil/xfoil_location.h"

#include "airfoil/database.h"
#include "airfoil/xfoil_analysis.h"

namespace halvane::xfoil_location {

namespace {

bool chosen(const std::filesystem::path& db_path) { return database::get_setting(db_path, CHOSEN_KEY, "0") == "1"; }

}  // namespace

std::optional<std::string> find(const std::filesystem::path& db_path) {
    const std::string saved = database::get_setting(db_path, database::XFOIL_EXECUTABLE_KEY, "").value_or("");
    if (saved.empty() || chosen(db_path)) return xfoil::find_solver(saved.empty() ? std::nullopt : std::optional(saved));
    if (auto found = xfoil::find_solver()) return found;
    // The remembered program, while it is still there.
    return xfoil::find_solver(saved);
}

std::optional<std::string> resolve(const std::filesystem::path& db_path) {
    const std::string saved = database::get_setting(db_path, database::XFOIL_EXECUTABLE_KEY, "").value_or("");
    auto found = find(db_path);
    if (found && *found != saved) {
        std::lock_guard lock(database::WRITE_LOCK);
        database::set_setting(db_path, database::XFOIL_EXECUTABLE_KEY, *found);
        database::set_setting(db_path, CHOSEN_KEY, "0");
    }
    return found;
}

void choose(const std::filesystem::path& db_path, const std::string& path) {
    std::lock_guard lock(database::WRITE_LOCK);
    database::set_setting(db_path, database::XFOIL_EXECUTABLE_KEY, path);
    database::set_setting(db_path, CHOSEN_KEY, "1");
}

}  // namespace halvane::xfoil_location
