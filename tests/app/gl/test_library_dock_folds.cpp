// The library docks of the window on screen fold only when the user folds
// them: a dock shown by a mode switch in the place of a folded neighbour
// stands open at its own width (the neighbour's 22 px strip is no drag of its
// border), the folded neighbour stays folded for its own mode, and dragging
// the open dock's border to 150 px still folds it.
#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>

#include "app/halvane_main.h"
#include "app/ui/halvane_main_window.h"
#include "common/ui/db_panel_base.h"
#include "shown_main_window.h"
#include "support/ui/event_wait.h"

namespace halvane {
namespace {

class LibraryDockFolds : public ShownMainWindow {
protected:
    CollapsibleDBDock* dock_of(AppMode mode) const {
        const LibraryDockHandle& handle = is_aircraft_mode(mode)       ? window->db_dock
                                          : mode == AppMode::Propeller ? window->prop_dock
                                                                       : window->sim_db_dock;
        return dynamic_cast<CollapsibleDBDock*>(handle.dock);
    }

    // The mode on screen, the cursor resting on every dock (their cursor
    // watch would fold them at a moment the machine's load decides), the
    // width animations and the settle time of an opening over.
    void enter(AppMode mode) {
        window->set_mode(mode);
        ASSERT_EQ(window->mode, mode);
        for (const LibraryDockHandle* handle : {&window->prop_dock, &window->db_dock, &window->sim_db_dock}) {
            auto* dock = dynamic_cast<CollapsibleDBDock*>(handle->dock);
            if (dock) dock->cursor_position = [dock] { return dock->mapToGlobal(dock->rect().center()); };
        }
        CollapsibleDBDock* dock = dock_of(mode);
        ASSERT_NE(dock, nullptr) << mode_key(mode);
        ASSERT_TRUE(testing::eventually([&] {
            return dock->animation()->state() == QAbstractAnimation::Stopped && !dock->expanding();
        })) << mode_key(mode);
        testing::settle();
    }

    // The open dock's width once the window's dock layout has given it.
    static int open_width(const CollapsibleDBDock& dock) { return std::max(dock.expanded_w, CollapsibleDBDock::MIN_OPEN_W); }

    // The point of the window's separator on the dock's left border.
    QPoint border_of(const CollapsibleDBDock& dock) const {
        return dock.mapTo(window.get(), QPoint(0, dock.height() / 2)) - QPoint(2, 0);
    }
};

TEST_F(LibraryDockFolds, ADockShownWhereItsNeighbourFoldedStandsOpenAtItsWidth) {
    struct Case {
        AppMode folded;
        AppMode shown;
    };
    const Case cases[] = {
        {AppMode::GliderModel, AppMode::Propeller},
        {AppMode::Propeller, AppMode::Glider},
        {AppMode::Glider, AppMode::GliderModel},
    };
    for (const auto& [folded, shown] : cases) {
        SCOPED_TRACE(std::string(mode_key(folded)) + " folded, " + std::string(mode_key(shown)) + " shown");
        // Each dock on screen once before, open.
        enter(shown);
        if (HasFatalFailure()) return;
        const int own_width = dock_of(shown)->width();
        ASSERT_GT(own_width, CollapsibleDBDock::SNAP_W);
        enter(folded);
        if (HasFatalFailure()) return;
        CollapsibleDBDock* neighbour = dock_of(folded);
        ASSERT_FALSE(neighbour->collapsed);
        neighbour->panel->collapse_button->click();
        ASSERT_TRUE(testing::eventually([&] { return neighbour->width() == CollapsibleDBDock::COLLAPSED_W; }));

        enter(shown);
        if (HasFatalFailure()) return;
        CollapsibleDBDock* dock = dock_of(shown);
        EXPECT_FALSE(dock->collapsed);
        EXPECT_TRUE(testing::eventually([&] { return dock->width() == own_width; })) << "width " << dock->width();
        testing::settle();
        EXPECT_FALSE(dock->collapsed);

        // The folded dock is folded again in its own mode, by itself.
        enter(folded);
        if (HasFatalFailure()) return;
        EXPECT_TRUE(neighbour->collapsed);
        EXPECT_EQ(neighbour->width(), CollapsibleDBDock::COLLAPSED_W);
        neighbour->expand();
        ASSERT_TRUE(testing::eventually([&] { return !neighbour->expanding() && neighbour->width() == open_width(*neighbour); }));
    }
}

// The user's drag of the border: 151 px keeps the dock open, 150 px folds it,
// and the remembered open width stays the one from before the drag.
TEST_F(LibraryDockFolds, DraggingTheBorderToOneHundredFiftyPixelsFolds) {
    enter(AppMode::Propeller);
    if (HasFatalFailure()) return;
    CollapsibleDBDock* dock = dock_of(AppMode::Propeller);
    ASSERT_FALSE(dock->collapsed);
    const int before = dock->width();
    const int remembered = dock->expanded_w;
    ASSERT_GT(before, CollapsibleDBDock::SNAP_W + 1);

    QWindow* screen_window = window->windowHandle();
    const QPoint start = border_of(*dock);
    QTest::mouseMove(screen_window, start);
    QTest::mousePress(screen_window, Qt::LeftButton, {}, start);
    const int to_151 = before - (CollapsibleDBDock::SNAP_W + 1);
    for (int dx = 10; dx < to_151; dx += 10) QTest::mouseMove(screen_window, start + QPoint(dx, 0));
    QTest::mouseMove(screen_window, start + QPoint(to_151, 0));
    testing::settle();
    EXPECT_EQ(dock->width(), CollapsibleDBDock::SNAP_W + 1);
    EXPECT_FALSE(dock->collapsed);
    QTest::mouseMove(screen_window, start + QPoint(to_151 + 1, 0));
    EXPECT_TRUE(dock->collapsed);
    QTest::mouseRelease(screen_window, Qt::LeftButton, {}, start + QPoint(to_151 + 1, 0));
    EXPECT_TRUE(testing::eventually([&] { return dock->width() == CollapsibleDBDock::COLLAPSED_W; }));
    EXPECT_EQ(dock->expanded_w, remembered);
}

}  // namespace
}  // namespace halvane
