// Where the flight simulator places what lies over its 3-D view, in widget
// pixels (origin at the top-left corner, y downward), as plain arithmetic:
// the heads-up labels, the scene tree, the walking mini-map and the painted
// altitude scale. W and H are the view's size, w and h a label's.
#pragma once

#include <array>
#include <optional>

namespace halvane::flight {

struct PixelPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PixelPoint&) const = default;
};

struct PixelRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const PixelRect&) const = default;
};

inline constexpr int HUD_MARGIN = 10;
inline constexpr int HUD_GAP = 8;  // between two labels side by side

// Top left, bottom left, bottom right and top right, 10 px in from the
// edges and never past the top or left margin.
inline constexpr PixelPoint INFO_LABEL_POS{HUD_MARGIN, HUD_MARGIN};
PixelPoint rank_label_pos(int H, int h);
PixelPoint stat_label_pos(int W, int H, int w, int h);
// The key help at the top right; where it would reach the information label
// `info` (a label that shows; none when it is hidden) it goes below it.
PixelPoint help_label_pos(int W, int w, std::optional<PixelRect> info = std::nullopt);
// The big result centred with its top at 34 % of the height (never left of
// 0), and the line under it 14 px below its bottom.
PixelPoint result_label_pos(int W, int H, int w);
PixelPoint result_sub_label_pos(int W, int w, int result_y, int result_h);

// The scene tree at the left from y = 128; while walking it ends 10 px above
// the mini-map.
PixelRect scene_tree_rect(int W, int H, bool walk_mode);
// The walking mini-map: a square of 140 to 280 px in the bottom-left corner.
int minimap_side(int W, int H);
PixelRect minimap_rect(int W, int H);

// The altitude scale of the flying aircraft: a vertical line at x from y0
// (top, `top_m` metres) to y1 (the water), six ticks, the aircraft's marker
// and the deck's dashed line.
struct AltitudeScale {
    int x = 0;
    int y0 = 0;
    int y1 = 0;
    double top_m = 0.0;
    std::array<int, 6> tick_y{};
    int marker_y = 0;
    int deck_y = 0;
};
// None when less than 80 px remain between the top (below the help label
// when it shows, else 130) and H - 210.
std::optional<AltitudeScale> altitude_scale(int W, int H, std::optional<int> help_bottom, double deck_height_m,
                                            double height_m);

}  // namespace halvane::flight
