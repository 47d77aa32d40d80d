// A Jones result as one CSV file: the title, the text log one line a row,
// the spanwise table (chord, Cl and Reynolds number columns where the result
// has them) and the planform break stations where it has them. Numbers in
// their shortest round-trip text.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "optimisation/jones.h"

namespace halvane::jones {

std::vector<std::vector<std::string>> jones_csv_rows(const JonesResult& result);

// UTF-8 with a byte-order mark and CR LF rows, through a temporary file put
// in place at the end: a failure throws and leaves an earlier file as it was.
void write_jones_csv(const std::filesystem::path& path, const JonesResult& result);

}  // namespace halvane::jones
