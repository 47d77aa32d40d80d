#include "airfoil_theory/theory_engines.h"

#include <algorithm>

#include "airfoil/database.h"
#include "airfoil_theory/eppler_analysis.h"
#include "airfoil_theory/imai_analysis.h"
#include "airfoil_theory/mizuno_bem_analysis.h"
#include "airfoil_theory/moriguchi_analysis.h"
#include "airfoil_theory/moriya_analysis.h"
#include "airfoil_theory/theodorsen_analysis.h"
#include "common/data_location.h"
#include "common/errors.h"
#include "common/number_text.h"

namespace halvane::theory_engines {

namespace {

template <class Engine>
std::shared_ptr<const TheoryEngine> make() {
    return std::make_shared<const Engine>();
}

// A theory whose engine is not part of the program yet.
class MissingEngine : public TheoryEngine {
public:
    explicit MissingEngine(const EngineEntry& entry) : entry_(entry) {}
    std::string solver_name() const override { return entry_.solver_name; }
    std::string solver_version() const override { return ""; }
    std::string engine_file() const override { return (executable_folder() / entry_.engine_stem).string(); }
    bool available() const override { return false; }
    TheoryRun run_airfoil(const std::string&, const Eigen::MatrixX2d&, const Json&, const ProgressFn&,
                          const CancelFn&) const override {
        throw FileNotFound(entry_.missing_text + engine_file());
    }

private:
    const EngineEntry& entry_;
};

// A number of the settings map (a number or number text), or its default
// when the key is missing.
double real(const Json& settings, const char* key, std::optional<double> fallback) {
    if (!settings.is_object() || !settings.contains(key)) {
        if (fallback) return *fallback;
        throw InvalidValue(std::string("設定がありません: ") + key);
    }
    const Json& v = settings.at(key);
    if (v.is_number() && !v.is_boolean()) return v.get<double>();
    if (v.is_string()) {
        if (auto parsed = parse_double(v.get<std::string>())) return *parsed;
    }
    throw InvalidValue(std::string("設定が数値ではありません: ") + key);
}

int whole(const Json& settings, const char* key, int fallback) {
    return static_cast<int>(trunc_to_int(real(settings, key, fallback)));
}

// An inviscid theory's conditions: no flow values, free transition.
RunSettings inviscid(const Json& s, int iter_limit, int n_panel) {
    RunSettings out;
    out.iter_limit = iter_limit;
    out.start = real(s, "alpha_start", std::nullopt);
    out.end = real(s, "alpha_end", std::nullopt);
    out.step = real(s, "alpha_step", std::nullopt);
    out.n_panel = n_panel;
    return out;
}

RunSettings theodorsen_conditions(const Json& s) {
    return inviscid(s, whole(s, "max_iter", 60), whole(s, "resolution", 512));
}

RunSettings eppler_conditions(const Json& s) {
    RunSettings out = run_settings_of(eppler_analysis::config_from_settings("", s));
    // The run hands the engine an outline of this many points.
    out.n_panel = std::clamp(out.n_panel, 31, 220);
    return out;
}

RunSettings imai_conditions(const Json& s) {
    // The run files its clamped grid and iteration limit.
    const imai_analysis::ImaiConfig c = imai_analysis::config_from_settings("", s);
    return inviscid(s, c.iter_limit, c.n_panel);
}

RunSettings moriguchi_conditions(const Json& s) {
    // The run files its clamped iteration count and grid.
    const moriguchi_analysis::MoriguchiConfig c = moriguchi_analysis::config_from_settings("", s);
    return inviscid(s, c.iter_limit, c.n_panel);
}

RunSettings moriya_conditions(const Json& s) {
    // The run files its clamped iteration limit and grid.
    const moriya_analysis::MoriyaConfig c = moriya_analysis::config_from_settings("", s);
    return inviscid(s, c.iter_limit, c.n_panel);
}

RunSettings mizuno_conditions(const Json& s) {
    return inviscid(s, 1, std::clamp(whole(s, "n_elements", 40), 4, 49));  // the run files the clamped count
}

const std::vector<EngineEntry> ENTRIES = {
    {"eppler", eppler_analysis::SOLVER_NAME, "Epplerコードが見つかりません: ", "eppler_api",
     &make<eppler_analysis::EpplerEngine>, &eppler_conditions, "Eppler解析中: "},
    {"imai", imai_analysis::SOLVER_NAME, "今井コードが見つかりません: ", "imai_airfoil",
     &make<imai_analysis::ImaiEngine>, &imai_conditions, "今井法の逐次写像中: ", &imai_analysis::settings_fingerprint},
    {"theodorsen", theodorsen_analysis::SOLVER_NAME, "Theodorsenコードが見つかりません: ", "theodorsen",
     &make<theodorsen_analysis::TheodorsenEngine>, &theodorsen_conditions, "写像解析中: "},
    {"moriya", moriya_analysis::SOLVER_NAME, "守屋コードが見つかりません: ", "moriya_airfoil_all_methods",
     &make<moriya_analysis::MoriyaEngine>, &moriya_conditions,
     "守屋法で計算中: "},
    {"moriguchi", moriguchi_analysis::SOLVER_NAME, "森口コードが見つかりません: ", "moriguchi1938",
     &make<moriguchi_analysis::MoriguchiEngine>, &moriguchi_conditions, "森口法の逐次写像中: "},
    {"mizuno_bem", mizuno_bem_analysis::SOLVER_NAME, "水野BEMコードが見つかりません: ", "mizuno_bem",
     &make<mizuno_bem_analysis::MizunoBemEngine>, &mizuno_conditions, "BEM解析中: "},
};

// The order of the stored-name table.
constexpr const char* DB_NAME_ORDER[] = {"theodorsen", "eppler", "imai", "moriguchi", "moriya", "mizuno_bem"};

}  // namespace

const std::vector<EngineEntry>& entries() { return ENTRIES; }

const EngineEntry* find(const std::string& key) {
    for (const auto& e : ENTRIES) {
        if (key == e.key) return &e;
    }
    return nullptr;
}

std::shared_ptr<const TheoryEngine> engine(const std::string& key) {
    const EngineEntry* entry = find(key);
    if (entry == nullptr) throw InvalidValue("理論解析エンジンではありません: " + key);
    if (entry->make != nullptr) return entry->make();
    return std::make_shared<const MissingEngine>(*entry);
}

bool available(const std::string& key) {
    if (key == XFOIL_KEY) return true;
    if (find(key) == nullptr) return false;
    return engine(key)->available();
}

const std::vector<std::pair<std::string, std::string>>& solver_db_names() {
    static const std::vector<std::pair<std::string, std::string>> names = [] {
        std::vector<std::pair<std::string, std::string>> out = {{XFOIL_KEY, "XFOIL"}};
        for (const char* key : DB_NAME_ORDER) out.emplace_back(key, find(key)->solver_name);
        return out;
    }();
    return names;
}

std::string solver_db_name(const std::string& key) {
    for (const auto& [k, name] : solver_db_names()) {
        if (k == key) return name;
    }
    return "";
}

RunSettings stored_run_settings(const std::string& key, const Json& settings) {
    const EngineEntry* entry = find(key);
    if (entry == nullptr) throw InvalidValue("理論解析エンジンではありません: " + key);
    RunSettings out = entry->conditions(settings);
    out.settings_key = entry->fingerprint ? database::settings_key(entry->fingerprint(settings))
                                          : database::settings_key(settings, {"want_cp"});
    return out;
}

}  // namespace halvane::theory_engines
