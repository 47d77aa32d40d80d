// The overlays' projection against the aircraft view's own pick ray: a
// model point's pixel leads the view's ray back through that point.
#include <gtest/gtest.h>

#include "aircraft/ui/aircraft_view_test_support.h"
#include "propeller/ui/view_overlay.h"

namespace halvane {
namespace {

TEST(OverlayProjection, ViewPickRayThroughAProjectedPointPassesWithinAPixel) {
    testing::use_temp_tree_icon_dir();
    testing::StatusLog log;
    auto view = testing::make_view(aircraft::AircraftKind::Glider, log);
    view->resize(900, 640);
    view->zoom = 1.3;
    view->pan_x = 0.7;
    view->pan_y = -0.2;
    view->trackball.orientation = Eigen::Quaterniond(Eigen::AngleAxisd(0.6, Eigen::Vector3d(1, 2, 0.5).normalized()));

    const overlay::OverlayCamera camera = overlay_camera(*view);
    EXPECT_EQ(camera.width, 900);
    EXPECT_EXACT(camera.center, view->center);
    const overlay::OverlayProjector project(camera);
    auto exact_pixel = [&](const Eigen::Vector3d& p) {
        const Eigen::Vector4d clip = project.matrix() * p.homogeneous();
        return Eigen::Vector2d((clip.x() / clip.w() * 0.5 + 0.5) * 900.0, (0.5 - clip.y() / clip.w() * 0.5) * 640.0);
    };
    for (const Eigen::Vector3d& p : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(6.7, 0.22, -0.2),
                                     Eigen::Vector3d(-3.0, 0.5, 2.0), view->center}) {
        const std::optional<QPoint> pixel = project(p);
        ASSERT_TRUE(pixel.has_value());
        const PickRay ray = testing::Access::pick_ray(*view, pixel->x(), pixel->y());
        const Eigen::Vector3d nearest = ray.origin + ray.direction * ray.direction.dot(p - ray.origin);
        const Eigen::Vector2d gap = exact_pixel(nearest) - exact_pixel(p);
        EXPECT_LT(gap.cwiseAbs().maxCoeff(), 1.0) << p.transpose();
    }
}

}  // namespace
}  // namespace halvane
