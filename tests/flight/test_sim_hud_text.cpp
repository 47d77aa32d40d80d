// The simulator's heads-up texts and their placement, built without a widget.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string_view>

#include "common/language.h"
#include "common/number_text.h"
#include "common/text.h"
#include "flight/scene_terrain.h"
#include "flight/sim_hud_layout.h"
#include "flight/sim_hud_text.h"
#include "flight/ziri6dof.h"

namespace halvane::flight {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// A text as the simulator writes it, and as the English tables read it.
void expect_both_languages(const std::string& text, const char* japanese, const char* english) {
    EXPECT_EQ(text, japanese);
    set_current_language(LANG_EN);
    const std::string translated = tr(text);
    set_current_language(LANG_JA);
    EXPECT_EQ(translated, english);
}

class SimHudTextTest : public ::testing::Test {
protected:
    lake_scene::SceneConfig cfg;
    FlightModel model{cfg, glider_spec()};
    aircraft::AircraftSpec airframe = aircraft::glider_airframe();
};

TEST_F(SimHudTextTest, StatusLineFollowsTheStateAndItsOverrides) {
    FlightHudState hud;
    struct Case {
        std::string_view state;
        const char* line;
    };
    for (const Case& c : {Case{FlightModel::READY, "発進待機  [Space] で発進"}, Case{FlightModel::TAKEOFF, "助走中..."},
                          Case{FlightModel::SPLASH, "着水中..."}, Case{FlightModel::LANDED, "着水  [Space] で再挑戦"}}) {
        model.state = c.state;
        EXPECT_EQ(flight_status_line(model, hud), c.line);
    }
    // Stall margin: warned below 1.5 degrees, not at it.
    model.state = FlightModel::FLYING;
    model.alpha_deg = model.spec.alpha_stall_deg() - 1.5;
    EXPECT_EQ(flight_status_line(model, hud), "飛行中");
    model.alpha_deg = model.spec.alpha_stall_deg() - 1.49;
    EXPECT_EQ(flight_status_line(model, hud), "失速注意  迎角が大きすぎます");
    model.stalled = true;
    EXPECT_EQ(flight_status_line(model, hud), "★ 失速!  機首を下げろ [↓ / S]");

    // A replay line gives way to the crash lines and the stall warning.
    hud.replay_active = true;
    hud.replay_time_s = 3.25;
    model.state = FlightModel::TAKEOFF;
    EXPECT_EQ(flight_status_line(model, hud), "記録再生中    3.2 /   0.0 秒  [Space]で停止");
    model.state = FlightModel::LANDED;
    model.crashed = true;
    model.crash_reason = "桟橋に衝突";
    model.disqualified = true;
    EXPECT_EQ(flight_status_line(model, hud), "失格! 桟橋に衝突  [Space] で再挑戦");
    model.disqualified = false;
    EXPECT_EQ(flight_status_line(model, hud), "墜落! 桟橋に衝突  [Space] で再挑戦");
    model.state = FlightModel::SPLASH;
    EXPECT_EQ(flight_status_line(model, hud), "墜落中... 桟橋に衝突");
}

// A wing without zero-lift drag (the stored field allows 0) has no finite
// best glide ratio: the information label, the status line, the settings
// line and the aircraft notice show the dash where they read "inf" (and
// "nan" for a drag that is no number), and a finite ratio as before.
TEST_F(SimHudTextTest, ABestGlideRatioThatIsNoFiniteNumberShowsTheDash) {
    const std::string dash = NO_NUMBER_TEXT;
    struct Case {
        double cd0;
        bool finite;
    };
    for (const Case& c : {Case{0.0, false}, Case{std::nan(""), false}, Case{0.022, true}}) {
        SCOPED_TRACE(::testing::Message() << "CD0 " << c.cd0);
        model.spec.cd0 = c.cd0;
        const double ld = model.spec.best_glide_ratio();
        const std::string shown = c.finite ? cformat("%.1f", ld) : dash;
        FlightHudState hud;
        const auto info = lines_of(flight_info_text(model, airframe, hud));
        ASSERT_GE(info.size(), 2u);
        EXPECT_TRUE(info[1].ends_with(" / L/D " + shown)) << info[1];
        const WalkModel walk(cfg);
        const std::string status = without_gap_marks(sim_status_text(false, "first", walk, model, airframe, "glider", "chase"));
        EXPECT_NE(status.find("    L/D: " + shown + "    カメラ: 追尾"), std::string::npos) << status;
        GliderSpec entered;  // the settings line's wing: 12 m², aspect ratio 15
        entered.cd0 = c.cd0;
        const double entered_ld = entered.best_glide_ratio();
        const std::string settings = settings_info_text(95.0, 12.0, 15.0, c.cd0, 0.85, 10.0);
        EXPECT_NE(settings.find("L/D ≒ " + (c.finite ? cformat("%.1f", entered_ld) : dash) + "\u3000"),
                  std::string::npos)
            << settings;
        const std::string distance = c.finite ? cformat("%.0f", 10.0 * entered_ld) : dash;
        EXPECT_TRUE(settings.ends_with("理論上 約 " + distance + " m 滑空")) << settings;
        const std::string loaded = aircraft_loaded_text("glider", model.spec);
        EXPECT_TRUE(loaded.ends_with("最良滑空比 " + shown + ")")) << loaded;
        for (const std::string& text : {info[1], status, settings, loaded}) {
            EXPECT_EQ(text.find("inf"), std::string::npos) << text;
            EXPECT_EQ(text.find("nan"), std::string::npos) << text;
        }
    }
}

TEST_F(SimHudTextTest, InformationAndRankingTexts) {
    FlightHudState hud;
    hud.fps = 59.84;
    const auto info = lines_of(flight_info_text(model, airframe, hud));
    ASSERT_EQ(info.size(), 4u);
    EXPECT_EQ(info[0], "fps 59.8   滑空機   カメラ: 発進台   試技 #0");
    // The airframe's label is the user's, marked so that it stays as typed.
    EXPECT_TRUE(info[1].starts_with("機体: " + user_part(airframe.label) + "  翼幅 "));
    EXPECT_EQ(info[3], "風速 2.0 m/s (向かい風)");

    const std::vector<AttemptRecord> records{{"試技3", 41.237}, {"試技12(墜落)", 8.5}, {"とても長い名前の試技ですよね本当に", 1.0}};
    const auto rank = lines_of(rank_text(records, 1, true));
    ASSERT_EQ(rank.size(), 4u);
    EXPECT_EQ(rank[0], "飛距離ランキング [m]");
    // The names are the user's: marked, padded to 14 characters within the marks.
    EXPECT_EQ(rank[1], "  1. " + user_part(pad_right("試技3", 14)) + "    41.24");
    EXPECT_EQ(rank[2], "* 2. " + user_part(pad_right("試技12(墜落)", 14)) + "     8.50");
    EXPECT_EQ(utf8_decode(rank[3]).size(), 5u + 1u + 14u + 1u + 1u + 8u);
    EXPECT_EQ(rank_text(records, -1, true).find('*'), std::string::npos);
    EXPECT_TRUE(rank_text(records, 0, false).empty());
    EXPECT_TRUE(rank_text({}, -1, true).empty());
}

// The ranking's attempts that the simulator named read in the language on
// show, in a column as wide as the longest of them; any other name is the
// user's, kept as typed.
TEST(SimHudRanking, OwnAttemptNamesInTheLanguageOnShow) {
    struct Case {
        const char* name;
        bool own;
        const char* english;
    };
    const Case cases[] = {
        {"試技3", true, "Attempt 3"},
        {"試技12(墜落)", true, "Attempt 12 (Crash)"},
        {"風の翼", false, "風の翼"},
        {"試技3a", false, "試技3a"},
        {"試技", false, "試技"},
        {"試技(墜落)", false, "試技(墜落)"},
    };
    std::vector<AttemptRecord> records;
    for (const Case& c : cases) {
        EXPECT_EQ(is_attempt_name(c.name), c.own) << c.name;
        records.emplace_back(c.name, 10.0);
    }
    EXPECT_EQ(attempt_name(12, true), "試技12(墜落)");
    EXPECT_TRUE(is_attempt_name(attempt_name(7, false)));

    const std::string japanese = rank_text(records, -1, true);
    set_current_language(LANG_EN);
    const std::string english = rank_text(records, -1, true);
    set_current_language(LANG_JA);
    const auto ja = lines_of(japanese), en = lines_of(english);
    ASSERT_EQ(ja.size(), 1u + std::size(cases));
    ASSERT_EQ(en.size(), ja.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // All at 10 m: one shared first rank.
        EXPECT_EQ(ja[i + 1], "  1. " + user_part(pad_right(cases[i].name, 14)) + "    10.00");
        // Marked, the name passes the view's composition as it stands.
        EXPECT_EQ(en[i + 1], "  1. " + user_part(pad_right(cases[i].english, 18)) + "    10.00");
    }
}

// Attempts of exactly equal distance share the rank of the first of them,
// and the next distance takes the rank after all of them (1, 1, 3), as the
// flight store ranks; a distance a hair shorter is no tie.
TEST(SimHudRanking, ExactTiesShareTheirRank) {
    const double near = std::nextafter(20.0, 0.0);
    const std::vector<AttemptRecord> records{{"試技1", 30.0}, {"試技2", 30.0}, {"試技3", 20.0},
                                             {"試技4", 20.0}, {"試技5", 20.0}, {"試技6", near}};
    const int expected[] = {1, 1, 3, 3, 3, 6};
    const auto lines = lines_of(rank_text(records, 4, true));
    ASSERT_EQ(lines.size(), 1u + records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shared_rank(records, i), expected[i]);
        EXPECT_EQ(lines[i + 1].substr(0, 5), std::string(i == 4 ? "*" : " ") + cformat("%2d", expected[i]) + ". ");
    }
    EXPECT_EQ(shared_rank({}, 0), 1);
}

TEST_F(SimHudTextTest, StatisticsLinesByEngineAndKind) {
    model.pos = Vec3(0.0, 12.3456, 0.0);
    model.sink_rate = -0.4;
    model.glide_ratio = 0.01;
    model.bank_deg = -12.3;
    auto stat = lines_of(flight_stat_text(model, airframe, "glider"));
    ASSERT_EQ(stat.size(), 8u);
    EXPECT_EQ(stat[0], "高度    12.35 m");
    EXPECT_EQ(stat[2], "沈下     0.00 m/s");
    EXPECT_EQ(stat[3], "滑空比   ----");
    EXPECT_EQ(stat[6], "バンク  -12.3 °");
    model.glide_ratio = 0.0101;
    EXPECT_EQ(lines_of(flight_stat_text(model, airframe, "glider"))[3], "滑空比   0.01");
    model.pos.y() = -1.0;
    EXPECT_EQ(lines_of(flight_stat_text(model, airframe, "glider"))[0], "高度     0.00 m");

    model.stamina = 0.876;
    stat = lines_of(flight_stat_text(model, airframe, "prop"));
    ASSERT_EQ(stat.size(), 11u);
    EXPECT_EQ(stat.back(), "体力      88 %");

    // The longitudinal engine adds the airframe line and the manual tail line.
    model.engine_kind = FlightModel::ENGINE_ZEPHRIM;
    stat = lines_of(flight_stat_text(model, airframe, "glider"));
    ASSERT_EQ(stat.size(), 10u);
    EXPECT_EQ(stat[0], "計算機体 " + user_part(airframe.label));
    EXPECT_TRUE(stat[7].starts_with("尾翼角 ")) << stat[7];
    EXPECT_TRUE(stat[7].ends_with(" ° (手動)"));
}

// Under weight shift the tail line says what the engine flies: a built
// horizontal tail fixed at its trim setting, or none on a hang glider.
TEST_F(SimHudTextTest, WeightShiftTailLineNamesTheFixedTail) {
    model.engine_kind = FlightModel::ENGINE_ZEPHRIM;
    model.weight_shift_enabled = true;
    model.tail_angle_deg = -4.92;
    expect_both_languages(lines_of(flight_stat_text(model, airframe, "glider"))[7], "尾翼角   -4.9 ° (固定) / 垂直尾翼・方向舵 ON",
                          "Tail Angle -4.9 ° (Fixed) / Vertical Tail / Rudder ON");
    const aircraft::AircraftSpec hang_glider = aircraft::hang_glider_airframe();
    expect_both_languages(lines_of(flight_stat_text(model, hang_glider, "glider"))[7], "水平尾翼 OFF / 垂直尾翼・方向舵 ON",
                          "Horizontal Tail OFF / Vertical Tail / Rudder ON");
}

// The element engine shows its own elevator and rudder, which are not the
// model's tail setting; under weight shift its fixed tail and the rudder.
TEST_F(SimHudTextTest, TheElementEngineShowsItsControlSurfaces) {
    model.engine_kind = FlightModel::ENGINE_ZIRI6DOF;
    model.ziri6dof = std::make_unique<ZIRI6DOFState>(ziri_default_params());
    model.ziri6dof->state[12] = -3.26;
    model.ziri6dof->state[13] = 4.04;
    model.tail_angle_deg = 7.0;
    const auto control_line = [&](const aircraft::AircraftSpec& frame) {
        for (const std::string& line : lines_of(flight_stat_text(model, frame, "glider")))
            if (line.starts_with("昇降舵") || line.starts_with("水平尾翼")) return line;
        return std::string("(no control line)");
    };
    const auto in_english = [](const std::string& text) {
        set_current_language(LANG_EN);
        const std::string translated = tr(text);
        set_current_language(LANG_JA);
        return translated;
    };
    const std::string flown = control_line(airframe);
    EXPECT_EQ(flown, "昇降舵   -3.3 °  方向舵   +4.0 °");
    EXPECT_FALSE(contains_japanese(in_english(flown))) << in_english(flown);
    model.weight_shift_enabled = true;
    for (const auto& [frame, expected] :
         {std::pair{airframe, "水平尾翼 固定 / 垂直尾翼・方向舵   +4.0 °"},
          std::pair{aircraft::hang_glider_airframe(), "水平尾翼 OFF / 垂直尾翼・方向舵   +4.0 °"}}) {
        const std::string line = control_line(frame);
        EXPECT_EQ(line, expected);
        EXPECT_FALSE(contains_japanese(in_english(line))) << in_english(line);
    }
}

TEST_F(SimHudTextTest, WalkingTexts) {
    WalkModel walk(cfg);
    walk.y = 1.234;
    walk.speed = 4.2;
    walk.on_structure = false;
    walk.in_water = 0.0;
    const auto info = lines_of(without_gap_marks(walk_info_text(59.84, "first", walk)));
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0], "fps 59.8   水泳場散策   視点: 一人称");
    EXPECT_EQ(info[1], "浜・草地    標高  1.23 m    速さ  4.2 m/s");
    walk.in_water = 0.1;
    EXPECT_EQ(walk_surface_text(walk), "浜・草地");
    walk.in_water = 0.54;
    EXPECT_EQ(walk_surface_text(walk), "水の中 (深さ 0.5 m)");
    walk.on_structure = true;
    EXPECT_EQ(walk_surface_text(walk), "桟橋・発進台の上");

    struct Facing {
        double yaw;
        const char* word;
    };
    for (const Facing& f : {Facing{0.0, "湖(-Y)"}, Facing{337.5, "湖(-Y)"}, Facing{22.5, "湖・右"}, Facing{90.0, "右(+X)"},
                            Facing{-90.0, "左(-X)"}, Facing{180.0, "陸(+Y)"}, Facing{-22.6, "湖・左"}}) {
        EXPECT_EQ(walk_facing_label(f.yaw), f.word) << f.yaw;
    }

    walk.x = 1.0;
    walk.y = 10.0;
    walk.z = -45.5;
    walk.yaw = -90.0;
    EXPECT_EQ(walk_position_copy_text(walk),
              "modeling (X, Y, Z) = (1.00, -45.50, 10.00)   yaw = 270.0deg   internal lake_scene (x, y, z) = "
              "(1.00, 10.00, -45.50)");
    const auto pos = lines_of(walk_position_text(walk, cfg));
    ASSERT_EQ(pos.size(), 9u);
    EXPECT_EQ(pos[1], "X      1.00 m   (右が +X)");
    EXPECT_EQ(pos[2], "Y    -45.50 m   (湖が -Y)");
    EXPECT_EQ(pos[3], "Z     10.00 m   標高");
    EXPECT_EQ(pos[4], "向き 270.0°  左(-X)");
    // Never "360.0°": a heading just short of north reads as north.
    for (const double yaw : {359.97, -0.04, 719.99}) {
        walk.yaw = yaw;
        EXPECT_EQ(lines_of(walk_position_text(walk, cfg))[4], "向き   0.0°  湖(-Y)") << yaw;
    }
    const double d = -45.5 - lake_scene::shoreline_z(1.0);
    EXPECT_TRUE(pos[5].ends_with(d > 0 ? " m 陸側" : " m 沖側")) << pos[5];
    EXPECT_EQ(pos[7], "内部 lake_scene: (x, y, z) = (1.00, 10.00, -45.50)");
}

TEST_F(SimHudTextTest, KeyHelpFollowsModeAndEngine) {
    EXPECT_EQ(&help_keys(false, model), &FLIGHT_KEYS());
    EXPECT_EQ(&help_keys(true, model), &WALK_KEYS());
    const std::string help = help_text(false, model);
    EXPECT_TRUE(help.starts_with("操作方法 (飛行)\nCtrl+L"));
    EXPECT_EQ(lines_of(help).size(), 1u + FLIGHT_KEYS().size());
    EXPECT_TRUE(help_text(true, model).starts_with("操作方法 (水泳場散策)\n"));
    struct Case {
        std::string_view engine;
        const KeyTable* table;
    };
    for (const Case& c : {Case{FlightModel::ENGINE_ZEPHRIM, &ZEPHRIM_KEYS()}, Case{FlightModel::ENGINE_6DOF, &SIXDOF_KEYS()},
                          Case{FlightModel::ENGINE_GAME6DOF, &SIXDOF_KEYS()},
                          Case{FlightModel::ENGINE_NONLINEAR_6DOF, &SIXDOF_KEYS()},
                          Case{FlightModel::ENGINE_ZIRI6DOF, &ZIRI6DOF_KEYS()}}) {
        model.engine_kind = c.engine;
        EXPECT_EQ(&help_keys(false, model), c.table) << c.engine;
    }
}

TEST(SimHudWords, WindAltitudeAndNotices) {
    struct Wind {
        double deg;
        const char* word;
    };
    for (const Wind& w : {Wind{0.0, "向かい風"}, Wind{45.0, "横風"}, Wind{135.0, "追い風"}, Wind{225.0, "横風"},
                          Wind{315.0, "向かい風"}, Wind{-30.0, "向かい風"}, Wind{405.0, "横風"}}) {
        EXPECT_EQ(wind_label(w.deg), w.word) << w.deg;
    }
    const std::vector<std::string> ten{"   0", "   4", "   8", "  12", "  16", "  20"};
    const std::vector<std::string> fifteen{"   0", "   5", "  10", "  14", "  19", "  24"};
    for (int i = 0; i <= 5; ++i) {
        EXPECT_EQ(altitude_tick_text(20.0, i), ten[static_cast<std::size_t>(i)]);
        EXPECT_EQ(altitude_tick_text(24.0, i), fifteen[static_cast<std::size_t>(i)]);
    }
    const lake_scene::SceneConfig cfg;
    EXPECT_EQ(scene_rebuilt_text(cfg), "シーンを再生成しました (高台 10.0 m / 離岸 45 m / 桟橋 82 m)");
    EXPECT_EQ(settings_updated_text(2.0, 10.0), "設定を更新しました (風速 2.0 m/s / 高台 10.0 m)");
    EXPECT_EQ(launch_speed_text(7.6), "初速を 7.6 m/s に設定しました（次の発進から適用）");
}

// The remark on a tail that cannot start the aircraft in trim, in both
// languages; nothing when the tail trims it or the engine has no manual tail.
TEST(SimHudWords, TailTrimRemark) {
    using Trim = FlightModel::TailTrim;
    EXPECT_EQ(tail_trim_text(Trim{true, -2.4, 5.0}, -2.4), "");
    EXPECT_EQ(tail_trim_text(Trim{false, std::nullopt, 0.0}, 0.0), "");
    const struct {
        Trim trim;
        double start;
        const char *japanese, *english;
    } cases[] = {
        {{true, -6.63, 5.0}, -5.0, "手動尾翼角 ±5.0° の範囲ではトリムできません (釣り合う尾翼角 -6.6°)。尾翼角 -5.0° で発進します",
         "The manual tail cannot trim within ±5.0° (balanced at a tail angle of -6.6°). Launching at a tail angle of -5.0°"},
        {{true, std::nullopt, 5.0}, 1.3, "手動尾翼角ではトリムが見つかりません。尾翼角 1.3° で発進します",
         "No trim found with the manual tail. Launching at a tail angle of 1.3°"},
        {{true, std::nullopt, 5.0, true}, 1.3,
         "水平尾翼がありません: この計算エンジンは尾翼で縦の釣り合いをとるため、トリムがなく縦に安定しません",
         "No horizontal tail: this engine balances pitch with its tail, so it has no trim and no stability in pitch"},
    };
    for (const auto& c : cases) expect_both_languages(tail_trim_text(c.trim, c.start), c.japanese, c.english);
    // The hang glider has no horizontal tail: the rigid engines that balance
    // pitch with it find no balance for it and say why; the element engine's
    // wing panels balance it, and the default glider's tail trims.
    for (std::string_view engine : {FlightModel::ENGINE_ZEPHRIM, FlightModel::ENGINE_6DOF,
                                    FlightModel::ENGINE_ZIRI6DOF, FlightModel::ENGINE_GAME6DOF}) {
        const auto trim_of = [&](const aircraft::AircraftSpec& airframe) {
            FlightModel model(lake_scene::SceneConfig(), airframe_flight_spec(airframe, "glider"));
            model.set_airframe(airframe, "glider");
            model.set_engine(engine);
            return model.tail_trim();
        };
        const Trim hang_glider = trim_of(aircraft::hang_glider_airframe()), glider = trim_of(aircraft::glider_airframe());
        const bool by_elements = engine == FlightModel::ENGINE_GAME6DOF;
        EXPECT_EQ(hang_glider.no_tail_to_balance, !by_elements) << engine;
        EXPECT_EQ(tail_trim_text(hang_glider, hang_glider.start_deg()).empty(), by_elements) << engine;
        EXPECT_FALSE(glider.no_tail_to_balance || glider.out_of_reach()) << engine;
    }
}

// The remark on air that meets the aircraft from behind at launch, in both
// languages, from a forward air speed of zero on; nothing while the air comes
// from ahead or the engine cannot start.
TEST(SimHudWords, AirFromBehindAtLaunchRemark) {
    EXPECT_EQ(launch_air_text(0.01), "");
    EXPECT_EQ(launch_air_text(std::nullopt), "");
    const struct {
        double forward;
        const char *japanese, *english;
    } cases[] = {
        {-1.234, "追い風が強いため、発進時に空気が機体の後ろから当たります (機首方向の対気速度 -1.23 m/s)。計算エンジンの空力の適用範囲外です",
         "The tail wind is strong: at launch the air meets the aircraft from behind (airspeed along the nose -1.23 m/s), "
         "outside the range of the flight engine's aerodynamics"},
        {0.0, "追い風が強いため、発進時に空気が機体の後ろから当たります (機首方向の対気速度 0.00 m/s)。計算エンジンの空力の適用範囲外です",
         "The tail wind is strong: at launch the air meets the aircraft from behind (airspeed along the nose 0.00 m/s), "
         "outside the range of the flight engine's aerodynamics"},
    };
    for (const auto& c : cases) expect_both_languages(launch_air_text(c.forward), c.japanese, c.english);
}

// The information label adds the remark while a launch meets the air from
// behind: before the launch from the present wind, in flight from the wind
// the flight took off in.
TEST_F(SimHudTextTest, InformationSaysWhenTheLaunchMeetsTheAirFromBehind) {
    FlightHudState hud;
    model.spec.launch_speed = 4.0;
    model.wind_speed = 6.0;
    model.wind_dir_deg = 180.0;
    auto info = lines_of(flight_info_text(model, airframe, hud));
    ASSERT_EQ(info.size(), 5u);
    EXPECT_EQ(info[4], launch_air_text(model.launch_forward_airspeed()));
    EXPECT_TRUE(info[4].starts_with("追い風が強いため")) << info[4];
    hud.replay_active = true;
    EXPECT_EQ(lines_of(flight_info_text(model, airframe, hud)).size(), 4u);
    hud.replay_active = false;
    // In flight the launch counts, not the wind since.
    model.state = FlightModel::FLYING;
    model.launched_forward_airspeed = 1.5;
    EXPECT_EQ(lines_of(flight_info_text(model, airframe, hud)).size(), 4u);
    model.launched_forward_airspeed = -0.5;
    model.wind_speed = 0.0;
    info = lines_of(flight_info_text(model, airframe, hud));
    ASSERT_EQ(info.size(), 5u);
    EXPECT_EQ(info[4], launch_air_text(-0.5));
    model.state = FlightModel::LANDED;
    EXPECT_EQ(lines_of(flight_info_text(model, airframe, hud)).size(), 4u);
}

// The remark on the heading the point-mass model and the longitudinal engine
// take at launch in a crosswind, in both languages, on the side the nose
// turns; nothing for a small turn, for air from behind or without a turn.
TEST(SimHudWords, CrosswindHeadingRemark) {
    for (const std::optional<double> none : {std::optional<double>{}, std::optional<double>{4.9},
                                             std::optional<double>{-4.9}, std::optional<double>{90.0},
                                             std::optional<double>{-120.0}})
        EXPECT_EQ(crosswind_heading_text(none), "") << none.value_or(0.0);
    const struct {
        double turn;
        const char *japanese, *english;
    } cases[] = {
        {12.34, "横風のため、発進時に機首を対気速度の向きへ右に 12.3° 向けます。この計算エンジンは横方向の運動を持たず、その向きのまま飛行します",
         "Crosswind: at launch the nose turns right by 12.3° to face the air; this flight engine has no lateral motion and "
         "holds that heading"},
        {-52.75, "横風のため、発進時に機首を対気速度の向きへ左に 52.8° 向けます。この計算エンジンは横方向の運動を持たず、その向きのまま飛行します",
         "Crosswind: at launch the nose turns left by 52.8° to face the air; this flight engine has no lateral motion and "
         "holds that heading"},
    };
    for (const auto& c : cases) expect_both_languages(crosswind_heading_text(c.turn), c.japanese, c.english);
}

// A crosswind from the left (blowing toward +X) turns the point-mass and
// longitudinal engines' nose left by atan(w / V_launch) at launch, and the
// information label says so; the rigid-body engines keep the deck's heading.
TEST_F(SimHudTextTest, InformationSaysHowACrosswindSetsTheHeading) {
    FlightHudState hud;
    model.wind_speed = 4.0;
    model.wind_dir_deg = 90.0;
    const double expected = -std::atan(4.0 / model.spec.launch_speed) * 180.0 / std::numbers::pi;
    for (const char* engine : {"point_mass", "zephrim3dof", "zephrim6dof"}) {
        SCOPED_TRACE(engine);
        model.set_engine(engine);
        const bool turns = std::string_view(engine) != "zephrim6dof";
        ASSERT_EQ(model.launch_heading_turn_deg().has_value(), turns);
        const auto info = lines_of(flight_info_text(model, airframe, hud));
        ASSERT_EQ(info.size(), turns ? 5u : 4u);
        if (!turns) continue;
        EXPECT_NEAR(*model.launch_heading_turn_deg(), expected, 1e-9);
        EXPECT_EQ(info[4], crosswind_heading_text(expected));
    }
}

TEST(SimHudWords, NumbersIgnoreTheUserLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no decimal-comma locale";
    const std::string text = settings_updated_text(2.5, 10.0);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, "設定を更新しました (風速 2.5 m/s / 高台 10.0 m)");
}

TEST(SimHudLayout, PlacesOverTheView) {
    EXPECT_EQ(rank_label_pos(800, 100), (PixelPoint{10, 690}));
    EXPECT_EQ(rank_label_pos(50, 100), (PixelPoint{10, 10}));
    EXPECT_EQ(stat_label_pos(1280, 800, 200, 100), (PixelPoint{1070, 690}));
    EXPECT_EQ(help_label_pos(1280, 300), (PixelPoint{970, 10}));
    EXPECT_EQ(help_label_pos(100, 300), (PixelPoint{10, 10}));
    // Beside the information label while they leave a gap, below it where they would meet.
    const PixelRect info{10, 10, 400, 90};
    EXPECT_EQ(help_label_pos(1280, 300, info), (PixelPoint{970, 10}));
    EXPECT_EQ(help_label_pos(728, 300, info), (PixelPoint{418, 10}));
    EXPECT_EQ(help_label_pos(727, 300, info), (PixelPoint{417, 108}));
    EXPECT_EQ(result_label_pos(1280, 800, 301), (PixelPoint{489, 272}));
    EXPECT_EQ(result_label_pos(100, 480, 301).x, 0);
    EXPECT_EQ(result_label_pos(640, 480, 100).y, 163);
    EXPECT_EQ(result_sub_label_pos(1280, 100, 272, 60), (PixelPoint{590, 346}));

    struct View {
        int W, H, tree_flight, tree_walk, side;
        PixelRect minimap;
    };
    for (const View& v : {View{1280, 800, 360, 372, 280, {10, 510, 280, 280}}, View{400, 300, 120, 0, 260, {10, 30, 260, 260}},
                          View{640, 480, 220, 52, 280, {10, 190, 280, 280}}}) {
        SCOPED_TRACE(v.W);
        EXPECT_EQ(scene_tree_rect(v.W, v.H, false), (PixelRect{10, 128, 280, v.tree_flight}));
        EXPECT_EQ(scene_tree_rect(v.W, v.H, true), (PixelRect{10, 128, 280, v.tree_walk}));
        EXPECT_EQ(minimap_side(v.W, v.H), v.side);
        EXPECT_EQ(minimap_rect(v.W, v.H), v.minimap);
    }
}

TEST(SimHudLayout, AltitudeScale) {
    // Without the help label the scale needs 420 px of height.
    EXPECT_FALSE(altitude_scale(1280, 419, std::nullopt, 10.0, 5.0));
    ASSERT_TRUE(altitude_scale(1280, 420, std::nullopt, 10.0, 5.0));
    const auto s = altitude_scale(1280, 800, std::nullopt, 10.0, 5.0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->x, 1048);
    EXPECT_EQ(s->y0, 130);
    EXPECT_EQ(s->y1, 590);
    EXPECT_DOUBLE_EQ(s->top_m, 20.0);
    EXPECT_EQ(s->tick_y[0], 590);
    EXPECT_EQ(s->tick_y[5], 130);
    EXPECT_EQ(s->deck_y, 360);  // halfway up
    EXPECT_EQ(s->marker_y, 475);
    EXPECT_EQ(altitude_scale(1280, 800, std::nullopt, 10.0, -3.0)->marker_y, 590);
    EXPECT_EQ(altitude_scale(1280, 800, std::nullopt, 10.0, 99.0)->marker_y, 130);
    EXPECT_DOUBLE_EQ(altitude_scale(1280, 800, std::nullopt, 15.0, 0.0)->top_m, 24.0);
    // Under a visible help label the scale starts 16 px below it.
    EXPECT_EQ(altitude_scale(1280, 800, 200, 10.0, 0.0)->y0, 216);
    EXPECT_FALSE(altitude_scale(1280, 800, 520, 10.0, 0.0));
}

}  // namespace
}  // namespace halvane::flight

namespace halvane::flight {
namespace {

TEST(SimStatusLine, WalkingAndFlight) {
    lake_scene::SceneConfig cfg;
    FlightModel model(cfg, glider_spec());
    WalkModel walk(cfg);
    walk.x = 12.34;
    walk.z = -5.0;  // the modelling frame swaps Y and Z
    walk.y = 1.5;
    walk.on_structure = true;
    walk.in_water = 0.8;
    const aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    const auto status = [&](bool walking, std::string_view kind) {
        return without_gap_marks(sim_status_text(walking, "first", walk, model, airframe, kind, walking ? "launch" : "chase"));
    };
    EXPECT_EQ(status(true, "glider"),
              "水泳場散策    視点: 一人称    位置: X    12.3 m  Y    -5.0 m    標高 Z  1.50 m    桟橋・発進台    高台: 10.0 m");
    walk.on_structure = false;
    walk.in_water = 0.1;
    EXPECT_NE(status(true, "glider").find("浜・草地"), std::string::npos);
    walk.in_water = 0.11;
    EXPECT_NE(status(true, "glider").find("水中"), std::string::npos);

    const std::string glider = status(false, "glider");
    EXPECT_EQ(glider.find(" / "), std::string::npos);
    EXPECT_TRUE(glider.ends_with("    カメラ: 追尾"));
    // In English the items stand apart by the same gaps ("Glider Platform:
    // 10.0 m Calculation: ..." ran together before).
    set_current_language("en");
    const std::string english = tr(sim_status_text(false, "first", walk, model, airframe, "glider", "chase"));
    const std::string walking = tr(sim_status_text(true, "first", walk, model, airframe, "glider", "launch"));
    set_current_language("ja");
    EXPECT_TRUE(english.starts_with("Glider    Platform: 10.0 m    Calculation: ")) << english;
    EXPECT_NE(english.find(")    L/D: "), std::string::npos) << english;
    EXPECT_TRUE(english.ends_with("    Camera: Chase")) << english;
    EXPECT_NE(walking.find("    Platform: 10.0 m"), std::string::npos) << walking;
    EXPECT_FALSE(contains_japanese(english + walking)) << english << walking;
    model.set_engine(FlightModel::ENGINE_ZEPHRIM);
    model.power_w = 250.4;
    model.stamina = 0.754;
    const std::string prop = status(false, "prop");
    EXPECT_NE(prop.find("計算: " + model.engine_label() + " / " + user_part(airframe.label) + "    風: "), std::string::npos);
    EXPECT_NE(prop.find("    出力: 250 W    体力: 75 %    カメラ: 追尾"), std::string::npos);
}

}  // namespace
}  // namespace halvane::flight
