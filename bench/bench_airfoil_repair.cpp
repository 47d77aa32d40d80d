// The coordinate repair: importing 1,600 real coordinate files into a new
// catalogue with the automatic repair on, and one repair of a 201-point
// section given at chord 250, turned and shifted.
#include <benchmark/benchmark.h>

#include "bench_run.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

#include "airfoil/airfoil_repair.h"
#include "airfoil/database.h"
#include "airfoil/naca_coordinates.h"
#include "common/data_location.h"

using namespace halvane;

namespace {

const int FILES = halvane::bench::smoke_or(40, 1600);

std::filesystem::path data_folder() { return halvane::bench::airfoil_data_folder(); }

// A temporary folder holding the first FILES real files (sorted by name),
// removed at exit; empty when the data are not there.
class Folder {
public:
    Folder() {
        std::error_code ec;
        if (!std::filesystem::is_directory(data_folder(), ec)) return;
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(data_folder())) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        if (files.size() < static_cast<size_t>(FILES)) return;
        path = make_temp_folder("halvane-bench-");
        std::filesystem::create_directories(path / "foils");
        for (int i = 0; i < FILES; ++i) std::filesystem::copy_file(files[i], path / "foils" / files[i].filename());
    }
    ~Folder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

Folder& folder() {
    static Folder f;
    return f;
}

void BM_ImportWithAutomaticRepair(benchmark::State& state) {
    if (folder().path.empty()) {
        halvane::bench::skip(state, "no real airfoil files in " + data_folder().string());
        return;
    }
    const auto db = folder().path / "repaired.sqlite3";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(db);
        state.ResumeTiming();
        const auto result = database::import_directory(db, folder().path / "foils", {}, true);
        if (result.imported != FILES) state.SkipWithError("not every file was imported");
    }
    state.SetItemsProcessed(state.iterations() * FILES);
}
BENCHMARK(BM_ImportWithAutomaticRepair)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RepairOneSection(benchmark::State& state) {
    const double a = 3.0 * std::numbers::pi / 180.0;
    Eigen::Matrix2d turn;
    turn << std::cos(a), std::sin(a), -std::sin(a), std::cos(a);
    const Eigen::MatrixX2d points =
        ((halvane::testing::naca4(4, 4, 12, 100) * 250.0) * turn).rowwise() + Eigen::RowVector2d(30.0, -12.0);
    for (auto _ : state) {
        auto repaired = repair(points);
        benchmark::DoNotOptimize(repaired.first.data());
    }
}
BENCHMARK(BM_RepairOneSection)->Unit(benchmark::kMicrosecond);

}  // namespace
