#include "wing/lattice_services.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "common/numeric.h"
#include "common/text.h"

namespace halvane::wing::lattice {

using Eigen::Vector3d;
using Eigen::VectorXd;

namespace {

bool is_uniform(const std::string& spacing) { return to_lower_ascii(spacing) == "uniform"; }

// Panels per segment: proportional to the widths, at least one each.
std::vector<int> panel_shares(const VectorXd& widths, int total) {
    const Eigen::Index k = widths.size();
    const double sum = widths.sum();
    std::vector<double> ideal(static_cast<size_t>(k));
    std::vector<int> count(static_cast<size_t>(k));
    int assigned = 0;
    for (Eigen::Index i = 0; i < k; ++i) {
        ideal[i] = total * widths[i] / sum;
        count[i] = std::max(1, static_cast<int>(std::floor(ideal[i])));
        assigned += count[i];
    }
    while (assigned < total) {
        size_t best = 0;
        for (size_t i = 1; i < count.size(); ++i) {
            if (ideal[i] - count[i] > ideal[best] - count[best]) best = i;
        }
        ++count[best];
        ++assigned;
    }
    while (assigned > total) {
        std::optional<size_t> best;
        for (size_t i = 0; i < count.size(); ++i) {
            if (count[i] > 1 && (!best || ideal[i] - count[i] < ideal[*best] - count[*best])) best = i;
        }
        if (!best) break;
        --count[*best];
        --assigned;
    }
    return count;
}

}  // namespace

VectorXd grid_stations(const VectorXd& y, const VectorXd& chord) {
    const Eigen::Index n = y.size();
    if (n == 0) return y;
    Eigen::Index root = 0;
    y.cwiseAbs().minCoeff(&root);
    std::vector<bool> keep(static_cast<size_t>(n), true);
    for (const int step : {1, -1}) {
        Eigen::Index kept = root;
        for (Eigen::Index i = root + step; i >= 0 && i < n; i += step) {
            const bool end = i == 0 || i == n - 1;
            if (std::abs(y[i] - y[kept]) >= CLOSE_STATIONS * std::min(chord[i], chord[kept])) {
                kept = i;
            } else if (end && kept != root) {
                keep[static_cast<size_t>(kept)] = false;
                kept = i;
            } else if (!end) {
                keep[static_cast<size_t>(i)] = false;
            }
        }
    }
    std::vector<double> out;
    for (Eigen::Index i = 0; i < n; ++i) {
        if (keep[static_cast<size_t>(i)]) out.push_back(y[i]);
    }
    return Eigen::Map<const VectorXd>(out.data(), static_cast<Eigen::Index>(out.size()));
}

VectorXd span_edges_from_breaks(const VectorXd& breaks, int n_span, const std::string& spacing) {
    const Eigen::Index segments = breaks.size() - 1;
    if (segments < 1) return breaks;
    const VectorXd widths = breaks.tail(segments) - breaks.head(segments);
    const int total = std::max(n_span, static_cast<int>(segments));
    // Breaks that mirror about a middle break with an even total: the right
    // half's shares, mirrored, so that no tie gives one side a panel more.
    const Eigen::Index half = segments / 2;
    const double span = breaks[segments] - breaks[0];
    bool mirrored = segments % 2 == 0 && total % 2 == 0;
    for (Eigen::Index i = 0; mirrored && i <= segments; ++i) {
        mirrored = std::abs(breaks[i] + breaks[segments - i] - 2.0 * breaks[half]) <= 1e-12 * span;
    }
    std::vector<int> count;
    if (mirrored) {
        const std::vector<int> right = panel_shares(widths.tail(half), total / 2);
        count.assign(right.rbegin(), right.rend());
        count.insert(count.end(), right.begin(), right.end());
    } else {
        count = panel_shares(widths, total);
    }
    const bool uniform = is_uniform(spacing);
    std::vector<double> edges{breaks[0]};
    for (Eigen::Index i = 0; i < segments; ++i) {
        const double a = breaks[i], b = breaks[i + 1];
        const bool first = i == 0, last = i == segments - 1;
        const int k = count[static_cast<size_t>(i)];
        for (int j = 1; j <= k; ++j) {
            const double s = static_cast<double>(j) / k;
            double t = s;
            if (!uniform && (first || last)) {
                double g;
                if (first && last) {
                    g = 0.5 * (1.0 - std::cos(std::numbers::pi * s));
                } else if (first) {
                    g = 1.0 - std::cos(0.5 * std::numbers::pi * s);
                } else {
                    g = std::sin(0.5 * std::numbers::pi * s);
                }
                t = BLEND * g + (1.0 - BLEND) * s;
            }
            edges.push_back(a + (b - a) * t);
        }
    }
    if (mirrored) {
        // The left half as the exact image of the right.
        const size_t last = edges.size() - 1;
        for (size_t k = 0; k < last / 2; ++k) edges[k] = 2.0 * breaks[half] - edges[last - k];
    }
    return Eigen::Map<const VectorXd>(edges.data(), static_cast<Eigen::Index>(edges.size()));
}

InducedVelocities segment_velocities(const Eigen::Matrix<double, Eigen::Dynamic, 3>& points,
                                     const std::vector<VortexElement>& elements, double core) {
    const Eigen::Index m = points.rows();
    const Eigen::Index n = static_cast<Eigen::Index>(elements.size());
    InducedVelocities v{Eigen::MatrixXd::Zero(m, n), Eigen::MatrixXd::Zero(m, n), Eigen::MatrixXd::Zero(m, n)};
    const double core2 = core * core;
    constexpr double four_pi = 4.0 * std::numbers::pi;
    for (Eigen::Index e = 0; e < n; ++e) {
        for (const Segment& seg : elements[static_cast<size_t>(e)]) {
            const Vector3d r0 = seg.end - seg.start;
            const double r0_2 = r0.squaredNorm();
            if (!(r0_2 > 0.0)) continue;
            for (Eigen::Index p = 0; p < m; ++p) {
                const Vector3d point = points.row(p).transpose();
                const Vector3d r1 = point - seg.start;
                const Vector3d r2 = point - seg.end;
                const Vector3d cross = r1.cross(r2);
                const double cross2 = cross.squaredNorm();
                const double n1 = r1.norm(), n2 = r2.norm();
                if (cross2 / r0_2 < core2 || n1 < core || n2 < core) continue;
                const Vector3d u = cross / (four_pi * cross2) * (r0.dot(r1) / n1 - r0.dot(r2) / n2);
                if (!u.allFinite()) continue;
                v.x(p, e) += u.x();
                v.y(p, e) += u.y();
                v.z(p, e) += u.z();
            }
        }
    }
    return v;
}

TrefftzDrag trefftz_from_wake(const VectorXd& y, const VectorXd& z, const VectorXd& circulation, double rho,
                              double speed, int refine, bool ground) {
    const Eigen::Index n = circulation.size();
    TrefftzDrag out;
    out.alpha = VectorXd::Zero(n);
    if (n == 0 || y.size() != n + 1 || z.size() != n + 1) return out;

    // Arc length along the trace, the strip centres and the circulation
    // through zero at both ends.
    VectorXd s(n + 1);
    s[0] = 0.0;
    for (Eigen::Index k = 0; k < n; ++k) s[k + 1] = s[k] + std::hypot(y[k + 1] - y[k], z[k + 1] - z[k]);
    VectorXd knots(n + 2), values(n + 2);
    knots[0] = 0.0;
    values[0] = 0.0;
    for (Eigen::Index k = 0; k < n; ++k) {
        knots[k + 1] = 0.5 * (s[k] + s[k + 1]);
        values[k + 1] = circulation[k];
    }
    knots[n + 1] = s[n];
    values[n + 1] = 0.0;

    // Fine strips and their shed vortices.
    const Eigen::Index fine = std::max<Eigen::Index>(std::max(refine, 1) * n, 128);
    const VectorXd s_fine = linspace(0.0, s[n], static_cast<int>(fine + 1));
    const VectorXd y_fine = interp(s_fine, s, y);
    const VectorXd z_fine = interp(s_fine, s, z);
    const VectorXd centres = 0.5 * (s_fine.head(fine) + s_fine.tail(fine));
    const VectorXd gamma_fine = interp(centres, knots, values);
    const VectorXd y_centres = interp(centres, s, y);
    const VectorXd z_centres = interp(centres, s, z);
    VectorXd strength(fine + 1);
    strength[0] = -gamma_fine[0];
    for (Eigen::Index j = 1; j < fine; ++j) strength[j] = gamma_fine[j - 1] - gamma_fine[j];
    strength[fine] = gamma_fine[fine - 1];

    // Normal wash at a point of a strip from (y0, z0) to (y1, z1).
    const double two_pi = 2.0 * std::numbers::pi;
    const double core2 = TREFFTZ_CORE * s[n] * TREFFTZ_CORE * s[n];
    auto normal_wash = [&](double py, double pz, double dy, double dz, double ds) {
        double vy = 0.0, vz = 0.0;
        auto add = [&](double vy_at, double vz_at, double gamma) {
            const double ry = py - vy_at, rz = pz - vz_at;
            const double r2 = ry * ry + rz * rz;
            if (r2 < core2) return;
            vy += -rz * gamma / (two_pi * r2);
            vz += ry * gamma / (two_pi * r2);
        };
        for (Eigen::Index j = 0; j <= fine; ++j) {
            add(y_fine[j], z_fine[j], strength[j]);
            if (ground) add(y_fine[j], -z_fine[j], -strength[j]);
        }
        const double len = std::max(ds, 1e-12);
        return (vy * -dz + vz * dy) / len;
    };

    double sum = 0.0;
    VectorXd wash(fine), width(fine);
    for (Eigen::Index j = 0; j < fine; ++j) {
        const double dy = y_fine[j + 1] - y_fine[j], dz = z_fine[j + 1] - z_fine[j];
        width[j] = std::hypot(dy, dz);
        wash[j] = normal_wash(y_centres[j], z_centres[j], dy, dz, width[j]);
        sum += gamma_fine[j] * wash[j] * width[j];
    }
    out.drag = -0.5 * rho * sum;
    // A strip's angle from the wash of the fine strips whose centres lie in
    // it, each taken halfway between two shed vortices. At the strip's own
    // middle, which falls anywhere between them, the nearest vortex swamped
    // the wash where the strips are not even: an elliptic loading, whose
    // downwash is the same everywhere, gave outboard strips -0.8 to 10 times
    // it. A strip narrower than the fine ones takes the wash at its middle
    // interpolated between their centres.
    const double v = std::max(speed, 1e-12);
    Eigen::Index j = 0;
    for (Eigen::Index k = 0; k < n; ++k) {
        double total = 0.0, length = 0.0;
        for (; j < fine && centres[j] < s[k + 1]; ++j) {
            total += wash[j] * width[j];
            length += width[j];
        }
        const double w = length > 0.0 ? total / length : interp(0.5 * (s[k] + s[k + 1]), centres, wash);
        out.alpha[k] = 0.5 * w / v;
    }
    return out;
}

}  // namespace halvane::wing::lattice
