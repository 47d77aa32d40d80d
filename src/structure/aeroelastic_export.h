// Result files of one coupled vortex-ring case: iteration history, spanwise
// aerodynamics (rigid and flexible), spanwise structure, ply stresses and a
// summary. All five are written to temporary files and put in place only
// when every one is complete.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "structure/vortex_ring_coupling.h"

namespace halvane::structure {

// A numeric table: the header line, then one line per row with every value
// in "%.18e" ("nan" for NaN), lines ended by LF.
std::string numeric_table_text(const std::string& header, const std::vector<std::vector<double>>& rows);

// The column names of the ply table, in file order.
const std::vector<std::string>& ply_table_columns();

// The ply table of a displacement as CSV records (header first), CR LF.
std::string ply_failure_text(const ShellMesh& mesh, const VectorXd& U);

// Writes every file to its temporary twin, writes out and closes every twin,
// and only then puts them in place: a write or close that fails on any of
// them (a full disk on the last one) replaces none.
void save_files_together(const std::vector<std::pair<std::filesystem::path, std::string>>& files);

struct AeroelasticExport {
    std::filesystem::path summary, iteration, aero, structure, failure;
    SpanwiseAero trefftz_rigid, trefftz_flexible;
};

// Creates the folder (with its parents) and writes "iteration_history.csv",
// "spanwise_aerodynamics.csv", "spanwise_structure.csv",
// "ply_stress_failure.csv" and "summary.csv". Throws Error when the folder or
// a file cannot be written; files of an earlier export then stay whole.
AeroelasticExport export_aeroelastic_csv(const std::filesystem::path& output_dir, const ShellMesh& mesh,
                                         const SteadyVortexRingVLM& vlm, const VortexRingResult& rigid_result,
                                         const VortexRingCoupling& coupled_result);

}  // namespace halvane::structure
