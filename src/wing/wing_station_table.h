// The model behind the multi-stage wing table of the analysis windows: the
// station record (StationRow), the strict reading of the table's cells, the
// stations an airframe shows in the table, the writing of the table back into
// the airframe, the planform and dihedral that the previews draw from the
// stations, and the free name for registering an airframe.
//
// The table has one column per planform station (root, breaks, tip) and the
// rows ROW_ENABLED ... ROW_AIRFOIL. A station's leading edge is its set-back
// aft of the root leading edge in metres; a station's dihedral is the angle of
// the wing segment that ends at it (with root and tip alone, the root's value
// is the angle of the whole half wing).
//
// The airframe's sweep_deg is the sweep of the quarter-chord line. The table
// shows leading edges, so it places the quarter-chord line by the sweep and
// derives each leading edge from the chords:
//   x_LE(eta) = eta * b/2 * tan(sweep) + (c_root - c(eta)) / 4,
// and writing the table back takes the angle of the quarter-chord line from
// the first ON station to the last.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aircraft/aircraft_spec.h"

namespace halvane::wing {

// Rows of the table.
inline constexpr int ROW_ENABLED = 0;
inline constexpr int ROW_ETA = 1;
inline constexpr int ROW_CHORD = 2;
inline constexpr int ROW_LE = 3;
inline constexpr int ROW_DIHEDRAL = 4;
inline constexpr int ROW_TWIST = 5;
inline constexpr int ROW_AIRFOIL = 6;
inline constexpr int STATION_ROW_COUNT = 7;
// Rows ROW_ENABLED ... ROW_TWIST are text cells; ROW_AIRFOIL is a selector.
inline constexpr int TEXT_ROW_COUNT = 6;

// Row labels and units, by row.
const std::array<const char*, STATION_ROW_COUNT>& station_row_labels();
const std::array<const char*, STATION_ROW_COUNT>& station_row_units();

// One station column as the table reads it. The values are as entered (eta
// clamped to 0..1, a typed chord raised to aircraft::MIN_STATION_CHORD_M, a
// chord the table wrote from the airframe kept as it is); airfoil 0 means the
// station has no airfoil of its own.
struct StationRow {
    bool enabled = true;
    double eta = 0.0;           // semispan ratio
    double chord = 0.0;         // m
    double leading_edge = 0.0;  // m aft of the root leading edge
    double dihedral = 0.0;      // deg, of the segment ending here
    double twist = 0.0;         // deg
    int airfoil = 0;            // catalogue id

    bool operator==(const StationRow&) const = default;
};

// The number a cell holds: surrounding white space (the ideographic space
// included) removed, then an optional sign, decimal digits with an optional
// point and an optional exponent, and nothing else; a finite result. "nan",
// "inf", digit groups with "_", hexadecimal and the empty text give nothing.
std::optional<double> parse_cell_number(std::string_view text);

// The ON/OFF cell: off for "OFF", "0" or "FALSE" (trimmed, any letter case),
// on for every other text, the empty one included.
bool cell_enabled(std::string_view text);

// One station column as the table holds it, for read_station.
struct StationCells {
    std::string name;  // the station as messages name it ("翼根", "折れ点 1", "翼端")
    // Texts of rows ROW_ENABLED ... ROW_TWIST; absent for a cell without an item.
    std::array<std::optional<std::string>, TEXT_ROW_COUNT> texts;
    // The exact value behind a number the table wrote, while the cell still
    // shows that text; it is used in place of the text.
    std::array<std::optional<double>, TEXT_ROW_COUNT> exact;
    int airfoil = 0;
};

// The station of a column. A number cell without an item reads as 0. Throws
// InvalidValue naming the station and the row when a number cell holds text
// that is not a number (the empty text included), "「<station>」: " +
// aircraft::DIHEDRAL_RANGE_MESSAGE for a dihedral of ±90° or more, and
// "「<station>」: " + aircraft::field_problem("twist_deg", twist) for a twist
// outside ±90°.
StationRow read_station(const StationCells& cells);

// The station name of column `column` of `count` station columns in messages.
std::string station_name(int column, int count);
// The column header: "翼根", "1" ... "n-2", "翼端".
std::string station_header(int column, int count);

// max(span / 2, 1e-6) m.
double table_half_span(const aircraft::AircraftSpec& airframe);

// The stations the table shows for an airframe, all ON: the planform
// stations with their chords and airfoils, the leading edge of the
// quarter-chord line swept by sweep_deg, the inner dihedral up to and
// including dihedral_break and the outer beyond, and the twist growing
// linearly to twist_deg. Without an airframe: (0, 1.0 m) and (1, 0.4 m) with
// every other value 0.
std::vector<StationRow> airframe_station_rows(const aircraft::AircraftSpec* airframe);

// The ON stations by ascending eta; stations of equal eta keep their order.
std::vector<StationRow> enabled_sorted(const std::vector<StationRow>& rows);

// The sweep in degrees of the quarter-chord line from `first` to `last`.
double quarter_chord_sweep_deg(const StationRow& first, const StationRow& last, double half_span);

// Writes the ON stations into the airframe: the planform (the first ratio
// 0, the last 1), sweep_deg (quarter-chord line from the first ON station to
// the last), dihedral_deg and dihedral_outer_deg (first and last station),
// dihedral_break and twist_deg (last station). The break lies at the inner
// station of the largest dihedral jump, or at 1 when there is none; with two
// stations of different dihedral the airframe keeps its break (placed at the
// root when it lay at or beyond the tip). A sweep equal to the airframe's to
// within rounding keeps the airframe's value, and a table of one angle that
// is the airframe's keeps the break and the outer angle of an airframe whose
// outer angle no station uses (break at or beyond the tip, or two equal
// angles), so that writing back an unedited table changes nothing. Returns false, changing nothing, when fewer than two
// stations are ON; throws InvalidValue, changing nothing, for two ON
// stations at one place (aircraft::station_on_another, or one ratio to the
// decimals stored: aircraft::STATION_ON_ANOTHER) and for leading edges
// that sweep the quarter-chord line beyond the airframe's ±89.9°.
bool apply_station_rows(aircraft::AircraftSpec& airframe, const std::vector<StationRow>& rows);

// An airframe's dihedral: the inner angle out to the break (a semispan
// ratio), the outer angle beyond it.
struct AirframeDihedral {
    double inner_deg = 0.0;
    double outer_deg = 0.0;
    double break_ratio = 1.0;
    bool operator==(const AirframeDihedral&) const = default;
};
AirframeDihedral airframe_dihedral(const aircraft::AircraftSpec& airframe);

// The dihedral apply_station_rows writes from sorted ON stations (at least
// two; the first and last taken at 0 and 1) into an airframe of dihedral
// `airframe`: the root's angle, the tip's, and the break at the station
// before the largest jump, or the airframe's break while it lies in that
// panel and the end angles are the airframe's; the airframe's break for
// root and tip alone (two_station_break); a table of the airframe's one
// angle keeps the airframe's break and outer angle where these too give
// that angle throughout.
AirframeDihedral written_dihedral(std::vector<StationRow> on, const AirframeDihedral& airframe);

// Where a table of two ON stations of different dihedral changes angle, as
// a semispan ratio of the airframe written back: the airframe's break, or
// the root (0) when that lies at or beyond the tip.
double two_station_break(double airframe_break);

// The planform of sorted ON stations (at least two) at a semispan ratio:
// leading edge and chord, linear between stations, held beyond the ends.
struct StationShape {
    double leading_edge = 0.0;
    double chord = 0.0;
};
StationShape station_shape(const std::vector<StationRow>& rows, double eta);

// How far the tip's leading edge (eta 1) stands behind the root's (eta 0)
// of sorted ON stations (at least two).
double leading_edge_setback(const std::vector<StationRow>& rows);
// The sweep in degrees of the straight line from the root's leading edge
// (eta 0) to the tip's (eta 1) of sorted ON stations (at least two), over a
// half span that is not zero.
double leading_edge_sweep_deg(const std::vector<StationRow>& rows, double half_span);

// The dihedral (deg) of segment `index` (1 ... n-1, from row index-1 to row
// index) of sorted ON stations: the outer station's with breaks, the root's
// with root and tip alone.
double segment_dihedral(const std::vector<StationRow>& rows, size_t index);

// The height that the segment dihedrals build up from the first station to
// eta, as a fraction of the half span.
double dihedral_height(const std::vector<StationRow>& rows, double eta);

// The dihedral stages of sorted ON stations as the wing written back into an
// airframe of dihedral `airframe` has them (written_dihedral), for
// segment_dihedral and dihedral_height: the root, a point at the break
// ending the inner angle, and the tip; root and tip alone where one angle
// spans the whole half wing. Without an airframe the stations are returned
// as they are.
std::vector<StationRow> dihedral_stages(const std::vector<StationRow>& rows, std::optional<AirframeDihedral> airframe);

// The first panel (index 1 ... n-1, as segment_dihedral counts them) of
// three or more ON stations whose dihedral the wing written back into an
// airframe of dihedral `airframe` (written_dihedral) does not have; none when
// every panel keeps its angle. A panel the written break lies inside keeps
// its angle when that is the inner or the outer one: the table cannot place
// a change of angle within a panel. Root and tip alone are left to
// unheld_root_dihedral.
std::optional<size_t> unheld_dihedral_panel(const std::vector<StationRow>& rows, const AirframeDihedral& airframe);

// The root's dihedral of two or more ON stations when the wing written back
// into an airframe of dihedral `airframe` (written_dihedral) does not have it
// at the root: the written break then lies at the root and the tip's angle
// spans the whole half wing (root and tip alone over an airframe whose break
// lies at the root or the tip, or a root angle that is no panel's beyond two
// stations). None when the wing keeps it, and for the airframe's own inner
// angle, which the table shows at the root even where no part of the wing
// carries it.
std::optional<double> unheld_root_dihedral(const std::vector<StationRow>& rows, const AirframeDihedral& airframe);

// A name that `taken` does not hold: the trimmed base ("機体" when empty),
// else "<base> 2" ... "<base> 99", else the base itself.
std::string unused_name(const std::function<bool(const std::string&)>& taken, std::string_view base);

}  // namespace halvane::wing
