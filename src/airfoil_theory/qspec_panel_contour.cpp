// Contour preparation of the panel method: normalising, the thinned cosine
// grid and the resampling of both surfaces with a monotone cubic.
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "airfoil_theory/qspec_panel.h"
#include "airfoil_theory/theory_adapter.h"
#include "common/errors.h"
#include "common/monotone_cubic.h"
#include "common/numeric.h"

namespace halvane::qspec_panel {

Contour normalize(const Samples& x, const Samples& y) {
    if (x.size() != y.size() || x.size() < 8) throw InvalidValue("翼型の座標が足りません");
    if (!x.isFinite().all() || !y.isFinite().all()) throw InvalidValue("座標に有限でない値があります");
    Eigen::Index n = x.size();
    if (std::abs(x[n - 1] - x[0]) < 1e-12 && std::abs(y[n - 1] - y[0]) < 1e-12) --n;
    const Samples xs = x.head(n), ys = y.head(n);
    const double x_min = xs.minCoeff();
    const double chord = xs.maxCoeff() - x_min;
    if (!(chord > 0.0)) throw InvalidValue("翼弦が 0 です");
    return Contour{(xs - x_min) / chord, ys / chord};
}

namespace detail {

Samples cosine_grid(double points, double min_spacing) {
    if (!(points >= 2.0)) throw InvalidValue("点の数は 2 以上にしてください");
    const int n = static_cast<int>(std::min(std::trunc(points), 1e8));
    const Eigen::VectorXd theta = linspace(0.0, std::numbers::pi, n);
    const Samples s = 0.5 * (1.0 - theta.array().cos());
    std::vector<bool> keep(size_t(n), true);
    int anchor = n - 1;
    for (int i = n - 2; i >= 1; --i) {
        if (s[anchor] - s[i] < min_spacing) {
            keep[size_t(i)] = false;
        } else {
            anchor = i;
        }
    }
    std::vector<double> kept;
    for (int i = 0; i < n; ++i)
        if (keep[size_t(i)]) kept.push_back(s[i]);
    return Eigen::Map<const Samples>(kept.data(), Eigen::Index(kept.size()));
}

Contour close(const Samples& x, const Samples& y) {
    const Eigen::Index n = x.size();
    if (n == 0 || !(std::abs(x[0] - x[n - 1]) > 1e-10 || std::abs(y[0] - y[n - 1]) > 1e-10))
        return Contour{x, y};
    Contour c{Samples(n + 1), Samples(n + 1)};
    c.x << x, x[0];
    c.y << y, y[0];
    return c;
}

}  // namespace detail

Contour resample(const Samples& x_in, const Samples& y_in, double points, double min_spacing) {
    const Contour c = normalize(x_in, y_in);
    const Eigen::Index n = c.x.size();
    const Eigen::Index te = argmax(c.x.matrix());
    // Rotated so that the rearmost point P comes first, then P again at the end.
    Samples x(n + 1), y(n + 1);
    for (Eigen::Index k = 0; k < n; ++k) {
        x[k] = c.x[(te + k) % n];
        y[k] = c.y[(te + k) % n];
    }
    x[n] = x[0];
    y[n] = y[0];
    // An open trailing edge whose end points are not at quite the same x
    // (catalogue files round them apart by 1e-5 chords and more): P is one
    // end of the file's loop and the other end Q, across the base, ends the
    // other surface. Run on to P, that surface would close the gap with a
    // hook, and the panel solution would put its Kutta condition there (NACA
    // 0012 with a 0.28 % gap and ends 3e-5 apart in x: CL 0.50 or -0.02 at 2
    // degrees instead of 0.24; trainer60, whose surfaces both end steeply at
    // a 0.67 % base: -0.21 instead of 0.20). That surface is carried on along
    // its last segment to the x of P instead, or held level where that
    // segment is steep. A segment from Q to P that runs on along Q's last
    // segment (within 30 degrees) is the end of Q's surface, not a base, and
    // so is one no steeper than 45 degrees to a first point repeated at the
    // end: a trailing edge listed once or repeated closes at P, and so does a
    // loop whose ends lie elsewhere.
    const auto carried = [&](Eigen::Index q, Eigen::Index prev) {
        const double run = x[q] - x[prev];
        if (!(run > 0.0) || std::abs(y[q] - y[prev]) > run) return y[q];
        return y[q] + (y[q] - y[prev]) / run * (x[0] - x[q]);
    };
    const bool repeats_first = c.x.size() < x_in.size();
    const auto across_base = [&](Eigen::Index q, Eigen::Index prev) {
        const double dx = x[0] - x[q];
        const std::complex<double> last(x[q] - x[prev], y[q] - y[prev]), closing(dx, y[0] - y[q]);
        return dx > 0.0 && !(std::abs(std::arg(closing / last)) < std::numbers::pi / 6.0) &&
               !(repeats_first && std::abs(y[0] - y[q]) <= dx);
    };
    if (n > 3) {
        if (te == 0 && across_base(n - 1, n - 2)) {
            y[n] = carried(n - 1, n - 2);
        } else if (te == n - 1 && across_base(1, 2)) {
            y[0] = carried(1, 2);
        }
    }
    const Eigen::Index le = argmin(x.matrix());
    // A nose between two points is the first point of both surfaces.
    Eigen::MatrixX2d loop(n, 2);
    loop.col(0) = x.head(n).matrix();
    loop.col(1) = y.head(n).matrix();
    const theory_adapter::LeadingEdge nose = theory_adapter::leading_edge(loop, le);
    const Eigen::Index upper_end = nose.after < 0 ? le - 1 : le;
    const Eigen::Index lower_start = nose.after > 0 ? le + 1 : le;
    const auto with_nose = [&](Samples v, double value) {
        if (nose.after == 0) return v;
        v.conservativeResize(v.size() + 1);
        v[v.size() - 1] = value;
        return v;
    };
    Samples ux = with_nose(x.head(upper_end + 1), nose.point[0]).reverse();
    Samples uy = with_nose(y.head(upper_end + 1), nose.point[1]).reverse();
    Samples lx = with_nose(x.tail(n + 1 - lower_start).reverse(), nose.point[0]).reverse();
    Samples ly = with_nose(y.tail(n + 1 - lower_start).reverse(), nose.point[1]).reverse();
    if (ux.size() < 3 || lx.size() < 3) throw InvalidValue("上下面に分けられません");
    if (uy.mean() < ly.mean()) {
        std::swap(ux, lx);
        std::swap(uy, ly);
    }
    const Samples xs = detail::cosine_grid(points, min_spacing);
    Samples yu = monotone_cubic(ux, uy, xs);
    Samples yl = monotone_cubic(lx, ly, xs);
    yu[0] = yl[0] = 0.5 * (yu[0] + yl[0]);
    const Eigen::Index m = xs.size();
    Contour out{Samples(2 * m - 1), Samples(2 * m - 1)};
    out.x << xs.reverse(), xs.tail(m - 1);
    out.y << yu.reverse(), yl.tail(m - 1);
    return out;
}

}  // namespace halvane::qspec_panel
