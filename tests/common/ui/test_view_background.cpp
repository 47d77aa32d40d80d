// The background interface shared by the 3-D views.
#include <gtest/gtest.h>

#include <QWidget>

#include "common/ui/view_background.h"

namespace halvane {
namespace {

// Stands in for the flight simulator view.
class SkyView : public QWidget, public SkyBackground {
public:
    SkyView() : SkyBackground(QColor(70, 120, 200), QColor(190, 215, 240)) {}
    int repaints = 0;

protected:
    void background_changed() override {
        ++repaints;
        update();
    }
};

TEST(ViewBackground, SolidAndGradientKeepTheOtherColours) {
    SkyView view;
    BackgroundView& target = view;  // what the background dialog sees
    EXPECT_TRUE(target.bg_gradient_enabled);
    EXPECT_EQ(target.bg_color, QColor(120, 170, 220));
    EXPECT_DOUBLE_EQ(view.sky_haze_color[2], 240 / 255.0);

    target.set_background_solid(QColor(10, 20, 30));
    EXPECT_FALSE(target.bg_gradient_enabled);
    EXPECT_EQ(target.bg_color, QColor(10, 20, 30));
    EXPECT_EQ(target.bg_gradient_top, QColor(70, 120, 200));
    EXPECT_DOUBLE_EQ(view.sky_haze_color[0], 10 / 255.0);

    target.set_background_gradient(QColor(1, 2, 3), QColor(255, 0, 51));
    EXPECT_TRUE(target.bg_gradient_enabled);
    EXPECT_EQ(target.bg_color, QColor(10, 20, 30));
    EXPECT_EQ(target.bg_gradient_bottom, QColor(255, 0, 51));
    EXPECT_DOUBLE_EQ(view.sky_haze_color[0], 1.0);
    EXPECT_DOUBLE_EQ(view.sky_haze_color[2], 0.2);
    EXPECT_EQ(view.repaints, 2);
}

}  // namespace
}  // namespace halvane
