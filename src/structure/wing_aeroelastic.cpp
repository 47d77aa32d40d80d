#include "structure/wing_aeroelastic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "aircraft/aircraft_spec.h"
#include "common/dense_solver.h"
#include "common/eigen_values.h"
#include "common/errors.h"
#include "common/field_range.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "structure/torsional_divergence.h"
#include "structure/wing_structure.h"
#include "wing/lattice_services.h"

namespace halvane::structure {

using Eigen::ArrayXd;
using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

namespace {

ArrayXd to_array(const std::vector<double>& v) {
    return Eigen::Map<const ArrayXd>(v.data(), static_cast<Index>(v.size()));
}

bool all_finite(const ArrayXd& a) { return a.allFinite(); }

}  // namespace

// ---- Inputs -------------------------------------------------------------------

WingDefinition::WingDefinition(std::vector<double> y, std::vector<double> chord, std::vector<double> setting,
                               std::vector<double> dihedral, std::vector<double> EI, std::vector<double> GJ,
                               double h_ac_, double h_spar_, std::optional<std::vector<double>> panel_weight)
    : h_ac(h_ac_), h_spar(h_spar_) {
    const size_t n = y.size();
    if (n < 2 || chord.size() != n || setting.size() != n || dihedral.size() != n || EI.size() != n || GJ.size() != n)
        throw InvalidValue("All half-wing station arrays must have equal length >= 2.");
    y_half = to_array(y);
    chord_half = to_array(chord);
    setting_deg_half = to_array(setting);
    dihedral_deg_half = to_array(dihedral);
    EI_half = to_array(EI);
    GJ_half = to_array(GJ);
    for (const ArrayXd* a : {&y_half, &chord_half, &setting_deg_half, &dihedral_deg_half, &EI_half, &GJ_half})
        if (!all_finite(*a)) throw InvalidValue("Half-wing station values must be finite numbers.");
    // A pointed tip has no chord; a negative one would count as negative area and lift.
    if ((chord_half < 0.0).any()) throw InvalidValue("Chords must not be negative.");
    if ((EI_half <= 0.0).any() || (GJ_half <= 0.0).any())
        throw InvalidValue("Bending and torsional stiffness must be positive.");
    if (std::fabs(y_half[0]) > 1e-12) throw InvalidValue("y_half must run monotonically from root=0 to tip.");
    for (Index i = 1; i < y_half.size(); ++i)
        if (!(y_half[i] - y_half[i - 1] > 0.0)) throw InvalidValue("y_half must run monotonically from root=0 to tip.");
    panel_weight_half = panel_weight ? to_array(*panel_weight) : ArrayXd::Zero(static_cast<Index>(n - 1));
    if (panel_weight_half.size() != static_cast<Index>(n - 1))
        throw InvalidValue("panel_weight_half must have len(y_half)-1 entries.");
    if (!all_finite(panel_weight_half)) throw InvalidValue("Half-wing station values must be finite numbers.");
}

ArrayXd PolarModel::lift_slope(const ArrayXd& alpha_deg, const ArrayXd& Re) const {
    constexpr double h = 1e-4;
    return (coefficients(alpha_deg + h, Re).cl - coefficients(alpha_deg - h, Re).cl) / (2.0 * h);
}

SectionCoefficients LinearPolar::coefficients(const ArrayXd& alpha_deg, const ArrayXd&) const {
    const ArrayXd cl = (cl_alpha_per_deg * (alpha_deg - alpha_l0_deg)).max(cl_min).min(cl_max);
    return {cl, cd0 + k * cl.square(), ArrayXd::Constant(alpha_deg.size(), cm_ac)};
}

ArrayXd LinearPolar::lift_slope(const ArrayXd& alpha_deg, const ArrayXd&) const {
    const ArrayXd cl_lin = cl_alpha_per_deg * (alpha_deg - alpha_l0_deg);
    return ((cl_lin > cl_min) && (cl_lin < cl_max)).select(ArrayXd::Constant(alpha_deg.size(), cl_alpha_per_deg), 0.0);
}

TabulatedPolar::TabulatedPolar(std::vector<double> alpha, std::vector<double> cl_, std::vector<double> cd_,
                               std::vector<double> cm_)
    : alpha_deg(std::move(alpha)), cl(std::move(cl_)), cd(std::move(cd_)), cm(std::move(cm_)) {
    const size_t n = alpha_deg.size();
    if (n < 2 || cl.size() != n || cd.size() != n || cm.size() != n)
        throw InvalidValue("A tabulated polar needs at least two rows of equal length.");
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(alpha_deg[i]) || !std::isfinite(cl[i]) || !std::isfinite(cd[i]) || !std::isfinite(cm[i]))
            throw InvalidValue("A tabulated polar must hold finite numbers.");
        if (i > 0 && !(alpha_deg[i] > alpha_deg[i - 1]))
            throw InvalidValue("The angles of a tabulated polar must increase.");
    }
}

SectionCoefficients TabulatedPolar::coefficients(const ArrayXd& a, const ArrayXd&) const {
    // Linear in angle between rows, the end rows held, NaN for NaN.
    return {interp(a.matrix(), eigen_view(alpha_deg), eigen_view(cl)).array(),
            interp(a.matrix(), eigen_view(alpha_deg), eigen_view(cd)).array(),
            interp(a.matrix(), eigen_view(alpha_deg), eigen_view(cm)).array()};
}

WingDefinition example_wing() {
    std::vector<double> y, chord, setting, dih, EI, GJ;
    for (int i = 0; i <= 20; ++i) {
        y.push_back(0.25 * i);
        chord.push_back(1.0 - 0.0275 * i);
        setting.push_back(2.0 - 0.15 * i);
        dih.push_back(3.0);
        EI.push_back(200000.0 - 7500.0 * i);
        GJ.push_back(70000.0 - 2750.0 * i);
    }
    return WingDefinition(y, chord, setting, dih, EI, GJ, 0.25, 0.3, std::vector<double>(20, 8.0));
}

// ---- Geometry -------------------------------------------------------------------

FullStationData full_station_data(const WingDefinition& w) {
    const Index n = w.y_half.size(), nst = 2 * n - 1, root = n - 1;
    const auto mirrored = [&](const ArrayXd& h, bool sign) {
        ArrayXd out(nst);
        for (Index j = 0; j < nst; ++j) {
            const Index k = j >= root ? j - root : root - j;
            out[j] = (sign && j < root) ? -h[k] : h[k];
        }
        return out;
    };
    FullStationData d;
    d.y = mirrored(w.y_half, true);
    d.chord = mirrored(w.chord_half, false);
    d.setting = mirrored(w.setting_deg_half, false);
    d.dih = mirrored(w.dihedral_deg_half, true);
    d.EI = mirrored(w.EI_half, false);
    d.GJ = mirrored(w.GJ_half, false);
    d.weight.resize(nst - 1);
    for (Index k = 0; k < nst - 1; ++k) d.weight[k] = k < root ? w.panel_weight_half[root - 1 - k] : w.panel_weight_half[k - root];
    return d;
}

DeflectedGeometry geometry_from_angles(const ArrayXd& y_ref, const ArrayXd& chord, const ArrayXd& setting0,
                                        const ArrayXd& dih0, const ArrayXd& bend_deg, const ArrayXd& twist_deg) {
    const Index nst = y_ref.size(), root = nst / 2, npan = nst - 1;
    DeflectedGeometry g;
    g.setting_panel.resize(npan);
    g.dih_panel.resize(npan);
    ArrayXd ds(npan);
    for (Index k = 0; k < npan; ++k) {
        g.setting_panel[k] = 0.5 * (setting0[k] + setting0[k + 1]) + 0.5 * (twist_deg[k] + twist_deg[k + 1]);
        const double base = k == root - 1 ? 0.5 * (dih0[root - 1] - dih0[root]) : 0.5 * (dih0[k] + dih0[k + 1]);
        const double b = 0.5 * (bend_deg[k] + bend_deg[k + 1]);
        g.dih_panel[k] = k < root ? base - b : base + b;
        ds[k] = std::fabs(y_ref[k + 1] - y_ref[k]);
    }
    g.y = ArrayXd::Zero(nst);
    g.z = ArrayXd::Zero(nst);
    for (Index k = root; k < npan; ++k) {
        const double phi = g.dih_panel[k] * RAD;
        g.y[k + 1] = g.y[k] + ds[k] * std::cos(phi);
        g.z[k + 1] = g.z[k] + ds[k] * std::sin(phi);
    }
    for (Index k = root - 1; k >= 0; --k) {
        const double phi = g.dih_panel[k] * RAD;
        g.y[k] = g.y[k + 1] - ds[k] * std::cos(phi);
        g.z[k] = g.z[k + 1] - ds[k] * std::sin(phi);
    }
    g.ycp = 0.5 * (g.y.head(npan) + g.y.tail(npan));
    g.zcp = 0.5 * (g.z.head(npan) + g.z.tail(npan));
    g.ccp = 0.5 * (chord.head(npan) + chord.tail(npan));
    g.panel_ds = ((g.y.tail(npan) - g.y.head(npan)).square() + (g.z.tail(npan) - g.z.head(npan)).square()).sqrt();
    return g;
}

MatrixXd q_matrix(const ArrayXd& ycp, const ArrayXd& zcp, const ArrayXd& panel_ds, const ArrayXd& dih_deg,
                   double ground_height) {
    const Index N = ycp.size();
    constexpr double eps = 1e-12;
    const ArrayXd cos_g = (dih_deg * RAD).cos(), sin_g = (dih_deg * RAD).sin();
    MatrixXd Q(N, N);
    for (Index i = 0; i < N; ++i) {
        for (Index j = 0; j < N; ++j) {
            const double ds = 0.5 * panel_ds[j];
            // Angle differences and sums from the per-panel sines and cosines.
            const double cos_diff = cos_g[i] * cos_g[j] + sin_g[i] * sin_g[j];
            const double sin_diff = sin_g[i] * cos_g[j] - cos_g[i] * sin_g[j];
            const double cos_sum = cos_g[i] * cos_g[j] - sin_g[i] * sin_g[j];
            const double sin_sum = sin_g[i] * cos_g[j] + cos_g[i] * sin_g[j];
            const double dy = ycp[i] - ycp[j], dz = zcp[i] - zcp[j];
            const double yp = dy * cos_g[j] + dz * sin_g[j];
            const double zp = -dy * sin_g[j] + dz * cos_g[j];
            const double Rp2 = (yp - ds) * (yp - ds) + zp * zp + eps;
            const double Rm2 = (yp + ds) * (yp + ds) + zp * zp + eps;
            double q = (-(yp - ds) / Rp2 + (yp + ds) / Rm2) * cos_diff;
            q += (-zp / Rp2 + zp / Rm2) * sin_diff;
            // Ground image: mirrored midpoint, inclination −γj, opposite sense.
            const double dzm = zcp[i] + zcp[j] + 2.0 * ground_height;
            const double ymp = dy * cos_g[j] - dzm * sin_g[j];
            const double zmp = dy * sin_g[j] + dzm * cos_g[j];
            const double Rp2m = (ymp - ds) * (ymp - ds) + zmp * zmp + eps;
            const double Rm2m = (ymp + ds) * (ymp + ds) + zmp * zmp + eps;
            q += ((ymp - ds) / Rp2m - (ymp + ds) / Rm2m) * cos_sum;
            q += (zmp / Rp2m - zmp / Rm2m) * sin_sum;
            Q(i, j) = q;
        }
    }
    return Q;
}

// ---- Beam ---------------------------------------------------------------------------

namespace {

struct StationSums {
    double shear = 0.0, M = 0.0, torque = 0.0;
};

// The unit vector of panel p's axis (stations p to p + 1), towards
// increasing y, in (y, z).
std::pair<double, double> panel_axis(Index p, const ArrayXd& y, const ArrayXd& z) {
    const double dy = y[p + 1] - y[p], dz = z[p + 1] - z[p], length = std::hypot(dy, dz);
    return {dy / length, dz / length};
}

// The loads of panels [first, last) about station s, on the half that runs
// outward towards +y (outward = +1) or −y (−1). The torque is the
// moment of the panels' pitching moments (each about its own panel's axis)
// and chordwise forces along the axis of the panel outboard of s, nose-up
// positive on both halves: a chordwise force on a straight beam's axis
// twists nothing. The normal force N of a panel of outward dihedral Γ pulls
// inboard by N·sin Γ, whose moment at a height Δz above the station is
// N·sin Γ·Δz with both signs: a panel running down (a gull wing's outer
// panel), or one above a lower station, gives it the sign of its height arm.
StationSums outboard_sums(Index s, Index first, Index last, int outward, const ArrayXd& y, const ArrayXd& z,
                          const ArrayXd& ycp, const ArrayXd& zcp, const ArrayXd& dih, const ArrayXd& dN,
                          const ArrayXd& dT, const ArrayXd& dM_spar, const ArrayXd& dW) {
    StationSums sums;
    double twist_y = 0.0, twist_z = 0.0;
    for (Index p = first; p < last; ++p) {
        const double phi = dih[p] * RAD;
        const double vertical = dN[p] * std::cos(phi) - dW[p];
        sums.shear += vertical;
        sums.M += vertical * std::fabs(ycp[p] - y[s]) + dN[p] * outward * std::sin(phi) * (zcp[p] - z[s]);
        const auto [axis_y, axis_z] = panel_axis(p, y, z);
        twist_y += dM_spar[p] * axis_y + dT[p] * (zcp[p] - z[s]);
        twist_z += dM_spar[p] * axis_z - dT[p] * (ycp[p] - y[s]);
    }
    if (last > first) {
        const auto [axis_y, axis_z] = panel_axis(s == first ? first : last - 1, y, z);
        sums.torque = axis_y * twist_y + axis_z * twist_z;
    }
    return sums;
}

}  // namespace

BeamLoads internal_loads(const ArrayXd& y, const ArrayXd& z, const ArrayXd& ycp, const ArrayXd& zcp,
                          const ArrayXd& dih, const ArrayXd& dN, const ArrayXd& dT, const ArrayXd& dM_spar,
                          const ArrayXd& dW) {
    const Index nst = y.size(), root = nst / 2;
    BeamLoads out{ArrayXd::Zero(nst), ArrayXd::Zero(nst), ArrayXd::Zero(nst)};
    const auto store = [&](Index s, const StationSums& sums) {
        out.shear[s] = sums.shear;
        out.M[s] = sums.M;
        out.torque[s] = sums.torque;
    };
    for (Index s = root; s < nst; ++s) {
        const auto sums = outboard_sums(s, s, nst - 1, +1, y, z, ycp, zcp, dih, dN, dT, dM_spar, dW);
        store(s, sums);
        if (s == root) {
            out.shear_root_positive = sums.shear;
            out.M_root_positive = sums.M;
            out.torque_root_positive = sums.torque;
        }
    }
    for (Index s = 0; s <= root; ++s) store(s, outboard_sums(s, 0, s, -1, y, z, ycp, zcp, dih, dN, dT, dM_spar, dW));
    return out;
}

Deformation beam_deformation(const ArrayXd& y, const ArrayXd& z, const BeamLoads& loads, const ArrayXd& EI_station,
                         const ArrayXd& GJ_station) {
    // The wing beam's own integration (trapezoidal along the arc, outward from
    // the clamped root, each half from its own root sums).
    const WingStructure beam(y.matrix(), z.matrix(), EI_station.matrix(), GJ_station.matrix());
    const BeamDeformation d = calculate_deformation(beam, loads.M.matrix(), loads.torque.matrix(), loads.M_root_positive,
                                                    loads.torque_root_positive);
    return {d.deflection.array(), d.bend_angle_deg.array(), d.twist_deg.array()};
}

// ---- Coupled run -------------------------------------------------------------------

namespace {

// Section state of one circulation on one geometry.
struct SectionState {
    ArrayXd wi, ai, aeff, aeff_raw, cl, cd, cm, residual;
};

struct PassFlow {
    ArrayXd Vlocal, Vsafe, base, Re;
};

SectionState evaluate(const VectorXd& gamma, const MatrixXd& Q, const PassFlow& flow, const ArrayXd& ccp,
                      const PolarModel& polar, const SolveOptions& o) {
    SectionState s;
    s.wi = (Q * gamma).array() / (4.0 * std::numbers::pi);
    s.ai = s.wi.binaryExpr(flow.Vsafe, [](double w, double v) { return std::atan2(w, v); }) * DEG;
    s.aeff_raw = flow.base - s.ai;
    s.aeff = s.aeff_raw.max(o.alpha_limits.first).min(o.alpha_limits.second);
    const SectionCoefficients c = polar.coefficients(s.aeff, flow.Re);
    s.cl = c.cl;
    s.cd = c.cd;
    s.cm = c.cm;
    s.residual = gamma.array() - 0.5 * ccp * flow.Vlocal * s.cl;
    return s;
}

double norm_inf(const ArrayXd& a) { return a.size() ? a.abs().maxCoeff() : 0.0; }

// Γ = ½·c·V·cl(α_eff(Γ)) on a fixed geometry, by Newton's method with the
// polar's slope (zero where the angle or the lift is held at a limit) and a
// halving line search.
// Also gives the last residual relative to the largest circulation (at
// least 1 m²/s), NaN when the residual is not a number.
struct Circulation {
    VectorXd gamma;
    double residual;
};
Circulation solve_circulation(VectorXd gamma, const MatrixXd& Q, const PassFlow& flow, const ArrayXd& ccp,
                              const PolarModel& polar, const SolveOptions& o) {
    SectionState s = evaluate(gamma, Q, flow, ccp, polar, o);
    double f = norm_inf(s.residual);
    for (int iteration = 0; iteration < 60; ++iteration) {
        const double scale = std::max(1.0, norm_inf(gamma.array()));
        if (f <= 1e-13 * scale) break;
        const ArrayXd inside = ((s.aeff_raw > o.alpha_limits.first) && (s.aeff_raw < o.alpha_limits.second))
                                   .select(ArrayXd::Ones(s.aeff.size()), 0.0);
        const ArrayXd slope = polar.lift_slope(s.aeff, flow.Re) * inside;
        // d(ai)/d(wi) in degrees per m/s.
        const ArrayXd dai = DEG * flow.Vsafe / (flow.Vsafe.square() + s.wi.square());
        const ArrayXd row = 0.5 * ccp * flow.Vlocal * slope * dai / (4.0 * std::numbers::pi);
        MatrixXd J = row.matrix().asDiagonal() * Q;
        J.diagonal().array() += 1.0;
        const VectorXd step = solve_copy(J, -s.residual.matrix());
        double t = 1.0;
        bool improved = false;
        for (int halving = 0; halving < 30; ++halving, t *= 0.5) {
            const VectorXd trial = gamma + t * step;
            SectionState ts = evaluate(trial, Q, flow, ccp, polar, o);
            const double ft = norm_inf(ts.residual);
            if (ft < f || ft <= 1e-13 * scale) {
                gamma = trial;
                s = std::move(ts);
                f = ft;
                improved = true;
                break;
            }
        }
        if (!improved || t * norm_inf(step.array()) <= 1e-15 * scale) break;
    }
    return {gamma, std::isfinite(f) ? f / std::max(1.0, norm_inf(gamma.array())) : f};
}

// The lift slope used by the divergence test, per degree: the polar's at the
// pass's angles, zero where the angle is held at a limit.
ArrayXd attached_slope(const SectionState& s, const PassFlow& flow, const PolarModel& polar, const SolveOptions& o) {
    const ArrayXd inside = ((s.aeff_raw > o.alpha_limits.first) && (s.aeff_raw < o.alpha_limits.second))
                               .select(ArrayXd::Ones(s.aeff.size()), 0.0);
    return polar.lift_slope(s.aeff, flow.Re) * inside;
}

// The dominant eigenvalue of the linearised twist map of one pass: a panel
// twist δθ changes the circulation through the lifting line (slope, induction
// Q), the lift acts `arm` chords ahead of the spar and the beam twists under
// the moment. Past λ = 1 the structure cannot balance the aerodynamic moment
// at any twist (torsional divergence); λ grows as the dynamic pressure, so it
// reads as q/q_D. The symmetric and antisymmetric modes are found apart by
// power iteration, where each has its own well-separated largest eigenvalue.
// Also the smaller of the two: with the spar ahead of the aerodynamic centre
// both are negative, and the more negative one bounds the relaxation.
struct TwistMapModes {
    double largest, smallest;
};
TwistMapModes divergence_ratio(const DeflectedGeometry& g, const MatrixXd& Q, const PassFlow& flow,
                               const ArrayXd& wi, const ArrayXd& slope, double arm, double rho, const ArrayXd& EI, const ArrayXd& GJ) {
    const Index npan = g.ycp.size();
    const ArrayXd dai = DEG * flow.Vsafe / (flow.Vsafe.square() + wi.square());
    MatrixXd J = (0.5 * g.ccp * flow.Vlocal * slope * dai / (4.0 * std::numbers::pi)).matrix().asDiagonal() * Q;
    J.diagonal().array() += 1.0;
    // Circulation per degree of panel twist.
    const MatrixXd drive = (0.5 * g.ccp * flow.Vlocal * slope).matrix().asDiagonal();
    const MatrixXd dgamma = DenseLu(J).solve_many(drive);
    // Panel moment about the spar per unit circulation: ½ρV²·dS·c·arm·Δcl
    // with Δcl = Δγ/(½·c·V).
    const ArrayXd dS = g.ccp * g.panel_ds * (g.dih_panel * RAD).cos();
    const VectorXd moment = (rho * flow.Vlocal * dS * arm).matrix();
    // Panel twist (degrees) per unit panel moment.
    MatrixXd flexibility(npan, npan);
    const ArrayXd zero = ArrayXd::Zero(npan);
    for (Index p = 0; p < npan; ++p) {
        ArrayXd unit = zero;
        unit[p] = 1.0;
        const BeamLoads loads = internal_loads(g.y, g.z, g.ycp, g.zcp, g.dih_panel, zero, zero, unit, zero);
        const ArrayXd twist = beam_deformation(g.y, g.z, loads, EI, GJ).twist_deg;
        flexibility.col(p) = (0.5 * (twist.head(npan) + twist.tail(npan))).matrix();
    }
    const MatrixXd map = flexibility * moment.asDiagonal() * dgamma;
    double largest = -std::numeric_limits<double>::infinity(), smallest = std::numeric_limits<double>::infinity();
    for (bool symmetric : {true, false}) {
        VectorXd v(npan);
        for (Index k = 0; k < npan; ++k) v[k] = symmetric ? 1.0 : (g.ycp[k] < 0.0 ? -1.0 : 1.0);
        double estimate = 0.0;
        for (int k = 0; k < 300; ++k) {
            v.normalize();
            const VectorXd next = map * v;
            estimate = v.dot(next);
            if (!(next.norm() > 0.0)) break;
            v = next;
        }
        largest = std::max(largest, estimate);
        smallest = std::min(smallest, estimate);
    }
    return {largest, smallest};
}

}  // namespace

WingResult solve_wing(const WingDefinition& wing, const FlightState& flight, const PolarModel& polar,
                      const SolveOptions& o) {
    if (o.max_iterations < 1) throw InvalidValue("max_iterations must be at least 1.");
    const FullStationData d = full_station_data(wing);
    const Index nst = d.y.size(), npan = nst - 1;
    ArrayXd bend = ArrayXd::Zero(nst), twist = ArrayXd::Zero(nst), defl = ArrayXd::Zero(nst);
    VectorXd gamma = VectorXd::Zero(npan);
    std::optional<double> prev_lift;
    VectorXd prev_gamma = gamma;
    ConvergenceRecord record(SolverControl{o.max_iterations, o.tolerance});
    int it = 0;

    DeflectedGeometry g;
    MatrixXd Q;
    SectionState s;
    PassFlow flow;
    BeamLoads loads;
    ArrayXd dL, dDp, rigid_slope;
    double lift = 0.0, di = 0.0;
    const double V = flight.V;
    for (it = 0; it < o.max_iterations; ++it) {
        if (o.cancel && o.cancel()) throw Cancelled("空力弾性解析を停止しました");
        g = geometry_from_angles(d.y, d.chord, d.setting, d.dih, bend, twist);
        if ((g.z + flight.ground_height <= 0.0).any())
            throw InvalidValue("変形した翼が地面に達します。地面高さを大きくしてください");
        if (!(g.dih_panel.abs() < 90.0).all()) {
            record.mark_diverged("翼が垂直を越えて曲がりました");
            break;
        }
        Q = q_matrix(g.ycp, g.zcp, g.panel_ds, g.dih_panel, flight.ground_height);

        flow.Vlocal = V - flight.r_deg_s * RAD * g.ycp;
        flow.Vsafe = (flow.Vlocal.abs() < 1e-8).select(1e-8, flow.Vlocal);
        const ArrayXd roll =
            (flight.p_deg_s * RAD * g.ycp).binaryExpr(flow.Vsafe, [](double a, double b) { return std::atan2(a, b); }) * DEG;
        const ArrayXd sideslip = (V * std::sin(flight.beta_deg * RAD) * (g.dih_panel * RAD).sin())
                                     .binaryExpr(flow.Vsafe, [](double a, double b) { return std::atan2(a, b); }) *
                                 DEG;
        flow.base = flight.alpha_deg + g.setting_panel + roll + sideslip;
        flow.Re = (flow.Vlocal.abs() * g.ccp / flight.mu_kinematic).max(o.re_limits.first).min(o.re_limits.second);

        const Circulation circulation = solve_circulation(gamma, Q, flow, g.ccp, polar, o);
        gamma = circulation.gamma;
        s = evaluate(gamma, Q, flow, g.ccp, polar, o);
        if (it == 0) rigid_slope = attached_slope(s, flow, polar, o);

        const ArrayXd cos_dih = (g.dih_panel * RAD).cos();
        const ArrayXd dS = g.ccp * g.panel_ds * cos_dih;
        const ArrayXd q = 0.5 * flight.rho * flow.Vlocal.square();
        dL = q * dS * s.cl;
        dDp = q * dS * s.cd;
        const ArrayXd delta = (s.aeff - g.setting_panel) * RAD;
        const ArrayXd dN = dL * delta.cos() + dDp * delta.sin();
        const ArrayXd dT = -dL * delta.sin() + dDp * delta.cos();
        const ArrayXd dM_spar = q * dS * g.ccp * (s.cm + s.cl * (wing.h_spar - wing.h_ac));
        lift = (flight.rho * flow.Vlocal * gamma.array() * g.panel_ds * cos_dih).sum();

        loads = internal_loads(g.y, g.z, g.ycp, g.zcp, g.dih_panel, dN, dT, dM_spar, d.weight);
        const Deformation next = beam_deformation(g.y, g.z, loads, d.EI, d.GJ);
        const double structure_scale =
            std::max({norm_inf(next.bend_deg), norm_inf(next.twist_deg), 1e-9});
        const double structure_change =
            std::max(norm_inf(next.bend_deg - bend), norm_inf(next.twist_deg - twist)) / structure_scale;
        defl += o.damping * (next.w - defl);
        bend += o.damping * (next.bend_deg - bend);
        twist += o.damping * (next.twist_deg - twist);

        // The pass's residual: how far the structure is from its own loads,
        // and how much lift and circulation still move (from zero on the
        // first pass), with the lifting line's own residual; NaN anywhere is
        // NaN here (std::max would drop it).
        const double lift_change =
            prev_lift ? std::fabs(lift - *prev_lift) / std::max(std::fabs(*prev_lift), 1e-12) : 0.0;
        const double gamma_change = norm_inf((gamma - prev_gamma).array()) / std::max(norm_inf(gamma.array()), 1e-12);
        double residual = std::max({structure_change, lift_change, gamma_change, circulation.residual});
        for (double part : {structure_change, lift_change, gamma_change, circulation.residual, lift})
            if (!std::isfinite(part)) residual = std::numeric_limits<double>::quiet_NaN();
        record.add(residual);
        if (record.converged() || record.state() == ConvergenceState::diverged) break;
        prev_lift = lift;
        prev_gamma = gamma;
    }

    // A balance held up by the angle limits is no balance: past torsional
    // divergence, or stalled beyond the limits, the twist grows until the
    // clamped angles stop it.
    const bool clamped = s.aeff_raw.size() &&
                         ((s.aeff_raw <= o.alpha_limits.first) || (s.aeff_raw >= o.alpha_limits.second)).any();
    double ratio = std::numeric_limits<double>::quiet_NaN();
    if (record.state() != ConvergenceState::diverged && rigid_slope.size() == npan) {
        const TwistMapModes modes =
            divergence_ratio(g, Q, flow, s.wi, rigid_slope, wing.h_spar - wing.h_ac, flight.rho, d.EI, d.GJ);
        ratio = modes.largest;
        if (ratio >= 1.0)
            record.mark_diverged(torsional_divergence_note(ratio));
        else if (!record.converged() && o.damping * (1.0 - modes.smallest) >= 2.0)
            // Below divergence the balance exists, but a relaxation this large
            // overshoots it by more each pass until the angle limits hold the
            // twist: no divergence or stall, and the cure is the relaxation.
            record.mark_not_converged(relaxation_too_large_note(1.0 / (1.0 - modes.smallest)));
        else if (clamped)
            record.mark_diverged("有効迎角が計算の上下限に達しました: ねじれ発散か失速で、上下限の内に釣り合いがありません");
    }

    // The induced drag is the Trefftz-plane integral of the final
    // circulation over the trace of the deflected wing (the stations), with
    // the same ground image as the influence matrix. The sum of the panel
    // downwash times circulation lets a step loading on equal panels reach
    // e = 1 + 1/panels (1.017 at the default 31 stations per half), above
    // Munk's bound for a planar wing; the circulation taken as linear between
    // the panel centres and zero at the tips holds it and converges to the
    // same drag under refinement.
    di = std::numeric_limits<double>::quiet_NaN();
    if (g.y.size() == nst && gamma.allFinite()) {
        const VectorXd height = (g.z + flight.ground_height).matrix();
        di = wing::lattice::trefftz_from_wake(g.y.matrix(), height, gamma, flight.rho, std::fabs(V), 8, true).drag;
    }
    // The coefficients divide by the free-stream dynamic pressure and the
    // projected area: at no speed, or on a wing without area, they are no
    // numbers, and a run that cannot give them has no result to show.
    const double area = (g.ccp * g.panel_ds * (g.dih_panel * RAD).cos()).sum();
    const double qinf = 0.5 * flight.rho * V * V;
    const double CL = lift / (qinf * area), CD_profile = dDp.sum() / (qinf * area), CD_induced = di / (qinf * area);
    if (record.converged() && !(std::isfinite(CL) && std::isfinite(CD_profile) && std::isfinite(CD_induced)))
        record.mark_not_converged("空力係数が数値になりません: 動圧か翼面積がゼロです");

    WingResult r;
    r.converged = record.converged();
    r.iterations = std::min(it + 1, o.max_iterations);
    r.convergence = std::move(record);
    r.divergence_ratio = ratio;
    r.y_sp = g.y;
    r.z_sp = g.z;
    r.y_cp = g.ycp;
    r.z_cp = g.zcp;
    r.chord_cp = g.ccp;
    r.setting_deg = g.setting_panel;
    r.dihedral_deg = g.dih_panel;
    r.alpha_induced_deg = s.ai;
    r.alpha_effective_deg = s.aeff;
    r.Re = flow.Re;
    r.cl = s.cl;
    r.cd_profile = s.cd;
    r.cm_ac = s.cm;
    r.circulation = gamma.array();
    r.downwash = s.wi;
    r.dL = dL;
    r.dD_profile = dDp;
    r.shear = loads.shear;
    r.bending_moment = loads.M;
    r.bending_moment_root_positive = loads.M_root_positive;
    r.torque = loads.torque;
    r.deflection = defl;
    r.bend_angle_deg = bend;
    r.twist_deg = twist;
    r.S = area;
    r.span = g.y[nst - 1] - g.y[0];
    r.AR = r.span * r.span / r.S;
    r.lift = lift;
    r.drag_profile = dDp.sum();
    r.drag_induced = di;
    r.CL = CL;
    r.CD_profile = CD_profile;
    r.CD_induced = CD_induced;
    return r;
}

// ---- Airframe adapter --------------------------------------------------------

namespace {

double setting_of(const AeroelasticSettings& settings, const std::string& key) {
    const auto it = settings.find(key);
    if (it == settings.end()) throw InvalidValue("Missing aeroelastic setting: " + key);
    return it->second;
}

// The values each typed setting may take, with the panel's caption. The
// stiffnesses have their own check in build_wing_definition; a ground height
// at or below the wing is refused as the wing reaching the ground.
struct SettingRule {
    const char* key;
    const char* label;
    FieldRange range;
};

const SettingRule SETTING_RULES[] = {
    {"speed", "速度", {"", 0.0, NO_HIGH_END, true}},
    {"rho", "空気密度", {"", 0.0, NO_HIGH_END, true}},
    {"nu", "動粘性係数", {"", 0.0, NO_HIGH_END, true}},
    {"alpha", "迎角", {"", -90.0, 90.0, false}},
    {"beta", "横滑り角", {"", -90.0, 90.0, false}},
    {"roll_rate", "ロール角速度", {"", -1e6, 1e6, false}},
    {"yaw_rate", "ヨー角速度", {"", -1e6, 1e6, false}},
    {"ground_height", "地面高さ", {"", -NO_HIGH_END, NO_HIGH_END, false}},
    {"stations_half", "半翼ステーション数", {"", 2.0, 10000.0, false}},
    {"wing_mass", "主翼質量", {"", 0.0, NO_HIGH_END, false}},
    {"h_ac", "空力中心", {"", 0.0, 1.0, false}},
    {"h_spar", "弾性軸", {"", 0.0, 1.0, false}},
    {"cl_alpha", "Clα", {"", 0.0, NO_HIGH_END, true}},
    {"alpha_l0", "零揚力角", {"", -90.0, 90.0, false}},
    {"cd0", "CD0", {"", 0.0, NO_HIGH_END, false}},
    {"polar_k", "抗力係数 k", {"", 0.0, NO_HIGH_END, false}},
    {"cm_ac", "Cm(ac)", {"", -1e6, 1e6, false}},
    {"cl_min", "Cl最小", {"", -1e6, 1e6, false}},
    {"cl_max", "Cl最大", {"", -1e6, 1e6, false}},
    {"damping", "緩和係数", {"", 0.0, 1.0, true}},
    {"tolerance", "収束許容値", {"", 0.0, NO_HIGH_END, false}},
    {"iterations", "最大反復数", {"", 1.0, 1e7, false}},
    {"alpha_min", "迎角下限", {"", -90.0, 90.0, false}},
    {"alpha_max", "迎角上限", {"", -90.0, 90.0, false}},
    {"re_min", "Re下限", {"", 0.0, NO_HIGH_END, true}},
    {"re_max", "Re上限", {"", 0.0, NO_HIGH_END, true}},
};

}  // namespace

void check_aeroelastic_settings(const AeroelasticSettings& settings) {
    for (const SettingRule& rule : SETTING_RULES) {
        check_in_range(std::string("空力弾性解析の ") + rule.label, setting_of(settings, rule.key), rule.range);
    }
    const auto get = [&](const char* key) { return setting_of(settings, key); };
    if (get("re_max") <= get("re_min")) throw InvalidValue("Re上限はRe下限より大きくしてください");
    if (get("cl_max") <= get("cl_min")) throw InvalidValue("Cl最大はCl最小より大きくしてください");
    if (get("alpha_max") <= get("alpha_min")) throw InvalidValue("迎角上限は迎角下限より大きくしてください");
}

WingDefinition build_wing_definition(const aircraft::AircraftSpec& airframe, const AeroelasticSettings& settings) {
    const auto get = [&](const char* key) { return setting_of(settings, key); };
    const int n = static_cast<int>(get("stations_half"));
    if (n < 2) throw InvalidValue("All half-wing station arrays must have equal length >= 2.");
    const double half = std::max(airframe.span_m * 0.5, 1e-06);
    const double inner = airframe.dihedral_deg, outer = airframe.dihedral_outer_deg;
    const double ei_root = get("ei_root"), ei_tip = get("ei_tip"), gj_root = get("gj_root"), gj_tip = get("gj_tip");
    if (!(ei_root > 0 && ei_tip > 0 && gj_root > 0 && gj_tip > 0))
        throw InvalidValue("Bending and torsional stiffness must be positive.");
    std::vector<double> y, chord, setting, dihedral, EI, GJ;
    for (int i = 0; i < n; ++i) {
        const double yi = i == n - 1 ? half : half * i / (n - 1);
        const double fraction = yi / half;
        y.push_back(yi);
        chord.push_back(airframe.chord_at(fraction));
        setting.push_back(airframe.twist_deg * fraction);
        dihedral.push_back(fraction <= airframe.dihedral_break ? inner : outer);
        EI.push_back(std::exp(std::log(ei_root) + (std::log(ei_tip) - std::log(ei_root)) * fraction));
        GJ.push_back(std::exp(std::log(gj_root) + (std::log(gj_tip) - std::log(gj_root)) * fraction));
    }
    // Half the wing's weight, each panel carrying the weight of its area (a
    // tapered wing's weight lies inboard; spread evenly it relieved the root
    // by more than the wing does).
    const std::vector<aircraft::PlanformSection> sections = airframe.planform_sections();
    std::vector<double> weights;
    double whole = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        weights.push_back(aircraft::chord_integrals(sections, y[i] / half, y[i + 1] / half, 0.0).area);
        whole += weights.back();
    }
    const double half_weight = get("wing_mass") * 9.80665 / 2.0;
    for (double& w : weights) w = whole > 0.0 ? half_weight * w / whole : half_weight / (n - 1);
    return WingDefinition(y, chord, setting, dihedral, EI, GJ, get("h_ac"), get("h_spar"), weights);
}

WingResult run_aeroelastic(const aircraft::AircraftSpec& airframe, const AeroelasticSettings& settings,
                           std::function<bool()> cancel) {
    const auto get = [&](const char* key) { return setting_of(settings, key); };
    check_aeroelastic_settings(settings);
    const WingDefinition wing = build_wing_definition(airframe, settings);
    FlightState flight{get("speed")};
    flight.rho = get("rho");
    flight.mu_kinematic = get("nu");
    flight.alpha_deg = get("alpha");
    flight.beta_deg = get("beta");
    flight.p_deg_s = get("roll_rate");
    flight.r_deg_s = get("yaw_rate");
    flight.ground_height = get("ground_height");
    LinearPolar polar;
    polar.cl_alpha_per_deg = get("cl_alpha");
    polar.alpha_l0_deg = get("alpha_l0");
    polar.cd0 = get("cd0");
    polar.k = get("polar_k");
    polar.cm_ac = get("cm_ac");
    polar.cl_min = get("cl_min");
    polar.cl_max = get("cl_max");
    SolveOptions options;
    options.damping = get("damping");
    options.tolerance = get("tolerance");
    options.max_iterations = static_cast<int>(get("iterations"));
    options.alpha_limits = {get("alpha_min"), get("alpha_max")};
    options.re_limits = {get("re_min"), get("re_max")};
    options.cancel = std::move(cancel);
    return solve_wing(wing, flight, polar, options);
}

}  // namespace halvane::structure
