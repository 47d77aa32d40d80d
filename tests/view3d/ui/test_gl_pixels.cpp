// Sizes handed to OpenGL at a screen scale: device pixels rounded to the
// nearest, never an empty viewport, and widths scaled without rounding.
#include <gtest/gtest.h>

#include "view3d/ui/gl_pixels.h"

namespace halvane {
namespace {

TEST(GlPixels, ViewportSidesAreRoundedAndNeverEmpty) {
    struct Case {
        int logical;
        double ratio;
        int device;
    };
    for (const Case& c : {Case{300, 1.0, 300}, Case{301, 1.5, 452}, Case{301, 1.25, 376}, Case{203, 1.75, 355},
                          Case{640, 2.0, 1280}, Case{0, 2.0, 1}, Case{1, 0.5, 1}}) {
        EXPECT_EQ(gl_device_pixels(c.logical, c.ratio), c.device) << c.logical << " at " << c.ratio;
    }
}

TEST(GlPixels, SizesScaleWithTheRatio) {
    struct Case {
        double logical;
        double ratio;
        float device;
    };
    for (const Case& c : {Case{1.0, 1.0, 1.0f}, Case{1.6, 1.0, 1.6f}, Case{1.15, 1.5, 1.725f}, Case{6.0, 1.5, 9.0f},
                          Case{2.2, 2.0, 4.4f}, Case{1.35, 1.25, 1.6875f}}) {
        EXPECT_NEAR(gl_device_size(c.logical, c.ratio), c.device, 1e-5) << c.logical << " at " << c.ratio;
    }
}

}  // namespace
}  // namespace halvane
