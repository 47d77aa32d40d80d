// The all-data archive export at the size of a well-used installation:
// 1,000 airfoils, 500 runs of 41 points with pressure and boundary-layer
// tables, 500 flight records of 1,800 samples. The export's time is set
// against gzip -6 of the same member bytes (the goal is at most 1.3 times),
// and the process's peak resident size is reported (the goal is < 200 MB).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "airfoil/analysis_archive.h"
#include "airfoil/database.h"
#include "archive_catalogue.h"
#include "common/data_location.h"

using namespace halvane;
using namespace halvane::analysis_archive;
using halvane::bench::peak_rss_mb;

namespace {

const int FLIGHTS = bench::smoke_or(25, 500);
constexpr int SAMPLES = 1800;

class Fixture {
public:
    Fixture() : folder(make_temp_folder("halvane-bench-archive-")) {
        database::initialize(db());
        sqlite::Connection conn(db());
        bench::fill_archive_catalogue(conn, true);
        sqlite::Connection sim(folder / "gliderSIM.db");
        sim.exec(
            "CREATE TABLE flights(id INTEGER PRIMARY KEY, attempt_name TEXT, distance_m REAL);"
            "CREATE TABLE flight_samples(id INTEGER PRIMARY KEY, flight_id INTEGER, sequence INTEGER, time_s REAL,"
            " pos_x REAL, pos_y REAL, pos_z REAL, vel_x REAL, vel_y REAL, vel_z REAL, roll_deg REAL, pitch_deg REAL,"
            " yaw_deg REAL, cl REAL, alpha_deg REAL, airspeed_mps REAL);"
            "CREATE INDEX s ON flight_samples(flight_id, sequence); BEGIN");
        auto flight = sim.prepare("INSERT INTO flights VALUES (?, ?, 123.4)");
        auto sample = sim.prepare(
            "INSERT INTO flight_samples(flight_id, sequence, time_s, pos_x, pos_y, pos_z, vel_x, vel_y, vel_z, roll_deg,"
            " pitch_deg, yaw_deg, cl, alpha_deg, airspeed_mps) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (int f = 1; f <= FLIGHTS; ++f) {
            flight.reset();
            flight.bind_all(f, "f" + std::to_string(f)).run();
            for (int k = 0; k < SAMPLES; ++k) {
                const double t = k / 60.0;
                sample.reset();
                sample.bind_all(f, k, t, 7.1 * t, 0.1 * t, 10 - 0.9 * t, 7.1, 0.01, -0.9, 0.3 * t, 1.5, 0.2, 0.6, 4.5, 7.2)
                    .run();
            }
        }
        sim.commit();
        stores.flights = {{"glider", folder / "gliderSIM.db"}};
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path db() const { return folder / "catalogue.db"; }
    std::filesystem::path folder;
    OtherStores stores;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ExportArchive(benchmark::State& state) {
    Fixture& f = fixture();
    const auto out = f.folder / "all.b2c";
    for (auto _ : state) {
        const auto r = export_archive({f.db(), out, true, false, {"analyses", "flights"}}, f.stores);
        benchmark::DoNotOptimize(r.size);
        state.counters["archive_MB"] = r.size / 1e6;
    }
    state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_ExportArchive)->Unit(benchmark::kMillisecond)->Iterations(2);

// gzip -6 of the same member bytes, the yardstick of the export's time.
void BM_Gzip6OfMembers(benchmark::State& state) {
    Fixture& f = fixture();
    const auto out = f.folder / "all.b2c";
    const auto members = f.folder / "members";
    if (!std::filesystem::exists(members)) {
        export_archive({f.db(), out, true, false, {"analyses", "flights"}}, f.stores);
        const std::string unpack = "unzip -p '" + out.string() + "' > '" + members.string() + "'";
        if (std::system(unpack.c_str()) != 0) state.SkipWithError("unzip failed");
    }
    const std::string gzip = "gzip -6 -c '" + members.string() + "' > /dev/null";
    for (auto _ : state) benchmark::DoNotOptimize(std::system(gzip.c_str()));
}
BENCHMARK(BM_Gzip6OfMembers)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

