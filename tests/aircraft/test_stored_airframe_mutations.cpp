// Seeded mutations of what the aircraft and propeller stores hand back: a
// row's values replaced by what another program may leave in a column (text
// in a number column, an infinity, 1e308, a huge integer, bytes that are no
// UTF-8, a text of brackets), and the values inside an airframe's stored
// tables (planform, fuselage sections, spine) replaced, repeated or taken
// out. Each row reads as an airframe or propeller whose every part builds
// with finite vertices, or is refused with InvalidValue: never another
// error, a crash or undefined behaviour (the tests run under the address and
// undefined-behaviour sanitizers).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "aircraft/aircraft_db.h"
#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "common/json_text.h"
#include "propeller/geometry.h"
#include "propeller/propeller_db.h"
#include "support/test_support.h"

using namespace halvane;
using sqlite::Row;
using sqlite::Value;

namespace {

Value odd_column(std::mt19937_64& random) {
    const std::vector<Value> values = {std::monostate{},
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(),
                                       1e308,
                                       -1e308,
                                       -0.0,
                                       1e-310,
                                       std::numeric_limits<int64_t>::max(),
                                       std::numeric_limits<int64_t>::min(),
                                       int64_t{-1},
                                       int64_t{0},
                                       std::string("text"),
                                       std::string("1e308"),
                                       std::string("nan"),
                                       std::string("\xFF\xFE"),
                                       std::string("[[0, 1], [1e308, 2]]"),
                                       std::string(R"({"r_m": [1, 2], "chord_m": [1, 1], "beta_rad": [0, 0]})"),
                                       std::string(100000, '[')};
    return values[random() % values.size()];
}

Json odd_item(std::mt19937_64& random) {
    const std::vector<Json> values = {std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      1e308, -1e308, -0.0, 1e-300, 0.5000000001, 999.0, 1e5, -1, 0,
                                      std::numeric_limits<int64_t>::max(), "text", "0.5", nullptr, true,
                                      Json::array(), Json::object(), Json::array({0.1, 0.2})};
    return values[random() % values.size()];
}

// One item of a table replaced by odd_item, or a row repeated or taken out.
void mutate_table(Json& j, std::mt19937_64& random, bool top = true) {
    if ((j.is_array() || j.is_object()) && !j.empty() && (top || random() % 5 != 0)) {
        if (j.is_array() && random() % 10 == 0) {
            j.push_back(j[random() % j.size()]);
        } else if (j.is_array() && random() % 10 == 0) {
            j.erase(j.begin() + static_cast<std::ptrdiff_t>(random() % j.size()));
        } else {
            mutate_table(*std::next(j.begin(), static_cast<std::ptrdiff_t>(random() % j.size())), random, false);
        }
        return;
    }
    j = odd_item(random);
}

template <class Parts>
void expect_finite(const Parts& parts, int round) {
    for (const auto& [name, mesh] : parts) EXPECT_TRUE(mesh.vertices.allFinite()) << "round " << round << ", " << name;
}

}  // namespace

TEST(StoredAirframeMutations, RowsWithOddValuesReadAsBuildablePartsOrAreRefused) {
    halvane::testing::TempDir dir;
    std::vector<Row> aircraft_rows = aircraft_db::AircraftDB("glider", dir / "glider.db").list();
    for (const Row& row : aircraft_db::AircraftDB("hpa", dir / "hpa.db").list()) aircraft_rows.push_back(row);
    const std::vector<Row> propeller_rows = propeller_db::PropellerDB(dir / "propeller.db").list();
    ASSERT_FALSE(aircraft_rows.empty());
    ASSERT_FALSE(propeller_rows.empty());
    std::mt19937_64 random(20270103);
    for (int round = 0; round < 500; ++round) {
        const bool airframe = random() % 2 == 0;
        Row row = airframe ? aircraft_rows[random() % aircraft_rows.size()]
                           : propeller_rows[random() % propeller_rows.size()];
        std::vector<std::string> columns;
        for (const auto& [name, value] : row.columns()) columns.push_back(name);
        for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits)
            row.set(columns[random() % columns.size()], odd_column(random));
        try {
            std::vector<std::string> problems;
            if (airframe) {
                const aircraft::AircraftSpec spec = aircraft_db::AircraftDB::to_spec(row, problems);
                const auto propeller = aircraft_db::AircraftDB::to_prop_spec(row, problems);
                (void)aircraft_db::AircraftDB::to_ziri6_genome(row);
                try {
                    aircraft_db::AircraftDB::check_row(row);
                } catch (const InvalidValue&) {
                }
                expect_finite(aircraft::build_aircraft(spec, propeller ? &*propeller : nullptr), round);
            } else {
                const geometry::PropellerSpec spec = propeller_db::PropellerDB::to_spec(row, problems);
                try {
                    (void)propeller_db::PropellerDB::checked_spec(row);
                } catch (const InvalidValue&) {
                }
                expect_finite(geometry::build_propeller(spec), round);
            }
        } catch (const InvalidValue&) {
        }
        if (HasFailure()) FAIL() << "round " << round;
    }
}

TEST(StoredAirframeMutations, OddTablesBuildFiniteMeshesOrAreRefused) {
    std::vector<aircraft::AircraftSpec> airframes = {aircraft::glider_airframe(), aircraft::human_powered_airframe(),
                                                     aircraft::tessaro_glider_airframe(),
                                                     aircraft::hang_glider_airframe()};
    for (aircraft::AircraftSpec& a : airframes) {
        if (a.planform_json.empty()) a.set_planform_sections({{0.0, 1.0, 0}, {0.5, 0.8, 0}, {1.0, 0.4, 0}});
        if (a.fuselage_json.empty()) a.set_fuselage_stations(aircraft::seeded_fuselage_stations(a));
        if (a.fuselage_spine_json.empty()) a.set_fuselage_spine_stations({{0.0, 0.0, 0.0}, {0.5, 0.0, 0.1}, {1.0, 0.0, 0.2}});
    }
    std::mt19937_64 random(20270104);
    for (int round = 0; round < 200; ++round) {
        aircraft::AircraftSpec spec = airframes[random() % airframes.size()];
        std::string* tables[] = {&spec.planform_json, &spec.fuselage_json, &spec.fuselage_spine_json};
        std::string& text = *tables[random() % 3];
        Json table = parse_json(text);
        for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) mutate_table(table, random);
        text = dump_json(table);
        try {
            const PartMeshMap parts = aircraft::build_aircraft(spec);
            expect_finite(parts, round);
            (void)aircraft::aircraft_solid_seam_lines(spec, &parts);
            (void)aircraft::fuselage_table_problems(spec);
        } catch (const InvalidValue&) {
        }
        if (HasFailure()) FAIL() << "round " << round << ": " << text.substr(0, 300);
    }
}
