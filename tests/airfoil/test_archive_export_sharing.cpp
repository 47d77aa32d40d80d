// The all-data export beside the program's other windows: the stores it reads
// stay writable while it runs, and the only file it makes beside its
// destination is one it knows, so that a killed export leaves nothing that the
// next one does not take over.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "airfoil/analysis_archive.h"
#include "airfoil/archive_import.h"
#include "airfoil/database.h"
#include "airfoil/zip_file.h"
#include "common/errors.h"
#include "common/language.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::analysis_archive;
using data_archive::ExportRequest;

namespace {

std::vector<std::string> folder_listing(const Path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// A catalogue of two airfoils with three runs of two points each, and a
// flight store of twelve flights of two samples each (the export reports
// every tenth flight).
void make_stores(const Path& db, const Path& flights) {
    database::initialize(db);
    sqlite::Connection conn(db);
    conn.exec(
        "INSERT INTO airfoils(id, name, filename, source, source_format, point_count, raw_text, imported_at) VALUES "
        "(1, 'A', 'a.dat', 'own', 'Selig', 2, 'A', '2024-01-01 00:00:00'),"
        "(2, 'B', 'b.dat', 'own', 'Selig', 2, 'B', '2024-01-01 00:00:00');"
        "INSERT INTO coordinates VALUES (1, 0, 1.0, 0.0), (1, 1, 0.0, 0.0), (2, 0, 1.0, 0.0), (2, 1, 0.0, 0.0);"
        "INSERT INTO solvers VALUES (1, 'XFOIL', '6.99', NULL);");
    for (int run = 1; run <= 3; ++run) {
        const std::string id = std::to_string(run);
        conn.exec(
            "INSERT INTO analysis_runs(id, airfoil_id, solver_id, status, reynolds, mach, ncrit, xtr_top, xtr_bot, "
            "iter_limit, alpha_start, alpha_end, alpha_step, panel_count, converged_count, requested_count, log, "
            "error_message, created_at) VALUES (" +
            id + ", " + (run == 3 ? "2" : "1") + ", 1, 'completed', " + id +
            "00000.0, 0.0, 9.0, 1.0, 1.0, 100, 0.0, 1.0, 1.0, 160, 2, 2, '', '', '2024-05-01 10:00:00');"
            "INSERT INTO polar_points(run_id, sequence, request_alpha, converged, alpha, cl, cd, cm) VALUES (" +
            id + ", 0, 0.0, 1, 0.0, 0.1, 0.01, 0.0), (" + id + ", 1, 1.0, 1, 1.0, 0.2, 0.01, 0.0);");
    }
    sqlite::Connection(flights)
        .exec(
            "CREATE TABLE flights(id INTEGER PRIMARY KEY, attempt_name TEXT);"
            "CREATE TABLE flight_samples(id INTEGER PRIMARY KEY, flight_id INTEGER, sequence INTEGER);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12) "
            "INSERT INTO flights SELECT i, 'f' || i FROM n;"
            "INSERT INTO flight_samples(flight_id, sequence) SELECT id, 0 FROM flights;"
            "INSERT INTO flight_samples(flight_id, sequence) SELECT id, 1 FROM flights;");
}

// A connection of another window that does not wait for a lock: a write
// while the export holds one fails at once instead of after the time-out.
sqlite::Connection impatient(const Path& path) {
    sqlite::Connection conn(path);
    conn.exec("PRAGMA busy_timeout = 0");
    return conn;
}

}  // namespace

// While the export writes its records, another connection stores a setting,
// removes a run not yet written and adds a flight: each write goes through,
// the removed run is left out of the archive (not written without its
// points), and the archive reads back with the counts its manifest gives.
TEST(ArchiveExportSharing, OtherConnectionsWriteWhileTheExportRuns) {
    halvane::testing::TempDir dir;
    const Path db = dir / "catalogue.db", flights = dir / "gliderSIM.db", out = dir / "data.b2c";
    make_stores(db, flights);
    OtherStores stores;
    stores.flights = {{"glider", flights}};

    int runs_reported = 0;
    bool wrote_catalogue = false, wrote_flights = false;
    auto progress = [&](long long, long long, const std::string& text) {
        if (text.starts_with("解析") && ++runs_reported == 1) {
            // The record of run 1 is written; run 2's is still to come.
            sqlite::Connection other = impatient(db);
            EXPECT_NO_THROW(other.exec("INSERT INTO app_settings(key, value) VALUES ('during', 'export')"));
            EXPECT_NO_THROW(other.exec("DELETE FROM analysis_runs WHERE id=2"));
            wrote_catalogue = true;
        }
        if (text.starts_with("飛行記録")) {
            sqlite::Connection other = impatient(flights);
            EXPECT_NO_THROW(other.exec("INSERT INTO flights VALUES (13, 'landed meanwhile')"));
            wrote_flights = true;
        }
    };
    data_archive::ExportResult result;
    ASSERT_NO_THROW(result = export_archive(ExportRequest{db, out, true, true, {"analyses", "flights"}}, stores,
                                            progress, {}));
    ASSERT_TRUE(wrote_catalogue);
    ASSERT_TRUE(wrote_flights);
    EXPECT_EQ(result.counts.of("runs"), 2);
    EXPECT_EQ(result.counts.of("points"), 4);
    EXPECT_EQ(result.counts.of("flights"), 12);

    zip_file::ZipReader zip(out);
    const std::vector<std::string> runs = lines_of(zip.read_all(ANALYSES, 1 << 20));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NE(runs[0].find("\"airfoil\":\"a.dat\""), std::string::npos) << runs[0];
    EXPECT_NE(runs[1].find("\"airfoil\":\"b.dat\""), std::string::npos) << runs[1];
    EXPECT_EQ(lines_of(zip.read_all(FLIGHTS, 1 << 20)).size(), 12u);

    sqlite::Connection check(db);
    auto setting = check.prepare("SELECT value FROM app_settings WHERE key='during'");
    ASSERT_TRUE(setting.step());
    EXPECT_EQ(setting.get_text(0), "export");

    // The archive imports whole into a new catalogue.
    const Path copy = dir / "copy.db";
    const data_archive::ImportResult imported = import_archive(copy, out, OtherStores{});
    EXPECT_EQ(imported.counts.of("runs_added"), 2);
    EXPECT_EQ(imported.counts.of("points"), 4);
}

// A flight removed while the export runs, before its line is made, is left
// out instead of being written without its samples.
TEST(ArchiveExportSharing, AFlightRemovedMeanwhileIsLeftOut) {
    halvane::testing::TempDir dir;
    const Path db = dir / "catalogue.db", flights = dir / "gliderSIM.db", out = dir / "data.b2c";
    make_stores(db, flights);
    OtherStores stores;
    stores.flights = {{"glider", flights}};
    bool removed = false;
    // Reported once the tenth flight's line is made: the twelfth goes.
    auto progress = [&](long long, long long, const std::string& text) {
        if (!text.starts_with("飛行記録") || removed) return;
        sqlite::Connection other = impatient(flights);
        EXPECT_NO_THROW(other.exec("DELETE FROM flight_samples WHERE flight_id=12; DELETE FROM flights WHERE id=12"));
        removed = true;
    };
    const data_archive::ExportResult result =
        export_archive(ExportRequest{db, out, true, true, {"flights"}}, stores, progress, {});
    ASSERT_TRUE(removed);
    EXPECT_EQ(result.counts.of("flights"), 11);
    EXPECT_EQ(result.counts.of("flight_samples"), 22);
    zip_file::ZipReader zip(out);
    const std::vector<std::string> lines = lines_of(zip.read_all(FLIGHTS, 1 << 20));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_NE(lines.back().find("\"f11\""), std::string::npos) << lines.back();
}

// While a ZIP is written, the only file beside it is its own path (which may
// hold what a killed writer left); a second writer of that path is refused
// while the first lives, and the first completes untouched by it.
TEST(ZipWriterFile, WritesAtItsOwnPathAndRefusesASecondWriter) {
    halvane::testing::TempDir dir;
    const Path path = dir / "a.zip";
    std::ofstream(path, std::ios::binary) << "left by a killed writer";
    std::vector<std::string> seen;
    bool second_refused = false;
    std::string refusal;
    {
        zip_file::ZipWriter zip(path);
        zip.add_stream("m.txt", [&, n = 0](std::string& out) mutable {
            if (n == 0) {
                seen = folder_listing(dir.path());
                try {
                    zip_file::ZipWriter second(path);
                } catch (const Error& e) {
                    refusal = e.what();
                    second_refused = refusal.find(path.string()) != std::string::npos;
                }
            }
            out += "line " + std::to_string(n) + "\n";
            return ++n < 3;
        });
        zip.close();
    }
    EXPECT_EQ(seen, std::vector<std::string>{"a.zip"});
    EXPECT_TRUE(second_refused) << refusal;
    set_current_language("en");
    const std::string shown = tr(refusal);
    set_current_language("ja");
    EXPECT_FALSE(contains_japanese(shown)) << shown;
    EXPECT_EQ(folder_listing(dir.path()), std::vector<std::string>{"a.zip"});
    zip_file::ZipReader reader(path);
    EXPECT_EQ(reader.read_all("m.txt", 1024), "line 0\nline 1\nline 2\n");

    // An unclosed writer leaves nothing at its path.
    std::filesystem::remove(path);
    {
        zip_file::ZipWriter zip(path);
        zip.add_bytes("x", "y");
    }
    EXPECT_TRUE(folder_listing(dir.path()).empty());
}

// An export killed midway leaves only the file it was writing, which the next
// export to that destination takes over: afterwards only the archive stands.
TEST(ArchiveExportSharingDeathTest, AKilledExportLeavesNothingTheNextDoesNotTakeOver) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process runs this test again from its start: it finds the
    // folder made here through the environment.
    constexpr const char* FOLDER = "HALVANE_TEST_KILLED_EXPORT_FOLDER";
    std::optional<halvane::testing::TempDir> own;
    std::optional<halvane::testing::ScopedEnv> named;
    Path folder;
    if (const char* given = std::getenv(FOLDER); given != nullptr) {
        folder = given;
    } else {
        own.emplace();
        folder = own->path();
        named.emplace(FOLDER, folder.string());
        make_stores(folder / "catalogue.db", folder / "gliderSIM.db");
        std::filesystem::create_directory(folder / "out");
    }
    const Path db = folder / "catalogue.db", out = folder / "out" / "data.b2c";
    auto run = [&](const data_archive::Progress& progress) {
        return export_archive(ExportRequest{db, out, true, true, {"analyses"}}, OtherStores{}, progress, {});
    };
    EXPECT_EXIT(run([](long long, long long, const std::string& text) {
                    if (text.starts_with("解析")) std::raise(SIGKILL);
                }),
                ::testing::KilledBySignal(SIGKILL), "");
    const std::vector<std::string> left = folder_listing(folder / "out");
    EXPECT_LE(left.size(), 1u) << ::testing::PrintToString(left);

    const data_archive::ExportResult result = run({});
    EXPECT_EQ(result.counts.of("runs"), 3);
    EXPECT_EQ(folder_listing(folder / "out"), std::vector<std::string>{"data.b2c"});
    EXPECT_EQ(zip_file::ZipReader(out).names().size(), 3u);
}
