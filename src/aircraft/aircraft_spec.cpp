#include "aircraft/aircraft_spec.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>
#include <utility>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/dihedral_range.h"
#include "common/field_range.h"
#include "common/language.h"
#include "common/json_text.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane::aircraft {

namespace {

constexpr double kPi = std::numbers::pi;

// ------------------------------------------------------------ table items

// Every length of the airframe lies within a kilometre, as the field ranges
// below keep the record's own lengths; the tables' chords, outline points and
// spine offsets are held to the same bound, for a finite but absurd length
// overflows the meshes built from it.
constexpr double kLengthLimit = 1000.0;

// A stored number that is finite.
std::optional<double> item_finite(const Json& item) {
    auto value = json_item_double(item);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

bool within_limit(double v) { return std::isfinite(v) && std::fabs(v) <= kLengthLimit; }

// A stored length: finite and within a kilometre.
std::optional<double> item_length(const Json& item) {
    auto value = item_finite(item);
    if (!value || !within_limit(*value)) return std::nullopt;
    return value;
}

// The rows of a stored table, or nothing when the text is empty, is not JSON
// or is not an array.
std::optional<Json> stored_array(const std::string& text) {
    std::string stripped = strip(text);
    if (stripped.empty()) return std::nullopt;
    Json parsed = try_parse_json(stripped);
    if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
    return parsed;
}

// An outline read from a stored point list: rows of exactly two finite
// numbers, at least three rows. Nothing for any other shape.
std::optional<Eigen::MatrixX2d> read_outline(const Json& item) {
    if (!item.is_array() || item.size() < 3) return std::nullopt;
    Eigen::MatrixX2d ring(static_cast<Eigen::Index>(item.size()), 2);
    Eigen::Index k = 0;
    for (const auto& point : item) {
        if (!point.is_array() || point.size() != 2) return std::nullopt;
        auto x = item_length(point[0]);
        auto y = item_length(point[1]);
        if (!x || !y) return std::nullopt;
        ring(k, 0) = *x;
        ring(k, 1) = *y;
        ++k;
    }
    return ring;
}

std::vector<PlanformStation> default_stations(const AircraftSpec& spec) {
    return {{0.0, spec.root_chord_m, 0}, {1.0, spec.tip_chord_m, 0}};
}

void sort_stations(std::vector<PlanformStation>& stations) {
    std::stable_sort(stations.begin(), stations.end(),
                     [](const PlanformStation& a, const PlanformStation& b) { return a.s < b.s; });
}

bool finite(double v) { return std::isfinite(v); }

}  // namespace

std::uint64_t InstanceSerial::next() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

// ---------------------------------------------------------- planform

namespace {

// The break points of the stored rows of a planform table, ascending with the
// ends pinned: nothing when a row is no station or there are fewer than two.
std::optional<std::vector<PlanformStation>> stored_stations(const Json& rows) {
    std::vector<PlanformStation> stations;
    for (const auto& row : rows) {
        if (!row.is_array() || row.size() < 2) return std::nullopt;
        auto s = item_finite(row[0]);
        auto chord = item_length(row[1]);
        if (!s || !chord) return std::nullopt;
        int id = 0;
        if (row.size() > 2) {
            auto parsed = json_item_id(row[2]);
            if (!parsed) return std::nullopt;
            id = *parsed;
        }
        stations.push_back({std::clamp(*s, 0.0, 1.0), std::max(*chord, MIN_STATION_CHORD_M), id});
    }
    if (stations.size() < 2) return std::nullopt;
    sort_stations(stations);
    stations.front().s = 0.0;
    stations.back().s = 1.0;
    return stations;
}

}  // namespace

std::vector<PlanformStation> AircraftSpec::planform_stations() const {
    auto rows = stored_array(planform_json);
    if (!rows) return default_stations(*this);
    if (auto stations = stored_stations(*rows)) return std::move(*stations);
    return default_stations(*this);
}

bool planform_table_unread(const std::string& text) {
    auto rows = stored_array(text);
    return rows && !rows->empty() && !stored_stations(*rows);
}

bool table_text_readable(const std::string& text) { return strip(text).empty() || stored_array(text).has_value(); }

std::string table_unreadable_problem(std::string_view field) {
    return "機体諸元の " + std::string(field) + " の値が使えません（表として読めません）";
}

std::vector<PlanformSection> AircraftSpec::planform_sections() const {
    std::vector<PlanformSection> out;
    for (const auto& st : planform_stations()) out.push_back({st.s, st.chord_m});
    return out;
}

std::vector<int> AircraftSpec::planform_airfoils() const {
    std::vector<int> out;
    for (const auto& st : planform_stations()) out.push_back(st.airfoil_id);
    return out;
}

std::string planform_json_text(const std::vector<PlanformStation>& stations) {
    Json rows = Json::array();
    for (const auto& st : stations) {
        rows.push_back(
            Json::array({round_decimals(st.s, PLANFORM_RATIO_DECIMALS), round_decimals(st.chord_m, 4), st.airfoil_id}));
    }
    return dump_json(rows);
}

void AircraftSpec::set_planform_sections(const std::vector<PlanformStation>& sections) {
    for (const auto& st : sections) {
        if (!finite(st.s) || !finite(st.chord_m)) throw InvalidValue("平面形の翼幅位置と翼弦長は有限の数値でなければなりません");
        // Stored beyond the bound, the table would read back as the plain taper.
        if (!within_limit(st.chord_m)) throw InvalidValue("平面形の翼弦長は 1 km 以内でなければなりません");
    }
    std::vector<PlanformStation> stations = sections;
    sort_stations(stations);
    if (stations.size() < 2) return;
    stations.front().s = 0.0;
    stations.back().s = 1.0;
    if (stations.size() == 2 && stations[0].airfoil_id == 0 && stations[1].airfoil_id == 0) {
        root_chord_m = stations.front().chord_m;
        tip_chord_m = stations.back().chord_m;
        planform_json.clear();
        return;
    }
    for (auto& st : stations) st.chord_m = std::max(st.chord_m, MIN_STATION_CHORD_M);
    root_chord_m = stations.front().chord_m;
    tip_chord_m = stations.back().chord_m;
    planform_json = planform_json_text(stations);
}

bool station_on_another(const std::vector<PlanformStation>& stations, size_t index, double s, double half_span_m) {
    for (size_t j = 0; j < stations.size(); ++j) {
        if (j != index && std::abs(stations[j].s - s) * half_span_m < 0.0005) return true;
    }
    return false;
}

double AircraftSpec::chord_at(double s) const { return aircraft::chord_at(planform_sections(), s); }

double chord_at(const std::vector<PlanformSection>& pairs, double s) {
    s = std::clamp(s, 0.0, 1.0);
    size_t n = pairs.size();
    for (size_t i = 1; i < n; ++i) {
        const auto& [s0, c0] = pairs[i - 1];
        const auto& [s1, c1] = pairs[i];
        if (s <= s1 || i == n - 1) {
            if (s1 - s0 < 1e-9) return c1;
            return c0 + (c1 - c0) * (s - s0) / (s1 - s0);
        }
    }
    return pairs.back().chord_m;
}

ChordIntegrals chord_integrals(const std::vector<PlanformSection>& sections, double s0, double s1, double m) {
    if (s0 > s1) std::swap(s0, s1);
    std::vector<double> cuts{s0, s1};
    for (const PlanformSection& section : sections)
        if (section.s > s0 && section.s < s1) cuts.push_back(section.s);
    std::sort(cuts.begin(), cuts.end());
    // Simpson's rule on each piece between the breaks: exact for the chord
    // and for the chord times the lever, linear and quadratic there.
    ChordIntegrals out;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const double u = cuts[i], v = cuts[i + 1], w = 0.5 * (u + v);
        const double cu = chord_at(sections, u), cw = chord_at(sections, w), cv = chord_at(sections, v);
        out.area += (v - u) / 6.0 * (cu + 4.0 * cw + cv);
        out.moment += (v - u) / 6.0 * (cu * (u - m) + 4.0 * cw * (w - m) + cv * (v - m));
    }
    return out;
}

double AircraftSpec::leading_edge_setback(double s, double chord, double half_span) const {
    const double root_chord = planform_stations().front().chord_m;
    return std::tan(sweep_deg * (std::numbers::pi / 180.0)) * half_span * s + (root_chord - chord) / 4.0;
}

bool AircraftSpec::is_multi_panel() const { return planform_sections().size() > 2; }

double AircraftSpec::wing_area() const {
    auto pairs = planform_sections();
    double b = span_m * 0.5;
    double sum = 0.0;
    for (size_t i = 1; i < pairs.size(); ++i) {
        sum += (pairs[i - 1].chord_m + pairs[i].chord_m) * 0.5 * (pairs[i].s - pairs[i - 1].s) * b;
    }
    return 2.0 * sum;
}

// A wing of no area has no aspect ratio to give: 0. A floor on the area
// would read a wing of a few millimetres as nearly square (AR 1 at 1 mm).
double AircraftSpec::aspect_ratio() const {
    const double area = wing_area();
    return area > 0.0 ? span_m * span_m / area : 0.0;
}

double AircraftSpec::taper_ratio() const { return tip_chord_m / std::max(root_chord_m, 1e-6); }

double AircraftSpec::nose_z() const { return -fuselage_len_m * nose_ratio; }

double AircraftSpec::tail_z() const { return fuselage_len_m * (1.0 - nose_ratio); }

// ---------------------------------------------------------- fuselage

namespace {

// The readable sections of a stored fuselage table, in stored order; those
// whose outline crosses itself go to `crossing` (when given) instead, and the
// numbers (from 1) of the rows that are no section to `unreadable`.
std::vector<FuselageSection> stored_sections(const std::string& text, std::vector<FuselageSection>* crossing,
                                             std::vector<std::size_t>* unreadable = nullptr) {
    auto rows = stored_array(text);
    if (!rows) return {};
    std::vector<FuselageSection> out;
    std::size_t number = 0;
    for (const auto& row : *rows) {
        ++number;
        std::optional<double> t;
        std::optional<Eigen::MatrixX2d> ring;
        if (row.is_array() && row.size() >= 2) {
            t = item_finite(row[0]);
            ring = read_outline(row[1]);
        }
        if (!t || !ring) {
            if (unreadable != nullptr) unreadable->push_back(number);
            continue;
        }
        FuselageSection section{std::clamp(*t, 0.0, 1.0), std::move(*ring)};
        // Lofted, it would turn a lobe of the body inside out: left out like
        // a row that cannot be read.
        if (outline_crosses_itself(section.outline)) {
            if (crossing != nullptr) crossing->push_back(std::move(section));
            continue;
        }
        out.push_back(std::move(section));
    }
    return out;
}

}  // namespace

std::vector<double> AircraftSpec::fuselage_crossing_stations() const {
    std::vector<FuselageSection> crossing;
    stored_sections(fuselage_json, &crossing);
    std::vector<double> out;
    for (const auto& section : crossing) out.push_back(section.t);
    return out;
}

std::vector<std::size_t> AircraftSpec::fuselage_unreadable_rows() const {
    std::vector<std::size_t> out;
    stored_sections(fuselage_json, nullptr, &out);
    return out;
}

std::vector<std::string> fuselage_left_out_problems(const AircraftSpec& spec) {
    std::vector<std::string> problems;
    for (const std::size_t number : spec.fuselage_unreadable_rows()) {
        problems.push_back("機体諸元の fuselage_json の値が使えません（断面の表の行 " + std::to_string(number) +
                           " が断面として読めません）");
    }
    for (const double t : spec.fuselage_crossing_stations()) {
        problems.push_back("機体諸元の fuselage_json の値が使えません（断面 t = " + format_g(t, 6) +
                           " が自分と交差しています）");
    }
    return problems;
}

std::vector<std::string> fuselage_table_problems(const AircraftSpec& spec) {
    if (!table_text_readable(spec.fuselage_json)) return {table_unreadable_problem("fuselage_json")};
    return fuselage_left_out_problems(spec);
}

std::string fuselage_table_problems_line(const AircraftSpec& spec) {
    std::string line;
    for (const std::string& problem : fuselage_table_problems(spec)) line += (line.empty() ? "" : " / ") + problem;
    return line;
}

std::vector<FuselageSection> AircraftSpec::fuselage_stations() const {
    std::vector<FuselageSection> out = stored_sections(fuselage_json, nullptr);
    if (out.size() < 2) return {};
    std::stable_sort(out.begin(), out.end(),
                     [](const FuselageSection& a, const FuselageSection& b) { return a.t < b.t; });
    return out;
}

void AircraftSpec::set_fuselage_stations(const std::vector<FuselageSection>& rows) {
    if (rows.empty()) {
        fuselage_json.clear();
        return;
    }
    std::vector<std::pair<double, Json>> built;
    for (const auto& row : rows) {
        if (!finite(row.t) || !row.outline.allFinite())
            throw InvalidValue("胴体断面の位置と座標は有限の数値でなければなりません");
        // Stored beyond the bound, the section would be skipped when read.
        if (row.outline.size() > 0 && row.outline.cwiseAbs().maxCoeff() > kLengthLimit)
            throw InvalidValue("胴体断面の座標は 1 km 以内でなければなりません");
        Json points = Json::array();
        for (Eigen::Index k = 0; k < row.outline.rows(); ++k) {
            points.push_back(Json::array({round_decimals(row.outline(k, 0), 5), round_decimals(row.outline(k, 1), 5)}));
        }
        built.emplace_back(round_decimals(row.t, 4), std::move(points));
    }
    if (built.size() < 2) {
        fuselage_json.clear();
        return;
    }
    std::stable_sort(built.begin(), built.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json out = Json::array();
    for (auto& [t, points] : built) out.push_back(Json::array({t, std::move(points)}));
    fuselage_json = dump_json(out);
}

namespace {

// The spine curve stored in `text`: nothing when it cannot be read or has
// fewer than two points.
std::optional<std::vector<SpinePoint>> stored_spine(const std::string& text) {
    auto rows = stored_array(text);
    if (!rows) return std::nullopt;
    std::vector<SpinePoint> points;
    for (const auto& row : *rows) {
        if (!row.is_array() || row.size() < 3) return std::nullopt;
        auto t = item_finite(row[0]);
        auto lateral = item_length(row[1]);
        auto vertical = item_length(row[2]);
        if (!t || !lateral || !vertical) return std::nullopt;
        points.push_back({std::clamp(*t, 0.0, 1.0), *lateral, *vertical});
    }
    if (points.size() < 2) return std::nullopt;
    std::stable_sort(points.begin(), points.end(), [](const SpinePoint& a, const SpinePoint& b) { return a.t < b.t; });
    return points;
}

// The default curve: a gentle arch over the section stations (those of the
// default body without sections), its height in fuselage radii. A body of
// no radius has a straight spine; held at 1 cm at least, the radius lifted
// the arch of a 1:100 copy of the default glider 2.5 times too high.
std::vector<SpinePoint> default_spine(const std::vector<FuselageSection>& sections, double fuselage_radius_m) {
    std::vector<double> stations;
    if (!sections.empty()) {
        for (const auto& section : sections) stations.push_back(section.t);
    } else {
        stations.assign(FUSELAGE_T.begin(), FUSELAGE_T.end());
    }
    const double r = std::max(fuselage_radius_m, 0.0);
    std::vector<SpinePoint> curve;
    for (double t : stations) curve.push_back({t, 0.0, r * (0.24 * std::sin(kPi * t) - 0.04 * t)});
    return curve;
}

}  // namespace

bool spine_table_unread(const std::string& text) {
    auto rows = stored_array(text);
    return rows && !rows->empty() && !stored_spine(text);
}

std::vector<SpinePoint> AircraftSpec::fuselage_spine_stations() const {
    if (auto points = stored_spine(fuselage_spine_json)) return std::move(*points);
    return default_spine(fuselage_stations(), fuselage_radius_m);
}

void AircraftSpec::set_fuselage_spine_stations(const std::vector<SpinePoint>& rows) {
    std::vector<SpinePoint> points;
    for (const auto& row : rows) {
        if (!finite(row.t) || !finite(row.lateral) || !finite(row.vertical))
            throw InvalidValue("胴体中心線の値は有限の数値でなければなりません");
        // Stored beyond the bound, the curve would read back as the default one.
        if (!within_limit(row.lateral) || !within_limit(row.vertical))
            throw InvalidValue("胴体中心線のずれは 1 km 以内でなければなりません");
        points.push_back({std::clamp(row.t, 0.0, 1.0), row.lateral, row.vertical});
    }
    std::sort(points.begin(), points.end(), [](const SpinePoint& a, const SpinePoint& b) {
        return std::tie(a.t, a.lateral, a.vertical) < std::tie(b.t, b.lateral, b.vertical);
    });
    if (points.size() < 2) {
        fuselage_spine_json.clear();
        return;
    }
    Json out = Json::array();
    for (const auto& p : points) {
        out.push_back(Json::array({round_decimals(p.t, 4), round_decimals(p.lateral, 5), round_decimals(p.vertical, 5)}));
    }
    fuselage_spine_json = dump_json(out);
}

std::pair<double, double> spine_offset_at(const std::vector<SpinePoint>& points, double t) {
    t = std::clamp(t, 0.0, 1.0);
    size_t n = points.size();
    size_t i = n - 1;
    for (size_t k = 1; k < n; ++k) {
        if (t <= points[k].t) {
            i = k;
            break;
        }
    }
    const SpinePoint& a = points[i - 1];
    const SpinePoint& b = points[i];
    double u = (b.t - a.t < 1e-9) ? 0.0 : (t - a.t) / (b.t - a.t);
    return {a.lateral + (b.lateral - a.lateral) * u, a.vertical + (b.vertical - a.vertical) * u};
}

std::pair<double, double> AircraftSpec::spine_offset_at(double t) const {
    return aircraft::spine_offset_at(fuselage_spine_stations(), t);
}

AirframeTables::AirframeTables(const AircraftSpec& spec)
    : planform(spec.planform_stations()), fuselage(spec.fuselage_stations()) {
    sections.reserve(planform.size());
    for (const auto& st : planform) sections.push_back({st.s, st.chord_m});
    auto stored = stored_spine(spec.fuselage_spine_json);
    spine = stored ? std::move(*stored) : default_spine(fuselage, spec.fuselage_radius_m);
}

// ------------------------------------------------------------- summary

namespace {
// At namespace scope, so that the lists' elements live as long as the program.
const std::initializer_list<std::string_view> TABLE_AREA_FIELDS = {"span_m", "planform_json"};
const std::initializer_list<std::string_view> TAPER_AREA_FIELDS = {"span_m", "planform_json", "root_chord_m", "tip_chord_m"};
}  // namespace

std::initializer_list<std::string_view> AircraftSpec::area_fields() const {
    const bool plain_taper =
        planform_stations() == std::vector<PlanformStation>{{0.0, root_chord_m, 0}, {1.0, tip_chord_m, 0}};
    return plain_taper ? TAPER_AREA_FIELDS : TABLE_AREA_FIELDS;
}

std::vector<std::string> AircraftSpec::info_lines() const {
    return info_lines([](std::string figure, std::initializer_list<std::string_view>) { return figure; });
}

std::vector<std::string> AircraftSpec::info_lines(const SummaryFigure& figure) const {
    // The figure of one field, its unit (if any) before what `figure` adds.
    auto f = [&](double v, int decimals, std::string_view field, const std::string& unit = {}) {
        return figure(format_fixed(v, decimals) + unit, {field});
    };
    const std::initializer_list<std::string_view> area_rests_on = area_fields();
    const std::string span = f(span_m, 2, "span_m", " m");
    const std::string area = figure(format_fixed(wing_area(), 2) + " m²", area_rests_on);
    const std::string aspect = figure(format_fixed(aspect_ratio(), 1), area_rests_on);
    const std::string mass = f(flight_mass_kg, 1, "flight_mass_kg", " kg");
    const std::string cd0 = f(flight_cd0, 4, "flight_cd0");
    const std::string oswald = f(flight_oswald, 3, "flight_oswald");
    const std::string cl_trim = f(flight_cl_trim, 3, "flight_cl_trim"), cl_max = f(flight_cl_max, 3, "flight_cl_max");
    const std::string launch = f(flight_launch_speed_mps, 2, "flight_launch_speed_mps", " m/s");
    // Items of a line stand apart by a marked gap, in English too.
    const std::string gap = item_gap(3);
    if (is_hang_glider()) {
        return {
            "形式: ハンググライダー" + gap + "翼幅: " + span,
            "翼面積: " + area + gap + "アスペクト比: " + aspect,
            "飛行質量: " + mass + gap + "CD0: " + cd0 + gap + "e: " + oswald,
            "CLtrim/max: " + cl_trim + " / " + cl_max + gap + "発進速度: " + launch,
            "構造: フレキシブル・デルタ翼 / キール / Aフレーム / 張線",
            "平面図: 翼型・翼弦長を編集可能 / 正面図・側面図: 今後実装予定",
        };
    }
    return {
        "翼幅: " + span + gap + "主翼面積: " + area,
        "アスペクト比: " + aspect + gap + "テーパ比: " +
            figure(format_fixed(taper_ratio(), 2), {"root_chord_m", "tip_chord_m"}),
        "翼根/翼端コード: " + f(root_chord_m, 2, "root_chord_m") + " / " + f(tip_chord_m, 2, "tip_chord_m") + " m",
        "上反角: 内翼 " + f(dihedral_deg, 1, "dihedral_deg", "°") + " / 外翼 " +
            f(dihedral_outer_deg, 1, "dihedral_outer_deg", "°") + " (折れ点 " +
            f(dihedral_break * 100.0, 0, "dihedral_break", "%セミスパン") + ")",
        "後退角: " + f(sweep_deg, 1, "sweep_deg", "°") + gap + "ねじり下げ: " + f(twist_deg, 1, "twist_deg", "°"),
        "胴体長: " + f(fuselage_len_m, 2, "fuselage_len_m", " m") + gap + "水平尾翼スパン: " +
            f(tail_span_m, 2, "tail_span_m", " m"),
        "飛行質量: " + mass + gap + "CD0: " + cd0 + gap + "Oswald e: " + oswald,
        "CLtrim/max/min: " + cl_trim + " / " + cl_max + " / " + f(flight_cl_min, 3, "flight_cl_min") + gap +
            "発進速度: " + launch,
    };
}

// ------------------------------------------------------------- presets

AircraftSpec glider_airframe() {
    AircraftSpec s;
    s.label = "グライダー";
    s.span_m = 13.4;
    s.root_chord_m = 1.35;
    s.tip_chord_m = 0.55;
    s.dihedral_deg = 3.0;
    s.dihedral_outer_deg = 10.0;
    s.dihedral_break = 0.55;
    s.sweep_deg = 2.0;
    s.twist_deg = -2.5;
    s.thickness = 0.12;
    s.wing_z_m = -0.3;
    s.fuselage_len_m = 7.8;
    s.fuselage_radius_m = 0.4;
    s.tail_span_m = 3.4;
    s.tail_chord_m = 0.62;
    s.fin_height_m = 1.3;
    s.fin_chord_m = 0.85;
    s.has_propeller = false;
    s.boom_start_ratio = 0.6;
    s.boom_radius_m = 0.048;
    s.boom_shape = "round";
    s.boom_attach_ratio = 0.5;
    s.boom_y_offset_m = 0.13;
    return s;
}

std::string_view aircraft_kind_key(AircraftKind kind) { return kind == AircraftKind::Hpa ? KIND_HPA : KIND_GLIDER; }

std::optional<AircraftKind> aircraft_kind_from_key(std::string_view key) {
    if (key == KIND_GLIDER) return AircraftKind::Glider;
    if (key == KIND_HPA) return AircraftKind::Hpa;
    return std::nullopt;
}

AircraftSpec preset_airframe(AircraftKind kind) {
    return kind == AircraftKind::Hpa ? human_powered_airframe() : glider_airframe();
}

AircraftSpec human_powered_airframe() {
    AircraftSpec s;
    s.label = "人力プロペラ機";
    s.span_m = 28.3;
    s.root_chord_m = 1.3;
    s.tip_chord_m = 0.58;
    s.dihedral_deg = 1.5;
    s.dihedral_outer_deg = 7.0;
    s.dihedral_break = 0.6;
    s.sweep_deg = 0.5;
    s.twist_deg = -3.0;
    s.thickness = 0.13;
    s.camber = 0.045;
    s.wing_z_m = -0.2;
    s.fuselage_len_m = 9.6;
    s.fuselage_radius_m = 0.46;
    s.tail_span_m = 4.6;
    s.tail_chord_m = 0.7;
    s.fin_height_m = 1.6;
    s.fin_chord_m = 1.0;
    s.has_propeller = true;
    s.prop_diameter_m = 3.0;
    s.flight_mass_kg = 110.0;
    s.flight_cd0 = 0.016;
    s.flight_oswald = 0.92;
    s.flight_cl_trim = 1.0;
    s.flight_cl_max = 1.55;
    s.flight_cl_min = 0.2;
    s.flight_launch_speed_mps = 7.0;
    s.flight_alpha0_deg = -3.0;
    return s;
}

AircraftSpec tessaro_glider_airframe() {
    AircraftSpec s;
    s.label = "翠湖型グライダー";
    s.span_m = 20.0;
    s.root_chord_m = 1.1;
    s.tip_chord_m = 0.52;
    s.dihedral_deg = 2.5;
    s.dihedral_outer_deg = 7.0;
    s.dihedral_break = 0.62;
    s.sweep_deg = 1.0;
    s.twist_deg = -2.0;
    s.thickness = 0.115;
    s.camber = 0.035;
    s.fuselage_len_m = 6.6;
    s.fuselage_radius_m = 0.34;
    s.nose_ratio = 0.38;
    s.tail_span_m = 2.6;
    s.tail_chord_m = 0.55;
    s.fin_height_m = 1.3;
    s.fin_chord_m = 0.4;
    s.has_canopy = false;
    s.has_propeller = false;
    s.boom_start_ratio = 0.6;
    s.boom_radius_m = 0.045;
    s.boom_shape = "round";
    s.boom_attach_ratio = 0.5;
    s.boom_y_offset_m = 0.12;
    s.flight_mass_kg = 95.0;
    s.flight_cd0 = 0.0195;
    s.flight_oswald = 0.92;
    s.flight_cl_trim = 0.85;
    s.flight_cl_max = 1.45;
    s.flight_cl_min = 0.15;
    s.flight_launch_speed_mps = 7.6;
    s.flight_alpha0_deg = -3.0;
    return s;
}

AircraftSpec hang_glider_airframe() {
    AircraftSpec s;
    s.label = "ハンググライダー";
    s.model_style = "hang_glider";
    s.span_m = 9.6;
    s.root_chord_m = 3.45;
    s.tip_chord_m = 0.3;
    s.dihedral_deg = 1.5;
    s.dihedral_outer_deg = 1.5;
    s.dihedral_break = 1.0;
    s.sweep_deg = 39.0;
    s.twist_deg = -4.0;
    s.thickness = 0.035;
    s.camber = 0.055;
    s.wing_z_m = -0.35;
    s.fuselage_len_m = 3.7;
    s.fuselage_radius_m = 0.06;
    s.tail_span_m = 0.0;
    s.tail_chord_m = 0.0;
    s.fin_height_m = 0.0;
    s.fin_chord_m = 0.0;
    s.has_propeller = false;
    s.flight_mass_kg = 107.0;
    s.flight_cd0 = 0.055;
    s.flight_oswald = 0.83;
    s.flight_cl_trim = 0.75;
    s.flight_cl_max = 1.55;
    s.flight_cl_min = 0.1;
    s.flight_launch_speed_mps = 11.5;
    s.flight_alpha0_deg = -2.0;
    s.planform_json = planform_json_text({{0.0, 3.45, 0}, {0.34, 2.4, 0}, {0.7, 1.25, 0}, {1.0, 0.3, 0}});
    return s;
}

// ------------------------------------------------------------ signature

AirframeSignature airframe_signature(const AircraftSpec& spec) {
    auto r6 = [](double v) { return round_decimals(v, 6); };
    AirframeSignature sig;
    sig.instance = spec.serial.value();
    sig.label = spec.label;
    sig.span_m = r6(spec.span_m);
    sig.wing_area = r6(spec.wing_area());
    sig.planform_json = spec.planform_json;
    sig.twist_deg = r6(spec.twist_deg);
    sig.sweep_deg = r6(spec.sweep_deg);
    sig.dihedral_deg = r6(spec.dihedral_deg);
    sig.dihedral_outer_deg = r6(spec.dihedral_outer_deg);
    sig.dihedral_break = r6(spec.dihedral_break);
    sig.flight_alpha0_deg = r6(spec.flight_alpha0_deg);
    sig.wing_airfoil_id = spec.wing_airfoil_id;
    sig.root_chord_m = r6(spec.root_chord_m);
    sig.tip_chord_m = r6(spec.tip_chord_m);
    sig.thickness = r6(spec.thickness);
    sig.camber = r6(spec.camber);
    sig.airfoil_blend_m = r6(spec.airfoil_blend_m);
    sig.airfoil_scale = spec.airfoil_scale;
    return sig;
}

std::optional<AirframeSignature> airframe_signature(const AircraftSpec* spec) {
    if (spec == nullptr) return std::nullopt;
    return airframe_signature(*spec);
}

std::optional<std::string> flight_data_problem(const AircraftSpec& spec) {
    const std::string values = " (CLmax " + format_fixed(spec.flight_cl_max, 2) + " / CLmin " +
                               format_fixed(spec.flight_cl_min, 2) + " / CL " + format_fixed(spec.flight_cl_trim, 2) +
                               ")";
    if (!(spec.flight_cl_max > spec.flight_cl_min)) {
        return "最大揚力係数 CLmax は最小揚力係数 CLmin より大きくしてください" + values;
    }
    if (!(spec.flight_cl_min <= spec.flight_cl_trim && spec.flight_cl_trim <= spec.flight_cl_max)) {
        return "トリム揚力係数 CL は CLmin と CLmax の間にしてください" + values;
    }
    return std::nullopt;
}

// ------------------------------------------------------ field access

namespace {

using Member = std::variant<std::string AircraftSpec::*, double AircraftSpec::*, int AircraftSpec::*,
                            bool AircraftSpec::*>;

struct FieldEntry {
    std::string_view name;
    Member member;
};

#define HALVANE_FIELD(name) FieldEntry{#name, &AircraftSpec::name}

const std::array<FieldEntry, 46>& field_entries() {
    static const std::array<FieldEntry, 46> entries{{
        HALVANE_FIELD(label),
        HALVANE_FIELD(model_style),
        HALVANE_FIELD(span_m),
        HALVANE_FIELD(root_chord_m),
        HALVANE_FIELD(tip_chord_m),
        HALVANE_FIELD(dihedral_deg),
        HALVANE_FIELD(dihedral_outer_deg),
        HALVANE_FIELD(dihedral_break),
        HALVANE_FIELD(sweep_deg),
        HALVANE_FIELD(twist_deg),
        HALVANE_FIELD(thickness),
        HALVANE_FIELD(camber),
        HALVANE_FIELD(wing_z_m),
        HALVANE_FIELD(wing_y_offset_m),
        HALVANE_FIELD(fuselage_len_m),
        HALVANE_FIELD(fuselage_radius_m),
        HALVANE_FIELD(nose_ratio),
        HALVANE_FIELD(tail_span_m),
        HALVANE_FIELD(tail_chord_m),
        HALVANE_FIELD(fin_height_m),
        HALVANE_FIELD(fin_chord_m),
        HALVANE_FIELD(has_canopy),
        HALVANE_FIELD(has_propeller),
        HALVANE_FIELD(prop_diameter_m),
        HALVANE_FIELD(flight_mass_kg),
        HALVANE_FIELD(flight_cd0),
        HALVANE_FIELD(flight_oswald),
        HALVANE_FIELD(flight_cl_trim),
        HALVANE_FIELD(flight_cl_max),
        HALVANE_FIELD(flight_cl_min),
        HALVANE_FIELD(flight_launch_speed_mps),
        HALVANE_FIELD(flight_alpha0_deg),
        HALVANE_FIELD(planform_json),
        HALVANE_FIELD(airfoil_blend_m),
        HALVANE_FIELD(boom_start_ratio),
        HALVANE_FIELD(boom_radius_m),
        HALVANE_FIELD(boom_shape),
        HALVANE_FIELD(boom_attach_ratio),
        HALVANE_FIELD(boom_y_offset_m),
        HALVANE_FIELD(fuselage_json),
        HALVANE_FIELD(fuselage_spine_json),
        HALVANE_FIELD(wing_airfoil_id),
        HALVANE_FIELD(wing_airfoil_name),
        HALVANE_FIELD(tail_airfoil_id),
        HALVANE_FIELD(tail_airfoil_name),
        HALVANE_FIELD(airfoil_scale),
    }};
    return entries;
}

#undef HALVANE_FIELD

const FieldEntry& entry_named(std::string_view name) {
    for (const auto& entry : field_entries()) {
        if (entry.name == name) return entry;
    }
    throw InvalidValue("機体諸元に項目 " + std::string(name) + " はありません");
}

}  // namespace

const std::array<FieldInfo, 46>& aircraft_spec_fields() {
    static const std::array<FieldInfo, 46> fields = [] {
        std::array<FieldInfo, 46> out{};
        const auto& entries = field_entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            FieldType type = std::visit(
                [](auto member) {
                    using T = std::remove_reference_t<decltype(std::declval<AircraftSpec&>().*member)>;
                    if constexpr (std::is_same_v<T, std::string>) return FieldType::Text;
                    else if constexpr (std::is_same_v<T, double>) return FieldType::Real;
                    else if constexpr (std::is_same_v<T, int>) return FieldType::Integer;
                    else return FieldType::Flag;
                },
                entries[i].member);
            out[i] = {entries[i].name, type};
        }
        return out;
    }();
    return fields;
}

FieldValue get_field(const AircraftSpec& spec, std::string_view name) {
    return std::visit([&](auto member) -> FieldValue { return spec.*member; }, entry_named(name).member);
}

namespace {

// Lengths stay within a kilometre, angles within a right angle; every other
// number within a million.

constexpr double KM = 1000.0;

constexpr FieldRange FIELD_RANGES[] = {
    {"span_m", LEAST_WING_SIZE_M, KM, false},
    {"root_chord_m", LEAST_WING_SIZE_M, KM, false},
    {"tip_chord_m", 0.0, KM, false},
    {"dihedral_deg", -90.0, 90.0, true},
    {"dihedral_outer_deg", -90.0, 90.0, true},
    {"dihedral_break", 0.0, 1.0, false},
    // A sweep of a right angle puts the tip at tan(90°) ≈ 1.6e16 half spans aft.
    {"sweep_deg", -89.9, 89.9, false},
    {"twist_deg", -90.0, 90.0, false},
    {"thickness", 0.0, 1.0, false},
    {"camber", -1.0, 1.0, false},
    {"wing_z_m", -KM, KM, false},
    {"wing_y_offset_m", -KM, KM, false},
    {"fuselage_len_m", 0.0, KM, true},
    {"fuselage_radius_m", LEAST_FUSELAGE_RADIUS_M, KM, false},
    {"nose_ratio", 0.0, 1.0, false},
    {"tail_span_m", 0.0, KM, false},
    {"tail_chord_m", 0.0, KM, false},
    {"fin_height_m", 0.0, KM, false},
    {"fin_chord_m", 0.0, KM, false},
    {"prop_diameter_m", 0.0, KM, false},
    {"flight_mass_kg", 0.0, 1e6, true},
    {"flight_cd0", 0.0, 10.0, false},
    {"flight_oswald", 0.0, 2.0, true},
    {"flight_cl_trim", -10.0, 10.0, false},
    {"flight_cl_max", -10.0, 10.0, false},
    {"flight_cl_min", -10.0, 10.0, false},
    {"flight_launch_speed_mps", 0.0, KM, false},
    {"flight_alpha0_deg", -90.0, 90.0, false},
    {"airfoil_blend_m", 0.0, KM, false},
    {"boom_start_ratio", 0.0, 1.0, false},
    {"boom_radius_m", 0.0, KM, false},
    {"boom_attach_ratio", -KM, KM, false},
    {"boom_y_offset_m", -KM, KM, false},
    {"wing_airfoil_id", 0.0, 2.1e9, false},
    {"tail_airfoil_id", 0.0, 2.1e9, false},
};

}  // namespace

std::optional<std::string> field_problem(std::string_view name, double value) {
    const auto problem = field_range_problem(FIELD_RANGES, name, value);
    if (problem) return value_refusal("機体諸元の " + std::string(name), value, *problem);
    // The ranges hold their high end itself; a dihedral of a right angle
    // raises the tip tan(90°) ≈ 1.6e16 half spans. The stores refuse such a
    // wing with the same words.
    if ((name == "dihedral_deg" || name == "dihedral_outer_deg") && !dihedral_in_range(value))
        return value_refusal("機体諸元の " + std::string(name), value, DIHEDRAL_RANGE_MESSAGE);
    return std::nullopt;
}

std::optional<std::string> airframe_problem(const AircraftSpec& spec) {
    for (const auto& field : aircraft_spec_fields()) {
        const FieldValue value = get_field(spec, field.name);
        double number = 0.0;
        if (auto d = std::get_if<double>(&value)) number = *d;
        else if (auto i = std::get_if<int>(&value)) number = *i;
        else continue;
        if (auto problem = field_problem(field.name, number)) return problem;
    }
    return std::nullopt;
}

void set_field(AircraftSpec& spec, std::string_view name, const FieldValue& value) {
    const FieldEntry& entry = entry_named(name);
    auto wrong_kind = [&]() {
        return InvalidValue("機体諸元の項目 " + std::string(name) + " に合わない値です");
    };
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(spec.*member)>;
            if constexpr (std::is_same_v<T, std::string>) {
                if (!std::holds_alternative<std::string>(value)) throw wrong_kind();
                spec.*member = std::get<std::string>(value);
            } else {
                double number = 0.0;
                if (auto d = std::get_if<double>(&value)) number = *d;
                else if (auto i = std::get_if<int>(&value)) number = *i;
                else if (auto b = std::get_if<bool>(&value)) number = *b ? 1.0 : 0.0;
                else throw wrong_kind();
                if (auto problem = field_problem(name, number)) throw InvalidValue(*problem);
                if constexpr (std::is_same_v<T, double>) {
                    spec.*member = number;
                } else if constexpr (std::is_same_v<T, int>) {
                    if (!std::isfinite(number) || std::fabs(number) >= 2.1e9) throw wrong_kind();
                    spec.*member = static_cast<int>(trunc_to_int(number));
                } else {
                    spec.*member = number != 0.0;
                }
            }
        },
        entry.member);
}

}  // namespace halvane::aircraft
