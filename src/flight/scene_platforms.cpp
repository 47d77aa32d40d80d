#include "flight/scene_platforms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "common/eigen_values.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "flight/scene_terrain.h"

namespace halvane::lake_scene {

namespace {

// Ledger levels from `first` upward by 1.8 m, every one below `top`.
std::vector<double> storey_levels(double first, double top) { return positions_below(first, 1.8, top); }

// Rows of a scaffold from z0 to z1, both included, about `spacing` apart
// (the count of gaps rounded half to even) and never fewer than `min_rows`.
std::vector<double> scaffold_rows(double z0, double z1, double spacing, int min_rows) {
    const int gaps = static_cast<int>(round_half_even((z0 - z1) / spacing));
    return to_vector(linspace(z0, z1, std::max(min_rows, gaps + 1)));
}

// Square tube of side `a` from p0 to p1.
void add_tube(Mesh& mesh, const Vec3& p0, const Vec3& p1, double a, const Vec3& color) {
    mesh.add_beam(p0, p1, a, a, color);
}

// A scaffold's horizontal ledgers at each level: across the width on every
// row, then along the depth on every column.
void add_ledgers(Mesh& mesh, const std::vector<double>& levels, const std::vector<double>& xs,
                 const std::vector<double>& zs, double a, const Vec3& color) {
    for (double y : levels) {
        for (double z : zs) add_tube(mesh, {xs.front(), y, z}, {xs.back(), y, z}, a, color);
        for (double x : xs) add_tube(mesh, {x, y, zs.front()}, {x, y, zs.back()}, a, color);
    }
}

// Crossed diagonals in every bay of the back and the front face between two levels.
void add_face_crosses(Mesh& mesh, double ya, double yb, const std::vector<double>& xs,
                      const std::vector<double>& zs, double a, const Vec3& color) {
    for (double z : {zs.front(), zs.back()}) {
        for (size_t j = 0; j + 1 < xs.size(); ++j) {
            add_tube(mesh, {xs[j], ya, z}, {xs[j + 1], yb, z}, a, color);
            add_tube(mesh, {xs[j + 1], ya, z}, {xs[j], yb, z}, a, color);
        }
    }
}

Part build_stone_platform(const SceneConfig& cfg) {
    const double H = cfg.deck_height_m();
    const double batter = cfg.revetment_batter();
    const double slab_bottom = H - STONE_SLAB_M;
    const Outline outline = deck_outline(cfg);
    const std::vector<PlanPoint> dirs = outward_dirs(outline);
    const size_t n = outline.size();

    const Vec3 slab_top(0.74, 0.73, 0.7);
    const Vec3 concrete_dark(0.57, 0.56, 0.54);
    const Vec3 stone_a(0.66, 0.63, 0.57);
    const Vec3 stone_b(0.49, 0.47, 0.43);
    const Vec3 stone_wet(0.3, 0.35, 0.3);
    const Vec3 skirt = stone_b * 0.85;

    Mesh mesh;

    // Slab, overhanging the deck outline by the coping along each vertex's direction.
    std::vector<PlanPoint> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = {outline[i].x + STONE_COPING_M * dirs[i].x, outline[i].z + STONE_COPING_M * dirs[i].z};
    std::vector<Vec3> top, bottom;
    for (const PlanPoint& p : s) top.emplace_back(p.x, H, p.z);
    for (auto it = s.rbegin(); it != s.rend(); ++it) bottom.emplace_back(it->x, slab_bottom, it->z);
    mesh.add_polygon(top, slab_top);
    mesh.add_polygon(bottom, concrete_dark);
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        mesh.add_quad({s[i].x, slab_bottom, s[i].z}, {s[j].x, slab_bottom, s[j].z}, {s[j].x, H, s[j].z},
                      {s[i].x, H, s[i].z}, concrete_dark);
    }

    // Revetment: six rings from the slab's underside to the footing, leaning
    // outward with depth.
    std::vector<double> foot(n);
    for (size_t i = 0; i < n; ++i)
        foot[i] = stone_footing_y(terrain_height_scalar(outline[i].x, outline[i].z));
    std::array<std::vector<Vec3>, 6> rings;
    for (int k = 0; k <= 5; ++k) {
        const double t = k / 5.0;
        for (size_t i = 0; i < n; ++i) {
            const double drop = slab_bottom - foot[i];
            const double o = t * drop * batter;
            const double y = slab_bottom + t * (foot[i] - slab_bottom);
            rings[static_cast<size_t>(k)].emplace_back(outline[i].x + o * dirs[i].x, y, outline[i].z + o * dirs[i].z);
        }
    }
    for (size_t k = 0; k < 5; ++k) {
        const Vec3& base = (k % 2 == 0) ? stone_a : stone_b;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            const Vec3& a = rings[k][i];
            const Vec3& b = rings[k][j];
            const Vec3& c = rings[k + 1][j];
            const Vec3& e = rings[k + 1][i];
            const double ym = (a.y() + c.y()) / 2.0;
            mesh.add_quad(a, b, c, e, mix(base, stone_wet, smoothstep(1.6, -0.4, ym)));
        }
    }

    // Footing skirt.
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const Vec3& a = rings[5][i];
        const Vec3& b = rings[5][j];
        const Vec3 a2 = a + Vec3(1.8 * dirs[i].x, -1.6, 1.8 * dirs[i].z);
        const Vec3 b2 = b + Vec3(1.8 * dirs[j].x, -1.6, 1.8 * dirs[j].z);
        mesh.add_quad(a, b, b2, a2, skirt);
    }

    return Part("platform", mesh, "高台 (湖上の発進台 H=" + format_fixed(H, 1) + " m)");
}

}  // namespace

Part build_platform(const SceneConfig& cfg) {
    switch (style_of(cfg)) {
        case PlatformStyle::Merivon: return build_platform_merivon(cfg);
        case PlatformStyle::Merivon2: return build_platform_merivon2(cfg);
        case PlatformStyle::Default: break;
    }
    return build_stone_platform(cfg);
}

Part build_platform_merivon(const SceneConfig& cfg) {
    const double W = cfg.deck_width_m(), L = cfg.deck_length_m(), H = cfg.deck_height_m();
    const double hw = W / 2.0;
    const double zb = cfg.deck_back_z(), zf = cfg.deck_front_z();
    auto D = [&](double z) { return merivon_deck_y(cfg, z); };

    const Vec3 pipe(0.72, 0.73, 0.74);
    const Vec3 pipe_dark(0.55, 0.57, 0.58);
    const Vec3 brace(0.62, 0.63, 0.64);
    const Vec3 floor_col(0.58, 0.58, 0.6);

    const std::vector<double> xs = to_vector(linspace(-hw + 1.0, hw - 1.0, 5));
    const std::vector<double> zs = scaffold_rows(zb - 0.7, zf + 2.8, 5.0, 3);

    Mesh mesh;

    // Legs.
    double y_foot = std::numeric_limits<double>::infinity();
    double y_top = std::numeric_limits<double>::infinity();
    for (double x : xs) {
        for (double z : zs) {
            const double yg = std::min(terrain_height_scalar(x, z) - 0.8, -1.5);
            const double yt = D(z) - 0.75;
            mesh.add_beam({x, yg, z}, {x, yt, z}, 0.16, 0.16, pipe);
            y_foot = std::min(y_foot, yg);
            y_top = std::min(y_top, yt);
        }
    }

    // Ledgers at every storey level.
    const std::vector<double> levels = storey_levels(y_foot + 1.2, y_top);
    add_ledgers(mesh, levels, xs, zs, 0.1, brace);

    // Crossed diagonals on the back and front faces, one diagonal per side face.
    for (size_t i = 0; i + 1 < levels.size(); ++i) {
        const double ya = levels[i], yb = levels[i + 1];
        add_face_crosses(mesh, ya, yb, xs, zs, 0.07, pipe_dark);
        for (double x : {xs.front(), xs.back()})
            add_tube(mesh, {x, ya, zs.front()}, {x, yb, zs.back()}, 0.07, pipe_dark);
    }

    // Raking struts under the front overhang.
    const double zn = zs.back();
    for (double x : {-hw + 1.0, 0.0, hw - 1.0})
        mesh.add_beam({x, D(zn) - 4.2, zn}, {x, D(zf + 0.8) - 0.45, zf + 0.8}, 0.13, 0.13, pipe);

    // Knee braces under the side overhangs.
    for (double s : {-1.0, 1.0}) {
        for (double z : zs) {
            const double y = D(z) - 0.7;
            mesh.add_beam({s * (hw - 1.0), y - 2.6, z}, {s * hw, y, z}, 0.11, 0.11, pipe);
        }
    }

    // Lower deck with rails on its back and front edges.
    const double y_low = H - 4.6;
    mesh.add_box({0.0, y_low, zb - 2.4}, {W - 1.0, 0.25, 5.0}, floor_col);
    for (double x : xs)
        for (double z : {zb - 4.7, zb}) mesh.add_beam({x, y_low, z}, {x, y_low + 1.1, z}, 0.07, 0.07, pipe_dark);
    for (double z : {zb - 4.7, zb})
        mesh.add_beam({-hw + 1.0, y_low + 1.1, z}, {hw - 1.0, y_low + 1.1, z}, 0.07, 0.07, brace);

    return Part("platform", mesh,
                "発進台やぐら (規約図の意匠 " + format_fixed(W, 0) + "x" + format_fixed(L, 0) + " m / H=" +
                    format_fixed(H, 1) + " m)");
}

Part build_platform_merivon2(const SceneConfig& cfg) {
    const double W = cfg.deck_width_m(), L = cfg.deck_length_m(), H = cfg.deck_height_m();
    const double hw = W / 2.0;
    const double zb = cfg.deck_back_z(), zf = cfg.deck_front_z();

    const Vec3 post(0.74, 0.75, 0.76);
    const Vec3 brace(0.56, 0.58, 0.59);
    const Vec3 ledger(0.64, 0.65, 0.66);
    const Vec3 landing(0.6, 0.6, 0.62);

    const std::vector<double> xs = to_vector(linspace(-hw + 0.9, hw - 0.9, 6));
    const std::vector<double> zs = scaffold_rows(zb - 0.8, zf + 3.2, 4.2, 4);

    double lowest = std::numeric_limits<double>::infinity();
    for (double x : xs)
        for (double z : zs) lowest = std::min(lowest, terrain_height_scalar(x, z));
    const double y_bottom = std::min(lowest - 1.0, -1.8);
    const double y_top = H - 0.9;
    const std::vector<double> levels = storey_levels(y_bottom + 1.4, y_top);
    const double y_mid = y_bottom + 0.55 * (y_top - y_bottom);

    Mesh mesh;
    for (double x : xs)
        for (double z : zs) mesh.add_beam({x, y_bottom, z}, {x, y_top, z}, 0.15, 0.15, post);

    add_ledgers(mesh, levels, xs, zs, 0.09, ledger);

    // Crossed diagonals on the back and front faces, one rising brace per bay on the sides.
    for (size_t i = 0; i + 1 < levels.size(); ++i) {
        const double ya = levels[i], yb = levels[i + 1];
        add_face_crosses(mesh, ya, yb, xs, zs, 0.06, brace);
        for (double x : {xs.front(), xs.back()})
            for (size_t j = 0; j + 1 < zs.size(); ++j) add_tube(mesh, {x, ya, zs[j]}, {x, yb, zs[j + 1]}, 0.06, brace);
    }

    mesh.add_box({0.0, y_mid, (zs.front() + zs.back()) * 0.5},
                 {W - 2.0, 0.22, 0.55 * std::abs(zs.front() - zs.back())}, landing);

    const double z_second = zs[zs.size() - 2];
    for (double x : {-hw + 0.9, 0.0, hw - 0.9})
        mesh.add_beam({x, y_top - 4.0, z_second}, {x, y_top - 0.2, merivon2_front_z(cfg, x) + 0.8}, 0.12, 0.12,
                      post);

    const std::string form = cfg.platform_style() == "merivon3" ? "第4形態" : "第3形態";
    return Part("platform", mesh,
                "発進台やぐら (規約図 " + form + " " + format_fixed(L, 0) + "x" + format_fixed(W, 1) + " m)");
}

}  // namespace halvane::lake_scene
