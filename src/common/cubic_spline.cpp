#include "common/cubic_spline.h"

#include <algorithm>
#include <utility>

#include "common/errors.h"

namespace halvane {

NaturalCubicSpline::NaturalCubicSpline(Eigen::VectorXd knots, Eigen::MatrixXd values, SplineEnds ends)
    : t_(std::move(knots)), y_(std::move(values)) {
    const Eigen::Index n = t_.size();
    if (n < 2 || y_.rows() != n) throw InvalidValue("スプラインには 2 点以上の節点と同じ数の値が要ります");
    if (!t_.allFinite() || !y_.allFinite()) throw InvalidValue("スプラインの節点と値は有限の数でなければなりません");
    for (Eigen::Index i = 1; i < n; ++i) {
        if (!(t_[i] > t_[i - 1])) throw InvalidValue("スプラインの節点は単調に増えなければなりません");
    }

    // Second derivatives M: at every inner knot
    //   h0 M_(i-1) + 2 (h0 + h1) M_i + h1 M_(i+1) = 6 (d1 - d0),
    // d the slopes of the chords; at the ends M_0 = M_(n-1) = 0 (natural)
    // or M_0 - M_1 = M_(n-1) - M_(n-2) = 0 (parabolic). The inner rows are
    // strictly diagonally dominant and every pivot of the elimination stays
    // positive (the parabolic first row only raises the next pivot, the last
    // one is 1 plus a positive share), so elimination without pivoting is
    // stable however uneven the gaps.
    const Eigen::Index d = y_.cols();
    m_ = Eigen::MatrixXd::Zero(n, d);
    if (n < 3) return;
    const bool parabolic = ends == SplineEnds::parabolic;
    Eigen::VectorXd c = Eigen::VectorXd::Zero(n);  // eliminated upper diagonal
    Eigen::MatrixXd r = Eigen::MatrixXd::Zero(n, d);
    // Row 0: M_0 = 0, or M_0 - M_1 = 0.
    c[0] = parabolic ? -1.0 : 0.0;
    for (Eigen::Index i = 1; i + 1 < n; ++i) {
        const double h0 = t_[i] - t_[i - 1], h1 = t_[i + 1] - t_[i];
        const double pivot = 2.0 * (h0 + h1) - h0 * c[i - 1];
        c[i] = h1 / pivot;
        for (Eigen::Index k = 0; k < d; ++k) {
            const double rhs = 6.0 * ((y_(i + 1, k) - y_(i, k)) / h1 - (y_(i, k) - y_(i - 1, k)) / h0);
            r(i, k) = (rhs - h0 * r(i - 1, k)) / pivot;
        }
    }
    // Row n-1: M_(n-1) = 0, or M_(n-1) - M_(n-2) = 0 with M_(n-2) = r - c M_(n-1).
    if (parabolic) m_.row(n - 1) = r.row(n - 2) / (1.0 + c[n - 2]);
    for (Eigen::Index i = n - 2; i >= 0; --i) {
        if (i == 0 && !parabolic) break;
        m_.row(i) = r.row(i) - c[i] * m_.row(i + 1);
    }
}

Eigen::Index NaturalCubicSpline::interval(double t) const {
    const Eigen::Index n = t_.size();
    const double* begin = t_.data();
    const Eigen::Index j = std::upper_bound(begin, begin + n, t) - begin;
    return std::clamp<Eigen::Index>(j - 1, 0, n - 2);
}

void NaturalCubicSpline::evaluate_into(double t, int derivative, double* out, Eigen::Index stride) const {
    const Eigen::Index i = interval(t);
    const double h = t_[i + 1] - t_[i];
    const double a = (t_[i + 1] - t) / h, b = (t - t_[i]) / h;
    for (Eigen::Index k = 0; k < y_.cols(); ++k) {
        const double y0 = y_(i, k), y1 = y_(i + 1, k), m0 = m_(i, k), m1 = m_(i + 1, k);
        double v = 0.0;
        switch (derivative) {
            case 0:
                // From the nearer knot: exact at both knots and on constant data.
                v = (b <= 0.5 ? y0 + b * (y1 - y0) : y1 - a * (y1 - y0)) +
                    ((a * a * a - a) * m0 + (b * b * b - b) * m1) * (h * h / 6.0);
                break;
            case 1:
                v = (y1 - y0) / h + ((1.0 - 3.0 * a * a) * m0 + (3.0 * b * b - 1.0) * m1) * (h / 6.0);
                break;
            case 2:
                v = a * m0 + b * m1;
                break;
            case 3:
                v = (m1 - m0) / h;
                break;
            default:
                v = 0.0;
        }
        out[k * stride] = v;
    }
}

Eigen::RowVectorXd NaturalCubicSpline::operator()(double t, int derivative) const {
    Eigen::RowVectorXd out(y_.cols());
    evaluate_into(t, derivative, out.data(), 1);
    return out;
}

Eigen::MatrixXd NaturalCubicSpline::operator()(const Eigen::Ref<const Eigen::VectorXd>& t, int derivative) const {
    Eigen::MatrixXd out(t.size(), y_.cols());
    for (Eigen::Index j = 0; j < t.size(); ++j) evaluate_into(t[j], derivative, &out(j, 0), out.rows());
    return out;
}

}  // namespace halvane
