#include "optimisation/ziri6_ga.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <map>
#include <set>

#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "flight/glider_spec.h"

namespace halvane::ziri6_ga {

const std::array<std::string_view, GENOME_SIZE> GENOME_NAMES = {
    "phi0",
    "theta0",
    "psi0",
    "pullup_time",
    "bank_start_time",
    "bank_end_time",
    "dive_gamma",
    "cruise_gamma",
    "bank_phi",
    "pid_lon_dive_p",
    "pid_lon_dive_i",
    "pid_lon_dive_d",
    "pid_lon_cruise_p",
    "pid_lon_cruise_i",
    "pid_lon_cruise_d",
    "pid_lat_cruise_p",
    "pid_lat_cruise_i",
    "pid_lat_cruise_d",
    "pid_lat_bank_p",
    "pid_lat_bank_i",
    "pid_lat_bank_d",
};

const std::array<std::string_view, GENOME_SIZE> GENOME_LABELS = {
    "初期ロール φ0 [deg]",
    "初期ピッチ θ0 [deg]",
    "初期ヨー ψ0 [deg]",
    "引き起こし時刻 [s]",
    "バンク開始 [s]",
    "バンク終了 [s]",
    "降下 目標経路角 [deg]",
    "巡航 目標経路角 [deg]",
    "目標バンク角 [deg]",
    "降下 縦PID P",
    "降下 縦PID I",
    "降下 縦PID D",
    "巡航 縦PID P",
    "巡航 縦PID I",
    "巡航 縦PID D",
    "巡航 横PID P",
    "巡航 横PID I",
    "巡航 横PID D",
    "バンク 横PID P",
    "バンク 横PID I",
    "バンク 横PID D",
};

namespace {

// The share of the launch's energy (height and air speed) by which a flight's
// energy may exceed what it had and the wind's gradient gave before a step
// counts as diverged: far above the steps' own error on a sane flight, far
// below the growth of a step that has lost the motion.
constexpr double FLIGHT_ENERGY_TOLERANCE = 0.05;

std::vector<int> default_active_17() {
    constexpr std::array<int, 4> fixed = {0, 2, 19, 20};
    std::vector<int> out;
    for (int i = 0; i < GENOME_SIZE; ++i) {
        if (std::find(fixed.begin(), fixed.end(), i) == fixed.end()) out.push_back(i);
    }
    return out;
}

void check_genome_length(size_t size) {
    if (size != static_cast<size_t>(GENOME_SIZE)) {
        throw InvalidValue("ゲノムは " + std::to_string(GENOME_SIZE) + " 個必要です");
    }
}

}  // namespace

const std::vector<int> DEFAULT_ACTIVE_17 = default_active_17();

// ------------------------------------------------------------ genome adapter

GenomeAdapter::GenomeAdapter(std::vector<double> baseline, std::vector<int> active_indices)
    : baseline_(std::move(baseline)), active_indices_(std::move(active_indices)) {
    if (baseline_.size() != static_cast<size_t>(GENOME_SIZE)) {
        throw InvalidValue("baseline は " + std::to_string(GENOME_SIZE) + " 個必要です");
    }
    if (std::set<int>(active_indices_.begin(), active_indices_.end()).size() != active_indices_.size()) {
        throw InvalidValue("active_indices が重複しています");
    }
    for (int i : active_indices_) {
        if (i < 0 || i >= GENOME_SIZE) {
            throw InvalidValue("active_indices は 0.." + std::to_string(GENOME_SIZE - 1) + " の範囲です");
        }
    }
}

GenomeAdapter GenomeAdapter::full21(const std::vector<double>& baseline) {
    std::vector<int> all(GENOME_SIZE);
    for (int i = 0; i < GENOME_SIZE; ++i) all[i] = i;
    return GenomeAdapter(baseline, std::move(all));
}

GenomeAdapter GenomeAdapter::blog17(const std::vector<double>& baseline,
                                    const std::optional<std::vector<int>>& active_indices) {
    std::vector<int> indices = active_indices ? *active_indices : DEFAULT_ACTIVE_17;
    if (indices.size() != 17) throw InvalidValue("17 個の位置を指定してください");
    return GenomeAdapter(baseline, std::move(indices));
}

std::vector<std::string> GenomeAdapter::names() const {
    std::vector<std::string> out;
    for (int i : active_indices_) out.emplace_back(GENOME_NAMES[i]);
    return out;
}

std::vector<std::string> GenomeAdapter::labels() const {
    std::vector<std::string> out;
    for (int i : active_indices_) out.emplace_back(GENOME_LABELS[i]);
    return out;
}

Genome GenomeAdapter::expand(const std::vector<double>& genes) const {
    if (genes.size() != active_indices_.size()) {
        throw InvalidValue(std::to_string(active_indices_.size()) + " 個の遺伝子が必要です");
    }
    Genome full = baseline_;
    for (size_t k = 0; k < genes.size(); ++k) full[active_indices_[k]] = genes[k];
    return full;
}

std::vector<double> GenomeAdapter::compact(const Genome& genome) const {
    check_genome_length(genome.size());
    std::vector<double> out;
    out.reserve(active_indices_.size());
    for (int i : active_indices_) out.push_back(genome[i]);
    return out;
}

std::pair<std::vector<double>, std::vector<double>> source_bounds(double time_max, const GenomeAdapter& adapter) {
    const double t = time_max;
    std::array<double, GENOME_SIZE> lower{0.0, -4.0, 0.0, 0.0, 0.0, 0.0, -22.0, -2.0, -10.0};
    std::array<double, GENOME_SIZE> upper{0.0, 4.0, 0.0, 0.25 * t, 0.5 * t, t, -2.0, 0.0, 10.0};
    for (int i = 9; i < GENOME_SIZE; ++i) {
        lower[i] = 0.0;
        upper[i] = 1.0;
    }
    std::pair<std::vector<double>, std::vector<double>> out;
    for (int i : adapter.active_indices()) {
        out.first.push_back(lower[i]);
        out.second.push_back(upper[i]);
    }
    return out;
}

// ------------------------------------------------------------------- pilot

ZIRI6Pilot::ZIRI6Pilot(const Genome& genome, double elevator_max_deg, double rudder_max_deg,
                       double reference_time_s_)
    : elevator_scale(1.0 / std::max(elevator_max_deg, 1e-06)),
      rudder_scale(1.0 / std::max(rudder_max_deg, 1e-06)),
      reference_time_s(std::max(reference_time_s_, 0.001)) {
    check_genome_length(genome.size());
    const Genome& g = genome;
    phi0 = g[0];
    theta0 = g[1];
    psi0 = g[2];
    pullup_t = g[3];
    bank_start_t = g[4];
    bank_end_t = g[5];
    dive_gamma = g[6];
    cruise_gamma = g[7];
    bank_phi = g[8];
    lon_dive = {g[9], g[10], g[11]};
    lon_cruise = {g[12], g[13], g[14]};
    lat_cruise = {g[15], g[16], g[17]};
    lat_bank = {g[18], g[19], g[20]};
}

PidState& ZIRI6Pilot::_update(PidState& state, double error, double dt) const {
    state[2] = error - state[0];
    state[0] = error;
    state[1] = state[1] + error * dt / reference_time_s;
    return state;
}

std::pair<double, double> ZIRI6Pilot::commands(double time_s, double gamma_deg, double roll_deg, double dt) {
    const auto output = [](const Gains& gains, const PidState& state) {
        return gains[0] * state[0] + gains[1] * state[1] + gains[2] * state[2];
    };
    // max(-1, min(1, v)): a NaN output becomes +1.
    const auto limit = [](double v) { return std::max(-1.0, std::min(1.0, v)); };

    const bool dive = time_s < pullup_t;
    const Gains& lon_gains = dive ? lon_dive : lon_cruise;
    PidState& lon_state = dive ? _lon_dive_state : _lon_cruise_state;
    const double lon_target = dive ? dive_gamma : cruise_gamma;
    const double elevator = output(lon_gains, _update(lon_state, gamma_deg - lon_target, dt)) * elevator_scale;

    const bool banked = bank_start_t < time_s && time_s < bank_end_t;
    const Gains& lat_gains = banked ? lat_bank : lat_cruise;
    PidState& lat_state = banked ? _lat_bank_state : _lat_cruise_state;
    const double lat_target = banked ? bank_phi : 0.0;
    const double rudder = output(lat_gains, _update(lat_state, roll_deg - lat_target, dt)) * rudder_scale;

    return {limit(elevator), limit(rudder)};
}

// ------------------------------------------------------------------ flight

FlightCondition FlightCondition::from_airframe(const aircraft::AircraftSpec& airframe,
                                               const flight::GliderSpec& flight_spec, const FlightConditionOverrides& overrides) {
    flight::ZIRI6DOFParams params = flight::params_from_airframe_ziri(airframe, flight::engine_flight_spec(flight_spec));
    // The model stands a wing of its own in for one too small to fly (a
    // stored aircraft of no area flew a 0.1 m^2 wing at 134 m/s): that would
    // be no flight of this aircraft.
    if (!(params.wing_area == airframe.wing_area()) || !(params.wing_span == airframe.span_m)) {
        throw InvalidValue(WING_TOO_SMALL_MESSAGE);
    }
    const double height = overrides.launch_height_m.value_or(params.launch_height_m);
    params.launch_height_m = height;
    FlightCondition c{params};
    c.launch_height_m = height;
    if (overrides.time_max_s) c.time_max_s = *overrides.time_max_s;
    if (overrides.dt) c.dt = *overrides.dt;
    if (overrides.water_level_m) c.water_level_m = *overrides.water_level_m;
    if (overrides.wind_mps) c.wind_mps = *overrides.wind_mps;
    if (overrides.stall_margin_deg) c.stall_margin_deg = *overrides.stall_margin_deg;
    if (overrides.reference_time_s) c.reference_time_s = *overrides.reference_time_s;
    return c;
}

FlightOutcome fly_genome(const FlightCondition& condition, const Genome& genome, const FlyOptions& options) {
    // A step or time limit that is no number makes the step count undefined;
    // the others fly a path of NaN or one that never meets the water.
    const std::pair<const char*, double> values[] = {
        {"time_max_s", condition.time_max_s},         {"dt", condition.dt},
        {"water_level_m", condition.water_level_m},   {"launch_height_m", condition.launch_height_m},
        {"wind_mps", condition.wind_mps},             {"stall_margin_deg", condition.stall_margin_deg},
        {"reference_time_s", condition.reference_time_s}};
    for (const auto& [name, value] : values) {
        if (!std::isfinite(value)) throw InvalidValue(std::string("飛行条件の ") + name + " は有限の値でなければなりません");
    }
    ZIRI6Pilot pilot(genome, condition.params.elevator_max_deg, condition.params.rudder_max_deg,
                     condition.reference_time_s);
    flight::ZIRI6DOFParams params = condition.params;
    params.initial_pitch_deg = pilot.theta0;
    params.launch_height_m = condition.launch_height_m;
    flight::ZIRI6DOFState state(params, pilot.psi0);

    const double dt = std::max(condition.dt, MIN_FLIGHT_STEP_S);
    const long steps = std::max(1L, static_cast<long>(round_half_even(condition.time_max_s / dt)));
    // The engine takes the negated wind velocity: +x against a flight
    // heading north is a head wind, which raises the launch airspeed.
    const Eigen::Vector3d wind(condition.wind_mps != 0.0 ? condition.wind_mps : 0.0, 0.0, 0.0);
    const double height = condition.launch_height_m;
    const double stall_limit = params.stall_angle_deg - condition.stall_margin_deg;
    const long track_every = options.record_track ? std::max(1L, steps / std::max(options.track_points, 1)) : 1;

    // Energy per unit mass through the air: height and air speed. Lift and
    // drag give none, so it can only grow by the work of the wind's gradient
    // on the air speed (at most the air speed times the change of the wind
    // met) and by the steps' own error. A step that leaves it higher than
    // that allows has lost the motion (a light airframe at a coarse step
    // flew 2.4e6 m in 0.02 s): the flight ends there, diverged, at the last
    // position it was followed to.
    const double gravity = params.gravity;
    const auto air_energy = [&](const Eigen::Vector3d& air) {
        return gravity * (height - state.position_earth().z()) + 0.5 * air.squaredNorm();
    };
    const auto wind_met = [&](const Eigen::Vector3d& air) { return (air - state.velocity_body()).norm(); };
    Eigen::Vector3d air = state.air_velocity_body(wind);
    double met = wind_met(air);
    const double energy_tolerance =
        FLIGHT_ENERGY_TOLERANCE * (gravity * std::abs(height) + 0.5 * air.squaredNorm());
    double energy_allowed = air_energy(air) + energy_tolerance;
    std::optional<Eigen::Vector3d> followed_to;

    FlightOutcome out;
    out.termination = "time limit";
    double elapsed = 0.0;
    for (long step_index = 0; step_index < steps; ++step_index) {
        if (options.should_stop && step_index % 50 == 0 && options.should_stop()) {
            out.termination = "cancelled";
            break;
        }
        const Eigen::Vector3d position = state.position_earth();
        if (options.record_track && step_index % track_every == 0) {
            out.track.push_back({position.x(), position.y(), height - position.z()});
        }
        const Eigen::Vector3d euler = state.euler_deg();
        const Eigen::Vector3d velocity = state.velocity_body();
        const double forward = velocity.x();
        if (forward <= 1e-06) {
            out.termination = "return flight";
            break;
        }
        const double gamma_deg = euler[1] - std::atan2(velocity.z(), forward) * 180.0 / std::numbers::pi;
        const auto [elevator, rudder] = pilot.commands(elapsed, gamma_deg, euler[0], dt);
        try {
            // A path above its target gives a positive elevator command, which
            // must pitch the nose down: a trailing-edge-down (positive)
            // deflection, which the model makes of a negative command. The
            // rudder command already has the model's sense.
            state.step(dt, wind, 0.0, -elevator, rudder);
        } catch (const InvalidValue&) {
            followed_to = position;
            out.termination = "diverged";
            break;
        }
        const double elapsed_before = elapsed;
        elapsed += dt;
        if (!state.state.allFinite()) {
            // Where a step ends with a speed of no number, its position may
            // still be a number, of no meaning: the human-powered airframe
            // at 0.1 kg and 0.05 s claimed 2.9e263 m in its first step.
            elapsed = elapsed_before;
            followed_to = position;
            out.termination = "diverged";
            break;
        }
        const Eigen::Vector3d air_after = state.air_velocity_body(wind);
        const double met_after = wind_met(air_after);
        energy_allowed += std::max(air.norm(), air_after.norm()) * std::abs(met_after - met);
        if (!(air_energy(air_after) <= energy_allowed)) {
            // The step is not counted: it was not followed.
            elapsed = elapsed_before;
            followed_to = position;
            out.termination = "diverged";
            break;
        }
        air = air_after;
        met = met_after;
        if (std::abs(state.last.number_or("alpha_deg", 0.0)) > stall_limit) {
            out.termination = "stall";
            break;
        }
        if (height - state.position_earth().z() <= condition.water_level_m) {
            out.termination = "water landing";
            break;
        }
    }

    const Eigen::Vector3d position = followed_to.value_or(state.position_earth());
    double distance = std::hypot(position.x(), position.y());
    if (!std::isfinite(distance)) {
        distance = 0.0;
        out.termination = "diverged";
    }
    if (options.record_track) out.track.push_back({position.x(), position.y(), height - position.z()});
    out.distance_m = distance;
    out.duration_s = elapsed;
    return out;
}

double evaluate_genome(const FlightCondition& condition, const Genome& genome,
                       const std::function<bool()>& should_stop) {
    try {
        FlyOptions options;
        options.should_stop = should_stop;
        return fly_genome(condition, genome, options).distance_m;
    } catch (const std::exception&) {
        return 0.0;
    }
}

namespace {

// The share of the longer of two flights by which their distances, and
// their durations, may differ for them to tell one flight: above what a
// step's size changes in a flight the model follows (0.1 % for the preset
// glider from 0.1 s to 0.025 s, 7 % for it at 50 g from 0.005 s to
// 0.00125 s), far below what it changes in one that falls apart (0.017 m in
// 0.02 s against 34 m in 60 s).
constexpr double STEP_AGREEMENT = 0.10;

bool same_flight(const FlightOutcome& a, const FlightOutcome& b) {
    const auto close = [](double x, double y, double least) {
        return std::abs(x - y) <= std::max(STEP_AGREEMENT * std::max(std::abs(x), std::abs(y)), least);
    };
    return close(a.distance_m, b.distance_m, 0.5) && close(a.duration_s, b.duration_s, 0.5);
}

}  // namespace

StepCheck check_step(const FlightCondition& condition, const Genome& genome, const FlightOutcome& flown,
                     double finest_s, const std::function<bool()>& should_stop) {
    const auto fly_at = [&](double dt) {
        FlightCondition c = condition;
        c.dt = dt;
        FlightOutcome out = fly_genome(c, genome, {.should_stop = should_stop});
        if (out.termination == "cancelled") throw CalculationCancelled();
        return out;
    };
    const auto resolved = [&](double dt, const FlightOutcome& at) {
        if (at.termination == "diverged") return false;
        const double finer = std::max(dt / 4.0, MIN_FLIGHT_STEP_S);
        return finer >= dt || same_flight(at, fly_at(finer));
    };
    StepCheck check;
    const double flown_dt = std::max(condition.dt, MIN_FLIGHT_STEP_S);
    const double finer_dt = std::max(flown_dt / 4.0, MIN_FLIGHT_STEP_S);
    if (finer_dt < flown_dt) {
        check.finer_dt_s = finer_dt;
        check.finer = fly_at(finer_dt);
    }
    if (flown.termination != "diverged" && (!check.finer || same_flight(flown, *check.finer))) return check;
    check.resolved = false;
    for (double step = flown_dt;;) {
        // Whole milliseconds, as the window sets a step.
        const double next = std::max(std::floor(step / 2.0 * 1000.0 + 1e-9) / 1000.0, finest_s);
        if (!(next < step)) break;
        step = next;
        if (resolved(step, fly_at(step))) {
            check.needed_s = step;
            break;
        }
    }
    return check;
}

// ------------------------------------------------------- genetic algorithm

GAConfig::GAConfig(const GAConfigFields& fields) : GAConfigFields(fields) {
    if (population_size < 2) throw InvalidValue("個体数は 2 以上にしてください");
    if (elite_count <= 0 || elite_count >= population_size) {
        throw InvalidValue("エリート数は 1 以上・個体数未満にしてください");
    }
    if (crossover != "two_point" && crossover != "uniform") throw InvalidValue("交叉は two_point か uniform です");
    if (generations < 0) throw InvalidValue("世代数は 0 以上にしてください");
    // A rate that is not a number compares false with every draw: no child
    // would ever mutate, silently.
    const auto rate = [](double r) { return r >= 0.0 && r <= 1.0; };
    if (!rate(individual_mutation_rate)) throw InvalidValue("個体突然変異率は 0 以上 1 以下にしてください");
    if (!rate(gene_mutation_rate)) throw InvalidValue("遺伝子突然変異率は 0 以上 1 以下にしてください");
}

SteadyStateGA::SteadyStateGA(Objective objective_, GenomeAdapter adapter_, std::vector<double> lower_,
                             std::vector<double> upper_, GAConfig config_)
    : objective(std::move(objective_)), adapter(std::move(adapter_)), config(std::move(config_)) {
    const size_t n = adapter.active_indices().size();
    if (lower_.size() != n || upper_.size() != n) throw InvalidValue("範囲の長さが遺伝子数と合いません");
    // A NaN bound passes any comparison as false, and an infinite one draws NaN genes: both refused.
    for (size_t j = 0; j < n; ++j) {
        if (!std::isfinite(lower_[j]) || !std::isfinite(upper_[j])) throw InvalidValue("探索範囲に有限でない値があります");
    }
    for (size_t j = 0; j < n; ++j) {
        if (lower_[j] > upper_[j]) throw InvalidValue("下限が上限を超えています");
    }
    lower = Eigen::Map<const Eigen::VectorXd>(lower_.data(), static_cast<Eigen::Index>(n));
    upper = Eigen::Map<const Eigen::VectorXd>(upper_.data(), static_cast<Eigen::Index>(n));
    rng = std::make_unique<SeededRandom>(config.seed);
}

void SteadyStateGA::_draw_row(Population& population, Eigen::Index row) {
    for (Eigen::Index j = 0; j < population.cols(); ++j) population(row, j) = rng->uniform(lower[j], upper[j]);
}

std::vector<double> SteadyStateGA::_score_all(const Population& population) {
    std::vector<Genome> genomes;
    genomes.reserve(static_cast<size_t>(population.rows()));
    for (Eigen::Index r = 0; r < population.rows(); ++r) {
        genomes.push_back(adapter.expand(std::vector<double>(population.row(r).begin(), population.row(r).end())));
    }
    std::vector<double> scores = objective(genomes);
    if (scores.size() != genomes.size()) throw InvalidValue("評価値の数が個体数と合いません");
    for (double& s : scores) {
        if (!std::isfinite(s)) s = -std::numeric_limits<double>::infinity();
    }
    return scores;
}

Population SteadyStateGA::_children(const Population& elite, int count) {
    const Eigen::Index n = elite.cols();
    const std::int64_t e = elite.rows();
    Population children(count, n);
    for (int c = 0; c < count; ++c) {
        const auto a = rng->integer(0, e - 1);
        const auto b = rng->integer(0, e - 1);
        if (config.crossover == "uniform") {
            for (Eigen::Index j = 0; j < n; ++j) children(c, j) = rng->uniform() < 0.5 ? elite(a, j) : elite(b, j);
        } else {
            auto i = rng->integer(0, n);
            auto k = rng->integer(0, n);
            if (k < i) std::swap(i, k);
            children.row(c) = elite.row(a);
            children.row(c).segment(i, k - i) = elite.row(b).segment(i, k - i);
        }
    }
    return children;
}

void SteadyStateGA::_mutate(Population& population) {
    const Eigen::Index n = population.cols();
    std::vector<Eigen::Index> selected;
    for (Eigen::Index r = 0; r < population.rows(); ++r) {
        if (rng->uniform() < config.individual_mutation_rate) _draw_row(population, r);
        selected.clear();
        for (Eigen::Index j = 0; j < n; ++j) {
            if (rng->uniform() < config.gene_mutation_rate) selected.push_back(j);
        }
        for (Eigen::Index j : selected) population(r, j) *= rng->uniform(0.0, 2.0);
        for (Eigen::Index j = 0; j < n; ++j) population(r, j) = std::clamp(population(r, j), lower[j], upper[j]);
    }
}

namespace {

// Best first; equal scores keep their order.
void rank(Population& population, std::vector<double>& scores) {
    std::vector<size_t> order(scores.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return scores[a] > scores[b]; });
    Population ranked(population.rows(), population.cols());
    std::vector<double> ranked_scores(scores.size());
    for (size_t k = 0; k < order.size(); ++k) {
        ranked.row(static_cast<Eigen::Index>(k)) = population.row(static_cast<Eigen::Index>(order[k]));
        ranked_scores[k] = scores[order[k]];
    }
    population = std::move(ranked);
    scores = std::move(ranked_scores);
}

}  // namespace

GAResult SteadyStateGA::run(const GAProgress& progress, const std::function<bool()>& is_cancelled,
                            const std::vector<Genome>& seed_genomes) {
    const int p = config.population_size;
    const int e = config.elite_count;
    const int g_total = config.generations;
    const auto n = static_cast<Eigen::Index>(adapter.active_indices().size());

    // The seeds' active genes, checked before any draw: a gene that is not a number passes the
    // clip below unchanged and would fly, and breed, as a NaN individual.
    std::vector<std::vector<double>> seeds;
    for (size_t k = 0; k < seed_genomes.size() && k < static_cast<size_t>(p); ++k) {
        seeds.push_back(adapter.compact(seed_genomes[k]));
        if (std::any_of(seeds.back().begin(), seeds.back().end(), [](double v) { return std::isnan(v); }))
            throw InvalidValue("初期個体に数値でない遺伝子があります");
    }
    Population population(p, n);
    for (Eigen::Index r = 0; r < p; ++r) _draw_row(population, r);
    for (size_t k = 0; k < seeds.size(); ++k) {
        const std::vector<double>& genes = seeds[k];
        for (Eigen::Index j = 0; j < n; ++j) population(static_cast<Eigen::Index>(k), j) = std::clamp(genes[j], lower[j], upper[j]);
    }
    std::vector<double> scores = _score_all(population);

    std::vector<double> history;
    const auto tell_ranked = [&](int generations_done) {
        if (on_ranked)
            on_ranked(generations_done,
                      adapter.expand(std::vector<double>(population.row(0).begin(), population.row(0).end())),
                      scores.front());
    };
    for (int generation = 1; generation <= g_total; ++generation) {
        // Ranked before the stop test, so that a stop keeps the fittest
        // individual scored so far (the order of equal scores is stable).
        rank(population, scores);
        tell_ranked(generation - 1);
        if (is_cancelled && is_cancelled()) throw Cancelled::for_method("GA最適化");
        history.push_back(scores.front());
        if (progress) progress(generation, g_total, scores.front());
        const Population elite = population.topRows(e);
        Population children = _children(elite, p - e);
        _mutate(children);
        population.bottomRows(p - e) = children;
        if (reuse_elite_scores) {
            const std::vector<double> child_scores = _score_all(children);
            std::copy(child_scores.begin(), child_scores.end(), scores.begin() + e);
        } else {
            scores = _score_all(population);
        }
    }
    rank(population, scores);
    tell_ranked(g_total);
    history.push_back(scores.front());
    if (progress) progress(g_total, g_total, scores.front());

    GAResult result;
    result.best_genome = adapter.expand(std::vector<double>(population.row(0).begin(), population.row(0).end()));
    result.best_distance = scores.front();
    result.history = std::move(history);
    result.final_population = std::move(population);
    result.final_scores = std::move(scores);
    return result;
}

// ------------------------------------------------------ parallel evaluator

Json condition_json(const FlightCondition& c) {
    return Json{{"params", flight::profile_json(c.params.profile_dict())},
                {"time_max_s", c.time_max_s},
                {"dt", c.dt},
                {"water_level_m", c.water_level_m},
                {"launch_height_m", c.launch_height_m},
                {"wind_mps", c.wind_mps},
                {"stall_margin_deg", c.stall_margin_deg},
                {"reference_time_s", c.reference_time_s}};
}

FlightCondition condition_from_json(const Json& json) {
    FlightCondition c{flight::ziri_params_from_json(json.at("params"))};
    c.time_max_s = json.at("time_max_s").get<double>();
    c.dt = json.at("dt").get<double>();
    c.water_level_m = json.at("water_level_m").get<double>();
    c.launch_height_m = json.at("launch_height_m").get<double>();
    c.wind_mps = json.at("wind_mps").get<double>();
    c.stall_margin_deg = json.at("stall_margin_deg").get<double>();
    c.reference_time_s = json.at("reference_time_s").get<double>();
    return c;
}

namespace {

// The distances of a batch of `count` genomes as a worker answered them;
// none unless the answer holds exactly one number per genome.
std::optional<std::vector<double>> batch_distances(const Json& answer, size_t count) {
    if (!answer.is_array() || answer.size() != count) return std::nullopt;
    std::vector<double> out;
    for (const Json& value : answer) {
        if (!value.is_number()) return std::nullopt;
        out.push_back(value.get<double>());
    }
    return out;
}

// The condition a worker process flies its batches under.
std::optional<FlightCondition>& worker_condition() {
    static std::optional<FlightCondition> condition;
    return condition;
}

}  // namespace

Json set_flight_context(const Json& condition) {
    worker_condition() = condition_from_json(condition);
    return Json();
}

Json fly_batch(const Json& genomes) {
    if (!worker_condition()) throw InvalidValue("飛行条件が届いていません");
    Json out = Json::array();
    for (const auto& genome : genomes) out.push_back(evaluate_genome(*worker_condition(), genome.get<Genome>()));
    return out;
}

ParallelEvaluator::ParallelEvaluator(FlightCondition condition_, int workers_, PoolFactory pool_factory)
    : condition(std::move(condition_)), workers(std::max(1, workers_)), _pool_factory(std::move(pool_factory)) {}

ParallelEvaluator::~ParallelEvaluator() { close(); }

ParallelEvaluator& ParallelEvaluator::enter() {
    if (workers > 1 && _pool_factory && !_pool) _pool = _pool_factory(workers, FLIGHT_CONTEXT_JOB, condition_json(condition));
    return *this;
}

void ParallelEvaluator::close() {
    std::unique_ptr<JobPool> pool = std::move(_pool);
    if (pool) pool->shutdown(true, true);
}

std::vector<double> ParallelEvaluator::operator()(const std::vector<Genome>& genomes) {
    const std::function<bool()> cancelled = is_cancelled;
    const std::function<void()> evaluated = on_evaluated;
    return _pool ? _parallel(genomes, cancelled, evaluated) : _serial(genomes, cancelled, evaluated);
}

std::vector<double> ParallelEvaluator::_serial(const std::vector<Genome>& genomes,
                                               const std::function<bool()>& cancelled,
                                               const std::function<void()>& evaluated) {
    const auto stop = [&] { return cancelled && cancelled(); };
    std::vector<double> out;
    out.reserve(genomes.size());
    for (const Genome& genome : genomes) {
        if (stop()) throw Cancelled::for_method("GA最適化");
        const double distance = evaluate_genome(condition, genome, cancelled);
        if (stop()) throw Cancelled::for_method("GA最適化");
        out.push_back(distance);
        if (evaluated) evaluated();
    }
    return out;
}

std::vector<double> ParallelEvaluator::_parallel(const std::vector<Genome>& genomes,
                                                 const std::function<bool()>& cancelled,
                                                 const std::function<void()>& evaluated) {
    // Small batches: a few per process and generation keep every process busy
    // to the end of the generation while sparing most of the messages.
    const size_t per_batch = std::clamp<size_t>(genomes.size() / (4 * static_cast<size_t>(workers)), 1, 4);
    struct Batch {
        size_t first;
        size_t count;
        bool again;  // a second flight after a worker died
    };
    std::map<JobPool::Ticket, Batch> pending;
    const auto submit = [&](const Batch& batch) {
        Json genes = Json::array();
        for (size_t k = batch.first; k < batch.first + batch.count; ++k) genes.push_back(genomes[k]);
        pending.emplace(_pool->submit(FLIGHT_BATCH_JOB, genes, std::chrono::milliseconds(0)), batch);
    };
    for (size_t start = 0; start < genomes.size(); start += per_batch) {
        submit({start, std::min(per_batch, genomes.size() - start), false});
    }
    std::vector<double> out(genomes.size(), 0.0);
    const auto store = [&](size_t index, double distance) {
        out[index] = distance;
        if (evaluated) evaluated();
    };
    const auto pending_tickets = [&] {
        std::vector<JobPool::Ticket> tickets;
        for (const auto& entry : pending) tickets.push_back(entry.first);
        return tickets;
    };
    std::optional<std::string> last_loss;  // of a flight scored 0.0 for want of an answer
    while (!pending.empty()) {
        for (const auto& outcome : _pool->wait_any(pending_tickets(), std::chrono::milliseconds(200))) {
            const Batch batch = pending.at(outcome.ticket);
            pending.erase(outcome.ticket);
            // An answer that is not one number per genome of the batch is no
            // score: the batch is flown again like one whose worker died.
            const std::optional<std::vector<double>> distances =
                outcome.result ? batch_distances(*outcome.result, batch.count) : std::nullopt;
            if (distances) {
                _answered = true;
                for (size_t k = 0; k < batch.count; ++k) store(batch.first + k, (*distances)[k]);
            } else if (!outcome.result && !outcome.worker_lost) {
                throw Error(outcome.failure);
            } else if (!batch.again) {
                // Whichever genome killed its worker, each is flown once more
                // on its own; a second death scores it like a failed flight.
                for (size_t k = 0; k < batch.count; ++k) submit({batch.first + k, 1, true});
            } else {
                last_loss = outcome.result ? "ワーカープロセスの応答を読み取れません" : outcome.failure;
                store(batch.first, 0.0);
            }
        }
        if (cancelled && cancelled()) {
            // The flights in progress end when the evaluator is closed.
            _pool->cancel(pending_tickets());
            throw Cancelled::for_method("GA最適化");
        }
    }
    // Processes that have never flown a genome (they die at start, or answer
    // nothing readable) would score a whole search 0.0 and report it done.
    if (!_answered && last_loss) throw Error(*last_loss);
    return out;
}

}  // namespace halvane::ziri6_ga
