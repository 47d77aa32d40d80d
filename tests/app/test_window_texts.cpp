// Texts the main windows compose: the propeller summary and specification
// box, the about and help texts, and the messages of exports and jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <cmath>
#include <numbers>
#include <string>

#include "app/halvane_main.h"
#include "app/window_texts.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/processors.h"
#include "common/text.h"
#include "support/test_support.h"

namespace halvane {
namespace {

std::vector<std::string> lines_of(const std::string& text) { return split(text, "\n"); }

TEST(StatsSummary, DefaultPropellerInTheFixedLayout) {
    const geometry::PropellerSpec spec;
    EXPECT_EQ(without_gap_marks(stats_summary_text(spec, true, false, 1200.0, "内蔵")),
              "直径: 254.0 mm    ピッチ: 127.0 mm    P/D: 0.50    ブレード: 2枚    翼型: 内蔵    回転: 停止    "
              "表示モード: ワイヤーサーフェス");
}

TEST(StatsSummary, SpinSpeedAndDegenerateDiameter) {
    geometry::PropellerSpec spec;
    EXPECT_NE(without_gap_marks(stats_summary_text(spec, false, true, 120.6, "NACA")).find("回転: 121 rpm    表示モード: ソリッド"),
              std::string::npos);
    spec.diameter_mm = 0.0;
    EXPECT_NE(stats_summary_text(spec, true, false, 0.0, "内蔵").find("P/D: 0.00"), std::string::npos);
}

TEST(StatsSummary, NumbersStayPointSeparatedUnderADecimalCommaLocale) {
    testing::DecimalCommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale";
    const geometry::PropellerSpec spec;
    EXPECT_NE(stats_summary_text(spec, true, false, 1200.0, "内蔵").find("直径: 254.0 mm"), std::string::npos);
}

TEST(SpecInfo, DefaultPropellerHeadAndRadialTable) {
    const geometry::PropellerSpec spec;
    const auto lines = lines_of(without_gap_marks(spec_info_text(spec, 1200.0)));
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "表記: 10.0x5.0 (2枚)  (= 10.0 x 5.0 inch)");
    EXPECT_EQ(lines[1], "直径: 254.0 mm   半径: 127.0 mm");
    EXPECT_EQ(lines[2], "ピッチ: 127.0 mm   P/D: 0.500");
    EXPECT_EQ(lines[3], "ブレード枚数: 2 枚   ハブ半径: 15.0 mm");
    EXPECT_EQ(lines[4], "回転数: 1200 rpm   翼端周速: 16.0 m/s");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "半径方向の分布 (r / コード長 / 幾何ピッチ角):");

    // r = 0.8 x hub radius .. tip radius; the angle is the geometric pitch
    // angle arctan(P / (2 pi r)).
    const char* radii[] = {"  12.0", "  40.8", "  69.5", "  98.2", " 127.0"};
    const char* shares[] = {"   9", "  32", "  55", "  77", " 100"};
    for (int i = 0; i < 5; ++i) {
        const std::string& line = lines[7 + i];
        EXPECT_EQ(line.rfind(std::string("  r = ") + radii[i] + " mm (" + shares[i] + "%R)   コード ", 0), 0u) << line;
    }
    const auto angle = [](double r_mm) { return std::atan(127.0 / (2.0 * std::numbers::pi * r_mm)) * 180.0 / std::numbers::pi; };
    EXPECT_NE(lines[7].find("ピッチ角 " + cformat("%5.1f", angle(12.0)) + "°"), std::string::npos) << lines[7];
    EXPECT_NE(lines[11].find("ピッチ角 " + cformat("%5.1f", angle(127.0)) + "°"), std::string::npos) << lines[11];
    // Chords of the parametric outline at the root and the tip stations.
    const auto chord = [&](double f) {
        return cformat("コード %5.1f mm", geometry::chord_distribution(f, spec.root_chord_mm, spec.max_chord_mm,
                                                                      spec.tip_chord_mm));
    };
    EXPECT_NE(lines[7].find(chord(0.0)), std::string::npos) << lines[7];
    EXPECT_NE(lines[11].find(chord(1.0)), std::string::npos) << lines[11];
}

TEST(SpecInfo, HubLargerThanTheTipRadiusStillGivesATable) {
    geometry::PropellerSpec spec;
    spec.hub_radius_mm = 200.0;  // 0.8 x 200 > 127
    const auto lines = lines_of(without_gap_marks(spec_info_text(spec, 1200.0)));
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[7].rfind("  r =  160.0 mm ( 126%R)", 0), 0u) << lines[7];
    EXPECT_EQ(lines[11].rfind("  r =  127.0 mm ( 100%R)", 0), 0u) << lines[11];
}

TEST(SpecInfo, ZeroDiameterDoesNotDivideByZero) {
    geometry::PropellerSpec spec;
    spec.diameter_mm = 0.0;
    const std::string text = without_gap_marks(spec_info_text(spec, 1200.0));
    const auto lines = lines_of(text);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[2], "ピッチ: 127.0 mm   P/D: 0.000");
    for (int i = 7; i < 12; ++i) EXPECT_NE(lines[i].find("(   -%R)"), std::string::npos) << lines[i];
    EXPECT_EQ(text.find("inf"), std::string::npos);
    EXPECT_EQ(text.find("nan"), std::string::npos);
}

TEST(SnapMessage, SignAndUpperCaseAxis) {
    EXPECT_EQ(snap_view_message("x", -1.0), "標準ビュー(-X)に切り替えました");
    EXPECT_EQ(snap_view_message("z", 1.0), "標準ビュー(+Z)に切り替えました");
    EXPECT_EQ(snap_view_message("y", 0.0), "標準ビュー(-Y)に切り替えました");
    // The status bar shows it in English as one sentence, for every view.
    set_current_language(LANG_EN);
    for (const char* axis : {"x", "y", "z"}) {
        for (const double sign : {1.0, -1.0}) {
            const std::string view = std::string(sign > 0 ? "+" : "-") + char(axis[0] - 'a' + 'A');
            EXPECT_EQ(tr(snap_view_message(axis, sign)), "Switched to the standard view (" + view + ")") << view;
        }
    }
    set_current_language(LANG_JA);
}

TEST(AboutText, ThirtyLinesWithSettingsAndSummaries) {
    FlightAboutFacts facts{10.0, 45.0, 60.0, "グライダー", 13.4, 25.26};
    const auto lines = lines_of(about_text(facts, "CPU: 8 スレッド", "GA探索の並列"));
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines[0], APP_NAME);
    EXPECT_EQ(lines[1], "湖畔水泳場 滑空・人力機 距離競技シミュレータ");
    EXPECT_EQ(lines[8], "・CPU: 8 スレッド");
    EXPECT_EQ(lines[26], "・GA探索の並列");
    EXPECT_EQ(lines[28], "現在の設定 — 発進台の高さ 10.0 m / 離岸 45 m / 桟橋 60 m");
    EXPECT_EQ(lines[29], "機体 — グライダー 翼幅 13.4 m / 最良滑空比 25.3");
    // A wing without zero-lift drag has no finite best glide ratio.
    facts.best_glide_ratio = std::numeric_limits<double>::infinity();
    EXPECT_EQ(lines_of(about_text(facts, "p", "q"))[29], "機体 — グライダー 翼幅 13.4 m / 最良滑空比 —");
}

TEST(AboutText, WithoutAFlightViewTheSettingsLinesSayNotAvailable) {
    const auto lines = lines_of(about_text(std::nullopt, "p", "q"));
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines[28], "現在の設定 — まだ利用できません");
    EXPECT_EQ(lines[29], "機体 — まだ利用できません");
}

// The box describes the build as it is: a feature it lacks is marked on its
// own line, and only there.
TEST(AboutText, MissingFeaturesAreMarked) {
    AboutFeatures features;
    features.simulator = false;
    features.airfoil_search = false;
    const auto all = lines_of(about_text(std::nullopt, "p", "q"));
    const auto lines = lines_of(about_text(std::nullopt, "p", "q", features));
    ASSERT_EQ(lines.size(), 30u);
    const std::string mark = " (まだ利用できません)";
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool marked = i == 16 || i == 17 || i == 18 || i == 20 || i == 24;
        EXPECT_EQ(lines[i], marked ? all[i] + mark : all[i]) << i;
    }
}

TEST(ControlsHelp, SectionsInOrder) {
    const auto lines = lines_of(without_gap_marks(controls_help_text()));
    ASSERT_EQ(lines.size(), 41u);
    EXPECT_EQ(lines[0], "【モード切り替え】");
    EXPECT_EQ(lines[9], "【２D翼型データベース+（Brisane）】");
    EXPECT_EQ(lines[28], "【フライトシミュレータ】");
    EXPECT_EQ(lines[40], "      着水までの水平距離を競う。50 m ごとの距離ブイが目安。");
}

// In English every line keeps its indentation and the columns of its keys
// and commands, and two commands on one line stand apart ("Look around R:
// Back to the start point" and "W: Solid⇔Wire Surface Space: ..." ran
// together before).
TEST(ControlsHelp, EnglishKeepsTheIndentationAndTheColumns) {
    const auto japanese = lines_of(without_gap_marks(controls_help_text()));
    set_current_language(LANG_EN);
    const auto english = lines_of(tr(controls_help_text()));
    set_current_language(LANG_JA);
    ASSERT_EQ(english.size(), japanese.size());
    for (size_t i = 0; i < english.size(); ++i) {
        EXPECT_FALSE(contains_japanese(english[i])) << english[i];
        EXPECT_EQ(english[i].find_first_not_of(' '), japanese[i].find_first_not_of(' ')) << english[i];
    }
    for (const char* line : {"  Left drag  : Look around   R: Back to the start point",
                             "  C          : Copy the standing position   H: Hide the display",
                             "  W: Solid⇔Wire Surface   Space: Rotation Animation",
                             "  Ctrl+L     : Load the Modeled Aircraft",
                             "  R          : Reset the camera   Backspace: Back to the launch position"}) {
        EXPECT_NE(std::find(english.begin(), english.end(), line), english.end()) << line;
    }
}

TEST(AutocalcParallelInfo, CountsInTheSentence) {
    EXPECT_EQ(autocalc_parallel_info_text(4, 8), "GA探索の並列プロセス数の既定 4 / 8 スレッド(探索ウィンドウで変更できます)");
}

// The processor counts of the about text in English: one core and one thread
// (a machine of one processor) in the singular, every other count in the
// plural, 11 and 21 among them.
TEST(ParallelInfo, OneCoreAndOneThreadAreSingularInEnglish) {
    const std::string limit = " — parallel limit of batch analyses 1 (the rest is left for the GUI and the other modes)";
    const std::string search = " (can be changed in the search window)";
    const struct {
        std::string japanese;
        std::string english;
    } cases[] = {
        {parallel_info_for(1, 1), "CPU: 1 core / 1 thread (logical processor)" + limit},
        {parallel_info_for(std::nullopt, 1), "CPU: 1 thread (logical processor)" + limit},
        {parallel_info_for(1, 2), "CPU: 1 core / 2 threads (logical processors)" + limit},
        {parallel_info_for(11, 21), "CPU: 11 cores / 21 threads (logical processors) — parallel limit of batch analyses "
                                    "10 (the rest is left for the GUI and the other modes)"},
        {autocalc_parallel_info_text(1, 1), "Default GA search worker processes 1 / 1 thread" + search},
        {autocalc_parallel_info_text(1, 11), "Default GA search worker processes 1 / 11 threads" + search},
    };
    set_current_language(LANG_EN);
    for (const auto& c : cases) EXPECT_EQ(tr(c.japanese), c.english) << c.japanese;
    set_current_language(LANG_JA);
}

TEST(Exports, ProposedNamesPerMode) {
    EXPECT_EQ(screenshot_proposed_name(AppMode::Glider), "halvane_sim.png");
    EXPECT_EQ(screenshot_proposed_name(AppMode::Hpa), "halvane_sim.png");
    EXPECT_EQ(screenshot_proposed_name(AppMode::Walk), "halvane_sim.png");
    for (auto mode : {AppMode::Propeller, AppMode::GliderModel, AppMode::HpaModel, AppMode::Airfoil}) {
        EXPECT_EQ(screenshot_proposed_name(mode), "propeller_view.png");
    }
    EXPECT_EQ(export_file_stem(AppMode::GliderModel), "glider");
    EXPECT_EQ(export_file_stem(AppMode::HpaModel), "human_powered_aircraft");
    EXPECT_FALSE(export_file_stem(AppMode::Propeller));
}

TEST(Exports, MessagesGroupThousands) {
    EXPECT_EQ(panel_csv_saved_message(1234, "/t/x.csv"), "四角形パネル 1,234 面のXYZ座標を保存しました: /t/x.csv");
    EXPECT_EQ(stl_saved_message(1234, 2468, 1300, "/t/x.stl"),
              "STLを保存しました: 1,234 パネル → 2,468 三角形 / 1,300 頂点 / 単位 mm: /t/x.stl");
}

TEST(JobMessages, BatchAndSearch) {
    EXPECT_EQ(batch_progress_label(BATCH_TITLE, "XFOIL", 0, 0), "翼型全解析バッチ作動中 — XFOIL  0 / 0 ケース (0.0 %)");
    EXPECT_EQ(batch_progress_label(BATCH_TITLE, "XFOIL", 1234, 2000),
              "翼型全解析バッチ作動中 — XFOIL  1,234 / 2,000 ケース (61.7 %)");
    // Cut down, not rounded: 100 % only once every case is done.
    EXPECT_EQ(batch_progress_label(BATCH_TITLE, "XFOIL", 2173, 2174),
              "翼型全解析バッチ作動中 — XFOIL  2,173 / 2,174 ケース (99.9 %)");
    EXPECT_EQ(batch_progress_label(BATCH_TITLE, "XFOIL", 2174, 2174),
              "翼型全解析バッチ作動中 — XFOIL  2,174 / 2,174 ケース (100.0 %)");
    EXPECT_EQ(batch_finished_message(true, 3, 10), "翼型全解析バッチを停止しました (3/10 ケース)");
    EXPECT_EQ(batch_finished_message(false, 1500, 1500), "翼型全解析バッチを完了しました (1,500/1,500 ケース)");
    EXPECT_EQ(search_finished_message(123.456), "翼型自動選定＋GA探索が完了しました(最良 123.46 m)");
    // English: whole texts with the numbers put in.
    set_current_language(LANG_EN);
    EXPECT_EQ(batch_progress_label(BATCH_TITLE, "XFOIL", 1234, 2000),
              "All-airfoil batch running — XFOIL  1,234 / 2,000 cases (61.7 %)");
    EXPECT_EQ(batch_finished_message(true, 3, 10), "All-airfoil batch stopped (3/10 cases)");
    set_current_language(LANG_JA);
    EXPECT_EQ(search_finished_message(std::nullopt), "翼型自動選定＋GA探索を終了しました");
    EXPECT_EQ(search_finished_message(123.456, "候補がありません"), "翼型自動選定＋GA探索に失敗しました: 候補がありません");
}

}  // namespace
}  // namespace halvane
