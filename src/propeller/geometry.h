// The model-aircraft propeller: its description (PropellerSpec, in millimetres
// and degrees, with an optional blade station table and designed blade), the
// blade along its span (radii, chords, blade angles, section outlines), the
// transfer of designed blades into the description, and the meshes of blades,
// spinner and back plate.
//
// The propeller frame: X is the rotation axis and the thrust points towards -X
// (the front of the propeller is at -X); Y and Z span the plane of rotation.
// The first blade extends along +Y. Geometry functions work in metres and
// radians and convert the spec's millimetres and degrees on entry.
//
// Nothing here keeps state; every function may be called from any thread.
#pragma once

#include <Eigen/Core>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "geometry3d/part_mesh.h"

namespace halvane::geometry {

// Metres per millimetre.
inline constexpr double MM = 0.001;
// Millimetres per inch.
inline constexpr double INCH_MM = 25.4;

inline constexpr Rgb BLADE_COLOR{0.3, 0.32, 0.36};
inline constexpr Rgb SPINNER_COLOR{0.85, 0.32, 0.22};
inline constexpr Rgb BACKPLATE_COLOR{0.55, 0.57, 0.62};

// A radial distribution of chord and blade angle made by a design method, in
// SI units. The three arrays are non-empty, equally long, r_m ascending.
struct BladeDesign {
    Eigen::VectorXd r_m;       // station radii, m (first = root, last = tip)
    Eigen::VectorXd chord_m;   // chords, m
    Eigen::VectorXd beta_rad;  // blade angles from the plane of rotation, rad
    std::string name = "Larrabee";

    double radius_m() const;       // last radius (tip)
    double root_radius_m() const;  // first radius (root)
    // Piecewise-linear over r_m, the end values outside it.
    double chord_at(double r) const;
    Eigen::VectorXd chord_at(const Eigen::Ref<const Eigen::VectorXd>& r) const;
    double beta_at(double r) const;
    Eigen::VectorXd beta_at(const Eigen::Ref<const Eigen::VectorXd>& r) const;
};

// One row of the blade station table. The angle is the blade angle without
// the spec's pitch_offset_deg, which is added wherever the table is read into
// a blade. airfoil_id 0: the propeller's own airfoil applies from this row.
struct BladeRow {
    double rr = 0.0;         // radius / tip radius
    double chord_mm = 0.0;   // chord, mm
    double angle_deg = 0.0;  // blade angle from the plane of rotation, degrees
    int airfoil_id = 0;      // catalogue airfoil from this row outwards

    bool operator==(const BladeRow&) const = default;
};
using BladeTable = std::vector<BladeRow>;

// The propeller the user edits. A default-constructed spec is the default
// 10 x 5 inch two-blade propeller; set the fields that differ after
// constructing it (designated initializers work too, but -Wextra asks for
// every field). The field order is the order in which the stores persist a
// spec.
struct PropellerSpec {
    int n_blades = 2;
    double diameter_mm = 254.0;
    double pitch_mm = 127.0;
    double hub_radius_mm = 15.0;
    double spinner_len_mm = 48.0;
    double backplate_len_mm = 12.0;
    double root_chord_mm = 15.0;
    double max_chord_mm = 26.0;
    double tip_chord_mm = 10.0;
    double thickness_root = 0.16;
    double thickness_tip = 0.07;
    double camber_root = 0.05;
    double camber_tip = 0.022;
    int airfoil_id = 0;
    std::string airfoil_name;
    bool airfoil_scale = true;
    std::string blade_json;  // station table as JSON text, empty: no table
    double airfoil_blend_rr = 0.04;
    std::optional<BladeDesign> design;
    double rake_deg = 2.0;
    double skew_deg = 12.0;
    double pitch_offset_deg = 0.0;

    double radius_mm() const;
    // pitch / diameter, 0.0 for a zero diameter.
    double pitch_diameter_ratio() const;
    // "10.0x5.0 (2枚)", with " [<design name>]" or " [多段ブレード]".
    std::string label() const;

    // The validated station table read afresh from blade_json: ascending in
    // r/R, the last row at r/R 1.0; empty when fewer than two rows are usable.
    // Never fails.
    BladeTable blade_table() const;
    // Stores the rows (rounded, sorted, last r/R set to 1.0) in blade_json and
    // sets the root, maximum and tip chords from them. Fewer than two rows
    // remove the table and leave the chords alone. Throws InvalidValue for a
    // non-finite value, changing nothing.
    void set_blade_table(const BladeTable& rows);
    // The same from loosely typed rows: a JSON array (or null) of arrays of
    // three or more numbers or numeric texts. Throws InvalidValue for a row
    // of another shape or an item that is not a number, changing nothing.
    void set_blade_table(const Json& rows);

    // The blade root as a radius ratio, 0.0 to 0.95.
    double blade_root_rr() const;
};

PropellerSpec default_propeller_spec();

// ---------------------------------------------------------------- sections

// An airfoil section loop, 2 * n_pts rows of (u, v): u along the chord from 0
// at the leading edge to the chord at the trailing edge, v across it,
// positive on the cambered side. Rows 0 .. n_pts-1 are the upper surface from
// the leading to the trailing edge, the rest the lower surface back to the
// leading edge, both on the same cosine-spaced chord stations.
using SectionLoop = Eigen::MatrixX2d;

// Half-thickness / chord of the four-digit-series polynomial with the open
// trailing edge, for chord fraction x and thickness ratio t.
double naca_thickness(double x, double t = 0.1);
Eigen::VectorXd naca_thickness(const Eigen::Ref<const Eigen::VectorXd>& x, double t = 0.1);

// The built-in section, in the unit of chord.
SectionLoop airfoil_section(double chord, int n_pts = 20, double thickness = 0.1, double camber = 0.03);

// The airfoil choice of a section: a catalogue id (0: built-in) and whether a
// catalogue section is scaled to the requested thickness and camber.
struct AirfoilRef {
    int airfoil_id = 0;
    bool airfoil_scale = true;

    AirfoilRef() = default;
    explicit AirfoilRef(int id, bool scale = true) : airfoil_id(id), airfoil_scale(scale) {}
    explicit AirfoilRef(const PropellerSpec& spec)
        : airfoil_id(spec.airfoil_id), airfoil_scale(spec.airfoil_scale) {}
};

// The referenced catalogue airfoil's section, or the built-in one when the id
// is 0 or the catalogue has no such airfoil.
SectionLoop section_for(const AirfoilRef& ref, double chord, int n_pts = 20, double thickness = 0.1,
                        double camber = 0.03);

// section_at(x = r/R, chord, n_pts, thickness, camber): the section at a radius
// ratio, with the airfoils of the station table blended at their stations.
using SectionFunction = std::function<SectionLoop(double x, double chord, int n_pts, double thickness,
                                                  double camber)>;
// Where a section function takes its sections from: section_for, or any
// function of the same form.
using SectionSource = std::function<SectionLoop(const AirfoilRef& ref, double chord, int n_pts, double thickness,
                                                double camber)>;
// Captures the spec's table, blend width, scale flag and airfoil as they are
// now; make a new one after the spec changes.
SectionFunction blade_section_at(const PropellerSpec& spec);
SectionFunction blade_section_at(const PropellerSpec& spec, SectionSource source);

// ------------------------------------------------------ spanwise distributions

// The parametric planform at x (0 = blade root, 1 = tip), in the unit of the
// chords.
double chord_distribution(double x, double root_chord, double max_chord, double tip_chord);
Eigen::VectorXd chord_distribution(const Eigen::Ref<const Eigen::VectorXd>& x, double root_chord,
                                   double max_chord, double tip_chord);

// atan(pitch / (2 pi r)) + offset, clipped to +-max_deg; radians.
double pitch_angle(double radius_m, double pitch_m, double offset_deg = 0.0, double max_deg = 80.0);
Eigen::VectorXd pitch_angle(const Eigen::Ref<const Eigen::VectorXd>& radius_m, double pitch_m,
                            double offset_deg = 0.0, double max_deg = 80.0);

// Radius of the blade root, m: 0.9 of the design's first radius, else 0.8 of
// the hub radius; at least 0.1 mm, but never past 0.9 of the tip radius.
double blade_root_radius_m(const PropellerSpec& spec);

// The blades turn from +Y towards +Z (the view's spin). The unit vector from
// the leading to the trailing edge of a section at blade angle beta: the
// leading edge runs first (+Z) and stands upstream (-X) of the trailing edge.
Eigen::Vector3d chord_direction(double beta_rad);
// The skew turn about X of the section at blade parameter s (0 = root,
// 1 = tip), radians: skew_deg s^2 against the rotation, so a positive skew
// sweeps the tip back (towards -Z).
double skew_turn(const PropellerSpec& spec, double s);

struct BladeStation {
    double r = 0.0;      // m
    double chord = 0.0;  // m
    double beta = 0.0;   // rad
};
struct BladeStations {
    Eigen::VectorXd r;      // m
    Eigen::VectorXd chord;  // m
    Eigen::VectorXd beta;   // rad
};

// Radius, chord and blade angle at blade parameters s (0 = root, 1 = tip),
// from the design, else the table, else the parametric blade.
BladeStations blade_stations(const PropellerSpec& spec, const Eigen::Ref<const Eigen::VectorXd>& s);
BladeStation blade_stations(const PropellerSpec& spec, double s);

// ------------------------------------------------------------------ meshes

// One blade along +Y: n_span sections (at least 3) of 2 * n_chord points, and
// a vertex inside each end section; caps of 2 * n_chord triangles close the
// root and the tip.
Mesh build_blade(const PropellerSpec& spec, int n_span = 34, int n_chord = 18);
// The mesh turned about X by angle_deg (+Y towards +Z); a new mesh.
Mesh rotate_about_x(const Mesh& mesh, double angle_deg);
// A body of revolution about X through rings at xs (front to back) with the
// given radii, n_seg points per ring; caps close the ends. Faces outward.
Mesh build_revolution(const Eigen::Ref<const Eigen::VectorXd>& xs, const Eigen::Ref<const Eigen::VectorXd>& radii,
                      int n_seg = 28, bool cap_front = true, bool cap_back = true);
// The nose cone from x = -spinner length to the plane of rotation (back open).
Mesh build_spinner(const PropellerSpec& spec, int n_seg = 28, int n_len = 18);
// The back plate and shaft boss behind the plane of rotation (front open).
Mesh build_backplate(const PropellerSpec& spec, int n_seg = 28);
// "blade_1" .. "blade_n", "spinner", "backplate".
PartMeshMap build_propeller(const PropellerSpec& spec, int n_span = 34, int n_chord = 18);
PartMeshMap build_propeller(int n_span = 34, int n_chord = 18);  // the default propeller
// "blade_1" .. "blade_n", n = max(n_blades, 1).
std::vector<std::string> blade_part_names(const PropellerSpec& spec);
// Blade tip speed in m/s at the given revolutions per minute.
double tip_speed_mps(const PropellerSpec& spec, double rpm);
// The speed of sound of the standard atmosphere at sea level, m/s.
inline constexpr double SPEED_OF_SOUND_MPS = 340.3;
// Why a blade of tip radius radius_m at rpm in a flight speed of velocity_ms
// lies past the theories of the propeller analyses, which take the air as
// incompressible: the tip's speed through the air, sqrt((Omega R)^2 + V^2),
// reaches the speed of sound. The text names that speed and its Mach number.
// Nothing below it, or for a value that is not finite (left to the callers'
// own checks).
std::optional<std::string> tip_past_sound(double radius_m, double rpm, double velocity_ms);
// The same for a rotor in edgewise forward flight, its disc moving through
// the air at forward_speed_ms in its own plane: the advancing blade's tip
// (azimuth 90 deg) meets the air at Omega R + V, the flight speed adding to
// the turning speed. The text is that of tip_past_sound.
std::optional<std::string> advancing_tip_past_sound(double radius_m, double rpm, double forward_speed_ms);
inline constexpr const char* TIP_PAST_SOUND =
    ")が音速に達しています。空気を非圧縮として扱うこの計算では、答えが意味を持ちません。"
    "回転数か直径を小さくしてください。";

// ----------------------------------------------------------- blade transfer

// Attaches the design and fits diameter, hub, spinner, back plate, chords and
// nominal pitch (at pitch_ref_xi of the tip radius) to it; a station table
// keeps its stations and airfoils and takes the design's chords and angles.
PropellerSpec& apply_blade_design(PropellerSpec& spec, const Eigen::Ref<const Eigen::VectorXd>& r_m,
                                  const Eigen::Ref<const Eigen::VectorXd>& chord_m,
                                  const Eigen::Ref<const Eigen::VectorXd>& beta_rad,
                                  const std::string& name = "Larrabee", double pitch_ref_xi = 0.75);
// Detaches the design; the dimensions it set stay.
PropellerSpec& clear_blade_design(PropellerSpec& spec);
// Why the attached design is no propeller blade: its blade angle at
// pitch_ref_xi of its tip radius (where apply_blade_design takes the nominal
// pitch) is 90 deg or more, so its chord stands past the axis and the pitch
// is negative or past any length. The text names that radius and angle
// before BLADE_PAST_THE_AXIS. Nothing without a design or below 90 deg;
// angles past 90 deg further in, where the flow is nearly axial, are the
// design's and pass.
std::optional<std::string> design_past_the_axis(const PropellerSpec& spec, double pitch_ref_xi = 0.75);
inline constexpr const char* BLADE_PAST_THE_AXIS =
    "° になり、90° 以上です(翼弦が回転軸を越えて倒れ、公称ピッチが負になります)。\n"
    "  前進率(機速 ÷ 翼端速度)を下げるか、翼断面の迎角を小さくしてください。";
// The same finding for a propeller taken in from a store or a file, whose
// data is kept as stored: one line naming the radius and the angle before
// STORED_BLADE_PAST_THE_AXIS, for the status line of the load. Nothing when
// design_past_the_axis finds nothing.
std::optional<std::string> stored_design_past_the_axis(const PropellerSpec& spec, double pitch_ref_xi = 0.75);
inline constexpr const char* STORED_BLADE_PAST_THE_AXIS =
    "° と 90° 以上です(翼弦が回転軸を越えて倒れ、公称ピッチが負です)。保存されたとおりに読み込みました。"
    "設計をやり直すか、設計データを外してピッチを決め直してください。";
// Fills an empty station table from the blade as it is now (n rows, at
// least 2); returns the table.
BladeTable seed_blade_table(PropellerSpec& spec, int n = 5);
// Turns the attached design into a table of n rows, keeping the airfoils of
// the old table by nearest station, and detaches it; returns the table.
BladeTable absorb_design(PropellerSpec& spec, int n = 7);

}  // namespace halvane::geometry
