// An autocalc.db written row by row through SQLite's own interface, with
// bound statements, as another program would: two sound runs (40 m and 30 m,
// each with two panels and three track samples) and a third (35 m) whose one
// column takes a value no writer of this program stores there.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace halvane::testing {

// A value bound as a blob (SQLite keeps its bytes and their count).
struct Blob {
    std::string bytes;
};
using StoredValue = std::variant<std::nullptr_t, int64_t, double, std::string, Blob>;

class HandWritten {
public:
    explicit HandWritten(const std::filesystem::path& file) {
        EXPECT_EQ(sqlite3_open_v2(file.string().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    }
    ~HandWritten() { sqlite3_close(db_); }
    HandWritten(const HandWritten&) = delete;
    HandWritten& operator=(const HandWritten&) = delete;

    // Runs `sql` with `values` bound to its parameters in order; returns the
    // row id of the last insert.
    int64_t run(const std::string& sql, const std::vector<StoredValue>& values = {}) {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(db_);
        int index = 0;
        for (const StoredValue& value : values) {
            ++index;
            if (const auto* i = std::get_if<int64_t>(&value)) {
                sqlite3_bind_int64(stmt, index, *i);
            } else if (const auto* d = std::get_if<double>(&value)) {
                sqlite3_bind_double(stmt, index, *d);
            } else if (const auto* t = std::get_if<std::string>(&value)) {
                sqlite3_bind_text(stmt, index, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
            } else if (const auto* b = std::get_if<Blob>(&value)) {
                sqlite3_bind_blob(stmt, index, b->bytes.data(), static_cast<int>(b->bytes.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(stmt, index);
            }
        }
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db_);
        sqlite3_finalize(stmt);
        return sqlite3_last_insert_rowid(db_);
    }

    // One run as this program stores it, with two panels and three samples.
    int64_t sound_run(double distance_m, const std::string& label) {
        const int64_t id = run(
            "INSERT INTO autocalc_runs (created_at, label, distance_m, duration_s, total_mass_kg, span_m, "
            "wing_area_m2, aspect_ratio, wing_setting_deg, tail_setting_deg, root_thickness, dt_s, strips, "
            "speed_min_mps, speed_max_mps) VALUES (?, ?, ?, 6.5, 95.0, 10.0, 8.0, 12.5, 4.25, -1.5, 0.12, 0.02, "
            "28, 7.0, 9.5)",
            {std::string("2026-12-18T10:42:07"), label, distance_m});
        for (int64_t panel = 0; panel < 2; ++panel)
            run("INSERT INTO autocalc_sections (run_id, panel, eta_start, eta_end, chord_m, dihedral_deg, airfoil_id, "
                "airfoil_name, thickness, reynolds) VALUES (?, ?, ?, ?, 1.2, 2.0, 7, ?, 0.12, 350000.0)",
                {id, panel, 0.5 * static_cast<double>(panel), 0.5 * static_cast<double>(panel + 1),
                 std::string(panel == 0 ? "翼型A" : "翼型B")});
        for (int64_t k = 0; k < 3; ++k)
            run("INSERT INTO autocalc_track (run_id, sequence, time_s, x_m, z_m, pitch_deg, speed_mps) "
                "VALUES (?, ?, ?, ?, 10.0, -3.0, 8.0)",
                {id, k, static_cast<double>(k), distance_m * static_cast<double>(k) / 2.0});
        return id;
    }

private:
    sqlite3* db_ = nullptr;
};

// One damaged value: the table and column it is written to, and the value.
struct DamagedValue {
    const char* what;
    const char* table;
    const char* column;
    StoredValue value;
};

// The table of damaged values: text, a blob, an infinity, NaN as text, a
// negative or zero where only more makes sense, a value out of range, a
// fraction where a whole number is kept. SQLite keeps text that spells a
// number as that number in a number column, so each text here is none.
inline std::vector<DamagedValue> damaged_values() {
    const double inf = std::numeric_limits<double>::infinity();
    return {
        {"distance as words", "autocalc_runs", "distance_m", std::string("far")},
        {"distance as nan", "autocalc_runs", "distance_m", std::string("nan")},
        {"distance infinite", "autocalc_runs", "distance_m", inf},
        {"distance as a double's bytes", "autocalc_runs", "distance_m",
         Blob{std::string("\x00\x00\x00\x00\x00\x80\x41\x40", 8)}},
        {"distance as a short blob", "autocalc_runs", "distance_m", Blob{std::string("\x01\x02\x03", 3)}},
        {"distance with a unit", "autocalc_runs", "distance_m", std::string("35.0 m")},
        {"duration negative", "autocalc_runs", "duration_s", -6.5},
        {"duration as inf", "autocalc_runs", "duration_s", std::string("inf")},
        {"total mass negative", "autocalc_runs", "total_mass_kg", -95.0},
        {"total mass infinite", "autocalc_runs", "total_mass_kg", -inf},
        {"span negative", "autocalc_runs", "span_m", -10.0},
        {"span as nan", "autocalc_runs", "span_m", std::string("NaN")},
        {"wing area negative", "autocalc_runs", "wing_area_m2", -8.0},
        {"aspect ratio as words", "autocalc_runs", "aspect_ratio", std::string("long")},
        {"wing setting as nan", "autocalc_runs", "wing_setting_deg", std::string("nan")},
        {"tail setting infinite", "autocalc_runs", "tail_setting_deg", inf},
        {"root thickness above one", "autocalc_runs", "root_thickness", 12.0},
        {"root thickness negative", "autocalc_runs", "root_thickness", -0.12},
        {"touchdown flag 2", "autocalc_runs", "touchdown", int64_t{2}},
        {"ground effect a fraction", "autocalc_runs", "ground_effect", 0.5},
        {"time step zero", "autocalc_runs", "dt_s", 0.0},
        {"strips zero", "autocalc_runs", "strips", int64_t{0}},
        {"strips a fraction", "autocalc_runs", "strips", 27.5},
        {"panel eta above one", "autocalc_sections", "eta_end", 1.5},
        {"chord negative", "autocalc_sections", "chord_m", -1.2},
        {"thickness as words", "autocalc_sections", "thickness", std::string("thin")},
        {"reynolds infinite", "autocalc_sections", "reynolds", inf},
        {"panel as words", "autocalc_sections", "panel", std::string("root")},
        {"track time negative", "autocalc_track", "time_s", -1.0},
        {"track speed as nan", "autocalc_track", "speed_mps", std::string("nan")},
        {"track sequence a fraction", "autocalc_track", "sequence", 1.5},
    };
}

}  // namespace halvane::testing
