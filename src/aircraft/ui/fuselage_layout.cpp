#include "aircraft/ui/fuselage_layout.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "common/number_text.h"

namespace halvane {

namespace {

using Vec = Eigen::Vector3d;

int trunc_int(double value) { return static_cast<int>(value); }

}  // namespace

SideLayout layout_side(const Projection& project, const aircraft::AircraftSpec& spec, QSize overlay, int rows,
                       int spine_rows) {
    SideLayout out;
    const int width = overlay.width();
    const int height = overlay.height();
    // In place of a stored text that is no table (kept until an edit), the
    // editor shows the default sections.
    const std::vector<aircraft::FuselageSection> stations = aircraft::table_text_readable(spec.fuselage_json)
                                                                 ? spec.fuselage_stations()
                                                                 : aircraft::seeded_fuselage_stations(spec);
    if (stations.empty() || static_cast<int>(stations.size()) != rows) return out;
    const double length = spec.fuselage_len_m;
    const double z0 = spec.nose_z();
    const std::vector<aircraft::SpinePoint> spine = spec.fuselage_spine_stations();

    // Rings on the model; a station whose ring or centre has no pixel (or
    // whose stored ring cannot be resampled) is left out.
    std::map<int, QPoint> anchors;
    for (int i = 0; i < static_cast<int>(stations.size()); ++i) {
        const aircraft::FuselageSection& station = stations[static_cast<size_t>(i)];
        const double z = z0 + station.t * length;
        const auto [spine_x, spine_y] = aircraft::spine_offset_at(spine, station.t);
        Eigen::MatrixX2d ring;
        try {
            ring = aircraft::resample_closed(station.outline, 28);
        } catch (const std::exception&) {
            continue;
        }
        QPolygonF polygon;
        bool failed = false;
        for (Eigen::Index k = 0; k < ring.rows(); ++k) {
            const std::optional<QPoint> p = project(Vec(ring(k, 0) + spine_x, ring(k, 1) + spine_y, z));
            if (!p) {
                failed = true;
                break;
            }
            polygon << QPointF(*p);
        }
        const std::optional<QPoint> centre = project(Vec(spine_x, spine_y, z));
        if (failed || !centre || polygon.isEmpty()) continue;
        polygon << polygon.front();
        out.rings.push_back(polygon);
        anchors[i] = *centre;
    }
    if (anchors.empty()) return out;
    out.laid_out = true;

    // Orientation, centre and the two sides.
    int x_min = anchors.begin()->second.x(), x_max = x_min;
    int y_min = anchors.begin()->second.y(), y_max = y_min;
    long long sum_x = 0, sum_y = 0;
    std::vector<int> order;
    for (const auto& [i, p] : anchors) {
        x_min = std::min(x_min, p.x());
        x_max = std::max(x_max, p.x());
        y_min = std::min(y_min, p.y());
        y_max = std::max(y_max, p.y());
        sum_x += p.x();
        sum_y += p.y();
        order.push_back(i);
    }
    const bool vertical = y_max - y_min >= x_max - x_min;
    const long long count = static_cast<long long>(anchors.size());
    const int cx = static_cast<int>(floor_div(sum_x, count));
    const int cy = static_cast<int>(floor_div(sum_y, count));
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return vertical ? anchors[a].y() < anchors[b].y() : anchors[a].x() < anchors[b].x();
    });
    std::vector<int> lefts, rights;
    for (size_t k = 0; k < order.size(); ++k) (k % 2 == 0 ? lefts : rights).push_back(order[k]);

    // One scale for every drawing.
    double size = 0.0;
    for (const aircraft::FuselageSection& station : stations) size = std::max(size, station.outline.cwiseAbs().maxCoeff());
    const double px_per_m = 76.0 / std::max(size, 1e-6);

    for (int i : order) {
        const bool left = std::find(lefts.begin(), lefts.end(), i) != lefts.end();
        const std::vector<int>& group = left ? lefts : rights;
        const double sign = left ? -1.0 : 1.0;
        const int k = static_cast<int>(std::find(group.begin(), group.end(), i) - group.begin());
        const int n = static_cast<int>(group.size());
        int ax, ay;
        if (vertical) {
            ax = cx + trunc_int(sign * 175.0);
            ay = slot(k, n, 130, height - 160);
        } else {
            ax = slot(k, n, 200, width - 210);
            ay = cy + trunc_int(sign * 175.0);
        }
        ax = std::min(std::max(ax, 200), width - 390);
        ay = std::min(std::max(ay, 110), height - 150);
        const QPoint at(ax, ay);

        const Eigen::MatrixX2d& outline = stations[static_cast<size_t>(i)].outline;
        const Eigen::MatrixX2d drawn = aircraft::resample_closed(outline, 48);
        QPolygonF shape;
        for (Eigen::Index p = 0; p < drawn.rows(); ++p) {
            shape << QPointF(at.x() + drawn(p, 0) * px_per_m, at.y() - drawn(p, 1) * px_per_m);
        }
        shape << shape.front();
        out.shapes.push_back(shape);
        out.lines.push_back({QPointF(anchors[i]), QPointF(at), SideLine::Leader});

        const double w_m = outline.col(0).maxCoeff() - outline.col(0).minCoeff();
        const double h_m = outline.col(1).maxCoeff() - outline.col(1).minCoeff();
        out.texts.push_back({QPoint(at.x() - 44, at.y() + 74),
                             QStringLiteral("幅 ") + QString::fromStdString(format_fixed(w_m, 3)) +
                                 QStringLiteral(" m / 高さ ") + QString::fromStdString(format_fixed(h_m, 3)) +
                                 QStringLiteral(" m")});

        const double rad = drawn.cwiseAbs().maxCoeff() * px_per_m;
        int box_x = at.x(), box_y = at.y();
        if (vertical) {
            box_x = at.x() + trunc_int(sign * (rad + 80.0));
        } else {
            box_y = at.y() + trunc_int(sign * (rad + 76.0));
        }
        box_x = std::min(std::max(box_x, 76), std::max(76, width - 410));
        box_y = std::min(std::max(box_y, 118), height - 118);
        out.boxes.push_back({i, QPoint(box_x, box_y)});
    }

    // Spine plot: each curve point at the height of the section with its t.
    const double curve_x = width - 245;
    std::vector<std::pair<double, int>> placements;
    for (int j = 0; j < static_cast<int>(spine.size()) && j < spine_rows; ++j) {
        const aircraft::SpinePoint& point = spine[static_cast<size_t>(j)];
        std::optional<QPoint> anchor;
        for (const auto& [i, p] : anchors) {
            if (std::abs(stations[static_cast<size_t>(i)].t - point.t) < 5e-5) anchor = p;
        }
        if (!anchor) continue;
        const QPointF plotted(curve_x + point.vertical * 115.0, anchor->y());
        out.spine_points.push_back(plotted);
        placements.push_back({plotted.y(), j});
        out.lines.push_back({QPointF(*anchor), plotted, SideLine::Spine});
    }
    std::stable_sort(placements.begin(), placements.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t k = 1; k < placements.size(); ++k) {
        if (placements[k].first < placements[k - 1].first + 42.0) placements[k].first = placements[k - 1].first + 42.0;
    }
    if (!placements.empty()) {
        const double overflow = placements.back().first - (height - 40);
        if (overflow > 0) {
            for (auto& entry : placements) entry.first = std::max(entry.first - overflow, 40.0);
        }
        out.spine_title_y = trunc_int(placements.front().first) - 34;
    }
    for (const auto& [y, j] : placements) out.spine_boxes.push_back({j, trunc_int(y)});

    // The wing's mounting point, on the model and on the spine plot.
    const double wing_t = std::clamp((spec.wing_z_m - z0) / std::max(length, 1e-9), 0.0, 1.0);
    const double wing_spine_y = aircraft::spine_offset_at(spine, wing_t).second;
    if (const std::optional<QPoint> wing_anchor = project(aircraft::wing_origin(spec))) {
        const QPointF reference(curve_x + wing_spine_y * 115.0, wing_anchor->y());
        out.lines.push_back({QPointF(*wing_anchor), reference, SideLine::Wing});
        out.wing_reference = reference;
    }
    return out;
}

}  // namespace halvane
