#include "app/archive_operations.h"

#include <filesystem>
#include <system_error>

#include "aircraft/aircraft_db.h"
#include "airfoil/airfoil_source.h"
#include "airfoil/analysis_csv.h"
#include "airfoil/archive_import.h"
#include "app/halvane_main.h"
#include "flight/simulation_db.h"
#include "optimisation/autocalc_db.h"
#include "propeller/propeller_db.h"

namespace halvane {

analysis_archive::OtherStores installation_stores() {
    analysis_archive::OtherStores stores;
    for (std::string_view kind : aircraft_db::KINDS) {
        stores.aircraft.emplace_back(std::string(kind), aircraft_db::default_path(kind));
        stores.flights.emplace_back(std::string(kind), simulation_db::default_path(kind));
    }
    stores.aircraft_protected = {aircraft_db::PROTECTED_NAMES.begin(), aircraft_db::PROTECTED_NAMES.end()};
    stores.propeller = propeller_db::default_path();
    stores.propeller_protected = {propeller_db::PROTECTED_NAMES.begin(), propeller_db::PROTECTED_NAMES.end()};
    // A missing flight-record store is not made here: an export has nothing
    // to read from it, and an import makes a missing store with make_flights.
    stores.open_flights = [](const std::string& kind) {
        const data_archive::Path path = simulation_db::default_path(kind);
        std::error_code unknown;
        if (!std::filesystem::exists(path, unknown) && !unknown) return path;
        return simulation_db::SimulationDB(kind).path();
    };
    stores.open_aircraft = [](const std::string& kind) { return aircraft_db::AircraftDB(kind).path(); };
    stores.open_propeller = [] { return propeller_db::PropellerDB().path(); };
    stores.autocalc = autocalc_db::db_path();
    stores.open_autocalc = [] {
        autocalc_db::initialize();
        return autocalc_db::db_path();
    };
    // The same stores laid out at another file, where an import fills a
    // store it makes before moving it in.
    stores.make_flights = [](const std::string& kind, const data_archive::Path& file) {
        simulation_db::SimulationDB{kind, file};
    };
    stores.make_aircraft = [](const std::string& kind, const data_archive::Path& file) {
        aircraft_db::AircraftDB{kind, file};
    };
    stores.make_propeller = [](const data_archive::Path& file) { propeller_db::PropellerDB{file}; };
    stores.make_autocalc = [](const data_archive::Path& file) { autocalc_db::initialize(file); };
    stores.check_aircraft = [](const sqlite::Row& row) { aircraft_db::AircraftDB::check_row(row); };
    stores.check_propeller = [](const sqlite::Row& row) { propeller_db::PropellerDB::checked_spec(row); };
    stores.check_flight_sample = [](const sqlite::Row& row) { simulation_db::check_sample(row); };
    stores.aircraft_notes = [](const sqlite::Row& row) { return aircraft_db::AircraftDB::tables_left_out(row); };
    return stores;
}

std::vector<std::filesystem::path> installation_store_files() {
    std::vector<std::filesystem::path> files{airfoil_source::catalogue_file(), propeller_db::default_path(),
                                             autocalc_db::db_path(), aircraft_db::legacy_db_path()};
    for (std::string_view kind : aircraft_db::KINDS) {
        files.push_back(aircraft_db::default_path(kind));
        files.push_back(simulation_db::default_path(kind));
    }
    return files;
}

void install_store_protection() { sqlite::set_configured_stores(installation_store_files); }

void install_archive_operations() {
    data_archive::Operations ops = data_archive::operations();
    ops.app_version = app_version();
    // The store-aware counts: the airfoils that the other stores' rows name
    // go into the archive too, and the export dialog shows them.
    ops.database_counts = [](const data_archive::Path& db) {
        return analysis_archive::database_counts(db, installation_stores());
    };
    ops.other_counts = [] { return analysis_archive::other_counts(installation_stores()); };
    ops.export_archive = [](const data_archive::ExportRequest& request, const data_archive::Progress& progress,
                            const data_archive::IsCancelled& cancelled) {
        return analysis_archive::export_archive(request, installation_stores(), progress, cancelled);
    };
    ops.export_run = [](const data_archive::Path& db, long long run_id, const data_archive::Path& folder,
                        const std::string& airfoil_name, const data_archive::Progress& progress,
                        const data_archive::IsCancelled& cancelled) {
        return analysis_csv::export_run(db, run_id, folder, airfoil_name, progress, cancelled);
    };
    ops.describe_archive = [](const data_archive::Path& path) {
        return analysis_archive::description_of(
            analysis_archive::describe_archive(path));
    };
    ops.import_archive = [](const data_archive::Path& db, const data_archive::Path& in_path,
                            const data_archive::Progress& progress, const data_archive::IsCancelled& cancelled) {
        return analysis_archive::import_archive(db, in_path, installation_stores(), progress, cancelled);
    };
    data_archive::set_operations(std::move(ops));
}

}  // namespace halvane
