#include "airfoil/xfoil_interface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <unistd.h>

#include "airfoil/airfoil_coordinates.h"
#include "common/atomic_file.h"
#include "common/data_location.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "common/text.h"

namespace halvane::xfoil {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The named value of a point, NaN when absent or without a value.
double value_or_nan(const PointValues& values, const char* key) {
    auto it = values.find(key);
    if (it == values.end() || !it->second) return std::numeric_limits<double>::quiet_NaN();
    return *it->second;
}

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileNotFound("ファイルを開けません: " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The lines of a file XFOIL wrote, each byte one character (Latin-1), as
// UTF-8 text. XFOIL ends every line it writes, so a last line without its
// line break was cut by a run ended part-way through writing it: its last
// number may have lost digits, and it goes.
std::vector<std::string> written_lines(const std::string& path) {
    std::string bytes = read_bytes(path);
    const size_t last_break = bytes.find_last_of("\r\n");
    bytes.resize(last_break == std::string::npos ? 0 : last_break + 1);
    return split_lines(latin1_to_utf8(bytes));
}

// Whether every number of a row is finite: a number past the range of a
// double (an exponent of three digits or more) is damage, and its row goes
// as a row holding XFOIL's "NaN" or "****" does.
bool all_finite(const std::vector<double>& numbers, size_t count) {
    return std::all_of(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(std::min(count, numbers.size())),
                       [](double v) { return std::isfinite(v); });
}

// Whether a result row holds a field that is no number: XFOIL's "****" of a
// field too narrow for its value, or "NaN" / "Infinity". The numbers after
// such a field would move one column to the left (a boundary-layer row holds
// more numbers than the eight read), so the row goes.
bool holds_damaged_field(std::string_view line) {
    return line.find_first_not_of("0123456789+-.EeDd \t\r\f\v") != std::string_view::npos;
}

std::optional<double> finite_or_none(std::optional<double> v) {
    return v && std::isfinite(*v) ? v : std::nullopt;
}

bool is_regular_file(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::string absolute_normal(const std::filesystem::path& p) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(p, ec);
    return (ec ? p : abs).lexically_normal().string();
}

// How many values one field of a Fortran list-directed read stands for:
// an optional repeat count "r*" (r values, null ones when nothing follows
// the star), then a real with an optional exponent (E, D or Q, or a bare
// sign: "1+5"), or Inf or NaN. Nothing for any other field, on which such a
// read stops with an error. Slightly wider than the compiler's grammar: a
// field taken for a number here only costs the name a prefix.
std::optional<size_t> list_directed_values(std::string_view field) {
    size_t count = 1;
    if (const size_t star = field.find('*'); star != std::string_view::npos) {
        const std::string_view repeat = field.substr(0, star);
        if (repeat.empty() || !std::all_of(repeat.begin(), repeat.end(), [](char c) { return is_digit(c); })) {
            return std::nullopt;
        }
        // Two or more count alike: the read wants two values.
        const size_t first = std::min(repeat.find_first_not_of('0'), repeat.size());
        count = repeat.substr(first) == "1" ? 1 : 2;
        field = field.substr(star + 1);
        if (field.empty()) return count;
    }
    std::string f;
    for (char c : field) f.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    size_t i = (!f.empty() && (f[0] == '+' || f[0] == '-')) ? 1 : 0;
    const std::string_view body = std::string_view(f).substr(i);
    if (body == "inf" || body == "infinity" || body.rfind("nan", 0) == 0) return count;
    size_t digits = 0;
    while (i < f.size() && is_digit(f[i])) ++i, ++digits;
    if (i < f.size() && f[i] == '.') {
        ++i;
        while (i < f.size() && is_digit(f[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < f.size()) {
        if (f[i] == 'e' || f[i] == 'd' || f[i] == 'q') ++i;
        else if (f[i] != '+' && f[i] != '-') return std::nullopt;
        if (i < f.size() && (f[i] == '+' || f[i] == '-')) ++i;
        size_t exponent = 0;
        while (i < f.size() && is_digit(f[i])) ++i, ++exponent;
        if (exponent == 0 || i < f.size()) return std::nullopt;
    }
    return count;
}

// XFOIL reads the first line of a coordinate file as two numbers, as
// Fortran's list-directed read does, and takes the file for a plain one
// (the line a point, a name asked for on its input) when that read does not
// fail: two numbers apart by blanks or a comma, also followed by text
// ("0.5 0.3 mod"), and, with a value left unset, a slash that ends the read
// after a first number ("1/4 scale") or a comma with nothing before it. The
// unset value stops XFOIL on a floating-point trap.
bool reads_as_coordinates(std::string_view line) {
    size_t got = 0;
    bool after_value = false;
    size_t i = 0;
    while (got < 2) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) return false;  // the line ends first: a read error
        if (line[i] == '/') return got > 0;
        if (line[i] == ',') {
            if (!after_value) ++got;  // a null value
            after_value = false;
            ++i;
            continue;
        }
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != ',' && line[j] != '/') ++j;
        const auto values = list_directed_values(line.substr(i, j - i));
        if (!values) return false;
        got += *values;
        after_value = true;
        i = j;
    }
    return true;
}

Table to_table(const std::vector<std::vector<double>>& rows, Eigen::Index cols) {
    Table t(static_cast<Eigen::Index>(rows.size()), cols);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (Eigen::Index c = 0; c < cols; ++c) t(static_cast<Eigen::Index>(r), c) = rows[r][static_cast<size_t>(c)];
    }
    return t;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The Reynolds number of a polar header written as "Re =  1.000 e 6": the
// first place where "Re", "=", a mantissa of digits and points, the letter e
// and exponent digits follow each other (blanks allowed between them).
std::optional<double> reynolds_of_header(std::string_view line) {
    for (size_t at = line.find("Re"); at != std::string_view::npos; at = line.find("Re", at + 1)) {
        size_t i = at + 2;
        auto skip = [&] {
            while (i < line.size() && is_blank(line[i])) ++i;
        };
        skip();
        if (i >= line.size() || line[i] != '=') continue;
        ++i;
        skip();
        const size_t m0 = i;
        while (i < line.size() && (is_digit(line[i]) || line[i] == '.')) ++i;
        if (i == m0) continue;
        const std::string mantissa(line.substr(m0, i - m0));
        skip();
        if (i >= line.size() || line[i] != 'e') continue;
        ++i;
        skip();
        const size_t e0 = i;
        while (i < line.size() && is_digit(line[i])) ++i;
        if (i == e0) continue;
        const auto m = parse_double(mantissa);
        const auto e = parse_double(line.substr(e0, i - e0));
        if (!m || !e) return std::nullopt;
        return *m * std::pow(10.0, *e);
    }
    return std::nullopt;
}

}  // namespace

// ------------------------------------------------------------------ records

std::vector<double> RunConfig::sweep_values() const {
    if (step == 0.0 || start == end) return {start};
    const long long n = trunc_to_int(std::fabs(end - start) / std::fabs(step) + 1e-6);
    const double inc = end >= start ? std::fabs(step) : -std::fabs(step);
    std::vector<double> out;
    out.reserve(static_cast<size_t>(n + 1));
    for (long long i = 0; i <= n; ++i) out.push_back(round_decimals(start + static_cast<double>(i) * inc, 6));
    return out;
}

std::string RunConfig::label() const {
    std::string airfoil = airfoil_label;
    if (airfoil.empty()) {
        if (source == "naca") {
            airfoil = "NACA " + naca;
        } else {
            std::string tail = dat_path;
            const size_t slash = tail.find_last_of("/\\");
            if (slash != std::string::npos) tail = tail.substr(slash + 1);
            if (tail.size() >= 2 && tail[1] == ':' && std::isalpha(static_cast<unsigned char>(tail[0]))) {
                tail = tail.substr(2);
            }
            airfoil = tail;
        }
    }
    std::string cond = viscous ? "Re=" + format_g(reynolds, 3) + " N=" + format_g(ncrit) : "非粘性";
    if (mach > 0) cond += " M=" + format_g(mach);
    if (flow_type != 1) cond += " TYPE" + std::to_string(flow_type);
    return airfoil + " / " + cond;
}

double OperPoint::alpha() const { return value_or_nan(values, "alpha"); }

std::string OperPoint::title(const std::string& mode) const {
    if (!converged) {
        std::string tag = mode == "alpha" ? "alpha" : mode == "cl" ? "CL" : mode == "cli" ? "CLi" : "値";
        return tag + " = " + format_g(request) + "  (未収束)";
    }
    return "alpha = " + format_fixed(value_or_nan(values, "alpha"), 3) +
           "   CL = " + format_fixed(value_or_nan(values, "CL"), 4) +
           "   CD = " + format_fixed(value_or_nan(values, "CD"), 5);
}

std::optional<Eigen::VectorXd> RunResult::column(const std::string& name) const {
    auto it = std::find(columns.begin(), columns.end(), name);
    if (it == columns.end() || polar.size() == 0) return std::nullopt;
    const auto j = static_cast<Eigen::Index>(it - columns.begin());
    if (j >= polar.cols()) return std::nullopt;
    return Eigen::VectorXd(polar.col(j));
}

std::vector<OperPoint> RunResult::converged_points() const {
    std::vector<OperPoint> out;
    for (const auto& p : points) {
        if (p.converged) out.push_back(p);
    }
    return out;
}

// ------------------------------------------------------------ working files

std::string find_on_path(const std::string& name) {
    const char* path_env = std::getenv("PATH");
    if (path_env == nullptr) return {};
    for (const auto& dir : split(path_env, ":")) {
        if (dir.empty()) continue;
        const auto candidate = std::filesystem::path(dir) / name;
        if (is_regular_file(candidate.string()) && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

const std::array<const char*, 8> BL_COLUMNS = {"s", "x", "y", "Ue/Vinf", "Dstar", "Theta", "Cf", "H"};

std::vector<double> scan_numbers(std::string_view s) {
    std::vector<double> out;
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        size_t m = i;
        if (s[m] == '+' || s[m] == '-') ++m;
        bool mantissa = false;
        if (m < n && is_digit(s[m])) {
            while (m < n && is_digit(s[m])) ++m;
            if (m < n && s[m] == '.') {
                ++m;
                while (m < n && is_digit(s[m])) ++m;
            }
            mantissa = true;
        } else if (m + 1 < n && s[m] == '.' && is_digit(s[m + 1])) {
            ++m;
            while (m < n && is_digit(s[m])) ++m;
            mantissa = true;
        }
        if (!mantissa) {
            ++i;
            continue;
        }
        if (m < n && std::string_view("EeDd").find(s[m]) != std::string_view::npos) {
            size_t k = m + 1;
            if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
            if (k < n && is_digit(s[k])) {
                while (k < n && is_digit(s[k])) ++k;
                m = k;
            }
        }
        std::string token(s.substr(i, m - i));
        for (char& c : token) {
            if (c == 'D') c = 'E';
            if (c == 'd') c = 'e';
        }
        if (auto v = parse_double(token)) out.push_back(*v);
        i = m;
    }
    return out;
}

std::optional<std::string> find_xfoil_exe(const std::optional<std::string>& hint) {
#ifdef _WIN32
    const char* exe_name = "xfoil.exe";
#else
    const char* exe_name = "xfoil";
#endif
    if (hint && is_regular_file(*hint)) return absolute_normal(*hint);
    std::error_code ec;
    for (const auto& folder : {executable_folder(), std::filesystem::current_path(ec)}) {
        if (folder.empty()) continue;
        for (const auto& candidate :
             {folder / exe_name, folder / "XFOIL6.99" / exe_name, folder / "xfoil" / exe_name}) {
            if (is_regular_file(candidate.string())) return absolute_normal(candidate);
        }
    }
    if (const std::string found = find_on_path(exe_name); !found.empty()) return absolute_normal(found);
    return std::nullopt;
}

std::pair<std::string, Eigen::MatrixX2d> parse_airfoil_dat(const std::string& path) {
    airfoil_coordinates::CoordinateFile file;
    try {
        file = airfoil_coordinates::read_coordinates(airfoil_coordinates::read_text(path), path);
    } catch (const InvalidValue& e) {
        throw XfoilError(e.what());
    }
    if (file.points.rows() == 0 && file.text_lines.empty()) throw XfoilError("座標ファイルが空です: " + path);
    if (file.points.rows() == 0) throw XfoilError("座標点が読み取れません (0 点): " + path);
    if (file.points.rows() < MIN_POINTS) {
        throw XfoilError(airfoil_coordinates::too_few_points(file.points.rows(), MIN_POINTS, path));
    }
    if (file.name.empty()) file.name = airfoil_coordinates::stem_text(path);
    return {file.name, file.points};
}

void write_airfoil_dat(const std::string& path, const std::string& name, const Eigen::MatrixX2d& coords) {
    // Printable ASCII only, and no ">" so that XFOIL's echo of the name can
    // never look like one of its prompts (" c>", "y/n>").
    std::string clean;
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b <= 0x7e && c != '>') clean.push_back(c);
    }
    clean = strip(clean);
    if (clean.empty()) clean = "airfoil";
    // Cut first: the cut line is the one XFOIL reads ("1 22...2x" cut
    // before its "x" reads as two numbers). "foil " never reads as one.
    if (clean.size() > 60) clean.resize(60);
    if (reads_as_coordinates(clean)) clean = ("foil " + clean).substr(0, 60);
    std::vector<std::string> rows;
    for (Eigen::Index i = 0; i < coords.rows(); ++i) rows.push_back(cformat("%18.12f%18.12f\n", coords(i, 0), coords(i, 1)));
    // XFOIL stops on a first or last point given twice (a repeat inside the
    // contour it takes for a corner): the repeats at the ends go.
    while (rows.size() > 2 && rows[0] == rows[1]) rows.erase(rows.begin() + 1);
    while (rows.size() > 2 && rows[rows.size() - 1] == rows[rows.size() - 2]) rows.pop_back();
    std::string text = clean + "\n";
    for (const std::string& row : rows) text += row;
    save_file(path, text);
}

PolarFile parse_polar_file(const std::string& path) {
    PolarFile out;
    if (!is_regular_file(path)) return out;
    bool table = false;
    std::vector<std::vector<double>> rows;
    for (const auto& line : written_lines(path)) {
        if (!table) {
            if (line.find("Calculated polar for:") != std::string::npos) {
                out.info.name = strip(line.substr(line.find(':') + 1));
            } else if (line.find("Mach =") != std::string::npos && line.find("Re =") != std::string::npos) {
                const auto nums = scan_numbers(line);
                if (nums.size() >= 3) {
                    out.info.mach = finite_or_none(nums.front());
                    out.info.ncrit = finite_or_none(nums.back());
                    out.info.re = finite_or_none(reynolds_of_header(line).value_or(nums[1]));
                }
            } else if (line.find("xtrf") != std::string::npos) {
                const auto nums = scan_numbers(line);
                if (nums.size() >= 2) {
                    out.info.xtr_top = finite_or_none(nums[0]);
                    out.info.xtr_bot = finite_or_none(nums[1]);
                }
            } else if (line.find("alpha") != std::string::npos && line.find("CL") != std::string::npos) {
                out.columns = split_whitespace(line);
                table = true;
            }
            continue;
        }
        const std::string t = strip(line);
        if (t.find_first_not_of(" -") == std::string::npos || holds_damaged_field(line)) continue;
        const auto nums = scan_numbers(line);
        if (nums.size() < out.columns.size() || !all_finite(nums, out.columns.size())) continue;
        rows.emplace_back(nums.begin(), nums.begin() + static_cast<std::ptrdiff_t>(out.columns.size()));
    }
    out.table = to_table(rows, static_cast<Eigen::Index>(out.columns.size()));
    return out;
}

namespace {

struct CpRows {
    std::vector<std::vector<double>> three;  // (x, y, Cp)
    std::vector<std::vector<double>> two;    // (x, Cp)
};

CpRows read_cp_rows(const std::string& path) {
    CpRows rows;
    for (const auto& line : written_lines(path)) {
        const std::string t = strip(line);
        if (!t.empty() && t[0] == '#') continue;
        if (line.find("Alfa") != std::string::npos || holds_damaged_field(line)) continue;
        auto nums = scan_numbers(line);
        if (!all_finite(nums, nums.size())) continue;
        if (nums.size() == 3) rows.three.push_back(std::move(nums));
        else if (nums.size() == 2) rows.two.push_back(std::move(nums));
    }
    return rows;
}

}  // namespace

bool cp_file_has_two_columns(const std::string& path) {
    if (!is_regular_file(path)) return false;
    const CpRows rows = read_cp_rows(path);
    return rows.three.size() < 10 && rows.two.size() >= 10;
}

std::optional<Table> parse_cp_file(const std::string& path, const Eigen::MatrixX2d* nodes) {
    if (!is_regular_file(path)) return std::nullopt;
    const CpRows rows = read_cp_rows(path);
    if (rows.three.size() >= 10) return to_table(rows.three, 3);
    if (rows.two.size() < 10) return std::nullopt;
    const size_t n = rows.two.size();
    const bool have_y = nodes != nullptr && static_cast<size_t>(nodes->rows()) == n;
    Table t(static_cast<Eigen::Index>(n), 3);
    for (size_t i = 0; i < n; ++i) {
        const auto r = static_cast<Eigen::Index>(i);
        t(r, 0) = rows.two[i][0];
        t(r, 1) = have_y ? (*nodes)(r, 1) : std::numeric_limits<double>::quiet_NaN();
        t(r, 2) = rows.two[i][1];
    }
    return t;
}

std::optional<Table> parse_bl_file(const std::string& path) {
    if (!is_regular_file(path)) return std::nullopt;
    std::vector<std::vector<double>> rows;
    for (const auto& line : written_lines(path)) {
        const std::string t = strip(line);
        if ((!t.empty() && t[0] == '#') || holds_damaged_field(line)) continue;
        auto nums = scan_numbers(line);
        if (nums.size() < 8 || !all_finite(nums, 8)) continue;
        nums.resize(8);
        rows.push_back(std::move(nums));
    }
    if (rows.size() < 10) return std::nullopt;
    return to_table(rows, 8);
}

std::pair<Table, Table> split_bl_wake(const Table& bl) {
    for (Eigen::Index i = 0; i + 1 < bl.rows(); ++i) {
        if (bl(i + 1, 0) <= bl(i, 0)) {
            return {bl.topRows(i + 1), bl.bottomRows(bl.rows() - i - 1)};
        }
    }
    return {bl, Table(0, bl.cols())};
}

std::pair<Eigen::MatrixX2d, Eigen::MatrixX2d> split_surfaces(const Eigen::MatrixX2d& coords) {
    if (coords.rows() == 0) throw InvalidValue("座標がありません");
    Eigen::Index le = 0;
    for (Eigen::Index i = 1; i < coords.rows(); ++i) {
        if (coords(i, 0) < coords(le, 0)) le = i;
    }
    Eigen::MatrixX2d upper = coords.topRows(le + 1).colwise().reverse();
    Eigen::MatrixX2d lower = coords.bottomRows(coords.rows() - le);
    return {upper, lower};
}

GeometryMetrics geometry_metrics(const Eigen::MatrixX2d& coords) {
    const auto [upper, lower] = split_surfaces(coords);
    GeometryMetrics m;
    m.x = linspace(0.0, 1.0, 401);
    const Eigen::VectorXd yu = interp(m.x, upper.col(0), upper.col(1));
    const Eigen::VectorXd yl = interp(m.x, lower.col(0), lower.col(1));
    m.thickness = yu - yl;
    m.camber = (yu + yl) / 2.0;
    const Eigen::Index it = argmax(m.thickness);
    const Eigen::Index ic = argmax(m.camber.cwiseAbs());
    m.t_max = m.thickness(it);
    m.t_max_x = m.x(it);
    m.camber_max = m.camber(ic);
    m.camber_max_x = m.x(ic);
    m.te_gap = std::fabs(coords(0, 1) - coords(coords.rows() - 1, 1));
    m.n = static_cast<int>(coords.rows());
    return m;
}

}  // namespace halvane::xfoil
