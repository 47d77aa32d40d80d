// Result records of the Eppler airfoil program's analysis cards: the velocity
// distribution of an angle list, the boundary-layer result of one angle with
// its entries per Reynolds number, the curves of the H-R diagram and the
// record of a template request. The program's Results collect them; arrays
// are zero-based copies that later changes of the state do not reach.
#pragma once

#include <Eigen/Core>
#include <string>
#include <vector>

#include "common/ordered_map.h"

namespace halvane::eppler {

// The ALFA card's distributions of one angle list.
struct VelocityDistribution {
    std::string name;                 // NAMP
    Eigen::VectorXd alphas;           // user's reference: ALV - DARF*DARG
    Eigen::VectorXd alphas_internal;  // ALV(1..NAL), from the zero-lift line
    Eigen::VectorXd x, y;             // X, Y(1..NQ)
    Eigen::MatrixXd values;           // NQ x NAL: |v|/V, or Cp when is_cp
    bool is_cp = false;
    Eigen::VectorXd cl, cm;          // CRL, CML(1..NAL)
    double thickness_percent = 0.0;  // 100 * dia
    double alpha0_deg = 0.0;         // DARG
    double cm0 = 0.0;                // CM after the lift and moment integration
    double eta = 0.0;                // ETA
    std::string reference;           // "ZERO-LIFT LINE" or "CHORD LINE"
    // Per angle: true when the Mach correction was impossible at some point
    // (the local speed too high for it). The speed there is the uncorrected
    // one, and so are the distribution, lift and moment built on it.
    std::vector<bool> mach_correction_failed;
};

// The viscous result of one angle at one Reynolds number.
struct ReynoldsResult {
    double cl = 0.0, cd = 0.0, cm = 0.0;
    double alpha_eff = 0.0;                       // effective angle, degrees
    double cd_upper = 0.0, cd_lower = 0.0;        // |CW| of each surface
    double s_sep_upper = 0.0, s_sep_lower = 0.0;  // separated arc length to the trailing edge
    double s_trans_upper = 0.0,
           s_trans_lower = 0.0;  // arc length from transition to the trailing edge
    bool bubble_upper = false, bubble_lower = false;  // CW < 0: laminar separation bubble
    int mu = 0;                                       // transition criterion
    // The x coordinate (contour units) of the transition point of each
    // surface; the trailing-edge x when the layer stays laminar.
    double x_trans_upper = 0.0, x_trans_lower = 0.0;
    // False when the panel step gave up on some panel of either surface in
    // the march that produced this result, or when much of a surface is
    // separated (see separated_widely, which holds whenever
    // separated_at_transition does).
    bool converged = true;
    // A surface whose layer, once turbulent, separated within a short run and
    // then stayed separated over much of the surface: at the momentum-
    // thickness Reynolds numbers of a transition at the nose the turbulent
    // closure does not hold, so the separated length, and the lift reduced
    // by it, are an artefact of the method rather than a stall.
    bool separated_at_transition = false;
    // A surface with more than a quarter of its arc separated, wherever the
    // separation began: the drag of Squire and Young holds for an attached
    // wake only (past separation the method keeps the drag of the separation
    // point, far below that of a stalled section), so such a result is not
    // converged either.
    bool separated_widely = false;
};

// The boundary-layer result of one angle.
struct BoundaryLayerRecord {
    double alpha = 0.0;           // user's reference: ALV - DARF*ALN
    double alpha_internal = 0.0;  // ALV
    // Keyed by the Reynolds number; entries in the order of the card, a
    // repeated Reynolds number holding the result of its later index.
    OrderedMap<double, ReynoldsResult> re;
};

// One curve of the H-R diagram.
struct HRCurve {
    double re = 0.0;
    std::vector<double> log_re_d2;  // log10(U*delta2*Re)
    std::vector<double> h32;        // |H32|, plus 0.25 on the lower surface
};

// One template request: the chords exactly as given.
struct TemplateRecord {
    std::vector<double> chords;
};

}  // namespace halvane::eppler
