#include "wing/weissinger_lifting_line.h"

#include <cmath>
#include <limits>

#include "wing/lattice_services.h"

namespace halvane::wing::weissinger_lifting_line {

using Eigen::VectorXd;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr const char* METHOD = "線形Weissinger解析の";

}  // namespace

PiecewiseWing stations_from_airframe(const aircraft::AircraftSpec& airframe, std::optional<double> zero_lift_deg,
                                     double lift_curve_slope) {
    std::vector<WingStation> stations;
    for (const weissinger::AirframeBreak& b : weissinger::airframe_breaks(airframe, zero_lift_deg, lift_curve_slope)) {
        stations.push_back({b.y, b.chord, b.x_le, b.twist_deg, b.alpha0_deg, b.cl_alpha});
    }
    return PiecewiseWing(std::move(stations));
}

Weissinger::Weissinger(std::shared_ptr<const PiecewiseWing> wing_in, int n_panels, std::string spacing_in,
                       double wake_length_spans)
    : wing(std::move(wing_in)),
      spacing(std::move(spacing_in)),
      lattice_(weissinger::horseshoe_lattice(*wing, METHOD, n_panels, spacing, wake_length_spans)),
      sloped_control_(lattice_.control),
      sloped_system_(lattice_.system) {
    const VectorXd& a0 = lattice_.sections.cl_alpha;
    if (!(a0.array() > 0.0).all() || (a0.array() == TWO_PI).all()) return;
    const VectorXd offset = a0.cwiseProduct(lattice_.sections.chord) / (2.0 * TWO_PI);
    sloped_control_.col(0) = lattice_.sections.x_quarter + offset;
    sloped_system_ = weissinger::horseshoe_system(sloped_control_, lattice_.bound_left, lattice_.bound_right,
                                                  wake_length_spans * wing->span());
}

Weissinger::Solution Weissinger::solve(double alpha_deg, double speed, bool finite_slope) const {
    const weissinger::Sections& s = lattice_.sections;
    Solution out;
    out.alpha_geometric = (alpha_deg + s.twist_deg.array() - s.alpha0_deg.array()) * (std::numbers::pi / 180.0);
    if (finite_slope && !(s.cl_alpha.array() > 0.0).all()) throw InvalidValue(SLOPE_NOT_POSITIVE);
    const weissinger::InfluenceSystem& system = finite_slope ? *sloped_system_ : *lattice_.system;
    const VectorXd rhs = -speed * out.alpha_geometric;
    out.gamma = system.solve(rhs);
    out.residual = system.residual(out.gamma, rhs);
    return out;
}

std::shared_ptr<const WeissingerResult> analyze(const aircraft::AircraftSpec& airframe,
                                                const WeissingerSettings& settings, const PercentProgress& progress,
                                                const CancelTest& cancel) {
    const weissinger::Ticker tick(progress, cancel, STOP_TEXT);
    tick(10, "c/4 線の馬蹄渦と 3c/4 線の選点を配置中…");
    auto wing = std::make_shared<const PiecewiseWing>(
        stations_from_airframe(airframe, settings.zero_lift_deg, settings.lift_curve_slope));
    weissinger::check_inputs(airframe, settings.alpha_deg, settings.speed, settings.rho, settings.zero_lift_deg,
                             settings.lift_curve_slope);
    weissinger::check_lattice_size(METHOD, settings.n_panels, settings.wake_length_spans);

    tick(25, "影響係数を計算中…（" + std::to_string(lattice::even_panel_count(settings.n_panels)) + " パネル）");
    const Weissinger solver(wing, settings.n_panels, settings.spacing, settings.wake_length_spans);

    tick(65, "連立方程式を解いています…");
    const double v = settings.speed;
    const Weissinger::Solution run = solver.solve(settings.alpha_deg, v, settings.finite_slope);
    const VectorXd gamma_1 = solver.solve(settings.alpha_deg + 1.0, v, settings.finite_slope).gamma;

    tick(82, "揚力・誘導抗力・分布をまとめています…");
    const double area = wing->area();
    const double span = wing->span();
    const VectorXd& dy = solver.dy();
    const double cl = 2.0 * run.gamma.dot(dy) / (v * area);
    const double cl_1 = 2.0 * gamma_1.dot(dy) / (v * area);
    const double slope = (cl_1 - cl) / radians(1.0);
    const double cl_zero = cl - slope * radians(settings.alpha_deg);

    const VectorXd& edges = solver.y_edges();
    const lattice::TrefftzDrag trefftz =
        lattice::trefftz_from_wake(edges, VectorXd::Zero(edges.size()), run.gamma, settings.rho, v);
    const double q = 0.5 * settings.rho * v * v;
    const double cdi = trefftz.drag / (q * area);

    auto r = std::make_shared<WeissingerResult>();
    r->alpha_deg = settings.alpha_deg;
    r->speed = v;
    r->rho = settings.rho;
    r->cl = cl;
    r->cdi = cdi;
    r->cl_alpha = slope;
    r->cl_zero = cl_zero;
    r->alpha_zero_deg = std::abs(slope) > 1e-9 ? -degrees(cl_zero / slope) : NaN;
    r->aspect_ratio = wing->aspect_ratio();
    r->span_efficiency = cdi > 1e-12 ? cl * cl / (std::numbers::pi * r->aspect_ratio * cdi) : NaN;
    r->lift = q * area * cl;
    r->induced_drag = trefftz.drag;
    r->center_of_pressure = weissinger::right_half_centre(solver.y_mid(), run.gamma.cwiseProduct(dy), 0.5 * span);
    r->area = area;
    r->span = span;
    r->mac = wing->mean_aerodynamic_chord();
    r->panels = solver.n_panels();
    r->condition_number =
        settings.finite_slope ? solver.sloped_system().condition_number() : solver.condition_number();
    r->residual_norm = run.residual;
    r->y = solver.y_mid();
    r->chord = solver.chord();
    r->gamma = run.gamma;
    r->cl_strip = 2.0 * run.gamma.array() / (v * solver.chord().array());
    r->ccl = r->cl_strip.cwiseProduct(r->chord);
    r->alpha_induced_deg = -weissinger::lifting_line_induced_angles(edges, run.gamma, v) * (180.0 / std::numbers::pi);
    r->alpha_effective_deg = run.alpha_geometric * (180.0 / std::numbers::pi) - r->alpha_induced_deg;
    r->x_quarter = solver.quarter().col(0);
    r->x_control = (settings.finite_slope ? solver.sloped_control() : solver.control()).col(0);
    r->wing = std::move(wing);
    return r;
}

}  // namespace halvane::wing::weissinger_lifting_line
