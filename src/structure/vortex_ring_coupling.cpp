#include "structure/vortex_ring_coupling.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/errors.h"
#include "structure/shell_coupling.h"

namespace halvane::structure {

namespace {
constexpr double kPi = std::numbers::pi;
}

std::vector<AeroPanel> as_aero_panels(const VortexRingResult& result) {
    std::vector<AeroPanel> out;
    out.reserve(result.panel_data.size());
    for (std::size_t k = 0; k < result.panel_data.size(); ++k) {
        AeroPanel p;
        p.corners = result.panel_data[k].corners;
        p.force = result.forces.row(static_cast<Eigen::Index>(k)).transpose();
        p.force_point = Vector3d(result.force_points.row(static_cast<Eigen::Index>(k)).transpose());
        out.push_back(p);
    }
    return out;
}

void CouplingMonitor::check(int pass, int max_passes) const {
    if (cancel && cancel()) throw Cancelled::for_method("空力弾性解析");
    if (progress) progress(pass, max_passes);
}

VortexRingCoupling couple_vortex_ring_vlm_to_wingbox(const ShellMesh& mesh, const std::vector<int>& fixed_nodes,
                                                     SteadyVortexRingVLM& vlm, double relaxation, double tol,
                                                     int max_iter, int mapping_neighbors,
                                                     const CouplingMonitor& monitor) {
    if (!(relaxation > 0.0 && relaxation <= 1.0)) throw InvalidValue("relaxation must lie in (0, 1]");
    if (max_iter < 1) throw InvalidValue("max_iter must be at least 1");
    // The structure is the right half: every point works through its image
    // with y ≥ 0, and is turned back before the lattice sees it.
    const Rows3& ref = vlm.reference_vertices();
    std::vector<Vector3d> mirrored(static_cast<std::size_t>(ref.rows()));
    std::vector<bool> left(mirrored.size()), plane(mirrored.size());
    for (Eigen::Index i = 0; i < ref.rows(); ++i) {
        Vector3d p = ref.row(i).transpose();
        left[i] = p.y() < 0.0;
        plane[i] = p.y() == 0.0;
        if (left[i]) p.y() = -p.y();
        mirrored[i] = p;
    }
    auto unmirror = [&](const std::vector<Vector3d>& pts) {
        Rows3 flat(static_cast<Eigen::Index>(pts.size()), 3);
        for (std::size_t i = 0; i < pts.size(); ++i) {
            Vector3d p = pts[i];
            if (left[i]) p.y() = -p.y();
            if (plane[i]) p.y() = 0.0;  // the plane of symmetry holds its points
            flat.row(static_cast<Eigen::Index>(i)) = p.transpose();
        }
        return flat;
    };

    std::vector<std::array<double, 2>> coefficients;
    const LatticeCallback solve_lattice = [&](const std::vector<Vector3d>& pts) -> LatticeLoads {
        monitor.check(static_cast<int>(coefficients.size()) + 1, max_iter);
        vlm.set_vertices_from_flat_points(unmirror(pts));
        const VortexRingResult ar = vlm.solve();
        coefficients.push_back({ar.CL, ar.CDi});
        std::vector<AeroPanel> right;
        for (AeroPanel& p : as_aero_panels(ar))
            if (p.center().y() >= 0.0) right.push_back(std::move(p));
        return map_aero_panels_to_structure(mesh, right, {"upper_skin", "lower_skin"}, mapping_neighbors);
    };
    CoupledResult c =
        coupled_vlm_shell(mesh, fixed_nodes, solve_lattice, mirrored, relaxation, tol, max_iter, mapping_neighbors);

    VortexRingCoupling r;
    r.aero_vertices = unmirror(c.aero_points);
    vlm.set_vertices_from_flat_points(r.aero_vertices);
    r.aero = vlm.solve();
    r.U = std::move(c.U);
    r.reactions = std::move(c.reactions);
    r.history = c.history;
    r.iterations = c.iterations;
    r.converged = c.converged;
    r.convergence = c.convergence;
    r.failure = c.failure;
    r.records.resize(c.iterations, 5);
    for (int n = 0; n < c.iterations; ++n)
        r.records.row(n) << n + 1, coefficients[n][0], coefficients[n][1], c.history[n], c.max_translation[n];
    TwistTable t = nodal_twist_estimate(mesh, r.U);
    r.twist_y = std::move(t.y);
    r.twist = std::move(t.twist);
    return r;
}

SpanwiseAero spanwise_aero_distribution(const SteadyVortexRingVLM& vlm, const VortexRingResult& result) {
    const std::size_t ns = vlm.ys().size() - 1;
    SpanwiseAero s;
    s.y.assign(ns, 0.0);
    s.dy.assign(ns, 0.0);
    s.Lprime.assign(ns, 0.0);
    s.Dprime_nearfield.assign(ns, 0.0);
    s.Gamma.assign(ns, 0.0);
    s.downwash.assign(ns, 0.0);
    std::vector<int> count(ns, 0);
    const Vector3d vinf = vlm.freestream();
    const Vector3d e_D = vinf / vinf.norm();
    const Vector3d e_L = e_D.cross(Vector3d::UnitY()).normalized();
    for (std::size_t k = 0; k < result.panel_data.size(); ++k) {
        const auto j = static_cast<std::size_t>(result.panel_data[k].j);
        const auto row = static_cast<Eigen::Index>(k);
        const Vector3d F = result.forces.row(row).transpose();
        s.y[j] += result.control_points(row, 1);
        ++count[j];
        s.Lprime[j] += F.dot(e_L);
        s.Dprime_nearfield[j] += result.bound_forces.row(row).dot(e_D.transpose());
        s.downwash[j] -= result.induced_velocity(row, 2);
    }
    for (std::size_t j = 0; j < ns; ++j) {
        const double n = std::max(count[j], 1);
        s.y[j] /= n;
        s.downwash[j] /= n;
        s.dy[j] = std::abs(vlm.ys()[j + 1] - vlm.ys()[j]);
        s.Lprime[j] /= s.dy[j];
        s.Dprime_nearfield[j] /= s.dy[j];
        s.Gamma[j] = s.Lprime[j] / (vlm.rho() * vlm.velocity());
    }
    return s;
}

namespace {

// ∫ sin nθ · sin θ dθ, an antiderivative (the strip integral of the sine
// series in y = −s·cos θ is s times its difference across the strip).
double sine_strip_primitive(int n, double t) {
    if (n == 1) return 0.5 * (t - 0.5 * std::sin(2.0 * t));
    return 0.5 * (std::sin((n - 1) * t) / (n - 1) - std::sin((n + 1) * t) / (n + 1));
}

}  // namespace

SpanwiseAero trefftz_induced_drag(const SteadyVortexRingVLM& vlm, const VortexRingResult& result) {
    SpanwiseAero s = spanwise_aero_distribution(vlm, result);
    const std::vector<double>& edges = vlm.ys();
    const auto ns = static_cast<Eigen::Index>(s.y.size());
    const double V = vlm.velocity();
    const double half = 0.5 * (edges.back() - edges.front());
    const double mid = 0.5 * (edges.back() + edges.front());
    const auto theta = [&](double y) { return std::acos(std::clamp(-(y - mid) / half, -1.0, 1.0)); };
    // The trailing sheet of the continuous circulation Γ = 4·s·V·Σ A_n sin nθ
    // that carries the strips' lift: the point vortices of a discrete sheet
    // seen from the strip middles miss the tip's square-root loading and give
    // too little drag on a coarse lattice. A_1 carries the whole lift (every
    // higher term integrates to zero over the span), so it is set from it and
    // the others are the least-squares fit of the strip mean circulations;
    // the drag ρπ(2sV)²/2·Σ n·A_n² can then never fall below the ellipse's.
    // Half as many terms as strips keep the fit smooth.
    const int terms = std::max(1, static_cast<int>(ns) / 2);
    Eigen::MatrixXd M(ns, terms);
    Eigen::VectorXd mean(ns);
    double lift = 0.0;  // ∫Γ dy
    for (Eigen::Index j = 0; j < ns; ++j) {
        const double t0 = theta(edges[j]), t1 = theta(edges[j + 1]);
        const double width = edges[j + 1] - edges[j];
        for (int n = 1; n <= terms; ++n)
            M(j, n - 1) = 4.0 * half * V * half * (sine_strip_primitive(n, t1) - sine_strip_primitive(n, t0)) / width;
        mean(j) = s.Gamma[j];
        lift += s.Gamma[j] * s.dy[j];
    }
    Eigen::VectorXd A = Eigen::VectorXd::Zero(terms);
    A(0) = lift / (2.0 * kPi * half * half * V);
    if (terms > 1) {
        const Eigen::VectorXd rest = mean - M.col(0) * A(0);
        A.tail(terms - 1) = M.rightCols(terms - 1).colPivHouseholderQr().solve(rest);
    }
    double energy = 0.0;
    for (int n = 1; n <= terms; ++n) energy += n * A(n - 1) * A(n - 1);
    s.downwash_trefftz.assign(s.y.size(), 0.0);
    for (std::size_t i = 0; i < s.y.size(); ++i) {
        const double t = theta(s.y[i]);
        double w = 0.0;
        for (int n = 1; n <= terms; ++n) w += n * A(n - 1) * std::sin(n * t) / std::sin(t);  // strip middles lie inside
        s.downwash_trefftz[i] = -V * w;
    }
    const double di = 0.5 * vlm.rho() * V * V * kPi * (2.0 * half) * (2.0 * half) * energy;
    const VLMGeometry& g = vlm.geom();
    const double q = 0.5 * vlm.rho() * V * V;
    s.Di_trefftz = di;
    s.CDi_trefftz = s.Di_trefftz / (q * g.span * (g.chord_root + g.chord_tip) / 2.0);
    return s;
}

double panel_span_width(const PanelCorners& c) {
    return std::abs(0.5 * ((c(1, 1) - c(0, 1)) + (c(2, 1) - c(3, 1))));
}

}  // namespace halvane::structure
