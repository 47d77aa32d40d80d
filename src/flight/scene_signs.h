// Where the viewport's flat pictures belong: the logo quad on the
// rule-drawing decks and the signboard at the pier's land end.
#pragma once

#include <array>
#include <optional>

#include "flight/scene_config.h"

namespace halvane::lake_scene {

inline constexpr double DECK_LOGO_ASPECT = 3.05;
inline constexpr double DECK_LOGO_FRONT = 0.08;
inline constexpr double DECK_LOGO_BACK = 0.8;
inline constexpr double DECK_LOGO_MARGIN = 0.92;

inline constexpr double SIGN_CENTER_X = 5.0;
inline constexpr double SIGN_OFFSET_Z = 0.0;
inline constexpr double SIGN_BOARD_W = 2.4;
inline constexpr double SIGN_BOARD_H = 3.0;
inline constexpr double SIGN_BOTTOM_Y = 1.05;
inline constexpr double SIGN_POST_W = 0.14;
inline constexpr double SIGN_FRAME_W = 0.09;
inline constexpr double SIGN_PANEL_D = 0.1;

// Left front, left back, right back, right front, 0.06 m above the deck,
// centred on X = 0; texture (0,1), (1,1), (1,0), (0,0) in that order.
using LogoQuad = std::array<Vec3, 4>;
// No quad for the default style.
std::optional<LogoQuad> deck_logo_quad(const SceneConfig& cfg);

struct SignboardGeometry {
    double x;
    double z;
    double ground;
    double y0;      // lower edge of the board
    double y1;      // upper edge
    double half_w;
    double face_z;  // plane of the picture, facing +Z
    double back_z;
};
SignboardGeometry signboard_geometry(const SceneConfig& cfg);

}  // namespace halvane::lake_scene
