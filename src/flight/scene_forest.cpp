// Pine forest and far coast.
#include <algorithm>
#include <cmath>
#include <string>

#include "flight/scene_scenery.h"
#include "flight/scene_terrain.h"

namespace halvane::lake_scene {

Pcg64 scenery_rng(const SceneConfig& cfg, int offset) {
    return Pcg64(static_cast<std::uint64_t>(static_cast<std::int64_t>(cfg.seed()) + offset));
}

Mesh pine_template(Pcg64& /*rng*/, double lean, double seed_shift, int sides, int trunk_seg) {
    const Vec3 trunk_col(0.34, 0.25, 0.17);
    struct Tier {
        double dy, radius, height;
        Vec3 color;
    };
    const std::array<Tier, 3> tiers{{
        {-0.6, 2.45, 1.35, {0.14, 0.32, 0.17}},
        {0.7, 1.85, 1.2, {0.17, 0.38, 0.19}},
        {1.8, 1.1, 1.05, {0.21, 0.44, 0.22}},
    }};
    sides = std::max(sides, 3);
    const int trunk_sides = std::min(sides, 6);
    const double trunk_h = 3.4 + seed_shift;
    const int n = trunk_seg;

    Mesh mesh;
    for (int k = 0; k < n; ++k) {
        const double y0 = trunk_h * k / n, y1 = trunk_h * (k + 1) / n;
        const double r0 = 0.26 * (1.0 - 0.5 * k / n);
        mesh.add_cylinder({lean * y0, y0, 0.0}, r0, y1 - y0, trunk_col, trunk_sides);
        if (k == n - 1) mesh.add_cylinder({lean * y1, y1, 0.0}, 0.8 * r0, 0.6, trunk_col, trunk_sides);
    }
    const double top_x = lean * trunk_h;
    for (const Tier& t : tiers)
        mesh.add_cone({top_x + lean * t.dy, trunk_h + t.dy, 0.0}, t.radius, t.height, t.color, sides);
    return mesh;
}

Part build_trees(const SceneConfig& cfg) {
    Pcg64 rng = scenery_rng(cfg, SEED_OFFSET_FOREST);
    const std::array<Mesh, 4> templates{
        pine_template(rng, 0.0, 0.0),
        pine_template(rng, 0.06, 0.6),
        pine_template(rng, -0.05, -0.4),
        pine_template(rng, 0.1, 1.1),
    };
    const double lane_end_z = cfg.deck_back_z() + cfg.pier_length_m() + 22.0;
    const long long target = cfg.n_trees();

    Mesh mesh;
    long long placed = 0, tries = 0;
    while (placed < target && tries < 14 * target) {
        ++tries;
        double x, s;
        if (rng.uniform() < 0.62) {
            x = rng.uniform(-420.0, 420.0);
            s = std::abs(x) < 340.0 ? rng.uniform(52.0, 112.0) : rng.uniform(14.0, 86.0);
        } else {
            x = rng.normal(430.0, 145.0);
            s = rng.uniform(8.0, 230.0);
        }
        const double z = shoreline_z(x) + s + rng.normal(0.0, 4.0);
        if (std::abs(x) < 16.0 && z < lane_end_z) continue;
        if (is_velmar_channel(x, z, 8.0)) continue;
        const double y = terrain_height_scalar(x, z);
        if (y < 1.5) continue;
        const double depth_t = smoothstep(14.0, 70.0, s);
        const double scale = rng.uniform(0.8, 1.15) * (1.0 + 0.55 * depth_t);
        const double shade = rng.uniform(0.82, 1.14);
        const auto index = static_cast<size_t>(rng.integer(0, 3));
        const double yaw = rng.uniform(0.0, 360.0);
        const bool kept_out = std::any_of(TREE_KEEPOUT.begin(), TREE_KEEPOUT.end(), [&](const KeepOut& k) {
            return std::hypot(x - k.x, z - k.z) < k.radius;
        });
        if (kept_out) continue;
        mesh.add_mesh(templates[index], {.translate = {x, y - 0.2, z},
                                         .scale = scale,
                                         .yaw_deg = yaw,
                                         .color_scale = Vec3::Constant(shade)});
        ++placed;
    }
    return Part("trees", mesh, "松林 (澄浜の林 " + std::to_string(placed) + " 本)");
}

namespace {

// One pass of far pines: `attempts` tries, ending once `cap` stand.
template <typename Position>
void far_pines(Mesh& mesh, const Mesh& pine, Pcg64& rng, int attempts, int cap, double scale_lo, double scale_hi,
               double haze_strength, Position&& position) {
    int placed = 0;
    for (int a = 0; a < attempts && placed < cap; ++a) {
        double x = 0.0, z = 0.0;
        if (!position(x, z)) continue;
        const double h = terrain_height_scalar(x, z);
        if (h < 1.2) continue;
        const double s = rng.uniform(scale_lo, scale_hi);
        const double psi = rng.uniform(0.0, 360.0);
        const double c = rng.uniform(0.85, 1.1);
        mesh.add_mesh(pine, {.translate = {x, h - 0.2, z},
                             .scale = s,
                             .yaw_deg = psi,
                             .color_scale = Vec3::Constant(c),
                             .haze = haze_at(x, z, haze_strength)});
        ++placed;
    }
}

struct HouseStyle {
    double p_large;
    double w_large[2], w_small[2];
    double d_large[2], d_small[2];
    double h_large[2], h_small[2];
    double haze;
    double shade[2];
    double roof_t;
    double overhang;
    Vec3 roof;
};

// One pass of far houses: walls and a roof slab, hazed at their place.
template <typename Position>
void far_houses(Mesh& mesh, Pcg64& rng, int attempts, const HouseStyle& st, Position&& position) {
    for (int a = 0; a < attempts; ++a) {
        double x = 0.0, z = 0.0;
        position(x, z);
        const double h = terrain_height_scalar(x, z);
        if (h < 1.2) continue;
        const bool large = rng.uniform() < st.p_large;
        const double W = large ? rng.uniform(st.w_large[0], st.w_large[1]) : rng.uniform(st.w_small[0], st.w_small[1]);
        const double D = large ? rng.uniform(st.d_large[0], st.d_large[1]) : rng.uniform(st.d_small[0], st.d_small[1]);
        const double H = large ? rng.uniform(st.h_large[0], st.h_large[1]) : rng.uniform(st.h_small[0], st.h_small[1]);
        const double s = rng.uniform(st.shade[0], st.shade[1]);
        const double hz = haze_at(x, z, st.haze);
        mesh.add_box({x, h + H / 2.0, z}, {W, H, D}, mix(Vec3(s, s, 1.02 * s), HORIZON_COLOR, hz));
        mesh.add_box({x, h + H + st.roof_t / 2.0, z}, {W + st.overhang, st.roof_t, D + st.overhang},
                     mix(st.roof, HORIZON_COLOR, hz));
    }
}

}  // namespace

Part build_far_coast(const SceneConfig& cfg) {
    Pcg64 rng = scenery_rng(cfg, SEED_OFFSET_FAR_COAST);
    const Mesh pine = pine_template(rng, 0.03, 0.4, 5, 1);
    Mesh mesh;

    // A: pines of the far shore on both sides of the beach.
    far_pines(mesh, pine, rng, 560, 160, 1.0, 1.9, 0.78, [&](double& x, double& z) {
        const double side = rng.uniform() < 0.6 ? 1.0 : -1.0;
        x = side * rng.uniform(430.0, 2000.0);
        z = shoreline_z(x) + rng.uniform(6.0, 130.0) + rng.normal(0.0, 6.0);
        return !is_velmar_channel(x, z, 10.0);
    });
    // B: pines of the arm shore.
    far_pines(mesh, pine, rng, 700, 150, 1.4, 2.6, 0.82, [&](double& x, double& z) {
        z = rng.uniform(ARM_TIP_Z + 200.0, 700.0);
        x = arm_shoreline_x(z) + rng.uniform(8.0, 260.0);
        return true;
    });
    // C: houses of the arm shore.
    const HouseStyle arm{0.25, {18, 34}, {10, 18}, {12, 20}, {8, 13}, {12, 24}, {4, 8},
                         0.84, {0.84, 0.96}, 0.8, 1.4, {0.4, 0.32, 0.3}};
    far_houses(mesh, rng, 22, arm, [&](double& x, double& z) {
        z = rng.uniform(ARM_TIP_Z + 400.0, 600.0);
        x = arm_shoreline_x(z) + rng.uniform(20.0, 220.0);
    });
    // D: houses of the far shore.
    const HouseStyle shore{0.18, {16, 30}, {8, 16}, {10, 16}, {6, 11}, {10, 20}, {3.5, 7},
                           0.8, {0.82, 0.95}, 0.7, 1.2, {0.42, 0.3, 0.28}};
    far_houses(mesh, rng, 40, shore, [&](double& x, double& z) {
        const double side = rng.uniform() < 0.6 ? 1.0 : -1.0;
        x = side * rng.uniform(900.0, 1900.0);
        z = shoreline_z(x) + rng.uniform(30.0, 150.0);
    });
    return Part("far_coast", mesh, "遠景の湖岸 (松林・家並み)");
}

}  // namespace halvane::lake_scene
