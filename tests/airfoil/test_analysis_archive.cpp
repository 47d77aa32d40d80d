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
    expected.push_back("coordinates");
    EXPECT_EQ(keys, expected);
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
