// The aircraft adapter of the SUSCAP panel method: the selected parts and
// faces of the airframe's part mesh map become a solver model in the solver
// frame (x downstream, y span, z up) with straight initial wakes behind the
// main wing, the horizontal tail and the fin; `analyze` solves one flight
// condition. A modelling point (X span, Y up, Z aft) becomes (Z, X, Y).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "aircraft/panel_export.h"
#include "geometry3d/part_mesh.h"
#include "panel/suscap_solver.h"

namespace halvane::panel_method {

using suscap::Index;
using suscap::IndexArray;
using suscap::Model;
using suscap::Points;
using suscap::Wake;

// The lifting parts, in this order.
inline const std::vector<std::string>& lifting_parts() {
    static const std::vector<std::string> names{"wing_right", "wing_left", "tail_right", "tail_left", "fin"};
    return names;
}

// The resolution of the panel loft of the lifting parts: points per surface
// along the chord (cosine-spaced, close at both edges) and panels along one
// wing half (cosine-spaced, close at the root and the tip). The tail halves
// and the fin get panels of about the wing's spanwise width, at least four
// (the tails) and eight (the fin).
struct PanelLoft {
    int chord_points = 32;
    int span_panels = 17;
};

// The loft the panel tabs start from: converged in the lift of the default
// glider to about 1 % (48 points along the chord add 1 %, 34 panels along the
// span change it by less than 1 %) at about 3,300 panels with every part.
PanelLoft default_loft();

// The finest loft the panel tabs offer: about 80,000 panels on the default
// glider with every part, which both methods solve past the dense limit with
// their products evaluated on the fly.
inline constexpr PanelLoft FINEST_LOFT{168, 90};

// A copy of the part mesh map whose wing halves, tail halves and fin (those
// present) are lofted again from the airframe at `loft`, each keeping its
// colour and place in the map; the tail boom, with tails, lofted again finer
// round and along where the tails sit on it; the fin with a station where
// the main wing's straight wake crosses it; every other part as it is. A
// hang glider's map comes back unchanged. Fails with InvalidValue for fewer than 3 points
// along the chord or 1 panel along the span. `cancel`, when given, is asked
// part by part and along each part's placing on the bodies (a fine loft takes
// tens of seconds); a true answer ends the loft with CalculationCancelled,
// which carries no text: the caller reports the stop in its own words.
PartMeshMap panel_loft(const PartMeshMap& parts, const aircraft::AircraftSpec& airframe, const PanelLoft& loft,
                       const std::function<bool()>& cancel = {});

// A cancel test asked by the blocks of one pass spread over the worker
// threads (suscap::for_row_blocks): once it says stop, the blocks left skip
// their work (skip, from any worker), and the pass then ends with
// CalculationCancelled (end_if_stopped, on the calling thread). Without a
// test nothing is skipped.
class BlockStop {
public:
    explicit BlockStop(std::function<bool()> cancel) : cancel_(std::move(cancel)) {}
    bool skip() {
        if (stopped_.load()) return true;
        if (cancel_ && cancel_()) stopped_.store(true);
        return stopped_.load();
    }
    void end_if_stopped() const;

private:
    const std::function<bool()> cancel_;
    std::atomic<bool> stopped_{false};
};

// Modelling-frame vertices as solver-frame points: columns (Z, X, Y).
Points solver_coordinates(const MeshVertices& vertices);

struct PartSwitches {
    bool include_body = true;
    bool include_tail = true;
    bool include_canopy = false;
    bool include_fin = false;
};

// The parts that take part: never "prop_…" or "pilot_…"; "fuselage" with
// the body, "canopy" with the canopy, "fin" with tail and fin, "tail_…"
// with the tail; everything else always.
aircraft::PartPredicate part_filter(bool include_body, bool include_tail, bool include_canopy, bool include_fin);

// Leaves out the caps (triangles) of the lifting parts and the blunt
// trailing-edge base quad of every strip of them.
aircraft::FacePredicate aerodynamic_face_filter(const PartMeshMap& parts);

// Source triple (part, face kind, index) → row of the merged surface.
using FaceKey = std::tuple<std::string, std::string, long long>;
using FaceLookup = std::map<FaceKey, std::int64_t>;
FaceLookup face_lookup(const aircraft::SurfacePanels& surface);

// The quadrilaterals whose centre lies inside a part other than their own
// (odd number of crossings of a fixed ray with that part's triangles). The
// panels tested are spread over the worker threads in blocks of `chunk`;
// the marks depend on neither. Fails for a chunk of zero.
// `cancel`, when given, is asked by each block (from the workers at the same
// time); a true answer ends the search with CalculationCancelled.
std::vector<bool> buried_panels(const Points& vertices, const suscap::Quads& quads, const IndexArray& patch,
                                Index chunk = 128, const std::function<bool()>& cancel = {});

// For each neighbour link (i, j) between panels of one solid (centres and
// their solids), whether the segment between the centres passes through one
// of the `walls` (quads over `vertices`, with their solids) of another solid.
// Where parts cross without a trimmed intersection (a tail through a boom, a
// wing through a fuselage), panels on either side of the crossing part share
// edges, but the surface potential jumps between them by the crossing part's
// lift: a surface-velocity stencil must not reach across. The walls include
// the crossing part's buried panels, which are where the link passes.
// `cancel` as buried_panels takes it.
std::vector<bool> links_through_other_parts(const Points& vertices, const suscap::Quads& walls,
                                            const IndexArray& wall_solid, const Points& centres,
                                            const IndexArray& solid,
                                            const std::vector<std::pair<Index, Index>>& links,
                                            const std::function<bool()>& cancel = {});

// The surface both panel methods solve: the selected faces of the selected
// parts, less every panel buried inside another solid (where parts cross, as
// the wing root in the fuselage or the tail root in the boom). A buried panel
// has no outside flow: kept, it would sit in the potential problem as a
// surface that is not there. Its source triple maps to −1 in `lookup`. The
// kept panels are trimmed where solids cross: a corner inside another solid
// moves along one of its panel's edges to where that edge enters the solid,
// so that no kept panel reaches into another (the seam stays untrimmed).
// Where the other solid parts the kept panels round such a corner (a fin and
// a tail through the centre of a boom's end cap), each side moves its own
// copy of the corner, appended after the parts' vertices. The two halves of the wing, and of the tail, are one solid: each is open at the
// root where the other closes it.
struct AnalysisSurface {
    aircraft::SurfacePanels surface;  // the kept panels
    FaceLookup lookup;                // every selected face → its row in `surface`, or −1
    long buried = 0;
    IndexArray solid;                 // solid of each kept panel
    // Every selected panel, buried or not (over the same vertices), and its solid.
    suscap::Quads selected;
    IndexArray selected_solid;
};
// `cancel` as buried_panels takes it, asked by the trimming too.
AnalysisSurface analysis_surface(const PartMeshMap& parts, const PartSwitches& switches,
                                 const std::function<bool()>& cancel = {});

// The trailing edge of one lifting part, root to tip, in the solver frame.
struct TrailingEdge {
    Points nodes;       // S+1 trailing-edge points (mid base)
    IndexArray upper;   // S upper trailing panels (surface rows, −1 where buried)
    IndexArray lower;   // S lower trailing panels
    Eigen::Index root = -1;  // the node on the plane of symmetry (joined halves), else −1
};

// Nothing when the part has no quads, a ring of fewer than 8 points or not
// a whole number of strips. Fails, naming it, when the part is missing or a
// trailing panel is not in the lookup.
std::optional<TrailingEdge> trailing_edge(const PartMeshMap& parts, const std::string& part_name,
                                          const FaceLookup& lookup);

// The trailing edges of a left and a right half joined at the root: from the
// left tip through the root (one node) to the right tip; nothing when either
// half has none.
std::optional<TrailingEdge> joined_trailing_edge(const PartMeshMap& parts, const std::string& left_name,
                                                 const std::string& right_name, const FaceLookup& lookup);

// A straight wake along +x from the trailing-edge nodes.
Wake make_wake(const Points& nodes, const IndexArray& upper, const IndexArray& lower, double length,
               long station_count, const std::string& wake_name);

// The straight wakes of a trailing edge: one for every run of strips whose
// trailing panels are both in the surface (a buried strip sheds none).
std::vector<Wake> make_wakes(const TrailingEdge& edge, double length, long station_count, const std::string& wake_name);

// Whether a joined trailing edge's sheet breaks at the root: a strip next to
// the plane of symmetry sheds no wake (buried in the fuselage it passes
// through) while strips further out do. Each half's sheet then ends at the
// body's side and its inboard strip trails its whole circulation there, as
// from a tip, where a wing and body carry their lift across: the
// human-powered preset with its fuselage has e 0.45 in both panel methods
// against 0.95 without it.
bool wake_breaks_at_root(const TrailingEdge& edge);

// The notice both panel windows show under a result whose main-wing sheet
// breaks at the root.
inline constexpr const char* WAKE_BREAKS_AT_ROOT_NOTE =
    "注意: 主翼の翼根の後縁が胴体に埋もれているため、主翼の後流が胴体の両側で途切れ、翼根から翼端のような渦が出ます。"
    "このため誘導抗力は大きく、翼幅効率は小さく出ます (解析部品の「胴体」を外すと主翼だけの値と比べられます)。";

// The wakes from the left tip across the root to the right tip; none when
// either half has no trailing edge.
std::vector<Wake> wake_from_halves(const PartMeshMap& parts, const std::string& left_name,
                                   const std::string& right_name, const FaceLookup& lookup, double length,
                                   long station_count, const std::string& wake_name);
std::vector<Wake> wake_from_part(const PartMeshMap& parts, const std::string& part_name, const FaceLookup& lookup,
                                 double length, long station_count, const std::string& wake_name);

// Refuses a horizontal tail (its halves in the map and the tail switched on)
// or a fin (in the map, tail and fin switched on) whose size on the airframe
// is not above 0: such a part lofts into panels of no area, which the surface
// leaves out, so it has no trailing edge to carry its wake. The message names
// the size, and that the part can be switched off; a map without the part (a
// hang glider) is left to the part lookup. Then check_tail_placement.
void check_tail_sizes(const PartMeshMap& parts, const aircraft::AircraftSpec& airframe, const PartSwitches& switches);

// The refusals of a tail surface that meets the main wing.
inline constexpr const char* TAIL_CROSSES_WING =
    "水平尾翼が主翼と交わるため水平尾翼をパネルモデルに入れられません "
    "(胴体長さか主翼の位置を直して尾翼を主翼から離すか、解析部品の「水平尾翼」を外すと尾翼なしで解析できます)";
inline constexpr const char* FIN_CROSSES_WING =
    "垂直尾翼が主翼と交わるため垂直尾翼をパネルモデルに入れられません "
    "(胴体長さか主翼の位置を直して尾翼を主翼から離すか、解析部品の「垂直尾翼」を外すと垂直尾翼なしで解析できます)";

// The refusal of a horizontal tail that the main wing's straight wake passes
// through (check_wake_clear_of_tail).
inline constexpr const char* WING_WAKE_THROUGH_TAIL =
    "主翼の後流が水平尾翼を通り抜けるため水平尾翼をパネルモデルに入れられません "
    "(主翼の上反角か高さを直して後流を尾翼から離すか、解析部品の「水平尾翼」を外すと尾翼なしで解析できます)";

// Refuses (WING_WAKE_THROUGH_TAIL) a horizontal tail (its panels' corners)
// whose surface the main wing's wake panels cross. The straight sheet then
// runs almost along the tail and clips its panel rows obliquely: each panel
// takes the sheet's whole potential jump on the side its centre lies, and
// the surface doublets cannot close the jump inside the tail. No resolution
// solves it: the default glider at 8° anhedral, wing and tail, gave CL 3.25
// and a pressure drag of −13 on the tabs' loft, CL 0.62 on twice its
// spanwise panels and 1.03 on four times, where a wake clear of the tail
// gives 0.59 on each; 7° and 10° went as wrong on the finer lofts (both
// panel methods solve this model alike). A sheet crossing the fin runs
// across it, the crossing lying along the fin's rows, and converges (the
// default glider's wing wake crosses its fin).
void check_wake_clear_of_tail(const suscap::Corners& tail, const suscap::Corners& wing_wake);

// The rows of the panels of the horizontal tail's halves ("tail_left",
// "tail_right") among panels of the parts `patch` (indices into
// `patch_names`), in order.
std::vector<Index> panels_of_tail(const IndexArray& patch, const std::vector<std::string>& patch_names);

// Refuses (TAIL_CROSSES_WING, FIN_CROSSES_WING) a horizontal tail (tail
// switched on) or a fin (tail and fin switched on) in the map whose surface
// meets the main wing's: a fuselage shorter than the wing's root chord, or a
// tail set forward, puts it through the wing or inside it, and the panel
// methods would solve two surfaces that cross as if each had outside flow
// all round. A surface through the fuselage or the boom (trimmed there) and
// the fin through the tail are how an airframe is built, and pass.
void check_tail_placement(const PartMeshMap& parts, const PartSwitches& switches);

// The point the moments are taken about, in the solver frame: the main
// wing's root quarter chord (wing_z_m, at the height where the wing's loft
// places it: 0.55 fuselage radii over the fuselage spine at that station,
// plus wing_y_offset_m), on the plane of symmetry.
suscap::Vec3 moment_reference(const aircraft::AircraftSpec& airframe);

// The reference chord of the pitching moment: the mean geometric chord, wing
// area over span, of any wing with both; 0.05 m at least only for a wing
// without (a span or area of zero or less). Held at 0.05 m on every wing, the
// pitching moment of a model of a mean chord below 5 cm came out that much
// too small (a 1:100 copy of the default glider at Cm −0.062 against −0.330).
double reference_chord(const aircraft::AircraftSpec& airframe);

// The length of the main wing's straight wake (the tail's and the fin's are
// 0.65 of it): three spans or five fuselage lengths, whichever is longer, so
// that a copy of an airframe at another size has the same coefficients. With
// a least length of 30 m as well, a 1:10 copy of the default glider (its
// wake 22 spans long in place of 3) had CL 0.1 %, CDi 0.2 % and Cm 0.13 %
// above full size's in both panel methods.
double wake_length(const aircraft::AircraftSpec& airframe);

struct BuiltModel {
    Model model;
    std::vector<std::string> excluded;  // the parts the part filter rejected, in map order
    long buried = 0;                    // panels left out inside another part
    bool wing_wake_breaks = false;      // wake_breaks_at_root of the main wing
};

// The solver model of the selected parts with its wakes and reference
// values. Fails with InvalidValue for a wing area of zero or less and for a
// tail or fin of no size (check_tail_sizes). `cancel` as analysis_surface
// takes it, asked also by the cuts of the stencil links through other parts
// and through the wakes (a fine model takes seconds to build).
BuiltModel build_model(const PartMeshMap& parts, const aircraft::AircraftSpec& airframe,
                       const PartSwitches& switches = {}, long wake_station_count = 8,
                       const std::function<bool()>& cancel = {});

// One flight condition.
struct PanelAnalysisSettings {
    double alpha_deg = 4.0;
    double sideslip_deg = 0.0;
    double speed = 12.0;
    double rho = 1.225;
    double mach = 0.035;
    long wake_iterations = 0;
    PartSwitches parts;
    std::string velocity_method = "gradient";
    long wake_station_count = 8;
    // The lifting parts lofted again at this resolution (panel_loft); without
    // it the parts are solved as given.
    std::optional<PanelLoft> loft = default_loft();
};

// The result of one aircraft panel analysis. It owns the solved model; its
// wakes are the solver's (relaxed) wakes in the solver frame.
struct PanelAnalysisResult {
    suscap::Result result;
    Model model;
    double pressure_lift = 0.0;
    // Lift coefficient of the wake circulation, signed (the wakes run from
    // the left tip to the right tip); NaN without a wake.
    double circulation_lift = 0.0;
    double induced_drag = 0.0;       // Trefftz plane; NaN without a wake
    double dynamic_pressure = 0.0;   // Pa
    double lift_newton = 0.0;
    double induced_drag_newton = 0.0;  // NaN without a wake
    long source_panels = 0;
    long wake_panels = 0;
    std::vector<std::string> excluded_parts;
    long buried_panels = 0;  // left out inside another part
    double alpha_deg = 0.0;  // the run's own condition
    double sideslip_deg = 0.0;
    bool wing_wake_breaks = false;  // wake_breaks_at_root of the main wing
};

// Refuses (InvalidValue "<method>の <caption> の値 … は使えません（…）") a
// flight condition that is no number or out of range: an angle of attack or
// of sideslip beyond ±90°, a speed or density at or below 0, a Mach number
// below 0 (when given).
void check_flight_condition(const std::string& method, double alpha_deg, double sideslip_deg, double speed,
                            double rho, std::optional<double> mach = std::nullopt);

// Refuses the flight condition (check_flight_condition, "パネル法") first,
// then builds the model of copies of the inputs and solves it with wake
// relaxation 0.45 and slope limit 0.5. With the parts lofted here and a fin
// in the model, every pass after a relaxation is solved on the fin lofted
// again, its station where the moved main wing sheet passes its trailing
// edge and bent to follow the sheet across it. `cancel` is asked during the loft and the model build, during the
// assembly (from its threads at the same time) and between passes (Cancelled "パネル法解析を停止しました").
PanelAnalysisResult analyze(const PartMeshMap& parts, const aircraft::AircraftSpec& airframe,
                            const PanelAnalysisSettings& settings = {}, const std::function<bool()>& cancel = {},
                            const suscap::SuscapOptions& options = {});

}  // namespace halvane::panel_method
