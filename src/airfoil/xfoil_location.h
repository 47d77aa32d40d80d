// Where the catalogue finds the external program XFOIL.
//
// The catalogue file remembers the program's path ("xfoil_executable"). A
// path the user chose (or one stored before this rule) is tried first, as
// the driver's hint; a path the search found by itself only serves as a last
// resort, so that a program named later through XFOIL_PATH (or installed
// into the program folder) is found again in the driver's own order and
// replaces the remembered one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace halvane::xfoil_location {

// "1" when the remembered path is one the search found, not the user's choice.
inline constexpr const char* FOUND_KEY = "xfoil_executable_found";

// The program to run, or nothing; never writes.
std::optional<std::string> find(const std::filesystem::path& db_path);

// As find, remembering a program found elsewhere than the stored path.
std::optional<std::string> resolve(const std::filesystem::path& db_path);

// Remembers the user's choice (an absolute path).
void choose(const std::filesystem::path& db_path, const std::string& path);

}  // namespace halvane::xfoil_location
