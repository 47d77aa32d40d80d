#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/errors.h"
#include "structure/aeroelastic_export.h"
#include "structure/tube_spar.h"
#include "support/failing_saves.h"
#include "support/test_support.h"

using namespace halvane::structure;
namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string& text, const std::string& end) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t next; (next = text.find(end, at)) != std::string::npos; at = next + end.size())
        out.push_back(text.substr(at, next - at));
    EXPECT_EQ(at, text.size());
    return out;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream s(line);
    for (std::string f; std::getline(s, f, ',');) out.push_back(f);
    if (!line.empty() && line.back() == ',') out.emplace_back();
    return out;
}

const VortexRingWingboxExample& coupled_case() {
    static const VortexRingWingboxExample ex = vortex_ring_wingbox_example();
    return ex;
}

}  // namespace

TEST(AeroelasticExport, FilesReadBackExactly) {
    const auto& ex = coupled_case();
    const VLMGeometry g{6.0, 1.2, 0.7, 5.0, 0.0, 0.0, -1.0, 4, 6};
    const SteadyVortexRingVLM vlm(g, 1.225, 25.0, 4.0);
    halvane::testing::TempDir dir;
    const fs::path out_dir = dir / "a" / "vortex_ring_wingbox";
    const AeroelasticExport e = export_aeroelastic_csv(out_dir, ex.mesh, vlm, ex.rigid, ex.coupled);

    const auto hist = lines(read(e.iteration), "\n");
    ASSERT_EQ(hist.size(), static_cast<std::size_t>(ex.coupled.iterations) + 1);
    EXPECT_EQ(hist[0], "iteration,CL,CDi_nearfield,geometry_error_m,max_displacement_m");
    EXPECT_EQ(fields(hist[1])[0], "1.000000000000000000e+00");
    for (std::size_t r = 1; r < hist.size(); ++r) {
        const auto f = fields(hist[r]);
        ASSERT_EQ(f.size(), 5u);
        for (int c = 0; c < 5; ++c)
            EXPECT_EXACT(std::strtod(f[c].c_str(), nullptr), ex.coupled.records(Eigen::Index(r - 1), c));
    }

    const auto aero = lines(read(e.aero), "\n");
    ASSERT_EQ(aero.size(), 2u * g.ny_half + 1);
    EXPECT_EXACT(std::strtod(fields(aero[1])[3].c_str(), nullptr), e.trefftz_flexible.Lprime[0]);

    const auto structure = lines(read(e.structure), "\n");
    const auto summary = lines(read(e.summary), "\r\n");
    ASSERT_EQ(summary.size(), 10u);
    EXPECT_EQ(summary[0], "quantity,rigid,flexible,unit");
    const double tip_csv = std::strtod(fields(structure.back())[3].c_str(), nullptr);
    EXPECT_LT(tip_csv, 0.0);
    EXPECT_EXACT(std::strtod(fields(summary[5])[2].c_str(), nullptr), tip_csv);
    EXPECT_EQ(fields(summary[5])[1], "");
    EXPECT_EQ(summary[8], "iterations,," + std::to_string(ex.coupled.iterations) + ",-");
    EXPECT_EQ(summary[9], std::string("converged,,") + (ex.coupled.converged ? "1" : "0") + ",-");

    const auto ply = lines(read(e.failure), "\r\n");
    EXPECT_EQ(ply[0].substr(0, 30), "element,region,laminate,xi,eta");
    EXPECT_EQ(fields(ply[0]).size(), 20u);
    EXPECT_EQ(fields(ply[1]).size(), 20u);
    EXPECT_NE(read(e.failure).substr(0, 3), "\xEF\xBB\xBF");
}

TEST(AeroelasticExport, AFailedExportLeavesTheEarlierFilesWhole) {
    const auto& ex = coupled_case();
    const VLMGeometry g{6.0, 1.2, 0.7, 5.0, 0.0, 0.0, -1.0, 4, 6};
    const SteadyVortexRingVLM vlm(g, 1.225, 25.0, 4.0);
    halvane::testing::TempDir dir;
    const AeroelasticExport first = export_aeroelastic_csv(dir.path(), ex.mesh, vlm, ex.rigid, ex.coupled);
    const std::string before = read(first.iteration);
    // A folder in the summary's place: nothing of the second export lands.
    fs::remove(first.summary);
    fs::create_directory(first.summary);
    VortexRingCoupling other = ex.coupled;
    other.records *= 2.0;
    EXPECT_THROW(export_aeroelastic_csv(dir.path(), ex.mesh, vlm, ex.rigid, other), halvane::Error);
    EXPECT_EQ(read(first.iteration), before);
    // A file where the folder should be.
    std::ofstream(dir / "plain") << "x";
    EXPECT_THROW(export_aeroelastic_csv(dir / "plain" / "sub", ex.mesh, vlm, ex.rigid, ex.coupled), halvane::Error);
}

// The files of one export are one set: a save that breaks on a later file
// (a disk that fills up while the last, larger file is written out) leaves
// every file of the earlier export as it was, the earlier ones included, and
// no temporary file beside them. Small files wait in the buffer until they
// are put in place, so the break comes after the first ones were finished.
TEST(AeroelasticExport, ASetBrokenOnALaterFileReplacesNoneOfIt) {
    using halvane::testing::SaveFault;
    struct Case {
        SaveFault fault;
        std::vector<std::size_t> sizes;  // bytes of each new file, in order
    };
    const Case cases[] = {
        {SaveFault::full_disk, {10, 200}},
        {SaveFault::closed, {10, 200}},
        {SaveFault::full_disk, {10, 20, 30, 40, 200}},
        {SaveFault::full_disk, {50, 200, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << halvane::testing::fault_name(c.fault) << ", " << c.sizes.size() << " files");
        halvane::testing::TempDir dir;
        std::vector<std::pair<fs::path, std::string>> files;
        for (std::size_t k = 0; k < c.sizes.size(); ++k) {
            const fs::path path = dir / ("file_" + std::to_string(k) + ".csv");
            std::ofstream(path, std::ios::binary) << "earlier " << k;
            files.emplace_back(path, std::string(c.sizes[k], static_cast<char>('a' + k)));
        }
        {
            halvane::testing::FailingSaves failing(c.fault, 100);
            EXPECT_THROW(save_files_together(files), halvane::Error);
        }
        std::size_t names = 0;
        for (const auto& entry : fs::directory_iterator(dir.path())) names += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(names, files.size());
        for (std::size_t k = 0; k < files.size(); ++k) EXPECT_EQ(read(files[k].first), "earlier " + std::to_string(k)) << k;
        // Without a fault the whole set is replaced.
        save_files_together(files);
        for (const auto& [path, text] : files) EXPECT_EQ(read(path), text);
    }
}

TEST(AeroelasticExport, ExampleRunWritesItsFiveFiles) {
    halvane::testing::TempDir dir;
    const fs::path out_dir = dir / "cfrp_vlm_results";
    const VortexRingWingboxExampleRun run = vortex_ring_wingbox_example_v2(out_dir);
    for (const fs::path& file : {run.files.summary, run.files.iteration, run.files.aero, run.files.structure,
                                 run.files.failure}) {
        EXPECT_EQ(file.parent_path(), out_dir);
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    }
    // The same case as the example without files, and its history in the file.
    const VortexRingWingboxExample& plain = coupled_case();
    EXPECT_NEAR(run.example.rigid.CL, plain.rigid.CL, 1e-12);
    EXPECT_NEAR(run.example.coupled.aero.CL, plain.coupled.aero.CL, 1e-9);
    EXPECT_EQ(lines(read(run.files.iteration), "\n").size(), static_cast<std::size_t>(run.example.coupled.iterations) + 1);
    // The lattice returned is the one left on the deformed points: its
    // solution is the flexible wing's.
    EXPECT_NEAR(run.lattice.solve().CL, run.example.coupled.aero.CL, 1e-6 * std::abs(run.example.coupled.aero.CL));
}
