// The folder that holds the running program (links resolved): built-in
// engines and files kept beside the executable are looked up there.
#pragma once

#include <filesystem>

namespace halvane {

// The folder of /proc/self/exe; the current folder when that cannot be read.
std::filesystem::path program_dir();

}  // namespace halvane
