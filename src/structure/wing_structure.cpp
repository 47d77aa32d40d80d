#include "structure/wing_structure.h"

#include <cmath>
#include <utility>

#include "common/errors.h"

namespace halvane::structure {

namespace {

constexpr const char* ODD_STATIONS = "主翼ステーションは奇数個にしてください";
constexpr const char* EQUAL_LENGTHS = "y・z・EI・GJの要素数を一致させてください";
constexpr const char* FINITE_VALUES = "y・z・EI・GJには有限の数値を入れてください";
constexpr const char* INCREASING_Y = "翼幅座標yは左から右へ増加させてください";
constexpr const char* POSITIVE_STIFFNESS = "EIとGJは正の値にしてください";
constexpr const char* HALF_WING_Y = "半翼座標は翼根0から翼端へ増加させてください";
constexpr const char* STIFFNESS_LENGTHS = "剛性配列の長さが翼幅座標と一致しません";
constexpr const char* DIHEDRAL_LENGTH = "上反角配列の長さが不正です";
constexpr const char* NORMAL_FORCE_LENGTH = "法線荷重は梁区間ごとに1個必要です";
constexpr const char* LOAD_LENGTH = "荷重配列の長さが梁区間数と一致しません";

// Whether every neighbouring difference is positive (false for a NaN).
bool strictly_increasing(const VectorXd& v) {
    for (Eigen::Index i = 0; i + 1 < v.size(); ++i)
        if (!(v[i + 1] - v[i] > 0.0)) return false;
    return true;
}

// The half-wing values v read tip to tip: v[m-1] … v[1], v[0], v[1] … v[m-1],
// negated on the left when `negate_left`.
VectorXd mirrored(const VectorXd& v, bool negate_left) {
    const Eigen::Index m = v.size();
    if (m == 0) return VectorXd();
    VectorXd out(2 * m - 1);
    for (Eigen::Index k = 0; k < m; ++k) {
        out[m - 1 + k] = v[k];
        out[m - 1 - k] = negate_left && k > 0 ? -v[k] : v[k];
    }
    return out;
}

struct SegmentData {
    // sin_out: the sine of each segment's dihedral seen outward from the
    // root, negative where the half runs down (a gull wing's outer panels).
    VectorXd yc, zc, cos_g, sin_out;
    // The unit vector of each segment's axis, towards increasing y, in (y, z).
    VectorXd axis_y, axis_z;
    NormalisedLoads loads;
};

// One half wing summed from its tip toward the root. Outward station k
// (0 the root) is station root ± k of the beam, outward segment k joins
// outward stations k and k + 1; `store` receives (station, V, M, Q).
// Moving inward by one station adds the lever of that step to every load
// already summed, so the sums are exact without revisiting each segment: the
// spanwise arms all point outward, and the height arms are signed. The
// normal force N of a segment of outward dihedral Γ has the inboard
// component N·sin Γ, whose moment at a height Δz above the station is
// N·sin Γ·Δz: a panel running down, or one above a lower station, gives it
// the sign of its own height arm.
template <class Store>
void sum_half(const WingStructure& beam, const SegmentData& d, int direction, Store&& store) {
    const Eigen::Index root = beam.root();
    const Eigen::Index m = direction > 0 ? beam.size() - 1 - root : root;
    auto station = [&](Eigen::Index k) { return root + direction * k; };
    auto segment = [&](Eigen::Index k) { return direction > 0 ? root + k : root - k - 1; };
    double shear = 0.0, moment_y = 0.0, moment_z = 0.0, tangential = 0.0, horizontal = 0.0;
    // The moment about the station of the pitching moments and chordwise
    // forces outboard, as its y and z components: the chordwise force T at
    // an arm (0, Δy, Δz) has the moment (0, T·Δz, −T·Δy).
    double twist_y = 0.0, twist_z = 0.0;
    for (Eigen::Index k = m - 1; k >= 0; --k) {
        const Eigen::Index s = station(k), outer = station(k + 1), j = segment(k);
        const double ys = beam.y[s], zs = beam.z[s];
        // The step inward from the outer station is one more lever for every
        // load summed so far.
        moment_y += shear * std::fabs(beam.y[outer] - ys);
        moment_z += horizontal * (beam.z[outer] - zs);
        twist_y += tangential * (beam.z[outer] - zs);
        twist_z -= tangential * (beam.y[outer] - ys);
        const double n = d.loads.N[j];
        const double f = n * d.cos_g[j] - d.loads.W[j];
        const double h = n * d.sin_out[j];
        shear += f;
        // A normal force off its segment's centre adds its offset moment to
        // every station inboard, whatever the lever.
        moment_y += f * std::fabs(d.yc[j] - ys) + d.loads.C[j];
        moment_z += h * (d.zc[j] - zs);
        twist_y += d.loads.P[j] * d.axis_y[j] + d.loads.T[j] * (d.zc[j] - zs);
        twist_z += d.loads.P[j] * d.axis_z[j] - d.loads.T[j] * (d.yc[j] - ys);
        horizontal += h;
        tangential += d.loads.T[j];
        // The torque is that moment's component along the beam's axis at the
        // station (its outboard segment), nose-up positive on both halves: a
        // chordwise force on a straight beam's axis twists nothing.
        const double torque = d.axis_y[j] * twist_y + d.axis_z[j] * twist_z;
        store(s, shear, moment_y + moment_z, torque);
    }
}

SegmentData segment_data(const WingStructure& structure, const DistributedLoads& loads) {
    SegmentData d;
    d.loads = normalised_loads(loads, structure.size() - 1);
    d.yc = structure.y_cp();
    d.zc = structure.z_cp();
    const VectorXd gamma = structure.dihedral_deg() * RAD;
    d.cos_g = gamma.array().cos();
    // Segments below the root one are the left half, whose outward
    // direction is −y.
    d.sin_out = gamma.array().sin();
    d.sin_out.head(structure.root()) *= -1.0;
    d.axis_y = d.cos_g;
    d.axis_z = gamma.array().sin();
    return d;
}

}  // namespace

WingStructure::WingStructure(VectorXd y_, VectorXd z_, VectorXd EI_, VectorXd GJ_)
    : y(std::move(y_)), z(std::move(z_)), EI(std::move(EI_)), GJ(std::move(GJ_)) {
    const Eigen::Index n = y.size();
    if (n < 3 || n % 2 == 0) throw InvalidValue(ODD_STATIONS);
    if (z.size() != n || EI.size() != n || GJ.size() != n) throw InvalidValue(EQUAL_LENGTHS);
    if (!y.allFinite() || !z.allFinite() || !EI.allFinite() || !GJ.allFinite()) throw InvalidValue(FINITE_VALUES);
    if (!strictly_increasing(y)) throw InvalidValue(INCREASING_Y);
    if ((EI.array() <= 0.0).any() || (GJ.array() <= 0.0).any()) throw InvalidValue(POSITIVE_STIFFNESS);
}

WingStructure WingStructure::from_half_wing(const VectorXd& y_half, const VectorXd& EI_half, const VectorXd& GJ_half,
                                            const std::optional<VectorXd>& z_half,
                                            const std::optional<VectorXd>& dihedral_deg_half) {
    const Eigen::Index m = y_half.size();
    if (m == 0 || std::fabs(y_half[0]) > 1e-12 || !strictly_increasing(y_half)) throw InvalidValue(HALF_WING_Y);
    if (EI_half.size() != m || GJ_half.size() != m) throw InvalidValue(STIFFNESS_LENGTHS);

    VectorXd z;
    if (z_half) {
        z = *z_half;
    } else {
        z = VectorXd::Zero(m);
        if (dihedral_deg_half) {
            VectorXd a = *dihedral_deg_half;
            if (a.size() == m) a = VectorXd(0.5 * (a.head(m - 1) + a.tail(m - 1)));
            if (a.size() != m - 1) throw InvalidValue(DIHEDRAL_LENGTH);
            for (Eigen::Index k = 0; k + 1 < m; ++k)
                z[k + 1] = z[k] + (y_half[k + 1] - y_half[k]) * std::tan(a[k] * RAD);
        }
    }
    // A z_half of the wrong length is mirrored as it is and refused by the
    // record's own checks.
    return WingStructure(mirrored(y_half, true), mirrored(z, false), mirrored(EI_half, false), mirrored(GJ_half, false));
}

VectorXd WingStructure::y_cp() const {
    const Eigen::Index s = std::max<Eigen::Index>(y.size() - 1, 0);
    return 0.5 * (y.head(s) + y.tail(s));
}

VectorXd WingStructure::z_cp() const {
    const Eigen::Index s = std::max<Eigen::Index>(z.size() - 1, 0);
    return 0.5 * (z.head(s) + z.tail(s));
}

VectorXd WingStructure::dihedral_deg() const {
    const Eigen::Index s = std::max<Eigen::Index>(y.size() - 1, 0);
    VectorXd out(s);
    for (Eigen::Index i = 0; i < s; ++i) out[i] = std::atan2(z[i + 1] - z[i], y[i + 1] - y[i]) * DEG;
    return out;
}

NormalisedLoads normalised_loads(const DistributedLoads& loads, Eigen::Index count) {
    if (loads.normal_force.size() != count) throw InvalidValue(NORMAL_FORCE_LENGTH);
    auto values_or_zero = [count](const std::optional<VectorXd>& values) -> VectorXd {
        if (!values) return VectorXd::Zero(count);
        if (values->size() != count) throw InvalidValue(LOAD_LENGTH);
        return *values;
    };
    NormalisedLoads out;
    out.N = loads.normal_force;
    out.T = values_or_zero(loads.tangential_force);
    out.P = values_or_zero(loads.pitching_moment);
    out.W = values_or_zero(loads.panel_weight);
    out.C = values_or_zero(loads.normal_force_offset_moment);
    return out;
}

InternalLoads calculate_internal_loads(const WingStructure& structure, const DistributedLoads& loads) {
    const SegmentData d = segment_data(structure, loads);
    const Eigen::Index n = structure.size();
    const Eigen::Index root = structure.root();
    InternalLoads out;
    out.shear = VectorXd::Zero(n);
    out.bending_moment = VectorXd::Zero(n);
    out.torque = VectorXd::Zero(n);
    auto store = [&](Eigen::Index s, double shear, double moment, double torque) {
        out.shear[s] = shear;
        out.bending_moment[s] = moment;
        out.torque[s] = torque;
    };
    sum_half(structure, d, +1, store);
    out.root_shear_right = out.shear[root];
    out.root_bending_moment_right = out.bending_moment[root];
    out.root_torque_right = out.torque[root];
    // Left half last, so that the root entries hold the left half's sums.
    sum_half(structure, d, -1, store);
    return out;
}

BeamDeformation calculate_deformation(const WingStructure& structure, const VectorXd& M, const VectorXd& Q,
                                  std::optional<double> root_moment_right, std::optional<double> root_torque_right) {
    const VectorXd& y = structure.y;
    const VectorXd& z = structure.z;
    const Eigen::Index n = structure.size();
    const Eigen::Index root = structure.root();
    VectorXd theta = VectorXd::Zero(n), w = VectorXd::Zero(n), phi = VectorXd::Zero(n);

    // One interval from station a (inboard) to b (outboard), with the inboard
    // moment and torque given.
    auto step = [&](Eigen::Index a, Eigen::Index b, double Ma, double Qa) {
        const double ds = std::hypot(y[b] - y[a], z[b] - z[a]);
        const double ei = 0.5 * (structure.EI[a] + structure.EI[b]);
        const double gj = 0.5 * (structure.GJ[a] + structure.GJ[b]);
        theta[b] = theta[a] + 0.5 * (Ma + M[b]) / ei * ds;
        w[b] = w[a] + 0.5 * (theta[a] + theta[b]) * ds;
        phi[b] = phi[a] + 0.5 * (Qa + Q[b]) / gj * ds;
    };
    for (Eigen::Index k = root; k + 1 < n; ++k) {
        const bool first = k == root;
        step(k, k + 1, first && root_moment_right ? *root_moment_right : M[k],
             first && root_torque_right ? *root_torque_right : Q[k]);
    }
    for (Eigen::Index k = root; k >= 1; --k) step(k, k - 1, M[k], Q[k]);
    return {w, theta * DEG, phi * DEG};
}

BendingAlongBeam::BendingAlongBeam(const WingStructure& structure, const DistributedLoads& loads)
    : y_(structure.y), z_(structure.z), root_(structure.root()) {
    const SegmentData d = segment_data(structure, loads);
    yc_ = d.yc;
    zc_ = d.zc;
    vertical_ = d.loads.N.cwiseProduct(d.cos_g) - d.loads.W;
    horizontal_ = d.loads.N.cwiseProduct(d.sin_out);
    offset_moment_ = d.loads.C;
}

double BendingAlongBeam::at(Eigen::Index j, double t) const {
    // Segment j lies on the right half from the root segment outward, on the
    // left half below it; its outboard segments run on to the tip.
    const bool right = j >= root_;
    const Eigen::Index inner = right ? j : j + 1, outer = right ? j + 1 : j;
    const double py = y_[inner] + t * (y_[outer] - y_[inner]), pz = z_[inner] + t * (z_[outer] - z_[inner]);
    double moment = 0.0;
    const Eigen::Index first = right ? j + 1 : 0, last = right ? yc_.size() : j;
    for (Eigen::Index g = first; g < last; ++g)
        moment += vertical_[g] * std::fabs(yc_[g] - py) + horizontal_[g] * (zc_[g] - pz) + offset_moment_[g];
    // The share 1 − t of the segment's own load outboard of the point, at
    // the middle of that share; the linear part of its normal load, of
    // moment C about the centre, gives C·(3σ² − 2σ³) of it.
    const double share = 1.0 - t;
    const double own =
        vertical_[j] * std::fabs(y_[outer] - y_[inner]) + horizontal_[j] * (z_[outer] - z_[inner]);
    moment += 0.5 * share * share * own + offset_moment_[j] * share * share * (3.0 - 2.0 * share);
    return moment;
}

StructureResult solve_structure(const WingStructure& structure, const DistributedLoads& loads) {
    InternalLoads internal = calculate_internal_loads(structure, loads);
    // Each half bends and twists from its own root moment and torque.
    BeamDeformation deformation = calculate_deformation(structure, internal.bending_moment, internal.torque,
                                                    internal.root_bending_moment_right, internal.root_torque_right);
    const Eigen::Index root = structure.root();
    const Eigen::Index last = structure.size() - 1;
    StructureResult r;
    r.y = structure.y;
    r.root_shear_left = internal.shear[root];
    r.root_shear_right = internal.root_shear_right;
    r.root_bending_moment_left = internal.bending_moment[root];
    r.root_bending_moment_right = internal.root_bending_moment_right;
    r.root_torque_left = internal.torque[root];
    r.root_torque_right = internal.root_torque_right;
    r.tip_deflection_left = deformation.deflection[0];
    r.tip_deflection_right = deformation.deflection[last];
    r.tip_twist_deg_left = deformation.twist_deg[0];
    r.tip_twist_deg_right = deformation.twist_deg[last];
    r.shear = std::move(internal.shear);
    r.bending_moment = std::move(internal.bending_moment);
    r.torque = std::move(internal.torque);
    r.deflection = std::move(deformation.deflection);
    r.bend_angle_deg = std::move(deformation.bend_angle_deg);
    r.twist_deg = std::move(deformation.twist_deg);
    return r;
}

}  // namespace halvane::structure
