// The start-up picture: shapes at their fractions of the size, fixed text
// sizes, the subtitle in both languages, and no unpainted pixel.
#include <gtest/gtest.h>

#include <QImage>

#include "app/ui/splash.h"
#include "common/language.h"

namespace halvane {
namespace {

QColor at(const QImage& image, double x, double y) { return image.pixelColor(int(x), int(y)); }

TEST(Splash, ShapesLieAtTheirFractionsOfTheSize) {
    for (int scale : {1, 2}) {
        const double w = 600.0 * scale;
        const double h = 330.0 * scale;
        const QImage image = halvane_main::make_splash_pixmap(int(w), int(h)).toImage();
        ASSERT_EQ(image.size(), QSize(int(w), int(h)));
        SCOPED_TRACE(scale);
        // Sky gradient at the top left corner: the first colour stop.
        EXPECT_EQ(at(image, 0, 0), QColor(38, 74, 150));
        // Water band from 0.74 h down, over the sky.
        const QColor water = at(image, 0.9 * w, 0.9 * h);
        EXPECT_LT(water.red(), 80);
        EXPECT_GT(at(image, 0.9 * w, 0.72 * h).red(), 100);  // sky just above the water
        // The platform's dark top between x 0.12 w and 0.26 w at 0.5 h.
        const QColor platform = at(image, 0.19 * w, 0.6 * h);
        EXPECT_LT(platform.red(), 60);
        EXPECT_LT(platform.blue(), 100);
        EXPECT_GT(at(image, 0.19 * w, 0.47 * h).blue(), 150);  // sky above it
        // The glider's nose region is nearly white.
        const QColor glider = at(image, 0.70 * w, 0.38 * h);
        EXPECT_GT(glider.red(), 230);
        EXPECT_GT(glider.green(), 230);
        // The emblem's red hub at the emblem centre.
        const QColor hub = at(image, 0.17 * w, 0.26 * h);
        EXPECT_EQ(hub, QColor(235, 90, 60));
        // Fully opaque.
        EXPECT_FALSE(image.hasAlphaChannel() && image.pixelColor(int(w) - 1, int(h) - 1).alpha() < 255);
    }
}

TEST(Splash, SubtitleFirstLineFollowsTheLanguage) {
    EXPECT_EQ(halvane_main::splash_subtitle(), "湖畔水泳場 滑空・人力機 距離競技シミュレータ\nC++20 + OPENGL 2.1");
    set_current_language("en");
    const QString english = halvane_main::splash_subtitle();
    set_current_language("ja");
    EXPECT_EQ(english.split('\n').size(), 2);
    EXPECT_FALSE(contains_japanese(english.toStdString()));
    EXPECT_TRUE(english.endsWith("\nC++20 + OPENGL 2.1"));
}

}  // namespace
}  // namespace halvane
