// The built-in airfoil theories the catalogue runs, by the key of the solver
// catalogue (solver_registry.h): the engine itself, the solver name its runs
// are stored under, and what the stored-run test of a batch compares.
//
// A theory whose engine is not part of the program yet has an entry all the
// same: its engine reports available() false and its run_airfoil fails with
// the engine's not-found message. Building an engine into the program means
// giving its entry the engine's class (one line of the table in the .cpp).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "airfoil/theory_result.h"

namespace halvane::theory_engines {

// The catalogue key of the external program.
inline constexpr const char* XFOIL_KEY = "xfoil";

// The methods of the Moriya theory (key, caption), the default first.
inline constexpr std::pair<const char*, const char*> MORIYA_METHODS[] = {
    {"mapping1941", "1941 逐次写像（正解）"},
    {"fourier1938", "1938 Fourier級数（第一次近似）"},
    {"prager1937", "1937 渦面積分方程式（Prager–守屋）"},
};

struct EngineEntry {
    const char* key;           // key in the solver catalogue
    const char* solver_name;   // the name runs are stored under
    const char* missing_text;  // not-found message, followed by the engine file
    const char* engine_stem;   // file name of the engine in the program folder
    // The engine; null while it is not part of the program.
    std::shared_ptr<const TheoryEngine> (*make)();
    // The ten condition values the engine records for a settings map, as the
    // stored-run test compares them (the settings key left absent).
    RunSettings (*conditions)(const Json& settings);
    const char* running_text;  // batch progress text before the airfoil's name
    // The settings the stored-run test compares beyond the ten values, when
    // the engine names them; otherwise every setting but "want_cp".
    Json (*fingerprint)(const Json& settings) = nullptr;
};

// The theories in the order of the solver catalogue.
const std::vector<EngineEntry>& entries();

// The entry of a theory key; null for any other key (the external program,
// the design-only methods).
const EngineEntry* find(const std::string& key);

// The engine of a theory key (a stand-in that reports itself unavailable when
// the engine is not built in); InvalidValue for a key that is no theory.
std::shared_ptr<const TheoryEngine> engine(const std::string& key);

// Whether the catalogue can run the engine of `key` here: true for the
// external program (its executable is looked for when a run starts), the
// theory's available() for a theory, false for any other key.
bool available(const std::string& key);

// The stored solver name of each analysis engine, in the order "xfoil",
// "theodorsen", "eppler", "imai", "moriguchi", "moriya", "mizuno_bem"
// (SOLVER_DB_NAMES): "XFOIL", then each theory's solver name.
const std::vector<std::pair<std::string, std::string>>& solver_db_names();
// The stored solver name of a key; "" when it has none.
std::string solver_db_name(const std::string& key);

// What a theory run's settings give the stored-run test: the ten condition
// values of the entry and the settings key of every setting but "want_cp".
// InvalidValue for a key that is no theory; a missing or mistyped angle
// setting fails as reading the map fails.
RunSettings stored_run_settings(const std::string& key, const Json& settings);

}  // namespace halvane::theory_engines
