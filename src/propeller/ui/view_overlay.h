// The camera state of a modelling view as its dimension overlays project
// with it.
#pragma once

#include "view3d/ui/overlay_kit.h"

namespace halvane {

class PropellerGLWidget;

// Size, zoom, model radius, pan, trackball rotation and centre of `view`,
// read now.
overlay::OverlayCamera overlay_camera(const PropellerGLWidget& view);

}  // namespace halvane
