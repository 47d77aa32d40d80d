#include "panel/tr797_nonplanar.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "aircraft/dihedral_range.h"
#include "common/dense_solver.h"
#include "common/csv.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::tr797 {

namespace {

constexpr double PI = std::numbers::pi;
constexpr double EPSILON = 1e-14;

// The velocity normal to the receiving panel (slope phi_r) at offset
// (dy, dz) from the centre of a vortex pair of half length h whose segment
// has the slope psi: ((X−h)/D₋ − (X+h)/D₊)·cos θ + (Z/D₋ − Z/D₊)·sin θ, in
// the segment's frame, θ = phi_r − psi; squared distances floored at ε.
double pair_term(double dy, double dz, double psi, double h, double phi_r) {
    const double c = std::cos(psi);
    const double s = std::sin(psi);
    const double x = dy * c + dz * s;
    const double zz = -dy * s + dz * c;
    const double dm = std::max((x - h) * (x - h) + zz * zz, EPSILON);
    const double dp = std::max((x + h) * (x + h) + zz * zz, EPSILON);
    const double theta = phi_r - psi;
    return ((x - h) / dm - (x + h) / dp) * std::cos(theta) + (zz / dm - zz / dp) * std::sin(theta);
}

// The deflection at the wing tip y = tip: no load lies beyond the outermost
// station, so the beam runs straight from it at its slope.
double tip_deflection(const BeamResponse& beam, const VectorXd& y, double tip) {
    const Eigen::Index last = y.size() - 1;
    return beam.deflection[last] + beam.slope[last] * (tip - y[last]);
}

void require_finite(double value) {
    if (!std::isfinite(value)) throw InvalidValue("TR-797の設定値に有限の数でない値があります");
}

}  // namespace

VectorXd wing_height(const aircraft::AircraftSpec& airframe, const VectorXd& y_edges, double tip_deflection_m) {
    const double half_span = std::max(0.5 * airframe.span_m, 1e-9);
    const double break_y = half_span * std::min(std::max(airframe.dihedral_break, 0.0), 1.0);
    const double inner = std::tan(airframe.dihedral_deg * PI / 180.0);
    const double outer = std::tan(airframe.dihedral_outer_deg * PI / 180.0);
    VectorXd z(y_edges.size());
    for (Eigen::Index k = 0; k < y_edges.size(); ++k) {
        const double y = y_edges[k];
        const double geometric = inner * std::min(y, break_y) + outer * std::max(y - break_y, 0.0);
        const double ratio = y / half_span;
        z[k] = geometric + tip_deflection_m * ratio * ratio;
    }
    return z;
}

DihedralLine::DihedralLine(const aircraft::AircraftSpec& airframe, double half_span)
    : half_span_(half_span), break_y_(half_span * std::min(std::max(airframe.dihedral_break, 0.0), 1.0)) {
    inner_ = break_y_ / std::cos(airframe.dihedral_deg * PI / 180.0);
    const double outer = (half_span_ - break_y_) / std::cos(airframe.dihedral_outer_deg * PI / 180.0);
    length_ = inner_ + outer;
}

double DihedralLine::y_at(double fraction) const {
    if (!(length_ > 0.0)) return fraction * half_span_;
    const double t = std::min(std::max(fraction, 0.0), 1.0) * length_;
    if (fraction >= 1.0) return half_span_;
    if (t <= inner_) return inner_ > 0.0 ? break_y_ * t / inner_ : 0.0;
    return break_y_ + (half_span_ - break_y_) * (t - inner_) / (length_ - inner_);
}

MatrixXd nonplanar_influence_matrix(const VectorXd& y, const VectorXd& z, const VectorXd& phi, const VectorXd& half_lengths,
                           double ground_height_m, const ProgressFn& progress, int progress_start, int progress_span,
                           const CancelFn& is_cancelled) {
    const Eigen::Index n = y.size();
    MatrixXd matrix = MatrixXd::Zero(n, n);
    const double ground = std::max(ground_height_m, 0.0);
    for (Eigen::Index r = 0; r < n; ++r) {
        if (is_cancelled && is_cancelled()) throw Cancelled(STOP_TEXT);
        for (Eigen::Index c = 0; c < n; ++c) {
            const double h = half_lengths[c];
            const double dy_minus = y[r] - y[c];
            const double dy_plus = y[r] + y[c];
            const double dz = z[r] - z[c];
            // The panel and its left-wing image (centre (−y_c, z_c), slope −φ_c).
            double value = -(pair_term(dy_minus, dz, phi[c], h, phi[r]) + pair_term(dy_plus, dz, -phi[c], h, phi[r])) /
                           (2.0 * PI);
            if (ground > 0.0) {
                // Ground images at (±y_c, −2H − z_c) with mirrored slopes and
                // the opposite circulation.
                const double image_dz = z[r] + z[c] + 2.0 * ground;
                value += (pair_term(dy_minus, image_dz, -phi[c], h, phi[r]) +
                          pair_term(dy_plus, image_dz, phi[c], h, phi[r])) /
                         (2.0 * PI);
            }
            matrix(r, c) = value;
        }
        if (progress) {
            progress(progress_start +
                     static_cast<int>(static_cast<double>(static_cast<long long>(progress_span) * (r + 1)) /
                                      static_cast<double>(n)));
        }
    }
    return matrix;
}

MatrixXd basis_matrix(const VectorXd& y, double half_span, double node_count,
                       const std::vector<double>& section_positions, const std::optional<DihedralLine>& line) {
    require_finite(node_count);
    if (node_count > 1e6) throw InvalidValue("TR-797の循環設計節点数が大きすぎます");
    const int even = std::max(static_cast<int>(std::trunc(node_count)), 4);
    VectorXd nodes = linspace(0.0, half_span, even);
    if (line) {
        for (int k = 0; k < even; ++k) nodes[k] = line->y_at(static_cast<double>(k) / (even - 1));
    }
    if (!section_positions.empty()) {
        std::vector<double> all(nodes.data(), nodes.data() + nodes.size());
        for (double s : section_positions) {
            require_finite(s);
            all.push_back(std::min(std::max(s, 0.0), 1.0) * half_span);
        }
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        nodes = Eigen::Map<const VectorXd>(all.data(), static_cast<Eigen::Index>(all.size()));
    }
    const Eigen::Index m = nodes.size();
    MatrixXd basis = MatrixXd::Zero(y.size(), m - 1);
    VectorXd values = VectorXd::Zero(m);
    for (Eigen::Index k = 0; k + 1 < m; ++k) {
        values.setZero();
        values[k] = 1.0;
        basis.col(k) = interp(y, nodes, values);
    }
    return basis;
}

BeamResponse beam_response(const VectorXd& y, const VectorXd& widths, const VectorXd& load_per_length,
                            double ei_nm2) {
    const Eigen::Index n = y.size();
    const VectorXd force = load_per_length.cwiseProduct(widths);
    BeamResponse out{VectorXd::Zero(n), VectorXd::Zero(n), VectorXd::Zero(n), VectorXd::Zero(n)};
    double outboard = 0.0;
    double outboard_moment = 0.0;  // Σ P_j·y_j over the stations outboard
    for (Eigen::Index i = n - 1; i >= 0; --i) {
        outboard += force[i];
        outboard_moment += force[i] * y[i];
        out.shear[i] = outboard;
        out.moment[i] = outboard_moment - y[i] * outboard;
    }
    const double ei = std::max(ei_nm2, 1.0);
    // From the clamped root (y = 0, moment ΣP·y) out to every station.
    double prev_y = 0.0;
    double prev_kappa = outboard_moment / ei;
    double prev_slope = 0.0;
    double prev_deflection = 0.0;
    for (Eigen::Index i = 0; i < n; ++i) {
        const double delta = y[i] - prev_y;
        const double kappa = out.moment[i] / ei;
        out.slope[i] = prev_slope + 0.5 * (prev_kappa + kappa) * delta;
        out.deflection[i] = prev_deflection + 0.5 * (prev_slope + out.slope[i]) * delta;
        prev_y = y[i];
        prev_kappa = kappa;
        prev_slope = out.slope[i];
        prev_deflection = out.deflection[i];
    }
    return out;
}

NonplanarResult optimize_nonplanar(const aircraft::AircraftSpec& airframe, const NonplanarSettings& settings,
                                   const ProgressFn& progress, const CancelFn& is_cancelled) {
    for (double value : {settings.lift_kgf, settings.speed_mps, settings.rho, settings.panels, settings.basis_nodes,
                         settings.ground_height_m, settings.tip_deflection_m, settings.max_tip_deflection_m,
                         settings.ei_nm2, airframe.span_m, airframe.dihedral_deg, airframe.dihedral_outer_deg,
                         airframe.dihedral_break}) {
        require_finite(value);
    }
    if (settings.speed_mps <= 0.0 || settings.rho <= 0.0) {
        throw InvalidValue("TR-797の速度と空気密度は正の値にしてください");
    }
    if (settings.panels > MAX_PANELS) throw InvalidValue("TR-797の半翼パネル数が大きすぎます");
    if (!aircraft::dihedral_in_range(airframe.dihedral_deg) || !aircraft::dihedral_in_range(airframe.dihedral_outer_deg))
        throw InvalidValue(std::string("TR-797: ") + aircraft::DIHEDRAL_RANGE_MESSAGE);
    const double rho = settings.rho;
    const double speed = settings.speed_mps;

    // Panel layout of the right half wing, on the wing's own half span: the
    // area and aspect ratio below are the wing's.
    if (!(airframe.span_m > 0.0)) throw InvalidValue("TR-797の翼幅は正の値にしてください");
    const double s = 0.5 * airframe.span_m;
    const int n = std::max(static_cast<int>(std::trunc(settings.panels)), 12);
    const DihedralLine line(airframe, s);
    VectorXd edges(n + 1);
    for (int k = 0; k <= n; ++k) edges[k] = line.y_at(static_cast<double>(k) / n);
    const VectorXd z_edges = wing_height(airframe, edges, settings.tip_deflection_m);
    const double ground = settings.ground_height_m;
    if (ground > 0.0 && (z_edges.array() + ground).minCoeff() <= 0.0) {
        throw InvalidValue("TR-797: 翼が地面に達しています。翼の地上高を大きくしてください");
    }
    VectorXd y(n), z(n), half_lengths(n), widths(n), phi(n), lift_widths(n);
    for (int i = 0; i < n; ++i) {
        const double dy = edges[i + 1] - edges[i];
        const double dz = z_edges[i + 1] - z_edges[i];
        y[i] = 0.5 * (edges[i] + edges[i + 1]);
        z[i] = 0.5 * (z_edges[i] + z_edges[i + 1]);
        half_lengths[i] = 0.5 * std::hypot(dy, dz);
        widths[i] = 2.0 * half_lengths[i];
        phi[i] = std::atan2(dz, dy);
        // A panel's lift is normal to it: the vertical part counts.
        lift_widths[i] = widths[i] * std::cos(phi[i]);
    }
    // Nearer the ground than half a panel, the panel's edge vortices and
    // their images are closer together than the panel centres that sample
    // their downwash, and the drag comes out far too low (56 panels on the
    // default wing, 0.12 m wide: 9 % low at 0.03 m, 53 % at 0.01 m, against
    // the drag converged in panels; under 0.3 % from 0.07 m).
    if (ground > 0.0 && (z_edges.array() + ground).minCoeff() < 0.5 * widths.maxCoeff()) {
        throw InvalidValue(GROUND_WITHIN_HALF_PANEL);
    }

    MatrixXd q = nonplanar_influence_matrix(y, z, phi, half_lengths, ground, progress, 0, 62, is_cancelled);
    // The planform's sections are nodes too, but for those outboard of the
    // last two panels: a node there gives the tip panel a circulation of its
    // own, and the panels' discrete drag runs below that of the loading they
    // stand for (a planar wing with a section at 0.99 of the half span came
    // out at e 1.009 on 56 panels, one at 0.96 at e 1.025 on 20 panels; an
    // elliptic planform's rounded tip has several such sections).
    std::vector<double> sections;
    for (const auto& station : airframe.planform_stations()) {
        require_finite(station.s);
        if (station.s * s <= edges[n - 2]) sections.push_back(station.s);
    }
    // More nodes than half the panels let the loading vary from panel to
    // panel, where the panels' discrete drag runs below that of the loading
    // they stand for (a planar wing of 20 panels came out at e 1.025).
    const double nodes = std::min(std::trunc(settings.basis_nodes), std::floor(0.5 * n));
    const MatrixXd basis = basis_matrix(y, s, nodes, sections, line);
    const Eigen::Index m = basis.cols();

    MatrixXd hessian = rho * basis.transpose() * (widths.asDiagonal() * q + (widths.asDiagonal() * q).transpose()) *
                       basis;
    const bool sign_flipped = hessian.trace() < 0.0;
    if (sign_flipped) {
        hessian = -hessian;
        q = -q;
    }
    const double norm = m > 0 ? svd(hessian, false).s[0] : 0.0;
    hessian += 1e-10 * std::max(norm, 1.0) * MatrixXd::Identity(m, m);

    const double lift_required = settings.lift_kgf * GRAVITY;
    const VectorXd lift_row = 2.0 * rho * speed * (basis.transpose() * lift_widths);

    const auto solve_kkt = [&](const std::vector<VectorXd>& rows, const std::vector<double>& values) {
        const Eigen::Index k = static_cast<Eigen::Index>(rows.size());
        MatrixXd kkt = MatrixXd::Zero(m + k, m + k);
        kkt.topLeftCorner(m, m) = hessian;
        VectorXd rhs = VectorXd::Zero(m + k);
        for (Eigen::Index j = 0; j < k; ++j) {
            kkt.block(0, m + j, m, 1) = rows[j];
            kkt.block(m + j, 0, 1, m) = rows[j].transpose();
            rhs[m + j] = values[j];
        }
        const double condition = condition_number(kkt);
        MatrixXd factors = kkt;
        DenseLu lu(factors, 1);
        VectorXd x = lu.singular() ? VectorXd(least_squares(kkt, rhs, 1e-10).x.col(0)) : lu.solve(rhs);
        return std::pair{x, condition};
    };

    auto [answer, condition] = solve_kkt({lift_row}, {lift_required});
    bool structural_active = false;
    if (settings.structural) {
        VectorXd structural_row(m);
        for (Eigen::Index j = 0; j < m; ++j) {
            const VectorXd load = rho * speed * basis.col(j);
            structural_row[j] = tip_deflection(beam_response(y, widths, load, settings.ei_nm2), y, s);
        }
        const double free_deflection = structural_row.dot(answer.head(m));
        if (free_deflection > settings.max_tip_deflection_m) {
            std::tie(answer, condition) =
                solve_kkt({lift_row, structural_row}, {lift_required, settings.max_tip_deflection_m});
            structural_active = true;
        }
    }
    const VectorXd coefficients = answer.head(m);

    NonplanarResult result;
    result.y = y;
    result.z = z;
    result.circulation = basis * coefficients;
    const VectorXd& gamma = result.circulation;
    const VectorXd v = 0.5 * (q * gamma);
    result.lift_n = 2.0 * rho * speed * gamma.dot(lift_widths);
    result.induced_drag_n = 2.0 * rho * (v.cwiseProduct(gamma)).dot(widths);
    // The drag of a lifting loading is positive on any wing; a form that is
    // not (panels turned near the vertical, far longer than the span) holds
    // no answer.
    if (lift_required != 0.0 && !(result.induced_drag_n > 0.0)) throw InvalidValue(DRAG_NOT_POSITIVE);
    const double dynamic = 0.5 * rho * speed * speed;
    const double area = std::max(airframe.wing_area(), 1e-9);
    result.cl = result.lift_n / (dynamic * area);
    result.cdi = result.induced_drag_n / (dynamic * area);
    result.span_efficiency = result.cl * result.cl / (PI * airframe.aspect_ratio() * std::max(result.cdi, 1e-12));

    if (progress) progress(70);
    MatrixXd q_free = nonplanar_influence_matrix(y, z, phi, half_lengths, 0.0, progress, 70, 25, is_cancelled);
    if (sign_flipped) q_free = -q_free;
    const VectorXd v_free = 0.5 * (q_free * gamma);
    const double free_drag = std::max(2.0 * rho * (v_free.cwiseProduct(gamma)).dot(widths), 0.0);
    result.ground_reduction_percent =
        free_drag > 1e-12 ? 100.0 * (free_drag - result.induced_drag_n) / free_drag : 0.0;

    BeamResponse beam = beam_response(y, widths, rho * speed * gamma, settings.ei_nm2);
    result.tip_deflection_m = tip_deflection(beam, y, s);
    result.shear_force = std::move(beam.shear);
    result.bending_moment = std::move(beam.moment);
    result.bending_angle_deg = beam.slope * (180.0 / PI);
    result.bending = std::move(beam.deflection);

    const double root = 2.0 * result.lift_n / (PI * s * rho * speed);
    result.elliptical.resize(n);
    result.induced_angle_deg.resize(n);
    for (int i = 0; i < n; ++i) {
        const double ratio = y[i] / s;
        result.elliptical[i] = root * std::sqrt(std::max(1.0 - ratio * ratio, 0.0));
        result.induced_angle_deg[i] = std::atan2(-v[i], speed) * 180.0 / PI;
    }
    result.condition_number = condition;
    result.structural_multiplier = structural_active ? answer[m + 1] : 0.0;
    result.lift_multiplier = answer[m];
    if (progress) progress(100);
    return result;
}

std::string nonplanar_csv(const NonplanarResult& result) {
    std::string text = "\xEF\xBB\xBF";
    text += csv_record({"TR-797 非平面翼最適設計 地面効果（鏡像法）対応"});
    const std::pair<const char*, double> values[] = {
        {"揚力[N]", result.lift_n},       {"誘導抗力[N]", result.induced_drag_n},
        {"CL", result.cl},                {"CDi", result.cdi},
        {"スパン効率", result.span_efficiency}, {"地面効果低減[%]", result.ground_reduction_percent}};
    for (const auto& [name, value] : values) text += csv_record({name, format_repr(value)});
    text += "\r\n";
    text += csv_record({"y[m]", "z[m]", "循環[m2/s]", "楕円循環[m2/s]", "誘導角[deg]", "せん断力[N]", "曲げモーメント[Nm]",
                        "たわみ角[deg]", "たわみ[m]"});
    const VectorXd* columns[] = {&result.y,           &result.z,           &result.circulation,
                                 &result.elliptical,  &result.induced_angle_deg, &result.shear_force,
                                 &result.bending_moment, &result.bending_angle_deg, &result.bending};
    for (Eigen::Index i = 0; i < result.y.size(); ++i) {
        std::vector<std::string> row;
        for (const VectorXd* column : columns) row.push_back(format_repr((*column)[i]));
        text += csv_record(row);
    }
    return text;
}

}  // namespace halvane::tr797
