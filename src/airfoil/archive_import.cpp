#include "airfoil/archive_import.h"

#include <QString>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>

#include <cerrno>

#include <dirent.h>    // fdopendir
#include <fcntl.h>     // AT_FDCWD, openat
#include <stdio.h>     // renameat2
#include <stdlib.h>    // mkdtemp
#include <sys/file.h>  // flock
#include <sys/stat.h>  // fstatat
#include <unistd.h>    // link

#include <sqlite3.h>

#include "airfoil/database.h"
#include "common/field_range.h"
#include "common/json_scan.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane::analysis_archive {

namespace {

using sqlite::Value;

const std::set<std::string> FLIGHT_SKIP = {"id", "sample_rate_hz", "sample_count"};
const std::set<std::string> NAMED_SKIP = {"id", "sample_rate_hz", "sample_count", "name", "created_at", "updated_at"};

[[noreturn]] void damaged(const std::string& what) { throw ArchiveError("データ書庫として読めません: " + what); }

std::string lower(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }
// White space of every kind, the ideographic space included, off both ends.
std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

std::string now_text() { return local_time_text(std::chrono::system_clock::now()); }

// A column of a table the import writes: its name, the kind of value its
// declared type takes (SQLite's affinity rules) and whether it may be null.
struct Column {
    enum Kind { Integer, Real, Text, Any };
    std::string name;
    Kind kind = Any;
    bool not_null = false;
};

Column::Kind kind_of(const std::string& declared) {
    const std::string type = QString::fromStdString(declared).toUpper().toStdString();
    if (type.find("INT") != std::string::npos) return Column::Integer;
    if (type.find("CHAR") != std::string::npos || type.find("CLOB") != std::string::npos ||
        type.find("TEXT") != std::string::npos)
        return Column::Text;
    if (type.empty() || type.find("BLOB") != std::string::npos) return Column::Any;
    return Column::Real;
}

// The bounds of the numbers of a column (in any table that has it): spans
// and chords are positive, counts, conditions and rates not negative,
// transition points on the chord. An airfoil has a thickness that is not
// negative, and its point count, coordinates and shape figures within a
// million either way (an airfoil made inside the program is not held to the
// points of a coordinate file). A column not listed takes any finite number.
constexpr double NO_LIMIT = std::numeric_limits<double>::max();
constexpr double MILLION = 1e6;

constexpr FieldRange NUMBER_RULES[] = {
    {"span_m", 0.0, 1000.0, true},         {"chord_m", 0.0, 1000.0, true},
    {"wing_area_m2", 0.0, NO_LIMIT, false}, {"reynolds", 0.0, NO_LIMIT, false},
    {"mach", 0.0, NO_LIMIT, false},        {"ncrit", 0.0, NO_LIMIT, false},
    {"xtr_top", 0.0, 1.0, false},          {"xtr_bot", 0.0, 1.0, false},
    {"iter_limit", 0.0, NO_LIMIT, false},  {"panel_count", 0.0, NO_LIMIT, false},
    {"point_count", 0.0, MILLION, false},
    {"converged_count", 0.0, NO_LIMIT, false},
    {"requested_count", 0.0, NO_LIMIT, false}, {"sample_rate_hz", 0.0, NO_LIMIT, false},
    {"sample_count", 0.0, NO_LIMIT, false}, {"mass_kg", 0.0, MILLION, false},
    {"max_thickness", 0.0, MILLION, false}, {"max_thickness_x", -MILLION, MILLION, false},
    {"max_camber", -MILLION, MILLION, false}, {"max_camber_x", -MILLION, MILLION, false},
    {"coordinates", -MILLION, MILLION, false},
};

bool has_number_rule(std::string_view column) {
    return std::any_of(std::begin(NUMBER_RULES), std::end(NUMBER_RULES),
                       [&](const FieldRange& rule) { return rule.name == column; });
}

// The value that the column receives for the archive's value `v`, checked
// for its kind and its bounds; `where` names the record for the message.
// Null goes only where the column allows it; a real must be finite.
Value stored(const Json& v, const Column& c, const std::string& where) {
    auto field = [&] { return where + " の " + c.name; };  // made only for a refusal
    auto refuse = [&](const std::string& why) {
        damaged(field() + " の値 " + dump_json(v, JsonStyle::compact()).substr(0, 80) + " は" + why);
    };
    if (v.is_null()) {
        if (c.not_null) damaged(field() + " が空です");
        return {};
    }
    if (v.is_structured() || v.is_binary()) damaged(field() + " の値が入れ子になっています");
    // The range is asked before a real becomes an integer, so that a whole
    // number too large for one is told its column's range.
    auto check_range = [&](double number) {
        if (!has_number_rule(c.name)) return;
        if (const auto problem = field_range_problem(NUMBER_RULES, c.name, number)) refuse("範囲外です（" + *problem + "）");
    };
    Value out;
    if (v.is_string()) {
        if (c.kind == Column::Integer || c.kind == Column::Real) refuse("数値ではありません");
        return v.get<std::string>();
    }
    if (c.kind == Column::Text) refuse("文字列ではありません");
    if (v.is_boolean()) {
        out = int64_t{v.get<bool>() ? 1 : 0};
    } else if (v.is_number_unsigned()) {
        check_range(static_cast<double>(v.get<uint64_t>()));
        if (v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) refuse("大きすぎます");
        out = static_cast<int64_t>(v.get<uint64_t>());
    } else if (v.is_number_integer()) {
        out = v.get<int64_t>();
    } else {
        const double x = v.get<double>();
        if (!std::isfinite(x)) refuse("有限の数値ではありません");
        check_range(x);
        if (c.kind == Column::Integer) {
            if (x != std::trunc(x) || std::fabs(x) >= 9.2e18) refuse("整数ではありません");
            out = static_cast<int64_t>(x);
        } else {
            out = x;
        }
    }
    const double number = std::holds_alternative<int64_t>(out) ? static_cast<double>(std::get<int64_t>(out))
                                                                : std::get<double>(out);
    check_range(number);
    return out;
}

// A text of a record ("" for absent or null; numbers in their JSON form).
std::string text_of(const Json& record, const char* key) {
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : dump_json(*it, JsonStyle::compact());
}

// The store kind an aircraft or flight record names: a record without one
// is no record of its member (a kind this version lacks is skipped by the
// caller).
std::string kind_of(const Json& record, const char* member) {
    std::string kind = text_of(record, "kind");
    if (kind.empty()) damaged(std::string(member) + " の記録に kind がありません");
    return kind;
}

const Json& member_or_empty(const Json& record, const char* key) {
    static const Json empty = Json::object();
    const auto it = record.find(key);
    if (it == record.end() || it->is_null() || (it->is_object() && it->empty())) return empty;
    if (!it->is_object()) damaged(std::string(key) + " が対応表ではありません");
    return *it;
}

void require_object(const Json& record, const char* member) {
    if (!record.is_object()) damaged(std::string(member) + " の記録が対応表ではありません");
}

// Counts the memory of the records held until their merge against
// HELD_RECORDS_CAP: many small records of a member that inflates far (a
// deflated run of "{}" rows) would fill the memory before the inflated
// bytes reach their cap.
struct HeldRecords {
    const char* member;
    size_t memory = 0;
    void hold(const Json& row) {
        memory += json_memory(row);
        if (memory > HELD_RECORDS_CAP)
            damaged(std::string(member) + " の記録が多すぎます（メモリ上で " + std::to_string(HELD_RECORDS_CAP >> 20) +
                    " MiB を超えます）");
    }
};

std::string table_of(const std::string& schema, const std::string& table) {
    return schema.empty() ? table : "\"" + schema + "\"." + table;
}

using Columns = std::vector<Column>;

Columns columns_of(sqlite::Connection& conn, const std::string& schema, const std::string& table) {
    Columns out;
    auto st = conn.prepare("PRAGMA " + (schema.empty() ? std::string() : "\"" + schema + "\".") + "table_info(" + table + ")");
    while (st.step()) out.push_back({st.get_text(1), kind_of(st.get_text(2)), st.get_int(3) != 0});
    return out;
}

const Column* find_column(const Columns& columns, const std::string& name) {
    const auto it = std::find_if(columns.begin(), columns.end(), [&](const Column& c) { return c.name == name; });
    return it == columns.end() ? nullptr : &*it;
}

// SQLite's own words in a failure it reported.
std::string sqlite_report(const sqlite::DatabaseError& e) {
    constexpr std::string_view said = "SQLite の報告: ";
    const std::string_view text = e.what();
    const size_t at = text.rfind(said);
    return std::string(at == std::string_view::npos ? text : text.substr(at + said.size()));
}

// Runs `write`, which stores the archive's record that `where` names. A
// record that the receiving store's own rules refuse (a required column it
// lacks, a key it repeats, a value too large) refuses the archive naming
// that record, as a refused value does, and not the store's files (those of
// a store being made are hidden ones of the import's); the store's other
// failures (a lock, a full disk) pass on as they are.
template <class Write>
auto storing(const std::string& where, Write&& write) -> decltype(write()) {
    try {
        return write();
    } catch (const sqlite::DatabaseError& e) {
        if (e.code() != SQLITE_CONSTRAINT && e.code() != SQLITE_TOOBIG) throw;
        damaged(where + " は保存先のデータベースの決まりに合いません。SQLite の報告: " + sqlite_report(e));
    }
}

// Inserts the named values of the archive's record `where`; returns the new
// row id.
int64_t insert(sqlite::Connection& conn, const std::string& table, const std::vector<std::pair<std::string, Value>>& values,
               const std::string& where) {
    std::string names, marks;
    for (const auto& [name, value] : values) {
        names += (names.empty() ? "" : ",") + name;
        marks += marks.empty() ? "?" : ",?";
    }
    auto st = conn.prepare("INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")");
    int index = 1;
    for (const auto& [name, value] : values) st.bind(index++, value);
    storing(where, [&] { st.run(); });
    return conn.last_insert_rowid();
}

// Inserts the named values of the archive's record `where` as a new row of
// `schema`.`table` whose rows in `references` are found by its id alone;
// returns that id. The id lies past every id they hold, so that the new row
// never takes up rows another program left behind when it deleted their row
// without the cascade (sqlite::id_past_references).
int64_t insert_referred(sqlite::Connection& conn, const std::string& schema, const std::string& table,
                        const std::vector<sqlite::IdReference>& references,
                        std::vector<std::pair<std::string, Value>> values, const std::string& where) {
    const std::optional<int64_t> id = sqlite::id_past_references(conn, table, references, schema);
    if (!id) throw InvalidValue(where + " を保存する番号が保存先のデータベースに残っていないため、取り込みませんでした");
    values.emplace_back("id", *id);
    insert(conn, table_of(schema, table), values, where);
    return *id;
}

Json stored_json(const sqlite::Row& row) { return row_json(row); }

// The record's members that are columns of the table, as checked values to
// store (`where` names the record), `id` and the named parent column left
// out; the names the table lacks go to `dropped`.
std::vector<std::pair<std::string, Value>> column_values(const Json& record, const Columns& columns,
                                                         std::set<std::string>& dropped, const std::string& where,
                                                         const char* parent = "") {
    std::vector<std::pair<std::string, Value>> values;
    for (const auto& [name, value] : record.items()) {
        const Column* column = find_column(columns, name);
        if (column == nullptr) dropped.insert(name);
        else if (name != "id" && name != parent) values.emplace_back(name, stored(value, *column, where));
    }
    return values;
}

// A record that holds none of its table's columns is no record of that
// table (another member's lines under this member's name): it would match
// every stored row and pass as already there.
void require_some_column(const std::vector<std::pair<std::string, Value>>& values, const std::string& table) {
    if (values.empty()) damaged(table + " の記録に表の欄がひとつもありません");
}

// A record's values as a store row, for the store's own check.
sqlite::Row row_of(const std::vector<std::pair<std::string, Value>>& values) {
    sqlite::Row row;
    for (const auto& [name, value] : values) row.set(name, value);
    return row;
}

}  // namespace

// ------------------------------------------------------------ sameness

bool same_value(const Json& value, const Json& other) {
    const bool number_a = value.is_number() || value.is_boolean();
    const bool number_b = other.is_number() || other.is_boolean();
    if (number_a && number_b) {
        auto as_double = [](const Json& v) { return v.is_boolean() ? (v.get<bool>() ? 1.0 : 0.0) : v.get<double>(); };
        if (value.is_number_integer() && other.is_number_integer()) return value.get<int64_t>() == other.get<int64_t>();
        return as_double(value) == as_double(other);  // NaN matches nothing
    }
    if (value.is_null() || other.is_null()) return value.is_null() && other.is_null();
    if (!value.is_string() || !other.is_string()) return value == other;
    const std::string& a = value.get_ref<const std::string&>();
    const std::string& b = other.get_ref<const std::string&>();
    if (a == b) return true;
    if (!a.starts_with('{') || !b.starts_with('{')) return false;
    if (!nests_within_cap(a) || !nests_within_cap(b)) return false;
    const Json ja = try_parse_json(a), jb = try_parse_json(b);
    if (ja.is_discarded() || jb.is_discarded() || !ja.is_object() || !jb.is_object()) return false;
    for (const auto& [key, item] : ja.items()) {
        if (item.is_null()) continue;
        const auto it = jb.find(key);
        if (it == jb.end() || *it != item) return false;
    }
    return true;
}

bool same_row(const Json& record, const Json& current, const std::set<std::string>& skip) {
    for (const auto& [name, value] : record.items()) {
        if (skip.contains(name) || value.is_null()) continue;
        const auto it = current.find(name);
        if (it == current.end()) continue;
        if (!same_value(value, *it)) return false;
    }
    return true;
}

std::string unique_name(const std::string& name, const std::set<std::string>& taken) {
    std::string base = trimmed(name);
    if (base.empty()) base = UNTITLED;
    if (!taken.contains(lower(base))) return base;
    std::string candidate = base + " (" + IMPORT_SUFFIX + ")";
    for (int index = 2; taken.contains(lower(candidate)); ++index)
        candidate = base + " (" + IMPORT_SUFFIX + " " + std::to_string(index) + ")";
    return candidate;
}

// ------------------------------------------------------------ row merge

RowMerge import_rows(sqlite::Connection& conn, const std::string& schema, const std::string& table,
                     const std::vector<Json>& rows, const std::set<std::string>& skip, const std::string& name_column,
                     const std::function<void()>& check, const std::function<void(const Json&)>& report,
                     const RowCheck& check_row, const RowNotes& notes_of) {
    RowMerge out;
    const Columns columns = columns_of(conn, schema, table);
    std::vector<Json> candidates;
    std::set<std::string> taken;
    for (const sqlite::Row& row : sqlite::all_rows(conn, "SELECT * FROM " + table_of(schema, table))) {
        candidates.push_back(stored_json(row));
        if (!name_column.empty()) taken.insert(lower(trimmed(row.text(name_column))));
    }
    for (const Json& record : rows) {
        if (check) check();
        require_object(record, table.c_str());
        // Every row passes the checks, also one that matches a stored row:
        // a file that holds a refused value is refused as a whole.
        const std::string label =
            table + (name_column.empty() ? std::string() : "「" + user_part(text_of(record, name_column.c_str())) + "」");
        auto values = column_values(record, columns, out.dropped, label);
        require_some_column(values, table);
        if (check_row) {
            try {
                check_row(row_of(values));
            } catch (const InvalidValue& e) {
                damaged(label + ": " + e.what());
            }
        }
        if (std::any_of(candidates.begin(), candidates.end(), [&](const Json& c) { return same_row(record, c, skip); })) {
            ++out.skipped;
            if (report) report(record);
            continue;
        }
        if (!name_column.empty()) {
            const std::string old_name = trimmed(text_of(record, name_column.c_str()));
            const std::string new_name = unique_name(old_name, taken);
            if (new_name != old_name) out.renamed.emplace_back(old_name, new_name);
            auto it = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == name_column; });
            if (it != values.end()) it->second = new_name;
            else values.emplace_back(name_column, new_name);
            taken.insert(lower(new_name));
        }
        insert(conn, table_of(schema, table), values, label);
        if (notes_of) {
            const auto named = std::find_if(values.begin(), values.end(),
                                            [&](const auto& v) { return v.first == name_column; });
            const std::string stored_name =
                named != values.end() && std::holds_alternative<std::string>(named->second)
                    ? std::get<std::string>(named->second)
                    : std::string();
            for (std::string& message : notes_of(row_of(values))) out.noted.emplace_back(stored_name, std::move(message));
        }
        candidates.push_back(record);
        ++out.added;
        if (report) report(record);
    }
    return out;
}

// ------------------------------------------------------------ flights

FlightMerge import_flights(sqlite::Connection& conn, const std::string& schema, RecordStream& records,
                           const std::string& kind, const std::function<void(const Json&)>& report,
                           const std::function<void(Json&)>& adjust, const RowCheck& check_sample) {
    FlightMerge out;
    const Columns flight_columns = columns_of(conn, schema, "flights");
    const Columns sample_columns = columns_of(conn, schema, "flight_samples");
    std::map<std::pair<std::string, std::string>, std::vector<Json>> buckets;
    auto bucket_key = [](const Json& row) {
        return std::pair{dump_json(row.value("attempt_name", Json()), JsonStyle::compact()),
                         dump_json(row.value("created_at", Json()), JsonStyle::compact())};
    };
    for (const sqlite::Row& row : sqlite::all_rows(conn, "SELECT * FROM " + table_of(schema, "flights"))) {
        Json j = stored_json(row);
        buckets[bucket_key(j)].push_back(std::move(j));
    }
    auto count = conn.prepare("SELECT COUNT(*) FROM " + table_of(schema, "flight_samples") + " WHERE flight_id=?");
    auto update = conn.prepare("UPDATE " + table_of(schema, "flights") + " SET sample_rate_hz=?, sample_count=? WHERE id=?");
    Json record;
    while (records.next(record)) {
        require_object(record, FLIGHTS);
        if (kind_of(record, FLIGHTS) != kind) continue;
        Json row = member_or_empty(record, "row");
        if (adjust) adjust(row);
        const auto samples_it = record.find("samples");
        const Json samples = samples_it == record.end() || samples_it->is_null() ? Json::array() : *samples_it;
        if (!samples.is_array()) damaged("samples が一覧ではありません");
        std::vector<Json>& bucket = buckets[bucket_key(row)];
        int64_t flight_id = 0;
        // The row's values and its samples are checked whether or not a
        // stored flight matches it.
        const std::string flight_label = "flights「" + user_part(text_of(row, "attempt_name")) + "」";
        const std::string sample_label = "flight_samples (" + user_part(text_of(row, "attempt_name")) + ")";
        auto values = column_values(row, flight_columns, out.dropped, flight_label);
        require_some_column(values, "flights");
        std::vector<std::vector<std::pair<std::string, Value>>> sample_values;
        sample_values.reserve(samples.size());
        for (const Json& sample : samples) {
            require_object(sample, "flight_samples");
            auto& one = sample_values.emplace_back(column_values(sample, sample_columns, out.dropped, sample_label, "flight_id"));
            if (!sample.contains("sequence")) one.emplace_back("sequence", static_cast<int64_t>(sample_values.size() - 1));
            // A sample the store's replay would call damaged is refused here.
            if (check_sample) {
                try {
                    check_sample(row_of(one));
                } catch (const InvalidValue& e) {
                    damaged(sample_label + ": " + e.what());
                }
            }
        }
        const auto match = std::find_if(bucket.begin(), bucket.end(), [&](const Json& f) { return same_row(row, f, FLIGHT_SKIP); });
        if (match == bucket.end()) {
            flight_id = insert_referred(conn, schema, "flights", {{"flight_samples", "flight_id"}}, values, flight_label);
            Json copy = row;
            copy["id"] = flight_id;
            bucket.push_back(std::move(copy));
            ++out.added;
        } else {
            flight_id = match->value("id", Json(0)).get<int64_t>();
            ++out.skipped;
        }
        count.reset();
        count.bind_all(flight_id);
        count.step();
        if (!samples.empty() && count.get_int(0) == 0) {
            for (auto& values : sample_values) {
                values.emplace_back("flight_id", flight_id);
                insert(conn, table_of(schema, "flight_samples"), values, sample_label);
                ++out.samples;
            }
            double rate = 30.0;
            if (const auto it = row.find("sample_rate_hz"); it != row.end() && !it->is_null()) {
                const std::optional<double> r = json_item_double(*it);
                if (!r && !(it->is_string() && it->get<std::string>().empty())) damaged("sample_rate_hz が数ではありません");
                if (r && *r != 0.0) rate = *r;
            }
            update.reset();
            update.bind_all(rate, static_cast<int64_t>(samples.size()), flight_id).run();
        }
        if (report) report(row);
    }
    return out;
}

// ------------------------------------------------------------ automatic calculations

AutocalcMerge import_autocalc(sqlite::Connection& conn, RecordStream& records,
                              const std::function<void(const Json&)>& report,
                              const std::function<void(Json&)>& adjust) {
    AutocalcMerge out;
    const Columns run_columns = columns_of(conn, "", "autocalc_runs");
    std::vector<Columns> child_columns;
    std::vector<sqlite::IdReference> run_references;  // a run's rows in its child tables
    for (const AutocalcChild& child : AUTOCALC_CHILDREN) {
        child_columns.push_back(columns_of(conn, "", child.table));
        run_references.push_back({child.table, "run_id"});
    }
    std::map<std::pair<std::string, std::string>, std::vector<Json>> buckets;
    auto bucket_key = [](const Json& run) {
        return std::pair{dump_json(run.value("created_at", Json()), JsonStyle::compact()),
                         dump_json(run.value("label", Json()), JsonStyle::compact())};
    };
    for (const sqlite::Row& row : sqlite::all_rows(conn, "SELECT * FROM autocalc_runs")) {
        Json j = stored_json(row);
        buckets[bucket_key(j)].push_back(std::move(j));
    }
    Json record;
    while (records.next(record)) {
        require_object(record, AUTOCALC);
        if (adjust) adjust(record);
        const Json& run = member_or_empty(record, "run");
        std::vector<Json>& bucket = buckets[bucket_key(run)];
        // The run's values are checked whether or not a stored run matches it.
        const std::string label = "autocalc_runs「" + text_of(run, "created_at") + "」";
        auto values = column_values(run, run_columns, out.dropped, label);
        require_some_column(values, "autocalc_runs");
        // So are its sections and track.
        std::vector<std::vector<std::vector<std::pair<std::string, Value>>>> children(AUTOCALC_CHILDREN.size());
        for (size_t k = 0; k < AUTOCALC_CHILDREN.size(); ++k) {
            const auto list = record.find(AUTOCALC_CHILDREN[k].key);
            if (list == record.end() || list->is_null()) continue;
            if (!list->is_array()) damaged(std::string(AUTOCALC_CHILDREN[k].key) + " が一覧ではありません");
            for (const Json& child : *list) {
                require_object(child, AUTOCALC_CHILDREN[k].table);
                children[k].push_back(column_values(child, child_columns[k], out.dropped,
                                                    std::string(AUTOCALC_CHILDREN[k].table) + " (" + label + ")", "run_id"));
            }
        }
        if (std::any_of(bucket.begin(), bucket.end(), [&](const Json& r) { return same_row(run, r, FLIGHT_SKIP); })) {
            ++out.skipped;
            if (report) report(run);
            continue;
        }
        const int64_t run_id = insert_referred(conn, "", "autocalc_runs", run_references, values, label);
        for (size_t k = 0; k < AUTOCALC_CHILDREN.size(); ++k) {
            for (auto& child_values : children[k]) {
                child_values.emplace_back("run_id", run_id);
                insert(conn, AUTOCALC_CHILDREN[k].table, child_values,
                       std::string(AUTOCALC_CHILDREN[k].table) + " (" + label + ")");
            }
        }
        bucket.push_back(run);
        out.added.push_back(run_id);
        if (report) report(run);
    }
    return out;
}

// ------------------------------------------------------------ catalogue

std::set<std::string> existing_keys(sqlite::Connection& conn) {
    std::set<std::string> keys;
    auto st = conn.prepare(
        "SELECT r.*, s.name AS solver_name, s.version AS solver_version, a.filename AS airfoil_filename "
        "FROM analysis_runs r JOIN solvers s ON s.id=r.solver_id JOIN airfoils a ON a.id=r.airfoil_id");
    while (st.step()) {
        const sqlite::Row row = st.row();
        const Value none;
        auto v = [&](const char* n) -> const Value& {
            const Value* p = row.find(n);
            return p ? *p : none;
        };
        keys.insert(run_key(v("airfoil_filename"), v("solver_name"), v("solver_version"), keyed_run(row)));
    }
    return keys;
}

namespace {

// Deletes the automatic-calculation runs (with their sections and track) in
// one transaction of their own.
void remove_runs(sqlite::Connection& conn, const std::vector<int64_t>& ids) {
    sqlite::Transaction undo(conn);
    auto st = conn.prepare("DELETE FROM autocalc_runs WHERE id=?");
    for (const int64_t id : ids) {
        st.reset();
        st.bind_all(id).run();
    }
    undo.commit();
}

// The archive's value of a column, checked as stored() checks it; a column
// the table does not declare takes any plain value.
Value checked_member(const Json& value, const Columns& columns, const std::string& column, const std::string& where) {
    const Column* info = find_column(columns, column);
    return stored(value, info != nullptr ? *info : Column{column}, where);
}

// The value to store for an airfoil column the record may lack.
Value airfoil_value(const Json& record, const Columns& columns, const std::string& column, const std::string& where) {
    const auto it = record.find(column);
    if (it != record.end() && !it->is_null()) return checked_member(*it, columns, column, where);
    if (column == "imported_at") return now_text();
    if (column == "point_count") {
        // The count the coordinates give is held to the column's bounds as a
        // stated one would be.
        const auto c = record.find("coordinates");
        const Json count = static_cast<uint64_t>(c != record.end() && c->is_array() ? c->size() : 0);
        return checked_member(count, columns, column, where);
    }
    static const std::map<std::string, std::string> DEFAULTS = {
        {"name", "(名前なし)"}, {"source", "取り込み (*.b2c)"}, {"source_format", "Selig"}, {"raw_text", ""},
        {AIRFOIL_REPAIR_NOTE, ""}};
    if (const auto d = DEFAULTS.find(column); d != DEFAULTS.end()) return d->second;
    return {};
}

Value run_value(const Json& run, const Columns& columns, const std::string& column, const std::string& where) {
    const auto it = run.find(column);
    if (it != run.end() && !it->is_null()) return checked_member(*it, columns, column, where);
    if (column == "created_at") return now_text();
    if (column == "status") return std::string("completed");
    if (column == "log" || column == "error_message") return std::string();
    if (column == "xtr_top" || column == "xtr_bot") return 1.0;
    if (column == "iter_limit" || column == "panel_count" || column == "converged_count" || column == "requested_count")
        return int64_t{0};
    if (column == "reynolds" || column == "mach" || column == "ncrit" || column.starts_with("alpha_")) return 0.0;
    return {};
}

}  // namespace

namespace {

// ------------------------------------------------------------ the import's stages
//
// An import runs in five stages: open and inspect the archive; validate its
// column lists; plan the stores it writes (attached files, rows read ahead);
// write every section inside the transactions; report the end.

// What the stages of one import share: the archive, the result being built,
// the progress count and the cancel test.
struct ImportRun {
    zip_file::ZipReader& archive;
    const Inspection& inspection;
    data_archive::ImportResult& result;
    const data_archive::Progress& progress;
    const data_archive::IsCancelled& is_cancelled;
    long long total = 0;  // records the manifest announces
    long long done = 0;
    // The part of the counts that went into each store other than the
    // catalogue, by the store's own file: a store another program made
    // meanwhile takes the next pass's part in place of this one's.
    std::map<Path, data_archive::Counts> by_store{};

    void count(const Path& store, const std::string& key, long long n) {
        result.counts[key] += n;
        by_store[store][key] += n;
    }

    // Throws Cancelled when the caller asks to stop.
    void check() const {
        if (is_cancelled && is_cancelled()) throw Cancelled("");
    }
    std::function<void()> checker() const {
        return [this] { check(); };
    }
    void say(const std::string& text) const {
        if (progress) progress(std::min(done, total), total, text);
    }
};

// Stage 2: the manifest's counts and column lists. Names this version does
// not know are dropped (and listed in the result); a list with a repeated or
// non-text name is refused. Returns the archive's point columns that this
// version stores: (position in a point, column name).
std::vector<std::pair<size_t, std::string>> validate_columns(ImportRun& run) {
    const Json& m = run.inspection.manifest;
    if (const auto it = m.find("counts"); it != m.end() && it->is_object())
        for (const char* kind : {"airfoils", "runs", "aircraft", "propellers", "flights", "autocalc"})
            if (const auto n = it->find(kind); n != it->end()) run.total += manifest_count(*n);

    auto usable = [&](const char* key, auto known) {
        std::vector<std::string> out;
        const auto it = m.find(key);
        if (it == m.end() || !it->is_array() || it->empty()) return std::vector<std::string>(known.begin(), known.end());
        std::set<std::string> seen;
        for (const Json& name : *it) {
            if (!name.is_string()) damaged(std::string(key) + " に文字列でない名前があります");
            const std::string n = name.get<std::string>();
            if (!seen.insert(n).second) damaged(std::string(key) + " に同じ名前が二つあります: " + n);
            if (std::find(known.begin(), known.end(), n) == known.end()) run.result.dropped_columns.insert(n);
            out.push_back(n);
        }
        return out;
    };
    usable("airfoil_columns", AIRFOIL_COLUMNS);
    usable("run_columns", RUN_COLUMNS);
    std::vector<std::pair<size_t, std::string>> point_pick;
    const std::vector<std::string> point_columns = usable("point_columns", POINT_COLUMNS);
    for (size_t i = 0; i < point_columns.size(); ++i)
        if (std::find(POINT_COLUMNS.begin(), POINT_COLUMNS.end(), point_columns[i]) != POINT_COLUMNS.end())
            point_pick.emplace_back(i, point_columns[i]);
    if (point_pick.empty()) damaged("point_columns に知っている列がありません");
    return point_pick;
}

// A descriptor of an open file, closed with this object.
class OpenFile {
public:
    explicit OpenFile(int descriptor = -1) : descriptor_(descriptor) {}
    OpenFile(OpenFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    OpenFile& operator=(OpenFile&& other) noexcept {
        if (this != &other) {
            close();
            descriptor_ = std::exchange(other.descriptor_, -1);
        }
        return *this;
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { close(); }
    int get() const { return descriptor_; }
    explicit operator bool() const { return descriptor_ >= 0; }

private:
    void close() {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = -1;
    }
    int descriptor_;
};

// The file inside a staging folder whose lock (flock) its import holds for
// as long as the folder is in use.
constexpr const char* STAGING_LOCK = "import.lock";

// The start of the names of the staging folders of the store at `home`
// (mkdtemp adds six letters or digits).
std::string staging_prefix(const Path& home) { return "." + home.filename().string() + ".import-"; }

// Whether `name` is one that mkdtemp makes of `prefix`: the prefix and six
// ASCII letters or digits, nothing more.
bool is_staging_name(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes the staging folder `folder`, open as `dir`, whose lock `lock` is
// held here: its plain files, then the lock file, then the folder. A folder
// holding anything but plain files is left whole; one whose removal fails
// partway keeps its lock file, so that a later import can try again.
void remove_abandoned_folder(const Path& folder, int dir, int lock) {
    struct stat held {}, named {};
    // The file locked must still be the folder's lock, not one that another
    // import removed (with its folder) meanwhile.
    if (::fstat(lock, &held) != 0 || ::fstatat(dir, STAGING_LOCK, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !same_file(held, named))
        return;
    std::vector<std::string> files;
    {
        const int listed = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
        if (listed < 0) return;
        DIR* listing = ::fdopendir(listed);
        if (listing == nullptr) {
            ::close(listed);
            return;
        }
        bool plain = true;
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || name == STAGING_LOCK) continue;
            struct stat kind {};
            if (::fstatat(dir, name.c_str(), &kind, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(kind.st_mode)) plain = false;
            files.push_back(name);
        }
        ::closedir(listing);
        if (!plain) return;
    }
    for (const std::string& name : files)
        if (::unlinkat(dir, name.c_str(), 0) != 0) return;
    if (::unlinkat(dir, STAGING_LOCK, 0) != 0) return;
    // Only the folder that was opened, and only while empty.
    struct stat opened {}, now {};
    if (::fstat(dir, &opened) == 0 && ::fstatat(AT_FDCWD, folder.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(opened, now))
        ::unlinkat(AT_FDCWD, folder.c_str(), AT_REMOVEDIR);
}

// The name a link at `home` leads to through every further link, whether a
// file stands there or not; empty when `home` is no link, or its links loop
// or cannot be read.
Path link_end(const Path& home) {
    std::error_code error;
    if (home.empty() || !std::filesystem::is_symlink(std::filesystem::symlink_status(home, error))) return {};
    Path at = home;
    for (int hop = 0; hop < 40; ++hop) {
        const std::filesystem::file_status status = std::filesystem::symlink_status(at, error);
        if (error && error != std::errc::no_such_file_or_directory) return {};
        if (!std::filesystem::is_symlink(status)) return at;
        const Path next = std::filesystem::read_symlink(at, error);
        if (error) return {};
        at = (next.is_absolute() ? next : at.parent_path() / next).lexically_normal();
    }
    return {};
}

// Where a store that is missing at `home` is to be made: `home` itself, or
// for a link that points at no file, the name it leads to, in a folder that
// is there (the link then names the store once it is made). Empty: nowhere
// (a file or folder is there, or the link loops or leads into no folder).
Path missing_store_place(const Path& home) {
    std::error_code error;
    if (home.empty()) return {};
    if (!std::filesystem::exists(std::filesystem::symlink_status(home, error))) return home;
    const Path end = link_end(home);
    if (end.empty() || std::filesystem::exists(std::filesystem::symlink_status(end, error))) return {};
    const Path folder = end.parent_path().empty() ? Path(".") : end.parent_path();
    return std::filesystem::is_directory(folder, error) ? end : Path();
}

// Removes the staging folders of the store at `home` that no import owns:
// those an import killed midway (or cut off by a power loss) left behind. A
// candidate is a real folder (no link is followed) in `home`'s own folder
// whose name is exactly that of a staging folder of `home`, holding a lock
// file whose lock can be taken; the lock of a running import, in this
// process or another, cannot. Anything else is left, and so is whatever
// cannot be removed: none of it is an error for the import.
void remove_abandoned_staging(const Path& home) {
    if (home.empty()) return;
    const Path parent = home.parent_path().empty() ? Path(".") : home.parent_path();
    const std::string prefix = staging_prefix(home);
    std::vector<Path> candidates;
    std::error_code error;
    for (std::filesystem::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind_error;
        if (is_staging_name(it->path().filename().string(), prefix) &&
            std::filesystem::is_directory(std::filesystem::symlink_status(it->path(), kind_error)))
            candidates.push_back(it->path());
    }
    for (const Path& folder : candidates) {
        const OpenFile dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dir) continue;
        // A folder without a lock file is none whose owner can be told: it
        // stays. The lock file is never made here.
        const OpenFile lock(::openat(dir.get(), STAGING_LOCK, O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        struct stat kind {};
        if (!lock || ::fstat(lock.get(), &kind) != 0 || !S_ISREG(kind.st_mode)) continue;
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) continue;  // its import is running
        remove_abandoned_folder(folder, dir.get(), lock.get());
    }
}

// The same for every store that an import may make: each that has a maker.
// Its staging folders are removed whether or not the store exists by now,
// since once it does nothing stages it any more.
void remove_abandoned_staging(const OtherStores& stores) {
    // A store in the place of a link is staged beside the file it leads to.
    auto sweep = [](const Path& home) {
        remove_abandoned_staging(home);
        if (const Path end = link_end(home); !end.empty()) remove_abandoned_staging(end);
    };
    if (stores.make_aircraft)
        for (const auto& [kind, home] : stores.aircraft) sweep(home);
    if (stores.make_propeller) sweep(stores.propeller);
    if (stores.make_flights)
        for (const auto& [kind, home] : stores.flights) sweep(home);
    if (stores.make_autocalc) sweep(stores.autocalc);
}

// The stores an import makes: each laid out by its store in a folder of its
// own beside its file (on the same file system, so that it can be moved in),
// filled there and moved into place only when the import has succeeded. A
// refused import thus leaves no new file, and never removes one: a file that
// another program made under that name meanwhile is no file of the import's.
// The folders go with this object. Each folder holds a lock file whose lock
// (flock, so that it also keeps out another import of this process) this
// object holds as long as it lives: a folder whose lock can be taken was
// left by an import killed midway, and the next import removes it
// (remove_abandoned_staging) before it stages its own.
class StagedStores {
public:
    StagedStores() = default;
    StagedStores(const StagedStores&) = delete;
    StagedStores& operator=(const StagedStores&) = delete;
    ~StagedStores() {
        // The lock file goes last, only once the rest has gone, and each
        // lock is released after its folder: a folder left partly keeps its
        // lock file, and a later import sees it as abandoned.
        for (const Staged& store : stores_) {
            std::error_code error;
            std::vector<Path> entries;
            for (std::filesystem::directory_iterator it(store.folder, error), end; !error && it != end;
                 it.increment(error))
                if (it->path().filename() != STAGING_LOCK) entries.push_back(it->path());
            bool emptied = !error;
            for (const Path& entry : entries) {
                std::filesystem::remove_all(entry, error);
                if (error) emptied = false;
            }
            if (!emptied) continue;
            std::filesystem::remove(store.folder / STAGING_LOCK, error);
            std::filesystem::remove(store.folder, error);
        }
    }

    // A file for a new store that belongs at `home`, to be moved in at
    // `place` (`home` itself, or the name a link there leads to).
    Path add(const Path& home, const Path& place) {
        const Path parent = place.parent_path().empty() ? Path(".") : place.parent_path();
        // A folder whose lock another import's clean-up took before this
        // one could is left to it, and another made.
        for (int attempt = 1;; ++attempt) {
            std::string pattern = (parent / (staging_prefix(place) + "XXXXXX")).string();
            if (::mkdtemp(pattern.data()) == nullptr) {
                const std::error_code error(errno, std::generic_category());
                throw std::filesystem::filesystem_error("mkdtemp", pattern, error);
            }
            const Path folder = pattern;
            OpenFile lock(::open((folder / STAGING_LOCK).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!lock) {
                const std::error_code error(errno, std::generic_category());
                ::rmdir(folder.c_str());  // still empty: nothing is written into it before its lock
                throw std::filesystem::filesystem_error("open", folder / STAGING_LOCK, error);
            }
            if (owns(folder, lock.get())) {
                stores_.push_back({home, place, folder, std::move(lock)});
                return stores_.back().file();
            }
            if (attempt == 8)
                throw std::filesystem::filesystem_error("flock", folder / STAGING_LOCK,
                                                        std::make_error_code(std::errc::resource_unavailable_try_again));
        }
    }

    // Moves each store but those of `left_out` to its own file, never over a
    // file of that name: the stores whose file appeared meanwhile are
    // returned instead.
    std::vector<Path> place(const std::vector<Path>& left_out) {
        std::vector<Path> appeared;
        for (const Staged& store : stores_) {
            if (std::find(left_out.begin(), left_out.end(), store.home) != left_out.end()) continue;
            if (!move_in(store.file(), store.place)) appeared.push_back(store.home);
        }
        return appeared;
    }

private:
    struct Staged {
        Path home, place, folder;
        OpenFile lock;  // the folder's lock file, its lock held
        Path file() const { return folder / place.filename(); }
    };

    // Whether the lock of the lock file just made in `folder`, open as
    // `lock`, is this object's: taken here, on the file still in place (the
    // clean-up of another import may have taken it first and removed it).
    // A file system that has no such locks leaves the folder unlocked, and
    // its clean-up, failing the same way, removes nothing.
    static bool owns(const Path& folder, int lock) {
        if (::flock(lock, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
        struct stat held {}, named {};
        return ::fstat(lock, &held) == 0 &&
               ::fstatat(AT_FDCWD, (folder / STAGING_LOCK).c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
               same_file(held, named);
    }

    // Renames `from` to `to` unless `to` exists (false then); a file system
    // that cannot rename so is asked for a hard link in its place.
    static bool move_in(const Path& from, const Path& to) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
        int error = errno;
        if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
            if (::link(from.c_str(), to.c_str()) == 0) return true;
            error = errno;
        }
        if (error == EEXIST) return false;
        throw std::filesystem::filesystem_error("rename", from, to, std::error_code(error, std::generic_category()));
    }

    std::vector<Staged> stores_;
};

// The file to write for the store at `home`: a new one staged for it when
// the store is missing and `make` can lay one out, else the store's own,
// brought up by `open`. A link at `home` stays the store's, even one that
// points nowhere: the link is never replaced, and a store missing behind it
// is staged beside the file it leads to and moved in there, so that a
// refused import leaves no file there either (opening the link would make
// one). A link that loops or leads into no folder goes to `open`.
Path store_to_write(StagedStores& staged, const Path& home, const std::function<void(const Path&)>& make,
                    const std::function<Path()>& open) {
    if (make) {
        if (const Path place = missing_store_place(home); !place.empty()) {
            const Path file = staged.add(home, place);
            make(file);
            return file;
        }
    }
    return open();
}

// Stage 3: the stores this archive writes, made before the transaction
// starts (a missing one staged), and the aircraft rows read ahead by kind.
struct StorePlan {
    std::vector<std::pair<std::string, Path>> attached;  // (schema, file)
    std::map<std::string, Path> store_of_schema;         // the store's own file, by schema
    std::map<std::string, std::string> aircraft_schema, flight_schema;
    std::string propeller_schema;
    // Aircraft rows by kind; a store is made only for a kind the archive holds.
    std::map<std::string, std::vector<Json>> aircraft_rows_by_kind;
    // The automatic-calculation store keeps a write-ahead log, which an
    // attached file cannot share atomically: it gets a connection and a
    // transaction of its own, committed just before the catalogue's.
    Path autocalc_path;
    // The kinds whose flight-record store received flights or samples.
    std::set<std::string> flight_kinds_written;
};

// Nothing when a cancel came while the aircraft rows were read (before
// anything was written).
std::optional<StorePlan> plan_stores(const ImportRun& run, const OtherStores& stores, StagedStores& staged) {
    StorePlan plan;
    auto reads = [&](const char* s) { return run.inspection.reads(s); };
    auto attach = [&](const Path& store, const Path& path) {
        const std::string schema = "store" + std::to_string(plan.attached.size());
        plan.attached.emplace_back(schema, path);
        plan.store_of_schema[schema] = store;
        return schema;
    };
    if (reads(SECTION_AIRCRAFT)) {
        RecordStream stream(run.archive, AIRCRAFT, run.checker());
        HeldRecords held{AIRCRAFT};
        Json record;
        try {
            while (stream.next(record)) {
                require_object(record, AIRCRAFT);
                held.hold(plan.aircraft_rows_by_kind[kind_of(record, AIRCRAFT)].emplace_back(member_or_empty(record, "row")));
            }
        } catch (const Cancelled&) {
            return std::nullopt;
        }
        for (const auto& [kind, path] : stores.aircraft)
            if (plan.aircraft_rows_by_kind.contains(kind))
                plan.aircraft_schema[kind] = attach(path, store_to_write(
                    staged, path, stores.make_aircraft ? [&](const Path& file) { stores.make_aircraft(kind, file); }
                                                       : std::function<void(const Path&)>(),
                    [&] { return stores.open_aircraft ? stores.open_aircraft(kind) : path; }));
    }
    if (reads(SECTION_PROPELLERS))
        plan.propeller_schema =
            attach(stores.propeller, store_to_write(staged, stores.propeller, stores.make_propeller, [&] {
                return stores.open_propeller ? stores.open_propeller() : stores.propeller;
            }));
    if (reads(SECTION_FLIGHTS))
        for (const auto& [kind, path] : stores.flights)
            plan.flight_schema[kind] = attach(path, store_to_write(
                staged, path, stores.make_flights ? [&](const Path& file) { stores.make_flights(kind, file); }
                                                  : std::function<void(const Path&)>(),
                [&] { return stores.open_flights ? stores.open_flights(kind) : path; }));
    if (reads(SECTION_AUTOCALC))
        plan.autocalc_path = store_to_write(staged, stores.autocalc, stores.make_autocalc, [&] {
            return stores.open_autocalc ? stores.open_autocalc() : stores.autocalc;
        });
    return plan;
}

// Stage 4 begins: the catalogue's connection with the planned stores
// attached. One transaction over several files is atomic only while none of
// them keeps a write-ahead log. A store found in that mode is refused, not
// switched: leaving it would need every other reader to let go of it.
sqlite::Connection connect_stores(const Path& db_path, const StorePlan& plan) {
    sqlite::Connection conn = database::connect(db_path);
    for (const auto& [schema, path] : plan.attached) {
        auto st = conn.prepare("ATTACH DATABASE ? AS \"" + schema + "\"");
        st.bind_all(path.string()).run();
    }
    std::vector<std::pair<std::string, Path>> files = {{"main", db_path}};
    files.insert(files.end(), plan.attached.begin(), plan.attached.end());
    for (const auto& [schema, path] : files) {
        auto st = conn.prepare("PRAGMA \"" + schema + "\".journal_mode");
        if (st.step() && lower(st.get_text(0)) == "wal")
            throw ArchiveError("書き込み先 " + path.filename().string() +
                               " が先行書き込みログ（WAL）方式のため、まとめて取り消せる取り込みができません。"
                               "何も取り込んでいません");
    }
    return conn;
}

// Where the archive's runs of an archive file name go: the airfoil's id, its
// stored file name, and whether it was stored under another name.
struct RunTarget {
    int64_t id;
    std::string filename;
    bool renamed;
};
// The file names are unique only as written: "A.dat" and "a.dat" may be two
// airfoils, and so may "a.dat" and " a.dat". A run goes to the airfoil of the
// archive's record of its file name as written, else to the airfoil of its
// trimmed file name, else to the one whose name differs from it only in
// letter case.
struct RunTargets {
    std::map<std::string, RunTarget> exact;    // by trimmed file name
    std::map<std::string, RunTarget> folded;   // by lower-case file name
    std::map<std::string, RunTarget> written;  // by an archive record's file name as written, the first record's
    std::set<std::string> claimed;             // trimmed file names an archive record has set

    // The target of the archive's record of file name `as_written`
    // (`filename` trimmed). A later record whose name differs from an
    // earlier one's only in blanks leaves the trimmed name the earlier's.
    void set(const std::string& as_written, const std::string& filename, const RunTarget& target) {
        written.emplace(as_written, target);
        if (!claimed.insert(filename).second) return;
        exact.insert_or_assign(filename, target);
        folded.insert_or_assign(lower(filename), target);
    }
    const RunTarget* find(const std::string& as_written, const std::string& filename) const {
        if (const auto it = written.find(as_written); it != written.end()) return &it->second;
        if (const auto it = exact.find(filename); it != exact.end()) return &it->second;
        if (const auto it = folded.find(lower(filename)); it != folded.end()) return &it->second;
        return nullptr;
    }
};

// Where the archive's airfoils went, by their ids in the catalogue the
// archive was written from. The aircraft, propeller and automatic-calculation
// rows name airfoils by those ids: each is mapped to the id of the same
// airfoil here before the rows are compared and stored. An archive whose
// airfoil records carry no such id (written before they did) maps nothing and
// the rows keep their ids as they are.
struct AirfoilIds {
    bool carried = false;
    std::map<int64_t, int64_t> here;  // source id -> id in this catalogue
    std::vector<std::string>* notes = nullptr;

    // Maps the id `item` holds; 0 (the built-in airfoil) and a value that is
    // no id stay. An id no airfoil of the archive had stays too, and is
    // noted. Returns whether the item changed.
    bool map(Json& item, const std::string& what) const {
        if (!carried) return false;
        const std::optional<int> id = json_item_id(item);
        if (!id || *id == 0) return false;
        const auto it = here.find(*id);
        if (it == here.end()) {
            if (notes != nullptr)
                notes->push_back(what + ": 翼型番号 " + std::to_string(*id) +
                                 " の翼型は書庫にないので、番号をそのままにしました");
            return false;
        }
        if (item.is_number_integer() && item.get<int64_t>() == it->second) return false;
        item = it->second;
        return true;
    }
    // The rows of the other stores: each airfoil id they name, as
    // visit_airfoil_ids finds them.
    void map_aircraft(Json& row) const { map_row(row, AirfoilRows::aircraft); }
    void map_propeller(Json& row) const { map_row(row, AirfoilRows::propeller); }
    void map_autocalc(Json& record) const { map_row(record, AirfoilRows::autocalc); }
    void map_row(Json& row, AirfoilRows kind) const {
        if (!carried) return;
        visit_airfoil_ids(row, kind, [this](Json& item, const std::string& what) { return map(item, what); });
    }
};

// Stage 4, catalogue: the archive's airfoils. A file name in use by another
// geometry takes the first free name of the import series, unless an earlier
// import already stored this geometry under one of them. Returns where each
// archive file name's runs go.
RunTargets merge_airfoils(ImportRun& run, sqlite::Connection& conn, AirfoilIds& ids) {
    data_archive::Counts& c = run.result.counts;
    // Stored airfoils by lower-case file name: each (trimmed file name, id),
    // since "A.dat" and "a.dat" may both be stored.
    std::map<std::string, std::vector<std::pair<std::string, int64_t>>> airfoil_ids;
    RunTargets run_targets;
    {
        auto st = conn.prepare("SELECT id, filename FROM airfoils");
        while (st.step()) {
            const std::string name = trimmed(st.get_text(1));
            airfoil_ids[lower(name)].emplace_back(name, st.get_int(0));
            run_targets.exact.emplace(name, RunTarget{st.get_int(0), {}, false});
        }
    }
    std::set<std::string> taken;
    for (const auto& [name, ids] : airfoil_ids) {
        taken.insert(name);
        run_targets.folded.emplace(name, RunTarget{ids.back().second, {}, false});
    }
    auto raw_text_of = conn.prepare("SELECT raw_text FROM airfoils WHERE id=?");
    auto coordinates_of = conn.prepare("SELECT x, y FROM coordinates WHERE airfoil_id=? ORDER BY sequence");
    // Whether the stored airfoil has the record's geometry: the same raw text
    // (an empty one tells nothing of the shape) or the same coordinates.
    auto same_geometry = [&](int64_t id, const Json& record) {
        raw_text_of.reset();
        raw_text_of.bind_all(id);
        const std::string raw_text = text_of(record, "raw_text");
        if (!raw_text.empty() && raw_text_of.step() && raw_text_of.get_text(0) == raw_text) return true;
        const auto coords = record.find("coordinates");
        const Json list = coords == record.end() || coords->is_null() ? Json::array() : *coords;
        if (!list.is_array()) return false;
        coordinates_of.reset();
        coordinates_of.bind_all(id);
        size_t i = 0;
        for (; coordinates_of.step(); ++i) {
            if (i >= list.size()) return false;
            const Json& pair = list[i];
            if (!pair.is_array() || pair.size() != 2 || !same_value(pair[0], coordinates_of.get_double(0)) ||
                !same_value(pair[1], coordinates_of.get_double(1)))
                return false;
        }
        return i == list.size();
    };
    const Columns airfoil_columns = columns_of(conn, "", "airfoils");
    const Column coordinate_column{"coordinates", Column::Real, true};
    auto coordinate = conn.prepare("INSERT INTO coordinates (airfoil_id, sequence, x, y) VALUES (?,?,?,?)");
    RecordStream airfoils(run.archive, AIRFOILS, run.checker());
    Json record;
    while (airfoils.next(record)) {
        require_object(record, AIRFOILS);
        ++run.done;
        const std::string as_written = text_of(record, "filename");
        const std::string filename = trimmed(as_written);
        if (filename.empty()) continue;
        // The record's values and coordinates are checked before it is
        // compared with the stored airfoils: a refused value refuses the
        // archive also where the airfoil is present already.
        const std::string where = "airfoils「" + user_part(filename) + "」";
        std::vector<std::pair<std::string, Value>> values;
        for (const char* column : AIRFOIL_COLUMNS)
            values.emplace_back(column, std::string(column) == "filename"
                                            ? Value()
                                            : airfoil_value(record, airfoil_columns, column, where));
        if (find_column(airfoil_columns, AIRFOIL_LATER_COLUMN) != nullptr)
            values.emplace_back(AIRFOIL_LATER_COLUMN, airfoil_value(record, airfoil_columns, AIRFOIL_LATER_COLUMN, where));
        if (find_column(airfoil_columns, AIRFOIL_REPAIR_NOTE) != nullptr)
            values.emplace_back(AIRFOIL_REPAIR_NOTE, airfoil_value(record, airfoil_columns, AIRFOIL_REPAIR_NOTE, where));
        std::vector<std::pair<Value, Value>> points;
        const auto coords = record.find("coordinates");
        if (coords != record.end() && !coords->is_null()) {
            if (!coords->is_array()) damaged("coordinates が一覧ではありません");
            // A stated count is the stored airfoil's: one that disagrees with
            // the coordinates would store a count that no reader finds (a
            // small count let any number of points past its bound).
            if (const auto stated = record.find("point_count");
                !coords->empty() && stated != record.end() && !stated->is_null() &&
                !(stated->is_number() && stated->get<double>() == static_cast<double>(coords->size()))) {
                damaged(where + ": point_count が " + dump_json(*stated, JsonStyle::compact()).substr(0, 40) +
                        " なのに、座標は " + std::to_string(coords->size()) + " 組あります");
            }
            points.reserve(coords->size());
            for (const Json& pair : *coords) {
                if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number() || !pair[1].is_number())
                    damaged(user_part(filename) + " の座標が数の組ではありません");
                points.emplace_back(stored(pair[0], coordinate_column, where), stored(pair[1], coordinate_column, where));
            }
        }
        std::optional<int> source_id;
        if (const auto it = record.find(AIRFOIL_SOURCE_ID); it != record.end() && !it->is_null()) {
            source_id = json_item_id(*it);
            if (!source_id || *source_id <= 0) damaged(where + " の " + AIRFOIL_SOURCE_ID + " が翼型の番号ではありません");
            ids.carried = true;
        }
        std::string stored_name = filename;
        std::optional<int64_t> present;
        for (int index = 1; taken.contains(lower(stored_name)); ++index) {
            // The airfoil of the very name is asked first, then those whose
            // names differ from it only in letter case.
            if (const auto it = airfoil_ids.find(lower(stored_name)); it != airfoil_ids.end()) {
                for (const bool exact : {true, false})
                    for (const auto& [name, id] : it->second)
                        if (!present && (name == stored_name) == exact && same_geometry(id, record)) present = id;
            }
            if (present) break;
            stored_name = filename + " (" + IMPORT_SUFFIX + (index == 1 ? "" : " " + std::to_string(index)) + ")";
        }
        const bool renamed = stored_name != filename;
        if (present) {
            if (source_id) ids.here.insert_or_assign(*source_id, *present);
            run_targets.set(as_written, filename, RunTarget{*present, stored_name, renamed});
            ++c["airfoils_skipped"];
            continue;
        }
        for (auto& [column, value] : values)
            if (column == "filename") value = stored_name;
        const int64_t id = insert_referred(conn, "", "airfoils", database::detail::airfoil_rows(), values, where);
        if (source_id) ids.here.insert_or_assign(*source_id, id);
        airfoil_ids[lower(stored_name)].emplace_back(stored_name, id);
        taken.insert(lower(stored_name));
        run_targets.set(as_written, filename, RunTarget{id, stored_name, renamed});
        if (renamed) run.result.renamed.push_back("翼型 「" + filename + "」→「" + stored_name + "」");
        int64_t sequence = 0;
        for (const auto& [x, y] : points) {
            coordinate.reset();
            coordinate.bind_all(id, sequence++, x, y);
            storing(where, [&] { coordinate.run(); });
        }
        ++c["airfoils_added"];
        if (run.done % 20 == 0) run.say("翼型 " + user_part(text_of(record, "name")) + " を追加しています…");
    }
    return run_targets;
}

template <size_t N>
bool is_one_of(const std::array<const char*, N>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), std::string_view(name)) != names.end();
}

// The points of a run a note names, by their numbers in the record (the
// first ten, then how many more), and the column: "2, 5 番目の cd".
std::string points_and_column(const std::vector<size_t>& numbers, const std::string& column) {
    constexpr size_t SHOWN = 10;
    std::string out;
    for (size_t k = 0; k < numbers.size() && k < SHOWN; ++k) out += (k == 0 ? "" : ", ") + std::to_string(numbers[k]);
    if (numbers.size() > SHOWN) return out + " 番目ほか " + std::to_string(numbers.size() - SHOWN) + " 点の " + column;
    return out + " 番目の " + column;
}

// Stage 4, catalogue: the archive's runs with their points, onto the airfoils
// they belong to. A run present under the archive's key or under the key of
// its values as stored here is passed over.
void merge_analyses(ImportRun& run, sqlite::Connection& conn, const RunTargets& run_targets,
                    const std::vector<std::pair<size_t, std::string>>& point_pick) {
    data_archive::Counts& c = run.result.counts;
    std::set<std::string> keys = existing_keys(conn);
    std::map<std::pair<std::string, std::string>, int64_t> solver_ids;
    const Columns run_columns = columns_of(conn, "", "analysis_runs");
    const Columns point_columns_here = columns_of(conn, "", "polar_points");
    std::string point_sql = "INSERT INTO polar_points (run_id", marks = "?";
    for (const auto& [i, name] : point_pick) {
        point_sql += "," + name;
        marks += ",?";
    }
    point_sql += ") VALUES (" + marks + ")";
    auto point = conn.prepare(point_sql);
    RecordStream analyses(run.archive, ANALYSES, run.checker());
    Json record;
    while (analyses.next(record)) {
        require_object(record, ANALYSES);
        ++run.done;
        const Json& analysis = member_or_empty(record, "run");
        const Json& solver = member_or_empty(record, "solver");
        const std::string as_written = text_of(record, "airfoil");
        const std::string filename = trimmed(as_written);
        // The run, its solver and its points are checked before the run is
        // compared with the stored ones: a refused value refuses the archive
        // also where the run is passed over.
        const std::string where = "analyses (" + user_part(filename) + ")";
        std::vector<std::pair<std::string, Value>> values = {{"airfoil_id", Value{}}, {"solver_id", Value{}}};
        for (const char* column : RUN_COLUMNS) values.emplace_back(column, run_value(analysis, run_columns, column, where));
        if (find_column(run_columns, RUN_LATER_COLUMN) != nullptr)
            values.emplace_back(RUN_LATER_COLUMN, run_value(analysis, run_columns, RUN_LATER_COLUMN, where));
        const Column solver_text{"solver", Column::Text};
        const Value solver_name = solver.contains("name") ? stored(solver["name"], solver_text, where) : Value{};
        const Value solver_version = solver.contains("version") ? stored(solver["version"], solver_text, where) : Value{};
        const Value solver_executable =
            solver.contains("executable") ? stored(solver["executable"], solver_text, where) : Value{};
        std::vector<std::vector<Value>> point_values;
        // The points (numbered from 1 in the record) left out, and those
        // whose figure went in as none, by column.
        std::map<std::string, std::vector<size_t>> left_out, no_figure;
        if (const auto points = record.find("points"); points != record.end() && !points->is_null()) {
            if (!points->is_array()) damaged("points が一覧ではありません");
            point_values.reserve(points->size());
            size_t number = 0;
            for (const Json& p : *points) {
                ++number;
                if (!p.is_array()) damaged("計算点が配列ではありません");
                std::vector<Value> point_row;
                std::optional<std::string> unusable;
                for (const auto& [i, name] : point_pick) {
                    if (i >= p.size()) {
                        point_row.emplace_back();
                        continue;
                    }
                    // What an export writes of a store that holds text, a
                    // blob or an infinity in a point's sequence, requested
                    // angle or flag leaves that point out; an infinity in a
                    // figure stands for none. The point's other values are
                    // checked all the same.
                    const Json& v = p[i];
                    const bool non_finite = v.is_number_float() && !std::isfinite(v.get<double>());
                    if (is_one_of(POINT_REQUIRED_COLUMNS, name) && (v.is_string() || non_finite)) {
                        if (!unusable) unusable = name;
                        point_row.emplace_back();
                    } else if (non_finite && is_one_of(POINT_FIGURE_COLUMNS, name)) {
                        no_figure[name].push_back(number);
                        point_row.emplace_back();
                    } else {
                        point_row.push_back(checked_member(v, point_columns_here, name, where));
                    }
                }
                if (unusable) {
                    left_out[*unusable].push_back(number);
                    // A figure of a point left out is no figure stored.
                    for (auto& [name, numbers] : no_figure)
                        if (!numbers.empty() && numbers.back() == number) numbers.pop_back();
                } else {
                    point_values.push_back(std::move(point_row));
                }
            }
        }
        // The conditions the writing store held no finite number for (text,
        // a blob or an infinity there): they come as null, and no default
        // stands in for them.
        std::string no_number;
        if (const auto listed = record.find(RUN_NO_NUMBER); listed != record.end() && !listed->is_null()) {
            if (!listed->is_array()) damaged(where + " の " + RUN_NO_NUMBER + " が一覧ではありません");
            for (const Json& name : *listed) {
                if (!name.is_string()) damaged(where + " の " + RUN_NO_NUMBER + " に欄の名前でないものがあります");
                const std::string column = name.get<std::string>();
                const bool known = std::find(RUN_NUMBER_COLUMNS.begin(), RUN_NUMBER_COLUMNS.end(), column) !=
                                   RUN_NUMBER_COLUMNS.end();
                const auto given = analysis.find(column);
                if (known && (given == analysis.end() || given->is_null()) && no_number.find(column) == std::string::npos)
                    no_number += (no_number.empty() ? "" : ", ") + column;
            }
        }
        const RunTarget* airfoil = run_targets.find(as_written, filename);
        if (airfoil == nullptr) {
            ++c["runs_skipped"];
            continue;
        }
        values[0].second = airfoil->id;
        // The archive's key names the archive's file name, which for a
        // renamed airfoil is another airfoil's here.
        const std::string given = airfoil->renamed ? std::string() : text_of(record, "key");
        const std::string stored_filename = airfoil->filename.empty() ? filename : airfoil->filename;
        const std::string computed = run_key(Value(stored_filename), solver_name, solver_version, row_of(values));
        if ((!given.empty() && keys.contains(given)) || keys.contains(computed)) {
            ++c["runs_skipped"];
            continue;
        }
        const std::string analysis_name = "解析: 「" + user_part(text_of(solver, "name")) + " / " + user_part(filename) + "」";
        if (!no_number.empty()) {
            run.result.notes.push_back(analysis_name + " の条件 " + no_number +
                                       " は書き出したデータベースで有限の数値でなかったので、この解析は取り込みませんでした");
            continue;
        }
        const std::pair solver_pair{text_of(solver, "name"), text_of(solver, "version")};
        auto solver_id = solver_ids.find(solver_pair);
        if (solver_id == solver_ids.end()) {
            auto add = conn.prepare("INSERT OR IGNORE INTO solvers(name, version, executable) VALUES (?,?,?)");
            add.bind(1, solver_name).bind(2, solver_version).bind(3, solver_executable).run();
            auto find = conn.prepare("SELECT id FROM solvers WHERE name=? AND version=?");
            find.bind(1, solver_name).bind(2, solver_version);
            if (!find.step()) damaged("解析の solver に名前か版がありません");
            solver_id = solver_ids.emplace(solver_pair, find.get_int(0)).first;
        }
        values[1].second = solver_id->second;
        for (const auto& [name, numbers] : left_out)
            run.result.notes.push_back(analysis_name + " の計算点 " + points_and_column(numbers, name) +
                                       " は有限の数値でなかったので、その計算点を取り込みませんでした");
        for (const auto& [name, numbers] : no_figure)
            if (!numbers.empty())
                run.result.notes.push_back(analysis_name + " の計算点 " + points_and_column(numbers, name) +
                                           " は有限の数値でなかったので、空にしました");
        const int64_t run_id = insert_referred(conn, "", "analysis_runs", database::detail::run_rows(), values, where);
        long long n = 0;
        for (const std::vector<Value>& point_row : point_values) {
            point.reset();
            point.bind(1, run_id);
            int index = 2;
            for (const Value& v : point_row) point.bind(index++, v);
            storing(where, [&] { point.run(); });
            ++n;
        }
        if (!given.empty()) keys.insert(given);
        keys.insert(computed);
        ++c["runs_added"];
        c["points"] += n;
        run.say("解析 " + user_part(text_of(solver, "name")) + " / " + user_part(filename) + " を取り込んでいます…");
    }
}

// Stage 4, other stores: aircraft and propellers, each kind's rows into its
// store, then the flight records. A merge stopped by a cancel leaves
// nothing of its own behind.
void merge_attached_stores(ImportRun& run, sqlite::Connection& conn, StorePlan& plan, const OtherStores& stores,
                           const AirfoilIds& airfoil_ids) {
    auto propeller_rows = [&] {
        std::vector<Json> rows;
        RecordStream stream(run.archive, PROPELLERS, run.checker());
        HeldRecords held{PROPELLERS};
        Json record;
        while (stream.next(record)) {
            require_object(record, PROPELLERS);
            held.hold(rows.emplace_back(member_or_empty(record, "row")));
            airfoil_ids.map_propeller(rows.back());
        }
        return rows;
    };
    auto row_report = [&](const char* label) {
        return [&, label](const Json& row) {
            ++run.done;
            std::string name = text_of(row, "name");
            if (name.empty()) name = text_of(row, "attempt_name");
            run.say(std::string(label) + " " + user_part(name) + " を取り込んでいます…");
        };
    };
    auto merge_rows = [&](const std::string& schema, const char* table, const std::vector<Json>& rows,
                          const char* counter, const char* label, const RowCheck& check_row,
                          const RowNotes& notes_of = {}) {
        sqlite::Savepoint merge(conn, "merge");
        const RowMerge r = import_rows(conn, schema, table, rows, NAMED_SKIP, "name", run.checker(), row_report(label),
                                       check_row, notes_of);
        merge.release();
        // A row taken in with values its store's reading leaves out, as the
        // import of another store file says it: "機体「name」: message".
        for (const auto& [name, message] : r.noted)
            run.result.notes.push_back(std::string(label) + "「" + user_part(name) + "」: " + message);
        run.count(plan.store_of_schema.at(schema), std::string(counter) + "_added", r.added);
        run.count(plan.store_of_schema.at(schema), std::string(counter) + "_skipped", r.skipped);
        run.result.dropped_columns.insert(r.dropped.begin(), r.dropped.end());
        for (const auto& [from, to] : r.renamed)
            run.result.renamed.push_back(std::string(label) + " 「" + from + "」→「" + to + "」");
    };
    for (auto& [kind, rows] : plan.aircraft_rows_by_kind)
        for (Json& row : rows) airfoil_ids.map_aircraft(row);
    for (const auto& [kind, schema] : plan.aircraft_schema)
        merge_rows(schema, "aircraft", plan.aircraft_rows_by_kind[kind], "aircraft", "機体", stores.check_aircraft,
                   stores.aircraft_notes);
    if (!plan.propeller_schema.empty())
        merge_rows(plan.propeller_schema, "propeller", propeller_rows(), "propellers", "プロペラ", stores.check_propeller);
    for (const auto& [kind, schema] : plan.flight_schema) {
        RecordStream stream(run.archive, FLIGHTS, run.checker());
        sqlite::Savepoint merge(conn, "merge");
        const FlightMerge f = import_flights(
            conn, schema, stream, kind,
            [&](const Json& row) {
                ++run.done;
                run.say("飛行記録 " + user_part(text_of(row, "attempt_name")) + " を取り込んでいます…");
            },
            [&](Json& row) { airfoil_ids.map_row(row, AirfoilRows::flight); }, stores.check_flight_sample);
        merge.release();
        if (f.added > 0 || f.samples > 0) plan.flight_kinds_written.insert(kind);
        const Path& store = plan.store_of_schema.at(schema);
        run.count(store, "flights_added", f.added);
        run.count(store, "flights_skipped", f.skipped);
        run.count(store, "flight_samples_added", f.samples);
        run.result.dropped_columns.insert(f.dropped.begin(), f.dropped.end());
    }
}

// Stage 4, automatic calculations: into their own store and transaction,
// committed here; only a complete merge commits. Returns the runs added.
std::vector<int64_t> merge_autocalc(ImportRun& run, sqlite::Connection& autocalc_conn, const Path& store,
                                    const AirfoilIds& airfoil_ids) {
    sqlite::Transaction transaction(autocalc_conn);
    RecordStream stream(run.archive, AUTOCALC, run.checker());
    const AutocalcMerge a = import_autocalc(autocalc_conn, stream, [&](const Json& calculation) {
        ++run.done;
        std::string label = text_of(calculation, "label");
        if (label.empty()) label = text_of(calculation, "created_at");
        run.say("自動計算 " + user_part(label) + " を取り込んでいます…");
    }, [&](Json& record) { airfoil_ids.map_autocalc(record); });
    run.count(store, "autocalc_added", static_cast<long long>(a.added.size()));
    run.count(store, "autocalc_skipped", a.skipped);
    run.result.dropped_columns.insert(a.dropped.begin(), a.dropped.end());
    transaction.commit();
    return a.added;
}

// Stage 4: every section written inside the transactions; their connections
// are closed when it returns or throws.
void write_stores(ImportRun& run, const Path& db_path, StorePlan& plan, const OtherStores& stores,
                  const std::vector<std::pair<size_t, std::string>>& point_pick) {
    std::lock_guard lock(database::WRITE_LOCK);
    // A catalogue damaged since this process first checked it is refused
    // with its bytes as they are: nothing of the archive is written into it.
    sqlite::check_database_file_before_write(db_path);
    sqlite::Connection conn = connect_stores(db_path, plan);
    sqlite::Transaction transaction(conn);
    std::optional<sqlite::Connection> autocalc_conn;
    std::vector<int64_t> autocalc_added;  // the runs this import added, once their merge is complete
    try {
        AirfoilIds airfoil_ids;
        airfoil_ids.notes = &run.result.notes;
        // Without the airfoil records (an archive of the other sections
        // alone) no id can be mapped: each id a row names stays, and is
        // noted, since here it may be another airfoil's.
        airfoil_ids.carried = !run.inspection.reads(SECTION_ANALYSES);
        if (run.inspection.reads(SECTION_ANALYSES))
            merge_analyses(run, conn, merge_airfoils(run, conn, airfoil_ids), point_pick);
        merge_attached_stores(run, conn, plan, stores, airfoil_ids);
        if (!plan.autocalc_path.empty()) {
            autocalc_conn.emplace(database::connect(plan.autocalc_path));
            autocalc_added = merge_autocalc(run, *autocalc_conn, stores.autocalc, airfoil_ids);
        }
    } catch (const Cancelled&) {
        run.result.cancelled = true;  // the whole records read so far are kept
    }
    try {
        transaction.commit();
    } catch (...) {
        // The runs committed just before go again, so that the stores stay
        // as they were.
        if (!autocalc_added.empty()) remove_runs(*autocalc_conn, autocalc_added);
        throw;
    }
}

// One pass of the import; `second` for the pass that reads the archive into
// the stores that appeared while the first ran. `by_store` receives the part
// of the counts that went into each store other than the catalogue.
data_archive::ImportResult import_pass(const Path& db_path, const Path& in_path, const OtherStores& stores,
                                       const data_archive::Progress& progress,
                                       const data_archive::IsCancelled& is_cancelled, bool second,
                                       std::map<Path, data_archive::Counts>& by_store) {
    // Stage 1: open and inspect.
    zip_file::ZipReader archive = open_archive(in_path);
    const Inspection inspection = inspect_archive(archive, !stores.autocalc.empty() || stores.open_autocalc);
    database::initialize(db_path);

    data_archive::ImportResult result;
    for (const char* key : {"airfoils_added", "airfoils_skipped", "runs_added", "runs_skipped", "points", "aircraft_added",
                            "aircraft_skipped", "propellers_added", "propellers_skipped", "flights_added",
                            "flights_skipped", "flight_samples_added", "autocalc_added", "autocalc_skipped"})
        result.counts[key] = 0;
    for (const auto& [name, reason] : inspection.skipped) result.skipped_sections.push_back(name + "（" + reason + "）");
    ImportRun run{archive, inspection, result, progress, is_cancelled};

    // Stages 2 and 3: validate, plan. A store missing now is made and filled
    // in a staged file, moved in once the writes have been committed; a
    // flight-record store so made that receives no flight is not moved in.
    // A refused import, or one cancelled before it wrote, drops them. The
    // staging folders that imports killed midway left go first.
    remove_abandoned_staging(stores);
    StagedStores staged;
    const std::vector<std::pair<size_t, std::string>> point_pick = validate_columns(run);
    std::optional<StorePlan> plan = plan_stores(run, stores, staged);
    if (!plan) {
        result.cancelled = true;  // before anything was written
        return result;
    }
    write_stores(run, db_path, *plan, stores, point_pick);
    std::vector<Path> unused;
    for (const auto& [kind, path] : stores.flights)
        if (!plan->flight_kinds_written.contains(kind)) unused.push_back(path);
    // A store that another program made while the import ran keeps its file;
    // the archive is read into it once more, where every record the first
    // pass wrote elsewhere is present and skipped. That pass stages nothing
    // for them; one that finds a staged store's name taken again does not go
    // round once more. The summary counts what that pass put into those
    // stores in place of what went into the staged files, which are dropped,
    // and a cancel during it is the import's.
    if (const std::vector<Path> appeared = staged.place(unused); !appeared.empty()) {
        if (second)
            throw std::filesystem::filesystem_error("rename", appeared.front(),
                                                    std::make_error_code(std::errc::file_exists));
        std::map<Path, data_archive::Counts> again_by_store;
        const data_archive::ImportResult again =
            import_pass(db_path, in_path, stores, {}, is_cancelled, true, again_by_store);
        for (const Path& store : appeared) {
            for (const auto& [key, n] : run.by_store[store]) result.counts[key] -= n;
            for (const auto& [key, n] : again_by_store[store]) result.counts[key] += n;
            run.by_store[store] = again_by_store[store];
        }
        if (again.cancelled) result.cancelled = true;
    }
    by_store = run.by_store;

    // Stage 5: report.
    if (progress) progress(run.total, run.total, "読み込みが終わりました");
    return result;
}

}  // namespace

data_archive::ImportResult import_archive(const Path& db_path, const Path& in_path, const OtherStores& stores,
                                          const data_archive::Progress& progress,
                                          const data_archive::IsCancelled& is_cancelled) {
    try {
        std::map<Path, data_archive::Counts> by_store;
        return import_pass(db_path, in_path, stores, progress, is_cancelled, false, by_store);
    } catch (const ArchiveError& e) {
        throw naming_archive(e, in_path);
    }
}

}  // namespace halvane::analysis_archive
