// What the fairing window makes from its representative stations without
// painting: the fit of the airframe's cross-sections, the coefficient table's
// columns and the reading of its cells, the output sections with the dense
// coefficient curves, the curve-family marks and the summary, the fuselage
// rows written into the airframe, and the CSV file of the fairing.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "aircraft/surface_fairing.h"

namespace halvane::fairing {

// ------------------------------------------------------------ the fit

struct FuselageFit {
    std::vector<FairingStation> stations;  // one per fitted ring, nose first
    int refused = 0;                       // rings the fit could not take
    std::vector<size_t> widthless;         // ascending indices of the stations of no width
};
// Fits every fuselage cross-section of the airframe (the default sections are
// stored in it first when it has none, seed_fuselage_stations; a stored text
// that is no table is left as it is and the default sections are fitted):
// x = t times the fuselage length.
// A ring on the centre line (no width, as a pointed end) gives a station of
// width 0 with its points' heights and the exponents of the nearest fitted
// station. A ring of three to eight corners, open or closed (a polygon typed
// by its corners, which the body lofts with straight sides), is fitted on its
// sides split into equal parts. Rings the fit refuses are counted; other failures pass to the caller.
FuselageFit fit_fuselage(aircraft::AircraftSpec& spec);
// The mean deviation of a fit from the formula: the arithmetic mean of the rms
// of the stations fitted to their rings, in millimetres. A station of no width
// had nothing fitted (its rms of 0 is no agreement) and is not counted.
// Nothing when no station was fitted.
std::optional<double> mean_rms_mm(const FuselageFit& fit);

// -------------------------------------------------- the coefficient table

struct FairingColumn {
    const char* label;  // header, Japanese
    const char* key;
    int decimals;
};
inline constexpr std::array<FairingColumn, 9> COLUMNS = {{
    {"x [m]", "x", 3},
    {"半幅 a", "a", 4},
    {"上高さ b_u", "bu", 4},
    {"下高さ b_l", "bl", 4},
    {"最大幅位置 z0", "z0", 4},
    {"m 上", "mu", 3},
    {"n 上", "nu", 3},
    {"m 下", "ml", 3},
    {"n 下", "nl", 3},
}};
// The column of `key`, or -1.
int column_of(std::string_view key);
// The value of column `column` for a station.
double column_value(const FairingStation& station, int column);

// A cell's number: digits of any script and white space of any kind read as
// their ASCII forms, then surrounding blanks dropped and the whole rest a
// decimal number (sign, point, exponent); text that is not, and "nan" or
// "inf", give nothing.
std::optional<double> read_cell_number(std::string_view text);

// The cells of one table row, column by column; nothing for a cell without an item.
using TableRow = std::array<std::optional<std::string>, COLUMNS.size()>;
struct TableReading {
    std::vector<FairingStation> stations;  // one per readable row, in table order, rms 0
    std::vector<int> rows;                 // the table row of each station
};
// Reads the rows: a cell without an item counts as 0; a row with a cell that
// is not a number, or whose magnitude exceeds aircraft::MAX_OUTLINE_COORDINATE_M,
// an exponent outside M_RANGE or N_RANGE, or a negative a, bu or bl, is left out.
TableReading read_table(const std::vector<TableRow>& cells);

// ------------------------------------------------------------- outputs

// Sample count of the output sections (per quarter outline).
inline constexpr int OUTPUT_SAMPLES = 33;
// Positions of the dense curves and the smooth sections.
inline constexpr int DENSE_COUNT = 121;
inline constexpr int SMOOTH_SAMPLES = 81;

// `count` positions from the first to the last station's x, equally spaced;
// none without a station.
std::vector<double> output_positions(const std::vector<FairingStation>& stations, int count);

// The coefficients along the fuselage: positions and, per key of PARAM_KEYS
// (in that order), the values there.
struct DenseCurves {
    std::vector<double> xs;
    std::array<std::vector<double>, PARAM_KEYS.size()> values;
    // The values of `key`; empty for a key that is not a coefficient.
    const std::vector<double>& of(std::string_view key) const;
};
// DENSE_COUNT positions from `first` to `last`, with the coefficients there.
DenseCurves dense_curves(const std::vector<FairingStation>& stations, double first, double last,
                         std::string_view kind);

// Indices of the stations marked on the curve family: the first, the middle
// (count div 2) and the last, each once.
std::vector<size_t> marked_stations(size_t count);

// Largest half width and largest height (bu + bl of one station), metres.
struct FairingSummary {
    double a_max = 0.0;
    double h_max = 0.0;
};
FairingSummary summary(const std::vector<FairingStation>& stations);

// The sections as fuselage rows: t = x / max(length, 1e-06), limited to 0..1.
std::vector<aircraft::FuselageSection> fuselage_rows(const std::vector<Section>& sections, double length);
// Writes `rows` as the airframe's fuselage sections. A section the table's five
// decimals would store as an outline that meets itself (a sliver a few
// hundredths of a millimetre high or wide), which the airframe then leaves out,
// is refused: InvalidValue naming its position, and the airframe keeps its
// fuselage. The rows of the stored table that the body leaves out (a row
// that is no section, a section that crosses itself) are kept after the
// written sections as they are stored (aircraft::keep_left_out_fuselage_rows);
// a stored text that is no table at all is replaced. A stored spine curve is
// given one point per new section, its own offsets there, so that no section
// moves and each keeps the height box the fuselage editor pairs with a
// section of the same t (the old points, at the old sections, would no
// longer be shown there while still lifting the body). The default curve,
// which follows the sections by itself, stays the default.
void write_fuselage(aircraft::AircraftSpec& spec, const std::vector<aircraft::FuselageSection>& rows);

// ----------------------------------------------------------------- CSV

// The whole file: byte-order mark, two comment rows, the header of keys, one
// row per station (x with 4 decimals, coefficients with 5), an empty row, the
// quoted comment row, then (x, y, z) for every point of every section; CR LF
// after every row.
std::string fairing_csv(const std::vector<FairingStation>& stations, const std::vector<Section>& sections);
// Writes fairing_csv through the saving helper: a failure throws and leaves
// an older file as it was.
void save_fairing_csv(const std::filesystem::path& path, const std::vector<FairingStation>& stations,
                      const std::vector<Section>& sections);

}  // namespace halvane::fairing
