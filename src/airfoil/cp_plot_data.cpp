#include "airfoil/cp_plot_data.h"

#include <algorithm>
#include <cmath>

namespace halvane::cp_plot {

bool drawable(double value) { return std::isfinite(value); }

bool drawable(std::optional<double> value) { return value && std::isfinite(*value); }

CpColumns columns(const std::optional<Table>& rows) {
    CpColumns out;
    if (!rows || rows->rows() == 0 || rows->cols() < 2) return out;
    const Table& t = *rows;
    for (Eigen::Index r = 0; r < t.rows(); ++r) {
        const double x = t(r, 0);
        if (!drawable(x)) continue;
        out.xs.push_back(x);
        if (t.cols() >= 3) {
            const double y = t(r, 1);
            out.ys.push_back(drawable(y) ? std::optional<double>(y) : std::nullopt);
            out.cps.push_back(t(r, 2));
        } else {
            out.ys.push_back(std::nullopt);
            out.cps.push_back(t(r, 1));
        }
    }
    return out;
}

namespace {

std::vector<SurfacePoint> arc(const std::vector<double>& xs, const std::vector<std::optional<double>>& ys,
                              const std::vector<double>& cps, size_t start, size_t end) {
    const size_t count = xs.size();
    std::vector<SurfacePoint> out;
    size_t i = start;
    for (size_t step = 0; step < count; ++step) {
        out.push_back({xs[i], ys[i], cps[i]});
        if (i == end) break;
        i = (i + 1) % count;
    }
    return out;
}

std::optional<double> mean_height(const std::vector<SurfacePoint>& part) {
    double sum = 0.0;
    int n = 0;
    for (const auto& p : part) {
        if (p.y) {
            sum += *p.y;
            ++n;
        }
    }
    if (n == 0) return std::nullopt;
    return sum / n;
}

}  // namespace

Surfaces split_surfaces(const std::vector<double>& xs, const std::vector<std::optional<double>>& ys,
                        const std::vector<double>& cps) {
    const size_t count = xs.size();
    if (count < 3) return {};
    // std::min_element / max_element keep the first of equal values.
    const size_t nose = static_cast<size_t>(std::min_element(xs.begin(), xs.end()) - xs.begin());
    const size_t tail = static_cast<size_t>(std::max_element(xs.begin(), xs.end()) - xs.begin());
    if (nose == tail) return {arc(xs, ys, cps, 0, count - 1), {}};
    auto first = arc(xs, ys, cps, nose, tail);
    auto second = arc(xs, ys, cps, tail, nose);
    const auto high = mean_height(first);
    const auto low = mean_height(second);
    if (high && low && *high < *low) return {std::move(second), std::move(first)};
    return {std::move(first), std::move(second)};
}

AxisRange axis_range(const std::vector<double>& values, double keep, double jump) {
    std::vector<double> data;
    data.reserve(values.size());
    for (double v : values) {
        if (drawable(v)) data.push_back(v);
    }
    const size_t n = data.size();
    if (n == 0) return {};
    std::sort(data.begin(), data.end());
    const double low = data.front();
    const double high = data.back();
    if (n < 20) return {low, high, 0};
    const size_t cut = std::max<size_t>(1, static_cast<size_t>(static_cast<double>(n) * (1.0 - keep)));
    const double inner_low = data[cut];
    const double inner_high = data[n - 1 - cut];
    const double inner = inner_high - inner_low;
    if (inner > 1e-09 && high - low > jump * inner) {
        int clipped = 0;
        for (double v : data) clipped += (v < inner_low || v > inner_high) ? 1 : 0;
        return {inner_low, inner_high, clipped};
    }
    return {low, high, 0};
}

DisplacementBody displacement_body(const std::optional<Table>& bl_rows) {
    DisplacementBody out;
    if (!bl_rows || bl_rows->cols() < 5 || bl_rows->rows() < 6) return out;
    const Table& t = *bl_rows;
    const Eigen::Index n = t.rows();
    Eigen::Index wake = n;
    for (Eigen::Index i = 1; i < n; ++i) {
        if (t(i, 0) <= t(i - 1, 0)) {
            wake = i;
            break;
        }
    }
    const Eigen::Index m = wake;
    for (Eigen::Index i = 0; i < m; ++i) {
        const Eigen::Index prev = std::max<Eigen::Index>(i - 1, 0);
        const Eigen::Index next = std::min<Eigen::Index>(i + 1, m - 1);
        const double dx = t(next, 1) - t(prev, 1);
        const double dy = t(next, 2) - t(prev, 2);
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length < 1e-12) continue;
        const double nx = dy / length;
        const double ny = -dx / length;
        const double dstar = t(i, 4);
        const Point2 moved{t(i, 1) + nx * dstar, t(i, 2) + ny * dstar};
        // A diverged layer's NaN or infinite δ* (or a neighbour's coordinate)
        // gives no point: one would stretch the strip's extent without end.
        if (drawable(moved.x) && drawable(moved.y)) out.body.push_back(moved);
    }
    for (Eigen::Index i = wake; i < n; ++i) {
        const double half = 0.5 * t(i, 4);
        const Point2 upper{t(i, 1), t(i, 2) + half};
        const Point2 lower{t(i, 1), t(i, 2) - half};
        if (!drawable(upper.x) || !drawable(upper.y) || !drawable(lower.y)) continue;
        out.upper_wake.push_back(upper);
        out.lower_wake.push_back(lower);
    }
    return out;
}

}  // namespace halvane::cp_plot
