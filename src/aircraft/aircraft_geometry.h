// The airframe mesh builder: the wing loft and its sections, the fuselage
// outlines and ring lofts, the fuselage, tail boom and canopy, the tails, the
// nose propeller and primitive solids, the hang glider, the assembly of the
// part mesh map, the seam lines where solids meet, and the wing station
// queries.
//
// Every mesh is in metres in the analysis frame (X span, right wing +X; Y up;
// Z aft, nose at -Z). A builder returns the mesh (vertices, quads, tris); the
// assembly adds names and colours. The builders keep no state and may run on
// any thread, each on its own airframe.
//
// Face winding: every part the assembly stores faces outward (right-hand rule
// over the index order), the closed ones enclosing a positive signed volume.
// The ring lofts and the ellipsoid below are primitives whose winding follows
// their input as documented; the part builders orient their results.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "geometry3d/part_mesh.h"
#include "propeller/geometry.h"

namespace halvane::aircraft {

using geometry::AirfoilRef;
using geometry::SectionFunction;
using geometry::SectionLoop;
using geometry::SectionSource;
using Eigen::Vector3d;

// --------------------------------------------------- wing sections

// Height that one- or two-stage dihedral adds at distance d from the root.
// Without an outer angle, or with break_frac >= 1, one stage.
double dihedral_rise(double d, double half_span, double dihedral_deg, std::optional<double> outer_deg = std::nullopt,
                     double break_frac = 1.0);

// The dihedral (degrees) of the wing panel at semispan ratio s (0 root, 1
// tip): the inner angle up to and including the break, the outer one beyond
// it; the inner angle everywhere when the break lies at or beyond the tip.
// The angle whose tangent is the slope of dihedral_rise there.
double dihedral_at(const AircraftSpec& spec, double s);

// The airfoil of the wing as a whole and of the tails.
AirfoilRef wing_airfoil(const AircraftSpec& spec);
AirfoilRef tail_airfoil(const AircraftSpec& spec);

// The wing's section provider: one airfoil per planform panel, blended
// linearly over airfoil_blend_m just outboard of every break where the airfoil
// changes. It takes the stations, the half span, the blend width and the
// airfoil fields as they are when it is made. Sections come from section_for,
// or from the given source.
SectionFunction wing_section_at(const AircraftSpec& spec);
SectionFunction wing_section_at(const AircraftSpec& spec, SectionSource source);

// Outer ends of the blending bands, one per inner break point that begins a
// panel of some width; empty without blending.
std::vector<double> blend_edges(const AircraftSpec& spec);

// --------------------------------------------------------- wing loft

struct LoftOptions {
    double side = 1.0;      // +1 right half, -1 left half (mirrored, reversed faces)
    bool vertical = false;  // span along +Y, thickness along X (fin)
    int n_span = 14;
    int n_chord = 16;  // points per surface; rings have 2 * n_chord points
    // Stations (1 − cos(πk/(n_span − 1)))/2, close together at the root and
    // the tip, instead of even ones; a station that would lie closer to a
    // required station than a third of its own spacing gives way to it.
    bool cosine_span = false;
    // With cosine_span: the root, then the cosine-spaced stations from this
    // semispan ratio to the tip (the side of a body the surface passes
    // through, whose inside then is one strip); 0 spaces the whole span.
    double cosine_start = 0.0;
    std::optional<double> dihedral_outer_deg;
    double dihedral_break = 1.0;
    std::optional<AirfoilRef> airfoil;       // one airfoil for every section
    std::function<double(double)> chord_at;  // chord at a semispan ratio
    std::vector<double> chord_breaks;        // ratios where a station must lie
    // Ratios inside the span where the chord steps, each with the chord just
    // outboard of it: the station there takes two rings, the first of the
    // chord_at chord and the second of this one, joined by the step's face.
    std::vector<std::pair<double, double>> chord_steps;
    SectionFunction section_at;              // section provider
    std::vector<double> blend_edges;         // further ratios where a station must lie
    // Close the root with a cap like the tip (a surface whose root meets no
    // mirror half, such as the fin).
    bool cap_root = false;
};

// Lofts sections along a span into one surface: rings in station order, then
// the tip-cap centre (and the root-cap centre with cap_root); quads between
// neighbouring rings, then a cap of one triangle per ring point over the tip
// (and over the root with cap_root); otherwise the root stays open, to be
// closed by the mirror half. A cap is the strip between the upper and lower
// points of each chord station, two triangles each, the middle one a fan of
// four about the centre vertex, its points' mean, so that it covers its
// section once however thin and cambered; a ring of an odd count is capped by
// a fan from its mean.
// A right half faces outward; a left half is its mirror image with every face
// reversed (outward too); a vertical surface takes the right half's index
// order, which faces into it.
Mesh loft_surface(double half_span, double root_chord, double tip_chord, double dihedral_deg, double sweep_deg,
                  double twist_deg, double thickness, double camber, const Vector3d& origin,
                  const LoftOptions& options = {});

// The resolution of a lifting surface's loft: points per surface along the
// chord (the sections space them by the cosine rule, close at both edges) and
// cosine-spaced stations along the span. Without one, each surface keeps the
// fixed loft of the display and the exports.
struct LoftResolution {
    int n_chord = 16;
    int n_span = 18;
    double cosine_start = 0.0;     // see LoftOptions
    std::vector<double> stations;  // further ratios where a station must lie
};

// The root quarter-chord point of the wing.
Vector3d wing_origin(const AircraftSpec& spec);
// Ratios inside the span where the planform's chord steps (a break point
// repeated with another chord), each with the chord just outboard of it.
std::vector<std::pair<double, double>> chord_steps(const AircraftSpec& spec);
// One wing half: side 1.0 right, -1.0 left (the mirror image).
Mesh build_wing(const AircraftSpec& spec, double side = 1.0,
                const std::optional<LoftResolution>& resolution = std::nullopt);
// The same wing half on the airframe's tables read once.
Mesh build_wing(const AircraftSpec& spec, const AirframeTables& tables, double side = 1.0,
                const std::optional<LoftResolution>& resolution = std::nullopt);

// ---------------------------------------------- fuselage outlines

// The least fuselage_radius_m an airframe takes, a millimetre. The default
// body's nose section is a tenth of the radius, and the loft needs a
// perimeter above 1e-12 m (resample_closed): a radius of 1e-12 m or a
// denormal built no body at all. The section table stores its points to
// 10 µm, so a body far below a millimetre would be sections of rounding
// only; the editors never offer less than 5 cm.
inline constexpr double LEAST_FUSELAGE_RADIUS_M = 0.001;

// The least span_m and root_chord_m an airframe takes, a millimetre, below
// any model that flies. Far below it the lattices and the lifting lines fail:
// a span of 1e-300 m leaves the lattice no panel normal, a denormal one no
// ascending stations, and a root chord of 1e-300 m puts a control point of
// the local circulation method on its kernel's singularity.
inline constexpr double LEAST_WING_SIZE_M = 0.001;

// Default fuselage radius at station t (0 nose, 1 tail end).
double fuselage_radius_at(const AircraftSpec& spec, double t);
// The closed default outline: n + 1 points, the last repeating the first,
// counter-clockwise from +X (a circle, or a square on a square boom: for an
// even n of six or more through its corners, its own mirror image across
// x = 0).
Eigen::MatrixX2d default_fuselage_outline(const AircraftSpec& spec, double t, int n = FUSELAGE_SEG);
// The largest coordinate of a section outline, in metres.
inline constexpr double MAX_OUTLINE_COORDINATE_M = 1000.0;
// Reads "x, y" lines into a closed outline (the last point made equal to the
// first). Throws OutlineError with the message for the user, also for a
// coordinate beyond MAX_OUTLINE_COORDINATE_M.
Eigen::MatrixX2d parse_outline(std::string_view text);
// Whether the ring the body lofts from the outline (section_ring of
// FUSELAGE_SEG points) crosses itself or touches itself, a figure eight that
// would turn one lobe of the body inside out. False for an outline that gives
// no ring (the body lofts the default one there) and for one whose ring lies
// along a line (a widthless pointed end). parse_outline refuses such typed
// outlines; AircraftSpec::fuselage_stations leaves such stored ones out.
bool outline_crosses_itself(const Eigen::MatrixX2d& outline);
// One "x, y" line per point, fixed-point with `decimals` digits.
std::string format_outline(const Eigen::MatrixX2d& points, int decimals = 4);
// n points equally spaced by arc length around the closed polygon, starting
// at its first point, without a closing repeat (a repeated last point of the
// input is dropped first). Throws OutlineError "点が足りません" for fewer than
// three points and "大きさがありません" for no perimeter; n = 0 gives no point.
Eigen::MatrixX2d resample_closed(const Eigen::MatrixX2d& points, int n = FUSELAGE_SEG);
// The ring of n points the body lofts from a section outline: resample_closed
// from its first point, except that an outline that is its own mirror image
// across x = 0 gets its points half a step either side of that plane (as the
// default circles' lie, point j the image of point c - j with c odd), started
// nearest its first point. Throws as resample_closed.
Eigen::MatrixX2d section_ring(const Eigen::MatrixX2d& outline, int n = FUSELAGE_SEG);

// --------------------------------------------------------- ring lofts

// Joins R rings of n points (ring k in the plane z = zs[k]) with quads and
// closes both ends with n triangles each, the first end's then the last's:
// vertices R n and R n + 1 are their centres. An end is a fan to the ring's
// mean where that point sees the whole ring, otherwise cap_body_end's cover
// of a concave ring, so that it covers the ring once, every triangle facing
// the same way. Counter-clockwise rings with ascending z give faces pointing
// into the body. Throws InvalidValue when there is no ring, zs and rings
// differ in length or the rings differ in point count.
Mesh loft_rings(const std::vector<double>& zs, const std::vector<Eigen::MatrixX2d>& rings);
// Body of revolution about the line parallel to Z through center, rings
// squashed vertically by y_scale; layout and winding as loft_rings.
Mesh revolution_z(const std::vector<double>& zs, const std::vector<double>& radii, int n_seg = 20,
                  double y_scale = 1.0, const Eigen::Vector2d& center = Eigen::Vector2d::Zero());

// Turns every face the other way round: a quad keeps its first corner
// ((a, b, c, d) -> (a, d, c, b)), so it is still split along the same
// diagonal; a triangle keeps its last ((a, b, c) -> (b, a, c)), a fan's
// centre, which the panel export repeats to make it a quadrilateral (with the
// first kept, one half of a cap repeated a rim point and its mirror image the
// centre, and the panel methods met side force at no sideslip).
void reverse_faces(Mesh& mesh);
// Volume enclosed by the faces (quads split along their first diagonal):
// positive when a closed surface faces outward.
double signed_volume(const Mesh& mesh);
// Reverses the faces of a closed surface whose signed volume is negative.
void orient_outward(Mesh& mesh);

// ------------------------------------------- fuselage, boom, canopy

// The fuselage body lofted through the section table, or the default body
// (only the pod in front of the boom for a pod-and-boom airframe). Faces
// outward. Each ring of the table runs the same way round as the one before
// it and starts where it matches that one best, whatever the sense and the
// first point of its outline, so that the skin between them never twists.
Mesh build_fuselage(const AircraftSpec& spec);
// The same body on the airframe's tables read once.
Mesh build_fuselage(const AircraftSpec& spec, const AirframeTables& tables);
// Makes sure the airframe has a section table: an existing one is returned
// unchanged; otherwise default outlines are stored at FUSELAGE_T (or n equal
// steps) up to the pod end and read back. The rows of a table with fewer than
// two usable sections are all kept after them as stored: a lone usable
// section stands in place of the default one at its station, and the rows
// the body leaves out stay to be mended. Stored text that is no table at
// all (table_text_readable false: cut short, a JSON object, a number) is
// left as it is: the default sections are returned as they would be stored,
// and the first edit of the fuselage stores its table in place of the text
// (the stores say the damage when the airframe loads, and the windows that
// call this say it too, fuselage_table_problems).
std::vector<FuselageSection> seed_fuselage_stations(AircraftSpec& spec, std::optional<int> n = std::nullopt);
// What seed_fuselage_stations returns, the airframe left as it is.
std::vector<FuselageSection> seeded_fuselage_stations(const AircraftSpec& spec, std::optional<int> n = std::nullopt);
// Appends to the airframe's fuselage table, as they are stored and in their
// order, the rows of `before` (the fuselage_json it held) that the body leaves
// out: a row that is no section, a section that crosses itself (each said by
// fuselage_left_out_problems). A table written afresh from the sections the
// body uses (an edit in the side view, the faired sections applied) so loses
// none of the user's rows; those stay to be mended. Nothing is added when `before` is no
// table (table_text_readable false) or holds no such row. Check the written
// sections before the call: afterwards the table's crossing sections include
// the kept ones.
void keep_left_out_fuselage_rows(AircraftSpec& spec, const std::string& before);

struct BoomAxis {
    double z_front = 0.0;
    double z_rear = 0.0;
    double y = 0.0;
};
BoomAxis boom_axis(const AircraftSpec& spec);
// The slightly tapered tail boom from mid root chord to the tail end. Faces outward.
Mesh build_tail_boom(const AircraftSpec& spec, int n_seg = FUSELAGE_SEG);
// The flattened dome on the fuselage top behind the nose. Faces outward.
Mesh build_canopy(const AircraftSpec& spec);

// -------------------------------------------------------------- tails

// The straight-tapered planform a tail surface is lofted on and where it
// stands: its span (the horizontal tail's over both halves, the fin's
// height), its chords at the root and at the tip, the sweep of its
// quarter-chord line and its dihedral, and its root quarter-chord point.
struct TailPlanform {
    double span_m = 0.0;
    double root_chord_m = 0.0;
    double tip_chord_m = 0.0;
    double sweep_deg = 0.0;     // of the quarter-chord line, tip aft
    double dihedral_deg = 0.0;  // tip up (horizontal surfaces)
    Vector3d root_quarter_chord = Vector3d::Zero();

    // The chord at a fraction of the span from the root (0 root, 1 tip).
    double chord_at(double fraction) const { return root_chord_m + (tip_chord_m - root_chord_m) * fraction; }
    double mean_chord_m() const { return 0.5 * (root_chord_m + tip_chord_m); }
    double area_m2() const { return mean_chord_m() * span_m; }
    // The fraction of one side's span from the root at which the area of
    // that side has its centroid: (root + 2 tip) / (3 (root + tip)) for the
    // straight taper, a half for a planform without chord.
    double area_centroid_fraction() const {
        const double sum = root_chord_m + tip_chord_m;
        return sum > 0.0 ? (root_chord_m + 2.0 * tip_chord_m) / (3.0 * sum) : 0.5;
    }
};

// The horizontal tail build_h_tail lofts: tail_span_m, tail_chord_m at the
// root, 0.72 of it at the tips, the quarter-chord line swept 6° and 2° of
// dihedral; the root quarter chord 0.6 root chords ahead of the fuselage's
// tail end, a quarter of fuselage_radius_m above the spine there.
TailPlanform h_tail_planform(const AircraftSpec& spec);
// The fin build_fin lofts: fin_height_m, fin_chord_m at the root, 0.55 of it
// at the tip, the quarter-chord line swept 22°; the root quarter chord 0.7
// root chords ahead of the fuselage's tail end, a quarter of fuselage_radius_m
// above the spine there.
TailPlanform fin_planform(const AircraftSpec& spec);

// One horizontal tail half (side 1.0 right, -1.0 left).
Mesh build_h_tail(const AircraftSpec& spec, double side = 1.0,
                  const std::optional<LoftResolution>& resolution = std::nullopt);
// The fin, its faces pointing out of it.
Mesh build_fin(const AircraftSpec& spec, const std::optional<LoftResolution>& resolution = std::nullopt);

// ------------------------------------- nose propeller, primitives

// The propeller's part mesh map scaled to diameter_m, its axis turned onto
// the airframe's Z axis (thrust toward -Z) and its plane of rotation moved to
// z = nose_z; names are prefix + the propeller's part names. No description:
// the default propeller.
PartMeshMap propeller_parts(const geometry::PropellerSpec* prop_spec = nullptr, double diameter_m = 3.0,
                            double nose_z = -3.6, const std::string& prefix = "prop_");
// A capped tube between two points, facing outward; empty for coincident points.
Mesh tube_between(const Vector3d& start, const Vector3d& end, double radius = 0.025, int n_seg = 10);
// An ellipsoid of latitude rows from the lower to the upper pole (along Y);
// quads only, facing inward.
Mesh ellipsoid(const Vector3d& center, const Vector3d& radii, int n_lat = 8, int n_lon = 12);

// --------------------------------------------------------- hang glider

inline constexpr Rgb SAIL_COLOR_ODD{1.0, 0.52, 0.05};   // strips 1, 3, 5, ...
inline constexpr Rgb SAIL_COLOR_EVEN{1.0, 0.84, 0.08};  // strips 2, 4, 6, ...
inline constexpr Rgb FRAME_COLOR{0.62, 0.68, 0.72};
inline constexpr Rgb WIRE_COLOR{0.22, 0.25, 0.28};

// The sail's leading edge at semispan ratio s (negative on the left) for a
// section of `chord` metres there: 2.2 m ahead of the origin at the root and
// set back so that the quarter-chord line runs aft with the sweep, the sail
// 0.23 m up at the root and 0.035 m lower per metre of span.
Vector3d hang_sail_leading_edge(const AircraftSpec& spec, double s, double chord);
// A sail strip between semispan ratios s0 and s1: a thin prism of 8 vertices
// facing outward on both sides. Its end at s0 stays open, since the next
// strip inboard (or the mirror strip at the centre) continues the sail
// there; its end at s1 is closed only at the sail's tip (`tip`). The strips
// of a sail so form one closed surface without walls inside it.
Mesh hang_sail_strip(const AircraftSpec& spec, double s0, double s1, double side, bool tip,
                     double thickness = 0.035);
// Sail strips, frame tubes, wires and the hanging pilot ("pilot_body").
PartMeshMap build_hang_glider(const AircraftSpec& spec);

// ------------------------------------------------------------ assembly

// The part mesh map of the airframe: the hang glider's, or wings, fuselage,
// tail boom, canopy, tails, fin and the nose propeller's parts, in this order.
PartMeshMap build_aircraft(const AircraftSpec& spec, const geometry::PropellerSpec* prop_spec = nullptr);
// The names that begin with "prop_", in map order.
std::vector<std::string> propeller_part_names(const PartMeshMap& parts);

// ----------------------------------------------------- seam lines

// One seam: a kind ("wing_fuselage", "canopy_fuselage", "tail_boom_fuselage",
// "horizontal_vertical_tail", "horizontal_tail_boom", "vertical_tail_boom" or
// "dihedral_break") and the points of one line strip (two for a seam
// segment, a closed ring for a dihedral break).
struct SeamLine {
    std::string kind;
    Eigen::Matrix<double, Eigen::Dynamic, 3> points;
};
using Segment = std::array<Vector3d, 2>;
using Triangle = std::array<Vector3d, 3>;

struct SeamHit {
    Segment segment;
    Vector3d normal;  // unit normal of the second triangle
};

// Seams where the solids meet and the dihedral break rings. Without parts,
// the wings and fuselage are built from the airframe and only the wing-root
// seams and the break rings come out. Empty for a hang glider.
std::vector<SeamLine> aircraft_solid_seam_lines(const AircraftSpec& spec, const PartMeshMap* parts = nullptr);
std::vector<Segment> wing_fuselage_intersection(const AircraftSpec& spec, const Mesh& wing, const Mesh& fuselage);
// Segments where two parts cross, each moved line_offset off the second
// part, away from outward_center (the mean of its vertices when absent).
std::vector<Segment> mesh_intersection_segments(const Mesh& first, const Mesh& second, double scale,
                                                const std::optional<Vector3d>& outward_center = std::nullopt);
std::optional<SeamHit> triangle_intersection_segment(const Triangle& first, const Triangle& second,
                                                     double tolerance);
bool point_in_triangle(const Vector3d& point, const Triangle& triangle, double tolerance);
// The faces as triangles, quads split into (a, b, c) and (a, c, d), then the
// part's own triangles.
std::vector<Triangle> part_triangles(const Mesh& part);

// ----------------------------------------------- wing station queries

// The closed 3-D outline of the wing section at semispan ratio s: 2 * n_chord
// + 1 rows, the last repeating the first; lifted surface_offset off the skin.
Eigen::Matrix<double, Eigen::Dynamic, 3> wing_section_ring(const AircraftSpec& spec, double s, double side = 1.0,
                                                           int n_chord = 24, double surface_offset = 0.0);
// The same outline on the airframe's tables read once.
Eigen::Matrix<double, Eigen::Dynamic, 3> wing_section_ring(const AircraftSpec& spec, const AirframeTables& tables,
                                                           double s, double side = 1.0, int n_chord = 24,
                                                           double surface_offset = 0.0);

struct StationPoint {
    Vector3d point;
    Vector3d normal;
};
// A point on the untwisted local chord at chord_fraction and the unit normal
// of the local dihedral panel.
StationPoint wing_station_point(const AircraftSpec& spec, double s, double side = 1.0, double chord_fraction = 0.25);

// The same points for many stations of one airframe: the stored tables that
// place them (the fuselage under the wing's root, the planform) are read once,
// where each wing_station_point reads them afresh. Holds a reference to spec.
class WingStations {
public:
    explicit WingStations(const AircraftSpec& spec);
    StationPoint point(double s, double side = 1.0, double chord_fraction = 0.25) const;

private:
    const AircraftSpec& _spec;
    AirframeTables _tables;
    Vector3d _origin;
};

}  // namespace halvane::aircraft
