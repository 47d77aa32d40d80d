// The command line of the Lippisch library, a mode of the one executable
// (`halvane lippisch ...`, dispatched before any window is made): one run is
// one subcommand on a wing in the scale b/2 = 1 built from two-column text
// tables, or on the paper's worked example:
//
//   halvane lippisch normal|null|roll|aileron [--chord F | --xi F] [--xi-tip X]
//            [--eta E] [--stages K] [--stations 'y,y,..'] [-n N] [--example]
//            [--json] [command options]
//   halvane lippisch demo [-n N]
//
// Text mode prints comment lines and a fixed-width table at the output
// stations; --json writes one JSON object (indent 1, members in insertion
// order, NaN and infinities as null) and nothing else. Texts are German
// without umlauts and are never translated.
//
// Tables: UTF-8 (a byte-order mark skipped), "#" starts a comment, commas and
// semicolons count as blanks, the first two fields of a line are y and the
// value; no header line.
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "common/json_text.h"

namespace halvane::wing::lippisch {

// Status of a usage error.
inline constexpr int USAGE_STATUS = 2;

// Runs the command line `args` (without the program name). Usage errors and
// help go to `err` and `out` as a command-line parser writes them and give
// USAGE_STATUS (help: 0) before any calculation; otherwise the command's text
// or JSON goes to `out` and 0 is returned. Errors of the tables and of the
// library are thrown, before anything is written to `out`.
int run_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The word after the program name that starts the command line.
inline constexpr const char* COMMAND_LINE_MODE = "lippisch";

// True when argv[1] is COMMAND_LINE_MODE.
bool is_lippisch_command_line(int argc, const char* const* argv);

// The process entry of the mode: run_command_line on argv[2 ..] with the
// standard streams; an error that leaves it is written to standard error
// (after what standard output already holds) and gives status 1.
int lippisch_main(int argc, const char* const* argv);

// The largest table file: a wing's stations take a few hundred bytes.
inline constexpr std::uintmax_t MAX_TABLE_BYTES = std::uintmax_t{16} << 20;

// The two columns of a table file. InvalidValue "<path>: zwei Spalten
// erwartet, gefunden: '<line>'", "<path>: zu wenige Zeilen" (fewer than two
// rows), for a field that is not a number or "<path>: Datei zu gross
// (hoechstens 16 MiB)" past MAX_TABLE_BYTES; FileNotFound for a file that
// cannot be read (a folder too) or is not UTF-8; a pipe or a device is read
// up to MAX_TABLE_BYTES.
std::pair<Eigen::VectorXd, Eigen::VectorXd> read_table(const std::string& path);

// The worked example on n grid intervals, printed beside the paper's tables
// I to VI; returns {alpha_m_over_a1, coefficients, roll_angle_over_a2, a2}.
Json run_demo(double n, std::ostream& out);

// The JSON text of the command line: indent 1, NaN and infinities as null.
std::string json_output(const Json& value);

}  // namespace halvane::wing::lippisch
