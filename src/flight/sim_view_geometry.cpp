#include "flight/sim_view_geometry.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "common/numeric.h"
#include "flight/scene_queries.h"

namespace halvane::flight {

using lake_scene::WATER_LEVEL;

// ------------------------------------------------------------------ cameras

std::pair<double, double> cockpit_offset(const aircraft::AircraftSpec& airframe) {
    const double h = airframe.fuselage_radius_m * 1.3 + 0.06;
    const double z = airframe.nose_z() + 0.235 * airframe.fuselage_len_m;
    return {h, z};
}

CameraPlacement pilot_camera(const FlightModel& model, const aircraft::AircraftSpec& airframe) {
    const auto [right, up, forward] = model.body_axes();
    const auto [h, z] = cockpit_offset(airframe);
    CameraPlacement c;
    c.eye = model.pos + h * up - z * forward;
    c.eye.y() = std::max(c.eye.y(), WATER_LEVEL + 0.35);
    c.target = c.eye + 60.0 * forward;
    c.up = up;
    return c;
}

CameraPlacement launch_camera(const FlightModel& model) {
    const Vec3 L = model.cfg.launch_point();
    CameraPlacement c;
    c.eye = L + Vec3(34.0, 9.0, 34.0);
    c.target = model.state == FlightModel::READY ? Vec3(L + Vec3(0.0, -1.0, -6.0)) : model.pos;
    return c;
}

CameraPlacement chase_camera(const Vec3& pos, const Vec3& vel, double heading_rad) {
    Vec3 v = vel;
    if (v.norm() < 1.0) v = Vec3(0.0, 0.0, -1.0);
    const Vec3 d = v / v.norm();
    CameraPlacement c;
    c.eye = pos - 21.0 * d + Vec3(0.0, 5.2, 0.0);
    c.eye.y() = std::max(c.eye.y(), WATER_LEVEL + 2.0);
    c.target = pos + 4.0 * d;
    // A view along the up vector leaves the look-at matrix without a side
    // axis: its rows come out zero (or NaN) and nothing is drawn.
    const Vec3 view = c.target - c.eye;
    if (std::hypot(view.x(), view.z()) <= 1e-6 * std::abs(view.y())) {
        const Vec3 heading(std::sin(heading_rad), 0.0, -std::cos(heading_rad));
        c.up = view.y() < 0.0 ? heading : Vec3(-heading);
    }
    return c;
}

CameraPlacement side_camera(const Vec3& pos) {
    CameraPlacement c;
    c.eye = Vec3(pos.x() + 46.0, std::max(pos.y() + 6.0, 9.0), pos.z() + 6.0);
    c.target = pos;
    return c;
}

CameraPlacement free_camera(double yaw_deg, double pitch_deg, double dist, const Vec3& target) {
    const double yaw = radians(yaw_deg), pitch = radians(pitch_deg);
    const Vec3 d(std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw));
    CameraPlacement c;
    c.eye = target - dist * d;
    c.eye.y() = std::max(c.eye.y(), WATER_LEVEL + 1.0);
    c.target = target;
    return c;
}

std::pair<Vec3, Vec3> walk_camera(const WalkModel& walk, std::string_view walk_view,
                                  const lake_scene::SceneConfig& cfg) {
    const Vec3 f = walk.forward();
    const double p = radians(walk.pitch);
    const Vec3 d(f.x() * std::cos(p), std::sin(p), f.z() * std::cos(p));
    if (walk_view == "first") {
        const Vec3 eye = walk.eye();
        return {eye, eye + 10.0 * d};
    }
    if (walk_view == "third") {
        const Vec3 head(walk.x, walk.y + 1.2, walk.z);
        Vec3 eye = head - 5.5 * d + Vec3(0.0, 1.4, 0.0);
        const double ground = lake_scene::walk_surface(cfg, eye.x(), eye.z()).height;
        eye.y() = std::max(eye.y(), std::max(ground, WATER_LEVEL) + 0.8);
        return {eye, head};
    }
    const Vec3 target(walk.x, walk.y + 1.0, walk.z);
    return {target + Vec3(-5.5 * f.x(), 26.0, -5.5 * f.z()), target};
}

CameraPlacement camera_placement(bool walk_mode, std::string_view walk_view, const WalkModel& walk,
                                 const FlightCameraSettings& flight, const FlightModel& model,
                                 const aircraft::AircraftSpec& airframe) {
    if (walk_mode) {
        const auto [eye, target] = walk_camera(walk, walk_view, model.cfg);
        return {eye, target, Vec3::UnitY()};
    }
    if (flight.camera_mode == "pilot") return pilot_camera(model, airframe);
    if (flight.camera_mode == "launch") return launch_camera(model);
    if (flight.camera_mode == "chase") return chase_camera(model.pos, model.vel, model.heading_rad);
    if (flight.camera_mode == "side") return side_camera(model.pos);
    return free_camera(flight.cam_yaw, flight.cam_pitch, flight.cam_dist, flight.cam_target);
}

double near_plane(bool walk_mode, std::string_view camera_mode) {
    return !walk_mode && camera_mode == "pilot" ? 0.25 : 0.8;
}

// ------------------------------------------------------------ walker figure

PersonPose person_pose(double g, double r, double phi) {
    PersonPose pose;
    pose.bob = g * (0.018 + 0.025 * r) * (1.0 - std::cos(2.0 * phi));
    pose.lean = g * (3.5 + 6.5 * r);
    pose.sway = g * (1.2 + 1.1 * r) * std::sin(phi);
    pose.twist = g * (2.0 + 2.5 * r) * std::sin(phi);
    for (LimbPose* limb : {&pose.left, &pose.right}) {
        const double psi = limb == &pose.left ? phi : phi + std::numbers::pi;
        const double S = std::sin(psi);
        const double lift = std::max(0.0, std::sin(psi - 0.25));
        limb->hip = g * (27.0 + 15.0 * r) * S;
        limb->knee = g * (8.0 + 8.0 * r + (34.0 + 25.0 * r) * std::pow(lift, 1.35));
        limb->ankle = g * 11.0 * std::max(0.0, -std::sin(psi + 0.35));
        limb->foot = -limb->hip + 0.72 * limb->knee + limb->ankle;
        limb->arm = -g * (22.0 + 22.0 * r) * S;
        limb->elbow = g * (10.0 + 28.0 * r + 10.0 * std::max(0.0, -S));
    }
    return pose;
}

// ------------------------------------------------------------ lake overlays

std::optional<ShadowEllipse> glider_shadow(std::string_view state, const Vec3& pos) {
    if (state == FlightModel::READY) return std::nullopt;
    if (pos.y() <= WATER_LEVEL + 0.5) return std::nullopt;
    const double h = pos.y() - WATER_LEVEL;
    const double r = 1.4 + 0.05 * h;
    ShadowEllipse e;
    e.cx = pos.x();
    e.cz = pos.z();
    e.y = WATER_LEVEL + 0.36;
    e.semi_x = 2.6 * r;
    e.semi_z = r;
    e.alpha = std::clamp(0.42 - 0.0022 * h, 0.1, 0.42);
    return e;
}

std::array<std::array<double, 2>, HAZE_RING_POINTS> haze_ring(const Vec3& eye) {
    std::array<std::array<double, 2>, HAZE_RING_POINTS> ring{};
    for (int i = 0; i < HAZE_RING_POINTS; ++i) {
        const double a = 2.0 * std::numbers::pi * i / (HAZE_RING_POINTS - 1);
        ring[static_cast<std::size_t>(i)] = {eye.x() + HAZE_RADIUS_M * std::cos(a),
                                             eye.z() + HAZE_RADIUS_M * std::sin(a)};
    }
    return ring;
}

std::pair<double, double> track_shade(std::size_t i, std::size_t n) {
    const double t = static_cast<double>(i) / static_cast<double>(std::max<std::size_t>(n, 2) - 1);
    return {0.58 + 0.42 * t, 0.45 + 0.5 * t};
}

std::vector<Vec3> track_drop_marks(const std::vector<Vec3>& track, double interval) {
    std::vector<Vec3> marks;
    if (track.size() < 2 || !(interval > 0.0)) return marks;
    double travelled = 0.0;
    double next_mark = interval;
    for (std::size_t i = 1; i < track.size(); ++i) {
        const Vec3& a = track[i - 1];
        const Vec3& b = track[i];
        const double seg = std::hypot(b.x() - a.x(), b.z() - a.z());
        if (seg < 1e-6) continue;
        travelled += seg;
        while (travelled >= next_mark) {
            const double t = 1.0 - (travelled - next_mark) / seg;
            const Vec3 p = a + (b - a) * t;
            if (p.y() > WATER_LEVEL + 0.05) marks.push_back(p);
            next_mark += interval;
        }
    }
    return marks;
}

std::vector<Vec3> optimized_track_points(const Vec3& origin, const std::vector<double>& x,
                                         const std::vector<double>& h) {
    std::vector<Vec3> points;
    const std::size_t n = std::min(x.size(), h.size());
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) points.emplace_back(origin.x(), WATER_LEVEL + h[i], origin.z() - x[i]);
    return points;
}

// ------------------------------------------------------------ picture boards

std::array<PictureVertex, 8> platform_ad_vertices(const lake_scene::SceneConfig& cfg) {
    const double xt = cfg.deck_width_m() * 0.5 + 0.56;
    const double zc = (cfg.deck_front_z() + cfg.deck_back_z()) * 0.5;
    const double L = std::min(std::max(cfg.deck_length_m() * 0.68, 8.0), 15.5);
    const double yt = cfg.deck_height_m() - 0.18;
    const double yb = WATER_LEVEL + 0.35;
    const double xb = xt + (yt - yb) * cfg.revetment_batter() + 0.12;
    const double z0 = zc - L * 0.5, z1 = zc + L * 0.5;
    return {{
        {0.0, 1.0, Vec3(xb, yb, z1)},
        {1.0, 1.0, Vec3(xb, yb, z0)},
        {1.0, 0.0, Vec3(xt, yt, z0)},
        {0.0, 0.0, Vec3(xt, yt, z1)},
        {0.0, 1.0, Vec3(-xb, yb, z0)},
        {1.0, 1.0, Vec3(-xb, yb, z1)},
        {1.0, 0.0, Vec3(-xt, yt, z1)},
        {0.0, 0.0, Vec3(-xt, yt, z0)},
    }};
}

std::array<PictureVertex, 4> signboard_face_vertices(const lake_scene::SceneConfig& cfg) {
    const lake_scene::SignboardGeometry g = lake_scene::signboard_geometry(cfg);
    return {{
        {0.0, 1.0, Vec3(g.x - g.half_w, g.y0, g.face_z)},
        {1.0, 1.0, Vec3(g.x + g.half_w, g.y0, g.face_z)},
        {1.0, 0.0, Vec3(g.x + g.half_w, g.y1, g.face_z)},
        {0.0, 0.0, Vec3(g.x - g.half_w, g.y1, g.face_z)},
    }};
}

std::array<PictureVertex, 4> deck_logo_vertices(const lake_scene::LogoQuad& quad) {
    return {{
        {0.0, 1.0, quad[0]},
        {1.0, 1.0, quad[1]},
        {1.0, 0.0, quad[2]},
        {0.0, 0.0, quad[3]},
    }};
}

// ------------------------------------------------------------------ culling

std::vector<TriangleTile> tile_triangles(const lake_scene::Part& part, double tile_m) {
    return tile_triangles(part, part.indices, tile_m);
}

std::vector<TriangleTile> tile_triangles(const lake_scene::Part& part, std::span<const std::uint32_t> indices,
                                         double tile_m) {
    std::vector<TriangleTile> tiles;
    std::map<std::pair<long, long>, std::size_t> tile_of_cell;
    auto vertex = [&](std::uint32_t i) {
        return Vec3(part.verts[3 * i], part.verts[3 * i + 1], part.verts[3 * i + 2]);
    };
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const Vec3 a = vertex(indices[t]), b = vertex(indices[t + 1]), c = vertex(indices[t + 2]);
        const Vec3 centroid = (a + b + c) / 3.0;
        const std::pair<long, long> cell{std::lround(std::floor(centroid.x() / tile_m)),
                                         std::lround(std::floor(centroid.z() / tile_m))};
        auto [it, fresh] = tile_of_cell.try_emplace(cell, tiles.size());
        if (fresh) tiles.push_back({{}, a, a});
        TriangleTile& tile = tiles[it->second];
        for (std::size_t k = 0; k < 3; ++k) tile.indices.push_back(indices[t + k]);
        for (const Vec3& p : {a, b, c}) {
            tile.lo = tile.lo.cwiseMin(p);
            tile.hi = tile.hi.cwiseMax(p);
        }
    }
    return tiles;
}

std::vector<TriangleTile> water_tiles(const lake_scene::WaterSurface& water, double tile_m) {
    lake_scene::Part grid;
    grid.verts = water.verts();
    grid.indices = water.indices();
    std::vector<TriangleTile> tiles = tile_triangles(grid, tile_m);
    double reach = 0.0;
    for (const lake_scene::Wave& w : lake_scene::WaterSurface::WAVES) reach += std::abs(w.amplitude);
    for (TriangleTile& tile : tiles) {
        tile.lo.y() = lake_scene::WATER_LEVEL - reach;
        tile.hi.y() = lake_scene::WATER_LEVEL + reach;
    }
    return tiles;
}

bool VisibleTiles::update(const std::vector<TriangleTile>& tiles, const FrustumPlanes& planes) {
    bool changed = _seen.size() != tiles.size();
    _seen.resize(tiles.size(), 0);
    for (std::size_t t = 0; t < tiles.size(); ++t) {
        const char seen = box_outside(planes, tiles[t].lo, tiles[t].hi) ? 0 : 1;
        changed = changed || seen != _seen[t];
        _seen[t] = seen;
    }
    if (!changed) return false;
    _indices.clear();
    for (std::size_t t = 0; t < tiles.size(); ++t) {
        if (_seen[t]) _indices.insert(_indices.end(), tiles[t].indices.begin(), tiles[t].indices.end());
    }
    return true;
}

FrustumPlanes frustum_planes(const std::array<float, 16>& projection, const std::array<float, 16>& modelview) {
    const Eigen::Matrix4d clip = Eigen::Map<const Eigen::Matrix4f>(projection.data()).cast<double>() *
                                 Eigen::Map<const Eigen::Matrix4f>(modelview.data()).cast<double>();
    // -w <= x, y, z <= w in clip coordinates.
    FrustumPlanes planes;
    for (int axis = 0; axis < 3; ++axis) {
        planes[2 * axis] = (clip.row(3) + clip.row(axis)).transpose();
        planes[2 * axis + 1] = (clip.row(3) - clip.row(axis)).transpose();
    }
    return planes;
}

bool box_outside(const FrustumPlanes& planes, const Vec3& lo, const Vec3& hi) {
    for (const Eigen::Vector4d& p : planes) {
        // The corner farthest along the plane's normal.
        const Vec3 far(p.x() >= 0.0 ? hi.x() : lo.x(), p.y() >= 0.0 ? hi.y() : lo.y(), p.z() >= 0.0 ? hi.z() : lo.z());
        if (p.head<3>().dot(far) + p.w() < 0.0) return true;
    }
    return false;
}

}  // namespace halvane::flight
