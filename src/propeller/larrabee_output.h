// What a Larrabee design result becomes outside the program: the result
// report (also saved as a text file), the radial design CSV, and blade
// sections for CAD (an airfoil placed at every station, scaled by the chord
// and turned by the blade angle). Numbers are written in the C locale
// whatever the user's; every file goes through the saving helper, so a
// failed save leaves the old file as it was.
#pragma once

#include <Eigen/Core>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "propeller/larrabee.h"

namespace halvane::larrabee {

// The report: time stamp (local time of `now`), design condition, integral
// results and a radial table of at most `n_table_rows` stations spread evenly
// from root to tip, lines joined by "\n" with none after the last. A
// Reynolds-number loop that did not settle gives its convergence message in
// place of the count of passes.
// InvalidValue for a negative row count.
std::string format_result_text(const DesignResult& result, int n_table_rows = 11,
                               std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The report with 11 table rows and a final line feed, UTF-8 without a
// byte-order mark. Returns `path`.
std::filesystem::path write_result_text(const DesignResult& result, const std::filesystem::path& path,
                                        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Every station as one "%.6g" row under the header line
// "r[m],xi[-],chord[m],beta[deg],phi[deg],alpha[deg],Cl[-],Cd[-],Re[-],dTdr[N/m],dQdr[Nm/m],Gamma[m^2/s]";
// plain ASCII, LF line ends. Returns `path`.
std::filesystem::path write_design_csv(const DesignResult& result, const std::filesystem::path& path);

// The outline of an airfoil coordinate file (N x 2 chord fractions, in the
// order of the project's coordinate reader: a Lednicer file becomes one loop
// and its point-count line is no point). LarrabeeError
// "翼型データを読み込めませんでした: <path>" for a file without points, with
// the reason on a second line for one of fewer than three points (the count
// and the least, airfoil_coordinates::too_few_points) or a file the reader
// refuses; a file that cannot be opened raises its read error.
Eigen::MatrixX2d read_airfoil_dat(const std::filesystem::path& path);

// One N x 3 section (X along the axis, Y along the blade, Z in the direction
// of rotation, metres) per station: point (x, y) goes to
// X = c (u sin b - y cos b), Y = r, Z = -c (u cos b + y sin b) with
// u = x - pitch_axis, the leading edge first in the rotation and the upper
// side forward, as the blade of the 3D model.
std::vector<Eigen::MatrixX3d> blade_sections_3d(const DesignResult& result, const Eigen::MatrixX2d& airfoil_xy,
                                                double pitch_axis = 0.25);

// The sections of the airfoil at `airfoil_path` as CSV: a "#" title line,
// "section,r[m],x[m],y[m],z[m]", then one line per point of every station
// (station index, r, X, Y, Z with six decimals). The airfoil is read before
// anything is written. Returns `path`.
std::filesystem::path write_cad_csv(const DesignResult& result, const std::filesystem::path& airfoil_path,
                                    const std::filesystem::path& path, double pitch_axis = 0.25);

}  // namespace halvane::larrabee
