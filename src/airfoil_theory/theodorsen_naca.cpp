#include "airfoil_theory/theodorsen_naca.h"

#include "airfoil_theory/naca4.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

#include "airfoil/airfoil_repair.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::theodorsen {

namespace {

constexpr double kPi = std::numbers::pi;

long long code_part(const std::string& code, const std::string& part) {
    const auto v = parse_int(part);
    if (!v) throw InvalidValue("NACA 4 桁の番号として読めません: " + code);
    return *v;
}

// One surface sorted by x (stable, so equal abscissae keep their order) and
// interpolated at the stations, clamped to its end values outside its range.
Eigen::VectorXd surface_at(const Contour& s, const Eigen::VectorXd& stations) {
    std::vector<Eigen::Index> order(static_cast<size_t>(s.x.size()));
    std::iota(order.begin(), order.end(), Eigen::Index{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](Eigen::Index l, Eigen::Index r) { return s.x[l] < s.x[r]; });
    Eigen::VectorXd xs(s.x.size()), ys(s.x.size());
    for (size_t i = 0; i < order.size(); ++i) {
        xs[Eigen::Index(i)] = s.x[order[i]];
        ys[Eigen::Index(i)] = s.y[order[i]];
    }
    return interp(stations, xs, ys);
}

}  // namespace

Contour naca4(const std::string& code_in, int n, bool closed_te) {
    std::string code = code_in;
    if (code.size() < 4) code.insert(0, 4 - code.size(), '0');
    const double m = static_cast<double>(code_part(code_in, code.substr(0, 1))) / 100.0;
    const double p = static_cast<double>(code_part(code_in, code.substr(1, 1))) / 10.0;
    const double t = static_cast<double>(code_part(code_in, code.substr(2))) / 100.0;

    const long long k = floor_div(static_cast<long long>(n) + 1, 2);
    if (k < 0) throw InvalidValue("点数が負になります");
    if (k == 0) return Contour{Samples(0), Samples(0)};

    const naca4::Surfaces s = naca4::surfaces({m, p, t}, static_cast<int>(k), closed_te);
    const Eigen::Index kk = static_cast<Eigen::Index>(k);
    const Samples &xu = s.xu, &yu = s.yu, &xl = s.xl, &yl = s.yl;
    Contour out{Samples(2 * kk - 1), Samples(2 * kk - 1)};
    for (Eigen::Index j = 0; j < kk; ++j) {
        out.x[j] = xu[kk - 1 - j];
        out.y[j] = yu[kk - 1 - j];
    }
    for (Eigen::Index j = 1; j < kk; ++j) {
        out.x[kk - 1 + j] = xl[j];
        out.y[kk - 1 + j] = yl[j];
    }
    return out;
}

Contour naca4(int code, int n, bool closed_te) { return naca4(std::to_string(code), n, closed_te); }

ShapeTable thickness_and_camber(const Samples& x_in, const Samples& y_in, int m) {
    if (x_in.size() != y_in.size()) throw InvalidValue("x と y の長さが違います");
    // The contour is expected to lie with its chord on the x axis: both
    // signs of y must occur.
    if (!(y_in >= 0.0).any() || !(y_in <= 0.0).any()) throw InvalidValue("上面か下面の点がありません");
    // A loop may be listed from any of its points: it is read from its
    // trailing edge. Read from its own first point, a loop listed from the
    // nose (the exact sections, a mapped section's surface) had a single
    // point for one surface: the ellipse of psi = 0.1 measured 5.0 % thick
    // with -2.5 % camber (tanh psi = 9.97 % and none), NACA 2412 listed from
    // its 60th point 7.2 % camber.
    Eigen::MatrixX2d loop(x_in.size(), 2);
    loop.col(0) = x_in.matrix();
    loop.col(1) = y_in.matrix();
    const Eigen::MatrixX2d from_edge = airfoil_repair::trailing_edge_first(loop);
    const Samples x = from_edge.col(0).array();
    const Samples y = from_edge.col(1).array();
    // The surfaces are the two runs of points on either side of the leading
    // edge (the first point of least x), which belongs to both; the run of
    // higher mean ordinate is the upper one. Splitting by the sign of y would
    // hand the aft lower surface of a strongly cambered section, which rises
    // above y = 0, to the upper surface (NACA 9412 measured 14.6 % thick).
    Eigen::Index lead = 0;
    for (Eigen::Index k = 1; k < x.size(); ++k)
        if (x[k] < x[lead]) lead = k;
    const Eigen::Index after = x.size() - lead;
    Contour first{x.head(lead + 1), y.head(lead + 1)};
    Contour second{x.tail(after), y.tail(after)};
    if (second.y.mean() > first.y.mean()) std::swap(first, second);
    return thickness_and_camber(first, second, m);
}

ShapeTable thickness_and_camber(const Contour& upper, const Contour& lower, int m) {
    if (m < 3) throw InvalidValue("測定点の数 m は 3 以上にしてください");
    if (upper.x.size() == 0 || lower.x.size() == 0) throw InvalidValue("上面か下面の点がありません");
    const double x_min = std::min(upper.x.minCoeff(), lower.x.minCoeff());
    const double c = std::max(upper.x.maxCoeff(), lower.x.maxCoeff()) - x_min;
    const Eigen::Index count = m - 2;
    Eigen::VectorXd stations(count);
    for (Eigen::Index i = 0; i < count; ++i)
        stations[i] = x_min + c * (static_cast<double>(i + 1) / static_cast<double>(m - 1));
    const Eigen::VectorXd yu = surface_at(upper, stations);
    const Eigen::VectorXd yl = surface_at(lower, stations);
    const Eigen::VectorXd thickness = yu - yl;
    const Eigen::VectorXd mean = 0.5 * (yu + yl);
    const Eigen::Index it = argmax(thickness);
    const Eigen::Index ic = argmax(mean.cwiseAbs());
    ShapeTable out;
    out.insert_or_assign("chord", c);
    out.insert_or_assign("t_c", thickness[it] / c);
    out.insert_or_assign("x_t_c", (stations[it] - x_min) / c);
    out.insert_or_assign("camber_c", mean[ic] / c);
    out.insert_or_assign("x_camber_c", (stations[ic] - x_min) / c);
    return out;
}

ClLimits cl_limits(double R, double chord, double alpha_plus_beta) {
    if (chord == 0.0) throw DivisionByZero("翼弦が 0 です");
    const double s = std::sin(alpha_plus_beta);
    return ClLimits{2.0 * kPi * s, ((8.0 * kPi * R) / chord) * s, 4.0 * kPi * s};
}

}  // namespace halvane::theodorsen
