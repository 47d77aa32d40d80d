#include "structure/tube_spar.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "common/atomic_file.h"
#include "common/csv.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "structure/angles.h"
#include "structure/aeroelastic_export.h"
#include "structure/aeroelastic_tables.h"
#include "structure/composite_laminate.h"
#include "structure/wing_box.h"

namespace halvane::structure {

namespace {


SteadyVortexRingVLM reference_lattice(VLMGeometry& g) {
    g = VLMGeometry{6.0, 1.2, 0.7, 5.0, 0.0, 0.0, -1.0, 4, 6};
    return SteadyVortexRingVLM(g, 1.225, 25.0, 4.0);
}

}  // namespace

ShellMesh make_cfrp_tube_spar(const CFRPTubeDefinition& defn, const VLMGeometry& wing_geom, const Laminate& laminate) {
    if (defn.n_span < 1) throw InvalidValue("n_span must be at least 1");
    if (defn.n_circ < 2) throw InvalidValue("n_circ must be at least 2");
    const int ns = defn.n_span, nc = defn.n_circ;
    // The radii are the tube's outer radii; the shell's nodes lie on the
    // wall's mid-surface, half the laminate's thickness inside. On the outer
    // radius itself the tube would be stiffer and its plies less stressed
    // than the tube it models (bending and torsion go as the mid radius
    // cubed).
    const double inset = 0.5 * laminate.h;
    std::vector<Vector3d> nodes;
    std::vector<std::vector<int>> grid(2 * ns + 1, std::vector<int>(2 * nc, -1));
    for (int j = 0; j <= 2 * ns; ++j) {
        const double eta = static_cast<double>(j) / (2 * ns);
        const double y = eta * defn.span_half;
        const double xc = wing_geom.xle(y) + defn.x_over_c * wing_geom.chord(y);
        const double r = std::max(defn.radius(eta) - inset, 0.0);
        for (int k = 0; k < 2 * nc; ++k) {
            if (j % 2 == 1 && k % 2 == 1) continue;
            const double th = 2.0 * std::numbers::pi * k / (2 * nc);
            grid[j][k] = merge_node(nodes, Vector3d(xc + r * std::cos(th), y, r * std::sin(th)), 1e-8);
        }
    }
    // The root ring lies exactly on y = 0 (y = 0·span_half above).
    std::vector<ShellElement> elements;
    for (int i = 0; i < ns; ++i)
        for (int m = 0; m < nc; ++m) {
            const int j0 = 2 * i, ka = 2 * m, kb = 2 * m + 1, kc = (2 * m + 2) % (2 * nc);
            ShellElement el;
            el.nodes = {grid[j0][ka],     grid[j0 + 1][ka], grid[j0 + 2][ka], grid[j0 + 2][kb],
                        grid[j0 + 2][kc], grid[j0 + 1][kc], grid[j0][kc],     grid[j0][kb]};
            el.laminate_id = "tube";
            el.region = "tube_spar";
            elements.push_back(el);
        }
    NodeCoordinates xyz(static_cast<Eigen::Index>(nodes.size()), 3);
    for (std::size_t n = 0; n < nodes.size(); ++n) xyz.row(static_cast<Eigen::Index>(n)) = nodes[n].transpose();
    return ShellMesh(std::move(xyz), std::move(elements), {{"tube", laminate}});
}

std::pair<ShellMesh, std::vector<int>> build_structural_model(const std::string& model_type, const VLMGeometry& vg,
                                                              const OrthotropicLamina& carbon) {
    ShellMesh mesh;
    if (model_type == "wingbox") {
        const Laminate upper = ply_stack(carbon, {0, 45, -45, 90, 90, -45, 45, 0}, 0.00035);
        const Laminate lower = ply_stack(carbon, {0, -45, 45, 90, 90, 45, -45, 0}, 0.00035);
        const Laminate spar = ply_stack(carbon, {45, -45, 0, 0, 0, 0, -45, 45}, 0.00045);
        const Laminate rib = ply_stack(carbon, {0, 45, -45, 90, 90, -45, 45, 0}, 0.0003);
        WingBoxDefinition d;
        d.span_half = vg.span / 2.0;
        d.chord_root = vg.chord_root;
        d.chord_tip = vg.chord_tip;
        d.front_spar = 0.2;
        d.rear_spar = 0.7;
        d.thickness_ratio = 0.12;
        d.sweep_deg = vg.sweep_deg;
        d.n_span = 4;
        mesh = make_closed_wingbox(d, upper, lower, spar, spar, rib);
    } else if (model_type == "tube") {
        const Laminate wall = ply_stack(carbon, {0, 45, -45, 90, 90, -45, 45, 0}, 0.0004);
        mesh = make_cfrp_tube_spar({vg.span / 2.0, 0.085, 0.05, 0.35, 6, 8}, vg, wall);
    } else {
        throw InvalidValue("model_type must be 'wingbox' or 'tube'");
    }
    std::vector<int> fixed = root_nodes(mesh);
    return {std::move(mesh), std::move(fixed)};
}

namespace {

// The reference case with the lattice it was coupled on.
std::pair<VortexRingWingboxExample, SteadyVortexRingVLM> reference_case() {
    VLMGeometry g;
    SteadyVortexRingVLM vlm = reference_lattice(g);
    auto [mesh, fixed] = build_structural_model("wingbox", g, reference_carbon());
    VortexRingWingboxExample ex{std::move(mesh), std::move(fixed), vlm.solve(), {}};
    ex.coupled = couple_vortex_ring_vlm_to_wingbox(ex.mesh, ex.fixed_nodes, vlm, 0.15, 5e-05, 30);
    return {std::move(ex), std::move(vlm)};
}

}  // namespace

VortexRingWingboxExample vortex_ring_wingbox_example() { return reference_case().first; }

VortexRingWingboxExampleRun vortex_ring_wingbox_example_v2(const std::filesystem::path& output_dir) {
    auto [ex, vlm] = reference_case();
    AeroelasticExport files = export_aeroelastic_csv(output_dir, ex.mesh, vlm, ex.rigid, ex.coupled);
    return {std::move(ex), std::move(vlm), std::move(files)};
}

SelectedModelRun run_selected_model(const std::string& model_type, const std::filesystem::path& output_dir) {
    const OrthotropicLamina carbon = reference_carbon();
    SelectedModelRun run;
    SteadyVortexRingVLM vlm = reference_lattice(run.geometry);
    run.rigid = vlm.solve();
    auto [mesh, fixed] = build_structural_model(model_type, run.geometry, carbon);
    run.mesh = std::move(mesh);
    run.coupled = couple_vortex_ring_vlm_to_wingbox(run.mesh, fixed, vlm, 0.15, 5e-05, 30, 16);
    if (!output_dir.empty()) {
        export_aeroelastic_csv(output_dir, run.mesh, vlm, run.rigid, run.coupled);
        export_vtk(output_dir / (model_type + "_deformed.vtk"), run.mesh, run.coupled.U);
    }
    return run;
}

std::vector<ModelComparison> compare_wingbox_and_tube(const std::filesystem::path& output_dir) {
    std::error_code ec;
    std::filesystem::create_directories(output_dir, ec);
    if (ec) throw Error(save_failure_message(output_dir, ec.message()));
    std::vector<ModelComparison> rows;
    for (const std::string model : {"wingbox", "tube"}) {
        const SelectedModelRun run = run_selected_model(model, output_dir / model);
        VLMGeometry g;
        const SteadyVortexRingVLM vlm = reference_lattice(g);
        const auto stations = spanwise_structural_distribution(run.mesh, run.coupled.U);
        ModelComparison c;
        c.model = model;
        c.nodes = run.mesh.node_count();
        c.elements = static_cast<long long>(run.mesh.elements.size());
        c.CL_rigid = run.rigid.CL;
        c.CL_flexible = run.coupled.aero.CL;
        c.delta_CL = c.CL_flexible - c.CL_rigid;
        c.CDi_rigid = trefftz_induced_drag(vlm, run.rigid).CDi_trefftz;
        c.CDi_flexible = trefftz_induced_drag(vlm, run.coupled.aero).CDi_trefftz;
        for (Eigen::Index n = 0; n < run.mesh.node_count(); ++n)
            c.max_displacement_m = std::max(c.max_displacement_m, translation(run.coupled.U, n).norm());
        c.tip_twist_deg = stations.rows() > 0 ? stations(stations.rows() - 1, 3) * DEG : 0.0;
        c.max_Tsai_Wu = run.coupled.failure.max_tsai_wu;
        c.max_Hashin = run.coupled.failure.max_hashin;
        c.iterations = run.coupled.iterations;
        c.converged = run.coupled.converged ? 1 : 0;
        rows.push_back(c);
    }
    std::string text = csv_record({"model", "nodes", "elements", "CL_rigid", "CL_flexible", "delta_CL", "CDi_rigid",
                                   "CDi_flexible", "max_displacement_m", "tip_twist_deg", "max_Tsai_Wu",
                                   "max_Hashin", "iterations", "converged"});
    for (const ModelComparison& c : rows)
        text += csv_record({c.model, std::to_string(c.nodes), std::to_string(c.elements), format_repr(c.CL_rigid),
                            format_repr(c.CL_flexible), format_repr(c.delta_CL), format_repr(c.CDi_rigid),
                            format_repr(c.CDi_flexible), format_repr(c.max_displacement_m),
                            format_repr(c.tip_twist_deg), format_repr(c.max_Tsai_Wu), format_repr(c.max_Hashin),
                            std::to_string(c.iterations), std::to_string(c.converged)});
    save_file(output_dir / "comparison.csv", text);
    return rows;
}

}  // namespace halvane::structure
