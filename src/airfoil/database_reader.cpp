// Coordinate files as the catalogue reads them, and the section metrics it
// stores with every airfoil.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "airfoil/database.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane::database {

namespace {

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (i + static_cast<size_t>(len) > n) return false;
        for (int k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return false;
        }
        i += static_cast<size_t>(len);
    }
    return true;
}

// Windows-1252 for 0x80..0x9F; 0 marks the five bytes without a character.
constexpr char32_t CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<std::string> decode_cp1252(std::string_view bytes) {
    std::u32string text;
    text.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b <= 0x9F) {
            const char32_t c = CP1252_HIGH[b - 0x80];
            if (c == 0) return std::nullopt;
            text.push_back(c);
        } else {
            text.push_back(b);
        }
    }
    return utf8_encode(text);
}

}  // namespace

std::string read_text(const Path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        throw FileNotFound("ファイルが見つかりません: " + path.string());
    }
    if (std::filesystem::is_directory(path, ec)) {
        throw Error("ファイルを読み込めません (フォルダです): " + path.string());
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("ファイルを読み込めません: " + path.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Error("ファイルを読み込めません: " + path.string());

    if (is_valid_utf8(bytes)) {
        if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
        return bytes;
    }
    if (auto text = decode_cp1252(bytes)) return *text;
    return latin1_to_utf8(bytes);
}

ParsedAirfoil parse_dat(const Path& path, bool do_repair, const std::optional<RepairOptions>& options) {
    return detail::parse_dat_text(read_text(path), path, do_repair, options);
}

ParsedAirfoil detail::parse_dat_text(const std::string& text, const Path& path, bool do_repair,
                                     const std::optional<RepairOptions>& options) {
    std::string name = path.stem().string();
    const std::string filename = path.filename().string();
    std::vector<std::pair<double, double>> points;

    for (const auto& raw_line : split_lines(text)) {
        const std::string line = strip(raw_line);
        if (line.empty() || line[0] == '#') continue;
        std::string spaced = line;
        std::replace(spaced.begin(), spaced.end(), ',', ' ');
        const auto tokens = split_whitespace(spaced);
        if (tokens.size() < 2) {
            if (points.empty()) name = line;
            continue;
        }
        const auto x = parse_double(tokens[0]);
        const auto y = parse_double(tokens[1]);
        if (!x || !y) {
            if (points.empty()) name = line;
            continue;
        }
        if (std::isfinite(*x) && std::isfinite(*y)) points.emplace_back(*x, *y);
    }
    if (points.size() < 4) throw InvalidValue("有効な座標が4点未満です: " + filename);

    Eigen::MatrixX2d coords(static_cast<Eigen::Index>(points.size()), 2);
    for (size_t i = 0; i < points.size(); ++i) {
        coords(static_cast<Eigen::Index>(i), 0) = points[i].first;
        coords(static_cast<Eigen::Index>(i), 1) = points[i].second;
    }
    std::string note;
    if (do_repair) {
        auto [repaired, report] = repair(coords, options.value_or(RepairOptions{}));
        coords = std::move(repaired);
        note = report.one_line();
    }
    const SectionMetrics m = geometry_metrics(coords);
    ParsedAirfoil out;
    out.name = name;
    out.filename = filename;
    out.coordinates = coords;
    out.max_thickness = m.max_thickness;
    out.max_thickness_x = m.max_thickness_x;
    out.max_camber = m.max_camber;
    out.max_camber_x = m.max_camber_x;
    out.point_count = static_cast<int>(coords.rows());
    out.repair_note = note;
    return out;
}

namespace detail {

std::pair<Surface, Surface> surface(const Eigen::MatrixX2d& points) {
    const Eigen::Index n = points.rows();
    Eigen::Index le = 0;
    for (Eigen::Index i = 1; i < n; ++i) {
        if (points(i, 0) < points(le, 0)) le = i;
    }
    Surface first, second;
    for (Eigen::Index i = 0; i <= le && i < n; ++i) first.emplace_back(points(i, 0), points(i, 1));
    for (Eigen::Index i = le; i < n; ++i) second.emplace_back(points(i, 0), points(i, 1));
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    auto mean_y = [](const Surface& s) {
        double sum = 0.0;
        for (const auto& p : s) sum += p.second;
        return sum / static_cast<double>(std::max<size_t>(s.size(), 1));
    };
    if (mean_y(first) >= mean_y(second)) return {first, second};
    return {second, first};
}

std::optional<double> interp(const Surface& s, double x) {
    if (s.empty() || x < s.front().first || x > s.back().first) return std::nullopt;
    for (size_t i = 1; i < s.size(); ++i) {
        const auto [x0, y0] = s[i - 1];
        const auto [x1, y1] = s[i];
        if (x <= x1) {
            if (std::fabs(x1 - x0) <= 1e-9 * std::max(std::fabs(x0), std::fabs(x1))) return (y0 + y1) / 2.0;
            const double t = (x - x0) / (x1 - x0);
            return y0 + t * (y1 - y0);
        }
    }
    return s.back().second;
}

}  // namespace detail

SectionMetrics geometry_metrics(const Eigen::MatrixX2d& points) {
    if (points.rows() < 4 || !points.allFinite()) return {};
    const auto [upper, lower] = detail::surface(points);
    const double xmin = std::max(upper.front().first, lower.front().first);
    const double xmax = std::min(upper.back().first, lower.back().first);
    if (!(xmax > xmin)) return {};
    std::optional<std::pair<double, double>> thickness, camber;  // (value, x)
    for (int i = 0; i <= 400; ++i) {
        const double x = xmin + ((xmax - xmin) * i) / 400.0;
        const auto yu = detail::interp(upper, x);
        const auto yl = detail::interp(lower, x);
        if (!yu || !yl) continue;
        const double t = *yu - *yl;
        const double c = (*yu + *yl) / 2.0;
        if (!thickness || t > thickness->first) thickness = {t, x};
        if (!camber || std::fabs(c) > std::fabs(camber->first)) camber = {c, x};
    }
    if (!thickness) return {};
    return {thickness->first, thickness->second, camber->first, camber->second};
}

}  // namespace halvane::database
