// The simulator out of sight: while its window is minimised or hidden the
// flight does not go on unseen; shown again it flies on from where it was,
// the time spent out of sight never entering a step.
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

#include "flight/sim_view_test_support.h"
#include "support/floating_compare.h"
#include "support/ui/event_wait.h"
#include "support/ui/flight_sim_widget_access.h"

namespace halvane::flight {
namespace {

using SimAccess = FlightSimWidgetTestAccess;

bool flying(const FlightSimWidget& view) {
    return view.model.state == FlightModel::TAKEOFF || view.model.state == FlightModel::FLYING;
}

// `frames` timeouts of a timer at the simulator's frame pace, the event loop
// served meanwhile: time in which a running frame loop would have stepped.
void let_frames_pass(int frames) {
    int passed = 0;
    QTimer witness;
    witness.setInterval(16);
    QObject::connect(&witness, &QTimer::timeout, [&] { ++passed; });
    witness.start();
    ASSERT_TRUE(halvane::testing::pump_until([&] { return passed >= frames; }));
}

TEST(SimOutOfSight, TheFlightWaitsWhileTheWindowIsMinimisedOrHidden) {
    testing::use_temp_tree_icon_dir();
    enum class Away { minimised, hidden };
    struct Case {
        const char* name;
        bool in_host;  // the view inside a main window, as the application shows it
        Away away;
    };
    const Case cases[] = {
        {"its window minimised", true, Away::minimised},
        {"the view as a window of its own, minimised", false, Away::minimised},
        {"its window hidden", true, Away::hidden},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto view = std::make_unique<FlightSimWidget>();
        QWidget* window = view.get();
        if (c.in_host) {
            layout->addWidget(view.get());
            window = &host;
        }
        // Shown (visible, and told of its window's changes) without a window
        // on screen and never painted: this platform has no OpenGL.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->setUpdatesEnabled(false);
        window->resize(640, 400);
        window->show();
        ASSERT_TRUE(view->isVisible());
        view->set_frame_timer(true);
        view->launch();
        ASSERT_TRUE(halvane::testing::pump_until([&] { return view->model.time_s > 0.05; }));
        ASSERT_TRUE(flying(*view));

        if (c.away == Away::minimised) {
            window->setWindowState(Qt::WindowMinimized);  // a WindowStateChange to minimised
        } else {
            window->hide();
        }
        EXPECT_FALSE(view->frame_timer_active());
        const double water = view->anim_time, flown = view->model.time_s;
        let_frames_pass(30);
        EXPECT_EXACT(view->anim_time, water);
        EXPECT_EXACT(view->model.time_s, flown);
        EXPECT_TRUE(flying(*view));

        const double shown_at = sim_clock_seconds();
        if (c.away == Away::minimised) {
            window->setWindowState(Qt::WindowNoState);
        } else {
            window->show();
        }
        EXPECT_TRUE(view->frame_timer_active());
        // The next step starts from the moment it was shown again.
        EXPECT_GE(SimAccess::last_time(*view), shown_at);
        EXPECT_TRUE(halvane::testing::pump_until([&] { return view->model.time_s > flown; }));

        // A stop of the host's own is kept when the window comes back.
        if (c.away == Away::minimised) {
            window->setWindowState(Qt::WindowMinimized);
            view->set_frame_timer(false);
            window->setWindowState(Qt::WindowNoState);
        } else {
            window->hide();
            view->set_frame_timer(false);
            window->show();
        }
        EXPECT_FALSE(view->frame_timer_active());
    }
}

}  // namespace
}  // namespace halvane::flight
