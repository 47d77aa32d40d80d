#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "airfoil/analysis_archive.h"
#include "airfoil/database.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::analysis_archive;
using sqlite::Row;
using sqlite::Value;

namespace {

// The run of the documented example key.
Row example_run() {
    Row run;
    run.set("status", std::string("completed"));
    run.set("reynolds", 200000.0);
    run.set("mach", 0.0);
    run.set("ncrit", 9.0);
    run.set("xtr_top", 1.0);
    run.set("xtr_bot", 1.0);
    run.set("alpha_start", -5.0);
    run.set("alpha_end", 15.0);
    run.set("alpha_step", 0.5);
    run.set("iter_limit", int64_t{100});
    run.set("panel_count", int64_t{160});
    run.set("created_at", std::string("2024-05-01 10:00:00"));
    return run;
}

std::string key_of(const Row& run, const std::string& file = " NACA0012.dat ", Value version = std::string("6.99")) {
    return run_key(file, std::string("XFOIL"), version, run);
}

}  // namespace

// Expected keys are SHA-1 digests of the joined parts, computed apart from
// this code.
TEST(RunKey, CasesOfTheIdentity) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        const char* field;
        Value value;
        const char* key;
    };
    const std::vector<Case> cases = {
        {"stored example", nullptr, {}, "d0330405cbda67fa3182"},
        {"integer Reynolds number", "reynolds", int64_t{200000}, "d0330405cbda67fa3182"},
        {"Reynolds number as text", "reynolds", std::string("2e5"), "d0330405cbda67fa3182"},
        {"real iteration limit", "iter_limit", 100.0, "d0330405cbda67fa3182"},
        {"iteration limit as text", "iter_limit", std::string(" 100 "), "d0330405cbda67fa3182"},
        {"null Reynolds number is empty, not 0", "reynolds", Value{}, "2be112e4c602d73c1ff3"},
        {"negative zero is kept", "alpha_start", -0.0, "16666db2fb4036064a4d"},
        {"not-a-number", "reynolds", nan, "14c42bc793dc9e3045b5"},
        {"not-a-number of the other sign", "reynolds", -nan, "14c42bc793dc9e3045b5"},
        {"text that is no number is empty", "reynolds", std::string("abc"), "2be112e4c602d73c1ff3"},
        {"null iteration limit is 0", "iter_limit", Value{}, "b974f8492c5d45d97af4"},
    };
    for (const Case& c : cases) {
        Row run = example_run();
        if (c.field) run.set(c.field, c.value);
        EXPECT_EQ(key_of(run), c.key) << c.what;
    }
    EXPECT_EQ(key_of(example_run(), "naca0012.DAT\t"), key_of(example_run())) << "case and white space";
    EXPECT_EQ(key_of(example_run(), " ＮＡＣＡ.dat"), key_of(example_run(), "ｎａｃａ.dat")) << "Unicode case";
    EXPECT_EQ(key_of(example_run(), "a.dat", Value{}), key_of(example_run(), "a.dat", std::string())) << "null version";
    EXPECT_NE(key_of(example_run(), "a.dat", int64_t{0}), key_of(example_run(), "a.dat", std::string("0.0")));
}

TEST(RunKey, FieldsThatCannotServeFail) {
    for (const Value& bad : {Value(std::string("100.0")), Value(std::string("abc")),
                             Value(std::numeric_limits<double>::infinity())}) {
        Row run = example_run();
        run.set("iter_limit", bad);
        EXPECT_THROW(key_of(run), InvalidValue);
    }
    Row lacking;
    const Row full = example_run();
    for (const auto& [name, value] : full.columns())
        if (name != "created_at") lacking.set(name, value);
    EXPECT_THROW(key_of(lacking), InvalidValue);
}

TEST(RecordLine, CompactUtf8WithStoredTypes) {
    Row row;
    row.set("id", int64_t{7});
    row.set("re", 200000.0);
    row.set("small", 1e-05);
    row.set("inf", std::numeric_limits<double>::infinity());
    row.set("nan", std::numeric_limits<double>::quiet_NaN());
    row.set("name", std::string("翼 \"A\"\nline"));
    row.set("none", Value{});
    std::ostringstream out;
    write_line(out, row_json(row));
    write_line(out, Json::object({{"k", Json::array({1, 2.5})}}));
    EXPECT_EQ(out.str(),
              "{\"id\":7,\"re\":200000.0,\"small\":1e-05,\"inf\":Infinity,\"nan\":NaN,"
              "\"name\":\"翼 \\\"A\\\"\\nline\",\"none\":null}\n{\"k\":[1,2.5]}\n");

    std::ostringstream bad;
    Row broken;
    broken.set("text", std::string("\xff\xfe"));
    EXPECT_THROW(write_line(bad, row_json(broken)), InvalidValue);
    EXPECT_TRUE(bad.str().empty()) << "nothing of a failed record is written";
}

TEST(AirfoilRecord, CarriedColumnsAndCoordinatesInOrder) {
    halvane::testing::TempDir dir;
    const Path db = dir / "catalogue.db";
    database::initialize(db);
    auto conn = database::connect(db);
    conn.exec(
        "INSERT INTO airfoils(id, name, filename, source, point_count, raw_text, imported_at) "
        "VALUES (3, 'A', 'a.dat', 'own', 2, 'A\n1 0\n0 0', '2024-01-01 00:00:00'),"
        "(4, 'B', 'b.dat', 'own', 0, '', '2024-01-01 00:00:00');"
        "INSERT INTO coordinates VALUES (3, 1, 0.0, 0.0), (3, 0, 1.0, 0.0);");
    std::vector<Row> rows = sqlite::all_rows(conn, "SELECT * FROM airfoils ORDER BY id");
    const Json a = airfoil_record(conn, rows[0]);
    std::vector<std::string> keys;
    for (const auto& item : a.items()) keys.push_back(item.key());
    std::vector<std::string> expected(AIRFOIL_COLUMNS.begin(), AIRFOIL_COLUMNS.end());
    expected.push_back(AIRFOIL_SOURCE_ID);
    expected.push_back("coordinates");
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(a[AIRFOIL_SOURCE_ID], 3) << "the airfoil's id in this catalogue";
    EXPECT_EQ(dump_json(a["coordinates"], JsonStyle::compact()), "[[1.0,0.0],[0.0,0.0]]");
    EXPECT_TRUE(a["max_camber"].is_null());
    EXPECT_EQ(airfoil_record(conn, rows[1])["coordinates"], Json::array());
}

TEST(ArchiveSections, NamesVersionsAndMembers) {
    std::vector<std::string> names;
    for (const Section& s : all_sections()) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"analyses", "aircraft", "propellers", "flights", "autocalc"}));
    ASSERT_NE(find_section("flights"), nullptr);
    EXPECT_EQ(find_section("flights")->version, 2);
    EXPECT_EQ(find_section("analyses")->files, (std::vector<std::string>{AIRFOILS, ANALYSES}));
    EXPECT_EQ(find_section("weather"), nullptr);
}

namespace {

void run_sql(const Path& path, const std::string& sql) {
    sqlite::Connection conn(path);
    conn.exec(sql);
}

std::vector<std::string> names_of(const std::vector<Row>& rows, const char* column = "name") {
    std::vector<std::string> out;
    for (const Row& r : rows) out.push_back(r.text(column));
    return out;
}

}  // namespace

TEST(OtherStores, BuiltInRowsLeftOutAndMissingFilesNotCreated) {
    halvane::testing::TempDir dir;
    OtherStores stores;
    stores.aircraft = {{"glider", dir / "glider.db"}, {"hpa", dir / "hpa.db"}};
    stores.aircraft_protected = {"標準グライダー (既定)", "翠湖型グライダー (既定)"};
    stores.propeller = dir / "propeller.db";
    stores.propeller_protected = {"標準 10x5 (2枚・既定)"};
    stores.autocalc = dir / "autocalc.db";
    EXPECT_TRUE(aircraft_rows(stores).empty());
    EXPECT_TRUE(propeller_rows(stores).empty());
    EXPECT_TRUE(autocalc_rows(stores).empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "counting or collecting creates no store";

    run_sql(dir / "glider.db",
            "CREATE TABLE aircraft(id INTEGER PRIMARY KEY, name TEXT, span REAL);"
            "INSERT INTO aircraft VALUES (5, '自作機', 12.5), (1, '標準グライダー (既定)', 10),"
            "(3, '標準グライダー (既定) 改', 11), (2, '翠湖型グライダー (既定)', 9), (4, NULL, NULL);");
    run_sql(dir / "hpa.db", "CREATE TABLE other(id INTEGER PRIMARY KEY);");
    run_sql(dir / "propeller.db",
            "CREATE TABLE propeller(id INTEGER PRIMARY KEY, name TEXT UNIQUE, note TEXT);"
            "INSERT INTO propeller VALUES (1, '標準 10x5 (2枚・既定)', ''), (2, 'スポーツ 11x7 (2枚)', 'x');");
    const std::vector<AircraftEntry> aircraft = aircraft_rows(stores);
    std::vector<std::string> carried;
    for (const AircraftEntry& e : aircraft) carried.push_back(e.kind + ":" + e.row.text("name"));
    EXPECT_EQ(carried, (std::vector<std::string>{"glider:標準グライダー (既定) 改", "glider:", "glider:自作機"}));
    std::vector<std::string> columns;
    for (const auto& [name, value] : aircraft.back().row.columns()) columns.push_back(name);
    EXPECT_EQ(columns, (std::vector<std::string>{"id", "name", "span"}));
    EXPECT_EQ(names_of(propeller_rows(stores)), (std::vector<std::string>{"スポーツ 11x7 (2枚)"}));
}

TEST(OtherStores, UnreadableStoreFailsNamingIt) {
    halvane::testing::TempDir dir;
    {
        std::ofstream(dir / "propeller.db") << "this is not a database, just some text of enough length to read";
    }
    OtherStores stores;
    stores.propeller = dir / "propeller.db";
    try {
        propeller_rows(stores);
        FAIL() << "an unreadable store must fail";
    } catch (const sqlite::DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("propeller.db"), std::string::npos) << e.what();
    }
}

TEST(OtherStores, FlightsWithSamplesAndAutocalcWithChildren) {
    halvane::testing::TempDir dir;
    run_sql(dir / "gliderSIM.db",
            "CREATE TABLE flights(id INTEGER PRIMARY KEY, attempt_name TEXT);"
            "CREATE TABLE flight_samples(id INTEGER PRIMARY KEY, flight_id INTEGER, sequence INTEGER, time_s REAL);"
            "INSERT INTO flights VALUES (1, 'a'), (2, 'b');"
            "INSERT INTO flight_samples VALUES (10, 1, 2, 0.2), (11, 1, 0, 0.0), (12, 1, 1, 0.1);");
    OtherStores stores;
    stores.flights = {{"glider", dir / "unused.db"}, {"hpa", dir / "hpaSIM.db"}};
    std::vector<std::string> opened;
    stores.open_flights = [&](const std::string& kind) {
        opened.push_back(kind);
        return dir / (kind + "SIM.db");
    };
    const std::vector<FlightEntry> flights = flight_rows(stores);
    EXPECT_EQ(opened, (std::vector<std::string>{"glider", "hpa"}));
    ASSERT_EQ(flights.size(), 2u);
    EXPECT_EQ(flights[0].kind, "glider");
    EXPECT_EQ(names_of(flights[0].samples, "id"), (std::vector<std::string>{"11", "12", "10"}));
    EXPECT_EQ(flights[0].samples[0].text("flight_id"), "1");
    EXPECT_TRUE(flights[1].samples.empty());

    stores.autocalc = dir / "autocalc.db";
    run_sql(stores.autocalc,
            "CREATE TABLE autocalc_runs(id INTEGER PRIMARY KEY, label TEXT);"
            "CREATE TABLE autocalc_sections(id INTEGER PRIMARY KEY, run_id INTEGER, panel INTEGER);"
            "INSERT INTO autocalc_runs VALUES (1, 'r1'), (2, 'r2');"
            "INSERT INTO autocalc_sections VALUES (1, 1, 2), (2, 1, 1);");
    EXPECT_TRUE(autocalc_rows(stores).empty()) << "without its track table the store carries nothing";
    run_sql(stores.autocalc,
            "CREATE TABLE autocalc_track(id INTEGER PRIMARY KEY, run_id INTEGER, sequence INTEGER);"
            "INSERT INTO autocalc_track VALUES (1, 2, 1), (2, 2, 0);");
    const std::vector<AutocalcEntry> runs = autocalc_rows(stores);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(names_of(runs[0].sections, "panel"), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(runs[0].track.empty());
    EXPECT_TRUE(runs[1].sections.empty());
    EXPECT_EQ(names_of(runs[1].track, "sequence"), (std::vector<std::string>{"0", "1"}));
}
