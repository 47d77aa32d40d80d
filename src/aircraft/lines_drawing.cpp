#include "aircraft/lines_drawing.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace halvane::fairing {

namespace {

constexpr double DEG = M_PI / 180.0;

struct Extent {
    double lo = INFINITY, hi = -INFINITY;
    void add(double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    double span() const { return hi - lo; }
    double mid() const { return (lo + hi) / 2; }
};

Extent extent_of(const Ring& r, int column) {
    Extent e;
    for (Eigen::Index i = 0; i < r.rows(); ++i) e.add(r(i, column));
    return e;
}

double largest_abs_y(const Ring& r) { return r.rows() ? r.col(0).cwiseAbs().maxCoeff() : 0.0; }

DrawItem line(std::vector<Point2> points, double width = 1.1, Ink ink = Ink::Ink, LineStyle style = LineStyle::Solid) {
    DrawItem item;
    item.points = std::move(points);
    item.width = width;
    item.ink = ink;
    item.style = style;
    return item;
}

DrawItem text(Point2 at, std::string s, Ink ink = Ink::Ink, bool translate = false) {
    DrawItem item;
    item.kind = DrawItem::Kind::Text;
    item.points = {at};
    item.text = std::move(s);
    item.ink = ink;
    item.translate = translate;
    return item;
}

DrawItem disc(Point2 at) {
    DrawItem item;
    item.kind = DrawItem::Kind::Disc;
    item.points = {at};
    item.ink = Ink::Accent;
    return item;
}

// The ring point at fraction * (N - 1), rounded half to even.
Eigen::RowVector2d at_fraction(const Ring& r, double fraction) {
    const auto index = static_cast<Eigen::Index>(std::nearbyint(fraction * static_cast<double>(r.rows() - 1)));
    return r.row(index);
}

}  // namespace

LinesFrame::LinesFrame(const std::vector<Section>& source, double length_, const OrbitView& view)
    : length(std::max(length_, 1e-06)) {
    Extent z, y_abs;
    for (const auto& [x, r] : source) {
        for (Eigen::Index i = 0; i < r.rows(); ++i) {
            z.add(r(i, 1));
            y_abs.add(std::abs(r(i, 0)));
        }
    }
    low = z.lo;
    high = z.hi;
    center = (low + high) / 2;
    unit = std::max({y_abs.hi, (high - low) / 2, 1e-06});
    cy = std::cos(view.yaw * DEG);
    sy = std::sin(view.yaw * DEG);
    cp = std::cos(view.pitch * DEG);
    sp = std::sin(view.pitch * DEG);
    solid_center = {427.5 + view.pan.x, 231.0 + view.pan.y};
    zoom = view.zoom;
    Extent sx, sy_;
    for (const auto& [x, r] : source) {
        for (Eigen::Index i = 0; i < r.rows(); ++i) {
            const auto c = solid_coordinates(x, r(i, 0), r(i, 1));
            sx.add(c[0]);
            sy_.add(c[1]);
        }
    }
    orbit_fit = std::min({1.0, 390.0 / std::max(sx.span(), 1.0), 245.0 / std::max(sy_.span(), 1.0)});
}

Point2 LinesFrame::point(const Projection& p, double x, double y, double z) const {
    const double t = x / length, v = y / unit, h = (z - center) / unit;
    return {p.origin.x + p.along.x * t + p.across.x * v + p.up.x * h,
            p.origin.y + p.along.y * t + p.across.y * v + p.up.y * h};
}

std::array<double, 3> LinesFrame::solid_coordinates(double x, double y, double z) const {
    const double longitudinal = (x / length - 0.5) * 443.0;
    const double lateral = (y / unit) * 71.0;
    const double vertical = ((z - center) / unit) * 65.0;
    const double screen_x = cy * longitudinal + sy * lateral;
    const double depth0 = -sy * longitudinal + cy * lateral;
    const double screen_vertical = cp * vertical - sp * depth0;
    const double depth = sp * vertical + cp * depth0;
    return {screen_x, -screen_vertical, depth};
}

Point2 LinesFrame::solid(double x, double y, double z) const {
    const auto c = solid_coordinates(x, y, z);
    return {solid_center.x + zoom * orbit_fit * c[0], solid_center.y + zoom * orbit_fit * c[1]};
}

double LinesFrame::solid_depth(double x, double y, double z) const { return solid_coordinates(x, y, z)[2]; }

void LinesFrame::ring(double x, const Ring& pts, std::vector<DrawItem>& out) const {
    const double center_depth = solid_depth(x, 0.0, extent_of(pts, 1).mid());
    for (bool visible : {false, true}) {
        const double width = visible ? 1.15 : 0.75;
        const Ink ink = visible ? Ink::Ink : Ink::Hidden;
        const LineStyle style = visible ? LineStyle::Solid : LineStyle::Dash;
        std::vector<Point2> run;
        auto flush = [&] {
            if (run.size() >= 2) out.push_back(line(run, width, ink, style));
            run.clear();
        };
        for (Eigen::Index i = 0; i + 1 < pts.rows(); ++i) {
            const double mid_y = (pts(i, 0) + pts(i + 1, 0)) / 2.0, mid_z = (pts(i, 1) + pts(i + 1, 1)) / 2.0;
            if ((solid_depth(x, mid_y, mid_z) >= center_depth) == visible) {
                if (run.empty()) run.push_back(solid(x, pts(i, 0), pts(i, 1)));
                run.push_back(solid(x, pts(i + 1, 0), pts(i + 1, 1)));
            } else {
                flush();
            }
        }
        flush();
    }
}

double section_box_area(const Section& section) {
    return extent_of(section.second, 0).span() * extent_of(section.second, 1).span();
}

std::vector<size_t> shown_station_indices(size_t n) {
    std::vector<size_t> out;
    if (n == 0) return out;
    const size_t k = std::min<size_t>(7, n);
    const double step = k > 1 ? static_cast<double>(n - 1) / static_cast<double>(k - 1) : 0.0;
    for (size_t i = 0; i < k; ++i) {
        const double v = i + 1 == k ? static_cast<double>(n - 1) : static_cast<double>(i) * step;
        const auto index = static_cast<size_t>(v);
        if (out.empty() || out.back() != index) out.push_back(index);
    }
    return out;
}

std::optional<std::vector<DrawItem>> lines_drawing(const std::vector<Section>& sections,
                                                   const std::vector<Section>& smooth_sections,
                                                   const std::vector<double>& marks, double length,
                                                   const OrbitView& view) {
    if (sections.size() < 2) return std::nullopt;
    // Rings without points have nothing to draw.
    std::vector<Section> source;
    for (const auto& s : smooth_sections.empty() ? sections : smooth_sections) {
        if (s.second.rows() > 0) source.push_back(s);
    }
    if (source.empty()) return std::vector<DrawItem>{};
    const LinesFrame f(source, length, view);
    const double L = f.length, center = f.center, unit = f.unit;
    double widest = 0.0;
    for (const auto& [x, r] : source) widest = std::max(widest, largest_abs_y(r));
    const double halfwidth = std::max(widest / unit, 0.05);
    const double lo = f.low, hi = f.high, w = unit * halfwidth;
    auto side = [&](double x, double y, double z) { return f.point(LinesFrame::SIDE, x, y, z); };
    auto front = [&](double x, double y, double z) { return f.point(LinesFrame::FRONT, x, y, z); };
    auto plan = [&](double x, double y, double z) { return f.point(LinesFrame::PLAN, x, y, z); };
    std::vector<DrawItem> out;

    // Rings shown: the sections nearest to evenly chosen stations.
    std::vector<double> stations = marks;
    if (stations.empty()) {
        for (const auto& s : sections) stations.push_back(s.first);
    }
    std::vector<const Section*> rings;
    for (size_t i : shown_station_indices(stations.size())) {
        const Section* nearest = &source.front();
        for (const auto& s : source) {
            if (std::abs(s.first - stations[i]) < std::abs(nearest->first - stations[i])) nearest = &s;
        }
        rings.push_back(nearest);
    }
    for (const Section* s : rings) {
        const auto& [x, r] = *s;
        f.ring(x, r, out);
        const Extent z = extent_of(r, 1);
        out.push_back(line({side(x, 0, z.lo), side(x, 0, z.hi)}, 0.8));
        const double width = largest_abs_y(r);
        out.push_back(line({plan(x, -width, center), plan(x, width, center)}, 0.8));
    }

    for (double fraction : {0.0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875}) {
        std::vector<Point2> path;
        double depth_sum = 0.0;
        for (const auto& [x, r] : source) {
            const auto p = at_fraction(r, fraction);
            path.push_back(f.solid(x, p[0], p[1]));
            depth_sum += f.solid_depth(x, p[0], p[1]) - f.solid_depth(x, 0.0, extent_of(r, 1).mid());
        }
        const bool back = depth_sum / static_cast<double>(source.size()) < 0.0;
        out.push_back(back ? line(path, 0.8, Ink::Hidden, LineStyle::Dash) : line(path, 1.1));
    }

    for (bool upper : {false, true}) {
        std::vector<Point2> side_line, plan_line;
        for (const auto& [x, r] : source) {
            const Extent z = extent_of(r, 1);
            side_line.push_back(side(x, 0, upper ? z.hi : z.lo));
            plan_line.push_back(plan(x, (upper ? 1.0 : -1.0) * largest_abs_y(r), center));
        }
        out.push_back(line(side_line, 1.5));
        out.push_back(line(plan_line, 1.5));
    }

    for (double fraction : {0.125, 0.375}) {
        std::vector<Point2> side_line, plan_line;
        for (const auto& [x, r] : source) {
            const auto p = at_fraction(r, fraction);
            side_line.push_back(side(x, 0, p[1]));
            plan_line.push_back(plan(x, p[0], center));
        }
        out.push_back(line(side_line, 0.8));
        out.push_back(line(plan_line, 0.8));
    }

    std::vector<const Section*> ranked = rings;
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Section* a, const Section* b) { return section_box_area(*a) < section_box_area(*b); });
    size_t last = SIZE_MAX;
    for (double fraction : {0.4, 0.7, 1.0}) {
        const auto index = static_cast<size_t>(fraction * static_cast<double>(ranked.size() - 1));
        if (index == last) continue;
        last = index;
        std::vector<Point2> outline;
        const Ring& r = ranked[index]->second;
        for (Eigen::Index i = 0; i < r.rows(); ++i) outline.push_back(front(0, r(i, 0), r(i, 1)));
        out.push_back(line(outline, 1.1));
    }

    auto frame = [&](auto project, std::array<std::array<double, 3>, 4> corners) {
        std::vector<Point2> poly;
        for (const auto& c : corners) poly.push_back(project(c[0], c[1], c[2]));
        poly.push_back(poly.front());
        out.push_back(line(poly, 0.7, Ink::Hidden));
    };
    frame(side, {{{0, 0, lo}, {L, 0, lo}, {L, 0, hi}, {0, 0, hi}}});
    frame(front, {{{0, -w, lo}, {0, w, lo}, {0, w, hi}, {0, -w, hi}}});
    frame(plan, {{{0, -w, center}, {L, -w, center}, {L, w, center}, {0, w, center}}});
    out.push_back(line({side(0, 0, center), side(L, 0, center)}, 0.7, Ink::Hidden, LineStyle::DashDot));
    out.push_back(line({plan(0, 0, center), plan(L, 0, center)}, 0.7, Ink::Hidden, LineStyle::DashDot));
    out.push_back(line({front(0, -w, center), front(0, w, center)}, 0.7, Ink::Hidden, LineStyle::DashDot));
    out.push_back(line({front(0, 0, lo), front(0, 0, hi)}, 0.7, Ink::Hidden, LineStyle::DashDot));

    const auto& [tail_x, tail_pts] = source.back();
    const double tail_y = extent_of(tail_pts, 0).mid(), tail_z = extent_of(tail_pts, 1).mid();
    out.push_back(disc(f.solid(tail_x, tail_y, tail_z)));
    out.push_back(disc(front(tail_x, tail_y, tail_z)));

    out.push_back(text({140, 190}, "(b)"));
    out.push_back(text({716, 241}, "(a)"));
    out.push_back(text({230, 393}, "(c)"));

    const Point2 origin = f.solid(0.46 * L, 0, center);
    const std::pair<Point2, const char*> targets[] = {{f.solid(-0.16 * L, 0, center), "Z"},
                                                      {f.solid(0.46 * L, 2.0 * unit, center), "X"},
                                                      {f.solid(0.46 * L, 0, center + 1.37 * unit), "Y"}};
    for (const auto& [target, letter] : targets) {
        out.push_back(line({origin, target}, 0.8, Ink::Hidden, LineStyle::DashDot));
        const double ddx = target.x - origin.x, ddy = target.y - origin.y;
        const double norm = std::max(std::hypot(ddx, ddy), 1.0);
        const double dx = ddx / norm, dy = ddy / norm;
        out.push_back(line({{target.x - 8 * dx + 3 * dy, target.y - 8 * dy - 3 * dx},
                            target,
                            {target.x - 8 * dx - 3 * dy, target.y - 8 * dy + 3 * dx}},
                           0.8));
        out.push_back(text({target.x + 4, target.y - 3}, letter));
    }
    out.push_back(text({origin.x + 4, origin.y - 4}, "0"));
    out.push_back(text({405, 394}, "中央3D：左ドラッグ 回転／右ドラッグ 移動／ホイール 拡大縮小／ダブルクリック 初期化",
                       Ink::Hint, true));
    return out;
}

}  // namespace halvane::fairing
