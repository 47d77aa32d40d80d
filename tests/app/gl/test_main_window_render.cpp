// The shown main window: the screenshot command saves the propeller view's
// framebuffer, and the library box names the OpenGL version in use.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "app/ui/halvane_main_window.h"
#include "app/ui/window_test_support.h"
#include "propeller/ui/propeller_view.h"
#include "propeller/ui/view_test_support.h"
#include "support/test_support.h"

namespace halvane {
namespace {

TEST(MainWindowOnScreen, ScreenshotAndOpenGLVersion) {
    set_default_surface_format();
    testing::use_temp_tree_icon_dir();
    testing::Prompted<HalvaneMainWindow> window{MainWindowRegistry{}};
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);

    testing::TempDir dir;
    const QString path = QString::fromStdString((dir / "shot.png").string());
    window.save_answers = {path};
    window._save_screenshot();
    EXPECT_TRUE(window.warns.empty());
    const QImage shot(path);
    ASSERT_FALSE(shot.isNull());
    const qreal ratio = window.glwidget->devicePixelRatioF();
    EXPECT_EQ(shot.size(), (QSizeF(window.glwidget->size()) * ratio).toSize());
    // The background gradient: top and bottom rows differ.
    EXPECT_NE(shot.pixelColor(shot.width() / 2, 2), shot.pixelColor(shot.width() / 2, shot.height() - 3));

    const QStringList versions = window.library_versions_text().split('\n');
    EXPECT_TRUE(versions[1].startsWith("OpenGL (QOpenGLWidget): "));
    EXPECT_FALSE(versions[1].endsWith("不明")) << versions[1].toStdString();
    window.close();
}

}  // namespace
}  // namespace halvane
