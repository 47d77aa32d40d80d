// Deck fittings of the default platform and deck tops of the rule-drawing
// platform styles.
#include <algorithm>
#include <cmath>

#include "common/numeric.h"

#include "flight/scene_platforms.h"

namespace halvane::lake_scene {

Part build_deck_details_merivon(const SceneConfig& cfg) {
    const double W = cfg.deck_width_m(), L = cfg.deck_length_m();
    const double hw = W / 2.0;
    const double zb = cfg.deck_back_z(), zf = cfg.deck_front_z();
    const double chw = MERIVON_CENTER_W / 2.0;
    const double z_apex = zf + MERIVON_FAN_BACK;
    auto D = [&](double z) { return merivon_deck_y(cfg, z); };
    auto P = [&](double x, double z, double dy = 0.0) { return Vec3(x, D(z) + dy, z); };

    const Vec3 green(0.2, 0.6, 0.24);
    const Vec3 yellow(0.95, 0.76, 0.1);
    const Vec3 red(0.83, 0.13, 0.11);
    const Vec3 slab(0.62, 0.62, 0.6);
    const Vec3 steel(0.78, 0.8, 0.82);
    const Vec3 steel_dark(0.52, 0.55, 0.58);
    const Vec3 white(0.9, 0.9, 0.88);

    Mesh mesh;

    // Green ground beside the band, the yellow band, the white line.
    mesh.add_quad(P(-hw, zb, 0.02), P(-chw, zb, 0.02), P(-chw, z_apex, 0.02), P(-hw, z_apex, 0.02), green);
    mesh.add_quad(P(chw, zb, 0.02), P(hw, zb, 0.02), P(hw, z_apex, 0.02), P(chw, z_apex, 0.02), green);
    mesh.add_quad(P(-chw, zb, 0.02), P(chw, zb, 0.02), P(chw, z_apex, 0.02), P(-chw, z_apex, 0.02), yellow);
    mesh.add_box({0.0, D(zb - 2.7) + 0.03, zb - 2.7}, {W, 0.02, 0.14}, white);

    // Fan from the band's end to the front arc, and its sides.
    const Outline arc = merivon_arc(cfg, 0.0);
    const Vec3 A = P(0.0, z_apex, 0.02);
    for (size_t i = 0; i + 1 < arc.size(); ++i)
        mesh.add_tri(A, P(arc[i].x, arc[i].z, 0.02), P(arc[i + 1].x, arc[i + 1].z, 0.02), yellow);
    const double z_e = arc.front().z;
    for (double s : {-1.0, 1.0}) {
        mesh.add_tri(A, P(s * chw, z_apex, 0.02), P(s * hw, z_e, 0.02), yellow);
        mesh.add_tri(P(s * chw, z_apex, 0.02), P(s * hw, z_apex, 0.02), P(s * hw, z_e, 0.02), green);
    }

    // Red band along the front edge.
    const Outline inner = merivon_arc(cfg, 0.55);
    for (size_t i = 0; i + 1 < arc.size(); ++i)
        mesh.add_quad(P(arc[i].x, arc[i].z, 0.03), P(arc[i + 1].x, arc[i + 1].z, 0.03),
                      P(inner[i + 1].x, inner[i + 1].z, 0.03), P(inner[i].x, inner[i].z, 0.03), red);

    // Slab edge (0.3 m deep at the front, 0.6 m at the back) and underside.
    const Outline outline = merivon_deck_outline(cfg);
    auto depth = [&](double z) { return 0.3 + 0.3 * std::clamp((z - zf) / std::max(L, 0.000001), 0.0, 1.0); };
    for (size_t i = 0; i < outline.size(); ++i) {
        const PlanPoint& a = outline[i];
        const PlanPoint& b = outline[(i + 1) % outline.size()];
        mesh.add_quad(P(a.x, a.z, -depth(a.z)), P(b.x, b.z, -depth(b.z)), P(b.x, b.z, 0.02), P(a.x, a.z, 0.02),
                      slab);
    }
    std::vector<Vec3> under;
    for (const PlanPoint& p : outline) under.push_back(P(p.x, p.z, -0.45));
    mesh.add_polygon(under, slab * 0.85);

    // Side handrails from 3 m behind the front edge to the back edge.
    const double post_h = 1.05;
    for (double s : {-1.0, 1.0}) {
        const double x = s * (hw - 0.2);
        const std::vector<double> zk = positions_below(zf + 3.0, 1.7, zb + 0.01);
        for (double z : zk) mesh.add_beam(P(x, z), P(x, z, post_h), 0.08, 0.08, steel_dark);
        for (size_t k = 0; k + 1 < zk.size(); ++k) {
            for (double h : {post_h, post_h * 0.55})
                mesh.add_beam(P(x, zk[k], h), P(x, zk[k + 1], h), 0.06, 0.06, steel);
        }
    }

    // Back handrail, open where the pier arrives.
    const double zr = zb - 0.2;
    const auto [left, right] = rail_gap_xs(cfg, hw, 1.7);
    for (const std::vector<double>* run : {&left, &right}) {
        for (double x : *run) mesh.add_beam(P(x, zr), P(x, zr, post_h), 0.08, 0.08, steel_dark);
        for (size_t k = 0; k + 1 < run->size(); ++k)
            mesh.add_beam(P((*run)[k], zr, post_h), P((*run)[k + 1], zr, post_h), 0.06, 0.06, steel);
    }

    return Part("deck_details", mesh, "天板 (規約図: 緑地・黄帯・扇形・赤い前縁)");
}

Part build_deck_details_merivon2(const SceneConfig& cfg, const std::optional<Vec3>& deck_color, bool orange_band) {
    const double hw = cfg.deck_width_m() / 2.0;
    const double z_b = cfg.deck_back_z(), z_f = cfg.deck_front_z();
    const double H = cfg.deck_height_m();
    const Merivon2Dims d2 = merivon2_dims(cfg);
    const double sh = d2.strip_half;
    const double z_apex = z_f + d2.fan_len;
    const double y = H, up = 0.02;
    auto P = [&](double x, double z, double dy = 0.0) { return Vec3(x, y + up + dy, z); };
    auto Pp = [&](const PlanPoint& p, double dy = 0.0) { return P(p.x, p.z, dy); };

    const Vec3 green = deck_color ? *deck_color : Vec3(0.36, 0.68, 0.24);
    const Vec3 urethane(0.95, 0.66, 0.16);
    const Vec3 fan(0.98, 0.76, 0.14);
    const Vec3 red(0.88, 0.16, 0.12);
    const Vec3 orange(0.96, 0.49, 0.08);
    const Vec3 plank(0.72, 0.52, 0.28);
    const Vec3 plank_dark(0.55, 0.38, 0.2);
    const Vec3 slab(0.6, 0.6, 0.58);
    const Vec3 steel(0.8, 0.82, 0.84);
    const Vec3 steel_dark(0.5, 0.53, 0.56);
    const Vec3 black(0.15, 0.15, 0.16);
    const Vec3 yellow(0.95, 0.8, 0.12);
    const Vec3 carriage(0.86, 0.86, 0.88);
    const Vec3 pole(0.88, 0.89, 0.9);

    Mesh mesh;

    // One handrail through deck positions: posts, top rail and a striped
    // panel per segment, and a closing post at the last position.
    auto striped_rail = [&](const std::vector<PlanPoint>& pts, double h) {
        if (pts.empty()) return;
        for (size_t k = 0; k + 1 < pts.size(); ++k) {
            const PlanPoint& a = pts[k];
            const PlanPoint& b = pts[k + 1];
            mesh.add_beam({a.x, y, a.z}, {a.x, y + h, a.z}, 0.07, 0.07, steel_dark);
            mesh.add_beam({a.x, y + h, a.z}, {b.x, y + h, b.z}, 0.06, 0.06, steel);
            const Vec3& col = (k % 2 == 0) ? yellow : black;
            mesh.add_quad({a.x, y + 0.12, a.z}, {b.x, y + 0.12, b.z}, {b.x, y + h - 0.1, b.z},
                          {a.x, y + h - 0.1, a.z}, col);
        }
        const PlanPoint& last = pts.back();
        mesh.add_beam({last.x, y, last.z}, {last.x, y + h, last.z}, 0.07, 0.07, steel_dark);
    };

    // Ground beside the strip, the strip.
    for (double sx : {-1.0, 1.0})
        mesh.add_quad(P(sx * sh, z_b), P(sx * hw, z_b), P(sx * hw, z_apex), P(sx * sh, z_apex), green);
    mesh.add_quad(P(-sh, z_b), P(sh, z_b), P(sh, z_apex), P(-sh, z_apex), urethane);

    // Fan, its flanks and the green shoulders.
    const Outline arc = fan_arc(z_f, d2.arc_half, d2.bulge);
    const Vec3 apex = P(0.0, z_apex);
    for (size_t k = 0; k + 1 < arc.size(); ++k) mesh.add_tri(apex, Pp(arc[k]), Pp(arc[k + 1]), fan);
    const double ze = arc.front().z;
    for (double sx : {-1.0, 1.0}) {
        mesh.add_tri(apex, P(sx * sh, z_apex), P(sx * d2.arc_half, ze), fan);
        mesh.add_tri(P(sx * sh, z_apex), P(sx * hw, z_apex), P(sx * d2.arc_half, ze), green);
        mesh.add_tri(P(sx * hw, z_apex), P(sx * d2.arc_half, ze), P(sx * hw, ze), green);
    }

    // Front bands.
    const Outline inner = fan_arc(z_f, d2.arc_half, d2.bulge, 0.6);
    const Outline band = fan_arc(z_f, d2.arc_half, d2.bulge, 1.1);
    for (size_t k = 0; k + 1 < arc.size(); ++k) {
        mesh.add_quad(Pp(arc[k], 0.01), Pp(arc[k + 1], 0.01), Pp(inner[k + 1], 0.01), Pp(inner[k], 0.01), red);
        if (orange_band)
            mesh.add_quad(Pp(inner[k], 0.01), Pp(inner[k + 1], 0.01), Pp(band[k + 1], 0.01), Pp(band[k], 0.01),
                          orange);
    }

    // Boarding decks outside the side edges.
    for (double sx : {-1.0, 1.0}) {
        const double x0 = sx * hw, x1 = sx * (hw + d2.wing_w);
        const double za = z_apex - d2.wing_len, zb_ = z_apex;
        mesh.add_quad(P(x0, za), P(x1, za), P(x1, zb_), P(x0, zb_), plank);
        for (double z : positions_below(za + 0.5, 1.0, zb_))
            mesh.add_box({(x0 + x1) / 2.0, y + up + 0.02, z}, {d2.wing_w - 0.1, 0.03, 0.12}, plank_dark);
        for (double z : {za + 0.4, (za + zb_) / 2.0, zb_ - 0.4})
            mesh.add_beam({x0, y - 0.35, z}, {x1, y - 0.35, z}, 0.14, 0.14, steel_dark);
    }

    // Slab edge and underside along the plan of the painted top.
    Outline outline{{-hw, z_b}, {hw, z_b}, {hw, ze}};
    outline.insert(outline.end(), arc.rbegin(), arc.rend());
    outline.push_back({-hw, ze});
    for (size_t k = 0; k < outline.size(); ++k) {
        const PlanPoint& a = outline[k];
        const PlanPoint& b = outline[(k + 1) % outline.size()];
        mesh.add_quad({a.x, y - 0.55, a.z}, {b.x, y - 0.55, b.z}, {b.x, y + up, b.z}, {a.x, y + up, a.z}, slab);
    }
    std::vector<Vec3> under;
    for (const PlanPoint& p : outline) under.emplace_back(p.x, y - 0.55, p.z);
    mesh.add_polygon(under, slab * 0.85);

    // Back rails either side of the pier entrance; side rails.
    const auto [left, right] = rail_gap_xs(cfg, hw, 1.45, 0.2);
    for (const std::vector<double>* run : {&left, &right}) {
        if (run->size() < 2) continue;
        std::vector<PlanPoint> pts;
        for (double x : *run) pts.push_back({x, z_b - 0.15});
        striped_rail(pts, d2.rail_side);
    }
    for (double sx : {-1.0, 1.0}) {
        std::vector<PlanPoint> pts;
        for (double z : positions_below(z_apex + 0.5, 1.6, z_b)) pts.push_back({sx * (hw - 0.15), z});
        striped_rail(pts, d2.rail_back);
    }

    // Crane on its rails in the left half, then the flag at the back-left corner.
    const double cx = -hw + 3.6;
    const double z0 = z_b - 1.5, z1 = z_b - 11.0;
    for (double dx : {-1.5, 1.5}) {
        mesh.add_beam({cx + dx, y + 0.1, z0}, {cx + dx, y + 0.1, z1}, 0.13, 0.13, steel);
        const Eigen::VectorXd pads = linspace(z0, z1, 6);
        for (double z : pads) mesh.add_box({cx + dx, y + 0.06, z}, {0.5, 0.12, 0.3}, steel_dark);
    }
    const double zc = (z0 + z1) * 0.5;
    mesh.add_box({cx, y + 0.45, zc}, {2.6, 0.7, 1.6}, carriage);
    mesh.add_beam({cx, y + 0.8, zc}, {cx, y + 2.5, zc}, 0.16, 0.16, steel_dark);
    mesh.add_beam({cx, y + 2.5, zc + 2.2}, {cx, y + 2.5, zc - 4.6}, 0.12, 0.12, steel);
    mesh.add_beam({cx, y + 2.5, zc - 2.2}, {cx, y + 1.2, zc - 2.2}, 0.06, 0.06, steel_dark);

    const double fx = -hw + 0.4, fz = z_b - 0.4;
    mesh.add_beam({fx, y, fz}, {fx, y + 7.0, fz}, 0.12, 0.12, pole);
    mesh.add_quad({fx, y + 5.4, fz}, {fx, y + 7.0, fz}, {-hw + 2.6, y + 6.8, fz}, {-hw + 2.6, y + 5.6, fz}, red);

    const std::string form = deck_color ? "第4形態" : "第3形態";
    return Part("deck_details", mesh, "天板 (規約図 " + form + ": 扇形・板張り・クレーン)");
}

namespace {

// The fittings of the default stone platform.
Part build_default_deck_details(const SceneConfig& cfg) {
    const double H = cfg.deck_height_m();
    const double hw = cfg.deck_width_m() / 2.0;
    const double zb = cfg.deck_back_z(), zf = cfg.deck_front_z();
    const double L = zb - zf;
    const double run_hw = std::min(1.9, 0.3 * hw);
    const int n_dash = 9;
    const double post_h = 1.1;

    const Vec3 yellow(0.86, 0.74, 0.16);
    const Vec3 red(0.78, 0.15, 0.11);
    const Vec3 white(0.92, 0.93, 0.95);
    const Vec3 steel(0.76, 0.78, 0.80);
    const Vec3 steel_dark(0.52, 0.55, 0.58);
    const Vec3 wood(0.62, 0.46, 0.26);
    const Vec3 hut_walls(0.86, 0.87, 0.89);
    const Vec3 hut_roof(0.42, 0.30, 0.24);

    Mesh mesh;

    // Painted markings: run strip, centre dashes, take-off band, guide lines.
    mesh.add_box({0.0, H + 0.03, (zf + zb) / 2.0 + 1.0}, {2.0 * run_hw, 0.06, L - 3.0}, yellow);
    for (int k = 0; k < n_dash; ++k)
        mesh.add_box({0.0, H + 0.075, zf + 2.0 + (L - 4.0) * (k + 0.5) / n_dash}, {0.22, 0.02, 1.4}, white);
    mesh.add_box({0.0, H + 0.05, zf + 0.9}, {1.28 * hw, 0.05, 1.4}, red);
    for (double sx : {-1.0, 1.0}) mesh.add_box({sx * (run_hw + 0.55), H + 0.05, zf + 3.4}, {0.3, 0.04, 4.0}, white);

    // Handrail runs: both sides (listed even when empty), then the back runs
    // either side of the pier opening. Runs are never joined.
    std::vector<std::vector<PlanPoint>> rail_pts;
    for (double sx : {-1.0, 1.0}) {
        std::vector<PlanPoint> run;
        for (double z : positions_below(zf + 6.0, 1.9, zb + 0.01)) run.push_back({sx * (hw - 0.35), z});
        rail_pts.push_back(std::move(run));
    }
    const auto [left, right] = rail_gap_xs(cfg, hw, 1.9, 0.35);
    for (const std::vector<double>* xs : {&left, &right}) {
        if (xs->empty()) continue;
        std::vector<PlanPoint> run;
        for (double x : *xs) run.push_back({x, zb - 0.35});
        rail_pts.push_back(std::move(run));
    }
    for (const std::vector<PlanPoint>& run : rail_pts) {
        for (const PlanPoint& p : run) mesh.add_beam({p.x, H, p.z}, {p.x, H + post_h, p.z}, 0.09, 0.09, steel_dark);
        for (size_t i = 0; i + 1 < run.size(); ++i) {
            const PlanPoint a = run[i], b = run[i + 1];
            mesh.add_beam({a.x, H + post_h, a.z}, {b.x, H + post_h, b.z}, 0.07, 0.07, steel);
            mesh.add_beam({a.x, H + 0.55 * post_h, a.z}, {b.x, H + 0.55 * post_h, b.z}, 0.05, 0.05, steel);
        }
    }

    // Hut in the back right corner, flag in the back left one.
    mesh.add_box({hw - 1.9, H + 1.3, zb - 3.2}, {2.6, 2.6, 3.0}, hut_walls, hut_roof);
    const double flag_x = -hw + 1.2, flag_z = zb - 2.0;
    mesh.add_beam({flag_x, H, flag_z}, {flag_x, H + 5.0, flag_z}, 0.14, 0.14, steel);
    mesh.add_quad({flag_x, H + 3.55, flag_z}, {flag_x, H + 5.0, flag_z}, {flag_x + 2.0, H + 4.82, flag_z},
                  {flag_x + 2.0, H + 3.72, flag_z}, red);

    // Kerbs along the side edges.
    for (double sx : {-1.0, 1.0}) mesh.add_beam({sx * hw, H + 0.12, zf + 4.0}, {sx * hw, H + 0.12, zb}, 0.22, 0.22, wood);

    return Part("deck_details", mesh, "発進台の滑走帯・手すり");
}

}  // namespace

Part build_deck_details(const SceneConfig& cfg) {
    const std::string& style = cfg.platform_style();
    if (style == "merivon") return build_deck_details_merivon(cfg);
    if (style == "merivon2") return build_deck_details_merivon2(cfg);
    if (style == "merivon3") return build_deck_details_merivon2(cfg, MERIVON3_DECK_COLOR, true);
    return build_default_deck_details(cfg);
}

}  // namespace halvane::lake_scene
