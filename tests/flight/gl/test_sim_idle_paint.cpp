// What the simulator view paints while nothing but the lake moves: each frame
// of the loop paints the waves again; with the lake hidden such a frame has
// nothing new to show and the view is not painted, until something moves.
#include <gtest/gtest.h>

#include "flight/sim_view_test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/flight_sim_widget_access.h"
#include "view3d/ui/view_constants.h"

namespace halvane::flight {
namespace {

using SimAccess = FlightSimWidgetTestAccess;

class PaintCountingView : public FlightSimWidget {
public:
    int paints = 0;

protected:
    void paintGL() override {
        ++paints;
        FlightSimWidget::paintGL();
    }
};

TEST(SimIdlePaint, AFrameThatMovesNothingOnScreenIsNotPainted) {
    set_default_surface_format();
    testing::use_temp_tree_icon_dir();
    PaintCountingView view;
    view.resize(320, 200);
    view.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&view));
    double now = SimAccess::last_time(view);
    // Paintings after frames at the idle pace, each frame served to the end
    // of its painting; the labels' refresh of every sixth frame paints what
    // changed in them (the frame rate) and is not counted.
    const auto frames = [&](int n) {
        halvane::testing::settle();
        int paints = 0;
        for (int i = 0; i < n; ++i) {
            const int before = view.paints;
            now += 0.2;
            view.tick(now);
            halvane::testing::settle();
            if (SimAccess::hud_tick(view) % 6 != 0) paints += view.paints - before;
        }
        return paints;
    };
    struct Case {
        bool water;
        bool painted;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.water);
        view.set_visible("water", c.water);
        for (const bool walking : {false, true}) {
            SCOPED_TRACE(walking);
            view.set_walk_mode(walking);
            view.model.reset();
            frames(1);
            ASSERT_EQ(view.model.state, FlightModel::READY);
            EXPECT_EQ(frames(8) > 0, c.painted);
        }
        view.set_walk_mode(false);
        // A flight moves: every frame is painted again.
        view.launch();
        EXPECT_GT(frames(3), 0);
        view.reset_flight();
    }
}

}  // namespace
}  // namespace halvane::flight
