// The vocabulary of the XFOIL driver (run settings, operating points, run
// results, its error) and the files it exchanges with XFOIL: the coordinate
// file written for LOAD, coordinate files read, and the polar, pressure and
// boundary-layer files XFOIL writes. Nothing here starts or talks to XFOIL.
#pragma once

#include <Eigen/Core>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "airfoil/theory_result.h"
#include "common/errors.h"

namespace halvane::xfoil {

// Every failure of starting XFOIL, running it or reading its output.
class XfoilError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "XfoilError"; }
};

// XFOIL did not answer within the read time-out; the child has been ended.
class XfoilTimeout : public XfoilError {
public:
    using XfoilError::XfoilError;
    const char* kind() const noexcept override { return "Timeout"; }
};

// XFOIL stopped making progress on a point (its drag went non-finite, or it
// printed nothing for longer than the session allows); the child has been
// ended.
class XfoilStalled : public XfoilTimeout {
public:
    using XfoilTimeout::XfoilTimeout;
};

// The child exited by itself (XFOIL crashed, or was killed from outside)
// while it was being answered; not raised for an abort.
class XfoilDied : public XfoilError {
public:
    using XfoilError::XfoilError;
};

// The conditions of one sweep.
struct RunConfig {
    std::string source = "naca";   // "naca": the section `naca`; otherwise the file `dat_path`
    std::string naca = "0012";
    std::string dat_path;
    bool repanel = true;
    int n_panel = 200;
    bool viscous = true;
    double reynolds = 1000000.0;
    double mach = 0.0;
    double ncrit = 9.0;
    double xtr_top = 1.0;
    double xtr_bot = 1.0;
    int iter_limit = 200;
    int retries = 1;               // re-solves of a point that did not converge (viscous only)
    int flow_type = 1;             // XFOIL's TYPE
    std::optional<double> vaccel;  // XFOIL's VACC, sent only when present
    std::string mode = "alpha";    // "alpha", "cl" or "cli"
    double start = -4.0;
    double end = 12.0;
    double step = 1.0;             // only its magnitude counts
    bool want_cp = true;
    bool want_bl = true;           // viscous sweeps only
    std::string airfoil_label;

    // start + i*increment for i = 0..n, each rounded to six decimals, with
    // n = int(|end - start|/|step| + 1e-6); only `start`, unrounded, when step
    // is 0 or start equals end.
    std::vector<double> sweep_values() const;
    // "<airfoil> / Re=<%.3g> N=<%g>[ M=<%g>][ TYPE<n>]", or "非粘性" for the
    // conditions of an inviscid run.
    std::string label() const;
};

// The outcome of one requested value.
struct OperPoint {
    double request = 0.0;
    bool converged = false;   // XFOIL stored the point and its polar row is attached
    PointValues values;       // the point's polar row by column name
    std::optional<Table> cp;  // N x 3: x, y, Cp
    std::optional<Table> bl;  // M x 8, columns BL_COLUMNS; surface rows, then wake rows

    OperPoint() = default;
    explicit OperPoint(double request_value) : request(request_value) {}

    // values["alpha"], NaN when absent.
    double alpha() const;
    // "alpha = 2.000   CL = 0.4568   CD = 0.00789", or "<tag> = <%g>  (未収束)".
    std::string title(const std::string& mode) const;
};

// Header values of a saved polar; a key is present only when its line was found.
struct PolarInfo {
    std::optional<std::string> name;
    std::optional<double> mach;
    std::optional<double> re;
    std::optional<double> ncrit;
    std::optional<double> xtr_top;
    std::optional<double> xtr_bot;
};

// The failure of a sweep in which every point tried stalled or timed out,
// on every child, and none died.
inline constexpr const char* EVERY_POINT_STALLED =
    "XFOIL はどの点でも計算が進みませんでした（解が発散するか、応答が止まりました）";

// Everything one sweep produced.
struct RunResult {
    std::string label;
    RunConfig config;
    std::string airfoil_name;
    std::optional<Eigen::MatrixX2d> geometry;  // XFOIL's panel nodes when the sweep started
    std::vector<std::string> columns;          // polar column names, file order
    Table polar;                               // rows x columns; 0 x 0 when none
    std::vector<OperPoint> points;             // one per value attempted, sweep order
    PolarInfo info;
    std::string log;
    bool aborted = false;
    // The error that ended the sweep before its last value (a new child that
    // failed to start or to take the airfoil), the death of XFOIL in a sweep
    // where no child answered a point, or EVERY_POINT_STALLED in one where
    // no child answered and none died; empty when the sweep ran to its
    // end (points whose child stalled or died, and the values of a leg ended
    // by them, are unconverged) or was stopped on request. The points solved
    // before it are kept.
    std::string failure;

    RunResult() = default;
    RunResult(std::string label_, RunConfig config_) : label(std::move(label_)), config(std::move(config_)) {}

    // The values of one polar column, one per row; absent for an unknown name
    // or an empty table.
    std::optional<Eigen::VectorXd> column(const std::string& name) const;
    std::vector<OperPoint> converged_points() const;
};

// ------------------------------------------------------------ working files

// "s", "x", "y", "Ue/Vinf", "Dstar", "Theta", "Cf", "H".
extern const std::array<const char*, 8> BL_COLUMNS;

// Every number in a line, left to right ("[-+]?(\d+\.\d*|\.\d+|\d+)([EeDd][-+]?\d+)?",
// D exponents read as E), also numbers inside words.
std::vector<double> scan_numbers(std::string_view line);

// The first `name` in a folder of the executable search path (PATH) that is
// a regular file the process may execute, as found there; "" when none.
std::string find_on_path(const std::string& name);

// The XFOIL executable: the hint when it names a file; else "xfoil" in the
// program folder or the working folder (directly, in "XFOIL6.99" or in
// "xfoil"); else the executable search path. Absolute, normalised; absent
// when nothing is found.
std::optional<std::string> find_xfoil_exe(const std::optional<std::string>& hint = std::nullopt);

// The fewest points of an outline that the XFOIL reader takes, as many as an
// analysis asks of the catalogue's coordinates.
inline constexpr Eigen::Index MIN_POINTS = 10;

// (name, N x 2 coordinates in XFOIL order, N >= MIN_POINTS), read by the
// shared coordinate reader (airfoil_coordinates.h): the outline only, Lednicer
// order turned into XFOIL order with the leading edge once; the name is the
// file stem when the file has no name line. XfoilError for an empty file, a
// file without an outline ("座標点が読み取れません (0 点): "), an outline of
// fewer than MIN_POINTS points (airfoil_coordinates::too_few_points, with the
// count and the least) or an implausible outline; a missing file raises
// FileNotFound.
std::pair<std::string, Eigen::MatrixX2d> parse_airfoil_dat(const std::string& path);

// The file XFOIL's LOAD reads: the cleaned name (printable ASCII, nothing that
// can look like a prompt, "airfoil" when empty, "foil " in front when it would
// read as coordinates, at most 60 characters), then "%18.12f%18.12f" rows; LF
// line ends, locale-independent numbers. Twelve decimals: rounding a finely
// resampled contour to six puts steps of 1e-6 into the nose, whose spacing is
// about 1e-4, and XFOIL's boundary layer then stalls at angles it solves on
// the exact points (e387 at Re 1e6, 0 and 4 degrees).
void write_airfoil_dat(const std::string& path, const std::string& name, const Eigen::MatrixX2d& coords);

struct PolarFile {
    std::vector<std::string> columns;
    Table table;  // rows x columns (0 x 0 when no column line)
    PolarInfo info;
};
// The polar XFOIL's PACC writes. A missing file gives an empty result.
PolarFile parse_polar_file(const std::string& path);

// The pressure file of CPWR: rows of (x, y, Cp); absent with fewer than 10
// rows or no file. The two-column form (x, Cp) of some builds takes y from
// `nodes` by index when their count matches, NaN otherwise.
std::optional<Table> parse_cp_file(const std::string& path, const Eigen::MatrixX2d* nodes = nullptr);

// Whether a CPWR file is the two-column form (x, Cp).
bool cp_file_has_two_columns(const std::string& path);

// The boundary-layer file of DUMP: the first eight columns of every row with
// at least eight numbers; absent with fewer than 10 rows or no file.
std::optional<Table> parse_bl_file(const std::string& path);

// (surface rows, wake rows): the wake starts after the first row whose
// successor's s does not increase.
std::pair<Table, Table> split_bl_wake(const Table& bl);

// (upper, lower), each from the leading edge (first point of smallest x) to
// the trailing edge; the leading-edge row is in both.
std::pair<Eigen::MatrixX2d, Eigen::MatrixX2d> split_surfaces(const Eigen::MatrixX2d& coords);

// Thickness and camber at 401 stations 0..1 and their extremes.
struct GeometryMetrics {
    Eigen::VectorXd x;
    Eigen::VectorXd thickness;
    Eigen::VectorXd camber;
    double t_max = 0.0;
    double t_max_x = 0.0;
    double camber_max = 0.0;
    double camber_max_x = 0.0;
    double te_gap = 0.0;
    int n = 0;
};
GeometryMetrics geometry_metrics(const Eigen::MatrixX2d& coords);

}  // namespace halvane::xfoil
