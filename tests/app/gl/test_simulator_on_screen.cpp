// The glider simulator on screen from end to end: entered from the mode
// menu, a scripted flight launched from the simulator menu with some pitch
// input, the landing with its result and its record in the dock, and the
// record replayed from the dock's record menu, then the walking mode with
// its map. Screenshots of each stage
// are kept beside the test program (simulator_screens/).
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTest>

#include <set>

#include "app/halvane_main.h"
#include "app/ui/halvane_main_window.h"
#include "shown_main_window.h"
#include "app/ui/window_test_support.h"
#include "common/data_location.h"
#include "common/ui/image_file.h"
#include "flight/ui/flight_sim_widget.h"
#include "flight/ui/simulation_db_view.h"
#include "flight/ui/walk_minimap.h"
#include "propeller/ui/view_test_support.h"
#include "support/test_support.h"
#include "support/ui/main_window_access.h"
#include "support/ui/flight_sim_widget_access.h"
#include "support/ui/simulation_library_panel_access.h"
#include "support/ui/event_wait.h"

namespace halvane {
namespace {

using WindowAccess = HalvaneMainWindowTestAccess;
using SimAccess = flight::FlightSimWidgetTestAccess;
using PanelAccess = SimulationLibraryPanelTestAccess;

// Keeps a picture of a stage for whoever looks at the run afterwards.
void keep_screen(const QImage& image, const char* name) {
    ASSERT_FALSE(image.isNull()) << name;
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/simulator_screens"));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    save_image(image, folder.filePath(QString::fromLatin1(name) + QStringLiteral(".png")).toStdString());
}

// More than a handful of colours: a drawn scene, not an empty surface.
int colour_count(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
    }
    return static_cast<int>(colours.size());
}

class SimulatorOnScreen : public ShownMainWindow {
protected:
    // Frames of the simulator's own loop on a clock of its own, so that the
    // flight does not depend on how fast the machine is.
    void frames(flight::FlightSimWidget* sim, int n) {
        for (int i = 0; i < n; ++i) {
            now += 1.0 / 60.0;
            sim->tick(now);
        }
    }

    double now = 0.0;
};

TEST_F(SimulatorOnScreen, FlyLandStoreAndReplay) {
    WindowAccess::mode_actions(*window).at(AppMode::Glider)->trigger();
    ASSERT_EQ(window->mode, AppMode::Glider);
    flight::FlightSimWidget* sim = window->sim_widget.simulator;
    ASSERT_NE(sim, nullptr);
    ASSERT_TRUE(sim->isVisible());
    ASSERT_TRUE(window->sim_db_dock.dock->isVisible());
    sim->set_frame_timer(false);
    now = SimAccess::last_time(*sim);
    keep_screen(window->grab().toImage(), "1_glider_mode");

    // The launch from the simulator menu, a little up elevator after the
    // take-off run, then hands off until the landing.
    ASSERT_TRUE(window->act_launch->isEnabled());
    window->act_launch->trigger();
    EXPECT_NE(sim->model.state, flight::FlightModel::READY);
    frames(sim, 90);
    QTest::keyPress(sim, Qt::Key_Up);
    frames(sim, 20);
    QTest::keyRelease(sim, Qt::Key_Up);
    frames(sim, 60);
    keep_screen(sim->grabFramebuffer(), "2_in_flight");
    for (int i = 0; i < 7200 && sim->model.state != flight::FlightModel::LANDED; ++i) frames(sim, 1);
    ASSERT_EQ(sim->model.state, flight::FlightModel::LANDED);
    QCoreApplication::processEvents();

    // The result on screen and the record in the dock, selected.
    EXPECT_TRUE(sim->hud().result_label()->isVisible());
    EXPECT_TRUE(sim->hud().result_label()->text().endsWith(QStringLiteral(" m")));
    SimulationLibraryPanel* panel = window->sim_db_dock.flight_records;
    ASSERT_EQ(panel->table->rowCount(), 1);
    const std::optional<int64_t> id = panel->selected_id();
    ASSERT_TRUE(id);
    const auto samples = panel->db->get_samples(*id);
    EXPECT_GT(samples.size(), 30u);
    EXPECT_EQ(samples.size(), sim->flight_samples().size());
    const QImage landed = window->grab().toImage();
    keep_screen(landed, "3_landed_with_record");
    EXPECT_GT(colour_count(sim->grabFramebuffer()), 50);

    // The replay from the record's menu in the dock.
    const QRect row = panel->table->visualItemRect(panel->table->item(0, 0));
    auto menu = PanelAccess::record_menu_at(*panel, row.center());
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->replay->isEnabled());
    PanelAccess::replay(*panel, *menu);
    ASSERT_TRUE(sim->replay_active());
    frames(sim, 60);
    keep_screen(sim->grabFramebuffer(), "4_replay");
    const auto& last = samples.back();
    for (int i = 0; i < 7200 && sim->replay_active(); ++i) frames(sim, 1);
    EXPECT_FALSE(sim->replay_active());
    EXPECT_NEAR(sim->model.pos.x(), last.pos_x, 1e-6);
    EXPECT_NEAR(sim->model.pos.z(), last.pos_z, 1e-6);
    // Replaying stores nothing.
    EXPECT_EQ(panel->db->count(), 1);
    keep_screen(window->grab().toImage(), "5_replay_ended");

    // The walking mode shows its map over the same view.
    WindowAccess::mode_actions(*window).at(AppMode::Walk)->trigger();
    ASSERT_EQ(window->mode, AppMode::Walk);
    sim->set_frame_timer(false);
    now = SimAccess::last_time(*sim);
    frames(sim, 6);
    QCoreApplication::processEvents();
    ASSERT_TRUE(sim->walk_minimap->isVisible());
    EXPECT_FALSE(sim->hud().rank_label()->isVisible());
    keep_screen(window->grab().toImage(), "6_walk_with_map");
}

}  // namespace
}  // namespace halvane
