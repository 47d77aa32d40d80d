// One stored analysis run as CSV files for spreadsheets: the polar, and the
// pressure distribution and boundary layer of every converged point that has
// them stored. Every file opens with the run's condition lines, so a file
// read alone still says how its numbers were obtained.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "airfoil/data_archive.h"
#include "airfoil/database.h"

namespace halvane::analysis_csv {

using Path = std::filesystem::path;
using Record = std::vector<std::string>;

inline constexpr std::array<const char*, 8> POLAR_COLUMNS = {"alpha_deg", "CL",      "CD",      "CDp",
                                                             "CM",        "Top_Xtr", "Bot_Xtr", "converged"};
inline constexpr std::array<const char*, 3> CP_COLUMNS = {"x/c", "y/c", "Cp"};
inline constexpr std::array<const char*, 8> BL_COLUMNS = {"s", "x/c", "y/c", "Ue/Vinf", "Dstar", "Theta", "Cf", "H"};
// "Eppler-PROFIL" is the name this program's Eppler engine files its runs under.
inline constexpr std::array<const char*, 3> VISCOUS_SOLVERS = {"XFOIL", "Eppler", "Eppler-PROFIL"};

// The text usable in a file name: runs of \ / : * ? " < > |, white space and
// control characters become one "_", "_" and "." are stripped from both ends,
// and an empty result is `fallback`.
std::string safe_name(const std::string& text, const std::string& fallback = "airfoil");
// "<airfoil>_<solver>[_Re<%g>]" (the Reynolds part for a viscous run with a
// non-zero Reynolds number), at most 120 bytes: a long airfoil part is
// shortened on a character boundary, the other parts are kept whole. A
// viscous run whose other conditions differ from the engine's usual ones
// says so after the Reynolds part, so that its files keep apart from those of
// a run at the usual ones: "_M<%g>" for a Mach number other than 0,
// "_N<%g>" for an Ncrit other than 9 ("_mu<%g>" for an Eppler transition
// mode other than 4), "_Xtr<%g>-<%g>" (upper, lower) for a forced transition
// anywhere but at the trailing edge (1).
std::string base_name(const database::RunRecord& run, const std::string& airfoil_name = "");
// "a+3.00", "a-1.50"; "a_none" without an angle.
std::string alpha_tag(std::optional<double> alpha);

// The condition lines that open every file, ended by an empty record.
std::vector<Record> condition_rows(const database::RunRecord& run, const std::string& airfoil_name,
                                   const database::PointSummary* point = nullptr);

// Writes the polar file: conditions, column names, one record per point.
Path write_polar(const Path& path, const database::RunRecord& run, const std::vector<database::PointSummary>& points,
                 const std::string& airfoil_name = "");
// Writes one table of a point: conditions, column names, the rows.
template <size_t N>
Path write_table(const Path& path, const std::array<const char*, N>& columns, const halvane::Table* table,
                 const database::RunRecord& run, const std::string& airfoil_name = "",
                 const database::PointSummary* point = nullptr);

// Writes the run's files into `folder` (created with its parents) and returns
// their paths: the polar first, then each converged point's Cp file before
// its boundary-layer file. An unknown run raises InvalidValue
// "解析結果が見つかりません" before anything is created. Two points with the
// same angle tag keep apart: the later one's tag gets "_<sequence>". The
// files are named by base_name's stem unless a file of one of the names the
// export writes is in the folder with other text (another run's whose stem
// agrees, as runs differing only in their angles, panel count or a theory's
// settings do, a file edited since, or a Cp or boundary-layer file kept
// after its polar file was deleted): those files are kept, and this run's
// stem gets "_run<run id>" ("_run<run id>_<n>" from n = 2 while that is
// taken so too). A file with this run's very text is its own earlier
// export, and is replaced under the same name.
// `progress` hears of every point; a true `is_cancelled`, asked before each
// point, throws Cancelled before any file is written.
std::vector<Path> export_run(const Path& db_path, int64_t run_id, const Path& folder,
                             const std::string& airfoil_name = "", const data_archive::Progress& progress = {},
                             const data_archive::IsCancelled& is_cancelled = {});

}  // namespace halvane::analysis_csv
