#include "airfoil/analysis_csv.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>

#include "common/atomic_file.h"
#include "common/csv.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane::analysis_csv {

namespace {

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Control characters (C0, DEL and C1: a Windows-1252 quote read as Latin-1
// is one), blanks and the characters file systems refuse.
bool replaced(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || is_space(c) ||
           std::u32string_view(U"\\/:*?\"<>|").find(c) != std::u32string_view::npos;
}

bool viscous(const database::RunRecord& run) {
    return std::find(VISCOUS_SOLVERS.begin(), VISCOUS_SOLVERS.end(), run.solver_name) != VISCOUS_SOLVERS.end();
}

// A figure the store holds no number for (a run condition stored as text
// reads as NaN) is an empty cell, as a point's missing figure is.
std::string real(double v) { return std::isnan(v) ? std::string() : format_repr(v); }
std::string real(const std::optional<double>& v) { return v ? format_repr(*v) : std::string(); }
// A converged flag the store holds no whole number for is an empty cell too,
// never the "0" of a point that did not converge.
std::string converged_cell(const std::optional<bool>& converged) {
    return converged ? std::string(*converged ? "1" : "0") : std::string();
}

// The bytes of a file of these records: the byte-order mark, then each
// record.
std::string csv_text(const std::vector<Record>& records) {
    std::string text = "\xEF\xBB\xBF";
    for (const Record& r : records) text += csv_record(r);
    return text;
}

void write_records(const Path& path, const std::vector<Record>& records) { save_file(path, csv_text(records)); }

std::vector<Record> polar_records(const database::RunRecord& run, const std::vector<database::PointSummary>& points,
                                  const std::string& airfoil_name) {
    std::vector<Record> rows = condition_rows(run, airfoil_name);
    rows.emplace_back(POLAR_COLUMNS.begin(), POLAR_COLUMNS.end());
    for (const database::PointSummary& p : points)
        rows.push_back({real(p.alpha), real(p.cl), real(p.cd), real(p.cdp), real(p.cm), real(p.top_xtr),
                        real(p.bot_xtr), converged_cell(p.converged)});
    return rows;
}

// Whether `path` holds exactly `bytes` (false for a file that is missing or
// cannot be read).
bool holds(const Path& path, const std::string& bytes) {
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) != bytes.size() || ec) return false;
    std::ifstream in(path, std::ios::binary);
    std::string text(bytes.size(), '\0');
    return in.read(text.data(), static_cast<std::streamsize>(text.size())) && text == bytes;
}

// One file of an export: its name after the stem ("_polar.csv") and its text.
struct PlannedFile {
    std::string suffix;
    std::string text;
};

// The stem of the run's files in `folder`: `plain`, unless a file of one of
// those names is there with other text (another run's whose name agrees, a
// file edited since, or one left of an export whose polar file was deleted),
// whose files are then kept: "<plain>_run<id>", and "<plain>_run<id>_<n>"
// from n = 2 while those are taken so too. A file with this run's very text
// is its own earlier export, replaced.
std::string free_stem(const Path& folder, const std::string& plain, int64_t run_id,
                      const std::vector<PlannedFile>& files) {
    const auto free = [&](const std::string& stem) {
        return std::all_of(files.begin(), files.end(), [&](const PlannedFile& f) {
            const Path file = folder / (stem + f.suffix);
            std::error_code ec;  // a file that cannot be looked at is left to the write to report
            return !std::filesystem::exists(file, ec) || holds(file, f.text);
        });
    };
    if (free(plain)) return plain;
    const std::string own = plain + "_run" + std::to_string(run_id);
    if (free(own)) return own;
    for (int n = 2;; ++n)
        if (free(own + "_" + std::to_string(n))) return own + "_" + std::to_string(n);
}

}  // namespace

std::string safe_name(const std::string& text, const std::string& fallback) {
    std::u32string out;
    bool in_run = false;
    for (char32_t c : utf8_decode(text)) {
        if (replaced(c)) {
            if (!in_run) out += U'_';
            in_run = true;
        } else {
            out += c;
            in_run = false;
        }
    }
    const size_t first = out.find_first_not_of(U"_.");
    if (first == std::u32string::npos) return fallback;
    const size_t last = out.find_last_not_of(U"_.");
    return utf8_encode(std::u32string_view(out).substr(first, last - first + 1));
}

std::string base_name(const database::RunRecord& run, const std::string& airfoil_name) {
    // Only the airfoil part is shortened: the engine and Reynolds parts keep
    // the files of two runs of one airfoil apart.
    std::string rest = "_" + safe_name(run.solver_name, "solver");
    // A figure that is no finite number (a damaged row's) is no condition
    // the name can give: its part is left out, as the windows show a dash
    // for it ("_Reinf" named no Reynolds number). The files keep apart from
    // another run's all the same: a name taken by other text gets the run's
    // id (export_run).
    const auto figure = [](double v) { return std::isfinite(v); };
    if (viscous(run) && figure(run.reynolds) && run.reynolds != 0.0) rest += "_Re" + format_g(run.reynolds, 6);
    if (viscous(run)) {
        // The Eppler engine files its transition mode where XFOIL files Ncrit.
        const bool eppler = run.solver_name.starts_with("Eppler");
        if (figure(run.mach) && run.mach != 0.0) rest += "_M" + format_g(run.mach, 6);
        if (figure(run.ncrit) && run.ncrit != (eppler ? 4.0 : 9.0))
            rest += (eppler ? "_mu" : "_N") + format_g(run.ncrit, 6);
        if (figure(run.xtr_top) && figure(run.xtr_bot) && (run.xtr_top != 1.0 || run.xtr_bot != 1.0))
            rest += "_Xtr" + format_g(run.xtr_top, 6) + "-" + format_g(run.xtr_bot, 6);
    }
    constexpr size_t limit = 120;
    const std::string airfoil = safe_name(airfoil_name, "airfoil");
    if (rest.size() >= limit) return std::string(utf8_prefix(airfoil + rest, limit));
    return std::string(utf8_prefix(airfoil, limit - rest.size())) + rest;
}

std::string alpha_tag(std::optional<double> alpha) {
    return alpha ? "a" + format_real(*alpha, 2, 'f', true) : "a_none";
}

std::vector<Record> condition_rows(const database::RunRecord& run, const std::string& airfoil_name,
                                   const database::PointSummary* point) {
    std::vector<Record> rows;
    rows.push_back({"# 翼型", airfoil_name});
    rows.push_back({"# 解析エンジン", run.solver_name + " " + run.solver_version});
    if (viscous(run)) {
        rows.push_back({"# Reynolds数", real(run.reynolds)});
        rows.push_back({"# Mach数", real(run.mach)});
        rows.push_back({"# Ncrit", real(run.ncrit)});
        rows.push_back({"# 強制遷移 x/c 上面・下面", real(run.xtr_top), real(run.xtr_bot)});
    } else {
        rows.push_back({"# 前提", "非粘性・Reynolds数は非適用"});
    }
    rows.push_back({"# 迎角 [deg] 開始・終了・刻み", real(run.alpha_start), real(run.alpha_end), real(run.alpha_step)});
    // A panel count the store holds no whole number for is left out, as one
    // not stored is.
    if (run.panel_count.value_or(0) != 0) rows.push_back({"# パネル数", std::to_string(*run.panel_count)});
    if (!run.created_at.empty()) rows.push_back({"# 解析日時", run.created_at});
    if (point != nullptr) {
        rows.push_back({"# この表の迎角 [deg]", real(point->alpha)});
        if (point->cl) rows.push_back({"# CL", real(point->cl)});
        if (point->cd) rows.push_back({"# CD", real(point->cd)});
        if (point->cm) rows.push_back({"# CM", real(point->cm)});
    }
    rows.push_back({});
    return rows;
}

Path write_polar(const Path& path, const database::RunRecord& run, const std::vector<database::PointSummary>& points,
                 const std::string& airfoil_name) {
    write_records(path, polar_records(run, points, airfoil_name));
    return path;
}

namespace {

template <size_t N>
std::vector<Record> table_records(const std::array<const char*, N>& columns, const halvane::Table* table,
                                  const database::RunRecord& run, const std::string& airfoil_name,
                                  const database::PointSummary* point) {
    std::vector<Record> rows = condition_rows(run, airfoil_name, point);
    rows.emplace_back(columns.begin(), columns.end());
    if (table != nullptr)
        for (Eigen::Index i = 0; i < table->rows(); ++i) {
            Record r;
            for (Eigen::Index j = 0; j < table->cols(); ++j) r.push_back(real((*table)(i, j)));
            rows.push_back(std::move(r));
        }
    return rows;
}

}  // namespace

template <size_t N>
Path write_table(const Path& path, const std::array<const char*, N>& columns, const halvane::Table* table,
                 const database::RunRecord& run, const std::string& airfoil_name,
                 const database::PointSummary* point) {
    write_records(path, table_records(columns, table, run, airfoil_name, point));
    return path;
}

template Path write_table<3>(const Path&, const std::array<const char*, 3>&, const halvane::Table*,
                             const database::RunRecord&, const std::string&, const database::PointSummary*);
template Path write_table<8>(const Path&, const std::array<const char*, 8>&, const halvane::Table*,
                             const database::RunRecord&, const std::string&, const database::PointSummary*);

std::vector<Path> export_run(const Path& db_path, int64_t run_id, const Path& folder, const std::string& airfoil_name,
                             const data_archive::Progress& progress, const data_archive::IsCancelled& is_cancelled) {
    const auto [run, points] = database::get_analysis_run_summary(db_path, run_id);
    if (!run) throw InvalidValue("解析結果が見つかりません");
    // Every file's text is made first: the stem must be free for all of
    // them, not only for the polar (a Cp file kept after its polar file was
    // deleted is the user's as well).
    std::vector<PlannedFile> files{{"_polar.csv", csv_text(polar_records(*run, points, airfoil_name))}};
    std::set<std::string> tags;
    const long long total = static_cast<long long>(points.size());
    long long done = 0;
    long long place = -1;  // the point's place in the run, from 0
    for (const database::PointSummary& p : points) {
        if (is_cancelled && is_cancelled()) throw Cancelled("");
        ++place;
        if (progress) progress(done++, total, "CSV を書き出しています… " + alpha_tag(p.alpha));
        if (!p.is_converged()) continue;
        std::string tag = alpha_tag(p.alpha);
        // A sequence the store holds no whole number for is told by the
        // point's place in the run, so that two such points at one angle do
        // not share a file name.
        if (!tags.insert(tag).second) tag += "_" + std::to_string(p.sequence ? *p.sequence : place);
        tags.insert(tag);
        const std::optional<halvane::Table> cp = database::get_point_cp(db_path, p.id);
        if (cp && cp->rows() > 0)
            files.push_back({"_cp_" + tag + ".csv", csv_text(table_records(CP_COLUMNS, &*cp, *run, airfoil_name, &p))});
        const std::optional<halvane::Table> bl = database::get_point_bl(db_path, p.id);
        if (bl && bl->rows() > 0)
            files.push_back({"_bl_" + tag + ".csv", csv_text(table_records(BL_COLUMNS, &*bl, *run, airfoil_name, &p))});
    }
    std::filesystem::create_directories(folder);
    // Runs differing only in what the stem does not name (the angles, the
    // panel count, a theory's settings) share a stem: the one exported later
    // into the same folder keeps apart from the other's files.
    const std::string stem = free_stem(folder, base_name(*run, airfoil_name), run_id, files);
    std::vector<Path> written;
    for (const PlannedFile& f : files) {
        const Path path = folder / (stem + f.suffix);
        save_file(path, f.text);
        written.push_back(path);
    }
    return written;
}

}  // namespace halvane::analysis_csv
