// Coordinate files as the catalogue reads them, and the section metrics it
// stores with every airfoil.
#include <algorithm>
#include <cmath>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil/database.h"
#include "common/errors.h"

namespace halvane::database {

std::string read_text(const Path& path) { return airfoil_coordinates::read_text(path); }

ParsedAirfoil parse_dat(const Path& path, bool do_repair, const std::optional<RepairOptions>& options) {
    return detail::parse_dat_text(read_text(path), path, do_repair, options);
}

namespace {

// A loop listed from its nose, or from a point along a surface, turned to
// start at its trailing edge as the repair turns it, its points kept as read
// (nothing placed or re-panelled). The metrics and every section built from
// the stored points read the loop from its trailing edge: listed from the
// nose it was stored with no thickness and its sections zig-zagged between
// the surfaces. A list that starts or ends at its trailing edge (the row
// farthest from the first row of least x), and one that is no single closed
// loop, stay as they are.
Eigen::MatrixX2d trailing_edge_start(const Eigen::MatrixX2d& points) {
    const Eigen::Index n = points.rows();
    if (n < 2) return points;
    Eigen::Index le = 0;
    for (Eigen::Index i = 1; i < n; ++i)
        if (points(i, 0) < points(le, 0)) le = i;
    Eigen::Index te = 0;
    for (Eigen::Index i = 1; i < n; ++i)
        if ((points.row(i) - points.row(le)).norm() > (points.row(te) - points.row(le)).norm()) te = i;
    if (te == 0 || te == n - 1) return points;
    Eigen::MatrixX2d out = points;
    if (!airfoil_repair::is_single_element(out)) {
        const Eigen::MatrixX2d turned = airfoil_repair::trailing_edge_first(out);
        if (!airfoil_repair::is_single_element(turned)) return points;
        out = turned;
    }
    if (!airfoil_repair::is_closed_contour(out) || airfoil_repair::direction_changes(out) < 1) return points;
    return airfoil_repair::thin_end_first(out);
}

}  // namespace

ParsedAirfoil detail::parse_dat_text(const std::string& text, const Path& path, bool do_repair,
                                     const std::optional<RepairOptions>& options) {
    const std::string filename = airfoil_coordinates::file_name_text(path);
    const auto file = airfoil_coordinates::read_coordinates(text, filename);
    if (file.points.rows() < 4) throw InvalidValue("有効な座標が4点未満です: " + filename);
    const std::string name = file.name.empty() ? airfoil_coordinates::stem_text(path) : file.name;
    Eigen::MatrixX2d coords = file.points;
    std::string note;
    if (do_repair) {
        auto [repaired, report] = repair(coords, options.value_or(RepairOptions{}));
        coords = std::move(repaired);
        note = report.one_line();
    } else {
        coords = trailing_edge_start(coords);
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

namespace {

// interp from the segment ending at s[from] on: a walk along the surface at
// rising x starts each look-up where the last one ended (`from` is left at the
// segment found), so the metrics' 401 stations cost one pass, not one each.
std::optional<double> interp_from(const Surface& s, double x, size_t& from) {
    if (s.empty() || x < s.front().first || x > s.back().first) return std::nullopt;
    for (size_t i = std::max<size_t>(from, 1); i < s.size(); ++i) {
        const auto [x0, y0] = s[i - 1];
        const auto [x1, y1] = s[i];
        if (x <= x1) {
            from = i;
            if (std::fabs(x1 - x0) <= 1e-9 * std::max(std::fabs(x0), std::fabs(x1))) return (y0 + y1) / 2.0;
            const double t = (x - x0) / (x1 - x0);
            return y0 + t * (y1 - y0);
        }
    }
    return s.back().second;
}

}  // namespace

std::optional<double> interp(const Surface& s, double x) {
    size_t from = 1;
    return interp_from(s, x, from);
}

}  // namespace detail

SectionMetrics geometry_metrics(const Eigen::MatrixX2d& points) {
    if (points.rows() < 4 || !points.allFinite()) return {};
    const auto [upper, lower] = detail::surface(points);
    const double xmin = std::max(upper.front().first, lower.front().first);
    const double xmax = std::min(upper.back().first, lower.back().first);
    if (!(xmax > xmin)) return {};
    std::optional<std::pair<double, double>> thickness, camber;  // (value, x)
    size_t upper_from = 1;
    size_t lower_from = 1;
    for (int i = 0; i <= 400; ++i) {
        const double x = xmin + ((xmax - xmin) * i) / 400.0;
        const auto yu = detail::interp_from(upper, x, upper_from);
        const auto yl = detail::interp_from(lower, x, lower_from);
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
