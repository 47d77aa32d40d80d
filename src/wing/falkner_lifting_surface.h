// Falkner's regular vortex arrangement (R&M 1910) for the spanwise and
// chordwise loading of a flat wing of any planform: spanwise strips, each
// carrying four horseshoe vortices, every influence
// coefficient from the Biot-Savart law of straight segments, and the whole
// span solved at once (no symmetry reduction). Induced drag comes from the
// trailing legs alone, on a plane far behind the wing.
//
// Solver frame: metres, x aft with x = 0 at the leading edge of the root, y
// across the span (-b at the left tip), z up. The wing and its flat wake lie
// in z = 0: dihedral is ignored. The quarter-chord line is swept by the
// airframe's sweep_deg (as the 3-D wing is built); the leading edge follows
// from it and the local chord.
//
// Chordwise, each strip is cut into four equal elements; each element's
// bound vortex lies at its own quarter and its control point at its three
// quarters (the lumped-vortex rule, which gives a flat plate the lift slope
// 2 pi and the centre of pressure at 0.25c). Each bound vortex is a
// polyline that follows its chord-fraction line across the strip, through
// the strip's centre (where its control point lies) and, in a strip that
// straddles the root, through the root: a straight segment between the edge
// chords would pass far from the control points where the chord changes fast
// (near the tips of an elliptic wing), and behind the root's control points
// of a swept wing.
//
// Strips: the classical arrangements are strips 0.1 of the semispan wide
// (layout 1, 76 vortices; layout 2, 84, with tip-correction strips at
// ±0.9625). Their wide tip strips misplace the tip vortices: on planar wings
// lift comes out 4 to 8 % high in layout 1 and 1 to 2 % in layout 2, and the
// span efficiency above 1 (up to 1.15 and 1.02). The default
// layout 3 spaces `strips` strips by the cosine of an evenly divided angle,
// so that they narrow towards the tips where the loading falls fast, and
// converges as the count grows.
#pragma once

#include <Eigen/Core>
#include <array>
#include <string>

namespace halvane::aircraft {
struct AircraftSpec;
}

namespace halvane::wing {

// Chord fractions of the four bound vortices and of their control points.
inline constexpr std::array<double, 4> CHORDWISE_VORTEX_FRACTIONS{0.0625, 0.3125, 0.5625, 0.8125};
inline constexpr std::array<double, 4> CHORDWISE_CONTROL_FRACTIONS{0.1875, 0.4375, 0.6875, 0.9375};

struct FalknerSettings {
    double alpha_deg = 3.0;          // angle of attack of the root section
    double speed_mps = 12.0;
    double rho = 1.225;
    double zero_lift_deg = 0.0;      // of every section
    int layout = 3;                  // 1: 76 vortices; 3: cosine strips; anything else: 84 with tip-correction strips
    int strips = 24;                 // over the whole span in layout 3, at least 4; odd runs as the next even
    double wake_spans = 40.0;        // length of the trailing legs in spans, at least 5
    // Vortex core radius in spans, at least 1e-6. A core much wider than a
    // tip strip or an eighth of the tip chord smooths away the wash there and
    // lifts the span efficiency above 1: keep it small.
    double core_radius_ratio = 1e-4;
};

struct FalknerResult {
    // Per strip, from the left tip (strip centres as signed semispan fractions).
    Eigen::VectorXd y;                        // m
    Eigen::VectorXd eta;                      // signed, -1 .. 1
    Eigen::VectorXd chord;                    // m, at least 1e-7 of the span
    Eigen::VectorXd circulation;              // m^2/s, sum of the strip's four vortices
    Eigen::VectorXd lift_per_length;          // N/m
    Eigen::VectorXd induced_angle_deg;
    Eigen::VectorXd induced_drag_per_length;  // N/m
    Eigen::VectorXd local_cl;
    Eigen::VectorXd chordwise_lift_n;         // 4, front line first, N
    // Per vortex (4·strip + line).
    Eigen::VectorXd panel_y;                  // m
    Eigen::VectorXd panel_x_over_c;           // the bound vortex's chord fraction
    Eigen::VectorXd panel_gamma;              // m^2/s
    Eigen::VectorXd panel_lift_n;             // N
    double lift_n = 0.0;
    double induced_drag_n = 0.0;
    double cl = 0.0;
    double cdi = 0.0;
    double lift_to_induced_drag = 0.0;        // +inf when cdi <= 1e-12
    double span_efficiency = 0.0;             // CL²/(π A CDi); NaN when cdi <= 1e-12
    // How far CL moves when the core radius is a tenth (the CL of that
    // over this CL, less one); NaN without lift.
    double core_effect = 0.0;
    double center_of_pressure_x_over_c = 0.0;  // of the signed panel lifts; NaN without net lift
    double area_m2 = 0.0;
    double aspect_ratio = 0.0;
    int layout = 3;
    int vortex_count = 96;
    double residual = 0.0;          // |A·Γ - b| / |b|
    double condition_number = 0.0;  // of the influence matrix, 2-norm
};

inline constexpr const char* FALKNER_ANGLES_NOT_FINITE = "迎角・零揚力迎角・ねじり角は有限の値にしてください。";
inline constexpr const char* FALKNER_SWEEP_NOT_BELOW_90 = "後退角は±90°未満にしてください。";
// The remark on a span efficiency above SPAN_EFFICIENCY_LIMIT (a planar wing
// stays at or below 1): a vortex core wide against the tip strips or chord,
// or strips too coarse there, smooths away the tip's downwash.
inline constexpr const char* FALKNER_EFFICIENCY_NOTE =
    "※ スパン効率 CL²/(πA·CDi) が 1 を超えています。平面翼では 1 を超えないので、誘導抗力が小さく出ています。"
    "渦芯半径を小さくするか、Layout 3 で帯の数を増やしてください。";

// The remark on a core that moves CL by more than half a per cent against a
// tenth of it (|core_effect| > 0.005): the core is then part of the answer,
// and a smaller one (down to the solver's floor of 1e-6 spans) is the cure.
// "" for a smaller effect or a NaN one (no lift). The Falkner tab's remark
// asks for a smaller core, which its core box can follow; the methods'
// comparison computes with the default core and has no such box, so its
// remark says so and names the tab where a smaller core can be computed.
enum class FalknerCoreNoteFor { FalknerTab, Comparison };
std::string falkner_core_note(double core_effect, FalknerCoreNoteFor reader = FalknerCoreNoteFor::FalknerTab);

// The wing's induced drag is read on a Trefftz plane midway between the
// aftmost bound vortex and the end of the first trailing leg.
//
// Throws InvalidValue for a span, area or speed that is not positive, or a
// density that is not; for an angle of attack, zero-lift angle or twist that
// is not finite (FALKNER_ANGLES_NOT_FINITE), a sweep that is not finite
// and under 90° either way (FALKNER_SWEEP_NOT_BELOW_90), and a wake no longer
// than the wing from its foremost to its aftmost bound vortex; failures of
// the dense linear algebra pass through.
FalknerResult analyze_falkner(const aircraft::AircraftSpec& airframe, const FalknerSettings& settings = {});

// Strip centres and edges of a layout, in fractions of the semispan from the
// left tip. Layouts 1 and 2: the centres of the table, every inner edge
// midway between neighbouring centres; layout 3: edges -cos(k pi / n) and
// centres -cos((k + 1/2) pi / n) for n = max(strips, 4), an odd count
// raised to the next even one.
struct FalknerStrips {
    Eigen::VectorXd centres;
    Eigen::VectorXd edges;  // one more than the centres, -1 and 1 at the ends
};
FalknerStrips falkner_strips(int layout, int strips = 24);

// Velocity at `point` of a straight vortex segment from `start` to `end` of
// unit circulation with a core of radius `core_radius` (zero within 1e-10
// of the segment's length of an end, or for a degenerate segment).
Eigen::Vector3d segment_velocity(const Eigen::Vector3d& point, const Eigen::Vector3d& start,
                                 const Eigen::Vector3d& end, double core_radius);

}  // namespace halvane::wing
