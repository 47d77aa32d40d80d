// The automatic search's settings and Reynolds rules (against the steady-glide
// closed form), the candidate query and polar library on a small catalogue
// with stored runs and with XFOIL's stand-in past the search's time-out, the
// design genome and its airframe, and the evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "airfoil/airfoil_test_support.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "autocalc_fixtures.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/seeded_random.h"
#include "common/sqlite_db.h"
#include "flight/glider_spec.h"
#include "optimisation/autocalc_db.h"
#include "optimisation/autocalc_genetic.h"
#include "optimisation/autocalc_search.h"
#include "support/test_support.h"

namespace halvane::autocalc {
namespace {

using halvane::testing::ScopedEnv;
using testing::example_genome;
using testing::library_of;

// sqrt(2 W / (rho S CL)) with the default total mass of 95 kg.
double closed_form_speed(double area, double cl) { return std::sqrt(2.0 * 95.0 * 9.80665 / (1.225 * area * cl)); }

TEST(AutocalcReynolds, SamplesFollowTheSteadyGlideClosedForm) {
    const SearchSpec spec;
    const auto samples = reynolds_samples(spec);
    ASSERT_EQ(samples.size(), 4u);
    // (chord, CL, published speed, published Reynolds number)
    const struct {
        double chord, cl, speed, reynolds;
    } table[] = {{0.35, 1.3, 15.795, 368543}, {0.35, 0.45, 26.846, 626402},
                 {1.6, 1.3, 9.463, 1009419},  {1.6, 0.45, 16.085, 1715682}};
    for (size_t i = 0; i < 4; ++i) {
        const double area = 0.5 * (table[i].chord + 0.35) * 13.4;
        const double v = closed_form_speed(area, table[i].cl);
        EXPECT_NEAR(samples[i].second, v, 1e-12 * v);
        EXPECT_NEAR(samples[i].second, table[i].speed, 5e-4);
        EXPECT_NEAR(samples[i].first, table[i].reynolds, 0.5);
    }
    const auto [lo, hi] = estimate_speed_range(spec);
    EXPECT_NEAR(lo, 9.463, 5e-4);
    EXPECT_NEAR(hi, 26.846, 5e-4);

    EXPECT_NEAR(trim_speed(95.0, 12.0), 12.211, 5e-4);
    EXPECT_NEAR(trim_speed(0.0, 0.0, 0.0), std::sqrt(2.0 * 9.80665 / (1.225 * 0.001 * 0.05)), 1e-9);
    EXPECT_NEAR(trim_speed(0.0, 0.0, 0.0), 565.877, 5e-4);
    SearchSpec weightless;
    weightless.pilot_mass_kg = weightless.airframe_mass_kg = 0.0;
    EXPECT_DOUBLE_EQ(search_glide_speed(weightless, 4.0, 1.0), 0.9 * 7.6);
    SearchSpec negative;
    negative.pilot_mass_kg = -200.0;
    EXPECT_THROW(reynolds_note(negative), InvalidValue);
}

TEST(AutocalcReynolds, AutomaticAndGivenLists) {
    SearchSpec spec;
    EXPECT_EXACT(spec.effective_reynolds_list(), (std::vector<double>{369000, 795000, 1716000}));
    EXPECT_EXACT(auto_reynolds_list(spec, 6), (std::vector<double>{369000, 501000, 682000, 927000, 1261000, 1716000}));
    EXPECT_EXACT(auto_reynolds_list(spec, 1), (std::vector<double>{795000}));
    // (count, reynolds_count, values expected)
    const struct {
        std::optional<int> count;
        int reynolds_count;
        size_t size;
    } counts[] = {{10, 3, 6}, {0, 3, 3}, {std::nullopt, 4, 4}, {-1, 3, 1}, {std::nullopt, 0, 1}};
    for (const auto& c : counts) {
        spec.reynolds_count = c.reynolds_count;
        EXPECT_EQ(auto_reynolds_list(spec, c.count).size(), c.size);
    }

    SearchSpec floor;  // every sample below 10,000: lo 10,000, hi 15,000
    floor.pilot_mass_kg = floor.airframe_mass_kg = 0.0;
    floor.chord_min = floor.chord_max = 0.01;
    EXPECT_NEAR(reynolds_samples(floor)[0].first, 0.9 * 7.6 * 0.01 / 1.5e-05, 1e-6);
    EXPECT_EXACT(floor.effective_reynolds_list(), (std::vector<double>{10000, 12000, 15000}));

    SearchSpec given;
    given.reynolds_list = {500000, 200000, 200000};
    given.reynolds_count = 5;
    EXPECT_EXACT(given.effective_reynolds_list(), (std::vector<double>{200000, 200000, 500000}));
    EXPECT_EQ(reynolds_note(given).substr(0, reynolds_note(given).find('\n')),
              "指定値: 200,000 / 200,000 / 500,000");
}

TEST(AutocalcReynolds, NoteOfTheDefaults) {
    EXPECT_EQ(reynolds_note(SearchSpec{}),
              "自動算出: 369,000 / 795,000 / 1,716,000\n"
              "  コード長 0.35〜1.60 m × 滑空速度 9.5〜26.8 m/s ÷ ν=1.50e-05\n"
              "  (速度は W=95.0 kg・翼幅 13.4 m のつり合い V=√(2W/ρSC_L) と発進速度 7.6 m/s から)");
}

// ------------------------------------------------------------ design

TEST(AutocalcGenome, DescribeAirframeAndSectionCases) {
    PolarLibrary library = library_of({12, 30, 7});
    library.names = {{12, "FX"}, {30, "SD"}};
    const Genome genome = example_genome();
    EXPECT_EQ(genome.describe(library),
              "FX / FX / SD / #7  コード1.42-1.20-0.95-0.80-0.60 m  主翼5.3° 尾翼-1.5° 上反角2.8/8.0°@0.60");

    SearchSpec spec;
    spec.span_m = 12.0;
    const auto airframe = build_airframe(spec, genome);
    EXPECT_EQ(airframe.planform_stations(),
              (std::vector<aircraft::PlanformStation>{
                  {0.0, 1.42, 12}, {0.25, 1.2, 12}, {0.5, 0.95, 30}, {0.75, 0.8, 7}, {1.0, 0.6, 7}}));
    EXPECT_EQ(airframe.wing_airfoil_id, 12);
    EXPECT_EXACT(airframe.root_chord_m, 1.42);
    EXPECT_EXACT(airframe.tip_chord_m, 0.6);
    EXPECT_EXACT(airframe.span_m, 12.0);
    EXPECT_EXACT(airframe.dihedral_break, 0.6);
    EXPECT_EXACT(airframe.sweep_deg, aircraft::glider_airframe().sweep_deg);

    const auto cases = section_cases_from_library(spec, airframe, library);
    ASSERT_EQ(cases.size(), 4u);
    const double mids[] = {0.125, 0.375, 0.625, 0.875}, chords[] = {1.31, 1.075, 0.875, 0.7};
    const int64_t foils[] = {12, 12, 30, 7};
    double strip_area = 0.0;
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(cases[i].panel, static_cast<int>(i) + 1);
        EXPECT_DOUBLE_EQ(cases[i].eta_mid, mids[i]);
        EXPECT_NEAR(cases[i].chord_m, chords[i], 1e-12);
        EXPECT_EQ(cases[i].airfoil_id, foils[i]);
        ASSERT_TRUE(cases[i].multi_re_polar);
        EXPECT_EQ(cases[i].multi_re_polar->airfoil_id, foils[i]);
        EXPECT_NEAR(cases[i].reynolds, 7.6 * chords[i] / 1.5e-05, 1e-6);
        strip_area += cases[i].chord_m * (cases[i].eta_end - cases[i].eta_start);
    }
    EXPECT_EQ(cases[3].airfoil_name, "#7");
    // Linear chords: the mid-panel chords integrate the planform exactly.
    EXPECT_NEAR(spec.span_m * strip_area, airframe.wing_area(), 1e-12);
    EXPECT_NEAR(airframe.wing_area(), 12.0 * 0.25 * (1.31 + 1.075 + 0.875 + 0.7), 1e-12);

    library.polars.erase(7);
    EXPECT_EQ(halvane::testing::error_message<MissingPolar>([&] { section_cases_from_library(spec, airframe, library); }),
              "翼型 #7 のポーラがありません");

    // Reference Reynolds numbers: a 0.35 m panel at 7.6 m/s, and the floor.
    const Genome narrow{{12, 12, 12, 12}, {0.35, 0.35, 0.35, 0.35, 0.35}, 4.0, 0.0, 2.0, 6.0, 0.5};
    EXPECT_NEAR(section_cases_from_library(spec, build_airframe(spec, narrow), library)[0].reynolds, 177333.33333, 1e-4);
    spec.launch_speed_mps = 0.0;
    for (const auto& c : section_cases_from_library(spec, build_airframe(spec, narrow), library)) {
        EXPECT_EXACT(c.reynolds, 1000.0);
    }
}

// Counts the generator's draws.
class CountingRandom : public SeededRandom {
public:
    using SeededRandom::SeededRandom;
    double uniform() override {
        ++uniforms;
        return SeededRandom::uniform();
    }
    std::int64_t integer(std::int64_t lo, std::int64_t hi) override {
        ++integers;
        return SeededRandom::integer(lo, hi);
    }
    int uniforms = 0, integers = 0;
};

TEST(AutocalcGenome, RandomDesignsStayInTheirRanges) {
    const SearchSpec spec;
    const PolarLibrary library = library_of({3, 9, 4});
    CountingRandom rng(17);
    for (int n = 0; n < 300; ++n) {
        const Genome g = random_genome(spec, library, rng);
        ASSERT_EQ(g.airfoil_ids.size(), 4u);
        ASSERT_EQ(g.chords.size(), 5u);
        EXPECT_GE(g.chords[0], 0.96);
        for (size_t k = 0; k < 5; ++k) {
            EXPECT_GE(g.chords[k], 0.35);
            EXPECT_LE(g.chords[k], 1.6);
            EXPECT_NEAR(g.chords[k] * 1000.0, std::round(g.chords[k] * 1000.0), 1e-6);
            if (k) {
                EXPECT_LE(g.chords[k], g.chords[k - 1]);
            }
        }
        for (const int64_t id : g.airfoil_ids) EXPECT_TRUE(library.polars.contains(id));
        EXPECT_TRUE(g.wsetang_deg >= 2.0 && g.wsetang_deg <= 12.0);
        EXPECT_TRUE(g.tsetang_deg >= -2.0 && g.tsetang_deg <= 8.0);
        EXPECT_TRUE(g.dihedral_deg >= 0.0 && g.dihedral_outer_deg <= 10.0);
        EXPECT_TRUE(g.dihedral_break >= 0.35 && g.dihedral_break <= 0.85);
    }
    // One design: 1 + (P + 1) + 5 uniform draws and P choices.
    EXPECT_EQ(rng.uniforms, 300 * 11);
    EXPECT_EQ(rng.integers, 300 * 4);

    // Bounds finer than the chords' millimetre are never crossed by the rounding.
    SearchSpec fine;
    fine.chord_min = 0.551847;
    fine.chord_max = 1.234567;
    for (int n = 0; n < 300; ++n) {
        for (const double c : random_genome(fine, library, rng).chords)
            EXPECT_TRUE(c >= fine.chord_min && c <= fine.chord_max) << c;
    }

    const Genome single = random_genome(spec, library_of({5}), rng);
    EXPECT_EQ(single.airfoil_ids, (std::vector<int64_t>{5, 5, 5, 5}));
    EXPECT_THROW(random_genome(spec, PolarLibrary{}, rng), InvalidValue);
}

// ------------------------------------------------------------ evaluation

TEST(AutocalcEvaluation, FlightSpecAndPenalties) {
    const LightFlightSpec light;
    EXPECT_NEAR(light.cl_alpha_per_deg(), 2.0 * M_PI * 15.0 / 17.0 * M_PI / 180.0, 1e-15);
    EXPECT_NEAR(light.cl_alpha_per_deg(), 0.0967608, 5e-8);
    EXPECT_NEAR(light.alpha_trim_deg(), 5.78455, 5e-6);
    const flight::GliderSpec glider = flight::glider_spec();
    EXPECT_EXACT(light.cl_alpha_per_deg(), glider.cl_alpha_per_deg());
    EXPECT_EXACT(light.alpha_trim_deg(), glider.alpha_trim_deg());
    EXPECT_EXACT(light.engine_spec().alpha_trim_deg(), flight::engine_flight_spec(glider).alpha_trim_deg());

    // (touchdown, stalled, factor)
    const struct {
        bool touchdown, stalled;
        double factor;
    } table[] = {{true, false, 1.0}, {false, false, 0.5}, {true, true, 0.85}, {false, true, 0.425}};
    for (const auto& row : table) EXPECT_DOUBLE_EQ(penalised_fitness(40.0, row.touchdown, row.stalled), 40.0 * row.factor);
}

TEST(AutocalcEvaluation, SuccessAndFailureForms) {
    const SearchSpec spec = testing::quick_spec();
    const PolarLibrary library = library_of({12, 30, 7});
    const Genome genome = example_genome();
    const EvaluationRecord record = evaluate_genome(spec, genome, library);
    ASSERT_TRUE(record.ok) << record.error;
    ASSERT_TRUE(record.flight);
    const FlightSummary& f = *record.flight;
    EXPECT_GT(f.distance_m, 0.0);
    EXPECT_GT(f.duration_s, 0.0);
    EXPECT_DOUBLE_EQ(record.fitness, penalised_fitness(f.distance_m, f.touchdown, f.stalled));
    const auto airframe = build_airframe(spec, genome);
    EXPECT_EXACT(f.wing_area_m2, airframe.wing_area());
    EXPECT_DOUBLE_EQ(f.aspect_ratio, 13.4 * 13.4 / airframe.wing_area());
    EXPECT_LE(f.speed_min, f.speed_max);
    EXPECT_EQ(record.genome, genome);
    EXPECT_TRUE(record.error.empty());
    // The job form carries the record exactly.
    EXPECT_EQ(evaluation_record_from_json(Json::parse(to_json(record).dump())), record);

    const EvaluationRecord missing = evaluate_genome(spec, genome, library_of({12, 30}));
    EXPECT_FALSE(missing.ok);
    EXPECT_EXACT(missing.fitness, -1.0);
    EXPECT_FALSE(missing.flight);
    EXPECT_EXACT(missing.distance_or_zero(), 0.0);
    EXPECT_EQ(missing.error, "KeyError: 翼型 #7 のポーラがありません");
    EXPECT_EQ(missing.genome, genome);

    // A glide that cannot be a number is a failure, never a score.
    SearchSpec broken = spec;
    broken.launch_speed_mps = std::nan("");
    const EvaluationRecord nan_record = evaluate_genome(broken, genome, library);
    EXPECT_FALSE(nan_record.ok);
    EXPECT_EXACT(nan_record.fitness, -1.0);
}

// A light, wide-span design launched fast and nose up, drawn by a sweep of
// the window's ranges: at its coarse step the RK4 glide loses the motion and
// grows, here still finite when it meets the water. Whatever the step does,
// the record is a failure or a distance within the energy bound h_total
// (L/D)max of its sections (cd = 0.009 + 0.01 cl^2, so L/D <= 1 / (2
// sqrt(0.009 * 0.01))), never a winning number; at half the step the same
// design glides within it. (The search refuses the design itself for its
// static instability; its glide is flown here as the evaluation flies one.)
TEST(AutocalcEvaluation, AGlideThatGainsEnergyIsAFailure) {
    SearchSpec spec;
    spec.pilot_mass_kg = 27.700288877772365;
    spec.airframe_mass_kg = 60.749861170044916;
    spec.launch_height_m = 48.785257542764541;
    spec.launch_speed_mps = 22.688723339206074;
    spec.launch_pitch_deg = 19.716752054244623;
    spec.span_m = 36.76938034451544;
    spec.dt = 0.16410272949416327;
    spec.strips = 29;
    spec.max_time_s = 20.0;
    const Genome genome{{2, 4, 1, 5}, {1.076, 0.649, 0.432, 0.435, 0.355}, 6.24, 6.03, 10.0, 1.613, 0.37};
    const PolarLibrary library = library_of({1, 2, 4, 5});
    const double bound = (spec.launch_height_m + spec.launch_speed_mps * spec.launch_speed_mps / (2.0 * 9.807)) /
                         (2.0 * std::sqrt(0.009 * 0.01));

    // Its tail is small for so wide a wing: the design is statically unstable
    // (margin -0.3 %) and its record is the refusal at either step.
    for (const double dt : {spec.dt, spec.dt / 2.0}) {
        SearchSpec at = spec;
        at.dt = dt;
        const EvaluationRecord record = evaluate_genome(at, genome, library);
        EXPECT_FALSE(record.ok);
        EXPECT_EQ(record.error.rfind("StaticallyUnstable: ", 0), 0u) << record.error;
    }

    // Its glide as the evaluation flies a design.
    const auto glide = [&](const SearchSpec& at) {
        const aircraft::AircraftSpec airframe = build_airframe(at, genome);
        const auto cases = section_cases_from_library(at, airframe, library);
        LightFlightSpec light;
        light.mass_kg = at.total_mass_kg();
        light.launch_speed = at.launch_speed_mps;
        return optimisation::simulate_checked(design_params(at, genome, airframe, light.engine_spec()), airframe,
                                              cases, glide_settings(at));
    };
    try {
        EXPECT_LT(std::abs(glide(spec).distance_m), bound);
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("非線形3DOFの計算が発散しました", 0), 0u) << e.what();
    }

    spec.dt /= 2.0;
    const optimisation::Nonlinear3DOFResult fine = glide(spec);
    EXPECT_GT(fine.distance_m, 0.0);
    EXPECT_LT(fine.distance_m, bound);
}

// The half-step check of a design's glide. The step-sensitive design, drawn
// from the window's ranges, glides about 7 % too far at 0.5 s; the sane ones
// are the example design at the default step and a design drawn from the
// same ranges at the window's coarse steps. Each distance is held against
// the same glide at a step of 0.005 s, flown here.
class AutocalcStepCheck : public ::testing::Test {
protected:
    double reference(const SearchSpec& s, const Genome& genome) const {
        const auto airframe = build_airframe(s, genome);
        const auto cases = section_cases_from_library(s, airframe, library);
        LightFlightSpec flight_spec;
        flight_spec.mass_kg = s.total_mass_kg();
        flight_spec.launch_speed = s.launch_speed_mps;
        optimisation::GlideSettings fine = glide_settings(s);
        fine.dt = 0.005;
        return optimisation::simulate(design_params(s, genome, airframe, flight_spec.engine_spec()), airframe, cases,
                                      fine)
            .distance_m;
    }

    const PolarLibrary library = library_of({1, 2, 4, 5, 7, 12, 30});
    const Genome sensitive{{5, 1, 1, 12}, {1.193, 0.792, 0.536, 0.377, 0.35}, 4.06, 5.26, 2.08, 1.05, 0.755};
};

TEST_F(AutocalcStepCheck, AContradictedDistanceIsNotedAndRankedByTheSmaller) {
    SearchSpec spec;
    spec.dt = 0.5;
    const double truth = reference(spec, sensitive);
    const EvaluationRecord record = evaluate_genome(spec, sensitive, library);
    ASSERT_TRUE(record.ok) << record.error;
    const FlightSummary& f = *record.flight;
    // The coarse glide overshoots the converged one by far more than the
    // tolerance; the design is scored by the half-step distance, which holds.
    ASSERT_GT(f.distance_m, truth * 1.05);
    ASSERT_TRUE(f.half_step_distance_m);
    EXPECT_NEAR(record.distance_or_zero(), truth, optimisation::STEP_DISTANCE_TOLERANCE * truth);
    EXPECT_DOUBLE_EQ(record.fitness, penalised_fitness(*f.half_step_distance_m, f.touchdown, f.stalled));
    EXPECT_EQ(evaluation_record_from_json(Json::parse(to_json(record).dump())), record);

    // Among designs flown, it ranks by that distance, below a converged one
    // between its two figures.
    GeneticSearch search(spec, library);
    EvaluationRecord converged = evaluate_genome(spec, example_genome(), library);
    ASSERT_TRUE(converged.ok) << converged.error;
    converged.flight->distance_m = 0.5 * (f.distance_m + *f.half_step_distance_m);
    search.evaluated = {record, converged};
    const std::vector<EvaluationRecord> ranked = search.ranking();
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EQ(ranked.front().genome, example_genome());

    // The stored run carries the note with both figures, in both languages.
    const halvane::testing::TempDir folder;
    const std::vector<int64_t> ids = save_ranking(spec, library, {record}, "", folder / "autocalc.db");
    ASSERT_EQ(ids.size(), 1u);
    const auto rows = autocalc_db::ranking(10, "", folder / "autocalc.db");
    ASSERT_EQ(rows.size(), 1u);
    const std::string note = rows.front().text("notes");
    EXPECT_NE(note.find(format_fixed(f.distance_m, 2) + " m"), std::string::npos) << note;
    EXPECT_NE(note.find(format_fixed(*f.half_step_distance_m, 2) + " m"), std::string::npos) << note;
    EXPECT_NE(note.find("0.25 s"), std::string::npos) << note;
    set_current_language(LANG_EN);
    const std::string shown = tr(note);
    set_current_language(LANG_JA);
    EXPECT_FALSE(contains_japanese(shown)) << shown;
    EXPECT_NE(shown.find("not converged"), std::string::npos) << shown;
}

// The store flies a ranked design's half-step glide only where its record is
// not of the same glide: a record of the same distance brings its check (here
// a half-step figure the store could not have flown, so that taking it
// shows), one of another distance is checked afresh.
TEST_F(AutocalcStepCheck, TheStoreTakesTheCheckOfTheSameGlideFromItsRecord) {
    SearchSpec spec;
    spec.dt = 0.5;
    const EvaluationRecord record = evaluate_genome(spec, sensitive, library);
    ASSERT_TRUE(record.ok) << record.error;
    ASSERT_TRUE(record.flight->half_step_distance_m);
    const double half_step = *record.flight->half_step_distance_m;
    EvaluationRecord same = record, other = record;
    same.flight->half_step_distance_m = half_step + 1.0;
    other.flight->distance_m += 1.0;
    other.flight->half_step_distance_m = half_step + 1.0;
    const halvane::testing::TempDir folder;
    for (const auto& [entry, shown] : {std::pair{same, half_step + 1.0}, std::pair{other, half_step}}) {
        const auto db = folder / ("autocalc" + format_fixed(shown, 2) + ".db");
        ASSERT_EQ(save_ranking(spec, library, {entry}, "", db).size(), 1u);
        const auto rows = autocalc_db::ranking(10, "", db);
        ASSERT_EQ(rows.size(), 1u);
        const std::string note = rows.front().text("notes");
        EXPECT_NE(note.find("では " + format_fixed(shown, 2) + " m"), std::string::npos) << note;
    }
}

// The drawn design's tail sees its downwash 0.63 s late at the launch speed:
// a lag of 4.2 steps at 0.15 s and 6.3 at 0.1 s, which whole steps would
// round down.
TEST_F(AutocalcStepCheck, ASaneGlideIsUnaffected) {
    const Genome drawn{{2, 1, 4, 4}, {1.394, 1.242, 1.088, 0.959, 0.874}, 3.88, 1.53, 2.03, 6.07, 0.651};
    const std::vector<std::pair<Genome, double>> glides{{example_genome(), SearchSpec{}.dt}, {drawn, 0.15}, {drawn, 0.1}};
    for (const auto& [genome, dt] : glides) {
        SearchSpec spec;
        spec.dt = dt;
        const double truth = reference(spec, genome);
        const EvaluationRecord record = evaluate_genome(spec, genome, library);
        ASSERT_TRUE(record.ok) << record.error;
        EXPECT_FALSE(record.flight->half_step_distance_m) << dt;
        EXPECT_EXACT(record.distance_or_zero(), record.flight->distance_m);
        EXPECT_NEAR(record.flight->distance_m, truth, optimisation::STEP_DISTANCE_TOLERANCE * truth) << dt;
    }
}

TEST(AutocalcEvaluation, JobFormsRoundTrip) {
    SearchSpec spec;
    spec.reynolds_list = {1.0 / 3.0, 2e5};
    spec.seed = -7;
    spec.wsetang_range = {0.1, 0.7};
    EXPECT_EQ(search_spec_from_json(Json::parse(to_json(spec).dump())), spec);
    PolarLibrary library = library_of({4, 2});
    library.skipped = {{"X", "FileNotFound: XFOIL 6.99が見つかりません"}};
    const PolarLibrary copy = polar_library_from_json(Json::parse(to_json(library).dump()));
    EXPECT_EQ(copy.airfoil_ids(), (std::vector<int64_t>{2, 4}));
    EXPECT_EQ(copy.names, library.names);
    EXPECT_EQ(copy.skipped, library.skipped);
    EXPECT_EXACT(copy.polars.at(4).cl, library.polars.at(4).cl);
    EXPECT_EXACT(copy.polars.at(4).reynolds, library.polars.at(4).reynolds);
    EXPECT_THROW(evaluate_job(Json{{"spec", to_json(spec)}}), std::exception);
}

// ------------------------------------------------------------ candidates and library

class AutocalcCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        spec.reynolds_list = {2e5, 4e5, 8e5};
        // A program that is never started: every case reuses a stored run.
        database::set_setting(cat.path, database::XFOIL_EXECUTABLE_KEY, "/bin/true");
    }
    // An airfoil with the given stored thickness and point count.
    int64_t airfoil(const std::string& name, double thickness, int points = 61) {
        const int64_t id = cat.add_airfoil(name, halvane::testing::naca4(0, 0, 12));
        sqlite::Connection conn(cat.path);
        conn.prepare("UPDATE airfoils SET max_thickness=?, point_count=? WHERE id=?")
            .bind_all(thickness, static_cast<int64_t>(points), id)
            .run();
        return id;
    }
    // Stored runs of the search's sweep at the given Reynolds numbers.
    void runs(int64_t id, const std::vector<double>& reynolds, double from = -6.0, double to = 12.0) {
        for (const double re : reynolds) {
            cat.add_run(id, re, halvane::testing::linear_polar(from, to), "", "XFOIL", 0, false,
                        std::min(re * spec.viscosity / 340.0, 0.7), spec.alpha_start, spec.alpha_end, spec.alpha_step);
        }
    }
    CandidateRow row(int64_t id, const std::string& name) { return CandidateRow{id, name, name + ".dat", 0.12, {}, 61}; }

    halvane::testing::ScopedCatalogue cat;
    SearchSpec spec;
};

TEST_F(AutocalcCatalogue, CandidatesByThicknessBand) {
    const int64_t a = airfoil("A", 0.12), b = airfoil("B", 0.13), c = airfoil("C", 0.1301), d = airfoil("D", 0.115),
                  e = airfoil("E", 0.125), f = airfoil("F", 0.12, 29), g = airfoil("G", 0.11), h = airfoil("H", 0.12, 30);
    (void)c;
    (void)f;
    {
        sqlite::Connection conn(cat.path);
        conn.exec("UPDATE airfoils SET max_thickness=NULL WHERE name='G'");
    }
    (void)g;
    std::vector<int64_t> ids;
    for (const auto& row : filter_airfoils(spec, cat.path)) ids.push_back(row.id);
    // Nearest first; equal distances by id; 0.13 in, 0.1301 out, 29 points out.
    EXPECT_EQ(ids, (std::vector<int64_t>{a, h, d, e, b}));
    spec.max_airfoils = 2;
    EXPECT_EQ(filter_airfoils(spec, cat.path).size(), 2u);
    spec.max_airfoils = 0;
    EXPECT_TRUE(filter_airfoils(spec).empty());  // the process's catalogue
    EXPECT_THROW(filter_airfoils(spec, cat.dir / "none.sqlite3"), sqlite::DatabaseError);
}

// The window's bands are percentages over 100, whose sums a double holds only
// nearly; airfoils whose coordinates have few decimals sit exactly at an end
// (goe500 of the catalogue files measures 0.1), and both ends are in.
TEST_F(AutocalcCatalogue, AnAirfoilAtEitherEndOfATypedBandIsACandidate) {
    const struct {
        double root_percent, tolerance_percent, at_end;
    } cases[] = {{9.0, 1.0, 0.10}, {12.0, 2.0, 0.14}, {6.0, 1.0, 0.07}, {10.0, 1.0, 0.09}, {13.0, 1.0, 0.12},
                 {7.0, 1.5, 0.055}};
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.at_end);
        SCOPED_TRACE(name);
        const int64_t end = airfoil("end " + name, c.at_end);
        const int64_t beyond =
            airfoil("beyond " + name, c.at_end + (c.at_end > c.root_percent / 100.0 ? 1e-6 : -1e-6));
        spec.root_thickness = c.root_percent / 100.0;
        spec.thickness_tolerance = c.tolerance_percent / 100.0;
        std::vector<int64_t> ids;
        for (const auto& row : filter_airfoils(spec, cat.path)) ids.push_back(row.id);
        EXPECT_EQ(ids, std::vector<int64_t>{end});
        sqlite::Connection(cat.path)
            .prepare("UPDATE airfoils SET max_thickness = NULL WHERE id IN (?, ?)")
            .bind_all(end, beyond)
            .run();
    }
}

TEST_F(AutocalcCatalogue, LibraryFromStoredRunsWithSkippedCandidates) {
    const int64_t a = airfoil("A", 0.12), b = airfoil("B", 0.12), c = airfoil("C", 0.12);
    runs(a, spec.reynolds_list);
    runs(b, {2e5});  // its second case would need XFOIL, and its coordinates are gone
    {
        sqlite::Connection conn(cat.path);
        conn.prepare("DELETE FROM coordinates WHERE airfoil_id=?").bind_all(b).run();
    }
    runs(c, spec.reynolds_list);
    std::vector<std::pair<int, std::string>> calls;
    const auto progress = [&](int done, int total, const std::string& message) {
        EXPECT_EQ(total, 9);
        calls.emplace_back(done, message);
    };
    const PolarLibrary library = build_polar_library(spec, {row(c, "C"), row(b, "B"), row(a, "A")}, progress);
    std::vector<int> done;
    for (const auto& call : calls) done.push_back(call.first);
    // B's case not run counts as done once B is left out: A's cases are
    // 6, 7 and 8 of 9, and the bar fills only at the end.
    EXPECT_EQ(done, (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 8, 9}));
    EXPECT_EQ(calls.front().second, "XFOIL: C  Re=200,000");
    EXPECT_EQ(calls.back().second, "XFOIL事前解析 完了: 使用 2 翼型 / 除外 1 翼型");
    EXPECT_EQ(library.airfoil_ids(), (std::vector<int64_t>{a, c}));
    ASSERT_EQ(library.skipped.size(), 1u);
    EXPECT_EQ(library.skipped[0].first, "B");
    EXPECT_EQ(library.skipped[0].second, "InvalidValue: 翼型座標を読み込めません: B");
    EXPECT_EQ(library.polars.at(a).reynolds.size(), 3);
    EXPECT_EQ(library.names.at(c), "C");
    EXPECT_EXACT(library.thickness.at(a), 0.12);

    // No shared range of angles: the combining step leaves the airfoil out.
    const int64_t d = airfoil("D", 0.12);
    runs(d, {2e5}, -6.0, -2.0);
    runs(d, {4e5, 8e5}, 0.0, 12.0);
    const PolarLibrary narrow = build_polar_library(spec, {row(d, "D")});
    EXPECT_EQ(narrow.size(), 0u);
    EXPECT_EQ(narrow.skipped.at(0).second, "InvalidValue: レイノルズ数間で共通の迎角範囲がありません");
}

TEST_F(AutocalcCatalogue, EmptyStoppedAndWithoutXfoil) {
    std::vector<std::pair<int, int>> calls;
    std::string last;
    const PolarLibrary empty = build_polar_library(spec, {}, [&](int done, int total, const std::string& message) {
        calls.emplace_back(done, total);
        last = message;
    });
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(last, "XFOIL事前解析 完了: 使用 0 翼型 / 除外 0 翼型");

    const int64_t a = airfoil("A", 0.12), b = airfoil("B", 0.12);
    runs(a, spec.reynolds_list);
    int progress_calls = 0;
    EXPECT_EQ(halvane::testing::error_message<Cancelled>([&] {
                  build_polar_library(
                      spec, {row(a, "A")}, [&](int, int, const std::string&) { ++progress_calls; }, [] { return true; });
              }),
              "XFOIL事前解析を停止しました");
    EXPECT_EQ(progress_calls, 0);

    database::set_setting(cat.path, database::XFOIL_EXECUTABLE_KEY, (cat.dir / "nothing").string());
    ScopedEnv path("PATH", "");
    ScopedEnv xfoil_path("XFOIL_PATH", std::nullopt);
    const PolarLibrary none = build_polar_library(spec, {row(a, "A"), row(b, "B")});
    EXPECT_EQ(none.size(), 0u);
    ASSERT_EQ(none.skipped.size(), 2u);
    for (const auto& [name, reason] : none.skipped) EXPECT_EQ(reason, "FileNotFound: XFOIL 6.99が見つかりません");
    // The search refuses the empty library.
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { GeneticSearch search(spec, none); }),
              "使える翼型が1つもありません(XFOILが全て失敗しました)");
}

// A candidate whose XFOIL run outlasts the search's time-out is ended and left
// out with the time-out as its reason, and the candidate after it still gets
// its polar. XFOIL's stand-in (tests/airfoil/fake_xfoil) replays the captured
// preparation of NACA 0012 (Re 1e6, Mach 0, alpha -2..4 by 2), which is the
// run these settings send: the first child stops answering on receiving
// `hang_at`, the second answers to the end. The time-out (1 s) is far below
// the session's own stall limit, so only the search's time-out can end it.
TEST_F(AutocalcCatalogue, ACandidatePastItsXfoilTimeOutIsSkippedAndTheNextOneStays) {
    if (xfoil::find_on_path("Xvfb").empty()) GTEST_SKIP() << "Xvfb is missing (XFOIL draws on a private display)";
    const halvane::testing::PrivateDisplayStop display;
    database::set_setting(cat.path, database::XFOIL_EXECUTABLE_KEY, FAKE_XFOIL);
    const std::string transcript = std::string(TRANSCRIPTS) + "/prepare_naca0012.json";
    spec.reynolds_list = {1e6};
    spec.alpha_start = -2.0;
    spec.alpha_end = 4.0;
    spec.alpha_step = 2.0;
    spec.viscosity = 1e-12;  // a chord of 1 m at Re 1e6 then flies at Mach 0, as captured
    spec.xfoil_timeout_s = 1.0;
    struct Case {
        const char* name;
        const char* hang_at;
    };
    const Case cases[] = {
        {"stuck loading the airfoil", "LOAD input.dat"},
        {"stuck on the first angle", "ALFA 0.00000"},
        {"stuck after two angles", "ALFA 4.00000"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++index;
        const std::string stuck_name = "stuck " + std::to_string(index), next_name = "next " + std::to_string(index);
        const int64_t stuck = cat.add_airfoil(stuck_name, halvane::testing::naca4(0, 0, 12));
        const int64_t next = cat.add_airfoil(next_name, halvane::testing::naca4(0, 0, 12));
        const long line = halvane::testing::input_number(transcript, c.hang_at);
        ASSERT_GT(line, 0);
        const std::filesystem::path launches = cat.dir / ("launches" + std::to_string(index));
        std::list<ScopedEnv> env;
        env.emplace_back("FAKE_XFOIL_TRANSCRIPT", transcript);
        env.emplace_back("FAKE_XFOIL_STOP_AFTER", std::to_string(line));
        env.emplace_back("FAKE_XFOIL_STOP_MODE", "hang");
        env.emplace_back("FAKE_XFOIL_LAUNCHES", launches.string());
        env.emplace_back("FAKE_XFOIL_TRANSCRIPT_2", transcript);
        std::vector<std::pair<int, std::string>> calls;
        const auto progress = [&](int done, int total, const std::string& message) {
            EXPECT_EQ(total, 2);
            calls.emplace_back(done, message);
        };
        const auto before = halvane::testing::child_processes();

        const PolarLibrary library =
            build_polar_library(spec, {row(stuck, stuck_name), row(next, next_name)}, progress);

        ASSERT_EQ(library.skipped.size(), 1u);
        EXPECT_EQ(library.skipped[0].first, stuck_name);
        EXPECT_EQ(library.skipped[0].second, "Timeout: " + stuck_name + " Re=1,000,000: XFOILを1秒で打ち切りました");
        EXPECT_EQ(library.airfoil_ids(), (std::vector<int64_t>{next}));
        EXPECT_EQ(library.names.count(stuck), 0u);
        EXPECT_EQ(library.thickness.count(stuck), 0u);
        EXPECT_EQ(library.names.at(next), next_name);
        const optimisation::MultiRePolar& polar = library.polars.at(next);
        ASSERT_EQ(polar.reynolds.size(), 1);
        ASSERT_EQ(polar.alpha_deg.size(), optimisation::MultiRePolar::GRID_POINTS);
        EXPECT_NEAR(polar.alpha_deg[40], 2.0, 1e-9);
        EXPECT_NEAR(polar.cl(0, 40), 0.2142, 1e-6);  // the captured polar's row
        EXPECT_NEAR(polar.cd(0, 40), 0.0058, 1e-6);
        EXPECT_EQ(calls, (std::vector<std::pair<int, std::string>>{
                             {0, "XFOIL: " + stuck_name + "  Re=1,000,000"},
                             {1, "XFOIL: " + next_name + "  Re=1,000,000"},
                             {2, "XFOIL事前解析 完了: 使用 1 翼型 / 除外 1 翼型"}}));
        // Nothing of the ended run is kept for a later search to reuse; the
        // next candidate's run is.
        EXPECT_EQ(halvane::testing::query_int(
                      cat.path, "SELECT COUNT(*) FROM analysis_runs WHERE airfoil_id=" + std::to_string(stuck)),
                  0);
        EXPECT_EQ(halvane::testing::query_int(cat.path, "SELECT COUNT(*) FROM analysis_runs WHERE status <> 'failed' "
                                                        "AND airfoil_id=" + std::to_string(next)),
                  1);
        // One child each: the stuck one was ended, not started again, and
        // none is left running.
        EXPECT_EQ(halvane::testing::read_file(launches), "2");
        for (const auto& child : halvane::testing::children_since(before)) {
            if (child.command.find("fake_xfoil") == std::string::npos) continue;  // the private display
            EXPECT_EQ(child.state, 'Z') << halvane::testing::describe({child});
        }
    }
}

}  // namespace
}  // namespace halvane::autocalc

