// The translation lookup: its worked examples, its white-space rules and the
// invariants of its tables.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/language.h"
#include "common/stored_defaults.h"
#include "common/text.h"
#include "common/translation_order.h"

namespace halvane {
namespace {

class English : public ::testing::Test {
protected:
    void SetUp() override { set_current_language("en"); }
    void TearDown() override { set_current_language("ja"); }
};

struct Case {
    const char* text;
    const char* english;
};

TEST_F(English, WorkedExamples) {
    const Case cases[] = {
        {"準備完了", "Ready"},
        {" 準備完了 ", "Ready"},
        {"解析が完了しました", "Analysis Completed"},
        {"翼型を選択", "Airfoil Select"},
        {"機体の諸元を表示", "Aircraft Specifications Display"},
        {"機体を読み込みました", "Aircraft loaded"},
        {"プロペラ諸元を保存しました", "PropellerSpecifications saved"},
        {"主翼を選択してください", "Main Wing Selectplease"},
        {"揚力・抗力", "Lift / Drag"},
        {"桁の長さ", "Details Length"},
        {"終了する", "ExitDetails"},
        {"高度 12.3 m", "Altitude 12.3 m"},
        {"解析(&Z)", "Analysis(&Z)"},
        {"翼型（NACA）", "Airfoil (NACA)"},
        {"翼型  を選択\n  保存", "Airfoil Select\nSave"},
        {"6DOFNLFS 計算", "6DOF ZIRI Calculation"},
        // Rows of the tables with telling forms.
        {"ファイル(&F)", "File (&F)"},
        {"自動計算(&U)", "Auto Calculation (&U)"},
        {"　└ 寸法をいったん隠す", "  └ Temporarily Hide Dimensions"},
        {"データを一括保存…（*.b2c）", "Export All Data... (*.b2c)"},
        {"データを一括保存...（*.b2c）", "Export All Data... (*.b2c)"},
        {"3DOF質点", "3DOF Point Mass"},
        {"・", "/"},
        {"翼型 \u3000 選択", "Airfoil Select"},
        {"\u3000翼型\u3000", "Airfoil"},
        {"翼型を選択。", "Airfoil Select."},
        {"26.00 N</span><br>パワー 120.0 W　効率 45.0 %", "26.00 N</span><br>Power 120.0 W / efficiency 45.0 %"},
        {"「計算実行」を押すとグラフが表示されます", "Press \"Run Calculation\" to display the graph"},
        {"桁高さがボックスウェブ板厚 t2 の 2 倍より低い断面があります",
         "At some sections the spar height is less than twice the box web thickness t2"},
        {"翼厚が上下スキンの積層厚の和より薄い断面があります",
         "At some sections the wing is thinner than its upper and lower skin laminates together"},
        // A second clause after an ideographic space stays apart from the
        // count before it ("2 models not converged: ..." read as one).
        {"CFRP空力弾性解析完了: 2モデル\u3000収束しなかったもの 1モデル",
         "CFRP aeroelastic analysis finished: 2 models / not converged: 1 model"},
        // The lattice tabs' column and curve of the section lift coefficient.
        {"断面cl", "Section cl"},
        {"誘導角[°]", "Induced angle [°]"},
        {"NAL TR-657 の検証例(R=5 m / 4枚 / 400 rpm / c=0.30 m / θ=10° / n=20 / a=5.73)",
         "NAL TR-657 validation case (R=5 m / 4 blades / 400 rpm / c=0.30 m / θ=10° / n=20 / a=5.73)"},
    };
    for (const auto& c : cases) EXPECT_EQ(tr(c.text), c.english) << c.text;
}

TEST_F(English, CapabilitiesRowIsExactOnlyWithItsDoubleSpaces) {
    EXPECT_EQ(tr("対応:  ポーラー  ·  Cp分布  ·  境界層  ·  迎角掃引  ·  全翼型バッチ"),
              "Capabilities: Polar · Cp Distribution · Boundary Layer · Angle-of-Attack Sweep · "
              "All-Airfoil Batch");
    std::string pieced = tr("対応: ポーラー · Cp分布 · 境界層 · 迎角掃引 · 全翼型バッチ");
    EXPECT_EQ(pieced.rfind("Details:", 0), 0u) << pieced;
}

TEST_F(English, TextsWithoutJapaneseComeBackUnchanged) {
    for (const char* text : {"XFOIL", "", "6DOFNLFS", "  spaced  ", "（）", "a\u3000b"}) {
        EXPECT_EQ(tr(text), text);
    }
    EXPECT_EQ(tr(std::optional<std::string>()), std::nullopt);
    EXPECT_EQ(tr(std::optional<std::string>("準備完了")), "Ready");
}

TEST_F(English, ResultNeverHoldsJapanese) {
    // The language manager depends on this: a translated text is never
    // translated again.
    for (const auto& table : {exact_table(), phrase_table(), word_table()}) {
        for (const auto& e : table) {
            std::string once = tr(e.key);
            EXPECT_FALSE(contains_japanese(once)) << e.key;
            std::string with_rest = tr(std::string(e.key) + "の桁を");
            EXPECT_FALSE(contains_japanese(with_rest)) << e.key;
        }
    }
}

TEST_F(English, ArchiveMessagesLeaveNoJapanese) {
    const char* texts[] = {
        "CSV を書き出しています…",
        "CSV の書き出しを中止しました",
        "CSV を書き出しています… α=+2.00",
        "CSV を 3 件書き出しました: /tmp/a",
        "解析 1 件（計算点 20）/ 翼型 2 件 / 機体 0 件 / プロペラ 1 件 / 飛行記録 0 件 / 再生時系列 0 サンプル / "
        "自動計算 3 件\nを保存しました。\n\n/tmp/a.b2c\n2 KB",
        "取り込みを中止しました（そこまでの分は入っています）。\n\n解析: 1 件を追加（既にある 0 件は飛ばしました / "
        "計算点 3）\n自動計算: 0 件を追加（既にある 2 件は飛ばしました）\n\n同じ名前があったので、名前を変えて足しました:\n"
        "翼型 「a.dat」→「a.dat (取り込み)」",
        "解析 1 件・機体 0 件・プロペラ 0 件・飛行記録 0 件・自動計算 1 件を取り込みました",
        "データ書庫として読めません: 2 行目: x",
        "自動計算 r1 を取り込んでいます…",
        "飛行記録「f」が長すぎて書庫の一行に収まりません（上限 268435456 バイト）。飛行記録を外して書き出すか、この記録を消してください",
    };
    for (const char* text : texts) EXPECT_FALSE(contains_japanese(tr(text))) << text << " -> " << tr(text);
}

TEST_F(English, ANumberBeforeALineCounterComesAfterLine) {
    const Case cases[] = {
        {"データ書庫として読めません: 2 行目: x", "The data archive cannot be read: line 2: x"},
        {"12行目「a」: 数値として読めません", "line 12 \"a\": cannot be read as numbers"},
    };
    for (const auto& c : cases) EXPECT_EQ(tr(c.text), c.english) << c.text;
}

// The searches' messages with their figures filled in: the generation's
// number after the word (in the automatic search window's status and behind
// the main window's "GA探索 — "), the remaining time set apart from the count
// before it in a pilot search's status-bar line, the airfoil a message names
// by its catalogue number (after an error's type, in a list of panels) and
// the count of runs a deletion removed.
TEST_F(English, SearchProgressAndMessagesReadInOrder) {
    const Case cases[] = {
        {"第12世代 5/24 を評価", "Generation 12: 5/24 evaluated"},
        {"第1世代 7/24", "Generation 1: 7/24"},
        {"GA探索 — 第3世代 24/24 を評価", "GA search — Generation 3: 24/24 evaluated"},
        {"第 3 / 90 世代  最良 272.69 m", "3 / 90 generations, best 272.69 m"},
        {"GA最適化 — 第 3 / 90 世代  最良 272.69 m  — 評価 200 / 5,490 個体  経過 45 秒 / 残り 約 3 分",
         "GA Optimization — 3 / 90 generations, best 272.69 m — evaluated 200 / 5,490 individuals — elapsed 45 s / "
         "remaining about 3 min"},
        {"\n第3世代: 最良 160.43 m / 平均 120.22 m", "Generation 3: best 160.43 m / mean 120.22 m"},
        {"KeyError: 翼型 #7 のポーラがありません", "KeyError: airfoil #7 has no polar"},
        {"1 段の平面形:\n  第1区間 η=0.00〜1.00 コード0.900 m  翼型 #12345",
         "1-panel planform:\nSection 1: η=0.00–1.00 chord 0.900 m airfoil #12345"},
        {"\n第3世代: 有効な個体がありません — KeyError: 翼型 #7 のポーラがありません",
         "Generation 3: no valid design — KeyError: airfoil #7 has no polar"},
        {"autocalc.db から %1 件を削除しました。", "Runs deleted from autocalc.db: %1."},
    };
    for (const auto& c : cases) EXPECT_EQ(tr(c.text), c.english) << c.text;
}

// Composed summaries read as English: a wide (ideographic) space that sets
// two figures apart in Japanese is a separator the English needs too (runs of
// blanks are one space in English), and a count inside brackets takes its
// noun in the number it has.
TEST_F(English, ComposedSummariesKeepTheirSeparatorsAndCounts) {
    const Case cases[] = {
        {"翼根フランジ最低厚み: 上 80.9 mm / 下 51.1 mm\u3000断面二次モーメント 1.09e+07 mm⁴",
         "Least root flange thickness: upper 80.9 mm / lower 51.1 mm / second moment of area 1.09e+07 mm⁴"},
        {"最低ボックス幅(翼根) 114.9 mm\u3000翼端たわみ 326 mm （1 G, 半スパンの 4.9%）",
         "Least box width (root) 114.9 mm / tip deflection 326 mm (1 G, 4.9% of the semi-span)"},
        // A share of the semi-span reads in English order, whatever its figure.
        {"（2.5 G, 半スパンの 12.0%）", "(2.5 G, 12.0% of the semi-span)"},
        {"翼幅 13.40 m / 主翼面積 12.73 m² / AR 14.1\n平面形(1 段): 0.00m:1.35m  6.70m:0.55m\nねじり下げ(翼端) -2.5°",
         "Span 13.40 m / Main Wing Area 12.73 m² / AR 14.1\nPlanform (1 panel): 0.00 m:1.35 m 6.70 m:0.55 m\nWashout (tip) -2.5°"},
        {"AR 14.1\n平面形(3 段): 0.00m:1.35m", "AR 14.1\nPlanform (3 panels): 0.00 m:1.35 m"},
    };
    for (const auto& c : cases) EXPECT_EQ(tr(c.text), c.english) << c.text;
}

// Items of a summary line set apart by a marked gap read apart in English
// too, each in its own English, the gap's blanks as written; unmarked blanks
// still fold. The marks never show, in either language.
TEST_F(English, MarkedItemGapsKeepTheirBlanks) {
    const std::string g3 = item_gap(3);
    const std::string g4 = item_gap(4);
    struct Marked {
        std::string text;
        std::string english;
        std::string japanese;
    };
    const Marked cases[] = {
        {"直径: 254.0 mm" + g4 + "ピッチ: 127.0 mm" + g4 + "ブレード: 2枚",
         "Diameter: 254.0 mm    Pitch: 127.0 mm    Blades: 2 blades",
         "直径: 254.0 mm    ピッチ: 127.0 mm    ブレード: 2枚"},
        {"ブレード枚数: 1 枚" + g3 + "ハブ半径: 15.0 mm", "Blade count: 1 blade   Hub radius: 15.0 mm",
         "ブレード枚数: 1 枚   ハブ半径: 15.0 mm"},
        // A line break inside an item, and an item without Japanese, which
        // keeps its own blanks.
        {"機体: A\n翼幅: 13.40 m" + g3 + "CD0:  0.0220", "Aircraft: A\nSpan: 13.40 m   CD0:  0.0220",
         "機体: A\n翼幅: 13.40 m   CD0:  0.0220"},
        {"P/D: 0.50" + g3 + "AR: 14.1", "P/D: 0.50   AR: 14.1", "P/D: 0.50   AR: 14.1"},
        {"レーキ: 0.0°" + g3 + "スキュー: 1.5°", "Rake: 0.0°   Skew: 1.5°", "レーキ: 0.0°   スキュー: 1.5°"},
        // A flight record's head: its place, its number and its name.
        {"第3位" + item_gap(2) + "#5" + item_gap(2) + "試技3", "Rank 3  #5  Attempt 3", "第3位  #5  試技3"},
        // Items without Japanese set a length off its number as English
        // does everywhere ("D=254mm" kept glued read before).
        {"ブレード" + item_gap(2) + "D=254mm" + item_gap(2) + "P=127mm" + item_gap(2) + "翼型: 内蔵",
         "Blade  D=254 mm  P=127 mm  Airfoil: built-in", "ブレード  D=254mm  P=127mm  翼型: 内蔵"},
        // A label that closes with its blank keeps it before the padding of
        // its figure, which the gap holds ("Pitch angle 9.0°" read before).
        {"ピッチ角 " + item_gap(0) + "  9.0°" + g3 + "コード " + item_gap(0) + "115.4 mm",
         "Pitch angle   9.0°   Chord 115.4 mm", "ピッチ角   9.0°   コード 115.4 mm"},
        {item_gap(2) + "点1: セミスパン " + item_gap(0) + "  0.0% / コード 1.350 m",
         "  Point 1: semi-span   0.0% / chord 1.350 m", "  点1: セミスパン   0.0% / コード 1.350 m"},
        // An indentation: the item before the gap ends a line, which stays.
        {"機体:\n{\n" + item_gap(2) + "\"翼幅\": 1,\n" + item_gap(2) + "\"a\": 2\n}",
         "Aircraft:\n{\n  \"Span\": 1,\n  \"a\": 2\n}", "機体:\n{\n  \"翼幅\": 1,\n  \"a\": 2\n}"},
    };
    for (const Marked& c : cases) {
        EXPECT_EQ(tr(c.text), c.english) << c.text;
        EXPECT_EQ(without_gap_marks(c.text), c.japanese);
        set_current_language("ja");
        EXPECT_EQ(tr(c.text), c.japanese);
        set_current_language("en");
    }
    // Blanks without the mark fold as before.
    EXPECT_EQ(tr("直径: 254.0 mm    ピッチ: 127.0 mm"), "Diameter: 254.0 mm Pitch: 127.0 mm");
    EXPECT_EQ(item_gap(2), "\uE002  ");
}

// One of a counted thing reads in the singular; any other count, "11", "0.1"
// or "2,001" included, keeps the plural.
TEST_F(English, ACountOfOneTakesTheSingular) {
    const Case cases[] = {
        {"候補 1 翼型を XFOIL で事前解析します…", "Pre-analyzing 1 candidate airfoil with XFOIL…"},
        {"候補 11 翼型を XFOIL で事前解析します…", "Pre-analyzing 11 candidate airfoils with XFOIL…"},
        {"対象: データベース内の全 1 翼型", "Target: the database, all 1 airfoil"},
        {"対象: データベース内の全 2,001 翼型", "Target: the database, all 2,001 airfoils"},
        {"XFOIL事前解析 完了: 使用 1 翼型 / 除外 1 翼型", "XFOIL pre-analysis finished: using 1 airfoil / left out 1 airfoil"},
        {"XFOIL事前解析 完了: 使用 21 翼型 / 除外 0 翼型", "XFOIL pre-analysis finished: using 21 airfoils / left out 0 airfoils"},
        {"1件を取り込みました。", "1 airfoil imported."},
        {"1 件を処理しました。", "1 airfoil processed."},
        {"0.1 件を処理しました。", "0.1 airfoils processed."},
        {"  平面形1段・翼型1種", "planform 1 panel, airfoils 1 kind"},
        {"  平面形2段・翼型3種", "planform 2 panels, airfoils 3 kinds"},
        {"奇数項 31   平面形 1段   AR 14.105", "Odd terms 31 planform 1 panel AR 14.105"},
        {"奇数項 31   平面形 3段   AR 14.105", "Odd terms 31 planform 3 panels AR 14.105"},
        {"主翼  1 段  翼型: NACA 4412", "Main Wing 1 panel Airfoil: NACA 4412"},
        {"主翼  2 段  翼型: NACA 4412", "Main Wing 2 panels Airfoil: NACA 4412"},
        {"AR 19.1 / 平面形 1 段\n上反角 2.0°", "AR 19.1 / Planform 1 panel\nDihedral 2.0°"},
        {"上 縁応力 σ=M·y/I 1 断面, 幅を拡大 12 断面", "Top extreme fiber σ=M·y/I 1 section, widened 12 sections"},
        {"機体表面整形: 胴体を 1 断面で整形しました", "Surface fairing: fuselage faired with 1 section"},
        {"1 断面の係数を翼型DBの解析結果から作りました",
         "1 section: coefficients made from the airfoil DB's analysis results"},
        {"1種類の翼型 / 'a.dat'", "1 airfoil / 'a.dat'"},
        {"2種類の翼型 / 'a.dat'", "2 airfoils / 'a.dat'"},
        {"X  平面形1段", "X planform 1 panel"},
        {"プロペラ  φ3.00 m  1枚  10.0x5.0 (1枚)", "Propeller φ3.00 m 1 blade 10.0x5.0 (1 blade)"},
        {"ブレード枚数: 1 枚   ハブ半径: 15.0 mm", "Blade count: 1 blade Hub radius: 15.0 mm"},
        {"P\n直径 300.0 mm / ピッチ 150.0 mm / 1枚\n翼型: 内蔵翼型",
         "P\nDiameter 300.0 mm / Pitch 150.0 mm / 1 blade\nAirfoil: built-in"},
        {"半径 5000 mm / ブレード 1 枚 / 根元 500 mm", "Radius 5000 mm / 1 blade / Root 500 mm"},
        {"ロータ半径: 5.000 m   ブレード 1 枚\n回転数    : 400 rpm", "Rotor radius: 5.000 m, 1 blade\nRotational Speed : 400 rpm"},
        {"主翼の翼根と1区間の翼型を更新しました", "Main wing root and 1 section: airfoil updated"},
        {"渦法のパワー合わせ込みが1回で収束しませんでした (目標 300.0 W / 到達 280.5 W)。",
         "The vortex method's power matching did not converge in 1 iteration (target 300.0 W / reached 280.5 W)."},
        {"× 収束しませんでした (反復 1 回、残差 6.0e-03、許容値 5e-05)",
         "× Did not converge (1 iteration, residual 6.0e-03, tolerance 5e-05)"},
        {"× 収束しませんでした (反復 11 回、残差 6.0e-03、許容値 5e-05)",
         "× Did not converge (11 iterations, residual 6.0e-03, tolerance 5e-05)"},
        {"発散しました (反復 1 回、残差 —、許容値 1e-06)", "Diverged (1 iteration, residual —, tolerance 1e-06)"},
        {"収束      : した (1 回)", "Converged : yes (1 iteration)"},
        {"収束      : した (21 回)", "Converged : yes (21 iterations)"},
    };
    for (const auto& c : cases) EXPECT_EQ(tr(c.text), c.english) << c.text;
}

// The rest of a list counted after its shown items reads "and N more",
// wherever the list stands: after names on one line or as a line of its own.
TEST_F(English, TheRestOfAListReadsAndNMore) {
    const Case cases[] = {
        {"「a」、「b」 ほか 3 件", "\"a\", \"b\" and 3 more"},
        {"NACA 0012_5.csv\nほか 1 件", "NACA 0012_5.csv\nand 1 more"},
        {"ほか 2,001 件", "and 2,001 more"},
        {"/a/b.db は壊れています（SQLite の検査: page 3 ほか 2 件）", "/a/b.db is damaged (SQLite's check: page 3 and 2 more)"},
    };
    for (const auto& c : cases) EXPECT_EQ(tr(c.text), c.english) << c.text;
}

// A line naming one airfoil says "Airfoil:"; the archive's counts of
// airfoils added say "Airfoils:".
TEST_F(English, OneAirfoilIsSingularAndTheCountsPlural) {
    const Case cases[] = {
        {"翼型: NACA 0012", "Airfoil: NACA 0012"},
        {"水野BEM / SNG_B  線形分布渦法\n翼型: NACA 0012", "Mizuno BEM / SNG_B linear vortex distribution method\nAirfoil: NACA 0012"},
        {"ブレード  D=254mm  P=127mm  翼型: 内蔵", "Blade D=254 mm P=127 mm Airfoil: built-in"},
        {"r/R 0.50   コード 20.0mm   ピッチ角 12.0°   翼型: 内蔵", "r/R 0.50 Chord 20.0 mm Pitch angle 12.0° Airfoil: built-in"},
        {"尾翼  翼型: 内蔵", "Tail Airfoil: built-in"},
        {"直径: 254.0 mm    ピッチ: 127.0 mm    P/D: 0.50    ブレード: 2枚    翼型: NACA 4412    回転: 停止",
         "Diameter: 254.0 mm Pitch: 127.0 mm P/D: 0.50 Blades: 2 blades Airfoil: NACA 4412 Rotation: stopped"},
        {"解析: 2 件を追加（既にある 0 件は飛ばしました / 計算点 5）\n翼型: 3 件を追加（既にある 1 件は飛ばしました）",
         "Analyses: 2 added (0 already present, skipped / points 5)\nAirfoils: 3 added (1 already present, skipped)"},
    };
    for (const auto& c : cases) EXPECT_EQ(tr(c.text), c.english) << c.text;
}

// A count that Japanese writes right before its counter stands a space
// apart from the English word, and so does a fraction from its noun; the
// aircraft's one nose propeller is one. The rotor window's "ブレード N 枚"
// says "blades" once, after the count.
TEST_F(English, ACountStandsApartFromItsWord) {
    const Case cases[] = {
        {"X  b=13.40 m  S=12.73 m²  AR=14.1  平面形3段", "X b=13.40 m S=12.73 m² AR=14.1 planform 3 panels"},
        {"X  平面形11段", "X planform 11 panels"},
        // A count of panels closing a line, a space before its counter
        // ("Planform 3 Panel" read before).
        {"使用機体: A\n翼幅 13.40 m / AR 14.1 / 平面形 3 段", "Aircraft used: A\nSpan 13.40 m / AR 14.1 / Planform 3 panels"},
        {"多段平面形: 1 段", "Planform: 1 panel"},
        {"プロペラ  φ3.00 m  2枚  10.0x5.0 (2枚) [多段ブレード]",
         "Propeller φ3.00 m 2 blades 10.0x5.0 (2 blades) [Multi-Station Blade]"},
        {"P\n直径 3000.0 mm / ピッチ 1500.0 mm / 2枚\n翼型: 内蔵翼型",
         "P\nDiameter 3000.0 mm / Pitch 1500.0 mm / 2 blades\nAirfoil: built-in"},
        {"いまの 3D モデル: P\n半径 5000 mm / ブレード 6 枚 / 根元 500 mm",
         "Current 3-D model: P\nRadius 5000 mm / 6 blades / Root 500 mm"},
        {"ロータ半径: 5.000 m   ブレード 4 枚\n回転数    : 400 rpm", "Rotor radius: 5.000 m, 4 blades\nRotational Speed : 400 rpm"},
        {"後退角(1/4コード)", "Sweep (Quarter Chord)"},
        {"後退角(1/4コード) [deg]", "Sweep (Quarter Chord) [deg]"},
        // An attempt's name: its number after the word, apart from it.
        {"試技3", "Attempt 3"},
        {"試技12(墜落)", "Attempt 12 (Crash)"},
        {"試技名", "Attempt"},
        // A searched design's angles: each after its word, a minus sign kept with its figure.
        {"FX / SD / #7  コード1.42-1.20-0.80-0.60 m  主翼5.3° 尾翼-1.5° 上反角2.8/8.0°@0.60",
         "FX / SD / #7 chord 1.42-1.20-0.80-0.60 m main wing 5.3° tail -1.5° dihedral 2.8/8.0°@0.60"},
        {"探索完了: 最良 221.53 m  (A / B  コード1.34-0.58 m  主翼-2.0° 尾翼0.3° 上反角5.5/7.1°@0.51)",
         "Search finished: best 221.53 m (A / B chord 1.34-0.58 m main wing -2.0° tail 0.3° dihedral 5.5/7.1°@0.51)"},
    };
    for (const auto& c : cases) EXPECT_EQ(tr(c.text), c.english) << c.text;
}

TEST_F(English, CornerBracketsReadAsEnglishQuotes) {
    // Brackets that a table entry leaves (or writes itself, "翼型 「" and
    // "」: ...") read as double quotes, one space from a word beside them and
    // none before the sentence's own punctuation.
    const Case cases[] = {
        {"「NACA 2412」をデータベースから削除しました", "\"NACA 2412\" deleted from the database"},
        {"翼型「NACA 4412」", "The airfoil \"NACA 4412\""},
        {"翼型 「a.dat」→「a.dat (取り込み)」", "Airfoil \"a.dat\" → \"a.dat (Import)\""},
        {"「折れ点 1」の「翼弦長」が数値ではありません: 「abc」", "\"Break Point 1\", \"Chord\" is not a number: \"abc\""},
        {"機体「Y」 の prop_json", "Aircraft \"Y\" prop_json"},
        {"GA最適化が完了しました: 「Aeolus」 最良 54.20 m", "GA Optimization Completed: \"Aeolus\" Best 54.20 m"},
        {"翼型（「NACA」）", "Airfoil (\"NACA\")"},
        {"翼型「A」「B」", "The airfoil \"A\" \"B\""},
        {"翼型「A」…", "The airfoil \"A\"…"},
    };
    for (const auto& c : cases) EXPECT_EQ(tr(c.text), c.english) << c.text;
    // Punctuation alone is no Japanese: such a text comes back as it is.
    EXPECT_EQ(tr("「NACA」"), "「NACA」");
}

TEST_F(English, ComposedFuselageSectionTexts) {
    const Case cases[] = {
        {"胴体位置 t = 0.25 の輪切り座標 [m]\n「x, y」を 1 行ずつ。先頭と末尾は同じ点にして閉じてください。\n"
         "欄から離れるか Ctrl+Enter で反映します。\n読めない形のときはエラーを出して前の断面のままにします。",
         "Fuselage station t = 0.25: cross-section coordinates [m]\nOne x, y pair per line; close the outline by "
         "repeating the first point at the end.\nLeave the box or press Ctrl+Enter to apply.\nAn outline that cannot "
         "be read is reported and the previous section is kept."},
        {"胴体位置 t=0.60 の基準曲線高さです。\n値を変えると、この輪切り断面の中心が上下へ移動します。",
         "Fuselage station t=0.60: height of the reference curve.\nChanging it moves the center of this cross-section "
         "up or down."},
        {"t = 0.40 の断面: 2 行目「abc, 0.2」: 数値として読めません → 前の断面のままにしました",
         "t = 0.40 section: line 2 \"abc, 0.2\": cannot be read as numbers → the previous section is kept"},
        {"t = 0.40 の断面: 1 行目「0.2」: x と y の 2 つが要ります → 前の断面のままにしました",
         "t = 0.40 section: line 1 \"0.2\": both x and y are needed → the previous section is kept"},
        {"t = 0.40 の断面: 3 行目: 数値が異常です → 前の断面のままにしました",
         "t = 0.40 section: line 3: abnormal number → the previous section is kept"},
        {"t = 0.40 の断面: 形が閉じていません(先頭 0.2, 0.2 と 末尾 0.2, -0.25 を同じにしてください) → "
         "前の断面のままにしました",
         "t = 0.40 section: the shape is not closed (make the first point 0.2, 0.2 and the last point 0.2, -0.25 the "
         "same) → the previous section is kept"},
        {"点が足りません(閉じた形にするには 4 点以上必要です)", "too few points (a closed shape needs at least 4)"},
        {"大きさがありません(すべて同じ点です)", "no extent (all points are the same)"},
        {"面積がほとんどありません(つぶれた形です)", "almost no area (the shape is flattened)"},
    };
    for (const auto& c : cases) EXPECT_EQ(tr(c.text), c.english) << c.text;
}

TEST_F(English, ComposedWindowTextsReadAsEnglish) {
    // Texts as the windows show them: pieces joined with numbers, names,
    // paths and method names. None may keep Japanese, fall back to "Details"
    // or run two words together ("RunDetails").
    const char* texts[] = {
        "「Glider01」を空力解析タブへ取り込んでいます…",
        "表示モデルを作れません: 水平尾翼コードが 0 以下のため水平尾翼をパネルモデルに入れられません "
        "(解析部品の「水平尾翼」を外すと尾翼なしで解析できます)",
        "パネル法（Katz）エラー:\n垂直尾翼高さが 0 以下のため垂直尾翼をパネルモデルに入れられません "
        "(解析部品の「垂直尾翼」を外すと垂直尾翼なしで解析できます)",
        "\n\n取り込みの注意:\n機体「Y」 の prop_json の blade_json の 2 行目: 翼型番号 99 の翼型は書庫にないので、"
        "番号をそのままにしました\n自動計算「t1」 の区間 0 の airfoil_id: 翼型番号 5 の翼型は書庫にないので、"
        "番号をそのままにしました\nほか 3 件",
        "空力解析タブ: Schrenk　(2/7)",
        "12 段目のコードを 0.800 m にしました",
        "翼根の翼型を「NACA4412」にしました (段ごとに指定していない所に効きます)",
        "XFOILで全 1,234 翼型を解析します。\n3 種類のReynolds数、最大 3,702 ケースです。完了済みケースはスキップされます。"
        "\n\n開始しますか？",
        "全翼型 XFOIL 自動解析",
        "GA探索を停止しています…(実行中の1個体が終わるまで数秒かかります)",
        "GA探索を続ける(バッチ解析はやめる)",
        "バッチ解析を始められませんでした: xfoil not found",
        "逆設計の反復（§5 手順1〜6 / 修正式 7-3）",
        "2 並列でバッチ解析を開始しました",
        "DCNLPグライダー最適化経路を3Dシミュレーション画面へ表示しました",
        "「Glider01」は既にあります。上書きしますか?",
        "次の 12 件は値が使えないため取り込みませんでした:\nrow 1\nほか 2 件",
        "1,234件を取り込みました。\n座標は読み込み時に自動修正しました（NORM/DERO/PANE）。\nエラー: 3件\n",
        "2 並列でバッチ解析を開始しました\n12 / 100 ケース    エラー 3件",
        "非線形6DOF: 多段平面形の各断面を局所Reynolds数でXFOIL事前解析しています…（内蔵翼型区間は NACA4412 を使用）",
        "飛距離ランキングの文字色を #FF8800 にしました",
        "翼厚 12.00% ±2.00% の候補 8 翼型:\n  #   12  NACA4412   t/c=12.00%\n\n"
        "XFOIL 実行回数の見込み: 8 翼型 × 3 レイノルズ数 = 24 件(1件あたり最大 60 秒で打ち切り)",
        "探索を開始しました。\n第3世代: 最良 123.45 m / 平均 98.76 m\n",
        "XFOIL 解析が終わりました（4 区間 / ポーラ 3 本）。そのまま「コードを自動設計する」を押してください。",
        "  第1区間 η=0.00〜0.40 コード0.900 m  ⚠ 未選択",
        "基準速度(自動) 8.50 m/s  →  Re = V·c/ν",
        "3種類の翼型 / 'NACA4412' は 4 個のRe条件を検出しました。",
        "<b>推力 T = 25.00 N</b>\u3000<b>パワー P = 245.3 W</b><br>最大コード長 = 123.4 mm\u3000反復 = 5 回",
        "VLMとCFRPシェルFEMを連成計算中… モデル 1/3、反復 2/10",
        "構造計算完了: 5手法 / LLT失敗 1手法\u3000最小安全率 1.523",
        "1 G につり合う迎角 13.25° を入れました（機体重量 981 N / 必要 CL 0.812）。荷重倍数はこの 1 G に掛かります。"
        " — 迎角の入力範囲に収まらないので 10.00° にしました。",
        "後曳渦が作る誘導速度 V+ = Γj / (2πR+ij)",
        "SUSCAP / Morino型 四辺形一定要素パネル法\n物体パネル 2,232  後流パネル 288  他部品に埋もれて除外 0  計算時間 0.48 s\n"
        "CL 循環（主値）    0.577664   CL 圧力積分    0.577606\n圧力CL/循環CL       0.99990   CDi Trefftz   0.0077890\n"
        "Cm   -0.151124  CY   -0.000000  境界条件残差 6.500e-15\nCp min/max -0.9556 / 0.9930   解析除外: fuselage, fin\n"
        "注: 揚力 N は後流循環の値です。",
        "揚力 97.00 kgf / 誘導抗力 48.125 N / CL 2.2440 / CDi 0.113526 / e 1.001\n"
        "地面効果による誘導抗力低減 12.50 % / 翼端たわみ 0.046 m / 条件数 1.341e+02",
        "目標揚力 L = 931.63 N (95.00 kgf)   翼構造重量 W = 147.10 N (15.00 kgf)\n"
        "比例定数 k = 2.813896e-02   半翼幅 s = 6.7000 m (翼幅 13.400 m)\n誘導抵抗 Dᵢ = 39.25030 N\n"
        "楕円解の半翼幅 (A-25) 6.7000 m  → Dᵢ = 39.25030 N （今回はその 100.00 %）\n"
        "定常点の半翼幅 (A-24) 8.2058 m （楕円解の 1.224745 倍 = √(3/2)）\n"
        "外側(コード)反復 12 回  収束  相対差 1.234e-04  目標循環との最大相対差 2.000e-03\nXFOIL ポーラ 3 本: a.txt, b.txt",
        "水野BEM / SNG_B  線形分布渦法\n"
        "翼型: NACA 2412\n"
        "要素数: 49\n"
        "前提: 非粘性・非圧縮。CD=0、Cm・Cp・Reynolds数は非適用。",
        "要素数: 4\n"
        "パネル法の確認: 3 個の迎角で C_L がパネル法の解と 4% 以上（|C_L| が 1 未満では 0.04 以上）異なるため、未収束として扱います（要素数を増やしてください）。",
        "パネル法の確認: 1 個の迎角で C_L がパネル法の解と 4% 以上（|C_L| が 1 未満では 0.04 以上）異なるため、未収束として扱います。",
        "入力点数: 161 / 写像格子: 180 / 逐次反復: 12\n"
        "積分法: 共役Fourier級数 / 緩和係数: 0.500\n"
        "写像残差: X=1.234e-05 / Y=2.345e-05\n"
        "警告: 逐次写像が収束していません（円の値または残差が有限でないか、残差が反復で増えました）。全点を未収束として扱います。",
        "この翼型は Theodorsen 写像で扱えません(輪郭のずれ 3.2e-03 翼弦 > 許容 1e-03)。\n"
        "キャンバが強く厚みの薄い翼型では、式(5) の線分が翼型の内側に収まらず、円への写像が一意に決まりません。",
        "混合逆解法: 収束 12 回 0.35 秒\n"
        "指定の実現率 98 %\n"
        "残差 rms 1.20e-04 / 最大 3.40e-04\n"
        "輪郭を動かした量 最大 0.0123 翼弦 / 節点 45 個",
        "パネル法の確認: 2 個の迎角で C_L が 1.5% 以上、または前縁の負圧の山が 20% 以上パネル法の解と異なるため、結果を出しません（写像の打切り次数が足りないか、前縁に偽の負圧の山があります）。",
        "目標流速分布 40 点、設計迎角 α=上面 4.00° / 下面 2.00°（無揚力軸から）で§4 の手順を反復。式3-8で g を修正、残差 1.23e-06",
        "「機体データベース」のファイル /home/user/.halvane/glider.db は途中で切れています（12345 バイトが 4096 バイトのページの区切りに合いません）。ファイルには手を加えていません。このファイルはこのままでは使えません。プログラムを終了してから、バックアップがあれば戻すか、このファイルを別の名前に変えて退避してください（次に開くときに新しいファイルが作られます）。",
        "「プロペラデータベース」のファイル /home/user/.halvane/propeller.db はこの種類のデータベースの形ではありません（表 propellers に列 pitch_mm がありません）。ファイルには手を加えていません。このファイルはこのままでは使えません。プログラムを終了してから、バックアップがあれば戻すか、このファイルを別の名前に変えて退避してください（次に開くときに新しいファイルが作られます）。",
        "「プロペラデータベース」のファイル /home/user/.halvane/propeller.db はこの種類のデータベースの形ではありません（表 propeller の列 id が整数の主キーではありません）。ファイルには手を加えていません。このファイルはこのままでは使えません。プログラムを終了してから、バックアップがあれば戻すか、このファイルを別の名前に変えて退避してください（次に開くときに新しいファイルが作られます）。",
        "計算できませんでした。\n"
        "ワーカープロセスを起動できませんでした: /usr/lib/halvane/halvane-worker",
        "翼型「NACA 4412」には解析結果(ポーラ)がありません。\n"
        "airfoil 解析モードで先に解析してください。",
        "NACA 4412  Re = 300000 のポーラ 40 点から同定 (Re は 3 通り)",
        "データ書庫として読めません: flights「run1」 の mass_kg の値 -1.0 は範囲外です（0.0 以上 1000000.0 以下にしてください）",
        "データ書庫として読めません: analysis_runs「7」 の reynolds の値 -1.0 は範囲外です（0.0 以上にしてください）",
        "揚抗比: 機体 CD0=0.0120 を含む C_L / (CD0 + C_Di)",
        "VLM格子  コード方向 2 / 翼幅方向 15\n"
        "Γ = 0.812 m²/s\n"
        "ΔCp = 0.45\n"
        "格子揚力 = 12.3 N\n"
        "合力 = (0.1, 0.2, 12.3) N",
        "NACA0012 Re=300,000: XFOILを60秒で打ち切りました",
        "第 12 / 40 世代  最良 52.31 m  — 評価 5,200 / 16,000 個体  (基準 50.10 m から +2.21 m, +4.41 %)\n"
        "経過 1.5 時間 / 残り 約 35 分",
        "飛行距離 52.31 m  /  滞空時間 6.12 s\n"
        "合成速度 7.20〜9.10 m/s  /  ピッチ角 -3.20〜+1.50 °\n"
        "主翼C_L 0.812〜0.990  /  主翼C_D 0.0121〜0.0150\n"
        "断面翼型: 第1区間 DAE-21 / 第2区間 DAE-31\n"
        "⚠ 60 秒以内に着水しませんでした(計算打ち切り)。",
        "GA最適化が完了しました: 「Aeolus」 最良 54.20 m (基準 50.10 m から +4.10 m, +8.18 %) — GA最適化のウィンドウを開くと機体データベースへ保存できます",
        "モデルが大きすぎます: パネル数 12000 の計算には約 3.2 GB のメモリが必要ですが、使用できるメモリは約 1.5 GB です。パネル数を減らしてください",
        "重なったパネルがあります (パネル 0, 35): 厚さのない翼や二重のパネルはパネル法では解けません。翼の厚さと部品の重なりを確かめてください",
        "渦法のパワー合わせ込みが50回で収束しませんでした (目標 300.0 W / 到達 280.5 W)。\n"
        "設計パワー・回転数・半径の組み合わせを見直してください。",
        "渦法の後流の形が24回で定まりませんでした (設計パワー 300.0 W には到達)。\n"
        "設計パワー・回転数・半径の組み合わせを見直してください。",
        "必要推力に対して回転数・直径・機速が不足しています(ζが実数解を持ちません)。\n"
        "  推力係数 Tc = 1.234 が大きすぎます。\n"
        "  必要推力を下げるか、直径・回転数を上げてください。",
        "発進台を第3形態: 規約図(更新版) 全長 25 m x 幅 23.3 m・板張り/クレーン付きに切り替えました",
        "計算機体 翠湖型グライダー / XFOIL非線形\n"
        "循環反復 12 回 / 誤差 0.003°\n"
        "重心移動 縦 +0.05 m / 横 -0.02 m\n"
        "操縦角 δ  +3.0° / ξ  -1.0°",
        "計算エンジン: 非線形6DOF — XFOIL断面ポーラ・Dovuzeradodu循環反復 (4区間)・4次Runge-Kutta",
        "計算を始められません: 基準の半翼幅(楕円解)は正の値にしてください",
        "非線形6DOFを開始できません: 主翼の第1区間に翼型が選択されていません。\n"
        "平面図またはモデリングツリーで翼型DBの翼型を選択してください。",
        "平面形に段を追加しました (中心から 3.35 m)",
        "飛行記録DBへの保存に失敗しました: database is locked",
    };
    auto glued = [](const std::string& s) {
        for (size_t i = 0; i + 1 < s.size(); ++i) {
            if (s[i] >= 'a' && s[i] <= 'z' && s[i + 1] >= 'A' && s[i + 1] <= 'Z') return true;
        }
        return false;
    };
    for (const char* text : texts) {
        const std::string english = tr(text);
        EXPECT_FALSE(contains_japanese(english)) << text << " -> " << english;
        EXPECT_EQ(english.find("Details"), std::string::npos) << text << " -> " << english;
        EXPECT_FALSE(glued(english)) << text << " -> " << english;
    }
}

TEST_F(English, CommandsAndHeadingsReadInEnglishWordOrder) {
    // Japanese puts the verb after its nouns and the count before its
    // counter; these read as English only as whole texts.
    const struct {
        const char* japanese;
        const char* english;
    } cases[] = {
        {"ブレード枚数を変更...", "Change Blade Count..."},
        {"ブレード枚数を変更", "Change Blade Count"},
        {"回転を停止", "Stop Rotation"},
        {"回転を開始", "Start Rotation"},
        {"色を変更...", "Change Color..."},
        {"寸法の変更", "Change Dimension"},
        {"データベースの書き出し", "Export Database"},
        {"データベースの取り込み", "Import Database"},
        {"データベースに保存", "Save to Database"},
        {"機体をデータベースに保存", "Save Aircraft to Database"},
        {"プロペラをデータベースに保存", "Save Propeller to Database"},
        {"バッチ解析の停止", "Stopping the Batch Analysis"},
        {"すべてのファイル (*)", "All Files (*)"},
        {"3 段目の翼型", "Panel 3 Airfoil"},
        {"12 段目の翼型", "Panel 12 Airfoil"},
        {"折れ点: 55 % (中心から 3.69 m)", "Break Point: 55 % (at y = 3.69 m)"},
        {"位置(中心から)", "Position from Center"},
        {"グライダー　登録 5 機　(glider.db)", "Glider: 5 stored (glider.db)"},
        {"ハンググライダー　登録 1 機　(hang_glider.db)", "Hang Glider: 1 stored (hang_glider.db)"},
    };
    for (const auto& c : cases) EXPECT_EQ(tr(c.japanese), c.english) << c.japanese;
}

TEST_F(English, BracketsStandApartFromTheWordBefore) {
    // Help lines, tree rows, result lines and failure texts as the windows
    // compose them, where a Japanese bracket follows a word directly: the
    // English sets it off by a space ("Washout(Tip)" read as one word).
    const Case cases[] = {
        {"【モード切り替え】\n  Ctrl+5 : グライダー シミュレータ(湖畔水泳場)\n  Ctrl+6 : 人力プロペラ シミュレータ(湖畔水泳場)",
         "[Mode Switching]\nCtrl+5 : Glider Simulator (Kohan Swimming Beach)\n"
         "Ctrl+6 : Human-Powered Aircraft Simulator (Kohan Swimming Beach)"},
        {"【フライトシミュレータ】\n  1/2/3/4/5  : カメラ(パイロット / 発進台 / 追尾 / 側面 / 自由)",
         "[Flight Simulator]\n1/2/3/4/5 : Camera (pilot / launch platform / chase / side / free)"},
        {"ねじり下げ(翼端)", "Washout (Tip)"},
        {"パネル法（Katz）エラー:\nパネル法(Katz)を停止しました", "Panel method (Katz) error:\nPanel method (Katz) stopped"},
        {"幾何ピッチ(0.75R) = 123.4 mm (P/D = 0.800)", "Geometric pitch (0.75R) = 123.4 mm (P/D = 0.800)"},
        {"幾何ピッチ(0.75R)= 3000.0 [mm]   P/D = 1.000", "Geometric pitch (0.75R)= 3000.0 [mm] P/D = 1.000"},
    };
    for (const Case& c : cases) EXPECT_EQ(tr(c.text), c.english) << c.text;
}

TEST_F(English, TheRepairTooltipReadsWholeWhateverItsTolerances) {
    // The coordinate repair's "apply anyway" tip carries the two tolerances
    // the repair uses; a change of either must not break its English.
    for (const auto& [chord, angle] : {std::pair{"0.5", "0.5"}, std::pair{"1.0", "0.2"}}) {
        const std::string text = std::string("翼弦長のずれが ") + chord + "% 未満で、迎え角も " + angle +
                                 "° 未満のときは、前縁の採り方の誤差のほうが大きいので動かしません。"
                                 "それでも掛けたいときに入れてください";
        EXPECT_EQ(tr(text), std::string("When the chord is off by less than ") + chord +
                                "% and the angle of attack by less than " + angle +
                                "°, the error of locating the leading edge is larger, so nothing is moved. "
                                "Tick this to apply it anyway");
    }
}

// "1st", "2nd", "3rd", "4th" ... "11th", "12th", "13th", "21st" ...
std::string ordinal(int n) {
    const int tens = n % 100, ones = n % 10;
    const char* suffix = (tens >= 11 && tens <= 13) ? "th" : ones == 1 ? "st" : ones == 2 ? "nd" : ones == 3 ? "rd" : "th";
    return std::to_string(n) + suffix;
}

TEST_F(English, APanelNumberIsReadWholeInItsLabelAndTooltip) {
    // The planform editor's and the model tree's texts of panel n: a
    // shorter number's entry must not take the end of a longer number
    // ("21 段目" read as "2" and "1 段目").
    for (int n : {1, 2, 9, 10, 11, 12, 13, 19, 20, 21, 30, 31, 42, 99, 100, 101, 112}) {
        const std::string number = std::to_string(n);
        EXPECT_EQ(tr(number + "段目の翼型"), "Panel " + number + " Airfoil");
        EXPECT_EQ(tr(number + " 段目の翼型"), "Panel " + number + " Airfoil");
        EXPECT_EQ(tr(number + "段目の翼型: 翼根と同じ"), "Panel " + number + " Airfoil: same as the root");
        EXPECT_EQ(tr(number + " 段目の翼型を 翼根と同じ にしました"),
                  ordinal(n) + " Panel: airfoil set to same as the root");
    }
    for (int n : {1, 2, 3, 4, 9, 10, 11, 12, 13, 20, 21, 22, 23, 31, 101, 112}) {
        EXPECT_EQ(tr(std::to_string(n) +
                     " 段目(この折れ点から外側)の翼型。\n次の段との境目では、混合幅のぶんだけ線形に混ざります。"),
                  ordinal(n) +
                      " Panel Airfoil (outboard of this break).\n"
                      "At the boundary with the next panel it is blended linearly over the blend width.")
            << n;
    }
}

TEST_F(English, APanelOrdinalReadsWholeWithOrWithoutItsSpace) {
    // The panel itself, not its airfoil's label: the sentences of the model
    // tree and the previews' panel marks, for panels past those the phrases
    // once listed, the number glued to its counter too ("31PanelDetails").
    for (int n : {1, 2, 3, 4, 11, 12, 13, 21, 22, 23, 30, 31, 42, 111, 112}) {
        const std::string number = std::to_string(n);
        EXPECT_EQ(tr(number + " 段目"), ordinal(n) + " Panel");
        EXPECT_EQ(tr(number + "段目"), ordinal(n) + " Panel");
        EXPECT_EQ(tr(number + "段目の翼型を 翼根と同じ にしました"), ordinal(n) + " Panel: airfoil set to same as the root");
        EXPECT_EQ(tr(number + " 段目のコードを 0.800 m にしました"), ordinal(n) + " Panel: chord set to 0.800 m");
    }
}

TEST_F(English, TheTreesPlanformRowCountsItsPanels) {
    // The model tree's planform group: a count of panels, not "3 Panel".
    const Case cases[] = {
        {"平面形  1 段  混合幅 0.10 m", "Planform 1 panel, blend width 0.10 m"},
        {"平面形  3 段  混合幅 0.10 m", "Planform 3 panels, blend width 0.10 m"},
        {"平面形  31 段  混合幅 0.10 m", "Planform 31 panels, blend width 0.10 m"},
    };
    for (const Case& c : cases) EXPECT_EQ(tr(c.text), c.english) << c.text;
}

TEST_F(English, ALengthGluedToItsNumberInAJapaneseRowStandsApart) {
    // The rows whose Japanese writes the unit right after the number (the
    // propeller tree, the wing analysis window's stations) read "254 mm" in
    // English; a formula's symbol, a name and another unit stay as they are.
    const Case cases[] = {
        {"ブレード  D=254mm  P=127mm  翼型: 内蔵  設計: Larrabee (30〜127mm 20点)",
         "Blade D=254 mm P=127 mm Airfoil: built-in Design: Larrabee (30–127 mm 20 points)"},
        {"r/R 0.30   コード 31.5mm   ピッチ角 20.0°   翼型: ブレード全体と同じ",
         "r/R 0.30 Chord 31.5 mm Pitch angle 20.0° Airfoil: same as the whole blade"},
        {"AR 8.0\n平面形(1 段): 0.00m:1.00m  6.70m:0.40m", "AR 8.0\nPlanform (1 panel): 0.00 m:1.00 m 6.70 m:0.40 m"},
        {"翼型 E387mm と 12.5min", "Airfoil E387mm / 12.5min"},
        {"翼幅 6.70m²", "Span 6.70 m²"},
        // The local circulation method's n = 2m is a formula, not two metres.
        {"n (= 2m) の翼幅", "n (= 2m) Span"},
    };
    for (const Case& c : cases) EXPECT_EQ(tr(c.text), c.english) << c.text;
    // A path or a file name keeps its digits and letters together.
    const std::string path = tr("翼型 /data/10mm/12.5mm.dat を読みました");
    EXPECT_NE(path.find("/data/10mm/12.5mm.dat"), std::string::npos) << path;
}

TEST(JapaneseMode, EveryTextComesBackUnchanged) {
    set_current_language("ja");
    EXPECT_FALSE(is_english());
    for (const char* text : {"準備完了", " 準備完了 ", "ファイル(&F)", "桁の長さ", "XFOIL", ""}) {
        EXPECT_EQ(tr(text), text);
    }
    EXPECT_EQ(english_form("準備完了"), "Ready");
}

TEST(Language, OnlyExactlyEnSelectsEnglish) {
    for (const char* code : {"EN", "en ", "ja", "", "fr"}) {
        set_current_language("en");
        set_current_language(code);
        EXPECT_FALSE(is_english()) << code;
        EXPECT_EQ(current_language(), LANG_JA);
    }
    set_current_language("en");
    EXPECT_TRUE(is_english());
    EXPECT_EQ(current_language(), LANG_EN);
    set_current_language("ja");
}

TEST(Language, JapaneseCharacterClass) {
    EXPECT_FALSE(contains_japanese(""));
    EXPECT_TRUE(contains_japanese("・"));
    EXPECT_TRUE(contains_japanese("ー"));
    EXPECT_TRUE(contains_japanese("々"));
    EXPECT_TRUE(contains_japanese("〆"));
    EXPECT_TRUE(contains_japanese("ヶ"));
    EXPECT_TRUE(contains_japanese("abc翼"));
    EXPECT_TRUE(contains_japanese("\u3400"));
    EXPECT_TRUE(contains_japanese("\u9FFF"));
    EXPECT_FALSE(contains_japanese("（）"));
    EXPECT_FALSE(contains_japanese("\u3000"));
    EXPECT_FALSE(contains_japanese("。、「」〜"));
    EXPECT_FALSE(contains_japanese("＋／ＡＢ１"));
    EXPECT_FALSE(contains_japanese("\U00020000"));  // outside both ranges
    EXPECT_FALSE(contains_japanese("\xE3\x81"));    // truncated character
}

TEST(TranslationTables, SizesAndInvariants) {
    // Tables grow with every window; their sizes are not pinned.
    EXPECT_FALSE(phrase_table().empty());
    EXPECT_FALSE(word_table().empty());
    EXPECT_FALSE(particle_table().empty());
    std::set<std::string_view> all;
    for (const auto& table : {exact_table(), phrase_table(), word_table(), particle_table()}) {
        std::set<std::string_view> keys;
        for (const auto& e : table) {
            EXPECT_FALSE(e.key.empty());
            EXPECT_TRUE(keys.insert(e.key).second) << "duplicate key " << e.key;
            EXPECT_FALSE(contains_japanese(e.value)) << e.key << " -> " << e.value;
        }
        if (table.data() == particle_table().data()) continue;
        for (auto k : keys) EXPECT_TRUE(all.insert(k).second) << "key in two tables: " << k;
    }
    // Keys without Japanese are the two named ones.
    int plain = 0;
    for (const auto& table : {exact_table(), phrase_table(), word_table()}) {
        for (const auto& e : table) plain += contains_japanese(e.key) ? 0 : 1;
    }
    EXPECT_EQ(plain, 2);
}

// A menu title's mnemonic in brackets stands a space from its word in
// English, as on every other title of the bar ("Auto Calculation(U)" read
// before).
TEST(TranslationTables, MenuMnemonicsStandApartFromTheirWord) {
    int titles = 0;
    for (const auto& table : {exact_table(), phrase_table()}) {
        for (const auto& e : table) {
            const std::string_view v = e.value;
            const bool mnemonic = v.size() > 4 && v.ends_with(")") && v[v.size() - 4] == '(' && v[v.size() - 3] == '&';
            if (!mnemonic) continue;
            ++titles;
            EXPECT_EQ(v[v.size() - 5], ' ') << e.key << " -> " << e.value;
        }
    }
    EXPECT_GE(titles, 14);
}

// Ideographic space and punctuation (、。〜【】) and the full-width forms:
// Japanese typography, which an English text never shows. Corner brackets
// are left to tr, which turns those no entry takes into English quotes.
bool full_width(char32_t c) {
    return (c >= 0x3000 && c <= 0x303F && c != 0x300C && c != 0x300D) || (c >= 0xFF01 && c <= 0xFF65);
}

// The full-width characters of a text, one of each, with the product's own
// name taken out (it is written "Brisane＋Calvet" in either language).
std::string full_width_in(std::string_view text) {
    std::string without(text);
    for (size_t at = without.find("Brisane＋Calvet"); at != std::string::npos; at = without.find("Brisane＋Calvet"))
        without.erase(at, std::string_view("Brisane＋Calvet").size());
    std::u32string found;
    for (char32_t c : utf8_decode(without)) {
        if (full_width(c) && found.find(c) == std::u32string::npos) found.push_back(c);
    }
    return utf8_encode(found);
}

TEST(TranslationTables, EnglishSidesHaveNoFullWidthCharacters) {
    for (const auto& table : {exact_table(), phrase_table(), word_table(), particle_table()}) {
        for (const auto& e : table) EXPECT_EQ(full_width_in(e.value), "") << e.key << " -> " << e.value;
    }
}

// The English is American throughout: British spellings (an "extreme fibre",
// the "Centre 3-D" view, "the modelled aircraft", parts "analysed") read
// beside "fiber", "Center" and "analyze" elsewhere.
TEST(TranslationTables, EnglishSidesSpellAmerican) {
    const std::string_view british[] = {"fibre", "colour", "centre", "metre",    "analyse",   "analysing",
                                        "optimis", "behaviour", "modelling", "modelled", "untick"};
    for (const auto& table : {exact_table(), phrase_table(), word_table(), particle_table()}) {
        for (const auto& e : table) {
            std::string lower(e.value);
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (const std::string_view word : british) {
                // "analyses", the plural of "analysis", is both.
                size_t at = lower.find(word);
                while (at != std::string::npos && word == "analyse" && lower.compare(at, 8, "analyses") == 0)
                    at = lower.find(word, at + 1);
                EXPECT_EQ(at, std::string::npos) << e.key << " -> " << e.value;
            }
        }
    }
}

// Texts composed of pieces with Japanese spacing and brackets between the
// figures read in English with plain spaces and brackets throughout.
TEST_F(English, ComposedResultLinesHaveNoFullWidthCharacters) {
    const Case cases[] = {
        {"構造計算完了: 5手法 / LLT失敗 1手法\u3000最小安全率 1.523", nullptr},
        {"上反角 3.0 → 5.0\u3000翼端上がり 0.123 (高さ強調)", nullptr},
        {"上反角 3.0° → 5.0°\u3000前縁後退角 1.0°\u3000ねじり下げ 2.0°", nullptr},
        {"N が大きすぎます（2000000）。", nullptr},
        {"g の値の数が格子点数 2N=64 と一致しません（63 個）。", nullptr},
        {"g(θ) は正の有限値である必要があります（g=-1）。", nullptr},
        {"解が有限になりません（A=nan, B=1, tau/pi=0.5）。前の結果を保持します。", nullptr},
        {"max_iter は 1 以上である必要があります（0）。", nullptr},
        {"  警告: max_iter=200 に到達（rel.err=1.000e-03）。tau_over_pi_init や relax を調整するか max_iter を増やしてください。",
         nullptr},
        {"g: 配列の長さが一致しません（3 と 4）。", nullptr},
        {"g(θ) から閉じた翼型が得られません（tau/pi=0.5）。", nullptr},
        {"楕円解の半翼幅 (A-25) 6.7000 m  → Dᵢ = 39.25030 N （今回はその 100.00 %）", nullptr},
        {"定常点の半翼幅 (A-24) 8.2058 m （楕円解の 1.224745 倍 = √(3/2)）", nullptr},
        {"逐次近似: 12 回 / 収束 （残差 1.000e-08、判定 1.0e-07、緩和 0.50）", nullptr},
        {"  b₁=0.10000000  （打切り次数 n=32）", nullptr},
        {"ダブルクリックで移動 / ホイール・＋－で拡大縮小（湖は左側）", nullptr},
        // Ranges, written with a wave dash.
        {"断面CL 0.12～1.05", nullptr},
        {"翼型DB  clarky   Re = 100000 〜 500000 (3点)", nullptr},
        {"clarky: Re 100000〜500000 の 3 ポーラ / 計 120 点", nullptr},
    };
    for (const Case& c : cases) {
        const std::string english = tr(c.text);
        EXPECT_EQ(full_width_in(english), "") << c.text << "\n -> " << english;
        EXPECT_FALSE(contains_japanese(english)) << english;
    }
}

// A middle dot that opens a line is a bullet, not the " / " between two
// words that a middle dot inside a line becomes.
TEST_F(English, MiddleDotsOpeningALineAreBullets) {
    const Case cases[] = {
        {"・修正の必要はありませんでした。", "• "},
        {"<b>直した内容</b><br>・修正の必要はありませんでした。", "<br>• "},
        {"計算結果\n・翼幅 10.0 m", "\n• "},
    };
    for (const Case& c : cases) {
        const std::string english = tr(c.text);
        EXPECT_NE(english.find(c.english), std::string::npos) << c.text << "\n -> " << english;
        EXPECT_EQ(english.find(" / "), std::string::npos) << english;
    }
}

TEST(TranslationTables, SharedValues) {
    auto value = [](std::string_view key) {
        for (const auto& table : {exact_table(), phrase_table(), word_table()}) {
            for (const auto& e : table) {
                if (e.key == key) return std::string(e.value);
            }
        }
        return std::string("<missing>");
    };
    EXPECT_EQ(value("適用"), value("確定"));
    EXPECT_EQ(value("グライダー"), "Glider");
    EXPECT_EQ(value("滑空機"), "Glider");
    EXPECT_EQ(value("人力飛行機"), value("人力プロペラ機"));
    EXPECT_EQ(value("零揚力角"), value("無揚力角"));
    EXPECT_EQ(value("LLT荷重の梁解析"), "Beam Analysis (LLT Loads)");
    EXPECT_EQ(value("梁解析 (LLT荷重)"), "Beam Analysis (LLT Loads)");
    EXPECT_EQ(value("6DOFGame"), "6DOF Game");
}

TEST_F(English, LongerKeysGoFirstAndTieKeepsTableOrder) {
    // "完了しました" (6) is replaced before "完了" (2, a word).
    EXPECT_EQ(tr("完了しました"), "Completed");
    // A phrase key that equals the whole text is replaced in the phrase pass
    // and then cleaned up.
    EXPECT_EQ(tr(" 保存しました "), "saved");
}

TEST(TranslationTables, WholeTextEntriesAreTheProgramsOwnWording) {
    // Default names the program stores are whole entries; a user's name
    // that merely contains known words is not, nor is a text without
    // Japanese.
    for (const char* text : {"グライダー", "標準グライダー (既定)", "翼型"}) EXPECT_TRUE(is_whole_text_entry(text)) << text;
    for (const char* text : {"試作機", "山田の翼", "翼型 ", "", "Glider"}) EXPECT_FALSE(is_whole_text_entry(text)) << text;
    for (const auto& e : exact_table()) {
        if (contains_japanese(e.key)) {
            EXPECT_TRUE(is_whole_text_entry(e.key)) << e.key;
        }
    }
}

TEST(TranslationTables, StoredDefaultTextsHaveTheirEnglishForm) {
    // What the program stores as names and notes follows the language, so
    // each has its whole-text entry; a fixed window text such as 主翼 is no
    // stored default, so a user's name equal to it stays as typed.
    for (const std::string_view text : stored_default_texts()) {
        EXPECT_TRUE(is_whole_text_entry(text)) << text;
        EXPECT_TRUE(is_stored_default_text(text)) << text;
    }
    for (const char* text : {"主翼", "翼型テスト", "標準グライダー (既定) 改", ""}) {
        EXPECT_FALSE(is_stored_default_text(text)) << text;
    }
}

}  // namespace
}  // namespace halvane

// The passes try a key before every shorter one, the length counted in code
// points, not bytes (a kanji is three bytes); equally long keys keep their
// order in the table.
TEST(TranslationOrder, LongestKeyFirstInCodePointsEqualLengthsInTableOrder) {
    const halvane::TranslationEntry table[] = {
        {"翼", "wing"}, {"abc", "1"}, {"翼型", "airfoil"}, {"ab", "2"}, {"主翼", "main wing"}, {"", "none"}};
    const auto ordered = halvane::longest_key_first(table);
    std::vector<std::string_view> keys;
    for (const auto& e : ordered) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<std::string_view>{"abc", "翼型", "ab", "主翼", "翼", ""}));
    EXPECT_EQ(ordered[1].value, "airfoil");
}
