#include "airfoil/analysis_archive.h"

#include <QCryptographicHash>
#include <QString>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>

#include "airfoil/archive_import.h"
#include "airfoil/archive_reading.h"
#include "airfoil/database.h"
#include "airfoil/zip_file.h"
#include "common/atomic_file.h"
#include "common/data_location.h"
#include "common/json_scan.h"
#include "common/language.h"
#include "common/log.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane::analysis_archive {

namespace {

using sqlite::Row;
using sqlite::Value;

// Python-style truthiness of a stored value: null, "" and zero are empty.
bool is_empty(const Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return true;
    if (auto t = std::get_if<std::string>(&v)) return t->empty();
    if (auto i = std::get_if<int64_t>(&v)) return *i == 0;
    return std::get<double>(v) == 0.0;
}

std::string text_of(const Value& v) {
    if (is_empty(v)) return {};
    if (auto t = std::get_if<std::string>(&v)) return *t;
    if (auto i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    return format_repr(std::get<double>(v));
}

const Value& field(const Row& run, const char* name) {
    const Value* v = run.find(name);
    if (v == nullptr) throw InvalidValue(std::string("run has no field ") + name);
    return *v;
}

std::string number_part(const Row& run, const char* name) {
    field(run, name);
    const std::optional<double> x = run.real(name);
    if (!x) return {};
    return format_g(*x, 6);
}

std::string whole_part(const Row& run, const char* name) {
    if (is_empty(field(run, name))) return "0";
    const std::optional<int64_t> n = run.integer(name);
    if (!n) throw InvalidValue(std::string("not a whole number: ") + name + " = " + run.text(name));
    return std::to_string(*n);
}

std::string lower(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

bool file_exists(const Path& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Runs `read` on a connection to an existing store file. A missing table
// gives nothing; any other failure names the file.
template <class Read>
auto read_store(const Path& path, const std::string& table, Read read) -> decltype(read(std::declval<sqlite::Connection&>())) {
    try {
        sqlite::Connection conn = database::connect(path);
        auto exists = conn.prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?");
        exists.bind_all(table);
        if (!exists.step()) return {};
        conn.exec("BEGIN");  // one read snapshot for the whole collection
        return read(conn);
    } catch (const sqlite::DatabaseError& e) {
        throw sqlite::DatabaseError(path.filename().string() + ": " + e.what(), e.code());
    }
}

std::vector<Row> query_rows(sqlite::Connection& conn, const std::string& sql, int64_t parameter) {
    auto st = conn.prepare(sql);
    st.bind_all(parameter);
    std::vector<Row> rows;
    while (st.step()) rows.push_back(st.row());
    return rows;
}

int64_t row_id(const Row& row) { return row.integer("id").value_or(0); }

}  // namespace

const std::vector<Section>& all_sections() {
    static const std::vector<Section> sections = {
        {SECTION_ANALYSES, "翼型の解析結果", 1, {AIRFOILS, ANALYSES}},
        {SECTION_AIRCRAFT, "機体データベース", 1, {AIRCRAFT}},
        {SECTION_PROPELLERS, "プロペラ", 1, {PROPELLERS}},
        {SECTION_FLIGHTS, "シミュレーションの飛行記録", 2, {FLIGHTS}},
        {SECTION_AUTOCALC, "自動計算の記録", 1, {AUTOCALC}},
    };
    return sections;
}

const Section* find_section(std::string_view name) {
    for (const Section& s : all_sections())
        if (name == s.name) return &s;
    return nullptr;
}

std::string run_key(const Value& airfoil_filename, const Value& solver_name, const Value& solver_version,
                    const Row& run) {
    std::vector<std::string> parts;
    parts.push_back(lower(strip(text_of(airfoil_filename))));
    parts.push_back(text_of(solver_name));
    parts.push_back(text_of(solver_version));
    parts.push_back(text_of(field(run, "status")));
    for (const char* name : KEY_NUMBERS) parts.push_back(number_part(run, name));
    parts.push_back(whole_part(run, "iter_limit"));
    parts.push_back(whole_part(run, "panel_count"));
    parts.push_back(text_of(field(run, "created_at")));
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += '\x01';
        joined += parts[i];
    }
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(joined), QCryptographicHash::Sha1);
    return digest.toHex().left(20).toStdString();
}

sqlite::Row keyed_run(const Row& run) {
    Row keyed = run;
    for (const char* name : RUN_WHOLE_KEY_COLUMNS)
        if (!run.is_null(name) && !run.integer(name)) keyed.set(name, Value{});
    return keyed;
}

std::string app_version() { return data_archive::operations().app_version; }

Json value_json(const Value& value) {
    if (auto i = std::get_if<int64_t>(&value)) return Json(*i);
    if (auto d = std::get_if<double>(&value)) return Json(*d);
    if (auto t = std::get_if<std::string>(&value)) return Json(*t);
    return Json(nullptr);
}

void append_row(std::string& out, const sqlite::Statement& st, const std::vector<std::string>& keys) {
    out += '{';
    for (int c = 0; c < st.column_count(); ++c) {
        if (c > 0) out += ',';
        out += keys[static_cast<size_t>(c)];
        const Value v = st.get_value(c);
        if (auto i = std::get_if<int64_t>(&v)) out += std::to_string(*i);
        else if (auto d = std::get_if<double>(&v)) out += json_number_text(*d);
        else if (auto t = std::get_if<std::string>(&v)) append_json_string(out, *t);
        else out += "null";
    }
    out += '}';
}

Json row_json(const Row& row) {
    Json out = Json::object();
    for (const auto& [name, value] : row.columns()) out[name] = value_json(value);
    return out;
}

namespace {

// Appends the record as one compact JSON line ended by "\n"; nothing is
// appended when the record holds text that is not UTF-8.
void append_line(std::string& out, const Json& record) {
    std::string text = dump_json(record, JsonStyle::compact());
    if (!is_valid_utf8(text)) throw InvalidValue("UTF-8 として読めない文字列は書庫に書けません");
    text += '\n';
    out += text;
}

}  // namespace

void write_line(std::ostream& out, const Json& record) {
    std::string line;
    append_line(line, record);
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    if (!out) throw Error("アーカイブの書き込みに失敗しました");
}

Json airfoil_record(sqlite::Connection& conn, const Row& row) {
    const std::optional<int64_t> id = row.integer("id");
    if (!id) throw InvalidValue("airfoil row has no id");
    Json record = Json::object();
    for (const char* name : AIRFOIL_COLUMNS) {
        const Value* v = row.find(name);
        if (v == nullptr) throw InvalidValue(std::string("airfoil row has no field ") + name);
        record[name] = value_json(*v);
    }
    if (const Value* v = row.find(AIRFOIL_LATER_COLUMN); v != nullptr && !std::holds_alternative<std::monostate>(*v))
        record[AIRFOIL_LATER_COLUMN] = value_json(*v);
    // Only a note of text: the column holds nothing else that an import takes.
    if (const Value* v = row.find(AIRFOIL_REPAIR_NOTE); v != nullptr) {
        if (const auto* note = std::get_if<std::string>(v); note != nullptr && !note->empty())
            record[AIRFOIL_REPAIR_NOTE] = *note;
    }
    record[AIRFOIL_SOURCE_ID] = *id;
    Json coordinates = Json::array();
    auto st = conn.prepare("SELECT x, y FROM coordinates WHERE airfoil_id=? ORDER BY sequence");
    st.bind_all(*id);
    while (st.step()) coordinates.push_back(Json::array({value_json(st.get_value(0)), value_json(st.get_value(1))}));
    record["coordinates"] = std::move(coordinates);
    return record;
}

// ------------------------------------------------------------ other stores

std::vector<Row> table_rows(const Path& path, const std::string& table) {
    if (!file_exists(path)) return {};
    return read_store(path, table, [&](sqlite::Connection& conn) {
        return sqlite::all_rows(conn, "SELECT * FROM " + table + " ORDER BY id");
    });
}

namespace {

// The rows of `table` that a new store lays out (`make` fills a file given
// to it), made in a folder of their own under the temporary folder and
// removed with it. Nothing without a maker.
std::vector<Row> laid_out_rows(const std::function<void(const Path&)>& make, const std::string& table) {
    if (!make) return {};
    struct Removed {
        Path folder;
        ~Removed() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } removed{make_temp_folder("halvane-built-in-")};
    const Path file = removed.folder / "store.db";
    make(file);
    return table_rows(file, table);
}

// Whether the stored row carries the user's data: a row under a name of the
// store's built-in rows stays home only while it holds what a new store lays
// out under that name (every installation has that row), not once the user
// has written a design over it. Without a maker a built-in name stays home.
// The stores' own columns are compared both ways, the row id and its times
// left out.
class BuiltInRows {
public:
    BuiltInRows(const std::set<std::string>& names, std::function<void(const Path&)> make, std::string table)
        : names_(names), make_(std::move(make)), table_(std::move(table)) {}

    bool carried(const Row& row) {
        const std::string name = row.text("name");
        if (!names_.contains(name)) return true;
        if (!make_) return false;
        if (!laid_out_) {
            // Rows that cannot be compared go with the archive: an import
            // passes over the ones its store holds alike.
            try {
                laid_out_ = laid_out_rows(make_, table_);
            } catch (const std::exception& e) {
                log_message(LogLevel::warning, "analysis_archive",
                            std::string("組み込みの行と比べられないため、書庫に入れます: ") + e.what());
                laid_out_.emplace();
            }
        }
        static const std::set<std::string> volatile_columns = {"id", "created_at", "updated_at"};
        const Json stored = row_json(row);
        for (const Row& built_in : *laid_out_) {
            if (built_in.text("name") != name) continue;
            const Json fresh = row_json(built_in);
            return !(same_row(stored, fresh, volatile_columns) && same_row(fresh, stored, volatile_columns));
        }
        return true;  // no built-in row of that name here: the user's own
    }

private:
    const std::set<std::string>& names_;
    std::function<void(const Path&)> make_;
    std::string table_;
    std::optional<std::vector<Row>> laid_out_;
};

}  // namespace

std::vector<AircraftEntry> aircraft_rows(const OtherStores& stores) {
    std::vector<AircraftEntry> out;
    for (const auto& [kind, path] : stores.aircraft) {
        std::function<void(const Path&)> make;
        if (stores.make_aircraft) make = [&stores, kind = kind](const Path& file) { stores.make_aircraft(kind, file); };
        BuiltInRows built_in(stores.aircraft_protected, make, "aircraft");
        for (Row& row : table_rows(path, "aircraft"))
            if (built_in.carried(row)) out.push_back({kind, std::move(row)});
    }
    return out;
}

std::vector<Row> propeller_rows(const OtherStores& stores) {
    std::vector<Row> out;
    BuiltInRows built_in(stores.propeller_protected, stores.make_propeller, "propeller");
    for (Row& row : table_rows(stores.propeller, "propeller"))
        if (built_in.carried(row)) out.push_back(std::move(row));
    return out;
}

namespace {

// Runs `read`; a store failure names the file.
template <class Read>
auto named(const Path& path, Read read) {
    try {
        return read();
    } catch (const sqlite::DatabaseError& e) {
        throw sqlite::DatabaseError(path.filename().string() + ": " + e.what(), e.code());
    }
}

// The flight-record stores: every flight row at once, then one flight's
// samples at a time, so that no more than one flight's samples are ever
// held. Each read is a short transaction of its own, so that a landing
// stored meanwhile is not refused; a flight removed meanwhile has no samples
// to visit and is reported gone.
class FlightReader {
public:
    struct Flight {
        size_t store;
        std::string kind;
        Row row;
    };

    explicit FlightReader(const OtherStores& stores) {
        for (const auto& [kind, stored_path] : stores.flights) {
            const Path path = stores.open_flights ? stores.open_flights(kind) : stored_path;
            if (!file_exists(path)) continue;
            std::unique_ptr<Store> store;
            const bool present = named(path, [&] {
                store = std::make_unique<Store>(Store{path, database::connect(path), std::nullopt});
                auto exists = store->conn.prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name='flights'");
                if (!exists.step()) return false;
                for (Row& row : sqlite::all_rows(store->conn, "SELECT * FROM flights ORDER BY id"))
                    flights_.push_back({stores_.size(), kind, std::move(row)});
                return true;
            });
            if (present) stores_.push_back(std::move(store));
        }
    }

    const std::vector<Flight>& flights() const { return flights_; }

    // Calls `visit` with the statement standing on each sample of the
    // flight, in sequence order; false (and no visit) when the flight is gone.
    template <class Visit>
    bool samples(const Flight& flight, Visit visit) {
        Store& store = *stores_[flight.store];
        return named(store.path, [&] {
            store.conn.exec("BEGIN");
            struct End {
                Store& store;
                ~End() {
                    if (store.samples) store.samples->reset();
                    try {
                        if (store.conn.in_transaction()) store.conn.exec("COMMIT");
                    } catch (...) {
                    }
                }
            } end{store};
            {
                auto there = store.conn.prepare("SELECT 1 FROM flights WHERE id=?");
                there.bind_all(row_id(flight.row));
                if (!there.step()) return false;
            }
            if (!store.samples)
                store.samples.emplace(
                    store.conn.prepare("SELECT * FROM flight_samples WHERE flight_id=? ORDER BY sequence"));
            store.samples->reset();
            store.samples->bind_all(row_id(flight.row));
            while (store.samples->step()) visit(*store.samples);
            return true;
        });
    }

private:
    struct Store {
        Path path;
        sqlite::Connection conn;
        std::optional<sqlite::Statement> samples;
    };

    std::vector<std::unique_ptr<Store>> stores_;
    std::vector<Flight> flights_;
};

// The flights' rows, without their samples.
std::vector<Row> rows_of(const std::vector<FlightReader::Flight>& flights) {
    std::vector<Row> rows;
    for (const FlightReader::Flight& flight : flights) rows.push_back(flight.row);
    return rows;
}

}  // namespace

std::vector<FlightEntry> flight_rows(const OtherStores& stores) {
    FlightReader reader(stores);
    std::vector<FlightEntry> out;
    for (const FlightReader::Flight& flight : reader.flights()) {
        FlightEntry entry{flight.kind, flight.row, {}};
        if (reader.samples(flight, [&](sqlite::Statement& st) { entry.samples.push_back(st.row()); }))
            out.push_back(std::move(entry));
    }
    return out;
}

std::vector<AutocalcEntry> autocalc_rows(const OtherStores& stores) {
    if (!file_exists(stores.autocalc)) return {};
    return read_store(stores.autocalc, "autocalc_runs", [&](sqlite::Connection& conn) {
        std::vector<AutocalcEntry> out;
        for (const AutocalcChild& child : AUTOCALC_CHILDREN) {
            auto exists = conn.prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?");
            exists.bind_all(std::string(child.table));
            if (!exists.step()) return out;
        }
        for (Row& run : sqlite::all_rows(conn, "SELECT * FROM autocalc_runs ORDER BY id")) {
            AutocalcEntry entry{std::move(run), {}, {}};
            for (const AutocalcChild& child : AUTOCALC_CHILDREN) {
                auto rows = query_rows(conn,
                                       std::string("SELECT * FROM ") + child.table + " WHERE run_id=? ORDER BY " +
                                           child.order,
                                       row_id(entry.run));
                (std::string_view(child.key) == "sections" ? entry.sections : entry.track) = std::move(rows);
            }
            out.push_back(std::move(entry));
        }
        return out;
    });
}

// ------------------------------------------------------------ airfoil ids of rows

bool nests_within_cap(std::string_view text) { return json_nests_within(text, JSON_DEPTH_CAP); }

namespace {

// A text member of a record ("" for absent or null; numbers in JSON form).
std::string member_text(const Json& record, const char* key) {
    if (!record.is_object()) return {};
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : dump_json(*it, JsonStyle::compact());
}

// The JSON value a text member holds, or a discarded value.
Json json_in_text(const Json& text) {
    if (!text.is_string()) return Json(Json::value_t::discarded);
    const std::string& t = text.get_ref<const std::string&>();
    if (!nests_within_cap(t)) return Json(Json::value_t::discarded);
    return try_parse_json(t);
}

void visit_member(Json& row, const char* column, const std::string& what, const AirfoilIdVisit& visit) {
    if (const auto it = row.find(column); it != row.end()) visit(*it, what + " の " + column);
}

// The item at `index` of each row of a table kept as JSON text (an array of
// arrays); the text is written again only when an item changed.
bool visit_table_text(Json& text, size_t index, const std::string& what, const AirfoilIdVisit& visit) {
    Json rows = json_in_text(text);
    if (rows.is_discarded() || !rows.is_array()) return false;
    bool changed = false;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].is_array() && rows[i].size() > index)
            changed |= visit(rows[i][index], what + " の " + std::to_string(i + 1) + " 行目");
    if (changed) text = dump_json(rows);
    return changed;
}

void visit_table_member(Json& row, const char* column, size_t index, const std::string& what,
                        const AirfoilIdVisit& visit) {
    if (const auto it = row.find(column); it != row.end()) visit_table_text(*it, index, what + " の " + column, visit);
}

}  // namespace

void visit_airfoil_ids(Json& row, AirfoilRows kind, const AirfoilIdVisit& visit) {
    if (!row.is_object()) return;
    switch (kind) {
    case AirfoilRows::aircraft: {
        const std::string what = "機体「" + member_text(row, "name") + "」";
        visit_member(row, "wing_airfoil_id", what, visit);
        visit_member(row, "tail_airfoil_id", what, visit);
        visit_table_member(row, "planform_json", 2, what, visit);
        const auto prop = row.find("prop_json");
        if (prop == row.end()) return;
        Json spec = json_in_text(*prop);
        if (spec.is_discarded() || !spec.is_object()) return;
        bool changed = false;
        if (const auto it = spec.find("airfoil_id"); it != spec.end())
            changed |= visit(*it, what + " の prop_json の airfoil_id");
        if (const auto it = spec.find("blade_json"); it != spec.end())
            changed |= visit_table_text(*it, 3, what + " の prop_json の blade_json", visit);
        if (changed) *prop = dump_json(spec, {.ensure_ascii = false});
        return;
    }
    case AirfoilRows::propeller: {
        const std::string what = "プロペラ「" + member_text(row, "name") + "」";
        visit_member(row, "airfoil_id", what, visit);
        visit_table_member(row, "blade_json", 3, what, visit);
        return;
    }
    case AirfoilRows::flight: {
        const std::string what = "飛行記録「" + member_text(row, "attempt_name") + "」";
        // Each JSON text of the row in turn, written again when an item changed.
        const auto visit_text = [&](const char* column, const std::function<bool(Json&)>& visit_value) {
            const auto it = row.find(column);
            if (it == row.end()) return;
            Json value = json_in_text(*it);
            if (!value.is_discarded() && visit_value(value)) *it = dump_json(value, {.ensure_ascii = false});
        };
        const auto visit_as = [&](AirfoilRows inner, const char* column) {
            visit_text(column, [&](Json& value) {
                bool changed = false;
                visit_airfoil_ids(value, inner, [&](Json& item, const std::string& where) {
                    const bool one = visit(item, what + " の " + column + "（" + where + "）");
                    changed |= one;
                    return one;
                });
                return changed;
            });
        };
        visit_as(AirfoilRows::aircraft, "aircraft_json");
        visit_as(AirfoilRows::propeller, "propeller_json");
        visit_text("airfoils_json", [&](Json& list) {
            bool changed = false;
            if (!list.is_array()) return false;
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].is_object() && list[i].contains("id"))
                    changed |= visit(list[i]["id"], what + " の airfoils_json の " + std::to_string(i + 1) + " 番目");
            return changed;
        });
        return;
    }
    case AirfoilRows::autocalc: {
        const auto sections = row.find("sections");
        if (sections == row.end() || !sections->is_array()) return;
        const auto run = row.find("run");
        const std::string what = "自動計算「" + (run == row.end() ? std::string() : member_text(*run, "created_at")) + "」";
        for (Json& section : *sections)
            if (section.is_object())
                visit_member(section, "airfoil_id", what + " の区間 " + member_text(section, "panel"), visit);
        return;
    }
    }
}

namespace {

Json autocalc_record(const AutocalcEntry& e) {
    Json record = Json::object({{"run", row_json(e.run)}});
    for (const AutocalcChild& child : AUTOCALC_CHILDREN) {
        Json rows = Json::array();
        for (const Row& r : std::string_view(child.key) == "sections" ? e.sections : e.track) rows.push_back(row_json(r));
        record[child.key] = std::move(rows);
    }
    return record;
}

}  // namespace

std::set<int64_t> named_airfoil_ids(const std::vector<AircraftEntry>& aircraft, const std::vector<Row>& propellers,
                                    const std::vector<AutocalcEntry>& autocalc, const std::vector<Row>& flights) {
    std::set<int64_t> ids;
    const AirfoilIdVisit collect = [&ids](Json& item, const std::string&) {
        if (const std::optional<int> id = json_item_id(item); id && *id > 0) ids.insert(*id);
        return false;
    };
    for (const AircraftEntry& e : aircraft) {
        Json row = row_json(e.row);
        visit_airfoil_ids(row, AirfoilRows::aircraft, collect);
    }
    for (const Row& r : propellers) {
        Json row = row_json(r);
        visit_airfoil_ids(row, AirfoilRows::propeller, collect);
    }
    for (const AutocalcEntry& e : autocalc) {
        Json record = autocalc_record(e);
        visit_airfoil_ids(record, AirfoilRows::autocalc, collect);
    }
    for (const Row& r : flights) {
        Json row = row_json(r);
        visit_airfoil_ids(row, AirfoilRows::flight, collect);
    }
    return ids;
}

namespace {

// The airfoil rows an export carries unless all airfoils are chosen: the
// user's own, those that runs use, and those of `named` that the catalogue
// holds, each once, in ascending id.
std::vector<Row> carried_airfoils(sqlite::Connection& conn, const std::set<int64_t>& named) {
    std::vector<Row> rows;
    std::set<int64_t> present;
    auto st = conn.prepare(
        "SELECT * FROM airfoils WHERE source<>? OR id IN (SELECT airfoil_id FROM analysis_runs) ORDER BY id");
    st.bind_all(UIUC_SOURCE);
    while (st.step()) {
        rows.push_back(st.row());
        present.insert(row_id(rows.back()));
    }
    bool added = false;
    auto one = conn.prepare("SELECT * FROM airfoils WHERE id=?");
    for (const int64_t id : named) {
        if (present.contains(id)) continue;
        one.reset();
        one.bind_all(id);
        if (!one.step()) continue;
        rows.push_back(one.row());
        added = true;
    }
    if (added) std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return row_id(a) < row_id(b); });
    return rows;
}

}  // namespace

// ------------------------------------------------------------ counts

data_archive::Counts database_counts(const Path& db_path) {
    database::initialize(db_path);
    sqlite::Connection conn = database::connect(db_path);
    auto count = [&](const char* sql, bool uiuc = false) -> long long {
        auto st = conn.prepare(sql);
        if (uiuc) st.bind_all(UIUC_SOURCE);
        st.step();
        return st.get_int(0);
    };
    data_archive::Counts counts;
    counts["runs"] = count("SELECT COUNT(*) FROM analysis_runs");
    counts["points"] = count("SELECT COUNT(*) FROM polar_points");
    counts["cp_points"] = count("SELECT COUNT(*) FROM polar_points WHERE cp_json IS NOT NULL");
    counts["airfoils"] = count("SELECT COUNT(*) FROM airfoils");
    counts["used_airfoils"] = count("SELECT COUNT(DISTINCT airfoil_id) FROM analysis_runs");
    counts["own_airfoils"] = count("SELECT COUNT(*) FROM airfoils WHERE source<>?", true);
    return counts;
}

data_archive::Counts database_counts(const Path& db_path, const OtherStores& stores) {
    data_archive::Counts counts = database_counts(db_path);
    // A store that cannot be read gives no rows; other_counts names it.
    auto soft = [](auto read) -> decltype(read()) {
        try {
            return read();
        } catch (const sqlite::DatabaseError&) {
            return {};
        }
    };
    const std::set<int64_t> named = named_airfoil_ids(soft([&] { return aircraft_rows(stores); }),
                                                      soft([&] { return propeller_rows(stores); }),
                                                      soft([&] { return autocalc_rows(stores); }),
                                                      soft([&] { return rows_of(FlightReader(stores).flights()); }));
    sqlite::Connection conn = database::connect(db_path);
    conn.exec("BEGIN");
    counts["export_airfoils"] = static_cast<long long>(carried_airfoils(conn, named).size());
    return counts;
}

namespace {

long long table_count(const Path& path, const std::string& table) {
    if (!file_exists(path)) return 0;
    return read_store(path, table, [&](sqlite::Connection& conn) -> long long {
        auto st = conn.prepare("SELECT COUNT(*) FROM " + table);
        st.step();
        return st.get_int(0);
    });
}

}  // namespace

data_archive::StoreCounts other_counts(const OtherStores& stores) {
    data_archive::StoreCounts out;
    // A store that cannot be read counts 0, but is named: the export would
    // fail on it, and a 0 alone would read as "nothing stored".
    auto soft = [&](auto count) -> long long {
        try {
            return static_cast<long long>(count());
        } catch (const sqlite::DatabaseError& e) {
            if (std::find(out.unreadable.begin(), out.unreadable.end(), e.what()) == out.unreadable.end()) {
                log_message(LogLevel::warning, "analysis_archive", std::string("件数を数えられません: ") + e.what());
                out.unreadable.push_back(e.what());
            }
            return 0;
        }
    };
    data_archive::Counts& counts = out.counts;
    counts["aircraft"] = soft([&] { return aircraft_rows(stores).size(); });
    counts["propellers"] = soft([&] { return propeller_rows(stores).size(); });
    long long flights = 0, samples = 0;
    for (const auto& [kind, path] : stores.flights) {
        flights += soft([&] { return table_count(path, "flights"); });
        samples += soft([&] { return table_count(path, "flight_samples"); });
    }
    counts["flights"] = flights;
    counts["flight_samples"] = samples;
    counts["autocalc"] = soft([&] { return table_count(stores.autocalc, "autocalc_runs"); });
    return out;
}

// ------------------------------------------------------------ export

namespace {

using data_archive::Counts;
using data_archive::ExportRequest;
using data_archive::ExportResult;

// Whether two paths name one file: the same place once links are followed,
// or one existing file under two names (a hard link).
bool same_file(const Path& a, const Path& b) {
    std::error_code ec1, ec2;
    const Path ca = std::filesystem::weakly_canonical(a, ec1);
    const Path cb = std::filesystem::weakly_canonical(b, ec2);
    if (!ec1 && !ec2 && ca == cb) return true;
    std::error_code ec;
    return std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec) && std::filesystem::equivalent(a, b, ec);
}

void refuse_store_destination(const ExportRequest& request, const OtherStores& stores) {
    std::vector<Path> files = {request.db_path, stores.propeller, stores.autocalc};
    for (const auto& [kind, path] : stores.aircraft) files.push_back(path);
    for (const auto& [kind, path] : stores.flights) files.push_back(path);
    // A store's journal and write-ahead files are part of it: replacing one
    // loses or corrupts the store's last commits. SQLite keeps them beside
    // the file a store's link points at.
    for (const Path& store : files) {
        if (store.empty()) continue;
        std::error_code ec;
        const Path resolved = std::filesystem::weakly_canonical(store, ec);
        for (const Path& base : {store, ec ? store : resolved})
            for (const char* companion : {"", "-journal", "-wal", "-shm"}) {
                const Path f = base.string() + companion;
                if (same_file(f, request.out_path))
                    throw InvalidValue("書庫の保存先にデータベースのファイルは選べません: " + f.filename().string());
            }
    }
    // So is every other store this process uses or opens when a mode starts
    // (the older aircraft store among them).
    if (sqlite::store_in_use(request.out_path)) throw InvalidValue(sqlite::store_in_use_text(request.out_path));
}

// Removes from `folder` the files exports left there: a "<archive>.b2c.part"
// of an export killed midway (its writer's lock free, unchanged for a
// minute: a program of an earlier version renamed its finished file to it
// and at once away, taking no lock), and a libzip temporary
// "<archive>.part.XXXXXX" of an earlier version, which took no lock either:
// a writer fills it without a pause, so only one unchanged for a day is
// taken for left behind. The file `own_part` is left to the export's writer,
// which takes it over. A file that cannot be removed stays, without a word.
void clear_abandoned_parts(const Path& folder, const Path& own_part) {
    using std::chrono::hours;
    using std::chrono::seconds;
    const std::string own = own_part.filename().string();
    const auto archive_part = [&](const std::string& name) {
        return name == own || lower(name).ends_with(std::string(data_archive::SUFFIX) + ".part");
    };
    const auto libzip_temporary = [&](const std::string& name) {
        if (name.size() < 8 || name[name.size() - 7] != '.') return false;
        const std::string tail = name.substr(name.size() - 6);
        return std::all_of(tail.begin(), tail.end(), [](unsigned char c) { return std::isalnum(c) != 0; }) &&
               archive_part(name.substr(0, name.size() - 7));
    };
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder.empty() ? Path(".") : folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind_error;
        if (it->symlink_status(kind_error).type() != std::filesystem::file_type::regular) continue;
        const std::string name = it->path().filename().string();
        bool removed = false;
        if (name != own && archive_part(name)) removed = zip_file::remove_abandoned(it->path(), seconds(60));
        else if (libzip_temporary(name)) removed = zip_file::remove_abandoned(it->path(), hours(24));
        if (removed)
            log_message(LogLevel::info, "analysis_archive", "書き出しの残したファイルを消しました: " + it->path().string());
    }
}

Json point_array(const Row& point, bool include_cp) {
    Json out = Json::array();
    for (const char* name : POINT_COLUMNS) {
        const Value* v = point.find(name);
        const bool dropped = !include_cp && (std::string_view(name) == "cp_json" || std::string_view(name) == "bl_json");
        // A figure held as text or a blob is no figure (an infinity stays the
        // real it is).
        const bool figure = std::find(POINT_FIGURE_COLUMNS.begin(), POINT_FIGURE_COLUMNS.end(), std::string_view(name)) !=
                            POINT_FIGURE_COLUMNS.end();
        const bool no_figure = figure && v != nullptr && !std::holds_alternative<int64_t>(*v) &&
                               !std::holds_alternative<double>(*v) && !std::holds_alternative<std::monostate>(*v);
        out.push_back(v == nullptr || dropped || no_figure ? Json(nullptr) : value_json(*v));
    }
    return out;
}

Json manifest(const ExportRequest& request, const std::vector<std::string>& sections,
              const std::vector<std::string>& files, const Counts& counts) {
    Json versions = Json::object();
    for (const std::string& s : sections) versions[s] = find_section(s)->version;
    Json count_json = Json::object();
    for (const char* key : {"airfoils", "runs", "points", "aircraft", "propellers", "flights", "flight_samples", "autocalc"})
        count_json[key] = counts.of(key);
    Json m = Json::object();
    m["format"] = FORMAT;
    m["format_version"] = FORMAT_VERSION;
    m["app_version"] = app_version();
    m["created_at"] = local_time_text(std::chrono::system_clock::now());
    m["source_database"] = request.db_path.filename().string();
    m["sections"] = sections;
    m["section_versions"] = versions;
    m["files"] = files;
    m["airfoil_columns"] = AIRFOIL_COLUMNS;
    m["run_columns"] = RUN_COLUMNS;
    m["point_columns"] = POINT_COLUMNS;
    m["include_cp"] = request.include_cp;
    m["counts"] = count_json;
    return m;
}

}  // namespace

ExportResult export_archive(const ExportRequest& request, const OtherStores& stores,
                            const data_archive::Progress& progress, const data_archive::IsCancelled& is_cancelled,
                            std::optional<size_t> line_cap_given) {
    refuse_store_destination(request, stores);
    database::initialize(request.db_path);
    std::vector<std::string> sections;  // sorted by character code
    for (const std::string& s : request.sections)
        if (find_section(s) != nullptr) sections.push_back(s);
    auto chosen = [&](const char* s) { return std::find(sections.begin(), sections.end(), s) != sections.end(); };
    const Path destination = request.out_path;
    const size_t line_cap = line_cap_given.value_or(LINE_CAP);
    // Beside the file that is replaced: for a link, the file it points at.
    const Path replaced = file_replaced_by_save(destination);
    const Path part = replaced.parent_path() / (replaced.filename().string() + ".part");
    clear_abandoned_parts(part.parent_path(), part);

    // The other stores' rows are read now; a flight's samples only while its
    // line is written.
    const std::vector<AircraftEntry> aircraft = chosen(SECTION_AIRCRAFT) ? aircraft_rows(stores) : std::vector<AircraftEntry>{};
    const std::vector<Row> propellers = chosen(SECTION_PROPELLERS) ? propeller_rows(stores) : std::vector<Row>{};
    std::optional<FlightReader> flight_reader;
    if (chosen(SECTION_FLIGHTS)) flight_reader.emplace(stores);
    const std::vector<FlightReader::Flight> no_flights;
    const std::vector<FlightReader::Flight>& flights = flight_reader ? flight_reader->flights() : no_flights;
    const std::vector<AutocalcEntry> autocalc = chosen(SECTION_AUTOCALC) ? autocalc_rows(stores) : std::vector<AutocalcEntry>{};

    // The catalogue is read in short transactions: one for the lists of
    // records, then one per record while its line is made. A read
    // transaction kept open for the whole export would refuse every write
    // of the other windows (an analysis storing its run, a setting) once
    // their busy time-out ran out. Each record is read again with its
    // children in one snapshot: a record removed meanwhile is left out,
    // never written without its points or coordinates.
    sqlite::Connection conn = database::connect(request.db_path);
    struct ReadTransaction {
        sqlite::Connection& conn;
        explicit ReadTransaction(sqlite::Connection& c) : conn(c) { conn.exec("BEGIN"); }
        ~ReadTransaction() {
            try {
                if (conn.in_transaction()) conn.exec("COMMIT");
            } catch (...) {
            }
        }
    };
    static constexpr const char* RUN_SELECT =
        "SELECT r.*, s.name AS solver_name, s.version AS solver_version, "
        "s.executable AS solver_executable, a.filename AS airfoil_filename "
        "FROM analysis_runs r JOIN solvers s ON s.id=r.solver_id "
        "JOIN airfoils a ON a.id=r.airfoil_id ";
    std::optional<ReadTransaction> listing(std::in_place, conn);
    std::vector<Row> runs, airfoils;
    if (chosen(SECTION_ANALYSES)) {
        runs = sqlite::all_rows(conn, std::string(RUN_SELECT) + "ORDER BY r.id");
        if (request.all_airfoils) {
            airfoils = sqlite::all_rows(conn, "SELECT * FROM airfoils ORDER BY id");
        } else {
            // The airfoils the carried rows name go too, so that the import
            // can give those rows the same airfoils' ids there.
            airfoils = carried_airfoils(conn, named_airfoil_ids(aircraft, propellers, autocalc, rows_of(flights)));
        }
    }
    listing.reset();
    const long long total = static_cast<long long>(runs.size() + airfoils.size() + aircraft.size() +
                                                   propellers.size() + flights.size() + autocalc.size());
    long long done = 0;
    ExportResult result;
    Counts& counts = result.counts;
    for (const char* key : {"runs", "points", "airfoils", "aircraft", "propellers", "flights", "flight_samples", "autocalc"})
        counts[key] = 0;
    std::vector<std::string> files;
    // The records are made on the compression's helper thread while libzip
    // asks for a cancel on this one: the caller's test is asked by one at a time.
    std::mutex cancel_mutex;
    data_archive::IsCancelled cancelled;
    if (is_cancelled)
        cancelled = [&] {
            std::lock_guard lock(cancel_mutex);
            return is_cancelled();
        };
    auto check = [&] {
        if (cancelled && cancelled()) throw Cancelled("");
    };
    // `named`: the record's names marked as the user's.
    auto report = [&](const std::string& what, const std::string& named, int every) {
        ++done;
        if (progress && done % every == 0) progress(done, total, what + " " + named + " を書き出しています…");
    };
    // The row of `id` as it stands now, read by `sql` ending in "WHERE ...id=?".
    auto row_now = [&](const std::string& sql, int64_t id) -> std::optional<Row> {
        auto st = conn.prepare(sql);
        st.bind_all(id);
        if (!st.step()) return std::nullopt;
        return st.row();
    };
    auto points_query = conn.prepare("SELECT * FROM polar_points WHERE run_id=? ORDER BY sequence");
    // Appends the run's line; false when the run is gone.
    auto run_line = [&](const Row& listed, std::string& out) {
        ReadTransaction read(conn);
        const std::optional<Row> now = row_now(std::string(RUN_SELECT) + "WHERE r.id=?", row_id(listed));
        if (!now) return false;
        const Row& run = *now;
        points_query.reset();
        points_query.bind_all(run.integer("id").value_or(0));
        Json points = Json::array();
        while (points_query.step()) points.push_back(point_array(points_query.row(), request.include_cp));
        Json record = Json::object();
        const Value none;
        auto value = [&](const char* name) -> const Value& {
            const Value* v = run.find(name);
            return v ? *v : none;
        };
        const Row keyed = keyed_run(run);
        record["key"] = run_key(value("airfoil_filename"), value("solver_name"), value("solver_version"), keyed);
        record["airfoil"] = value_json(value("airfoil_filename"));
        record["solver"] = Json::object({{"name", value_json(value("solver_name"))},
                                         {"version", value_json(value("solver_version"))},
                                         {"executable", value_json(value("solver_executable"))}});
        Json run_json = Json::object();
        for (const char* name : RUN_COLUMNS) run_json[name] = value_json(value(name));
        if (const Value& later = value(RUN_LATER_COLUMN); !std::holds_alternative<std::monostate>(later))
            run_json[RUN_LATER_COLUMN] = value_json(later);
        // Text or a blob in a number column, or an infinity, is no finite
        // number (nor is a fraction in a whole-number key field): carried as
        // null and named, never as a value an import
        // would refuse the whole archive for.
        auto carried_as_is = [](const Value& v) {  // a finite number, or null
            if (const double* x = std::get_if<double>(&v)) return std::isfinite(*x);
            return std::holds_alternative<int64_t>(v) || std::holds_alternative<std::monostate>(v);
        };
        Json no_number = Json::array();
        for (const char* name : RUN_NUMBER_COLUMNS)
            if (!carried_as_is(value(name)) || keyed.is_null(name) != run.is_null(name)) {
                run_json[name] = nullptr;
                no_number.push_back(name);
            }
        record["run"] = std::move(run_json);
        if (!no_number.empty()) record[RUN_NO_NUMBER] = std::move(no_number);
        const long long n = static_cast<long long>(points.size());
        record["points"] = std::move(points);
        append_line(out, record);
        counts["points"] += n;
        return true;
    };
    // Appends the airfoil's line; false when the airfoil is gone.
    auto airfoil_line = [&](const Row& listed, std::string& out) {
        ReadTransaction read(conn);
        const std::optional<Row> now = row_now("SELECT * FROM airfoils WHERE id=?", row_id(listed));
        if (!now) return false;
        append_line(out, airfoil_record(conn, *now));
        return true;
    };
    // One flight's line, its samples written as they are read.
    std::vector<std::string> sample_keys;  // '"name":' of each sample column
    size_t sample_keys_store = SIZE_MAX;     // the flight store they were read from
    auto flight_line = [&](const FlightReader::Flight& flight, std::string& out) {
        std::string line = R"({"kind":)" + dump_json(Json(flight.kind), JsonStyle::compact()) + R"(,"row":)" +
                           dump_json(row_json(flight.row), JsonStyle::compact()) + R"(,"samples":[)";
        long long n = 0;
        const bool there = flight_reader->samples(flight, [&](sqlite::Statement& st) {
            // Each store's sample table may order or name its columns its own way.
            if (sample_keys_store != flight.store || sample_keys.size() != static_cast<size_t>(st.column_count())) {
                sample_keys_store = flight.store;
                sample_keys.clear();
                for (int c = 0; c < st.column_count(); ++c) {
                    std::string& key = sample_keys.emplace_back();
                    append_json_string(key, st.column_name(c));
                    key += ':';
                }
            }
            if (n++ > 0) line += ',';
            append_row(line, st, sample_keys);
            // A reader refuses a line past its cap, and with it the whole
            // archive: a flight that long (some three and a half hours at the
            // recorder's 30 Hz) fails the export instead.
            if (line.size() > line_cap)
                throw InvalidValue("飛行記録「" + user_part(flight.row.text("attempt_name")) +
                                   "」が長すぎて書庫の一行に収まりません（上限 " + std::to_string(line_cap) +
                                   " バイト）。飛行記録を外して書き出すか、この記録を消してください");
        });
        if (!there) return false;
        line += "]}\n";
        if (!is_valid_utf8(line)) throw InvalidValue("UTF-8 として読めない文字列は書庫に書けません");
        out += line;
        counts["flight_samples"] += n;
        return true;
    };

    // The ZIP is written at `part`, which its writer holds locked until the
    // finished file has replaced the destination (a `part` left by an export
    // killed midway is taken over here). A finished `part` that cannot
    // replace the destination is removed again, while it is still held.
    std::optional<zip_file::ZipWriter> zip;
    struct RemovePart {
        const Path& path;
        bool armed = false;
        bool keep = false;
        ~RemovePart() {
            std::error_code ec;
            if (armed && !keep) std::filesystem::remove(path, ec);
        }
    } remove_part{part};
    try {
        zip.emplace(part, destination);
        remove_part.armed = true;
        // A member whose lines are made while the archive is compressed:
        // `line(i, out)` appends the line of the i-th of `count` records.
        auto add_member = [&](const char* name, size_t count, auto line) {
            zip->add_stream(name, [&check, count, line, i = size_t{0}](std::string& out) mutable {
                if (i == count) return false;
                check();
                line(i++, out);
                return true;
            });
        };
        if (chosen(SECTION_ANALYSES)) files.insert(files.end(), {AIRFOILS, ANALYSES});
        add_member(AIRFOILS, airfoils.size(), [&](size_t i, std::string& out) {
            if (airfoil_line(airfoils[i], out)) ++counts["airfoils"];
            report("翼型", user_part(airfoils[i].text("name")), 20);
        });
        add_member(ANALYSES, runs.size(), [&](size_t i, std::string& out) {
            if (run_line(runs[i], out)) ++counts["runs"];
            report("解析", user_part(runs[i].text("solver_name")) + " / " + user_part(runs[i].text("airfoil_filename")), 1);
        });
        if (chosen(SECTION_AIRCRAFT)) {
            files.push_back(AIRCRAFT);
            add_member(AIRCRAFT, aircraft.size(), [&](size_t i, std::string& out) {
                append_line(out, Json::object({{"kind", aircraft[i].kind}, {"row", row_json(aircraft[i].row)}}));
                ++counts["aircraft"];
                report("機体", user_part(aircraft[i].row.text("name")), 1);
            });
        }
        if (chosen(SECTION_PROPELLERS)) {
            files.push_back(PROPELLERS);
            add_member(PROPELLERS, propellers.size(), [&](size_t i, std::string& out) {
                append_line(out, Json::object({{"row", row_json(propellers[i])}}));
                ++counts["propellers"];
                report("プロペラ", user_part(propellers[i].text("name")), 1);
            });
        }
        if (chosen(SECTION_FLIGHTS)) {
            files.push_back(FLIGHTS);
            add_member(FLIGHTS, flights.size(), [&](size_t i, std::string& out) {
                if (flight_line(flights[i], out)) ++counts["flights"];
                report("飛行記録", user_part(flights[i].row.text("attempt_name")), 10);
            });
        }
        if (chosen(SECTION_AUTOCALC)) {
            files.push_back(AUTOCALC);
            add_member(AUTOCALC, autocalc.size(), [&](size_t i, std::string& out) {
                append_line(out, autocalc_record(autocalc[i]));
                ++counts["autocalc"];
                const std::string label = autocalc[i].run.text("label");
                report("自動計算", user_part(label.empty() ? autocalc[i].run.text("created_at") : label), 10);
            });
        }
        // The manifest is made last, once every record has been counted.
        zip->add_stream(MANIFEST, [&](std::string& out) {
            JsonStyle pretty = JsonStyle::compact();
            pretty.indent = 1;
            pretty.key_separator = ": ";
            out += dump_json(manifest(request, sections, files, counts), pretty);
            return false;
        });
        zip->close(cancelled);
    } catch (const Cancelled&) {
        result.cancelled = true;
        return result;
    }
    // The finished archive, on the disk, replaces the destination in one step.
    replace_with_finished_file(part, destination);
    remove_part.keep = true;
    result.path = destination;
    result.size = static_cast<long long>(std::filesystem::file_size(destination));
    if (progress) progress(total, total, "書き出しが終わりました");
    return result;
}

}  // namespace halvane::analysis_archive
