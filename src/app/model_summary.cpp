#include "app/model_summary.h"

#include <vector>

#include "common/language.h"
#include "common/number_text.h"

namespace halvane {

namespace {

// A catalogue name is the user's, shown as stored; the built-in section's is ours.
std::string airfoil_or_builtin(const std::string& name) { return name.empty() ? "内蔵翼型" : user_part(name); }

}  // namespace

std::string airframe_summary_text(const aircraft::AircraftSpec& airframe) {
    std::vector<std::string> lines{"機体: " + user_part(airframe.label), ""};
    for (const std::string& line : airframe.info_lines()) lines.push_back(line);
    lines.push_back("");
    lines.push_back("主翼翼型: " + airfoil_or_builtin(airframe.wing_airfoil_name));
    lines.push_back("尾翼翼型: " + airfoil_or_builtin(airframe.tail_airfoil_name));
    const std::vector<aircraft::PlanformStation> stations = airframe.planform_stations();
    const size_t segments = stations.empty() ? 0 : stations.size() - 1;
    lines.push_back("多段平面形: " + std::to_string(segments) + " 段");
    int number = 1;
    for (const aircraft::PlanformStation& station : stations) {
        const std::string airfoil =
            station.airfoil_id != 0 ? "翼型DB ID " + std::to_string(station.airfoil_id) : std::string("主翼翼型に従う");
        // The indentation and the share's padding are marked gaps, which
        // English keeps as Japanese does: the shares stay right-aligned.
        lines.push_back(item_gap(2) + "点" + std::to_string(number++) + ": セミスパン " + item_gap(0) +
                        cformat("%5.1f", station.s * 100.0) + "% / コード " + format_fixed(station.chord_m, 3) + " m / " +
                        airfoil);
    }
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}

}  // namespace halvane
