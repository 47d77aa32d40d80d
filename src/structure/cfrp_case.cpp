#include "structure/cfrp_case.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "common/errors.h"
#include "structure/aeroelastic_tables.h"
#include "structure/angles.h"
#include "structure/torsional_divergence.h"
#include "wing/qvlm_airframe.h"

namespace halvane::structure {

ExternalSolution katz_solution(const aircraft::AircraftSpec& airframe, const CFRPSettings& s) {
    wing::katz::KatzOptions o;
    o.alpha_deg = s.alpha_deg;
    o.speed = s.speed;
    o.rho = s.rho;
    o.n_chord = s.nx;
    o.n_span = s.ny_half;
    o.camber = true;
    o.tails = false;
    o.cosine = true;
    auto raw = std::make_shared<ExternalRaw>(wing::katz::analyze(airframe, o));
    const auto& r = std::get<wing::katz::KatzVLMResult>(*raw);
    const wing::katz::SurfaceMesh& m = *r.mesh;
    const int nx = m.nx, ny = m.ny, cols = ny + 1;

    // Row i < nx lies at chord fraction (i + 1/4)/nx, the last row on the
    // trailing edge: the root leading edge is row 0 extended forward.
    const int root = cols / 2;
    const double f0 = 0.25 / nx, f1 = nx > 1 ? 1.25 / nx : 1.0;
    const Vector3d q0 = m.corner(0, root), q1 = m.corner(1, root);
    const Vector3d origin = q0 - (q1 - q0) * (f0 / (f1 - f0));
    auto point = [&](int i, int j) {
        Vector3d p = m.corner(i, j);
        p.x() -= origin.x();
        p.z() -= origin.z();
        return p;
    };

    ExternalSolution out;
    out.coefficients = {r.cl, r.cdi_trefftz};
    out.panels.reserve(static_cast<std::size_t>(nx * ny));
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            AeroPanel p;
            p.corners.row(0) = point(i, j).transpose();
            p.corners.row(1) = point(i, j + 1).transpose();
            p.corners.row(2) = point(i + 1, j + 1).transpose();
            p.corners.row(3) = point(i + 1, j).transpose();
            p.force = r.panel_force.row(i * ny + j).transpose();
            p.force_point = Vector3d(0.5 * (p.corners.row(0) + p.corners.row(1)).transpose());
            out.panels.push_back(std::move(p));
        }
    out.raw = std::move(raw);
    return out;
}

ExternalSolution qvlm_solution(const aircraft::AircraftSpec& airframe, const CFRPSettings& s) {
    const wing::qvlm::Planform pf = wing::qvlm::planform_from_airframe(airframe, s.ny_half);
    const wing::qvlm::AirframeCamberSlope slope = wing::qvlm::camber_slope_from_airframe(airframe, pf);
    const double alpha = s.alpha_deg * RAD;
    auto raw = std::make_shared<ExternalRaw>(wing::qvlm::solve_wing(pf, s.nx, alpha, 0.0, 31, slope));
    const auto& r = std::get<wing::qvlm::Wing3DResult>(*raw);

    const double q = 0.5 * s.rho * s.speed * s.speed;
    const Vector3d lift_axis(-std::sin(alpha), 0.0, std::cos(alpha));
    const Vector3d drag_axis(std::cos(alpha), 0.0, std::sin(alpha));
    // The strips stand as high as the lattice, both dihedral stages of it.
    const VLMGeometry lattice = cfrp_vlm_geometry(airframe, s);

    ExternalSolution out;
    out.coefficients = {r.CL, r.CDi};
    const std::size_t n = std::min({r.strips.size(), static_cast<std::size_t>(r.cl.size()),
                                    static_cast<std::size_t>(r.cdi.size())});
    for (std::size_t k = 0; k < n; ++k) {
        const wing::qvlm::Strip& st = r.strips[k];
        const auto e = static_cast<Eigen::Index>(k);
        const double ya = st.ya, yb = st.yb;
        const Vector3d force = q * st.chord * (yb - ya) * (r.cl[e] * lift_axis + r.cdi[e] * drag_axis);
        AeroPanel right;
        right.corners << st.sec.xle(ya), ya, lattice.rise(ya),  //
            st.sec.xle(yb), yb, lattice.rise(yb),                 //
            st.sec.xle(yb) + st.sec.chord(yb), yb, lattice.rise(yb),  //
            st.sec.xle(ya) + st.sec.chord(ya), ya, lattice.rise(ya);
        right.force = force;
        // Centre of pressure of the strip from its moment about x = 0
        // (cm on the local chord); the quarter chord when it carries no lift.
        const double yc = 0.5 * (ya + yb);
        double xcp = st.xl + 0.25 * st.chord;
        if (r.cl[e] != 0.0 && std::isfinite(r.cm[e] / r.cl[e])) xcp = -r.cm[e] * st.chord / r.cl[e];
        right.force_point = Vector3d(xcp, yc, lattice.rise(yc));
        AeroPanel left = right;
        left.corners.col(1) *= -1.0;
        left.force_point->y() = -yc;
        out.panels.push_back(std::move(right));
        out.panels.push_back(std::move(left));
    }
    out.raw = std::move(raw);
    return out;
}

ExternalSolution external_solution(const std::string& solver, const aircraft::AircraftSpec& airframe,
                                   const CFRPSettings& settings) {
    if (solver == "katz") return katz_solution(airframe, settings);
    if (solver == "qvlm") return qvlm_solution(airframe, settings);
    throw InvalidValue("未対応の空力解析法です: " + solver);
}

double max_node_translation(const VectorXd& U) {
    double m = 0.0;
    for (Eigen::Index n = 0; n + DOFS_PER_NODE <= U.size(); n += DOFS_PER_NODE) m = std::max(m, U.segment<3>(n).norm());
    return m;
}

namespace {

void check_coupling_settings(const CFRPSettings& s) {
    if (!(s.relaxation > 0.0 && s.relaxation <= 1.0)) throw InvalidValue("relaxation must lie in (0, 1]");
    if (s.max_iterations < 1) throw InvalidValue("max_iter must be at least 1");
}

}  // namespace

ExternalCoupling external_coupling(const std::string& solver, const ShellMesh& mesh, const std::vector<int>& fixed,
                                   const aircraft::AircraftSpec& airframe, const CFRPSettings& s,
                                   const CouplingMonitor& monitor) {
    check_coupling_settings(s);
    ExternalCoupling out;
    {
        ExternalSolution rigid = external_solution(solver, airframe, s);
        out.rigid = rigid.coefficients;
        out.rigid_raw = std::move(rigid.raw);
    }
    out.final_raw = out.rigid_raw;
    CoupledState& c = out.coupled;
    c.aero = out.rigid;
    c.U = VectorXd::Zero(mesh.ndof);
    c.reactions = VectorXd::Zero(mesh.ndof);

    const ShellStaticSolver shell(mesh, fixed);
    std::vector<std::array<double, 5>> rows;
    c.convergence = ConvergenceRecord(SolverControl{s.max_iterations, s.tolerance});
    double feedback = 0.0;  // degrees added to the airframe's twist
    for (int it = 0; it < s.max_iterations; ++it) {
        monitor.check(it + 1, s.max_iterations);
        aircraft::AircraftSpec deformed = airframe;
        deformed.twist_deg = airframe.twist_deg + feedback;
        ExternalSolution run = external_solution(solver, deformed, s);
        c.aero = run.coefficients;
        out.final_raw = std::move(run.raw);
        const VectorXd loads =
            map_aero_panels_to_structure(mesh, run.panels, {"upper_skin", "lower_skin"}, s.neighbors);
        StaticSolution sol = shell.solve(loads);
        c.U = std::move(sol.U);
        c.reactions = std::move(sol.reactions);
        if (!c.U.allFinite()) {  // no twist to feed back: the record diverges
            const double nan = std::numeric_limits<double>::quiet_NaN();
            rows.push_back({double(it + 1), c.aero.CL, c.aero.CDi, nan, nan});
            c.convergence.add(nan);
            break;
        }
        const auto spanwise = spanwise_structural_distribution(mesh, c.U);
        const double structural_twist = spanwise.rows() ? spanwise(spanwise.rows() - 1, 3) * DEG : 0.0;
        const double updated = (1.0 - s.relaxation) * feedback - s.relaxation * structural_twist;
        const double error = std::abs(updated - feedback) * RAD * 0.5 * airframe.span_m;
        // Settled when the fed-back twist lies within the tolerance of the
        // structure's, not when the relaxed step is that small.
        const double gap = std::abs(-structural_twist - feedback) * RAD * 0.5 * airframe.span_m;
        rows.push_back({double(it + 1), c.aero.CL, c.aero.CDi, error, max_node_translation(c.U)});
        feedback = updated;
        c.convergence.add(gap);
        if (c.convergence.converged() || c.convergence.state() == ConvergenceState::diverged) break;
    }
    // The structure's twist is the arctangent of its slope and never passes
    // 90°, while the lattice's lift grows with the fed-back twist without
    // bound: past torsional divergence, where the linear shell has no balance,
    // the loop still settles where the bounded twist meets the load (Lan's
    // lattice on the default glider with a thin tube at 0.95 of the chord, at
    // 40 m/s: a tip twist of 81°, a CL of 3.8 and 40 m of displacement, called
    // converged). The balance is tested on the shell's own terms, its slope
    // being its twist: where the slope grows by as much as the fed-back twist
    // or more, there is none. That growth is read about the airframe's own
    // twist, where the lattice's lift follows the twist linearly: at the
    // settled point far past divergence the lift bends over (the Katz–Plotkin
    // lattice at 40 m/s, settled at 79°, grew there by 0.67 while about the
    // airframe's twist it grew by 5.1).
    if (c.convergence.converged()) {
        const auto tip_slope = [&](double fed_back_deg) {
            aircraft::AircraftSpec deformed = airframe;
            deformed.twist_deg = airframe.twist_deg + fed_back_deg;
            const ExternalSolution run = external_solution(solver, deformed, s);
            const StaticSolution sol =
                shell.solve(map_aero_panels_to_structure(mesh, run.panels, {"upper_skin", "lower_skin"}, s.neighbors));
            const auto spanwise = spanwise_structural_distribution(mesh, sol.U);
            return spanwise.rows() ? -std::tan(spanwise(spanwise.rows() - 1, 3)) : 0.0;
        };
        constexpr double step = 0.01;  // degrees
        const double ratio = (tip_slope(step) - tip_slope(0.0)) / (step * RAD);
        if (!(ratio < 1.0))
            c.convergence.mark_diverged(torsional_divergence_note(ratio));
    }
    c.converged = c.convergence.converged();
    c.iterations = static_cast<int>(rows.size());
    c.records.resize(c.iterations, 5);
    for (int k = 0; k < c.iterations; ++k)
        for (int col = 0; col < 5; ++col) c.records(k, col) = rows[static_cast<std::size_t>(k)][col];
    c.failure = max_failure_indices(mesh, c.U, fixed, c.reactions);
    return out;
}

std::string aero_label(const std::string& solver) {
    if (solver == "vortex_ring") return "Vortex-Ring VLM";
    if (solver == "katz") return "VLM (Katz)";
    if (solver == "qvlm") return "QVLM (Lan 1974)";
    return solver;
}

std::string model_label(const std::string& model_type) {
    return model_type == "wingbox" ? "CFRP BOX桁（閉断面翼箱）" : "CFRP薄肉円筒桁";
}

double CFRPCaseResult::tip_twist_deg() const {
    return spanwise.rows() ? spanwise(spanwise.rows() - 1, 3) * DEG : 0.0;
}

CFRPCaseResult calculate_cfrp_case(const std::string& model_type, const aircraft::AircraftSpec& airframe,
                                   const CFRPSettings& s, const CouplingMonitor& monitor) {
    check_cfrp_settings(model_type, s);
    const OrthotropicLamina material = cfrp_material(s);
    const VLMGeometry planform = cfrp_vlm_geometry(airframe, s);
    auto [mesh, fixed] = cfrp_structure(model_type, airframe, planform, material, s);

    CFRPCaseResult r;
    r.aero_solver = s.aero_solver;
    r.aero_label = aero_label(s.aero_solver);
    r.model_type = model_type;
    r.model_label = model_label(model_type);
    if (s.aero_solver == "vortex_ring") {
        check_coupling_settings(s);
        r.vlm = std::make_shared<SteadyVortexRingVLM>(planform, s.rho, s.speed, s.alpha_deg);
        r.rigid_lattice = r.vlm->solve();
        r.coupled_lattice = couple_vortex_ring_vlm_to_wingbox(mesh, fixed, *r.vlm, s.relaxation, s.tolerance,
                                                              s.max_iterations, s.neighbors, monitor);
        r.rigid_trefftz = trefftz_induced_drag(*r.vlm, *r.rigid_lattice);
        r.flexible_trefftz = trefftz_induced_drag(*r.vlm, r.coupled_lattice->aero);
        r.rigid = {r.rigid_lattice->CL, r.rigid_lattice->CDi};
        r.rigid_cdi_trefftz = r.rigid_trefftz->CDi_trefftz;
        r.flexible_cdi_trefftz = r.flexible_trefftz->CDi_trefftz;
        const VortexRingCoupling& vc = *r.coupled_lattice;
        r.coupled = {vc.U, vc.reactions, {vc.aero.CL, vc.aero.CDi}, vc.records, vc.iterations, vc.converged,
                     vc.failure, vc.convergence};
    } else {
        ExternalCoupling ec = external_coupling(s.aero_solver, mesh, fixed, airframe, s, monitor);
        r.rigid = ec.rigid;
        r.coupled = std::move(ec.coupled);
        r.rigid_raw = std::move(ec.rigid_raw);
        r.final_raw = std::move(ec.final_raw);
        // These methods give no Trefftz-plane analysis of their own here.
        r.rigid_cdi_trefftz = r.rigid.CDi;
        r.flexible_cdi_trefftz = r.coupled.aero.CDi;
    }
    r.spanwise = spanwise_structural_distribution(mesh, r.coupled.U);
    r.max_displacement = max_node_translation(r.coupled.U);
    r.mesh = std::move(mesh);
    r.fixed = std::move(fixed);
    return r;
}

}  // namespace halvane::structure
