// One composite aeroelastic case: the chosen lattice method loads the
// wing box or the tube spar, the deformed wing is analysed again, and the
// loop repeats until the wing's shape settles.
//
// Three lattice methods: the vortex-ring lattice, whose points follow the
// structure, and the Katz–Plotkin lattice and Lan's quasi-vortex lattice,
// which analyse an airframe from scratch; for these two the structure's
// tip twist is fed back into the airframe's twist.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/convergence.h"
#include "aircraft/aircraft_spec.h"
#include "structure/cfrp_case_setup.h"
#include "structure/vortex_ring_coupling.h"
#include "wing/katz_vlm.h"
#include "wing/qvlm_core.h"

namespace halvane::structure {

struct AeroCoefficients {
    double CL = 0.0;
    double CDi = 0.0;
};

// The method's own result record, kept for the exports.
using ExternalRaw = std::variant<wing::katz::KatzVLMResult, wing::qvlm::Wing3DResult>;

struct ExternalSolution {
    AeroCoefficients coefficients;  // Katz: CL and the Trefftz-plane CDi; QVLM: CL and the far-field CDi
    std::vector<AeroPanel> panels;  // structural axes, N; both halves
    std::shared_ptr<const ExternalRaw> raw;
};

// The main wing alone, cambered, cosine-spaced strips; the lattice moved so
// that the root leading edge lies at the origin. Each ring's force acts on
// the middle of its leading segment.
ExternalSolution katz_solution(const aircraft::AircraftSpec& airframe, const CFRPSettings& settings);
// Two panels per strip (right, then its mirror image), each over the whole
// local chord, the strip's force acting at its centre of pressure.
ExternalSolution qvlm_solution(const aircraft::AircraftSpec& airframe, const CFRPSettings& settings);
// "katz" or "qvlm"; anything else: InvalidValue "未対応の空力解析法です: <solver>".
ExternalSolution external_solution(const std::string& solver, const aircraft::AircraftSpec& airframe,
                                   const CFRPSettings& settings);

// The converged (or last) state of a coupling, whatever the method.
struct CoupledState {
    VectorXd U;          // DOFS_PER_NODE entries per node
    VectorXd reactions;
    AeroCoefficients aero;  // of the last aerodynamic run
    // One row per pass: pass from 1, CL, CDi, shape change (m), largest node
    // translation (m).
    Eigen::Matrix<double, Eigen::Dynamic, 5> records;
    int iterations = 0;
    bool converged = false;  // convergence.converged()
    FailureSummary failure;
    // residual: the distance of the fed-back shape from the structure's at
    // the start of a pass (the shape change divided by relaxation), m
    ConvergenceRecord convergence;
};

struct ExternalCoupling {
    AeroCoefficients rigid;
    std::shared_ptr<const ExternalRaw> rigid_raw;
    CoupledState coupled;
    std::shared_ptr<const ExternalRaw> final_raw;
};

// Relaxed fixed point on the tip twist: each pass analyses a fresh copy of
// the airframe whose twist is its own plus the fed-back twist, loads the
// structure and updates the feedback by `relaxation` towards minus the
// structural tip twist (a rising trailing edge turns the section nose-down).
// The shape change of a pass is the change of the fed-back twist (rad) times
// the half span. A settled feedback about which the structure's tip slope
// grows by the fed-back twist or more (two more analyses) is torsional
// divergence and diverges the record. Throws InvalidValue for relaxation
// outside (0, 1] or max_iterations < 1; the airframe passed in is never
// changed.
ExternalCoupling external_coupling(const std::string& solver, const ShellMesh& mesh, const std::vector<int>& fixed,
                                   const aircraft::AircraftSpec& airframe, const CFRPSettings& settings,
                                   const CouplingMonitor& monitor = {});

// Largest node translation |(u, v, w)| of a displacement vector (DOFS_PER_NODE
// entries per node).
double max_node_translation(const VectorXd& U);

struct CFRPCaseResult {
    std::string aero_solver;  // "vortex_ring", "katz" or "qvlm"
    std::string aero_label;
    std::string model_type;   // as passed in
    std::string model_label;
    ShellMesh mesh;
    std::vector<int> fixed;
    AeroCoefficients rigid;
    CoupledState coupled;
    double rigid_cdi_trefftz = 0.0;
    double flexible_cdi_trefftz = 0.0;
    // Rows (y, mean w, extreme w, twist in rad) of the final displacement.
    Eigen::Matrix<double, Eigen::Dynamic, 4> spanwise;
    double max_displacement = 0.0;  // m

    // Vortex-ring lattice only: the lattice (left on its final points), its
    // rigid solution, the whole coupling and both Trefftz-plane analyses.
    std::shared_ptr<SteadyVortexRingVLM> vlm;
    std::optional<VortexRingResult> rigid_lattice;
    std::optional<VortexRingCoupling> coupled_lattice;
    std::optional<SpanwiseAero> rigid_trefftz, flexible_trefftz;
    // Katz and QVLM only: the method's records of the rigid and last runs.
    std::shared_ptr<const ExternalRaw> rigid_raw, final_raw;

    // Twist of the outermost station, degrees (positive: trailing edge up).
    double tip_twist_deg() const;
};

// "Vortex-Ring VLM", "VLM (Katz)", "QVLM (Lan 1974)"; the key itself otherwise.
std::string aero_label(const std::string& solver);
// "CFRP BOX桁（閉断面翼箱）" for "wingbox", "CFRP薄肉円筒桁" otherwise.
std::string model_label(const std::string& model_type);

// "wingbox" builds the wing box, any other type the tube spar. Throws the
// refusals of check_cfrp_settings first, then the errors of the set-up, the
// lattices, the shell solution and the coupling;
// Cancelled when the monitor asks for it between passes.
CFRPCaseResult calculate_cfrp_case(const std::string& model_type, const aircraft::AircraftSpec& airframe,
                                   const CFRPSettings& settings, const CouplingMonitor& monitor = {});

}  // namespace halvane::structure
