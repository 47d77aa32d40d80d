#include "wing/weissinger_wing.h"

#include <limits>

#include "aircraft/section_zero_lift.h"
#include "common/dense_solver.h"
#include "common/field_range.h"
#include "common/number_text.h"
#include "wing/span_loading.h"

namespace halvane::wing::weissinger {

using Eigen::VectorXd;

std::vector<AirframeBreak> airframe_breaks(const aircraft::AircraftSpec& airframe,
                                           std::optional<double> zero_lift_deg, double lift_curve_slope) {
    const std::vector<aircraft::PlanformStation> rows = airframe.planform_stations();
    const double half = 0.5 * airframe.span_m;
    const double tan_sweep = std::tan(radians(airframe.sweep_deg));
    const double root_quarter = 0.25 * rows.front().chord_m;
    const double alpha0 = zero_lift_deg.has_value() ? *zero_lift_deg : aircraft::sections_zero_lift_deg(airframe);
    std::vector<AirframeBreak> out;
    out.reserve(rows.size());
    for (const aircraft::PlanformStation& row : rows) {
        AirframeBreak b;
        b.y = half * row.s;
        b.chord = row.chord_m;
        b.x_quarter = b.y * tan_sweep + root_quarter;
        b.x_le = b.x_quarter - 0.25 * b.chord;
        b.twist_deg = airframe.twist_deg * row.s;
        b.alpha0_deg = alpha0;
        b.cl_alpha = lift_curve_slope;
        out.push_back(b);
    }
    return out;
}

void check_inputs(const aircraft::AircraftSpec& airframe, double alpha_deg, double speed, double rho,
                  std::optional<double> zero_lift_deg, double lift_curve_slope) {
    flight_condition(airframe, speed, rho);
    const double alpha0 = zero_lift_deg.has_value() ? *zero_lift_deg : aircraft::sections_zero_lift_deg(airframe);
    require_finite_angles(airframe, {alpha_deg, alpha0, lift_curve_slope, airframe.sweep_deg});
    if (!(std::abs(airframe.sweep_deg) < 90.0)) throw InvalidValue(SWEEP_NOT_BELOW_90);
}

void check_lattice_size(std::string_view method, int panels, double wake_length_spans) {
    if (panels > MAX_PANELS) {
        throw InvalidValue(value_refusal(std::string(method) + " 馬蹄渦", panels,
                                         "0 以上 " + std::to_string(MAX_PANELS) + " 以下にしてください"));
    }
    if (!(wake_length_spans > 0.0 && wake_length_spans <= MAX_WAKE_SPANS)) {
        throw InvalidValue(value_refusal(std::string(method) + " 後流長", wake_length_spans,
                                         "0 より大きく 1000000 以下にしてください"));
    }
}

void check_panel_widths(std::string_view method, const VectorXd& edges) {
    const Eigen::Index n = edges.size() - 1;
    const double narrowest = (edges.tail(n) - edges.head(n)).minCoeff();
    const double least = 2.0 * lattice::SEGMENT_CORE * (edges[n] - edges[0]);
    if (!(narrowest >= least)) {
        // Both widths are computed (from the breaks and the span): six figures, not the
        // round-off of a difference ("5.000000014021566e-08").
        throw InvalidValue(value_refusal(std::string(method) + " 馬蹄渦 翼幅方向の幅 [m]", format_g(narrowest, 6),
                                         format_g(least, 6) + " 以上にしてください"));
    }
}

void Ticker::operator()(double value, const std::string& message) const {
    report(value, message);
    stop_if_asked();
}

void Ticker::stop_if_asked() const {
    if (cancel_ && cancel_()) throw Cancelled(stop_text_);
}

InfluenceSystem::InfluenceSystem(Eigen::MatrixXd matrix) : matrix_(std::move(matrix)) {
    condition_ = halvane::condition_number(matrix_);
    factors_ = matrix_;
    // Small systems, solved many times over in a comparison sweep: one thread.
    lu_ = std::make_unique<DenseLu>(factors_, 1);
}

InfluenceSystem::~InfluenceSystem() = default;

VectorXd InfluenceSystem::solve(const VectorXd& rhs) const {
    VectorXd x = lu_->solve(rhs);
    if (!x.allFinite()) throw SingularSystem(SOLUTION_NOT_FINITE);
    return x;
}

double InfluenceSystem::residual(const VectorXd& x, const VectorXd& rhs) const { return (matrix_ * x - rhs).norm(); }

HorseshoeLattice horseshoe_lattice_from(VectorXd edges, const Sections& at_edges, Sections at_middle, double span,
                                        double wake_length_spans, const BeforeMatrix& before_matrix) {
    HorseshoeLattice h;
    const Eigen::Index n = edges.size() - 1;
    h.middle = 0.5 * (edges.head(n) + edges.tail(n));
    h.width = edges.tail(n) - edges.head(n);
    h.edges = std::move(edges);
    h.sections = std::move(at_middle);
    const Sections& s = h.sections;
    h.bound_left = Points::Zero(n, 3);
    h.bound_right = Points::Zero(n, 3);
    h.control = Points::Zero(n, 3);
    h.quarter = Points::Zero(n, 3);
    for (Eigen::Index j = 0; j < n; ++j) {
        h.bound_left.row(j) << at_edges.x_quarter[j], h.edges[j], 0.0;
        h.bound_right.row(j) << at_edges.x_quarter[j + 1], h.edges[j + 1], 0.0;
        h.control.row(j) << s.x_quarter[j] + 0.5 * s.chord[j], h.middle[j], 0.0;
        h.quarter.row(j) << s.x_quarter[j], h.middle[j], 0.0;
    }
    if (before_matrix) before_matrix(n);
    h.system = horseshoe_system(h.control, h.bound_left, h.bound_right, wake_length_spans * span);
    return h;
}

std::shared_ptr<const InfluenceSystem> horseshoe_system(const Points& control, const Points& bound_left,
                                                        const Points& bound_right, double wake_length) {
    const Eigen::Vector3d far(wake_length, 0.0, 0.0);
    std::vector<lattice::VortexElement> horseshoes;
    horseshoes.reserve(static_cast<size_t>(bound_left.rows()));
    for (Eigen::Index j = 0; j < bound_left.rows(); ++j) {
        const Eigen::Vector3d left = bound_left.row(j).transpose();
        const Eigen::Vector3d right = bound_right.row(j).transpose();
        horseshoes.push_back({{left + far, left}, {left, right}, {right, right + far}});
    }
    // The cores as a fraction of the span the bound vortices cover.
    const double span = bound_left.rows() == 0
                            ? 0.0
                            : std::max(bound_left.col(1).maxCoeff(), bound_right.col(1).maxCoeff()) -
                                  std::min(bound_left.col(1).minCoeff(), bound_right.col(1).minCoeff());
    const double core = lattice::SEGMENT_CORE * span;
    return std::make_shared<const InfluenceSystem>(lattice::segment_velocities(control, horseshoes, core).z);
}

VectorXd lifting_line_induced_angles(const VectorXd& edges, const VectorXd& gamma, double speed) {
    const Eigen::Index n = gamma.size();
    VectorXd shed(n + 1);
    for (Eigen::Index j = 0; j <= n; ++j) shed[j] = (j < n ? -gamma[j] : 0.0) + (j > 0 ? gamma[j - 1] : 0.0);
    VectorXd out(n);
    for (Eigen::Index k = 0; k < n; ++k) {
        const double centre = 0.5 * (edges[k] + edges[k + 1]);
        double w = 0.0;
        for (Eigen::Index j = 0; j <= n; ++j) w += shed[j] / (centre - edges[j]);
        out[k] = 0.5 * w / (2.0 * std::numbers::pi) / std::max(speed, 1e-12);
    }
    return out;
}

double right_half_centre(const VectorXd& y, const VectorXd& weight, double semispan) {
    double total = 0.0, moment = 0.0;
    for (Eigen::Index i = 0; i < y.size(); ++i) {
        if (y[i] > 0.0) {
            total += weight[i];
            moment += weight[i] * y[i];
        } else if (y[i] == 0.0) {
            total += 0.5 * weight[i];
        }
    }
    if (!(std::abs(total) > 1e-12)) return std::numeric_limits<double>::quiet_NaN();
    return moment / total / std::max(semispan, 1e-9);
}

}  // namespace halvane::wing::weissinger
