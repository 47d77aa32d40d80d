#include "aircraft/aircraft_db.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "aircraft/dihedral_range.h"
#include "common/data_location.h"
#include "common/errors.h"
#include "common/log.h"
#include "common/number_text.h"
#include "common/text.h"
#include "propeller/propeller_db.h"
#include "propeller/propeller_fields.h"

namespace halvane::aircraft_db {

using aircraft::FieldType;
using aircraft::FieldValue;

const char* const HANG_GLIDER_NOTE =
    "デルタ翼・キール・Aフレーム・張線・吊下げパイロットを持つ既定モデル。平面図では左翼側で翼型、右翼側で各翼弦長を"
    "編集可能。正面図・側面図は今後実装予定。";
const char* const HANG_GLIDER_OLD_NOTE =
    "デルタ翼・キール・Aフレーム・張線・吊下げパイロットを持つ既定モデル。平面図・正面図・側面図の寸法表示は今後実装予定"
    "。";
const char* const TESSARO_NOTE =
    "滑空機部門の図面から起こした既定機体。コックピットのポッドは主翼のすぐ後ろですぼまり、そこから尾翼まで丸パイプの"
    "テールブームでつながる構造。水平尾翼は取付角 -6〜+2 deg のピン接合、垂直尾翼の上端コード 400 mm。(この機体は削除"
    "できません)";

namespace {

std::recursive_mutex WRITE_LOCK;

const char* const TABLE_HEAD =
    "id INTEGER PRIMARY KEY AUTOINCREMENT,\nkind TEXT NOT NULL,\nname TEXT NOT NULL UNIQUE,\n"
    "note TEXT NOT NULL DEFAULT '',\ncreated_at TEXT NOT NULL,\nupdated_at TEXT NOT NULL";

std::string quote_name(std::string_view name) { return "\"" + std::string(name) + "\""; }

std::string create_statement() {
    std::string sql = std::string("CREATE TABLE IF NOT EXISTS aircraft (") + TABLE_HEAD;
    for (const auto& [name, type] : spec_columns()) sql += ",\n" + quote_name(name) + " " + type;
    return sql + ",\nprop_json TEXT)";
}

// Version 1 is the table of the current fields, and brings a file made before
// versions were recorded up to them: missing spec columns in field order,
// then prop_json, then ziri6_genome_json, each added last. When AircraftSpec
// gains a field, append a migration that runs widen() again.
void widen(sqlite::Connection& conn) {
    auto columns = spec_columns();
    columns.emplace_back("prop_json", "TEXT");
    columns.emplace_back("ziri6_genome_json", "TEXT");
    sqlite::add_missing_columns(conn, "aircraft", columns);
}

const sqlite::Schema& store_schema() {
    static const sqlite::Schema schema{"機体データベース", {{1, create_statement(), widen}}};
    return schema;
}

sqlite::Value column_value(const FieldValue& value) {
    return std::visit(
        [](const auto& v) -> sqlite::Value {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) return v;
            else if constexpr (std::is_same_v<T, double>) return v;
            else if constexpr (std::is_same_v<T, int>) return static_cast<int64_t>(v);
            else return static_cast<int64_t>(v ? 1 : 0);
        },
        value);
}

Json field_json(const FieldValue& value) {
    return std::visit([](const auto& v) { return Json(v); }, value);
}

void check_dihedral(const AircraftSpec& spec) {
    if (!aircraft::dihedral_in_range(spec.dihedral_deg) || !aircraft::dihedral_in_range(spec.dihedral_outer_deg))
        throw InvalidValue(aircraft::DIHEDRAL_RANGE_MESSAGE);
}

// What of the readable tables of an airframe its reading leaves out, the
// text itself kept. A section that crosses itself is left out of the body,
// as one that cannot be read; lofted, it would turn a lobe of the body inside
// out. It is said where the row is read, and an import takes the row in
// (the import of another store file says it too): such a section could be
// typed before typed ones were refused, and the rest of the row (and of an
// archive) is the user's. So is a row of the table that is no section at all
// (a value that is no number, too few points). A table read as the default
// one is named in `defaulted` (when given); a body read in part is not.
void table_problems(const AircraftSpec& spec, std::vector<std::string>& problems,
                    std::vector<std::string>* defaulted = nullptr) {
    // A planform or centreline table of rows read as the default one: the
    // whole of the user's wing or spine would be gone unsaid. The text itself
    // is kept and travels with the row.
    if (aircraft::planform_table_unread(spec.planform_json)) {
        problems.push_back("機体諸元の planform_json の値が使えません（平面形の表の行が折れ点として読めません）");
        if (defaulted != nullptr) defaulted->push_back("planform_json");
    }
    if (aircraft::spine_table_unread(spec.fuselage_spine_json)) {
        problems.push_back("機体諸元の fuselage_spine_json の値が使えません（中心線の表の行が制御点として読めません）");
        if (defaulted != nullptr) defaulted->push_back("fuselage_spine_json");
    }
    for (std::string& problem : aircraft::fuselage_left_out_problems(spec)) problems.push_back(std::move(problem));
}

// The airframe of a row. `strict`: a value that cannot be used (of another
// kind than its field, not finite, outside the field's range) raises
// InvalidValue naming it; otherwise such a value leaves the field at its
// default, `problems` (when given) hears of it and `defaulted` (when given)
// of the field's name.
AircraftSpec read_airframe(const Row& row, bool strict, std::vector<std::string>* problems = nullptr,
                           std::vector<std::string>* defaulted = nullptr) {
    AircraftSpec spec;
    for (const auto& field : aircraft::aircraft_spec_fields()) {
        const sqlite::Value* value = row.find(field.name);
        if (value == nullptr || std::holds_alternative<std::monostate>(*value)) continue;
        std::optional<FieldValue> converted;
        bool not_utf8 = false;
        if (auto t = std::get_if<std::string>(value)) {
            // Bytes of another encoding (Shift-JIS, say) are no text of ours:
            // shown garbled, they would also make the flight records' and the
            // archive's JSON of this airframe unreadable.
            if (field.type == FieldType::Text) {
                if (is_valid_utf8(*t)) converted = *t;
                else not_utf8 = true;
            } else if (strict) {
                // A number written as text is taken as the number.
                if (auto d = parse_double(*t)) converted = *d;
            }
        } else if (field.type != FieldType::Text) {
            if (auto i = std::get_if<int64_t>(value)) converted = static_cast<double>(*i);
            else converted = std::get<double>(*value);
        }
        std::string problem;
        if (!converted) {
            problem = "機体諸元の " + std::string(field.name) + " の値が使えません（" +
                      (not_utf8                         ? "UTF-8 の文字列ではありません"
                       : field.type == FieldType::Text ? "文字列ではありません"
                                                       : "数値ではありません") +
                      "）";
        } else {
            try {
                aircraft::set_field(spec, field.name, *converted);
                continue;
            } catch (const InvalidValue& e) {
                problem = e.what();
            }
        }
        if (strict) throw InvalidValue(problem);
        if (problems != nullptr) problems->push_back(problem);
        if (defaulted != nullptr) defaulted->emplace_back(field.name);
    }
    // A table text that is no table would be read as the default planform,
    // body or centreline, the user's own gone unsaid; the text itself is kept.
    for (const auto& [name, text] : {std::pair<const char*, const std::string&>{"planform_json", spec.planform_json},
                                     {"fuselage_json", spec.fuselage_json},
                                     {"fuselage_spine_json", spec.fuselage_spine_json}}) {
        if (aircraft::table_text_readable(text)) continue;
        const std::string problem = aircraft::table_unreadable_problem(name);
        if (strict) throw InvalidValue(problem);
        if (problems != nullptr) problems->push_back(problem);
        if (defaulted != nullptr) defaulted->emplace_back(name);
    }
    if (problems != nullptr) table_problems(spec, *problems, defaulted);
    if (strict) check_dihedral(spec);
    return spec;
}

// Why a member of prop_json cannot be used, naming the member and, when it
// is a plain value, the value.
std::string propeller_member_problem(std::string_view name, const Json& value) {
    if (value.is_number()) {
        if (auto problem = geometry::propeller_field_problem(name, value.get<double>())) return *problem;
    }
    const std::string subject = "プロペラ諸元の " + std::string(name);
    if (value.is_structured()) return subject + " の値が使えません";
    return subject + " の値 " + dump_json(value, {.ensure_ascii = false}) + " は使えません";
}

// The propeller of prop_json. `strict`: text that is no usable propeller
// raises InvalidValue; otherwise it gives nothing, and a member whose value
// does not fit keeps the default; either is described in `problems` (when
// given), and such a member's name goes to `defaulted` (when given).
std::optional<PropellerSpec> read_propeller(const Row& row, bool strict, std::vector<std::string>* problems = nullptr,
                                            std::vector<std::string>* defaulted = nullptr) {
    const auto text = row.optional_text("prop_json");
    if (!text || text->empty()) {
        if (!row.is_null("prop_json") && !text) {
            if (strict) throw InvalidValue("prop_json が文字列ではありません");
            if (problems != nullptr) problems->push_back("prop_json が文字列ではありません");
        }
        return std::nullopt;
    }
    const Json decoded = try_parse_json(*text);
    if (decoded.is_discarded() || !decoded.is_object()) {
        if (strict) throw InvalidValue("prop_json が読めるプロペラ諸元ではありません");
        if (problems != nullptr) problems->push_back("prop_json が読めるプロペラ諸元ではありません");
        return std::nullopt;
    }
    PropellerSpec prop = geometry::default_propeller_spec();
    for (const auto& field : geometry::propeller_spec_fields()) {
        auto it = decoded.find(std::string(field.name));
        if (it == decoded.end()) continue;
        Json value = *it;
        // The designed blade is kept in the propeller store's format; its text
        // form is read too.
        if (field.kind == geometry::PropellerFieldKind::Design && value.is_string()) {
            auto design = propeller_db::design_from_json(value.get<std::string>());
            value = design ? geometry::design_json(*design) : Json("unusable");
        }
        if (geometry::set_propeller_field(prop, field.name, value)) continue;
        // A designed blade is named alone: its value is a whole table.
        const std::string problem = field.kind == geometry::PropellerFieldKind::Design
                                        ? "プロペラ諸元の " + std::string(field.name) + " の値が使えません"
                                        : propeller_member_problem(field.name, value);
        if (strict) throw InvalidValue(problem);
        if (problems != nullptr) problems->push_back(problem);
        if (defaulted != nullptr) defaulted->emplace_back(field.name);
    }
    return prop;
}

AircraftSpec variant(AircraftSpec base, const std::vector<std::pair<const char*, double>>& changes) {
    for (const auto& [name, value] : changes) aircraft::set_field(base, name, value);
    return base;
}

}  // namespace

// ----------------------------------------------------------------- helpers

std::string kind_label(std::string_view kind) {
    if (kind == KIND_GLIDER) return "グライダー";
    if (kind == KIND_HPA) return "人力プロペラ機";
    return std::string(kind);
}

std::filesystem::path default_path(std::string_view kind) {
    return store_file(kind == KIND_HPA ? "hpa.db" : "glider.db");
}

std::filesystem::path legacy_db_path() { return store_file("aircraft.db"); }

const char* sql_type(FieldType type) {
    switch (type) {
        case FieldType::Integer:
        case FieldType::Flag: return "INTEGER";
        case FieldType::Real: return "REAL";
        default: return "TEXT";
    }
}

std::vector<std::pair<std::string, std::string>> spec_columns() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& field : aircraft::aircraft_spec_fields()) out.emplace_back(std::string(field.name), sql_type(field.type));
    return out;
}

Json snapshot(const AircraftSpec& spec) {
    Json out = Json::object();
    for (const auto& field : aircraft::aircraft_spec_fields()) {
        out[std::string(field.name)] = field_json(aircraft::get_field(spec, field.name));
    }
    return out;
}

Json prop_to_dict(const PropellerSpec& prop) {
    Json out = geometry::propeller_snapshot(prop);
    const auto design = propeller_db::design_to_json(prop.design);
    out["design"] = design ? parse_json(*design) : Json(nullptr);
    return out;
}

std::tuple<double, double, double> row_summary(const Row& row) {
    const AircraftSpec spec = AircraftDB::to_spec(row);
    return {spec.span_m, spec.wing_area(), spec.aspect_ratio()};
}

std::vector<aircraft::StoredAircraft> stored_airframes(const std::string& kind) {
    std::vector<aircraft::StoredAircraft> airframes;
    for (const Row& row : AircraftDB(kind).list()) {
        airframes.push_back({row.integer("id").value_or(0), row.text("name"), row.text("note"), row.text("updated_at"),
                             AircraftDB::to_spec(row)});
    }
    return airframes;
}

// ---------------------------------------------------------------- the store

namespace {

std::string checked_kind(std::string_view kind) {
    if (std::find(KINDS.begin(), KINDS.end(), kind) == KINDS.end()) {
        throw InvalidValue("unknown kind: " + std::string(kind));
    }
    return std::string(kind);
}

}  // namespace

AircraftDB::AircraftDB(std::string_view kind, std::filesystem::path path)
    : kind_(checked_kind(kind)),
      path_(path.empty() ? default_path(kind_) : std::move(path)),
      rows_(path_, "aircraft", store_schema()) {
    const bool is_new = sqlite::ensure_schema(path_, store_schema(), WRITE_LOCK);
    _backfill_flight_defaults();
    // Only the opener that laid the file out seeds it, whatever the others
    // added meanwhile (their presets below).
    if (is_new && !_import_legacy()) seed_defaults();
    if (is_glider()) {
        _ensure_hang_glider();
        _ensure_tessaro_glider();
    }
}

std::string AircraftDB::filename() const { return path_.filename().string(); }

int64_t AircraftDB::count() const { return rows_.count(); }

std::vector<Row> AircraftDB::list() const { return rows_.list(); }

std::optional<Row> AircraftDB::get(int64_t rec_id) const { return rows_.get(rec_id); }

std::optional<Row> AircraftDB::find(const std::string& name) const { return rows_.find(name); }

namespace {

// The stored columns of an airframe and its propeller (or none), after the
// checks every save makes: InvalidValue naming what cannot be stored.
sqlite::Columns stored_columns(const AircraftSpec& spec, const std::optional<PropellerSpec>& prop_spec) {
    check_dihedral(spec);
    if (auto problem = aircraft::airframe_problem(spec)) throw InvalidValue(*problem);
    if (prop_spec) propeller_db::check_bounds(*prop_spec);
    sqlite::Columns columns;
    for (const auto& field : aircraft::aircraft_spec_fields()) {
        columns.emplace_back(std::string(field.name), column_value(aircraft::get_field(spec, field.name)));
    }
    columns.emplace_back("prop_json", prop_spec ? sqlite::Value(dump_json(prop_to_dict(*prop_spec), {.ensure_ascii = false}))
                                                : sqlite::Value(std::monostate{}));
    return columns;
}

// The name and the note of a row of another file, stored as they are read:
// InvalidValue for bytes that are no UTF-8 text, as for the airframe's texts.
void check_name_and_note(const std::string& name, const std::string& note) {
    for (const auto& [column, text] : {std::pair<const char*, const std::string&>{"name", name}, {"note", note}}) {
        if (!is_valid_utf8(text)) throw InvalidValue(std::string(column) + " が UTF-8 の文字列ではありません");
    }
}

}  // namespace

int64_t AircraftDB::save(const std::string& name, const AircraftSpec& spec, const std::optional<PropellerSpec>& prop_spec,
                         const std::string& note) {
    return rows_.save(name, note, stored_columns(spec, prop_spec), {{"kind", kind_}});
}

bool AircraftDB::is_protected(int64_t rec_id) const {
    const auto row = get(rec_id);
    if (!row) return false;
    const std::string name = row->text("name");
    return std::find(PROTECTED_NAMES.begin(), PROTECTED_NAMES.end(), name) != PROTECTED_NAMES.end();
}

bool AircraftDB::delete_row(int64_t rec_id) {
    if (is_protected(rec_id)) return false;
    rows_.remove(rec_id);
    return true;
}

void AircraftDB::rename(int64_t rec_id, const std::string& new_name) { rows_.rename(rec_id, new_name); }

// ------------------------------------------------------------- row readers

AircraftSpec AircraftDB::to_spec(const Row& row) { return read_airframe(row, false); }

AircraftSpec AircraftDB::to_spec(const Row& row, std::vector<std::string>& problems) {
    return read_airframe(row, false, &problems);
}

AircraftSpec AircraftDB::to_spec(const Row& row, std::vector<std::string>& problems, std::vector<std::string>& defaulted) {
    return read_airframe(row, false, &problems, &defaulted);
}

void AircraftDB::check_row(const Row& row) {
    read_airframe(row, true);
    read_propeller(row, true);
    // A stored text that does not read back as the parameters would be
    // taken and later read as none: the user's pilot would be gone unsaid.
    if (genome_unreadable(row)) {
        throw InvalidValue(row.optional_text("ziri6_genome_json") ? GENOME_UNREADABLE_MESSAGE
                                                                  : "ziri6_genome_json が文字列ではありません");
    }
}

std::vector<std::string> AircraftDB::tables_left_out(const Row& row) {
    std::vector<std::string> out;
    table_problems(read_airframe(row, false), out);
    return out;
}

bool AircraftDB::genome_unreadable(const Row& row) {
    if (row.is_null("ziri6_genome_json")) return false;
    const auto text = row.optional_text("ziri6_genome_json");
    return !text || (!text->empty() && !to_ziri6_genome(row));
}

std::optional<PropellerSpec> AircraftDB::to_prop_spec(const Row& row) { return read_propeller(row, false); }

std::optional<PropellerSpec> AircraftDB::to_prop_spec(const Row& row, std::vector<std::string>& problems) {
    std::vector<std::string> defaulted;
    return to_prop_spec(row, problems, defaulted);
}

std::optional<PropellerSpec> AircraftDB::to_prop_spec(const Row& row, std::vector<std::string>& problems,
                                                      std::vector<std::string>& defaulted) {
    std::vector<std::string> found;
    std::optional<PropellerSpec> prop = read_propeller(row, false, &found, &defaulted);
    for (const std::string& problem : found) problems.push_back(prop ? problem : problem + PROPELLER_KEPT_NOTE);
    return prop;
}

std::optional<std::vector<double>> AircraftDB::to_ziri6_genome(const Row& row) {
    const auto text = row.optional_text("ziri6_genome_json");
    if (!text || text->empty()) return std::nullopt;
    const Json decoded = try_parse_json(*text);
    if (decoded.is_discarded() || !decoded.is_array()) return std::nullopt;
    std::vector<double> genome;
    for (const auto& item : decoded) {
        auto d = json_item_double(item);
        if (!d || !std::isfinite(*d)) return std::nullopt;
        genome.push_back(*d);
    }
    if (genome.size() != static_cast<size_t>(ZIRI6_GENOME_SIZE)) return std::nullopt;
    return genome;
}

int AircraftDB::save_ziri6_genome(int64_t rec_id, const std::vector<double>& genome) {
    if (genome.size() != static_cast<size_t>(ZIRI6_GENOME_SIZE)) {
        throw InvalidValue("操縦パラメータは " + std::to_string(ZIRI6_GENOME_SIZE) + " 個必要です");
    }
    // JSON has no text for NaN or infinity: such a value would be stored as
    // null and the whole list read back as nothing.
    for (double g : genome) {
        if (!std::isfinite(g)) throw InvalidValue("操縦パラメータに有限でない値があります");
    }
    Json array = Json::array();
    for (double g : genome) array.push_back(g);
    return rows_.update(rec_id, {{"ziri6_genome_json", dump_json(array)}});
}

void AircraftDB::clear_ziri6_genome(int64_t rec_id) { rows_.update(rec_id, {{"ziri6_genome_json", std::monostate{}}}); }

// ---------------------------------------------------------- file maintenance

std::pair<uintmax_t, uintmax_t> AircraftDB::vacuum() { return sqlite::vacuum_file(path_); }

void AircraftDB::export_to(const std::filesystem::path& target) const { sqlite::export_file(path_, target); }

std::vector<std::string> AircraftDB::import_conflicts(const std::filesystem::path& source) const {
    return rows_.taken_names(rows_.rows_of_file(source));
}

ImportReport AircraftDB::import_from(const std::filesystem::path& source, bool overwrite) {
    // What the reading of a row taken in will leave out is said now, once
    // the row is sure to be written.
    std::vector<std::string> notes;
    ImportReport report = rows_.import_rows(
        rows_.rows_of_file(source), overwrite, "取り込むファイルの aircraft 表に name 列がありません",
        [this, &notes](const Row& row, const std::string& name) {
            check_name_and_note(name, row.text("note"));
            const AircraftSpec spec = read_airframe(row, true);
            sqlite::NamedRowTable::Entry entry{
                name, row.text("note"), stored_columns(spec, read_propeller(row, true)), {{"kind", kind_}}};
            std::vector<std::string> left_out;
            table_problems(spec, left_out);
            for (const std::string& problem : left_out) notes.push_back("「" + name + "」: " + problem);
            return entry;
        });
    report.notes = std::move(notes);
    return report;
}

// ------------------------------------------------- built-in rows, migration

void AircraftDB::_backfill_flight_defaults() {
    const AircraftSpec standard = kind_ == KIND_HPA ? aircraft::human_powered_airframe() : aircraft::glider_airframe();
    const AircraftSpec hang = aircraft::hang_glider_airframe();
    std::string select = "SELECT id, model_style";
    for (auto column : FLIGHT_COLUMNS) select += ", " + std::string(column);
    select += " FROM aircraft";

    select += " WHERE " + [] {
        std::string any_null;
        for (auto column : FLIGHT_COLUMNS) {
            any_null += (any_null.empty() ? "" : " OR ") + quote_name(column) + " IS NULL";
        }
        return any_null;
    }();

    // A store whose rows all have their flight data is only read: it opens
    // while another program writes to it, and when it cannot be written.
    sqlite::reading_store(path_, store_schema(), [&] {
        sqlite::Connection conn = sqlite::open_store(path_);
        if (sqlite::all_rows(conn, select).empty()) return;
        sqlite::Transaction tx(conn);
        std::vector<Row> rows = sqlite::all_rows(conn, select);
        for (const Row& row : rows) {
            const AircraftSpec& source = row.text("model_style") == aircraft::STYLE_HANG_GLIDER ? hang : standard;
            std::string assignments;
            std::vector<double> values;
            for (auto column : FLIGHT_COLUMNS) {
                if (!row.is_null(column)) continue;
                if (!assignments.empty()) assignments += ", ";
                assignments += quote_name(column) + " = ?";
                values.push_back(std::get<double>(aircraft::get_field(source, column)));
            }
            if (values.empty()) continue;
            auto stmt = conn.prepare("UPDATE aircraft SET " + assignments + " WHERE id = ?");
            int index = 0;
            for (double v : values) stmt.bind(++index, v);
            stmt.bind(++index, *row.integer("id"));
            stmt.run();
        }
        tx.commit();
    });
}

bool AircraftDB::_import_legacy() {
    const std::filesystem::path legacy = legacy_db_path();
    std::error_code ec;
    if (!std::filesystem::exists(legacy, ec)) return false;
    std::vector<Row> rows;
    try {
        rows = rows_.rows_of_file(legacy, "kind = ?", {kind_});
    } catch (const sqlite::DatabaseError&) {
        return false;
    }
    // The take-over runs only while the file is new: a row this store cannot
    // hold is left in the old file, and the rows after it still come over.
    // The row is read strictly, so that a value no airframe takes leaves it
    // behind rather than coming over as the field's default.
    // The propeller is read as before, a member that does not fit keeping
    // its default; each such value is said, as a row left behind is.
    // Of rows whose names are the same once trimmed ("A" and "A "), only the
    // first comes over: the later one would be saved over it.
    bool taken = false;
    std::vector<std::string> names;
    for (const Row& row : rows) {
        const std::string name = sqlite::NamedRowTable::normalised_name(row.text("name"));
        const std::string said = "旧ファイルの機体「" + row.text("name") + "」";
        try {
            if (std::find(names.begin(), names.end(), name) != names.end())
                throw InvalidValue(sqlite::NamedRowTable::SAME_NAME_IN_FILE);
            check_name_and_note(row.text("name"), row.text("note"));
            std::vector<std::string> propeller_problems;
            const auto prop = read_propeller(row, false, &propeller_problems);
            const AircraftSpec spec = read_airframe(row, true);
            save(row.text("name"), spec, prop, row.text("note"));
            names.push_back(name);
            taken = true;
            for (const std::string& problem : propeller_problems) {
                log_message(LogLevel::warning, "aircraft_db",
                            said + ": " + problem +
                                (prop ? "。その値は既定値にして取り込みました" : "。プロペラなしで取り込みました"));
            }
            // The rows of its tables that the reading leaves out come over
            // as they are stored, and are said as the loading of the row
            // will say them (and as an import of another store file does).
            std::vector<std::string> left_out;
            table_problems(spec, left_out);
            for (const std::string& problem : left_out)
                log_message(LogLevel::warning, "aircraft_db", said + ": " + problem);
        } catch (const InvalidValue& e) {
            log_message(LogLevel::warning, "aircraft_db", said + " は取り込めませんでした: " + e.what());
        }
    }
    return taken;
}

void AircraftDB::seed_defaults() {
    using Changes = std::vector<std::pair<const char*, double>>;
    if (is_glider()) {
        const AircraftSpec base = aircraft::glider_airframe();
        save(STANDARD_GLIDER_NAME, base, {}, "起動時の既定諸元。翼幅 13.4 m の 2 段上反角機。");
        save("高アスペクト比機 16 m",
             variant(base, Changes{{"span_m", 16.0}, {"root_chord_m", 1.15}, {"tip_chord_m", 0.45},
                                   {"dihedral_deg", 2.5}, {"dihedral_outer_deg", 8.0}, {"twist_deg", -3.0}}),
             {}, "滑空比重視。細長い主翼で沈下率を下げる。");
        save("小型軽量機 10 m",
             variant(base, Changes{{"span_m", 10.0}, {"root_chord_m", 1.1}, {"tip_chord_m", 0.52},
                                   {"fuselage_len_m", 6.4}, {"tail_span_m", 2.8}, {"fin_height_m", 1.05}}),
             {}, "取り回し重視の小型機。低速で扱いやすい。");
        save(HANG_GLIDER_NAME, aircraft::hang_glider_airframe(), {}, HANG_GLIDER_NOTE);
        return;
    }
    const AircraftSpec base = aircraft::human_powered_airframe();
    const PropellerSpec prop = geometry::default_propeller_spec();
    save(STANDARD_HPA_NAME, base, prop, "起動時の既定諸元。翼幅 28.3 m。");
    save("大翼幅機 34 m",
         variant(base, Changes{{"span_m", 34.0}, {"root_chord_m", 1.25}, {"tip_chord_m", 0.5}, {"dihedral_deg", 1.0},
                               {"dihedral_outer_deg", 5.0}, {"fuselage_len_m", 10.4}, {"prop_diameter_m", 3.4}}),
         prop, "人力飛行機の大型機。低速・高効率。");
    save("練習機 22 m",
         variant(base, Changes{{"span_m", 22.0}, {"root_chord_m", 1.2}, {"tip_chord_m", 0.6}, {"fuselage_len_m", 8.4},
                               {"prop_diameter_m", 2.6}}),
         prop, "テストフライト用の小さめの機体。");
}

void AircraftDB::_ensure_hang_glider() {
    const auto row = find(HANG_GLIDER_NAME);
    if (!row) {
        save(HANG_GLIDER_NAME, aircraft::hang_glider_airframe(), {}, HANG_GLIDER_NOTE);
    } else if (row->text("note") == HANG_GLIDER_OLD_NOTE) {
        rows_.update(*row->integer("id"), {{"note", HANG_GLIDER_NOTE}});
    }
}

namespace {

// The fields by which the opening of the glider store tells an edited
// built-in TESSARO_NAME row, which it puts back to the preset.
constexpr std::array<std::string_view, 7> TESSARO_COMPARED{"boom_start_ratio", "boom_radius_m", "boom_attach_ratio",
                                                           "boom_y_offset_m",  "span_m",        "fuselage_len_m",
                                                           "has_canopy"};

double field_number(const FieldValue& value) {
    return std::holds_alternative<bool>(value) ? (std::get<bool>(value) ? 1.0 : 0.0) : std::get<double>(value);
}

// Whether a stored value of one of those fields (nothing for NULL) is not the preset's.
bool differs_from_tessaro(const AircraftSpec& preset, std::string_view name, std::optional<double> stored) {
    return !stored || !(std::fabs(*stored - field_number(aircraft::get_field(preset, name))) <= 1e-9);
}

}  // namespace

bool AircraftDB::kept_at_opening(const std::string& name, const AircraftSpec& spec) const {
    if (!is_glider() || sqlite::NamedRowTable::normalised_name(name) != TESSARO_NAME) return true;
    const AircraftSpec preset = aircraft::tessaro_glider_airframe();
    return std::none_of(TESSARO_COMPARED.begin(), TESSARO_COMPARED.end(), [&](std::string_view field) {
        return differs_from_tessaro(preset, field, field_number(aircraft::get_field(spec, field)));
    });
}

void AircraftDB::_ensure_tessaro_glider() {
    const AircraftSpec preset = aircraft::tessaro_glider_airframe();
    const auto row = find(TESSARO_NAME);
    if (!row) {
        save(TESSARO_NAME, preset, {}, TESSARO_NOTE);
        return;
    }
    const bool stale = std::any_of(TESSARO_COMPARED.begin(), TESSARO_COMPARED.end(), [&](std::string_view field) {
        return row->has(field) && differs_from_tessaro(preset, field, row->real(field));
    });
    if (stale) {
        save(TESSARO_NAME, preset, {}, TESSARO_NOTE);
    } else if (row->text("note") != TESSARO_NOTE) {
        rows_.update(*row->integer("id"), {{"note", TESSARO_NOTE}});
    }
}

}  // namespace halvane::aircraft_db
