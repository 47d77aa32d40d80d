// The side of the theory batch that runs inside the worker processes: one
// case of a built-in theory computed from a payload, handed back as a record
// that the application stores. It uses no window, no catalogue file and no
// Qt; payloads and records are JSON, and every number crosses the process
// boundary unchanged (shortest round-trip text; NaN and infinities as
// tokens).
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <string>
#include <vector>

#include "airfoil/theory_result.h"
#include "common/json_text.h"

namespace halvane::airfoil_batch_worker {

// Worker-process job names: the pool's initializer and one case.
inline constexpr const char* INIT_JOB = "airfoil_batch_init";
inline constexpr const char* CASE_JOB = "airfoil_batch_case";

// One case as the application sends it.
struct CasePayload {
    std::vector<std::string> paths;  // folders of the analysis engines (the program folder, twice)
    std::string solver;              // a key of the engine table (theory_engines.h)
    std::string name;
    Eigen::MatrixX2d coordinates;
    Json settings;
    int64_t airfoil_id = 0;
    std::string label;
};
Json payload_json(const CasePayload& payload);

// A computed case as the application stores it.
struct CaseRecord {
    int64_t airfoil_id = 0;
    RunSettings cfg;  // with the settings key of the stored-run test
    TheoryResult result;
    std::string source;  // the engine file, stored as the solver's executable
    std::string solver_name;
    std::string solver_version;
    std::string label;
};
Json record_json(const CaseRecord& record);
// The record of a result record (one without "error"); InvalidValue when
// the record is malformed.
CaseRecord record_from_json(const Json& record);

// Run settings and theory results as JSON, both ways.
Json settings_json(const RunSettings& settings);
RunSettings settings_from_json(const Json& value);
Json result_json(const TheoryResult& result);
TheoryResult result_from_json(const Json& value);

// The pool's initializer, run once in every new process: puts each folder
// missing from the engines' search path at its front, then marks the process
// ready.
void init_worker(const std::vector<std::string>& paths);

// One case: the payload's theory (a key of the engine table, theory_engines.h;
// any other key the Mizuno boundary-element method) run on the
// payload's coordinates and settings, without progress or cancel. Returns
// the result record, or for an engine that fails the error record
// {"error": "<label>: <message>", "label": "<label>"}. Only a payload
// without "paths" fails the call itself.
Json run_case(const Json& payload);

}  // namespace halvane::airfoil_batch_worker
