// The one reader of airfoil coordinate files, shared by the catalogue import
// and the XFOIL driver.
//
// A file holds the outline as x, y pairs, one point a line (Selig: trailing
// edge over the upper surface to the leading edge and back; Lednicer: each
// surface from the leading edge, often under a point-count line), and around
// it any number of other lines: a name, remarks, a domain line of four numbers,
// closing prose. Only the outline becomes points; every other line is text.
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace halvane::airfoil_coordinates {

// More points than this in one run of coordinate lines refuse the file.
inline constexpr Eigen::Index MAX_POINTS = 10000;

// One coordinate file as read.
struct CoordinateFile {
    // The last name line before the outline (a line that does not begin with
    // a number and is no comment); empty when there is none.
    std::string name;
    // The outline, N x 2, in file order; Lednicer order is turned into Selig
    // order with the leading edge once.
    Eigen::MatrixX2d points;
    // Every other non-blank line, trimmed, in file order.
    std::vector<std::string> text_lines;
};

// The bytes of a coordinate file as UTF-8 text: read as UTF-16 when they are
// text in UTF-16 (with a byte-order mark, or zero bytes at every other place),
// else as UTF-8 (one leading byte-order mark dropped), else as Shift-JIS when
// they hold Japanese (a run of double-byte characters with kana or a common
// kanji; a Japanese name in the first line), else as Windows-1252, else as
// Latin-1. Line breaks stay as they are.
std::string decode_text(std::string bytes);

// Larger files are no coordinate files (a logger's "*.dat" in a folder being
// imported): read_text refuses them before reading.
inline constexpr std::uintmax_t MAX_FILE_BYTES = std::uintmax_t{16} << 20;

// decode_text of the file's bytes. A missing file raises FileNotFound; a
// folder, anything else that is no regular file (a pipe, a device), a file of
// more than MAX_FILE_BYTES, or another read failure, Error.
std::string read_text(const std::filesystem::path& path);

// The final path component, and the same without its last extension, as
// valid UTF-8 (bytes that are not UTF-8 are read as Latin-1).
std::string file_name_text(const std::filesystem::path& path);
std::string stem_text(const std::filesystem::path& path);

// The outline of a decoded coordinate file and the lines around it.
//
// Lines: blank lines are dropped; "#" comments and pairs that are not finite
// are text that interrupts nothing. A point line is one whose first two
// fields (commas count as blanks) read whole as numbers ("1D-2" reads as
// 1e-2; the second may stand in parentheses); further fields are ignored.
// Any other line is text and ends a run of point lines. A point line next to
// one whose ordinate stands in parentheses at the same x is text: a table
// that prints the open trailing edge so ("1.0000 (-0.0022)") beside the
// sharp one ("1.0000 0.0000") gives the outline the open edge.
//
// Outline: in every run, a first or last point that lies farther from the
// bounding box of the rest of the run than that box is large (a domain line,
// a point-count line, a number in prose) is text, and so is the point-count
// line above a Lednicer outline. The longest run (the first of equal ones) is
// the outline. Runs next to it join it, one after another: a later run when
// its first point lies within a quarter of the outline's size (the larger of
// width and height) of the outline's last or first point, an earlier run when
// its last or first point lies that close to the outline's first point. So
// ordinates split by placeholder lines, and two Lednicer surfaces that both
// start at the leading edge, make one outline.
//
// Lednicer: a point-count line ("61. 60.") followed by as many points as it
// declares is honoured: those points are the outline, the first count the
// upper surface and the second the lower, each from the leading edge, and
// they become one Selig loop. Without such a line, an outline that starts
// near its smallest x, comes back there later and jumps back by most of its
// chord once is taken as Lednicer and split at that jump; a loop written round
// from the nose, which has no such jump, keeps its order.
//
// Refuses the file with InvalidValue, naming `label` and the line, when a
// coordinate row that cannot be read (it begins with a number and its second
// field holds a digit yet reads as no number, "0.5 0.01x3"; "1.0000 (0.0022)",
// an ordinate in parentheses as tables print the one at an open trailing
// edge, reads as its number) lies inside
// the outline, or next to it with only such rows, rows without an ordinate
// ("0.0000 ......") or skipped lines between: the outline would lack its
// point. Refuses it with InvalidValue, naming `label`, when a run or the
// outline holds more than MAX_POINTS points, and, for an outline of three
// points or more, when
// its chord (x extent) is not a positive finite number, its height exceeds
// two chords, a coordinate exceeds a thousand chords in magnitude, or (ten
// points or more) a point lies farther from the bounding box of the others
// than that box is large. Fewer points are no error here: each caller has its
// own minimum, and its refusal names the count (too_few_points).
CoordinateFile read_coordinates(std::string_view text, const std::string& label);

// The refusal of an outline of `count` points where a reader or an analysis
// needs `least`, naming `label`: "座標点が足りません (4 点、最低 10 点必要です): "
// and the label. It names the count, so a file read whole is not told that its
// points could not be read.
std::string too_few_points(Eigen::Index count, Eigen::Index least, const std::string& label);

// The outline rules of read_coordinates without the point count: for three
// points or more, InvalidValue naming `label` when a coordinate is not finite,
// the chord (x extent) is not positive, the height exceeds two chords, a
// coordinate exceeds a thousand chords in magnitude, or, for ten points or
// more, a point lies farther from the bounding box of all the other points
// than that box is large (one point typed far out, which widens the chord the
// other limits measure by; among fewer points the nose of a sound coarse
// outline lies so far from the others).
void check_outline(const Eigen::MatrixX2d& points, const std::string& label);

// Whether `line`, standing above an outline, comes back from read_coordinates
// as the name: a line, trimmed, that is not blank, no comment and does not
// begin with a number. "NACA 0012" does; "0.5 0.25" (a point), "12" and
// "1e-3 2" do not.
bool reads_as_name(std::string_view line);

// The name line a writer puts above the outline: `name` trimmed, or `fallback`
// when that is blank, and "foil " in front when it would not read as the
// name (so "0.5 0.25" is no extra point). Other names stay as they are.
std::string name_line(std::string_view name, std::string_view fallback);

}  // namespace halvane::airfoil_coordinates
