// The local circulation method for a swept wing in sideslip (kernel of the
// induced-velocity integral after the textbook's eq. (2.59), basis wings
// after eqs. (5.10) to (5.21)): the spanwise circulation as the sum of 2m + 1
// elliptically loaded basis wings, m eccentric ones on each half reaching
// from the tip inwards along the swept quarter-chord line and one over the
// whole span, their amplitudes solved with one control point each.
//
// The inner ends of the side basis wings are spaced by the cosine rule,
// close together at the root and at the tip, where the loading of a swept
// wing changes fastest (the root's kink and the tip); evenly spaced ends
// left the lift slope of a rectangular wing of aspect ratio 5 swept 45
// degrees 10 % low at 6 basis wings per side. Each control point sits where
// the upwash of the outboard basis wings' inner ends is summed without the
// error of order sqrt(spacing) that the middle of the interval leaves
// (default_collocation).
//
// The non-dimensional planform frame: origin at the root of the quarter-chord
// line, xi along the free stream (downstream positive), eta across it (right
// half positive), unit length one half of the quarter-chord line. The right
// half runs to (sin(L - b), cos(L - b)), the left half to (sin(L + b),
// -cos(L + b)), L the sweep and b the sideslip. Angles in radians, lengths in
// any consistent unit. Refusals are InvalidValue with short English messages.
//
// The section condition is flow tangency on the line (a/4 pi) c behind the
// quarter-chord line (three-quarter chord for a = 2 pi): the downwash there
// equals V alpha, so the lift coefficient does not depend on the speed.
#pragma once

#include <Eigen/Core>
#include <numbers>
#include <optional>
#include <tuple>
#include <utility>

#include "common/json_text.h"
#include "wing/span_function.h"

namespace halvane::wing::lcm {

using ScalarFunction = SpanFunction;

// The wing and its discretisation; checked on construction, never changed.
class WingGeometry {
public:
    // Throws "span must be positive", "m must be at least 1", "sweep +
    // sideslip is too close to 90 degrees" or "sweep - sideslip is too close
    // to 90 degrees", the first that applies.
    WingGeometry(double span, double sweep, double sideslip = 0.0, int m = 6);

    double span() const { return _span; }
    double sweep() const { return _sweep; }
    double sideslip() const { return _sideslip; }
    int m() const { return _m; }
    int size() const { return 2 * _m + 1; }  // basis wings, amplitudes, control points

private:
    double _span, _sweep, _sideslip;
    int _m;
};

struct LCMResult {
    Eigen::VectorXd gamma;             // peak circulation of each basis wing, column order
    Eigen::VectorXd downwash;          // at the control points
    Eigen::MatrixXd influence_matrix;  // the matrix used
    double condition_number = 0.0;     // 2-norm, of the solved system's matrix
    double residual_norm = 0.0;

    // gamma, downwash, condition_number, residual_norm (no matrix).
    Json as_dict() const;
};

// The distance q_j = (1 - cos(pi j / (m + 1))) / 2 from the root, along its
// half of the quarter-chord line (unit: the half's length), at which side
// basis wing j = 1 .. m begins; 0 for j = 0 and 1 for j = m + 1.
double basis_inner_end(int j, int m);

// The side lengths (1 - q_j) b / (2 cos sweep), j = 1 .. m, for the left and
// again for the right basis wings, then the span: the amplitudes over these
// are the unknowns of the influence matrix.
Eigen::VectorXd basis_denominators(const WingGeometry& geometry);

// One control point in each interval [q_k, q_k+1] between the inner ends of
// the side basis wings, 0.3027 of its width inboard of q_k+1 (the zero of
// the Hurwitz zeta function zeta(1/2, .)), on the quarter-chord line moved
// `xi_offset` downstream: m left (inboard first), m right, then the centre
// point.
std::pair<Eigen::VectorXd, Eigen::VectorXd> default_collocation(const WingGeometry& geometry, double xi_offset = 0.08);

// Internal pieces of the influence integral, exposed for their tests.
//
// The value L - M - N of the kernel at positions s along one half (branch 1
// towards +eta, s in [0, 1]; branch 2, s in [-1, 0]) of a basis wing's bound
// vortex, for the control point (xi, eta) in that wing's frame. Throws "a
// control point coincides with a basis-wing origin", "branch must be 1 or 2"
// or "control point lies on a kernel singularity".
Eigen::ArrayXd kernel_terms(double xi, double eta, const Eigen::ArrayXd& s, double lambda_1, double lambda_2,
                             int branch);
// The control point in the frame of basis wing `column` (scaled by its half
// length) and that wing's angle pair: (x', y', lambda_1, lambda_2).
std::tuple<double, double, double, double> basis_coordinates(double xi, double eta, int column,
                                                              const WingGeometry& geometry);

struct ModelOptions {
    int quadrature_order = 96;  // Gauss-Legendre nodes per segment, at least 8
    bool neglect_external_upwash = false;
};

class LocalCirculationModel {
public:
    using Options = ModelOptions;

    // Throws "xi and eta must each have shape (<size>,)" or
    // "quadrature_order must be at least 8".
    LocalCirculationModel(WingGeometry geometry, Eigen::VectorXd xi, Eigen::VectorXd eta, Options options = {});
    static LocalCirculationModel from_default_collocation(const WingGeometry& geometry, double xi_offset = 0.08,
                                                          Options options = {});

    const WingGeometry& geometry() const { return _geometry; }
    const Eigen::VectorXd& xi() const { return _xi; }
    const Eigen::VectorXd& eta() const { return _eta; }
    int quadrature_order() const { return _options.quadrature_order; }
    bool neglect_external_upwash() const { return _options.neglect_external_upwash; }

    // Span station of every control point, in the unit of the span.
    Eigen::VectorXd physical_y() const;

    // The downwash at control point i per unit of gamma_j / d_j; built once
    // and cached (rebuilt on request); always a copy.
    Eigen::MatrixXd influence_matrix(bool rebuild = false);

    // Amplitudes for the given downwash at the control points. Throws
    // "downwash must have shape (<size>,)"; SingularSystem.
    LCMResult solve_downwash(const Eigen::VectorXd& downwash);

    // One row per station y, one column per basis wing: the unit elliptic
    // shape of each basis wing there.
    Eigen::MatrixXd basis_values(const Eigen::VectorXd& y) const;

    // Flow tangency at the control stations physical_y, each moved onto the
    // line (a/4 pi) c behind its half of the quarter-chord line; chord,
    // incidence (rad) and slope (per rad) are functions of y. The result
    // carries the influence matrix at those points and the downwash there.
    // Throws "speed must be positive", "chord and lift_curve_slope must be
    // positive"; SingularSystem.
    LCMResult solve_section_boundary(double speed, const ScalarFunction& chord, const ScalarFunction& incidence,
                                     const ScalarFunction& lift_curve_slope = 2.0 * std::numbers::pi);

    // Gamma(y) = E(y) gamma; throws "gamma must have shape (<size>,)".
    Eigen::VectorXd circulation_distribution(const Eigen::VectorXd& y, const Eigen::VectorXd& gamma) const;
    // rho V Gamma(y); throws "density and speed must be positive" first.
    Eigen::VectorXd lift_distribution(const Eigen::VectorXd& y, const Eigen::VectorXd& gamma, double density,
                                      double speed) const;

private:
    Eigen::MatrixXd _matrix_at(const Eigen::VectorXd& xi, const Eigen::VectorXd& eta) const;
    std::string _shape_message(const char* name) const;

    WingGeometry _geometry;
    Eigen::VectorXd _xi, _eta;
    Options _options;
    Eigen::VectorXd _nodes, _weights;  // Gauss-Legendre on [-1, 1]
    std::optional<Eigen::MatrixXd> _influence;
};

}  // namespace halvane::wing::lcm
