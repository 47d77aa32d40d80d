// Natural cubic spline on non-uniform knots: the one piecewise cubic through
// every (t_i, y_i) that is twice continuously differentiable and has zero
// second derivative at the first and the last knot. Any number of value
// columns share the knots (x and y of a contour over its arc length, say).
#pragma once

#include <Eigen/Core>

namespace halvane {

// The end conditions of the spline at its first and last knot: `natural`,
// zero second derivative; `parabolic`, zero third derivative (the second
// derivative of the end interval is that of its inner knot, so the end
// intervals are parabolas), as XFOIL splines a contour. Through a few points
// that end on a curved stretch (a sparse trailing edge) the natural ends
// straighten the last interval; parabolic ones keep its curvature, and
// reproduce any parabola exactly.
enum class SplineEnds { natural, parabolic };

class NaturalCubicSpline {
public:
    NaturalCubicSpline() = default;

    // `knots` strictly increasing and finite (gaps down to 1e-12 and below
    // are fine), at least two of them; `values` one row per knot, finite.
    // Two knots give the straight line. Throws InvalidValue otherwise.
    NaturalCubicSpline(Eigen::VectorXd knots, Eigen::MatrixXd values, SplineEnds ends = SplineEnds::natural);

    Eigen::Index size() const { return t_.size(); }
    Eigen::Index dimension() const { return y_.cols(); }
    const Eigen::VectorXd& knots() const { return t_; }

    // The value (derivative 0) or the first, second or third derivative with
    // respect to the knot parameter at t (higher orders are 0). Outside the
    // knots the end cubics continue.
    Eigen::RowVectorXd operator()(double t, int derivative = 0) const;
    // The same at every entry of t: one row per entry.
    Eigen::MatrixXd operator()(const Eigen::Ref<const Eigen::VectorXd>& t, int derivative = 0) const;

private:
    // Index i of the interval [t_i, t_(i+1)] that serves t.
    Eigen::Index interval(double t) const;
    void evaluate_into(double t, int derivative, double* out, Eigen::Index stride) const;

    Eigen::VectorXd t_;
    Eigen::MatrixXd y_;
    Eigen::MatrixXd m_;  // second derivatives at the knots
};

}  // namespace halvane
