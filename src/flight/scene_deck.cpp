#include "flight/scene_deck.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "flight/scene_terrain.h"

namespace halvane::lake_scene {

namespace {

// start, start + step, ... every value below stop (numpy's arange count).
std::vector<double> arange(double start, double stop, double step) {
    std::vector<double> out;
    if (!(step > 0.0)) throw InvalidValue("手すり支柱の間隔は正の値が必要です");
    const double count = std::ceil((stop - start) / step);
    if (!(count > 0.0)) return out;
    const auto n = static_cast<long long>(count);
    out.reserve(static_cast<size_t>(n));
    for (long long i = 0; i < n; ++i) out.push_back(start + static_cast<double>(i) * step);
    return out;
}

}  // namespace

std::pair<std::vector<double>, std::vector<double>> rail_gap_xs(const SceneConfig& cfg, double hw, double step,
                                                                double margin) {
    const double gap = cfg.pier_width_m() / 2.0 + 0.7;
    return {arange(-hw + margin, -gap + 1e-6, step), arange(gap, hw - margin + 1e-6, step)};
}

std::vector<double> positions_below(double start, double step, double end) {
    std::vector<double> out;
    for (int k = 0;; ++k) {
        const double v = start + step * k;
        if (!(v < end)) break;
        out.push_back(v);
    }
    return out;
}

Outline deck_outline(const SceneConfig& cfg) {
    const double hw = cfg.deck_width_m() / 2.0, L = cfg.deck_length_m();
    const double zb = cfg.deck_back_z(), zf = cfg.deck_front_z();
    const double zs = zf + 0.19 * L;
    return {{-hw, zb}, {hw, zb}, {hw, zs}, {0.64 * hw, zf}, {-0.64 * hw, zf}, {-hw, zs}};
}

std::vector<PlanPoint> outward_dirs(const Outline& outline) {
    std::vector<PlanPoint> out;
    if (outline.empty()) return out;
    double mx = 0.0, mz = 0.0;
    for (const PlanPoint& p : outline) {
        mx += p.x;
        mz += p.z;
    }
    mx /= static_cast<double>(outline.size());
    mz /= static_cast<double>(outline.size());
    for (const PlanPoint& p : outline) {
        const double dx = p.x - mx, dz = p.z - mz;
        const double len = std::hypot(dx, dz);
        out.push_back({dx / len, dz / len});
    }
    return out;
}

double stone_footing_y(double ground) { return std::min(ground - 1.0, -2.2); }

Outline stone_platform_section(const SceneConfig& cfg, double y) {
    const Outline outline = deck_outline(cfg);
    const std::vector<PlanPoint> dirs = outward_dirs(outline);
    const double slab_bottom = cfg.deck_height_m() - STONE_SLAB_M;
    Outline out;
    out.reserve(outline.size());
    for (size_t i = 0; i < outline.size(); ++i) {
        const PlanPoint& p = outline[i];
        double o = STONE_COPING_M;
        if (y < slab_bottom) {
            // Each vertex of the wall descends to its own footing, leaning out
            // by the batter per metre of its height.
            const double drop = slab_bottom - stone_footing_y(terrain_height_scalar(p.x, p.z));
            o = std::min(slab_bottom - y, drop) * cfg.revetment_batter();
        }
        out.push_back({p.x + o * dirs[i].x, p.z + o * dirs[i].z});
    }
    return out;
}

Outline fan_arc(double z_f, double half_w, double bulge, double inset, int n) {
    const double R = (half_w * half_w + bulge * bulge) / (2.0 * bulge);
    const double r_in = R - inset;
    const double theta = std::asin(std::min(half_w / R, 1.0));
    const Eigen::VectorXd ts = linspace(-theta, theta, n);
    Outline out;
    out.reserve(static_cast<size_t>(std::max(n, 0)));
    for (Eigen::Index i = 0; i < ts.size(); ++i)
        out.push_back({r_in * std::sin(ts[i]), z_f + R - r_in * std::cos(ts[i])});
    return out;
}

Outline merivon_arc(const SceneConfig& cfg, double inset) {
    return fan_arc(cfg.deck_front_z(), cfg.deck_width_m() / 2.0, MERIVON_ARC_BULGE, inset, 24);
}

double merivon_deck_y(const SceneConfig& cfg, double z) {
    return cfg.deck_height_m() + (z - cfg.deck_front_z()) * std::tan(MERIVON_SLOPE_DEG * std::numbers::pi / 180.0);
}

Merivon2Dims merivon2_dims(const SceneConfig& cfg) {
    const double W = cfg.deck_width_m(), L = cfg.deck_length_m();
    return {0.451 * W, 0.09 * W, 0.565 * L, 1.7, 2.0, 0.365 * L, 0.75, 0.9};
}

double merivon2_front_z(const SceneConfig& cfg, double x) {
    const Merivon2Dims d = merivon2_dims(cfg);
    const double a = d.arc_half, b = d.bulge, zf = cfg.deck_front_z();
    if (std::abs(x) >= a) return zf + b;
    const double R = (a * a + b * b) / (2.0 * b);
    return zf + R - std::sqrt(std::max(R * R - x * x, 0.0));
}

Outline merivon_deck_outline(const SceneConfig& cfg) {
    const double hw = cfg.deck_width_m() / 2.0, zb = cfg.deck_back_z();
    Outline out{{-hw, zb}, {hw, zb}};
    const Outline arc = merivon_arc(cfg);
    out.insert(out.end(), arc.rbegin(), arc.rend());
    return out;
}

Outline merivon2_deck_outline(const SceneConfig& cfg) {
    const double hw = cfg.deck_width_m() / 2.0, zb = cfg.deck_back_z(), zf = cfg.deck_front_z();
    const Merivon2Dims d = merivon2_dims(cfg);
    Outline out{{-hw, zb}, {hw, zb}, {hw, zf + d.bulge}};
    const Outline arc = fan_arc(zf, d.arc_half, d.bulge);
    out.insert(out.end(), arc.rbegin(), arc.rend());
    out.push_back({-hw, zf + d.bulge});
    return out;
}

double PierProfile::height_at(double z) const {
    if (z >= z_kink) return y_flat;
    return y_flat + (deck_height - y_flat) * (z_kink - z) / std::max(z_kink - z_top, 1e-6);
}

PierProfile pier_profile(const SceneConfig& cfg) {
    PierProfile p{};
    p.z_top = cfg.deck_back_z();
    p.z_kink = p.z_top + cfg.pier_slope_length_m();
    p.z_land = p.z_top + cfg.pier_length_m();
    p.y_flat = terrain_height_scalar(0.0, p.z_land) + 0.55;
    p.deck_height = cfg.deck_height_m();
    return p;
}

PierNodes pier_nodes(const SceneConfig& cfg) {
    const PierProfile p = pier_profile(cfg);
    PierNodes nodes;
    nodes.n_flat = std::max(4, static_cast<int>(round_half_even((p.z_land - p.z_kink) / 3.2)));
    const int n_slope = std::max(4, static_cast<int>(round_half_even((p.z_kink - p.z_top) / 2.6)));
    const Eigen::VectorXd flat = linspace(p.z_land, p.z_kink, nodes.n_flat + 1);
    const Eigen::VectorXd slope = linspace(p.z_kink, p.z_top, n_slope + 1);
    nodes.zs.assign(flat.data(), flat.data() + flat.size());
    nodes.zs.insert(nodes.zs.end(), slope.data() + 1, slope.data() + slope.size());
    nodes.ys.reserve(nodes.zs.size());
    for (double z : nodes.zs) nodes.ys.push_back(p.height_at(z));
    return nodes;
}

}  // namespace halvane::lake_scene
