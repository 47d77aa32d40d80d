#include "wing/katz_vlm.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "aircraft/aircraft_geometry.h"
#include "airfoil/airfoil_source.h"
#include "common/errors.h"
#include "common/numeric.h"

namespace halvane::wing::katz {

using aircraft::AircraftSpec;
using Eigen::MatrixXd;
using Eigen::Vector3d;
using Eigen::VectorXd;

namespace {

constexpr int MEAN_LINE_POINTS = 161;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Piecewise linear, end values held (the x of a surface ascends).
VectorXd sample_surface(const Eigen::MatrixX2d& surface, const VectorXd& x) {
    return interp(x, surface.col(0), surface.col(1));
}

Grid3 grid3(const Points3& values, int rows, int cols) { return {rows, cols, values}; }

}  // namespace

MeanLine mean_line_from_points(const Eigen::MatrixX2d& points, const AircraftSpec& spec) {
    MeanLine line{linspace(0.0, 1.0, MEAN_LINE_POINTS), {}};
    const auto [upper, lower] = airfoil_source::split_surfaces(airfoil_source::normalized(points));
    line.z = 0.5 * (sample_surface(upper, line.x) + sample_surface(lower, line.x));
    if (spec.airfoil_scale) {
        const double peak = line.z.cwiseAbs().maxCoeff();
        if (peak > 1e-9) line.z *= spec.camber / peak;
    }
    return line;
}

MeanLine camber_line(int airfoil_id, const AircraftSpec& spec) {
    if (airfoil_id != 0) {
        if (const auto points = airfoil_source::coordinates(airfoil_id)) return mean_line_from_points(*points, spec);
    }
    MeanLine line{linspace(0.0, 1.0, MEAN_LINE_POINTS), {}};
    line.z = (4.0 * spec.camber * line.x.array() * (1.0 - line.x.array())).matrix();
    return line;
}

namespace {

// The distance the leading edge of a station of this chord, d out along the
// span, lies aft of the root's, the quarter-chord line swept by tan_sweep.
double leading_edge_aft(double d, double tan_sweep, double root_chord, double chord) {
    return d * tan_sweep + 0.25 * (root_chord - chord);
}

// A point of the airframe's axes (X span, Y up, Z aft) in the solver's
// (x aft, y span, z up).
Vector3d solver_axes(const Vector3d& model) { return {model.z(), model.x(), model.y()}; }

// The airfoil of each stage: that of its inner section, else the wing's.
std::vector<int> stage_airfoils(const AircraftSpec& spec, const std::vector<WingSection>& sections) {
    std::vector<int> ids;
    for (size_t k = 0; k + 1 < sections.size(); ++k) {
        ids.push_back(sections[k].airfoil_id != 0 ? sections[k].airfoil_id : spec.wing_airfoil_id);
    }
    return ids;
}

}  // namespace

bool camber_falls_back(const AircraftSpec& spec, const std::vector<WingSection>& sections) {
    const std::vector<int> ids = stage_airfoils(spec, sections);
    return std::any_of(ids.begin(), ids.end(), [](int id) { return airfoil_source::outline_missing(id); });
}

CamberFunction camber_function(const AircraftSpec& spec, const std::vector<WingSection>& sections,
                               const std::function<MeanLine(int)>& mean_line) {
    std::vector<MeanLine> curves;
    for (const int id : stage_airfoils(spec, sections)) curves.push_back(mean_line ? mean_line(id) : camber_line(id, spec));
    const double tip = std::max(sections.back().y, 1e-9);
    std::vector<double> edges;
    for (const WingSection& s : sections) edges.push_back(s.y / tip);
    const double blend = std::max(spec.airfoil_blend_m / tip, 0.0);
    return [curves = std::move(curves), edges = std::move(edges), blend](double eta, double xi) {
        eta = std::clamp(eta, 0.0, 1.0);
        size_t k = 0;
        while (k + 1 < curves.size() && !(eta <= edges[k + 1])) ++k;
        auto at = [xi](const MeanLine& line) { return interp(xi, line.x, line.z); };
        double out = at(curves[k]);
        if (k > 0 && blend > 0.0) {
            const double start = edges[k];
            const double width = std::min(blend, std::max(edges[k + 1] - start, 1e-9));
            if (eta < start + width) {
                const double factor = std::clamp((eta - start) / width, 0.0, 1.0);
                out = (1.0 - factor) * at(curves[k - 1]) + factor * out;
            }
        }
        return out;
    };
}

std::vector<WingSection> wing_sections(const AircraftSpec& spec) {
    const std::vector<aircraft::PlanformStation> stations = spec.planform_stations();
    const double half = 0.5 * spec.span_m;
    const double sweep = std::tan(radians(spec.sweep_deg));
    const int fallback = spec.wing_airfoil_id;
    const double brk = std::clamp(spec.dihedral_break, 0.0, 1.0);
    auto rise = [&](double y) {
        return aircraft::dihedral_rise(y, half, spec.dihedral_deg, spec.dihedral_outer_deg, brk);
    };
    // The sweep is that of the quarter-chord line.
    auto x_le = [&](double y, double chord) { return leading_edge_aft(y, sweep, spec.root_chord_m, chord); };
    std::vector<WingSection> out;
    for (const aircraft::PlanformStation& st : stations) {
        const double y = half * st.s;
        out.push_back({y, st.chord_m, x_le(y, st.chord_m), rise(y), spec.twist_deg * st.s,
                       st.airfoil_id != 0 ? st.airfoil_id : fallback});
    }
    const double yb = half * brk;
    const bool near =
        std::any_of(out.begin(), out.end(), [yb](const WingSection& s) { return std::abs(s.y - yb) <= 1e-6; });
    if (brk > 0.0 && brk < 1.0 && !near) {
        // The break station keeps the airfoil of the stage it splits.
        int id = fallback;
        for (size_t k = 0; k < stations.size(); ++k) {
            if (stations[k].s <= brk) id = out[k].airfoil_id;
        }
        const double chord = spec.chord_at(brk);
        out.push_back({yb, chord, x_le(yb, chord), rise(yb), spec.twist_deg * brk, id});
        std::stable_sort(out.begin(), out.end(), [](const WingSection& a, const WingSection& b) { return a.y < b.y; });
    }
    return out;
}

Vector3d wing_origin(const AircraftSpec& spec) { return solver_axes(aircraft::wing_origin(spec)); }

std::vector<SurfaceMesh> build_aircraft(const AircraftSpec& spec, int n_chord, int n_span, bool camber, bool tails,
                                        std::optional<double> ground_height, bool cosine, bool fin) {
    const std::vector<WingSection> sections = wing_sections(spec);
    const CamberFunction camber_fn = camber ? camber_function(spec, sections) : CamberFunction{};
    const Vector3d root = katz::wing_origin(spec);
    Vector3d origin = root - Vector3d(0.25 * spec.root_chord_m, 0.0, 0.0);
    const double shift = ground_height ? *ground_height - root.z() : 0.0;
    origin.z() += shift;

    std::vector<SurfaceMesh> out;
    out.push_back(build_surface(sections, n_chord, n_span, camber_fn, "main_wing", "horizontal", origin, cosine));
    if (tails) {
        const int tail_chordwise = std::max(n_chord - 1, 2);
        // Each tail surface lies on the planform the airframe lofts, its
        // leading edge placed from the swept quarter-chord line.
        const aircraft::TailPlanform tail_plan = aircraft::h_tail_planform(spec);
        const double tail_chord = tail_plan.root_chord_m, tail_half = 0.5 * tail_plan.span_m;
        if (tail_half > 0.05 && tail_chord > 0.02) {
            const double tip_chord = tail_plan.tip_chord_m;
            const double tip_le =
                leading_edge_aft(tail_half, std::tan(radians(tail_plan.sweep_deg)), tail_chord, tip_chord);
            const double tip_rise =
                aircraft::dihedral_rise(tail_half, tail_half, tail_plan.dihedral_deg, std::nullopt, 1.0);
            const std::vector<WingSection> tail{{0.0, tail_chord, 0.0, 0.0, 0.0, 0},
                                                {tail_half, tip_chord, tip_le, tip_rise, 0.0, 0}};
            const Vector3d root_le =
                solver_axes(tail_plan.root_quarter_chord) + Vector3d(-0.25 * tail_chord, 0.0, shift);
            out.push_back(build_surface(tail, tail_chordwise, std::max(n_span / 2, 4), {}, "horizontal_tail",
                                        "horizontal", root_le));
        }
        const aircraft::TailPlanform fin_plan = aircraft::fin_planform(spec);
        const double fin_chord = fin_plan.root_chord_m, fin_height = fin_plan.span_m;
        if (fin && fin_height > 0.05 && fin_chord > 0.02) {
            const double sweep = std::tan(radians(fin_plan.sweep_deg));
            const double gap = std::min(std::max(0.08 * fin_height, 0.05), 0.4 * fin_height);
            const double exposed = fin_height - gap;
            const double gap_chord = fin_plan.chord_at(gap / fin_height);
            // The lattice starts the gap above the fin's root, on its leading edge.
            const double gap_le = leading_edge_aft(gap, sweep, fin_chord, gap_chord);
            const double tip_le = leading_edge_aft(fin_height, sweep, fin_chord, fin_plan.tip_chord_m);
            const std::vector<WingSection> sections_fin{{0.0, gap_chord, 0.0, 0.0, 0.0, 0},
                                                        {exposed, fin_plan.tip_chord_m, tip_le - gap_le, 0.0, 0.0, 0}};
            const Vector3d start = solver_axes(fin_plan.root_quarter_chord) +
                                   Vector3d(gap_le - 0.25 * fin_chord, 0.0, gap + shift);
            out.push_back(build_surface(sections_fin, tail_chordwise, std::max(n_span / 3, 3), {}, "vertical_tail",
                                        "vertical", start));
        }
    }
    if (ground_height) {
        for (const SurfaceMesh& s : out) {
            if (!(s.qf.col(2).minCoeff() > 0.0) || !(s.qc.col(2).minCoeff() > 0.0)) throw InvalidValue(GROUND_TOO_LOW);
        }
        // Nearer the ground than half its chordwise length, a panel's bound
        // vortex and its image are closer together than the vortex and the
        // panel's collocation point, and its load is not converged in the
        // lattice: the default glider's tail 17 mm above the ground carried
        // CL 0.163 on 3 chordwise panels, 0.121 on 7 and 0.114 on 15 (the
        // airframe's CL 7 % high at the default lattice); from half a panel
        // up the tail is within 2 % and the airframe within 0.3 %.
        for (const SurfaceMesh& s : out) {
            for (int i = 0; i < s.nx; ++i) {
                for (int j = 0; j <= s.ny; ++j) {
                    const Vector3d front = s.corner(i, j), back = s.corner(i + 1, j);
                    if (std::min(front.z(), back.z()) < 0.5 * (back - front).norm()) {
                        throw InvalidValue(GROUND_WITHIN_HALF_PANEL);
                    }
                }
            }
        }
    }
    return out;
}

ResultFields KatzVLMResult::overlay_fields() const {
    ResultFields fields;
    fields.set("y", y).set("chord", chord).set("gamma_strip", gamma_strip).set("cl_strip", cl_strip).set("ccl", ccl);
    KatzLattice lattice;
    if (mesh) {
        // Above the ground the lattice was raised or lowered to the ground
        // height; on the model it stands where the airframe has its wing.
        Points3 qf = mesh->qf, qc = mesh->qc;
        qf.col(2).array() -= lattice_rise;
        qc.col(2).array() -= lattice_rise;
        lattice.mesh = LatticeMesh{grid3(qf, mesh->nx + 1, mesh->ny + 1), grid3(qc, mesh->nx, mesh->ny),
                                   grid3(mesh->normals, mesh->nx, mesh->ny)};
    }
    lattice.panel_force = grid3(panel_force, static_cast<int>(gamma.rows()), static_cast<int>(gamma.cols()));
    lattice.gamma = {gamma.rows(), gamma.cols(), gamma.reshaped<Eigen::RowMajor>()};
    lattice.dcp = {dcp.rows(), dcp.cols(), dcp.reshaped<Eigen::RowMajor>()};
    lattice.lift_axis = lift_axis;
    fields.lattice = std::move(lattice);
    return fields;
}

KatzVLMResult analyze(const AircraftSpec& spec, const KatzOptions& o) {
    const bool with_fin = o.fin ? *o.fin : std::abs(o.beta_deg) > 1e-06;
    auto surfaces = std::make_shared<std::vector<SurfaceMesh>>(
        build_aircraft(spec, o.n_chord, o.n_span, o.camber, o.tails, o.ground_height, o.cosine, with_fin));
    const SurfaceMesh& wing = surfaces->front();
    const double x_ref = katz::wing_origin(spec).x();
    const std::vector<Vector3d> cases{freestream(o.speed, o.alpha_deg, o.beta_deg),
                                      freestream(o.speed, o.alpha_deg + 1.0, o.beta_deg)};
    const bool ground = o.ground_height.has_value();
    SteadyOptions steady;
    steady.rho = o.rho;
    steady.ground = ground;
    steady.x_ref = x_ref;
    // The root quarter chord itself, at the height the lattice stands: a
    // point at another height adds that arm times the stream-wise force to
    // the pitching moment and moves the neutral point.
    steady.z_ref = o.ground_height ? *o.ground_height : katz::wing_origin(spec).z();
    steady.progress = o.progress;
    steady.cancel = o.cancel;
    const std::vector<SteadyCase> solved = solve_steady(*surfaces, cases, steady);
    const SteadyCase& main = solved[0];
    const SteadyCase& second = solved[1];
    const Vector3d vinf = main.vinf;
    const CoefficientSet coeff = coefficients(main.force, main.moment, vinf, o.rho, wing.area, wing.span, wing.mac);
    const CoefficientSet other =
        coefficients(second.force, second.moment, second.vinf, o.rho, wing.area, wing.span, wing.mac);

    KatzVLMResult r;
    const double d_alpha = std::numbers::pi / 180.0;
    r.cl_alpha = (other.CL - coeff.CL) / d_alpha;
    const double cm_slope = (other.Cm - coeff.Cm) / d_alpha;
    r.cl_zero = coeff.CL - r.cl_alpha * radians(o.alpha_deg);
    if (std::abs(r.cl_alpha) > 1e-09) {
        r.alpha_zero_deg = degrees(-(r.cl_zero / r.cl_alpha));
        r.neutral_point = 0.25 * spec.root_chord_m / wing.mac - cm_slope / r.cl_alpha;
    } else {
        r.alpha_zero_deg = NaN;
        r.neutral_point = NaN;
    }

    const SurfaceLoads& entry = main.entries.at("main_wing");
    const MatrixXd& gamma = entry.gamma;
    const double speed_abs = vinf.norm();
    const lattice::TrefftzDrag far = trefftz_drag(wing, gamma, o.rho, vinf, 8, ground);
    r.cdi_trefftz = far.drag / (coeff.q * wing.area);
    r.aspect_ratio = wing.area > 0.0 ? wing.span * wing.span / wing.area : 0.0;

    const int nx = wing.nx, ny = wing.ny;
    r.y = 0.5 * (wing.span_pos.head(ny) + wing.span_pos.tail(ny));
    r.chord = wing.chord_local.row(0).transpose();
    const VectorXd width = wing.widths.row(0).transpose();
    VectorXd strip_lift = VectorXd::Zero(ny);
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < ny; ++j)
            strip_lift[j] += Vector3d(entry.force.row(i * ny + j).transpose()).dot(coeff.lift_axis);
    }
    r.cl_strip = strip_lift.array() / (coeff.q * r.chord.array() * width.array()).max(1e-09);
    r.ccl = r.cl_strip.cwiseProduct(r.chord);
    r.gamma_strip = gamma.row(nx - 1).transpose();
    r.alpha_ind = far.alpha;
    r.dcp = (2.0 * gamma_jump(gamma).array() / (wing.chord_local.array() / nx).max(1e-09) / std::max(speed_abs, EPS))
                .matrix();

    for (const SurfaceMesh& s : *surfaces) {
        const SurfaceLoads& item = main.entries.at(s.name);
        SurfaceSummary summary;
        static_cast<CoefficientSet&>(summary) =
            coefficients(item.force.colwise().sum().transpose(), item.moment.colwise().sum().transpose(), vinf, o.rho,
                         wing.area, wing.span, wing.mac);
        summary.panels = s.panels();
        summary.area = s.area;
        summary.span = s.span;
        r.surfaces.insert_or_assign(s.name, summary);
        r.panels += s.panels();
    }
    // The far-field drag is that of the main wing's wake: e from the main wing's own lift.
    const double wing_cl = r.surfaces.at("main_wing").CL;
    r.span_efficiency =
        r.cdi_trefftz > 1e-09 ? wing_cl * wing_cl / (std::numbers::pi * r.aspect_ratio * r.cdi_trefftz) : NaN;

    r.alpha_deg = o.alpha_deg;
    r.beta_deg = o.beta_deg;
    r.rho = o.rho;
    r.speed = speed_abs;
    r.cl = coeff.CL;
    r.cdi = coeff.CDi;
    r.cm = coeff.Cm;
    r.cy = coeff.CY;
    r.lift = coeff.lift;
    r.induced_drag = far.drag;
    r.moment = main.moment.y();
    r.area = wing.area;
    r.span = wing.span;
    r.mac = wing.mac;
    r.x_ref = x_ref;
    r.gamma = gamma;
    r.panel_force = entry.force;
    r.lift_axis = coeff.lift_axis;
    r.ground_height = o.ground_height ? *o.ground_height : NaN;
    r.lattice_rise = o.ground_height ? *o.ground_height - katz::wing_origin(spec).z() : 0.0;
    // The record keeps the main wing alive through an aliasing pointer.
    r.mesh = std::shared_ptr<const SurfaceMesh>(surfaces, &surfaces->front());
    r.camber_fallback = o.camber && camber_falls_back(spec, wing_sections(spec));

    if (o.unsteady) {
        UnsteadyOptions u;
        u.alpha_deg = o.alpha_deg;
        u.speed = o.speed;
        u.rho = o.rho;
        u.steps = o.steps;
        // The whole wake is kept: a wake cut to its newest rows loses its
        // starting vortex, closes a short ring behind the wing and holds the
        // lift under the steady one (8 chordwise at 120 steps, 1.7 % low).
        u.wake_rows_max = std::max(u.wake_rows_max, o.steps);
        u.rollup = o.rollup;
        u.ground = ground;
        u.progress = o.progress;
        u.cancel = o.cancel;
        r.unsteady = solve_unsteady(wing, u).history;
        // Compared with the airframe's steady main wing in sideslip, the
        // start read 1.09 of its steady lift at 20° where it reaches 0.97 of
        // its own.
        const std::vector<SurfaceMesh> alone{wing};
        SteadyOptions quiet = steady;
        quiet.progress = {};  // the sudden start has reported the end
        const SteadyCase own = solve_steady(alone, {freestream(o.speed, o.alpha_deg, 0.0)}, quiet).front();
        r.unsteady_steady_cl = coefficients(own.force, own.moment, own.vinf, o.rho, wing.area, wing.span, wing.mac).CL;
    }
    return r;
}

}  // namespace halvane::wing::katz
