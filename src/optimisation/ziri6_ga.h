// The pilot search on the ZIRI6 glider model: the 21-number pilot genome and
// its search box, the control law a genome describes and the flight of one
// genome from the launch to the water (or a stall, a return, a divergence or
// the time limit). The horizontal distance flown is what the search
// maximises.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <memory>

#include <Eigen/Core>

#include "common/job_pool.h"
#include "common/json_text.h"
#include "common/seeded_random.h"
#include "flight/ziri6dof.h"

namespace halvane::aircraft {
struct AircraftSpec;
}
namespace halvane::flight {
struct GliderSpec;
}

namespace halvane::ziri6_ga {

inline constexpr int GENOME_SIZE = 21;

// Gene identifiers and window labels, in genome order.
extern const std::array<std::string_view, GENOME_SIZE> GENOME_NAMES;
extern const std::array<std::string_view, GENOME_SIZE> GENOME_LABELS;
// Every gene but the initial roll and yaw and the banked-phase lateral I
// and D gains, ascending.
extern const std::vector<int> DEFAULT_ACTIVE_17;

// A full genome: GENOME_SIZE values in the order of GENOME_NAMES.
using Genome = std::vector<double>;

// Which genes a search varies: the active genes in the order of
// `active_indices`, the others held at the baseline's values. Immutable.
class GenomeAdapter {
public:
    // Throws InvalidValue for a baseline of the wrong length, a repeated
    // index or an index outside 0..GENOME_SIZE-1 (checked in that order).
    GenomeAdapter(std::vector<double> baseline, std::vector<int> active_indices);

    // Every gene active.
    static GenomeAdapter full21(const std::vector<double>& baseline);
    // Seventeen active genes, DEFAULT_ACTIVE_17 unless given (order kept).
    static GenomeAdapter blog17(const std::vector<double>& baseline,
                                const std::optional<std::vector<int>>& active_indices = std::nullopt);

    const std::vector<double>& baseline() const { return baseline_; }
    const std::vector<int>& active_indices() const { return active_indices_; }
    std::vector<std::string> names() const;
    std::vector<std::string> labels() const;

    // Active vector -> full genome (baseline elsewhere); no clipping.
    Genome expand(const std::vector<double>& genes) const;
    // Full genome -> active vector.
    std::vector<double> compact(const Genome& genome) const;

private:
    std::vector<double> baseline_;
    std::vector<int> active_indices_;
};

// The (lower, upper) bounds of the active genes for the time limit
// `time_max` (s); three upper bounds scale with it. `time_max` is not checked.
std::pair<std::vector<double>, std::vector<double>> source_bounds(double time_max, const GenomeAdapter& adapter);

using Gains = std::array<double, 3>;     // P, I, D
using PidState = std::array<double, 3>;  // error, integral over the reference time, one-step change

// The control law of one genome, for one flight: two PID channels switched
// by time, the flight-path angle held with the elevator and the roll angle
// with the rudder. All three terms are on the scale of the error in degrees.
class ZIRI6Pilot {
public:
    // Throws InvalidValue for a genome that does not hold GENOME_SIZE values.
    explicit ZIRI6Pilot(const Genome& genome, double elevator_max_deg = 10.0, double rudder_max_deg = 15.0,
                        double reference_time_s = 20.0);

    // Normalised (elevator, rudder) commands in [-1, 1]; calls of one flight
    // come in time order, once per step.
    std::pair<double, double> commands(double time_s, double gamma_deg, double roll_deg, double dt);

    double elevator_scale;
    double rudder_scale;
    double reference_time_s;
    double phi0, theta0, psi0;
    double pullup_t, bank_start_t, bank_end_t;
    double dive_gamma, cruise_gamma, bank_phi;
    Gains lon_dive, lon_cruise, lat_cruise, lat_bank;

private:
    PidState& _update(PidState& state, double error, double dt) const;

    PidState _lon_dive_state{};
    PidState _lon_cruise_state{};
    PidState _lat_cruise_state{};
    PidState _lat_bank_state{};
};

// The fields a caller may set in FlightCondition::from_airframe; unset ones
// keep the defaults (the launch height that of the model's parameters).
struct FlightConditionOverrides {
    std::optional<double> time_max_s{}, dt{}, water_level_m{}, launch_height_m{}, wind_mps{}, stall_margin_deg{},
        reference_time_s{};
};

// Why an airframe whose wing is too small for the model (no area or no
// span) is not flown.
inline constexpr const char* WING_TOO_SMALL_MESSAGE =
    "主翼面積か翼幅が小さすぎて、この機体は飛ばせません。機体の寸法を確かめてください。";

// Everything about a flight but the genome.
struct FlightCondition {
    flight::ZIRI6DOFParams params;
    double time_max_s = 60.0;
    double dt = 0.02;                // at least 0.001 is flown
    double water_level_m = 0.0;      // altitude of the water surface
    double launch_height_m = 10.0;   // altitude of the launch point
    double wind_mps = 0.0;           // head wind along the earth x axis
    double stall_margin_deg = 0.0;   // subtracted from the model's stall angle
    double reference_time_s = 20.0;  // of the pilot's integral term

    // The condition of an airframe flown with a flight spec; the launch
    // height of `params` always equals `launch_height_m`. Throws
    // InvalidValue (WING_TOO_SMALL_MESSAGE) for an airframe whose wing area
    // or span the model would have to replace by its own least one.
    static FlightCondition from_airframe(const aircraft::AircraftSpec& airframe, const flight::GliderSpec& flight_spec,
                                         const FlightConditionOverrides& overrides = {});
};

struct FlightOutcome {
    double distance_m = 0.0;
    double duration_s = 0.0;
    // "time limit", "cancelled", "return flight", "diverged", "stall" or
    // "water landing".
    std::string termination;
    std::vector<std::array<double, 3>> track;  // x, y, altitude (m)
};

struct FlyOptions {
    bool record_track = false;
    int track_points = 240;              // at least 1 when a track is recorded
    std::function<bool()> should_stop{};   // asked every 50 steps
};

// Flies one full genome. Throws InvalidValue for a condition with a value
// that is not finite (naming it) or a genome of the wrong length. A step
// after which the flight holds more energy (height and air speed) than it had
// and the wind's gradient gave, beyond the steps' own error, or a value that
// is no number, or that the model refuses, ends it as "diverged" at the
// position before that step, which is not counted.
FlightOutcome fly_genome(const FlightCondition& condition, const Genome& genome, const FlyOptions& options = {});

// The distance of one flight, 0.0 when the flight fails. The one scoring
// function of the serial search and of the worker-process job.
double evaluate_genome(const FlightCondition& condition, const Genome& genome,
                       const std::function<bool()>& should_stop = {});

// The finest step a flight is flown at (s); a condition's finer step is
// flown at this one.
inline constexpr double MIN_FLIGHT_STEP_S = 0.001;

// Whether the model follows a flight at the condition's step, or the step is
// too coarse for the aircraft (a light airframe's flight falls apart in its
// first steps, as a stall or a divergence, where a finer step flies on).
struct StepCheck {
    // The flight at the condition's step agrees with the flight at a
    // quarter of that step: in distance and in duration within 10 % of the
    // larger (or 0.5 m and 0.5 s), and it did not diverge.
    bool resolved = true;
    // When not: the largest of the steps from halving the condition's step,
    // in whole milliseconds, down to `finest_s`, that is resolved so; none
    // when none is.
    std::optional<double> needed_s;
    // The flight compared with: the same genome at a quarter of the
    // condition's step (s); none when that step is already the least flown.
    std::optional<double> finer_dt_s;
    std::optional<FlightOutcome> finer;
};
// Checks the step of `flown`, the flight of `genome` under `condition`.
// Throws CalculationCancelled when `should_stop` ends a flight.
StepCheck check_step(const FlightCondition& condition, const Genome& genome, const FlightOutcome& flown,
                     double finest_s, const std::function<bool()>& should_stop = {});

// ------------------------------------------------------- genetic algorithm

// The settings of one search; validated when built, never changed.
struct GAConfigFields {
    int population_size = 90;
    int elite_count = 30;
    int generations = 90;
    double individual_mutation_rate = 0.05;  // chance that a child is redrawn whole
    double gene_mutation_rate = 0.02;        // chance per gene of a random factor in [0, 2)
    std::string crossover = "two_point";     // or "uniform"
    std::optional<std::uint64_t> seed{};       // none: not reproducible
    int workers = 1;                         // sizes the evaluator, not read by the search
};

struct GAConfig : private GAConfigFields {
    // Throws InvalidValue for fewer than two individuals, an elite outside
    // 1..population-1, an unknown crossover, a negative number of
    // generations or a mutation rate outside 0..1 (checked in that order).
    explicit GAConfig(const GAConfigFields& fields = {});
    const GAConfigFields& fields() const { return *this; }
    using GAConfigFields::crossover;
    using GAConfigFields::elite_count;
    using GAConfigFields::gene_mutation_rate;
    using GAConfigFields::generations;
    using GAConfigFields::individual_mutation_rate;
    using GAConfigFields::population_size;
    using GAConfigFields::seed;
    using GAConfigFields::workers;
};

using Population = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

struct GAResult {
    Genome best_genome;
    double best_distance;         // minus infinity when no score was finite
    std::vector<double> history;  // best score after 0..generations generations
    Population final_population;  // active genes, best first
    std::vector<double> final_scores;
};

// Scores a batch of full genomes, one number per genome, larger is better.
using Objective = std::function<std::vector<double>(const std::vector<Genome>&)>;
using GAProgress = std::function<void(int done, int total, double best)>;

// A real-valued steady-state genetic algorithm over the active genes: each
// generation keeps its elite with their scores, breeds the rest from the
// elite by crossover and mutation, and scores only the new individuals.
class SteadyStateGA {
public:
    // Throws InvalidValue when a bound vector does not hold one value per
    // active gene, a bound is not finite or a lower bound exceeds its upper
    // one (checked in that order).
    SteadyStateGA(Objective objective, GenomeAdapter adapter, std::vector<double> lower, std::vector<double> upper,
                  GAConfig config = GAConfig());

    // Throws Cancelled ("GA最適化を停止しました") at the start of a generation
    // once `is_cancelled` answers true; objective errors pass through. A seed
    // of the wrong length, or with an active gene that is not a number, is
    // refused (InvalidValue) before anything is drawn.
    GAResult run(const GAProgress& progress = {}, const std::function<bool()>& is_cancelled = {},
                 const std::vector<Genome>& seed_genomes = {});

    static constexpr bool reuse_elite_scores = true;

    // Told the fittest individual (in full) and its score each time the
    // population is ranked, with the generations done by then: after the
    // initial population (0) and after every generation. What a stopped
    // run has found so far; a stop at the start of a generation comes after
    // the population has been ranked and told.
    std::function<void(int generations_done, const Genome& best, double score)> on_ranked;

    Objective objective;
    GenomeAdapter adapter;
    GAConfig config;
    Eigen::VectorXd lower, upper;
    // Created from the config's seed; a test may replace it with a recorder.
    std::unique_ptr<SeededRandom> rng;

private:
    std::vector<double> _score_all(const Population& population);
    Population _children(const Population& elite, int count);
    void _mutate(Population& population);
    void _draw_row(Population& population, Eigen::Index row);
};

// ------------------------------------------------------ parallel evaluator

// The worker-process jobs: the condition is sent once to every process, the
// genomes follow in small batches and come back as distances.
inline constexpr const char* FLIGHT_CONTEXT_JOB = "ziri6_flight_context";
inline constexpr const char* FLIGHT_BATCH_JOB = "ziri6_flight_batch";

// Every field, numbers exactly as held.
Json condition_json(const FlightCondition& condition);
FlightCondition condition_from_json(const Json& json);
// In a worker process: keeps the condition for the batches that follow.
Json set_flight_context(const Json& condition);
// In a worker process: the distances of a list of genomes under the kept
// condition. Throws InvalidValue when no condition has been sent.
Json fly_batch(const Json& genomes);

// Makes the pool of worker processes: the number of processes and the job
// each process runs once before its first batch, with its input.
using PoolFactory =
    std::function<std::unique_ptr<JobPool>(int processes, const std::string& initializer, const Json& initializer_input)>;

// Scores one generation: the distance of every genome, in order. With one
// worker (or no pool factory) the flights run on the calling thread and a
// stop is noticed within 50 steps; otherwise they run in worker processes and
// a stop is noticed within 0.2 s: the batches not yet started are dropped and
// those in progress end with `close`. Stops throw Cancelled
// ("GA最適化を停止しました"). A genome whose worker process dies, or whose
// batch comes back as anything but one number per genome, is flown once
// more; a second such end scores 0.0, like a failed flight. Until a worker
// process has answered once, a call with such a second end fails instead:
// processes that never answer cannot fly at all. Any other failure of a batch
// ends the call.
class ParallelEvaluator {
public:
    ParallelEvaluator(FlightCondition condition, int workers = 1, PoolFactory pool_factory = {});
    ~ParallelEvaluator();
    ParallelEvaluator(const ParallelEvaluator&) = delete;
    ParallelEvaluator& operator=(const ParallelEvaluator&) = delete;

    // Starts the pool when there is more than one worker.
    ParallelEvaluator& enter();
    // Ends the pool's processes; a second call does nothing.
    void close();

    std::vector<double> operator()(const std::vector<Genome>& genomes);
    bool stop_requested() const { return is_cancelled && is_cancelled(); }

    FlightCondition condition;
    int workers;
    std::function<bool()> is_cancelled;
    std::function<void()> on_evaluated;  // once per stored distance

private:
    std::vector<double> _serial(const std::vector<Genome>& genomes, const std::function<bool()>& cancelled,
                                const std::function<void()>& evaluated);
    std::vector<double> _parallel(const std::vector<Genome>& genomes, const std::function<bool()>& cancelled,
                                  const std::function<void()>& evaluated);

    PoolFactory _pool_factory;
    std::unique_ptr<JobPool> _pool;
    // Whether a worker process has ever answered a batch with its distances.
    bool _answered = false;
};

}  // namespace halvane::ziri6_ga
