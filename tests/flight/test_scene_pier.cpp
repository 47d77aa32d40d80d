#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/number_text.h"
#include "flight/scene_checks.h"
#include "flight/scene_pier.h"
#include "flight/scene_platforms.h"
#include "flight/scene_terrain.h"

namespace halvane::lake_scene {
namespace {

using testing::beam_end;
using testing::beam_start;
using testing::closed_blocks;
using testing::closed_surface;
using testing::count_colour;
using testing::indices_in_range;
using testing::same_colour;
using testing::TriRange;
using testing::vertex;

// ------------------------------------------------------------------ profile

TEST(PierNodes, WorkedCounts) {
    struct Case {
        const char* layout;
        int n_flat, n_slope;
    };
    for (const Case& c : {Case{"compact", 15, 13}, Case{"full", 47, 15}}) {
        SceneConfig cfg;
        cfg.apply_layout(c.layout);
        const PierProfile prof = pier_profile(cfg);
        const PierNodes n = pier_nodes(cfg);
        ASSERT_EQ(n.zs.size(), static_cast<size_t>(c.n_flat + c.n_slope + 1)) << c.layout;
        ASSERT_EQ(n.ys.size(), n.zs.size());
        EXPECT_EQ(n.n_flat, c.n_flat);
        EXPECT_EXACT(n.zs.front(), prof.z_land);
        EXPECT_EXACT(n.zs[static_cast<size_t>(c.n_flat)], prof.z_kink);
        EXPECT_EXACT(n.zs.back(), prof.z_top);
        for (size_t i = 0; i + 1 < n.zs.size(); ++i) EXPECT_GT(n.zs[i], n.zs[i + 1]);
        for (int i = 0; i <= c.n_flat; ++i) EXPECT_EXACT(n.ys[static_cast<size_t>(i)], prof.y_flat);
        EXPECT_NEAR(n.ys.back(), cfg.deck_height_m(), 1e-12);
        // Level stretch in about 3.2 m, ramp in about 2.6 m segments.
        EXPECT_NEAR(n.zs[0] - n.zs[1], (prof.z_land - prof.z_kink) / c.n_flat, 1e-9);
        EXPECT_NEAR(n.zs[n.zs.size() - 2] - n.zs.back(), (prof.z_kink - prof.z_top) / c.n_slope, 1e-9);
    }
}

TEST(PierNodes, ShortStretchesKeepFourSegments) {
    SceneConfig cfg;
    cfg.set_pier_length_m(20.0);
    cfg.set_pier_slope_length_m(8.0);  // 8 / 2.6 rounds to 3: four segments all the same
    const PierNodes n = pier_nodes(cfg);
    EXPECT_EQ(n.n_flat, 4);  // 12 / 3.2 = 3.75
    EXPECT_EQ(n.n_segments(), 8);
}

// ------------------------------------------------------------------ the pier

TEST(Pier, DefaultStructure) {
    const SceneConfig cfg;
    const PierProfile prof = pier_profile(cfg);
    const PierNodes nodes = pier_nodes(cfg);
    const Part p = build_pier(cfg);
    EXPECT_EQ(p.name, "pier");
    EXPECT_TRUE(indices_in_range(p));

    const double slope_deg = std::atan2(10.0 - prof.y_flat, 34.0) * 180.0 / std::numbers::pi;
    EXPECT_EQ(p.label, "桟橋 (水平 48 m + スロープ 34 m / " + format_fixed(slope_deg, 0) + "°)");

    // Deck: 20 boards, an underside and two edges per segment, the pattern
    // moving on by two boards a segment.
    const int n_seg = 28;
    for (int k : {0, 1, 27})
        for (int j : {0, 1, 19}) {
            const auto v = static_cast<std::uint32_t>(4 * (23 * k + j));
            EXPECT_TRUE(same_colour(p, v, PIER_PLANK_COLORS[static_cast<size_t>((j + 2 * k) % 5)])) << k << " " << j;
            const Vec3 a = vertex(p.verts, v);
            EXPECT_NEAR(a.x(), -2.2 + 0.22 * j, 1e-5);
            EXPECT_NEAR(a.z(), nodes.zs[static_cast<size_t>(k)], 1e-4);
            EXPECT_NEAR(a.y(), nodes.ys[static_cast<size_t>(k)], 1e-5);
        }

    // 13 battens (the kink and the interior ramp nodes), 14 bents of two
    // piles each reaching 0.6 m into the bed, one on the kink.
    const size_t deck_tris = 2 * 23 * n_seg;
    EXPECT_EQ(count_colour(p, {0.38, 0.25, 0.15}), 13u * 24u);
    EXPECT_EQ(count_colour(p, {0.58, 0.58, 0.58}), 28u * 24u);
    const size_t sheet_tris = 2 * (3 * n_seg + 1);
    const size_t bents_first = deck_tris + 13 * 12 + sheet_tris;
    ASSERT_TRUE(same_colour(p, p.indices[3 * bents_first], {0.58, 0.58, 0.58}));
    // The centre of the end cap of the beam whose first vertex is v0.
    auto cap = [&](std::uint32_t v0, std::uint32_t first) {
        Vec3 s(0, 0, 0);
        for (std::uint32_t k = first; k < first + 4; ++k) s += vertex(p.verts, v0 + k);
        return Vec3(s / 4.0);
    };
    std::vector<double> bent_z;
    for (size_t t = bents_first;; t += 12) {
        const std::uint32_t v0 = p.indices[3 * t];
        if (!same_colour(p, v0, {0.58, 0.58, 0.58}) && !same_colour(p, v0, {0.50, 0.53, 0.56})) break;
        if (same_colour(p, v0, {0.58, 0.58, 0.58})) {
            const Vec3 foot = cap(v0, 16);
            if (bent_z.empty() || std::abs(bent_z.back() - foot.z()) > 1e-6) bent_z.push_back(foot.z());
            EXPECT_NEAR(foot.y(), terrain_height_scalar(0.0, foot.z()) - 0.6, 1e-4);
            EXPECT_NEAR(std::abs(foot.x()), 1.8, 1e-5);
        }
    }
    ASSERT_EQ(bent_z.size(), 14u);
    for (size_t b = 0; b < 14; ++b) EXPECT_NEAR(bent_z[b], nodes.zs[2 * b + 1], 1e-4);
    EXPECT_NEAR(bent_z[7], prof.z_kink, 1e-4);

    // Every box and beam from the bents to the landing block is a closed solid.
    const size_t beams = (count_colour(p, {0.58, 0.58, 0.58}) + count_colour(p, {0.50, 0.53, 0.56})) / 24;
    EXPECT_TRUE(closed_blocks(p, {bents_first, bents_first + 12 * beams + 12}));

    // The landing's top lies 1 cm under the level stretch; 31 boards on it.
    const size_t landing_boards = 31;
    EXPECT_EQ(count_colour(p, {0.33, 0.21, 0.13}), 4u * 3u * n_seg + 24u);
    const size_t steps_first = bents_first + 12 * beams + 12 + 2 * landing_boards;
    EXPECT_TRUE(closed_blocks(p, {steps_first, p.n_tris()}));
    const size_t steps = (p.n_tris() - steps_first) / 12;
    const double gy = terrain_height_scalar(0.0, prof.z_land + 3.0);
    EXPECT_EQ(steps, gy < prof.y_flat - 1.2 ? 5u : 4u);
}

// A bent whose deck underside lies more than 0.1 m under the ground is left
// out; the next one gets no bracing toward the land.
TEST(Pier, BentsFollowTheGround) {
    SceneConfig cfg;
    cfg.set_deck_height_m(4.0);
    cfg.apply_layout("full");
    const PierNodes nodes = pier_nodes(cfg);
    const Part p = build_pier(cfg);
    int expected = 0;
    for (size_t k = 1; k + 1 < nodes.zs.size(); k += 2)
        if (nodes.ys[k] - 0.35 - (terrain_height_scalar(0.0, nodes.zs[k]) - 0.6) >= 0.5) ++expected;
    EXPECT_EQ(count_colour(p, {0.58, 0.58, 0.58}), static_cast<size_t>(2 * 24 * expected));
}

TEST(PierRails, PostsAndSpans) {
    const SceneConfig cfg;
    const PierNodes nodes = pier_nodes(cfg);
    const Part p = build_pier_rails(cfg);
    EXPECT_EQ(p.name, "pier_rails");
    EXPECT_EQ(p.label, "桟橋の手すり (両側・高さ 1.05 m)");
    // Per side 15 posts (nodes 0, 2, ..., 28) and 14 spans of two rails.
    ASSERT_EQ(p.n_tris(), 2u * (15u + 28u) * 12u);
    EXPECT_TRUE(closed_blocks(p, {0, p.n_tris()}));
    EXPECT_TRUE(closed_surface(p));
    const Vec3 post0 = beam_start(p, 0), top0 = beam_end(p, 0);
    EXPECT_NEAR(post0.x(), -2.08, 1e-6);
    EXPECT_NEAR(post0.z(), nodes.zs[0], 1e-4);
    EXPECT_NEAR(top0.y() - post0.y(), 1.05, 1e-5);
    const Vec3 last_post = beam_start(p, 14);
    EXPECT_NEAR(last_post.z(), nodes.zs[28], 1e-4);
    // The first span's top rail runs from node 0 to node 2.
    EXPECT_NEAR(beam_start(p, 15).y(), nodes.ys[0] + 1.05, 1e-5);
    EXPECT_NEAR(beam_end(p, 15).z(), nodes.zs[2], 1e-4);
    EXPECT_NEAR(beam_start(p, 16).y(), nodes.ys[0] + 0.58, 1e-5);
}

// With an odd number of segments the deck end has no post and the last
// segment no rail.
TEST(PierRails, OddSegmentCount) {
    SceneConfig cfg;
    cfg.set_pier_length_m(80.0);  // 46 / 3.2 rounds to 14 level segments, 13 on the ramp: 27
    const PierNodes nodes = pier_nodes(cfg);
    ASSERT_EQ(nodes.n_segments() % 2, 1);
    const Part p = build_pier_rails(cfg);
    const size_t posts = static_cast<size_t>(nodes.n_segments() / 2 + 1);
    EXPECT_EQ(p.n_tris(), 2u * (posts + 2 * (posts - 1)) * 12u);
    EXPECT_GT(beam_start(p, posts - 1).z(), nodes.zs.back() + 1.0);
}

// ------------------------------------------------------------ deck fittings

TEST(DeckFittings, DefaultPlatform) {
    const SceneConfig cfg;
    const double zb = cfg.deck_back_z(), zf = cfg.deck_front_z();
    const Part p = build_deck_details(cfg);
    EXPECT_EQ(p.name, "deck_details");
    EXPECT_EQ(p.label, "発進台の滑走帯・手すり");
    EXPECT_TRUE(indices_in_range(p));

    // Run strip 3.8 m wide from 2.5 m behind the front edge to 0.5 m before the back.
    const auto [lo, hi] = testing::bounds_of_solid(p, 0);
    EXPECT_NEAR(hi.x() - lo.x(), 3.8, 1e-5);
    EXPECT_NEAR(lo.z(), zf + 2.5, 1e-4);
    EXPECT_NEAR(hi.z(), zb - 0.5, 1e-4);

    // 9 dashes, band, 2 guide lines; then posts: 11 per side and 2 + 2 at the back.
    const size_t markings = 1 + 9 + 1 + 2;
    std::vector<Vec3> posts;
    for (size_t g = markings;; ++g) {
        if (!same_colour(p, static_cast<std::uint32_t>(24 * g), {0.52, 0.55, 0.58})) {
            if (same_colour(p, static_cast<std::uint32_t>(24 * g), {0.76, 0.78, 0.80})) continue;  // a rail
            break;
        }
        posts.push_back(beam_start(p, g));
    }
    ASSERT_EQ(posts.size(), 26u);
    EXPECT_NEAR(posts[0].x(), -6.15, 1e-5);
    EXPECT_NEAR(posts[0].z(), zf + 6.0, 1e-4);
    EXPECT_NEAR(posts[10].z(), zf + 25.0, 1e-4);
    const double back_x[4] = {-6.15, -4.25, 2.9, 4.8};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(posts[22 + static_cast<size_t>(i)].x(), back_x[i], 1e-5);
        EXPECT_NEAR(posts[22 + static_cast<size_t>(i)].z(), zb - 0.35, 1e-4);
    }
    // The red flag faces the lake.
    bool flag = false;
    for (size_t t = 0; t < p.n_tris(); ++t) {
        const std::uint32_t v = p.indices[3 * t];
        if (same_colour(p, v, {0.78, 0.15, 0.11}) && std::abs(vertex(p.verts, v).x() + 5.3) < 1e-5) {
            EXPECT_NEAR(vertex(p.norms, v).z(), -1.0, 1e-6);
            flag = true;
        }
    }
    EXPECT_TRUE(flag);
}

TEST(DeckFittings, ShortAndNarrowDecks) {
    SceneConfig cfg;
    cfg.set_deck_width_m(8.0);  // hw 4: the run strip narrows to 0.3 hw
    const Part narrow = build_deck_details(cfg);
    const auto [lo, hi] = testing::bounds_of_solid(narrow, 0);
    EXPECT_NEAR(hi.x() - lo.x(), 2.4, 1e-5);
    // The back rail on the right: posts from x = 2.9 below hw - 0.35 = 3.65.
    SceneConfig tight;
    tight.set_deck_width_m(6.0);  // the opening (2.9 m either side) takes everything
    const Part t = build_deck_details(tight);
    size_t posts = count_colour(t, {0.52, 0.55, 0.58}) / 24;
    EXPECT_EQ(posts, 2u * 11u);  // side runs only
}

}  // namespace
}  // namespace halvane::lake_scene
