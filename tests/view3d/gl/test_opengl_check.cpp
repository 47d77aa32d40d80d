// The start's check for the OpenGL the views need, on the drawing tests'
// X server (Mesa, OpenGL 2.1 and later): it finds what it asks for and lets
// the start go on.
#include <gtest/gtest.h>

#include "view3d/ui/view_constants.h"

namespace halvane {
namespace {

TEST(OpenGlCheck, AServerWithOpenGlLetsTheStartGoOn) {
    set_default_surface_format();
    const std::optional<QString> reason = missing_opengl();
    EXPECT_FALSE(reason) << reason.value_or(QString()).toStdString();
    EXPECT_FALSE(refuse_start_without_opengl(QStringLiteral("Halvane")));
}

}  // namespace
}  // namespace halvane
