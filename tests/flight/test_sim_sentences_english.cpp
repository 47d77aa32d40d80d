// Simulator sentences that the English tables must read as whole phrases: put
// together word by word they come out in the Japanese order ("Human-Powered
// Aircraft switched", "Pier / Launch Platform Top").
#include <gtest/gtest.h>

#include <string>

#include "common/language.h"
#include "flight/glider_spec.h"
#include "flight/sim_hud_text.h"
#include "flight/walk_model.h"

namespace halvane::flight {
namespace {

struct English {
    English() { set_current_language(LANG_EN); }
    ~English() { set_current_language(LANG_JA); }
};

TEST(SimSentencesInEnglish, TheAircraftLoadedSaysWhatItSwitchedTo) {
    struct Case {
        const char* kind;
        GliderSpec spec;
        const char* opening;
    };
    const Case cases[] = {
        {"prop", human_powered_spec(), "Switched to the human-powered aircraft (Span 28.3 m / best glide ratio "},
        {"glider", glider_spec(), "Switched to the glider (Span "},
    };
    for (const Case& c : cases) {
        const std::string japanese = aircraft_loaded_text(c.kind, c.spec);
        English english;
        const std::string shown = tr(japanese);
        EXPECT_TRUE(shown.starts_with(c.opening)) << shown;
        EXPECT_EQ(shown.find("switched"), std::string::npos) << shown;
        EXPECT_FALSE(contains_japanese(shown)) << shown;
    }
}

TEST(SimSentencesInEnglish, TheWalkerSaysWhatItStandsOn) {
    WalkModel walk{lake_scene::SceneConfig{}};
    walk.y = 10.0;
    walk.speed = 0.0;
    struct Case {
        bool on_structure;
        double in_water;
        const char* surface;
    };
    const Case cases[] = {
        {true, 0.0, "On the pier / launch platform"},
        {false, 0.0, "Beach / Grassland"},
        {false, 0.54, "In the water (depth 0.5 m)"},
    };
    for (const Case& c : cases) {
        walk.on_structure = c.on_structure;
        walk.in_water = c.in_water;
        const std::string surface = walk_surface_text(walk);
        const std::string info = walk_info_text(60.0, "first", walk);
        English english;
        EXPECT_EQ(tr(surface), c.surface);
        const std::string line = tr(info).substr(tr(info).find('\n') + 1);
        // Apart by the Japanese line's gaps ("Beach / Grassland Elevation
        // 10.00 m Speed 0.0 m/s" ran together before).
        EXPECT_EQ(line, std::string(c.surface) + "    Elevation 10.00 m    Speed 0.0 m/s");
        EXPECT_EQ(tr(info).substr(0, tr(info).find('\n')), "fps 60.0   Beach Walk   View: First Person");
    }
}

}  // namespace
}  // namespace halvane::flight
