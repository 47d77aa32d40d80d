// The application's window left alone in each mode paints nothing: its
// timers (the main window's refresh of the status line and marks, the
// modelling views' frame tick) find nothing changed, and a folded dock's strip
// stays as it is.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStatusBar>
#include <QThreadPool>
#include <QTimer>
#include <QVariantAnimation>

#include <map>
#include <optional>
#include <string>

#include "app/halvane_main.h"
#include "app/ui/halvane_main_window.h"
#include "shown_main_window.h"
#include "app/ui/window_test_support.h"
#include "common/data_location.h"
#include "common/ui/db_panel_base.h"
#include "propeller/ui/propeller_view.h"
#include "propeller/ui/view_test_support.h"
#include "support/test_support.h"
#include "support/ui/main_window_access.h"
#include "support/ui/event_wait.h"

namespace halvane {
namespace {

// Counts the paint events of a window and of every widget inside it (its
// OpenGL views' frames among them), by class.
class PaintTally : public QObject {
public:
    explicit PaintTally(QWidget* root) : _root(root) { qApp->installEventFilter(this); }
    ~PaintTally() override { qApp->removeEventFilter(this); }
    std::map<std::string, int> paints;

    int total() const {
        int sum = 0;
        for (const auto& [name, count] : paints) sum += count;
        return sum;
    }
    std::string listed() const {
        std::string text;
        for (const auto& [name, count] : paints) text += name + " " + std::to_string(count) + "; ";
        return text;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(object);
            if (widget && (widget == _root || _root->isAncestorOf(widget))) {
                ++paints[widget->metaObject()->className()];
            }
        }
        return false;
    }

private:
    QWidget* _root;
};

using IdleWindow = ShownMainWindow;

// The frame tick of the modelling view on screen, or null.
QTimer* shown_view_tick(QWidget* window) {
    for (PropellerGLWidget* view : window->findChildren<PropellerGLWidget*>()) {
        if (!view->isVisible()) continue;
        for (QTimer* timer : view->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
            if (!timer->isSingleShot() && timer->isActive()) return timer;
        }
    }
    return nullptr;
}

// Tells the library docks that neither the pointer nor the focus is inside
// them, wherever Xvfb's pointer stands: left so, a dock folds away.
void leave_docks(QWidget* window) {
    for (CollapsibleDBDock* dock : window->findChildren<CollapsibleDBDock*>()) {
        dock->cursor_position = [] { return QPoint(-10000, -10000); };
        dock->focus_widget = [] { return nullptr; };
    }
}

// Whether every library dock on screen has folded and ended its animation.
bool docks_folded(QWidget* window) {
    for (CollapsibleDBDock* dock : window->findChildren<CollapsibleDBDock*>()) {
        if (dock->isVisible() && (!dock->collapsed || dock->animation()->state() == QAbstractAnimation::Running)) {
            return false;
        }
    }
    return true;
}

// Over two seconds of the window's refresh (five ticks) and, in a modelling
// mode, ten of the view's frame ticks, the window paints nothing at all, once
// the mode's passing message on the status line is taken away and its dock
// has folded (both are changes).
TEST_F(IdleWindow, EachModeLeftAlonePaintsNothing) {
    QTimer* refresh = MainWindowTestAccess::ui_timer(*window);
    ASSERT_NE(refresh, nullptr);
    for (AppMode mode : {AppMode::Airfoil, AppMode::Propeller, AppMode::GliderModel, AppMode::HpaModel}) {
        SCOPED_TRACE(std::string(mode_key(mode)));
        window->set_mode(mode);
        ASSERT_EQ(window->mode, mode);
        QTimer* tick = shown_view_tick(window.get());
        EXPECT_EQ(tick != nullptr, mode != AppMode::Airfoil);
        window->statusBar()->clearMessage();
        leave_docks(window.get());
        ASSERT_TRUE(halvane::testing::eventually([&] { return docks_folded(window.get()); }));
        QThreadPool::globalInstance()->waitForDone();
        halvane::testing::settle();
        PaintTally tally(window.get());
        QSignalSpy refreshes(refresh, &QTimer::timeout);
        std::optional<QSignalSpy> ticks;
        if (tick) ticks.emplace(tick, &QTimer::timeout);
        ASSERT_TRUE(halvane::testing::eventually(
            [&] { return refreshes.count() >= 5 && (!ticks || ticks->count() >= 10); }));
        halvane::testing::settle();
        EXPECT_EQ(tally.total(), 0) << tally.listed();
    }
}

}  // namespace
}  // namespace halvane
