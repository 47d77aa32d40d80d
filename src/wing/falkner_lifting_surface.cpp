#include "wing/falkner_lifting_surface.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/field_range.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "wing/span_loading.h"

namespace halvane::wing {

using Eigen::Vector3d;
using Eigen::VectorXd;

namespace {

constexpr int LOAD_LINES = 4;

// A horseshoe: its bound polyline (two points, or three when it is bent at
// the root) and the two trailing legs from its ends.
struct Horseshoe {
    std::vector<Vector3d> bound;
    double wake_length = 0.0;

    const Vector3d& left() const { return bound.front(); }
    const Vector3d& right() const { return bound.back(); }
};

Vector3d trailing_velocity(const Vector3d& p, const Horseshoe& h, double core) {
    const Vector3d downstream(h.wake_length, 0.0, 0.0);
    return segment_velocity(p, h.right(), h.right() + downstream, core) +
           segment_velocity(p, h.left() + downstream, h.left(), core);
}

Vector3d horseshoe_velocity(const Vector3d& p, const Horseshoe& h, double core) {
    Vector3d v = trailing_velocity(p, h, core);
    for (size_t k = 1; k < h.bound.size(); ++k) v += segment_velocity(p, h.bound[k - 1], h.bound[k], core);
    return v;
}

// Points on the wing plane at a chord fraction of station y: the quarter-chord
// line swept by sweep_deg from the root, the leading edge a quarter chord
// ahead of it, shifted so that the root's leading edge is at x = 0.
class ChordPoints {
public:
    explicit ChordPoints(const aircraft::AircraftSpec& airframe)
        : airframe_(airframe),
          half_span_(std::max(airframe.span_m / 2.0, 1e-9)),
          chord_floor_(2e-7 * half_span_),
          tan_sweep_(std::tan(radians(airframe.sweep_deg))),
          root_chord_(chord(0.0)) {}

    // At least a ten-millionth of the span (1 µm on a 10 m wing): a floor in
    // metres would widen the pointed tip of a wing of a few millimetres.
    double chord(double y) const {
        return std::max(airframe_.chord_at(std::min(std::abs(y) / half_span_, 1.0)), chord_floor_);
    }

    Vector3d at(double y, double fraction) const {
        const double c = chord(y);
        const double leading_edge = std::abs(y) * tan_sweep_ + 0.25 * (root_chord_ - c);
        return {leading_edge + fraction * c, y, 0.0};
    }

private:
    const aircraft::AircraftSpec& airframe_;
    double half_span_;
    double chord_floor_;
    double tan_sweep_;
    double root_chord_;
};

// Stations of a bound polyline across a strip from `left` to `right`: the
// edges, the centre and, in a strip that straddles it, the root, with
// BOUND_SEGMENTS straight segments between neighbours (a segment of no length, where
// the centre is the root, induces nothing).
constexpr int BOUND_SEGMENTS = 4;
std::vector<double> bound_stations(double left, double right, double centre) {
    std::vector<double> knots{left, centre, right};
    if (left < 0.0 && right > 0.0) knots.push_back(0.0);
    std::sort(knots.begin(), knots.end());
    std::vector<double> out{left};
    for (size_t k = 1; k < knots.size(); ++k) {
        for (int j = 1; j <= BOUND_SEGMENTS; ++j)
            out.push_back(knots[k - 1] + (knots[k] - knots[k - 1]) * j / BOUND_SEGMENTS);
    }
    return out;
}

}  // namespace

std::string falkner_core_note(double core_effect, FalknerCoreNoteFor reader) {
    if (!(std::abs(core_effect) > 0.005)) return "";
    return "※ 渦芯半径を 1/10 にすると CL が " + format_real(100.0 * core_effect, 1, 'f', true) +
           (reader == FalknerCoreNoteFor::FalknerTab
                ? " % 変わります。渦芯半径を小さくしてください。"
                : " % 変わります。この比較は既定の渦芯半径で計算します。"
                  "渦芯半径を小さくした計算は「揚力線理論」の Falkner タブでできます。");
}

Vector3d segment_velocity(const Vector3d& point, const Vector3d& start, const Vector3d& end, double core_radius) {
    const Vector3d r1 = point - start;
    const Vector3d r2 = point - end;
    const Vector3d r0 = end - start;
    const Vector3d cross = r1.cross(r2);
    const double length_sq = r0.squaredNorm();
    const double denominator = cross.squaredNorm() + core_radius * core_radius * length_sq;
    const double n1 = r1.norm();
    const double n2 = r2.norm();
    // Relative to the segment and the distances, so that a wing of a few
    // millimetres keeps the wash of its own vortices: on the segment's line
    // without a core, or at an end, nothing is induced.
    const double near = 1e-10 * std::sqrt(length_sq);
    if (!(denominator > 1e-20 * length_sq * n1 * n2) || n1 < near || n2 < near) return Vector3d::Zero();
    const double k = r0.dot(r1 / n1 - r2 / n2);
    return cross * (k / (4.0 * std::numbers::pi * denominator));
}

FalknerStrips falkner_strips(int layout, int strips) {
    FalknerStrips out;
    if (layout == 3) {
        // An even count: an odd one centres a strip on the root, where the
        // swept bound vortices kink, and converges to its lift only as 1/n.
        const int n = std::max(strips + (strips & 1), 4);
        out.centres.resize(n);
        out.edges.resize(n + 1);
        for (int k = 0; k <= n; ++k) out.edges[k] = -std::cos(std::numbers::pi * k / n);
        for (int k = 0; k < n; ++k) out.centres[k] = -std::cos(std::numbers::pi * (k + 0.5) / n);
        out.edges[0] = -1.0;
        out.edges[n] = 1.0;
        return out;
    }
    std::vector<double> centres;
    if (layout != 1) centres.push_back(-0.9625);
    for (int k = 0; k <= 18; ++k) centres.push_back(-0.9 + 0.1 * k);
    if (layout != 1) centres.push_back(0.9625);
    out.centres = Eigen::Map<const VectorXd>(centres.data(), static_cast<Eigen::Index>(centres.size()));
    const Eigen::Index n = out.centres.size();
    out.edges.resize(n + 1);
    out.edges[0] = -1.0;
    for (Eigen::Index i = 1; i < n; ++i) out.edges[i] = 0.5 * (out.centres[i - 1] + out.centres[i]);
    out.edges[n] = 1.0;
    return out;
}

FalknerResult analyze_falkner(const aircraft::AircraftSpec& airframe, const FalknerSettings& settings) {
    const FlightCondition f = flight_condition(airframe, settings.speed_mps, settings.rho);
    if (!std::isfinite(settings.alpha_deg) || !std::isfinite(settings.zero_lift_deg) ||
        !std::isfinite(airframe.twist_deg)) {
        throw InvalidValue(FALKNER_ANGLES_NOT_FINITE);
    }
    // At 90° the chord-fraction lines run streamwise: no wing is left.
    if (!(std::abs(airframe.sweep_deg) < 90.0)) throw InvalidValue(FALKNER_SWEEP_NOT_BELOW_90);
    const double span = f.span, area = f.area, b = f.semispan, V = f.speed, rho = f.rho;
    const int layout = settings.layout == 1 || settings.layout == 3 ? settings.layout : 2;

    const FalknerStrips layout_strips = falkner_strips(layout, settings.strips);
    const VectorXd& centres = layout_strips.centres;
    const VectorXd& edges = layout_strips.edges;
    const VectorXd y_centres = centres * b;
    const VectorXd y_edges = edges * b;
    const Eigen::Index strips = centres.size();
    const Eigen::Index n = strips * LOAD_LINES;
    const double wake_spans = std::max(settings.wake_spans, 5.0);
    const double wake = wake_spans * span;
    const double core = std::max(settings.core_radius_ratio, 1e-6) * span;

    const ChordPoints chord_points(airframe);
    std::vector<Horseshoe> horseshoes(static_cast<size_t>(n));
    std::vector<Vector3d> controls(static_cast<size_t>(n));
    VectorXd alpha_rad(n), panel_y(n), panel_xc(n), panel_width(n);
    for (Eigen::Index s = 0; s < strips; ++s) {
        const double twist = airframe.twist_deg * std::abs(centres[s]);
        const double left = y_edges[s];
        const double right = y_edges[s + 1];
        for (int k = 0; k < LOAD_LINES; ++k) {
            const Eigen::Index p = s * LOAD_LINES + k;
            const double fraction = CHORDWISE_VORTEX_FRACTIONS[static_cast<size_t>(k)];
            Horseshoe& h = horseshoes[static_cast<size_t>(p)];
            h.wake_length = wake;
            for (double y : bound_stations(left, right, y_centres[s])) h.bound.push_back(chord_points.at(y, fraction));
            controls[static_cast<size_t>(p)] =
                chord_points.at(y_centres[s], CHORDWISE_CONTROL_FRACTIONS[static_cast<size_t>(k)]);
            alpha_rad[p] = radians(settings.alpha_deg - settings.zero_lift_deg + twist);
            panel_y[p] = y_centres[s];
            panel_xc[p] = fraction;
            panel_width[p] = right - left;
        }
    }

    // The Trefftz plane stands behind every bound vortex and ahead of the end
    // of every trailing leg, midway: a wing swept farther aft than half the
    // wake would otherwise have the plane cut through it.
    double x_front = std::numeric_limits<double>::infinity();
    double x_back = -x_front;
    for (const Horseshoe& h : horseshoes) {
        for (const Vector3d& point : h.bound) {
            x_front = std::min(x_front, point.x());
            x_back = std::max(x_back, point.x());
        }
    }
    if (!(x_front + wake > x_back)) {
        // The length as typed: wake / span gave 6.300000000000001 for 6.3 spans of 12.3 m.
        throw InvalidValue(value_refusal("Falkner解析の 後流長", wake_spans,
                                         "主翼の前後の長さ " + format_real((x_back - x_front) / span, 3) +
                                             " 翼幅 より長くしてください"));
    }
    const double trefftz_x = 0.5 * (x_front + wake + x_back);

    const auto influence_with = [&](double radius) {
        Eigen::MatrixXd m(n, n);
        for (Eigen::Index i = 0; i < n; ++i) {
            for (Eigen::Index j = 0; j < n; ++j) {
                m(i, j) =
                    horseshoe_velocity(controls[static_cast<size_t>(i)], horseshoes[static_cast<size_t>(j)], radius).z();
            }
        }
        return m;
    };
    const VectorXd rhs = -V * alpha_rad.array().sin().matrix();
    const auto solve = [&](const Eigen::MatrixXd& m) -> VectorXd {
        try {
            Eigen::MatrixXd factors = m;
            return lu_solve(factors, rhs);
        } catch (const SingularSystem&) {
            return least_squares(m, rhs, 1e-10).x.col(0);
        }
    };
    const Eigen::MatrixXd influence = influence_with(core);

    FalknerResult r;
    r.condition_number = condition_number(influence);
    const VectorXd gamma = solve(influence);
    r.residual = (influence * gamma - rhs).norm() / std::max(rhs.norm(), 1e-12);
    // The same wing with a tenth of the core: how far the core itself moves
    // the lift (a core near the chord smooths the wash on the control points
    // next to each vortex).
    const VectorXd fine_gamma = solve(influence_with(0.1 * core));
    const double lift_of = gamma.cwiseProduct(panel_width).sum();
    const double fine_lift = fine_gamma.cwiseProduct(panel_width).sum();
    r.core_effect = std::abs(lift_of) > 1e-12 * gamma.cwiseAbs().dot(panel_width)
                        ? fine_lift / lift_of - 1.0
                        : std::numeric_limits<double>::quiet_NaN();

    r.y = y_centres;
    r.eta = centres;
    r.chord.resize(strips);
    r.circulation.resize(strips);
    for (Eigen::Index s = 0; s < strips; ++s) {
        r.circulation[s] = gamma.segment(s * LOAD_LINES, LOAD_LINES).sum();
        r.chord[s] = chord_points.chord(y_centres[s]);
    }
    r.lift_per_length = rho * V * r.circulation;
    r.local_cl = (2.0 * r.circulation.array() / (V * r.chord.array())).matrix();

    // Downwash on the Trefftz plane, half of it at the wing.
    r.induced_angle_deg.resize(strips);
    VectorXd induced_rad(strips);
    for (Eigen::Index s = 0; s < strips; ++s) {
        const Vector3d point(trefftz_x, y_centres[s], 0.0);
        double w = 0.0;
        for (Eigen::Index j = 0; j < n; ++j) {
            w += gamma[j] * trailing_velocity(point, horseshoes[static_cast<size_t>(j)], core).z();
        }
        induced_rad[s] = std::atan2(-0.5 * w, V);
        r.induced_angle_deg[s] = degrees(induced_rad[s]);
    }
    r.induced_drag_per_length = r.lift_per_length.cwiseProduct(induced_rad);

    const VectorXd widths = y_edges.tail(strips) - y_edges.head(strips);
    r.panel_y = panel_y;
    r.panel_x_over_c = panel_xc;
    r.panel_gamma = gamma;
    r.panel_lift_n = rho * V * gamma.cwiseProduct(panel_width);
    r.lift_n = r.lift_per_length.dot(widths);
    r.induced_drag_n = r.induced_drag_per_length.dot(widths);
    r.cl = r.lift_n / (f.q * area);
    r.cdi = r.induced_drag_n / (f.q * area);
    r.lift_to_induced_drag = r.cdi > 1e-12 ? r.cl / r.cdi : std::numeric_limits<double>::infinity();
    r.span_efficiency = r.cdi > 1e-12 ? r.cl * r.cl / (std::numbers::pi * f.aspect_ratio() * r.cdi)
                                      : std::numeric_limits<double>::quiet_NaN();

    r.chordwise_lift_n = VectorXd::Zero(LOAD_LINES);
    // Signed loads: the centre of a wing lifting downwards is where it is
    // lifting upwards, and a tip that pulls down moves it as it should.
    double total = 0.0, magnitude = 0.0, moment = 0.0;
    for (Eigen::Index p = 0; p < n; ++p) {
        r.chordwise_lift_n[p % LOAD_LINES] += r.panel_lift_n[p];
        total += r.panel_lift_n[p];
        magnitude += std::abs(r.panel_lift_n[p]);
        moment += r.panel_lift_n[p] * panel_xc[p];
    }
    r.center_of_pressure_x_over_c = magnitude > 0.0 && std::abs(total) > 1e-9 * magnitude
                                        ? moment / total
                                        : std::numeric_limits<double>::quiet_NaN();
    r.area_m2 = area;
    r.aspect_ratio = f.aspect_ratio();
    r.layout = layout;
    r.vortex_count = static_cast<int>(n);
    return r;
}

}  // namespace halvane::wing
