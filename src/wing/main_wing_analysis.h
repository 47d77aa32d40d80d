// The main wing of an airframe solved by the local momentum theory
// (local_momentum_theory.h) or the local circulation method
// (local_circulation.h), as the main-wing analysis window and the small
// local-circulation lift page use them: the planform's chord and washout as
// span functions, one run of either method giving the spanwise distributions
// and the totals, the report text, the distribution CSV and the 3-D overlay
// of a local-circulation lift distribution.
//
// Everything is plain and synchronous (a run takes milliseconds). Numbers
// are written in the C locale.
#pragma once

#include <Eigen/Core>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "aircraft/aircraft_spec.h"
#include "wing/analysis_overlay.h"
#include "wing/span_function.h"

namespace halvane::wing {

// Chord (m) at normalised span stations eta in -1 .. 1: chord_at(min(|eta|, 1)),
// the tip chord beyond the tips. Holds its own copy of the airframe.
SpanFunction planform_chord(const aircraft::AircraftSpec& airframe);
// Incidence (rad) alpha + tip_twist |eta|, the line continued beyond the tips.
SpanFunction washout_incidence(double alpha, double tip_twist);

// Basis wings per side of the local circulation method for n divisions. The
// method converges slowly in the count (a swept 45° wing of aspect ratio 5:
// 10 % below a converged lattice at 6 basis wings, 4 % at 20, 3 % at 40), so
// the default 50 divisions give 20.
inline int lcm_basis_count(int divisions) { return std::max(3, divisions * 2 / 5); }

struct WingConditions {
    double speed = 12.0;      // m/s
    double alpha_deg = 4.0;   // fuselage angle of attack
    double density = 1.225;   // kg/m^3
    double slope = 6.283;     // per rad
    int divisions = 50;       // n of the momentum theory; m = lcm_basis_count(n)
    bool upwash = true;       // momentum theory: upwash outside the tips
    bool use_twist = true;    // add the airframe's washout to the incidence
};

// Ascending span stations from the -y tip, with the three distributions.
struct WingDistribution {
    Eigen::VectorXd y;            // m
    Eigen::VectorXd lift;         // N/m
    Eigen::VectorXd circulation;  // m^2/s
    Eigen::VectorXd downwash;     // m/s
};

struct WingRun {
    WingDistribution dist;
    double lift = 0.0;              // N
    double lift_coefficient = 0.0;
    std::optional<double> induced_drag;              // N, momentum theory only
    std::optional<double> induced_drag_coefficient;  // momentum theory only
    // The momentum theory's span efficiency is above SPAN_EFFICIENCY_LIMIT,
    // which no planar wing reaches (Munk): its drag is too small.
    bool efficiency_above_one = false;
    double condition_number = 0.0;
    std::string note;  // lines of the method's remarks for the report
};

// A span efficiency above this (1 and the rounding of the method) is shown
// with a note: a planar wing has e ≤ 1. Without the upwash outside each
// elliptical wing the momentum theory misses part of the induced drag (e
// about 1.25 on a rectangular wing of aspect ratio 6); with it e stays at or
// below 1.
inline constexpr double SPAN_EFFICIENCY_LIMIT = 1.005;
inline constexpr const char* NO_UPWASH_EFFICIENCY_NOTE =
    "※ スパン効率が 1 を超えています。平面翼では 1 を超えません。翼端外の吹上げを含めない近似では誘導抗力が小さく出ます。"
    "誘導抗力には「翼端外の吹上げを含める」で計算してください。";
inline constexpr const char* EFFICIENCY_ABOVE_ONE_NOTE =
    "※ スパン効率が 1 を超えています。平面翼では 1 を超えないので、誘導抗力が小さく出ています。分割数を増やしてください。";

inline constexpr const char* NOT_FINITE_RESULT =
    "主翼の揚力・誘導抗力・分布が有限の値になりませんでした。機体の翼幅・翼弦・ねじり下げを確認してください。";

// The momentum theory with its 501 default stations. Its nested elliptical
// wings lie on a straight line, so a swept wing gets the straight one's
// loading (a rectangular wing of aspect ratio 20 swept 40°: CL 29 % above a
// lifting-surface lattice); beyond LEFT_OUT_SWEEP_LIMIT_DEG its note ends
// with left_out_sweep_text (span_loading.h), as the straight span-loading
// methods' summaries do. The local circulation method takes the sweep. Throws
// InvalidValue(NOT_FINITE_RESULT) when a total or a distribution value is
// not finite (an airframe value that is not a number, for one).
WingRun run_momentum_theory(const aircraft::AircraftSpec& airframe, const WingConditions& conditions);

// The local circulation method with `basis_count` basis wings per side,
// the incidence alpha + tip_twist |y/h| (h the half span, at least 1e-6 m),
// evaluated at 401 stations from -h to +h; the downwash of the basis wings'
// loadings on the lifting line (as the momentum theory's) at the control
// points, interpolated over them sorted by station, end values held. Note:
// count lines, and a warning when the condition number exceeds 1000 or is
// not finite.
// Throws InvalidValue(NOT_FINITE_RESULT) like the momentum theory.
WingRun run_local_circulation(const aircraft::AircraftSpec& airframe, double speed, double alpha, double tip_twist,
                              double density, double slope, int basis_count);

// Either method by key "lmt" or "lcm" (anything else is the latter).
WingRun run_main_wing(const aircraft::AircraftSpec& airframe, const std::string& method,
                      const WingConditions& conditions);

// The report: `title` (the method's name), the conditions, totals, drag or
// the notice that the method gives none (with a note under a span
// efficiency above SPAN_EFFICIENCY_LIMIT), condition number and note.
std::string main_wing_report(const std::string& title, const aircraft::AircraftSpec& airframe,
                             const WingConditions& conditions, const WingRun& run);
// The one-line summary of a run of method "lmt" or "lcm"; " (e > 1)" after
// a momentum-theory drag that is too small.
std::string main_wing_status(const std::string& method, const WingRun& run);

// The distribution as CSV text: UTF-8 byte-order mark, CR LF rows, "%.6g".
std::string distribution_csv(const WingDistribution& dist);
// Writes it through the saving helper (the old file stays on failure).
void save_distribution_csv(const std::filesystem::path& path, const WingDistribution& dist);

// The label's padding to 14 display columns (wide characters count two).
std::string report_label(const std::string& label);

// The overlay of a local-circulation lift distribution: every
// max(n div 60, 1)-th station from the first, eta = y / h.
AnalysisOverlay local_circulation_overlay(const aircraft::AircraftSpec& airframe, const Eigen::VectorXd& y,
                                          const Eigen::VectorXd& lift, double total_lift,
                                          double lift_coefficient);

}  // namespace halvane::wing
