#include "airfoil_theory/airfoil_batch_worker.h"

#include <algorithm>
#include <exception>

#include "airfoil_theory/theory_engines.h"
#include "common/error_message.h"
#include "common/errors.h"

namespace halvane::airfoil_batch_worker {

namespace {

bool g_ready = false;
std::vector<std::string> g_search_path;

const Json& field(const Json& object, const char* key) {
    if (!object.is_object() || !object.contains(key)) throw InvalidValue(std::string("記録に項目がありません: ") + key);
    return object.at(key);
}

Json table_json(const Table& t) {
    Json data = Json::array();
    for (Eigen::Index r = 0; r < t.rows(); ++r) {
        for (Eigen::Index c = 0; c < t.cols(); ++c) data.push_back(t(r, c));
    }
    return Json{{"rows", t.rows()}, {"cols", t.cols()}, {"data", std::move(data)}};
}

Table table_from_json(const Json& value) {
    const auto rows = field(value, "rows").get<Eigen::Index>();
    const auto cols = field(value, "cols").get<Eigen::Index>();
    const Json& data = field(value, "data");
    // The product is formed only once it is known to fit: sizes of a damaged
    // record whose product wraps round would pass the count check.
    if (rows < 0 || cols < 0 || !data.is_array() ||
        (cols > 0 && rows > static_cast<Eigen::Index>(data.size()) / cols) ||
        data.size() != static_cast<size_t>(rows * cols)) {
        throw InvalidValue("表の大きさが記録と合いません");
    }
    Table t(rows, cols);
    for (Eigen::Index i = 0; i < rows * cols; ++i) t(i / cols, i % cols) = data[static_cast<size_t>(i)].get<double>();
    return t;
}

Json optional_table(const std::optional<Table>& t) { return t ? table_json(*t) : Json(); }

std::optional<Table> optional_table_from(const Json& value) {
    if (value.is_null()) return std::nullopt;
    return table_from_json(value);
}

Json coordinates_json(const Eigen::MatrixX2d& c) {
    Json out = Json::array();
    for (Eigen::Index i = 0; i < c.rows(); ++i) out.push_back(Json::array({c(i, 0), c(i, 1)}));
    return out;
}

Eigen::MatrixX2d coordinates_from_json(const Json& value) {
    if (!value.is_array()) throw InvalidValue("座標の形式が正しくありません");
    Eigen::MatrixX2d c(static_cast<Eigen::Index>(value.size()), 2);
    for (size_t i = 0; i < value.size(); ++i) {
        const Json& p = value[i];
        if (!p.is_array() || p.size() != 2) throw InvalidValue("座標の形式が正しくありません");
        c(static_cast<Eigen::Index>(i), 0) = p[0].get<double>();
        c(static_cast<Eigen::Index>(i), 1) = p[1].get<double>();
    }
    return c;
}


// The theory of a payload's key: each theory of the engine table runs its
// own engine (the application's stored-run test looks for the case under the
// same key); a key the table does not know is Mizuno's.
std::string engine_key(const std::string& solver) {
    return theory_engines::find(solver) != nullptr ? solver : "mizuno_bem";
}

}  // namespace

// ------------------------------------------------------------ JSON coding

Json payload_json(const CasePayload& p) {
    Json out = Json::object();
    out["paths"] = p.paths;
    out["solver"] = p.solver;
    out["name"] = p.name;
    out["coordinates"] = coordinates_json(p.coordinates);
    out["settings"] = p.settings;
    out["airfoil_id"] = p.airfoil_id;
    out["label"] = p.label;
    return out;
}

Json settings_json(const RunSettings& s) {
    Json out = Json::object();
    out["reynolds"] = s.reynolds;
    out["mach"] = s.mach;
    out["ncrit"] = s.ncrit;
    out["xtr_top"] = s.xtr_top;
    out["xtr_bot"] = s.xtr_bot;
    out["iter_limit"] = s.iter_limit;
    out["start"] = s.start;
    out["end"] = s.end;
    out["step"] = s.step;
    out["n_panel"] = s.n_panel;
    out["settings_key"] = s.settings_key ? Json(*s.settings_key) : Json();
    return out;
}

RunSettings settings_from_json(const Json& v) {
    RunSettings s;
    s.reynolds = field(v, "reynolds").get<double>();
    s.mach = field(v, "mach").get<double>();
    s.ncrit = field(v, "ncrit").get<double>();
    s.xtr_top = field(v, "xtr_top").get<double>();
    s.xtr_bot = field(v, "xtr_bot").get<double>();
    s.iter_limit = field(v, "iter_limit").get<int>();
    s.start = field(v, "start").get<double>();
    s.end = field(v, "end").get<double>();
    s.step = field(v, "step").get<double>();
    s.n_panel = field(v, "n_panel").get<int>();
    const Json& key = field(v, "settings_key");
    if (!key.is_null()) s.settings_key = key.get<std::string>();
    return s;
}

Json result_json(const TheoryResult& r) {
    Json points = Json::array();
    for (const TheoryPoint& p : r.points) {
        Json values = Json::object();
        for (const auto& [name, value] : p.values) values[name] = value ? Json(*value) : Json();
        Json point = Json::object();
        point["request"] = p.request;
        point["converged"] = p.converged;
        point["values"] = std::move(values);
        point["cp"] = optional_table(p.cp);
        point["bl"] = optional_table(p.bl);
        point["extra"] = p.extra ? *p.extra : Json();
        points.push_back(std::move(point));
    }
    Json out = Json::object();
    out["points"] = std::move(points);
    out["log"] = r.log;
    out["aborted"] = r.aborted;
    return out;
}

TheoryResult result_from_json(const Json& v) {
    TheoryResult r;
    for (const Json& point : field(v, "points")) {
        TheoryPoint p(field(point, "request").get<double>());
        p.converged = field(point, "converged").get<bool>();
        for (const auto& [name, value] : field(point, "values").items()) {
            p.values[name] = value.is_null() ? std::nullopt : std::optional<double>(value.get<double>());
        }
        p.cp = optional_table_from(field(point, "cp"));
        p.bl = optional_table_from(field(point, "bl"));
        if (const Json& extra = field(point, "extra"); !extra.is_null()) p.extra = extra;
        r.points.push_back(std::move(p));
    }
    r.log = field(v, "log").get<std::string>();
    r.aborted = field(v, "aborted").get<bool>();
    return r;
}

Json record_json(const CaseRecord& c) {
    Json out = Json::object();
    out["airfoil_id"] = c.airfoil_id;
    out["cfg"] = settings_json(c.cfg);
    out["result"] = result_json(c.result);
    out["source"] = c.source;
    out["solver_name"] = c.solver_name;
    out["solver_version"] = c.solver_version;
    out["label"] = c.label;
    return out;
}

CaseRecord record_from_json(const Json& v) {
    try {
        CaseRecord c;
        c.airfoil_id = field(v, "airfoil_id").get<int64_t>();
        c.cfg = settings_from_json(field(v, "cfg"));
        c.result = result_from_json(field(v, "result"));
        c.source = field(v, "source").get<std::string>();
        c.solver_name = field(v, "solver_name").get<std::string>();
        c.solver_version = field(v, "solver_version").get<std::string>();
        c.label = field(v, "label").get<std::string>();
        return c;
    } catch (const Json::exception& e) {
        throw InvalidValue(std::string("ワーカープロセスの結果を読み取れません: ") + e.what());
    }
}

// ------------------------------------------------------------ worker side

void init_worker(const std::vector<std::string>& paths) {
    for (const std::string& folder : paths) {
        if (std::find(g_search_path.begin(), g_search_path.end(), folder) == g_search_path.end()) {
            g_search_path.insert(g_search_path.begin(), folder);
        }
    }
    g_ready = true;
}

Json run_case(const Json& payload) {
    if (!g_ready) init_worker(field(payload, "paths").get<std::vector<std::string>>());
    std::string label;
    try {
        label = field(payload, "label").get<std::string>();
        const std::string key = engine_key(field(payload, "solver").get<std::string>());
        const Json& settings = field(payload, "settings");
        const auto engine = theory_engines::engine(key);
        TheoryRun run = engine->run_airfoil(field(payload, "name").get<std::string>(),
                                            coordinates_from_json(field(payload, "coordinates")), settings);
        CaseRecord record;
        record.airfoil_id = field(payload, "airfoil_id").get<int64_t>();
        record.cfg = run.settings;
        record.cfg.settings_key = theory_engines::stored_run_settings(key, settings).settings_key;
        record.result = std::move(run.result);
        record.source = run.engine_file;
        record.solver_name = engine->solver_name();
        record.solver_version = engine->solver_version();
        record.label = label;
        return record_json(record);
    } catch (...) {
        return Json{{"error", label + ": " + error_message(std::current_exception())}, {"label", label}};
    }
}

}  // namespace halvane::airfoil_batch_worker
