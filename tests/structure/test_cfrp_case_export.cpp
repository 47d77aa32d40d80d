#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/errors.h"
#include "structure/angles.h"
#include "structure/cfrp_case_export.h"
#include "support/test_support.h"

using namespace halvane::structure;
namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::size_t columns(const std::string& line) { return std::count(line.begin(), line.end(), ',') + 1; }

CFRPCaseResult coarse_case(const std::string& method, const std::string& model) {
    CFRPSettings s;
    s.aero_solver = method;
    s.nx = 2;
    s.ny_half = 3;
    s.structure_span = 2;
    s.tube_circ = 4;
    s.max_iterations = 2;
    return calculate_cfrp_case(model, halvane::aircraft::AircraftSpec{}, s);
}

}  // namespace

TEST(CfrpCaseExport, FoldersFilesAndTheirForms) {
    const halvane::testing::TempDir dir;
    std::vector<CFRPCaseResult> results;
    results.push_back(coarse_case("katz", "wingbox"));
    results.push_back(coarse_case("qvlm", "tube"));
    results.push_back(coarse_case("vortex_ring", "wingbox"));
    export_cfrp_results(dir.path(), results);

    struct Expect {
        fs::path folder;
        std::size_t aero_columns;
        const CFRPCaseResult* result;
    };
    for (const Expect& e : {Expect{dir / "katz/wingbox", 6, &results[0]}, Expect{dir / "qvlm/tube", 8, &results[1]},
                            Expect{dir / "vortex_ring/wingbox", 8, &results[2]}}) {
        const auto aero = lines(read(e.folder / "spanwise_aerodynamics.csv"));
        EXPECT_EQ(columns(aero.at(0)), e.aero_columns) << e.folder;
        EXPECT_EQ(columns(aero.at(1)), e.aero_columns) << e.folder;
        const auto history = lines(read(e.folder / "iteration_history.csv"));
        ASSERT_EQ(history.size(), std::size_t(e.result->coupled.iterations) + 1);
        EXPECT_EQ(history[1].rfind("1.000000000000000000e+00,", 0), 0u);
        // "%.18e" reads back to the very value.
        EXPECT_EXACT(std::stod(history[1].substr(history[1].find(',') + 1)), e.result->coupled.records(0, 1));
        const auto structure = lines(read(e.folder / "spanwise_structure.csv"));
        EXPECT_EXACT(std::stod(structure.back().substr(structure.back().rfind(',') + 1)), e.result->tip_twist_deg());
        EXPECT_TRUE(fs::exists(e.folder / (e.result->model_type + "_deformed.vtk")));
    }
    // The Katz and QVLM record tables begin with the byte-order mark; the
    // numeric tables are plain ASCII.
    const std::string summary = read(dir / "katz/wingbox/summary.csv");
    EXPECT_EQ(summary.rfind("\xEF\xBB\xBF項目,剛体翼,弾性翼,単位\r\n", 0), 0u);
    const auto rows = lines(summary);
    EXPECT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[10], std::string("収束,,") + (results[0].coupled.converged ? "1" : "0") + ",-\r");
    EXPECT_EQ(read(dir / "qvlm/tube/ply_stress_failure.csv").rfind("\xEF\xBB\xBF" "element,region,", 0), 0u);
    EXPECT_EQ(read(dir / "katz/wingbox/iteration_history.csv").rfind("iteration,CL,CDi,", 0), 0u);
}

TEST(CfrpCaseExport, AFailedWriteLeavesEarlierFilesWhole) {
    const halvane::testing::TempDir dir;
    const std::vector<CFRPCaseResult> results{coarse_case("qvlm", "wingbox")};
    export_cfrp_results(dir.path(), results);
    const fs::path history = dir / "qvlm/wingbox/iteration_history.csv";
    const std::string before = read(history);

    // A file where the summary should go makes the second export fail
    // before any of its tables replaces the first.
    const fs::path summary = dir / "qvlm/wingbox/summary.csv";
    fs::remove(summary);
    fs::create_directory(summary);
    std::vector<CFRPCaseResult> changed{coarse_case("qvlm", "wingbox")};
    changed[0].coupled.records(0, 1) = 0.5;
    EXPECT_THROW(export_cfrp_results(dir.path(), changed), halvane::Error);
    EXPECT_EQ(read(history), before);

    const fs::path blocked = dir / "blocked";
    std::ofstream(blocked) << "x";
    EXPECT_THROW(export_cfrp_results(blocked, results), halvane::Error);
}
