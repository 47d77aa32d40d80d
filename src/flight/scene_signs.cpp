#include "flight/scene_signs.h"

#include <algorithm>
#include <functional>

#include "flight/scene_deck.h"
#include "flight/scene_terrain.h"

namespace halvane::lake_scene {

std::optional<LogoQuad> deck_logo_quad(const SceneConfig& cfg) {
    const double z_f = cfg.deck_front_z();
    double L_f = 0.0, h = 0.0;
    std::function<double(double)> deck;
    switch (style_of(cfg)) {
        case PlatformStyle::Merivon:
            L_f = MERIVON_FAN_BACK;
            h = cfg.deck_width_m() / 2.0;
            deck = [&cfg](double z) { return merivon_deck_y(cfg, z); };
            break;
        case PlatformStyle::Merivon2: {
            const Merivon2Dims d = merivon2_dims(cfg);
            L_f = d.fan_len;
            h = d.arc_half;
            const double H = cfg.deck_height_m();
            deck = [H](double) { return H; };
            break;
        }
        case PlatformStyle::Default: return std::nullopt;
    }
    const double z0 = z_f + L_f * DECK_LOGO_FRONT;
    const double w_max = 2.0 * h * (1.0 - DECK_LOGO_BACK) * DECK_LOGO_MARGIN;
    const double L = std::min(L_f * (DECK_LOGO_BACK - DECK_LOGO_FRONT), w_max * DECK_LOGO_ASPECT);
    const double z1 = z0 + L;
    const double hw = 0.5 * L / DECK_LOGO_ASPECT;
    return LogoQuad{Vec3(-hw, deck(z0) + 0.06, z0), Vec3(-hw, deck(z1) + 0.06, z1), Vec3(hw, deck(z1) + 0.06, z1),
                    Vec3(hw, deck(z0) + 0.06, z0)};
}

SignboardGeometry signboard_geometry(const SceneConfig& cfg) {
    SignboardGeometry g{};
    g.x = SIGN_CENTER_X;
    g.z = cfg.deck_back_z() + cfg.pier_length_m() + SIGN_OFFSET_Z;
    g.ground = terrain_height_scalar(g.x, g.z);
    g.y0 = g.ground + SIGN_BOTTOM_Y;
    g.y1 = g.y0 + SIGN_BOARD_H;
    g.half_w = 0.5 * SIGN_BOARD_W;
    g.face_z = g.z + 0.5 * SIGN_PANEL_D + 0.004;
    g.back_z = g.z - 0.5 * SIGN_PANEL_D - 0.004;
    return g;
}

}  // namespace halvane::lake_scene
