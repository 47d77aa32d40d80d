// Sizes that a 3-D view hands to OpenGL. A view is laid out in logical
// pixels, OpenGL counts device pixels: on a screen scaled by `ratio` (the
// widget's devicePixelRatioF(), 1.5 or 2 on many laptops) every viewport,
// line width and point size is multiplied by it, so that a line looks as
// thick at any scale as it does at 1. The ratio is read at each frame: a
// window moved to another screen changes it without a resize.
#pragma once

#include <algorithm>
#include <cmath>

namespace halvane {

// A length of `logical` pixels on the device, rounded, at least 1 (a
// viewport of no pixels is an OpenGL error).
inline int gl_device_pixels(int logical, double ratio) {
    return std::max(static_cast<int>(std::lround(logical * ratio)), 1);
}

// A line width or point size of `logical` pixels on the device (OpenGL takes
// fractional widths; smoothed lines show them).
inline float gl_device_size(double logical, double ratio) { return static_cast<float>(logical * ratio); }

}  // namespace halvane
