// Beach details, islands, the river with its bridge, and the distance buoys.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/number_text.h"
#include "common/numeric.h"
#include "flight/scene_scenery.h"
#include "flight/scene_terrain.h"

namespace halvane::lake_scene {

Part build_beach_details(const SceneConfig& cfg) {
    Pcg64 rng = scenery_rng(cfg, SEED_OFFSET_BEACH);
    const Vec3 dark(0.3, 0.24, 0.17);
    const Vec3 mid(0.38, 0.31, 0.21);
    const Vec3 bleached(0.55, 0.5, 0.44);
    Mesh mesh;

    for (int i = 0; i < 420; ++i) {
        const double x = rng.uniform(-420.0, 480.0);
        const double z = shoreline_z(x) + rng.uniform(0.6, 4.5);
        const double h = terrain_height_scalar(x, z);
        const Vec3& col = rng.uniform() < 0.6 ? dark : mid;
        const double sx = rng.uniform(0.3, 0.9);
        const double sz = rng.uniform(0.2, 0.5);
        mesh.add_box({x, h + 0.03, z}, {sx, 0.06, sz}, col);
    }
    for (int i = 0; i < 260; ++i) {
        const double x = rng.uniform(-360.0, 420.0);
        const double z = shoreline_z(x) + rng.uniform(12.0, 60.0);
        const double h = terrain_height_scalar(x, z);
        if (h < 1.5) continue;
        mesh.add_cone({x, h, z}, 0.1, 0.22, dark, 5);
    }
    for (int i = 0; i < 14; ++i) {
        const double x = rng.uniform(-380.0, 420.0);
        const double z = shoreline_z(x) + rng.uniform(1.5, 8.0);
        const double h = terrain_height_scalar(x, z);
        const double a = rng.uniform(0.0, std::numbers::pi);
        const double L = rng.uniform(1.6, 4.2);
        const Vec3 d(L * std::cos(a), 0.0, L * std::sin(a));
        const Vec3 c(x, h + 0.12, z);
        mesh.add_beam(c - d, c + d, 0.24, 0.24, bleached);
    }
    return Part("beach_details", mesh, "浜の漂着物・松ぼっくり");
}

Part build_islands(const SceneConfig& cfg) {
    struct Island {
        double cx, cz, width, height, haze;
    };
    constexpr std::array<Island, 2> kIslands{{{1500.0, -3600.0, 460.0, 62.0, 0.42},
                                              {-2500.0, -7200.0, 700.0, 90.0, 0.58}}};
    const Vec3 green(0.19, 0.36, 0.22);
    const Vec3 normal = Vec3(0.25, 0.45, 0.86).normalized();
    constexpr int n = 26;

    Mesh mesh;
    Pcg64 rng = scenery_rng(cfg, SEED_OFFSET_ISLANDS);
    for (const Island& is : kIslands) {
        const Vec3 col = mix(green, LAND_HAZE_COLOR, is.haze);
        const Eigen::VectorXd xs = linspace(is.cx - is.width / 2.0, is.cx + is.width / 2.0, n);
        std::array<double, n> y{};
        for (int i = 0; i < n; ++i) y[i] = std::pow(std::sin(std::numbers::pi * i / (n - 1)), 0.7);
        for (int i = 0; i < n; ++i) y[i] *= is.height * rng.uniform(0.82, 1.12);
        for (int i = 0; i + 1 < n; ++i)
            mesh.add_quad({xs[i], -4.0, is.cz}, {xs[i + 1], -4.0, is.cz}, {xs[i + 1], y[i + 1], is.cz},
                          {xs[i], y[i], is.cz}, col, normal);
    }
    return Part("islands", mesh, "島影 (霞浮島・鷺影島)");
}

Part build_velmar_river(const SceneConfig&) {
    const Vec3 water(0.1, 0.34, 0.43);
    double mouth_z = shoreline_z(520.0);
    for (int i = 0; i < 8; ++i) mouth_z = shoreline_z(velmar_river_center_x(mouth_z));

    constexpr int n = 76;
    const Eigen::VectorXd Z = linspace(mouth_z - 4.0, 720.0, n);
    std::array<double, n> X{}, W{};
    for (int j = 0; j < n; ++j) {
        X[j] = velmar_river_center_x(Z[j]);
        W[j] = 18.0 + 12.0 * (1.0 - smoothstep(10.0, 180.0, Z[j]));
    }
    Mesh mesh;
    const double y = 0.045;
    for (int j = 0; j + 1 < n; ++j) {
        const Vec3 col = haze_color(water, (X[j] + X[j + 1]) / 2.0, (Z[j] + Z[j + 1]) / 2.0, 0.35);
        mesh.add_quad({X[j] - W[j] / 2.0, y, Z[j]}, {X[j + 1] - W[j + 1] / 2.0, y, Z[j + 1]},
                      {X[j + 1] + W[j + 1] / 2.0, y, Z[j + 1]}, {X[j] + W[j] / 2.0, y, Z[j]}, col, Vec3(0, 1, 0));
    }
    return Part("velmar_river", mesh, "ヴェルマー川 (湖岸から内陸へ流れる川)");
}

Part build_velmar_bridge(const SceneConfig&) {
    double bz = 112.0;
    for (int i = 0; i < 8; ++i) bz = shoreline_z(velmar_river_center_x(bz)) + 118.0;
    const Vec3 crossing(velmar_river_center_x(bz), 0.0, bz);
    const double slope = velmar_river_center_x(bz + 0.5) - velmar_river_center_x(bz - 0.5);
    const Vec3 t = unit_or_up(Vec3(slope, 0.0, 1.0));
    const Vec3 u = unit_or_up(Vec3(t.z(), 0.0, -t.x()));
    const double L = 48.0, B = 9.0;
    const Vec3 p0 = crossing - u * (L / 2.0), p1 = crossing + u * (L / 2.0);
    const double yd =
        std::max({terrain_height_scalar(p0.x(), p0.z()), terrain_height_scalar(p1.x(), p1.z()), 2.2}) + 0.45;
    const Vec3 a(p0.x(), yd, p0.z()), b(p1.x(), yd, p1.z());
    const Vec3 up(0.0, 1.0, 0.0);
    const Vec3 concrete(0.64, 0.65, 0.63), asphalt(0.25, 0.27, 0.28), yellow(0.88, 0.82, 0.45),
        rail(0.78, 0.8, 0.79);

    Mesh mesh;
    mesh.add_beam(a, b, B, 0.7, concrete);
    mesh.add_beam(a + 0.39 * up, b + 0.39 * up, B - 0.55, 0.08, asphalt);
    mesh.add_beam(a + 0.45 * up, b + 0.45 * up, 0.18, 0.035, yellow);
    const Eigen::VectorXd fractions = linspace(0.04, 0.96, 9);
    for (double s : {-1.0, 1.0}) {
        const Vec3 o = t * (s * (B / 2.0 - 0.2));
        mesh.add_beam(a + o + 1.25 * up, b + o + 1.25 * up, 0.13, 0.13, rail);
        for (double f : fractions) {
            const Vec3 q = a * (1.0 - f) + b * f + o;
            mesh.add_beam(q + 0.36 * up, q + 1.25 * up, 0.12, 0.12, rail);
        }
    }
    return Part("velmar_bridge", mesh, "ヴェルマー川道路橋 (湖岸道路)");
}

Part build_distance_markers(const SceneConfig& cfg) {
    const Vec3 launch = cfg.launch_point();
    const double x0 = launch.x(), z0 = launch.z();
    const double phi = radians(42.0);
    const double interval = cfg.marker_interval_m();
    const Vec3 orange(0.95, 0.45, 0.1), red(0.88, 0.16, 0.12), white(0.95, 0.95, 0.96), grey(0.8, 0.82, 0.84);

    Mesh mesh;
    for (int k = 1; k <= cfg.marker_count(); ++k) {
        const double r = k * interval;
        const bool even = k % 2 == 0;
        const Vec3& arc_col = even ? red : orange;
        const double R = even ? 0.85 : 0.6;
        const int n = static_cast<int>(std::clamp(round_half_even(2.0 * phi * r / 7.0), 10.0, 46.0));
        const Eigen::VectorXd theta = linspace(-phi, phi, n);
        for (int i = 0; i < n; ++i) {
            const Vec3 c(x0 + r * std::sin(theta[i]), 0.22, z0 - r * std::cos(theta[i]));
            const Vec3 t(std::cos(theta[i]), 0.0, std::sin(theta[i]));
            mesh.add_beam(c - 0.9 * t, c + 0.9 * t, 0.22, 0.16, i % 2 == 0 ? arc_col : white);
        }
        for (double th : {-phi, phi}) {
            const double x = x0 + r * std::sin(th), z = z0 - r * std::cos(th);
            mesh.add_cylinder({x, 0.0, z}, R, 1.1, arc_col, 10);
            mesh.add_cone({x, 1.1, z}, R, 0.7, arc_col, 10);
            if (!even) continue;
            const double s = th > 0.0 ? 1.0 : -1.0;
            mesh.add_beam({x, 1.7, z}, {x, 4.2, z}, 0.1, 0.1, grey);
            mesh.add_quad({x, 3.2, z}, {x + 1.6 * s, 3.35, z}, {x + 1.6 * s, 4.05, z}, {x, 4.2, z}, white);
        }
    }
    return Part("markers", mesh, "距離ブイ (発進位置から " + format_fixed(interval, 0) + " m ごとの円弧)");
}

}  // namespace halvane::lake_scene
