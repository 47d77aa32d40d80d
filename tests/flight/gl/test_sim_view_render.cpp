// What the simulator view puts into its framebuffer: sky, lake, land and the
// aircraft where each camera puts them, the walker in the walking views, the
// painted instruments, and the scene again after Qt has replaced the view's
// OpenGL context.
#include <QLabel>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "flight/scene_signs.h"
#include "common/language.h"
#include "flight/sim_hud_layout.h"
#include "flight/sim_view_test_support.h"
#include "view3d/ui/view_constants.h"
#include "flight/ui/walk_minimap.h"
#include "support/ui/event_wait.h"
#include "support/ui/flight_sim_widget_access.h"

namespace halvane::flight {
namespace {

using SimAccess = FlightSimWidgetTestAccess;

using testing::changed_pixels;
using testing::count_pixels;
using testing::near_colour;
using testing::project_scene_point;

// The texts in `language` while it lasts, Japanese again after it: also
// when an assertion ends the test early.
struct InLanguage {
    explicit InLanguage(std::string_view language) { set_current_language(language); }
    ~InLanguage() { set_current_language(LANG_JA); }
    InLanguage(const InLanguage&) = delete;
    InLanguage& operator=(const InLanguage&) = delete;
};

class CountingSimView : public FlightSimWidget {
public:
    int gl_inits = 0;

protected:
    void initializeGL() override {
        ++gl_inits;
        FlightSimWidget::initializeGL();
    }
};

QRect box_around(QPointF p, int half) { return QRect(p.toPoint() - QPoint(half, half), QSize(2 * half + 1, 2 * half + 1)); }

bool bluish(QColor c) { return c.blue() > c.red() + 25; }

// With HALVANE_SAVE_FRAMES set to a folder, keeps a grabbed frame as PNG.
void save_frame(const QImage& image, const std::string& name) {
    if (const char* dir = std::getenv("HALVANE_SAVE_FRAMES"))
        image.save(QString::fromUtf8(dir) + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png"));
}

// Showing an OpenGL widget costs about a second: the tests share one view and
// put back what they change.
class SimRenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        set_default_surface_format();
        testing::use_temp_tree_icon_dir();
        shared = new CountingSimView;
        shared->scene_tree->hide();
        shared->resize(640, 400);
        shared->show();
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override {
        view = shared;
        ASSERT_TRUE(halvane::testing::window_exposed(view));
        view->resize(640, 400);
        view->camera().set_mode("launch");
        view->set_walk_mode(false);
        view->walk_view = "first";
        view->glider_visible = true;
        view->set_visible("water", true);
        view->set_visible("sky", true);
        view->wireframe = false;
        view->show_hud = true;
        view->model.reset();
    }

    // The aircraft in flight over the lake, 60 m out from the launch point.
    void fly_over_the_lake() {
        const Vec3 L = view->cfg().launch_point();
        view->model.state = FlightModel::FLYING;
        view->model.pos = Vec3(0.0, 8.0, L.z() - 60.0);
        view->model.vel = Vec3(0.0, -0.8, -8.0);
        view->camera().set_target(view->model.pos);
    }

    QImage frame() { return view->grabFramebuffer(); }

    // Pixels that the aircraft changes around where it is projected.
    int aircraft_pixels(int half = 40) {
        const QImage with = frame();
        view->glider_visible = false;
        const QImage without = frame();
        view->glider_visible = true;
        return changed_pixels(with, without, box_around(project_scene_point(*view, view->model.pos), half));
    }

    static inline CountingSimView* shared = nullptr;
    CountingSimView* view = nullptr;
};

TEST_F(SimRenderTest, DefaultSceneFromTheLaunchCamera) {
    const QImage image = frame();
    save_frame(image, "launch_default");
    // Sky at the top: the background gradient's top colour.
    EXPECT_TRUE(near_colour(QColor(image.pixel(320, 2)), view->bg_gradient_top, 12))
        << QColor(image.pixel(320, 2)).name().toStdString();
    // The lake lakeward of the platform.
    const Vec3 L = view->cfg().launch_point();
    const QPointF lake = project_scene_point(*view, Vec3(-30.0, 0.0, L.z() - 120.0));
    ASSERT_TRUE(image.rect().contains(lake.toPoint()));
    EXPECT_GT(count_pixels(image, box_around(lake, 4), bluish), 60);
    view->set_visible("water", false);
    const QImage dry = frame();
    view->set_visible("water", true);
    EXPECT_GT(changed_pixels(image, dry, box_around(lake, 4)), 60);
    // The land: hiding the terrain changes a good part of the frame.
    view->set_visible("terrain", false);
    const QImage bare = frame();
    view->set_visible("terrain", true);
    EXPECT_GT(changed_pixels(image, bare), 640 * 400 / 50);
    // The aircraft waiting on the deck.
    EXPECT_GT(aircraft_pixels(), 20);
    // Display lists were compiled once per drawn part.
    EXPECT_TRUE(SimAccess::gl_cache(*view).has_lists("terrain"));
    EXPECT_TRUE(SimAccess::gl_cache(*view).has_lists("glider"));
}

TEST_F(SimRenderTest, EveryFlightCameraShowsTheAircraftOverTheLake) {
    fly_over_the_lake();
    for (const char* camera : {"launch", "chase", "side", "free"}) {
        SCOPED_TRACE(camera);
        view->camera().set_mode(camera);
        EXPECT_GT(aircraft_pixels(), 30);
        const QImage image = frame();
        save_frame(image, std::string("camera_") + camera);
        EXPECT_TRUE(bluish(QColor(image.pixel(320, 1)))) << QColor(image.pixel(320, 1)).name().toStdString();
    }
    // From the cockpit: sky above the horizon, lake below it.
    view->camera().set_mode("pilot");
    const QImage cockpit = frame();
    save_frame(cockpit, "camera_pilot");
    EXPECT_GT(count_pixels(cockpit, QRect(0, 300, 640, 100), bluish), 20000);
    EXPECT_TRUE(bluish(QColor(cockpit.pixel(320, 1))));
    // With a 30 degree bank the horizon tilts: the two sides of the frame at
    // mid height see different things.
    view->model.replay_attitude_deg = Vec3(30.0, 0.0, 0.0);
    const QImage banked = frame();
    view->model.replay_attitude_deg.reset();
    EXPECT_GT(changed_pixels(cockpit, banked), 640 * 400 / 20);
}

TEST_F(SimRenderTest, WalkerIsDrawnInTheThirdPersonAndTopViewsOnly) {
    view->set_walk_mode(true);
    const lake_scene::PartMap figure = view->person_parts;
    lake_scene::PartMap empty = figure;
    for (auto& [name, part] : empty) part.indices.clear();
    for (const char* walk_view : {"first", "third", "top"}) {
        SCOPED_TRACE(walk_view);
        view->walk_view = walk_view;
        const QImage with = frame();
        save_frame(with, std::string("walk_") + walk_view);
        view->person_parts = empty;
        SimAccess::gl_cache(*view).mark_lists_stale();
        const QImage without = frame();
        view->person_parts = figure;
        SimAccess::gl_cache(*view).mark_lists_stale();
        const int figure_pixels = changed_pixels(with, without);
        if (std::string_view(walk_view) == "first") EXPECT_EQ(figure_pixels, 0);
        else EXPECT_GT(figure_pixels, 40);
    }
    // No instrument is painted while walking.
    const QImage walking = frame();
    EXPECT_FALSE(near_colour(QColor(walking.pixel(250, 78)), QColor(255, 220, 120), 20));
}

TEST_F(SimRenderTest, InstrumentsAndLabelsOverTheFrame) {
    view->resize(960, 640);
    fly_over_the_lake();
    view->update_hud_labels();
    EXPECT_TRUE(view->hud().info_label()->isVisible());
    EXPECT_TRUE(view->hud().info_label()->text().startsWith(QStringLiteral("fps ")));
    EXPECT_TRUE(view->hud().stat_label()->isVisible());
    EXPECT_FALSE(view->hud().rank_label()->isVisible());
    EXPECT_TRUE(view->hud().help_label()->isVisible());
    EXPECT_TRUE(view->hud().help_label()->text().startsWith(QStringLiteral("操作方法 (飛行)")));
    EXPECT_EQ(view->hud().help_label()->geometry().right(), 960 - 10 - 1);

    // The labels lie over the drawn frame: black letters in the information
    // label's corner of the composed widget.
    const QImage composed = view->grab().toImage();
    EXPECT_GT(count_pixels(composed, view->hud().info_label()->geometry(),
                           [](QColor c) { return c.red() < 40 && c.green() < 40 && c.blue() < 40; }),
              100);

    QImage image = frame();
    save_frame(image, "hud");
    // The wind arrow's fill at its centre (a head wind points it up).
    EXPECT_TRUE(near_colour(QColor(image.pixel(250, 72)), QColor(255, 220, 120), 20))
        << QColor(image.pixel(250, 72)).name().toStdString();
    // The altitude scale: its line at W - 232 and the marker left of it.
    const auto scale = altitude_scale(960, 640, view->hud().help_label()->y() + view->hud().help_label()->height(),
                                      view->cfg().deck_height_m(), view->model.pos.y());
    ASSERT_TRUE(scale);
    EXPECT_TRUE(near_colour(QColor(image.pixel(scale->x, (scale->y0 + scale->y1) / 2 + 3)), QColor(235, 242, 250), 25));
    EXPECT_TRUE(near_colour(QColor(image.pixel(scale->x - 12, scale->marker_y)), QColor(255, 60, 40), 30))
        << QColor(image.pixel(scale->x - 12, scale->marker_y)).name().toStdString();
    // The numbers beside the ticks ("  20" at the top, over the sky).
    EXPECT_GT(count_pixels(image, QRect(scale->x + 11, scale->tick_y[5] - 8, 40, 14),
                           [](QColor c) { return near_colour(c, QColor(225, 235, 245), 40); }),
              8);
    // Before launch there is no scale; without the heads-up display nothing is painted.
    view->model.reset();
    image = frame();
    EXPECT_FALSE(near_colour(QColor(image.pixel(scale->x, (scale->y0 + scale->y1) / 2 + 3)), QColor(235, 242, 250), 10));
    view->show_hud = false;
    image = frame();
    EXPECT_FALSE(near_colour(QColor(image.pixel(250, 72)), QColor(255, 220, 120), 20));
}

// A refresh of the walking map repaints it only when what it draws changed:
// the walker's place or heading, the centre, span or parts (a repaint over
// the OpenGL view repaints the view and the window around it). A
// nothing-changed refresh followed by a one-pixel update delivers only that
// pixel.
TEST_F(SimRenderTest, WalkMapRefreshRepaintsOnlyWhatChanged) {
    view->set_walk_mode(true);
    WalkMiniMap* map = view->walk_minimap;
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(halvane::testing::pump_until([&] { return map->isVisible(); }));
    // Entering the walk lays the tree and the map out and raises the map
    // above the tree; what that repaints is flushed before the refreshes
    // are watched.
    halvane::testing::settle();
    struct PaintLog : QObject {
        std::vector<QRect> rects;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(event)->rect());
            return false;
        }
    } log;
    map->installEventFilter(&log);
    auto refresh_and_paint = [&] {
        const size_t before = log.rects.size();
        map->refresh();
        map->update(QRect(0, 0, 1, 1));
        EXPECT_TRUE(halvane::testing::pump_until([&] { return log.rects.size() > before; }));
        return log.rects.empty() ? QRect() : log.rects.back();
    };
    view->walk.yaw += 10.0;
    EXPECT_EQ(refresh_and_paint(), map->rect());
    EXPECT_EQ(refresh_and_paint(), QRect(0, 0, 1, 1));
    view->walk.yaw += 10.0;
    EXPECT_EQ(refresh_and_paint(), map->rect());
    view->walk.z += 5.0;
    EXPECT_EQ(refresh_and_paint(), map->rect());
    EXPECT_EQ(refresh_and_paint(), QRect(0, 0, 1, 1));
    auto& part = view->parts.begin()->second;
    part.visible = !part.visible;
    EXPECT_EQ(refresh_and_paint(), map->rect());
    part.visible = !part.visible;
    EXPECT_EQ(refresh_and_paint(), map->rect());
    // Its texts in another language.
    set_current_language("en");
    EXPECT_EQ(refresh_and_paint(), map->rect());
    EXPECT_EQ(refresh_and_paint(), QRect(0, 0, 1, 1));
    set_current_language("ja");
    EXPECT_EQ(refresh_and_paint(), map->rect());
    map->removeEventFilter(&log);
    view->set_walk_mode(false);
}

TEST_F(SimRenderTest, WireframeAndHiddenSky) {
    fly_over_the_lake();
    view->camera().set_mode("chase");
    const QImage solid = frame();
    view->wireframe = true;
    const QImage wire = frame();
    view->wireframe = false;
    EXPECT_GT(changed_pixels(solid, wire), 1000);
    // The heads-up paint after a wireframe scene is filled.
    EXPECT_TRUE(near_colour(QColor(wire.pixel(250, 72)), QColor(255, 220, 120), 20));

    view->set_visible("sky", false);
    const QImage dark = frame();
    view->set_visible("sky", true);
    EXPECT_TRUE(near_colour(QColor(dark.pixel(320, 1)), QColor(0, 0, 0), 6)) << QColor(dark.pixel(320, 1)).name().toStdString();
}

// The background is drawn by OpenGL itself: the same picture as the
// painter's two-stop vertical gradient (painted here into an image for
// reference) or its solid colour, and black with the sky hidden. Only the
// background shows with every part, the water, the aircraft and the
// instruments hidden, and the camera looking steeply up, away from the haze
// band over the horizon.
TEST_F(SimRenderTest, BackgroundMatchesThePaintersGradient) {
    std::vector<std::string> names;
    for (const auto& [name, part] : view->parts) names.push_back(name);
    for (const auto& name : names) view->set_visible(name, false);
    view->set_visible("water", false);
    view->glider_visible = false;
    view->show_hud = false;
    view->camera().set_mode("free");
    view->camera().set_target(Vec3(0.0, 8.0, -10.0));
    view->camera().set_pitch(80.0);
    view->camera().set_distance(30.0);
    const QColor top = view->bg_gradient_top, bottom = view->bg_gradient_bottom, solid = view->bg_color;
    auto upper_rows_differing = [](const QImage& drawn, const QImage& reference) {
        return changed_pixels(drawn, reference, {}, 3);
    };

    view->set_background_gradient(QColor(20, 60, 200), QColor(240, 180, 90));
    QImage painted(view->size(), QImage::Format_RGB32);
    {
        QPainter p(&painted);
        QLinearGradient gradient(QPointF(0, 0), QPointF(0, view->height()));
        gradient.setColorAt(0.0, QColor(20, 60, 200));
        gradient.setColorAt(1.0, QColor(240, 180, 90));
        p.fillRect(painted.rect(), gradient);
    }
    const QImage gradient_frame = frame();
    save_frame(gradient_frame, "background_gradient");
    EXPECT_EQ(upper_rows_differing(gradient_frame, painted), 0);
    // The colours do change down the frame.
    EXPECT_FALSE(near_colour(QColor(gradient_frame.pixel(320, 0)), QColor(gradient_frame.pixel(320, 99)), 12));

    view->set_background_solid(QColor(90, 30, 160));
    QImage flat(view->size(), QImage::Format_RGB32);
    flat.fill(QColor(90, 30, 160));
    EXPECT_EQ(upper_rows_differing(frame(), flat), 0);

    view->set_visible("sky", false);
    flat.fill(QColor(0, 0, 0));
    EXPECT_EQ(upper_rows_differing(frame(), flat), 0);
    view->set_visible("sky", true);

    view->set_background_solid(solid);
    view->set_background_gradient(top, bottom);
    view->camera().set_pitch(-7.0);
    for (const auto& name : names) view->set_visible(name, true);
}

TEST_F(SimRenderTest, PictureBoardsCarryTheirTextures) {
    ASSERT_TRUE(SimAccess::platform_ad_texture(*view) && SimAccess::signboard_texture(*view) &&
                SimAccess::deck_logo_texture(*view));
    // The advertisement board on the platform's right side, seen from the launch camera.
    const auto corners = platform_ad_vertices(view->cfg());
    Vec3 centre = Vec3::Zero();
    for (int i = 0; i < 4; ++i) centre += corners[static_cast<std::size_t>(i)].p / 4.0;
    const QPointF board = project_scene_point(*view, centre);
    ASSERT_TRUE(view->rect().contains(board.toPoint()));
    const QImage with = frame();
    const unsigned int texture = *SimAccess::platform_ad_texture(*view);
    SimAccess::platform_ad_texture(*view).reset();
    const QImage without = frame();
    SimAccess::platform_ad_texture(*view) = texture;
    EXPECT_GT(changed_pixels(with, without, box_around(board, 6)), 50);
}

TEST_F(SimRenderTest, DeckLogoLiesOnTheFanShapedDeck) {
    auto logo_pixels = [this]() -> int {
        const std::optional<lake_scene::LogoQuad> quad = lake_scene::deck_logo_quad(view->cfg());
        if (!quad) return -1;
        Vec3 centre = Vec3::Zero();
        for (const Vec3& corner : *quad) centre += corner / 4.0;
        view->camera().set_mode("free");
        view->camera().set_target(centre);
        view->camera().set_yaw(180.0);
        view->camera().set_pitch(-70.0);
        view->camera().set_distance(30.0);
        view->glider_visible = false;
        const QImage with = frame();
        save_frame(with, "deck_logo");
        const unsigned int texture = *SimAccess::deck_logo_texture(*view);
        SimAccess::deck_logo_texture(*view).reset();
        const QImage without = frame();
        SimAccess::deck_logo_texture(*view) = texture;
        return changed_pixels(with, without, box_around(project_scene_point(*view, centre), 60));
    };
    EXPECT_EQ(logo_pixels(), -1);  // the default platform has no logo area
    view->cfg().apply_platform_style("merivon");
    view->rebuild_scene();
    ASSERT_TRUE(view->take_built_scene(true));
    EXPECT_GT(logo_pixels(), 200);
    // Hiding the deck fittings hides the logo with them.
    view->set_visible("deck_details", false);
    EXPECT_EQ(logo_pixels(), 0);
    view->cfg().apply_platform_style("default");
    view->rebuild_scene();
    ASSERT_TRUE(view->take_built_scene(true));
    view->camera().set_target(Vec3(0.0, 8.0, -10.0));
}

// Moving the view into another window makes Qt build a new context: the
// lists and textures are made again in it and the scene is drawn as before.
TEST_F(SimRenderTest, SceneIsDrawnAgainInANewContext) {
    auto own = std::make_unique<CountingSimView>();
    own->scene_tree->hide();
    own->resize(640, 400);
    own->show();
    ASSERT_TRUE(halvane::testing::window_exposed(own.get()));
    const QImage before = own->grabFramebuffer();
    const int first_inits = own->gl_inits;
    ASSERT_GE(first_inits, 1);

    auto holder = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(holder.get());
    layout->setContentsMargins(0, 0, 0, 0);
    CountingSimView* moved = own.release();
    layout->addWidget(moved);
    holder->resize(640, 400);
    holder->show();
    ASSERT_TRUE(halvane::testing::window_exposed(holder.get()));
    moved->resize(640, 400);
    const QImage after = moved->grabFramebuffer();
    EXPECT_GT(moved->gl_inits, first_inits);
    EXPECT_LT(changed_pixels(before, after), 640 * 400 / 100);
    EXPECT_TRUE(SimAccess::gl_cache(*moved).has_lists("terrain"));
    EXPECT_TRUE(SimAccess::signboard_texture(*moved).has_value());
    // And the lake is there.
    const Vec3 L = moved->cfg().launch_point();
    EXPECT_GT(count_pixels(after, box_around(project_scene_point(*moved, Vec3(-30.0, 0.0, L.z() - 120.0)), 4), bluish),
              60);
}

// The scene tree and the landing result over the drawn venue at common
// screen sizes in both languages: the tree's rows lie on a backing darker
// than the scene behind it, and the result, the key help and the tree keep
// apart.
TEST(SimOverlayOverTheVenue, SceneTreeBackingAndTheLandingResult) {
    set_default_surface_format();
    testing::use_temp_tree_icon_dir();
    struct Size {
        int width, height;
    };
    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        const InLanguage shown_in(language);
        FlightSimWidget view;
        view.resize(800, 600);
        view.show();
        ASSERT_TRUE(halvane::testing::window_exposed(&view));
        for (const Size size : {Size{1920, 1080}, Size{1366, 768}, Size{800, 600}}) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
            view.clear_result();
            view.resize(size.width, size.height);
            ASSERT_TRUE(halvane::testing::eventually([&] { return view.grabFramebuffer().width() == size.width; }));
            view.records() = {{"試技1", 100.0}};
            view.model.distance_m = 126.99;
            view.model.state = std::string(FlightModel::LANDED);
            SimAccess::on_landed(view);
            view.update_hud_labels();
            halvane::testing::settle();
            const QImage composed = view.grab().toImage();
            view.scene_tree->hide();
            const QImage behind = view.grab().toImage();
            view.scene_tree->show();
            save_frame(composed, std::string("overlay_") + language + "_" + std::to_string(size.width) + "x" +
                                     std::to_string(size.height));
            const QRect tree = view.scene_tree->geometry();
            // Where the scene behind is bright, most of the tree is darker
            // (the rest is its light text, swatches and check boxes).
            int bright = 0, darkened = 0;
            for (int y = tree.top(); y <= tree.bottom(); ++y) {
                for (int x = tree.left(); x <= tree.right(); ++x) {
                    const int scene = QColor(behind.pixel(x, y)).lightness();
                    if (scene < 120) continue;
                    ++bright;
                    darkened += QColor(composed.pixel(x, y)).lightness() < scene - 40;
                }
            }
            ASSERT_TRUE(view.scene_tree->isVisible());
            ASSERT_GT(bright, 1000);
            EXPECT_GT(darkened, 0.6 * bright);
            const QRect result = view.hud().result_label()->geometry() | view.hud().result_sub_label()->geometry();
            ASSERT_TRUE(view.hud().result_sub_label()->isVisible());
            EXPECT_FALSE(tree.intersects(result));
            EXPECT_TRUE(view.rect().contains(result));
            if (view.hud().help_label()->isVisible()) {
                EXPECT_FALSE(view.hud().help_label()->geometry().intersects(result));
                EXPECT_FALSE(view.hud().help_label()->geometry().intersects(tree));
            }
        }
        view.clear_result();
    }
}

}  // namespace
}  // namespace halvane::flight
