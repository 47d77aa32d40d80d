// The automatic search for the glider wing that glides farthest from the
// launch platform: the settings of one search and the rules that choose the
// Reynolds numbers of its section polars, the candidate airfoils of the
// catalogue and their section-polar library (XFOIL runs once, before any
// flight), the design genome and the airframe it describes, the evaluation of
// one design by the nonlinear glide, and the storing of the ranked designs.
// The genetic search itself is in autocalc_genetic.h, the result database in
// autocalc_db.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "common/json_text.h"
#include "flight/engine_inputs.h"
#include "optimisation/multi_re_polar.h"
#include "optimisation/nonlinear3dof.h"
#include "wing/nonlinear_lifting_line.h"

namespace halvane {
class SeededRandom;
}

namespace halvane::autocalc {

inline constexpr double DEFAULT_VISCOSITY = 1.5e-05;  // m^2/s
inline constexpr double GRAVITY = 9.80665;            // m/s^2
inline constexpr double RHO = 1.225;                  // kg/m^3
inline constexpr double CL_SLOW = 1.3;                // slow end of the speed range, just below the stall
inline constexpr double CL_FAST = 0.45;               // fast end (cruise)

using Range = std::pair<double, double>;  // (low, high)

// The settings of one search. Built from the window's form for every run and
// only read by the engine; every evaluation carries a copy.
struct SearchSpec {
    double pilot_mass_kg = 65.0;
    double airframe_mass_kg = 30.0;  // without the pilot
    double root_thickness = 0.12;    // requested maximum thickness of the root airfoil
    double thickness_tolerance = 0.01;
    int max_airfoils = 12;
    double alpha_start = -6.0;  // polar sweep, deg
    double alpha_end = 12.0;
    double alpha_step = 2.0;
    std::vector<double> reynolds_list;  // by hand; empty: automatic
    int reynolds_count = 3;             // automatic values, used as 1 ... 6
    double xfoil_timeout_s = 90.0;
    double viscosity = DEFAULT_VISCOSITY;
    double launch_height_m = 10.0;
    double launch_speed_mps = 7.6;  // 0.9 of it floors every glide speed here
    double launch_pitch_deg = -5.0;
    double dt = 0.05;
    double max_time_s = 40.0;
    int strips = 20;
    bool ground_effect = true;
    double span_m = 13.4;
    double chord_min = 0.35;
    double chord_max = 1.6;
    Range wsetang_range{2.0, 12.0};
    Range tsetang_range{-2.0, 8.0};
    Range dihedral_range{0.0, 10.0};  // inner and, separately, outer dihedral
    Range dihedral_break_range{0.35, 0.85};
    int panels = 4;
    int population = 24;
    int generations = 8;
    int elite = 3;
    double mutation_rate = 0.25;
    int64_t seed = 0;  // 0: unseeded
    int workers = 0;   // 0: the pool's default; 1: no pool

    double total_mass_kg() const { return pilot_mass_kg + airframe_mass_kg; }
    // reynolds_list sorted ascending when given, else auto_reynolds_list.
    std::vector<double> effective_reynolds_list() const;

    bool operator==(const SearchSpec&) const = default;
};

// One Reynolds sample: (Reynolds number, speed in m/s).
using ReynoldsSample = std::pair<double, double>;

// Steady-glide speed sqrt(2 m g / (rho S cl)) with m >= 1 kg, S >= 0.001 m^2
// and cl >= 0.05.
double trim_speed(double mass_kg, double area_m2, double cl = 0.85);
// The search's glide speed of a wing of area S, never below 0.9 times the
// launch speed (no floor on the mass: a negative total mass fails).
double search_glide_speed(const SearchSpec& spec, double area_m2, double cl);
// (chord_min, CL_SLOW), (chord_min, CL_FAST), (chord_max, CL_SLOW),
// (chord_max, CL_FAST): each chord with the speed of a wing tapering from it
// to chord_min over the span.
std::vector<ReynoldsSample> reynolds_samples(const SearchSpec& spec);
// (slowest, fastest) speed of the samples.
Range estimate_speed_range(const SearchSpec& spec);
// 1 ... 6 values log-spaced from max(lowest sample, 10,000) to
// max(highest, 1.5 lo), each rounded half-even to a multiple of 1,000;
// `count` absent or 0 means reynolds_count.
std::vector<double> auto_reynolds_list(const SearchSpec& spec, std::optional<int> count = std::nullopt);
// The three lines the window shows under its Reynolds-number field.
std::string reynolds_note(const SearchSpec& spec);

// ------------------------------------------------------------ candidates

// One catalogue airfoil whose maximum thickness lies in the search's band.
struct CandidateRow {
    int64_t id = 0;
    std::string name;
    std::string filename;
    double max_thickness = 0.0;
    std::optional<double> max_camber;
    int64_t point_count = 0;
};

// The candidates of a search, and the airfoils passed over for a damaged
// stored value (of its thickness band, or of a thickness that is no
// measure), each with the reason, in the order met.
struct Candidates {
    std::vector<CandidateRow> rows;
    std::vector<std::pair<std::string, std::string>> passed_over;  // (name, reason)

    Candidates() = default;
    // Rows with none passed over (not explicit: a step that finds rows only
    // returns them as they are).
    Candidates(std::vector<CandidateRow> candidate_rows) : rows(std::move(candidate_rows)) {}
};

// Why an airfoil whose stored point count is no whole number is passed over.
inline constexpr const char* DAMAGED_POINT_COUNT = "保存された座標点の数が整数ではありません";
// Why an airfoil whose stored maximum thickness is no finite number is passed over.
inline constexpr const char* DAMAGED_THICKNESS = "保存された最大翼厚が有限の数値ではありません";

// At most max_airfoils catalogue airfoils with root_thickness -
// thickness_tolerance <= max_thickness <= root_thickness + tolerance (both
// ends in, to within 1e-12) and at least 30 points, nearest thickness first
// (ties by id). An airfoil whose stored point count is no whole number (text,
// a fraction, an infinity another program left) is not known to have 30
// points and is no candidate, and takes no place under the limit: it is
// listed in `passed_over` with DAMAGED_POINT_COUNT (those met before the
// limit is reached). An airfoil whose stored thickness is no finite number
// (text, a blob, an infinity) is not known to lie in the band: it is no
// candidate and is listed first, with DAMAGED_THICKNESS, whatever the limit.
// A whole point count below 30 leaves an airfoil out unnamed. A negative
// limit is none. `db_path` empty: the airfoil
// catalogue. Database errors pass on.
Candidates select_candidates(const SearchSpec& spec, const std::filesystem::path& db_path = {});
// The rows of select_candidates.
std::vector<CandidateRow> filter_airfoils(const SearchSpec& spec, const std::filesystem::path& db_path = {});

// How many airfoils the catalogue holds, whatever their thickness (none in
// a new user's). `db_path` empty: the airfoil catalogue. Database errors
// pass on.
int64_t catalogue_airfoil_count(const std::filesystem::path& db_path = {});

// The combined section polars of the kept candidates; read-only once built.
struct PolarLibrary {
    std::map<int64_t, optimisation::MultiRePolar> polars;
    std::map<int64_t, std::string> names;
    std::map<int64_t, double> thickness;                     // 0.0 when unknown
    std::vector<std::pair<std::string, std::string>> skipped;  // (name, reason) in order

    std::vector<int64_t> airfoil_ids() const;  // ascending
    size_t size() const { return polars.size(); }
    // The name in `names`, else "#<id>".
    std::string name_of(int64_t id) const;
};

using ProgressFn = std::function<void(int done, int total, const std::string& message)>;
using CancelFn = std::function<bool()>;

// XFOIL polars of every candidate at every effective Reynolds number (stored
// runs reused), combined per airfoil. A candidate whose case or combining
// fails is skipped with "<type>: <message>". Throws Cancelled
// "XFOIL事前解析を停止しました" before a candidate or a Reynolds number once
// `is_cancelled` answers true; the preparation's own stop passes on.
PolarLibrary build_polar_library(const SearchSpec& spec, const std::vector<CandidateRow>& candidates,
                                 const ProgressFn& progress = {}, const CancelFn& is_cancelled = {});

// ------------------------------------------------------------ design

// One design; a value never changed once made.
struct Genome {
    std::vector<int64_t> airfoil_ids;  // one per panel, root first
    std::vector<double> chords;        // at the panel boundaries, root first (panels + 1)
    double wsetang_deg = 0.0;
    double tsetang_deg = 0.0;
    double dihedral_deg = 0.0;
    double dihedral_outer_deg = 0.0;
    double dihedral_break = 0.0;  // fraction of the semi-span

    // "FX / FX / SD / #7  コード1.42-1.20-...-0.60 m  主翼5.3° 尾翼-1.5° 上反角2.8/8.0°@0.60"
    std::string describe(const PolarLibrary& library) const;

    bool operator==(const Genome&) const = default;
};

// A random design: chords shrinking outward from 0.6 ... 1.0 chord_max,
// airfoils from the library, the other genes inside their ranges. The draws
// follow a fixed order (see the definition).
Genome random_genome(const SearchSpec& spec, const PolarLibrary& library, SeededRandom& rng);
// The glider preset (or a copy of `templ`) with the search's span and the
// design's planform, airfoils and dihedral.
aircraft::AircraftSpec build_airframe(const SearchSpec& spec, const Genome& genome,
                                      const aircraft::AircraftSpec* templ = nullptr);

// A panel airfoil without a polar in the library.
class MissingPolar : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "KeyError"; }
};

// One case per panel with the library's polar of its airfoil and the
// reference Reynolds number at the launch speed (at least 1000). Runs no
// airfoil analysis. MissingPolar "翼型 #<id> のポーラがありません".
std::vector<wing::SectionCase> section_cases_from_library(const SearchSpec& spec,
                                                           const aircraft::AircraftSpec& airframe,
                                                           const PolarLibrary& library);

// ------------------------------------------------------------ evaluation

// The flight spec of the evaluations: the glider flight spec's values without
// the flight model's code.
struct LightFlightSpec {
    double mass_kg = 95.0;
    double wing_area_m2 = 12.0;  // carried, not read
    double aspect_ratio = 15.0;
    double cd0 = 0.022;
    double oswald = 0.9;
    double cl_trim = 0.85;
    double cl_max = 1.45;
    double cl_min = 0.15;
    double launch_speed = 7.6;
    double alpha0_deg = -3.0;

    double cl_alpha_per_deg() const;  // 2 pi A / (A + 2) per radian, per degree
    double alpha_trim_deg() const;    // alpha0 + cl_trim / slope
    // The values the engines' parameter builders read.
    flight::EngineFlightSpec engine_spec() const;
};

// What a completed flight adds to an evaluation record.
struct FlightSummary {
    double distance_m = 0.0;  // as flown, without penalty
    double duration_s = 0.0;
    bool touchdown = false;
    bool stalled = false;
    double wing_area_m2 = 0.0;
    double aspect_ratio = 0.0;
    double speed_min = 0.0;  // 0.0 for an empty speed history
    double speed_max = 0.0;
    // The distance of the same glide at half the step, present only where it
    // contradicts distance_m (see optimisation::check_step).
    std::optional<double> half_step_distance_m;

    // The distance the search ranks and scores: the smaller of the two
    // flights where the half-step one contradicts the other, else distance_m.
    double ranked_distance_m() const {
        return half_step_distance_m ? std::min(distance_m, *half_step_distance_m) : distance_m;
    }

    bool operator==(const FlightSummary&) const = default;
};

// The score of one design. A failure has no flight, fitness -1.0 and the
// error as "<type>: <message>".
struct EvaluationRecord {
    bool ok = false;
    double fitness = -1.0;
    Genome genome;
    std::optional<FlightSummary> flight;  // present exactly when ok
    std::string error;                    // failures only

    // The flight's ranked distance, 0.0 for a failure.
    double distance_or_zero() const { return flight ? flight->ranked_distance_m() : 0.0; }
    static EvaluationRecord failure(Genome genome, std::string error);

    bool operator==(const EvaluationRecord&) const = default;
};

// Fitness of a glide: its distance, halved when it did not reach the water,
// times 0.85 when it stalled.
double penalised_fitness(double distance_m, bool touchdown, bool stalled);

// The longitudinal static stability of a design as the glide model flies it,
// in mean chords (wing area / span) aft of the wing's leading edge: the
// centre of gravity and the neutral point, where the pitching moment about
// the centre of gravity no longer changes with the lift.
struct StaticStability {
    double cg = 0.0;
    double neutral_point = 0.0;
    // Positive: a nose-down moment answers a rise in lift.
    double margin() const { return neutral_point - cg; }
};

// The stability from the model's steady coefficients in free air (the tail
// meeting the wing's downwash of the same state) at the speed at which the
// lift coefficient 0.85 carries the search's total mass, the body angle of
// attack 1° either side of the glider flight spec's trim angle of the wing:
// neutral point = c.g. − dCm/dCL. InvalidValue when the change of lift over
// those 2° is not positive and finite (no slope to measure); whatever the
// wing throws passes on.
StaticStability static_stability(const SearchSpec& spec, const flight::ZephrimParams& params,
                                 const aircraft::AircraftSpec& airframe, const std::vector<wing::SectionCase>& cases);

// A design whose neutral point lies ahead of its centre of gravity: it
// diverges in pitch from any trim and cannot glide hands-off.
class StaticallyUnstable : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "StaticallyUnstable"; }
};

// "縦の静安定余裕 <K> %(中立点 <hn> c̄ が重心 <hcg> c̄ より前): 静的に不安定な設計は飛べません"
std::string unstable_text(const StaticStability& stability);

// Flies one design and scores it, and flies it again at half the step. Where
// the half-step distance contradicts the first (optimisation::check_step),
// the design is scored and ranked by the smaller of the two: a step error
// never earns a design its place. Every error becomes the failure form, and
// so does a distance that is not finite or a half-step glide that fails. A
// design that is statically unstable (static_stability) is not flown: its
// record is the failure form with StaticallyUnstable and unstable_text, so
// it is neither ranked nor stored.
EvaluationRecord evaluate_genome(const SearchSpec& spec, const Genome& genome, const PolarLibrary& library);

// The engine parameters of a design: the flight spec's parameters with the
// search's mass, launch speed and pitch and the design's setting angles.
flight::ZephrimParams design_params(const SearchSpec& spec, const Genome& genome,
                                    const aircraft::AircraftSpec& airframe,
                                    const flight::EngineFlightSpec& flight_spec);
optimisation::GlideSettings glide_settings(const SearchSpec& spec);

// ------------------------------------------------------------ worker jobs

// The library goes to each worker process once per search (CONTEXT_JOB);
// each evaluation then carries the settings and one genome (EVALUATE_JOB).
inline constexpr const char* CONTEXT_JOB = "autocalc_library";
inline constexpr const char* EVALUATE_JOB = "autocalc_evaluate";

// Exact JSON forms (every double as held).
Json to_json(const SearchSpec& spec);
SearchSpec search_spec_from_json(const Json& json);
Json to_json(const Genome& genome);
Genome genome_from_json(const Json& json);
Json to_json(const PolarLibrary& library);
PolarLibrary polar_library_from_json(const Json& json);
Json to_json(const EvaluationRecord& record);
EvaluationRecord evaluation_record_from_json(const Json& json);

// In a worker process: keeps the library for the evaluations that follow.
Json set_library_context(const Json& library);
// In a worker process: {"spec", "genome"} -> the evaluation record. Throws
// InvalidValue when no library has been sent.
Json evaluate_job(const Json& input);

// ------------------------------------------------------------ storing

// Flies every ranked design again with the glider flight spec, and at half
// the step (optimisation::check_step: a contradicted distance is stored with
// the note that gives both figures) unless its record is of the same glide
// (the same distance), whose check it then takes, and stores each glide as a
// run labelled `label` (or "GA探索 第<n>位"). All designs are flown
// before anything is stored, so a failing flight stores nothing. A store that
// fails part-way raises PartialSave naming how many runs were stored.
std::vector<int64_t> save_ranking(const SearchSpec& spec, const PolarLibrary& library,
                                  const std::vector<EvaluationRecord>& ranked, const std::string& label = "",
                                  const std::filesystem::path& db_path = {});

// A store of ranked runs that failed after `stored` runs had been written.
class PartialSave : public Error {
public:
    PartialSave(const std::string& message, std::vector<int64_t> stored_ids)
        : Error(message), stored(std::move(stored_ids)) {}
    const char* kind() const noexcept override { return "PartialSave"; }
    std::vector<int64_t> stored;
};

}  // namespace halvane::autocalc
