#include "propeller/propeller_db.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "common/data_location.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane::propeller_db {

using geometry::PropellerFieldKind;
using geometry::propeller_spec_fields;

namespace {

// Writers of the schema steps of this process.
std::recursive_mutex WRITE_LOCK;

const char* const TABLE_HEAD =
    "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, note TEXT NOT NULL DEFAULT '', "
    "created_at TEXT NOT NULL, updated_at TEXT NOT NULL";

std::string quote_name(std::string_view name) { return "\"" + std::string(name) + "\""; }

// Version 1 is the table of the current fields, and also brings a file made
// before versions were recorded up to them (missing columns are added last,
// in field order; rows already there read NULL in them). When PropellerSpec
// gains a field, append a migration that runs widen() again.
void widen(sqlite::Connection& conn) { sqlite::add_missing_columns(conn, "propeller", spec_columns()); }

std::string create_statement() {
    std::string sql = std::string("CREATE TABLE IF NOT EXISTS propeller (") + TABLE_HEAD;
    for (const auto& [name, type] : spec_columns()) sql += ", " + quote_name(name) + " " + type;
    return sql + ")";
}

const sqlite::Schema& store_schema() {
    static const sqlite::Schema schema{"プロペラデータベース", {{1, create_statement(), widen}}};
    return schema;
}

sqlite::Value column_value(const PropellerSpec& spec, const geometry::PropellerFieldInfo& field) {
    const Json value = geometry::propeller_field(spec, field.name);
    switch (field.kind) {
        case PropellerFieldKind::Integer: return static_cast<int64_t>(value.get<int>());
        case PropellerFieldKind::Real: return value.get<double>();
        case PropellerFieldKind::Text: return value.get<std::string>();
        case PropellerFieldKind::Flag: return static_cast<int64_t>(value.get<bool>() ? 1 : 0);
        case PropellerFieldKind::Design: {
            auto text = design_to_json(spec.design);
            return text ? sqlite::Value(*text) : sqlite::Value(std::monostate{});
        }
    }
    return std::monostate{};
}

// The stored columns of a propeller, after the check every save makes.
sqlite::Columns stored_columns(const PropellerSpec& spec) {
    check_bounds(spec);
    sqlite::Columns columns;
    for (const auto& field : geometry::propeller_spec_fields()) {
        columns.emplace_back(std::string(field.name), column_value(spec, field));
    }
    return columns;
}

// Whether a stored station table reads back row by row: empty, or a JSON
// array that set_blade_table takes (rows of three or more finite numbers)
// with its chords within the chord fields' range.
bool station_table_usable(const std::string& text) {
    const std::string stripped = strip(text);
    if (stripped.empty()) return true;
    const Json parsed = try_parse_json(stripped);
    if (parsed.is_discarded() || !parsed.is_array()) return false;
    try {
        PropellerSpec probe;
        probe.set_blade_table(parsed);
        // A chord past that range (a hand-edited file) builds a blade the
        // view cannot frame.
        return !geometry::propeller_field_problem("max_chord_mm", probe.max_chord_mm);
    } catch (const InvalidValue&) {
        return false;
    }
}

// Whether a designed blade stays within the ranges of the propeller's own
// fields: its largest chord those of the chord fields, its tip radius half
// the largest diameter. A hand-edited file past them would build a blade the
// view cannot frame (a chord of 1e300 m gives an infinite model size).
bool design_within_field_ranges(const BladeDesign& design) {
    return !geometry::propeller_field_problem("max_chord_mm", design.chord_m.maxCoeff() / geometry::MM) &&
           !geometry::propeller_field_problem("diameter_mm", 2.0 * design.r_m[design.r_m.size() - 1] / geometry::MM);
}

// Reads one field of the row into the propeller. A value that cannot be used
// raises InvalidValue when `strict` (and a blade count that is no whole
// number always); otherwise it leaves the field at its default,
// `problems` (when given) hears of it and `defaulted` (when given) of the
// field's name.
void read_field(PropellerSpec& spec, const Row& row, const geometry::PropellerFieldInfo& field, bool strict,
                std::vector<std::string>* problems, std::vector<std::string>* defaulted) {
    const sqlite::Value* value = row.find(field.name);
    if (value == nullptr || std::holds_alternative<std::monostate>(*value)) return;
    const std::string name(field.name);
    auto refuse = [&](const std::string& why) {
        if (strict) throw InvalidValue(why);
        if (problems != nullptr) problems->push_back(why);
        if (defaulted != nullptr) defaulted->push_back(name);
    };
    auto set_number = [&](double number, const Json& json) {
        if (auto problem = geometry::propeller_field_problem(field.name, number)) return refuse(*problem);
        geometry::set_propeller_field(spec, field.name, json);
    };
    switch (field.kind) {
        case PropellerFieldKind::Integer:
        case PropellerFieldKind::Flag: {
            auto i = row.integer(field.name);
            if (!i || *i < std::numeric_limits<int>::min() || *i > std::numeric_limits<int>::max()) {
                const std::string why = "プロペラ諸元の " + name + " は整数ではありません";
                if (field.name == "n_blades") throw InvalidValue(why);
                return refuse(why);
            }
            set_number(static_cast<double>(*i),
                       field.kind == PropellerFieldKind::Flag ? Json(*i != 0) : Json(static_cast<int>(*i)));
            return;
        }
        case PropellerFieldKind::Real: {
            auto d = row.real(field.name);
            if (!d) return refuse("プロペラ諸元の " + name + " は数値ではありません");
            set_number(*d, Json(*d));
            return;
        }
        case PropellerFieldKind::Text: {
            auto t = row.optional_text(field.name);
            if (!t) return refuse("プロペラ諸元の " + name + " は文字列ではありません");
            // A station table that does not read back whole (cut short, a row
            // that is no numbers) would give a different blade without a word.
            // The text is kept either way, so that nothing of it is lost.
            if (field.name == "blade_json" && !station_table_usable(*t))
                refuse("プロペラ諸元の " + name + " は使える翼素表ではありません");
            geometry::set_propeller_field(spec, field.name, Json(*t));
            return;
        }
        case PropellerFieldKind::Design: {
            auto design = design_from_json(row.optional_text(field.name));
            if (!design) return refuse("プロペラ諸元の " + name + " は使えるブレード設計ではありません");
            spec.design = std::move(design);
            return;
        }
    }
}

PropellerSpec read_spec(const Row& row, bool strict, std::vector<std::string>* problems = nullptr,
                        std::vector<std::string>* defaulted = nullptr) {
    PropellerSpec spec = geometry::default_propeller_spec();
    for (const auto& field : propeller_spec_fields()) read_field(spec, row, field, strict, problems, defaulted);
    return spec;
}

}  // namespace

std::filesystem::path default_path() { return store_file(DB_FILE_NAME); }

const char* sql_type(PropellerFieldKind kind) {
    switch (kind) {
        case PropellerFieldKind::Integer:
        case PropellerFieldKind::Flag: return "INTEGER";
        case PropellerFieldKind::Real: return "REAL";
        default: return "TEXT";
    }
}

std::vector<std::pair<std::string, std::string>> spec_columns() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& field : propeller_spec_fields()) out.emplace_back(std::string(field.name), sql_type(field.kind));
    return out;
}

std::optional<std::string> design_to_json(const std::optional<BladeDesign>& design) {
    if (!design) return std::nullopt;
    auto rounded = [](const Eigen::VectorXd& v) {
        Json out = Json::array();
        for (Eigen::Index i = 0; i < v.size(); ++i) out.push_back(round_decimals(v[i], 6));
        return out;
    };
    Json out = Json::object();
    out["name"] = design->name;
    out["r_m"] = rounded(design->r_m);
    out["chord_m"] = rounded(design->chord_m);
    out["beta_rad"] = rounded(design->beta_rad);
    return dump_json(out);
}

std::optional<BladeDesign> design_from_json(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    const Json parsed = try_parse_json(*text);
    if (parsed.is_discarded()) return std::nullopt;
    std::optional<BladeDesign> design = geometry::design_from_json(parsed);
    if (design && !design_within_field_ranges(*design)) return std::nullopt;
    return design;
}

// ---------------------------------------------------------------- the store

PropellerDB::PropellerDB(std::filesystem::path path)
    : path_(path.empty() ? default_path() : std::move(path)), rows_(path_, "propeller", store_schema()) {
    if (sqlite::ensure_schema(path_, store_schema(), WRITE_LOCK) && count() == 0) seed_defaults();
}

std::string PropellerDB::filename() const { return path_.filename().string(); }

int64_t PropellerDB::count() const { return rows_.count(); }

std::vector<Row> PropellerDB::list() const { return rows_.list(); }

std::optional<Row> PropellerDB::get(int64_t rec_id) const { return rows_.get(rec_id); }

std::optional<Row> PropellerDB::find(const std::string& name) const { return rows_.find(name); }

int64_t PropellerDB::save(const std::string& name, const PropellerSpec& spec, const std::string& note) {
    return rows_.save(name, note, stored_columns(spec));
}

bool PropellerDB::is_protected(int64_t rec_id) const {
    const auto row = get(rec_id);
    if (!row) return false;
    const std::string name = row->text("name");
    return std::find(PROTECTED_NAMES.begin(), PROTECTED_NAMES.end(), name) != PROTECTED_NAMES.end();
}

bool PropellerDB::delete_row(int64_t rec_id) {
    if (is_protected(rec_id)) return false;
    rows_.remove(rec_id);
    return true;
}

void PropellerDB::rename(int64_t rec_id, const std::string& new_name) { rows_.rename(rec_id, new_name); }

std::pair<uintmax_t, uintmax_t> PropellerDB::vacuum() { return sqlite::vacuum_file(path_); }

void PropellerDB::export_to(const std::filesystem::path& target) const { sqlite::export_file(path_, target); }

std::vector<std::string> PropellerDB::import_conflicts(const std::filesystem::path& source) const {
    return rows_.taken_names(rows_.rows_of_file(source));
}

ImportReport PropellerDB::import_from(const std::filesystem::path& source, bool overwrite) {
    return rows_.import_rows(rows_.rows_of_file(source), overwrite, "取り込むファイルの propeller 表に name 列がありません",
                             [](const Row& row, const std::string& name) {
                                 return sqlite::NamedRowTable::Entry{name, row.text("note"),
                                                                     stored_columns(checked_spec(row)), {}};
                             });
}

PropellerSpec PropellerDB::to_spec(const Row& row) { return read_spec(row, false); }

PropellerSpec PropellerDB::to_spec(const Row& row, std::vector<std::string>& problems) {
    return read_spec(row, false, &problems);
}

PropellerSpec PropellerDB::to_spec(const Row& row, std::vector<std::string>& problems,
                                   std::vector<std::string>& defaulted) {
    return read_spec(row, false, &problems, &defaulted);
}

PropellerSpec PropellerDB::checked_spec(const Row& row) {
    PropellerSpec spec = read_spec(row, true);
    check_bounds(spec);
    return spec;
}

void check_bounds(const PropellerSpec& spec) {
    if (auto problem = geometry::propeller_problem(spec)) throw InvalidValue(*problem);
    // A designed blade whose stored text reads back as no design (one holding
    // a value that is not finite) would be lost without a word.
    if (spec.design && !design_from_json(design_to_json(spec.design))) {
        throw InvalidValue("プロペラ諸元の design は使えるブレード設計ではありません");
    }
}

PropellerSpec PropellerDB::stored_form(const PropellerSpec& spec) {
    PropellerSpec out = spec;
    out.design = design_from_json(design_to_json(spec.design));
    return out;
}

void PropellerDB::seed_defaults() {
    struct Variant {
        const char* name;
        const char* note;
        void (*change)(PropellerSpec&);
    };
    const Variant rows[] = {
        {STANDARD_PROP_NAME, "起動時の既定諸元。直径 10 インチ / ピッチ 5 インチ。", [](PropellerSpec&) {}},
        {"スポーツ 11x7 (2枚)", "ピッチ高め。速度重視。",
         [](PropellerSpec& s) {
             s.diameter_mm = 279.4;
             s.pitch_mm = 177.8;
             s.max_chord_mm = 28.0;
             s.tip_chord_mm = 11.0;
         }},
        {"低ピッチ 13x4 (2枚)", "大直径・低ピッチ。ゆっくり大きく空気をつかむ。",
         [](PropellerSpec& s) {
             s.diameter_mm = 330.2;
             s.pitch_mm = 101.6;
             s.max_chord_mm = 30.0;
             s.root_chord_mm = 17.0;
         }},
        {"3枚ペラ 9x6", "静かで振動が少ない 3 枚ブレード。",
         [](PropellerSpec& s) {
             s.n_blades = 3;
             s.diameter_mm = 228.6;
             s.pitch_mm = 152.4;
             s.max_chord_mm = 22.0;
         }},
        {"シミター (2枚・スキュー大)", "翼端を後方へ反らせたシミター形状。",
         [](PropellerSpec& s) {
             s.skew_deg = 26.0;
             s.rake_deg = 5.0;
             s.max_chord_mm = 30.0;
             s.tip_chord_mm = 8.0;
         }},
        {"人力機用 φ3.0 m 相当 (2枚)", "人力プロペラ機の機首に載せる大きなプロペラ。",
         [](PropellerSpec& s) {
             s.diameter_mm = 3000.0;
             s.pitch_mm = 1500.0;
             s.hub_radius_mm = 90.0;
             s.spinner_len_mm = 260.0;
             s.backplate_len_mm = 60.0;
             s.root_chord_mm = 150.0;
             s.max_chord_mm = 260.0;
             s.tip_chord_mm = 90.0;
             s.skew_deg = 6.0;
         }},
    };
    for (const Variant& row : rows) {
        PropellerSpec spec = geometry::default_propeller_spec();
        row.change(spec);
        save(row.name, spec, row.note);
    }
}

}  // namespace halvane::propeller_db
