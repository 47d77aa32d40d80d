#include "airfoil/analysis_archive.h"

#include <QCryptographicHash>
#include <QString>
#include <cmath>

#include "airfoil/database.h"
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
    if (std::isnan(*x)) return "nan";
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

std::string app_version() { return data_archive::operations().app_version; }

Json value_json(const Value& value) {
    if (auto i = std::get_if<int64_t>(&value)) return Json(*i);
    if (auto d = std::get_if<double>(&value)) return Json(*d);
    if (auto t = std::get_if<std::string>(&value)) return Json(*t);
    return Json(nullptr);
}

Json row_json(const Row& row) {
    Json out = Json::object();
    for (const auto& [name, value] : row.columns()) out[name] = value_json(value);
    return out;
}

void write_line(std::ostream& out, const Json& record) {
    const std::string text = dump_json(record, JsonStyle::compact());
    if (!is_valid_utf8(text)) throw InvalidValue("UTF-8 として読めない文字列は書庫に書けません");
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.put('\n');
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

bool protected_name(const Row& row, const std::set<std::string>& names) {
    return names.contains(row.text("name"));
}

}  // namespace

std::vector<AircraftEntry> aircraft_rows(const OtherStores& stores) {
    std::vector<AircraftEntry> out;
    for (const auto& [kind, path] : stores.aircraft)
        for (Row& row : table_rows(path, "aircraft"))
            if (!protected_name(row, stores.aircraft_protected)) out.push_back({kind, std::move(row)});
    return out;
}

std::vector<Row> propeller_rows(const OtherStores& stores) {
    std::vector<Row> out;
    for (Row& row : table_rows(stores.propeller, "propeller"))
        if (!protected_name(row, stores.propeller_protected)) out.push_back(std::move(row));
    return out;
}

std::vector<FlightEntry> flight_rows(const OtherStores& stores) {
    std::vector<FlightEntry> out;
    for (const auto& [kind, stored_path] : stores.flights) {
        const Path path = stores.open_flights ? stores.open_flights(kind) : stored_path;
        if (!file_exists(path)) continue;
        auto flights = read_store(path, "flights", [&](sqlite::Connection& conn) {
            std::vector<FlightEntry> read;
            auto samples = conn.prepare("SELECT * FROM flight_samples WHERE flight_id=? ORDER BY sequence");
            for (Row& row : sqlite::all_rows(conn, "SELECT * FROM flights ORDER BY id")) {
                FlightEntry entry{kind, std::move(row), {}};
                samples.reset();
                samples.bind_all(row_id(entry.row));
                while (samples.step()) entry.samples.push_back(samples.row());
                read.push_back(std::move(entry));
            }
            return read;
        });
        std::move(flights.begin(), flights.end(), std::back_inserter(out));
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

}  // namespace halvane::analysis_archive
