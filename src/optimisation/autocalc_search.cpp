#include "optimisation/autocalc_search.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "airfoil/airfoil_source.h"
#include "airfoil/database.h"
#include "common/eigen_values.h"
#include "common/error_message.h"
#include "common/number_text.h"
#include "common/seeded_random.h"
#include "common/sqlite_db.h"
#include "flight/glider_spec.h"
#include "flight/zephrim3dof.h"
#include "optimisation/autocalc_db.h"
#include "optimisation/nonlinear3dof.h"

namespace halvane::autocalc {

namespace {

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
    return out;
}

double to_multiple_of_1000(double value) { return round_half_even(value / 1000.0) * 1000.0; }

}  // namespace

// ------------------------------------------------------------ Reynolds rules

std::vector<double> SearchSpec::effective_reynolds_list() const {
    if (reynolds_list.empty()) return auto_reynolds_list(*this);
    std::vector<double> out = reynolds_list;
    std::stable_sort(out.begin(), out.end());
    return out;
}

double trim_speed(double mass_kg, double area_m2, double cl) {
    const double weight = std::max(mass_kg, 1.0) * GRAVITY;
    return std::sqrt(2.0 * weight / (RHO * std::max(area_m2, 0.001) * std::max(cl, 0.05)));
}

double search_glide_speed(const SearchSpec& spec, double area_m2, double cl) {
    const double weight = spec.total_mass_kg() * GRAVITY;
    const double square = 2.0 * weight / (RHO * std::max(area_m2, 0.001) * std::max(cl, 0.05));
    if (!(square >= 0.0)) throw InvalidValue("総質量が負のため滑空速度を計算できません");
    return std::max(std::sqrt(square), spec.launch_speed_mps * 0.9);
}

std::vector<ReynoldsSample> reynolds_samples(const SearchSpec& spec) {
    const double nu = std::max(spec.viscosity, 1e-12);
    std::vector<ReynoldsSample> out;
    for (const double chord : {spec.chord_min, spec.chord_max}) {
        const double mean_chord = 0.5 * (chord + spec.chord_min);
        const double area = std::max(mean_chord * spec.span_m, 0.001);
        for (const double cl : {CL_SLOW, CL_FAST}) {
            const double v = search_glide_speed(spec, area, cl);
            out.emplace_back(v * chord / nu, v);
        }
    }
    return out;
}

Range estimate_speed_range(const SearchSpec& spec) {
    const auto samples = reynolds_samples(spec);
    double lo = samples.front().second, hi = lo;
    for (const auto& s : samples) {
        lo = std::min(lo, s.second);
        hi = std::max(hi, s.second);
    }
    return {lo, hi};
}

std::vector<double> auto_reynolds_list(const SearchSpec& spec, std::optional<int> count) {
    const int wanted = count && *count != 0 ? *count : spec.reynolds_count;
    const int n = std::max(1, std::min(wanted, 6));
    const auto samples = reynolds_samples(spec);
    double smallest = samples.front().first, largest = smallest;
    for (const auto& s : samples) {
        smallest = std::min(smallest, s.first);
        largest = std::max(largest, s.first);
    }
    const double lo = std::max(smallest, 10000.0);
    const double hi = std::max(largest, 1.5 * lo);
    if (n == 1) return {to_multiple_of_1000(std::sqrt(lo * hi))};
    std::vector<double> out;
    for (int i = 0; i < n; ++i) {
        const double value = i == 0 ? lo : i == n - 1 ? hi : lo * std::pow(hi / lo, static_cast<double>(i) / (n - 1));
        out.push_back(to_multiple_of_1000(value));
    }
    return out;
}

std::string reynolds_note(const SearchSpec& spec) {
    const auto [v_lo, v_hi] = estimate_speed_range(spec);
    std::vector<std::string> values;
    for (const double re : spec.effective_reynolds_list()) values.push_back(group_thousands(re, 0));
    const std::string line1 = (spec.reynolds_list.empty() ? "自動算出" : "指定値") + std::string(": ") + join(values, " / ");
    const std::string line2 = "  コード長 " + format_fixed(spec.chord_min, 2) + "〜" + format_fixed(spec.chord_max, 2) +
                              " m × 滑空速度 " + format_fixed(v_lo, 1) + "〜" + format_fixed(v_hi, 1) +
                              " m/s ÷ ν=" + format_real(spec.viscosity, 2, 'e');
    const std::string line3 = "  (速度は W=" + format_fixed(spec.total_mass_kg(), 1) + " kg・翼幅 " +
                              format_fixed(spec.span_m, 1) + " m のつり合い V=√(2W/ρSC_L) と発進速度 " +
                              format_fixed(spec.launch_speed_mps, 1) + " m/s から)";
    return line1 + "\n" + line2 + "\n" + line3;
}

// ------------------------------------------------------------ candidates

Candidates select_candidates(const SearchSpec& spec, const std::filesystem::path& db_path) {
    const std::filesystem::path path = db_path.empty() ? airfoil_source::catalogue_file() : db_path;
    // The ends are sums of decimal fractions that a double holds only nearly
    // (12 % + 2 % gives 0.13999999999999999): a slack far below any measured
    // thickness keeps an airfoil stored exactly at an end (0.14, from
    // coordinates of few decimals) inside the band.
    constexpr double end_slack = 1e-12;
    const double lo = spec.root_thickness - spec.thickness_tolerance - end_slack;
    const double hi = spec.root_thickness + spec.thickness_tolerance + end_slack;
    sqlite::Connection conn(path, sqlite::Access::ReadOnly);
    // A point count that another program left as text or a blob (which
    // sorts above every number in SQL and reads as 0), a fraction or an
    // infinity holds no count (get_whole_or): the airfoil is not known to
    // have enough points and is no candidate. Such rows are read all the
    // same, to be named with the reason as the preparation names the
    // airfoils it drops, and passed over before the limit counts, so they
    // take no candidate's place. A whole count below 30 (or NULL, read as 0)
    // is one of too few, which is no damage.
    // A thickness left as text, a blob or an infinity holds no measure
    // (get_finite): whether the airfoil lies in the band is not known, so it
    // is no candidate either, and is named with that reason. Such rows come
    // first and take no place under the limit. NULL is a thickness never
    // measured, no damage.
    const std::string damaged_thickness =
        "(max_thickness IS NOT NULL AND NOT " + database::detail::finite_number("max_thickness") + ")";
    sqlite::Statement query = conn.prepare(
        "SELECT id, name, filename, max_thickness, max_camber, point_count, " + damaged_thickness +
        " AS damaged_thickness FROM airfoils "
        "WHERE ((max_thickness IS NOT NULL AND max_thickness BETWEEN ? AND ?) OR " + damaged_thickness + ") "
        "AND (typeof(point_count) IN ('text', 'blob') "
        "OR (typeof(point_count) = 'real' AND point_count <> CAST(point_count AS INTEGER)) "
        "OR (typeof(point_count) IN ('integer', 'real') AND point_count >= 30)) "
        "ORDER BY damaged_thickness DESC, ABS(max_thickness - ?) ASC, id ASC");
    query.bind_all(lo, hi, spec.root_thickness);
    Candidates selected;
    std::vector<CandidateRow>& out = selected.rows;
    // A negative limit is none, as SQL's LIMIT has it.
    const bool limited = spec.max_airfoils >= 0;
    while ((!limited || out.size() < static_cast<size_t>(spec.max_airfoils)) && query.step()) {
        if (query.get_int(6) != 0) {
            selected.passed_over.emplace_back(query.get_text(1), DAMAGED_THICKNESS);
            continue;
        }
        const std::optional<int64_t> point_count = query.get_whole_or(5, 0);
        if (!point_count) {
            selected.passed_over.emplace_back(query.get_text(1), DAMAGED_POINT_COUNT);
            continue;
        }
        CandidateRow row;
        row.id = query.get_int(0);
        row.name = query.get_text(1);
        row.filename = query.get_text(2);
        row.max_thickness = query.get_double(3);
        row.max_camber = query.get_optional_double(4);
        row.point_count = *point_count;
        out.push_back(std::move(row));
    }
    return selected;
}

std::vector<CandidateRow> filter_airfoils(const SearchSpec& spec, const std::filesystem::path& db_path) {
    return select_candidates(spec, db_path).rows;
}

int64_t catalogue_airfoil_count(const std::filesystem::path& db_path) {
    const std::filesystem::path path = db_path.empty() ? airfoil_source::catalogue_file() : db_path;
    sqlite::Connection conn(path, sqlite::Access::ReadOnly);
    sqlite::Statement query = conn.prepare("SELECT COUNT(*) FROM airfoils");
    return query.step() ? query.get_int(0) : 0;
}

std::vector<int64_t> PolarLibrary::airfoil_ids() const {
    std::vector<int64_t> ids;
    for (const auto& entry : polars) ids.push_back(entry.first);
    return ids;
}

std::string PolarLibrary::name_of(int64_t id) const {
    const auto it = names.find(id);
    return it != names.end() ? it->second : "#" + std::to_string(id);
}

PolarLibrary build_polar_library(const SearchSpec& spec, const std::vector<CandidateRow>& candidates,
                                 const ProgressFn& progress, const CancelFn& is_cancelled) {
    PolarLibrary library;
    const std::vector<double> reynolds = spec.effective_reynolds_list();
    const int count = static_cast<int>(reynolds.size());
    const int total = std::max(static_cast<int>(candidates.size()) * count, 1);
    int done = 0;
    const auto check_stop = [&] {
        if (is_cancelled && is_cancelled()) throw Cancelled("XFOIL事前解析を停止しました");
    };
    for (const CandidateRow& candidate : candidates) {
        check_stop();
        std::vector<wing::XfoilPolar> collected;
        std::optional<std::string> reason;
        const int candidate_start = done;
        for (const double re : reynolds) {
            check_stop();
            if (progress) progress(done, total, "XFOIL: " + candidate.name + "  Re=" + group_thousands(re, 0));
            wing::SectionCase one;
            one.panel = 1;
            one.eta_start = 0.0;
            one.eta_end = 1.0;
            one.eta_mid = 0.5;
            one.chord_m = 1.0;
            one.airfoil_id = candidate.id;
            one.airfoil_name = candidate.name;
            one.reynolds = re;
            std::vector<wing::SectionCase> cases{one};
            const double speed = re * spec.viscosity / 1.0;
            try {
                wing::prepare_xfoil_polars(cases, speed, spec.alpha_start, spec.alpha_end, spec.alpha_step, {},
                                           is_cancelled, spec.xfoil_timeout_s);
            } catch (const Cancelled&) {
                throw;
            } catch (const std::exception& e) {
                reason = error_text(e);
                break;
            }
            collected.push_back(*cases.front().polar);
            ++done;
        }
        if (reason) {
            // Its cases not run count as done: the next candidate starts
            // where its own share begins.
            library.skipped.emplace_back(candidate.name, *reason);
            done = candidate_start + count;
            continue;
        }
        try {
            library.polars.insert_or_assign(candidate.id, optimisation::MultiRePolar::from_polars(collected));
        } catch (const std::exception& e) {
            library.skipped.emplace_back(candidate.name, error_text(e));
            continue;
        }
        library.names[candidate.id] = candidate.name;
        library.thickness[candidate.id] = candidate.max_thickness;
    }
    if (progress) {
        progress(total, total,
                 "XFOIL事前解析 完了: 使用 " + std::to_string(library.size()) + " 翼型 / 除外 " +
                     std::to_string(library.skipped.size()) + " 翼型");
    }
    return library;
}

// ------------------------------------------------------------ design

std::string Genome::describe(const PolarLibrary& library) const {
    std::vector<std::string> foils, chord_texts;
    for (const int64_t id : airfoil_ids) foils.push_back(library.name_of(id));
    for (const double c : chords) chord_texts.push_back(format_fixed(c, 2));
    return join(foils, " / ") + "  コード" + join(chord_texts, "-") + " m  主翼" + format_fixed(wsetang_deg, 1) +
           "° 尾翼" + format_fixed(tsetang_deg, 1) + "° 上反角" + format_fixed(dihedral_deg, 1) + "/" +
           format_fixed(dihedral_outer_deg, 1) + "°@" + format_fixed(dihedral_break, 2);
}

Genome random_genome(const SearchSpec& spec, const PolarLibrary& library, SeededRandom& rng) {
    const std::vector<int64_t> ids = library.airfoil_ids();
    if (ids.empty()) throw InvalidValue("使える翼型が1つもありません(XFOILが全て失敗しました)");
    const int panels = spec.panels;
    Genome genome;
    double chord = rng.uniform(0.6 * spec.chord_max, spec.chord_max);
    for (int k = 0; k <= panels; ++k) {
        genome.chords.push_back(std::clamp(round_decimals(chord, 3), spec.chord_min, spec.chord_max));
        chord *= rng.uniform(0.6, 0.98);
    }
    for (int k = 0; k < panels; ++k) genome.airfoil_ids.push_back(ids[rng.choice(ids.size())]);
    const auto draw = [&](const Range& range, int decimals) {
        return round_decimals(rng.uniform(range.first, range.second), decimals);
    };
    genome.wsetang_deg = draw(spec.wsetang_range, 2);
    genome.tsetang_deg = draw(spec.tsetang_range, 2);
    genome.dihedral_deg = draw(spec.dihedral_range, 2);
    genome.dihedral_outer_deg = draw(spec.dihedral_range, 2);
    genome.dihedral_break = draw(spec.dihedral_break_range, 3);
    return genome;
}

aircraft::AircraftSpec build_airframe(const SearchSpec& spec, const Genome& genome,
                                      const aircraft::AircraftSpec* templ) {
    aircraft::AircraftSpec airframe = templ ? *templ : aircraft::glider_airframe();
    const int panels = spec.panels;
    if (panels < 1 || genome.airfoil_ids.size() < static_cast<size_t>(panels) ||
        genome.chords.size() < static_cast<size_t>(panels) + 1) {
        throw InvalidValue("設計の翼型またはコード長が区間数に足りません");
    }
    airframe.span_m = spec.span_m;
    airframe.dihedral_deg = genome.dihedral_deg;
    airframe.dihedral_outer_deg = genome.dihedral_outer_deg;
    airframe.dihedral_break = genome.dihedral_break;
    airframe.wing_airfoil_id = static_cast<int>(genome.airfoil_ids.front());
    std::vector<aircraft::PlanformStation> stations;
    for (int k = 0; k <= panels; ++k) {
        const double s = k == panels ? 1.0 : static_cast<double>(k) / panels;
        stations.push_back({s, genome.chords[static_cast<size_t>(k)],
                            static_cast<int>(genome.airfoil_ids[static_cast<size_t>(std::min(k, panels - 1))])});
    }
    airframe.set_planform_sections(stations);
    return airframe;
}

std::vector<wing::SectionCase> section_cases_from_library(const SearchSpec& spec,
                                                           const aircraft::AircraftSpec& airframe,
                                                           const PolarLibrary& library) {
    std::vector<wing::SectionCase> cases = wing::section_panels(airframe);
    for (wing::SectionCase& c : cases) {
        const auto polar = library.polars.find(c.airfoil_id);
        if (polar == library.polars.end()) {
            throw MissingPolar("翼型 #" + std::to_string(c.airfoil_id) + " のポーラがありません");
        }
        c.airfoil_name = library.name_of(c.airfoil_id);
        c.reynolds = std::max(spec.launch_speed_mps * c.chord_m / spec.viscosity, 1000.0);
        c.multi_re_polar = std::make_shared<const optimisation::MultiRePolar>(polar->second);
    }
    return cases;
}

// ------------------------------------------------------------ evaluation

double LightFlightSpec::cl_alpha_per_deg() const { return flight::lift_slope_per_deg(aspect_ratio); }

double LightFlightSpec::alpha_trim_deg() const { return alpha0_deg + cl_trim / cl_alpha_per_deg(); }

flight::EngineFlightSpec LightFlightSpec::engine_spec() const {
    flight::EngineFlightSpec out;
    out.mass_kg = mass_kg;
    out.launch_speed = launch_speed;
    out.alpha0_deg = alpha0_deg;
    out.cd0 = cd0;
    out.oswald = oswald;
    out.cl_max = cl_max;
    out.cl_trim = cl_trim;
    out.aspect_ratio = aspect_ratio;
    return out;
}

EvaluationRecord EvaluationRecord::failure(Genome genome, std::string error) {
    EvaluationRecord record;
    record.genome = std::move(genome);
    record.error = std::move(error);
    return record;
}

double penalised_fitness(double distance_m, bool touchdown, bool stalled) {
    double fitness = distance_m;
    if (!touchdown) fitness *= 0.5;
    if (stalled) fitness *= 0.85;
    return fitness;
}

flight::ZephrimParams design_params(const SearchSpec& spec, const Genome& genome,
                                    const aircraft::AircraftSpec& airframe,
                                    const flight::EngineFlightSpec& flight_spec) {
    flight::ZephrimParams params = flight::params_from_airframe(airframe, flight_spec, "glider");
    params.mass = spec.total_mass_kg();
    params.vel0 = spec.launch_speed_mps;
    params.theta_deg0 = spec.launch_pitch_deg;
    params.wsetang = genome.wsetang_deg;
    params.tsetang = genome.tsetang_deg;
    return params;
}

optimisation::GlideSettings glide_settings(const SearchSpec& spec) {
    optimisation::GlideSettings settings;
    settings.launch_height_m = spec.launch_height_m;
    settings.dt = spec.dt;
    settings.max_time_s = spec.max_time_s;
    settings.strips = spec.strips;
    settings.ground_effect = spec.ground_effect;
    settings.viscosity = spec.viscosity;
    return settings;
}

namespace {

// A glide whose distance or time is not a number can neither be ranked nor
// stored.
void check_finite(const optimisation::Nonlinear3DOFResult& result) {
    if (!std::isfinite(result.distance_m) || !std::isfinite(result.duration_s)) {
        throw InvalidValue("滑空距離または飛行時間が数値になりませんでした");
    }
}

}  // namespace

StaticStability static_stability(const SearchSpec& spec, const flight::ZephrimParams& params,
                                 const aircraft::AircraftSpec& airframe, const std::vector<wing::SectionCase>& cases) {
    optimisation::Nonlinear3DOFModel model(params, airframe, cases, spec.strips, false, spec.viscosity);
    const LightFlightSpec light;
    const double speed = trim_speed(spec.total_mass_kg(), params.warea(), light.cl_trim);
    const double centre_deg = light.alpha_trim_deg() - params.wsetang;
    constexpr double HALF_STEP_DEG = 1.0;
    const double d2r = std::numbers::pi / 180.0;
    const auto below = model.steady_coefficients((centre_deg - HALF_STEP_DEG) * d2r, params.tsetang, speed);
    const auto above = model.steady_coefficients((centre_deg + HALF_STEP_DEG) * d2r, params.tsetang, speed);
    const double d_lift = above.lift - below.lift;
    const double d_moment = above.moment - below.moment;
    if (!(d_lift > 0.0) || !std::isfinite(d_lift) || !std::isfinite(d_moment)) {
        throw InvalidValue("縦の静安定を求められません(揚力係数が迎角とともに増えません)");
    }
    StaticStability out;
    out.cg = params.lhg / params.wchord;
    out.neutral_point = out.cg - d_moment / d_lift;
    return out;
}

std::string unstable_text(const StaticStability& stability) {
    return "縦の静安定余裕 " + format_fixed(100.0 * stability.margin(), 1) + " %(中立点 " +
           format_fixed(stability.neutral_point, 3) + " c̄ が重心 " + format_fixed(stability.cg, 3) +
           " c̄ より前): 静的に不安定な設計は飛べません";
}

EvaluationRecord evaluate_genome(const SearchSpec& spec, const Genome& genome, const PolarLibrary& library) {
    try {
        const aircraft::AircraftSpec airframe = build_airframe(spec, genome);
        const auto cases = section_cases_from_library(spec, airframe, library);
        LightFlightSpec flight_spec;
        flight_spec.mass_kg = spec.total_mass_kg();
        flight_spec.launch_speed = spec.launch_speed_mps;
        const flight::ZephrimParams params = design_params(spec, genome, airframe, flight_spec.engine_spec());
        // The c.g. stays where the airframe puts it (0.3 m behind the wing's
        // aerodynamic centre); a wide chord brings the neutral point ahead of
        // it, and a design that diverges in pitch has no glide to rank.
        const StaticStability stability = static_stability(spec, params, airframe, cases);
        if (!(stability.margin() >= 0.0)) throw StaticallyUnstable(unstable_text(stability));
        const auto result = optimisation::simulate_checked(params, airframe, cases, glide_settings(spec));
        check_finite(result);
        if (result.half_step_distance_m && !std::isfinite(*result.half_step_distance_m)) {
            // The half-step glide failed: the distance stands unconfirmed.
            throw Error(result.notes.back());
        }
        EvaluationRecord record;
        record.ok = true;
        record.genome = genome;
        FlightSummary flight;
        flight.distance_m = result.distance_m;
        if (!result.step_converged) flight.half_step_distance_m = result.half_step_distance_m;
        record.fitness = penalised_fitness(flight.ranked_distance_m(), result.touchdown, result.stalled);
        flight.duration_s = result.duration_s;
        flight.touchdown = result.touchdown;
        flight.stalled = result.stalled;
        flight.wing_area_m2 = airframe.wing_area();
        flight.aspect_ratio = airframe.span_m * airframe.span_m / std::max(flight.wing_area_m2, 1e-09);
        if (!result.speed_mps.empty()) {
            const auto [lo, hi] = std::minmax_element(result.speed_mps.begin(), result.speed_mps.end());
            flight.speed_min = *lo;
            flight.speed_max = *hi;
        }
        record.flight = flight;
        return record;
    } catch (const std::exception& e) {
        return EvaluationRecord::failure(genome, error_text(e));
    }
}

// ------------------------------------------------------------ JSON forms

namespace {

Json matrix_json(const Eigen::MatrixXd& m) {
    Json rows = Json::array();
    for (Eigen::Index r = 0; r < m.rows(); ++r) {
        Json row = Json::array();
        for (Eigen::Index c = 0; c < m.cols(); ++c) row.push_back(m(r, c));
        rows.push_back(std::move(row));
    }
    return rows;
}

Eigen::MatrixXd matrix_from(const Json& rows) {
    const Eigen::Index n = static_cast<Eigen::Index>(rows.size());
    const Eigen::Index m = n ? static_cast<Eigen::Index>(rows.at(0).size()) : 0;
    Eigen::MatrixXd out(n, m);
    for (Eigen::Index r = 0; r < n; ++r) {
        for (Eigen::Index c = 0; c < m; ++c) out(r, c) = rows.at(r).at(c).get<double>();
    }
    return out;
}

Eigen::VectorXd vector_from(const Json& json) {
    const auto values = json.get<std::vector<double>>();
    return eigen_view(values);
}

Json polar_json(const optimisation::MultiRePolar& p) {
    return Json{{"airfoil_id", p.airfoil_id}, {"name", p.name},          {"reynolds", to_vector(p.reynolds)},
                {"alpha_deg", to_vector(p.alpha_deg)}, {"cl", matrix_json(p.cl)}, {"cd", matrix_json(p.cd)}};
}

optimisation::MultiRePolar polar_from(const Json& json) {
    optimisation::MultiRePolar p;
    p.airfoil_id = json.at("airfoil_id").get<int64_t>();
    p.name = json.at("name").get<std::string>();
    p.reynolds = vector_from(json.at("reynolds"));
    p.alpha_deg = vector_from(json.at("alpha_deg"));
    p.cl = matrix_from(json.at("cl"));
    p.cd = matrix_from(json.at("cd"));
    return p;
}

Json range_json(const Range& r) { return Json::array({r.first, r.second}); }
Range range_from(const Json& json) { return {json.at(0).get<double>(), json.at(1).get<double>()}; }

// Every field of the settings with its JSON name, read and written the same way.
template <class Fn>
void each_spec_field(SearchSpec& s, Fn&& fn) {
    fn("pilot_mass_kg", s.pilot_mass_kg);
    fn("airframe_mass_kg", s.airframe_mass_kg);
    fn("root_thickness", s.root_thickness);
    fn("thickness_tolerance", s.thickness_tolerance);
    fn("max_airfoils", s.max_airfoils);
    fn("alpha_start", s.alpha_start);
    fn("alpha_end", s.alpha_end);
    fn("alpha_step", s.alpha_step);
    fn("reynolds_list", s.reynolds_list);
    fn("reynolds_count", s.reynolds_count);
    fn("xfoil_timeout_s", s.xfoil_timeout_s);
    fn("viscosity", s.viscosity);
    fn("launch_height_m", s.launch_height_m);
    fn("launch_speed_mps", s.launch_speed_mps);
    fn("launch_pitch_deg", s.launch_pitch_deg);
    fn("dt", s.dt);
    fn("max_time_s", s.max_time_s);
    fn("strips", s.strips);
    fn("ground_effect", s.ground_effect);
    fn("span_m", s.span_m);
    fn("chord_min", s.chord_min);
    fn("chord_max", s.chord_max);
    fn("wsetang_range", s.wsetang_range);
    fn("tsetang_range", s.tsetang_range);
    fn("dihedral_range", s.dihedral_range);
    fn("dihedral_break_range", s.dihedral_break_range);
    fn("panels", s.panels);
    fn("population", s.population);
    fn("generations", s.generations);
    fn("elite", s.elite);
    fn("mutation_rate", s.mutation_rate);
    fn("seed", s.seed);
    fn("workers", s.workers);
}

template <class T>
Json field_json(const T& value) {
    if constexpr (std::is_same_v<T, Range>) {
        return range_json(value);
    } else {
        return value;
    }
}

template <class T>
void field_from(const Json& json, T& value) {
    if constexpr (std::is_same_v<T, Range>) {
        value = range_from(json);
    } else {
        value = json.get<T>();
    }
}

template <class K, class V>
Json pairs_json(const std::map<K, V>& map) {
    Json out = Json::array();
    for (const auto& [k, v] : map) out.push_back(Json::array({k, v}));
    return out;
}

}  // namespace

Json to_json(const SearchSpec& spec) {
    Json out = Json::object();
    SearchSpec copy = spec;
    each_spec_field(copy, [&](const char* name, const auto& value) { out[name] = field_json(value); });
    return out;
}

SearchSpec search_spec_from_json(const Json& json) {
    SearchSpec spec;
    each_spec_field(spec, [&](const char* name, auto& value) { field_from(json.at(name), value); });
    return spec;
}

Json to_json(const Genome& g) {
    return Json{{"airfoil_ids", g.airfoil_ids},           {"chords", g.chords},
                {"wsetang_deg", g.wsetang_deg},           {"tsetang_deg", g.tsetang_deg},
                {"dihedral_deg", g.dihedral_deg},         {"dihedral_outer_deg", g.dihedral_outer_deg},
                {"dihedral_break", g.dihedral_break}};
}

Genome genome_from_json(const Json& json) {
    Genome g;
    g.airfoil_ids = json.at("airfoil_ids").get<std::vector<int64_t>>();
    g.chords = json.at("chords").get<std::vector<double>>();
    g.wsetang_deg = json.at("wsetang_deg").get<double>();
    g.tsetang_deg = json.at("tsetang_deg").get<double>();
    g.dihedral_deg = json.at("dihedral_deg").get<double>();
    g.dihedral_outer_deg = json.at("dihedral_outer_deg").get<double>();
    g.dihedral_break = json.at("dihedral_break").get<double>();
    return g;
}

Json to_json(const PolarLibrary& library) {
    Json polars = Json::array();
    for (const auto& [id, polar] : library.polars) polars.push_back(Json::array({id, polar_json(polar)}));
    Json skipped = Json::array();
    for (const auto& [name, reason] : library.skipped) skipped.push_back(Json::array({name, reason}));
    return Json{{"polars", polars},
                {"names", pairs_json(library.names)},
                {"thickness", pairs_json(library.thickness)},
                {"skipped", skipped}};
}

PolarLibrary polar_library_from_json(const Json& json) {
    PolarLibrary library;
    for (const auto& entry : json.at("polars")) library.polars[entry.at(0).get<int64_t>()] = polar_from(entry.at(1));
    for (const auto& entry : json.at("names")) library.names[entry.at(0).get<int64_t>()] = entry.at(1).get<std::string>();
    for (const auto& entry : json.at("thickness")) library.thickness[entry.at(0).get<int64_t>()] = entry.at(1).get<double>();
    for (const auto& entry : json.at("skipped")) {
        library.skipped.emplace_back(entry.at(0).get<std::string>(), entry.at(1).get<std::string>());
    }
    return library;
}

Json to_json(const EvaluationRecord& r) {
    Json out{{"ok", r.ok}, {"fitness", r.fitness}, {"genome", to_json(r.genome)}, {"error", r.error}};
    if (r.flight) {
        const FlightSummary& f = *r.flight;
        out["flight"] = Json{{"distance_m", f.distance_m},     {"duration_s", f.duration_s},
                             {"touchdown", f.touchdown},       {"stalled", f.stalled},
                             {"wing_area_m2", f.wing_area_m2}, {"aspect_ratio", f.aspect_ratio},
                             {"speed_min", f.speed_min},       {"speed_max", f.speed_max}};
        if (f.half_step_distance_m) out["flight"]["half_step_distance_m"] = *f.half_step_distance_m;
    }
    return out;
}

EvaluationRecord evaluation_record_from_json(const Json& json) {
    EvaluationRecord r;
    r.ok = json.at("ok").get<bool>();
    r.fitness = json.at("fitness").get<double>();
    r.genome = genome_from_json(json.at("genome"));
    r.error = json.at("error").get<std::string>();
    if (json.contains("flight")) {
        const Json& f = json.at("flight");
        r.flight = FlightSummary{f.at("distance_m").get<double>(),   f.at("duration_s").get<double>(),
                                 f.at("touchdown").get<bool>(),      f.at("stalled").get<bool>(),
                                 f.at("wing_area_m2").get<double>(), f.at("aspect_ratio").get<double>(),
                                 f.at("speed_min").get<double>(),    f.at("speed_max").get<double>(),
                                 f.contains("half_step_distance_m")
                                     ? std::optional(f.at("half_step_distance_m").get<double>())
                                     : std::nullopt};
    }
    return r;
}

// ------------------------------------------------------------ worker jobs

namespace {

std::optional<PolarLibrary>& worker_library() {
    static std::optional<PolarLibrary> library;
    return library;
}

}  // namespace

Json set_library_context(const Json& library) {
    worker_library() = polar_library_from_json(library);
    return Json();
}

Json evaluate_job(const Json& input) {
    if (!worker_library()) throw InvalidValue("翼型ポーラのライブラリが届いていません");
    return to_json(evaluate_genome(search_spec_from_json(input.at("spec")), genome_from_json(input.at("genome")),
                                   *worker_library()));
}

// ------------------------------------------------------------ storing

std::vector<int64_t> save_ranking(const SearchSpec& spec, const PolarLibrary& library,
                                  const std::vector<EvaluationRecord>& ranked, const std::string& label,
                                  const std::filesystem::path& db_path) {
    struct Flown {
        aircraft::AircraftSpec airframe;
        std::vector<wing::SectionCase> cases;
        flight::ZephrimParams params;
        optimisation::Nonlinear3DOFResult result;
    };
    // Every design is flown before the first store, so a failing flight
    // leaves the database as it was.
    std::vector<Flown> flown;
    for (const EvaluationRecord& entry : ranked) {
        Flown f;
        f.airframe = build_airframe(spec, entry.genome);
        f.cases = section_cases_from_library(spec, f.airframe, library);
        flight::GliderSpec flight_spec = flight::glider_spec();
        flight_spec.mass_kg = spec.total_mass_kg();
        f.params = design_params(spec, entry.genome, f.airframe, flight::engine_flight_spec(flight_spec));
        const optimisation::GlideSettings settings = glide_settings(spec);
        f.result = optimisation::simulate(f.params, f.airframe, f.cases, settings);
        check_finite(f.result);
        // A record of this very glide (the search's own, whose distance it
        // gives to the last bit) holds its half-step check: a half-step
        // distance where that contradicted it, none where it agreed.
        const bool same_glide = entry.ok && entry.flight && entry.flight->distance_m == f.result.distance_m;
        if (!same_glide) {
            optimisation::check_step(f.params, f.airframe, f.cases, settings, f.result);
        } else if (entry.flight->half_step_distance_m) {
            optimisation::record_half_step(settings, *entry.flight->half_step_distance_m, f.result);
        }
        flown.push_back(std::move(f));
    }
    std::vector<int64_t> ids;
    for (size_t n = 0; n < flown.size(); ++n) {
        autocalc_db::SaveOptions options;
        options.path = db_path;
        options.label = label.empty() ? "GA探索 第" + std::to_string(n + 1) + "位" : label;
        options.launch_height_m = spec.launch_height_m;
        options.pilot_mass_kg = spec.pilot_mass_kg;
        options.airframe_mass_kg = spec.airframe_mass_kg;
        options.root_thickness = spec.root_thickness;
        options.ground_effect = spec.ground_effect;
        options.dt_s = spec.dt;
        options.strips = spec.strips;
        options.alpha_range = {spec.alpha_start, spec.alpha_end, spec.alpha_step};
        try {
            ids.push_back(autocalc_db::save_run(flown[n].result, flown[n].params, flown[n].airframe, flown[n].cases,
                                                options));
        } catch (const std::exception& e) {
            throw PartialSave("結果の保存に失敗しました(保存済み " + std::to_string(ids.size()) + " / " +
                                  std::to_string(flown.size()) + " 件): " + error_text(e),
                              ids);
        }
    }
    return ids;
}

}  // namespace halvane::autocalc
