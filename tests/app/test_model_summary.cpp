// The specification summary of an airframe.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "app/model_summary.h"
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
    EXPECT_EQ(lines[6 + info].substr(0, root.size()), root);
    EXPECT_TRUE(lines[6 + info].ends_with(" m / 主翼翼型に従う"));
    EXPECT_EQ(lines[7 + info].substr(0, root.size()), "  点2: セミスパン 100.0% / コード ");
}

TEST(AirframeSummary, SectionsWithTheirOwnAirfoils) {
    aircraft::AircraftSpec airframe = aircraft::preset_airframe(aircraft::AircraftKind::Hpa);
    airframe.set_planform_sections({{0.0, 1.2, 12}, {0.5, 0.9, 0}, {1.0, 0.4, 0}});
    const std::vector<std::string> lines = lines_of(airframe_summary_text(airframe));
    const size_t info = airframe.info_lines().size();
    EXPECT_EQ(lines[5 + info], "多段平面形: 2 段");
    EXPECT_EQ(lines[6 + info], "  点1: セミスパン   0.0% / コード 1.200 m / 翼型DB ID 12");
    EXPECT_EQ(lines[7 + info], "  点2: セミスパン  50.0% / コード 0.900 m / 主翼翼型に従う");
    EXPECT_EQ(lines[8 + info], "  点3: セミスパン 100.0% / コード 0.400 m / 主翼翼型に従う");
}

}  // namespace
}  // namespace halvane
