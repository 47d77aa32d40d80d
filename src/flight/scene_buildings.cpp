// The lakeside hotel, the signboard, the beach facilities and the venue.
#include <algorithm>
#include <cmath>

#include "common/numeric.h"
#include "flight/scene_deck.h"
#include "flight/scene_scenery.h"
#include "flight/scene_signs.h"
#include "flight/scene_terrain.h"

namespace halvane::lake_scene {

Part build_tolvere_hotel(const SceneConfig&) {
    const double hx = -780.0;
    const double shore = shoreline_z(hx);
    const double lake_shift_m = 20.0;
    const double hz = shore + 17.0 - lake_shift_m;
    const double hy = terrain_height_scalar(hx, shore + 17.0);
    auto col = [&](const Vec3& rgb, double strength = 0.22) { return haze_color(rgb, hx, hz, strength); };
    const Vec3 wall = col({0.78, 0.67, 0.53});
    const Vec3 wall_light = col({0.88, 0.79, 0.65});
    const Vec3 wall_shadow = col({0.6, 0.49, 0.38});
    const Vec3 roof = col({0.25, 0.2, 0.18});
    const Vec3 window = col({0.2, 0.31, 0.37}, 0.16);
    const Vec3 glass = col({0.28, 0.45, 0.54}, 0.15);
    const Vec3 balcony = col({0.72, 0.68, 0.6});
    const Vec3 green_roof = col({0.23, 0.43, 0.25});
    const Vec3 concrete = col({0.55, 0.55, 0.52});
    const Vec3 terrace = col({0.46, 0.52, 0.35});
    const Vec3 hedge = col({0.18, 0.39, 0.18});
    const double wall_h = std::max(hy + 0.55, 0.8);

    const double podium_w = 72.0, podium_d = 29.0, podium_h = 5.8;
    const double podium_z = hz - 1.0;
    const double front_z = podium_z - podium_d / 2.0 - 0.16;
    const double tower_w = 52.0, tower_d = 18.0, floor_h = 3.05;
    const int floors = 5;
    const double tower_h = floor_h * floors;
    const double tower_z = hz + 1.0;
    const double tower_base = hy + podium_h + 0.6;
    const double top_h = 3.8;
    const double top_base = tower_base + tower_h;
    const double roof_y = top_base + top_h;
    const double wing_x = hx + tower_w / 2.0 + 8.0;
    const double wing_z = hz + 12.0;
    const double wing_w = 16.0, wing_d = 43.0, wing_h = 9.5;

    Mesh mesh;
    mesh.add_box({hx, wall_h / 2.0, shore - 4.2 - lake_shift_m}, {88.0, wall_h, 2.6}, concrete);
    for (double x : {hx - 43.0, hx + 43.0})
        mesh.add_box({x, wall_h / 2.0, shore + 17.0 - lake_shift_m}, {2.0, wall_h, 43.0}, concrete);
    mesh.add_box({hx, hy + 0.34, hz}, {82.0, 0.34, 45.0}, terrace);
    mesh.add_box({hx, hy + podium_h / 2.0, podium_z}, {podium_w, podium_h, podium_d}, wall);
    mesh.add_box({hx, hy + podium_h + 0.28, podium_z - 1.2}, {podium_w + 3.0, 0.56, podium_d + 3.0}, roof);
    for (double x : linspace(hx - 28.0, hx + 28.0, 15)) mesh.add_box({x, hy + 3.25, front_z}, {2.7, 2.1, 0.32}, glass);
    mesh.add_box({hx - 18.0, hy + 3.1, podium_z + podium_d / 2.0 + 3.0}, {15.0, 0.45, 7.5}, roof);
    for (double x : {hx - 23.0, hx - 13.0})
        mesh.add_box({x, hy + 1.55, podium_z + podium_d / 2.0 + 5.8}, {0.35, 3.1, 0.35}, wall_shadow);
    mesh.add_box({hx, tower_base + tower_h / 2.0, tower_z}, {tower_w, tower_h, tower_d}, wall_light);
    const Eigen::VectorXd window_x = linspace(hx - 21.5, hx + 21.5, 11);
    const Eigen::VectorXd baluster_x = linspace(hx - 25.0, hx + 25.0, 12);
    for (int f = 0; f < floors; ++f) {
        const double y = tower_base + 1.65 + f * floor_h;
        const double z_lake = tower_z - tower_d / 2.0 - 0.18;
        const double z_back = tower_z + tower_d / 2.0 + 0.18;
        const double balcony_y = tower_base + 0.38 + f * floor_h;
        for (double x : window_x) {
            mesh.add_box({x, y, z_lake}, {2.55, 1.45, 0.34}, window);
            mesh.add_box({x, y, z_back}, {2.2, 1.3, 0.34}, window);
        }
        mesh.add_box({hx, balcony_y, z_lake - 0.75}, {tower_w + 1.6, 0.24, 1.75}, balcony);
        mesh.add_box({hx, balcony_y + 0.72, z_lake - 1.55}, {tower_w + 1.6, 0.1, 0.1}, wall_shadow);
        for (double x : baluster_x)
            mesh.add_box({x, balcony_y + 0.4, z_lake - 1.55}, {0.09, 0.8, 0.09}, wall_shadow);
    }
    mesh.add_box({hx, top_base + 1.9, tower_z}, {tower_w + 5.0, top_h, tower_d + 1.5}, wall);
    for (double x : linspace(hx - 24.0, hx + 24.0, 13))
        mesh.add_box({x, top_base + 2.0, tower_z - (tower_d + 1.5) / 2.0 - 0.18}, {2.65, 1.75, 0.34}, glass);
    mesh.add_box({hx, roof_y + 0.35, tower_z}, {tower_w + 9.0, 0.7, tower_d + 6.0}, roof);
    mesh.add_box({hx + 8.0, roof_y + 2.1, tower_z + 2.0}, {10.0, 3.5, 7.0}, wall_shadow);
    mesh.add_beam({hx + 8.0, roof_y + 3.8, tower_z + 2.0}, {hx + 8.0, roof_y + 9.0, tower_z + 2.0}, 0.16, 0.16,
                  concrete);
    mesh.add_box({wing_x, hy + wing_h / 2.0, wing_z}, {wing_w, wing_h, wing_d}, wall);
    mesh.add_box({wing_x, hy + wing_h + 0.35, wing_z}, {wing_w + 2.0, 0.7, wing_d + 2.0}, green_roof);
    for (double z : linspace(wing_z - 16.0, wing_z + 16.0, 8))
        mesh.add_box({wing_x - wing_w / 2.0 - 0.18, hy + 5.7, z}, {0.34, 1.7, 2.5}, window);
    for (double x : linspace(hx - 36.0, hx + 36.0, 19))
        mesh.add_box({x, hy + 0.85, shore + 0.8 - lake_shift_m}, {2.8, 1.7, 1.4}, hedge);

    // Turn the whole building a quarter turn about the vertical through its centre.
    const double yaw = radians(90.0);
    const double c = std::cos(yaw), s = std::sin(yaw);
    for (Vec3f& v : mesh.verts) {
        const double x = v[0], z = v[2];
        v[0] = static_cast<float>(hx + c * (x - hx) + s * (z - hz));
        v[2] = static_cast<float>(hz - s * (x - hx) + c * (z - hz));
    }
    for (Vec3f& n : mesh.norms) {
        const double nx = n[0], nz = n[2];
        n[0] = static_cast<float>(c * nx + s * nz);
        n[2] = static_cast<float>(-s * nx + c * nz);
    }
    return Part("tolvere_hotel", mesh, "トルヴェレ (湖岸の6階建てホテル)");
}

Part build_signboard(const SceneConfig& cfg) {
    const SignboardGeometry g = signboard_geometry(cfg);
    const Vec3 post(0.42, 0.34, 0.26), post_top(0.5, 0.41, 0.32), panel(0.86, 0.85, 0.81), frame(0.3, 0.31, 0.34),
        base(0.68, 0.67, 0.64);
    const double post_x = g.half_w - 0.6 * SIGN_POST_W;
    const double post_bottom = g.ground - 0.25;
    const double post_top_y = g.y1 + 0.16;

    Mesh mesh;
    for (double sx : {-post_x, post_x}) {
        mesh.add_box({g.x + sx, (post_bottom + post_top_y) / 2.0, g.z},
                     {SIGN_POST_W, post_top_y - post_bottom, SIGN_POST_W}, post, post_top);
        mesh.add_box({g.x + sx, g.ground + 0.06, g.z}, {0.4, 0.2, 0.4}, base);
    }
    mesh.add_box({g.x, (g.y0 + g.y1) / 2.0, g.z}, {2.0 * g.half_w, g.y1 - g.y0, SIGN_PANEL_D}, panel);
    for (double cy : {g.y1 + SIGN_FRAME_W / 2.0, g.y0 - SIGN_FRAME_W / 2.0})
        mesh.add_box({g.x, cy, g.z}, {2.0 * g.half_w + 2.0 * SIGN_FRAME_W, SIGN_FRAME_W, 1.25 * SIGN_PANEL_D}, frame);
    for (double sx : {-(g.half_w + SIGN_FRAME_W / 2.0), g.half_w + SIGN_FRAME_W / 2.0})
        mesh.add_box({g.x + sx, (g.y0 + g.y1) / 2.0, g.z}, {SIGN_FRAME_W, g.y1 - g.y0, 1.25 * SIGN_PANEL_D}, frame);
    mesh.add_box({g.x, post_top_y + 0.05, g.z - 0.05}, {2.0 * g.half_w + 2.0 * SIGN_FRAME_W + 0.2, 0.1, 0.44}, frame);
    return Part("signboard", mesh, "案内看板 (出場者一覧)");
}

Part build_facilities(const SceneConfig& cfg) {
    Pcg64 rng = scenery_rng(cfg, SEED_OFFSET_FACILITIES);
    const Vec3 wall(0.88, 0.88, 0.9), roof(0.45, 0.32, 0.26), wood(0.6, 0.45, 0.27), wood_dark(0.42, 0.31, 0.19),
        post(0.58, 0.6, 0.62), bench_wood(0.62, 0.55, 0.44), bench_leg(0.42, 0.38, 0.32), pole(0.85, 0.85, 0.88),
        net(0.9, 0.91, 0.93);
    const std::array<Vec3, 3> canopies{{{0.86, 0.3, 0.24}, {0.95, 0.82, 0.3}, {0.3, 0.55, 0.82}}};
    auto S = [](double x) { return shoreline_z(x); };
    auto g = [](double x, double z) { return terrain_height_scalar(x, z); };

    Mesh mesh;

    // Lifeguard tower.
    {
        const double x = 62.0, z = S(62.0) + 22.0, h = g(x, z);
        for (double dx : {-1.4, 1.4})
            for (double dz : {-1.4, 1.4})
                mesh.add_beam({x + dx, h - 0.4, z + dz}, {x + dx, h + 4.2, z + dz}, 0.18, 0.18, wood_dark);
        mesh.add_box({x, h + 4.6, z}, {4.0, 0.9, 4.0}, wood);
        mesh.add_cone({x, h + 5.05, z}, 3.0, 1.5, roof, 4);
    }

    // Changing rooms.
    struct Room {
        double x, W, D, H;
    };
    for (const Room& r : {Room{-58.0, 9.0, 6.0, 2.8}, Room{-40.0, 6.5, 5.0, 2.5}, Room{96.0, 10.0, 6.5, 3.0}}) {
        const double z = S(r.x) + 78.0, h = g(r.x, z);
        mesh.add_box({r.x, h + r.H / 2.0, z}, {r.W, r.H, r.D}, wall);
        mesh.add_box({r.x, h + r.H + 0.25, z}, {r.W + 1.2, 0.5, r.D + 1.2}, roof);
    }

    // Benches, all parallel to X (their third draw only advances the generator).
    for (int i = 0; i < 9; ++i) {
        const double x = rng.uniform(-300.0, 330.0);
        const double z = S(x) + rng.uniform(16.0, 34.0);
        rng.uniform(-0.6, 0.6);
        const double h = g(x, z);
        for (double dz : {-0.28, 0.28}) mesh.add_box({x, h + 0.42, z + dz}, {1.9, 0.1, 0.24}, bench_wood);
        for (double dx : {-0.75, 0.75}) mesh.add_box({x + dx, h + 0.2, z}, {0.14, 0.44, 0.7}, bench_leg);
    }

    // Parasols.
    for (int i = 0; i < 7; ++i) {
        const double x = rng.uniform(-220.0, 300.0);
        const double z = S(x) + rng.uniform(8.0, 22.0);
        const double h = g(x, z);
        mesh.add_beam({x, h, z}, {x, h + 2.1, z}, 0.07, 0.07, pole);
        mesh.add_cone({x, h + 1.55, z}, 1.5, 0.75, canopies[static_cast<size_t>(i % 3)], 10);
    }

    // Net on two posts across the beach.
    {
        const double x = 140.0, z = S(140.0) + 26.0, h = g(x, z);
        for (double dz : {-4.5, 4.5}) mesh.add_beam({x, h, z + dz}, {x, h + 2.3, z + dz}, 0.1, 0.1, post);
        mesh.add_box({x, h + 2.0, z}, {0.06, 0.9, 9.0}, net);
    }

    // Hotel on the arm shore.
    {
        const double hz = -980.0;
        const double hx = arm_shoreline_x(hz) + 48.0;
        const double hy = g(hx, hz);
        auto hz_col = [&](const Vec3& c, double strength = 0.55) { return haze_color(c, hx, hz, strength); };
        const Vec3 hotel = hz_col({0.94, 0.94, 0.95});
        const Vec3 window = hz_col({0.34, 0.42, 0.52});
        const Vec3 red_roof = hz_col({0.74, 0.24, 0.19});
        const double W = 34.0, D = 24.0, H = 38.0;
        mesh.add_box({hx, hy + H / 2.0, hz}, {W, H, D}, hotel);
        for (double f : positions_below(3.0, 2.8, H - 1.5)) {
            for (double dz : {-(D / 2.0 + 0.15), D / 2.0 + 0.15})
                mesh.add_box({hx, hy + f, hz + dz}, {W - 2.6, 1.6, 0.3}, window);
            for (double dx : {-(W / 2.0 + 0.15), W / 2.0 + 0.15})
                mesh.add_box({hx + dx, hy + f, hz}, {0.3, 1.6, D - 2.6}, window);
        }
        mesh.add_box({hx, hy + H + 0.8, hz}, {W + 6.0, 1.6, D + 6.0}, red_roof);
        mesh.add_cone({hx, hy + H + 1.6, hz}, 0.7 * (W + 6.0), 7.5, red_roof, 4);
        struct Wing {
            double dx, w, d, h;
        };
        const Vec3 wing_roof = hz_col({0.56, 0.24, 0.2});
        for (const Wing& wg : {Wing{-W / 2.0 - 16.0, 28.0, 16.0, 8.0}, Wing{W / 2.0 + 19.0, 32.0, 17.0, 6.5},
                               Wing{W / 2.0 + 48.0, 22.0, 14.0, 5.5}}) {
            mesh.add_box({hx + wg.dx, hy + wg.h / 2.0, hz + 3.0}, {wg.w, wg.h, wg.d}, hotel);
            mesh.add_box({hx + wg.dx, hy + wg.h + 0.4, hz + 3.0}, {wg.w + 1.4, 0.8, wg.d + 1.4}, wing_roof);
        }
    }

    // Row of houses inland.
    for (int i = 0; i < 34; ++i) {
        const double x = -430.0 + 27.0 * i + rng.uniform(-6.0, 6.0);
        const double z = S(x) + rng.uniform(132.0, 178.0);
        const double W = rng.uniform(7.0, 14.0);
        const double D = rng.uniform(6.0, 11.0);
        const double H = rng.uniform(3.0, 7.0);
        const double t = rng.uniform(0.78, 0.95);
        const double h = g(x, z);
        mesh.add_box({x, h + H / 2.0, z}, {W, H, D}, haze_color({t, t, 1.02 * t}, x, z, 0.85));
        mesh.add_box({x, h + H + 0.3, z}, {W + 1.0, 0.6, D + 1.0}, haze_color({0.36, 0.28, 0.26}, x, z, 0.85));
    }
    return Part("facilities", mesh, "浜の施設・家並み");
}

Part build_venue(const SceneConfig&) {
    const Vec3 slab(0.8, 0.78, 0.72), slab_alt(0.72, 0.7, 0.65), line(0.92, 0.92, 0.9), tent(0.93, 0.94, 0.96),
        tent_blue(0.36, 0.52, 0.74), stone(0.68, 0.67, 0.63), asphalt(0.34, 0.34, 0.35), legs(0.75, 0.76, 0.78);
    auto S = [](double x) { return shoreline_z(x); };
    auto g = [](double x, double z) { return terrain_height_scalar(x, z); };
    const double pier_x = 0.0, block_w = 9.0, block_d = 6.0;

    Mesh mesh;

    // Parking bays from the pier outward, the -X side first.
    for (auto [side, n] : {std::pair{-1.0, 18}, std::pair{1.0, 27}}) {
        for (int k = 0; k < n; ++k) {
            const double gap = 26.0 + k * (block_w + 2.5);
            const double x = pier_x + side * gap, z = S(x) + 34.0, h = g(x, z);
            mesh.add_box({x, h + 0.06, z}, {block_w, 0.12, block_d}, k % 2 == 0 ? slab : slab_alt);
            for (double dx : {-block_w / 2.0, block_w / 2.0})
                mesh.add_box({x + dx, h + 0.14, z}, {0.25, 0.04, block_d}, line);
        }
    }

    // Tents at the root of the pier.
    struct Tent {
        double x, setback, w, d;
        const Vec3* color;
    };
    for (const Tent& t : {Tent{-16.0, TENT_SETBACK_Z, 9.0, 6.0, &tent}, Tent{-6.0, TENT_SETBACK_Z, 9.0, 6.0, &tent_blue},
                          Tent{5.0, TENT_SETBACK_Z, 6.0, 6.0, &tent}, Tent{14.0, TENT_SETBACK_Z + 2.0, 6.0, 5.0, &tent}}) {
        const double z = S(t.x) + t.setback, h = g(t.x, z);
        for (double dx : {-(t.w / 2.0 - 0.3), t.w / 2.0 - 0.3})
            for (double dz : {-(t.d / 2.0 - 0.3), t.d / 2.0 - 0.3})
                mesh.add_beam({t.x + dx, h, z + dz}, {t.x + dx, h + 2.3, z + dz}, 0.1, 0.1, legs);
        mesh.add_box({t.x, h + 2.45, z}, {t.w, 0.25, t.d}, *t.color);
        mesh.add_cone({t.x, h + 2.55, z}, 0.62 * t.w, 1.0, *t.color, 4);
    }

    // Stone steps down to the beach.
    const double z0 = S(-70.0) + 30.0;
    for (int k = 0; k < 5; ++k) {
        const double z = z0 - 1.2 * k, h = g(-70.0, z);
        mesh.add_box({-70.0, h + 0.08, z}, {7.0, 0.22, 1.2}, stone);
    }

    // The road along the back of the beach.
    const Eigen::VectorXd xs = linspace(-520.0, 620.0, 60);
    for (int j = 0; j + 1 < xs.size(); ++j) {
        const double a = xs[j], b = xs[j + 1];
        const double za = S(a) + 118.0, zb = S(b) + 118.0;
        const double ya = g(a, za) + 0.06, yb = g(b, zb) + 0.06;
        mesh.add_quad({a, ya, za - 4.0}, {b, yb, zb - 4.0}, {b, yb, zb + 4.0}, {a, ya, za + 4.0}, asphalt);
        if (j % 2 == 0)
            mesh.add_box({(a + b) / 2.0, (ya + yb) / 2.0 + 0.03, (za + zb) / 2.0}, {std::abs(b - a) * 0.5, 0.03, 0.3},
                         line);
    }
    return Part("venue", mesh, "会場設備 (機体置場・本部テント・道路)");
}

}  // namespace halvane::lake_scene
