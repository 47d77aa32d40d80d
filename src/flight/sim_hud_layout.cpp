#include "flight/sim_hud_layout.h"

#include <algorithm>

#include "common/number_text.h"

namespace halvane::flight {

namespace {

// Whole pixels toward zero, as positions are cut to whole numbers.
int cut(double value) { return static_cast<int>(trunc_to_int(value)); }

}  // namespace

PixelPoint rank_label_pos(int H, int h) { return {HUD_MARGIN, std::max(HUD_MARGIN, H - h - HUD_MARGIN)}; }

PixelPoint stat_label_pos(int W, int H, int w, int h) {
    return {std::max(HUD_MARGIN, W - w - HUD_MARGIN), std::max(HUD_MARGIN, H - h - HUD_MARGIN)};
}

PixelPoint help_label_pos(int W, int w, std::optional<PixelRect> info) {
    const int x = std::max(HUD_MARGIN, W - w - HUD_MARGIN);
    if (!info || x >= info->x + info->w + HUD_GAP) return {x, HUD_MARGIN};
    return {x, info->y + info->h + HUD_GAP};
}

PixelPoint result_label_pos(int W, int H, int w) {
    return {std::max(0, static_cast<int>(floor_div(W - w, 2))), cut(0.34 * H)};
}

PixelPoint result_sub_label_pos(int W, int w, int result_y, int result_h) {
    return {std::max(0, static_cast<int>(floor_div(W - w, 2))), result_y + result_h + 14};
}

int minimap_side(int W, int H) { return std::max(140, std::min({280, W - 20, H - 40})); }

PixelRect minimap_rect(int W, int H) {
    const int S = minimap_side(W, H);
    return {HUD_MARGIN, H - S - HUD_MARGIN, S, S};
}

PixelRect scene_tree_rect(int W, int H, bool walk_mode) {
    if (walk_mode) return {HUD_MARGIN, 128, 280, std::max(0, H - minimap_side(W, H) - 148)};
    return {HUD_MARGIN, 128, 280, std::min(360, std::max(120, H - 260))};
}

std::optional<AltitudeScale> altitude_scale(int W, int H, std::optional<int> help_bottom, double deck_height_m,
                                            double height_m) {
    AltitudeScale s;
    s.x = W - 232;
    s.y0 = help_bottom ? *help_bottom + 16 : 130;
    s.y1 = H - 210;
    if (s.y1 - s.y0 < 80) return std::nullopt;
    s.top_m = std::max(1.6 * deck_height_m, 20.0);
    const double span = s.y1 - s.y0;
    for (int i = 0; i <= 5; ++i) s.tick_y[static_cast<std::size_t>(i)] = cut(s.y1 - span * i / 5.0);
    const double r = std::clamp(height_m / s.top_m, 0.0, 1.0);
    s.marker_y = cut(s.y1 - r * span);
    s.deck_y = cut(s.y1 - (deck_height_m / s.top_m) * span);
    return s;
}

}  // namespace halvane::flight
