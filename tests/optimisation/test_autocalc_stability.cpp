// The automatic search and the longitudinal static stability of its designs.
// The centre of gravity stays 0.3 m behind the wing's aerodynamic centre for
// every design (the glider preset's wing station), so the wider the chord
// the nearer the c.g. comes to the neutral point: on the default span of
// 13.4 m a rectangular wing of about 1.3 m chord is neutral, a wider one
// diverges in pitch. Such a design is refused before it flies, and a search
// never ranks or stores it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "autocalc_fixtures.h"
#include "common/language.h"
#include "optimisation/autocalc_genetic.h"
#include "optimisation/autocalc_search.h"
#include "optimisation/nonlinear3dof.h"

namespace halvane::autocalc {
namespace {

using testing::library_of;
using testing::quick_spec;

constexpr int64_t AIRFOIL = 3;

Genome rectangular(double chord) {
    return Genome{{AIRFOIL, AIRFOIL, AIRFOIL, AIRFOIL}, std::vector<double>(5, chord), 6.0, 1.0, 2.0, 6.0, 0.6};
}

StaticStability stability_of(const SearchSpec& spec, const Genome& genome, const PolarLibrary& library) {
    const aircraft::AircraftSpec airframe = build_airframe(spec, genome);
    const auto cases = section_cases_from_library(spec, airframe, library);
    LightFlightSpec light;
    light.mass_kg = spec.total_mass_kg();
    const flight::ZephrimParams params = design_params(spec, genome, airframe, light.engine_spec());
    return static_stability(spec, params, airframe, cases);
}

bool starts_with(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

// Narrow chords fly; wide ones are refused with their margin, before any
// glide, and the refusal reads as the failure of the evaluation.
TEST(AutocalcStability, WideChordsAreRefusedWithTheirMargin) {
    const PolarLibrary library = library_of({AIRFOIL});
    const SearchSpec spec = quick_spec();
    struct Row {
        double chord;
        bool stable;
    };
    for (const Row row : {Row{0.6, true}, Row{0.9, true}, Row{1.2, true}, Row{1.45, false}, Row{1.6, false}}) {
        SCOPED_TRACE(row.chord);
        const StaticStability s = stability_of(spec, rectangular(row.chord), library);
        // The c.g. of the preset: a quarter chord plus 0.3 m behind the leading edge.
        EXPECT_NEAR(s.cg, 0.25 + 0.3 / row.chord, 1e-9);
        EXPECT_EQ(s.margin() >= 0.0, row.stable) << s.margin();
        const EvaluationRecord r = evaluate_genome(spec, rectangular(row.chord), library);
        EXPECT_EQ(r.ok, row.stable) << r.error;
        if (row.stable) continue;
        EXPECT_DOUBLE_EQ(r.fitness, -1.0);
        EXPECT_FALSE(r.flight.has_value());
        EXPECT_EQ(r.error, "StaticallyUnstable: " + unstable_text(s));
        EXPECT_TRUE(starts_with(r.error, "StaticallyUnstable: 縦の静安定余裕 -")) << r.error;
        set_current_language(LANG_EN);
        const std::string shown = tr(unstable_text(s));
        set_current_language(LANG_JA);
        EXPECT_FALSE(contains_japanese(shown)) << shown;
        EXPECT_TRUE(starts_with(shown, "Longitudinal static margin -")) << shown;
    }
}

// A search whose every design is too wide ranks nothing (so nothing is shown
// as best or stored), and its generations name the reason; one over the
// default chords ranks only stable designs.
TEST(AutocalcStability, SearchRanksNoUnstableDesign) {
    const PolarLibrary library = library_of({AIRFOIL, 7});
    SearchSpec wide = quick_spec();
    wide.chord_min = 1.5;
    wide.chord_max = 1.6;
    wide.population = 4;
    wide.elite = 1;
    wide.generations = 2;
    wide.seed = 11;
    wide.workers = 1;
    GeneticSearch search(wide, library);
    search.run();
    EXPECT_TRUE(search.ranking().empty());
    ASSERT_EQ(search.history.size(), 2u);
    for (const GenerationRecord& g : search.history) {
        EXPECT_FALSE(g.best.ok);
        EXPECT_TRUE(starts_with(g.best.error, "StaticallyUnstable: ")) << g.best.error;
    }

    SearchSpec wider_range = wide;
    wider_range.chord_min = 0.35;
    wider_range.population = 8;
    GeneticSearch mixed(wider_range, library);
    mixed.run();
    const auto ranked = mixed.ranking();
    ASSERT_FALSE(ranked.empty());
    for (const EvaluationRecord& r : ranked) EXPECT_GE(stability_of(wider_range, r.genome, library).margin(), 0.0);
}

}  // namespace
}  // namespace halvane::autocalc
