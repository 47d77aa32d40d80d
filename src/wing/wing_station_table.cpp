#include "wing/wing_station_table.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "aircraft/dihedral_range.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane::wing {

namespace {

constexpr double DEG = std::numbers::pi / 180.0;
// Largest dihedral jump that still counts as none, in degrees.
constexpr double NO_JUMP_DEG = 1e-6;
// Sweep angles closer than this are one angle written twice (degrees).
constexpr double SAME_SWEEP_DEG = 1e-9;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Sign, digits with an optional point, optional exponent: the whole text.
bool decimal_token(std::string_view t) {
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exponent = 0;
        while (i < t.size() && is_digit(t[i])) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == t.size();
}

}  // namespace

const std::array<const char*, STATION_ROW_COUNT>& station_row_labels() {
    static const std::array<const char*, STATION_ROW_COUNT> labels{"ON/OFF", "セミスパン比", "翼弦長", "前縁後退量",
                                                                   "上反角", "ねじり下げ", "翼型ID"};
    return labels;
}

const std::array<const char*, STATION_ROW_COUNT>& station_row_units() {
    static const std::array<const char*, STATION_ROW_COUNT> units{"-", "0\u20131", "m", "m", "deg", "deg", "DB"};
    return units;
}

std::optional<double> parse_cell_number(std::string_view text) {
    const std::string_view token = strip_view(text);
    if (!decimal_token(token)) return std::nullopt;
    const std::optional<double> value = parse_double(token);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

bool cell_enabled(std::string_view text) {
    const std::string word = to_lower_ascii(strip_view(text));
    return !(word == "off" || word == "0" || word == "false");
}

std::string station_name(int column, int count) {
    if (column == 0) return "翼根";
    if (column == count - 1) return "翼端";
    return "折れ点 " + std::to_string(column);
}

std::string station_header(int column, int count) {
    if (column == 0) return "翼根";
    if (column == count - 1) return "翼端";
    return std::to_string(column);
}

StationRow read_station(const StationCells& cells) {
    auto number = [&cells](int row) {
        if (cells.exact[row]) return *cells.exact[row];
        if (!cells.texts[row]) return 0.0;
        const std::optional<double> value = parse_cell_number(*cells.texts[row]);
        if (!value) {
            throw InvalidValue("「" + cells.name + "」の「" + station_row_labels()[row] + "」が数値ではありません: 「" +
                               *cells.texts[row] + "」");
        }
        return *value;
    };
    StationRow r;
    r.enabled = !cells.texts[ROW_ENABLED] || cell_enabled(*cells.texts[ROW_ENABLED]);
    r.eta = std::clamp(number(ROW_ETA), 0.0, 1.0);
    // A chord the table wrote itself is the airframe's own, read back as it
    // is: a plain taper keeps chords under the floor of a stored table (a
    // pointed tip of no chord, the wing of a small model), and raising them
    // would change the wing when an unedited table is written back.
    const double chord = number(ROW_CHORD);
    r.chord = cells.exact[ROW_CHORD] && chord >= 0.0 ? chord : std::max(chord, aircraft::MIN_STATION_CHORD_M);
    r.leading_edge = number(ROW_LE);
    r.dihedral = number(ROW_DIHEDRAL);
    if (!aircraft::dihedral_in_range(r.dihedral)) throw InvalidValue("「" + cells.name + "」: " + aircraft::DIHEDRAL_RANGE_MESSAGE);
    r.twist = number(ROW_TWIST);
    // The tip's twist is the airframe's twist_deg, which no store keeps beyond its range.
    if (auto problem = aircraft::field_problem("twist_deg", r.twist)) throw InvalidValue("「" + cells.name + "」: " + *problem);
    r.airfoil = std::max(cells.airfoil, 0);
    return r;
}

double table_half_span(const aircraft::AircraftSpec& airframe) { return std::max(airframe.span_m * 0.5, 1e-6); }

std::vector<StationRow> airframe_station_rows(const aircraft::AircraftSpec* airframe) {
    if (airframe == nullptr) return {{true, 0.0, 1.0, 0.0, 0.0, 0.0, 0}, {true, 1.0, 0.4, 0.0, 0.0, 0.0, 0}};
    const auto stations = airframe->planform_stations();
    const double half = table_half_span(*airframe);
    std::vector<StationRow> rows;
    rows.reserve(stations.size());
    for (const auto& st : stations) {
        StationRow r;
        r.eta = st.s;
        r.chord = st.chord_m;
        r.leading_edge = airframe->leading_edge_setback(st.s, st.chord_m, half);
        r.dihedral = st.s <= airframe->dihedral_break ? airframe->dihedral_deg : airframe->dihedral_outer_deg;
        r.twist = airframe->twist_deg * st.s + 0.0;  // + 0.0: the root shows 0.00, not -0.00
        r.airfoil = st.airfoil_id;
        rows.push_back(r);
    }
    return rows;
}

std::vector<StationRow> enabled_sorted(const std::vector<StationRow>& rows) {
    std::vector<StationRow> on;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(on), [](const StationRow& r) { return r.enabled; });
    std::stable_sort(on.begin(), on.end(), [](const StationRow& a, const StationRow& b) { return a.eta < b.eta; });
    return on;
}

double quarter_chord_sweep_deg(const StationRow& first, const StationRow& last, double half_span) {
    const double setback = (last.leading_edge + last.chord / 4.0) - (first.leading_edge + first.chord / 4.0);
    return std::atan2(setback, half_span) / DEG;
}

bool apply_station_rows(aircraft::AircraftSpec& airframe, const std::vector<StationRow>& rows) {
    std::vector<StationRow> on = enabled_sorted(rows);
    if (on.size() < 2) return false;
    on.front().eta = 0.0;
    on.back().eta = 1.0;
    const StationRow& first = on.front();
    const StationRow& last = on.back();
    // Two ON stations at one ratio (a break typed on the root, the tip or
    // another break, or so near one that the stored decimals join them)
    // would make a stage of no width: the chord steps there, and the root or
    // tip chord the airframe shows is not the wing's.
    std::vector<aircraft::PlanformStation> sections;
    sections.reserve(on.size());
    for (const auto& r : on) sections.push_back({r.eta, r.chord, r.airfoil});
    // (A wing of no span has nothing to measure in millimetres.)
    const double half_span = airframe.span_m * 0.5;
    for (size_t k = 1; k < sections.size(); ++k) {
        if (round_decimals(sections[k].s, aircraft::PLANFORM_RATIO_DECIMALS) ==
                round_decimals(sections[k - 1].s, aircraft::PLANFORM_RATIO_DECIMALS) ||
            (half_span > 0.0 && aircraft::station_on_another(sections, k, sections[k].s, half_span)))
            throw InvalidValue(aircraft::STATION_ON_ANOTHER);
    }

    double sweep = quarter_chord_sweep_deg(first, last, table_half_span(airframe));
    if (std::abs(sweep - airframe.sweep_deg) <= SAME_SWEEP_DEG) sweep = airframe.sweep_deg;
    // A leading edge some 570 half spans behind the root sweeps the
    // quarter-chord line past what an airframe holds (the wing would lie
    // along the flight path).
    if (auto problem = aircraft::field_problem("sweep_deg", sweep))
        throw InvalidValue("前縁の位置から求めた1/4翼弦線の後退角: " + *problem);

    const AirframeDihedral dihedral = written_dihedral(on, airframe_dihedral(airframe));

    airframe.set_planform_sections(sections);  // the only step that can fail
    airframe.sweep_deg = sweep;
    airframe.dihedral_deg = dihedral.inner_deg;
    airframe.dihedral_outer_deg = dihedral.outer_deg;
    airframe.dihedral_break = dihedral.break_ratio;
    airframe.twist_deg = last.twist;
    return true;
}

AirframeDihedral airframe_dihedral(const aircraft::AircraftSpec& airframe) {
    return {airframe.dihedral_deg, airframe.dihedral_outer_deg, airframe.dihedral_break};
}

AirframeDihedral written_dihedral(std::vector<StationRow> on, const AirframeDihedral& airframe) {
    on.front().eta = 0.0;
    on.back().eta = 1.0;
    const StationRow& first = on.front();
    const StationRow& last = on.back();
    double dihedral_break = 1.0;
    if (on.size() == 2) {
        // Root and tip tell the two angles apart but not where the break is.
        if (std::abs(last.dihedral - first.dihedral) > NO_JUMP_DEG) {
            dihedral_break = two_station_break(airframe.break_ratio);
        }
    } else {
        size_t k_max = 0;
        double jump_max = -1.0;
        for (size_t k = 0; k + 1 < on.size(); ++k) {
            const double jump = std::abs(on[k + 1].dihedral - on[k].dihedral);
            if (jump > jump_max) {
                jump_max = jump;
                k_max = k;
            }
        }
        if (jump_max > NO_JUMP_DEG) {
            dihedral_break = on[k_max].eta;
            // The table places the change of angle only within the panel
            // of the jump: a break the airframe holds inside that panel
            // stays while the two angles are still the airframe's.
            const bool same_angles =
                first.dihedral == airframe.inner_deg && last.dihedral == airframe.outer_deg;
            if (same_angles && airframe.break_ratio >= on[k_max].eta && airframe.break_ratio < on[k_max + 1].eta)
                dihedral_break = airframe.break_ratio;
        }
    }

    // A table of one angle says nothing of an outer angle that no station
    // uses: the airframe keeps its break and outer angle while they give
    // that one angle along the whole half wing.
    double dihedral_outer = last.dihedral;
    const bool one_angle = std::all_of(on.begin(), on.end(),
                                       [&](const StationRow& r) { return std::abs(r.dihedral - first.dihedral) <= NO_JUMP_DEG; });
    if (one_angle && std::abs(first.dihedral - airframe.inner_deg) <= NO_JUMP_DEG &&
        (airframe.break_ratio >= 1.0 || airframe.outer_deg == airframe.inner_deg)) {
        dihedral_outer = airframe.outer_deg;
        dihedral_break = airframe.break_ratio;
    }

    return {first.dihedral, dihedral_outer, dihedral_break};
}

double two_station_break(double airframe_break) { return airframe_break < 1.0 ? airframe_break : 0.0; }

StationShape station_shape(const std::vector<StationRow>& rows, double eta) {
    size_t index = rows.size() - 1;
    for (size_t i = 1; i < rows.size(); ++i) {
        if (eta <= rows[i].eta) {
            index = i;
            break;
        }
    }
    const StationRow& a = rows[index - 1];
    const StationRow& b = rows[index];
    const double width = std::max(b.eta - a.eta, 1e-9);
    const double t = std::clamp((eta - a.eta) / width, 0.0, 1.0);
    return {a.leading_edge + (b.leading_edge - a.leading_edge) * t, a.chord + (b.chord - a.chord) * t};
}

double leading_edge_setback(const std::vector<StationRow>& rows) {
    return station_shape(rows, 1.0).leading_edge - station_shape(rows, 0.0).leading_edge;
}

double leading_edge_sweep_deg(const std::vector<StationRow>& rows, double half_span) {
    return std::atan2(leading_edge_setback(rows), half_span) / DEG;
}

double segment_dihedral(const std::vector<StationRow>& rows, size_t index) {
    return rows.size() > 2 ? rows[index].dihedral : rows[index - 1].dihedral;
}

double dihedral_height(const std::vector<StationRow>& rows, double eta) {
    double height = 0.0;
    for (size_t i = 1; i < rows.size(); ++i) {
        const StationRow& a = rows[i - 1];
        const StationRow& b = rows[i];
        if (eta <= a.eta) break;
        height += (std::min(eta, b.eta) - a.eta) * std::tan(segment_dihedral(rows, i) * DEG);
        if (eta <= b.eta) break;
    }
    return height;
}

std::vector<StationRow> dihedral_stages(const std::vector<StationRow>& rows, std::optional<AirframeDihedral> airframe) {
    if (!airframe || rows.size() < 2) return rows;
    const AirframeDihedral wing = written_dihedral(rows, *airframe);
    // Root and tip; between them a point at the break ending the inner
    // angle, unless one angle spans the whole half wing.
    std::vector<StationRow> stages{rows.front(), rows.back()};
    if (wing.break_ratio <= 0.0) {
        stages[0].dihedral = wing.outer_deg;
    } else if (wing.break_ratio >= 1.0 || wing.outer_deg == wing.inner_deg) {
        stages[0].dihedral = wing.inner_deg;
    } else {
        StationRow at_break = rows.front();
        at_break.eta = rows.front().eta + wing.break_ratio * (rows.back().eta - rows.front().eta);
        at_break.dihedral = wing.inner_deg;
        stages[0].dihedral = wing.inner_deg;
        stages[1].dihedral = wing.outer_deg;
        stages.insert(stages.begin() + 1, at_break);
    }
    return stages;
}

std::optional<size_t> unheld_dihedral_panel(const std::vector<StationRow>& rows, const AirframeDihedral& airframe) {
    std::vector<StationRow> on = enabled_sorted(rows);
    if (on.size() < 3) return std::nullopt;
    on.front().eta = 0.0;
    on.back().eta = 1.0;
    const std::vector<StationRow> stages = dihedral_stages(on, airframe);
    for (size_t i = 1; i < on.size(); ++i) {
        const double a = on[i - 1].eta;
        const double b = on[i].eta;
        if (b <= a) continue;
        const double typed = segment_dihedral(on, i);
        // The written angles over this panel: those of the stages it overlaps.
        bool held = false;
        bool overlapped = false;
        for (size_t j = 1; j < stages.size(); ++j) {
            if (std::min(b, stages[j].eta) - std::max(a, stages[j - 1].eta) <= 0.0) continue;
            overlapped = true;
            if (std::abs(segment_dihedral(stages, j) - typed) <= NO_JUMP_DEG) held = true;
        }
        if (overlapped && !held) return i;
    }
    return std::nullopt;
}

std::optional<double> unheld_root_dihedral(const std::vector<StationRow>& rows, const AirframeDihedral& airframe) {
    const std::vector<StationRow> on = enabled_sorted(rows);
    if (on.size() < 2) return std::nullopt;
    const double root = on.front().dihedral;
    const AirframeDihedral wing = written_dihedral(on, airframe);
    const double at_root = wing.break_ratio <= 0.0 ? wing.outer_deg : wing.inner_deg;
    if (std::abs(root - at_root) <= NO_JUMP_DEG || std::abs(root - airframe.inner_deg) <= NO_JUMP_DEG) return std::nullopt;
    return root;
}

std::string unused_name(const std::function<bool(const std::string&)>& taken, std::string_view base) {
    std::string name = strip(base);
    if (name.empty()) name = "機体";
    if (!taken(name)) return name;
    for (int n = 2; n <= 99; ++n) {
        std::string candidate = name + " " + std::to_string(n);
        if (!taken(candidate)) return candidate;
    }
    return name;
}

}  // namespace halvane::wing
