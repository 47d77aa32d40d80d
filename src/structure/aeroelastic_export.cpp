#include "structure/aeroelastic_export.h"

#include <array>
#include <cmath>
#include <memory>
#include <system_error>

#include "common/atomic_file.h"
#include "common/csv.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "structure/angles.h"
#include "structure/aeroelastic_tables.h"

namespace halvane::structure {

namespace {


std::string whole(long long v) { return std::to_string(v); }

}  // namespace

std::string numeric_table_text(const std::string& header, const std::vector<std::vector<double>>& rows) {
    std::string text = header + "\n";
    for (const auto& row : rows) {
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (k > 0) text += ',';
            text += format_real(row[k], 18, 'e');
        }
        text += '\n';
    }
    return text;
}

const std::vector<std::string>& ply_table_columns() {
    static const std::vector<std::string> columns = {
        "element",   "region",     "laminate",   "xi",         "eta",        "ply",
        "side",      "z_m",        "sigma1_Pa",  "sigma2_Pa",  "tau12_Pa",   "sigma1_MPa",
        "sigma2_MPa", "tau12_MPa", "tsai_wu",    "hashin_fiber_tension",     "hashin_fiber_compression",
        "hashin_matrix_tension",   "hashin_matrix_compression",              "hashin_max"};
    return columns;
}

std::string ply_failure_text(const ShellMesh& mesh, const VectorXd& U) {
    std::string text = csv_record(ply_table_columns());
    for (const PlyFailureRecord& p : ply_failure_table(mesh, U)) {
        text += csv_record({whole(static_cast<long long>(p.element)), p.region, p.laminate, format_repr(p.xi),
                            format_repr(p.eta), whole(p.ply), p.side, format_repr(p.z_m),
                            format_repr(p.stress_12.x()), format_repr(p.stress_12.y()), format_repr(p.stress_12.z()),
                            format_repr(p.stress_12.x() / 1000000.0), format_repr(p.stress_12.y() / 1000000.0),
                            format_repr(p.stress_12.z() / 1000000.0), format_repr(p.tsai_wu),
                            format_repr(p.hashin_fiber_tension), format_repr(p.hashin_fiber_compression),
                            format_repr(p.hashin_matrix_tension), format_repr(p.hashin_matrix_compression),
                            format_repr(p.hashin_max)});
    }
    return text;
}

void save_files_together(const std::vector<std::pair<std::filesystem::path, std::string>>& files) {
    std::vector<std::unique_ptr<AtomicFile>> pending;
    for (const auto& [path, text] : files) {
        pending.push_back(std::make_unique<AtomicFile>(path));
        pending.back()->write(text);
    }
    // Every file is written out and closed before the first is put in place:
    // a full disk or a failing close on any of them replaces none.
    for (auto& f : pending) f->finish();
    for (auto& f : pending) f->commit();
}

AeroelasticExport export_aeroelastic_csv(const std::filesystem::path& output_dir, const ShellMesh& mesh,
                                         const SteadyVortexRingVLM& vlm, const VortexRingResult& rigid_result,
                                         const VortexRingCoupling& coupled_result) {
    std::error_code ec;
    std::filesystem::create_directories(output_dir, ec);
    if (ec) throw Error(save_failure_message(output_dir, ec.message()));

    AeroelasticExport out;
    out.iteration = output_dir / "iteration_history.csv";
    out.aero = output_dir / "spanwise_aerodynamics.csv";
    out.structure = output_dir / "spanwise_structure.csv";
    out.failure = output_dir / "ply_stress_failure.csv";
    out.summary = output_dir / "summary.csv";

    std::vector<std::vector<double>> rows;
    for (Eigen::Index r = 0; r < coupled_result.records.rows(); ++r) {
        const auto row = coupled_result.records.row(r);
        rows.push_back({row(0), row(1), row(2), row(3), row(4)});
    }
    const std::string iteration_text =
        numeric_table_text("iteration,CL,CDi_nearfield,geometry_error_m,max_displacement_m", rows);

    out.trefftz_rigid = trefftz_induced_drag(vlm, rigid_result);
    out.trefftz_flexible = trefftz_induced_drag(vlm, coupled_result.aero);
    const SpanwiseAero& R = out.trefftz_rigid;
    const SpanwiseAero& F = out.trefftz_flexible;
    rows.clear();
    for (std::size_t j = 0; j < F.y.size(); ++j)
        rows.push_back({F.y[j], F.dy[j], R.Lprime[j], F.Lprime[j], R.Gamma[j], F.Gamma[j], R.downwash_trefftz[j],
                        F.downwash_trefftz[j]});
    const std::string aero_text = numeric_table_text(
        "y_m,dy_m,Lprime_rigid_Npm,Lprime_flexible_Npm,Gamma_rigid_m2ps,Gamma_flexible_m2ps,w_trefftz_rigid_mps,"
        "w_trefftz_flexible_mps",
        rows);

    const auto stations = spanwise_structural_distribution(mesh, coupled_result.U);
    rows.clear();
    for (Eigen::Index r = 0; r < stations.rows(); ++r)
        rows.push_back({stations(r, 0), stations(r, 1), stations(r, 2), stations(r, 3) * DEG});
    const std::string structure_text = numeric_table_text("y_m,w_mean_m,w_extreme_m,twist_deg", rows);

    const std::string failure_text = ply_failure_text(mesh, coupled_result.U);

    double max_translation = 0.0;
    for (Eigen::Index n = 0; n < mesh.node_count(); ++n)
        max_translation = std::max(max_translation, translation(coupled_result.U, n).norm());
    const double tip_twist = stations.rows() > 0 ? stations(stations.rows() - 1, 3) * DEG : 0.0;
    std::string summary_text = csv_record({"quantity", "rigid", "flexible", "unit"});
    summary_text += csv_record({"CL", format_repr(rigid_result.CL), format_repr(coupled_result.aero.CL), "-"});
    summary_text += csv_record({"CDi_Trefftz", format_repr(R.CDi_trefftz), format_repr(F.CDi_trefftz), "-"});
    summary_text += csv_record({"Di_Trefftz", format_repr(R.Di_trefftz), format_repr(F.Di_trefftz), "N"});
    summary_text += csv_record({"max_displacement", "", format_repr(max_translation), "m"});
    summary_text += csv_record({"tip_twist", "", format_repr(tip_twist), "deg"});
    summary_text += csv_record({"max_Tsai_Wu", "", format_repr(coupled_result.failure.max_tsai_wu), "-"});
    summary_text += csv_record({"max_Hashin", "", format_repr(coupled_result.failure.max_hashin), "-"});
    summary_text += csv_record({"iterations", "", whole(coupled_result.iterations), "-"});
    summary_text += csv_record({"converged", "", coupled_result.converged ? "1" : "0", "-"});

    save_files_together({{out.iteration, iteration_text},
                         {out.aero, aero_text},
                         {out.structure, structure_text},
                         {out.failure, failure_text},
                         {out.summary, summary_text}});
    return out;
}

}  // namespace halvane::structure
