#include <gtest/gtest.h>

#include "common/language.h"
#include "optimisation/ziri6_ga_texts.h"

using namespace halvane::ziri6_ga;

TEST(PilotSearchTexts, GainAndDuration) {
    EXPECT_EQ(gain_text(123.4, 100.0), "(基準 100.00 m から +23.40 m, +23.40 %)");
    EXPECT_EQ(gain_text(90.0, 100.0), "(基準 100.00 m から -10.00 m, -10.00 %)");
    EXPECT_EQ(gain_text(100.0, 100.0), "(基準 100.00 m から +0.00 m, +0.00 %)");
    // A loss too small to show is a zero gain, not "-0.00".
    EXPECT_EQ(gain_text(99.999, 100.0), "(基準 100.00 m から +0.00 m, +0.00 %)");
    EXPECT_EQ(gain_text(50.0, 0.0), "");
    EXPECT_EQ(gain_text(50.0, std::nullopt), "");

    const struct {
        double seconds;
        const char* text;
    } durations[] = {{0.0, "0 秒"},     {-3.0, "0 秒"},      {89.4, "89 秒"},     {89.6, "90 秒"},
                     {90.0, "2 分"},    {150.0, "2 分"},     {5399.0, "90 分"},   {5400.0, "1.5 時間"},
                     {36000.0, "10.0 時間"}};
    for (const auto& c : durations) EXPECT_EQ(duration_text(c.seconds), c.text) << c.seconds;
}

TEST(PilotSearchTexts, ProgressAndRemainingTime) {
    ProgressState running{{100.0, 123.456}, 3, 90, 210, 5490};
    EXPECT_EQ(progress_text(running), "第 3 / 90 世代  最良 123.46 m  — 評価 210 / 5,490 個体");
    // The aircraft's name is the user's: marked, so that a window shows it
    // as typed in English too.
    EXPECT_EQ(progress_text(running, "主翼改"),
              "「" + halvane::user_part("主翼改") + "」 第 3 / 90 世代  最良 123.46 m  — 評価 210 / 5,490 個体");
    const ProgressState initial{{}, 4, 90, 37, 5490};
    EXPECT_EQ(progress_text(initial, ""), "初期集団を評価中  — 評価 37 / 5,490 個体");
    EXPECT_EQ(progress_text({{}, 0, 1, 1234567, 12345678}), "初期集団を評価中  — 評価 1,234,567 / 12,345,678 個体");

    // Four workers: nothing up to the 7th flight; 8 flights in 40 s leave 5482
    // at 5 s each.
    EXPECT_EQ(eta_text(std::nullopt, 8, 5490, 4, 40.0), "");
    EXPECT_EQ(eta_text(10.0, 0, 5490, 4, 50.0), "");
    EXPECT_EQ(eta_text(10.0, 7, 5490, 4, 50.0), "");
    EXPECT_EQ(eta_text(10.0, 8, 5490, 4, 50.0), "経過 40 秒 / 残り 約 7.6 時間");
    // A run of fewer flights than twice the workers: only once all are done.
    EXPECT_EQ(eta_text(0.0, 5, 6, 4, 12.0), "");
    EXPECT_EQ(eta_text(0.0, 6, 6, 4, 12.0), "経過 12 秒 / 残り 約 0 秒");
    EXPECT_EQ(eta_text(0.0, 2, 100, 0, 2.0), "経過 2 秒 / 残り 約 2 分");
}
