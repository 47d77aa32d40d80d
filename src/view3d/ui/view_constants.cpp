#include "view3d/ui/view_constants.h"

#include <QSurfaceFormat>

#include "common/number_text.h"
#include "geometry3d/coordinate_system.h"

namespace halvane {

const AxisMap<QColor>& AXIS_COLORS() {
    static const AxisMap<QColor> colors = [] {
        AxisMap<QColor> out;
        for (const auto& entry : coordinate_system::MODELING_AXIS_COLORS) {
            out.emplace_back(QString::fromLatin1(entry.axis.data(), static_cast<qsizetype>(entry.axis.size())),
                             QColor(entry.rgb[0], entry.rgb[1], entry.rgb[2]));
        }
        return out;
    }();
    return colors;
}

void set_default_surface_format() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setSamples(4);
    QSurfaceFormat::setDefaultFormat(format);
}

}  // namespace halvane
