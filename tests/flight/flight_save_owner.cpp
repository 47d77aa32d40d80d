// Stands for an application that is killed while it stores flights: saves
// flights with long tracks into the file given as its argument, one after the
// other, and prints "saved <id>" after each.
#include <cstdio>
#include <filesystem>

#include "flight/simulation_db.h"
#include "common/data_location.h"
#include "flight/flight_record_support.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    halvane::set_store_folder(argv[2]);
    halvane::simulation_db::SimulationDB store(halvane::simulation_db::KIND_GLIDER, argv[1]);
    const auto samples = halvane::testing::flight_track(20000);
    const halvane::aircraft::AircraftSpec airframe;
    for (int i = 0;; ++i) {
        const int64_t id = store.save_flight("attempt " + std::to_string(i), halvane::testing::flight_outcome(20.0 + i),
                                             airframe, std::nullopt, {}, "unsaved", "none", samples);
        std::printf("saved %lld\n", static_cast<long long>(id));
        std::fflush(stdout);
    }
}
