// The merge-import: a round trip through an archive, a second import that
// adds nothing, the sameness and naming rules, and imports that fail or are
// cancelled midway.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "airfoil/archive_import.h"
#include "airfoil/database.h"
#include "airfoil/zip_file.h"
#include "common/language.h"
#include "common/number_text.h"
#include "archive_test_catalogue.h"
#include "support/damaged_copies.h"
#include "support/killed_writer.h"
#include "support/sqlite_by_hand.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::analysis_archive;
using data_archive::ExportRequest;
using halvane::testing::archive_members;
using halvane::testing::error_message;
using halvane::testing::write_archive_members;

namespace {

const std::set<std::string> ALL = {"analyses", "aircraft", "propellers", "flights", "autocalc"};

// One installation: a catalogue and the other stores, made on first use.
struct Installation {
    explicit Installation(Path folder) : dir(std::move(folder)) {
        std::filesystem::create_directories(dir);
        stores.aircraft = {{"glider", dir / "glider.db"}, {"hpa", dir / "hpa.db"}};
        stores.propeller = dir / "propeller.db";
        stores.flights = {{"glider", dir / "gliderSIM.db"}, {"hpa", dir / "hpaSIM.db"}};
        auto make = [](const Path& path, const char* schema) {
            sqlite::Connection(path).exec(schema);
            return path;
        };
        stores.make_aircraft = [make](const std::string&, const Path& file) {
            make(file, "CREATE TABLE IF NOT EXISTS aircraft(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,"
                       " span REAL, spec_json TEXT, created_at TEXT)");
        };
        stores.make_propeller = [make](const Path& file) {
            make(file, "CREATE TABLE IF NOT EXISTS propeller(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, blades INTEGER)");
        };
        stores.make_flights = [make](const std::string&, const Path& file) {
            make(file, "CREATE TABLE IF NOT EXISTS flights(id INTEGER PRIMARY KEY AUTOINCREMENT, attempt_name TEXT,"
                       " created_at TEXT, distance_m REAL NOT NULL, sample_rate_hz REAL DEFAULT 0,"
                       " sample_count INTEGER DEFAULT 0);"
                       "CREATE TABLE IF NOT EXISTS flight_samples(id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " flight_id INTEGER NOT NULL, sequence INTEGER NOT NULL, time_s REAL, UNIQUE(flight_id, sequence))");
        };
        stores.make_autocalc = [make](const Path& file) {
            make(file, "PRAGMA journal_mode = WAL;"
                       "CREATE TABLE IF NOT EXISTS autocalc_runs(id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " created_at TEXT NOT NULL, label TEXT NOT NULL DEFAULT '', distance_m REAL NOT NULL,"
                       " duration_s REAL NOT NULL, notes TEXT NOT NULL DEFAULT '');"
                       "CREATE TABLE IF NOT EXISTS autocalc_sections(id INTEGER PRIMARY KEY AUTOINCREMENT, run_id INTEGER"
                       " NOT NULL REFERENCES autocalc_runs(id) ON DELETE CASCADE, panel INTEGER NOT NULL, chord_m REAL);"
                       "CREATE TABLE IF NOT EXISTS autocalc_track(id INTEGER PRIMARY KEY AUTOINCREMENT, run_id INTEGER"
                       " NOT NULL REFERENCES autocalc_runs(id) ON DELETE CASCADE, sequence INTEGER NOT NULL, x_m REAL)");
        };
        // The openers lay a store out at its own file.
        stores.open_aircraft = [this](const std::string& kind) {
            stores.make_aircraft(kind, dir / (kind + ".db"));
            return dir / (kind + ".db");
        };
        stores.open_propeller = [this] {
            stores.make_propeller(stores.propeller);
            return stores.propeller;
        };
        stores.open_flights = [this](const std::string& kind) {
            stores.make_flights(kind, dir / (kind + "SIM.db"));
            return dir / (kind + "SIM.db");
        };
        stores.autocalc = dir / "autocalc.db";
        stores.open_autocalc = [this] {
            stores.make_autocalc(stores.autocalc);
            return stores.autocalc;
        };
        database::initialize(db());
    }
    Path db() const { return dir / "catalogue.db"; }

    // Every table of each store as text, rows in id order, by file name.
    std::vector<std::pair<std::string, std::string>> dumps() const {
        std::vector<std::pair<std::string, std::string>> out;
        std::vector<Path> files = {db(), stores.propeller, stores.autocalc};
        for (const auto& [k, p] : stores.aircraft) files.push_back(p);
        for (const auto& [k, p] : stores.flights) files.push_back(p);
        for (const Path& f : files) {
            std::error_code unreadable;  // a link that loops is no store to dump
            if (!std::filesystem::exists(f, unreadable)) continue;
            std::string text;
            sqlite::Connection conn(f);
            for (const sqlite::Row& t : sqlite::all_rows(conn, "SELECT name FROM sqlite_master WHERE type='table' "
                                                                "AND name NOT LIKE 'sqlite_%' ORDER BY name")) {
                text += f.filename().string() + "/" + t.text("name") + "\n";
                for (const sqlite::Row& r : sqlite::all_rows(conn, "SELECT * FROM \"" + t.text("name") + "\" ORDER BY rowid"))
                    text += dump_json(row_json(r), JsonStyle::compact()) + "\n";
            }
            out.emplace_back(f.filename().string(), text);
        }
        return out;
    }
    // Every store as one text.
    std::string dump() const {
        std::string out;
        for (const auto& [file, text] : dumps()) out += text;
        return out;
    }
    // Makes every store, empty.
    void open_all() const {
        for (const auto& [kind, path] : stores.aircraft) stores.open_aircraft(kind);
        stores.open_propeller();
        for (const auto& [kind, path] : stores.flights) stores.open_flights(kind);
        stores.open_autocalc();
    }

    data_archive::ExportResult save(const Path& out) const {
        return export_archive(ExportRequest{db(), out, true, false, ALL}, stores);
    }
    data_archive::ImportResult load(const Path& in, const data_archive::IsCancelled& cancelled = {}) const {
        return import_archive(db(), in, stores, {}, cancelled);
    }

    Path dir;
    OtherStores stores;
};

// A source installation with one of everything, and a few awkward values.
void fill(const Installation& a) {
    sqlite::Connection(a.db()).exec(
        "INSERT INTO airfoils(id, name, filename, source, point_count, raw_text, imported_at) VALUES "
        "(1, '翼A', 'a.dat', 'own', 2, '翼A\n1 0\n0 0', '2024-01-01 00:00:00'), (2, 'B', 'B.dat', 'own', 0, '', '2024-01-02 00:00:00');"
        "INSERT INTO coordinates VALUES (1, 0, 1.0, 0.0), (1, 1, 0.0, 0.0);"
        "INSERT INTO solvers VALUES (1, 'XFOIL', '6.99', NULL);"
        "INSERT INTO analysis_runs(id, airfoil_id, solver_id, status, reynolds, mach, ncrit, xtr_top, xtr_bot, "
        "iter_limit, alpha_start, alpha_end, alpha_step, panel_count, converged_count, requested_count, log, "
        "error_message, created_at) VALUES (1, 1, 1, 'completed', 200000.0, 0.0, 9.0, 1.0, 1.0, 100, -5.0, 15.0, "
        "0.5, 160, 1, 1, '', '', '2024-05-01 10:00:00'), (2, 2, 1, 'completed', '3e5', 0.0, 9.0, 1.0, 1.0, 100, "
        "-0.0, 1.0, 0.5, 160, 0, 1, 'log', '', '2024-05-02 10:00:00');"
        "INSERT INTO polar_points(run_id, sequence, request_alpha, converged, alpha, cl, cd, cp_json) VALUES "
        "(1, 0, 1.0, 1, 1.0, 0.5, 0.01, '[[1.0, 0.0, NaN]]'), (1, 1, 2.0, 0, NULL, NULL, NULL, NULL);");
    sqlite::Connection(a.stores.open_aircraft("glider"))
        .exec("INSERT INTO aircraft(name, span, spec_json, created_at) VALUES ('機', 10.5, '{\"a\": 1, \"b\": null}', 't1'),"
              " ('X', 3.0, NULL, 't2')");
    sqlite::Connection(a.stores.open_propeller()).exec("INSERT INTO propeller(name, blades) VALUES ('P', 2)");
    sqlite::Connection(a.stores.open_flights("glider"))
        .exec("INSERT INTO flights(attempt_name, created_at, distance_m, sample_rate_hz, sample_count) VALUES "
              "('f', 't', 12.5, 60.0, 2), ('empty', 't', 1.0, 0, 0);"
              "INSERT INTO flight_samples(flight_id, sequence, time_s) VALUES (1, 0, 0.0), (1, 1, 0.5)");
    // The second run has no children; ids start past the target's.
    sqlite::Connection(a.stores.open_autocalc())
        .exec("INSERT INTO autocalc_runs(id, created_at, label, distance_m, duration_s) VALUES"
              " (5, 't1', 'best', 120.5, 9.5), (6, 't1', '', 80.0, 7.0);"
              "INSERT INTO autocalc_sections(run_id, panel, chord_m) VALUES (5, 0, 1.2), (5, 1, 0.8);"
              "INSERT INTO autocalc_track(run_id, sequence, x_m) VALUES (5, 0, 0.0), (5, 1, 4.5), (5, 2, 9.0)");
}

// A member's lines with the given ids taken out of every object.
std::string without_ids(const std::string& member) {
    std::string out;
    std::function<void(Json&)> strip = [&](Json& j) {
        if (j.is_object()) {
            for (const char* key : {"id", "flight_id", "run_id"}) j.erase(key);
            for (auto& [k, v] : j.items()) strip(v);
        } else if (j.is_array()) {
            for (Json& v : j) strip(v);
        }
    };
    std::istringstream in(member);
    for (std::string line; std::getline(in, line);) {
        Json j = parse_json(line);
        strip(j);
        out += dump_json(j, JsonStyle::compact()) + "\n";
    }
    return out;
}

// A member's text with its first line changed by `edit`.
std::string first_line_changed(const std::string& text, const std::function<void(Json&)>& edit) {
    const size_t end = text.find('\n');
    Json line = parse_json(text.substr(0, end));
    edit(line);
    return dump_json(line, JsonStyle::compact()) + text.substr(end);
}

// The place of a column in a run's points.
size_t point_column(const std::string& name) {
    return static_cast<size_t>(std::find(POINT_COLUMNS.begin(), POINT_COLUMNS.end(), name) - POINT_COLUMNS.begin());
}

class ArchiveImport : public ::testing::Test {
protected:
    halvane::testing::TempDir dir;
    Installation source{dir / "source"};
    Installation target{dir / "target"};
};

}  // namespace

TEST_F(ArchiveImport, RoundTripAndASecondImportAddsNothing) {
    fill(source);
    const Path first = dir / "first.b2c", second = dir / "second.b2c";
    source.save(first);
    const data_archive::ImportResult r = target.load(first);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.counts, (data_archive::Counts{{"airfoils_added", 2}, {"airfoils_skipped", 0}, {"runs_added", 2},
                                               {"runs_skipped", 0}, {"points", 2}, {"aircraft_added", 2},
                                               {"aircraft_skipped", 0}, {"propellers_added", 1},
                                               {"propellers_skipped", 0}, {"flights_added", 2},
                                               {"flights_skipped", 0}, {"flight_samples_added", 2},
                                               {"autocalc_added", 2}, {"autocalc_skipped", 0}}));
    EXPECT_FALSE(std::filesystem::exists(target.dir / "hpa.db")) << "no store for a kind the archive lacks";
    target.save(second);
    const auto a = archive_members(first), b = archive_members(second);
    EXPECT_EQ(a.at(AIRFOILS), b.at(AIRFOILS));
    EXPECT_EQ(a.at(ANALYSES), b.at(ANALYSES));
    for (const char* m : {AIRCRAFT, PROPELLERS, FLIGHTS, AUTOCALC}) EXPECT_EQ(without_ids(a.at(m)), without_ids(b.at(m))) << m;

    const std::string before = target.dump();
    const data_archive::ImportResult again = target.load(first);
    EXPECT_EQ(target.dump(), before);
    EXPECT_EQ(again.counts.of("airfoils_skipped"), 2);
    EXPECT_EQ(again.counts.of("runs_skipped"), 2);
    EXPECT_EQ(again.counts.of("aircraft_skipped"), 2);
    EXPECT_EQ(again.counts.of("flights_skipped"), 2);
    EXPECT_EQ(again.counts.of("flight_samples_added"), 0);
    EXPECT_EQ(again.counts.of("autocalc_skipped"), 2);
    EXPECT_TRUE(again.renamed.empty());
    // The same archive into the source: everything is already there.
    const std::string source_before = source.dump();
    source.load(first);
    EXPECT_EQ(source.dump(), source_before);
}

TEST(RowMergeRules, SamenessOfValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::tuple<Json, Json, bool>> cases = {
        {2, 2.0, true},          {true, 1, true},          {"5", 5, false},        {nullptr, nullptr, true},
        {nullptr, 0, false},     {nan, nan, false},        {"a", "a", true},       {"a", "A", false},
        {R"({"a": 1, "b": 2})", R"({"b":2,"a":1.0})", true},
        {R"({"a": 1, "n": null})", R"({"a": 1, "extra": 3})", true},
        {R"({"a": 1, "c": 2})", R"({"a": 1})", false},
        {R"({"a": {"x": 1}})", R"({"a": {"x": 1, "y": 2}})", false},
        {"[1]", "[1 ]", false},  {" {}", "{}", false},     {"{bad", "{bad", true}, {"{bad", "{bad2", false},
    };
    for (const auto& [a, b, same] : cases) EXPECT_EQ(same_value(a, b), same) << a.dump() << " / " << b.dump();
    const std::set<std::string> skip = {"id", "name"};
    EXPECT_TRUE(same_row(Json{{"id", 9}, {"name", "n"}, {"span", 1}}, Json{{"id", 1}, {"name", "m"}, {"span", 1.0}}, skip));
    EXPECT_TRUE(same_row(Json{{"span", nullptr}, {"new", 3}}, Json{{"span", 2}}, skip)) << "null and unknown columns";
    EXPECT_FALSE(same_row(Json{{"span", 2}}, Json{{"span", nullptr}}, skip));
}

TEST(RowMergeRules, UniqueNames) {
    const std::set<std::string> taken = {"a", "a (取り込み)", "無題"};
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"b", "b"}, {"  b\u3000", "b"}, {"A", "A (取り込み 2)"}, {"", "無題 (取り込み)"}, {"a (取り込み 2)", "a (取り込み 2)"}};
    for (const auto& [name, expected] : cases) EXPECT_EQ(unique_name(name, taken), expected) << name;
}

TEST_F(ArchiveImport, ANameInUseGetsTheImportSuffix) {
    fill(source);
    const Path archive = dir / "a.b2c";
    source.save(archive);
    // The target holds another aircraft named like the archive's.
    sqlite::Connection(target.stores.open_aircraft("glider"))
        .exec("INSERT INTO aircraft(name, span) VALUES ('機', 99.0)");
    const data_archive::ImportResult r = target.load(archive);
    EXPECT_EQ(r.renamed, std::vector<std::string>{"機体 「機」→「機 (取り込み)」"});
    EXPECT_EQ(r.counts.of("aircraft_added"), 2);
}

// A file name in use by another geometry: the archive's airfoil is stored
// under the import name with its runs, once; the same geometry under another
// raw text is the stored airfoil.
TEST_F(ArchiveImport, AFileNameInUseByOtherGeometryGetsTheImportSuffix) {
    fill(source);
    const Path archive = dir / "a.b2c";
    source.save(archive);
    sqlite::Connection(target.db()).exec(
        "INSERT INTO airfoils(id, name, filename, point_count, raw_text) VALUES (7, 'other', 'a.dat', 2, 'other'),"
        " (8, 'B', 'b.dat', 0, 'another text');"
        "INSERT INTO coordinates VALUES (7, 0, 1.0, 0.0), (7, 1, 0.0, 0.5)");
    const data_archive::ImportResult r = target.load(archive);
    EXPECT_EQ(r.renamed, std::vector<std::string>{"翼型 「a.dat」→「a.dat (取り込み)」"});
    EXPECT_EQ(r.counts.of("airfoils_added"), 1);
    EXPECT_EQ(r.counts.of("airfoils_skipped"), 1) << "B.dat has the stored coordinates (none)";
    EXPECT_EQ(r.counts.of("runs_added"), 2);
    sqlite::Connection conn(target.db());
    const auto runs = sqlite::all_rows(conn,
        "SELECT a.filename, a.raw_text, (SELECT COUNT(*) FROM coordinates c WHERE c.airfoil_id=a.id) AS n "
        "FROM analysis_runs r JOIN airfoils a ON a.id=r.airfoil_id ORDER BY r.id");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text("filename"), "a.dat (取り込み)");
    EXPECT_EQ(runs[0].text("raw_text"), "翼A\n1 0\n0 0");
    EXPECT_EQ(runs[0].integer("n"), 2);
    EXPECT_EQ(runs[1].text("filename"), "b.dat");

    const std::string before = target.dump();
    const data_archive::ImportResult again = target.load(archive);
    EXPECT_EQ(target.dump(), before);
    EXPECT_TRUE(again.renamed.empty());
    EXPECT_EQ(again.counts.of("runs_skipped"), 2);
}

// A failure anywhere, also after records were written, leaves every store
// as it was; a cancel keeps whole records and a later import completes them.
// The aircraft rows are all held until they are merged. Rows of empty
// objects deflate about a thousandfold and take some 27 times their text in
// memory: 1,700 rows of 3 kB each (5 MB inflated, a few kilobytes in the
// file) would hold more than HELD_RECORDS_CAP. They are refused as they are
// read, and no store changes.
TEST_F(ArchiveImport, AircraftRowsBeyondTheMemoryOfHeldRecordsAreRefused) {
    fill(source);
    const Path good = dir / "good.b2c";
    source.save(good);
    auto members = archive_members(good);
    std::string pad = "[";
    for (int i = 0; i < 1000; ++i) pad += "{},";
    pad += "{}]";
    std::string& rows = members[AIRCRAFT];
    for (int i = 0; i < 1700; ++i) rows += "{\"kind\":\"glider\",\"row\":{\"name\":\"w\",\"pad\":" + pad + "}}\n";
    const Path bad = dir / "bad.b2c";
    write_archive_members(bad, members);
    target.open_all();
    const std::string before = target.dump();
    EXPECT_EQ(error_message<data_archive::ArchiveError>([&] { target.load(bad); }),
              "データ書庫として読めません: aircraft.jsonl の記録が多すぎます（メモリ上で 128 MiB を超えます）（ファイル: " +
                  bad.string() + "）");
    EXPECT_EQ(target.dump(), before);
}

TEST_F(ArchiveImport, AllOrNothingAndCancel) {
    fill(source);
    const Path good = dir / "good.b2c";
    source.save(good);
    auto m = archive_members(good);
    std::vector<std::pair<const char*, std::string>> damage = {
        {FLIGHTS, m.at(FLIGHTS) + "{\"kind\":\"glider\",\"row\":{\"attempt_name\":\"g\",\"distance_m\":NaN}}\n"},
        {ANALYSES, m.at(ANALYSES) + "{broken\n"},
        {AIRFOILS, m.at(AIRFOILS) + "{\"filename\":\"c.dat\",\"coordinates\":[[\"a\",\"b\"]]}\n"},
        {AIRCRAFT, m.at(AIRCRAFT) + "[1]\n"},
        {AUTOCALC, m.at(AUTOCALC) + "{\"run\":{\"created_at\":\"t9\",\"distance_m\":1.0}}\n"},
        {ANALYSES, m.at(ANALYSES) + "{\"airfoil\":\"a.dat\",\"solver\":{\"name\":\"X\",\"version\":\"1\"},\"run\":{\"reynolds\":1},"
                                  "\"points\":[[1180591620717411303424]]}\n"},
    };
    // Past the reader's first batches (4,096 lines each), after thousands of
    // records merged: the same, and the error names the line.
    std::string many;
    Json flight = parse_json(m.at(FLIGHTS).substr(0, m.at(FLIGHTS).find('\n')));
    ASSERT_TRUE(flight.contains("row")) << m.at(FLIGHTS);
    for (int i = 0; i < 5000; ++i) {
        flight["row"]["attempt_name"] = "late " + std::to_string(i);
        many += dump_json(flight, JsonStyle::compact()) + "\n";
    }
    damage.emplace_back(FLIGHTS, many + "{broken\n");
    // An installation has its stores.
    target.stores.open_aircraft("glider");
    target.stores.open_propeller();
    for (const char* kind : {"glider", "hpa"}) target.stores.open_flights(kind);
    target.stores.open_autocalc();
    for (const auto& [member, bytes] : damage) {
        auto changed = m;
        changed[member] = bytes;
        const Path bad = dir / "bad.b2c";
        write_archive_members(bad, changed);
        const std::string before = target.dump();
        if (bytes.starts_with(many)) {
            EXPECT_THAT(error_message<ArchiveError>([&] { target.load(bad); }),
                        ::testing::HasSubstr(std::string(FLIGHTS) + " の 5001 行目"));
        } else {
            EXPECT_ANY_THROW(target.load(bad)) << member;
        }
        EXPECT_EQ(target.dump(), before) << member;
    }

    // The cancel is asked before every line and block: a stop asked once a
    // progress text of `prefix` was heard takes effect at the next record.
    auto stop_after = [&](const Installation& where, const std::string& prefix) {
        bool stop = false;
        return import_archive(
            where.db(), good, where.stores,
            [&](long long, long long, const std::string& text) { stop = stop || text.starts_with(prefix); },
            [&] { return stop; });
    };
    const data_archive::ImportResult stopped = stop_after(target, "解析 ");
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(stopped.counts.of("airfoils_added"), 2);
    EXPECT_EQ(stopped.counts.of("runs_added"), 1);
    target.load(good);
    Installation clean(dir / "clean");
    // A stop inside the automatic-calculation merge keeps the other stores'
    // records and nothing of that merge.
    const data_archive::ImportResult late = stop_after(clean, "自動計算 ");
    EXPECT_TRUE(late.cancelled);
    EXPECT_EQ(late.counts.of("flights_added"), 2);
    EXPECT_EQ(late.counts.of("autocalc_added"), 0);
    sqlite::Connection autocalc(clean.stores.autocalc);
    EXPECT_EQ(sqlite::all_rows(autocalc, "SELECT id FROM autocalc_runs").size(), 0u);
    clean.load(good);
    // The archive holds no flight of the second kind: the import made no
    // store for it, where the target had one from the start.
    EXPECT_FALSE(std::filesystem::exists(clean.dir / "hpaSIM.db"));
    clean.stores.open_flights("hpa");
    EXPECT_EQ(target.dump(), clean.dump());
}

// Every imported value is checked for its column before it is stored: a
// number where the column takes numbers, finite, and lengths and counts
// within their bounds. A refused value names its field and the import
// stores nothing.
TEST_F(ArchiveImport, ValuesThatTheirColumnsCannotTakeAreRefusedWithTheFieldsName) {
    fill(source);
    const Path good = dir / "good.b2c";
    source.save(good);
    const auto m = archive_members(good);
    // The target holds the archive's rows already, so that each hostile row
    // is new to it.
    target.open_all();
    sqlite::Connection(target.dir / "glider.db").exec("ALTER TABLE aircraft ADD COLUMN span_m REAL");
    target.load(good);
    auto aircraft_line = [](const std::string& span) {
        return "{\"kind\":\"glider\",\"row\":{\"name\":\"w\",\"span_m\":" + span + "}}\n";
    };
    auto run_line = [](const std::string& reynolds) {
        return "{\"airfoil\":\"a.dat\",\"solver\":{\"name\":\"X\",\"version\":\"1\"},\"run\":{\"reynolds\":" +
               reynolds + "},\"points\":[]}\n";
    };
    const std::vector<std::tuple<const char*, std::string, const char*>> cases = {
        {AIRCRAFT, aircraft_line("Infinity"), "span_m"}, {AIRCRAFT, aircraft_line("1e308"), "span_m"},
        {AIRCRAFT, aircraft_line("-5"), "span_m"},       {AIRCRAFT, aircraft_line("0"), "span_m"},
        {AIRCRAFT, aircraft_line("NaN"), "span_m"},      {AIRCRAFT, aircraft_line("\"12\""), "span_m"},
        {ANALYSES, run_line("\"NaN\""), "reynolds"},    {ANALYSES, run_line("NaN"), "reynolds"},
        {ANALYSES, run_line("-1e5"), "reynolds"},
    };
    for (const auto& [member, line, field] : cases) {
        SCOPED_TRACE(line);
        auto changed = m;
        changed[member] += line;
        const Path bad = dir / "bad.b2c";
        write_archive_members(bad, changed);
        const std::string before = target.dump();
        EXPECT_THAT(error_message<data_archive::ArchiveError>([&] { target.load(bad); }), ::testing::HasSubstr(field));
        EXPECT_EQ(target.dump(), before);
    }
    // A column without an upper bound is told its lower one alone, not the
    // largest double.
    {
        auto changed = m;
        changed[ANALYSES] += run_line("-1e5");
        const Path bad = dir / "bad.b2c";
        write_archive_members(bad, changed);
        EXPECT_THAT(error_message<data_archive::ArchiveError>([&] { target.load(bad); }),
                    ::testing::HasSubstr("の値 -100000.0 は範囲外です（0.0 以上にしてください）"));
    }
    // The store's own check hears of every row to be added.
    Installation fresh(dir / "fresh");
    fresh.open_all();
    std::vector<std::string> checked;
    fresh.stores.check_aircraft = [&](const sqlite::Row& row) {
        checked.push_back(row.text("name"));
        if (row.text("name") == "X") throw InvalidValue("機体諸元の span_m の値が使えません");
    };
    const std::string before = fresh.dump();
    EXPECT_THAT(error_message<data_archive::ArchiveError>([&] { fresh.load(good); }), ::testing::HasSubstr("span_m"));
    EXPECT_EQ(fresh.dump(), before);
    EXPECT_EQ(checked, (std::vector<std::string>{"機", "X"}));

    // So does a row that matches one the store holds already: the archive
    // is refused all the same, not passed over as present.
    checked.clear();
    target.stores.check_aircraft = fresh.stores.check_aircraft;
    const std::string held = target.dump();
    EXPECT_THAT(error_message<data_archive::ArchiveError>([&] { target.load(good); }), ::testing::HasSubstr("span_m"));
    EXPECT_EQ(target.dump(), held);
    EXPECT_EQ(checked, (std::vector<std::string>{"機", "X"}));
}

// An import killed at seeded reports leaves each store as it was or as a
// clean import makes it; an import afterwards completes it to the clean one.
TEST_F(ArchiveImport, AKilledImportLeavesEachStoreBeforeOrAfter) {
    fill(source);
    const Path archive = dir / "a.b2c";
    source.save(archive);
    Installation clean(dir / "clean");
    clean.open_all();
    const auto empty = clean.dumps();
    int reports = 0;
    import_archive(clean.db(), archive, clean.stores, [&](long long, long long, const std::string&) { ++reports; });
    const auto full = clean.dumps();
    ASSERT_GT(reports, 5);

    std::mt19937 random(70);
    std::set<int> points = {1, reports};
    while (points.size() < 5) points.insert(std::uniform_int_distribution<int>(2, reports - 1)(random));
    for (const int k : points) {
        Installation target(dir / ("killed" + std::to_string(k)));
        target.open_all();
        ASSERT_EQ(target.dumps(), empty);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // The child runs the import alone and never returns to the tests.
            int heard = 0;
            try {
                import_archive(target.db(), archive, target.stores, [&](long long, long long, const std::string&) {
                    if (++heard == k) raise(SIGKILL);
                });
            } catch (...) {
                _exit(2);
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "report " << k << " status " << status;
        const auto left = target.dumps();
        ASSERT_EQ(left.size(), full.size());
        for (size_t i = 0; i < left.size(); ++i)
            EXPECT_TRUE(left[i].second == empty[i].second || left[i].second == full[i].second)
                << "killed at report " << k << ": " << left[i].first << "\n" << left[i].second;
        target.load(archive);
        EXPECT_EQ(target.dumps(), full) << "killed at report " << k;
    }
}

namespace {

// The hidden staging folders beside the stores, by name.
std::set<std::string> staging_folders(const Path& folder) {
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".") && name.find(".import-") != std::string::npos) out.insert(name);
    }
    return out;
}

// A staging folder as an import leaves it when it is killed midway: the
// lock file (its lock gone with the import), a half-written store and its
// journal.
void make_abandoned_staging(const Path& folder, const std::string& store) {
    std::filesystem::create_directories(folder);
    for (const std::string& name : {std::string("import.lock"), store, store + "-journal"})
        std::ofstream(folder / name) << "half";
}

}  // namespace

// While an import runs in another process, another import of the same
// stores keeps its staging folders; once it has been killed, the next import
// removes them, also where the stores exist by then.
TEST_F(ArchiveImport, AStagingFolderStaysWhileItsImportRunsAndGoesOnceItWasKilled) {
    fill(source);
    const Path archive = dir / "a.b2c";
    source.save(archive);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The child stops inside its import, its stores staged, until it is
        // killed (by the test, or as the test's process ends); it never
        // returns to the tests.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(ready[0]);
        try {
            import_archive(target.db(), archive, target.stores, [&](long long, long long, const std::string&) {
                const char staged = 1;
                if (::write(ready[1], &staged, 1) != 1) _exit(3);
                for (;;) ::pause();
            });
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    ::close(ready[1]);
    // The child, killed and reaped should a check below stop the test
    // first; only a child's own id is ever signalled.
    struct Reaped {
        pid_t pid;
        bool done = false;
        ~Reaped() {
            if (done || pid <= 0) return;
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    } reaped{child};
    char staged = 0;
    ASSERT_EQ(::read(ready[0], &staged, 1), 1) << "the import in the other process stopped before it staged";
    ::close(ready[0]);
    const std::set<std::string> running = staging_folders(target.dir);
    ASSERT_EQ(running.size(), 5u);  // the stores of each section of the archive
    for (const std::string& name : running) ASSERT_TRUE(std::filesystem::exists(target.dir / name / "import.lock"));

    // The stores are written by another catalogue's import meanwhile.
    Installation other(dir / "other");
    EXPECT_EQ(import_archive(other.db(), archive, target.stores).counts.of("flights_added"), 2);
    EXPECT_EQ(staging_folders(target.dir), running);

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    reaped.done = true;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    EXPECT_EQ(staging_folders(target.dir), running) << "the killed import cleans nothing itself";
    ASSERT_TRUE(std::filesystem::exists(target.dir / "gliderSIM.db"));

    import_archive(other.db(), archive, target.stores);
    EXPECT_EQ(staging_folders(target.dir), std::set<std::string>{});
}

// The same within one process: an import run while another one's stores
// are staged (here from its progress report) keeps that one's folders.
TEST_F(ArchiveImport, AnImportOfTheSameProcessKeepsTheStagingFoldersOfOneRunning) {
    fill(source);
    const Path archive = dir / "a.b2c";
    source.save(archive);
    Installation other(dir / "other");
    std::set<std::string> running, after;
    import_archive(target.db(), archive, target.stores, [&](long long, long long, const std::string&) {
        if (!running.empty()) return;
        running = staging_folders(target.dir);
        import_archive(other.db(), archive, target.stores);
        after = staging_folders(target.dir);
    });
    ASSERT_EQ(running.size(), 5u);
    EXPECT_EQ(after, running);
    EXPECT_EQ(staging_folders(target.dir), std::set<std::string>{});
}

// Of the folders beside a store, an import removes only the abandoned
// staging folders of the stores it may make: a folder of that very name
// holding an unlocked lock file and plain files, never through a link.
TEST_F(ArchiveImport, OnlyAbandonedStagingFoldersAreRemoved) {
    fill(source);
    const Path archive = dir / "a.b2c";
    source.save(archive);
    const Path outside = dir / "outside";
    make_abandoned_staging(outside, "gliderSIM.db");

    struct Case {
        std::string name;
        bool removed;
    };
    const std::vector<Case> cases = {
        {".gliderSIM.db.import-Ab12Z9", true},
        {".propeller.db.import-Qw3rty", true},
        {".gliderSIM.db.import-held01", false},   // its lock is held
        {".gliderSIM.db.import-noLock", false},   // no lock file: nothing tells its owner
        {".gliderSIM.db.import-subDir", false},   // holds a folder
        {".gliderSIM.db.import-lnkLck", false},   // its lock file is a link
        {".gliderSIM.db.import-link12", false},   // a link to a folder
        {".gliderSIM.db.import-file12", false},   // a file
        {".gliderSIM.db.import-abc12", false},    // five characters
        {".gliderSIM.db.import-abc1234", false},  // seven
        {".gliderSIM.db.import-abc_12", false},
        {"gliderSIM.db.import-abc123", false},
        {".gliderSIM.db.import-ABC123.old", false},
        {".notes.txt.import-abc123", false},  // no store's
    };
    for (const Case& c : cases) make_abandoned_staging(target.dir / c.name, "gliderSIM.db");
    std::filesystem::remove(target.dir / ".gliderSIM.db.import-noLock" / "import.lock");
    std::filesystem::create_directory(target.dir / ".gliderSIM.db.import-subDir" / "inner");
    std::filesystem::remove(target.dir / ".gliderSIM.db.import-lnkLck" / "import.lock");
    std::filesystem::create_symlink(outside / "import.lock", target.dir / ".gliderSIM.db.import-lnkLck" / "import.lock");
    std::filesystem::remove_all(target.dir / ".gliderSIM.db.import-link12");
    std::filesystem::create_directory_symlink(outside, target.dir / ".gliderSIM.db.import-link12");
    std::filesystem::remove_all(target.dir / ".gliderSIM.db.import-file12");
    std::ofstream(target.dir / ".gliderSIM.db.import-file12") << "user's";
    const int held = ::open((target.dir / ".gliderSIM.db.import-held01" / "import.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    target.load(archive);
    ::close(held);
    for (const Case& c : cases) {
        const Path folder = target.dir / c.name;
        if (c.removed) {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder))) << c.name;
        } else {
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(folder))) << c.name;
            const auto kind = std::filesystem::symlink_status(folder).type();
            if (kind == std::filesystem::file_type::directory) {
                EXPECT_TRUE(std::filesystem::exists(folder / "gliderSIM.db")) << c.name;
            } else if (kind == std::filesystem::file_type::regular) {
                EXPECT_EQ(halvane::testing::read_file(folder), "user's");
            }
        }
    }
    for (const char* name : {"import.lock", "gliderSIM.db", "gliderSIM.db-journal"})
        EXPECT_TRUE(std::filesystem::exists(outside / name)) << name;
}

// The automatic calculations commit in their own store before the catalogue
// does: when the catalogue's commit then fails (here another program reads
// the catalogue, so the write stays busy), the runs just committed go again
// and every store is as it was.
TEST_F(ArchiveImport, ACatalogueCommitThatFailsTakesBackTheCommittedCalculations) {
    fill(source);
    const Path archive = dir / "a.b2c";
    source.save(archive);
    target.open_all();
    const std::string before = target.dump();
    std::optional<sqlite::Connection> reader;
    auto hold_a_read = [&](long long, long long, const std::string& text) {
        if (reader || !text.starts_with("自動計算 ")) return;
        reader.emplace(target.db());
        reader->exec("BEGIN; SELECT count(*) FROM airfoils;");
    };
    EXPECT_THROW(import_archive(target.db(), archive, target.stores, hold_a_read), sqlite::DatabaseError);
    ASSERT_TRUE(reader.has_value()) << "the calculations were merged";
    reader->exec("ROLLBACK");
    reader.reset();
    EXPECT_EQ(target.dump(), before);
    EXPECT_EQ(target.load(archive).counts.of("autocalc_added"), 2) << "a later import adds them";
}

// One transaction over several files is atomic only without a write-ahead
// log: a catalogue or attached store in that mode is refused before any write.
TEST_F(ArchiveImport, AStoreKeepingAWriteAheadLogIsRefused) {
    fill(source);
    const Path archive = dir / "a.b2c";
    source.save(archive);
    Installation fresh(dir / "fresh");
    fresh.open_all();
    fresh.load(archive);
    for (const char* file : {"propeller.db", "gliderSIM.db", "catalogue.db"}) {
        Installation t(dir / (std::string("wal-") + file));
        t.open_all();
        sqlite::Connection(t.dir / file).exec("PRAGMA journal_mode = WAL");
        const std::string before = t.dump();
        EXPECT_THAT(error_message<ArchiveError>([&] { t.load(archive); }), ::testing::HasSubstr(file));
        EXPECT_EQ(t.dump(), before) << file;
        sqlite::Connection(t.dir / file).exec("PRAGMA journal_mode = DELETE");
        t.load(archive);
        EXPECT_EQ(t.dump(), fresh.dump()) << file;
    }
}

// A catalogue damaged after this process opened it (another program, the
// disk) is refused as damaged with its bytes as they were: the import relied
// on the first opening's check and wrote the archive into it.
TEST_F(ArchiveImport, ACatalogueDamagedSinceItWasOpenedIsNotWrittenInto) {
    fill(source);
    const Path archive = dir / "a.b2c";
    source.save(archive);
    Installation t(dir / "damaged");
    t.open_all();
    const Path file = t.db();
    const std::string sound = halvane::testing::read_file(file);
    for (const auto& copy : halvane::testing::damaged_copies(sound)) {
        if (!copy.must_be_refused) continue;
        SCOPED_TRACE(copy.label);
        halvane::testing::write_file(file, copy.bytes);  // the same file, damaged in place
        try {
            t.load(archive);
            ADD_FAILURE() << "written into a damaged catalogue";
        } catch (const sqlite::StoreDamaged& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(file.string()));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not told as damage: " << e.what();
        }
        EXPECT_TRUE(halvane::testing::read_file(file) == copy.bytes) << "the damaged catalogue was written";
    }
    halvane::testing::write_file(file, sound);
    EXPECT_EQ(t.load(archive).counts.of("airfoils_added"), 2) << "the catalogue made sound again takes the archive";
}

// Another instance of the program killed while it saved into the same
// catalogue leaves its journal beside the file: the import plays it back and
// merges the archive into the catalogue as it was before that save.
TEST_F(ArchiveImport, ACatalogueLeftByAWriterKilledMidSaveTakesTheArchive) {
    fill(source);
    const Path archive = dir / "a.b2c";
    source.save(archive);
    Installation t(dir / "shared");
    t.open_all();
    sqlite::Connection(t.db()).exec("INSERT INTO app_settings(key, value) VALUES ('kept', 'yes')");
    ASSERT_NO_FATAL_FAILURE(halvane::testing::kill_a_writer_mid_transaction(
        t.db(), "UPDATE app_settings SET value = 'lost';"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                "INSERT INTO app_settings(key, value) SELECT 'lost ' || i, hex(randomblob(800)) FROM n"));
    try {
        EXPECT_EQ(t.load(archive).counts.of("airfoils_added"), 2);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "refused: " << e.what();
    }
    sqlite::Connection conn(t.db());
    EXPECT_TRUE(sqlite::all_rows(conn, "SELECT 1 FROM app_settings WHERE key LIKE 'lost%' OR value = 'lost'").empty());
    EXPECT_EQ(sqlite::all_rows(conn, "SELECT value FROM app_settings WHERE key = 'kept'").front().text("value"), "yes");
    EXPECT_EQ(sqlite::all_rows(conn, "PRAGMA quick_check").front().text("quick_check"), "ok");
}

// A record the stores hold already is passed over only after every value of
// it has passed its column's checks, also the values nested in it (an
// airfoil's coordinates, a run's points, a flight's samples, a calculation's
// sections) and a run whose airfoil is nowhere.
TEST_F(ArchiveImport, ARefusedValueInsideAPresentRecordRefusesTheArchive) {
    fill(source);
    const Path good = dir / "good.b2c";
    source.save(good);
    const auto m = archive_members(good);
    target.open_all();
    target.load(good);
    // The member with its first line changed by `edit`.
    const size_t cl = point_column("cl");
    const std::vector<std::tuple<const char*, std::string, const char*>> cases = {
        {AIRFOILS, first_line_changed(m.at(AIRFOILS), [](Json& j) { j["coordinates"][1][0] = "far"; }), "座標"},
        {AIRFOILS, first_line_changed(m.at(AIRFOILS), [](Json& j) { j["point_count"] = -3; }), "point_count"},
        {ANALYSES, first_line_changed(m.at(ANALYSES), [&](Json& j) { j["points"][0][cl] = "high"; }), "cl"},
        {ANALYSES, m.at(ANALYSES) + "{\"airfoil\":\"nowhere.dat\",\"solver\":{\"name\":\"X\",\"version\":\"1\"},"
                                    "\"run\":{\"reynolds\":-1e5},\"points\":[]}\n", "reynolds"},
        {FLIGHTS, first_line_changed(m.at(FLIGHTS), [](Json& j) { j["samples"][0]["time_s"] = "late"; }), "time_s"},
        {AUTOCALC, first_line_changed(m.at(AUTOCALC), [](Json& j) { j["sections"][0]["chord_m"] = -1.0; }), "chord_m"},
    };
    for (const auto& [member, bytes, field] : cases) {
        SCOPED_TRACE(std::string(member) + ": " + field);
        auto changed = m;
        changed[member] = bytes;
        const Path bad = dir / "bad.b2c";
        write_archive_members(bad, changed);
        const std::string before = target.dump();
        EXPECT_THAT(error_message<data_archive::ArchiveError>([&] { target.load(bad); }), ::testing::HasSubstr(field));
        EXPECT_EQ(target.dump(), before);
    }
}

// A member that holds another member's lines (records that share no column
// with its table, or name no store kind) is refused, not imported as rows
// already there or as nothing.
TEST_F(ArchiveImport, AMemberHoldingAnotherMembersRecordsIsRefused) {
    fill(source);
    const Path good = dir / "good.b2c";
    source.save(good);
    const auto m = archive_members(good);
    target.open_all();
    const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
        {PROPELLERS, AIRFOILS, "表の欄がひとつもありません"},
        {AUTOCALC, PROPELLERS, "表の欄がひとつもありません"},
        {FLIGHTS, AUTOCALC, "kind がありません"},
        {AIRCRAFT, PROPELLERS, "kind がありません"}};
    for (const auto& [member, lines, reason] : cases) {
        SCOPED_TRACE(std::string(member) + " holding " + lines);
        auto changed = m;
        changed[member] = m.at(lines);
        const Path bad = dir / "bad.b2c";
        write_archive_members(bad, changed);
        const std::string before = target.dump();
        EXPECT_THAT(error_message<data_archive::ArchiveError>([&] { target.load(bad); }),
                    ::testing::HasSubstr(reason));
        EXPECT_EQ(target.dump(), before);
    }
}

// A flight names the airfoils it flew by their catalogue ids (in the
// aircraft and propeller it flew and in its list of sections): they follow
// those airfoils to their ids in another catalogue, as an aircraft row's do.
TEST_F(ArchiveImport, AFlightsAirfoilIdsFollowTheirAirfoilsIntoAnotherCatalogue) {
    fill(source);
    for (const Installation* installation : {&source, &target}) {
        sqlite::Connection(installation->stores.open_flights("glider"))
            .exec("ALTER TABLE flights ADD COLUMN aircraft_json TEXT; ALTER TABLE flights ADD COLUMN propeller_json TEXT;"
                  "ALTER TABLE flights ADD COLUMN airfoils_json TEXT");
    }
    sqlite::Connection(source.stores.open_flights("glider"))
        .exec(R"(UPDATE flights SET aircraft_json = '{"label": "機", "wing_airfoil_id": 1, "tail_airfoil_id": 0,)"
              R"( "planform_json": "[[0, 1.0, 1], [1, 0.5, 0]]"}', propeller_json = '{"airfoil_id": 1,)"
              R"( "blade_json": "[[0.1, 0.02, 10.0, 1]]"}', airfoils_json = '[{"role": "wing", "id": 1, "name": "翼A"}]')"
              R"( WHERE attempt_name = 'f')");
    // Another airfoil holds id 1 in the receiving catalogue.
    sqlite::Connection(target.db()).exec(
        "INSERT INTO airfoils(id, name, filename, source, point_count, raw_text, imported_at) VALUES "
        "(1, 'Other', 'other.dat', 'own', 2, 'Other\n1 0\n0 0.1', '2024-01-03 00:00:00')");
    const Path good = dir / "good.b2c";
    source.save(good);
    target.load(good);

    sqlite::Connection catalogue(target.db());
    const int64_t here = sqlite::all_rows(catalogue, "SELECT id FROM airfoils WHERE filename = 'a.dat'").at(0).integer("id").value();
    ASSERT_NE(here, 1);
    sqlite::Connection flights(target.stores.open_flights("glider"));
    const sqlite::Row row = sqlite::all_rows(flights, "SELECT * FROM flights WHERE attempt_name = 'f'").at(0);
    const Json aircraft = parse_json(row.text("aircraft_json"));
    EXPECT_EQ(aircraft["wing_airfoil_id"], here);
    EXPECT_EQ(aircraft["tail_airfoil_id"], 0);
    EXPECT_EQ(parse_json(aircraft["planform_json"].get<std::string>())[0][2], here);
    const Json propeller = parse_json(row.text("propeller_json"));
    EXPECT_EQ(propeller["airfoil_id"], here);
    EXPECT_EQ(parse_json(propeller["blade_json"].get<std::string>())[0][3], here);
    EXPECT_EQ(parse_json(row.text("airfoils_json"))[0]["id"], here);
}

// A refusal names the record by what the user called it (an aircraft's name,
// a flight's attempt, an airfoil's file), marked as the user's, so that the
// window shows it as typed in either language while it translates the rest.
TEST_F(ArchiveImport, ARefusalNamesTheRecordAsTheUserTypedIt) {
    fill(source);
    const Path good = dir / "good.b2c";
    source.save(good);
    const auto m = archive_members(good);
    target.open_all();
    const std::string name = "主翼改", file = "主翼改.dat";
    const size_t cl = point_column("cl");
    const std::vector<std::tuple<const char*, std::function<void(Json&)>, std::string>> cases = {
        {AIRCRAFT, [&](Json& j) { j["row"]["name"] = name; j["row"]["span"] = "long"; }, name},
        {FLIGHTS, [&](Json& j) { j["row"]["attempt_name"] = name; j["row"]["distance_m"] = "far"; }, name},
        {FLIGHTS, [&](Json& j) { j["row"]["attempt_name"] = name; j["samples"][0]["time_s"] = "late"; }, name},
        {AIRFOILS, [&](Json& j) { j["filename"] = file; j["point_count"] = -3; }, file},
        {AIRFOILS, [&](Json& j) { j["filename"] = file; j["coordinates"][1][0] = "far"; }, file},
        {ANALYSES, [&](Json& j) { j["airfoil"] = file; j["points"][0][cl] = "high"; }, file},
    };
    for (const auto& [member, edit, user] : cases) {
        auto changed = m;
        changed[member] = first_line_changed(m.at(member), edit);
        const Path bad = dir / "bad.b2c";
        write_archive_members(bad, changed);
        const std::string message = error_message<data_archive::ArchiveError>([&] { target.load(bad); });
        EXPECT_THAT(message, ::testing::HasSubstr(user_part(user))) << member;
    }
}

// Each flight store's samples are written under their own column names, also
// when another store's sample table has as many columns in another order.
TEST_F(ArchiveImport, SamplesOfEachFlightStoreKeepTheirColumnNames) {
    fill(source);
    sqlite::Connection(source.dir / "hpaSIM.db")
        .exec("CREATE TABLE flight_samples(id INTEGER PRIMARY KEY AUTOINCREMENT, flight_id INTEGER NOT NULL,"
              " time_s REAL, sequence INTEGER NOT NULL, UNIQUE(flight_id, sequence))");
    sqlite::Connection(source.stores.open_flights("hpa"))
        .exec("INSERT INTO flights(attempt_name, created_at, distance_m, sample_rate_hz, sample_count) VALUES "
              "('h', 't', 3.0, 10.0, 2);"
              "INSERT INTO flight_samples(flight_id, time_s, sequence) VALUES (1, 0.25, 0), (1, 7.5, 1)");
    const Path archive = dir / "a.b2c";
    source.save(archive);
    std::istringstream lines(archive_members(archive).at(FLIGHTS));
    Json hpa;
    for (std::string line; std::getline(lines, line);)
        if (Json j = parse_json(line); j.value("kind", "") == "hpa") hpa = j;
    ASSERT_TRUE(hpa.is_object());
    ASSERT_EQ(hpa["samples"].size(), 2u) << hpa.dump();
    EXPECT_EQ(hpa["samples"][1]["sequence"], 1) << hpa.dump();
    EXPECT_DOUBLE_EQ(hpa["samples"][1]["time_s"].get<double>(), 7.5);

    target.open_all();
    target.load(archive);
    sqlite::Connection conn(target.dir / "hpaSIM.db");
    const auto samples = sqlite::all_rows(conn, "SELECT sequence, time_s FROM flight_samples ORDER BY sequence");
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_DOUBLE_EQ(samples[1].real("time_s").value_or(0.0), 7.5);
}

// An empty raw text says nothing of an airfoil's shape: a stored airfoil
// without one is the archive's only when their coordinates agree.
TEST_F(ArchiveImport, AnEmptyRawTextIsNoSameGeometry) {
    sqlite::Connection(source.db()).exec(
        "INSERT INTO airfoils(id, name, filename, source, point_count, raw_text) VALUES (1, 'E', 'e.dat', 'own', 2, '');"
        "INSERT INTO coordinates VALUES (1, 0, 1.0, 0.0), (1, 1, 0.0, 0.25)");
    const Path archive = dir / "a.b2c";
    source.save(archive);
    sqlite::Connection(target.db()).exec(
        "INSERT INTO airfoils(id, name, filename, point_count, raw_text) VALUES (3, 'E', 'e.dat', 2, '');"
        "INSERT INTO coordinates VALUES (3, 0, 1.0, 0.0), (3, 1, 0.0, -0.25)");
    const data_archive::ImportResult r = target.load(archive);
    EXPECT_EQ(r.counts.of("airfoils_added"), 1);
    EXPECT_EQ(r.renamed, std::vector<std::string>{"翼型 「e.dat」→「e.dat (取り込み)」"});
    sqlite::Connection conn(target.db());
    const auto y = sqlite::all_rows(conn, "SELECT c.y FROM coordinates c JOIN airfoils a ON a.id=c.airfoil_id "
                                          "WHERE a.filename='e.dat (取り込み)' AND c.sequence=1");
    ASSERT_EQ(y.size(), 1u);
    EXPECT_DOUBLE_EQ(y[0].real("y").value_or(0.0), 0.25);
    // The same coordinates are the same airfoil.
    EXPECT_EQ(target.load(archive).counts.of("airfoils_skipped"), 1);
}

// File names are unique only as written: the runs of "N.dat" and "n.dat"
// stay on their own airfoils.
TEST_F(ArchiveImport, RunsOfFileNamesDifferingInLetterCaseStayOnTheirAirfoils) {
    sqlite::Connection(source.db()).exec(
        "INSERT INTO airfoils(id, name, filename, source, point_count, raw_text) VALUES"
        " (1, 'upper', 'N.dat', 'own', 1, 'upper'), (2, 'lower', 'n.dat', 'own', 1, 'lower');"
        "INSERT INTO coordinates VALUES (1, 0, 1.0, 0.1), (2, 0, 1.0, -0.1);"
        "INSERT INTO solvers VALUES (1, 'XFOIL', '6.99', NULL);"
        "INSERT INTO analysis_runs(airfoil_id, solver_id, status, reynolds, mach, ncrit, xtr_top, xtr_bot, iter_limit,"
        " alpha_start, alpha_end, alpha_step, panel_count, converged_count, requested_count, log, error_message,"
        " created_at) VALUES (1, 1, 'completed', 100000.0, 0, 9, 1, 1, 100, 0, 1, 1, 160, 0, 0, '', '', 't'),"
        " (2, 1, 'completed', 200000.0, 0, 9, 1, 1, 100, 0, 1, 1, 160, 0, 0, '', '', 't')");
    const Path archive = dir / "a.b2c";
    source.save(archive);
    target.load(archive);
    sqlite::Connection conn(target.db());
    const auto runs = sqlite::all_rows(conn, "SELECT r.reynolds, a.raw_text FROM analysis_runs r"
                                             " JOIN airfoils a ON a.id=r.airfoil_id ORDER BY r.reynolds");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text("raw_text"), "upper");
    EXPECT_EQ(runs[1].text("raw_text"), "lower");
    // Back into the installation that holds both: each is found under its
    // own name, nothing is added or renamed.
    source.open_all();
    const std::string before = source.dump();
    const data_archive::ImportResult again = source.load(archive);
    EXPECT_EQ(source.dump(), before);
    EXPECT_EQ(again.counts.of("airfoils_skipped"), 2);
    EXPECT_EQ(again.counts.of("runs_skipped"), 2);
    EXPECT_TRUE(again.renamed.empty());
}

// The text that a repair replaced and a theory run's settings come back with
// their rows; where they are empty the records stay as they were.
TEST_F(ArchiveImport, AReplacedTextAndARunsSettingsComeBack) {
    fill(source);
    sqlite::Connection(source.db())
        .exec("UPDATE airfoils SET original_text='翼A\n1 0\n0 \"0\"' WHERE id=1;"
              "UPDATE analysis_runs SET settings_key='n_panel=80;want_bl=false' WHERE id=1");
    const Path archive = dir / "a.b2c";
    source.save(archive);
    target.load(archive);
    sqlite::Connection conn(target.db());
    const auto airfoils = sqlite::all_rows(conn, "SELECT filename, original_text FROM airfoils ORDER BY filename");
    ASSERT_EQ(airfoils.size(), 2u);
    EXPECT_EQ(airfoils[0].text("filename"), "B.dat");
    EXPECT_FALSE(airfoils[0].optional_text("original_text").has_value());
    EXPECT_EQ(airfoils[1].optional_text("original_text"), std::optional<std::string>("翼A\n1 0\n0 \"0\""));
    const auto runs = sqlite::all_rows(conn, "SELECT settings_key FROM analysis_runs ORDER BY reynolds");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].optional_text("settings_key"), std::optional<std::string>("n_panel=80;want_bl=false"));
    EXPECT_FALSE(runs[1].optional_text("settings_key").has_value());
    EXPECT_EQ(target.load(archive).counts.of("runs_skipped"), 2) << "a second import adds nothing";
}

// A record that the receiving store's own rules refuse (a key repeated within
// the record, a required column it lacks) refuses the archive as a refused
// value does: the message names the record and the archive, not the hidden
// files of the stores being made, and every store stays as it was.
TEST_F(ArchiveImport, ARecordTheStoresRulesRefuseIsNamed) {
    fill(source);
    const Path good = dir / "good.b2c";
    source.save(good);
    const auto m = archive_members(good);
    const std::vector<std::tuple<const char*, std::function<void(Json&)>, std::string>> damage = {
        {FLIGHTS, [](Json& r) { r["samples"][1]["sequence"] = 0; }, "flight_samples (" + user_part("f") + ")"},
        {FLIGHTS, [](Json& r) { r["row"].erase("distance_m"); }, "flights「" + user_part("f") + "」"},
        {ANALYSES, [](Json& r) { r["points"][1][point_column("sequence")] = 0; }, "analyses (" + user_part("a.dat") + ")"},
        {AUTOCALC, [](Json& r) { r["sections"][0].erase("panel"); }, "autocalc_sections (autocalc_runs「t1」)"},
    };
    for (const bool made : {false, true}) {
        if (made) target.open_all();  // else the import makes every store
        for (const auto& [member, edit, named] : damage) {
            auto changed = m;
            changed[member] = first_line_changed(m.at(member), edit);
            const Path bad = dir / "bad.b2c";
            write_archive_members(bad, changed);
            const std::string before = target.dump();
            const std::string message = error_message<ArchiveError>([&] { target.load(bad); });
            EXPECT_THAT(message, ::testing::StartsWith("データ書庫として読めません: " + named +
                                                       " は保存先のデータベースの決まりに合いません。SQLite の報告: "));
            EXPECT_THAT(message, ::testing::EndsWith("（ファイル: " + bad.string() + "）"));
            EXPECT_FALSE(contains_japanese(english_form(message))) << english_form(message);
            EXPECT_EQ(target.dump(), before) << named;
        }
    }
}

// An import that waited in vain for a store another connection holds names
// that store alone, not every file it was writing: one held for writing (the
// import cannot begin) and one a reader keeps (the import cannot commit).
TEST_F(ArchiveImport, AStoreLockedByAnotherConnectionIsTheOneNamed) {
    fill(source);
    const Path archive = dir / "a.b2c";
    source.save(archive);
    target.open_all();
    const std::vector<std::pair<std::string, const char*>> holds = {
        {"propeller.db", "BEGIN IMMEDIATE"},
        {"glider.db", "BEGIN; SELECT count(*) FROM aircraft;"},
    };
    for (const auto& [store, hold] : holds) {
        const std::string before = target.dump();
        sqlite::Connection other(target.dir / store);
        other.exec(hold);
        std::string message;
        try {
            target.load(archive);
            ADD_FAILURE() << store << ": the import went through a held store";
        } catch (const sqlite::DatabaseError& e) {
            EXPECT_EQ(e.code(), 5 /* SQLITE_BUSY */) << e.what();
            message = e.what();
        }
        other.exec("ROLLBACK");
        EXPECT_THAT(message, ::testing::StartsWith("データベースのファイルをほかの処理が使っていて、待っても"));
        const size_t from = message.find("（ファイル: "), to = message.find("）。SQLite の報告: ");
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << message;
        const std::string named = message.substr(from + std::string("（ファイル: ").size(),
                                                 to - from - std::string("（ファイル: ").size());
        EXPECT_EQ(Path(named).filename().string(), store) << message;
        EXPECT_EQ(named.find("、"), std::string::npos) << message;
        EXPECT_EQ(target.dump(), before) << store;
    }
    EXPECT_EQ(target.load(archive).counts.of("propellers_added"), 1) << "once let go, the import goes through";
}

// The note of what a repair changed in an airfoil's coordinates comes back
// with the airfoil, which the catalogue shows beside it; an airfoil without
// one, and one from an archive that carries none, keeps an empty note.
TEST_F(ArchiveImport, ARepairNoteComesBackWithItsAirfoil) {
    fill(source);
    const std::string note = "後縁を閉じました / 点の並びを後縁から始めました";
    sqlite::Connection(source.db()).prepare("UPDATE airfoils SET repair_note=? WHERE id=1").bind_all(note).run();
    const Path archive = dir / "a.b2c";
    source.save(archive);
    const Path older = dir / "older.b2c";
    auto members = archive_members(archive);
    // The repaired airfoil's record comes first; an archive of an earlier
    // version carries no note.
    members[AIRFOILS] = first_line_changed(members[AIRFOILS], [](Json& record) { record.erase("repair_note"); });
    ASSERT_EQ(members[AIRFOILS].find("repair_note"), std::string::npos);
    write_archive_members(older, members);

    Installation from_older(dir / "from_older");
    for (const auto& [where, from] : {std::pair{&target, archive}, std::pair{&from_older, older}}) {
        where->load(from);
        sqlite::Connection conn(where->db());
        const auto airfoils = sqlite::all_rows(conn, "SELECT filename, repair_note FROM airfoils ORDER BY filename");
        ASSERT_EQ(airfoils.size(), 2u) << from;
        EXPECT_EQ(airfoils[0].text("repair_note"), "") << from;
        EXPECT_EQ(airfoils[1].text("repair_note"), from == archive ? note : "") << from;
    }
    EXPECT_EQ(target.load(archive).counts.of("airfoils_skipped"), 2) << "a second import adds nothing";
}

// A text value that holds JSON nested far deeper than any record may be is
// compared as a text: reading it as JSON once overflowed the stack.
TEST_F(ArchiveImport, ATextOfDeeplyNestedJsonIsComparedAsText) {
    fill(source);
    const Path good = dir / "good.b2c";
    source.save(good);
    target.load(good);
    const size_t depth = 200000;
    auto m = archive_members(good);
    m[AIRCRAFT] += "{\"kind\":\"glider\",\"row\":{\"name\":\"deep\",\"spec_json\":\"{\\\"a\\\":" + std::string(depth, '[') +
                   "NaN" + std::string(depth, ']') + "}\"}}\n";
    const Path deep = dir / "deep.b2c";
    write_archive_members(deep, m);
    const data_archive::ImportResult r = target.load(deep);
    EXPECT_EQ(r.counts.of("aircraft_added"), 1);
    EXPECT_EQ(r.counts.of("aircraft_skipped"), 2);
}

namespace {

// Stores whose rows name catalogue airfoils by id, as the aircraft,
// propeller and automatic-calculation stores do.
void make_airfoil_stores(const Installation& a) {
    sqlite::Connection(a.dir / "glider.db")
        .exec("CREATE TABLE aircraft(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, span REAL,"
              " spec_json TEXT, created_at TEXT, wing_airfoil_id INTEGER, tail_airfoil_id INTEGER,"
              " planform_json TEXT, prop_json TEXT)");
    sqlite::Connection(a.dir / "propeller.db")
        .exec("CREATE TABLE propeller(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, blades INTEGER,"
              " airfoil_id INTEGER, blade_json TEXT)");
    sqlite::Connection(a.dir / "autocalc.db")
        .exec("PRAGMA journal_mode = WAL;"
              "CREATE TABLE autocalc_runs(id INTEGER PRIMARY KEY AUTOINCREMENT, created_at TEXT NOT NULL,"
              " label TEXT NOT NULL DEFAULT '', distance_m REAL NOT NULL, duration_s REAL NOT NULL,"
              " notes TEXT NOT NULL DEFAULT '');"
              "CREATE TABLE autocalc_sections(id INTEGER PRIMARY KEY AUTOINCREMENT, run_id INTEGER NOT NULL"
              " REFERENCES autocalc_runs(id) ON DELETE CASCADE, panel INTEGER NOT NULL, chord_m REAL,"
              " airfoil_id INTEGER, airfoil_name TEXT)");
    a.open_all();
}

// The airfoil an id names in the installation's catalogue: its file name,
// raw text and coordinates ("0" for the built-in one, "none" for no airfoil).
std::string airfoil_named(const Installation& a, const Json& id) {
    const std::optional<int> n = json_item_id(id);
    if (!n) return "not an id";
    if (*n == 0) return "0";
    sqlite::Connection conn(a.db());
    auto st = conn.prepare("SELECT filename, raw_text FROM airfoils WHERE id=?");
    st.bind_all(int64_t{*n});
    if (!st.step()) return "none";
    std::string out = st.get_text(0) + "|" + st.get_text(1) + "|";
    auto xy = conn.prepare("SELECT x, y FROM coordinates WHERE airfoil_id=? ORDER BY sequence");
    xy.bind_all(int64_t{*n});
    while (xy.step()) out += format_repr(xy.get_double(0)) + "," + format_repr(xy.get_double(1)) + ";";
    return out;
}

// Every airfoil the other stores' rows name, as the airfoil it is, in a
// fixed order of the rows and their fields.
std::vector<std::string> named_airfoils(const Installation& a) {
    std::vector<std::string> out;
    auto add = [&](const std::string& where, const Json& id) { out.push_back(where + " = " + airfoil_named(a, id)); };
    auto add_table = [&](const std::string& where, const std::string& text, size_t index) {
        const Json rows = parse_json(text);
        for (size_t i = 0; i < rows.size(); ++i) add(where + "[" + std::to_string(i) + "]", rows[i][index]);
    };
    for (const sqlite::Row& r : table_rows(a.dir / "glider.db", "aircraft")) {
        const Json row = row_json(r);
        const std::string name = r.text("name");
        add(name + " wing", row["wing_airfoil_id"]);
        add(name + " tail", row["tail_airfoil_id"]);
        if (!r.is_null("planform_json")) add_table(name + " planform", r.text("planform_json"), 2);
        if (!r.is_null("prop_json")) {
            const Json prop = parse_json(r.text("prop_json"));
            add(name + " prop", prop["airfoil_id"]);
            add_table(name + " prop blade", prop["blade_json"].get<std::string>(), 3);
        }
    }
    for (const sqlite::Row& r : table_rows(a.dir / "propeller.db", "propeller")) {
        add(r.text("name"), row_json(r)["airfoil_id"]);
        add_table(r.text("name") + " blade", r.text("blade_json"), 3);
    }
    for (const sqlite::Row& r : table_rows(a.dir / "autocalc.db", "autocalc_sections"))
        add("section " + r.text("panel") + " (" + r.text("airfoil_name") + ")", row_json(r)["airfoil_id"]);
    return out;
}

// A source whose rows name its airfoils 1 (a.dat) and 3 (c.dat), the
// built-in one (0) and one the archive does not carry (99).
void fill_airfoil_rows(const Installation& a) {
    make_airfoil_stores(a);
    fill(a);
    sqlite::Connection(a.db()).exec(
        "INSERT INTO airfoils(id, name, filename, source, point_count, raw_text, imported_at) VALUES "
        "(3, 'C', 'c.dat', 'own', 3, 'C\n1 0\n0 0.1\n1 0', '2024-01-03 00:00:00');"
        "INSERT INTO coordinates VALUES (3, 0, 1.0, 0.0), (3, 1, 0.0, 0.1), (3, 2, 1.0, 0.0);");
    sqlite::Connection(a.dir / "glider.db")
        .exec("DELETE FROM aircraft;"
              "INSERT INTO aircraft(name, span, created_at, wing_airfoil_id, tail_airfoil_id, planform_json, prop_json)"
              " VALUES ('機', 10.0, 't1', 1, 3, '[[0.0, 1.0, 0], [0.5, 0.8, 3], [1.0, 0.5, 1]]',"
              " '{\"name\": \"日本\", \"airfoil_id\": 3, \"blade_json\": \"[[0.2, 20.0, 30.0, 1], [1.0, 10.0, 10.0, 0]]\"}'),"
              " ('Y', 3.0, 't2', 0, 99, NULL, NULL)");
    sqlite::Connection(a.dir / "propeller.db")
        .exec("DELETE FROM propeller;"
              "INSERT INTO propeller(name, blades, airfoil_id, blade_json) VALUES"
              " ('P', 2, 3, '[[0.3, 15.0, 20.0, 1], [1.0, 8.0, 9.0, 3]]')");
    sqlite::Connection(a.dir / "autocalc.db")
        .exec("INSERT INTO autocalc_sections(run_id, panel, chord_m, airfoil_id, airfoil_name) VALUES"
              " (6, 0, 1.0, 1, '翼A'), (6, 1, 0.7, 3, 'C'), (6, 2, 0.5, 0, '')");
}

}  // namespace

// The other stores' rows name airfoils by their catalogue ids; in another
// installation the same airfoils have other ids, and every row must still
// name the airfoil of the same file name and geometry.
TEST_F(ArchiveImport, RowsNameTheSameAirfoilsInAnotherCatalogue) {
    fill_airfoil_rows(source);
    const Path archive = dir / "a.b2c";
    source.save(archive);
    // The target holds other airfoils at the source's ids, and c.dat at 5.
    sqlite::Connection(target.db()).exec(
        "INSERT INTO airfoils(id, name, filename, source, point_count, raw_text) VALUES"
        " (1, 'X', 'x.dat', 'own', 2, 'X\n1 0\n0 0.2'), (2, 'Z', 'z.dat', 'own', 0, 'Z'),"
        " (5, 'C', 'c.dat', 'own', 3, 'C\n1 0\n0 0.1\n1 0');"
        "INSERT INTO coordinates VALUES (1, 0, 1.0, 0.0), (1, 1, 0.0, 0.2),"
        " (5, 0, 1.0, 0.0), (5, 1, 0.0, 0.1), (5, 2, 1.0, 0.0);");
    make_airfoil_stores(target);
    const std::vector<std::string> expected = named_airfoils(source);
    ASSERT_EQ(expected.size(), 18u);
    const data_archive::ImportResult r = target.load(archive);
    EXPECT_EQ(r.counts.of("airfoils_added"), 2);
    EXPECT_EQ(r.counts.of("airfoils_skipped"), 1) << "c.dat is present";
    EXPECT_EQ(r.counts.of("aircraft_added"), 2);
    EXPECT_EQ(r.counts.of("propellers_added"), 1);
    EXPECT_EQ(named_airfoils(target), expected);
    ASSERT_EQ(r.notes.size(), 1u) << "the id no airfoil of the archive had";
    EXPECT_THAT(r.notes[0], ::testing::HasSubstr("tail_airfoil_id"));
    EXPECT_THAT(r.notes[0], ::testing::HasSubstr("99"));

    // Again into the target, and into the source itself: nothing is added.
    const std::string before = target.dump();
    const data_archive::ImportResult again = target.load(archive);
    EXPECT_EQ(target.dump(), before);
    EXPECT_EQ(again.counts.of("aircraft_skipped"), 2);
    EXPECT_EQ(again.counts.of("propellers_skipped"), 1);
    EXPECT_EQ(again.counts.of("autocalc_skipped"), 2);
    const std::string source_before = source.dump();
    const data_archive::ImportResult home = source.load(archive);
    EXPECT_EQ(source.dump(), source_before);
    EXPECT_EQ(home.counts.of("aircraft_added") + home.counts.of("propellers_added") + home.counts.of("autocalc_added"), 0);
}

// An archive written before airfoil records carried their ids: the rows
// keep their ids as they come.
TEST_F(ArchiveImport, AnArchiveWithoutSourceIdsKeepsTheRowsIds) {
    fill_airfoil_rows(source);
    const Path archive = dir / "a.b2c", old = dir / "old.b2c";
    source.save(archive);
    auto m = archive_members(archive);
    std::string airfoils;
    std::istringstream in(m.at(AIRFOILS));
    for (std::string line; std::getline(in, line);) {
        Json record = parse_json(line);
        ASSERT_TRUE(record.contains(AIRFOIL_SOURCE_ID));
        record.erase(AIRFOIL_SOURCE_ID);
        airfoils += dump_json(record, JsonStyle::compact()) + "\n";
    }
    m[AIRFOILS] = airfoils;
    write_archive_members(old, m);
    sqlite::Connection(target.db()).exec(
        "INSERT INTO airfoils(id, name, filename, source, point_count, raw_text) VALUES (1, 'X', 'x.dat', 'own', 0, 'X')");
    make_airfoil_stores(target);
    const data_archive::ImportResult r = target.load(old);
    EXPECT_TRUE(r.notes.empty());
    sqlite::Connection conn(target.db());
    const auto rows = table_rows(target.dir / "glider.db", "aircraft");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].integer("wing_airfoil_id"), 1);
    EXPECT_EQ(rows[0].integer("tail_airfoil_id"), 3);
    EXPECT_EQ(rows[0].text("planform_json"), "[[0.0, 1.0, 0], [0.5, 0.8, 3], [1.0, 0.5, 1]]");
    EXPECT_EQ(rows[1].integer("tail_airfoil_id"), 99);
    const auto props = table_rows(target.dir / "propeller.db", "propeller");
    ASSERT_EQ(props.size(), 1u);
    EXPECT_EQ(props[0].integer("airfoil_id"), 3);
}

// An archive of the other sections alone carries no airfoils: the rows keep
// their ids, which here may name other airfoils, and every such id is noted.
TEST_F(ArchiveImport, RowsOfAnArchiveWithoutAirfoilsNoteEveryIdTheyKeep) {
    fill_airfoil_rows(source);
    const Path archive = dir / "a.b2c";
    export_archive(ExportRequest{source.db(), archive, true, false, {"aircraft", "propellers", "autocalc"}}, source.stores);
    sqlite::Connection(target.db()).exec(
        "INSERT INTO airfoils(id, name, filename, source, point_count, raw_text) VALUES"
        " (1, 'X', 'x.dat', 'own', 0, 'X'), (3, 'Z', 'z.dat', 'own', 0, 'Z')");
    make_airfoil_stores(target);
    const std::vector<std::string> named = named_airfoils(source);
    const auto kept = std::count_if(named.begin(), named.end(), [](const std::string& n) { return !n.ends_with(" = 0"); });
    ASSERT_EQ(kept, 12) << "the fields naming airfoils 1, 3 and 99";
    const data_archive::ImportResult r = target.load(archive);
    EXPECT_EQ(r.counts.of("aircraft_added"), 2);
    EXPECT_EQ(r.counts.of("airfoils_added"), 0);
    EXPECT_EQ(static_cast<long long>(r.notes.size()), kept);
    EXPECT_THAT(r.notes, ::testing::Contains(::testing::HasSubstr("wing_airfoil_id")));
    const auto rows = table_rows(target.dir / "glider.db", "aircraft");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].integer("wing_airfoil_id"), 1);
    EXPECT_EQ(rows[1].integer("tail_airfoil_id"), 99);
}

// Rows that name airfoils of the collection that no run uses: the export
// carries those airfoils too, so that an import into a catalogue holding the
// same files at other ids gives the rows those ids. The count shown before
// the export is the number of airfoil records it writes.
TEST_F(ArchiveImport, CollectionAirfoilsThatOnlyRowsNameAreCarried) {
    make_airfoil_stores(source);
    const std::string uiuc = std::string("'") + UIUC_SOURCE + "'";
    sqlite::Connection(source.db()).exec(
        "INSERT INTO airfoils(id, name, filename, source, point_count, raw_text) VALUES"
        " (7, 'U', 'u.dat', " + uiuc + ", 0, 'U\n1 0\n0 0.05'), (8, 'V', 'v.dat', " + uiuc + ", 0, 'V\n1 0\n0 0.07'),"
        " (9, 'W', 'w.dat', " + uiuc + ", 0, 'W\n1 0\n0 0.09')");
    sqlite::Connection(source.dir / "glider.db")
        .exec("INSERT INTO aircraft(name, span, created_at, wing_airfoil_id, tail_airfoil_id, planform_json)"
              " VALUES ('機', 10.0, 't1', 7, 0, '[[0.0, 1.0, 7], [1.0, 0.5, 8]]')");
    sqlite::Connection(source.dir / "propeller.db")
        .exec("INSERT INTO propeller(name, blades, airfoil_id, blade_json) VALUES ('P', 2, 0, '[[0.3, 15.0, 20.0, 8]]')");
    sqlite::Connection(source.dir / "autocalc.db")
        .exec("INSERT INTO autocalc_runs(id, created_at, distance_m, duration_s) VALUES (1, 't1', 10.0, 1.0);"
              "INSERT INTO autocalc_sections(run_id, panel, chord_m, airfoil_id, airfoil_name) VALUES (1, 0, 1.0, 7, 'U')");
    const long long shown = database_counts(source.db(), source.stores).of("export_airfoils");
    const Path archive = dir / "a.b2c";
    const data_archive::ExportResult written = source.save(archive);
    EXPECT_EQ(written.counts.of("airfoils"), 2) << "u.dat and v.dat; w.dat is named by nothing";
    EXPECT_EQ(shown, written.counts.of("airfoils"));

    // The target holds other airfoils at 7 and 8, u.dat at 3 and v.dat at 12.
    sqlite::Connection(target.db()).exec(
        "INSERT INTO airfoils(id, name, filename, source, point_count, raw_text) VALUES"
        " (3, 'U', 'u.dat', " + uiuc + ", 0, 'U\n1 0\n0 0.05'), (7, 'X', 'x.dat', 'own', 0, 'X'),"
        " (8, 'Y', 'y.dat', 'own', 0, 'Y'), (12, 'V', 'v.dat', " + uiuc + ", 0, 'V\n1 0\n0 0.07')");
    make_airfoil_stores(target);
    const data_archive::ImportResult r = target.load(archive);
    EXPECT_TRUE(r.notes.empty()) << r.notes.front();
    EXPECT_EQ(r.counts.of("airfoils_skipped"), 2);
    EXPECT_EQ(r.counts.of("airfoils_added"), 0);
    const auto aircraft = table_rows(target.dir / "glider.db", "aircraft");
    ASSERT_EQ(aircraft.size(), 1u);
    EXPECT_EQ(aircraft[0].integer("wing_airfoil_id"), 3);
    EXPECT_EQ(aircraft[0].integer("tail_airfoil_id"), 0);
    const Json planform = parse_json(aircraft[0].text("planform_json"));
    EXPECT_EQ(planform[0][2], 3);
    EXPECT_EQ(planform[1][2], 12);
    const auto props = table_rows(target.dir / "propeller.db", "propeller");
    ASSERT_EQ(props.size(), 1u);
    EXPECT_EQ(parse_json(props[0].text("blade_json"))[0][3], 12);
    const auto sections = table_rows(target.dir / "autocalc.db", "autocalc_sections");
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].integer("airfoil_id"), 3);
}

// Numbers an airfoil record cannot hold: each refuses the archive by the
// field's name, with the words the stores' range checks use, and the stores
// stay as they were, no file made for the import left behind.
TEST_F(ArchiveImport, AnAirfoilsImplausibleNumbersAreRefused) {
    fill(source);
    const Path good = dir / "good.b2c";
    source.save(good);
    const auto m = archive_members(good);
    const std::string first_line = m.at(AIRFOILS).substr(0, m.at(AIRFOILS).find('\n'));
    const Json record = parse_json(first_line);
    const std::vector<std::pair<std::string, Json>> cases = {
        {"point_count", 9.2e18},        {"point_count", -1},           {"point_count", 2e6},
        {"max_thickness", -1.0},        {"max_thickness", 1e308},      {"max_thickness_x", -1e308},
        {"max_camber", 1e308},          {"max_camber_x", 1e7},
        {"coordinates", Json::parse("[[1e300, 0.0], [0.0, 0.0]]")},
        {"coordinates", Json::parse("[[1.0, 0.0], [0.0, -2e6]]")},
    };
    for (const auto& [field, value] : cases) {
        SCOPED_TRACE(field + " = " + dump_json(value, JsonStyle::compact()));
        Json changed_record = record;
        changed_record[field] = value;
        auto changed = m;
        changed[AIRFOILS] = dump_json(changed_record, JsonStyle::compact()) + "\n" + m.at(AIRFOILS).substr(first_line.size() + 1);
        const Path bad = dir / "bad.b2c";
        write_archive_members(bad, changed);
        const std::string before = target.dump();
        const std::string message = error_message<data_archive::ArchiveError>([&] { target.load(bad); });
        EXPECT_THAT(message, ::testing::HasSubstr(field));
        EXPECT_THAT(message, ::testing::HasSubstr("以下にしてください"));
        EXPECT_EQ(target.dump(), before);
    }
    // A record without a point count takes that of its coordinates, held to
    // the same bound: a million and one points are refused, a few pass.
    for (const size_t n : {size_t{1000001}, size_t{5}}) {
        SCOPED_TRACE(std::to_string(n) + " coordinates, no point_count");
        std::string coordinates = "[";
        for (size_t i = 0; i < n; ++i) coordinates += i == 0 ? "[0,0]" : ",[0,0]";
        coordinates += "]";
        Json changed_record = record;
        changed_record.erase("point_count");
        changed_record["filename"] = "many.dat";
        changed_record.erase(AIRFOIL_SOURCE_ID);
        changed_record["coordinates"] = parse_json(coordinates);
        auto changed = m;
        changed[AIRFOILS] = dump_json(changed_record, JsonStyle::compact()) + "\n";
        const Path bad = dir / "count.b2c";
        write_archive_members(bad, changed);
        Installation fresh(dir / ("count-" + std::to_string(n)));
        const std::string before = fresh.dump();
        if (n > 1000000) {
            const std::string message = error_message<data_archive::ArchiveError>([&] { fresh.load(bad); });
            EXPECT_THAT(message, ::testing::HasSubstr("point_count"));
            EXPECT_THAT(message, ::testing::HasSubstr("以下にしてください"));
            EXPECT_EQ(fresh.dump(), before);
        } else {
            fresh.load(bad);
            sqlite::Connection conn(fresh.db());
            const auto rows = sqlite::all_rows(conn, "SELECT point_count FROM airfoils WHERE filename='many.dat'");
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows.front().integer("point_count"), static_cast<int64_t>(n));
        }
    }
    // The archive as written still comes in whole.
    EXPECT_EQ(target.load(good).counts.of("airfoils_added"), 2);
}

// A refused import leaves no store file it made; one that succeeds leaves
// no flight-record file for a kind the archive holds no flight of.
TEST_F(ArchiveImport, AnImportMakesNoEmptyStoreFiles) {
    fill(source);
    const Path good = dir / "good.b2c";
    source.save(good);
    auto changed = archive_members(good);
    changed[AUTOCALC] += "{\"run\":{\"created_at\":\"t9\",\"distance_m\":Infinity,\"duration_s\":1.0}}\n";
    const Path bad = dir / "bad.b2c";
    write_archive_members(bad, changed);
    auto store_files = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(target.dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = store_files();
    EXPECT_THROW(target.load(bad), data_archive::ArchiveError);
    EXPECT_EQ(store_files(), before);

    target.load(good);
    EXPECT_TRUE(std::filesystem::exists(target.dir / "gliderSIM.db"));
    EXPECT_FALSE(std::filesystem::exists(target.dir / "hpaSIM.db")) << "no flight store for a kind without flights";
    // A store that was there before stays, flights or none.
    target.stores.open_flights("hpa");
    target.load(good);
    EXPECT_TRUE(std::filesystem::exists(target.dir / "hpaSIM.db"));

    // One that another writer made and filled while the import ran stays too.
    Installation third(dir / "third");
    bool written = false;
    third.load(good, [&] {
        if (!written) {
            sqlite::Connection(third.stores.open_flights("hpa"))
                .exec("INSERT INTO flights(attempt_name, created_at, distance_m) VALUES ('meanwhile', 't', 3.0)");
            written = true;
        }
        return false;
    });
    ASSERT_TRUE(written);
    ASSERT_TRUE(std::filesystem::exists(third.dir / "hpaSIM.db"));
    sqlite::Connection kept(third.dir / "hpaSIM.db");
    EXPECT_EQ(sqlite::all_rows(kept, "SELECT * FROM flights").size(), 1u);
}

// A link in a store's place is that store, also where it points nowhere: the
// import writes through it or fails, and stages nothing, since a staged file
// could never be moved in beside the link (each pass of the import found the
// name taken and started another, until the stack overflowed).
TEST_F(ArchiveImport, ALinkInAStoresPlaceIsThatStore) {
    fill(source);
    const Path good = dir / "good.b2c";
    source.save(good);
    struct Case {
        const char* what;
        Path points_at;  // relative to the installation's folder
        bool imports;    // else the import fails, changing nothing
    };
    const std::vector<Case> cases = {
        {"to a file not yet made", "elsewhere/propeller.db", true},
        {"into a missing folder", "gone/propeller.db", false},
        {"to itself", "propeller.db", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Installation t(dir / "links" / c.what);
        std::filesystem::create_directories(t.dir / "elsewhere");
        std::filesystem::create_symlink(t.dir / c.points_at, t.stores.propeller);
        auto staging = [&] {
            long long n = 0;
            for (const auto& entry : std::filesystem::directory_iterator(t.dir))
                n += entry.path().filename().string().starts_with(".propeller.db.import-");
            return n;
        };
        const std::string before = t.dump();
        if (c.imports) {
            EXPECT_EQ(t.load(good).counts.of("propellers_added"), 1);
            sqlite::Connection store(t.dir / c.points_at);
            EXPECT_EQ(sqlite::all_rows(store, "SELECT name FROM propeller").size(), 1u);
            EXPECT_EQ(t.load(good).counts.of("propellers_skipped"), 1) << "a second import adds nothing";
        } else {
            EXPECT_ANY_THROW(t.load(good));
            EXPECT_EQ(t.dump(), before);
        }
        EXPECT_TRUE(std::filesystem::is_symlink(t.stores.propeller));
        EXPECT_EQ(staging(), 0);
    }
}

// A flight-record store whose place holds a link to a file not yet made,
// with an opener that makes no missing store (as the installation's, which
// leaves a missing store to the import): the import failed and left an empty
// file where the link points. The store is now made there as any missing
// store is, only when the import succeeds and gives it flights.
TEST_F(ArchiveImport, AFlightStoreBehindALinkToNoFileIsMadeOnlyWhenFilled) {
    fill(source);
    const Path good = dir / "good.b2c";
    source.save(good);
    auto changed = archive_members(good);
    changed[AUTOCALC] += "{\"run\":{\"created_at\":\"t9\",\"distance_m\":Infinity,\"duration_s\":1.0}}\n";
    const Path bad = dir / "bad.b2c";
    write_archive_members(bad, changed);

    Installation t(dir / "linked");
    t.stores.open_flights = [&t](const std::string& kind) {
        const Path path = t.dir / (kind + "SIM.db");
        std::error_code unknown;
        if (!std::filesystem::exists(path, unknown) && !unknown) return path;
        t.stores.make_flights(kind, path);
        return path;
    };
    std::filesystem::create_directories(t.dir / "elsewhere");
    // One link names its file relative to its own folder, the other in full.
    std::filesystem::create_symlink(Path("elsewhere") / "glider-flights.db", t.dir / "gliderSIM.db");
    std::filesystem::create_symlink(t.dir / "elsewhere" / "hpa-flights.db", t.dir / "hpaSIM.db");
    auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(t.dir / "elsewhere"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };

    EXPECT_THROW(t.load(bad), data_archive::ArchiveError);
    EXPECT_EQ(listing(), std::vector<std::string>{}) << "a refused import makes no file behind a link";

    const data_archive::ImportResult r = t.load(good);
    EXPECT_EQ(r.counts.of("flights_added"), 2);
    EXPECT_EQ(listing(), std::vector<std::string>{"glider-flights.db"}) << "no store for a kind without flights";
    for (const char* kind : {"glider", "hpa"}) EXPECT_TRUE(std::filesystem::is_symlink(t.dir / (std::string(kind) + "SIM.db")));
    {
        sqlite::Connection store(t.dir / "elsewhere" / "glider-flights.db");
        EXPECT_EQ(sqlite::all_rows(store, "SELECT * FROM flights").size(), 2u);
        EXPECT_EQ(sqlite::all_rows(store, "SELECT * FROM flight_samples").size(), 2u);
    }
    EXPECT_EQ(t.load(good).counts.of("flights_skipped"), 2) << "a second import reads the store through its link";
}

// A store that another writer makes while the import fills the one it was
// going to make keeps its file and its rows, and receives the archive's
// records all the same; every other store gets each record once.
TEST_F(ArchiveImport, AStoreMadeMeanwhileKeepsItsRowsAndReceivesTheArchives) {
    fill(source);
    const Path good = dir / "good.b2c";
    source.save(good);
    bool written = false;
    const data_archive::ImportResult r = import_archive(target.db(), good, target.stores,
                                                        [&](long long, long long, const std::string& text) {
        if (written || !text.starts_with("解析 ")) return;
        ASSERT_FALSE(std::filesystem::exists(target.dir / "gliderSIM.db"));
        sqlite::Connection(target.stores.open_flights("glider"))
            .exec("INSERT INTO flights(attempt_name, created_at, distance_m) VALUES ('meanwhile', 't', 3.0)");
        written = true;
    });
    ASSERT_TRUE(written);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.counts.of("flights_added"), 2);
    sqlite::Connection flights(target.dir / "gliderSIM.db");
    std::vector<std::string> names;
    for (const sqlite::Row& row : sqlite::all_rows(flights, "SELECT attempt_name FROM flights ORDER BY id"))
        names.push_back(row.text("attempt_name"));
    EXPECT_EQ(names, (std::vector<std::string>{"meanwhile", "f", "empty"}));
    EXPECT_EQ(sqlite::all_rows(flights, "SELECT * FROM flight_samples").size(), 2u);

    Installation clean(dir / "clean");
    clean.load(good);
    auto others = [](const Installation& where) {
        auto dumps = where.dumps();
        std::erase_if(dumps, [](const auto& file) { return file.first == "gliderSIM.db"; });
        return dumps;
    };
    EXPECT_EQ(others(target), others(clean));
}

// The summary of an import into a store another program made meanwhile
// counts what the archive brought into that store, not into the staged file
// dropped for it; and a cancel while the archive goes into it is reported.
TEST_F(ArchiveImport, AStoreMadeMeanwhileIsSummedUpAsItReceivedTheArchive) {
    fill(source);
    const Path good = dir / "good.b2c";
    source.save(good);
    const Path flights = target.dir / "gliderSIM.db";
    auto made_meanwhile = [&](const std::function<void()>& make) {
        return [&, make, done = std::make_shared<bool>(false)](long long, long long, const std::string& text) {
            if (*done || !text.starts_with("解析 ")) return;
            make();
            *done = true;
        };
    };
    {
        // The other program's store already holds both flights of the archive.
        const data_archive::ImportResult r =
            import_archive(target.db(), good, target.stores, made_meanwhile([&] {
                std::filesystem::copy_file(source.dir / "gliderSIM.db", flights);
            }));
        EXPECT_FALSE(r.cancelled);
        EXPECT_EQ(r.counts.of("flights_added"), 0);
        EXPECT_EQ(r.counts.of("flights_skipped"), 2);
        EXPECT_EQ(r.counts.of("flight_samples_added"), 0);
        EXPECT_EQ(r.counts.of("aircraft_added"), 2) << "the other stores' counts stay";
        EXPECT_EQ(r.counts.of("airfoils_added"), 2);
        sqlite::Connection conn(flights);
        EXPECT_EQ(sqlite::all_rows(conn, "SELECT * FROM flights").size(), 2u);
    }
    {
        // A cancel once the other stores are in: the made store receives nothing.
        Installation again(dir / "again");
        const Path made = again.dir / "gliderSIM.db";
        const data_archive::ImportResult r = import_archive(
            again.db(), good, again.stores,
            made_meanwhile([&] {
                sqlite::Connection(again.stores.open_flights("glider"))
                    .exec("INSERT INTO flights(attempt_name, created_at, distance_m) VALUES ('meanwhile', 't', 3.0)");
            }),
            [&] { return std::filesystem::exists(again.dir / "glider.db"); });
        EXPECT_TRUE(r.cancelled);
        EXPECT_EQ(r.counts.of("flights_added"), 0);
        EXPECT_EQ(r.counts.of("flight_samples_added"), 0);
        sqlite::Connection conn(made);
        EXPECT_EQ(sqlite::all_rows(conn, "SELECT * FROM flights").size(), 1u);
    }
}

namespace {

// A value that a damaged or foreign archive holds where the writer put another.
Json odd_value(std::mt19937_64& random) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Json> values = {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e308, -1e308, -0.0,
                                      4.9e-324, 1e20, std::numeric_limits<int64_t>::max(),
                                      std::numeric_limits<int64_t>::min(), -1, 0, "text", "", "1e999", "../../x",
                                      std::string(100000, 'a'), nullptr, true, Json::array(), Json::object(),
                                      Json::array({Json::array({1.0, 2.0}), Json::array({3.0})})};
    return values[random() % values.size()];
}

// One member of an archive or a value inside it replaced (odd_value), taken
// out, or the member's bytes changed: a line repeated, a byte set, the text cut.
void mutate_value(Json& j, std::mt19937_64& random, bool top = true) {
    if ((j.is_object() || j.is_array()) && !j.empty() && (top || random() % 4 != 0)) {
        auto it = std::next(j.begin(), static_cast<std::ptrdiff_t>(random() % j.size()));
        if (j.is_object() && random() % 12 == 0) {
            j.erase(it);
            return;
        }
        mutate_value(*it, random, false);
        return;
    }
    j = odd_value(random);
}

std::string mutated_member(const std::string& text, std::mt19937_64& random) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const unsigned op = random() % 6;
    if (op == 4 && !text.empty()) {
        std::string out = text;
        out[random() % out.size()] = static_cast<char>(random());
        return out;
    }
    if (op == 5) return text.substr(0, random() % (text.size() + 1));
    if (!lines.empty()) {
        const size_t k = random() % lines.size();
        if (op == 3) {
            lines.push_back(lines[k]);
        } else if (Json j = try_parse_json(lines[k]); !j.is_discarded()) {  // an earlier edit may have broken it
            mutate_value(j, random);
            lines[k] = dump_json(j, JsonStyle::compact());
        }
    }
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// The stored reals of an installation's stores that are no finite number, as
// "<file>/<table>.<column>" (SQLite keeps an infinity; NaN it stores as NULL).
std::vector<std::string> stored_infinities(const Installation& installation) {
    std::vector<std::string> out;
    std::vector<Path> files = {installation.db(), installation.stores.propeller, installation.stores.autocalc};
    for (const auto& [kind, path] : installation.stores.aircraft) files.push_back(path);
    for (const auto& [kind, path] : installation.stores.flights) files.push_back(path);
    for (const Path& file : files) {
        if (!std::filesystem::exists(file)) continue;
        sqlite::Connection conn(file);
        for (const sqlite::Row& t : sqlite::all_rows(conn, "SELECT name FROM sqlite_master WHERE type='table' "
                                                            "AND name NOT LIKE 'sqlite_%'")) {
            for (const sqlite::Row& r : sqlite::all_rows(conn, "SELECT * FROM \"" + t.text("name") + "\"")) {
                for (const auto& [column, value] : r.columns()) {
                    if (const double* x = std::get_if<double>(&value); x != nullptr && !std::isfinite(*x))
                        out.push_back(file.filename().string() + "/" + t.text("name") + "." + column);
                }
            }
        }
    }
    return out;
}

}  // namespace

// Seeded mutations of a sound archive's members: each import is refused with
// every store as it was, or takes the archive in, storing no infinity, and
// then what it took in goes out in an archive of its own that another
// installation takes in.
TEST_F(ArchiveImport, MutatedArchivesAreRefusedWholeOrTakenInToGoOutAgain) {
    fill(source);
    const Path sound = dir / "sound.b2c";
    source.save(sound);
    const std::map<std::string, std::string> members = archive_members(sound);
    std::vector<std::string> names;
    for (const auto& [name, text] : members) names.push_back(name);
    std::mt19937_64 random(20270103);
    int taken = 0, refused = 0;
    for (int round = 0; round < 40; ++round) {
        std::map<std::string, std::string> changed = members;
        for (int edits = 1 + static_cast<int>(random() % 2); edits > 0; --edits) {
            std::string& text = changed[names[random() % names.size()]];
            text = mutated_member(text, random);
        }
        const std::string at = std::to_string(round);
        const Path archive = dir / ("mutated" + at + ".b2c");
        write_archive_members(archive, changed);
        const Installation into(dir / ("into" + at));
        const std::string before = into.dump();
        try {
            into.load(archive);
            ++taken;
        } catch (const Error& e) {
            ++refused;
            EXPECT_EQ(into.dump(), before) << "round " << round << ": " << e.what();
            continue;
        }
        EXPECT_THAT(stored_infinities(into), ::testing::IsEmpty()) << "round " << round;
        const Path out = dir / ("out" + at + ".b2c");
        EXPECT_NO_THROW(into.save(out)) << "round " << round;
        const Installation again(dir / ("again" + at));
        EXPECT_NO_THROW(again.load(out)) << "round " << round;
        for (const database::AirfoilSummary& airfoil : database::all_airfoils(into.db())) {
            EXPECT_NO_THROW(database::get_airfoil(into.db(), airfoil.id)) << "round " << round;
            for (const database::RunRecord& run : database::list_analysis_runs(into.db(), airfoil.id))
                EXPECT_NO_THROW(database::get_analysis_run(into.db(), run.id)) << "round " << round;
        }
    }
    // The mutations neither all break the archive nor all miss.
    EXPECT_GT(taken, 5);
    EXPECT_GT(refused, 5);
}

// Rows that another program left behind when it deleted their airfoil, run or
// flight without the cascade (SQLite's foreign keys off, the id counter reset)
// still name an id the table may give out again: an imported record takes an
// id past them, so that it shows its own rows alone, and they are kept.
TEST_F(ArchiveImport, AnImportedRecordNeverTakesUpRowsLeftByADeletedOne) {
    using halvane::testing::write_by_hand;
    fill(source);
    const Path archive = dir / "archive.b2c";
    source.save(archive);
    target.open_all();
    write_by_hand(target.db(), "INSERT INTO coordinates VALUES (1, 7, 0.5, 0.05);"
                               "INSERT INTO polar_points(run_id, sequence, request_alpha, converged) VALUES (1, 5, 3.0, 0)");
    write_by_hand(target.dir / "gliderSIM.db",
                  "INSERT INTO flight_samples(flight_id, sequence, time_s) VALUES (1, 0, 0.0), (1, 1, 0.25), (1, 2, 0.5)");
    write_by_hand(target.stores.autocalc, "INSERT INTO autocalc_sections(run_id, panel, chord_m) VALUES (1, 0, 9.9), (2, 0, 7.7);"
                                          "INSERT INTO autocalc_track(run_id, sequence, x_m) VALUES (1, 0, 99.0)");
    target.load(archive);

    struct Case {
        Path file;
        std::string owned;  // each stored record (k) with its count of rows (n)
        std::map<std::string, int64_t> expected;
        std::string orphans;  // the rows whose record is not there (n)
        int64_t left;
    };
    const std::vector<Case> cases = {
        {target.db(),
         "SELECT a.filename AS k, COUNT(c.sequence) AS n FROM airfoils a LEFT JOIN coordinates c ON c.airfoil_id = a.id "
         "GROUP BY a.id",
         {{"a.dat", 2}, {"B.dat", 0}},
         "SELECT COUNT(*) AS n FROM coordinates WHERE airfoil_id NOT IN (SELECT id FROM airfoils)", 1},
        {target.db(),
         "SELECT r.created_at AS k, COUNT(p.sequence) AS n FROM analysis_runs r LEFT JOIN polar_points p ON p.run_id = r.id "
         "GROUP BY r.id",
         {{"2024-05-01 10:00:00", 2}, {"2024-05-02 10:00:00", 0}},
         "SELECT COUNT(*) AS n FROM polar_points WHERE run_id NOT IN (SELECT id FROM analysis_runs)", 1},
        {target.dir / "gliderSIM.db",
         "SELECT f.attempt_name AS k, COUNT(s.sequence) AS n FROM flights f LEFT JOIN flight_samples s ON s.flight_id = f.id "
         "GROUP BY f.id",
         {{"f", 2}, {"empty", 0}},
         "SELECT COUNT(*) AS n FROM flight_samples WHERE flight_id NOT IN (SELECT id FROM flights)", 3},
        {target.stores.autocalc,
         "SELECT r.label AS k, COUNT(s.panel) AS n FROM autocalc_runs r LEFT JOIN autocalc_sections s ON s.run_id = r.id "
         "GROUP BY r.id",
         {{"best", 2}, {"", 0}},
         "SELECT COUNT(*) AS n FROM autocalc_sections WHERE run_id NOT IN (SELECT id FROM autocalc_runs)", 2},
        {target.stores.autocalc,
         "SELECT r.label AS k, COUNT(t.sequence) AS n FROM autocalc_runs r LEFT JOIN autocalc_track t ON t.run_id = r.id "
         "GROUP BY r.id",
         {{"best", 3}, {"", 0}},
         "SELECT COUNT(*) AS n FROM autocalc_track WHERE run_id NOT IN (SELECT id FROM autocalc_runs)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owned);
        sqlite::Connection conn(c.file);
        std::map<std::string, int64_t> owned;
        for (const sqlite::Row& row : sqlite::all_rows(conn, c.owned)) owned[row.text("k")] = row.integer("n").value_or(-1);
        EXPECT_EQ(owned, c.expected);
        EXPECT_EQ(sqlite::all_rows(conn, c.orphans).at(0).integer("n"), c.left);
    }

    // Rows under the largest id there is leave no id past them: the import
    // is refused in words, and every store is as it was.
    const Installation full{dir / "full"};
    full.open_all();
    write_by_hand(full.stores.autocalc, "INSERT INTO autocalc_track(run_id, sequence) VALUES (9223372036854775807, 0)");
    const std::string before = full.dump();
    const std::string message = error_message<InvalidValue>([&] { full.load(archive); });
    EXPECT_FALSE(contains_japanese(english_form(message))) << english_form(message);
    EXPECT_EQ(full.dump(), before);
}
