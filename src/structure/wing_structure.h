// The wing beam solver: the whole main wing as one beam clamped at its root,
// stations from the left tip (station 0) through the root (station n/2) to
// the right tip (station n-1), loaded by lumped forces and moments on each of
// its n-1 segments.
//
// Axes of the beam (not of the airframe frames): y spanwise, m, positive
// toward the right tip; z height, m, positive upward. Forces in N, moments
// in N·m, stiffnesses in N·m², angles in degrees at the interfaces.
// Every failure is an InvalidValue with the Japanese message shown to the user.
#pragma once

#include <Eigen/Core>

#include <optional>
#include <utility>

#include "structure/angles.h"

namespace halvane::structure {

using Eigen::VectorXd;

// The beam of n stations (n odd, at least 3), validated on construction.
// The fields stay writable; a later change is not validated again and the
// derived values follow it.
struct WingStructure {
    VectorXd y;   // spanwise coordinate, strictly increasing, m
    VectorXd z;   // height, m
    VectorXd EI;  // bending stiffness, > 0, N·m²
    VectorXd GJ;  // torsional stiffness, > 0, N·m²

    // Fails with "主翼ステーションは奇数個にしてください" (fewer than 3 or an
    // even number of stations), "y・z・EI・GJの要素数を一致させてください",
    // "y・z・EI・GJには有限の数値を入れてください" (NaN or infinity),
    // "翼幅座標yは左から右へ増加させてください" and
    // "EIとGJは正の値にしてください", tested in this order.
    WingStructure(VectorXd y, VectorXd z, VectorXd EI, VectorXd GJ);

    // The whole wing from the right half wing, stations from the root (y = 0
    // within 1e-12) outward: the left half is its mirror image, the root not
    // repeated (2m - 1 stations). Heights come from z_half when given, else
    // from dihedral_deg_half (m station or m - 1 segment angles, integrated
    // outward from z = 0 at the root), else zero.
    static WingStructure from_half_wing(const VectorXd& y_half, const VectorXd& EI_half, const VectorXd& GJ_half,
                                        const std::optional<VectorXd>& z_half = std::nullopt,
                                        const std::optional<VectorXd>& dihedral_deg_half = std::nullopt);

    Eigen::Index size() const { return y.size(); }
    // The root station, n div 2.
    Eigen::Index root() const { return y.size() / 2; }
    // Segment centres and heights (n - 1 values).
    VectorXd y_cp() const;
    VectorXd z_cp() const;
    // Segment inclination from +y, degrees: a segment rising toward the right
    // tip is positive (so a wing with dihedral is negative on the left half).
    VectorXd dihedral_deg() const;
};

// The lumped loads of each segment (n - 1 values each). An absent array is
// zero on every segment.
struct DistributedLoads {
    DistributedLoads(VectorXd normal) : normal_force(std::move(normal)) {}
    DistributedLoads(VectorXd normal, const std::optional<VectorXd>& tangential,
                     const std::optional<VectorXd>& pitching = std::nullopt,
                     const std::optional<VectorXd>& weight = std::nullopt,
                     const std::optional<VectorXd>& normal_offset = std::nullopt)
        : normal_force(std::move(normal)),
          tangential_force(tangential),
          pitching_moment(pitching),
          panel_weight(weight),
          normal_force_offset_moment(normal_offset) {}

    VectorXd normal_force;                     // N, normal to the segment, positive upward
    std::optional<VectorXd> tangential_force;  // N, chordwise
    std::optional<VectorXd> pitching_moment;   // N·m about the beam axis, nose-up positive
    std::optional<VectorXd> panel_weight;      // N, positive downward
    // N·m: the normal force's first moment about the segment's centre along
    // the segment, positive when the force's line of action lies outboard of
    // the centre (toward the tip of its half) under an upward force, i.e.
    // normal force × outboard offset. Absent, each normal force acts at its
    // segment's centre; given, the segment's normal load is taken as running
    // linearly along the segment with that resultant and that moment. A
    // weight lying off the centre adds its own (−weight × outboard offset).
    std::optional<VectorXd> normal_force_offset_moment;
};

// The solution of one load case.
struct StructureResult {
    VectorXd y;               // m, a copy of the beam's stations
    VectorXd shear;           // N
    VectorXd bending_moment;  // N·m, positive upward
    VectorXd torque;          // N·m
    VectorXd deflection;      // m, positive upward
    VectorXd bend_angle_deg;  // degrees
    VectorXd twist_deg;       // degrees, positive nose-up
    double root_shear_left = 0.0;
    double root_shear_right = 0.0;
    double root_bending_moment_left = 0.0;
    double root_bending_moment_right = 0.0;
    double root_torque_left = 0.0;
    double root_torque_right = 0.0;
    double tip_deflection_left = 0.0;
    double tip_deflection_right = 0.0;
    double tip_twist_deg_left = 0.0;
    double tip_twist_deg_right = 0.0;
};

// Shear V, bending moment M and torque Q per station, each half summed from
// its tip toward the root; Q is taken about the beam's axis at the station
// (its outboard segment), so a chordwise force on a straight beam's axis
// twists nothing. The root entries hold the left half's sums; the right
// half's root sums are kept apart.
struct InternalLoads {
    VectorXd shear, bending_moment, torque;
    double root_shear_right = 0.0;
    double root_bending_moment_right = 0.0;
    double root_torque_right = 0.0;
};

// The load arrays of `count` values, absent ones as zeros (C the normal
// force's offset moment). Fails with "法線荷重は梁区間ごとに1個必要です" or
// "荷重配列の長さが梁区間数と一致しません".
struct NormalisedLoads {
    VectorXd N, T, P, W, C;
};
NormalisedLoads normalised_loads(const DistributedLoads& loads, Eigen::Index count);

InternalLoads calculate_internal_loads(const WingStructure& structure, const DistributedLoads& loads);

// Deflection (m), bend angle and twist (degrees) of the beam clamped at the
// root, each half integrated outward by the trapezoidal rule along the arc.
// The left half starts from the root entries of M and Q, the right half from
// root_moment_right and root_torque_right when given (else the same entries).
struct BeamDeformation {
    VectorXd deflection, bend_angle_deg, twist_deg;
};
BeamDeformation calculate_deformation(const WingStructure& structure, const VectorXd& bending_moment,
                                  const VectorXd& torque, std::optional<double> root_moment_right = std::nullopt,
                                  std::optional<double> root_torque_right = std::nullopt);

StructureResult solve_structure(const WingStructure& structure, const DistributedLoads& loads);

// The bending moment anywhere along the beam, not only at its stations: each
// segment's loads spread evenly along it (their resultants at its centre, as
// the station sums take them), so that inside a segment the moment runs as
// the outboard loads' levers and a quadratic share of its own load; a normal
// force's offset moment tilts its spread linearly along the segment, adding
// C·(3σ² − 2σ³) for the share σ outboard of the point. At the stations it is
// the moment of calculate_internal_loads, each half's own at the root.
class BendingAlongBeam {
public:
    BendingAlongBeam(const WingStructure& structure, const DistributedLoads& loads);
    // The moment at the fraction t of segment j (0 at its station nearer the
    // root, 1 at its outer one), N·m, positive upward.
    double at(Eigen::Index segment, double t) const;

private:
    VectorXd y_, z_, yc_, zc_;
    VectorXd vertical_, horizontal_;  // per segment: N·cos γ − W and N·sin Γ, Γ seen outward
    VectorXd offset_moment_;          // per segment: the normal force's offset moment C
    Eigen::Index root_ = 0;
};

}  // namespace halvane::structure
