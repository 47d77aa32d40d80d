#include "aircraft/fairing_output.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/fairing_distribution.h"
#include "common/atomic_file.h"
#include "common/csv.h"
#include "common/errors.h"
#include "common/numeric.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane::fairing {

namespace {

// A ring of four or more finite points that all lie on the centre line (a
// pointed nose or a knife-edge tail): the section formula has no width to fit,
// but the station is where the fuselage begins or ends, and leaving it out
// would shorten the fuselage written back. Its heights are those of its
// points; its exponents are set from a fitted neighbour afterwards.
std::optional<SectionParams> widthless_station(const Ring& ring) {
    if (ring.rows() < 4 || !ring.allFinite() || ring.col(0).cwiseAbs().maxCoeff() > 1e-09) return std::nullopt;
    SectionParams p;
    const double top = ring.col(1).maxCoeff(), bottom = ring.col(1).minCoeff();
    p.z0 = (top + bottom) / 2;
    p.bu = p.bl = (top - bottom) / 2;
    return p;
}

// A ring of few corners, a polygon typed by its corners: a triangle as the
// editor takes one (closed, its first corner repeated) or as a stored airframe
// may hold it (open, three points), a box or a diamond of four corners, up to
// an octagon. The body lofts it with straight sides. Its corners alone are too
// few for the section fit: a triangle is refused (fewer than four points), and
// a polygon of four to eight corners leaves a half fewer than three points
// inside it, so that the fit falls back to the ellipse (a diamond faired with
// 57 % more area than it has, a box of four corners with 22 % less) or takes a
// hexagon for a box. Its sides are split into equal parts, corners kept, so
// that the fit sees the outline the body shows. Left out, a triangle would be
// gone from the fuselage written back, and at an end the fuselage would be
// shortened to the next station. Three rows whose last repeats the first are
// two points, no polygon.
std::optional<Ring> polygon_on_its_sides(const Ring& ring) {
    constexpr Eigen::Index MOST_CORNERS = 8;
    const auto rows = ring.rows();
    if (rows < 3 || rows > MOST_CORNERS + 1 || !ring.allFinite()) return std::nullopt;
    bool closed = true;
    for (int c = 0; c < 2; ++c) {
        const double first = ring(0, c), last = ring(rows - 1, c);
        closed = closed && std::abs(first - last) <= 1e-08 + 1e-05 * std::abs(last);
    }
    const Eigen::Index corners = closed ? rows - 1 : rows;
    if (corners < 3 || corners > MOST_CORNERS) return std::nullopt;
    constexpr int PARTS = 8;
    Ring sides(corners * PARTS + 1, 2);
    for (Eigen::Index k = 0; k < corners; ++k) {
        for (int j = 0; j < PARTS; ++j) {
            const double s = static_cast<double>(j) / PARTS;
            sides.row(k * PARTS + j) = (1 - s) * ring.row(k) + s * ring.row((k + 1) % corners);
        }
    }
    sides.row(corners * PARTS) = ring.row(0);
    return sides;
}

}  // namespace

FuselageFit fit_fuselage(aircraft::AircraftSpec& spec) {
    const std::vector<aircraft::FuselageSection> rings = aircraft::seed_fuselage_stations(spec);
    const double length = spec.fuselage_len_m;
    FuselageFit fit;
    for (const auto& [t, ring] : rings) {
        if (const std::optional<SectionParams> line = widthless_station(ring)) {
            fit.widthless.push_back(fit.stations.size());
            fit.stations.push_back({t * length, *line});
            continue;
        }
        try {
            const std::optional<Ring> polygon = polygon_on_its_sides(ring);
            fit.stations.push_back({t * length, fit_station(polygon ? *polygon : ring)});
        } catch (const InvalidValue&) {
            ++fit.refused;
        }
    }
    // The exponents of the nearest fitted station, so that the sections
    // between them keep its shape while they close to the line.
    const auto fitted = [&](size_t i) { return !std::ranges::binary_search(fit.widthless, i); };
    for (size_t i : fit.widthless) {
        for (size_t d = 1; d < fit.stations.size(); ++d) {
            const SectionParams* near = nullptr;
            if (i >= d && fitted(i - d)) near = &fit.stations[i - d].params;
            else if (i + d < fit.stations.size() && fitted(i + d)) near = &fit.stations[i + d].params;
            if (!near) continue;
            SectionParams& p = fit.stations[i].params;
            std::tie(p.mu, p.nu, p.ml, p.nl) = std::tie(near->mu, near->nu, near->ml, near->nl);
            break;
        }
    }
    return fit;
}

std::optional<double> mean_rms_mm(const FuselageFit& fit) {
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = 0; i < fit.stations.size(); ++i) {
        if (std::ranges::binary_search(fit.widthless, i)) continue;
        sum += fit.stations[i].params.rms;
        ++count;
    }
    if (count == 0) return std::nullopt;
    return sum / static_cast<double>(count) * 1000.0;
}

// ------------------------------------------------------------------ table

int column_of(std::string_view key) {
    for (size_t c = 0; c < COLUMNS.size(); ++c)
        if (COLUMNS[c].key == key) return static_cast<int>(c);
    return -1;
}

double column_value(const FairingStation& station, int column) {
    const std::string_view key = COLUMNS.at(static_cast<size_t>(column)).key;
    return key == "x" ? station.x : param_value(station.params, key);
}

std::optional<double> read_cell_number(std::string_view text) {
    std::string ascii;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = utf8_next(text, i);
        const int digit = decimal_digit_value(c);
        if (digit >= 0) {
            ascii += static_cast<char>('0' + digit);
        } else if (is_space(c)) {
            ascii += ' ';
        } else {
            ascii += utf8_encode(c);
        }
    }
    const std::optional<double> value = parse_double(ascii);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

TableReading read_table(const std::vector<TableRow>& cells) {
    TableReading out;
    for (size_t r = 0; r < cells.size(); ++r) {
        FairingStation station;
        bool readable = true;
        for (size_t c = 0; c < COLUMNS.size() && readable; ++c) {
            double value = 0.0;
            if (const auto& text = cells[r][c]) {
                const std::optional<double> number = read_cell_number(*text);
                // No section of a fuselage reaches beyond the largest outline
                // coordinate; a value past it would overflow the interpolation
                // between the stations and leave nothing to draw.
                readable = number.has_value() && std::abs(*number) <= aircraft::MAX_OUTLINE_COORDINATE_M;
                value = readable ? *number : 0.0;
            }
            if (COLUMNS[c].key == std::string_view("x")) {
                station.x = value;
            } else {
                station.params.*param_member(COLUMNS[c].key) = value;
            }
        }
        // An exponent outside its range or a negative size describes no
        // section: the sections would be made from other values than the
        // table shows and the file writes.
        const SectionParams& p = station.params;
        const auto within = [](double v, std::pair<double, double> range) {
            return range.first <= v && v <= range.second;
        };
        readable = readable && within(p.mu, M_RANGE) && within(p.ml, M_RANGE) && within(p.nu, N_RANGE) &&
                   within(p.nl, N_RANGE) && p.a >= 0.0 && p.bu >= 0.0 && p.bl >= 0.0;
        if (!readable) continue;
        station.params.rms = 0.0;
        out.stations.push_back(station);
        out.rows.push_back(static_cast<int>(r));
    }
    return out;
}

// ---------------------------------------------------------------- outputs

std::vector<double> output_positions(const std::vector<FairingStation>& stations, int count) {
    if (stations.empty()) return {};
    const auto [lo, hi] = std::minmax_element(stations.begin(), stations.end(),
                                              [](const auto& a, const auto& b) { return a.x < b.x; });
    const Eigen::VectorXd xs = linspace(lo->x, hi->x, count);
    return {xs.data(), xs.data() + xs.size()};
}

const std::vector<double>& DenseCurves::of(std::string_view key) const {
    static const std::vector<double> none;
    for (size_t k = 0; k < PARAM_KEYS.size(); ++k)
        if (PARAM_KEYS[k] == key) return values[k];
    return none;
}

DenseCurves dense_curves(const std::vector<FairingStation>& stations, double first, double last,
                         std::string_view kind) {
    DenseCurves curves;
    const Eigen::VectorXd fine = linspace(first, last, DENSE_COUNT);
    curves.xs.assign(fine.data(), fine.data() + fine.size());
    const std::vector<SectionParams> rows = interpolate_params(stations, curves.xs, kind);
    for (size_t k = 0; k < PARAM_KEYS.size(); ++k) {
        curves.values[k].reserve(rows.size());
        for (const SectionParams& p : rows) curves.values[k].push_back(p.*PARAM_MEMBERS[k]);
    }
    return curves;
}

std::vector<size_t> marked_stations(size_t count) {
    std::vector<size_t> out;
    if (count == 0) return out;
    for (size_t i : {size_t{0}, count / 2, count - 1})
        if (std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
    return out;
}

FairingSummary summary(const std::vector<FairingStation>& stations) {
    FairingSummary out;
    for (size_t i = 0; i < stations.size(); ++i) {
        const SectionParams& p = stations[i].params;
        out.a_max = i == 0 ? p.a : std::max(out.a_max, p.a);
        out.h_max = i == 0 ? p.bu + p.bl : std::max(out.h_max, p.bu + p.bl);
    }
    return out;
}

std::vector<aircraft::FuselageSection> fuselage_rows(const std::vector<Section>& sections, double length) {
    const double l = std::max(length, 1e-06);
    std::vector<aircraft::FuselageSection> rows;
    rows.reserve(sections.size());
    for (const auto& [x, outline] : sections) rows.push_back({std::clamp(x / l, 0.0, 1.0), outline});
    return rows;
}

void write_fuselage(aircraft::AircraftSpec& spec, const std::vector<aircraft::FuselageSection>& rows) {
    const bool stored_spine = !strip(spec.fuselage_spine_json).empty();
    const std::vector<aircraft::SpinePoint> spine = spec.fuselage_spine_stations();
    const std::string kept = spec.fuselage_json;
    spec.set_fuselage_stations(rows);
    // Rounded to the stored decimals, a sliver's two halves fall onto one
    // another and its outline meets itself: the airframe would read the
    // fuselage without that section (at an end, shortened to the next one).
    const std::vector<double> lost = spec.fuselage_crossing_stations();
    if (!lost.empty()) {
        spec.fuselage_json = kept;
        std::string where;
        for (double t : lost) {
            if (!where.empty()) where += ", ";
            where += format_fixed(t * spec.fuselage_len_m, 3);
        }
        throw InvalidValue("断面 x = " + where +
                           " m は保存する桁 (0.01 mm) に対して薄すぎ、輪郭が自身と重なるため胴体に残りません。"
                           "係数表の半幅 a と高さ b_u・b_l を見直してください。");
    }
    // The rows of the table the body leaves out were not faired: they stay
    // after the faired sections as they are stored, to be mended.
    aircraft::keep_left_out_fuselage_rows(spec, kept);
    if (!stored_spine) return;
    // The stations as stored (t rounded), so that each point meets its section.
    std::vector<aircraft::SpinePoint> points;
    for (const auto& section : spec.fuselage_stations()) {
        const auto [lateral, vertical] = aircraft::spine_offset_at(spine, section.t);
        points.push_back({section.t, lateral, vertical});
    }
    if (points.size() >= 2) spec.set_fuselage_spine_stations(points);
}

// -------------------------------------------------------------------- CSV

std::string fairing_csv(const std::vector<FairingStation>& stations, const std::vector<Section>& sections) {
    std::string out = "\xEF\xBB\xBF";
    out += csv_record({"# 嶋本の機体表面整形法 z/b = [1-(y/a)^m]^n"});
    out += csv_record({"# 代表断面の係数"});
    std::vector<std::string> fields;
    for (const auto& column : COLUMNS) fields.emplace_back(column.key);
    out += csv_record(fields);
    for (const auto& station : stations) {
        fields.clear();
        for (size_t c = 0; c < COLUMNS.size(); ++c)
            fields.push_back(format_fixed(column_value(station, static_cast<int>(c)), c == 0 ? 4 : 5));
        out += csv_record(fields);
    }
    out += csv_record({});
    out += csv_record({"# 整形後の断面座標  x[m], y[m], z[m]"});
    for (const auto& [x, outline] : sections) {
        const std::string xt = format_fixed(x, 4);
        for (Eigen::Index i = 0; i < outline.rows(); ++i)
            out += csv_record({xt, format_fixed(outline(i, 0), 5), format_fixed(outline(i, 1), 5)});
    }
    return out;
}

void save_fairing_csv(const std::filesystem::path& path, const std::vector<FairingStation>& stations,
                      const std::vector<Section>& sections) {
    save_file(path, fairing_csv(stations, sections));
}

}  // namespace halvane::fairing
