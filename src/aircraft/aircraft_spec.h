// The airframe description (AircraftSpec): wing planform and dihedral, wing and
// tail sections, fuselage, tail boom, canopy, tails, nose propeller, the
// flight data of the simulator and the analyses, and three tables kept as JSON
// text (multi-stage planform, fuselage cross-sections, fuselage spine curve).
//
// Units: metres, degrees, kilograms, metres per second; ratios are fractions.
// Positions are in the analysis frame: X along the span (right wing +X), Y up,
// Z aft (nose at -Z). Z = 0 is the fuselage datum: the nose lies at
// -fuselage_len_m * nose_ratio, the tail end at fuselage_len_m * (1 - nose_ratio).
//
// The field names, their order and their types are a stored format: the
// aircraft databases keep one column per field in this order and fill a record
// back by field name (aircraft_spec_fields, get_field, set_field).
//
// Every table is decoded from its text on each call and never cached, so a
// change of a field is seen by the next query. Reading never fails: stored
// text that cannot be read gives the parametric default.
#pragma once

#include <Eigen/Core>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/errors.h"
#include "geometry3d/part_mesh.h"

namespace halvane::aircraft {

// ----------------------------------------------------------- constants

inline constexpr Rgb WING_COLOR{0.58, 0.6, 0.64};
inline constexpr Rgb FUSELAGE_COLOR{0.93, 0.93, 0.96};
inline constexpr Rgb TAIL_COLOR{0.58, 0.6, 0.64};
inline constexpr Rgb FIN_COLOR{0.9, 0.42, 0.16};
inline constexpr Rgb BOOM_COLOR{0.82, 0.83, 0.87};
inline constexpr Rgb CANOPY_COLOR{0.42, 0.56, 0.7};

// Default fuselage radius profile: stations (0 nose, 1 tail end) and radii as
// fractions of fuselage_radius_m.
inline constexpr std::array<double, 9> FUSELAGE_T{0.0, 0.04, 0.1, 0.2, 0.34, 0.5, 0.66, 0.82, 1.0};
inline constexpr std::array<double, 9> FUSELAGE_R{0.1, 0.42, 0.72, 0.97, 1.0, 0.72, 0.44, 0.28, 0.2};
// Pod profile of a pod-and-boom airframe: stations (0 nose, 1 pod end).
inline constexpr std::array<double, 10> POD_T{0.0, 0.04, 0.1, 0.2, 0.32, 0.46, 0.62, 0.78, 0.9, 1.0};
inline constexpr std::array<double, 10> POD_R{0.1, 0.42, 0.68, 0.92, 1.0, 0.96, 0.8, 0.55, 0.32, 0.06};
// Points around one fuselage ring.
inline constexpr int FUSELAGE_SEG = 22;

inline constexpr std::string_view STYLE_CONVENTIONAL = "conventional";
inline constexpr std::string_view STYLE_HANG_GLIDER = "hang_glider";

// A fuselage cross-section text that cannot be read, or an outline that does
// not describe a closed shape. The message is meant for the user.
class OutlineError : public InvalidValue {
public:
    using InvalidValue::InvalidValue;
};

// ------------------------------------------------------------ table rows

// A wing break point: semispan ratio (0 root, 1 tip), chord, and the airfoil
// of the panel that begins here and runs outboard (0: the wing's airfoil).
struct PlanformStation {
    double s = 0.0;
    double chord_m = 0.0;
    int airfoil_id = 0;

    bool operator==(const PlanformStation&) const = default;
};

// The smallest chord of a station in a planform table (m): a stored table is
// read with smaller chords raised to it, and written with them raised too, so
// that the chord fields agree with the wing every analysis reads. The plain
// taper keeps its root and tip chords as they are.
inline constexpr double MIN_STATION_CHORD_M = 0.02;

struct PlanformSection {
    double s = 0.0;
    double chord_m = 0.0;

    bool operator==(const PlanformSection&) const = default;
};

// A fuselage cross-section at station t (0 nose, 1 tail end): N rows of
// (x lateral, y up) in metres around the spine point at t.
struct FuselageSection {
    double t = 0.0;
    Eigen::MatrixX2d outline;
};

// A control point of the fuselage spine curve: offsets added to the section
// coordinates at station t.
struct SpinePoint {
    double t = 0.0;
    double lateral = 0.0;
    double vertical = 0.0;

    bool operator==(const SpinePoint&) const = default;
};

// The (lateral, vertical) offset of a spine curve (at least two points,
// ascending in t) at station t (clamped to [0, 1]), piecewise linear.
std::pair<double, double> spine_offset_at(const std::vector<SpinePoint>& points, double t);

// --------------------------------------------------------- the record

// A number that tells instances apart: every new record, every copy and every
// record that receives another by assignment (a replacement) takes a number
// no other record has taken; editing fields in place keeps it. It takes no
// part in the record's equality.
class InstanceSerial {
public:
    InstanceSerial() : value_(next()) {}
    InstanceSerial(const InstanceSerial&) : value_(next()) {}
    InstanceSerial& operator=(const InstanceSerial&) {
        value_ = next();
        return *this;
    }
    std::uint64_t value() const { return value_; }
    bool operator==(const InstanceSerial&) const { return true; }

private:
    static std::uint64_t next();
    std::uint64_t value_;
};

// The defaults describe a 13.4 m glider whose fuselage is a single body of
// revolution. Set the fields that differ after constructing a record.
struct AircraftSpec {
    std::string label = "グライダー";
    std::string model_style = "conventional";  // only "hang_glider" selects the hang glider
    double span_m = 13.4;
    double root_chord_m = 1.35;
    double tip_chord_m = 0.55;
    double dihedral_deg = 4.0;        // inner wing
    double dihedral_outer_deg = 10.0;  // outboard of the break
    double dihedral_break = 0.55;     // fraction of the half span
    double sweep_deg = 2.0;           // of the quarter-chord line
    double twist_deg = -2.5;          // at the tip, negative = washout
    double thickness = 0.12;
    double camber = 0.025;
    double wing_z_m = -0.3;         // Z of the root quarter chord
    double wing_y_offset_m = 0.0;   // extra height above the wing seat
    double fuselage_len_m = 7.8;
    double fuselage_radius_m = 0.4;
    double nose_ratio = 0.42;
    double tail_span_m = 3.4;
    double tail_chord_m = 0.62;
    double fin_height_m = 1.3;
    double fin_chord_m = 0.85;
    bool has_canopy = true;
    bool has_propeller = false;
    double prop_diameter_m = 3.0;
    double flight_mass_kg = 95.0;
    double flight_cd0 = 0.022;
    double flight_oswald = 0.9;
    double flight_cl_trim = 0.85;
    double flight_cl_max = 1.45;
    double flight_cl_min = 0.15;
    double flight_launch_speed_mps = 7.6;
    double flight_alpha0_deg = -3.0;
    std::string planform_json;  // empty: one taper from root_chord_m to tip_chord_m
    double airfoil_blend_m = 0.1;
    double boom_start_ratio = 0.0;  // fuselage station where the tail boom begins; 0: no boom
    double boom_radius_m = 0.045;
    std::string boom_shape = "round";  // exactly "square" gives a square boom
    double boom_attach_ratio = 0.5;    // boom front from the root leading edge, in root chords
    double boom_y_offset_m = 0.1;
    std::string fuselage_json;        // empty: default body
    std::string fuselage_spine_json;  // empty: default curve
    int wing_airfoil_id = 0;
    std::string wing_airfoil_name;
    int tail_airfoil_id = 0;
    std::string tail_airfoil_name;
    bool airfoil_scale = false;

    // Identity of this instance (see InstanceSerial).
    InstanceSerial serial;

    bool operator==(const AircraftSpec&) const = default;

    // Wing break points, at least two, ascending, the first at 0.0 and the
    // last at 1.0; the two-point taper when the table is empty or unreadable.
    std::vector<PlanformStation> planform_stations() const;
    // Fuselage cross-sections read from fuselage_json, ascending in t; empty
    // (the default body) or at least two.
    // Sections whose outline crosses itself (outline_crosses_itself) are left
    // out, like rows that cannot be read.
    std::vector<FuselageSection> fuselage_stations() const;
    // The stations t, in stored order, of the stored sections that
    // fuselage_stations leaves out because their outline crosses itself.
    std::vector<double> fuselage_crossing_stations() const;
    // The numbers (from 1, in stored order) of the rows of a readable
    // fuselage table that fuselage_stations leaves out because they are no
    // section: no [t, points] pair, a t that is no finite number, fewer than
    // three points, a point that is no pair of finite numbers within 1 km.
    std::vector<std::size_t> fuselage_unreadable_rows() const;
    // Stores the sections (t to 4 decimals, coordinates to 5); fewer than two
    // rows clear the table. Throws InvalidValue for a non-finite value,
    // changing nothing.
    void set_fuselage_stations(const std::vector<FuselageSection>& rows);
    // Control points of the spine curve, at least two, ascending in t; the
    // default gentle arch when none are stored.
    std::vector<SpinePoint> fuselage_spine_stations() const;
    // Stores the control points (t clamped to [0, 1] and rounded to 4
    // decimals, offsets to 5); fewer than two return to the default curve.
    // Throws InvalidValue for a non-finite value, changing nothing.
    void set_fuselage_spine_stations(const std::vector<SpinePoint>& rows);
    // (lateral, vertical) offset of the spine at station t (clamped to
    // [0, 1]), piecewise linear, continuing the end segments.
    std::pair<double, double> spine_offset_at(double t) const;

    std::vector<PlanformSection> planform_sections() const;
    std::vector<int> planform_airfoils() const;
    // Writes the break points (sorted, first ratio 0.0, last 1.0) to
    // planform_json and the first and last chords to root_chord_m and
    // tip_chord_m; two points without airfoils store the plain taper (empty
    // text), a table stores its chords raised to MIN_STATION_CHORD_M. Fewer
    // than two points change nothing. Throws InvalidValue for a non-finite
    // ratio or chord, changing nothing.
    void set_planform_sections(const std::vector<PlanformStation>& sections);

    // Chord at semispan ratio s (clamped to [0, 1]), linear between break points.
    double chord_at(double s) const;
    // How far aft of the root's leading edge a section of `chord` metres at
    // semispan ratio s has its leading edge when the quarter-chord line is
    // swept by sweep_deg over `half_span` metres:
    //   s * half_span * tan(sweep_deg) + (root chord - chord) / 4.
    double leading_edge_setback(double s, double chord, double half_span) const;
    bool is_multi_panel() const;
    double wing_area() const;
    double aspect_ratio() const;
    double taper_ratio() const;
    double nose_z() const;
    double tail_z() const;
    bool is_hang_glider() const { return model_style == STYLE_HANG_GLIDER; }
    // The stored fields the wing's area and aspect ratio rest on: the span and
    // the planform table, and the root and tip chords too where the planform
    // is the plain taper between them (no usable table, or one of just those
    // two stations).
    std::initializer_list<std::string_view> area_fields() const;
    // Summary lines: six for a hang glider, eight otherwise. The items of a
    // line stand apart by marked gaps (item_gap): shown through `tr`.
    std::vector<std::string> info_lines() const;
    // A figure of the summary (its unit included) and the fields it rests on,
    // by field name (a table's too): the text the summary shows for it.
    using SummaryFigure = std::function<std::string(std::string figure, std::initializer_list<std::string_view> rests_on)>;
    // As info_lines(), each figure as `figure` gives it back (a description
    // marks those that rest on a stored value it could not use).
    std::vector<std::string> info_lines(const SummaryFigure& figure) const;
};

// Whether station `index` of `stations` put at semispan ratio `s` would
// stand within half a millimetre of another one: a stage of no width, where
// the chord steps and the root or tip chord shown no longer describes the
// wing. The windows that move a break refuse it with STATION_ON_ANOTHER.
bool station_on_another(const std::vector<PlanformStation>& stations, size_t index, double s, double half_span_m);
inline constexpr const char* STATION_ON_ANOTHER = "折れ点は翼根・翼端・ほかの折れ点と同じ位置には置けません";

// Chord at semispan ratio s (clamped to [0, 1]) of the break points `sections`
// (sorted by ratio, at least one), linear between them: AircraftSpec::chord_at
// on a planform read once.
double chord_at(const std::vector<PlanformSection>& sections, double s);

// The integrals of the chord between the semispan ratios s0 and s1 (either
// order, within [0, 1]): its area ∫c ds and its first moment about the ratio
// m, ∫c·(s − m) ds, both per unit of half span (times the half span and its
// square for m² and m³). Exact for the chord's linear pieces.
struct ChordIntegrals {
    double area = 0.0, moment = 0.0;
};
ChordIntegrals chord_integrals(const std::vector<PlanformSection>& sections, double s0, double s1, double m);

// An airframe's stored tables read once, for a pass that queries them many
// times (building the meshes), where each accessor of AircraftSpec reads its
// text afresh: what the accessors return when it is made, and the queries on
// them that give the accessors' numbers. Holds no reference to the airframe.
struct AirframeTables {
    explicit AirframeTables(const AircraftSpec& spec);

    std::vector<PlanformStation> planform;  // planform_stations()
    std::vector<PlanformSection> sections;  // planform_sections()
    std::vector<FuselageSection> fuselage;  // fuselage_stations()
    std::vector<SpinePoint> spine;          // fuselage_spine_stations()

    // AircraftSpec::chord_at.
    double chord_at(double s) const { return aircraft::chord_at(sections, s); }
    // AircraftSpec::spine_offset_at.
    std::pair<double, double> spine_offset_at(double t) const { return aircraft::spine_offset_at(spine, t); }
};

// Whether a stored table text (planform_json, fuselage_json,
// fuselage_spine_json) reads as a table at all: blank (the default) or a
// JSON array. Rows that cannot be used fall back when read; text that is
// no array (cut short, overwritten) is damage the stores report.
bool table_text_readable(const std::string& text);
// What the stores say of a stored table text that is no table at all
// (table_text_readable false), naming its field: "機体諸元の <field> の値が
// 使えません（表として読めません）".
std::string table_unreadable_problem(std::string_view field);
// What the reading of the stored fuselage table leaves out, one message
// each, in the words the stores use when an airframe loads: text that is no
// table at all (table_unreadable_problem), else each row that is no section
// (by its number from 1) and each section that crosses itself (by its t).
// Nothing for a blank table or one read whole. The windows that work on the
// fuselage (the side-view editor, the surface-fairing window) say the same.
std::vector<std::string> fuselage_table_problems(const AircraftSpec& spec);
// The messages of fuselage_table_problems in one line, joined by " / "; empty
// when there are none (what the fuselage windows put on their status line).
std::string fuselage_table_problems_line(const AircraftSpec& spec);
// The row and crossing messages of fuselage_table_problems alone, for a
// table that reads as a table.
std::vector<std::string> fuselage_left_out_problems(const AircraftSpec& spec);
// Whether a planform table (planform_json) or a spine curve
// (fuselage_spine_json) that is a list of rows is read as the default all
// the same: a row is no station or point (a value that is no finite number,
// a length beyond a kilometre, an airfoil that is no identifier), or too few
// rows are left. Blank text, an empty list and text that is no list
// (table_text_readable) are not such a table.
bool planform_table_unread(const std::string& text);
bool spine_table_unread(const std::string& text);

// The planform table text in its stored form, as set_planform_sections writes
// it: chords to four decimals (0.1 mm), semispan ratios to
// PLANFORM_RATIO_DECIMALS. Those keep two stations that station_on_another
// lets stand apart on any span up to a kilometre (1e-9 of a 500 m half span
// is 0.5 µm); at four decimals, two stations 0.52 mm apart on a 13.4 m span
// were written at one ratio, and every wing analysis refused the airframe.
inline constexpr int PLANFORM_RATIO_DECIMALS = 9;
std::string planform_json_text(const std::vector<PlanformStation>& stations);

// ------------------------------------------------------------- presets

AircraftSpec glider_airframe();
AircraftSpec human_powered_airframe();
AircraftSpec tessaro_glider_airframe();
AircraftSpec hang_glider_airframe();

// ------------------------------------------------------------ aircraft kinds

// The two kinds of aircraft that the modelling views show: the glider and the
// human-powered (propeller) aircraft.
enum class AircraftKind { Glider, Hpa };

// The kinds' key texts, as stores and settings keep them.
inline constexpr const char* KIND_GLIDER = "glider";
inline constexpr const char* KIND_HPA = "hpa";

// KIND_GLIDER or KIND_HPA: the kind's key text, the one place where kinds
// meet their stored texts.
std::string_view aircraft_kind_key(AircraftKind kind);
// The kind of a key text; nothing for an unknown key.
std::optional<AircraftKind> aircraft_kind_from_key(std::string_view key);
// The preset airframe of a kind: glider_airframe or human_powered_airframe.
AircraftSpec preset_airframe(AircraftKind kind);

// ------------------------------------------------------------ signature

// The values by which windows notice that the airframe on screen was replaced
// or its main wing changed. Reals are rounded to 6 decimals. The chords, the
// section (and whether it is scaled) and the blend width are part of it: a
// taper changed at equal area, or a thicker section, loads the wing
// differently, and a result of the old wing must not read as current.
struct AirframeSignature {
    std::uint64_t instance = 0;
    std::string label;
    double span_m = 0.0;
    double wing_area = 0.0;
    std::string planform_json;
    double twist_deg = 0.0;
    double sweep_deg = 0.0;
    double dihedral_deg = 0.0;
    double dihedral_outer_deg = 0.0;
    double dihedral_break = 0.0;
    double flight_alpha0_deg = 0.0;
    long long wing_airfoil_id = 0;
    double root_chord_m = 0.0;
    double tip_chord_m = 0.0;
    double thickness = 0.0;
    double camber = 0.0;
    double airfoil_blend_m = 0.0;
    bool airfoil_scale = false;

    bool operator==(const AirframeSignature&) const = default;
};

AirframeSignature airframe_signature(const AircraftSpec& spec);
// No signature for an absent airframe.
std::optional<AirframeSignature> airframe_signature(const AircraftSpec* spec);

// The airframe a run started on, for telling whether its outcome still
// belongs to the airframe on screen: the signature tells a replaced record
// (by its instance), the copy an edit in place of any field, also one the
// signature leaves out.
class RunAirframe {
public:
    void take(const AircraftSpec& spec) {
        signature_ = airframe_signature(spec);
        copy_ = spec;
    }
    void reset() {
        signature_.reset();
        copy_.reset();
    }
    // Whether `now` is the airframe taken, unchanged; false for none.
    bool holds(const AircraftSpec* now) const {
        return now && signature_ && copy_ && airframe_signature(*now) == *signature_ && *now == *copy_;
    }

private:
    std::optional<AirframeSignature> signature_;
    std::optional<AircraftSpec> copy_;
};

// The first disagreement of the flight data, as the message shown to the
// user; nothing when they agree. The maximum lift coefficient must exceed
// the minimum one, and the trim lift coefficient lie between them.
std::optional<std::string> flight_data_problem(const AircraftSpec& spec);

// ------------------------------------------------------ field access

enum class FieldType { Text, Real, Integer, Flag };
using FieldValue = std::variant<std::string, double, int, bool>;

struct FieldInfo {
    std::string_view name;
    FieldType type;
};

// The 46 fields in their stored order.
const std::array<FieldInfo, 46>& aircraft_spec_fields();
// The value of a field by name; throws InvalidValue for an unknown name.
FieldValue get_field(const AircraftSpec& spec, std::string_view name);
// Sets a field by name. A number fits any numeric or flag field (an integer
// field truncates a real toward zero); text fits text fields only. Throws
// InvalidValue, leaving the field as it was, for an unknown name, a value of
// the wrong kind, or a number that field_problem refuses.
void set_field(AircraftSpec& spec, std::string_view name, const FieldValue& value);

// Why `value` makes no airframe as the numeric or flag field `name`: it is
// not finite, or it lies outside the field's range (spans, chords, lengths
// and the mass positive or not negative as the field needs them, the span
// and root chord at least LEAST_WING_SIZE_M, the fuselage radius at least
// LEAST_FUSELAGE_RADIUS_M, no length beyond a kilometre, ratios within their
// bounds, angles below a right angle; a dihedral of ±90° or more is refused
// with DIHEDRAL_RANGE_MESSAGE).
// Nothing when it fits. The message names the field.
std::optional<std::string> field_problem(std::string_view name, double value);
// The first numeric or flag field of the airframe that field_problem
// refuses, as its message; nothing when every field fits.
std::optional<std::string> airframe_problem(const AircraftSpec& spec);

}  // namespace halvane::aircraft
