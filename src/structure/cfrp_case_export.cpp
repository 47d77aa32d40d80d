#include "structure/cfrp_case_export.h"

#include <system_error>

#include "common/atomic_file.h"
#include "common/csv.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "structure/aeroelastic_export.h"
#include "structure/aeroelastic_tables.h"
#include "structure/angles.h"

namespace halvane::structure {

namespace {

const std::string BOM = "\xEF\xBB\xBF";

using Rows = std::vector<std::vector<double>>;

}  // namespace

std::string external_aero_text(const CFRPCaseResult& r) {
    if (!r.rigid_raw || !r.final_raw) throw InvalidValue("Katz/QVLMの結果がありません");
    Rows rows;
    if (const auto* fin = std::get_if<wing::katz::KatzVLMResult>(r.final_raw.get())) {
        const auto& rig = std::get<wing::katz::KatzVLMResult>(*r.rigid_raw);
        for (Eigen::Index k = 0; k < fin->y.size(); ++k)
            rows.push_back({fin->y[k], fin->chord[k], rig.gamma_strip[k], fin->gamma_strip[k], rig.cl_strip[k],
                            fin->cl_strip[k]});
        return numeric_table_text("y_m,chord_m,gamma_rigid_m2ps,gamma_flexible_m2ps,cl_rigid,cl_flexible", rows);
    }
    const auto& fin = std::get<wing::qvlm::Wing3DResult>(*r.final_raw);
    const auto& rig = std::get<wing::qvlm::Wing3DResult>(*r.rigid_raw);
    for (Eigen::Index k = 0; k < fin.y.size(); ++k)
        rows.push_back({fin.y[k], fin.chord[k], rig.gamma.row(k).sum(), fin.gamma.row(k).sum(), rig.cl[k], fin.cl[k],
                        rig.cdi[k], fin.cdi[k]});
    return numeric_table_text(
        "y_m,chord_m,gamma_rigid_m2ps,gamma_flexible_m2ps,cl_rigid,cl_flexible,cdi_rigid,cdi_flexible", rows);
}

void export_external_csv(const std::filesystem::path& folder, const CFRPCaseResult& r) {
    std::vector<std::pair<std::filesystem::path, std::string>> files;
    Rows rows;
    for (Eigen::Index k = 0; k < r.coupled.records.rows(); ++k) {
        const auto row = r.coupled.records.row(k);
        rows.push_back({row(0), row(1), row(2), row(3), row(4)});
    }
    files.emplace_back(folder / "iteration_history.csv",
                       numeric_table_text("iteration,CL,CDi,geometry_error_m,max_displacement_m", rows));
    rows.clear();
    for (Eigen::Index k = 0; k < r.spanwise.rows(); ++k)
        rows.push_back({r.spanwise(k, 0), r.spanwise(k, 1), r.spanwise(k, 2), r.spanwise(k, 3) * DEG});
    files.emplace_back(folder / "spanwise_structure.csv",
                       numeric_table_text("y_m,w_mean_m,w_extreme_m,twist_deg", rows));
    if (!r.mesh.elements.empty())
        files.emplace_back(folder / "ply_stress_failure.csv", BOM + ply_failure_text(r.mesh, r.coupled.U));

    const auto real = [](double v) { return format_repr(v); };
    std::string summary = BOM + csv_record({"項目", "剛体翼", "弾性翼", "単位"});
    summary += csv_record({"空力解析法", r.aero_label, r.aero_label, ""});
    summary += csv_record({"構造モデル", r.model_label, r.model_label, ""});
    summary += csv_record({"CL", real(r.rigid.CL), real(r.coupled.aero.CL), "-"});
    summary += csv_record({"CDi", real(r.rigid.CDi), real(r.coupled.aero.CDi), "-"});
    summary += csv_record({"最大変位", "", real(r.max_displacement), "m"});
    summary += csv_record({"翼端ねじれ", "", real(r.tip_twist_deg()), "deg"});
    summary += csv_record({"最大Tsai-Wu", "", real(r.coupled.failure.max_tsai_wu), "-"});
    summary += csv_record({"最大Hashin", "", real(r.coupled.failure.max_hashin), "-"});
    summary += csv_record({"反復数", "", std::to_string(r.coupled.iterations), "-"});
    summary += csv_record({"収束", "", r.coupled.converged ? "1" : "0", "-"});
    files.emplace_back(folder / "summary.csv", std::move(summary));
    files.emplace_back(folder / "spanwise_aerodynamics.csv", external_aero_text(r));
    save_files_together(files);
}

void export_cfrp_results(const std::filesystem::path& root, const std::vector<CFRPCaseResult>& results) {
    for (const CFRPCaseResult& r : results) {
        const std::filesystem::path folder = root / r.aero_solver / r.model_type;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) throw Error(save_failure_message(folder, ec.message()));
        if (r.aero_solver == "vortex_ring") {
            if (!r.vlm || !r.rigid_lattice || !r.coupled_lattice) throw InvalidValue("格子の結果がありません");
            export_aeroelastic_csv(folder, r.mesh, *r.vlm, *r.rigid_lattice, *r.coupled_lattice);
        } else {
            export_external_csv(folder, r);
        }
        export_vtk(folder / (r.model_type + "_deformed.vtk"), r.mesh, r.coupled.U);
    }
}

}  // namespace halvane::structure
