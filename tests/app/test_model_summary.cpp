// The specification summary of an airframe.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "app/model_summary.h"
#include "app/window_texts.h"
#include "common/language.h"

namespace halvane {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(AirframeSummary, PlainTaperAndBuiltInAirfoils) {
    aircraft::AircraftSpec airframe = aircraft::preset_airframe(aircraft::AircraftKind::Glider);
    airframe.wing_airfoil_name.clear();
    airframe.tail_airfoil_name = "NACA0009";
    const std::vector<std::string> lines = lines_of(airframe_summary_text(airframe));
    const std::vector<std::string> shown = lines_of(without_gap_marks(airframe_summary_text(airframe)));
    const size_t info = airframe.info_lines().size();
    ASSERT_EQ(lines.size(), 2 + info + 1 + 3 + 2);
    EXPECT_EQ(lines[0], "機体: " + user_part(airframe.label));
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], airframe.info_lines().front());
    EXPECT_EQ(lines[2 + info], "");
    EXPECT_EQ(lines[3 + info], "主翼翼型: 内蔵翼型");
    EXPECT_EQ(lines[4 + info], "尾翼翼型: " + user_part("NACA0009"));
    EXPECT_EQ(lines[5 + info], "多段平面形: 1 段");
    const std::string root = "  点1: セミスパン   0.0% / コード ";
    EXPECT_EQ(shown[6 + info].substr(0, root.size()), root);
    EXPECT_TRUE(shown[6 + info].ends_with(" m / 主翼翼型に従う"));
    EXPECT_EQ(shown[7 + info].substr(0, root.size()), "  点2: セミスパン 100.0% / コード ");
}

TEST(AirframeSummary, SectionsWithTheirOwnAirfoils) {
    aircraft::AircraftSpec airframe = aircraft::preset_airframe(aircraft::AircraftKind::Hpa);
    airframe.set_planform_sections({{0.0, 1.2, 12}, {0.5, 0.9, 0}, {1.0, 0.4, 0}});
    const std::vector<std::string> lines = lines_of(without_gap_marks(airframe_summary_text(airframe)));
    const size_t info = airframe.info_lines().size();
    EXPECT_EQ(lines[5 + info], "多段平面形: 2 段");
    EXPECT_EQ(lines[6 + info], "  点1: セミスパン   0.0% / コード 1.200 m / 翼型DB ID 12");
    EXPECT_EQ(lines[7 + info], "  点2: セミスパン  50.0% / コード 0.900 m / 主翼翼型に従う");
    EXPECT_EQ(lines[8 + info], "  点3: セミスパン 100.0% / コード 0.400 m / 主翼翼型に従う");
}

// The summaries that lay a line's items out in blanks, shown in English:
// every item stands apart from the next by the blanks of its Japanese line,
// where English once ran them together ("Diameter: 254.0 mm Pitch: ..."),
// and the Japanese shows as before.
TEST(SummariesInEnglish, EveryItemStandsApartAsInJapanese) {
    const geometry::PropellerSpec propeller;
    const aircraft::AircraftSpec glider = aircraft::preset_airframe(aircraft::AircraftKind::Glider);
    struct Row {
        const char* summary;
        std::string composed;
        size_t line;
        std::string japanese;
        std::string english;
    };
    const Row rows[] = {
        {"propeller status", stats_summary_text(propeller, true, false, 1200.0, "内蔵"), 0,
         "直径: 254.0 mm    ピッチ: 127.0 mm    P/D: 0.50    ブレード: 2枚    翼型: 内蔵    回転: 停止    "
         "表示モード: ワイヤーサーフェス",
         "Diameter: 254.0 mm    Pitch: 127.0 mm    P/D: 0.50    Blades: 2 blades    Airfoil: built-in    "
         "Rotation: stopped    Display mode: Wire Surface"},
        {"propeller specification", spec_info_text(propeller, 1200.0), 0, "表記: 10.0x5.0 (2枚)  (= 10.0 x 5.0 inch)",
         "Designation: 10.0x5.0 (2 blades)  (= 10.0 x 5.0 inch)"},
        {"propeller specification", spec_info_text(propeller, 1200.0), 1, "直径: 254.0 mm   半径: 127.0 mm",
         "Diameter: 254.0 mm   Radius: 127.0 mm"},
        {"propeller specification", spec_info_text(propeller, 1200.0), 2, "ピッチ: 127.0 mm   P/D: 0.500",
         "Pitch: 127.0 mm   P/D: 0.500"},
        {"propeller specification", spec_info_text(propeller, 1200.0), 3, "ブレード枚数: 2 枚   ハブ半径: 15.0 mm",
         "Blade count: 2 blades   Hub radius: 15.0 mm"},
        {"propeller specification", spec_info_text(propeller, 1200.0), 4, "回転数: 1200 rpm   翼端周速: 16.0 m/s",
         "Rotational speed: 1200 rpm   Tip speed: 16.0 m/s"},
        // The radial table keeps its indentation and its figures right-aligned.
        {"propeller specification", spec_info_text(propeller, 1200.0), 7,
         "  r =   12.0 mm (   9%R)   コード  15.4 mm   ピッチ角  59.3°",
         "  r =   12.0 mm (   9%R)   Chord  15.4 mm   Pitch angle  59.3°"},
        {"propeller specification", spec_info_text(propeller, 1200.0), 11,
         "  r =  127.0 mm ( 100%R)   コード  10.6 mm   ピッチ角   9.0°",
         "  r =  127.0 mm ( 100%R)   Chord  10.6 mm   Pitch angle   9.0°"},
        {"airframe", airframe_summary_text(glider), 2, "翼幅: 13.40 m   主翼面積: 12.73 m²",
         "Span: 13.40 m   Main wing area: 12.73 m²"},
        {"airframe", airframe_summary_text(glider), 3, "アスペクト比: 14.1   テーパ比: 0.41",
         "Aspect ratio: 14.1   Taper ratio: 0.41"},
        {"airframe", airframe_summary_text(glider), 6, "後退角: 2.0°   ねじり下げ: -2.5°",
         "Sweep angle: 2.0°   Washout: -2.5°"},
        {"airframe", airframe_summary_text(glider), 7, "胴体長: 7.80 m   水平尾翼スパン: 3.40 m",
         "Fuselage length: 7.80 m   Horizontal tail span: 3.40 m"},
        {"airframe", airframe_summary_text(glider), 8, "飛行質量: 95.0 kg   CD0: 0.0220   Oswald e: 0.900",
         "Flight mass: 95.0 kg   CD0: 0.0220   Oswald e: 0.900"},
        {"airframe", airframe_summary_text(glider), 9, "CLtrim/max/min: 0.850 / 1.450 / 0.150   発進速度: 7.60 m/s",
         "CLtrim/max/min: 0.850 / 1.450 / 0.150   Launch speed: 7.60 m/s"},
        // The built-in section is a value after its label, not a name.
        {"airframe", airframe_summary_text(glider), 11, "主翼翼型: 内蔵翼型", "Wing airfoil: built-in"},
        {"airframe", airframe_summary_text(glider), 12, "尾翼翼型: 内蔵翼型", "Tail airfoil: built-in"},
        // The planform's break points keep their indentation and their
        // shares of the semi-span right-aligned.
        {"airframe", airframe_summary_text(glider), 13, "多段平面形: 1 段", "Planform: 1 panel"},
        {"airframe", airframe_summary_text(glider), 14, "  点1: セミスパン   0.0% / コード 1.350 m / 主翼翼型に従う",
         "  Point 1: semi-span   0.0% / chord 1.350 m / follows the wing airfoil"},
        {"airframe", airframe_summary_text(glider), 15, "  点2: セミスパン 100.0% / コード 0.550 m / 主翼翼型に従う",
         "  Point 2: semi-span 100.0% / chord 0.550 m / follows the wing airfoil"},
        {"hang glider", airframe_summary_text(aircraft::hang_glider_airframe()), 11, "多段平面形: 3 段",
         "Planform: 3 panels"},
        {"hang glider", airframe_summary_text(aircraft::hang_glider_airframe()), 14,
         "  点3: セミスパン  70.0% / コード 1.250 m / 主翼翼型に従う",
         "  Point 3: semi-span  70.0% / chord 1.250 m / follows the wing airfoil"},
        {"hang glider", airframe_summary_text(aircraft::hang_glider_airframe()), 2, "形式: ハンググライダー   翼幅: 9.60 m",
         "Format: Hang Glider   Span: 9.60 m"},
        {"hang glider", airframe_summary_text(aircraft::hang_glider_airframe()), 4,
         "飛行質量: 107.0 kg   CD0: 0.0550   e: 0.830", "Flight mass: 107.0 kg   CD0: 0.0550   e: 0.830"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.summary) + ", line " + std::to_string(row.line));
        set_current_language("ja");
        const std::vector<std::string> japanese = lines_of(tr(row.composed));
        set_current_language("en");
        const std::vector<std::string> english = lines_of(tr(row.composed));
        set_current_language("ja");
        ASSERT_GT(japanese.size(), row.line);
        ASSERT_GT(english.size(), row.line);
        EXPECT_EQ(japanese[row.line], row.japanese);
        EXPECT_EQ(english[row.line], row.english);
    }
}

}  // namespace
}  // namespace halvane
