// The multi-stage wing table of the analysis windows: six tables of twelve
// stations each refreshed from their airframe against a catalogue of 4000
// airfoils (a frame's budget is 16 ms), with the Qt items they hold: the one
// shared airfoil list and the one item of each selector. Also the wing
// coefficient table of the detailed windows refreshed at a new angle of
// attack (its Weissinger model cached), within the same budget, and the 24
// tables of one window handed a new wing.
#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTableWidget>
#include <benchmark/benchmark.h>

#include "offscreen_app.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "airfoil/airfoil_source.h"
#include "airfoil/database.h"
#include "common/data_location.h"
#include "wing/ui/wing_analysis_geometry.h"
#include "wing/ui/wing_coefficients_view.h"

using namespace halvane;

namespace {

constexpr int AIRFOILS = 4000;
constexpr int EDITORS = 6;
constexpr int STATIONS = 12;

QApplication& app() { return halvane::bench::offscreen_app(); }

// A catalogue of AIRFOILS rows (names only; the table reads no coordinates),
// removed at exit.
class Catalogue {
public:
    Catalogue() {
        path = make_temp_folder("halvane-bench-");
        const auto db = path / "airfoils.sqlite3";
        database::initialize(db);
        database::connect(db).exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(AIRFOILS) +
            ") INSERT INTO airfoils (id, name, filename, point_count, raw_text) "
            "SELECT i, printf('foil %04d', i), printf('f%04d.dat', i), 10, '' FROM n");
        airfoil_source::set_catalogue_file(db);
    }
    ~Catalogue() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

void BM_RefreshSixTables(benchmark::State& state) {
    app();
    static Catalogue catalogue;
    aircraft::AircraftSpec spec;
    std::vector<aircraft::PlanformStation> stations;
    for (int i = 0; i < STATIONS; ++i) {
        const double s = double(i) / (STATIONS - 1);
        stations.push_back({s, 1.35 - 0.8 * s, 1 + (i * 331) % AIRFOILS});
    }
    spec.set_planform_sections(stations);
    auto target = std::make_shared<wing::AirframeTarget>(spec);
    std::vector<std::unique_ptr<wing::WingAnalysisGeometryEditor>> editors;
    for (int i = 0; i < EDITORS; ++i) {
        editors.push_back(std::make_unique<wing::WingAnalysisGeometryEditor>(
            nullptr, i % 2 ? wing::WingAnalysisGeometryEditor::Preview::Lattice
                           : wing::WingAnalysisGeometryEditor::Preview::Normalized));
        editors.back()->set_target(target);
    }
    // One iteration refreshes all six tables and delivers what they posted
    // (layout requests, the replaced selectors' deletion), as the return to
    // the event loop would.
    for (auto _ : state) {
        for (auto& e : editors) e->refresh();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    long items = wing::WingAnalysisGeometryEditor::shared_airfoil_model()->rowCount();
    for (auto& e : editors) {
        for (int c = 0; c + 1 < e->table->columnCount(); ++c) {
            items += qobject_cast<QComboBox*>(e->table->cellWidget(wing::ROW_AIRFOIL, c))->count();
        }
    }
    state.counters["list_items"] = static_cast<double>(items);
}
BENCHMARK(BM_RefreshSixTables)->Unit(benchmark::kMillisecond);

void BM_CoefficientTableRefresh(benchmark::State& state) {
    app();
    wing::WingCoefficientTable table;
    table.set_target(std::make_shared<wing::AirframeTarget>(aircraft::AircraftSpec{}));
    for (auto _ : state) {
        table.refresh();
        QCoreApplication::sendPostedEvents();
    }
    state.counters["models_built"] = table.models_built();
}
BENCHMARK(BM_CoefficientTableRefresh)->Unit(benchmark::kMillisecond);

// The tables of the 24 pages of the lifting-line methods window handed a
// wing they have not seen (as the window opens, or after the wing changed),
// against the one Weissinger model of that wing built alone in the same run
// (counter "ratio_to_one_model"): each table builds its own model, while
// the planform's sampled figures serve every table of the same wing.
void BM_CoefficientTablesOfOneWindow(benchmark::State& state) {
    app();
    constexpr int PAGES = 24;
    std::vector<std::unique_ptr<wing::WingCoefficientTable>> tables;
    for (int i = 0; i < PAGES; ++i) tables.push_back(std::make_unique<wing::WingCoefficientTable>());
    double twist = 0.0;
    double tables_ms = 0.0;
    double model_ms = 0.0;
    for (auto _ : state) {
        aircraft::AircraftSpec spec;
        spec.twist_deg = (twist -= 0.01);
        auto target = std::make_shared<wing::AirframeTarget>(spec);
        QElapsedTimer clock;
        clock.start();
        for (auto& table : tables) table->set_target(target);
        QCoreApplication::sendPostedEvents();
        tables_ms += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        clock.restart();
        benchmark::DoNotOptimize(wing::coefficients::WeissingerModel(wing::coefficients::shape_from_airframe(spec)));
        model_ms += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    state.counters["ratio_to_one_model"] = model_ms > 0.0 ? tables_ms / model_ms : 0.0;
}
BENCHMARK(BM_CoefficientTablesOfOneWindow)->Unit(benchmark::kMillisecond);

}  // namespace
