#include "panel/katz_panel.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace halvane::katz {

namespace {

Vec3 corner(const Corners& c, Index p, int k) { return Vec3(c(p, 3 * k), c(p, 3 * k + 1), c(p, 3 * k + 2)); }

Vec3 row(const Points& p, Index i) { return Vec3(p(i, 0), p(i, 1), p(i, 2)); }

Corners reversed_rows(const Corners& c, const std::vector<bool>& turn) {
    Corners out = c;
    for (Index p = 0; p < c.rows(); ++p) {
        if (!turn[static_cast<size_t>(p)]) continue;
        for (int k = 0; k < 4; ++k) out.block(p, 3 * k, 1, 3) = c.block(p, 3 * (3 - k), 1, 3);
    }
    return out;
}

}  // namespace

Points unit_rows(const Points& vectors, const Vec3& fallback) {
    Points out(vectors.rows(), 3);
    for (Index i = 0; i < vectors.rows(); ++i) {
        Vec3 v = row(vectors, i);
        const double len = v.norm();
        if (!(len > EPS)) v = fallback;
        out.row(i) = (v / std::max(v.norm(), EPS)).transpose();
    }
    return out;
}

PanelFrames panel_frames(const Corners& corners) {
    const Index n = corners.rows();
    Points c_vec(n, 3), t_vec(n, 3), normal(n, 3), colloc(n, 3);
    VectorXd area(n);
    for (Index p = 0; p < n; ++p) {
        const Vec3 p1 = corner(corners, p, 0), p2 = corner(corners, p, 1), p3 = corner(corners, p, 2),
                   p4 = corner(corners, p, 3);
        const Vec3 c = 0.5 * ((p2 - p1) + (p3 - p4));
        const Vec3 t = 0.5 * ((p4 - p1) + (p3 - p2));
        c_vec.row(p) = c.transpose();
        t_vec.row(p) = t.transpose();
        normal.row(p) = c.cross(t).transpose();
        area[p] = 0.5 * ((p2 - p1).cross(p3 - p1).norm() + (p3 - p1).cross(p4 - p1).norm());
        colloc.row(p) = ((p1 + p2 + p3 + p4) / 4.0).transpose();
    }
    PanelFrames f;
    f.n_hat = unit_rows(normal, Vec3(0, 0, 1));
    Points c_hat = unit_rows(c_vec, Vec3(1, 0, 0));
    for (Index p = 0; p < n; ++p) {
        const Vec3 nh = row(f.n_hat, p);
        const Vec3 ch = row(c_hat, p);
        c_hat.row(p) = (ch - ch.dot(nh) * nh).transpose();
    }
    f.c_hat = unit_rows(c_hat, Vec3(1, 0, 0));
    f.t_hat.resize(n, 3);
    for (Index p = 0; p < n; ++p) f.t_hat.row(p) = row(f.n_hat, p).cross(row(f.c_hat, p)).transpose();
    f.area = std::move(area);
    f.collocation = std::move(colloc);
    return f;
}

std::pair<Corners, Index> orient_outward(const Corners& corners, const IndexArray& patch) {
    const PanelFrames f = panel_frames(corners);
    std::set<std::int64_t> parts(patch.data(), patch.data() + patch.size());
    std::vector<bool> turn(static_cast<size_t>(corners.rows()), false);
    Index turned = 0;
    for (const std::int64_t part : parts) {
        Vec3 x0 = Vec3::Zero();
        Index count = 0;
        for (Index p = 0; p < corners.rows(); ++p) {
            if (patch[p] != part) continue;
            x0 += row(f.collocation, p);
            ++count;
        }
        x0 /= static_cast<double>(count);
        double v = 0.0;
        for (Index p = 0; p < corners.rows(); ++p) {
            if (patch[p] == part) v += (row(f.collocation, p) - x0).dot(row(f.n_hat, p)) * f.area[p];
        }
        v /= 3.0;
        if (v < 0.0) {
            for (Index p = 0; p < corners.rows(); ++p) {
                if (patch[p] == part) turn[static_cast<size_t>(p)] = true;
            }
            turned += count;
        }
    }
    return {reversed_rows(corners, turn), turned};
}

PanelGeometry make_geometry(const Corners& corners, const std::optional<IndexArray>& patch,
                            std::vector<std::string> patch_names, bool outward) {
    const IndexArray parts = patch ? *patch : IndexArray::Zero(corners.rows());
    Corners final_corners = outward ? orient_outward(corners, parts).first : corners;
    PanelFrames f = panel_frames(final_corners);
    return PanelGeometry{std::move(final_corners), std::move(f.collocation), std::move(f.c_hat), std::move(f.t_hat),
                         std::move(f.n_hat), std::move(f.area), parts, std::move(patch_names)};
}

std::pair<VectorXd, VectorXd> influence_of_panel(const PanelGeometry& source, Index index, const Points& targets) {
    const Index m = targets.rows();
    const Vec3 c = row(source.collocation, index);
    const Vec3 ch = row(source.c_hat, index), th = row(source.t_hat, index), nh = row(source.n_hat, index);
    double xc[4], yc[4];
    for (int j = 0; j < 4; ++j) {
        const Vec3 q = corner(source.corners, index, j) - c;
        xc[j] = q.dot(ch);
        yc[j] = q.dot(th);
    }
    VectorXd x(m), y(m), z(m);
    Eigen::Matrix<double, Eigen::Dynamic, 4> r(m, 4);
    for (Index i = 0; i < m; ++i) {
        const Vec3 d = row(targets, i) - c;
        x[i] = d.dot(ch);
        y[i] = d.dot(th);
        z[i] = d.dot(nh);
        for (int j = 0; j < 4; ++j) {
            r(i, j) = std::sqrt((x[i] - xc[j]) * (x[i] - xc[j]) + (y[i] - yc[j]) * (y[i] - yc[j]) + z[i] * z[i]);
        }
    }
    VectorXd doublet = VectorXd::Zero(m), source_term = VectorXd::Zero(m);
    for (int k = 0; k < 4; ++k) {
        const int k1 = (k + 1) % 4;
        const double dx = xc[k1] - xc[k], dy = yc[k1] - yc[k];
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < 1e-06) continue;
        for (Index i = 0; i < m; ++i) {
            const double zz = z[i] * z[i];
            const double e1 = (x[i] - xc[k]) * (x[i] - xc[k]) + zz;
            const double e2 = (x[i] - xc[k1]) * (x[i] - xc[k1]) + zz;
            const double h1 = (x[i] - xc[k]) * (y[i] - yc[k]);
            const double h2 = (x[i] - xc[k1]) * (y[i] - yc[k1]);
            const double F1 = dy * e1 - dx * h1;
            const double F2 = dy * e2 - dx * h2;
            const double N = z[i] * dx * (F1 * r(i, k1) - F2 * r(i, k));
            const double Q = zz * dx * dx * r(i, k) * r(i, k1) + F1 * F2;
            doublet[i] += std::atan2(N, Q);
            const double a = r(i, k) + r(i, k1) + d;
            double b = r(i, k) + r(i, k1) - d;
            if (b != 0.0) b = std::copysign(std::max(std::fabs(b), 1e-14), b);
            double ratio = std::log(std::fabs(a / b));
            if (!std::isfinite(ratio)) ratio = 0.0;
            source_term[i] += ((x[i] - xc[k]) * dy - (y[i] - yc[k]) * dx) / d * ratio;
        }
    }
    const VectorXd A = -doublet / (4.0 * M_PI);
    VectorXd B = -source_term / (4.0 * M_PI) - z.cwiseProduct(A);
    return {A, B};
}

}  // namespace halvane::katz
