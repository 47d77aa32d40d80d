// The fit of a map section to airfoil coordinates: the direct problem of the
// Theodorsen-Garrick map solved by Newton's method for several placements of
// the segment of eq. (5), the first placement whose contour is within the
// tolerance taken.
#include <algorithm>
#include <limits>
#include <cmath>
#include <complex>
#include <map>
#include <mutex>
#include <numbers>
#include <numeric>
#include <vector>

#include "common/dense_solver.h"
#include "airfoil_theory/inverse_design.h"
#include "airfoil_theory/theodorsen_geometry.h"
#include "airfoil_theory/theodorsen_spectral.h"
#include "airfoil_theory/theory_adapter.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::inverse_design {

namespace {

constexpr double kPi = std::numbers::pi;
// Linear interpolation of one side over its x, sorted (stable) so that a side
// that turns back in x near the leading edge still interpolates sensibly.
Samples side_at(const std::vector<double>& xs, const std::vector<double>& ys, const Samples& t) {
    std::vector<size_t> order(xs.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t l, size_t r) { return xs[l] < xs[r]; });
    Eigen::VectorXd xp(Eigen::Index(xs.size())), fp(Eigen::Index(xs.size()));
    for (size_t i = 0; i < order.size(); ++i) {
        xp[Eigen::Index(i)] = xs[order[i]];
        fp[Eigen::Index(i)] = ys[order[i]];
    }
    return interp(t.matrix(), xp, fp).array();
}

// Sum of the steps of a sequence of angles, each step of magnitude pi or more
// replaced by its equivalent in [-pi, pi].
double unwrapped_span(const Samples& angle) {
    double total = 0.0;
    for (Eigen::Index k = 1; k < angle.size(); ++k) {
        double step = angle[k] - angle[k - 1];
        if (std::abs(step) >= kPi) {
            const double reduced = floor_mod(step + kPi, 2.0 * kPi) - kPi;
            step = (reduced == -kPi && step > 0.0) ? kPi : reduced;
        }
        total += step;
    }
    return total;
}

}  // namespace

PreparedContour prepare_coordinates(const Samples& x_in, const Samples& y_in, int points) {
    if (x_in.size() != y_in.size()) throw InvalidValue("x と y の長さが違います");
    if (points < 3) throw InvalidValue("points は 3 以上にしてください");
    Eigen::Index n = x_in.size();
    const bool repeats_first =
        n >= 2 && std::abs(x_in[0] - x_in[n - 1]) < 1e-12 && std::abs(y_in[0] - y_in[n - 1]) < 1e-12;
    if (repeats_first) --n;
    if (n == 0) throw InvalidValue("翼型の座標が足りません");
    Samples x = x_in.head(n);
    Samples y = y_in.head(n);
    const double x_min = x.minCoeff();
    const double chord = x.maxCoeff() - x_min;
    if (!(chord > 0.0)) throw InvalidValue("翼弦が 0 です");
    x = (x - x_min) / chord;
    y = y / chord;
    const Eigen::Index le = argmin(x.matrix());

    std::vector<double> ux, uy, lx, ly;
    for (Eigen::Index k = le; k >= 0; --k) {
        ux.push_back(x[k]);
        uy.push_back(y[k]);
    }
    for (Eigen::Index k = le; k < n; ++k) {
        lx.push_back(x[k]);
        ly.push_back(y[k]);
    }
    // A loop whose trailing-edge point is listed once (or repeated at the end,
    // dropped above) ends on the surface just ahead of that point: the second
    // side runs on to it, or it would be cut short there, a gap found that is
    // not there and the side held flat over its last panel. A repeated point
    // reached along a segment no steeper than 45 degrees, or one that runs on
    // along the last panel (within 30 degrees), ends that surface whatever
    // the wedge angle there (goe15k, a 48 degree wedge, was given a gap of
    // 0.0022 and a flat lower end: CL 0.82 at 2 degrees against 0.714 of its
    // contour); one reached across a base keeps the gap open.
    Eigen::MatrixX2d loop(n, 2);
    loop.col(0) = x.matrix();
    loop.col(1) = y.matrix();
    const auto closed_by_repeat = [&] {
        if (!repeats_first || n < 3) return false;
        const double dx = x[0] - x[n - 1], dy = y[0] - y[n - 1];
        const std::complex<double> last_panel(x[n - 1] - x[n - 2], y[n - 1] - y[n - 2]), closing(dx, dy);
        return dx > 0.0 && (std::abs(dy) <= dx || std::abs(std::arg(closing / last_panel)) < radians(30.0));
    };
    if (le != 0 && (closed_by_repeat() || theory_adapter::closes_on_a_surface(loop))) {
        lx.push_back(x[0]);
        ly.push_back(y[0]);
    }
    if (ux.size() < 3 || lx.size() < 3) throw InvalidValue("上下面に分けられません");
    auto mean = [](const std::vector<double>& v) {
        return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    };
    if (mean(uy) < mean(ly)) {
        std::swap(ux, lx);
        std::swap(uy, ly);
    }
    const double gap = uy.back() - ly.back();
    for (size_t k = 0; k < ux.size(); ++k) uy[k] -= 0.5 * gap * ux[k];
    for (size_t k = 0; k < lx.size(); ++k) ly[k] += 0.5 * gap * lx[k];

    const int P = points;
    Samples t(P);
    for (int k = 0; k < P; ++k) t[k] = 0.5 * (1.0 - std::cos(kPi * k / (P - 1)));
    const Samples yu = side_at(ux, uy, t);
    const Samples yl = side_at(lx, ly, t);

    PreparedContour out{Samples(2 * P - 2), Samples(2 * P - 2), gap};
    for (int k = 0; k < P; ++k) {
        out.x[k] = t[P - 1 - k];
        out.y[k] = yu[P - 1 - k];
    }
    for (int k = 1; k < P - 1; ++k) {
        out.x[P - 1 + k] = t[k];
        out.y[P - 1 + k] = yl[k];
    }
    return out;
}

namespace detail {

std::shared_ptr<const Eigen::MatrixXd> conjugate_matrix(int n) {
    static std::mutex mutex;
    static std::map<int, std::shared_ptr<const Eigen::MatrixXd>> cache;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto it = cache.find(n);
        if (it != cache.end()) return it->second;
    }
    // Built outside the lock; a second thread that built the same size in
    // the meantime keeps the first matrix stored.
    Samples e = Samples::Zero(n);
    if (n > 0) e[0] = 1.0;
    const Samples column = theodorsen::conjugate(e);
    auto matrix = std::make_shared<Eigen::MatrixXd>(n, n);
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < n; ++i) (*matrix)(i, k) = column[(i - k + n) % n];
    const std::lock_guard<std::mutex> lock(mutex);
    return cache.emplace(n, std::move(matrix)).first->second;
}

EpsilonSolution solve_epsilon(const theodorsen::PeriodicSpline& spline, int n, int max_iter,
                              double tol) {
    EpsilonSolution out{theodorsen::circle_grid(n), Samples::Zero(n),
                        std::numeric_limits<double>::infinity()};
    const Samples& phi = out.phi;
    Samples& eps = out.eps;
    const auto C = conjugate_matrix(n);
    auto residual = [&](const Samples& e) { return Samples(e - theodorsen::conjugate(spline(phi - e))); };
    auto largest = [](const Samples& r) { return r.size() ? theodorsen::nan_max(r.abs()) : 0.0; };
    double norm = std::numeric_limits<double>::infinity();
    int stalled = 0;
    const double h = 1e-6;
    for (int pass = 0; pass < max_iter; ++pass) {
        const Samples r = residual(eps);
        const double prev = norm;
        norm = largest(r);
        out.residual = norm;
        if (!std::isfinite(norm)) return out;
        if (norm < tol) break;
        stalled = norm > 0.95 * prev ? stalled + 1 : 0;
        if (stalled >= 4) break;
        const Samples theta = phi - eps;
        const Samples d = (spline(theta + h) - spline(theta - h)) / (2.0 * h);
        Eigen::MatrixXd J = (*C) * d.matrix().asDiagonal();
        J.diagonal().array() += 1.0;
        Eigen::VectorXd step;
        try {
            step = solve_copy(J, -r.matrix());
        } catch (const SingularSystem&) {
            break;
        }
        double scale = 1.0;
        for (int tries = 0; tries < 25; ++tries) {
            const Samples trial = eps + scale * step.array();
            if (largest(residual(trial)) < norm) break;
            scale *= 0.5;
        }
        eps += scale * step.array();
    }
    return out;
}

Contour rotate_about(const Samples& x, const Samples& y, double angle, double cx, double cy) {
    const Samples dx = x - cx, dy = y - cy;
    const double c = std::cos(angle), s = std::sin(angle);
    return Contour{dx * c + dy * s, -dx * s + dy * c};
}

double surface_error(const Samples& xa, const Samples& ya, const Samples& xb, const Samples& yb,
                     int m) {
    const Surfaces a = split_at_leading_edge(xa, ya);
    const Surfaces b = split_at_leading_edge(xb, yb);
    const Eigen::VectorXd xs = linspace(0.02, 0.98, m);
    double worst = 0.0;
    for (const auto& [sa, sb] : {std::pair{&a.upper, &b.upper}, std::pair{&a.lower, &b.lower}}) {
        if (sa->x.size() < 3 || sb->x.size() < 3) return std::numeric_limits<double>::infinity();
        std::vector<double> ax(sa->x.begin(), sa->x.end()), ay(sa->y.begin(), sa->y.end());
        std::vector<double> bx(sb->x.begin(), sb->x.end()), by(sb->y.begin(), sb->y.end());
        const Samples d = side_at(ax, ay, xs.array()) - side_at(bx, by, xs.array());
        worst = std::max(worst, theodorsen::nan_max(d.abs()));
    }
    return worst;
}

std::optional<MapSection> try_frame(const Samples& x, const Samples& y, double angle, double inset,
                                    std::array<double, 2> origin, int n_phi, int n_harmonics,
                                    double te_gap, const std::string& label) {
    const Contour r = rotate_about(x, y, angle, origin[0], origin[1]);
    const double x_te = r.x.maxCoeff();
    const double x_le = r.x.minCoeff() + inset;
    if (x_te - x_le < 0.55) return std::nullopt;
    const double a = 0.25 * (x_te - x_le);
    const double x_c = 0.5 * (x_le + x_te);
    theodorsen::ComplexSamples zeta(r.x.size());
    for (Eigen::Index k = 0; k < r.x.size(); ++k) zeta[k] = {x_c - r.x[k], r.y[k]};
    const theodorsen::ComplexSamples zp = theodorsen::zprime_from_zeta(zeta, a, "outer");
    Samples theta_raw(zp.size()), psi_bar(zp.size());
    for (Eigen::Index k = 0; k < zp.size(); ++k) {
        theta_raw[k] = floor_mod(std::arg(zp[k]), 2.0 * kPi);
        psi_bar[k] = std::log(std::abs(zp[k]) / a);
    }
    const double turns = unwrapped_span(theta_raw) / (2.0 * kPi);
    if (!(std::abs(std::abs(turns) - 1.0) <= 0.05)) return std::nullopt;
    const theodorsen::PeriodicSpline spline(theta_raw, psi_bar, 2.0 * kPi);
    const EpsilonSolution sol = solve_epsilon(spline, n_phi);
    if (!std::isfinite(sol.residual) || sol.residual > 1e-8) return std::nullopt;
    const Samples psi = spline(sol.phi - sol.eps);
    if (!psi.isFinite().all()) return std::nullopt;
    const theodorsen::FourierCoefficients f = theodorsen::fourier_coefficients(psi);
    const Eigen::Index K = std::clamp<Eigen::Index>(n_harmonics, 0, f.a.size());
    Samples coeffs(1 + 2 * K);
    coeffs[0] = f.a0;
    coeffs.segment(1, K) = f.a.head(K);
    coeffs.segment(1 + K, K) = f.b.head(K);
    return MapSection(coeffs, a, x_c, n_phi, label, {}, angle, origin, te_gap);
}

}  // namespace detail

MapSection from_coordinates(const Samples& x_in, const Samples& y_in, int n_harmonics, int n_phi,
                            const std::string& label, double tolerance, int points,
                            const std::function<bool()>& cancel) {
    if (x_in.size() != y_in.size() || x_in.size() < 8) throw InvalidValue("翼型の座標が足りません");
    const PreparedContour p = prepare_coordinates(x_in, y_in, points);
    const Eigen::Index i_te = argmax(p.x.matrix());
    const std::array<double, 2> origin{p.x[i_te], p.y[i_te]};
    const double rho = std::max(theodorsen::estimate_le_radius(p.x, p.y), 1e-05);

    struct Best {
        double err;
        MapSection section;
        double angle_deg;
        double inset;
    };
    std::optional<Best> best;
    const int coarse = std::min(n_phi, 256);
    // One placement: screened on the coarse grid, refitted on the full one.
    // True when it is within the tolerance.
    auto place = [&](double angle_deg, double k) {
        const double gamma = radians(angle_deg);
        const auto section =
            detail::try_frame(p.x, p.y, gamma, k * rho, origin, coarse, n_harmonics, p.te_gap, label);
        if (!section) return false;
        const Contour cc = section->closed_coordinates();
        double err = detail::surface_error(p.x, p.y, cc.x, cc.y);
        if (!std::isfinite(err) || err > 4.0 * tolerance) return false;
        std::optional<MapSection> fine = section;
        if (coarse != n_phi)
            fine = detail::try_frame(p.x, p.y, gamma, k * rho, origin, n_phi, n_harmonics, p.te_gap, label);
        if (!fine) return false;
        const Contour fc = fine->closed_coordinates();
        err = detail::surface_error(p.x, p.y, fc.x, fc.y);
        if (!std::isfinite(err)) return false;
        if (!best || err < best->err) best = Best{err, *fine, angle_deg, k};
        return err <= tolerance;
    };
    const auto is_part_of = [](const auto& list, double v) {
        return std::find(list.begin(), list.end(), v) != list.end();
    };
    std::vector<double> all_angles(FRAME_ANGLES.begin(), FRAME_ANGLES.end());
    all_angles.insert(all_angles.end(), EXTRA_FRAME_ANGLES.begin(), EXTRA_FRAME_ANGLES.end());
    std::vector<double> all_insets(FRAME_INSETS.begin(), FRAME_INSETS.end());
    all_insets.insert(all_insets.end(), EXTRA_FRAME_INSETS.begin(), EXTRA_FRAME_INSETS.end());
    // The first pass tries the usual placements; the second the further ones.
    for (const bool extra : {false, true}) {
        for (const double angle_deg : all_angles) {
            for (const double k : all_insets) {
                const bool usual = is_part_of(FRAME_ANGLES, angle_deg) && is_part_of(FRAME_INSETS, k);
                if (usual == extra) continue;
                if (cancel && cancel()) throw CalculationCancelled();
                if (place(angle_deg, k)) break;
            }
            if (best && best->err <= tolerance) break;
        }
        if (best && best->err <= tolerance) break;
    }
    if (!best || best->err > tolerance) {
        const std::string reason = best ? cformat("輪郭のずれ %.1e 翼弦 > 許容 %.0e", best->err, tolerance)
                                        : std::string("円への写像が作れません");
        throw InverseDesignError("この翼型は Theodorsen 写像で扱えません(" + reason +
                                 ")。\nキャンバが強く厚みの薄い翼型では、式(5) "
                                 "の線分が翼型の内側に収まらず、円への写像が一意に決まりません。");
    }
    std::vector<std::string> notes;
    if (best->angle_deg != 0.0) notes.push_back(cformat("式(5) の軸を %+.1f° 傾けました", best->angle_deg));
    if (best->inset != FRAME_INSETS[0])
        notes.push_back(cformat("線分の前端を前縁曲率半径の %.0f 倍だけ内側に取りました", best->inset));
    if (p.te_gap != 0.0) notes.push_back(cformat("後縁のすき間 %.5f を閉じて解いています", p.te_gap));
    notes.push_back(cformat("写像の再現誤差 %.1e 翼弦", best->err));
    best->section.notes = std::move(notes);
    return std::move(best->section);
}

}  // namespace halvane::inverse_design
