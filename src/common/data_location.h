// Where the application keeps its database files: beside the executable when
// files can be created there, otherwise in the per-user data folder. Also new
// temporary working folders and the removal of those that killed processes
// left behind.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace halvane {

// The folder that holds the running executable (from /proc/self/exe, links
// resolved): built-in engines and the databases are looked up there. Or the
// current folder when that cannot be read.
std::filesystem::path executable_folder();

// The folder for the database files: `program_dir` when a file can be created
// in it, otherwise `user_data_dir`, which is created when missing (when it
// cannot be made it is still the answer: nothing is thrown). The caller
// passes the per-user folder (for example QStandardPaths::AppDataLocation).
std::filesystem::path data_folder(const std::filesystem::path& program_dir,
                                  const std::filesystem::path& user_data_dir);

// `file_name` inside data_folder(program_dir, user_data_dir), e.g.
// data_file("airfoils.sqlite3", executable_folder(), <per-user folder>).
std::filesystem::path data_file(const std::string& file_name, const std::filesystem::path& program_dir,
                                const std::filesystem::path& user_data_dir);

// The per-user data folder of the application: $XDG_DATA_HOME (or
// ~/.local/share) / "BrisaneCalvet", always an absolute path: an empty or
// relative HOME gives way to the account's home folder. Not created here.
std::filesystem::path user_data_folder();

// The folder of the application's store files (propeller, aircraft and
// flight-record databases): the folder chosen with set_store_folder(), else
// data_folder(executable_folder(), user_data_folder()), worked out once.
std::filesystem::path store_folder();
// Chooses the folder of the store files for the whole process (the
// application at start-up, a test's temporary folder). An empty path returns
// to the default.
void set_store_folder(const std::filesystem::path& folder);
// `file_name` inside store_folder().
std::filesystem::path store_file(const std::string& file_name);

// A new, empty folder "<prefix><pid>-XXXXXX" in the system's temporary
// folder, named with the process id of its owner (this process);
// std::filesystem::filesystem_error when it cannot be made.
std::string make_temp_folder(const std::string& prefix);

// Removes the folders "<prefix><pid>-XXXXXX" of the given prefixes in the
// system's temporary folder whose owner process no longer runs: leftovers of
// a process that was killed. Only real folders owned by this user are
// removed (a symbolic link is neither followed nor removed); errors are
// ignored. Returns how many were removed.
int remove_stale_temp_folders(const std::vector<std::string>& prefixes);

}  // namespace halvane
