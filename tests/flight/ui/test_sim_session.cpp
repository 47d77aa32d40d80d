// The simulator view as a session goes on around it: a change of language
// while it is shown (the texts it writes itself, the landing banner and the
// key help, read in the new language and come back as they were when the
// language comes back), the keyboard focus going elsewhere with a mouse
// button held (its release goes to another window), and the walking mode
// entered while a stored flight is being replayed.
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "common/language.h"
#include "common/ui/language_manager.h"
#include "flight/sim_view_test_support.h"
#include "support/ui/flight_sim_widget_access.h"
#include "support/ui/installed_language.h"

namespace halvane::flight {
namespace {

using SimAccess = FlightSimWidgetTestAccess;
constexpr double FRAME = 1.0 / 60.0;

bool has_japanese(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x3000 && c.unicode() <= 0x9fff) return true;
        if (c.unicode() >= 0xff00 && c.unicode() <= 0xffef) return true;
    }
    return false;
}

class SimLanguageSwitch : public testing::SimViewFixture {
protected:
    void SetUp() override {
        SimViewFixture::SetUp();
        // On screen, as in the application: the manager treats what is shown.
        view->resize(1280, 800);
        view->show();
        now = SimAccess::last_time(*view);
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            now += FRAME;
            view->tick(now);
        }
    }
    void fly_to_landing() {
        view->launch();
        for (int i = 0; i < 7200 && view->model.state != FlightModel::LANDED; ++i) step();
        ASSERT_EQ(view->model.state, FlightModel::LANDED);
    }
    QString banner() const { return view->hud().result_sub_label()->text(); }
    QString help() const { return view->hud().help_label()->text(); }

    halvane::testing::InstalledLanguage language;
    double now = 0.0;
};

// Landed, then walking, in one language; switched to the other and back.
TEST_F(SimLanguageSwitch, TheBannerAndTheKeyHelpFollowTheLanguage) {
    struct Case {
        const char* start;
        const char* other;
    };
    for (const Case c : {Case{"ja", "en"}, Case{"en", "ja"}}) {
        SCOPED_TRACE(c.start);
        const QString start = QString::fromLatin1(c.start), other = QString::fromLatin1(c.other);
        const bool english = other == QLatin1String("en");
        const auto reads_in_other = [&](const QString& text) {
            EXPECT_EQ(has_japanese(text), !english) << text.toStdString();
        };
        language.manager->set_language(start, false);
        view->set_walk_mode(false);
        view->reset_flight();
        fly_to_landing();
        ASSERT_FALSE(view->model.disqualified);
        const QString landed = banner(), flight_help = help();

        language.manager->set_language(other, false);
        reads_in_other(banner());
        EXPECT_TRUE(banner().contains(english ? QStringLiteral("provisional rank ") : QStringLiteral("暫定 ")))
            << banner().toStdString();
        reads_in_other(help());
        language.manager->set_language(start, false);
        EXPECT_EQ(banner(), landed);
        EXPECT_EQ(help(), flight_help);

        view->set_walk_mode(true);
        const QString walk_help = help();
        language.manager->set_language(other, false);
        reads_in_other(help());
        language.manager->set_language(start, false);
        EXPECT_EQ(help(), walk_help);
    }
}

// A button held when the focus goes is forgotten with the keys: left held,
// the loop would stay at the flying pace on the deck until the next click.
TEST(SimFocusLoss, AButtonHeldWhenTheFocusGoesIsForgotten) {
    testing::use_temp_tree_icon_dir();
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        SCOPED_TRACE(static_cast<int>(button));
        FlightSimWidget view;
        view.resize(640, 400);
        view.set_frame_timer(true);
        double now = SimAccess::last_time(view);
        now += FRAME;
        view.tick(now);
        const int idle = view.frame_interval_ms();
        ASSERT_GT(idle, 16);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), QPointF(100, 100), button, button,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &press);
        ASSERT_EQ(view.frame_interval_ms(), 16);
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(&view, &out);
        now += idle / 1000.0;
        view.tick(now);
        EXPECT_TRUE(SimAccess::input(view).idle());
        EXPECT_EQ(view.frame_interval_ms(), idle);
    }
}

// The host enters the walking mode while a replay runs (it was started in a
// flight mode): the walker walks at once, it does not stand until the replay
// has played out unseen.
TEST(SimWalkDuringReplay, WalkingEndsAReplayAndTheWalkerMoves) {
    testing::use_temp_tree_icon_dir();
    FlightSimWidget view;
    view.resize(640, 400);
    // Flown in another wind: the live one comes back with the walk.
    FlightSimWidget::FlightConditions recorded = view.flight_conditions();
    const double live_wind = recorded.wind_speed;
    recorded.wind_speed = live_wind + 3.0;
    ASSERT_TRUE(view.start_recorded_replay(testing::lasting_track(), QStringLiteral("試技1"), recorded));
    ASSERT_NEAR(view.model.wind_speed, live_wind + 3.0, 1e-12);
    view.set_walk_mode(true);
    EXPECT_FALSE(view.replay_active());
    EXPECT_EQ(view.model.state, FlightModel::READY);
    EXPECT_NEAR(view.model.wind_speed, live_wind, 1e-12);
    QKeyEvent w(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &w);
    const double x = view.walk.x, z = view.walk.z;
    double now = SimAccess::last_time(view);
    for (int i = 0; i < 30; ++i) view.tick(now += FRAME);
    EXPECT_GT(view.walk.speed, 0.0);
    EXPECT_GT(std::hypot(view.walk.x - x, view.walk.z - z), 0.1);
}

}  // namespace
}  // namespace halvane::flight
