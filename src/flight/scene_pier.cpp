#include "flight/scene_pier.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/number_text.h"
#include "common/numeric.h"
#include "flight/scene_terrain.h"

namespace halvane::lake_scene {

namespace {

const Vec3 kConcreteDark(0.52, 0.51, 0.49);
const Vec3 kWoodEdge(0.33, 0.21, 0.13);
const Vec3 kKerb(0.38, 0.25, 0.15);
const Vec3 kSteelDark(0.50, 0.53, 0.56);
const Vec3 kPile(0.58, 0.58, 0.58);
const Vec3 kSheet(0.13, 0.35, 0.72);
const Vec3 kSheetDark(0.09, 0.25, 0.55);
const Vec3 kSteel(0.76, 0.78, 0.80);

// Boards across a width w: the nearest whole number of PIER_PLANK_WIDTH_M
// (halves to even), at least one.
int plank_count(double w) { return std::max(1, static_cast<int>(round_half_even(w / PIER_PLANK_WIDTH_M))); }

}  // namespace

Part build_pier(const SceneConfig& cfg) {
    const PierProfile prof = pier_profile(cfg);
    const PierNodes nodes = pier_nodes(cfg);
    const std::vector<double>& zs = nodes.zs;
    const std::vector<double>& ys = nodes.ys;
    const int n_seg = nodes.n_segments();
    const double W = cfg.pier_width_m();
    const double hw = W / 2.0;
    const double deck_t = 0.35;
    const double bent_x = hw - 0.4;
    const double ssh = PIER_SHEET_WIDTH_M / 2.0;
    const double lift = PIER_SHEET_LIFT;

    Mesh mesh;

    // Deck: boards, underside and side edges of every segment.
    const int n_plank = plank_count(W);
    const Eigen::VectorXd plank_x = linspace(-hw, hw, n_plank + 1);
    for (int k = 0; k < n_seg; ++k) {
        const double za = zs[k], zb = zs[k + 1], ya = ys[k], yb = ys[k + 1];
        for (int j = 0; j < n_plank; ++j) {
            const double x0 = plank_x[j], x1 = plank_x[j + 1];
            mesh.add_quad({x0, ya, za}, {x1, ya, za}, {x1, yb, zb}, {x0, yb, zb}, PIER_PLANK_COLORS[(j + 2 * k) % 5]);
        }
        mesh.add_quad({-hw, yb - deck_t, zb}, {hw, yb - deck_t, zb}, {hw, ya - deck_t, za}, {-hw, ya - deck_t, za},
                      kWoodEdge);
        for (double sx : {-1.0, 1.0})
            mesh.add_quad({sx * hw, ya - deck_t, za}, {sx * hw, yb - deck_t, zb}, {sx * hw, yb, zb}, {sx * hw, ya, za},
                          kWoodEdge);
    }

    // Tread battens on the kink and every interior node of the ramp.
    for (int k = 1; k <= n_seg - 1; ++k)
        if (zs[k] <= prof.z_kink) mesh.add_box({0.0, ys[k] + 0.04, zs[k]}, {W - 0.3, 0.05, 0.22}, kKerb);

    // The sheet along the middle of the deck.
    for (int k = 0; k < n_seg; ++k) {
        const double za = zs[k], zb = zs[k + 1], ya = ys[k], yb = ys[k + 1];
        const double ya2 = ya + lift, yb2 = yb + lift;
        mesh.add_quad({-ssh, ya2, za}, {ssh, ya2, za}, {ssh, yb2, zb}, {-ssh, yb2, zb}, kSheet);
        for (double sx : {-1.0, 1.0})
            mesh.add_quad({sx * ssh, ya, za}, {sx * ssh, yb, zb}, {sx * ssh, yb2, zb}, {sx * ssh, ya2, za},
                          kSheetDark);
    }
    mesh.add_quad({-ssh, ys[0], zs[0]}, {ssh, ys[0], zs[0]}, {ssh, ys[0] + lift, zs[0]}, {-ssh, ys[0] + lift, zs[0]},
                  kSheetDark);

    // Bents on the odd stations short of the deck end.
    struct Bent {
        double z, y, base;
    };
    std::optional<Bent> previous;
    for (int k = 1; k < n_seg; k += 2) {
        const double z = zs[k];
        const double y = ys[k] - deck_t;
        const double base = terrain_height_scalar(0.0, z) - 0.6;
        if (y - base < 0.5) {
            previous.reset();
            continue;
        }
        for (double sx : {-1.0, 1.0}) mesh.add_beam({sx * bent_x, base, z}, {sx * bent_x, y, z}, 0.3, 0.3, kPile);
        for (double f : {0.35, 0.75}) {
            const double yy = base + (y - base) * f;
            mesh.add_beam({-bent_x, yy, z}, {bent_x, yy, z}, 0.16, 0.16, kSteelDark);
        }
        if (previous && y - base > 2.0) {
            const Bent& p = *previous;
            for (double sx : {-1.0, 1.0}) {
                mesh.add_beam({sx * bent_x, p.base + 0.3, p.z}, {sx * bent_x, y - 0.3, z}, 0.1, 0.1, kSteelDark);
                mesh.add_beam({sx * bent_x, p.y - 0.3, p.z}, {sx * bent_x, base + 0.3, z}, 0.1, 0.1, kSteelDark);
            }
        }
        previous = Bent{z, y, base};
    }

    // Landing at the land end.
    const double gy = terrain_height_scalar(0.0, prof.z_land + 3.0);
    const double land_w = W + 2.4;
    const double land_z0 = prof.z_land, land_z1 = prof.z_land + 5.6;
    mesh.add_box({0.0, prof.y_flat - 0.205, (land_z0 + land_z1) / 2.0}, {land_w, 0.39, land_z1 - land_z0}, kWoodEdge);
    const int n_land = plank_count(land_w);
    const Eigen::VectorXd land_x = linspace(-land_w / 2.0, land_w / 2.0, n_land + 1);
    for (int j = 0; j < n_land; ++j) {
        const double x0 = land_x[j], x1 = land_x[j + 1];
        mesh.add_quad({x0, prof.y_flat, land_z1}, {x1, prof.y_flat, land_z1}, {x1, prof.y_flat, land_z0},
                      {x0, prof.y_flat, land_z0}, PIER_PLANK_COLORS[(j + 1) % 5]);
    }

    // Steps down and, over falling ground, the abutment.
    for (int k = 0; k < 4; ++k) {
        const double step_y = prof.y_flat - 0.4 - 0.18 * k;
        mesh.add_box({0.0, step_y, prof.z_land + 5.8 + 0.9 * k}, {W + 1.0, 0.18, 0.9}, kConcreteDark);
    }
    if (gy < prof.y_flat - 1.2)
        mesh.add_box({0.0, (gy + prof.y_flat) / 2.0, prof.z_land + 2.8}, {W + 1.6, prof.y_flat - gy, 4.4},
                     kConcreteDark);

    const double flat_len = prof.z_land - prof.z_kink;
    const double slope_len = prof.z_kink - prof.z_top;
    const double slope_deg = degrees(std::atan2(cfg.deck_height_m() - prof.y_flat, std::max(slope_len, 1e-6)));
    return Part("pier", mesh,
                "桟橋 (水平 " + format_fixed(flat_len, 0) + " m + スロープ " + format_fixed(slope_len, 0) + " m / " +
                    format_fixed(slope_deg, 0) + "°)");
}

Part build_pier_rails(const SceneConfig& cfg) {
    const PierNodes nodes = pier_nodes(cfg);
    const std::vector<double>& zs = nodes.zs;
    const std::vector<double>& ys = nodes.ys;
    const int n_seg = nodes.n_segments();
    const double x_rail = cfg.pier_width_m() / 2.0 - 0.12;

    Mesh mesh;
    for (double sx : {-1.0, 1.0}) {
        const double x = sx * x_rail;
        for (int k = 0; k <= n_seg; k += 2)
            mesh.add_beam({x, ys[k], zs[k]}, {x, ys[k] + 1.05, zs[k]}, 0.09, 0.09, kSteelDark);
        for (int k = 0; k + 2 <= n_seg; k += 2)
            for (double dy : {1.05, 0.58})
                mesh.add_beam({x, ys[k] + dy, zs[k]}, {x, ys[k + 2] + dy, zs[k + 2]}, 0.06, 0.06, kSteel);
    }
    return Part("pier_rails", mesh, "桟橋の手すり (両側・高さ 1.05 m)");
}

}  // namespace halvane::lake_scene
