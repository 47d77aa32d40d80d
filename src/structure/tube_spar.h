// A tapered thin-walled carbon tube spar as the structure of the coupled
// analysis, the choice between it and the closed wing box, and reference
// runs of both on one wing.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "structure/aeroelastic_export.h"
#include "structure/vortex_ring_coupling.h"

namespace halvane::structure {

struct CFRPTubeDefinition {
    double span_half = 0.0;    // m, root (y = 0) to tip
    double radius_root = 0.0;  // m, outer radius
    double radius_tip = 0.0;   // m, outer radius
    double x_over_c = 0.35;    // axis as a fraction of the local chord
    int n_span = 6;            // elements along the span
    int n_circ = 8;            // elements around

    double radius(double eta) const { return radius_root + eta * (radius_tip - radius_root); }
};

// Eight-node elements (laminate "tube", region "tube_spar"), ξ along the
// span and η around; the axis at z = 0 on the planform's x_over_c line. The
// nodes lie on the wall's mid-surface, at the outer radius less half the
// laminate's thickness (never below the axis).
// Points within 1e-8 m share one node. Throws InvalidValue for fewer than one
// element along or fewer than two around.
ShellMesh make_cfrp_tube_spar(const CFRPTubeDefinition& defn, const VLMGeometry& wing_geom, const Laminate& laminate);

// "wingbox" or "tube" (exactly) under the half span of `vg`, with the
// built-in laminates of `carbon`; the second entry lists the clamped root
// nodes. Throws InvalidValue "model_type must be 'wingbox' or 'tube'".
std::pair<ShellMesh, std::vector<int>> build_structural_model(const std::string& model_type, const VLMGeometry& vg,
                                                              const OrthotropicLamina& carbon);

// Reference case: the carbon wing box of the reference wing, relaxation 0.15,
// at most 30 passes (the panel's default) to settle within 5e-05 m.
struct VortexRingWingboxExample {
    ShellMesh mesh;
    std::vector<int> fixed_nodes;
    VortexRingResult rigid;
    VortexRingCoupling coupled;
};
VortexRingWingboxExample vortex_ring_wingbox_example();

// The reference case run again with its result files: the case, its lattice
// left on the final (deformed) points, and the five files that
// export_aeroelastic_csv writes to `output_dir`.
struct VortexRingWingboxExampleRun {
    VortexRingWingboxExample example;
    SteadyVortexRingVLM lattice;
    AeroelasticExport files;
};
VortexRingWingboxExampleRun vortex_ring_wingbox_example_v2(const std::filesystem::path& output_dir = "cfrp_vlm_results");

struct SelectedModelRun {
    ShellMesh mesh;
    VLMGeometry geometry;
    VortexRingResult rigid;
    VortexRingCoupling coupled;
};

// The reference wing (6 m span, 25 m/s, 4°) coupled to one model; with a
// folder, its five result files and "<model>_deformed.vtk" go there.
SelectedModelRun run_selected_model(const std::string& model_type = "wingbox",
                                    const std::filesystem::path& output_dir = {});

struct ModelComparison {
    std::string model;
    long long nodes = 0, elements = 0;
    double CL_rigid = 0, CL_flexible = 0, delta_CL = 0, CDi_rigid = 0, CDi_flexible = 0;
    double max_displacement_m = 0, tip_twist_deg = 0, max_Tsai_Wu = 0, max_Hashin = 0;
    long long iterations = 0, converged = 0;
};

// Both models on the reference wing, each into its own sub-folder, and
// "comparison.csv" with one line per model.
std::vector<ModelComparison> compare_wingbox_and_tube(const std::filesystem::path& output_dir = "dual_results");

}  // namespace halvane::structure
