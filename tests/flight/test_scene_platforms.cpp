#include <gtest/gtest.h>

#include <cmath>

#include "flight/scene_checks.h"
#include "flight/scene_platforms.h"
#include "flight/scene_terrain.h"

namespace halvane::lake_scene {
namespace {

using testing::with_style;

using testing::closed_surface;
using testing::flux_sum;
using testing::indices_in_range;
using testing::normals_follow_winding;
using testing::TriRange;
using testing::vertex;

using testing::kTan35;

using testing::beam_end;
using testing::beam_start;
using testing::bounds_of_solid;
using testing::expect_solids_of_24;
using testing::same_colour;

double shoelace(const Outline& o) {
    double a = 0.0;
    for (size_t i = 0; i < o.size(); ++i) {
        const PlanPoint& p = o[i];
        const PlanPoint& q = o[(i + 1) % o.size()];
        a += p.x * q.z - q.x * p.z;
    }
    return std::abs(a) / 2.0;
}

// Summed plan area of the triangles whose first corner has one of the colours.
double plan_area_of(const Part& p, const std::vector<Vec3>& colours) {
    double area = 0.0;
    for (size_t t = 0; t < p.n_tris(); ++t) {
        const std::uint32_t i0 = p.indices[3 * t];
        bool match = false;
        for (const Vec3& c : colours) match = match || same_colour(p, i0, c);
        if (!match) continue;
        const Vec3 a = vertex(p.verts, i0), b = vertex(p.verts, p.indices[3 * t + 1]),
                   c = vertex(p.verts, p.indices[3 * t + 2]);
        area += 0.5 * std::abs((b - a).cross(c - a).y());
    }
    return area;
}


TEST(StonePlatform, ShapeAndLabel) {
    const SceneConfig cfg;
    const Part p = build_platform(cfg);
    EXPECT_EQ(p.name, "platform");
    EXPECT_EQ(p.label, "高台 (湖上の発進台 H=10.0 m)");
    EXPECT_EQ(p.n_verts(), 180u);
    EXPECT_EQ(p.n_tris(), 92u);
    EXPECT_TRUE(indices_in_range(p));

    // The slab (two polygons and six edge faces) is a closed solid with
    // outward faces: 1.1 m thick over the outline pushed out by 0.45 m.
    const Outline o = deck_outline(cfg);
    const std::vector<PlanPoint> d = outward_dirs(o);
    Outline slab;
    for (size_t i = 0; i < o.size(); ++i) slab.push_back({o[i].x + 0.45 * d[i].x, o[i].z + 0.45 * d[i].z});
    const TriRange slab_tris{0, 20};
    EXPECT_TRUE(closed_surface(p, slab_tris));
    EXPECT_TRUE(normals_follow_winding(p, 1e-5, slab_tris));
    EXPECT_NEAR(flux_sum(p, slab_tris), 3.0 * shoelace(slab) * 1.1, 1e-3);
    float ymin = 1e9f, ymax = -1e9f;
    for (std::uint32_t v = 0; v < 36; ++v) {
        ymin = std::min(ymin, p.verts[3 * v + 1]);
        ymax = std::max(ymax, p.verts[3 * v + 1]);
    }
    EXPECT_FLOAT_EQ(ymin, 8.9f);
    EXPECT_FLOAT_EQ(ymax, 10.0f);

    for (const char* other : {"", "castle", "Merivon"}) {
        SceneConfig c;
        c.set_platform_style(other);
        EXPECT_EQ(build_platform(c), p) << other;
    }
}

// Foot of the wall: at least 1 m into the bed and 2.2 m under the water,
// pushed out by the batter over the wall's height.
TEST(StonePlatform, RevetmentFootAndCourses) {
    for (double batter : {0.0, 0.2, 0.6}) {
        SceneConfig cfg;
        cfg.set_revetment_batter(batter);
        const Part p = build_platform(cfg);
        const Outline o = deck_outline(cfg);
        const std::vector<PlanPoint> d = outward_dirs(o);
        const double slab_bottom = cfg.deck_height_m() - 1.1;
        for (size_t i = 0; i < 6; ++i) {
            // Ring 5 vertex i is the fourth corner of course 4's quad i.
            const Vec3 foot = vertex(p.verts, static_cast<std::uint32_t>(36 + (4 * 6 + i) * 4 + 3));
            const double f = std::min(terrain_height_scalar(o[i].x, o[i].z) - 1.0, -2.2);
            EXPECT_NEAR(foot.y(), f, 1e-5);
            const double out = (slab_bottom - f) * batter;
            EXPECT_NEAR(foot.x(), o[i].x + out * d[i].x, 1e-4);
            EXPECT_NEAR(foot.z(), o[i].z + out * d[i].z, 1e-4);
        }
        // The top course is dry stone; the lowest, under the water, fully wet.
        EXPECT_TRUE(same_colour(p, 36, Vec3(0.66, 0.63, 0.57)));
        EXPECT_TRUE(same_colour(p, 36 + 4 * 6 * 4, Vec3(0.3, 0.35, 0.3)));
        // Wall and skirt faces point into the solid (toward the deck's middle).
        for (size_t q = 0; q < 36; ++q) {
            const std::uint32_t v = static_cast<std::uint32_t>(36 + 4 * q);
            const Vec3 n = vertex(p.norms, v);
            const size_t i = q % 6, j = (i + 1) % 6;
            EXPECT_LT(n.x() * (d[i].x + d[j].x) + n.z() * (d[i].z + d[j].z), 0.0) << q;
        }
    }
}

TEST(MerivonTower, LegsAndLowerDeck) {
    const SceneConfig cfg = with_style("merivon");
    const Part p = build_platform(cfg);
    EXPECT_EQ(p.label, "発進台やぐら (規約図の意匠 12x20 m / H=10.0 m)");
    expect_solids_of_24(p);

    const double zb = cfg.deck_back_z();
    const double xs[5] = {-5.0, -2.5, 0.0, 2.5, 5.0};
    const double zs[4] = {zb - 0.7, zb - 6.2, zb - 11.7, zb - 17.2};
    double y_top_min = 1e9;
    for (size_t g = 0; g < 20; ++g) {
        const Vec3 a = beam_start(p, g), b = beam_end(p, g);
        const double x = xs[g / 4], z = zs[g % 4];
        EXPECT_NEAR(a.x(), x, 1e-5);
        EXPECT_NEAR(a.z(), z, 1e-4);
        EXPECT_NEAR(a.y(), std::min(terrain_height_scalar(x, z) - 0.8, -1.5), 1e-5);
        const double top = 10.0 + (z - cfg.deck_front_z()) * kTan35 - 0.75;
        EXPECT_NEAR(b.y(), top, 1e-5);
        y_top_min = std::min(y_top_min, top);
    }
    EXPECT_NEAR(beam_end(p, 0).y(), 10.43, 0.01);
    EXPECT_NEAR(beam_end(p, 3).y(), 9.42, 0.01);

    // Lower deck: the one box, 11 x 0.25 x 5 m about (0, 5.4, zb - 2.4).
    int boxes = 0;
    for (size_t g = 0; g < p.n_verts() / 24; ++g) {
        if (!same_colour(p, static_cast<std::uint32_t>(24 * g), Vec3(0.58, 0.58, 0.6))) continue;
        ++boxes;
        const auto [lo, hi] = bounds_of_solid(p, g);
        EXPECT_NEAR(((lo + hi) / 2 - Vec3(0, 5.4, zb - 2.4)).norm(), 0.0, 1e-5);
        EXPECT_NEAR(((hi - lo) - Vec3(11, 0.25, 5)).norm(), 0.0, 1e-5);
        EXPECT_GT(flux_sum(p, {12 * g, 12 * g + 12}), 0.0);  // the box faces out
    }
    EXPECT_EQ(boxes, 1);

    // Raking struts: from about 5.97 m on the front row up to about 9.60 m
    // under the deck's front edge.
    bool found = false;
    for (size_t g = 0; g < p.n_verts() / 24; ++g) {
        const Vec3 a = beam_start(p, g), b = beam_end(p, g);
        if (std::abs(a.z() - zs[3]) < 1e-4 && std::abs(b.z() - (cfg.deck_front_z() + 0.8)) < 1e-4) {
            EXPECT_NEAR(a.y(), 5.97, 0.01);
            EXPECT_NEAR(b.y(), 9.60, 0.01);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST(MerivonTower, RowCount) {
    // (z0 - z1) / 5 = (L - 3.5) / 5 rounded, plus one, at least 3: a tie
    // 2.5 rounds to 2; 2.9 to 3; 4.7 to 5.
    for (auto [length, rows] : {std::pair{16.0, 3}, std::pair{18.0, 4}, std::pair{27.0, 6}, std::pair{8.0, 3}}) {
        SceneConfig cfg = with_style("merivon");
        cfg.set_deck_length_m(length);
        const Part p = build_platform(cfg);
        int legs = 0;
        const double x0 = beam_start(p, 0).x();
        for (size_t g = 0; g < 30; ++g)
            if (std::abs(beam_start(p, g).x() - x0) < 1e-6 && std::abs(beam_end(p, g).x() - x0) < 1e-6 &&
                std::abs(beam_start(p, g).z() - beam_end(p, g).z()) < 1e-9)
                ++legs;
        EXPECT_EQ(legs, rows) << length;
        expect_solids_of_24(p);
    }
}

TEST(Merivon2Tower, PostsLandingStruts) {
    const SceneConfig cfg = with_style("merivon2");
    const Part p = build_platform(cfg);
    EXPECT_EQ(p.label, "発進台やぐら (規約図 第3形態 25x23.3 m)");
    expect_solids_of_24(p);
    const Part p3 = build_platform(with_style("merivon3"));
    EXPECT_EQ(p3.label, "発進台やぐら (規約図 第4形態 25x23.3 m)");
    EXPECT_EXACT(p3.verts, p.verts);
    EXPECT_EQ(p3.indices, p.indices);

    // 36 posts on a 4.3 m x 4.2 m grid, all from one bottom level.
    const double zb = cfg.deck_back_z(), zf = cfg.deck_front_z();
    const double y_bottom = beam_start(p, 0).y();
    EXPECT_LE(y_bottom, -1.8);
    for (size_t g = 0; g < 36; ++g) {
        const Vec3 a = beam_start(p, g), b = beam_end(p, g);
        EXPECT_NEAR(a.x(), -10.75 + 4.3 * static_cast<double>(g / 6), 1e-5);
        EXPECT_NEAR(a.z(), zb - 0.8 - 4.2 * static_cast<double>(g % 6), 1e-4);
        EXPECT_NEAR(a.y(), y_bottom, 1e-6);
        EXPECT_NEAR(b.y(), 9.1, 1e-5);
    }
    // Landing 21.3 m across and 11.55 m deep.
    int boxes = 0;
    for (size_t g = 0; g < p.n_verts() / 24; ++g) {
        if (!same_colour(p, static_cast<std::uint32_t>(24 * g), Vec3(0.6, 0.6, 0.62))) continue;
        ++boxes;
        const auto [lo, hi] = bounds_of_solid(p, g);
        EXPECT_NEAR(hi.x() - lo.x(), 21.3, 1e-5);
        EXPECT_NEAR(hi.z() - lo.z(), 11.55, 1e-4);
        EXPECT_NEAR((hi.y() + lo.y()) / 2, y_bottom + 0.55 * (9.1 - y_bottom), 1e-5);
    }
    EXPECT_EQ(boxes, 1);
    // The three front struts end 0.8 m (centre) and 2.897 m (outer) behind the front edge.
    const size_t n = p.n_verts() / 24;
    EXPECT_NEAR(beam_end(p, n - 3).z(), zf + 2.897, 1e-4);
    EXPECT_NEAR(beam_end(p, n - 2).z(), zf + 0.8, 1e-4);
    EXPECT_NEAR(beam_end(p, n - 1).z(), zf + 2.897, 1e-4);
    EXPECT_NEAR(beam_start(p, n - 2).z(), zb - 0.8 - 4.2 * 4, 1e-4);

    // A short deck still stands on four rows.
    SceneConfig shortdeck = cfg;
    shortdeck.set_deck_length_m(1.0);  // held at the 8 m minimum
    const Part ps = build_platform(shortdeck);
    int posts = 0;
    for (size_t g = 0; g < ps.n_verts() / 24; ++g) {
        const Vec3 a = beam_start(ps, g), b = beam_end(ps, g);
        if (std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.z() - b.z()) < 1e-9 && std::abs(b.y() - 9.1) < 1e-5) ++posts;
    }
    EXPECT_EQ(posts, 24);
    expect_solids_of_24(ps);
}

TEST(MerivonDeck, PaintedTopSlabAndRails) {
    const SceneConfig cfg = with_style("merivon");
    const Part p = build_deck_details_merivon(cfg);
    EXPECT_EQ(p.name, "deck_details");
    EXPECT_EQ(p.label, "天板 (規約図: 緑地・黄帯・扇形・赤い前縁)");
    EXPECT_TRUE(indices_in_range(p));

    // Faces before the rails: 2 + 1 quads, a box, 23 + 4 triangles, 23 red
    // quads, 26 edge quads and the 26-corner underside; then 11 posts and
    // 20 rails per side and 4 back posts with 2 rails.
    const size_t faces = 8 + 4 + 24 + 69 + 12 + 92 + 104 + 26;
    EXPECT_EQ(p.n_verts(), faces + 24 * (2 * 31 + 6));

    // The green and yellow paint covers the deck plan exactly once.
    const double area = plan_area_of(p, {Vec3(0.2, 0.6, 0.24), Vec3(0.95, 0.76, 0.1)});
    EXPECT_NEAR(area, shoelace(merivon_deck_outline(cfg)), 1e-3);

    // Slab edge depth: 0.3135 m at the arc's right end (edge quad 2).
    const double zf = cfg.deck_front_z();
    const Vec3 corner = vertex(p.verts, static_cast<std::uint32_t>(209 + 4 * 2));
    EXPECT_NEAR(corner.x(), 6.0, 1e-5);
    const double surface = 10.0 + (corner.z() - zf) * kTan35;
    EXPECT_NEAR(surface - corner.y(), 0.3135, 1e-4);

    // Side posts every 1.7 m from 3 m behind the front edge, the last on the back edge.
    const std::uint32_t post0 = static_cast<std::uint32_t>(faces);
    for (int k = 0; k < 11; ++k) {
        const std::uint32_t base = post0 + static_cast<std::uint32_t>(24 * k);
        Vec3 s(0, 0, 0);
        for (std::uint32_t j = 16; j < 20; ++j) s += vertex(p.verts, base + j);
        s /= 4.0;
        EXPECT_NEAR(s.x(), -5.8, 1e-5);
        EXPECT_NEAR(s.z(), zf + 3.0 + 1.7 * k, 1e-4);
        EXPECT_NEAR(s.y(), 10.0 + (s.z() - zf) * kTan35, 1e-5);
    }
}

TEST(Merivon2Deck, ColoursBandsAndFittings) {
    SceneConfig cfg = with_style("merivon2");
    cfg.set_deck_width_m(13.3).set_deck_length_m(20.0);
    const Part p2 = build_deck_details_merivon2(cfg);
    EXPECT_EQ(p2.label, "天板 (規約図 第3形態: 扇形・板張り・クレーン)");
    EXPECT_TRUE(indices_in_range(p2));
    const Vec3 green(0.36, 0.68, 0.24), fan(0.98, 0.76, 0.14), urethane(0.95, 0.66, 0.16);
    const Vec3 red(0.88, 0.16, 0.12), orange(0.96, 0.49, 0.08), yellow(0.95, 0.8, 0.12), black(0.15, 0.15, 0.16);

    // Painted top = the fan outline.
    EXPECT_NEAR(plan_area_of(p2, {green, fan, urethane}), shoelace(merivon2_deck_outline(cfg)), 1e-3);

    auto count_quads = [](const Part& p, const Vec3& c) {
        int n = 0;
        for (size_t t = 0; t < p.n_tris(); ++t)
            if (same_colour(p, p.indices[3 * t], c)) ++n;
        return n / 2;
    };
    EXPECT_EQ(count_quads(p2, red), 23 + 1);  // the band and the flag
    EXPECT_EQ(count_quads(p2, orange), 0);
    // Side rails: 6 posts, 5 panels each (3 yellow, 2 black); back rails: 3 posts each side.
    EXPECT_EQ(count_quads(p2, yellow), 2 * 3 + 2 * 1);
    EXPECT_EQ(count_quads(p2, black), 2 * 2 + 2 * 1);

    const Part p3 = build_deck_details_merivon2(cfg, MERIVON3_DECK_COLOR, true);
    EXPECT_EQ(p3.label, "天板 (規約図 第4形態: 扇形・板張り・クレーン)");
    EXPECT_EQ(count_quads(p3, orange), 23);
    EXPECT_EQ(count_quads(p3, red), 24);
    // The colour alone names the form; the orange band alone does not.
    EXPECT_EQ(build_deck_details_merivon2(cfg, std::nullopt, true).label, p2.label);
    EXPECT_EQ(build_deck_details_merivon2(cfg, green).label, p3.label);

    // A deck colour recolours the green faces only.
    const Part blue = build_deck_details_merivon2(cfg, MERIVON3_DECK_COLOR);
    ASSERT_EXACT(blue.verts, p2.verts);
    int recoloured = 0;
    for (std::uint32_t v = 0; v < p2.n_verts(); ++v) {
        if (same_colour(p2, v, green)) {
            EXPECT_TRUE(same_colour(blue, v, MERIVON3_DECK_COLOR));
            ++recoloured;
        } else {
            EXPECT_TRUE(same_colour(blue, v, vertex(p2.cols, v)));
        }
    }
    EXPECT_EQ(recoloured, 2 * 4 + 4 * 3);

    // Crane pads every 1.9 m from 1.5 m to 11 m in front of the back edge.
    const double zb = cfg.deck_back_z();
    const double cx = -6.65 + 3.6;
    int pads = 0;
    for (double dz : {1.5, 3.4, 5.3, 7.2, 9.1, 11.0}) {
        const Vec3 top_corner(cx - 1.5 - 0.25, 10.0 + 0.12, zb - dz + 0.15);
        for (std::uint32_t v = 0; v < p2.n_verts(); ++v)
            if ((vertex(p2.verts, v) - top_corner).norm() < 1e-5) {
                ++pads;
                break;
            }
    }
    EXPECT_EQ(pads, 6);
}

}  // namespace
}  // namespace halvane::lake_scene
