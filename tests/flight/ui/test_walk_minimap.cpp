// The walking mode's mini-map over the simulator view: following the walker,
// zooming by wheel and title boxes, moving the walker by a double click, and
// the cached background picture.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "flight/scene_queries.h"
#include "flight/sim_view_test_support.h"
#include "flight/ui/walk_minimap.h"
#include "flight/walk_map.h"
#include "common/language.h"
#include "support/ui/painted_texts.h"
#include "support/ui/flight_sim_widget_access.h"
#include "support/ui/walk_minimap_access.h"

namespace halvane::flight {
namespace {

using SimAccess = FlightSimWidgetTestAccess;

class MiniMapTest : public testing::SimViewFixture {
protected:
    void SetUp() override {
        SimViewFixture::SetUp();
        view->set_walk_mode(true);
        map = view->walk_minimap;
        ASSERT_NE(map, nullptr);
        map->resize(280, 280);
    }
    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent e(QEvent::MouseButtonPress, at, at, button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(map, &e);
        EXPECT_TRUE(e.isAccepted());
    }
    void double_click(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent e(QEvent::MouseButtonDblClick, at, at, button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(map, &e);
        EXPECT_TRUE(e.isAccepted());
    }
    void wheel(int dy) {
        QWheelEvent e(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(dy == 0 ? 120 : 0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(map, &e);
    }
    // The widget point that shows the ground position (x, z).
    QPointF widget_point(double x, double z) const {
        const QRectF r = map->map_rect();
        const auto [u, v] = map_point(x, z, map->cx, map->cz, map->span, 1.0);
        return {r.left() + u * r.width(), r.top() + v * r.height()};
    }

    WalkMiniMap* map = nullptr;
};

TEST_F(MiniMapTest, FollowsTheWalkerWithinItsWindow) {
    EXPECT_EQ(map->focusPolicy(), Qt::NoFocus);
    // Before the first picture a refresh centres on the walker, however near.
    view->walk.x = 0.5;
    view->walk.z = -0.25;
    map->refresh();
    EXPECT_DOUBLE_EQ(map->cx, 0.5);
    EXPECT_DOUBLE_EQ(map->cz, -0.25);
    WalkMiniMapTestAccess::background(*map);
    ASSERT_TRUE(map->image);
    EXPECT_EQ(map->image->size(), QSize(MINIMAP_PIXELS, MINIMAP_PIXELS));
    // 27 % of 800 m is 216 m: at exactly that distance the map stays.
    view->walk.x = 0.5 + 216.0;
    map->refresh();
    EXPECT_DOUBLE_EQ(map->cx, 0.5);
    view->walk.z = -0.25 - 216.5;
    map->refresh();
    EXPECT_DOUBLE_EQ(map->cx, 216.5);
    EXPECT_DOUBLE_EQ(map->cz, -216.75);
}

TEST_F(MiniMapTest, ZoomLimitsWheelAndTitleBoxes) {
    for (int i = 0; i < 9; ++i) map->zoom(0.8);
    EXPECT_GT(map->span, 100.0);
    map->zoom(0.8);
    EXPECT_DOUBLE_EQ(map->span, 100.0);
    map->zoom(1.25);
    EXPECT_DOUBLE_EQ(map->span, 125.0);  // a clamp is not undone
    map->span = 800.0;
    for (int i = 0; i < 6; ++i) map->zoom(1.25);
    EXPECT_LT(map->span, 3200.0);
    map->zoom(1.25);
    EXPECT_DOUBLE_EQ(map->span, 3200.0);

    struct Case {
        const char* what;
        double start;
        std::function<void()> act;
        double expected;
    };
    const int w = map->width();
    const Case cases[] = {
        {"wheel up zooms in", 800.0, [&] { wheel(120); }, 640.0},
        {"wheel down zooms out", 800.0, [&] { wheel(-120); }, 1000.0},
        {"horizontal wheel zooms out", 800.0, [&] { wheel(0); }, 1000.0},
        {"zoom-in box", 800.0, [&] { press({w - 20.0, 10.0}); }, 640.0},
        {"margin right of the zoom-in box", 800.0, [&] { press({w - 2.0, 10.0}); }, 640.0},
        {"zoom-out box", 800.0, [&] { press({w - 50.0, 10.0}); }, 1000.0},
        {"title", 800.0, [&] { press({w - 62.0, 10.0}); }, 800.0},
        {"below the title strip", 800.0, [&] { press({w - 20.0, 26.0}); }, 800.0},
        {"right button", 800.0, [&] { press({w - 20.0, 10.0}, Qt::RightButton); }, 800.0},
    };
    for (const Case& c : cases) {
        map->span = c.start;
        view->walk.x = 33.0;
        c.act();
        EXPECT_DOUBLE_EQ(map->span, c.expected) << c.what;
        if (c.expected != c.start) {
            EXPECT_DOUBLE_EQ(map->cx, 33.0) << c.what;  // every zoom recentres
        }
    }
}

TEST_F(MiniMapTest, DoubleClickMovesTheWalkerOrRefusesDeepWater) {
    map->span = 800.0;
    map->cx = 0.0;
    map->cz = 0.0;
    const lake_scene::SceneConfig& cfg = view->cfg();
    // Deep open water: refused, nothing changes.
    const double deep_z = cfg.deck_front_z() - 150.0;
    ASSERT_GT(-lake_scene::walk_surface(cfg, 60.0, deep_z).height, WalkModel::WADE_DEPTH);
    SimAccess::input(*view).press_key(Qt::Key_W);
    const double x0 = view->walk.x, z0 = view->walk.z;
    double_click(widget_point(60.0, deep_z));
    EXPECT_DOUBLE_EQ(view->walk.x, x0);
    EXPECT_DOUBLE_EQ(view->walk.z, z0);
    EXPECT_TRUE(SimAccess::input(*view).held(Qt::Key_W));
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last(), QStringLiteral("水深が深いため移動できません。道路・浜・桟橋を選んでください。"));

    // Outside the map rectangle or with another button: nothing.
    messages.clear();
    double_click({map->width() / 2.0, 10.0});
    double_click({2.0, map->height() / 2.0});
    double_click({map->width() / 2.0, map->height() - 10.0});
    double_click(widget_point(0.0, 80.0), Qt::RightButton);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_DOUBLE_EQ(view->walk.x, x0);

    // The pier: the walker stands there, keys and mouse flags are dropped.
    const double pier_z = cfg.deck_back_z() + 5.0;
    SimAccess::input(*view).press_button(Qt::LeftButton, QPoint(0, 0));
    double_click(widget_point(0.0, pier_z));
    EXPECT_NEAR(view->walk.x, 0.0, 800.0 / 140);
    EXPECT_NEAR(view->walk.z, pier_z, 800.0 / 140);
    EXPECT_TRUE(SimAccess::input(*view).idle());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("マップ移動: X "))) << messages.last().toStdString();
    EXPECT_TRUE(messages.last().endsWith(QStringLiteral(" m"))) << messages.last().toStdString();
}

TEST_F(MiniMapTest, PictureIsCachedUntilCentreSpanOrPartsChange) {
    view->walk.x = 0.0;
    view->walk.z = 40.0;
    map->refresh();
    WalkMiniMapTestAccess::background(*map);
    const qint64 first = map->image->cacheKey();
    WalkMiniMapTestAccess::background(*map);
    EXPECT_EQ(map->image->cacheKey(), first);
    // Hiding a part changes the key; so does a zoom.
    ASSERT_FALSE(view->parts.empty());
    auto& part = view->parts.begin()->second;
    part.visible = !part.visible;
    WalkMiniMapTestAccess::background(*map);
    const qint64 second = map->image->cacheKey();
    EXPECT_NE(second, first);
    map->zoom(0.8);
    WalkMiniMapTestAccess::background(*map);
    EXPECT_NE(map->image->cacheKey(), second);
    // A walk inside the window keeps the picture.
    const qint64 third = map->image->cacheKey();
    view->walk.z += 20.0;
    map->refresh();
    WalkMiniMapTestAccess::background(*map);
    EXPECT_EQ(map->image->cacheKey(), third);
}

// The painted map: the picture in the map rectangle and the walker's arrow
// where he stands, pointing his way.
TEST_F(MiniMapTest, PaintsThePictureAndTheWalkerArrow) {
    view->walk.x = 0.0;
    view->walk.z = 60.0;
    view->walk.yaw = 90.0;  // facing +x: up on the map
    map->refresh();
    const QImage shot = map->grab().toImage();
    const QPointF at = widget_point(view->walk.x, view->walk.z);
    const auto arrow = [](QColor c) { return testing::near_colour(c, QColor(0xeb, 0x68, 0x1b), 40); };
    // The tip lies 11 px above the walker's point, the tail 8 px below.
    const int above = testing::count_pixels(shot, QRect(int(at.x()) - 3, int(at.y()) - 10, 7, 8), arrow);
    const int below = testing::count_pixels(shot, QRect(int(at.x()) - 3, int(at.y()) + 9, 7, 6), arrow);
    EXPECT_GT(above, 5);
    EXPECT_EQ(below, 0);
    // The picture covers the map rectangle, the frame's fill stays outside it.
    const QRectF r = map->map_rect();
    EXPECT_NE(QColor(shot.pixel(int(r.left()) + 2, int(r.top()) + 2)), QColor(0xf5, 0xf8, 0xf9));
    EXPECT_EQ(QColor(shot.pixel(int(r.left()) + 2, 20)), QColor(0xf5, 0xf8, 0xf9));
}

// The map's title and its note of the width it shows read in the language on
// show (they stayed in Japanese in English).
TEST_F(MiniMapTest, PaintsItsTextsInTheLanguageOnShow) {
    map->refresh();
    set_current_language("en");
    const std::vector<halvane::testing::PaintedText> painted = halvane::testing::painted_texts(map);
    set_current_language("ja");
    QStringList texts;
    for (const halvane::testing::PaintedText& t : painted) texts << t.text;
    EXPECT_FALSE(contains_japanese(texts.join(QLatin1Char('|')).toStdString())) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Double-click to go there / width 800 m")))
        << texts.join(QLatin1Char('|')).toStdString();
}

// The picture shows the parts over the ground; without parts only the
// three ground colours remain.
TEST(MiniMapPicture, PartsOverTheGround) {
    const lake_scene::PartMap none;
    const QImage ground = minimap_picture(none, 0.0, 0.0, 800.0);
    const std::vector<QRgb> bands = {qRgb(144, 210, 230), qRgb(230, 219, 181), qRgb(192, 216, 169)};
    for (int y = 0; y < ground.height(); y += 7) {
        for (int x = 0; x < ground.width(); x += 7)
            ASSERT_NE(std::find(bands.begin(), bands.end(), ground.pixel(x, y)), bands.end()) << x << "," << y;
    }
    lake_scene::PartMap parts;
    lake_scene::Part red;
    red.name = "deck";
    red.verts = {-100, 5, -100, -100, 5, 100, 100, 5, -100};
    red.cols = {1, 0, 0, 1, 0, 0, 1, 0, 0};
    red.norms.assign(9, 0.0f);
    red.indices = {0, 1, 2};
    parts.insert_or_assign("deck", red);
    const QImage painted = minimap_picture(parts, 0.0, 0.0, 800.0);
    // (x, z) = (-50, -50) lies inside the triangle.
    const auto [px, py] = map_point(-50.0, -50.0, 0.0, 0.0, 800.0, MINIMAP_PIXELS);
    EXPECT_EQ(painted.pixel(int(px), int(py)), qRgb(255, 0, 0));
}

}  // namespace
}  // namespace halvane::flight
