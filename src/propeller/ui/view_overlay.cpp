#include "propeller/ui/view_overlay.h"

#include "geometry3d/quaternion.h"
#include "propeller/ui/propeller_view.h"

namespace halvane {

overlay::OverlayCamera overlay_camera(const PropellerGLWidget& view) {
    overlay::OverlayCamera camera;
    camera.width = view.width();
    camera.height = view.height();
    camera.zoom = view.zoom;
    camera.model_radius = view.model_radius;
    camera.pan_x = view.pan_x;
    camera.pan_y = view.pan_y;
    Eigen::Quaterniond orientation = view.trackball.orientation;
    camera.rotation = rotation_matrix(orientation);
    camera.center = view.center;
    return camera;
}

}  // namespace halvane
