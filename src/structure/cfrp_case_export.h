// Result files of composite aeroelastic cases: one folder per case under a
// chosen folder, named by the lattice method and the structural model, each
// holding the CSV tables and "<model>_deformed.vtk".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "structure/cfrp_case.h"

namespace halvane::structure {

// "spanwise_aerodynamics.csv" of a Katz case (6 columns: y, chord, rigid
// and flexible strip circulation and section lift) or a QVLM case (8: the
// circulation summed over each strip, and the section induced drag).
// Strip positions and chords are those of the last run.
std::string external_aero_text(const CFRPCaseResult& result);

// The CSV files of a Katz or QVLM case: iteration history, spanwise
// structure, ply stresses (when the model has elements), summary and
// spanwise aerodynamics, all put in place together.
void export_external_csv(const std::filesystem::path& folder, const CFRPCaseResult& result);

// Every case into root/<aero_solver>/<model_type>/ (created as needed): the
// vortex-ring cases through export_aeroelastic_csv, the others through
// export_external_csv, then the deformed structure. Throws Error at the
// first folder or file that cannot be written; files written before stay,
// and no file is left half-written.
void export_cfrp_results(const std::filesystem::path& root, const std::vector<CFRPCaseResult>& results);

}  // namespace halvane::structure
