// Importing a folder of 1,000 coordinate files into a new catalogue, and
// importing the same folder again into the filled catalogue (every file
// already stored with the same coordinates); reading single large files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil/database.h"
#include "airfoil/naca_coordinates.h"
#include "bench_run.h"
#include "common/data_location.h"
#include "common/errors.h"
#include "common/number_text.h"

using namespace halvane;

namespace {

const int FILES = halvane::bench::smoke_or(100, 1000);

// A temporary folder holding the generated files, removed at exit.
class Folder {
public:
    Folder() {
        try {
            path = make_temp_folder("halvane-bench-");
        } catch (const std::filesystem::filesystem_error&) {
            std::abort();
        }
        const auto foils = path / "foils";
        std::filesystem::create_directories(foils);
        for (int i = 0; i < FILES; ++i) {
            const auto p = halvane::testing::naca4(i % 7, 2 + i % 5, 6 + i % 15, 40 + i % 30);
            std::string text = "NACA " + std::to_string(i % 7) + std::to_string(2 + i % 5) +
                               std::to_string(6 + i % 15) + " #" + std::to_string(i) + "\n";
            for (Eigen::Index r = 0; r < p.rows(); ++r) text += cformat(" %.6f  %.6f\n", p(r, 0), p(r, 1));
            std::ofstream(foils / ("foil" + std::to_string(i) + ".dat")) << text;
        }
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

Folder& folder() {
    static Folder f;
    return f;
}

void BM_ImportNewCatalogue(benchmark::State& state) {
    const auto db = folder().path / "new.sqlite3";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(db);
        state.ResumeTiming();
        const auto result = database::import_directory(db, folder().path / "foils", {}, false);
        if (result.imported != FILES) state.SkipWithError("not every file was imported");
    }
    state.SetItemsProcessed(state.iterations() * FILES);
}
BENCHMARK(BM_ImportNewCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReimportUnchanged(benchmark::State& state) {
    const auto db = folder().path / "again.sqlite3";
    database::import_directory(db, folder().path / "foils", {}, false);
    for (auto _ : state) {
        const auto result = database::import_directory(db, folder().path / "foils", {}, false);
        if (result.imported != FILES) state.SkipWithError("not every file was imported");
    }
    state.SetItemsProcessed(state.iterations() * FILES);
}
BENCHMARK(BM_ReimportUnchanged)->Unit(benchmark::kMillisecond)->Iterations(3);

// The shared coordinate reader on the largest outline it accepts, and on a
// file of a million points, which it refuses.
std::string point_text(Eigen::Index points) {
    std::string text = "many\n";
    for (Eigen::Index i = 0; i < points; ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(points);
        text += cformat("%.6f %.6f\n", x, 0.01 * x);
    }
    return text;
}

void BM_ReadLargestOutline(benchmark::State& state) {
    const std::string text = point_text(airfoil_coordinates::MAX_POINTS);
    for (auto _ : state) benchmark::DoNotOptimize(airfoil_coordinates::read_coordinates(text, "m"));
    state.SetItemsProcessed(state.iterations() * airfoil_coordinates::MAX_POINTS);
}
BENCHMARK(BM_ReadLargestOutline)->Unit(benchmark::kMillisecond);

void BM_RefuseMillionPoints(benchmark::State& state) {
    const std::string text = point_text(1000000);
    for (auto _ : state) {
        try {
            airfoil_coordinates::read_coordinates(text, "m");
            state.SkipWithError("a million points were accepted");
        } catch (const InvalidValue&) {
        }
    }
}
BENCHMARK(BM_RefuseMillionPoints)->Unit(benchmark::kMillisecond);

}  // namespace
