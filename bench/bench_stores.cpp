// The stores at the sizes of a season of flying: storing a landed flight and
// showing its rank with 1,000 flights and 50 stored airframes, the record
// search that runs on every keystroke over 2,000 records, and the quick
// propeller analyses of the standard propeller (the methods whose engines
// are in the program).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "aircraft/aircraft_db.h"
#include "common/data_location.h"
#include "flight/flight_record_support.h"
#include "flight/simulation_db.h"
#include "propeller/propeller_analysis.h"

using namespace halvane;
using simulation_db::SimulationDB;

namespace {

// A store folder with 50 stored gliders and `flights` stored flights with
// short tracks.
struct Season {
    std::filesystem::path dir = make_temp_folder("halvane-bench-");
    std::unique_ptr<SimulationDB> store;

    explicit Season(int flights) {
        set_store_folder(dir);
        aircraft_db::AircraftDB gliders(aircraft_db::KIND_GLIDER);
        for (int i = 0; gliders.count() < 50; ++i) {
            aircraft::AircraftSpec spec = aircraft::glider_airframe();
            spec.span_m = 12.0 + 0.1 * i;
            gliders.save("glider " + std::to_string(i), spec);
        }
        store = std::make_unique<SimulationDB>(simulation_db::KIND_GLIDER);
        const auto track = testing::flight_track(30);
        for (int i = 0; i < flights; ++i) {
            auto model = testing::flight_outcome(5.0 + (i * 37 % 400) * 0.25, i % 7 == 0);
            store->save_flight("attempt " + std::to_string(i) + (i % 3 == 0 ? " abc" : ""), model,
                               aircraft::glider_airframe(), std::nullopt, {}, "glider " + std::to_string(i % 50), "",
                               track);
        }
    }
    ~Season() {
        store.reset();
        set_store_folder({});
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// A landing: the flight is stored with its 1,800 samples (the source names
// looked up among the 50 airframes) and its rank read back.
void BM_StoreFlightAndShowRank(benchmark::State& state) {
    Season season(1000);
    const auto track = testing::flight_track(1800);
    aircraft::AircraftSpec flown = aircraft::glider_airframe();
    flown.span_m = 12.5;
    int n = 0;
    for (auto _ : state) {
        const int64_t id = season.store->save_flight("landing " + std::to_string(n++), testing::flight_outcome(42.0),
                                                     flown, std::nullopt, {}, std::nullopt, std::nullopt, track);
        benchmark::DoNotOptimize(season.store->rank_of(id));
    }
}
BENCHMARK(BM_StoreFlightAndShowRank)->Unit(benchmark::kMillisecond)->Iterations(20);

// What the record list does on a keystroke: the ranked, searched list and
// the total count.
void BM_RecordSearchPerKeystroke(benchmark::State& state) {
    Season season(2000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(season.store->list("abc"));
        benchmark::DoNotOptimize(season.store->count());
    }
}
BENCHMARK(BM_RecordSearchPerKeystroke)->Unit(benchmark::kMillisecond);

void BM_QuickLocalCirculation(benchmark::State& state) {
    const geometry::PropellerSpec spec = geometry::default_propeller_spec();
    for (auto _ : state) {
        benchmark::DoNotOptimize(propeller_analysis::calculate_method("local_circulation", spec, {}));
    }
}
BENCHMARK(BM_QuickLocalCirculation)->Unit(benchmark::kMicrosecond);

}  // namespace
