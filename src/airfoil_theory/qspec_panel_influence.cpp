// Panel geometry, normals and the influence coefficients of constant sources,
// uniform vortices and linearly varying vortices in complex-velocity form.
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "airfoil_theory/qspec_panel.h"

namespace halvane::qspec_panel {

namespace {

using cd = std::complex<double>;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr cd kI{0.0, 1.0};

// Per panel: start node, length and e = conj(unit tangent).
struct PanelFrames {
    ComplexSamples z;
    Samples length;
    ComplexSamples e;
};

PanelFrames frames(const Samples& x, const Samples& y) {
    const Eigen::Index panels = std::max<Eigen::Index>(x.size() - 1, 0);
    PanelFrames f{ComplexSamples(panels), Samples(panels), ComplexSamples(panels)};
    for (Eigen::Index j = 0; j < panels; ++j) {
        f.z[j] = cd(x[j], y[j]);
        const cd dz = cd(x[j + 1], y[j + 1]) - f.z[j];
        f.length[j] = std::abs(dz);
        f.e[j] = std::conj(dz / f.length[j]);
    }
    return f;
}

// Lambda = log(zeta) - log(zeta - L) of point p against panel j, each on the
// principal branch, with zeta the point in the panel's local axes.
inline cd local_point(const PanelFrames& f, cd p, Eigen::Index j) { return (p - f.z[j]) * f.e[j]; }
inline cd lambda(cd zeta, double length) { return std::log(zeta) - std::log(zeta - length); }

}  // namespace

PanelGeometry panel_geometry(const Samples& x, const Samples& y) {
    const Eigen::Index panels = std::max<Eigen::Index>(x.size() - 1, 0);
    PanelGeometry g{Samples(panels), Samples(panels), ComplexSamples(panels),
                    ComplexSamples(panels), Samples(panels), false};
    double area = 0.0;
    for (Eigen::Index j = 0; j < panels; ++j) {
        const cd dz(x[j + 1] - x[j], y[j + 1] - y[j]);
        g.length[j] = std::abs(dz);
        g.tangent[j] = dz / g.length[j];
        g.mid_x[j] = (x[j] + x[j + 1]) / 2.0;
        g.mid_y[j] = (y[j] + y[j + 1]) / 2.0;
        area += x[j] * y[j + 1] - x[j + 1] * y[j];
    }
    area *= 0.5;
    g.counter_clockwise = area > 0.0;
    g.normal = (g.counter_clockwise ? -kI : kI) * g.tangent;
    return g;
}

Normals panel_normals(const Samples& x, const Samples& y) {
    const PanelGeometry g = panel_geometry(x, y);
    return Normals{g.normal.real(), g.normal.imag()};
}

Normals node_normals(const Samples& x, const Samples& y) {
    const Eigen::Index N = x.size();
    Normals out{Samples::Zero(N), Samples::Zero(N)};
    if (N < 2) return out;
    const bool closed = std::abs(x[0] - x[N - 1]) < 1e-12 && std::abs(y[0] - y[N - 1]) < 1e-12;
    Samples xs = x, ys = y;
    if (!closed) {
        xs.conservativeResize(N + 1);
        ys.conservativeResize(N + 1);
        xs[N] = x[0];
        ys[N] = y[0];
    }
    const ComplexSamples n = panel_geometry(xs, ys).normal;
    const Eigen::Index panels = n.size();
    ComplexSamples node(N);
    for (Eigen::Index k = 1; k < N; ++k) node[k] = (n[k - 1] + n[std::min(k, panels - 1)]) / 2.0;
    if (closed) {
        node[0] = node[N - 1] = (n[panels - 1] + n[0]) / 2.0;
    } else {
        node[0] = n[0];
    }
    for (Eigen::Index k = 0; k < N; ++k) {
        const cd v = node[k] / std::max(std::abs(node[k]), 1e-12);
        out.nx[k] = v.real();
        out.ny[k] = v.imag();
    }
    return out;
}

Influence influence(const Samples& x, const Samples& y, const Samples& px, const Samples& py,
                    bool self_diagonal) {
    const PanelFrames f = frames(x, y);
    const Eigen::Index M = px.size(), panels = f.z.size();
    Influence out{Eigen::MatrixXcd(M, panels), Eigen::MatrixXcd(M, panels)};
    for (Eigen::Index j = 0; j < panels; ++j)
        for (Eigen::Index i = 0; i < M; ++i) {
            const cd zeta = local_point(f, cd(px[i], py[i]), j);
            out.source(i, j) = lambda(zeta, f.length[j]) * f.e[j] / kTwoPi;
        }
    if (self_diagonal)
        for (Eigen::Index k = 0; k < std::min(M, panels); ++k) out.source(k, k) = -0.5 * kI * f.e[k];
    out.vortex = -kI * out.source;
    return out;
}

LinearVortexInfluence linear_vortex_influence(const Samples& x, const Samples& y,
                                              const Samples& px, const Samples& py) {
    const PanelFrames f = frames(x, y);
    const Eigen::Index M = px.size(), panels = f.z.size();
    LinearVortexInfluence out{Eigen::MatrixXcd(M, panels), Eigen::MatrixXcd(M, panels)};
    for (Eigen::Index j = 0; j < panels; ++j) {
        const cd c = (-kI / kTwoPi) * f.e[j];
        for (Eigen::Index i = 0; i < M; ++i) {
            const cd zeta = local_point(f, cd(px[i], py[i]), j);
            const cd lam = lambda(zeta, f.length[j]);
            const cd s = zeta / f.length[j];
            out.start(i, j) = c * ((1.0 - s) * lam + 1.0);
            out.end(i, j) = c * (s * lam - 1.0);
        }
    }
    return out;
}

}  // namespace halvane::qspec_panel
