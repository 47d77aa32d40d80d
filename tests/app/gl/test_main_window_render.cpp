// The shown main window: the screenshot command saves the propeller view's
// framebuffer, the library box names the OpenGL version in use, and the
// aircraft modes show their models and export their surfaces.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "aircraft/panel_csv.h"
#include "aircraft/stl_export.h"
#include "aircraft/ui/aircraft_view.h"
#include "app/halvane_main.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/window_test_support.h"
#include "common/data_location.h"
#include "propeller/ui/propeller_view.h"
#include "propeller/ui/view_test_support.h"
#include "support/test_support.h"
#include "support/ui/main_window_access.h"
#include "support/ui/event_wait.h"

namespace halvane {
namespace {

using WindowAccess = HalvaneMainWindowTestAccess;

TEST(MainWindowOnScreen, ScreenshotAndOpenGLVersion) {
    set_default_surface_format();
    testing::use_temp_tree_icon_dir();
    testing::Prompted<HalvaneMainWindow> window{MainWindowRegistry{}};
    window.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&window));
    ASSERT_TRUE(halvane::testing::eventually([&] { return window.glwidget->isValid(); }));

    testing::TempDir dir;
    const QString path = QString::fromStdString((dir / "shot.png").string());
    window.save_answers = {path};
    WindowAccess::save_screenshot(window);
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

// The application's main window with its registered windows, on screen;
// the library docks open their stores in a folder of this program.
std::unique_ptr<testing::Prompted<HalvaneMainWindow>> shown_application_window() {
    set_default_surface_format();
    testing::use_temp_tree_icon_dir();
    static testing::TempDir stores;
    set_store_folder(stores.path());
    register_application_windows();
    auto window = std::make_unique<testing::Prompted<HalvaneMainWindow>>(main_window_registry());
    window->show();
    if (!halvane::testing::window_exposed(window.get())) return nullptr;
    return window;
}

// The application's own windows: the aircraft modes show their models, and
// the export commands write the surface of the model on screen.
TEST(MainWindowOnScreen, AircraftModesShowAndExportTheirModels) {
    const auto shown = shown_application_window();
    ASSERT_NE(shown, nullptr);
    auto& window = *shown;
    testing::TempDir dir;

    for (AppMode app_mode : {AppMode::GliderModel, AppMode::HpaModel}) {
        const std::string mode(mode_key(app_mode));
        SCOPED_TRACE(mode);
        window.set_mode(app_mode);
        PropellerGLWidget* view = window.active_model_view();
        ASSERT_NE(view, nullptr);
        ASSERT_NE(dynamic_cast<AircraftGLWidget*>(view), nullptr);
        // Pixels that differ from the background gradient at the left edge;
        // the model may still be loading when the mode shows.
        QImage frame;
        const auto model_pixels = [&] {
            frame = view->grabFramebuffer();
            int count = 0;
            for (int y = 0; y < frame.height(); y += 2) {
                for (int x = 0; x < frame.width(); x += 2) {
                    const QColor c = frame.pixelColor(x, y);
                    const QColor bg = frame.pixelColor(2, y);
                    count += std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) +
                             std::abs(c.blue() - bg.blue()) > 30 ? 1 : 0;
                }
            }
            return count;
        };
        const auto enough = [&] { return model_pixels() > frame.width() * frame.height() / 4 / 50; };
        EXPECT_TRUE(halvane::testing::eventually(enough)) << model_pixels();
        if (qEnvironmentVariableIsSet("HALVANE_SAVE_FRAMES")) {
            frame.save(QDir(qEnvironmentVariable("HALVANE_SAVE_FRAMES")).filePath(QString::fromStdString(mode) + ".png"));
        }

        const std::string stl = (dir / (mode + ".stl")).string();
        window.save_answers = {QString::fromStdString(stl)};  // the save dialog gives the name with its suffix
        WindowAccess::export_stl(window);
        ASSERT_TRUE(window.warns.empty()) << window.warns.front().text.toStdString();
        const auto triangles = aircraft::triangulated_surface(view->parts).faces.rows();
        ASSERT_TRUE(std::filesystem::exists(stl));
        EXPECT_EQ(std::filesystem::file_size(stl), 84u + 50u * static_cast<std::uintmax_t>(triangles));
        EXPECT_TRUE(window.status_text().contains(QString::fromStdString(stl)));

        const auto csv = dir / (mode + ".csv");
        window.save_answers = {QString::fromStdString(csv.string())};
        WindowAccess::export_panel_coordinates(window);
        ASSERT_TRUE(window.warns.empty()) << window.warns.front().text.toStdString();
        std::ifstream in(csv, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto rows = std::count(text.begin(), text.end(), '\n') - 1;  // less the header
        long long panels = 0;
        aircraft::panel_rows(view->parts, [&panels](const aircraft::PanelRow&) { ++panels; });
        EXPECT_GT(panels, 100);
        EXPECT_EQ(rows, panels);
    }
    window.close();
}

// A temporary message has the status bar's whole width: the summary field
// steps aside while it shows (the human-powered mode's hint used to end
// "[W] 表示モー") and comes back after it.
TEST(MainWindowOnScreen, StatusMessagesShowInFull) {
    const auto shown = shown_application_window();
    ASSERT_NE(shown, nullptr);
    auto& window = *shown;
    window.set_mode(AppMode::HpaModel);
    const QString hint = window.status_text();
    ASSERT_TRUE(hint.endsWith(QStringLiteral("[W] 表示モード"))) << hint.toStdString();
    EXPECT_FALSE(window.stats_label->isVisible());
    const QStatusBar* bar = window.statusBar();
    const auto room = [&] {
        int free = bar->width();
        for (QWidget* field : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (field->isVisible()) free -= field->width();
        }
        return free;
    };
    // The status bar lays out its message area on its next layout pass.
    const auto fits = [&] { return bar->fontMetrics().horizontalAdvance(hint) < room(); };
    EXPECT_TRUE(halvane::testing::eventually(fits)) << room();
    window.statusBar()->clearMessage();
    EXPECT_TRUE(window.stats_label->isVisible());
    window.close();
}

}  // namespace
}  // namespace halvane
